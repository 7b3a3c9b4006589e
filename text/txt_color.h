// txt_color.h - colour values and the colour palette of a style sheet.
//
// A ColorValue is a plain value: a kind and four component bytes, or for a
// palette-index colour a pointer to the Palette (null: the current
// presentation's palette, resolved at each use) and an 8-bit index.  A
// Palette is the style sheet's 16 scheme and 32 further colours.  The
// drawing subsystem owns the colour operations (conversions, kit colours);
// the model only sets, compares and codes these records, through the
// pres_Color* helpers below, which keep to the same rules.
#pragma once
#include <cstdint>
#include "kit/glx_string.h"

struct Palette;
struct QxdrStream;

enum { CLR_RGB = 0, CLR_CMYK = 1, CLR_HSV = 2, CLR_INDEX = 3 };

struct ColorValue {
    int32_t kind;               // CLR_RGB, CLR_CMYK, CLR_HSV, CLR_INDEX
    union {
        uint8_t  bytes[4];      // RGB: 0, r, g, b; CMYK: c, y, m, k; HSV: hue lo, hue hi, s, v
        Palette* palette;       // INDEX: the palette, or null for the current one
    } c;
    uint8_t index;              // INDEX: entry 0..47
};

enum { PALETTE_SCHEME = 16, PALETTE_FURTHER = 32, PALETTE_COLOURS = 48 };

struct Palette {
    GlxChar*   name;                     // kit string or null
    ColorValue scheme[PALETTE_SCHEME];   // 0 title, 1 subtitle, 2 footer, 3 text
    ColorValue further[PALETTE_FURTHER];
};

void pres_ColorSetRGB(ColorValue* c, int r, int g, int b);
void pres_ColorSetIndex(ColorValue* c, Palette* palette, int index);
int  pres_ColorEqual(const ColorValue* a, const ColorValue* b);  // 1 equal, 0 not (or null)
// RGB of a colour (palette entries resolved, at most 8 levels deep); the
// model's only conversion.  An index that names no palette (a colour made
// before its text joined a presentation, or read from a transfer) is an
// entry of the palette the source below gives, as the drawing model reads
// it.  -1 for other kinds, or an index with no palette to read.
int  pres_ColorToRGB(const ColorValue* c, int* r, int* g, int* b);
// Set by the presentation model: the palette of an index that names none
// (the current presentation's).
void pres_SetUnnamedPaletteSource(Palette* (*fn)());
// While a presentation's scene is drawn (its views, its show, its
// thumbnails, its printing and publishing), an index that names no palette
// is an entry of that presentation's palette, whichever presentation is
// current: a window of one presentation repainted while another is
// current draws in its own colours.  Sets the palette being drawn with
// (null: none) and gives the one it replaces, to be set back after.
Palette* pres_SetDrawingPalette(Palette* palette);
Palette* pres_DrawingPalette();
// The palette an index that names none reads: the one being drawn with,
// else the source's.
Palette* pres_UnnamedPalette();
struct PresDrawingPaletteScope {
    Palette* before;
    explicit PresDrawingPaletteScope(Palette* p) : before(pres_SetDrawingPalette(p)) {}
    ~PresDrawingPaletteScope() { pres_SetDrawingPalette(before); }
    PresDrawingPaletteScope(const PresDrawingPaletteScope&) = delete;
    PresDrawingPaletteScope& operator=(const PresDrawingPaletteScope&) = delete;
};
// Code a colour value: the kind as an enumeration, then its components
// (the render-attribute colour coding).  0 or a negative status.
int  pres_QxdrColor(QxdrStream* s, ColorValue* c);
int  pres_QxdrColorRef(QxdrStream* s, ColorValue** c);   // shared reference

// Default palette (16 scheme colours and two rows of 16 hues).
void pres_DefaultPalette(Palette* palette);
// The one process-wide palette that the built-in default character and
// paragraph attributes refer to (made on first use, never freed).
Palette* txt_BuiltinPalette();
