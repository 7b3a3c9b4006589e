// dr_color.h - colour values: setters, conversions between the RGB, CMYK,
// HSV and palette-index models, equality, the dump text form and the
// 8-bit to 16-bit component scaling of kit colours.
//
// A ColorValue (document/pres_color.h) is a plain value; nothing in it is
// owned.  A palette-index value refers to an entry of its palette, or of
// the current presentation's palette when its palette pointer is null; an
// entry may itself be a palette index.  Resolution follows a chain of any
// length; a chain that comes back to an entry it passed (palettes whose
// entries refer to each other in a circle) gives an error, never a loop.
#pragma once
#include <cstdint>
#include <cstdio>

#include "document/pres_color.h"

// The current presentation's palette, used for palette-index values with
// a null palette.  The presentation model installs its lookup; without
// one such values do not resolve (the conversions give -1).
typedef Palette* (*ClrCurrentPaletteFn)();
void clr_SetCurrentPaletteFn(ClrCurrentPaletteFn fn);
Palette* clr_CurrentPalette();

int clr_SetRGB(ColorValue* c, unsigned red, unsigned green, unsigned blue);
int clr_SetCMYK(ColorValue* c, unsigned cyan, unsigned magenta, unsigned yellow, unsigned black);
int clr_SetHSV(ColorValue* c, unsigned hue, unsigned sat, unsigned value);
int clr_SetIndex(ColorValue* c, Palette* palette, unsigned index);

int clr_ToRGB(const ColorValue* c, uint8_t* red, uint8_t* green, uint8_t* blue);
int clr_ToCMYK(const ColorValue* c, uint8_t* cyan, uint8_t* magenta, uint8_t* yellow,
               uint8_t* black);
int clr_ToHSV(const ColorValue* c, uint16_t* hue, uint8_t* sat, uint8_t* value);
int clr_GetIndex(const ColorValue* c, Palette** palette, uint8_t* index);
int clr_Equal(const ColorValue* a, const ColorValue* b);

// The entry a palette-index value refers to (one step), or null when the
// index is out of range or no palette can be found.
const ColorValue* clr_PaletteEntry(const Palette* palette, unsigned index);
// Follows palette references to the final non-index colour; null on a
// broken reference or a circular chain.
const ColorValue* clr_Resolve(const ColorValue* c);
ColorValue* clr_ResolveMutable(ColorValue* c);

int rdr_DumpColor(FILE* stream, const ColorValue* c);

// Model conversions on packed words (byte 0 lowest): RGB red bits 8-15,
// green 16-23, blue 24-31; CMYK cyan 0-7, yellow 8-15, magenta 16-23,
// black 24-31; HSV hue 0-15, saturation 16-23, value 24-31.
uint32_t clr_HsvToRgbWord(unsigned hue, unsigned sat, unsigned value);
uint32_t clr_RgbToHsvWord(unsigned red, unsigned green, unsigned blue);
uint32_t clr_CmykToRgbWord(unsigned cyan, unsigned magenta, unsigned yellow, unsigned black);
uint32_t clr_RgbToCmykWord(unsigned red, unsigned green, unsigned blue);

// Kit colour component scaling: 8-bit v to 16 bits is v * 257 (trunc of
// v / 255 * 65535); 16-bit w back is trunc(w / 65535 * 255).
unsigned clr_To16(unsigned v8);
unsigned clr_From16(unsigned w16);
// Sets a colour to RGB from 16-bit kit components.
int clr_SetFromKitRGB(ColorValue* c, unsigned r16, unsigned g16, unsigned b16);
// Follows palette references to the final entry and sets it to RGB from
// 16-bit kit components (assigning to a palette reference changes the
// palette entry itself); -1 on a broken reference.
int clr_SetEntryFromKitRGB(ColorValue* c, unsigned r16, unsigned g16, unsigned b16);
