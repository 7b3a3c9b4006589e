// glx_color.h - the kit's colours.
//
// A colour holds three 16-bit components (0 to 65535) in its colour
// space: RGB; HSV (hue 0 to 65535 for 0 to 360 degrees, saturation and
// value 0 to 65535); or HLS (hue as in HSV, lightness and saturation 0 to
// 65535: lightness 32767 with saturation 0 is mid grey).  Reading red,
// green or blue of an HSV or HLS colour converts.  Shared colours (glx_ColorShared, black, white) are owned by
// the kit, one per distinct RGB value, and never freed by callers.
#pragma once
#include <cstdint>

enum GlxColorSpace {
    GLX_COLORSPACE_DEFAULT = 0,
    GLX_COLORSPACE_HSV = 2,
    GLX_COLORSPACE_HLS = 3,
    GLX_COLORSPACE_RGB = 4
};

struct GlxColor {
    uint16_t c[3];       // components in `space`
    int space;           // GlxColorSpace (DEFAULT reads as RGB)
    int as_rgb_flag;     // the glx_ColorAsRGB setting, kept
    bool shared;         // owned by the kit
};

GlxColor* glx_ColorCreate();                 // black, RGB
GlxColor* glx_ColorCopy(const GlxColor* c);  // a new private copy
void      glx_ColorFree(GlxColor* c);        // null and shared colours are ignored
// The same constructors without raising: null when memory runs out.
GlxColor* glx_ColorTryCreate();
GlxColor* glx_ColorTryCopy(const GlxColor* c);
void      glx_ColorSetRGB(GlxColor* c, unsigned r, unsigned g, unsigned b);
// Set the components in the HSV space (hue, saturation, value).
void      glx_ColorSetComponents2(GlxColor* c, unsigned h, unsigned s, unsigned v);
// Set the components in the HLS space (hue, lightness, saturation).
void      glx_ColorSetComponentsHLS(GlxColor* c, unsigned h, unsigned l, unsigned s);
unsigned  glx_ColorGetRed(const GlxColor* c);
unsigned  glx_ColorGetGreen(const GlxColor* c);
unsigned  glx_ColorGetBlue(const GlxColor* c);
// Convert the colour in place to a space (components change, the colour
// stays the same).
void      glx_ColorConvert(GlxColor* c, int space);
// Set the space the colour is kept in (the colour stays the same; unknown
// spaces mean RGB).
void      glx_ColorSetSpace(GlxColor* c, int space);
int       glx_ColorGetSpace(const GlxColor* c);
void      glx_ColorAsRGB(GlxColor* c, int flag);
bool      glx_ColorEqual(const GlxColor* a, const GlxColor* b);  // same RGB
// 0xRRGGBB of the colour (8 bits a component, x * 255 / 65535).
uint32_t  glx_ColorToRGB24(const GlxColor* c);

const GlxColor* glx_ColorShared(const GlxColor* c);   // the kit's colour of the same RGB
const GlxColor* glx_ColorBlack();
const GlxColor* glx_ColorWhite();
