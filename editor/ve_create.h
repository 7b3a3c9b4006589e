// ve_create.h - the creation tools: the rubber band, rectangles and
// squares (as paths or rounded rectangles), circles, ellipses and arcs,
// and the path tools (lines, polylines, polygons, smooth curves, regular
// polygons, pen curves, freehand strokes, shapes).
//
// Every create function takes the drawing and the button-press event,
// runs its own wait for the device's events, and returns the new object
// already inserted at the front of the drawing (not selected, no undo
// record: the pointer tool selects it and records the creation), or null
// when nothing was drawn.
#pragma once
#include "editor/ve_records.h"

struct PathRecord;

// The rubber-band rectangle from the press: a closed path F, (Q.x, F.y),
// Q, (F.x, Q.y) in page points, or null when the pointer did not move.
// `constrain` (or a held shift key) makes it a square; option 2 centres
// it on the press point.
PathRecord* ve_RubberBand(Vrect* drawing, DeviceEvent* press, float width, int32_t option, int constrain);
// The pointer tool's rubber band: the page rectangle (x0, y0, x1, y1).
int ve_RubberBandRect(Vrect* drawing, DeviceEvent* press, float rect[4]);

DrawObject* ve_CreateRoundRect(Vrect* drawing, DeviceEvent* press);     // tools 22, 23
DrawObject* ve_CreateEllipse(Vrect* drawing, DeviceEvent* press);       // tools 1..5
DrawObject* ve_CreatePath(Vrect* drawing, DeviceEvent* press);          // tools 6..14, 19, 20

// The path tools' drawing functions (each returns the path it drew).
PathRecord* ve_RectanglePath(Vrect* drawing, DeviceEvent* press, int square);
PathRecord* ve_ClickLine(Vrect* drawing, DeviceEvent* press, int flags);
PathRecord* ve_RegularPolygonTool(Vrect* drawing, DeviceEvent* press, int sides);
PathRecord* ve_PenTool(Vrect* drawing, DeviceEvent* press);
DrawObject* ve_FreehandTool(Vrect* drawing, DeviceEvent* press);
DrawObject* ve_ShapeTool(Vrect* drawing, DeviceEvent* press);
// The shape the shape tool copies (the shapes panel sets it); the path is
// copied.  Null clears it.
int ve_SetShapeTemplate(const PathRecord* path);

// Inserts a new object at the very front of the drawing.
int ve_InsertFront(Vrect* drawing, DrawObject* object);
