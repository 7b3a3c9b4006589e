// tool_speller.cpp - the speller dialog "SC_DIALOG".
//
// The walk of tool_find_walk.cpp reads each text word by word: a word on
// the ignore-all list (kept in lower case, compared exactly) is passed
// over, any other goes to the spelling checker, and the first word it
// does not accept stops the walk.  The dialog then shows the word, its
// text with the word selected, the suggestions and the scene.  A change
// is one undo step; a change everywhere is one undo step for all the
// occurrences it changed.  The walk belongs to the presentation it was
// started in: when that presentation goes away the walk is dropped, and a
// command given while another presentation is current starts afresh.
#include "views/tool_speller.h"

#include <string>
#include <vector>

#include "core/evt.h"
#include "core/exit.h"
#include "core/undo.h"
#include "document/pres_model.h"
#include "kit/glx_window_owner.h"
#include "kit/glx_dialog.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"
#include "spell/spell_glue.h"
#include "text/txt_record.h"
#include "views/tool_find.h"
#include "views/tool_shell.h"

namespace {

struct SpellerDialog {
    GlxDialog* dialog;
    GlxDialogItem *context, *number, *find, *replace, *title, *suggestions, *scope;
    GlxDialogItem* buttons[5];          // ignore, ignore all, change, change all, go to
    GlxChar* no_more;                   // the text of "SC_NO_MORE" (owned)
    std::vector<std::u16string> ignored;   // the ignore-all list, in lower case
    int whole_presentation;
    int fresh;                          // the next check starts a new walk
    int shown;                          // a word is shown
    int unavailable;                    // the checker could not check in this walk step
    Presentation* pres;                 // the walk's presentation, or null
    ToolWalk walk;
    ToolFound found;                    // the word shown: its text and place
    std::u16string word;
    std::u16string suggestions_text;    // of the word last refused
    int32_t context_from, context_length;
    EventHandler destroying[1];
};
// One speller dialog in the process, built on its first command.
SpellerDialog* g_speller = nullptr;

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

std::u16string chars_now(TextRecord* t) {
    if (!t || t->length <= 1) return std::u16string();
    const GlxChar* c = txt_GetChars(t, 0, t->length);
    return c ? std::u16string(c, size_t(t->length - 1)) : std::u16string();
}

std::u16string lower(const std::u16string& s) {
    std::u16string out = s;
    for (char16_t& c : out) c = glx_CharToLower(c);
    return out;
}

void enable_buttons(SpellerDialog* d, bool on) {
    for (GlxDialogItem* b : d->buttons)
        if (b) on ? glx_ItemEnable(b) : glx_ItemDisable(b);
}

// The text shown with the word in it selected and scrolled into view.
void show_context(SpellerDialog* d, const std::u16string& text, int32_t from, int32_t length) {
    set_u16(d->context, text);
    if (d->context) glx_TextItemSetSelection(d->context, from, length);
    d->context_from = from;
    d->context_length = length;
}

void clear_suggestions(SpellerDialog* d) {
    tool_SetItemText(d->replace, "");
    if (d->suggestions) glx_ListSetStrings(d->suggestions, nullptr, 0);
}

// The suggestions text split at white space: one row each, the first also
// the replacement.
void show_suggestions(SpellerDialog* d) {
    clear_suggestions(d);
    std::vector<std::u16string> words;
    std::u16string cur;
    for (char16_t c : d->suggestions_text + u" ") {
        if (glx_CharIsSpace(c)) {
            if (!cur.empty()) words.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (words.empty()) return;
    std::vector<const GlxChar*> rows;
    for (const std::u16string& w : words) rows.push_back(w.c_str());
    if (d->suggestions) {
        glx_ListSetStrings(d->suggestions, rows.data(), int(rows.size()));
        // The row picked is the one offered: no row of the last word's
        // list stays highlighted over another replacement.
        glx_ListSetSelection(d->suggestions, 0);
    }
    set_u16(d->replace, words[0]);
}

// The walk is dropped with the presentation it walks.
int on_destroying(EventRecord* e) {
    SpellerDialog* d = g_speller;
    if (!d || e->subject != d->pres) return 1;
    d->pres = nullptr;
    tool_WalkClear(&d->walk);
    d->found = ToolFound{};
    d->word.clear();
    d->shown = 0;
    d->fresh = 1;
    tool_SetItemText(d->find, "");
    clear_suggestions(d);
    show_context(d, std::u16string(), -1, -1);
    tool_SetItemText(d->number, "");
    tool_SetItemText(d->title, "");
    enable_buttons(d, false);
    return 1;
}

void shutdown(void*) {
    SpellerDialog* d = g_speller;
    if (!d) return;
    evt_unregister(d->destroying, 1);
    if (d->dialog) glx_ObjectDestroy(reinterpret_cast<GlxObject*>(d->dialog));
    glx_StringFree(d->no_more);
    d->ignored.~vector();
    d->word.~basic_string();
    d->suggestions_text.~basic_string();
    d->walk.~ToolWalk();
    d->found.~ToolFound();
    glx_MemFree(d);
    g_speller = nullptr;
}

int command_hook(GlxObject*, GlxTag command, void*, void*);

SpellerDialog* build() {
    if (g_speller) return g_speller;
    auto* d = static_cast<SpellerDialog*>(glx_MemTryAllocZeroed(sizeof(SpellerDialog)));
    if (!d) return nullptr;
    new (&d->ignored) std::vector<std::u16string>();
    new (&d->word) std::u16string();
    new (&d->suggestions_text) std::u16string();
    new (&d->walk) ToolWalk{};
    new (&d->found) ToolFound{};
    tool_WalkClear(&d->walk);
    d->fresh = 1;
    d->context_from = d->context_length = -1;
    GlxObject* o = tool_LoadObject("speller.vr", "SC_DIALOG");
    if (o && glx_ObjectIsA(o, glx_DialogClass)) {
        d->dialog = reinterpret_cast<GlxDialog*>(o);
        d->context = tool_Find(d->dialog, "SC_CONTEXT");
        d->number = tool_Find(d->dialog, "SC_SL_NUM");
        d->find = tool_Find(d->dialog, "SC_FINDTEXT");
        d->replace = tool_Find(d->dialog, "SC_REPLACETEXT");
        d->title = tool_Find(d->dialog, "SC_SL_TITLE");
        d->suggestions = tool_Find(d->dialog, "SC_SUGGESTIONS");
        d->scope = tool_Find(d->dialog, "SC_SLIDE_OR_PRES");
        const char* buttons[5] = {"SC_IGNORE", "SC_IGNOREALL", "SC_CHANGE", "SC_CHANGEALL", "SC_GOTO"};
        for (int i = 0; i < 5; i++) d->buttons[i] = tool_Find(d->dialog, buttons[i]);
        if (d->suggestions) {
            glx_ListViewSetSelectionMode(d->suggestions, 1);
            // A list view issues no command when a row is clicked: it tells
            // its notify hook, which takes the picked row.
            glx_ItemSetNotify(d->suggestions, [](GlxDialogItem*, GlxInputEvent* e) {
                if (e && (e->type == GLX_INPUT_BUTTON_DOWN || e->type == GLX_INPUT_BUTTON_UP ||
                          e->type == GLX_INPUT_DRAG))
                    tool_SpellSuggestionPicked();
            });
        }
        if (d->scope) glx_ItemSetValue(d->scope, 0);
        glx_DialogSetCommandHook(d->dialog, command_hook, nullptr);
    } else if (o) {
        glx_ObjectDestroy(o);
    }
    d->no_more = tool_ResourceText("speller.vr", "SC_NO_MORE");
    d->destroying[0] = EventHandler{0, 0, PRES_EVT_CATEGORY, PRES_EVT_DESTROYING, nullptr, nullptr};
    evt_register(d->destroying, 1, on_destroying);
    exit_register(shutdown, nullptr);
    g_speller = d;
    return d;
}

UndoJournal* journal() {
    Presentation* p = pres_Current();
    return p ? p->journal : nullptr;
}

void close_group() {
    if (UndoJournal* j = journal()) undo_close_group(j, "SC_CHANGE");
}

// ---- the words of a text ------------------------------------------------------------

// 1 when the checker refuses the word (its suggestions kept), 0 when the
// word is accepted or on the ignore-all list.
int refused(SpellerDialog* d, const std::u16string& word) {
    for (const std::u16string& w : d->ignored)
        if (w == word) return 0;
    SpellCheckResult r{};
    spl_CheckWord(word.c_str(), &r);
    if (r.status == SPELL_STATUS_UNAVAILABLE) d->unavailable = 1;
    if (r.status == SPELL_STATUS_OK || r.status == SPELL_STATUS_UNAVAILABLE) {
        glx_StringFree(r.suggestions);
        return 0;
    }
    d->suggestions_text = r.suggestions ? tool_U16(r.suggestions) : std::u16string();
    glx_StringFree(r.suggestions);
    return 1;
}

int next_word(void* data, const GlxChar* text, int32_t from, int32_t* at, int32_t* resume) {
    auto* d = static_cast<SpellerDialog*>(data);
    int32_t i = from;
    for (;;) {
        // A checker that cannot check ends the walk: no word is right or wrong.
        if (d->unavailable) return 0;
        while (text[i] && tool_IsSeparator(text[i])) i++;
        if (!text[i]) return 0;
        int32_t end = i;
        while (text[end] && !tool_IsSeparator(text[end])) end++;
        std::u16string word(text + i, size_t(end - i));
        if (refused(d, word)) {
            *at = i;
            while (text[end] && tool_IsSeparator(text[end])) end++;
            *resume = end;
            return 1;
        }
        i = end;
    }
}

int take_word(void* data, const std::u16string& word) {
    return !word.empty() && refused(static_cast<SpellerDialog*>(data), word);
}

void show_scene(SpellerDialog* d) {
    Scene* s = d->walk.scene;
    if (!s) {
        tool_SetItemText(d->number, "");
        tool_SetItemText(d->title, "");
        enable_buttons(d, false);
        return;
    }
    tool_SetItemText(d->number, std::to_string(s->number));
    set_u16(d->title, chars_now(s->title));
    enable_buttons(d, true);
}

void end_of_walk(SpellerDialog* d) {
    tool_SetItemText(d->find, "");
    clear_suggestions(d);
    enable_buttons(d, false);
    show_context(d, tool_U16(d->no_more), -1, -1);
    tool_SetItemText(d->number, "");
    tool_SetItemText(d->title, "");
    d->fresh = 1;
    d->shown = 0;
    d->word.clear();
    tool_WalkClear(&d->walk);
}

// The walk from the start: the first scene for the whole presentation,
// else the current one.  False when there is nothing to walk.
bool start_walk(SpellerDialog* d) {
    d->fresh = 1;
    Presentation* p = pres_Current();
    if (!p || !pres_FirstScene(p)) return false;
    Scene* start = d->whole_presentation ? pres_FirstScene(p) : pres_CurrentScene(p);
    if (!start) start = pres_FirstScene(p);
    tool_WalkClear(&d->walk);
    d->walk.start = start;
    d->walk.scene = start;
    d->pres = p;
    return true;
}

int check_on(SpellerDialog* d) {
    Presentation* p = pres_Current();
    if (!p || p != d->pres) return 0;
    ToolWalkMatcher m{next_word, take_word, d};
    int restart = d->fresh;
    d->fresh = 0;
    d->unavailable = 0;
    if (!tool_SceneWalkWords(p, &m, restart, &d->found, &d->walk, d->whole_presentation)) {
        end_of_walk(d);
        // The checker said why it could not check; the walk did not end
        // because every word was right, so it does not say the check is
        // complete.
        if (d->unavailable) show_context(d, std::u16string(), -1, -1);
        d->unavailable = 0;
        return 0;
    }
    ToolFound& f = d->found;
    if (f.text) {
        int32_t end = f.position;
        while (end < int32_t(f.chars.size()) && !tool_IsSeparator(f.chars[size_t(end)])) end++;
        d->word = f.chars.substr(size_t(f.position), size_t(end - f.position));
    } else {
        d->word = f.word;
    }
    d->shown = 1;
    set_u16(d->find, d->word);
    show_context(d, f.chars, f.position, int32_t(d->word.size()));
    show_suggestions(d);
    show_scene(d);
    return 1;
}

// A command of the walk: a presentation other than the walk's starts anew.
bool walk_ready(SpellerDialog* d) {
    if (d->fresh || d->pres != pres_Current() || !d->walk.scene) return start_walk(d);
    return true;
}

int ignore(SpellerDialog* d) {
    if (!walk_ready(d)) return 0;
    return check_on(d);
}

// Replaces the word shown (with case adjustment: the replacement's first
// letter follows the word's in the text); 1 when replaced.
int replace_at(SpellerDialog* d, ToolFound& f, ToolWalk* w, const std::u16string& word, std::u16string with,
               bool adjust_case) {
    if (word.empty()) return 0;
    const int32_t len = int32_t(word.size());
    if (f.text) {
        TextRecord* t = f.text;
        std::u16string now = chars_now(t);
        bool there = f.position >= 0 && size_t(f.position) + size_t(len) <= now.size();
        for (int32_t k = 0; there && k < len; k++)
            there = glx_CharToLower(now[size_t(f.position + k)]) == glx_CharToLower(word[size_t(k)]);
        if (!there) return 0;   // the text was edited since: nothing to change here
        if (adjust_case && !with.empty()) {
            char16_t first = now[size_t(f.position)];
            with[0] = glx_CharToLower(first) != first ? glx_CharToUpper(with[0]) : glx_CharToLower(with[0]);
        }
        // The text's state before this change is recorded even when it
        // was snapshotted earlier and not changed since (the snapshot
        // records only a text marked changed).
        t->modified = 1;
        if (txt_UndoSnapshot(t, journal(), 0) != 0) return 0;
        // The replacement takes the look of the word it replaces: inserted
        // where the word was, it would take the run that follows, which at
        // the end of a text is the look of its empty last line (the
        // placeholder's colour and size).
        CharAttrs look{};
        const bool have_look = txt_CharAttrsCopy(txt_CharAttrsAt(t, f.position, nullptr), &look, 0) == 0;
        txt_Delete(t, f.position, len, 1);
        if (!with.empty()) {
            txt_InsertString(t, f.position, with.c_str(), 1, 1);
            if (have_look) txt_SetCharAttrs(t, &look, f.position, int32_t(with.size()), 1);
        }
        if (have_look) txt_CharAttrsRelease(&look);
        t->modified = 1;
        std::u16string after = chars_now(t);
        if (w && w->text == t) {
            w->chars = after;
            w->position = f.position + int32_t(with.size());
            w->text_restart = 0;
        }
        show_context(d, after, f.position, int32_t(with.size()));
        if (d->walk.scene && d->walk.scene->title == t) set_u16(d->title, after);
        tool_WalkSceneChanged(w ? w : &d->walk, d->pres ? d->pres : pres_Current());
        // The scene's views show the new word at once, not at their next paint.
        if (const ToolShellHooks* h = tool_ShellHooks(); h && h->redraw_views)
            h->redraw_views(d->pres ? d->pres : pres_Current());
        return 1;
    }
    if (tool_FindDatasheetReplace(&f, word.c_str(), with.c_str()) != 0) return 0;
    tool_WalkSceneChanged(w ? w : &d->walk, d->pres ? d->pres : pres_Current());
    std::u16string cell = f.chars;
    if (f.position >= 0 && size_t(f.position) + size_t(len) <= cell.size()) cell.replace(size_t(f.position), size_t(len), with);
    show_context(d, cell, f.position, int32_t(with.size()));
    return 1;
}

int command_hook(GlxObject*, GlxTag command, void*, void*) {
    struct Row {
        const char* tag;
        void (*run)();
    };
    static const Row rows[] = {
        {"SC_START", [] { tool_SpellStart(); }},
        {"SC_IGNORE", [] { tool_SpellIgnore(); }},
        {"SC_IGNOREALL", [] { tool_SpellIgnoreAll(); }},
        {"SC_CHANGE", [] { tool_SpellChange(); }},
        {"SC_CHANGEALL", [] { tool_SpellChangeAll(); }},
        {"SC_ADD", tool_SpellAdd},
        {"SC_REMOVE", tool_SpellRemove},
        {"SC_GOTO", tool_SpellGoto},
        {"SC_SLIDE_OR_PRES", tool_SpellScope},
        {"SC_SUGGESTIONS", tool_SpellSuggestionPicked},
        {"SC_CLOSE", tool_SpellClose},
        {"SC_HELP", tool_SpellHelp},
    };
    for (const Row& r : rows)
        if (command == glx_InternTag(r.tag)) {
            r.run();
            return 1;
        }
    return 0;
}

}  // namespace

void tool_CmdSpellCheck() {
    SpellerDialog* d = build();
    if (!d) return;
    tool_WalkClear(&d->walk);
    d->pres = nullptr;
    d->fresh = 1;
    d->shown = 0;
    enable_buttons(d, false);
    if (d->dialog) glx_WindowOpenAboveTopmost(&d->dialog->window);
}

int tool_SpellStart() {
    SpellerDialog* d = g_speller;
    if (!d || !start_walk(d)) return 0;
    return check_on(d);
}

int tool_SpellIgnore() { return g_speller ? ignore(g_speller) : 0; }

int tool_SpellIgnoreAll() {
    SpellerDialog* d = g_speller;
    if (!d) return 0;
    std::u16string w = item_u16(d->find);
    if (!w.empty()) {
        std::u16string l = lower(w);
        bool listed = false;
        for (const std::u16string& x : d->ignored) listed = listed || x == l;
        if (!listed) d->ignored.push_back(l);
    }
    return ignore(d);
}

int tool_SpellChange() {
    SpellerDialog* d = g_speller;
    if (!d) return 0;
    std::u16string word = item_u16(d->find);
    if (d->shown && d->pres == pres_Current() && !word.empty() &&
        replace_at(d, d->found, &d->walk, word, item_u16(d->replace), false))
        close_group();
    return ignore(d);
}

int tool_SpellChangeAll() {
    SpellerDialog* d = g_speller;
    if (!d) return 0;
    std::u16string word = item_u16(d->find);
    std::u16string with = item_u16(d->replace);
    Presentation* p = pres_Current();
    if (!word.empty() && p) {
        if (!walk_ready(d)) return 0;
        // A walk of its own from the word shown (from the start scene when
        // no word is shown); the speller's walk keeps its place.
        ToolWalk w = d->walk;
        int restart = 1;
        if (d->shown && d->found.text && d->walk.text == d->found.text) {
            w.position = d->found.position;
            w.text_restart = 0;
            restart = 0;
        }
        int changed = 0;
        ToolFound f{};
        while (changed < 100000 && tool_SceneWalkFind(p, word.c_str(), 1, 1, restart, &f, &w, d->whole_presentation)) {
            restart = 0;
            if (replace_at(d, f, &w, word, with, true)) changed++;
        }
        if (changed) close_group();
        if (d->walk.text) {
            // Changes after the walk's place moved the characters behind it.
            d->walk.chars = chars_now(d->walk.text);
            if (d->shown && d->found.text == d->walk.text) {
                d->walk.position = d->found.position + int32_t(with.size());
                while (d->walk.position < int32_t(d->walk.chars.size()) &&
                       tool_IsSeparator(d->walk.chars[size_t(d->walk.position)]))
                    d->walk.position++;
            }
            if (d->walk.position > int32_t(d->walk.chars.size())) d->walk.position = int32_t(d->walk.chars.size());
        }
    }
    return ignore(d);
}

void tool_SpellAdd() {
    SpellerDialog* d = g_speller;
    if (!d) return;
    std::u16string w = item_u16(d->find);
    if (w.empty()) return;
    // Only the dictionary changes: the word stays shown until the user
    // goes on (Ignore, Change).
    spl_AddUserWord(glx_StringToStd(w.c_str()).c_str());
}

void tool_SpellRemove() {
    SpellerDialog* d = g_speller;
    if (!d) return;
    std::u16string w = item_u16(d->replace);
    if (!w.empty()) spl_RemoveUserWord(glx_StringToStd(w.c_str()).c_str());
}

void tool_SpellGoto() {
    Presentation* p = pres_Current();
    Scene* s = g_speller && g_speller->pres == p ? g_speller->walk.scene : nullptr;
    if (!p || !s || !pres_SceneNode(p, s)) return;
    if (s != pres_CurrentScene(p)) pres_SetCurrentScene(p, s);
    EventRecord e{};
    e.category = 16;
    e.code = 68;
    e.subject = p;
    e.context = s;
    evt_broadcast(&e);
}

void tool_SpellScope() {
    if (!g_speller || !g_speller->scope) return;
    g_speller->whole_presentation = glx_ItemGetValue(g_speller->scope) == 1 ? 1 : 0;
}

void tool_SpellSuggestionPicked() {
    SpellerDialog* d = g_speller;
    if (!d || !d->suggestions) return;
    int row = glx_ListGetSelection(d->suggestions);
    GlxChar* s = row >= 0 ? glx_ListGetString(d->suggestions, row) : nullptr;
    if (s) tool_SetItemString(d->replace, s);
    glx_StringFree(s);
}

void tool_SpellClose() {
    if (g_speller && g_speller->dialog) glx_DialogClose(g_speller->dialog);
}

void tool_SpellShutdown() { shutdown(nullptr); }

// Help writes its line to the debug stream and does nothing else.
void tool_SpellHelp() { tool_Debug("help for the speller not yet implemented\n"); }

GlxDialog* tool_SpellDialog() { return g_speller ? g_speller->dialog : nullptr; }
const ToolWalk* tool_SpellWalk() { return g_speller ? &g_speller->walk : nullptr; }

void tool_SpellContextSelection(int32_t* from, int32_t* length) {
    if (from) *from = g_speller ? g_speller->context_from : -1;
    if (length) *length = g_speller ? g_speller->context_length : -1;
}

std::vector<std::u16string> tool_SpellIgnoredWords() {
    return g_speller ? g_speller->ignored : std::vector<std::u16string>();
}
