// Lines on a raster port are drawn with the host painter's own pen; the
// reference fills the outline the host's path stroker makes, as the port
// stroked before.  Differential: a fixed-seed table of strokes (widths 0
// to 9, whole, odd, even and fractional; butt, round and square caps;
// miter, round and bevel joins with several miter limits; dashes of two
// and three lengths with offsets, and dots; open and closed paths, sharp
// corners, curves, single segments, rectangles and saved paths; under the
// identity, a view's flip, scales, a rotation, an uneven scale and a
// shear; the copy and exclusive-or functions) drawn both ways.  The
// pictures may differ only on edges: every pixel that differs has a pixel
// of its own colour within one pixel in the other picture, and few differ.
// Pens of one device pixel (and their dashes) are the host's one-pixel
// lines on the new road, a one-pixel band before, and get a wider margin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kit/glx.h"
#include "kit/glx_draw_internal.h"
#include "kit/glx_ui.h"

namespace {

constexpr int W = 220, H = 170;

struct Case {
    double width;
    int cap, join;
    double miter;
    std::vector<float> dash;   // in user units, as the port takes them
    float offset;
    int matrix;                // index into kMatrices
    int function;
    uint32_t rgb;
    int shape;                 // 0 all shapes, else one of them
};

struct Matrix {
    const char* name;
    GlxMatrix m;
    bool unit;   // device pixels are user units, along the axes
};
const Matrix kMatrices[] = {
    {"identity", {1, 0, 0, 1, 0, 0}, true},
    {"view flip", {1, 0, 0, -1, 0, float(H)}, true},
    {"scale 2", {2, 0, 0, 2, -40, -30}, false},
    {"scale 0.5", {0.5f, 0, 0, 0.5f, 30, 20}, false},
    {"scale 1.37 flip", {1.37f, 0, 0, -1.37f, -10.25f, float(H) + 12.5f}, false},
    {"rotate 30", {0.8660254f, 0.5f, -0.5f, 0.8660254f, 60, -30}, false},
    {"uneven 1.8 x 0.6", {1.8f, 0, 0, 0.6f, -20, 25}, false},
    {"shear", {1, 0, 0.35f, 1, -15, 0}, false},
    {"fraction", {1, 0, 0, 1, 0.37f, 0.61f}, true},
};

const double kWidths[] = {0, 0.5, 1, 1, 2, 3, 4, 2.5, 5.75, 9};
const int kCaps[] = {GLX_CAP_BUTT, GLX_CAP_ROUND, GLX_CAP_SQUARE};
const int kJoins[] = {GLX_JOIN_MITER, GLX_JOIN_ROUND, GLX_JOIN_BEVEL};
const double kMiters[] = {1, 1.5, 4, 10};

Case make_case(std::mt19937& rng) {
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    Case c;
    c.width = kWidths[pick(std::size(kWidths))];
    c.cap = kCaps[pick(3)];
    c.join = kJoins[pick(3)];
    c.miter = kMiters[pick(std::size(kMiters))];
    switch (pick(6)) {
    case 0: c.dash = {6, 3}; break;
    case 1: c.dash = {12, 4, 2}; break;      // an odd count: taken twice
    case 2: c.dash = {0, 7}; break;          // dots (round or square caps)
    case 3: c.dash = {3.5f, 2.25f}; break;
    default: break;
    }
    c.offset = c.dash.empty() ? 0 : (pick(2) ? 0.0f : 4.5f);
    if (!c.dash.empty() && c.dash[0] == 0 && c.cap == GLX_CAP_BUTT) c.cap = GLX_CAP_ROUND;
    c.matrix = int(pick(std::size(kMatrices)));
    c.function = pick(5) == 0 ? GLX_FN_XOR : GLX_FN_COPY;
    const uint32_t colors[] = {0x000000, 0xc02010, 0x1080c0, 0x7f7f7f};
    c.rgb = colors[pick(std::size(colors))];
    c.shape = pick(4) == 0 ? 1 + int(pick(6)) : 0;
    return c;
}

// The shapes, in user units; most lie within 0..200 x 0..150.
void draw_shapes(const Case& c) {
    auto want = [&](int s) { return c.shape == 0 || c.shape == s; };
    if (want(1)) {   // an open zigzag with sharp and shallow corners
        glx_DrawNewPath();
        glx_DrawMoveTo(12.3, 20);
        glx_DrawLineTo(60, 52.5);
        glx_DrawLineTo(20, 60);
        glx_DrawLineTo(90, 66);
        glx_DrawLineTo(95, 20.5);
        glx_DrawStrokePath();
    }
    if (want(2)) {   // a closed polygon with a sharp spike
        glx_DrawNewPath();
        glx_DrawMoveTo(120, 20);
        glx_DrawLineTo(190, 30);
        glx_DrawLineTo(130, 36);
        glx_DrawLineTo(185, 70);
        glx_DrawLineTo(115, 65.5);
        glx_DrawClosePath();
        glx_DrawStrokePath();
    }
    if (want(3)) {   // an open S of two curves and a closed curved blob
        glx_DrawNewPath();
        glx_DrawMoveTo(15, 100);
        glx_DrawCurveTo(35, 150, 55, 70, 75, 110);
        glx_DrawCurveTo(90, 140, 100, 90, 98, 130);
        glx_DrawMoveTo(150, 85);
        glx_DrawCurveTo(190, 85, 190, 140, 150, 140);
        glx_DrawCurveTo(110, 140, 130, 110, 150, 85);
        glx_DrawClosePath();
        glx_DrawStrokePath();
    }
    if (want(4)) {   // single segments: axis-aligned and steep
        glx_DrawLine(10, 150, 90, 150);
        glx_DrawLine(105, 95, 108, 155);
    }
    if (want(5)) glx_DrawRectAlt(30, 75, 40, 15);   // a rectangle's outline
    if (want(6)) {   // a saved path, stroked after the path is gone
        glx_DrawNewPath();
        glx_DrawMoveTo(40, 5);
        glx_DrawLineTo(80, 12);
        glx_DrawCurveTo(100, 0, 120, 16, 140, 6);
        GlxSavedPath* saved = glx_StateSavePath(1);
        glx_DrawNewPath();
        glx_StateStrokeSavedPath(saved);
        glx_StateFreePath(saved);
    }
}

void draw_case(const Case& c) {
    GlxColor* color = glx_ColorCreate();
    glx_ColorSetRGB(color, (c.rgb >> 16) * 257, ((c.rgb >> 8) & 255) * 257, (c.rgb & 255) * 257);
    glx_StateSave();
    glx_StateSetMatrix(&kMatrices[c.matrix].m);
    glx_StateSetColor(color);
    glx_StateSetFunction(c.function);
    glx_StateSetLineWidth(c.width);
    glx_StateSetCap(c.cap);
    glx_StateSetJoin(c.join);
    glx_StateSetMiterLimit(c.miter);
    glx_StateSetDash(int(c.dash.size()), c.dash.data(), c.offset);
    draw_shapes(c);
    glx_StateRestore();
    glx_ColorFree(color);
}

std::string describe(const Case& c) {
    std::string s = "width " + std::to_string(c.width) + " cap " + std::to_string(c.cap) + " join " +
                    std::to_string(c.join) + " miter " + std::to_string(c.miter) + " dash";
    for (float d : c.dash) s += " " + std::to_string(d);
    s += " offset " + std::to_string(c.offset) + " under " + kMatrices[c.matrix].name + " fn " +
         std::to_string(c.function) + " shape " + std::to_string(c.shape);
    return s;
}

// Whether some pixel within one pixel of (x, y) in `im` has colour v.
bool near_colour(const GlxImage* im, int x, int y, uint32_t v) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int u = x + dx, w = y + dy;
            if (u >= 0 && u < W && w >= 0 && w < H && glx_ImageGetPixel(im, u, w) == v) return true;
        }
    return false;
}

// Whether the case's shapes have curves.
bool curved(const Case& c) { return c.shape == 0 || c.shape == 3 || c.shape == 6; }

// The device width of the case's pen (the one the port decides by).
double device_width(const Case& c) {
    const GlxMatrix& m = kMatrices[c.matrix].m;
    return c.width * std::sqrt(std::fabs(double(m.a) * m.d - double(m.b) * m.c));
}

TEST(RasterStroke, PenDrawsWhatTheOutlineFillDrew) {
    glx_UiStart();
    std::mt19937 rng(20261215);
    const uint32_t ground = 0xf8f4f0;
    long painted_cases = 0, identical_cases = 0;
    for (int n = 0; n < 400; ++n) {
        Case c = make_case(rng);
        GlxImage* images[2] = {glx_ImageCreate(W, H, 24), glx_ImageCreate(W, H, 24)};
        for (int way = 0; way < 2; ++way) {
            glx_ImageFill(images[way], ground);
            GlxPort* port = glx_PortOnImage(images[way]);
            glx_PortSetCurrent(port);
            bool was = glx__StrokeByOutline(way == 0);
            draw_case(c);
            glx__StrokeByOutline(was);
            glx_PortSetCurrent(nullptr);
        }
        long differ = 0, far = 0, painted = 0, ink[2] = {0, 0};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint32_t a = glx_ImageGetPixel(images[0], x, y), b = glx_ImageGetPixel(images[1], x, y);
                ink[0] += a != ground;
                ink[1] += b != ground;
                painted += a != ground || b != ground;
                if (a == b) continue;
                ++differ;
                far += !near_colour(images[1], x, y, a) || !near_colour(images[0], x, y, b);
            }
        const std::string what = "case " + std::to_string(n) + ": " + describe(c) + "; painted " +
                                 std::to_string(painted) + ", differ " + std::to_string(differ) + ", far " +
                                 std::to_string(far);
        const double dw = device_width(c);
        const bool copy = c.function == GLX_FN_COPY;
        if (copy && !c.dash.empty() && curved(c) && !kMatrices[c.matrix].unit) {
            // Dashes along curves follow the curves' flattening, now a
            // quarter of a device pixel at any scale (before, a quarter of
            // a user unit): under another scale or a rotation they drift
            // along the curve.  About the same ink, laid out alike.
            EXPECT_LE(std::labs(ink[0] - ink[1]), ink[0] / 10 + 10) << what;
            EXPECT_LE(differ, long(0.35 * double(painted)) + 4) << what;
        } else if (copy && dw >= 1 && dw <= 1.0001 && (c.dash.empty() || c.dash[0] > 0)) {
            // The host's one-pixel lines (the whole line or each dash)
            // instead of a one-pixel band: pixels move by one where the
            // band's centres fall (up to a third of them on slanted lines),
            // and a round or square cap may put a pixel one step past the
            // end.
            EXPECT_LE(far, 2) << what;
            EXPECT_LE(differ, long(0.40 * double(painted)) + 4) << what;
        } else {
            // The same outline: only pixels whose centres lie on its edges
            // may land the other way.  Under another scale, round caps and
            // joins are flattened finer or coarser than before too.
            EXPECT_EQ(far, 0) << what;
            const double share = kMatrices[c.matrix].unit ? 0.06 : 0.20;
            EXPECT_LE(differ, long(share * double(painted)) + 4) << what;
        }
        painted_cases += painted > 100;
        identical_cases += differ == 0;
        glx_ImageDestroy(images[0]);
        glx_ImageDestroy(images[1]);
    }
    // The table must draw lines, not compare blank pictures; most pens
    // (thin ones, any under the identity) draw the very same pixels.
    EXPECT_GT(painted_cases, 340);
    EXPECT_GT(identical_cases, 100);
}

// Straight axis-aligned segments are filled as the rectangle of the pixels
// the pen covers, and rectangles' outlines (by pens of one device pixel or
// thinner, and by wider pens; drawn as rectangles and as closed paths) as
// the bands of their ring; the pictures must
// be the pen's to the pixel.  A table of
// random segments and rectangles (ends and positions on whole pixels, half pixels,
// sixty-fourths and anywhere; pens below, at and above a device pixel;
// every cap; under the identity, a view's flip, offsets of a fraction,
// scales, a quarter turn, an uneven scale and a rotation; no clip, a
// whole-pixel clip and a path clip; the copy and exclusive-or functions;
// stroked as drawn and through a saved path) drawn both ways.
TEST(RasterStroke, AxisSegmentsFilledAsRectanglesAreThePensPixels) {
    glx_UiStart();
    const GlxMatrix matrices[] = {
        {1, 0, 0, 1, 0, 0},          {1, 0, 0, -1, 0, float(H)},   {1, 0, 0, -1, 0.5f, float(H) - 0.25f},
        {1, 0, 0, 1, 0.37f, 0.61f},  {2, 0, 0, 2, -40, -30},       {0.5f, 0, 0, -0.5f, 30, float(H) - 5},
        {0, 1, -1, 0, float(W), 0},  {1.8f, 0, 0, 0.6f, -20, 25},  {0.8660254f, 0.5f, -0.5f, 0.8660254f, 60, -30},
        {1.37f, 0, 0, -1.37f, -10.25f, float(H) + 12.5f},
    };
    const double widths[] = {0, 0.4, 0.75, 1, 1, 1, 1.2, 1.5, 2, 2.5, 3, 3.3, 4.25, 7};
    const int caps[] = {GLX_CAP_BUTT, GLX_CAP_SQUARE, GLX_CAP_BUTT, GLX_CAP_SQUARE, GLX_CAP_ROUND};
    std::mt19937 rng(20261216);
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    // A coordinate within lo..hi on one of the grids, or anywhere.
    auto coord = [&](double lo, double hi) {
        double v = lo + (hi - lo) * double(rng() % 100000) / 100000.0;
        switch (pick(4)) {
        case 0: return std::floor(v);
        case 1: return std::floor(v) + 0.5;
        case 2: return std::floor(v * 64) / 64;
        default: return v;
        }
    };
    const uint32_t ground = 0xf8f4f0;
    long differing_cases = 0, painted_cases = 0;
    for (int n = 0; n < 600; ++n) {
        const GlxMatrix& m = matrices[pick(std::size(matrices))];
        const double width = widths[pick(std::size(widths))];
        const int cap = caps[pick(std::size(caps))];
        const int join = pick(4) == 0 ? GLX_JOIN_BEVEL : GLX_JOIN_MITER;
        const double miter = pick(4) == 0 ? 1.2 : 10;
        const int function = pick(6) == 0 ? GLX_FN_XOR : GLX_FN_COPY;
        const int clip = int(pick(3));
        const bool saved = pick(4) == 0;
        const uint32_t rgb = pick(2) ? 0x000000 : 0x1080c0;
        struct Segment {
            double x0, y0, x1, y1;
        };
        std::vector<Segment> segments;
        for (int k = 0; k < 12; ++k) {
            // Most within the picture, some reaching past its edges.
            const double span = pick(8) == 0 ? 260 : 200;
            double at = coord(-5, 190), a = coord(-5, span), b = coord(-5, span);
            if (pick(10) == 0) b = a;   // a point
            segments.push_back(pick(2) ? Segment{a, at * 0.75, b, at * 0.75} : Segment{at, a * 0.75, at, b * 0.75});
        }
        // Rectangles' outlines on whole user units, some thinner than the pen.
        std::vector<GlxRect> frames;
        for (int k = 0; k < 4; ++k)
            frames.push_back(glx_RectMake(int(pick(200)) - 5, int(pick(150)) - 5, 1 + int(pick(pick(3) ? 60 : 6)),
                                          1 + int(pick(pick(3) ? 40 : 6))));
        // Rectangles' outlines as closed paths (a drawing's objects), anywhere.
        struct Box {
            double x0, y0, x1, y1;
        };
        std::vector<Box> boxes;
        for (int k = 0; k < 4; ++k) {
            const double x = coord(-5, 195), y = coord(-5, 145);
            boxes.push_back({x, y, x + coord(0.5, pick(3) ? 70 : 6), y + coord(0.5, pick(3) ? 50 : 6)});
        }
        GlxImage* images[2] = {glx_ImageCreate(W, H, 24), glx_ImageCreate(W, H, 24)};
        for (int way = 0; way < 2; ++way) {
            glx_ImageFill(images[way], ground);
            GlxPort* port = glx_PortOnImage(images[way]);
            glx_PortSetCurrent(port);
            bool was = glx__LinesAsPaths(way == 0);
            GlxColor* color = glx_ColorCreate();
            glx_ColorSetRGB(color, (rgb >> 16) * 257, ((rgb >> 8) & 255) * 257, (rgb & 255) * 257);
            glx_StateSave();
            if (clip == 1) {
                glx_DrawClipRect(13, 9, 170, 140);
            } else if (clip == 2) {
                glx_DrawNewPath();
                glx_DrawMoveTo(10.3, 5.2);
                glx_DrawLineTo(210.7, 30.1);
                glx_DrawLineTo(150.2, 165.4);
                glx_DrawLineTo(4.6, 120.9);
                glx_DrawClosePath();
                glx_DrawClipPath(GLX_FILL_WINDING);
            }
            glx_StateSetMatrix(&m);
            glx_StateSetColor(color);
            glx_StateSetFunction(function);
            glx_StateSetLineWidth(width);
            glx_StateSetCap(cap);
            glx_StateSetJoin(join);
            glx_StateSetMiterLimit(miter);
            glx_StateSetDash(0, nullptr, 0);
            for (const GlxRect& k : frames) glx_DrawRectAlt(k.x, k.y, k.w, k.h);
            for (const Box& b : boxes) {
                glx_DrawNewPath();
                glx_DrawMoveTo(b.x0, b.y0);
                glx_DrawLineTo(b.x1, b.y0);
                glx_DrawLineTo(b.x1, b.y1);
                glx_DrawLineTo(b.x0, b.y1);
                glx_DrawClosePath();
                glx_DrawStrokePath();
            }
            for (const Segment& s : segments) {
                glx_DrawNewPath();
                glx_DrawMoveTo(s.x0, s.y0);
                glx_DrawLineTo(s.x1, s.y1);
                if (saved) {
                    GlxSavedPath* path = glx_StateSavePath(1);
                    glx_DrawNewPath();
                    glx_StateStrokeSavedPath(path);
                    glx_StateFreePath(path);
                } else {
                    glx_DrawStrokePath();
                }
            }
            glx_StateRestore();
            glx_ColorFree(color);
            glx__LinesAsPaths(was);
            glx_PortSetCurrent(nullptr);
        }
        long differ = 0, painted = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint32_t a = glx_ImageGetPixel(images[0], x, y), b = glx_ImageGetPixel(images[1], x, y);
                painted += a != ground;
                differ += a != b;
            }
        EXPECT_EQ(differ, 0) << "case " << n << ": width " << width << " cap " << cap << " function " << function
                             << " clip " << clip << " saved " << saved << " matrix " << m.a << " " << m.b << " "
                             << m.c << " " << m.d << " " << m.tx << " " << m.ty;
        differing_cases += differ != 0;
        painted_cases += painted > 20;
        glx_ImageDestroy(images[0]);
        glx_ImageDestroy(images[1]);
    }
    EXPECT_EQ(differing_cases, 0);
    EXPECT_GT(painted_cases, 500);
}

// One-pixel lines in exclusive-or are drawn by the pen with the copy
// function on a scratch picture, and the pixels it set are exclusive-or'ed
// into the target (a closed rectangle at the target's scale: the bands of
// its ring, in place); the host's own exclusive-or pen is the reference.  A
// fixed-seed table of outlines drawn one after another over a picture of
// many colours (rectangles, frames round most of the picture, slanted
// polygons, curves and open lines, on whole pixels, half pixels and anywhere, overlapping so that one outline
// takes back another's pixels; white, black and other colours; widths 0
// and 0.5; under the identity, a view's flip, offsets of a fraction, scales
// and a rotation; no clip, a whole-pixel clip inside or across the shapes
// and a path clip), drawn once, and again twice, as the editor erases its
// outlines.  The pictures must agree to the pixel.
TEST(RasterStroke, ExclusiveOrOnePixelLinesAreTheHostPensPixels) {
    glx_UiStart();
    const GlxMatrix matrices[] = {
        {1, 0, 0, 1, 0, 0},         {1, 0, 0, -1, 0, float(H)},  {1, 0, 0, -1, 0.5f, float(H) - 0.25f},
        {1, 0, 0, 1, 0.37f, 0.61f}, {0.73f, 0, 0, -0.73f, 8.3f, float(H) - 4.1f},
        {1.6f, 0, 0, 1.6f, -30, -20}, {0.8660254f, 0.5f, -0.5f, 0.8660254f, 60, -30},
    };
    const uint32_t colours[] = {0xffffff, 0x000000, 0x1080c0, 0xff00ff};
    std::mt19937 rng(20261217);
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    auto coord = [&](double lo, double hi) {
        double v = lo + (hi - lo) * double(rng() % 100000) / 100000.0;
        switch (pick(3)) {
        case 0: return std::floor(v);
        case 1: return std::floor(v) + 0.5;
        default: return v;
        }
    };
    long differing = 0;
    for (int n = 0; n < 240; ++n) {
        const GlxMatrix& m = matrices[pick(std::size(matrices))];
        const uint32_t rgb = colours[pick(std::size(colours))];
        const double width = pick(3) == 0 ? 0.5 : 0;
        const int clip = int(pick(4));
        struct Shape {
            int kind;
            double p[8];
        };
        std::vector<Shape> shapes;
        for (int k = 0; k < 10; ++k) {
            Shape sh{int(pick(4)), {}};
            // Most within the picture, some reaching past its edges.
            const bool past = pick(6) == 0;
            for (double& v : sh.p) v = coord(past ? -10 : 6, past ? 200 : 110);
            shapes.push_back(sh);
        }
        // A frame round most of the picture, as the editor's margin frame
        // goes round the page (its ring is exclusive-or'ed in place).
        Shape frame{4, {coord(2, 30), coord(2, 30), coord(W - 40, W - 3), coord(H - 40, H - 3)}};
        shapes.push_back(frame);
        // Drawn once (each outline's own pixels show) and twice (erased).
        for (int passes = 1; passes <= 2; ++passes) {
        GlxImage* images[2] = {glx_ImageCreate(W, H, 24), glx_ImageCreate(W, H, 24)};
        for (int way = 0; way < 2; ++way) {
            // The ground: bands of colours in the copy function.
            GlxPort* port = glx_PortOnImage(images[way]);
            glx_PortSetCurrent(port);
            glx_ImageFill(images[way], 0xf8f4f0);
            std::mt19937 ground(n);
            for (int band = 0; band < 12; ++band) {
                GlxColor* c = glx_ColorCreate();
                glx_ColorSetRGB(c, (ground() & 255) * 257, (ground() & 255) * 257, (ground() & 255) * 257);
                glx_StateSetColor(c);
                glx_DrawFillRect(int(ground() % W), int(ground() % H), 5 + int(ground() % 80), 5 + int(ground() % 60));
                glx_ColorFree(c);
            }
            const bool was = glx__LinesAsPaths(way == 0);
            GlxColor* color = glx_ColorCreate();
            glx_ColorSetRGB(color, (rgb >> 16) * 257, ((rgb >> 8) & 255) * 257, (rgb & 255) * 257);
            glx_StateSave();
            if (clip == 1) {
                glx_DrawClipRect(-20, -20, W + 40, H + 40);
            } else if (clip == 2) {
                glx_DrawClipRect(40, 30, 120, 90);
            } else if (clip == 3) {
                glx_DrawNewPath();
                glx_DrawMoveTo(10.3, 5.2);
                glx_DrawLineTo(210.7, 30.1);
                glx_DrawLineTo(150.2, 165.4);
                glx_DrawLineTo(4.6, 120.9);
                glx_DrawClosePath();
                glx_DrawClipPath(GLX_FILL_WINDING);
            }
            glx_StateSetMatrix(&m);
            glx_StateSetColor(color);
            glx_StateSetFunction(GLX_FN_XOR);
            glx_StateSetLineWidth(width);
            glx_StateSetDash(0, nullptr, 0);
            for (int pass = 0; pass < passes; ++pass)
                for (const Shape& sh : shapes) {
                    const double* p = sh.p;
                    glx_DrawNewPath();
                    if (sh.kind == 0) {
                        glx_DrawRectPath(p[0], p[1], std::fabs(p[2] - p[0]) * 0.4 + 1, std::fabs(p[3] - p[1]) * 0.4 + 1);
                    } else if (sh.kind == 1) {
                        glx_DrawMoveTo(p[0], p[1]);
                        glx_DrawLineTo(p[2], p[3]);
                        glx_DrawLineTo(p[4], p[5]);
                        glx_DrawClosePath();
                    } else if (sh.kind == 4) {
                        glx_DrawRectPath(p[0], p[1], p[2] - p[0], p[3] - p[1]);
                    } else if (sh.kind == 2) {
                        glx_DrawMoveTo(p[0], p[1]);
                        glx_DrawCurveTo(p[2], p[3], p[4], p[5], p[6], p[7]);
                    } else {
                        glx_DrawMoveTo(p[0], p[1]);
                        glx_DrawLineTo(p[2], p[3]);
                    }
                    glx_DrawStrokePath();
                }
            glx_StateRestore();
            glx_ColorFree(color);
            glx__LinesAsPaths(was);
            glx_PortSetCurrent(nullptr);
        }
        long differ = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) differ += glx_ImageGetPixel(images[0], x, y) != glx_ImageGetPixel(images[1], x, y);
        EXPECT_EQ(differ, 0) << "case " << n << ", drawn " << passes << " times: colour " << std::hex << rgb << std::dec
                             << " width " << width << " clip " << clip << " matrix " << m.a << " " << m.b << " " << m.c
                             << " " << m.d << " " << m.tx << " " << m.ty;
        differing += differ != 0;
        glx_ImageDestroy(images[0]);
        glx_ImageDestroy(images[1]);
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
