// pmap_core.cpp - the pmap record, its colour maps and the three standard
// maps, pixel access helpers, the current palette with the nearest-colour
// search and its inverse colour map, the error rows of the dithers, and the
// two dither matrices.
//
// Invariants: every constructor checks its sizes in 64 bits and refuses a
// row stride or a storage size that does not fit (kPmapMaxBytes); a failed
// constructor frees what it allocated.  The inverse colour map serves one
// map at a time and is dropped before the map it serves can be freed.
#include "raster/pmap.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>
#include "core/util_str.h"
#include "raster/pmap_internal.h"

// ---- standard maps ------------------------------------------------------------------------------
namespace {
struct StdMap {
    uint8_t r[256], g[256], b[256];
    PmapColorMap map;
};
StdMap g_default, g_grey, g_mono;

const uint8_t kRB[6] = {0, 51, 102, 153, 204, 255};
const uint8_t kG[7] = {0, 42, 85, 127, 170, 212, 255};

bool init_maps() {
    for (int i = 0; i < 256; i++) g_default.r[i] = g_default.g[i] = g_default.b[i] = 255;
    for (int ri = 0; ri < 6; ri++)
        for (int gi = 0; gi < 7; gi++)
            for (int bi = 0; bi < 6; bi++) {
                int e = 1 + 42 * ri + 6 * gi + bi;
                g_default.r[e] = kRB[ri];
                g_default.g[e] = kG[gi];
                g_default.b[e] = kRB[bi];
            }
    g_default.map = {1, 256, g_default.r, g_default.g, g_default.b};
    for (int i = 0; i < 256; i++) g_grey.r[i] = g_grey.g[i] = g_grey.b[i] = uint8_t(255 - i);
    g_grey.map = {1, 256, g_grey.r, g_grey.g, g_grey.b};
    g_mono.r[0] = g_mono.g[0] = g_mono.b[0] = 255;
    g_mono.r[1] = g_mono.g[1] = g_mono.b[1] = 0;
    g_mono.map = {1, 2, g_mono.r, g_mono.g, g_mono.b};
    return true;
}
const bool g_maps_ready = init_maps();
}  // namespace

PmapColorMap* const pmap_DefaultPalette = &g_default.map;
PmapColorMap* const pmap_GreyMap = &g_grey.map;
PmapColorMap* const pmap_MonoMap = &g_mono.map;

bool pmap_IsStandardMap(const PmapColorMap* m) {
    (void)g_maps_ready;
    return m == pmap_DefaultPalette || m == pmap_GreyMap || m == pmap_MonoMap;
}

// ---- colour maps --------------------------------------------------------------------------------
static const PmapColorMap* g_palette_map = nullptr;   // current palette (null: default)

PmapColorMap* pmap_ColorMapNew(int kind, int count) {
    if (kind != 1 || count < 1) return nullptr;
    auto* m = static_cast<PmapColorMap*>(calloc(1, sizeof(PmapColorMap)));
    if (!m) return nullptr;
    m->kind = 1;
    m->count = count;
    m->red = static_cast<uint8_t*>(calloc(size_t(count), 1));
    m->green = static_cast<uint8_t*>(calloc(size_t(count), 1));
    m->blue = static_cast<uint8_t*>(calloc(size_t(count), 1));
    if (!m->red || !m->green || !m->blue) {
        free(m->red);
        free(m->green);
        free(m->blue);
        free(m);
        return nullptr;
    }
    return m;
}

int pmap_ColorMapFree(PmapColorMap* m) {
    if (!m || pmap_IsStandardMap(m) || m == g_palette_map) return 0;
    extern void pmap_NearestForget(const PmapColorMap* m);
    pmap_NearestForget(m);
    free(m->red);
    free(m->green);
    free(m->blue);
    free(m);
    return 0;
}

int pmap_ColorMapEqual(const PmapColorMap* a, const PmapColorMap* b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    if (a->kind != b->kind || a->count != b->count) return 0;
    if (a->red == b->red && a->green == b->green && a->blue == b->blue) return 1;
    size_t n = size_t(a->count);
    return memcmp(a->red, b->red, n) == 0 && memcmp(a->green, b->green, n) == 0 &&
           memcmp(a->blue, b->blue, n) == 0;
}

PmapColorMap* pmap_ColorMapCopy(const PmapColorMap* m) {
    if (!m) return nullptr;
    if (pmap_IsStandardMap(m)) return const_cast<PmapColorMap*>(m);
    PmapColorMap* c = pmap_ColorMapNew(m->kind, m->count);
    if (!c) return nullptr;
    memcpy(c->red, m->red, size_t(m->count));
    memcpy(c->green, m->green, size_t(m->count));
    memcpy(c->blue, m->blue, size_t(m->count));
    return c;
}

void pmap_OneBitFromColours(int grey0, int grey1, uint8_t set[2]) {
    if (grey0 != grey1) {
        set[0] = grey0 < grey1;
        set[1] = grey1 < grey0;
    } else {
        set[0] = set[1] = grey0 < 128;
    }
}

// ---- record -------------------------------------------------------------------------------------
int32_t pmap_RowStride(int32_t width, int depth, int align) {
    if (width < 0 || depth <= 0) return -1;
    int64_t bits = int64_t(width) * depth;
    int64_t s;
    switch (align) {
    case 1: s = (bits + 7) / 8; break;
    case 2: s = ((bits + 15) / 8) & ~int64_t(1); break;
    case 4: s = ((bits + 31) / 8) & ~int64_t(3); break;
    default: return -1;
    }
    return s > INT32_MAX ? -1 : int32_t(s);
}

int pmap_Init(pmap* rec, int w, int h, int depth, uint8_t* pixels, int32_t stride, int xoff, int yoff,
              const PmapColorMap* map, const PmapOps* ops) {
    memset(rec, 0, sizeof(*rec));
    PmapColorMap* copy = nullptr;
    if (map && !(copy = pmap_ColorMapCopy(map))) return -1;
    rec->cmap = copy;
    rec->width = w;
    rec->height = h;
    rec->depth = int16_t(depth);
    rec->pixels = pixels;
    rec->stride = stride;
    rec->xoff = xoff;
    rec->yoff = yoff;
    rec->ops = ops;
    return 0;
}

pmap* pmap_New(int w, int h, int depth, uint8_t* pixels, int32_t stride, int xoff, int yoff,
               const PmapColorMap* map, const PmapOps* ops) {
    auto* p = static_cast<pmap*>(malloc(sizeof(pmap)));
    if (!p) return nullptr;
    if (pmap_Init(p, w, h, depth, pixels, stride, xoff, yoff, map, ops) != 0) {
        free(p);
        return nullptr;
    }
    p->flags |= PMAP_F_ALLOCATED;
    return p;
}

pmap* pmap_Wrap(int w, int h, int depth, uint8_t* pixels, int32_t stride, const PmapColorMap* map) {
    pmap* p = pmap_New(w, h, depth, pixels, stride, 0, 0, map, &pmap_Ops);
    if (!p) return nullptr;
    p->flags |= PMAP_F_STORAGE;
    p->owns_pixels = 1;
    return p;
}

pmap* pmap_WrapBorrowed(int w, int h, int depth, uint8_t* pixels, int32_t stride,
                        const PmapColorMap* map) {
    pmap* p = pmap_Wrap(w, h, depth, pixels, stride, map);
    if (p) p->owns_pixels = 0;
    return p;
}

pmap* pmap_CreatePadded(int w, int h, int depth, int align, const PmapColorMap* map) {
    if (w < 0 || h < 0) return nullptr;
    int32_t stride = pmap_RowStride(w, depth, align);
    if (stride < 0) return nullptr;
    int64_t bytes = int64_t(stride) * h;
    if (bytes > kPmapMaxBytes) return nullptr;
    auto* px = static_cast<uint8_t*>(calloc(size_t(bytes ? bytes : 1), 1));
    if (!px) return nullptr;
    pmap* p = pmap_Wrap(w, h, depth, px, stride, map);
    if (!p) free(px);
    return p;
}

pmap* pmap_create(int w, int h, int depth, const PmapColorMap* map) {
    return pmap_CreatePadded(w, h, depth, 4, map);
}

pmap* pmap_CopyRect(const pmap* p, int x, int y, int w, int h) {
    if (!p) return nullptr;
    int align = (p->stride % 4 == 0) ? 4 : (p->stride % 2 ? 1 : 2);
    pmap* c = pmap_CreatePadded(w, h, p->depth, align, p->cmap);
    if (!c) return nullptr;
    c->ops->rop_copy(c, 0, 0, w, h, PMAP_OP_COPY, p, x, y);
    c->resolution = p->resolution;
    c->resolution2 = p->resolution2;
    return c;
}

pmap* pmap_Duplicate(const pmap* p) {
    if (!p) return nullptr;
    if (pmap* held = pmap_DuplicateHeld(p)) return held;
    return pmap_CopyRect(p, 0, 0, p->width, p->height);
}

// Pixels are compared only at the depths the operations table knows (1, 4,
// 8, 24 and 32 bits); any other depth is never equal, not even to the same
// pixels, since nothing can tell what its bits mean.  Two pictures held as
// read from the same bytes are equal without decoding either.
int pmap_Equal(const pmap* a, const pmap* b) {
    if (a == b) return 1;
    if (!a || !b || a->width != b->width || a->height != b->height || a->depth != b->depth) return 0;
    if (a->depth != 1 && a->depth != 4 && a->depth != 8 && a->depth != 24 && a->depth != 32) return 0;
    if (a->depth == 8) {
        const PmapColorMap* ma = a->cmap ? a->cmap : pmap_GreyMap;
        const PmapColorMap* mb = b->cmap ? b->cmap : pmap_GreyMap;
        if (!pmap_ColorMapEqual(ma, mb)) return 0;
    }
    if (pmap_HeldEqual(a, b)) return 1;
    for (int y = 0; y < a->height; y++)
        for (int x = 0; x < a->width; x++) {
            uint32_t va = pmap_GetPixel(a, x, y), vb = pmap_GetPixel(b, x, y);
            // The first byte of a 32-bit pixel carries no meaning.
            if (a->depth == 32) {
                va &= 0x00FFFFFFu;
                vb &= 0x00FFFFFFu;
            }
            if (va != vb) return 0;
        }
    return 1;
}

int pmap_Release(pmap* p) {
    if (!p) return 0;
    pmap_ColorMapFree(p->cmap);
    p->cmap = nullptr;
    if (p->flags & PMAP_F_ALLOCATED) free(p);
    return 0;
}

int pmap_Destroy(pmap* p) {
    if (!p) return 0;
    if (p->owns_pixels & 1) free(p->pixels);
    return pmap_Release(p);
}

// ---- pixel helpers ------------------------------------------------------------------------------
uint8_t* pmap_RowPtr(const pmap* p, int y) {
    // A picture held as read is decoded before its first row is wanted.
    if (!p->pixels) pmap_Ready(p);
    return p->pixels + int64_t(y + p->yoff) * p->stride;
}

uint32_t pmap_GetPixel(const pmap* p, int x, int y) {
    const uint8_t* row = pmap_RowPtr(p, y);
    int64_t k = int64_t(x) + p->xoff;
    switch (p->depth) {
    case 1: return (row[k >> 3] >> (7 - (k & 7))) & 1;
    case 4: return (row[k >> 1] >> ((k & 1) ? 0 : 4)) & 15;
    case 8: return row[k];
    case 16: { const uint8_t* q = row + k * 2; return (uint32_t(q[0]) << 8) | q[1]; }
    case 24: { const uint8_t* q = row + k * 3; return (uint32_t(q[0]) << 16) | (q[1] << 8) | q[2]; }
    case 32: { const uint8_t* q = row + k * 4;
               return (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (q[2] << 8) | q[3]; }
    default: return 0;
    }
}

void pmap_SetPixel(pmap* p, int x, int y, uint32_t v) {
    uint8_t* row = pmap_RowPtr(p, y);
    int64_t k = int64_t(x) + p->xoff;
    switch (p->depth) {
    case 1: {
        uint8_t bit = uint8_t(0x80 >> (k & 7));
        if (v & 1) row[k >> 3] |= bit; else row[k >> 3] &= uint8_t(~bit);
        break;
    }
    case 4: {
        uint8_t& b = row[k >> 1];
        if (k & 1) b = uint8_t((b & 0xF0) | (v & 15)); else b = uint8_t((b & 0x0F) | ((v & 15) << 4));
        break;
    }
    case 8: row[k] = uint8_t(v); break;
    case 16: { uint8_t* q = row + k * 2; q[0] = uint8_t(v >> 8); q[1] = uint8_t(v); break; }
    case 24: { uint8_t* q = row + k * 3; q[0] = uint8_t(v >> 16); q[1] = uint8_t(v >> 8); q[2] = uint8_t(v); break; }
    case 32: { uint8_t* q = row + k * 4; q[0] = uint8_t(v >> 24); q[1] = uint8_t(v >> 16);
               q[2] = uint8_t(v >> 8); q[3] = uint8_t(v); break; }
    default: break;
    }
}

void pmap_PixelRGB(const pmap* p, int x, int y, int* r, int* g, int* b) {
    uint32_t v = pmap_GetPixel(p, x, y);
    switch (p->depth) {
    case 1: *r = *g = *b = pmap_OneBitIsBlack(int(v)) ? 0 : 255; break;
    case 4: *r = (v & 4) ? 255 : 0; *g = (v & 2) ? 255 : 0; *b = (v & 1) ? 255 : 0; break;
    case 8: {
        const PmapColorMap* m = p->cmap ? p->cmap : pmap_GreyMap;
        if (int(v) < m->count) { *r = m->red[v]; *g = m->green[v]; *b = m->blue[v]; }
        else *r = *g = *b = 0;
        break;
    }
    case 24: *r = int(v >> 16) & 255; *g = int(v >> 8) & 255; *b = int(v) & 255; break;
    case 32: *r = int(v) & 255; *g = int(v >> 8) & 255; *b = int(v >> 16) & 255; break;
    default: *r = *g = *b = 0;
    }
}

// ---- current palette and nearest colour ----------------------------------------------------------
namespace {
PmapNearestFn g_palette_fn = nullptr;
bool g_palette_flag = false;
uint8_t g_tab_r[256], g_tab_g[256], g_tab_b[256];

bool init_tables() {
    for (int v = 0; v < 256; v++) {
        g_tab_r[v] = uint8_t(42 * ((6 * v) / 256));
        g_tab_g[v] = uint8_t(6 * ((7 * v) / 256));
        g_tab_b[v] = uint8_t(1 + (6 * v) / 256);
    }
    return true;
}
const bool g_tables_ready = init_tables();

struct Candidate { uint8_t index; int32_t bound; };
struct Cell { int32_t count; Candidate* list; };
// The cells' candidate lists come from blocks freed with the cells (a
// thumbnail's colours fill thousands of small lists).
struct CandidateBlock { CandidateBlock* next; size_t used; Candidate items[4096]; };
}  // namespace

// The inverse colour map of one map: 4096 cells (null list = empty), built
// as colours fall in them.  The drawing thread's lives in g_inv; a
// reduction on another thread has one of its own.
struct PmapNearestCells {
    const PmapColorMap* map = nullptr;
    Cell* cells = nullptr;
    CandidateBlock* blocks = nullptr;
    // The map's entries, taken when the first cell is made: as floats, and
    // padded to 256 with entries far outside the cube (never the nearest
    // to a cell nor within its reach), so that a cell's distances are one
    // loop of fixed length the compiler makes vector code of.
    bool taken = false;
    float red[256], green[256], blue[256];
};

namespace {
PmapNearestCells g_inv;

Candidate* take_candidates(PmapNearestCells* c, int n) {
    if (!c->blocks || c->blocks->used + size_t(n) > 4096) {
        auto* b = static_cast<CandidateBlock*>(malloc(sizeof(CandidateBlock)));
        if (!b) return nullptr;
        b->next = c->blocks;
        b->used = 0;
        c->blocks = b;
    }
    Candidate* got = c->blocks->items + c->blocks->used;
    c->blocks->used += size_t(n);
    return got;
}

int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

int linear_search(const PmapColorMap* m, int r, int g, int b) {
    int best = 0;
    int32_t bestd = INT32_MAX;
    for (int i = m->count - 1; i >= 0; i--) {
        int32_t dr = m->red[i] - r, d = dr * dr;
        if (d >= bestd) continue;
        int32_t dg = m->green[i] - g;
        d += dg * dg;
        if (d >= bestd) continue;
        int32_t db = m->blue[i] - b;
        d += db * db;
        if (d < bestd) {
            bestd = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

// util_isqrt(192 d) for every distance d of a cell's centre to a colour
// (at most 3 x 255^2) is the floor of the root but for 417 d, where its
// three steps stop one above: those are found once, a bit each (24 kB, where a table of every root took 390 kB
// whose misses were much of a cell's cost), with their roots.  With them,
// how far util_isqrt ever lies above the true root (a fraction).
constexpr int32_t kRootsTop = 3 * 255 * 255;
struct Roots {
    std::vector<uint64_t> odd;                        // bit d: util_isqrt(192 d) is not the floor
    std::vector<std::pair<int32_t, int32_t>> roots;   // those d with their roots, in order of d
    double over = 0;
};
int32_t floor_root(int32_t n) { return int32_t(std::sqrt(double(n))); }   // exact far beyond 2^26
const Roots& roots_192() {
    static const Roots made = [] {
        Roots r;
        r.odd.assign(size_t(kRootsTop) / 64 + 1, 0);
        for (int32_t d = 0; d <= kRootsTop; d++) {
            const int32_t root = int32_t(util_isqrt(uint32_t(192 * d)));
            if (root != floor_root(192 * d)) {
                r.odd[size_t(d) >> 6] |= uint64_t(1) << (d & 63);
                r.roots.emplace_back(d, root);
            }
            r.over = std::max(r.over, double(root) - std::sqrt(192.0 * d));
        }
        return r;
    }();
    return made;
}
// util_isqrt(192 d), 0 <= d <= kRootsTop.
inline int32_t root_192(const Roots& r, int32_t d) {
    if (!((r.odd[size_t(d) >> 6] >> (d & 63)) & 1)) return floor_root(192 * d);
    auto at = std::lower_bound(r.roots.begin(), r.roots.end(), std::make_pair(d, INT32_MIN));
    return at->second;
}

// The distance from a cell's centre beyond which an entry's bound (below)
// is surely above `bound`: the bound of an entry at distance d is
// d + 192 - 2 root(192 d) >= (sqrt d - sqrt 192)^2 - 2 over, so an entry
// is out once sqrt d > sqrt 192 + sqrt(bound + 2 over); a margin of a few
// units covers the rounding of the doubles.  Only entries within it have
// their bound worked out.
constexpr float kFarEntry = 2000;   // 3 x 1992^2 from any centre: above kRootsTop
int32_t reach_of(int64_t bound, double over) {
    double t = std::sqrt(192.0) + std::sqrt(double(bound) + 2 * over + 1);
    double reach = t * t + 2;
    return reach >= double(kRootsTop) ? kRootsTop : int32_t(reach);
}

// A cell's candidates into `list`; their count.  The distances are plain
// loops of fixed length over the padded entries, which the compiler makes
// vector code of (on x86-64 also built for AVX2 and chosen at load; the
// choice at load runs before ThreadSanitizer's runtime is up, so such a
// build has the plain code only, with the same result).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__has_attribute) && \
    !defined(__SANITIZE_THREAD__)
#if __has_attribute(target_clones)
#define KV_CELL_KERNEL __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef KV_CELL_KERNEL
#define KV_CELL_KERNEL
#endif
KV_CELL_KERNEL
int cell_candidates(const PmapNearestCells* c, int cr, int cg, int cb, Candidate* list) {
    // In single floats: every value is a whole number below 2^24, so exact.
    alignas(32) float d[256];
    const float ccr = float(cr * 16 + 8), ccg = float(cg * 16 + 8), ccb = float(cb * 16 + 8);
    for (int j = 0; j < 256; j++) {
        float dr = c->red[j] - ccr, dg = c->green[j] - ccg, db = c->blue[j] - ccb;
        d[j] = dr * dr + dg * dg + db * db;
    }
    float lanes[8] = {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]};   // eight minima, then their least
    for (int j = 8; j < 256; j += 8)
        for (int k = 0; k < 8; k++) lanes[k] = d[j + k] < lanes[k] ? d[j + k] : lanes[k];
    float least = lanes[0];
    for (int k = 1; k < 8; k++) least = lanes[k] < least ? lanes[k] : least;
    const Roots& rt = roots_192();
    const int32_t dmin = int32_t(least);   // <= kRootsTop: the centres are inside the cube
    const int64_t bound = int64_t(dmin) + 2 * int64_t(root_192(rt, dmin)) + 192;
    const float reach = float(reach_of(bound, rt.over));
    alignas(32) uint8_t within[256];
    for (int j = 0; j < 256; j++) within[j] = d[j] <= reach ? 1 : 0;
    // Those within reach with their bounds, as bound * 256 + index (a
    // bound is below 2^24), kept when the bound is not above `bound`,
    // then put in order.
    uint32_t keys[256];
    int count = 0;
    for (int w = 0; w < 256; w += 8) {
        uint64_t bytes;
        memcpy(&bytes, within + w, 8);
        while (bytes) {
            const int j = w + (__builtin_ctzll(bytes) >> 3);
            bytes &= bytes - 1;
            const int32_t dj = int32_t(d[j]);
            const int32_t lb = dj <= 192 ? 0 : int32_t(dj + 192 - 2 * int64_t(root_192(rt, dj)));
            keys[count] = uint32_t(lb) << 8 | uint32_t(j);
            count += lb <= bound ? 1 : 0;
        }
    }
    for (int i = 1; i < count; i++) {
        const uint32_t key = keys[i];
        int k = i;
        for (; k > 0 && keys[k - 1] > key; k--) keys[k] = keys[k - 1];
        keys[k] = key;
    }
    for (int i = 0; i < count; i++) list[i] = Candidate{uint8_t(keys[i] & 255), int32_t(keys[i] >> 8)};
    return count;
}

// A cell's candidates: every entry whose least possible distance to a
// colour of the cell (`bound`, from the cell's centre, at most 8 away on
// each axis) is not above the largest distance of the nearest entry to
// the centre, in order of that bound and then of index.
bool build_cell(PmapNearestCells* c, const PmapColorMap* m, Cell* cell, int cr, int cg, int cb) {
    const int n = m->count > 256 ? 256 : m->count;
    if (n <= 0) {   // no entries: an empty cell (the search answers 0)
        cell->count = 0;
        cell->list = take_candidates(c, 1);
        return cell->list != nullptr;
    }
    if (!c->taken) {
        for (int j = 0; j < 256; j++) {
            c->red[j] = j < n ? m->red[j] : kFarEntry;
            c->green[j] = j < n ? m->green[j] : kFarEntry;
            c->blue[j] = j < n ? m->blue[j] : kFarEntry;
        }
        c->taken = true;
    }
    Candidate list[256];
    const int count = cell_candidates(c, cr, cg, cb, list);
    Candidate* kept = take_candidates(c, count > 0 ? count : 1);
    if (!kept) return false;
    memcpy(kept, list, sizeof(Candidate) * size_t(count));
    cell->count = count;
    cell->list = kept;
    return true;
}

void drop_cells(PmapNearestCells* c) {
    free(c->cells);
    while (CandidateBlock* b = c->blocks) {
        c->blocks = b->next;
        free(b);
    }
    c->cells = nullptr;
    c->map = nullptr;
    c->taken = false;
}
void drop_cache() { drop_cells(&g_inv); }

// The nearest entry of m through the cells of `c` (prepared for m).
int nearest_in_cells(PmapNearestCells* c, const PmapColorMap* m, int r, int g, int b) {
    int ci = (r >> 4) * 256 + (g >> 4) * 16 + (b >> 4);
    Cell* cell = &c->cells[ci];
    if (!cell->list && !build_cell(c, m, cell, r >> 4, g >> 4, b >> 4)) return -1;
    // The candidates in order until one's bound passes the best distance.
    // A nearer one is taken; an equal one of a higher index only when its
    // red and green alone are nearer than the best (the rule of the search
    // that stopped adding a candidate's components as soon as they reached
    // the best); once the best is 0 nothing more is taken.  Without a
    // branch on each candidate's distances.
    int best = 0;
    int32_t bestd = INT32_MAX;
    for (int k = 0; k < cell->count && cell->list[k].bound <= bestd; k++) {
        const int i = cell->list[k].index;
        const int32_t dr = m->red[i] - r, dg = m->green[i] - g, db = m->blue[i] - b;
        const int32_t rg = dr * dr + dg * dg, d = rg + db * db;
        const bool take = d < bestd || (d == bestd && i > best && rg < bestd);
        best = take ? i : best;
        bestd = take ? d : bestd;
    }
    return best;
}
}  // namespace

void pmap_NearestForget(const PmapColorMap* m) {
    if (m && m == g_inv.map) drop_cache();
}

PmapNearestCells* pmap_NearestCellsNew(const PmapColorMap* m) {
    if (!m || m->count > 256) return nullptr;
    (void)roots_192();   // the shared table of roots, made once, before any cell
    auto* c = new (std::nothrow) PmapNearestCells;
    if (!c) return nullptr;
    c->cells = static_cast<Cell*>(calloc(4096, sizeof(Cell)));
    if (!c->cells) {
        delete c;
        return nullptr;
    }
    c->map = m;
    return c;
}

int pmap_NearestCellsIndex(PmapNearestCells* c, int r, int g, int b) {
    return nearest_in_cells(c, c->map, clamp255(int16_t(r)), clamp255(int16_t(g)), clamp255(int16_t(b)));
}

void pmap_NearestCellsFree(PmapNearestCells* c) {
    if (!c) return;
    drop_cells(c);
    delete c;
}

int pmap_DefaultIndex(int r, int g, int b) {
    (void)g_tables_ready;
    return g_tab_r[clamp255(r)] + g_tab_g[clamp255(g)] + g_tab_b[clamp255(b)];
}

const PmapColorMap* pmap_CurrentPalette() { return g_palette_map ? g_palette_map : pmap_DefaultPalette; }

int pmap_SetPalette(const PmapColorMap* m, PmapNearestFn fn, PmapColorMap** prev, PmapNearestFn* out_fn) {
    if (prev) *prev = nullptr;
    if (out_fn) *out_fn = nullptr;
    if (!m) return 0;
    const PmapColorMap* cur = pmap_CurrentPalette();
    PmapNearestFn cur_fn = g_palette_flag ? (g_palette_fn ? g_palette_fn : pmap_nearest_colour) : nullptr;
    if (m == cur && (fn == cur_fn || (!fn && cur_fn == pmap_nearest_colour) ||
                     (!fn && !g_palette_flag && m == pmap_DefaultPalette)))
        return 0;
    PmapColorMap* copy = pmap_ColorMapCopy(m);
    if (!copy) return -1;
    PmapColorMap* old = const_cast<PmapColorMap*>(cur);
    g_palette_map = copy;
    if (!fn && copy == pmap_DefaultPalette) {
        g_palette_fn = nullptr;
        g_palette_flag = false;
    } else {
        g_palette_fn = fn ? fn : pmap_nearest_colour;
        g_palette_flag = true;
    }
    if (out_fn) *out_fn = g_palette_flag ? g_palette_fn : nullptr;
    if (prev) *prev = old;
    else pmap_ColorMapFree(old);
    return 0;
}

int pmap_LookupIndex(const PmapColorMap* m, int r, int g, int b) {
    if (m == pmap_CurrentPalette()) {
        if (g_palette_flag && g_palette_fn) return g_palette_fn(m, r, g, b);
        return pmap_DefaultIndex(r, g, b);
    }
    if (m == pmap_DefaultPalette) return pmap_DefaultIndex(r, g, b);
    return pmap_nearest_colour(m, r, g, b);
}

int pmap_nearest_colour(const PmapColorMap* m, int r, int g, int b) {
    r = clamp255(int16_t(r));
    g = clamp255(int16_t(g));
    b = clamp255(int16_t(b));
    if (!m) return 0;
    if (m == pmap_DefaultPalette) return pmap_DefaultIndex(r, g, b);
    if (g_inv.map && g_inv.map != m) drop_cache();
    if (!g_inv.cells || m != g_inv.map || m->count > 256) return linear_search(m, r, g, b);
    int got = nearest_in_cells(&g_inv, m, r, g, b);
    return got >= 0 ? got : linear_search(m, r, g, b);
}

int pmap_NearestPrepare(const PmapColorMap* m) {
    if (!m || m == pmap_DefaultPalette) return 0;
    if (g_inv.map && g_inv.map != m) drop_cache();
    if (!g_inv.cells) {
        g_inv.cells = static_cast<Cell*>(calloc(4096, sizeof(Cell)));
        if (!g_inv.cells) return -1;
    }
    g_inv.map = m;
    return 0;
}

int pmap_NearestFlush() {
    drop_cache();
    return 0;
}

int pmap_NearestDone() { return 0; }

void pmap_TwoNearest(const PmapColorMap* m, int r, int g, int b, int* first, int* second, int* ratio) {
    *first = *second = 0;
    *ratio = 0;
    if (!m) return;
    int n = m->count > 256 ? 256 : m->count;
    int32_t dr[256], dg[256], db[256], dd[256];
    bool grey = (r == g && g == b), grey_entries = false;
    for (int i = n - 1; i >= 0; i--) {
        dr[i] = m->red[i] - r;
        dg[i] = m->green[i] - g;
        db[i] = m->blue[i] - b;
        dd[i] = dr[i] * dr[i] + dg[i] * dg[i] + db[i] * db[i];
        if (dr[i] == dg[i] && dg[i] == db[i]) grey_entries = true;
    }
    bool gmode = grey && grey_entries;
    int f = -1;
    for (int i = n - 1; i >= 0; i--) {
        if (gmode && !(dr[i] == dg[i] && dg[i] == db[i])) continue;
        if (f < 0 || dd[i] < dd[f]) f = i;
    }
    if (f < 0) return;
    *first = *second = f;
    if (dd[f] == 0) return;
    int64_t d1 = util_isqrt(uint32_t(dd[f]));
    int s = -1;
    int64_t best = 0;
    for (int i = n - 1; i >= 0; i--) {
        if (i == f || (dr[i] == dr[f] && dg[i] == dg[f] && db[i] == db[f])) continue;
        if (gmode && !(dr[i] == dg[i] && dg[i] == db[i])) continue;
        int64_t div = (d1 * dd[i]) / 4;
        int64_t num = (int64_t(dr[f]) * dr[i] + int64_t(dg[f]) * dg[i] + int64_t(db[f]) * db[i]) * 2048;
        // A tiny divisor (a near first entry and a near candidate) gets the
        // largest measure rather than a division by zero.
        int64_t meas = div > 0 ? num / div : INT64_MAX;
        if (s < 0 || meas < best) {
            s = i;
            best = meas;
        }
    }
    if (s < 0) return;
    int64_t d2 = util_isqrt(uint32_t(dd[s]));
    *second = s;
    *ratio = int(d1 * 253 / (d1 + d2) + 1);
}

// ---- error rows -----------------------------------------------------------------------------------
static int rows_alloc(int16_t** r1, int16_t** r2, int16_t** r3, int entries, int per) {
    int16_t** rows[3] = {r1, r2, r3};
    int16_t* made[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; i++) {
        if (!rows[i]) continue;
        made[i] = static_cast<int16_t*>(calloc(size_t(entries > 0 ? entries : 1) * size_t(per), sizeof(int16_t)));
        if (!made[i]) {
            for (int j = 0; j < i; j++) free(made[j]);
            for (int j = 0; j < 3; j++) if (rows[j]) *rows[j] = nullptr;
            return -1;
        }
    }
    for (int i = 0; i < 3; i++) if (rows[i]) *rows[i] = made[i];
    return 0;
}

int pmap_ErrorRowsAlloc(int16_t** r1, int16_t** r2, int16_t** r3, int n) { return rows_alloc(r1, r2, r3, n, 3); }
int pmap_ErrorRowsFree(int16_t* r1, int16_t* r2, int16_t* r3) {
    free(r1);
    free(r2);
    free(r3);
    return 0;
}
int pmap_GreyErrorRowsAlloc(int16_t** r1, int16_t** r2, int16_t** r3, int n) { return rows_alloc(r1, r2, r3, n, 1); }
int pmap_GreyErrorRowsFree(int16_t* r1, int16_t* r2, int16_t* r3) { return pmap_ErrorRowsFree(r1, r2, r3); }

// ---- dither matrices ------------------------------------------------------------------------------
const uint8_t pmap_OrderedMatrix[16][16] = {
    {0, 234, 58, 218, 14, 230, 54, 214, 1, 231, 55, 215, 11, 227, 51, 211},
    {128, 64, 186, 122, 142, 78, 182, 118, 129, 65, 183, 119, 139, 75, 179, 115},
    {32, 192, 16, 250, 46, 206, 30, 246, 33, 193, 17, 247, 43, 203, 27, 243},
    {160, 96, 144, 80, 174, 110, 158, 94, 161, 97, 145, 81, 171, 107, 155, 91},
    {8, 224, 48, 208, 4, 238, 62, 222, 9, 225, 49, 209, 5, 235, 59, 219},
    {136, 72, 176, 112, 132, 68, 190, 126, 137, 73, 177, 113, 133, 69, 187, 123},
    {40, 200, 24, 240, 36, 196, 20, 254, 41, 201, 25, 241, 37, 197, 21, 251},
    {168, 104, 152, 88, 164, 100, 148, 84, 169, 105, 153, 89, 165, 101, 149, 85},
    {2, 232, 56, 216, 12, 228, 52, 212, 0, 233, 57, 217, 13, 229, 53, 213},
    {130, 66, 184, 120, 140, 76, 180, 116, 127, 63, 185, 121, 141, 77, 181, 117},
    {34, 194, 18, 248, 44, 204, 28, 244, 31, 191, 15, 249, 45, 205, 29, 245},
    {162, 98, 146, 82, 172, 108, 156, 92, 159, 95, 143, 79, 173, 109, 157, 93},
    {10, 226, 50, 210, 6, 236, 60, 220, 7, 223, 47, 207, 3, 237, 61, 221},
    {138, 74, 178, 114, 134, 70, 188, 124, 135, 71, 175, 111, 131, 67, 189, 125},
    {42, 202, 26, 242, 38, 198, 22, 252, 39, 199, 23, 239, 35, 195, 19, 253},
    {170, 106, 154, 90, 166, 102, 150, 86, 167, 103, 151, 87, 163, 99, 147, 83},
};

// The hexagonal matrix: row k + 9 is row k turned left by 13 columns
// (even k) or 14 columns (odd k), and each half (rows 0-8 and 9-17) holds
// the levels 1..243, but for two thresholds that stand where the pattern
// would put others: row 3 column 2 is 29 (a second 29 in the first half,
// which has no 27) and row 12 column 26 is 107 (a second 107 in the
// second half, which has no 187).
const uint8_t pmap_HexMatrix[18][27] = {
    {2, 83, 164, 11, 92, 173, 20, 101, 182, 3, 84, 165, 12, 93, 174, 21, 102, 183, 1, 82, 163, 10, 91, 172, 19, 100, 181},
    {150, 231, 78, 159, 240, 58, 139, 220, 67, 148, 229, 76, 157, 238, 59, 140, 221, 68, 149, 230, 77, 158, 239, 60, 141, 222, 69},
    {29, 110, 191, 38, 119, 200, 47, 128, 209, 30, 111, 192, 39, 120, 201, 48, 129, 210, 28, 109, 190, 37, 118, 199, 46, 127, 208},
    {99, 180, 29, 108, 189, 7, 88, 169, 16, 97, 178, 25, 106, 187, 8, 89, 170, 17, 98, 179, 26, 107, 188, 9, 90, 171, 18},
    {56, 137, 218, 65, 146, 227, 74, 155, 236, 57, 138, 219, 66, 147, 228, 75, 156, 237, 55, 136, 217, 64, 145, 226, 73, 154, 235},
    {126, 207, 54, 135, 216, 34, 115, 196, 43, 124, 205, 52, 133, 214, 35, 116, 197, 44, 125, 206, 53, 134, 215, 36, 117, 198, 45},
    {5, 86, 167, 14, 95, 176, 23, 104, 185, 6, 87, 168, 15, 96, 177, 24, 105, 186, 4, 85, 166, 13, 94, 175, 22, 103, 184},
    {153, 234, 81, 162, 243, 61, 142, 223, 70, 151, 232, 79, 160, 241, 62, 143, 224, 71, 152, 233, 80, 161, 242, 63, 144, 225, 72},
    {32, 113, 194, 41, 122, 203, 50, 131, 212, 33, 114, 195, 42, 123, 204, 51, 132, 213, 31, 112, 193, 40, 121, 202, 49, 130, 211},
    {93, 174, 21, 102, 183, 1, 82, 163, 10, 91, 172, 19, 100, 181, 2, 83, 164, 11, 92, 173, 20, 101, 182, 3, 84, 165, 12},
    {59, 140, 221, 68, 149, 230, 77, 158, 239, 60, 141, 222, 69, 150, 231, 78, 159, 240, 58, 139, 220, 67, 148, 229, 76, 157, 238},
    {120, 201, 48, 129, 210, 28, 109, 190, 37, 118, 199, 46, 127, 208, 29, 110, 191, 38, 119, 200, 47, 128, 209, 30, 111, 192, 39},
    {8, 89, 170, 17, 98, 179, 26, 107, 188, 9, 90, 171, 18, 99, 180, 27, 108, 189, 7, 88, 169, 16, 97, 178, 25, 106, 107},
    {147, 228, 75, 156, 237, 55, 136, 217, 64, 145, 226, 73, 154, 235, 56, 137, 218, 65, 146, 227, 74, 155, 236, 57, 138, 219, 66},
    {35, 116, 197, 44, 125, 206, 53, 134, 215, 36, 117, 198, 45, 126, 207, 54, 135, 216, 34, 115, 196, 43, 124, 205, 52, 133, 214},
    {96, 177, 24, 105, 186, 4, 85, 166, 13, 94, 175, 22, 103, 184, 5, 86, 167, 14, 95, 176, 23, 104, 185, 6, 87, 168, 15},
    {62, 143, 224, 71, 152, 233, 80, 161, 242, 63, 144, 225, 72, 153, 234, 81, 162, 243, 61, 142, 223, 70, 151, 232, 79, 160, 241},
    {123, 204, 51, 132, 213, 31, 112, 193, 40, 121, 202, 49, 130, 211, 32, 113, 194, 41, 122, 203, 50, 131, 212, 33, 114, 195, 42},
};
