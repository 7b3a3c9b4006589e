// ve_guides.h - the guides of a drawing (vertical lines at x positions,
// horizontal lines at y positions, in page points) with their snap, show
// and lock switches, the grid-snap switch, and the guide drag of the
// pointer tool.
//
// Ownership: the guide record (VeGuides, ve_geom.h) is made on first use
// and owned by the drawing's views record (VrectViews::guides); whoever
// frees that record frees the guides with ve_GuidesFree.
#pragma once
#include "editor/ve_records.h"

struct VeGuides;

// The drawing's guide record; with `make`, made (zeroed) when missing.
VeGuides* ve_GuidesOf(Vrect* drawing, int make);
int ve_SetGuideFlags(Vrect* drawing, int snap, int show, int lock);
// Stores the grid spacings and sets the grid-snap switch; a spacing of 0
// or less (or not finite) is refused (-1) and changes nothing.
int ve_SetGridSnap(Vrect* drawing, int snap, float x_spacing, float y_spacing);
int ve_AddVerticalGuide(Vrect* drawing, float x);
int ve_AddHorizontalGuide(Vrect* drawing, float y);
int ve_RemoveVerticalGuide(Vrect* drawing, int index, int redraw);
int ve_RemoveHorizontalGuide(Vrect* drawing, int index, int redraw);
int ve_RemoveVerticalGuideNear(Vrect* drawing, float x);
int ve_RemoveHorizontalGuideNear(Vrect* drawing, float y);
int ve_DamageGuides(Vrect* drawing);
int ve_ToggleGuides(Vrect* drawing);
// Strokes the shown guides in the page space already set on the device
// (ve_DisplayDrawing draws them first, under the objects).
int ve_DrawGuides(Vrect* drawing);
int ve_SnapPointToGuides(Vrect* drawing, float point[2]);
int ve_SnapRectToGuides(Vrect* drawing, const float rect[4], float* dx, float* dy);
// The pointer tool's guide drag from a press: 1 when a guide was moved
// (the press consumed), 0 when not, -1 on an error of the device.
int ve_DragGuide(Vrect* drawing, DeviceEvent* press);
