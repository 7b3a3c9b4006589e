// geo_trap.cpp - edge chains and trapezoid lists: the scan conversion of
// trajectory lists into pixel coverage, and the trap list operations
// (see geo.h).
//
// A trap's spans are one allocation separate from its header, grown by
// doubling while the sweep writes them (a sweep over many rows does not
// reserve every row for every trap up front).  spans[count] is always the
// terminator.  A chain's x slots follow its header in one allocation.
// Row counts and x steps are 32-bit: an edge of any height within the
// coordinate box is stepped without wrapping.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drawing/dr_path.h"
#include "drawing/geo.h"
#include "drawing/geo_internal.h"

// ---- edge chains ------------------------------------------------------------------

ChainList* chainlist_New(uint32_t capacity) {
    auto* l = static_cast<ChainList*>(glx_MemTryAllocZeroed(sizeof(ChainList)));
    if (!l) return nullptr;
    // An oversized request falls back to 15 slots instead of failing, and zero becomes one, so the
    // pointer array is never a zero-size block.
    if (capacity > geo::kMaxElems) capacity = 15;
    l->items = static_cast<Chain**>(glx_MemTryAlloc(sizeof(Chain*) * (capacity ? capacity : 1)));
    if (!l->items) {
        glx_MemFree(l);
        return nullptr;
    }
    l->capacity = capacity ? capacity : 1;
    return l;
}

// Appends a chain of numy row slots that the list owns. The x slots are left unset, so the caller
// has to write every one. On failure it returns null and the list stays usable, since count moves
// only after the chain exists.
Chain* chainlist_AddChain(ChainList* list, int32_t numy) {
    if (!list || numy < 1 || size_t(numy) > geo::kMaxElems) return nullptr;
    if (list->count >= list->capacity) {
        if (size_t(list->capacity) + 15 > geo::kMaxElems) return nullptr;
        auto* items = static_cast<Chain**>(glx_MemTryRealloc(list->items, sizeof(Chain*) * (list->capacity + 15)));
        if (!items) return nullptr;
        // Only the array of pointers may move here; chains handed out earlier keep their
        // addresses.
        list->items = items;
        list->capacity += 15;
    }
    // One block holds the header and its slots, so chainlist_Free releases both with a single call
    // per chain.
    auto* c = static_cast<Chain*>(glx_MemTryAlloc(sizeof(Chain) + sizeof(int32_t) * size_t(numy)));
    if (!c) return nullptr;
    c->ymin = c->ymax = 0;
    c->numy = numy;
    c->dir = 0;
    c->x = reinterpret_cast<int32_t*>(c + 1);
    c->cursor = c->x;
    list->items[list->count++] = c;
    return c;
}

int chainlist_Free(ChainList* list) {
    if (!list) return 0;
    for (uint32_t i = 0; i < list->count; i++) glx_MemFree(list->items[i]);
    glx_MemFree(list->items);
    glx_MemFree(list);
    return 0;
}

namespace {

// Takes 64 bits so that callers can pass the difference of two 32-bit coordinates without
// wrapping.
int sign(int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Writes the x of every row of one edge (a to b, b.y > a.y) from slot i.
void step_edge(const TrajPoint& a, const TrajPoint& b, int32_t* slots) {
    int32_t dy = b.y - a.y;
    // The slope in x per row, with fx and fy counted as hundredths of a unit. From (0,0) to (10,4)
    // with no fractions it is 1000/400 = 2.5, giving ip 2 and frac 0.5.
    float s = float((double(b.x) - a.x) * 100.0 + b.fx - a.fx) / float(double(dy) * 100.0 + b.fy - a.fy);
    int32_t ip = int32_t(std::trunc(s));
    float frac = std::fabs(s - float(ip));
    // The direction is kept apart from ip because truncation loses the sign of slopes between -1
    // and 1. Edges with equal whole x take it from the fractions.
    int xdir = sign(int64_t(b.x) - a.x);
    if (xdir == 0) xdir = sign(int64_t(b.fx) - a.fx);
    // The error term is scaled to 32767 per whole x step and starts half a step down, adjusted by
    // the fraction of the start point. For slope 2.5 from a whole x it starts at 0, with inc 16384
    // and dec -16383.
    int64_t err = int64_t(std::floor((frac - 0.5) * 32767.0 + xdir * a.fx * 327.67 + 0.5));
    int64_t inc = int64_t(std::floor(frac * 32767.0 + 0.5));
    int64_t dec = inc - 32767;
    int64_t x = a.x;
    for (int32_t r = 0; r < dy; r++) {
        // Only the stored value is clamped; x itself runs on in 64 bits, so later rows are still
        // stepped from the exact position.
        slots[r] = int32_t(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2));
        // A positive error takes the extra step of one in the edge's direction, and a tie does so
        // only when moving right. The slope 2.5 example writes 0, 3, 5, 8 for its four rows; the
        // end point's 10 is stored by the caller.
        if (err > 0 || (err == 0 && xdir > 0)) {
            err += dec;
            x += ip + xdir;
        } else {
            err += inc;
            x += ip;
        }
    }
}

// Turns the monotone run of points P to L into one chain whose slots go from smallest to largest
// y. A rising run (s > 0) is walked forwards, a falling one backwards from L, so step_edge always
// sees b.y > a.y. The original direction survives only in dir, as 2 or -2.
int add_run(ChainList* list, const TrajPoint* p, uint32_t n, uint32_t P, uint32_t L, int s) {
    int32_t ymin = s > 0 ? p[P].y : p[L].y;
    int32_t ymax = s > 0 ? p[L].y : p[P].y;
    // Both end rows are included, hence the + 1: a run from y 0 to y 8 takes 9 slots.
    Chain* c = chainlist_AddChain(list, ymax - ymin + 1);
    if (!c) return -1;
    c->ymin = ymin;
    c->ymax = ymax;
    c->dir = int16_t(2 * s);
    int32_t slot = 0;
    auto edge = [&](const TrajPoint& a, const TrajPoint& b) {
        int32_t dy = b.y - a.y;
        // A flat edge owns no rows; the next sloped edge starts from its own first point.
        if (dy == 0) return;
        step_edge(a, b, c->x + slot);
        slot += dy;
        // Provisional end slot: a following sloped edge overwrites it with its own start, and
        // after the last one it fills the chain's bottom row. Edges of 3 and 4 rows write slots
        // 0-2 and 3-6, and the end point lands in slot 7.
        c->x[slot] = b.x;
    };
    if (s > 0) {
        for (uint32_t i = P; i != L; i = (i + 1) % n) edge(p[i], p[(i + 1) % n]);
    } else {
        for (uint32_t i = L; i != P; i = (i + n - 1) % n) edge(p[i], p[(i + n - 1) % n]);
    }
    if (slot == 0) c->x[0] = s > 0 ? p[L].x : p[P].x;
    return 0;
}

// Splits one closed contour into runs that only rise or only fall in y. For (0,0), (10,0), (5,8)
// the flat edge is skipped, then 1 to 2 becomes a rising chain and 2 to 0 a falling one, each of 9
// rows. Fewer than two points give no chains.
int chains_of(ChainList* list, const Traj* t) {
    const TrajPoint* p = t->points;
    uint32_t n = t->count;
    if (n < 2) return 0;
    // Starting at a point of smallest y means the walk begins and ends at a turn, so no run is cut
    // in two where the ring closes.
    uint32_t M = 0;
    for (uint32_t i = 1; i < n; i++)
        if (p[i].y < p[M].y) M = i;
    const uint32_t start = (M + 1) % n;
    uint32_t P = M, cur = start;
    bool first = true;
    for (;;) {
        if (!first && cur == start) return 0;
        // Moves past flat edges so that P is the last point before y changes and the sign below is
        // never 0.
        while (p[cur].y == p[P].y) {
            P = cur;
            cur = (cur + 1) % n;
            if (cur == start) {
                // Coming all the way round on the first pass means every point has the same y. The
                // contour then becomes two one-row chains at its smallest and largest x with
                // opposite directions, so its row is still covered.
                if (!first) return 0;
                int32_t lo = p[0].x, hi = p[0].x;
                for (uint32_t i = 1; i < n; i++) {
                    lo = std::min(lo, p[i].x);
                    hi = std::max(hi, p[i].x);
                }
                Chain* a = chainlist_AddChain(list, 1);
                if (!a) return -1;
                a->ymin = a->ymax = p[0].y;
                a->dir = -2;
                a->x[0] = lo;
                Chain* b = chainlist_AddChain(list, 1);
                if (!b) return -1;
                b->ymin = b->ymax = p[0].y;
                b->dir = 2;
                b->x[0] = hi;
                return 0;
            }
        }
        int s = sign(int64_t(p[cur].y) - p[P].y);
        uint32_t L = cur;
        for (;;) {
            uint32_t nx = (L + 1) % n;
            if (nx == start) break;
            int st = sign(int64_t(p[nx].y) - p[L].y);
            // Flat edges inside a run do not end it; only a reversal or the start of the walk
            // does.
            if (st != s && st != 0) break;
            L = nx;
        }
        if (add_run(list, p, n, P, L, s) != 0) return -1;
        // The turning point belongs to both neighbouring runs, so both chains have a slot in its
        // row and their directions cancel there.
        P = L;
        cur = (L + 1) % n;
        first = false;
    }
}

}  // namespace

// Returns a list that the caller frees with chainlist_Free, or null on a null list, too many slots
// or failed memory. A list without contours gives an empty chain list, not null.
ChainList* chainlist_FromTrajectories(const TrajList* list) {
    if (!list) return nullptr;
    // A shape whose edges would need more row slots than GEO_CHAIN_SLOTS_MAX
    // (many edges across the whole coordinate box) is refused before
    // anything is allocated: the slots are the rows its edges cross.
    uint64_t slots = 0;
    for (const Traj* t = list->head; t; t = t->next)
        for (uint32_t i = 0; i < t->count; i++) {
            const TrajPoint& a = t->points[i];
            const TrajPoint& b = t->points[(i + 1) % t->count];
            // An upper bound: each edge counts its rows plus one, flat edges included. The
            // subtraction is done in 64 bits so that far-apart points cannot wrap.
            slots += uint64_t(std::llabs(int64_t(b.y) - a.y)) + 1;
        }
    if (slots > GEO_CHAIN_SLOTS_MAX) return nullptr;
    ChainList* cl = chainlist_New(15);
    if (!cl) return nullptr;
    for (const Traj* t = list->head; t; t = t->next)
        if (chains_of(cl, t) != 0) {
            chainlist_Free(cl);
            return nullptr;
        }
    return cl;
}

int chainlist_Dump(FILE* stream, const ChainList* list) {
    FILE* s = stream ? stream : glx_DebugStdout();
    if (!list) return -1;
    glx_DebugStdio(s, "chainlist: %d chains, %d max\n", int(list->count), int(list->capacity));
    for (uint32_t k = 0; k < list->count; k++) {
        const Chain* c = list->items[k];
        glx_DebugStdio(s, "chain: dir = %d, ybox=[%d,%d], numy=%d\n", c->dir, c->ymin, c->ymax, c->numy);
        for (int32_t i = 0; i < c->numy; i++) {
            // Prints the first and last row and each change of x; a repeated x prints one "..." at
            // its second row. Slots 5, 5, 5, 7 give 5, "...", 7.
            if (i == 0 || i == c->numy - 1 || c->x[i] != c->x[i - 1])
                glx_DebugStdio(s, " x=%d, y=%d\n", c->x[i], c->ymin + i);
            else if (i == 1 || c->x[i] != c->x[i - 2])
                glx_DebugStdio(s, " ...\n");
        }
        std::fflush(s);
    }
    return 0;
}

// ---- traps and trap lists ----------------------------------------------------------------

Trap* trap_New(uint32_t capacity) {
    // At least one entry, because even an empty trap needs its terminator; the zeroed block
    // already serves as one.
    if (capacity < 1) capacity = 1;
    if (capacity > geo::kMaxElems) return nullptr;
    auto* t = static_cast<Trap*>(glx_MemTryAllocZeroed(sizeof(Trap)));
    if (!t) return nullptr;
    t->spans = static_cast<TrapSpan*>(glx_MemTryAllocZeroed(sizeof(TrapSpan) * capacity));
    if (!t->spans) {
        glx_MemFree(t);
        return nullptr;
    }
    t->capacity = capacity;
    t->cursor = t->spans;
    return t;
}

int trap_Free(Trap* t) {
    if (!t) return 0;
    glx_MemFree(t->spans);
    glx_MemFree(t);
    return 0;
}

Trap* trap_Copy(const Trap* t) {
    if (!t) return nullptr;
    // Leaves room for the terminator even when capacity is smaller than count + 1.
    Trap* c = trap_New(std::max(t->capacity, t->count + 1));
    if (!c) return nullptr;
    c->x = t->x;
    c->y = t->y;
    c->w = t->w;
    c->h = t->h;
    c->count = t->count;
    std::memcpy(c->spans, t->spans, sizeof(TrapSpan) * (size_t(t->count) + 1));
    // The cursor is rebuilt as an index into the new block, on the terminator, where finish_trap
    // leaves it too.
    c->cursor = c->spans + t->count;
    return c;
}

TrapList* traplist_New() { return static_cast<TrapList*>(glx_MemTryAllocZeroed(sizeof(TrapList))); }

int traplist_Free(TrapList* list) { return geo::list_free(list, trap_Free); }

void traplist_Append(TrapList* list, Trap* t) { geo::list_append(list, t); }

TrapList* traplist_Copy(const TrapList* list) { return geo::list_copy(list, trap_Copy, trap_Free); }

int traplist_BBox(TrapList* list) { return geo::list_bbox(list); }

// Moves the list box, each trap box and the spans together; sizes do not change.
int traplist_Translate(TrapList* list, int16_t dx, int16_t dy) {
    if (!list || !list->head) return 0;
    list->x += dx;
    list->y += dy;
    for (Trap* t = list->head; t; t = t->next) {
        t->x += dx;
        t->y += dy;
        // Runs through the terminator as well: its y is the end of the last span, so leaving it
        // behind would change that span's height.
        for (uint32_t i = 0; i <= t->count; i++) {
            t->spans[i].y += dy;
            // Gaps keep the x of 0 that the sweep gave them.
            if (t->spans[i].w) t->spans[i].x += dx;
        }
    }
    return 0;
}

namespace {

// The sweep's writer of one trap.
struct Writer {
    // Makes sure there is room for the entry after the cursor.
    static bool room(Trap* t) {
        // The cursor is remembered as an index because the reallocation may move the spans. With
        // capacity 16 and the cursor at 15, entry 16 does not fit and the block grows to 32.
        size_t at = size_t(t->cursor - t->spans);
        if (at + 2 <= t->capacity) return true;
        size_t cap = size_t(t->capacity) * 2;
        if (cap < at + 2) cap = at + 2;
        if (cap > geo::kMaxElems) return false;
        auto* s = static_cast<TrapSpan*>(glx_MemTryRealloc(t->spans, sizeof(TrapSpan) * cap));
        if (!s) return false;
        t->spans = s;
        t->cursor = s + at;
        t->capacity = uint32_t(cap);
        return true;
    }
    // Starts writing at row r: the cursor entry is reused when it starts
    // at r, otherwise it stays as a gap and a new entry follows.
    static bool begin_row(Trap* t, int32_t r, bool fresh) {
        if (fresh) {
            t->cursor->y = r;
            t->cursor->x = t->cursor->w = 0;
            return true;
        }
        // The row above ended here, so the provisional terminator becomes this row's entry and no
        // gap is needed.
        if (t->cursor->y == r) return true;
        if (!room(t)) return false;
        // After a span ending at row 4 the cursor starts at 5. Beginning at row 8 leaves that
        // entry as an empty gap for rows 5 to 7 and opens a new one at 8.
        t->cursor->x = t->cursor->w = 0;
        t->cursor++;
        t->cursor->y = r;
        t->cursor->x = t->cursor->w = 0;
        return true;
    }
    // Writes the span of row r (the cursor entry starts at r); equal to the
    // entry before: that entry grows instead.  The cursor entry becomes the
    // provisional terminator of row r + 1.
    static bool put(Trap* t, int32_t r, int32_t x, int32_t w) {
        TrapSpan* prev = t->cursor > t->spans ? t->cursor - 1 : nullptr;
        // Only the directly preceding entry can grow, so an equal span after a gap gets its own
        // entry. Rows 3 and 4 with x 10 and w 5 become one entry at y 3, with the terminator moved
        // to y 5.
        if (prev && prev->x == x && prev->w == w && prev->w != 0) {
            t->cursor->y = r + 1;
            t->cursor->x = t->cursor->w = 0;
            return true;
        }
        t->cursor->y = r;
        t->cursor->x = x;
        t->cursor->w = w;
        if (!room(t)) return false;
        t->cursor++;
        t->cursor->y = r + 1;
        t->cursor->x = t->cursor->w = 0;
        return true;
    }
};

Trap* nth_trap(TrapList* list, uint32_t k, uint32_t capacity, bool* fresh) {
    // Trap k collects the k-th span of the rows. The sweep asks for k in the order 0, 1, 2 within
    // a row, so a missing trap is always the next one and appending puts it at index k.
    Trap* t = list->head;
    for (uint32_t i = 0; t && i < k; i++) t = t->next;
    *fresh = false;
    if (t) return t;
    t = trap_New(capacity);
    if (!t) return nullptr;
    traplist_Append(list, t);
    *fresh = true;
    return t;
}

// Closes a trap once the sweep is over: the cursor entry becomes the terminator and the box is
// computed from the spans. Until then count and the box are not valid.
void finish_trap(Trap* t) {
    t->count = uint32_t(t->cursor - t->spans);
    TrapSpan* term = t->cursor;
    term->x = term->w = 0;
    if (t->count == 0) {
        t->x = t->y = t->w = t->h = 0;
        return;
    }
    int64_t lo = t->spans[0].x, hi = int64_t(t->spans[0].x) + t->spans[0].w;
    for (uint32_t i = 1; i < t->count; i++) {
        // A gap's x of 0 must not pull the left edge of the box towards 0.
        if (t->spans[i].w == 0) continue;
        lo = std::min<int64_t>(lo, t->spans[i].x);
        hi = std::max<int64_t>(hi, int64_t(t->spans[i].x) + t->spans[i].w);
    }
    t->x = int32_t(lo);
    t->w = int32_t(hi - lo);
    t->y = t->spans[0].y;
    // The height reaches from the first span to the terminator, so gaps between them count.
    t->h = term->y - t->y;
}

}  // namespace

// Sweeps the chains from top to bottom and returns their covered spans, or null when memory runs
// out. Fewer than two chains enclose nothing and give an empty list. The chains stay the caller's,
// but their cursors are moved.
TrapList* traplist_FromChains(ChainList* chains, int even_odd) {
    TrapList* list = traplist_New();
    if (!list) return nullptr;
    if (!chains || chains->count < 2) return list;
    const uint32_t n = chains->count;
    std::vector<Chain*> order(chains->items, chains->items + n);
    // Ordering by first row lets join take chains from the front of the array with a single index.
    std::stable_sort(order.begin(), order.end(), [](const Chain* a, const Chain* b) {
        return a->ymin != b->ymin ? a->ymin < b->ymin : a->x[0] < b->x[0];
    });
    int32_t maxy = order[0]->ymax;
    for (const Chain* c : order) maxy = std::max(maxy, c->ymax);
    int32_t y = order[0]->ymin;
    // A first size only, since room grows it. Rows 0 to 5 ask for 7 entries, six rows and a
    // terminator; taller shapes start at 16.
    uint32_t cap = uint32_t(std::min<int64_t>(int64_t(maxy) - y + 2, 16));
    std::vector<Chain*> active;
    uint32_t next_idx = 0;
    auto join = [&] {
        while (next_idx < n && order[next_idx]->ymin <= y) {
            Chain* c = order[next_idx++];
            // Sets the cursor on the slot of row y. While the chain is active its cursor has to
            // stay on the row being swept.
            c->cursor = c->x + (y - c->ymin);
            active.push_back(c);
        }
    };
    auto fail = [&] {
        traplist_Free(list);
        return nullptr;
    };
    join();
    while (!active.empty()) {
        int64_t next = next_idx < n ? order[next_idx]->ymin : 88888888;
        // Rows are swept in bands in which the set of active chains does not change. A band ends
        // before the next waiting chain starts or right after the first active one ends: with ends
        // at 7 and 9 and a start at 5, it stops after row 4.
        for (const Chain* c : active) next = std::min<int64_t>(next, int64_t(c->ymax) + 1);
        // Two chains bound one span per row, so sorting and winding are skipped and min/max copes
        // with chains that cross. Both edge pixels are covered: x 3 and 7 give a span at 3 of
        // width 5.
        if (active.size() == 2) {
            bool fresh;
            Trap* t = nth_trap(list, 0, cap, &fresh);
            if (!t || !Writer::begin_row(t, y, fresh)) return fail();
            Chain* a = active[0];
            Chain* b = active[1];
            for (int32_t r = y; r < next; r++) {
                int32_t xa = *a->cursor++, xb = *b->cursor++;
                int32_t lo = std::min(xa, xb), hi = std::max(xa, xb);
                if (!Writer::put(t, r, lo, hi - lo + 1)) return fail();
            }
            t->cursor->y = int32_t(next);
        } else {
            for (int32_t r = y; r < next; r++) {
                // Chains can cross, so the order is restored on each row; it carries over from the
                // row before, which keeps the moves few.
                for (size_t i = 1; i < active.size(); i++) {   // stable insertion sort by x
                    Chain* c = active[i];
                    size_t j = i;
                    while (j > 0 && *active[j - 1]->cursor > *c->cursor) {
                        active[j] = active[j - 1];
                        j--;
                    }
                    active[j] = c;
                }
                int16_t wind = 0;
                bool open = false;
                int32_t start = 0;
                uint32_t k = 0;
                for (Chain* c : active) {
                    // Even-odd flips between 0 and 2, nonzero adds the directions. Chains at x 2,
                    // 5, 8, 12 with dirs 2, 2, -2, -2 give one span 2-12 by winding, but 2-5 and
                    // 8-12 by even-odd.
                    wind = even_odd ? int16_t(wind ^ 2) : int16_t(wind + c->dir);
                    if (wind != 0 && !open) {
                        open = true;
                        start = *c->cursor;
                    } else if (wind == 0 && open) {
                        open = false;
                        bool fresh;
                        Trap* t = nth_trap(list, k++, cap, &fresh);
                        if (!t || !Writer::begin_row(t, r, fresh) ||
                            !Writer::put(t, r, start, *c->cursor - start + 1))
                            return fail();
                    }
                }
                // Advanced only after the whole row is done, since the sort and the span ends
                // above read the current slots.
                for (Chain* c : active) c->cursor++;
            }
        }
        y = int32_t(next);
        // Ended chains leave before new ones join; a chain whose last row is y - 1 has no slot
        // left for row y.
        active.erase(std::remove_if(active.begin(), active.end(), [&](const Chain* c) { return c->ymax < y; }),
                     active.end());
        // Jumps over rows that no chain touches; begin_row later records them as a gap.
        if (active.empty() && next_idx < n) y = std::max(y, order[next_idx]->ymin);
        join();
    }
    // Counts and boxes must be set before the list's box is computed.
    for (Trap* t = list->head; t; t = t->next) finish_trap(t);
    traplist_BBox(list);
    return list;
}

// Runs path to trajectories to chains to traps, freeing each stage's input before looking at the
// result, so a failure at any stage leaks nothing.
TrapList* traplist_FromPath(const PathRecord* path, float flatness, int even_odd) {
    TrajList* tl = trajlist_FromPath(path, flatness);
    if (!tl) return nullptr;
    ChainList* cl = chainlist_FromTrajectories(tl);
    trajlist_Free(tl);
    if (!cl) return nullptr;
    TrapList* r = traplist_FromChains(cl, even_odd);
    chainlist_Free(cl);
    return r;
}

int traplist_Contains(const TrapList* list, int16_t x, int16_t y) {
    if (!list || !list->head) return 0;
    // Boxes are half-open and their ends are added in 64 bits.
    if (x < list->x || x >= int64_t(list->x) + list->w || y < list->y || y >= int64_t(list->y) + list->h) return 0;
    for (const Trap* t = list->head; t; t = t->next) {
        if (x < t->x || x >= int64_t(t->x) + t->w || y < t->y || y >= int64_t(t->y) + t->h) continue;
        // The entry holding row y: the last entry starting at or above it.
        uint32_t lo = 0, hi = t->count;   // spans[hi].y > y (terminator)
        // Halves the range until lo is the entry covering row y. With entries at 0, 4, 9, a
        // terminator at 12 and y 5, lo goes to 1, then hi to 2, and entry 1 is tested.
        while (hi - lo > 1) {
            uint32_t mid = (lo + hi) / 2;
            if (t->spans[mid].y <= y) lo = mid;
            else hi = mid;
        }
        const TrapSpan& s = t->spans[lo];
        // A gap has width 0, so no x can match it.
        if (s.y <= y && int64_t(x) - s.x >= 0 && int64_t(x) - s.x < s.w) return 1;
    }
    return 0;
}

// Calls fn once per span, with gaps left out. A nonzero result from fn stops the walk, but the
// return value is 0 either way, so a caller that needs to know must note it in ctx.
int traplist_ForEachRect(const TrapList* list, TrapRectFn fn, void* ctx) {
    if (!list || !fn) return 0;
    for (const Trap* t = list->head; t; t = t->next)
        for (uint32_t i = 0; i < t->count; i++) {
            const TrapSpan& s = t->spans[i];
            if (s.w == 0) continue;
            // An entry stores no height; it is the distance to the next entry, which for the last
            // span is the terminator.
            if (fn(float(s.x), float(s.y), float(s.w), float(t->spans[i + 1].y - s.y), ctx)) return 0;
        }
    return 0;
}

PathRecord* traplist_ToPath(const TrapList* list) {
    if (!list) return nullptr;
    size_t n = 0;
    // Five path elements per entry: a move, three lines and a close. Gaps are counted too, so this
    // may reserve more than is used.
    for (const Trap* t = list->head; t; t = t->next) n += size_t(t->count) * 5;
    if (n > geo::kMaxElems) return nullptr;
    PathRecord* p = path_New(unsigned(n ? n : 1));
    if (!p) return nullptr;
    for (const Trap* t = list->head; t; t = t->next)
        for (uint32_t i = 0; i < t->count; i++) {
            const TrapSpan& s = t->spans[i];
            if (s.w == 0) continue;
            // The outline runs to the middle of the last row and to the last covered pixel. A span
            // at x 3, y 4 with w 5 and the next entry at y 7 is drawn from (3,4) to (7,6.5).
            double ny = t->spans[i + 1].y - 0.5;
            if (path_AddElement(p, PATH_MOVETO, double(s.x), double(s.y)) ||
                path_AddElement(p, PATH_LINETO, double(s.x), ny) ||
                path_AddElement(p, PATH_LINETO, double(s.x) + s.w - 1, ny) ||
                path_AddElement(p, PATH_LINETO, double(s.x) + s.w - 1, double(s.y)) ||
                path_AddElement(p, PATH_CLOSEPATH)) {
                path_Free(p);
                return nullptr;
            }
        }
    return p;
}

int traplist_Dump(FILE* stream, const TrapList* list) {
    FILE* s = stream ? stream : glx_DebugStdout();
    if (!list) return -1;
    glx_DebugStdio(s, "trapl: bbox [%d,%d]/[%d,%d]\n", list->x, list->y, list->w, list->h);
    for (const Trap* t = list->head; t; t = t->next) {
        glx_DebugStdio(s, "trap: bbox [%d,%d]/[%d,%d], nelem=%d/%d\n", t->x, t->y, t->w, t->h, int(t->count),
                       int(t->capacity));
        for (uint32_t i = 0; i < t->count; i++)
            glx_DebugStdio(s, " y=%d, x=%d w=%d\n", t->spans[i].y, t->spans[i].x, t->spans[i].w);
    }
    return 0;
}

// Sums width times height in 64 bits; gaps add 0. A span of width 5 from y 3 to a next entry at y
// 5 adds 10.
int64_t traplist_Area(const TrapList* list) {
    int64_t a = 0;
    if (!list) return 0;
    for (const Trap* t = list->head; t; t = t->next)
        for (uint32_t i = 0; i < t->count; i++)
            a += int64_t(t->spans[i].w) * (int64_t(t->spans[i + 1].y) - t->spans[i].y);
    return a;
}
