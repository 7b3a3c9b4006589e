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

struct GlxNumFormat;

// The number format of tick labels, data labels and slice labels.
struct ChartNumFormat {
    uint32_t kind = 0;          // 0 general, 1 fixed, 2 grouped, 3 currency,
                                // 4 percent, 5 scientific, 6 reciprocal
    uint16_t decimals = 0;
    float multiplier = 1;       // the value is multiplied by it first
    GlxChar* prefixText = nullptr;  // owned; saved, not used by the engine
    GlxChar* suffixText = nullptr;  // owned; saved, not used by the engine
    GlxNumFormat* kitFormat = nullptr;  // built from kind and decimals
};

// One data label of a series: an item at a point in value units.
struct DataLabel {
    ChartSlot slot;
    GlxChar* text = nullptr;    // owned
    double x = 0, y = 0;
};

struct LegendLayout {
    int32_t horizontal = 1;     // 1 entries in a row, 0 in a column
    uint32_t frameOn = 1;
    uint32_t shadowOn = 0;
    double x = 0, y = 0, w = 0, h = 0;
    ChartSlot frameSlot;
    ChartSlot* swatchSlots = nullptr;   // owned, count entries
    ChartTextItem* names = nullptr;     // owned, count entries
    double* swatchPoints = nullptr;     // owned, 2 numbers per entry
    int16_t count = 0;
};

struct PieSlice {
    double cx = 0, cy = 0;
    double start = 0, end = 0, halfSweep = 0, percent = 0;
    ChartSlot slot;
    ChartTextItem nameLabel;
    ChartTextItem valueLabel;
    uint32_t hidden = 0;
    uint32_t exploded = 0;
    int16_t explodeDist = 20;   // percent of the radius
};

struct ChartPie {
    uint32_t hidden = 0;
    uint32_t pieType = 0;
    double cx = 0, cy = 0;
    double startAngle = 0;      // degrees
    double radius = 0;
    int32_t resort = 0;
    uint32_t sortMode = 0;
    uint32_t spareWord = 0;
    double total = 0;
    uint16_t sliceCount = 0;
    PieSlice* slices = nullptr;         // owned
    int16_t currentSlice = 0;
    int16_t* valueIndex = nullptr;      // owned, sliceCount entries
    int16_t* order = nullptr;           // owned, sliceCount entries
};

struct PieLink {
    ChartPie* target = nullptr;  // the pie the slice expands into (not owned)
    uint16_t slice = 0;
    double line1[4] = {0, 0, 0, 0};
    double line2[4] = {0, 0, 0, 0};
    ChartSlot line1Slot;
    ChartSlot line2Slot;
};

struct PieLayout {
    ChartRect area;
    int16_t spareShort = 0;
    uint32_t spareWord1 = 0, spareWord2 = 0;
    uint32_t pieType = 0;       // 0 whole, 3 top half, 4 right half
    uint32_t sortMode = 0;      // 0 unsorted, 1 ascending, 2 descending
    double startAngle = 0;      // degrees
    int16_t tilt = 100;         // percent: 100, 85, 65 or 50
    uint32_t proportional = 0;
    double radius = 0;
    int16_t depth = 20;         // 15, 20 or 25
    uint32_t spareWord3 = 0;
    uint32_t linkOn = 0;
    PieLink* link = nullptr;    // owned
    uint32_t spareWords[6] = {0, 0, 0, 0, 0, 0};
    uint16_t pieCount = 0;
    ChartPie* pieList = nullptr;        // owned
    int16_t currentPie = 0;
    ChartNumFormat valueFormat;
    ChartNumFormat percentFormat;
};

// A band record that an axis layout may refer to in files.  This system
// writes one only to carry the layout's switches that have no field of
// their own (see cg_records.h); a band of another origin is kept as it was
// read, in the layout's noteRecord, and written back.
struct ChartBand {
    ChartSlot slot;
    float rect[4] = {0, 0, 0, 0};
    int32_t word = 0;
    int32_t flag = 0;
};
