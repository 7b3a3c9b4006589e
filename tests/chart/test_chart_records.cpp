// The chart records of presentation files: graphs of every shape written,
// read and written again byte for byte; the switches that travel in spare
// places; hi-lo entries and legend swatches at their real size; the second
// value axis after reading; a mutation sweep of the reader and crafted
// files that must be refused.  Every graph is freed by the free pass, so
// the sanitizers see every allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "chart/graph/cg_records.h"
#include "core/qxdr.h"
#include "kit/glx_mem.h"
#include "../core/qxdr_fixture.h"

namespace {

template <class T>
T* make(int n = 1) {
    auto* p = static_cast<T*>(glx_MemTryAllocZeroed(sizeof(T) * (size_t)n));
    for (int i = 0; i < n; i++) new (&p[i]) T();
    return p;
}

GlxChar* str(const char* s) { return glx_StringFromNative(s); }

double* numbers(std::initializer_list<double> v) {
    auto* p = static_cast<double*>(glx_MemTryAllocZeroed(sizeof(double) * v.size()));
    int i = 0;
    for (double x : v) p[i++] = x;
    return p;
}

ChartNumFormat* format(uint32_t kind, uint16_t decimals) {
    auto* f = make<ChartNumFormat>();
    f->kind = kind;
    f->decimals = decimals;
    f->multiplier = 2.5f;
    f->prefixText = str("$");
    return f;
}

// An axis chart: the category series, a bar series on Y1, a line series on
// the second value axis, three legend entries, a goal band and tick labels.
ChartGraph* axis_graph() {
    auto* g = make<ChartGraph>();
    g->bounds = {10, 20, 400, 300};
    g->plotRect = {70, 80, 280, 170};
    g->plotFrame = 3;
    g->style3d = 2;
    auto* l = g->axes = make<AxisLayout>();
    l->xAxis = make<ChartAxis>();
    zchAxisInit(l->xAxis, ZCH_AXIS_X);
    l->y1Axis = make<ChartAxis>();
    zchAxisInit(l->y1Axis, ZCH_AXIS_Y1);
    l->y1Axis->max = 10;
    l->y1Axis->step = 2;
    l->y1Axis->title.text = str("Sales");
    l->y1Axis->labelFormat = format(1, 2);
    l->y1Axis->tickCount = 2;
    l->y1Axis->tickLabels = make<ChartTextItem>(2);
    l->y1Axis->tickLabels[1].text = str("10");
    l->y1Axis->tickLabels[1].y = 10;
    l->y1Axis->gridOn = 1;
    l->y1Axis->gridSlot = make<ChartSlot>();
    l->y2On = 1;
    l->y2Axis = make<ChartAxis>();
    zchAxisInit(l->y2Axis, ZCH_AXIS_Y2);
    l->y2Axis->manual = 1;
    l->y2Axis->max = 50;
    l->goal = make<GoalBand>();
    l->goal->upper = 8;
    l->goal->lower = 3;
    g->seriesCount = 3;
    g->pointCount = 2;
    g->series = make<ChartSeries>(3);
    zchSeriesInit(&g->series[0], 0x101, 0);
    g->series[0].axis = l->xAxis;
    zchSeriesInit(&g->series[1], 0x101, 1);
    g->series[1].name = str("North");
    g->series[1].axisIndex = 1;
    g->series[1].axis = l->y1Axis;
    g->series[1].pointCount = 2;
    g->series[1].points = numbers({0.1, 0, 0.8, 4, 1.1, 0, 0.8, 7});
    g->series[1].itemCount = 2;
    g->series[1].itemSlots = make<ChartSlot>(2);
    g->series[1].labelFormat = format(4, 0);
    g->series[1].labelCount = 1;
    g->series[1].labels = make<DataLabel>();
    g->series[1].labels[0].text = str("4");
    g->series[1].extraCount = 2;
    g->series[1].extraShorts = static_cast<int16_t*>(glx_MemTryAllocZeroed(4));
    g->series[1].extraShorts[1] = 7;
    g->series[1].extraFloats = static_cast<float*>(glx_MemTryAllocZeroed(8));
    g->series[1].extraFloats[0] = 1.5f;
    zchSeriesInit(&g->series[2], 0x201, 1);
    g->series[2].axisIndex = 2;
    g->series[2].axis = l->y2Axis;
    g->series[2].pointCount = 2;
    g->series[2].points = numbers({0.5, 20, 1.5, 30});
    g->series[2].marker = 0x1234;
    auto* lg = g->legend = make<LegendLayout>();
    lg->count = 3;
    lg->x = 100;
    lg->swatchSlots = make<ChartSlot>(3);
    lg->names = make<ChartTextItem>(3);
    lg->names[2].text = str("Third");
    lg->swatchPoints = numbers({1, 2, 3, 4, 5, 6});
    return g;
}

// A pie chart of two pies with a link.
ChartGraph* pie_graph() {
    auto* g = make<ChartGraph>();
    g->bounds = {0, 0, 300, 200};
    auto* p = g->pies = make<PieLayout>();
    p->tilt = 65;
    p->startAngle = 90;
    p->linkOn = 1;
    p->link = make<PieLink>();
    p->link->slice = 1;
    p->link->line1[2] = 40;
    p->link->line2[3] = 12;
    p->spareWords[3] = 9;
    p->pieCount = 2;
    p->pieList = make<ChartPie>(2);
    p->link->target = &p->pieList[1];
    for (int k = 0; k < 2; k++) {
        ChartPie& pie = p->pieList[k];
        pie.radius = 50 + k;
        pie.sliceCount = 3;
        pie.slices = make<PieSlice>(3);
        pie.slices[1].exploded = 1;
        pie.slices[2].nameLabel.text = str("Q3");
        pie.valueIndex = static_cast<int16_t*>(glx_MemTryAllocZeroed(6));
        pie.order = static_cast<int16_t*>(glx_MemTryAllocZeroed(6));
        pie.order[0] = 2;
        pie.valueIndex[2] = 1;
    }
    p->valueFormat.kind = 1;
    p->percentFormat.suffixText = str("%");
    g->seriesCount = 1;
    g->series = make<ChartSeries>();
    zchSeriesInit(&g->series[0], 0x501, 0);
    return g;
}

Bytes write(ChartGraph* g, int expect = 0) {
    return qx_encode([&](QxdrStream* s) { return zchQxdrGraphRef(s, &g); }, expect);
}

void free_graph(ChartGraph* g) {
    QxdrStream* s = qxdr_create(QXDR_FREE, nullptr);
    EXPECT_EQ(zchQxdrGraphRef(s, &g), 0);
    qxdr_destroy(s);
}

// Reads a graph; the caller frees it with free_graph.
int read(const Bytes& b, ChartGraph** g) {
    QxDecoder d(b);
    *g = nullptr;
    return zchQxdrGraphRef(d.s, g);
}

}  // namespace

TEST(ChartRecords, RoundTripByteForByte) {
    for (auto build : {axis_graph, pie_graph, +[] { return make<ChartGraph>(); }}) {
        ChartGraph* g = build();
        Bytes once = write(g);
        ChartGraph* back = nullptr;
        ASSERT_EQ(read(once, &back), 0);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(hex(write(back)), hex(once));
        free_graph(back);
        free_graph(g);
    }
}

TEST(ChartRecords, GraphNotLaidOutWritesItsFrameSlotOnly) {
    ChartGraph* g = make<ChartGraph>();
    g->frameSlot.slotFlags = 0x0102;
    // Two null references, then the frame slot with its (null) object.
    EXPECT_EQ(hex(write(g)), hex(B({0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                                     1, 0, 0, 0, 0, 1, 2})));
    free_graph(g);
}

TEST(ChartRecords, SecondValueAxisComesBackFromTheSeries) {
    ChartGraph* g = axis_graph();
    ChartGraph* back = nullptr;
    ASSERT_EQ(read(write(g), &back), 0);
    AxisLayout* l = back->axes;
    ASSERT_TRUE(l->y2On);
    ASSERT_NE(l->y2Axis, nullptr);
    EXPECT_EQ(l->y2Axis, back->series[2].axis);
    EXPECT_EQ(l->y2Axis->kind, (uint32_t)ZCH_AXIS_Y2);
    EXPECT_EQ(l->y2Axis->max, 50);
    EXPECT_EQ(back->series[1].axis, l->y1Axis);
    EXPECT_EQ(back->series[0].axis, l->xAxis);
    free_graph(back);
    // No series on it: a fresh second axis.
    g->series[2].axis = g->axes->y1Axis;
    ASSERT_EQ(read(write(g), &back), 0);
    ASSERT_NE(back->axes->y2Axis, nullptr);
    EXPECT_NE(back->axes->y2Axis, back->axes->y1Axis);
    EXPECT_EQ(back->axes->y2Axis->kind, (uint32_t)ZCH_AXIS_Y2);
    free_graph(back);
    g->series[2].axis = g->axes->y2Axis;
    free_graph(g);
}

TEST(ChartRecords, SwitchesWithoutFieldsSurviveInSparePlaces) {
    ChartGraph* g = axis_graph();
    g->axes->goalOn = 1;
    g->axes->missingAsNA = 0;
    g->axes->labelsOn = 0;
    g->axes->y1Axis->gridStyle = 3;
    g->axes->xAxis->gridStyle = 2;
    ChartGraph* back = nullptr;
    ASSERT_EQ(read(write(g), &back), 0);
    EXPECT_EQ(back->axes->goalOn, 1u);
    EXPECT_EQ(back->axes->missingAsNA, 0u);
    EXPECT_EQ(back->axes->labelsOn, 0u);
    EXPECT_EQ(back->axes->noteRecord, nullptr);
    EXPECT_EQ(back->axes->y1Axis->gridStyle, 3u);
    EXPECT_EQ(back->axes->y1Axis->spareWord, 0u);
    EXPECT_EQ(back->axes->xAxis->gridStyle, 2u);
    EXPECT_EQ(back->axes->goal->upper, 8);
    EXPECT_EQ(back->axes->goal->lower, 3);
    free_graph(back);
    // At their defaults nothing is written for them: no band.
    g->axes->goalOn = 0;
    g->axes->missingAsNA = 1;
    g->axes->labelsOn = 1;
    ASSERT_EQ(read(write(g), &back), 0);
    EXPECT_EQ(back->axes->goalOn, 0u);
    EXPECT_EQ(back->axes->missingAsNA, 1u);
    EXPECT_EQ(back->axes->labelsOn, 1u);
    free_graph(back);
    free_graph(g);
}

TEST(ChartRecords, HiLoEntriesAndLegendSwatchesAtTheirRealSize) {
    ChartGraph* g = axis_graph();
    // A hi-lo series holds six numbers an entry.
    g->series[1].code = 0x401;
    glx_MemFree(g->series[1].points);
    g->series[1].points = numbers({0.2, 3, 0.5, 4, 5, 6, 1.2, 1, 0.5, 8, 2, 3});
    ChartGraph* back = nullptr;
    ASSERT_EQ(read(write(g), &back), 0);
    const double* e = back->series[1].points;
    ASSERT_NE(e, nullptr);
    // The wire keeps x and low; the rest of each entry is there, zeroed.
    double want[12] = {0.2, 3, 0, 0, 0, 0, 1.2, 1, 0, 0, 0, 0};
    for (int i = 0; i < 12; i++) EXPECT_FLOAT_EQ(e[i], want[i]) << i;
    // Three swatch centres come back from two rectangles' worth of points.
    const double* p = back->legend->swatchPoints;
    for (int i = 0; i < 6; i++) EXPECT_EQ(p[i], i + 1) << i;
    free_graph(back);
    free_graph(g);
}

TEST(ChartRecords, ArraysMustMatchTheirCounts) {
    // A legend whose swatch array holds 4 entries for a count of 3.
    ChartGraph* h = axis_graph();
    Bytes b = write(h);
    ChartGraph* back = nullptr;
    ASSERT_EQ(read(b, &back), 0);
    free_graph(back);
    // Patch the legend count (i16 3) into 2: its arrays then hold more.
    Bytes names = qx_encode([&](QxdrStream* s) { return zchQxdrLegend(s, h->legend); });
    auto at = std::search(b.begin(), b.end(), names.begin(), names.end());
    ASSERT_NE(at, b.end());
    size_t count_at = (size_t)(at - b.begin()) + 1 + 1 + 20 + 5 + 5 + 2;
    ASSERT_EQ(b[count_at + 1], 3);
    Bytes fewer = b;
    fewer[count_at + 1] = 2;
    EXPECT_EQ(read(fewer, &back), QXDR_ERR_BOUND);
    EXPECT_EQ(back, nullptr);
    Bytes more = b;
    more[count_at + 1] = 4;
    EXPECT_EQ(read(more, &back), QXDR_ERR_ARRAY);
    EXPECT_EQ(back, nullptr);
    free_graph(h);
}

TEST(ChartRecords, SharedRecordsOfOneOwnerAreRefused) {
    // Two series with the same label format: written once, then referred
    // back to, which would give the format two owners.
    ChartGraph* g = axis_graph();
    ChartNumFormat* own = g->series[2].labelFormat;
    g->series[2].labelFormat = g->series[1].labelFormat;
    Bytes b = write(g);
    g->series[2].labelFormat = own;
    ChartGraph* back = nullptr;
    EXPECT_EQ(read(b, &back), QXDR_ERR_RECORD_ID);
    EXPECT_EQ(back, nullptr);
    // A series on an axis no layout holds, besides the second axis.
    ChartAxis* stray = make<ChartAxis>();
    g->series[0].axis = stray;
    b = write(g);
    EXPECT_EQ(read(b, &back), QXDR_ERR_RECORD_ID);
    g->series[0].axis = g->axes->xAxis;
    glx_MemFree(stray);
    free_graph(g);
}

TEST(ChartRecords, MutationSweepNeverCrashesOrLeaks) {
    ChartGraph* graphs[2] = {axis_graph(), pie_graph()};
    for (ChartGraph* g : graphs) {
        Bytes good = write(g);
        int accepted = 0;
        for (size_t i = 0; i < good.size(); i++) {
            // Zero, all ones, and the lowest bit flipped: flags, counts,
            // ids and type codes each meet a wrong value.
            const uint8_t values[] = {0x00, 0xFF, uint8_t(good[i] ^ 0x01)};
            for (uint8_t v : values) {
                if (good[i] == v) continue;
                Bytes m = good;
                m[i] = v;
                ChartGraph* back = nullptr;
                int r = read(m, &back);
                if (r == 0) {
                    accepted++;
                    // What was read writes and reads again.
                    Bytes again = write(back);
                    ChartGraph* twice = nullptr;
                    ASSERT_EQ(read(again, &twice), 0) << i;
                    free_graph(twice);
                    free_graph(back);
                } else {
                    EXPECT_EQ(back, nullptr);
                }
            }
        }
        EXPECT_GT(accepted, 0);
        // Every cut of the record is refused.
        for (size_t n = 0; n < good.size(); n++) {
            ChartGraph* back = nullptr;
            EXPECT_NE(read(Bytes(good.begin(), good.begin() + (long)n), &back), 0) << n;
            EXPECT_EQ(back, nullptr);
        }
        free_graph(g);
    }
}
