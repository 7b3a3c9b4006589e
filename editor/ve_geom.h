// ve_geom.h - the geometry of the editor's tools, free of any editor
// state: grid and guide snapping, the square and 22.5-degree constraints,
// the transform kinds' rules (working space, pivot, undo code, shift
// constraint) with the parameters a drag gives, the guide record, the
// smooth curve and regular polygon of the path tools and the segment
// preview of point editing.
#pragma once
#include <cstdint>

#include "drawing/ob_display.h"   // TransformParams
#include "drawing/dr_pathrec.h"

struct VrectProps;

// ---- grid ----------------------------------------------------------------
// Snaps `point` (page points) to the grid of spacing grid[0] x grid[1]
// when it lies within 8 device pixels of an intersection on both axes;
// `inverse` maps device to page (xx, xy, yx, yy, tx, ty).  A spacing of 0
// or less, or one that is not finite, snaps nothing.  1 when it snapped.
int ve_GridSnapPoint(const float grid[2], const float inverse[6], float point[2]);

// ---- guides ----------------------------------------------------------------
// Guide record of a drawing: vertical guides at x positions and horizontal
// guides at y positions, each array ascending.  Made zeroed on first use
// and owned by the drawing's views record (VrectViews::guides), freed with
// it by ve_GuidesFree.
struct VeGuides {
    int32_t x_capacity, x_count, y_capacity, y_count;
    float* x;                   // owned
    float* y;                   // owned
};
VeGuides* ve_GuidesNew();
void ve_GuidesFree(VeGuides* g);
// Inserts after every equal or smaller position (arrays grow by 8); the
// index, or -1 when the array cannot grow.
int ve_GuideInsert(VeGuides* g, int vertical, float position);
// An index outside the array does nothing (0 when removed, -1 otherwise).
int ve_GuideRemoveAt(VeGuides* g, int vertical, int index);
// The index of the first guide closer than `distance` to `position`, or -1.
int ve_GuideNear(const VeGuides* g, int vertical, float position, float distance);
// Snaps a point to the nearest guide of each axis closer than `distance`.
void ve_GuideSnapPoint(const VeGuides* g, float distance, float point[2]);
// The smallest offsets under `distance` that put a rectangle's left or
// right edge on a vertical guide (dx) and its top or bottom edge on a
// horizontal one (dy); 1 when any was found.
int ve_GuideSnapRect(const VeGuides* g, float distance, const float rect[4], float* dx, float* dy);

// ---- constraints --------------------------------------------------------------
// |Q.x - A.x| = |Q.y - A.y|: the larger distance is pulled in to the
// smaller, each coordinate keeping its side of A.
void ve_ConstrainSquare(const float A[2], float Q[2]);
// Snaps the direction A->Q to a multiple of 22.5 degrees (pi/8).
void ve_Constrain225(const float A[2], float Q[2]);

// ---- transform kinds -------------------------------------------------------------
// 1 drawing space, 0 the grabbed object's own space (`property_class` is
// the drawing's transform-space property, used by the "property" types).
int ve_XformClass(int32_t type, int32_t property_class);
// 1 when the type pivots on the handle opposite the grabbed one under the
// drawing's property flag word `transform_flags`.
int ve_PivotOnHandle(int32_t type, int32_t transform_flags);
// Free scale becomes proportional, rotation becomes rotate-and-scale, for
// corner and end handles (2, 3, 4, 6, 8, 10).
int32_t ve_CornerToUniform(int32_t type, int32_t handle);
// The transform a handle tool runs (0 for none).
int32_t ve_ToolTransformType(int32_t tool);
// The edit code that records a gesture of the type.
int32_t ve_TransformUndoCode(int32_t type);
// Whether the grabbed point follows the pointer with its offset.
int ve_TransformFollowsHandle(int32_t type);
// The type a motion uses: `type` constrained by a held shift key against
// the start S of the gesture (pointer at x, y).
int32_t ve_TransformConstrain(int32_t type, int32_t modifiers, float x, float y, const float S[2]);
// The parameters of type `type` for the vector V = p - P against the
// start vector V0 (length L0); p and S are the new grabbed point and the
// start, for the diagonal move.  1 when they make a change, 0 when not
// (a degenerate vector never divides).
int ve_TransformParamsFor(int32_t type, const float V0[2], double L0, const float V[2], const float p[2],
                          const float S[2], TransformParams* params);
// The handle a drag of `handle` runs (6 for the middle left and right, 7
// for the middle top and bottom, 8 or 9 otherwise).
int32_t ve_HandleDragType(int32_t handle, int32_t property_flags);

// ---- path tools ------------------------------------------------------------------
// The smooth curve through n points (a polyline below 3 points); closed
// curves end without a closepath.  New path, or null.
PathRecord* ve_SmoothCurve(const float (*points)[2], int n, int closed);
// A regular polygon of n sides centred on M with one vertex at Q.
PathRecord* ve_RegularPolygon(const float M[2], const float Q[2], int n);
// The preview of a point drag: the moved point i of `path` with its
// neighbours (up to three elements); null for a closepath or an index
// out of range.
PathRecord* ve_PointPreview(const PathRecord* path, int index);
