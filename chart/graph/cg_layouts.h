// cg_layouts.h - the records of a chart's number formats, data labels,
// legend and pies, as plain records.
//
// The legend and the pies are laid out by the graph's layout steps; these
// records only hold what a layout made and what the user chose, so that
// the chart records of presentation files (cg_records.h) and the chart
// dialogs can work on them.  Coordinates are page units, y growing
// downward; pie angles are radians unless said otherwise.
#pragma once

#include <cstdint>

#include "chart/graph/cg_graph.h"

// The number formats, data labels and legend (cg_label.h) and the pies
// (cg_pie.h) are the engine's records; the files add the band record.
#include "chart/graph/cg_label.h"
#include "chart/graph/cg_pie.h"

// A band record that an axis layout may refer to in files.  This system
// writes one only to carry the layout's switches that have no field of
// their own (see cg_records.h); a band of another origin is kept as it was
// read, in the layout's noteRecord, and written back.
struct ChartBand {
    ChartSlot slot;
    float rect[4] = {0, 0, 0, 0};
    int32_t word = 0;
    int32_t flag = 0;
    ZCH_FILE_RECORD(ChartBand)
};
ZCH_FILE_RECORD_CHECK(ChartBand);
