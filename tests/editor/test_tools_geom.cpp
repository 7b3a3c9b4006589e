// Geometry of the editor's tools: grid and guide snapping, the square and
// 22.5-degree constraints, the transform kinds' rules and parameters, the
// smooth curve, the regular polygon and the point preview.
#include <gtest/gtest.h>

#include <cmath>

#include "drawing/dr_path.h"
#include "editor/ve_geom.h"
#include "editor/ve_records.h"

namespace {

// Calls the geometry functions directly, with no window or input events, and compares the results
// with values worked out by hand. The snapping and constraint functions move the point passed to
// them, so the loops build a fresh point for each case. The transform functions map kinds, handles
// and tools to codes, or fill a TransformParams and return 1, with 0 meaning no change. The curve,
// polygon and preview functions hand back a path that the caller must free. The tests share only
// this matrix and the guard type below, so they can run in any order.
const float kIdentity[6] = {1, 0, 0, 1, 0, 0};

// Frees its path at the end of the scope, which matters because a failed ASSERT returns from the
// test early. Give a path to one guard only, since each guard frees what it holds.
struct PathGuard {
    PathRecord* p;
    ~PathGuard() { path_Free(p); }
};

// Each axis goes to its nearest multiple of 9: 13.4 is 4.4 from 9 but 4.6 from 18, so it becomes
// 9. The reach is fixed in screen pixels, so it shrinks in page units as the zoom grows.
TEST(GridSnap, SnapsWithinEightPixelsOnBothAxes) {
    const float grid[2] = {9, 9};
    struct Case {
        float x, y, zoom, ex, ey;
        int snapped;
    } cases[] = {
        {16, 20, 1, 18, 18, 1},      // 2 from the intersection on each axis
        {26, 26, 1, 27, 27, 1},      // 1 from 27 on both axes
        {13.4f, 27.6f, 1, 9, 27, 1}, // 4.4 and 0.6
        {4.4f, 4.4f, 4, 4.4f, 4.4f, 0},  // at zoom 4, 8 pixels are 2 points: too far
        {9.5f, 9.5f, 4, 9, 9, 1},
    };
    for (const Case& c : cases) {
        // Maps pixels to page units: at zoom 4 one pixel is 0.25, so 8 pixels reach 2 points. The
        // y scale is negative because the two y axes run opposite ways, so the reach must be taken
        // as a magnitude.
        float inv[6] = {1 / c.zoom, 0, 0, -1 / c.zoom, 0, 0};
        float p[2] = {c.x, c.y};
        EXPECT_EQ(ve_GridSnapPoint(grid, inv, p), c.snapped) << c.x << "," << c.y << " zoom " << c.zoom;
        EXPECT_FLOAT_EQ(p[0], c.ex);
        EXPECT_FLOAT_EQ(p[1], c.ey);
    }
}

TEST(GridSnap, RefusesSpacingsOfZeroOrLessOrNotANumber) {
    // Each pair has one usable spacing, yet neither coordinate may move. With {0, 9}, y alone
    // could have gone from 27.6 to 27, so one bad spacing turns off both axes.
    const float bad[][2] = {{0, 9}, {9, 0}, {-9, 9}, {9, -1}, {NAN, 9}, {9, INFINITY}};
    for (const auto& g : bad) {
        float p[2] = {13.4f, 27.6f};
        EXPECT_EQ(ve_GridSnapPoint(g, kIdentity, p), 0);
        EXPECT_FLOAT_EQ(p[0], 13.4f);
        EXPECT_FLOAT_EQ(p[1], 27.6f);
    }
}

TEST(Guides, InsertKeepsOrderGrowsByEightAndIgnoresBadRemovals) {
    VeGuides* g = ve_GuidesNew();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ve_GuideInsert(g, 1, 50), 0);
    EXPECT_EQ(ve_GuideInsert(g, 1, 10), 0);
    // The list is now 10, 50, 50. The return value is the index where the guide landed, here 2,
    // because an equal position goes after those already there.
    EXPECT_EQ(ve_GuideInsert(g, 1, 50), 2);   // the newer after the older
    for (int i = 0; i < 5; i++) ve_GuideInsert(g, 1, 100 + i);
    // Three guides plus these five fill the first block of 8 exactly, so growth must wait for the
    // ninth insert.
    EXPECT_EQ(g->x_capacity, 8);
    ve_GuideInsert(g, 1, 200);   // the ninth
    EXPECT_EQ(g->x_count, 9);
    EXPECT_EQ(g->x_capacity, 16);
    for (int i = 1; i < g->x_count; i++) EXPECT_LE(g->x[i - 1], g->x[i]);
    EXPECT_EQ(ve_GuideRemoveAt(g, 1, -1), -1);
    // With nine guides the valid indexes are 0 to 8, so 9 is the first one past the end.
    EXPECT_EQ(ve_GuideRemoveAt(g, 1, 9), -1);
    EXPECT_EQ(g->x_count, 9);
    EXPECT_EQ(ve_GuideRemoveAt(g, 1, 0), 0);
    EXPECT_FLOAT_EQ(g->x[0], 50);
    // The second argument picks the list: 1 is the x positions and 0 the y positions. Everything
    // above used 1, so the y list must still be empty.
    EXPECT_EQ(g->y_count, 0);
    ve_GuidesFree(g);
}

TEST(Guides, SnapCloserThanTheDistanceOnly) {
    VeGuides* g = ve_GuidesNew();
    ve_GuideInsert(g, 1, 100);
    ve_GuideInsert(g, 0, 40);
    float p[2] = {107, 48};   // 7 and 8 away
    ve_GuideSnapPoint(g, 8, p);
    EXPECT_FLOAT_EQ(p[0], 100);
    EXPECT_FLOAT_EQ(p[1], 48);
    // The distance is exclusive here too: 92 is exactly 8 from the guide at 100 and finds nothing,
    // while 93 is 7 away and gives index 0.
    EXPECT_EQ(ve_GuideNear(g, 1, 92, 8), -1);
    EXPECT_EQ(ve_GuideNear(g, 1, 93, 8), 0);
    // The rectangle's right edge is 3 from the guide, its left 17.
    float r[4] = {83, 10, 97, 35}, dx, dy;
    // The result is an offset for the caller to apply, worked out separately for each axis from
    // whichever edge is close enough.
    EXPECT_EQ(ve_GuideSnapRect(g, 8, r, &dx, &dy), 1);
    EXPECT_FLOAT_EQ(dx, 3);
    EXPECT_FLOAT_EQ(dy, 5);   // bottom 35 to 40
    ve_GuidesFree(g);
}

// The shorter of the two distances from A sets the side, and each axis keeps its own sign. From
// (100, 100), the point (130, 90) is 30 and -10 away, so it becomes (110, 90). When one distance
// is 0, as for (90, 100), the point falls back onto A.
TEST(Constraints, SquareKeepsSidesAndPullsInTheLongerDistance) {
    const float A[2] = {100, 100};
    struct Case {
        float qx, qy, ex, ey;
    } cases[] = {{130, 90, 110, 90}, {70, 140, 70, 130}, {120, 120, 120, 120}, {90, 100, 100, 100}};
    for (const Case& c : cases) {
        float Q[2] = {c.qx, c.qy};
        ve_ConstrainSquare(A, Q);
        EXPECT_FLOAT_EQ(Q[0], c.ex);
        EXPECT_FLOAT_EQ(Q[1], c.ey);
    }
}

// Half a step, 11.25, is added and the sum is cut to whole steps of 22.5. For 12 that is 23.25,
// one step; for -50 it is -38.75, or -1.72 steps, which truncates to -1 and gives -22.5 rather
// than the nearer -45.
TEST(Constraints, TwentyTwoAndAHalfDegreeTable) {
    const float A[2] = {0, 0};
    // (angle of the segment, angle it snaps to), degrees.
    struct Case {
        double in, out;
    } cases[] = {{30, 22.5}, {-20, 0}, {10, 0}, {12, 22.5}, {40, 45}, {60, 67.5}, {80, 90},
                 {100, 90}, {135, 135}, {170, 180},
                 // Below the axis the half step is added before truncating toward zero.
                 {-50, -22.5}, {-100, -67.5}, {-160, -135}};
    for (const Case& c : cases) {
        double r = c.in * M_PI / 180;
        float Q[2] = {float(100 * std::cos(r)), float(100 * std::sin(r))};
        ve_Constrain225(A, Q);
        // Only the direction is compared, so this table says nothing about the length of the
        // constrained segment.
        double got = std::atan2(Q[1], Q[0]) * 180 / M_PI;
        EXPECT_NEAR(got, c.out, 1e-3) << "from " << c.in;
    }
    // The x distance is 0 here, so a slope taken as y over x would divide by zero.
    float Q[2] = {0, 50};   // straight along an axis: kept
    ve_Constrain225(A, Q);
    EXPECT_FLOAT_EQ(Q[0], 0);
    EXPECT_FLOAT_EQ(Q[1], 50);
}

TEST(TransformKinds, ClassesPivotsCodesAndTools) {
    EXPECT_EQ(ve_XformClass(XF_SCALE, 0), 0);
    EXPECT_EQ(ve_XformClass(XF_SHEAR_H, 1), 1);
    EXPECT_EQ(ve_XformClass(XF_SCALE_PROPORTIONAL, 0), 1);
    EXPECT_EQ(ve_XformClass(XF_ROTATE, 0), 1);
    EXPECT_EQ(ve_XformClass(XF_MOVE, 0), 1);
    // A kind outside the known range falls into class 1 instead of failing.
    EXPECT_EQ(ve_XformClass(99, 0), 1);
    // The default flag word 0x80: shears pivot on the centre, the rest on
    // the opposite handle.
    EXPECT_EQ(ve_PivotOnHandle(XF_SCALE, 0x80), 1);
    EXPECT_EQ(ve_PivotOnHandle(XF_SHEAR, 0x80), 0);
    EXPECT_EQ(ve_PivotOnHandle(XF_SHEAR, 0), 1);
    // A result of 0 means the centre is the pivot. Rotation answers to bit 0x20 and horizontal
    // scaling to 0x40, just as shearing answers to 0x80 above.
    EXPECT_EQ(ve_PivotOnHandle(XF_ROTATE, 0x20), 0);
    EXPECT_EQ(ve_PivotOnHandle(XF_SCALE_H, 0x40), 0);
    // Pairs of tool number and transform kind. Tools 27 and 0 give 0, meaning they start no
    // transform.
    const int32_t tools[][2] = {{25, 10}, {26, 11}, {30, 8}, {31, 6}, {32, 7}, {33, 9}, {34, 14}, {35, 13},
                                {36, 12}, {27, 0}, {0, 0}};
    for (const auto& t : tools) EXPECT_EQ(ve_ToolTransformType(t[0]), t[1]) << t[0];
    const int32_t codes[][2] = {{6, 771}, {9, 771}, {10, 770}, {11, 770}, {12, 772}, {14, 772},
                                {15, 773}, {18, 775}, {21, 775}, {22, 774}, {2, 768}};
    for (const auto& c : codes) EXPECT_EQ(ve_TransformUndoCode(c[0]), c[1]) << c[0];
    // Handle, flag, expected kind. The flag turns kind 8 into 9 for handles 4 and 8, but handle 12
    // stays at 8 even with it set.
    const int32_t handles[][3] = {{5, 0, 7}, {9, 0, 7}, {7, 0, 6}, {11, 0, 6}, {4, 0, 8}, {4, 1, 9},
                                  {8, 1, 9}, {2, 0, 8}, {12, 1, 8}};
    for (const auto& h : handles) EXPECT_EQ(ve_HandleDragType(h[0], h[1]), h[2]) << h[0];
    // Handles 6 and 10 are corners and switch to the uniform kind; handle 7 is a side and leaves
    // the kind alone.
    EXPECT_EQ(ve_CornerToUniform(XF_SCALE, 6), XF_SCALE_PROPORTIONAL);
    EXPECT_EQ(ve_CornerToUniform(XF_ROTATE, 10), XF_ROTATE_SCALE);
    EXPECT_EQ(ve_CornerToUniform(XF_SCALE, 7), XF_SCALE);
}

TEST(TransformKinds, ShiftConstrainsFromTheStart) {
    const float S[2] = {100, 100};
    EXPECT_EQ(ve_TransformConstrain(XF_MOVE, 0, 150, 110, S), XF_MOVE);
    // The larger distance from S picks the axis: (150, 110) is 50 across and 10 down, so the move
    // becomes horizontal. Scaling below turns proportional whatever the pointer position, and
    // rotation is left as it is.
    EXPECT_EQ(ve_TransformConstrain(XF_MOVE, 0x8, 150, 110, S), XF_MOVE_H);
    EXPECT_EQ(ve_TransformConstrain(XF_MOVE, 0x10, 105, 160, S), XF_MOVE_V);
    EXPECT_EQ(ve_TransformConstrain(XF_SHEAR, 0x4, 150, 110, S), XF_SHEAR_H);
    EXPECT_EQ(ve_TransformConstrain(XF_SHEAR, 0x4, 110, 150, S), XF_SHEAR_V);
    EXPECT_EQ(ve_TransformConstrain(XF_SCALE, 0x8, 0, 0, S), XF_SCALE_PROPORTIONAL);
    EXPECT_EQ(ve_TransformConstrain(XF_ROTATE, 0x8, 0, 0, S), XF_ROTATE);
}

TEST(TransformParams, DragsGiveTheirFactorsAndNeverDivideByZero) {
    const float S[2] = {0, 0}, p[2] = {0, 0};
    TransformParams t;
    // Upper-left handle of a 100 x 50 box pulled 20 further out on both axes.
    float V0[2] = {-100, -50}, V[2] = {-120, -60};
    // V0 and V run from the pivot to the handle at the start and now, so a factor is their ratio:
    // -120 / -100 = 1.2 and -60 / -50 = 1.2.
    ASSERT_EQ(ve_TransformParamsFor(XF_SCALE, V0, std::hypot(100.0, 50.0), V, p, S, &t), 1);
    EXPECT_FLOAT_EQ(t.sx, 1.2f);
    EXPECT_FLOAT_EQ(t.sy, 1.2f);
    float W[2] = {-150, -60};
    // The axes alone would give 1.5 and 1.2. The proportional kind uses 1.2, the smaller, for
    // both.
    ASSERT_EQ(ve_TransformParamsFor(XF_SCALE_PROPORTIONAL, V0, 0, W, p, S, &t), 1);
    EXPECT_FLOAT_EQ(t.sx, 1.2f);
    EXPECT_FLOAT_EQ(t.sy, 1.2f);
    ASSERT_EQ(ve_TransformParamsFor(XF_SCALE_H, V0, 0, W, p, S, &t), 1);
    EXPECT_FLOAT_EQ(t.sx, 1.5f);
    EXPECT_FLOAT_EQ(t.sy, 1);
    // Across the pivot: negative factors.
    float X[2] = {50, 25};
    ASSERT_EQ(ve_TransformParamsFor(XF_SCALE, V0, 0, X, p, S, &t), 1);
    EXPECT_FLOAT_EQ(t.sx, -0.5f);
    EXPECT_FLOAT_EQ(t.sy, -0.5f);
    // A zero start component keeps that factor at 1; a zero result is no change.
    float flat[2] = {0, -50}, Y[2] = {30, -100};
    ASSERT_EQ(ve_TransformParamsFor(XF_SCALE, flat, 50, Y, p, S, &t), 1);
    EXPECT_FLOAT_EQ(t.sx, 1);
    EXPECT_FLOAT_EQ(t.sy, 2);
    float Z[2] = {0, -100};
    // The x factor would be 0 / -100 = 0, which would flatten the object beyond recovery, so the
    // call returns 0.
    EXPECT_EQ(ve_TransformParamsFor(XF_SCALE, V0, 0, Z, p, S, &t), 0);
    // Rotation through the pivot: no change; a quarter turn otherwise.
    float R0[2] = {10, 0}, R[2] = {0, 10}, zero[2] = {0, 0};
    // A vector of zero length has no angle, so rotation is refused whether the start or the
    // current point lies on the pivot.
    EXPECT_EQ(ve_TransformParamsFor(XF_ROTATE, R0, 10, zero, p, S, &t), 0);
    EXPECT_EQ(ve_TransformParamsFor(XF_ROTATE, zero, 0, R, p, S, &t), 0);
    ASSERT_EQ(ve_TransformParamsFor(XF_ROTATE, R0, 10, R, p, S, &t), 1);
    EXPECT_NEAR(t.cos, 0, 1e-6);
    EXPECT_NEAR(t.sin, 1, 1e-6);
    // Shears.
    float H0[2] = {10, 20}, H[2] = {30, 20};
    // The shear is the sideways travel over the starting height: (30 - 10) / 20 = 1. With a
    // starting height of 0, as in flat_y below, it stays 0.
    ASSERT_EQ(ve_TransformParamsFor(XF_SHEAR_H, H0, 0, H, p, S, &t), 1);
    EXPECT_FLOAT_EQ(t.shx, 1);
    EXPECT_FLOAT_EQ(t.shy, 0);
    float flat_y[2] = {10, 0};
    ASSERT_EQ(ve_TransformParamsFor(XF_SHEAR, flat_y, 0, H, p, S, &t), 1);
    EXPECT_FLOAT_EQ(t.shx, 0);
    // Moves, and the diagonal keeping to its diagonal.
    float M0[2] = {0, 0}, M[2] = {30, 10};
    ASSERT_EQ(ve_TransformParamsFor(XF_MOVE_V, M0, 0, M, p, S, &t), 1);
    EXPECT_FLOAT_EQ(t.dx, 0);
    EXPECT_FLOAT_EQ(t.dy, 10);
    float q[2] = {30, -10}, D[2] = {30, -10};
    // The pointer q is 30 and -10 from S. The shorter distance, 10, is used on both axes with the
    // signs kept, giving (10, -10).
    ASSERT_EQ(ve_TransformParamsFor(XF_MOVE_DIAGONAL, M0, 0, D, q, S, &t), 1);
    EXPECT_FLOAT_EQ(t.dx, 10);
    EXPECT_FLOAT_EQ(t.dy, -10);
    EXPECT_EQ(ve_TransformParamsFor(XF_SKEW_A, M0, 0, D, q, S, &t), 0);
}

TEST(PathTools, SmoothCurveThroughClickedPoints) {
    const float two[2][2] = {{0, 0}, {10, 0}};
    PathGuard line{ve_SmoothCurve(two, 2, 0)};
    ASSERT_NE(line.p, nullptr);
    ASSERT_EQ(line.p->length, 2u);
    EXPECT_EQ(line.p->elements[1].type, PATH_LINETO);
    const float four[4][2] = {{0, 0}, {60, 0}, {60, 60}, {0, 60}};
    PathGuard open{ve_SmoothCurve(four, 4, 0)};
    // With four points the two curves meet at the midpoint of P1 and P2, and the outer ends are P0
    // and P3 themselves.
    ASSERT_EQ(open.p->length, 3u);   // moveto and n - 2 curves
    const PathElement& c0 = open.p->elements[1];
    EXPECT_EQ(c0.type, PATH_CURVETO);
    EXPECT_FLOAT_EQ(c0.x1, 50);   // (P0 + 5 P1) / 6
    EXPECT_FLOAT_EQ(c0.x2, 60);   // (5 P1 + P2) / 6
    EXPECT_FLOAT_EQ(c0.y2, 10);
    EXPECT_FLOAT_EQ(c0.x, 60);    // midpoint of P1 and P2
    EXPECT_FLOAT_EQ(c0.y, 30);
    EXPECT_FLOAT_EQ(open.p->elements[2].x, 0);   // the last ends at P(n-1)
    EXPECT_FLOAT_EQ(open.p->elements[2].y, 60);
    PathGuard closed{ve_SmoothCurve(four, 4, 1)};
    ASSERT_EQ(closed.p->length, 5u);   // n curves, no closepath
    // A closed curve has no end points to keep, so it starts at the midpoint of P0 and P1, (30,
    // 0), and its last curve must return exactly there.
    EXPECT_FLOAT_EQ(closed.p->elements[0].x, 30);
    EXPECT_FLOAT_EQ(closed.p->elements[4].x, closed.p->elements[0].x);
    EXPECT_FLOAT_EQ(closed.p->elements[4].y, closed.p->elements[0].y);
}

// M is the centre and Q the first vertex. The others follow in quarter turns from +x towards +y,
// and a closepath after the fourth makes five elements.
TEST(PathTools, RegularPolygonHasAVertexUnderThePointer) {
    const float M[2] = {0, 0}, Q[2] = {10, 0};
    PathGuard sq{ve_RegularPolygon(M, Q, 4)};
    ASSERT_NE(sq.p, nullptr);
    ASSERT_EQ(sq.p->length, 5u);
    const float expect[4][2] = {{10, 0}, {0, 10}, {-10, 0}, {0, -10}};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(sq.p->elements[i].x, expect[i][0], 1e-4) << i;
        EXPECT_NEAR(sq.p->elements[i].y, expect[i][1], 1e-4) << i;
    }
    EXPECT_EQ(sq.p->elements[4].type, PATH_CLOSEPATH);
}

TEST(PointEdit, PreviewHoldsThePointAndItsNeighbours) {
    PathGuard poly{path_New(5)};
    path_AddElement(poly.p, PATH_MOVETO, 0.0, 0.0);
    path_AddElement(poly.p, PATH_LINETO, 10.0, 0.0);
    path_AddElement(poly.p, PATH_LINETO, 10.0, 10.0);
    path_AddElement(poly.p, PATH_CLOSEPATH);
    // Elements 0 to 2 are points and 3 is the closepath. The preview holds the previous point, the
    // point itself and the next; for point 0 the previous one wraps past the closepath to (10,
    // 10).
    PathGuard first{ve_PointPreview(poly.p, 0)};   // closed: from the last real point
    ASSERT_EQ(first.p->length, 3u);
    EXPECT_FLOAT_EQ(first.p->elements[0].x, 10);
    EXPECT_FLOAT_EQ(first.p->elements[0].y, 10);
    EXPECT_FLOAT_EQ(first.p->elements[1].x, 0);
    EXPECT_FLOAT_EQ(first.p->elements[2].x, 10);
    PathGuard last{ve_PointPreview(poly.p, 2)};    // the closing segment follows
    ASSERT_EQ(last.p->length, 3u);
    EXPECT_FLOAT_EQ(last.p->elements[2].x, 0);
    EXPECT_FLOAT_EQ(last.p->elements[2].y, 0);
    EXPECT_EQ(ve_PointPreview(poly.p, 3), nullptr);   // the closepath
    EXPECT_EQ(ve_PointPreview(poly.p, -1), nullptr);
    EXPECT_EQ(ve_PointPreview(poly.p, 4), nullptr);
}

}  // namespace
