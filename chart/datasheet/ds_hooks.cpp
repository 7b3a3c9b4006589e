// ds_hooks.cpp - the datasheet's registration with the presentation model:
// the datasheet record's coder and the datasheet's free function go into
// the chart hooks, leaving the slots of the chart graph and the table as
// they are; the drawing's chart notification, whose edit request opens a
// data chart's datasheet; and the handler that makes the datasheet window
// follow the current chart.
#include "chart/datasheet/ds_hooks.h"
#include "chart/datasheet/ds_dialog.h"
#include "chart/datasheet/ds_qxdr.h"
#include "chart/datasheet/ds_sheet.h"
#include "core/evt.h"
#include "document/pres_hooks.h"
#include "drawing/dr_hooks.h"
#include "drawing/ob_object.h"
#include "document/pres_model.h"

namespace {

void (*g_next_notify)(SceneChart*, uint32_t, int32_t, int) = nullptr;

// A chart object's notifications.  An edit request on a data chart (a
// double click on it, or the editor's Edit) makes it the current chart and
// opens its datasheet, as the effects bar's command does; a chart locked
// against changes opens nothing.  Whatever was registered before goes first.
void chart_notify(SceneChart* c, uint32_t flags, int32_t arg, int locked) {
    if (g_next_notify) g_next_notify(c, flags, arg, locked);
    if (!(flags & NT_EDIT) || arg != 1 || locked || !c || !ds_IsDataChart(c->kind)) return;
    Presentation* p = pres_Current();
    if (p && pres_SceneOfChart(p, c) && pres_CurrentChart(p) != c) pres_SetCurrentChart(p, c);
    Datasheet* d = static_cast<Datasheet*>(c->content);
    if (ds_OpenDatasheet(&d, nullptr, ds_KindOfChart(c->kind), 0, 1) == 0) c->content = d;
}

}  // namespace

void ds_RegisterHooks() {
    PresChartHooks hooks = *pres_ChartHooks();
    hooks.datasheet_qxdr_ref = ds_QxdrDatasheet;
    hooks.datasheet_free = ds_FreeDatasheet;
    pres_SetChartHooks(&hooks);
    DrawingHostOps ops = *dr_HostOps();
    if (ops.chart_notify != chart_notify) {
        g_next_notify = ops.chart_notify;
        ops.chart_notify = chart_notify;
        dr_SetHostOps(&ops);
    }
}

// The handler's entry on the event bus lives as long as the process (the
// bus keeps a pointer to it).
static EventHandler g_current_chart[1] = {
    {.registered = 0, .priority = 0, .category = PRES_EVT_CATEGORY, .code = PRES_EVT_CURRENT_CHART,
     .subject = nullptr, .context = nullptr},
};

// 15/62, the current chart changed (the event's context is the
// presentation): a data chart's datasheet is bound to the window, made
// when the chart has none, without sample data and without showing the
// window.  The event always goes on.
int ds_CurrentChartChanged(EventRecord* e) {
    Presentation* p = e ? static_cast<Presentation*>(e->context) : nullptr;
    SceneChart* c = p ? pres_CurrentChart(p) : nullptr;
    if (c && ds_IsDataChart(c->kind)) {
        Datasheet* d = static_cast<Datasheet*>(c->content);
        if (ds_OpenDatasheet(&d, nullptr, ds_KindOfChart(c->kind), 0, 0) == 0) c->content = d;
    }
    return 1;
}

// Start-up's datasheet step: the presentation model learns the datasheet's
// record and free function, and the window follows the current chart.
void ds_RegisterEvents() {
    ds_RegisterHooks();
    if (!g_current_chart[0].registered) evt_register(g_current_chart, 1, ds_CurrentChartChanged);
}

void ds_UnregisterEvents() {
    if (g_current_chart[0].registered) evt_unregister(g_current_chart, 1);
}
