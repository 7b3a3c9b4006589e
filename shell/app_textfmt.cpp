// app_textfmt.cpp - the text format controls of every document window:
// the style and justification menus of C_MB_TXT, and the tool bar's
// point-size field, bold, italic and underline toggles and justification
// selector.  A control the user operates announces a format request; a
// change of the current text or its attributes sets the controls of every
// window of the presentation, with command dispatch suspended so that no
// control issues its command meanwhile.
//
// Justification: the text stores 0 left, 1 right, 2 centre, 3 full; the
// menus and the selector order their entries left, centre, right, full.
// The menu entries are found by their commands, not their positions.
#include "shell/app_viewbars.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/evt.h"
#include "core/ll2.h"
#include "document/pres_model.h"
#include "drawing/ob_object.h"
#include "editor/qve_view.h"
#include "editor/ve_commands.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"
#include "shell/app_msg.h"
#include "shell/app_status.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "text/font_desc.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"

namespace {

// ORDER: style entries 0 normal, 1 bold, 2 italic, 3 underline,
// 4 strikethrough, 5 superscript, 6 subscript.
const char* const kStyleEntries[7] = {"C_MB_TXT_STYL_NORML", "C_MB_TXT_STYL_BOLD",  "C_MB_TXT_STYL_ITALC",
                                      "C_MB_TXT_STYL_UDRLN", "C_MB_TXT_STYL_STRKT", "C_MB_TXT_STYL_SUPSC",
                                      "C_MB_TXT_STYL_SUBSC"};
// ORDER: entries 0 left, 1 centre, 2 right, 3 full.
const char* const kJustEntries[4] = {"C_MB_TXT_JUST_LEFT", "C_MB_TXT_JUST_CENTR", "C_MB_TXT_JUST_RIGHT",
                                     "C_MB_TXT_JUST_FULL"};
// The index is a menu entry and the value is the justification the text stores: entry 1 (centre)
// gives 2, entry 2 (right) gives 1. The order must stay that of kJustEntries, since both are
// indexed by the same entry number.
constexpr int32_t kEntryJustification[4] = {0, 2, 1, 3};

// Process-wide: the size shown last, and the size field's pending entry
// (its timer and the field that armed it).
struct SizeEntry {
    // app_FontSizeCommit compares a typed size with this value and puts it back in the field when
    // the typing is refused.
    uint32_t shown;
    GlxTimer* timer;
    // Kept as an address only: the item may be gone by the time the timer runs, so
    // app_DocFieldOpen must find it again before it is used.
    GlxDialogItem* field;
    int armed;
};
SizeEntry g_size{};

// Visits the view slots that have both a window and a kind. A null presentation visits nothing,
// which callers such as cmd_step_size rely on.
template <class F> void each_window(Presentation* p, F f) {
    if (!p) return;
    for (ViewPair& v : p->views)
        if (v.window && v.kind) f(app_DocDialog(v.window));
}

// Writes the toggle only when its state differs, and does nothing without a menu bar, so callers
// need not test for one.
void set_toggle(GlxMenu* bar, const char* tag, bool on) {
    GlxTag t = glx_InternTag(tag);
    if (bar && glx_MenuGetEntryToggle(bar, t) != on) glx_MenuSetEntryToggle(bar, t, on);
}

// The meaning of the context depends on category and code: for some requests it is a number packed
// by word(), for others a pointer to attributes. The handlers below must read it the same way as
// the sender packed it.
void announce(int category, int code, void* context) {
    EventRecord e{};
    e.category = category;
    e.code = code;
    e.context = context;
    evt_broadcast(&e);
}

// Packs a small number into the event's context pointer. Zero becomes a null context, so a handler
// that tests the context first takes it for no value.
void* word(uintptr_t v) { return reinterpret_cast<void*>(v); }

bool entry_on(CommandContext* c) {
    GlxMenu* bar = c->window ? glx_DialogGetMenuBar(c->window) : nullptr;
    return bar && glx_MenuGetEntryToggle(bar, c->command);
}

void size_tick(GlxTimer*, void*) { app_FontSizeCommit(); }

// The font menu's entries carry the family they choose in their command
// ("C_MB_TXT_FONT:" and the family, app_mainwin.cpp); the size menu's
// entries their size ("C_MB_TXT_SIZE:" and the size in decimal), after
// the menu's own Larger and Smaller.
constexpr char kFontPrefix[] = "C_MB_TXT_FONT:";
constexpr char kSizePrefix[] = "C_MB_TXT_SIZE:";

// Null when the window, its menu bar or the submenu is missing. commands_of turns that null into
// an empty list, so loops over the result simply do nothing.
GlxMenu* submenu(GlxDialog* w, const char* tag) {
    GlxMenu* bar = w ? glx_DialogGetMenuBar(w) : nullptr;
    return bar ? glx_MenuFindSubmenu(bar, glx_InternTag(tag)) : nullptr;
}

// Asks for the count first, then fills a buffer of that size. The result is a copy, which lets
// build_size_menu remove entries from the menu while it walks the list.
std::vector<GlxTag> commands_of(const GlxMenu* m) {
    std::vector<GlxTag> out(size_t(m ? std::max(glx_MenuCommands(m, nullptr, 0), 0) : 0));
    if (!out.empty()) out.resize(size_t(glx_MenuCommands(m, out.data(), int(out.size()))));
    return out;
}

// The size an entry's command stands for; 0 for an entry of no size.
long size_of_command(GlxTag t) {
    const char* name = glx_TagName(t);
    // The length leaves out the terminating zero, so only the prefix is compared:
    // "C_MB_TXT_SIZE:24" gives 24, while a command without the prefix, such as those of Larger and
    // Smaller, gives 0.
    if (!name || std::strncmp(name, kSizePrefix, sizeof kSizePrefix - 1) != 0) return 0;
    return std::strtol(name + sizeof kSizePrefix - 1, nullptr, 10);
}

std::string size_tag(long size) { return kSizePrefix + std::to_string(size); }

// One handler serves every size entry, because the size is read back from the command's own name.
// The 4/8 request it sends is also what moves the check mark and the size field, in
// app_TextMenusHandler.
void cmd_size_entry(CommandContext* c) {
    const long size = size_of_command(c->command);
    if (size > 0) announce(4, 8, word(uintptr_t(size)));
}

// The sizes a window's size menu offers, in menu order.
std::vector<long> menu_sizes(GlxDialog* w) {
    std::vector<long> out;
    for (GlxTag t : commands_of(submenu(w, "C_MB_TXT_SIZE")))
        if (long s = size_of_command(t); s > 0) out.push_back(s);
    return out;
}

// One window's size menu made to hold exactly the face's sizes, in the
// order of its size table; an entry already there keeps its place.
void build_size_menu(GlxDialog* w, const FontFace* face) {
    GlxMenu* sizes = submenu(w, "C_MB_TXT_SIZE");
    if (!sizes) return;
    std::vector<long> want;
    // Sizes of zero or less and repeated sizes are left out: a table of 10, 12, 12, 0 gives the
    // entries 10 and 12. A face without a size table gives an empty list.
    for (int32_t i = 0; face->sizes && i < face->size_count; i++)
        if (face->sizes[i] > 0 && std::find(want.begin(), want.end(), long(face->sizes[i])) == want.end())
            want.push_back(face->sizes[i]);
    // With the same sizes in the same order the menu is left alone, check marks included.
    // Otherwise all size entries are removed and added again in table order; entries that carry no
    // size stay.
    if (menu_sizes(w) == want) return;
    for (GlxTag t : commands_of(sizes))
        if (size_of_command(t) > 0) glx_MenuRemoveEntry(sizes, t);
    for (long s : want) {
        const std::string tag = size_tag(s);
        glx_MenuAddEntry(sizes, std::to_string(s).c_str(), glx_InternTag(tag.c_str()), true);
        // Each size has a command name of its own, so a size seen for the first time needs its
        // handler registered here; app_TextMenusInit cannot know the sizes beforehand.
        cmd_RegisterExtra(tag.c_str(), cmd_size_entry);
    }
}

// The font comes before the size because app_FontMenuCheck may rebuild the size menu, and
// app_SizeMenuCheck must then mark the new entries. Without character attributes nothing changes;
// without paragraph attributes the justification controls keep what they show.
void refresh_from(Presentation* p, const CharAttrs* ca, const ParaAttrs* pa) {
    if (!ca) return;
    app_FontMenuCheck(p, ca->font.face);
    app_SizeMenuCheck(p, ca->font.size);
    app_FontSizeFieldSet(p, ca->font.size);
    app_StyleMenuSet(p, ca);
    if (pa) app_JustifyMenuSet(p, pa->justification);
    app_SetStyleToggles(p, ca->font.style, (ca->flags & TXT_UNDERLINE) != 0);
    if (pa) app_SetJustificationChoice(p, pa->justification);
}

// The scene a presentation edits: the scene master while its master view
// is active, else the current scene.
Scene* edited_scene(Presentation* p) {
    if (!p) return nullptr;
    // If the style or its sheet is missing, the current scene is used even when the view word says
    // master.
    if (p->view_words[0] == 1 && p->style && p->style->sheet) return p->style->sheet->scene_master;
    return p->current_scene;
}

// Takes the attributes from the first source available: the selected text at its first position,
// then the style sheet's character and paragraph defaults, and last the default face with left
// justification and no style.
void refresh_from_drawing(Presentation* p, Vrect* d) {
    if (TextRecord* t = d ? ve_SelectedText(d) : nullptr) {
        refresh_from(p, txt_CharAttrsAt(t, 0, nullptr), txt_ParaAttrsAt(t, 0, nullptr));
        return;
    }
    StyleSheet* sh = p && p->style ? p->style->sheet : nullptr;
    if (sh && sh->char_defaults && sh->para_defaults) {
        app_FontMenuCheck(p, sh->char_defaults->font.face);
        app_SizeMenuCheck(p, sh->char_defaults->font.size);
        app_FontSizeFieldSet(p, sh->char_defaults->font.size);
        app_JustifyMenuSet(p, sh->para_defaults->justification);
        app_SetStyleToggles(p, sh->char_defaults->font.style, 0);
        return;
    }
    FontDesc fd{};
    font_DescInit(font_DefaultFace(), &fd);
    app_FontMenuCheck(p, fd.face);
    app_SizeMenuCheck(p, fd.size);
    app_FontSizeFieldSet(p, fd.size);
    app_JustifyMenuSet(p, 0);
    app_SetStyleToggles(p, 0, 0);
}

}  // namespace

void app_FontMenuCheck(Presentation* p, const FontFace* face) {
    if (!face || !face->name) return;
    // The whole command name is compared, so a family whose name only begins like another's is not
    // checked by mistake.
    const std::string want = kFontPrefix + glx_StringToStd(face->name);
    cmd_Suspend();
    each_window(p, [&](GlxDialog* w) {
        GlxMenu* fonts = submenu(w, "C_MB_TXT_FONT");
        for (GlxTag t : commands_of(fonts)) {
            const char* name = glx_TagName(t);
            const bool on = name && want == name;
            if (glx_MenuGetEntryToggle(fonts, t) != on) glx_MenuSetEntryToggle(fonts, t, on);
        }
        // The sizes on offer belong to the face, so the size menu is brought into line whenever
        // the face is checked.
        build_size_menu(w, face);
    });
    cmd_Resume();
}

void app_SizeMenuBuild(Presentation* p, const FontFace* face) {
    if (!face) return;
    each_window(p, [&](GlxDialog* w) { build_size_menu(w, face); });
}

// Checks the entry of this size and clears the others. A size the menu does not list, such as 13
// between entries 12 and 14, leaves no entry checked.
void app_SizeMenuCheck(Presentation* p, uint32_t size) {
    cmd_Suspend();
    each_window(p, [&](GlxDialog* w) {
        GlxMenu* sizes = submenu(w, "C_MB_TXT_SIZE");
        for (GlxTag t : commands_of(sizes))
            if (long s = size_of_command(t); s > 0) {
                const bool on = uint32_t(s) == size;
                if (glx_MenuGetEntryToggle(sizes, t) != on) glx_MenuSetEntryToggle(sizes, t, on);
            }
    });
    cmd_Resume();
}

// The reverse lookup in kEntryJustification: stored 2 (centre) gives entry 1. A value outside 0 to
// 3 falls back to entry 0, left.
int app_JustifyEntryOf(int32_t j) {
    for (int e = 0; e < 4; e++)
        if (kEntryJustification[e] == j) return e;
    return 0;
}

int32_t app_JustificationOfEntry(int entry) { return entry >= 0 && entry < 4 ? kEntryJustification[entry] : 0; }

// Request codes 23 to 26 stand for entries 0 to 3, so code 24 is entry 1 and gives the stored
// value 2, centre. Any other code gives 0, left.
int32_t app_JustificationOfCode(int code) { return app_JustificationOfEntry(code - 23); }

void app_StyleMenuSet(Presentation* p, const CharAttrs* a) {
    if (!a) return;
    // Superscript and subscript are values of one masked field, compared as a whole, so at most
    // one of their two entries is on.
    const uint32_t script = a->flags & TXT_SCRIPT_MASK;
    // The positions must match kStyleEntries. Slot 0 is a placeholder: Normal is on exactly when
    // none of the other six is, which is worked out below.
    const bool on[7] = {false,
                        (a->font.style & 1) != 0,
                        (a->font.style & 2) != 0,
                        (a->flags & TXT_UNDERLINE) != 0,
                        (a->flags & TXT_STRIKE) != 0,
                        script == TXT_SCRIPT_SUPER,
                        script == TXT_SCRIPT_SUB};
    bool any = false;
    for (int i = 1; i < 7; i++) any |= on[i];
    cmd_Suspend();
    each_window(p, [&](GlxDialog* w) {
        GlxMenu* bar = glx_DialogGetMenuBar(w);
        set_toggle(bar, kStyleEntries[0], !any);
        for (int i = 1; i < 7; i++) set_toggle(bar, kStyleEntries[i], on[i]);
    });
    cmd_Resume();
}

void app_StyleMenuRead(Presentation* p, uint32_t* style, uint32_t* flags) {
    *style = 0;
    *flags = 0;
    // The menu itself holds the current style, and the first menu bar found speaks for all
    // windows, because app_StyleMenuSet gives them the same state. Without a bar both results stay
    // 0, which reads as plain text.
    GlxMenu* bar = nullptr;
    each_window(p, [&](GlxDialog* w) {
        if (!bar) bar = glx_DialogGetMenuBar(w);
    });
    if (!bar) return;
    auto on = [&](int i) { return glx_MenuGetEntryToggle(bar, glx_InternTag(kStyleEntries[i])); };
    if (on(1)) *style |= 1;
    if (on(2)) *style |= 2;
    if (on(3)) *flags |= TXT_UNDERLINE;
    if (on(4)) *flags |= TXT_STRIKE;
    if (on(5)) *flags |= TXT_SCRIPT_SUPER;
    else if (on(6)) *flags |= TXT_SCRIPT_SUB;
}

// The four entries act as one choice: the one matching the stored value is on and the rest are
// off.
void app_JustifyMenuSet(Presentation* p, int32_t j) {
    const int entry = app_JustifyEntryOf(j);
    cmd_Suspend();
    each_window(p, [&](GlxDialog* w) {
        GlxMenu* bar = glx_DialogGetMenuBar(w);
        for (int e = 0; e < 4; e++) set_toggle(bar, kJustEntries[e], e == entry);
    });
    cmd_Resume();
}

void app_SetJustificationChoice(Presentation* p, int32_t j) {
    const int entry = app_JustifyEntryOf(j);
    cmd_Suspend();
    each_window(p, [&](GlxDialog* w) {
        GlxDialogItem* sel = glx_DialogFindItemNamed(w, "JUSTIFICATION");
        // This leaves only the lambda, so the remaining windows are still visited and cmd_Resume
        // below still runs.
        if (!sel) return;
        // The selector may be a palette, with the entries as columns of row 0, or an item whose
        // value is the entry. Either way it is written only when it shows something else.
        if (glx_ObjectIsA(&sel->object, glx_PaletteClass)) {
            int r, c;
            if (!glx_PaletteGetSelection(sel, &r, &c) || c != entry) glx_PaletteSelectCell(sel, 0, entry);
        } else if (glx_ItemGetValue(sel) != entry) {
            glx_ItemSetValue(sel, entry);
        }
    });
    cmd_Resume();
}

// Sets the tool bar's buttons only; the style menu is set separately by app_StyleMenuSet. A window
// without one of the buttons is skipped for that button.
void app_SetStyleToggles(Presentation* p, uint32_t style, int underline) {
    cmd_Suspend();
    each_window(p, [&](GlxDialog* w) {
        const struct {
            const char* tag;
            bool on;
        } rows[] = {{"BOLD_TEXT", (style & 1) != 0}, {"ITALICS_TEXT", (style & 2) != 0}, {"UNDERLINE_TEXT", underline != 0}};
        for (auto r : rows)
            if (GlxDialogItem* t = glx_DialogFindItemNamed(w, r.tag))
                if ((glx_ToggleGetValue(t) != 0) != r.on) glx_ToggleSetValue(t, r.on);
    });
    cmd_Resume();
}

void app_FontSizeFieldSet(Presentation* p, uint32_t size) {
    // Room enough for any 32-bit size: the largest, 4294967295, takes 10 digits and the
    // terminating zero.
    char text[16];
    std::snprintf(text, sizeof text, "%u", size);
    cmd_Suspend();
    each_window(p, [&](GlxDialog* w) {
        if (GlxDialogItem* f = glx_DialogFindItemNamed(w, "FONT_SIZE")) glx_TextItemSetTextNative(f, text);
    });
    cmd_Resume();
    // Recorded even when no window has the field. A later commit that finds this same number in
    // the field has nothing to announce.
    g_size.shown = size;
}

uint32_t app_FontSizeShown() { return g_size.shown; }

// A field that armed a pending commit is one of an open document window's;
// the window may have closed (its presentation too) before the timer ran.
bool app_DocFieldOpen(const GlxDialogItem* field, const char* name) {
    // Searches the windows of all open presentations and compares addresses only, so the field
    // passed in is never dereferenced and may already be destroyed.
    Ll2List* open = pres_OpenList();
    bool found = false;
    for (Ll2Node* n = open ? open->head : nullptr; n && !found; n = n->next)
        each_window(static_cast<Presentation*>(n->data), [&](GlxDialog* w) {
            if (w && glx_DialogFindItemNamed(w, name) == field) found = true;
        });
    return found;
}

// Applies the pending entry of the size field. Returns -1 when the typed text was refused, and 0
// when the size was accepted or unchanged, nothing was pending, or the field's window has closed.
int app_FontSizeCommit() {
    if (g_size.timer) glx_TimerStop(g_size.timer);
    if (!g_size.armed || !g_size.field) return 0;
    // The entry is given up before the work starts, so a commit called again while this one shows
    // its notice finds nothing pending and returns 0.
    g_size.armed = 0;
    GlxDialogItem* f = g_size.field;
    g_size.field = nullptr;
    if (!app_DocFieldOpen(f, "FONT_SIZE")) return 0;
    GlxChar* typed = glx_TextItemGetText(f);
    std::string text = typed ? glx_StringToStd(typed) : "";
    glx_StringFree(typed);
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
    // refuse a good number.
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    while (end && (*end == ' ' || *end == '\t')) end++;
    const char* refused = nullptr;
    // Only blanks may follow the number: "12 " is accepted, while "12pt", "abc" and an empty field
    // get this notice. A number that reads well but is zero or negative, such as "-3", gets the
    // other one.
    if (text.empty() || !end || *end || errno == ERANGE) refused = "TEXTATT1001";
    else if (v <= 0 || v > long(UINT32_MAX)) refused = "TEXTATT1000";
    int rc = 0;
    char shown[16];
    std::snprintf(shown, sizeof shown, "%u", g_size.shown);
    if (refused) {
        msg_NoticeWait(app_ShellNoticeObject(), refused);
        // The last size shown goes back into the field with dispatch suspended, so that the
        // correction does not issue the field's own command.
        cmd_Suspend();
        glx_TextItemSetTextNative(f, shown);
        cmd_Resume();
        rc = -1;
    } else if (uint32_t(v) != g_size.shown) {
        // The shown size is not changed here: app_TextMenusHandler takes this request and sets the
        // field, the menu and g_size.shown together.
        announce(4, 8, word(uintptr_t(v)));
    }
    // The focus returns to the view after a refused size as well as after an accepted one.
    app_FocusView(f->dialog);
    return rc;
}

// ---- commands ----------------------------------------------------------------------------

namespace {

void cmd_style_menu(CommandContext* c) {
    const char* name = glx_TagName(c->command);
    // The entry's toggle is taken as the state wanted: on asks for the attribute, off asks for its
    // removal. For 4/7 the context holds the style bit (1 bold, 2 italic) plus 4 to set or 8 to
    // clear, so bold is 5 or 9 and italic 6 or 10.
    const bool on = entry_on(c);
    if (!std::strcmp(name, "C_MB_TXT_STYL_NORML")) announce(7, 16, nullptr);
    else if (!std::strcmp(name, "C_MB_TXT_STYL_BOLD")) announce(4, 7, word(on ? 5 : 9));
    else if (!std::strcmp(name, "C_MB_TXT_STYL_ITALC")) announce(4, 7, word(on ? 6 : 10));
    else if (!std::strcmp(name, "C_MB_TXT_STYL_UDRLN")) announce(7, 17, word(on));
    else if (!std::strcmp(name, "C_MB_TXT_STYL_STRKT")) announce(7, 18, word(on));
    else if (!std::strcmp(name, "C_MB_TXT_STYL_SUPSC")) announce(7, 19, word(on));
    else if (!std::strcmp(name, "C_MB_TXT_STYL_SUBSC")) announce(7, 20, word(on));
}

void cmd_toggles(CommandContext* c) {
    Presentation* p = c->window ? app_WindowPresentation(c->window) : pres_Current();
    uint32_t style = 0, flags = 0;
    // The tool bar's buttons ask for the opposite of what the style menu shows, not for their own
    // value: with Bold checked in the menu, BOLD_TEXT sends 9 and clears it.
    app_StyleMenuRead(p, &style, &flags);
    const char* name = glx_TagName(c->command);
    if (!std::strcmp(name, "BOLD_TEXT")) announce(4, 7, word((style & 1) ? 9 : 5));
    else if (!std::strcmp(name, "ITALICS_TEXT")) announce(4, 7, word((style & 2) ? 10 : 6));
    else if (!std::strcmp(name, "UNDERLINE_TEXT")) announce(7, 17, word((flags & TXT_UNDERLINE) ? 0 : 1));
    else if (!std::strcmp(name, "NORMAL_TEXT")) announce(7, 16, nullptr);
}

void cmd_justify_selector(CommandContext* c) {
    // A palette's selected column replaces the item's value. With no item, or an entry outside 0
    // to 3, nothing is announced; entry 2 (right) sends code 25.
    long entry = c->item ? glx_ItemGetValue(c->item) : -1;
    int row, col;
    if (c->item && glx_ObjectIsA(&c->item->object, glx_PaletteClass) && glx_PaletteGetSelection(c->item, &row, &col))
        entry = col;
    if (entry >= 0 && entry < 4) announce(8, int(23 + entry), nullptr);
}

void cmd_justify_named(CommandContext* c) {
    // In entry order, because the index is added to 23: the centre command, index 1, sends code
    // 24.
    static const char* const kNames[4] = {"LEFT_JUSTIFICATION", "CENTER_JUSTIFICATION", "RIGHT_JUSTIFICATION",
                                          "FULL_JUSTIFICATION"};
    for (int i = 0; i < 4; i++)
        if (c->command == glx_InternTag(kNames[i])) announce(8, 23 + i, nullptr);
}

void cmd_step_size(CommandContext* c) {
    // Only a window of its presentation's view table steps the size.
    bool viewed = false;
    each_window(c->window ? app_WindowPresentation(c->window) : nullptr,
                [&](GlxDialog* w) { viewed = viewed || w == c->window; });
    if (!viewed) return;
    GlxDialogItem* f = glx_DialogFindItemNamed(c->window, "FONT_SIZE");
    // Stepping starts from the text in the field, not from g_size.shown. Without a field or a
    // number in it the start is 0, so Larger picks the first size and Smaller finds none.
    long now = 0;
    if (f) {
        GlxChar* t = glx_TextItemGetText(f);
        now = t ? std::strtol(glx_StringToStd(t).c_str(), nullptr, 10) : 0;
        glx_StringFree(t);
    }
    // The sizes of the window's size menu, in menu order (none: nothing
    // to step to).
    std::vector<long> sizes = menu_sizes(c->window);
    const bool larger = c->command == glx_InternTag("LARGER_FONT");
    long chosen = 0;
    // Larger stops at the first size above the current one; Smaller keeps the last one below it.
    // This gives the nearest size when the menu ascends: with 10, 12, 14, 18 and a current size of
    // 13, Larger gives 14 and Smaller 12. Past either end nothing is chosen and no request is
    // sent.
    for (long s : sizes) {
        if (larger && s > now) {
            chosen = s;
            break;
        }
        if (!larger && s < now) chosen = s;
    }
    if (chosen) announce(4, 8, word(uintptr_t(chosen)));
}

void size_changed(GlxDialogItem* item) {
    if (!item) return;
    // One timer, made on first use, serves the size fields of all windows. If it cannot be
    // created, the entry is not armed and the typing stays pending for no one.
    if (!g_size.timer) {
        g_size.timer = glx_TimerCreate();
        if (!g_size.timer) return;
        glx_TimerInit(g_size.timer, 1, 0, false, size_tick, nullptr);
    }
    // Typing in another window's field replaces the one remembered, so only the field edited last
    // is committed.
    g_size.field = item;
    g_size.armed = 1;
    glx_TimerStart(g_size.timer);
}

void cmd_size_field(CommandContext* c) { size_changed(c->item); }
// The item's notification and its command both arm the same commit, so it does not matter which of
// them arrives, or whether both do.
void size_notify(GlxDialogItem* item, GlxInputEvent*) { size_changed(item); }

}  // namespace

// A notification handler already on the field is kept, so calling this again for the same window
// changes nothing.
void app_TextControlsArm(GlxDialog* w) {
    if (GlxDialogItem* f = w ? glx_DialogFindItemNamed(w, "FONT_SIZE") : nullptr)
        if (!f->notify) glx_ItemSetNotify(f, size_notify);
}

// Must run before these commands are used. The size entries are absent here because
// build_size_menu registers them as it adds them.
void app_TextMenusInit(GlxDialog*) {
    for (const char* t : kStyleEntries) cmd_SetHandler(t, cmd_style_menu);
    for (const char* t : {"BOLD_TEXT", "ITALICS_TEXT", "UNDERLINE_TEXT", "NORMAL_TEXT"}) cmd_SetHandler(t, cmd_toggles);
    for (const char* t : {"LEFT_JUSTIFICATION", "CENTER_JUSTIFICATION", "RIGHT_JUSTIFICATION", "FULL_JUSTIFICATION"})
        cmd_SetHandler(t, cmd_justify_named);
    cmd_SetHandler("LARGER_FONT", cmd_step_size);
    cmd_SetHandler("SMALLER_FONT", cmd_step_size);
    cmd_RegisterExtra("JUSTIFICATION", cmd_justify_selector);
    cmd_RegisterExtra("FONT_SIZE", cmd_size_field);
}

// ---- following the text --------------------------------------------------------------------

int app_TextMenusHandler(EventRecord* e) {
    // Only the windows of the current presentation follow the events; without one there is nothing
    // to set.
    Presentation* p = pres_Current();
    if (!p) return 1;
    // Meaningful only for the requests that carry a number. For 4/5, 4/6, 7/22 and 8/27 the
    // context is a pointer and is cast in the branch concerned.
    const uintptr_t v = reinterpret_cast<uintptr_t>(e->context);
    switch (e->category) {
    case 4:
        if (e->code == 5 && e->context) {
            auto* fd = static_cast<const FontDesc*>(e->context);
            app_FontMenuCheck(p, fd->face);
            app_SizeMenuCheck(p, fd->size);
            app_FontSizeFieldSet(p, fd->size);
            uint32_t style = 0, flags = 0;
            // The font description supplies only the style bits, so underline, strikethrough and
            // script are read from the menu and written back unchanged.
            app_StyleMenuRead(p, &style, &flags);
            CharAttrs a{};
            a.font.style = fd->style;
            a.flags = flags;
            app_StyleMenuSet(p, &a);
            app_SetStyleToggles(p, fd->style, (flags & TXT_UNDERLINE) != 0);
        } else if (e->code == 7) {
            uint32_t style = 0, flags = 0;
            app_StyleMenuRead(p, &style, &flags);
            // The low two bits name the styles; 4 adds them, 8 removes them, and with neither they
            // replace the style. With italic on, 5 gives bold italic (3), and 10 then leaves bold
            // (1).
            const uint32_t bits = uint32_t(v) & 3u;
            if (v & 4) style |= bits;
            else if (v & 8) style &= ~bits;
            else style = bits;
            CharAttrs a{};
            a.font.style = style;
            a.flags = flags;
            app_StyleMenuSet(p, &a);
            app_SetStyleToggles(p, style, (flags & TXT_UNDERLINE) != 0);
        } else if (e->code == 6 && e->context) {
            app_FontMenuCheck(p, static_cast<const FontFace*>(e->context));
        } else if (e->code == 8 && v) {
            // The size menu keeps its entries here, since the face has not changed; only the check
            // mark and the field move.
            app_SizeMenuCheck(p, uint32_t(v));
            app_FontSizeFieldSet(p, uint32_t(v));
        }
        return 1;
    case 7: {
        uint32_t style = 0, flags = 0;
        // Read first so that a request for one attribute leaves the others as the menu shows them;
        // the changed set is written back after the switch.
        app_StyleMenuRead(p, &style, &flags);
        switch (e->code) {
        case 16: style = 0; flags = 0; break;
        case 17: flags = (flags & ~uint32_t(TXT_UNDERLINE)) | ((v & 1) ? uint32_t(TXT_UNDERLINE) : 0u); break;
        case 18: flags = (flags & ~uint32_t(TXT_STRIKE)) | ((v & 1) ? uint32_t(TXT_STRIKE) : 0u); break;
        // The whole script field is cleared before the new value goes in, so superscript replaces
        // subscript instead of combining with it.
        case 19: flags = (flags & ~uint32_t(TXT_SCRIPT_MASK)) | (v ? uint32_t(TXT_SCRIPT_SUPER) : 0u); break;
        case 20: flags = (flags & ~uint32_t(TXT_SCRIPT_MASK)) | (v ? uint32_t(TXT_SCRIPT_SUB) : 0u); break;
        case 22:
            if (e->context) {
                auto* a = static_cast<const CharAttrs*>(e->context);
                // This event brings complete character attributes, so everything is set from them
                // and the common ending below is skipped. The null paragraph leaves the
                // justification as shown.
                refresh_from(p, a, nullptr);
            }
            return 1;
        default: return 1;
        }
        CharAttrs a{};
        a.font.style = style;
        a.flags = flags;
        app_StyleMenuSet(p, &a);
        app_SetStyleToggles(p, style, (flags & TXT_UNDERLINE) != 0);
        return 1;
    }
    case 8:
        if (e->code >= 23 && e->code <= 26) {
            // The menus and the tool bar's selector are separate controls and both need the stored
            // value, so each change of justification sets the two.
            app_JustifyMenuSet(p, app_JustificationOfCode(e->code));
            app_SetJustificationChoice(p, app_JustificationOfCode(e->code));
        } else if (e->code == 27 && e->context) {
            auto* pa = static_cast<const ParaAttrs*>(e->context);
            app_JustifyMenuSet(p, pa->justification);
            app_SetJustificationChoice(p, pa->justification);
        }
        return 1;
    default:
        return 1;
    }
}

int app_TextControlsHandler(EventRecord* e) {
    Presentation* p = pres_Current();
    if (!p) return 1;
    if (e->category == 0 && e->code == 1 && e->context) {
        // The caret's character attributes come with the event; its
        // paragraph's are those at the caret of the view that moved it.
        auto* v = static_cast<TextView*>(e->subject);
        // Without a view or a text there are no paragraph attributes, and refresh_from then leaves
        // the justification controls alone.
        const ParaAttrs* pa = v && v->text ? txt_ParaAttrsAt(v->text, v->caret, nullptr) : nullptr;
        refresh_from(p, static_cast<const CharAttrs*>(e->context), pa);
    } else if (e->category == 17) {
        // The event may name its drawing; otherwise the current one is used. With no drawing at
        // all the link status gets null and the controls fall back to the style sheet's or the
        // font's defaults.
        Vrect* d = e->context ? static_cast<Vrect*>(e->context) : qve_CurrentDrawing();
        app_LinkStatusAll(d ? ve_SelectedObjectLink(d) : nullptr);
        refresh_from_drawing(p, d);
    } else if ((e->category == PRES_EVT_CATEGORY && e->code == PRES_EVT_CURRENT_PRES) ||
               (e->category == 16 && e->code == 75)) {
        // Another presentation current, or a view shown: the controls show
        // the scene the presentation edits (the scene master while its
        // master view is active), unless a text is being typed into.
        if (!txt_ActiveView())
            if (Scene* s = edited_scene(p)) refresh_from_drawing(p, s->drawing);
        // A view shown puts every status line's path field away again.
        if (e->category == 16) {
            each_window(p, [&](GlxDialog* w) { app_InputAreaArm(p, w); });
            if (GlxDialog* panel = app_ViewerPanelOf(p)) app_InputAreaArm(p, panel);
        }
        // The status lines let go of the link they showed.
        app_SceneRefresh(p, nullptr);
    } else if (e->category == PRES_EVT_CATEGORY && e->code == 82 && !e->subject) {
        app_LinkStatusAll(nullptr);
    } else if (e->category == 27) {
        // A link was given to an object (a scene's background among them):
        // the status lines and the sorter bar show it at once.
        auto* o = static_cast<DrawObject*>(e->context);
        app_LinkStatusAll(o ? ob_HostData(o) : nullptr);
        app_SorterBarUpdate(p);
    }
    return 1;
}
