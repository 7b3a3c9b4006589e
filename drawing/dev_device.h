// dev_device.h - the drawing device: the canvas everything visible is
// drawn through and through which the pointer and key input of drawing
// areas arrives; the current device with the graphics-state functions;
// device input and cursors; gradient rasters and hatch lines.
//
// A device is a common record (DrawDevice), a private record
// (DevicePrivate) and a table of 39 operation slots (DeviceOps) chosen by
// its kind:
//   DEV_KIND_WINDOW  (1) a kit window item (drawing area)   dev_NewOnWindowItem
//   DEV_KIND_IMAGE   (2) an off-screen kit image it owns     dev_NewOnImage
//   DEV_KIND_NONE    (3) no target: the kit's current port   dev_NewNoTarget
//                        (a print job's port, a recorder, ...)
//   DEV_KIND_PLUGIN  (4) the browser plug-in's native window: reserved; its
//                        table holds only slots 0 and 1 and no constructor
//                        exists in this build.
// Kinds 1-3 share one table (dev_StandardOps); every drawing slot works on
// the kit's current drawing port, which `activate` points at the target.
// The rest of the system makes a device current (dev_SetCurrent) and calls
// the forwarding functions (dev_FillPath, dev_SetMatrix, ...).
//
// Coordinates: device space is the target's pixels, y growing upwards,
// (0, 0) the bottom-left corner.  Every transform entry refuses singular
// and non-finite matrices (and non-finite translations, scales and angles)
// with -1, leaving the transform unchanged.
//
// Ownership: a device owns its private record, its damage list, its child
// devices and its cursor stack; a kind 2 device owns its image.  The
// window item and the no-target port belong to their owners; a kind 1
// device is destroyed before its item (it detaches itself from the item).
// Devices are used on the kit's thread only.
#pragma once
#include <cstdint>

#include "drawing/dr_pathrec.h"

struct GlxDialogItem;
struct GlxImage;
struct GlxTimer;
struct GlxCursor;
struct GlxSavedPath;
struct GrowArray;
struct Ll2List;
struct RectList;
struct FloatRect;
struct RenderAttrs;
struct GradientFill;
struct HatchFill;
struct TrapList;
struct pmap;

enum { DEV_KIND_WINDOW = 1, DEV_KIND_IMAGE = 2, DEV_KIND_NONE = 3, DEV_KIND_PLUGIN = 4 };
enum { DEV_FLAG_SCREEN = 2, DEV_FLAG_4 = 4 };

struct DrawDevice;
struct DeviceEvent;

typedef int (*DevEventHandler)(void* handler_data, DeviceEvent* event, DrawDevice* device);
// flag 1: repaint the damage (or the item gained the focus); 0: the item
// lost the focus or the owner asked for a redraw.
typedef int (*DevDrawHandler)(DrawDevice* device, void* handler_data, int flag);
typedef void (*DevResizeHandler)(DrawDevice* device, void* handler_data);
// The owner's client callback: told the focus state of a window-item
// device (1 the item gained the focus, 0 it lost it), after the draw
// handler heard it.
typedef void (*DevClientCallback)(DrawDevice* device, int state);

struct DeviceOps;

struct DevicePrivate {
    int32_t active;             // 1 after activate or while the item has the focus
    int32_t kind;               // DEV_KIND_*
    void* target;               // GlxDialogItem* (1), GlxImage* (2), null (3)
    int32_t begin_count;        // begins of the begin_end slot
    int32_t modifiers;          // modifier keys held, kept by the input translation
    int32_t width, height;      // drawing area (kind 2: the image's size)
    int32_t origin_x, origin_y; // the area inside its window (kind 1), else 0
    GlxTimer* poll_timer;       // kind 1: the pointer poll of a waiting tool
    RectList* damage;           // area waiting to be repainted, device coordinates
};

struct DrawDevice {
    uint32_t flags;             // DEV_FLAG_SCREEN for kind 1
    int32_t x, y;               // always 0
    int32_t width, height;
    int16_t depth;
    uint32_t event_mask;        // bit 1 << type for each type the handler receives
    DevEventHandler event_handler;
    DevDrawHandler draw_handler;
    DevResizeHandler resize_handler;
    void* client_data;          // the owner's own pointer
    Ll2List* children;          // of DrawDevice*, owned
    void* handler_data;         // passed to the three handlers
    const DeviceOps* ops;
    DevicePrivate* priv;        // owned
    GrowArray* cursor_stack;    // of GlxCursor*, saved cursors
    DevClientCallback client_callback;   // null: none
};

// ORDER: slot numbers matter (39 slots; empty slots are null).  Every slot
// returns 0 on success and -1 on failure unless said otherwise.
struct DeviceOps {
    int (*destroy)(DrawDevice* d);                                                    // 0
    int (*event_mask_changed)(DrawDevice* d, uint32_t set, uint32_t cleared);         // 1
    int (*no_op)(DrawDevice* d);                                                      // 2
    int (*next_event)(DrawDevice* d, DeviceEvent* out, int poll);                     // 3
    int (*reset_clip)(DrawDevice* d);                                                 // 4
    int (*clip_path)(DrawDevice* d, const PathRecord* path, int even_odd);            // 5
    int (*clip_rects)(DrawDevice* d, const RectList* rects);                          // 6
    int (*add_damage_rect)(DrawDevice* d, const FloatRect* rect);                     // 7
    int (*add_damage_list)(DrawDevice* d, const RectList* list);                      // 8
    int (*flush_damage)(DrawDevice* d, int* flushed);                                 // 9
    int (*discard_damage)(DrawDevice* d);                                             // 10
    int (*activate)(DrawDevice* d);                                                   // 11
    int (*begin_end)(DrawDevice* d, int begin);                                       // 12
    int (*stroke_path)(DrawDevice* d, const PathRecord* path, GlxSavedPath** slot);   // 13
    int (*fill_path)(DrawDevice* d, const PathRecord* path, int even_odd, GlxSavedPath** slot); // 14
    void* slot15;                                                                     // 15
    void* slot16;                                                                     // 16
    void* slot17;                                                                     // 17
    void* slot18;                                                                     // 18
    void* slot19;                                                                     // 19
    int (*draw_image)(DrawDevice* d, const float* matrix, const GlxImage* image);     // 20
    int (*draw_stencil)(DrawDevice* d, const float* matrix, const GlxImage* image);   // 21
    int (*tile_image)(DrawDevice* d, const float rect[4], const float phase[2], const GlxImage* image); // 22
    int (*tile_stencil)(DrawDevice* d, const float rect[4], const float phase[2], const GlxImage* image); // 23
    void* slot24;                                                                     // 24
    int (*pmap_to_image)(DrawDevice* d, pmap* raster, GlxImage** out, int16_t depth, uint8_t options,
                         int dither);                                                 // 25
    int (*set_matrix)(DrawDevice* d, const float* matrix);                            // 26
    int (*concat_matrix)(DrawDevice* d, const float* matrix);                         // 27
    int (*get_matrix)(DrawDevice* d, float* out);                                     // 28
    int (*translate)(DrawDevice* d, double dx, double dy);                            // 29
    int (*scale)(DrawDevice* d, double sx, double sy);                                // 30
    int (*rotate)(DrawDevice* d, double degrees);                                     // 31
    int (*point_to_device)(DrawDevice* d, double x, double y, double* ox, double* oy);     // 32
    int (*point_from_device)(DrawDevice* d, double x, double y, double* ox, double* oy);   // 33
    int (*vector_to_device)(DrawDevice* d, double x, double y, double* ox, double* oy);    // 34
    int (*vector_from_device)(DrawDevice* d, double x, double y, double* ox, double* oy);  // 35
    int (*grid_dots)(DrawDevice* d, float x0, float y0, float dx, float dy);          // 36
    int (*fill_rect)(DrawDevice* d, int x, int y, int w, int h);                      // 37
    int (*stroke_rect)(DrawDevice* d, int x, int y, int w, int h);                    // 38
};
static_assert(sizeof(DeviceOps) == 39 * sizeof(void*), "DeviceOps: 39 slots");

// The table of kinds 1-3, and the plug-in kind's (slots 0 and 1 only).
const DeviceOps* dev_StandardOps();
const DeviceOps* dev_PluginOps();

// ---- creation and destruction -------------------------------------------------
DrawDevice* dev_Alloc();
// depth 0 or less: the screen's.  The item must belong to a window.
DrawDevice* dev_NewOnWindowItem(GlxDialogItem* item, int width, int height, int16_t depth);
// The device owns the image from now on (also when null is returned).
DrawDevice* dev_NewOnImage(GlxImage* image, int width, int height, int16_t depth);
DrawDevice* dev_NewNoTarget(int width, int height);
int dev_Destroy(DrawDevice* d);   // slot 0; null is fine
int dev_Free(DrawDevice* d);      // the common part: children, cursor stack, record
// Called by dev_Free for every device that goes (children too), before its
// record is freed: a higher layer that keeps pointers to devices (the
// editor's sets of a drawing's views) forgets the device there.  One slot
// for the process; null: none.  Returns the previous hook.
typedef void (*DevGoingHook)(DrawDevice* d);
DevGoingHook dev_SetGoingHook(DevGoingHook hook);
// Adds a child (owned from now on); -1 on failure (the child is not taken).
int dev_AddChild(DrawDevice* parent, DrawDevice* child);

int dev_Kind(const DrawDevice* d);
GlxDialogItem* dev_WindowItem(const DrawDevice* d);
GlxImage* dev_Image(const DrawDevice* d);

// ---- the current device (forwarding; -1 without a current device) ---------------
int dev_SetCurrent(DrawDevice* d);        // activates; 0 for null
DrawDevice* dev_Current();
int dev_ResetClip();
int dev_GSave();
int dev_GRestore();
int dev_ClipPath(const PathRecord* path);
int dev_ClipPathEvenOdd(const PathRecord* path);
int dev_ClipRects(const RectList* rects);
int dev_FlushDamage(int* flushed);
// Whether a device holds damage that dev_FlushDamage would draw (no
// activation: a window item's device opens no port for it).
int dev_HasDamage(const DrawDevice* d);
int dev_DiscardDamage();
int dev_StrokePath(const PathRecord* path, GlxSavedPath** slot);
int dev_FillPath(const PathRecord* path, int even_odd, GlxSavedPath** slot);
int dev_DrawImage(const float* matrix, const GlxImage* image);
int dev_DrawStencil(const float* matrix, const GlxImage* image);
int dev_TileImage(float x, float y, float w, float h, float px, float py, const GlxImage* image);
int dev_TileStencil(float x, float y, float w, float h, float px, float py, const GlxImage* image);
int dev_PmapToImage(pmap* raster, GlxImage** out, int16_t depth, uint8_t options, int dither);
int dev_SetMatrix(const float* matrix);
int dev_ConcatMatrix(const float* matrix);
int dev_GetMatrix(float* out);
int dev_Translate(double dx, double dy);
int dev_Scale(double sx, double sy);
int dev_Rotate(double degrees);
int dev_PointToDevice(double x, double y, double* ox, double* oy);
int dev_PointFromDevice(double x, double y, double* ox, double* oy);
int dev_VectorToDevice(double x, double y, double* ox, double* oy);
int dev_VectorFromDevice(double x, double y, double* ox, double* oy);
int dev_GridDots(float x0, float y0, float dx, float dy);
int dev_FillRect(int x, int y, int w, int h);
int dev_StrokeRect(int x, int y, int w, int h);

// Draws a trap list (device pixels) in the port's current colour, in one
// call of the kit's span fill; (dx, dy) offsets it.  -1 without a current
// device.
int dev_FillTraps(const TrapList* traps, int dx, int dy);

// ---- cached kit objects of drawn objects ------------------------------------------
int dev_ReleaseSavedPath(GlxSavedPath** slot);
int dev_DestroyImage(GlxImage** slot);
int dev_PatternImage(pmap* raster, GlxImage** out, int width, int height);
// A kit image of the given depth (1, 8 or 24) from a raster, made without
// a device: pictures prepared while no device is current (a fill set
// from a dialog) are the same as those prepared while drawing.
int dev_RasterImage(pmap* raster, GlxImage** out, int16_t depth, int dither);

// ---- handlers (each setter returns the previous value) -----------------------------
DevDrawHandler dev_SetDrawHandler(DrawDevice* d, DevDrawHandler h);
DevResizeHandler dev_SetResizeHandler(DrawDevice* d, DevResizeHandler h);
void* dev_SetClientData(DrawDevice* d, void* data);
DevClientCallback dev_SetClientCallback(DrawDevice* d, DevClientCallback callback);   // the old one
int dev_Redraw(DrawDevice* d);

// ---- graphics state ---------------------------------------------------------------
enum {
    GS_LINE_WIDTH = 0x1, GS_DASH = 0x2, GS_FLATNESS = 0x4, GS_MITER = 0x8, GS_CAP = 0x10,
    GS_JOIN = 0x20, GS_COLOR = 0x40, GS_RASTER_OP = 0x80, GS_ALL_BUT_OP = 0x7f,
};
struct GState {
    float line_width;           // 0x1
    float dash_offset;          // 0x2
    int32_t dash_count;         // 0x2
    const float* dash_array;    // 0x2, not owned (on reading: the port's own array)
    float flatness;             // 0x4
    float miter_limit;          // 0x8
    int32_t cap;                // 0x10: 0 butt, 1 round, 2 square
    int32_t join;               // 0x20: 0 miter, 1 round, 2 bevel
    uint8_t color[4];           // 0x40: byte 0 unused, then red, green, blue
    int32_t reserved[6];
    int32_t raster_op;          // 0x80: raster-operation word
};
int dev_SetGState(uint32_t mask, const GState* g);
int dev_GetGState(uint32_t mask, GState* g);
int dev_GStateFromAttrs(GState* g, const RenderAttrs* a);
int dev_ApplyLineAttrs(const RenderAttrs* a);
int dev_ApplyFillColor(const RenderAttrs* a);

// ---- raster-operation words -----------------------------------------------------------
// Words: bits 4..1 the result for (source, destination) = (1,1), (1,0),
// (0,1), (0,0); 24 copy, 12 exclusive-or, 0 clear.
int psdv_WordToFunction(int word);
int psdv_FunctionToWord(int function);
int psdv_SetFunction(int word, int* old_word);

// ---- support ---------------------------------------------------------------------------
int psdv_BuildPath(const PathRecord* path, GlxSavedPath** slot);
GlxImage* psdv_NewImage(int width, int height, int colors);
int psdv_CopyMatrix(float out[6], const float* matrix);
pmap* psdv_RasterToScreenDepth(pmap* raster);
// Rows of a raster band of at most max_bytes when each row takes width x
// bytes_per_pixel bytes: at least 1 for any width (a row wider than the
// limit is sent one row a band), 0 only for a width or limit of 0 or less.
int psdv_BandRows(int width, int bytes_per_pixel, long max_bytes);
// The process-wide printing flag: while set, stroke and fill neither make
// nor use saved device paths.
void dev_SetPrinting(int on);
int dev_Printing();
// Whether fills and strokes without a saved path are scan-converted by the
// device and painted as spans on raster ports (1, the default) or always
// handed to the port as paths (0).  Both paint the same areas up to
// half-pixel placement on the edges.
void dev_SetOwnScan(int on);
int dev_OwnScan();

// ---- input --------------------------------------------------------------------------------
enum {
    DEV_EV_NONE = 0, DEV_EV_KEY_DOWN = 1, DEV_EV_BUTTON_DOWN = 2, DEV_EV_DRAG = 4, DEV_EV_KEY_UP = 17,
    DEV_EV_BUTTON_UP = 18, DEV_EV_OUTSIDE = 19, DEV_EV_MOTION = 20,
};
enum {
    DEV_MOD_CAPS = 4, DEV_MOD_SHIFT_L = 8, DEV_MOD_SHIFT_R = 16, DEV_MOD_CONTROL_L = 32,
    DEV_MOD_CONTROL_R = 64, DEV_MOD_ALT_L = 128, DEV_MOD_ALT_R = 256,
    DEV_MOD_SHIFT = 0x1c, DEV_MOD_CONTROL = 0x60, DEV_MOD_ALT = 0x180,
};
struct DeviceEvent {
    int32_t type;
    int32_t modifiers;
    int32_t x, y;               // device coordinates
    int32_t detail;             // key code; or button number | click count << 24
    int32_t ch;                 // key events: the key's character from the kit (0: none given)
    int32_t unused[2];
    uint32_t time;              // kit time stamp x 1000
    int32_t unused2;
};
static_assert(sizeof(DeviceEvent) == 10 * 4, "DeviceEvent: ten words");

struct GlxInputEvent;
int psdv_translate_event(DrawDevice* d, DeviceEvent* out, const GlxInputEvent* e);
DevEventHandler dev_SetEventHandler(DrawDevice* d, DevEventHandler h);
uint32_t dev_SetEventMask(DrawDevice* d, uint32_t set, uint32_t clear);
int dev_NextEvent(DrawDevice* d, DeviceEvent* out, int poll);
int psdv_DispatchEvent(DrawDevice* d, DeviceEvent* e);
int psdv_DeliverEvent(DrawDevice* d, DeviceEvent* e);
int psdv_map_virtual_key(int vk);

// ---- cursors ---------------------------------------------------------------------------------
// Cursors come from "cursors.vr" (its "CursorDict"), loaded on first use
// through the kit's resource provider and kept until the process ends.
GlxCursor* psdv_find_cursor(const char* name);
int dev_SetCursor(DrawDevice* d, const char* name);
int dev_PushCursor(DrawDevice* d, const char* name);
int dev_PopCursor(DrawDevice* d);   // -1 on an empty stack
int dev_CursorDepth(const DrawDevice* d);
int dev_SetPointerPos(DrawDevice* d, int x, int y);
int dev_TranslatePointerPos(DrawDevice* d, int* x, int* y);
int dev_GetPointerPos(DrawDevice* d, int* x, int* y);

// ---- gradient rasters and hatch lines ----------------------------------------------------
enum { DEV_GRADIENT_MAX_SIDE = 16384, DEV_HATCH_MAX_LINES = 100000 };
// A 24-bit kit image of the gradient (row 0 at the bottom, as all kit
// images), or null for a null record, a size of 0 or above
// DEV_GRADIENT_MAX_SIDE, or on failure.
GlxImage* rdr_GradientImage(const GradientFill* g, unsigned width, unsigned height);
GlxImage* rdr_GradientBandsImage(unsigned width, unsigned height, int16_t count, const uint32_t* ramp, float angle);
// The first band of a gradient of `count` bands over a width x height box
// (y down): its four corners, and the step from one band to the next; band
// i is the first moved by the whole part of the sum of i steps, each band
// painted over the one before it.  -1 for sizes or an angle refused.
int rdr_GradientBandShape(unsigned width, unsigned height, int count, float angle, double quad[8], double* step_x,
                          double* step_y);
// The same as a raster of the raster library (through its kit-image
// conversion); null when that library is not registered.
pmap* rdr_GradientRaster(const GradientFill* g, unsigned width, unsigned height);
pmap* rdr_GradientBands(unsigned width, unsigned height, int16_t count, const uint32_t* ramp, float angle);
// Band colours of a gradient as packed RGB words (red bits 8-15, green
// 16-23, blue 24-31); the count, or -1.  `ramp` holds 2 * 255 - 1 words.
int rdr_GradientRamp(const GradientFill* g, uint32_t* ramp);
// Hatch lines; spacings of 0 skip a direction; negative, non-finite or
// absurd spacings (more than DEV_HATCH_MAX_LINES lines) are refused.
PathRecord* rdr_HatchPath(const HatchFill* h, float scale, float width, float height);
int rdr_HatchLines(PathRecord** path, float angle, float spacing, float width, float height);
