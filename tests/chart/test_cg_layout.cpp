// test_cg_layout.cpp - the layout of every chart kind and variant checked as
// geometry: layout points in value units, and the page rectangles and
// lines of the objects drawn from them; statistics and sorting.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "drawing/dr_path.h"
#include "graph_fixture.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The first row holds the column headings and the first column the categories, so series 1 is 3,
// 4, 6 and series 2 is 5, -2, 1; series entry 0 stands for the category column. The -2 makes the
// cases below cover bars that hang under 0 and stacks with a negative part.
const Rows kTwoSeries = {
    {"", "A", "B"},
    {"Q1", "3", "5"},
    {"Q2", "4", "-2"},
    {"Q3", "6", "1"},
};

// The bounding box x0, y0, x1, y1 of an object's model path.
std::vector<double> box(DrawObject* o) {
    // The box starts as zeros and stays so when the object is null or has no path, so a piece that
    // was not drawn shows up as a failed comparison instead of a crash. path_BBox fills floats,
    // which is why the page checks below allow 1e-3.
    float b[4] = {0, 0, 0, 0};
    PathRecord* p = o ? ob_ModelPath(o) : nullptr;
    if (p) path_BBox(p, b);
    return {b[0], b[1], b[2], b[3]};
}

// Changes fields only, so a rebuild must follow before points or objects reflect the new code. The
// loop begins at 1 because entry 0 holds the categories; that entry gets the code but no marker or
// line shape flags. The two flags are derived from the variant and are cleared again for other
// variants: 0x20A turns markers on, 0x209 turns both off.
void setCodes(ChartGraph* g, uint16_t code) {
    for (int i = 1; i < g->seriesCount; i++) {
        g->series[i].code = code;
        g->series[i].markers = zchCodeVariant(code) == 0x0A;
        g->series[i].lineShape = zchCodeVariant(code) == 0x08;
    }
    g->series[0].code = code;
}

// One row of the table: build a chart of this kind from rows, apply tweak if there is one, then
// compare the layout points of the one series named here. The points are a flat list, so its
// length must be the number of points times width.
struct LayoutCase {
    const char* name;
    int kind;
    Rows rows;
    std::function<void(ChartGraph*)> tweak;   // then a relayout in mode 2
    int series;
    int width;                                // numbers per point
    // Columns and bars use x, lower edge, width, height; lines, areas and scatter use x, y; hi-lo
    // uses x, low, width, height, open, close. A day with high 10, low 4, open 5, close 9 gives
    // 0.3, 4, 0.4, 6, 5, 9.
    std::vector<double> points;
};

TEST(ChartLayout, PointsOfEveryKindAndVariant) {
    // Bar width when two bars overlap: the second starts 0.8 of a width after the first, so both
    // together take 1.8 widths, which must fill 0.8 of the slot. Series 2 thus starts at 0.1 + 0.8
    // * 0.444 = 0.456 and ends at 0.9.
    const double bw = 0.8 / 1.8;
    // Stacked columns and stacked areas treat the -2 of category 2 differently: the column gets
    // height 0 at base 0, while the area adds it with its sign, 4 - 2 = 2. In the 100 % stack
    // category 1 totals 8, so series 2 starts at 3 / 8 = 37.5 and is 62.5 high.
    const LayoutCase cases[] = {
        {"clustered columns", ZCH_KIND_COLUMN, kTwoSeries, nullptr, 2, 4,
         {0.5, 0, 0.4, 5, 1.5, -2, 0.4, 2, 2.5, 0, 0.4, 1}},
        {"overlapped bars", ZCH_KIND_BAR, kTwoSeries, nullptr, 2, 4,
         {0.1 + 0.8 * bw, 0, bw, 5, 1.1 + 0.8 * bw, -2, bw, 2, 2.1 + 0.8 * bw, 0, bw, 1}},
        {"stacked columns", ZCH_KIND_COLUMN, kTwoSeries, [](ChartGraph* g) { setCodes(g, 0x106); }, 2, 4,
         {0.1, 3, 0.8, 5, 1.1, 0, 0.8, 0, 2.1, 6, 0.8, 1}},
        {"100 % columns", ZCH_KIND_COLUMN, kTwoSeries, [](ChartGraph* g) { setCodes(g, 0x103); }, 2, 4,
         {0.1, 37.5, 0.8, 62.5, 1.1, 0, 0.8, 0, 2.1, 600.0 / 7, 0.8, 100.0 / 7}},
        {"scatter", ZCH_KIND_SCATTER, kTwoSeries, nullptr, 1, 2, {0, 3, 1, 4, 2, 6}},
        {"line", ZCH_KIND_LINE, kTwoSeries, nullptr, 2, 2, {0, 5, 1, -2, 2, 1}},
        {"line leaving out a missing value", ZCH_KIND_LINE,
         {{"", "A"}, {"a", "1"}, {"b", ""}, {"c", "3"}}, [](ChartGraph* g) { g->plotMissing = 0; }, 1, 2,
         {0, 1, 1, 3}},
        {"line plotting a missing value as 0", ZCH_KIND_LINE,
         {{"", "A"}, {"a", "1"}, {"b", ""}, {"c", "3"}}, nullptr, 1, 2, {0, 1, 1, 0, 2, 3}},
        {"overlaid areas", ZCH_KIND_AREA, kTwoSeries, nullptr, 2, 2, {0, 5, 1, -2, 2, 1}},
        {"stacked areas", ZCH_KIND_AREA, kTwoSeries, [](ChartGraph* g) { setCodes(g, 0x306); }, 2, 2,
         {0, 8, 1, 2, 2, 7}},
        {"100 % areas", ZCH_KIND_AREA, kTwoSeries, [](ChartGraph* g) { setCodes(g, 0x303); }, 2, 2,
         {0, 100, 1, 100, 2, 100}},
        {"spider (step lines)", ZCH_KIND_SPIDER, kTwoSeries, nullptr, 1, 2, {0, 3, 1, 4, 2, 6}},
        {"line beside bars starts in the middle of the slot", ZCH_KIND_COLUMN, kTwoSeries,
         [](ChartGraph* g) { g->series[2].code = 0x201; }, 2, 2, {0.5, 5, 1.5, -2, 2.5, 1}},
        {"curve lines are laid out", ZCH_KIND_LINE, kTwoSeries, [](ChartGraph* g) { setCodes(g, 0x209); }, 1,
         2, {0, 3, 1, 4, 2, 6}},
        {"indexed lines are laid out", ZCH_KIND_LINE, kTwoSeries, [](ChartGraph* g) { setCodes(g, 0x205); },
         2, 2, {0, 5, 1, -2, 2, 1}},
        {"hi-lo", ZCH_KIND_HILO,
         {{"", "Hi", "Lo", "Open", "Close"}, {"d1", "10", "4", "5", "9"}, {"d2", "12", "7", "8", "7"}},
         nullptr, 1, 6, {0.3, 4, 0.4, 6, 5, 9, 1.3, 7, 0.4, 5, 8, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case keeps the codes and flags set by one tweak from reaching the
        // next case.
        ChartFixture f;
        ASSERT_EQ(f.setup(c.kind, c.rows), 0);
        // Cases without a tweak check the layout straight from setup, that is, the default variant
        // of the kind.
        if (c.tweak) {
            c.tweak(f.graph);
            ASSERT_EQ(f.rebuild(2), 0);
        }
        ChartSeries& s = f.s(c.series);
        // The count must be asserted before the loop, which indexes s.points by the length of the
        // expected list and would otherwise read past a shorter array.
        ASSERT_EQ(size_t(s.pointCount) * c.width, c.points.size());
        for (size_t i = 0; i < c.points.size(); i++) EXPECT_NEAR(s.points[i], c.points[i], 1e-9) << i;
        EXPECT_NE(f.graph->group, nullptr);
    }
}

// The drawn pieces land where the axes' scales put the layout points.
TEST(ChartLayout, DrawnBarsAndLinesFollowTheScales) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, kTwoSeries), 0);
    ChartGraph* g = f.graph;
    // Plot area of the default graph: margins 15, 23, 22, 15 of 600 x 450.
    EXPECT_DOUBLE_EQ(g->plotRect.x, 190);
    // The chart's frame starts at (100, 80), so the left edge is 100 + 0.15 * 600 = 190, and the
    // height keeps 1 - 0.23 - 0.22 = 0.55 of 450.
    EXPECT_DOUBLE_EQ(g->plotRect.y, 80 + 450 * 0.23);
    EXPECT_DOUBLE_EQ(g->plotRect.w, 420);
    EXPECT_DOUBLE_EQ(g->plotRect.h, 450 * 0.55);
    const ChartAxis* y = g->axes->y1Axis;
    // Data from -2 to 6 gives a scale from -5 to 10, a span of 15 units. With a plot height of
    // 247.5 one unit is 16.5 on the page.
    EXPECT_DOUBLE_EQ(y->min, -5);
    EXPECT_DOUBLE_EQ(y->max, 10);
    double sx = 420.0 / 3, sy = g->plotRect.h / 15;
    // Page y grows downwards, so value 0 lies 5 units above the bottom edge: 183.5 + 247.5 - 82.5
    // = 348.5. Larger values are subtracted from it.
    double zero = g->plotRect.y + g->plotRect.h - 5 * sy;
    // Series 2, category 2 hangs below 0: from 0 down to -2.
    auto b = box(f.s(2).itemSlots[1].object);
    // The bar covers 1.5 to 1.9 in slot units, the same x and width as in the point table; at 140
    // per slot that is 400 to 456.
    EXPECT_NEAR(b[0], 190 + 1.5 * sx, 1e-3);
    EXPECT_NEAR(b[2], 190 + 1.9 * sx, 1e-3);
    EXPECT_NEAR(b[1], zero, 1e-3);
    EXPECT_NEAR(b[3], zero + 2 * sy, 1e-3);
    // Series 1, category 3 stands on 0 up to 6.
    b = box(f.s(1).itemSlots[2].object);
    EXPECT_NEAR(b[1], zero - 6 * sy, 1e-3);
    EXPECT_NEAR(b[3], zero, 1e-3);

    // The same data as lines: one polyline per series through the points.
    ChartFixture l;
    ASSERT_EQ(l.setup(ZCH_KIND_LINE, kTwoSeries), 0);
    ChartGraph* lg = l.graph;
    EXPECT_DOUBLE_EQ(lg->axes->xAxis->min, 1);   // every series is a line
    PathRecord* p = ob_ModelPath(l.s(1).itemSlots[0].object);
    ASSERT_NE(p, nullptr);
    // The exact count keeps the loop below inside the path's elements.
    ASSERT_EQ(p->length, 3u);
    // Lines run from edge to edge, so three points have two gaps of 210 between them, whereas the
    // columns above divide the same width into three slots of 140.
    double lsx = 420.0 / 2, lsy = lg->plotRect.h / (lg->axes->y1Axis->span);
    double lzero = lg->axes->originY;
    const double ys[3] = {3, 4, 6};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(p->elements[i].x, 190 + i * lsx, 1e-3) << i;
        EXPECT_NEAR(p->elements[i].y, lzero - ys[i] * lsy, 1e-3) << i;
    }
}

TEST(ChartLayout, HorizontalBarsRunRightFromTheValueOrigin) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_BAR, kTwoSeries), 0);
    ChartGraph* g = f.graph;
    EXPECT_EQ(g->axes->vertical, 0u);
    const ChartAxis* y = g->axes->y1Axis;
    // With horizontal bars the two directions swap: values are scaled by the plot's width and
    // category slots by its height.
    double sy = g->plotRect.w / y->span;
    double sx = g->plotRect.h / 3;
    // Value 0 lies right of the plot's left edge by -min x scale.
    EXPECT_NEAR(g->axes->originX, g->plotRect.x - y->min * sy, 1e-9);
    auto b = box(f.s(1).itemSlots[0].object);   // value 3 in the first slot
    EXPECT_NEAR(b[0], g->axes->originX, 1e-3);
    EXPECT_NEAR(b[2], g->axes->originX + 3 * sy, 1e-3);
    // Slots are counted from the bottom up, so the first bar's lower edge is 0.1 of a slot above
    // the plot's bottom edge.
    EXPECT_NEAR(b[3], g->plotRect.y + g->plotRect.h - 0.1 * sx, 1e-3);
}

TEST(ChartLayout, SecondValueAxisScalesItsOwnSeries) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, {{"", "A", "B"}, {"a", "2", "500"}, {"b", "3", "900"}}), 0);
    ChartGraph* g = f.graph;
    // Both the switch and the series' axis index must be set before the rebuild, which is expected
    // to supply y2Axis and to split the value ranges.
    g->axes->y2On = 1;
    g->series[2].axisIndex = ZCH_AXIS_Y2;
    ASSERT_EQ(f.rebuild(2), 0);
    ASSERT_NE(g->axes->y2Axis, nullptr);
    // Each axis takes its maximum from its own series: 3 from A and 900 from B. A shared range
    // would flatten the bars of A.
    EXPECT_DOUBLE_EQ(g->axes->y1Max, 3);
    EXPECT_DOUBLE_EQ(g->axes->y2Max, 900);
    const ChartAxis* y2 = g->axes->y2Axis;
    EXPECT_DOUBLE_EQ(y2->max, 1000);
    // The second axis crosses at the far end of the category axis, opposite the first.
    EXPECT_DOUBLE_EQ(y2->originX, g->axes->xAxis->span);
    // The tall bar of series 2 reaches 900 of Y2's 1000 above value 0.
    auto b = box(f.s(2).itemSlots[1].object);
    EXPECT_NEAR(g->axes->originY - b[1], 900 * y2->scale, 1e-3);
    // A share of 0.9 for 900 holds only if Y2's range spans 1000 units, that is, from 0 to 1000.
    EXPECT_NEAR(900 * y2->scale / g->plotRect.h, 0.9, 1e-9);
    // Y2 has tick labels of its own.
    EXPECT_EQ(y2->tickCount, zchAxisTickCount(y2));
}

TEST(ChartLayout, StepLineHasThreePointsPerStep) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_SPIDER, kTwoSeries), 0);
    PathRecord* p = ob_ModelPath(f.s(1).itemSlots[0].object);
    ASSERT_NE(p, nullptr);
    // Three values give 3 * 3 - 2 = 7 path points. The extra corners exist only in the drawn path;
    // the layout keeps one point per value, as the spider case of the point table shows.
    EXPECT_EQ(p->length, 7u);   // 3 n - 2
}

TEST(ChartLayout, MarkerSeriesGroupTheirLineAndOneMarkerPerPoint) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_LINE, kTwoSeries), 0);
    // The variant 0x0A in this code is what makes setCodes switch markers on for the series.
    setCodes(f.graph, 0x20A);
    ASSERT_EQ(f.rebuild(2), 0);
    ChartSeries& s = f.s(1);
    EXPECT_EQ(s.itemCount, 4);   // the line and three markers
    for (int i = 0; i < 4; i++) EXPECT_NE(s.itemSlots[i].object, nullptr) << i;
    // Slot 0 is the line, so the markers start at slot 1. A marker is drawn as a text object
    // holding one character.
    EXPECT_EQ(s.itemSlots[1].object->kind, OB_KIND_TEXT);
    // Scatter: markers only.
    ChartFixture sc;
    ASSERT_EQ(sc.setup(ZCH_KIND_SCATTER, kTwoSeries), 0);
    EXPECT_EQ(sc.s(1).itemCount, 3);
    // Without a line the markers start at slot 0, hence three items and not four.
    EXPECT_EQ(sc.s(1).itemSlots[0].object->kind, OB_KIND_TEXT);
}

// A relayout that fails says so: a 100 % stack over a category whose values
// are all 0 has no total to divide by.
TEST(ChartLayout, FailedRelayoutIsReported) {
    ChartFixture f;
    // Setup succeeds because the default clustered columns need no total; the failure comes only
    // with the 100 % code set next.
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, {{"", "A", "B"}, {"a", "0", "0"}, {"b", "1", "2"}}), 0);
    setCodes(f.graph, 0x103);
    EXPECT_EQ(f.rebuild(2), ZCH_ERR_MISSING);
    EXPECT_STREQ(zchLastTrace(), "ERROR::sumdata is ZERO\n");
    // The chart still shows what was made.
    EXPECT_NE(f.graph->group, nullptr);
}

TEST(ChartLayout, HiLoNeedsThreeColumnsAndEmptySheetsFail) {
    ChartFixture f;
    // A category column with a single value column is too few for hi-lo. A failed first build
    // leaves the chart without a body, unlike a failed relayout, which keeps the group made
    // before.
    EXPECT_EQ(f.setup(ZCH_KIND_HILO, {{"", "Hi"}, {"a", "2"}, {"b", "3"}}), ZCH_ERR_FEW);
    EXPECT_EQ(f.chart.body, nullptr);
    ChartFixture e;
    EXPECT_EQ(e.setup(ZCH_KIND_COLUMN, {}), ZCH_ERR_NO_SHEET);
    EXPECT_EQ(e.chart.body, nullptr);
}

TEST(ChartLayout, GrowingTheSheetKeepsOldEntries) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, {{"", "A", "B"}, {"a", "1", "2"}, {"b", "3", "4"}}), 0);
    // Settings that differ from the defaults, so that a replaced entry would be noticed after the
    // sheet has grown.
    f.s(2).code = 0x201;
    f.s(2).markerSize = 33;
    // Cells are addressed column first, counted from 1: this is the heading of column 4, and the
    // next line puts a value in column 5, which gets no heading.
    ASSERT_TRUE(f.sheet.put(4, 1, "C"));
    ASSERT_TRUE(f.sheet.put(5, 2, "9"));
    f.sheet.recalc();
    ASSERT_EQ(f.rebuild(0), 0);
    // The count includes the category entry, so five used columns make five entries.
    ASSERT_EQ(f.graph->seriesCount, 5);
    EXPECT_EQ(f.s(2).code, 0x201);
    EXPECT_EQ(f.s(2).markerSize, 33);
    // A new entry starts with the chart's default code, and since column 5 has no heading its name
    // is made from the entry's index, 4.
    EXPECT_EQ(f.s(4).code, 0x101);
    ASSERT_NE(f.s(4).name, nullptr);
    EXPECT_EQ(std::u16string(f.s(4).name), u"Series-4 Label");
    // Shrinking frees the surplus entries.
    ds_CellDelete(f.sheet.store, 4, 1);
    ds_CellDelete(f.sheet.store, 5, 2);
    // The last used column is set by hand, so the expected count rests on 3 whatever the deletions
    // leave in the range: the categories, A and B.
    f.sheet.store->used.second.column = 3;
    ASSERT_EQ(f.rebuild(0), 0);
    EXPECT_EQ(f.graph->seriesCount, 3);
}

// ---- statistics, sorting, markers -----------------------------------------

SeriesValues* numbers(std::initializer_list<double> v) {
    // The caller owns the result; the tests hand it to a series and give it up through
    // zchSeriesFree. The zeroed missing array marks every value as present, and an empty list
    // still allocates one element for each array.
    auto* sv = new SeriesValues;
    sv->kind = 3;
    sv->count = int(v.size());
    sv->data = glx_MemAlloc(sizeof(double) * (v.size() ? v.size() : 1));
    sv->missing = static_cast<int32_t*>(glx_MemAllocZeroed(sizeof(int32_t) * (v.size() ? v.size() : 1)));
    int i = 0;
    for (double d : v) static_cast<double*>(sv->data)[i++] = d;
    return sv;
}

TEST(ChartStats, TableOfSeries) {
    // Variance divides by n - 1: for 3, 1, 2 the squared deviations add up to 2, and 2 / 2 = 1.
    // The coefficient of variation is the standard deviation as a percentage of the mean, here 1 /
    // 2 * 100 = 50. An even count takes the middle of the two central values, so 4, 1, 3, 2 has
    // the median 2.5.
    const struct {
        std::initializer_list<double> v;
        double mean, variance, median, min, max, coefVar;
    } cases[] = {
        {{3, 1, 2}, 2, 1, 2, 1, 3, 50},
        {{4, 1, 3, 2}, 2.5, 5.0 / 3, 2.5, 1, 4, std::sqrt(5.0 / 3) / 2.5 * 100},
        {{-1, 1}, 0, 2, 0, -1, 1, 0},   // a mean of 0: no division
        {{7, 7, 7}, 7, 0, 7, 7, 7, 0},
    };
    for (const auto& c : cases) {
        ChartSeries cat, s;
        zchSeriesInit(&s, 0x101, 1);
        s.values = numbers(c.v);
        ASSERT_EQ(zchSeriesStats(&cat, &s, 1), 0);
        EXPECT_NEAR(s.stats->mean, c.mean, 1e-12);
        EXPECT_NEAR(s.stats->variance, c.variance, 1e-12);
        EXPECT_NEAR(s.stats->median, c.median, 1e-12);
        EXPECT_EQ(s.stats->min, c.min);
        EXPECT_EQ(s.stats->max, c.max);
        EXPECT_NEAR(s.stats->coefVar, c.coefVar, 1e-9);
        // The standard error is the square root of variance over count, for the first row sqrt(1 /
        // 3).
        EXPECT_NEAR(s.stats->stdErr, std::sqrt(c.variance / s.stats->count), 1e-12);
        EXPECT_TRUE(std::isfinite(s.stats->coefVar));
        zchSeriesFree(&s);
    }
    ChartSeries cat, one;
    one.values = numbers({5});
    // With one value the divisor n - 1 would be 0, so the call reports too few data and leaves a
    // message in the trace.
    EXPECT_EQ(zchSeriesStats(&cat, &one, 1), ZCH_ERR_FEW);
    EXPECT_STREQ(zchLastTrace(), "Error:::Insufficient data for STATS\n");
    zchSeriesFree(&one);
}

TEST(ChartStats, ShellSortKeepsIndexesAlongside) {
    double v[] = {5, 1, 4, 1, 3};
    int16_t idx[] = {0, 1, 2, 3, 4};
    zchSortFloats(v, idx, 5, 1);
    const double sorted[] = {1, 1, 3, 4, 5};
    for (int i = 0; i < 5; i++) EXPECT_EQ(v[i], sorted[i]);
    // Equal values keep their order (moves only while strictly smaller).
    EXPECT_EQ(idx[0], 1);
    EXPECT_EQ(idx[1], 3);
    double w[] = {2, 9, 4};
    int16_t j[] = {0, 1, 2};
    // With the last argument 0 only the indexes are put in descending order. Values and indexes
    // then no longer pair up: w becomes 2, 4, 9 while j becomes 1, 2, 0.
    zchSortFloats(w, j, 3, 0);
    EXPECT_EQ(j[0], 1);
    EXPECT_EQ(j[2], 0);
    EXPECT_EQ(w[0], 2);   // the values stay ascending
}

TEST(ChartStats, MarkerTableIsBoundedForAnySeriesNumber) {
    ChartSeries s;
    EXPECT_EQ(zchMarkerChar(&s, 1), 0x6C);
    EXPECT_EQ(zchMarkerChar(&s, 23), 0x6D);
    // The table has 23 entries and wraps round: series 24 maps to 1 + 23 % 23 = 1 and so gets 0x6C
    // again.
    for (int n = 24; n < 2000; n++) {
        uint16_t c = zchMarkerChar(&s, n);
        EXPECT_NE(c, 0) << n;
        EXPECT_EQ(c, zchMarkerChar(&s, 1 + (n - 1) % 23)) << n;
    }
    // A marker set on the series itself takes precedence over the table, whatever the series
    // number.
    s.marker = 0x41;
    EXPECT_EQ(zchMarkerChar(&s, 999), 0x41);
}

}  // namespace
