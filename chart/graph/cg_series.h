// cg_series.h - the layout of the series of an axis chart and their
// statistics.
//
// The values of every visible data series become layout points in value
// units: bars are rectangles (x, y, w, h: left edge and base in category and
// value units), lines, areas and scatter points pairs (x, y), hi-lo entries
// six numbers (x, low, w, high - low, third, fourth) held by the first series
// of the group.  The transform of cg_draw.h takes them to the page.
#pragma once

#include <cstdint>

#include "chart/graph/cg_graph.h"

// Statuses of the series steps beyond those of cg_axis.h.
enum {
    ZCH_ERR_NOMEM = 1,          // an allocation failed
    ZCH_ERR_NO_SHEET = 101,     // no cell store, or no used cell
    ZCH_ERR_FEW = 201,          // a hi-lo chart of fewer than 3 columns, or a
                                // series of fewer than two values
    ZCH_ERR_OBJECT = 300,       // a drawing object or group was not made
};

struct SeriesStats {
    double* sortedCopy = nullptr;  // owned
    int16_t count = 0;
    double min = 0, max = 0, range = 0, mean = 0, variance = 0, median = 0;
    double stdDev = 0, stdErr = 0, coefVar = 0;
};

// One code present during a layout and the series that carry it.
struct SeriesGroup {
    uint16_t code = 0;
    int16_t count = 0;
    int16_t* members = nullptr;    // series numbers in series order (owned)
};

// Places of the groups, laid out in this order: areas, bars, lines, scatter,
// hi-lo, pies; the curve line (0x209) has a place of its own after them.
constexpr int ZCH_GROUP_PLACES = 17;

// The place of a code among the groups, or -1 for a code that has none.
int zchGroupPlace(uint16_t code);

// Groups the visible data series (1 up) by place.  groups holds
// ZCH_GROUP_PLACES entries; free them with zchGroupsFree.
int zchGroupSeries(const ChartSeries* series, int count, SeriesGroup* groups);
void zchGroupsFree(SeriesGroup* groups);

// Lays out every group, sets depthSlots and sizes the item slots.  The first
// failing group's status is returned; other groups are still laid out.
int zchSeriesLayoutAll(ChartGraph* graph);

// Bar geometry inside one category slot for b bars.
int SeriesBarDisc(const ChartGraph* graph, const ChartSeries* category,
                  int barsPerSlot, double* barWidth, double* groupWidth,
                  double* gap);
int SeriesLineDisc(const ChartSeries* category, double* halfWidth,
                   double* gap);

// Sums the members' values per category into totals (pointCount entries).
void zchGroupTotals(const ChartGraph* graph, const SeriesGroup* group,
                    double* totals);

// Statistics of one series (the category entry's when number is 0).
int zchSeriesStats(const ChartSeries* category, ChartSeries* series,
                   int number);
// Statistics of the category entry when dirty, then of series `number`.
int zchSeriesStatsUpdate(ChartSeries* table, int number);
void zchStatsFree(ChartSeries* series);
// Welford's running mean and sample variance (0 for fewer than 2 values).
void zchMeanVariance(const double* values, int n, double* mean,
                     double* variance, double* stdDev, int useIndex);
// Shell sort of values ascending; indexes (optional) follow, and are
// reversed afterwards when ascending is 0.
void zchSortFloats(double* values, int16_t* indexes, int n, int ascending);

// The marker character of a series: its own, or the table's for its number
// (numbers past the table's 24 entries start again at entry 1).
uint16_t zchMarkerChar(const ChartSeries* series, int number);

// The transform flags with which a series' values reach the page.
int zchValueTransform(const ChartGraph* graph, const ChartSeries* series);

// 1 when every data series is a line or area series.
int zchAllLines(const ChartGraph* graph);
// 1 when any visible data series is a bar or hi-lo series.
int zchAnyBars(const ChartGraph* graph);
