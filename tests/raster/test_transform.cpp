// Affine transforms: geometry and placement, the four sampling rules on
// small reference images at every depth, the dithers of 1-, 4- and 8-bit
// results, and rotations that leave no holes.
#include <cmath>
#include "raster_test.h"

namespace {
PmapPtr xf(const pmap* p, float a, float b, float c, float d, uint32_t opts) {
    return PmapPtr(pmap_transform(p, a, b, c, d, opts));
}
std::vector<uint32_t> pixels(const pmap* p) {
    std::vector<uint32_t> v;
    for (int y = 0; y < p->height; y++)
        for (int x = 0; x < p->width; x++) v.push_back(ModelGet(p, x, y));
    return v;
}
constexpr uint32_t REPL = 0x100, BI = 0x200, CUB = 0x300, NN = 0x10, AVG = 0x20;
}  // namespace

TEST(Transform, IdentityFlipsAndQuarterTurnsAtEveryDepth) {
    std::mt19937 rng(31);
    for (int depth : {1, 4, 8, 24, 32}) {
        PmapPtr s = RandomPmap(7, 5, depth, rng);
        if (depth == 4) for (int i = 0; i < s->stride * 5; i++) s->pixels[i] &= 0x77;
        if (depth == 32) for (int i = 0; i < s->stride * 5; i += 4) s->pixels[i] = 0;
        for (uint32_t opts : {0u, REPL, BI, CUB, NN | REPL, AVG | CUB}) {
            if (depth == 8 && (opts & 0xF00) >= BI) continue;   // colours are matched again (below)
            PmapPtr id = xf(s.get(), 1, 0, 0, 1, opts | 5);
            ASSERT_TRUE(id);
            EXPECT_EQ(pixels(id.get()), pixels(s.get())) << depth << " " << opts;
        }
        PmapPtr rot = xf(s.get(), -1, 0, 0, -1, REPL);
        PmapPtr quarter = xf(s.get(), 0, 1, -1, 0, REPL);
        ASSERT_EQ(quarter->width, 5);
        ASSERT_EQ(quarter->height, 7);
        for (int j = 0; j < 5; j++)
            for (int i = 0; i < 7; i++) {
                ASSERT_EQ(ModelGet(rot.get(), 6 - i, 4 - j), ModelGet(s.get(), i, j)) << depth;
                ASSERT_EQ(ModelGet(quarter.get(), 4 - j, i), ModelGet(s.get(), i, j)) << depth;
            }
        // Enlarging by 2 with repl repeats each pixel as a 2 x 2 block.
        PmapPtr twice = xf(s.get(), 2, 0, 0, 2, REPL);
        ASSERT_EQ(twice->width, 14);
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 14; x++) ASSERT_EQ(ModelGet(twice.get(), x, y), ModelGet(s.get(), x / 2, y / 2));
    }
    // The 8-bit identity with "bi" matches colours again: grey-map indices keep.
    PmapPtr g = RandomPmap(6, 4, 8, rng);
    PmapPtr gi = xf(g.get(), 1, 0, 0, 1, BI);
    EXPECT_EQ(pixels(gi.get()), pixels(g.get()));
    EXPECT_EQ(gi->cmap, pmap_GreyMap);
    EXPECT_EQ(g->cmap, nullptr);
}

TEST(Transform, GeometryCases) {
    PmapPtr s(pmap_create(4, 4, 8, nullptr));
    EXPECT_EQ(xf(s.get(), 0, 0, 1, 1, 0), nullptr);   // the row edge is a point
    PmapPtr skew = xf(s.get(), 1, 0, 0.5f, 1, 0);
    EXPECT_EQ(skew->width, 6);
    EXPECT_EQ(skew->height, 4);
    PmapPtr line(pmap_create(10, 1, 8, nullptr));
    memset(line->pixels, 7, 10);
    PmapPtr empty = xf(line.get(), 1, 0.25f, 1, 0, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->width, 11);
    EXPECT_EQ(empty->height, 3);
    for (uint32_t v : pixels(empty.get())) EXPECT_EQ(v, 0u);
    // Skewed lines start at columns 0, 0, 0 and 1.
    PmapPtr ones(pmap_create(4, 4, 8, nullptr));
    memset(ones->pixels, 9, size_t(ones->stride) * 4);
    PmapPtr sk = xf(ones.get(), 1, 0, 0.5f, 1, REPL);
    int firsts[4];
    for (int y = 0; y < 4; y++) {
        firsts[y] = -1;
        for (int x = 0; x < 6 && firsts[y] < 0; x++) if (ModelGet(sk.get(), x, y)) firsts[y] = x;
    }
    EXPECT_EQ(std::vector<int>(firsts, firsts + 4), (std::vector<int>{0, 0, 0, 1}));
    // A shear that lays the left edge along the rows (its image has no
    // height): each line starts where the one before slid to along that
    // edge, so the second source row lies two columns on from the first,
    // every sample inside the output and none written over another.
    PmapPtr two(pmap_create(4, 2, 8, nullptr));
    for (int i = 0; i < 8; i++) pmap_SetPixel(two.get(), i % 4, i / 4, uint32_t(i + 1));
    PmapPtr flat = xf(two.get(), 1, 1, 1, 0, 0);
    ASSERT_TRUE(flat);
    EXPECT_EQ(pixels(flat.get()), (std::vector<uint32_t>{1, 2, 5, 0, 0, 0,
                                                          0, 0, 3, 6, 0, 0,
                                                          0, 0, 0, 4, 7, 0,
                                                          0, 0, 0, 0, 0, 8}));
    // The same along the columns: the rows' image is steep and the left
    // edge's image upright; every sample lands, none on another.
    PmapPtr tall = xf(two.get(), 1, 2, 0, 2, 0);
    ASSERT_TRUE(tall);
    EXPECT_EQ(pixels(tall.get()), (std::vector<uint32_t>{1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 5, 2, 0, 0,
                                                          5, 3, 0, 0, 0, 6, 3, 0, 0, 6, 4, 0, 0, 0, 7, 4,
                                                          0, 0, 7, 0, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 0}));
    // Huge factors are refused, not wrapped.
    EXPECT_EQ(xf(s.get(), 1e12f, 0, 0, 1, 0), nullptr);
    EXPECT_EQ(pmap_TransformRect(s.get(), 5, 0, 3, 3, 1, 0, 0, 1, 0), nullptr);
}

TEST(Transform, SamplingRulesOnReferenceImages) {
    // 3 x 3 halved: "avg" averages columns 0-1 and 1-2; "nn" takes 0 and 2.
    PmapPtr s(pmap_create(3, 3, 24, nullptr));
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++) pmap_SetPixel(s.get(), x, y, uint32_t((x * 90 + y * 30) * 0x010101));
    PmapPtr avg = xf(s.get(), 0.5f, 0.5f - 0.5f, 0, 0.5f, AVG);
    ASSERT_EQ(avg->width, 2);
    auto px = [](int x, int y) { return x * 90 + y * 30; };
    EXPECT_EQ(ModelGet(avg.get(), 0, 0) & 255, uint32_t((px(0, 0) + px(1, 0) + px(0, 1) + px(1, 1)) / 4));
    EXPECT_EQ(ModelGet(avg.get(), 1, 1) & 255, uint32_t((px(1, 1) + px(2, 1) + px(1, 2) + px(2, 2)) / 4));
    PmapPtr nn = xf(s.get(), 0.5f, 0, 0, 0.5f, NN);
    EXPECT_EQ(ModelGet(nn.get(), 1, 1) & 255, uint32_t(px(2, 2)));
    EXPECT_EQ(ModelGet(nn.get(), 0, 1) & 255, uint32_t(px(0, 2)));
    // Bilinear enlargement of a 1 x 1 gives 16 equal pixels; of a 2 x 1
    // black-white row the grey ramp of the reference.
    PmapPtr dot(pmap_create(1, 1, 24, nullptr));
    pmap_SetPixel(dot.get(), 0, 0, 0x336699);
    for (uint32_t v : pixels(xf(dot.get(), 4, 0, 0, 4, BI).get())) EXPECT_EQ(v, 0x336699u);
    PmapPtr bw(pmap_create(2, 1, 24, nullptr));
    pmap_SetPixel(bw.get(), 1, 0, 0xFFFFFF);
    PmapPtr ramp = xf(bw.get(), 8, 0, 0, 1, BI);
    const uint32_t greys[16] = {0, 31, 63, 95, 127, 159, 191, 223, 255, 255, 255, 255, 255, 255, 255, 255};
    for (int x = 0; x < 16; x++) EXPECT_EQ(ModelGet(ramp.get(), x, 0), greys[x] * 0x010101u) << x;
    // Cubic interpolates: samples that fall on source pixels keep them, and
    // the ones between rise along a rising ramp; a sharp edge overshoots
    // and is clamped to the byte.
    PmapPtr lin(pmap_create(4, 1, 24, nullptr));
    for (int x = 0; x < 4; x++) pmap_SetPixel(lin.get(), x, 0, uint32_t(x * 80) * 0x010101u);
    PmapPtr cub = xf(lin.get(), 4, 0, 0, 1, CUB);
    for (int x = 0; x < 16; x += 4) EXPECT_EQ(ModelGet(cub.get(), x, 0), uint32_t(x / 4 * 80) * 0x010101u) << x;
    for (int x = 1; x < 13; x++) EXPECT_GE(ModelGet(cub.get(), x, 0) & 255, ModelGet(cub.get(), x - 1, 0) & 255) << x;
    PmapPtr edge(pmap_create(4, 1, 24, nullptr));
    pmap_SetPixel(edge.get(), 2, 0, 0xFFFFFF);
    pmap_SetPixel(edge.get(), 3, 0, 0xFFFFFF);
    PmapPtr ce = xf(edge.get(), 4, 0, 0, 1, CUB);
    for (uint32_t v : pixels(ce.get())) EXPECT_TRUE((v & 255) == ((v >> 8) & 255));
    // 32 bits: byte 0 of every output pixel is 0.
    PmapPtr w32(pmap_create(3, 3, 32, nullptr));
    memset(w32->pixels, 0xFF, size_t(w32->stride) * 3);
    for (uint32_t opts : {REPL, BI, CUB, AVG}) {
        PmapPtr o = xf(w32.get(), 1.5f, 0, 0, opts == AVG ? 0.5f : 1.5f, opts);
        for (uint32_t v : pixels(o.get())) ASSERT_EQ(v, 0x00FFFFFFu) << opts;
    }
}

TEST(Transform, EightBitColourMatchingAndDither) {
    PmapColorMap* m = pmap_ColorMapNew(1, 2);
    m->red[1] = m->green[1] = m->blue[1] = 255;   // 0 black, 1 white
    PmapPtr s(pmap_create(2, 1, 8, m));
    pmap_ColorMapFree(m);
    s->pixels[1] = 1;
    PmapPtr plain = xf(s.get(), 8, 0, 0, 1, BI);
    EXPECT_EQ(pixels(plain.get()), (std::vector<uint32_t>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    PmapPtr dith = xf(s.get(), 8, 0, 0, 1, BI | 5);
    EXPECT_EQ(pixels(dith.get()), (std::vector<uint32_t>{0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    PmapPtr g(pmap_create(2, 1, 8, nullptr));
    g->pixels[0] = 255;
    PmapPtr g2 = xf(g.get(), 2, 0, 0, 2, BI);
    EXPECT_EQ(pixels(g2.get()), (std::vector<uint32_t>{255, 128, 0, 0, 255, 191, 0, 0}));
    PmapPtr sq(pmap_create(2, 2, 8, nullptr));
    sq->pixels[0] = 255;
    pmap_RowPtr(sq.get(), 1)[1] = 255;
    EXPECT_EQ(pixels(xf(sq.get(), 0.5f, 0, 0, 0.5f, AVG).get()), (std::vector<uint32_t>{128}));
}

TEST(Transform, FourAndOneBitResults) {
    PmapPtr c9(pmap_create(2, 1, 4, nullptr));
    c9->pixels[0] = 0xC9;
    EXPECT_EQ(xf(c9.get(), 1, 0, 0, 1, BI | 5)->pixels[0], 0x41);
    PmapPtr rb(pmap_create(2, 1, 4, nullptr));
    rb->pixels[0] = 0x41;
    EXPECT_EQ(xf(rb.get(), -1, 0, 0, 1, REPL)->pixels[0], 0x14);
    PmapPtr big = xf(rb.get(), 2, 0, 0, 2, REPL | 7);
    for (int y = 0; y < 2; y++) {
        EXPECT_EQ(pmap_RowPtr(big.get(), y)[0], 0x44);
        EXPECT_EQ(pmap_RowPtr(big.get(), y)[1], 0x11);
    }
    PmapPtr red(pmap_create(2, 2, 4, nullptr));
    red->pixels[0] = 0x40;
    pmap_RowPtr(red.get(), 1)[0] = 0x40;
    struct D { uint32_t dither; uint8_t byte; } ds[] = {{0, 0x00}, {5, 0x00}, {2, 0x40}, {3, 0x40}};
    for (const D& d : ds) EXPECT_EQ(xf(red.get(), 0.5f, 0, 0, 0.5f, AVG | d.dither)->pixels[0] & 0xF0, d.byte) << d.dither;
    PmapPtr bit(pmap_create(8, 1, 1, nullptr));
    bit->pixels[0] = 0x80;
    EXPECT_EQ(xf(bit.get(), -1, 0, 0, 1, REPL)->pixels[0], 0x01);
    // A window with x offset 5 has its pixel 0 in bit 0x04.
    uint8_t* px = static_cast<uint8_t*>(calloc(4, 2));
    px[0] = 0x04;
    PmapPtr win(pmap_New(3, 2, 1, px, 4, 5, 0, nullptr, &pmap_Ops));
    win->owns_pixels = 1;
    EXPECT_EQ(pmap_GetPixel(xf(win.get(), 1, 0, 0, 1, 0).get(), 0, 0), 1u);
    // Mid grey levels through each 1-bit dither keep the share of black.
    PmapPtr half(pmap_create(32, 32, 1, nullptr));
    for (int y = 0; y < 32; y++) pmap_RowPtr(half.get(), y)[0] = pmap_RowPtr(half.get(), y)[2] = 0xFF;
    for (uint32_t d : {2u, 3u, 4u, 5u, 6u, 7u}) {
        PmapPtr o = xf(half.get(), 0.5f, 0, 0, 0.5f, AVG | d);
        int set = 0;
        for (uint32_t v : pixels(o.get())) set += int(v);
        EXPECT_NEAR(set, 128, 20) << d;
    }
}

TEST(Transform, RotationLeavesNoHoles) {
    for (int depth : {1, 8, 24, 32}) {
        PmapPtr s(pmap_create(60, 40, depth, depth == 8 ? pmap_DefaultPalette : nullptr));
        memset(s->pixels, depth == 8 ? 5 : 0xFF, size_t(s->stride) * 40);
        float a = float(17 * M_PI / 180);
        for (uint32_t opts : {REPL, BI, CUB}) {
            PmapPtr r = xf(s.get(), std::cos(a), std::sin(a), -std::sin(a), std::cos(a), opts);
            ASSERT_TRUE(r);
            // Points well inside the turned rectangle are all written.
            int holes = 0, inside = 0;
            double cx = r->width / 2.0, cy = r->height / 2.0;
            for (int y = 0; y < r->height; y++)
                for (int x = 0; x < r->width; x++) {
                    double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                    double u = dx * std::cos(a) + dy * std::sin(a), v = -dx * std::sin(a) + dy * std::cos(a);
                    if (std::fabs(u) < 30 - 2 && std::fabs(v) < 20 - 2) {
                        inside++;
                        if (ModelGet(r.get(), x, y) == 0) holes++;
                    }
                }
            EXPECT_GT(inside, 1500);
            EXPECT_EQ(holes, 0) << depth << " " << opts;
        }
    }
}
