// dr_path.h - the path library: PathRecord building, copying, bounding,
// affine mapping, flattening and circular arcs as Bezier curves.
//
// A PathRecord is one allocation for the record and one for its element
// array, both on the kit allocator; whoever creates a path owns it and
// releases it with path_Free.  Element types: 1 moveto, 2 lineto,
// 3 curveto, 4 closepath.  path_AddElement keeps the invariants (first
// element a moveto, no moveto after a moveto, no closepath after a
// closepath, a closepath carries its subpath's start point); operations
// that copy elements verbatim do not re-check them.
#pragma once
#include <cstdint>

#include "drawing/dr_pathrec.h"

struct GrowArray;


// Callback for each straight piece of a flattened curve; non-zero stops.
typedef int (*PathSegmentFn)(float x0, float y0, float x1, float y1, void* ctx);

PathRecord* path_New(unsigned n);
int         path_Free(PathRecord* path);
PathRecord* path_Copy(const PathRecord* path);
int         path_Grow(PathRecord* path, int n);
// Adds one element: a closepath (no point), a moveto or lineto to (x, y),
// a curveto through (x1, y1) and (x2, y2) to (x3, y3).  The coordinates
// are typed, so integers and floats arrive as the numbers they are.  -1
// when the path is null, the type unknown, the element given fewer points
// than its type needs, a lineto or curveto has no current point, or memory
// runs out.
int         path_AddElement(PathRecord* path, int type);
int         path_AddElement(PathRecord* path, int type, double x, double y);
int         path_AddElement(PathRecord* path, int type, double x1, double y1, double x2, double y2,
                            double x3, double y3);
int         path_Append(PathRecord* dst, const PathRecord* src);
int         path_HasCurves(const PathRecord* path);
int         path_BBox(const PathRecord* path, float out[4]);
PathRecord* path_Transform(const PathRecord* path, const float m[6]);
int         path_Translate(PathRecord* path, float dx, float dy);
int         path_IsRectangle(const PathRecord* path);
PathRecord* path_NewRect(const float r[4]);
PathRecord* path_FromPoints(const GrowArray* points, int closed);
PathRecord* path_Flatten(const PathRecord* path, float flatness);
int         path_FlattenCurve(float x0, float y0, float x1, float y1, float x2, float y2,
                              float x3, float y3, float flatness, PathSegmentFn fn, void* ctx);
int         path_SubdivideCurve(float x0, float y0, float x1, float y1, float x2, float y2,
                                float x3, float y3, double tolerance, PathSegmentFn fn,
                                void* ctx);
PathRecord* path_NewArc(float cx, float cy, float r, float a0, float a1, int ccw);
int         path_AppendArc(PathRecord* path, float cx, float cy, float r, float a0, float a1,
                           int ccw, int new_subpath);

// Load-time check of a path read from a file: every element type 1-4,
// every coordinate finite, length within capacity, the first element a
// moveto.  1 when sound, 0 otherwise (null is sound).
int path_IsSound(const PathRecord* path);
// 1 when the two paths hold the same elements (types and points).
int path_Equal(const PathRecord* a, const PathRecord* b);
