// The editor's drawing area shows the current scene: objects of several
// kinds put into a scene's drawing appear in the window's pixels where the
// page-to-device matrix puts them; the scene buttons, clicked as a user
// clicks them, show the next and the previous scene; a zoom command from
// the View menu redraws the page at one pixel a point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ll2.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "raster/pmap.h"
#include "shell/app_cmd.h"
#include "shell/app_init.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "shell/app_scenepaint.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "shell_test_util.h"

namespace {

using shelltest::AreaColourAt;

// The value starts zeroed, so whatever clr_SetRGB leaves unwritten has a defined value. Components
// run from 0 to 255.
ColorValue Rgb(unsigned r, unsigned g, unsigned b) {
    ColorValue c{};
    clr_SetRGB(&c, r, g, b);
    return c;
}

// Solid fill, no outline.
void Paint(DrawObject* o, ColorValue fill) {
    RenderAttrs* a = rdr_New();
    // Releases what the paint from rdr_New holds before its kind and colour are overwritten; the
    // outline paint below gets the same treatment.
    rdr_PaintFree(&a->fill_paint);
    a->fill_paint.kind = PAINT_SOLID;
    a->fill_paint.u.color = fill;
    rdr_PaintFree(&a->line_paint);
    a->line_paint.kind = PAINT_HOLLOW;
    // A failed ASSERT returns from this helper alone, so the calling test carries on with its next
    // line.
    ASSERT_EQ(ob_SetAttrs(o, AT_RENDER, a, AT_END), 0);
    rdr_Free(a);
}

// Takes a flat list of x, y pairs: the first pair starts the path, later pairs add lines, and the
// path is then closed. Six numbers make a triangle. The count must be even and not zero, because
// two values are read per turn without a check between them.
PathRecord* Poly(std::initializer_list<float> xy) {
    PathRecord* p = path_New(8);
    auto it = xy.begin();
    float x = *it++, y = *it++;
    path_AddElement(p, PATH_MOVETO, x, y);
    while (it != xy.end()) {
        x = *it++;
        y = *it++;
        path_AddElement(p, PATH_LINETO, x, y);
    }
    path_AddElement(p, PATH_CLOSEPATH);
    return p;
}

// The one-element list is just a carrier for vr_AddObjects. It is destroyed straight after the
// call, while the object has to live on in the drawing to be painted later.
void Add(Vrect* v, DrawObject* o) {
    ASSERT_NE(o, nullptr);
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    EXPECT_EQ(vr_AddObjects(v, l, 1), 0);
    ll2_destroy(l, nullptr, nullptr);
}

// Builds the shell anew for a test inside a scratch home directory and takes it down again
// afterwards.
class ScenePaint : public ::testing::Test {
protected:
    std::string home_;
    void SetUp() override {
        // mkdtemp replaces the trailing X characters in place, so this must be a writable array
        // and not a pointer to a literal.
        char t[] = "/tmp/kvscenepaintXXXXXX";
        ASSERT_TRUE(::mkdtemp(t));
        home_ = t;
        // Set before the start-up calls below, so that code reading HOME during them finds the
        // scratch directory.
        setenv("HOME", home_.c_str(), 1);
        setenv("ZEB_NO_MDI_LAF", "1", 1);
        app_ResourcesInit();
        msg_Init();
        command_table_register();
        xtip_MyConfirmClass();
        xtip_DialogClass();
        qve_system_init();
        raster_Init();
        pres_OpenListInit();
        main_window_build();
    }
    void TearDown() override {
        app_ToolrailClear(0);
        // The loop reads the list head afresh on each turn, so it ends only because destroying a
        // presentation takes it off the open list. This comes before the main window and the
        // messages are shut down.
        Ll2List* open = pres_OpenList();
        while (open && open->head) app_DestroyPresentation(static_cast<Presentation*>(open->head->data));
        main_window_shutdown(nullptr);
        msg_Shutdown();
        std::system(("rm -rf " + home_).c_str());
    }
    static GlxDialog* Window(Presentation* p) {
        DocWindow* w = app_ViewWindow(p, VIEW_KIND_EDITOR);
        return w ? app_DocDialog(w) : nullptr;
    }
    // The text is copied into a std::string before the kit's string is freed; a null text gives an
    // empty result.
    static std::string Indicator(GlxDialog* w) {
        GlxChar* s = glx_TextItemGetText(glx_DialogFindItemNamed(w, "E_GOTO"));
        std::string out = s ? glx_StringToStd(s) : "";
        glx_StringFree(s);
        return out;
    }
};

TEST_F(ScenePaint, TheCurrentSceneIsDrawnAndTheSceneButtonsStep) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    Scene* first = pres_CurrentScene(p);
    ASSERT_NE(first, nullptr);
    Scene* second = pres_SceneNew(p, 0);
    pres_InsertScene(second, p, 2, 0);
    app_ShowPresentation(p, first, 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p);
    ASSERT_NE(w, nullptr);
    glx_ItemInvalidate(glx_DialogFindItemNamed(w, "E_DR"));
    EXPECT_EQ(Indicator(w), "1 / 2");       // from the area's first draw

    // Four kinds in the first scene, one rectangle in the second (page
    // points, y down).
    for (Scene* s : {first, second})
        if (!s->drawing) {
            s->drawing = vr_New(nullptr);
            vr_SetPageSize(s->drawing, p->page.width, p->page.height);
        }
    // Covers x 100 to 300 and y 100 to 200, so the probe at 200,150 is its centre.
    DrawObject* rect = ob_rf_New(100, 100, 200, 100, 0, nullptr, first->drawing->obm);
    Paint(rect, Rgb(255, 0, 0));
    Add(first->drawing, rect);
    DrawObject* circle = ob_circ_New(500, 400, 60, 0, 0, 0, 1, nullptr, first->drawing->obm);
    Paint(circle, Rgb(0, 0, 255));
    Add(first->drawing, circle);
    // The slanted side is the line x + y = 820. The probe at 620,120 sums to 740 and lies inside;
    // 700,200 sums to 900 and lies outside.
    DrawObject* tri = ob_path_New(Poly({600, 100, 720, 100, 600, 220}), nullptr, first->drawing->obm);
    Paint(tri, Rgb(0, 160, 0));
    Add(first->drawing, tri);
    // Filling whole rows by stride gives all colour bytes the same value, so the expected grey
    // does not depend on channel order.
    pmap* pic = pmap_create(100, 100, 24, nullptr);
    ASSERT_NE(pic, nullptr);
    for (int y = 0; y < pic->height; y++)
        for (int x = 0; x < pic->stride; x++) pic->pixels[y * pic->stride + x] = 0x7f;
    float origin[2] = {100, 400};
    DrawObject* image = ob_image_New(pic, origin, Poly({100, 400, 200, 400, 200, 500, 100, 500}), 0, nullptr,
                                     first->drawing->obm);
    Add(first->drawing, image);
    // Covers x 300 to 500 and y 250 to 350, a stretch left empty in the first scene, so its centre
    // tells the two scenes apart.
    DrawObject* other = ob_rf_New(300, 250, 200, 100, 0, nullptr, second->drawing->obm);
    Paint(other, Rgb(255, 255, 0));
    Add(second->drawing, other);
    // The objects went straight into the drawings, so the window is told to show the first scene
    // again before pixels are read.
    app_SceneRefresh(p, first);

    struct Probe {
        float x, y;
        uint32_t first, second;
    };
    const Probe probes[] = {
        {200, 150, 0xFF0000, 0xFFFFFF},   // rectangle
        {500, 400, 0x0000FF, 0xFFFFFF},   // circle's centre
        {620, 120, 0x00A000, 0xFFFFFF},   // triangle, near its right angle
        {700, 200, 0xFFFFFF, 0xFFFFFF},   // beyond the triangle's slanted side
        {150, 450, 0x7F7F7F, 0xFFFFFF},   // picture
        {400, 300, 0xFFFFFF, 0xFFFF00},   // the second scene's rectangle
        {20, 590, 0xFFFFFF, 0xFFFFFF},    // empty page
    };
    // Both scenes are probed at the same points, so pixels left over from the other scene fail
    // just as missing objects do.
    auto check = [&](bool on_first) {
        for (const Probe& pr : probes)
            EXPECT_EQ(AreaColourAt(w, pr.x, pr.y), on_first ? pr.first : pr.second)
                << "at " << pr.x << "," << pr.y << (on_first ? " in the first scene" : " in the second scene");
    };
    check(true);
    EXPECT_EQ(Indicator(w), "1 / 2");

    // The page is fitted with 18 points around it, centred.
    float m[6];
    ASSERT_EQ(app_ScenePaintMatrix(w, m), 0);
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
    // The smaller ratio lets both sides fit. For an 800 by 600 page, an area of 418 by 636 gives
    // min(0.5, 1) = 0.5.
    float fit = std::min(area->rect.w / (p->page.width + 36), area->rect.h / (p->page.height + 36));
    EXPECT_FLOAT_EQ(m[0], fit);
    // Page y runs down while the matrix's device y runs up, hence the same scale with the opposite
    // sign.
    EXPECT_FLOAT_EQ(m[3], -fit);

    glx_ItemClick(glx_DialogFindItemNamed(w, "E_NX"));
    glx_EventProcessPending();
    EXPECT_EQ(pres_CurrentScene(p), second);
    EXPECT_EQ(Indicator(w), "2 / 2");
    check(false);
    glx_ItemClick(glx_DialogFindItemNamed(w, "E_NX"));   // already the last
    // Stepping past the end must stay put and not wrap round to the first scene.
    EXPECT_EQ(pres_CurrentScene(p), second);
    glx_ItemClick(glx_DialogFindItemNamed(w, "E_PV"));
    glx_EventProcessPending();
    EXPECT_EQ(pres_CurrentScene(p), first);
    check(true);

    // View > Magnification > 100%: one pixel a point, the objects follow.
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_VIE_MAGN_100")));
    EXPECT_FLOAT_EQ(app_ScenePaintZoom(w), 1.0f);
    ASSERT_EQ(app_ScenePaintMatrix(w, m), 0);
    EXPECT_FLOAT_EQ(m[0], 1.0f);
    EXPECT_EQ(AreaColourAt(w, 200, 150), 0xFF0000u);
    // This point is 10 points above the rectangle's top edge, so it catches a page drawn at the
    // wrong scale or offset.
    EXPECT_EQ(AreaColourAt(w, 150, 90), 0xFFFFFFu);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("MB_FIT_TO_WINDOW")));
    // Zero is no scale here: it marks the page as fitted to the window.
    EXPECT_FLOAT_EQ(app_ScenePaintZoom(w), 0.0f);
}

}  // namespace
