// cg_chart_internal.h - what the graph's life (cg_chart.cpp) shares with
// the axis chart (cg_axischart.cpp); not for use outside chart/graph.
#pragma once

#include "chart/graph/cg_graph.h"

namespace cgc {

// Forgets the drawing objects of every slot of the graph and its group
// (after they were destroyed or handed on).
void forgetObjects(ChartGraph* g);

}  // namespace cgc
