// ve_tooldraw.h - what the editor's tools share: the drawing's properties,
// the editing device, the feedback pen and the tool trace line.
#pragma once
#include "editor/ve_records.h"

struct VrectProps;
struct PathRecord;

// The drawing's properties, or the defaults when it has none.
const VrectProps* vt_Props(const Vrect* drawing);
// The editing device of a drawing with an edit state, or null.
DrawDevice* vt_Device(Vrect* drawing);
// The editing view's page-to-device and device-to-page matrices.
const float* vt_Matrix(Vrect* drawing);
const float* vt_Inverse(Vrect* drawing);
// Takes up the feedback pen for a tool's gesture on the drawing's editing
// device (line width `width`, the feedback colour, exclusive-or); -1
// without a device.  vt_FeedbackEnd puts it down.
int vt_FeedbackBegin(Vrect* drawing, float width);
void vt_FeedbackEnd(Vrect* drawing);
// Strokes a path with the feedback pen (drawing it twice removes it) on
// the drawing's device, through the page-to-device matrix, and puts it on
// the screen at once.
void vt_Stroke(const PathRecord* path);
// The editor trace: "qve vr: in <source> at <line>, <text>".
int vt_Trace(const char* source, int line, const char* text);
// Snap distance of the editing view in page points (8 pixels).
float vt_SnapDistance(Vrect* drawing);
// Pixels to page points across and down through the view's inverse.
float vt_PixelsAcross(Vrect* drawing, float pixels);
float vt_PixelsDown(Vrect* drawing, float pixels);
// The next event of the device for a tool's own wait, passing over the
// empty events the kit gives for modifier keys (shift pressed during a
// drag is not an event of the gesture).
int vt_NextEvent(DrawDevice* device, DeviceEvent* out, int poll);
// Broadcasts an event of the bus (code 0 unless given).
void vt_Broadcast(int32_t category, int32_t code, void* subject, void* context);
// The window item of the editing device (the gesture-ended context).
void* vt_WindowItem(Vrect* drawing);
