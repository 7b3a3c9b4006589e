// ve_color.h - colour swatches (the item class "ColorSwatch"), the colour
// chooser "COLOR_PAL" of "newcolor.vr", palettes of colour cells, the
// colour page of the attributes notebook and palette files.
#pragma once
#include <cstdint>
#include "kit/glx_dialog.h"
#include "text/txt_color.h"

// A swatch: a dialog item showing one colour or none.  Clicking it asks
// the chooser (event category 21, subject the swatch); a pick sets the
// colour and runs the notify operation: the swatch's colour callback, then
// its command (its tag) issued with the event.
struct ColorSwatch;
typedef void (*SwatchColorFn)(ColorSwatch* swatch, GlxInputEvent* event, const ColorValue* color);
struct ColorSwatch {
    GlxDialogItem item;
    ColorValue* color;         // owned, null: no colour
    int32_t pressed;           // 1 between a button press and its release
    SwatchColorFn on_color;    // the item's colour callback, or null
    void* data;                // the owner's (the colour variable the swatch shows)
};
void attr_ColorSwatchClassInit();
GlxClass* attr_ColorSwatchClass();
ColorSwatch* attr_AsSwatch(GlxDialogItem* item);          // null when not a swatch
void attr_SwatchSetColor(ColorSwatch* s, const ColorValue* color);   // null: none
const ColorValue* attr_SwatchColor(const ColorSwatch* s);
void attr_SwatchSetPressed(ColorSwatch* s, int pressed);
void attr_SwatchNotify(ColorSwatch* s, GlxInputEvent* event);
// How often the swatch was redrawn on request (checks).
int  attr_SwatchRedraws(const ColorSwatch* s);

// The eight basic colours (black, white, red, green, blue, cyan, magenta,
// yellow) and the chooser's request handlers.
void attr_BasicColorsInit();
const ColorValue* attr_BasicColors();
// Chooser requests: for a swatch (category 21), and for a callback
// (category 20; subject a pointer to a ChooserPick).
typedef void (*ChooserPickFn)(const ColorValue* color, GlxInputEvent* event);
struct ChooserPick {
    ChooserPickFn fn;
};
void attr_ChooserRequestSwatch(ColorSwatch* s);
void attr_ChooserRequest(ChooserPickFn fn);
// The colour page's mixer (the kit's colour chooser behind "Mix..."), or
// null before its first use.
struct GlxColorChooser;
GlxColorChooser* attr_ColorMixer();
GlxDialog* attr_ChooserDialog();           // null until first opened
const Palette* attr_ChooserPalette();      // the palette it shows

// Colour cells of a palette item: each cell has an image painted in its
// colour and the colour as its data.
// attr_PaletteFill: with a source palette, each cell takes the source
// cell's image and colour; otherwise cells get images and the colours of
// `colors` (null: none); with `index_of` set, cell i gets a palette-index
// colour of entry i of that palette (it follows later edits).
void attr_PaletteFill(GlxDialogItem* palette, GlxDialogItem* source, const ColorValue* colors,
                      Palette* index_of);
const ColorValue* attr_PaletteCellColor(GlxDialogItem* palette, int index);   // null: none / out
ColorValue* attr_PaletteCellColorMutable(GlxDialogItem* palette, int index);
int  attr_PaletteCellCount(const GlxDialogItem* palette);
int  attr_PaletteSelectedIndex(const GlxDialogItem* palette);                // -1 none
void attr_PaletteSelectIndex(GlxDialogItem* palette, int index);
void attr_PaletteRepaintCell(GlxDialogItem* palette, int index);
void attr_PaletteForget(GlxDialogItem* palette);

// ---- the colour page -----------------------------------------------------------------------
// Palette files of the shown presentation's palette.  Save: the status of
// the write, -1 when no presentation is shown or the file cannot be made.
// Load: 0, or -1 with nothing changed when no presentation is shown or the
// file cannot be read.
int attr_PaletteSave(const char* path, const GlxChar* name);
int attr_PaletteLoad(const char* path);
// The colour a section tab shows (null: none); section tags
// "TD_TEXT_CPAL", "TD_TEXT_SHADOW_CPAL", "TD_LINE_CPAL", "TD_FILL_CPAL",
// "TD_SHADOW_CPAL".
const ColorValue* attr_ColorPageTab(const char* section);
struct Presentation;
Presentation* attr_ColorPageShown();
// The style palette of the colour page's bound section; null before the
// page is built.
GlxDialogItem* attr_ColorPageStylePalette();
// The label "TD_STYLE_COLORS" of the bound section (a new string).
GlxChar* attr_ColorPageLabel();
