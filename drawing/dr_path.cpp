// dr_path.cpp - the path library (see dr_path.h).
//
// A path that fills up grows by half its size (at least 5 elements), so a
// path built an element at a time is copied a logarithmic number of times,
// not once every few elements; constructions that know their size allocate
// it up front.  Every construction that fails half-way releases
// what it built and returns null: a path is never handed back partly built.
#include "drawing/dr_path.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/array.h"
#include "kit/glx.h"

namespace {

// Builds, edits and tests paths held as growable arrays of moveto, lineto, curveto and closepath
// elements. The path_AddElement overloads lead to add_element, which makes room, applies the rules
// of the element type and writes through push. Arcs are built from cubic pieces, and path_Flatten
// turns curves into linetos by recursive halving, each flat piece coming back through a callback.
// Growth can move the element array, so a pointer to an element must not be kept across a call
// that adds one. The caller releases returned paths with path_Free.
constexpr double kPi = 3.14159265358979323846;
// This is 4/3 * (sqrt(2) - 1), the handle length that makes one cubic follow a quarter of a unit
// circle and meet it again at its midpoint.
constexpr double kArcK = 0.552284749;

// path_New repeats this limit as a literal, so the two must be changed together.
constexpr uint32_t kMaxElements = 1u << 26;

// Room for one more element: half as much again (at least 5), or what is
// left below the limit.
int grow_for_one(PathRecord* p) {
    if (p->length < p->capacity) return 0;
    // A capacity of 8 grows by 5 to 13, and one of 100 grows by 50 to 150.
    uint32_t step = std::max<uint32_t>(5, p->capacity / 2);
    // At the limit itself the step is deliberately not cut to 0: path_Grow would accept 0 and
    // report success without new room, and push would then write past the array. The uncut step
    // makes path_Grow refuse.
    if (p->capacity < kMaxElements && step > kMaxElements - p->capacity) step = kMaxElements - p->capacity;
    return path_Grow(p, int(step));
}

PathElement* push(PathRecord* p, int32_t type) {
    if (grow_for_one(p) != 0) return nullptr;
    PathElement* e = &p->elements[p->length++];
    // Clearing the whole element leaves the control points of anything but a curve at zero.
    std::memset(e, 0, sizeof *e);
    e->type = type;
    return e;
}

}  // namespace

// A request for 0 elements still allocates one, so a new path has an element array even while its
// length is 0.
PathRecord* path_New(unsigned n) {
    if (n < 1) n = 1;
    if (n > (1u << 26)) return nullptr;
    auto* p = static_cast<PathRecord*>(glx_MemTryAllocZeroed(sizeof(PathRecord)));
    if (!p) return nullptr;
    p->elements = static_cast<PathElement*>(glx_MemTryAllocZeroed(sizeof(PathElement) * n));
    if (!p->elements) {
        glx_MemFree(p);
        return nullptr;
    }
    p->capacity = n;
    p->length = 0;
    return p;
}

int path_Free(PathRecord* path) {
    if (!path) return 0;
    glx_MemFree(path->elements);
    glx_MemFree(path);
    return 0;
}

// The copy has room for the source's length, not its capacity, so the first element added to it
// normally makes it grow.
PathRecord* path_Copy(const PathRecord* path) {
    if (!path) return nullptr;
    PathRecord* c = path_New(path->length);
    if (!c) return nullptr;
    if (path->length) std::memcpy(c->elements, path->elements, sizeof(PathElement) * path->length);
    c->length = path->length;
    return c;
}

// Here n is added to the capacity, not to the length, and the length stays as it was.
int path_Grow(PathRecord* path, int n) {
    if (!path || n < 0) return -1;
    // The sum is taken in 64 bits so that it cannot wrap before it is compared with the limit.
    uint64_t cap = uint64_t(path->capacity) + uint64_t(n);
    if (cap > kMaxElements) return -1;
    if (cap == 0) cap = 1;
    void* e = glx_MemTryRealloc(path->elements, sizeof(PathElement) * cap);
    // The fields change only after the reallocation has succeeded, so a failed growth leaves the
    // path with its old array and capacity.
    if (!e) return -1;
    path->elements = static_cast<PathElement*>(e);
    if (cap > path->capacity)
        std::memset(path->elements + path->capacity, 0,
                    sizeof(PathElement) * (cap - path->capacity));
    path->capacity = uint32_t(cap);
    return 0;
}

namespace {

// Adds an element of `type` from the `given` coordinates in v (0, 2 or 6;
// the rest zero); -1 when the type needs more than were given.
int add_element(PathRecord* path, int type, const double v[6], int given) {
    if (!path) return -1;
    // A lineto or moveto given no coordinates is refused here instead of landing at 0, 0. Unknown
    // types need nothing at this point and are refused by the switch.
    int needed = type == PATH_CURVETO ? 6 : (type == PATH_MOVETO || type == PATH_LINETO) ? 2 : 0;
    if (given < needed) return -1;

    // Growing first (as the algorithm says) keeps a full path growable
    // even when the element turns out to replace the last one.
    if (grow_for_one(path) != 0) return -1;
    // Taken after the growth, which may have moved the array. The growth also guarantees a free
    // slot, so push does not move it again while last is in use.
    PathElement* last = path->length ? &path->elements[path->length - 1] : nullptr;
    switch (type) {
    case PATH_MOVETO:
        // A moveto directly after another replaces it: moveto 0, 0 then moveto 5, 5 leaves one
        // element at 5, 5.
        if (last && last->type == PATH_MOVETO) {
            last->x = float(v[0]);
            last->y = float(v[1]);
            return 0;
        } else {
            PathElement* e = push(path, PATH_MOVETO);
            if (!e) return -1;
            e->x = float(v[0]);
            e->y = float(v[1]);
            return 0;
        }
    case PATH_LINETO: {
        // A line needs a current point, so it cannot open a path. It may follow a closepath, which
        // carries the point where its subpath began.
        if (!last) return -1;
        PathElement* e = push(path, PATH_LINETO);
        if (!e) return -1;
        e->x = float(v[0]);
        e->y = float(v[1]);
        return 0;
    }
    case PATH_CURVETO: {
        if (!last) return -1;
        PathElement* e = push(path, PATH_CURVETO);
        if (!e) return -1;
        e->x1 = float(v[0]);
        e->y1 = float(v[1]);
        e->x2 = float(v[2]);
        e->y2 = float(v[3]);
        e->x = float(v[4]);
        e->y = float(v[5]);
        return 0;
    }
    case PATH_CLOSEPATH: {
        // Closing an empty or already closed path succeeds and adds nothing.
        if (!last || last->type == PATH_CLOSEPATH) return 0;
        uint32_t i = path->length - 1;
        // Finds the start of the open subpath. A closepath ends the search too, because drawing
        // after it goes on from the point it stores: in moveto 0, 0, lineto 10, 0, closepath,
        // lineto 5, 5, closepath, the second closepath also gets 0, 0.
        while (i > 0 && path->elements[i].type != PATH_MOVETO &&
               path->elements[i].type != PATH_CLOSEPATH)
            i--;
        float sx = path->elements[i].x, sy = path->elements[i].y;
        PathElement* e = push(path, PATH_CLOSEPATH);
        if (!e) return -1;
        e->x = sx;
        e->y = sy;
        return 0;
    }
    default:
        return -1;
    }
}

}  // namespace

// Without coordinates, closepath is the one type that can succeed.
int path_AddElement(PathRecord* path, int type) {
    const double v[6] = {0, 0, 0, 0, 0, 0};
    return add_element(path, type, v, 0);
}

int path_AddElement(PathRecord* path, int type, double x, double y) {
    const double v[6] = {x, y, 0, 0, 0, 0};
    return add_element(path, type, v, 2);
}

// A moveto or lineto passed through this overload uses the first pair, x1 and y1, while a curve
// ends at the last pair.
int path_AddElement(PathRecord* path, int type, double x1, double y1, double x2, double y2, double x3,
                    double y3) {
    const double v[6] = {x1, y1, x2, y2, x3, y3};
    return add_element(path, type, v, 6);
}

// Elements are copied as they are, without the rules of add_element, so a moveto at the end of dst
// followed by one at the start of src stays as two. A path may be appended to itself, since
// src->elements is read after the growth.
int path_Append(PathRecord* dst, const PathRecord* src) {
    if (!dst || !src) return -1;
    if (src->length == 0) return 0;
    uint32_t room = dst->capacity - dst->length;
    // Grows by just the shortfall: length 6 of 8 with 5 more to add leaves room for 2, so the
    // capacity rises by 3 to 11.
    if (room < src->length && path_Grow(dst, int(src->length - room)) != 0) return -1;
    std::memcpy(dst->elements + dst->length, src->elements, sizeof(PathElement) * src->length);
    dst->length += src->length;
    return 0;
}

int path_HasCurves(const PathRecord* path) {
    if (!path) return 0;
    for (uint32_t i = 0; i < path->length; i++)
        if (path->elements[i].type == PATH_CURVETO) return 1;
    return 0;
}

// The result is min x, min y, max x, max y. An empty or null path gives four zeros, the same as a
// lone point at the origin.
int path_BBox(const PathRecord* path, float out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    if (!path || path->length == 0) return 0;
    float x0 = path->elements[0].x, y0 = path->elements[0].y, x1 = x0, y1 = y0;
    auto widen = [&](float x, float y) {
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
    };
    for (uint32_t i = 0; i < path->length; i++) {
        const PathElement& e = path->elements[i];
        widen(e.x, e.y);
        // Control points count too, so the box encloses the curve but can be larger. A curve from
        // 0, 0 to 10, 0 with controls 0, 10 and 10, 10 rises to 7.5, yet the box reaches 10.
        if (e.type == PATH_CURVETO) {
            widen(e.x1, e.y1);
            widen(e.x2, e.y2);
        }
    }
    out[0] = x0;
    out[1] = y0;
    out[2] = x1;
    out[3] = y1;
    return 0;
}

PathRecord* path_Transform(const PathRecord* path, const float m[6]) {
    if (!path) return nullptr;
    PathRecord* c = path_Copy(path);
    if (!c) return nullptr;
    auto map = [&](float& x, float& y) {
        // Both results are worked out before x is overwritten, since the new y needs the old x.
        // m[4] and m[5] are the shift, so 1, 0, 0, 1, 5, 7 moves the path by 5, 7.
        float nx = m[0] * x + m[2] * y + m[4];
        float ny = m[1] * x + m[3] * y + m[5];
        x = nx;
        y = ny;
    };
    for (uint32_t i = 0; i < c->length; i++) {
        PathElement& e = c->elements[i];
        map(e.x, e.y);
        if (e.type == PATH_CURVETO) {
            map(e.x1, e.y1);
            map(e.x2, e.y2);
        }
    }
    return c;
}

int path_Translate(PathRecord* path, float dx, float dy) {
    if (!path) return -1;
    for (uint32_t i = 0; i < path->length; i++) {
        PathElement& e = path->elements[i];
        e.x += dx;
        e.y += dy;
        // Control points move for curves alone; in the other elements they are unused and keep
        // their values.
        if (e.type == PATH_CURVETO) {
            e.x1 += dx;
            e.y1 += dy;
            e.x2 += dx;
            e.y2 += dy;
        }
    }
    return 0;
}

// Accepts upright rectangles only, with or without the final closepath, and compares floats
// exactly, so a rotated one or one with a rounding difference in a corner gives 0.
int path_IsRectangle(const PathRecord* path) {
    if (!path) return 0;
    if (path->length != 4 && !(path->length == 5 && path->elements[4].type == PATH_CLOSEPATH))
        return 0;
    if (path_HasCurves(path)) return 0;
    const PathElement* p = path->elements;
    // This line takes a first side that runs horizontally, as path_NewRect makes it; the next
    // takes a first side that runs vertically.
    if (p[1].y == p[0].y && p[2].y == p[3].y && p[3].x == p[0].x && p[2].x == p[1].x) return 1;
    if (p[1].x == p[0].x && p[3].x == p[2].x && p[3].y == p[0].y && p[2].y == p[1].y) return 1;
    return 0;
}

// r holds two opposite corners, which are not sorted. The five elements exactly fill the
// allocation, so nothing grows here.
PathRecord* path_NewRect(const float r[4]) {
    PathRecord* p = path_New(5);
    if (!p) return nullptr;
    if (path_AddElement(p, PATH_MOVETO, double(r[0]), double(r[1])) ||
        path_AddElement(p, PATH_LINETO, double(r[2]), double(r[1])) ||
        path_AddElement(p, PATH_LINETO, double(r[2]), double(r[3])) ||
        path_AddElement(p, PATH_LINETO, double(r[0]), double(r[3])) ||
        path_AddElement(p, PATH_CLOSEPATH)) {
        path_Free(p);
        return nullptr;
    }
    return p;
}

PathRecord* path_FromPoints(const GrowArray* points, int closed) {
    uint32_t n = array_count(points);
    // Only the first two floats of each array element are read as x and y, so larger records that
    // begin with a point also work.
    if (n == 0 || points->elem_size < 2 * sizeof(float)) return nullptr;
    PathRecord* p = path_New(unsigned(closed ? n + 1 : n));
    if (!p) return nullptr;
    for (uint32_t i = 0; i < n; i++) {
        const float* pt = static_cast<const float*>(array_at(points, i));
        if (path_AddElement(p, i == 0 ? PATH_MOVETO : PATH_LINETO, double(pt[0]), double(pt[1]))) {
            path_Free(p);
            return nullptr;
        }
    }
    if (closed && path_AddElement(p, PATH_CLOSEPATH)) {
        path_Free(p);
        return nullptr;
    }
    return p;
}

namespace {
// The flattened copy's element array grows by doubling, so that long
// flattened curves are not copied over and over while they grow.
int flatten_piece(float, float, float x1, float y1, void* ctx) {
    auto* p = static_cast<PathRecord*>(ctx);
    // Growing while one slot is still free keeps the smaller steps of add_element from taking
    // over. The start of the piece can be ignored, because the path already ends there.
    if (p->length + 1 >= p->capacity && path_Grow(p, int(p->capacity < 8 ? 8 : p->capacity)) != 0) return -1;
    return path_AddElement(p, PATH_LINETO, double(x1), double(y1));
}
}  // namespace

PathRecord* path_Flatten(const PathRecord* path, float flatness) {
    if (!path) return nullptr;
    PathRecord* p = path_New(path->length * 4 + 8);
    if (!p) return nullptr;
    for (uint32_t i = 0; i < path->length; i++) {
        const PathElement& e = path->elements[i];
        int rc;
        if (p->length + 1 >= p->capacity && path_Grow(p, int(p->capacity)) != 0) rc = -1;
        else if (e.type == PATH_CURVETO) {
            // A curve starts where the previous element ended; for a closepath that is the start
            // of its subpath. A path that opens with a curve fails, since its first piece would be
            // a lineto on an empty path.
            float px = i ? path->elements[i - 1].x : 0, py = i ? path->elements[i - 1].y : 0;
            rc = path_FlattenCurve(px, py, e.x1, e.y1, e.x2, e.y2, e.x, e.y, flatness,
                                   flatten_piece, p);
        } else if (e.type == PATH_CLOSEPATH) {
            rc = path_AddElement(p, PATH_CLOSEPATH);
        } else {
            rc = path_AddElement(p, e.type, double(e.x), double(e.y));
        }
        if (rc) {
            path_Free(p);
            return nullptr;
        }
    }
    return p;
}

int path_FlattenCurve(float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                      float y3, float flatness, PathSegmentFn fn, void* ctx) {
    // A flatness that is not a number, or one far finer than the curve's
    // size, would subdivide without useful end: the flatness is kept to at
    // least the curve's extent / 65536, which bounds a curve to a few
    // hundred pieces however large its coordinates.
    double f = std::isfinite(flatness) && flatness > 0 ? double(flatness) : 1.0;
    double lo_x = std::min({x0, x1, x2, x3}), hi_x = std::max({x0, x1, x2, x3});
    double lo_y = std::min({y0, y1, y2, y3}), hi_y = std::max({y0, y1, y2, y3});
    double extent = std::max(hi_x - lo_x, hi_y - lo_y);
    // A curve 655360 units wide asked for at flatness 1 is flattened at 10 instead.
    if (std::isfinite(extent)) f = std::max(f, extent / 65536.0);
    // The tolerance is squared because the subdivision compares squared distances; the small
    // addition keeps it above zero for very fine flatness values.
    double t = f * f + 0.0001;
    return path_SubdivideCurve(x0, y0, x1, y1, x2, y2, x3, y3, t, fn, ctx);
}

int path_SubdivideCurve(float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                        float y3, double t, PathSegmentFn fn, void* ctx) {
    // Coordinates must be finite; a non-finite curve would never become
    // flat, so it is refused instead of recursing without end.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
        !std::isfinite(x2) || !std::isfinite(y2) || !std::isfinite(x3) || !std::isfinite(y3))
        return -1;
    double dx = double(x3) - x0, dy = double(y3) - y0;
    double l2 = dx * dx + dy * dy;
    bool flat;
    if (std::fabs(l2) > 0.0001) {
        // The cross product is the control point's distance from the chord times the chord's
        // length, so comparing its square with t * l2 avoids a division and a root. For chord 0, 0
        // to 10, 0 and control 3, 2 it is -20: 400 against 100 * t, that is, a squared distance of
        // 4.
        double e1 = (double(x1) - x0) * dy - (double(y1) - y0) * dx;
        double e2 = (double(x2) - x0) * dy - (double(y2) - y0) * dx;
        flat = e1 * e1 <= t * l2 && e2 * e2 <= t * l2;
    } else {
        // With its ends almost together the chord has no usable direction, so the control points
        // are measured from the start point. A closed loop is thereby still split.
        double c1 = (double(x1) - x0) * (double(x1) - x0) + (double(y1) - y0) * (double(y1) - y0);
        double c2 = (double(x2) - x0) * (double(x2) - x0) + (double(y2) - y0) * (double(y2) - y0);
        flat = c1 <= t && c2 <= t;
    }
    if (!flat) {
        // Halves that no longer shrink in float precision are flat enough.
        float mx = float((double(x0) + 3.0 * x1 + 3.0 * x2 + x3) / 8.0);
        float my = float((double(y0) + 3.0 * y1 + 3.0 * y2 + y3) / 8.0);
        if ((mx == x0 && my == y0) || (mx == x3 && my == y3)) flat = true;
    }
    // A flat piece passes on the callback's own result, while a split curve turns a failure into
    // -1, so callers should test for non-zero.
    if (flat) return fn(x0, y0, x3, y3, ctx);
    // Halves the curve at its middle parameter. Both halves get the same rounded mx, my, so the
    // pieces join exactly; controls 0, 10 and 10, 10 between 0, 0 and 10, 0 give the midpoint 5,
    // 7.5.
    float mx = float((double(x0) + 3.0 * x1 + 3.0 * x2 + x3) / 8.0);
    float my = float((double(y0) + 3.0 * y1 + 3.0 * y2 + y3) / 8.0);
    float ax1 = float((double(x0) + x1) / 2), ay1 = float((double(y0) + y1) / 2);
    float ax2 = float((double(x0) + 2.0 * x1 + x2) / 4), ay2 = float((double(y0) + 2.0 * y1 + y2) / 4);
    float bx1 = float((double(x1) + 2.0 * x2 + x3) / 4), by1 = float((double(y1) + 2.0 * y2 + y3) / 4);
    float bx2 = float((double(x2) + x3) / 2), by2 = float((double(y2) + y3) / 2);
    // The first half must go first: pieces reach fn in order from start to end, and flatten_piece
    // relies on that.
    if (path_SubdivideCurve(x0, y0, ax1, ay1, ax2, ay2, mx, my, t, fn, ctx)) return -1;
    if (path_SubdivideCurve(mx, my, bx1, by1, bx2, by2, x3, y3, t, fn, ctx)) return -1;
    return 0;
}

namespace {

// Clears the small remainder left by adding or taking away a turn. Without it a counter-clockwise
// arc from 0 to -0.000005 would become almost a full circle instead of nothing.
float snap0(float a) { return std::fabs(a) < 0.00001f ? 0.0f : a; }

// The handles lie along the tangents at both ends. About the origin with r = 1, a = 0 and ccw, the
// curve runs from 1, 0 through controls near 1, 0.552 and 0.552, 1 to 0, 1.
int add_quarter(PathRecord* p, bool first, double cx, double cy, double r, double a, bool ccw) {
    double sx = cx + r * std::cos(a), sy = cy + r * std::sin(a);
    double b = ccw ? a + kPi / 2 : a - kPi / 2;
    double ex = cx + r * std::cos(b), ey = cy + r * std::sin(b);
    double c1x, c1y, c2x, c2y;
    if (ccw) {
        c1x = sx + kArcK * r * -std::sin(a);
        c1y = sy + kArcK * r * std::cos(a);
        c2x = ex + kArcK * r * std::sin(b);
        c2y = ey + kArcK * r * -std::cos(b);
    } else {
        c1x = sx + kArcK * r * std::sin(a);
        c1y = sy + kArcK * r * -std::cos(a);
        c2x = ex + kArcK * r * -std::sin(b);
        c2y = ey + kArcK * r * std::cos(b);
    }
    if (first && path_AddElement(p, PATH_MOVETO, sx, sy)) return -1;
    return path_AddElement(p, PATH_CURVETO, c1x, c1y, c2x, c2y, ex, ey);
}

// 1 added, 0 nothing added, -1 failure.
int add_partial(PathRecord* p, bool first, double cx, double cy, double r, double a, double b,
                bool ccw) {
    double d = b - a;
    double h = std::fabs(3.0 * (1.0 - std::cos(d)));
    // Keeps the division below away from zero; remainders under about 0.008 radians are dropped.
    if (h <= 0.0001) return 0;
    // This equals 4/3 * r * tan(|d| / 4) for a piece under a quarter turn, and at a quarter turn
    // it gives kArcK * r. The absolute value keeps it positive for clockwise arcs, whose direction
    // is handled by the signs below.
    double l = std::fabs(8.0 * r * (std::sin(d / 2) - std::sin(d) / 2)) / h;
    double sx = cx + r * std::cos(a), sy = cy + r * std::sin(a);
    double ex = cx + r * std::cos(b), ey = cy + r * std::sin(b);
    double c1x, c1y, c2x, c2y;
    if (ccw) {
        c1x = sx + l * -std::sin(a);
        c1y = sy + l * std::cos(a);
        c2x = ex + l * std::sin(b);
        c2y = ey + l * -std::cos(b);
    } else {
        c1x = sx + l * std::sin(a);
        c1y = sy + l * -std::cos(a);
        c2x = ex + l * -std::sin(b);
        c2y = ey + l * std::cos(b);
    }
    if (first && path_AddElement(p, PATH_MOVETO, sx, sy)) return -1;
    return path_AddElement(p, PATH_CURVETO, c1x, c1y, c2x, c2y, ex, ey) ? -1 : 1;
}

}  // namespace

PathRecord* path_NewArc(float cx, float cy, float r, float a0, float a1, int ccw) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r) || !std::isfinite(a0) ||
        !std::isfinite(a1))
        return nullptr;
    PathRecord* p = path_New(4);
    if (!p) return nullptr;
    a0 = snap0(a0);
    a1 = snap0(a1);
    const float two_pi = float(2 * kPi);
    // Bounded: a sweep of more than a few turns of float angles is clamped
    // by the loop guard below rather than spinning on huge values.
    int guard = 0;
    // Brings a1 to the side of a0 that the direction calls for: counter-clockwise from 3 to 1
    // becomes 3 to about 7.283, which is two quarters and a rest of about 1.142.
    if (ccw) {
        while (a1 < a0 && guard++ < 1000) a1 = snap0(a1 + two_pi);
    } else {
        while (a1 > a0 && guard++ < 1000) a1 = snap0(a1 - two_pi);
    }
    // Kept as a float so that a full turn of float(2 * kPi), slightly more than 2 pi, rounds to
    // exactly 4 quarters and needs no partial piece.
    float q = float(std::fabs(double(a1) - double(a0)) * 2.0 / kPi);
    int n = int(std::floor(q));
    if (n > 4000) n = 4000;
    bool first = true;
    for (int i = 0; i < n; i++) {
        // Each start angle is worked out from a0 and not from the previous quarter, so rounding
        // errors do not add up.
        double a = ccw ? double(a0) + i * kPi / 2 : double(a0) - i * kPi / 2;
        if (add_quarter(p, first, cx, cy, r, a, ccw)) {
            path_Free(p);
            return nullptr;
        }
        first = false;
    }
    if (float(n) != q) {
        double a = ccw ? double(a0) + n * kPi / 2 : double(a0) - n * kPi / 2;
        int rc = add_partial(p, first, cx, cy, r, a, a1, ccw);
        if (rc < 0) {
            path_Free(p);
            return nullptr;
        }
        if (rc > 0) first = false;
    }
    // An arc with no sweep still yields a moveto at its start point, so a returned path has at
    // least one element; path_AppendArc depends on this when it changes element 0.
    if (first &&
        path_AddElement(p, PATH_MOVETO, double(cx) + r * std::cos(double(a0)),
                        double(cy) + r * std::sin(double(a0)))) {
        path_Free(p);
        return nullptr;
    }
    return p;
}

int path_AppendArc(PathRecord* path, float cx, float cy, float r, float a0, float a1, int ccw,
                   int new_subpath) {
    if (!path) return -1;
    // The arc is built on its own first, so a failure there leaves the target path unchanged.
    PathRecord* arc = path_NewArc(cx, cy, r, a0, a1, ccw);
    if (!arc) return -1;
    if (!new_subpath) {
        // The arc continues the current subpath: the target must accept a
        // lineto (it is not empty), and the arc's moveto becomes a lineto.
        if (path->length == 0) {
            path_Free(arc);
            return -1;
        }
        arc->elements[0].type = PATH_LINETO;
    }
    int rc = path_Append(path, arc);
    path_Free(arc);
    return rc ? -1 : 0;
}

int path_IsSound(const PathRecord* path) {
    if (!path) return 1;
    // The length and the array are checked before the loop reads any element. A null path counts
    // as sound.
    if (path->length > path->capacity) return 0;
    if (path->length && !path->elements) return 0;
    for (uint32_t i = 0; i < path->length; i++) {
        const PathElement& e = path->elements[i];
        if (e.type < 1 || e.type > 4) return 0;
        if (i == 0 && e.type != PATH_MOVETO) return 0;
        if (!std::isfinite(e.x) || !std::isfinite(e.y)) return 0;
        if (e.type == PATH_CURVETO &&
            (!std::isfinite(e.x1) || !std::isfinite(e.y1) || !std::isfinite(e.x2) ||
             !std::isfinite(e.y2)))
            return 0;
    }
    return 1;
}

int path_Equal(const PathRecord* a, const PathRecord* b) {
    if (a == b) return 1;
    if (!a || !b || a->length != b->length) return 0;
    for (uint32_t i = 0; i < a->length; i++) {
        const PathElement& e = a->elements[i];
        const PathElement& f = b->elements[i];
        // Coordinates must match exactly, and control points matter for curves alone. Capacity is
        // ignored, so a path equals its path_Copy unless it holds a NaN.
        if (e.type != f.type || e.x != f.x || e.y != f.y) return 0;
        if (e.type == PATH_CURVETO && (e.x1 != f.x1 || e.y1 != f.y1 || e.x2 != f.x2 || e.y2 != f.y2))
            return 0;
    }
    return 1;
}
