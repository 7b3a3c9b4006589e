// ps_clip.cpp - the clip path and the clipping of captured shapes (see
// ps_clip.h).
//
// Invariant: an active clip's `poly` holds only moves, lines and closes,
// every subpath closed, and `box` bounds it (all zero when it is empty).
#include "psinterp/ps_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "psinterp/ps_core.h"

namespace {
constexpr double kFlatness = 0.1;      // device units (points)
constexpr int kMaxPieces = 64;         // per curve

struct Pt {
    double x, y;
};

void add(std::vector<GlxPathEl>* out, int op, double x, double y) {
    GlxPathEl e = {op, {0, 0, 0, 0, x, y}};
    out->push_back(e);
}

// The lines a curve from (cx, cy) is flattened into.
int curve_pieces(double cx, double cy, const GlxPathEl& e) {
    double dx = std::max(std::fabs(cx - 2 * e.pt[0] + e.pt[2]), std::fabs(e.pt[0] - 2 * e.pt[2] + e.pt[4]));
    double dy = std::max(std::fabs(cy - 2 * e.pt[1] + e.pt[3]), std::fabs(e.pt[1] - 2 * e.pt[3] + e.pt[5]));
    double dev = 0.75 * std::hypot(dx, dy);
    int n = int(std::ceil(std::sqrt(dev / kFlatness)));
    return std::clamp(n, 1, kMaxPieces);
}

// The centre line of the stroke being cut, kept between strokes (cleared,
// its storage kept) so that a run of clipped strokes does not allocate it
// for each; released by psc_ReleaseScratch.
std::vector<GlxPathEl> g_line;

// *out becomes the path with curves flattened; with `close`, every
// subpath closed.
void flatten_into(const std::vector<GlxPathEl>& path, bool close, std::vector<GlxPathEl>* out_) {
    // Sized once: a line for each piece of a curve, an element for any
    // other, a close for each move (at most).
    size_t size = 1;
    double px = 0, py = 0;
    for (const GlxPathEl& e : path) {
        size += e.op == GLX_PATHEL_CURVE ? size_t(curve_pieces(px, py, e)) : e.op == GLX_PATHEL_MOVE ? 2 : 1;
        px = e.pt[4];
        py = e.pt[5];
    }
    std::vector<GlxPathEl>& out = *out_;
    out.clear();
    out.reserve(size);
    double cx = 0, cy = 0;
    bool open = false;
    for (const GlxPathEl& e : path) {
        switch (e.op) {
        case GLX_PATHEL_MOVE:
            if (open && close) add(&out, GLX_PATHEL_CLOSE, cx, cy);
            add(&out, GLX_PATHEL_MOVE, e.pt[4], e.pt[5]);
            open = true;
            break;
        case GLX_PATHEL_LINE:
            add(&out, GLX_PATHEL_LINE, e.pt[4], e.pt[5]);
            break;
        case GLX_PATHEL_CURVE: {
            const int n = curve_pieces(cx, cy, e);
            for (int i = 1; i <= n; ++i) {
                double t = double(i) / n, u = 1 - t;
                double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                add(&out, GLX_PATHEL_LINE, a * cx + b * e.pt[0] + c * e.pt[2] + d * e.pt[4],
                    a * cy + b * e.pt[1] + c * e.pt[3] + d * e.pt[5]);
            }
            break;
        }
        case GLX_PATHEL_CLOSE:
            add(&out, GLX_PATHEL_CLOSE, e.pt[4], e.pt[5]);
            open = false;
            break;
        default:
            break;
        }
        cx = e.pt[4];
        cy = e.pt[5];
    }
    if (open && close) add(&out, GLX_PATHEL_CLOSE, cx, cy);
}

std::vector<GlxPathEl> flatten(const std::vector<GlxPathEl>& path, bool close) {
    std::vector<GlxPathEl> out;
    flatten_into(path, close, &out);
    return out;
}

void bounds(const std::vector<GlxPathEl>& path, double box[4]) {
    box[0] = box[1] = HUGE_VAL;
    box[2] = box[3] = -HUGE_VAL;
    for (const GlxPathEl& e : path) {
        int first = e.op == GLX_PATHEL_CURVE ? 0 : 2;
        for (int k = first; k < 3; ++k) {
            box[0] = std::min(box[0], e.pt[2 * k]);
            box[1] = std::min(box[1], e.pt[2 * k + 1]);
            box[2] = std::max(box[2], e.pt[2 * k]);
            box[3] = std::max(box[3], e.pt[2 * k + 1]);
        }
    }
    if (path.empty()) box[0] = box[1] = box[2] = box[3] = 0;
}

// The closed polygon edges of a flattened, closed path.
struct Edge {
    Pt a, b;
};
std::vector<Edge> edges_of(const std::vector<GlxPathEl>& poly) {
    std::vector<Edge> edges;
    Pt start = {0, 0}, cur = {0, 0};
    for (const GlxPathEl& e : poly) {
        Pt q = {e.pt[4], e.pt[5]};
        if (e.op == GLX_PATHEL_MOVE) {
            start = cur = q;
        } else if (e.op == GLX_PATHEL_LINE) {
            edges.push_back({cur, q});
            cur = q;
        } else if (e.op == GLX_PATHEL_CLOSE) {
            if (cur.x != start.x || cur.y != start.y) edges.push_back({cur, start});
            cur = start;
        }
    }
    return edges;
}

bool inside(const std::vector<Edge>& edges, int even_odd, Pt p) {
    int winding = 0, crossings = 0;
    for (const Edge& e : edges) {
        bool up = e.a.y <= p.y && e.b.y > p.y, down = e.b.y <= p.y && e.a.y > p.y;
        if (!up && !down) continue;
        double x = e.a.x + (p.y - e.a.y) / (e.b.y - e.a.y) * (e.b.x - e.a.x);
        if (x > p.x) {
            crossings++;
            winding += up ? 1 : -1;
        }
    }
    return even_odd ? (crossings & 1) != 0 : winding != 0;
}

// One axis-aligned rectangle: a single subpath of four corners.
bool is_rectangle(const std::vector<GlxPathEl>& poly) {
    std::vector<Pt> pts;
    int moves = 0;
    for (const GlxPathEl& e : poly) {
        if (e.op == GLX_PATHEL_MOVE && ++moves > 1) return false;
        if (e.op == GLX_PATHEL_CLOSE) continue;
        Pt q = {e.pt[4], e.pt[5]};
        if (!pts.empty() && pts.back().x == q.x && pts.back().y == q.y) continue;
        pts.push_back(q);
    }
    if (pts.size() == 5 && pts[4].x == pts[0].x && pts[4].y == pts[0].y) pts.pop_back();
    if (pts.size() != 4) return false;
    for (int i = 0; i < 4; ++i) {
        const Pt &a = pts[size_t(i)], &b = pts[size_t((i + 1) % 4)], &c = pts[size_t((i + 2) % 4)];
        bool ab_h = a.y == b.y && a.x != b.x, ab_v = a.x == b.x && a.y != b.y;
        bool bc_h = b.y == c.y && b.x != c.x, bc_v = b.x == c.x && b.y != c.y;
        if (!((ab_h && bc_v) || (ab_v && bc_h))) return false;
    }
    return true;
}

// The corners of a clip that is one convex polygon (collinear corners
// allowed), counter-clockwise; false for any other.
bool convex_corners(const std::vector<GlxPathEl>& poly, std::vector<Pt>* out) {
    out->clear();
    int moves = 0;
    for (const GlxPathEl& e : poly) {
        if (e.op == GLX_PATHEL_MOVE && ++moves > 1) return false;
        if (e.op == GLX_PATHEL_CLOSE) continue;
        Pt q = {e.pt[4], e.pt[5]};
        if (!out->empty() && out->back().x == q.x && out->back().y == q.y) continue;
        out->push_back(q);
    }
    while (out->size() > 1 && out->back().x == out->front().x && out->back().y == out->front().y) out->pop_back();
    size_t n = out->size();
    if (n < 3) return false;
    int sign = 0;
    double area = 0;
    for (size_t i = 0; i < n; ++i) {
        const Pt &a = (*out)[i], &b = (*out)[(i + 1) % n], &c = (*out)[(i + 2) % n];
        double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (s && sign && s != sign) return false;
        if (s) sign = s;
        area += a.x * b.y - b.x * a.y;
    }
    if (!sign) return false;
    // A polygon whose turns all agree but that winds round twice is no
    // convex area.
    double turning = 0;
    for (size_t i = 0; i < n; ++i) {
        const Pt &a = (*out)[i], &b = (*out)[(i + 1) % n], &c = (*out)[(i + 2) % n];
        double a1 = std::atan2(b.y - a.y, b.x - a.x), a2 = std::atan2(c.y - b.y, c.x - b.x);
        double d = a2 - a1;
        while (d > M_PI) d -= 2 * M_PI;
        while (d < -M_PI) d += 2 * M_PI;
        turning += d;
    }
    if (std::fabs(std::fabs(turning) - 2 * M_PI) > 0.01) return false;
    if (area < 0) std::reverse(out->begin(), out->end());
    return true;
}

// Each subpath of a flattened, closed path cut to a convex polygon
// (Sutherland and Hodgman): filling the result under the path's rule
// covers what the path covers inside the polygon.
std::vector<GlxPathEl> clip_to_convex(const std::vector<GlxPathEl>& path, const std::vector<Pt>& corners) {
    std::vector<GlxPathEl> out;
    std::vector<Pt> ring, next;
    auto flush = [&]() {
        size_t n = corners.size();
        for (size_t k = 0; k < n && !ring.empty(); ++k) {
            const Pt &a = corners[k], &b = corners[(k + 1) % n];
            auto side = [&](const Pt& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
            next.clear();
            for (size_t i = 0; i < ring.size(); ++i) {
                const Pt &p = ring[i], &q = ring[(i + 1) % ring.size()];
                double sp = side(p), sq = side(q);
                if (sp >= 0) next.push_back(p);
                if ((sp >= 0) != (sq >= 0)) {
                    double t = sp / (sp - sq);
                    next.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
                }
            }
            ring.swap(next);
        }
        if (ring.size() >= 3) {
            add(&out, GLX_PATHEL_MOVE, ring[0].x, ring[0].y);
            for (size_t i = 1; i < ring.size(); ++i) add(&out, GLX_PATHEL_LINE, ring[i].x, ring[i].y);
            add(&out, GLX_PATHEL_CLOSE, ring[0].x, ring[0].y);
        }
        ring.clear();
    };
    for (const GlxPathEl& e : path) {
        if (e.op == GLX_PATHEL_MOVE) {
            flush();
            ring.push_back({e.pt[4], e.pt[5]});
        } else if (e.op == GLX_PATHEL_LINE) {
            ring.push_back({e.pt[4], e.pt[5]});
        } else if (e.op == GLX_PATHEL_CLOSE) {
            flush();
        }
    }
    flush();
    return out;
}

// The common area of two paths, flattened: cut edge by edge when `b` is
// convex; else exact through the kit's intersection while the two are
// small enough for it to end quickly whatever their shapes (its work grows
// with the crossings of every edge with every other); else cut edge by
// edge when `a` is convex; else `a` (the painted shape, or the new clip
// path) is cut to the bounding box of `b`, which shows no more than `a`
// and can only show more than the exact area.  0, or a PostScript error
// code.
constexpr size_t kExactPairs = 2500;
int intersect(const std::vector<GlxPathEl>& a, int a_rule, const std::vector<GlxPathEl>& b, int b_rule,
              std::vector<GlxPathEl>* out, int* out_rule) {
    std::vector<Pt> corners;
    std::vector<GlxPathEl> fa = flatten(a, true), fb = flatten(b, true);
    if (!ps_ChargeWork(uint64_t(fa.size()) * fb.size() / 8 + 1)) return PSERR_EXECLIMIT;
    if (convex_corners(fb, &corners)) {
        *out = clip_to_convex(fa, corners);
        *out_rule = a_rule;
        return 0;
    }
    if (fa.size() * fb.size() <= kExactPairs) {
        GlxPathEl* els = nullptr;
        size_t count = 0;
        if (glx_PathIntersect(fa.data(), fa.size(), a_rule, fb.data(), fb.size(), b_rule, &els, &count, out_rule) !=
            0)
            return PSERR_LIMITCHECK;
        out->assign(els, els + count);
        std::free(els);
        return 0;
    }
    if (convex_corners(fa, &corners)) {
        *out = clip_to_convex(fb, corners);
        *out_rule = b_rule;
        return 0;
    }
    double box[4];
    bounds(fb, box);
    corners = {{box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}};
    *out = box[2] > box[0] && box[3] > box[1] ? clip_to_convex(fa, corners) : std::vector<GlxPathEl>();
    *out_rule = a_rule;
    return 0;
}

bool contains(const double outer[4], const double inner[4]) {
    return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] && inner[3] <= outer[3];
}
bool overlaps(const double a[4], const double b[4]) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}
void pad_box(double box[4], double pad) {
    box[0] -= pad;
    box[1] -= pad;
    box[2] += pad;
    box[3] += pad;
}
}  // namespace

int psc_ClipTo(PsClip* clip, const std::vector<GlxPathEl>& path, int even_odd) {
    std::vector<GlxPathEl> poly = flatten(path, true);
    if (clip->active) {
        std::vector<GlxPathEl> common;
        int rule = 0;
        if (int e = intersect(poly, even_odd, clip->poly, clip->even_odd, &common, &rule)) return e;
        poly = std::move(common);
        even_odd = rule;
    }
    clip->active = true;
    clip->poly = std::move(poly);
    clip->even_odd = even_odd;
    clip->is_rect = is_rectangle(clip->poly);
    bounds(clip->poly, clip->box);
    return 0;
}

int psc_ClipFill(const PsClip& clip, const std::vector<GlxPathEl>& path, int even_odd, std::vector<GlxPathEl>* out,
                 int* out_even_odd) {
    out->clear();
    *out_even_odd = even_odd;
    if (!clip.active) return 0;
    double box[4];
    bounds(path, box);
    if (clip.poly.empty() || !overlaps(box, clip.box)) return 1;
    if (clip.is_rect && contains(clip.box, box)) return 0;
    if (int e = intersect(path, even_odd, clip.poly, clip.even_odd, out, out_even_odd)) return -e;
    return 1;
}

int psc_ClipStroke(const PsClip& clip, const std::vector<GlxPathEl>& path, double pad, std::vector<GlxPathEl>* out) {
    out->clear();
    if (!clip.active) return 0;
    double box[4];
    bounds(path, box);
    pad_box(box, pad);
    if (clip.poly.empty() || !overlaps(box, clip.box)) return 1;
    if (clip.is_rect && contains(clip.box, box)) return 0;
    std::vector<GlxPathEl>& line = g_line;
    flatten_into(path, false, &line);
    out->reserve(line.size() + 1);
    std::vector<Edge> edges = edges_of(clip.poly);
    if (!ps_ChargeWork(uint64_t(line.size()) * (edges.size() + 1) / 8 + 1)) return -PSERR_EXECLIMIT;
    std::vector<double> ts;
    Pt start = {0, 0}, cur = {0, 0};
    bool joined = false;   // the last piece written ends at `cur`
    auto segment = [&](Pt a, Pt b) {
        ts.assign({0.0, 1.0});
        double dx = b.x - a.x, dy = b.y - a.y;
        for (const Edge& e : edges) {
            double ex = e.b.x - e.a.x, ey = e.b.y - e.a.y;
            double den = dx * ey - dy * ex;
            if (den == 0) continue;
            double t = ((e.a.x - a.x) * ey - (e.a.y - a.y) * ex) / den;
            double u = ((e.a.x - a.x) * dy - (e.a.y - a.y) * dx) / den;
            if (t > 0 && t < 1 && u >= 0 && u <= 1) ts.push_back(t);
        }
        std::sort(ts.begin(), ts.end());
        for (size_t i = 0; i + 1 < ts.size(); ++i) {
            double t0 = ts[i], t1 = ts[i + 1];
            if (t1 - t0 <= 1e-12) continue;
            double tm = (t0 + t1) / 2;
            if (!inside(edges, clip.even_odd, {a.x + dx * tm, a.y + dy * tm})) {
                joined = false;
                continue;
            }
            if (!joined) add(out, GLX_PATHEL_MOVE, a.x + dx * t0, a.y + dy * t0);
            add(out, GLX_PATHEL_LINE, a.x + dx * t1, a.y + dy * t1);
            joined = true;
        }
    };
    for (const GlxPathEl& e : line) {
        Pt q = {e.pt[4], e.pt[5]};
        if (e.op == GLX_PATHEL_MOVE) {
            start = cur = q;
            joined = false;
        } else if (e.op == GLX_PATHEL_LINE) {
            segment(cur, q);
            cur = q;
        } else if (e.op == GLX_PATHEL_CLOSE) {
            if (cur.x != start.x || cur.y != start.y) segment(cur, start);
            cur = start;
            joined = false;
        }
    }
    return 1;
}

void psc_ReleaseScratch() {
    g_line.clear();
    g_line.shrink_to_fit();
}
