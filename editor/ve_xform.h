// ve_xform.h - interactive transforms of the selection (scale, rotate,
// shear and move by the pointer, with pivots, shift constraints, grid and
// guide snapping, outline feedback and one undo record a gesture) and the
// numeric transforms of the selection commands.
#pragma once
#include "editor/ve_records.h"

struct ObHandle;

// The one gesture in progress (process-wide; gestures do not nest).
struct XformGesture {
    int32_t cls;                // 1 drawing space, 0 the grabbed object's own
    float P[2];                 // pivot, in the working space
    float H[2];                 // grabbed point, in the working space
    float S[2];                 // press position, page points, not snapped
    float V0[2];                // H - P
    double L0;                  // |V0|
    float inverse[6];           // class 0: inverse of the grabbed object's saved matrix
    int32_t type;               // the type the last motion used
};

// The pivot spec of a type on a handle: the opposite handle (kind 3) or
// the centre (kind 4) by the drawing's transform flags.
RefSpec ve_PivotSpec(Vrect* drawing, int32_t type, int32_t handle);
// A spec of an explicit point (kind 2).
RefSpec ve_PointSpec(float x, float y);

int ve_TransformInteractive(Vrect* drawing, DrawObject* grabbed, const RefSpec* pivot, const RefSpec* grab,
                            int32_t type, DeviceEvent* press);
// The same with the undo record left open (close_group 0) for a caller
// that closes the group with a record of its own, and with the gesture's
// first event already taken (`first`, or null to wait for it).
int ve_TransformInteractiveGroup(Vrect* drawing, DrawObject* grabbed, const RefSpec* pivot, const RefSpec* grab,
                                 int32_t type, DeviceEvent* press, int close_group, const DeviceEvent* first);
int ve_RunTransform(Vrect* drawing, DrawObject* grabbed, const RefSpec* pivot, const RefSpec* grab,
                    int32_t type, DeviceEvent* press);
int ve_HandleDrag(Vrect* drawing, DrawObject* object, ObHandle* handle, DeviceEvent* press);
int ve_ToolTransform(Vrect* drawing, DrawObject* object, ObHandle* handle, DeviceEvent* press);
int ve_DragPoint(Vrect* drawing, DrawObject* object, const float point[2], DeviceEvent* press);
int ve_TransformSelection(Vrect* drawing, int32_t code, int32_t type, const TransformParams* params,
                          int32_t cls, const RefSpec* pivot);
int ve_RotateSelection(Vrect* drawing, float degrees, const RefSpec* pivot);
int ve_ApplyToSelection(Vrect* drawing, int32_t type, const TransformParams* params, int32_t cls,
                        const RefSpec* pivot, int snap_guides);
// The gesture last run (tests).
const XformGesture* ve_LastGesture();
