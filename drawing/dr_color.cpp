// dr_color.cpp - colour values (see dr_color.h).
//
// Conversions read through palette references with a depth bound, so a
// palette whose entries point back at themselves gives -1 instead of a
// loop.  The model conversions (HSV, CMYK) are the plain formulas of the
// raster library, kept here as local helpers.
#include "drawing/dr_color.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/glx.h"

namespace {
// Stores a colour as a kind plus either four component bytes or a palette reference, and converts
// between the kinds. Each conversion first runs the value through clr_Resolve, which follows
// references to a real colour; a value already in the wanted model is unpacked as stored, and
// others go by way of RGB. A null palette is looked up through this callback at the time of use,
// so the same value can resolve differently after the current palette changes.
ClrCurrentPaletteFn g_current_palette = nullptr;
}

void clr_SetCurrentPaletteFn(ClrCurrentPaletteFn fn) { g_current_palette = fn; }
Palette* clr_CurrentPalette() { return g_current_palette ? g_current_palette() : nullptr; }

// Components keep their low 8 bits and are not clamped, so 256 is stored as 0.
int clr_SetRGB(ColorValue* c, unsigned red, unsigned green, unsigned blue) {
    if (!c) return -1;
    c->kind = CLR_RGB;
    c->c.bytes[0] = 0;
    c->c.bytes[1] = uint8_t(red);
    c->c.bytes[2] = uint8_t(green);
    c->c.bytes[3] = uint8_t(blue);
    return 0;
}

int clr_SetCMYK(ColorValue* c, unsigned cyan, unsigned magenta, unsigned yellow, unsigned black) {
    if (!c) return -1;
    c->kind = CLR_CMYK;
    c->c.bytes[0] = uint8_t(cyan);
    // Yellow is stored before magenta, as in the packed CMYK word, so readers must swap the two
    // back.
    c->c.bytes[1] = uint8_t(yellow);
    c->c.bytes[2] = uint8_t(magenta);
    c->c.bytes[3] = uint8_t(black);
    return 0;
}

int clr_SetHSV(ColorValue* c, unsigned hue, unsigned sat, unsigned value) {
    if (!c) return -1;
    c->kind = CLR_HSV;
    // The hue takes two bytes, low byte first: 359 is 0x167 and is stored as 0x67, 0x01.
    c->c.bytes[0] = uint8_t(hue & 0xff);
    c->c.bytes[1] = uint8_t((hue >> 8) & 0xff);
    c->c.bytes[2] = uint8_t(sat);
    c->c.bytes[3] = uint8_t(value);
    return 0;
}

int clr_SetIndex(ColorValue* c, Palette* palette, unsigned index) {
    if (!c) return -1;
    c->kind = CLR_INDEX;
    c->c.palette = palette;
    c->index = uint8_t(index);
    return 0;
}

const ColorValue* clr_PaletteEntry(const Palette* palette, unsigned index) {
    if (!palette) palette = clr_CurrentPalette();
    if (!palette || index >= PALETTE_COLOURS) return nullptr;
    return index < PALETTE_SCHEME ? &palette->scheme[index]
                                  : &palette->further[index - PALETTE_SCHEME];
}

namespace {
// A colour that is not an index is its own successor and null stays null, so the fast walker can
// take its second step beyond the end of a chain.
const ColorValue* next_in_chain(const ColorValue* c) {
    return c && c->kind == CLR_INDEX ? clr_PaletteEntry(c->c.palette, c->index) : c;
}
}  // namespace

const ColorValue* clr_Resolve(const ColorValue* c) {
    // Two walkers, one twice as fast: the fast one reaches the end of any
    // chain, and meets the slow one only where the chain runs in a circle.
    const ColorValue* slow = c;
    const ColorValue* fast = c;
    while (fast && fast->kind == CLR_INDEX) {
        fast = next_in_chain(next_in_chain(fast));
        slow = next_in_chain(slow);
        // The kind test is needed because a value naming a plain RGB entry puts both walkers on
        // that entry after one round, which is an end and not a circle. For v -> A -> B -> A they
        // stand at B and A after one round and both at B after two, giving null.
        if (fast && fast == slow && fast->kind == CLR_INDEX) return nullptr;
    }
    return fast;
}

ColorValue* clr_ResolveMutable(ColorValue* c) { return const_cast<ColorValue*>(clr_Resolve(c)); }

// ---- model conversions -------------------------------------------------

// The hue scale has 60 degrees a sector and 59 steps across it: pure red
// is 359, green 119, blue 239, and each comes back as the pure colour.
// Integer arithmetic throughout, every division dropping its fraction.
uint32_t clr_HsvToRgbWord(unsigned hue, unsigned sat, unsigned value) {
    int s = int(sat & 0xff), v = int(value & 0xff), r, g, b;
    if (s == 0) {
        r = g = b = v;
    } else {
        // Hue 30 at full saturation and value gives sector 0, f = 30 and t = 255 - 255 * 29 / 59 =
        // 130, so RGB 255, 130, 0.
        int h = int(hue & 0xffff) % 360, sector = h / 60, f = h % 60;
        int p = (255 - s) * v / 255;
        int q = (255 - s * f / 59) * v / 255;
        int t = (255 - s * (59 - f) / 59) * v / 255;
        switch (sector) {
        case 0: r = v; g = t; b = p; break;
        case 1: r = q; g = v; b = p; break;
        case 2: r = p; g = v; b = t; break;
        case 3: r = p; g = q; b = v; break;
        case 4: r = t; g = p; b = v; break;
        default: r = v; g = p; b = q; break;
        }
    }
    return unsigned(r & 0xff) << 8 | unsigned(g & 0xff) << 16 | unsigned(b & 0xff) << 24;
}

uint32_t clr_RgbToHsvWord(unsigned red, unsigned green, unsigned blue) {
    int r = int(red & 0xff), g = int(green & 0xff), b = int(blue & 0xff);
    int v = std::max({r, g, b}), d = v - std::min({r, g, b});
    // A zero s means that d is zero: v is at most 255, so a d above zero gives at least 1. Greys
    // and black thus skip the divisions by d and get hue 0.
    int s = v ? d * 255 / v : 0, h = 0;
    if (s != 0) {
        // Ties go to red first, then green. Yellow (255, 255, 0) gets 255 * 59 / 255 = 59; magenta
        // (255, 0, 255) counts down from the top to 359 - 59 = 300.
        if (r == v) h = b < g ? (g - b) * 59 / d : 359 - (b - g) * 59 / d;
        else if (g == v) h = r < b ? (b - r) * 59 / d + 120 : 119 - (r - b) * 59 / d;
        else h = g < r ? (r - g) * 59 / d + 240 : 239 - (g - r) * 59 / d;
    }
    return unsigned(h) | unsigned(s) << 16 | unsigned(v) << 24;
}

uint32_t clr_CmykToRgbWord(unsigned cyan, unsigned magenta, unsigned yellow, unsigned black) {
    // Black adds to each ink and the sum stops at 255: cyan 200 with black 100 gives red 0 instead
    // of wrapping round.
    auto ch = [&](unsigned comp) { return 255 - std::min(255u, (comp & 0xff) + (black & 0xff)); };
    return ch(cyan) << 8 | ch(magenta) << 16 | ch(yellow) << 24;
}

uint32_t clr_RgbToCmykWord(unsigned red, unsigned green, unsigned blue) {
    unsigned cr = 255 - (red & 0xff), cg = 255 - (green & 0xff), cb = 255 - (blue & 0xff);
    // The part common to the three inks becomes black: RGB 200, 100, 50 has complements 55, 155,
    // 205, giving cyan 0, magenta 100, yellow 150, black 55, which convert back exactly.
    unsigned k = std::min({cr, cg, cb});
    return (cr - k) | (cb - k) << 8 | (cg - k) << 16 | k << 24;
}

// ---- conversions of colour values --------------------------------------

int clr_ToRGB(const ColorValue* c, uint8_t* red, uint8_t* green, uint8_t* blue) {
    const ColorValue* v = clr_Resolve(c);
    if (!v) return -1;
    uint32_t w;
    switch (v->kind) {
    case CLR_RGB:
        w = uint32_t(v->c.bytes[1]) << 8 | uint32_t(v->c.bytes[2]) << 16 |
            uint32_t(v->c.bytes[3]) << 24;
        break;
    case CLR_CMYK:
        w = clr_CmykToRgbWord(v->c.bytes[0], v->c.bytes[2], v->c.bytes[1], v->c.bytes[3]);
        break;
    case CLR_HSV:
        w = clr_HsvToRgbWord(unsigned(v->c.bytes[0]) | unsigned(v->c.bytes[1]) << 8,
                             v->c.bytes[2], v->c.bytes[3]);
        break;
    default:
        return -1;
    }
    if (red) *red = uint8_t(w >> 8);
    if (green) *green = uint8_t(w >> 16);
    if (blue) *blue = uint8_t(w >> 24);
    return 0;
}

int clr_ToCMYK(const ColorValue* c, uint8_t* cyan, uint8_t* magenta, uint8_t* yellow,
               uint8_t* black) {
    const ColorValue* v = clr_Resolve(c);
    if (!v) return -1;
    uint32_t w;
    // CMYK is returned as stored, since a trip through RGB would move the part the inks share into
    // black.
    if (v->kind == CLR_CMYK) {
        w = uint32_t(v->c.bytes[0]) | uint32_t(v->c.bytes[1]) << 8 |
            uint32_t(v->c.bytes[2]) << 16 | uint32_t(v->c.bytes[3]) << 24;
    } else {
        uint8_t r, g, b;
        if (clr_ToRGB(v, &r, &g, &b)) return -1;
        w = clr_RgbToCmykWord(r, g, b);
    }
    if (cyan) *cyan = uint8_t(w);
    if (yellow) *yellow = uint8_t(w >> 8);
    if (magenta) *magenta = uint8_t(w >> 16);
    if (black) *black = uint8_t(w >> 24);
    return 0;
}

int clr_ToHSV(const ColorValue* c, uint16_t* hue, uint8_t* sat, uint8_t* value) {
    const ColorValue* v = clr_Resolve(c);
    if (!v) return -1;
    uint32_t w;
    // HSV is returned as stored, so a grey keeps its hue, and a hue set as 400 comes back as 400,
    // not 40.
    if (v->kind == CLR_HSV) {
        w = uint32_t(v->c.bytes[0]) | uint32_t(v->c.bytes[1]) << 8 |
            uint32_t(v->c.bytes[2]) << 16 | uint32_t(v->c.bytes[3]) << 24;
    } else {
        uint8_t r, g, b;
        if (clr_ToRGB(v, &r, &g, &b)) return -1;
        w = clr_RgbToHsvWord(r, g, b);
    }
    if (hue) *hue = uint16_t(w & 0xffff);
    if (sat) *sat = uint8_t(w >> 16);
    if (value) *value = uint8_t(w >> 24);
    return 0;
}

int clr_GetIndex(const ColorValue* c, Palette** palette, uint8_t* index) {
    // Unlike the conversions, a failure here clears the outputs. A null palette with result 0
    // stands for the current palette, so callers must test the result and not the pointer.
    if (!c || c->kind != CLR_INDEX) {
        if (palette) *palette = nullptr;
        if (index) *index = 0;
        return -1;
    }
    if (palette) *palette = c->c.palette;
    if (index) *index = c->index;
    return 0;
}

// Compares what is stored, not the colour shown: red as RGB differs from red as HSV, and a null
// palette differs from a pointer to the current one. Two null pointers are not equal either.
int clr_Equal(const ColorValue* a, const ColorValue* b) {
    if (!a || !b || a->kind != b->kind) return 0;
    switch (a->kind) {
    case CLR_RGB:
        return a->c.bytes[1] == b->c.bytes[1] && a->c.bytes[2] == b->c.bytes[2] &&
               a->c.bytes[3] == b->c.bytes[3];
    case CLR_CMYK:
    case CLR_HSV:
        return a->c.bytes[0] == b->c.bytes[0] && a->c.bytes[1] == b->c.bytes[1] &&
               a->c.bytes[2] == b->c.bytes[2] && a->c.bytes[3] == b->c.bytes[3];
    case CLR_INDEX:
        return a->c.palette == b->c.palette && a->index == b->index;
    default:
        return 0;
    }
}

int rdr_DumpColor(FILE* stream, const ColorValue* c) {
    if (!stream) stream = glx_DebugStdout();
    std::vector<const ColorValue*> passed;   // entries printed: a circle ends the text
    while (c) {
        switch (c->kind) {
        case CLR_RGB:
            glx_DebugStdio(stream, " RGB=[%d %d %d]", c->c.bytes[1], c->c.bytes[2], c->c.bytes[3]);
            return 0;
        case CLR_CMYK:
            glx_DebugStdio(stream, " CMYK=[%d %d %d %d]", c->c.bytes[0], c->c.bytes[2],
                           c->c.bytes[1], c->c.bytes[3]);
            return 0;
        case CLR_HSV:
            glx_DebugStdio(stream, " HSV=[%d %d %d]", c->c.bytes[0] | c->c.bytes[1] << 8,
                           c->c.bytes[2], c->c.bytes[3]);
            return 0;
        case CLR_INDEX:
            glx_DebugStdio(stream, " INDEX(%d)=", c->index);
            // The test follows the print, so an entry 3 that refers to itself dumps as INDEX(3)=
            // INDEX(3)= and stops.
            if (std::find(passed.begin(), passed.end(), c) != passed.end()) return 0;
            passed.push_back(c);
            c = clr_PaletteEntry(c->c.palette, c->index);
            break;
        default:
            return 0;
        }
    }
    return 0;
}

unsigned clr_To16(unsigned v8) { return (v8 & 0xff) * 257u; }
// 65535 is 255 * 257, so a component from clr_To16 comes back unchanged; other values round down,
// 65534 giving 254.
unsigned clr_From16(unsigned w16) { return (w16 & 0xffff) * 255u / 65535u; }

int clr_SetFromKitRGB(ColorValue* c, unsigned r16, unsigned g16, unsigned b16) {
    return clr_SetRGB(c, clr_From16(r16), clr_From16(g16), clr_From16(b16));
}

int clr_SetEntryFromKitRGB(ColorValue* c, unsigned r16, unsigned g16, unsigned b16) {
    ColorValue* v = clr_ResolveMutable(c);
    if (!v) return -1;
    return clr_SetFromKitRGB(v, r16, g16, b16);
}
