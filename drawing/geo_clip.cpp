// geo_clip.cpp - clipping with trap lists: the intersection of two trap
// lists and the clipping of trajectory lists to the pixels of a trap list
// (see geo.h).
//
// Inputs are never changed.  traplist_Intersect and trajlist_Clip always
// return new lists; the Shared variants may return an input itself in
// their single-rectangle shortcut (geo_IsSharedTrap / geo_IsSharedTraj
// tell the caller which result it must not release).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "drawing/geo.h"
#include "drawing/geo_internal.h"

namespace {

// Cuts areas and lines to the pixels of a trap list. Each operation has one worker, intersect or
// clip, which pairs every trap of one list with every member of the other: the partner is copied
// when a one-span trap contains its box, skipped when the boxes do not meet, and worked out row by
// row otherwise. The workers rely on the stored boxes, so these must be current on entry. When an
// input is itself the answer, the worker reports it through shared, and the public functions copy
// it or pass it on.
bool box_contains(int64_t ox, int64_t oy, int64_t ow, int64_t oh, int64_t ix, int64_t iy, int64_t iw, int64_t ih) {
    return ix >= ox && iy >= oy && ix + iw <= ox + ow && iy + ih <= oy + oh;
}
bool box_overlap(int64_t ax, int64_t ay, int64_t aw, int64_t ah, int64_t bx, int64_t by, int64_t bw, int64_t bh) {
    return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

// One trap with one span covers its whole box, so a box test alone can answer for the list.
bool single_rect_list(const TrapList* l) { return l && l->count == 1 && l->head->count == 1; }

// The entry of a trap holding row y (y within the trap's rows).
uint32_t entry_at(const Trap* t, int32_t y) {
    // Keeps spans[lo].y <= y < spans[hi].y, with the terminator as the first hi. With entries at
    // rows 0 and 5, terminator 9 and y = 6, mid is 1 and lo ends at 1.
    uint32_t lo = 0, hi = t->count;
    while (hi - lo > 1) {
        uint32_t mid = (lo + hi) / 2;
        if (t->spans[mid].y <= y) lo = mid;
        else hi = mid;
    }
    return lo;
}

// Sweeps the rows both traps share. A null result with *failed false means no common pixel;
// *failed is set only when the new trap can't be allocated.
Trap* intersect_traps(const Trap* a, const Trap* b, bool* failed) {
    *failed = false;
    int32_t y0 = std::max(a->y, b->y);
    int32_t yend = int32_t(std::min<int64_t>(int64_t(a->y) + a->h, int64_t(b->y) + b->h));
    if (y0 >= yend) return nullptr;
    std::vector<TrapSpan> out;
    uint32_t ia = entry_at(a, y0), ib = entry_at(b, y0);
    int32_t cur = y0;
    while (cur < yend) {
        int32_t na = a->spans[ia + 1].y, nb = b->spans[ib + 1].y;
        // Neither trap changes its span before end, so one comparison settles the whole band.
        // Entries starting at 0 and 4 against a trap covering rows 2 to 7 give the bands 2-3 and
        // 4-7.
        int32_t end = std::min({na, nb, yend});
        const TrapSpan& sa = a->spans[ia];
        const TrapSpan& sb = b->spans[ib];
        bool gap = sa.w == 0 || sb.w == 0;
        int64_t x = 0, w = 0;
        if (!gap) {
            x = std::max(sa.x, sb.x);
            // r is the last shared column, inclusive: columns 2-6 and 5-8 give x = 5, r = 6, w =
            // 2.
            int64_t r = std::min(int64_t(sa.x) + sa.w - 1, int64_t(sb.x) + sb.w - 1);
            w = r - x + 1;
            gap = w < 1;
        }
        if (gap) {
            // A gap before the first span is dropped and neighbouring gaps merge, so out starts
            // with a real span and holds no two gaps in a row.
            if (!out.empty() && out.back().w != 0) out.push_back({cur, 0, 0});
        } else if (out.empty() || out.back().x != x || out.back().w != w) {
            // Reached only when the columns differ from the previous entry; an equal band just
            // lets that entry run on.
            out.push_back({cur, int32_t(x), int32_t(w)});
        }
        // Both traps may change span at the same row, so each index is tested on its own.
        if (na == end) ia++;
        if (nb == end) ib++;
        cur = end;
        if (ia >= a->count || ib >= b->count) break;
    }
    // A trailing gap is cut off and the trap ends where the gap began, which keeps the height down
    // to covered rows.
    if (!out.empty() && out.back().w == 0) {
        yend = out.back().y;
        out.pop_back();
    }
    if (out.empty()) return nullptr;
    Trap* t = trap_New(uint32_t(out.size() + 1));
    if (!t) {
        *failed = true;
        return nullptr;
    }
    std::copy(out.begin(), out.end(), t->spans);
    t->spans[out.size()] = {yend, 0, 0};
    t->count = uint32_t(out.size());
    t->cursor = t->spans + t->count;
    int64_t lo = out[0].x, hi = int64_t(out[0].x) + out[0].w;
    // Gap entries carry x = 0 and would stretch the box to column 0, so they are left out.
    for (const TrapSpan& s : out)
        if (s.w) {
            lo = std::min<int64_t>(lo, s.x);
            hi = std::max<int64_t>(hi, int64_t(s.x) + s.w);
        }
    t->x = int32_t(lo);
    t->w = int32_t(hi - lo);
    t->y = out[0].y;
    t->h = yend - t->y;
    return t;
}

// A null result has two meanings: with *shared set, that input is the intersection; with *shared
// null, an input was null or an allocation failed. Lists that merely miss each other give an empty
// list.
TrapList* intersect(const TrapList* A, const TrapList* B, const TrapList** shared) {
    *shared = nullptr;
    if (!A || !B) return nullptr;
    if (single_rect_list(A) && A->head && box_contains(A->x, A->y, A->w, A->h, B->x, B->y, B->w, B->h)) {
        *shared = B;
        return nullptr;
    }
    if (single_rect_list(B) && B->head && box_contains(B->x, B->y, B->w, B->h, A->x, A->y, A->w, A->h)) {
        *shared = A;
        return nullptr;
    }
    TrapList* r = traplist_New();
    if (!r) return nullptr;
    for (const Trap* a = A->head; a; a = a->next)
        for (const Trap* b = B->head; b; b = b->next) {
            Trap* t = nullptr;
            if (a->count == 1 && box_contains(a->x, a->y, a->w, a->h, b->x, b->y, b->w, b->h)) {
                t = trap_Copy(b);
                if (!t) goto fail;
            } else if (b->count == 1 && box_contains(b->x, b->y, b->w, b->h, a->x, a->y, a->w, a->h)) {
                t = trap_Copy(a);
                if (!t) goto fail;
            } else if (box_overlap(a->x, a->y, a->w, a->h, b->x, b->y, b->w, b->h)) {
                bool failed;
                t = intersect_traps(a, b, &failed);
                if (failed) goto fail;
            }
            // A null t here is a pair without common pixels, not a failure.
            if (t) traplist_Append(r, t);
        }
    traplist_BBox(r);
    return r;
fail:
    traplist_Free(r);
    return nullptr;
}

}  // namespace

TrapList* traplist_Intersect(const TrapList* a, const TrapList* b) {
    const TrapList* shared;
    TrapList* r = intersect(a, b, &shared);
    // The copy gives the caller a list of its own even when the worker named an input.
    return shared ? traplist_Copy(shared) : r;
}

TrapList* traplist_IntersectShared(TrapList* a, TrapList* b) {
    const TrapList* shared;
    TrapList* r = intersect(a, b, &shared);
    return shared ? const_cast<TrapList*>(shared) : r;
}

namespace {

// Appends a two-point trajectory from (x0, y0) to (x1, y1).
int emit(TrajList* out, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Traj* t = traj_New(2);
    if (!t) return -1;
    // Pieces lie on whole pixels, so both remainders are 0.
    t->points[0] = {x0, y0, 0, 0};
    t->points[1] = {x1, y1, 0, 0};
    t->count = 2;
    t->x = std::min(x0, x1);
    t->y = std::min(y0, y1);
    t->w = std::abs(x1 - x0) + 1;
    t->h = std::abs(y1 - y0) + 1;
    trajlist_Append(out, t);
    return 0;
}

// The span of row y of a trap: x and w (w 0 outside its rows or in a gap).
void span_of(const Trap* s, int32_t y, int32_t* x, int32_t* w) {
    *x = *w = 0;
    // Rows outside the trap must be turned away first, because entry_at would still return some
    // entry for them.
    if (y < s->y || y >= int64_t(s->y) + s->h) return;
    const TrapSpan& e = s->spans[entry_at(s, y)];
    *x = e.x;
    *w = e.w;
}

bool covers(const Trap* s, int32_t x, int32_t y) {
    int32_t sx, sw;
    span_of(s, y, &sx, &sw);
    return sw > 0 && int64_t(x) - sx >= 0 && int64_t(x) - sx < sw;
}

// Emits the runs of the segment's pixels that the trap covers. Of the rectangle R only the rows
// are used; the columns are judged by the trap's spans.
int clip_segment(TrajPoint A, TrajPoint B, const Trap* S, TrajList* out, const int32_t R[4]) {
    // The walk goes down the rows, so a piece of an upward segment comes out with its direction
    // reversed.
    if (B.y < A.y) std::swap(A, B);
    int64_t sx0 = S->x, sx1 = int64_t(S->x) + S->w - 1, sy0 = S->y, sy1 = int64_t(S->y) + S->h - 1;
    int32_t minx = std::min(A.x, B.x), maxx = std::max(A.x, B.x);
    if (maxx < sx0 || minx > sx1 || B.y < sy0 || A.y > sy1) return 0;
    int32_t ylo = std::max(A.y, R[1]);
    int32_t yhi = int32_t(std::min<int64_t>(B.y, int64_t(R[1]) + R[3] - 1));
    if (ylo > yhi) return 0;
    if (S->count == 1 && minx >= sx0 && maxx <= sx1 && A.y >= sy0 && B.y <= sy1)
        return emit(out, A.x, A.y, B.x, B.y);
    // A trap has at most one span in a row, so a horizontal segment yields at most one piece:
    // columns 3-12 over a span at x = 5, w = 4 give 5-8.
    if (A.y == B.y) {
        int32_t x, w;
        span_of(S, A.y, &x, &w);
        if (w <= 0) return 0;
        int64_t lo = std::max<int64_t>(minx, x), hi = std::min<int64_t>(maxx, int64_t(x) + w - 1);
        if (lo > hi) return 0;
        return emit(out, int32_t(lo), A.y, int32_t(hi), A.y);
    }
    bool open = false;
    int32_t rx = 0, ry = 0, px = 0, py = 0;
    // Opens a run at the first covered pixel and, at the first uncovered one, emits it up to the
    // previous pixel (px, py).
    auto visit = [&](int32_t x, int32_t y) -> int {
        if (covers(S, x, y)) {
            if (!open) {
                open = true;
                rx = x;
                ry = y;
            }
        } else if (open) {
            open = false;
            if (emit(out, rx, ry, px, py)) return -1;
        }
        px = x;
        py = y;
        return 0;
    };
    if (A.x == B.x) {
        for (int32_t y = ylo; y <= yhi; y++)
            if (visit(A.x, y)) return -1;
    } else {
        int64_t dy = int64_t(B.y) - A.y, adx = std::abs(int64_t(B.x) - A.x);
        int sxs = B.x > A.x ? 1 : -1;
        int64_t x = A.x, y = A.y, err;
        auto passed = [&] { return sxs > 0 ? x > B.x : x < B.x; };
        if (dy < adx) {
            // Flat lines step one column at a time and move down when err passes 0. With adx = 4
            // and dy = 2, err runs -2, 0, 2 (reset to -2, y + 1), 0, 2 (y + 1). Stepping starts at
            // A even when ylo is lower, so the pixels don't depend on the clip rows.
            err = -(adx / 2);
            auto step = [&] {
                x += sxs;
                err += dy;
                if (err > 0) {
                    err -= adx;
                    y++;
                }
            };
            while (y < ylo && !passed()) step();
            while (y <= yhi && !passed()) {
                if (visit(int32_t(x), int32_t(y))) return -1;
                step();
            }
        } else {
            // Steep and diagonal lines swap the roles: one row per step, with the column moving
            // when err passes 0.
            err = -(dy / 2);
            auto step = [&] {
                y++;
                err += adx;
                if (err > 0) {
                    err -= dy;
                    x += sxs;
                }
            };
            while (y < ylo) step();
            while (y <= yhi && !passed()) {
                if (visit(int32_t(x), int32_t(y))) return -1;
                step();
            }
        }
    }
    // A run still covered at the last pixel has no uncovered pixel after it to close it.
    if (open && emit(out, rx, ry, px, py)) return -1;
    return 0;
}

TrajList* clip(const TrajList* L, const TrapList* K, const TrajList** shared) {
    *shared = nullptr;
    if (!L || !K) return nullptr;
    if (single_rect_list(K) && box_contains(K->x, K->y, K->w, K->h, L->x, L->y, L->w, L->h)) {
        *shared = L;
        return nullptr;
    }
    TrajList* r = trajlist_New();
    if (!r) return nullptr;
    for (const Trap* S = K->head; S; S = S->next)
        for (const Traj* T = L->head; T; T = T->next) {
            if (S->count == 1 && box_contains(S->x, S->y, S->w, S->h, T->x, T->y, T->w, T->h)) {
                // Copying keeps the trajectory in one piece with its remainders; the cut below
                // breaks it into separate runs for each segment.
                Traj* c = traj_Copy(T);
                if (!c) {
                    trajlist_Free(r);
                    return nullptr;
                }
                trajlist_Append(r, c);
            } else if (box_overlap(S->x, S->y, S->w, S->h, T->x, T->y, T->w, T->h)) {
                int32_t x0 = std::max(S->x, T->x), y0 = std::max(S->y, T->y);
                int64_t x1 = std::min(int64_t(S->x) + S->w, int64_t(T->x) + T->w);
                int64_t y1 = std::min(int64_t(S->y) + S->h, int64_t(T->y) + T->h);
                // The overlap test above makes both sizes at least 1.
                int32_t R[4] = {x0, y0, int32_t(x1 - x0), int32_t(y1 - y0)};
                if (traj_ClipToTrap(T, S, r, R) != 0) {
                    trajlist_Free(r);
                    return nullptr;
                }
            }
        }
    trajlist_BBox(r);
    return r;
}

}  // namespace

// Fewer than two points give no pieces and 0. On -1 the pieces already appended stay in result,
// which remains the caller's to release.
int traj_ClipToTrap(const Traj* t, const Trap* trap, TrajList* result, const int32_t rect[4]) {
    if (!t || !trap || !result || !rect) return -1;
    for (uint32_t i = 1; i < t->count; i++)
        if (clip_segment(t->points[i - 1], t->points[i], trap, result, rect) != 0) return -1;
    return 0;
}

TrajList* trajlist_Clip(const TrajList* list, const TrapList* clip_region) {
    const TrajList* shared;
    TrajList* r = clip(list, clip_region, &shared);
    return shared ? trajlist_Copy(shared) : r;
}

TrajList* trajlist_ClipShared(TrajList* list, const TrapList* clip_region) {
    const TrajList* shared;
    TrajList* r = clip(list, clip_region, &shared);
    // The result may be the caller's own list; geo_IsSharedTraj must be asked before releasing it.
    return shared ? const_cast<TrajList*>(shared) : r;
}
