// pmap_tile.cpp - painting a solid colour into a pmap: the op words and
// dithered pattern tiles for each depth and dither style, and the patch
// cache of tiles (an LRU cache the editor switches on at start-up).
//
// Invariants: with the cache on, a returned tile belongs to the cache and
// pmap_ReleaseTile leaves it alone; the cache key names the palette by a
// fingerprint of its contents (maps installed for one tile are freed again,
// so their addresses could be reused by another map).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "core/hash.h"
#include "core/lru.h"
#include "raster/pmap.h"
#include "raster/pmap_internal.h"

namespace {
// Turns an RGB colour into something the raster ops can paint at a given depth: an op word with
// the colour folded in, or a tile holding a dither pattern. pmap_ColorOps chooses between the two
// and gets its tiles from pmap_pattern_tile, which sizes them with plan, looks in the shared
// g_cache and calls make_tile on a miss. At 8 bits a tile depends on the current palette, so
// pmap_PaletteTile installs the wanted map around the request. Whether g_cache is set decides who
// owns a tile, so that must not change between getting and releasing one.
struct TileEntry {
    int32_t key;          // darkness (depth 1) or the packed colour
    int32_t depth;
    int32_t style;
    uint32_t palette;     // fingerprint of the current palette
    pmap* tile;
};
LruCache2* g_cache = nullptr;
uint64_t g_tiles_made = 0;   // process-wide, as the cache is

// Hashes the count and then the red, green and blue of each entry in order, so maps with equal
// contents give the same value wherever they are stored. No map gives 0.
uint32_t palette_print(const PmapColorMap* m) {
    if (!m) return 0;
    uint32_t h = 2166136261u ^ uint32_t(m->count);
    for (int i = 0; i < m->count; i++) {
        h = (h ^ m->red[i]) * 16777619u;
        h = (h ^ m->green[i]) * 16777619u;
        h = (h ^ m->blue[i]) * 16777619u;
    }
    return h;
}
// Hash and comparison cover the first 16 bytes: key, depth, style and palette, four 32-bit fields
// without padding. The tile pointer lies behind them, so a probe without a tile matches a stored
// entry. A new key field must go before tile, and both 16s must grow with it.
uint32_t entry_hash(const void* item, uint32_t n, void*) {
    return hash_bytes(item, 16, n ? n : 1);
}
int entry_equal(const void* a, const void* b, void*) { return memcmp(a, b, 16) == 0; }
// The cache owns entry and tile together, so dropping an entry ends the life of its tile. The
// entry itself comes from malloc.
void entry_discard(void* item, void*) {
    auto* e = static_cast<TileEntry*>(item);
    pmap_Free(e->tile);
    free(e);
}

// A component counts as on when it is not zero, however small: (1, 0, 200) gives 4 | 1 = 5.
int colour3(int r, int g, int b) { return (r ? 4 : 0) | (g ? 2 : 0) | (b ? 1 : 0); }

// Error-diffused levels of a constant value over a w x h grid (the tile
// makers' diffusion: alternating rows, carry clamped to 0..255).
template <class Put>
void diffuse_constant(int w, int h, int k, Put&& put) {
    int16_t* cur = static_cast<int16_t*>(calloc(size_t(w), sizeof(int16_t)));
    int16_t* nxt = static_cast<int16_t*>(calloc(size_t(w), sizeof(int16_t)));
    if (!cur || !nxt) { free(cur); free(nxt); return; }
    for (int y = 0; y < h; y++) {
        for (int n = 0; n < w; n++) {
            int x = (y & 1) ? w - 1 - n : n;
            int v = k + cur[x], carry = 0;
            // The part cut off by the clamp moves into the carry: v = 300 becomes 255 with a carry
            // of 45.
            if (v >= 256) { carry = v - 255; v = 255; }
            else if (v < 0) { carry = v; v = 0; }
            bool on = v >= 128;
            // Adds the value less what was painted, 255 for on and 0 for off: v = 200 turns on and
            // leaves -55, v = 100 stays off and leaves 100.
            carry += on ? v - 255 : v;
            put(x, y, on);
            nxt[x] = int16_t(nxt[x] + carry);
        }
        std::swap(cur, nxt);
        // After the swap nxt holds the row just used up; it is added to with +=, so it must start
        // from zero.
        memset(nxt, 0, sizeof(int16_t) * size_t(w));
    }
    free(cur);
    free(nxt);
}

// The base sizes 16 x 16 and 27 x 18 are the periods of the two threshold matrices, so a tile of
// whole multiples repeats without a seam. Styles that give the same picture get the same maker,
// which later lets them share a cache entry.
void plan(int depth, int style, int* bw, int* bh, int* maker) {
    *maker = style;
    switch (depth) {
    case 1:
        if (style == 1 || style == 2) { *bw = *bh = 16; *maker = 2; }
        else if (style >= 4 && style <= 7) { *bw = *bh = 32; *maker = 4; }
        else { *bw = 27; *bh = 18; *maker = 3; }
        return;
    // At 8 bits styles 4 to 7 stay distinct, because make_tile hands the maker on to convert_copy
    // as the dither style; at 4 bits they all become maker 4.
    case 4: case 8:
        if (style == 2) { *bw = *bh = 16; }
        else if (style == 3) { *bw = 27; *bh = 18; }
        else if (style >= 4 && style <= 7) { *bw = *bh = 32; if (depth == 4) *maker = 4; }
        else { *bw = *bh = 8; *maker = 1; }
        return;
    default: *bw = *bh = 8; *maker = 0; return;
    }
}

pmap* make_tile(int w, int h, int depth, int r, int g, int b, int maker) {
    const PmapColorMap* map = depth == 8 ? pmap_CurrentPalette() : (depth == 1 ? pmap_MonoMap : nullptr);
    pmap* t = pmap_create(w, h, depth, map);
    if (!t) return nullptr;
    // Counts tiles rendered here, including an 8-bit one whose conversion fails below. Cache hits
    // and the enlarging of a cached tile do not count.
    g_tiles_made++;
    switch (depth) {
    case 1: {
        int k = pmap_Darkness(r, g, b);
        if (maker == 4) {
            diffuse_constant(w, h, k, [&](int x, int y, bool on) { if (on) pmap_SetPixel(t, x, y, 1); });
        } else {
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    int m = maker == 2 ? pmap_OrderedMatrix[y & 15][x & 15] : pmap_HexMatrix[y % 18][x % 27];
                    // Set is black, so a darker colour passes more thresholds and sets more
                    // pixels.
                    if (m < k) pmap_SetPixel(t, x, y, 1);
                }
        }
        break;
    }
    case 4: {
        int c3 = colour3(r, g, b);
        if (maker == 1 || c3 == 0) {
            t->ops->rop_copy(t, 0, 0, w, h, pmap_Op(12, uint32_t(c3)), nullptr, 0, 0);
        } else if (maker == 4) {
            const int comp[3] = {r, g, b};
            for (int c = 0; c < 3; c++)
                diffuse_constant(w, h, comp[c], [&](int x, int y, bool on) {
                    // Each pass adds the bit of one component, 4, 2 or 1, so the pixel is read
                    // back to keep the bits of the earlier passes.
                    if (on) pmap_SetPixel(t, x, y, pmap_GetPixel(t, x, y) | uint32_t(4 >> c));
                });
        } else {
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    int m = maker == 2 ? pmap_OrderedMatrix[y & 15][x & 15] : pmap_HexMatrix[y % 18][x % 27];
                    // All three components meet the same threshold: with m = 100 the colour (150,
                    // 90, 255) gives 4 | 0 | 1 = 5.
                    pmap_SetPixel(t, x, y, uint32_t((m < r ? 4 : 0) | (m < g ? 2 : 0) | (m < b ? 1 : 0)));
                }
        }
        break;
    }
    case 8: {
        const PmapColorMap* m = t->cmap;
        int idx = pmap_LookupIndex(m, r, g, b);
        bool exact = m->red[idx] == r && m->green[idx] == g && m->blue[idx] == b;
        // A colour the palette holds exactly needs no dithering, whatever the style.
        if (maker == 1 || exact) {
            t->ops->rop_copy(t, 0, 0, w, h, pmap_Op(12, uint32_t(idx)), nullptr, 0, 0);
        } else if (maker == 2 || maker == 3) {
            int first, second, ratio;
            pmap_TwoNearest(m, r, g, b, &first, &second, &ratio);
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    int v = maker == 2 ? pmap_OrderedMatrix[y & 15][x & 15] : pmap_HexMatrix[y % 18][x % 27];
                    pmap_SetPixel(t, x, y, uint32_t(v >= ratio ? first : second));
                }
        } else {
            // The other styles dither a real picture: a solid 24-bit pmap is converted into the
            // tile and then freed. A failed conversion frees the tile too.
            pmap* solid = pmap_create(w, h, 24, nullptr);
            if (!solid) { pmap_Free(t); return nullptr; }
            solid->ops->rop_copy(solid, 0, 0, w, h, pmap_Op(12, (uint32_t(r) << 16) | (g << 8) | b), nullptr, 0, 0);
            int st = t->ops->convert_copy(t, 0, 0, w, h, uint32_t(maker), solid, 0, 0);
            pmap_Free(solid);
            if (st) { pmap_Free(t); return nullptr; }
        }
        break;
    }
    default: {
        // The byte order differs by depth: (255, 128, 0) is 0xFF8000 at 24 bits and 0x0080FF at
        // 32.
        uint32_t v = depth == 24 ? (uint32_t(r) << 16) | (g << 8) | b : (uint32_t(b) << 16) | (g << 8) | r;
        t->ops->rop_copy(t, 0, 0, w, h, pmap_Op(12, v), nullptr, 0, 0);
        break;
    }
    }
    return t;
}
}  // namespace

pmap* pmap_pattern_tile(int w, int h, int depth, int r, int g, int b, int style) {
    if (w <= 0 || h <= 0) return nullptr;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return nullptr;
    int bw, bh, maker;
    plan(depth, style, &bw, &bh, &maker);
    // Rounds up to whole base patterns: w = 40 with bw = 27 gives 2 * 27 = 54.
    int64_t tw = int64_t(bw) * ((w + bw - 1) / bw), th = int64_t(bh) * ((h + bh - 1) / bh);
    if (tw > INT32_MAX || th > INT32_MAX) return nullptr;
    if (!g_cache) return make_tile(int(tw), int(th), depth, r, g, b, maker);
    TileEntry probe{};
    // At depth 1 the pattern depends on darkness alone, so different colours of equal darkness
    // share one tile.
    probe.key = depth == 1 ? pmap_Darkness(r, g, b) : int32_t((r << 16) | (g << 8) | b);
    probe.depth = depth;
    // The maker is stored, not the requested style: at depth 1 styles 1 and 2 both find the entry
    // of maker 2.
    probe.style = maker;
    probe.palette = depth == 8 ? palette_print(pmap_CurrentPalette()) : 0;
    if (auto* e = static_cast<TileEntry*>(lru2_find(g_cache, &probe))) {
        // A hit that is too small grows in place by repeating its own pattern. Taking the larger
        // of old and new in each direction keeps it from shrinking, and the key is unchanged, so
        // the entry stays where it is in the cache.
        if (e->tile->width < tw || e->tile->height < th) {
            int nw = int(std::max<int64_t>(tw, e->tile->width)), nh = int(std::max<int64_t>(th, e->tile->height));
            pmap* bigger = pmap_create(nw, nh, depth, e->tile->cmap);
            if (!bigger) return nullptr;
            bigger->ops->tile(bigger, 0, 0, nw, nh, PMAP_OP_COPY, e->tile, 0, 0);
            // This ends the life of a pointer returned earlier for the same key; callers must not
            // keep one across another request.
            pmap_Free(e->tile);
            e->tile = bigger;
        }
        return e->tile;
    }
    auto* e = static_cast<TileEntry*>(malloc(sizeof(TileEntry)));
    if (!e) return nullptr;
    *e = probe;
    e->tile = make_tile(int(tw), int(th), depth, r, g, b, maker);
    if (!e->tile) { free(e); return nullptr; }
    if (lru2_insert(g_cache, e) != 0) return nullptr;   // the discard callback freed it
    return e->tile;
}

void pmap_ReleaseTile(pmap* tile) {
    if (!g_cache) pmap_Free(tile);
}

pmap* pmap_PaletteTile(int w, int h, int depth, const PmapColorMap* m, int r, int g, int b, int style) {
    PmapColorMap* prev = nullptr;
    PmapNearestFn fn = nullptr;
    if (pmap_SetPalette(m, nullptr, &prev, &fn) != 0) return nullptr;
    // The tile has to be made before the old palette goes back, since both the cache key and
    // make_tile read the current one.
    pmap* t = pmap_pattern_tile(w, h, depth, r, g, b, style);
    if (prev) {
        PmapColorMap* mine = nullptr;
        pmap_SetPalette(prev, fn == pmap_nearest_colour ? nullptr : fn, &mine, nullptr);
        pmap_ColorMapFree(mine);
        pmap_ColorMapFree(prev);
    }
    return t;
}

namespace {
// The code whose result for destination d is the old code's for source q.
uint32_t const_code(uint32_t op, int q) {
    int code = pmap_OpCode(op), nc = 0;
    for (int s = 0; s < 2; s++)
        for (int d = 0; d < 2; d++) nc |= ((code >> (2 * q + d)) & 1) << (2 * s + d);
    return (op & ~uint32_t(30)) | (uint32_t(nc) << 1);
}
// The stencil form: set stencil bits paint (source s|d, or (~s)&d for
// painting cleared bits); a clear stencil bit keeps d.
uint32_t stencil_code(uint32_t op, bool set_bits) {
    int code = pmap_OpCode(op), nc = 0;
    for (int s = 0; s < 2; s++)
        for (int d = 0; d < 2; d++) {
            int src = set_bits ? (s | d) : ((!s) & d);
            nc |= ((code >> (2 * src + d)) & 1) << (2 * s + d);
        }
    return (op & ~uint32_t(30)) | (uint32_t(nc) << 1);
}
// A null op is one the caller does not want, and a code that ignores its source needs no colour;
// both are left alone.
bool depends(uint32_t* op) { return op && !pmap_CodeSourceFree(pmap_OpCode(*op)); }
uint32_t with_colour(uint32_t op, uint32_t colour) { return (op & 31u) | (colour << 5); }
}  // namespace

// A tile stands in for the colour: when one is returned, its op word is left as it was, to be used
// with the tile as source. Tiles are released with pmap_ReleaseTile.
int pmap_ColorOps(int r, int g, int b, int depth, const PmapColorMap* m, uint32_t* copy_op, uint32_t* fill_op,
                  pmap** fill_tile, uint32_t* stencil_op, pmap** stencil_tile, int* stencil_flag, int tw,
                  int th, int style) {
    if (fill_tile) *fill_tile = nullptr;
    if (stencil_tile) *stencil_tile = nullptr;
    if (stencil_flag) *stencil_flag = 0;
    switch (depth) {
    case 1: {
        int grey = pmap_Grey(r, g, b), q = grey < 128 ? 1 : 0;
        bool mid = grey != 0 && grey != 255;
        if (depends(copy_op)) *copy_op = const_code(*copy_op, q);
        if (depends(fill_op)) {
            if (mid && fill_tile) {
                if (!(*fill_tile = pmap_pattern_tile(tw, th, 1, r, g, b, style))) return -1;
            } else *fill_op = const_code(*fill_op, q);
        }
        if (depends(stencil_op)) {
            if (!stencil_flag || (mid && stencil_tile)) {
                if (stencil_tile && !(*stencil_tile = pmap_pattern_tile(tw, th, 1, r, g, b, style))) return -1;
                return 0;
            }
            *stencil_flag = 1;
            *stencil_op = stencil_code(*stencil_op, grey == 0);
        }
        return 0;
    }
    case 4: {
        uint32_t c3 = uint32_t(colour3(r, g, b));
        bool exact = (r == 0 || r == 255) && (g == 0 || g == 255) && (b == 0 || b == 255);
        if (depends(copy_op)) *copy_op = with_colour(*copy_op, c3);
        if (depends(fill_op)) {
            if (!exact && fill_tile) {
                if (!(*fill_tile = pmap_pattern_tile(tw, th, 4, r, g, b, style))) return -1;
            } else *fill_op = with_colour(*fill_op, c3);
        }
        if (depends(stencil_op)) {
            if (!stencil_flag || (!exact && stencil_tile)) {
                if (stencil_tile && !(*stencil_tile = pmap_pattern_tile(tw, th, 4, r, g, b, style))) return -1;
                return 0;
            }
            // On 4-bit pixels set bits are colour: every exact colour,
            // black and white included, is painted by its colour field.
            *stencil_op = with_colour(*stencil_op, c3);
        }
        return 0;
    }
    case 8: {
        // Without a map the grey map supplies the indices.
        if (!m) m = pmap_GreyMap;
        int idx = pmap_LookupIndex(m, r, g, b);
        bool exact = m->red[idx] == r && m->green[idx] == g && m->blue[idx] == b;
        bool black = r == 0 && g == 0 && b == 0, white = r == 255 && g == 255 && b == 255;
        auto is = [&](int i, int v) { return i < m->count && m->red[i] == v && m->green[i] == v && m->blue[i] == v; };
        if (depends(copy_op)) *copy_op = with_colour(*copy_op, uint32_t(idx));
        if (depends(fill_op)) {
            if (!exact && fill_tile) {
                // pmap_pattern_tile would dither with the current palette, which need not be m.
                if (!(*fill_tile = pmap_PaletteTile(tw, th, 8, m, r, g, b, style))) return -1;
            } else if (black && m->count >= 255 && is(255, 0)) *fill_op = const_code(*fill_op, 1);
            else if (white && is(0, 255)) *fill_op = const_code(*fill_op, 0);
            else *fill_op = with_colour(*fill_op, uint32_t(idx));
        }
        if (depends(stencil_op)) {
            if (!stencil_flag || (!exact && stencil_tile)) {
                if (stencil_tile && !(*stencil_tile = pmap_PaletteTile(tw, th, 8, m, r, g, b, style))) return -1;
                return 0;
            }
            // With white at 0 and black at 255, the two pixels are all bits clear and all bits
            // set, so the bitwise stencil codes work as they do at depth 1.
            if (is(0, 255) && is(255, 0) && (white || black)) {
                *stencil_flag = 1;
                *stencil_op = stencil_code(*stencil_op, black);
            } else *stencil_op = with_colour(*stencil_op, uint32_t(idx));
        }
        return 0;
    }
    case 24: case 32: {
        uint32_t v = depth == 24 ? (uint32_t(r) << 16) | (g << 8) | b : (uint32_t(b) << 16) | (g << 8) | r;
        if (depends(copy_op)) *copy_op = with_colour(*copy_op, v);
        if (depends(fill_op)) *fill_op = with_colour(*fill_op, v);
        if (depends(stencil_op)) *stencil_op = with_colour(*stencil_op, v);
        return 0;
    }
    default: return -1;
    }
}

int pmap_ColorOpsCurrent(int r, int g, int b, int depth, uint32_t* copy_op, uint32_t* fill_op, pmap** fill_tile,
                         uint32_t* stencil_op, pmap** stencil_tile, int* stencil_flag, int tw, int th, int style) {
    return pmap_ColorOps(r, g, b, depth, pmap_CurrentPalette(), copy_op, fill_op, fill_tile, stencil_op,
                         stencil_tile, stencil_flag, tw, th, style);
}

int pmap_PatchCacheCreate(uint32_t capacity) {
    // A second cache is refused, as replacing g_cache would lose the tiles of the first.
    if (g_cache || capacity == 0) return -1;
    g_cache = lru2_create(capacity, nullptr, entry_discard, entry_hash, entry_equal);
    return g_cache ? 0 : -1;
}

int pmap_PatchCacheOn() { return g_cache ? 1 : 0; }

uint64_t pmap_TilesMade() { return g_tiles_made; }

// Discards the cached tiles with their entries. From here on new tiles belong to their callers, so
// a tile obtained from the cache must not reach pmap_ReleaseTile afterwards.
int pmap_PatchCacheDestroy() {
    if (!g_cache) return -1;
    lru2_destroy(g_cache, entry_discard);
    g_cache = nullptr;
    return 0;
}
