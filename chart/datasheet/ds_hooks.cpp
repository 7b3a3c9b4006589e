// ds_hooks.cpp - the datasheet's registration with the presentation model:
// the datasheet record's coder and the datasheet's free function go into
// the chart hooks, leaving the slots of the chart graph and the table as
// they are; and the handler that makes the datasheet window follow the
// current chart.
#include "chart/datasheet/ds_hooks.h"
#include "chart/datasheet/ds_dialog.h"
#include "chart/datasheet/ds_qxdr.h"
#include "chart/datasheet/ds_sheet.h"
#include "core/evt.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"

void ds_RegisterHooks() {
    PresChartHooks hooks = *pres_ChartHooks();
    hooks.datasheet_qxdr_ref = ds_QxdrDatasheet;
    hooks.datasheet_free = ds_FreeDatasheet;
    pres_SetChartHooks(&hooks);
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
