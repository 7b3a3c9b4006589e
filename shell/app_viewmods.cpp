// app_viewmods.cpp - the document views in the presentation windows: the
// shell's services handed to the views, the view modules' set-up on each
// new window, their activation when a window shows a view kind and their
// deactivation when it leaves it, and the commands and handlers of the
// view bars (zoom, rulers, placeholder texts, text format controls, edit
// commands, scene effects, colour wells, the draw-tool panel).
//
// The editor's and master's drawing area is painted by the shell's scene
// painting (app_scenepaint.cpp); the rulers read its matrix through the
// views' host table, so ticks, guides and the rulers' origin follow what
// the area shows.
#include "shell/app_viewbars.h"

#include "chart/table/tbl_table.h"
#include "core/evt.h"
#include "document/pres_model.h"
#include "editor/qve_view.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"
#include "shell/app_init.h"
#include "shell/app_mainwin.h"
#include "shell/app_pref.h"
#include "shell/app_scenepaint.h"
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
    EventHandler text_controls[5];
    EventHandler wells[5];
    EventHandler zoom[2];
};
ViewBars g_bars{};

int units_pref() { return pref_Units(); }
int lock_pref() { return pref_Lock(); }
void clear_selection(GlxDialog* w, const char* tag) {
    if (GlxDialogItem* it = w ? glx_DialogFindItemNamed(w, tag) : nullptr) glx_PaletteClearSelection(it);
}
int area_matrix(GlxDialog* w, float m[6]) { return app_ScenePaintMatrix(w, m); }

void cmd_draw_tools(CommandContext*) { tool_CmdDoroZedes(app_MdiContainer()); }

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
    ops.area_matrix = area_matrix;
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
    evt_register(g_bars.text_controls, 5, app_TextControlsHandler);
    g_bars.wells[0] = entry(2, 0, 20);
    g_bars.wells[1] = entry(5, 0, 20);
    g_bars.wells[2] = entry(35, 0, 20);
    g_bars.wells[3] = entry(17, 0, 0);
    g_bars.wells[4] = entry(0, 1, 0);
    evt_register(g_bars.wells, 5, app_ColorWellsHandler);
    g_bars.zoom[0] = entry(29, 0, 0);
    g_bars.zoom[1] = entry(30, 0, 0);
    evt_register(g_bars.zoom, 2, app_ZoomStep);
}

void app_ViewBarsShutdown() {
    if (!g_bars.inited) return;
    app_FontSizeCommit();
    app_SlideTimeCommit();
    evt_unregister(g_bars.text_menus, 4);
    evt_unregister(g_bars.text_controls, 5);
    evt_unregister(g_bars.wells, 5);
    evt_unregister(g_bars.zoom, 2);
    view_SetHostOps(nullptr);
    g_bars = ViewBars{};
}

// ---- the hooks the shell calls (app_init.h) ----------------------------------------------

void app_ViewModulesInit() {
    app_ViewBarsInit();   // the chart engine's hooks among them
    // Table charts after the chart engine: they take kind 9 and hand every
    // other kind on to the engine's placement, records and after-load step.
    tbl_Init();
    tool_MenuPaletteClassInit();
}

void app_ViewModulesShutdown() { app_ViewBarsShutdown(); }

void app_ViewWindowNew(GlxDialog* w) {
    view_EditorInit(w);
    view_MasterInit(w);
    app_TextControlsArm(w);
}

void app_ViewActivate(Presentation* p, GlxDialog* w, int kind) {
    if (!p || !w) return;
    if (PresentationViews* pv = qve_ViewsOf(p)) {
        if (kind == VIEW_KIND_MASTER) pv->master_mode = 1;
        else if (kind == VIEW_KIND_EDITOR) pv->master_mode = 0;
    }
    if (kind == VIEW_KIND_EDITOR || kind == VIEW_KIND_MASTER) {
        view_ShowRulers(w);
        if (GlxMenu* bar = glx_DialogGetMenuBar(w)) {
            int* word = view_RulersWord(p, kind);
            if (const GlxChar* t = app_StringRef(word && *word ? "C_HIDE_RULER" : "C_SHOW_RULER"))
                glx_MenuSetEntryTitle(bar, glx_InternTag("C_MB_VIE_SHRL"), t);
        }
        if (kind == VIEW_KIND_MASTER) view_MasterScheduleRefresh(p);
    } else if (kind == VIEW_KIND_SORTER) {
        app_SorterToolbarInit(p);
    }
}

void app_ViewDeactivate(Presentation* p, GlxDialog* w, int kind) {
    if (!w) return;
    view_RulersForget(w);
    if (kind == VIEW_KIND_MASTER)
        if (PresentationViews* pv = qve_ViewsOf(p)) pv->master_mode = 0;
}
