// Helpers of the raster tests: random pmaps with a fixed seed, a pixel
// model independent of the library's own access code, and temporary files.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>
#include "raster/pmap.h"

struct PmapDeleter { void operator()(pmap* p) const { pmap_Free(p); } };
using PmapPtr = std::unique_ptr<pmap, PmapDeleter>;

// Reads a raw pixel value straight from the bytes (big-endian bit strings).
inline uint32_t ModelGet(const pmap* p, int x, int y) {
    const uint8_t* row = p->pixels + int64_t(y + p->yoff) * p->stride;
    int64_t bit = int64_t(x + p->xoff) * p->depth;
    uint64_t v = 0;
    for (int i = 0; i < p->depth; i++) {
        int64_t b = bit + i;
        v = (v << 1) | ((row[b >> 3] >> (7 - (b & 7))) & 1);
    }
    return uint32_t(v);
}

inline void FillRandom(pmap* p, std::mt19937& rng) {
    for (int y = 0; y < p->height; y++) {
        uint8_t* row = p->pixels + int64_t(y) * p->stride;
        for (int k = 0; k < p->stride; k++) row[k] = uint8_t(rng());
    }
}

inline PmapPtr RandomPmap(int w, int h, int depth, std::mt19937& rng, const PmapColorMap* map = nullptr) {
    PmapPtr p(pmap_create(w, h, depth, map));
    if (p) FillRandom(p.get(), rng);
    return p;
}

inline std::vector<uint8_t> FileBytes(FILE* f) {
    std::vector<uint8_t> v;
    fflush(f);
    long pos = ftell(f);
    rewind(f);
    int c;
    while ((c = fgetc(f)) != EOF) v.push_back(uint8_t(c));
    fseek(f, pos, SEEK_SET);
    return v;
}

inline FILE* TempWith(const std::vector<uint8_t>& bytes) {
    FILE* f = tmpfile();
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    return f;
}
