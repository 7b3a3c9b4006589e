// glx_colorchooser.h - the kit's colour chooser: a window in which the
// user mixes any colour (from a field of hues, a value bar, red, green and
// blue or hue, saturation and value fields, or a "#rrggbb" field) and
// takes it with OK.  It opens without holding the program (other windows
// stay usable) and reports the colour taken to its apply callback; Cancel
// or closing the window reports nothing.  Made once and reused.
#pragma once

struct GlxColor;
struct GlxColorChooser;

// Called with the colour taken (a kit colour, valid for the call only).
typedef void (*GlxColorChooserApply)(GlxColorChooser* chooser, const GlxColor* color, void* data);

GlxColorChooser* glx_ColorChooserCreate();   // null when it cannot be made
void glx_ColorChooserDestroy(GlxColorChooser* chooser);
void glx_ColorChooserSetApply(GlxColorChooser* chooser, GlxColorChooserApply fn, void* data);
// The colour the chooser starts from (shown, and taken by OK unless the
// user changes it).
void glx_ColorChooserSetColor(GlxColorChooser* chooser, const GlxColor* color);
// The colour the chooser shows now, into `out`.
void glx_ColorChooserGetColor(const GlxColorChooser* chooser, GlxColor* out);
// Shows the chooser above every other window of the program and raises it.
void glx_ColorChooserOpen(GlxColorChooser* chooser);
void glx_ColorChooserClose(GlxColorChooser* chooser);
int  glx_ColorChooserIsOpen(const GlxColorChooser* chooser);
// Where the chooser stands on the screen (the kit's screen rectangle, y
// up) and what it shows (a new kit image the caller frees); null when it
// cannot be had.
struct GlxRect;
struct GlxImage;
void      glx_ColorChooserScreenRect(const GlxColorChooser* chooser, GlxRect* out);
GlxImage* glx_ColorChooserSnapshot(GlxColorChooser* chooser);
// Moves the chooser so that its lower left corner is at (x, y) of the
// screen (y up), as the user drags it.
void      glx_ColorChooserMoveTo(GlxColorChooser* chooser, int x, int y);
// As the user does: types the colour into the chooser's "#rrggbb" field
// and presses OK (the apply callback runs, the chooser closes).
void glx_ColorChooserSimulateTake(GlxColorChooser* chooser, const GlxColor* color);
