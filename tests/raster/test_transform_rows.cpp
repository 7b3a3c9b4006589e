// The transform's row kernels against the per-pixel transform they replace
// (kept as a model in transform_model.inc): every depth, sampling rule and
// dither over a table of sizes (1-pixel and odd ones), factors near 1,
// enlargements, huge reductions, flips and rotations at many angles, on
// whole pictures and on rectangles inside them.  The results must be the
// same bytes, padding included.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "raster_test.h"

#include "transform_model.inc"

namespace {
using Fn = pmap* (*)(const pmap*, int, int, int, int, float, float, float, float, uint32_t);

Fn library_fn(int depth) {
    switch (depth) {
    case 1: return pmap_transform1;
    case 4: return pmap_transform4;
    case 8: return pmap_transform8;
    case 24: return pmap_transform24;
    default: return pmap_transform32;
    }
}

Fn model_fn(int depth) {
    switch (depth) {
    case 1: return transform_model::transform<1>;
    case 4: return transform_model::transform<4>;
    case 8: return transform_model::transform<8>;
    case 24: return transform_model::transform<24>;
    default: return transform_model::transform<32>;
    }
}

// A picture with both noise and smooth areas, so that averages and
// interpolations meet every kind of neighbour.
PmapPtr source(int w, int h, int depth, std::mt19937& rng) {
    PmapPtr p(pmap_create(w, h, depth, depth == 8 ? pmap_DefaultPalette : nullptr));
    FillRandom(p.get(), rng);
    if (depth == 24 || depth == 32)
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w / 2; x++) {
                uint8_t* q = pmap_RowPtr(p.get(), y) + x * (depth / 8);
                for (int k = depth == 32 ? 1 : 0; k < depth / 8; k++) q[k] = uint8_t((x * 37 + y * 11 + k * 50) & 255);
            }
    return p;
}

std::string same_bytes(const pmap* a, const pmap* b) {
    if (!a || !b) return a == b ? "" : "one side refused";
    if (a->width != b->width || a->height != b->height || a->depth != b->depth || a->stride != b->stride)
        return "size " + std::to_string(a->width) + "x" + std::to_string(a->height) + " against " +
               std::to_string(b->width) + "x" + std::to_string(b->height);
    if (a->cmap != b->cmap) return "colour map";
    for (int y = 0; y < a->height; y++) {
        const uint8_t* p = pmap_RowPtr(a, y);
        const uint8_t* q = pmap_RowPtr(b, y);
        for (int i = 0; i < a->stride; i++)
            if (p[i] != q[i]) return "row " + std::to_string(y) + " byte " + std::to_string(i);
    }
    return "";
}

struct Matrix { float a, b, c, d; };

std::vector<Matrix> matrices() {
    std::vector<Matrix> m = {
        {1, 0, 0, 1},       {0.37f, 0, 0, 0.37f}, {0.5f, 0, 0, 0.5f}, {0.99f, 0, 0, 0.99f}, {1.01f, 0, 0, 1.01f},
        {2, 0, 0, 2},       {3.3f, 0, 0, 1.7f},   {0.3f, 0, 0, 2.5f}, {2.5f, 0, 0, 0.3f},   {-1, 0, 0, 1},
        {1, 0, 0, -1},      {-0.6f, 0, 0, -0.6f}, {-2, 0, 0, 2},      {1, 0, 0.5f, 1},      {1.2f, 0.3f, 0, 0.8f},
    };
    for (float deg : {1.f, 17.f, 30.f, 44.9f, 45.f, 60.f, 90.f, 100.f, 135.f, 180.f, 200.f, 270.f, 333.f})
        for (float k : {1.f, 0.6f, 1.7f}) {
            float r = float(deg * M_PI / 180);
            m.push_back({k * std::cos(r), k * std::sin(r), -k * std::sin(r), k * std::cos(r)});
        }
    return m;
}

// Reductions field, enlargements field and dither.
const uint32_t kOpts[] = {0x110, 0x100, 0x120, 0x200, 0x220, 0x300, 0x125, 0x203, 0x217};

// Runs the library and the model on the same call and reports the first
// difference.
void expect_same(const pmap* s, int depth, int x, int y, int w, int h, const Matrix& m, uint32_t opts) {
    srand(11);
    PmapPtr got(library_fn(depth)(s, x, y, w, h, m.a, m.b, m.c, m.d, opts));
    srand(11);
    PmapPtr want(model_fn(depth)(s, x, y, w, h, m.a, m.b, m.c, m.d, opts));
    std::string diff = same_bytes(got.get(), want.get());
    EXPECT_EQ(diff, "") << "depth " << depth << " rect " << x << "," << y << " " << w << "x" << h << " matrix " << m.a
                        << " " << m.b << " " << m.c << " " << m.d << " opts 0x" << std::hex << opts;
}
}  // namespace

TEST(TransformRows, SameBytesAsThePerPixelWalk) {
    std::mt19937 rng(2026);
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {13, 7}, {31, 23}, {64, 5}};
    const std::vector<Matrix> ms = matrices();
    for (int depth : {1, 4, 8, 24, 32})
        for (const auto& sz : sizes) {
            PmapPtr s = source(sz[0], sz[1], depth, rng);
            for (const Matrix& m : ms)
                for (uint32_t opts : kOpts) expect_same(s.get(), depth, 0, 0, sz[0], sz[1], m, opts);
        }
}

TEST(TransformRows, RectanglesInsideLargerPictures) {
    // The rectangle stops short of the picture's right and bottom edges, or
    // reaches them, so that row kernels reading whole words meet both.
    std::mt19937 rng(7);
    const int rects[][4] = {{3, 2, 31, 23}, {0, 0, 40, 30}, {9, 5, 31, 25}, {39, 29, 1, 1}, {38, 0, 2, 30}};
    const Matrix ms[] = {{0.37f, 0, 0, 0.37f}, {2, 0, 0, 2}, {1.01f, 0, 0, 0.99f}, {0.96f, 0.29f, -0.29f, 0.96f},
                         {-1.5f, 0, 0, 1.5f}};
    for (int depth : {8, 24, 32}) {
        PmapPtr s = source(40, 30, depth, rng);
        for (const auto& r : rects)
            for (const Matrix& m : ms)
                for (uint32_t opts : kOpts) expect_same(s.get(), depth, r[0], r[1], r[2], r[3], m, opts);
    }
}

TEST(TransformRows, HugeReductionsAndLongStrips) {
    // Boxes of tens of thousands of pixels (past the kernels' fast division),
    // a reduction to one pixel, and one-pixel-wide strips scaled both ways.
    std::mt19937 rng(99);
    struct Case { int w, h; Matrix m; };
    const Case cases[] = {
        {600, 400, {0.004f, 0, 0, 0.004f}}, {600, 400, {0.01f, 0, 0, 0.02f}}, {600, 400, {0.0017f, 0, 0, 0.0025f}},
        {300, 200, {0.05f, 0, 0, 0.05f}},   {300, 1, {0.1f, 0, 0, 3}},        {1, 300, {3, 0, 0, 0.1f}},
        {300, 200, {0.05f, 0.02f, -0.02f, 0.05f}}, {257, 3, {16.f, 0, 0, 16.f}},
    };
    for (int depth : {8, 24, 32})
        for (const Case& c : cases) {
            PmapPtr s = source(c.w, c.h, depth, rng);
            for (uint32_t opts : {0x110u, 0x120u, 0x200u, 0x300u})
                expect_same(s.get(), depth, 0, 0, c.w, c.h, c.m, opts);
        }
}

TEST(TransformRows, WeightsAndBoxSumsAtTheirLimits) {
    // Interpolation weights at the edge of their 16-bit form (least
    // denominators 257 and 259, 267 on both axes, and 500, where 16 bits
    // would miss a whole number) and box sums at the
    // edge of their 16-bit and packed forms (257 rows of 32 and of 33
    // columns, 258 rows of 32, 300 rows of 10), on noise and on white,
    // where every sum is largest.
    std::mt19937 rng(5);
    struct Case { int w, h; Matrix m; };
    const Case cases[] = {
        {256, 256, {257.f / 256, 0, 0, 257.f / 256}}, {256, 256, {259.f / 256, 0, 0, 259.f / 256}},
        {600, 400, {1.3337f, 0, 0, 1.3337f}},         {256, 9, {259.f / 256, 0, 0, 3}},
        {499, 30, {500.f / 499, 0, 0, 2}},
        {32, 257, {1.f / 32, 0, 0, 0.0038f}},          {33, 257, {1.f / 33, 0, 0, 0.0038f}},
        {32, 258, {1.f / 32, 0, 0, 0.0038f}},          {70, 600, {0.1f, 0, 0, 0.0017f}},
    };
    for (int depth : {24, 32})
        for (const Case& c : cases)
            for (bool white : {false, true}) {
                PmapPtr s = source(c.w, c.h, depth, rng);
                if (white) memset(s->pixels, 0xFF, size_t(s->stride) * size_t(c.h));
                for (uint32_t opts : {0x120u, 0x200u}) expect_same(s.get(), depth, 0, 0, c.w, c.h, c.m, opts);
            }
}
