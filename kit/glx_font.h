// glx_font.h - the kit's fonts.
//
// A font is found by a description string made of "-"-separated parts:
// "family:NAME", "face:STYLE" (plain when empty; "bold", "italic",
// "bold-italic" and "italic-bold" also read as one style), "encoding:..."
// (kept, not used for lookup) and a bare number or "size:N", the size in
// pixels (e.g. "family:Arial-face:bold-13", "size:12").  Families come from the host's font
// configuration; the common Windows names resolve to metric-compatible
// faces (Arial to Liberation Sans, Times New Roman to Liberation Serif,
// Courier New to Liberation Mono).  A family the host does not know falls
// back to the default family (glx_FontSetDefault).  Fonts are owned by the
// kit and cached by description; callers never free them.
//
// Metrics are 16.16 fixed-point numbers in pixels.
#pragma once
#include <cstdint>
#include "kit/glx_string.h"

struct GlxFont;
typedef int32_t GlxFixed;   // 16.16

const GlxFont* glx_FontFind(const GlxChar* description);
const GlxFont* glx_FontFindNative(const char* description);
// The font of the description with some parts replaced (e.g.
// "encoding:jisx0201.1976 0"); parts not named are kept.
const GlxFont* glx_FontFindVariant(const GlxFont* font, const char* parts);
// The default font ("" description), and its description ("family:Arial").
const GlxFont* glx_FontDefault();
void glx_FontSetDefault(const char* description);

// The family the host resolved, and the description it was found by.
const char* glx_FontFamilyName(const GlxFont* font);
const char* glx_FontDescription(const GlxFont* font);
const char* glx_FontEncoding(const GlxFont* font);  // "iso10646-1" unless named
int         glx_FontPixelSize(const GlxFont* font);
bool        glx_FontIsBold(const GlxFont* font);
bool        glx_FontIsItalic(const GlxFont* font);

GlxFixed glx_FontAscent(const GlxFont* font);
GlxFixed glx_FontDescent(const GlxFont* font);
GlxFixed glx_FontHeight(const GlxFont* font);        // ascent + descent
GlxFixed glx_FontMaxCharWidth(const GlxFont* font);
// Width of a run; length 0 means up to the terminating zero.
GlxFixed glx_FontStringWidth(const GlxFont* font, const GlxChar* chars, size_t length);

// Families in ascending order of their names, and their faces.
int         glx_FontFamilyCount();
const char* glx_FontFamilyAt(int index);            // null out of range
int         glx_FontFamilyFaceCount(int index);
const char* glx_FontFamilyFaceName(int index, int face);   // "", "bold", ...
bool        glx_FontFamilyIsTrueType(int index);    // scalable outline faces

// Screen: resolution in dots per inch (vertical) and colour depth in bits
// (reported as 24 for anything above 8).
int glx_ScreenResolution();
int glx_ScreenDepth();
void glx_ScreenSize(int* width, int* height);
