// glx_pathclip.h - the area two paths have in common (clipping of
// imported drawings to their programs' clip paths).
//
// Paths are arrays of elements in one coordinate space; a path's area is
// what filling it under its rule covers.  No port is involved.
#pragma once
#include <cstddef>
#include <cstdint>

enum { GLX_PATHEL_MOVE = 0, GLX_PATHEL_LINE = 1, GLX_PATHEL_CURVE = 2, GLX_PATHEL_CLOSE = 3 };

// One element: a curve's control points in pt[0..3], every end point in
// pt[4..5].
struct GlxPathEl {
    int32_t op;
    double pt[6];
};

// The area common to path a (filled under a_even_odd: 1 even-odd, 0
// non-zero) and path b (under b_even_odd), as a new array of elements
// (free it with std::free; null with count 0 when nothing is common) whose
// own rule is written to *out_even_odd.  Curves come out flattened.
// 0, or -1 on bad arguments, points that are not finite, or no memory.
int glx_PathIntersect(const GlxPathEl* a, size_t a_count, int a_even_odd, const GlxPathEl* b, size_t b_count,
                      int b_even_odd, GlxPathEl** out, size_t* out_count, int* out_even_odd);
