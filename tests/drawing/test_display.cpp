// Display records, line ends, selection handles, interactive transforms
// and the PostScript output of drawing objects, the last checked by
// rendering it through Ghostscript.
#include <gtest/gtest.h>
#include "common/kv_test.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/undo.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/geo.h"
#include "drawing/ob_display.h"
#include "drawing/ob_text_display.h"
#include "drawing/ob_object.h"
#include "kit/glx.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "raster/pmap.h"
#include "raster/raster.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"
#include "dr_test.h"

namespace {

void init() {
    dr_TestInit();
    static bool raster = false;
    if (!raster) {
        raster_Init();
        raster = true;
    }
}

PathRecord* poly(std::initializer_list<float> xy, bool closed) {
    PathRecord* p = path_New(8);
    auto it = xy.begin();
    float x = *it++, y = *it++;
    path_AddElement(p, PATH_MOVETO, x, y);
    while (it != xy.end()) {
        x = *it++;
        y = *it++;
        path_AddElement(p, PATH_LINETO, x, y);
    }
    if (closed) path_AddElement(p, PATH_CLOSEPATH);
    return p;
}

ColorValue rgb(unsigned r, unsigned g, unsigned b) {
    ColorValue c{};
    clr_SetRGB(&c, r, g, b);
    return c;
}

// Render attributes built up by a test and given to an object.
struct Look {
    RenderAttrs* a = rdr_New();
    ~Look() { rdr_Free(a); }
    Look& fill(ColorValue c) {
        rdr_PaintFree(&a->fill_paint);
        a->fill_paint.kind = PAINT_SOLID;
        a->fill_paint.u.color = c;
        return *this;
    }
    Look& line(ColorValue c, float w) {
        rdr_PaintFree(&a->line_paint);
        a->line_paint.kind = PAINT_SOLID;
        a->line_paint.u.color = c;
        a->line_width = w;
        return *this;
    }
    Look& hollow_line() {
        rdr_PaintFree(&a->line_paint);
        a->line_paint.kind = PAINT_HOLLOW;
        return *this;
    }
    Look& arrows(int flags) {
        PathRecord* shape = poly({0, 0, 8, 4, 8, -4}, true);
        rdr_SetArrowPath(a, shape);
        path_Free(shape);
        a->arrow_flags = flags;
        return *this;
    }
    Look& shadow(int dx, int dy, ColorValue c) {
        a->shadow_on = 1;
        a->shadow.dx = uint32_t(dx);
        a->shadow.dy = uint32_t(dy);
        a->shadow.color = c;
        return *this;
    }
    void apply(DrawObject* o) { ASSERT_EQ(ob_SetAttrs(o, AT_RENDER, a, AT_END), 0); }
};

std::string ps_of(DrawObject* o, PsJob* job = nullptr) {
    std::string out;
    PsJob own;
    auto w = [](void* d, const char* b, size_t n) -> size_t {
        static_cast<std::string*>(d)->append(b, n);
        return n;
    };
    if (!job) {
        ob_PsJobInit(&own, w, &out);
        job = &own;
    } else if (!job->write) {
        job->write = w;
        job->data = &out;
    }
    EXPECT_EQ(ob_WritePs(job, o), 0);
    return out;
}

// Runs a page through Ghostscript; the image, or a null image with the
// interpreter's complaint in *log.
QImage gs_render(const std::string& body, int w, int h, std::string* log) {
    std::string dir = testing::TempDir();
    std::string ps = dir + "/kv_display.ps", png = dir + "/kv_display.png";
    std::ofstream(ps) << "%!PS\n" << ob_PsPrologText() << body << "\nshowpage\n";
    std::remove(png.c_str());
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -g" + std::to_string(w) + "x" +
                      std::to_string(h) + " -sOutputFile=" + png + " " + ps + " 2>&1";
    std::string out;
    int rc = kvt::RunCommand(cmd, &out);
    *log = out;
    if (rc != 0 || out.find("Error") != std::string::npos) return QImage();
    return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
}

// The colour at page point (x, y), y up.
QRgb at(const QImage& img, int x, int y) { return img.pixel(x, img.height() - 1 - y) & 0xffffff; }

// An off-screen device of w x h pixels on white, made current.
struct Screen {
    DrawDevice* dev = nullptr;
    GlxImage* img = nullptr;
    Screen(int w, int h) {
        img = glx_ImageCreate(w, h, 24);
        glx_ImageFill(img, 0xFFFFFF);
        dev = dev_NewOnImage(img, w, h, 24);
        dev_SetCurrent(dev);
    }
    ~Screen() {
        dev_SetCurrent(nullptr);
        dev_Destroy(dev);
    }
    QRgb at(int x, int y) const { return glx_ImagePixelRGB(img, x, y) & 0xffffff; }
};

int channel_diff(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

}  // namespace

// ---- display records ----------------------------------------------------------

TEST(Display, BoundsCoverShadowAndFacesAndItemsFollowArrowheads) {
    init();
    DrawObject* o = ob_rf_New(10, 10, 50, 30, 0, nullptr, nullptr);
    Look().fill(rgb(255, 0, 0)).apply(o);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    float plain[4];
    ASSERT_EQ(ob_DisplayBox(o, plain), 0);
    // Shadow (5, -3): right edge and bottom grow.
    Look().fill(rgb(255, 0, 0)).shadow(5, -3, rgb(0, 0, 0)).apply(o);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    float b[4];
    ASSERT_EQ(ob_DisplayBox(o, b), 0);
    EXPECT_FLOAT_EQ(b[0], plain[0]);
    EXPECT_FLOAT_EQ(b[1], plain[1] - 3);
    EXPECT_FLOAT_EQ(b[2], plain[2] + 5);
    EXPECT_FLOAT_EQ(b[3], plain[3]);
    // Side faces stand out on both sides.
    RenderAttrs* ra = nullptr;
    ob_GetAttr(o, AT_RENDER, &ra, AT_END);
    Look faces;
    faces.fill(rgb(255, 0, 0));
    faces.a->faces_on = 1;
    faces.apply(o);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    ASSERT_EQ(ob_DisplayBox(o, b), 0);
    EXPECT_FLOAT_EQ(b[0], plain[0] - 30);
    EXPECT_FLOAT_EQ(b[2], plain[2] + 30);
    EXPECT_FLOAT_EQ(b[1], plain[1] - 30);
    EXPECT_FLOAT_EQ(b[3], plain[3] + 30);
    // A second display without a change does nothing.
    ShapeInfo* si = ob_ShapeInfo(o);
    void* items = si->items[1]->head->data;
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    EXPECT_EQ(si->items[1]->head->data, items);
    EXPECT_EQ(si->flags & SI_REBUILD_ALL, 0u);
    ob_Destroy(o);

    // Two open subpaths with arrowheads at both ends: shape + four items,
    // also after reshapes; the line rendering is pulled back.
    PathRecord* p = poly({0, 0, 100, 0}, false);
    PathRecord* q = poly({0, 50, 100, 50}, false);
    path_Append(p, q);
    path_Free(q);
    DrawObject* l = ob_path_New(p, nullptr, nullptr);
    Look().line(rgb(0, 0, 0), 1).arrows(3).apply(l);
    for (int round = 0; round < 3; round++) {
        ob_Notify(l, NT_RESHAPE);
        ASSERT_EQ(ob_UpdateDisplay(l), 0);
        EXPECT_EQ(ob_ShapeInfo(l)->items[1]->count, 5);
    }
    PathRecord* lr = ob_ShapeInfo(l)->line_rendering;
    ASSERT_NE(lr, nullptr);
    EXPECT_FLOAT_EQ(lr->elements[0].x, 7);    // 8 - 1 pulled back at the start
    EXPECT_FLOAT_EQ(lr->elements[1].x, 93);
    ob_Destroy(l);
}

TEST(Display, DisplayBoundsFallBackToRoundedBounds) {
    init();
    struct Case {
        float x0;
        float expect;
    } cases[] = {{10.5f, 11}, {10.4f, 10}};
    for (const Case& c : cases) {
        // A zero-width line has no area items: the bounds decide.
        DrawObject* o = ob_path_New(poly({c.x0, 5, c.x0, 5}, false), nullptr, nullptr);
        Look().hollow_line().apply(o);
        ASSERT_EQ(ob_UpdateDisplay(o), 0);
        float r[4];
        ASSERT_EQ(ob_DisplayBounds(o, r), 0);
        EXPECT_EQ(r[0], c.expect) << c.x0;
        ob_Destroy(o);
    }
}

TEST(Display, LineEndsAndOpenSubpaths) {
    PathRecord* p = path_New(8);
    path_AddElement(p, PATH_MOVETO, 0.f, 10.f);
    path_AddElement(p, PATH_LINETO, 10.f, 10.f);
    path_AddElement(p, PATH_CURVETO, 12.f, 10.f, 20.f, 15.f, 20.f, 20.f);  // open
    path_AddElement(p, PATH_MOVETO, 0.f, 30.f);
    path_AddElement(p, PATH_LINETO, 10.f, 30.f);
    path_AddElement(p, PATH_CLOSEPATH);                                 // closed
    path_AddElement(p, PATH_MOVETO, 0.f, 40.f);
    path_AddElement(p, PATH_LINETO, 5.f, 40.f);                        // open
    int first, last;
    ASSERT_EQ(ob_NextOpenSubpath(p, 0, &first, &last), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
    ASSERT_EQ(ob_NextOpenSubpath(p, last + 1, &first, &last), 1);
    EXPECT_EQ(first, 6);
    EXPECT_EQ(ob_NextOpenSubpath(p, last + 1, &first, &last), 0);
    EXPECT_EQ(ob_NextOpenSubpath(nullptr, 0, &first, &last), 0);
    EXPECT_EQ(ob_NextOpenSubpath(p, -1, &first, &last), 0);

    RenderAttrs a{};
    a.arrow_flags = 3;
    struct Seen {
        float P[2], Q[2];
    };
    std::vector<Seen> seen;
    ASSERT_EQ(ob_ForEachLineEnd(p, &a,
                                [](const RenderAttrs*, const float P[2], const float Q[2], void* u) {
                                    static_cast<std::vector<Seen>*>(u)->push_back({{P[0], P[1]}, {Q[0], Q[1]}});
                                    return 0;
                                },
                                &seen),
              0);
    ASSERT_EQ(seen.size(), 4u);
    // Start before end; the curve's end points back along its second control point.
    EXPECT_EQ(seen[0].P[1], 10);
    EXPECT_EQ(seen[0].Q[0], 10);
    EXPECT_EQ(seen[1].P[0], 20);
    EXPECT_EQ(seen[1].Q[1], 15);
    EXPECT_EQ(seen[2].P[1], 40);
    EXPECT_EQ(seen[3].Q[0], 0);

    // Line-end matrices grow with the width above 1 only.
    float P[2] = {0, 0}, Q[2] = {-1, 0}, m[6];
    ob_LineEndMatrix(P, Q, 0.5f, m);
    EXPECT_NEAR(std::hypot(m[0], m[1]), 1, 1e-6);
    ob_LineEndMatrix(P, Q, 3, m);
    EXPECT_NEAR(std::hypot(m[0], m[1]), 3, 1e-6);

    struct Shorten {
        float length, x;
    } cases[] = {{3, 3}, {50, 10}, {0, 0}, {-2, 0}};
    for (const Shorten& c : cases) {
        PathRecord* s = poly({0, 0, 10, 0}, false);
        ob_ShortenPathEnd(s, 0, c.length);
        EXPECT_FLOAT_EQ(s->elements[0].x, c.x) << c.length;
        path_Free(s);
    }
    path_Free(p);
}

TEST(Display, DrawBatchDrawsEachObjectOnceWithItsLatestFlags) {
    init();
    static std::vector<std::pair<DrawObject*, int>> drawn;
    drawn.clear();
    ob_SetBatchDrawFn([](DrawObject* o, int f) {
        drawn.push_back({o, f});
        return 0;
    });
    DrawObject* a = ob_rf_New(0, 0, 5, 5, 0, nullptr, nullptr);
    DrawObject* b = ob_rf_New(0, 0, 5, 5, 0, nullptr, nullptr);
    DrawObject* gone = ob_rf_New(0, 0, 5, 5, 0, nullptr, nullptr);
    ob_DrawBatchBegin();
    ob_DrawBatchQueue(a, 0);
    ob_DrawBatchBegin();
    ob_DrawBatchQueue(b, 0);
    ob_DrawBatchQueue(gone, 0);
    ob_DrawBatchQueue(a, 2);
    ob_DrawBatchEnd();
    EXPECT_TRUE(drawn.empty());
    ob_Destroy(gone);            // a destroyed object leaves the queue
    ob_DrawBatchEnd();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], std::make_pair(b, 0));
    EXPECT_EQ(drawn[1], std::make_pair(a, 2));
    ob_SetBatchDrawFn(nullptr);
    ob_Destroy(a);
    ob_Destroy(b);
}

// ---- handles and transforms ------------------------------------------------------

TEST(Handles, ListsPositionsAndHits) {
    init();
    DrawObject* r = ob_rf_New(10, 20, 40, 30, 0, nullptr, nullptr);
    Look().hollow_line().fill(rgb(1, 2, 3)).apply(r);
    ASSERT_EQ(ob_UpdateDisplay(r), 0);
    Ll2List* h = ob_ShapeInfo(r)->handles;
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->count, 8);
    int type = 4;
    for (Ll2Node* n = h->head; n; n = n->next) EXPECT_EQ(static_cast<ObHandle*>(n->data)->type, type++);
    float x, y;
    ASSERT_EQ(ob_HandlePosition(r, 12, &x, &y), 0);
    EXPECT_FLOAT_EQ(x, 30);
    EXPECT_FLOAT_EQ(y, 35);
    ASSERT_EQ(ob_HandlePosition(r, 8, &x, &y), 0);
    EXPECT_FLOAT_EQ(x, 50);
    EXPECT_FLOAT_EQ(y, 50);
    ObHandle* found = ob_FindHandle(r, 54.5f, 45.5f, 1, 1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->type, 8);
    EXPECT_EQ(ob_FindHandle(r, 54.6f, 50, 1, 1), nullptr);
    EXPECT_NE(ob_FindHandle(r, 54.6f, 50, 2, 2), nullptr);
    // Hit tests on the render cache.
    EXPECT_EQ(ob_HitTest(r, 30, 35, 0), 1);
    EXPECT_EQ(ob_HitTest(r, 80, 80, 0), 0);
    float inside[4] = {10, 20, 50, 50}, small[4] = {11, 20, 50, 50};
    EXPECT_EQ(ob_InsideRect(r, inside), 1);
    EXPECT_EQ(ob_InsideRect(r, small), 0);
    for (int t = 4; t <= 11; t++) EXPECT_EQ(ob_OppositeHandle(ob_OppositeHandle(t)), t);
    EXPECT_EQ(ob_OppositeHandle(2), 3);
    EXPECT_EQ(ob_OppositeHandle(1), 1);
    ob_Destroy(r);

    // A closed triangle in vertex editing: three vertex handles.
    DrawObject* t = ob_path_New(poly({0, 0, 10, 0, 5, 8}, true), nullptr, nullptr);
    t->flags |= 0x1000;
    ASSERT_EQ(ob_UpdateDisplay(t), 0);
    h = ob_ShapeInfo(t)->handles;
    ASSERT_EQ(h->count, 3);
    int index = 0;
    for (Ll2Node* n = h->head; n; n = n->next) {
        EXPECT_EQ(static_cast<ObHandle*>(n->data)->type, 1);
        EXPECT_EQ(static_cast<ObHandle*>(n->data)->index, index++);
    }
    ob_Destroy(t);

    // Straight lines: two end handles typed by direction.
    struct LineCase {
        float x1, y1, x2, y2;
        int first;
    } lines[] = {{10, 0, 0, 10, 6}, {10, 10, 0, 0, 8}, {0, 0, 10, 10, 4}, {0, 10, 10, 0, 10}};
    for (const LineCase& c : lines) {
        DrawObject* l = ob_path_New(poly({c.x1, c.y1, c.x2, c.y2}, false), nullptr, nullptr);
        ASSERT_EQ(ob_UpdateDisplay(l), 0);
        Ll2List* lh = ob_ShapeInfo(l)->handles;
        ASSERT_EQ(lh->count, 2);
        EXPECT_EQ(static_cast<ObHandle*>(lh->head->data)->type, c.first);
        EXPECT_EQ(static_cast<ObHandle*>(lh->tail->data)->type, ob_OppositeHandle(c.first));
        ob_Destroy(l);
    }
}

// Coordinates far beyond 16 bits (a point 100,000 points away, a page of
// tiles larger than any int) are clamped on the way to the integer forms:
// a hit test there finds nothing, a line that runs there is still hit on
// the page, and tiled pictures write bounded repeat counts.
TEST(Handles, HugeCoordinatesClampInsteadOfWrapping) {
    init();
    DrawObject* r = ob_rf_New(10, 20, 40, 30, 0, nullptr, nullptr);
    Look().hollow_line().fill(rgb(1, 2, 3)).apply(r);
    ASSERT_EQ(ob_UpdateDisplay(r), 0);
    struct Probe {
        float x, y, tolerance;
        int hit;
    } const probes[] = {
        {30, 35, 0, 1},          {100000, 35, 0, 0},     {30 + 65536, 35, 0, 0}, {-1e30f, 35, 0, 0},
        {30, 1e30f, 0, 0},       {30, 35, 1e30f, 1},     {3e9f, 3e9f, 4, 0},     {30, 35 - 65536, 2, 0},
    };
    for (const Probe& p : probes) EXPECT_EQ(ob_HitTest(r, p.x, p.y, p.tolerance), p.hit) << p.x << "," << p.y;
    ob_Destroy(r);
    // A thin line from the page to far away: hit near the page.
    DrawObject* l = ob_path_New(poly({10, 10, 1e7f, 10}, false), nullptr, nullptr);
    Look().line(rgb(0, 0, 0), 1).apply(l);
    ASSERT_EQ(ob_UpdateDisplay(l), 0);
    EXPECT_EQ(ob_HitTest(l, 100, 10, 1), 1);
    EXPECT_EQ(ob_HitTest(l, 100, 50, 1), 0);
    ob_Destroy(l);
    // Tiles over an area no int counts: the counts written are clamped.
    pmap* tile = pmap_create(2, 2, 24, nullptr);
    ASSERT_NE(tile, nullptr);
    std::string out;
    PsJob job;
    ob_PsJobInit(&job, [](void* d, const char* b, size_t n) -> size_t {
        static_cast<std::string*>(d)->append(b, n);
        return n;
    }, &out);
    EXPECT_EQ(ob_PsTiledImage(&job, tile, 1e30f, 1e30f), 0);
    EXPECT_NE(out.find("2147483647 { 2147483647 {"), std::string::npos) << out.substr(0, 200);
    pmap_Free(tile);
}

TEST(Transforms, MatricesLocksAndDrags) {
    init();
    DrawObject* o = ob_rf_New(0, 0, 20, 10, 0, nullptr, nullptr);
    ob_SaveMatrix(o, 0);   // an interactive transform starts from the saved matrix
    TransformParams p{};
    p.sx = 2;
    p.sy = 1;
    ASSERT_EQ(ob_ApplyTransform(o, 6, &p, 1, 10, 0), 0);
    EXPECT_FLOAT_EQ(o->matrix[0], 2);
    EXPECT_FLOAT_EQ(o->matrix[3], 1);
    EXPECT_FLOAT_EQ(o->matrix[4], -10);
    // Each trial replaces the last: a second scale of 3 gives 3, not 6.
    p.sx = 3;
    ASSERT_EQ(ob_ApplyTransform(o, 6, &p, 1, 0, 0), 0);
    EXPECT_FLOAT_EQ(o->matrix[0], 3);
    // Undo exchanges current and saved.
    ob_SaveMatrix(o, 0);
    TransformParams r{};
    r.cos = 0;
    r.sin = 1;
    float m[6];
    ob_TransformMatrix(10, &r, 0, 0, m);
    EXPECT_NEAR(m[0] * 1 + m[4], 0, 1e-6);   // (1, 0) goes to (0, 1)
    EXPECT_NEAR(m[1] * 1 + m[5], 1, 1e-6);
    ASSERT_EQ(ob_ApplyTransform(o, 10, &r, 1, 0, 0), 0);
    float turned[6];
    std::memcpy(turned, o->matrix, sizeof turned);
    ob_SwapSavedMatrix(o);
    EXPECT_FLOAT_EQ(o->matrix[0], 3);
    ob_SwapSavedMatrix(o);
    EXPECT_EQ(std::memcmp(o->matrix, turned, sizeof turned), 0);

    // Locks.
    ob_SetAttrs(o, AT_LOCK_ON, int(LK_ASPECT), AT_END);
    TransformParams c{};
    c.sx = 2;
    c.sy = -3;
    ob_ConstrainParams(o, &c, 8);
    EXPECT_FLOAT_EQ(c.sx, 2);
    EXPECT_FLOAT_EQ(c.sy, -2);
    ob_SetAttrs(o, AT_LOCK_OFF, int(LK_ASPECT), AT_LOCK_ON, 0x400, AT_END);
    EXPECT_EQ(ob_TransformAllowed(o, 20), 1);
    TransformParams mv{};
    mv.dx = 5;
    mv.dy = 7;
    ob_SaveMatrix(o, 0);
    float tx = o->matrix[4], ty = o->matrix[5];
    ASSERT_EQ(ob_ApplyTransform(o, 20, &mv, 1, 0, 0), 0);
    EXPECT_FLOAT_EQ(o->matrix[4], tx);
    EXPECT_FLOAT_EQ(o->matrix[5], ty + 7);
    ob_SetAttrs(o, AT_LOCK_ON, 0x800, AT_END);
    EXPECT_EQ(ob_TransformAllowed(o, 20), 0);
    EXPECT_EQ(ob_ApplyTransform(o, 20, &mv, 1, 0, 0), -1);
    for (int refused : {1, 4, 15, 16, 17, 23}) EXPECT_EQ(ob_TransformAllowed(o, refused), 0) << refused;
    ob_Destroy(o);

    // A group moves its members, not itself.
    Ll2List* members = ll2_create();
    DrawObject* a = ob_rf_New(0, 0, 5, 5, 0, nullptr, nullptr);
    ll2_append(members, a);
    DrawObject* g = ob_group_New(members, nullptr, nullptr);
    ob_SaveMatrix(g, 1);
    ASSERT_EQ(ob_MoveBy(g, 4, 6, 1), 0);
    EXPECT_FLOAT_EQ(a->matrix[4], 4);
    EXPECT_FLOAT_EQ(a->matrix[5], 6);
    EXPECT_FLOAT_EQ(g->matrix[4], 0);
    ob_Destroy(g);

    // Drags.
    TransformParams d{};
    float u[2] = {0.0005f, 10}, w[2] = {8, 20};
    ASSERT_EQ(ob_HandleScale(&d, u, w, 0, 0), 1);
    EXPECT_FLOAT_EQ(d.sx, 1);
    EXPECT_FLOAT_EQ(d.sy, 2);
    float u2[2] = {10, 10}, w2[2] = {0, 10};
    EXPECT_EQ(ob_HandleScale(&d, u2, w2, 0, 0), 0);
    float u3[2] = {1, 0}, w3[2] = {0, 2};
    ASSERT_EQ(ob_HandleRotateScale(&d, u3, w3, 1, 2), 1);
    EXPECT_FLOAT_EQ(d.cos, 0);
    EXPECT_FLOAT_EQ(d.sin, 1);
    EXPECT_FLOAT_EQ(d.sx, 2);
    float u4[2] = {0, 0}, w4[2] = {3, -5};
    ob_HandleTranslate(&d, u4, w4, 1, 1);
    EXPECT_FLOAT_EQ(d.dx, 3);
    EXPECT_FLOAT_EQ(d.dy, 3);
    float u5[2] = {10, 5}, w5[2] = {15, 5};
    ob_HandleShear(&d, u5, w5, 0, 0);
    EXPECT_FLOAT_EQ(d.shx, 1);
    EXPECT_FLOAT_EQ(d.shy, 0);
}

TEST(Transforms, UprightStraightensARotatedObject) {
    init();
    DrawObject* o = ob_rf_New(0, 0, 20, 10, 0, nullptr, nullptr);
    const float a = 0.6f;
    float rot[6] = {2 * std::cos(a), 2 * std::sin(a), -std::sin(a), std::cos(a), 7, 3};
    std::memcpy(o->matrix, rot, sizeof rot);
    float cx, cy;
    ASSERT_EQ(ob_CentreCurrent(o, &cx, &cy), 0);
    ob_SaveMatrix(o, 0);
    ASSERT_EQ(ob_MakeUpright(o, cx, cy), 0);
    EXPECT_NEAR(o->matrix[1], 0, 1e-4);
    EXPECT_NEAR(o->matrix[2], 0, 1e-4);
    float nx, ny;
    ob_CentreCurrent(o, &nx, &ny);
    EXPECT_NEAR(nx, cx, 1e-3);
    EXPECT_NEAR(ny, cy, 1e-3);
    ob_Destroy(o);
}

// ---- PostScript ------------------------------------------------------------------

TEST(PostScript, LineStateIsWrittenOnlyWhenItChanges) {
    init();
    std::string out;
    PsJob job;
    ob_PsJobInit(&job, [](void* d, const char* b, size_t n) -> size_t {
        static_cast<std::string*>(d)->append(b, n);
        return n;
    }, &out);
    DrawObject* a = ob_rf_New(0, 0, 10, 10, 0, nullptr, nullptr);
    DrawObject* b = ob_rf_New(20, 0, 10, 10, 0, nullptr, nullptr);
    Look la;
    la.line(rgb(0, 0, 0), 2);
    float dash[2] = {4, 2};
    DashRecord dr{};
    rdr_SetDash(&dr, dash, 2, 0);
    rdr_SetLineDash(la.a, &dr);
    rdr_DashClear(&dr);
    la.a->line_cap = 3;
    la.apply(a);
    la.apply(b);
    ps_of(a, &job);
    std::string first = out;
    EXPECT_NE(first.find("2 SLW\n"), std::string::npos);
    EXPECT_NE(first.find("[8 4 ] 0 setdash\n"), std::string::npos);   // scaled by width 2
    EXPECT_EQ(first.find("SLC"), std::string::npos);   // cap 3 writes nothing
    out.clear();
    // b holds its own copy of the dash: the same pattern, another record.
    RenderAttrs* ra = nullptr;
    ob_GetAttr(a, AT_RENDER, &ra, AT_END);
    ob_SetAttrs(b, AT_RENDER, ra, AT_END);
    ps_of(a, &job);
    EXPECT_EQ(out.find("SLW"), std::string::npos);
    EXPECT_EQ(out.find("setdash"), std::string::npos);
    // After a page reset everything is stated again, the dash included.
    ob_DefaultWritePs(&job, nullptr);
    out.clear();
    ps_of(a, &job);
    for (const char* item : {"2 SLW\n", " SF\n", " SML\n", "[8 4 ] 0 setdash\n", "0 SLJ\n"})
        EXPECT_NE(out.find(item), std::string::npos) << item << "\n" << out;
    ob_Destroy(a);
    ob_Destroy(b);
}

TEST(PostScript, ObjectOutputShapes) {
    init();
    DrawObject* sq = ob_path_New(poly({0, 0, 10, 0, 10, 10, 0, 10}, true), nullptr, nullptr);
    Look().line(rgb(0, 0, 0), 1).apply(sq);
    std::string s = ps_of(sq);
    EXPECT_NE(s.find("{0 0 M\n10 0 L\n10 10 L\n0 10 L\nCP\n}\n"), std::string::npos) << s;
    EXPECT_NE(s.find("0 0 0 SR\nDP EX S P\n"), std::string::npos) << s;
    // Line-only: a filled object writes its line and still pops its path.
    Look().fill(rgb(255, 0, 0)).line(rgb(0, 0, 0), 1).apply(sq);
    std::string out;
    PsJob job;
    ob_PsJobInit(&job, nullptr, nullptr);
    job.line_only = 1;
    s = ps_of(sq, &job);
    EXPECT_EQ(s.find(" F "), std::string::npos);
    EXPECT_EQ(s.substr(s.size() - 2), "P\n");
    // Grey output turns colours grey.
    PsJob grey;
    ob_PsJobInit(&grey, nullptr, nullptr);
    grey.gray = 1;
    EXPECT_NE(ps_of(sq, &grey).find("SR currentgray SG\n"), std::string::npos);
    // Hidden objects write nothing.
    sq->flags |= OB_HIDDEN;
    EXPECT_EQ(ps_of(sq), "");
    ob_Destroy(sq);
    EXPECT_EQ(ob_PsBandRows(100), 200);
    EXPECT_EQ(ob_PsBandRows(30000), 1);
}

TEST(PostScript, ArrowheadsGrowWithTheLineWidth) {
    init();
    struct Case {
        float width;
        bool scaled;
    } cases[] = {{0.5f, false}, {1, false}, {3, true}};
    for (const Case& c : cases) {
        DrawObject* l = ob_path_New(poly({10, 10, 100, 10}, false), nullptr, nullptr);
        Look().line(rgb(0, 0, 0), c.width).arrows(0x2 | 0x4).apply(l);
        std::string s = ps_of(l);
        char sc[40];
        std::snprintf(sc, sizeof sc, "%g %g SC\n", double(c.width), double(c.width));
        EXPECT_EQ(s.find(sc) != std::string::npos, c.scaled) << s;
        EXPECT_NE(s.find("GS 100 10 TR 180 rotate\n"), std::string::npos) << s;
        ob_Destroy(l);
    }
}

// A hollow marker (an outline with an inner outline running the same way,
// as the line style page's hollow arrows) keeps its hole: filled even-odd,
// the band is ink and the inside is paper, and the PostScript fills it
// even-odd too.
TEST(Draw, HollowMarkerKeepsItsHole) {
    init();
    const int W = 200, H = 60;
    Screen screen(W, H);
    DrawObject* l = ob_path_New(poly({10, 30, 180, 30}, false), nullptr, nullptr);
    Look look;
    look.line(rgb(0, 0, 0), 4);
    PathRecord* shape = path_New(10);
    for (auto sub : {std::initializer_list<float>{8, 4, 8, -4, 0, 0}, std::initializer_list<float>{7, 2.5f, 7, -2.5f, 2, 0}}) {
        auto it = sub.begin();
        for (int i = 0; it != sub.end(); i++, it += 2) path_AddElement(shape, i ? PATH_LINETO : PATH_MOVETO, it[0], it[1]);
        path_AddElement(shape, PATH_CLOSEPATH);
    }
    rdr_SetArrowPath(look.a, shape);
    path_Free(shape);
    look.a->arrow_flags = 0x14 | 0x2;
    look.apply(l);
    ASSERT_EQ(ob_Draw(l, 0), 0);
    EXPECT_NE(ps_of(l).find("} newpath DP EX EF EX S"), std::string::npos);
    // The head, 32 long and 32 wide, lies behind the end at x = 180: its
    // band 8 above the line 20 back, its hole 5 above it; nothing past the end.
    const struct {
        int x, y;
        bool ink;
        const char* what;
    } probes[] = {{160, 38, true, "band"}, {160, 35, false, "hole"}, {178, 30, true, "tip"}, {188, 30, false, "past the end"}};
    for (auto p : probes) EXPECT_EQ(qGray(screen.at(p.x, p.y)) < 128, p.ink) << p.what;
    ob_Destroy(l);
}

// Dashed lines on paper as on screen: the lengths and the offset grow with
// a line width above 1 (up to 32 lengths), a change of width alone states
// the dash again, and a pattern the screen draws solid (all zero) is solid
// on paper instead of an interpreter error.  Along each line's middle the
// screen's and Ghostscript's pictures agree on where ink is.
TEST(PostScript, DashesFollowTheScreen) {
    init();
    struct Case {
        float width;
        std::vector<float> dash;
        float offset;
        const char* written;    // the dash line of the output
    } cases[] = {
        {1, {6, 3}, 0, "[6 3 ] 0 setdash\n"},
        {4, {6, 3}, 0, "[24 12 ] 0 setdash\n"},
        {3, {5, 2, 1, 2}, 2, "[15 6 3 6 ] 6 setdash\n"},
        {6, {0, 0}, 0, "[] 0 setdash\n"},
    };
    const int W = 400, H = 40;
    for (const Case& c : cases) {
        Screen screen(W, H);
        DrawObject* l = ob_path_New(poly({10, 20, 390, 20}, false), nullptr, nullptr);
        Look look;
        look.line(rgb(0, 0, 0), c.width);
        DashRecord dr{};
        rdr_SetDash(&dr, c.dash.data(), uint16_t(c.dash.size()), c.offset);
        rdr_SetLineDash(look.a, &dr);
        rdr_DashClear(&dr);
        look.a->line_cap = 0;
        look.apply(l);
        ASSERT_EQ(ob_Draw(l, 0), 0);
        std::string body = ps_of(l);
        EXPECT_NE(body.find(c.written), std::string::npos) << body;
        std::string log;
        QImage page = gs_render(body, W, H, &log);
        ASSERT_FALSE(page.isNull()) << log << "\n" << body;
        int differ = 0, ink = 0;
        for (int x = 0; x < W; x++) {
            // Ink anywhere across the line (a thin line may fall on either
            // row next to its middle).
            bool paper = false, scr = false;
            for (int y = 16; y <= 24; y++) {
                paper = paper || qGray(at(page, x, y)) < 128;
                scr = scr || qGray(screen.at(x, y)) < 128;
            }
            ink += paper ? 1 : 0;
            differ += paper != scr ? 1 : 0;
        }
        EXPECT_GT(ink, 100) << c.width;
        EXPECT_LE(differ, 12) << "width " << c.width << ": columns that differ";
        ob_Destroy(l);
    }
    // The same dash record at another width is stated again, scaled anew.
    std::string out;
    PsJob job;
    ob_PsJobInit(&job, [](void* d, const char* b, size_t n) -> size_t {
        static_cast<std::string*>(d)->append(b, n);
        return n;
    }, &out);
    DrawObject* l = ob_path_New(poly({10, 20, 390, 20}, false), nullptr, nullptr);
    Look look;
    look.line(rgb(0, 0, 0), 2);
    float dash[2] = {4, 2};
    DashRecord dr{};
    rdr_SetDash(&dr, dash, 2, 0);
    rdr_SetLineDash(look.a, &dr);
    rdr_DashClear(&dr);
    look.apply(l);
    ps_of(l, &job);
    EXPECT_NE(out.find("[8 4 ] 0 setdash\n"), std::string::npos) << out;
    RenderAttrs* ra = nullptr;
    ob_GetAttr(l, AT_RENDER, &ra, AT_END);
    ra->line_width = 3;                   // the record stays, the width changes
    out.clear();
    ps_of(l, &job);
    EXPECT_NE(out.find("[12 6 ] 0 setdash\n"), std::string::npos) << out;
    ob_Destroy(l);
}

namespace {

// Where the lines of a text lie in a region of a picture: for every row
// with ink, how far left and right its ink reaches.
struct InkRows {
    std::vector<int> ys, left, right;
};
template <class Pixel>
InkRows ink_rows(Pixel px, int x0, int y0, int x1, int y1) {
    InkRows r;
    for (int y = y0; y < y1; y++) {
        int l = -1, rt = -1;
        for (int x = x0; x < x1; x++)
            if (qGray(px(x, y)) < 128) {
                if (l < 0) l = x;
                rt = x;
            }
        if (l >= 0) {
            r.ys.push_back(y);
            r.left.push_back(l);
            r.right.push_back(rt);
        }
    }
    return r;
}

// A two-line text (wide first line, narrow second) read on a y-down page
// in the frame x0..x1 by y0..y1: upright when the ink starts in the
// frame's upper half, the upper rows reach far further right than the
// lower ones, and the narrow line starts at the frame's left, not its
// right (a mirrored or upside-down text fails one of these).
template <class Pixel>
void expect_upright_text(Pixel px, int x0, int y0, int x1, int y1, const char* side, const char* what) {
    // Two points in from the frame's edges, so that a frame line is no ink.
    InkRows r = ink_rows(px, x0 + 2, y0 + 2, x1 - 2, y1 - 2);
    ASSERT_FALSE(r.ys.empty()) << side << ": no ink in " << what;
    int top = r.ys.front(), bottom = r.ys.back(), mid = (top + bottom) / 2;
    int reach_above = -1, reach_below = -1, left_below = x1;
    for (size_t i = 0; i < r.ys.size(); i++) {
        if (r.ys[i] < mid) reach_above = std::max(reach_above, r.right[i]);
        else {
            reach_below = std::max(reach_below, r.right[i]);
            left_below = std::min(left_below, r.left[i]);
        }
    }
    EXPECT_LT(top - y0, (y1 - y0) / 2) << side << ": " << what << " starts at its frame's top";
    EXPECT_GT(reach_above, reach_below + 20) << side << ": " << what << "'s wide first line lies above its narrow second";
    EXPECT_LT(left_below, x0 + (x1 - x0) / 3) << side << ": " << what << "'s narrow line starts at the left";
}

}  // namespace

// Every kind and paint on one page, drawn on an off-screen device and
// written as PostScript that Ghostscript renders: no error, and the two
// pictures agree.  Page y grows downwards on both sides, as in the editor
// and on a printed page: the screen's device turns the page over and the
// PostScript page is set up with "0 H translate 1 -1 scale".  Texts,
// bullet charts and pictures must come out upright on both.
TEST(PostScript, PageOfEveryKindMatchesTheScreen) {
    init();
    const int W = 400, H = 300;
    Screen screen(W, H);
    const float down[6] = {1, 0, 0, -1, 0, float(H)};
    ASSERT_EQ(dev_ConcatMatrix(down), 0);
    std::string body = "0 " + std::to_string(H) + " translate 1 -1 scale\n";
    PsJob job;
    ob_PsJobInit(&job, [](void* d, const char* b, size_t n) -> size_t {
        static_cast<std::string*>(d)->append(b, n);
        return n;
    }, &body);
    std::vector<DrawObject*> objs;
    // A solid red square with a black shadow.
    DrawObject* red = ob_rf_New(20, 20, 60, 60, 0, nullptr, nullptr);
    Look().fill(rgb(255, 0, 0)).hollow_line().shadow(6, -6, rgb(0, 0, 0)).apply(red);
    objs.push_back(red);
    // A hatch: blue background, black lines.
    DrawObject* hatch = ob_rf_New(120, 20, 60, 60, 0, nullptr, nullptr);
    {
        Look h;
        h.hollow_line();
        float ang[2] = {0, 0}, sp[2] = {6, 0};
        ColorValue fg = rgb(0, 0, 0), bg = rgb(0, 0, 255);
        h.a->fill_paint.kind = PAINT_HATCH;
        h.a->fill_paint.u.hatch = rdr_HatchNew(ang, sp, &fg, &bg);
        h.apply(hatch);
    }
    objs.push_back(hatch);
    // A dashed green circle.
    DrawObject* circ = ob_circ_New(250, 50, 30, 0, 0, 0, 1, nullptr, nullptr);
    {
        Look c;
        c.line(rgb(0, 160, 0), 4);
        float dash[2] = {6, 3};
        DashRecord dr{};
        rdr_SetDash(&dr, dash, 2, 0);
        rdr_SetLineDash(c.a, &dr);
        rdr_DashClear(&dr);
        c.apply(circ);
    }
    objs.push_back(circ);
    // A line with filled arrowheads at both ends.
    DrawObject* arrow = ob_path_New(poly({300, 150, 380, 150}, false), nullptr, nullptr);
    Look().line(rgb(0, 0, 0), 2).arrows(0x3 | 0x4).apply(arrow);
    objs.push_back(arrow);
    // A gradient from white to blue.
    DrawObject* grad = ob_rf_New(320, 20, 60, 60, 0, nullptr, nullptr);
    {
        Look g;
        g.hollow_line();
        ColorValue a = rgb(255, 255, 255), b = rgb(0, 0, 255);
        g.a->fill_paint.kind = PAINT_GRAD;
        g.a->fill_paint.u.grad = rdr_GradientNew(0, 16, 0, &a, &b);
        g.apply(grad);
    }
    objs.push_back(grad);
    // A pattern of 8-pixel checks, red on white.
    DrawObject* pat = ob_rf_New(320, 200, 64, 64, 0, nullptr, nullptr);
    {
        pmap* bits = pmap_create(16, 16, 1, nullptr);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) pmap_SetPixel(bits, x, y, ((x / 8) ^ (y / 8)) & 1);
        Look pl;
        pl.hollow_line();
        ColorValue fg = rgb(255, 0, 0), bg = rgb(255, 255, 255);
        pl.a->fill_paint.kind = PAINT_PATTERN;
        pl.a->fill_paint.u.pattern = rdr_PatternNew(bits, &fg, &bg);
        pmap_Free(bits);
        pl.apply(pat);
    }
    objs.push_back(pat);
    // An image object: its top half yellow on the left and green on the
    // right, its bottom half magenta (raster rows run downwards).
    pmap* pic = pmap_create(60, 60, 24, nullptr);
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 60; x++) pmap_SetPixel(pic, x, y, y >= 30 ? 0xFF00FF : x < 30 ? 0xFFFF00 : 0x00FF00);
    float origin[2] = {20, 150};
    DrawObject* img = ob_image_New(pic, origin, poly({20, 150, 80, 150, 80, 210, 20, 210}, true), 0, nullptr,
                                   nullptr);
    objs.push_back(img);
    // A tiled 1-bit image fill: set bits are black, the left half and the
    // top two rows of each tile; tiles start at the bounds' top-left corner
    // (the bounds' height is no multiple of the tile's).
    DrawObject* tiled = ob_rf_New(120, 150, 64, 60, 0, nullptr, nullptr);
    {
        pmap* bits = pmap_create(8, 8, 1, nullptr);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) pmap_SetPixel(bits, x, y, x < 4 || y < 2 ? 1 : 0);
        Look t;
        t.hollow_line();
        t.a->fill_paint.kind = PAINT_IMAGE;
        t.a->fill_paint.u.image = static_cast<ImageFill*>(glx_MemAllocZeroed(sizeof(ImageFill)));
        t.a->fill_paint.u.image->mode = 1;
        t.a->fill_paint.u.image->raster = bits;
        t.apply(tiled);
    }
    objs.push_back(tiled);
    // A picture fill stretched over its bounds: top half yellow, bottom
    // half magenta.
    DrawObject* stretched = ob_rf_New(120, 88, 60, 52, 0, nullptr, nullptr);
    {
        pmap* two = pmap_create(10, 10, 24, nullptr);
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 10; x++) pmap_SetPixel(two, x, y, y < 5 ? 0xFFFF00 : 0xFF00FF);
        Look f;
        f.hollow_line();
        f.a->fill_paint.kind = PAINT_IMAGE;
        f.a->fill_paint.u.image = static_cast<ImageFill*>(glx_MemAllocZeroed(sizeof(ImageFill)));
        f.a->fill_paint.u.image->mode = 0;
        f.a->fill_paint.u.image->raster = two;
        f.apply(stretched);
    }
    objs.push_back(stretched);
    // A text object of two lines, the first wide and the second narrow.
    TextRecord* t = txt_New();
    std::u16string two = glx_StringFromStd("WWWWW\ni");
    txt_InsertString(t, 0, two.c_str(), 0, 2);
    float corner[2] = {200, 160};
    DrawObject* text = ob_doc_New(t, corner, poly({200, 160, 310, 160, 310, 240, 200, 240}, true), nullptr, nullptr);
    Look().hollow_line().apply(text);   // no frame line: only the text's ink
    objs.push_back(text);
    // A bullet chart of two bullets, the first wide and the second narrow.
    SceneChart* chart = pres_ChartNew(CHART_BULLETS, 1);
    {
        auto* bullets = static_cast<Ll2List*>(chart->content);
        while (bullets->count < 2) ll2_append(bullets, pres_BulletNew(0));
        const char* words[2] = {"WWWWW", "i"};
        int i = 0;
        for (Ll2Node* n = bullets->head; n; n = n->next) {
            std::u16string u = glx_StringFromStd(words[i++]);
            txt_InsertString(static_cast<Bullet*>(n->data)->text, 0, u.c_str(), 0, 2);
        }
    }
    float chart_origin[2] = {20, 222};
    DrawObject* bch = ob_bch_New(chart, chart_origin, poly({20, 222, 190, 222, 190, 296, 20, 296}, true), nullptr,
                                 nullptr);
    Look().hollow_line().apply(bch);
    objs.push_back(bch);

    for (DrawObject* o : objs) {
        EXPECT_EQ(ob_Draw(o, 0), 0) << o->kind;
        ob_DefaultWritePs(&job, nullptr);
        EXPECT_EQ(ob_WritePs(&job, o), 0) << o->kind;
    }
    std::string log;
    QImage page = gs_render(body, W, H, &log);
    ASSERT_FALSE(page.isNull()) << log << "\n" << body.substr(0, 4000);
    // The colour at page point (x, y), y down from the page's top, on
    // paper and on screen (both pictures count rows from the bottom).
    auto paper = [&](int x, int y) { return at(page, x, H - 1 - y); };
    auto scr = [&](int x, int y) { return screen.at(x, H - 1 - y); };
    struct Probe {
        int x, y;
        QRgb rgb;
        const char* what;
    } probes[] = {
        {50, 50, 0xFF0000, "red square"},
        {83, 16, 0x000000, "its shadow, right and above (offset y -6 on a y-down page)"},
        {35, 160, 0xFFFF00, "picture top half, left"},
        {65, 160, 0x00FF00, "picture top half, right"},
        {50, 200, 0xFF00FF, "picture bottom half"},
        {121, 180, 0x000000, "one-bit tile, set column"},
        {126, 180, 0xFFFFFF, "one-bit tile, clear column"},
        {126, 174, 0x000000, "one-bit tile, its top row"},
        {150, 94, 0xFFFF00, "stretched picture fill, top half"},
        {150, 134, 0xFF00FF, "stretched picture fill, bottom half"},
        {324, 204, 0xFFFFFF, "pattern's first check (clear) at the top left"},
        {332, 204, 0xFF0000, "pattern's second check (set) right of it"},
        {324, 212, 0xFF0000, "pattern's check below the first (set)"},
        {322, 50, 0xFFFFFF, "gradient start"},
        {378, 50, 0x0000FF, "gradient end"},
    };
    for (const Probe& p : probes) {
        EXPECT_LE(channel_diff(paper(p.x, p.y), p.rgb), 40) << "paper: " << p.what;
        EXPECT_LE(channel_diff(scr(p.x, p.y), p.rgb), 40) << "screen: " << p.what;
    }
    // Texts and bullets run downwards from their frame's top, upright.
    expect_upright_text(paper, 200, 160, 310, 240, "paper", "the text");
    expect_upright_text(scr, 200, 160, 310, 240, "screen", "the text");
    expect_upright_text(paper, 20, 222, 190, 296, "paper", "the bullet chart");
    expect_upright_text(scr, 20, 222, 190, 296, "screen", "the bullet chart");
    // Screen and paper agree on all but edge pixels.
    int differ = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (channel_diff(paper(x, y), scr(x, y)) > 80) differ++;
    EXPECT_LT(differ, W * H / 50) << "pixels that differ: " << differ;
    glx_ImageSaveFile(screen.img, (testing::TempDir() + "/kv_display_screen.png").c_str());
    for (DrawObject* o : objs) ob_Destroy(o);
}

// ---- drawing on the device ----------------------------------------------------------

// A kind whose fill changes the clip, the matrix and the raster function
// and then fails: the object's drawing fails, the device's state does not
// change.
TEST(Draw, FailingObjectLeavesTheDeviceStateAsItFoundIt) {
    init();
    Screen screen(100, 100);
    static ClassOps failing = *ob_ClassOps(OB_KIND_RRECT);
    failing.draw_fill = [](DrawObject*) {
        PathRecord* corner = poly({0, 0, 10, 0, 10, 10, 0, 10}, true);
        dev_ClipPath(corner);
        path_Free(corner);
        dev_Translate(40, 40);
        GState g{};
        g.raster_op = 12;
        dev_SetGState(GS_RASTER_OP, &g);
        return -1;
    };
    DrawObject* o = ob_NewWithOps(OB_KIND_RRECT, &failing, nullptr, nullptr);
    RoundRectKindData* d = static_cast<RoundRectKindData*>(o->kind_data);
    d->x = 0, d->y = 0, d->width = 5, d->height = 5;
    Look().fill(rgb(0, 0, 0)).apply(o);
    float before[6];
    ASSERT_EQ(dev_GetMatrix(before), 0);
    EXPECT_EQ(ob_Draw(o, 0), -1);
    float after[6];
    ASSERT_EQ(dev_GetMatrix(after), 0);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    GState g{};
    dev_GetGState(GS_RASTER_OP, &g);
    EXPECT_EQ(g.raster_op, 24);
    // Neither clipped nor moved: a fill reaches the far corner in copy mode.
    DrawObject* big = ob_rf_New(0, 0, 100, 100, 0, nullptr, nullptr);
    Look().fill(rgb(0, 0, 255)).hollow_line().apply(big);
    ASSERT_EQ(ob_Draw(big, 0), 0);
    EXPECT_EQ(screen.at(90, 90), 0x0000FFu);
    ob_Destroy(big);
    ob_Destroy(o);
}

TEST(Draw, HiddenObjectsAndHandles) {
    init();
    Screen screen(60, 60);
    DrawObject* o = ob_rf_New(10, 10, 40, 40, 0, nullptr, nullptr);
    Look().fill(rgb(0, 255, 0)).hollow_line().apply(o);
    o->flags |= OB_HIDDEN;
    ASSERT_EQ(ob_Draw(o, 0), 0);
    EXPECT_EQ(screen.at(30, 30), 0xFFFFFFu);
    ASSERT_EQ(ob_Draw(o, 2), 0);          // forced
    EXPECT_EQ(screen.at(30, 30), 0x00FF00u);
    ASSERT_EQ(ob_DrawHandles(o, nullptr), 0);
    EXPECT_EQ(screen.at(10, 10), 0x000000u);   // the corner handle's square
    EXPECT_EQ(screen.at(30, 10), 0x000000u);
    EXPECT_EQ(screen.at(30, 30), 0x00FF00u);
    ob_Destroy(o);
}

// The scene thumbnail shows the scene's objects over the paper.
TEST(Draw, SceneThumbnailShowsTheObjects) {
    init();
    Presentation* p = pres_New();
    Scene* s = pres_SceneNew(p, 0);
    s->drawing = vr_New(nullptr);
    // A red square over the page's left half.
    float half = p->page.width / 2;
    DrawObject* o = ob_rf_New(0, 0, half, int(p->page.height), 0, nullptr, s->drawing->obm);
    Look().fill(rgb(255, 0, 0)).hollow_line().apply(o);
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    vr_AddObjects(s->drawing, l, 1);
    ll2_destroy(l, nullptr, nullptr);
    if (!s->thumbnail) s->thumbnail = glx_ImageCreate(80, 60, 24);
    raster_RenderThumbnail(p, s);
    GlxImage* t = s->thumbnail;
    EXPECT_EQ(glx_ImagePixelRGB(t, t->width / 4, t->height / 2) & 0xffffff, 0xFF0000u);
    EXPECT_EQ(glx_ImagePixelRGB(t, 3 * t->width / 4, t->height / 2) & 0xffffff, 0xFFFFFFu);
    pres_SceneDestroy(s);
    pres_Destroy(p);
}

// Page y grows downwards: a square over the page's top half is at the
// thumbnail's top (images count rows from the bottom).
TEST(Draw, SceneThumbnailIsUpright) {
    init();
    Presentation* p = pres_New();
    Scene* s = pres_SceneNew(p, 0);
    s->drawing = vr_New(nullptr);
    DrawObject* o = ob_rf_New(0, 0, p->page.width, int(p->page.height / 2), 0, nullptr, s->drawing->obm);
    Look().fill(rgb(255, 0, 0)).hollow_line().apply(o);
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    vr_AddObjects(s->drawing, l, 1);
    ll2_destroy(l, nullptr, nullptr);
    s->thumbnail = glx_ImageCreate(80, 60, 24);
    raster_RenderThumbnail(p, s);
    GlxImage* t = s->thumbnail;
    EXPECT_EQ(glx_ImagePixelRGB(t, t->width / 2, 3 * t->height / 4) & 0xffffff, 0xFF0000u);
    EXPECT_EQ(glx_ImagePixelRGB(t, t->width / 2, t->height / 4) & 0xffffff, 0xFFFFFFu);
    pres_SceneDestroy(s);
    pres_Destroy(p);
}

// ---- kinds with their own display -----------------------------------------------------

TEST(Kinds, ImageDisplayFollowsQualitiesNotMoves) {
    init();
    Screen screen(100, 100);
    pmap* pic = pmap_create(10, 10, 24, nullptr);
    float origin[2] = {10, 10};
    DrawObject* o = ob_image_New(pic, origin, poly({10, 10, 20, 10, 20, 20, 10, 20}, true), 0, nullptr, nullptr);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    ShapeInfo* si = ob_ShapeInfo(o);
    ASSERT_NE(si, nullptr);
    EXPECT_NE(si->items[1], nullptr);     // items and bounds at the first display
    EXPECT_TRUE(si->flags & SI_BOUNDS);
    auto image_of = [&] { return *reinterpret_cast<GlxImage**>(static_cast<char*>(si->extension) + 8); };
    GlxImage* first = image_of();
    ASSERT_NE(first, nullptr);
    ob_SaveMatrix(o, 0);
    ASSERT_EQ(ob_MoveBy(o, 5, 5, 0), 0);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    EXPECT_EQ(image_of(), first);         // a move keeps the picture
    ASSERT_EQ(ob_SetAttrs(o, AT_CONV_QUALITY, 3, AT_END), 0);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    EXPECT_NE(image_of(), nullptr);
    EXPECT_EQ(ob_Draw(o, 0), 0);
    ob_Destroy(o);
    // Without a picture the display works and drawing answers -1.
    DrawObject* empty = ob_image_New(nullptr, origin, poly({0, 0, 5, 0, 5, 5, 0, 5}, true), 0, nullptr, nullptr);
    EXPECT_EQ(ob_UpdateDisplay(empty), 0);
    EXPECT_EQ(ob_Draw(empty, 0), -1);
    ob_Destroy(empty);
}

TEST(Kinds, ImageScaledAfterItsFirstDisplayDrawsLikeAFreshOne) {
    init();
    pmap* pic = pmap_create(30, 30, 24, nullptr);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 30; x++) pmap_SetPixel(pic, x, y, y < 15 ? 0xFF0000 : 0x0000FF);
    float origin[2] = {10, 10};
    DrawObject* o = ob_image_New(pic, origin, poly({10, 10, 40, 10, 40, 40, 10, 40}, true), 0, nullptr, nullptr);
    Screen before(100, 100);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    ASSERT_EQ(ob_Draw(o, 0), 0);
    // Scaled twice its size about its corner, as a handle drag leaves it.
    const float twice[6] = {2, 0, 0, 2, -10, -10};
    ob_SaveMatrix(o, 0);
    ASSERT_EQ(ob_BeginTransform(o, 6, twice), 0);
    Screen after(100, 100);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    ASSERT_EQ(ob_Draw(o, 0), 0);
    // An object made at that size and drawn once.
    pmap* pic2 = pmap_create(30, 30, 24, nullptr);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 30; x++) pmap_SetPixel(pic2, x, y, y < 15 ? 0xFF0000 : 0x0000FF);
    DrawObject* fresh = ob_image_New(pic2, origin, poly({10, 10, 40, 10, 40, 40, 10, 40}, true), 0, nullptr,
                                     nullptr);
    ob_SaveMatrix(fresh, 0);
    ASSERT_EQ(ob_BeginTransform(fresh, 6, twice), 0);
    Screen reference(100, 100);
    ASSERT_EQ(ob_UpdateDisplay(fresh), 0);
    ASSERT_EQ(ob_Draw(fresh, 0), 0);
    int differ = 0, coloured = 0;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++) {
            if (after.at(x, y) != reference.at(x, y)) differ++;
            if (reference.at(x, y) != 0xFFFFFF) coloured++;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(coloured, 3000);   // the 60 x 60 picture
    ob_Destroy(o);
    ob_Destroy(fresh);
}

TEST(Kinds, BulletChartStacksItsViewsAndBakesItsTransform) {
    init();
    Screen screen(300, 200);
    SceneChart* chart = pres_ChartNew(CHART_BULLETS, 1);
    auto* bullets = static_cast<Ll2List*>(chart->content);
    while (bullets->count < 4) ll2_append(bullets, pres_BulletNew(0));
    for (Ll2Node* n = bullets->head; n; n = n->next) {
        std::u16string u = glx_StringFromStd("A point worth making");
        txt_InsertString(static_cast<Bullet*>(n->data)->text, 0, u.c_str(), 0, 2);
    }
    float origin[2] = {0, 0};
    DrawObject* o = ob_bch_New(chart, origin, poly({0, 0, 200, 0, 200, 40, 0, 40}, true), nullptr, nullptr);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    // Views follow the bullets, stacked from the top; those that start
    // below the frame are hidden.
    struct Ext {
        uint32_t flags;
        Ll2List* views;
    };
    auto* x = static_cast<Ext*>(ob_ShapeInfo(o)->extension);
    ASSERT_EQ(x->views->count, 4);
    float remaining = 40;
    int shown = 0;
    for (Ll2Node* n = x->views->head; n; n = n->next) {
        auto* v = static_cast<TextView*>(n->data);
        EXPECT_EQ((v->flags & TV_HIDDEN) != 0, remaining < 0);
        shown += remaining < 0 ? 0 : 1;
        remaining -= v->frame_h;
        EXPECT_FLOAT_EQ(v->frame_y, remaining);
    }
    EXPECT_EQ(ob_Draw(o, 0), 0);
    // On paper the bullets past the frame's bottom are left out.
    std::string ps = ps_of(o);
    int printed = 0;
    for (size_t at = ps.find("(point"); at != std::string::npos; at = ps.find("(point", at + 1)) printed++;
    EXPECT_LT(shown, 4);
    EXPECT_EQ(printed, shown) << ps;
    // Baking a translation with a display record moves the frame.
    o->matrix[4] = 10;
    o->matrix[5] = 20;
    ASSERT_EQ(ob_bch_BakeTransform(o), 0);
    float b[4];
    ASSERT_EQ(ob_ModelBounds(o, b), 0);
    EXPECT_FLOAT_EQ(b[0], 10);
    EXPECT_FLOAT_EQ(b[1], 20);
    EXPECT_TRUE(ob_MatrixIsIdentity(o->matrix));
    ob_Destroy(o);

    // Without a display record: the frame moves and the origin follows.
    DrawObject* plain = ob_bch_New(nullptr, origin, poly({0, 0, 50, 0, 50, 30, 0, 30}, true), nullptr, nullptr);
    EXPECT_EQ(ob_bch_RestoreGeometry(plain), -1);
    plain->matrix[4] = 10;
    plain->matrix[5] = 20;
    ASSERT_EQ(ob_bch_BakeTransform(plain), 0);
    auto* d = static_cast<BchKindData*>(plain->kind_data);
    EXPECT_FLOAT_EQ(d->origin[0], 10);
    EXPECT_FLOAT_EQ(d->origin[1], 20);
    EXPECT_TRUE(ob_MatrixIsIdentity(plain->matrix));
    ob_Destroy(plain);
}

// ---- interactive transforms through device input ---------------------------------------

namespace {
// A small tool as the editor drives one: a press on a handle starts a
// transform about the opposite handle, drags try parameters, the release
// keeps them; undo exchanges the matrices.
struct Drag {
    DrawObject* o;
    int mode;           // 0 scale, 1 rotate, 2 shear, 3 move
    ObHandle* handle = nullptr;
    float fixed[2] = {0, 0}, start[2] = {0, 0};
};

int drag_events(void* data, DeviceEvent* e, DrawDevice*) {
    auto* t = static_cast<Drag*>(data);
    float p[2] = {float(e->x), float(e->y)};
    if (e->type == DEV_EV_BUTTON_DOWN) {
        ob_UpdateDisplay(t->o);
        t->handle = ob_FindHandle(t->o, p[0], p[1], 1, 1);
        if (!t->handle && t->mode != 3) return 0;
        int opposite = t->handle ? ob_OppositeHandle(t->handle->type) : 12;
        ob_HandlePosition(t->o, t->mode == 1 ? 12 : opposite, &t->fixed[0], &t->fixed[1]);
        t->start[0] = p[0], t->start[1] = p[1];
        ob_SaveMatrix(t->o, 1);
        return 1;
    }
    if (e->type != DEV_EV_DRAG) return 0;
    float u[2] = {t->start[0] - t->fixed[0], t->start[1] - t->fixed[1]};
    float w[2] = {p[0] - t->fixed[0], p[1] - t->fixed[1]};
    TransformParams q{};
    q.sx = q.sy = 1;
    q.cos = 1;
    int type = 0;
    switch (t->mode) {
    case 0: ob_HandleScale(&q, u, w, 0, 0); type = 8; break;
    case 1: ob_HandleRotateScale(&q, u, w, std::hypot(u[0], u[1]), std::hypot(w[0], w[1])); q.sx = q.sy = 1; type = 10; break;
    case 2: ob_HandleShear(&q, u, w, 0, 1); type = 12; break;
    default: ob_HandleTranslate(&q, t->start, p, 0, 0); type = 20; break;
    }
    return ob_ApplyTransform(t->o, type, &q, t->mode == 3 ? 1 : 0, t->fixed[0], t->fixed[1]) == 0;
}

void send(DrawDevice* d, int type, int x, int y) {
    DeviceEvent e{};
    e.type = type;
    e.x = x;
    e.y = y;
    psdv_DispatchEvent(d, &e);
}
}  // namespace

TEST(Transforms, DragsThroughDeviceInputWithUndo) {
    init();
    Screen screen(200, 200);
    struct Case {
        int mode;
        int press[2], to[2];
        float x, y;        // where the model point (40, 40) lands
    } cases[] = {
        {0, {40, 40}, {60, 70}, 60, 70},       // scale from the top-right corner about the bottom-left
        {1, {40, 30}, {20, 30}, 20, 20},       // rotate by 180 degrees about the centre (30, 30)
        {3, {30, 30}, {50, 35}, 60, 45},       // move
    };
    for (const Case& c : cases) {
        DrawObject* o = ob_rf_New(20, 20, 20, 20, 0, nullptr, nullptr);
        Look().fill(rgb(0, 0, 0)).apply(o);
        Drag tool{o, c.mode};
        dev_SetEventHandler(screen.dev, drag_events);
        screen.dev->handler_data = &tool;
        dev_SetEventMask(screen.dev, (1u << DEV_EV_BUTTON_DOWN) | (1u << DEV_EV_DRAG), 0);
        send(screen.dev, DEV_EV_BUTTON_DOWN, c.press[0], c.press[1]);
        send(screen.dev, DEV_EV_DRAG, (c.press[0] + c.to[0]) / 2, (c.press[1] + c.to[1]) / 2);
        send(screen.dev, DEV_EV_DRAG, c.to[0], c.to[1]);
        float* m = o->matrix;
        EXPECT_NEAR(m[0] * 40 + m[2] * 40 + m[4], c.x, 0.01) << c.mode;
        EXPECT_NEAR(m[1] * 40 + m[3] * 40 + m[5], c.y, 0.01) << c.mode;
        ob_SwapSavedMatrix(o);    // undo
        EXPECT_TRUE(ob_MatrixIsIdentity(o->matrix)) << c.mode;
        ob_SwapSavedMatrix(o);    // redo
        EXPECT_NEAR(m[0] * 40 + m[2] * 40 + m[4], c.x, 0.01) << c.mode;
        screen.dev->handler_data = nullptr;
        dev_SetEventHandler(screen.dev, nullptr);
        ob_Destroy(o);
    }
}

TEST(Kinds, TextEditsUprightInContrastingColoursAndGoesBack) {
    init();
    Screen screen(200, 200);
    struct Case {
        int fill;                 // -1 hollow, else grey level of a solid fill
        unsigned bg, fg;          // expected background and text colour
    } cases[] = {{20, 0x141414, 0xFFFFFF}, {230, 0xE6E6E6, 0x000000}, {-1, 0xFFFFFF, 0x000000}};
    for (const Case& c : cases) {
        TextRecord* t = txt_New();
        std::u16string u = glx_StringFromStd("Edit me");
        txt_InsertString(t, 0, u.c_str(), 0, 2);
        float corner[2] = {50, 50};
        DrawObject* o = ob_doc_New(t, corner, poly({50, 50, 150, 50, 150, 80, 50, 80}, true), nullptr, nullptr);
        Look look;
        if (c.fill >= 0) look.fill(rgb(c.fill, c.fill, c.fill));
        look.apply(o);
        const float a = 0.5f;
        float turned[6] = {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 10, -5};
        std::memcpy(o->matrix, turned, sizeof turned);
        ob_Notify(o, NT_TRANSFORM);
        ASSERT_EQ(ob_UpdateDisplay(o), 0);
        static int transforms;
        transforms = 0;
        ob_AddObserver(o, &transforms, [](DrawObject*, void* d, uint32_t f, const void*) {
            if (f & NT_TRANSFORM) ++*static_cast<int*>(d);
        });
        ASSERT_EQ(ob_doc_BeginTextEdit(o), 0);
        EXPECT_EQ(ob_doc_IsEditing(o), 1);
        EXPECT_NEAR(o->matrix[1], 0, 1e-4);
        EXPECT_NEAR(o->matrix[2], 0, 1e-4);
        TextView* v = ob_doc_View(o);
        ASSERT_NE(v, nullptr);
        uint8_t r, g, b;
        clr_ToRGB(&v->background, &r, &g, &b);
        EXPECT_EQ((unsigned(r) << 16) | (g << 8) | b, c.bg) << c.fill;
        clr_ToRGB(&v->default_color, &r, &g, &b);
        EXPECT_EQ((unsigned(r) << 16) | (g << 8) | b, c.fg) << c.fill;
        EXPECT_EQ(ob_Draw(o, 0), 0);
        GlxInputEvent outside{};
        outside.type = GLX_INPUT_BUTTON_DOWN;
        outside.x = -500;
        outside.y = -500;
        EXPECT_EQ(ob_doc_HandleEvent(o, &outside), 1);
        int before = transforms;
        ASSERT_EQ(ob_doc_EndTextEdit(o), 0);
        EXPECT_GT(transforms, before);
        EXPECT_EQ(ob_doc_IsEditing(o), 0);
        EXPECT_EQ(std::memcmp(o->matrix, turned, sizeof turned), 0);
        ob_RemoveObserver(o, &transforms);
        ob_Destroy(o);
    }
    EXPECT_EQ(ob_SetTextDrawFlag(1), 0);
    EXPECT_EQ(ob_SetTextDrawFlag(0), 1);
}

TEST(Kinds, BulletChartEditGetsATemporaryFillAndGrowsToItsText) {
    init();
    Screen screen(300, 300);
    SceneChart* chart = pres_ChartNew(CHART_BULLETS, 1);
    auto* bullets = static_cast<Ll2List*>(chart->content);
    while (bullets->count < 6) ll2_append(bullets, pres_BulletNew(0));
    for (Ll2Node* n = bullets->head; n; n = n->next) {
        std::u16string u = glx_StringFromStd("Bullet text");
        txt_InsertString(static_cast<Bullet*>(n->data)->text, 0, u.c_str(), 0, 2);
    }
    float origin[2] = {20, 200};
    DrawObject* o = ob_bch_New(chart, origin, poly({20, 200, 220, 200, 220, 230, 20, 230}, true), nullptr, nullptr);
    Look().hollow_line().apply(o);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    ASSERT_EQ(ob_bch_BeginTextEdit(o), 0);
    EXPECT_EQ(ob_bch_IsEditing(o), 1);
    int32_t fill = 0, line = 0;
    ColorValue fc{};
    ob_GetAttr(o, AT_FILL_KIND, &fill, AT_FILL_COLOR, &fc, AT_LINE_KIND, &line, AT_END);
    EXPECT_EQ(fill, PAINT_SOLID);
    EXPECT_EQ(line, PAINT_SOLID);
    uint8_t r, g, b;
    clr_ToRGB(&fc, &r, &g, &b);
    EXPECT_EQ(r + g + b, 3 * 255);     // white behind black text
    float box[4];
    ASSERT_EQ(ob_ModelBounds(o, box), 0);
    EXPECT_GT(box[3] - box[1], 30);    // six bullets do not fit in 30: the frame grew
    EXPECT_FLOAT_EQ(box[1], 200);      // downwards, from the same top (the page's y grows downward)
    EXPECT_EQ(ob_Draw(o, 0), 0);
    ASSERT_EQ(ob_bch_EndTextEdit(o), 0);
    ob_GetAttr(o, AT_FILL_KIND, &fill, AT_LINE_KIND, &line, AT_END);
    EXPECT_EQ(fill, PAINT_HOLLOW);
    EXPECT_EQ(line, PAINT_HOLLOW);
    ob_Destroy(o);
}

TEST(Kinds, TextFrameChangesBelowAThousandthAreIgnored) {
    init();
    Screen screen(200, 200);
    TextRecord* t = txt_New();
    std::u16string u = glx_StringFromStd("Frame");
    txt_InsertString(t, 0, u.c_str(), 0, 2);
    float corner[2] = {0, 0};
    DrawObject* o = ob_doc_New(t, corner, poly({0, 0, 100, 0, 100, 40, 0, 40}, true), nullptr, nullptr);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    static int reshapes;
    reshapes = 0;
    ob_AddObserver(o, &reshapes, [](DrawObject*, void* d, uint32_t f, const void*) {
        if (f & NT_RESHAPE) ++*static_cast<int*>(d);
    });
    struct Case {
        float width;
        int reshaped;
    } cases[] = {{100.0005f, 0}, {100.002f, 1}, {150, 1}};
    for (const Case& c : cases) {
        reshapes = 0;
        ASSERT_EQ(ob_doc_SetFrame(o, nullptr, poly({0, 0, c.width, 0, c.width, 40, 0, 40}, true), 1), 0);
        EXPECT_EQ(reshapes, c.reshaped) << c.width;
    }
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    EXPECT_FLOAT_EQ(ob_doc_View(o)->frame_w, 150);
    // Without a frame the transformation moves into it.
    o->matrix[4] = 7;
    ASSERT_EQ(ob_doc_SetFrame(o, nullptr, nullptr, 0), 0);
    float b[4];
    ob_ModelBounds(o, b);
    EXPECT_FLOAT_EQ(b[0], 7);
    EXPECT_TRUE(ob_MatrixIsIdentity(o->matrix));
    ob_RemoveObserver(o, &reshapes);
    ob_Destroy(o);
}

// ---- bullet charts and texts edited in a window ------------------------------------------

namespace {

// A presentation whose current chart is a bullet chart shown by an object.
struct BulletScene {
    Presentation* p = pres_New();
    SceneChart* chart = pres_ChartNew(CHART_BULLETS, 0);
    DrawObject* o = nullptr;
    explicit BulletScene(std::initializer_list<const char*> texts) {
        Scene* s = pres_SceneNew(nullptr, 0);
        pres_InsertScene(s, p, 1, 0);
        AddChartToSlide(p, chart, s, nullptr, 0);
        Bullet* after = nullptr;
        for (const char* t : texts) {
            Bullet* b = pres_BulletNew(0);
            std::u16string u = glx_StringFromStd(t);
            if (*t) txt_InsertString(b->text, 0, u.c_str(), 0, 2);
            pres_InsertBullet(p, b, chart, after, 0);
            after = b;
        }
        float origin[2] = {20, 20};
        o = ob_bch_New(chart, origin, poly({20, 20, 220, 20, 220, 220, 20, 220}, true), nullptr, nullptr);
        ob_ChartRetain(chart);      // the presentation holds the chart as well
        chart->object = o;
        pres_OpenListAdd(p);
        pres_SetCurrent(p);
        pres_SetCurrentScene(p, s);
        pres_SetCurrentChart(p, chart);
    }
    ~BulletScene() {
        chart->object = nullptr;
        ob_Destroy(o);
        pres_OpenListRemove(p);
        if (pres_Current() == p) pres_SetCurrent(nullptr);
        pres_Destroy(p);
    }
    Ll2List* bullets() const { return static_cast<Ll2List*>(chart->content); }
    Bullet* bullet(int i) const {
        Ll2Node* n = bullets()->head;
        while (i-- > 0) n = n->next;
        return static_cast<Bullet*>(n->data);
    }
};

std::vector<TextView*> views_of(DrawObject* o) {
    std::vector<TextView*> out;
    Ll2List* views = ob_bch_Views(o);
    for (Ll2Node* n = views ? views->head : nullptr; n; n = n->next) out.push_back(static_cast<TextView*>(n->data));
    return out;
}

GlxInputEvent key(int code, int modifiers) {
    GlxInputEvent e{};
    e.type = GLX_INPUT_KEY_DOWN;
    e.key = code;
    e.modifiers = modifiers;
    return e;
}

}  // namespace

TEST(Kinds, BulletKeysReLevelAndRemoveBulletsOfTheCurrentChart) {
    init();
    Screen screen(300, 300);
    struct Case {
        int start_level, key, modifiers;
        int level;                // expected afterwards
    } cases[] = {
        {0, GLX_KEY_TAB, 0, 1},
        {11, GLX_KEY_TAB, 0, 11},               // the deepest level stays
        {5, GLX_KEY_TAB, GLX_MOD_SHIFT, 4},
        {0, GLX_KEY_TAB, GLX_MOD_SHIFT, 0},     // the top level stays
    };
    for (const Case& c : cases) {
        BulletScene s({"one", "two"});
        ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
        std::vector<TextView*> v = views_of(s.o);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[1]->input, ob_bch_ViewKeyHook);
        s.bullet(1)->level = c.start_level;
        GlxInputEvent e = key(c.key, c.modifiers);
        ob_bch_ViewKeyHook(v[1], &e);
        EXPECT_EQ(s.bullet(1)->level, c.level) << c.start_level << " " << c.modifiers;
        EXPECT_EQ(pres_CurrentBullet(s.p), s.bullet(1)) << "the keyed bullet becomes current";
        EXPECT_EQ(s.bullets()->count, 2);
    }
    {
        // Up on the first line and Down on the last go on into the
        // neighbouring bullet, under the caret's point.
        struct Move {
            int from, pos, key, to;
        } moves[] = {{1, 0, GLX_KEY_UP, 0}, {0, 0, GLX_KEY_DOWN, 1}, {0, 0, GLX_KEY_UP, -1}};
        for (const Move& m : moves) {
            BulletScene s({"alpha", "beta"});
            ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
            std::vector<TextView*> v = views_of(s.o);
            ASSERT_EQ(v.size(), 2u);
            txt_ViewSetCaret(v[size_t(m.from)], m.pos, 0);
            GlxInputEvent e = key(m.key, 0);
            ob_bch_ViewKeyHook(v[size_t(m.from)], &e);
            TextView* active = txt_ActiveView();
            if (m.to < 0) {
                EXPECT_EQ(active, v[0]) << "no bullet before the first: the caret stays";
            } else {
                EXPECT_EQ(active, v[size_t(m.to)]) << m.from << " " << m.key;
                EXPECT_EQ(active ? active->caret : -1, 0);
            }
            txt_ViewDeactivate(v[0]);
            txt_ViewDeactivate(v[1]);
        }
    }
    {
        // Return starts a new bullet of the same level after this one and
        // carries the caret into it; Shift+Return stays in the bullet.
        BulletScene s({"first", "last"});
        s.bullet(0)->level = 3;
        ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
        std::vector<TextView*> v = views_of(s.o);
        ASSERT_EQ(v.size(), 2u);
        txt_ViewSetCaret(v[0], 5, 0);
        GlxInputEvent shifted = key(GLX_KEY_RETURN, GLX_MOD_SHIFT);
        ob_bch_ViewKeyHook(v[0], &shifted);
        EXPECT_EQ(s.bullets()->count, 2);
        GlxInputEvent ret = key(GLX_KEY_RETURN, 0);
        ob_bch_ViewKeyHook(v[0], &ret);
        ASSERT_EQ(s.bullets()->count, 3);
        Bullet* nb = s.bullet(1);
        EXPECT_EQ(nb->level, 3);
        EXPECT_EQ(pres_CurrentBullet(s.p), nb);
        std::vector<TextView*> after = views_of(s.o);
        ASSERT_EQ(after.size(), 3u);
        EXPECT_EQ(after[1]->text, nb->text);
        EXPECT_EQ(txt_ActiveView(), after[1]);
        EXPECT_EQ(undo_undo(s.p->journal), 0);
        EXPECT_EQ(s.bullets()->count, 2) << "the new bullet goes with one undo";
        for (TextView* t : views_of(s.o)) txt_ViewDeactivate(t);
        ob_bch_RelayoutViews(s.o, nullptr);
    }
    {
        // Backspace in an empty bullet removes it, undoably; never the only one.
        BulletScene s({"kept", ""});
        ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
        std::vector<TextView*> v = views_of(s.o);
        ASSERT_EQ(v.size(), 2u);
        GlxInputEvent bs = key(GLX_KEY_BACKSPACE, 0);
        ob_bch_ViewKeyHook(v[1], &bs);
        EXPECT_EQ(s.bullets()->count, 1);
        EXPECT_EQ(ob_bch_RelayoutViews(s.o, nullptr), 0);
        EXPECT_EQ(views_of(s.o).size(), 1u) << "the removed bullet's view goes";
        EXPECT_EQ(undo_undo(s.p->journal), 0);
        EXPECT_EQ(s.bullets()->count, 2);
    }
    {
        BulletScene s({""});
        ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
        std::vector<TextView*> v = views_of(s.o);
        ASSERT_EQ(v.size(), 1u);
        GlxInputEvent bs = key(GLX_KEY_BACKSPACE, 0);
        ob_bch_ViewKeyHook(v[0], &bs);
        EXPECT_EQ(s.bullets()->count, 1);
        // A chart that is not current leaves the keys to the text.
        pres_SetCurrentChart(s.p, nullptr);
        GlxInputEvent tab = key(GLX_KEY_TAB, 0);
        ob_bch_ViewKeyHook(v[0], &tab);
        EXPECT_EQ(s.bullet(0)->level, 0);
    }
}

TEST(Kinds, EditedTextViewsAttachToTheWindowAndTakePresses) {
    init();
    Screen screen(300, 300);
    GlxClass* cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    GlxRect r = glx_RectMake(40, 40, 320, 320);
    GlxDialog* dialog = glx_DialogCreate(&r, "edit");
    GlxRect ar = glx_RectMake(7, 9, 300, 300);
    GlxDialogItem* item = glx_ItemCreate(cls, glx_InternTag("AREA"), &ar);
    glx_DialogAddItem(dialog, item);
    DrawDevice* win = dev_NewOnWindowItem(item, 300, 300, 0);
    ASSERT_NE(win, nullptr);
    // The views take the item itself (the text engine opens its port and
    // reads its colours), clipped to its area in its own coordinates.
    void* owner = item;

    BulletScene s({"first", "second", "third"});
    ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
    ASSERT_EQ(ob_bch_AttachEditView(s.o, win), 0);
    for (TextView* v : views_of(s.o)) {
        EXPECT_EQ(v->window_item, owner);
        EXPECT_EQ(v->clip[0], 0);
        EXPECT_EQ(v->clip[1], 0);
        EXPECT_EQ(v->clip[2], 300);
    }
    ASSERT_EQ(ob_bch_BeginTextEdit(s.o), 0);
    for (TextView* v : views_of(s.o)) EXPECT_TRUE(v->flags & TV_CLIP);
    // A bullet added while attached and editing gets a view like the others.
    Bullet* b = pres_BulletNew(0);
    pres_InsertBullet(s.p, b, s.chart, s.bullet(2), 0);
    ASSERT_EQ(ob_bch_SyncViews(s.o), 0);
    std::vector<TextView*> v = views_of(s.o);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[3]->window_item, owner);
    EXPECT_TRUE(v[3]->flags & TV_CLIP);
    EXPECT_TRUE(v[3]->flags & TV_BACKGROUND);
    // Presses: outside every view 1, inside one 0.
    GlxInputEvent press{};
    press.type = GLX_INPUT_BUTTON_DOWN;
    press.x = press.y = -1000;
    EXPECT_EQ(ob_bch_HandleEvent(s.o, &press), 1);
    // Drawn on another device (a thumbnail's) the views keep no transform
    // of it; drawn on their window item's device they take its transform.
    ASSERT_EQ(ob_Draw(s.o, 0), 0);
    EXPECT_EQ(v[0]->transform->a, 0);
    dev_SetCurrent(win);
    ASSERT_EQ(ob_Draw(s.o, 0), 0);
    dev_SetCurrent(screen.dev);
    auto find_inside = [&](GlxInputEvent* e) {
        for (int y = 0; y < 300; y += 3)
            for (int x = 0; x < 300; x += 3)
                if (ob_TextViewContains(v[0], float(x), float(y))) {
                    e->x = x;
                    e->y = y;
                    return true;
                }
        return false;
    };
    ASSERT_TRUE(find_inside(&press));
    EXPECT_EQ(ob_bch_HandleEvent(s.o, &press), 0);
    ASSERT_EQ(ob_bch_EndTextEdit(s.o), 0);
    // Without a window item the views draw into no window.
    ASSERT_EQ(ob_bch_AttachEditView(s.o, screen.dev), 0);
    for (TextView* t : views_of(s.o)) EXPECT_EQ(t->window_item, nullptr);

    // A text object takes the owning window and the item's rectangle too.
    TextRecord* t = txt_New();
    std::u16string u = glx_StringFromStd("Doc");
    txt_InsertString(t, 0, u.c_str(), 0, 2);
    float corner[2] = {50, 50};
    DrawObject* d = ob_doc_New(t, corner, poly({50, 50, 150, 50, 150, 80, 50, 80}, true), nullptr, nullptr);
    ASSERT_EQ(ob_UpdateDisplay(d), 0);
    ASSERT_EQ(ob_doc_AttachEditView(d, win), 0);
    EXPECT_EQ(ob_doc_View(d)->window_item, owner);
    EXPECT_EQ(ob_doc_View(d)->clip[3], 300);
    ASSERT_EQ(ob_doc_AttachEditView(d, screen.dev), 0);
    EXPECT_EQ(ob_doc_View(d)->window_item, nullptr);
    ob_Destroy(d);
    dev_Destroy(win);
    glx_ObjectDestroy(&dialog->window.object);
}

TEST(Kinds, SelectingABulletChartMakesItCurrentAndAPastedOneJoinsTheScene) {
    init();
    Screen screen(300, 300);
    BulletScene s({"one"});
    // A second chart in the same scene, shown by its own object.
    SceneChart* other = pres_ChartNew(CHART_BULLETS, 0);
    Scene* scene = pres_CurrentScene(s.p);
    AddChartToSlide(s.p, other, scene, s.chart, 0);
    float origin[2] = {0, 0};
    DrawObject* o2 = ob_bch_New(other, origin, poly({0, 0, 50, 0, 50, 50, 0, 50}, true), nullptr, nullptr);
    ob_ChartRetain(other);
    struct Step {
        DrawObject* object;
        bool select;
        SceneChart* current;     // expected afterwards
    } steps[] = {
        {o2, true, other},
        {o2, false, other},      // deselecting changes nothing
        {s.o, true, s.chart},
    };
    for (const Step& st : steps) {
        if (st.select) ob_Select(st.object, 1);
        else ob_Deselect(st.object);
        EXPECT_EQ(pres_CurrentChart(s.p), st.current);
    }
    ob_Destroy(o2);

    // A pasted bullet chart brings its chart after the current scene's last
    // one; one read with its drawing (mode 0), or already placed, does not.
    SceneChart* pasted = pres_ChartNew(CHART_BULLETS, 0);
    DrawObject* o3 = ob_bch_New(pasted, origin, poly({0, 0, 50, 0, 50, 50, 0, 50}, true), nullptr, nullptr);
    ob_ChartRetain(pasted);
    EXPECT_EQ(ob_AfterLoad(o3, 0), 0);
    EXPECT_EQ(pres_SceneOfChart(s.p, pasted), nullptr);
    EXPECT_EQ(ob_AfterLoad(o3, 1), 0);
    EXPECT_EQ(pres_SceneOfChart(s.p, pasted), scene);
    EXPECT_EQ(pres_SceneLastChart(scene), pasted);
    EXPECT_EQ(ob_AfterLoad(o3, 1), 0);
    EXPECT_EQ(pres_SceneLastChart(scene), pasted);
    ob_Destroy(o3);
}

TEST(Kinds, AGrowingBulletViewRestacksTheOthersAndGrowsTheFrameWhenNeeded) {
    init();
    Screen screen(300, 300);
    struct Case {
        float new_height;         // of the second view
        bool grows;
    } cases[] = {{10, false}, {500, true}};
    for (const Case& c : cases) {
        BulletScene s({"one", "two", "three"});
        ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
        std::vector<TextView*> v = views_of(s.o);
        ASSERT_EQ(v.size(), 3u);
        static int reshapes;
        reshapes = 0;
        ob_AddObserver(s.o, &reshapes, [](DrawObject*, void* d, uint32_t f, const void*) {
            if (f & NT_RESHAPE) ++*static_cast<int*>(d);
        });
        float nf[4] = {v[1]->frame_w, c.new_height, 0, 0};
        ASSERT_EQ(ob_bch_Reflow(s.o, v[1], nf), 0);
        float box[4];
        ASSERT_EQ(ob_ModelBounds(s.o, box), 0);
        float total = v[0]->frame_h + c.new_height + v[2]->frame_h;
        float extent = box[3] - box[1];
        EXPECT_FLOAT_EQ(box[1], 20) << "the top stays (the page's y grows downward)";
        if (c.grows) {
            EXPECT_NEAR(extent, total, 1e-3) << "the frame holds the stack exactly";
            EXPECT_EQ(reshapes, 1);
        } else {
            EXPECT_FLOAT_EQ(extent, 200);
            EXPECT_EQ(reshapes, 0);
        }
        // Stacked from the top: each view sits right under the one before.
        EXPECT_NEAR(v[0]->frame_y, extent - v[0]->frame_h, 1e-3);
        EXPECT_NEAR(nf[3], v[0]->frame_y - c.new_height, 1e-3);
        EXPECT_NEAR(v[2]->frame_y, nf[3] - v[2]->frame_h, 1e-3);
        ob_RemoveObserver(s.o, &reshapes);
    }
}

// A change of a text object's text or selection repaints the object: its
// observers (the views of its drawing) hear of an update.
TEST(Kinds, EditsOfATextObjectsViewRepaintTheObject) {
    init();
    Screen screen(200, 200);
    TextRecord* t = txt_New();
    std::u16string u = glx_StringFromStd("object text");
    txt_InsertString(t, 0, u.c_str(), 0, 2);
    float corner[2] = {50, 50};
    DrawObject* o = ob_doc_New(t, corner, poly({50, 50, 150, 50, 150, 80, 50, 80}, true), nullptr, nullptr);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    ASSERT_NE(ob_doc_View(o), nullptr);
    static int updates;
    updates = 0;
    ob_AddObserver(o, &updates, [](DrawObject*, void* d, uint32_t f, const void*) {
        if (f & NT_UPDATE) ++*static_cast<int*>(d);
    });
    txt_Insert(t, 0, u"x", 1, 1, 0);
    EXPECT_EQ(updates, 1);
    EXPECT_NE(ob_ShapeInfo(o)->flags & SI_REBUILD_ALL, 0u);
    txt_SetSelection(t, 0, 3);
    EXPECT_EQ(updates, 2);
    txt_ClearSelection(t);
    EXPECT_EQ(updates, 3);
    // A view no displayed object shows is nobody's to repaint.
    TextView* loose = txt_ViewNew(t, 0, 0, 100, 100);
    EXPECT_EQ(ob_RepaintTextView(loose), 0);
    txt_ViewFree(loose);
    ob_RemoveObserver(o, &updates);
    ob_Destroy(o);
}

// Escape V on the current bullet's text turns every bullet of its chart;
// on another bullet's view only that view turns.
TEST(Kinds, EscapeVOnTheCurrentBulletTurnsTheWholeChart) {
    init();
    Screen screen(300, 300);
    BulletScene s({"one", "two", "three"});
    ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
    std::vector<TextView*> v = views_of(s.o);
    ASSERT_EQ(v.size(), 3u);
    static int updates;
    updates = 0;
    ob_AddObserver(s.o, &updates, [](DrawObject*, void* d, uint32_t f, const void*) {
        if (f & NT_UPDATE) ++*static_cast<int*>(d);
    });
    auto escape_v = [&](TextView* view) {
        GlxInputEvent esc = key(GLX_KEY_ESCAPE, 0), vee = key('V', 0);
        ob_bch_ViewKeyHook(view, &esc);
        ob_bch_ViewKeyHook(view, &vee);
    };
    escape_v(v[1]);
    EXPECT_EQ(pres_CurrentBullet(s.p), s.bullet(1));
    for (int i = 0; i < 3; i++) EXPECT_EQ(s.bullet(i)->text->vertical, 1) << i;
    EXPECT_GE(updates, 1);
    ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
    v = views_of(s.o);
    ASSERT_EQ(v.size(), 3u);
    for (TextView* tv : v) EXPECT_EQ(tv->horizontal, 0);
    // Again: back to horizontal.
    escape_v(v[2]);
    for (int i = 0; i < 3; i++) EXPECT_EQ(s.bullet(i)->text->vertical, 0) << i;
    ASSERT_EQ(ob_UpdateDisplay(s.o), 0);
    v = views_of(s.o);
    for (TextView* tv : v) EXPECT_EQ(tv->horizontal, 1);
    // A view that is not the current bullet's turns only itself.
    pres_SetCurrentBullet(s.p, s.bullet(0));
    GlxInputEvent esc = key(GLX_KEY_ESCAPE, 0), vee = key('V', 0);
    txt_ViewInput(v[1], &esc);
    txt_ViewInput(v[1], &vee);
    EXPECT_EQ(v[1]->horizontal, 0);
    EXPECT_EQ(s.bullet(1)->text->vertical, 1);
    EXPECT_EQ(s.bullet(0)->text->vertical, 0);
    EXPECT_EQ(s.bullet(2)->text->vertical, 0);
    ob_RemoveObserver(s.o, &updates);
}
