// ve_pointedit.h - editing a path object's points in place: a nested edit
// layer (kind 1) shows a handle on every point; dragging one moves that
// point (a curve's control points follow), one undo step a move.
// Rounded rectangles and circles become path objects first.
#pragma once
#include "editor/ve_records.h"

enum : uint32_t { VE_OB_POINT_HANDLES = 0x1000 };
enum : int32_t { VE_LAYER_POINTS = 1 };

int ve_EditPath(Vrect* drawing, Ll2List* objects);
int ve_EditAsPath(Vrect* drawing, Ll2List* objects);
int ve_DragPathPoint(Vrect* drawing, DrawObject* object, int index);
int ve_EndPathEdit(Vrect* drawing);
// Records the object's current path for undo (undo and redo swap it).
int ve_RecordPathEdit(Vrect* drawing, DrawObject* object);
