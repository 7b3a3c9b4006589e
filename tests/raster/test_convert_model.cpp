// Depth conversion against a model: every converter to 8, 4 and 1 bit, in
// every dither mode, from every source depth, written here a second time
// from the conversion rules alone (source colours, darkness, thresholds,
// the two matrices, error diffusion with its rows, guards, weights and
// alternating rows) and compared byte for byte over random pictures of odd
// sizes, rectangles inside larger pictures on both sides, and one-pixel
// rows and columns.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "raster_test.h"

namespace {
struct Colour { int r, g, b; };

// The colour of a source pixel, read from the raw bits.
Colour model_colour(const pmap* s, int x, int y) {
    uint32_t v = ModelGet(s, x, y);
    switch (s->depth) {
    case 32: return {int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255)};   // bytes 3, 2, 1
    case 24: return {int(v >> 16), int((v >> 8) & 255), int(v & 255)};         // bytes 0, 1, 2
    case 8: {
        const PmapColorMap* m = s->cmap ? s->cmap : pmap_GreyMap;
        return {m->red[v], m->green[v], m->blue[v]};
    }
    case 4: return {(v & 4) ? 255 : 0, (v & 2) ? 255 : 0, (v & 1) ? 255 : 0};
    default: return v ? Colour{0, 0, 0} : Colour{255, 255, 255};
    }
}

int darkness(Colour c) { return 255 - (3 * c.r + 6 * c.g + c.b) / 10; }
int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Raw writes, straight into the bytes.
void put_bits(pmap* d, int x, int y, uint32_t v, uint32_t keep_mask) {
    uint8_t* row = d->pixels + int64_t(y + d->yoff) * d->stride;
    int64_t bit = int64_t(x + d->xoff) * d->depth;
    for (int i = 0; i < d->depth; i++) {
        int64_t b = bit + i;
        int shift = d->depth - 1 - i;
        if ((keep_mask >> shift) & 1) continue;
        uint8_t m = uint8_t(0x80 >> (b & 7));
        if ((v >> shift) & 1) row[b >> 3] |= m; else row[b >> 3] &= uint8_t(~m);
    }
}

// Error rows: `ch` values an entry, `off` guard entries at each end.
struct Rows {
    int ch, off, w;
    std::vector<int16_t> row[3];
    Rows(int channels, int mode, int width) : ch(channels), off(mode == 7 ? 2 : 1), w(width) {
        for (auto& r : row) r.assign(size_t((width + 2 * off) * channels), 0);
    }
    int16_t& at(int r, int j, int c) { return row[r][size_t((j + off) * ch + c)]; }
    void add(int r, int j, int c, int v) { at(r, j, c) = int16_t(at(r, j, c) + v); }
    void rotate() {
        std::swap(row[0], row[1]);
        std::swap(row[1], row[2]);   // the former current row, cleared, becomes the last
        std::fill(row[2].begin(), row[2].end(), int16_t(0));
    }
    // Passes error e of channel c at column j; dir is +1 or -1; `own4`
    // selects the 1-bit "errd4" shares (7/16 below, 5/16 ahead).
    void spread(int mode, int e, int j, int c, int dir, int k6, int j2, bool own4) {
        switch (mode) {
        case 4: add(1, j, c, e); break;
        case 5: {
            int a = (7 * e) >> 4, b = e >> 3;
            if (own4) { add(1, j, c, a); add(0, j + dir, c, a - b); }
            else { add(0, j + dir, c, a); add(1, j, c, a - b); }
            add(1, j - dir, c, a - 2 * b);
            add(1, j + dir, c, a - 3 * b);
            break;
        }
        case 6:
            add(0, j + dir, c, (e * ((k6 + 14) >> 1)) >> 4);
            add(1, j, c, (e * ((10 - k6) >> 1)) >> 4);
            add(1, j - dir, c, (e * ((j2 + 6) >> 1)) >> 4);
            add(1, j + dir, c, (e * ((2 - j2) >> 1)) >> 4);
            break;
        case 7: {
            int w1 = (6 * e) >> 5, w2 = w1 >> 1, w3 = w2 >> 2, w4 = w2 - w3;
            add(0, j + dir, c, w1); add(0, j + 2 * dir, c, w2);
            add(1, j - 2 * dir, c, w4); add(1, j - dir, c, w2); add(1, j, c, w1);
            add(1, j + dir, c, w2); add(1, j + 2 * dir, c, w4);
            add(2, j - 2 * dir, c, w3); add(2, j - dir, c, w3); add(2, j, c, w2);
            add(2, j + dir, c, w3); add(2, j + 2 * dir, c, w3);
            break;
        }
        }
    }
};

bool diffusing(int mode) { return mode >= 4 && mode <= 7; }

void model_convert(pmap* d, int dx, int dy, int w, int h, int mode, const pmap* s, int sx, int sy) {
    const PmapColorMap* dm = d->cmap ? d->cmap : pmap_GreyMap;
    auto src = [&](int i, int j) { return model_colour(s, sx + j, sy + i); };
    if (!diffusing(mode)) {
        for (int i = 0; i < h; i++)
            for (int j = 0; j < w; j++) {
                Colour c = src(i, j);
                if (d->depth == 8) {
                    put_bits(d, dx + j, dy + i, uint32_t(pmap_LookupIndex(dm, c.r, c.g, c.b)), 0);
                } else if (d->depth == 4) {
                    int t = mode == 2 ? pmap_OrderedMatrix[i % 16][j % 16] : mode == 3 ? pmap_HexMatrix[i % 18][j % 27] : 127;
                    put_bits(d, dx + j, dy + i, uint32_t((c.r > t ? 4 : 0) | (c.g > t ? 2 : 0) | (c.b > t ? 1 : 0)), 8);
                } else {
                    int k = darkness(c);
                    bool black = mode == 1 ? k > 127
                               : mode == 2 ? pmap_OrderedMatrix[i % 16][j % 16] < k
                                           : pmap_HexMatrix[i % 18][j % 27] < k;
                    put_bits(d, dx + j, dy + i, black ? 1 : 0, 0);
                }
            }
        return;
    }
    const int ch = d->depth == 1 ? 1 : 3;
    Rows rows(ch, mode, w);
    for (int i = 0; i < h; i++) {
        // Rows alternate, except in conversions to 4 bits.
        int dir = (d->depth != 4 && (i & 1)) ? -1 : 1;
        for (int n = 0; n < w; n++) {
            int j = dir > 0 ? n : w - 1 - n;
            Colour c = src(i, j);
            int in[3] = {c.r, c.g, c.b};
            if (ch == 1) in[0] = darkness(c);
            int tot[3], cl[3], level[3] = {0, 0, 0};
            for (int k = 0; k < ch; k++) {
                tot[k] = in[k] + rows.at(0, j, k);
                cl[k] = clamp255(tot[k]);
            }
            if (d->depth == 8) {
                int idx = pmap_LookupIndex(dm, cl[0], cl[1], cl[2]);
                put_bits(d, dx + j, dy + i, uint32_t(idx), 0);
                level[0] = dm->red[idx]; level[1] = dm->green[idx]; level[2] = dm->blue[idx];
            } else if (d->depth == 4) {
                int bits = 0;
                for (int k = 0; k < 3; k++)
                    if (cl[k] > 127) { bits |= 4 >> k; level[k] = 255; }
                put_bits(d, dx + j, dy + i, uint32_t(bits), 8);
            } else {
                bool black = cl[0] > 127;
                put_bits(d, dx + j, dy + i, black ? 1 : 0, 0);
                level[0] = black ? 255 : 0;
            }
            int k6 = 0, j2 = 0;
            if (mode == 6) { k6 = rand() % 6; j2 = rand() % 2; }
            for (int k = 0; k < ch; k++) {
                int e = int16_t(tot[k] - level[k]);   // excess + clamped - written
                rows.at(0, j, k) = int16_t(e);
                rows.spread(mode, e, j, k, dir, k6, j2, d->depth == 1);
            }
        }
        rows.rotate();
    }
}

PmapColorMap* random_map(int count, std::mt19937& rng) {
    PmapColorMap* m = pmap_ColorMapNew(1, count);
    for (int i = 0; i < count; i++) {
        m->red[i] = uint8_t(rng());
        m->green[i] = uint8_t(rng());
        m->blue[i] = uint8_t(rng());
    }
    return m;
}

// A random source; 8-bit indices stay inside the map.
PmapPtr random_source(int w, int h, int depth, const PmapColorMap* map, std::mt19937& rng) {
    PmapPtr p = RandomPmap(w, h, depth, rng, map);
    if (depth == 8) {
        int count = map ? map->count : 256;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) pmap_RowPtr(p.get(), y)[x] = uint8_t(pmap_RowPtr(p.get(), y)[x] % count);
    }
    return p;
}
}  // namespace

TEST(PmapConvertModel, EveryConverterEveryModeAgainstTheRules) {
    std::mt19937 rng(20261217);
    PmapColorMap* src_map = random_map(256, rng);
    PmapColorMap* small_map = random_map(7, rng);
    struct Size { int w, h; } sizes[] = {{1, 1}, {1, 9}, {9, 1}, {13, 7}, {33, 20}};
    const int kDst[] = {8, 4, 1};
    int compared = 0;
    for (int dd : kDst)
        for (int sd : {1, 4, 8, 24, 32}) {
            if (sd == dd && dd != 8) continue;   // equal depths are plain copies
            for (int mode = 0; mode < 16; mode++)
                for (const Size& sz : sizes) {
                    // Destination and source maps: a map of its own for an
                    // 8-bit source (none for every third, read as grey), and
                    // the default palette, a random map or a map of 7 colours
                    // for an 8-bit destination.
                    const PmapColorMap* smap = sd == 8 && mode % 3 != 0 ? src_map : nullptr;
                    const PmapColorMap* dmap = nullptr;
                    if (dd == 8) dmap = mode % 3 == 0 ? pmap_DefaultPalette : mode % 3 == 1 ? src_map : small_map;
                    if (dd == 8 && sd == 8 && pmap_ColorMapEqual(smap ? smap : pmap_GreyMap, dmap)) dmap = small_map;
                    // The rectangle lies inside larger pictures, at offsets.
                    int ox = int(rng() % 5), oy = int(rng() % 4), px = int(rng() % 6), py = int(rng() % 3);
                    PmapPtr s = random_source(sz.w + px + 2, sz.h + py + 1, sd, smap, rng);
                    PmapPtr d = RandomPmap(sz.w + ox + 3, sz.h + oy + 2, dd, rng, dmap);
                    PmapPtr want(pmap_CopyRect(d.get(), 0, 0, d->width, d->height));
                    srand(unsigned(mode * 7 + sz.w));
                    ASSERT_EQ(d->ops->convert_copy(d.get(), ox, oy, sz.w, sz.h, uint32_t(mode), s.get(), px, py), 0);
                    srand(unsigned(mode * 7 + sz.w));
                    model_convert(want.get(), ox, oy, sz.w, sz.h, mode, s.get(), px, py);
                    ASSERT_EQ(pmap_Equal(d.get(), want.get()), 1)
                        << "to " << dd << " from " << sd << " mode " << mode << " size " << sz.w << "x" << sz.h;
                    compared++;
                }
        }
    EXPECT_GT(compared, 0);
    pmap_ColorMapFree(src_map);
    pmap_ColorMapFree(small_map);
}

// The worked cases of the conversions to 1 and 4 bits.
TEST(PmapConvertModel, WorkedCasesOfTheOneAndFourBitRules) {
    struct Case { int r, g, b, mode, depth; uint32_t want; } cases[] = {
        // White is white and black is black in every mode.
        {255, 255, 255, 0, 1, 0}, {255, 255, 255, 2, 1, 0}, {255, 255, 255, 5, 1, 0}, {255, 255, 255, 7, 1, 0},
        {0, 0, 0, 0, 1, 1}, {0, 0, 0, 3, 1, 1}, {0, 0, 0, 4, 1, 1}, {0, 0, 0, 6, 1, 1},
        // Mid grey (darkness 127) is white under the threshold.
        {128, 128, 128, 1, 1, 0},
        // Red: darkness 179, the nibble 4 under the threshold and matrices.
        {255, 0, 0, 1, 1, 1}, {255, 0, 0, 0, 4, 4}, {255, 0, 0, 1, 4, 4}, {255, 0, 0, 2, 4, 4}, {255, 0, 0, 3, 4, 4},
    };
    for (const Case& c : cases) {
        PmapPtr s(pmap_create(1, 1, 24, nullptr));
        s->pixels[0] = uint8_t(c.r); s->pixels[1] = uint8_t(c.g); s->pixels[2] = uint8_t(c.b);
        PmapPtr d(pmap_convert_depth(s.get(), c.depth, c.mode));
        ASSERT_TRUE(d);
        EXPECT_EQ(pmap_GetPixel(d.get(), 0, 0), c.want) << c.r << "," << c.g << "," << c.b << " mode " << c.mode;
    }
    // A rectangle starting at picture row 5 starts the matrix at its row 0:
    // two halves converted apart differ from the whole converted at once.
    PmapPtr grey(pmap_create(16, 10, 24, nullptr));
    memset(grey->pixels, 128, size_t(grey->stride) * 10);
    PmapPtr whole(pmap_create(16, 10, 1, nullptr)), halves(pmap_create(16, 10, 1, nullptr));
    ASSERT_EQ(whole->ops->convert_copy(whole.get(), 0, 0, 16, 10, PMAP_DITHER_RECT, grey.get(), 0, 0), 0);
    ASSERT_EQ(halves->ops->convert_copy(halves.get(), 0, 0, 16, 5, PMAP_DITHER_RECT, grey.get(), 0, 0), 0);
    ASSERT_EQ(halves->ops->convert_copy(halves.get(), 0, 5, 16, 5, PMAP_DITHER_RECT, grey.get(), 0, 5), 0);
    for (int x = 0; x < 16; x++)
        EXPECT_EQ(pmap_GetPixel(halves.get(), x, 5), pmap_OrderedMatrix[0][x] < 127 ? 1u : 0u) << x;
    EXPECT_EQ(pmap_Equal(whole.get(), halves.get()), 0);
}

// Ties of the median cut's axis: equal red and green extents cut along
// red; equal green and blue extents, longer than red, along green.  The
// palette names the boxes from the one made last.
TEST(PmapConvertModel, MedianCutAxisTies) {
    struct Case { uint8_t px[4][3]; uint8_t want[3][3]; } cases[] = {
        {{{0, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 0}}, {{0, 255, 0}, {255, 255, 0}, {0, 0, 0}}},
        {{{0, 0, 0}, {0, 255, 255}, {0, 0, 255}, {0, 0, 255}}, {{0, 0, 255}, {0, 255, 255}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        PmapPtr p(pmap_create(2, 2, 24, nullptr));
        for (int k = 0; k < 4; k++) memcpy(pmap_RowPtr(p.get(), k / 2) + 3 * (k % 2), c.px[k], 3);
        PmapColorMap* m = pmap_median_cut(p.get());
        ASSERT_TRUE(m);
        ASSERT_EQ(m->count, 3);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(m->red[k], c.want[k][0]) << k;
            EXPECT_EQ(m->green[k], c.want[k][1]) << k;
            EXPECT_EQ(m->blue[k], c.want[k][2]) << k;
        }
        pmap_ColorMapFree(m);
    }
    // "mcut" from an 8-bit picture keeps to the current palette.
    std::mt19937 rng(12);
    PmapPtr s = random_source(9, 5, 8, pmap_GreyMap, rng);
    PmapPtr d(pmap_convert_depth(s.get(), 8, PMAP_DITHER_MCUT));
    ASSERT_TRUE(d);
    EXPECT_EQ(pmap_ColorMapEqual(d->cmap, pmap_CurrentPalette()), 1);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 9; x++) {
            Colour c = model_colour(s.get(), x, y);
            ASSERT_EQ(int(pmap_GetPixel(d.get(), x, y)), pmap_LookupIndex(pmap_CurrentPalette(), c.r, c.g, c.b));
        }
    EXPECT_EQ(pmap_convert_depth(nullptr, 8, 0), nullptr);
}
