// pmap_rop.cpp - the raster-op kernels: the sixteen codes, the pixel blits
// at any depth, the 24-bit byte blit, the stippled fill and the line kernel.
//
// The kernels read no colour map: pixel values are raw numbers read at each
// pmap's own depth (a source value is written cut to the destination
// depth).  Apart from pmap_copy_blit they rely on their callers (the slots
// of the operation table) for clipping; every write keeps the bits of a
// byte that lie outside the pixel.
#include <algorithm>
#include <cstring>
#include "raster/pmap.h"
#include "raster/pmap_internal.h"

void pmap_rop_apply(uint32_t* out, uint32_t s, int code, uint32_t d) {
    uint32_t r;
    switch (code & 15) {
    case 0: r = 0; break;
    case 1: r = ~(s | d); break;
    case 2: r = ~s & d; break;
    case 3: r = ~s; break;
    case 4: r = s & ~d; break;
    case 5: r = ~d; break;
    case 6: r = s ^ d; break;
    case 7: r = ~(s & d); break;
    case 8: r = s & d; break;
    case 9: r = ~(s ^ d); break;
    case 10: r = d; break;
    case 11: r = ~s | d; break;
    case 12: r = s; break;
    case 13: r = s | ~d; break;
    case 14: r = s | d; break;
    default: r = 0xFFFFFFFFu; break;
    }
    *out = r;
}

static inline uint32_t depth_mask(int depth) { return depth >= 32 ? 0xFFFFFFFFu : ((1u << depth) - 1); }
static inline uint32_t fill_value(uint32_t op, int depth) { return (op >> 5) & depth_mask(depth); }

static inline uint32_t rop(uint32_t s, int code, uint32_t d) {
    uint32_t r;
    pmap_rop_apply(&r, s, code, d);
    return r;
}

// A 1-bit fill: every bit of the result depends on its own destination
// bit only, so whole bytes, and words of four in the middle, are combined
// at once; the bits of the first and last byte outside the run are kept.
static void fill_blit1(pmap* d, int x, int y, int w, int h, int code, uint32_t fill) {
    const uint32_t s = fill ? 0xFFFFFFFFu : 0;
    const int64_t first = int64_t(x) + d->xoff, last = first + w - 1;
    const int64_t b0 = first >> 3, b1 = last >> 3;
    const uint8_t head = uint8_t(0xFF >> (first & 7)), tail = uint8_t(0xFF << (7 - (last & 7)));
    auto one = [&](uint8_t* q, uint8_t keep_out) {
        uint8_t r = uint8_t(rop(s, code, *q));
        *q = uint8_t((*q & ~keep_out) | (r & keep_out));
    };
    for (int j = 0; j < h; j++) {
        uint8_t* row = pmap_RowPtr(d, y + j);
        if (b0 == b1) {
            one(row + b0, uint8_t(head & tail));
            continue;
        }
        one(row + b0, head);
        int64_t k = b0 + 1;
        for (; k + 4 <= b1; k += 4) {
            uint32_t v;
            memcpy(&v, row + k, 4);
            v = rop(s, code, v);
            memcpy(row + k, &v, 4);
        }
        for (; k < b1; k++) row[k] = uint8_t(rop(s, code, row[k]));
        one(row + b1, tail);
    }
}

int pmap_rop_blit(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* s, int sx, int sy) {
    int code = pmap_OpCode(op);
    bool use_fill = !s || pmap_CodeSourceFree(code);
    uint32_t fill = fill_value(op, d->depth), mask = depth_mask(d->depth);
    if (use_fill && d->depth == 1) {
        if (w > 0 && h > 0) fill_blit1(d, x, y, w, h, code, fill);
        return 0;
    }
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            uint32_t sv = use_fill ? fill : pmap_GetPixel(s, sx + i, sy + j);
            uint32_t dv = pmap_GetPixel(d, x + i, y + j);
            pmap_SetPixel(d, x + i, y + j, rop(sv, code, dv) & mask);
        }
    return 0;
}

int pmap_copy_blit(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* s, int sx, int sy) {
    if (!d) return -1;
    if (w <= 0 || h <= 0) return 0;
    // Positions moved by the clip are kept in 64 bits (a rectangle at
    // INT_MIN moves them by up to 2^31).
    int64_t sx64 = sx, sy64 = sy;
    if (!pmap_ClipToDest(d, x, y, w, h, sx64, sy64)) return 0;
    if (s) {
        if (s->width <= 0 || s->height <= 0) return 0;
        sx = pmap_Wrap(sx64, s->width);
        sy = pmap_Wrap(sy64, s->height);
        if (w > s->width - sx) w = s->width - sx;
        if (h > s->height - sy) h = s->height - sy;
        if (w <= 0 || h <= 0) return 0;
    }
    int dep = d->depth;
    if (s && s->depth == dep && dep >= 8) {
        int bpp = dep / 8;
        for (int j = 0; j < h; j++)
            memcpy(pmap_RowPtr(d, y + j) + int64_t(x + d->xoff) * bpp,
                   pmap_RowPtr(s, sy + j) + int64_t(sx + s->xoff) * bpp, size_t(w) * bpp);
        return 0;
    }
    if (!s && dep == 8) {
        uint8_t v = uint8_t(fill_value(op, 8));
        for (int j = 0; j < h; j++) memset(pmap_RowPtr(d, y + j) + x + d->xoff, v, size_t(w));
        return 0;
    }
    uint32_t fill = fill_value(op, dep), mask = depth_mask(dep);
    // 1 and 4 bits: whole bytes at once where the rows start on a byte.
    int lead = 0;
    if ((dep == 1 || dep == 4) && (int64_t(x + d->xoff) * dep) % 8 == 0 &&
        (!s || (s->depth == dep && (int64_t(sx + s->xoff) * dep) % 8 == 0))) {
        int per = 8 / dep;
        lead = w / per * per;
        size_t nbytes = size_t(lead / per);
        uint8_t pattern = dep == 1 ? (fill ? 0xFF : 0) : uint8_t(fill * 0x11);
        for (int j = 0; j < h && nbytes; j++) {
            uint8_t* q = pmap_RowPtr(d, y + j) + int64_t(x + d->xoff) * dep / 8;
            if (s) memcpy(q, pmap_RowPtr(s, sy + j) + int64_t(sx + s->xoff) * dep / 8, nbytes);
            else memset(q, pattern, nbytes);
        }
    }
    for (int j = 0; j < h; j++)
        for (int i = lead; i < w; i++)
            pmap_SetPixel(d, x + i, y + j, (s ? pmap_GetPixel(s, sx + i, sy + j) : fill) & mask);
    return 0;
}

int pmap_rop_blit24(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* s, int sx, int sy) {
    if (!d) return -1;
    if (w < 1 || h < 1) return 0;
    int code = pmap_OpCode(op);
    size_t row_bytes = size_t(w) * 3;
    if (!s || pmap_CodeSourceFree(code)) {
        uint32_t c = fill_value(op, 24);
        if (code == 15) c = 0xFFFFFF;
        if (code == 0) c = 0;
        uint8_t pat[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        for (int j = 0; j < h; j++) {
            uint8_t* q = pmap_RowPtr(d, y + j) + int64_t(x + d->xoff) * 3;
            if (code == 12 || code == 15 || code == 0) {
                if (pat[0] == pat[1] && pat[1] == pat[2]) memset(q, pat[0], row_bytes);
                else
                    for (size_t k = 0; k < row_bytes; k += 3) {
                        q[k] = pat[0];
                        q[k + 1] = pat[1];
                        q[k + 2] = pat[2];
                    }
            } else {
                for (size_t k = 0; k < row_bytes; k++) q[k] = uint8_t(rop(pat[k % 3], code, q[k]));
            }
        }
        return 0;
    }
    for (int j = 0; j < h; j++) {
        uint8_t* q = pmap_RowPtr(d, y + j) + int64_t(x + d->xoff) * 3;
        const uint8_t* p = pmap_RowPtr(s, sy + j) + int64_t(sx + s->xoff) * 3;
        if (code == 12) memcpy(q, p, row_bytes);
        else
            for (size_t k = 0; k < row_bytes; k++) q[k] = uint8_t(rop(p[k], code, q[k]));
    }
    return 0;
}

int pmap_rop_stipple(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* m, int mx, int my,
                     const pmap* t, int tx, int ty) {
    int code = pmap_OpCode(op);
    bool use_tile = t && !pmap_CodeSourceFree(code);
    uint32_t fill = fill_value(op, d->depth), mask = depth_mask(d->depth);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            if (!pmap_GetPixel(m, mx + i, my + j)) continue;
            uint32_t dv = pmap_GetPixel(d, x + i, y + j);
            uint32_t sv = use_tile ? pmap_GetPixel(t, tx + i, ty + j) : fill;
            pmap_SetPixel(d, x + i, y + j, rop(sv, code, dv) & mask);
        }
    return 0;
}

int pmap_rop_line(pmap* d, int x, int y, int xend, uint32_t op, int xmajor, int minor_neg,
                  int major_step, int minor_step, int e, int e1, int e2, int adx, int ady, int count) {
    (void)xend;
    (void)xmajor;
    (void)adx;
    (void)ady;
    static const int kdx[4] = {1, -1, 0, 0}, kdy[4] = {0, 0, -1, 1};
    int code = pmap_OpCode(op);
    uint32_t s = op >> 5, mask = depth_mask(d->depth);
    for (int n = 0; n < count; n++) {
        uint32_t dv = pmap_GetPixel(d, x, y);
        pmap_SetPixel(d, x, y, rop(s, code, dv) & mask);
        x += kdx[major_step & 3];
        y += kdy[major_step & 3];
        if (e < 0 || (e == 0 && minor_neg)) {
            e += e1;
        } else {
            e += e2;
            x += kdx[minor_step & 3];
            y += kdy[minor_step & 3];
        }
    }
    return 0;
}
