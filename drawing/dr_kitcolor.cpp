// dr_kitcolor.cpp - colour values to and from the kit's colours.
//
// 8-bit components reach the kit as v * 257 and come back truncated as
// w * 255 / 65535.  The kit's HSV hue runs 0-65535 for 0-360 degrees with
// a continuous sector; a colour value's hue has 59 steps a sector (its
// step 59 is the next sector's start, pure red 359), so step f of sector
// k goes to the kit as k * 60 + f * 60 / 59 degrees: the kit then shows
// the colour that the colour value converts to (within rounding).
#include "drawing/dr_color.h"
#include "drawing/dr_kitcolor.h"

GlxColor* dev_ColorSpec(const ColorValue* c) {
    if (!c) return nullptr;
    const ColorValue* v = clr_Resolve(c);
    if (!v) return nullptr;
    GlxColor* k = glx_ColorCreate();
    if (!k) return nullptr;
    if (v->kind == CLR_HSV) {
        uint16_t h;
        uint8_t s, val;
        clr_ToHSV(v, &h, &s, &val);
        unsigned deg = h % 360, steps = deg / 60 * 59 * 60 + deg % 60 * 60;   // in 1/59 degrees
        glx_ColorSetComponents2(k, steps * 65535u / (360u * 59u), clr_To16(s), clr_To16(val));
    } else {
        uint8_t r = 0, g = 0, b = 0;
        clr_ToRGB(v, &r, &g, &b);   // an unknown kind leaves black
        glx_ColorSetRGB(k, clr_To16(r), clr_To16(g), clr_To16(b));
    }
    glx_ColorAsRGB(k, 0);
    glx_ColorSetSpace(k, 4);
    return k;
}

const GlxColor* dev_KitColor(const ColorValue* c) {
    GlxColor* k = dev_ColorSpec(c);
    if (!k) return nullptr;
    const GlxColor* shared = glx_ColorShared(k);
    glx_ColorFree(k);
    return shared;
}

int dev_KitColorToRGB(const GlxColor* k, ColorValue* c) {
    if (!k || !c) return -1;
    unsigned r, g, b;
    if (glx_ColorGetSpace(k) == GLX_COLORSPACE_RGB || glx_ColorGetSpace(k) == GLX_COLORSPACE_DEFAULT) {
        r = glx_ColorGetRed(k);
        g = glx_ColorGetGreen(k);
        b = glx_ColorGetBlue(k);
    } else {
        GlxColor* copy = glx_ColorCopy(k);
        glx_ColorConvert(copy, GLX_COLORSPACE_RGB);
        r = glx_ColorGetRed(copy);
        g = glx_ColorGetGreen(copy);
        b = glx_ColorGetBlue(copy);
        glx_ColorFree(copy);
    }
    return clr_SetFromKitRGB(c, r, g, b);
}

int dev_KitColorToEntry(const GlxColor* k, ColorValue* c) {
    ColorValue* v = clr_ResolveMutable(c);
    if (!v) return -1;
    return dev_KitColorToRGB(k, v);
}
