// ob_display.h - what drawing objects show and print: the display record
// (ShapeInfo) with its render-cache items, bounds, prepared fills, the
// line pulled back under arrowheads and the selection handles; line ends;
// reference points, interactive transforms and handle drags; PostScript
// output of objects with the prolog it needs.
//
// Invariants:
//  - A ShapeInfo is owned by its object (DrawObject::display_record) and
//    freed by undisplay.  Its first word is the flag word: the four
//    rebuild bits SI_REBUILD_* are set by notifications and attribute
//    changes and cleared by the next successful display, which rebuilds
//    only the marked pieces.
//  - After a successful display the previous and current item lists are
//    one list, and SI_BOUNDS is set when at least one item exists.
//  - The fill and line renderings are freed by the kind recorded in the
//    flag word, never guessed from the paint.
//  - Handles come from one process-wide pool and go back to it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "drawing/ob_object.h"
#include "text/font_driver.h"   // PsSink

struct GlxImage;
struct pmap;
struct RenderCache;
struct ObHandle;

// ---- the display record ------------------------------------------------------
enum : uint32_t {
    SI_VERTEX_HANDLES = 0x1,    // the handle list holds path vertices
    SI_TEXT = 0x2,              // the kind displays text (whole frame is hit-sensitive)
    SI_BOUNDS = 0x4,            // bounds valid
    SI_AREA = 0x8,              // attribute 33 on
    SI_REBUILD_FILL = 0x10,
    SI_REBUILD_LINE = 0x20,
    SI_REBUILD_ITEMS = 0x40,
    SI_REBUILD_HANDLES = 0x80,
    SI_REBUILD_ALL = 0xf0,
    SI_FILL_KIND_SHIFT = 8,     // bits 8-11: 0 none, 1 path, 2 kit image
    SI_LINE_KIND_SHIFT = 12,    // bits 12-15: 0 none, 1 path
    // Set while the record is brought up to date for a PostScript page:
    // the screen's pictures (an image object's picture under its matrix,
    // an image or gradient fill's picture) are not made, and a fill left
    // unmade keeps SI_REBUILD_FILL for the next screen display.
    SI_PRINT_ONLY = 0x10000,
};
enum { SI_RENDER_NONE = 0, SI_RENDER_PATH = 1, SI_RENDER_IMAGE = 2 };

struct ShapeInfo {
    uint32_t flags;             // first word: see SI_*
    Ll2List* items[2];          // previous, current lists of RenderCache*, owned
    void* device_slot;          // the device's saved path for this object (released through the device)
    PathRecord* line_rendering; // the geometry with its ends pulled back under arrowheads
    void* fill_rendering;       // hatch path, or the kit image of an image, gradient or pattern fill
    void* extension;            // owned by the kind (text and bullet-chart displays)
    Ll2List* handles;           // of ObHandle*, from the handle pool
    float bounds[4];            // x0, y0, x1, y1 (valid with SI_BOUNDS)
};

ShapeInfo* ob_ShapeInfo(const DrawObject* o);        // null when not displayed
ShapeInfo* ob_ShapeInfoMake(DrawObject* o);          // made with every rebuild bit; null on failure
int ob_FillRenderingKind(const ShapeInfo* si);
void ob_SetFillRendering(ShapeInfo* si, void* rendering, int kind);  // frees the old one

// Operations on the kit images that prepared fills hold; the drawing
// device registers them (without it image, gradient and pattern fills
// have no rendering and are not drawn).
struct ObDisplayDeviceOps {
    // A kit image of a raster as the current device draws it; null on failure.
    GlxImage* (*image_from_raster)(pmap* raster, int conversion);
    // A kit image tiling the pattern raster over width x height.
    GlxImage* (*pattern_image)(pmap* raster, int width, int height);
    // A kit image of a gradient of width x height (row 0 at the bottom).
    GlxImage* (*gradient_image)(const GradientFill* g, unsigned width, unsigned height);
    // Hatch lines over width x height; null when refused.
    PathRecord* (*hatch_path)(const HatchFill* h, float scale, float width, float height);
    void (*destroy_image)(GlxImage* image);
    void (*release_slot)(void** slot);
};
static_assert(sizeof(ObDisplayDeviceOps) == 6 * sizeof(void*), "ObDisplayDeviceOps slots");
void ob_SetDisplayDeviceOps(const ObDisplayDeviceOps* ops);   // null: the drawing device's
// The drawing device's services (the defaults).
GlxImage* ob_dev_ImageFromRaster(pmap* raster, int conversion);
GlxImage* ob_dev_PatternImage(pmap* raster, int width, int height);
void ob_dev_DestroyImage(GlxImage* image);
void ob_dev_ReleaseSlot(void** slot);
const ObDisplayDeviceOps* ob_DisplayDeviceOps();

// Raster services of the raster library (a layer above), registered at its
// start-up.  Every slot is optional; an empty slot leaves the output that
// needs it out (or fails it, where said).
struct ObRasterOps {
    int (*write_epsf_hex)(FILE* f, const pmap* p);                  // 0 or -1
    int (*write_hex_rows)(FILE* f, const pmap* p, int first, int last);  // rows from 1; 0 or -1
    pmap* (*transform)(const pmap* p, float a, float b, float c, float d, uint32_t options);
    pmap* (*convert_depth)(const pmap* p, int depth, int dither);
    // Why a picture cannot be shown (its stored data is damaged), or null.
    const char* (*picture_error)(const pmap* p);
    // The texts of a scale quality (an image option word) and of a
    // conversion quality (a dither mode), for the attribute dump.
    const char* (*option_text)(uint32_t word);
    const char* (*dither_text)(int mode);
};
static_assert(sizeof(ObRasterOps) == 7 * sizeof(void*), "ObRasterOps slots");
void ob_SetRasterOps(const ObRasterOps* ops);   // null: all empty
const ObRasterOps* ob_RasterOps();

// ---- display ------------------------------------------------------------------
int ob_DefaultDisplay(DrawObject* o);
int ob_DefaultMoveDisplay(DrawObject* o, float dx, float dy);
int ob_DefaultUndisplay(DrawObject* o);
// Integer x, y, width, height of what the object paints (box[0..3]).
int ob_DefaultDisplayBounds(DrawObject* o, float box[4]);
int ob_UpdateDisplay(DrawObject* o);
int ob_MoveDisplay(DrawObject* o, float dx, float dy);
int ob_DisplayBounds(DrawObject* o, float box[4]);
int ob_TextHighlight(DrawObject* o, int show);
int ob_AuxOp(DrawObject* o, void* a, void* b);
int ob_CentreCurrent(DrawObject* o, float* x, float* y);
int ob_CentreSaved(DrawObject* o, float* x, float* y);
int ob_DestroyItem(void* object, void* user);
// The drawing-coordinate bounds of the display record (SI_BOUNDS).
int ob_DisplayBox(DrawObject* o, float box[4]);

// ---- line ends -------------------------------------------------------------------
int ob_NextOpenSubpath(const PathRecord* path, int start, int* first, int* last);
typedef int (*ObLineEndFn)(const RenderAttrs* a, const float P[2], const float Q[2], void* user);
int ob_ForEachLineEnd(const PathRecord* path, const RenderAttrs* a, ObLineEndFn fn, void* user);
// The matrix that puts a line-end shape (tip at the origin, line along +x)
// at P pointing away from Q, its linear terms scaled by the width above 1.
void ob_LineEndMatrix(const float P[2], const float Q[2], float width, float m[6]);
int ob_LineEndCacheItems(Ll2List* list, const float* matrix, const PathRecord* path,
                         const PathRecord* shape, int ends, float width);
void ob_ShortenPathEnd(PathRecord* path, int index, float length);
// How far behind its tip a line-end shape takes the line over: the
// farthest place where its outline meets the line's axis (the back of a
// head, the notch of an open arrow), in shape units.
float ob_LineEndReach(const PathRecord* shape);
// How far a line is pulled back under the line-end shape of `a` (its
// reach scaled by a width above 1, less the unit the line runs into it).
float ob_LineEndPullBack(const RenderAttrs* a);
// The top-left corner, in bounds b, of an image fill's picture that is
// pw by ph drawing units: the bounds' corner moved by the paint's
// offsets; a picture at its actual size (mode 4) is centred in the
// bounds.  The offsets are the object's own, worked out from its bounds
// each time: the paint record is shared by every object of its set.
void ob_ImageFillCorner(const ImageFill* f, const float b[4], float pw, float ph, float corner[2]);

// ---- drawing on the current device ----------------------------------------------------
int ob_Draw(DrawObject* o, int flags);
int ob_DrawStroke(DrawObject* o);
int ob_DrawFill(DrawObject* o);
int ob_DrawOutline(DrawObject* o);
int ob_DrawShadow(DrawObject* o);
int ob_DefaultDrawStroke(DrawObject* o);
int ob_DefaultDrawFill(DrawObject* o);
int ob_DefaultDrawOutline(DrawObject* o);
int ob_DefaultDrawShadow(DrawObject* o);
int ob_DrawLineEnd(const RenderAttrs* a, const float P[2], const float Q[2]);
int ob_DrawHandles(DrawObject* o, const float view[6]);
int ob_DefaultDrawHandles(DrawObject* o, const float view[6]);
int ob_DrawHandle(const ObHandle* h, const float view[6], int padlock);
int ob_DrawHandleXor(const ObHandle* h, const float view[6]);
// Every object of a drawing, in its order, on the current device.
struct Vrect;
struct Presentation;
struct Scene;
int ob_DrawDrawing(Vrect* v);
// A scene (its master's drawing, then its own) drawn into a kit image
// that the page fills (scaled by the smaller ratio); the image stays the
// caller's.  0, or -1 when a drawing step failed.
int ob_DrawSceneImage(const Presentation* pres, const Scene* scene, GlxImage* image);

// ---- draw batch (queue of objects to draw once) -------------------------------------
typedef int (*ObDrawFn)(DrawObject* o, int flags);
// The function that draws one object when a batch ends (ob_Draw, once the
// device layer provides it).
void ob_SetBatchDrawFn(ObDrawFn fn);
void ob_DrawBatchBegin();
void ob_DrawBatchEnd();
int ob_DrawBatchOpen();
int ob_DrawBatchQueue(DrawObject* o, int flags);
// Called when an object is destroyed: drops it from the queue.
void ob_DrawBatchForget(DrawObject* o);

// Draw mode of the handout area.
void ob_SetDrawMode(int mode, const ColorValue* color);
int ob_DrawMode(const ColorValue** color);

// ---- selection handles, reference points and transforms -----------------------------
struct ObHandle {
    float x, y;
    int32_t type;               // 1 vertex, 2/3 pair, 4-11 box, 12 centre
    int32_t index;
};
struct TransformParams {
    float sx, sy, yfactor, slant, shx, shy, cos, sin, dx, dy;
};
struct RefSpec {
    int32_t type;
    int32_t a, b;
};

int ob_HitTest(DrawObject* o, float x, float y, float tolerance);
int ob_DefaultHitTest(DrawObject* o, float x, float y, float tolerance);
int ob_InsideRect(DrawObject* o, const float rect[4]);
int ob_NearestPointOp(DrawObject* o, float x, float y);
Ll2List* ob_HandleList(DrawObject* o);
Ll2List* ob_DefaultHandleList(DrawObject* o);
Ll2List* ob_path_HandleList(DrawObject* o);
int ob_path_IsLine(DrawObject* o);
int ob_RefreshHandles(DrawObject* o);
int ob_BoxHandles(DrawObject* o, Ll2List* list);
int ob_VertexHandles(Ll2List* list, const PathRecord* path);
Ll2List* ob_HandleListNew(int count);
ObHandle* ob_HandleNew(int index);
void ob_HandleListFree(Ll2List* list);
int ob_HandlePosition(DrawObject* o, int type, float* x, float* y);
int ob_OppositeHandle(int type);
ObHandle* ob_FindHandle(DrawObject* o, float x, float y, float scale_x, float scale_y);
// The 9 x 9 one-bit handle pictures (2 bytes a row): square or padlock.
const uint8_t* ob_HandleBits(int padlock);

int ob_RefPointSaved(DrawObject* o, const RefSpec* spec, float* x, float* y);
int ob_RefPointCurrent(DrawObject* o, const RefSpec* spec, float* x, float* y);

void ob_MatrixAfter(float out[6], const float M[6], const float S[6]);   // M after S
int ob_TransformAllowed(DrawObject* o, int type);
int ob_ConstrainParams(DrawObject* o, TransformParams* p, int type);
int ob_TransformMatrix(int type, const TransformParams* p, float px, float py, float m[6]);
int ob_ApplyTransform(DrawObject* o, int type, const TransformParams* p, int direct, float px,
                      float py);
int ob_BeginTransform(DrawObject* o, int type, const float M[6]);
void ob_SetTransform(DrawObject* o, const float M[6]);
void ob_SaveMatrix(DrawObject* o, int recursive);
void ob_ExchangeMatrix(DrawObject* o, float m[6]);
void ob_SwapSavedMatrix(DrawObject* o);
void ob_SavedMatrix(DrawObject* o, float out[6]);
int ob_MoveBy(DrawObject* o, float dx, float dy, int recursive);
int ob_DefaultTranslatePath(DrawObject* o, float dx, float dy);
int ob_MakeUpright(DrawObject* o, float px, float py);

int ob_HandleScale(TransformParams* p, const float u[2], const float w[2], int f1, int f2);
int ob_HandleShear(TransformParams* p, const float u[2], const float w[2], int f1, int f2);
int ob_HandleRotateScale(TransformParams* p, const float u[2], const float w[2], float lu, float lw);
int ob_HandleTranslate(TransformParams* p, const float u[2], const float w[2], int f1, int f2);

// ---- bullet-chart geometry and text outlines ----------------------------------------
int ob_bch_SaveGeometry(DrawObject* o);
int ob_bch_RestoreGeometry(DrawObject* o);
int ob_bch_BakeTransform(DrawObject* o);
PathRecord* ob_doc_OutlinePath(DrawObject* o);

// ---- PostScript output ---------------------------------------------------------------
// A print job as the object output sees it.  `sink` comes first so that a
// job can be handed to the text engine's PostScript writers as its sink.
struct PsLineState {
    float width, flatness, miter;
    int32_t cap, join;
    const void* dash;           // the dash vector last written (compared by identity)
    int32_t dash_known;         // 0: the dash must be written again
    float dash_scale;           // the line width the written lengths were multiplied by (1: none)
};
struct PsJob {
    PsSink sink;                // forwards to write (set by ob_PsJobInit)
    // Writes bytes; returns how many were written.
    size_t (*write)(void* data, const char* bytes, size_t n);
    void* data;
    int32_t line_only;
    int32_t gray;
    int32_t draft;
    int32_t color_word;         // 4 by default; 0 turns colours grey and cuts long paths
    PsLineState line;
    int32_t failed;             // a write came back short
};
void ob_PsJobInit(PsJob* job, size_t (*write)(void*, const char*, size_t), void* data);
void ob_PsJobInitFile(PsJob* job, FILE* out);
PsSink* ob_PsJobSink(PsJob* job);
// The progress hook of a running print or publish job: takes the count of
// each guarded write; 0 stops the output.
typedef int (*PsWriteHook)(long count);
void ob_PsSetWriteHook(PsWriteHook hook);

// The prolog defining every procedure the object and text output call.
const char* ob_PsPrologText();
int ob_PsWriteProlog(PsJob* job);

int ob_WritePs(PsJob* job, DrawObject* o);
int ob_DefaultWritePs(PsJob* job, DrawObject* o);
int ob_PsLineState(PsJob* job, const RenderAttrs* a);
int ob_PsColor(PsJob* job, const ColorValue* c);
int ob_PsGray(PsJob* job, float level);
int ob_PsPath(PsJob* job, const PathRecord* path);
int ob_PsShadow(PsJob* job, const RenderAttrs* a, const PathRecord* path);
int ob_PsStroke(PsJob* job, const RenderAttrs* a, const PathRecord* path);
int ob_PsHatchFill(PsJob* job, const RenderAttrs* a, const PathRecord* hatch, const float box[4]);
int ob_PsPatternFill(PsJob* job, const RenderAttrs* a, const GlxImage* tile, const float box[4]);
int ob_PsBitmapProc(PsJob* job, const GlxImage* tile);
int ob_PsImageFill(PsJob* job, DrawObject* o, const RenderAttrs* a, const float box[4]);
int ob_PsGradientFill(PsJob* job, const RenderAttrs* a, const float box[4]);
int ob_PsTiledImage(PsJob* job, const pmap* raster, float W, float H);
int ob_PsImageBandProc(PsJob* job, const pmap* raster, int r1, int r2);
int ob_PsBandRows(int width);
int ob_PsWriteEpsf(PsJob* job, const pmap* raster);

// ---- kinds with their own display ------------------------------------------------------
int ob_SetTextDrawFlag(int on);     // the previous value
int ob_image_Display(DrawObject* o, void* arg);
int ob_image_Undisplay(DrawObject* o);
int ob_image_DrawFill(DrawObject* o);
int ob_image_BuildDisplayImage(DrawObject* o);
// Why the image object's picture cannot be shown (its data in the file it
// came from is damaged), or null.
const char* ob_image_PictureError(DrawObject* o);
int ob_doc_Display(DrawObject* o, void* arg);
int ob_doc_Undisplay(DrawObject* o);
int ob_doc_DrawFill(DrawObject* o);
int ob_doc_ShowText(DrawObject* o, int show);
struct TextView* ob_doc_View(DrawObject* o);
// Puts the view's caret at a position (with an undo snapshot), when the
// object has a view.
void ob_doc_SetCaret(DrawObject* o, int32_t position);
// The view while the object is edited in place, else null.
struct TextView* ob_doc_EditView(DrawObject* o);
// Brings the view's grow, shrink, flag-15 bits and alignment in line with
// the object's flags (alignment top while edited); 1 when anything changed.
int ob_doc_SyncViewFlags(DrawObject* o, struct TextView* v);
// Editing a text object in place: contrasting colours, upright, caret at
// the start; the end puts the matrix back.  HandleEvent answers 1 for a
// press outside the text (the editor then ends editing).
struct GlxInputEvent;
int ob_doc_IsEditing(DrawObject* o);
int ob_doc_BeginTextEdit(DrawObject* o);
int ob_doc_EndTextEdit(DrawObject* o);
int ob_doc_HandleEvent(DrawObject* o, const GlxInputEvent* e);
// A new frame (within 0.001 of the current one: nothing changes), or the
// object's transformation moved into its frame when frame is null.
int ob_doc_SetFrame(DrawObject* o, const float* matrix, PathRecord* frame, int relayout);
int ob_doc_Refresh(DrawObject* o);
int ob_bch_IsEditing(DrawObject* o);
int ob_bch_BeginTextEdit(DrawObject* o);
int ob_bch_EndTextEdit(DrawObject* o);
int ob_bch_Display(DrawObject* o, void* arg);
int ob_bch_Undisplay(DrawObject* o);
int ob_bch_DrawFill(DrawObject* o);
int ob_bch_DrawStroke(DrawObject* o);
int ob_bch_ShowText(DrawObject* o, int show);
int ob_bch_SyncViews(DrawObject* o);
// Bullets were added or removed: the views follow (always 0).
int ob_bch_RelayoutViews(DrawObject* o, void* unused);
// The views, one per bullet in bullet order, or null before the display.
struct Ll2List* ob_bch_Views(DrawObject* o);
// The views draw into the window that owns the device's item, clipped to
// the item; without an item they draw into no window.
struct DrawDevice;
int ob_doc_AttachEditView(DrawObject* o, DrawDevice* dev);
int ob_bch_AttachEditView(DrawObject* o, DrawDevice* dev);
// A press inside a view goes to that view (0), outside every view 1; any
// other event goes to the active view.
int ob_bch_HandleEvent(DrawObject* o, const GlxInputEvent* e);
// The input hook of every bullet view: keys that re-level and remove
// bullets of the current chart, the rest to the standard text input.
int ob_bch_ViewKeyHook(struct TextView* v, const GlxInputEvent* e);
// Tab and Shift+Tab in a bullet view move its bullet a level in
// (direction 1) or out (-1).  The outline layer registers the hook that
// makes the change (with its undo entry and the chart's labels and
// indents laid out again); 1 when the hook made it.  Without a hook the
// level alone changes.
struct Bullet;
typedef int (*BchLevelHook)(Presentation* p, Bullet* b, int direction);
void ob_bch_SetLevelHook(BchLevelHook hook);
// The levels, labels or indents of a chart's bullets changed: every view
// is laid out again, the views restacked and the object repainted, so
// that each view that shows the chart shows the new levels at once.
int ob_bch_LevelsChanged(DrawObject* o);
// Restacks the views while one takes the new frame (width, height, x, y),
// growing the object's frame when the stack overflows it.
int ob_bch_Reflow(DrawObject* o, struct TextView* view, float new_frame[4]);
// A text-object view changed its text or selection: the object showing it
// is repainted on the views of its drawing (an update to its observers).
// 1 when a displayed object shows the view, else 0.
int ob_RepaintTextView(struct TextView* v);
// Escape V on the current bullet's text: every bullet of its chart turns
// vertical (horizontal when the text already is), and the chart is shown
// again.  1 when handled; 0 when the view is not the current bullet's.
int ob_bch_ToggleVertical(struct TextView* v);
// Hands both to the text engine (the drawing's start-up).
void ob_RegisterTextHooks();

int ob_image_WritePs(void* job, DrawObject* o);
int ob_doc_WritePs(void* job, DrawObject* o);
int ob_bch_WritePs(void* job, DrawObject* o);
