// cg_axis.cpp - scales of the chart axes: the automatic scale, manual and
// logarithmic scales, value 0 on the plot, and the tick values.
//
// Every step computes into locals and writes the axis and the layout only
// when it succeeds, so a refused scale leaves the chart as it was.  Scales
// are computed in doubles; data that is NaN or infinite, or whose range
// cannot be split into finite steps, is refused instead of looping.
#include "chart/graph/cg_axis.h"

#include <cfloat>
#include <cmath>

void zchAxisInit(ChartAxis* axis, uint32_t kind)
{
    *axis = ChartAxis{};
    axis->kind = kind;
    axis->minorTicks = kind == ZCH_AXIS_X ? 0 : 1;
}

// ============================================================ the nice scale

// One try of the automatic scale: n intervals of step, from the multiple of
// step at or below low.  Returns the empty fraction above high.
static double niceTry(double low, double high, int n, double step,
                      double* min, double* max)
{
    double lo = std::floor(low / step) * step;
    if (lo > low) lo -= step;  // rounding put the floor above the data
    double hi = lo + n * step;
    *min = lo;
    *max = hi;
    return (hi - high) / (hi - lo);
}

// A step is usable when it is a normal positive number and min + n * step
// stays finite.
static bool stepUsable(double step, double min, int n)
{
    return std::isfinite(step) && step >= DBL_MIN && std::isfinite(min) &&
           std::isfinite(min + n * step);
}

int zchNiceScale(double low, double high, double* min, double* max,
                 double* step)
{
    if (!std::isfinite(low) || !std::isfinite(high)) return ZCH_ERR_BAD_DATA;
    if (high == low) high = low == 0 ? 1 : 2 * low;
    if (!std::isfinite(high)) return ZCH_ERR_BAD_DATA;
    if (high < low) return ZCH_ERR_NO_RANGE;
    // The scale always holds 0.
    if (low > 0) low = 0;
    if (high < 0) high = 0;
    double range = high - low;
    if (!std::isfinite(range) || range < DBL_MIN) return ZCH_ERR_BAD_DATA;
    int e0 = (int)std::floor(std::log10(range));

    static const double multipliers[3] = {1, 2, 5};
    // The first covering try that was not accepted, kept for when no number
    // of intervals up to the cap is accepted.
    bool haveFallback = false;
    double fbMin = 0, fbMax = 0, fbStep = 0;

    for (int n = 3; n <= ZCH_NICE_MAX_INTERVALS; n++) {
        int e = e0;
        int mi = 0;
        bool decreased = false, increased = false;
        double tryMin = 0, tryMax = 0, tryStep = 0, u = -1;
        bool usable = false;
        // Each exponent is left at most once each way between multiplier
        // cycles; the bound only guards against a run of decreases.
        for (int guard = 0; guard < 64; guard++) {
            tryStep = std::pow(10.0, e) * multipliers[mi];
            if (!std::isfinite(tryStep) || tryStep < DBL_MIN) {
                usable = false;
                break;
            }
            u = niceTry(low, high, n, tryStep, &tryMin, &tryMax);
            usable = stepUsable(tryStep, tryMin, n);
            if (!usable) break;
            if (u >= 0 && u <= 0.6) break;
            if (mi < 2) {
                mi++;
                continue;
            }
            if (u > 0.6) {
                if (increased) break;
                e--;
                decreased = true;
            } else {
                if (decreased) break;
                e++;
                increased = true;
            }
            mi = 0;
        }
        if (!usable) continue;
        if (u > 0.03 && u < 0.27) {
            *min = tryMin;
            *max = tryMax;
            *step = tryStep;
            return 0;
        }
        if (!haveFallback && u >= 0) {
            haveFallback = true;
            fbMin = tryMin;
            fbMax = tryMax;
            fbStep = tryStep;
        }
    }
    if (!haveFallback) {
        // One step of the power of ten at or above the range covers it.
        double s = std::pow(10.0, std::ceil(std::log10(range)));
        if (!std::isfinite(s) || s < DBL_MIN) return ZCH_ERR_BAD_DATA;
        fbMin = std::floor(low / s) * s;
        if (fbMin > low) fbMin -= s;
        fbMax = std::ceil(high / s) * s;
        if (fbMax < high) fbMax += s;
        if (!std::isfinite(fbMin) || !std::isfinite(fbMax) || fbMax <= fbMin)
            return ZCH_ERR_BAD_DATA;
        fbStep = s;
    }
    *min = fbMin;
    *max = fbMax;
    *step = fbStep;
    return 0;
}

// ================================================== manual and log scales

int zchCheckManualScale(double min, double max, double step)
{
    if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(step))
        return ZCH_ERR_BAD_MANUAL;
    if (!(min < max) || !(step > 0)) return ZCH_ERR_BAD_MANUAL;
    double span = max - min;
    if (!std::isfinite(span)) return ZCH_ERR_BAD_MANUAL;
    double steps = span / step;
    if (!std::isfinite(steps) || steps + 1 > ZCH_MAX_TICKS)
        return ZCH_ERR_BAD_MANUAL;
    return 0;
}

int zchLogValue(double value, double* out)
{
    if (std::isnan(value) || std::isinf(value)) return ZCH_ERR_BAD_DATA;
    if (!(value > 0)) return ZCH_ERR_LOG_DOMAIN;
    *out = std::log10(value);
    return 0;
}

int zchLogScale(double low, double high, double* min, double* max,
                double* step)
{
    double logLow = 0, logHigh = 0;
    int status = zchLogValue(low, &logLow);
    if (status == 0) status = zchLogValue(high, &logHigh);
    if (status != 0) return status;
    if (high < low) return ZCH_ERR_BAD_DATA;
    // The axis starts at 1 (exponent 0), lower when data lies below 1, and
    // ends at the power of ten above the data.
    double lo = logLow < 0 ? std::floor(logLow) : 0;
    double hi = std::floor(logHigh) + 1;
    if (hi <= lo) hi = lo + 1;
    *min = lo;
    *max = hi;
    *step = 1;
    return 0;
}

// A manual scale whose step is 0 takes the step the automatic scale would
// choose for its range (the axis dialog accepts 0 for "choose for me").
static int manualScale(ChartAxis* next)
{
    if (next->step == 0 && std::isfinite(next->min) && std::isfinite(next->max) && next->min < next->max) {
        double lo = 0, hi = 0, step = 0;
        if (zchNiceScale(next->min, next->max, &lo, &hi, &step) == 0 && step > 0) next->step = step;
    }
    return zchCheckManualScale(next->min, next->max, next->step);
}

// ========================================================== one axis

// The tick steps follow the switches; an axis without minor divisions has
// no minor step.
static void setTickSteps(ChartAxis* axis)
{
    axis->majorStep = axis->majorTicks ? axis->step : 0;
    axis->minorStep = axis->minorTicks && axis->minorCount > 0
                          ? axis->step / axis->minorCount
                          : 0;
}

static int scaleX(AxisLayout* layout, ChartAxis* axis, const ChartRect* plot,
                  const AxisCategories* categories)
{
    double min = axis->min, max = axis->max, step = axis->step;
    if (axis->manual) {
        int status = zchCheckManualScale(min, max, step);
        if (status != 0) return status;
    } else {
        if (!categories) return ZCH_ERR_MISSING;
        min = categories->allLines ? 1 : 0;
        max = categories->count;
        step = 1;
        // One line category (or none) still gets a slot to stand in.
        if (max - min < 1) max = min + 1;
    }
    double span = max - min;
    ChartAxis next = *axis;
    next.min = min;
    next.max = max;
    next.step = step;
    next.span = span;
    AxisLayout place = *layout;
    if (layout->vertical) {
        place.originX = layout->centredX ? plot->x + plot->w / 2 : plot->x;
        next.originX = layout->centredX ? -span / 2 : 0;
        next.originY = 0;
        next.scale = plot->w / span;
    } else {
        place.originY = layout->centredX ? plot->y + plot->h / 2
                                         : plot->y + plot->h;
        next.originY = layout->centredX ? -span / 2 : 0;
        next.originX = 0;
        next.scale = plot->h / span;
    }
    setTickSteps(&next);
    *axis = next;
    *layout = place;
    return 0;
}

static int scaleY1(AxisLayout* layout, ChartAxis* axis, const ChartRect* plot)
{
    ChartAxis next = *axis;
    // Data that never rises above 0 has no logarithm to show.
    if (layout->y1Max <= 0) next.linear = 1;
    int status;
    if (!next.linear) {
        status = zchLogScale(layout->y1Min, layout->y1Max, &next.min,
                             &next.max, &next.step);
        next.minorCount = 10;
    } else if (next.manual) {
        status = manualScale(&next);
    } else {
        status = zchNiceScale(layout->y1Min, layout->y1Max, &next.min,
                              &next.max, &next.step);
    }
    if (status != 0) return status;
    next.span = next.max - next.min;
    AxisLayout place = *layout;
    if (layout->vertical) {
        next.scale = plot->h / next.span;
        place.originY = plot->y + plot->h + next.min * next.scale;
        next.originY = next.min;
        next.originX = 0;
    } else {
        next.scale = plot->w / next.span;
        place.originX = plot->x - next.min * next.scale;
        next.originX = next.min;
        next.originY = 0;
    }
    setTickSteps(&next);
    *axis = next;
    *layout = place;
    return 0;
}

static int scaleY2(AxisLayout* layout, ChartAxis* axis, const ChartRect* plot)
{
    if (!layout->xAxis) return ZCH_ERR_MISSING;
    ChartAxis next = *axis;
    next.linear = 1;  // the second axis has no logarithmic form
    int status = next.manual
                     ? manualScale(&next)
                     : zchNiceScale(layout->y2Min, layout->y2Max, &next.min,
                                    &next.max, &next.step);
    if (status != 0) return status;
    next.span = next.max - next.min;
    next.scale = (layout->vertical ? plot->h : plot->w) / next.span;
    next.originY = 0;
    next.originX = layout->xAxis->span;
    setTickSteps(&next);
    *axis = next;
    return 0;
}

int zchAxisScale(AxisLayout* layout, ChartAxis* axis, const ChartRect* plot,
                 const AxisCategories* categories)
{
    if (!layout || !axis || !plot) return ZCH_ERR_MISSING;
    switch (axis->kind) {
    case ZCH_AXIS_X: return scaleX(layout, axis, plot, categories);
    case ZCH_AXIS_Y1: return scaleY1(layout, axis, plot);
    case ZCH_AXIS_Y2: return scaleY2(layout, axis, plot);
    default: return ZCH_ERR_MISSING;
    }
}

// ============================================================ tick values

int zchAxisTickCount(const ChartAxis* axis)
{
    if (!axis || !(axis->step > 0) || !std::isfinite(axis->step) ||
        !std::isfinite(axis->min) || !std::isfinite(axis->max) ||
        axis->max < axis->min)
        return 0;
    double steps = (axis->max - axis->min) / axis->step;
    if (!std::isfinite(steps) || steps + 1 > ZCH_MAX_TICKS) return 0;
    // A scale of 0 to 1.2 in steps of 0.2 is 5.999... steps in doubles; the
    // end tick is kept when the quotient falls short of a whole number only
    // by rounding.
    return (int)std::floor(steps + 1e-9 * (steps + 1)) + 1;
}

double zchAxisTickPosition(const ChartAxis* axis, int i)
{
    return axis->min + i * axis->step;
}

double zchAxisTickValue(const ChartAxis* axis, int i)
{
    double position = zchAxisTickPosition(axis, i);
    return axis->linear ? position : std::pow(10.0, position);
}
