// ds_hooks.cpp - the datasheet's registration with the presentation model:
// the datasheet record's coder and the datasheet's free function go into
// the chart hooks, leaving the slots of the chart graph and the table as
// they are.
#include "chart/datasheet/ds_hooks.h"
#include "chart/datasheet/ds_qxdr.h"
#include "chart/datasheet/ds_sheet.h"
#include "document/pres_hooks.h"

void ds_RegisterHooks() {
    PresChartHooks hooks = *pres_ChartHooks();
    hooks.datasheet_qxdr_ref = ds_QxdrDatasheet;
    hooks.datasheet_free = ds_FreeDatasheet;
    pres_SetChartHooks(&hooks);
}

// Start-up's datasheet step: the presentation model learns the datasheet's
// record and free function.  The datasheet's own event handlers join here
// when the chart graph that they feed exists.
void ds_RegisterEvents() { ds_RegisterHooks(); }
