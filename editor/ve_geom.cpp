// ve_geom.cpp - the editor tools' geometry (see ve_geom.h).
#include "editor/ve_geom.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "drawing/dr_path.h"
#include "editor/ve_records.h"

namespace {

// Does the arithmetic for interactive editing: snapping to a grid or guides, constraining a
// dragged point, working out a transform and building paths. Nothing is remembered between calls;
// guides live in a VeGuides the caller holds, and the snapping and constraining functions change
// the caller's point in place. A transform is named by a type number, which some functions choose
// or narrow and ve_TransformParamsFor turns into scale, rotation, shear or move values. The path
// builders return a new path that the caller owns, or null after freeing a partial one.
bool near_zero(double v) { return std::fabs(v) <= 0.001; }

// Halves away from zero, as the program's integer conversion.
double nearest(double v) { return std::round(v); }

}  // namespace

// ---- grid ----------------------------------------------------------------

int ve_GridSnapPoint(const float grid[2], const float inverse[6], float point[2]) {
    // Moves the point to a grid intersection and returns 1 if both coordinates are within reach;
    // otherwise it returns 0 and leaves the point as it was.
    if (!grid || !inverse || !point) return 0;
    double gx = grid[0], gy = grid[1];
    // A spacing of 0 or less (or not a number) has no intersections: the
    // point stays where it is instead of becoming a quotient of zero.
    if (!(gx > 0) || !(gy > 0) || !std::isfinite(gx) || !std::isfinite(gy)) return 0;
    // With a spacing of 10, 23 goes to 20 and 25, a half, goes to 30.
    double qx = gx * nearest(point[0] / gx);
    double qy = gy * nearest(point[1] / gy);
    // Turns a reach of 8 units into the point's units through the inverse matrix. With inverse[0]
    // = 0.5 and inverse[2] = 0 the reach is 4, so 23 can snap to 20 but 25 cannot snap to 30.
    double t = std::fabs(8.0 * (double(inverse[0]) + double(inverse[2])));
    if (std::fabs(point[0] - qx) <= t && std::fabs(point[1] - qy) <= t) {
        point[0] = float(qx);
        point[1] = float(qy);
        return 1;
    }
    return 0;
}

// ---- guides ----------------------------------------------------------------

VeGuides* ve_GuidesNew() { return static_cast<VeGuides*>(std::calloc(1, sizeof(VeGuides))); }

// Releases both arrays and the record itself; null is accepted.
void ve_GuidesFree(VeGuides* g) {
    if (!g) return;
    std::free(g->x);
    std::free(g->y);
    std::free(g);
}

// Inserts a guide so that the positions stay in ascending order, and returns its index, or -1
// without guides or memory. Indices of the guides behind it rise by one.
int ve_GuideInsert(VeGuides* g, int vertical, float position) {
    if (!g) return -1;
    // References into the record, so the code below serves both axes and still updates the right
    // count, capacity and array. Vertical guides are stored by their x position.
    int32_t& cap = vertical ? g->x_capacity : g->y_capacity;
    int32_t& count = vertical ? g->x_count : g->y_count;
    float*& a = vertical ? g->x : g->y;
    if (count >= cap || !a) {
        // Grows by eight places. A missing array starts at eight whatever capacity is recorded.
        int32_t n = (a ? cap : 0) + 8;
        // Kept in a separate pointer, because a failed realloc leaves the old array valid and the
        // record must go on pointing to it.
        auto* grown = static_cast<float*>(std::realloc(a, size_t(n) * sizeof(float)));
        if (!grown) return -1;
        a = grown;
        cap = n;
    }
    int i = 0;
    while (i < count && a[i] <= position) i++;
    // An equal position goes behind the existing one: 5 put into 2, 5, 9 gets index 2, and one
    // value moves up.
    std::memmove(a + i + 1, a + i, size_t(count - i) * sizeof(float));
    a[i] = position;
    count++;
    return i;
}

int ve_GuideRemoveAt(VeGuides* g, int vertical, int index) {
    if (!g) return -1;
    int32_t& count = vertical ? g->x_count : g->y_count;
    float* a = vertical ? g->x : g->y;
    if (index < 0 || index >= count) return -1;
    // Closes the gap and keeps the order; for the last guide nothing is moved. The capacity is
    // kept for later insertions.
    std::memmove(a + index, a + index + 1, size_t(count - index - 1) * sizeof(float));
    count--;
    return 0;
}

// Returns the first guide closer than distance, which is the lowest position in reach and not
// necessarily the nearest one. A guide exactly at distance does not count.
int ve_GuideNear(const VeGuides* g, int vertical, float position, float distance) {
    if (!g) return -1;
    int32_t count = vertical ? g->x_count : g->y_count;
    const float* a = vertical ? g->x : g->y;
    for (int i = 0; i < count; i++)
        if (std::fabs(a[i] - position) < distance) return i;
    return -1;
}

// Finds the guide nearest to v within distance. The limit shrinks to each better match, so of two
// equally near guides the first stays; without a match out is not written.
static bool nearest_guide(const float* a, int32_t count, float v, float distance, float* out) {
    bool found = false;
    float best = distance;
    for (int i = 0; i < count; i++) {
        float d = std::fabs(a[i] - v);
        if (d < best) {
            best = d;
            *out = a[i];
            found = true;
        }
    }
    return found;
}

// The axes snap independently, so a point may take x from a guide and keep its own y, unlike on
// the grid.
void ve_GuideSnapPoint(const VeGuides* g, float distance, float point[2]) {
    if (!g || !point) return;
    float v;
    if (nearest_guide(g->x, g->x_count, point[0], distance, &v)) point[0] = v;
    if (nearest_guide(g->y, g->y_count, point[1], distance, &v)) point[1] = v;
}

// Finds the smallest signed shift that puts the lo or hi edge on a guide. With a guide at 100,
// edges 40 and 97 and a distance of 5, the shift is +3. On a tie the first one found stays.
static bool edge_offset(const float* a, int32_t count, float lo, float hi, float distance, float* out) {
    bool found = false;
    float best = distance;
    for (int i = 0; i < count; i++) {
        for (float edge : {lo, hi}) {
            float d = a[i] - edge;
            if (std::fabs(d) < best) {
                best = std::fabs(d);
                *out = d;
                found = true;
            }
        }
    }
    return found;
}

// Returns the shift for the whole rectangle and does not change it, so its size is kept. dx and dy
// must be valid pointers; an axis with no guide in reach gets 0, and the result is nonzero if
// either axis found one.
int ve_GuideSnapRect(const VeGuides* g, float distance, const float rect[4], float* dx, float* dy) {
    *dx = *dy = 0;
    if (!g || !rect) return 0;
    bool fx = edge_offset(g->x, g->x_count, rect[0], rect[2], distance, dx);
    bool fy = edge_offset(g->y, g->y_count, rect[1], rect[3], distance, dy);
    return fx || fy;
}

// ---- constraints --------------------------------------------------------------

void ve_ConstrainSquare(const float A[2], float Q[2]) {
    // The longer side is cut to the shorter one and keeps its direction: from A = (0, 0), Q = (10,
    // -4) becomes (4, -4).
    float dx = Q[0] - A[0], dy = Q[1] - A[1];
    float ax = std::fabs(dx), ay = std::fabs(dy);
    if (ax > ay) Q[0] = A[0] + std::copysign(ay, dx);
    else if (ay > ax) Q[1] = A[1] + std::copysign(ax, dy);
    else Q[0] = A[0] + std::copysign(ay, dx);
}

// Moves Q onto a line through A whose angle is a multiple of 22.5 degrees. For A = (0, 0) and Q =
// (10, 5) the angle of 26.6 degrees becomes 22.5, and Q becomes about (10, 4.14).
void ve_Constrain225(const float A[2], float Q[2]) {
    double dx = double(Q[0]) - A[0], dy = double(Q[1]) - A[1];
    // A point straight beside or above A is already on such a line.
    if (dx == 0 || dy == 0) return;
    const double step = M_PI / 8;
    double k = std::trunc(std::atan2(dy, dx) / step + 0.5);
    double a = k * step;
    // Flat lines keep x and compute y, steep ones keep y and compute x, so the correction stays
    // small and there is no division by a tangent of zero. The 1e-9 puts 45 and 135 degrees in the
    // first group despite rounding.
    if (std::fabs(a) <= M_PI / 4 + 1e-9 || std::fabs(a) >= 3 * M_PI / 4 - 1e-9)
        Q[1] = float(A[1] + dx * std::tan(a));
    else
        Q[0] = float(A[0] + dy / std::tan(a));
}

// ---- transform kinds -------------------------------------------------------------

int ve_XformClass(int32_t type, int32_t property_class) {
    // Scaling, shearing and composite transforms keep the class passed in; the other known types
    // give 1, and so does an unknown one after a message.
    switch (type) {
    case XF_SCALE_H: case XF_SCALE_V: case XF_SCALE:
    case XF_SHEAR_H: case XF_SHEAR_V: case XF_SHEAR:
    case XF_COMPOSITE:
        return property_class;
    case XF_SCALE_PROPORTIONAL: case XF_ROTATE: case XF_ROTATE_SCALE:
    case XF_MOVE_H: case XF_MOVE_V: case XF_MOVE: case XF_MOVE_DIAGONAL:
        return 1;
    default:
        std::fprintf(stderr, "bad transform type in qve_vr_xform_class\n");
        return 1;
    }
}

// Each family of types has its own flag bit, and a set bit turns the result to 0. Type 10 with
// flags 0x20 gives 0, with 0x40 it gives 1. Types outside the families give 1 whatever the flags.
int ve_PivotOnHandle(int32_t type, int32_t flags) {
    if (type >= 6 && type <= 9) return !(flags & 0x40);
    if (type == 10 || type == 11) return !(flags & 0x20);
    if (type >= 12 && type <= 14) return !(flags & 0x80);
    if (type >= 15 && type <= 17) return !(flags & 0x100);
    return 1;
}

int32_t ve_CornerToUniform(int32_t type, int32_t handle) {
    switch (handle) {
    // These are the handles that ve_HandleDragType lets scale on both axes; 5, 7, 9 and 11 change
    // one axis and keep their type here.
    case 2: case 3: case 4: case 6: case 8: case 10:
        if (type == XF_SCALE) return XF_SCALE_PROPORTIONAL;
        if (type == XF_ROTATE) return XF_ROTATE_SCALE;
        return type;
    default:
        return type;
    }
}

// Returns 0 for a tool that does not transform.
int32_t ve_ToolTransformType(int32_t tool) {
    switch (tool) {
    case 25: return XF_ROTATE;
    case 26: return XF_ROTATE_SCALE;
    case 30: return XF_SCALE;
    case 31: return XF_SCALE_H;
    case 32: return XF_SCALE_V;
    case 33: return XF_SCALE_PROPORTIONAL;
    case 34: return XF_SHEAR;
    case 35: return XF_SHEAR_V;
    case 36: return XF_SHEAR_H;
    default: return 0;
    }
}

// Groups the types in the same ranges as ve_PivotOnHandle, so a new type number has to be added in
// both.
int32_t ve_TransformUndoCode(int32_t type) {
    switch (type) {
    case 2: return EC_XF_OTHER;
    case 3: case 5: case 22: return EC_XF_GENERAL;
    case 6: case 7: case 8: case 9: return EC_SCALE;
    case 10: case 11: return EC_ROTATE;
    case 12: case 13: case 14: return EC_SHEAR;
    case 15: case 16: case 17: return EC_SKEW;
    case 18: case 19: case 20: case 21: return EC_MOVE;
    default: return EC_XF_GENERAL;
    }
}

int ve_TransformFollowsHandle(int32_t type) {
    switch (type) {
    // Types 10 and 11 share one calculation in ve_TransformParamsFor but differ here: 10 gives 0
    // and 11 gives 1.
    case 2: case 3: case 5: case 10: case 12: case 13: case 14: return 0;
    default: return 1;
    }
}

int32_t ve_TransformConstrain(int32_t type, int32_t modifiers, float x, float y, const float S[2]) {
    // Any one of the three modifier bits is enough to constrain.
    if (!(modifiers & 0x1c)) return type;
    // Compares the drag from S on both axes: from (0, 0) to (30, 10) a move becomes horizontal.
    // Equal distances count as vertical.
    bool wider = std::fabs(x - S[0]) > std::fabs(y - S[1]);
    switch (type) {
    case XF_SCALE: return XF_SCALE_PROPORTIONAL;
    case XF_SHEAR: return wider ? XF_SHEAR_H : XF_SHEAR_V;
    case XF_MOVE: return wider ? XF_MOVE_H : XF_MOVE_V;
    default: return type;
    }
}

// Derives the parameters that carry the old vector V0 to the new vector V; L0 is the length of V0.
// Returns 0 for an unknown type or for vectors too short to define the transform.
int ve_TransformParamsFor(int32_t type, const float V0[2], double L0, const float V[2], const float p[2],
                          const float S[2], TransformParams* params) {
    *params = TransformParams{};
    // Starts from the identity, so a case has to set just the values it changes.
    params->sx = params->sy = 1;
    params->cos = 1;
    switch (type) {
    case 6: case 7: case 8: case 9: {
        // V0 = (10, 20) and V = (15, 10) give the factors 1.5 and 0.5. Where the old component is
        // almost zero the factor is 1, since the quotient would be meaningless.
        double sx = std::fabs(V0[0]) > 0.001 ? V[0] / double(V0[0]) : 1;
        double sy = std::fabs(V0[1]) > 0.001 ? V[1] / double(V0[1]) : 1;
        // A factor near zero would flatten the object, and no later scaling could restore it.
        if (near_zero(sx) || near_zero(sy)) return 0;
        if (type == 9) {
            // Type 9 uses the smaller size on both axes but keeps the signs, so mirroring
            // survives: 1.5 and -0.5 become 0.5 and -0.5.
            double m = std::fmin(std::fabs(sx), std::fabs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        if (type == 6) sy = 1;
        if (type == 7) sx = 1;
        params->sx = float(sx);
        params->sy = float(sy);
        return 1;
    }
    case 10: case 11: {
        double L = std::hypot(double(V[0]), double(V[1]));
        if (near_zero(L0) || near_zero(L)) return 0;
        // The dot and cross products divided by both lengths are the cosine and sine of the turn,
        // so no angle is computed. V0 = (1, 0), L0 = 1 and V = (0, 2) give cosine 0, sine 1 and a
        // scale of 2.
        params->cos = float((V0[0] * double(V[0]) + V0[1] * double(V[1])) / (L0 * L));
        params->sin = float((V0[0] * double(V[1]) - V0[1] * double(V[0])) / (L0 * L));
        params->sx = params->sy = float(L / L0);
        return 1;
    }
    case 12: case 13: case 14:
        // Shear is the sideways shift for each unit of the other axis: V0 = (0, 10) and V = (5,
        // 10) give shx = 0.5. Type 12 shears along x alone, type 13 along y alone, and a component
        // near zero is not divided by.
        params->shx = (type == 13 || std::fabs(V0[1]) <= 0.001) ? 0 : float((V[0] - double(V0[0])) / V0[1]);
        params->shy = (type == 12 || std::fabs(V0[0]) <= 0.001) ? 0 : float((V[1] - double(V0[1])) / V0[0]);
        return 1;
    case 18: case 19: case 20: case 21: {
        float dx = V[0] - V0[0], dy = V[1] - V0[1];
        if (type == 18) dy = 0;
        if (type == 19) dx = 0;
        // Type 21 moves equally far on both axes, by the shorter of the two distances.
        if (type == 21) {
            float m = std::fabs(dx) < std::fabs(dy) ? dx : dy;
            dx = dy = m;
            bool right = p[0] > S[0], down = p[1] > S[1];
            if (right != down) {
                if (down) dy = -dy;
                else dx = -dx;
            }
        }
        params->dx = dx;
        params->dy = dy;
        return 1;
    }
    default:
        return 0;
    }
}

int32_t ve_HandleDragType(int32_t handle, int32_t property_flags) {
    switch (handle) {
    case 5: case 9: return XF_SCALE_V;
    case 7: case 11: return XF_SCALE_H;
    case 2: case 3: case 4: case 6: case 8: case 10:
        // The property bit forces equal scaling for these handles; the single-axis handles above
        // ignore it.
        return (property_flags & 0x1) ? XF_SCALE_PROPORTIONAL : XF_SCALE;
    default: return XF_SCALE;
    }
}

// ---- path tools ------------------------------------------------------------------

PathRecord* ve_SmoothCurve(const float (*P)[2], int n, int closed) {
    // Builds a smooth curve steered by the points in P. The capacity of n + 2 covers the start and
    // one curve for each point.
    if (!P || n < 1) return nullptr;
    PathRecord* path = path_New(unsigned(n + 2));
    if (!path) return nullptr;
    auto fail = [&]() -> PathRecord* {
        path_Free(path);
        return nullptr;
    };
    // Fewer than three points cannot bend a curve, so they give a single point or a straight line.
    if (n < 3) {
        if (path_AddElement(path, PATH_MOVETO, double(P[0][0]), double(P[0][1])) != 0) return fail();
        for (int i = 1; i < n; i++)
            if (path_AddElement(path, PATH_LINETO, double(P[i][0]), double(P[i][1])) != 0) return fail();
        if (closed && n > 1 && path_AddElement(path, PATH_CLOSEPATH) != 0) return fail();
        return path;
    }
    // Starting from the midpoint of a and b, these control points are the cubic form of a
    // quadratic curve pulled towards b. For a = 0, b = 6, c = 12 the curve starts at 3, has
    // controls 5 and 7 and ends at 9. Neighbouring curves meet on the line between two points and
    // share its direction there, so the join is smooth.
    auto segment = [&](const float* a, const float* b, const float* c, const float* end) {
        return path_AddElement(path, PATH_CURVETO, double(a[0] + 5 * b[0]) / 6, double(a[1] + 5 * b[1]) / 6,
                               double(5 * b[0] + c[0]) / 6, double(5 * b[1] + c[1]) / 6, double(end[0]),
                               double(end[1]));
    };
    if (!closed) {
        if (path_AddElement(path, PATH_MOVETO, double(P[0][0]), double(P[0][1])) != 0) return fail();
        for (int i = 0; i < n - 2; i++) {
            float mid[2] = {(P[i + 1][0] + P[i + 2][0]) / 2, (P[i + 1][1] + P[i + 2][1]) / 2};
            // An open curve starts in the first point and must end in the last one, not in a
            // midpoint. Four points give two curves, the second ending in P[3].
            const float* end = i == n - 3 ? P[n - 1] : mid;
            if (segment(P[i], P[i + 1], P[i + 2], end) != 0) return fail();
        }
        return path;
    }
    // A closed curve starts between the first two points. The last pass wraps round to b = P[0]
    // and c = P[1], so it ends exactly here and needs no closing element.
    float start[2] = {(P[0][0] + P[1][0]) / 2, (P[0][1] + P[1][1]) / 2};
    if (path_AddElement(path, PATH_MOVETO, double(start[0]), double(start[1])) != 0) return fail();
    for (int i = 0; i < n; i++) {
        const float* a = P[i];
        const float* b = P[(i + 1) % n];
        const float* c = P[(i + 2) % n];
        float mid[2] = {(b[0] + c[0]) / 2, (b[1] + c[1]) / 2};
        if (segment(a, b, c, mid) != 0) return fail();
    }
    return path;
}

// Walks round a regular polygon with centre M and first corner Q, one side at a time. Fewer than
// three corners give null.
PathRecord* ve_RegularPolygon(const float M[2], const float Q[2], int n) {
    if (n < 3) return nullptr;
    PathRecord* path = path_New(unsigned(n + 2));
    if (!path) return nullptr;
    double step = 2 * M_PI / n;
    double r = std::hypot(double(Q[0]) - M[0], double(Q[1]) - M[1]);
    // Length of a side as a chord of the circle: a square with radius 1 has 2 * sin(45 degrees) =
    // 1.414.
    double side = 2 * r * std::sin(step / 2);
    double w = std::atan2(double(Q[1]) - M[1], double(Q[0]) - M[0]);
    // Direction of the first side: the radius turned by 90 degrees plus half a step. For a square
    // with Q = (1, 0) around the origin that is 135 degrees, which leads to the next corner (0,
    // 1).
    double d = step / 2 + w + M_PI / 2;
    double x = Q[0], y = Q[1];
    int rc = path_AddElement(path, PATH_MOVETO, x, y);
    // Draws n - 1 sides; the closing element supplies the last, so rounding errors in the sum
    // cannot leave a gap.
    for (int i = 0; rc == 0 && i < n - 1; i++, d += step) {
        x += side * std::cos(d);
        y += side * std::sin(d);
        rc = path_AddElement(path, PATH_LINETO, x, y);
    }
    if (rc == 0) rc = path_AddElement(path, PATH_CLOSEPATH);
    if (rc != 0) {
        path_Free(path);
        return nullptr;
    }
    return path;
}

// Builds a short path of the segments that meet at element i, for showing what moves with that
// point. For a closed triangle A, B, C, index 2 gives B to C to A, and index 0 gives C to A to B.
PathRecord* ve_PointPreview(const PathRecord* path, int i) {
    if (!path || i < 0 || uint32_t(i) >= path->length) return nullptr;
    const PathElement* e = path->elements;
    int n = int(path->length);
    // A closing element has no point of its own.
    if (e[i].type == PATH_CLOSEPATH) return nullptr;
    PathRecord* out = path_New(4);
    if (!out) return nullptr;
    // Copies an element whole, so a curve keeps its control points, and makes room first if the
    // path is full.
    auto copy = [&](const PathElement& el) {
        if (out->length >= out->capacity && path_Grow(out, 2) != 0) return -1;
        out->elements[out->length++] = el;
        return 0;
    };
    int rc = 0;
    bool closed = n >= 3 && e[n - 1].type == PATH_CLOSEPATH;
    if (i == 0) {
        if (closed) {
            // In a closed path the point before the first is the last one ahead of the closing
            // element, and the closing line between them is drawn as an ordinary line.
            rc = path_AddElement(out, PATH_MOVETO, double(e[n - 2].x), double(e[n - 2].y));
            if (rc == 0) rc = path_AddElement(out, PATH_LINETO, double(e[0].x), double(e[0].y));
            if (rc == 0 && n > 1 && e[1].type != PATH_CLOSEPATH) rc = copy(e[1]);
        } else {
            rc = copy(e[0]);
            if (rc == 0 && n > 1) rc = copy(e[1]);
        }
    } else {
        // A segment starts where the previous element ends, so that point becomes the start of the
        // preview.
        rc = path_AddElement(out, PATH_MOVETO, double(e[i - 1].x), double(e[i - 1].y));
        if (rc == 0) rc = copy(e[i]);
        if (rc == 0 && i + 1 < n) {
            // At the last point of a closed path the next segment is the closing line, which
            // returns to the first point. A following element that starts a new subpath adds
            // nothing.
            if (e[i + 1].type == PATH_CLOSEPATH && i + 1 == n - 1)
                rc = path_AddElement(out, PATH_LINETO, double(e[0].x), double(e[0].y));
            else if (e[i + 1].type != PATH_MOVETO && e[i + 1].type != PATH_CLOSEPATH)
                rc = copy(e[i + 1]);
        }
    }
    if (rc != 0) {
        path_Free(out);
        return nullptr;
    }
    return out;
}
