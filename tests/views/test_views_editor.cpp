// The editor and master views: the rulers' tick table, the window set-up,
// the scroll bars, guides and origin from the rulers through the kit's
// input, switching between the editor and the master view, the master's
// delayed refresh, and text-attribute requests.
#include "views_fixture.h"
#include "common/kv_wait.h"

#include <cmath>
#include <limits>
#include <set>

#include "core/evt.h"
#include "editor/ve_geom.h"
#include "text/txt_record.h"

namespace {
using namespace viewtest;

// ---- ruler ticks ---------------------------------------------------------------------------

std::set<float> Spacings(const RulerLayout& lay) {
    std::set<float> positions;
    for (const RulerMark& t : lay.ticks) positions.insert(t.pos);
    std::set<float> gaps;
    float prev = -1;
    for (float p : positions) {
        if (prev >= 0) gaps.insert(std::round((p - prev) * 100) / 100);
        prev = p;
    }
    return gaps;
}

TEST(RulerTicks, TableOfUnitsScalesAndOrigins) {
    struct Case {
        const char* what;
        int units;
        float origin, unit_px;
        int downward;
        float first_label_pos;
        int first_label, label_step;
        float least_gap;     // the closest ticks
        size_t majors;
    };
    const Case cases[] = {
        {"points at 100 %", 2, 0, 36, 0, 0, 0, 36, 6, 12},
        {"inches, 12 px an inch: every second inch, halves only", 0, 0, 12, 0, 0, 0, 2, 12, 17},
        {"inches at 72 px: eighths", 0, 0, 72, 0, 0, 0, 1, 9, 6},
        {"centimetres, 28 px: millimetres left out", 1, 0, 28.346457f, 0, 0, 0, 1, 14.17f, 15},
        {"centimetres, 56 px: millimetres shown", 1, 0, 56.692914f, 0, 0, 0, 1, 5.67f, 8},
        {"origin left of the ruler", 2, -50, 36, 0, 22, 72, 36, 6, 11},
        {"origin far right", 2, 1000, 36, 0, 28, -972, 36, 6, 11},
        {"vertical ruler counts downward", 2, 400, 36, 1, 4, 396, 36, 6, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RulerLayout lay;
        ASSERT_EQ(view_RulerLayoutCompute(c.units, 0, 400, c.origin, c.unit_px, 16, c.downward, &lay), 0);
        ASSERT_FALSE(lay.labels.empty());
        EXPECT_NEAR(lay.labels[0].pos, c.first_label_pos, 0.01);
        EXPECT_EQ(lay.labels[0].value, c.first_label);
        EXPECT_EQ(lay.label_step, c.label_step);
        EXPECT_EQ(lay.labels.size(), c.majors);
        // Consecutive labels differ by the step, in the ruler's direction.
        for (size_t i = 1; i < lay.labels.size(); i++)
            EXPECT_EQ(lay.labels[i].value - lay.labels[i - 1].value, c.downward ? -c.label_step : c.label_step);
        std::set<float> gaps = Spacings(lay);
        ASSERT_FALSE(gaps.empty());
        EXPECT_NEAR(*gaps.begin(), c.least_gap, 0.02);
        EXPECT_GT(*gaps.begin(), 3.0f);
        // The longest ticks are the majors: the ruler's thickness less 2.
        for (const RulerMark& t : lay.ticks) EXPECT_LE(t.value, 14);
    }
}

// A zero, negative or non-finite scale (a view not set up, a matrix gone
// wrong) or origin lays out nothing and returns: the unit is never spread
// for ever.
TEST(RulerTicks, DegenerateScaleEndsAtOnce) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float origin, unit_px;
    } cases[] = {{0, 0}, {0, -0.0f}, {0, -36}, {0, nan}, {0, inf}, {nan, 36}, {inf, 36}, {-inf, 36}};
    for (const Case& c : cases)
        for (int units = 0; units < 3; units++) {
            RulerLayout lay;
            EXPECT_EQ(view_RulerLayoutCompute(units, 0, 400, c.origin, c.unit_px, 16, 0, &lay), -1);
            EXPECT_TRUE(lay.labels.empty());
            EXPECT_TRUE(lay.ticks.empty());
        }
    RulerLayout lay;
    EXPECT_EQ(view_RulerLayoutCompute(3, 0, 400, 0, 36, 16, 0, &lay), -1);
    // A scale far below one pixel a unit is spread until labels fit; one
    // so small that the label would overflow shows nothing.
    ASSERT_EQ(view_RulerLayoutCompute(2, 0, 400, 0, 0.001f, 16, 0, &lay), 0);
    EXPECT_GE(lay.unit_px, 24.0f);
    EXPECT_LE(lay.labels.size(), 17u);
    EXPECT_EQ(view_RulerLayoutCompute(2, 0, 400, 0, 1e-30f, 16, 0, &lay), -1);
    EXPECT_TRUE(lay.labels.empty());
}

// ---- the editor view ---------------------------------------------------------------------

using EditorView = ViewWindow;

TEST_F(EditorView, ActivationShowsTheSceneAndItsNumber) {
    Switch(VIEW_EDITOR);
    GlxChar* t = glx_TextItemGetText(Item("E_GOTO"));
    EXPECT_EQ(glx_StringToStd(t), "2 / 3");
    glx_StringFree(t);
    ViewSettings* vs = qve_ViewSettingsOf(p, QVE_VIEW_EDITOR);
    ASSERT_NE(vs->view.device, nullptr);
    EXPECT_EQ(dev_WindowItem(vs->view.device), Item("E_DR"));
    EXPECT_NE(ve_State(p->current_scene->drawing), nullptr);
    EXPECT_EQ(view_EditedScene(p), p->current_scene);
    // A change of the current scene shows the new scene.
    pres_SetCurrentScene(p, pres_SceneByNumber(p, 3));
    t = glx_TextItemGetText(Item("E_GOTO"));
    EXPECT_EQ(glx_StringToStd(t), "3 / 3");
    glx_StringFree(t);
    EXPECT_NE(ve_State(p->current_scene->drawing), nullptr);
    // Without a drawing area the view cannot be shown.
    GlxRect r = glx_RectMake(0, 0, 100, 100);
    GlxDialog* bare = glx_DialogCreate(&r, "bare");
    EXPECT_EQ(view_EditorActivate(p, bare), -1);
    EXPECT_EQ(view_EditorDeactivate(p, bare), -1);
    glx_ObjectDestroy(&bare->window.object);
}

TEST_F(EditorView, ScrollBarsFollowTheViewAndMoveIt) {
    Switch(VIEW_EDITOR);
    ViewSettings* vs = qve_ViewSettingsOf(p, QVE_VIEW_EDITOR);
    // At zoom 3 the page is larger than the area on both axes.
    ASSERT_EQ(qve_SetViewZoom(QVE_VIEW_EDITOR, p, 3.0f, nullptr), 0);
    glx_EventProcessPending();
    GlxDialogItem* hs = Item("E_HS");
    GlxDialogItem* vsb = Item("E_VS");
    EXPECT_EQ(hs->minimum, -18);
    EXPECT_EQ(vsb->minimum, -18);
    const PageLayout* pg = p->style && p->style->sheet && p->style->sheet->page ? p->style->sheet->page : &p->page;
    const float visible_w = float(vs->view.device->width) / vs->view.base[0];
    EXPECT_NEAR(hs->maximum, pg->width + 18 - visible_w, 1.0);
    EXPECT_NEAR(hs->value, -vs->view.margin_x, 1.0);
    // Moving the bar moves the visible left edge to its value.
    glx_ItemSetValue(hs, 100);
    hs->notify(hs, nullptr);
    EXPECT_NEAR(-vs->view.margin_x, 100, 0.01);
    glx_ItemSetValue(vsb, 50);
    vsb->notify(vsb, nullptr);
    EXPECT_NEAR(-vs->view.margin_y, 50, 0.01);
    EXPECT_NEAR(-vs->view.margin_x, 100, 0.01);   // scrolling one way keeps the other
    // A page narrower than the area: the thumb fills the bar.
    ASSERT_EQ(qve_SetViewZoom(QVE_VIEW_EDITOR, p, 0.2f, nullptr), 0);
    glx_EventProcessPending();
    EXPECT_EQ(hs->minimum, 0);
    EXPECT_EQ(hs->maximum, 0);
    EXPECT_EQ(hs->value, 0);
}

TEST_F(EditorView, RulersShowHideAndGiveTheAreaTheirRoom) {
    Switch(VIEW_EDITOR);
    GlxDialogItem* area = Item("E_DR");
    EXPECT_FALSE(glx_ItemIsShown(Item("E_HR")));
    EXPECT_EQ(area->rect.x, 0);
    EXPECT_EQ(area->rect.w, 616);
    EXPECT_EQ(area->rect.h, 416);
    int* word = view_RulersWord(p, VIEW_EDITOR);
    ASSERT_NE(word, nullptr);
    *word = ~*word;
    view_ShowRulers(w);
    for (const char* tag : {"E_HR", "E_VR", "E_BLANK"}) EXPECT_TRUE(glx_DialogItemIsActive(Item(tag))) << tag;
    EXPECT_EQ(area->rect.x, 16);
    EXPECT_EQ(area->rect.w, 600);
    EXPECT_EQ(area->rect.h, 400);
    EXPECT_EQ(view_RulerTrackedWindow(), w);
    *word = ~*word;
    view_ShowRulers(w);
    EXPECT_FALSE(glx_ItemIsShown(Item("E_VR")));
    EXPECT_EQ(view_RulerTrackedWindow(), nullptr);
    EXPECT_EQ(area->rect.x, 0);
}

// The drawing area's focus as the user moves it: the view announces it
// (category 32, the area as subject, 1 gained and 0 lost), and the rulers'
// pointer tracking follows the window whose area has the focus.
TEST_F(EditorView, RulersFollowTheFocusOfTheDrawingArea) {
    Switch(VIEW_EDITOR);
    *view_RulersWord(p, VIEW_EDITOR) = -1;
    view_ShowRulers(w);
    glx_WindowRaise(&w->window);
    glx_EventProcessPending();
    static std::vector<std::pair<void*, intptr_t>> heard;
    heard.clear();
    static EventHandler h[1] = {{0, 0, 32, 0, nullptr, nullptr}};
    evt_register(h, 1, [](EventRecord* e) {
        heard.emplace_back(e->subject, reinterpret_cast<intptr_t>(e->context));
        return 1;
    });
    GlxDialogItem* area = Item("E_DR");
    GlxDialogItem* other = Item("E_HS");
    glx_ItemSetFocus(other);
    glx_EventProcessPending();
    ASSERT_FALSE(heard.empty()) << "the area's focus change was not announced";
    EXPECT_EQ(heard.back().first, area);
    EXPECT_EQ(heard.back().second, 0);
    EXPECT_EQ(view_RulerTrackedWindow(), nullptr) << "tracking stops with the focus";
    heard.clear();
    glx_ItemSetFocus(area);
    glx_EventProcessPending();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().first, area);
    EXPECT_EQ(heard.back().second, 1);
    EXPECT_EQ(view_RulerTrackedWindow(), w) << "the focused window's rulers track the pointer";
    evt_unregister(h, 1);
}

// A press on a ruler, sent as the user's click: left adds a guide where
// the page is under the point, middle removes the guide near it; with the
// guides hidden nothing happens.
TEST_F(EditorView, GuidesFromTheRulersThroughInput) {
    Switch(VIEW_EDITOR);
    *view_RulersWord(p, VIEW_EDITOR) = -1;
    view_ShowRulers(w);
    glx_EventProcessPending();
    ViewSettings* vs = qve_ViewSettingsOf(p, QVE_VIEW_EDITOR);
    Vrect* d = p->current_scene->drawing;
    auto press = [&](int x, int y, int button) {
        GlxInputEvent e{};
        e.type = GLX_INPUT_BUTTON_DOWN;
        e.x = x;
        e.y = y;
        e.button = button;
        glx_WindowSimulateInput(&w->window, &e);
        e.type = GLX_INPUT_BUTTON_UP;
        glx_WindowSimulateInput(&w->window, &e);
        glx_EventProcessPending();
    };
    auto count = [&](bool vertical) {
        VeGuides* g = ve_GuidesOf(d, 0);
        return g ? (vertical ? g->x_count : g->y_count) : 0;
    };
    vs->guide_flags = 0;
    press(216, 428, 0);
    EXPECT_EQ(count(true), 0) << "guides hidden";
    vs->guide_flags = 1;
    press(216, 428, 0);   // area x 200
    ASSERT_EQ(count(true), 1);
    const float* i = vs->view.inverse;
    EXPECT_NEAR(ve_GuidesOf(d, 0)->x[0], i[0] * 200 + i[2] * 408 + i[4], 0.5);
    press(8, 220, 0);     // area y 200 on the vertical ruler
    ASSERT_EQ(count(false), 1);
    EXPECT_NEAR(ve_GuidesOf(d, 0)->y[0], i[1] * -8 + i[3] * 200 + i[5], 0.5);
    press(216 + 40, 428, 1);   // far from the guide: nothing removed
    EXPECT_EQ(count(true), 1);
    press(218, 428, 1);
    EXPECT_EQ(count(true), 0);
    press(8, 221, 1);
    EXPECT_EQ(count(false), 0);
}

// Dragging from the corner into the area sets the rulers' origin to the
// page point under the release; a release outside leaves it.
TEST_F(EditorView, OriginFromTheCorner) {
    Switch(VIEW_EDITOR);
    *view_RulersWord(p, VIEW_EDITOR) = -1;
    view_ShowRulers(w);
    glx_EventProcessPending();
    ViewSettings* vs = qve_ViewSettingsOf(p, QVE_VIEW_EDITOR);
    GlxDialogItem* corner = Item("E_BLANK");
    auto send = [&](int type, int wx, int wy) {
        GlxInputEvent e{};
        e.type = type;
        e.item = corner;
        e.x = wx - 0;     // corner at window (0, 420)
        e.y = wy - 420;
        glx_EventDeliverInput(&w->window, &e);
    };
    send(GLX_INPUT_BUTTON_DOWN, 8, 428);
    send(GLX_INPUT_DRAG, 100, 300);
    send(GLX_INPUT_DRAG, 116, 120);
    send(GLX_INPUT_BUTTON_UP, 116, 120);   // area (100, 100)
    const float* i = vs->view.inverse;
    EXPECT_NEAR(vs->pointer[0], i[0] * 100 + i[2] * 100 + i[4], 0.01);
    EXPECT_NEAR(vs->pointer[1], i[1] * 100 + i[3] * 100 + i[5], 0.01);
    const float before[2] = {vs->pointer[0], vs->pointer[1]};
    send(GLX_INPUT_BUTTON_DOWN, 8, 428);
    send(GLX_INPUT_DRAG, 300, 300);
    send(GLX_INPUT_BUTTON_UP, 640, 300);   // outside the area
    EXPECT_EQ(vs->pointer[0], before[0]);
    EXPECT_EQ(vs->pointer[1], before[1]);
    // The rulers draw from the new origin (a snapshot paints them).
    GlxImage* shot = glx_WindowSnapshot(&w->window);
    ASSERT_NE(shot, nullptr);
    glx_ObjectDestroy(&shot->object);
}

// The editor and the master view in one window: each shows its scene
// through its own drawing view, and the scene being edited follows.
TEST_F(EditorView, SwitchingBetweenEditorAndMaster) {
    Scene* master = view_SceneMaster(p);
    ASSERT_NE(master, nullptr);
    ASSERT_NE(master->drawing, nullptr);
    Switch(VIEW_EDITOR);
    ViewSettings* ev = qve_ViewSettingsOf(p, QVE_VIEW_EDITOR);
    ViewSettings* mv = qve_ViewSettingsOf(p, QVE_VIEW_MASTER);
    EXPECT_NE(ev->view.device, nullptr);
    EXPECT_EQ(mv->view.device, nullptr);
    Switch(VIEW_MASTER);
    EXPECT_EQ(ev->view.device, nullptr);
    ASSERT_NE(mv->view.device, nullptr);
    EXPECT_EQ(view_EditedScene(p), master);
    EXPECT_EQ(qve_CurrentDrawing(), master->drawing);
    EXPECT_EQ(master->layer_flags, 3u);
    // The master view paints the master and asks for the scenes' refresh.
    glx_ItemInvalidate(Item("E_DR"));
    glx_EventProcessPending();
    EXPECT_EQ(view_MasterPaint(mv->view.device, nullptr, 0), 0);
    EXPECT_EQ(view_MasterPendingRefresh(), p);
    view_MasterRefreshNow();
    EXPECT_EQ(view_MasterPendingRefresh(), nullptr);
    Switch(VIEW_EDITOR);
    EXPECT_EQ(mv->view.device, nullptr);
    EXPECT_EQ(view_EditedScene(p), p->current_scene);
    Switch(VIEW_MASTER);
    Switch(VIEW_EDITOR);
    EXPECT_NE(ev->view.device, nullptr);
}

TEST_F(EditorView, MasterRefreshIsDelayedAndCoalesced) {
    const int before = view_MasterRefreshCount();
    for (int i = 0; i < 3; i++) view_MasterScheduleRefresh(p);
    EXPECT_EQ(view_MasterRefreshCount(), before);
    EXPECT_EQ(view_MasterPendingRefresh(), p);
    // Another presentation's request runs the pending one at once.
    Presentation* other = BuildPresentation();
    pres_OpenListAdd(other);
    view_MasterScheduleRefresh(other);
    EXPECT_EQ(view_MasterRefreshCount(), before + 1);
    EXPECT_EQ(view_MasterPendingRefresh(), other);
    // A presentation closed while its refresh waits is forgotten.
    pres_OpenListRemove(other);
    pres_Destroy(other);
    EXPECT_EQ(view_MasterPendingRefresh(), nullptr);
    view_MasterRefreshNow();
    EXPECT_EQ(view_MasterRefreshCount(), before + 1);
    // The timer runs it one second later.
    view_MasterScheduleRefresh(p);
    EXPECT_TRUE(kvt::RunLoopUntil("the master refresh's timer", [before] { return view_MasterRefreshCount() != before + 1; }));
    EXPECT_EQ(view_MasterRefreshCount(), before + 2);
    EXPECT_EQ(view_MasterPendingRefresh(), nullptr);
}

// ---- text attributes -----------------------------------------------------------------------

void Announce(int category, int code, void* context) {
    EventRecord e{};
    e.category = category;
    e.code = code;
    e.context = context;
    evt_broadcast(&e);
}

// With nothing selected a request changes the defaults of new texts.
TEST_F(EditorView, RequestsWithNothingSelectedChangeTheDefaults) {
    Switch(VIEW_EDITOR);
    StyleSheet* sh = p->style->sheet;
    ASSERT_NE(sh->char_defaults, nullptr);
    ASSERT_NE(sh->para_defaults, nullptr);
    const int32_t just[4] = {0, 2, 1, 3};
    for (int code = 23; code <= 26; code++) {
        Announce(8, code, nullptr);
        EXPECT_EQ(sh->para_defaults->justification, just[code - 23]) << code;
    }
    Announce(4, 8, reinterpret_cast<void*>(uintptr_t(30)));
    EXPECT_EQ(sh->char_defaults->font.size, 30u);
    Announce(7, 17, reinterpret_cast<void*>(uintptr_t(1)));
    EXPECT_TRUE(sh->char_defaults->flags & TXT_UNDERLINE);
    Announce(7, 19, reinterpret_cast<void*>(uintptr_t(1)));
    EXPECT_EQ(sh->char_defaults->flags & TXT_SCRIPT_MASK, uint32_t(TXT_SCRIPT_SUPER));
    Announce(7, 16, nullptr);
    EXPECT_EQ(sh->char_defaults->flags & (TXT_UNDERLINE | TXT_SCRIPT_MASK), 0u);
    Announce(2, 0, nullptr);
    EXPECT_TRUE(sh->char_defaults->flags & TXT_NO_COLOR);
}

// A paragraph or a character record announced with nothing selected
// replaces the defaults whole: the names and records the old defaults
// owned (a kept label font name read with a style sheet, a label, a
// shadow) are freed, the new ones are copies (under LeakSanitizer the
// old ones were left behind).
TEST_F(EditorView, AnnouncedDefaultsFreeTheNamesTheyReplace) {
    Switch(VIEW_EDITOR);
    StyleSheet* sh = p->style->sheet;
    ParaAttrs* pa = sh->para_defaults;
    CharAttrs* ca = sh->char_defaults;
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(ca, nullptr);
    glx_StringFree(pa->label_font.kept_name);
    pa->label_font.kept_name = glx_StringTryDup(u"Old Label Face");
    glx_StringFree(ca->font.kept_name);
    ca->font.kept_name = glx_StringTryDup(u"Old Text Face");
    ParaAttrs para{};
    ASSERT_EQ(txt_ParaAttrsCopy(pa, &para), 0);
    glx_StringFree(para.label_font.kept_name);
    para.label_font.kept_name = glx_StringTryDup(u"New Label Face");
    para.left_indent = 12;
    CharAttrs chars{};
    ASSERT_EQ(txt_CharAttrsCopy(ca, &chars, 0), 0);
    glx_StringFree(chars.font.kept_name);
    chars.font.kept_name = glx_StringTryDup(u"New Text Face");
    for (int round = 0; round < 2; round++) {
        Announce(8, 27, &para);
        Announce(7, 22, &chars);
    }
    ASSERT_NE(sh->para_defaults->label_font.kept_name, nullptr);
    EXPECT_EQ(std::u16string(sh->para_defaults->label_font.kept_name), u"New Label Face");
    EXPECT_NE(sh->para_defaults->label_font.kept_name, para.label_font.kept_name) << "a copy, not the caller's";
    EXPECT_EQ(sh->para_defaults->left_indent, 12);
    ASSERT_NE(sh->char_defaults->font.kept_name, nullptr);
    EXPECT_EQ(std::u16string(sh->char_defaults->font.kept_name), u"New Text Face");
    txt_ParaAttrsRelease(&para);
    txt_CharAttrsRelease(&chars);
}

// Superscript and subscript requests turn the script on with a non-zero
// value and off with 0, whatever it was.
TEST(TextRequests, ScriptRequestsTurnOnAndOff) {
    StartOnce();
    TextRecord* t = pres_TextNew(nullptr, 0);
    ASSERT_NE(t, nullptr);
    const struct {
        int code;
        intptr_t value;
        uint32_t script;
    } rows[] = {{19, 1, TXT_SCRIPT_SUPER}, {19, 0, 0}, {20, 1, TXT_SCRIPT_SUB}, {19, 1, TXT_SCRIPT_SUPER},
                {20, 0, 0}, {20, 0, 0}};
    for (auto r : rows) {
        EXPECT_EQ(view_ApplyTextRequest(t, 7, r.code, reinterpret_cast<void*>(r.value)), 1);
        EXPECT_EQ(txt_CharAttrsAt(t, 0, nullptr)->flags & TXT_SCRIPT_MASK, r.script) << r.code << " " << r.value;
    }
    txt_Free(t);
}

// The justification of a request, applied to a whole text, is stored in
// the text's order (left, right, centre, full).
TEST(TextRequests, JustificationMapping) {
    StartOnce();
    TextRecord* t = pres_TextNew(nullptr, 0);
    ASSERT_NE(t, nullptr);
    const struct {
        int code;
        int32_t stored;
    } rows[] = {{23, 0}, {24, 2}, {25, 1}, {26, 3}};
    for (auto r : rows) {
        EXPECT_EQ(view_ApplyTextRequest(t, 8, r.code, nullptr), 1);
        EXPECT_EQ(txt_ParaAttrsAt(t, 0, nullptr)->justification, r.stored) << r.code;
    }
    EXPECT_EQ(view_ApplyTextRequest(t, 8, 99, nullptr), 0);
    txt_Free(t);
}

}  // namespace
