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

// The path with curves flattened; with `close`, every subpath closed.
std::vector<GlxPathEl> flatten(const std::vector<GlxPathEl>& path, bool close) {
    std::vector<GlxPathEl> out;
    out.reserve(path.size() + 1);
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
            double dx = std::max(std::fabs(cx - 2 * e.pt[0] + e.pt[2]), std::fabs(e.pt[0] - 2 * e.pt[2] + e.pt[4]));
            double dy = std::max(std::fabs(cy - 2 * e.pt[1] + e.pt[3]), std::fabs(e.pt[1] - 2 * e.pt[3] + e.pt[5]));
            double dev = 0.75 * std::hypot(dx, dy);
            int n = int(std::ceil(std::sqrt(dev / kFlatness)));
            n = std::clamp(n, 1, kMaxPieces);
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
        if (!ps_ChargeWork(poly.size() + clip->poly.size())) return PSERR_EXECLIMIT;
        GlxPathEl* out = nullptr;
        size_t count = 0;
        int out_rule = 0;
        if (glx_PathIntersect(poly.data(), poly.size(), even_odd, clip->poly.data(), clip->poly.size(),
                              clip->even_odd, &out, &count, &out_rule) != 0)
            return PSERR_LIMITCHECK;
        poly.assign(out, out + count);
        std::free(out);
        even_odd = out_rule;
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
    if (!ps_ChargeWork(path.size() + clip.poly.size())) return -PSERR_EXECLIMIT;
    GlxPathEl* els = nullptr;
    size_t count = 0;
    if (glx_PathIntersect(path.data(), path.size(), even_odd, clip.poly.data(), clip.poly.size(), clip.even_odd,
                          &els, &count, out_even_odd) != 0)
        return -PSERR_LIMITCHECK;
    out->assign(els, els + count);
    std::free(els);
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
    std::vector<GlxPathEl> line = flatten(path, false);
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
