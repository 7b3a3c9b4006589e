// test_graph.cpp - the chart graph's records: series codes by chart kind,
// series defaults by code, and the plot area from the bounds, the labels and
// the legend.
#include <gtest/gtest.h>

#include "chart/graph/cg_graph.h"

namespace {

TEST(ChartGraph, FirstSeriesCodeFollowsTheChartKind)
{
    const struct { int kind; uint16_t code; } cases[] = {
        {ZCH_KIND_COLUMN, 0x101}, {ZCH_KIND_BAR, 0x102},
        {ZCH_KIND_SCATTER, 0x00A}, {ZCH_KIND_LINE, 0x201},
        {ZCH_KIND_AREA, 0x301}, {ZCH_KIND_PIE, 0x501},
        {ZCH_KIND_SPIDER, 0x208}, {ZCH_KIND_HILO, 0x401},
        {10, 0x101}, {0, 0x101}, {-3, 0x101},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zchSeriesCodeForKind(c.kind), c.code) << c.kind;
}

TEST(ChartGraph, SeriesDefaultsFollowTheCode)
{
    const struct {
        uint16_t code;
        int isData;
        uint32_t lineShape, markers, labelsOn;
    } cases[] = {
        {0x101, 1, 0, 0, 1}, {0x101, 0, 0, 0, 0}, {0x208, 1, 1, 0, 1},
        {0x00A, 1, 0, 1, 1}, {0x20A, 1, 0, 1, 1}, {0x401, 1, 0, 0, 0},
        {0x407, 1, 0, 0, 1}, {0x308, 1, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << c.isData);
        ChartSeries series;
        series.hidden = 1;  // every field is reset
        zchSeriesInit(&series, c.code, c.isData);
        EXPECT_EQ(series.code, c.code);
        EXPECT_EQ(series.lineShape, c.lineShape);
        EXPECT_EQ(series.markers, c.markers);
        EXPECT_EQ(series.labelsOn, c.labelsOn);
        EXPECT_EQ(series.hidden, 0u);
        EXPECT_EQ(series.statsDirty, 1u);
        EXPECT_EQ(series.markerSize, 20);
        EXPECT_EQ(series.inTable, 1u);
    }
}

TEST(ChartGraph, PlotAreaFromBoundsLabelsAndLegend)
{
    ChartTextItem title, subtitle, footnote;
    ChartGraph graph;
    graph.bounds = {100, 50, 600, 400};
    struct Case {
        bool title, subtitle, footnote;
        uint32_t legendOn, legendPosition;
        double left, top, bottom, right;  // margins in percent
    };
    const Case cases[] = {
        // The default graph: title label, legend below the chart.
        {true, false, false, 1, 2, 15, 23, 22, 15},
        {false, false, false, 0, 2, 15, 18, 18, 15},
        {true, true, true, 1, 4, 15, 28, 18, 25},
        {false, false, false, 1, 1, 15, 18, 18, 15},
        {false, false, true, 1, 3, 15, 18, 21, 15},
    };
    for (const Case& c : cases) {
        graph.titleLabel = c.title ? &title : nullptr;
        graph.subtitleLabel = c.subtitle ? &subtitle : nullptr;
        graph.footnoteLabel = c.footnote ? &footnote : nullptr;
        graph.legendOn = c.legendOn;
        graph.legendPosition = c.legendPosition;
        ChartRect plot = zchPlotRect(&graph);
        EXPECT_DOUBLE_EQ(plot.x, 100 + 6 * c.left);
        EXPECT_DOUBLE_EQ(plot.y, 50 + 4 * c.top);
        EXPECT_DOUBLE_EQ(plot.w, 6 * (100 - c.left - c.right));
        EXPECT_DOUBLE_EQ(plot.h, 4 * (100 - c.top - c.bottom));
    }
}

}  // namespace
