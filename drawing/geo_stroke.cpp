// geo_stroke.cpp - stroke outlines (a path and a pen turned into closed
// pieces whose nonzero union is the stroke) and dashes (a path cut into
// the pieces of a dash pattern); see geo.h.
//
// Both work on a flattened copy when the path has curves and release it
// before returning; the caller's path is never changed.  Dash patterns are
// checked before the walk: values must be finite, non-negative and not all
// zero, and the walk is bounded by GEO_DASH_PIECES_MAX pieces, so a dash
// can never loop without end.
#include <cmath>

#include "drawing/dr_path.h"
#include "drawing/geo.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Pt {
    double x, y;
};

// A straight segment and its stroke rectangle: u is the unit direction, h is u times the half
// width. From (0,0) to (10,0) with half width 2, c0 to c3 are (0,-2), (0,2), (10,2) and (10,-2),
// so c0 and c3 share one side and c1 and c2 the other.
struct Seg {
    Pt start, end;
    Pt c0, c1, c2, c3;
    double ux, uy;
    double hx, hy;
};

// Adds elements to the result, growing it by doubling (a long dash walk
// adds many pieces).
struct Out {
    PathRecord* p;
    // Once false it stays false and the adding methods write nothing more, so a caller can test it
    // once at the end.
    bool ok = true;
    void room() {
        if (ok && p->length + 1 >= p->capacity) ok = path_Grow(p, int(p->capacity < 8 ? 8 : p->capacity)) == 0;
    }
    // The elements are written in place, as path_AddElement writes them:
    // a move after a move replaces it, a close repeats its subpath's start.
    PathElement* push(int type, float x, float y) {
        PathElement* e = &p->elements[p->length++];
        *e = PathElement{};
        e->type = type;
        e->x = x;
        e->y = y;
        return e;
    }
    void move(Pt a) {
        room();
        if (!ok) return;
        PathElement* last = p->length ? &p->elements[p->length - 1] : nullptr;
        if (last && last->type == PATH_MOVETO) {
            last->x = float(a.x);
            last->y = float(a.y);
        } else {
            push(PATH_MOVETO, float(a.x), float(a.y));
        }
    }
    void line(Pt a) {
        room();
        if (!ok) return;
        if (!p->length) {
            ok = false;
            return;
        }
        push(PATH_LINETO, float(a.x), float(a.y));
    }
    void close() {
        room();
        if (!ok || !p->length || p->elements[p->length - 1].type == PATH_CLOSEPATH) return;
        // A previous close also ends the walk, because it holds the start point from which drawing
        // goes on.
        uint32_t i = p->length - 1;
        while (i > 0 && p->elements[i].type != PATH_MOVETO && p->elements[i].type != PATH_CLOSEPATH) i--;
        float sx = p->elements[i].x, sy = p->elements[i].y;
        push(PATH_CLOSEPATH, sx, sy);
    }
    void circle(Pt c, double r) {
        room();
        ok = ok && path_AppendArc(p, float(c.x), float(c.y), float(r), float(2 * kPi), 0.0f, 0, 1) == 0;
    }
};


void fill_seg(Seg& s, Pt a, Pt b, double len, double hw) {
    s.start = a;
    s.end = b;
    s.ux = (b.x - a.x) / len;
    s.uy = (b.y - a.y) / len;
    s.hx = s.ux * hw;
    s.hy = s.uy * hw;
    s.c0 = {a.x + s.uy * hw, a.y - s.ux * hw};
    s.c1 = {a.x - s.uy * hw, a.y + s.ux * hw};
    s.c2 = {b.x - s.uy * hw, b.y + s.ux * hw};
    s.c3 = {b.x + s.uy * hw, b.y - s.ux * hw};
}

// Fills the outer side of a turn with a triangle. A turn from +x towards +y has cross below zero
// and its outer corners at A.c3 and B.c0. The point order makes the triangle wind like the
// rectangles; opposite windings would cancel where they overlap.
void bevel(Out& o, const Seg& A, const Seg& B, Pt P, double cross) {
    if (cross <= 0) {
        o.move(B.c0);
        o.line(A.c3);
    } else {
        o.move(A.c2);
        o.line(B.c1);
    }
    o.line(P);
    o.close();
}

// Kind 0 is a miter that falls back to a bevel past the limit, 1 a circle, 2 a bevel, 3 a miter
// cut off at the limit; other kinds add nothing.
void join(Out& o, const Seg& A, const Seg& B, Pt P, int kind, double hw, double miter) {
    double cross = B.ux * A.uy - A.ux * B.uy;
    switch (kind) {
    case 1:
        o.circle(P, hw);
        return;
    case 0: {
        // The miter point lies t beyond A's end and t before B's start, so A.c2 + A.u * t = B.c1 -
        // B.u * t, solved here for x. With A along +x, B along +y, P at (10,0) and half width 2, t
        // is (8 - 10) / (0 + 1) = -2.
        double num = B.c1.x - A.c2.x, den = B.ux + A.ux;
        // When x gives no usable quotient, y is tried; both fail when the segments run straight on
        // or double back, which leaves no miter point.
        if (std::fabs(num) <= 0.0001 || std::fabs(den) <= 0.0001) {
            num = B.c1.y - A.c2.y;
            den = B.uy + A.uy;
            if (std::fabs(num) <= 0.0001 || std::fabs(den) <= 0.0001) {
                bevel(o, A, B, P, cross);
                return;
            }
        }
        double t = num / den;
        // On the c0 and c3 side the distance has the opposite sign: in the example cross is -1, so
        // d is 2 and M is (12,-2).
        double d = cross >= 0 ? t : -t;
        Pt base = cross > 0 ? A.c2 : A.c3;
        Pt M{base.x + A.ux * d, base.y + A.uy * d};
        double mx = M.x - P.x, my = M.y - P.y;
        // P to M is half the miter length, hence the half width. In the example it is about 2.83,
        // so a limit of 1.5 (3) keeps the point and 1.4 (2.8) gives a bevel.
        if (mx * mx + my * my <= (miter * hw) * (miter * hw)) {
            if (cross <= 0) {
                o.move(B.c0);
                o.line(M);
                o.line(A.c3);
            } else {
                o.move(A.c2);
                o.line(M);
                o.line(B.c1);
            }
            o.line(P);
            o.close();
        } else {
            bevel(o, A, B, P, cross);
        }
        return;
    }
    case 2:
        bevel(o, A, B, P, cross);
        return;
    case 3: {
        // A miter that a painter's pen clips: past the limit (or between
        // parallel segments) each outer edge runs on by the limit and the
        // two ends are joined straight.
        double num = B.c1.x - A.c2.x, den = B.ux + A.ux;
        bool parallel = false;
        if (std::fabs(num) <= 0.0001 || std::fabs(den) <= 0.0001) {
            num = B.c1.y - A.c2.y;
            den = B.uy + A.uy;
            parallel = std::fabs(num) <= 0.0001 || std::fabs(den) <= 0.0001;
        }
        if (!parallel) {
            double t = num / den;
            double d = cross >= 0 ? t : -t;
            Pt base = cross > 0 ? A.c2 : A.c3;
            Pt M{base.x + A.ux * d, base.y + A.uy * d};
            double mx = M.x - P.x, my = M.y - P.y;
            if (mx * mx + my * my <= (miter * hw) * (miter * hw)) {
                join(o, A, B, P, 0, hw, miter);
                return;
            }
        }
        const double ext = miter * hw;
        Pt a = cross > 0 ? A.c2 : A.c3, b = cross > 0 ? B.c1 : B.c0;
        o.move(a);
        o.line({a.x + A.ux * ext, a.y + A.uy * ext});
        o.line({b.x - B.ux * ext, b.y - B.uy * ext});
        o.line(b);
        o.line(P);
        o.close();
        return;
    }
    default:
        return;
    }
}

// F and L are the first and last segments of an open subpath and may be the same record. Cap 1
// sets a circle on each end, 2 a rectangle reaching half a width further, and other values leave
// the ends flat.
void caps(Out& o, const Seg& F, const Seg& L, int cap, double hw) {
    if (cap == 1) {
        o.circle(F.start, hw);
        o.circle(L.end, hw);
    } else if (cap == 2) {
        o.move(F.c0);
        o.line({F.c0.x - F.hx, F.c0.y - F.hy});
        o.line({F.c1.x - F.hx, F.c1.y - F.hy});
        o.line(F.c1);
        o.line(F.start);
        o.close();
        o.move(L.c2);
        o.line({L.c2.x + L.hx, L.c2.y + L.hy});
        o.line({L.c3.x + L.hx, L.c3.y + L.hy});
        o.line(L.c3);
        o.line(L.end);
        o.close();
    }
}

}  // namespace

// The caller owns the returned path; null means bad input or a failed allocation.
PathRecord* path_StrokeOutline(const PathRecord* path, float flatness, float width, int cap, int join_kind,
                               float miter_limit) {
    if (!path || !std::isfinite(width) || !std::isfinite(miter_limit)) return nullptr;
    PathRecord* flat = nullptr;
    const PathRecord* src = path;
    if (path_HasCurves(path)) {
        flat = path_Flatten(path, flatness);
        if (!flat) return nullptr;
        src = flat;
    }
    Out o{path_New(src->length * 8 + 8)};
    if (!o.p) {
        path_Free(flat);
        return nullptr;
    }
    const double hw = double(width) / 2;
    // Three records are enough: the subpath's first segment is kept for the closing join and the
    // start cap, while the other two take turns as previous and current.
    Seg recs[3];
    Seg* firstrec = &recs[0];
    Seg* prev = nullptr;
    Seg* cur = &recs[1];
    Seg* spare = &recs[2];
    bool first = true;
    const uint32_t n = src->length;
    const PathElement* e = src->elements;
    for (uint32_t i = 0; i < n && o.ok; i++) {
        if (e[i].type != PATH_LINETO && e[i].type != PATH_CLOSEPATH) continue;
        if (i == 0) continue;
        Pt a{e[i - 1].x, e[i - 1].y}, b{e[i].x, e[i].y};
        bool is_close = e[i].type == PATH_CLOSEPATH;
        bool last = is_close || i + 1 == n || e[i + 1].type == PATH_MOVETO;
        double dx = b.x - a.x, dy = b.y - a.y;
        double len = std::sqrt(dx * dx + dy * dy);
        Seg* rec = first ? firstrec : cur;
        if (len > 0.0001) {
            fill_seg(*rec, a, b, len, hw);
            o.move(rec->c0);
            o.line(rec->c1);
            o.line(rec->c2);
            o.line(rec->c3);
            o.close();
            if (!first && prev) join(o, *prev, *rec, a, join_kind, hw, miter_limit);
        } else {
            if (first && last) {
                // A subpath without length has no direction to cap, but round caps still leave a
                // dot, also for a zero-length dash from path_Dash.
                if (cap == 1) o.circle(a, hw);
                first = true;
                prev = nullptr;
                continue;
            } else if (last && prev) {
                // A last segment without length, such as a close that is already at the start,
                // adds no rectangle, but the segment before it must still get its closing join or
                // end cap.
                rec = prev;
            } else {
                continue;
            }
        }
        // Finish the segment.
        if (is_close) {
            if (!first) join(o, *rec, *firstrec, firstrec->start, join_kind, hw, miter_limit);
            first = true;
            prev = nullptr;
        } else if (last) {
            caps(o, *firstrec, *rec, cap, hw);
            first = true;
            prev = nullptr;
        } else {
            if (rec == firstrec) {
                prev = firstrec;
            } else {
                prev = rec;
                // cur becomes the record that prev does not use, so the next fill_seg cannot
                // overwrite the segment its join still reads.
                std::swap(cur, spare);
                if (cur == prev) std::swap(cur, spare);
            }
            first = false;
        }
    }
    path_Free(flat);
    if (!o.ok) {
        path_Free(o.p);
        return nullptr;
    }
    return o.p;
}

int geo_DashValid(const float* dashes, int count, float offset) {
    // No pattern means a solid line, so dashes may be null and offset is not looked at.
    if (count == 0) return 1;
    if (!dashes || count < 0 || count > GEO_DASH_MAX || !std::isfinite(offset)) return 0;
    bool any = false;
    for (int i = 0; i < count; i++) {
        if (!std::isfinite(dashes[i]) || dashes[i] < 0) return 0;
        any = any || dashes[i] > 0;
    }
    // An all-zero pattern would have a period of zero, and the walk in path_Dash could not advance
    // on it.
    return any ? 1 : 0;
}

PathRecord* path_Dash(const PathRecord* path, float flatness, const float* dashes, int count, float offset) {
    if (!path || !geo_DashValid(dashes, count, offset)) return nullptr;
    PathRecord* flat = nullptr;
    const PathRecord* src = path;
    if (path_HasCurves(path)) {
        flat = path_Flatten(path, flatness);
        if (!flat) return nullptr;
        src = flat;
    }
    if (count == 0) {
        if (flat) return flat;
        return path_Copy(path);
    }
    Out o{path_New(src->length ? src->length : 1)};
    if (!o.p) {
        path_Free(flat);
        return nullptr;
    }
    // The starting phase: the offset consumed modulo the pattern's length.
    double period = 0;
    for (int i = 0; i < count; i++) period += dashes[i];
    // With an odd count the dashes and gaps swap places on each pass, so the pattern repeats only
    // after two. A pattern of {3} with offset 4 uses up the dash of 3 and 1 of the gap, and starts
    // in the gap with 2 left.
    double off = std::fmod(double(offset), count % 2 ? 2 * period : period);
    // fmod keeps the sign of the offset; -1 on {3, 2} becomes 4, a start in the gap with 1 left.
    if (off < 0) off += count % 2 ? 2 * period : period;
    int idx0 = 0;
    double rem0 = dashes[0];
    bool on0 = true;
    while (off > 0) {
        if (off < rem0) {
            rem0 -= off;
            break;
        }
        off -= rem0;
        on0 = !on0;
        idx0 = (idx0 + 1) % count;
        rem0 = dashes[idx0];
    }
    int idx = idx0;
    double rem = rem0;
    bool on = on0;
    bool new_sub = true;
    long pieces = 0;
    Pt start{0, 0};   // where the current subpath began in the source
    Pt piece_start{0, 0};
    for (uint32_t i = 0; i < src->length && o.ok; i++) {
        const PathElement& e = src->elements[i];
        if (e.type == PATH_MOVETO) {
            idx = idx0;
            rem = rem0;
            on = on0;
            new_sub = true;
            start = {e.x, e.y};
            continue;
        }
        if (i == 0) continue;
        Pt P{src->elements[i - 1].x, src->elements[i - 1].y}, Q{e.x, e.y};
        double dx = Q.x - P.x, dy = Q.y - P.y;
        double len = std::sqrt(dx * dx + dy * dy);
        // Written so that a NaN length is skipped as well; a skipped segment uses up none of the
        // pattern.
        if (!(len > 0.0001)) continue;
        double ux = dx / len, uy = dy / len;
        while (len > 0 && o.ok) {
            // The count runs over the whole path, and going past the bound fails the call instead
            // of returning a cut-off result.
            if (++pieces > GEO_DASH_PIECES_MAX) {
                o.ok = false;
                break;
            }
            // The segment ends inside the current dash or gap. What is left of it carries over to
            // the next segment, so a dash can bend around a corner.
            if (len < rem) {
                if (on) {
                    if (new_sub) {
                        o.move(P);
                        piece_start = P;
                    }
                    // A piece that ends where a closed subpath ends closes
                    // only when it began at the subpath's start; otherwise
                    // it runs on to that point with a line.
                    bool began_at_start = piece_start.x == start.x && piece_start.y == start.y;
                    if (e.type == PATH_CLOSEPATH && began_at_start) o.close();
                    else o.line(Q);
                    new_sub = false;
                }
                rem -= len;
                break;
            }
            // The dash or gap ends on this segment. On a line of 10, {3, 2} gives dashes from 0 to
            // 3 and 5 to 8; the last gap ends exactly at 10, so the next segment opens a new dash.
            Pt M{P.x + ux * rem, P.y + uy * rem};
            if (on) {
                if (new_sub) {
                    o.move(P);
                    piece_start = P;
                }
                o.line(M);
            }
            len -= rem;
            on = !on;
            new_sub = true;
            idx = (idx + 1) % count;
            rem = dashes[idx];
            P = M;
        }
    }
    path_Free(flat);
    if (!o.ok) {
        path_Free(o.p);
        return nullptr;
    }
    return o.p;
}
