// Drawing as a user reaches it in the program's main window: the draw-tool
// panel opened from the Drawing menu and from its tool-bar button, each of
// its tools chosen by a press and release on the panel, and the shape drawn
// by a press, drag and release on the editor's drawing area; the line
// variants' ends drawn; the grid switched on from the grids and guides
// dialog of the Drawing menu, after which a new rectangle snaps to it;
// Drawing > Rotate... about each point it offers.
#include "program_fixture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_color.h"
#include "editor/ve_edit.h"
#include "editor/ve_notebook.h"
#include "editor/ve_pages.h"
#include "editor/ve_select.h"
#include "editor/ve_text.h"
#include "document/ft_filedlg.h"
#include "psinterp/psi_import.h"
#include "views/tool_goto.h"
#include "views/tool_background.h"
#include "views/tool_style.h"
#include "show/prn_job.h"
#include "views/toolpanel.h"
#include "shell/app_print.h"
#include "show/prn_pagesetup.h"
#include "text/txt_record.h"
#include "document/pres_model.h"

namespace {

using namespace progtest;

class DrawRoads : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        static bool ps = false;
        if (!ps) {
            ps = true;   // the shape library runs through the interpreter, as in the program
            psi_Init(+[]() -> const char* { return KV_BUILD_DIR_TEXT "/locale/C"; });
        }
    }
    void TearDown() override {
        tool_PanelShutdown();
        ProgramTest::TearDown();
    }
    Vrect* Drawing() { return p_->current_scene->drawing; }
    int Count() { return Drawing()->objects ? Drawing()->objects->count : 0; }
    DrawObject* Last() { return static_cast<DrawObject*>(Drawing()->objects->tail->data); }
    int Tool() { return ve_State(Drawing()) ? ve_State(Drawing())->tool : -1; }
    GlxMenu* Bar() { return glx_DialogGetMenuBar(w_); }

    // A press and release in the middle of a palette cell of the window, as
    // the user's mouse makes them.
    void ClickCell(GlxDialog* d, const char* palette, int row, int col) {
        GlxDialogItem* pal = glx_DialogFindItemNamed(d, palette);
        ASSERT_NE(pal, nullptr) << palette;
        GlxRect r;
        glx_ItemGetWindowRect(pal, &r);
        const int cw = r.w / glx_PaletteColumns(pal), ch = r.h / glx_PaletteRows(pal);
        GlxInputEvent e{};
        e.type = GLX_INPUT_BUTTON_DOWN;
        e.x = r.x + col * cw + cw / 2;
        e.y = r.y + row * ch + ch / 2;
        ASSERT_EQ(glx_WindowSimulateInput(&d->window, &e), 1);
        e.type = GLX_INPUT_BUTTON_UP;
        glx_WindowSimulateInput(&d->window, &e);
        glx_EventProcessPending();
    }

    // ---- the panel's menu palette, driven as in its own tests -------------------------------
    GlxDialogItem* Pal() { return glx_DialogFindItemNamed(tool_Panel(), "TOOLS"); }
    void Send(int type, int x, int y) {
        GlxInputEvent e{};
        e.type = type;
        e.item = Pal();
        e.x = x;
        e.y = y;
        glx_EventDeliverInput(&tool_Panel()->window, &e);
        glx_EventProcessPending();
    }
    static int CellX(int col) { return col * 28 + 14; }
    static int CellY(int row) { return 196 - (row * 28 + 14); }
    // A cell without variants: press and release on it.
    void ChooseCell(int row, int col) {
        Send(GLX_INPUT_BUTTON_DOWN, CellX(col), CellY(row));
        Send(GLX_INPUT_BUTTON_UP, CellX(col), CellY(row));
    }
    // A variant: press on the cell, slide into its sub-palette, release.
    void ChooseVariant(const char* sub_tag, int row, int col, int index) {
        Send(GLX_INPUT_BUTTON_DOWN, CellX(col), CellY(row));
        GlxDialogItem* sub = glx_DialogFindItemNamed(tool_Panel(), sub_tag);
        ASSERT_NE(sub, nullptr);
        GlxRect sr, pr;
        glx_ItemGetWindowRect(sub, &sr);
        glx_ItemGetWindowRect(Pal(), &pr);
        const int cols = glx_PaletteColumns(sub);
        const int x = sr.x - pr.x + (index % cols) * 28 + 14;
        const int y = sr.y - pr.y + sr.h - ((index / cols) * 28 + 14);
        Send(GLX_INPUT_DRAG, x, y);
        Send(GLX_INPUT_BUTTON_UP, x, y);
    }
    void OpenPanel() {
        ASSERT_TRUE(glx_MenuEntryIsEnabled(Bar(), glx_InternTag("DRAW_TOOLS")));
        ASSERT_TRUE(glx_MenuClickEntry(Bar(), glx_InternTag("DRAW_TOOLS")));
        glx_EventProcessPending();
        ASSERT_NE(tool_Panel(), nullptr);
        ASSERT_TRUE(glx_WindowIsOpen(&tool_Panel()->window));
    }
    GlxInputEvent Press(float x, float y) { return Ev(GLX_INPUT_BUTTON_DOWN, x, y); }
    GlxInputEvent Release(float x, float y) { return Ev(GLX_INPUT_BUTTON_UP, x, y); }
};

// Drawing > Draw Tools, and the tool bar's button, open the panel; both
// are there in the editor and the master view.
TEST_F(DrawRoads, ThePanelOpensFromTheDrawingMenuAndTheToolBar) {
    New(VIEW_KIND_EDITOR);
    GlxDialogItem* button = glx_DialogFindItemNamed(w_, "C_SC5");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(glx_ItemIsShown(button));
    ASSERT_EQ(glx_PaletteItemGetTag(button, 0, 0), glx_InternTag("DRAW_TOOLS"));
    EXPECT_TRUE(glx_PaletteItemIsEnabled(button, 0, 0));
    ClickCell(w_, "C_SC5", 0, 0);
    ASSERT_NE(tool_Panel(), nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&tool_Panel()->window));
    int row, col;
    EXPECT_FALSE(glx_PaletteGetSelection(button, &row, &col)) << "the button does not stay down";
    glx_DialogClose(tool_Panel());
    EXPECT_FALSE(glx_WindowIsOpen(&tool_Panel()->window));
    OpenPanel();
    // The master view has them too; the sorter has neither.
    ShowKind(VIEW_KIND_MASTER);
    EXPECT_TRUE(glx_MenuEntryIsEnabled(Bar(), glx_InternTag("DRAW_TOOLS")));
    EXPECT_TRUE(glx_ItemIsShown(glx_DialogFindItemNamed(w_, "C_SC5")));
    app_SetCurrentViewKind(VIEW_KIND_SORTER);
    app_DocWindow(p_, w_, VIEW_KIND_SORTER);
    app_ViewShow(p_, VIEW_KIND_SORTER);
    glx_EventProcessPending();
    EXPECT_LT(glx_MenuFindEntry(Bar(), glx_InternTag("DRAW_TOOLS")), 0);
    EXPECT_FALSE(glx_ItemIsShown(glx_DialogFindItemNamed(w_, "C_SC5")));
}

// Each creation tool of the panel, chosen on the panel and drawn on the
// area: the object of its kind and bounds, one undo step, and the panel
// back at the pointer.
TEST_F(DrawRoads, EachShapeToolDrawsFromThePanel) {
    New(VIEW_KIND_EDITOR);
    OpenPanel();
    enum Gesture { DRAG, CLICKS, FREEHAND, PEN };
    const struct Case {
        const char* what;
        const char* sub;   // null: a cell without variants
        int row, col, variant;
        int tool;
        Gesture gesture;
        int kind;
        float box[4];
        float tolerance;
    } cases[] = {
        {"rectangle", "RECTANGLES", 3, 1, 0, 7, DRAG, OB_KIND_PATH, {100, 100, 220, 160}, 1},
        {"rounded rectangle", "RECTANGLES", 3, 1, 1, 22, DRAG, OB_KIND_RRECT, {100, 100, 220, 160}, 1.5f},
        {"square", "RECTANGLES", 3, 1, 2, 10, DRAG, OB_KIND_PATH, {100, 100, 160, 160}, 1},
        {"rounded square", "RECTANGLES", 3, 1, 3, 23, DRAG, OB_KIND_RRECT, {100, 100, 160, 160}, 1.5f},
        {"ellipse", "ELLIPSIS", 4, 0, 1, 5, DRAG, OB_KIND_CIRCLE, {100, 100, 220, 160}, 1.5f},
        {"circle", "ELLIPSIS", 4, 0, 0, 4, DRAG, OB_KIND_CIRCLE, {100, 100, 160, 160}, 1.5f},
        {"line", "LINES", 1, 1, 0, 6, DRAG, OB_KIND_PATH, {100, 100, 220, 160}, 1},
        {"polyline", "POLYLINES", 2, 0, 0, 8, CLICKS, OB_KIND_PATH, {100, 100, 220, 160}, 1},
        {"smooth polyline", "POLYLINES", 2, 0, 1, 11, CLICKS, OB_KIND_PATH, {100, 100, 220, 160}, 20},
        {"polygon", "POLYGONS", 4, 1, 0, 9, CLICKS, OB_KIND_PATH, {100, 100, 220, 160}, 1},
        {"smooth polygon", "POLYGONS", 4, 1, 1, 12, CLICKS, OB_KIND_PATH, {100, 100, 220, 160}, 20},
        // The freehand curve is fitted through the points and may swing a
        // little past them.
        {"freehand", nullptr, 2, 1, 0, 14, FREEHAND, OB_KIND_PATH, {100, 100, 220, 160}, 8},
        // (Away from the last press, which a press at once on the same place
        // would make a double click.)
        {"pen", nullptr, 3, 0, 0, 13, PEN, OB_KIND_PATH, {130, 120, 250, 180}, 30},
        {"shape 5", "SHAPES", 5, 0, 4, 20, DRAG, OB_KIND_PATH, {100, 100, 220, 160}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sub) ChooseVariant(c.sub, c.row, c.col, c.variant);
        else ChooseCell(c.row, c.col);
        ASSERT_EQ(Tool(), c.tool);
        const int before = Count();
        const float x0 = c.box[0], y0 = c.box[1], x1 = c.box[2], y1 = c.box[3];
        switch (c.gesture) {
        case DRAG:
            // The square and circle tools keep the smaller side of the drag.
            if (c.tool == 10 || c.tool == 23 || c.tool == 4) Drag(x0, y0, x1, x1 - x0 + y0 + 30);
            else Drag(x0, y0, x1, y1);
            break;
        case CLICKS:
            Play({Press(x0, y0), Release(x0, y0), Press(x1, y0), Release(x1, y0), Press(x1, y1), Release(x1, y1),
                  Ev(GLX_INPUT_BUTTON_DOWN, x1, y1, 0, 2), Ev(GLX_INPUT_BUTTON_UP, x1, y1, 0, 2)});
            break;
        case FREEHAND: {
            std::vector<GlxInputEvent> s{Press(x0, y0)};
            for (int i = 1; i <= 12; i++)
                s.push_back(Ev(GLX_INPUT_DRAG, x0 + 10 * i, y0 + (y1 - y0) * float(i % 2 ? 1 : 0)));
            s.push_back(Release(x1, y0));
            Play(s);
            break;
        }
        case PEN:
            // A press and drag at each anchor; a double click at the last.
            Play({Press(x0, y0), Ev(GLX_INPUT_DRAG, x0 + 20, y0), Release(x0 + 20, y0), Press(x1, y0),
                  Ev(GLX_INPUT_DRAG, x1 + 20, y0 + 10), Release(x1 + 20, y0 + 10), Press(x1, y1), Release(x1, y1),
                  Ev(GLX_INPUT_BUTTON_DOWN, x1, y1, 0, 2), Ev(GLX_INPUT_BUTTON_UP, x1, y1, 0, 2)});
            break;
        }
        ASSERT_EQ(Count(), before + 1);
        DrawObject* o = Last();
        EXPECT_EQ(o->kind, c.kind);
        float b[4];
        ASSERT_EQ(ob_Bounds(o, b), 0);
        if (c.tool == 20) {
            // The library's shape, scaled into the dragged box.
            EXPECT_GE(b[0], x0 - 1);
            EXPECT_GE(b[1], y0 - 1);
            EXPECT_LE(b[2], x1 + 1);
            EXPECT_LE(b[3], y1 + 1);
            EXPECT_GT(b[2] - b[0], 30);
        } else {
            const float expect[4] = {x0, y0, c.gesture == FREEHAND ? x0 + 120 : x1,
                                     (c.tool == 10 || c.tool == 23 || c.tool == 4) ? y0 + (x1 - x0) : y1};
            for (int i = 0; i < 4; i++) EXPECT_NEAR(b[i], expect[i], c.tolerance) << i;
        }
        if (c.tool == 9) {
            PathRecord* path = ob_ModelPath(o);
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(path->elements[path->length - 1].type, PATH_CLOSEPATH);
        }
        // The panel goes back to the pointer after a creation.
        EXPECT_STREQ(tool_LastValidCell(), "POINTER");
        EXPECT_EQ(Tool(), 0);
        // One undo step takes it off again; redo brings it back.
        Command("UNDO");
        EXPECT_EQ(Count(), before);
        Command("REDO");
        EXPECT_EQ(Count(), before + 1);
    }
}

// The text, zoom, point-editing, rotation and shear cells reach the editor.
TEST_F(DrawRoads, TheOtherCellsReachTheEditor) {
    New(VIEW_KIND_EDITOR);
    OpenPanel();
    // Zoom in, then out, by clicks on the area; each time the area shows
    // the scene at the new scale (what a fresh draw of it shows).
    ChooseVariant("ZOOM_UNZOOM", 1, 0, 0);
    ASSERT_EQ(Tool(), 51);
    const float scale = std::fabs(View()->matrix[0]);
    Click(300, 300);
    const float zoomed = std::fabs(View()->matrix[0]);
    EXPECT_GT(zoomed, scale * 1.2f);
    EXPECT_EQ(Stale(), 0) << "zoomed in, the area shows the scale before";
    ChooseVariant("ZOOM_UNZOOM", 1, 0, 1);
    ASSERT_EQ(Tool(), 52);
    Click(300, 300);
    EXPECT_LT(std::fabs(View()->matrix[0]), zoomed / 1.2f);
    EXPECT_EQ(Stale(), 0) << "zoomed out, the area shows the scale before";
    Command("MB_FIT_TO_WINDOW");
    EXPECT_EQ(Stale(), 0) << "fitted, the area shows the scale before";
    // Rotation and shear are tools of the selection's handles.
    ChooseCell(6, 0);
    EXPECT_EQ(Tool(), 25);
    ChooseCell(6, 1);
    EXPECT_EQ(Tool(), 34);
    ChooseCell(0, 0);
    EXPECT_EQ(Tool(), 0);
    // A rounded rectangle, still selected after it is drawn, becomes a
    // path of the same place under point editing.
    ChooseVariant("RECTANGLES", 3, 1, 1);
    Drag(100, 100, 220, 160);
    DrawObject* rr = Last();
    ASSERT_EQ(rr->kind, OB_KIND_RRECT);
    ASSERT_TRUE(ve_IsSelected(Drawing(), rr));
    const int count = Count();
    ChooseCell(5, 1);
    EXPECT_EQ(Count(), count);
    DrawObject* path = Last();
    EXPECT_EQ(path->kind, OB_KIND_PATH);
    float b[4];
    ASSERT_EQ(ob_Bounds(path, b), 0);
    EXPECT_NEAR(b[0], 100, 1.5);
    EXPECT_NEAR(b[2], 220, 1.5);
    // The text tool: a drag makes a text frame being edited.
    ChooseCell(0, 1);
    const int texts = Count();
    Drag(100, 300, 300, 340);
    EXPECT_EQ(Count(), texts + 1);
    EXPECT_EQ(Last()->kind, OB_KIND_TEXT);
    ve_EndTextEdit();
}

// The text tool chosen again while the text it made is typed into (the
// tool goes back to the pointer after each object): a single click on the
// page then makes the next text there, which takes what is typed next.
// With the pointer, a click on the page only ends the typing.
TEST_F(DrawRoads, TheTextToolMakesTextAfterTextWithSingleClicks) {
    New(VIEW_KIND_EDITOR);
    OpenPanel();
    ChooseCell(0, 1);
    ASSERT_EQ(Tool(), TOOL_TEXT);
    const int before = Count();
    auto text_of = [](DrawObject* o) {
        TextRecord* t = o && o->kind == OB_KIND_TEXT ? static_cast<DocKindData*>(o->kind_data)->text : nullptr;
        if (!t || t->length <= 1) return std::string();
        std::u16string u(txt_GetChars(t, 0, t->length), size_t(t->length - 1));
        return glx_StringToStd(u.c_str());
    };
    Click(100, 300);
    ASSERT_EQ(Count(), before + 1);
    DrawObject* first = Last();
    Type("One");
    ASSERT_EQ(ve_EditedTextObject(Drawing()), first);
    // The text tool again, while "One" is being typed into: that text ends
    // and the tool is chosen (not the same text edited again).
    ChooseCell(0, 1);
    EXPECT_EQ(ve_EditedTextObject(Drawing()), nullptr);
    ASSERT_EQ(Tool(), TOOL_TEXT);
    Click(100, 420);
    ASSERT_EQ(Count(), before + 2) << "the second click made no text";
    DrawObject* second = Last();
    EXPECT_EQ(second->kind, OB_KIND_TEXT);
    EXPECT_EQ(ve_EditedTextObject(Drawing()), second);
    Type("Two");
    EXPECT_EQ(text_of(first), "One");
    EXPECT_EQ(text_of(second), "Two");
    float b[4];
    ASSERT_EQ(ob_Bounds(second, b), 0);
    EXPECT_NEAR(b[0], 100, 1.5);
    // The pointer's click on the page ends the typing and makes nothing.
    ChooseCell(0, 0);
    Click(500, 500);
    EXPECT_EQ(ve_EditedTextObject(Drawing()), nullptr);
    EXPECT_EQ(Count(), before + 2);
}

// Rotation and shear chosen on the panel act on the selection's handles:
// a corner dragged round turns the rectangle (its matrix a rotation), the
// top middle handle dragged sideways slants it (a shear).
TEST_F(DrawRoads, RotationAndShearFromThePanelTransformTheSelection) {
    New(VIEW_KIND_EDITOR);
    OpenPanel();
    const struct {
        const char* what;
        int col;   // on row 6
        int tool;
        float from[2], to[2];
    } cases[] = {{"rotate", 0, 25, {220, 100}, {200, 185}}, {"shear", 1, 34, {160, 100}, {200, 100}}};
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        ChooseVariant("RECTANGLES", 3, 1, 0);
        Drag(100, 100, 220, 160);
        DrawObject* r = Last();
        ASSERT_TRUE(ve_IsSelected(Drawing(), r));
        float before[4];
        ASSERT_EQ(ob_Bounds(r, before), 0);
        ChooseCell(6, c.col);
        ASSERT_EQ(Tool(), c.tool);
        Drag(c.from[0], c.from[1], c.to[0], c.to[1]);
        float b[4];
        ASSERT_EQ(ob_Bounds(r, b), 0);
        const float* m = r->matrix;
        const float det = m[0] * m[3] - m[1] * m[2];
        EXPECT_NEAR(det, 1, 0.05) << "area kept";
        if (c.tool == 25) {
            EXPECT_GT(std::fabs(m[1]), 0.2f) << "turned";
            EXPECT_NEAR(m[1], -m[2], 0.05);
        } else {
            EXPECT_GT(std::fabs(m[1]) + std::fabs(m[2]), 0.2f) << "slanted";
            EXPECT_LT(std::fabs(m[1]) * std::fabs(m[2]), 0.01f) << "one axis only";
        }
        EXPECT_GT(std::fabs(b[2] - b[0] - (before[2] - before[0])) + std::fabs(b[3] - b[1] - (before[3] - before[1])),
                  5);
        Command("UNDO");
        ASSERT_EQ(ob_Bounds(r, b), 0);
        for (int i = 0; i < 4; i++) EXPECT_NEAR(b[i], before[i], 0.5) << i;
        ChooseCell(0, 0);
    }
}

// A line variant with an arrow at its last point draws the line style
// page's marker: the head lies on the line (behind its end, not past it)
// and the hollow arrow is hollow.
TEST_F(DrawRoads, LineVariantsDrawTheLinePagesMarkers) {
    New(VIEW_KIND_EDITOR);
    OpenPanel();
    const struct {
        int variant;
        int page_marker;
        int32_t flags;
    } rows[] = {{7, 0, 0x14 | 0x2}, {9, 4, 0x54 | 0x1}, {14, 3, 0x44 | 0x3}, {16, 2, 0x34 | 0x2}, {20, 5, 0x64 | 0x3}};
    for (auto r : rows) {
        SCOPED_TRACE(r.variant);
        ChooseVariant("LINES", 1, 1, r.variant);
        Drag(100, 200, 200, 200);
        DrawObject* o = Last();
        int32_t flags = 0;
        const PathRecord* shape = nullptr;
        ASSERT_EQ(ob_GetAttr(o, int(AT_ARROW_FLAGS), &flags, int(AT_ARROW_PATH), &shape, 0), 0);
        EXPECT_EQ(flags, r.flags);
        ASSERT_NE(shape, nullptr);
        EXPECT_TRUE(path_Equal(shape, attr_LineEndShape(r.page_marker)));
    }
    // The hollow arrow at the end of a line 4 points wide, drawn: ink
    // behind the end, none past it, and a hole inside the head.
    ChooseVariant("LINES", 1, 1, 7);
    Drag(100, 200, 300, 200);
    DrawObject* o = Last();
    ASSERT_EQ(ob_SetAttrs(o, int(AT_LINE_WIDTH), 4.0, 0), 0);
    Scene* s = p_->current_scene;
    const int W = int(p_->page.width), H = int(p_->page.height);
    GlxImage* img = glx_ImageCreate(W, H, 24);
    ASSERT_EQ(ob_DrawSceneImage(p_, s, img), 0);
    auto ink = [&](float px, float py) {
        // The picture's rows count from the bottom.
        return (glx_ImagePixelRGB(img, int(px), H - 1 - int(py)) & 0xffffff) != 0xffffff;
    };
    EXPECT_TRUE(ink(297, 200.5f)) << "the tip";
    EXPECT_TRUE(ink(280.5f, 208.5f)) << "the head's outer band";
    EXPECT_FALSE(ink(280.5f, 205)) << "the hollow head is filled";
    EXPECT_FALSE(ink(306, 200.5f)) << "the head points past the line's end";
    EXPECT_FALSE(ink(280.5f, 215)) << "the head is wider than the marker";
    glx_ImageDestroy(img);
}

// A picture against the drawing of the line it stands for: the fewest
// pixels (of the picture's) whose ink differs from the scene drawn at
// `scale` pixels a point, with the picture's pixel `at` (y up) laid on the
// page point `page` and moved by up to two pixels each way.
int PictureMismatch(const GlxImage* picture, const float at[2], Presentation* p, Scene* s, const float page[2],
                    float scale) {
    const int W = int(p->page.width * scale), H = int(p->page.height * scale);
    GlxImage* img = glx_ImageCreate(W, H, 24);
    if (!img || ob_DrawSceneImage(p, s, img) != 0) return -1;
    auto dark = [](uint32_t c) { return ((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff) < 3 * 128; };
    // The scene's rows count from the bottom, as the picture's do.
    const int ox = int(std::lround(page[0] * scale - at[0])), oy = int(std::lround(H - page[1] * scale - at[1]));
    // Ink of one that lies more than a pixel away from any ink of the other
    // (the two rasterisers may differ by a pixel along an edge).
    auto ink_near = [&](bool in_picture, int x, int y, int sx, int sy) {
        for (int ny = -1; ny <= 1; ny++)
            for (int nx = -1; nx <= 1; nx++) {
                const uint32_t c = in_picture ? glx_ImagePixelRGB(picture, x + nx, y + ny)
                                              : glx_ImagePixelRGB(img, sx + nx, sy + ny);
                if (in_picture && (x + nx < 0 || y + ny < 0 || x + nx >= picture->width || y + ny >= picture->height))
                    continue;
                if (dark(c)) return true;
            }
        return false;
    };
    int best = picture->width * picture->height;
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++) {
            int n = 0;
            for (int y = 1; y + 1 < picture->height; y++)
                for (int x = 1; x + 1 < picture->width; x++) {
                    const int sx = ox + dx + x, sy = oy + dy + y;
                    if (dark(glx_ImagePixelRGB(picture, x, y)) && !ink_near(false, x, y, sx, sy)) n++;
                    if (dark(glx_ImagePixelRGB(img, sx, sy)) && !ink_near(true, x, y, sx, sy)) n++;
                }
            best = std::min(best, n);
        }
    glx_ImageDestroy(img);
    return best;
}

// Each line-end cell of the Line page shows the head a line gets from it:
// a line drawn on the page, given one point width and then each cell at
// its start through the page (a click on the toggle and on the cell),
// gets that cell's marker, and the scene drawn at the picture's scale
// shows around the line's start what the cell's picture shows; the
// picture of another cell does not match it.  The same for the line
// variants of the draw-tool panel and the lines they draw.
TEST_F(DrawRoads, LineEndPicturesShowTheHeadsLinesGet) {
    New(VIEW_KIND_EDITOR);
    OpenPanel();
    ChooseVariant("LINES", 1, 1, 0);
    const float scale = 1.5f;
    const float tip[2] = {100, 200};
    Drag(tip[0], tip[1], tip[0] + 26 / scale, tip[1]);
    DrawObject* o = Last();
    ASSERT_EQ(ve_SelectionFirst(Drawing()), o);
    Command("LINE_TOOLS");
    GlxDialog* d = attr_NotebookDialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&d->window));
    ClickCell(d, "LS_THICKNESS_PAL", 0, 1);   // one point
    GlxDialogItem* first = glx_DialogFindItemNamed(d, "LE_FIRSTENDING");
    ASSERT_NE(first, nullptr);
    {
        GlxRect r;
        glx_ItemGetWindowRect(first, &r);
        GlxInputEvent e{};
        e.type = GLX_INPUT_BUTTON_DOWN;
        e.x = r.x + 8;
        e.y = r.y + r.h / 2;
        glx_WindowSimulateInput(&d->window, &e);
        e.type = GLX_INPUT_BUTTON_UP;
        glx_WindowSimulateInput(&d->window, &e);
        glx_EventProcessPending();
    }
    ASSERT_TRUE(glx_ToggleGetValue(first));
    GlxDialogItem* ending = glx_DialogFindItemNamed(d, "LE_ENDING_PAL");
    ASSERT_NE(ending, nullptr);
    const float at[2] = {4, 8};
    std::vector<int> own(6), other(6);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        ClickCell(d, "LE_ENDING_PAL", 0, i);
        int32_t flags = 0;
        const PathRecord* shape = nullptr;
        ASSERT_EQ(ob_GetAttr(o, int(AT_ARROW_FLAGS), &flags, int(AT_ARROW_PATH), &shape, 0), 0);
        ASSERT_EQ(flags & 0x1, 0x1);
        ASSERT_NE(shape, nullptr);
        EXPECT_TRUE(path_Equal(shape, attr_LineEndShape(i)));
        const GlxImage* picture = glx_PaletteItemGetImage(ending, 0, i);
        ASSERT_NE(picture, nullptr);
        own[i] = PictureMismatch(picture, at, p_, p_->current_scene, tip, scale);
        if (i == 2) {
            // The open arrow: the line runs up to its notch, 2 behind the
            // tip, leaving no gap between the barbs.
            const int W = int(p_->page.width * scale), H = int(p_->page.height * scale);
            GlxImage* img = glx_ImageCreate(W, H, 24);
            ASSERT_EQ(ob_DrawSceneImage(p_, p_->current_scene, img), 0);
            for (float u : {2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f}) {
                bool ink = false;
                const int x = int(std::lround((tip[0] + u) * scale)), y = int(std::lround(H - tip[1] * scale));
                for (int dy = -2; dy <= 1; dy++) {
                    const uint32_t c = glx_ImagePixelRGB(img, x, y + dy);
                    ink = ink || ((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff) < 3 * 128;
                }
                EXPECT_TRUE(ink) << "ink on the line's axis " << u << " behind the tip";
            }
            glx_ImageDestroy(img);
        }
        other[i] = PictureMismatch(glx_PaletteItemGetImage(ending, 0, (i + 2) % 6), at, p_, p_->current_scene, tip,
                                   scale);
    }
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_GE(own[i], 0);
        EXPECT_LE(own[i], 2) << "the cell's picture is the head the line gets";
        EXPECT_GT(other[i], own[i] + 2) << "another cell's picture is not";
    }
    glx_DialogClose(d);
    // The panel's line variants: the line drawn up and to the right from
    // its first point, as the pictures run.
    GlxDialogItem* sub = glx_DialogFindItemNamed(tool_Panel(), "LINES");
    ASSERT_NE(sub, nullptr);
    const float from[2] = {3, 3};
    for (int a : {7, 9, 11, 14, 16, 20}) {
        SCOPED_TRACE(a);
        ChooseVariant("LINES", 1, 1, a);
        const float start[2] = {300, 300};
        Drag(start[0], start[1], start[0] + 14, start[1] - 14);
        DrawObject* line = Last();
        ASSERT_EQ(ob_SetAttrs(line, int(AT_LINE_WIDTH), 1.0, 0), 0);
        const int cols = glx_PaletteColumns(sub);
        const int mine = PictureMismatch(glx_PaletteItemGetImage(sub, a / cols, a % cols), from, p_,
                                         p_->current_scene, start, 1);
        const int b = a % 3 == 0 ? a + 1 : a - 1;   // the same marker at another end
        const int theirs = PictureMismatch(glx_PaletteItemGetImage(sub, b / cols, b % cols), from, p_,
                                           p_->current_scene, start, 1);
        EXPECT_LE(mine, 2);
        EXPECT_GT(theirs, mine + 2);
        Command("UNDO");
    }
}

// The rubber band on the screen: while a line is dragged, and while a
// polyline or a polygon waits for its next click, the screen shows the
// segment from the last point to the pointer, read from what the host
// shows while the editor waits for the next event; when the shape is made
// no band is left behind.
TEST_F(DrawRoads, TheRubberBandFollowsThePointerOnTheScreen) {
    New(VIEW_KIND_EDITOR);
    OpenPanel();
    glx_EventProcessPending();
    if (GlxImage* probe = glx_WindowScreenImage(&w_->window)) glx_ImageDestroy(probe);
    else GTEST_SKIP() << "the screen cannot be read here";
    // How many of five points along a segment (its inner part) show ink on
    // the screen, within a pixel.
    auto ink_along = [&](GlxImage* screen, float x0, float y0, float x1, float y1) {
        GlxRect wr;
        glx_ItemGetWindowRect(area_, &wr);
        int hits = 0;
        for (int i = 1; i <= 5; i++) {
            const float t = 0.2f + 0.12f * float(i);
            int x, y;
            AreaPoint(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, &x, &y);
            bool ink = false;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    const uint32_t c = glx_ImagePixelRGB(screen, wr.x + x + dx, wr.y + y + dy);
                    if (((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff) < 3 * 128) ink = true;
                }
            hits += ink;
        }
        return hits;
    };
    auto screen_ink = [&](float x0, float y0, float x1, float y1) {
        GlxImage* screen = glx_WindowScreenImage(&w_->window);
        if (!screen) return -1;
        const int n = ink_along(screen, x0, y0, x1, y1);
        glx_ImageDestroy(screen);
        return n;
    };
    const float A[2] = {150, 300}, Q1[2] = {330, 380}, Q2[2] = {420, 340};
    const struct Case {
        const char* what;
        const char* sub;
        int row, col;
        bool clicks;
    } cases[] = {{"line", "LINES", 1, 1, false}, {"polyline", "POLYLINES", 2, 0, true}, {"polygon", "POLYGONS", 4, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChooseVariant(c.sub, c.row, c.col, 0);
        ASSERT_EQ(screen_ink(A[0], A[1], Q1[0], Q1[1]), 0) << "the page is blank where the band will run";
        std::vector<GlxInputEvent> script;
        if (c.clicks) {
            // A press and release at the first vertex, the pointer moved
            // without a button, a click at the next vertex, a double click.
            script = {Press(A[0], A[1]), Release(A[0], A[1]), Ev(GLX_INPUT_MOTION, 250, 340),
                      Ev(GLX_INPUT_MOTION, Q1[0], Q1[1]), Ev(GLX_INPUT_MOTION, Q2[0], Q2[1]),
                      Press(Q2[0], Q2[1]),  Release(Q2[0], Q2[1]),
                      Ev(GLX_INPUT_BUTTON_DOWN, Q2[0], Q2[1], 0, 2), Ev(GLX_INPUT_BUTTON_UP, Q2[0], Q2[1], 0, 2)};
        } else {
            script = {Press(A[0], A[1]), Ev(GLX_INPUT_DRAG, 250, 340), Ev(GLX_INPUT_DRAG, Q1[0], Q1[1]),
                      Ev(GLX_INPUT_DRAG, Q2[0], Q2[1]), Release(Q2[0], Q2[1])};
        }
        // Read while the editor waits for the event after the pointer
        // reached Q1, and for the one after it reached Q2.
        const size_t at_q1 = c.clicks ? 4 : 3, at_q2 = at_q1 + 1;
        int band_q1 = -2, old_band = -2, band_q2 = -2;
        before_event_ = [&](size_t k) {
            if (k == at_q1) band_q1 = screen_ink(A[0], A[1], Q1[0], Q1[1]);
            if (k == at_q2) {
                old_band = screen_ink(A[0], A[1], Q1[0], Q1[1]);
                band_q2 = screen_ink(A[0], A[1], Q2[0], Q2[1]);
            }
        };
        const int before = Count();
        Play(script);
        before_event_ = nullptr;
        ASSERT_EQ(Count(), before + 1);
        EXPECT_EQ(band_q1, 5) << "the band from the first point to the pointer is on the screen";
        EXPECT_EQ(band_q2, 5) << "the band follows the pointer";
        EXPECT_EQ(old_band, 0) << "the band left where the pointer was is gone";
        // The shape made, the band is gone: only the new shape's own line
        // (A to Q2) is drawn.
        EXPECT_EQ(screen_ink(A[0], A[1], Q1[0], Q1[1]), 0);
        Command("UNDO");
        ASSERT_EQ(Count(), before);
    }
}

// The print draws each line end as the screen does: lines drawn with the
// panel's arrow variants, at two widths and in two directions, printed
// (the print job's PostScript, rendered by Ghostscript) and drawn (the
// scene's picture) agree pixel for pixel around every head, up to the
// two rasterisers' edges.
TEST_F(DrawRoads, ArrowheadsPrintAsTheScreenDrawsThem) {
    if (std::system("gs -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "Ghostscript is not installed";
    New(VIEW_KIND_EDITOR);
    OpenPanel();
    struct Line {
        int variant;
        float x0, y0, x1, y1, width;
    } lines[] = {{7, 100, 150, 300, 150, 1},  {7, 100, 250, 300, 350, 4}, {9, 400, 150, 600, 150, 1},
                 {14, 400, 300, 600, 220, 3}, {16, 650, 120, 650, 300, 1}, {20, 120, 450, 320, 500, 2}};
    for (const Line& l : lines) {
        ChooseVariant("LINES", 1, 1, l.variant);
        Drag(l.x0, l.y0, l.x1, l.y1);
        ASSERT_EQ(ob_SetAttrs(Last(), int(AT_LINE_WIDTH), double(l.width), 0), 0);
    }
    Scene* s = p_->current_scene;
    const int W = int(p_->page.width), H = int(p_->page.height);
    GlxImage* screen = glx_ImageCreate(W, H, 24);
    ASSERT_EQ(ob_DrawSceneImage(p_, s, screen), 0);
    char dir[] = "/tmp/kv-arrows-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string ps = std::string(dir) + "/scene.ps", raw = std::string(dir) + "/raw.ppm",
                      ppm = std::string(dir) + "/page.ppm";
    FILE* f = std::fopen(ps.c_str(), "w");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(prn_PrintToStream(p_, f), 0);
    std::fclose(f);
    // The paper is the page turned a quarter: turned back, Ghostscript's
    // picture lies over the scene's.
    ASSERT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -sOutputFile=" + raw + " " + ps +
                           " && convert " + raw + " -rotate 90 " + ppm)
                              .c_str()),
              0);
    FILE* in = std::fopen(ppm.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // The header's numbers, past comment lines.
    auto number = [&] {
        int c = std::fgetc(in);
        while (c == '#' || std::isspace(c)) {
            if (c == '#')
                while (c != '\n' && c != EOF) c = std::fgetc(in);
            c = std::fgetc(in);
        }
        int v = 0;
        for (; c >= '0' && c <= '9'; c = std::fgetc(in)) v = v * 10 + (c - '0');
        return v;   // the one blank after the number is read
    };
    ASSERT_EQ(std::fgetc(in), 'P');
    ASSERT_EQ(std::fgetc(in), '6');
    const int pw = number(), ph = number(), maxv = number();
    ASSERT_EQ(maxv, 255);
    std::vector<unsigned char> paper(size_t(pw) * ph * 3);
    ASSERT_EQ(std::fread(paper.data(), 1, paper.size(), in), paper.size());
    std::fclose(in);
    ASSERT_EQ(pw, W);
    ASSERT_EQ(ph, H);
    auto printed = [&](int x, int y) {   // y: rows from the top
        if (x < 0 || y < 0 || x >= W || y >= H) return false;
        const unsigned char* px = &paper[(size_t(y) * W + x) * 3];
        return px[0] + px[1] + px[2] < 3 * 128;
    };
    auto shown = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= W || y >= H) return false;
        uint32_t c = glx_ImagePixelRGB(screen, x, H - 1 - y);   // the picture's rows count from the bottom
        return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 128;
    };
    auto near = [](auto ink, int x, int y) {
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                if (ink(x + dx, y + dy)) return true;
        return false;
    };
    // Around every end of every line: ink on one side with none near it on
    // the other is a difference.
    for (const Line& l : lines) {
        for (int end = 0; end < 2; end++) {
            SCOPED_TRACE(std::to_string(l.variant) + (end ? " end" : " start"));
            const int cx = int(end ? l.x1 : l.x0), cy = int(end ? l.y1 : l.y0);
            const int r = int(12 * std::max(1.0f, l.width)) + 4;
            int ink = 0, differ = 0;
            for (int y = cy - r; y <= cy + r; y++)
                for (int x = cx - r; x <= cx + r; x++) {
                    const bool a = shown(x, y), b = printed(x, y);
                    ink += a ? 1 : 0;
                    if ((a && !near(printed, x, y)) || (b && !near(shown, x, y))) differ++;
                }
            EXPECT_GT(ink, 0);
            EXPECT_LE(differ, ink / 20 + 2) << differ << " of " << ink << " pixels differ; " << dir;
        }
    }
    glx_ImageDestroy(screen);
    std::remove(ps.c_str());
    std::remove(raw.c_str());
    std::remove(ppm.c_str());
    ::rmdir(dir);
}

// Scene 0 typed into the go-to dialog over the editor leaves the
// presentation without a current scene; the editor draws it so and the
// next command brings a scene back.
TEST_F(DrawRoads, GoingToSceneZeroLeavesTheEditorWithoutAScene) {
    New(VIEW_KIND_EDITOR);
    Command("C_ADDSLIDE");
    ASSERT_EQ(pres_SceneCount(p_), 2);
    ASSERT_TRUE(glx_MenuClickEntry(Bar(), glx_InternTag("C_MB_PRE_GOTO")));
    glx_EventProcessPending();
    GlxConfirm* go = tool_GotoDialog();
    ASSERT_NE(go, nullptr);
    GlxDialogItem* field = glx_DialogFindItemNamed(&go->dialog, "GOTO_SL_NUM");
    glx_TextItemSetTextNative(field, "");
    glx_TextItemType(field, "0");
    glx_ItemClick(glx_DialogFindItemNamed(&go->dialog, "APPLY"));
    glx_EventProcessPending();
    EXPECT_EQ(pres_CurrentScene(p_), nullptr);
    glx_ItemInvalidate(area_);
    glx_EventProcessPending();
    Command("E_NX_LAST");
    glx_EventProcessPending();
    ASSERT_NE(pres_CurrentScene(p_), nullptr);
    EXPECT_EQ(pres_CurrentScene(p_)->number, 2);
    glx_WindowClose(&go->dialog.window);
}

// The entries added for commands that had none, each clicked in its menu:
// Presentation > Set Title Master, Re-apply Style and Background...,
// File > Load Palette... and Save Palette..., Drawing > Edit Object.
TEST_F(DrawRoads, TheNewMenuEntriesDoTheirJobs) {
    New(VIEW_KIND_EDITOR);
    Command("C_ADDSLIDE");
    viewstest::SetText(p_->current_scene->title, "The new look");
    StyleSheet* ss = p_->style->sheet;
    Scene* before = ss->title_master;
    const int groups = p_->journal->closed;
    ASSERT_TRUE(glx_MenuClickEntry(Bar(), glx_InternTag("C_MB_SET_TEMPLATE")));
    glx_EventProcessPending();
    ASSERT_NE(ss->title_master, before);
    EXPECT_EQ(Text(ss->title_master->title), "The new look");
    EXPECT_EQ(p_->journal->closed, groups + 1);
    // Re-apply announces the style anew (31/81).
    static int restyled;
    restyled = 0;
    EventHandler h[1] = {{0, 0, 31, 81, nullptr, nullptr}};
    evt_register(h, 1, [](EventRecord*) {
        restyled++;
        return 1;
    });
    ASSERT_TRUE(glx_MenuClickEntry(Bar(), glx_InternTag("C_MB_REAPPLY")));
    glx_EventProcessPending();
    evt_unregister(h, 1);
    EXPECT_EQ(restyled, 1);
    ASSERT_TRUE(glx_MenuClickEntry(Bar(), glx_InternTag("C_MB_PRE_EDIT")));
    glx_EventProcessPending();
    ASSERT_NE(tool_BackgroundDialog(), nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&tool_BackgroundDialog()->window));
    glx_DialogClose(tool_BackgroundDialog());
    // The open dialog in its palette mode.
    ASSERT_TRUE(glx_MenuClickEntry(Bar(), glx_InternTag("LOAD_COLOR")));
    glx_EventProcessPending();
    ASSERT_NE(ft_OpenDialog(), nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&ft_OpenDialog()->window));
    EXPECT_EQ(ft_CurrentOpenMode(), ft_OpenModeForCommand("LOAD_COLOR"));
    ft_OpenDialogCancel();
    // The save-as dialog runs until it is answered: seen open, cancelled.
    static bool seen;
    seen = false;
    kvt::When("the save-as dialog is open", [] { return ft_SaveAsDialog() && glx_WindowIsOpen(&ft_SaveAsDialog()->window); },
              [] {
                  seen = true;
                  ft_SaveAsDialogCancel();
              });
    ASSERT_TRUE(glx_MenuClickEntry(Bar(), glx_InternTag("SAVE_COLOR")));
    glx_EventProcessPending();
    EXPECT_TRUE(seen);
    // Drawing > Edit Object: a rounded rectangle drawn and still selected
    // becomes a path for point editing.
    OpenPanel();
    ChooseVariant("RECTANGLES", 3, 1, 1);
    Drag(100, 100, 220, 160);
    ASSERT_EQ(Last()->kind, OB_KIND_RRECT);
    ASSERT_TRUE(glx_MenuClickEntry(Bar(), glx_InternTag("C_MB_DRW_EDTO")));
    glx_EventProcessPending();
    EXPECT_EQ(Last()->kind, OB_KIND_PATH);
}

// Drawing > Fill..., the image section: pictures come from files; the kit
// has no image editor, so none is offered.
TEST_F(DrawRoads, TheImageSectionOffersNoImageEditor) {
    New(VIEW_KIND_EDITOR);
    ASSERT_TRUE(glx_MenuClickEntry(Bar(), glx_InternTag("C_MB_DRW_FILL")));
    glx_EventProcessPending();
    attr_NotebookShowPageNamed("FILL_IMAGE_CONTAINER");
    glx_EventProcessPending();
    GlxDialogItem* file = attr_Find("FI_FIND_FILE");
    GlxDialogItem* edit = attr_Find("FI_EDIT_IMAGE");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(glx_ItemIsShown(file));
    EXPECT_FALSE(glx_ItemIsShown(edit));
    EXPECT_FALSE(glx_DialogItemIsActive(edit));
}

// Drawing > Grids and Guides...: the snap switch and Apply; a rectangle
// drawn next has its corners on the grid (0.25 inch = 18 points).
TEST_F(DrawRoads, TheGridSwitchedOnFromTheDrawingMenuSnapsNewShapes) {
    New(VIEW_KIND_EDITOR);
    OpenPanel();
    // Without the grid the rectangle is where the pointer went.
    ChooseVariant("RECTANGLES", 3, 1, 0);
    Drag(111, 105, 213, 165);
    float b[4];
    ASSERT_EQ(ob_Bounds(Last(), b), 0);
    EXPECT_NEAR(b[0], 111, 0.6);
    EXPECT_NEAR(b[1], 105, 0.6);
    ASSERT_TRUE(glx_MenuEntryIsEnabled(Bar(), glx_InternTag("GRIDS_GUIDES")));
    ASSERT_TRUE(glx_MenuClickEntry(Bar(), glx_InternTag("GRIDS_GUIDES")));
    glx_EventProcessPending();
    GlxConfirm* grids = attr_GridsDialog();
    ASSERT_NE(grids, nullptr);
    GlxDialog* gd = &grids->dialog;
    ASSERT_TRUE(glx_WindowIsOpen(&gd->window));
    // Clicks on "Show grid" and on the "Snap to grid" switch, then Apply.
    auto click = [&](const char* tag) {
        GlxDialogItem* it = glx_DialogFindItemNamed(gd, tag);
        ASSERT_NE(it, nullptr) << tag;
        GlxRect r;
        glx_ItemGetWindowRect(it, &r);
        GlxInputEvent e{};
        e.type = GLX_INPUT_BUTTON_DOWN;
        e.x = r.x + 10;
        e.y = r.y + r.h / 2;
        ASSERT_EQ(glx_WindowSimulateInput(&gd->window, &e), 1);
        e.type = GLX_INPUT_BUTTON_UP;
        glx_WindowSimulateInput(&gd->window, &e);
        glx_EventProcessPending();
    };
    // Every label and switch of the dialog shows its whole text.
    for (size_t i = 0; i < gd->items.count; i++) {
        auto* it = reinterpret_cast<GlxDialogItem*>(gd->items.items[i]);
        if (glx_ObjectIsA(&it->object, glx_LabelClass) || glx_ObjectIsA(&it->object, glx_ToggleClass)) {
            EXPECT_TRUE(glx_ItemTitleFits(it)) << glx_TagName(it->object.tag) << " is cut off";
        }
    }
    GlxImage* before = glx_ImageCopy(glx_ItemBackingImage(area_));
    click("SHOW_GRID");
    click("SNAP_TO_GRID");
    ASSERT_TRUE(glx_ToggleGetValue(glx_DialogFindItemNamed(gd, "SNAP_TO_GRID")));
    glx_ConfirmPress(grids, GLX_CONFIRM_APPLY);
    glx_EventProcessPending();
    EXPECT_TRUE(Drawing()->flags & VE_SNAP_GRID);
    EXPECT_EQ(qve_ViewSettingsOf(p_, QVE_VIEW_EDITOR)->grid_flags, 3);
    // The grid shows at once: dots one inch apart all over the area (two
    // pixels each), without waiting for another repaint.
    const GlxImage* now = glx_ItemBackingImage(area_);
    int dots = 0;
    for (int y = 0; y < now->height; y++)
        for (int x = 0; x < now->width; x++) dots += glx_ImagePixelRGB(before, x, y) != glx_ImagePixelRGB(now, x, y);
    EXPECT_GE(dots, 2 * 8 * 6) << "the grid is not shown";
    glx_ImageDestroy(before);
    ChooseVariant("RECTANGLES", 3, 1, 0);
    Drag(111, 105, 213, 165);
    ASSERT_EQ(ob_Bounds(Last(), b), 0);
    EXPECT_NEAR(b[0], 108, 0.6);
    EXPECT_NEAR(b[1], 108, 0.6);
    EXPECT_NEAR(b[2], 216, 0.6);
    EXPECT_NEAR(b[3], 162, 0.6);
    glx_DialogClose(gd);
}

// A dark style (the shipped Navy) on a presentation: the texts take its
// light text colour at once.  A bullet typed before the style was applied
// and its mark turn light; a new text object and a new bullet chart are
// typed into a band that contrasts with the text, and afterwards show
// light text on the navy page; no black mark or text is left anywhere.
TEST_F(DrawRoads, ADarkStylesTextsAreSeenWhileTypedAndAfter) {
    New(VIEW_KIND_EDITOR);
    auto rgb = [](const ColorValue* c) {
        int r = -1, g = -1, b = -1;
        if (!c || pres_ColorToRGB(c, &r, &g, &b) != 0) return -1;
        return r << 16 | g << 8 | b;
    };
    auto lum = [](uint32_t c) { return 0.298 * ((c >> 16) & 0xFF) + 0.584 * ((c >> 8) & 0xFF) + 0.114 * (c & 0xFF); };
    // The pixels of an object's box as the area shows them now.
    struct Box {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
    };
    auto shot = [&](DrawObject* o) {
        glx_EventProcessPending();
        float b[4];
        Box out;
        if (ob_Bounds(o, b) != 0) return out;
        int x0, y0, x1, y1;
        AreaPoint(b[0], b[1], &x0, &y0);
        AreaPoint(b[2], b[3], &x1, &y1);
        GlxRect ar;
        glx_ItemGetWindowRect(area_, &ar);
        GlxImage* img = glx_WindowSnapshot(&w_->window);
        const int left = std::min(x0, x1) + 2, right = std::max(x0, x1) - 2;
        const int bottom = std::min(y0, y1) + 2, top = std::max(y0, y1) - 2;
        out.w = std::max(0, right - left);
        out.h = std::max(0, top - bottom);
        for (int y = 0; y < out.h; y++)   // rows from the box's top
            for (int x = 0; x < out.w; x++) out.px.push_back(glx_ImagePixelRGB(img, ar.x + left + x, ar.y + top - y));
        glx_ImageDestroy(img);
        return out;
    };
    auto count = [](const Box& b, auto pred) {
        int n = 0;
        for (uint32_t c : b.px) n += pred(c) ? 1 : 0;
        return n;
    };
    auto black = [](uint32_t c) { return ((c >> 16) & 0xFF) < 12 && ((c >> 8) & 0xFF) < 12 && (c & 0xFF) < 12; };

    // A bullet typed in the default style.
    Command("ADD_BULLET");
    DrawObject* chart = Last();
    ASSERT_EQ(chart->kind, OB_KIND_BCHART);
    SceneChart* bullets = p_->current_scene->charts ? static_cast<SceneChart*>(p_->current_scene->charts->tail->data) : nullptr;
    ASSERT_NE(bullets, nullptr);
    ASSERT_EQ(bullets->kind, CHART_BULLETS);
    auto* first = static_cast<Bullet*>(static_cast<Ll2List*>(bullets->content)->head->data);
    float c[4];
    ASSERT_EQ(ob_Bounds(chart, c), 0);
    DoubleClick(c[0] + 60, c[1] + 12);
    Type("Early");
    Click(700, 560);   // the editing ends, the chart stays selected
    Click(700, 560);   // nothing selected
    ASSERT_EQ(Text(first->text), "Early");

    // Presentation > Style..., Navy, OK.
    Command("C_MB_PRE_STYL");
    GlxChar* navy = glx_StringFromNative(KV_BUILD_DIR_TEXT "/styles/navy.zst");
    ASSERT_EQ(tool_StyleConfirm(STYLE_DIALOG_APPLY, navy), 1);
    glx_StringFree(navy);
    const int light = 0xEBF0FA;   // the Navy style's text colour
    ASSERT_EQ(rgb(&p_->style->sheet->palette->scheme[3]), light);
    EXPECT_EQ(rgb(&txt_CharAttrsAt(first->text, 0, nullptr)->color), light) << "the bullet typed before";
    EXPECT_EQ(rgb(txt_ParaAttrsAt(first->text, 0, nullptr)->label_color), light) << "its mark";
    glx_ItemInvalidate(area_);
    Box after_style = shot(chart);
    ASSERT_GT(after_style.w * after_style.h, 0);
    EXPECT_GT(count(after_style, [&](uint32_t px) { return lum(px) > 160; }), 30) << "light text on the page";
    EXPECT_EQ(count(after_style, black), 0) << "no black mark or text";

    // A new text object, typed with the text tool.
    OpenPanel();
    ChooseCell(0, 1);
    Drag(100, 330, 400, 380);
    DrawObject* text = Last();
    ASSERT_EQ(text->kind, OB_KIND_TEXT);
    Type("Typed HHH");
    Box typing = shot(text);
    ASSERT_GT(typing.w * typing.h, 0);
    const uint32_t band = typing.at(typing.w - 3, typing.h - 3);   // the band's own colour, away from the text
    EXPECT_GT(count(typing, [&](uint32_t px) { return std::fabs(lum(px) - lum(band)) > 100; }), 30)
        << "the typed text contrasts with the editing band";
    Click(700, 560);
    ASSERT_EQ(ve_EditedTextObject(Drawing()), nullptr);
    TextRecord* typed = static_cast<DocKindData*>(text->kind_data)->text;
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(rgb(&txt_CharAttrsAt(typed, 0, nullptr)->color), light) << "the new text's colour";
    Box shown = shot(text);
    EXPECT_GT(count(shown, [&](uint32_t px) { return lum(px) > 160; }), 30) << "light text on the page at once";
    EXPECT_EQ(count(shown, black), 0);

    // A new bullet chart: its band while typed, its mark and text after.
    ChooseCell(0, 0);
    Command("ADD_BULLET");
    DrawObject* chart2 = Last();
    ASSERT_EQ(chart2->kind, OB_KIND_BCHART);
    ASSERT_NE(chart2, chart);
    ASSERT_EQ(ob_Bounds(chart2, c), 0);
    DoubleClick(c[0] + 60, c[1] + 12);
    Type("Later HHH");
    Box typing2 = shot(chart2);
    ASSERT_GT(typing2.w * typing2.h, 0);
    const uint32_t band2 = typing2.at(typing2.w - 3, typing2.h - 3);
    EXPECT_GT(count(typing2, [&](uint32_t px) { return std::fabs(lum(px) - lum(band2)) > 100; }), 30)
        << "the typed bullet contrasts with the editing band";
    Click(700, 560);
    SceneChart* bullets2 = static_cast<SceneChart*>(p_->current_scene->charts->tail->data);
    auto* later = static_cast<Bullet*>(static_cast<Ll2List*>(bullets2->content)->head->data);
    EXPECT_EQ(rgb(&txt_CharAttrsAt(later->text, 0, nullptr)->color), light);
    EXPECT_EQ(rgb(txt_ParaAttrsAt(later->text, 0, nullptr)->label_color), light) << "the new mark";
    Box shown2 = shot(chart2);
    EXPECT_GT(count(shown2, [&](uint32_t px) { return lum(px) > 160; }), 30);
    EXPECT_EQ(count(shown2, black), 0);
}

// Shapes drawn on a dark style are drawn in the style's text colour, not
// in the built-in black that does not show on it; on the default style,
// whose text is black, they stay black.
TEST_F(DrawRoads, NewShapesOnADarkStyleTakeItsTextColour) {
    New(VIEW_KIND_EDITOR);
    auto line_rgb = [](DrawObject* o) {
        int32_t kind = -2;
        ColorValue c{};
        ob_GetAttr(o, int(AT_LINE_KIND), &kind, int(AT_LINE_COLOR), &c, 0);
        int r = -1, g = -1, b = -1;
        if (kind != PAINT_SOLID || pres_ColorToRGB(&c, &r, &g, &b) != 0) return -1;
        return r << 16 | g << 8 | b;
    };
    OpenPanel();
    ChooseVariant("RECTANGLES", 3, 1, 0);
    Drag(100, 100, 220, 160);
    DrawObject* before = Last();
    ASSERT_EQ(before->kind, OB_KIND_PATH);
    EXPECT_EQ(line_rgb(before), 0) << "black on the default style";

    // Presentation > Style..., Navy, OK.
    Command("C_MB_PRE_STYL");
    GlxChar* navy = glx_StringFromNative(KV_BUILD_DIR_TEXT "/styles/navy.zst");
    ASSERT_EQ(tool_StyleConfirm(STYLE_DIALOG_APPLY, navy), 1);
    glx_StringFree(navy);
    const int light = 0xEBF0FA;   // the Navy style's text colour
    const struct {
        const char* what;
        const char* sub;
        int row, col, variant;
        float box[4];
    } cases[] = {
        {"rectangle", "RECTANGLES", 3, 1, 0, {100, 300, 220, 360}},
        {"ellipse", "ELLIPSIS", 4, 0, 1, {300, 300, 420, 360}},
        {"line", "LINES", 1, 1, 0, {450, 300, 560, 360}},
    };
    OpenPanel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChooseVariant(c.sub, c.row, c.col, c.variant);
        const int n = Count();
        Drag(c.box[0], c.box[1], c.box[2], c.box[3]);
        ASSERT_EQ(Count(), n + 1);
        EXPECT_EQ(line_rgb(Last()), light);
    }
    EXPECT_EQ(line_rgb(before), 0) << "a shape drawn before keeps its colour";
}

// Drawing > Rotate... turns the selection about the point its "About"
// choice names, as the user sees it on the screen: a rectangle turned 90
// degrees keeps that point of its box (a corner, or the centre, which is
// the dialog's first choice) where it was in the drawing area.
TEST_F(DrawRoads, RotateByNumberTurnsAboutThePointItsChoiceNames) {
    New(VIEW_KIND_EDITOR);
    OpenPanel();
    struct Case {
        const char* choice;
        float fx, fy;   // the point of the box kept, from its left and top (0..1)
    } cases[] = {{"Centre", 0.5f, 0.5f},
                 {"Top left", 0, 0},
                 {"Top right", 1, 0},
                 {"Bottom left", 0, 1},
                 {"Bottom right", 1, 1}};
    // The fixed point of the change from one matrix to the other, in page points.
    auto fixed_point = [](const float* m0, const float* m1, float* px, float* py) {
        const double det0 = double(m0[0]) * m0[3] - double(m0[1]) * m0[2];
        const double i0[6] = {m0[3] / det0, -m0[1] / det0, -m0[2] / det0, m0[0] / det0,
                              (m0[2] * double(m0[5]) - m0[3] * double(m0[4])) / det0,
                              (m0[1] * double(m0[4]) - m0[0] * double(m0[5])) / det0};
        // T = m1 after the inverse of m0: x' = a x + c y + tx, y' = b x + d y + ty.
        const double a = m1[0] * i0[0] + m1[2] * i0[1], b = m1[1] * i0[0] + m1[3] * i0[1];
        const double c = m1[0] * i0[2] + m1[2] * i0[3], d = m1[1] * i0[2] + m1[3] * i0[3];
        const double tx = m1[0] * i0[4] + m1[2] * i0[5] + m1[4], ty = m1[1] * i0[4] + m1[3] * i0[5] + m1[5];
        // (I - A) p = t
        const double e = (1 - a) * (1 - d) - b * c;
        *px = float(((1 - d) * tx + c * ty) / e);
        *py = float((b * tx + (1 - a) * ty) / e);
    };
    bool first = true;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.choice);
        ChooseVariant("RECTANGLES", 3, 1, 0);
        Drag(150, 150, 270, 210);
        DrawObject* r = Last();
        ASSERT_TRUE(ve_IsSelected(Drawing(), r));
        float box[4];
        ASSERT_EQ(ob_Bounds(r, box), 0);
        float m0[6];
        std::memcpy(m0, r->matrix, sizeof m0);
        ASSERT_TRUE(glx_MenuClickEntry(Bar(), glx_InternTag("C_MB_DRW_ROTA")));
        glx_EventProcessPending();
        GlxConfirm* dlg = attr_RotateDialog();
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(glx_WindowIsOpen(&dlg->dialog.window));
        GlxDialogItem* around = glx_DialogFindItemNamed(&dlg->dialog, "RO_AROUND");
        ASSERT_NE(around, nullptr);
        int row = -1;
        for (int i = 0; i < glx_ListCount(around); i++) {
            GlxChar* t = glx_ListGetString(around, i);
            if (t && glx_StringToStd(t) == k.choice) row = i;
            glx_StringFree(t);
        }
        ASSERT_GE(row, 0) << "the dialog offers the choice";
        if (first) {
            EXPECT_EQ(glx_ListGetSelection(around), row) << "the centre is chosen at first";
        }
        first = false;
        glx_ListSetSelection(around, row);
        glx_TextItemSetTextNative(glx_DialogFindItemNamed(&dlg->dialog, "RO_ANGLE"), "90");
        glx_ItemClick(glx_DialogFindItemNamed(&dlg->dialog, "OK"));
        glx_EventProcessPending();
        ASSERT_GT(std::fabs(r->matrix[1]), 0.9f) << "turned a quarter";
        float px, py;
        fixed_point(m0, r->matrix, &px, &py);
        // Both in the area's pixels: the box's corners as shown, and the
        // point that stayed.
        int ax0, ay0, ax1, ay1, qx, qy;
        AreaPoint(box[0], box[1], &ax0, &ay0);
        AreaPoint(box[2], box[3], &ax1, &ay1);
        AreaPoint(px, py, &qx, &qy);
        const float left = std::min(ax0, ax1), right = std::max(ax0, ax1);
        const float top = std::max(ay0, ay1), bottom = std::min(ay0, ay1);   // the area's y runs up
        EXPECT_NEAR(qx, left + k.fx * (right - left), 2);
        EXPECT_NEAR(qy, top - k.fy * (top - bottom), 2);
        Command("C_MB_EDT_CLER");
    }
}

}  // namespace

// The attributes notebook is built when it is first wanted, and its pages
// then show the selection as it is at that moment: a line 4 points wide drawn and selected, Drawing > Fill... opens
// the notebook, and its Line page shows the width 4 among the widths.
TEST_F(DrawRoads, TheNotebookBuiltOnFirstUseShowsTheSelectionsAttributes) {
    New(VIEW_KIND_EDITOR);
    OpenPanel();
    ChooseVariant("LINES", 1, 1, 7);
    Drag(100, 200, 300, 200);
    DrawObject* o = Last();
    ASSERT_EQ(ob_SetAttrs(o, int(AT_LINE_WIDTH), 4.0, 0), 0);
    // Chosen again with the pointer (a notebook built earlier in this
    // process hears the selection then).
    ChooseCell(0, 0);
    Click(500, 500);
    Click(200, 200);
    ASSERT_EQ(ve_SelectionFirst(Drawing()), o);
    Command("C_MB_DRW_FILL");
    GlxDialog* d = attr_NotebookDialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&d->window));
    GlxDialogItem* nb = attr_NotebookItem();
    int line = -1;
    for (int i = 0; i < glx_NotebookPageCount(nb); i++)
        if (glx_NotebookPageAt(nb, i)->object.tag == glx_InternTag("LS_CONTAINER")) line = i;
    ASSERT_GE(line, 0);
    glx_NotebookShowPage(nb, line);   // the tab's click
    glx_EventProcessPending();
    GlxDialogItem* widths = glx_DialogFindItemNamed(d, "LS_THICKNESS_PAL");
    ASSERT_NE(widths, nullptr);
    EXPECT_TRUE(glx_ItemIsShown(widths));
    EXPECT_EQ(attr_PaletteSelectedIndex(widths), 3) << "the line's width, 4";
    glx_DialogClose(d);
}

// File > New makes the same first scene whatever was done to another
// presentation: after Presentation > Set Title Master and File > Page
// Setup > Portrait on one, the new one's title, subtitle and footer lie
// where those of a new presentation made before lie, inside its margins.
TEST_F(DrawRoads, ANewPresentationIsLaidOutOnItsOwnPage) {
    app_PrintInit();
    New(VIEW_KIND_EDITOR);
    auto placeholders = [](Presentation* q) {
        std::vector<std::vector<float>> out;
        Scene* s = q->current_scene;
        for (TextRecord* t : {s->title, s->subtitle, s->footer}) {
            DrawObject* o = s->drawing ? pres_FindTextObject(s->drawing, t) : nullptr;
            float b[4] = {-1, -1, -1, -1};
            if (o) ob_Bounds(o, b);
            out.push_back({b[0], b[1], b[2], b[3]});
        }
        return out;
    };
    auto new_from_menu = [&](GlxDialog* w) {
        EXPECT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_FIL_NEW")));
        glx_EventProcessPending();
        Presentation* q = pres_Current();
        DocWindow* dw = app_ViewWindow(q, VIEW_KIND_EDITOR);
        EXPECT_NE(dw, nullptr);
        glx_EventProcessPending();
        return q;
    };
    Presentation* before = new_from_menu(w_);
    ASSERT_NE(before, p_);
    const auto reference = placeholders(before);
    ASSERT_EQ(reference.size(), 3u);
    for (const auto& b : reference) ASSERT_GE(b[0], 0) << "a placeholder of a new presentation";
    app_DestroyPresentation(before);
    pres_SetCurrent(p_);
    glx_EventProcessPending();

    viewstest::SetText(p_->current_scene->title, "Portrait title");
    ASSERT_TRUE(glx_MenuClickEntry(Bar(), glx_InternTag("C_MB_SET_TEMPLATE")));
    glx_EventProcessPending();
    ASSERT_TRUE(glx_MenuChoose(Bar(), glx_InternTag("C_MB_FIL_PGST")));
    glx_EventProcessPending();
    GlxConfirm* ps = prn_PageSetupDialog();
    ASSERT_NE(ps, nullptr);
    glx_ItemClick(glx_DialogFindItemNamed(&ps->dialog, "PS_PORTRAIT"));
    ASSERT_EQ(glx_ConfirmPress(ps, GLX_CONFIRM_OK), 1);
    glx_EventProcessPending();
    ASSERT_LT(p_->style->sheet->page->width, p_->style->sheet->page->height);

    Presentation* q = new_from_menu(w_);
    ASSERT_NE(q, p_);
    const PageLayout* pg = q->style->sheet->page;
    EXPECT_EQ(pg->width, 792);
    EXPECT_EQ(pg->height, 612);
    EXPECT_EQ(Text(q->current_scene->title), "") << "the other presentation's title master is its own";
    const auto after = placeholders(q);
    const char* names[3] = {"title", "subtitle", "footer"};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(after[i], reference[i]);
        EXPECT_GE(after[i][0], pg->left);
        EXPECT_GE(after[i][1], pg->top);
        EXPECT_LE(after[i][2], pg->width - pg->right);
        EXPECT_LE(after[i][3], pg->height - pg->bottom) << "inside the margin frame";
    }
    glx_DialogClose(&ps->dialog);
}

// File > Page Setup's OK with another orientation is a change of the
// presentation: it counts as changed (closing it asks to save it), and an
// OK that changes nothing leaves it as it was.  The new page was taken
// without marking the presentation, which then closed without asking and
// lost it.
TEST_F(DrawRoads, PageSetupChangesCountAsChanges) {
    app_PrintInit();
    New(VIEW_KIND_EDITOR);
    p_->modified = p_->changed = 0;
    ASSERT_TRUE(glx_MenuChoose(Bar(), glx_InternTag("C_MB_FIL_PGST")));
    glx_EventProcessPending();
    GlxConfirm* ps = prn_PageSetupDialog();
    ASSERT_NE(ps, nullptr);
    ASSERT_EQ(glx_ConfirmPress(ps, GLX_CONFIRM_OK), 1);
    glx_EventProcessPending();
    EXPECT_EQ(p_->modified, 0) << "nothing changed";
    ASSERT_TRUE(glx_MenuChoose(Bar(), glx_InternTag("C_MB_FIL_PGST")));
    glx_EventProcessPending();
    glx_ItemClick(glx_DialogFindItemNamed(&ps->dialog, "PS_PORTRAIT"));
    ASSERT_EQ(glx_ConfirmPress(ps, GLX_CONFIRM_OK), 1);
    glx_EventProcessPending();
    ASSERT_LT(p_->style->sheet->page->width, p_->style->sheet->page->height);
    EXPECT_NE(p_->modified, 0) << "the new page is a change";
    glx_DialogClose(&ps->dialog);
}
