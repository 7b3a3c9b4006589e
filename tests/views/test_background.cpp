// The background fill of a scene: each fill type against the attributes it
// leaves on the background object, with undo and redo swapping the fills;
// the object made on first use and kept by undo; the scene master in
// master mode; nothing without a scene.  The background dialog's buttons.
#include "dialogs_fixture.h"

#include "core/undo.h"
#include "drawing/dr_color.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "editor/qve_view.h"
#include "views/tool_background.h"

namespace {
using namespace dlgtest;

Paint FillOf(DrawObject* o) {
    Paint p{};
    AttrItem list[2] = {};
    list[0].id = AT_FILL_PAINT;
    list[0].v.out = &p;
    list[1].id = AT_END;
    ob_GetAttrV(o, list);
    return p;
}

int AreaOf(DrawObject* o) {
    int32_t a = -1;
    AttrItem list[2] = {};
    list[0].id = AT_AREA;
    list[0].v.out = &a;
    list[1].id = AT_END;
    ob_GetAttrV(o, list);
    return a;
}

uint32_t Rgb(const Paint& p) {
    return (uint32_t(p.u.color.c.bytes[1]) << 16) | (uint32_t(p.u.color.c.bytes[2]) << 8) | p.u.color.c.bytes[3];
}

class Background : public ::testing::Test {
protected:
    void SetUp() override {
        StartOnce();
        p = Make(2);
        s = pres_CurrentScene(p);
    }
    void TearDown() override {
        if (PresentationViews* v = qve_ViewsOf(p)) v->master_mode = 0;
        qve_ViewsForget(p);
        Drop(p);
    }
    Presentation* p = nullptr;
    Scene* s = nullptr;
};

TEST_F(Background, AColourMakesTheObjectAndUndoSwapsTheFills) {
    // No background shows: none, or the hollow one the scene took from
    // the title master.
    ASSERT_TRUE(!s->scene_object || FillOf(s->scene_object).kind == PAINT_HOLLOW);
    ColorValue red{};
    clr_SetRGB(&red, 255, 0, 0);
    int groups = p->journal->closed;
    ASSERT_EQ(tool_SetBackgroundFill(p, BG_FILL_COLOR, &red), 0);
    DrawObject* o = s->scene_object;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(FillOf(o).kind, PAINT_SOLID);
    EXPECT_EQ(Rgb(FillOf(o)), 0xFF0000u);
    EXPECT_EQ(p->journal->closed, groups + 1);
    EXPECT_EQ(p->modified, 1);
    ASSERT_EQ(undo_undo(p->journal), 0);
    EXPECT_EQ(s->scene_object, o);             // undo keeps the object
    EXPECT_EQ(FillOf(o).kind, PAINT_HOLLOW);
    ASSERT_EQ(undo_redo(p->journal), 0);
    EXPECT_EQ(FillOf(o).kind, PAINT_SOLID);
    EXPECT_EQ(Rgb(FillOf(o)), 0xFF0000u);
    // A second colour on the same object, undone back to the first.
    ColorValue blue{};
    clr_SetRGB(&blue, 0, 0, 255);
    ASSERT_EQ(tool_SetBackgroundFill(p, BG_FILL_COLOR, &blue), 0);
    EXPECT_EQ(s->scene_object, o);
    EXPECT_EQ(Rgb(FillOf(o)), 0x0000FFu);
    undo_undo(p->journal);
    EXPECT_EQ(Rgb(FillOf(o)), 0xFF0000u);
}

TEST_F(Background, EachTypeLeavesItsAttributes) {
    ColorValue green{};
    clr_SetRGB(&green, 0, 255, 0);
    int marker = 1;
    struct Case {
        int type;
        const void* value;
        int kind;       // fill kind afterwards (-2: unchanged)
        int area;       // area flag afterwards (-2: unchanged)
    } cases[] = {
        {BG_FILL_COLOR, &green, PAINT_SOLID, -2},
        {BG_FILL_HIDDEN, &marker, PAINT_HOLLOW, 1},
        {BG_FILL_COLOR, &green, PAINT_SOLID, -2},
        {BG_FILL_COLOR, nullptr, PAINT_HOLLOW, 0},    // no colour: hollow, area cleared
        {BG_FILL_HIDDEN, nullptr, PAINT_HOLLOW, 0},
        {99, &green, -2, -2},                          // unknown: nothing set, undo recorded
    };
    ASSERT_EQ(qve_EnsureSceneBackground(p, s), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        int before_kind = FillOf(s->scene_object).kind;
        int before_area = AreaOf(s->scene_object);
        int groups = p->journal->closed;
        ASSERT_EQ(tool_SetBackgroundFill(p, c.type, c.value), 0);
        EXPECT_EQ(p->journal->closed, groups + 1);
        EXPECT_EQ(FillOf(s->scene_object).kind, c.kind == -2 ? before_kind : c.kind);
        EXPECT_EQ(AreaOf(s->scene_object), c.area == -2 ? before_area : c.area);
    }
}

TEST_F(Background, MasterModeFillsTheSceneMaster) {
    Scene* master = p->style->sheet->scene_master;
    qve_ViewsOf(p)->master_mode = 1;
    ColorValue c{};
    clr_SetRGB(&c, 1, 2, 3);
    ASSERT_EQ(tool_SetBackgroundFill(p, BG_FILL_COLOR, &c), 0);
    ASSERT_NE(master->scene_object, nullptr);
    EXPECT_EQ(Rgb(FillOf(master->scene_object)), 0x010203u);
    EXPECT_TRUE(!s->scene_object || FillOf(s->scene_object).kind == PAINT_HOLLOW) << "the scene shows the master's";
}

TEST_F(Background, WithoutASceneNothingChanges) {
    pres_SetCurrentScene(p, nullptr);
    int groups = p->journal->closed;
    EXPECT_EQ(tool_SetBackgroundFill(p, BG_FILL_HIDDEN, nullptr), -1);
    EXPECT_EQ(tool_SetBackgroundFill(nullptr, BG_FILL_HIDDEN, nullptr), -1);
    EXPECT_EQ(p->journal->closed, groups);
    Issue("C_MB_PRE_EDIT");
    GlxDialog* d = tool_BackgroundDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&d->window));
    glx_DialogClose(d);
}

// Presentation > Background...: Delete takes the current scene's own
// background away, Revert puts it back, Apply to All takes every scene's
// away in one undo step (each then shows the master's), Help tells what
// the buttons do.
TEST_F(Background, TheDialogsButtonsTakeScenesBackgroundsAway) {
    Scene* other = pres_NextScene(p, pres_FirstScene(p));
    ASSERT_NE(other, nullptr);
    ColorValue c{};
    clr_SetRGB(&c, 20, 30, 90);
    for (Scene* sc : {pres_FirstScene(p), other}) {
        pres_SetCurrentScene(p, sc);
        ASSERT_EQ(tool_SetBackgroundFill(p, BG_FILL_COLOR, &c), 0);
    }
    s = pres_CurrentScene(p);
    Issue("C_MB_PRE_EDIT");
    GlxDialog* d = tool_BackgroundDialog();
    ASSERT_NE(d, nullptr);
    auto press = [&](const char* tag) {
        GlxDialogItem* b = glx_DialogFindItemNamed(d, tag);
        ASSERT_NE(b, nullptr) << tag;
        glx_ItemClick(b);
        glx_EventProcessPending();
    };
    auto kind = [](Scene* sc) { return FillOf(sc->scene_object).kind; };
    press("BG_DELETE");
    EXPECT_EQ(kind(s), PAINT_HOLLOW) << "the current scene's own background is gone";
    EXPECT_EQ(kind(pres_FirstScene(p) == s ? other : pres_FirstScene(p)), PAINT_SOLID) << "the other scene keeps its own";
    press("BG_REVERT");
    EXPECT_EQ(kind(s), PAINT_SOLID) << "reverted";
    const int groups = p->journal->closed;
    press("BG_APPLY");
    EXPECT_EQ(kind(pres_FirstScene(p)), PAINT_HOLLOW);
    EXPECT_EQ(kind(other), PAINT_HOLLOW);
    EXPECT_EQ(p->journal->closed, groups + 1) << "one undo step";
    ASSERT_EQ(undo_undo(p->journal), 0);
    EXPECT_EQ(kind(pres_FirstScene(p)), PAINT_SOLID);
    EXPECT_EQ(kind(other), PAINT_SOLID);
    Notices().clear();
    press("BG_HELP");
    // One answer: its notice, nothing else beside it.
    EXPECT_EQ(Notices(), std::vector<std::string>{"BG_HELP"});
    glx_DialogClose(d);
}
}  // namespace
