// pmap_colour.cpp - small colour-model conversions on 8-bit components
// packed into 32-bit words: CMYK, CMY, HSV, grey, and two fixed matrix
// transforms of RGB through correction curves (16.16 fixed point).
//
// Packed words (byte 0 least significant): RGB 0, r, g, b; CMYK c, y, m, k;
// CMY c, y, m; HSV hue in bits 0-15, saturation byte 2, value byte 3.
#include <cmath>
#include "core/util_str.h"
#include "raster/pmap.h"

// Converts single colours between packed words, with no state but one table set. The CMYK, CMY,
// grey and HSV conversions are plain integer arithmetic. The two matrix entry points share one
// path: input curves, a 3x3 fixed-point product, an optional output curve, then clamping to bytes.
// The curve tables are built on first use and only read afterwards.
static uint32_t rgb_word(int r, int g, int b) {
    return (uint32_t(r & 255) << 8) | (uint32_t(g & 255) << 16) | (uint32_t(b & 255) << 24);
}

uint32_t pmap_RgbToCmyk(int r, int g, int b) {
    int c = 255 - r, m = 255 - g, y = 255 - b;
    // Black is the smallest of the three inks, so no difference below goes negative: RGB (200,
    // 100, 50) gives c 0, m 100, y 150, k 55.
    int k = c < m ? (c < y ? c : y) : (m < y ? m : y);
    return uint32_t(c - k) | (uint32_t(y - k) << 8) | (uint32_t(m - k) << 16) | (uint32_t(k) << 24);
}

uint32_t pmap_CmykToRgb(int c, int m, int y, int k) {
    auto comp = [k](int v) { int s = v + k; return 255 - (s > 255 ? 255 : s); };
    return rgb_word(comp(c), comp(m), comp(y));
}

uint32_t pmap_RgbToCmy(int r, int g, int b) {
    return uint32_t(255 - r) | (uint32_t(255 - b) << 8) | (uint32_t(255 - g) << 16);
}

int pmap_Grey(int r, int g, int b) { return (3 * r + 6 * g + b) / 10; }

uint32_t hsv_to_rgb(int hue, int s, int v) {
    if (s == 0) return rgb_word(v, v, v);
    // The hue wraps at 16 bits before the modulo, so -1 becomes 65535 and then 15, not 359.
    int h = int(uint16_t(hue)) % 360, sector = h / 60, f = h % 60;
    int p = (255 - s) * v / 255;
    // Dividing by 59, the largest f, makes each ramp end exactly at p or v; hues 59 and 60
    // therefore give the same colour.
    int q = (255 - s * f / 59) * v / 255;
    int t = (255 - s * (59 - f) / 59) * v / 255;
    switch (sector) {
    case 0: return rgb_word(v, t, p);
    case 1: return rgb_word(q, v, p);
    case 2: return rgb_word(p, v, t);
    case 3: return rgb_word(p, q, v);
    case 4: return rgb_word(t, p, v);
    default: return rgb_word(v, p, q);
    }
}

uint32_t rgb_to_hsv(int r, int g, int b) {
    int v = r > g ? (r > b ? r : b) : (g > b ? g : b);
    int m = r < g ? (r < b ? r : b) : (g < b ? g : b);
    int d = v - m;
    int s = v ? d * 255 / v : 0;
    int h = 0;
    // A nonzero s implies d > 0, so the divisions are defined; greys keep hue 0.
    if (s != 0) {
        // Ties take the second branch: pure red yields 359, which hsv_to_rgb turns back into pure
        // red.
        if (r == v) h = b < g ? (g - b) * 59 / d : 359 - (b - g) * 59 / d;
        else if (g == v) h = r < b ? (b - r) * 59 / d + 120 : 119 - (r - b) * 59 / d;
        else h = g < r ? (r - g) * 59 / d + 240 : 239 - (g - r) * 59 / d;
    }
    return uint32_t(h & 0xFFFF) | (uint32_t(s) << 16) | (uint32_t(v) << 24);
}

// ---- matrix transforms ------------------------------------------------------------------------------
namespace {
struct Curves {
    int32_t in[3][256];
    int32_t out[154];
    Curves() {
        const double ends[3] = {65536.0, 72279.0, 77991.0};
        for (int c = 0; c < 3; c++)
            for (int i = 0; i < 256; i++) in[c][i] = int32_t(std::lround(ends[c] * std::pow(i / 255.0, 2.4)));
        for (int i = 0; i <= 128; i++) out[i] = int32_t(std::lround(65537.0 * std::pow(i / 128.0, 1 / 2.4)));
        // Extends the curve linearly above 1.0, since the input tables for g and b exceed 65536.
        for (int i = 129; i < 154; i++) out[i] = 65537 + (71074 - 65537) * (i - 128) / 25;
    }
};
const Curves& curves() {
    static const Curves c;
    return c;
}
int32_t out_curve(int32_t v) {
    if (v <= 0) return 0;
    int i = v / 512;
    // Stops at the last entry, so reading i + 1 below stays inside the table.
    if (i >= 153) return curves().out[153];
    int32_t a = curves().out[i], b = curves().out[i + 1];
    return a + ((b - a) * (v % 512) + 256) / 512;
}
int to_byte(int32_t v) {
    int64_t b = (int64_t(v) * 255 + 32768) / 65536;
    return b < 0 ? 0 : (b > 255 ? 255 : int(b));
}
uint32_t matrix(int r, int g, int b, const int32_t k[9], bool curve) {
    const Curves& c = curves();
    int32_t R = c.in[0][r & 255], G = c.in[1][g & 255], B = c.in[2][b & 255];
    int32_t v[3];
    for (int i = 0; i < 3; i++) {
        // Row i of k makes output i; a negative coefficient can take the sum below zero, which
        // ends as 0.
        v[i] = util_fixed_mul(k[3 * i], R) + util_fixed_mul(k[3 * i + 1], G) + util_fixed_mul(k[3 * i + 2], B);
        if (curve) v[i] = out_curve(v[i]);
    }
    return rgb_word(to_byte(v[0]), to_byte(v[1]), to_byte(v[2]));
}
}  // namespace

uint32_t pmap_MatrixCurveRgb(int r, int g, int b) {
    static const int32_t k[9] = {49178, 17000, 1245, 4282, 57711, -727, 1579, 2594, 36163};
    return matrix(r, g, b, k, true);
}

uint32_t pmap_MatrixRgb(int r, int g, int b) {
    static const int32_t k[9] = {30909, 20858, 7883, 17393, 39223, 4083, 2052, 6710, 40393};
    return matrix(r, g, b, k, false);
}
