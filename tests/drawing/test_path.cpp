// Path library: element invariants, bounds, rectangles, arcs, flattening
// and transforms, mostly as tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/array.h"
#include "drawing/dr_path.h"

namespace {

// The nearest float to pi lies slightly above it, so 2 * kPi is a little more than a full turn,
// and a sweep that must come out as a whole number of quarters has to allow for that.
constexpr float kPi = 3.14159265f;

// Holds the end point only; the control points of a curveto are not kept, so the tables compare
// curves by type and end point.
struct El {
    int type;
    float x, y;
};

// Builds a path from (type, x, y) steps; curveto steps use x, y for all
// three points.  Returns the per-step results.
std::vector<int> build(PathRecord* p, const std::vector<El>& steps) {
    std::vector<int> rc;
    for (const El& e : steps) {
        // The coordinates of a closepath step are ignored here; where an expected closepath has a
        // point, it is the start of the subpath it closes.
        switch (e.type) {
        case PATH_CLOSEPATH: rc.push_back(path_AddElement(p, PATH_CLOSEPATH)); break;
        case PATH_CURVETO:
            rc.push_back(path_AddElement(p, PATH_CURVETO, double(e.x), double(e.y), double(e.x),
                                         double(e.y), double(e.x), double(e.y)));
            break;
        // Unknown types go through with a point as well, so that refusing type 9 is the work of
        // path_AddElement and not of this helper.
        default: rc.push_back(path_AddElement(p, e.type, double(e.x), double(e.y))); break;
        }
    }
    return rc;
}

// There is one result for each step, but expect can be shorter than steps: the double closepath
// case has four steps that return 0 and leave three elements.
struct AddCase {
    const char* name;
    std::vector<El> steps;
    std::vector<int> results;
    std::vector<El> expect;   // the elements afterwards
};

TEST(PathTest, AddElementKeepsInvariants) {
    // The types are written as numbers: 1 moveto, 2 lineto, 3 curveto, 4 closepath. In the case
    // with two closepaths around a lineto there is no new moveto, so the second one returns to (1,
    // 2) as well.
    const std::vector<AddCase> cases = {
        {"moveto replaces moveto", {{1, 1, 1}, {1, 2, 3}}, {0, 0}, {{1, 2, 3}}},
        {"lineto on empty refused", {{2, 1, 1}}, {-1}, {}},
        {"curveto on empty refused", {{3, 1, 1}}, {-1}, {}},
        {"closepath on empty is a no-op", {{4, 0, 0}}, {0}, {}},
        {"double closepath adds one",
         {{1, 1, 2}, {2, 5, 6}, {4, 0, 0}, {4, 0, 0}},
         {0, 0, 0, 0},
         {{1, 1, 2}, {2, 5, 6}, {4, 1, 2}}},
        {"closepath after closepath subpath takes the first start",
         {{1, 1, 2}, {2, 5, 6}, {4, 0, 0}, {2, 7, 8}, {4, 0, 0}},
         {0, 0, 0, 0, 0},
         {{1, 1, 2}, {2, 5, 6}, {4, 1, 2}, {2, 7, 8}, {4, 1, 2}}},
        {"unknown type refused", {{1, 0, 0}, {9, 1, 1}}, {0, -1}, {{1, 0, 0}}},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        PathRecord* p = path_New(1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(build(p, c.steps), c.results);
        // This must stop the test on a mismatch, because the loop below indexes the path by the
        // expected length.
        ASSERT_EQ(p->length, c.expect.size());
        for (size_t i = 0; i < c.expect.size(); i++) {
            EXPECT_EQ(p->elements[i].type, c.expect[i].type);
            EXPECT_EQ(p->elements[i].x, c.expect[i].x);
            EXPECT_EQ(p->elements[i].y, c.expect[i].y);
        }
        EXPECT_TRUE(p->capacity >= p->length);
        path_Free(p);
    }
}

// A path built an element at a time (as an EPS file's long outlines are)
// grows by a share of its size: its elements are moved a few dozen times,
// not once every few elements, and every element stays as it was added.
TEST(PathTest, GrowsGeometricallyElementByElement) {
    PathRecord* p = path_New(1);
    ASSERT_NE(p, nullptr);
    constexpr int kElements = 20000;
    ASSERT_EQ(path_AddElement(p, PATH_MOVETO, 0.0, 0.0), 0);
    // Counts changes of capacity, starting after the moveto. Growth by half from 1 needs about 25
    // steps to pass 20000 and doubling needs 15, both under the limit of 30, while adding a fixed
    // 8 each time would take about 2500.
    int grown = 0;
    uint32_t capacity = p->capacity;
    for (int i = 1; i < kElements; i++) {
        ASSERT_EQ(path_AddElement(p, PATH_LINETO, double(i), double(i % 7)), 0);
        if (p->capacity != capacity) grown++;
        capacity = p->capacity;
    }
    ASSERT_EQ(p->length, uint32_t(kElements));
    EXPECT_LE(grown, 30);
    // Bounds the spare room too: doubling ends at 32768, which is below 40000.
    EXPECT_LE(p->capacity, uint32_t(kElements) * 2);
    // A stride of 997 leaves 3 when divided by 7, so the samples run through all the values of y;
    // integers of this size are exact in a float.
    for (int i = 1; i < kElements; i += 997) {
        EXPECT_EQ(p->elements[i].type, PATH_LINETO);
        EXPECT_EQ(p->elements[i].x, float(i));
        EXPECT_EQ(p->elements[i].y, float(i % 7));
    }
    path_Free(p);
}

// Coordinates given as integers (or floats) arrive as the numbers they
// are, and an element given fewer points than its type needs is refused.
TEST(PathTest, AddElementTakesTypedCoordinates) {
    PathRecord* p = path_New(1);
    ASSERT_NE(p, nullptr);
    const int x = 10, y = -20;
    EXPECT_EQ(path_AddElement(p, PATH_MOVETO, x, y), 0);
    EXPECT_EQ(path_AddElement(p, PATH_LINETO, 30, 40), 0);
    // Mixes int and float arguments in one call, and 3.5 would show a coordinate cut down to an
    // integer.
    EXPECT_EQ(path_AddElement(p, PATH_CURVETO, 1, 2, 3.5f, 4, 5, 6), 0);
    EXPECT_EQ(path_AddElement(p, PATH_LINETO), -1);
    EXPECT_EQ(path_AddElement(p, PATH_CURVETO, 7, 8), -1);
    // The two refused elements, one with no coordinates and one with two of six, must leave
    // nothing behind.
    ASSERT_EQ(p->length, 3u);
    EXPECT_EQ(p->elements[0].x, 10.0f);
    EXPECT_EQ(p->elements[0].y, -20.0f);
    EXPECT_EQ(p->elements[1].x, 30.0f);
    EXPECT_EQ(p->elements[1].y, 40.0f);
    const PathElement& c = p->elements[2];
    EXPECT_EQ(c.type, PATH_CURVETO);
    EXPECT_EQ(c.x1, 1.0f);
    EXPECT_EQ(c.y1, 2.0f);
    EXPECT_EQ(c.x2, 3.5f);
    EXPECT_EQ(c.y2, 4.0f);
    EXPECT_EQ(c.x, 5.0f);
    EXPECT_EQ(c.y, 6.0f);
    path_Free(p);
}

TEST(PathTest, BoundsIncludeControlPointsAndEmptyIsZero) {
    PathRecord* p = path_New(2);
    // Filled with 9 so that the zeros expected for an empty path must have been written by the
    // call.
    float b[4] = {9, 9, 9, 9};
    path_BBox(p, b);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[3], 0);
    path_AddElement(p, PATH_MOVETO, 0.0, 0.0);
    // The curve itself rises only to about 3.5, so the expected top of 10 and bottom of -5 can
    // come only from the control points. The box is ordered least x, least y, greatest x, greatest
    // y.
    path_AddElement(p, PATH_CURVETO, 0.0, 10.0, 10.0, -5.0, 10.0, 0.0);
    path_BBox(p, b);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], -5);
    EXPECT_EQ(b[2], 10);
    EXPECT_EQ(b[3], 10);
    path_Free(p);
}

TEST(PathTest, RectangleRecognition) {
    struct Case {
        const char* name;
        std::vector<El> steps;
        int expect;
    };
    // The sides must run along the axes, which the rhombus with its four equal sides shows. The
    // curved side has both control points at its end, so it traces a straight line and is still
    // refused for its type.
    const std::vector<Case> cases = {
        {"open four", {{1, 0, 0}, {2, 4, 0}, {2, 4, 3}, {2, 0, 3}}, 1},
        {"closed five", {{1, 0, 0}, {2, 4, 0}, {2, 4, 3}, {2, 0, 3}, {4, 0, 0}}, 1},
        {"vertical first side", {{1, 0, 0}, {2, 0, 3}, {2, 4, 3}, {2, 4, 0}}, 1},
        {"rhombus", {{1, 0, 0}, {2, 2, 1}, {2, 0, 2}, {2, -2, 1}}, 0},
        {"curved side", {{1, 0, 0}, {3, 4, 0}, {2, 4, 3}, {2, 0, 3}}, 0},
        {"three sides", {{1, 0, 0}, {2, 4, 0}, {2, 4, 3}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathRecord* p = path_New(5);
        build(p, c.steps);
        EXPECT_EQ(path_IsRectangle(p), c.expect);
        path_Free(p);
    }
    // Two opposite corners, not a corner and a size.
    float r[4] = {1, 2, 5, 7};
    PathRecord* rect = path_NewRect(r);
    ASSERT_EQ(rect->length, 5u);
    EXPECT_EQ(path_IsRectangle(rect), 1);
    path_Free(rect);
}

TEST(PathTest, ArcsAsBezierPieces) {
    // A counter-clockwise quarter: one curve from (1, 0) to (0, 1).
    PathRecord* q = path_NewArc(0, 0, 1, 0, kPi / 2, 1);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->length, 2u);
    EXPECT_EQ(q->elements[0].type, PATH_MOVETO);
    const PathElement& e = q->elements[1];
    EXPECT_EQ(e.type, PATH_CURVETO);
    EXPECT_NEAR(e.x1, 1, 1e-5);
    // 0.552284749 is 4/3 * (sqrt(2) - 1), the control arm length for a quarter of a unit circle.
    EXPECT_NEAR(e.y1, 0.552284749, 1e-5);
    EXPECT_NEAR(e.x2, 0.552284749, 1e-5);
    EXPECT_NEAR(e.y2, 1, 1e-5);
    EXPECT_NEAR(e.x, 0, 1e-5);
    EXPECT_NEAR(e.y, 1, 1e-5);
    path_Free(q);

    struct Case {
        const char* name;
        float a0, a1;
        int ccw;
        unsigned length;   // elements including the moveto
    };
    // A curve covers at most a quarter turn. Half a turn and 0.5 is about 2.3 quarters, so it
    // takes three curves and the moveto, 4 in all; the full circle takes four and the moveto, 5.
    // Equal angles must not be taken for a full circle.
    const std::vector<Case> cases = {
        {"zero sweep is a lone moveto", 1.0f, 1.0f, 1, 1},
        {"clockwise 0 to pi/2 sweeps three quarters", 0, kPi / 2, 0, 4},
        {"full circle", 2 * kPi, 0, 0, 5},
        {"half and a bit", 0, kPi + 0.5f, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathRecord* p = path_NewArc(10, 20, 5, c.a0, c.a1, c.ccw);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->length, c.length);
        // Every end point lies on the circle.
        for (uint32_t i = 0; i < p->length; i++)
            EXPECT_NEAR(std::hypot(p->elements[i].x - 10, p->elements[i].y - 20), 5, 1e-3);
        path_Free(p);
    }

    PathRecord* empty = path_New(1);
    // The last argument asks for a new subpath. With 0 the arc joins the current one, which an
    // empty path does not have, so the call fails and adds nothing.
    EXPECT_EQ(path_AppendArc(empty, 0, 0, 1, 0, 1, 1, 0), -1);
    EXPECT_EQ(empty->length, 0u);
    EXPECT_EQ(path_AppendArc(empty, 0, 0, 1, 0, 1, 1, 1), 0);
    EXPECT_EQ(empty->elements[0].type, PATH_MOVETO);
    EXPECT_EQ(path_AppendArc(empty, 0, 0, 1, 1, 2, 1, 0), 0);
    // Index 2 is right because the first arc, one radian, fits in a single curve after its moveto.
    EXPECT_EQ(empty->elements[2].type, PATH_LINETO);   // the arc continues the subpath
    path_Free(empty);
}

TEST(PathTest, FlattenReplacesCurvesOnly) {
    PathRecord* straight = path_New(3);
    path_AddElement(straight, PATH_MOVETO, 0.0, 0.0);
    path_AddElement(straight, PATH_LINETO, 3.0, 4.0);
    path_AddElement(straight, PATH_CLOSEPATH);
    // The result is a separate path even when there is nothing to flatten, so both are freed.
    PathRecord* f = path_Flatten(straight, 1.0f);
    EXPECT_TRUE(path_Equal(f, straight));
    path_Free(f);

    // A curve whose control points lie on the chord becomes one lineto.
    PathRecord* chord = path_New(2);
    path_AddElement(chord, PATH_MOVETO, 0.0, 0.0);
    path_AddElement(chord, PATH_CURVETO, 1.0, 0.0, 2.0, 0.0, 3.0, 0.0);
    f = path_Flatten(chord, 0.5f);
    ASSERT_EQ(f->length, 2u);
    EXPECT_EQ(f->elements[1].type, PATH_LINETO);
    EXPECT_EQ(f->elements[1].x, 3);
    path_Free(f);

    // A circle flattens into many pieces, each end within flatness of it.
    PathRecord* circle = path_NewArc(0, 0, 100, 2 * kPi, 0, 0);
    f = path_Flatten(circle, 0.5f);
    ASSERT_NE(f, nullptr);
    // Sixteen chords of a circle of radius 100 would stray from it by about 1.9; keeping within
    // 0.5 takes about 32.
    EXPECT_GT(f->length, 16u);
    EXPECT_EQ(path_HasCurves(f), 0);
    for (uint32_t i = 0; i < f->length; i++)
        EXPECT_NEAR(std::hypot(f->elements[i].x, f->elements[i].y), 100, 0.6);
    path_Free(f);
    path_Free(circle);
    path_Free(chord);
    path_Free(straight);

    // Non-finite curves are refused instead of subdividing for ever.
    PathRecord* bad = path_New(2);
    path_AddElement(bad, PATH_MOVETO, 0.0, 0.0);
    path_AddElement(bad, PATH_CURVETO, double(NAN), 0.0, 1.0, 1.0, 2.0, 2.0);
    EXPECT_EQ(path_Flatten(bad, 1.0f), nullptr);
    EXPECT_EQ(path_IsSound(bad), 0);
    path_Free(bad);
}

TEST(PathTest, TransformTranslateCopyAndPoints) {
    PathRecord* p = path_New(2);
    path_AddElement(p, PATH_MOVETO, 1.0, 2.0);
    path_AddElement(p, PATH_CURVETO, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0);
    // x becomes 2x + 10 and y becomes 3y + 20, so (1, 2) goes to (12, 26), and the control points
    // are mapped in the same way: x1 = 3 gives 16, y2 = 6 gives 38.
    const float m[6] = {2, 0, 0, 3, 10, 20};
    PathRecord* t = path_Transform(p, m);
    ASSERT_EQ(t->length, 2u);
    EXPECT_EQ(t->elements[0].x, 12);
    EXPECT_EQ(t->elements[0].y, 26);
    EXPECT_EQ(t->elements[1].x1, 16);
    EXPECT_EQ(t->elements[1].y2, 38);
    // Moves the path in place, unlike path_Transform: the end x of 7 was mapped to 24 and is now
    // 14.
    path_Translate(t, -10, -20);
    EXPECT_EQ(t->elements[1].x, 14);
    PathRecord* c = path_Copy(t);
    EXPECT_TRUE(path_Equal(c, t));
    EXPECT_EQ(c->capacity, 2u);
    path_Free(c);
    path_Free(t);
    path_Free(p);

    // Each item is one point, a pair of floats, so a row of xy is appended whole.
    GrowArray* pts = array_create(3, 2 * sizeof(float));
    const float xy[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    for (auto& q : xy) array_append(pts, q);
    // The 1 asks for a closed path: three points and a closepath make four elements. The array
    // stays the caller's and is destroyed separately.
    PathRecord* poly = path_FromPoints(pts, 1);
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->length, 4u);
    EXPECT_EQ(poly->elements[3].type, PATH_CLOSEPATH);
    path_Free(poly);
    GrowArray* none = array_create(1, 2 * sizeof(float));
    EXPECT_EQ(path_FromPoints(none, 0), nullptr);
    array_destroy(none);
    array_destroy(pts);
}

}  // namespace
