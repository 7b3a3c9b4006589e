// Display records, line ends, selection handles and interactive
// transforms of drawing objects, also driven through device input.
#include "test_display_helpers.h"

// ---- display records ----------------------------------------------------------

TEST(Display, BoundsCoverShadowAndFacesAndItemsFollowArrowheads) {
    init();
    DrawObject* o = ob_rf_New(10, 10, 50, 30, 0, nullptr, nullptr);
    Look().fill(rgb(255, 0, 0)).apply(o);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    float plain[4];
    // This box is the baseline: every later expectation in the shadow and face checks is an offset
    // from it, so line width or rounding in the box cancels out.
    ASSERT_EQ(ob_DisplayBox(o, plain), 0);
    // Shadow (5, -3): right edge and bottom grow.
    Look().fill(rgb(255, 0, 0)).shadow(5, -3, rgb(0, 0, 0)).apply(o);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    float b[4];
    ASSERT_EQ(ob_DisplayBox(o, b), 0);
    EXPECT_FLOAT_EQ(b[0], plain[0]);
    // The box is ordered x0, y0, x1, y1. The shadow's negative y pushes only y0 down and its
    // positive x pushes only x1 out, while the other two sides stay with the shape itself.
    EXPECT_FLOAT_EQ(b[1], plain[1] - 3);
    EXPECT_FLOAT_EQ(b[2], plain[2] + 5);
    EXPECT_FLOAT_EQ(b[3], plain[3]);
    // Side faces stand out to the right, above and below; the left edge stays.
    RenderAttrs* ra = nullptr;
    ob_GetAttr(o, AT_RENDER, &ra, AT_END);
    Look faces;
    faces.fill(rgb(255, 0, 0));
    faces.a->faces_on = 1;
    faces.apply(o);
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    ASSERT_EQ(ob_DisplayBox(o, b), 0);
    EXPECT_FLOAT_EQ(b[0], plain[0]);
    EXPECT_FLOAT_EQ(b[2], plain[2] + 30);
    EXPECT_FLOAT_EQ(b[1], plain[1] - 30);
    EXPECT_FLOAT_EQ(b[3], plain[3] + 30);
    // A second display without a change does nothing.
    ShapeInfo* si = ob_ShapeInfo(o);
    // The first item's data pointer stands for the identity of the built items. It must survive
    // the second update, and the rebuild flags must be clear as well.
    void* items = si->items[1]->head->data;
    ASSERT_EQ(ob_UpdateDisplay(o), 0);
    EXPECT_EQ(si->items[1]->head->data, items);
    EXPECT_EQ(si->flags & SI_REBUILD_ALL, 0u);
    ob_Destroy(o);

    // Two open subpaths with arrowheads at both ends: shape + four items,
    // also after reshapes; the line rendering is pulled back.
    PathRecord* p = poly({0, 0, 100, 0}, false);
    PathRecord* q = poly({0, 50, 100, 50}, false);
    path_Append(p, q);
    path_Free(q);
    // The path is handed over to the object here, so the test releases the object below and not p.
    DrawObject* l = ob_path_New(p, nullptr, nullptr);
    Look().line(rgb(0, 0, 0), 1).arrows(3).apply(l);
    // The reshape notice makes each round build the record again. One shape item plus two ends on
    // each of two subpaths gives 5; items left over from the previous round would make it 9.
    for (int round = 0; round < 3; round++) {
        ob_Notify(l, NT_RESHAPE);
        ASSERT_EQ(ob_UpdateDisplay(l), 0);
        EXPECT_EQ(ob_ShapeInfo(l)->items[1]->count, 5);
    }
    PathRecord* lr = ob_ShapeInfo(l)->line_rendering;
    ASSERT_NE(lr, nullptr);
    EXPECT_FLOAT_EQ(lr->elements[0].x, 7);    // 8 - 1 pulled back at the start
    // The far end moves inward by the same 7 units: 100 - 7 = 93.
    EXPECT_FLOAT_EQ(lr->elements[1].x, 93);
    ob_Destroy(l);
}

TEST(Display, DisplayBoundsFallBackToRoundedBounds) {
    init();
    struct Case {
        float x0;
        float expect;
    } cases[] = {{10.5f, 11}, {10.4f, 10}};
    for (const Case& c : cases) {
        // A zero-width line has no area items: the bounds decide.
        DrawObject* o = ob_path_New(poly({c.x0, 5, c.x0, 5}, false), nullptr, nullptr);
        Look().hollow_line().apply(o);
        ASSERT_EQ(ob_UpdateDisplay(o), 0);
        float r[4];
        ASSERT_EQ(ob_DisplayBounds(o, r), 0);
        // 10.5 is exact in a float, so this checks the half-way case: it goes up to 11, where
        // rounding half to even would give 10.
        EXPECT_EQ(r[0], c.expect) << c.x0;
        ob_Destroy(o);
    }
}

TEST(Display, LineEndsAndOpenSubpaths) {
    // Element indices: 0 to 2 are the open line and curve, 3 to 5 the closed subpath, 6 and 7 the
    // last open line. The searches below return these indices.
    PathRecord* p = path_New(8);
    path_AddElement(p, PATH_MOVETO, 0.f, 10.f);
    path_AddElement(p, PATH_LINETO, 10.f, 10.f);
    path_AddElement(p, PATH_CURVETO, 12.f, 10.f, 20.f, 15.f, 20.f, 20.f);  // open
    path_AddElement(p, PATH_MOVETO, 0.f, 30.f);
    path_AddElement(p, PATH_LINETO, 10.f, 30.f);
    path_AddElement(p, PATH_CLOSEPATH);                                 // closed
    path_AddElement(p, PATH_MOVETO, 0.f, 40.f);
    path_AddElement(p, PATH_LINETO, 5.f, 40.f);                        // open
    int first, last;
    ASSERT_EQ(ob_NextOpenSubpath(p, 0, &first, &last), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
    // The search resumes at index 3, passes over the closed subpath and finds the one starting at
    // 6.
    ASSERT_EQ(ob_NextOpenSubpath(p, last + 1, &first, &last), 1);
    EXPECT_EQ(first, 6);
    // The resume index is now 8, one past the last element, which ends the iteration with 0 and
    // not an error.
    EXPECT_EQ(ob_NextOpenSubpath(p, last + 1, &first, &last), 0);
    EXPECT_EQ(ob_NextOpenSubpath(nullptr, 0, &first, &last), 0);
    // A negative start index is answered like a missing path: nothing found.
    EXPECT_EQ(ob_NextOpenSubpath(p, -1, &first, &last), 0);

    RenderAttrs a{};
    // Value 3 asks for arrowheads at both ends, so two open subpaths give four calls.
    a.arrow_flags = 3;
    struct Seen {
        float P[2], Q[2];
    };
    std::vector<Seen> seen;
    ASSERT_EQ(ob_ForEachLineEnd(p, &a,
                                [](const RenderAttrs*, const float P[2], const float Q[2], void* u) {
                                    // The lambda captures nothing, so it can be passed as a plain
                                    // function; the vector travels through the user pointer. The
                                    // coordinates are copied out, and returning 0 lets the walk go
                                    // on to the next end.
                                    static_cast<std::vector<Seen>*>(u)->push_back({{P[0], P[1]}, {Q[0], Q[1]}});
                                    return 0;
                                },
                                &seen),
              0);
    ASSERT_EQ(seen.size(), 4u);
    // Start before end; the curve's end points back along its second control point.
    EXPECT_EQ(seen[0].P[1], 10);
    // P is the end point itself and Q the neighbouring point that gives the direction: here P is
    // (0, 10) and Q is (10, 10).
    EXPECT_EQ(seen[0].Q[0], 10);
    EXPECT_EQ(seen[1].P[0], 20);
    EXPECT_EQ(seen[1].Q[1], 15);
    // The third end already lies at y = 40, so the closed subpath at y = 30 contributed no ends.
    EXPECT_EQ(seen[2].P[1], 40);
    EXPECT_EQ(seen[3].Q[0], 0);

    // Line-end matrices grow with the width above 1 only.
    float P[2] = {0, 0}, Q[2] = {-1, 0}, m[6];
    ob_LineEndMatrix(P, Q, 0.5f, m);
    // The length of the matrix's first column is its scale. Width 0.5 is raised to 1, while width
    // 3 is used as it stands.
    EXPECT_NEAR(std::hypot(m[0], m[1]), 1, 1e-6);
    ob_LineEndMatrix(P, Q, 3, m);
    EXPECT_NEAR(std::hypot(m[0], m[1]), 3, 1e-6);

    struct Shorten {
        float length, x;
    } cases[] = {{3, 3}, {50, 10}, {0, 0}, {-2, 0}};
    for (const Shorten& c : cases) {
        PathRecord* s = poly({0, 0, 10, 0}, false);
        // The start point moves towards its neighbour at x = 10. A length of 3 gives x = 3, 50
        // stops at the neighbour instead of passing it, and zero or negative lengths leave the
        // point alone.
        ob_ShortenPathEnd(s, 0, c.length);
        EXPECT_FLOAT_EQ(s->elements[0].x, c.x) << c.length;
        path_Free(s);
    }
    path_Free(p);
}

TEST(Display, DrawBatchDrawsEachObjectOnceWithItsLatestFlags) {
    init();
    // The draw function is a plain function pointer and cannot capture, so the record has to be
    // static; it is cleared in case the test is run repeatedly.
    static std::vector<std::pair<DrawObject*, int>> drawn;
    drawn.clear();
    ob_SetBatchDrawFn([](DrawObject* o, int f) {
        drawn.push_back({o, f});
        return 0;
    });
    DrawObject* a = ob_rf_New(0, 0, 5, 5, 0, nullptr, nullptr);
    DrawObject* b = ob_rf_New(0, 0, 5, 5, 0, nullptr, nullptr);
    DrawObject* gone = ob_rf_New(0, 0, 5, 5, 0, nullptr, nullptr);
    ob_DrawBatchBegin();
    ob_DrawBatchQueue(a, 0);
    // Batches nest. This inner begin must not start a separate queue, since a is queued on both
    // levels and is expected to be drawn once.
    ob_DrawBatchBegin();
    ob_DrawBatchQueue(b, 0);
    ob_DrawBatchQueue(gone, 0);
    // Queueing a again replaces its flags 0 with 2 and moves it behind b, which is why b is drawn
    // first.
    ob_DrawBatchQueue(a, 2);
    // This closes the inner level and must draw nothing; the queue is drawn when the outer level
    // ends.
    ob_DrawBatchEnd();
    EXPECT_TRUE(drawn.empty());
    ob_Destroy(gone);            // a destroyed object leaves the queue
    ob_DrawBatchEnd();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], std::make_pair(b, 0));
    EXPECT_EQ(drawn[1], std::make_pair(a, 2));
    // The draw function is not tied to an object, so it would stay in force for later tests if it
    // were not taken out here.
    ob_SetBatchDrawFn(nullptr);
    ob_Destroy(a);
    ob_Destroy(b);
}

// ---- handles and transforms ------------------------------------------------------

TEST(Handles, ListsPositionsAndHits) {
    init();
    DrawObject* r = ob_rf_New(10, 20, 40, 30, 0, nullptr, nullptr);
    Look().hollow_line().fill(rgb(1, 2, 3)).apply(r);
    ASSERT_EQ(ob_UpdateDisplay(r), 0);
    Ll2List* h = ob_ShapeInfo(r)->handles;
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->count, 8);
    // The eight handles of a rectangle come in list order with consecutive types 4 to 11.
    int type = 4;
    for (Ll2Node* n = h->head; n; n = n->next) EXPECT_EQ(static_cast<ObHandle*>(n->data)->type, type++);
    float x, y;
    // Type 12 is the centre, which can be asked for although it is not in the handle list: 10 + 40
    // / 2 = 30 and 20 + 30 / 2 = 35.
    ASSERT_EQ(ob_HandlePosition(r, 12, &x, &y), 0);
    EXPECT_FLOAT_EQ(x, 30);
    EXPECT_FLOAT_EQ(y, 35);
    ASSERT_EQ(ob_HandlePosition(r, 8, &x, &y), 0);
    EXPECT_FLOAT_EQ(x, 50);
    EXPECT_FLOAT_EQ(y, 50);
    // The handle of type 8 sits at (50, 50), so this point is 4.5 away on both axes, the furthest
    // that still hits with the last arguments at 1. At 4.6 it misses, and with 2, 2 it hits again.
    ObHandle* found = ob_FindHandle(r, 54.5f, 45.5f, 1, 1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->type, 8);
    EXPECT_EQ(ob_FindHandle(r, 54.6f, 50, 1, 1), nullptr);
    EXPECT_NE(ob_FindHandle(r, 54.6f, 50, 2, 2), nullptr);
    // Hit tests on the render cache.
    EXPECT_EQ(ob_HitTest(r, 30, 35, 0), 1);
    EXPECT_EQ(ob_HitTest(r, 80, 80, 0), 0);
    // The first rectangle equals the object's bounds, so touching edges count as inside. The
    // second starts at x = 11, one unit past the object's left edge.
    float inside[4] = {10, 20, 50, 50}, small[4] = {11, 20, 50, 50};
    EXPECT_EQ(ob_InsideRect(r, inside), 1);
    EXPECT_EQ(ob_InsideRect(r, small), 0);
    // Taking the opposite twice must lead back to the start; the drag tool below relies on this
    // pairing to find its fixed point.
    for (int t = 4; t <= 11; t++) EXPECT_EQ(ob_OppositeHandle(ob_OppositeHandle(t)), t);
    EXPECT_EQ(ob_OppositeHandle(2), 3);
    EXPECT_EQ(ob_OppositeHandle(1), 1);
    ob_Destroy(r);

    // A closed triangle in vertex editing: three vertex handles.
    DrawObject* t = ob_path_New(poly({0, 0, 10, 0, 5, 8}, true), nullptr, nullptr);
    // The flag has to be set before the update, because the update builds the handle list
    // according to it.
    t->flags |= 0x1000;
    ASSERT_EQ(ob_UpdateDisplay(t), 0);
    h = ob_ShapeInfo(t)->handles;
    // Closing the path adds no handle of its own: three corners, indices 0 to 2.
    ASSERT_EQ(h->count, 3);
    int index = 0;
    for (Ll2Node* n = h->head; n; n = n->next) {
        EXPECT_EQ(static_cast<ObHandle*>(n->data)->type, 1);
        EXPECT_EQ(static_cast<ObHandle*>(n->data)->index, index++);
    }
    ob_Destroy(t);

    // Straight lines: two end handles typed by direction.
    struct LineCase {
        float x1, y1, x2, y2;
        int first;
    } lines[] = {{10, 0, 0, 10, 6}, {10, 10, 0, 0, 8}, {0, 0, 10, 10, 4}, {0, 10, 10, 0, 10}};
    for (const LineCase& c : lines) {
        DrawObject* l = ob_path_New(poly({c.x1, c.y1, c.x2, c.y2}, false), nullptr, nullptr);
        ASSERT_EQ(ob_UpdateDisplay(l), 0);
        Ll2List* lh = ob_ShapeInfo(l)->handles;
        ASSERT_EQ(lh->count, 2);
        // The type follows from where the first point lies in the line's bounds: 4 is low x and
        // low y, 6 high x and low y, 8 high x and high y, 10 low x and high y.
        EXPECT_EQ(static_cast<ObHandle*>(lh->head->data)->type, c.first);
        EXPECT_EQ(static_cast<ObHandle*>(lh->tail->data)->type, ob_OppositeHandle(c.first));
        ob_Destroy(l);
    }
}

// Coordinates far beyond 16 bits (a point 100,000 points away, a page of
// tiles larger than any int) are clamped on the way to the integer forms:
// a hit test there finds nothing, a line that runs there is still hit on
// the page, and tiled pictures write bounded repeat counts.
TEST(Handles, HugeCoordinatesClampInsteadOfWrapping) {
    init();
    DrawObject* r = ob_rf_New(10, 20, 40, 30, 0, nullptr, nullptr);
    Look().hollow_line().fill(rgb(1, 2, 3)).apply(r);
    ASSERT_EQ(ob_UpdateDisplay(r), 0);
    // The values of 65536 are chosen for wrapping: cut to 16 bits, 30 + 65536 becomes 30 again and
    // 35 - 65536 becomes 35, so a wrapped coordinate would falsely hit the rectangle. 3e9 does the
    // same job for 32-bit integers.
    struct Probe {
        float x, y, tolerance;
        int hit;
    } const probes[] = {
        {30, 35, 0, 1},          {100000, 35, 0, 0},     {30 + 65536, 35, 0, 0}, {-1e30f, 35, 0, 0},
        {30, 1e30f, 0, 0},       {30, 35, 1e30f, 1},     {3e9f, 3e9f, 4, 0},     {30, 35 - 65536, 2, 0},
    };
    for (const Probe& p : probes) EXPECT_EQ(ob_HitTest(r, p.x, p.y, p.tolerance), p.hit) << p.x << "," << p.y;
    ob_Destroy(r);
    // A thin line from the page to far away: hit near the page.
    DrawObject* l = ob_path_New(poly({10, 10, 1e7f, 10}, false), nullptr, nullptr);
    Look().line(rgb(0, 0, 0), 1).apply(l);
    ASSERT_EQ(ob_UpdateDisplay(l), 0);
    EXPECT_EQ(ob_HitTest(l, 100, 10, 1), 1);
    EXPECT_EQ(ob_HitTest(l, 100, 50, 1), 0);
    ob_Destroy(l);
    // Tiles over an area no int counts: the counts written are clamped.
    pmap* tile = pmap_create(2, 2, 24, nullptr);
    ASSERT_NE(tile, nullptr);
    std::string out;
    PsJob job;
    // The sink appends to the string behind the user pointer and returns n to report that all
    // bytes were taken.
    ob_PsJobInit(&job, [](void* d, const char* b, size_t n) -> size_t {
        static_cast<std::string*>(d)->append(b, n);
        return n;
    }, &out);
    EXPECT_EQ(ob_PsTiledImage(&job, tile, 1e30f, 1e30f), 0);
    // Both nested loops, across and down, must carry the largest 32-bit int, since 1e30 divided by
    // a tile size of 2 fits in no int.
    EXPECT_NE(out.find("2147483647 { 2147483647 {"), std::string::npos) << out.substr(0, 200);
    pmap_Free(tile);
}

TEST(Transforms, MatricesLocksAndDrags) {
    init();
    DrawObject* o = ob_rf_New(0, 0, 20, 10, 0, nullptr, nullptr);
    ob_SaveMatrix(o, 0);   // an interactive transform starts from the saved matrix
    TransformParams p{};
    p.sx = 2;
    p.sy = 1;
    // The fixed point is (10, 0), so x becomes 10 + 2 * (x - 10) = 2x - 10. That is the -10
    // expected in matrix[4].
    ASSERT_EQ(ob_ApplyTransform(o, 6, &p, 1, 10, 0), 0);
    EXPECT_FLOAT_EQ(o->matrix[0], 2);
    EXPECT_FLOAT_EQ(o->matrix[3], 1);
    EXPECT_FLOAT_EQ(o->matrix[4], -10);
    // Each trial replaces the last: a second scale of 3 gives 3, not 6.
    p.sx = 3;
    ASSERT_EQ(ob_ApplyTransform(o, 6, &p, 1, 0, 0), 0);
    EXPECT_FLOAT_EQ(o->matrix[0], 3);
    // Undo exchanges current and saved.
    ob_SaveMatrix(o, 0);
    TransformParams r{};
    r.cos = 0;
    r.sin = 1;
    float m[6];
    // Only cos and sin are set; sx and sy are still zero, yet the turned point keeps its length,
    // so type 10 does not depend on the scale fields.
    ob_TransformMatrix(10, &r, 0, 0, m);
    EXPECT_NEAR(m[0] * 1 + m[4], 0, 1e-6);   // (1, 0) goes to (0, 1)
    EXPECT_NEAR(m[1] * 1 + m[5], 1, 1e-6);
    ASSERT_EQ(ob_ApplyTransform(o, 10, &r, 1, 0, 0), 0);
    float turned[6];
    std::memcpy(turned, o->matrix, sizeof turned);
    ob_SwapSavedMatrix(o);
    EXPECT_FLOAT_EQ(o->matrix[0], 3);
    ob_SwapSavedMatrix(o);
    // The comparison is byte for byte: the swap must hand back the very same values and not
    // recompute them through an inverse.
    EXPECT_EQ(std::memcmp(o->matrix, turned, sizeof turned), 0);

    // Locks.
    ob_SetAttrs(o, AT_LOCK_ON, int(LK_ASPECT), AT_END);
    TransformParams c{};
    c.sx = 2;
    c.sy = -3;
    // With the aspect lock, sy takes the size of sx but keeps its own sign, so a mirroring drag
    // stays mirrored: (2, -3) becomes (2, -2).
    ob_ConstrainParams(o, &c, 8);
    EXPECT_FLOAT_EQ(c.sx, 2);
    EXPECT_FLOAT_EQ(c.sy, -2);
    ob_SetAttrs(o, AT_LOCK_OFF, int(LK_ASPECT), AT_LOCK_ON, 0x400, AT_END);
    // Lock 0x400 blocks movement in x alone. The move is still allowed, but its dx of 5 is dropped
    // and dy of 7 is applied.
    EXPECT_EQ(ob_TransformAllowed(o, 20), 1);
    TransformParams mv{};
    mv.dx = 5;
    mv.dy = 7;
    ob_SaveMatrix(o, 0);
    float tx = o->matrix[4], ty = o->matrix[5];
    ASSERT_EQ(ob_ApplyTransform(o, 20, &mv, 1, 0, 0), 0);
    EXPECT_FLOAT_EQ(o->matrix[4], tx);
    EXPECT_FLOAT_EQ(o->matrix[5], ty + 7);
    ob_SetAttrs(o, AT_LOCK_ON, 0x800, AT_END);
    // With 0x800 added to 0x400 neither axis is free, so the move is refused as a whole and
    // applying it returns -1.
    EXPECT_EQ(ob_TransformAllowed(o, 20), 0);
    EXPECT_EQ(ob_ApplyTransform(o, 20, &mv, 1, 0, 0), -1);
    for (int refused : {1, 4, 15, 16, 17, 23}) EXPECT_EQ(ob_TransformAllowed(o, refused), 0) << refused;
    ob_Destroy(o);

    // A group moves its members, not itself.
    Ll2List* members = ll2_create();
    DrawObject* a = ob_rf_New(0, 0, 5, 5, 0, nullptr, nullptr);
    ll2_append(members, a);
    // The group takes over the list and its member; destroying the group below is the only
    // release.
    DrawObject* g = ob_group_New(members, nullptr, nullptr);
    ob_SaveMatrix(g, 1);
    ASSERT_EQ(ob_MoveBy(g, 4, 6, 1), 0);
    EXPECT_FLOAT_EQ(a->matrix[4], 4);
    EXPECT_FLOAT_EQ(a->matrix[5], 6);
    EXPECT_FLOAT_EQ(g->matrix[4], 0);
    ob_Destroy(g);

    // Drags.
    TransformParams d{};
    // In these helpers the first vector is the grabbed point and the second the pointer, both
    // measured from the fixed point. An offset of 0.0005 is too small to divide by, so sx stays 1
    // instead of 16000, while sy is 20 / 10 = 2.
    float u[2] = {0.0005f, 10}, w[2] = {8, 20};
    ASSERT_EQ(ob_HandleScale(&d, u, w, 0, 0), 1);
    EXPECT_FLOAT_EQ(d.sx, 1);
    EXPECT_FLOAT_EQ(d.sy, 2);
    float u2[2] = {10, 10}, w2[2] = {0, 10};
    // A pointer level with the fixed point would scale x by 0 and flatten the object, so the
    // helper returns 0.
    EXPECT_EQ(ob_HandleScale(&d, u2, w2, 0, 0), 0);
    float u3[2] = {1, 0}, w3[2] = {0, 2};
    // From (1, 0) to (0, 2) is a quarter turn, and the two lengths passed in give the scale 2 / 1.
    ASSERT_EQ(ob_HandleRotateScale(&d, u3, w3, 1, 2), 1);
    EXPECT_FLOAT_EQ(d.cos, 0);
    EXPECT_FLOAT_EQ(d.sin, 1);
    EXPECT_FLOAT_EQ(d.sx, 2);
    float u4[2] = {0, 0}, w4[2] = {3, -5};
    ob_HandleTranslate(&d, u4, w4, 1, 1);
    EXPECT_FLOAT_EQ(d.dx, 3);
    // With both last arguments set, dy follows dx: (3, -5) becomes (3, 3).
    EXPECT_FLOAT_EQ(d.dy, 3);
    float u5[2] = {10, 5}, w5[2] = {15, 5};
    ob_HandleShear(&d, u5, w5, 0, 0);
    // The sideways movement is divided by the height above the fixed point: (15 - 10) / 5 = 1.
    EXPECT_FLOAT_EQ(d.shx, 1);
    EXPECT_FLOAT_EQ(d.shy, 0);
}

TEST(Transforms, UprightStraightensARotatedObject) {
    init();
    DrawObject* o = ob_rf_New(0, 0, 20, 10, 0, nullptr, nullptr);
    const float a = 0.6f;
    // A turn by 0.6 radians with the x axis stretched by 2, then a shift by (7, 3).
    float rot[6] = {2 * std::cos(a), 2 * std::sin(a), -std::sin(a), std::cos(a), 7, 3};
    std::memcpy(o->matrix, rot, sizeof rot);
    float cx, cy;
    ASSERT_EQ(ob_CentreCurrent(o, &cx, &cy), 0);
    // The save comes after the matrix has been written by hand, so the saved copy is the turned
    // one.
    ob_SaveMatrix(o, 0);
    ASSERT_EQ(ob_MakeUpright(o, cx, cy), 0);
    EXPECT_NEAR(o->matrix[1], 0, 1e-4);
    EXPECT_NEAR(o->matrix[2], 0, 1e-4);
    float nx, ny;
    ob_CentreCurrent(o, &nx, &ny);
    // The object is straightened about its own centre, so that point must not wander.
    EXPECT_NEAR(nx, cx, 1e-3);
    EXPECT_NEAR(ny, cy, 1e-3);
    ob_Destroy(o);
}


// ---- interactive transforms through device input ---------------------------------------

namespace {
// A small tool as the editor drives one: a press on a handle starts a
// transform about the opposite handle, drags try parameters, the release
// keeps them; undo exchanges the matrices.
struct Drag {
    DrawObject* o;
    int mode;           // 0 scale, 1 rotate, 2 shear, 3 move
    ObHandle* handle = nullptr;
    // Both points are set at the press and stay put during the drags, so each drag is measured
    // from the press and not from the drag before.
    float fixed[2] = {0, 0}, start[2] = {0, 0};
};

// Returns 1 when the event was used and 0 when it was not. The press fixes the pivot and saves the
// matrix; each drag then tries a whole transform from that saved state.
int drag_events(void* data, DeviceEvent* e, DrawDevice*) {
    auto* t = static_cast<Drag*>(data);
    float p[2] = {float(e->x), float(e->y)};
    if (e->type == DEV_EV_BUTTON_DOWN) {
        // Handles are built by the display update, so it must run before the search for one.
        ob_UpdateDisplay(t->o);
        t->handle = ob_FindHandle(t->o, p[0], p[1], 1, 1);
        // A move may start anywhere in the object; the other modes need a handle under the
        // pointer.
        if (!t->handle && t->mode != 3) return 0;
        int opposite = t->handle ? ob_OppositeHandle(t->handle->type) : 12;
        // Rotation turns about the centre, type 12. Scale and shear hold the handle opposite the
        // pressed one.
        ob_HandlePosition(t->o, t->mode == 1 ? 12 : opposite, &t->fixed[0], &t->fixed[1]);
        t->start[0] = p[0], t->start[1] = p[1];
        ob_SaveMatrix(t->o, 1);
        return 1;
    }
    if (e->type != DEV_EV_DRAG) return 0;
    float u[2] = {t->start[0] - t->fixed[0], t->start[1] - t->fixed[1]};
    float w[2] = {p[0] - t->fixed[0], p[1] - t->fixed[1]};
    TransformParams q{};
    // Start from parameters that change nothing, so a field the helper does not set has no effect.
    q.sx = q.sy = 1;
    q.cos = 1;
    int type = 0;
    switch (t->mode) {
    case 0: ob_HandleScale(&q, u, w, 0, 0); type = 8; break;
    // The helper also derives a scale from the two lengths; resetting it to 1 keeps a pure
    // rotation even when the pointer's distance from the centre changes.
    case 1: ob_HandleRotateScale(&q, u, w, std::hypot(u[0], u[1]), std::hypot(w[0], w[1])); q.sx = q.sy = 1; type = 10; break;
    case 2: ob_HandleShear(&q, u, w, 0, 1); type = 12; break;
    default: ob_HandleTranslate(&q, t->start, p, 0, 0); type = 20; break;
    }
    return ob_ApplyTransform(t->o, type, &q, t->mode == 3 ? 1 : 0, t->fixed[0], t->fixed[1]) == 0;
}

void send(DrawDevice* d, int type, int x, int y) {
    DeviceEvent e{};
    e.type = type;
    e.x = x;
    e.y = y;
    psdv_DispatchEvent(d, &e);
}
}  // namespace

TEST(Transforms, DragsThroughDeviceInputWithUndo) {
    init();
    Screen screen(200, 200);
    struct Case {
        int mode;
        int press[2], to[2];
        float x, y;        // where the model point (40, 40) lands
    } cases[] = {
        {0, {40, 40}, {60, 70}, 60, 70},       // scale from the top-right corner about the bottom-left
        {1, {40, 30}, {20, 30}, 20, 20},       // rotate by 180 degrees about the centre (30, 30)
        {3, {30, 30}, {50, 35}, 60, 45},       // move
    };
    for (const Case& c : cases) {
        DrawObject* o = ob_rf_New(20, 20, 20, 20, 0, nullptr, nullptr);
        Look().fill(rgb(0, 0, 0)).apply(o);
        // The tool lives for one pass of the loop while the device holds its address, hence the
        // handler data is cleared before the pass ends.
        Drag tool{o, c.mode};
        dev_SetEventHandler(screen.dev, drag_events);
        screen.dev->handler_data = &tool;
        dev_SetEventMask(screen.dev, (1u << DEV_EV_BUTTON_DOWN) | (1u << DEV_EV_DRAG), 0);
        send(screen.dev, DEV_EV_BUTTON_DOWN, c.press[0], c.press[1]);
        // For the rotation this half-way point is (30, 30), the pivot itself, which gives no
        // direction. The next drag must still come out right, as it starts from the saved matrix.
        send(screen.dev, DEV_EV_DRAG, (c.press[0] + c.to[0]) / 2, (c.press[1] + c.to[1]) / 2);
        send(screen.dev, DEV_EV_DRAG, c.to[0], c.to[1]);
        float* m = o->matrix;
        // The scale case in numbers: sx = (60 - 20) / (40 - 20) = 2 and sy = (70 - 20) / 20 = 2.5,
        // so (40, 40) lands on (60, 70).
        EXPECT_NEAR(m[0] * 40 + m[2] * 40 + m[4], c.x, 0.01) << c.mode;
        EXPECT_NEAR(m[1] * 40 + m[3] * 40 + m[5], c.y, 0.01) << c.mode;
        ob_SwapSavedMatrix(o);    // undo
        // Two drags were applied, yet one swap must lead back to the identity saved at the press.
        EXPECT_TRUE(ob_MatrixIsIdentity(o->matrix)) << c.mode;
        ob_SwapSavedMatrix(o);    // redo
        EXPECT_NEAR(m[0] * 40 + m[2] * 40 + m[4], c.x, 0.01) << c.mode;
        screen.dev->handler_data = nullptr;
        dev_SetEventHandler(screen.dev, nullptr);
        ob_Destroy(o);
    }
}
