// pmap_convert.cpp - depth conversion behind convert_copy: the dispatch by
// the pair of depths, the converters to 32, 24, 8, 4 and 1 bit with their
// threshold, matrix and error-diffusion dithers, the median-cut palette,
// and the image option word (its keywords, parser and formatter).
//
// Invariants: a converter writes only inside the rectangle it was given
// (the caller clipped it to both pmaps); error rows live for one call and
// are the only allocation; error arithmetic is integer with arithmetic
// shifts and 16-bit cells.  A 1-bit source reads by pmap_OneBitIsBlack.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "raster/pmap.h"
#include "raster/pmap_internal.h"

namespace {
inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Reads the colour of source pixel (sx + j, sy + i) for a fixed source depth.
template <int SD>
inline void src_rgb(const pmap* s, const uint8_t* row, int64_t k, int& r, int& g, int& b) {
    if constexpr (SD == 24) {
        const uint8_t* q = row + k * 3;
        r = q[0]; g = q[1]; b = q[2];
    } else if constexpr (SD == 32) {
        const uint8_t* q = row + k * 4;
        r = q[3]; g = q[2]; b = q[1];
    } else if constexpr (SD == 8) {
        const PmapColorMap* m = s->cmap;
        int v = row[k];
        if (v < m->count) { r = m->red[v]; g = m->green[v]; b = m->blue[v]; }
        else r = g = b = 0;
    } else if constexpr (SD == 4) {
        int v = (row[k >> 1] >> ((k & 1) ? 0 : 4)) & 15;
        r = (v & 4) ? 255 : 0; g = (v & 2) ? 255 : 0; b = (v & 1) ? 255 : 0;
    } else {
        int v = (row[k >> 3] >> (7 - (k & 7))) & 1;
        r = g = b = pmap_OneBitIsBlack(v) ? 0 : 255;
    }
}

// ---- to 24 and 32 bits ---------------------------------------------------------------------------
template <int SD, int DD>
int to_true(pmap* d, int x, int y, int w, int h, const pmap* s, int sx, int sy) {
    for (int i = 0; i < h; i++) {
        const uint8_t* srow = pmap_RowPtr(s, sy + i);
        uint8_t* drow = pmap_RowPtr(d, y + i);
        for (int j = 0; j < w; j++) {
            int r, g, b;
            src_rgb<SD>(s, srow, int64_t(sx + j) + s->xoff, r, g, b);
            int64_t k = int64_t(x + j) + d->xoff;
            if constexpr (DD == 24) {
                uint8_t* q = drow + k * 3;
                q[0] = uint8_t(r); q[1] = uint8_t(g); q[2] = uint8_t(b);
            } else {
                uint8_t* q = drow + k * 4;
                q[1] = uint8_t(b); q[2] = uint8_t(g); q[3] = uint8_t(r);
            }
        }
    }
    return 0;
}

// ---- error diffusion shares -------------------------------------------------------------------------
// Spreads error e of one channel from entry `at` of `cur` along direction
// `dir` (+1 or -1) with rows `below` and `after` (errd12), stride `st`
// values per entry.
inline void spread(int mode, int e, int16_t* cur, int16_t* below, int16_t* after, int at, int dir, int st,
                   int k6, int j2, bool swap4) {
    auto add = [&](int16_t* row, int entry, int v) { row[entry * st] = int16_t(row[entry * st] + v); };
    switch (mode) {
    case PMAP_DITHER_ERRD1R: add(below, at, e); break;
    case PMAP_DITHER_ERRD4: {
        int a = (7 * e) >> 4, bb = e >> 3;
        if (swap4) { add(below, at, a); add(cur, at + dir, a - bb); }
        else { add(cur, at + dir, a); add(below, at, a - bb); }
        add(below, at - dir, a - 2 * bb);
        add(below, at + dir, a - 3 * bb);
        break;
    }
    case PMAP_DITHER_ERRD4R:
        add(cur, at + dir, (e * ((k6 + 14) >> 1)) >> 4);
        add(below, at, (e * ((10 - k6) >> 1)) >> 4);
        add(below, at - dir, (e * ((j2 + 6) >> 1)) >> 4);
        add(below, at + dir, (e * ((2 - j2) >> 1)) >> 4);
        break;
    default: {   // errd12
        int w1 = (6 * e) >> 5, w2 = w1 >> 1, w3 = w2 >> 2, w4 = w2 - w3;
        add(cur, at + dir, w1);
        add(cur, at + 2 * dir, w2);
        add(below, at - 2 * dir, w4); add(below, at - dir, w2); add(below, at, w1);
        add(below, at + dir, w2); add(below, at + 2 * dir, w4);
        add(after, at - 2 * dir, w3); add(after, at - dir, w3); add(after, at, w2);
        add(after, at + dir, w3); add(after, at + 2 * dir, w3);
        break;
    }
    }
}

struct ErrRows {
    int16_t* r[3] = {nullptr, nullptr, nullptr};
    int entries = 0, per = 0, off = 1;
    bool grey = false;
    int alloc(int mode, int w, bool grey_rows) {
        grey = grey_rows;
        per = grey ? 1 : 3;
        off = mode == PMAP_DITHER_ERRD12 ? 2 : 1;
        entries = w + 2 * off;
        int st = grey ? pmap_GreyErrorRowsAlloc(&r[0], &r[1], mode == PMAP_DITHER_ERRD12 ? &r[2] : nullptr, entries)
                      : pmap_ErrorRowsAlloc(&r[0], &r[1], mode == PMAP_DITHER_ERRD12 ? &r[2] : nullptr, entries);
        if (st == 0 && !r[2]) r[2] = r[1];   // two-row modes never write the third row
        return st;
    }
    void rotate(int mode) {
        int16_t* old = r[0];
        memset(old, 0, sizeof(int16_t) * size_t(entries) * per);
        if (mode == PMAP_DITHER_ERRD12) { r[0] = r[1]; r[1] = r[2]; r[2] = old; }
        else { r[0] = r[1]; r[1] = old; r[2] = old; }
    }
    ~ErrRows() {
        if (r[2] == r[1] || r[2] == r[0]) r[2] = nullptr;
        pmap_ErrorRowsFree(r[0], r[1], r[2]);
    }
};

inline bool is_ed(int mode) { return mode >= PMAP_DITHER_ERRD1R && mode <= PMAP_DITHER_ERRD12; }

// ---- to 8 bits ----------------------------------------------------------------------------------------
template <int SD>
int to8(pmap* d, int x, int y, int w, int h, int mode, const pmap* s, int sx, int sy) {
    const PmapColorMap* m = d->cmap;
    pmap_NearestPrepare(m);
    if (!is_ed(mode)) {
        // A pixel of the colour of the one before it takes its index.
        int32_t last = -1;
        uint8_t last_idx = 0;
        for (int i = 0; i < h; i++) {
            const uint8_t* srow = pmap_RowPtr(s, sy + i);
            uint8_t* drow = pmap_RowPtr(d, y + i) + x + d->xoff;
            for (int j = 0; j < w; j++) {
                int r, g, b;
                src_rgb<SD>(s, srow, int64_t(sx + j) + s->xoff, r, g, b);
                const int32_t rgb = r << 16 | g << 8 | b;
                if (rgb != last) {
                    last = rgb;
                    last_idx = uint8_t(pmap_LookupIndex(m, r, g, b));
                }
                drow[j] = last_idx;
            }
        }
        pmap_NearestDone();
        return 0;
    }
    ErrRows rows;
    if (rows.alloc(mode, w, false) != 0) return -1;
    for (int i = 0; i < h; i++) {
        const uint8_t* srow = pmap_RowPtr(s, sy + i);
        uint8_t* drow = pmap_RowPtr(d, y + i) + x + d->xoff;
        int dir = (i & 1) ? -1 : 1;
        for (int n = 0; n < w; n++) {
            int j = dir > 0 ? n : w - 1 - n;
            int at = j + rows.off;
            int c[3];
            src_rgb<SD>(s, srow, int64_t(sx + j) + s->xoff, c[0], c[1], c[2]);
            int16_t* cell = rows.r[0] + at * 3;
            int tot[3], cl[3];
            for (int k = 0; k < 3; k++) {
                tot[k] = c[k] + cell[k];
                cl[k] = clamp255(tot[k]);
            }
            int idx = pmap_LookupIndex(m, cl[0], cl[1], cl[2]);
            drow[j] = uint8_t(idx);
            int ch[3] = {m->red[idx], m->green[idx], m->blue[idx]};
            int k6 = 0, j2 = 0;
            if (mode == PMAP_DITHER_ERRD4R) { k6 = rand() % 6; j2 = rand() % 2; }
            for (int k = 0; k < 3; k++) {
                int e = int16_t(tot[k] - ch[k]);
                cell[k] = int16_t(e);
                spread(mode, e, rows.r[0] + k, rows.r[1] + k, rows.r[2] + k, at, dir, 3, k6, j2, false);
            }
        }
        rows.rotate(mode);
    }
    pmap_NearestDone();
    return 0;
}

// ---- to 4 bits ----------------------------------------------------------------------------------------
inline void set_nibble3(uint8_t* row, int64_t k, int bits) {
    uint8_t& byte = row[k >> 1];
    if (k & 1) byte = uint8_t((byte & 0xF8) | bits);
    else byte = uint8_t((byte & 0x8F) | (bits << 4));
}

template <int SD>
int to4(pmap* d, int x, int y, int w, int h, int mode, const pmap* s, int sx, int sy) {
    if (!is_ed(mode)) {
        for (int i = 0; i < h; i++) {
            const uint8_t* srow = pmap_RowPtr(s, sy + i);
            uint8_t* drow = pmap_RowPtr(d, y + i);
            for (int j = 0; j < w; j++) {
                int c[3];
                src_rgb<SD>(s, srow, int64_t(sx + j) + s->xoff, c[0], c[1], c[2]);
                int t;
                switch (mode) {
                case PMAP_DITHER_RECT: t = pmap_OrderedMatrix[i & 15][j & 15]; break;
                case PMAP_DITHER_HEX: t = pmap_HexMatrix[i % 18][j % 27]; break;
                default: t = 127; break;
                }
                int bits = (c[0] > t ? 4 : 0) | (c[1] > t ? 2 : 0) | (c[2] > t ? 1 : 0);
                set_nibble3(drow, int64_t(x + j) + d->xoff, bits);
            }
        }
        return 0;
    }
    ErrRows rows;
    if (rows.alloc(mode, w, false) != 0) return -1;
    for (int i = 0; i < h; i++) {
        const uint8_t* srow = pmap_RowPtr(s, sy + i);
        uint8_t* drow = pmap_RowPtr(d, y + i);
        for (int j = 0; j < w; j++) {
            int at = j + rows.off;
            int c[3];
            src_rgb<SD>(s, srow, int64_t(sx + j) + s->xoff, c[0], c[1], c[2]);
            int16_t* cell = rows.r[0] + at * 3;
            int bits = 0, k6 = 0, j2 = 0;
            int err[3];
            for (int k = 0; k < 3; k++) {
                int tot = c[k] + cell[k], cl = clamp255(tot);
                bool on = cl > 127;
                if (on) bits |= 4 >> k;
                err[k] = int16_t(tot - (on ? 255 : 0));
            }
            set_nibble3(drow, int64_t(x + j) + d->xoff, bits);
            if (mode == PMAP_DITHER_ERRD4R) { k6 = rand() % 6; j2 = rand() % 2; }
            for (int k = 0; k < 3; k++) {
                cell[k] = int16_t(err[k]);
                spread(mode, err[k], rows.r[0] + k, rows.r[1] + k, rows.r[2] + k, at, 1, 3, k6, j2, false);
            }
        }
        rows.rotate(mode);
    }
    return 0;
}

// ---- to 1 bit -----------------------------------------------------------------------------------------
template <int SD>
int to1(pmap* d, int x, int y, int w, int h, int mode, const pmap* s, int sx, int sy) {
    std::vector<uint8_t> dark;
    if constexpr (SD == 8) {
        dark.resize(size_t(s->cmap->count));
        for (int k = 0; k < s->cmap->count; k++)
            dark[size_t(k)] = uint8_t(pmap_Darkness(s->cmap->red[k], s->cmap->green[k], s->cmap->blue[k]));
    }
    auto dk = [&](const uint8_t* srow, int j) {
        int64_t k = int64_t(sx + j) + s->xoff;
        if constexpr (SD == 8) {
            int v = srow[k];
            return v < int(dark.size()) ? int(dark[size_t(v)]) : 255;
        } else {
            int r, g, b;
            src_rgb<SD>(s, srow, k, r, g, b);
            return pmap_Darkness(r, g, b);
        }
    };
    auto put = [&](uint8_t* drow, int j, bool black) {
        int64_t k = int64_t(x + j) + d->xoff;
        uint8_t bit = uint8_t(0x80 >> (k & 7));
        if (black) drow[k >> 3] |= bit; else drow[k >> 3] &= uint8_t(~bit);
    };
    if (!is_ed(mode)) {
        for (int i = 0; i < h; i++) {
            const uint8_t* srow = pmap_RowPtr(s, sy + i);
            uint8_t* drow = pmap_RowPtr(d, y + i);
            for (int j = 0; j < w; j++) {
                int v = dk(srow, j);
                bool black;
                if (mode == PMAP_DITHER_THRESH) black = v > 127;
                else if (mode == PMAP_DITHER_RECT) black = pmap_OrderedMatrix[i & 15][j & 15] < v;
                else black = pmap_HexMatrix[i % 18][j % 27] < v;
                put(drow, j, black);
            }
        }
        return 0;
    }
    ErrRows rows;
    if (rows.alloc(mode, w, true) != 0) return -1;
    for (int i = 0; i < h; i++) {
        const uint8_t* srow = pmap_RowPtr(s, sy + i);
        uint8_t* drow = pmap_RowPtr(d, y + i);
        int dir = (i & 1) ? -1 : 1;
        for (int n = 0; n < w; n++) {
            int j = dir > 0 ? n : w - 1 - n;
            int at = j + rows.off;
            int tot = dk(srow, j) + rows.r[0][at];
            int cl = clamp255(tot);
            bool black = cl > 127;
            put(drow, j, black);
            int e = int16_t(black ? tot - 255 : tot);
            rows.r[0][at] = int16_t(e);
            int k6 = 0, j2 = 0;
            if (mode == PMAP_DITHER_ERRD4R) { k6 = rand() % 6; j2 = rand() % 2; }
            spread(mode, e, rows.r[0], rows.r[1], rows.r[2], at, dir, 1, k6, j2, true);
        }
        rows.rotate(mode);
    }
    return 0;
}

int dispatch_src(int dd, int sd, pmap* d, int x, int y, int w, int h, int mode, const pmap* s, int sx, int sy) {
#define KV_TRUE(SD, DD) case SD: return to_true<SD, DD>(d, x, y, w, h, s, sx, sy);
#define KV_CONV(FN, SD) case SD: return FN<SD>(d, x, y, w, h, mode, s, sx, sy);
    switch (dd) {
    case 24:
        switch (sd) { KV_TRUE(1, 24) KV_TRUE(4, 24) KV_TRUE(8, 24) KV_TRUE(32, 24) default: return -1; }
    case 32:
        switch (sd) { KV_TRUE(1, 32) KV_TRUE(4, 32) KV_TRUE(8, 32) KV_TRUE(24, 32) default: return -1; }
    case 8:
        switch (sd) { KV_CONV(to8, 1) KV_CONV(to8, 4) KV_CONV(to8, 8) KV_CONV(to8, 24) KV_CONV(to8, 32) default: return -1; }
    case 4:
        switch (sd) { KV_CONV(to4, 1) KV_CONV(to4, 8) KV_CONV(to4, 24) KV_CONV(to4, 32) default: return -1; }
    case 1:
        switch (sd) { KV_CONV(to1, 4) KV_CONV(to1, 8) KV_CONV(to1, 24) KV_CONV(to1, 32) default: return -1; }
    default: return -1;
    }
#undef KV_TRUE
#undef KV_CONV
}
}  // namespace

int pmap_ConvertPixels(pmap* d, int x, int y, int w, int h, int mode, const pmap* s, int sx, int sy) {
    int dd = d->depth, sd = s->depth;
    if (dd == sd && dd != 8) {
        if (dd != 1 && dd != 4 && dd != 24 && dd != 32) return -1;
        return pmap_rop_copy(d, x, y, w, h, PMAP_OP_COPY, s, sx, sy);
    }
    pmap* src = const_cast<pmap*>(s);
    bool lend_src = sd == 8 && !src->cmap;
    bool lend_dst = dd == 8 && !d->cmap;
    if (dd == 8 && sd == 8) {
        if (lend_src && lend_dst) return pmap_rop_copy(d, x, y, w, h, PMAP_OP_COPY, s, sx, sy);
        const PmapColorMap* ms = s->cmap ? s->cmap : pmap_GreyMap;
        const PmapColorMap* md = d->cmap ? d->cmap : pmap_GreyMap;
        if (pmap_ColorMapEqual(ms, md)) return pmap_rop_copy(d, x, y, w, h, PMAP_OP_COPY, s, sx, sy);
    }
    if (lend_src) src->cmap = pmap_GreyMap;
    if (lend_dst) d->cmap = pmap_GreyMap;
    int r = dispatch_src(dd, sd, d, x, y, w, h, mode, src, sx, sy);
    if (lend_src) src->cmap = nullptr;
    if (lend_dst) d->cmap = nullptr;
    return r;
}

// ---- median cut ---------------------------------------------------------------------------------------
// The page's colours at five bits a channel are cut into at most 256
// boxes, the box with the longest side first (of equals, the one made
// last), each at the median of its pixels along that side, each part
// then shrunk to the cells it holds.  A box's colour is the middle of its
// ranges, or its cell holding more than half of its pixels.
//
// The cut works on the page's distinct cells with their counts (a
// thumbnail has a few thousand), each box holding its own run of them:
// a box's slab along an axis is the sum of its cells' counts there, and
// shrinking it is the bounds of its cells, since boxes never overlap and
// every cell lies in the box whose run holds it.
namespace {
struct CutCell { uint8_t c[3]; uint32_t n; };
struct CutBox { uint8_t lo[3], hi[3]; uint32_t count, begin, end; };

int longest_side(const CutBox& bx) {
    int side = 0;
    for (int c = 0; c < 3; c++) side = std::max(side, bx.hi[c] - bx.lo[c]);
    return side;
}

// Splits box `ch` at `v` along `axis`: its cells below v stay in its run,
// the others go to the end of it and become `nb`'s run (each side's order
// kept, with `spare` of the run's size to hold them meanwhile), and each
// box is shrunk to the bounds of its cells.
void split_box(CutBox& ch, CutBox& nb, int axis, int v, CutCell* cells, CutCell* spare) {
    // The levels each side holds, a bit per level of each axis.
    uint32_t below0 = 0, below1 = 0, below2 = 0, above0 = 0, above1 = 0, above2 = 0;
    uint32_t kept = ch.begin, moved = 0;
    for (uint32_t i = ch.begin; i < ch.end; i++) {
        const CutCell k = cells[i];
        const uint32_t up = k.c[axis] >= v ? 1 : 0, mask = 0u - up;
        cells[kept] = k;
        spare[moved] = k;
        kept += 1 - up;
        moved += up;
        const uint32_t bit0 = 1u << k.c[0], bit1 = 1u << k.c[1], bit2 = 1u << k.c[2];
        above0 |= bit0 & mask;
        above1 |= bit1 & mask;
        above2 |= bit2 & mask;
        below0 |= bit0 & ~mask;
        below1 |= bit1 & ~mask;
        below2 |= bit2 & ~mask;
    }
    const uint32_t below[3] = {below0, below1, below2}, above[3] = {above0, above1, above2};
    memcpy(cells + kept, spare, sizeof(CutCell) * moved);
    nb.begin = kept;
    nb.end = ch.end;
    ch.end = kept;
    // Each side holds a cell: the cut leaves the box's first level below it
    // and its last above (a box cut has two cells or more, so at least two
    // pixels: a pmap holds fewer than 2^32).
    for (int c = 0; c < 3; c++) {
        ch.lo[c] = uint8_t(__builtin_ctz(below[c]));
        ch.hi[c] = uint8_t(31 - __builtin_clz(below[c]));
        nb.lo[c] = uint8_t(__builtin_ctz(above[c]));
        nb.hi[c] = uint8_t(31 - __builtin_clz(above[c]));
    }
}

// The boxes by their longest side (0 to 31), each side's set a bit per box.
struct BoxesBySide {
    uint64_t bits[32][4] = {};
    uint32_t sides = 0;   // bit s: some box has longest side s
    void put(int box, int side) {
        bits[side][box >> 6] |= uint64_t(1) << (box & 63);
        sides |= 1u << side;
    }
    void take(int box, int side) {
        bits[side][box >> 6] &= ~(uint64_t(1) << (box & 63));
        if (!(bits[side][0] | bits[side][1] | bits[side][2] | bits[side][3])) sides &= ~(1u << side);
    }
    // The box made last of those with the longest side, when it is not 0.
    int best() const {
        if (sides <= 1) return -1;
        int side = 31 - __builtin_clz(sides);
        for (int w = 3; w >= 0; w--)
            if (bits[side][w]) return w * 64 + 63 - __builtin_clzll(bits[side][w]);
        return -1;
    }
};
}  // namespace

PmapColorMap* pmap_median_cut(const pmap* p) {
    if (!p) return nullptr;
    switch (p->depth) {
    case 8: return pmap_ColorMapCopy(p->cmap ? p->cmap : pmap_GreyMap);
    case 4: return pmap_DefaultPalette;
    case 1: return pmap_GreyMap;
    case 24: case 32: break;
    default: return nullptr;
    }
    std::vector<uint32_t> hist(32768, 0);
    std::vector<uint16_t> seen;   // the cells met, in the order met
    seen.reserve(size_t(std::min<int64_t>(int64_t(std::max(p->width, 0)) * std::max(p->height, 0), 32768)));
    CutBox boxes[256];
    CutBox& b0 = boxes[0];
    for (int c = 0; c < 3; c++) { b0.lo[c] = 32; b0.hi[c] = 0; }
    const int byte_step = p->depth == 24 ? 3 : 4;
    const int ro = p->depth == 24 ? 0 : 3, go = p->depth == 24 ? 1 : 2, bo = p->depth == 24 ? 2 : 1;
    for (int y = 0; y < p->height; y++) {
        const uint8_t* q = pmap_RowPtr(p, y) + int64_t(p->xoff) * byte_step;
        for (int x = 0; x < p->width; x++, q += byte_step) {
            const unsigned key = unsigned(q[ro] >> 3) << 10 | unsigned(q[go] >> 3) << 5 | unsigned(q[bo] >> 3);
            if (hist[key]++ == 0) seen.push_back(uint16_t(key));
        }
    }
    std::vector<CutCell> cells(seen.size()), spare(seen.size());
    for (size_t i = 0; i < seen.size(); i++) {
        const unsigned key = seen[i];
        cells[i] = CutCell{{uint8_t(key >> 10), uint8_t((key >> 5) & 31), uint8_t(key & 31)}, hist[key]};
        for (int c = 0; c < 3; c++) {
            b0.lo[c] = std::min(b0.lo[c], cells[i].c[c]);
            b0.hi[c] = std::max(b0.hi[c], cells[i].c[c]);
        }
    }
    b0.count = uint32_t(int64_t(p->width) * p->height);
    b0.begin = 0;
    b0.end = uint32_t(cells.size());
    if (b0.count == 0) return nullptr;
    int nboxes = 1;
    BoxesBySide by_side;
    if (!cells.empty()) by_side.put(0, longest_side(b0));
    while (nboxes < 256) {
        const int best = by_side.best();
        if (best < 0) break;
        CutBox& ch = boxes[best];
        by_side.take(best, longest_side(ch));
        int ext[3] = {ch.hi[0] - ch.lo[0], ch.hi[1] - ch.lo[1], ch.hi[2] - ch.lo[2]};
        int axis = (ext[0] >= ext[1] && ext[0] >= ext[2]) ? 0 : (ext[1] >= ext[2] ? 1 : 2);
        // The box's pixels at each level of the axis (two sums taken in
        // turn: neighbouring cells are often at one level).
        uint64_t slab[32] = {}, slab2[32] = {};
        uint32_t i = ch.begin;
        for (; i + 1 < ch.end; i += 2) {
            slab[cells[i].c[axis]] += cells[i].n;
            slab2[cells[i + 1].c[axis]] += cells[i + 1].n;
        }
        if (i < ch.end) slab[cells[i].c[axis]] += cells[i].n;
        for (int l = 0; l < 32; l++) slab[l] += slab2[l];
        uint64_t half = ch.count / 2, sum = 0;
        int v = ch.lo[axis];
        while (v < ch.hi[axis] && sum < half) sum += slab[v++];
        CutBox& nb = boxes[nboxes];
        nb.count = uint32_t(ch.count - sum);
        ch.count = uint32_t(sum);
        split_box(ch, nb, axis, v, cells.data(), spare.data());
        by_side.put(best, longest_side(ch));
        by_side.put(nboxes, longest_side(nb));
        nboxes++;
    }
    PmapColorMap* m = pmap_ColorMapNew(1, nboxes);
    if (!m) return nullptr;
    // Each box's colour: the middle of its ranges, except that a box more
    // than half of whose pixels fall in one cell takes that cell.  (A box
    // still holding a page's white with a few light pinks of a picture
    // beside it, never cut because other boxes had longer sides, had a
    // middle of pink, and the white page came out pink.)  The boxes go
    // into the map from the one made last.
    for (int i = nboxes - 1, k = 0; i >= 0; i--, k++) {
        const CutBox& bx = boxes[i];
        int mid[3];
        for (int c = 0; c < 3; c++) mid[c] = (bx.lo[c] + bx.hi[c]) / 2;
        if (bx.lo[0] != bx.hi[0] || bx.lo[1] != bx.hi[1] || bx.lo[2] != bx.hi[2]) {
            for (uint32_t j = bx.begin; j < bx.end; j++)
                if (uint64_t(cells[j].n) * 2 > bx.count)
                    for (int c = 0; c < 3; c++) mid[c] = cells[j].c[c];
        }
        uint8_t* ch[3] = {m->red, m->green, m->blue};
        for (int c = 0; c < 3; c++) ch[c][k] = uint8_t(mid[c] * 255 / 31);
    }
    return m;
}

namespace {
void free_map_alone(PmapColorMap* m) {
    // Never a standard map nor the palette: freed without the library's
    // bookkeeping, which belongs to the drawing thread.
    free(m->red);
    free(m->green);
    free(m->blue);
    free(m);
}
}  // namespace

pmap* pmap_ReduceMedianCutAlone(const pmap* p) {
    if (!p || !p->pixels || (p->depth != 24 && p->depth != 32) || p->width <= 0 || p->height <= 0) return nullptr;
    PmapColorMap* map = pmap_median_cut(p);
    if (!map) return nullptr;
    PmapNearestCells* cells = pmap_NearestCellsNew(map);
    pmap* d = cells ? pmap_create(p->width, p->height, 8, nullptr) : nullptr;
    bool ok = d != nullptr;
    // A pixel of the colour of the one before it takes its index (pages
    // are mostly runs of one colour).
    int32_t last = -1, last_idx = 0;
    for (int y = 0; ok && y < p->height; y++) {
        const uint8_t* srow = pmap_RowPtr(p, y);
        uint8_t* drow = pmap_RowPtr(d, y) + d->xoff;
        for (int x = 0; x < p->width; x++) {
            int r, g, b;
            if (p->depth == 24) src_rgb<24>(p, srow, int64_t(x) + p->xoff, r, g, b);
            else src_rgb<32>(p, srow, int64_t(x) + p->xoff, r, g, b);
            const int32_t rgb = r << 16 | g << 8 | b;
            if (rgb != last) {
                last_idx = pmap_NearestCellsIndex(cells, r, g, b);
                if (last_idx < 0) {
                    ok = false;
                    break;
                }
                last = rgb;
            }
            drow[x] = uint8_t(last_idx);
        }
    }
    pmap_NearestCellsFree(cells);
    if (!ok) {
        pmap_Free(d);   // no map yet: nothing of the library's touched
        free_map_alone(map);
        return nullptr;
    }
    d->cmap = map;
    return d;
}

// ---- image option word --------------------------------------------------------------------------------
namespace {
struct Kw { const char* word; int value; };
const Kw kResample[] = {{"repl", 1}, {"bi", 2}, {"cub", 3}, {"", 0}};
const Kw kReduce[] = {{"nn", 1}, {"avg", 2}, {"", 0}};
const Kw kDither[] = {{"thresh", 1}, {"rect", 2}, {"hex", 3}, {"errd1r", 4}, {"errd4", 5}, {"errd4r", 6},
                      {"errd12", 7}, {"mcut", 8}, {"mcut4r", 9}, {"", 0}, {"default", 0}};
template <size_t N>
int find_kw(const Kw (&t)[N], const char* w) {
    for (const Kw& k : t) if (*k.word && strcmp(k.word, w) == 0) return k.value;
    return -1;
}
template <size_t N>
const char* name_of(const Kw (&t)[N], int v) {
    for (const Kw& k : t) if (k.value == v) return k.word;
    return "";
}
char g_options_text[32];
}  // namespace

int pmap_dither_mode(const char* keyword) {
    if (!keyword) return -1;
    for (const Kw& k : kDither) if (strcmp(k.word, keyword) == 0) return k.value;
    return -1;
}

const char* pmap_dither_name(int mode) { return name_of(kDither, mode); }

int pmap_parse_options(char* text) {
    if (!text) return 0;
    int groups[3] = {-1, -1, -1};   // resample, reduce, dither
    char* p = text;
    for (;;) {
        char* comma = strchr(p, ',');
        if (comma) *comma = 0;
        if (*p) {
            int v, g;
            if ((v = find_kw(kResample, p)) >= 0) g = 0;
            else if ((v = find_kw(kReduce, p)) >= 0) g = 1;
            else if ((v = pmap_dither_mode(p)) >= 0) g = 2;
            else return -1;
            if (groups[g] >= 0) return -1;
            groups[g] = v;
        }
        if (!comma) break;
        p = comma + 1;
    }
    int rs = groups[0] < 0 ? 0 : groups[0], rd = groups[1] < 0 ? 0 : groups[1], dm = groups[2] < 0 ? 0 : groups[2];
    return dm | (rd << 4) | (rs << 8);
}

const char* pmap_format_options(uint32_t word) {
    g_options_text[0] = 0;
    strcat(g_options_text, name_of(kResample, int((word >> 8) & 15)));
    strcat(g_options_text, ",");
    strcat(g_options_text, name_of(kReduce, int((word >> 4) & 15)));
    strcat(g_options_text, ",");
    strcat(g_options_text, pmap_dither_name(int(word & 15)));
    return g_options_text;
}
