// prn_pagesetup.cpp - the page set-up dialog and its checks.
#include "show/prn_pagesetup.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/evt.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "document/pres_page.h"
#include "editor/qve_view.h"
#include "kit/glx_dialog.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"
#include "kit/glx_object.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_window.h"
#include "kit/glx_window_owner.h"

// Edits a presentation's page size, orientation and margins through a form of typed texts in the
// display unit. The form is filled from the page layout, its texts are checked and turned into
// points, and qve_SetPageGeometry gets the result. Between the dialog's handlers g_page.rec holds
// the size and orientation chosen so far, while an apply reads the margins from the fields. Event
// handlers move the dialog to the current presentation and let go of one being destroyed. The
// table holds the named papers in portrait points, and its order must match the PRN_SIZE_ values
// that index it.
const PrnPaperSize prn_PaperSizes[6] = {
    {"PS_LETTER", 612.0f, 792.0f},       {"PS_LEGAL", 612.0f, 1008.0f},
    {"PS_A4", 595.2756f, 841.8898f},     {"PS_B5", 498.89764f, 708.66144f},
    {"PS_35MM", 504.0f, 756.0f},         {"PS_CUSTOM", 0, 0},
};

namespace {
// Both sources are optional. Without g_units the display unit is 2 (points), and without
// g_unit_name the unit labels use the built-in abbreviations.
int (*g_units)() = nullptr;
const GlxChar* (*g_unit_name)(int units, int full) = nullptr;

// Accepts a text only when the whole of it is one finite number: " 8.5 " gives 8.5, "8.5in" is
// refused because strtod stops at the "i". A refused text leaves *out untouched.
bool parse(const std::string& text, double* out) {
    size_t a = 0, b = text.size();
    while (a < b && text[a] == ' ') a++;
    while (b > a && text[b - 1] == ' ') b--;
    if (a == b) return false;
    std::string t = text.substr(a, b - a);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so a value left by an earlier call
    // would refuse a good number.
    errno = 0;
    double v = std::strtod(t.c_str(), &end);
    // errno catches overflow, *end catches text after the number, and isfinite catches "inf" and
    // "nan", which strtod reads without an error.
    if (errno || !end || *end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// %g keeps six significant digits and drops trailing zeros: 8.5 stays "8.5", while an A4 width of
// 595.2756 points becomes "595.276".
std::string plain(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// The page of the style's sheet takes precedence over the presentation's own page. The result
// points into live data, so it sees later geometry changes and must not be kept beyond the
// presentation.
const PageLayout* page_of(const Presentation* p) {
    if (p && p->style && p->style->sheet && p->style->sheet->page) return p->style->sheet->page;
    return p ? &p->page : nullptr;
}
}  // namespace

// The sides are sorted first, so 792 by 612 is compared as 612 by 792 and matches Letter. The loop
// stops before the custom row, whose 0 by 0 is no real paper.
int prn_PaperSizeType(float width, float height) {
    float lo = std::fmin(width, height), hi = std::fmax(width, height);
    for (int i = 0; i < PRN_SIZE_CUSTOM; i++)
        if (std::fabs(prn_PaperSizes[i].width - lo) <= 0.001f && std::fabs(prn_PaperSizes[i].height - hi) <= 0.001f)
            return i;
    return PRN_SIZE_CUSTOM;
}

// A centimetre is 72 / 2.54 points. A unit other than 0 or 1 counts as points, so its factor is 1.
double prn_UnitFactor(int units) { return units == 0 ? 72.0 : units == 1 ? 28.346456692913385 : 1.0; }

const char* prn_ReadDimension(const std::string& text, int units, float* out) {
    double v;
    // The upper limit is in points and is tested after the conversion: 8.5 typed in inches is
    // compared as 612. A null out makes this a check without a result.
    if (!parse(text, &v) || v <= 0 || v * prn_UnitFactor(units) > PRES_PAGE_LARGEST) return "LAYOUT1000";
    if (out) *out = float(v * prn_UnitFactor(units));
    return nullptr;
}

const char* prn_ReadMargin(const std::string& margin, const std::string& opposite, const std::string& dimension,
                           int units, float* out) {
    double m, o, d;
    if (!parse(margin, &m)) return "LAYOUT1004";
    if (m < 0) return "LAYOUT1001";
    if (!parse(opposite, &o) || !parse(dimension, &d)) return "LAYOUT1002";
    // All three numbers are in the same typed unit, so they are compared unconverted. On a width
    // of 8.5, margins of 1 and 1 pass; 4.25 and 4.25 meet and are refused. The sign of the
    // opposite margin is not tested here; prn_PageSetupApply covers it by checking each pair in
    // both directions.
    if (m + o >= d) return "LAYOUT1002";
    if (out) *out = float(m * prn_UnitFactor(units));
    return nullptr;
}

void prn_PageOrientation(PrnPageRecord* r, int portrait) {
    r->portrait = portrait ? 1 : 0;
    // A square page fits either orientation. Otherwise the sides are exchanged: 612 by 792 turned
    // to landscape becomes 792 by 612. The margins stay with their edges.
    bool ok = portrait ? r->width <= r->height : r->width > r->height;
    if (!ok) std::swap(r->width, r->height);
}

void prn_PageSize(PrnPageRecord* r, int size) {
    if (size < 0 || size > PRN_SIZE_CUSTOM) return;
    r->size = size;
    // The custom size keeps the present width and height, so the user goes on editing from the
    // paper chosen before.
    if (size == PRN_SIZE_CUSTOM) return;
    float lo = prn_PaperSizes[size].width, hi = prn_PaperSizes[size].height;
    // The table is portrait, so lo is the narrow side. A landscape record given A4 becomes about
    // 841.89 wide and 595.28 high, which is why portrait must be set before this call.
    r->width = r->portrait ? lo : hi;
    r->height = r->portrait ? hi : lo;
}

void prn_PageRecordOf(const PageLayout* page, PrnPageRecord* r) {
    *r = PrnPageRecord{};
    // Without a page the record stays all zero, so callers can show it without a test of their
    // own.
    if (!page) return;
    r->width = page->width;
    r->height = page->height;
    r->top = page->top;
    r->bottom = page->bottom;
    r->left = page->left;
    r->right = page->right;
    r->portrait = page->height > page->width;
    r->size = prn_PaperSizeType(page->width, page->height);
}

// Points are divided by the unit's factor: 612 in inches gives "8.5". Without print settings the
// two switches are left as they were, so the caller should pass a form that is already zeroed.
void prn_PageSetupFill(Presentation* p, int units, PrnPageForm* f) {
    PrnPageRecord r;
    prn_PageRecordOf(page_of(p), &r);
    double k = prn_UnitFactor(units);
    f->portrait = r.portrait;
    f->width = plain(r.width / k);
    f->height = plain(r.height / k);
    f->top = plain(r.top / k);
    f->bottom = plain(r.bottom / k);
    f->left = plain(r.left / k);
    f->right = plain(r.right / k);
    if (p && p->print) {
        f->no_background = p->print->no_background;
        f->text_black = p->print->text_black;
    }
}

// The six texts are read and checked before the first write, so a refused text returns its notice
// tag with the presentation as it was.
const char* prn_PageSetupApply(Presentation* p, const PrnPageForm* f, int units) {
    if (!p || !f) return "LAYOUT1003";
    float w, h, t, b, l, r;
    if (const char* bad = prn_ReadDimension(f->width, units, &w)) return bad;
    if (const char* bad = prn_ReadDimension(f->height, units, &h)) return bad;
    // The orientation toggle wins over the order in which the sides were typed. With 8.5 by 11 and
    // landscape chosen, w < h disagrees with the toggle and the page becomes 11 by 8.5.
    bool swap = (w < h) != (f->portrait != 0);
    if (swap) std::swap(w, h);
    // prn_ReadMargin parses texts, so the texts have to follow the swap. In the 8.5 by 11
    // landscape case the top and bottom margins are checked against "8.5", the side that is now
    // the height.
    const std::string& hw = swap ? f->width : f->height;    // the height as typed
    const std::string& ww = swap ? f->height : f->width;
    if (const char* bad = prn_ReadMargin(f->top, f->bottom, hw, units, &t)) return bad;
    if (const char* bad = prn_ReadMargin(f->bottom, f->top, hw, units, &b)) return bad;
    if (const char* bad = prn_ReadMargin(f->left, f->right, ww, units, &l)) return bad;
    if (const char* bad = prn_ReadMargin(f->right, f->left, ww, units, &r)) return bad;
    const PageLayout* pg = page_of(p);
    // This comparison must come before qve_SetPageGeometry, because pg points at the live layout
    // and would show the new values afterwards. An apply that changes nothing then does not mark
    // the presentation as modified.
    const bool same_page = pg && pg->width == w && pg->height == h && pg->top == t && pg->bottom == b &&
                           pg->left == l && pg->right == r;
    const bool same_print = !p->print || (p->print->no_background == f->no_background &&
                                          p->print->text_black == f->text_black);
    if (p->print) {
        p->print->no_background = f->no_background;
        p->print->text_black = f->text_black;
    }
    if (qve_SetPageGeometry(p, w, h, t, b, l, r) != 0) return "LAYOUT1003";
    // A new page or print choice is a change of the presentation: closing
    // it asks to save it, as after any other edit.
    if (!same_page || !same_print) p->modified = p->changed = 1;
    return nullptr;
}

// ---- the dialog ---------------------------------------------------------------------

namespace {
// One dialog serves the process. It is built at the first command and kept until
// prn_PageSetupDestroy; pres is not owned and may be null, in which case an apply falls back to
// the current presentation.
struct PageDialog {
    GlxConfirm* dialog = nullptr;
    Presentation* pres = nullptr;
    PrnPageRecord rec{};
    // Another presentation became current; the preferences changed; a
    // presentation is destroyed.
    EventHandler events[3] = {};
};
PageDialog g_page;

int units_now() { return g_units ? g_units() : 2; }

// Gives null before the dialog is built or when it has no such item, so the result needs a test
// before use.
GlxDialogItem* find(const char* tag) {
    return g_page.dialog ? glx_DialogFindItemNamed(&g_page.dialog->dialog, tag) : nullptr;
}

std::string text_of(const char* tag) {
    GlxDialogItem* it = find(tag);
    if (!it) return "";
    GlxChar* t = nullptr;
    // When the guarded call brings no text, t stays null and the field reads as empty, which the
    // number checks then refuse.
    glx_Guard([&] { t = glx_TextItemGetText(it); });
    char* n = t ? glx_StringTryToNative(t) : nullptr;
    std::string s = n ? n : "";
    glx_MemFree(n);
    glx_StringFree(t);
    return s;
}

void set_text(const char* tag, const std::string& s) {
    if (GlxDialogItem* it = find(tag)) glx_Guard([&] { glx_TextItemSetTextNative(it, s.c_str()); });
}

void show_size() {
    double k = prn_UnitFactor(units_now());
    char b[40];
    bool custom = g_page.rec.size == PRN_SIZE_CUSTOM;
    // A custom size is shown with up to six digits and can be edited. A named paper shows two
    // decimals, such as 8.27 for A4 in inches, and its fields are locked; apply_now relies on the
    // record for the exact size.
    std::snprintf(b, sizeof b, custom ? "%g" : "%.2f", g_page.rec.width / k);
    set_text("PS_WIDTH", b);
    std::snprintf(b, sizeof b, custom ? "%g" : "%.2f", g_page.rec.height / k);
    set_text("PS_HEIGHT", b);
    for (const char* t : {"PS_WIDTH", "PS_HEIGHT"})
        if (GlxDialogItem* it = find(t)) {
            if (custom) glx_ItemEnable(it);
            else glx_ItemDisable(it);
        }
}

// Every unit label of the dialog (items tagged UNIT_ABBREV, in containers
// too) shows the display unit's abbreviation.
void show_units(const GlxObjectList* items) {
    // Interned once, so the walk compares tags directly instead of comparing names for each item.
    static const GlxTag unit = glx_InternTag("UNIT_ABBREV");
    const GlxChar* name = g_unit_name ? g_unit_name(units_now(), 0) : nullptr;
    const char* fallback = units_now() == 0 ? "in" : units_now() == 1 ? "cm" : "pt";
    for (size_t i = 0; items && i < items->count; i++) {
        auto* it = reinterpret_cast<GlxDialogItem*>(items->items[i]);
        if (!it) continue;
        if (it->object.tag == unit) {
            if (name) glx_ItemSetTitle(it, name);
            else glx_ItemSetTitleNative(it, fallback);
        }
        // Labels may sit inside containers, so the walk goes down into the children.
        if (it->children.count) show_units(&it->children);
    }
}

// Reloads the fields from the layout, so typed values not yet applied are lost. A presentation
// already bound is kept; the current one is taken when there is none.
void refresh() {
    if (!g_page.pres) g_page.pres = pres_Current();
    PrnPageForm f{};
    prn_PageSetupFill(g_page.pres, units_now(), &f);
    // The record must be loaded before the size list and show_size below, since both read it.
    prn_PageRecordOf(page_of(g_page.pres), &g_page.rec);
    if (GlxDialogItem* it = find("PS_PORTRAIT")) glx_ToggleSetValue(it, f.portrait);
    if (GlxDialogItem* it = find("PS_LANDSCAPE")) glx_ToggleSetValue(it, !f.portrait);
    set_text("PS_TOP", f.top);
    set_text("PS_BOTTOM", f.bottom);
    set_text("PS_LEFT", f.left);
    set_text("PS_RIGHT", f.right);
    if (GlxDialogItem* it = find("PS_SIZE")) glx_ListSetSelection(it, g_page.rec.size);
    show_size();
    if (g_page.dialog) show_units(&g_page.dialog->dialog.items);
}

// A refused value's notice; a size that is no number above 0 says so (the
// notice's own text is shared with dialogs whose numbers have other limits).
void page_notice(const char* bad) {
    GlxChar* after = std::strcmp(bad, "LAYOUT1000") == 0 ? glx_StringFromNative(" Type a number greater than zero.") : nullptr;
    pres_Notice(bad, after, 1);
    glx_StringFree(after);
}

// A field's edit committed (Return): width and height are checked and
// taken into the working record; a margin is checked against its
// opposite margin and the page dimension.  A refused value shows its
// notice; the record keeps what it had.
void field_notify(GlxDialogItem* it, GlxInputEvent* e) {
    // Other keys are ignored, so a half-typed number raises no notice.
    if (!e || e->type != GLX_INPUT_KEY_DOWN || (e->key != GLX_KEY_RETURN && e->key != GLX_KEY_KP_ENTER)) return;
    std::string tag = glx_TagName(it->object.tag);
    int units = units_now();
    const char* bad = nullptr;
    float v = 0;
    if (tag == "PS_WIDTH" || tag == "PS_HEIGHT") {
        bad = prn_ReadDimension(text_of(tag.c_str()), units, &v);
        if (!bad) (tag == "PS_WIDTH" ? g_page.rec.width : g_page.rec.height) = v;
    } else {
        bool vertical = tag == "PS_TOP" || tag == "PS_BOTTOM";
        const char* opposite = tag == "PS_TOP" ? "PS_BOTTOM" : tag == "PS_BOTTOM" ? "PS_TOP"
                             : tag == "PS_LEFT" ? "PS_RIGHT" : "PS_LEFT";
        // The opposite margin and the dimension come from the fields, not from the record, so
        // edits not yet committed with Return count too. PS_TOP is checked against PS_BOTTOM and
        // PS_HEIGHT, for example.
        bad = prn_ReadMargin(text_of(tag.c_str()), text_of(opposite), text_of(vertical ? "PS_HEIGHT" : "PS_WIDTH"),
                             units, &v);
        if (!bad) {
            float* m = tag == "PS_TOP" ? &g_page.rec.top : tag == "PS_BOTTOM" ? &g_page.rec.bottom
                     : tag == "PS_LEFT" ? &g_page.rec.left : &g_page.rec.right;
            *m = v;
        }
    }
    if (bad) page_notice(bad);
}

// The apply on the presentation the dialog works for (the current one):
// 1 applied, 0 refused with its notice (nothing changed).
int apply_now() {
    PrnPageForm f{};
    GlxDialogItem* po = find("PS_PORTRAIT");
    f.portrait = po ? glx_ToggleGetValue(po) : 0;
    f.width = text_of("PS_WIDTH");
    f.height = text_of("PS_HEIGHT");
    // A named paper is applied at its own size, not at the two decimals
    // its fields show (an A4 page in inches would come back as a custom
    // size a little off A4 in any other unit).
    if (g_page.rec.size != PRN_SIZE_CUSTOM) {
        double k = prn_UnitFactor(units_now());
        char b[40];
        // The two shown decimals of A4 would give 8.27 * 72 = 595.44 points, beyond the 0.001 that
        // prn_PaperSizeType allows. Nine significant digits bring the width back within it.
        std::snprintf(b, sizeof b, "%.9g", g_page.rec.width / k);
        f.width = b;
        std::snprintf(b, sizeof b, "%.9g", g_page.rec.height / k);
        f.height = b;
    }
    f.top = text_of("PS_TOP");
    f.bottom = text_of("PS_BOTTOM");
    f.left = text_of("PS_LEFT");
    f.right = text_of("PS_RIGHT");
    GlxDialogItem* nb = find("PRT_NOBCKGND");
    GlxDialogItem* tb = find("PRT_TEXTBLACK");
    f.no_background = nb ? glx_ToggleGetValue(nb) : 0;
    f.text_black = tb ? glx_ToggleGetValue(tb) : 0;
    Presentation* p = g_page.pres ? g_page.pres : pres_Current();
    if (const char* bad = prn_PageSetupApply(p, &f, units_now())) {
        page_notice(bad);
        return 0;
    }
    // The record is read back from the layout, so it holds what the page has after the geometry
    // call, with size and orientation worked out anew.
    prn_PageRecordOf(page_of(p), &g_page.rec);
    return 1;
}

// Another presentation became current: the dialog works for it from now
// on; the preferences changed: the values are shown in the new unit.
int on_event(EventRecord* e) {
    if (!g_page.dialog) return 1;
    // This test has to come first, because the next branch takes the remaining codes of the same
    // category and would refresh on a destruction.
    if (e->category == PRES_EVT_CATEGORY && e->code == PRES_EVT_DESTROYING) {
        // The dialog never works for a presentation that is gone.
        if (e->subject == g_page.pres) g_page.pres = nullptr;
    } else if (e->category == PRES_EVT_CATEGORY) {
        g_page.pres = pres_Current();
        refresh();
    } else if (glx_WindowIsOpen(&g_page.dialog->dialog.window)) {
        // A preference change matters only to an open dialog; a closed one is refilled when it is
        // next opened.
        refresh();
    }
    return 1;
}

void orientation_notify(GlxDialogItem* it, GlxInputEvent*) {
    bool portrait = !std::strcmp(glx_TagName(it->object.tag), "PS_PORTRAIT");
    // The two toggles act as a pair: the other goes off and this one on, also when it was on
    // already. The record's sides are then exchanged if needed and shown.
    if (GlxDialogItem* o = find(portrait ? "PS_LANDSCAPE" : "PS_PORTRAIT")) glx_ToggleSetValue(o, 0);
    glx_ToggleSetValue(it, 1);
    prn_PageOrientation(&g_page.rec, portrait);
    show_size();
}

void size_notify(GlxDialogItem* it, GlxInputEvent*) {
    // The list's row number is used as the PRN_SIZE_ value, so the menu must keep the order of the
    // paper table.
    prn_PageSize(&g_page.rec, glx_ListGetSelection(it));
    show_size();
}

int applied(GlxDialog*, GlxDialogItem*, void*) { return apply_now(); }

int command_hook(GlxObject*, GlxTag command, void*, void*) { return prn_PageSetupCommand(glx_TagName(command)); }
}  // namespace

void prn_SetUnitsSource(int (*units)()) { g_units = units; }
void prn_SetUnitNameSource(const GlxChar* (*name)(int units, int full)) { g_unit_name = name; }

int prn_PageSetupCommand(const char* command) {
    if (!command) return 0;
    if (!std::strcmp(command, "C_MB_FIL_PGST")) {
        // If the dialog cannot be loaded the command still counts as handled, and the next one
        // tries again.
        if (!g_page.dialog) {
            glx_Guard([&] {
                GlxResId root = glx_ResOpenFile("pagsetup.vr");
                if (!root) return;
                // The inner guard covers the load alone, so the resource file is closed below even
                // when the load fails.
                glx_Guard([&] {
                    g_page.dialog = reinterpret_cast<GlxConfirm*>(glx_ObjectLoad(root, glx_InternTag("PS_CONFIRM")));
                });
                glx_ResCloseFile(root);
            });
            if (!g_page.dialog) return 1;
            glx_ConfirmShowApply(g_page.dialog);
            glx_ConfirmSetApply(g_page.dialog, applied);
            glx_DialogSetCommandHook(&g_page.dialog->dialog, command_hook, nullptr);
            for (const char* t : {"PS_PORTRAIT", "PS_LANDSCAPE"})
                if (GlxDialogItem* it = find(t)) glx_ItemSetNotify(it, orientation_notify);
            if (GlxDialogItem* it = find("PS_SIZE")) glx_ItemSetNotify(it, size_notify);
            for (const char* t : {"PS_WIDTH", "PS_HEIGHT", "PS_TOP", "PS_BOTTOM", "PS_LEFT", "PS_RIGHT"})
                if (GlxDialogItem* it = find(t)) glx_ItemSetNotify(it, field_notify);
            // The handlers ask for a change of current presentation, the whole of category 23, and
            // a destruction; on_event tells them apart. They stay registered while the dialog is
            // closed.
            g_page.events[0] = EventHandler{};
            g_page.events[0].category = PRES_EVT_CATEGORY;
            g_page.events[0].code = PRES_EVT_CURRENT_PRES;
            g_page.events[1] = EventHandler{};
            g_page.events[1].category = 23;
            g_page.events[2] = EventHandler{};
            g_page.events[2].category = PRES_EVT_CATEGORY;
            g_page.events[2].code = PRES_EVT_DESTROYING;
            evt_register(g_page.events, 3, on_event);
        }
        // A dialog that is already open keeps its presentation and its unfinished edits and is
        // just raised.
        if (!glx_WindowIsOpen(&g_page.dialog->dialog.window)) {
            g_page.pres = pres_Current();
            refresh();
        }
        glx_WindowOpenAboveTopmost(&g_page.dialog->dialog.window);
        return 1;
    }
    if (!std::strcmp(command, "PS_CONFIRM_RESET")) {
        refresh();
        return 1;
    }
    if (!std::strcmp(command, "PS_CONFIRM_HELP")) {
        std::fputs("help not yet implemented for pagesetup\n", stderr);
        return 1;
    }
    if (!std::strcmp(command, "PS_CONFIRM_APPLY")) {
        if (g_page.dialog) apply_now();
        return 1;
    }
    return 0;
}

void prn_PageSetupDestroy() {
    // The handlers must be unregistered before g_page is overwritten, because they live in its
    // array. They are registered together, so the first one's flag speaks for the three.
    if (g_page.events[0].registered) evt_unregister(g_page.events, 3);
    if (g_page.dialog) glx_ObjectDestroy(&g_page.dialog->dialog.window.object);
    g_page = PageDialog{};
}

GlxConfirm* prn_PageSetupDialog() { return g_page.dialog; }
