// geo.h - the geometry pipeline under the drawing device: trajectory
// lists (paths flattened into device pixels), edge chains, trapezoid lists
// (the pixel coverage of filled areas, also used as clip regions), their
// clipping, stroke outlines and dashes, curve fitting from point lists,
// path blending, and the render cache of one shape.
//
// Scan conversion runs path -> trajectory list -> edge chains -> trap
// list.  Every coordinate is in device pixels.  A device coordinate v is
// rounded to the pixel ceiling(v - 0.49); the remainder is kept in
// hundredths.  Before rounding, every trajectory is clipped to the box
// [-GEO_COORD_LIMIT, GEO_COORD_LIMIT] on both axes (far outside any
// device), so that no coordinate wraps and no edge is taller than
// 2 * GEO_COORD_LIMIT + 1 rows; non-finite points are refused (null).
//
// Ownership: every list owns its members (trajectories own their points,
// traps their spans, chain lists their chains).  Operations return a new
// record or null, or 0 / -1; intermediate records are released before an
// operation returns.  Inputs are never changed unless the operation says
// so (the *_Translate and *_BBox operations, path_ThinPoints).
#pragma once
#include <cstdint>
#include <cstdio>

#include "drawing/dr_pathrec.h"

struct GrowArray;
struct Ll2List;
struct RenderAttrs;

enum { GEO_COORD_LIMIT = 32767 };

// Conversions of coordinates that may lie far outside any device (a huge
// object, a zoom far in) to the integer forms the lists and the output
// use: clamped to the type's range, 0 for NaN, never wrapped.
inline int16_t geo_ClampShort(double v) {
    if (!(v == v)) return 0;
    return v <= -32768.0 ? int16_t(-32768) : v >= 32767.0 ? int16_t(32767) : int16_t(v);
}
inline int32_t geo_ClampInt(double v) {
    if (!(v == v)) return 0;
    return v <= -2147483648.0 ? INT32_MIN : v >= 2147483647.0 ? INT32_MAX : int32_t(v);
}

// ---- trajectory lists -------------------------------------------------------
struct TrajPoint {
    int32_t x, y;           // rounded to pixels
    int8_t fx, fy;          // remainder in hundredths of a pixel
};

struct Traj {
    Traj* next;
    Traj* prev;
    int32_t x, y;           // bounding box origin
    int32_t w, h;           // inclusive size: max - min + 1
    uint32_t capacity;
    uint32_t count;
    TrajPoint* points;      // owned
};

struct TrajList {
    int32_t x, y, w, h;     // bounding box of all trajectories; 0 when empty
    Traj* head;
    Traj* tail;
    uint32_t count;
};

Traj*     traj_New(uint32_t capacity);
void      traj_Free(Traj* t);
int       traj_Grow(Traj* t, uint32_t n);
Traj*     traj_Copy(const Traj* t);
// Appends a point (rounded) and widens the box.  -1 on failure.
int       traj_AddPoint(Traj* t, float x, float y);

TrajList* trajlist_New();
int       trajlist_Free(TrajList* list);
TrajList* trajlist_Copy(const TrajList* list);
void      trajlist_Append(TrajList* list, Traj* t);   // at the tail, list box unchanged
int       trajlist_BBox(TrajList* list);
int       trajlist_Translate(TrajList* list, int16_t dx, int16_t dy);
// Polygons for scan conversion: each subpath clipped to the coordinate box
// as a closed area.
TrajList* trajlist_FromPath(const PathRecord* path, float flatness);
// Lines (thin strokes, outlines): each subpath cut into its runs inside the
// box; a line that leaves the box gains no segment.
TrajList* trajlist_FromPathLines(const PathRecord* path, float flatness);
int       trajlist_HitTest(const TrajList* list, int16_t x, int16_t y, int16_t d);
typedef int (*TrajSegmentFn)(float x0, float y0, float x1, float y1, void* ctx);
typedef int (*TrajPointFn)(int op, float x, float y, void* ctx);
int       trajlist_ForEachSegment(const TrajList* list, TrajSegmentFn fn, void* ctx);
int       trajlist_ForEachPoint(const TrajList* list, TrajPointFn fn, void* ctx);
PathRecord* trajlist_ToPath(const TrajList* list);
int       trajlist_Dump(FILE* stream, const TrajList* list);
// A path clipped to the box [-limit, limit] on both axes, every subpath
// flattened (curves beyond the box coarser).  closed 1: each subpath is cut
// as a closed polygon, so filling the result covers exactly what the
// original covers inside the box; closed 0: each segment is cut on its
// own (for stroking).  Null for non-finite points or on failure.
PathRecord* geo_ClipPathToBox(const PathRecord* path, float flatness, double limit, int closed);
// The rounding of one coordinate: pixel and remainder in hundredths.
void      geo_Round(float v, int32_t* pixel, int8_t* hundredths);

// ---- edge chains ------------------------------------------------------------
struct Chain {
    int32_t ymin, ymax;     // rows covered, inclusive
    int32_t numy;           // x slots
    int16_t dir;            // +2 downwards in polygon order (y growing), -2 upwards
    int32_t* cursor;        // the sweep's current row
    int32_t* x;             // numy slots (inside the same allocation)
};

struct ChainList {
    uint32_t capacity;
    uint32_t count;
    Chain** items;
};

ChainList* chainlist_New(uint32_t capacity);
Chain*     chainlist_AddChain(ChainList* list, int32_t numy);
int        chainlist_Free(ChainList* list);
// Null also when the edges would cross more than GEO_CHAIN_SLOTS_MAX rows
// in all (a refused shape, never a huge allocation).
enum : uint32_t { GEO_CHAIN_SLOTS_MAX = 1u << 24 };
ChainList* chainlist_FromTrajectories(const TrajList* list);
int        chainlist_Dump(FILE* stream, const ChainList* list);

// ---- trapezoid lists --------------------------------------------------------
struct TrapSpan {
    int32_t y;              // first row; the span covers rows up to the next entry's y
    int32_t x;              // first column
    int32_t w;              // columns; 0 marks a gap band
};

struct Trap {
    Trap* next;
    Trap* prev;
    int32_t x, y, w, h;     // bounding box
    uint32_t capacity;      // entries allocated in spans
    uint32_t count;         // spans in use, the terminator not counted
    TrapSpan* spans;        // owned; spans[count] is the terminator (its y ends the trap)
    TrapSpan* cursor;       // the entry being written while the trap is built
};

struct TrapList {
    int32_t x, y, w, h;
    Trap* head;
    Trap* tail;
    uint32_t count;
};

Trap*     trap_New(uint32_t capacity);
int       trap_Free(Trap* t);
Trap*     trap_Copy(const Trap* t);
TrapList* traplist_New();
int       traplist_Free(TrapList* list);
TrapList* traplist_Copy(const TrapList* list);
void      traplist_Append(TrapList* list, Trap* t);
int       traplist_BBox(TrapList* list);
int       traplist_Translate(TrapList* list, int16_t dx, int16_t dy);
TrapList* traplist_FromChains(ChainList* chains, int even_odd);
TrapList* traplist_FromPath(const PathRecord* path, float flatness, int even_odd);
int       traplist_Contains(const TrapList* list, int16_t x, int16_t y);
typedef int (*TrapRectFn)(float x, float y, float w, float h, void* ctx);
int       traplist_ForEachRect(const TrapList* list, TrapRectFn fn, void* ctx);
PathRecord* traplist_ToPath(const TrapList* list);
int       traplist_Dump(FILE* stream, const TrapList* list);
// The sum of the spans' pixels (for tests and measurements); a pixel
// shared by two spans of one row (where two edges meet) counts twice.
int64_t   traplist_Area(const TrapList* list);

// ---- pixel-centre spans for painting --------------------------------------------
// The covered runs of a path under a matrix (null: the identity), in
// device pixels, curves flattened to `flatness` there: a pixel is covered when its
// centre (x + 0.5, y + 0.5) lies inside, as a painter without
// antialiasing decides.  pieces 0: the whole path under its rule (even_odd
// 1 or nonzero); pieces 1: every subpath filled on its own under the
// nonzero rule, the runs of different subpaths overlapping where they do
// (their union is a stroke outline's area).  fn gets one run of one row
// at a time and stops the walk by returning non-zero; it must not scan
// again itself.  Rows and columns are cut to [-GEO_COORD_LIMIT,
// GEO_COORD_LIMIT].  0, or -1 for non-finite points or on failure.
typedef int (*GeoSpanFn)(int32_t x, int32_t y, int32_t w, void* ctx);
int geo_ScanSpans(const PathRecord* path, const float* matrix, float flatness, int even_odd, int pieces,
                  GeoSpanFn fn, void* ctx);

// ---- clipping with trap lists ---------------------------------------------------
// traplist_Intersect and trajlist_Clip always return a new list, which the
// caller releases.  The Shared variants may return one of their inputs
// itself (when a single rectangle contains the other list): the caller
// must then release only what it owned before, which geo_IsShared tells:
//   TrapList* r = traplist_IntersectShared(a, b);
//   ... use r ...
//   if (!geo_IsSharedTrap(r, a, b)) traplist_Free(r);
TrapList* traplist_Intersect(const TrapList* a, const TrapList* b);
TrapList* traplist_IntersectShared(TrapList* a, TrapList* b);
TrajList* trajlist_Clip(const TrajList* list, const TrapList* clip);
TrajList* trajlist_ClipShared(TrajList* list, const TrapList* clip);
int       traj_ClipToTrap(const Traj* t, const Trap* trap, TrajList* result, const int32_t rect[4]);
inline bool geo_IsSharedTrap(const TrapList* result, const TrapList* a, const TrapList* b) {
    return result == a || result == b;
}
inline bool geo_IsSharedTraj(const TrajList* result, const TrajList* input) { return result == input; }

// ---- stroke outlines and dashes ----------------------------------------------------
// cap 0 butt, 1 round, 2 square; join 0 miter (a bevel past the limit),
// 1 round, 2 bevel, 3 miter clipped past the limit (as a painter's pen
// draws it: each outer edge runs on by the limit, the ends joined
// straight).  The miter limit counts in half widths from the joint.
PathRecord* path_StrokeOutline(const PathRecord* path, float flatness, float width, int cap,
                               int join, float miter_limit);
// Dash values must be finite and non-negative, not all zero, and there are
// at most GEO_DASH_MAX of them; anything else is refused (null).  A walk
// that would make more than GEO_DASH_PIECES_MAX pieces is refused too.
enum { GEO_DASH_MAX = 1024, GEO_DASH_PIECES_MAX = 1 << 18 };
PathRecord* path_Dash(const PathRecord* path, float flatness, const float* dashes, int count,
                      float offset);
// 1 when the dash values can drive a dash walk (see path_Dash).
int geo_DashValid(const float* dashes, int count, float offset);

// ---- curve fitting from point lists -------------------------------------------------
PathRecord* path_FitPoints(GrowArray* points, const float tolerance[2], float straightness,
                           int mode, int closed);
int         path_ThinPoints(GrowArray* points, const float tolerance[2], float straightness,
                            int32_t* flags);
PathRecord* path_FitCurve(const GrowArray* points, int mode, const int32_t* flags, int closed);
int         path_SmoothHandles(const float P[2], const float Q[2], const float N[2], float before[2],
                               float after[2]);
PathRecord* path_SplineFromPoints(const GrowArray* points, int smooth, int closed);
PathRecord* path_SplineFromPointsEnds(const GrowArray* points, int smooth, int start_at_first,
                                      int end_at_last);

// ---- path blending ----------------------------------------------------------------------
Ll2List*    path_BlendMulti(const PathRecord* a, const PathRecord* b, int16_t steps);
Ll2List*    path_Blend(const PathRecord* a, const PathRecord* b, int16_t steps);
PathRecord* path_Subdivide(const PathRecord* path, int extra);
int         path_MatchCounts(const PathRecord* shorter, const PathRecord* longer, PathRecord** out);
PathRecord* path_NextSubpath(const PathElement** cursor, uint32_t* index, uint32_t length);
int         path_AddElementCopy(PathRecord* path, const PathElement* e);
int         path_FreeList(Ll2List* list);

// ---- render cache ---------------------------------------------------------------------------
enum {
    RC_DIRTY = 0x1,
    RC_HILITE_ONLY = 0x2,
    RC_TRAP_ALWAYS = 0x4,
    RC_OUTLINE_TRAP = 0x100,
    RC_XFORM_LINEWEIGHT = 0x200,
    RC_CLIPPER = 0x400,
};

struct RenderCache {
    uint32_t flags;
    TrapList* fill;
    void* outline;          // TrapList* with RC_OUTLINE_TRAP, else TrajList*
    TrajList* hilite;
    float fx, fy;
};

int rcache_Build(RenderCache* c, const PathRecord* path, const float* matrix, const RenderAttrs* attrs);
int rcache_Reset(RenderCache* c);
int rcache_Clear(RenderCache* c);
int rcache_Free(RenderCache* c);
int rcache_Translate(RenderCache* c, float dx, float dy);
int rcache_BBox(const RenderCache* c, int32_t out[4]);
int rcache_HitTest(const RenderCache* c, void* unused, int16_t x, int16_t y, int16_t d);
int rcache_Copy(RenderCache* dst, const RenderCache* src);
int rcache_Clip(RenderCache* dst, const RenderCache* src, const RenderCache* clipper);
int rcache_Dump(FILE* stream, const RenderCache* c);

// A matrix usable as a transform: six finite numbers and a determinant
// that is neither 0 nor too small to invert.
int geo_MatrixUsable(const float m[6]);
