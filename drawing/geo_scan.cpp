// geo_scan.cpp - pixel-centre scan conversion for painting (see geo.h):
// a path's polygon edges swept row by row, a pixel covered when its
// centre lies inside, each row's covered runs handed to a callback.
//
// Two modes: the whole path under its fill rule, or every subpath on its
// own under the nonzero rule (a stroke outline, whose pieces are painted
// one over another: their union is the stroke, whatever the direction in
// which each piece runs).  The edge buffers are kept between calls of one
// thread, so a sweep allocates nothing once they have grown.
//
// Invariants: rows and columns stay within [-GEO_COORD_LIMIT,
// GEO_COORD_LIMIT] (rows outside are skipped, runs are cut); non-finite
// points are refused before anything is swept.
#include <algorithm>
#include <cmath>
#include <vector>

#include "drawing/dr_path.h"
#include "drawing/geo.h"

namespace {

struct Edge {
    double x0, y0;     // upper end (smaller y)
    double y1;         // lower end
    double dxdy;
    int dir;           // +1 when the polygon runs towards larger y
};

struct Crossing {
    double x;
    int dir;
};

struct Point {
    double x, y;
};

struct Sweep {
    std::vector<Edge> edges;
    std::vector<Point> pts;    // the current subpath's points in order (pieces mode)
    std::vector<const Edge*> order;
    std::vector<const Edge*> active;
    std::vector<Crossing> xs;
};

thread_local Sweep t_sweep;

void add_edge(Sweep& s, double ax, double ay, double bx, double by) {
    s.pts.push_back({bx, by});
    if (ay == by) return;
    Edge e;
    if (ay < by) e = {ax, ay, by, (bx - ax) / (by - ay), 1};
    else e = {bx, by, ay, (ax - bx) / (ay - by), -1};
    s.edges.push_back(e);
}

constexpr double kLimit = GEO_COORD_LIMIT;

// ceil(v) cut to [-2 kLimit, 2 kLimit]: without a library call on every
// row (the baseline instruction set has no rounding instruction).
inline double ceil_cut(double v) {
    if (!(v > -2 * kLimit)) return -2 * kLimit;
    if (!(v < 2 * kLimit)) return 2 * kLimit;
    int32_t i = int32_t(v);   // truncates towards zero
    return double(i < v ? i + 1 : i);
}

// Sorts one row's crossings and hands on its covered runs; non-zero when
// fn stopped the walk.
int emit_row(Sweep& s, double row, int even_odd, GeoSpanFn fn, void* ctx) {
    // Few crossings a row: insertion sort.
    for (size_t i = 1; i < s.xs.size(); i++) {
        Crossing c = s.xs[i];
        size_t k = i;
        while (k > 0 && s.xs[k - 1].x > c.x) {
            s.xs[k] = s.xs[k - 1];
            k--;
        }
        s.xs[k] = c;
    }
    int wind = 0;
    double start = 0;
    for (const Crossing& c : s.xs) {
        bool was_in = even_odd ? (wind & 1) != 0 : wind != 0;
        wind += c.dir;
        bool in = even_odd ? (wind & 1) != 0 : wind != 0;
        if (in && !was_in) {
            start = c.x;
        } else if (!in && was_in) {
            // Pixels whose centres lie in [start, c.x).
            double a = std::max(ceil_cut(start - 0.5), -kLimit);
            double b = std::min(ceil_cut(c.x - 0.5) - 1, kLimit);
            if (b >= a && fn(int32_t(a), int32_t(row), int32_t(b - a + 1), ctx)) return 1;
        }
    }
    return 0;
}

// Sweeps the collected edges; the covered runs go to fn.  Returns
// non-zero when fn stopped the walk.  Rows are those whose centre j + 0.5
// lies in [y0, y1) of some edge.
int sweep(Sweep& s, int even_odd, GeoSpanFn fn, void* ctx, bool convex = false) {
    if (s.edges.size() < 2) return 0;
    if (convex) {
        // Every row crosses a convex polygon twice or not at all: its run
        // lies between the leftmost and the rightmost crossing.
        double ymin = s.edges[0].y0, ymax = s.edges[0].y1;
        for (const Edge& e : s.edges) ymin = std::min(ymin, e.y0), ymax = std::max(ymax, e.y1);
        double first = std::max(ceil_cut(ymin - 0.5), -kLimit);
        double last = std::min(ceil_cut(ymax - 0.5) - 1, kLimit);
        for (double row = first; row <= last; row += 1) {
            const double yc = row + 0.5;
            double lo = HUGE_VAL, hi = -HUGE_VAL;
            for (const Edge& e : s.edges)
                if (e.y0 <= yc && yc < e.y1) {
                    double x = e.x0 + (yc - e.y0) * e.dxdy;
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
            if (!(hi > lo)) continue;
            double a = std::max(ceil_cut(lo - 0.5), -kLimit);
            double b = std::min(ceil_cut(hi - 0.5) - 1, kLimit);
            if (b >= a && fn(int32_t(a), int32_t(row), int32_t(b - a + 1), ctx)) return 1;
        }
        return 0;
    }
    if (s.edges.size() <= 16) {
        // A small polygon (a piece of an outline): every edge tried a row.
        double ymin = s.edges[0].y0, ymax = s.edges[0].y1;
        for (const Edge& e : s.edges) ymin = std::min(ymin, e.y0), ymax = std::max(ymax, e.y1);
        double first = std::max(ceil_cut(ymin - 0.5), -kLimit);
        double last = std::min(ceil_cut(ymax - 0.5) - 1, kLimit);
        for (double row = first; row <= last; row += 1) {
            const double yc = row + 0.5;
            s.xs.clear();
            for (const Edge& e : s.edges)
                if (e.y0 <= yc && yc < e.y1) s.xs.push_back({e.x0 + (yc - e.y0) * e.dxdy, e.dir});
            if (emit_row(s, row, even_odd, fn, ctx)) return 1;
        }
        return 0;
    }
    s.order.clear();
    for (const Edge& e : s.edges) s.order.push_back(&e);
    std::sort(s.order.begin(), s.order.end(), [](const Edge* a, const Edge* b) { return a->y0 < b->y0; });
    double ymax = s.order[0]->y1;
    for (const Edge* e : s.order) ymax = std::max(ymax, e->y1);
    double first = std::max(ceil_cut(s.order[0]->y0 - 0.5), -kLimit);
    double last = std::min(ceil_cut(ymax - 0.5) - 1, kLimit);
    s.active.clear();
    size_t next = 0;
    for (double row = first; row <= last; row += 1) {
        const double yc = row + 0.5;
        while (next < s.order.size() && s.order[next]->y0 <= yc) s.active.push_back(s.order[next++]);
        s.active.erase(std::remove_if(s.active.begin(), s.active.end(), [&](const Edge* e) { return e->y1 <= yc; }),
                       s.active.end());
        if (s.active.empty()) {
            if (next >= s.order.size()) break;
            // On to the row before the next edge's first row.
            double j = ceil_cut(s.order[next]->y0 - 0.5) - 1;
            if (j > row) row = j;
            continue;
        }
        s.xs.clear();
        for (const Edge* e : s.active) s.xs.push_back({e->x0 + (yc - e->y0) * e->dxdy, e->dir});
        if (emit_row(s, row, even_odd, fn, ctx)) return 1;
    }
    return 0;
}

}  // namespace

namespace {

// Whether a closed polygon is convex and winds once: every turn the same
// way (turns within rounding of straight are not counted) and its y
// direction changing at most twice round it.
bool convex(const std::vector<Point>& p) {
    const size_t n = p.size();
    if (n < 3) return false;
    int turn = 0, changes = 0, ydir = 0, first_ydir = 0;
    Point a = p[n - 2], b = p[n - 1];
    for (size_t i = 0; i < n; i++) {
        const Point& c = p[i];
        double ex = b.x - a.x, ey = b.y - a.y, fx = c.x - b.x, fy = c.y - b.y;
        double cross = ex * fy - ey * fx;
        double scale = (ex * ex + ey * ey) + (fx * fx + fy * fy);
        if (std::fabs(cross) > 1e-9 * scale) {
            int t = cross > 0 ? 1 : -1;
            if (turn == 0) turn = t;
            else if (t != turn) return false;
        }
        if (fy != 0) {
            int d = fy > 0 ? 1 : -1;
            if (ydir == 0) first_ydir = d;
            else if (d != ydir && ++changes > 2) return false;
            ydir = d;
        }
        a = b;
        b = c;
    }
    if (ydir != 0 && first_ydir != ydir) changes++;
    return turn != 0 && changes <= 2;
}

struct Walk {
    Sweep* s;
    double cx, cy;
};

int curve_piece(float, float, float x1, float y1, void* ctx) {
    auto* w = static_cast<Walk*>(ctx);
    add_edge(*w->s, w->cx, w->cy, x1, y1);
    w->cx = x1;
    w->cy = y1;
    return 0;
}

}  // namespace

int geo_ScanSpans(const PathRecord* path, const float* matrix, float flatness, int even_odd, int pieces,
                  GeoSpanFn fn, void* ctx) {
    if (!path || !fn) return -1;
    static const float id[6] = {1, 0, 0, 1, 0, 0};
    const float* m = matrix ? matrix : id;
    auto map = [&](float x, float y, double* ox, double* oy) {
        *ox = double(m[0]) * x + double(m[2]) * y + m[4];
        *oy = double(m[1]) * x + double(m[3]) * y + m[5];
        return std::isfinite(*ox) && std::isfinite(*oy);
    };
    // Every point is checked before anything is swept.
    for (uint32_t i = 0; i < path->length; i++) {
        const PathElement& e = path->elements[i];
        double x, y;
        if (e.type == PATH_CLOSEPATH) continue;
        if (!map(e.x, e.y, &x, &y)) return -1;
        if (e.type == PATH_CURVETO && (!map(e.x1, e.y1, &x, &y) || !map(e.x2, e.y2, &x, &y))) return -1;
    }
    const float f = flatness > 0 && std::isfinite(flatness) ? flatness : 0.25f;
    Sweep& s = t_sweep;
    s.edges.clear();
    s.pts.clear();
    Walk w{&s, 0, 0};
    bool any = false;
    double sx = 0, sy = 0;
    int stopped = 0;
    auto close_sub = [&] {
        if (any) add_edge(s, w.cx, w.cy, sx, sy);
        any = false;
        if (pieces && !stopped) {
            stopped = sweep(s, 0, fn, ctx, convex(s.pts));
            s.edges.clear();
        }
        s.pts.clear();
    };
    int rc = 0;
    for (uint32_t i = 0; i < path->length && !stopped && rc == 0; i++) {
        const PathElement& e = path->elements[i];
        double x, y;
        switch (e.type) {
        case PATH_MOVETO:
            close_sub();
            map(e.x, e.y, &x, &y);
            sx = w.cx = x;
            sy = w.cy = y;
            any = true;
            break;
        case PATH_LINETO:
        case PATH_CURVETO:
            map(e.x, e.y, &x, &y);
            if (!any) {
                sx = w.cx = x;
                sy = w.cy = y;
                any = true;
                break;
            }
            if (e.type == PATH_LINETO) {
                add_edge(s, w.cx, w.cy, x, y);
                w.cx = x;
                w.cy = y;
            } else {
                double x1, y1, x2, y2;
                map(e.x1, e.y1, &x1, &y1);
                map(e.x2, e.y2, &x2, &y2);
                rc = path_FlattenCurve(float(w.cx), float(w.cy), float(x1), float(y1), float(x2), float(y2),
                                       float(x), float(y), f, curve_piece, &w);
                // The curve ends exactly at its end point.
                w.cx = x;
                w.cy = y;
            }
            break;
        case PATH_CLOSEPATH:
            close_sub();
            // A segment after a close starts a subpath at the same start.
            w.cx = sx;
            w.cy = sy;
            any = true;
            break;
        default: break;
        }
    }
    if (rc == 0 && !stopped) close_sub();
    if (rc == 0 && !pieces && !stopped) stopped = sweep(s, even_odd, fn, ctx);
    s.edges.clear();
    return rc == 0 ? 0 : -1;
}
