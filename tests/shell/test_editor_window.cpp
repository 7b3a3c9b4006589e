// The editor's window in the program: its drawing area is the editor
// view's, which shows the current scene; objects of several kinds put into
// a scene's drawing appear in the window's pixels where the view's
// page-to-device matrix puts them; the scene buttons, clicked as a user
// clicks them, show the next and the previous scene; a zoom command from
// the View menu redraws the page at one pixel a point; the zoom box, the
// scroll bars and the wheel move the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ll2.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "drawing/dev_device.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "editor/ve_records.h"
#include "editor/ve_undo.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "raster/pmap.h"
#include "shell/app_cmd.h"
#include "shell/app_init.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_pref.h"
#include "shell/app_res.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "shell_test_util.h"
#include "common/kv_test.h"
#include "common/kv_wait.h"

namespace {

using shelltest::AreaColourAt;

// The matrix of the view that shows the window's drawing area.
int Matrix(GlxDialog* w, float m[6]) {
    float inverse[6];
    return view_AreaMatrix(w, m, inverse);
}

float Zoom(Presentation* p, int kind = QVE_VIEW_EDITOR) { return qve_GetViewZoom(kind, p); }

// What the user sees of an item: its pixels in the window, row by row.
struct Shot {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};
Shot Shown(GlxDialogItem* item) {
    Shot s;
    GlxRect r;
    glx_ItemGetWindowRect(item, &r);
    const GlxImage* img = glx_ItemBackingImage(item);
    s.w = r.w;
    s.h = r.h;
    s.px.reserve(size_t(r.w) * size_t(r.h));
    for (int y = 0; y < r.h; y++)
        for (int x = 0; x < r.w; x++) s.px.push_back(glx_ImagePixelRGB(img, r.x + x, r.y + y) & 0xFFFFFF);
    return s;
}
// The item drawn again whole, as the kit draws it when the window is
// uncovered: what a fresh draw at the view's present scale shows.
Shot Fresh(GlxDialogItem* item) {
    glx_ItemInvalidate(item);
    glx_EventProcessPending();
    return Shown(item);
}
// How many pixels of b differ from a's pixels (dx, dy) away, where both
// have them.
long Differing(const Shot& a, const Shot& b, int dx = 0, int dy = 0) {
    if (a.w != b.w || a.h != b.h) return -1;
    long n = 0;
    for (int y = std::max(0, dy); y < std::min(a.h, a.h + dy); y++)
        for (int x = std::max(0, dx); x < std::min(a.w, a.w + dx); x++) n += a.at(x - dx, y - dy) != b.at(x, y);
    return n;
}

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
// click beside a bar's thumb and the wheel move the drawing with them,
// pixel for pixel by the distance the view moved, and what the area shows
// is what a fresh draw of it shows; the zoom box chosen with the keyboard
// zooms.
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
    // Something to see wherever the view scrolls: a row of blue bars.
    for (float x = 40; x < 760; x += 90) {
        DrawObject* bar = ob_rf_New(x, 40, 30, 520, 0, nullptr, first->drawing->obm);
        Paint(bar, Rgb(0, 0, 255));
        Add(first->drawing, bar);
    }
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
    const Shot fitted = Shown(area);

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
    Shot shown = Shown(area);
    EXPECT_GT(Differing(fitted, shown), 0) << "200% shows what Fit showed";
    EXPECT_EQ(Differing(shown, Fresh(area)), 0) << "200% is not drawn at 200%";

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

    // Each move of the view: the drawing moved by as many pixels as the
    // page did under the area, and it is what a fresh draw shows.
    auto expect_moved = [&](const char* how, const float before[6]) {
        float now[6];
        ASSERT_EQ(Matrix(w, now), 0);
        const float sx = now[4] - before[4], sy = now[5] - before[5];
        ASSERT_TRUE(sx != 0 || sy != 0) << how << ": the view did not move";
        const Shot after = Shown(area);
        EXPECT_EQ(Differing(shown, after, int(std::lround(sx)), int(std::lround(sy))), 0)
            << how << ": the drawing did not move with the view";
        EXPECT_GT(Differing(shown, after), 0) << how << ": the drawing stayed";
        EXPECT_EQ(Differing(after, Fresh(area)), 0) << how << ": not what a fresh draw shows";
        shown = after;
    };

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
    expect_moved("the wheel", m);
    ASSERT_EQ(Matrix(w, m), 0);
    EXPECT_NEAR((m[5] - area->rect.h) / m[0], float(glx_ItemGetValue(vbar)), 1.0f);
    EXPECT_EQ(pixel_at(dx, dy), 0xFF0000u);

    // A click in the vertical bar's track below its thumb pages down; the
    // drawing follows the bar.
    const float before5 = m[5];
    const long v1 = glx_ItemGetValue(vbar);
    auto click_track = [&](GlxDialogItem* sb, bool vertical) {
        GlxRect br;
        glx_ItemGetWindowRect(sb, &br);
        GlxInputEvent e{};
        e.type = GLX_INPUT_BUTTON_DOWN;
        // Near the bar's far end (its bottom, y up; its right end), past the thumb.
        e.x = vertical ? br.x + br.w / 2 : br.x + br.w - 20;
        e.y = vertical ? br.y + 20 : br.y + br.h / 2;
        ASSERT_EQ(glx_WindowSimulateInput(&w->window, &e), 1);
        e.type = GLX_INPUT_BUTTON_UP;
        glx_WindowSimulateInput(&w->window, &e);
        glx_EventProcessPending();
    };
    click_track(vbar, true);
    EXPECT_GT(glx_ItemGetValue(vbar), v1);
    expect_moved("a click in the vertical bar's track", m);
    ASSERT_EQ(Matrix(w, m), 0);
    EXPECT_GT(m[5], before5);
    EXPECT_NEAR((m[5] - area->rect.h) / m[0], float(glx_ItemGetValue(vbar)), 1.0f);

    // The same across.
    const long h1 = glx_ItemGetValue(hbar);
    click_track(hbar, false);
    EXPECT_GT(glx_ItemGetValue(hbar), h1);
    expect_moved("a click in the horizontal bar's track", m);
    ASSERT_EQ(Matrix(w, m), 0);
    EXPECT_NEAR(-m[4] / m[0], float(glx_ItemGetValue(hbar)), 1.0f);

    // The wheel away from the user scrolls back up, never past the margin.
    wheel.detail = 100;
    ASSERT_EQ(glx_WindowSimulateInput(&w->window, &wheel), 1);
    glx_EventProcessPending();
    EXPECT_EQ(glx_ItemGetValue(vbar), -18);
    expect_moved("the wheel back to the top", m);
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
    Shot zoomed = Shown(area);
    EXPECT_GT(Differing(shown, zoomed), 0) << "Control+wheel left the drawing as it was";
    EXPECT_EQ(Differing(zoomed, Fresh(area)), 0) << "Control+wheel: not drawn at 250%";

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
    shown = Shown(area);
    EXPECT_GT(Differing(zoomed, shown), 0) << "the zoom box left the drawing as it was";
    EXPECT_EQ(Differing(shown, Fresh(area)), 0) << "the zoom box: not drawn at 75%";
    EXPECT_EQ(AreaColourAt(w, 360, 290), 0xFF0000u);
}

// Every magnification of the View menu, in the editor and in the master
// view, draws the scene at its scale at once: the area's pixels are those
// of a fresh draw at that scale (and not those of the scale before), and
// the objects stand where the view's matrix puts them.
TEST_F(EditorWindow, EveryMagnificationRedrawsTheSceneAtItsScale) {
    for (const char* view : {"VIEW_EDITOR", "VIEW_MASTER"}) {
        SCOPED_TRACE(view);
        Presentation* p = new_document_window();
        ASSERT_NE(p, nullptr);
        app_ShowPresentation(p, pres_CurrentScene(p), 0);
        glx_EventProcessPending();
        GlxDialog* w = Window(p);
        ASSERT_NE(w, nullptr);
        const bool master = std::string(view) == "VIEW_MASTER";
        if (master) {
            ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("VIEW_MASTER")));
            glx_EventProcessPending();
            ASSERT_EQ(app_ViewKindOf(p, w), VIEW_KIND_MASTER);
        }
        const int kind = master ? QVE_VIEW_MASTER : QVE_VIEW_EDITOR;
        Scene* s = master ? p->style->sheet->scene_master : pres_CurrentScene(p);
        ASSERT_TRUE(s && s->drawing);
        // A red square at the page's centre, blue and green ones near two
        // corners.
        DrawObject* centre = ob_rf_New(356, 266, 80, 80, 0, nullptr, s->drawing->obm);
        Paint(centre, Rgb(255, 0, 0));
        Add(s->drawing, centre);
        DrawObject* corner = ob_rf_New(40, 40, 100, 60, 0, nullptr, s->drawing->obm);
        Paint(corner, Rgb(0, 0, 255));
        Add(s->drawing, corner);
        DrawObject* other = ob_rf_New(650, 500, 100, 60, 0, nullptr, s->drawing->obm);
        Paint(other, Rgb(0, 160, 0));
        Add(s->drawing, other);
        GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
        ASSERT_NE(area, nullptr);
        Shot before = Fresh(area);
        const float fit = std::min(area->rect.w / (p->page.width + 36), area->rect.h / (p->page.height + 36));
        EXPECT_FLOAT_EQ(Zoom(p, kind), fit);
        const struct {
            const char* tag;
            float zoom;   // 0: fitted
        } steps[] = {{"C_MB_VIE_MAGN_200", 2}, {"C_MB_VIE_MAGN_50", 0.5f},  {"C_MB_VIE_MAGN_150", 1.5f},
                     {"C_MB_VIE_MAGN_75", 0.75f}, {"C_MB_VIE_MAGN_100", 1}, {"MB_FIT_TO_WINDOW", 0}};
        for (const auto& st : steps) {
            SCOPED_TRACE(st.tag);
            ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag(st.tag)));
            glx_EventProcessPending();
            EXPECT_FLOAT_EQ(Zoom(p, kind), st.zoom > 0 ? st.zoom : fit);
            EXPECT_TRUE(glx_MenuGetEntryToggle(glx_DialogGetMenuBar(w), glx_InternTag(st.tag)));
            const Shot shown = Shown(area);
            EXPECT_GT(Differing(before, shown), 0) << "the drawing of the scale before stays";
            EXPECT_EQ(Differing(shown, Fresh(area)), 0) << "not what a fresh draw at this scale shows";
            EXPECT_EQ(AreaColourAt(w, 396, 306), 0xFF0000u);
            for (auto [x, y, colour] : {std::tuple{90.0f, 70.0f, 0x0000FFu}, std::tuple{700.0f, 530.0f, 0x00A000u}}) {
                const uint32_t c = AreaColourAt(w, x, y);
                if (c != 0xBAD) {   // 0xBAD: out of the area
                    EXPECT_EQ(c, colour) << "at " << x << "," << y;
                }
            }
            before = shown;
        }
        if (master) {   // the view kind of new windows is the program's: back to the editor
            ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("VIEW_EDITOR")));
            glx_EventProcessPending();
        }
        app_DestroyPresentation(p);
        glx_EventProcessPending();
    }
}

// The rulers follow the view: after a zoom, a scroll either way and the
// wheel each ruler shows what a fresh draw of it shows (and the ruler of
// a moved axis shows something new), and the horizontal ruler's zero tick
// stands over the page's left edge.
TEST_F(EditorWindow, TheRulersFollowTheZoomAndTheScroll) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p);
    ASSERT_NE(w, nullptr);
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("C_MB_VIE_SHRL")));
    glx_EventProcessPending();
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
    GlxDialogItem* hr = glx_DialogFindItemNamed(w, "E_HR");
    GlxDialogItem* vr = glx_DialogFindItemNamed(w, "E_VR");
    ASSERT_TRUE(area && hr && vr);
    ASSERT_TRUE(glx_DialogItemIsActive(hr) && glx_DialogItemIsActive(vr));
    // The page's left edge on the horizontal ruler: a tick from its bottom
    // edge most of the way up.
    auto zero_tick_shown = [&](const Shot& ruler) {
        float m[6];
        if (Matrix(w, m) != 0) return false;
        GlxRect a, r;
        glx_ItemGetWindowRect(area, &a);
        glx_ItemGetWindowRect(hr, &r);
        const int x = int(std::lround(m[4])) + a.x - r.x;
        if (x < 1 || x >= ruler.w - 1) return true;   // off the ruler
        for (int c = x - 1; c <= x + 1; c++) {
            int dark = 0;
            for (int y = 0; y < ruler.h; y++) dark += ruler.at(c, y) != 0xFFFFFF;
            if (dark >= ruler.h / 2) return true;
        }
        return false;
    };
    Shot h0 = Fresh(hr), v0 = Fresh(vr);
    EXPECT_TRUE(zero_tick_shown(h0));
    auto click_track = [&](const char* tag, bool vertical) {
        GlxRect br;
        glx_ItemGetWindowRect(glx_DialogFindItemNamed(w, tag), &br);
        GlxInputEvent e{};
        e.type = GLX_INPUT_BUTTON_DOWN;
        e.x = vertical ? br.x + br.w / 2 : br.x + br.w - 20;
        e.y = vertical ? br.y + 20 : br.y + br.h / 2;
        glx_WindowSimulateInput(&w->window, &e);
        e.type = GLX_INPUT_BUTTON_UP;
        glx_WindowSimulateInput(&w->window, &e);
    };
    GlxRect wr;
    glx_ItemGetWindowRect(area, &wr);
    const struct {
        const char* what;
        bool across, down;   // which rulers must change
        std::function<void()> act;
    } moves[] = {
        {"200%", true, true, [&] { glx_MenuClickEntry(bar, glx_InternTag("C_MB_VIE_MAGN_200")); }},
        {"the vertical track", false, true, [&] { click_track("E_VS", true); }},
        {"the horizontal track", true, false, [&] { click_track("E_HS", false); }},
        {"the wheel", false, true,
         [&] {
             GlxInputEvent wheel{};
             wheel.type = GLX_INPUT_WHEEL;
             wheel.x = wr.x + wr.w / 2;
             wheel.y = wr.y + wr.h / 2;
             wheel.detail = 2;
             glx_WindowSimulateInput(&w->window, &wheel);
         }},
        {"50%", true, true, [&] { glx_MenuClickEntry(bar, glx_InternTag("C_MB_VIE_MAGN_50")); }},
    };
    for (const auto& mv : moves) {
        SCOPED_TRACE(mv.what);
        mv.act();
        glx_EventProcessPending();
        const Shot h = Shown(hr), v = Shown(vr);
        EXPECT_EQ(Differing(h, Fresh(hr)), 0) << "the horizontal ruler did not follow";
        EXPECT_EQ(Differing(v, Fresh(vr)), 0) << "the vertical ruler did not follow";
        if (mv.across) {
            EXPECT_GT(Differing(h0, h), 0) << "the horizontal ruler shows what it showed";
        }
        if (mv.down) {
            EXPECT_GT(Differing(v0, v), 0) << "the vertical ruler shows what it showed";
        }
        EXPECT_TRUE(zero_tick_shown(h)) << "no tick over the page's left edge";
        h0 = h;
        v0 = v;
    }
}

// The zoom and the scroll of a view stay when the user shows another view
// in the window and comes back, the editor's and the master's each: the
// zoom box, the menu, the bars and the drawing are as they were.
TEST_F(EditorWindow, TheZoomStaysWhenTheUserSwitchesViewsAndBack) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    Scene* first = pres_CurrentScene(p);
    app_ShowPresentation(p, first, 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(first->drawing);
    DrawObject* rect = ob_rf_New(300, 250, 120, 80, 0, nullptr, first->drawing->obm);
    Paint(rect, Rgb(255, 0, 0));
    Add(first->drawing, rect);
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
    GlxDialogItem* box = glx_DialogFindItemNamed(w, "C_MAGNIFY");
    ASSERT_TRUE(area && box);
    auto menu = [&](const char* tag) {
        DocWindow* dw = app_ViewWindow(p, app_CurrentViewKind());
        ASSERT_NE(dw, nullptr);
        ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(app_DocDialog(dw)), glx_InternTag(tag))) << tag;
        glx_EventProcessPending();
    };
    auto box_text = [&] {
        GlxChar* t = glx_ListGetString(box, int(glx_ItemGetValue(box)));
        std::string out = t ? glx_StringToStd(t) : "";
        glx_StringFree(t);
        return out;
    };
    struct Kept {
        float m[6];
        long v, h;
        Shot shot;
    };
    auto keep = [&] {
        Kept k{};
        EXPECT_EQ(Matrix(w, k.m), 0);
        k.v = glx_ItemGetValue(glx_DialogFindItemNamed(w, app_ViewKindOf(p, w) == VIEW_KIND_MASTER ? "H_VS" : "E_VS"));
        k.h = glx_ItemGetValue(glx_DialogFindItemNamed(w, app_ViewKindOf(p, w) == VIEW_KIND_MASTER ? "H_HS" : "E_HS"));
        k.shot = Shown(area);
        return k;
    };
    auto expect_kept = [&](const Kept& k, const char* zoom_box, const char* entry) {
        ASSERT_EQ(app_DocDialog(app_ViewWindow(p, app_CurrentViewKind())), w) << "the view went to another window";
        float m[6];
        ASSERT_EQ(Matrix(w, m), 0);
        for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(m[i], k.m[i]) << "matrix " << i;
        EXPECT_EQ(box_text(), zoom_box);
        EXPECT_TRUE(glx_MenuGetEntryToggle(glx_DialogGetMenuBar(w), glx_InternTag(entry)));
        const bool mv = app_ViewKindOf(p, w) == VIEW_KIND_MASTER;
        EXPECT_EQ(glx_ItemGetValue(glx_DialogFindItemNamed(w, mv ? "H_VS" : "E_VS")), k.v);
        EXPECT_EQ(glx_ItemGetValue(glx_DialogFindItemNamed(w, mv ? "H_HS" : "E_HS")), k.h);
        const Shot now = Shown(area);
        EXPECT_EQ(Differing(k.shot, now), 0) << "the drawing is not the one left";
        EXPECT_EQ(Differing(now, Fresh(area)), 0);
    };

    // The wheel over the area: notches towards the user scroll down.
    GlxRect wr;
    glx_ItemGetWindowRect(area, &wr);
    auto wheel_down = [&](int notches) {
        GlxInputEvent wheel{};
        wheel.type = GLX_INPUT_WHEEL;
        wheel.x = wr.x + wr.w / 2;
        wheel.y = wr.y + wr.h / 2;
        wheel.detail = -notches;
        ASSERT_EQ(glx_WindowSimulateInput(&w->window, &wheel), 1);
        glx_EventProcessPending();
    };
    // The editor at 200%, scrolled down by the wheel.
    menu("C_MB_VIE_MAGN_200");
    wheel_down(2);
    const Kept editor = keep();
    EXPECT_EQ(AreaColourAt(w, 360, 290), 0xFF0000u);

    // To the outliner and back.
    menu("VIEW_OUTLINER");
    ASSERT_EQ(app_ViewKindOf(p, w), VIEW_KIND_OUTLINER);
    menu("VIEW_EDITOR");
    ASSERT_EQ(app_ViewKindOf(p, w), VIEW_KIND_EDITOR);
    expect_kept(editor, "200%", "C_MB_VIE_MAGN_200");

    // The master has a zoom of its own: fitted at first, then 150%.
    menu("VIEW_MASTER");
    ASSERT_EQ(app_ViewKindOf(p, w), VIEW_KIND_MASTER);
    EXPECT_EQ(box_text(), "Fit");
    menu("C_MB_VIE_MAGN_150");
    EXPECT_FLOAT_EQ(Zoom(p, QVE_VIEW_MASTER), 1.5f);
    // Clicks in the bar's track below the thumb, down to the page's foot.
    GlxDialogItem* track = glx_DialogFindItemNamed(w, "H_VS");
    ASSERT_NE(track, nullptr);
    for (int i = 0; i < 6; i++) {
        GlxRect br;
        glx_ItemGetWindowRect(track, &br);
        GlxInputEvent e{};
        e.type = GLX_INPUT_BUTTON_DOWN;
        e.x = br.x + br.w / 2;
        e.y = br.y + 20;
        glx_WindowSimulateInput(&w->window, &e);
        e.type = GLX_INPUT_BUTTON_UP;
        glx_WindowSimulateInput(&w->window, &e);
        glx_EventProcessPending();
    }
    EXPECT_EQ(glx_ItemGetValue(track), track->maximum);
    const Kept master = keep();
    // Through the sorter back to the master, then to the editor.
    menu("VIEW_SORTER");
    ASSERT_EQ(app_ViewKindOf(p, w), VIEW_KIND_SORTER);
    menu("VIEW_MASTER");
    expect_kept(master, "150%", "C_MB_VIE_MAGN_150");
    menu("VIEW_EDITOR");
    expect_kept(editor, "200%", "C_MB_VIE_MAGN_200");
    EXPECT_EQ(AreaColourAt(w, 360, 290), 0xFF0000u);
}

// With "Open a new window" in the preferences, View > Master opens a
// window of its own; going back to the editor's window (the user clicks
// its title bar) shows the current scene again, with its scroll bars, and
// going back to the master's shows the master.
TEST_F(EditorWindow, BackFromAMasterWindowTheEditorWindowShowsItsScene) {
    const int morph = pref_InForce()->morph;
    pref_InForce()->morph = 0;
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    Scene* first = pres_CurrentScene(p);
    app_ShowPresentation(p, first, 0);
    glx_EventProcessPending();
    GlxDialog* editor = Window(p);
    ASSERT_NE(editor, nullptr);
    DrawObject* rect = ob_rf_New(300, 250, 120, 80, 0, nullptr, first->drawing->obm);
    Paint(rect, Rgb(255, 0, 0));
    Add(first->drawing, rect);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(editor), glx_InternTag("VIEW_MASTER")));
    kvt::SettlePending();
    DocWindow* mw = app_ViewWindow(p, VIEW_KIND_MASTER);
    ASSERT_NE(mw, nullptr);
    GlxDialog* master = app_DocDialog(mw);
    ASSERT_NE(master, editor) << "the master has a window of its own";
    EXPECT_EQ(p->view_words[0], 1);
    for (int round = 0; round < 2; round++) {
        glx_WindowRaise(&editor->window);
        ASSERT_TRUE(kvt::RunLoopUntil("the editor window active", [&] { return p->view_words[0] == 0; }));
        kvt::SettlePending();
        EXPECT_EQ(qve_ViewsOf(p)->master_mode, 0);
        GlxDialogItem* area = glx_DialogFindItemNamed(editor, "E_DR");
        Fresh(area);
        EXPECT_EQ(AreaColourAt(editor, 360, 290), 0xFF0000u) << "round " << round << ": the scene is not drawn";
        EXPECT_TRUE(glx_ItemIsShown(glx_DialogFindItemNamed(editor, "E_VS")));
        EXPECT_TRUE(glx_ItemIsShown(glx_DialogFindItemNamed(editor, "E_HS")));
        glx_WindowRaise(&master->window);
        ASSERT_TRUE(kvt::RunLoopUntil("the master window active", [&] { return p->view_words[0] == 1; }));
        kvt::SettlePending();
        EXPECT_EQ(qve_ViewsOf(p)->master_mode, 1);
        Fresh(glx_DialogFindItemNamed(master, "E_DR"));
        EXPECT_NE(AreaColourAt(master, 360, 290), 0xFF0000u) << "the master shows the scene's object";
    }
    glx_WindowRaise(&editor->window);
    ASSERT_TRUE(kvt::RunLoopUntil("the editor window active again", [&] { return p->view_words[0] == 0; }));
    pref_InForce()->morph = morph;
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

// View > Hide Placeholder Texts and View > Show Rulers name what they do
// next and carry no check mark: after hiding, the entry offers to show
// them again, unchecked; the rulers' entry the same.
TEST_F(EditorWindow, PlaceholderAndRulerEntriesSayWhatTheyDoNext) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p);
    ASSERT_NE(w, nullptr);
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    auto entry = [&](const char* tag) {
        GlxChar* t = glx_MenuGetEntryTitle(bar, glx_InternTag(tag));
        std::string out = glx_StringToStd(t) + (glx_MenuGetEntryToggle(bar, glx_InternTag(tag)) ? " (checked)" : "");
        glx_StringFree(t);
        return out;
    };
    struct Step {
        const char* tag;
        const char* then;
    } steps[] = {
        {"C_MB_VIE_SH_GHOST_T_F", "Show Placeholder Texts"}, {"C_MB_VIE_SH_GHOST_T_F", "Hide Placeholder Texts"},
        {"C_MB_VIE_SHRL", "Hide Rulers"},                     {"C_MB_VIE_SHRL", "Show Rulers"},
    };
    EXPECT_EQ(entry("C_MB_VIE_SH_GHOST_T_F"), "Hide Placeholder Texts");
    EXPECT_EQ(entry("C_MB_VIE_SHRL"), "Show Rulers");
    for (const Step& st : steps) {
        ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag(st.tag))) << st.tag;
        glx_EventProcessPending();
        EXPECT_EQ(entry(st.tag), st.then);
    }
}

}  // namespace

// Draws of the editor's drawing view that had something to draw.
int g_view_draws = 0;
int (*g_view_draw)(DrawDevice*, void*, int) = nullptr;
int CountedViewDraw(DrawDevice* d, void* data, int flag) {
    if (dev_HasDamage(d)) g_view_draws++;
    return g_view_draw(d, data, flag);
}

// Edit > Undo and Edit > Redo of a move of objects in the editor window
// draw the area once, the moved objects' old and new places: the end of
// the command (28/78) no longer draws the whole area a second time.  The
// window then shows what the area draws afresh.
TEST_F(EditorWindow, UndoAndRedoOfAMoveDrawTheAreaOnce) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    Scene* first = pres_CurrentScene(p);
    ASSERT_NE(first, nullptr);
    app_ShowPresentation(p, first, 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p);
    ASSERT_NE(w, nullptr);
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
    ASSERT_NE(area, nullptr);
    Vrect* v = first->drawing;
    ASSERT_NE(v, nullptr);
    std::vector<DrawObject*> objects;
    for (int i = 0; i < 6; i++) {
        float r[4] = {40.0f + 90 * i, 300, 100.0f + 90 * i, 360};
        DrawObject* o = ob_path_New(path_NewRect(r), v->attrs, v->obm);
        ColorValue c{};
        clr_SetRGB(&c, uint8_t(40 * i), 120, uint8_t(250 - 40 * i));
        ob_SetAttrs(o, int(AT_FILL_COLOR), &c, 0);
        ve_InsertObjectBefore(v, nullptr, o);
        objects.push_back(o);
    }
    sel_list_update(v, 0);
    for (int i = 0; i < 6; i += 2) ve_SelectObject(v, objects[size_t(i)], 1, 0);
    for (Ll2Node* n = ve_Selection(v)->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        ob_SaveMatrix(o, 1);
        ob_MoveBy(o, 30, 50, 1);
    }
    ASSERT_EQ(ve_RecordEdit(v, EC_MOVE, 1), 0);
    const Shot moved = Fresh(area);
    ViewSettings* vs = qve_ViewSettingsOf(p, QVE_VIEW_EDITOR);
    ASSERT_NE(vs, nullptr);
    DrawDevice* d = vs->view.device;
    ASSERT_NE(d, nullptr);
    g_view_draw = d->draw_handler;
    d->draw_handler = CountedViewDraw;
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    struct Step {
        const char* tag;
        float x;   // the first moved object's left edge after it
    } steps[] = {{"UNDO", 40}, {"REDO", 70}, {"UNDO", 40}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.tag);
        g_view_draws = 0;
        ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag(st.tag)));
        glx_EventProcessPending();
        float b[4];
        ASSERT_EQ(ob_Bounds(objects[0], b), 0);
        EXPECT_FLOAT_EQ(b[0], st.x);
        EXPECT_EQ(g_view_draws, 1) << "draws of the area";
        const Shot shown = Shown(area);
        EXPECT_EQ(Differing(shown, Fresh(area)), 0) << "the window shows what the area draws afresh";
        EXPECT_EQ(Differing(shown, moved) == 0, st.x == 70) << "the moved objects are where the step puts them";
    }
    d->draw_handler = g_view_draw;
}

// Edit > Undo right after a new presentation was made takes its first
// scene away: the counter says 0 / 0 and the drawing area shows nothing
// of the scene (a click there reaches no drawing); Edit > Redo brings the
// scene back into the area.
TEST_F(EditorWindow, UndoingTheFirstSceneLeavesTheAreaEmpty) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    Scene* first = pres_CurrentScene(p);
    ASSERT_NE(first, nullptr);
    app_ShowPresentation(p, first, 0);
    glx_EventProcessPending();
    GlxDialog* w = Window(p);
    ASSERT_NE(w, nullptr);
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
    ASSERT_NE(area, nullptr);
    const Shot before = Fresh(area);
    EXPECT_EQ(Indicator(w), "1 / 1");
    auto blank = [](const Shot& s) {
        return std::all_of(s.px.begin(), s.px.end(), [](uint32_t c) { return c == 0xFFFFFFu; });
    };
    ASSERT_FALSE(blank(before)) << "the scene's page and placeholders are drawn";

    GlxMenu* bar = glx_DialogGetMenuBar(w);
    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("UNDO")));
    glx_EventProcessPending();
    EXPECT_EQ(pres_SceneCount(p), 0);
    EXPECT_EQ(pres_CurrentScene(p), nullptr);
    EXPECT_EQ(Indicator(w), "0 / 0");
    EXPECT_TRUE(blank(Shown(area))) << "the removed scene is no longer shown";
    EXPECT_TRUE(blank(Fresh(area))) << "nor drawn again";
    ViewSettings* vs = qve_ViewSettingsOf(p, QVE_VIEW_EDITOR);
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(vs->view.device, nullptr);
    EXPECT_EQ(vs->view.device->handler_data, nullptr) << "input reaches no drawing";
    // A press and release in the empty area changes nothing.
    GlxRect r;
    glx_ItemGetWindowRect(area, &r);
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_DOWN;
    e.x = r.x + r.w / 2;
    e.y = r.y + r.h / 2;
    glx_WindowSimulateInput(&w->window, &e);
    e.type = GLX_INPUT_BUTTON_UP;
    glx_WindowSimulateInput(&w->window, &e);
    glx_EventProcessPending();
    EXPECT_EQ(pres_SceneCount(p), 0);

    ASSERT_TRUE(glx_MenuClickEntry(bar, glx_InternTag("REDO")));
    glx_EventProcessPending();
    EXPECT_EQ(pres_CurrentScene(p), first);
    EXPECT_EQ(Indicator(w), "1 / 1");
    EXPECT_EQ(vs->view.device->handler_data, first->drawing);
    EXPECT_EQ(Differing(before, Fresh(area)), 0) << "the scene is drawn as before";
}
