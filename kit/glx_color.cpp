// glx_color.cpp - colours: RGB and HSV components, conversion, shared
// colours.  Shared colours are kept in one table keyed by 0xRRRRGGGGBBBB
// and live until the process ends.
#include "kit/glx_color.h"
#include "kit/glx_mem.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

// Stores a colour as three 16-bit components tagged with a space, and converts between RGB, HSV
// and HLS when needed. Readers, equality, packing and sharing all go through rgb_of, so they work
// on RGB whatever space is stored. The setters clamp their input and record the space with it.
// Shared colours come from one mutex-guarded table, and the functions that change or free a colour
// pass over shared ones, so a table entry keeps its value once made.
static void hsv_to_rgb(const uint16_t hsv[3], unsigned out[3]) {
    double h = hsv[0] / 65535.0 * 360.0, s = hsv[1] / 65535.0, v = hsv[2] / 65535.0;
    if (h >= 360.0) h = 0.0;
    // c is the spread between the largest and smallest component and x the middle one within the
    // 60 degree sector hp. Hue 21845 is 120 degrees: hp is 2 and x is 0, so full saturation and
    // value give (0, 65535, 0).
    double c = v * s, hp = h / 60.0, x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1) { r = c; g = x; }
    else if (hp < 2) { r = x; g = c; }
    else if (hp < 3) { g = c; b = x; }
    else if (hp < 4) { g = x; b = c; }
    else if (hp < 5) { r = x; b = c; }
    else { r = c; b = x; }
    // Adding m to all three makes the largest component equal v and the smallest v - c.
    double m = v - c;
    out[0] = (unsigned)std::lround((r + m) * 65535.0);
    out[1] = (unsigned)std::lround((g + m) * 65535.0);
    out[2] = (unsigned)std::lround((b + m) * 65535.0);
}

static void rgb_to_hsv(const unsigned rgb[3], uint16_t out[3]) {
    double r = rgb[0] / 65535.0, g = rgb[1] / 65535.0, b = rgb[2] / 65535.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    double h = 0;
    if (d > 0) {
        // fmod keeps the sign of g - b, so hues on the blue side of red come out negative and are
        // wrapped below. Magenta (1, 0, 1) gives -60, then 300.
        if (mx == r) h = 60 * std::fmod((g - b) / d, 6.0);
        else if (mx == g) h = 60 * ((b - r) / d + 2);
        else h = 60 * ((r - g) / d + 4);
        if (h < 0) h += 360;
    }
    // Black has mx 0, so its saturation is set to 0 instead of dividing by zero.
    double s = mx > 0 ? d / mx : 0;
    out[0] = (uint16_t)std::lround(h / 360.0 * 65535.0);
    out[1] = (uint16_t)std::lround(s * 65535.0);
    out[2] = (uint16_t)std::lround(mx * 65535.0);
}

// Gives one channel from its hue fraction t: it climbs from p to q over the first sixth of the
// circle, holds q up to one half, falls back by two thirds and then stays at p. One wrap each way
// is enough, because callers shift a hue in 0 to 1 by at most a third.
static double hue_part(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

static void hls_to_rgb(const uint16_t hls[3], unsigned out[3]) {
    double h = hls[0] / 65535.0, l = hls[1] / 65535.0, s = hls[2] / 65535.0;
    if (h >= 1.0) h = 0.0;
    double r = l, g = l, b = l;
    if (s > 0) {
        // q is the highest channel value and p the lowest, placed evenly around l. With l 0.25 and
        // s 1, q is 0.5 and p is 0.
        double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
        r = hue_part(p, q, h + 1.0 / 3);
        g = hue_part(p, q, h);
        b = hue_part(p, q, h - 1.0 / 3);
    }
    out[0] = (unsigned)std::lround(r * 65535.0);
    out[1] = (unsigned)std::lround(g * 65535.0);
    out[2] = (unsigned)std::lround(b * 65535.0);
}

static void rgb_to_hls(const unsigned rgb[3], uint16_t out[3]) {
    double r = rgb[0] / 65535.0, g = rgb[1] / 65535.0, b = rgb[2] / 65535.0;
    double mx = std::fmax(r, std::fmax(g, b)), mn = std::fmin(r, std::fmin(g, b));
    double l = (mx + mn) / 2, h = 0, s = 0, d = mx - mn;
    if (d > 0) {
        // Neither divisor can be zero here: d > 0 means the components differ, so their sum lies
        // strictly between 0 and 2.
        s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        h /= 6;
    }
    out[0] = (uint16_t)std::lround(h * 65535.0);
    out[1] = (uint16_t)std::lround(l * 65535.0);
    out[2] = (uint16_t)std::lround(s * 65535.0);
}

// Any space other than HSV or HLS is read as plain RGB, which covers GLX_COLORSPACE_DEFAULT.
static void rgb_of(const GlxColor* c, unsigned out[3]) {
    if (c->space == GLX_COLORSPACE_HSV) {
        hsv_to_rgb(c->c, out);
    } else if (c->space == GLX_COLORSPACE_HLS) {
        hls_to_rgb(c->c, out);
    } else {
        out[0] = c->c[0]; out[1] = c->c[1]; out[2] = c->c[2];
    }
}

// Clamping comes before the narrowing casts; a bare cast would turn 65536 into 0.
static unsigned clamp16(unsigned v) { return v > 65535 ? 65535 : v; }

GlxColor* glx_ColorCreate() {
    GlxColor* c = static_cast<GlxColor*>(glx_MemAllocZeroed(sizeof(GlxColor)));
    c->space = GLX_COLORSPACE_RGB;
    return c;
}

GlxColor* glx_ColorCopy(const GlxColor* c) {
    GlxColor* n = glx_ColorCreate();
    if (c) {
        *n = *c;
        // The struct copy brings the shared flag along. Left set, it would make the setters and
        // glx_ColorFree ignore the new colour.
        n->shared = false;
    }
    return n;
}

void glx_ColorFree(GlxColor* c) {
    if (c && !c->shared) glx_MemFree(c);
}

void glx_ColorSetRGB(GlxColor* c, unsigned r, unsigned g, unsigned b) {
    if (!c || c->shared) return;
    c->space = GLX_COLORSPACE_RGB;
    c->c[0] = (uint16_t)clamp16(r); c->c[1] = (uint16_t)clamp16(g); c->c[2] = (uint16_t)clamp16(b);
}

void glx_ColorSetComponents2(GlxColor* c, unsigned h, unsigned s, unsigned v) {
    if (!c || c->shared) return;
    c->space = GLX_COLORSPACE_HSV;
    c->c[0] = (uint16_t)clamp16(h); c->c[1] = (uint16_t)clamp16(s); c->c[2] = (uint16_t)clamp16(v);
}

void glx_ColorSetComponentsHLS(GlxColor* c, unsigned h, unsigned l, unsigned s) {
    if (!c || c->shared) return;
    c->space = GLX_COLORSPACE_HLS;
    c->c[0] = (uint16_t)clamp16(h); c->c[1] = (uint16_t)clamp16(l); c->c[2] = (uint16_t)clamp16(s);
}

unsigned glx_ColorGetRed(const GlxColor* c) { unsigned v[3] = {}; if (c) rgb_of(c, v); return v[0]; }
unsigned glx_ColorGetGreen(const GlxColor* c) { unsigned v[3] = {}; if (c) rgb_of(c, v); return v[1]; }
unsigned glx_ColorGetBlue(const GlxColor* c) { unsigned v[3] = {}; if (c) rgb_of(c, v); return v[2]; }

void glx_ColorConvert(GlxColor* c, int space) {
    if (!c || c->shared) return;
    unsigned rgb[3];
    // RGB is taken out first because the conversions below overwrite c->c. Even a conversion to
    // the current space takes this route, so an HSV grey with hue 20000 comes back with hue 0.
    rgb_of(c, rgb);
    if (space == GLX_COLORSPACE_HSV) {
        rgb_to_hsv(rgb, c->c);
        c->space = GLX_COLORSPACE_HSV;
    } else if (space == GLX_COLORSPACE_HLS) {
        rgb_to_hls(rgb, c->c);
        c->space = GLX_COLORSPACE_HLS;
    } else {
        c->c[0] = (uint16_t)rgb[0]; c->c[1] = (uint16_t)rgb[1]; c->c[2] = (uint16_t)rgb[2];
        c->space = GLX_COLORSPACE_RGB;
    }
}

void glx_ColorSetSpace(GlxColor* c, int space) {
    // Never changes the colour itself: the components follow the space.
    glx_ColorConvert(c, space == GLX_COLORSPACE_HSV || space == GLX_COLORSPACE_HLS ? space : GLX_COLORSPACE_RGB);
}
int glx_ColorGetSpace(const GlxColor* c) { return c ? c->space : 0; }
void glx_ColorAsRGB(GlxColor* c, int flag) { if (c && !c->shared) c->as_rgb_flag = flag; }

bool glx_ColorEqual(const GlxColor* a, const GlxColor* b) {
    // Two nulls are equal; a null and a colour are not.
    if (!a || !b) return a == b;
    unsigned x[3], y[3];
    rgb_of(a, x);
    rgb_of(b, y);
    return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
}

uint32_t glx_ColorToRGB24(const GlxColor* c) {
    unsigned v[3] = {};
    if (c) rgb_of(c, v);
    // The division truncates: 65535 gives 255 and 32768 gives 127. A null colour packs as 0,
    // black.
    return ((v[0] * 255 / 65535) << 16) | ((v[1] * 255 / 65535) << 8) | (v[2] * 255 / 65535);
}

static const GlxColor* shared_rgb(unsigned r, unsigned g, unsigned b) {
    static std::mutex m;
    static std::unordered_map<uint64_t, std::unique_ptr<GlxColor>> table;
    // Each component must fit in 16 bits or the key's fields would overlap; the callers here pass
    // rgb_of results or constants in that range.
    uint64_t key = ((uint64_t)r << 32) | ((uint64_t)g << 16) | b;
    // Held over both the lookup and the insert, so two threads asking for the same colour get the
    // same object.
    std::lock_guard<std::mutex> lock(m);
    auto it = table.find(key);
    if (it != table.end()) return it->second.get();
    auto owned = std::make_unique<GlxColor>();
    GlxColor* c = owned.get();
    c->space = GLX_COLORSPACE_RGB;
    c->c[0] = (uint16_t)r; c->c[1] = (uint16_t)g; c->c[2] = (uint16_t)b;
    c->shared = true;
    // Moving the unique_ptr or rehashing the table leaves the colour itself in place, so c stays
    // valid.
    table[key] = std::move(owned);
    return c;
}

const GlxColor* glx_ColorShared(const GlxColor* c) {
    unsigned v[3] = {};
    if (c) rgb_of(c, v);
    return shared_rgb(v[0], v[1], v[2]);
}
const GlxColor* glx_ColorBlack() { return shared_rgb(0, 0, 0); }
const GlxColor* glx_ColorWhite() { return shared_rgb(65535, 65535, 65535); }
