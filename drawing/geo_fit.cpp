// geo_fit.cpp - paths from point lists (thinning in a tolerance corridor,
// Bezier fitting with tangents from the neighbouring points, quadratic
// B-spline smoothing) and path blending (subpaths paired, brought to equal
// element counts, interpolated at evenly spaced fractions); see geo.h.
//
// Point lists are GrowArrays of (x, y) float pairs.  The thinning writes a
// straightness flag for every kept point, the final one included (computed
// against the line from the last anchor like the others), so the fitting
// never reads an unset flag.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/array.h"
#include "core/ll2.h"
#include "drawing/dr_path.h"
#include "drawing/geo.h"
#include "drawing/geo_internal.h"

namespace {

// Turns point lists into paths and makes the steps between two paths. path_FitPoints thins its
// points in place, recording which stretches are straight, and then joins them with lines or fits
// curves whose handles come from path_SmoothHandles. The spline functions instead treat the points
// as controls that the curve mostly passes by. For blending, path_BlendMulti pairs subpaths in
// order, path_Blend subdivides the one with fewer elements until both match and interpolates
// element by element, and the results are regrouped into one path per step.
constexpr double kPi = 3.14159265358979323846;

// Work is done in doubles; the arrays and path elements are converted from and to float at the
// edges.
struct V {
    double x, y;
};
V at(const GrowArray* a, uint32_t i) {
    const float* p = static_cast<const float*>(array_at(a, i));
    return {p[0], p[1]};
}
void put(GrowArray* a, uint32_t i, V v) {
    float* p = static_cast<float*>(array_at(a, i));
    p[0] = float(v.x);
    p[1] = float(v.y);
}

// Gives the two points beside A, square to the direction from A to B. With A = (0,0), B = (10,0)
// and both tolerances 2 they are (0,-2) and (0,2). When A and B coincide, both are A.
void offset_pair(V A, V B, double tx, double ty, V* o1, V* o2) {
    double dx = B.x - A.x, dy = B.y - A.y, l = std::sqrt(dx * dx + dy * dy);
    double ux = 0, uy = 0;
    if (l >= 1e-10) ux = dx / l, uy = dy / l;
    *o1 = {A.x + uy * ty, A.y - ux * tx};
    *o2 = {A.x - uy * ty, A.y + ux * tx};
}

// Signed angle from v to w in degrees, positive when turning from the x axis towards the y axis:
// (1,0) to (0,1) gives 90. Vectors too short to have a direction give 0.
double angle(V v, V w) {
    auto tiny = [](V a) { return std::fabs(a.x) <= 0.00001 && std::fabs(a.y) <= 0.00001; };
    if (tiny(v) || tiny(w)) return 0;
    double lv = std::sqrt(v.x * v.x + v.y * v.y), lw = std::sqrt(w.x * w.x + w.y * w.y);
    double ll = lv * lw;
    if (std::fabs(ll) <= 0.00001) return 0;
    double cs = std::clamp((v.x * w.x + v.y * w.y) / ll, -1.0, 1.0);
    double sn = std::clamp((v.x * w.y - v.y * w.x) / ll, -1.0, 1.0);
    return std::atan2(sn, cs) * 180.0 / kPi;
}

bool near_line(V p, V A, V Q, double d) {
    double l2 = (Q.x - A.x) * (Q.x - A.x) + (Q.y - A.y) * (Q.y - A.y);
    if (std::fabs(l2) > 0.0001) {
        // The cross product e is the distance to the line times the line's length, so squares are
        // compared without a root or division. For A = (0,0), Q = (10,0), p = (5,1), d = 2: e =
        // -10 and 100 <= 400 holds. The line has no ends here: points beyond A or Q can pass too.
        double e = (Q.y - A.y) * (p.x - A.x) - (Q.x - A.x) * (p.y - A.y);
        return e * e <= l2 * d * d + 0.0001;
    }
    // A and Q are practically one point and give no line, so the distance to A decides.
    double dx = p.x - A.x, dy = p.y - A.y;
    return dx * dx + dy * dy <= d * d + 0.0001;
}

// Flag of a kept point: 1 when every original point from the anchor up to,
// not including, `to` lies near the line from the anchor to `to`.
int32_t straight_flag(const std::vector<V>& orig, uint32_t from, uint32_t to, double d) {
    for (uint32_t i = from; i < to; i++)
        if (!near_line(orig[i], orig[from], orig[to], d)) return 0;
    return 1;
}

}  // namespace

// Keeps the first point and walks on while one direction from the last kept point, the anchor,
// still passes within tolerance of the points seen. When none does, the point before the current
// one is kept and becomes the anchor. flags needs room for every input point. With fewer than 3
// points or no tolerance, nothing is changed and no flag is written.
int path_ThinPoints(GrowArray* points, const float tol[2], float straight, int32_t* flags) {
    uint32_t n = array_count(points);
    if (n < 3 || !tol) return 0;
    // Kept points overwrite the front of the same array, so all tests read this copy.
    std::vector<V> orig(n);
    for (uint32_t i = 0; i < n; i++) orig[i] = at(points, i);
    double tx = tol[0], ty = tol[1];
    uint32_t anchor = 0, k = 1;
    if (flags) flags[0] = 0;
    V o1, o2;
    offset_pair(orig[1], orig[0], tx, ty, &o1, &o2);
    V A = orig[0];
    // W1 and W2 are directions from the anchor that bound the corridor, W1 on the positive side by
    // angle and W2 on the negative.
    V W1{o1.x - A.x, o1.y - A.y}, W2{o2.x - A.x, o2.y - A.y};
    bool reset = false;
    for (uint32_t q = 1; q < n; q++) {
        V Q = orig[q], B = orig[q - 1];
        A = orig[anchor];
        // Points this close to the anchor give no reliable direction and do not narrow the
        // corridor.
        if (std::fabs(A.x - Q.x) < tx && std::fabs(A.y - Q.y) < ty) continue;
        offset_pair(Q, B, tx, ty, &o1, &o2);
        V N1{o1.x - A.x, o1.y - A.y}, N2{o2.x - A.x, o2.y - A.y};
        V Vq{Q.x - A.x, Q.y - A.y};
        double a1 = angle(Vq, N1), a2 = angle(Vq, N2), a3 = angle(Vq, W1), a4 = angle(Vq, W2);
        // A side moves only if the new bound lies further in. For (0,0), (10,0), (20,0) with
        // tolerance 1, W1 goes from (10,1) to (20,1). After a new anchor the old bounds start from
        // the wrong point, so both are replaced outright.
        if (reset || a1 < a3) W1 = N1;
        if (reset || a4 < a2) W2 = N2;
        reset = false;
        // W2 normally lies at a negative angle from W1; a positive one means that the sides have
        // crossed and no direction fits. In the example above, a next point (20,10) moves W2 to
        // (21,10), past W1 = (20,1), so (20,0) is kept. The second test demands a point after the
        // anchor, so the anchor isn't kept twice.
        if (angle(W1, W2) > 0 && q - 1 > anchor) {
            if (flags) flags[k] = straight_flag(orig, anchor, q, straight);
            put(points, k, B);
            k++;
            anchor = q - 1;
            reset = true;
        }
    }
    // The anchor is at most n - 2 after the loop, so the last point is kept. If it directly
    // follows the anchor, its flag is 1, as only the anchor itself is tested.
    if (anchor != n - 1) {
        if (flags) flags[k] = straight_flag(orig, anchor, n - 1, straight);
        put(points, k, orig[n - 1]);
        k++;
    }
    array_set_length(points, k);
    return 0;
}

// Computes the two Bezier handles at Q from its neighbours P and N, each a third of its side's
// length away from Q. An end point is passed as its own missing neighbour; the handle on that side
// then falls on Q.
int path_SmoothHandles(const float P[2], const float Q[2], const float N[2], float before[2], float after[2]) {
    double d1x = Q[0] - P[0], d1y = Q[1] - P[1], d2x = N[0] - Q[0], d2y = N[1] - Q[1];
    double l1 = std::sqrt(d1x * d1x + d1y * d1y), l2 = std::sqrt(d2x * d2x + d2y * d2y);
    double u1x = 0, u1y = 0, u2x = 0, u2y = 0;
    if (std::fabs(l1) >= 1e-10) u1x = d1x / l1, u1y = d1y / l1;
    if (std::fabs(l2) >= 1e-10) u2x = d2x / l2, u2y = d2y / l2;
    double sx = u1x + u2x, sy = u1y + u2y;
    // The sum of two unit vectors is 2 * cos(half the turn), so 1.5 admits turns up to about 83
    // degrees. There both handles lie along P to N and the joint is smooth: P = (0,0), Q = (3,0),
    // N = (6,3) gives a sum of about 1.85 and before near (2.11, -0.45).
    if (std::sqrt(sx * sx + sy * sy) >= 1.5) {
        double tx = N[0] - P[0], ty = N[1] - P[1], tl = std::sqrt(tx * tx + ty * ty);
        if (tl < 1e-10) tx = ty = 0;
        else tx /= tl, ty /= tl;
        before[0] = float(Q[0] - tx * l1 / 3), before[1] = float(Q[1] - ty * l1 / 3);
        after[0] = float(Q[0] + tx * l2 / 3), after[1] = float(Q[1] + ty * l2 / 3);
    } else {
        // Sharper turns stay corners: each handle lies on its own side, a third of the way to the
        // neighbour.
        before[0] = float(l1 < 1e-10 ? Q[0] : Q[0] - d1x / 3);
        before[1] = float(l1 < 1e-10 ? Q[1] : Q[1] - d1y / 3);
        after[0] = float(l2 < 1e-10 ? Q[0] : Q[0] + d2x / 3);
        after[1] = float(l2 < 1e-10 ? Q[1] : Q[1] + d2y / 3);
    }
    return 0;
}

// Adds one line or curve for each point after the first, ending on that point. The caller keeps
// the points and owns the path.
PathRecord* path_FitCurve(const GrowArray* points, int mode, const int32_t* flags, int closed) {
    uint32_t n = array_count(points);
    if (n == 0) return nullptr;
    PathRecord* p = path_New(n + 1);
    if (!p) return nullptr;
    auto P = [&](uint32_t i) { return static_cast<const float*>(array_at(points, i)); };
    auto fail = [&] {
        path_Free(p);
        return nullptr;
    };
    if (path_AddElement(p, PATH_MOVETO, double(P(0)[0]), double(P(0)[1]))) return fail();
    if (n < 3) {
        // A single point still gets a line, of length zero; with two points the same line comes
        // before the real one.
        if (path_AddElement(p, PATH_LINETO, double(P(0)[0]), double(P(0)[1]))) return fail();
        if (n == 2 && path_AddElement(p, PATH_LINETO, double(P(1)[0]), double(P(1)[1]))) return fail();
    } else {
        float before[2], after_prev[2], after[2];
        // There is no point before the first, so it stands in for P and after_prev aims straight
        // at the second point.
        path_SmoothHandles(P(0), P(0), P(1), before, after_prev);
        // Mode 1 ignores the flags and makes every segment a curve.
        auto flagged = [&](uint32_t i) { return mode != 1 && flags && flags[i] == 1; };
        for (uint32_t i = 1; i + 1 < n; i++) {
            path_SmoothHandles(P(i - 1), P(i), P(i + 1), before, after);
            int rc = flagged(i) ? path_AddElement(p, PATH_LINETO, double(P(i)[0]), double(P(i)[1]))
                                : path_AddElement(p, PATH_CURVETO, double(after_prev[0]), double(after_prev[1]),
                                                  double(before[0]), double(before[1]), double(P(i)[0]),
                                                  double(P(i)[1]));
            if (rc) return fail();
            // The leaving handle belongs to the next segment, so it is carried over even when this
            // segment was a line.
            after_prev[0] = after[0];
            after_prev[1] = after[1];
        }
        uint32_t l = n - 1;
        int rc;
        if (flagged(l)) {
            rc = path_AddElement(p, PATH_LINETO, double(P(l)[0]), double(P(l)[1]));
        } else {
            // The last point is its own successor, so its handle points straight back along the
            // final side.
            path_SmoothHandles(P(l - 1), P(l), P(l), before, after);
            rc = path_AddElement(p, PATH_CURVETO, double(after_prev[0]), double(after_prev[1]), double(before[0]),
                                 double(before[1]), double(P(l)[0]), double(P(l)[1]));
        }
        if (rc) return fail();
    }
    if (closed && path_AddElement(p, PATH_CLOSEPATH)) return fail();
    return p;
}

PathRecord* path_FitPoints(GrowArray* points, const float tol[2], float straight, int mode, int closed) {
    uint32_t n = array_count(points);
    if (n == 0) return nullptr;
    // Sized for the count before thinning. Zeroed because path_ThinPoints writes no flags when it
    // returns early, and 0 reads as "curve".
    auto* flags = static_cast<int32_t*>(glx_MemTryAllocZeroed(sizeof(int32_t) * n));
    if (!flags) return nullptr;
    path_ThinPoints(points, tol, straight, flags);
    // Mode 0 joins the thinned points without fitting; other modes use the flags.
    PathRecord* r = mode == 0 ? path_FromPoints(points, 0) : path_FitCurve(points, mode, flags, closed);
    glx_MemFree(flags);
    return r;
}

namespace {

// Each curve runs from the middle of one side of the control polygon to the middle of the next,
// with their common point as control. Needs at least 3 points, which both callers check: n - 2
// would wrap below 2.
PathRecord* spline(const GrowArray* pts, bool closed, bool start_first, bool end_last) {
    uint32_t n = array_count(pts);
    // A closed spline has a curve for every point, with indices wrapping round; an open one has a
    // curve for every inner point, so 5 points give 5 or 3.
    uint32_t m = closed ? n : n - 2;
    PathRecord* p = path_New(m + 2);
    if (!p) return nullptr;
    auto P = [&](uint32_t i) { return at(pts, i); };
    auto mid = [&](V a, V b) { return V{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    V s = (closed || !start_first) ? mid(P(0), P(1)) : P(0);
    bool ok = path_AddElement(p, PATH_MOVETO, s.x, s.y) == 0;
    for (uint32_t i = 0; i < m && ok; i++) {
        uint32_t j = (i + 1) % n, l = (i + 2) % n;
        V pi = P(i), pj = P(j), pl = P(l);
        // These are the cubic handles of a quadratic with control pj, two thirds of the way from
        // each end to pj. Points (0,0), (6,0), (6,6) give start (3,0), handles (5,0) and (6,1),
        // and end (6,3).
        V c1{(5 * pj.x + pi.x) / 6, (5 * pj.y + pi.y) / 6};
        V c2{(5 * pj.x + pl.x) / 6, (5 * pj.y + pl.y) / 6};
        // Only the last curve of an open spline may run to the final point instead of a midpoint.
        V e = (!closed && i == m - 1 && end_last) ? pl : mid(pj, pl);
        ok = path_AddElement(p, PATH_CURVETO, c1.x, c1.y, c2.x, c2.y, e.x, e.y) == 0;
    }
    if (ok && closed) ok = path_AddElement(p, PATH_CLOSEPATH) == 0;
    if (!ok) {
        path_Free(p);
        return nullptr;
    }
    return p;
}

}  // namespace

PathRecord* path_SplineFromPoints(const GrowArray* points, int smooth, int closed) {
    if (array_count(points) < 3 || !smooth) return path_FromPoints(points, closed);
    return spline(points, closed != 0, true, true);
}

PathRecord* path_SplineFromPointsEnds(const GrowArray* points, int smooth, int start_at_first, int end_at_last) {
    if (array_count(points) < 3 || !smooth) return path_FromPoints(points, 0);
    return spline(points, false, start_at_first != 0, end_at_last != 0);
}

// ---- blending --------------------------------------------------------------------

int path_AddElementCopy(PathRecord* path, const PathElement* e) {
    if (!path || !e) return -1;
    switch (e->type) {
    case 0: return -1;
    case PATH_MOVETO:
    case PATH_LINETO: return path_AddElement(path, e->type, double(e->x), double(e->y));
    case PATH_CLOSEPATH: return path_AddElement(path, PATH_CLOSEPATH);
    case PATH_CURVETO:
        return path_AddElement(path, PATH_CURVETO, double(e->x1), double(e->y1), double(e->x2), double(e->y2),
                               double(e->x), double(e->y));
    default: return 0;
    }
}

static int free_path_cb(void* data, void*) {
    path_Free(static_cast<PathRecord*>(data));
    return 0;
}

int path_FreeList(Ll2List* list) {
    if (!list) return 0;
    return ll2_destroy(list, free_path_cb, nullptr);
}

// Adds extra elements by splitting segments into equal parameter parts, leaving the shape as it
// was. The first element becomes a moveto. A path of one element has no segment to split and comes
// back with one element, whatever extra is.
PathRecord* path_Subdivide(const PathRecord* path, int extra) {
    if (!path || path->length == 0 || extra < 0 || size_t(path->length) + size_t(extra) > geo::kMaxElems)
        return nullptr;
    PathRecord* p = path_New(path->length + unsigned(extra));
    if (!p) return nullptr;
    const PathElement* el = path->elements;
    bool ok = path_AddElement(p, PATH_MOVETO, double(el[0].x), double(el[0].y)) == 0;
    V S{el[0].x, el[0].y};
    int64_t segs = int64_t(path->length) - 1;
    int64_t left = extra;
    for (uint32_t i = 1; i < path->length && ok; i++) {
        const PathElement& E = el[i];
        int64_t k;
        // k is the number of additional pieces for this segment, with the remainder going to the
        // earliest ones: extra 7 over 3 segments gives 3, 2, 2, and extra 2 gives 1, 1, 0. left
        // drops only by the remainder, so the quotient holds for the later segments.
        if (left < segs) {
            k = left > 0 ? 1 : 0;
            if (left > 0) left--;
        } else {
            k = left / segs;
            if (left % segs) {
                k++;
                left--;
            }
        }
        switch (E.type) {
        case PATH_MOVETO:
        case PATH_LINETO:
        case PATH_CLOSEPATH:
            // A later moveto or closepath is turned into lines to its stored point as well, so the
            // result is a single run of lines and curves.
            for (int64_t j = 1; j <= k + 1 && ok; j++)
                ok = path_AddElement(p, PATH_LINETO, S.x + (E.x - S.x) * double(j) / double(k + 1),
                                     S.y + (E.y - S.y) * double(j) / double(k + 1)) == 0;
            break;
        case PATH_CURVETO: {
            double x0 = S.x, y0 = S.y, x1 = E.x1, y1 = E.y1, x2 = E.x2, y2 = E.y2, x3 = E.x, y3 = E.y;
            for (int64_t j = k + 1; j >= 1 && ok; j--) {
                // Cutting 1/j off what remains gives equal parts: three pieces use t = 1/3, 1/2
                // and 1.
                double t = 1.0 / double(j);
                // de Casteljau split at t: the first part is emitted.
                double ax = x0 + (x1 - x0) * t, ay = y0 + (y1 - y0) * t;
                double bx = x1 + (x2 - x1) * t, by = y1 + (y2 - y1) * t;
                double cx = x2 + (x3 - x2) * t, cy = y2 + (y3 - y2) * t;
                double dx = ax + (bx - ax) * t, dy = ay + (by - ay) * t;
                double ex = bx + (cx - bx) * t, ey = by + (cy - by) * t;
                double fx = dx + (ex - dx) * t, fy = dy + (ey - dy) * t;
                // The last piece takes the exact end point, so rounding in the splits can't open a
                // gap to the next segment.
                if (j == 1) fx = x3, fy = y3;
                ok = path_AddElement(p, PATH_CURVETO, ax, ay, dx, dy, fx, fy) == 0;
                x0 = fx, y0 = fy, x1 = ex, y1 = ey, x2 = cx, y2 = cy;
            }
            break;
        }
        case 0: ok = false; break;
        default: break;
        }
        S = {E.x, E.y};
    }
    if (!ok) {
        path_Free(p);
        return nullptr;
    }
    return p;
}

// Refuses a shorter path that has more elements than longer, since the difference is then
// negative; *out is null on that failure.
int path_MatchCounts(const PathRecord* shorter, const PathRecord* longer, PathRecord** out) {
    if (!shorter || !longer || !out) return -1;
    *out = path_Subdivide(shorter, int(longer->length) - int(shorter->length));
    return *out ? 0 : -1;
}

// *cursor must point at element *index; both move together to the next moveto. Null means either
// the end or a failure, and neither value moves then, so a caller tells them apart by comparing
// *index with length.
PathRecord* path_NextSubpath(const PathElement** cursor, uint32_t* index, uint32_t length) {
    if (!cursor || !*cursor || !index || *index >= length) return nullptr;
    uint32_t i = *index;
    const PathElement* e = *cursor;
    uint32_t j = i + 1;
    while (j < length && e[j - i].type != PATH_MOVETO) j++;
    PathRecord* p = path_New(j - i);
    if (!p) return nullptr;
    for (uint32_t k = i; k < j; k++)
        if (path_AddElementCopy(p, &e[k - i]) != 0) {
            path_Free(p);
            return nullptr;
        }
    *cursor = e + (j - i);
    *index = j;
    return p;
}

// Returns steps paths strictly between a and b, without the two ends. With steps 0 or less the
// list is empty, not null.
Ll2List* path_Blend(const PathRecord* a, const PathRecord* b, int16_t steps) {
    if (!a || !b || a->length == 0 || b->length == 0) return nullptr;
    PathRecord* pa = nullptr;
    PathRecord* pb = nullptr;
    if (a->length == b->length) {
        pa = path_Copy(a);
        pb = path_Copy(b);
    } else if (a->length < b->length) {
        if (path_MatchCounts(a, b, &pa) != 0) pa = nullptr;
        pb = path_Copy(b);
    } else {
        pa = path_Copy(a);
        if (path_MatchCounts(b, a, &pb) != 0) pb = nullptr;
    }
    Ll2List* out = ll2_create();
    // Equal lengths are tested again because a one-element path can't be subdivided up to a longer
    // one.
    bool ok = pa && pb && out && pa->length == pb->length;
    auto blend = [](V p, V q, double f) {
        double dx = q.x - p.x, dy = q.y - p.y, d = std::sqrt(dx * dx + dy * dy);
        if (d < 1e-6) return p;
        return V{p.x + dx * f, p.y + dy * f};
    };
    auto ctl = [](const PathElement& e, int which) {
        // A line gives its end point for both handles, so two lines blend into a curve that is
        // still straight.
        if (e.type != PATH_CURVETO) return V{e.x, e.y};
        return which == 0 ? V{e.x1, e.y1} : which == 1 ? V{e.x2, e.y2} : V{e.x, e.y};
    };
    for (int k = 1; ok && k <= steps; k++) {
        // For steps = 3 the fractions are 0.25, 0.5 and 0.75.
        double f = double(k) / (double(steps) + 1);
        PathRecord* r = path_New(pa->length);
        ok = r != nullptr;
        if (ok) {
            V s = blend(V{pa->elements[0].x, pa->elements[0].y}, V{pb->elements[0].x, pb->elements[0].y}, f);
            ok = path_AddElement(r, PATH_MOVETO, s.x, s.y) == 0;
            for (uint32_t i = 1; ok && i < pa->length; i++) {
                V c1 = blend(ctl(pa->elements[i], 0), ctl(pb->elements[i], 0), f);
                V c2 = blend(ctl(pa->elements[i], 1), ctl(pb->elements[i], 1), f);
                V e = blend(ctl(pa->elements[i], 2), ctl(pb->elements[i], 2), f);
                // Elements after the first come out as curves whatever their type in the inputs,
                // which lets a line blend with a curve.
                ok = path_AddElement(r, PATH_CURVETO, c1.x, c1.y, c2.x, c2.y, e.x, e.y) == 0;
            }
            if (ok) ok = ll2_append(out, r) != nullptr;
            // The list owns r only once the append has succeeded; until then it is released here.
            if (!ok) path_Free(r);
        }
    }
    path_Free(pa);
    path_Free(pb);
    if (!ok) {
        path_FreeList(out);
        return nullptr;
    }
    return out;
}

static int free_list_cb(void* data, void*) {
    path_FreeList(static_cast<Ll2List*>(data));
    return 0;
}

Ll2List* path_BlendMulti(const PathRecord* A, const PathRecord* B, int16_t steps) {
    if (!A || !B) return nullptr;
    Ll2List* kept = ll2_create();
    Ll2List* out = ll2_create();
    bool ok = kept && out;
    const PathElement* ca = A->elements;
    const PathElement* cb = B->elements;
    uint32_t ia = 0, ib = 0;
    // Stops when either path runs out of subpaths; the surplus ones of the other take no part.
    while (ok && ia < A->length && ib < B->length) {
        PathRecord* a = path_NextSubpath(&ca, &ia, A->length);
        PathRecord* b = path_NextSubpath(&cb, &ib, B->length);
        Ll2List* l = (a && b) ? path_Blend(a, b, steps) : nullptr;
        path_Free(a);
        path_Free(b);
        ok = l != nullptr && ll2_append(kept, l) != nullptr;
        if (!ok) path_FreeList(l);
    }
    // kept holds one list per subpath pair, each with one path per step. Every round takes the
    // front path of each list and joins them into one, so 2 pairs with 3 steps give 3 paths of 2
    // subpaths.
    while (ok) {
        PathRecord* r = path_New(1);
        if (!r) {
            ok = false;
            break;
        }
        bool any = false;
        for (Ll2Node* n = kept->head; n && ok; n = n->next) {
            auto* l = static_cast<Ll2List*>(n->data);
            if (!l->head) continue;
            auto* first = static_cast<PathRecord*>(l->head->data);
            ok = path_Append(r, first) == 0;
            ll2_remove(l, l->head, free_path_cb, nullptr);
            any = true;
        }
        // A round that found only empty lists marks the normal end; its unused path is released
        // and ok stays true.
        if (!ok || !any) {
            path_Free(r);
            break;
        }
        if (!ll2_append(out, r)) {
            path_Free(r);
            ok = false;
        }
    }
    // Releases the inner lists along with any paths that a failure left in them.
    if (kept) ll2_destroy(kept, free_list_cb, nullptr);
    if (!ok) {
        path_FreeList(out);
        return nullptr;
    }
    return out;
}
