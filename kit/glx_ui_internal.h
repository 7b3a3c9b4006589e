// glx_ui_internal.h - what the kit's user-interface files share among
// themselves (not for callers outside kit/).  Host-toolkit objects cross
// these calls as void pointers so that no header names the toolkit.
#pragma once
#include <string>
#include <csignal>
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "kit/glx_draw.h"

// The host image (QImage*) of a kit image; rows are top-down there.
void* glx__ImageHost(GlxImage* image);
const void* glx__ImageHostConst(const GlxImage* image);
// A kit image that wraps a copy of a host image (QImage*), depth 24.
GlxImage* glx__ImageFromHost(const void* qimage);
// Host font (QFont*) of a kit font.
const void* glx__FontHost(const GlxFont* font);
// The host raw font (QRawFont*) of a font's primary face and, in glyphs,
// the glyph of each character that may be drawn alone from it, 0 for one
// that must take the host's full text path; null when no raw font exists.
const void* glx__FontGlyphs(const GlxFont* font, const GlxChar* chars, size_t count, uint32_t* glyphs);
// Raster ports draw spaced text one host call per character when set
// (the reference the run drawing is checked against); returns the old value.
bool glx__TextPerCharacter(bool on);
// Raster ports set every box clip on the painter as its path, and take a
// single clip rectangle by the general road of several, when set (the
// road the rectangles are checked against); returns the old value.
bool glx__ClipsAsPaths(bool on);
// A scroll bar's host widget (QScrollBar*) that paints in tiles
// (glx_tilepaint.cpp).  Tiled painting is on unless turned off (the
// reference it is checked against; returns the old value); the count is of
// paints made in tiles.
void* glx__NewScrollBarWidget();
bool glx__TiledPaint(bool on);
long glx__TiledPaintCount();
// True when a scroll bar item's host bar runs up and down (it follows the
// item's shape: taller than wide).
struct GlxDialogItem;
bool glx__ScrollBarVertical(const GlxDialogItem* item);
// Run the input filters; 1 when one swallowed the event.
int glx__RunInputFilters(const GlxInputEvent* event);   // the first filter's nonzero answer, or 0
// Keys held by a filter (GLX_FILTER_HOLD) are delivered again, in order,
// from the event loop after a filter is popped.
void glx__HeldKeysSchedule();
size_t glx__InputFilterSuspensions();                 // how many suspensions are in force
// The kit's time stamp in milliseconds.
uint32_t glx__NowMs();
// Loops now running, readable from a signal handler (glx_signal.cpp).
extern volatile sig_atomic_t glx__loop_depth;
// Reset a raster port to a fresh state over a clip of rectangles (device
// space, y up); count 0 means the whole image.
void glx__PortReset(GlxPort* port, const GlxRect* clip, int count);
// A raster port of the given device size on a host image (QImage*, 32-bit
// RGB or premultiplied ARGB of opaque pixels) that it does not own: device point (x, y) is the image's pixel
// (x + dx, dy - y).  The host's clip of the image (its system clip) limits
// every drawing.  glx_PortDestroy frees it.
GlxPort* glx__PortOnHostImage(void* image, int width, int height, int dx, int dy);
// Register the kit's named classes (also called by glx_ObjectLoad).
void glx_UiRegisterClasses();

// Between the window files (glx_window.cpp, glx_item.cpp) and glx_dialog.cpp
// (host widgets as void*).
struct GlxMenu;
struct GlxDialogItem;
struct GlxWindow;
void glx__WindowInit(GlxObject* obj);
void glx__DialogDestroy(GlxObject* obj);
GlxClass* glx__DialogClassMake(GlxClass* parent, const char* name, const char* alias, int kind, size_t size);
// A label that wraps shows its title through glx__Breakable.
void glx__LabelSetWordWrap(GlxDialogItem* item);
// A text as a wrapping label shows it: a run of more than 20 characters
// without a blank (a path, a command's argument, a host name) gets a
// zero-width break after each character, so that the label wraps it at its
// edge instead of cutting it off.
std::u16string glx__Breakable(const GlxChar* text);
void* glx__WindowWidget(GlxWindow* w);                      // QWidget*
GlxMenu* glx__WindowMenuBar(const GlxWindow* w);
// The window takes the menu bar (destroying the one it had) and its host
// bar (QMenuBar*, a child of the window's widget; null for none).
void glx__WindowSetMenuBar(GlxWindow* w, GlxMenu* bar, void* qmenubar);

// The host cursor (QCursor*) of a kit cursor.
struct GlxCursor;
const void* glx__CursorHost(const GlxCursor* c);
