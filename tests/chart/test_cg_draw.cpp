// test_cg_draw.cpp - the chart's drawing primitives, texts and markers, the
// charts drawn off screen against references painted with QPainter, and the
// life of a graph on a scene's drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "chart/datasheet/ds_hooks.h"
#include "chart/graph/cg_label.h"
#include "chart/graph/cg_text.h"
#include "text/font_driver.h"
#include "core/array.h"
#include "core/hash.h"
#include "core/rlist.h"
#include "document/pres_hooks.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "editor/ve_edit.h"
#include "editor/ve_records.h"
#include "graph_fixture.h"
#include "kit/glx_image.h"
#include "kit/glx_mem.h"
#include "text/txt_record.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

const Rows kTwoSeries = {{"", "A", "B"}, {"Q1", "3", "5"}, {"Q2", "4", "2"}, {"Q3", "6", "1"}};

// ---- geometry -------------------------------------------------------------

TEST(ChartDraw, SegmentClippingTable) {
    const double r[4] = {0, 0, 100, 50};
    const struct {
        double p1[2], p2[2];
        int result;
        double q1[2], q2[2];
    } cases[] = {
        {{0, 0}, {100, 50}, 1, {0, 0}, {100, 50}},           // corner to corner
        {{10, 10}, {20, 20}, 1, {10, 10}, {20, 20}},
        {{-10, -10}, {-5, 60}, 0, {0, 0}, {0, 0}},           // beyond the left edge
        {{50, 25}, {150, 25}, 2, {50, 25}, {100, 25}},       // leaves on the right
        {{150, 25}, {50, 25}, 3, {100, 25}, {50, 25}},
        {{-50, 25}, {150, 25}, 4, {0, 25}, {100, 25}},       // crosses
        {{150, 25}, {-50, 25}, 4, {100, 25}, {0, 25}},
        {{50, -10}, {50, 60}, 4, {50, 0}, {50, 50}},         // vertical
        {{-10, 40}, {40, -10}, 4, {0, 30}, {30, 0}},
    };
    for (const auto& c : cases) {
        double q1[2] = {0, 0}, q2[2] = {0, 0};
        int res = zchClipSegment(r, c.p1, c.p2, q1, q2);
        EXPECT_EQ(res, c.result) << c.p1[0] << "," << c.p1[1] << " " << c.p2[0] << "," << c.p2[1];
        if (res == 0 || res != c.result) continue;
        EXPECT_NEAR(q1[0], c.q1[0], 1e-9);
        EXPECT_NEAR(q1[1], c.q1[1], 1e-9);
        EXPECT_NEAR(q2[0], c.q2[0], 1e-9);
        EXPECT_NEAR(q2[1], c.q2[1], 1e-9);
    }
}

// A line that leaves the plot and comes back keeps its ends and is not
// joined from its last point back to its first.
TEST(ChartDraw, OpenPolylineStaysOpenWhenClipped) {
    const double r[4] = {0, 0, 100, 100};
    const double v[] = {10, 50, 50, -50, 90, 50};   // up out of the top and back
    double out[12];
    uint8_t starts[6] = {0};
    int n = zchClipPolyline(r, v, 3, 0, out, starts);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 50);
    EXPECT_EQ(out[6], 90);   // ends at the last point
    EXPECT_EQ(out[7], 50);
    EXPECT_EQ(starts[0], 1);
    EXPECT_EQ(starts[2], 1);   // a second piece where the line comes back
    EXPECT_EQ(starts[1], 0);
    EXPECT_EQ(starts[3], 0);
    // Closed, the closing edge from the last point to the first is kept.
    n = zchClipPolyline(r, v, 3, 1, out, nullptr);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(out[8], 10);
    // Drawn, an open clipped line has no closing element.
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_LINE, {{"", "A"}, {"a", "1"}, {"b", "9"}, {"c", "1"}}), 0);
    ChartAxis* y = f.graph->axes->y1Axis;
    y->manual = 1, y->min = 0, y->max = 4, y->step = 1;
    ASSERT_EQ(f.rebuild(2), 0);
    PathRecord* p = ob_ModelPath(f.s(1).itemSlots[0].object);
    ASSERT_NE(p, nullptr);
    int moves = 0;
    for (uint32_t i = 0; i < p->length; i++) {
        EXPECT_NE(p->elements[i].type, PATH_CLOSEPATH);
        moves += p->elements[i].type == PATH_MOVETO;
        EXPECT_GE(p->elements[i].y, f.graph->plotRect.y - 1e-3);
    }
    EXPECT_EQ(moves, 2);
}

TEST(ChartDraw, MappingByFlags) {
    ChartGraph g;
    AxisLayout a;
    ChartAxis x, y1, y2;
    x.scale = 10, y1.scale = 2, y2.scale = 0.5;
    a.xAxis = &x, a.y1Axis = &y1, a.y2Axis = &y2;
    a.originX = 100, a.originY = 300;
    g.axes = &a;
    const struct {
        int flags;
        double in[2], out[2];
    } cases[] = {
        {0, {3, 100}, {3, 100}},
        {ZCH_TF_SCALE, {3, 100}, {30, 200}},
        {ZCH_TF_SCALE | ZCH_TF_TRANSLATE, {3, 100}, {130, 100}},
        {ZCH_TF_SCALE | ZCH_TF_TRANSLATE | ZCH_TF_Y2, {3, 100}, {130, 250}},
        {ZCH_TF_SCALE | ZCH_TF_SWAP | ZCH_TF_TRANSLATE, {3, 100}, {300, 270}},
        {ZCH_TF_LOG | ZCH_TF_SCALE | ZCH_TF_TRANSLATE, {1, 1000}, {110, 294}},
    };
    for (const auto& c : cases) {
        double o[2];
        zchMapPoint(&g, c.in, o, c.flags);
        EXPECT_NEAR(o[0], c.out[0], 1e-9) << c.flags;
        EXPECT_NEAR(o[1], c.out[1], 1e-9) << c.flags;
    }
    // A rectangle's (x, y) becomes its top-left corner on the page.
    double r[4] = {1, 2, 0.5, 3}, m[4];
    zchMapRect(&g, r, m, ZCH_TF_SCALE | ZCH_TF_TRANSLATE);
    EXPECT_DOUBLE_EQ(m[0], 110);
    EXPECT_DOUBLE_EQ(m[1], 300 - 10);
    EXPECT_DOUBLE_EQ(m[2], 5);
    EXPECT_DOUBLE_EQ(m[3], 6);
    EXPECT_DOUBLE_EQ(zchMapLength(&g, 4, 1, ZCH_TF_SCALE), 40);
    EXPECT_DOUBLE_EQ(zchMapLength(&g, 4, 0, ZCH_TF_SCALE | ZCH_TF_Y2), 2);
    EXPECT_DOUBLE_EQ(zchMapLength(&g, 4, 1, ZCH_TF_SCALE | ZCH_TF_SWAP), 8);
    g.axes = nullptr;
}

TEST(ChartDraw, ShadesAndPaletteIndexes) {
    ColorValue c, o;
    clr_SetRGB(&c, 200, 100, 51);
    zchShadeColour(&c, 0.95, &o);
    uint8_t r, g, b;
    clr_ToRGB(&o, &r, &g, &b);
    EXPECT_EQ(r, 190);
    EXPECT_EQ(g, 95);
    EXPECT_EQ(b, 48);
    EXPECT_EQ(zchPaletteIndex(1), 24);
    EXPECT_EQ(zchPaletteIndex(10), 33);
    for (int k = 0; k < 500; k++) {
        EXPECT_LT(zchPaletteIndex(k), PALETTE_COLOURS);
        EXPECT_GE(zchPaletteIndex(k), 23);
    }
}

TEST(ChartDraw, TickPathsAndGridDashes) {
    const double o[2] = {0, 0};
    PathRecord* p = zchTickPath(o, 100, 0, 5, 1, 1, 1, 1);   // no major step: the line only
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->length, 2u);
    path_Free(p);
    p = zchTickPath(o, 100, 20, 0, 1, 1, 1, 1);   // 5 major ticks, no minor
    EXPECT_EQ(p->length, 2u + 5 * 2);
    path_Free(p);
    p = zchTickPath(o, 100, 20, 4, 3, 1, 1, 1);   // major ticks "none": 4 minor per step
    EXPECT_EQ(p->length, 2u + 5 * 4 * 2);
    path_Free(p);
    // Logarithmic minor ticks at log10(1) .. log10(9) of a step.
    p = zchTickPath(o, 30, 30, 3, 3, 0, 0, 1);
    ASSERT_EQ(p->length, 2u + 9 * 2);
    for (int k = 0; k < 9; k++) EXPECT_NEAR(p->elements[2 + 2 * k].x, 30 * std::log10(k + 1.0), 1e-4) << k;
    path_Free(p);

    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, kTwoSeries), 0);
    const struct {
        int style;
        int count;
    } dashes[] = {{0, 4}, {1, 0}, {2, 2}, {3, 2}, {7, 0}};
    for (const auto& d : dashes) {
        ChartSlot slot;
        DrawObject* g = zchDrawGridLines(f.graph, &slot, d.style, o, 50, 10, 3, 0, 0, 0, 0);
        ASSERT_NE(g, nullptr);
        RenderAttrs* ra = g->attrs->render_attrs;
        int n = ra->dash.vector ? int(array_count(ra->dash.vector)) : 0;
        EXPECT_EQ(n, d.count) << d.style;
        EXPECT_EQ(ra->fill_paint.kind, PAINT_HOLLOW);
        EXPECT_EQ(ob_ModelPath(g)->length, 6u);
        ob_Destroy(g);
    }
}

TEST(ChartDraw, PieFacesByQuadrant) {
    EXPECT_EQ(zchPieQuadrantCode(3.5, 5.5), 34);
    EXPECT_EQ(zchPieQuadrantCode(0.5, 0.2), 11);
    EXPECT_EQ(zchPieQuadrantCode(-0.5, 1.0), 41);
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_PIE, {{"", "P"}, {"a", "1"}, {"b", "3"}}), 0);
    const double c[2] = {300, 300};
    ChartSlot a, b;
    DrawObject* s34 = zchDrawPieSlice3D(f.graph, &a, 1, c, 3.5, 5.5, 100, 1, 20);
    ASSERT_NE(s34, nullptr);
    SideFaces* fa = s34->attrs->render_attrs->faces;
    ASSERT_NE(fa, nullptr);
    EXPECT_EQ(fa->paths[0], nullptr);
    EXPECT_EQ(fa->paths[1], nullptr);
    EXPECT_NE(fa->paths[2], nullptr);
    DrawObject* s11 = zchDrawPieSlice3D(f.graph, &b, 2, c, 0.5, 0.2, 100, 1, 20);
    SideFaces* fb = s11->attrs->render_attrs->faces;
    EXPECT_NE(fb->paths[0], nullptr);
    EXPECT_EQ(fb->paths[1], nullptr);
    EXPECT_NE(fb->paths[2], nullptr);
    // A piece with neither fill nor line paints no faces.
    ob_SetAttrs(s11, int(AT_FILL_KIND), int(PAINT_HOLLOW), int(AT_LINE_KIND), int(PAINT_HOLLOW), 0);
    EXPECT_EQ(zchPaintFaces(s11), 0);
    ob_Destroy(s34);
    ob_Destroy(s11);
    zchSlotClear(&a);   // the user's paint that the change above kept
    zchSlotClear(&b);
}

// Removing an item's object leaves no pointer to it behind.
TEST(ChartDraw, RemovingASlotObjectClearsIt) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, kTwoSeries), 0);
    ChartSlot slot;
    const double r[4] = {10, 10, 20, 20};
    slot.object = zchRectObject(f.graph, &slot, r, 1, 0);
    ASSERT_NE(slot.object, nullptr);
    Ll2Node* n = ll2_append(f.drawing->objects ? f.drawing->objects : (f.drawing->objects = ll2_create()),
                            slot.object);
    slot.object->list_node = n;
    vr_ObserveObject(slot.object, f.drawing);
    int before = f.drawing->objects->count;
    zchRemoveSlotObject(f.graph, &slot);
    EXPECT_EQ(slot.object, nullptr);
    EXPECT_EQ(f.drawing->objects->count, before - 1);
    zchRemoveSlotObject(f.graph, &slot);   // twice is harmless
}

// ---- texts and markers ------------------------------------------------------

TEST(ChartDraw, TextFramesAlignTurnAndShift) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, kTwoSeries), 0);
    double x0, y0;
    int j;
    zchAlignFrame(200, 100, 100, 20, 1, 0, &x0, &y0, &j);
    EXPECT_EQ(x0, 150);
    EXPECT_EQ(y0, 80);
    EXPECT_EQ(j, 2);
    zchAlignFrame(200, 100, 100, 20, 2, 2, &x0, &y0, &j);
    EXPECT_EQ(x0, 100);
    EXPECT_EQ(y0, 100);
    EXPECT_EQ(j, 1);
    zchAlignFrame(200, 100, 100, 20, 7, 9, &x0, &y0, &j);
    EXPECT_EQ(x0, 200);
    EXPECT_EQ(j, 0);
    double dx, dy;
    zchPlacementOffset(9, &dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    zchPlacementOffset(5, &dx, &dy);
    EXPECT_EQ(dy, 35);

    // Height 0 with a 10-point font: a frame 11 high, or a whole line of
    // the font (its spacing, ascent and descent, and the view's inset of a
    // point above and below) rounded up to whole points when that is more.
    TextRecord* font = txt_New();
    txt_InsertString(font, 0, u"x", 0, 2);
    txt_SetSize(font, 10, 0, 1, 2);
    ChartSlot slot;
    DrawObject* t = zchNewTextObject(&slot, u"Hello", 50, 60, 100, 0, font, 1, 2, 1, 0, f.drawing);
    ASSERT_NE(t, nullptr);
    float b[4];
    path_BBox(static_cast<DocKindData*>(t->kind_data)->frame, b);
    FontDesc fd = txt_CharAttrsAt(font, 0, nullptr)->font;
    const ParaAttrs* pa = txt_ParaAttrsAt(static_cast<DocKindData*>(t->kind_data)->text, 0, nullptr);
    double line = std::ceil(pa->line_spacing + font_DriverOf(&fd)->ascent(&fd) + font_DriverOf(&fd)->descent(&fd) + 2);
    EXPECT_NEAR(b[3] - b[1], std::max(11.0, line), 1e-4);
    EXPECT_NEAR(b[0], 0, 1e-4);
    EXPECT_TRUE(ob_MatrixIsIdentity(t->matrix));
    ob_Destroy(t);
    // A quarter turn about the anchor.
    t = zchNewTextObject(&slot, u"Up", 50, 60, 100, 0, font, 0, 0, 0, 1, f.drawing);
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->matrix[0], 0);
    EXPECT_FLOAT_EQ(t->matrix[1], 1);
    EXPECT_FLOAT_EQ(t->matrix[2], -1);
    EXPECT_FLOAT_EQ(t->matrix[4], 50 + 60);
    EXPECT_FLOAT_EQ(t->matrix[5], 60 - 50);
    ob_Destroy(t);
    txt_Free(font);
    EXPECT_EQ(zchNewTextObject(&slot, u"x", 0, 0, 10, 10, nullptr, 0, 0, 1, 0, nullptr), nullptr);

    // A marker at (0, 0) without a transform: frame (-28, -7) to (28, 21).
    const double zero[2] = {0, 0};
    DrawObject* m = zchDrawMarker(f.graph, &slot, 0x6C, 20, zero, 0);
    ASSERT_NE(m, nullptr);
    path_BBox(static_cast<DocKindData*>(m->kind_data)->frame, b);
    EXPECT_FLOAT_EQ(b[0], -28);
    EXPECT_FLOAT_EQ(b[1], -7);
    EXPECT_FLOAT_EQ(b[2], 28);
    EXPECT_FLOAT_EQ(b[3], 21);
    CharAttrs* ca = txt_CharAttrsAt(static_cast<DocKindData*>(m->kind_data)->text, 0, nullptr);
    EXPECT_EQ(ca->font.face, zchMarkerFace());
    EXPECT_EQ(ca->font.size, 20u);
    ob_Destroy(m);
    EXPECT_NE(zchMarkerFace(), nullptr);

    // A number in a chart format, as a text object at a page point and at
    // a value point with the width of a value span.
    ChartNumFormat* money = zchNumFormatNew(0, 1, 1, u"$", u"");
    ASSERT_NE(money, nullptr);
    GlxChar* want = zchNumberText(1234.5, money);
    ASSERT_NE(want, nullptr);
    auto chars = [](DrawObject* o) {
        TextRecord* tr = static_cast<DocKindData*>(o->kind_data)->text;
        const GlxChar* c = txt_GetChars(tr, 0, tr->length - 1);
        return std::u16string(c, size_t(tr->length - 1));
    };
    DrawObject* n = zchNewNumberText(1234.5, money, &slot, 100, 40, 60, 0, nullptr, 2, 2, 1, 0, f.drawing);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(chars(n), std::u16string(want));
    path_BBox(static_cast<DocKindData*>(n->kind_data)->frame, b);
    EXPECT_FLOAT_EQ(b[0], 40);
    EXPECT_FLOAT_EQ(b[1], 40);
    ob_Destroy(n);
    const double at0[2] = {10, 0};
    n = zchDrawNumberAt(f.graph, 0, 1234.5, money, &slot, at0, 80, 12, nullptr, 1, 2, 1, 0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(chars(n), std::u16string(want));
    path_BBox(static_cast<DocKindData*>(n->kind_data)->frame, b);
    EXPECT_FLOAT_EQ(b[2] - b[0], 80);
    EXPECT_FLOAT_EQ(b[0], 10 - 40);
    ob_Destroy(n);
    glx_StringFree(want);
    zchNumFormatFree(money);

    // In a 3-D chart with depth 20 and angle 45 a title moves about 24.1
    // left and 14.1 down.
    f.graph->style3d = 1;
    const double at[2] = {300, 200};
    DrawObject* a = zchDrawAxisTitle(f.graph, &slot, u"T", at, 0, 1, 0, 2, 0);
    ASSERT_NE(a, nullptr);
    path_BBox(static_cast<DocKindData*>(a->kind_data)->frame, b);
    EXPECT_NEAR(b[0], 300 - 24.142, 1e-3);
    EXPECT_NEAR(b[1], 200 + 14.142, 1e-3);
    ob_Destroy(a);
}

// ---- pictures -----------------------------------------------------------------

struct Picture {
    GlxImage* img = nullptr;
    DrawDevice* dev = nullptr;
    int height = 0;
    Picture(Vrect* drawing, int w, int h) : height(h) {
        img = glx_ImageCreate(w, h, 24);
        glx_ImageFill(img, 0xFFFFFF);
        dev = dev_NewOnImage(img, w, h, 24);
        dev_SetCurrent(dev);
        const float m[6] = {1, 0, 0, -1, 0, float(h)};   // page y down
        dev_ConcatMatrix(m);
        EXPECT_EQ(ob_DrawDrawing(drawing), 0);
    }
    ~Picture() {
        dev_SetCurrent(nullptr);
        dev_Destroy(dev);
    }
    // The kit's pixels count rows from the bottom; page y grows downward.
    QRgb at(int x, int y) const { return glx_ImagePixelRGB(img, x, height - 1 - y) & 0xffffff; }
};

QColor rgbOf(const ColorValue& c) {
    uint8_t r = 0, g = 0, b = 0;
    clr_ToRGB(&c, &r, &g, &b);
    return QColor(r, g, b);
}

int diff(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Compares the picture with a reference over the given areas, shrunk by a
// margin so that outlines and antialiasing stay out; returns the share of
// pixels within the tolerance.
double agreement(const Picture& pic, const QImage& ref, const std::vector<QRectF>& areas, int tolerance) {
    long total = 0, good = 0;
    for (const QRectF& a : areas) {
        QRect r = a.adjusted(3, 3, -3, -3).toAlignedRect();
        for (int y = r.top(); y <= r.bottom(); y++)
            for (int x = r.left(); x <= r.right(); x++) {
                if (x < 0 || y < 0 || x >= ref.width() || y >= ref.height()) continue;
                total++;
                if (diff(pic.at(x, y), ref.pixel(x, y) & 0xffffff) <= tolerance) good++;
            }
    }
    return total ? double(good) / total : 0;
}

// A chart text's frame holds all of its line: the same text drawn in a
// frame three lines high (top-aligned at the same place) shows exactly
// the same pixels, descenders and underscores included.
TEST(ChartPicture, TextFramesHoldDescendersAndUnderscores) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, kTwoSeries), 0);
    auto picture = [&](int size, double h) {
        TextRecord* font = txt_New();
        txt_InsertString(font, 0, u"x", 0, 2);
        if (CharAttrs* ca = txt_CharAttrsAt(f.graph->footnoteText, 0, nullptr)) txt_SetFont(font, &ca->font, 0, 1, 2);
        txt_SetSize(font, uint32_t(size), 0, 1, 2);
        ChartSlot slot;
        DrawObject* t = zchNewTextObject(&slot, u"Sgjpq_Q", 20, 10, 300, h, font, 0, 2, 1, 0, f.drawing);
        txt_Free(font);
        std::vector<uint32_t> px;
        if (!t) return px;
        GlxImage* img = glx_ImageCreate(340, 140, 24);
        glx_ImageFill(img, 0xFFFFFF);
        DrawDevice* dev = dev_NewOnImage(img, 340, 140, 24);   // owns the image
        dev_SetCurrent(dev);
        const float m[6] = {1, 0, 0, -1, 0, 140};
        dev_ConcatMatrix(m);
        ob_Draw(t, 0);
        dev_SetCurrent(nullptr);
        for (int y = 0; y < 140; y++)
            for (int x = 0; x < 340; x++) px.push_back(glx_ImagePixelRGB(img, x, y) & 0xffffff);
        dev_Destroy(dev);
        ob_Destroy(t);
        return px;
    };
    for (int size : {18, 24, 36}) {   // the chart's own sizes and larger
        std::vector<uint32_t> tight = picture(size, 0), roomy = picture(size, 3.0 * size);
        ASSERT_FALSE(tight.empty());
        ASSERT_EQ(tight.size(), roomy.size());
        int differ = 0;
        for (size_t i = 0; i < tight.size(); i++) differ += tight[i] != roomy[i];
        EXPECT_EQ(differ, 0) << "the frame cuts the text at size " << size;
    }
}

void place(ChartFixture& f, Scene* scene) {
    scene->drawing = f.drawing;
    ASSERT_EQ(zchGraphPlaceOnSlide(&f.chart, scene), 0);
}

TEST(ChartPicture, ColumnChartMatchesAQPainterReference) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, kTwoSeries), 0);
    Scene scene{};
    place(f, &scene);
    Picture pic(f.drawing, 800, 600);
    glx_ImageSaveFile(pic.img, (testing::TempDir() + "/kv_chart_columns.png").c_str());

    // The reference: the plot area and the bars, painted by QPainter from
    // the layout, each in its series' colour.
    QImage ref(800, 600, QImage::Format_RGB32);
    ref.fill(Qt::white);
    QPainter qp(&ref);
    ChartGraph* g = f.graph;
    ColorValue plot;
    zchPaletteColour(zchPaletteIndex(ZCH_PAINT_PLOT), &plot);
    QRectF plotRect(g->plotRect.x, g->plotRect.y, g->plotRect.w, g->plotRect.h);
    qp.fillRect(plotRect, rgbOf(plot));
    std::vector<QRectF> bars;
    for (int i = 1; i < g->seriesCount; i++) {
        ChartSeries& s = g->series[i];
        QColor c = rgbOf(s.attrs->render_attrs->fill_paint.u.color);
        for (int k = 0; k < s.pointCount; k++) {
            double r[4];
            zchMapRect(g, s.points + 4 * k, r, zchValueTransform(g, &s));
            QRectF q(r[0], r[1], r[2], r[3]);
            qp.fillRect(q, c);
            bars.push_back(q);
        }
    }
    qp.end();
    EXPECT_GT(agreement(pic, ref, bars, 8), 0.99);
    // The plot area away from bars, labels and lines.
    QRectF corner(g->plotRect.x + 5, g->plotRect.y + 5, 40, 20);
    EXPECT_GT(agreement(pic, ref, {corner}, 8), 0.99);
    // Series colours differ, so the check would see bars swapped.
    EXPECT_NE(rgbOf(g->series[1].attrs->render_attrs->fill_paint.u.color),
              rgbOf(g->series[2].attrs->render_attrs->fill_paint.u.color));
}

TEST(ChartPicture, LinesAndPiesLandInTheirColours) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_LINE, kTwoSeries), 0);
    Scene scene{};
    place(f, &scene);
    Picture pic(f.drawing, 800, 600);
    ChartGraph* g = f.graph;
    for (int i = 1; i < g->seriesCount; i++) {
        ChartSeries& s = g->series[i];
        QRgb want = rgbOf(s.attrs->render_attrs->fill_paint.u.color).rgb() & 0xffffff;
        int flags = zchValueTransform(g, &s);
        for (int k = 1; k < s.pointCount; k++) {
            double a[2], b[2];
            zchMapPoint(g, s.points + 2 * (k - 1), a, flags);
            zchMapPoint(g, s.points + 2 * k, b, flags);
            // A quarter of the way along each segment, clear of labels.
            int x = int(std::lround(a[0] + (b[0] - a[0]) * 0.25));
            int y = int(std::lround(a[1] + (b[1] - a[1]) * 0.25));
            EXPECT_LE(diff(pic.at(x, y), want), 8) << "series " << i << " segment " << k;
        }
    }

    ChartFixture p;
    ASSERT_EQ(p.setup(ZCH_KIND_PIE, {{"", "P"}, {"a", "1"}, {"b", "2"}, {"c", "3"}}), 0);
    Scene ps{};
    place(p, &ps);
    Picture pp(p.drawing, 800, 600);
    glx_ImageSaveFile(pp.img, (testing::TempDir() + "/kv_chart_pie.png").c_str());
    ChartPie& pie = p.graph->pies->pieList[0];
    for (int i = 0; i < pie.sliceCount; i++) {
        PieSlice& s = pie.slices[i];
        double m = s.start + s.halfSweep;
        int x = int(std::lround(s.cx + std::cos(m) * pie.radius * 0.6));
        int y = int(std::lround(s.cy - std::sin(m) * pie.radius * 0.6));
        ColorValue c;
        zchPaletteColour(zchPaletteIndex(i + 1), &c);
        EXPECT_LE(diff(pp.at(x, y), rgbOf(c).rgb() & 0xffffff), 8) << "slice " << i;
    }
}

// 3-D bars paint their top face in the shaded colour of their front.
TEST(ChartPicture, ThreeDimensionalBarsPaintTheirFaces) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, {{"", "A"}, {"a", "3"}, {"b", "6"}}), 0);
    f.graph->style3d = 1;
    f.s(1).labelsOn = 0;   // no label over the faces
    ASSERT_EQ(f.rebuild(1), 0);
    Scene scene{};
    place(f, &scene);
    Picture pic(f.drawing, 800, 600);
    glx_ImageSaveFile(pic.img, (testing::TempDir() + "/kv_chart_3d.png").c_str());
    DrawObject* bar = f.s(1).itemSlots[1].object;
    ASSERT_NE(bar, nullptr);
    SideFaces* faces = bar->attrs->render_attrs->faces;
    ASSERT_NE(faces, nullptr);
    float b[4];
    path_BBox(faces->paths[0], b);   // the top face
    int x = int((b[0] + b[2]) / 2), y = int((b[1] + b[3]) / 2);
    EXPECT_LE(diff(pic.at(x, y), rgbOf(faces->colors[0]).rgb() & 0xffffff), 8);
    path_BBox(faces->paths[1], b);   // the side face
    x = int(b[2] - 3), y = int((b[1] + b[3]) / 2);
    EXPECT_LE(diff(pic.at(x, y), rgbOf(faces->colors[1]).rgb() & 0xffffff), 8);
}

// A path on the page, through an object's matrix, for QPainter.
QPainterPath pagePath(const PathRecord* p, const float m[6]) {
    QPainterPath q;
    auto at = [m](float x, float y) { return QPointF(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]); };
    for (uint32_t i = 0; p && i < p->length; i++) {
        const PathElement& e = p->elements[i];
        if (e.type == PATH_MOVETO) q.moveTo(at(e.x, e.y));
        else if (e.type == PATH_LINETO) q.lineTo(at(e.x, e.y));
        else if (e.type == PATH_CURVETO) q.cubicTo(at(e.x1, e.y1), at(e.x2, e.y2), at(e.x, e.y));
        else if (e.type == PATH_CLOSEPATH) q.closeSubpath();
    }
    return q;
}

// A thick, tilted 3-D pie paints every side face before any rim: where a
// side face of a slice drawn later reaches below the rim of a slice drawn
// earlier (the large front slice is drawn before the thin slice at the
// right, whose middle angle lies farther from the top as the layout counts
// it), the rim shows and the side face stays behind it.
TEST(ChartPicture, PieRimsCoverEverySideFace) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_PIE, {{"", "P"}, {"a", "200"}, {"b", "100"}, {"c", "60"}}), 0);
    f.graph->style3d = 1;
    f.graph->pies->tilt = 75;
    f.graph->pies->depth = 25;
    ASSERT_EQ(f.rebuild(2), 0);
    Scene scene{};
    place(f, &scene);
    Picture pic(f.drawing, 800, 600);
    glx_ImageSaveFile(pic.img, (testing::TempDir() + "/kv_chart_pie3d.png").c_str());
    ChartPie& pie = f.graph->pies->pieList[0];
    ASSERT_EQ(pie.sliceCount, 3);
    DrawObject* front = pie.slices[1].slot.object;   // 200 to 300 degrees
    DrawObject* right = pie.slices[2].slot.object;   // 300 to 360 degrees
    ASSERT_NE(front, nullptr);
    ASSERT_NE(right, nullptr);
    SideFaces* ff = front->attrs->render_attrs->faces;
    SideFaces* rf = right->attrs->render_attrs->faces;
    ASSERT_NE(ff, nullptr);
    ASSERT_NE(rf, nullptr);
    ASSERT_NE(ff->paths[2], nullptr);   // the front slice's rim
    ASSERT_NE(rf->paths[0], nullptr);   // the right slice's side face at 300 degrees
    // Where the right slice's side face and the front slice's rim overlap,
    // away from every slice's top (and its outline) and from other rims.
    QImage mask(800, 600, QImage::Format_RGB32);
    mask.fill(Qt::black);
    {
        QPainter qp(&mask);
        qp.setPen(Qt::NoPen);
        qp.setBrush(QColor(255, 0, 0));
        qp.drawPath(pagePath(rf->paths[0], right->matrix));
        qp.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        qp.setBrush(QColor(0, 255, 0));
        qp.drawPath(pagePath(ff->paths[2], front->matrix));
        qp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        qp.setBrush(Qt::black);
        qp.setPen(QPen(Qt::black, 4));
        for (int i = 0; i < pie.sliceCount; i++) {
            DrawObject* o = pie.slices[i].slot.object;
            qp.drawPath(pagePath(ob_ModelPath(o), o->matrix));
            SideFaces* fc = o->attrs->render_attrs->faces;
            for (int k = 2; o != front && k < 4; k++)
                if (fc->paths[k]) qp.drawPath(pagePath(fc->paths[k], o->matrix));
        }
    }
    const QRgb rim = rgbOf(ff->colors[2]).rgb() & 0xffffff, side = rgbOf(rf->colors[0]).rgb() & 0xffffff;
    ASSERT_GT(diff(rim, side), 30);
    int overlap = 0, wrong = 0;
    for (int y = 1; y + 1 < 600; y++)
        for (int x = 1; x + 1 < 800; x++) {
            bool inside = true;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++)
                    if ((mask.pixel(x + dx, y + dy) & 0xffffff) != 0xffff00) inside = false;
            if (!inside) continue;
            overlap++;
            if (diff(pic.at(x, y), rim) > 8) wrong++;
        }
    EXPECT_GT(overlap, 10);   // the case is there to be seen
    EXPECT_EQ(wrong, 0) << "of " << overlap << " pixels where the rim lies over the side face";
}

// ---- life on a drawing ------------------------------------------------------------

TEST(ChartLife, PlacedRebuiltMovedSelectedAndRemoved) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, kTwoSeries), 0);
    Scene scene{};
    place(f, &scene);
    ChartGraph* g = f.graph;
    ASSERT_NE(g->group, nullptr);
    EXPECT_NE(g->group->list_node, nullptr);
    EXPECT_EQ(f.chart.object, g->group);
    EXPECT_EQ(f.drawing->objects->count, 1);
    // A rebuild puts the new chart object where the old one stood: between
    // the objects behind and in front of it.
    auto other = [&](double x) {
        const double r[4] = {x, 0, 5, 5};
        ChartSlot none;
        DrawObject* o = zchRectObject(g, &none, r, 1, 0);
        o->owner = nullptr;
        ob_RemoveObserver(o, &none);
        return o;
    };
    DrawObject* back = other(0);
    DrawObject* front = other(10);
    ll2_insert(f.drawing->objects, nullptr, back);
    back->list_node = f.drawing->objects->head;
    front->list_node = ll2_append(f.drawing->objects, front);
    g->target = nullptr;
    ASSERT_EQ(f.rebuild(0), 0);
    EXPECT_EQ(f.drawing->objects->count, 3);
    ASSERT_NE(g->group->list_node, nullptr);
    EXPECT_EQ(g->group->list_node->data, g->group);
    EXPECT_EQ(g->group->list_node->prev, back->list_node);
    EXPECT_EQ(g->group->list_node->next, front->list_node);
    for (DrawObject* o : {back, front}) {
        ll2_remove(f.drawing->objects, o->list_node, nullptr, nullptr);
        o->list_node = nullptr;
        ob_Destroy(o);
    }
    g->target = f.drawing;
    // Moving the chart moves its bounds with the background.
    float m[6] = {1, 0, 0, 1, 25, -10};
    std::memcpy(g->frameSlot.object->matrix, m, sizeof m);
    ob_DropPath(g->frameSlot.object);
    zchGraphNotify(g->group, g, NT_TRANSLATE, nullptr);
    EXPECT_NEAR(g->bounds.x, 125, 1.5);
    EXPECT_NEAR(g->bounds.y, 70, 1.5);
    // Selecting unlocks the members' transforms; deselecting locks them.
    DrawObject* bar = f.s(1).itemSlots[0].object;
    int32_t on = 1, off = 0;
    zchGraphNotify(g->group, g, NT_SELECT, &on);
    EXPECT_EQ(bar->attrs->locks & 0xfc00u, 0u);
    zchGraphNotify(g->group, g, NT_SELECT, &off);
    EXPECT_EQ(bar->attrs->locks & 0xfc00u, 0xfc00u);
    // Off the drawing and back; a view of the drawing draws the chart's
    // area again at once.
    zchGraphRemoveFromSlide(&f.chart, &scene);
    EXPECT_EQ(f.drawing->objects->count, 0);
    EXPECT_EQ(g->group->list_node, nullptr);
    GlxImage* img = glx_ImageCreate(800, 600, 24);
    DrawDevice* dev = dev_NewOnImage(img, 800, 600, 24);
    static int drawn;
    drawn = 0;
    dev_SetDrawHandler(dev, [](DrawDevice*, void*, int) {
        drawn++;
        return 0;
    });
    DrawView view{};
    view.device = dev;
    const float unit[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(view.matrix, unit, sizeof unit);
    ASSERT_EQ(ve_AttachView(f.drawing, &view), 0);
    dev_SetCurrent(dev);
    dev_DiscardDamage();
    ASSERT_EQ(zchGraphPlaceOnSlide(&f.chart, &scene), 0);
    EXPECT_EQ(f.drawing->objects->count, 1);
    EXPECT_EQ(drawn, 1);
    ASSERT_NE(dev->priv->damage, nullptr);
    const FloatRect& hurt = dev->priv->damage->bounds;
    EXPECT_LE(hurt.x0, g->bounds.x);
    EXPECT_GE(hurt.x1, g->bounds.x + g->bounds.w);
    dev_SetCurrent(nullptr);
    ve_DetachView(f.drawing, &view);
    dev_Destroy(dev);
    // A drawing made without the editor's table keeps its views' record:
    // the test frees it.
    hash_destroy(f.drawing->views->set, nullptr, nullptr);
    glx_MemFree(f.drawing->views);
    f.drawing->views = nullptr;
    // A one-shot skip of the next placement.
    zchGraphRemoveFromSlide(&f.chart, &scene);
    g->skipNextPlace = 1;
    ASSERT_EQ(zchGraphPlaceOnSlide(&f.chart, &scene), 0);
    EXPECT_EQ(f.drawing->objects->count, 0);
    EXPECT_EQ(g->skipNextPlace, 0u);
}

// The drawing destroyed first: the graph forgets its objects and is freed
// afterwards without touching them (the sanitizers watch).
TEST(ChartLife, DrawingDestroyedBeforeTheGraph) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_PIE, {{"", "P"}, {"a", "1"}, {"b", "2"}}), 0);
    Scene scene{};
    place(f, &scene);
    vr_Destroy(f.drawing);
    f.drawing = nullptr;
    EXPECT_EQ(f.graph->group, nullptr);
    EXPECT_EQ(f.graph->frameSlot.object, nullptr);
    EXPECT_EQ(f.graph->pies->pieList[0].slices[0].slot.object, nullptr);
    f.graph->target = nullptr;
}

// Each graph remembers its own lone background: placing a laid-out graph
// leaves another graph's background where it is.
TEST(ChartLife, LoneBackgroundBelongsToItsGraph) {
    cg_TestInit();
    Vrect* v = vr_New(nullptr);
    Scene scene{};
    scene.drawing = v;
    SceneChart bare{};
    bare.kind = ZCH_KIND_COLUMN;
    ChartGraph* a = new ChartGraph;
    a->target = v;
    a->chart = &bare;
    bare.body = a;
    const double r[4] = {0, 0, 100, 100};
    a->frameSlot.object = zchRectObject(a, &a->frameSlot, r, ZCH_PAINT_BACKGROUND, 0);
    ASSERT_NE(a->frameSlot.object, nullptr);
    ASSERT_EQ(zchGraphPlaceOnSlide(&bare, &scene), 0);
    EXPECT_EQ(a->loneBackground, 1u);
    EXPECT_EQ(v->objects->count, 1);
    // The background of a graph without series has its own paint.
    RenderAttrs* ra = a->frameSlot.object->attrs->render_attrs;
    EXPECT_EQ(ra->fill_paint.kind, PAINT_SOLID);
    ChartSlot goal;
    DrawObject* band = zchRectObject(a, &goal, r, ZCH_PAINT_GOAL, 0);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->attrs->render_attrs->fill_paint.kind, PAINT_SOLID);
    ob_Destroy(band);

    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, kTwoSeries), 0);
    zchGraphRemoveFromSlide(&f.chart, &scene);
    f.graph->target = v;
    ASSERT_EQ(zchGraphPlaceOnSlide(&f.chart, &scene), 0);
    EXPECT_EQ(v->objects->count, 2);
    EXPECT_NE(a->frameSlot.object->list_node, nullptr);
    // Setting the bare graph up later replaces its lone background.
    zchGraphRemoveFromSlide(&f.chart, &scene);
    f.graph->target = f.drawing;
    zchGraphDestroy(a, &bare);
    EXPECT_EQ(bare.body, nullptr);
    EXPECT_EQ(v->objects->count, 0);
    vr_Destroy(v);
}

// Series 3, 9 and 10 of a wide sheet are painted as series; the background
// and the plot area keep their own paints.
TEST(ChartLife, ItemPaintsNeverTakeASeriesNumber) {
    Rows rows(3);
    for (int c = 0; c <= 12; c++) {
        rows[0].push_back(c ? "S" + std::to_string(c) : "");
        rows[1].push_back(c ? std::to_string(c) : "a");
        rows[2].push_back(c ? std::to_string(c + 1) : "b");
    }
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_COLUMN, rows), 0);
    ChartGraph* g = f.graph;
    uint8_t r, gr, b;
    clr_ToRGB(&g->frameSlot.object->attrs->render_attrs->fill_paint.u.color, &r, &gr, &b);
    EXPECT_EQ((r << 16) | (gr << 8) | b, 0xFFFFFF);
    ColorValue plot;
    zchPaletteColour(zchPaletteIndex(ZCH_PAINT_PLOT), &plot);
    EXPECT_TRUE(clr_Equal(&g->plotSlot.object->attrs->render_attrs->fill_paint.u.color, &plot));
    for (int n : {3, 9, 10}) {
        RenderAttrs* bar = f.s(n).itemSlots[0].object->attrs->render_attrs;
        ASSERT_EQ(bar->fill_paint.kind, PAINT_SOLID) << n;
        EXPECT_TRUE(clr_Equal(&bar->fill_paint.u.color, &f.s(n).attrs->render_attrs->fill_paint.u.color)) << n;
        EXPECT_EQ(bar->line_paint.kind, PAINT_SOLID) << n;
    }
}

// The presentation model frees a chart's graph with the chart.
TEST(ChartLife, GraphIsFreedWithItsChart) {
    cg_TestInit();
    PresChartHooks keep = *pres_ChartHooks();
    ds_RegisterHooks();
    zchRegisterHooks();
    EXPECT_EQ(pres_ChartHooks()->graph_free, zchGraphFree);
    SceneChart* c = pres_ChartNew(ZCH_KIND_COLUMN, 0);
    ASSERT_NE(c, nullptr);
    auto* g = static_cast<ChartGraph*>(c->body);
    ASSERT_NE(g, nullptr);
    EXPECT_DOUBLE_EQ(g->bounds.w, 600);
    Sheet sheet;
    for (auto cell : std::vector<std::tuple<int, int, const char*>>{
             {2, 1, "A"}, {1, 2, "a"}, {2, 2, "1"}, {1, 3, "b"}, {2, 3, "2"}})
        ASSERT_TRUE(sheet.put(std::get<0>(cell), std::get<1>(cell), std::get<2>(cell)));
    Vrect* v = vr_New(nullptr);
    g->target = v;
    c->content = ds_DatasheetNew(DS_KIND_SERIES, ds_SheetCopy(sheet.store));
    ASSERT_EQ(zchGraphApplySheet(c), 0);
    ASSERT_NE(g->group, nullptr);
    ASSERT_EQ(zchGraphApplySheet(c), 0);   // laid out: a rebuild
    pres_ChartDestroy(c);                  // frees sheet and graph
    vr_Destroy(v);
    pres_SetChartHooks(&keep);
}

}  // namespace

// A whole pie started at a large angle gives its slices angles beyond a
// full turn: each slice's side and rim faces are those of the same slice
// a turn earlier, and a pie of one slice shows the whole front rim.
TEST(ChartDraw, PieFacesAreTheSameATurnLater) {
    ChartFixture f;
    ASSERT_EQ(f.setup(ZCH_KIND_PIE, {{"", "P"}, {"a", "1"}, {"b", "3"}}), 0);
    const double c[2] = {300, 300};
    const double turn = 2 * M_PI;
    const struct {
        double start, end;
    } slices[] = {{0.3, 1.2}, {1.0, 2.0}, {0.5, 4.0}, {0.5, 5.5}, {2.0, 3.5}, {1.8, 5.2}, {3.5, 4.0},
                  {3.5, 5.5}, {4.0, 6.5}, {5.0, 7.0}, {5.5, 8.0}, {4.8, 10.0}, {0.2, 6.0}};
    auto box = [](PathRecord* p, float b[4]) {
        if (p) path_BBox(p, b);
        return p != nullptr;
    };
    for (const auto& s : slices)
        for (double shift : {turn, 2 * turn}) {
            SCOPED_TRACE(testing::Message() << s.start << " .. " << s.end << " + " << shift);
            ChartSlot a, b;
            DrawObject* once = zchDrawPieSlice3D(f.graph, &a, 1, c, s.start, s.end, 100, 1, 20);
            DrawObject* later = zchDrawPieSlice3D(f.graph, &b, 1, c, s.start + shift, s.end + shift, 100, 1, 20);
            ASSERT_NE(once, nullptr);
            ASSERT_NE(later, nullptr);
            SideFaces* fa = once->attrs->render_attrs->faces;
            SideFaces* fb = later->attrs->render_attrs->faces;
            ASSERT_NE(fa, nullptr);
            ASSERT_NE(fb, nullptr);
            for (int k = 0; k < 4; k++) {
                float ba[4] = {}, bb[4] = {};
                ASSERT_EQ(box(fa->paths[k], ba), box(fb->paths[k], bb)) << "face " << k;
                for (int i = 0; i < 4; i++) EXPECT_NEAR(ba[i], bb[i], 0.01) << "face " << k;
            }
            ob_Destroy(once);
            ob_Destroy(later);
        }
    // One slice of the whole pie, from any start: the rim runs under the
    // whole front half, from the left edge to the right.
    for (double start : {0.0, 1.0, 5.2, 7.0}) {
        SCOPED_TRACE(testing::Message() << "whole pie from " << start);
        ChartSlot a;
        DrawObject* o = zchDrawPieSlice3D(f.graph, &a, 1, c, start, start + turn, 100, 1, 20);
        ASSERT_NE(o, nullptr);
        SideFaces* fo = o->attrs->render_attrs->faces;
        ASSERT_NE(fo, nullptr);
        float b[4] = {};
        ASSERT_TRUE(box(fo->paths[2], b) || box(fo->paths[3], b));
        EXPECT_NEAR(b[0], 200, 0.5);
        EXPECT_NEAR(b[2], 400, 0.5);
        EXPECT_NEAR(b[3], 420, 0.5);
        ob_Destroy(o);
    }
}
