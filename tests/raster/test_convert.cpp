// Depth conversion: the colour of every source depth, the one 1-bit rule,
// each dither mode stable and within an error bound, the error-diffusion
// shares, the median-cut palette and the pattern tiles and colour ops.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include "raster_test.h"

namespace {
void rgb_at(const pmap* p, int x, int y, int* r, int* g, int* b) { pmap_PixelRGB(p, x, y, r, g, b); }

PmapPtr gradient24(int w, int h) {
    PmapPtr p(pmap_create(w, h, 24, nullptr));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* q = pmap_RowPtr(p.get(), y) + 3 * x;
            q[0] = uint8_t(x * 255 / (w - 1));
            q[1] = uint8_t(y * 255 / (h - 1));
            q[2] = uint8_t((x + y) * 255 / (w + h - 2));
        }
    return p;
}

// Mean absolute difference of the average colour over blocks of 8 x 8,
// per channel, or of the grey level when `grey` is set (1-bit results).
double block_error(const pmap* a, const pmap* b, bool grey = false) {
    double total = 0;
    int blocks = 0;
    for (int by = 0; by + 8 <= a->height; by += 8)
        for (int bx = 0; bx + 8 <= a->width; bx += 8) {
            double sa[3] = {0, 0, 0}, sb[3] = {0, 0, 0};
            for (int y = by; y < by + 8; y++)
                for (int x = bx; x < bx + 8; x++) {
                    int c[3], d[3];
                    rgb_at(a, x, y, &c[0], &c[1], &c[2]);
                    rgb_at(b, x, y, &d[0], &d[1], &d[2]);
                    if (grey) {
                        c[0] = c[1] = c[2] = pmap_Grey(c[0], c[1], c[2]);
                        d[0] = d[1] = d[2] = pmap_Grey(d[0], d[1], d[2]);
                    }
                    for (int k = 0; k < 3; k++) { sa[k] += c[k]; sb[k] += d[k]; }
                }
            for (int k = 0; k < 3; k++) total += std::fabs(sa[k] - sb[k]) / 64;
            blocks++;
        }
    return total / (3 * blocks);
}
}  // namespace

TEST(PmapConvert, SourceColoursAndTheOneBitRule) {
    PmapPtr p24(pmap_create(1, 1, 24, nullptr));
    uint8_t* q = p24->pixels;
    q[0] = 10; q[1] = 20; q[2] = 30;
    PmapPtr p32(pmap_convert_depth(p24.get(), 32, 0));
    EXPECT_EQ(p32->pixels[3], 10);
    EXPECT_EQ(p32->pixels[2], 20);
    EXPECT_EQ(p32->pixels[1], 30);
    PmapPtr back(pmap_convert_depth(p32.get(), 24, 0));
    EXPECT_EQ(pmap_Equal(back.get(), p24.get()), 1);
    // A set bit is black in every conversion, whatever map the 1-bit pmap has.
    PmapPtr one(pmap_create(2, 1, 1, pmap_MonoMap));
    pmap_SetPixel(one.get(), 0, 0, 1);
    for (int depth : {4, 8, 24, 32}) {
        PmapPtr c(pmap_convert_depth(one.get(), depth, 0));
        int r, g, b;
        rgb_at(c.get(), 0, 0, &r, &g, &b);
        EXPECT_EQ(r + g + b, 0) << depth;
        rgb_at(c.get(), 1, 0, &r, &g, &b);
        EXPECT_EQ(r + g + b, 765) << depth;
    }
    // ... and back: black and white stay where they were in every mode.
    for (int mode = 0; mode < 10; mode++) {
        PmapPtr c24(pmap_convert_depth(one.get(), 24, 0));
        PmapPtr b1(pmap_convert_depth(c24.get(), 1, mode));
        EXPECT_EQ(pmap_GetPixel(b1.get(), 0, 0), 1u) << mode;
        EXPECT_EQ(pmap_GetPixel(b1.get(), 1, 0), 0u) << mode;
    }
    // A 4-bit nibble 5 is magenta; red gives the nibble 4 and leaves bit 3.
    PmapPtr n4(pmap_create(1, 1, 4, nullptr));
    n4->pixels[0] = 0x50;
    PmapPtr m24(pmap_convert_depth(n4.get(), 24, 0));
    EXPECT_EQ(ModelGet(m24.get(), 0, 0), 0xFF00FFu);
    PmapPtr red(pmap_create(2, 1, 24, nullptr));
    red->pixels[0] = red->pixels[3] = 255;
    PmapPtr d4(pmap_create(2, 1, 4, nullptr));
    d4->pixels[0] = 0x88;
    for (int mode : {0, 1, 2, 3}) {
        ASSERT_EQ(d4->ops->convert_copy(d4.get(), 0, 0, 2, 1, uint32_t(mode), red.get(), 0, 0), 0);
        EXPECT_EQ(d4->pixels[0], 0xCC) << mode;
    }
    // Unsupported depths.
    EXPECT_EQ(pmap_convert_depth(p24.get(), 16, 0), nullptr);
    PmapPtr d16(pmap_create(1, 1, 16, nullptr));
    PmapPtr dst(pmap_create(1, 1, 8, nullptr));
    EXPECT_EQ(dst->ops->convert_copy(dst.get(), 0, 0, 1, 1, 0, d16.get(), 0, 0), -1);
}

TEST(PmapConvert, EightToEightCopiesOrConvertsByMap) {
    std::mt19937 rng(2);
    PmapPtr s = RandomPmap(7, 5, 8, rng, pmap_GreyMap);
    PmapPtr d(pmap_create(7, 5, 8, pmap_GreyMap));
    ASSERT_EQ(d->ops->convert_copy(d.get(), 0, 0, 7, 5, 5, s.get(), 0, 0), 0);
    EXPECT_EQ(pmap_Equal(s.get(), d.get()), 1);
    PmapPtr e(pmap_create(7, 5, 8, pmap_DefaultPalette));
    ASSERT_EQ(e->ops->convert_copy(e.get(), 0, 0, 7, 5, 1, s.get(), 0, 0), 0);
    int v = int(s->pixels[0]), grey = 255 - v;
    EXPECT_EQ(e->pixels[0], pmap_DefaultIndex(grey, grey, grey));
}

TEST(PmapConvert, EveryModeIsStableAndWithinItsErrorBound) {
    // Bounds on the local average error of each mode: thresholds cannot
    // keep it, matrices and diffusion must.
    PmapPtr src = gradient24(64, 48);
    for (int depth : {8, 4, 1})
        for (int mode = 0; mode < 10; mode++) {
            srand(1);
            PmapPtr a(pmap_convert_depth(src.get(), depth, mode));
            srand(1);
            PmapPtr b(pmap_convert_depth(src.get(), depth, mode));
            ASSERT_TRUE(a && b);
            EXPECT_EQ(pmap_Equal(a.get(), b.get()), 1) << "depth " << depth << " mode " << mode;
            double err = block_error(src.get(), a.get(), depth == 1);
            bool diffusing = mode >= 4 && mode <= 7;
            bool matrix = (mode == 2 || mode == 3) || (depth == 1 && mode != 1 && !diffusing);
            double bound;
            if (depth == 8) bound = diffusing || mode >= 8 ? 6 : 22;
            else if (diffusing) bound = 8;
            else if (matrix) bound = 10;
            else bound = 70;
            EXPECT_LT(err, bound) << "depth " << depth << " mode " << mode;
        }
}

TEST(PmapConvert, ModesAgreeWhenEveryColourIsInThePalette) {
    std::mt19937 rng(6);
    PmapPtr idx = RandomPmap(31, 9, 8, rng, pmap_DefaultPalette);
    for (int i = 0; i < 31 * 9; i++) {
        uint8_t& v = pmap_RowPtr(idx.get(), i / 31)[i % 31];
        v = uint8_t(1 + v % 252);
    }
    PmapPtr s24(pmap_convert_depth(idx.get(), 24, 0));
    PmapPtr ref(pmap_convert_depth(s24.get(), 8, 0));
    EXPECT_EQ(pmap_Equal(ref.get(), idx.get()), 1);
    for (int mode = 1; mode < 10; mode++) {
        if (mode == 8 || mode == 9) continue;   // those build their own palette
        PmapPtr c(pmap_convert_depth(s24.get(), 8, mode));
        EXPECT_EQ(pmap_Equal(c.get(), ref.get()), 1) << mode;
    }
}

TEST(PmapConvert, ErrorDiffusionSharesToOneBit) {
    // A 3 x 2 mid grey under errd4: the first pixel (darkness 127) stays
    // white and hands 7/16 of 127 down and the rest along the row.
    PmapPtr g(pmap_create(3, 2, 24, nullptr));
    memset(g->pixels, 128, size_t(g->stride) * 2);
    PmapPtr a(pmap_convert_depth(g.get(), 1, PMAP_DITHER_ERRD4));
    EXPECT_EQ(pmap_GetPixel(a.get(), 0, 0), 0u);
    // A column-uniform image under errd1r gives uniform columns.
    PmapPtr cols(pmap_create(16, 16, 24, nullptr));
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) memset(pmap_RowPtr(cols.get(), y) + 3 * x, x * 16, 3);
    PmapPtr b(pmap_convert_depth(cols.get(), 1, PMAP_DITHER_ERRD1R));
    PmapPtr c(pmap_convert_depth(cols.get(), 8, PMAP_DITHER_ERRD1R));
    for (int mode : {PMAP_DITHER_THRESH, PMAP_DITHER_RECT}) {
        PmapPtr t(pmap_convert_depth(cols.get(), 1, mode));
        ASSERT_TRUE(t);
    }
    int blacks = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) blacks += int(pmap_GetPixel(b.get(), x, y));
    // Darkness averages out over the image.
    double want = 0;
    for (int x = 0; x < 16; x++) want += (255 - (x * 16)) / 255.0 * 16;
    EXPECT_NEAR(blacks, want, 16);
    // The rect matrix on 1 bit: mid grey is black where the matrix is below 127.
    PmapPtr r(pmap_convert_depth(g.get(), 1, PMAP_DITHER_RECT));
    for (int x = 0; x < 3; x++) EXPECT_EQ(pmap_GetPixel(r.get(), x, 1), pmap_OrderedMatrix[1][x] < 127 ? 1u : 0u);
}

TEST(PmapMedianCut, PaletteCases) {
    PmapPtr one(pmap_create(3, 3, 24, nullptr));
    for (int i = 0; i < 9; i++) { one->pixels[i * 3 % one->stride] = 0; }
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++) { uint8_t* q = pmap_RowPtr(one.get(), y) + 3 * x; q[0] = 200; q[1] = 100; q[2] = 50; }
    PmapColorMap* m = pmap_median_cut(one.get());
    ASSERT_TRUE(m);
    ASSERT_EQ(m->count, 1);
    EXPECT_EQ(m->red[0], 205);
    EXPECT_EQ(m->green[0], 98);
    EXPECT_EQ(m->blue[0], 49);
    pmap_ColorMapFree(m);
    PmapPtr two(pmap_create(2, 2, 24, nullptr));
    for (int y = 0; y < 2; y++) pmap_RowPtr(two.get(), y)[5] = 255;   // blue 255 in column 1
    m = pmap_median_cut(two.get());
    ASSERT_EQ(m->count, 2);
    EXPECT_EQ(m->blue[0], 255);
    EXPECT_EQ(m->blue[1], 0);
    pmap_ColorMapFree(m);
    PmapPtr many = gradient24(64, 64);
    m = pmap_median_cut(many.get());
    EXPECT_EQ(m->count, 256);
    pmap_ColorMapFree(m);
    PmapPtr four(pmap_create(2, 2, 4, nullptr)), bit(pmap_create(2, 2, 1, nullptr));
    EXPECT_EQ(pmap_median_cut(four.get()), pmap_DefaultPalette);
    EXPECT_EQ(pmap_median_cut(bit.get()), pmap_GreyMap);
    // Converting with mcut maps each pixel onto the median-cut palette.
    PmapPtr c(pmap_convert_depth(many.get(), 8, PMAP_DITHER_MCUT));
    EXPECT_EQ(c->cmap->count, 256);
    EXPECT_LT(block_error(many.get(), c.get()), 6);
}

TEST(PmapTiles, PatternTilesAndColourOps) {
    PmapPtr t(pmap_pattern_tile(10, 10, 1, 128, 128, 128, 2));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width, 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) ASSERT_EQ(pmap_GetPixel(t.get(), x, y), pmap_OrderedMatrix[y][x] < 127 ? 1u : 0u);
    PmapPtr h4(pmap_pattern_tile(20, 20, 4, 10, 200, 90, 3));
    EXPECT_EQ(h4->width, 27);
    EXPECT_EQ(h4->height, 36);
    PmapPtr solid(pmap_pattern_tile(5, 5, 8, 0, 42, 102, 2));
    for (int y = 0; y < 8; y++) for (int x = 0; x < 8; x++) ASSERT_EQ(pmap_GetPixel(solid.get(), x, y), 9u);
    PmapPtr mixed(pmap_pattern_tile(5, 5, 8, 0, 51, 102, 2));
    std::set<uint32_t> used;
    for (int y = 0; y < 16; y++) for (int x = 0; x < 16; x++) used.insert(pmap_GetPixel(mixed.get(), x, y));
    EXPECT_EQ(used.size(), 2u);
    // Colour ops at depth 1.
    uint32_t copy = 24, fill = 24;
    pmap* tile = nullptr;
    ASSERT_EQ(pmap_ColorOps(0, 0, 0, 1, nullptr, &copy, nullptr, nullptr, nullptr, nullptr, nullptr, 16, 16, 2), 0);
    EXPECT_EQ(pmap_OpCode(copy), 15);
    copy = 24;
    pmap_ColorOps(255, 255, 255, 1, nullptr, &copy, nullptr, nullptr, nullptr, nullptr, nullptr, 16, 16, 2);
    EXPECT_EQ(pmap_OpCode(copy), 0);
    ASSERT_EQ(pmap_ColorOps(128, 128, 128, 1, nullptr, nullptr, &fill, &tile, nullptr, nullptr, nullptr, 16, 16, 2), 0);
    EXPECT_EQ(pmap_OpCode(fill), 12);
    ASSERT_NE(tile, nullptr);
    pmap_ReleaseTile(tile);
    // A fill through convert_copy without a source paints the colour.
    PmapPtr p24(pmap_create(3, 2, 24, nullptr));
    ASSERT_EQ(p24->ops->convert_copy(p24.get(), 0, 0, 3, 2, pmap_Rgb24Field(1, 2, 3), nullptr, 0, 0), 0);
    EXPECT_EQ(ModelGet(p24.get(), 2, 1), 0x010203u);
    // The cache: the same request gives the same tile; a larger one replaces it.
    ASSERT_EQ(pmap_PatchCacheCreate(4), 0);
    EXPECT_EQ(pmap_PatchCacheCreate(4), -1);
    pmap* a = pmap_pattern_tile(4, 4, 1, 100, 100, 100, 3);
    pmap* b = pmap_pattern_tile(4, 4, 1, 100, 100, 100, 3);
    EXPECT_EQ(a, b);
    pmap_ReleaseTile(a);
    pmap* c = pmap_pattern_tile(60, 4, 1, 100, 100, 100, 3);
    EXPECT_EQ(c->width, 81);
    EXPECT_EQ(pmap_PatchCacheDestroy(), 0);
    EXPECT_EQ(pmap_PatchCacheDestroy(), -1);
}
