// Raster operations: the sixteen codes on every depth against a bit-level
// model (copies, fills, windows with offsets), tiles, stippled fills and
// lines (exact clipping against the unclipped line).
#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include "raster_test.h"

namespace {
// The four bits of `code` are a truth table indexed by 2 * source bit + destination bit, looked up
// separately for each bit of the pixel. Code 6 is binary 0110: source 1 over destination 0 reads
// index 2 and gives 1, source 1 over destination 1 reads index 3 and gives 0, which is xor. Bits
// at or above `depth` stay 0 in the result.
uint32_t model_rop(int code, uint32_t s, uint32_t d, int depth) {
    uint32_t out = 0;
    for (int i = 0; i < depth; i++) {
        int sb = (s >> i) & 1, db = (d >> i) & 1;
        out |= uint32_t((code >> (2 * sb + db)) & 1) << i;
    }
    return out;
}
// Depth 32 needs its own case because shifting a 32-bit value by 32 is undefined.
uint32_t mask(int depth) { return depth == 32 ? 0xFFFFFFFFu : (1u << depth) - 1; }

// A window into a bigger buffer: x offset and y offset not zero.
PmapPtr window(int w, int h, int depth, int xoff, int yoff, std::mt19937& rng) {
    int32_t stride = pmap_RowStride(w + xoff + 3, depth, 1) + 1;   // deliberately odd strides
    auto* px = static_cast<uint8_t*>(malloc(size_t(stride) * size_t(h + yoff + 2)));
    // Noise goes everywhere, padding included, so codes that depend on the old destination meet
    // both bit values.
    for (int i = 0; i < stride * (h + yoff + 2); i++) px[i] = uint8_t(rng());
    PmapPtr p(pmap_New(w, h, depth, px, stride, xoff, yoff, nullptr, &pmap_Ops));
    // Gives the malloc'd buffer to the pmap, as nothing in this helper or its callers frees it.
    p->owns_pixels = 1;
    return p;
}
}  // namespace

TEST(PmapRop, ApplyGivesEachCodesTruthTable) {
    for (int code = 0; code < 16; code++) {
        uint32_t r;
        // The operands put each source and destination pair in one bit position: bit 0 has 0,0,
        // bit 1 has 0,1, bit 2 has 1,0 and bit 3 has 1,1. The low nibble of the result therefore
        // spells the code itself. The upper 28 bits are all the pair 0,0, so they repeat bit 0 of
        // the code.
        pmap_rop_apply(&r, 0b1100, code, 0b1010);
        EXPECT_EQ(r & 15, uint32_t(code));
        EXPECT_EQ(r >> 4, (code & 1) ? 0x0FFFFFFFu : 0u);
    }
}

TEST(PmapRop, SixteenCodesOnEveryDepthAgainstTheModel) {
    std::mt19937 rng(1234);
    for (int depth : {1, 4, 8, 24, 32})
        for (int code = 0; code < 16; code++)
            for (int with_source : {0, 1}) {
                // Varying offsets for destination and source make the two start at different bit
                // positions at the shallow depths, so copies cannot rely on equal alignment.
                int xo = int(rng() % 9), so = int(rng() % 7);
                PmapPtr d = window(23, 9, depth, xo, 1, rng);
                PmapPtr s = window(17, 8, depth, so, 2, rng);
                // The operation overwrites `d` in place, so the old pixels must be saved first for
                // the model to combine with.
                PmapPtr before(pmap_CopyRect(d.get(), 0, 0, d->width, d->height));
                uint32_t colour = rng();
                // An op word holds the code in bits 1 to 4 and the colour from bit 5 up. Only the
                // low 27 bits of the colour survive the shift, so the model reads it back from
                // `op` and not from `colour`.
                uint32_t op = (colour << 5) | (uint32_t(code) << 1);
                // The ranges let the rectangle overhang each edge of the 23 x 9 destination. It
                // can also miss it: y = -2 with h = 1 leaves ch = -1, no pixel counts as inside,
                // and the call must still return 0.
                int x = int(rng() % 10) - 3, y = int(rng() % 5) - 2, w = 5 + int(rng() % 20), h = 1 + int(rng() % 8);
                int sx = int(rng() % 40) - 20, sy = int(rng() % 20) - 10;
                ASSERT_EQ(d->ops->rop_copy(d.get(), x, y, w, h, op, with_source ? s.get() : nullptr, sx, sy), 0);
                // The model: clip as the operation does, then combine.
                int cx = x, cy = y, cw = w, ch = h, csx = sx, csy = sy;
                // Cutting columns off the left moves the source start by the same amount. With x =
                // -3 and sx = 5 the copy begins at destination column 0 from source column 8.
                if (cx < 0) { cw += cx; csx -= cx; cx = 0; }
                if (cy < 0) { ch += cy; csy -= cy; cy = 0; }
                cw = std::min(cw, d->width - cx);
                ch = std::min(ch, d->height - cy);
                // Codes 0 and 15 give a constant, so for them the rectangle is not cut to the
                // source's size.
                bool src = with_source && code != 0 && code != 15;
                if (with_source) {
                    // C++ `%` keeps the sign of the dividend, hence the second step: -20 % 17 is
                    // -3, and adding 17 gives column 14.
                    csx = ((csx % s->width) + s->width) % s->width;
                    csy = ((csy % s->height) + s->height) % s->height;
                    // Only the start position wraps; the source does not repeat. Starting at
                    // column 14 of 17 leaves 3 columns to copy.
                    if (src) { cw = std::min(cw, s->width - csx); ch = std::min(ch, s->height - csy); }
                }
                // True when the table's half for source 0 equals its half for source 1, which
                // holds for codes 0, 5, 10 and 15. Codes 5 and 10 are still cut to the source's
                // size above, but the value fed to the model cannot change their result.
                bool source_free = ((code >> 2) ^ code) % 4 == 0;
                // Walks the whole destination, not just the rectangle, so a write outside the
                // clipped area fails too.
                for (int j = 0; j < d->height; j++)
                    for (int i = 0; i < d->width; i++) {
                        uint32_t old = ModelGet(before.get(), i, j), now = ModelGet(d.get(), i, j);
                        bool in = i >= cx && i < cx + cw && j >= cy && j < cy + ch;
                        uint32_t want = old;
                        if (in) {
                            uint32_t sv = (src && !source_free) ? ModelGet(s.get(), csx + i - cx, csy + j - cy)
                                                                : (op >> 5) & mask(depth);
                            want = model_rop(code, sv, old, depth) & mask(depth);
                        }
                        ASSERT_EQ(now, want) << "depth " << depth << " code " << code << " src " << with_source
                                             << " at " << i << "," << j;
                    }
            }
}

TEST(PmapRop, FillsAndCopiesOfTheEdgeCases) {
    // Fill of one 1-bit pixel at x = 3 sets bit 0x10 only.
    PmapPtr one(pmap_create(8, 1, 1, nullptr));
    one->ops->rop_copy(one.get(), 3, 0, 1, 1, pmap_Op(12, 1), nullptr, 0, 0);
    EXPECT_EQ(one->pixels[0], 0x10);
    one->pixels[0] = 0xFF;
    // Columns 1 to 3 are bits 0x40, 0x20 and 0x10, so clearing them takes 0x70 out of 0xFF.
    one->ops->rop_copy(one.get(), 1, 0, 3, 1, pmap_Op(12, 0), nullptr, 0, 0);
    EXPECT_EQ(one->pixels[0], 0x8F);
    // The colour 0x123456 on every depth.
    uint32_t op = (0x123456u << 5) | 24;
    PmapPtr p8(pmap_create(2, 1, 8, nullptr)), p32(pmap_create(2, 1, 32, nullptr)), p24(pmap_create(5, 1, 24, nullptr));
    p8->ops->rop_copy(p8.get(), 0, 0, 2, 1, op, nullptr, 0, 0);
    p32->ops->rop_copy(p32.get(), 0, 0, 2, 1, op, nullptr, 0, 0);
    // Fills columns 1 to 3 of 5, leaving an untouched pixel on either side to show a three-byte
    // write that runs over.
    p24->ops->rop_copy(p24.get(), 1, 0, 3, 1, op, nullptr, 0, 0);
    EXPECT_EQ(p8->pixels[1], 0x56);
    EXPECT_EQ(ModelGet(p32.get(), 1, 0), 0x123456u);
    EXPECT_EQ(ModelGet(p24.get(), 0, 0), 0u);
    EXPECT_EQ(ModelGet(p24.get(), 3, 0), 0x123456u);
    EXPECT_EQ(ModelGet(p24.get(), 4, 0), 0u);
    // A source position of -1 reads the last column; a 10-wide copy from a
    // source of width 4 at x 2 copies 2 columns.
    std::mt19937 rng(3);
    PmapPtr s = RandomPmap(4, 1, 8, rng), d(pmap_create(10, 1, 8, nullptr));
    d->ops->rop_copy(d.get(), 0, 0, 10, 1, PMAP_OP_COPY, s.get(), 2, 0);
    EXPECT_EQ(d->pixels[0], s->pixels[2]);
    EXPECT_EQ(d->pixels[1], s->pixels[3]);
    EXPECT_EQ(d->pixels[2], 0);
    d->ops->rop_copy(d.get(), 0, 0, 10, 1, PMAP_OP_COPY, s.get(), -1, 0);
    EXPECT_EQ(d->pixels[0], s->pixels[3]);
    // Codes 0 and 15 drop the source: the whole rectangle is cleared or
    // set, not cut to the source's width.
    for (int code : {0, 15}) {
        // Restores known pixels before each code, so that column 0, just left of the rectangle,
        // can be seen to survive.
        d->ops->rop_copy(d.get(), 0, 0, 10, 1, PMAP_OP_COPY, s.get(), 0, 0);
        ASSERT_EQ(d->ops->rop_copy(d.get(), 1, 0, 10, 1, pmap_Op(code), s.get(), 2, 0), 0);
        EXPECT_EQ(d->pixels[0], s->pixels[0]);
        for (int x = 1; x < 10; x++) EXPECT_EQ(d->pixels[x], code ? 0xFF : 0) << code << " " << x;
    }
    // Without a destination: -1.
    EXPECT_EQ(pmap_rop_copy(nullptr, 0, 0, 1, 1, 24, nullptr, 0, 0), -1);
}

TEST(PmapRop, TileRepeatsFromItsPhase) {
    std::mt19937 rng(8);
    for (int depth : {1, 4, 8, 24, 32}) {
        PmapPtr t = RandomPmap(4, 4, depth, rng), d(pmap_create(10, 10, depth, nullptr));
        // With phase 1,1 destination pixel 0,0 shows tile pixel 1,1, and column 3 wraps to tile
        // column 0.
        ASSERT_EQ(d->ops->tile(d.get(), 0, 0, 10, 10, PMAP_OP_COPY, t.get(), 1, 1), 0);
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 10; x++) ASSERT_EQ(ModelGet(d.get(), x, y), ModelGet(t.get(), (x + 1) % 4, (y + 1) % 4));
        // A 27 x 18 tile through a region uses the vertical phase modulo 18.
        PmapPtr big = RandomPmap(27, 18, depth, rng), e(pmap_create(30, 40, depth, nullptr));
        // The first span covers rows 20 to 24, until the next span's top, from column 3 for 10
        // columns; the empty second span ends it. Moved by the origin 1,2 this is rows 22 to 26
        // and columns 4 to 13.
        PmapSpan spans[2] = {{20, 3, 10}, {25, 0, 0}};
        PmapSpanGroup grp{2, spans};
        PmapRegion reg{1, &grp};
        ASSERT_EQ(e->ops->region_tile(e.get(), 1, 2, &reg, PMAP_OP_COPY, big.get(), 0, 0), 0);
        // The phase counts from the region's origin, not from the top of the span: row 22 reads
        // tile row (22 - 2) % 18 = 2.
        for (int y = 22; y < 27; y++)
            for (int x = 4; x < 14; x++)
                ASSERT_EQ(ModelGet(e.get(), x, y), ModelGet(big.get(), (x - 1) % 27, (y - 2) % 18)) << depth;
        EXPECT_EQ(ModelGet(e.get(), 3, 22), 0u);
    }
}

TEST(PmapRop, StippleAppliesOnlyWhereTheStencilIsSet) {
    std::mt19937 rng(77);
    for (int depth : {1, 4, 8, 24, 32})
        for (int code : {0, 1, 5, 6, 10, 11, 12, 15})
            for (int with_tile : {0, 1}) {
                PmapPtr d = window(20, 7, depth, 3, 0, rng);
                PmapPtr before(pmap_CopyRect(d.get(), 0, 0, 20, 7));
                // Stencil and tile are large enough for the 14 x 5 rectangle at their start
                // positions, so the model needs no clipping or wrapping here.
                PmapPtr m = RandomPmap(16, 8, 1, rng), t = RandomPmap(19, 9, depth, rng);
                uint32_t op = (rng() << 5) | (uint32_t(code) << 1);
                ASSERT_EQ(d->ops->stipple(d.get(), 2, 1, 14, 5, op, m.get(), 1, 2, with_tile ? t.get() : nullptr, 3, 1), 0);
                // The four codes left out ignore the source, so the colour serves as well as the
                // tile in the model.
                bool use_tile = with_tile && code != 0 && code != 5 && code != 10 && code != 15;
                for (int j = 0; j < 7; j++)
                    for (int i = 0; i < 20; i++) {
                        uint32_t old = ModelGet(before.get(), i, j), want = old;
                        bool in = i >= 2 && i < 16 && j >= 1 && j < 6;
                        if (in && ModelGet(m.get(), i - 2 + 1, j - 1 + 2)) {
                            uint32_t s = use_tile ? ModelGet(t.get(), i - 2 + 3, j - 1 + 1) : (op >> 5) & mask(depth);
                            want = model_rop(code, s, old, depth) & mask(depth);
                        }
                        ASSERT_EQ(ModelGet(d.get(), i, j), want) << depth << " " << code << " " << with_tile;
                    }
            }
    // A stencil that is not 1-bit is refused.
    PmapPtr d(pmap_create(4, 4, 8, nullptr)), m8(pmap_create(4, 4, 8, nullptr));
    EXPECT_EQ(d->ops->stipple(d.get(), 0, 0, 4, 4, 24, m8.get(), 0, 0, nullptr, 0, 0), -1);
    // ... also where the rectangle falls outside the destination or the stencil.
    EXPECT_EQ(d->ops->stipple(d.get(), 9, 9, 4, 4, 24, m8.get(), 0, 0, nullptr, 0, 0), -1);
    EXPECT_EQ(d->ops->stipple(d.get(), 0, 0, 4, 4, 24, m8.get(), 7, 0, nullptr, 0, 0), -1);
    // The tiled stipple repeats a small tile under a large stencil.
    PmapPtr all(pmap_create(10, 10, 1, nullptr));
    // Code 15 sets every stencil pixel, so the check below depends on the tiling alone.
    all->ops->rop_copy(all.get(), 0, 0, 10, 10, pmap_Op(15), nullptr, 0, 0);
    std::mt19937 r2(4);
    PmapPtr tile = RandomPmap(3, 3, 8, r2), e(pmap_create(10, 10, 8, nullptr));
    ASSERT_EQ(e->ops->tiled_stipple(e.get(), 0, 0, 10, 10, PMAP_OP_COPY, all.get(), 0, 0, tile.get(), 0, 0), 0);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) ASSERT_EQ(ModelGet(e.get(), x, y), ModelGet(tile.get(), x % 3, y % 3));
}

namespace {
// The pixels of the unclipped line by the line rule (nearest, halves up).
std::set<std::pair<int, int>> line_model(int x1, int y1, int x2, int y2) {
    std::set<std::pair<int, int>> out;
    int dx = x2 - x1, dy = y2 - y1;
    bool xm = std::abs(dx) >= std::abs(dy);
    int major = xm ? std::abs(dx) : std::abs(dy);
    for (int k = 0; k <= major; k++) {
        // Integer division truncates towards zero, which would round negative coordinates the
        // other way: -3 / 4 gives 0 where the floor is -1.
        auto fdiv = [](long a, long b) { long q = a / b; if ((a % b) && ((a < 0) != (b < 0))) q--; return q; };
        if (xm) {
            int x = x1 + (dx < 0 ? -k : k);
            // `major` is 0 when both ends coincide, and that case lands in this branch. The other
            // branch needs no guard, as it is taken only when |dy| exceeds |dx|.
            long y = major ? fdiv(2L * (long(y1) * major + long(dy) * k) + major, 2L * major) : y1;
            out.insert({x, int(y)});
        } else {
            int y = y1 + (dy < 0 ? -k : k);
            long x = fdiv(2L * (long(x1) * major + long(dx) * k) + major, 2L * major);
            out.insert({int(x), y});
        }
    }
    return out;
}
// Collects the nonzero pixels, so it shows a drawing only on an image that started at 0 and with a
// nonzero result.
std::set<std::pair<int, int>> drawn(pmap* p) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < p->height; y++)
        for (int x = 0; x < p->width; x++)
            if (ModelGet(p, x, y)) out.insert({x, y});
    return out;
}
}  // namespace

TEST(PmapLine, WorkedExamplesAndExactClipping) {
    struct Case { int x1, y1, x2, y2, w, h; std::set<std::pair<int, int>> pixels; } cases[] = {
        {0, 0, 4, 2, 5, 3, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, 5, 3, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 2, 4, 3, 5, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {-2, -1, 4, 2, 3, 3, {{0, 0}, {1, 1}, {2, 1}}},
        {3, -5, 10, 1, 3, 3, {}},
        {-2, 0, 0, -2, 3, 3, {}},
        {5, 1, 2, 1, 8, 3, {{2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {-3, -3, 3, 3, 2, 2, {{0, 0}, {1, 1}}},
        {1, 1, 1, 1, 3, 3, {{1, 1}}},
    };
    for (const Case& c : cases) {
        PmapPtr p(pmap_create(c.w, c.h, 8, nullptr));
        ASSERT_EQ(p->ops->line(p.get(), c.x1, c.y1, c.x2, c.y2, 0, pmap_Op(12, 0x56)), 0);
        EXPECT_EQ(drawn(p.get()), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
    // Random lines: the clipped line draws exactly the unclipped pixels that
    // fall inside, and a second xor draw restores the image.
    std::mt19937 rng(99);
    for (int k = 0; k < 400; k++) {
        // Ends fall on all sides of the 23 x 17 image as well as inside it, so many lines need
        // clipping at one or both ends.
        int x1 = int(rng() % 60) - 20, y1 = int(rng() % 50) - 15, x2 = int(rng() % 60) - 20, y2 = int(rng() % 50) - 15;
        static const int kDepths[5] = {1, 4, 8, 24, 32};
        int depth = kDepths[k % 5];
        PmapPtr p(pmap_create(23, 17, depth, nullptr));
        // Xor with colour 1 also catches a pixel written twice within one line: it would return to
        // 0 and be missing from the set.
        ASSERT_EQ(p->ops->line(p.get(), x1, y1, x2, y2, 0, pmap_Op(6, 1)), 0);
        std::set<std::pair<int, int>> want;
        for (auto& px : line_model(x1, y1, x2, y2))
            if (px.first >= 0 && px.first < 23 && px.second >= 0 && px.second < 17) want.insert(px);
        ASSERT_EQ(drawn(p.get()), want) << x1 << "," << y1 << " -> " << x2 << "," << y2;
        p->ops->line(p.get(), x1, y1, x2, y2, 0, pmap_Op(6, 1));
        ASSERT_TRUE(drawn(p.get()).empty());
    }
    EXPECT_EQ(pmap_line(nullptr, 0, 0, 1, 1, 0, 24), -1);
}

TEST(PmapLine, PolylineRegion) {
    PmapPtr p(pmap_create(6, 6, 1, nullptr));
    PmapPoint pts[3] = {{0, 0}, {4, 0}, {4, 4}};
    PmapPointGroup g{3, pts};
    PmapPointRuns runs{1, &g};
    ASSERT_EQ(p->ops->region_polyline(p.get(), 1, 1, &runs, 0, pmap_Op(15)), 0);
    // Shifted by 1,1 the path runs from 1,1 to 5,1 to 5,5: five pixels on each leg with the corner
    // shared, so 9.
    EXPECT_EQ(drawn(p.get()).size(), 9u);
    EXPECT_EQ(ModelGet(p.get(), 5, 5), 1u);
    EXPECT_EQ(ModelGet(p.get(), 0, 0), 0u);
}
