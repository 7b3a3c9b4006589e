// app_windows.cpp - presentations on the screen: showing one in a window
// of the current view kind, the start-up documents, the untitled
// presentation, closing windows and destroying presentations, the modified
// flags kept from the event bus, and the autosave tick.
#include "shell/app_windows.h"

#include <string>

#include "core/evt.h"
#include "core/ll2.h"
#include "core/loop.h"
#include "core/undo.h"
#include "document/ft_path.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_banner.h"
#include "shell/app_busy.h"
#include "shell/app_close.h"
#include "shell/app_doclink.h"
#include "shell/app_init.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_attrib.h"
#include "shell/app_mainwin.h"
#include "shell/app_pref.h"
#include "shell/app_status.h"
#include "shell/app_strings.h"
#include "text/txt_layout.h"

static int s_view_kind = VIEW_KIND_EDITOR;
static int s_first_show = 1;
static Presentation* s_destroying = nullptr;
static GlxDialog* s_undo_window = nullptr;      // the window of the most recent Undo

int app_CurrentViewKind() { return s_view_kind; }
void app_SetCurrentViewKind(int kind) {
    if (kind >= VIEW_KIND_OUTLINER && kind <= VIEW_KIND_MASTER) s_view_kind = kind;
}

void app_ShowPresentation(Presentation* pres, Scene* scene, int viewer) {
    if (!pres) return;
    if (!pres_IsOpen(pres)) {
        pres_OpenListAdd(pres);
        pres_Announce(PRES_EVT_OPENED, pres, nullptr);
    }
    pres_SetCurrent(pres);
    if (viewer && app_DocShowViewer(pres, scene)) return;
    GlxDialog* reuse = nullptr;
    if (pref_Morph())
        if (DocWindow* w = app_ViewWindow(pres, s_view_kind)) reuse = app_DocDialog(w);
    if (scene && scene != pres_CurrentScene(pres)) {
        pres_SetCurrentScene(pres, scene);
        pres_SetCurrentChart(pres, nullptr);
        pres_SetCurrentBullet(pres, nullptr);
    }
    if (s_first_show) {
        pres_SetCurrent(pres);
        app_AttribFirstShow();
        app_BannerClose();
        s_first_show = 0;
    }
    if (GlxWindow* frame = app_MdiFrame())
        if (!glx_WindowIsOpen(frame)) glx_WindowOpen(frame);
    app_DocWindow(pres, reuse, s_view_kind);
    app_ViewShow(pres, s_view_kind);
}

// The personal default style "kavaleer.sty" in the user's home folder, put
// on a new presentation; one that cannot be read is said (AF1008) and the
// presentation keeps the default style.
static void apply_personal_style(Presentation* p) {
    GlxPath* home = glx_HomeDirectory();
    if (!home) return;
    std::string path = glx_PathToStd(home) + "/" + app_DefaultStyleFile;
    glx_PathDestroy(home);
    GlxChar* name = glx_StringFromNative(path.c_str());
    if (ft_Exists(name)) {
        Style* style = nullptr;
        if (FILE* f = pres_StyleFileOpen(name)) {
            style = pres_StyleFileRead(f);
            pres_StyleFileClose(f);
        }
        if (style) pres_ApplyStyle(style, p);
        else app_ShellNotice("AF1008", name, 0);
    }
    glx_StringFree(name);
}

// A new untitled presentation with its first scene, made current; null
// (after the no-memory notice, with the current presentation as it was)
// when memory runs out.
Presentation* new_document_window() {
    Presentation* before = pres_Current();
    Presentation* p = pres_New();
    if (!p) {
        app_ShellNotice("MEM1000", nullptr, 0);
        return nullptr;
    }
    pres_SetCurrent(p);
    if (!p->path) p->path = app_NewUntitledName();
    apply_personal_style(p);
    Scene* s = pres_SceneNew(p, 0);
    if (!s) {
        pres_Destroy(p);
        pres_SetCurrent(before);
        app_ShellNotice("MEM1000", nullptr, 0);
        return nullptr;
    }
    int old = pres_InsertionFlag();
    pres_SetInsertionFlag(1);
    int st = pres_InsertScene(s, p, 1, 1);
    pres_SetInsertionFlag(old);
    if (st != 0) {
        pres_SceneDestroy(s);
        pres_Destroy(p);
        pres_SetCurrent(before);
        app_ShellNotice("MEM1000", nullptr, 0);
        return nullptr;
    }
    pres_SetCurrentScene(p, s);
    pres_SetCurrentChart(p, nullptr);
    pres_SetCurrentBullet(p, nullptr);
    if (p->journal) undo_close_group(p->journal, nullptr);
    app_ViewNewPresentation(p);
    p->modified = 0;
    p->changed = 0;
    p->file_mode = static_cast<int32_t>(ft_FileMode());
    return p;
}

static int s_startup_opening = 0;

int app_StartupDocumentsOpening() { return s_startup_opening; }

static void open_named_documents(AppMode mode, GlxChar* const* names, int count);

void open_startup_documents(AppMode mode, GlxChar* const* names, int count) {
    s_startup_opening = 1;
    open_named_documents(mode, names, count);
    s_startup_opening = 0;
}

static void open_named_documents(AppMode mode, GlxChar* const* names, int count) {
    EventRecord e{};
    e.category = 16;
    e.code = 66;
    if (plg_IsPluginMode()) {
        // The browser hands over the documents; nothing opens here.
        evt_broadcast(&e);
        app_TrackModifiedInit();
        return;
    }
    Presentation* untitled = new_document_window();
    evt_broadcast(&e);
    bool view_only = (mode & APP_MODE_VIEW_ONLY) != 0;
    if (view_only && untitled) app_ShowPresentation(untitled, pres_CurrentScene(untitled), 1);
    app_TrackModifiedInit();
    bool pending = untitled != nullptr;
    // A start-up document may take long (a remote one) or ask something (a
    // file handed to another program): the main window with its Stop
    // button is up before any loads, so no question comes before it.  The
    // untitled presentation it shows closes when a document opens in its
    // place.
    bool shown = false;
    if (!view_only && untitled && (mode & APP_MODE_DOCUMENTS) && count > 0) {
        app_ShowPresentation(untitled, pres_CurrentScene(untitled), 0);
        shown = true;
    }
    if (mode & APP_MODE_DOCUMENTS) {
        for (int i = 0; i < count; i++) {
            Presentation* before = pres_Current();
            app_BusyBegin();
            int opened = app_DocOpenStartupDocument(names[i], view_only);
            app_BusyEnd();
            // Quitting while a document came (Exit, the close box): the
            // presentations are gone and the rest are not opened.
            if (app_Quitting()) return;
            if (!opened || pres_Current() == before) continue;
            if (view_only) {
                pending = false;
                break;
            }
            if (pending) {
                app_CloseAndSelectNext(untitled);
                pending = false;
            }
        }
    }
    if (app_Quitting()) return;
    if (pending && !view_only && !shown) app_ShowPresentation(untitled, pres_CurrentScene(untitled), 0);
}

UndoJournal* app_UndoJournal(Presentation* pres) {
    if (!pres) pres = pres_Current();
    return pres ? pres->journal : nullptr;
}

void app_DestroyPresentation(Presentation* pres) {
    if (!pres || pres == s_destroying) return;
    s_destroying = pres;
    pres_OpenListRemove(pres);
    app_StatusForget(pres);
    // A text typed into in one of the windows (a table's cell, a title)
    // stops being the active text while its window is still there: freed
    // with the presentation afterwards, it would take its caret off a
    // window already destroyed.
    if (TextView* active = txt_ActiveView(); active && active->window_item)
        for (ViewPair& v : pres->views)
            if (v.window && static_cast<GlxDialogItem*>(active->window_item)->dialog == app_DocDialog(v.window)) {
                txt_ViewDeactivate(active);
                break;
            }
    for (ViewPair& v : pres->views)
        if (v.kind) app_ViewLeave(pres, v.kind, 1);
    for (ViewPair& v : pres->views)
        if (v.window) {
            GlxDialog* w = app_DocDialog(v.window);
            if (w == s_undo_window) s_undo_window = nullptr;
            glx_DialogClose(w);
            app_WindowMenusRelease(w);
            app_StatusLinkForget(w);
            glx_ObjectDestroy(&w->window.object);
            v.window = nullptr;
        }
    if (pres_Current() == pres) pres_SetCurrent(nullptr);
    // Closing the windows may have asked for their status line to rest
    // later: nothing waits on the presentation once it is freed.
    app_StatusForget(pres);
    pres_Destroy(pres);
    s_destroying = nullptr;
}

int app_CloseWindow(GlxDialog* window) {
    if (util_loop_depth() > 1) return 0;
    Presentation* pres = app_WindowPresentation(window);
    if (!pres) return 0;
    // A visible slide show of the presentation keeps it open: closing the
    // last document window then takes only the window away.
    int views = app_ShowKeepsOpen(pres) ? 1 : 0;
    for (ViewPair& v : pres->views)
        if (v.kind && v.kind != VIEW_KIND_CONTROL_PANEL && v.kind != VIEW_KIND_VIEWER) views++;
    pres_SetCurrent(pres);
    if (views <= 1) return app_ClosePresentation(pres);
    for (ViewPair& v : pres->views)
        if (v.window && app_DocDialog(v.window) == window) {
            app_ViewLeave(pres, v.kind, 1);
            return 1;
        }
    return 0;
}

void app_CmdViewClose(CommandContext* ctx) {
    if (ctx->window && app_CloseWindow(ctx->window)) app_AfterWindowClosed();
}

static Scene* scene_master(Presentation* pres) {
    return pres && pres->style && pres->style->sheet ? pres->style->sheet->scene_master : nullptr;
}

// The scene a presentation edits: the scene master while its master view
// is the active window, else the current scene.
static int master_active(Presentation* pres) { return pres && pres->view_words[0] == 1; }

Vrect* app_CurrentDrawing(Presentation* pres) {
    if (!pres) return nullptr;
    Scene* s = master_active(pres) ? scene_master(pres) : pres_CurrentScene(pres);
    return s ? s->drawing : nullptr;
}

Vrect* app_WindowDrawing(GlxDialog* window) {
    Presentation* pres = app_WindowPresentation(window);
    switch (app_ViewKindOf(pres, window)) {
    case VIEW_KIND_EDITOR:
    case VIEW_KIND_SORTER: return app_CurrentDrawing(pres);
    case VIEW_KIND_MASTER: {
        Scene* m = scene_master(pres);
        return m ? m->drawing : nullptr;
    }
    default: return nullptr;
    }
}

void app_ShowDrawing(Vrect* drawing) {
    Presentation* pres = pres_Current();
    if (!pres || !drawing) return;
    int kind;
    Scene* m = scene_master(pres);
    if (m && m->drawing == drawing) {
        kind = VIEW_KIND_MASTER;
    } else if (Scene* s = pres_SceneByDrawing(pres, drawing)) {
        pres_SetCurrentScene(pres, s);
        kind = VIEW_KIND_EDITOR;
    } else {
        return;                         // no scene of this presentation holds it
    }
    // With morph on, the window of the most recent Undo shows it.
    GlxDialog* reuse = pref_Morph() ? s_undo_window : nullptr;
    if (reuse && app_WindowPresentation(reuse) != pres) reuse = nullptr;
    app_DocWindow(pres, reuse, kind);
    app_ViewShow(pres, kind);
}

// The scene's object and selection are the background tool's and the
// drawing editor's (not built yet); the views hear 15/82 in any case, a
// null scene included (the link status then clears).
void app_SceneRefresh(Presentation* pres, Scene* scene) {
    if (scene) app_ViewSceneRefresh(pres, scene);
    pres_Announce(82, scene, pres);
}

// ---- undo and redo -------------------------------------------------------------------------

static AppUndoRepaintOps s_undo_repaint{};   // the editor windows' repaint around a step

void app_SetUndoRepaintOps(const AppUndoRepaintOps* ops) { s_undo_repaint = ops ? *ops : AppUndoRepaintOps{}; }

void app_CmdUndo(CommandContext* c) {
    Presentation* p = c->window ? app_WindowPresentation(c->window) : pres_Current();
    s_undo_window = c->window;
    EventRecord e{};
    e.category = 28;
    e.code = 77;
    e.subject = p;   // the batch is about the presentation whose journal runs
    evt_broadcast(&e);
    if (s_undo_repaint.begin) s_undo_repaint.begin(p);
    if (UndoJournal* j = app_UndoJournal(p)) undo_undo(j);
    if (s_undo_repaint.end) s_undo_repaint.end(p);
    e.code = 78;
    evt_broadcast(&e);
}

void app_CmdRedo(CommandContext* c) {
    Presentation* p = c->window ? app_WindowPresentation(c->window) : pres_Current();
    EventRecord e{};
    e.category = 28;
    e.code = 77;
    e.subject = p;   // the batch is about the presentation whose journal runs
    evt_broadcast(&e);
    if (s_undo_repaint.begin) s_undo_repaint.begin(p);
    if (UndoJournal* j = app_UndoJournal(p)) undo_redo(j);
    if (s_undo_repaint.end) s_undo_repaint.end(p);
    e.code = 78;
    evt_broadcast(&e);
}

GlxDialog* app_UndoWindow() { return s_undo_window; }

// ---- modified flags -----------------------------------------------------------------------

static void mark(Presentation* p) {
    if (!p) return;
    p->modified = 1;
    p->changed = 1;
}

static int track_modified(EventRecord* e) {
    switch (e->category) {
    case 15: {
        switch (e->code) {
        case 46: case 51: case 56:
            if (e->context) mark(*static_cast<Presentation**>(e->context));
            break;
        case 47: case 52: case 57: mark(static_cast<Presentation*>(e->subject)); break;
        case 65: case 96: mark(static_cast<Presentation*>(e->context)); break;
        default: break;
        }
        break;
    }
    case 0: case 25: break;
    // Requests for text attributes (colour, font, character style,
    // paragraph) change a text only through the text view being edited:
    // with none, nothing took them and nothing changed.
    case 2: case 4: case 7: case 8:
        if (txt_ActiveView()) mark(pres_Current());
        break;
    default: mark(pres_Current()); break;
    }
    return 1;
}

// ORDER: categories 2, 3 (20); 4 (15); 5 (20); 6, 7, 8, 22, 31 (15);
// 34, 35 (20); 15, 27, 25/72, 0 (0).
static EventHandler s_track[15] = {
    {.registered = 0, .priority = 20, .category = 2, .code = 0, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 20, .category = 3, .code = 0, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 15, .category = 4, .code = 0, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 20, .category = 5, .code = 0, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 15, .category = 6, .code = 0, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 15, .category = 7, .code = 0, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 15, .category = 8, .code = 0, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 15, .category = 22, .code = 0, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 15, .category = 31, .code = 0, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 20, .category = 34, .code = 0, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 20, .category = 35, .code = 0, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 0, .category = 15, .code = 0, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 0, .category = 27, .code = 0, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 0, .category = 25, .code = 72, .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 0, .category = 0, .code = 0, .subject = nullptr, .context = nullptr},
};

void app_TrackModifiedInit() {
    static bool done = false;
    if (done) return;
    done = true;
    evt_register(s_track, 15, track_modified);
}

// ---- autosave ----------------------------------------------------------------------------

static int s_autosave_armed = 0;

static void autosave_idle(void*) {
    if (!s_autosave_armed) return;
    if (util_loop_depth() > 1) return;        // a modal dialog is open: later
    s_autosave_armed = 0;
    glx_EventSetIdleHook(nullptr, nullptr);
    if (Ll2List* open = pres_OpenList())
        for (Ll2Node* n = open->head; n; n = n->next) app_DocAutosave(static_cast<Presentation*>(n->data));
    if (GlxTimer* t = app_AutosaveTimer())
        if (pref_Autosave()) glx_TimerStart(t);
}

void app_AutosaveTick(GlxTimer*, void*) {
    if (s_autosave_armed) return;
    s_autosave_armed = 1;
    glx_EventSetIdleHook(autosave_idle, nullptr);
}

// ---- the keys of the floating tool windows ------------------------------------------------

// The window whose menus take a tool window's keys: the current
// presentation's window in the current view, else another of its windows,
// else the main frame.
static GlxWindow* tool_key_owner(GlxWindow*, void*) {
    if (Presentation* p = pres_Current()) {
        DocWindow* w = app_ViewWindow(p, app_CurrentViewKind());
        for (int kind : {VIEW_KIND_EDITOR, VIEW_KIND_OUTLINER, VIEW_KIND_SORTER, VIEW_KIND_MASTER})
            if (!w) w = app_ViewWindow(p, kind);
        if (GlxDialog* d = w ? app_DocDialog(w) : nullptr) return &d->window;
    }
    return app_MdiFrame();
}

void app_ToolWindowKeys(GlxWindow* tool) {
    if (tool) glx_WindowSetKeyOwner(tool, tool_key_owner, nullptr);
}
