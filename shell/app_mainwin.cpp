// app_mainwin.cpp - building the main window from "ui.vr" and taking it
// down at shut-down.
//
// The multi-window frame is the kit's multi-document container window,
// which holds every presentation window as a child; with ZEB_NO_MDI_LAF
// set each presentation window is a top-level window of its own.
#include "shell/app_mainwin.h"
#include "shell/app_help.h"
#include "shell/app_init.h"
#include "shell/app_main.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <iterator>
#include <vector>

#include "core/dbg.h"
#include "core/evt.h"
#include "core/exit.h"
#include "document/pres_model.h"
#include "editor/ve_records.h"
#include "kit/glx.h"
#include "kit/glx_image.h"
#include "kit/glx_ui.h"
#include "text/font_desc.h"
#include "text/font_driver.h"
#include "shell/app_close.h"
#include "shell/app_config.h"
#include "shell/app_cmd.h"
#include "shell/app_msg.h"
#include "shell/app_attrib.h"
#include "shell/app_pref.h"
#include "shell/app_res.h"
#include "shell/app_docviews.h"
#include "shell/app_tooldlgs.h"
#include "shell/app_status.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"

static GlxDialog* s_template = nullptr;
static GlxWindow* s_frame = nullptr;
static GlxMenu* s_window_menu = nullptr;
static GlxClass* s_main_class = nullptr;
static GlxClass* s_area_classes[6] = {};
static GlxTimer* s_autosave = nullptr;
static GlxTimer* s_status = nullptr;
static GlxHash* s_images = nullptr;       // tag -> GlxImage*
static int s_built = 0;

static EventHandler s_title_handlers[1] = {{.registered = 0, .priority = 0, .category = 15, .code = 42, .subject = nullptr, .context = nullptr}};
static EventHandler s_pref_handlers[1] = {{.registered = 0, .priority = 0, .category = 23, .code = 0, .subject = nullptr, .context = nullptr}};

static const char* const s_area_names[6] = {"O_DR_CLASS", "E_DR_CLASS", "S_DR_CLASS", "H_DR_CLASS", "E_RULER_CLASS", "E_BLANK_CLASS"};

// ORDER: chart kinds 0..9.
static const char* const s_chart_images[10] = {
    "BULLET_IMG", "COLUMN_IMG", "BAR_IMG", "SCATTER_IMG", "LINE_IMG", "AREA_IMG", "PIE_IMG", "SPIDER_IMG", "HILO_IMG", "TABLE_IMG",
};
static const char* const s_link_images[8] = {
    "HB_LAUNCH_IMAGE", "HB_LINK_IMAGE", "HB_SLIDE_IMAGE", "SHOW_S_AND_F_ON_IMAGE", "SHOW_S_AND_F_OFF_IMAGE",
    "LINK_AT_START_IMAGE", "LINK_AT_END_IMAGE", "STOP_IMAGE",
};

static GlxDialog* load_main_dialog(ResourceId ui);

// The pictures the shell asks for by name, loaded while the main window
// is built; one asked for later (a file without it) is tried once more.
static bool s_image_tried[2 + std::size(s_chart_images) + std::size(s_link_images)] = {};
static int named_image_index(const char* tag) {
    int i = 0;
    for (const char* t : {"KV_ICON_IMAGE_32", "BULLET_ICON"}) {
        if (!std::strcmp(t, tag)) return i;
        i++;
    }
    for (const char* t : s_chart_images) {
        if (!std::strcmp(t, tag)) return i;
        i++;
    }
    for (const char* t : s_link_images) {
        if (!std::strcmp(t, tag)) return i;
        i++;
    }
    return -1;
}

// C_DIALOG, loaded while the main window is built; every presentation
// window is a clone of it.
GlxDialog* app_MainTemplate() { return s_template; }
int app_MainTemplateMade() { return s_template ? 1 : 0; }
GlxWindow* app_MdiFrame() { return s_frame; }
GlxWindow* app_MdiContainer() { return s_frame; }
GlxMenu* app_MdiWindowMenu() { return s_window_menu; }
const GlxClass* app_MainDialogClass() { return s_main_class; }
GlxTimer* app_AutosaveTimer() { return s_autosave; }
GlxTimer* app_StatusTimer() {
    if (!s_status) s_status = glx_TimerCreate();
    return s_status;
}

static void load_image(ResourceId ui, const char* tag) {
    GlxImage* img = nullptr;
    if (app_ResChild(ui, tag))
        glx_Guard([&] { img = glx_ImageLoad(static_cast<GlxResId>(ui), glx_InternTag(tag)); });
    if (img) glx_HashStore(s_images, glx_InternTag(tag), img);
}

static GlxImage* loaded_image(const char* tag) {
    GlxTag t = glx_TagLookup(tag);
    return t ? static_cast<GlxImage*>(glx_HashFind(s_images, t)) : nullptr;
}


// A named picture of "ui.vr": those the main window loads are there from
// the start; another (or one the file lacked) opens the file for it once.
// A file gone since start-up is no fatal error: the picture is only
// missing, as it would be had it not loaded at start-up.
static GlxImage* named_image(ResourceId ui, const char* tag) {
    if (!s_images || !tag) return nullptr;
    if (GlxImage* img = loaded_image(tag)) return img;
    int i = named_image_index(tag);
    if (i < 0 || s_image_tried[i]) return nullptr;
    s_image_tried[i] = true;
    ResourceId file = ui ? ui : app_TryOpenResourceFile("ui.vr");
    if (!file) return nullptr;
    load_image(file, tag);
    if (file != ui) app_CloseResourceFile(file);
    return loaded_image(tag);
}

GlxImage* app_NamedImage(const char* tag) { return named_image(0, tag); }

GlxImage* app_BulletIcon() { return app_NamedImage("BULLET_ICON"); }

GlxImage* app_ChartKindImage(int kind) {
    if (kind < 0 || kind > 9) return nullptr;
    return app_NamedImage(s_chart_images[kind]);
}

GlxImage* app_LinkImage(const LinkRecord* link) {
    if (!link || link->kind == LINK_NONE) return nullptr;
    const GlxImage* image = nullptr;
    if (link->kind == LINK_LAUNCH) {
        image = app_NamedImage("HB_LAUNCH_IMAGE");
    } else if (link->kind == LINK_TARGET) {
        ToolrailEntry* entry = link->url ? app_ToolrailLookup(link->url) : nullptr;
        image = link->image ? link->image : entry && entry->image ? entry->image : app_NamedImage("HB_LINK_IMAGE");
    } else {
        image = app_NamedImage("HB_SLIDE_IMAGE");
    }
    GlxImage* copy = nullptr;
    if (image) glx_Guard([&] { copy = glx_ImageCopy(image); });
    return copy;
}

void app_RedrawItem(GlxDialog* window, const char* tag) {
    if (!window) return;
    GlxDialogItem* it = glx_DialogFindItemNamed(window, tag);
    if (it && glx_ObjectIsA(&it->object, glx_PaletteClass)) glx_PaletteClearSelection(it);
}

void app_MdiTile() {
    if (s_frame) glx_MdiTile(s_frame);
}
void app_MdiCascade() {
    if (s_frame) app_CascadeWindows();
}

// An untitled presentation shown in the viewer (the plug-in's page, or
// a viewer that keeps running when its last presentation was closed).
static void show_untitled_in_viewer() {
    if (Presentation* p = new_document_window()) app_ShowPresentation(p, pres_CurrentScene(p), 1);
}

int app_MdiFrameCloseHook(GlxWindow*, void*) {
    // While a message or a modal dialog waits for the user nothing may
    // close under it: the frame stays and the waiting window comes up.
    if (glx_EventLoopDepth() > 1) {
        // A download under way (File > Open of an address) is no dialog
        // that waits for the user: the close box then does what File >
        // Exit does, ending the transfer first.
        if (app_ExitDuringDownload()) return 0;
        if (GlxNotice* n = msg_OpenNotice()) glx_WindowRaise(&n->dialog.window);
        return 0;
    }
    // Each presentation's windows close in turn, as their own close boxes
    // would close them (a modified presentation asks whether to save it
    // when its last window goes); a cancel keeps the frame and the windows
    // not yet closed.  The kit keeps the window when the hook answers 0.
    Ll2List* open = pres_OpenList();
    std::vector<Presentation*> pending;
    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next) pending.push_back(static_cast<Presentation*>(n->data));
    for (Presentation* p : pending) {
        for (int slot = 0; slot < 4 && pres_IsOpen(p); slot++) {
            DocWindow* w = p->views[slot].window;
            if (!w || p->views[slot].kind == VIEW_KIND_VIEWER || p->views[slot].kind == VIEW_KIND_CONTROL_PANEL) continue;
            if (!app_CloseWindow(app_DocDialog(w))) return 0;
        }
    }
    if (open && open->count > 0) return 1;
    if (plg_IsPluginMode()) {
        show_untitled_in_viewer();
        return 1;
    }
    app_QuitConfirm();
    if (app_QuitFlag()) return 1;
    if (app_IsViewOnly()) {
        show_untitled_in_viewer();
        return 1;
    }
    // Not quitting: the frame stays, its own menu bar (File > New, Open)
    // at hand.
    return 0;
}

static void cmd_tile(CommandContext*) { app_MdiTile(); }
static void cmd_cascade(CommandContext*) { app_MdiCascade(); }

enum { kFrameMenuBar = 22, kFrameCaption = 24 };

static void build_frame(ResourceId ui) {
    if (std::getenv("ZEB_NO_MDI_LAF")) return;
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    // The rectangle is the client area: the frame's menu bar and the window
    // manager's caption above it still fit on the screen.
    GlxRect r = glx_RectMake(20, 20, sw - 40, sh - 40 - 5 - kFrameMenuBar - kFrameCaption);
    std::string title = glx_StringToStd(app_StringRef("PRODUCT_NAME"));
    // The frame is the dialog MDIMainDialog with its own menu bar; a file
    // without it still gets a bare frame.
    GlxObject* d = nullptr;
    if (app_ResChild(ui, "MDIMainDialog"))
        glx_Guard([&] { d = glx_ObjectLoadNamed(static_cast<GlxResId>(ui), "MDIMainDialog"); });
    if (d && glx_ObjectIsA(d, glx_DialogClass)) {
        s_frame = reinterpret_cast<GlxWindow*>(d);
        glx_WindowSetRect(s_frame, &r);
        glx_MdiAttach(s_frame);
    } else {
        if (d) glx_ObjectDestroy(d);
        s_frame = glx_MdiCreate(&r, title.empty() ? "Kavalerion" : title.c_str());
    }
    if (!title.empty()) glx_WindowSetTitleNative(s_frame, title.c_str());
    glx_WindowSetCloseHook(s_frame, app_MdiFrameCloseHook, nullptr);
    // The Window menu; its entries "Tile" and "Cascade" are optional.
    GlxObject* m = nullptr;
    if (app_ResChild(ui, "C_MB_WINDOW"))
        glx_Guard([&] { m = glx_ObjectLoadNamed(static_cast<GlxResId>(ui), "C_MB_WINDOW"); });
    if (m && glx_ObjectIsA(m, glx_MenuClass)) {
        s_window_menu = reinterpret_cast<GlxMenu*>(m);
        if (glx_MenuFindEntry(s_window_menu, glx_InternTag("Tile")) >= 0) cmd_RegisterExtra("Tile", cmd_tile);
        if (glx_MenuFindEntry(s_window_menu, glx_InternTag("Cascade")) >= 0) cmd_RegisterExtra("Cascade", cmd_cascade);
        // The frame's own bar shows the Window menu before its Help menu.
        GlxMenu* bar = glx_ObjectIsA(&s_frame->object, glx_DialogClass)
                           ? glx_DialogGetMenuBar(reinterpret_cast<GlxDialog*>(s_frame))
                           : nullptr;
        if (bar) {
            int help = glx_MenuIndexOf(bar, glx_MenuFindSubmenu(bar, glx_InternTag("MDI_MB_HLP")));
            glx_MenuInsertShared(bar, help, s_window_menu);
            cmd_ApplyToMenu(bar);
        }
    } else if (m) {
        glx_ObjectDestroy(m);
    }
}

// The main dialog class's window event.  Activation: the window's
// presentation becomes current and the master-active flag follows the
// window's view, then the parent's handling.  Other configuration events
// (moves, resizes) are only traced; the parent still hears them so that
// the tip window follows its dialog.
static int main_dialog_event(GlxObject* o, GlxInputEvent* e) {
    GlxDialog* w = reinterpret_cast<GlxDialog*>(o);
    if (e && e->type == GLX_INPUT_ACTIVATE) {
        if (Presentation* p = app_WindowPresentation(w)) {
            if (p != pres_Current()) pres_SetCurrent(p);
            int kind = app_ViewKindOf(p, w);
            // The master-active flag (the first view-state word): set while
            // the master view is the active window, cleared by any other
            // (a chart added in the outliner or the sorter is the current
            // scene's).  The scene left behind leaves its edit layers and
            // drops its selection.
            Scene* left = nullptr;
            if (kind == VIEW_KIND_MASTER && p->view_words[0] != 1) {
                p->view_words[0] = 1;
                left = pres_CurrentScene(p);
            } else if (kind == VIEW_KIND_EDITOR) {
                p->view_words[0] = 0;
                left = p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
            } else if (kind == VIEW_KIND_OUTLINER || kind == VIEW_KIND_SORTER) {
                p->view_words[0] = 0;
            }
            if (kind == VIEW_KIND_MASTER || kind == VIEW_KIND_EDITOR) {
                app_ViewTrackMaster(p, w, kind == VIEW_KIND_MASTER, left);
                app_SetCurrentViewKind(kind);
            }
        }
    } else {
        dbg_print("Unhandled event\n");
    }
    auto parent = glx_ClassMethod<GLX_M_WINDOW_EVENT>(xtip_DialogClass());
    if (parent) parent(o, e);
    return 1;
}

// A press on the status line's text shows the field for a path or an
// address (it is hidden until asked for).
static int main_dialog_press(GlxObject* o, GlxInputEvent* e) {
    auto parent = glx_ClassMethod<GLX_M_BUTTON_DOWN>(xtip_DialogClass());
    int r = parent ? parent(o, e) : 0;
    if (e && e->item && (e->item->object.tag == glx_InternTag("TEXT_STATUS_AREA") ||
                         e->item->object.tag == glx_InternTag("TEXT_STATUS_P_AREA")))
        app_InputAreaShow(reinterpret_cast<GlxDialog*>(o));
    return r;
}

// The font menu: one toggle entry per face of the text engine's face
// list, in its order, titled with the face's name and drawn in the font
// the face's driver gives for menus; choosing one requests that face for
// the selected text (format event 4/6 with the face) and checks the entry.
static const char kFontEntryPrefix[] = "C_MB_TXT_FONT:";

static std::string font_entry_tag(const FontFace* face) { return kFontEntryPrefix + glx_StringToStd(face->name); }

static void font_entry_chosen(CommandContext* c) {
    int32_t count = 0;
    FontFace* faces = font_FaceList(&count);
    FontFace* face = nullptr;
    for (int32_t i = 0; i < count && !face; i++)
        if (faces[i].name && glx_InternTag(font_entry_tag(&faces[i]).c_str()) == c->command) face = &faces[i];
    if (!face) return;
    if (c->window)
        if (GlxMenu* bar = glx_DialogGetMenuBar(c->window))
            if (GlxMenu* fonts = glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_TXT_FONT")))
                for (int32_t i = 0; i < count; i++) {
                    if (!faces[i].name) continue;
                    GlxTag t = glx_InternTag(font_entry_tag(&faces[i]).c_str());
                    glx_MenuSetEntryToggle(fonts, t, t == c->command);
                }
    EventRecord e{};
    e.category = 4;
    e.code = 6;
    e.context = face;
    evt_broadcast(&e);
}

static void fill_font_menu(GlxDialog* tmpl) {
    GlxMenu* bar = tmpl ? glx_DialogGetMenuBar(tmpl) : nullptr;
    GlxMenu* fonts = bar ? glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_TXT_FONT")) : nullptr;
    if (!fonts || glx_MenuCount(fonts) > 0) return;
    int32_t count = 0;
    FontFace* faces = font_FaceList(&count);
    for (int32_t i = 0; i < count; i++) {
        FontFace* face = &faces[i];
        if (!face->name) continue;
        std::string tag = font_entry_tag(face);
        GlxTag t = glx_InternTag(tag.c_str());
        glx_MenuAddEntry(fonts, glx_StringToStd(face->name).c_str(), t, true);
        if (face->driver && face->driver->menu_font) glx_MenuSetEntryFont(fonts, t, face->driver->menu_font(face));
        cmd_RegisterExtra(tag.c_str(), font_entry_chosen);
    }
}

// C_DIALOG as every presentation window starts: its close hook and the
// font menu's entries.  Null (and a line on the "-d" trace) when it does
// not load or is not a dialog.
static GlxDialog* load_main_dialog(ResourceId ui) {
    GlxObject* obj = nullptr;
    GlxException failure(&glx_ExException, "");
    if (!glx_Guard([&] { obj = glx_ObjectLoadNamed(static_cast<GlxResId>(ui), "C_DIALOG"); }, &failure))
        dbg_print("ui.vr: C_DIALOG does not load: %s\n", failure.message().c_str());
    if (!obj) return nullptr;
    if (!glx_ObjectIsA(obj, glx_DialogClass)) {
        glx_ObjectDestroy(obj);
        return nullptr;
    }
    GlxDialog* d = reinterpret_cast<GlxDialog*>(obj);
    glx_WindowSetCloseHook(&d->window, app_WindowCloseHook, nullptr);
    fill_font_menu(d);
    return d;
}

static int preferences_changed(EventRecord*) {
    app_AutosaveRearm(pref_AutosavePeriod());
    return 1;
}

void main_window_build() {
    if (s_built) return;
    s_built = 1;
    s_images = glx_HashCreate(nullptr);
    ResourceId ui = app_OpenResourceFile("ui.vr");
    if (!ui) return;
    string_dictionary_init(ui);
    for (const char* tag : {"KV_ICON_IMAGE_32", "BULLET_ICON"}) named_image(ui, tag);
    for (const char* tag : s_chart_images) named_image(ui, tag);
    preferences_read();
    glx_WindowSetDefaultIcon(loaded_image("KV_ICON_IMAGE_32"));
    build_frame(ui);
    app_EventPaletteClass();
    for (int i = 0; i < 6; i++) {
        s_area_classes[i] = glx_ClassCreateSubclass(glx_DialogItemClass, sizeof(GlxClass));
        glx_ClassSetName(s_area_classes[i], s_area_names[i]);
    }
    app_AttribInit();   // before a resource file that holds colour swatches
    app_DocViewsInit(s_area_classes[0], s_area_classes[2]);
    app_ToolDialogsInit();
    app_HelpInit();
    s_main_class = glx_ClassCreateSubclass(xtip_DialogClass(), sizeof(GlxClass));
    glx_ClassSetName(s_main_class, "MAIN_DIALOG_CLASS");
    glx_ClassSet<GLX_M_WINDOW_EVENT, main_dialog_event>(s_main_class);
    glx_ClassSet<GLX_M_BUTTON_DOWN, main_dialog_press>(s_main_class);
    // The document-window template (its tips from C_DIALOG_TIPS when the
    // file has them, its close hook and font menu), then the link pictures;
    // "ui.vr" is closed once the texts not yet asked for are read.
    s_template = load_main_dialog(ui);
    for (const char* tag : s_link_images) named_image(ui, tag);
    string_dictionary_read_rest();
    app_CloseResourceFile(ui);
    app_QuitNotice();
    app_ShellNoticeObject();
    // The tool strip: the user's own file, else the installed default.
    if (!app_ToolrailLoaded()) app_ToolrailLoad(nullptr);
    s_autosave = glx_TimerCreate();
    app_AutosaveRearm(pref_AutosavePeriod());
    app_StatusTimer();
    evt_register(s_title_handlers, 1, app_TitleEventHandler);
    evt_register(s_pref_handlers, 1, preferences_changed);
    app_ViewModulesInit();
    exit_register(main_window_shutdown, nullptr);
}

GlxDialog* app_NewDocumentDialog() {
    GlxDialog* t = app_MainTemplate();
    if (!t) return nullptr;
    GlxObject* obj = nullptr;
    glx_Guard([&] { obj = glx_ObjectClone(&t->window.object); });
    return reinterpret_cast<GlxDialog*>(obj);
}

void main_window_shutdown(void*) {
    s_built = 0;
    app_ViewModulesShutdown();
    if (s_template) glx_ObjectDestroy(&s_template->window.object);
    s_template = nullptr;
    string_dictionary_close();
    if (s_frame) glx_ObjectDestroy(&s_frame->object);
    s_frame = nullptr;
    if (s_window_menu) glx_MenuDestroy(s_window_menu);
    s_window_menu = nullptr;
    glx_TimerDestroy(s_autosave);
    glx_TimerDestroy(s_status);
    s_autosave = s_status = nullptr;
    evt_unregister(s_title_handlers, 1);
    evt_unregister(s_pref_handlers, 1);
    string_dictionary_free();
    if (s_images) {
        GlxHashIter it;
        glx_HashIterStart(s_images, &it);
        while (glx_HashIterNext(&it)) glx_ImageDestroy(static_cast<GlxImage*>(it.value));
        glx_HashDestroy(s_images);
        s_images = nullptr;
    }
    for (bool& tried : s_image_tried) tried = false;
    app_ToolrailFree();
}

void app_MaximiseOnSmallScreen() {
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    if (!s_frame || (sw > 800 && sh > 600)) return;
    GlxRect r = glx_RectMake(0, 0, sw, sh);
    glx_WindowSetRect(s_frame, &r);
    glx_WindowMaximize(s_frame);
    // Then the window in front inside it (Window > Cascade puts it back
    // in its step).
    if (GlxWindow* container = app_MdiContainer())
        if (GlxWindow* active = glx_MdiActive(container)) glx_WindowMaximize(active);
}
