// Pins the pixels of every sampling rule: a checksum of today's result of
// each filter, depth and dither on a noisy and a smooth picture, under
// enlargement, reduction, anisotropic scaling, rotation and a flip.  Any
// change to the transform kernels (speed work included) must keep these.
// Run with KV_PRINT_PINNED=1 to print the table again.
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include "raster_test.h"

namespace {
uint64_t checksum(const pmap* p) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) { h ^= (v >> (8 * i)) & 255; h *= 1099511628211ull; }
    };
    mix(uint32_t(p->width));
    mix(uint32_t(p->height));
    for (int y = 0; y < p->height; y++)
        for (int x = 0; x < p->width; x++) mix(ModelGet(p, x, y));
    return h;
}

PmapPtr picture(int depth, bool smooth, const PmapColorMap* map) {
    const int w = 23, h = 17;
    PmapPtr p(pmap_create(w, h, depth, map));
    std::mt19937 rng(1234u + unsigned(depth));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t v;
            if (!smooth) {
                v = rng();
            } else {
                uint32_t r = uint32_t(x * 255 / (w - 1)), g = uint32_t(y * 255 / (h - 1)),
                         b = uint32_t(128 + 127 * std::sin(x * 0.5 + y * 0.3));
                v = depth == 8 ? (r + g) / 2 : (r << 16) | (g << 8) | b;
                if (depth == 1) v = (x * 3 + y * 5) % 7 < 3;
                if (depth == 4) v = uint32_t((x / 3 + y / 2) & 7);
            }
            if (depth < 32) v &= (1u << depth) - 1;
            if (depth == 4) v &= 7;
            if (depth == 32) v &= 0x00FFFFFFu;
            pmap_SetPixel(p.get(), x, y, v);
        }
    return p;
}

struct Xf { const char* name; float a, b, c, d; };
const Xf kXfs[] = {
    {"x2", 2, 0, 0, 2},
    {"x0.37", 0.37f, 0, 0, 0.37f},
    {"x1.6y0.7", 1.6f, 0, 0, 0.7f},
    {"rot17", 0.95630476f, 0.29237170f, -0.29237170f, 0.95630476f},
    {"rot-40x1.3", 0.99586f, -0.83562f, 0.83562f, 0.99586f},
    {"flipx2.5", -2.5f, 0, 0, 1.5f},
};
const uint32_t kFilters[] = {0x100, 0x200, 0x300, 0x110, 0x120, 0x220, 0x310};

std::map<std::string, uint64_t> compute() {
    std::map<std::string, uint64_t> out;
    struct Pic { int depth; const PmapColorMap* map; const char* name; };
    const Pic pics[] = {{1, nullptr, "1"}, {4, nullptr, "4"}, {8, nullptr, "8grey"},
                        {8, pmap_DefaultPalette, "8pal"}, {24, nullptr, "24"}, {32, nullptr, "32"}};
    for (const Pic& pc : pics)
        for (bool smooth : {false, true}) {
            PmapPtr s = picture(pc.depth, smooth, pc.map);
            // Random dithers draw from rand(); only the deterministic ones here.
            std::vector<uint32_t> dithers = {PMAP_DITHER_DEFAULT};
            if (pc.depth <= 8) {
                dithers.push_back(PMAP_DITHER_RECT);
                dithers.push_back(PMAP_DITHER_HEX);
                dithers.push_back(PMAP_DITHER_ERRD4);
                dithers.push_back(PMAP_DITHER_ERRD12);
            }
            for (const Xf& x : kXfs)
                for (uint32_t f : kFilters)
                    for (uint32_t d : dithers) {
                        PmapPtr r(pmap_transform(s.get(), x.a, x.b, x.c, x.d, f | d));
                        char key[96];
                        snprintf(key, sizeof key, "%s%s %s %03x", pc.name, smooth ? "s" : "n", x.name, f | d);
                        out[key] = r ? checksum(r.get()) : 0;
                    }
        }
    return out;
}

// The results of the transforms as first written (nearest, average,
// bilinear and cubic), before any speed work.
const std::map<std::string, uint64_t> kPinned = {
#include "transform_pinned.inc"
};
}  // namespace

TEST(TransformPinned, EveryFilterKeepsItsPixels) {
    std::map<std::string, uint64_t> now = compute();
    if (const char* e = getenv("KV_PRINT_PINNED"); e && *e == '1') {
        for (auto& [k, v] : now) printf("    {\"%s\", 0x%016llxull},\n", k.c_str(), (unsigned long long)v);
        return;
    }
    ASSERT_EQ(now.size(), kPinned.size());
    int bad = 0;
    for (auto& [k, v] : now) {
        auto it = kPinned.find(k);
        ASSERT_NE(it, kPinned.end()) << k;
        if (it->second != v && bad++ < 20) ADD_FAILURE() << k << " changed";
    }
    EXPECT_EQ(bad, 0);
}
