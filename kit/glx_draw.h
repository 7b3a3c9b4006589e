// glx_draw.h - the kit's drawing port: PostScript-like drawing into
// windows and images.
//
// All drawing goes to the current drawing port.  A port is a driver (two
// tables of named slots: GlxDrawOps for paths, painting and mapping, and
// GlxStateOps for the graphics state) plus the driver's data.  The kit
// has three drivers: the raster driver, which draws into an image (every
// window item draws into such an image, its backing store, which is then
// shown on the screen); the recording driver, which logs every call it
// receives (as text lines) and passes it on to an inner port; and any
// driver a caller builds (a print job) with glx_PortCreate.
//
// Coordinates: device space is the target's pixels with y growing
// upwards, (0, 0) the bottom-left corner.  User space is device space
// under the current matrix (initially the identity).  Path elements are
// mapped to device space as they are added (PostScript rules): a later
// change of the matrix does not move them.  Line widths and dashes are in
// user space at the time of stroking; width 0 draws one-pixel lines.
//
// Drawing functions are the sixteen raster operations in X11 numbering
// (GlxFunction); exclusive-or drawn twice restores the pixels.  Shapes are
// not antialiased, so raster operations act on whole pixels.
//
// Failures: a call without a current port does nothing (getters answer
// zeros).  glx_StateRestore with an empty stack does nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kit/glx_rect.h"
#include "kit/glx_color.h"
#include "kit/glx_string.h"

struct GlxImage;
struct GlxFont;
struct GlxPort;
struct GlxSavedPath;

// A piece of text for glx_DrawShowTextPieces: its characters at their
// advances along the baseline from its origin (x, y) in user space.
struct GlxTextPiece {
    const GlxChar* chars;
    size_t count;
    const double* advances;
    double x, y;
};

// ORDER: X11 raster operation numbers.
enum GlxFunction {
    GLX_FN_CLEAR = 0, GLX_FN_AND = 1, GLX_FN_AND_REVERSE = 2, GLX_FN_COPY = 3,
    GLX_FN_AND_INVERTED = 4, GLX_FN_NOOP = 5, GLX_FN_XOR = 6, GLX_FN_OR = 7,
    GLX_FN_NOR = 8, GLX_FN_EQUIV = 9, GLX_FN_INVERT = 10, GLX_FN_OR_REVERSE = 11,
    GLX_FN_COPY_INVERTED = 12, GLX_FN_OR_INVERTED = 13, GLX_FN_NAND = 14, GLX_FN_SET = 15,
};
enum { GLX_FILL_EVEN_ODD = 4096, GLX_FILL_WINDING = 0 };
enum { GLX_CAP_BUTT = 3072, GLX_CAP_ROUND = 2048, GLX_CAP_SQUARE = 1024 };
enum { GLX_JOIN_MITER = 768, GLX_JOIN_ROUND = 512, GLX_JOIN_BEVEL = 256 };
enum { GLX_DASH_MAX = 64 };   // longer dashes are cut to this many lengths

// ---- the driver tables ------------------------------------------------------
// ORDER: slot numbers matter (callers that count slots use them).
struct GlxDrawOps {
    void (*new_path)(GlxPort*);                                             // 0
    void (*move_to)(GlxPort*, double x, double y);                          // 1
    void (*line_to)(GlxPort*, double x, double y);                          // 2
    void (*curve_to)(GlxPort*, double x1, double y1, double x2, double y2,
                     double x, double y);                                   // 3
    void (*close_path)(GlxPort*);                                           // 4
    void (*move_to_int)(GlxPort*, int x, int y);                            // 5 device space
    void (*current_point)(GlxPort*, int* x, int* y);                        // 6 device, rounded
    void (*stroke_path)(GlxPort*);                                          // 7
    void (*fill_path)(GlxPort*, int rule);                                  // 8
    void (*clip_path)(GlxPort*, int rule);                                  // 9
    void (*clip_rects)(GlxPort*, const GlxRect* rects, int count);          // 10 user space
    void (*clip_rects_f)(GlxPort*, const GlxRectF* rects, int count);       // 11 user space
    void (*fill_rect)(GlxPort*, int x, int y, int w, int h);                // 12 user space
    void (*rect_alt)(GlxPort*, int x, int y, int w, int h);                 // 13 outline
    void (*image_matrix)(GlxPort*, const GlxImage*, const GlxMatrix*);     // 14
    void (*stencil_matrix)(GlxPort*, const GlxImage*, const GlxMatrix*);   // 15
    void (*rel_move_int)(GlxPort*, int dx, int dy);                         // 16 device space
    void (*image_at)(GlxPort*, const GlxImage*);                            // 17 at the current point
    void (*stencil_at)(GlxPort*, const GlxImage*);                          // 18
    void (*point_to_device)(GlxPort*, double x, double y, double* ox, double* oy);    // 19
    void (*point_from_device)(GlxPort*, double x, double y, double* ox, double* oy);  // 20
    void (*vector_to_device)(GlxPort*, double x, double y, double* ox, double* oy);   // 21
    void (*flush)(GlxPort*);                                                // 22 show what is drawn
    void (*vector_from_device)(GlxPort*, double x, double y, double* ox, double* oy); // 23
    void (*stroke_rects)(GlxPort*, const GlxRect* rects, int count);        // 24 user space
    void (*fill_rects)(GlxPort*, const GlxRect* rects, int count);          // 25 user space
    void (*draw_line)(GlxPort*, double x0, double y0, double x1, double y1); // 26 stroke a segment
    void (*arc)(GlxPort*, double cx, double cy, double r, double a0, double a1); // 27 path, degrees
    void (*rel_line_to)(GlxPort*, double dx, double dy);                    // 28
    void (*rect_path)(GlxPort*, double x, double y, double w, double h);    // 29 closed subpath
    void (*erase)(GlxPort*, const GlxColor*);                               // 30 whole port, copy
    void (*reserved_31)(GlxPort*);                                          // 31 unused
    void (*reserved_32)(GlxPort*);                                          // 32 unused
    void (*show_text)(GlxPort*, const GlxChar* chars, size_t count);        // 33 draws, advances
    void (*show_text_advances)(GlxPort*, const GlxChar* chars, size_t count,
                               const double* advances, int mode);          // 34 mode 2: vertical
    void (*show_text_pieces)(GlxPort*, const GlxTextPiece* pieces, size_t count); // 35 one run
};
static_assert(sizeof(GlxDrawOps) == 36 * sizeof(void (*)()), "GlxDrawOps: 36 slots");

struct GlxStateOps {
    void (*reset_clip)(GlxPort*);                                           // 0
    void (*set_matrix)(GlxPort*, const GlxMatrix*);                         // 1
    void (*concat)(GlxPort*, const GlxMatrix*);                             // 2
    void (*translate)(GlxPort*, double dx, double dy);                      // 3
    void (*scale)(GlxPort*, double sx, double sy);                          // 4
    void (*restore)(GlxPort*);                                              // 5
    void (*get_matrix)(GlxPort*, GlxMatrix*);                               // 6
    void (*save)(GlxPort*);                                                 // 7
    void (*set_color)(GlxPort*, const GlxColor*);                           // 8
    void (*rotate)(GlxPort*, double degrees);                               // 9
    void (*set_line_width)(GlxPort*, double);                               // 10
    void (*set_dash)(GlxPort*, int count, const float* lengths, float offset); // 11
    void (*set_flatness)(GlxPort*, double);                                 // 12
    void (*set_miter_limit)(GlxPort*, double);                              // 13
    void (*set_cap)(GlxPort*, int code);                                    // 14
    void (*set_join)(GlxPort*, int code);                                   // 15
    void (*set_function)(GlxPort*, int function);                           // 16
    void (*set_font)(GlxPort*, const GlxFont*);                             // 17
    GlxSavedPath* (*save_path)(GlxPort*, int flag);                         // 18
    void (*fill_saved_path)(GlxPort*, GlxSavedPath*, int rule);            // 19
    void (*stroke_saved_path)(GlxPort*, GlxSavedPath*);                    // 20
    void (*free_path)(GlxPort*, GlxSavedPath*);                            // 21
    int  (*clip_rects)(GlxPort*, GlxRect* out, int capacity);              // 22 count of rectangles
    int  (*get_dash)(GlxPort*, const float** lengths, float* offset);      // 23 count
    double (*get_line_width)(GlxPort*);                                     // 24
    int32_t (*get_flatness)(GlxPort*);                                      // 25 16.16
    double (*get_miter_limit)(GlxPort*);                                    // 26
    int  (*get_cap)(GlxPort*);                                              // 27
    int  (*get_join)(GlxPort*);                                             // 28
    const GlxColor* (*get_color)(GlxPort*);                                 // 29
    int  (*get_function)(GlxPort*);                                         // 30
    const GlxFont* (*get_font)(GlxPort*);                                   // 31
};
static_assert(sizeof(GlxStateOps) == 32 * sizeof(void (*)()), "GlxStateOps: 32 slots");

struct GlxPort {
    const GlxDrawOps* draw;
    const GlxStateOps* state;
    void* data;                  // the driver's own record
    int width, height;           // device size in pixels
};

// ---- ports -------------------------------------------------------------------
// Required slots: in GlxDrawOps new_path, move_to, line_to, curve_to,
// close_path, move_to_int, current_point, stroke_path, fill_path,
// clip_path, clip_rects_f, fill_rect, rect_alt, the four mappings and
// flush (the two reserved slots must stay empty); in GlxStateOps
// reset_clip, set_matrix, concat, translate, scale, restore, get_matrix,
// save, set_color, rotate and set_line_width.  The composite slots
// (fill_rects, stroke_rects, clip_rects, rect_path, draw_line,
// rel_move_int, rel_line_to, show_text_pieces) may stay empty: the kit
// then draws them over the primitives (a line as its own path, which
// replaces the current path; relative moves and lines from the current
// point rounded to whole device pixels; text pieces each moved to and
// drawn with show_text_advances).  Other slots may stay empty: their calls do nothing.
// 0 when the tables are complete, -1 otherwise.
int glx_PortCheckTables(const GlxDrawOps* draw, const GlxStateOps* state);
// A port of a caller's driver; null when glx_PortCheckTables refuses it.
GlxPort* glx_PortCreate(const GlxDrawOps* draw, const GlxStateOps* state, void* data,
                        int width, int height);
void     glx_PortDestroy(GlxPort* port);      // the raster and recording ports too
GlxPort* glx_PortCurrent();
GlxPort* glx_PortSetCurrent(GlxPort* port);   // returns the previous one
// The raster port of an image (made on first use, kept with the image):
// opens it as the current port with a fresh graphics state.
GlxPort* glx_CallImageDriver(GlxImage* image);
// A raster port of an image, not made current.
GlxPort* glx_PortOnImage(GlxImage* image);

// The recording port: every call becomes one text line ("fill_path 4096",
// "move_to 10 20", ...); calls are passed on to `inner` when not null.
GlxPort* glx_PortCreateRecorder(GlxPort* inner, int width, int height);
size_t      glx_RecorderCount(const GlxPort* recorder);
const char* glx_RecorderLine(const GlxPort* recorder, size_t index);
void        glx_RecorderClear(GlxPort* recorder);

// ---- drawing (current port) ---------------------------------------------------
void glx_DrawNewPath();
void glx_DrawMoveTo(double x, double y);
void glx_DrawLineTo(double x, double y);
void glx_DrawRelLineTo(double dx, double dy);
void glx_DrawCurveTo(double x1, double y1, double x2, double y2, double x, double y);
void glx_DrawArc(double cx, double cy, double r, double deg0, double deg1);
void glx_DrawRectPath(double x, double y, double w, double h);
void glx_DrawClosePath();
void glx_DrawMoveToInt(int x, int y);
void glx_DrawRelMoveInt(int dx, int dy);
void glx_DrawCurrentPoint(int* x, int* y);
void glx_DrawStrokePath();
void glx_DrawFillPath(int rule);
void glx_DrawClipPath(int rule);
void glx_DrawClipRects(const GlxRect* rects, int count);
void glx_DrawClipRect(int x, int y, int w, int h);
void glx_DrawClipRectsF(const GlxRectF* rects, int count);
void glx_DrawFillRect(int x, int y, int w, int h);
void glx_DrawFillRects(const GlxRect* rects, int count);
void glx_DrawRectAlt(int x, int y, int w, int h);
void glx_DrawStrokeRects(const GlxRect* rects, int count);
void glx_DrawLine(double x0, double y0, double x1, double y1);
void glx_DrawImageMatrix(const GlxImage* image, const GlxMatrix* m);
void glx_DrawStencilMatrix(const GlxImage* image, const GlxMatrix* m);
void glx_DrawImageAt(const GlxImage* image);
void glx_DrawStencilAt(const GlxImage* image);
void glx_DrawPointToDevice(double x, double y, double* ox, double* oy);
void glx_DrawPointFromDevice(double x, double y, double* ox, double* oy);
void glx_DrawVectorToDevice(double x, double y, double* ox, double* oy);
void glx_DrawVectorFromDevice(double x, double y, double* ox, double* oy);
void glx_DrawFlush();
void glx_DrawErase(const GlxColor* color);
void glx_DrawShowText(const GlxChar* chars, size_t count);   // count 0: up to the zero
void glx_DrawShowTextNative(const char* utf8);
void glx_DrawShowTextAdvances(const GlxChar* chars, size_t count, const double* advances, int mode);
// Pieces of text in the port's font and colour drawn with one call (the
// words of a line): the same pixels as moving to each piece's origin and
// drawing it with glx_DrawShowTextAdvances along the baseline (mode 0);
// the current point ends where that would leave it.
void glx_DrawShowTextPieces(const GlxTextPiece* pieces, size_t count);

// ---- graphics state (current port) ----------------------------------------------
void glx_StateSave();
void glx_StateRestore();
void glx_StateResetClip();
void glx_StateSetMatrix(const GlxMatrix* m);
void glx_StateGetMatrix(GlxMatrix* m);
void glx_StateConcat(const GlxMatrix* m);
void glx_StateTranslate(double dx, double dy);
void glx_StateScale(double sx, double sy);
void glx_StateRotate(double degrees);
void glx_StateSetColor(const GlxColor* color);
const GlxColor* glx_StateGetColor();
void glx_StateSetLineWidth(double width);
double glx_StateGetLineWidth();
void glx_StateSetDash(int count, const float* lengths, float offset);   // copied
int  glx_StateGetDash(const float** lengths, float* offset);            // the port's own array
void glx_StateSetFlatness(double flatness);
int32_t glx_StateGetFlatness();                                          // 16.16
void glx_StateSetMiterLimit(double limit);
double glx_StateGetMiterLimit();
void glx_StateSetCap(int code);       // GLX_CAP_*
int  glx_StateGetCap();
void glx_StateSetJoin(int code);      // GLX_JOIN_*
int  glx_StateGetJoin();
void glx_StateSetFunction(int function);
int  glx_StateGetFunction();
void glx_StateSetFont(const GlxFont* font);
const GlxFont* glx_StateGetFont();
GlxSavedPath* glx_StateSavePath(int flag);
void glx_StateFillSavedPath(GlxSavedPath* path, int rule);
void glx_StateStrokeSavedPath(GlxSavedPath* path);
void glx_StateFreePath(GlxSavedPath* path);
// 1 when a saved path was saved under the current matrix (its device
// coordinates still hold), else 0: a view that zoomed or scrolled since
// must build the path again.
int  glx_StateSavedPathFits(const GlxSavedPath* path);
// The rectangles of the current clip in device space (the exposed area
// while an item draws); the count, at most `capacity` written.
int  glx_StateClipRects(GlxRect* out, int capacity);

// ---- pictures for tests ----------------------------------------------------------
// Write an image as PNG; 0 or -1.
int glx_ImageWritePNG(const GlxImage* image, const char* path);
// Compare an image with a PNG file: the number of pixels whose colour
// differs in any channel by more than `channel_tolerance`; -1 when the file
// cannot be read or the sizes differ.
long glx_ImageCompareFile(const GlxImage* image, const char* png_path, int channel_tolerance);
