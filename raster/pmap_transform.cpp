// pmap_transform.cpp - affine transforms of raster images through a 2x2
// matrix, one kernel per source depth (1, 4, 8, 24, 32 bits).
//
// The source rectangle is resampled to a grid of D samples by G lines (the
// nearest, average, bilinear or cubic rule, chosen by the image option
// word); each line is drawn into the new pmap as a digital line parallel to
// the image of the source rows, the line starts following the image of the
// source's left edge.  Levels of 1-, 4- and 8-bit results are dithered or
// matched back to colours; 24- and 32-bit results clamp each channel.
// Whole-byte results of the nearest rule, and 24- and 32-bit results of
// the average and bilinear rules along the axes, run as row kernels that
// give the same bytes (see "row kernels" below).
//
// Invariants: nothing is read outside the source rectangle (missing
// neighbours take the base pixel's value); a sample whose walk position
// falls outside the output is dropped but still takes part in the error
// diffusion; a matrix whose corners do not fit 30 bits, or whose result
// passes kPmapMaxSide on a side or kPmapMaxPixels in all, is refused
// before anything is allocated.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>
#include "kit/glx_mem.h"
#include "raster/pmap.h"

namespace {
constexpr int64_t kMaxCorner = int64_t(1) << 30;

bool round_corner(double v, int64_t* out) {
    float f = float(v);
    double r = f >= 0 ? std::ceil(double(f)) : std::floor(double(f));
    if (!(std::fabs(r) < double(kMaxCorner))) return false;
    *out = int64_t(r);
    return true;
}

struct Geometry {
    int64_t X1, Y1, X2, Y2, X3, Y3, W, H, x0, y0, D, r, E, F, A, G;
    bool xmajor;
    // Unit steps as (dx, dy).
    int maj_dx, maj_dy, min_dx, min_dy, line_dx, line_dy, slide_dx, slide_dy;
    int64_t p;
};

bool geometry(int w, int h, float m0, float m1, float m2, float m3, Geometry* g) {
    if (!round_corner(double(w) * m0, &g->X1) || !round_corner(double(w) * m1, &g->Y1) ||
        !round_corner(double(h) * m2, &g->X2) || !round_corner(double(h) * m3, &g->Y2) ||
        !round_corner(double(w) * m0 + double(h) * m2, &g->X3) ||
        !round_corner(double(w) * m1 + double(h) * m3, &g->Y3))
        return false;
    g->W = std::llabs(g->X1) + std::llabs(g->X2);
    g->H = std::llabs(g->Y1) + std::llabs(g->Y2);
    // The output bounds the work: every line walks D <= max(W, H) samples
    // and there are G <= W * H / D + 1 lines.
    if (g->W <= 0 || g->H <= 0 || g->W > kPmapMaxSide || g->H > kPmapMaxSide || g->W * g->H > kPmapMaxPixels)
        return false;
    int64_t minX = std::min({g->X1, g->X2, g->X3, int64_t(0)}), minY = std::min({g->Y1, g->Y2, g->Y3, int64_t(0)});
    g->x0 = minX < 0 ? -minX - 1 : 0;
    g->y0 = minY < 0 ? -minY - 1 : 0;
    g->xmajor = std::llabs(g->X1) >= std::llabs(g->Y1);
    int64_t aX1 = std::llabs(g->X1), aY1 = std::llabs(g->Y1), aX2 = std::llabs(g->X2), aY2 = std::llabs(g->Y2);
    g->D = g->xmajor ? aX1 : aY1;
    g->r = g->xmajor ? aY1 : aX1;
    g->E = g->xmajor ? aX2 : aY2;
    g->F = g->xmajor ? aY2 : aX2;
    g->A = aX1 * aY2 + aX2 * aY1;
    if (g->D == 0 || g->A == 0) return false;
    g->G = (g->D / 2 + g->A) / g->D;
    auto sgn = [](int64_t v) { return v > 0 ? 1 : -1; };
    if (g->xmajor) {
        g->maj_dx = sgn(g->X1); g->maj_dy = 0;
        g->min_dx = 0; g->min_dy = sgn(g->Y1);
        g->line_dx = 0; g->line_dy = sgn(g->Y2);
        g->slide_dx = sgn(g->X2); g->slide_dy = 0;
        g->p = ((g->X1 > 0 && g->X2 > 0) || (g->X1 < 0 && g->X2 < 0)) ? g->r : -g->r;
    } else {
        g->maj_dx = 0; g->maj_dy = sgn(g->Y1);
        g->min_dx = sgn(g->X1); g->min_dy = 0;
        g->line_dx = sgn(g->X2); g->line_dy = 0;
        g->slide_dx = 0; g->slide_dy = sgn(g->Y2);
        g->p = ((g->Y1 > 0 && g->Y2 > 0) || (g->Y1 < 0 && g->Y2 < 0)) ? g->r : -g->r;
    }
    return true;
}

// The start of the next digital line of a walk: one step across the
// lines, then the slides its error term asks for (a slide that overshoots
// the major error steps back a line).  When the left edge's image has no
// extent across the lines (F = 0) the line starts only slide: each slide
// moves the phase by p, so within D / r slides it overshoots and takes the
// step back (r > 0 there, since A = 0 is refused).
inline void next_line(const Geometry& g, int64_t* Px, int64_t* Py, int64_t* L, int64_t* M) {
    const int64_t D = g.D;
    *Px += g.line_dx;
    *Py += g.line_dy;
    *L += g.E;
    while (*L > g.F) {
        *Px += g.slide_dx;
        *Py += g.slide_dy;
        *L -= g.F;
        *M += g.p;
        if (*M < 0 || *M > D) {
            *M += *M < 0 ? D : -D;
            *Px -= g.line_dx;
            *Py -= g.line_dy;
            *L -= g.E;
        }
    }
}


enum Method { NEAREST, AVERAGE, BILINEAR, CUBIC };

Method method_of(const Geometry& g, int w, int h, uint32_t opts) {
    bool reduces = g.D < w || g.G < h;
    uint32_t v = reduces ? (opts & 0xF0) : (opts & 0xF00);
    if (v == 0x20) return AVERAGE;
    if (v == 0x200) return BILINEAR;
    if (v == 0x300) return CUBIC;
    return NEAREST;
}

// Reads source pixels of the rectangle as levels (NC channels), through a
// table of row starts made once per transform.
template <int SD>
struct Source {
    static constexpr int NC = SD == 1 ? 1 : 3;
    const pmap* s;
    int x, y;
    std::vector<const uint8_t*> rows;   // row j of the rectangle
    int64_t k0;                         // bit/pixel index of its column 0
    Source(const pmap* p, int x_, int y_, int h) : s(p), x(x_), y(y_), rows(size_t(h)), k0(int64_t(x_) + p->xoff) {
        for (int j = 0; j < h; j++) rows[size_t(j)] = pmap_RowPtr(p, y_ + j);
    }
    void levels(int i, int j, int* c) const {
        const uint8_t* row = rows[size_t(j)];
        int64_t k = k0 + i;
        if constexpr (SD == 1) {
            c[0] = ((row[k >> 3] >> (7 - (k & 7))) & 1) ? 255 : 0;
        } else if constexpr (SD == 4) {
            int v = (row[k >> 1] >> ((k & 1) ? 0 : 4)) & 15;
            c[0] = (v & 4) ? 255 : 0; c[1] = (v & 2) ? 255 : 0; c[2] = (v & 1) ? 255 : 0;
        } else if constexpr (SD == 8) {
            int v = row[k];
            const PmapColorMap* m = s->cmap;
            if (v < m->count) { c[0] = m->red[v]; c[1] = m->green[v]; c[2] = m->blue[v]; }
            else c[0] = c[1] = c[2] = 0;
        } else if constexpr (SD == 24) {
            const uint8_t* q = row + k * 3;
            c[0] = q[0]; c[1] = q[1]; c[2] = q[2];
        } else {
            const uint8_t* q = row + k * 4;
            c[0] = q[1]; c[1] = q[2]; c[2] = q[3];
        }
    }
    uint32_t raw(int i, int j) const {
        const uint8_t* row = rows[size_t(j)];
        int64_t k = k0 + i;
        if constexpr (SD == 1) return (row[k >> 3] >> (7 - (k & 7))) & 1;
        else if constexpr (SD == 4) return (row[k >> 1] >> ((k & 1) ? 0 : 4)) & 7;
        else if constexpr (SD == 8) return row[k];
        else if constexpr (SD == 24) {
            const uint8_t* q = row + k * 3;
            return (uint32_t(q[0]) << 16) | (q[1] << 8) | q[2];
        } else {
            const uint8_t* q = row + k * 4;
            return (uint32_t(q[1]) << 16) | (q[2] << 8) | q[3];
        }
    }
};

// The per-line error rows of the diffusing dithers (cells of NC values).
struct Diffusion {
    int mode, nc, off;
    int64_t cells;
    std::vector<int16_t> rows[3];
    Diffusion(int m, int n, int64_t D) : mode(m), nc(n), off(m == PMAP_DITHER_ERRD12 ? 2 : 1), cells(D + 2 * off) {
        int nrows = m == PMAP_DITHER_ERRD12 ? 3 : 2;
        for (int i = 0; i < nrows; i++) rows[i].assign(size_t(cells * nc), 0);
    }
    int16_t* cell(int row, int64_t t) { return rows[row].data() + (t + off) * nc; }
    void add(int row, int64_t t, int ch, int v) { int16_t& c = cell(row, t)[ch]; c = int16_t(c + v); }
    // Spreads E of channel ch of sample t (forward along the line).  The
    // 1-bit kernel gives 7/16 below and 5/16 next under errd4.
    void spread(int64_t t, int ch, int e, int k6, int j2, int coin, bool one_bit) {
        switch (mode) {
        case PMAP_DITHER_ERRD1R:
            if (coin) add(1, t, ch, e); else add(0, t + 1, ch, e);
            break;
        case PMAP_DITHER_ERRD4: {
            int a = (7 * e) >> 4, b = e >> 3;
            if (one_bit) { add(1, t, ch, a); add(0, t + 1, ch, a - b); }
            else { add(0, t + 1, ch, a); add(1, t, ch, a - b); }
            add(1, t - 1, ch, a - 2 * b);
            add(1, t + 1, ch, a - 3 * b);
            break;
        }
        case PMAP_DITHER_ERRD4R:
            add(0, t + 1, ch, (e * ((k6 + 14) >> 1)) >> 4);
            add(1, t, ch, (e * ((10 - k6) >> 1)) >> 4);
            add(1, t - 1, ch, (e * ((j2 + 6) >> 1)) >> 4);
            add(1, t + 1, ch, (e * ((2 - j2) >> 1)) >> 4);
            break;
        default: {
            int e1 = (6 * e) >> 5, e2 = e1 >> 1, e3 = e2 >> 2, e4 = e2 - e3;
            add(0, t + 1, ch, e1); add(0, t + 2, ch, e2);
            add(1, t - 2, ch, e4); add(1, t - 1, ch, e2); add(1, t, ch, e1); add(1, t + 1, ch, e2); add(1, t + 2, ch, e4);
            add(2, t - 2, ch, e3); add(2, t - 1, ch, e3); add(2, t, ch, e2); add(2, t + 1, ch, e3); add(2, t + 2, ch, e3);
            break;
        }
        }
    }
    void rotate() {
        int nrows = mode == PMAP_DITHER_ERRD12 ? 3 : 2;
        std::vector<int16_t> old = std::move(rows[0]);
        std::fill(old.begin(), old.end(), 0);
        for (int i = 0; i + 1 < nrows; i++) rows[i] = std::move(rows[i + 1]);
        rows[nrows - 1] = std::move(old);
    }
};

inline int64_t tdiv(int64_t a, int64_t b) { return a / b; }   // truncates towards zero

// The same arithmetic in 32 bits, exact when every product fits: with
// |q| <= M the products stay below 12 * M * n (M = 255 for source levels,
// 13 * 255 for the results of a first pass).
// A divisor n < 2^16 as a multiplier: for |x| < 2^31, x / n (truncated
// towards zero) is (|x| * m) >> 47 with the sign of x, m = ceil(2^47 / n),
// since |x| * (m * n - 2^47) < 2^31 * 2^16 = 2^47.
struct Divisor {
    uint64_t m;
    explicit Divisor(int64_t n) : m(((uint64_t(1) << 47) + uint64_t(n) - 1) / uint64_t(n)) {}
    int div(int x) const {
        uint64_t a = uint64_t(x < 0 ? -int64_t(x) : int64_t(x));
        int q = int((static_cast<unsigned __int128>(a) * m) >> 47);
        return x < 0 ? -q : q;
    }
};

inline int cubic32(int q0, int q1, int q2, int q3, int f, const Divisor& n) {
    int v = n.div((q1 + q3 - q0 - q2) * f) + 2 * q0 - 2 * q1 + q2 - q3;
    v = n.div(v * f) + q2 - q0;
    return n.div(v * f) + q1;
}

inline int cubic(int q0, int q1, int q2, int q3, int64_t f, int64_t n) {
    int64_t v = tdiv((int64_t(q1) + q3 - q0 - q2) * f, n) + 2 * int64_t(q0) - 2 * int64_t(q1) + q2 - q3;
    v = tdiv(v * f, n) + q2 - q0;
    v = tdiv(v * f, n) + q1;
    return int(v);
}

// ---- row kernels ----------------------------------------------------------
// For whole-byte pixels (8, 24 and 32 bits) the rules above run as loops
// over output rows: the source columns of a sampling are tabled once per
// transform, the source rows are reached through row pointers, and every
// rule gives the same bytes as the per-sample code it stands for.  Scales
// along the axes fill output row s from the line's sampling; other
// matrices (rotations, skews, flips) keep the digital-line walk, with each
// line's run inside the output found once instead of testing every pixel.
// The arithmetic kernels are plain loops over bytes that the compiler
// vectorises; on x86-64 they are also built for AVX2 and chosen at load.
// The choice at load runs before ThreadSanitizer's runtime is up, which
// stops such a build at once, so a ThreadSanitizer build has the plain
// kernels only (they give the same bytes).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__has_attribute) && \
    !defined(__SANITIZE_THREAD__)
#if __has_attribute(target_clones)
#define KV_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef KV_ROW_KERNEL
#define KV_ROW_KERNEL
#endif

// The kernels below walk their rows in blocks of kBlock elements, each a
// loop of a known length, and take the few elements left over one at a
// time: a compiler that vectorises only loops whose length it knows (GCC
// at -O2) vectorises these as well as one that vectorises every loop.
constexpr int64_t kBlock = 32;

// Truncated quotients of level differences by a divisor n <= 32767: for
// |d| <= 255 and 0 <= f < n, trunc(d * f / n) is |d| times a fixed-point
// weight w = ceil(f * 2^k / n), its fraction dropped, with the sign of d.
// w / 2^k exceeds f / n by less than 2^-k, so |d| w / 2^k exceeds
// |d| f / n by less than 255 / 2^k; |d| f / n is a whole number plus a
// multiple of 1 / n' not above 1 - 1 / n', n' = n / gcd(f, n) being the
// least denominator of f / n, so the whole part stays when 255 / 2^k <=
// 1 / n':
//  - k = 23 serves every n <= 32767 (255 * 32767 < 2^23) in 32-bit lanes,
//    |d| w <= 255 * 2^23 < 2^31;
//  - k = 16 serves n' <= 257 (255 * 257 < 2^16) in 16-bit lanes, w < 2^16,
//    twice as many lanes; common factors (2, 1.5, 4 / 3 ...) give small n'.
struct FracWeight {
    uint16_t w16;
    int32_t w23;
    bool narrow;   // w16 is exact
};
inline FracWeight frac_weight(int64_t f, int64_t n) {
    return {uint16_t(((f << 16) + n - 1) / n), int32_t(((f << 23) + n - 1) / n), n / std::gcd(f, n) <= 257};
}

// a + trunc((b - a) f / n) through the two weights.
inline uint8_t lerp16(uint8_t a, uint8_t b, uint16_t w) {
    uint16_t x = a, y = b;
    uint16_t q = uint16_t((uint32_t(uint16_t(x > y ? x - y : y - x)) * w) >> 16);
    return uint8_t(y >= x ? x + q : x - q);
}
inline uint8_t lerp23(uint8_t a, uint8_t b, int32_t w) {
    int32_t p = (int32_t(b) - int32_t(a)) * w;
    return uint8_t(int32_t(a) + ((p + ((p >> 31) & ((1 << 23) - 1))) >> 23));   // rounded towards 0
}

// out[i] = a[i] + trunc((b[i] - a[i]) * f / n) with per-byte weights.
KV_ROW_KERNEL void lerp_bytes16(uint8_t* __restrict out, const uint8_t* __restrict a, const uint8_t* __restrict b,
                                const uint16_t* __restrict w, int64_t n) {
    int64_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (int64_t k = 0; k < kBlock; k++) out[i + k] = lerp16(a[i + k], b[i + k], w[i + k]);
    for (; i < n; i++) out[i] = lerp16(a[i], b[i], w[i]);
}
KV_ROW_KERNEL void lerp_bytes23(uint8_t* __restrict out, const uint8_t* __restrict a, const uint8_t* __restrict b,
                                const int32_t* __restrict w, int64_t n) {
    int64_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (int64_t k = 0; k < kBlock; k++) out[i + k] = lerp23(a[i + k], b[i + k], w[i + k]);
    for (; i < n; i++) out[i] = lerp23(a[i], b[i], w[i]);
}

// The same with one weight for the row.
KV_ROW_KERNEL void lerp_row16(uint8_t* __restrict out, const uint8_t* __restrict a, const uint8_t* __restrict b,
                              uint16_t w, int64_t n) {
    int64_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (int64_t k = 0; k < kBlock; k++) out[i + k] = lerp16(a[i + k], b[i + k], w);
    for (; i < n; i++) out[i] = lerp16(a[i], b[i], w);
}
KV_ROW_KERNEL void lerp_row23(uint8_t* __restrict out, const uint8_t* __restrict a, const uint8_t* __restrict b,
                              int32_t w, int64_t n) {
    int64_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (int64_t k = 0; k < kBlock; k++) out[i + k] = lerp23(a[i + k], b[i + k], w);
    for (; i < n; i++) out[i] = lerp23(a[i], b[i], w);
}

// Column sums of source rows for the box average.
template <typename T>
inline void sum_set_any(T* __restrict acc, const uint8_t* __restrict p, int64_t n) {
    int64_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (int64_t k = 0; k < kBlock; k++) acc[i + k] = p[i + k];
    for (; i < n; i++) acc[i] = p[i];
}
template <typename T>
inline void sum_add_any(T* __restrict acc, const uint8_t* __restrict p, int64_t n) {
    int64_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (int64_t k = 0; k < kBlock; k++) acc[i + k] = T(acc[i + k] + p[i + k]);
    for (; i < n; i++) acc[i] = T(acc[i] + p[i]);
}
KV_ROW_KERNEL void sum_set(uint32_t* __restrict acc, const uint8_t* __restrict p, int64_t n) { sum_set_any(acc, p, n); }
KV_ROW_KERNEL void sum_add(uint32_t* __restrict acc, const uint8_t* __restrict p, int64_t n) { sum_add_any(acc, p, n); }
KV_ROW_KERNEL void sum_set16(uint16_t* __restrict acc, const uint8_t* __restrict p, int64_t n) { sum_set_any(acc, p, n); }
KV_ROW_KERNEL void sum_add16(uint16_t* __restrict acc, const uint8_t* __restrict p, int64_t n) { sum_add_any(acc, p, n); }

// A 32-bit pixel with its byte 0 cleared (results carry 0 there).
inline uint32_t load_pixel32(const uint8_t* q) {
    static constexpr uint8_t kMask[4] = {0, 255, 255, 255};
    uint32_t v, m;
    memcpy(&v, q, 4);
    memcpy(&m, kMask, 4);
    return v & m;
}

// Nearest samples of one source row into a run of output pixels.
template <int BP>
void nearest_row(uint8_t* __restrict d, const uint8_t* __restrict s, const int32_t* __restrict cb, int64_t n4,
                 int64_t n) {
    if constexpr (BP == 1) {
        for (int64_t t = 0; t < n; t++) d[t] = s[cb[t]];
    } else if constexpr (BP == 3) {
        // Whole words while another pixel follows in the source row and in
        // the output (its fourth byte is written again by the next pixel).
        for (int64_t t = 0; t < n4; t++) {
            uint32_t v;
            memcpy(&v, s + cb[t], 4);
            memcpy(d + 3 * t, &v, 4);
        }
        for (int64_t t = n4; t < n; t++) memcpy(d + 3 * t, s + cb[t], 3);
    } else {
        for (int64_t t = 0; t < n; t++) {
            uint32_t v = load_pixel32(s + cb[t]);
            memcpy(d + 4 * t, &v, 4);
        }
    }
}

// One run of a line's samples: the major coordinate moves a pixel a
// sample, the minor one when the step count passes D.  (Kept out of line:
// stores through bytes may alias anything whose address the caller has
// taken, which would keep the walk's state out of registers.)
template <int BP>
__attribute__((noinline)) void walk_run(uint8_t* __restrict d, const uint8_t* __restrict src,
                                        const int32_t* __restrict cb, int64_t n, int64_t majoff, int64_t minoff,
                                        int64_t kacc, int64_t r, int64_t D) {
    for (int64_t t = 0; t < n; t++) {
        if constexpr (BP == 1) {
            *d = src[cb[t]];
        } else if constexpr (BP == 3) {
            memcpy(d, src + cb[t], 3);
        } else {
            uint32_t v = load_pixel32(src + cb[t]);
            memcpy(d, &v, 4);
        }
        kacc += r;
        if (kacc > D) {
            kacc -= D;
            d += minoff;
        }
        d += majoff;
    }
}

// The same for 24 bits along rows to the right: a sample that the next one
// follows on the same row is written as a whole word, whose fourth byte
// the next sample writes again.
__attribute__((noinline)) void walk_run_right24(uint8_t* __restrict d, const uint8_t* __restrict src,
                                                const int32_t* __restrict cb, int64_t n, int64_t minoff,
                                                int64_t kacc, int64_t r, int64_t D) {
    for (int64_t t = 0; t + 1 < n; t++) {
        const uint8_t* q = src + cb[t];
        kacc += r;
        if (kacc > D) {
            kacc -= D;
            memcpy(d, q, 3);
            d += minoff;
        } else {
            uint32_t v = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16;
            memcpy(d, &v, 4);
        }
        d += 3;
    }
    if (n > 0) memcpy(d, src + cb[n - 1], 3);
}

struct Rows {
    std::vector<const uint8_t*> src;   // row j of the rectangle, at its column 0
    uint8_t* out0;                     // output pixel (0, 0)
    int64_t ostride;
    Rows(const pmap* s, int x, int y, int h, int bp, pmap* out) : src(size_t(h)) {
        for (int j = 0; j < h; j++) src[size_t(j)] = pmap_RowPtr(s, y + j) + (int64_t(x) + s->xoff) * bp;
        out0 = pmap_RowPtr(out, 0) + int64_t(out->xoff) * bp;
        ostride = out->stride;
    }
    uint8_t* orow(int64_t y) const { return out0 + y * ostride; }
    // Clears the bytes of row y past its n pixel bytes.
    void pad(int64_t y, int64_t n) const { memset(orow(y) + n, 0, size_t(ostride - n)); }
};

// Source column byte offsets of the nearest rule, and how many leading
// samples may move whole words (24 bits).
template <int BP>
std::vector<int32_t> column_bytes(const std::vector<int32_t>& col, int x, int sw, int64_t* n4) {
    std::vector<int32_t> cb(col.size());
    for (size_t t = 0; t < col.size(); t++) cb[t] = col[t] * BP;
    int64_t n = 0;
    if (BP == 3)
        while (n + 1 < int64_t(col.size()) && int64_t(x) + col[size_t(n)] + 1 < sw) n++;
    *n4 = n;
    return cb;
}

// Nearest scaling along the axes: output row s is the line of source row
// row(s); a line from the same source row as the one before copies it.
template <int SD>
void scale_nearest(const Geometry& g, const pmap* s, int x, int y, int w, int h, const std::vector<int32_t>& col_a,
                   pmap* out) {
    constexpr int BP = SD / 8;
    (void)w;
    Rows rows(s, x, y, h, BP, out);
    int64_t n4;
    std::vector<int32_t> cb = column_bytes<BP>(col_a, x, s->width, &n4);
    const int64_t D = g.D, G = g.G;
    int64_t row_acc = -G - h / 2, row_n = 0;
    int prev_row = -1;
    for (int64_t s_ = 0; s_ < G; s_++) {
        row_acc += h;
        while (row_acc > 0) { row_n++; row_acc -= G; }
        int row = int(std::min<int64_t>(row_n, h - 1));
        uint8_t* d = rows.orow(s_);
        if (row == prev_row) memcpy(d, rows.orow(s_ - 1), size_t(rows.ostride));
        else {
            nearest_row<BP>(d, rows.src[size_t(row)], cb.data(), n4, D);
            rows.pad(s_, D * BP);
        }
        prev_row = row;
    }
}

// Box average along the axes: the line's source rows are summed column by
// column once (in 16 bits while 257 rows fit), those sums are accumulated
// along the row once, and each sample takes the difference of the
// accumulations at its box's two ends.  While a box's sum of a channel
// stays below 2^21 the three channels are accumulated together, as 21-bit
// fields of one 64-bit word: the word's arithmetic is modulo 2^64, the
// difference of two accumulations is the fields' box sums in place (each
// below 2^21, so none carries into the next).  Otherwise each channel has
// a 64-bit word of its own.  The quotient by the box's count is taken
// through a multiplier when the count is below 2^15: with
// q = (x * m) >> 40, m = ceil(2^40 / n), x <= 255 n, the excess
// x * (m n - 2^40) / (n 2^40) < 255 * 2^30 / (n 2^40) < 1 / n.
template <int SD>
void scale_average(const Geometry& g, const pmap* s, int x, int y, int w, int h, const std::vector<int32_t>& col_a,
                   const std::vector<int32_t>& col_b, pmap* out) {
    constexpr int BP = SD / 8, C0 = SD == 32 ? 1 : 0;
    Rows rows(s, x, y, h, BP, out);
    const int64_t D = g.D, G = g.G, n = int64_t(w) * BP;
    std::vector<uint16_t> sums16(static_cast<size_t>(n));
    std::vector<uint32_t> sums32;
    int64_t cmin = INT64_MAX, cmax = 0;
    for (int64_t t = 0; t < D; t++) {
        int64_t c = col_b[size_t(t)] - col_a[size_t(t)] + 1;
        cmin = std::min(cmin, c);
        cmax = std::max(cmax, c);
    }
    constexpr int kField = 21;
    constexpr uint64_t kFieldMask = (uint64_t(1) << kField) - 1;
    // acc[3 i + k]: channel k of the columns before i; packed, acc[i] holds
    // all three.
    std::vector<uint64_t> acc(size_t(w + 1) * 3, 0);
    constexpr int kSpan = 16;
    uint64_t mult[kSpan];
    for (int64_t s_ = 0; s_ < G; s_++) {
        int r0 = int(s_ * h / G), r1 = int(std::min<int64_t>(((s_ + 1) * h + G - 1) / G - 1, h - 1));
        const int64_t rc = r1 - r0 + 1;
        const bool packed = rc * cmax * 255 <= int64_t(kFieldMask);
        auto accumulate = [&](const auto* col) {
            if (packed) {
                uint64_t a = 0;
                for (int i = 0; i < w; i++) {
                    const auto* p = col + int64_t(i) * BP + C0;
                    a += uint64_t(p[0]) | uint64_t(p[1]) << kField | uint64_t(p[2]) << (2 * kField);
                    acc[size_t(i) + 1] = a;
                }
                return;
            }
            uint64_t a0 = 0, a1 = 0, a2 = 0;
            for (int i = 0; i < w; i++) {
                const auto* p = col + int64_t(i) * BP + C0;
                a0 += p[0];
                a1 += p[1];
                a2 += p[2];
                uint64_t* o = &acc[size_t(i + 1) * 3];
                o[0] = a0;
                o[1] = a1;
                o[2] = a2;
            }
        };
        if (rc <= 257) {
            sum_set16(sums16.data(), rows.src[size_t(r0)], n);
            for (int j = r0 + 1; j <= r1; j++) sum_add16(sums16.data(), rows.src[size_t(j)], n);
            accumulate(sums16.data());
        } else {
            sums32.resize(size_t(n));
            sum_set(sums32.data(), rows.src[size_t(r0)], n);
            for (int j = r0 + 1; j <= r1; j++) sum_add(sums32.data(), rows.src[size_t(j)], n);
            accumulate(sums32.data());
        }
        rows.pad(s_, D * BP);
        const bool by_mult = cmax - cmin < kSpan && rc * cmax < 32768;
        if (by_mult)
            for (int64_t c = cmin; c <= cmax; c++) mult[c - cmin] = ((uint64_t(1) << 40) + uint64_t(rc * c) - 1) / uint64_t(rc * c);
        uint8_t* d = rows.orow(s_);
        const uint64_t* A = acc.data();
        for (int64_t t = 0; t < D; t++) {
            int a = col_a[size_t(t)], b = col_b[size_t(t)];
            uint64_t v0, v1, v2;
            if (packed) {
                uint64_t v = A[b + 1] - A[a];
                v0 = v & kFieldMask;
                v1 = (v >> kField) & kFieldMask;
                v2 = v >> (2 * kField);
            } else {
                const uint64_t* lo = A + int64_t(a) * 3;
                const uint64_t* hi = A + int64_t(b + 1) * 3;
                v0 = hi[0] - lo[0];
                v1 = hi[1] - lo[1];
                v2 = hi[2] - lo[2];
            }
            uint8_t* o = d + t * BP;
            if constexpr (SD == 32) o[0] = 0;
            int64_t c = b - a + 1;
            if (by_mult) {
                uint64_t m = mult[c - cmin];
                o[C0] = uint8_t((v0 * m) >> 40);
                o[C0 + 1] = uint8_t((v1 * m) >> 40);
                o[C0 + 2] = uint8_t((v2 * m) >> 40);
            } else {
                uint64_t q = uint64_t(rc * c);
                o[C0] = uint8_t(v0 / q);
                o[C0 + 1] = uint8_t(v1 / q);
                o[C0 + 2] = uint8_t(v2 / q);
            }
        }
    }
}

// Bilinear enlargement along the axes.  Away from the right and bottom
// edges the rule is separable: each source row is interpolated along the
// row once (h_j = a + trunc((b - a) fx / D)) and each output row between
// two of those (h_cy + trunc((h_cy+1 - h_cy) fy / G)), whole rows of bytes
// at a time in 16-bit lanes where the weights allow (see frac_weight).
// Samples on the last source column or row, whose missing neighbours take
// the base pixel's value, follow the per-sample rule.
template <int SD>
void scale_bilinear(const Geometry& g, const pmap* s, int x, int y, int w, int h, const std::vector<int32_t>& col_a,
                    const std::vector<int32_t>& col_b, pmap* out) {
    constexpr int BP = SD / 8, C0 = SD == 32 ? 1 : 0;
    Rows rows(s, x, y, h, BP, out);
    const int64_t D = g.D, G = g.G;
    int64_t inner = 0;   // leading samples with a right neighbour
    while (inner < D && col_a[size_t(inner)] + 1 < w) inner++;
    // Leading samples whose right neighbour can be read as a whole word
    // (a pixel follows it in the source row).
    int64_t inner4 = 0;
    while (inner4 < inner && int64_t(x) + col_a[size_t(inner4)] + 2 < s->width) inner4++;
    const int64_t nb = inner * BP;
    bool narrow = true;
    for (int64_t t = 0; t < inner; t++) narrow = narrow && frac_weight(col_b[size_t(t)], D).narrow;
    std::vector<uint16_t> wx16(narrow ? size_t(nb) : 0);
    std::vector<int32_t> wx23(narrow ? 0 : size_t(nb));
    for (int64_t t = 0; t < inner; t++) {
        FracWeight f = frac_weight(col_b[size_t(t)], D);
        for (int k = 0; k < BP; k++) {
            if (narrow) wx16[size_t(t * BP + k)] = f.w16;
            else wx23[size_t(t * BP + k)] = f.w23;
        }
    }
    std::vector<uint8_t> left(size_t(nb) + 1), right(size_t(nb) + 1), hc[2];
    hc[0].resize(size_t(nb) + 1);
    hc[1].resize(size_t(nb) + 1);
    int64_t tag[2] = {-1, -1};
    auto hrow = [&](int j) -> const uint8_t* {
        std::vector<uint8_t>& r = hc[j & 1];
        if (tag[j & 1] == j) return r.data();
        tag[j & 1] = j;
        const uint8_t* p = rows.src[size_t(j)];
        uint8_t* lp = left.data();
        uint8_t* rp = right.data();
        for (int64_t t = 0; t < inner; t++) {
            const uint8_t* q = p + int64_t(col_a[size_t(t)]) * BP;
            if constexpr (BP == 4) {
                uint32_t a = load_pixel32(q), b = load_pixel32(q + 4);
                memcpy(lp + t * 4, &a, 4);
                memcpy(rp + t * 4, &b, 4);
            } else {
                // Whole words, whose fourth byte the next sample writes
                // again (the buffers have a byte to spare).
                memcpy(lp + t * 3, q, 4);
                if (t < inner4) memcpy(rp + t * 3, q + 3, 4);
                else memcpy(rp + t * 3, q + 3, 3);
            }
        }
        if (narrow) lerp_bytes16(r.data(), lp, rp, wx16.data(), nb);
        else lerp_bytes23(r.data(), lp, rp, wx23.data(), nb);
        return r.data();
    };
    auto level = [&](int i, int j, int k) { return int(rows.src[size_t(j)][int64_t(i) * BP + C0 + k]); };
    for (int64_t s_ = 0; s_ < G; s_++) {
        int cy = int(s_ * h / G);
        int64_t fy = (s_ * h) % G;
        uint8_t* d = rows.orow(s_);
        rows.pad(s_, D * BP);
        int64_t t0 = 0;
        if (cy + 1 < h) {
            const uint8_t* top = hrow(cy);
            if (fy == 0) {
                memcpy(d, top, size_t(nb));
            } else {
                const uint8_t* bot = hrow(cy + 1);
                FracWeight f = frac_weight(fy, G);
                if (f.narrow) lerp_row16(d, top, bot, f.w16, nb);
                else lerp_row23(d, top, bot, f.w23, nb);
            }
            t0 = inner;
        }
        for (int64_t t = t0; t < D; t++) {
            int cx = col_a[size_t(t)];
            int64_t fx = col_b[size_t(t)];
            bool has10 = cx + 1 < w, has01 = cy + 1 < h, has11 = has10 && has01;
            if constexpr (SD == 32) d[t * BP] = 0;
            for (int k = 0; k < 3; k++) {
                int a = level(cx, cy, k);
                int b = has10 ? level(cx + 1, cy, k) : a;
                int c = has01 ? level(cx, cy + 1, k) : a;
                int e = has11 ? level(cx + 1, cy + 1, k) : a;
                int64_t tp = a + tdiv(int64_t(b - a) * fx, D);
                int64_t bt = c + tdiv(int64_t(e - c) * fx, D);
                d[t * BP + C0 + k] = uint8_t(std::clamp<int64_t>(tp + tdiv((bt - tp) * fy, G), 0, 255));
            }
        }
    }
}

// Nearest sampling under any matrix: the lines are walked as before, but
// each line's samples that land inside the output are found once.  Along
// a line the major coordinate moves one pixel a sample and the minor one
// has moved n(t) = max(0, ceil((M + t r - D) / D)) pixels by sample t (the
// step count starts at M and adds r, stepping when it passes D), so both
// are monotonic and the inside samples are one run.
template <int SD>
void walk_nearest(const Geometry& g, const pmap* s, int x, int y, int h, const std::vector<int32_t>& col_a,
                  pmap* out) {
    constexpr int BP = SD / 8;
    Rows rows(s, x, y, h, BP, out);
    int64_t n4;
    std::vector<int32_t> cb = column_bytes<BP>(col_a, x, s->width, &n4);
    const int64_t D = g.D, G = g.G, r = g.r;
    const bool xm = g.xmajor;
    const int64_t smaj = xm ? g.maj_dx : g.maj_dy, smin = xm ? g.min_dy : g.min_dx;
    const int64_t Emaj = xm ? g.W : g.H, Emin = xm ? g.H : g.W;
    const int64_t majoff = xm ? smaj * BP : smaj * rows.ostride, minoff = xm ? smin * rows.ostride : smin * BP;
    int64_t Px = g.x0, Py = g.y0, M = 0, L = 0;
    int64_t row_acc = -G - h / 2, row_n = 0;
    // The output rows cleared so far, [zlo, zhi): each row is cleared just
    // before the first run that reaches it, while it is about to be written,
    // and the rows no run reaches at the end.
    int64_t zlo = 0, zhi = 0;
    auto clear_rows = [&](int64_t a, int64_t b) {
        if (zlo == zhi) zlo = zhi = a;
        while (zlo > a) memset(rows.orow(--zlo), 0, size_t(rows.ostride));
        while (zhi <= b) memset(rows.orow(zhi++), 0, size_t(rows.ostride));
    };
    for (int64_t s_ = 0; s_ < G; s_++) {
        row_acc += h;
        while (row_acc > 0) { row_n++; row_acc -= G; }
        const uint8_t* src = rows.src[size_t(std::min<int64_t>(row_n, h - 1))];
        const int64_t Pmaj = xm ? Px : Py, Pmin = xm ? Py : Px;
        auto steps = [&](int64_t t) {
            int64_t v = M + t * r - D;
            return v <= 0 ? int64_t(0) : (v + D - 1) / D;
        };
        // The major coordinate's run, then the minor one's bounds on n(t).
        int64_t ta = smaj > 0 ? -Pmaj : Pmaj - Emaj + 1, tb = smaj > 0 ? Emaj - Pmaj : Pmaj + 1;
        ta = std::max<int64_t>(ta, 0);
        tb = std::min(tb, D);
        const int64_t nlo = smin > 0 ? -Pmin : Pmin - Emin + 1, nhi = smin > 0 ? Emin - 1 - Pmin : Pmin;
        auto first = [&](int64_t lo, int64_t hi, auto pred) {   // first t in [lo, hi) with pred, or hi
            while (lo < hi) {
                int64_t mid = lo + (hi - lo) / 2;
                if (pred(mid)) hi = mid; else lo = mid + 1;
            }
            return lo;
        };
        if (ta < tb) {
            int64_t t0 = first(ta, tb, [&](int64_t t) { return steps(t) >= nlo; });
            int64_t t1 = first(t0, tb, [&](int64_t t) { return steps(t) > nhi; });
            if (t0 < t1) {
                int64_t n0 = steps(t0), kacc = M + t0 * r - n0 * D;
                int64_t zmaj = Pmaj + smaj * t0, zmin = Pmin + smin * n0;
                int64_t ra = xm ? zmin : zmaj, rb = xm ? Pmin + smin * steps(t1 - 1) : Pmaj + smaj * (t1 - 1);
                clear_rows(std::min(ra, rb), std::max(ra, rb));
                uint8_t* d = xm ? rows.orow(zmin) + zmaj * BP : rows.orow(zmaj) + zmin * BP;
                if (BP == 3 && majoff == 3) walk_run_right24(d, src, cb.data() + t0, t1 - t0, minoff, kacc, r, D);
                else walk_run<BP>(d, src, cb.data() + t0, t1 - t0, majoff, minoff, kacc, r, D);
            }
        }
        next_line(g, &Px, &Py, &L, &M);
    }
    const int64_t out_h = xm ? Emin : Emaj;
    for (int64_t r = 0; r < zlo; r++) memset(rows.orow(r), 0, size_t(rows.ostride));
    for (int64_t r = zhi; r < out_h; r++) memset(rows.orow(r), 0, size_t(rows.ostride));
}

enum RowKernel { NO_ROWS, SCALE_NEAREST, SCALE_AVERAGE, SCALE_BILINEAR, WALK_NEAREST };

// Which row kernel covers the call (NO_ROWS leaves it to the per-sample
// code).
template <int SD>
RowKernel row_kernel(const Geometry& g, Method method) {
    if (SD != 8 && SD != 24 && SD != 32) return NO_ROWS;
    // A scale along the axes with positive factors: line s lies on output
    // row s from column 0 (the lines neither slide nor step).
    const bool along_axes = g.xmajor && g.r == 0 && g.E == 0 && g.maj_dx == 1 && g.line_dy == 1 && g.x0 == 0 &&
                            g.y0 == 0 && g.D == g.W && g.G == g.H && g.D <= kPmapMaxSide && g.G <= kPmapMaxSide;
    if (along_axes && method == NEAREST) return SCALE_NEAREST;
    if (along_axes && method == AVERAGE && SD != 8) return SCALE_AVERAGE;
    if (along_axes && method == BILINEAR && SD != 8) return SCALE_BILINEAR;
    if (method == NEAREST) return WALK_NEAREST;
    return NO_ROWS;
}

// The output of a row kernel, left unset: the kernels write every byte
// (pixels, row padding and the background, which is 0).  A large output
// takes whole large pages (filled at a fault a large page instead of one
// every 4 KB), from a size where rounding up to them wastes little.
pmap* create_unset(int64_t w, int64_t h, int depth, const PmapColorMap* map) {
    int32_t stride = pmap_RowStride(int32_t(w), depth, 4);
    if (stride < 0 || int64_t(stride) * h > kPmapMaxBytes) return nullptr;
    const size_t bytes = size_t(int64_t(stride) * h);
    auto* px = static_cast<uint8_t*>(bytes >= 8 * GLX_MEM_LARGE_PAGE ? glx_MemTryAllocLarge(bytes, nullptr, 0) : malloc(bytes));
    if (!px) return nullptr;
    pmap* p = pmap_Wrap(int(w), int(h), depth, px, stride, map);
    if (!p) free(px);
    return p;
}

template <int SD>
void run_rows(RowKernel k, const Geometry& g, const pmap* s, int x, int y, int w, int h,
              const std::vector<int32_t>& col_a, const std::vector<int32_t>& col_b, pmap* out) {
    switch (k) {
    case SCALE_NEAREST: scale_nearest<SD>(g, s, x, y, w, h, col_a, out); break;
    case SCALE_AVERAGE: scale_average<SD>(g, s, x, y, w, h, col_a, col_b, out); break;
    case SCALE_BILINEAR: scale_bilinear<SD>(g, s, x, y, w, h, col_a, col_b, out); break;
    case WALK_NEAREST: walk_nearest<SD>(g, s, x, y, h, col_a, out); break;
    case NO_ROWS: break;
    }
}

template <int SD>
pmap* transform(const pmap* s, int x, int y, int w, int h, float m0, float m1, float m2, float m3, uint32_t opts) {
    if (!s || s->depth != SD || w <= 0 || h <= 0 || x < 0 || y < 0 || int64_t(x) + w > s->width ||
        int64_t(y) + h > s->height)
        return nullptr;
    if (SD == 8 && !s->cmap) return nullptr;
    Geometry g;
    if (!geometry(w, h, m0, m1, m2, m3, &g)) return nullptr;
    Method method = method_of(g, w, h, opts);
    const RowKernel kernel = row_kernel<SD>(g, method);
    pmap* out = kernel != NO_ROWS ? create_unset(g.W, g.H, SD, SD == 8 ? s->cmap : nullptr)
                                  : pmap_create(int(g.W), int(g.H), SD, SD == 8 ? s->cmap : nullptr);
    if (!out) return nullptr;
    using Src = Source<SD>;
    constexpr int NC = Src::NC;
    Src src(s, x, y, h);
    const int64_t D = g.D, G = g.G;
    const int dither = int(opts & 0xF);
    const bool diffuse = method != NEAREST && SD != 24 && SD != 32 && dither >= PMAP_DITHER_ERRD1R &&
                         dither <= PMAP_DITHER_ERRD12;

    // Per-column plans of the sampling rules.
    std::vector<int32_t> col_a(static_cast<size_t>(D)), col_b(static_cast<size_t>(D));
    if (method == NEAREST) {
        int64_t acc = -D - w / 2, col = 0;
        for (int64_t t = 0; t < D; t++) {
            acc += w;
            while (acc > 0) { col++; acc -= D; }
            col_a[size_t(t)] = int32_t(std::min<int64_t>(col, w - 1));
        }
    } else if (method == AVERAGE) {
        for (int64_t t = 0; t < D; t++) {
            col_a[size_t(t)] = int32_t(t * w / D);
            col_b[size_t(t)] = int32_t(std::min<int64_t>((( t + 1) * w + D - 1) / D - 1, w - 1));
        }
    } else {
        for (int64_t t = 0; t < D; t++) {
            col_a[size_t(t)] = int32_t(t * w / D);
            col_b[size_t(t)] = int32_t((t * w) % D);
        }
    }

    if (kernel != NO_ROWS) {
        run_rows<SD>(kernel, g, s, x, y, w, h, col_a, col_b, out);
        return out;
    }

    std::vector<int32_t> lev(size_t(D) * NC);     // levels of one line
    std::vector<uint32_t> rawv(static_cast<size_t>(D));         // nearest: raw values
    std::vector<int64_t> sums;
    std::vector<int32_t> counts;
    if (method == AVERAGE) {
        sums.assign(size_t(D) * NC, 0);
        counts.assign(size_t(D), 0);
    }
    Diffusion* dif = diffuse ? new Diffusion(dither, NC, D) : nullptr;
    const PmapColorMap* map = out->cmap;
    if (SD == 8 && method != NEAREST) pmap_NearestPrepare(map);

    int64_t Px = g.x0, Py = g.y0, M = 0, L = 0;
    int64_t row_acc = -G - h / 2, row_n = 0;
    auto fetch = [&](int i, int j, int* c) {
        if (i < 0 || i >= w || j < 0 || j >= h) return false;
        src.levels(i, j, c);
        return true;
    };
    // Bilinear and cubic are separable away from the rectangle's left and
    // right edges (where a missing neighbour takes the base pixel's value):
    // the pass along a source row is made once per row and kept for the
    // (up to four) lines that use it.
    std::vector<uint8_t> inner;
    std::vector<int32_t> hcache;
    int64_t htag[4] = {-1, -1, -1, -1};
    if (method == BILINEAR || method == CUBIC) {
        inner.resize(size_t(D));
        for (int64_t t = 0; t < D; t++) {
            int cx = col_a[size_t(t)];
            inner[size_t(t)] = method == BILINEAR ? cx + 1 < w : cx >= 1 && cx + 2 < w;
        }
        hcache.assign(size_t(4 * D * NC), 0);
    }
    int32_t vtable[511];
    int32_t* vq = vtable + 255;
    const bool g32 = G <= 32767;   // 12 * 13 * 255 * G fits 31 bits
    const Divisor divD(D), divG(g32 && G > 0 ? G : 1);   // 0 < D <= kPmapMaxSide
    auto hrow = [&](int j) -> const int32_t* {
        int32_t* out_ = &hcache[size_t((j & 3) * D * NC)];
        if (htag[j & 3] == j) return out_;
        htag[j & 3] = j;
        for (int64_t t = 0; t < D; t++) {
            if (!inner[size_t(t)]) continue;
            int cx = col_a[size_t(t)];
            int64_t fx = col_b[size_t(t)];
            int32_t* o = out_ + t * NC;
            if (method == BILINEAR) {
                int a[3], b[3];
                src.levels(cx, j, a);
                src.levels(cx + 1, j, b);
                for (int k = 0; k < NC; k++) o[k] = a[k] + divD.div((b[k] - a[k]) * int(fx));
            } else {
                int q[4][3];
                for (int bi = 0; bi < 4; bi++) src.levels(cx - 1 + bi, j, q[bi]);
                for (int k = 0; k < NC; k++) o[k] = cubic32(q[0][k], q[1][k], q[2][k], q[3][k], int(fx), divD);
            }
        }
        return out_;
    };
    // Along the axes (no step along a line, no slide between lines) every
    // line starts at the same column of the next output row.
    const bool aligned = g.xmajor && g.r == 0 && g.E == 0;
    int prev_row = -1;
    bool prev_here = false;
    for (int64_t s_ = 0; s_ < G; s_++) {
        bool copied = false;
        // ---- sample the line ----
        if (method == NEAREST) {
            row_acc += h;
            while (row_acc > 0) { row_n++; row_acc -= G; }
            int row = int(std::min<int64_t>(row_n, h - 1));
            // An axis-aligned scale walks every line along one output row
            // from the same start: a line from the previous line's source
            // row repeats the previous output row (rows start out zero).
            bool here = Py >= 0 && Py < g.H;
            if (aligned && here && row == prev_row && prev_here) {
                memcpy(pmap_RowPtr(out, int(Py)), pmap_RowPtr(out, int(Py - g.line_dy)), size_t(out->stride));
                copied = true;
            } else {
                for (int64_t t = 0; t < D; t++) rawv[size_t(t)] = src.raw(col_a[size_t(t)], row);
            }
            prev_row = row;
            prev_here = here;
        } else if (method == AVERAGE) {
            std::fill(sums.begin(), sums.end(), 0);
            std::fill(counts.begin(), counts.end(), 0);
            int r0 = int(s_ * h / G), r1 = int(std::min<int64_t>(((s_ + 1) * h + G - 1) / G - 1, h - 1));
            int c[3];
            for (int j = r0; j <= r1; j++)
                for (int64_t t = 0; t < D; t++)
                    for (int i = col_a[size_t(t)]; i <= col_b[size_t(t)]; i++) {
                        src.levels(i, j, c);
                        for (int k = 0; k < NC; k++) sums[size_t(t * NC + k)] += c[k];
                        counts[size_t(t)]++;
                    }
            for (int64_t t = 0; t < D; t++)
                for (int k = 0; k < NC; k++)
                    lev[size_t(t * NC + k)] = counts[size_t(t)] ? int32_t(sums[size_t(t * NC + k)] / counts[size_t(t)]) : 0;
        } else {
            int cy = int(s_ * h / G);
            int64_t fy = (s_ * h) % G;
            if (method == BILINEAR)   // the line's quotients of level differences (-255..255)
                for (int d = -255; d <= 255; d++) vq[d] = int32_t(tdiv(int64_t(d) * fy, G));
            for (int64_t t = 0; t < D; t++) {
                int cx = col_a[size_t(t)];
                int64_t fx = col_b[size_t(t)];
                int32_t* lv = &lev[size_t(t * NC)];
                if (method == BILINEAR && inner[size_t(t)] && cy + 1 < h) {
                    const int32_t* top = hrow(cy) + t * NC;
                    const int32_t* bot = hrow(cy + 1) + t * NC;
                    for (int k = 0; k < NC; k++) lv[k] = top[k] + vq[bot[k] - top[k]];
                    continue;
                }
                int base[3];
                src.levels(cx, cy, base);
                if (method == BILINEAR) {
                    int p10[3] = {}, p01[3] = {}, p11[3] = {};
                    bool has10 = fetch(cx + 1, cy, p10), has01 = fetch(cx, cy + 1, p01);
                    bool has11 = has10 && has01 && fetch(cx + 1, cy + 1, p11);
                    for (int k = 0; k < NC; k++) {
                        int a = base[k], b, c, d;
                        if (SD == 1) {   // the 1-bit rule replaces along a chain
                            b = has10 ? p10[k] : a;
                            c = has01 ? p01[k] : b;
                            d = has11 ? p11[k] : c;
                        } else {
                            b = has10 ? p10[k] : a;
                            c = has01 ? p01[k] : a;
                            d = has11 ? p11[k] : a;
                        }
                        int64_t top = a + tdiv(int64_t(b - a) * fx, D);
                        int64_t bot = c + tdiv(int64_t(d - c) * fx, D);
                        lv[k] = int32_t(top + tdiv((bot - top) * fy, G));
                    }
                } else {
                    if (inner[size_t(t)]) {
                        // Rows outside the rectangle repeat the base pixel, whose
                        // cubic along the row is the base itself.
                        const int32_t* zr[4];
                        for (int bj = 0; bj < 4; bj++) {
                            int j = cy - 1 + bj;
                            zr[bj] = j >= 0 && j < h ? hrow(j) + t * NC : nullptr;
                        }
                        for (int k = 0; k < NC; k++) {
                            int z[4];
                            for (int bj = 0; bj < 4; bj++) z[bj] = zr[bj] ? zr[bj][k] : base[k];
                            lv[k] = g32 ? cubic32(z[0], z[1], z[2], z[3], int(fy), divG) : cubic(z[0], z[1], z[2], z[3], fy, G);
                        }
                        continue;
                    }
                    int blk[4][4][3];
                    for (int bj = 0; bj < 4; bj++)
                        for (int bi = 0; bi < 4; bi++)
                            if (!fetch(cx - 1 + bi, cy - 1 + bj, blk[bj][bi]))
                                for (int k = 0; k < NC; k++) blk[bj][bi][k] = base[k];
                    for (int k = 0; k < NC; k++) {
                        int z[4];
                        for (int bj = 0; bj < 4; bj++)
                            z[bj] = cubic(blk[bj][0][k], blk[bj][1][k], blk[bj][2][k], blk[bj][3][k], fx, D);
                        lv[k] = cubic(z[0], z[1], z[2], z[3], fy, G);
                    }
                }
            }
        }
        // ---- walk the line, turning samples into pixels ----
        int64_t Zx = Px, Zy = Py, kacc = M;
        for (int64_t t = 0; t < (copied ? 0 : D); t++) {
            bool inside = Zx >= 0 && Zx < g.W && Zy >= 0 && Zy < g.H;
            uint32_t value = 0;
            if (method == NEAREST) {
                value = rawv[size_t(t)];
            } else {
                int32_t* lv = &lev[size_t(t * NC)];
                if constexpr (SD == 24 || SD == 32) {
                    int c0 = std::clamp(lv[0], 0, 255), c1 = std::clamp(lv[1], 0, 255), c2 = std::clamp(lv[2], 0, 255);
                    value = SD == 24 ? (uint32_t(c0) << 16) | (c1 << 8) | c2 : (uint32_t(c0) << 16) | (c1 << 8) | c2;
                } else if constexpr (SD == 8) {
                    if (dif) {
                        int16_t* q = dif->cell(0, t);
                        int v[3], cl[3];
                        for (int k = 0; k < 3; k++) {
                            v[k] = int16_t(lv[k] + q[k]);
                            cl[k] = std::clamp(v[k], 0, 255);
                        }
                        int idx = pmap_nearest_colour(map, cl[0], cl[1], cl[2]);
                        value = uint32_t(idx);
                        int chosen[3] = {map->red[idx], map->green[idx], map->blue[idx]};
                        int k6 = 0, j2 = 0, coin = 0;
                        if (dither == PMAP_DITHER_ERRD1R) coin = rand() & 1;
                        if (dither == PMAP_DITHER_ERRD4R) { k6 = rand() % 6; j2 = rand() % 2; }
                        for (int k = 0; k < 3; k++) {
                            q[k] = int16_t(v[k] - chosen[k]);
                            dif->spread(t, k, q[k], k6, j2, coin, false);
                        }
                    } else {
                        value = uint32_t(pmap_nearest_colour(map, lv[0], lv[1], lv[2]));
                    }
                } else {
                    int bits = 0;
                    int k6 = 0, j2 = 0, coin = 0;
                    int E[3] = {0, 0, 0};
                    for (int k = 0; k < NC; k++) {
                        bool on;
                        if (dif) {
                            int e = int16_t(dif->cell(0, t)[k] + lv[k]);
                            on = e > 127;
                            E[k] = on ? e - 255 : e;
                        } else if (dither == PMAP_DITHER_RECT) {
                            on = pmap_OrderedMatrix[s_ & 15][t & 15] < lv[k];
                        } else if (dither == PMAP_DITHER_HEX) {
                            on = pmap_HexMatrix[s_ % 18][t % 27] < lv[k];
                        } else {
                            on = lv[k] >= 128;
                        }
                        if (on) bits |= SD == 1 ? 1 : (4 >> k);
                    }
                    if (dif) {
                        if (dither == PMAP_DITHER_ERRD1R) coin = rand() & 1;
                        if (dither == PMAP_DITHER_ERRD4R) { k6 = rand() % 6; j2 = rand() % 2; }
                        for (int k = 0; k < NC; k++) {
                            dif->cell(0, t)[k] = int16_t(E[k]);
                            dif->spread(t, k, int16_t(E[k]), k6, j2, coin, SD == 1);
                        }
                    }
                    value = uint32_t(bits);
                }
            }
            if (inside) {
                uint8_t* orow = out->pixels + (Zy + out->yoff) * int64_t(out->stride);
                int64_t ok = Zx + out->xoff;
                if constexpr (SD == 32) {
                    // Byte 0 of every output pixel is 0.
                    uint32_t v = value & 0x00FFFFFFu;
                    uint8_t* q = orow + ok * 4;
                    q[0] = 0; q[1] = uint8_t(v >> 16); q[2] = uint8_t(v >> 8); q[3] = uint8_t(v);
                } else if constexpr (SD == 24) {
                    uint8_t* q = orow + ok * 3;
                    q[0] = uint8_t(value >> 16); q[1] = uint8_t(value >> 8); q[2] = uint8_t(value);
                } else if constexpr (SD == 8) {
                    orow[ok] = uint8_t(value);
                } else if constexpr (SD == 4) {
                    uint8_t& b = orow[ok >> 1];
                    if (ok & 1) b = uint8_t((b & 0xF8) | (value & 7));
                    else b = uint8_t((b & 0x8F) | ((value & 7) << 4));
                } else {
                    uint8_t bit = uint8_t(0x80 >> (ok & 7));
                    if (value & 1) orow[ok >> 3] |= bit; else orow[ok >> 3] &= uint8_t(~bit);
                }
            }
            Zx += g.maj_dx;
            Zy += g.maj_dy;
            kacc += g.r;
            if (kacc > D) {
                kacc -= D;
                Zx += g.min_dx;
                Zy += g.min_dy;
            }
        }
        if (dif) dif->rotate();
        next_line(g, &Px, &Py, &L, &M);
    }
    if (SD == 8 && method != NEAREST) pmap_NearestDone();
    delete dif;
    return out;
}
}  // namespace

pmap* pmap_transform1(const pmap* s, int x, int y, int w, int h, float m0, float m1, float m2, float m3, uint32_t o) {
    return transform<1>(s, x, y, w, h, m0, m1, m2, m3, o);
}
pmap* pmap_transform4(const pmap* s, int x, int y, int w, int h, float m0, float m1, float m2, float m3, uint32_t o) {
    return transform<4>(s, x, y, w, h, m0, m1, m2, m3, o);
}
pmap* pmap_transform8(const pmap* s, int x, int y, int w, int h, float m0, float m1, float m2, float m3, uint32_t o) {
    return transform<8>(s, x, y, w, h, m0, m1, m2, m3, o);
}
pmap* pmap_transform24(const pmap* s, int x, int y, int w, int h, float m0, float m1, float m2, float m3, uint32_t o) {
    return transform<24>(s, x, y, w, h, m0, m1, m2, m3, o);
}
pmap* pmap_transform32(const pmap* s, int x, int y, int w, int h, float m0, float m1, float m2, float m3, uint32_t o) {
    return transform<32>(s, x, y, w, h, m0, m1, m2, m3, o);
}
