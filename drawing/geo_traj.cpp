// geo_traj.cpp - trajectory lists: paths flattened into device pixels,
// one polyline of rounded points per subpath (see geo.h).
//
// Invariants: a trajectory's box is the inclusive box of its points; a
// list's box is the union of its trajectories' boxes (0 when empty) after
// trajlist_BBox.  trajlist_FromPath clips every polygon to the box
// [-GEO_COORD_LIMIT, GEO_COORD_LIMIT] before rounding, and
// trajlist_FromPathLines cuts every line to it (a line that leaves the box
// becomes one trajectory per run inside it, with no piece of the border
// added), so stored points never overflow and no edge is taller than the
// box.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "drawing/dr_path.h"
#include "drawing/geo.h"
#include "drawing/geo_internal.h"

void geo_Round(float v, int32_t* pixel, int8_t* hundredths) {
    float r = std::ceil(v - 0.49f);
    int32_t i = int32_t(r);
    double rem = (double(v) - double(i)) * 100.0 + 0.5;
    *pixel = i;
    *hundredths = int8_t(std::trunc(rem));
}

// The points are left unset and count is 0. At least one slot is allocated, so points is not null
// even for capacity 0.
Traj* traj_New(uint32_t capacity) {
    if (capacity > geo::kMaxElems) return nullptr;
    auto* t = static_cast<Traj*>(glx_MemTryAllocZeroed(sizeof(Traj)));
    if (!t) return nullptr;
    t->points = static_cast<TrajPoint*>(glx_MemTryAlloc(sizeof(TrajPoint) * (capacity ? capacity : 1)));
    if (!t->points) {
        glx_MemFree(t);
        return nullptr;
    }
    t->capacity = capacity;
    return t;
}

void traj_Free(Traj* t) {
    if (!t) return;
    glx_MemFree(t->points);
    glx_MemFree(t);
}

// n is added to the capacity and is not a new total. On failure t keeps its old array and
// capacity.
int traj_Grow(Traj* t, uint32_t n) {
    if (!t || size_t(t->capacity) + n > geo::kMaxElems) return -1;
    uint32_t cap = t->capacity + n;
    auto* p = static_cast<TrajPoint*>(glx_MemTryRealloc(t->points, sizeof(TrajPoint) * (cap ? cap : 1)));
    if (!p) return -1;
    t->points = p;
    t->capacity = cap;
    return 0;
}

// The copy keeps the spare capacity and the box but not next, which stays null, so it belongs to
// no list.
Traj* traj_Copy(const Traj* t) {
    if (!t) return nullptr;
    Traj* c = traj_New(t->capacity);
    if (!c) return nullptr;
    c->x = t->x;
    c->y = t->y;
    c->w = t->w;
    c->h = t->h;
    c->count = t->count;
    if (t->count) std::memcpy(c->points, t->points, sizeof(TrajPoint) * t->count);
    return c;
}

// Adds a rounded point; while the trajectory is built w and h hold the
// running maxima (turned into sizes by finish()).
static int add_rounded(Traj* t, int32_t x, int32_t y, int8_t fx, int8_t fy) {
    if (t->count >= t->capacity && traj_Grow(t, 50) != 0) return -1;
    TrajPoint& p = t->points[t->count];
    p.x = x;
    p.y = y;
    p.fx = fx;
    p.fy = fy;
    if (t->count == 0) {
        // The first point sets both ends of the range; comparing with the zeroed box would pull
        // the origin in.
        t->x = t->w = x;
        t->y = t->h = y;
    } else {
        t->x = std::min(t->x, x);
        t->y = std::min(t->y, y);
        t->w = std::max(t->w, x);
        t->h = std::max(t->h, y);
    }
    t->count++;
    return 0;
}

// Turns the maxima into inclusive sizes: x from 3 to 7 gives w = 7 - 3 + 1 = 5, and a single point
// is 1 by 1. It must run once after a series of add_rounded calls, since a second run would
// subtract x again.
static void finish(Traj* t) {
    if (t->count == 0) {
        t->w = t->h = 0;
        return;
    }
    t->w = t->w - t->x + 1;
    t->h = t->h - t->y + 1;
}

// Points beyond the limit are moved to it, each coordinate by itself, while NaN and infinity are
// refused. Only t's own box is updated; a list that holds t needs trajlist_BBox afterwards.
int traj_AddPoint(Traj* t, float x, float y) {
    if (!t || !std::isfinite(x) || !std::isfinite(y)) return -1;
    float lim = float(GEO_COORD_LIMIT);
    x = std::clamp(x, -lim, lim);
    y = std::clamp(y, -lim, lim);
    int32_t ix, iy;
    int8_t fx, fy;
    geo_Round(x, &ix, &fx);
    geo_Round(y, &iy, &fy);
    // The box is kept inclusive between calls: back to running maxima,
    // add, and turn them into sizes again.
    int32_t bx = t->x, by = t->y, bw = t->w, bh = t->h;
    bool had = t->count > 0;
    if (had) {
        // Undoes finish(): x = 3 with w = 5 gives the maximum 7, and a new point at 10 then makes
        // w = 8.
        t->w = bx + bw - 1;
        t->h = by + bh - 1;
    }
    int rc = add_rounded(t, ix, iy, fx, fy);
    finish(t);
    if (rc && had) {
        t->x = bx;
        t->y = by;
        t->w = bw;
        t->h = bh;
    }
    return rc;
}

TrajList* trajlist_New() { return static_cast<TrajList*>(glx_MemTryAllocZeroed(sizeof(TrajList))); }

int trajlist_Free(TrajList* list) { return geo::list_free(list, traj_Free); }

void trajlist_Append(TrajList* list, Traj* t) { geo::list_append(list, t); }

TrajList* trajlist_Copy(const TrajList* list) { return geo::list_copy(list, traj_Copy, traj_Free); }

int trajlist_BBox(TrajList* list) { return geo::list_bbox(list); }

int trajlist_Translate(TrajList* list, int16_t dx, int16_t dy) {
    if (!list || !list->head) return 0;
    list->x += dx;
    list->y += dy;
    for (Traj* t = list->head; t; t = t->next) {
        t->x += dx;
        t->y += dy;
        for (uint32_t i = 0; i < t->count; i++) {
            t->points[i].x += dx;
            t->points[i].y += dy;
        }
    }
    return 0;
}

namespace {

struct FPt {
    double x, y;
};

// Clips a closed polygon to the coordinate box (Sutherland-Hodgman).  The
// area inside the box and its winding numbers are kept exactly; edges
// outside are replaced by pieces along the box's border.
void clip_to_box(std::vector<FPt>& pts, double L = GEO_COORD_LIMIT) {
    bool inside = true;
    for (const FPt& p : pts)
        if (p.x < -L || p.x > L || p.y < -L || p.y > L) {
            inside = false;
            break;
        }
    if (inside || pts.size() < 2) return;
    std::vector<FPt> out;
    // Each pass cuts the result of the pass before against one border. A polygon wholly beyond one
    // border ends up empty, and the caller then drops it.
    for (int edge = 0; edge < 4; edge++) {
        if (pts.empty()) return;
        out.clear();
        auto in = [&](const FPt& p) {
            switch (edge) {
            case 0: return p.x >= -L;
            case 1: return p.x <= L;
            case 2: return p.y >= -L;
            default: return p.y <= L;
            }
        };
        // Called only with one end inside and the other outside, so the divisor is not zero. The
        // cut coordinate is set to the border itself instead of being computed.
        auto cross = [&](const FPt& a, const FPt& b) {
            double t;
            FPt r;
            switch (edge) {
            case 0: t = (-L - a.x) / (b.x - a.x); r = {-L, a.y + t * (b.y - a.y)}; break;
            case 1: t = (L - a.x) / (b.x - a.x); r = {L, a.y + t * (b.y - a.y)}; break;
            case 2: t = (-L - a.y) / (b.y - a.y); r = {a.x + t * (b.x - a.x), -L}; break;
            default: t = (L - a.y) / (b.y - a.y); r = {a.x + t * (b.x - a.x), L}; break;
            }
            return r;
        };
        size_t n = pts.size();
        for (size_t i = 0; i < n; i++) {
            const FPt& cur = pts[i];
            // The point before the first is the last, so the closing edge is cut too.
            const FPt& prev = pts[(i + n - 1) % n];
            bool ci = in(cur), pi = in(prev);
            // Going in adds the crossing and then the point, staying in adds the point, going out
            // adds the crossing alone, and staying out adds nothing.
            if (ci) {
                if (!pi) out.push_back(cross(prev, cur));
                out.push_back(cur);
            } else if (pi) {
                out.push_back(cross(prev, cur));
            }
        }
        pts.swap(out);
    }
    // Clamp the last rounding noise of the intersections.
    for (FPt& p : pts) {
        p.x = std::clamp(p.x, -L, L);
        p.y = std::clamp(p.y, -L, L);
    }
}

// Liang-Barsky: the part of a segment inside the box; false when none.
bool clip_segment_to_box(FPt& a, FPt& b, double L) {
    // The part kept runs from t0 to t1 along the segment. A negative p means moving in across that
    // border and raises t0; a positive p means moving out and lowers t1. With L = 100, (50,0) to
    // (150,0) has p = 100 and q = 50 on the right, so t1 = 0.5 and b becomes (100,0).
    double t0 = 0, t1 = 1, dx = b.x - a.x, dy = b.y - a.y;
    double p[4] = {-dx, dx, -dy, dy}, q[4] = {a.x + L, L - a.x, a.y + L, L - a.y};
    for (int i = 0; i < 4; i++) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double r = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    FPt na{a.x + t0 * dx, a.y + t0 * dy}, nb{a.x + t1 * dx, a.y + t1 * dy};
    a = na;
    b = nb;
    return true;
}

// Splits a polyline into the runs of its segments that lie inside the box:
// a line that leaves the box and comes back becomes two runs, and no piece
// of the box's border is added.
void split_to_box(const std::vector<FPt>& pts, std::vector<std::vector<FPt>>& runs, double L = GEO_COORD_LIMIT) {
    runs.clear();
    bool inside = true;
    for (const FPt& p : pts)
        if (p.x < -L || p.x > L || p.y < -L || p.y > L) {
            inside = false;
            break;
        }
    if (inside) {
        runs.push_back(pts);
        return;
    }
    bool open_run = false;
    FPt last{0, 0};
    for (size_t i = 1; i < pts.size(); i++) {
        FPt a = pts[i - 1], b = pts[i];
        if (!clip_segment_to_box(a, b, L)) {
            open_run = false;
            continue;
        }
        for (FPt* q : {&a, &b}) {
            q->x = std::clamp(q->x, -L, L);
            q->y = std::clamp(q->y, -L, L);
        }
        // With L = 100, the points (50,0), (150,0), (150,50), (50,50) give the runs (50,0) to
        // (100,0) and (100,50) to (50,50); the middle segment is outside and ends the first run.
        if (!open_run || a.x != last.x || a.y != last.y) runs.push_back({a});
        runs.back().push_back(b);
        open_run = b.x == pts[i].x && b.y == pts[i].y;   // the run goes on only from an unclipped end
        last = b;
    }
}

struct FlatCtx {
    std::vector<FPt>* pts;
};

// Only the end of each piece is kept, since its start is the end of the piece or element before.
int collect_piece(float, float, float x1, float y1, void* ctx) {
    static_cast<FlatCtx*>(ctx)->pts->push_back({x1, y1});
    return 0;
}

bool finite_point(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

// Flattens one curve; control polygons far beyond the coordinate box are
// flattened coarser so that the piece count stays bounded.
int flatten_into(std::vector<FPt>& pts, float x0, float y0, const PathElement& e, float flatness,
                 double limit = GEO_COORD_LIMIT) {
    if (!finite_point(e.x1, e.y1) || !finite_point(e.x2, e.y2) || !finite_point(e.x, e.y)) return -1;
    float m = 0;
    for (float v : {x0, y0, e.x1, e.y1, e.x2, e.y2, e.x, e.y}) m = std::max(m, std::fabs(v));
    float f = flatness;
    // Past the limit the tolerance grows with the size: a largest coordinate of 1638400 raises it
    // to at least 100.
    if (m > float(limit)) f = std::max(f, m / 16384.0f);
    FlatCtx ctx{&pts};
    return path_FlattenCurve(x0, y0, e.x1, e.y1, e.x2, e.y2, e.x, e.y, f, collect_piece, &ctx);
}

}  // namespace

namespace {
// Flattens a path into trajectories.  As polygons (scan conversion) each
// subpath is clipped to the box as a closed area; as lines (thin strokes,
// outlines) it is cut into the runs inside the box.
TrajList* from_path(const PathRecord* path, float flatness, bool lines) {
    if (!path) return nullptr;
    // NaN, infinity, zero and negative values fall back to 1, while small positive ones are raised
    // to 0.01 below.
    if (!std::isfinite(flatness) || flatness <= 0) flatness = 1.0f;
    if (flatness < 0.01f) flatness = 0.01f;
    TrajList* list = trajlist_New();
    if (!list) return nullptr;
    const uint32_t n = path->length;
    const PathElement* el = path->elements;
    std::vector<FPt> pts;
    std::vector<std::vector<FPt>> runs;
    uint32_t i = 0;
    while (i < n) {
        uint32_t start = i;
        // The element at start opens the subpath whatever its type. After a close with no move
        // behind it that is the close itself, which holds the point drawing goes on from.
        uint32_t j = start + 1;
        while (j < n && el[j].type != PATH_MOVETO && el[j].type != PATH_CLOSEPATH) j++;
        uint32_t cnt = j - start;
        bool closes = j < n && el[j].type == PATH_CLOSEPATH;
        if (cnt > 1) {
            pts.clear();
            // The close is included, so its point brings the polyline back to the start.
            uint32_t last = closes ? j : j - 1;
            for (uint32_t k = start; k <= last; k++) {
                const PathElement& e = el[k];
                if (e.type == PATH_CURVETO) {
                    float px = k > 0 ? el[k - 1].x : e.x, py = k > 0 ? el[k - 1].y : e.y;
                    if (!finite_point(px, py) || flatten_into(pts, px, py, e, flatness) != 0) {
                        trajlist_Free(list);
                        return nullptr;
                    }
                } else if (e.type >= PATH_MOVETO && e.type <= PATH_CLOSEPATH) {
                    if (!finite_point(e.x, e.y)) {
                        trajlist_Free(list);
                        return nullptr;
                    }
                    pts.push_back({e.x, e.y});
                }
            }
            if (lines) {
                split_to_box(pts, runs);
            } else {
                clip_to_box(pts);
                runs.clear();
                if (!pts.empty()) runs.push_back(pts);
            }
            for (const std::vector<FPt>& run : runs) {
                Traj* t = traj_New(uint32_t(std::max(run.size(), 2 * (size_t(cnt) + (closes ? 1 : 0)))));
                if (!t) {
                    trajlist_Free(list);
                    return nullptr;
                }
                for (const FPt& p : run) {
                    int32_t ix, iy;
                    int8_t fx, fy;
                    geo_Round(float(p.x), &ix, &fx);
                    geo_Round(float(p.y), &iy, &fy);
                    if (add_rounded(t, ix, iy, fx, fy) != 0) {
                        // t is not in the list yet, so it is freed on its own.
                        traj_Free(t);
                        trajlist_Free(list);
                        return nullptr;
                    }
                }
                finish(t);
                trajlist_Append(list, t);
            }
        }
        // A close followed by a move is finished; otherwise the next round starts on the close, to
        // pick up lines drawn from its point.
        if (closes) i = (j + 1 < n && el[j + 1].type == PATH_MOVETO) ? j + 1 : j;
        else i = j;
        if (i == start) i = start + 1;   // always move on
    }
    trajlist_BBox(list);
    return list;
}
}  // namespace

TrajList* trajlist_FromPath(const PathRecord* path, float flatness) { return from_path(path, flatness, false); }
TrajList* trajlist_FromPathLines(const PathRecord* path, float flatness) { return from_path(path, flatness, true); }

// Returns 1 when the point lies within d pixels of a stored segment. The boxes of the list, the
// trajectory and the segment are tested first to save the exact test, so the list's box must be up
// to date.
int trajlist_HitTest(const TrajList* list, int16_t x, int16_t y, int16_t d) {
    if (!list || !list->head) return 0;
    // Boxes are inclusive, so bx = 10 with bw = 5 and d = 2 accepts x from 8 to 16. The 64-bit
    // sums keep the additions from overflowing.
    auto within = [&](int64_t bx, int64_t by, int64_t bw, int64_t bh) {
        return x >= bx - d && x < bx + bw + d && y >= by - d && y < by + bh + d;
    };
    if (!within(list->x, list->y, list->w, list->h)) return 0;
    for (const Traj* t = list->head; t; t = t->next) {
        if (!within(t->x, t->y, t->w, t->h)) continue;
        for (uint32_t i = 1; i < t->count; i++) {
            const TrajPoint& a = t->points[i - 1];
            const TrajPoint& b = t->points[i];
            int64_t sx = std::min(a.x, b.x), sy = std::min(a.y, b.y);
            int64_t sw = std::abs(int64_t(a.x) - b.x) + 1, sh = std::abs(int64_t(a.y) - b.y) + 1;
            if (!within(sx, sy, sw, sh)) continue;
            // For a level or upright segment the widened box is the whole test; this also keeps a
            // zero-length segment from the division below.
            if (a.x == b.x || a.y == b.y) return 1;
            double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
            // cross divided by the length is the distance to the endless line, and the box test
            // above bounds it near the ends. For (0,0) to (4,3) and the point (4,0), cross is -12
            // and 144 / 25 = 5.76, a hit for d = 3 (9) but not for d = 2 (4).
            double cross = dx * (double(y) - a.y) - dy * (double(x) - a.x);
            if (cross * cross / (dx * dx + dy * dy) <= double(d) * d) return 1;
        }
    }
    return 0;
}

// A nonzero result from fn ends the walk, and the return is 0 either way, so a caller that cares
// must note an early stop in ctx. Coordinates are whole pixels; the hundredths are not passed.
int trajlist_ForEachSegment(const TrajList* list, TrajSegmentFn fn, void* ctx) {
    if (!list || !fn) return 0;
    for (const Traj* t = list->head; t; t = t->next)
        for (uint32_t i = 1; i < t->count; i++)
            if (fn(float(t->points[i - 1].x), float(t->points[i - 1].y), float(t->points[i].x),
                   float(t->points[i].y), ctx))
                return 0;
    return 0;
}

// The first argument to fn is 1 for the point that begins a trajectory and 2 for those after it.
int trajlist_ForEachPoint(const TrajList* list, TrajPointFn fn, void* ctx) {
    if (!list || !fn) return 0;
    for (const Traj* t = list->head; t; t = t->next)
        for (uint32_t i = 0; i < t->count; i++)
            if (fn(i == 0 ? 1 : 2, float(t->points[i].x), float(t->points[i].y), ctx)) return 0;
    return 0;
}

// The result has only moves and lines on whole pixels: the hundredths are lost and no close is
// written.
PathRecord* trajlist_ToPath(const TrajList* list) {
    if (!list) return nullptr;
    size_t total = 0;
    for (const Traj* t = list->head; t; t = t->next) total += t->count;
    if (total > geo::kMaxElems) return nullptr;
    PathRecord* p = path_New(unsigned(total ? total : 1));
    if (!p) return nullptr;
    for (const Traj* t = list->head; t; t = t->next)
        for (uint32_t i = 0; i < t->count; i++)
            if (path_AddElement(p, i == 0 ? PATH_MOVETO : PATH_LINETO, double(t->points[i].x),
                                double(t->points[i].y))) {
                path_Free(p);
                return nullptr;
            }
    return p;
}

int trajlist_Dump(FILE* stream, const TrajList* list) {
    FILE* s = stream ? stream : glx_DebugStdout();
    if (!list) return -1;
    glx_DebugStdio(s, "trajl: bbox [%d,%d]/[%d,%d]\n", list->x, list->y, list->w, list->h);
    for (const Traj* t = list->head; t; t = t->next) {
        glx_DebugStdio(s, "traj: bbox [%d,%d]/[%d,%d], nelem=%d/%d\n", t->x, t->y, t->w, t->h,
                       int(t->count), int(t->capacity));
        for (uint32_t i = 0; i < t->count; i++)
            glx_DebugStdio(s, " x=%d y=%d (%d,%d)\n", t->points[i].x, t->points[i].y, t->points[i].fx,
                           t->points[i].fy);
    }
    return 0;
}

// Returns a new path, owned by the caller, with curves flattened to lines. pts collects one
// subpath at a time, and flush() clips it, writes it and empties it. With closed set, a subpath is
// cut as an area and closed even when the source left it open; otherwise it is cut as a line.
PathRecord* geo_ClipPathToBox(const PathRecord* path, float flatness, double limit, int closed) {
    if (!path || !(limit > 0)) return nullptr;
    // Unlike in from_path, a small flatness, zero included, is replaced by 0.25 and not raised to
    // 0.01.
    if (!std::isfinite(flatness) || flatness < 0.01f) flatness = 0.25f;
    PathRecord* out = path_New(path->length + 1);
    if (!out) return nullptr;
    std::vector<FPt> pts;
    auto flush = [&]() -> bool {
        if (!closed) {
            bool have = false;
            FPt last{0, 0};
            for (size_t i = 1; i < pts.size(); i++) {
                FPt a = pts[i - 1], b = pts[i];
                if (!clip_segment_to_box(a, b, limit)) continue;
                // A move is written only when this piece does not go on from the end of the last
                // one.
                if ((!have || a.x != last.x || a.y != last.y) && path_AddElement(out, PATH_MOVETO, a.x, a.y))
                    return false;
                if (path_AddElement(out, PATH_LINETO, b.x, b.y)) return false;
                have = true;
                last = b;
            }
            pts.clear();
            return true;
        }
        clip_to_box(pts, limit);
        // Drops a lone point, such as a move followed by another move, and a subpath that was
        // clipped away.
        if (pts.size() < 2) {
            pts.clear();
            return true;
        }
        for (size_t i = 0; i < pts.size(); i++)
            if (path_AddElement(out, i ? PATH_LINETO : PATH_MOVETO, pts[i].x, pts[i].y)) return false;
        if (path_AddElement(out, PATH_CLOSEPATH)) return false;
        pts.clear();
        return true;
    };
    const PathElement* el = path->elements;
    for (uint32_t k = 0; k < path->length; k++) {
        const PathElement& e = el[k];
        bool ok = true;
        if (e.type == PATH_MOVETO) {
            // The subpath before must be written first, since pts still holds it.
            ok = flush() && finite_point(e.x, e.y);
            pts.push_back({e.x, e.y});
        } else if (e.type == PATH_LINETO) {
            ok = finite_point(e.x, e.y);
            pts.push_back({e.x, e.y});
        } else if (e.type == PATH_CURVETO) {
            float px = k > 0 ? el[k - 1].x : e.x, py = k > 0 ? el[k - 1].y : e.y;
            ok = finite_point(px, py) && flatten_into(pts, px, py, e, flatness, limit) == 0;
        } else if (e.type == PATH_CLOSEPATH) {
            // A line needs the closing side as a segment of its own; an area gets it from the
            // close that flush() writes.
            if (!closed) pts.push_back({e.x, e.y});   // the closing segment
            ok = flush() && finite_point(e.x, e.y);
            pts.push_back({e.x, e.y});   // a following lineto goes on from the start
        }
        if (!ok) {
            path_Free(out);
            return nullptr;
        }
    }
    // No element follows the last subpath to trigger its writing, so it is done here.
    if (!flush()) {
        path_Free(out);
        return nullptr;
    }
    return out;
}
