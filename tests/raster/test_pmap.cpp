// The pmap record and its colour maps, the nearest-colour search (cached
// against linear), the dither matrices, the image option word and the
// colour-model conversions.
#include <algorithm>
#include <cstring>
#include <string>
#include <set>
#include "drawing/dr_color.h"
#include "drawing/ob_object.h"
#include "raster/raster.h"
#include "raster_test.h"

TEST(PmapRecord, StridesAndSizes) {
    struct Case { int w, depth, align, stride; } cases[] = {
        {3, 1, 4, 4}, {5, 24, 4, 16}, {3, 1, 1, 1}, {3, 1, 2, 2}, {3, 8, 2, 4}, {7, 4, 1, 4}, {0, 8, 4, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(pmap_RowStride(c.w, c.depth, c.align), c.stride) << c.w << " " << c.depth;
    EXPECT_EQ(pmap_RowStride(3, 8, 3), -1);
    EXPECT_EQ(pmap_CreatePadded(3, 3, 8, 3, nullptr), nullptr);
    // Sizes whose storage does not fit are refused, never wrapped.
    EXPECT_EQ(pmap_create(INT32_MAX, 2, 32, nullptr), nullptr);
    EXPECT_EQ(pmap_create(1 << 20, 1 << 20, 8, nullptr), nullptr);
    EXPECT_EQ(pmap_create(-1, 2, 8, nullptr), nullptr);
    // New pixels are zero: white at depth 1 and in the maps' entry 0.
    PmapPtr p(pmap_create(9, 2, 1, nullptr));
    int r, g, b;
    pmap_PixelRGB(p.get(), 8, 1, &r, &g, &b);
    EXPECT_EQ(r + g + b, 765);
    for (const PmapColorMap* m : {pmap_DefaultPalette, pmap_GreyMap, pmap_MonoMap})
        EXPECT_EQ(m->red[0] + m->green[0] + m->blue[0], 765);
}

TEST(PmapRecord, StandardMapsAreSharedAndCopiesCompare) {
    EXPECT_EQ(pmap_ColorMapCopy(pmap_DefaultPalette), pmap_DefaultPalette);
    pmap_ColorMapFree(pmap_DefaultPalette);
    EXPECT_EQ(pmap_DefaultPalette->red[1 + 42 * 5 + 6 * 6 + 5], 255);
    EXPECT_EQ(pmap_DefaultPalette->green[1 + 6 * 3], 127);
    EXPECT_EQ(pmap_GreyMap->red[200], 55);
    EXPECT_EQ(pmap_ColorMapNew(2, 4), nullptr);
    EXPECT_EQ(pmap_ColorMapNew(1, 0), nullptr);

    std::mt19937 rng(5);
    PmapColorMap* m = pmap_ColorMapNew(1, 4);
    m->red[3] = 9;
    PmapPtr a = RandomPmap(13, 5, 8, rng, m);
    PmapPtr dup(pmap_Duplicate(a.get()));
    EXPECT_EQ(pmap_Equal(a.get(), dup.get()), 1);
    EXPECT_NE(dup->cmap, a->cmap);   // a copy of its own
    dup->cmap->red[3] = 10;
    EXPECT_EQ(pmap_Equal(a.get(), dup.get()), 0);   // same pixels, other map
    pmap_ColorMapFree(m);
    // 32-bit pixels differing only in their first byte are equal.
    PmapPtr c = RandomPmap(4, 4, 32, rng), d(pmap_Duplicate(c.get()));
    d->pixels[0] ^= 0xFF;
    EXPECT_EQ(pmap_Equal(c.get(), d.get()), 1);
    d->pixels[1] ^= 0xFF;
    EXPECT_EQ(pmap_Equal(c.get(), d.get()), 0);
    // A copy keeps the source's row alignment.
    uint8_t* px = static_cast<uint8_t*>(calloc(6 * 3, 1));
    PmapPtr odd(pmap_Wrap(2, 3, 24, px, 6, nullptr));
    PmapPtr odd_copy(pmap_Duplicate(odd.get()));
    EXPECT_EQ(odd_copy->stride, 6);
    EXPECT_EQ(pmap_Equal(odd.get(), odd.get()), 1);
}

// Equal pixels are equal pictures only at the depths the operations know;
// at any other depth (16 bits among them) two pictures are never equal,
// however alike their bytes, while a picture is still itself.
TEST(PmapRecord, EqualOnlyAtKnownDepths) {
    struct Row {
        int depth;
        int want;
    };
    const Row rows[] = {{1, 1}, {4, 1}, {8, 1}, {24, 1}, {32, 1}, {16, 0}, {2, 0}, {12, 0}};
    for (const Row& r : rows) {
        int stride = (5 * r.depth + 31) / 32 * 4;
        uint8_t* pa = static_cast<uint8_t*>(calloc(size_t(stride) * 3, 1));
        uint8_t* pb = static_cast<uint8_t*>(calloc(size_t(stride) * 3, 1));
        for (int i = 0; i < stride * 3; ++i) pa[i] = pb[i] = uint8_t(i * 37 + 11);
        PmapPtr a(pmap_Wrap(5, 3, r.depth, pa, stride, nullptr));
        PmapPtr b(pmap_Wrap(5, 3, r.depth, pb, stride, nullptr));
        ASSERT_TRUE(a && b) << r.depth;
        EXPECT_EQ(pmap_Equal(a.get(), b.get()), r.want) << "depth " << r.depth;
        EXPECT_EQ(pmap_Equal(b.get(), a.get()), r.want) << "depth " << r.depth;
        EXPECT_EQ(pmap_Equal(a.get(), a.get()), 1) << "depth " << r.depth;
    }
}

TEST(PmapNearest, FormulaSearchesAndTies) {
    EXPECT_EQ(pmap_DefaultIndex(0, 0, 0), 1);
    EXPECT_EQ(pmap_DefaultIndex(255, 255, 255), 252);
    EXPECT_EQ(pmap_DefaultIndex(43, 37, 43), 50);
    EXPECT_EQ(pmap_nearest_colour(pmap_GreyMap, 100, 100, 100), 155);
    EXPECT_EQ(pmap_nearest_colour(pmap_GreyMap, -5, -5, -5), 255);
    EXPECT_EQ(pmap_nearest_colour(pmap_GreyMap, 300, 300, 300), 0);
    PmapColorMap* m = pmap_ColorMapNew(1, 8);
    for (int i = 0; i < 8; i++) m->red[i] = m->green[i] = m->blue[i] = uint8_t(i * 30);
    m->red[7] = m->green[7] = m->blue[7] = 90;   // equal to entry 3
    EXPECT_EQ(pmap_nearest_colour(m, 90, 90, 90), 7);
    pmap_ColorMapFree(m);
}

TEST(PmapNearest, CachedSearchAgreesWithLinearOnRandomMaps) {
    std::mt19937 rng(11);
    for (int round = 0; round < 6; round++) {
        int n = 1 + int(rng() % 256);
        PmapColorMap* m = pmap_ColorMapNew(1, n);
        for (int i = 0; i < n; i++) {
            m->red[i] = uint8_t(rng());
            m->green[i] = uint8_t(rng() & 0xF0);
            m->blue[i] = uint8_t(rng());
        }
        ASSERT_EQ(pmap_NearestPrepare(m), 0);
        for (int k = 0; k < 3000; k++) {
            int r = int(rng() % 256), g = int(rng() % 256), b = int(rng() % 256);
            int ci = pmap_nearest_colour(m, r, g, b);
            auto dist = [&](int i) {
                int dr = m->red[i] - r, dg = m->green[i] - g, db = m->blue[i] - b;
                return dr * dr + dg * dg + db * db;
            };
            // The model: the nearest entry, ties to the highest index.
            int li = 0, ld = INT32_MAX;
            for (int i = n - 1; i >= 0; i--) if (dist(i) < ld) { ld = dist(i); li = i; }
            ASSERT_EQ(ci, li) << "round " << round;
        }
        pmap_NearestDone();
        pmap_ColorMapFree(m);    // drops the cache that served it
    }
}

TEST(PmapNearest, TwoNearestForOrderedDither) {
    int f, s, ratio;
    pmap_TwoNearest(pmap_DefaultPalette, 0, 42, 102, &f, &s, &ratio);
    EXPECT_EQ(f, 9);
    EXPECT_EQ(s, 9);
    EXPECT_EQ(ratio, 0);
    // A grey between two grey entries mixes those two, even when nearer
    // coloured entries exist.
    PmapColorMap* m = pmap_ColorMapNew(1, 4);
    const uint8_t cols[4][3] = {{0, 0, 0}, {200, 200, 200}, {100, 110, 100}, {100, 90, 100}};
    for (int i = 0; i < 4; i++) { m->red[i] = cols[i][0]; m->green[i] = cols[i][1]; m->blue[i] = cols[i][2]; }
    pmap_TwoNearest(m, 100, 100, 100, &f, &s, &ratio);
    EXPECT_EQ(std::set<int>({f, s}), std::set<int>({0, 1}));
    EXPECT_GT(ratio, 0);
    EXPECT_LE(ratio, 254);
    pmap_ColorMapFree(m);
}

TEST(PmapMatrices, EveryLevelOnceAndTheHexPatternHolds) {
    // The hexagonal matrix: each half holds every level 1..243 once but
    // for one threshold that stands twice (29 in the first half, at row 3
    // column 2, where 27 would be; 107 in the second, at row 12 column 26,
    // where 187 would be), and row k + 9 is row k turned by 13 (even k) or
    // 14 (odd k) columns but at those two cells.
    EXPECT_EQ(pmap_HexMatrix[3][2], 29);
    EXPECT_EQ(pmap_HexMatrix[12][26], 107);
    const int twice[2] = {29, 107}, never[2] = {27, 187};
    for (int half = 0; half < 2; half++) {
        std::vector<int> seen(256, 0);
        for (int r = 9 * half; r < 9 * half + 9; r++)
            for (int c = 0; c < 27; c++) seen[pmap_HexMatrix[r][c]]++;
        for (int v = 1; v <= 243; v++) {
            const int want = v == twice[half] ? 2 : v == never[half] ? 0 : 1;
            EXPECT_EQ(seen[size_t(v)], want) << "level " << v << " half " << half;
        }
    }
    for (int k = 0; k < 9; k++) {
        int shift = (k & 1) ? 14 : 13;
        for (int c = 0; c < 27; c++) {
            const int from = (c + shift) % 27;
            if ((k + 9 == 12 && c == 26) || (k == 3 && from == 2)) continue;
            EXPECT_EQ(pmap_HexMatrix[k + 9][c], pmap_HexMatrix[k][from]) << k << "," << c;
        }
    }
    // The ordered matrix: 0 twice, 255 never, every other level once.
    std::vector<int> seen(256, 0);
    for (auto& row : pmap_OrderedMatrix) for (uint8_t v : row) seen[v]++;
    EXPECT_EQ(seen[0], 2);
    EXPECT_EQ(seen[255], 0);
    for (int v = 1; v < 255; v++) EXPECT_EQ(seen[size_t(v)], 1) << v;
}

TEST(PmapOptions, ParseAndFormat) {
    struct Case { const char* text; int word; } cases[] = {
        {"", 0}, {",,,", 0}, {"bi", 0x200}, {"repl,avg,errd4", 0x125}, {"errd4,avg,repl", 0x125},
        {"bi,bi", -1}, {"thresh,default", -1}, {"nn,avg", -1}, {"REPL", -1}, {"cub,,mcut4r", 0x309},
    };
    for (const Case& c : cases) {
        char buf[64];
        strcpy(buf, c.text);
        EXPECT_EQ(pmap_parse_options(buf), c.word) << c.text;
    }
    char cut[] = "bi,nn";
    pmap_parse_options(cut);
    EXPECT_EQ(std::string(cut), "bi");
    EXPECT_EQ(std::string(cut + 3), "nn");
    struct Fmt { uint32_t word; const char* text; } fmts[] = {
        {0x111, "repl,nn,thresh"}, {0, ",,"}, {0x505, ",,errd4"}, {0x20A, "bi,,"}, {0x329, "cub,avg,mcut4r"},
    };
    for (const Fmt& f : fmts) EXPECT_STREQ(pmap_format_options(f.word), f.text);
    EXPECT_STREQ(pmap_dither_name(8), "mcut");
    EXPECT_STREQ(pmap_dither_name(0), "");
    EXPECT_EQ(pmap_dither_mode("default"), 0);
    EXPECT_EQ(pmap_dither_mode("Hex"), -1);
}

TEST(PmapColourModels, Conversions) {
    EXPECT_EQ(pmap_RgbToCmyk(255, 0, 0), 0x00FFFF00u);
    EXPECT_EQ(pmap_RgbToCmyk(0, 0, 0), 0xFF000000u);
    EXPECT_EQ(pmap_CmykToRgb(100, 0, 0, 200), (55u << 16) | (55u << 24));
    EXPECT_EQ(rgb_to_hsv(255, 0, 0), 359u | (255u << 16) | (255u << 24));
    EXPECT_EQ(hsv_to_rgb(359, 255, 255), 255u << 8);
    EXPECT_EQ(rgb_to_hsv(128, 128, 128) & 0xFFFFFF, 0u);
    EXPECT_EQ(hsv_to_rgb(77, 0, 90), (90u << 8) | (90u << 16) | (90u << 24));
    EXPECT_EQ(hsv_to_rgb(420, 200, 200), hsv_to_rgb(60, 200, 200));
    EXPECT_EQ(pmap_Grey(255, 0, 0), 76);
    EXPECT_EQ(pmap_RgbToCmy(10, 20, 30), 245u | (225u << 8) | (235u << 16));
    // Pure colours come back from the HSV round trip.
    for (uint32_t rgb : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu, 0x000000u}) {
        int r = int(rgb >> 16) & 255, g = int(rgb >> 8) & 255, b = int(rgb) & 255;
        uint32_t hsv = rgb_to_hsv(r, g, b);
        uint32_t back = hsv_to_rgb(int(hsv & 0xFFFF), int(hsv >> 16) & 255, int(hsv >> 24));
        EXPECT_EQ(back, (uint32_t(r) << 8) | (uint32_t(g) << 16) | (uint32_t(b) << 24)) << std::hex << rgb;
    }
    // The matrix transforms keep black black and stay within a byte.
    EXPECT_EQ(pmap_MatrixRgb(0, 0, 0), 0u);
    EXPECT_EQ(pmap_MatrixCurveRgb(0, 0, 0), 0u);
}

// The colour values of drawing objects convert between models by the same
// formulas (the drawing model keeps its own copies, below the raster
// library): every hue of two turns and a spread of saturations and values,
// and every colour on a grid of 5 a component, both ways and through CMYK.
TEST(PmapColourModels, DrawingColoursConvertByTheSameFormulas) {
    for (int hue = 0; hue < 720; hue++)
        for (int s : {0, 1, 7, 59, 128, 254, 255})
            for (int v : {0, 1, 90, 200, 255})
                ASSERT_EQ(clr_HsvToRgbWord(unsigned(hue), unsigned(s), unsigned(v)), hsv_to_rgb(hue, s, v))
                    << hue << " " << s << " " << v;
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5) {
                ASSERT_EQ(clr_RgbToHsvWord(unsigned(r), unsigned(g), unsigned(b)), rgb_to_hsv(r, g, b)) << r << " " << g << " " << b;
                ASSERT_EQ(clr_RgbToCmykWord(unsigned(r), unsigned(g), unsigned(b)), pmap_RgbToCmyk(r, g, b));
                ASSERT_EQ(clr_CmykToRgbWord(unsigned(r), unsigned(g), unsigned(b), unsigned((r + b) & 255)),
                          pmap_CmykToRgb(r, g, b, (r + b) & 255));
            }
    // A colour set as HSV draws as the pure colour it names.
    ColorValue red{};
    clr_SetHSV(&red, 359, 255, 255);
    uint8_t r, g, b;
    ASSERT_EQ(clr_ToRGB(&red, &r, &g, &b), 0);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
}

// The attribute dump of drawing objects names both qualities by the option
// word's texts once the raster library has started.
TEST(PmapOptions, AttributeDumpNamesTheQualities) {
    raster_Init();
    AttrSet* set = ob_AttrSetNew(nullptr);
    ASSERT_TRUE(set);
    FILE* f = tmpfile();
    ASSERT_EQ(ob_AttrSetDump(f, set), 0);
    std::vector<uint8_t> bytes = FileBytes(f);
    fclose(f);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("Quality: scale = 111 (repl,nn,thresh), conversion = 1 (thresh)\n"), std::string::npos) << text;
    ob_AttrSetFree(set);
}
