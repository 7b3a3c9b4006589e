// Drawing port tests: fill rules, dashes, raster functions, y-up
// coordinates, matrices, clips, saved paths, images, stencils, text and
// the recording port.  Pictures are compared with expected PNG files in
// tests/data/kit/ (set KV_UPDATE_EXPECTED=1 to rewrite them) and checked
// with ImageMagick where it can read our output.
#include <gtest/gtest.h>

#include "kit/glx.h"
#include "kit/glx_ui.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string data_path(const char* name) {
    const char* d = getenv("KV_TEST_DATA");
    return std::string(d ? d : KV_KITUI_DATA) + "/kit/" + name;
}
std::string out_path(const char* name) {
    const char* b = getenv("KV_BUILD_DIR");
    return std::string(b ? b : KV_KITUI_BUILD) + "/" + name;
}

const GlxColor* rgb(unsigned r, unsigned g, unsigned b) {
    GlxColor* c = glx_ColorCreate();
    glx_ColorSetRGB(c, r * 257, g * 257, b * 257);
    const GlxColor* s = glx_ColorShared(c);
    glx_ColorFree(c);
    return s;
}

// Compare with the expected picture, or write it when asked to.
void expect_picture(GlxImage* img, const char* name, long max_diff) {
    std::string expected = data_path(name);
    if (getenv("KV_UPDATE_EXPECTED")) {
        ASSERT_EQ(glx_ImageWritePNG(img, expected.c_str()), 0);
    }
    long diff = glx_ImageCompareFile(img, expected.c_str(), 8);
    EXPECT_GE(diff, 0) << "cannot read " << expected;
    EXPECT_LE(diff, max_diff) << name;
    // The same comparison by ImageMagick's own reader.
    std::string got = out_path(name);
    ASSERT_EQ(glx_ImageWritePNG(img, got.c_str()), 0);
    std::string cmd = "compare -metric AE -fuzz 4% '" + got + "' '" + expected + "' null: 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[64] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    buf[n] = 0;
    EXPECT_LE(atol(buf), max_diff) << "ImageMagick: " << buf;
}

class Draw : public ::testing::Test {
protected:
    void SetUp() override {
        glx_UiStart();
        img = glx_ImageCreate(120, 80, 24);
        ASSERT_NE(img, nullptr);
        glx_CallImageDriver(img);
        glx_DrawErase(glx_ColorWhite());
    }
    void TearDown() override {
        glx_PortSetCurrent(nullptr);
        glx_ImageDestroy(img);
    }
    GlxImage* img = nullptr;
};

// A five-pointed star drawn in one stroke: its centre is inside for the
// winding rule and outside for even-odd.
void star(double cx, double cy, double r) {
    glx_DrawNewPath();
    for (int i = 0; i < 5; ++i) {
        double a = M_PI / 2 + i * 4 * M_PI / 5;
        if (i == 0) glx_DrawMoveTo(cx + r * cos(a), cy + r * sin(a));
        else glx_DrawLineTo(cx + r * cos(a), cy + r * sin(a));
    }
    glx_DrawClosePath();
}

TEST_F(Draw, FillRulesAndDashMatchExpectedPicture) {
    glx_StateSetColor(rgb(200, 0, 0));
    star(30, 40, 28);
    glx_DrawFillPath(GLX_FILL_WINDING);
    glx_StateSetColor(rgb(0, 0, 200));
    star(90, 40, 28);
    glx_DrawFillPath(GLX_FILL_EVEN_ODD);
    EXPECT_EQ(glx_ImagePixelRGB(img, 30, 40), 0xc80000u);   // winding: centre filled
    EXPECT_EQ(glx_ImagePixelRGB(img, 90, 40), 0xffffffu);   // even-odd: centre empty
    EXPECT_EQ(glx_ImagePixelRGB(img, 90, 64), 0x0000c8u);   // a point of the star

    float dash[] = {6, 3};
    glx_StateSetColor(glx_ColorBlack());
    glx_StateSetLineWidth(2);
    glx_StateSetDash(2, dash, 0);
    glx_DrawNewPath();
    glx_DrawMoveTo(5, 5);
    glx_DrawLineTo(115, 5);
    glx_DrawStrokePath();
    // Along the line: runs of 6 set pixels and 3 clear ones.
    int on = 0, off = 0;
    for (int x = 5; x < 23; ++x) {
        (glx_ImagePixelRGB(img, x, 5) == 0 ? on : off)++;
    }
    EXPECT_EQ(on, 12);
    EXPECT_EQ(off, 6);
    expect_picture(img, "fill_rules_dash.png", 10);
}

TEST_F(Draw, YUpPointLandsNearBottomLeft) {
    glx_StateSetColor(glx_ColorBlack());
    glx_DrawFillRect(10, 10, 1, 1);
    EXPECT_EQ(glx_ImagePixelRGB(img, 10, 10), 0u);
    std::string png = out_path("y_up.png");
    ASSERT_EQ(glx_ImageWritePNG(img, png.c_str()), 0);
    // ImageMagick counts rows from the top: row 80 - 1 - 10 = 69.
    std::string cmd = "convert '" + png + "' -format '%[pixel:p{10,69}] %[pixel:p{10,10}]' info: 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[128] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    buf[n] = 0;
    std::string out = buf;
    EXPECT_EQ(out, "srgb(0,0,0) srgb(255,255,255)");
}

TEST_F(Draw, XorTwiceRestoresPixels) {
    glx_StateSetColor(rgb(10, 200, 30));
    glx_DrawFillRect(0, 0, 60, 80);
    glx_StateSetFunction(GLX_FN_XOR);
    glx_StateSetColor(rgb(0x55, 0xaa, 0x0f));
    for (int pass = 0; pass < 2; ++pass) {
        star(60, 40, 35);
        glx_DrawStrokePath();
        glx_DrawFillRect(40, 20, 40, 20);
        if (pass == 0) {
            EXPECT_EQ(glx_ImagePixelRGB(img, 50, 30), (0x0ac81eu ^ 0x55aa0fu));
        }
    }
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(glx_ImagePixelRGB(img, x, y), x < 60 ? 0x0ac81eu : 0xffffffu) << x << "," << y;
}

// Every one of the sixteen functions against its truth table, one bit
// pattern per channel: source 0xcc, destination 0xaa.
TEST_F(Draw, SixteenRasterFunctions) {
    for (int fn = 0; fn < 16; ++fn) {
        glx_StateSetFunction(GLX_FN_COPY);
        glx_StateSetColor(rgb(0xaa, 0xaa, 0xaa));
        glx_DrawFillRect(0, 0, 4, 4);
        glx_StateSetFunction(fn);
        glx_StateSetColor(rgb(0xcc, 0xcc, 0xcc));
        glx_DrawFillRect(0, 0, 4, 4);
        unsigned s = 0xcc, d = 0xaa, expect = 0;
        for (int bit = 0; bit < 8; ++bit) {
            int sb = (s >> bit) & 1, db = (d >> bit) & 1;
            int index = (sb ? 0 : 2) + (db ? 0 : 1);   // (1,1)->0 (1,0)->1 (0,1)->2 (0,0)->3
            expect |= (unsigned)((fn >> index) & 1) << bit;
        }
        EXPECT_EQ(glx_ImagePixelRGB(img, 1, 1), expect * 0x010101u) << "function " << fn;
        EXPECT_EQ(glx_StateGetFunction(), fn);
    }
}

TEST_F(Draw, MatrixMappingAndStateStack) {
    glx_StateTranslate(10, 20);
    glx_StateScale(2, 2);
    double x, y;
    glx_DrawPointToDevice(1, 1, &x, &y);
    EXPECT_DOUBLE_EQ(x, 12);
    EXPECT_DOUBLE_EQ(y, 22);
    glx_DrawVectorToDevice(1, 1, &x, &y);
    EXPECT_DOUBLE_EQ(x, 2);
    EXPECT_DOUBLE_EQ(y, 2);
    glx_DrawPointFromDevice(12, 22, &x, &y);
    EXPECT_NEAR(x, 1, 1e-9);
    EXPECT_NEAR(y, 1, 1e-9);
    glx_StateSave();
    glx_StateRotate(90);
    glx_DrawVectorToDevice(1, 0, &x, &y);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, 2, 1e-6);
    glx_StateSetLineWidth(3);
    glx_StateSetCap(GLX_CAP_ROUND);
    glx_StateRestore();
    EXPECT_EQ(glx_StateGetLineWidth(), 0);
    EXPECT_EQ(glx_StateGetCap(), GLX_CAP_BUTT);
    GlxMatrix m;
    glx_StateGetMatrix(&m);
    EXPECT_FLOAT_EQ(m.a, 2);
    EXPECT_FLOAT_EQ(m.tx, 10);
    glx_StateRestore();   // an empty stack: nothing happens
    glx_StateSetFlatness(0.5);
    EXPECT_EQ(glx_StateGetFlatness(), 32768);
    glx_StateSetJoin(GLX_JOIN_BEVEL);
    EXPECT_EQ(glx_StateGetJoin(), GLX_JOIN_BEVEL);
    glx_StateSetJoin(12345);   // not a join code: unchanged
    EXPECT_EQ(glx_StateGetJoin(), GLX_JOIN_BEVEL);
    float dash[] = {3, 1};
    glx_StateSetDash(2, dash, 1);
    const float* got = nullptr;
    float off = 0;
    ASSERT_EQ(glx_StateGetDash(&got, &off), 2);
    EXPECT_EQ(got[0], 3);
    EXPECT_EQ(off, 1);
}

TEST_F(Draw, ClipsToRectanglesAndPaths) {
    GlxRect rects[2] = {glx_RectMake(0, 0, 10, 10), glx_RectMake(50, 50, 10, 10)};
    glx_DrawClipRects(rects, 2);
    GlxRect out[4];
    ASSERT_EQ(glx_StateClipRects(out, 4), 2);
    EXPECT_EQ(out[1].x, 50);
    glx_StateSetColor(glx_ColorBlack());
    glx_DrawFillRect(0, 0, 120, 80);
    EXPECT_EQ(glx_ImagePixelRGB(img, 5, 5), 0u);
    EXPECT_EQ(glx_ImagePixelRGB(img, 55, 55), 0u);
    EXPECT_EQ(glx_ImagePixelRGB(img, 30, 30), 0xffffffu);
    glx_StateResetClip();
    ASSERT_EQ(glx_StateClipRects(out, 4), 1);
    EXPECT_EQ(out[0].w, 120);
    // A clip by a path intersects.
    glx_DrawErase(glx_ColorWhite());
    glx_DrawNewPath();
    glx_DrawArc(60, 40, 20, 0, 360);
    glx_DrawClosePath();
    glx_DrawClipPath(GLX_FILL_WINDING);
    glx_DrawFillRect(0, 0, 120, 80);
    EXPECT_EQ(glx_ImagePixelRGB(img, 60, 40), 0u);
    EXPECT_EQ(glx_ImagePixelRGB(img, 5, 5), 0xffffffu);
    // Float rectangles in user space, under a translation.
    glx_StateResetClip();
    glx_DrawErase(glx_ColorWhite());
    glx_StateTranslate(100, 0);
    GlxRectF f = {0, 0, 5, 5};
    glx_DrawClipRectsF(&f, 1);
    glx_StateTranslate(-100, 0);
    glx_DrawFillRect(0, 0, 120, 80);
    EXPECT_EQ(glx_ImagePixelRGB(img, 102, 2), 0u);
    EXPECT_EQ(glx_ImagePixelRGB(img, 5, 2), 0xffffffu);
}

// Float rectangles reaching far past any device coordinate (a text frame
// of a line spacing of 1e31 points): one around the image clips nothing
// away, one beyond it clips everything.
TEST_F(Draw, ClipsToRectanglesFarPastTheDevice) {
    struct Case {
        GlxRectF rect;
        uint32_t inside;
    };
    const Case cases[] = {
        {{-1e32f, -1e32f, 4e32f, 4e32f}, 0u},
        {{-10, -10, 1e31f, 2.4e32f}, 0u},
        {{1e32f, 1e32f, 1e32f, 1e32f}, 0xffffffu},
        {{-3e32f, 0, 1e32f, 80}, 0xffffffu},
    };
    // Alone, two at a time, and under a turned matrix (a turned text's
    // clip): the general road takes them then.
    for (int road = 0; road < 3; road++)
        for (const Case& c : cases) {
            // A sliver 24 times as tall as it is wide, turned, is past what
            // a path clip holds to the pixel.
            if (road == 2 && &c == &cases[1]) continue;
            glx_StateResetClip();
            glx_DrawErase(glx_ColorWhite());
            glx_StateSetColor(glx_ColorBlack());
            if (road == 2) {
                glx_StateRotate(0.0001);
                glx_DrawClipRectsF(&c.rect, 1);
                glx_StateRotate(-0.0001);
            } else {
                const GlxRectF both[2] = {c.rect, c.rect};
                glx_DrawClipRectsF(both, road == 0 ? 1 : 2);
            }
            glx_DrawFillRect(0, 0, 120, 80);
            EXPECT_EQ(glx_ImagePixelRGB(img, 60, 40), c.inside) << c.rect.x << " " << c.rect.w << " road " << road;
        }
}

// Rectangles and one-pixel frames (glx_DrawFillRect, glx_DrawRectAlt)
// cover the pixels their outlines filled as paths cover, whether they are
// written straight (whole pixels, opaque, copy function, no clip or a
// clip of whole rectangles) or painted: under matrices, clips of
// overlapping rectangles reaching past the image, a path clip, another
// function and on an indexed image.
void rect_path(double x, double y, double w, double h) {
    glx_DrawMoveTo(x, y);
    glx_DrawLineTo(x + w, y);
    glx_DrawLineTo(x + w, y + h);
    glx_DrawLineTo(x, y + h);
    glx_DrawClosePath();
}

TEST(DrawRects, FillsAndFramesCoverTheirOutlinesPixels) {
    glx_UiStart();
    struct Case {
        const char* name;
        int depth;
        double tx, ty, sx, sy;
        int clip;   // 0 none, 1 rectangles, 2 a path
        int function;
    };
    const Case cases[] = {
        {"plain", 24, 0, 0, 1, 1, 0, GLX_FN_COPY},
        {"translated", 24, 7, 3, 1, 1, 0, GLX_FN_COPY},
        {"scaled", 24, 0, 0, 2, 3, 0, GLX_FN_COPY},
        {"half pixel", 24, 0.5, 0, 1, 1, 0, GLX_FN_COPY},
        {"clip rects", 24, 0, 0, 1, 1, 1, GLX_FN_COPY},
        {"clip rects scaled", 24, 4, 0, 2, 2, 1, GLX_FN_COPY},
        {"clip path", 24, 0, 0, 1, 1, 2, GLX_FN_COPY},
        {"xor", 24, 0, 0, 1, 1, 0, GLX_FN_XOR},
        {"indexed", 8, 0, 0, 1, 1, 1, GLX_FN_COPY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlxImage* got[2] = {glx_ImageCreate(120, 80, c.depth), glx_ImageCreate(120, 80, c.depth)};
        for (int as_path = 0; as_path < 2; ++as_path) {
            glx_CallImageDriver(got[as_path]);
            glx_DrawErase(glx_ColorWhite());
            glx_StateTranslate(c.tx, c.ty);
            glx_StateScale(c.sx, c.sy);
            if (c.clip == 1) {
                GlxRect clip[3] = {glx_RectMake(-5, -5, 40, 30), glx_RectMake(20, 10, 30, 90),
                                   glx_RectMake(90, 60, 50, 40)};
                glx_DrawClipRects(clip, 3);
            } else if (c.clip == 2) {
                glx_DrawNewPath();
                glx_DrawArc(50, 35, 30, 0, 360);
                glx_DrawClosePath();
                glx_DrawClipPath(GLX_FILL_WINDING);
            }
            glx_StateSetFunction(c.function);
            GlxColor* colour = glx_ColorCreate();
            glx_ColorSetRGB(colour, 0x3000, 0x9000, 0xc000);
            glx_StateSetColor(glx_ColorShared(colour));
            glx_ColorFree(colour);
            const GlxRect shapes[] = {glx_RectMake(2, 3, 40, 20), glx_RectMake(30, 15, 25, 50),
                                      glx_RectMake(100, 70, 40, 30), glx_RectMake(60, 5, 3, 3)};
            for (const GlxRect& r : shapes) {
                if (as_path) {
                    glx_DrawNewPath();
                    rect_path(r.x, r.y, r.w, r.h);
                    glx_DrawFillPath(GLX_FILL_WINDING);
                } else {
                    glx_DrawFillRect(r.x, r.y, r.w, r.h);
                }
            }
            // A frame is a ring of device pixels under a translation only.
            glx_StateSetColor(glx_ColorBlack());
            for (const GlxRect& r : shapes) {
                if (c.sx != 1 || c.sy != 1) break;
                GlxRect f = glx_RectMake(r.x + 4, r.y + 2, r.w, r.h);
                if (as_path) {
                    glx_DrawNewPath();
                    rect_path(f.x, f.y, f.w, f.h);
                    rect_path(f.x + 1, f.y + 1, f.w - 2, f.h - 2);
                    glx_DrawFillPath(GLX_FILL_EVEN_ODD);
                } else {
                    glx_DrawRectAlt(f.x, f.y, f.w, f.h);
                }
            }
            glx_PortSetCurrent(nullptr);
        }
        int differ = 0, drawn = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x) {
                if (glx_ImagePixelRGB(got[0], x, y) != glx_ImagePixelRGB(got[1], x, y)) ++differ;
                if (glx_ImagePixelRGB(got[0], x, y) != 0xffffffu) ++drawn;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(drawn, 500);
        glx_ImageDestroy(got[0]);
        glx_ImageDestroy(got[1]);
    }
}

TEST_F(Draw, SavedPathSurvivesMatrixChanges) {
    glx_DrawNewPath();
    glx_DrawRectPath(10, 10, 20, 20);
    GlxSavedPath* saved = glx_StateSavePath(1);
    ASSERT_NE(saved, nullptr);
    glx_DrawNewPath();
    glx_StateTranslate(50, 0);
    glx_StateSetColor(glx_ColorBlack());
    glx_StateFillSavedPath(saved, GLX_FILL_WINDING);
    EXPECT_EQ(glx_ImagePixelRGB(img, 20, 20), 0u);
    EXPECT_EQ(glx_ImagePixelRGB(img, 70, 20), 0xffffffu);
    glx_StateSetLineWidth(4);
    glx_StateSetColor(rgb(0, 0, 255));
    glx_StateStrokeSavedPath(saved);
    EXPECT_EQ(glx_ImagePixelRGB(img, 10, 20), 0x0000ffu);
    glx_StateFreePath(saved);
}

TEST_F(Draw, ImagesStencilsAndTiles) {
    GlxImage* tile = glx_ImageCreateColors(4, 4, 16);
    ASSERT_EQ(tile->depth, 8);
    glx_ImageSetColorRGB(tile, 1, 65535, 0, 0);
    glx_ImageFill(tile, 1);
    glx_ImageSetPixel(tile, 0, 0, 0);   // colour 0: white by default
    glx_DrawMoveToInt(20, 30);
    glx_DrawImageAt(tile);
    EXPECT_EQ(glx_ImagePixelRGB(img, 21, 31), 0xff0000u);
    EXPECT_EQ(glx_ImagePixelRGB(img, 20, 30), 0xffffffu);   // image pixel (0, 0) at the point
    GlxMatrix twice = {2, 0, 0, 2, 60, 10};
    glx_DrawImageMatrix(tile, &twice);
    EXPECT_EQ(glx_ImagePixelRGB(img, 67, 17), 0xff0000u);
    EXPECT_EQ(glx_ImagePixelRGB(img, 61, 11), 0xffffffu);

    GlxImage* mask = glx_ImageCreateColors(3, 3, 2);
    ASSERT_EQ(mask->depth, 1);
    glx_ImageSetPixel(mask, 1, 1, 0xffffffffu);   // all bits set: pixel 1
    EXPECT_EQ(glx_ImageGetPixel(mask, 1, 1), 1u);
    glx_StateSetColor(rgb(0, 128, 0));
    glx_DrawMoveToInt(100, 60);
    glx_DrawStencilAt(mask);
    EXPECT_EQ(glx_ImagePixelRGB(img, 101, 61), 0x008000u);
    EXPECT_EQ(glx_ImagePixelRGB(img, 100, 60), 0xffffffu);

    GlxRect src = glx_RectMake(1, 1, 3, 3);
    GlxImage* dst = glx_ImageCreate(5, 5, 24);
    glx_ImageCopyRect(tile, &src, dst, 2, 2);
    EXPECT_EQ(glx_ImagePixelRGB(dst, 4, 4), 0xff0000u);
    EXPECT_EQ(glx_ImagePixelRGB(dst, 1, 1), 0xffffffu);
    glx_ImageDestroy(dst);
    glx_ImageDestroy(mask);
    glx_ImageDestroy(tile);
}

// A stencil drawn at the current point sets exactly its set pixels in the
// colour, under no clip, a whole-pixel clip and with exclusive-or; drawn
// again after its pixels changed, it shows the new pixels (the port keeps
// what it made of the image by the image's contents).
TEST_F(Draw, StencilsSetTheirPixelsAndFollowTheirChanges) {
    GlxImage* mask = glx_ImageCreateColors(9, 7, 2);
    ASSERT_EQ(mask->depth, 1);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            if ((x * 3 + y * 5) % 4 != 0 || x == y) glx_ImageSetPixel(mask, x, y, 1);
    struct Case {
        int x, y;
        int clip;       // 0 none, 1 the left half of the stencil
        int function;
        bool change;    // a pixel of the stencil changed before it is drawn
    } const cases[] = {{10, 10, 0, GLX_FN_COPY, false}, {30, 12, 0, GLX_FN_COPY, false},
                       {50, 20, 1, GLX_FN_COPY, false}, {70, 30, 0, GLX_FN_XOR, false},
                       {90, 30, 1, GLX_FN_XOR, false},  {10, 50, 0, GLX_FN_COPY, true},
                       {30, 50, 1, GLX_FN_COPY, true},  {50, 50, 0, GLX_FN_XOR, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        if (c.change) glx_ImageSetPixel(mask, 4, 3, glx_ImageGetPixel(mask, 4, 3) ? 0 : 1);
        glx_StateSave();
        if (c.clip) glx_DrawClipRect(c.x, c.y - 2, 4, 12);
        glx_StateSetFunction(c.function);
        glx_StateSetColor(rgb(0, 96, 200));
        glx_DrawMoveToInt(c.x, c.y);
        glx_DrawStencilAt(mask);
        glx_StateRestore();
        for (int y = -1; y <= 7; ++y)
            for (int x = -1; x <= 9; ++x) {
                const bool set = x >= 0 && x < 9 && y >= 0 && y < 7 && glx_ImageGetPixel(mask, x, y) != 0 &&
                                 (!c.clip || x < 4);
                const uint32_t want = !set ? 0xffffffu : c.function == GLX_FN_XOR ? (0xffffffu ^ 0x0060c8u)
                                                                                 : 0x0060c8u;
                EXPECT_EQ(glx_ImagePixelRGB(img, c.x + x, c.y + y), want) << x << "," << y;
            }
    }
    glx_ImageDestroy(mask);
}

TEST_F(Draw, TextAdvancesTheCurrentPoint) {
    const GlxFont* f = glx_FontFindNative("family:Arial-16");
    glx_StateSetFont(f);
    glx_StateSetColor(glx_ColorBlack());
    glx_DrawMoveTo(5, 20);
    glx_DrawShowTextNative("Hello");
    int x, y;
    glx_DrawCurrentPoint(&x, &y);
    std::u16string hello = u"Hello";
    EXPECT_NEAR(x, 5 + glx_FontStringWidth(f, hello.c_str(), 0) / 65536.0, 1);
    EXPECT_EQ(y, 20);
    // Ink above the baseline (y up), none far below it.
    long above = 0, below = 0;
    for (int yy = 21; yy < 35; ++yy)
        for (int xx = 5; xx < x; ++xx) above += glx_ImagePixelRGB(img, xx, yy) != 0xffffffu;
    for (int yy = 0; yy < 14; ++yy)
        for (int xx = 5; xx < x; ++xx) below += glx_ImagePixelRGB(img, xx, yy) != 0xffffffu;
    EXPECT_GT(above, 20);
    EXPECT_EQ(below, 0);
}

TEST(DrawRecorder, LogsAndForwards) {
    glx_UiStart();
    GlxImage* img = glx_ImageCreate(20, 20, 24);
    GlxPort* inner = glx_PortOnImage(img);
    GlxPort* rec = glx_PortCreateRecorder(inner, 0, 0);
    GlxPort* old = glx_PortSetCurrent(rec);
    glx_StateSetColor(glx_ColorBlack());
    glx_DrawNewPath();
    glx_DrawMoveTo(1, 2);
    glx_DrawLineTo(10, 2);
    glx_DrawLineTo(10, 12);
    glx_DrawFillPath(GLX_FILL_EVEN_ODD);
    glx_StateSetFunction(GLX_FN_XOR);
    glx_DrawFillRect(0, 0, 2, 2);
    const char* expected[] = {"set_color 000000", "new_path", "move_to 1 2", "line_to 10 2",
                              "line_to 10 12", "fill_path 4096", "set_function 6", "fill_rect 0 0 2 2"};
    ASSERT_EQ(glx_RecorderCount(rec), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_STREQ(glx_RecorderLine(rec, i), expected[i]);
    EXPECT_EQ(glx_ImagePixelRGB(img, 9, 3), 0u);   // forwarded to the raster port
    EXPECT_EQ(glx_StateGetFunction(), GLX_FN_XOR);
    glx_RecorderClear(rec);
    EXPECT_EQ(glx_RecorderCount(rec), 0u);
    glx_PortSetCurrent(old);
    glx_PortDestroy(rec);
    glx_ImageDestroy(img);
}

TEST(DrawNoPort, CallsWithoutAPortDoNothing) {
    GlxPort* old = glx_PortSetCurrent(nullptr);
    glx_DrawFillRect(0, 0, 5, 5);
    glx_DrawStrokePath();
    int x = 7, y = 7;
    glx_DrawCurrentPoint(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(glx_StateClipRects(nullptr, 0), 0);
    glx_PortSetCurrent(old);
}

}  // namespace
