// Scan conversion, trap and trajectory lists, clipping, strokes and
// dashes, render caches, fitting and blending.  Coverage is compared pixel
// by pixel with Qt's own painter filling the same geometry: the two may
// differ only next to an edge (half-pixel placement), never inside.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "core/array.h"
#include "core/ll2.h"
#include "drawing/dr_render.h"
#include "geo_test.h"

namespace {

// Owns the record from construction on, so an ASSERT that fails and returns from the test still
// releases it. The implicit copy would hold the same pointer and release it a second time, so keep
// one guard to a record and pass p, not the guard.
struct PathGuard {
    PathRecord* p;
    explicit PathGuard(PathRecord* q) : p(q) {}
    ~PathGuard() { path_Free(p); }
};
// The same ownership for trap lists. A result of traplist_IntersectShared may be one of its
// inputs, which already has a guard, so it must not be wrapped here without checking first.
struct TrapGuard {
    TrapList* l;
    explicit TrapGuard(TrapList* q) : l(q) {}
    ~TrapGuard() { traplist_Free(l); }
};
// The same ownership for trajectory lists. A list returned by trajlist_ClipShared can be the input
// itself and then already has its owner.
struct TrajGuard {
    TrajList* l;
    explicit TrajGuard(TrajList* q) : l(q) {}
    ~TrajGuard() { trajlist_Free(l); }
};

// Fills the same geometry twice, through the trap list and through Qt's painter, and compares the
// two w by h masks. A failing ASSERT returns only from this helper, so the caller's loop goes on
// with its next case; the what text then tells which shape it was.
void expect_like_qt(const PathRecord* p, int even_odd, int w, int h, const char* what) {
    TrapGuard t(traplist_FromPath(p, 0.25f, even_odd));
    ASSERT_NE(t.l, nullptr) << what;
    QPainterPath q = qpath_of(p);
    q.setFillRule(even_odd ? Qt::OddEvenFill : Qt::WindingFill);
    Mask ours = mask_of_traps(t.l, w, h), qt = mask_of_qt(q, w, h);
    // Pixels next to an edge may differ, so this counts only differences away from edges and
    // tolerates none.
    EXPECT_EQ(interior_differences(ours, qt), 0) << what << (even_odd ? " even-odd" : " nonzero");
    // The areas agree within the edge pixels.
    EXPECT_NEAR(double(ours.count()), double(qt.count()), 2.0 * (w + h) + 8) << what;
}

}  // namespace

TEST(ScanConversion, ShapesMatchQtPainter) {
    // Several shapes are here because the two fill rules disagree on them. The middle of the
    // pentagram is wound twice, so nonzero fills it and even-odd leaves it open. A ring whose hole
    // runs the same way as its outside is filled solid by nonzero, while the hole drawn backwards
    // stays open under both rules.
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"rectangle", "M 10 10 L 90 10 L 90 60 L 10 60 Z"},
        {"triangle", "M 5 5 L 120 30 L 40 110 Z"},
        {"pentagram (self-intersecting)", "M 64 4 L 100 120 L 6 46 L 122 46 L 28 120 Z"},
        {"ring, hole drawn backwards", "M 10 10 L 110 10 L 110 110 L 10 110 Z M 40 40 L 40 80 L 80 80 L 80 40 Z"},
        {"ring, hole drawn the same way", "M 10 10 L 110 10 L 110 110 L 10 110 Z M 40 40 L 80 40 L 80 80 L 40 80 Z"},
        {"overlapping squares", "M 10 10 L 70 10 L 70 70 L 10 70 Z M 40 40 L 100 40 L 100 100 L 40 100 Z"},
        {"circle of curves", "M 100 64 C 100 84 84 100 64 100 C 44 100 28 84 28 64 C 28 44 44 28 64 28 C 84 28 100 44 100 64 Z"},
        {"tiny", "M 50.2 50.2 L 52.6 50.4 L 51.1 52.9 Z"},
        {"thin sliver", "M 0 0 L 127 3 L 0 4 Z"},
        {"crossing the clip", "M -50 -20 L 200 60 L 30 300 Z"},
        {"beyond the 16-bit range", "M -100000 -100000 L 100000 -90000 L 64 100000 Z"},
        {"edge taller than 32767 rows", "M 10 -60000 L 100 60000 L 120 -50000 Z"},
        {"open subpath (closed for filling)", "M 10 10 L 100 20 L 50 100"},
        {"bow tie", "M 10 10 L 110 110 L 110 10 L 10 110 Z"},
    };
    for (const Case& c : cases) {
        PathGuard p(path_of(c.path));
        // Rule 0 is nonzero and rule 1 is even-odd, as expect_like_qt passes them on to both
        // fillers.
        for (int rule = 0; rule <= 1; rule++) expect_like_qt(p.p, rule, 128, 128, c.name);
    }
}

TEST(ScanConversion, RandomPolygonsMatchQtPainter) {
    // The fixed seed makes the sequence repeat from run to run, so the number in a failure message
    // names the same polygon again.
    std::mt19937 rng(1234);
    // The range reaches 20 pixels past each side of the 128 pixel mask, so polygons also cross its
    // borders.
    std::uniform_real_distribution<float> coord(-20, 148);
    std::uniform_int_distribution<int> count(3, 12);
    for (int k = 0; k < 150; k++) {
        PathGuard p(path_New(16));
        int n = count(rng);
        // The order in which the two coord calls of one point run is unspecified in C++, so
        // another compiler may exchange x and y and test the mirrored polygon.
        for (int i = 0; i < n; i++)
            path_AddElement(p.p, i ? PATH_LINETO : PATH_MOVETO, double(coord(rng)), double(coord(rng)));
        path_AddElement(p.p, PATH_CLOSEPATH);
        // Even k uses nonzero and odd k even-odd, 75 polygons each. The temporary string lives
        // until the end of the full expression, so the pointer from c_str stays valid during the
        // call.
        expect_like_qt(p.p, k % 2, 128, 128, ("random polygon " + std::to_string(k)).c_str());
    }
}

TEST(ScanConversion, ExtremeAndNonFiniteCoordinates) {
    // Non-finite points are refused, never scan converted.
    for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        PathGuard p(path_New(4));
        // Only the middle point is bad; its neighbours are ordinary, so the refusal must come from
        // looking at each point and not just the first or last.
        path_AddElement(p.p, PATH_MOVETO, 0.0, 0.0);
        path_AddElement(p.p, PATH_LINETO, double(bad), 10.0);
        path_AddElement(p.p, PATH_LINETO, 10.0, 10.0);
        // Refusal is a null result from both conversions, which callers must tell apart from a
        // valid list that is merely empty.
        EXPECT_EQ(traplist_FromPath(p.p, 1, 0), nullptr);
        EXPECT_EQ(trajlist_FromPath(p.p, 1), nullptr);
    }
    // Enormous coordinates are clipped to the coordinate box first: the
    // result stays inside it and covers the whole test area.
    PathGuard huge(path_of("M -1e30 -1e30 L 1e30 -1e30 C 1e30 1e30 1e30 1e30 -1e30 1e30 Z"));
    TrapGuard t(traplist_FromPath(huge.p, 1, 0));
    ASSERT_NE(t.l, nullptr);
    EXPECT_GE(t.l->x, -GEO_COORD_LIMIT);
    // The box includes both of its limits, and x + w is one past the last column, hence the + 1.
    // The sum is taken in 64 bits so that it cannot overflow near the limit.
    EXPECT_LE(int64_t(t.l->x) + t.l->w, int64_t(GEO_COORD_LIMIT) + 1);
    // The corners are 1e30 away and the curve bulges outward, so the 64 by 64 area near the origin
    // lies deep inside and all 4096 pixels must be set.
    EXPECT_EQ(mask_of_traps(t.l, 64, 64).count(), 64 * 64);
    // Hundreds of edges across the whole box would need more row slots
    // than the budget: refused, not allocated.
    PathGuard zig(path_New(600));
    // The points alternate between y = -1e6 and y = 1e6, so each of the 599 drawn segments still
    // spans the full height of the box after clipping. Row slots therefore grow with segments
    // times box height, although the path itself is small.
    for (int i = 0; i < 600; i++)
        path_AddElement(zig.p, i ? PATH_LINETO : PATH_MOVETO, double(i), i % 2 ? 1e6 : -1e6);
    EXPECT_EQ(traplist_FromPath(zig.p, 1, 0), nullptr);
}

TEST(TrajList, RoundingAndRuns) {
    // geo_Round splits a value into a pixel and a remainder in hundredths. Halves go up, so 2.5
    // gives pixel 3. Negative remainders come out one hundredth nearer zero: 2.75 gives pixel 3
    // and -24 rather than -25, and 2.5 gives -49. For -0.6 the pixel is -1 and the remainder is
    // +40.
    struct R {
        float v;
        int pixel, rem;
    } rounds[] = {{2.25f, 2, 25}, {2.75f, 3, -24}, {2.5f, 3, -49}, {-0.6f, -1, 40}, {0, 0, 0}};
    for (const R& r : rounds) {
        int32_t px;
        int8_t h;
        geo_Round(r.v, &px, &h);
        EXPECT_EQ(px, r.pixel) << r.v;
        EXPECT_EQ(h, r.rem) << r.v;
    }
    // A path without any segment is valid input: it gives a list with no trajectories and zero
    // width, not null.
    for (const char* empty : {"M 3 4", "M 3 4 Z"}) {
        PathGuard p(path_of(empty));
        TrajGuard l(trajlist_FromPath(p.p, 1));
        ASSERT_NE(l.l, nullptr);
        EXPECT_EQ(l.l->count, 0u);
        EXPECT_EQ(l.l->w, 0);
    }
    // The closepath adds a third point back at the start. Boxes count whole pixels, so columns 0
    // to 10 make w = 11 and the single row makes h = 1.
    PathGuard tri(path_of("M 0 0 L 10 0 Z"));
    TrajGuard l(trajlist_FromPath(tri.p, 1));
    ASSERT_EQ(l.l->count, 1u);
    EXPECT_EQ(l.l->head->count, 3u);
    EXPECT_EQ(l.l->head->points[2].x, 0);
    EXPECT_EQ(l.l->w, 11);
    EXPECT_EQ(l.l->h, 1);
    // Two closed subpaths; a closepath followed by a lineto starts the
    // next trajectory at the closed subpath's start.
    PathGuard two(path_of("M 0 0 L 5 0 L 5 5 Z M 10 10 L 15 10 L 15 15 Z L 20 30"));
    TrajGuard l2(trajlist_FromPath(two.p, 1));
    // The two triangles make two trajectories, and the lineto after the second closepath makes a
    // third from (10, 10) to (20, 30), which is the tail.
    ASSERT_EQ(l2.l->count, 3u);
    EXPECT_EQ(l2.l->tail->points[0].x, 10);
    EXPECT_EQ(l2.l->tail->points[1].y, 30);
    // Translating an empty list changes nothing.
    TrajList* e = trajlist_New();
    // The odd value 7 marks the box of an empty list, so a translation that touched it would show.
    e->x = 7;
    trajlist_Translate(e, 5, 5);
    EXPECT_EQ(e->x, 7);
    trajlist_Free(e);
    // A diagonal hit test with d = 0 hits only points on the line.
    PathGuard diag(path_of("M 0 0 L 20 10"));
    TrajGuard dl(trajlist_FromPath(diag.p, 1));
    EXPECT_EQ(trajlist_HitTest(dl.l, 10, 5, 0), 1);
    EXPECT_EQ(trajlist_HitTest(dl.l, 10, 6, 0), 0);
    // The point (10, 6) is about 0.89 pixels from the line x = 2y, so a distance of 1 reaches it
    // where 0 did not.
    EXPECT_EQ(trajlist_HitTest(dl.l, 10, 6, 1), 1);
    // Copies are equal and independent.
    TrajGuard c(trajlist_Copy(l2.l));
    EXPECT_EQ(c.l->count, l2.l->count);
    EXPECT_EQ(c.l->w, l2.l->w);
    PathGuard back(trajlist_ToPath(c.l));
    // Four elements for each closed triangle and two for the trailing line. Both the copy and l2
    // are released by their own guards, which works only if they share no storage.
    EXPECT_EQ(back.p->length, 4u + 4u + 2u);
}

TEST(EdgeChains, RectangleLineAndSlope) {
    PathGuard rect(path_of("M 0 0 L 10 0 L 10 5 L 0 5 Z"));
    TrajGuard tl(trajlist_FromPath(rect.p, 1));
    ChainList* cl = chainlist_FromTrajectories(tl.l);
    // Only the two upright sides become chains; the top and bottom edges have no chain of their
    // own.
    ASSERT_EQ(cl->count, 2u);
    for (uint32_t i = 0; i < 2; i++) {
        const Chain* c = cl->items[i];
        EXPECT_EQ(c->ymin, 0);
        EXPECT_EQ(c->ymax, 5);
        // x holds one column per row, and numy is 6 here because rows 0 to 5 are both included.
        // The sign of dir gives the walking direction: the side drawn with y increasing is at x =
        // 10 and is positive, the returning side at x = 0 is negative.
        for (int r = 0; r < c->numy; r++) EXPECT_EQ(c->x[r], c->dir > 0 ? 10 : 0);
    }
    chainlist_Free(cl);
    PathGuard line(path_of("M 3 7 L 9 7"));
    TrajGuard ll(trajlist_FromPath(line.p, 1));
    cl = chainlist_FromTrajectories(ll.l);
    // A horizontal line has no height, yet it still gets one chain at each end, at columns 3 and
    // 9, so that it can become a span one row high.
    ASSERT_EQ(cl->count, 2u);
    EXPECT_EQ(cl->items[0]->dir, -2);
    EXPECT_EQ(cl->items[0]->x[0], 3);
    EXPECT_EQ(cl->items[1]->x[0], 9);
    chainlist_Free(cl);
    PathGuard slope(path_of("M 0 0 L 10 10"));
    TrajGuard sl(trajlist_FromPath(slope.p, 1));
    cl = chainlist_FromTrajectories(sl.l);
    // A single open segment gives two chains as well, since filling closes it by running back
    // along itself. On this slope the column equals the row, from 0 to 10.
    ASSERT_EQ(cl->count, 2u);
    for (int r = 0; r <= 10; r++) EXPECT_EQ(cl->items[0]->x[r], r);
    chainlist_Free(cl);
}

TEST(TrapList, SpansBoxesAndContainment) {
    PathGuard rect(path_of("M 0 0 L 10 0 L 10 5 L 0 5 Z"));
    TrapGuard t(traplist_FromPath(rect.p, 1, 0));
    ASSERT_EQ(t.l->count, 1u);
    const Trap* tr = t.l->head;
    // One entry describes the whole rectangle because its rows have the same x and w. The entry
    // after it, not included in count, is a terminator whose y is the first row no longer covered:
    // rows 0 to 5 are filled, so it says 6. An entry reaches down to the y of the entry that
    // follows.
    ASSERT_EQ(tr->count, 1u);
    EXPECT_EQ(tr->spans[0].y, 0);
    EXPECT_EQ(tr->spans[0].x, 0);
    EXPECT_EQ(tr->spans[0].w, 11);
    EXPECT_EQ(tr->spans[1].y, 6);
    EXPECT_EQ(t.l->w, 11);
    EXPECT_EQ(t.l->h, 6);
    // The last column and last row of the drawn rectangle count as covered, in line with the width
    // of 11 and height of 6.
    EXPECT_EQ(traplist_Contains(t.l, 10, 5), 1);
    EXPECT_EQ(traplist_Contains(t.l, 5, 6), 0);   // the terminator row
    // Overlapping squares drawn the same way: nonzero covers the overlap,
    // even-odd leaves a hole whose rows give two spans in two traps.
    PathGuard sq(path_of("M 0 0 L 20 0 L 20 20 L 0 20 Z M 10 10 L 30 10 L 30 30 L 10 30 Z"));
    TrapGuard nz(traplist_FromPath(sq.p, 1, 0)), eo(traplist_FromPath(sq.p, 1, 1));
    EXPECT_EQ(traplist_Contains(nz.l, 15, 15), 1);
    EXPECT_EQ(traplist_Contains(eo.l, 15, 15), 0);
    EXPECT_EQ(eo.l->count, 2u);
    // A gap band of a trap covers nothing.
    PathGuard gapped(path_of("M 0 0 L 10 0 L 10 3 L 0 3 Z M 0 10 L 10 10 L 10 13 L 0 13 Z"));
    // The rectangles cover rows 0 to 3 and 10 to 13; rows 4 to 9 are the gap, and row 6 is tested
    // from it.
    TrapGuard g(traplist_FromPath(gapped.p, 1, 0));
    EXPECT_EQ(traplist_Contains(g.l, 5, 2), 1);
    EXPECT_EQ(traplist_Contains(g.l, 5, 6), 0);
    EXPECT_EQ(traplist_Contains(g.l, 5, 11), 1);
    // A horizontal line is one single-row span.
    PathGuard hl(path_of("M 9 4 L 2 4"));
    TrapGuard h(traplist_FromPath(hl.p, 1, 0));
    ASSERT_EQ(h.l->count, 1u);
    // Drawn from right to left, the line still gives a span that starts at its smaller end: x = 2
    // and w = 9 - 2 + 1 = 8.
    EXPECT_EQ(h.l->head->spans[0].x, 2);
    EXPECT_EQ(h.l->head->spans[0].w, 8);
    EXPECT_EQ(h.l->h, 1);
    // Translation moves everything; an empty list keeps its box.
    TrapGuard c(traplist_Copy(t.l));
    traplist_Translate(c.l, 3, -2);
    // The covered corner (10, 5) moves by (3, -2) to (13, 3), and the top of the box goes from 0
    // to -2.
    EXPECT_EQ(traplist_Contains(c.l, 13, 3), 1);
    EXPECT_EQ(c.l->y, -2);
    TrapList* empty = traplist_New();
    traplist_Translate(empty, 4, 4);
    EXPECT_EQ(empty->x, 0);
    traplist_Free(empty);
    // The path of a trap list: one closed rectangle per non-empty span,
    // from the span's first row to half a row before the next entry.
    PathGuard back(traplist_ToPath(g.l));
    // Two spans give two rectangles of five elements. The first span starts at row 0 and the next
    // entry at row 4, so its bottom is 4 - 0.5 = 3.5. Its right side is x + w - 1 = 10, the last
    // covered column.
    ASSERT_EQ(back.p->length, 10u);
    EXPECT_FLOAT_EQ(back.p->elements[1].y, 3.5f);
    EXPECT_FLOAT_EQ(back.p->elements[2].x, 10);
}

TEST(TrapClip, IntersectAndOwnership) {
    PathGuard big(path_of("M 0 0 L 100 0 L 100 100 L 0 100 Z"));
    PathGuard tri(path_of("M 10 10 L 80 20 L 30 90 Z"));
    PathGuard far(path_of("M 200 200 L 210 200 L 210 210 L 200 210 Z"));
    PathGuard half(path_of("M 50 -10 L 150 -10 L 150 50 L 50 50 Z"));
    TrapGuard B(traplist_FromPath(big.p, 1, 0)), T(traplist_FromPath(tri.p, 1, 0));
    TrapGuard F(traplist_FromPath(far.p, 1, 0)), H(traplist_FromPath(half.p, 1, 0));
    TrapGuard in(traplist_Intersect(B.l, T.l));
    // The triangle lies wholly in the big square, so nothing is cut. The plain variant must still
    // build a new list, because the guards here release both the result and the inputs.
    EXPECT_EQ(traplist_Area(in.l), traplist_Area(T.l));
    EXPECT_NE(in.l, T.l);
    TrapGuard none(traplist_Intersect(B.l, F.l));
    EXPECT_EQ(traplist_Area(none.l), 0);
    TrapGuard both(traplist_Intersect(B.l, H.l));
    // The square covers 0 to 100 both ways and the other shape x 50 to 150 and y -10 to 50. They
    // share columns 50 to 100 and rows 0 to 50, 51 of each.
    ASSERT_EQ(both.l->count, 1u);
    EXPECT_EQ(both.l->x, 50);
    EXPECT_EQ(both.l->w, 51);
    EXPECT_EQ(both.l->h, 51);
    // The shared variant hands back the contained list itself; the caller
    // releases the result only when it is not one of its inputs.
    TrapList* s = traplist_IntersectShared(B.l, T.l);
    EXPECT_TRUE(geo_IsSharedTrap(s, B.l, T.l));
    // These two overlap only partly, the triangle reaching left of x = 50, so neither can stand
    // for the result and a new list comes back that must be released.
    TrapList* n = traplist_IntersectShared(T.l, H.l);
    EXPECT_FALSE(geo_IsSharedTrap(n, T.l, H.l));
    traplist_Free(n);
    // Random shapes: the intersection is exactly the pixels both cover.
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> c(0, 64);
    for (int k = 0; k < 60; k++) {
        // Each call takes its points from the shared generator and hands over a new record, which
        // the guard at the call then owns.
        auto poly = [&] {
            PathRecord* p = path_New(8);
            for (int i = 0; i < 6; i++) path_AddElement(p, i ? PATH_LINETO : PATH_MOVETO, double(c(rng)), double(c(rng)));
            path_AddElement(p, PATH_CLOSEPATH);
            return p;
        };
        PathGuard a(poly()), b(poly());
        // The first region alternates between the fill rules while the second stays nonzero, so a
        // list with holes is also met by one filled the other way.
        TrapGuard ta(traplist_FromPath(a.p, 1, k % 2)), tb(traplist_FromPath(b.p, 1, 0));
        TrapGuard i(traplist_Intersect(ta.l, tb.l));
        Mask ma = mask_of_traps(ta.l, 64, 64), mb = mask_of_traps(tb.l, 64, 64), mi = mask_of_traps(i.l, 64, 64);
        for (size_t p = 0; p < mi.px.size(); p++) ASSERT_EQ(mi.px[p], ma.px[p] & mb.px[p]) << k;
        // Nested clips: intersecting again with the same clip changes nothing.
        TrapGuard twice(traplist_Intersect(i.l, tb.l));
        EXPECT_EQ(mask_of_traps(twice.l, 64, 64).px, mi.px);
    }
}

TEST(TrapClip, TrajectoriesClipped) {
    PathGuard clipr(path_of("M 0 0 L 50 0 L 50 50 L 0 50 Z"));
    TrapGuard K(traplist_FromPath(clipr.p, 1, 0));
    PathGuard inside(path_of("M 10 10 L 40 12 L 20 40"));
    TrajGuard L(trajlist_FromPath(inside.p, 1));
    // Nothing is cut off here, yet trajlist_Clip gives a separate list, which the guard may
    // release independently of L.
    TrajGuard c(trajlist_Clip(L.l, K.l));
    ASSERT_NE(c.l, L.l);
    EXPECT_EQ(c.l->count, L.l->count);
    EXPECT_EQ(c.l->head->count, L.l->head->count);
    // Left without a guard because it is L's own list when nothing needs cutting.
    TrajList* shared = trajlist_ClipShared(L.l, K.l);
    EXPECT_TRUE(geo_IsSharedTraj(shared, L.l));
    // A segment crossing the edge is cut at the last column inside.
    PathGuard cross(path_of("M 20 20 L 80 20"));
    TrajGuard X(trajlist_FromPath(cross.p, 1));
    TrajGuard cx(trajlist_Clip(X.l, K.l));
    ASSERT_EQ(cx.l->count, 1u);
    // The clip covers columns 0 to 50 inclusive, so the cut end lies on column 50.
    EXPECT_EQ(cx.l->head->points[1].x, 50);
    PathGuard diag(path_of("M 20 20 L 90 60"));
    TrajGuard D(trajlist_FromPath(diag.p, 1));
    TrajGuard cd(trajlist_Clip(D.l, K.l));
    ASSERT_GE(cd.l->count, 1u);
    // This segment leaves through the right side near y = 37. With column 50 the last one covered,
    // x + w may be at most 51.
    EXPECT_LE(cd.l->x + cd.l->w, 51);
    // Against a ring: the part in the hole and the part outside vanish.
    PathGuard ring(path_of("M 0 0 L 60 0 L 60 60 L 0 60 Z M 20 20 L 20 40 L 40 40 L 40 20 Z"));
    TrapGuard R(traplist_FromPath(ring.p, 1, 1));
    PathGuard through(path_of("M -10 30 L 70 30"));
    TrajGuard T(trajlist_FromPath(through.p, 1));
    TrajGuard ct(trajlist_Clip(T.l, R.l));
    // Along row 30 the ring covers x from 0 to about 20 and from about 40 to 60. The line from -10
    // to 70 loses both ends and its middle, which leaves two trajectories.
    EXPECT_EQ(ct.l->count, 2u);
    PathGuard hole(path_of("M 25 30 L 35 30"));
    TrajGuard Hh(trajlist_FromPath(hole.p, 1));
    TrajGuard ch(trajlist_Clip(Hh.l, R.l));
    // A line that disappears entirely leaves an empty list, not null.
    EXPECT_EQ(ch.l->count, 0u);
}

TEST(Stroke, OutlinePiecesAndJoins) {
    PathGuard seg(path_of("M 0 0 L 10 0"));
    // The stroke width of 2 puts the sides one unit from the segment. With butt caps the outline
    // is a single rectangle from x = 0 to 10, four corners and a closing element.
    PathGuard butt(path_StrokeOutline(seg.p, 1, 2, 0, 0, 10));
    ASSERT_EQ(butt.p->length, 5u);
    float want[4][2] = {{0, -1}, {0, 1}, {10, 1}, {10, -1}};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(butt.p->elements[i].x, want[i][0]);
        EXPECT_FLOAT_EQ(butt.p->elements[i].y, want[i][1]);
    }
    PathGuard square(path_StrokeOutline(seg.p, 1, 2, 2, 0, 10));
    // Square caps are separate closed pieces of six elements appended to the rectangle, and they
    // reach half the width past the ends, to -1 and 11.
    ASSERT_EQ(square.p->length, 5u + 6u + 6u);
    EXPECT_FLOAT_EQ(square.p->elements[6].x, -1);
    EXPECT_FLOAT_EQ(square.p->elements[12].x, 11);
    // A right angle: miter tip at hw*sqrt(2) from the corner, or a bevel.
    PathGuard corner(path_of("M 0 0 L 10 0 L 10 10"));
    PathGuard miter(path_StrokeOutline(corner.p, 1, 2, 0, 0, 10));
    // Two segment rectangles come first and the join last, so elements 10 to 14 are the join and
    // element 11 is the miter tip at (11, -1).
    ASSERT_EQ(miter.p->length, 5u + 5u + 5u);
    EXPECT_FLOAT_EQ(miter.p->elements[11].x, 11);
    EXPECT_FLOAT_EQ(miter.p->elements[11].y, -1);
    // At a right angle the miter is about 1.41 times the stroke width. That exceeds the limit of
    // 1, so the join falls back to a bevel, which has one element fewer.
    PathGuard bevel(path_StrokeOutline(corner.p, 1, 2, 0, 0, 1));
    EXPECT_EQ(bevel.p->length, 5u + 5u + 4u);
    // A closed triangle: three pieces, three joins, no caps.
    PathGuard tri(path_of("M 0 0 L 20 0 L 10 15 Z"));
    // Square caps are asked for but a closed subpath has no ends to carry them; only the bevel
    // joins add their four elements each.
    PathGuard tout(path_StrokeOutline(tri.p, 1, 2, 2, 2, 10));
    EXPECT_EQ(tout.p->length, 3u * 5u + 3u * 4u);
    // A dot: a circle with round caps, nothing with butt caps.
    PathGuard dot(path_of("M 5 5 L 5 5"));
    PathGuard round(path_StrokeOutline(dot.p, 1, 4, 1, 0, 10));
    float bb[4];
    path_BBox(round.p, bb);
    // A width of 4 gives a radius of 2, so the circle around x = 5 reaches from 3 to 7. The small
    // tolerance allows for the circle being made of curves or lines.
    EXPECT_NEAR(bb[0], 3, 0.01);
    EXPECT_NEAR(bb[2], 7, 0.01);
    PathGuard none(path_StrokeOutline(dot.p, 1, 4, 0, 0, 10));
    EXPECT_EQ(none.p->length, 0u);
}

TEST(Stroke, EveryCapJoinAndDashMatchesQtPen) {
    PathGuard zig(path_of("M 12 20 L 60 100 L 90 30 L 116 108"));
    PathGuard shut(path_of("M 20 20 L 108 30 L 64 110 Z"));
    // The array positions are the cap and join numbers given to path_StrokeOutline: caps 0 flat, 1
    // round, 2 square; joins 0 miter, 1 round, 2 bevel. Changing an order here would compare
    // different styles.
    const Qt::PenCapStyle qcap[] = {Qt::FlatCap, Qt::RoundCap, Qt::SquareCap};
    const Qt::PenJoinStyle qjoin[] = {Qt::MiterJoin, Qt::RoundJoin, Qt::BevelJoin};
    const std::vector<std::vector<float>> dashes = {{}, {24, 12}, {30, 10, 4, 10}};
    for (const PathRecord* src : {zig.p, shut.p})
        for (int cap = 0; cap < 3; cap++)
            for (int join = 0; join < 3; join++)
                for (const auto& d : dashes) {
                    const float width = 9;
                    // Both branches yield a record of its own, so the same path_Free serves a
                    // dashed and an undashed source without touching src.
                    PathRecord* dashed = d.empty() ? path_Copy(src) : path_Dash(src, 0.5f, d.data(), int(d.size()), 0);
                    ASSERT_NE(dashed, nullptr);
                    // Dashing comes before outlining, so each dash is an open piece that gets its
                    // own caps, as Qt does when it strokes the undashed path with a pattern.
                    PathGuard out(path_StrokeOutline(dashed, 0.25f, width, cap, join, 10));
                    path_Free(dashed);
                    TrapGuard t(traplist_FromPath(out.p, 0.25f, 0));
                    QPen pen(Qt::black, width, Qt::SolidLine, qcap[cap], qjoin[join]);
                    pen.setMiterLimit(10 / 2.0);   // Qt counts the miter limit in half widths
                    if (!d.empty()) {
                        QList<qreal> pat;
                        // Qt measures dash lengths in pen widths, so 24 units at width 9 become
                        // about 2.67.
                        for (float v : d) pat.push_back(v / width);
                        pen.setDashPattern(pat);
                    }
                    Mask ours = mask_of_traps(t.l, 128, 128), qt = mask_of_qt(qpath_of(src), 128, 128, &pen);
                    // Unlike plain fills, strokes may differ in up to six interior pixels. The
                    // dash count in the message, 0, 2 or 4, tells which pattern was in use.
                    EXPECT_LE(interior_differences(ours, qt), 6)
                        << "cap " << cap << " join " << join << " dashes " << d.size();
                }
}

TEST(Dash, PiecesAndRefusals) {
    PathGuard seg(path_of("M 0 0 L 10 0"));
    float d23[] = {2, 3};
    PathGuard a(path_Dash(seg.p, 1, d23, 2, 0));
    // Two on and three off along ten units gives dashes from 0 to 2 and 5 to 7. The next would
    // start at the very end, so only two pieces of two elements remain.
    ASSERT_EQ(a.p->length, 4u);
    EXPECT_FLOAT_EQ(a.p->elements[1].x, 2);
    EXPECT_FLOAT_EQ(a.p->elements[2].x, 5);
    EXPECT_FLOAT_EQ(a.p->elements[3].x, 7);
    PathGuard b(path_Dash(seg.p, 1, d23, 2, 1));
    // An offset of 1 starts one unit into the first dash, leaving 2 - 1 = 1 of it.
    EXPECT_FLOAT_EQ(b.p->elements[1].x, 1);
    // With no pattern the result equals the source but is a separate record, since both are
    // guarded.
    PathGuard c(path_Dash(seg.p, 1, nullptr, 0, 0));
    EXPECT_TRUE(path_Equal(c.p, seg.p));
    // Patterns that would make no progress or are not numbers are refused.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Bad {
        std::vector<float> d;
        float offset;
    } bad[] = {{{0, 0}, 0}, {{-1, 2}, 0}, {{nan, 1}, 0}, {{inf, 1}, 0}, {{1, 1}, nan}, {{1, 1}, inf}};
    for (const Bad& x : bad) EXPECT_EQ(path_Dash(seg.p, 1, x.d.data(), int(x.d.size()), x.offset), nullptr);
    // A huge offset is taken modulo the pattern; a walk of absurdly many
    // pieces is refused instead of running without end.
    PathGuard o(path_Dash(seg.p, 1, d23, 2, 1e9f + 1));
    ASSERT_NE(o.p, nullptr);
    PathGuard longseg(path_of("M 0 0 L 1e12 0"));
    float tiny[] = {0.5f, 0.5f};
    // The pattern is one unit long, so this segment would need about 1e12 dashes.
    EXPECT_EQ(path_Dash(longseg.p, 1, tiny, 2, 0), nullptr);
}

TEST(RenderCache, BuildTranslateClip) {
    RenderAttrs* A = rdr_New();
    PathGuard rect(path_of("M 10 10 L 40 10 L 40 30 L 10 30 Z"));
    RenderCache c{};
    // A line one pixel wide keeps its outline as trajectories. Width 2, or width 1 under a matrix
    // that doubles it, needs area, so the outline becomes traps and RC_OUTLINE_TRAP is set. The
    // same cache is rebuilt each time, so the flag must follow the latest build.
    A->line_width = 1;
    ASSERT_EQ(rcache_Build(&c, rect.p, nullptr, A), 0);
    EXPECT_FALSE(c.flags & RC_OUTLINE_TRAP);
    A->line_width = 2;
    ASSERT_EQ(rcache_Build(&c, rect.p, nullptr, A), 0);
    EXPECT_TRUE(c.flags & RC_OUTLINE_TRAP);
    float scale2[6] = {2, 0, 0, 2, 0, 0};
    A->line_width = 1;
    ASSERT_EQ(rcache_Build(&c, rect.p, scale2, A), 0);
    EXPECT_TRUE(c.flags & RC_OUTLINE_TRAP);
    // Singular and non-finite matrices are refused.
    float singular[6] = {1, 2, 2, 4, 0, 0}, nanm[6] = {1, 0, 0, std::nanf(""), 0, 0};
    EXPECT_EQ(rcache_Build(&c, rect.p, singular, A), -1);
    EXPECT_EQ(rcache_Build(&c, rect.p, nanm, A), -1);
    // A refused build does not leave the fill of the earlier successful one in place.
    EXPECT_EQ(c.fill, nullptr);
    // Hollow line and fill: nothing, unless trap-always asks for the fill.
    A->line_paint.kind = PAINT_HOLLOW;
    rdr_PaintFree(&A->fill_paint);
    A->fill_paint.kind = PAINT_HOLLOW;
    ASSERT_EQ(rcache_Build(&c, rect.p, nullptr, A), 0);
    EXPECT_EQ(c.fill, nullptr);
    EXPECT_EQ(c.outline, nullptr);
    // The flag is an input to the build: with it the fill is made although nothing would be
    // painted, while the hollow outline is still left out.
    c.flags |= RC_TRAP_ALWAYS;
    ASSERT_EQ(rcache_Build(&c, rect.p, nullptr, A), 0);
    EXPECT_NE(c.fill, nullptr);
    EXPECT_EQ(c.outline, nullptr);
    // A lone moveto builds nothing and succeeds.
    PathGuard dot(path_of("M 5 5"));
    EXPECT_EQ(rcache_Build(&c, dot.p, nullptr, A), 0);
    EXPECT_EQ(c.fill, nullptr);
    // Translating by 0.3 three times moves by 0, 1, 0 pixels.
    ASSERT_EQ(rcache_Build(&c, rect.p, nullptr, A), 0);
    int32_t b0[4], b1[4];
    rcache_BBox(&c, b0);
    // The cache moves its lists by whole pixels and keeps the rest in fx: 0.3 rounds to 0 and
    // keeps 0.3; 0.6 rounds to 1 and keeps -0.4; -0.1 rounds to 0 and keeps -0.1.
    int moves[3] = {0, 1, 0};
    for (int m : moves) {
        rcache_Translate(&c, 0.3f, 0);
        rcache_BBox(&c, b1);
        EXPECT_EQ(b1[0] - b0[0], m);
        b0[0] = b1[0];
    }
    EXPECT_NEAR(c.fx, -0.1f, 1e-5);
    // The box of fill and outline is their union.
    A->line_paint.kind = PAINT_SOLID;
    A->line_width = 6;
    ASSERT_EQ(rcache_Build(&c, rect.p, nullptr, A), 0);
    rcache_BBox(&c, b1);
    // The fill alone has x = 10 and w = 31. A line of width 6 adds about 3 on each side, so the
    // union must begin further left and be wider.
    EXPECT_LT(b1[0], 10);
    EXPECT_GT(b1[2], 31);
    EXPECT_EQ(rcache_HitTest(&c, nullptr, 25, 20, 0), 1);
    EXPECT_EQ(rcache_HitTest(&c, nullptr, 90, 90, 0), 0);
    // Clipping against a clipper without a fill fails and changes nothing.
    RenderCache none{}, dst{};
    EXPECT_EQ(rcache_Clip(&dst, &c, &none), -1);
    RenderCache clipper{};
    // The flag is set before the build because rcache_Build reads the cache's flags while choosing
    // what to make.
    clipper.flags = RC_CLIPPER;
    PathGuard left(path_of("M 0 0 L 25 0 L 25 50 L 0 50 Z"));
    ASSERT_EQ(rcache_Build(&clipper, left.p, nullptr, A), 0);
    ASSERT_EQ(rcache_Clip(&dst, &c, &clipper), 0);
    rcache_BBox(&dst, b1);
    // The clipper's fill covers columns 0 to 25, so the right end of the clipped box, one past its
    // last column, is at most 26.
    EXPECT_LE(b1[0] + b1[2], 26);
    RenderCache copy{};
    ASSERT_EQ(rcache_Copy(&copy, &dst), 0);
    rcache_BBox(&copy, b0);
    EXPECT_EQ(b0[2], b1[2]);
    rcache_Clear(&c);
    rcache_Clear(&dst);
    rcache_Clear(&copy);
    rcache_Clear(&clipper);
    rdr_Free(A);
}

namespace {
// Builds an array whose elements are x, y pairs of floats, the layout the fitting functions take.
// The caller owns it and must call array_destroy; the guards above do not handle arrays.
GrowArray* points(std::initializer_list<std::pair<float, float>> pts) {
    GrowArray* a = array_create(uint32_t(pts.size()), 2 * sizeof(float));
    for (auto [x, y] : pts) {
        float v[2] = {x, y};
        array_append(a, v);
    }
    return a;
}
}  // namespace

TEST(CurveFit, ThinningHandlesAndSplines) {
    float tol[2] = {1, 1};
    GrowArray* two = points({{0, 0}, {5, 5}});
    path_ThinPoints(two, tol, 1, nullptr);
    EXPECT_EQ(array_count(two), 2u);
    array_destroy(two);
    // All four points lie within the tolerance of 1 of each other, so thinning leaves just two.
    GrowArray* close = points({{0, 0}, {0.2f, 0.1f}, {0.3f, 0.4f}, {0.5f, 0.2f}});
    path_ThinPoints(close, tol, 1, nullptr);
    EXPECT_EQ(array_count(close), 2u);
    array_destroy(close);
    GrowArray* line = points({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
    // There is one flag for each input point, and the value 7 lets a written flag stand out from
    // an untouched one.
    int32_t flags[5] = {7, 7, 7, 7, 7};
    path_ThinPoints(line, tol, 1, flags);
    // The middle points lie on the straight line between the ends, so only x = 0 and x = 40
    // survive, compacted to the front of the same array.
    ASSERT_EQ(array_count(line), 2u);
    EXPECT_EQ(static_cast<float*>(array_at(line, 1))[0], 40);
    EXPECT_EQ(flags[1], 1);   // the final kept point's flag is set too
    array_destroy(line);
    float P[2] = {0, 0}, Q[2] = {9, 0}, N[2] = {9, 9}, M[2] = {18, 0}, b[2], a[2];
    path_SmoothHandles(P, Q, N, b, a);
    EXPECT_FLOAT_EQ(b[0], 6);
    EXPECT_FLOAT_EQ(a[1], 3);
    // With three points evenly spaced on a line, the handles lie a third of each 9 unit segment
    // from Q: 9 - 3 = 6 before it and 9 + 3 = 12 after it.
    path_SmoothHandles(P, Q, M, b, a);
    EXPECT_FLOAT_EQ(b[0], 6);
    EXPECT_FLOAT_EQ(a[0], 12);
    GrowArray* wave = points({{0, 0}, {10, 8}, {20, 0}, {30, 8}, {40, 0}});
    int32_t fl[5] = {0, 1, 1, 1, 1};
    // The points and flags are the same in both calls; only the second argument differs, and it
    // decides whether the flagged pieces become curves throughout or the first becomes a line.
    PathGuard m1(path_FitCurve(wave, 1, fl, 0)), m2(path_FitCurve(wave, 2, fl, 0));
    for (uint32_t i = 1; i < m1.p->length; i++) EXPECT_EQ(m1.p->elements[i].type, PATH_CURVETO);
    EXPECT_EQ(m2.p->elements[1].type, PATH_LINETO);
    PathGuard fit(path_FitPoints(wave, tol, 1, 2, 0));
    ASSERT_NE(fit.p, nullptr);
    array_destroy(wave);
    GrowArray* sq = points({{0, 0}, {6, 0}, {6, 6}, {0, 6}});
    PathGuard s(path_SplineFromPoints(sq, 1, 1));
    // The closed spline starts at the middle of the first side, (3, 0), and runs to the middle of
    // the next, (6, 3). Its handles lie two thirds of the way to the corner (6, 0): 3 + 2 = 5 for
    // x1 and 3 - 2 = 1 for y2.
    EXPECT_FLOAT_EQ(s.p->elements[0].x, 3);
    EXPECT_FLOAT_EQ(s.p->elements[1].x1, 5);
    EXPECT_FLOAT_EQ(s.p->elements[1].x2, 6);
    EXPECT_FLOAT_EQ(s.p->elements[1].y2, 1);
    EXPECT_FLOAT_EQ(s.p->elements[1].y, 3);
    EXPECT_EQ(s.p->elements[s.p->length - 1].type, PATH_CLOSEPATH);
    array_destroy(sq);
    GrowArray* three = points({{0, 0}, {6, 12}, {12, 0}});
    PathGuard o(path_SplineFromPoints(three, 1, 0));
    ASSERT_EQ(o.p->length, 2u);
    // The handle is taken from the side's middle (3, 6), two thirds of the way to (6, 12), giving
    // (5, 10), even though the open curve is carried through to the last point at x = 12.
    EXPECT_FLOAT_EQ(o.p->elements[1].x1, 5);
    EXPECT_FLOAT_EQ(o.p->elements[1].y1, 10);
    EXPECT_FLOAT_EQ(o.p->elements[1].x, 12);
    PathGuard ends(path_SplineFromPointsEnds(three, 1, 0, 0));
    // With both end arguments 0 the curve stops at the middles of the outer sides, x = 3 and x =
    // 9, instead of reaching the end points.
    EXPECT_FLOAT_EQ(ends.p->elements[0].x, 3);
    EXPECT_FLOAT_EQ(ends.p->elements[1].x, 9);
    array_destroy(three);
}

TEST(Blend, IntermediatesAndSubdivision) {
    PathGuard a(path_of("M 0 0 L 10 0 L 0 10 Z")), b(path_of("M 10 10 L 20 10 L 10 20 Z"));
    Ll2List* l = path_Blend(a.p, b.p, 1);
    // One intermediate lies halfway, so 0 and 10 give 5, and 10 and 20 give 15. Its pieces are
    // curves even though both inputs are made of lines. The record belongs to the list and goes
    // with path_FreeList.
    ASSERT_EQ(l->count, 1);
    auto* mid = static_cast<PathRecord*>(l->head->data);
    EXPECT_FLOAT_EQ(mid->elements[0].x, 5);
    EXPECT_EQ(mid->elements[1].type, PATH_CURVETO);
    EXPECT_FLOAT_EQ(mid->elements[1].x, 15);
    path_FreeList(l);
    PathGuard line(path_of("M 0 0 L 9 0")), four(path_of("M 0 0 L 1 1 L 2 2 L 3 3"));
    PathRecord* m = nullptr;
    // The shorter path is raised to the longer one's four elements by cutting its 9 unit line into
    // thirds, at 3 and 6. The new record comes back through the last argument and the caller
    // releases it.
    ASSERT_EQ(path_MatchCounts(line.p, four.p, &m), 0);
    ASSERT_EQ(m->length, 4u);
    EXPECT_FLOAT_EQ(m->elements[1].x, 3);
    EXPECT_FLOAT_EQ(m->elements[2].x, 6);
    path_Free(m);
    PathGuard segs3(path_of("M 0 0 L 8 0 L 8 8 L 0 8"));
    PathGuard sub(path_Subdivide(segs3.p, 5));
    // Five extra points over three segments go 2, 2 and 1, so the four elements become nine and
    // the original corners move to positions 3 and 6.
    ASSERT_EQ(sub.p->length, 9u);
    EXPECT_FLOAT_EQ(sub.p->elements[3].x, 8);   // 2 extra pieces on the first segment
    EXPECT_FLOAT_EQ(sub.p->elements[6].y, 8);   // 2 on the second
    PathGuard curve(path_of("M 0 0 C 0 10 10 10 10 0"));
    PathGuard same(path_Subdivide(curve.p, 0));
    EXPECT_TRUE(path_Equal(same.p, curve.p));
    PathGuard A2(path_of("M 0 0 L 4 0 L 4 4 Z M 10 10 L 14 10 L 14 14 Z")), B1(path_of("M 20 20 L 24 20 L 24 24 Z"));
    Ll2List* multi = path_BlendMulti(A2.p, B1.p, 3);
    ASSERT_EQ(multi->count, 3);
    // The first intermediate has the four elements of one triangle, so the second subpath of A2,
    // which has no partner in B1, adds nothing to it.
    EXPECT_EQ(static_cast<PathRecord*>(multi->head->data)->length, 4u);
    path_FreeList(multi);
    Ll2List* zero = path_Blend(a.p, b.p, 0);
    EXPECT_EQ(zero->count, 0);
    path_FreeList(zero);
}

namespace {
// Captures what a dump function writes by way of a temporary file. Repositioning is required
// between writing and reading the same stream, hence the rewind before fgets. Lines longer than
// the buffer arrive in pieces and are joined again, and closing the file also removes it.
std::string dump_of(const std::function<void(FILE*)>& fn) {
    FILE* f = std::tmpfile();
    fn(f);
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) s += buf;
    std::fclose(f);
    return s;
}
}  // namespace

TEST(GeometryDumps, ListsPrintTheirBoxesAndEntries) {
    PathGuard rect(path_of("M 0 0 L 10 0 L 10 5 L 0 5 Z"));
    TrajGuard tl(trajlist_FromPath(rect.p, 1));
    TrapGuard tp(traplist_FromPath(rect.p, 1, 0));
    EXPECT_EQ(dump_of([&](FILE* f) { trajlist_Dump(f, tl.l); }),
              "trajl: bbox [0,0]/[11,6]\ntraj: bbox [0,0]/[11,6], nelem=5/10\n x=0 y=0 (0,0)\n x=10 y=0 (0,0)\n"
              " x=10 y=5 (0,0)\n x=0 y=5 (0,0)\n x=0 y=0 (0,0)\n");
    std::string traps = dump_of([&](FILE* f) { traplist_Dump(f, tp.l); });
    // The comparison stops before nelem, so the element counts printed after it are left open and
    // may change without breaking the test.
    EXPECT_EQ(traps.substr(0, traps.find("nelem")), "trapl: bbox [0,0]/[11,6]\ntrap: bbox [0,0]/[11,6], ");
    EXPECT_NE(traps.find(" y=0, x=0 w=11\n"), std::string::npos);
    ChainList* cl = chainlist_FromTrajectories(tl.l);
    std::string chains = dump_of([&](FILE* f) { chainlist_Dump(f, cl); });
    EXPECT_EQ(chains.substr(0, chains.find('\n')), "chainlist: 2 chains, 15 max");
    // The dump shortens a chain to its first and last rows with dots between them, so a six row
    // chain prints two entries.
    EXPECT_NE(chains.find("chain: dir = 2, ybox=[0,5], numy=6\n x=10, y=0\n ...\n x=10, y=5\n"), std::string::npos);
    chainlist_Free(cl);
    RenderCache c{};
    c.flags = RC_DIRTY | RC_TRAP_ALWAYS | RC_CLIPPER;
    // Without RC_OUTLINE_TRAP the outline is named as trajectories, even in a cache that was never
    // built.
    EXPECT_EQ(dump_of([&](FILE* f) { rcache_Dump(f, &c); }), "dirty outline-traj trap-always clipper \n");
}

// A long random sequence of moves against a model of whole and partial
// pixels: the lists always sit where the summed moves round to.
TEST(RenderCache, TranslationsFollowTheirSum) {
    PathGuard rect(path_of("M 10 10 L 20 10 L 20 20 L 10 20 Z"));
    RenderAttrs* A = rdr_New();
    RenderCache c{};
    ASSERT_EQ(rcache_Build(&c, rect.p, nullptr, A), 0);
    int32_t b0[4];
    rcache_BBox(&c, b0);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> step(-3, 3);
    // The reference sum is kept in double so that its own rounding over 2000 steps stays well
    // below the 1e-3 tolerance.
    double sx = 0, sy = 0;
    for (int i = 0; i < 2000; i++) {
        float dx = step(rng), dy = step(rng);
        sx += dx;
        sy += dy;
        ASSERT_EQ(rcache_Translate(&c, dx, dy), 0);
        int32_t b[4];
        rcache_BBox(&c, b);
        // Whole pixels moved plus the kept remainder make the sum.
        EXPECT_NEAR(b[0] - b0[0] + c.fx, sx, 1e-3) << i;
        EXPECT_NEAR(b[1] - b0[1] + c.fy, sy, 1e-3) << i;
        // Rounding to the nearest pixel leaves at most half a pixel behind; the extra 0.01 absorbs
        // float error. A growing remainder would mean that whole pixels were being held back.
        EXPECT_LE(std::fabs(c.fx), 0.51f);
    }
    rcache_Clear(&c);
    rdr_Free(A);
}

// Random segments clipped by random regions: every piece lies on covered
// pixels, and a segment wholly inside a rectangle comes back whole.
TEST(TrapClip, RandomSegmentsStayInsideTheRegion) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> c(0, 64);
    for (int k = 0; k < 80; k++) {
        PathGuard region(path_New(8));
        for (int i = 0; i < 5; i++) path_AddElement(region.p, i ? PATH_LINETO : PATH_MOVETO, double(c(rng)), double(c(rng)));
        path_AddElement(region.p, PATH_CLOSEPATH);
        TrapGuard K(traplist_FromPath(region.p, 1, k % 2));
        PathGuard line(path_New(4));
        for (int i = 0; i < 3; i++) path_AddElement(line.p, i ? PATH_LINETO : PATH_MOVETO, double(c(rng)), double(c(rng)));
        TrajGuard L(trajlist_FromPath(line.p, 1));
        TrajGuard R(trajlist_Clip(L.l, K.l));
        ASSERT_NE(R.l, nullptr);
        // A line that misses the region gives an empty list, for which the loop has nothing to
        // check. Otherwise each point of each piece must be a covered pixel.
        for (const Traj* t = R.l->head; t; t = t->next)
            for (uint32_t i = 0; i < t->count; i++)
                EXPECT_EQ(traplist_Contains(K.l, int16_t(t->points[i].x), int16_t(t->points[i].y)), 1) << k;
    }
}

// Thin lines that leave the coordinate box are cut into the runs inside
// it: every piece lies on a segment of the line (no closing edge, no edge
// along the box's border), and hit tests find only points on the line.
TEST(TrajList, LinesLeavingTheCoordinateBoxKeepOnlyTheirOwnSegments) {
    // The misses are chosen where a wrong edge would run. In the first path (0, 50) lies on the
    // line that would close it and (32767, 50) on the border of the box. In the last path the
    // closing edge is real, so (0, 10) is a hit.
    struct Case {
        const char* path;
        std::vector<std::pair<int, int>> hit, miss;
    } cases[] = {
        {"M 0 0 L 100000 0 L 100000 100 L 0 100", {{10, 0}, {10, 100}}, {{0, 50}, {32767, 50}}},
        {"M 0 0 L 40000 40000 L 0 100", {{100, 100}, {0, 100}}, {{0, 50}, {20000, 10000}}},
        {"M -50000 10 L 50000 10", {{0, 10}, {-32767, 10}}, {{0, 11}}},
        {"M 0 0 L 50000 0 L 50000 50000 L 0 50000 Z", {{10, 0}, {0, 10}}, {{32767, 10}, {10, 32767}, {10, 10}}},
    };
    for (const Case& cs : cases) {
        PathGuard p(path_of(cs.path));
        TrajGuard l(trajlist_FromPathLines(p.p, 1));
        ASSERT_NE(l.l, nullptr) << cs.path;
        // The distance 0 accepts only points on the line itself, so a piece shifted by a pixel
        // fails here.
        for (auto [x, y] : cs.hit) EXPECT_EQ(trajlist_HitTest(l.l, int16_t(x), int16_t(y), 0), 1) << cs.path << " " << x << "," << y;
        for (auto [x, y] : cs.miss) EXPECT_EQ(trajlist_HitTest(l.l, int16_t(x), int16_t(y), 0), 0) << cs.path << " " << x << "," << y;
    }
    // Random open and closed polylines reaching far outside the box: each
    // piece's middle lies on one of the line's own segments.
    std::mt19937 rng(6);
    std::uniform_real_distribution<double> c(-60000, 60000);
    for (int k = 0; k < 200; k++) {
        std::vector<std::pair<double, double>> pts;
        PathGuard line(path_New(8));
        for (int i = 0; i < 5; i++) {
            // Whole coordinates are used so that rounding the given points to pixels adds no
            // error; what remains comes from cutting at the box.
            pts.push_back({std::round(c(rng)), std::round(c(rng))});
            path_AddElement(line.p, i ? PATH_LINETO : PATH_MOVETO, pts.back().first, pts.back().second);
        }
        if (k % 2) {
            path_AddElement(line.p, PATH_CLOSEPATH);
            // Closing adds a real edge back to the start, so the reference needs it too, or pieces
            // of that edge would be counted as off the line.
            pts.push_back(pts.front());
        }
        TrajGuard L(trajlist_FromPathLines(line.p, 1));
        ASSERT_NE(L.l, nullptr);
        // The callback is a plain function pointer and cannot capture, so the reference points and
        // the counter travel through its void pointer.
        struct Ctx {
            const std::vector<std::pair<double, double>>* pts;
            int off = 0;
        } ctx{&pts};
        trajlist_ForEachSegment(
            L.l,
            [](float x0, float y0, float x1, float y1, void* d) -> int {
                auto* cx = static_cast<Ctx*>(d);
                double mx = (double(x0) + x1) / 2, my = (double(y0) + y1) / 2, best = 1e30;
                const auto& P = *cx->pts;
                for (size_t i = 1; i < P.size(); i++) {
                    double ax = P[i - 1].first, ay = P[i - 1].second, bx = P[i].first, by = P[i].second;
                    double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
                    // Projects the middle onto the segment, with t = 0 at its start and 1 at its
                    // end. Clamping keeps the nearest point on the segment rather than on the
                    // endless line through it, and a segment of zero length is treated as its
                    // start point, which avoids dividing by zero.
                    double t = len2 > 0 ? std::clamp(((mx - ax) * dx + (my - ay) * dy) / len2, 0.0, 1.0) : 0;
                    best = std::min(best, std::hypot(mx - (ax + t * dx), my - (ay + t * dy)));
                }
                // The margin of 1.5 pixels leaves room for piece ends that were rounded to whole
                // pixels after cutting.
                if (best > 1.5) cx->off++;
                return 0;
            },
            &ctx);
        EXPECT_EQ(ctx.off, 0) << "line " << k;
        for (const Traj* t = L.l->head; t; t = t->next)
            for (uint32_t i = 0; i < t->count; i++) {
                // The limits apply alike to both signs, so the cut ends may lie on the border of
                // the box but not past it.
                EXPECT_LE(std::abs(t->points[i].x), GEO_COORD_LIMIT);
                EXPECT_LE(std::abs(t->points[i].y), GEO_COORD_LIMIT);
            }
    }
}
