// Scene navigation and the go-to dialog, driven as a user drives them: the
// number typed into the field and Apply clicked, against a table of valid
// and invalid entries; the slider follows scenes removed while the dialog
// is open; a presentation without scenes is tolerated by every command.
#include "dialogs_fixture.h"

#include "views/tool_goto.h"

namespace {
using namespace dlgtest;

class Goto : public ::testing::Test {
protected:
    void SetUp() override {
        StartOnce();
        Notices().clear();
    }
    GlxDialog* Open() {
        Issue("C_MB_PRE_GOTO");
        GlxConfirm* c = tool_GotoDialog();
        return c ? &c->dialog : nullptr;
    }
    static GlxDialogItem* Item(GlxDialog* d, const char* tag) { return glx_DialogFindItemNamed(d, tag); }
    static std::string Field(GlxDialog* d) {
        GlxChar* s = glx_TextItemGetText(Item(d, "GOTO_SL_NUM"));
        std::string out = Str(s);
        glx_StringFree(s);
        return out;
    }
    static void TypeAndApply(GlxDialog* d, const char* typed) {
        GlxDialogItem* f = Item(d, "GOTO_SL_NUM");
        glx_TextItemSetTextNative(f, "");
        glx_TextItemType(f, typed);
        glx_ItemClick(Item(d, "APPLY"));
        glx_EventProcessPending();
    }
};

int g_shown_scene = 0;
int count_68(EventRecord* e) {
    if (e->code == 68) g_shown_scene = e->context ? static_cast<Scene*>(e->context)->number : -1;
    return 1;
}

TEST_F(Goto, TypedNumbersGoToTheirSceneAndBadOnesChangeNothing) {
    Presentation* p = Make(12);
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    EventHandler h{0, 0, 16, 68, nullptr, nullptr};
    evt_register(&h, 1, count_68);
    struct Case {
        const char* typed;
        int32_t scene;          // current afterwards
        const char* field;      // the number field afterwards
        const char* notice;     // shown, or ""
        int shown;              // the scene told with 16/68 (0: none)
    } cases[] = {
        {"3", 3, "3", "", 3},
        {"12", 12, "12", "", 12},
        {"40", 12, "12", "", 12},      // beyond the last: the last
        {"1", 1, "1", "", 1},
        {"0", 0, "0", "", -1},         // no scene 0: no current scene
        {"-2", 0, "0", "", -1},
        {"7x", 5, "7x", "GOTO1000", 0},
        {"", 5, "", "GOTO1000", 0},
        {"x", 5, "x", "GOTO1000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        pres_SetCurrentScene(p, pres_SceneByNumber(p, 5));
        Notices().clear();
        g_shown_scene = 0;
        TypeAndApply(d, c.typed);
        EXPECT_EQ(CurrentNumber(p), c.scene);
        EXPECT_EQ(Field(d), c.field);
        EXPECT_EQ(g_shown_scene, c.shown);
        if (*c.notice) {
            ASSERT_EQ(Notices().size(), 1u);
            EXPECT_EQ(Notices()[0], c.notice);
            EXPECT_TRUE(glx_WindowIsOpen(&d->window));   // shown again
        } else {
            EXPECT_TRUE(Notices().empty());
        }
        if (!*c.notice) {
            GlxDialogItem* slider = Item(d, "GOTO_SLIDER");
            EXPECT_EQ(glx_ItemGetValue(slider), c.scene);
        }
    }
    evt_unregister(&h, 1);
    Drop(p);
}

TEST_F(Goto, TheSliderFollowsThePresentation) {
    Presentation* p = Make(6);
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    pres_SetCurrentScene(p, pres_SceneByNumber(p, 4));
    GlxDialogItem* slider = Item(d, "GOTO_SLIDER");
    EXPECT_EQ(slider->maximum, 6);
    EXPECT_EQ(slider->minimum, 1);
    EXPECT_EQ(glx_ItemGetValue(slider), 4);
    // Moving the slider shows its number in the field.
    glx_ItemSetValue(slider, 2);
    Issue("GOTO_SLIDER");
    EXPECT_EQ(Field(d), "2");
    // A scene removed while the dialog is open lowers the maximum; one
    // before the current scene moves the current number down.
    Scene* gone = pres_SceneByNumber(p, 1);
    RemoveSlide(gone, p, 0);
    pres_SceneDestroy(gone);
    EXPECT_EQ(slider->maximum, 5);
    EXPECT_EQ(glx_ItemGetValue(slider), 3);
    Scene* s = pres_SceneNew(p, 0);
    pres_InsertScene(s, p, 6, 0);
    EXPECT_EQ(slider->maximum, 6);
    Drop(p);
}

TEST_F(Goto, NavigationCommandsStepAndStopAtTheEnds) {
    Presentation* p = Make(3);
    struct Case {
        const char* command;
        int32_t from, to;
    } cases[] = {
        {"E_PV_FIRST", 3, 1}, {"E_NX_LAST", 1, 3}, {"E_NX_NEXT", 1, 2}, {"E_NX_NEXT", 3, 3},
        {"E_PV_PREV", 3, 2},  {"E_PV_PREV", 1, 1}, {"E_NX_NEXT", 0, 0}, {"E_PV_PREV", 0, 0},
        {"E_PV_FIRST", 0, 1}, {"E_NX_LAST", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " from " + std::to_string(c.from));
        pres_SetCurrentScene(p, c.from ? pres_SceneByNumber(p, c.from) : nullptr);
        Issue(c.command);
        EXPECT_EQ(CurrentNumber(p), c.to);
    }
    Drop(p);
}

TEST_F(Goto, APresentationWithoutScenesIsTolerated) {
    Presentation* p = Make(0);
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    GlxDialogItem* slider = Item(d, "GOTO_SLIDER");
    EXPECT_EQ(slider->maximum, 0);
    EXPECT_EQ(slider->minimum, 0);
    for (const char* c : {"E_PV_FIRST", "E_PV_PREV", "E_NX_NEXT", "E_NX_LAST"}) Issue(c);
    TypeAndApply(d, "1");
    EXPECT_EQ(pres_CurrentScene(p), nullptr);
    EXPECT_EQ(Field(d), "0");
    Issue("GOTO_CONFIRM_HELP");
    Drop(p);
}
}  // namespace
