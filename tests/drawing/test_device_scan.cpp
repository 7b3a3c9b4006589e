// The device's own scan conversion against the port's path painting: the
// same random paths, pens, matrices and clips drawn both ways into images
// and compared pixel by pixel.  The two may differ only next to an edge
// (half-pixel placement), never inside, and cover about the same area.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/rlist.h"
#include "drawing/dev_device.h"
#include "drawing/dr_path.h"
#include "geo_test.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "kit/glx_spans.h"

namespace {

constexpr int W = 160, H = 120;

// The defaults mean a solid line: an empty dash vector gives a dash_count of 0 in draw(), and its
// pointer then has no elements behind it.
struct Pen {
    float width = 0;
    int cap = 0, join = 0;
    float miter = 10;
    std::vector<float> dash;
    float dash_offset = 0;
};

// One drawing to be made twice. The path is borrowed: draw() leaves it alone so that the second
// run gets the same one, and the test frees it after both.
struct Case {
    PathRecord* path;
    bool stroke;
    int even_odd;
    Pen pen;
    float matrix[6];
    int clip;   // 0 none, 1 whole-pixel rectangles, 2 a path
};

// Any pixel that is not pure white counts as painted, so callers must clear the image to white and
// draw in another colour. Rows lie end to end: pixel (3, 2) lands at 2 * 160 + 3 = 323.
Mask mask_of_image(const GlxImage* im) {
    Mask m(W, H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) m.px[size_t(y) * W + x] = glx_ImagePixelRGB(im, x, y) != 0xffffffu;
    return m;
}

// Builds a fresh device for each call, so that nothing set for one run reaches the next; only
// own_scan differs between the two runs of a case.
Mask draw(const Case& c, int own_scan) {
    DrawDevice* d = dev_NewOnImage(glx_ImageCreate(W, H, 24), W, H, 24);
    EXPECT_EQ(dev_SetCurrent(d), 0);
    // The background goes down before the clip and the matrix are set; later, they could keep part
    // of the image from turning white.
    glx_StateSetColor(glx_ColorWhite());
    dev_FillRect(0, 0, W, H);
    if (c.clip == 1) {
        RectList* l = rlist_create();
        // The two rectangles overlap without forming one box, so the clip has a stepped outline
        // and a shared area.
        rlist_add(l, 20, 15, 90, 70);
        rlist_add(l, 60, 50, 150, 110);
        dev_ClipRects(l);
        rlist_destroy(l);
    } else if (c.clip == 2) {
        PathRecord* p = path_of("M 10 10 L 150 30 L 80 115 Z");
        dev_ClipPath(p);
        path_Free(p);
    }
    dev_SetMatrix(c.matrix);
    GState g{};
    g.color[1] = 20, g.color[2] = 40, g.color[3] = 60;
    g.line_width = c.pen.width;
    g.cap = c.pen.cap;
    g.join = c.pen.join;
    g.miter_limit = c.pen.miter;
    g.dash_count = int(c.pen.dash.size());
    // Points into the case's own vector, which outlives every use of g here.
    g.dash_array = c.pen.dash.data();
    g.dash_offset = c.pen.dash_offset;
    dev_SetGState(GS_COLOR | GS_LINE_WIDTH | GS_CAP | GS_JOIN | GS_MITER | GS_DASH, &g);
    dev_SetOwnScan(own_scan);
    if (c.stroke) dev_StrokePath(c.path, nullptr);
    else dev_FillPath(c.path, c.even_odd, nullptr);
    // The switch takes no device, so it is put back to 1, the value the test asserts at its start.
    dev_SetOwnScan(1);
    Mask m = mask_of_image(dev_Image(d));
    // The mask has been copied out by now, and the device and port are both made non-current
    // before the device goes away.
    dev_SetCurrent(nullptr);
    glx_PortSetCurrent(nullptr);
    dev_Destroy(d);
    return m;
}

// Points may lie up to 20 units outside the image, so shapes also cross its borders. The caller
// frees the result. C++ leaves the order of the X and Y draws within one call open, so a seed
// repeats its shapes only under the same compiler and library.
PathRecord* random_path(std::mt19937& rng) {
    std::uniform_real_distribution<float> X(-20, W + 20), Y(-20, H + 20), U(0, 1);
    PathRecord* p = path_New(16);
    int subpaths = 1 + int(rng() % 2);
    for (int s = 0; s < subpaths; s++) {
        path_AddElement(p, PATH_MOVETO, double(X(rng)), double(Y(rng)));
        int n = 1 + int(rng() % 5);
        for (int i = 0; i < n; i++) {
            if (U(rng) < 0.4f)
                path_AddElement(p, PATH_CURVETO, double(X(rng)), double(Y(rng)), double(X(rng)), double(Y(rng)),
                                double(X(rng)), double(Y(rng)));
            else
                path_AddElement(p, PATH_LINETO, double(X(rng)), double(Y(rng)));
        }
        // About half the subpaths stay open, which gives strokes end caps to compare as well as
        // joins.
        if (U(rng) < 0.5f) path_AddElement(p, PATH_CLOSEPATH);
    }
    return p;
}

}  // namespace

TEST(DeviceScan, RandomFillsAndStrokesMatchThePortsPainting) {
    glx_UiStart();
    ASSERT_EQ(dev_OwnScan(), 1);
    std::mt19937 rng(16016);
    const float matrices[][6] = {
        {1, 0, 0, 1, 0, 0},
        {1, 0, 0, 1, 0.37f, 0.61f},
        {0.8f, 0, 0, 0.8f, 12, 9},
        {0.866f, 0.5f, -0.5f, 0.866f, 40, -30},
        {1.6f, 0, 0.3f, 0.9f, -20, 5},
    };
    // The empty list is a solid line, and {5} has an odd length, so one entry has to serve for
    // both dash and gap.
    const std::vector<std::vector<float>> dashes = {{}, {8, 4}, {12, 3, 2, 3}, {5}};
    const float widths[] = {1, 1.5f, 3, 6.5f, 11};
    int strokes = 0, fills = 0;
    for (int k = 0; k < 240; k++) {
        Case c{};
        c.path = random_path(rng);
        // Odd k strokes and even k fills, which makes 120 of each.
        c.stroke = k % 2 == 1;
        // Drawn for strokes too, though only fills use it.
        c.even_odd = int(rng() % 2);
        c.pen.width = widths[rng() % 5];
        c.pen.cap = int(rng() % 3);
        c.pen.join = int(rng() % 3);
        c.pen.miter = (rng() % 2) ? 10.0f : 2.0f;
        c.pen.dash = dashes[rng() % dashes.size()];
        c.pen.dash_offset = float(rng() % 7);
        const float* m = matrices[rng() % 5];
        for (int i = 0; i < 6; i++) c.matrix[i] = m[i];
        c.clip = int(rng() % 3);
        Mask port = draw(c, 0), own = draw(c, 1);
        std::string what = std::string(c.stroke ? "stroke " : "fill ") + std::to_string(k) + " width " +
                           std::to_string(c.pen.width) + " cap " + std::to_string(c.pen.cap) + " join " +
                           std::to_string(c.pen.join) + " miter " + std::to_string(c.pen.miter) + " dashes " +
                           std::to_string(c.pen.dash.size()) + " clip " + std::to_string(c.clip) + " matrix " +
                           std::to_string(c.matrix[0]) + "," + std::to_string(c.matrix[2]);
        // Strokes build their outline another way: a few pixels where
        // curve offsets and flattening part, as against Qt's own pen.
        EXPECT_LE(interior_differences(own, port), c.stroke ? 6 : 0) << what;
        // The slack is 3% of the port's area plus 560 pixels for edges: at 5000 painted pixels the
        // counts may differ by 710.
        EXPECT_NEAR(double(own.count()), double(port.count()), 0.03 * double(port.count()) + 2.0 * (W + H))
            << what;
        (c.stroke ? strokes : fills) += port.count() > 0;
        path_Free(c.path);
    }
    // The sequence draws something most of the time.
    EXPECT_GT(strokes, 60);
    // A clip or matrix can leave a case with nothing visible, and two blank masks would agree
    // trivially; so more than half of the 120 must paint something.
    EXPECT_GT(fills, 60);
}

TEST(DeviceScan, OtherFunctionsThinLinesAndOtherPortsKeepThePortsPainting) {
    glx_UiStart();
    // Exclusive-or drawn twice restores the pixels on either road.
    DrawDevice* d = dev_NewOnImage(glx_ImageCreate(W, H, 24), W, H, 24);
    ASSERT_EQ(dev_SetCurrent(d), 0);
    glx_StateSetColor(glx_ColorWhite());
    dev_FillRect(0, 0, W, H);
    EXPECT_EQ(glx_DrawPortPaintsSpans(), 1);
    PathRecord* p = path_of("M 10 10 C 60 110 100 -20 150 100 L 30 90 Z");
    GState g{};
    g.line_width = 7;
    dev_SetGState(GS_LINE_WIDTH, &g);
    // Set only after the white fill, which needs the ordinary function. Each shape is then drawn
    // twice, and since a ^ b ^ b = a, the overlap of stroke and fill cancels as well.
    glx_StateSetFunction(GLX_FN_XOR);
    dev_StrokePath(p, nullptr);
    dev_FillPath(p, 1, nullptr);
    dev_FillPath(p, 1, nullptr);
    dev_StrokePath(p, nullptr);
    EXPECT_EQ(mask_of_image(dev_Image(d)).count(), 0);
    dev_SetCurrent(nullptr);
    glx_PortSetCurrent(nullptr);
    dev_Destroy(d);
    // A recording port is not a raster port: it gets the paths.
    GlxImage* im = glx_ImageCreate(W, H, 24);
    // The recorder wraps a port on im, so it is destroyed before the image at the end.
    GlxPort* rec = glx_PortCreateRecorder(glx_PortOnImage(im), 0, 0);
    glx_PortSetCurrent(rec);
    EXPECT_EQ(glx_DrawPortPaintsSpans(), 0);
    // This device has no image of its own; what it draws ends up in the recorder, the current
    // port.
    DrawDevice* none = dev_NewNoTarget(W, H);
    ASSERT_EQ(dev_SetCurrent(none), 0);
    // Clearing after the device becomes current drops whatever was recorded up to then, leaving
    // just the calls below.
    glx_RecorderClear(rec);
    dev_SetGState(GS_LINE_WIDTH, &g);
    dev_StrokePath(p, nullptr);
    dev_FillPath(p, 0, nullptr);
    std::string all;
    // The newline after each recorded line lets the searches below match up to a line's end.
    for (size_t i = 0; i < glx_RecorderCount(rec); i++) all += std::string(glx_RecorderLine(rec, i)) + "\n";
    EXPECT_NE(all.find("stroke_path\n"), std::string::npos) << all;
    EXPECT_NE(all.find("fill_path 0\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("fill_spans"), std::string::npos) << all;
    dev_SetCurrent(nullptr);
    dev_Destroy(none);
    glx_PortSetCurrent(nullptr);
    glx_PortDestroy(rec);
    glx_ImageDestroy(im);
    glx_PortSetCurrent(nullptr);
    // With no port current the answer is 0 as well.
    EXPECT_EQ(glx_DrawPortPaintsSpans(), 0);
    path_Free(p);
}
