// cg_axischart.cpp - the axis chart: its axes, their extremes and tick
// labels, the drawing of the axes and the series, and the chart's layout
// from set-up to relayout.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chart/graph/cg_axis.h"
#include "chart/graph/cg_chart_internal.h"
#include "chart/graph/cg_draw.h"
#include "chart/graph/cg_graph.h"
#include "chart/graph/cg_label.h"
#include "chart/graph/cg_series.h"
#include "chart/graph/cg_text.h"
#include "core/ll2.h"
#include "document/pres_model.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "kit/glx_mem.h"
#include "text/txt_record.h"

// ============================================================ axes

ChartAxis* zchAxisNew(uint32_t kind)
{
    auto* a = new (std::nothrow) ChartAxis;
    if (!a) return nullptr;
    // zchAxisInit overwrites the whole record, so it has to run before the label format, grid slot
    // and title are attached; run later, it would lose those pointers.
    zchAxisInit(a, kind);
    a->labelFormat = zchNumFormatNew(0, 0, 1, nullptr, nullptr);
    a->gridSlot = new (std::nothrow) ChartSlot;
    if (kind == ZCH_AXIS_Y1) a->title.text = glx_StringTryFromNative("Y1 AXIS");
    // Only Y1 must have a title text here. The other kinds start with a null title, which
    // axisLabelsGenerate takes as no title to draw.
    if (!a->labelFormat || !a->gridSlot || (kind == ZCH_AXIS_Y1 && !a->title.text)) {
        zchNumFormatFree(a->labelFormat);
        delete a->gridSlot;
        glx_StringFree(a->title.text);
        delete a;
        return nullptr;
    }
    return a;
}

// Resets tickLabels to null and tickCount to 0 after freeing, so the axis can be relabelled or
// freed again straight away. Each text is freed before the array that holds its pointer.
static void tickLabelsFree(ChartAxis* a)
{
    for (int i = 0; i < a->tickCount; i++) {
        glx_StringFree(a->tickLabels[i].text);
        zchSlotClear(&a->tickLabels[i].slot);
    }
    delete[] a->tickLabels;
    a->tickLabels = nullptr;
    a->tickCount = 0;
}

// The observers are removed first, while the slots still exist, because a slot's address is what
// identifies it to the drawing object. Only then are the texts, the attributes and the records
// holding the slots released.
void zchAxisFree(ChartAxis* a)
{
    if (!a) return;
    // Objects still standing for the axis stop telling its slots.
    for (ChartSlot* slot : {&a->title.slot, &a->lineSlot, a->gridSlot})
        if (slot && slot->object) ob_RemoveObserver(slot->object, slot);
    for (int i = 0; a->tickLabels && i < a->tickCount; i++)
        if (a->tickLabels[i].slot.object) ob_RemoveObserver(a->tickLabels[i].slot.object, &a->tickLabels[i].slot);
    glx_StringFree(a->title.text);
    zchSlotClear(&a->title.slot);
    zchSlotClear(&a->lineSlot);
    if (a->gridSlot) zchSlotClear(a->gridSlot);
    delete a->gridSlot;
    zchNumFormatFree(a->labelFormat);
    tickLabelsFree(a);
    delete a;
}

// Accepts a null graph or one without axes, and leaves g->axes null, so a repeated call does
// nothing. zchAxesNew relies on this both to drop an old layout and to undo a half-made one.
void zchAxesFree(ChartGraph* g)
{
    AxisLayout* a = g ? g->axes : nullptr;
    if (!a) return;
    zchAxisFree(a->xAxis);
    zchAxisFree(a->y1Axis);
    zchAxisFree(a->y2Axis);
    if (a->goal) {
        zchSlotClear(&a->goal->slot);
        delete a->goal;
    }
    glx_MemFree(a->noteRecord);
    delete a;
    g->axes = nullptr;
}

// Points each series at the axis record it is measured on. A series that asks for Y2 falls back to
// Y1 while the second axis is switched off or not made yet, and any other unknown index also means
// Y1. The pointers are borrowed from the layout and are set again whenever extremes are taken.
int zchBindSeriesAxes(ChartGraph* g)
{
    AxisLayout* a = g->axes;
    if (!a || !a->xAxis || !a->y1Axis || !g->series || g->seriesCount < 1) return ZCH_ERR_MISSING;
    for (int i = 0; i < g->seriesCount; i++) {
        ChartSeries* s = &g->series[i];
        switch (s->axisIndex) {
        case ZCH_AXIS_X: s->axis = a->xAxis; break;
        case ZCH_AXIS_Y2: s->axis = a->y2On && a->y2Axis ? a->y2Axis : a->y1Axis; break;
        default: s->axis = a->y1Axis; break;
        }
    }
    return 0;
}

// Finds the data range of one value axis and stores it in the layout for the scaling step. Series
// of variant 0x06 are added up per category, the others contribute the min and max of their
// statistics. With no matching series the range stays 0 to 0, which the automatic scale turns into
// 0 to 1.2 in steps of 0.2.
int zchAxisExtremes(ChartGraph* g, int axisIndex)
{
    int st = zchBindSeriesAxes(g);
    if (st != 0) return st;
    double* stack = nullptr;
    double sMin = 0, sMax = 0, lo = 0, hi = 0;
    bool haveStats = false, haveStack = false;
    for (int i = 0; i < g->seriesCount; i++) {
        ChartSeries* s = &g->series[i];
        // The kind of the bound axis is compared, not the series' own axisIndex, so a Y2 series
        // that fell back to Y1 widens the Y1 range. Only values of kind 3 are read as doubles.
        if (!s->axis || int(s->axis->kind) != axisIndex || !s->values || s->values->kind != 3) continue;
        if (zchCodeVariant(s->code) == 0x06) {
            if (!stack) {
                // The block must start zeroed because the totals are accumulated in it. A point
                // count of 0 still asks for one element.
                stack = static_cast<double*>(
                    glx_MemTryAllocZeroed(sizeof(double) * (g->pointCount > 0 ? g->pointCount : 1)));
                if (!stack) return ZCH_ERR_NOMEM;
            }
            haveStack = true;
            const double* v = static_cast<const double*>(s->values->data);
            // Only positive values add to the total, so stacked values 3, -2 and 4 in one category
            // give 7. A NaN fails the comparison and is left out too. The loop stops at the
            // shorter of the category count and the column.
            for (int k = 0; k < g->pointCount && k < s->values->count; k++)
                if (v[k] > 0) stack[k] += v[k];
            continue;
        }
        if (!s->stats) {
            glx_MemFree(stack);
            return ZCH_ERR_MISSING;
        }
        if (!haveStats) lo = s->stats->min, hi = s->stats->max, haveStats = true;
        else lo = std::fmin(lo, s->stats->min), hi = std::fmax(hi, s->stats->max);
    }
    if (haveStack)
        for (int k = 0; k < g->pointCount; k++) {
            sMin = std::fmin(sMin, stack[k]);
            sMax = std::fmax(sMax, stack[k]);
        }
    glx_MemFree(stack);
    // The last series decides for the whole chart. Variant 0x06 joins the totals with the range of
    // the unstacked series, and variant 0x03 fixes the range at 0 to 100 whatever the data holds.
    int lastVariant = g->seriesCount > 0 ? zchCodeVariant(g->series[g->seriesCount - 1].code) : 0;
    if (lastVariant == 0x06 && haveStack) {
        if (haveStats) sMin = std::fmin(sMin, lo), sMax = std::fmax(sMax, hi);
        lo = sMin, hi = sMax;
    } else if (lastVariant == 0x03) {
        lo = 0, hi = 100;
    } else if (!haveStats && haveStack) {
        lo = sMin, hi = sMax;
    }
    if (axisIndex == ZCH_AXIS_Y1) g->axes->y1Min = lo, g->axes->y1Max = hi;
    else g->axes->y2Min = lo, g->axes->y2Max = hi;
    return 0;
}

// Needs plotRect and the extremes to be current, since the scales are page units per value unit.
// Each axis is written only when its own scale succeeds, so after a failure the axes scaled before
// it keep their new scale.
int zchAxesScale(ChartGraph* g)
{
    AxisLayout* a = g->axes;
    if (!a || !a->xAxis || !a->y1Axis) return ZCH_ERR_MISSING;
    AxisCategories cat;
    cat.count = g->pointCount;
    cat.allLines = zchAllLines(g);
    int st = zchAxisScale(a, a->xAxis, &g->plotRect, &cat);
    if (st == 0) st = zchAxisScale(a, a->y1Axis, &g->plotRect, &cat);
    if (st == 0 && a->y2On && a->y2Axis) st = zchAxisScale(a, a->y2Axis, &g->plotRect, &cat);
    return st;
}

// Replaces the chart's axes with a new set, already scaled for Y1. On any failure g->axes ends up
// null, and a chart without series fails with ZCH_ERR_MISSING when its extremes are taken.
int zchAxesNew(ChartGraph* g, int vertical)
{
    zchAxesFree(g);
    auto* a = new (std::nothrow) AxisLayout;
    if (!a) return ZCH_ERR_NOMEM;
    a->vertical = vertical ? 1 : 0;
    // The layout is attached to the graph before its axes are made, so that zchAxesFree can reach
    // and release whatever exists when a later step fails.
    g->axes = a;
    a->xAxis = zchAxisNew(ZCH_AXIS_X);
    a->y1Axis = zchAxisNew(ZCH_AXIS_Y1);
    if (!a->xAxis || !a->y1Axis) {
        zchAxesFree(g);
        return ZCH_ERR_NOMEM;
    }
    // Series 0 is the category column, so its name titles the x axis. A failed copy is not an
    // error; the axis then has no title.
    if (g->series && g->series[0].name) a->xAxis->title.text = glx_StringTryDup(g->series[0].name);
    int st = zchAxisExtremes(g, ZCH_AXIS_Y1);
    if (st == 0) st = zchAxesScale(g);
    if (st != 0) zchAxesFree(g);
    return st;
}

// Makes the second value axis when it is switched on and missing.
static int ensureY2(ChartGraph* g)
{
    AxisLayout* a = g->axes;
    // An axis that exists is kept as it is, so its settings survive being switched off and on. A
    // new one holds only defaults and has no scale until extremes and scaling have run.
    if (!a->y2On || a->y2Axis) return 0;
    a->y2Axis = zchAxisNew(ZCH_AXIS_Y2);
    return a->y2Axis ? 0 : ZCH_ERR_NOMEM;
}

// Rebuilds the tick labels and title positions in value units, from spans, origins and steps that
// must already be scaled. On failure the labels rebuilt so far stay attached to their axes, which
// own them.
int zchTickLabels(ChartGraph* g)
{
    AxisLayout* a = g->axes;
    if (!a || !a->xAxis || !a->y1Axis) return ZCH_ERR_MISSING;
    ChartAxis* x = a->xAxis;
    // The category origin is kept in originX for upright charts and in originY for bars to the
    // right. On a centred axis it is minus half the span: with a span of 5 it is -2.5, which puts
    // the title at 2.5.
    double catStart = a->vertical ? x->originX : x->originY;
    x->title.x = catStart + x->span;
    x->title.y = 0;
    // The old labels go even when labels are switched off, so tickCount drops to 0 and nothing
    // stale is drawn.
    tickLabelsFree(x);
    if (x->labelsOn && g->pointCount > 0 && g->series && g->series[0].values) {
        int n = g->pointCount;
        x->tickLabels = new (std::nothrow) ChartTextItem[n];
        if (!x->tickLabels) return ZCH_ERR_NOMEM;
        x->tickCount = uint16_t(n);
        bool lines = zchAllLines(g) && !zchAnyBars(g);
        const SeriesValues* v = g->series[0].values;
        for (int k = 0; k < n; k++) {
            ChartTextItem* t = &x->tickLabels[k];
            // Without bars a category lies on its point, otherwise in the middle of its slot: the
            // third category (k = 2) is labelled at 2 or at 2.5.
            t->x = lines ? k : k + 0.5;
            t->y = 0;
            if (v->kind == 1 && k < v->count) t->text = glx_StringTryDup(static_cast<GlxChar**>(v->data)[k]);
            else if (v->kind == 3 && k < v->count)
                t->text = zchNumberText(static_cast<const double*>(v->data)[k], x->labelFormat);
            // Categories beyond the end of the column, values of another kind and failed
            // conversions get an empty text, so the label count still matches the categories.
            if (!t->text) t->text = glx_StringTryFromNative("");
        }
    }
    for (ChartAxis* y : {a->y1Axis, a->y2On ? a->y2Axis : nullptr}) {
        if (!y) continue;
        double at = y->kind == ZCH_AXIS_Y2 ? x->span : 0;
        y->title.x = at;
        y->title.y = y->max;
        tickLabelsFree(y);
        if (!y->labelsOn) continue;
        // A scale without usable ticks gives 0 and leaves the axis unlabelled without an error.
        // The count cannot exceed ZCH_MAX_TICKS, so it fits the 16-bit tickCount.
        int n = zchAxisTickCount(y);
        if (n <= 0) continue;
        y->tickLabels = new (std::nothrow) ChartTextItem[n];
        if (!y->tickLabels) return ZCH_ERR_NOMEM;
        y->tickCount = uint16_t(n);
        for (int i = 0; i < n; i++) {
            ChartTextItem* t = &y->tickLabels[i];
            t->x = at;
            // Position and text differ on a logarithmic axis: with min 0, label 2 stands at
            // position 2 but shows the value 100.
            t->y = zchAxisTickPosition(y, i);
            t->text = zchNumberText(zchAxisTickValue(y, i), y->labelFormat);
        }
    }
    return 0;
}

static int axisFlags(const ChartGraph* g, const ChartAxis* axis)
{
    int f = ZCH_TF_SCALE | ZCH_TF_TRANSLATE;
    if (!g->axes->vertical) f |= ZCH_TF_SWAP;
    if (axis->kind == ZCH_AXIS_Y2) f |= ZCH_TF_Y2;
    return f;
}

// Draws the axis line with its ticks and then the grid lines, each appended to the list as soon as
// it is made. The across argument is nonzero when this axis runs horizontally, which is the
// category axis of an upright chart and the value axes of a bar chart.
static int axisGenerate(ChartGraph* g, ChartAxis* axis, Ll2List* list, int across)
{
    AxisLayout* a = g->axes;
    zchSlotClear(&axis->lineSlot);
    double ang = g->angle / 180.0 * M_PI;
    // The offset spans all depth slots plus one: a depth of 10 with depthSlots 2 at angle 0 gives
    // dx = 30 and dy = 0.
    double dx = std::cos(ang) * g->depth * (g->depthSlots + 1);
    double dy = std::sin(ang) * g->depth * (g->depthSlots + 1);
    int flags = axisFlags(g, axis);
    double origin[2];
    if (axis->kind == ZCH_AXIS_X) origin[0] = a->vertical ? axis->originX : axis->originY, origin[1] = 0;
    else origin[0] = axis->kind == ZCH_AXIS_Y2 ? a->xAxis->span : 0, origin[1] = axis->min;
    if (axis->kind == ZCH_AXIS_X && a->y1Axis) {
        // The category axis stands at value 0, or at the bottom of the
        // value scale when 0 is not on it (a logarithmic axis).
        double lo = a->y1Axis->min, hi = a->y1Axis->max;
        // This clamps 0 into the scale: -5 to 5 puts the axis at 0, 2 to 10 at 2, and -10 to -2 at
        // -2. Automatic linear scales always hold 0, so the two ends matter for manual ones.
        origin[1] = a->y1Axis->linear ? (0 < lo ? lo : (0 > hi ? hi : 0)) : lo;
    }
    int pf = g->plotFrame;
    // Frames 1 and 4 show every axis line, 2 only the category axis and 3 only the value axes. The
    // grid below does not depend on this choice.
    bool drawn = pf == 4 || pf == 1 || (pf == 2 && axis->kind == ZCH_AXIS_X) ||
                 (pf == 3 && axis->kind != ZCH_AXIS_X);
    if (drawn) {
        DrawObject* o = g->style3d == 1
                            ? zchDrawAxisLine3D(g, &axis->lineSlot, origin, axis->span, axis->majorStep,
                                                axis->minorStep, int(axis->majorPos), int(axis->minorPos),
                                                int(axis->linear), across, int(dx + 5), int(dy + 5), flags)
                            : zchDrawAxisLine(g, &axis->lineSlot, origin, axis->span, axis->majorStep,
                                              axis->minorStep, int(axis->majorPos), int(axis->minorPos),
                                              int(axis->linear), across, flags);
        if (!o) return ZCH_ERR_OBJECT;
        axis->lineSlot.object = o;
        ll2_append(list, o);
    }
    if (axis->gridOn && axis->majorStep > 0 && axis->gridSlot) {
        // The small addition keeps the last interval when the quotient falls short by rounding:
        // 1.2 / 0.2 is 5.999... in doubles and must count as 6.
        int count = int(axis->span / axis->majorStep + 1e-9);
        int alongY = across ? 0 : 1;
        double page = across ? g->plotRect.h : g->plotRect.w;
        // The other axis' value units across the plot.
        int otherFlags = flags & ~ZCH_TF_Y2;
        // Measures one unit of the crossing axis on the page to express the plot's size in that
        // unit. If a category is 120 wide on a plot of 600, the grid lines of an upright value
        // axis get length 5. A unit that maps to 0 gives length 0 instead of a division by zero.
        double unit = std::fabs(zchMapLength(g, 1.0, alongY ? 1 : 0, otherFlags));
        double length = unit > 0 ? page / unit : 0;
        double gridOrigin[2] = {origin[0], origin[1]};
        // The category grid starts at the bottom of the value scale, not where the axis stands. On
        // a scale of -5 to 5 the axis is at 0 but its grid lines begin at -5.
        if (axis->kind == ZCH_AXIS_X && a->y1Axis) gridOrigin[1] = a->y1Axis->min;
        DrawObject* o = zchDrawGridLines(g, axis->gridSlot, int(axis->gridStyle), gridOrigin, length,
                                         axis->majorStep, count, alongY, int(dx), int(dy), flags);
        if (!o) return ZCH_ERR_OBJECT;
        axis->gridSlot->object = o;
        ll2_append(list, o);
    }
    return 0;
}

// Appends the title on its own and the tick labels as one group. A title already in the list stays
// there when the labels fail.
static int axisLabelsGenerate(ChartGraph* g, ChartAxis* axis, Ll2List* list, int across)
{
    int flags = axisFlags(g, axis);
    bool y2 = axis->kind == ZCH_AXIS_Y2;
    double anchor[2] = {axis->title.x, axis->title.y};
    if (axis->title.text && axis->title.text[0]) {
        DrawObject* t = zchDrawAxisTitle(g, &axis->title.slot, axis->title.text, anchor, 0, 1,
                                         y2 ? 2 : 0, across ? 2 : 0, flags);
        if (!t) return ZCH_ERR_OBJECT;
        axis->title.slot.object = t;
        ll2_append(list, t);
    }
    if (!axis->labelsOn || axis->tickCount == 0) return 0;
    // The angle is derived from labelPos on every drawing, so a value stored in labelAngle before
    // is overwritten.
    axis->labelAngle = axis->labelPos == 2 ? 45 : 0;
    double dx, dy;
    zchLabelDirection(axis->labelAngle, &dx, &dy);
    bool angled = axis->labelPos == 2;
    int h, v;
    // Angled labels take the alignment pair that straight labels use on an axis of the other
    // direction. Y2 uses 0 where the other axes use 2, because its labels lie on the opposite
    // side.
    if ((across && !angled) || (!across && angled)) h = 1, v = y2 ? 0 : 2;
    else h = y2 ? 0 : 2, v = 1;
    Ll2List* members = ll2_create();
    if (!members) return ZCH_ERR_NOMEM;
    for (int i = 0; i < axis->tickCount; i++) {
        ChartTextItem* t = &axis->tickLabels[i];
        // Staggering works only on a horizontal axis, where odd labels get mode 5 and even ones 2.
        // On an upright axis the mode depends only on whether it is Y2.
        int mode = across ? ((axis->labelPos == 0 && (i % 2)) ? 5 : 2) : (y2 ? 4 : 3);
        double at[2] = {t->x, t->y};
        DrawObject* o = zchDrawDataLabel(g, &t->slot, t->text, mode, at, dy, dx, h, v, flags);
        if (!o) {
            // The labels made so far belong only to this local list, so they have to be destroyed
            // here.
            ll2_destroy(members, ob_DestroyItem, nullptr);
            return ZCH_ERR_OBJECT;
        }
        t->slot.object = o;
        ll2_append(members, o);
    }
    DrawObject* grp = zchGraphGroup(g, members, 301);
    if (!grp) {
        ll2_destroy(members, ob_DestroyItem, nullptr);
        return ZCH_ERR_OBJECT;
    }
    ll2_append(list, grp);
    return 0;
}

// Puts all axis lines and grids in the list before any label, and the goal band after them. Value
// axes get the opposite direction flag to the category axis. The first axis whose labels fail also
// stops the labels of the axes after it, while the status stays 0.
int zchAxesGenerate(ChartGraph* g, Ll2List* list)
{
    AxisLayout* a = g->axes;
    int v = int(a->vertical);
    int st = axisGenerate(g, a->xAxis, list, v);
    if (st == 0) st = axisGenerate(g, a->y1Axis, list, !v);
    if (st == 0 && a->y2On && a->y2Axis) st = axisGenerate(g, a->y2Axis, list, !v);
    if (st != 0) return st;
    // Labels that cannot be made leave the chart without them.
    if (axisLabelsGenerate(g, a->xAxis, list, v) == 0 && axisLabelsGenerate(g, a->y1Axis, list, !v) == 0 &&
        a->y2On && a->y2Axis)
        axisLabelsGenerate(g, a->y2Axis, list, !v);
    if (a->goalOn && a->goal) {
        DrawObject* o = zchRectObject(g, &a->goal->slot, a->goal->rect, ZCH_PAINT_GOAL, 6 | (v ? 0 : 1));
        if (!o) return ZCH_ERR_OBJECT;
        a->goal->slot.object = o;
        ll2_append(list, o);
    }
    return 0;
}

// ============================================================ series drawing

static DrawObject* barsGenerate(ChartGraph* g, ChartSeries* s, int number)
{
    Ll2List* members = ll2_create();
    if (!members) return nullptr;
    int flags = zchValueTransform(g, s);
    double ang = g->angle / 180.0 * M_PI;
    int dx = int(std::cos(ang) * g->depth), dy = int(std::sin(ang) * g->depth);
    // Each bar takes four doubles, so bar 2 starts at points[8]. The loop ends at the shorter of
    // bars and slots, as each object is recorded in its own slot.
    for (int k = 0; k < s->pointCount && k < s->itemCount; k++) {
        const double* r = s->points + 4 * k;
        ChartSlot* slot = &s->itemSlots[k];
        DrawObject* o;
        if (g->style3d == 2) o = zchDrawBarShadow(g, slot, r, number, 6, 6, flags);
        else if (g->style3d == 1) o = zchDrawBar3D(g, slot, r, number, dx, dy, s->depthSlot, flags);
        else o = zchRectObject(g, slot, r, number, flags);
        if (!o) {
            // One failed bar drops the whole series. The null result makes zchSeriesGenerateAll
            // leave the series out without reporting an error.
            ll2_destroy(members, ob_DestroyItem, nullptr);
            return nullptr;
        }
        slot->object = o;
        ll2_append(members, o);
    }
    DrawObject* grp = zchGraphGroup(g, members, 301);
    if (!grp) ll2_destroy(members, ob_DestroyItem, nullptr);
    return grp;
}

// Serves lines, areas and scatter series. The outline is built in a scratch buffer that is freed
// once drawn, and markers are placed from the original points, so the extra corners of a stepped
// line get none.
static DrawObject* linesGenerate(ChartGraph* g, ChartSeries* s, int number, int isArea)
{
    int n = s->pointCount;
    if (n <= 0 || !s->itemSlots || s->itemCount < 1) return nullptr;
    int flags = zchValueTransform(g, s);
    bool step = zchCodeVariant(s->code) == 0x08 && s->lineShape == 1;
    // A stepped line has one point for the first value and three for each later one, and closing
    // an area takes two more. Four values need at most 3 * 4 - 2 + 2 = 12 points.
    int cap = (step ? 3 * n - 2 : n) + 2;
    auto* pts = static_cast<double*>(glx_MemTryAlloc(sizeof(double) * 2 * cap));
    if (!pts) return nullptr;
    int m = 0;
    for (int i = 0; i < n; i++) {
        double x = s->points[2 * i], y = s->points[2 * i + 1];
        // The step falls halfway between two points: (0, 10) and (1, 20) become (0, 10), (0.5,
        // 10), (0.5, 20), (1, 20).
        if (step && i > 0) pts[2 * m] = s->points[2 * (i - 1)] + (x - s->points[2 * (i - 1)]) * 0.5,
                           pts[2 * m + 1] = s->points[2 * (i - 1) + 1], m++;
        if (step && i > 0) pts[2 * m] = pts[2 * (m - 1)], pts[2 * m + 1] = y, m++;
        pts[2 * m] = x, pts[2 * m + 1] = y, m++;
    }
    if (isArea) {
        // Closes the area by going down to value 0 under the last point and back along it to below
        // the first.
        pts[2 * m] = s->points[2 * (n - 1)], pts[2 * m + 1] = 0, m++;
        pts[2 * m] = s->points[0], pts[2 * m + 1] = 0, m++;
    }
    double ang = g->angle / 180.0 * M_PI;
    int dx = int(std::cos(ang) * g->depth), dy = int(std::sin(ang) * g->depth);
    bool scatter = zchCodeFamily(s->code) == ZCH_FAMILY_SCATTER;
    DrawObject* line = nullptr;
    // A scatter series matches none of these branches, so line stays null and only its markers can
    // be drawn.
    if (g->style3d == 1 && isArea) line = zchDrawArea3D(g, &s->itemSlots[0], pts, m, number, dx, dy, s->depthSlot, flags);
    else if (g->style3d == 1 && !scatter)
        line = zchDrawPolyline(g, &s->itemSlots[0], pts, m, number, 0, dx, dy, s->depthSlot, flags);
    else if (!scatter) line = zchDrawPolyline(g, &s->itemSlots[0], pts, m, number, isArea, 0, 0, 0, flags);
    glx_MemFree(pts);
    bool markers = zchCodeVariant(s->code) == 0x0A && s->markers;
    if (!markers) {
        if (line) s->itemSlots[0].object = line;
        return line;
    }
    Ll2List* members = ll2_create();
    if (!members) {
        // The line is in no list yet, so it is destroyed directly; once appended to members it
        // goes with that list.
        if (line) ob_Destroy(line);
        return nullptr;
    }
    // When there is a line it takes slot 0 and the markers start at slot 1; a scatter series
    // starts its markers at slot 0. Four points with a line therefore need five slots, and markers
    // beyond itemCount are not made.
    int first = 0;
    if (line) {
        s->itemSlots[0].object = line;
        ll2_append(members, line);
        first = 1;
    }
    uint16_t ch = zchMarkerChar(s, number);
    for (int i = 0; i < n && first + i < s->itemCount; i++) {
        ChartSlot* slot = &s->itemSlots[first + i];
        DrawObject* o = zchDrawMarker(g, slot, ch, s->markerSize, s->points + 2 * i, flags);
        if (!o) {
            ll2_destroy(members, ob_DestroyItem, nullptr);
            return nullptr;
        }
        slot->object = o;
        ll2_append(members, o);
    }
    DrawObject* grp = zchGraphGroup(g, members, 301);
    if (!grp) ll2_destroy(members, ob_DestroyItem, nullptr);
    return grp;
}

// Every item takes six doubles. Code 0x407 draws a rectangle from the record, other codes pass the
// record to zchDrawHiLo.
static DrawObject* hiloGenerate(ChartGraph* g, ChartSeries* s, int number)
{
    if (!s->points || s->pointCount == 0) return nullptr;
    Ll2List* members = ll2_create();
    if (!members) return nullptr;
    int flags = zchValueTransform(g, s);
    for (int k = 0; k < s->pointCount && k < s->itemCount; k++) {
        const double* e = s->points + 6 * k;
        ChartSlot* slot = &s->itemSlots[k];
        DrawObject* o = s->code == 0x407 ? zchRectObject(g, slot, e, number, flags)
                                         : zchDrawHiLo(g, slot, e, number, flags);
        if (!o) {
            ll2_destroy(members, ob_DestroyItem, nullptr);
            return nullptr;
        }
        slot->object = o;
        ll2_append(members, o);
    }
    DrawObject* grp = zchGraphGroup(g, members, 301);
    if (!grp) ll2_destroy(members, ob_DestroyItem, nullptr);
    return grp;
}

// A null result covers both a series with nothing to show and one that could not be drawn; the
// caller skips either.
static DrawObject* seriesGenerate(ChartGraph* g, int number)
{
    ChartSeries* s = &g->series[number];
    if (s->hidden || !s->points || s->pointCount == 0) return nullptr;
    switch (zchCodeFamily(s->code)) {
    case ZCH_FAMILY_BARS: return barsGenerate(g, s, number);
    case ZCH_FAMILY_AREAS: return linesGenerate(g, s, number, 1);
    case ZCH_FAMILY_HILO: return hiloGenerate(g, s, number);
    case ZCH_FAMILY_LINES:
    case ZCH_FAMILY_SCATTER: return linesGenerate(g, s, number, 0);
    default: return nullptr;
    }
}

// Decides the order in which series enter the chart's list. Series 0 holds the categories and is
// never drawn, so every loop starts at 1. Charts made only of areas are ordered by code or by
// mean, all others by family.
int zchSeriesGenerateAll(ChartGraph* g, Ll2List* list)
{
    int n = g->seriesCount;
    bool allAreas = n > 1;
    for (int i = 1; i < n; i++)
        if (zchCodeFamily(g->series[i].code) != ZCH_FAMILY_AREAS) allAreas = false;
    auto add = [&](int i) {
        if (DrawObject* o = seriesGenerate(g, i)) ll2_append(list, o);
    };
    if (allAreas) {
        uint16_t c = g->series[1].code;
        if (c == 0x306 || c == 0x303) {
            for (int i = n - 1; i >= 1; i--) add(i);
        } else {
            // These areas are ordered by their mean, with order carrying the series numbers
            // through the sort. A series without statistics counts as mean 0.
            auto* means = static_cast<double*>(glx_MemTryAlloc(sizeof(double) * n));
            auto* order = new (std::nothrow) int16_t[n];
            if (!means || !order) {
                glx_MemFree(means);
                delete[] order;
                return ZCH_ERR_NOMEM;
            }
            for (int i = 1; i < n; i++) {
                means[i - 1] = g->series[i].stats ? g->series[i].stats->mean : 0;
                order[i - 1] = int16_t(i);
            }
            zchSortFloats(means, order, n - 1, 0);
            for (int k = 0; k < n - 1; k++) {
                // The rank becomes the depth slot, and it must be set before add because
                // linesGenerate reads it for the 3D shapes.
                g->series[order[k]].depthSlot = int16_t(k);
                add(order[k]);
            }
            glx_MemFree(means);
            delete[] order;
        }
        return 0;
    }
    // The families are taken in this order, and by series number within each. With a line as
    // series 1 and bars as series 2, the bars enter the list first.
    for (int fam : {ZCH_FAMILY_AREAS, ZCH_FAMILY_BARS, ZCH_FAMILY_HILO, ZCH_FAMILY_LINES, ZCH_FAMILY_SCATTER})
        for (int i = 1; i < n; i++)
            if (zchCodeFamily(g->series[i].code) == fam) add(i);
    return 0;
}

// ============================================================ axis chart

static void goalRect(ChartGraph* g)
{
    AxisLayout* a = g->axes;
    if (!a->goalOn) return;
    // The band is made when first needed. If that fails it stays null and zchAxesGenerate leaves
    // it out, so the chart is still drawn.
    if (!a->goal && !(a->goal = new (std::nothrow) GoalBand)) return;
    a->goal->rect[0] = a->xAxis->min;
    a->goal->rect[1] = a->goal->lower;
    a->goal->rect[2] = a->xAxis->max;
    // The last entry is a height, not a second value: an upper of 80 and a lower of 60 give 20.
    a->goal->rect[3] = a->goal->upper - a->goal->lower;
}

static void placeTitle(ChartGraph* g)
{
    if (!g->titleLabel) return;
    g->titleLabel->x = g->bounds.x + g->bounds.w / 2;
    g->titleLabel->y = g->bounds.y;
}

// Drops the old objects and builds the chart's group from the current layout, appending
// background, plot, axes, series, data labels and legend in that order. After a failed step the
// later ones are skipped, but what was made is still grouped and kept, and the status is returned
// with it.
int zchAxisChartGenerate(ChartGraph* g)
{
    zchGraphDropAll(g);
    Ll2List* list = ll2_create();
    if (!list) return ZCH_ERR_NOMEM;
    int st = 0;
    // The background is made only when its slot holds no object, and a chart without one is
    // accepted. The plot rectangle is required.
    if (!g->frameSlot.object) {
        double r[4] = {g->bounds.x, g->bounds.y, g->bounds.w, g->bounds.h};
        g->frameSlot.object = zchRectObject(g, &g->frameSlot, r, ZCH_PAINT_BACKGROUND, 0);
    }
    if (g->frameSlot.object) ll2_append(list, g->frameSlot.object);
    double pr[4] = {g->plotRect.x, g->plotRect.y, g->plotRect.w, g->plotRect.h};
    g->plotSlot.object = zchRectObject(g, &g->plotSlot, pr, ZCH_PAINT_PLOT, 0);
    if (g->plotSlot.object) ll2_append(list, g->plotSlot.object);
    else st = ZCH_ERR_OBJECT;
    if (st == 0) st = zchAxesGenerate(g, list);
    if (st == 0) st = zchSeriesGenerateAll(g, list);
    if (st == 0) st = zchDataLabelsGenerate(g, list);
    if (st == 0 && g->legendOn && g->legend) st = zchLegendGenerate(g, list);
    DrawObject* chart = zchGraphGroup(g, list, 300);
    if (!chart) {
        ll2_destroy(list, ob_DestroyItem, nullptr);
        // The list was destroyed with its objects, so the graph must also let go of the pointers
        // recorded in its slots.
        cgc::forgetObjects(g);
        return ZCH_ERR_OBJECT;
    }
    g->group = chart;
    return st;
}

// The order matters. The plot rectangle comes first because scales are in page units; Y2 must
// exist before the extremes, or its series would be bound to Y1; and both extremes come before
// scaling. Series, goal band and tick labels then read the finished scales. The first failure
// stops the rest.
static int axisLayoutSteps(ChartGraph* g)
{
    g->plotRect = zchPlotRect(g);
    AxisLayout* a = g->axes;
    int st = ensureY2(g);
    if (st == 0) st = zchAxisExtremes(g, ZCH_AXIS_Y1);
    if (st == 0 && a->y2On) st = zchAxisExtremes(g, ZCH_AXIS_Y2);
    if (st == 0) st = zchAxesScale(g);
    if (st == 0) st = zchSeriesLayoutAll(g);
    if (st == 0 && g->legendOn && g->legend) st = zchLegendGeometry(g);
    if (st == 0) goalRect(g);
    if (st == 0) st = zchDataLabelsAll(g, 0);
    if (st == 0) st = zchTickLabels(g);
    return st;
}

// First layout of a chart. zchAxesNew already takes the extremes and scales the axes, and a new
// layout has y2On 0, so there is no Y2 step here. Unlike a relayout, nothing is drawn when a step
// fails.
int zchAxisChartSetup(ChartGraph* g)
{
    int kind = g->chart ? g->chart->kind : ZCH_KIND_COLUMN;
    int st = zchAxesNew(g, kind == ZCH_KIND_BAR ? 0 : 1);
    if (st != 0) return st;
    if (g->legendOn) st = zchLegendEntries(g, 1, 1);
    if (st == 0) st = zchSeriesLayoutAll(g);
    if (st == 0 && g->legendOn) st = zchLegendGeometry(g);
    placeTitle(g);
    if (st == 0) st = zchDataLabelsAll(g, 1);
    if (st == 0) st = zchTickLabels(g);
    if (st == 0) st = zchAxisChartGenerate(g);
    return st;
}

// Mode 0 refreshes the legend entries and recomputes the layout, mode 2 recomputes it and makes
// legend entries only if there are none, and other modes just redraw. The chart is redrawn even
// after a failed layout step, and that earlier status is returned in preference to the drawing's.
int zchAxisChartRelayout(ChartGraph* g, int mode)
{
    if (!g->axes) return ZCH_ERR_MISSING;
    int st = 0;
    if (mode == 0 && g->legendOn) st = zchLegendEntries(g, 0, 1);
    if (st == 0 && (mode == 0 || mode == 2)) {
        if (g->legendOn && !g->legend) st = zchLegendEntries(g, 1, 1);
        if (st == 0) st = axisLayoutSteps(g);
    }
    placeTitle(g);
    int gen = zchAxisChartGenerate(g);
    return st != 0 ? st : gen;
}
