// pmap_ops.cpp - the operation table of every pmap: clipping and argument
// rules of the copy, tile, stipple, conversion and line slots, their
// region forms, and the two entry-level dispatchers (a converted copy at
// another depth, a copy transformed through a 2x2 matrix).
//
// Invariants: a slot clips before any kernel runs, so the kernels only see
// rectangles inside every pmap they touch; a rectangle that clips to
// nothing is not an error (0); a null destination is (-1).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include "raster/pmap.h"
#include "raster/pmap_internal.h"

// Clips to the destination, wraps the source offset, then cuts the rectangle at the source's right
// and bottom edges, so one call never repeats the source. With a source 16 wide and sx = 20 the
// offset becomes 4 and at most 12 columns are drawn. pmap_tile relies on this and calls it once
// per tile piece.
int pmap_rop_copy(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* s, int sx, int sy) {
    if (!d) return -1;
    if (w <= 0 || h <= 0) return 0;
    // The offsets are widened because clipping moves them along with the corner, which may carry
    // them past 32 bits before they are wrapped.
    int64_t sx64 = sx, sy64 = sy;
    if (!pmap_ClipToDest(d, x, y, w, h, sx64, sy64)) return 0;
    int code = pmap_OpCode(op);
    if (s) {
        if (s->width <= 0 || s->height <= 0) return 0;
        sx = pmap_Wrap(sx64, s->width);
        sy = pmap_Wrap(sy64, s->height);
        // These two codes are drawn without the source, so the rectangle keeps its full clipped
        // size instead of being cut to the source's extent.
        if (code == 0 || code == 15) s = nullptr;
        else {
            if (w > s->width - sx) w = s->width - sx;
            if (h > s->height - sy) h = s->height - sy;
        }
    }
    if (w <= 0 || h <= 0) return 0;
    // Tested before the plain copy, so a 24-bit copy from a 24-bit source or from none stays with
    // this kernel; a source of another depth falls through to the kernels below.
    if (d->depth == 24 && (!s || s->depth == 24)) return pmap_rop_blit24(d, x, y, w, h, op, s, sx, sy);
    if (code == 12) return pmap_copy_blit(d, x, y, w, h, op, s, sx, sy);
    return pmap_rop_blit(d, x, y, w, h, op, s, sx, sy);
}

// Repeats the tile over the rectangle from the phase, one copy per tile
// period: every destination pixel meets its tile pixel once, for any code.
int pmap_tile(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* t, int tx, int ty) {
    // Without a tile this is a solid fill, and the null destination test is left to pmap_rop_copy.
    if (!t) return pmap_rop_copy(d, x, y, w, h, op, nullptr, 0, 0);
    if (!d) return -1;
    if (t->width <= 0 || t->height <= 0) return 0;
    if (w <= 0 || h <= 0) return 0;
    int64_t tx64 = tx, ty64 = ty;
    // Clipping moves the phase together with the corner, so the pattern stays fixed to the
    // rectangle's original origin however much is cut off.
    if (!pmap_ClipToDest(d, x, y, w, h, tx64, ty64)) return 0;
    tx = pmap_Wrap(tx64, t->width);
    ty = pmap_Wrap(ty64, t->height);
    for (int j = 0; j < h;) {
        int py = (ty + j) % t->height;
        int bh = std::min(h - j, t->height - py);
        for (int i = 0; i < w;) {
            int px = (tx + i) % t->width;
            // Each piece ends at the tile's edge. With a tile 8 wide, tx = 5 and w = 20 the pieces
            // are 3, 8, 8 and 1 columns wide; after the first, px is 0.
            int bw = std::min(w - i, t->width - px);
            // The piece lies wholly inside the tile, so pmap_rop_copy has nothing to shorten and
            // stepping by bw and bh leaves no gap. An error ends the loop with the earlier pieces
            // already drawn.
            int r = pmap_rop_copy(d, x + i, y + j, bw, bh, op, t, px, py);
            if (r) return r;
            i += bw;
        }
        j += bh;
    }
    return 0;
}

// Draws through a 1-bit stencil that is placed once, not repeated: parts of the rectangle outside
// it are left alone. The tile's phase wraps, but the rectangle is cut at the tile's edge, so a
// caller that wants repetition must pass a tile large enough, as pmap_tiled_stipple does.
int pmap_stipple(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* m, int mx, int my,
                 const pmap* t, int tx, int ty) {
    if (!d) return -1;
    if (!m) return pmap_tile(d, x, y, w, h, op, t, tx, ty);
    if (w <= 0 || h <= 0) return 0;
    if (m->depth != 1) return -1;   // a stencil is 1-bit, wherever the rectangle falls
    int64_t mx64 = mx, my64 = my, tx64 = tx, ty64 = ty;
    int ox = x, oy = y;
    if (!pmap_ClipToDest(d, x, y, w, h, tx64, ty64)) return 0;
    // pmap_ClipToDest moves only the tile's offsets, so the stencil gets the same shift here. A
    // rectangle at x = -5 that is clipped to 0 moves mx64 on by 5.
    mx64 += int64_t(x) - ox;
    my64 += int64_t(y) - oy;
    // A stencil position past its end leaves nothing to draw.
    if (mx64 >= m->width || my64 >= m->height || mx64 <= -int64_t(w) || my64 <= -int64_t(h)) return 0;
    // The test above leaves the position between -w and the stencil's size, so it fits an int
    // again.
    mx = int(mx64);
    my = int(my64);
    int code = pmap_OpCode(op);
    if (t) {
        if (t->width <= 0 || t->height <= 0) return 0;
        tx = pmap_Wrap(tx64, t->width);
        ty = pmap_Wrap(ty64, t->height);
        if (code == 0 || code == 15) t = nullptr;
        else {
            w = std::min(w, t->width - tx);
            h = std::min(h, t->height - ty);
        }
    }
    if (w <= 0 || h <= 0) return 0;
    // A stencil that starts inside the rectangle moves the left edge in: x = 4, w = 10, tx = 2, mx
    // = -3 become x = 7, w = 7, tx = 5, mx = 0. The right edge stays put, so the earlier cut to
    // the tile still holds. The width may drop to zero or below, which the last size test catches.
    if (mx < 0) { w += mx; x -= mx; tx -= mx; mx = 0; }
    if (my < 0) { h += my; y -= my; ty -= my; my = 0; }
    w = std::min(w, m->width - mx);
    h = std::min(h, m->height - my);
    if (w <= 0 || h <= 0) return 0;
    return pmap_rop_stipple(d, x, y, w, h, op, m, mx, my, t, tx, ty);
}

// Wraps both phases and makes sure the tile covers the area before handing over to pmap_stipple.
// The stencil is not repeated: the rectangle is cut to what is left of one stencil period.
int pmap_tiled_stipple(pmap* d, int x, int y, int w, int h, uint32_t op, const pmap* m, int mx, int my,
                       const pmap* t, int tx, int ty) {
    if (!t) return pmap_stipple(d, x, y, w, h, op, m, mx, my, t, tx, ty);
    if (!m) return pmap_tile(d, x, y, w, h, op, t, tx, ty);   // no stencil: a plain tiling
    if (!d) return -1;
    if (m->width <= 0 || m->height <= 0 || t->width <= 0 || t->height <= 0) return 0;
    mx = pmap_Wrap(mx, m->width);
    my = pmap_Wrap(my, m->height);
    w = std::min(w, m->width - mx);
    h = std::min(h, m->height - my);
    if (w <= 0 || h <= 0) return 0;
    tx = pmap_Wrap(tx, t->width);
    ty = pmap_Wrap(ty, t->height);
    pmap* temp = nullptr;
    // pmap_stipple would cut the rectangle at the tile's edge, so a tile that falls short is first
    // laid out over a temporary of the rectangle's size. A tile 8 wide at tx = 5 offers 3 columns;
    // for w = 16 it is repeated into 16, and the phase is then 0.
    if (t->width - tx < w || t->height - ty < h) {
        temp = pmap_create(w, h, t->depth, t->cmap);
        if (!temp) return -1;
        pmap_tile(temp, 0, 0, w, h, PMAP_OP_COPY, t, tx, ty);
        t = temp;
        tx = ty = 0;
    }
    int r = pmap_stipple(d, x, y, w, h, op, m, mx, my, t, tx, ty);
    pmap_Free(temp);
    return r;
}

// The meaning of conv depends on s: without a source it holds a colour to fill with, with one it
// is the mode passed to pmap_ConvertPixels. The destination depth is checked before anything else,
// so an unsupported one gives -1 even for an empty rectangle.
int pmap_convert_copy(pmap* d, int x, int y, int w, int h, uint32_t conv, const pmap* s, int sx, int sy) {
    if (!d) return -1;
    int dd = d->depth;
    if (dd != 1 && dd != 4 && dd != 8 && dd != 24 && dd != 32) return -1;
    if (!s) {
        // The colour sits above the five low bits, as in a raster op: conv = 0x2468AC0 gives r =
        // 0x12, g = 0x34, b = 0x56.
        int r = int(conv >> 21) & 255, g = int(conv >> 13) & 255, b = int(conv >> 5) & 255;
        uint32_t fill = PMAP_OP_COPY;
        pmap* tile = nullptr;
        // An 8-bit pmap without a map is filled as if it had the grey map.
        const PmapColorMap* map = d->cmap ? d->cmap : (dd == 8 ? pmap_GreyMap : nullptr);
        int st = pmap_ColorOps(r, g, b, dd, map, nullptr, &fill, &tile, nullptr, nullptr, nullptr, 16,
                               16, PMAP_DITHER_RECT);
        // The phase is the destination position itself, so the pattern is anchored to the pmap's
        // origin and neighbouring fills join without a seam. A null tile makes this a solid fill
        // with the op in fill.
        if (st == 0) pmap_tile(d, x, y, w, h, fill, tile, x, y);
        if (tile) pmap_ReleaseTile(tile);
        return st;
    }
    if (w <= 0 || h <= 0) return 0;
    int64_t sx64 = sx, sy64 = sy;
    if (!pmap_ClipToDest(d, x, y, w, h, sx64, sy64)) return 0;
    int64_t w64 = w, h64 = h, x64 = x, y64 = y;
    // Unlike pmap_rop_copy, a source offset outside the source is not wrapped but cut away: sx =
    // -4 with w = 10 draws 6 columns, starting 4 further right.
    if (sx64 < 0) { w64 += sx64; x64 -= sx64; sx64 = 0; }
    if (sy64 < 0) { h64 += sy64; y64 -= sy64; sy64 = 0; }
    w64 = std::min<int64_t>(w64, s->width - sx64);
    h64 = std::min<int64_t>(h64, s->height - sy64);
    if (w64 <= 0 || h64 <= 0) return 0;
    return pmap_ConvertPixels(d, int(x64), int(y64), int(w64), int(h64), int(conv), s, int(sx64), int(sy64));
}

// ---- line with exact clipping ---------------------------------------------------------------------

int pmap_line(pmap* d, int x1, int y1, int x2, int y2, int unused, uint32_t op) {
    (void)unused;
    // The line is reduced to the steps k0 to k1 that are visible, and the error term is moved on
    // to k0, so a clipped line sets exactly the pixels the whole line would have set there.
    if (!d) return -1;
    if (d->width < 1 || d->height < 1) return 0;
    // The difference of two ints can need 33 bits, hence the 64-bit deltas.
    int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // Points, rows and columns are rectangles (limited to the image first,
    // so that no length overflows).
    if (dx == 0 && ady > adx) {
        // The limits are one past the image on either side, so a column wholly outside stays
        // outside. With height 100, y from 200 to 300 gives lo = 200 and hi = 100, a negative
        // length that pmap_rop_copy ignores; clamping to 0 and 99 could draw an edge pixel
        // instead.
        int64_t lo = std::max<int64_t>(std::min(y1, y2), -1), hi = std::min<int64_t>(std::max(y1, y2), d->height);
        return pmap_rop_copy(d, x1, int(lo), 1, int(hi - lo + 1), op, nullptr, 0, 0);
    }
    // A single point also comes here, as a row of length 1. Past this test both deltas are
    // non-zero, so major is at least 1 and minor_at never divides by zero.
    if (dy == 0) {
        int64_t lo = std::max<int64_t>(std::min(x1, x2), -1), hi = std::min<int64_t>(std::max(x1, x2), d->width);
        return pmap_rop_copy(d, int(lo), y1, int(hi - lo + 1), 1, op, nullptr, 0, 0);
    }
    bool xmajor = adx >= ady;
    int64_t major = xmajor ? adx : ady, minor = xmajor ? ady : adx;
    // The usual Bresenham terms: e1 is added for a step along the major axis alone, e2 when the
    // minor coordinate moves too.
    int64_t e = 2 * minor - major, e1 = 2 * minor, e2 = 2 * (minor - major);
    int major_step, minor_step, minor_neg;
    if (xmajor) {
        // Directions are numbered 0 for +x, 1 for -x, 2 for -y and 3 for +y, whichever axis is the
        // major one.
        major_step = dx < 0 ? 1 : 0;
        minor_step = dy < 0 ? 2 : 3;
        minor_neg = dy < 0;
    } else {
        major_step = dy < 0 ? 2 : 3;
        minor_step = dx < 0 ? 1 : 0;
        minor_neg = dx < 0;
    }
    // Pixel k of the line: the major coordinate moves k steps; the minor one
    // is the exact line's value rounded to nearest, halves to the larger.
    int64_t ma0 = xmajor ? x1 : y1, mi0 = xmajor ? y1 : x1;
    int64_t msign = (xmajor ? dx : dy) < 0 ? -1 : 1;
    int64_t dmin = xmajor ? dy : dx;
    // In 128 bits: the products of end points far apart pass 64 bits.
    auto minor_at = [&](int64_t k) {
        // This is floor(value + 1/2) written over the denominator 2 * major. From (0,0) to (4,2),
        // k = 1 gives 8 / 8 = 1, so 0.5 goes up to 1; with dy = -2 it gives 0 / 8 = 0, so -0.5
        // also goes to the larger value.
        __int128 num = 2 * (__int128(mi0) * major + __int128(dmin) * k) + major, den = 2 * __int128(major);
        __int128 q = num / den;
        // Integer division truncates toward zero; a negative quotient with a remainder is taken
        // down by one to make it a floor.
        if ((num % den) && ((num < 0) != (den < 0))) q--;
        return int64_t(q);
    };
    int64_t malen = xmajor ? d->width : d->height, milen = xmajor ? d->height : d->width;
    // Major range: 0 <= ma0 + msign * k < malen.
    int64_t klo, khi;
    // Solves the major range for k. A line going right from x = -3 on an image 10 wide gives k
    // from 3 to 12, which is then limited to the line's own steps, 0 to major.
    if (msign > 0) { klo = -ma0; khi = malen - 1 - ma0; }
    else { klo = ma0 - (malen - 1); khi = ma0; }
    klo = std::max<int64_t>(klo, 0);
    khi = std::min<int64_t>(khi, major);
    if (klo > khi) return 0;
    // Minor range: monotonic in k; find the first and last k inside.
    bool inc = dmin > 0;
    auto inside = [&](int64_t k) { int64_t v = minor_at(k); return v >= 0 && v < milen; };
    auto before = [&](int64_t k) {   // the minor value has not reached the image yet
        int64_t v = minor_at(k);
        return inc ? v < 0 : v >= milen;
    };
    int64_t lo = klo, hi = khi;
    // When every k is still before the image the search ends on khi, so the result has to be
    // tested with inside afterwards.
    while (lo < hi) {   // first k that is not before
        int64_t mid = lo + (hi - lo) / 2;
        if (before(mid)) lo = mid + 1; else hi = mid;
    }
    int64_t k0 = lo;
    if (k0 > khi || !inside(k0)) return 0;
    lo = k0;
    hi = khi;
    while (lo < hi) {   // last k inside
        // The middle is rounded up because lo = mid would otherwise never advance once hi is lo +
        // 1.
        int64_t mid = lo + (hi - lo + 1) / 2;
        if (inside(mid)) lo = mid; else hi = mid - 1;
    }
    int64_t k1 = lo;
    // The number of minor steps taken on the way to pixel k0.
    int64_t m = minor_at(k0) - mi0;
    if (m < 0) m = -m;
    // Of the k0 steps skipped, m added e2 and the rest e1. For (-3,0) to (5,4), e = 0, e1 = 8 and
    // e2 = -8; the line enters at k0 = 3 with m = 2, so the term starts at 8 - 16 = -8, as if it
    // had been stepped there.
    __int128 e_wide = __int128(e) + __int128(k0 - m) * e1 + __int128(m) * e2;
    // A value too large for 64 bits becomes INT64_MAX, which fits rejects, so the line takes the
    // pixel loop.
    int64_t e_start = e_wide > INT64_MAX || e_wide < INT64_MIN ? INT64_MAX : int64_t(e_wide);
    int64_t sxp = xmajor ? ma0 + msign * k0 : minor_at(k0);
    int64_t syp = xmajor ? minor_at(k0) : ma0 + msign * k0;
    int64_t exp_ = xmajor ? ma0 + msign * k1 : minor_at(k1);
    // The kernel steps 32-bit error terms; a line whose terms do not fit
    // (end points more than 2^30 apart) is drawn here pixel by pixel by the
    // same rule, only over its visible pixels.
    auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    // The order matters: the sums are formed only after e_start, e1 and e2 are each known to fit
    // 32 bits, so the 64-bit additions cannot overflow.
    if (!fits(e_start) || !fits(e1) || !fits(e2) || !fits(adx) || !fits(ady) || !fits(e_start + e1) ||
        !fits(e_start + e2)) {
        // Depth 32 is set apart because shifting a 32-bit one by 32 is undefined.
        uint32_t colour = op >> 5, mask = d->depth >= 32 ? 0xFFFFFFFFu : ((1u << d->depth) - 1);
        for (int64_t k = k0; k <= k1; k++) {
            int64_t ma = ma0 + msign * k, mi = minor_at(k);
            int px = int(xmajor ? ma : mi), py = int(xmajor ? mi : ma);
            uint32_t v;
            pmap_rop_apply(&v, colour, pmap_OpCode(op), pmap_GetPixel(d, px, py));
            pmap_SetPixel(d, px, py, v & mask);
        }
        return 0;
    }
    // The last argument counts pixels with both ends included; only the x of the end point is
    // passed.
    return pmap_rop_line(d, int(sxp), int(syp), int(exp_), op, xmajor, minor_neg, major_step, minor_step,
                         int(e_start), int(e1), int(e2), int(adx), int(ady), int(k1 - k0 + 1));
}

// ---- region slots ------------------------------------------------------------------------------------
namespace {
// Calls fn with each rectangle of a region. A span's height is the distance to the next span's y,
// so the last entry of a group only closes it: y values 0, 4 and 10 give heights 4 and 6. Entries
// without width or height are skipped, a null region draws nothing, and the first non-zero result
// stops the walk.
template <class Fn>
int each_span(const PmapRegion* r, Fn&& fn) {
    if (!r) return 0;
    for (int g = 0; g < r->groups; g++) {
        const PmapSpanGroup& grp = r->group[g];
        for (int i = 0; i + 1 < grp.count; i++) {
            const PmapSpan& sp = grp.spans[i];
            if (sp.width <= 0) continue;
            int hgt = grp.spans[i + 1].y - sp.y;
            if (hgt <= 0) continue;
            int st = fn(sp.x, sp.y, sp.width, hgt);
            if (st) return st;
        }
    }
    return 0;
}

// Clips a span to a source's extent in source coordinates.
bool clip_span(const pmap* s, int& dx, int& dy, int& w, int& h, int& sx, int& sy) {
    if (!s) return true;
    if (sx < 0) { w += sx; dx -= sx; sx = 0; }
    if (sy < 0) { h += sy; dy -= sy; sy = 0; }
    w = std::min(w, s->width - sx);
    h = std::min(h, s->height - sy);
    // False means that nothing of the span is left; callers answer 0 for it so that each_span goes
    // on.
    return w > 0 && h > 0;
}

// Clips each span to the source first, because pmap_rop_copy would wrap the offset. With a source
// 16 wide, a span that lands on source column 20 is dropped rather than taken from column 4.
int region_rop_copy(pmap* d, int x, int y, const PmapRegion* r, uint32_t op, const pmap* s, int sx, int sy) {
    return each_span(r, [&](int px, int py, int w, int h) {
        int dx = x + px, dy = y + py, ssx = sx + px, ssy = sy + py;
        if (!clip_span(s, dx, dy, w, h, ssx, ssy)) return 0;
        return pmap_rop_copy(d, dx, dy, w, h, op, s, ssx, ssy);
    });
}

int region_tile(pmap* d, int x, int y, const PmapRegion* r, uint32_t op, const pmap* t, int tx, int ty) {
    if (!t) return region_rop_copy(d, x, y, r, op, nullptr, 0, 0);
    if (t->width <= 0 || t->height <= 0) return 0;
    return each_span(r, [&](int px, int py, int w, int h) {
        // The phase moves with the span's place in the region, so the pattern runs on unbroken
        // from span to span. The sum is made in 64 bits before wrapping.
        return pmap_tile(d, x + px, y + py, w, h, op, t, pmap_Wrap(int64_t(tx) + px, t->width), pmap_Wrap(int64_t(ty) + py, t->height));
    });
}

// The tile is not repeated here: spans are clipped to its extent before pmap_stipple could wrap
// the phase.
int region_stipple(pmap* d, int x, int y, const PmapRegion* r, uint32_t op, const pmap* m, int mx, int my,
                   const pmap* t, int tx, int ty) {
    return each_span(r, [&](int px, int py, int w, int h) {
        int dx = x + px, dy = y + py, ttx = tx + px, tty = ty + py, mmx = mx + px, mmy = my + py;
        if (t) {
            int ox = dx, oy = dy;
            if (!clip_span(t, dx, dy, w, h, ttx, tty)) return 0;
            // Clipping to the tile may have moved the corner, and the stencil has to follow by the
            // same amount to stay in register.
            mmx += dx - ox;
            mmy += dy - oy;
        }
        return pmap_stipple(d, dx, dy, w, h, op, m, mmx, mmy, t, ttx, tty);
    });
}

// Since region_stipple stops at the tile's edges, a tile smaller than the stencil in either
// direction is first repeated over a temporary of the stencil's size. It is laid out from phase 0,
// so tx and ty still apply unchanged.
int region_tiled_stipple(pmap* d, int x, int y, const PmapRegion* r, uint32_t op, const pmap* m, int mx,
                         int my, const pmap* t, int tx, int ty) {
    if (!m) return region_tile(d, x, y, r, op, t, tx, ty);
    pmap* temp = nullptr;
    if (t && (t->width < m->width || t->height < m->height)) {
        temp = pmap_create(m->width, m->height, t->depth, t->cmap);
        if (!temp) return -1;
        pmap_tile(temp, 0, 0, m->width, m->height, PMAP_OP_COPY, t, 0, 0);
    }
    int st = region_stipple(d, x, y, r, op, m, mx, my, temp ? temp : t, tx, ty);
    pmap_Free(temp);
    return st;
}

// Without a source each span is a colour fill whose pattern is anchored to the destination, so the
// spans match where they meet.
int region_convert_copy(pmap* d, int x, int y, const PmapRegion* r, uint32_t conv, const pmap* s, int sx,
                        int sy) {
    return each_span(r, [&](int px, int py, int w, int h) {
        return pmap_convert_copy(d, x + px, y + py, w, h, conv, s, sx + px, sy + py);
    });
}

// A group of n points gives n - 1 segments, and groups are not joined to each other. pmap_line
// includes both ends, so an inner point is drawn by both of its segments, which shows with codes
// that depend on the destination.
int region_polyline(pmap* d, int x, int y, const PmapPointRuns* runs, int unused, uint32_t op) {
    if (!runs) return 0;
    for (int g = 0; g < runs->groups; g++) {
        const PmapPointGroup& grp = runs->group[g];
        for (int i = 0; i + 1 < grp.count; i++) {
            int st = pmap_line(d, grp.points[i].x + x, grp.points[i].y + y, grp.points[i + 1].x + x,
                               grp.points[i + 1].y + y, unused, op);
            if (st) return st;
        }
    }
    return 0;
}
}  // namespace

// The region functions are local to this file and are reached from elsewhere through this table.
// C++ requires the designators to follow the order in which PmapOps declares its members.
const PmapOps pmap_Ops = {
    .destroy = pmap_Destroy,
    .rop_copy = pmap_rop_copy,
    .tile = pmap_tile,
    .stipple = pmap_stipple,
    .tiled_stipple = pmap_tiled_stipple,
    .convert_copy = pmap_convert_copy,
    .line = pmap_line,
    .region_rop_copy = region_rop_copy,
    .region_tile = region_tile,
    .region_stipple = region_stipple,
    .region_tiled_stipple = region_tiled_stipple,
    .region_convert_copy = region_convert_copy,
    .region_polyline = region_polyline,
};

// ---- entry-level dispatchers ------------------------------------------------------------------------
pmap* pmap_ConvertRect(const pmap* s, int x, int y, int w, int h, int depth, int mode) {
    if (!s || w <= 0 || h <= 0) return nullptr;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return nullptr;
    PmapColorMap* map = nullptr;
    if (depth == 8) {
        // The two MCUT modes choose the colour map, not the dithering, so for depth 8 they are
        // replaced by the mode that does the pixels. A map is made from the picture only when it
        // has more than 8 bits; otherwise the current palette serves.
        bool mcut = mode == PMAP_DITHER_MCUT || mode == PMAP_DITHER_MCUT4R;
        if (mode == PMAP_DITHER_MCUT) mode = PMAP_DITHER_THRESH;
        else if (mode == PMAP_DITHER_MCUT4R) mode = PMAP_DITHER_ERRD4R;
        if (mcut && s->depth > 8) {
            map = pmap_median_cut(s);
            if (!map) return nullptr;
        } else {
            map = const_cast<PmapColorMap*>(pmap_CurrentPalette());
        }
    }
    pmap* d = pmap_create(w, h, depth, map);
    // Done before d is tested, so the path on which pmap_create fails gives up the map too.
    pmap_ColorMapFree(map);
    if (!d) return nullptr;
    if (d->ops->convert_copy(d, 0, 0, w, h, uint32_t(mode), s, x, y) != 0) {
        pmap_Free(d);
        return nullptr;
    }
    return d;
}

// Cuts the rectangle to the source and picks the transform for its depth. With a source 30 wide, x
// = -10 and w = 50 become x = 0 and w = 30. A rectangle wholly outside is passed on with a size of
// 0, not rejected here.
pmap* pmap_TransformRect(const pmap* s, int x, int y, int w, int h, float m0, float m1, float m2, float m3,
                         uint32_t opts) {
    if (!s) return nullptr;
    if (x < 0) { w += x; x = 0; }
    if (y < 0) { h += y; y = 0; }
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    if (x + int64_t(w) > s->width) w = std::max(0, s->width - x);
    if (y + int64_t(h) > s->height) h = std::max(0, s->height - y);
    switch (s->depth) {
    case 1: return pmap_transform1(s, x, y, w, h, m0, m1, m2, m3, opts);
    case 4: return pmap_transform4(s, x, y, w, h, m0, m1, m2, m3, opts);
    case 8: {
        pmap* src = const_cast<pmap*>(s);
        bool lend = !src->cmap;
        // The grey map is lent for this call and taken back after it, so s is written to in spite
        // of its const and must not be in use elsewhere meanwhile.
        if (lend) src->cmap = pmap_GreyMap;
        pmap* r = pmap_transform8(src, x, y, w, h, m0, m1, m2, m3, opts);
        if (lend) src->cmap = nullptr;
        return r;
    }
    case 24: return pmap_transform24(s, x, y, w, h, m0, m1, m2, m3, opts);
    case 32: return pmap_transform32(s, x, y, w, h, m0, m1, m2, m3, opts);
    default: return nullptr;
    }
}

pmap* pmap_convert_depth(const pmap* p, int depth, int mode) {
    return p ? pmap_ConvertRect(p, 0, 0, p->width, p->height, depth, mode) : nullptr;
}

pmap* pmap_transform(const pmap* p, float m00, float m01, float m10, float m11, uint32_t opts) {
    if (!p) return nullptr;
    // A picture held as read and made much smaller (a thumbnail, a view
    // from afar) is decoded for this transform only: it keeps its bytes,
    // not a full-size copy of its pixels.
    if (pmap_Held(p) && std::fabs(double(m00) * m11 - double(m01) * m10) < 0.25) {
        // The determinant is the factor by which the area changes: scaling both ways by 0.4 gives
        // 0.16 and comes here, while 0.5 gives exactly 0.25 and does not.
        pmap* full = pmap_HeldScratchCopy(p);
        if (!full) return nullptr;
        pmap* r = pmap_TransformRect(full, 0, 0, full->width, full->height, m00, m01, m10, m11, opts);
        pmap_Free(full);
        return r;
    }
    // Held pictures that are not shrunk that far come this way as well; the size is read only
    // after pmap_Ready has succeeded.
    if (pmap_Ready(p) != 0) return nullptr;
    return pmap_TransformRect(p, 0, 0, p->width, p->height, m00, m01, m10, m11, opts);
}
