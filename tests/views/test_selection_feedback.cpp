// Selection feedback in the editor of the program's main window: after an
// import, a click on a picture, a click on the empty page, Select All, a
// band, Copy and Paste, and Group, the handles the screen shows are those
// of what is selected, as a fresh draw of the area shows them.  The
// screen is read as the host last painted it, so handles drawn outside a
// paint but never shown (or never taken away) count as faults.
#include "program_fixture.h"

#include <cstdio>
#include <functional>
#include <tuple>

#include "document/ft_open.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "drawing/dr_path.h"
#include "drawing/dr_color.h"
#include "editor/ve_commands.h"
#include "editor/ve_edit.h"
#include "editor/ve_geom.h"
#include "editor/ve_guides.h"
#include "editor/ve_pointedit.h"
#include "editor/ve_select.h"
#include "editor/ve_text.h"
#include "psinterp/psi_import.h"
#include "shell/app_import.h"
#include "shell/app_print.h"
#include "show/prn_pagesetup.h"

namespace {

using namespace progtest;

class SelectionFeedback : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        app_ImportInit();
        static bool ps = false;
        if (!ps) {
            ps = true;   // EPS files run through the interpreter, as in the program
            psi_Init(+[]() -> const char* { return KV_BUILD_DIR_TEXT "/locale/C"; });
        }
    }
    Scene* S() { return p_->current_scene; }
    Vrect* D() { return S()->drawing; }
    // A 40 x 30 picture, imported as the open dialog of File > Import
    // hands it over; it stands at (72, 72)..(112, 102).
    DrawObject* ImportPicture() {
        std::string path = home_ + "/photo.ppm";
        std::string ppm = "P6\n40 30\n255\n";
        for (int i = 0; i < 40 * 30; i++) ppm += std::string("\x00\x80\xff", 3);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return nullptr;
        std::fwrite(ppm.data(), 1, ppm.size(), f);
        std::fclose(f);
        GlxChar* k = glx_StringFromNative(path.c_str());
        int rc = ft_OpenByMode(OPEN_IMPORT, k);
        glx_StringFree(k);
        glx_EventProcessPending();
        return rc == 1 && D() && D()->objects && D()->objects->tail
                   ? static_cast<DrawObject*>(D()->objects->tail->data)
                   : nullptr;
    }
    std::vector<DrawObject*> Selected() {
        std::vector<DrawObject*> out;
        for (Ll2Node* n = ve_Selection(D()) ? ve_Selection(D())->head : nullptr; n; n = n->next)
            out.push_back(static_cast<DrawObject*>(n->data));
        return out;
    }
    // Pixels of the drawing area that differ between what the screen shows
    // and a fresh draw of the whole area; -1 when the screen cannot be read.
    int ScreenStale() {
        for (int i = 0; i < 5; i++) glx_EventProcessPending();
        GlxImage* screen = glx_WindowScreenImage(&w_->window);
        if (!screen) return -1;
        glx_ItemInvalidate(area_);
        glx_EventProcessPending();
        GlxImage* fresh = glx_WindowSnapshot(&w_->window);
        GlxRect r;
        glx_ItemGetWindowRect(area_, &r);
        int diff = 0;
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++)
                if (glx_ImagePixelRGB(screen, x, y) != glx_ImagePixelRGB(fresh, x, y)) diff++;
        if (const char* dir = std::getenv("KV_STALE_DIR"); dir && diff) {
            static int n = 0;
            n++;
            glx_ImageSaveFile(screen, (std::string(dir) + "/screen" + std::to_string(n) + ".png").c_str());
            glx_ImageSaveFile(fresh, (std::string(dir) + "/fresh" + std::to_string(n) + ".png").c_str());
        }
        glx_ImageDestroy(screen);
        glx_ImageDestroy(fresh);
        return diff;
    }
    // The colour the screen shows at a page point.
    uint32_t ScreenAt(float px, float py) {
        for (int i = 0; i < 5; i++) glx_EventProcessPending();
        GlxImage* screen = glx_WindowScreenImage(&w_->window);
        if (!screen) return 0xBAD;
        int x, y;
        AreaPoint(px, py, &x, &y);
        GlxRect wr;
        glx_ItemGetWindowRect(area_, &wr);
        uint32_t c = glx_ImagePixelRGB(screen, wr.x + x, wr.y + y);
        glx_ImageDestroy(screen);
        return c;
    }
};

TEST_F(SelectionFeedback, TheScreenShowsTheHandlesOfWhatIsSelected) {
    New(VIEW_KIND_EDITOR);
    ASSERT_EQ(ScreenStale(), 0) << "first draw";
    DrawObject* pic = ImportPicture();
    ASSERT_NE(pic, nullptr);
    // The imported picture is the selection: its handles, not the page's.
    EXPECT_EQ(Selected(), std::vector<DrawObject*>{pic}) << "after the import";
    EXPECT_EQ(ScreenAt(72, 72), 0x000000u) << "a handle on the picture's corner";
    EXPECT_NE(ScreenAt(8, 8), 0x000000u) << "no handle on the page's corner";
    EXPECT_EQ(ScreenStale(), 0) << "after the import";

    struct Step {
        const char* what;
        std::function<void()> act;
        size_t selected;
    };
    Step steps[] = {
        {"a click on the empty page", [&] { Click(400, 500); }, 0},
        {"a click on the picture", [&] { Click(90, 85); }, 1},
        {"another click on the empty page", [&] { Click(400, 500); }, 0},
        {"Select All", [&] { Command("C_MB_EDT_SALL"); }, 4},
        {"a click on the empty page after Select All", [&] { Click(400, 500); }, 0},
        {"a band around the picture", [&] { Drag(50, 50, 150, 150); }, 1},
        {"Copy and Paste", [&] { Command("COPY"); Command("PASTE"); }, 1},
        {"a click on the empty page after the paste", [&] { Click(400, 500); }, 0},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(Selected().size(), s.selected) << s.what;
        EXPECT_EQ(ScreenStale(), 0) << s.what;
    }
    ASSERT_EQ(D()->objects->count, 5) << "title, subtitle, footer and the two pictures";

    // Select All + Group: the pictures go into one group; the scene's
    // title, subtitle and footer stay objects of their own.
    Command("C_MB_EDT_SALL");
    Command("C_MB_DRW_GRUP");
    std::vector<DrawObject*> sel = Selected();
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(sel[0]->kind, OB_KIND_GROUP);
    Ll2List* members = ob_Members(sel[0]);
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->count, 2);
    for (TextRecord* t : {S()->title, S()->subtitle, S()->footer}) {
        DrawObject* o = pres_FindTextObject(D(), t);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->parent, nullptr) << "a placeholder stays out of the group";
    }
    EXPECT_EQ(ScreenStale(), 0) << "grouped";
}

// Editing a title, a selection made with a drag, then a click on the
// empty page: the editing ends and the screen shows no caret, no text
// selection any more; the title stays the selected object, with its handles.
TEST_F(SelectionFeedback, AClickOnTheEmptyPageEndsTheTextsSelectionOnScreen) {
    New(VIEW_KIND_EDITOR);
    DrawObject* title = pres_FindTextObject(D(), S()->title);
    ASSERT_NE(title, nullptr);
    float b[4];
    ASSERT_EQ(ob_ModelBounds(title, b), 0);
    DoubleClick((b[0] + b[2]) / 2, (b[1] + b[3]) / 2);
    Type("Kavalerion");
    ASSERT_NE(ob_doc_View(title), nullptr);
    SelectChars(ob_doc_View(title), 6, 9);
    EXPECT_EQ(std::min(S()->title->sel_anchor, S()->title->sel_end), 6);
    EXPECT_EQ(ScreenStale(), 0) << "the selection shown";
    Click(400, 500);
    EXPECT_EQ(ve_EditedTextObject(D()), nullptr);
    EXPECT_EQ(Selected(), std::vector<DrawObject*>{title}) << "the title stays selected";
    EXPECT_EQ(ScreenStale(), 0) << "the editing ended";
    float hx = b[0], hy = b[1];
    EXPECT_EQ(ScreenAt(hx, hy), 0x000000u) << "the selected title's handle on its corner";
}

// File > Import of an EPS file: its drawing comes in as one group, which
// is the selection, its handles on the screen at once (as after a
// picture's import), the earlier selection's gone.
TEST_F(SelectionFeedback, AnImportedEpsDrawingIsTheSelectionWithItsHandlesShown) {
    New(VIEW_KIND_EDITOR);
    DrawObject* pic = ImportPicture();
    ASSERT_NE(pic, nullptr);
    std::string path = home_ + "/graph.eps";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n"
               "newpath 10 10 moveto 90 10 lineto 90 40 lineto closepath stroke\n"
               "newpath 50 25 10 0 360 arc fill\nshowpage\n",
               f);
    std::fclose(f);
    GlxChar* k = glx_StringFromNative(path.c_str());
    ASSERT_EQ(ft_OpenByMode(OPEN_IMPORT, k), 1);
    glx_StringFree(k);
    glx_EventProcessPending();
    DrawObject* group = static_cast<DrawObject*>(D()->objects->tail->data);
    ASSERT_NE(group, pic);
    EXPECT_EQ(group->kind, OB_KIND_GROUP);
    EXPECT_EQ(Selected(), std::vector<DrawObject*>{group}) << "the drawing, not the picture";
    EXPECT_EQ(ScreenStale(), 0) << "its handles shown as a fresh draw shows them";
    float b[4];
    ASSERT_EQ(ob_Bounds(group, b), 0);
    // A handle on the drawing's corner (drawn over the picture there),
    // gone after a click on the empty page.
    const uint32_t with = ScreenAt(b[0], b[1]);
    Click(400, 500);
    EXPECT_TRUE(Selected().empty());
    EXPECT_NE(ScreenAt(b[0], b[1]), with) << "a handle on the drawing's corner";
    EXPECT_EQ(ScreenStale(), 0);
}

}  // namespace

namespace {
using namespace progtest;

// Drawing > Edit Object on a rectangle, then a drag of one of its points:
// the point handles stay on the screen after the drag, at the points'
// new places, as a fresh draw shows them.
TEST_F(SelectionFeedback, PointHandlesStayShownAfterAPointIsDragged) {
    New(VIEW_KIND_EDITOR);
    float r[4] = {300, 300, 400, 380};
    DrawObject* o = ob_path_New(path_NewRect(r), D()->attrs, D()->obm);
    ve_InsertObjectBefore(D(), nullptr, o);
    ve_RepaintObject(D(), o);
    vr_repaint_views(D());
    Click(350, 300);
    ASSERT_EQ(Selected(), std::vector<DrawObject*>{o});
    Command("C_MB_DRW_EDTO");
    ASSERT_TRUE(o->flags & VE_OB_POINT_HANDLES);
    EXPECT_EQ(ScreenStale(), 0) << "point handles shown";
    const uint32_t handle = ScreenAt(400, 380);
    EXPECT_EQ(handle, 0x000000u) << "a handle on the corner point";
    int corner = -1;
    for (uint32_t i = 0; i < ob_DevicePath(o)->length; i++)
        if (ob_DevicePath(o)->elements[i].x == 400 && ob_DevicePath(o)->elements[i].y == 380) corner = int(i);
    ASSERT_GE(corner, 0);
    Drag(400, 380, 430, 390);
    EXPECT_NEAR(ob_DevicePath(o)->elements[corner].x, 430, 1);
    EXPECT_EQ(ScreenStale(), 0) << "after the drag";
    EXPECT_EQ(ScreenAt(430, 390), 0x000000u) << "the dragged point's handle";
    EXPECT_EQ(ScreenAt(298, 298), 0x000000u) << "another point's handle";
}

}  // namespace

namespace {
using namespace progtest;

// With the rulers and the guides shown, a press on the top ruler puts a
// guide where the pointer was: the screen shows it at once, straight
// below the press, behind the objects; a press and drag on the guide as
// seen moves it.
// A band dragged out on the page shows on the screen while the button is
// held: the pointer's selection band and a creation tool's rubber band
// (the rectangle tool), pressed, dragged and looked at before the release;
// after the release the screen is what a fresh draw shows.
TEST_F(SelectionFeedback, BandsShowWhileTheyAreDragged) {
    New(VIEW_KIND_EDITOR);
    const float x0 = 150, y0 = 300, x1 = 400, y1 = 420;
    const struct Case {
        const char* what;
        int tool;
        int made;   // objects the gesture adds
    } cases[] = {{"the pointer's band", 0, 0}, {"the rectangle tool's band", 7, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ScreenStale(), 0);
        ve_SelectTool(D(), c.tool, 0);
        const int before = D()->objects ? D()->objects->count : 0;
        // Points of the band's edges (page points) that show something
        // other than the white page within a pixel across the edge.
        int shown = 0, looked = 0;
        bool seen = false, released = false;
        auto look = [&] {
            GlxImage* screen = glx_WindowScreenImage(&w_->window);
            ASSERT_NE(screen, nullptr);
            if (const char* dir = std::getenv("KV_STALE_DIR")) glx_ImageSaveFile(screen, (std::string(dir) + "/band.png").c_str());
            GlxRect wr;
            glx_ItemGetWindowRect(area_, &wr);
            auto marked = [&](float px, float py, bool across_x) {
                int x, y;
                AreaPoint(px, py, &x, &y);
                for (int d = -1; d <= 1; d++) {
                    int sx = wr.x + x + (across_x ? d : 0), sy = wr.y + y + (across_x ? 0 : d);
                    if (glx_ImagePixelRGB(screen, sx, sy) != 0xffffffu) return true;
                }
                return false;
            };
            for (float t = 0.1f; t < 0.95f; t += 0.1f) {
                float px = x0 + (x1 - x0) * t, py = y0 + (y1 - y0) * t;
                for (auto [qx, qy, ax] : {std::tuple{px, y0, false}, std::tuple{px, y1, false},
                                          std::tuple{x0, py, true}, std::tuple{x1, py, true}}) {
                    looked++;
                    if (marked(qx, qy, ax)) shown++;
                }
            }
            glx_ImageDestroy(screen);
        };
        kvt::Steps({
            {"the press", [] { return true; },
             [&] {
                 GlxInputEvent e = Ev(GLX_INPUT_BUTTON_DOWN, x0, y0);
                 glx_WindowSimulateInput(&w_->window, &e);
             }},
            {"the drag", [] { return true; },
             [&] {
                 for (GlxInputEvent e : {Ev(GLX_INPUT_DRAG, (x0 + x1) / 2, (y0 + y1) / 2), Ev(GLX_INPUT_DRAG, x1, y1)})
                     glx_WindowSimulateInput(&w_->window, &e);
             }},
            // The band drawn and the screen painted from it.
            {"the band on the screen", [] { return true; }, [&] {
                 for (int i = 0; i < 3; i++) glx_EventProcessPending();
                 look();
                 seen = true;
             }},
            {"the release", [&] { return seen; },
             [&] {
                 GlxInputEvent e = Ev(GLX_INPUT_BUTTON_UP, x1, y1);
                 glx_WindowSimulateInput(&w_->window, &e);
                 released = true;
             }},
        });
        ASSERT_TRUE(kvt::RunLoopUntil("the band released", [&] { return released; }));
        EXPECT_EQ(shown, looked) << "the band's edges on the screen while it is dragged";
        EXPECT_EQ((D()->objects ? D()->objects->count : 0) - before, c.made);
        EXPECT_EQ(ScreenStale(), 0) << "after the release";
        Command("C_MB_EDT_SALL");
        Command("C_MB_EDT_CLER");
    }
}

TEST_F(SelectionFeedback, AGuideFromTheRulerIsShownWhereThePressWasAndCanBeGrabbed) {
    New(VIEW_KIND_EDITOR);
    Command("C_MB_VIE_SHRL");
    ASSERT_EQ(qve_SetGuideOptions(p_, 1), 0);   // Grids and Guides: Show guides
    glx_EventProcessPending();
    float box[4] = {200, 150, 300, 250};
    DrawObject* red = ob_path_New(path_NewRect(box), D()->attrs, D()->obm);
    ColorValue c{};
    clr_SetRGB(&c, 200, 40, 40);
    ob_SetAttrs(red, int(AT_FILL_COLOR), &c, 0);
    ve_InsertObjectBefore(D(), nullptr, red);
    ve_RepaintObject(D(), red);
    vr_repaint_views(D());
    GlxDialogItem* ruler = glx_DialogFindItemNamed(w_, "E_HR");
    ASSERT_TRUE(ruler && glx_ItemIsShown(ruler));
    GlxRect hr, ar;
    glx_ItemGetWindowRect(ruler, &hr);
    glx_ItemGetWindowRect(area_, &ar);
    int ax, ay;
    AreaPoint(250, 300, &ax, &ay);
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_DOWN;
    e.x = ar.x + ax;
    e.y = hr.y + hr.h / 2;
    ASSERT_EQ(glx_WindowSimulateInput(&w_->window, &e), 1);
    e.type = GLX_INPUT_BUTTON_UP;
    glx_WindowSimulateInput(&w_->window, &e);
    glx_EventProcessPending();
    VeGuides* g = ve_GuidesOf(D(), 0);
    ASSERT_TRUE(g && g->x_count == 1);
    EXPECT_NEAR(g->x[0], 250, 1.5);
    const uint32_t guide = 0x000064u;
    // The guide's colour in the column under the press (within a pixel),
    // above the rectangle; the rectangle's colour over the guide.
    auto guide_near = [&](float px, float py) {
        for (float d : {-1.f, 0.f, 1.f})
            if (ScreenAt(px + d, py) == guide) return true;
        return false;
    };
    EXPECT_TRUE(guide_near(250, 320)) << "the guide below the press";
    EXPECT_FALSE(guide_near(250, 200)) << "the guide behind the rectangle";
    EXPECT_EQ(ScreenAt(250, 200), 0xC82828u) << "the rectangle over the guide";
    EXPECT_EQ(ScreenStale(), 0) << "a fresh draw shows the same";
    // A drag on the guide where it is seen moves it; the rectangle stays.
    const float before = red->matrix[4];
    Drag(250, 320, 280, 320);
    g = ve_GuidesOf(D(), 0);
    ASSERT_TRUE(g && g->x_count == 1);
    EXPECT_NEAR(g->x[0], 280, 1.5);
    EXPECT_EQ(red->matrix[4], before);
    EXPECT_TRUE(guide_near(280, 320)) << "the guide at its new place";
    EXPECT_FALSE(guide_near(250, 320)) << "and not at its old one";
}

}  // namespace

namespace {
using namespace progtest;

// Guides in the editor as the user meets them at any zoom, scroll and page
// size: a press on the top ruler and one on the left ruler put a vertical
// and a horizontal guide under the pointer, drawn there in their colour;
// while a guide is dragged, a line across the area follows the pointer and
// shows on the page (an inversion of what lies below it); dropped, the
// guide is drawn where it was dropped.
TEST_F(SelectionFeedback, GuidesShowWhereTheyAreAndWhileTheyAreDragged) {
    app_PrintInit();
    New(VIEW_KIND_EDITOR);
    Command("C_MB_VIE_SHRL");
    ASSERT_EQ(qve_SetGuideOptions(p_, 1), 0);   // Grids and Guides: Show guides
    glx_EventProcessPending();
    const struct Case {
        const char* what;
        const char* zoom;    // the View menu's magnification
        int scroll;          // scroll bar values moved by this much
        bool portrait;       // the page turned by Page Setup first
    } cases[] = {
        {"at 100 %", "C_MB_VIE_MAGN_100", 0, false},
        {"at 200 %, scrolled", "C_MB_VIE_MAGN_200", 90, false},
        {"at 150 % on a portrait page", "C_MB_VIE_MAGN_150", 40, true},
    };
    const uint32_t guide = 0x000064u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.portrait) {
            ASSERT_TRUE(glx_MenuChoose(glx_DialogGetMenuBar(w_), glx_InternTag("C_MB_FIL_PGST")));
            glx_EventProcessPending();
            GlxConfirm* ps = prn_PageSetupDialog();
            ASSERT_NE(ps, nullptr);
            glx_ItemClick(glx_DialogFindItemNamed(&ps->dialog, "PS_PORTRAIT"));
            ASSERT_EQ(glx_ConfirmPress(ps, GLX_CONFIRM_OK), 1);
            glx_EventProcessPending();
        }
        Command(c.zoom);
        for (const char* bar : {"E_HS", "E_VS"}) {
            GlxDialogItem* sb = glx_DialogFindItemNamed(w_, bar);
            if (!sb || !c.scroll) continue;
            glx_ItemSetValue(sb, sb->value + c.scroll);
            if (sb->notify) sb->notify(sb, nullptr);
        }
        glx_EventProcessPending();
        // Remove the guides of the case before.
        if (VeGuides* g = ve_GuidesOf(D(), 0)) {
            while (g->x_count) ve_RemoveVerticalGuide(D(), 0, 1);
            while (g->y_count) ve_RemoveHorizontalGuide(D(), 0, 1);
        }
        glx_EventProcessPending();
        float vis[4];
        ASSERT_EQ(ve_VisibleRect(D(), vis), 0);
        auto at = [&](float f, int axis) { return vis[axis] + (vis[axis + 2] - vis[axis]) * f; };
        const float gx = at(0.4f, 0), gy = at(0.45f, 1);
        GlxRect hr, vr, ar;
        glx_ItemGetWindowRect(glx_DialogFindItemNamed(w_, "E_HR"), &hr);
        glx_ItemGetWindowRect(glx_DialogFindItemNamed(w_, "E_VR"), &vr);
        glx_ItemGetWindowRect(area_, &ar);
        int ax, ay;
        AreaPoint(gx, gy, &ax, &ay);
        auto press_on = [&](int x, int y) {
            GlxInputEvent e{};
            e.type = GLX_INPUT_BUTTON_DOWN;
            e.x = x;
            e.y = y;
            e.click_count = 1;
            glx_WindowSimulateInput(&w_->window, &e);
            e.type = GLX_INPUT_BUTTON_UP;
            glx_WindowSimulateInput(&w_->window, &e);
            glx_EventProcessPending();
        };
        press_on(ar.x + ax, hr.y + hr.h / 2);
        press_on(vr.x + vr.w / 2, ar.y + ay);
        VeGuides* g = ve_GuidesOf(D(), 0);
        ASSERT_TRUE(g && g->x_count == 1 && g->y_count == 1);
        const float tol = 1.5f * (vis[2] - vis[0]) / float(ar.w);
        EXPECT_NEAR(g->x[0], gx, tol);
        EXPECT_NEAR(g->y[0], gy, tol);
        auto near_on_screen = [&](float px, float py, bool across_x) {
            for (float d : {-1.f, 0.f, 1.f})
                if (ScreenAt(px + (across_x ? d * tol / 1.5f : 0), py + (across_x ? 0 : d * tol / 1.5f)) == guide)
                    return true;
            return false;
        };
        EXPECT_TRUE(near_on_screen(g->x[0], at(0.7f, 1), true)) << "the vertical guide under the press";
        EXPECT_TRUE(near_on_screen(at(0.7f, 0), g->y[0], false)) << "the horizontal guide beside the press";

        // Each guide dragged: the line at the pointer shows while the
        // button is held.
        for (bool vertical : {true, false}) {
            SCOPED_TRACE(vertical ? "the vertical guide dragged" : "the horizontal guide dragged");
            const float from = vertical ? g->x[0] : g->y[0];
            const float to = vertical ? at(0.6f, 0) : at(0.65f, 1);
            // Grabbed away from the other guide.
            const float ox = vertical ? from : at(0.2f, 0), oy = vertical ? at(0.2f, 1) : from;
            const float tx = vertical ? to : ox, ty = vertical ? oy : to;
            int shown = 0, looked = 0;
            before_event_ = [&](size_t k) {
                if (k != 3) return;   // the pointer at its last place, the button still down
                for (int i = 0; i < 3; i++) glx_EventProcessPending();
                GlxImage* screen = glx_WindowScreenImage(&w_->window);
                ASSERT_NE(screen, nullptr);
                if (const char* dir = std::getenv("KV_STALE_DIR"))
                    glx_ImageSaveFile(screen, (std::string(dir) + "/guide" + std::to_string(vertical) + ".png").c_str());
                int lx, ly;
                AreaPoint(tx, ty, &lx, &ly);
                const int n = vertical ? ar.h : ar.w;
                for (int i = 4; i < n - 4; i += 3) {
                    looked++;
                    const int x = vertical ? ar.x + lx : ar.x + i, y = vertical ? ar.y + i : ar.y + ly;
                    const int nx = vertical ? x + 4 : x, ny = vertical ? y : y + 4;
                    bool marked = false;
                    for (int d = -1; d <= 1 && !marked; d++) {
                        const int sx = vertical ? x + d : x, sy = vertical ? y : y + d;
                        if (glx_ImagePixelRGB(screen, sx, sy) != glx_ImagePixelRGB(screen, nx, ny)) marked = true;
                    }
                    if (marked) shown++;
                }
                glx_ImageDestroy(screen);
            };
            Drag(ox, oy, tx, ty);
            before_event_ = nullptr;
            EXPECT_GT(shown, looked * 9 / 10) << "the dragged line across the area at the pointer";
            g = ve_GuidesOf(D(), 0);
            ASSERT_TRUE(g && g->x_count == 1 && g->y_count == 1);
            EXPECT_NEAR(vertical ? g->x[0] : g->y[0], to, tol) << "dropped where the pointer was";
            EXPECT_TRUE(vertical ? near_on_screen(g->x[0], at(0.7f, 1), true)
                                 : near_on_screen(at(0.7f, 0), g->y[0], false))
                << "drawn where it was dropped";
            EXPECT_EQ(ScreenStale(), 0) << "a fresh draw shows the same";
        }
    }
}

}  // namespace
