// cg_series.cpp - series grouping, bar, line, area and hi-lo layout, item
// slots and the statistics of a series.
#include "chart/graph/cg_series.h"

#include <cmath>
#include <cstring>

#include "chart/graph/cg_draw.h"
#include "kit/glx_mem.h"

// Series are grouped by their code's position in this table, and zchSeriesLayoutAll walks the
// groups in that order, writing points into each member. One depth counter runs through all
// groups, so the order here also decides which series get the lower depth slots. The layout steps
// record old and new item counts, and sizeItemSlots uses these at the end to resize the slots.
// zchSeriesLayoutAll tests places by number (1 and 3, 4 to 7, 13 to 15), so moving or inserting an
// entry means changing those tests too.
static const uint16_t kPlaceCodes[ZCH_GROUP_PLACES] = {
    0x301, 0x306, 0x308, 0x303,   // areas
    0x101, 0x102, 0x106, 0x103,   // bars
    0x201, 0x208, 0x205, 0x20A,   // lines
    0x00A,                        // scatter
    0x401, 0x407,                 // hi-lo
    0x501,                        // pies (0x501, 0x50B to 0x50D)
    0x209,                        // curve lines
};

int zchGroupPlace(uint16_t code)
{
    // These three codes are not in the table but share place 15 with 0x501, so all four fall into
    // one group.
    if (code == 0x50B || code == 0x50C || code == 0x50D) return 15;
    for (int i = 0; i < ZCH_GROUP_PLACES; i++)
        if (kPlaceCodes[i] == code) return i;
    return -1;
}

// Counting starts at 1 because entry 0 of the series table is the category entry. The caller owns
// the member arrays after a return of 0; after a failure they are already freed.
int zchGroupSeries(const ChartSeries* series, int count, SeriesGroup* groups)
{
    // The entries are overwritten, not freed, so groups must not still own member arrays from an
    // earlier call.
    for (int i = 0; i < ZCH_GROUP_PLACES; i++) groups[i] = SeriesGroup{};
    for (int i = 1; i < count; i++) {
        if (series[i].hidden) continue;
        int place = zchGroupPlace(series[i].code);
        if (place < 0) continue;  // a code without a place joins no group
        SeriesGroup* g = &groups[place];
        // The result goes into a separate pointer so that g->members still holds the old block if
        // growing fails, and zchGroupsFree can release it with the others.
        auto* grown = static_cast<int16_t*>(
            glx_MemTryRealloc(g->members, sizeof(int16_t) * (g->count + 1)));
        if (!grown) {
            zchGroupsFree(groups);
            return ZCH_ERR_NOMEM;
        }
        g->members = grown;
        // The group takes the code of its first member. Members can differ only at place 15, the
        // one place that several codes share.
        if (g->count == 0) g->code = series[i].code;
        g->members[g->count++] = (int16_t)i;
    }
    return 0;
}

void zchGroupsFree(SeriesGroup* groups)
{
    // Resetting each entry after the release clears its pointer and count, so a second call on the
    // same groups does no harm.
    for (int i = 0; i < ZCH_GROUP_PLACES; i++) {
        glx_MemFree(groups[i].members);
        groups[i] = SeriesGroup{};
    }
}

static bool isNumeric(const ChartSeries* s)
{
    // Kind 3 is the one whose data is read as an array of doubles; code that casts data to double
    // must check this first.
    return s->values && s->values->kind == 3;
}

static double valueAt(const ChartSeries* s, int k)
{
    // Reading past the end, or from a series without numbers, gives 0. Loops sized by one series
    // can therefore read a shorter one, as hiloLayout does with its low and third values.
    if (!s->values || s->values->kind != 3 || k >= s->values->count) return 0;
    return static_cast<const double*>(s->values->data)[k];
}

static bool missingAt(const ChartSeries* s, int k)
{
    return !s->values || k >= s->values->count || !s->values->missing ||
           s->values->missing[k];
}

int zchAllLines(const ChartGraph* graph)
{
    // With only the category entry present, any stays 0 and so does the result. Hidden series
    // count here, unlike in zchAnyBars: one hidden bar series is enough to return 0.
    int any = 0;
    for (int i = 1; i < graph->seriesCount; i++) {
        int f = zchCodeFamily(graph->series[i].code);
        if (f != ZCH_FAMILY_LINES && f != ZCH_FAMILY_AREAS) return 0;
        any = 1;
    }
    return any;
}

int zchAnyBars(const ChartGraph* graph)
{
    // The result shifts line points by half a category in seriesLine, so a hidden bar series must
    // not count.
    for (int i = 1; i < graph->seriesCount; i++) {
        int f = zchCodeFamily(graph->series[i].code);
        if (!graph->series[i].hidden &&
            (f == ZCH_FAMILY_BARS || f == ZCH_FAMILY_HILO))
            return 1;
    }
    return 0;
}

int zchValueTransform(const ChartGraph* graph, const ChartSeries* series)
{
    int flags = ZCH_TF_SCALE | ZCH_TF_TRANSLATE;
    const AxisLayout* a = graph->axes;
    if (a && !a->vertical) flags |= ZCH_TF_SWAP;
    // The log flag is considered only for series that are not on the second value axis, and it
    // depends on y1Axis alone.
    if (series->axisIndex == ZCH_AXIS_Y2) flags |= ZCH_TF_Y2;
    else if (a && a->y1Axis && !a->y1Axis->linear) flags |= ZCH_TF_LOG;
    return flags;
}

// ============================================================ geometry

int SeriesBarDisc(const ChartGraph* graph, const ChartSeries* category,
                  int b, double* barWidth, double* groupWidth, double* gap)
{
    // The widths are fractions of a category slot, so they need a category axis of kind
    // ZCH_AXIS_X. On failure the outputs are left unset and callers must not use them. graph->axes
    // is read without a check; zchSeriesLayoutAll refuses a graph without it beforehand.
    if (!category || !category->axis || category->axis->kind != ZCH_AXIS_X) {
        zchTrace("ERROR::SeriesBarDisc...NULL axis or NOT X-axis\n");
        return ZCH_ERR_MISSING;
    }
    const AxisLayout* a = graph->axes;
    double w = a->barWidth / 100.0;
    double o = 0;
    // The overlap applies only when the category entry itself carries 0x102 and style3d is 0 or 2;
    // otherwise bars stand edge to edge. With barWidth 60, barOverlap 50 and 3 bars, the group is
    // 0.6 wide, a bar is 0.6 / (3 - 2 * 0.5) = 0.3, and the gap on either side is 0.2.
    if (category->code == 0x102 && (graph->style3d == 0 || graph->style3d == 2))
        o = a->barOverlap / 100.0;
    // A count below 1 is raised to 1 so that the divisor below starts from at least one whole bar.
    if (b < 1) b = 1;
    *groupWidth = w;
    *barWidth = w / (b - (b - 1) * o);
    *gap = (100 - a->barWidth) / 2.0 / 100.0;
    return 0;
}

int SeriesLineDisc(const ChartSeries* category, double* halfWidth, double* gap)
{
    // The distances are constants, but the same category axis is demanded as for bars.
    if (!category || !category->axis || category->axis->kind != ZCH_AXIS_X) {
        zchTrace("ERROR::SeriesLineDisc...NULL axis or NOT X-axis\n");
        return ZCH_ERR_MISSING;
    }
    *halfWidth = 0.5;
    *gap = 0.1;
    return 0;
}

void zchGroupTotals(const ChartGraph* graph, const SeriesGroup* group,
                    double* totals)
{
    // Clearing first lets zchSeriesLayoutAll reuse one buffer for several groups. Members without
    // numbers add nothing, and a short series adds nothing past its end.
    for (int k = 0; k < graph->pointCount; k++) totals[k] = 0;
    for (int m = 0; m < group->count; m++) {
        const ChartSeries* s = &graph->series[group->members[m]];
        if (!isNumeric(s)) continue;
        for (int k = 0; k < graph->pointCount && k < s->values->count; k++)
            totals[k] += valueAt(s, k);
    }
}

// New points for a series: n entries of `width` numbers, zeroed.
static int newPoints(ChartSeries* s, int n, int width)
{
    // The old points go before the new ones are allocated, so a failure leaves the series with
    // none. pointCount stays 0 until the caller has filled the entries and sets it.
    glx_MemFree(s->points);
    s->points = nullptr;
    s->pointCount = 0;
    if (n <= 0) return 0;
    s->points = static_cast<double*>(
        glx_MemTryAllocZeroed(sizeof(double) * (size_t)n * width));
    return s->points ? 0 : ZCH_ERR_NOMEM;
}

static int barsSideBySide(ChartSeries* s, double x, double barWidth,
                          double step)
{
    // The series is refused before newPoints runs, so its earlier points survive.
    if (!isNumeric(s)) return ZCH_ERR_MISSING;
    int n = s->values->count;
    if (newPoints(s, n, 4) != 0) return ZCH_ERR_NOMEM;
    for (int k = 0; k < n; k++) {
        double v = valueAt(s, k);
        double* r = s->points + 4 * k;
        r[0] = x + k * step;
        r[2] = barWidth;
        // The base is the lower edge, so the height is never negative: a value of 5 gives base 0
        // and height 5, a value of -5 gives base -5 and height 5.
        r[1] = v > 0 ? 0 : v;
        r[3] = std::fabs(v);
    }
    s->pointCount = (int16_t)n;
    return 0;
}

static int barsStacked(ChartSeries* s, const ChartSeries* previous,
                       const double* totals, double x, double barWidth,
                       double step)
{
    if (!isNumeric(s)) {
        zchTrace("ERROR::Non-numeric data encountered\n");
        return ZCH_ERR_MISSING;
    }
    int n = s->values->count;
    // Checked first, so a refused stack leaves the series' points alone.
    if (totals)
        for (int k = 0; k < n; k++)
            if (valueAt(s, k) >= 0 && !(totals[k] > 0)) {
                zchTrace("ERROR::sumdata is ZERO\n");
                return ZCH_ERR_MISSING;
            }
    if (newPoints(s, n, 4) != 0) return ZCH_ERR_NOMEM;
    for (int k = 0; k < n; k++) {
        double v = valueAt(s, k);
        double* r = s->points + 4 * k;
        r[0] = x + k * step;
        r[2] = barWidth;
        if (v >= 0) {
            // The check above has ensured a positive total for this value. A value of 50 in a
            // total of 200 becomes 25.
            if (totals) v = v / totals[k] * 100;
            r[3] = v;
            // The bar starts at the top of the previous member's bar in the same category: base 20
            // and height 30 below give a base of 50 here. The first member, or a category the
            // previous one lacks, starts at 0.
            const double* p = previous && previous->points &&
                                      k < previous->pointCount
                                  ? previous->points + 4 * k
                                  : nullptr;
            r[1] = p ? p[1] + p[3] : 0;
        } else {
            r[1] = 0;  // negative values are neither stacked nor drawn
            r[3] = 0;
        }
    }
    s->pointCount = (int16_t)n;
    return 0;
}

static int barGroupLayout(ChartGraph* graph, const SeriesGroup* group,
                          const double* totals, int* depthCounter)
{
    ChartSeries* category = &graph->series[0];
    int code = group->code;
    int b = group->count;
    // Stacked bars share one position, and with style3d 1 the 0x102 bars do too, so a single bar
    // takes the whole group width.
    if (code == 0x106 || code == 0x103 || (graph->style3d == 1 && code != 0x101))
        b = 1;
    double barWidth, groupWidth, gap;
    if (SeriesBarDisc(graph, category, b, &barWidth, &groupWidth, &gap) != 0)
        return ZCH_ERR_MISSING;
    // This comes to one category unit whatever the bar width: with 60 it is 2 * 0.2 + 0.6 = 1.
    double step = 2 * gap + groupWidth;
    double x = gap;
    const ChartSeries* previous = nullptr;
    for (int m = 0; m < group->count; m++) {
        ChartSeries* s = &graph->series[group->members[m]];
        int status;
        if (code == 0x101 || code == 0x102) {
            status = barsSideBySide(s, x, barWidth, step);
            // Each following 0x101 series starts where the last one ended. For 0x102 the shift is
            // reduced by the overlap, and with style3d 1 there is no shift, so those bars keep the
            // same x and differ only in depth.
            if (code == 0x101) x += barWidth;
            else if (graph->style3d != 1)
                x += barWidth * (100 - graph->axes->barOverlap) / 100.0;
        } else {
            status = barsStacked(s, previous, code == 0x103 ? totals : nullptr,
                                 x, barWidth, step);
        }
        s->depthSlot = (int16_t)*depthCounter;
        // Only 0x102 gives each member its own depth slot; members of the other bar groups share
        // the current one.
        if (code == 0x102) ++*depthCounter;
        if (status != 0) return status;
        // sizeItemSlots needs the earlier count to know how many slots exist, so it must be saved
        // before itemCount changes.
        s->oldItemCount = s->itemCount;
        s->itemCount = s->pointCount;
        previous = s;
    }
    return 0;
}

// Points of a line, area or scatter series.
static int seriesLine(ChartGraph* graph, ChartSeries* s, int number,
                      const double* totals, const ChartSeries* previous,
                      int* depthCounter, int anyBars)
{
    int variant = zchCodeVariant(s->code);
    if (s->values) {
        double half, gap;
        int status = SeriesLineDisc(&graph->series[0], &half, &gap);
        if (status != 0) {
            zchTrace("ERROR::S_zchSeriesLine_...unable to compute x scale\n");
            return status;
        }
        if (!isNumeric(s)) {
            zchTrace("ERROR::S_zchSeriesLine..Invalid data type in series %d\n", number);
            return ZCH_ERR_MISSING;
        }
        if (!s->axis) {
            zchTrace("ERROR::S_zchSeriesLine_N...No axis found in series %d\n", number);
            return ZCH_ERR_MISSING;
        }
        // Only code 0x201 with plotMissing off leaves out missing values. The entries to keep are
        // counted first because the points are allocated once, at their final size.
        bool compact = s->code == 0x201 && !graph->plotMissing;
        int n = s->values->count;
        int count = 0;
        for (int k = 0; k < n; k++)
            if (!compact || !missingAt(s, k)) count++;
        if (newPoints(s, count, 2) != 0) return ZCH_ERR_NOMEM;
        // When bars are shown, points start at 0.5, the middle of the first category slot, so they
        // line up with the bar groups; otherwise the first point sits at 0.
        double x = anyBars ? half : 0;
        int j = 0;
        for (int k = 0; k < n; k++) {
            // Skipping also leaves x and j alone, so later points move up: with the second of
            // three values missing, the others land one unit apart.
            if (compact && missingAt(s, k)) continue;
            double v = valueAt(s, k);
            // Only 0x306 and 0x303 use prev. Neither is compacted, so for them j equals k and the
            // previous point belongs to the same category.
            double prev = previous && previous->points && j < previous->pointCount
                              ? previous->points[2 * j + 1]
                              : 0;
            double y;
            // 0x306 adds the raw value to the line below, 0x303 its percentage of the total: 20
            // out of 80 on top of 40 gives 65. A total of 0 counts as a share of 0 instead of
            // dividing by it.
            if (s->code == 0x306) y = v + prev;
            else if (s->code == 0x303)
                y = (totals && totals[k] != 0 ? v / totals[k] * 100 : 0) + prev;
            else y = v;
            s->points[2 * j] = x;
            s->points[2 * j + 1] = y;
            x += 2 * half;
            j++;
        }
        s->pointCount = (int16_t)count;
    }
    // This part also runs for a series without values, which still gets a depth slot and an item
    // count.
    s->depthSlot = (int16_t)*depthCounter;
    // The stacked codes leave the counter alone, so all members of such a group share one depth
    // slot.
    if (s->code != 0x306 && s->code != 0x303) ++*depthCounter;
    s->oldItemCount = s->itemCount;
    // With markers, 12 points give 12 items for a scatter series and 13 for the others; without
    // them the series is one item.
    if (variant == 0x0A && s->markers)
        s->itemCount = (int16_t)(zchCodeFamily(s->code) == ZCH_FAMILY_SCATTER
                                     ? s->pointCount
                                     : s->pointCount + 1);
    else s->itemCount = 1;
    return 0;
}

// The group must have at least three members, since members 0 to 2 are read without a check; the
// caller tests this. They are taken by position, in series order, as high, low and third value,
// with an optional fourth.
static int hiloLayout(ChartGraph* graph, const SeriesGroup* group,
                      int* depthCounter)
{
    double barWidth, groupWidth, gap;
    int status = SeriesBarDisc(graph, &graph->series[0], 1, &barWidth,
                               &groupWidth, &gap);
    if (status != 0) return status;
    ChartSeries* hi = &graph->series[group->members[0]];
    ChartSeries* lo = &graph->series[group->members[1]];
    ChartSeries* third = &graph->series[group->members[2]];
    ChartSeries* fourth = group->count > 3 ? &graph->series[group->members[3]] : nullptr;
    if (!isNumeric(hi) || !isNumeric(lo) || !isNumeric(third)) return ZCH_ERR_MISSING;
    int n = hi->values->count;
    if (newPoints(hi, n, 6) != 0) return ZCH_ERR_NOMEM;
    for (int k = 0; k < n; k++) {
        double* e = hi->points + 6 * k;
        double high = valueAt(hi, k), low = valueAt(lo, k);
        // The box takes half the bar width and is centred in the slot: with barWidth 60 it starts
        // at 0.15 + 0.2 = 0.35 and is 0.3 wide, so its middle is at 0.5.
        e[0] = barWidth / 4 + gap + k;
        e[1] = low;
        e[2] = barWidth / 2;
        e[3] = high - low;
        e[4] = valueAt(third, k);
        // An absent or non-numeric fourth series is stored as 0, so the entry alone does not tell
        // it from a real value of 0.
        e[5] = fourth && isNumeric(fourth) ? valueAt(fourth, k) : 0;
    }
    hi->pointCount = (int16_t)n;
    for (int m = 0; m < group->count; m++) {
        ChartSeries* s = &graph->series[group->members[m]];
        s->depthSlot = (int16_t)*depthCounter;
        s->oldItemCount = s->itemCount;
        // The first member holds the points and items for the whole group. The others give up
        // their points and get no items, so sizeItemSlots releases their slots.
        s->itemCount = m == 0 ? hi->pointCount : 0;
        if (m > 0) {
            glx_MemFree(s->points);
            s->points = nullptr;
            s->pointCount = 0;
        }
    }
    return 0;
}

// While itemSlots is set, oldItemCount must equal the number of allocated slots, since it bounds
// both loops below. It is brought up to itemCount after a resize, so a repeated call changes
// nothing.
static int sizeItemSlots(ChartSeries* s)
{
    int n = s->itemCount;
    if (n < 0) n = 0;
    if (s->itemSlots && n == s->oldItemCount) return 0;
    if (!s->itemSlots) {
        if (n == 0) return 0;
        s->itemSlots = static_cast<ChartSlot*>(glx_MemTryAllocZeroed(sizeof(ChartSlot) * n));
        if (!s->itemSlots) return ZCH_ERR_NOMEM;
        s->oldItemCount = (int16_t)n;
        return 0;
    }
    int old = s->oldItemCount;
    // Dropped slots must be cleared before the array shrinks, as they cannot be reached
    // afterwards. Going from 5 items to 3 clears slots 3 and 4.
    for (int i = n; i < old; i++) zchSlotClear(&s->itemSlots[i]);
    if (n == 0) {
        glx_MemFree(s->itemSlots);
        s->itemSlots = nullptr;
        s->oldItemCount = 0;
        return 0;
    }
    auto* grown = static_cast<ChartSlot*>(glx_MemTryRealloc(s->itemSlots, sizeof(ChartSlot) * n));
    if (!grown) return ZCH_ERR_NOMEM;
    s->itemSlots = grown;
    // The memory added by growing is not initialised, so the new slots are set to an empty state
    // here.
    for (int i = old; i < n; i++) s->itemSlots[i] = ChartSlot{};
    s->oldItemCount = (int16_t)n;
    return 0;
}

int zchSeriesLayoutAll(ChartGraph* graph)
{
    // The helpers rely on these checks: they use series entry 0 and graph->axes without testing
    // them again.
    if (!graph || !graph->series || graph->seriesCount < 1 || !graph->axes)
        return ZCH_ERR_MISSING;
    SeriesGroup groups[ZCH_GROUP_PLACES];
    int status = zchGroupSeries(graph->series, graph->seriesCount, groups);
    if (status != 0) return status;
    ChartSeries* category = &graph->series[0];
    category->pointCount = graph->pointCount;
    int depth = 0;
    int first = 0;
    int anyBars = zchAnyBars(graph);
    // At least one entry is requested, so a graph without points does not ask for a block of size
    // 0.
    double* totals = static_cast<double*>(
        glx_MemTryAllocZeroed(sizeof(double) * (graph->pointCount > 0 ? graph->pointCount : 1)));
    if (!totals) {
        zchGroupsFree(groups);
        return ZCH_ERR_NOMEM;
    }
    for (int place = 0; place < ZCH_GROUP_PLACES; place++) {
        SeriesGroup* g = &groups[place];
        if (g->count == 0) continue;
        int st = 0;
        if (place >= 4 && place <= 7) {
            // Totals are filled just before the percentage groups that use them, because all
            // groups share this buffer.
            if (g->code == 0x103) zchGroupTotals(graph, g, totals);
            st = barGroupLayout(graph, g, totals, &depth);
        } else if (place == 1 || place == 3) {
            if (g->code == 0x303) zchGroupTotals(graph, g, totals);
            // Stacked areas pass the member just laid out as the base of the next, so they must be
            // handled in series order and stop at the first failure.
            const ChartSeries* previous = nullptr;
            for (int m = 0; m < g->count && st == 0; m++) {
                ChartSeries* s = &graph->series[g->members[m]];
                st = seriesLine(graph, s, g->members[m], totals, previous, &depth, anyBars);
                previous = s;
            }
        } else if (place == 13 || place == 14) {
            if (g->count < 3) {
                st = ZCH_ERR_FEW;
                if (first == 0) first = st;
                break;
            }
            st = hiloLayout(graph, g, &depth);
        } else if (place == 15) {
            continue;  // pies are laid out by the pie layout
        } else {
            // Overlaid and step areas, normal, step, indexed, marker and
            // curve lines, scatter: each series on its own.
            for (int m = 0; m < g->count && st == 0; m++)
                st = seriesLine(graph, &graph->series[g->members[m]], g->members[m], nullptr,
                                nullptr, &depth, anyBars);
        }
        if (st != 0 && first == 0) first = st;
    }
    glx_MemFree(totals);
    zchGroupsFree(groups);
    graph->depthSlots = (int16_t)depth;
    // Slots are sized once every group has set its counts. Hidden series are included; the layout
    // did not touch their counts, so existing slots stay as they are.
    for (int i = 1; i < graph->seriesCount; i++) {
        int st = sizeItemSlots(&graph->series[i]);
        if (st != 0 && first == 0) first = st;
    }
    return first;
}

// ============================================================ statistics

void zchMeanVariance(const double* values, int n, double* mean,
                     double* variance, double* stdDev, int useIndex)
{
    double m = 0, sum = 0;
    for (int i = 0; i < n; i++) {
        double x = useIndex ? i + 1 : values[i];
        // The deviation must be taken from the mean before it is updated. For 2 and 4, the second
        // step has d = 2, a new mean of 3 and a sum of 2 * 2 / 2 = 2, which gives a variance of 2.
        double d = x - m;
        m = (x + i * m) / (i + 1);
        sum += d * (i * d) / (i + 1);
    }
    double var = n > 1 ? sum / (n - 1) : 0;
    if (mean) *mean = m;
    if (variance) *variance = var;
    if (stdDev) *stdDev = std::sqrt(var > 0 ? var : 0);
}

void zchSortFloats(double* values, int16_t* indexes, int n, int ascending)
{
    // Elements a gap apart are sorted by insertion, and the last pass, with a gap of 1, completes
    // the order. Equal values are not swapped with each other, but longer gaps can still change
    // their order.
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; i++)
            for (int j = i - gap; j >= 0 && values[j + gap] < values[j]; j -= gap) {
                double t = values[j];
                values[j] = values[j + gap];
                values[j + gap] = t;
                if (indexes) {
                    int16_t u = indexes[j];
                    indexes[j] = indexes[j + gap];
                    indexes[j + gap] = u;
                }
            }
    // Only the indexes are reversed; the values stay ascending. Sorting 3, 1, 2 with indexes 0, 1,
    // 2 gives 1, 2, 3 and 1, 2, 0, and the indexes then become 0, 2, 1.
    if (!ascending && indexes)
        for (int i = 0, j = n - 1; i < j; i++, j--) {
            int16_t u = indexes[i];
            indexes[i] = indexes[j];
            indexes[j] = u;
        }
}

void zchStatsFree(ChartSeries* series)
{
    if (!series || !series->stats) return;
    // SeriesStats has no destructor, so the sorted copy must be released before the record that
    // points to it.
    glx_MemFree(series->stats->sortedCopy);
    delete series->stats;
    series->stats = nullptr;
}

// The new record is built completely before it replaces the old one, so a failure leaves the
// series' earlier statistics in place.
int zchSeriesStats(const ChartSeries* category, ChartSeries* series, int number)
{
    (void)category;
    int n = series->values ? series->values->count : 0;
    if (n < 2) {
        zchTrace("Error:::Insufficient data for STATS\n");
        return ZCH_ERR_FEW;
    }
    auto* st = new (std::nothrow) SeriesStats;
    if (!st) return ZCH_ERR_NOMEM;
    bool texts = series->values->kind != 3;
    if (number == 0 || texts) {
        // The category entry (and any text column) counts its positions.
        zchMeanVariance(nullptr, n, &st->mean, &st->variance, &st->stdDev, 1);
        st->median = n / 2;
        st->min = 1;
        st->max = n;
    } else {
        st->sortedCopy = static_cast<double*>(glx_MemTryAlloc(sizeof(double) * n));
        if (!st->sortedCopy) {
            delete st;
            return ZCH_ERR_NOMEM;
        }
        // Sorting works on a copy because the layout reads the values by category position.
        std::memcpy(st->sortedCopy, series->values->data, sizeof(double) * n);
        zchSortFloats(st->sortedCopy, nullptr, n, 1);
        zchMeanVariance(static_cast<const double*>(series->values->data), n, &st->mean,
                        &st->variance, &st->stdDev, 0);
        // An odd count has one middle value; an even count averages the middle two, so 1, 2, 4, 9
        // gives 3.
        st->median = n % 2 ? st->sortedCopy[n / 2]
                           : (st->sortedCopy[n / 2 - 1] + st->sortedCopy[n / 2]) / 2;
        st->min = st->sortedCopy[0];
        st->max = st->sortedCopy[n - 1];
    }
    st->range = st->max - st->min;
    st->count = (int16_t)n;
    st->stdErr = st->stdDev / std::sqrt((double)n);
    // A mean of 0 has no coefficient of variation; 0 stands for it.
    st->coefVar = st->mean != 0 ? st->stdDev / st->mean * 100 : 0;
    zchStatsFree(series);
    series->stats = st;
    return 0;
}

int zchSeriesStatsUpdate(ChartSeries* table, int number)
{
    // The category entry comes first, and a failure there ends the call before the requested
    // series is computed. Its flag is cleared only on success, so the next call tries again.
    if (table[0].statsDirty) {
        int status = zchSeriesStats(&table[0], &table[0], 0);
        if (status != 0) return status;
        table[0].statsDirty = 0;
    }
    if (number == 0) return 0;
    // The requested series is recomputed whether or not its own flag is set.
    int status = zchSeriesStats(&table[0], &table[number], number);
    if (status == 0) table[number].statsDirty = 0;
    return status;
}

// ============================================================ markers

static const uint16_t kMarkers[24] = {
    0x00, 0x6C, 0x6E, 0x48, 0x54, 0x3A, 0x46, 0x60, 0x65, 0x6A, 0x73, 0x74,
    0x76, 0xA4, 0xA8, 0xA9, 0xAA, 0xB4, 0xBD, 0x27, 0xC6, 0x64, 0x4D, 0x6D,
};

uint16_t zchMarkerChar(const ChartSeries* series, int number)
{
    // A marker of 0 means the series has none of its own.
    if (series && series->marker) return series->marker;
    if (number <= 0) return kMarkers[1];
    if (number < 24) return kMarkers[number];
    // Entry 0 is left out when numbers wrap, so the cycle is 23 long: 24 gives entry 1, 46 gives
    // entry 23 and 47 gives entry 1 again.
    return kMarkers[1 + (number - 1) % 23];
}
