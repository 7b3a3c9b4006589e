// The editor's tools driven through simulated input on a window's drawing
// area: creation tools, handle drags with constraints and snapping, the
// guides, nudging, point editing, blend, local attributes, and copy and
// paste, each checked by the objects it leaves and by undo and redo.
#include "editor_fixture.h"

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstring>

#include "core/array.h"
#include "core/dbg.h"
#include "drawing/dr_render.h"
#include "drawing/ob_display.h"
#include "editor/ve_attr.h"
#include "editor/ve_blend.h"
#include "editor/ve_clipboard.h"
#include "editor/ve_create.h"
#include "editor/ve_editfn.h"
#include "editor/ve_geom.h"
#include "editor/ve_guides.h"
#include "editor/ve_nudge.h"
#include "editor/ve_pointedit.h"
#include "editor/ve_text.h"
#include "editor/ve_xform.h"
#include "editor/wclip.h"
#include "kit/glx_clipboard.h"
#include "kit/glx_image.h"
#include "raster/pmap.h"
#include "text/txt_record.h"

namespace {
using namespace edtest;

class Tools : public EditorTest {
public:
    DrawObject* Last() { return static_cast<DrawObject*>(v->objects->tail->data); }
    void Bounds(DrawObject* o, float b[4]) { ASSERT_EQ(ob_Bounds(o, b), 0); }
    int Count() { return v->objects ? v->objects->count : 0; }
    // Press, drags through the points, release at the last one.
    void Stroke(const std::vector<std::array<float, 2>>& pts, int mods = 0) {
        std::vector<GlxInputEvent> s;
        s.push_back(Ev(GLX_INPUT_BUTTON_DOWN, pts[0][0], pts[0][1], mods));
        for (size_t i = 1; i < pts.size(); i++) s.push_back(Ev(GLX_INPUT_DRAG, pts[i][0], pts[i][1], mods));
        s.push_back(Ev(GLX_INPUT_BUTTON_UP, pts.back()[0], pts.back()[1], mods));
        Play(s);
    }
    // The same with shift pressed once the press is made (a press with
    // shift held is a shift-click, which cancels a tool and toggles).
    void ShiftedStroke(const std::vector<std::array<float, 2>>& pts) {
        std::vector<GlxInputEvent> s;
        s.push_back(Ev(GLX_INPUT_BUTTON_DOWN, pts[0][0], pts[0][1]));
        s.push_back(Ev(GLX_INPUT_DRAG, pts[1][0], pts[1][1]));
        s.push_back(Ev(GLX_INPUT_KEY_DOWN, 10, 10, 0, GLX_KEY_SHIFT_L));
        for (size_t i = 2; i < pts.size(); i++) s.push_back(Ev(GLX_INPUT_DRAG, pts[i][0], pts[i][1], GLX_MOD_SHIFT));
        s.push_back(Ev(GLX_INPUT_BUTTON_UP, pts.back()[0], pts.back()[1], GLX_MOD_SHIFT));
        s.push_back(Ev(GLX_INPUT_KEY_UP, 10, 10, 0, GLX_KEY_SHIFT_L));
        Play(s);
    }
    // A second press at the same place soon after the first is a double
    // click (the kit counts the clicks).
    static GlxInputEvent Press(float x, float y) { return Ev(GLX_INPUT_BUTTON_DOWN, x, y); }
    static GlxInputEvent Release(float x, float y) { return Ev(GLX_INPUT_BUTTON_UP, x, y); }
};

TEST_F(Tools, RectangleAndSquareToolsMakePathsOfTheBand) {
    ve_SetTool(v, TOOL_RECTANGLE, 0);
    Drag(100, 100, 220, 160);
    ASSERT_EQ(Count(), 1);
    DrawObject* r = Last();
    EXPECT_EQ(r->kind, OB_KIND_PATH);
    EXPECT_TRUE(ve_IsSelected(v, r));
    float b[4];
    Bounds(r, b);
    EXPECT_NEAR(b[0], 100, 1);
    EXPECT_NEAR(b[1], 100, 1);
    EXPECT_NEAR(b[2], 220, 1);
    EXPECT_NEAR(b[3], 160, 1);
    // Up and to the left of the anchor: the path still starts at the anchor.
    Drag(300, 300, 250, 260);
    PathRecord* p = ob_ModelPath(Last());
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->elements[0].x, 300, 1);
    EXPECT_NEAR(p->elements[0].y, 300, 1);
    EXPECT_NEAR(p->elements[2].x, 250, 1);
    // The square tool, and shift with the rectangle tool: a drag of
    // (30, -10) ends at (10, -10).
    ve_SetTool(v, TOOL_SQUARE, 0);
    Drag(400, 100, 430, 90);
    Bounds(Last(), b);
    EXPECT_NEAR(b[2] - b[0], 10, 1);
    EXPECT_NEAR(b[3] - b[1], 10, 1);
    // Shift pressed once the drag is under way (a shift-press would be a
    // shift-click, which cancels the tool).
    ve_SetTool(v, TOOL_RECTANGLE, 0);
    ShiftedStroke({{400, 300}, {415, 295}, {430, 290}});
    Bounds(Last(), b);
    EXPECT_NEAR(b[2] - b[0], 10, 1);
    EXPECT_EQ(Count(), 4);
    // The band ends where the last motion put it, wherever the release is.
    Play({Press(300, 50), Ev(GLX_INPUT_DRAG, 340, 80), Release(360, 90)});
    EXPECT_EQ(Count(), 5);
    Bounds(Last(), b);
    EXPECT_NEAR(b[2], 340, 1);
    EXPECT_NEAR(b[3], 80, 1);
    // A press released without motion draws nothing and records nothing.
    int groups = journal->closed;
    Click(500, 50);
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(journal->closed, groups);
    // Each creation is one undo step.
    undo_undo(journal);
    EXPECT_EQ(Count(), 4);
    undo_redo(journal);
    EXPECT_EQ(Count(), 5);
    ve_SetTool(v, 0, 0);
}

TEST_F(Tools, RoundedRectangleKeepsAWholeHeight) {
    ve_SetTool(v, TOOL_ROUND_RECT, 0);
    Stroke({{100, 100}, {150, 130}, {200, 150.7f}});
    ASSERT_EQ(Count(), 1);
    DrawObject* r = Last();
    ASSERT_EQ(r->kind, OB_KIND_RRECT);
    auto* d = static_cast<RoundRectKindData*>(r->kind_data);
    EXPECT_FLOAT_EQ(d->radius, 10.0f);
    EXPECT_FLOAT_EQ(d->height, std::trunc(d->height));
    // Tool 23 always gives a square.
    ve_SetTool(v, TOOL_ROUND_SQUARE, 0);
    Drag(300, 100, 380, 120);
    auto* s = static_cast<RoundRectKindData*>(Last()->kind_data);
    EXPECT_NEAR(s->width, s->height, 1);
    ve_SetTool(v, 0, 0);
}

TEST_F(Tools, EllipseToolLeavesOneUndoGroup) {
    ve_SetTool(v, TOOL_CIRCLE, 0);
    // No motion: nothing.
    Click(100, 100);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(journal->closed, 0);
    // A drag: a circle whose first bounds corner is at the press point,
    // scaled proportionally by the drag, as one undo group.
    Stroke({{100, 100}, {140, 140}, {170, 170}});
    ASSERT_EQ(Count(), 1);
    DrawObject* c = Last();
    EXPECT_EQ(c->kind, OB_KIND_CIRCLE);
    EXPECT_EQ(journal->closed, 1);
    float b[4];
    Bounds(c, b);
    EXPECT_NEAR(b[0], 100, 1.5);
    EXPECT_NEAR(b[1], 100, 1.5);
    EXPECT_NEAR(b[2], 170, 1.5);   // the lower-right handle followed the pointer
    EXPECT_NEAR(b[3], 170, 1.5);
    // Undo, a new edit, another undo: the undone circle was dropped with
    // its whole group, and nothing touches it again (the sanitizers watch).
    undo_undo(journal);
    EXPECT_EQ(Count(), 0);
    ve_SetTool(v, TOOL_RECTANGLE, 0);
    Drag(300, 300, 350, 350);
    EXPECT_EQ(Count(), 1);
    undo_undo(journal);
    EXPECT_EQ(Count(), 0);
    undo_undo(journal);
    EXPECT_EQ(Count(), 0);
    // A quarter arc from the press point.
    ve_SetTool(v, TOOL_ARC_QUARTER2, 0);
    Stroke({{200, 200}, {210, 210}, {220, 220}});
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Last()->kind, OB_KIND_CIRCLE);
    EXPECT_EQ(journal->closed, 1);
    undo_undo(journal);
    EXPECT_EQ(Count(), 0);
    undo_redo(journal);
    EXPECT_EQ(Count(), 1);
    ve_SetTool(v, 0, 0);
}

TEST_F(Tools, LinePolylinePolygonAndRegularPolygon) {
    ve_SetTool(v, TOOL_LINE, 0);
    Click(100, 100);   // press and release at once: a line of zero length
    ASSERT_EQ(Count(), 1);
    PathRecord* p = ob_ModelPath(Last());
    ASSERT_EQ(p->length, 2u);
    EXPECT_FLOAT_EQ(p->elements[0].x, p->elements[1].x);
    // Shift at 30 degrees (page y grows down) snaps to 22.5.
    ShiftedStroke({{100, 300}, {120, 310}, {150, float(300 + 50 * std::tan(30 * M_PI / 180))}});
    p = ob_ModelPath(Last());
    double angle = std::atan2(p->elements[1].y - p->elements[0].y, p->elements[1].x - p->elements[0].x);
    EXPECT_NEAR(angle * 180 / M_PI, 22.5, 1.5);
    // Polyline: press at the first vertex, a click a vertex, a double click
    // on the last.
    ve_SetTool(v, TOOL_POLYLINE, 0);
    Play({Press(50, 50), Release(50, 50), Press(150, 50), Release(150, 50), Press(150, 150), Release(150, 150),
          Press(150, 150), Release(150, 150)});
    p = ob_ModelPath(Last());
    ASSERT_EQ(p->length, 3u);
    EXPECT_FLOAT_EQ(p->elements[1].x, 150);
    EXPECT_FLOAT_EQ(p->elements[1].y, 50);
    EXPECT_FLOAT_EQ(p->elements[2].y, 150);   // the double click adds no point of its own
    ve_SetTool(v, TOOL_POLYGON, 0);
    Play({Press(250, 50), Release(250, 50), Press(350, 50), Release(350, 50), Press(350, 150), Release(350, 150),
          Press(350, 150), Release(350, 150)});
    p = ob_ModelPath(Last());
    ASSERT_EQ(p->length, 4u);
    EXPECT_EQ(p->elements[3].type, PATH_CLOSEPATH);
    // Regular polygon dragged 10 right of the press: a square with a
    // vertex there.
    ve_SetTool(v, TOOL_REGULAR_POLYGON, 0);
    Stroke({{300, 300}, {305, 300}, {310, 300}});
    p = ob_ModelPath(Last());
    ASSERT_EQ(p->length, 5u);
    EXPECT_NEAR(p->elements[0].x, 310, 0.01);
    EXPECT_NEAR(p->elements[1].y, 310, 0.01);
    EXPECT_EQ(Count(), 5);
    ve_SetTool(v, 0, 0);
}

TEST_F(Tools, FreehandAndPenTools) {
    ve_SetTool(v, TOOL_FREEHAND, 0);
    std::vector<std::array<float, 2>> pts;
    for (int i = 0; i <= 20; i++) pts.push_back({float(100 + 10 * i), float(200 + 40 * std::sin(i / 3.0))});
    pts.push_back(pts.back());   // held still: no duplicate
    Stroke(pts);
    ASSERT_EQ(Count(), 1);
    float b[4];
    Bounds(Last(), b);
    EXPECT_NEAR(b[0], 100, 2);
    EXPECT_NEAR(b[2], 300, 2);
    // The tolerance is the same on both axes: the same stroke drawn down
    // instead of across is fitted with as many points.
    const uint32_t across = ob_ModelPath(Last())->length;
    ve_SetTool(v, TOOL_FREEHAND, 0);
    std::vector<std::array<float, 2>> down;
    for (const auto& q : pts) down.push_back({q[1] + 100, q[0]});
    Stroke(down);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(ob_ModelPath(Last())->length, across);
    // Pen: press-drag at each point gives curves whose controls mirror
    // around each anchor.
    ve_SetTool(v, TOOL_PEN, 0);
    Play({Press(100, 100), Ev(GLX_INPUT_DRAG, 120, 100), Release(120, 100), Press(200, 100),
          Ev(GLX_INPUT_DRAG, 220, 110), Release(220, 110), Press(300, 100), Release(300, 100), Press(300, 100),
          Release(300, 100)});
    ASSERT_EQ(Count(), 3);
    PathRecord* p = ob_ModelPath(Last());
    ASSERT_GE(p->length, 2u);
    const PathElement& c = p->elements[1];
    EXPECT_EQ(c.type, PATH_CURVETO);
    EXPECT_FLOAT_EQ(c.x1, 120);   // the first anchor's outgoing control
    EXPECT_FLOAT_EQ(c.x2, 180);   // 200 - 20: the mirror of 220
    EXPECT_FLOAT_EQ(c.y2, 90);
    // A press at once on the place of the last one is a double click: it
    // ends the pen before its first point, and nothing is made.
    ve_SetTool(v, TOOL_PEN, 0);
    Play({Press(300, 100), Release(300, 100)});
    EXPECT_EQ(Count(), 3);
    ve_SetTool(v, 0, 0);
}

// The pen shows the segment from the previous anchor as soon as the
// button goes down, before any drag (a line from a corner), and takes it
// away again with the release.
TEST_F(Tools, PenShowsTheNextSegmentAtThePress) {
    // Page x = 150 is the area's column 150: the segment from (100, 100)
    // to (200, 150) crosses it, nothing else does.
    auto marked = [&] {
        GlxImage* img = glx_ItemBackingImage(item);
        int n = 0;
        for (int y = 0; img && y < img->height; y++) n += (glx_ImagePixelRGB(img, 150, y) & 0xFFFFFFu) != 0xFFFFFFu;
        return n;
    };
    vr_repaint_views(v);
    glx_EventProcessPending();
    ASSERT_EQ(marked(), 0);
    std::vector<int> seen;
    look = [&] { seen.push_back(marked()); };
    ve_SetTool(v, TOOL_PEN, 0);
    Play({Press(100, 100), Release(100, 100), Press(200, 150), Look(), Release(200, 150), Look(), Press(200, 150),
          Release(200, 150)});
    look = nullptr;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GT(seen[0], 0) << "the segment shown while the button is down";
    EXPECT_EQ(seen[1], 0) << "and gone with the release";
    ASSERT_EQ(Count(), 1);
    PathRecord* p = ob_ModelPath(Last());
    ASSERT_EQ(p->length, 2u);
    EXPECT_EQ(p->elements[1].type, PATH_LINETO);
    EXPECT_FLOAT_EQ(p->elements[1].x, 200);
    EXPECT_FLOAT_EQ(p->elements[1].y, 150);
    ve_SetTool(v, 0, 0);
}

// An allocation of the freehand tool that fails ends the stroke with
// nothing made and says why: the point array, the feedback path, a point
// added (past the array's first 25).
TEST_F(Tools, FreehandFailuresMakeNothingAndAreReported) {
    std::vector<std::array<float, 2>> pts;
    for (int i = 0; i <= 30; i++) pts.push_back({float(100 + 6 * i), float(200 + 3 * i)});
    std::string all;
    const int tracing = dbg_trace_is_on();
    dbg_trace_on();
    for (long n = 1; n <= 200 && all.find("Couldn't add node to dda") == std::string::npos; n++) {
        const int before = Count();
        ve_SetTool(v, TOOL_FREEHAND, 0);
        testing::internal::CaptureStderr();
        fail_at_first = n;
        Stroke(pts);
        fail_at_first = 0;
        glx_MemFailAfter(0);
        std::string said = testing::internal::GetCapturedStderr();
        if (said.find("qve vr: in ve_path at") != std::string::npos) {
            EXPECT_EQ(Count(), before) << said;
        }
        all += said;
    }
    if (!tracing) dbg_trace_off();
    for (const char* text : {"Couldn't create rarray", "Couldn't create path", "Couldn't add node to dda"})
        EXPECT_NE(all.find(text), std::string::npos) << text << " in " << all;
    ve_SetTool(v, 0, 0);
}

// The same for the pen: its segment and handle-line paths and the path
// it makes are allocated when it starts; any of them missing ends the pen
// with nothing made and says which.
TEST_F(Tools, PenFailuresMakeNothingAndAreReported) {
    const std::vector<GlxInputEvent> script = {Press(100, 100), Ev(GLX_INPUT_DRAG, 120, 100), Release(120, 100),
                                               Press(200, 100), Ev(GLX_INPUT_DRAG, 220, 110), Release(220, 110),
                                               Press(300, 100), Release(300, 100), Press(300, 100),
                                               Release(300, 100)};
    std::string all;
    const int tracing = dbg_trace_is_on();
    dbg_trace_on();
    for (long n = 1; n <= 200 && all.find("Couldn't allocate total path") == std::string::npos; n++) {
        const int before = Count();
        ve_SetTool(v, TOOL_PEN, 0);
        testing::internal::CaptureStderr();
        fail_at_first = n;
        Play(script);
        fail_at_first = 0;
        glx_MemFailAfter(0);
        std::string said = testing::internal::GetCapturedStderr();
        // The pen stays chosen, so the press at (200, 100) starts it again
        // and that one makes its path; the failed one made none.
        if (said.find("qve vr: in ve_path at") != std::string::npos) {
            ASSERT_LE(Count(), before + 1) << said;
            if (Count() > before) {
                EXPECT_FLOAT_EQ(ob_ModelPath(Last())->elements[0].x, 200) << said;
            }
        }
        all += said;
    }
    if (!tracing) dbg_trace_off();
    for (const char* text : {"Couldn't allocate cpath", "Couldn't allocate path", "Couldn't allocate total path"})
        EXPECT_NE(all.find(text), std::string::npos) << text << " in " << all;
    // With memory to spare the same clicks make the path.
    const int before = Count();
    ve_SetTool(v, TOOL_PEN, 0);
    Play(script);
    EXPECT_EQ(Count(), before + 1);
    ve_SetTool(v, 0, 0);
}

TEST_F(Tools, HandleDragsScaleAboutTheOppositeHandle) {
    DrawObject* a = Rect(100, 100, 200, 150);
    ve_SelectObject(v, a, 0, 0);
    ve_SelectionHandlesRebuild(v);
    // Upper-left handle (4) pulled out by (-20, -10): about the lower right.
    Stroke({{100, 100}, {90, 95}, {80, 90}});
    float b[4];
    Bounds(a, b);
    EXPECT_NEAR(b[0], 80, 1);
    EXPECT_NEAR(b[1], 90, 1);
    EXPECT_NEAR(b[2], 200, 1);
    EXPECT_NEAR(b[3], 150, 1);
    EXPECT_EQ(journal->closed, 1);
    undo_undo(journal);
    Bounds(a, b);
    EXPECT_NEAR(b[0], 100, 1);
    undo_redo(journal);
    // The middle right handle (7) never changes the height.
    ve_SelectionHandlesRebuild(v);
    Stroke({{200, 120}, {230, 160}, {250, 200}});
    Bounds(a, b);
    EXPECT_NEAR(b[2], 250, 1);
    EXPECT_NEAR(b[3] - b[1], 60, 1);
    // Dragged across the pivot: the object flips.
    ve_SelectionHandlesRebuild(v);
    Stroke({{250, 120}, {150, 120}, {40, 120}});
    Bounds(a, b);
    EXPECT_NEAR(b[0], 40, 1);
    EXPECT_NEAR(b[2], 80, 1);
    EXPECT_LT(a->matrix[0], 0);
    // With shift held a corner drag scales in proportion.
    undo_undo(journal);
    undo_undo(journal);
    ve_SelectionHandlesRebuild(v);
    ShiftedStroke({{200, 150}, {220, 200}, {240, 250}});
    Bounds(a, b);
    float sx = (b[2] - b[0]) / 120, sy = (b[3] - b[1]) / 60;
    EXPECT_NEAR(sx, sy, 0.02);
}

TEST_F(Tools, MovesSnapToTheGridAndLockToAnAxisWithShift) {
    // A spacing of 0 is stored as given (its grid has no points to snap
    // to); one that is not finite, which no file holds, is refused.
    ASSERT_EQ(ve_SetGridSnap(v, 1, 0, 9), 0);
    EXPECT_TRUE(v->flags & VE_SNAP_GRID);
    EXPECT_EQ(v->props->grid[0], 0);
    EXPECT_EQ(v->props->grid[1], 9);
    EXPECT_EQ(ve_SetGridSnap(v, 0, INFINITY, 9), -1);
    EXPECT_TRUE(v->flags & VE_SNAP_GRID);
    EXPECT_EQ(v->props->grid[0], 0);
    ASSERT_EQ(ve_SetGridSnap(v, 1, 9, 9), 0);
    DrawObject* a = Rect(100, 100, 150, 150);
    // Dragged by its corner to (131, 125): the corner lands on (135, 126).
    Stroke({{100, 100}, {115, 110}, {131, 125}});
    float b[4];
    Bounds(a, b);
    EXPECT_NEAR(b[0], 135, 0.5);
    EXPECT_NEAR(b[1], 126, 0.5);
    ve_SetGridSnap(v, 0, 9, 9);
    // Shift locks to the axis of the larger distance from the start.
    float x0 = b[0], y0 = b[1];
    ShiftedStroke({{x0 + 5, y0 + 5}, {x0 + 25, y0 + 10}, {x0 + 45, y0 + 15}});
    Bounds(a, b);
    EXPECT_NEAR(b[0], x0 + 40, 0.5);
    EXPECT_NEAR(b[1], y0, 0.5);
}

TEST_F(Tools, RotateAndFlipByNumbersAreOneUndoStepEach) {
    DrawObject* a = Rect(100, 100, 200, 150);
    ve_SelectObject(v, a, 0, 0);
    RefSpec centre{REF_CENTRE, 0, 0};
    ve_RotateSelection(v, 90, &centre);
    float b[4];
    Bounds(a, b);
    EXPECT_NEAR(b[2] - b[0], 50, 0.5);
    EXPECT_NEAR(b[3] - b[1], 100, 0.5);
    ve_FlipHorizontal(v);
    EXPECT_EQ(journal->closed, 2);
    undo_undo(journal);
    undo_undo(journal);
    for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(a->matrix[i], i == 0 || i == 3 ? 1 : 0) << i;
    Bounds(a, b);
    EXPECT_NEAR(b[0], 100, 0.01);
    EXPECT_NEAR(b[3], 150, 0.01);
}

TEST_F(Tools, GuidesAreAddedSnappedToDraggedAndRemoved) {
    ve_SetGuideFlags(v, 1, 1, 0);
    ASSERT_EQ(ve_AddVerticalGuide(v, 300), 0);
    ASSERT_EQ(ve_AddHorizontalGuide(v, 200), 0);
    VeGuides* g = ve_GuidesOf(v, 0);
    ASSERT_NE(g, nullptr);
    // Snapping through the pointer mapping: 7 pixels snaps, 8 does not.
    DeviceEvent e{};
    e.x = 307, e.y = 400 - 150;
    float p[2];
    ve_DevicePointToPage(v, &e, 1, p);
    EXPECT_FLOAT_EQ(p[0], 300);
    e.x = 308;
    ve_DevicePointToPage(v, &e, 1, p);
    EXPECT_FLOAT_EQ(p[0], 308);
    // A press near the guide on empty space and a drag moves the guide and
    // leaves the selection alone.
    DrawObject* a = Rect(50, 50, 100, 100);
    ve_SelectObject(v, a, 0, 0);
    Stroke({{302, 300}, {330, 300}, {350, 300}});
    ASSERT_EQ(g->x_count, 1);
    EXPECT_FLOAT_EQ(g->x[0], 350);
    EXPECT_TRUE(ve_IsSelected(v, a));
    // Locked guides are not dragged (the press is a rubber band instead).
    ve_SetGuideFlags(v, 1, 1, 1);
    Stroke({{351, 300}, {380, 310}, {400, 320}});
    EXPECT_FLOAT_EQ(g->x[0], 350);
    ve_SetGuideFlags(v, 1, 1, 0);
    ve_RemoveVerticalGuideNear(v, 344);
    EXPECT_EQ(g->x_count, 0);
    // Removal near a point, and bad indexes doing nothing.
    ve_RemoveHorizontalGuide(v, 5, 1);
    EXPECT_EQ(g->y_count, 1);
    ve_RemoveHorizontalGuideNear(v, 206);
    EXPECT_EQ(g->y_count, 0);
    // Moving objects snap their edges to guides.
    ve_AddVerticalGuide(v, 205);
    Stroke({{60, 60}, {100, 70}, {158, 60}});   // right edge 100 + 98 = 198, 7 short of the guide
    float b[4];
    Bounds(a, b);
    EXPECT_NEAR(b[2], 205, 0.5);
}

TEST_F(Tools, NudgeMovesByDevicePixelsAsOneUndoStep) {
    DrawObject* a = Rect(100, 100, 150, 150);
    ve_SelectObject(v, a, 0, 0);
    Key(VE_KEY_RIGHT);   // starts nudging, moves nothing
    EXPECT_FLOAT_EQ(a->matrix[4], 0);
    Key(VE_KEY_RIGHT);
    Key(VE_KEY_RIGHT);
    Key(VE_KEY_RIGHT);
    Key(VE_KEY_DOWN);
    Key('x');   // other keys do nothing
    Key(VE_KEY_RETURN);
    EXPECT_FLOAT_EQ(a->matrix[4], 3);
    EXPECT_FLOAT_EQ(a->matrix[5], 1);   // down the screen is down the page
    EXPECT_EQ(ve_CurrentLayer(v)->kind, 0);
    EXPECT_EQ(journal->closed, 1);
    undo_undo(journal);
    EXPECT_FLOAT_EQ(a->matrix[4], 0);
    EXPECT_FLOAT_EQ(a->matrix[5], 0);
    undo_redo(journal);
    EXPECT_FLOAT_EQ(a->matrix[4], 3);
    // A click ends a nudge that moved nothing.
    ve_SelectObject(v, a, 0, 0);
    Key(VE_KEY_LEFT);
    EXPECT_EQ(ve_CurrentLayer(v)->kind, VE_LAYER_NUDGE);
    Click(500, 350);
    EXPECT_EQ(ve_CurrentLayer(v)->kind, 0);
}

TEST_F(Tools, PointEditingMovesAPointAndUndoSwapsThePathBack) {
    float r[4] = {100, 100, 200, 200};
    DrawObject* a = ob_path_New(path_NewRect(r), v->attrs, v->obm);
    ve_InsertObjectBefore(v, nullptr, a);
    ve_SelectObject(v, a, 0, 0);
    ASSERT_EQ(ve_EditSelectionWith(v, ve_EditPath), 0);
    EXPECT_EQ(ve_CurrentLayer(v)->kind, VE_LAYER_POINTS);
    EXPECT_TRUE(a->flags & VE_OB_POINT_HANDLES);
    PathRecord* before = path_Copy(ob_DevicePath(a));
    // Point 0 of the closed rectangle dragged to (80, 90).
    Stroke({{100, 100}, {90, 95}, {80, 90}});
    PathRecord* p = ob_DevicePath(a);
    EXPECT_FLOAT_EQ(p->elements[0].x, 80);
    EXPECT_FLOAT_EQ(p->elements[0].y, 90);
    EXPECT_FLOAT_EQ(p->elements[1].x, 200);
    undo_undo(journal);
    EXPECT_EQ(path_Equal(ob_DevicePath(a), before), 1);
    undo_redo(journal);
    EXPECT_FLOAT_EQ(ob_DevicePath(a)->elements[0].x, 80);
    // Return leaves point editing and hides the point handles.
    Key(VE_KEY_RETURN);
    EXPECT_EQ(ve_CurrentLayer(v)->kind, 0);
    EXPECT_FALSE(a->flags & VE_OB_POINT_HANDLES);
    path_Free(before);
    // A circle becomes a path object first.
    DrawObject* c = ob_circ_New(300, 300, 20, 0, 0, 0, 1, v->attrs, v->obm);
    ve_InsertObjectBefore(v, nullptr, c);
    sel_list_update(v, 0);
    ve_SelectObject(v, c, 0, 0);
    ASSERT_EQ(ve_EditSelectionWith(v, ve_EditAsPath), 0);
    EXPECT_EQ(c->kind, OB_KIND_PATH);
    EXPECT_EQ(ve_DragPathPoint(v, c, -1), -1);
    EXPECT_EQ(ve_DragPathPoint(v, c, int(ob_DevicePath(c)->length)), -1);
    ve_EndPathEdit(v);
}

TEST_F(Tools, BlendStepsWidthsColoursAndGroup) {
    float ra[4] = {100, 100, 140, 140}, rb[4] = {300, 100, 340, 140};
    DrawObject* a = ob_path_New(path_NewRect(ra), v->attrs, v->obm);
    DrawObject* b = ob_path_New(path_NewRect(rb), v->attrs, v->obm);
    ve_InsertObjectBefore(v, nullptr, a);
    ve_InsertObjectBefore(v, nullptr, b);
    ColorValue black{}, red{};
    clr_SetRGB(&black, 0, 0, 0);
    clr_SetRGB(&red, 255, 0, 0);
    ob_SetAttrs(a, int(AT_LINE_WIDTH), 1.0, int(AT_LINE_COLOR), &black, int(AT_LINE_CAP), 0, 0);
    ob_SetAttrs(b, int(AT_LINE_WIDTH), 5.0, int(AT_LINE_COLOR), &red, int(AT_LINE_CAP), 1, 0);
    // One object selected: the label, nothing made.
    ve_SelectObject(v, a, 0, 0);
    EXPECT_EQ(ve_Blend(v, 4), -1);
    EXPECT_STREQ(qve_LastActionLabel(), "QVE_BLEND");
    EXPECT_EQ(Count(), 2);
    ve_SelectObject(v, b, 0, 0);
    ASSERT_EQ(ve_Blend(v, 4), 0);
    ASSERT_EQ(Count(), 1);
    DrawObject* g = Last();
    ASSERT_EQ(g->kind, OB_KIND_GROUP);
    Ll2List* members = ob_Members(g);
    ASSERT_EQ(members->count, 6);
    EXPECT_EQ(members->tail->data, b);   // B in front
    const float widths[4] = {1, 2, 3, 4};
    const int reds[4] = {0, 63, 127, 191};
    int k = 0;
    for (Ll2Node* n = members->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (o == a || o == b) continue;
        ASSERT_LT(k, 4);
        const RenderAttrs* r = o->attrs->render_attrs;
        EXPECT_FLOAT_EQ(r->line_width, widths[k]);
        uint8_t cr, cg, cb;
        clr_ToRGB(&r->line_paint.u.color, &cr, &cg, &cb);
        EXPECT_EQ(cr, reds[k]);
        float box[4];
        ob_Bounds(o, box);
        EXPECT_NEAR(box[0], 100 + 200.0 * (k + 1) / 5, 1);
        EXPECT_EQ(r->line_cap, k <= 2 ? 0 : 1);
        k++;
    }
    EXPECT_EQ(k, 4);
    // The steps and the group undo back to the two objects.
    undo_undo(journal);
    undo_undo(journal);
    EXPECT_EQ(Count(), 2);
}

// The dash pattern of the steps moves from A's toward B's only when the
// two vectors differ: equal vectors keep A's dash, offset and all, however
// the offsets differ; vectors of lengths 2 and 4 give steps of 4 elements,
// the last two growing from 0.  A dash vector that cannot be made or sized
// makes nothing and says which.
TEST_F(Tools, BlendStepsTheDashOnlyWhenTheVectorsDiffer) {
    auto dash = [](std::vector<float> values, float offset) {
        GrowArray* vec = array_create(0, sizeof(float));
        for (float f : values) array_append(vec, &f);
        DashRecord* d = static_cast<DashRecord*>(std::calloc(1, sizeof(DashRecord)));
        d->offset = offset;
        d->vector = vec;
        return d;
    };
    auto fresh = [&](const DashRecord* da, const DashRecord* db, DrawObject** a, DrawObject** b) {
        undo_clear(journal);
        sel_list_update(v, 0);
        while (v->objects && v->objects->count) {
            auto* o = static_cast<DrawObject*>(v->objects->head->data);
            ve_RemoveObject(v, o, 0);
            ob_Destroy(o);
        }
        float ra[4] = {100, 100, 140, 140}, rb[4] = {300, 100, 340, 140};
        *a = ob_path_New(path_NewRect(ra), v->attrs, v->obm);
        *b = ob_path_New(path_NewRect(rb), v->attrs, v->obm);
        ve_InsertObjectBefore(v, nullptr, *a);
        ve_InsertObjectBefore(v, nullptr, *b);
        ob_SetAttrs(*a, int(AT_DASH), da, 0);
        ob_SetAttrs(*b, int(AT_DASH), db, 0);
        ve_SelectObject(v, *a, 0, 0);
        ve_SelectObject(v, *b, 0, 0);
    };
    auto steps = [&](DrawObject* a, DrawObject* b) {
        std::vector<const DashRecord*> out;
        Ll2List* members = ob_Members(Last());
        for (Ll2Node* n = members ? members->head : nullptr; n; n = n->next)
            if (n->data != a && n->data != b) out.push_back(&static_cast<DrawObject*>(n->data)->attrs->render_attrs->dash);
        return out;
    };
    auto values = [](const DashRecord* d) {
        std::vector<float> out;
        for (uint32_t i = 0; d->vector && i < array_count(d->vector); i++)
            out.push_back(*static_cast<float*>(array_at(d->vector, i)));
        return out;
    };
    DashRecord* same_a = dash({4, 2}, 0);
    DashRecord* same_b = dash({4, 2}, 8);
    DashRecord* short_a = dash({2, 2}, 0);
    DashRecord* long_b = dash({6, 2, 4, 8}, 4);
    DrawObject *a, *b;
    fresh(same_a, same_b, &a, &b);
    ASSERT_EQ(ve_Blend(v, 4), 0);
    std::vector<const DashRecord*> got = steps(a, b);
    ASSERT_EQ(got.size(), 4u);
    for (const DashRecord* d : got) {
        EXPECT_FLOAT_EQ(d->offset, 0) << "equal vectors: A's dash";
        EXPECT_EQ(values(d), (std::vector<float>{4, 2}));
    }
    fresh(short_a, long_b, &a, &b);
    ASSERT_EQ(ve_Blend(v, 4), 0);
    got = steps(a, b);
    ASSERT_EQ(got.size(), 4u);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(values(got[size_t(k)]), (std::vector<float>{2.0f + k, 2, 4.0f * k, 8.0f * k})) << k;
        EXPECT_FLOAT_EQ(got[size_t(k)]->offset, float(k)) << k;
    }
    // Failures of the dash vectors.
    std::string all;
    const int tracing = dbg_trace_is_on();
    dbg_trace_on();
    for (long n = 1; n <= 200 && all.find("Couldn't resize dash diff dda") == std::string::npos; n++) {
        fresh(short_a, long_b, &a, &b);
        testing::internal::CaptureStderr();
        glx_MemFailAfter(n);
        ve_Blend(v, 4);
        glx_MemFailAfter(0);
        std::string said = testing::internal::GetCapturedStderr();
        if (said.find("dash") != std::string::npos) {
            EXPECT_EQ(Count(), 2) << said;
        }
        all += said;
    }
    if (!tracing) dbg_trace_off();
    for (const char* text : {"Couldn't allocate line dash", "Couldn't resize line dash dda", "Couldn't resize dash diff dda"})
        EXPECT_NE(all.find(text), std::string::npos) << text << " in " << all;
    undo_clear(journal);
    for (DashRecord* d : {same_a, same_b, short_a, long_b}) {
        array_destroy(d->vector);
        std::free(d);
    }
}

TEST_F(Tools, LocalAttributesSkipLockedObjectsAndCloseTheirGroup) {
    DrawObject* a = Rect(100, 100, 150, 150);
    DrawObject* b = Rect(200, 100, 250, 150);
    ve_SelectObject(v, a, 0, 0);
    ve_SelectObject(v, b, 0, 0);
    b->flags |= OB_LOCKED;
    float wb = b->attrs->render_attrs->line_width;
    AttrItem list[2] = {};
    list[0].id = AT_LINE_WIDTH;
    list[0].v.d = 7.0;
    ASSERT_EQ(ve_SetLocalAttributes(v, 1, list), 0);
    EXPECT_FLOAT_EQ(a->attrs->render_attrs->line_width, 7);
    EXPECT_FLOAT_EQ(b->attrs->render_attrs->line_width, wb);
    EXPECT_EQ(journal->closed, 1);
    undo_undo(journal);
    EXPECT_FLOAT_EQ(a->attrs->render_attrs->line_width, wb);
    // A record that fails still closes the group: the next edit is an undo
    // step of its own.
    AttrItem bad[3] = {};
    bad[0].id = AT_LINE_WIDTH;
    bad[0].v.d = 3.0;
    bad[1].id = 40;   // no such attribute: its record is refused
    EXPECT_EQ(ve_RecordAttrChange(v, bad), -1);
    ASSERT_GT(journal->total, 0);
    EXPECT_EQ(journal->entries[journal->cursor - 1].open, 0);
    int groups = journal->closed;
    ve_SelectObject(v, a, 0, 0);
    ve_FlipHorizontal(v);
    EXPECT_EQ(journal->closed, groups + 1);
    // Nothing selected: the drawing's own set changes, no undo entry.
    sel_list_update(v, 0);
    int entries = journal->cursor;
    AttrSet* old = v->attrs;
    ASSERT_EQ(ve_SetLocalAttributes(v, 0, list), 0);
    EXPECT_NE(v->attrs, old);
    EXPECT_FLOAT_EQ(v->attrs->render_attrs->line_width, 7);
    EXPECT_EQ(journal->cursor, entries);
}

TEST_F(Tools, CopyAndPasteMoveEachPasteFurther) {
    DrawObject* a = Rect(100, 100, 150, 150);
    DrawObject* locked = Rect(300, 100, 350, 150);
    ob_SetAttrs(locked, int(AT_LOCK_ON), 0x100, 0);
    ve_SelectObject(v, a, 0, 0);
    ve_SelectObject(v, locked, 0, 0);
    ASSERT_EQ(ve_CmdCopy(v), 0);
    struct stat st;
    ASSERT_EQ(stat(wclip_TransferFileName(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (int i = 1; i <= 3; i++) {
        ASSERT_EQ(ve_CmdPaste(v), 0);
        ASSERT_EQ(ve_SelectionCount(v), 1);   // the locked object was not copied
        float b[4];
        Bounds(ve_SelectionFirst(v), b);
        EXPECT_NEAR(b[0], 100 + 8 * i, 0.5) << i;
        EXPECT_NEAR(b[1], 100 + 8 * i, 0.5) << i;
    }
    EXPECT_EQ(Count(), 5);
    // A new copy resets the offset.
    ve_CmdCopy(v);
    ve_CmdPaste(v);
    float b[4];
    Bounds(ve_SelectionFirst(v), b);
    EXPECT_NEAR(b[0], 100 + 24 + 8, 0.5);
    // Each paste is one undo step.
    undo_undo(journal);
    EXPECT_EQ(Count(), 5);
}

TEST_F(Tools, PasteBetweenDrawingsAndFromOtherPrograms) {
    DrawObject* a = Rect(100, 100, 150, 150);
    ve_SelectObject(v, a, 0, 0);
    ASSERT_EQ(ve_CmdCopy(v), 0);
    // Into another drawing (another presentation's scene), through the
    // same transfer file.
    Vrect* other = vr_New(nullptr);
    ASSERT_NE(other, nullptr);
    FILE* f = wclip_ReadBegin();
    ASSERT_NE(f, nullptr);
    Ll2List* list = nullptr;
    ASSERT_EQ(ve_LoadStream(f, other, &list), 0);
    wclip_End(f);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 1);
    ll2_destroy(list, nullptr, nullptr);
    EXPECT_EQ(other->objects->count, 1);
    vr_Destroy(other);
    // An empty clipboard: the label, nothing changes.
    glx_ClipboardClear();
    int n = Count();
    EXPECT_EQ(ve_CmdPaste(v), -1);
    EXPECT_STREQ(qve_LastActionLabel(), "QVE_PASTE");
    EXPECT_EQ(Count(), n);
    // A picture of another program becomes an image object of its size.
    pmap* pic = pmap_create(20, 10, 24, nullptr);
    ASSERT_NE(pic, nullptr);
    std::memset(pic->pixels, 90, size_t(pic->stride) * 10);
    FILE* w = wclip_WriteBegin();
    wclip_PutImage(pic);
    wclip_End(w);
    pmap_Free(pic);
    ASSERT_EQ(ve_CmdPaste(v), 0);
    DrawObject* im = ve_SelectionFirst(v);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->kind, OB_KIND_IMAGE);
    float b[4];
    Bounds(im, b);
    EXPECT_NEAR(b[2] - b[0], 20, 0.5);
    EXPECT_NEAR(b[3] - b[1], 10, 0.5);
    // A text becomes a text object.
    glx_ClipboardSetText(u"two\nlines");
    ASSERT_EQ(ve_CmdPaste(v), 0);
    EXPECT_EQ(ve_SelectionFirst(v)->kind, OB_KIND_TEXT);
    EXPECT_EQ(Count(), n + 2);
}

TEST_F(Tools, TextToolMakesAFrameOfTheClickOrTheDrag) {
    ve_SetTool(v, TOOL_TEXT, 0);
    Click(100, 100);   // no drag: a 100 x 25 frame at the press point
    ASSERT_EQ(Count(), 1);
    DrawObject* t = Last();
    ASSERT_EQ(t->kind, OB_KIND_TEXT);
    auto* d = static_cast<DocKindData*>(t->kind_data);
    float b[4];
    path_BBox(d->frame, b);
    EXPECT_FLOAT_EQ(b[0], 100);
    EXPECT_FLOAT_EQ(b[1], 100);
    EXPECT_FLOAT_EQ(b[2], 200);
    EXPECT_FLOAT_EQ(b[3], 125);
    EXPECT_EQ(d->doc_flags & 0x54u, 0x54u);
    EXPECT_EQ(t->attrs->render_attrs->fill_paint.kind, PAINT_HOLLOW);
    EXPECT_EQ(t->attrs->render_attrs->line_paint.kind, PAINT_HOLLOW);
    ve_ExitLayers(v);
    ve_SetTool(v, TOOL_TEXT, 0);
    Drag(300, 100, 420, 180);
    d = static_cast<DocKindData*>(Last()->kind_data);
    path_BBox(d->frame, b);
    EXPECT_NEAR(b[2] - b[0], 120, 0.5);
    EXPECT_NEAR(b[3] - b[1], 80, 0.5);
    ve_ExitLayers(v);
    ve_SetTool(v, 0, 0);
    // A text from a string: "a", newline, "b" is three characters.
    TextRecord* text = ve_TextFromString(u"a\nb");
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text->length, 3);
    txt_Free(text);
}

}  // namespace
