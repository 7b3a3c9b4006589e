// font_driver.h - the font drivers of the text engine and the process-wide
// face list.
//
// Every FontFace carries a FontDriverOps table: callers never measure or
// draw a font directly, they call the slot of the face of the description
// they hold.  Two drivers exist: the kit font driver (installed scalable
// fonts, measured in points from the font's design units so that a text
// breaks into the same lines on every machine and on paper), and the
// fixed-metric driver, whose every character has a width given by a rule
// of its own, for tests and benchmarks that must not depend on fonts.
//
// Lengths are floats in points (the units of FontDesc size).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "kit/glx_string.h"
#include "text/font_desc.h"

struct PathRecord;
struct GlxFont;

// Where PostScript goes: a byte sink (the print job's stream).
struct PsSink {
    void (*write)(void* data, const char* bytes, size_t n);
    void* data;
    // The print job's grey-text switch (null or 0: text prints in its
    // colours; else text in black and shadows in half grey).
    const int32_t* gray_text;
    // The job's string writer: writes the run as one literal in the face's
    // printer encoding (null: Latin-1), 0 or -1.  Null outside a job: the
    // run is written as a Latin-1 literal.
    int (*write_text)(void* data, const GlxChar* chars, int32_t count, const GlxChar* encoding);
    void* text_data;
};
void ps_Write(PsSink* sink, const char* text);
void ps_Printf(PsSink* sink, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A run as a PostScript string "(...)" through the sink's string writer in
// the printer encoding given (the face's); without one, bytes in Latin-1,
// characters outside it as 0xA0, the three special characters and
// non-printing bytes escaped.
void ps_WriteText(PsSink* sink, const GlxChar* chars, int32_t count, const GlxChar* encoding);

// A glyph run of a line for draw_text_pieces: its characters and its
// origin on the baseline (the caller's space, where draw_text would have
// been moved to).
struct FontTextPiece {
    const GlxChar* chars;
    int32_t count;
    float x, y;
};

struct FontDriverOps {
    const char* driver_name;
    void   (*draw_text)(FontDesc* d, const GlxChar* chars, int32_t count);
    void   (*draw_text_vertical)(FontDesc* d, const GlxChar* chars, int32_t count);
    PathRecord* (*outline_path)(FontDesc* d, const GlxChar* chars, int32_t count);
    PathRecord* (*outline_path_vertical)(FontDesc* d, const GlxChar* chars, int32_t count);
    float  (*text_width)(FontDesc* d, const GlxChar* chars, int32_t count);
    float  (*line_height)(FontDesc* d);
    float  (*max_char_width)(FontDesc* d);
    float  (*ascent)(FontDesc* d);
    float  (*descent)(FontDesc* d);
    float  (*kern_pair)(FontDesc* d, GlxChar left, GlxChar right);
    void   (*ps_show)(PsSink* job, FontDesc* d, const GlxChar* chars, int32_t count);
    void   (*ps_show_vertical)(PsSink* job, FontDesc* d, const GlxChar* chars, int32_t count);
    uint32_t (*set_style)(FontDesc* d, uint32_t value);
    uint32_t (*set_size)(FontDesc* d, uint32_t size);
    void*  (*copy_face_data)(void* data);
    void   (*free_face_data)(void* data);
    const GlxFont* (*menu_font)(FontFace* face);
    void   (*open_driver)();
    void   (*close_driver)();
    // Horizontal glyph runs of one line in this font drawn with one call:
    // the same pixels as moving to each origin and calling draw_text.  May
    // be null (callers then draw run by run).
    void   (*draw_text_pieces)(FontDesc* d, const FontTextPiece* pieces, int32_t count);
};

extern const FontDriverOps kitfont_Ops;
extern const FontDriverOps fixedfont_Ops;

// The driver of a font's face; the fixed-metric driver without a face or
// a face without a driver.
inline const FontDriverOps* font_DriverOf(const FontDesc* f) {
    return f->face && f->face->driver ? f->face->driver : &fixedfont_Ops;
}

// The driver data of a kit-driver face: the kit names of the four styles
// and their standard PostScript names.  The PostScript names are made when
// first asked for (printing): for a family that is not a classic one they
// come from the installed font the name resolves to, which takes opening
// that font's file, too dear to do for every family at start-up.
struct KitFaceData {
    GlxChar* kit_name[4];      // plain, italic, bold, bold-italic
    GlxChar* ps_name[4];       // all four, or none while ps_known is 0
    int32_t ps_known;
    uint32_t bound_style, bound_size;
    const GlxFont* bound_font;
    const GlxFont* companion;
    const void* scalable[4];   // the measured scalable font of each style
    int32_t scalable_known[4];
};
KitFaceData* font_KitFaceNames(const GlxChar* name);   // null when memory runs out

// ---- the face list ----------------------------------------------------------------
// font_Init builds the face list, registers font_Shutdown for the exit and,
// with the user interface running, makes and opens the input-method object
// that the text views use while they have the caret.
struct GlxInput;
void      font_Init();
void      font_Shutdown();
GlxInput* font_InputObject();   // null before font_Init or without a user interface
FontFace* font_FaceList(int32_t* count);
void      font_FreeFaceList();
// The installation's locale setting (0 when read); "JA" chooses the
// Japanese default face.  Registered by the shell.
void      font_SetLocaleSource(int (*fn)(char* buf, size_t size));
// The string dictionary's text for a tag (stored text, null when unknown):
// the default face's name is its DEFAULT_FONT_NAME entry.  Registered by
// the shell; without it, or without the entry, the default face is "Arial".
void      font_SetStringSource(const GlxChar* (*fn)(const char* tag));
// The locale setting through that source (0 when read, else -1).
int       font_LocaleSetting(char* buf, size_t size);
// The face for a family name (aliases, then the shortest face name that
// contains it, ignoring case; "Arial", then the first face, as fall-back);
// null only when there is no face.
FontFace* font_FindFace(const GlxChar* name);
FontFace* font_FindFaceByKitString(const GlxChar* chars, int32_t count);
// A face of the fixed-metric driver, made once per name.
FontFace* font_FixedFace(const char* name);
// Makes the fixed-metric faces the default and only faces (tests).
void      font_UseFixedFaces();

// The fonts of a page's faces that must be sent to the printer: only
// faces of an outline-font driver would be; every face here uses the kit
// font driver and the printer's fonts, so nothing is written.  0.
int t1_DownloadPageFonts(PsSink* job);

// Width of a run: the driver's width of a sideways (Latin) run, or the
// count of upright characters times the line height.
float font_TextWidth(FontDesc* d, const GlxChar* chars, int32_t count);

// The standard PostScript name (one of the base 35) of a family and style:
// the family's classic name or its metric-compatible installed family
// mapped to Times, Helvetica, Courier, Symbol and so on; a family with no
// standard counterpart prints as Helvetica of the same style.
std::string font_StandardPsName(const char* family, uint32_t style);
