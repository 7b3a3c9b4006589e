// app_strings.cpp - the string dictionary, untitled names, window titles,
// document windows and their layouts by view kind, and view switching.
#include "shell/app_strings.h"
#include "shell/app_init.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/evt.h"
#include "core/ll2.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "shell/app_banner.h"
#include "shell/app_mainwin.h"
#include "shell/app_pref.h"
#include "shell/app_res.h"
#include "shell/app_toolrail.h"
#include "shell/app_status.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"

const char* const app_DefaultStyleFile = "kavaleer.sty";
const char* const app_UntitledBase = "UnTitled";

// ---- string dictionary ---------------------------------------------------------------

// The texts are read from "ui.vr" one by one when first asked for (a
// start-up asks for a handful of the dictionary's entries); what was not
// asked for yet is read whole before "ui.vr" closes.  A text once stored
// is never replaced, so the pointers app_StringRef hands out stay valid
// until string_dictionary_free.
static GlxHash* s_strings = nullptr;   // tag -> GlxChar*
static ResourceId s_dict = 0;          // STRINGS_DICTIONARY while "ui.vr" is open

static void store_string(GlxTag tag, GlxChar* text) {
    if (glx_HashFind(s_strings, tag)) glx_StringFree(text);
    else glx_HashStore(s_strings, tag, text);
}

void string_dictionary_init(ResourceId ui) {
    if (!s_strings) s_strings = glx_HashCreate(nullptr);
    s_dict = app_ResChild(ui, "STRINGS_DICTIONARY");
}

void string_dictionary_read_rest() {
    if (!s_strings || !s_dict) return;
    ResourceId dict = s_dict;
    s_dict = 0;
    long n = app_ResChildCount(dict);
    for (long i = 0; i < n; i++) {
        GlxTag tag = nullptr;
        ResourceId child = app_ResChildAt(dict, i, &tag);
        GlxChar* text = child ? app_ResStringOf(child) : nullptr;
        if (!tag || !text) {
            glx_StringFree(text);
            continue;
        }
        try {
            store_string(tag, text);
        } catch (...) {
            // Short of memory: this text and the rest are missing.
            if (glx_HashFind(s_strings, tag) != text) glx_StringFree(text);
            return;
        }
    }
}

void string_dictionary_close() { s_dict = 0; }

void string_dictionary_free() {
    s_dict = 0;
    if (!s_strings) return;
    GlxHashIter it;
    glx_HashIterStart(s_strings, &it);
    while (glx_HashIterNext(&it)) glx_StringFree(static_cast<GlxChar*>(it.value));
    glx_HashDestroy(s_strings);
    s_strings = nullptr;
}

const GlxChar* app_StringRef(const char* tag) {
    if (!s_strings || !tag) return nullptr;
    GlxTag t = glx_TagLookup(tag);
    if (t)
        if (const GlxChar* s = static_cast<const GlxChar*>(glx_HashFind(s_strings, t))) return s;
    if (!s_dict) return nullptr;
    GlxChar* text = app_ResString(s_dict, tag);
    if (!text) return nullptr;
    // Read late, the text may meet a shortage of memory: it is then
    // missing, as an unknown tag is, instead of raising into the caller.
    try {
        t = glx_InternTag(tag);
        store_string(t, text);
    } catch (...) {
        if (!t || glx_HashFind(s_strings, t) != text) glx_StringFree(text);
        return nullptr;
    }
    return static_cast<const GlxChar*>(glx_HashFind(s_strings, t));
}

GlxChar* app_String(const char* tag) {
    const GlxChar* s = app_StringRef(tag);
    return glx_StringDup(s ? s : u"");
}

const GlxChar* app_GhostSlideTitle() { return app_StringRef("GHOST_SLIDE_TITLE"); }
const GlxChar* app_GhostSlideSubtitle() { return app_StringRef("GHOST_SLIDE_SUBTITLE"); }
const GlxChar* app_GhostSlideFooter() { return app_StringRef("GHOST_SLIDE_FOOTER"); }
const GlxChar* app_GhostMasterTitle() { return app_StringRef("GHOST_MASTER_SLIDE_TITLE"); }
const GlxChar* app_GhostMasterSubtitle() { return app_StringRef("GHOST_MASTER_SLIDE_SUBTITLE"); }
const GlxChar* app_GhostMasterFooter() { return app_StringRef("GHOST_MASTER_SLIDE_FOOTER"); }
const GlxChar* app_GhostChartTitle() { return app_StringRef("GHOST_CHART_TITLE"); }
const GlxChar* app_GhostChartSubtitle() { return app_StringRef("GHOST_CHART_SUBTITLE"); }
const GlxChar* app_GhostChartFooter() { return app_StringRef("GHOST_CHART_FOOTER"); }
const GlxChar* app_GhostBullet() { return app_StringRef("GHOST_BULLET"); }

// ---- untitled names and titles ---------------------------------------------------------

static int s_untitled = 0;

GlxChar* app_NewUntitledName() {
    Ll2List* open = pres_OpenList();
    std::string name = app_UntitledBase;
    if (!open || open->count == 0) s_untitled = 0;
    else if (s_untitled != 0) name += std::to_string(s_untitled);
    s_untitled++;
    return glx_StringFromNative(name.c_str());
}

GlxChar* app_PresentationFileName(Presentation* pres) {
    if (!pres || !pres->path) return glx_StringDup(u"");
    const GlxChar* p = pres->path;
    size_t n = glx_StringLength(p);
    size_t start = n;
    while (start > 0 && p[start - 1] != u'/' && p[start - 1] != u'\\') start--;
    size_t end = n;
    for (size_t i = start; i < n; i++)
        if (p[i] == u'#' || p[i] == u'?') { end = i; break; }
    return glx_StringCreate(p + start, end - start);
}

int app_IsUntitled(Presentation* pres) {
    if (!pres || !pres->path || !pres->path[0]) return 1;
    GlxChar* name = app_PresentationFileName(pres);
    int r = glx_StringCompareN(name, u"UnTitled", 8) == 0 && glx_StringLength(name) >= 8;
    glx_StringFree(name);
    return r;
}

static const char* view_name_tag(int kind) {
    switch (kind) {
    case VIEW_KIND_OUTLINER: return "O_NAME";
    case VIEW_KIND_EDITOR: return "E_NAME";
    case VIEW_KIND_SORTER: return "S_NAME";
    case VIEW_KIND_MASTER: return "M_NAME";
    case VIEW_KIND_CONTROL_PANEL: return "VC_NAME";
    case VIEW_KIND_VIEWER: return "V_NAME";
    default: return nullptr;
    }
}

GlxChar* app_WindowTitle(Presentation* pres, int kind) {
    const char* view = view_name_tag(kind);
    if (!view) return glx_StringDup(u"");
    std::u16string t;
    if (const GlxChar* p = app_StringRef("PRODUCT_NAME")) t += p;
    t += u" - ";
    if (const GlxChar* v = app_StringRef(view)) t += v;
    if (kind != VIEW_KIND_CONTROL_PANEL) {
        GlxChar* name = app_PresentationFileName(pres);
        t += u" ( ";
        t += name;
        t += u" ) ";
        glx_StringFree(name);
    }
    return glx_StringCreate(t.c_str(), t.size());
}

GlxDialog* app_DocDialog(DocWindow* window) { return reinterpret_cast<GlxDialog*>(window); }

static void set_window_title(GlxDialog* window, Presentation* pres, int kind);

void app_UpdateWindowTitles(Presentation* pres) {
    if (!pres) return;
    for (ViewPair& v : pres->views) {
        if (!v.kind || !v.window) continue;
        set_window_title(app_DocDialog(v.window), pres, v.kind);
    }
}

int app_TitleEventHandler(EventRecord* event) {
    if (event && event->subject) app_UpdateWindowTitles(static_cast<Presentation*>(event->subject));
    return 1;
}

// ---- windows -----------------------------------------------------------------------------

// ---- view menus and the Window menu ------------------------------------------------

// A window's menu bar C_MB shows the menu of its view at position 5: the
// drawing menu C_MB_DRW (editor and master) or the outline menu
// C_MB_OUTLINE (outliner).  Both belong to the window; the one its bar does
// not show is kept here until the window goes.  In the multi-window frame
// every window also has an entry in the frame's Window menu, which shows in
// every window's bar before the Help menu.
struct WindowMenus {
    GlxDialog* window;
    GlxMenu* drawing;
    GlxMenu* outline;
    GlxTag entry;          // the window's Window-menu command, or null
};
static std::vector<WindowMenus> s_window_menus;
static int s_window_serial = 0;
enum { VIEW_MENU_POSITION = 5 };

static WindowMenus* window_menus(GlxDialog* w) {
    for (WindowMenus& m : s_window_menus)
        if (m.window == w) return &m;
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    if (!bar) return nullptr;
    s_window_menus.push_back(WindowMenus{w, glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_DRW")),
                                         glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_OUTLINE")), nullptr});
    return &s_window_menus.back();
}

static void put_view_menu(GlxDialog* w, int kind) {
    WindowMenus* m = window_menus(w);
    if (!m) return;
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    if (m->drawing) glx_MenuRemoveSubmenu(bar, m->drawing);
    if (m->outline) glx_MenuRemoveSubmenu(bar, m->outline);
    GlxMenu* shown = kind == VIEW_KIND_OUTLINER                           ? m->outline
                   : kind == VIEW_KIND_EDITOR || kind == VIEW_KIND_MASTER ? m->drawing
                                                                          : nullptr;
    if (shown) glx_MenuInsertSubmenu(bar, VIEW_MENU_POSITION, shown);
}

// The Window menu's entry of a window brings that window up.
static void window_entry_chosen(CommandContext* ctx) {
    for (WindowMenus& m : s_window_menus)
        if (m.entry && m.entry == ctx->command) {
            glx_WindowRaise(&m.window->window);
            app_FocusView(m.window);
            return;
        }
}

// A window that joins the frame: the Window menu in its bar, and its entry.
static void window_menu_join(GlxDialog* w) {
    GlxMenu* wm = app_MdiWindowMenu();
    WindowMenus* m = window_menus(w);
    if (!wm || !m) return;
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    if (glx_MenuIndexOf(bar, wm) < 0) {
        GlxMenu* help = glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_HLP"));
        glx_MenuInsertShared(bar, help ? glx_MenuIndexOf(bar, help) : -1, wm);
    }
    if (m->entry) return;
    std::string name = "KV_WINDOW_" + std::to_string(++s_window_serial);
    m->entry = glx_InternTag(name.c_str());
    cmd_RegisterExtra(name.c_str(), window_entry_chosen);
    std::string title = glx_StringToStd(glx_WindowGetTitle(&w->window));
    glx_MenuAddEntry(wm, title.c_str(), m->entry, false);
}

void app_WindowMenusRelease(GlxDialog* w) {
    for (size_t i = 0; i < s_window_menus.size(); ++i) {
        WindowMenus& m = s_window_menus[i];
        if (m.window != w) continue;
        if (m.entry && app_MdiWindowMenu()) glx_MenuRemoveEntry(app_MdiWindowMenu(), m.entry);
        GlxMenu* bar = glx_DialogGetMenuBar(w);
        // The view menu its bar does not show is the shell's to destroy.
        for (GlxMenu* v : {m.drawing, m.outline})
            if (v && (!bar || glx_MenuIndexOf(bar, v) < 0)) glx_MenuDestroy(v);
        s_window_menus.erase(s_window_menus.begin() + static_cast<long>(i));
        return;
    }
}

static void set_window_title(GlxDialog* window, Presentation* pres, int kind) {
    GlxChar* title = app_WindowTitle(pres, kind);
    glx_WindowSetTitle(&window->window, title);
    for (WindowMenus& m : s_window_menus)
        if (m.window == window && m.entry && app_MdiWindowMenu())
            glx_MenuSetEntryTitle(app_MdiWindowMenu(), m.entry, title);
    glx_StringFree(title);
}

static int s_cascade = 0;
int app_CascadeCount() { return s_cascade; }

Presentation* app_WindowPresentation(GlxDialog* window) {
    return window ? static_cast<Presentation*>(glx_ObjectGetData(&window->window.object)) : nullptr;
}

DocWindow* app_ViewWindow(Presentation* pres, int kind) {
    if (!pres) return nullptr;
    for (ViewPair& v : pres->views)
        if (v.kind == kind && kind) return v.window;
    return nullptr;
}

int app_ViewKindOf(Presentation* pres, GlxDialog* window) {
    if (!pres || !window) return -1;
    for (ViewPair& v : pres->views)
        if (v.window && app_DocDialog(v.window) == window) return v.kind;
    return -1;
}

// Every item that belongs to one of the views; a layout shows some of them.
static const char* const s_view_items[] = {
    "O_DR", "O_VS", "SB_OUTLINE_CONT", "E_DR", "E_HS", "E_VS", "E_GOTO", "E_NX", "E_PV", "C_SC2",
    "C_MAGNIFY", "SB_EDIT_CONT", "S_DR", "S_VS", "SB_SORTER_CONT", "H_HS", "H_VS",
    "E_VR", "E_HR", "E_BLANK", "C_SC5",
};

static const char* const s_outliner_items[] = {"C_SC2", "O_DR", "O_VS", "SB_OUTLINE_CONT"};
static const char* const s_editor_items[] = {"E_DR", "E_HS", "E_VS", "E_GOTO", "E_NX", "E_PV", "C_SC2", "C_MAGNIFY", "SB_EDIT_CONT", "C_SC5"};
static const char* const s_sorter_items[] = {"S_DR", "S_VS", "SB_SORTER_CONT", "EFF_ERASE_EFFECT", "EFF_DRAW_EFFECT", "C_SC2"};
static const char* const s_master_items[] = {"E_DR", "H_HS", "H_VS", "C_SC2", "C_MAGNIFY", "SB_EDIT_CONT", "C_SC5"};

static void show_items(GlxDialog* w, const char* const* tags, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (GlxDialogItem* it = glx_DialogFindItemNamed(w, tags[i])) {
            glx_ItemEnable(it);
            glx_ItemShow(it);
        }
}

// The object palette's chart cell is for testing the charts only: it is
// taken out of the palette (the cells after it move up) unless
// KV_TEST_CHARTING is set.
static void remove_chart_cell(GlxDialog* window) {
    if (std::getenv("KV_TEST_CHARTING")) return;
    GlxDialogItem* pal = glx_DialogFindItemNamed(window, "C_OBJECT_PALETTE");
    if (!pal || !glx_ObjectIsA(&pal->object, glx_PaletteClass) || glx_PaletteRows(pal) != 1) return;
    const int n = glx_PaletteColumns(pal);
    const GlxTag chart = glx_InternTag("ADD_CHART");
    int at = -1;
    for (int c = 0; c < n && at < 0; c++)
        if (glx_PaletteItemGetTag(pal, 0, c) == chart) at = c;
    if (at < 0 || n < 2) return;
    struct Kept {
        GlxTag tag;
        GlxImage* image;
        GlxChar* title;
        bool enabled;
    };
    std::vector<Kept> kept;
    for (int c = 0; c < n; c++)
        if (c != at) {
            const GlxImage* img = glx_PaletteItemGetImage(pal, 0, c);
            GlxImage* copy = nullptr;
            if (img) glx_Guard([&] { copy = glx_ImageCopy(img); });
            kept.push_back({glx_PaletteItemGetTag(pal, 0, c), copy, glx_PaletteItemGetTitle(pal, 0, c),
                            glx_PaletteItemIsEnabled(pal, 0, c)});
        }
    GlxRect r;
    glx_ItemGetRect(pal, &r);
    const int cell_w = r.w / n, cell_h = r.h;
    glx_PaletteSetGrid(pal, 1, n - 1, cell_w, cell_h);
    for (int c = 0; c < n - 1; c++) {
        glx_PaletteItemSetTag(pal, 0, c, kept[size_t(c)].tag);
        glx_PaletteItemSetImage(pal, 0, c, kept[size_t(c)].image);
        glx_PaletteItemSetTitle(pal, 0, c, kept[size_t(c)].title);
        glx_StringFree(kept[size_t(c)].title);
        glx_PaletteItemEnable(pal, 0, c, kept[size_t(c)].enabled);
    }
    r.w = cell_w * (n - 1);
    glx_ItemSetRect(pal, &r);
}

void app_ViewLayout(GlxDialog* window, int kind, Presentation* pres) {
    if (!window) return;
    for (const char* tag : s_view_items)
        if (GlxDialogItem* it = glx_DialogFindItemNamed(window, tag)) {
            glx_ItemHide(it);
            glx_ItemDisable(it);
        }
    app_ToolrailAttach(window);
    remove_chart_cell(window);
    switch (kind) {
    case VIEW_KIND_OUTLINER: show_items(window, s_outliner_items, std::size(s_outliner_items)); break;
    case VIEW_KIND_EDITOR: show_items(window, s_editor_items, std::size(s_editor_items)); break;
    case VIEW_KIND_SORTER: show_items(window, s_sorter_items, std::size(s_sorter_items)); break;
    case VIEW_KIND_MASTER: show_items(window, s_master_items, std::size(s_master_items)); break;
    default: break;
    }
    put_view_menu(window, kind);
    if (GlxMenu* bar = glx_DialogGetMenuBar(window)) cmd_ApplyToMenu(bar);
    cmd_ApplyToWindow(window);
    set_window_title(window, pres, kind);
}

void app_FocusView(GlxDialog* window) {
    if (!window) return;
    Presentation* pres = app_WindowPresentation(window);
    int kind = app_ViewKindOf(pres, window);
    const char* tag = kind == VIEW_KIND_OUTLINER ? "O_DR" : kind == VIEW_KIND_SORTER ? "S_DR" : "E_DR";
    if (GlxDialogItem* it = glx_DialogFindItemNamed(window, tag)) glx_ItemSetFocus(it);
}

// Places a new window: cascaded inside the frame's client area (else the
// screen), each one a caption's height further right and down, reaching to
// the parent's right edge and down to its bottom edge less the borders; its
// items follow by their attachments.  A new window takes the first of ten
// steps that no open window stands at, so closing windows frees their
// steps; when all ten are taken it goes on from the last one used.
enum { WINDOW_CAPTION = 24, WINDOW_BORDER = 4, WINDOW_MENU_BAR = 20, WINDOW_STEPS = 10 };

static void parent_area(GlxRect* parent) {
    if (GlxWindow* mdi = app_MdiContainer()) {
        glx_WindowGetRect(mdi, parent);
        parent->x = 0;
        parent->y = 0;
        return;
    }
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    *parent = glx_RectMake(0, 0, sw, sh);
}

// The rectangle of cascade step n in the parent.
static GlxRect cascade_rect(const GlxRect& parent, int n) {
    int step = (n % WINDOW_STEPS) * WINDOW_CAPTION;
    GlxRect r;
    r.x = static_cast<int16_t>(parent.x + step + WINDOW_BORDER);
    r.w = static_cast<int16_t>(std::max(100, parent.w - step - 2 * WINDOW_BORDER));
    r.h = static_cast<int16_t>(std::max(100, parent.h - WINDOW_MENU_BAR - WINDOW_CAPTION - WINDOW_BORDER - step));
    r.y = static_cast<int16_t>(parent.y + WINDOW_BORDER);
    return r;
}

// The presentation windows that are open, in the open list's order.
static std::vector<GlxDialog*> open_windows() {
    std::vector<GlxDialog*> out;
    Ll2List* open = pres_OpenList();
    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next)
        for (ViewPair& v : static_cast<Presentation*>(n->data)->views)
            if (v.window && v.kind != VIEW_KIND_CONTROL_PANEL && v.kind != VIEW_KIND_VIEWER) {
                GlxDialog* d = app_DocDialog(v.window);
                if (d && glx_WindowIsOpen(&d->window)) out.push_back(d);
            }
    return out;
}

static void place_window(GlxDialog* w) {
    if (glx_WindowIsOpen(&w->window)) return;
    GlxRect parent{};
    parent_area(&parent);
    bool taken[WINDOW_STEPS] = {};
    for (GlxDialog* d : open_windows()) {
        if (d == w) continue;
        GlxRect r;
        glx_WindowGetRect(&d->window, &r);
        for (int n = 0; n < WINDOW_STEPS; n++) {
            GlxRect c = cascade_rect(parent, n);
            if (r.x == c.x && r.w == c.w && r.h == c.h) taken[n] = true;
        }
    }
    int n = s_cascade % WINDOW_STEPS;
    for (int i = WINDOW_STEPS - 1; i >= 0; i--)
        if (!taken[i]) n = i;
    GlxRect r = cascade_rect(parent, n);
    glx_WindowSetRect(&w->window, &r);
    s_cascade = n + 1;
}

void app_CascadeWindows() {
    GlxRect parent{};
    parent_area(&parent);
    std::vector<GlxDialog*> windows = open_windows();
    // The active window is placed last and stays on top.
    if (GlxWindow* mdi = app_MdiContainer())
        if (GlxWindow* active = glx_MdiActive(mdi))
            std::stable_partition(windows.begin(), windows.end(),
                                  [&](GlxDialog* d) { return &d->window != active; });
    // Every window takes its step before any is raised: a window raised
    // while the one in front is maximised would be maximised in turn.
    int n = 0;
    for (GlxDialog* d : windows) {
        GlxRect r = cascade_rect(parent, n);
        glx_WindowSetRect(&d->window, &r);
        s_cascade = n % WINDOW_STEPS + 1;
        n++;
    }
    for (GlxDialog* d : windows) glx_WindowRaise(&d->window);
}

// An editor or master window that opens without the frame takes the size
// of the page at zoom 1 plus its items around the drawing area and a
// margin, centred on the screen and moved down and right by the cascade;
// it is cut to the screen.
static void size_to_page(Presentation* pres, GlxDialog* w) {
    if (app_MdiContainer() || glx_WindowIsOpen(&w->window)) return;
    int current = app_CurrentViewKind();
    if (current != VIEW_KIND_EDITOR && current != VIEW_KIND_MASTER) return;
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
    if (!area || pres->page.width <= 0 || pres->page.height <= 0) return;
    GlxRect r, a;
    glx_WindowGetRect(&w->window, &r);
    glx_ItemGetRect(area, &a);
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    int width = static_cast<int>(pres->page.width) + (r.w - a.w) + 36;
    int height = static_cast<int>(pres->page.height) + (r.h - a.h) + 36;
    int shift = (s_cascade - 1) * 20;
    int x = (sw - width) / 2 + shift;
    int top = (sh - height) / 2 + shift;          // from the top of the screen
    if (width > sw || x < 0 || x + width > sw) x = 0;
    if (height > sh || top < 0 || top + height > sh) top = 0;
    width = std::min(width, sw);
    height = std::min(height, sh);
    GlxRect placed = glx_RectMake(x, sh - top - height, width, height);
    glx_WindowSetRect(&w->window, &placed);
}

int app_DocWindow(Presentation* pres, GlxDialog* window, int kind) {
    if (!pres || kind == VIEW_NONE) return -1;
    if (window) {
        for (int i = 0; i < APP_VIEW_SLOTS; i++) {
            ViewPair& v = pres->views[i];
            if (!v.window || app_DocDialog(v.window) != window) continue;
            if (v.kind == kind) return i;
            app_ViewLeave(pres, v.kind, 0);
            v.kind = kind;
            v.window = reinterpret_cast<DocWindow*>(window);
            app_ViewLayout(window, kind, pres);
            return i;
        }
    }
    int slot = -1;
    for (int i = 0; i < APP_VIEW_SLOTS; i++)
        if (pres->views[i].kind == kind) slot = i;
    if (slot < 0)
        for (int i = APP_VIEW_SLOTS - 1; i >= 0; i--)
            if (pres->views[i].kind == VIEW_NONE) { slot = i; break; }
    if (slot < 0) return -1;        // four views are open already
    ViewPair& v = pres->views[slot];
    v.kind = kind;
    if (!v.window) {
        GlxDialog* w = app_NewDocumentDialog();
        if (!w) return slot;
        glx_ObjectSetData(&w->window.object, pres);
        v.window = reinterpret_cast<DocWindow*>(w);
        app_ViewWindowNew(w);
        // The status texts of the window's items go to its status line.
        if (XtipDriver* tips = xtip_DriverOf(w))
            xtip_DriverSetStatusItem(tips, glx_DialogFindItemNamed(w, "TEXT_STATUS_AREA"));
        app_InputAreaArm(pres, w);
        app_ViewLayout(w, kind, pres);
        if (kind != VIEW_KIND_CONTROL_PANEL && kind != VIEW_KIND_VIEWER) place_window(w);
    }
    return slot;
}

void app_ViewShow(Presentation* pres, int kind) {
    DocWindow* dw = app_ViewWindow(pres, kind);
    if (!dw) return;
    GlxDialog* w = app_DocDialog(dw);
    int k = kind;
    EventRecord e{};
    e.category = 16;
    e.code = 75;
    e.subject = &k;
    evt_broadcast(&e);
    if (kind == VIEW_KIND_EDITOR || kind == VIEW_KIND_MASTER) size_to_page(pres, w);
    if (GlxWindow* mdi = app_MdiContainer())
        if (w->window.parent != mdi) {
            glx_MdiAddWindow(mdi, &w->window);
            window_menu_join(w);
        }
    glx_DialogOpen(w);
    app_ViewActivate(pres, w, kind);
    glx_WindowRaise(&w->window);
    app_FocusView(w);
    app_BannerKeepOnTop();
}

void app_ViewLeave(Presentation* pres, int kind, int close) {
    if (!pres) return;
    for (ViewPair& v : pres->views) {
        if (v.kind != kind || !kind) continue;
        if (v.window) app_ViewDeactivate(pres, app_DocDialog(v.window), kind);
        if (close && v.window) {
            GlxDialog* w = app_DocDialog(v.window);
            glx_DialogClose(w);
            app_WindowMenusRelease(w);
            app_StatusLinkForget(w);
            glx_ObjectDestroy(&w->window.object);
            v.window = nullptr;
        }
        EventRecord e{};
        e.category = 16;
        e.code = 76;
        e.subject = reinterpret_cast<void*>(static_cast<intptr_t>(kind));
        evt_broadcast(&e);
        v.kind = VIEW_NONE;
        return;
    }
}

int app_TextMenuEntry(GlxDialog* window, const char* tag) {
    GlxMenu* bar = window ? glx_DialogGetMenuBar(window) : nullptr;
    return bar ? glx_MenuFindEntry(bar, glx_InternTag(tag)) : -1;
}

static GlxClass* s_event_palette = nullptr;

static int event_palette_press(GlxDialogItem* item, GlxInputEvent* e) {
    if (item && item->dialog) app_FocusView(item->dialog);
    auto parent = glx_ClassMethod<GLX_M_BUTTON_DOWN>(glx_PaletteClass);
    return parent ? parent(item, e) : 0;
}

const GlxClass* app_EventPaletteClass() {
    if (!s_event_palette) {
        s_event_palette = glx_ClassCreateSubclass(glx_PaletteClass, sizeof(GlxClass));
        glx_ClassSetName(s_event_palette, "EVENT_PALETTE");
        glx_ClassSet<GLX_M_BUTTON_DOWN, event_palette_press>(s_event_palette);
    }
    return s_event_palette;
}

void switch_view(CommandContext* ctx) {
    const char* name = glx_TagName(ctx->command);
    int kind = !std::strcmp(name, "VIEW_OUTLINER") ? VIEW_KIND_OUTLINER
             : !std::strcmp(name, "VIEW_EDITOR")   ? VIEW_KIND_EDITOR
             : !std::strcmp(name, "VIEW_SORTER")   ? VIEW_KIND_SORTER
             : !std::strcmp(name, "VIEW_MASTER")   ? VIEW_KIND_MASTER
                                                   : VIEW_NONE;
    if (kind == VIEW_NONE) return;       // VIEW_HANDOUT names no view
    Presentation* pres = ctx->window ? app_WindowPresentation(ctx->window) : pres_Current();
    if (!pres) return;
    // The tip and the item under the pointer belonged to the view that goes.
    if (XtipDriver* tips = ctx->window ? xtip_DriverOf(ctx->window) : nullptr) xtip_DriverViewChanged(tips);
    app_SetCurrentViewKind(kind);
    app_DocWindow(pres, pref_Morph() ? ctx->window : nullptr, kind);
    app_ViewShow(pres, kind);
}
