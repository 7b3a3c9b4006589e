// cg_pie.h - the pie layout: one pie per pair of series entries (labels,
// then values), placed in the chart's bounds, with slice angles, sorting,
// half pies, exploded slices, proportional sizes and the link that expands
// one slice of the first pie into the second.
#pragma once

#include <cstdint>

#include "chart/graph/cg_graph.h"
#include "chart/graph/cg_label.h"

struct Ll2List;

struct PieSlice {
    double cx = 0, cy = 0;
    double start = 0, end = 0;   // radians, counter-clockwise on the page
    double halfSweep = 0;
    double percent = 0;
    ChartSlot slot;
    ChartTextItem nameLabel, valueLabel;  // saved with the slice
    uint32_t hidden = 0;
    uint32_t exploded = 0;
    int16_t explodeDist = 20;    // percent of the radius
    ZCH_FILE_RECORD(PieSlice)
};
ZCH_FILE_RECORD_CHECK(PieSlice);

struct ChartPie {
    uint32_t hidden = 0;
    uint32_t pieType = 0;        // 0 whole, 3 top half, 4 right half
    double cx = 0, cy = 0;
    double startAngle = 0;       // degrees
    double radius = 0;
    int32_t resort = 0;
    uint32_t sortMode = 0;       // 0 none, 1 ascending, 2 descending
    uint32_t spareWord = 0;
    double total = 0;
    uint16_t sliceCount = 0;
    PieSlice* slices = nullptr;  // owned
    int16_t currentSlice = 0;
    int16_t* valueIndex = nullptr;  // owned, per slice
    int16_t* order = nullptr;       // owned, per slice
    ZCH_FILE_RECORD(ChartPie)
};
ZCH_FILE_RECORD_CHECK(ChartPie);

struct PieLink {
    ChartPie* target = nullptr;
    uint16_t slice = 0;
    double line1[4] = {0, 0, 0, 0};
    double line2[4] = {0, 0, 0, 0};
    ChartSlot line1Slot, line2Slot;
    ZCH_FILE_RECORD(PieLink)
};
ZCH_FILE_RECORD_CHECK(PieLink);

struct PieLayout {
    ChartRect area;
    int16_t spareShort = 0;
    uint32_t spareWord1 = 0, spareWord2 = 0;
    uint32_t pieType = 0;
    uint32_t sortMode = 0;
    double startAngle = 0;
    int16_t tilt = 100;
    uint32_t proportional = 0;
    double radius = 0;
    int16_t depth = 20;
    uint32_t spareWord3 = 0;
    uint32_t linkOn = 0;
    PieLink* link = nullptr;     // owned
    uint32_t spareWords[6] = {0, 0, 0, 0, 0, 0};
    uint16_t pieCount = 0;
    ChartPie* pieList = nullptr; // owned
    int16_t currentPie = 0;
    ChartNumFormat valueFormat, percentFormat;
    ZCH_FILE_RECORD(PieLayout)
};
ZCH_FILE_RECORD_CHECK(PieLayout);

int zchPieChartSetup(ChartGraph* graph);
int zchPieChartRelayout(ChartGraph* graph, int mode);
int zchPieChartGenerate(ChartGraph* graph);
void zchPiesFree(ChartGraph* graph);
int zchPieAllCreate(ChartGraph* graph);
int zchPieSlicesFromSeries(ChartGraph* graph, ChartPie* pie, int number);
int zchPieAllLayout(ChartGraph* graph);
void zchPiePlace(ChartGraph* graph, double maxTotal);
void zchPieFit(ChartPie* pie, const ChartRect* rect);
int zchPieAngles(ChartGraph* graph, const ChartSeries* values, ChartPie* pie, int linkFirst);
int zchPieLinkSet(PieLayout* layout, int pieIndex, int slice, int* changed);
int PieAllGenerate(ChartGraph* graph, Ll2List* list);
