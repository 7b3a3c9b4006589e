// dev_internal.h - the slot functions of the device table and the shared
// state of the device files (dev_device.cpp, dev_ops.cpp, dev_input.cpp).
#pragma once
#include "drawing/dev_device.h"
#include "kit/glx_object.h"
#include "kit/glx_rect.h"

struct GlxInputEvent;

// dev_ops.cpp: the drawing slots.
int psdv_ResetClip(DrawDevice* d);
int psdv_ClipPath(DrawDevice* d, const PathRecord* path, int even_odd);
int psdv_ClipRects(DrawDevice* d, const RectList* rects);
int psdv_StrokePath(DrawDevice* d, const PathRecord* path, GlxSavedPath** slot);
int psdv_FillPath(DrawDevice* d, const PathRecord* path, int even_odd, GlxSavedPath** slot);
int psdv_DrawImage(DrawDevice* d, const float* matrix, const GlxImage* image);
int psdv_DrawStencil(DrawDevice* d, const float* matrix, const GlxImage* image);
int psdv_TileImage(DrawDevice* d, const float rect[4], const float phase[2], const GlxImage* image);
int psdv_TileStencil(DrawDevice* d, const float rect[4], const float phase[2], const GlxImage* image);
int psdv_PmapToImage(DrawDevice* d, pmap* raster, GlxImage** out, int16_t depth, uint8_t options, int dither);
int psdv_SetMatrix(DrawDevice* d, const float* m);
int psdv_ConcatMatrix(DrawDevice* d, const float* m);
int psdv_GetMatrix(DrawDevice* d, float* out);
int psdv_Translate(DrawDevice* d, double dx, double dy);
int psdv_Scale(DrawDevice* d, double sx, double sy);
int psdv_Rotate(DrawDevice* d, double degrees);
int psdv_PointToDevice(DrawDevice* d, double x, double y, double* ox, double* oy);
int psdv_PointFromDevice(DrawDevice* d, double x, double y, double* ox, double* oy);
int psdv_VectorToDevice(DrawDevice* d, double x, double y, double* ox, double* oy);
int psdv_VectorFromDevice(DrawDevice* d, double x, double y, double* ox, double* oy);
int psdv_GridDots(DrawDevice* d, float x0, float y0, float dx, float dy);
int psdv_FillRect(DrawDevice* d, int x, int y, int w, int h);
int psdv_StrokeRect(DrawDevice* d, int x, int y, int w, int h);

// dev_scan.cpp: a fill or stroke scan-converted by the device and painted
// as spans, when the current port and state allow it (see there): 1 when
// drawn, 0 when the caller must draw the path through the port.
int psdv_ScanFill(const PathRecord* path, int even_odd);
int psdv_ScanStroke(const PathRecord* path);

// dev_input.cpp: waiting for events, the item's input method and the
// pointer poll.
int psdv_NextEvent(DrawDevice* d, DeviceEvent* out, int poll);
int psdv_ItemInput(GlxDialogItem* item, GlxInputEvent* e);
// The poll timer's callback; its data is the device.
void psdv_PollTimer(GlxTimer* timer, void* device);
// Drops the queued input events of a device being destroyed.
void psdv_ForgetEvents(DrawDevice* d);
// The pointer has left the device's area, or the area lost the keyboard
// (its window is no longer the active one): a tool waiting on the device
// gets "outside" at the pointer.  Nothing when no wait runs on it.
void psdv_InputGone(DrawDevice* d);
// A device being freed while a wait on it runs: the waits on it end, and
// its record is kept (1) until the tool waiting on it has returned; 0
// when nobody waits on it and the caller frees it.
int psdv_KeepWaited(DrawDevice* d);

// dev_device.cpp: the window item's method as it was before the device
// layer wrote its own into the class (walking up to the nearest class
// that has saved ones); null when none.
GlxMethod dev__InheritedMethod(const GlxObject* item, int slot);

// Whether every point of the path (control points too) lands within half
// the geometry's coordinate limit under m, where the 16-bit device roads
// and the scan converter are exact; false for non-finite points.
bool dev_PathNearEnough(const PathRecord* p, const GlxMatrix& m);
