// cg_axis.h - the axes of a data chart and their scales, as plain records.
//
// An axis chart has an x axis along which the categories lie, a first value
// axis (Y1) and, on request, a second one (Y2).  This header holds the axis
// records and the pure layout steps: the automatic ("nice") scale of a value
// axis from its data extremes, fixed manual scales, logarithmic axes, the
// placement of value 0 on the plot and the values of the tick labels.
// Nothing here draws.
//
// Invariants after a successful zchAxisScale: min < max, step > 0, every
// number finite, span = max - min, and the tick count is bounded by
// ZCH_MAX_TICKS.  A failed call leaves the axis and the layout as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "kit/glx_mem.h"
#include "kit/glx_string.h"

struct DrawObject;
struct AttrSet;
struct ChartNumFormat;

// Statuses of the axis steps (0 is success).
enum {
    ZCH_ERR_MISSING = -1,      // no axis given, or no data to scale from
    ZCH_ERR_NO_RANGE = 103,    // every value is the same negative number
    ZCH_ERR_BAD_DATA = 104,    // NaN or infinite data, or a range too wide or
                               // too narrow for a scale in doubles
    ZCH_ERR_LOG_DOMAIN = 105,  // a logarithmic axis met a value at or below 0
    ZCH_ERR_BAD_MANUAL = 106,  // a manual scale that is not finite, empty,
                               // reversed or has too many steps
};

// Tick labels an axis may carry; nice scales stay far below it, and a manual
// scale that would need more is refused.
constexpr int ZCH_MAX_TICKS = 1000;

// Intervals the automatic scale tries at most before it takes its best
// covering try.
constexpr int ZCH_NICE_MAX_INTERVALS = 64;

enum { ZCH_AXIS_X = 0, ZCH_AXIS_Y1 = 1, ZCH_AXIS_Y2 = 2 };

// The chart's records share one heap with the file coder: a record (or an
// array of them) that a file made, zeroed by glx_MemTryAllocZeroed, is
// freed by the engine's delete, and a record the engine made by the file
// coder's clean-up.  Each record that a file may hold takes these
// allocation functions; being trivially destructible, its arrays carry no
// length cookie, so new[] and glx_Mem blocks are the same.
#define ZCH_FILE_RECORD(T)                                                                              \
    static void* operator new(std::size_t n) { return glx_MemAllocZeroed(n); }                         \
    static void* operator new[](std::size_t n) { return glx_MemAllocZeroed(n); }                       \
    static void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return glx_MemTryAllocZeroed(n); } \
    static void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return glx_MemTryAllocZeroed(n); } \
    static void* operator new(std::size_t, void* where) noexcept { return where; }                     \
    static void operator delete(void* p) noexcept { glx_MemFree(p); }                                  \
    static void operator delete[](void* p) noexcept { glx_MemFree(p); }                                \
    static void operator delete(void* p, const std::nothrow_t&) noexcept { glx_MemFree(p); }           \
    static void operator delete[](void* p, const std::nothrow_t&) noexcept { glx_MemFree(p); }

#define ZCH_FILE_RECORD_CHECK(T) \
    static_assert(std::is_trivially_destructible_v<T>, #T " is freed as a plain block")

// A rectangle in page units: x, y the top-left corner, y growing downward.
struct ChartRect {
    double x = 0, y = 0, w = 0, h = 0;
};

// The link between a chart item and the drawing object made for it.
struct ChartSlot {
    DrawObject* object = nullptr;  // made at the last layout (not saved)
    AttrSet* attrs = nullptr;  // the user's attributes for the item (owned)
    AttrSet* attrs2 = nullptr; // saved with the slot, otherwise unused
    int16_t slotFlags = 0;
    ZCH_FILE_RECORD(ChartSlot)
};
ZCH_FILE_RECORD_CHECK(ChartSlot);

// A text of the chart at a point: value units for tick labels and axis
// titles, page units for the chart's title and the legend's names.
struct ChartTextItem {
    ChartSlot slot;
    GlxChar* text = nullptr;       // owned
    double x = 0, y = 0;
    ZCH_FILE_RECORD(ChartTextItem)
};
ZCH_FILE_RECORD_CHECK(ChartTextItem);

struct ChartAxis {
    uint32_t kind = ZCH_AXIS_X;  // ZCH_AXIS_*
    ChartSlot lineSlot;          // the axis line and its ticks
    double originX = 0;          // where this axis lies along the other axis,
    double originY = 0;          // in the other axis' value units
    double span = 0;             // max - min
    uint32_t linear = 1;         // 1 linear, 0 logarithmic
    uint32_t majorPos = 1;       // ticks 0 inside, 1 outside, 2 both, 3 none
    uint32_t minorPos = 1;
    uint32_t manual = 0;         // 1: min, max and step are the user's
    double max = 0, min = 0, step = 0;
    double majorStep = 0;        // step when majorTicks, else 0
    double minorStep = 0;        // step / minorCount when minorTicks, else 0
    double spare = 0;
    int16_t minorCount = 5;      // minor divisions of a major step (0 to 20)
    double scale = 0;            // page units per value unit
    uint32_t majorTicks = 1;
    uint32_t minorTicks = 1;
    uint32_t labelsOn = 1;
    uint32_t labelPos = 1;       // 0 staggered, 1 horizontal, 2 angled
    int16_t labelAngle = 0;
    uint32_t spareWord = 0;
    uint32_t gridOn = 0;
    uint32_t gridStyle = 0;      // 0 dash-dot, 1 solid, 2 dash, 3 dot
    ChartTextItem title;         // axis title (value units)
    ChartNumFormat* labelFormat = nullptr; // tick labels' format (owned)
    ChartTextItem* tickLabels = nullptr;   // owned, tickCount entries
    uint16_t tickCount = 0;
    ChartSlot* gridSlot = nullptr;         // owned
    ZCH_FILE_RECORD(ChartAxis)
};
ZCH_FILE_RECORD_CHECK(ChartAxis);

// The goal band: a rectangle across the plot between two values.
struct GoalBand {
    ChartSlot slot;
    double upper = 0, lower = 0;
    double rect[4] = {0, 0, 0, 0};  // value units, remade at each relayout
    ZCH_FILE_RECORD(GoalBand)
};
ZCH_FILE_RECORD_CHECK(GoalBand);

struct AxisLayout {
    double originX = 0;          // page position of the value origin
    double originY = 0;
    uint32_t vertical = 1;       // 1 values upward; 0 bars to the right
    uint32_t centredX = 0;       // category axis centred on the plot
    int16_t barWidth = 80;       // percent of a category slot, 1 to 100
    int16_t barOverlap = 20;     // percent of a bar, 0 to 100
    uint32_t labelsOn = 1;
    uint32_t missingAsNA = 1;
    ChartAxis* xAxis = nullptr;
    ChartAxis* y1Axis = nullptr;
    uint32_t y2On = 0;
    ChartAxis* y2Axis = nullptr;
    double y1Max = 0, y1Min = 0; // data extremes of the series on Y1
    double y2Max = 0, y2Min = 0; // and on Y2
    void* noteRecord = nullptr;  // saved in files, not used by the engine
    uint32_t goalOn = 0;
    GoalBand* goal = nullptr;    // owned
    ZCH_FILE_RECORD(AxisLayout)
};
ZCH_FILE_RECORD_CHECK(AxisLayout);

// The category facts the x axis scales from.
struct AxisCategories {
    int count = 0;               // values of the category column
    int allLines = 0;            // 1: every data series is a line or area
};

// Fills *axis with the defaults of an axis of the given kind.
void zchAxisInit(ChartAxis* axis, uint32_t kind);
// The one way an axis is made and freed (the layout, the series dialog's
// second axis, an axis a file lacks): a new axis of the kind with its
// defaults, label format and grid slot, or null; and its freeing with
// everything it holds (null accepted).  Objects drawn for the axis stop
// reporting to it.
ChartAxis* zchAxisNew(uint32_t kind);
void zchAxisFree(ChartAxis* axis);

// The automatic scale for data between low and high: a min and max that hold
// the data and 0, split into 3 or more intervals of 1, 2 or 5 times a power
// of ten.  Returns 0, ZCH_ERR_NO_RANGE or ZCH_ERR_BAD_DATA (outputs then
// untouched).
[[nodiscard]] int zchNiceScale(double low, double high, double* min,
                               double* max, double* step);

// Checks a manual scale: finite, min < max, step > 0 and at most
// ZCH_MAX_TICKS ticks.  Returns 0 or ZCH_ERR_BAD_MANUAL.
[[nodiscard]] int zchCheckManualScale(double min, double max, double step);

// The logarithmic scale for positive data between low and high, in powers of
// ten: min and max are exponents, step 1.  Returns 0, or ZCH_ERR_LOG_DOMAIN
// when low is at or below 0, ZCH_ERR_BAD_DATA when not finite.
[[nodiscard]] int zchLogScale(double low, double high, double* min,
                              double* max, double* step);

// log10 of a value on a logarithmic axis; ZCH_ERR_LOG_DOMAIN for a value at
// or below 0 (or NaN), *out untouched.
[[nodiscard]] int zchLogValue(double value, double* out);

// Scales one axis by its kind onto the plot rectangle, from the layout's
// extremes (value axes) or the categories (x axis); Y2 is placed at the far
// end of the x axis, so x is scaled first.  Sets majorStep and minorStep
// from the tick switches.  On failure nothing changes.
[[nodiscard]] int zchAxisScale(AxisLayout* layout, ChartAxis* axis,
                               const ChartRect* plot,
                               const AxisCategories* categories);

// Number of tick labels of a scaled axis (the major steps from min to max,
// both ends included); 0 for an axis without a usable scale.
int zchAxisTickCount(const ChartAxis* axis);

// The value tick label i stands for: min + i * step, or 10 to that power on a
// logarithmic axis.
double zchAxisTickValue(const ChartAxis* axis, int i);

// The value position of tick label i along the axis: min + i * step.
double zchAxisTickPosition(const ChartAxis* axis, int i);
