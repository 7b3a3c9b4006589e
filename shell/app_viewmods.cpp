// app_viewmods.cpp - the document views in the presentation windows: the
// shell's services handed to the views, the view modules' set-up on each
// new window, their activation when a window shows a view kind and their
// deactivation when it leaves it, and the commands and handlers of the
// view bars (zoom, rulers, placeholder texts, text format controls, edit
// commands, scene effects, colour wells, the draw-tool panel).
//
// A window that shows the editor or the master view gives its drawing
// area "E_DR" to that view (view_EditorActivate, view_MasterActivate): the
// view's drawing view paints the scene and takes the pointer and the keys
// through the drawing editor; leaving the view kind takes it back
// (view_EditorDeactivate, view_MasterDeactivate).  The controls around the
// area (scene buttons, counter, zoom box, wheel) are app_editorwin.cpp's.
#include "shell/app_viewbars.h"

#include "chart/table/tbl_table.h"
#include "core/evt.h"
#include "document/pres_model.h"
#include "drawing/ob_object.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"
#include "shell/app_docviews.h"
#include "shell/app_init.h"
#include "shell/app_mainwin.h"
#include "shell/app_pref.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "views/ev_view.h"
#include "views/mv_view.h"
#include "views/palette.h"
#include "views/ruler.h"
#include "views/toolpanel.h"
#include "views/view_host.h"

namespace {

// Process-wide: the handlers of the view bars, registered once.
struct ViewBars {
    int inited;
    EventHandler text_menus[4];
    EventHandler text_controls[6];
    EventHandler wells[6];
    EventHandler zoom[2];
};
ViewBars g_bars{};

int units_pref() { return pref_Units(); }
int lock_pref() { return pref_Lock(); }
void clear_selection(GlxDialog* w, const char* tag) {
    if (GlxDialogItem* it = w ? glx_DialogFindItemNamed(w, tag) : nullptr) glx_PaletteClearSelection(it);
}

void cmd_draw_tools(CommandContext*) {
    tool_CmdDoroZedes(app_MdiContainer());
    if (GlxDialog* panel = tool_Panel()) app_ToolWindowKeys(&panel->window);
}

EventHandler entry(int category, int code, int priority) {
    return EventHandler{0, uint16_t(priority), category, code, nullptr, nullptr};
}

}  // namespace

void app_ViewBarsInit() {
    if (g_bars.inited) return;
    g_bars.inited = 1;
    ViewHostOps ops{};
    ops.units = units_pref;
    ops.lock = lock_pref;
    ops.clear_item_selection = clear_selection;
    ops.font = pref_FontDesc;
    ops.chart_kind_image = app_ChartKindImage;
    ops.bullet_icon = app_BulletIcon;
    view_SetHostOps(&ops);
    // Commands.
    for (const char* t : {"C_MB_VIE_SHRL", "C_SC_RULERS"}) cmd_SetHandler(t, app_CmdRulers);
    cmd_SetHandler("C_MB_VIE_SH_GHOST_T_F", app_CmdGhostTexts);
    for (const char* t : {"CUT", "COPY", "PASTE", "C_MB_EDT_CLER", "C_MB_EDT_SALL"}) cmd_SetHandler(t, app_CmdEdit);
    for (const char* t : {"C_MB_DRW_BRNG_FORWD", "C_MB_DRW_BRNG_FRONT", "C_MB_DRW_SEND_BAKWD", "C_MB_DRW_SEND_TOBAK",
                          "C_MB_DRW_GRUP", "C_MB_DRW_UGRP", "C_MB_DRW_LOCK", "C_MB_DRW_ULCK", "C_MB_DRW_FLIP_HORIZ",
                          "C_MB_DRW_FLIP_VERTI", "C_MB_DRW_EDTO", "ADD_TEXT"})
        cmd_SetHandler(t, app_CmdDrawing);
    cmd_SetHandler("C_SELSLIDE", app_CmdSelectScene);
    cmd_SetHandler("C_ADDSLIDE", app_CmdAddScene);
    cmd_SetHandler("C_DELETESLIDE", app_CmdDeleteScene);
    for (const char* t : {"MOVE_UP", "MOVE_DOWN", "PROMOTE", "DEMOTE", "O_VS", "S_VS"}) cmd_SetHandler(t, app_CmdOutline);
    cmd_SetHandler("DRAW_TOOLS", cmd_draw_tools);
    app_EditorWindowsInit();
    app_TextMenusInit(nullptr);
    app_EffectsBarInit();
    // Handlers: the text menus (priority 20), the text controls, the
    // colour wells and the zoom steps.
    g_bars.text_menus[0] = entry(0, 0, 20);
    g_bars.text_menus[1] = entry(4, 0, 20);
    g_bars.text_menus[2] = entry(7, 0, 20);
    g_bars.text_menus[3] = entry(8, 0, 20);
    evt_register(g_bars.text_menus, 4, app_TextMenusHandler);
    g_bars.text_controls[0] = entry(PRES_EVT_CATEGORY, PRES_EVT_CURRENT_PRES, 0);
    g_bars.text_controls[1] = entry(0, 1, 15);
    g_bars.text_controls[2] = entry(17, 0, 0);
    g_bars.text_controls[3] = entry(PRES_EVT_CATEGORY, 82, 0);
    g_bars.text_controls[4] = entry(16, 75, 0);
    g_bars.text_controls[5] = entry(27, 0, 0);
    evt_register(g_bars.text_controls, 6, app_TextControlsHandler);
    g_bars.wells[0] = entry(2, 0, 20);
    g_bars.wells[1] = entry(5, 0, 20);
    g_bars.wells[2] = entry(35, 0, 20);
    g_bars.wells[3] = entry(17, 0, 0);
    g_bars.wells[4] = entry(0, 1, 0);
    g_bars.wells[5] = entry(PRES_EVT_CATEGORY, PRES_EVT_CURRENT_PRES, 0);
    evt_register(g_bars.wells, 6, app_ColorWellsHandler);
    g_bars.zoom[0] = entry(29, 0, 0);
    g_bars.zoom[1] = entry(30, 0, 0);
    evt_register(g_bars.zoom, 2, app_ZoomStep);
}

void app_ViewBarsShutdown() {
    if (!g_bars.inited) return;
    app_FontSizeCommit();
    app_SlideTimeCommit();
    evt_unregister(g_bars.text_menus, 4);
    evt_unregister(g_bars.text_controls, 6);
    evt_unregister(g_bars.wells, 6);
    evt_unregister(g_bars.zoom, 2);
    app_EditorWindowsShutdown();
    view_SetHostOps(nullptr);
    g_bars = ViewBars{};
}

// ---- the hooks the shell calls (app_init.h) ----------------------------------------------

void app_ViewModulesInit() {
    app_ViewBarsInit();   // the chart engine's hooks among them
    app_LinkStatusInit();
    // Table charts after the chart engine: they take kind 9 and hand every
    // other kind on to the engine's placement, records and after-load step.
    tbl_Init();
    tool_MenuPaletteClassInit();
    // The editor's model events from the start: scene drawings follow the
    // charts put into their scenes before the first window opens.
    view_EditorEventsInit();
}

void app_ViewModulesShutdown() { app_ViewBarsShutdown(); }

void app_ViewWindowNew(GlxDialog* w) {
    view_EditorInit(w);
    view_MasterInit(w);
    app_TextControlsArm(w);
}

// The scene master's empty placeholders are marked as ghosts (hidden,
// not selectable), so a scene does not show them through its master.
void app_ViewNewPresentation(Presentation* p) {
    if (Scene* master = view_SceneMaster(p)) qve_ShowGhostTexts(master, 0);
}

// A refreshed scene has a background object; when its drawing is open in
// the drawing editor, the selection is rebuilt (handles hidden) and the
// background object selected with its handles.
void app_ViewSceneRefresh(Presentation* p, Scene* s) {
    if (!p || !s) return;
    // A background object made here is hollow until the background tool
    // gives it a fill.
    if (!s->scene_object && s->drawing && qve_EnsureSceneBackground(p, s) == 0 && s->scene_object)
        ob_SetAttrs(s->scene_object, int(AT_FILL_KIND), int(PAINT_HOLLOW), 0);
    if (s->drawing && ve_State(s->drawing)) {
        sel_list_update(s->drawing, 0);
        if (s->scene_object) ve_SelectObject(s->drawing, s->scene_object, 1, 1);
    }
}

void app_ViewActivate(Presentation* p, GlxDialog* w, int kind) {
    if (!p || !w) return;
    if (kind == VIEW_KIND_EDITOR || kind == VIEW_KIND_MASTER) {
        // The view takes the drawing area: it sets the master-mode flag,
        // shows the rulers by the view's word and attaches its drawing
        // view (a presentation without a scene shows an empty area).
        if (kind == VIEW_KIND_MASTER) view_MasterActivate(p, w);
        else view_EditorActivate(p, w);
        if (GlxMenu* bar = glx_DialogGetMenuBar(w)) {
            int* word = view_RulersWord(p, kind);
            if (const GlxChar* t = app_StringRef(word && *word ? "C_HIDE_RULER" : "C_SHOW_RULER"))
                glx_MenuSetEntryTitle(bar, glx_InternTag("C_MB_VIE_SHRL"), t);
        }
        app_ZoomMenuUpdate(p, w);
        if (kind == VIEW_KIND_MASTER) view_MasterScheduleRefresh(p);
    }
    // The placeholder entry says what it does next: hide while they show
    // (the presentation's flag 1), show while they are hidden.
    if (GlxMenu* bar = glx_DialogGetMenuBar(w))
        if (const GlxChar* t = app_StringRef(p->placeholders_hidden ? "C_HIDE_GHOST_T_F" : "C_SHOW_GHOST_T_F"))
            glx_MenuSetEntryTitle(bar, glx_InternTag("C_MB_VIE_SH_GHOST_T_F"), t);
    if (kind == VIEW_KIND_SORTER) app_SorterToolbarInit(p);
    if (kind == VIEW_KIND_OUTLINER) app_OutlineFoldControls(p, w);
}

// With a window for each view, the editor's and the master view's windows
// share the presentation's drawing views: the one activated decides which
// of them the drawing areas draw (the other's area would stay empty), and
// its area is drawn again for it.
void app_ViewTrackMaster(Presentation* p, GlxDialog* w, int master, Scene* left) {
    if (left) qve_LeaveSceneEditing(left);
    PresentationViews* pv = p ? qve_ViewsOf(p) : nullptr;
    if (!pv || pv->master_mode == master) return;
    pv->master_mode = master;
    if (GlxDialogItem* area = w ? glx_DialogFindItemNamed(w, "E_DR") : nullptr) glx_ItemInvalidate(area);
}

void app_ViewDeactivate(Presentation* p, GlxDialog* w, int kind) {
    if (!w) return;
    if (kind == VIEW_KIND_MASTER) view_MasterDeactivate(p, w);
    else if (kind == VIEW_KIND_EDITOR) view_EditorDeactivate(p, w);
    else view_RulersForget(w);
}
