// The editor's window in the program: its drawing area is the editor
// view's, which shows the current scene; objects of several kinds put into
// a scene's drawing appear in the window's pixels where the view's
// page-to-device matrix puts them; the scene buttons, clicked as a user
// clicks them, show the next and the previous scene; a zoom command from
// the View menu redraws the page at one pixel a point; the zoom box, the
// scroll bars and the wheel move the view.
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
#include "editor/qve_view.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "raster/pmap.h"
#include "shell/app_cmd.h"
#include "shell/app_init.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "shell_test_util.h"

namespace {

using shelltest::AreaColourAt;

// The matrix of the view that shows the window's drawing area.
int Matrix(GlxDialog* w, float m[6]) {
    float inverse[6];
    return view_AreaMatrix(w, m, inverse);
}

float Zoom(Presentation* p) { return qve_GetViewZoom(QVE_VIEW_EDITOR, p); }

ColorValue Rgb(unsigned r, unsigned g, unsigned b) {
    ColorValue c{};
    clr_SetRGB(&c, r, g, b);
    return c;
}

// Solid fill, no outline.
void Paint(DrawObject* o, ColorValue fill) {
    RenderAttrs* a = rdr_New();
    rdr_PaintFree(&a->fill_paint);
    a->fill_paint.kind = PAINT_SOLID;
    a->fill_paint.u.color = fill;
    rdr_PaintFree(&a->line_paint);
    a->line_paint.kind = PAINT_HOLLOW;
    ASSERT_EQ(ob_SetAttrs(o, AT_RENDER, a, AT_END), 0);
    rdr_Free(a);
}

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

void Add(Vrect* v, DrawObject* o) {
    ASSERT_NE(o, nullptr);
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    EXPECT_EQ(vr_AddObjects(v, l, 1), 0);
    ll2_destroy(l, nullptr, nullptr);
}

class EditorWindow : public ::testing::Test {
protected:
    std::string home_;
    void SetUp() override {
        char t[] = "/tmp/kveditorwinXXXXXX";
        ASSERT_TRUE(::mkdtemp(t));
        home_ = t;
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
    static std::string Indicator(GlxDialog* w) {
        GlxChar* s = glx_TextItemGetText(glx_DialogFindItemNamed(w, "E_GOTO"));
        std::string out = s ? glx_StringToStd(s) : "";
        glx_StringFree(s);
        return out;
    }
};

TEST_F(EditorWindow, TheCurrentSceneIsDrawnAndTheSceneButtonsStep) {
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
    DrawObject* rect = ob_rf_New(100, 100, 200, 100, 0, nullptr, first->drawing->obm);
    Paint(rect, Rgb(255, 0, 0));
    Add(first->drawing, rect);
    DrawObject* circle = ob_circ_New(500, 400, 60, 0, 0, 0, 1, nullptr, first->drawing->obm);
    Paint(circle, Rgb(0, 0, 255));
    Add(first->drawing, circle);
    DrawObject* tri = ob_path_New(Poly({600, 100, 720, 100, 600, 220}), nullptr, first->drawing->obm);
    Paint(tri, Rgb(0, 160, 0));
    Add(first->drawing, tri);
    pmap* pic = pmap_create(100, 100, 24, nullptr);
    ASSERT_NE(pic, nullptr);
    for (int y = 0; y < pic->height; y++)
        for (int x = 0; x < pic->stride; x++) pic->pixels[y * pic->stride + x] = 0x7f;
    float origin[2] = {100, 400};
    DrawObject* image = ob_image_New(pic, origin, Poly({100, 400, 200, 400, 200, 500, 100, 500}), 0, nullptr,
                                     first->drawing->obm);
    Add(first->drawing, image);
    DrawObject* other = ob_rf_New(300, 250, 200, 100, 0, nullptr, second->drawing->obm);
    Paint(other, Rgb(255, 255, 0));
    Add(second->drawing, other);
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
    auto check = [&](bool on_first) {
        for (const Probe& pr : probes)
            EXPECT_EQ(AreaColourAt(w, pr.x, pr.y), on_first ? pr.first : pr.second)
                << "at " << pr.x << "," << pr.y << (on_first ? " in the first scene" : " in the second scene");
    };
    check(true);
    EXPECT_EQ(Indicator(w), "1 / 2");

    // The page is fitted with 18 points around it, centred.
    float m[6];
    ASSERT_EQ(Matrix(w, m), 0);
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
    float fit = std::min(area->rect.w / (p->page.width + 36), area->rect.h / (p->page.height + 36));
    EXPECT_FLOAT_EQ(m[0], fit);
    EXPECT_FLOAT_EQ(m[3], -fit);

    glx_ItemClick(glx_DialogFindItemNamed(w, "E_NX"));
    glx_EventProcessPending();
    EXPECT_EQ(pres_CurrentScene(p), second);
    EXPECT_EQ(Indicator(w), "2 / 2");
    check(false);
    glx_ItemClick(glx_DialogFindItemNamed(w, "E_NX"));   // already the last
    EXPECT_EQ(pres_CurrentScene(p), second);
    glx_ItemClick(glx_DialogFindItemNamed(w, "E_PV"));
    glx_EventProcessPending();
    EXPECT_EQ(pres_CurrentScene(p), first);
    check(true);

    // View > Magnification > 100%: one pixel a point, the objects follow.
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_VIE_MAGN_100")));
    glx_EventProcessPending();
    EXPECT_FLOAT_EQ(Zoom(p), 1.0f);
    ASSERT_EQ(Matrix(w, m), 0);
    EXPECT_FLOAT_EQ(m[0], 1.0f);
    EXPECT_EQ(AreaColourAt(w, 200, 150), 0xFF0000u);
    EXPECT_EQ(AreaColourAt(w, 150, 90), 0xFFFFFFu);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("MB_FIT_TO_WINDOW")));
    glx_EventProcessPending();
    EXPECT_FLOAT_EQ(Zoom(p), fit);
    EXPECT_TRUE(glx_MenuGetEntryToggle(glx_DialogGetMenuBar(w), glx_InternTag("MB_FIT_TO_WINDOW")));
}

// Zoom as a user meets it: the zoom box and the Magnification entries say
// what the area shows (fitted at start-up); at 200% the scroll bars, a
// click beside a bar's thumb and the wheel move the drawing with them;
// the zoom box chosen with the keyboard zooms.
TEST_F(EditorWindow, ZoomBoxScrollBarsAndWheelMoveTheDrawing) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    Scene* first = pres_CurrentScene(p);
    app_ShowPresentation(p, first, 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p);
    ASSERT_NE(w, nullptr);
    if (!first->drawing) {
        first->drawing = vr_New(nullptr);
        vr_SetPageSize(first->drawing, p->page.width, p->page.height);
    }
    DrawObject* rect = ob_rf_New(300, 250, 120, 80, 0, nullptr, first->drawing->obm);
    Paint(rect, Rgb(255, 0, 0));
    Add(first->drawing, rect);
    app_SceneRefresh(p, first);
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
    GlxDialogItem* box = glx_DialogFindItemNamed(w, "C_MAGNIFY");
    GlxDialogItem* vbar = glx_DialogFindItemNamed(w, "E_VS");
    GlxDialogItem* hbar = glx_DialogFindItemNamed(w, "E_HS");
    ASSERT_TRUE(area && box && vbar && hbar);
    glx_ItemInvalidate(area);
    glx_EventProcessPending();
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    auto box_text = [&] {
        GlxChar* t = glx_ListGetString(box, int(glx_ItemGetValue(box)));
        std::string out = t ? glx_StringToStd(t) : "";
        glx_StringFree(t);
        return out;
    };
    // Fitted at start-up, and the controls say so.
    const float fit = std::min(area->rect.w / (p->page.width + 36), area->rect.h / (p->page.height + 36));
    EXPECT_FLOAT_EQ(Zoom(p), fit);
    EXPECT_EQ(box_text(), "Fit");
    EXPECT_TRUE(glx_MenuGetEntryToggle(bar, glx_InternTag("MB_FIT_TO_WINDOW")));
    EXPECT_FALSE(glx_MenuGetEntryToggle(bar, glx_InternTag("C_MB_VIE_MAGN_100")));
    EXPECT_TRUE(glx_ItemIsEnabled(box));

    // 200% from the menu: the box follows; the page overflows the area, so
    // the bars cover it with its margins.
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("C_MB_VIE_MAGN_200")));
    glx_EventProcessPending();
    EXPECT_FLOAT_EQ(Zoom(p), 2.0f);
    EXPECT_EQ(box_text(), "200%");
    EXPECT_TRUE(glx_MenuGetEntryToggle(bar, glx_InternTag("C_MB_VIE_MAGN_200")));
    EXPECT_FALSE(glx_MenuGetEntryToggle(bar, glx_InternTag("MB_FIT_TO_WINDOW")));
    EXPECT_EQ(vbar->minimum, -18);
    EXPECT_GT(vbar->maximum, 0);
    EXPECT_EQ(hbar->minimum, -18);
    EXPECT_GT(hbar->maximum, 0);
    float m[6];
    ASSERT_EQ(Matrix(w, m), 0);
    EXPECT_FLOAT_EQ(m[0], 2.0f);
    // The page point at the area's top-left corner is what the bars say.
    EXPECT_NEAR(-m[4] / m[0], float(glx_ItemGetValue(hbar)), 1.0f);
    EXPECT_NEAR((m[5] - area->rect.h) / m[0], float(glx_ItemGetValue(vbar)), 1.0f);

    GlxRect wr;
    glx_ItemGetWindowRect(area, &wr);
    auto pixel_at = [&](int dx, int dy) {
        return glx_ImagePixelRGB(glx_ItemBackingImage(area), wr.x + dx, wr.y + dy) & 0xFFFFFF;
    };
    // A device point 10 points above the rectangle: white.
    ASSERT_EQ(Matrix(w, m), 0);
    const int dx = int(m[0] * 360 + m[4]), dy = int(m[3] * 240 + m[5]);
    EXPECT_EQ(pixel_at(dx, dy), 0xFFFFFFu);
    EXPECT_EQ(AreaColourAt(w, 360, 290), 0xFF0000u);

    // The wheel towards the user scrolls down by 48 pixels (24 points at
    // 200%): the rectangle moves up under that device point.
    const long v0 = glx_ItemGetValue(vbar);
    GlxInputEvent wheel{};
    wheel.type = GLX_INPUT_WHEEL;
    wheel.x = wr.x + wr.w / 2;
    wheel.y = wr.y + wr.h / 2;
    wheel.detail = -1;
    ASSERT_EQ(glx_WindowSimulateInput(&w->window, &wheel), 1);
    glx_EventProcessPending();
    EXPECT_EQ(glx_ItemGetValue(vbar), v0 + 24);
    ASSERT_EQ(Matrix(w, m), 0);
    EXPECT_NEAR((m[5] - area->rect.h) / m[0], float(glx_ItemGetValue(vbar)), 1.0f);
    glx_EventProcessPending();
    EXPECT_EQ(pixel_at(dx, dy), 0xFF0000u);

    // A click in the vertical bar's track below its thumb pages down; the
    // drawing follows the bar.
    const float before5 = m[5];
    const long v1 = glx_ItemGetValue(vbar);
    GlxRect br;
    glx_ItemGetWindowRect(vbar, &br);
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_DOWN;
    e.x = br.x + br.w / 2;
    e.y = br.y + 20;            // near its bottom end (y up), past the thumb
    ASSERT_EQ(glx_WindowSimulateInput(&w->window, &e), 1);
    e.type = GLX_INPUT_BUTTON_UP;
    glx_WindowSimulateInput(&w->window, &e);
    glx_EventProcessPending();
    EXPECT_GT(glx_ItemGetValue(vbar), v1);
    ASSERT_EQ(Matrix(w, m), 0);
    EXPECT_GT(m[5], before5);
    EXPECT_NEAR((m[5] - area->rect.h) / m[0], float(glx_ItemGetValue(vbar)), 1.0f);

    // The wheel away from the user scrolls back up, never past the margin.
    wheel.detail = 100;
    ASSERT_EQ(glx_WindowSimulateInput(&w->window, &wheel), 1);
    glx_EventProcessPending();
    EXPECT_EQ(glx_ItemGetValue(vbar), -18);
    ASSERT_EQ(Matrix(w, m), 0);
    EXPECT_NEAR((m[5] - area->rect.h) / m[0], -18.0f, 0.01f);

    // Control+wheel zooms by 1.25 a notch; the box shows Fit for a zoom
    // that is not one of its steps.
    wheel.modifiers = GLX_MOD_CONTROL;
    wheel.detail = 1;
    ASSERT_EQ(glx_WindowSimulateInput(&w->window, &wheel), 1);
    glx_EventProcessPending();
    EXPECT_FLOAT_EQ(Zoom(p), 2.5f);
    EXPECT_EQ(box_text(), "Fit");

    // The zoom box chosen from the keyboard (Up picks the entry above).
    GlxRect xr;
    glx_ItemGetWindowRect(box, &xr);
    glx_ItemSetValue(box, 2);   // "100%" shown, no command
    GlxInputEvent key{};
    key.type = GLX_INPUT_KEY_DOWN;
    key.x = xr.x + xr.w / 2;
    key.y = xr.y + xr.h / 2;
    key.key = GLX_KEY_UP;
    ASSERT_EQ(glx_WindowSimulateInput(&w->window, &key), 1);
    glx_EventProcessPending();
    EXPECT_EQ(box_text(), "75%");
    EXPECT_FLOAT_EQ(Zoom(p), 0.75f);
    EXPECT_TRUE(glx_MenuGetEntryToggle(bar, glx_InternTag("C_MB_VIE_MAGN_75")));
}

// The scene counter takes a typed scene number: Return goes there; a
// number of no scene puts the counter back.
TEST_F(EditorWindow, TypingASceneNumberIntoTheCounterGoesThere) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    Scene* first = pres_CurrentScene(p);
    for (int i = 2; i <= 3; i++) pres_InsertScene(pres_SceneNew(p, 0), p, i, 0);
    app_ShowPresentation(p, first, 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p);
    ASSERT_NE(w, nullptr);
    glx_ItemInvalidate(glx_DialogFindItemNamed(w, "E_DR"));
    GlxDialogItem* go = glx_DialogFindItemNamed(w, "E_GOTO");
    ASSERT_NE(go, nullptr);
    EXPECT_TRUE(glx_ItemIsEnabled(go));
    auto type = [&](const char* text) {
        glx_TextItemSetTextNative(go, text);
        GlxRect r;
        glx_ItemGetWindowRect(go, &r);
        GlxInputEvent e{};
        e.type = GLX_INPUT_KEY_DOWN;
        e.x = r.x + r.w / 2;
        e.y = r.y + r.h / 2;
        e.key = GLX_KEY_RETURN;
        glx_WindowSimulateInput(&w->window, &e);
        glx_EventProcessPending();
    };
    type("3");
    EXPECT_EQ(pres_CurrentScene(p)->number, 3);
    EXPECT_EQ(Indicator(w), "3 / 3");
    type("9");
    EXPECT_EQ(pres_CurrentScene(p)->number, 3);
    EXPECT_EQ(Indicator(w), "3 / 3");
}

// Placeholder texts: the editor gives a new presentation's scene its
// title, subtitle and footer; the empty ones show their grey
// placeholder.  View > Hide Placeholder Texts
// hides the scene's, and the entry shows them again.
TEST_F(EditorWindow, PlaceholderTextsShowAndHideFromTheViewMenu) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p);
    ASSERT_NE(w, nullptr);
    Scene* s = pres_CurrentScene(p);
    ASSERT_TRUE(s && s->drawing);
    DrawObject* title = pres_FindTextObject(s->drawing, s->title);
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->flags & OB_HIDDEN);
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("C_MB_VIE_SH_GHOST_T_F")));
    glx_EventProcessPending();
    EXPECT_TRUE(title->flags & OB_HIDDEN);
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("C_MB_VIE_SH_GHOST_T_F")));
    glx_EventProcessPending();
    EXPECT_FALSE(title->flags & OB_HIDDEN);
}

}  // namespace
