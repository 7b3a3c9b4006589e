// cg_label.h - names, labels and values read from a chart's datasheet, the
// chart's number formats and number text, the data labels at bars and
// points, and the legend.
#pragma once

#include <cstdint>

#include "chart/graph/cg_graph.h"

struct CellStore;
struct Ll2List;

// A number format of tick labels, data labels and pie labels.
struct ChartNumFormat {
    uint32_t kind = 0;        // 0 general, 1 fixed, 2 grouped with (negatives),
                              // 3 currency, 4 percent, 5 scientific, 6 reciprocal
    uint16_t decimals = 0;
    double multiplier = 1;
    GlxChar* prefixText = nullptr;  // owned; saved, not used by the engine
    GlxChar* suffixText = nullptr;  // owned; saved, not used by the engine
    void* kitFormat = nullptr;      // unused: the text is written here
    ZCH_FILE_RECORD(ChartNumFormat)
};
ZCH_FILE_RECORD_CHECK(ChartNumFormat);

struct DataLabel {
    ChartSlot slot;
    GlxChar* text = nullptr;        // owned
    double x = 0, y = 0;            // value units
    ZCH_FILE_RECORD(DataLabel)
};
ZCH_FILE_RECORD_CHECK(DataLabel);

struct LegendLayout {
    int32_t horizontal = 1;         // entries in a row (positions 1 and 2)
    uint32_t frameOn = 1;
    uint32_t shadowOn = 0;
    double x = 0, y = 0, w = 0, h = 0;
    ChartSlot frameSlot;
    ChartSlot* swatchSlots = nullptr;   // owned, count entries
    ChartTextItem* names = nullptr;     // owned, count entries
    double* swatchPoints = nullptr;     // owned, 2 per entry
    int16_t count = 0;
    int16_t* entrySeries = nullptr;     // owned: the series of each entry
    ZCH_FILE_RECORD(LegendLayout)
};
ZCH_FILE_RECORD_CHECK(LegendLayout);

// ---- number formats and number text ----------------------------------
ChartNumFormat* zchNumFormatNew(uint32_t kind, int decimals, double multiplier,
                                const GlxChar* prefix, const GlxChar* suffix);
void zchNumFormatFree(ChartNumFormat* format);
// The text of a value in a format (general with two decimals when format
// is null); null only when memory runs out.
GlxChar* zchNumberText(double value, const ChartNumFormat* format);
// Rounds to n fraction digits (x unchanged when the scaling would pass
// 2^32); halves away from zero.
double zchRoundDecimals(double x, int n);
// Rounds to n + 1 significant digits.
double zchRoundSignificant(double x, int n);

// ---- the sheet ----------------------------------------------------------
// Reads names, labels and values of series entries first..end-1 from the
// cell store; *pointCount gets the category count.
int zchSheetLabelsValues(const CellStore* store, ChartSeries* series, int first, int end,
                         int* pointCount, uint16_t code);
void zchValuesFree(SeriesValues* values);

// The number at (series, index) or the text (index -1: the series' name);
// 1 when out of range or of the other kind, else 0.
int zchSheetNumber(const ChartGraph* graph, int series, int index, double* out);
int zchSheetText(const ChartGraph* graph, int series, int index, const GlxChar** out);

// ---- data labels ----------------------------------------------------------
int zchDataLabelsAll(ChartGraph* graph, int atSetup);
int zchDataLabelsGenerate(ChartGraph* graph, Ll2List* list);
void zchDataLabelsFree(ChartSeries* series);
void zchLabelDirection(int angle, double* dx, double* dy);
void zchLabelAlign(const ChartGraph* graph, const ChartSeries* series, const DataLabel* label,
                   int* mode, int* hAlign, int* vAlign);

// ---- legend --------------------------------------------------------------
int zchLegendEntries(ChartGraph* graph, int setHorizontal, uint32_t frameOn);
int zchLegendGeometry(ChartGraph* graph);
// The legend spacing's scale for the chart's size: 1 at 600 x 450 and above.
double zchLegendScale(const ChartGraph* graph);
int zchLegendGenerate(ChartGraph* graph, Ll2List* list);
void zchLegendFree(ChartGraph* graph);
// The longest name among the visible data series, in characters.
int zchLongestName(const ChartGraph* graph);
