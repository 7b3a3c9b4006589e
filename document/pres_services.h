// pres_services.h - the services the model offers to the drawing
// subsystem: its texts and chart records, filled into the drawing's host
// table.  The start-up code hands the table over:
//     DrawingHostOps ops{};
//     pres_FillDrawingHostOps(&ops);   // texts and charts
//     ... the raster slots ...
//     dr_SetHostOps(&ops);
#pragma once
#include "drawing/dr_hooks.h"

void pres_FillDrawingHostOps(DrawingHostOps* ops);
