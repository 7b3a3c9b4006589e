// test_cg_pie_labels.cpp - the pie layout (slices, angles, half pies,
// exploded slices, proportional pies, placement of many pies, the link),
// number text, names and labels from the sheet, data labels and the legend.
#include <gtest/gtest.h>

#include <cmath>

#include "graph_fixture.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Null becomes a visible word so that a string that was never made cannot pass for an empty one,
// which some tests expect.
std::string text(const GlxChar* s) { return s ? glx_StringToStd(s) : std::string("<null>"); }

// ---- pies ---------------------------------------------------------------

TEST(ChartPie, SlicesOnlyForPositiveValues) {
    ChartFixture f;
    // A pie takes two columns, labels and values. Only 10 and 30 are above 0, so four rows make
    // two slices.
    ASSERT_EQ(f.setup(ZCH_KIND_PIE, {{"", "P"}, {"a", "10"}, {"b", "0"}, {"c", "-5"}, {"d", "30"}}), 0);
    PieLayout* l = f.graph->pies;
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->pieCount, 1);
    ChartPie& p = l->pieList[0];
    ASSERT_EQ(p.sliceCount, 2);
    // valueIndex leads from a slice back to its row in the sheet; the second slice comes from row
    // 3, since the rows with 0 and -5 were skipped.
    EXPECT_EQ(p.valueIndex[0], 0);
    EXPECT_EQ(p.valueIndex[1], 3);
    EXPECT_DOUBLE_EQ(p.total, 40);
    EXPECT_NEAR(p.slices[0].percent, 25, 1e-12);
    // 30 of 40 is three quarters of the circle, 1.5 pi. Angles are in radians, percent runs to
    // 100.
    EXPECT_NEAR(p.slices[1].end - p.slices[1].start, 1.5 * M_PI, 1e-12);
    // One pie fills the area: 0.8 of half its smaller side.
    EXPECT_NEAR(p.radius, 0.8 * std::fmin(0.9 * 600, 0.85 * 450) / 2, 1e-9);
    EXPECT_NE(p.slices[0].slot.object, nullptr);
}

TEST(ChartPie, OddColumnCountMakesNoPies) {
    ChartFixture f;
    // Three columns cannot be split into pairs. Setup still returns 0 and a layout exists, but it
    // holds no pies, and the reason is found only in the trace.
    ASSERT_EQ(f.setup(ZCH_KIND_PIE, {{"", "P", "x"}, {"a", "1", "2"}, {"b", "3", "4"}}), 0);
    EXPECT_EQ(f.graph->pies->pieCount, 0);
    EXPECT_STREQ(zchLastTrace(), "ERROR::zchPieAllCreate-uneven number of series!!\n");
}

TEST(ChartPie, AnglesByTypeStartAndExplosion) {
    // The values 1, 1, 2 give shares of 1/4, 1/4 and 1/2. Type 0 sweeps a full circle, so each of
    // the first two slices takes pi / 2; types 3 and 4 sweep half a circle and give them pi / 4,
    // type 4 starting at -pi / 2. The start is given in degrees, the results are in radians.
    const struct {
        uint32_t type;
        double start;
        double s0, e0, s1, e1;
    } cases[] = {
        {0, 90, M_PI / 2, M_PI, M_PI, 1.5 * M_PI},
        {0, 0, 0, M_PI / 2, M_PI / 2, M_PI},
        {4, 0, -M_PI / 2, -M_PI / 4, -M_PI / 4, 0},
        {3, 0, 0, M_PI / 4, M_PI / 4, M_PI / 2},
    };
    for (const auto& c : cases) {
        ChartFixture f;
        ASSERT_EQ(f.setup(ZCH_KIND_PIE, {{"", "P"}, {"a", "1"}, {"b", "1"}, {"c", "2"}}), 0);
        // The reference is read again after the rebuild, so a relayout has to keep the pie entry,
        // with its type and start angle, in place.
        ChartPie& p = f.graph->pies->pieList[0];
        p.pieType = c.type;
        p.startAngle = c.start;
        ASSERT_EQ(f.rebuild(2), 0);
        EXPECT_NEAR(p.slices[0].start, c.s0, 1e-12) << c.type << " " << c.start;
        EXPECT_NEAR(p.slices[0].end, c.e0, 1e-12);
        EXPECT_NEAR(p.slices[1].start, c.s1, 1e-12);
        EXPECT_NEAR(p.slices[1].end, c.e1, 1e-12);
    }
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_PIE, {{"", "P"}, {"a", "1"}, {"b", "3"}}), 0);
    ChartPie& p = f.graph->pies->pieList[0];
    p.slices[1].exploded = 1;
    ASSERT_EQ(f.rebuild(2), 0);
    PieSlice& s = p.slices[1];
    // The middle of the slice, the direction in which it is pushed out. With the values 1 and 3
    // and a start of 0 it covers pi / 2 to 2 pi, so the middle is 1.25 pi.
    double m = s.end - s.halfSweep;
    EXPECT_NEAR(s.cx - p.cx, std::cos(m) * 0.2 * p.radius, 1e-9);
    // The sine is negated because angles turn counter-clockwise while page y grows downwards; at
    // 1.25 pi the slice moves left and down.
    EXPECT_NEAR(s.cy - p.cy, -std::sin(m) * 0.2 * p.radius, 1e-9);
    EXPECT_NEAR(std::hypot(s.cx - p.cx, s.cy - p.cy), 0.2 * p.radius, 1e-9);
}

TEST(ChartPie, ProportionalPiesAndSorting) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_PIE, {{"", "P", "", "Q"}, {"a", "10", "a", "150"}, {"b", "40", "b", "50"}}), 0);
    PieLayout* l = f.graph->pies;
    ASSERT_EQ(l->pieCount, 2);
    // Radii now follow the totals, 50 and 200. The larger pie gets the full radius and the other a
    // quarter of it, in direct proportion to the total and not by area, but not less than 50.
    l->proportional = 1;
    ASSERT_EQ(f.rebuild(2), 0);
    EXPECT_NEAR(l->pieList[1].radius, l->radius, 1e-9);
    EXPECT_NEAR(l->pieList[0].radius, std::fmax(50, l->radius * 50 / 200), 1e-9);
    // Descending sort puts the larger slice first.
    ChartPie& p = l->pieList[0];
    p.sortMode = 2;
    // The sort is carried out on request: the flag must be set along with the mode, and the
    // relayout clears it when done.
    p.resort = 1;
    ASSERT_EQ(f.rebuild(2), 0);
    // Sorting changes order, not the slices array. Slice 1 is still the 40 from the second row,
    // but it comes first and therefore starts at angle 0.
    EXPECT_EQ(p.order[0], 1);
    EXPECT_EQ(p.resort, 0);
    EXPECT_NEAR(p.slices[1].start, 0, 1e-12);
}

// A pie whose slices are all hidden has no total: nothing divides by it.
TEST(ChartPie, AllSlicesHiddenGiveNoNaN) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_PIE, {{"", "P"}, {"a", "1"}, {"b", "3"}}), 0);
    ChartPie& p = f.graph->pies->pieList[0];
    p.slices[0].hidden = p.slices[1].hidden = 1;
    // An exploded slice also computes a shifted centre from its angle, so a bad angle would reach
    // cx as well.
    p.slices[0].exploded = 1;
    ASSERT_EQ(f.rebuild(2), 0);
    EXPECT_EQ(p.total, 0);
    for (int i = 0; i < p.sliceCount; i++) {
        EXPECT_TRUE(std::isfinite(p.slices[i].start));
        EXPECT_TRUE(std::isfinite(p.slices[i].percent));
        EXPECT_TRUE(std::isfinite(p.slices[i].cx));
    }
    // Hidden slices are left out of the total, so the one slice shown again is 3 of 3, or 100
    // percent.
    p.slices[1].hidden = 0;
    ASSERT_EQ(f.rebuild(2), 0);
    EXPECT_NEAR(p.slices[1].percent, 100, 1e-12);
}

// Five or more pies each get a place of their own.
TEST(ChartPie, ManyPiesNeverOverlap) {
    for (int pies = 1; pies <= 9; pies++) {
        Rows rows(3);
        for (int i = 0; i < pies; i++) {
            // Each pie adds a label column and a value column, so nine pies make a sheet of 18
            // columns.
            rows[0].insert(rows[0].end(), {"", "P" + std::to_string(i)});
            rows[1].insert(rows[1].end(), {"a", "1"});
            rows[2].insert(rows[2].end(), {"b", "2"});
        }
        ChartFixture f;
        ASSERT_EQ(f.setup(ZCH_KIND_PIE, rows), 0);
        PieLayout* l = f.graph->pies;
        ASSERT_EQ(l->pieCount, pies);
        for (int i = 0; i < pies; i++) {
            const ChartPie& a = l->pieList[i];
            EXPECT_GT(a.radius, 0);
            // The pies must stay inside the area's left and right edges; the small margin absorbs
            // rounding when a pie touches an edge.
            EXPECT_GE(a.cx - a.radius, l->area.x - 1e-9);
            EXPECT_LE(a.cx + a.radius, l->area.x + l->area.w + 1e-9);
            // Comparing with earlier pies only checks each pair once. Two circles do not overlap
            // when their centres are at least the sum of their radii apart; touching is allowed.
            for (int j = 0; j < i; j++) {
                const ChartPie& b = l->pieList[j];
                EXPECT_GE(std::hypot(a.cx - b.cx, a.cy - b.cy), a.radius + b.radius - 1e-9)
                    << pies << " pies: " << i << " over " << j;
            }
        }
    }
}

TEST(ChartPie, LinkCentresTheSliceFacingTheSecondPie) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_PIE, {{"", "P", "", "Q"}, {"a", "1", "x", "2"}, {"b", "3", "y", "2"}}), 0);
    PieLayout* l = f.graph->pies;
    int changed = 0;
    // Links slice 1 of pie 0. The call updates the link settings, and the rebuild that follows
    // turns the pie and draws the connecting lines.
    ASSERT_EQ(zchPieLinkSet(l, 0, 1, &changed), 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(l->linkOn, 1u);
    ASSERT_EQ(f.rebuild(2), 0);
    PieSlice& s = l->pieList[0].slices[1];
    // The middle of the linked slice points to angle 0, to the right. It is 3 of 4, a sweep of 1.5
    // pi, and so starts at -0.75 pi; it also comes first in the order.
    EXPECT_NEAR(s.start + s.halfSweep, 0, 1e-12);
    EXPECT_EQ(l->pieList[0].order[0], 1);
    EXPECT_NE(l->link->line1Slot.object, nullptr);
    EXPECT_DOUBLE_EQ(l->link->line1[2], l->pieList[1].cx);
    // The same slice again changes nothing; a slice past the pie is refused.
    ASSERT_EQ(zchPieLinkSet(l, 0, 1, &changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(zchPieLinkSet(l, 0, 7, &changed), ZCH_ERR_MISSING);
}

// ---- number text ---------------------------------------------------------

TEST(ChartText, NumberTextTable) {
    // Kind 0 treats decimals as a minimum, so 1 becomes 1.00 but 0.125 keeps its three places.
    // Kinds 2 and 3 group thousands and put negative numbers in parentheses. Kind 1 rounds halves
    // away from zero, 2.5 to 3 and -2.5 to -3, and drops the sign of a result that rounds to 0.
    // The multiplier is applied first: 1.5 * 1000 prints as 1500.
    const struct {
        uint32_t kind;
        int decimals;
        double multiplier, value;
        const char* text;
    } cases[] = {
        {6, 0, 1, 0, "-INF"},      {6, 0, 1, 0.5, "-2"},         {5, 2, 1, 2.5, "2.50e+0"},
        {5, 2, 1, 0, "0.00e+0"},   {5, 1, 1, 12345, "1.2e+4"},   {4, 0, 1, 0.25, "25%"},
        {2, 2, 1, -1234.5, "(1,234.50)"}, {2, 0, 1, 1234567, "1,234,567"},
        {3, 2, 1, 1234.5, "$1,234.50"},   {3, 0, 1, -7, "($7)"},
        {1, 2, 1, 3.14159, "3.14"}, {1, 0, 1, 2.5, "3"},        {1, 0, 1, -2.5, "-3"},
        {0, 0, 1, 0.1 + 0.2, "0.3"}, {0, 0, 1, 1.5e9, "1.5e+09"}, {0, 0, 1, 0, "0"},
        {0, 0, 1000, 1.5, "1500"}, {1, 1, 1, -0.01, "0.0"}, {0, 2, 1, 1, "1.00"},
        {0, 2, 1, 0.125, "0.125"},
        // A value too wide for a line of text is printed whole all the same.
        {1, 2, 1, 1e70, "10000000000000000725314363815292351261583744096465219555182101554790400.00"},
    };
    for (const auto& c : cases) {
        ChartNumFormat* f = zchNumFormatNew(c.kind, c.decimals, c.multiplier, nullptr, nullptr);
        ASSERT_NE(f, nullptr);
        // The text and the format are separate allocations, and both are released at the end of
        // each pass.
        GlxChar* t = zchNumberText(c.value, f);
        EXPECT_EQ(text(t), c.text) << c.kind << " " << c.value;
        glx_StringFree(t);
        zchNumFormatFree(f);
    }
    // The table uses kinds 0 to 6; a kind that is not known gives null, so callers have to check
    // the result.
    EXPECT_EQ(zchNumFormatNew(9, 0, 1, nullptr, nullptr), nullptr);
    // A series of one value has no statistics: the chart is refused.
    ChartFixture one;
    EXPECT_EQ(one.setup(ZCH_KIND_COLUMN, {{"", "A"}, {"a", "1"}}), ZCH_ERR_FEW);
    // Scaled by 100 this value would be 1e12, beyond a 32-bit integer, yet it must come back
    // unchanged.
    EXPECT_DOUBLE_EQ(zchRoundDecimals(1e10, 2), 1e10);
    EXPECT_DOUBLE_EQ(zchRoundDecimals(-2.5, 0), -3);
    // The digits are counted after the leading one, so 2 keeps three figures, 1, 2 and 3. Zero has
    // no leading digit and must pass through as 0.
    EXPECT_NEAR(zchRoundSignificant(123456, 2), 123000, 1e-6);
    EXPECT_DOUBLE_EQ(zchRoundSignificant(0, 3), 0);
}

// ---- names, labels and values ----------------------------------------------

TEST(ChartText, DefaultNamesAndLabelsFromTheSheet) {
    ChartFixture f;
    // The gaps are deliberate: no heading for the category column or for series 2, two categories
    // without text, and one missing number in Sales.
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, {{"", "Sales", ""}, {"", "1", "4"}, {"7", "", "5"}, {"", "3", "6"}}), 0);
    EXPECT_EQ(text(f.s(0).name), "Axis Label");
    EXPECT_EQ(text(f.s(2).name), "Series-2 Label");
    // Category values are an array of strings, while a number series stores doubles in the same
    // data field, so the cast has to suit the series. The number 7 in the category column is read
    // as text.
    auto** cats = static_cast<GlxChar**>(f.s(0).values->data);
    EXPECT_EQ(text(cats[0]), "Data-1");
    EXPECT_EQ(text(cats[1]), "7");
    // A made-up label such as Data-1 is still marked as missing; 0 means that the cell had
    // content.
    EXPECT_EQ(f.s(0).values->missing[0], 1);
    EXPECT_EQ(f.s(0).values->missing[1], 0);
    const SeriesValues* v = f.s(1).values;
    EXPECT_EQ(v->missing[1], 1);
    // A missing value keeps its place in the array, so the 3 of the third row stays at index 2 and
    // lines up with its category.
    EXPECT_EQ(static_cast<double*>(v->data)[2], 3);
    double d = 0;
    // Column and row are counted from 0 below the heading row. A result of 0 means that the number
    // was delivered, 1 that there is none to deliver.
    EXPECT_EQ(zchSheetNumber(f.graph, 1, 2, &d), 0);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(zchSheetNumber(f.graph, 0, 0, &d), 1);   // a text column
    const GlxChar* name = nullptr;
    // Row -1 addresses the heading above the data.
    EXPECT_EQ(zchSheetText(f.graph, 1, -1, &name), 0);
    EXPECT_EQ(text(name), "Sales");
    // Pies name their columns by pairs and label slices.
    ChartFixture p;
    ASSERT_EQ(p.setup(ZCH_KIND_PIE, {{"", ""}, {"", "3"}, {"", "4"}}), 0);
    // Both columns of a pair get the number of their pie, not of their column.
    EXPECT_EQ(text(p.s(0).name), "Pie-1 Label");
    EXPECT_EQ(text(p.s(1).name), "Pie-1 Label");
    EXPECT_EQ(text(static_cast<GlxChar**>(p.s(0).values->data)[0]), "Slice-1");
}

TEST(ChartText, MissingValuesReadNAUnlessIgnored) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_LINE, {{"", "A"}, {"a", "1"}, {"b", ""}, {"c", "3"}}), 0);
    ChartSeries& s = f.s(1);
    // The missing value still has a label entry, so labels and categories share their indexes.
    ASSERT_EQ(s.labelCount, 3);
    EXPECT_EQ(text(s.labels[0].text), "1.00");
    // The line itself plots a missing value as 0 by default; the label says NA, so that it does
    // not read as a real 0.
    EXPECT_EQ(text(s.labels[1].text), "NA");
    f.graph->axes->missingAsNA = 0;
    ASSERT_EQ(f.rebuild(2), 0);
    EXPECT_EQ(text(s.labels[1].text), "");
}

// A label of a series on the first value axis is checked against that
// axis' top, not the second axis'.
TEST(ChartText, FirstAxisLabelsClipAgainstTheFirstAxis) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, {{"", "A", "B"}, {"a", "2", "500"}, {"b", "6", "900"}}), 0);
    ChartGraph* g = f.graph;
    g->axes->y2On = 1;
    g->series[2].axisIndex = ZCH_AXIS_Y2;
    ChartAxis* y1 = g->axes->y1Axis;
    // Manual scaling has to be set before the rebuild, or the range would be fitted to the data
    // again and 6 would no longer lie above the top of 4.
    y1->manual = 1;
    y1->min = 0, y1->max = 4, y1->step = 1;
    ASSERT_EQ(f.rebuild(2), 0);
    EXPECT_NE(f.s(1).labels[0].slot.object, nullptr);   // 2 is on the scale
    // The label entry exists, but nothing is drawn for it. Measured against Y2, which reaches at
    // least 900, the 6 would wrongly count as on the scale.
    EXPECT_EQ(f.s(1).labels[1].slot.object, nullptr);   // 6 is above 4
    EXPECT_NE(f.s(2).labels[1].slot.object, nullptr);   // 900 is on Y2's scale
}

// ---- legend ----------------------------------------------------------------

TEST(ChartText, LegendTakesTheVisibleSeries) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, {{"", "Alpha", "Beta1234", "Gamma"}, {"a", "1", "2", "3"}, {"b", "1", "2", "3"}}),
              0);
    LegendLayout* l = f.graph->legend;
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->count, 3);
    // Entries share one width, set by the longest name: Beta1234 has 8 characters, 8 * 15 + 13 =
    // 133.
    EXPECT_DOUBLE_EQ(l->w, 3 * 133);
    EXPECT_DOUBLE_EQ(l->h, 25);
    // The legend is centred under the chart: the frame's middle is 100 + 300 and half the legend's
    // width is 199.5. Its lower edge meets the bottom of the frame.
    EXPECT_DOUBLE_EQ(l->x, 100 + 300 - 399 / 2.0);
    EXPECT_DOUBLE_EQ(l->y, 80 + 450 - 25);
    // Hiding the second series leaves two entries, named after the series
    // that are shown, sized by them.
    f.graph->series[2].hidden = 1;
    ASSERT_EQ(f.rebuild(0), 0);
    // The rebuild reuses the legend object, so the pointer l stays valid for the checks below.
    ASSERT_EQ(l, f.graph->legend);
    ASSERT_EQ(l->count, 2);
    EXPECT_EQ(text(l->names[0].text), "Alpha");
    EXPECT_EQ(text(l->names[1].text), "Gamma");
    // With Beta1234 hidden the longest name has 5 characters, so an entry is 88 wide and the two
    // together 176.
    EXPECT_DOUBLE_EQ(l->w, 2 * (5 * 15 + 13));
    // This number belongs to the second entry: one entry width of 88 from the legend's left edge,
    // then 13 further in.
    EXPECT_DOUBLE_EQ(l->swatchPoints[2], l->x + (5 * 15 + 13) + 13);
    // A column of entries right of the chart.
    f.graph->legendPosition = 4;
    f.graph->legendOn = 1;
    // The entries are made before the geometry, which takes the legend's size from their names and
    // number. Calling the two steps directly tests them without a full rebuild.
    ASSERT_EQ(zchLegendEntries(f.graph, 1, 1), 0);
    ASSERT_EQ(zchLegendGeometry(f.graph), 0);
    EXPECT_EQ(l->horizontal, 0);
    // Stacked entries add up in height, 2 * 25 = 50, and the legend's right edge meets the frame's
    // at 100 + 600 = 700.
    EXPECT_DOUBLE_EQ(l->h, 50);
    EXPECT_DOUBLE_EQ(l->x, 700 - l->w);
}

TEST(ChartText, ScatterLegendShowsItsMarker) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_SCATTER, {{"", "A"}, {"a", "1"}, {"b", "2"}}), 0);
    DrawObject* sw = f.graph->legend->swatchSlots[0].object;
    ASSERT_NE(sw, nullptr);
    // Text is the object kind used for markers in the plot too, so the entry shows the symbol and
    // not a coloured box or a line.
    EXPECT_EQ(sw->kind, OB_KIND_TEXT);
}

// A line series' entry is a short line with the series' marker on it,
// whether or not the series shows markers in the plot.
TEST(ChartText, LineLegendShowsItsMarker) {
    for (int kind : {ZCH_KIND_LINE, ZCH_KIND_SPIDER}) {
        ChartFixture f;
        ASSERT_EQ(f.setup(kind, {{"", "A"}, {"a", "1"}, {"b", "2"}}), 0);
        // Makes sure that the plot shows no markers, since otherwise the test would not prove that
        // the legend's marker is independent of them.
        ASSERT_EQ(f.s(1).markers, 0u);
        DrawObject* sw = f.graph->legend->swatchSlots[0].object;
        ASSERT_NE(sw, nullptr);
        // The swatch slot holds the short line. The marker is not in that slot, so it has to be
        // looked for in the group around the line.
        EXPECT_NE(sw->kind, OB_KIND_TEXT);
        ASSERT_NE(sw->parent, nullptr);
        Ll2List* members = ob_group_Flatten(sw->parent);
        ASSERT_NE(members, nullptr);
        int texts = 0;   // the entry's name and its marker
        for (Ll2Node* n = members->head; n; n = n->next)
            texts += static_cast<DrawObject*>(n->data)->kind == OB_KIND_TEXT;
        // The list made by the flattening is released here, with no callbacks for the objects in
        // it, which are still part of the legend.
        ll2_destroy(members, nullptr, nullptr);
        EXPECT_EQ(texts, 2) << "kind " << kind;
    }
}

}  // namespace
