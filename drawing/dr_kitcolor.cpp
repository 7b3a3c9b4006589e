// dr_kitcolor.cpp - colour values to and from the kit's colours.
//
// 8-bit components reach the kit as v * 257 and come back truncated as
// w * 255 / 65535.  The kit's HSV hue runs 0-65535 for 0-360 degrees, so
// a hue in degrees is scaled by 65535 / 360 (the 8-bit factor would not
// fit 16 bits for hues above 255).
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
        glx_ColorSetComponents2(k, unsigned(h % 360) * 65535u / 360u, clr_To16(s), clr_To16(val));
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
