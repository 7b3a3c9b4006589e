// tool_find.cpp - the find and replace dialog "FR_DIALOG".
//
// The dialog finds the next occurrence of its search text in the texts of
// the current scene or of the whole presentation (the walk of
// tool_find_walk.cpp), shows it in its context field and replaces it on
// request.  A replacement is one undo step; replace all is one undo step
// for every occurrence it replaced.  After a replacement the search in
// that text goes on behind the inserted text, so a replacement that holds
// the search text is never found again and replace all ends: each
// occurrence that was there before is replaced once.
#include "views/tool_find.h"

#include <string>

#include "core/evt.h"
#include "core/exit.h"
#include "core/undo.h"
#include "document/pres_model.h"
#include "kit/glx_window_owner.h"
#include "kit/glx_dialog.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"
#include "text/txt_record.h"
#include "views/tool_shell.h"

namespace {
struct FindDialog {
    GlxDialog* dialog;
    GlxDialogItem *context, *number, *find, *replace, *title, *scope;
    GlxChar* not_found;          // the text of "FR_NOT_FOUND_STRING" (owned)
    int fold_case;               // 1: match case off
    int whole_words;
    int whole_presentation;
    int restart;                 // the next find starts over
    int found;                   // a match waits for a replacement
    std::u16string search;       // the search text of that match
    ToolWalk walk;
    ToolFound match;
    Presentation* pres;          // the presentation the walk and the match are in
    int32_t context_from, context_length;   // the match selected in the context
};
// One find dialog in the process, built on its first command.
FindDialog* g_find = nullptr;

std::u16string item_u16(GlxDialogItem* item) {
    std::u16string out;
    if (!item) return out;
    glx_Guard([&] {
        GlxChar* t = glx_TextItemGetText(item);
        out = tool_U16(t);
        glx_StringFree(t);
    });
    return out;
}

void set_u16(GlxDialogItem* item, const std::u16string& s) { tool_SetItemString(item, s.c_str()); }

std::u16string title_of(Scene* s) {
    if (!s || !s->title || s->title->length <= 1) return std::u16string();
    const GlxChar* c = txt_GetChars(s->title, 0, s->title->length);
    return c ? std::u16string(c, size_t(s->title->length - 1)) : std::u16string();
}

std::u16string chars_now(TextRecord* t) {
    if (!t || t->length <= 1) return std::u16string();
    const GlxChar* c = txt_GetChars(t, 0, t->length);
    return c ? std::u16string(c, size_t(t->length - 1)) : std::u16string();
}

// The context field shows the text with the match selected, scrolled so
// that the match is in view.
void show_context(FindDialog* d, const std::u16string& text, int32_t from, int32_t length) {
    set_u16(d->context, text);
    d->context_from = from;
    d->context_length = length;
    if (d->context) glx_TextItemSetSelection(d->context, from, length);
}

void show_scene(FindDialog* d) {
    Scene* s = d->walk.scene;
    if (!s) {
        tool_SetItemText(d->number, "");
        tool_SetItemText(d->title, "");
        return;
    }
    tool_SetItemText(d->number, std::to_string(s->number));
    set_u16(d->title, title_of(s));
}

int command_hook(GlxObject*, GlxTag command, void*, void*);

FindDialog* build() {
    if (g_find) return g_find;
    auto* d = static_cast<FindDialog*>(glx_MemTryAllocZeroed(sizeof(FindDialog)));
    if (!d) return nullptr;
    new (&d->search) std::u16string();
    new (&d->walk) ToolWalk{};
    new (&d->match) ToolFound{};
    tool_WalkClear(&d->walk);
    d->fold_case = 1;
    d->restart = 1;
    d->context_from = d->context_length = -1;
    GlxObject* o = tool_LoadObject("freplace.vr", "FR_DIALOG");
    if (o && glx_ObjectIsA(o, glx_DialogClass)) {
        d->dialog = reinterpret_cast<GlxDialog*>(o);
        d->context = tool_Find(d->dialog, "FR_CONTEXT");
        d->number = tool_Find(d->dialog, "FR_SL_NUM");
        d->find = tool_Find(d->dialog, "FR_FINDTEXT");
        d->replace = tool_Find(d->dialog, "FR_REPLACETEXT");
        d->title = tool_Find(d->dialog, "FR_SL_TITLE");
        d->scope = tool_Find(d->dialog, "FR_SLIDE_OR_PRES");
        glx_DialogSetCommandHook(d->dialog, command_hook, nullptr);
    } else if (o) {
        glx_ObjectDestroy(o);
    }
    d->not_found = tool_ResourceText("freplace.vr", "FR_NOT_FOUND_STRING");
    g_find = d;
    return d;
}

UndoJournal* journal() {
    Presentation* p = pres_Current();
    return p ? p->journal : nullptr;
}

void close_group() {
    if (UndoJournal* j = journal()) undo_close_group(j, "FR_REPLACE");
}

// Replaces the match; 1 when a replacement was made.
// Whether the walk and the match still stand in the current presentation:
// the presentation they were found in may have closed (a show's end closes
// it) or another may have become current; the next find starts over.
bool still_current(FindDialog* d) {
    if (d->pres && d->pres == pres_Current() && pres_IsOpen(d->pres)) return true;
    d->found = 0;
    d->restart = 1;
    return false;
}

// 1 replaced, 0 nothing to replace (the search stops), -1 this match was
// refused where it stands (the search may go on to the next).
int replace_match(FindDialog* d) {
    still_current(d);
    if (!d->found) {
        tool_Notice("FINDREPLACE1000");
        return 0;
    }
    std::u16string with = item_u16(d->replace);
    if (with.empty() || with == d->search) return 0;
    d->found = 0;
    ToolFound& m = d->match;
    int32_t len = int32_t(d->search.size());
    if (m.text) {
        TextRecord* t = m.text;
        // The text may have been edited since the find: the match must
        // still stand where it was found.
        std::u16string now = chars_now(t);
        bool there = m.position >= 0 && size_t(m.position) + size_t(len) <= now.size();
        for (int32_t k = 0; there && k < len; k++)
            there = glx_CharToLower(now[size_t(m.position + k)]) == glx_CharToLower(d->search[size_t(k)]);
        if (!there) {
            tool_Notice("FINDREPLACE1000");
            return 0;
        }
        // The text's state before this change is recorded even when it
        // was snapshotted earlier and not changed since (the snapshot
        // records only a text marked changed).
        t->modified = 1;
        if (txt_UndoSnapshot(t, journal(), 0) != 0) return 0;
        txt_Delete(t, m.position, len, 1);
        txt_InsertString(t, m.position, with.c_str(), 1, 1);
        t->modified = 1;
        std::u16string after = chars_now(t);
        if (d->walk.text == t) {
            d->walk.chars = after;
            d->walk.position = m.position + int32_t(with.size());
            d->walk.text_restart = 0;
        }
        show_context(d, after, m.position, int32_t(with.size()));
        if (d->walk.scene && d->walk.scene->title == t) set_u16(d->title, title_of(d->walk.scene));
        tool_WalkSceneChanged(&d->walk, pres_Current());
        // The scene's views show the replacement at once, not at their next paint.
        if (const ToolShellHooks* h = tool_ShellHooks(); h && h->redraw_views) h->redraw_views(pres_Current());
        return 1;
    }
    // A datasheet cell may refuse (a formula keeps its formula): nothing
    // changed, but the search may go on past this match.
    if (tool_FindDatasheetReplace(&m, d->search.c_str(), with.c_str()) != 0) return -1;
    tool_WalkSceneChanged(&d->walk, pres_Current());
    if (const ToolShellHooks* h = tool_ShellHooks(); h && h->redraw_views) h->redraw_views(pres_Current());
    std::u16string cell = m.chars;
    if (m.position >= 0 && size_t(m.position) + size_t(len) <= cell.size()) cell.replace(size_t(m.position), size_t(len), with);
    show_context(d, cell, m.position, int32_t(with.size()));
    return 1;
}

int find_next(FindDialog* d) {
    Presentation* p = pres_Current();
    still_current(d);
    if (d->restart) {
        d->pres = p;
        Scene* start = pres_CurrentScene(p);
        if (!start) start = pres_FirstScene(p);
        tool_WalkClear(&d->walk);
        d->walk.start = start;
        d->walk.scene = start;
    }
    std::u16string pattern = item_u16(d->find);
    if (pattern.empty()) return 0;
    d->found = 0;
    int hit = tool_SceneWalkFind(p, pattern.c_str(), d->fold_case, d->whole_words, d->restart, &d->match,
                                 &d->walk, d->whole_presentation);
    if (!hit) {
        show_context(d, tool_U16(d->not_found), -1, -1);
        tool_SetItemText(d->number, "");
        tool_SetItemText(d->title, "");
        d->restart = 1;
        return 0;
    }
    d->found = 1;
    d->search = pattern;
    d->restart = 0;
    show_context(d, d->match.chars, d->match.position, int32_t(pattern.size()));
    show_scene(d);
    return 1;
}

int command_hook(GlxObject*, GlxTag command, void*, void*) {
    struct Row {
        const char* tag;
        void (*run)();
    };
    static const Row rows[] = {
        {"FR_FIND", [] { tool_FindNext(); }},
        {"FR_REPLACE", [] { tool_FindReplace(); }},
        {"FR_REPLACE_AND_FIND", [] { tool_FindReplaceAndFind(); }},
        {"FR_REPLACEALL", [] { tool_FindReplaceAll(); }},
        {"FR_SLIDE_OR_PRES", tool_FindScope},
        {"FR_MATCHWORD", tool_FindMatchWord},
        {"FR_MATCHCASE", tool_FindMatchCase},
        {"FR_GOTO", tool_FindGoto},
        {"FR_CLOSE", tool_FindClose},
        {"FR_HELP", tool_FindHelp},
        {"FR_FINDTEXT", tool_FindTextCommand},
        {"FR_REPLACETEXT", tool_FindReplaceTextCommand},
    };
    for (const Row& r : rows)
        if (command == glx_InternTag(r.tag)) {
            r.run();
            return 1;
        }
    return 0;
}
}  // namespace

void tool_CmdFind() {
    FindDialog* d = build();
    if (!d) return;
    tool_SetItemText(d->context, "");
    d->context_from = d->context_length = -1;
    tool_WalkClear(&d->walk);
    d->restart = 1;
    d->found = 0;
    if (d->dialog) glx_WindowOpenAboveTopmost(&d->dialog->window);
}

int tool_FindNext() { return g_find ? find_next(g_find) : 0; }

int tool_FindReplace() {
    if (!g_find) return 0;
    int done = replace_match(g_find) > 0;
    if (done) close_group();
    return done;
}

int tool_FindReplaceAndFind() {
    if (!g_find) return 0;
    if (replace_match(g_find) > 0) close_group();
    return find_next(g_find);
}

int tool_FindReplaceAll() {
    FindDialog* d = g_find;
    if (!d) return 0;
    int count = 0;
    bool going = d->restart ? find_next(d) : d->found;
    while (going) {
        const int r = replace_match(d);
        if (r == 0) break;
        if (r > 0) count++;
        going = find_next(d);
    }
    if (count) {
        close_group();
        // Every match was replaced: the search that ran out after the
        // last one says nothing was found, which is no news here; the
        // field says how many were replaced instead.
        if (!d->found) {
            GlxChar* said = tool_ResourceText("freplace.vr", "FR_REPLACED_STRING");
            std::u16string text = tool_U16(said) + u" " + glx_StringFromStd(std::to_string(count));
            glx_StringFree(said);
            show_context(d, text, -1, -1);
        }
    }
    return count;
}

void tool_FindScope() {
    if (!g_find || !g_find->scope) return;
    g_find->whole_presentation = glx_ItemGetValue(g_find->scope) == 1 ? 1 : 0;
}

void tool_FindMatchWord() {
    GlxDialogItem* t = g_find ? tool_Find(g_find->dialog, "FR_MATCHWORD") : nullptr;
    if (t) g_find->whole_words = glx_ToggleGetValue(t) ? 1 : 0;
}

void tool_FindMatchCase() {
    GlxDialogItem* t = g_find ? tool_Find(g_find->dialog, "FR_MATCHCASE") : nullptr;
    if (t) g_find->fold_case = glx_ToggleGetValue(t) ? 0 : 1;
}

void tool_FindGoto() {
    Presentation* p = pres_Current();
    Scene* s = g_find && still_current(g_find) ? g_find->walk.scene : nullptr;
    if (!p || !s || !pres_SceneNode(p, s)) return;
    if (s != pres_CurrentScene(p)) pres_SetCurrentScene(p, s);
    EventRecord e{};
    e.category = 16;
    e.code = 68;
    e.subject = p;
    e.context = s;
    evt_broadcast(&e);
}

void tool_FindClose() {
    if (g_find && g_find->dialog) glx_DialogClose(g_find->dialog);
}

void tool_FindHelp() { tool_Debug("help for find and replace not yet implemented\n"); }
void tool_FindTextCommand() { tool_Debug("Find Text not yet implemented\n"); }
void tool_FindReplaceTextCommand() { tool_Debug("Replace Text not yet implemented\n"); }

GlxDialog* tool_FindDialog() { return g_find ? g_find->dialog : nullptr; }
const ToolWalk* tool_FindWalk() { return g_find ? &g_find->walk : nullptr; }

void tool_FindContextSelection(int32_t* from, int32_t* length) {
    if (from) *from = g_find ? g_find->context_from : -1;
    if (length) *length = g_find ? g_find->context_length : -1;
}
