// glx_scalable.h - scalable outline fonts read through fontconfig and
// FreeType, measured in points independently of any screen.
//
// A scalable font is found by family name and style.  Classic family
// names (the PostScript base families, their common Windows and
// Bitstream names) resolve only to an installed family with the same
// metrics (Times to a Times-metric serif, Helvetica and Arial to a
// Helvetica-metric sans, Dingbats to a dingbats face, and so on); any
// other name resolves only to an installed family of that very name.  A
// name that resolves to nothing gives null: the caller chooses its own
// fall-back, the host never substitutes an unrelated default silently.
//
// Metrics are for a 1-point font (multiply by the size in points) and
// come from the font's own design units, so they are the same on every
// machine with the same font files.  Fonts are cached for the process and
// never freed by callers.
#pragma once
#include <cstdint>
#include "kit/glx_string.h"

struct GlxScalable;

const GlxScalable* glx_ScalableFind(const char* family, int bold, int italic);
// The installed family that was chosen, its PostScript name and file.
const char* glx_ScalableFamily(const GlxScalable* f);
const char* glx_ScalablePsName(const GlxScalable* f);
const char* glx_ScalableFile(const GlxScalable* f);
double glx_ScalableAscent(const GlxScalable* f);      // above the baseline, >= 0
double glx_ScalableDescent(const GlxScalable* f);     // below the baseline, >= 0
double glx_ScalableMaxAdvance(const GlxScalable* f);
double glx_ScalableAdvance(const GlxScalable* f, GlxChar ch);
// The advances of count characters at once, as glx_ScalableAdvance gives
// each (0 without a font).
void glx_ScalableAdvances(const GlxScalable* f, const GlxChar* chars, size_t count, double* out);
double glx_ScalableKern(const GlxScalable* f, GlxChar left, GlxChar right);
// Width of a run (count 0: up to the terminating zero), for a 1-point font.
double glx_ScalableWidth(const GlxScalable* f, const GlxChar* chars, size_t count);

// The outline of a character's glyph for a 1-point font, unhinted, from
// the font's design units: origin at the glyph's origin on the baseline,
// y upwards.  Each contour is a move, its pieces (quadratic pieces as the
// equal cubic curves) and a close.  0 (a blank glyph calls nothing), or
// -1 without font or outline.  The sink is called after the font is let
// go of, so it may ask the font again.
struct GlxOutlineSink {
    void (*move_to)(void* data, double x, double y);
    void (*line_to)(void* data, double x, double y);
    void (*curve_to)(void* data, double x1, double y1, double x2, double y2, double x, double y);
    void (*close)(void* data);
    void* data;
};
int glx_ScalableOutline(const GlxScalable* f, GlxChar ch, const GlxOutlineSink* sink);

// Installed scalable families in ascending order of their names.
int         glx_ScalableFamilyCount();
const char* glx_ScalableFamilyAt(int index);   // null out of range
// The installed family a classic name maps to, or null when the name is
// not a classic one or none of its metric-compatible families is here.
const char* glx_ScalableClassicFamily(const char* name);
