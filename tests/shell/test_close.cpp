// Closing and quitting: the questions asked for modified presentations and
// what each answer does; untitled names; the preferences dialog's Apply
// and save rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/evt.h"
#include "core/ll2.h"
#include "document/ft_filedlg.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_close.h"
#include "shell/app_cmd.h"
#include "shell/app_msg.h"
#include "shell/app_pref.h"
#include "shell/app_prefdlg.h"
#include "shell/app_res.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"

namespace {

// Answers each message from a script and records what was asked.
std::vector<std::string> g_asked;
std::vector<int> g_answers;
int scripted(const char* tag, const GlxChar* text, int, int) {
    g_asked.push_back(std::string(tag) + ":" + glx_StringToStd(text));
    if (g_answers.empty()) return 1;
    int a = g_answers.front();
    g_answers.erase(g_answers.begin());
    return a;
}

class CloseFixture : public ::testing::Test {
protected:
    MsgObserver old_ = nullptr;
    void SetUp() override {
        app_ResourcesInit();
        msg_Init();
        pres_OpenListInit();
        old_ = msg_SetObserver(scripted);
        g_asked.clear();
        g_answers.clear();
    }
    void TearDown() override {
        msg_SetObserver(old_);
        ft_FileDialogsShutdown();
        Ll2List* open = pres_OpenList();
        while (open && open->head) app_DestroyPresentation(static_cast<Presentation*>(open->head->data));
    }
    Presentation* Open(const char* path, int modified) {
        Presentation* p = pres_New();
        glx_StringFree(p->path);
        p->path = glx_StringFromNative(path);
        pres_OpenListAdd(p);
        p->modified = modified;
        return p;
    }
};

// Cancels the save-as dialog as soon as a save runs it.
void CancelSaveAsWhenShown() {
    GlxEvent* e = glx_EventCreate();
    glx_EventSetHandler(e, [](GlxEvent*) {
        GlxDialog* d = ft_SaveAsDialog();
        EXPECT_TRUE(d && glx_WindowIsOpen(&d->window));
        if (d) glx_ItemClick(glx_DialogFindItemNamed(d, "FILE_CANCEL"));
        return 1;
    });
    glx_EventPost(e);
}

TEST_F(CloseFixture, ExitAnsweringNoThenCancelKeepsTheSecond) {
    Open("file:///tmp/a.zeb", 1);
    Presentation* b = Open("file:///tmp/b.zeb", 1);
    g_answers = {2, 3};
    EXPECT_EQ(app_CloseAllAsk(), 0);
    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(g_asked[0].rfind("EXIT1000:", 0), 0u);
    EXPECT_NE(g_asked[0].find("a.zeb"), std::string::npos);
    // The question reads as a sentence: the changes are saved to the file,
    // not "before quitting to" it.
    EXPECT_NE(g_asked[0].find("Save the changes to a.zeb?"), std::string::npos) << g_asked[0];
    EXPECT_EQ(g_asked[0].find("quitting to"), std::string::npos) << g_asked[0];
    EXPECT_NE(g_asked[1].find("b.zeb"), std::string::npos);
    ASSERT_EQ(pres_OpenList()->count, 1);
    EXPECT_EQ(pres_OpenList()->head->data, b);
}

TEST_F(CloseFixture, FailedSaveStopsTheExit) {
    Open("file:///tmp/a.zeb", 1);
    Open("file:///tmp/b.zeb", 0);
    g_answers = {1};                  // save: no name is chosen, so it fails
    CancelSaveAsWhenShown();
    EXPECT_EQ(app_CloseAllAsk(), 0);
    EXPECT_EQ(pres_OpenList()->count, 2) << "nothing further is closed";
}

TEST_F(CloseFixture, UnmodifiedPresentationsCloseWithoutQuestions) {
    Open("file:///tmp/a.zeb", 0);
    Open("file:///tmp/b.zeb", 0);
    EXPECT_EQ(app_CloseAllAsk(), 1);
    EXPECT_TRUE(g_asked.empty());
    EXPECT_EQ(pres_OpenList()->count, 0);
}

TEST_F(CloseFixture, CloseAskAnswers) {
    Presentation* p = Open("file:///tmp/talk.zeb", 1);
    g_answers = {2};
    EXPECT_EQ(app_CloseAsk(p), 1) << "no: the changes are dropped";
    EXPECT_EQ(g_asked.back(), "CLOSE1002:Save the changes to talk.zeb?");
    g_answers = {3};
    EXPECT_EQ(app_CloseAsk(p), 0) << "cancel";
    p->modified = 0;
    EXPECT_EQ(app_CloseAsk(p), 1);
}

TEST_F(CloseFixture, SaveWithoutAPresentationShowsFs1003) {
    EXPECT_EQ(app_SavePresentation(nullptr), 0);
    ASSERT_FALSE(g_asked.empty());
    EXPECT_EQ(g_asked.back().rfind("FS1003:", 0), 0u);
}

// A save that needs a name runs the save-as dialog; cancelling it saves
// nothing, says so to the caller, and the close it was asked for stops.
TEST_F(CloseFixture, SaveThatNeedsSaveAsRunsTheDialogAndCancelSavesNothing) {
    Presentation* p = Open("file:///tmp/UnTitled", 1);
    pres_SetCurrent(p);
    CancelSaveAsWhenShown();
    EXPECT_EQ(app_SavePresentation(p), 0);
    EXPECT_EQ(p->modified, 1);
    CancelSaveAsWhenShown();
    CommandContext ctx{};
    app_CmdSaveAs(&ctx);
    EXPECT_FALSE(glx_WindowIsOpen(&ft_SaveAsDialog()->window));
    g_asked.clear();
    g_answers = {1};                  // CLOSE1002: save first
    CancelSaveAsWhenShown();
    EXPECT_EQ(app_ClosePresentation(p), 0);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0].rfind("CLOSE1002:", 0), 0u);
    EXPECT_EQ(pres_OpenList()->count, 1) << "the presentation stays open";
}

TEST_F(CloseFixture, UntitledNames) {
    GlxChar* n = app_NewUntitledName();
    EXPECT_EQ(glx_StringToStd(n), "UnTitled") << "no presentation open";
    glx_StringFree(n);
    Open("file:///tmp/UnTitled", 0);
    n = app_NewUntitledName();
    EXPECT_EQ(glx_StringToStd(n), "UnTitled1");
    glx_StringFree(n);
    Open("file:///tmp/UnTitled1", 0);
    EXPECT_TRUE(app_IsUntitled(pres_Current() ? pres_Current() : static_cast<Presentation*>(pres_OpenList()->tail->data)));
    TearDown();
    SetUp();
    n = app_NewUntitledName();
    EXPECT_EQ(glx_StringToStd(n), "UnTitled") << "all closed: counting starts again";
    glx_StringFree(n);
}

int g_pref_events = 0;
int count_pref_event(EventRecord*) {
    g_pref_events++;
    return 1;
}

// The preferences dialog built over a fresh home folder (made here and
// returned: the test removes it).
std::string BuildPreferencesDialogIn() {
    char tmpl[] = "/tmp/kvprefdlgXXXXXX";
    std::string home = mkdtemp(tmpl);
    setenv("HOME", home.c_str(), 1);
    command_table_register();
    xtip_MyConfirmClass();
    preferences_read();
    pref_DialogBuild();
    return home;
}

TEST_F(CloseFixture, PreferencesSaveOnlyAppliedValues) {
    std::string home = BuildPreferencesDialogIn();
    ASSERT_NE(pref_Dialog(), nullptr);
    static EventHandler h[1] = {{.registered = 0, .priority = 0, .category = 23, .code = 0, .subject = nullptr, .context = nullptr}};
    evt_register(h, 1, count_pref_event);
    g_pref_events = 0;

    // An edit without Apply: the save button refuses with PREF1001.
    GlxDialogItem* backup = glx_DialogFindItemNamed(pref_Dialog(), "P_BACKUP");
    ASSERT_NE(backup, nullptr);
    glx_ItemClick(backup);
    EXPECT_EQ(pref_Working()->backup, glx_ToggleGetValue(backup));
    EXPECT_EQ(pref_DialogSave(), 0);
    EXPECT_EQ(g_asked.back().rfind("PREF1001:", 0), 0u);

    // Apply puts it in force and announces it; then it can be saved.
    EXPECT_EQ(pref_DialogApply(), 1);
    EXPECT_EQ(pref_Backup(), pref_Working()->backup);
    EXPECT_EQ(g_pref_events, 1);
    EXPECT_EQ(pref_DialogConfirmed(), 1);
    EXPECT_EQ(pref_DialogSave(), 1);
    EXPECT_EQ(access((home + "/kavaleer.ini").c_str(), R_OK), 0);

    // A typed size of 0 is refused with TEXTATT1000 and keeps the size.
    GlxDialogItem* size = glx_DialogFindItemNamed(pref_Dialog(), "P_PTSIZE");
    ASSERT_NE(size, nullptr);
    int before = pref_Working()->font.size;
    glx_TextItemSetTextNative(size, "0");
    CommandContext c{};
    c.command = glx_InternTag("P_PTSIZE");
    c.item = size;
    pref_CmdSize(&c);
    EXPECT_EQ(g_asked.back().rfind("TEXTATT1000:", 0), 0u);
    EXPECT_EQ(pref_Working()->font.size, before);
    glx_TextItemSetTextNative(size, "twelve");
    pref_CmdSize(&c);
    EXPECT_EQ(g_asked.back().rfind("TEXTATT1001:", 0), 0u);
    // A size the preference file could not keep is refused too.
    glx_TextItemSetTextNative(size, "10000");
    pref_CmdSize(&c);
    EXPECT_EQ(g_asked.back().rfind("TEXTATT1000:", 0), 0u);
    EXPECT_EQ(pref_Working()->font.size, before);

    // Apply reads the typed size too: a bad one stops it, a good one is
    // put in force.
    glx_DialogOpen(pref_Dialog());
    EXPECT_EQ(glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(pref_Dialog()), GLX_CONFIRM_APPLY), 0);
    glx_TextItemSetTextNative(size, "24");
    // A document folder that does not exist: PREF1002 tells that the
    // start-up folder stands in for it, and the rest is put in force.
    GlxDialogItem* folder = glx_DialogFindItemNamed(pref_Dialog(), "P_FILE_PATH");
    ASSERT_NE(folder, nullptr);
    glx_TextItemSetTextNative(folder, "/no/such/folder/here");
    EXPECT_EQ(glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(pref_Dialog()), GLX_CONFIRM_APPLY), 1);
    EXPECT_EQ(g_asked.back().rfind("PREF1002:", 0), 0u);
    EXPECT_EQ(pref_Font()->size, 24);
    glx_TextItemSetTextNative(size, "30");
    glx_TextItemSetTextNative(folder, "");
    EXPECT_EQ(glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(pref_Dialog()), GLX_CONFIRM_APPLY), 1);
    EXPECT_EQ(pref_Font()->size, 30);

    EXPECT_EQ(pref_PeriodChoice(120), 1);
    EXPECT_EQ(pref_PeriodChoice(7200), 4);
    evt_unregister(h, 1);
    std::string rm = "rm -rf '" + home + "'";
    (void)std::system(rm.c_str());
}

// Reset and Cancel drop the edits: the dialog shows the values in force
// again, so Save as Defaults writes them without asking for an Apply.
TEST_F(CloseFixture, PreferencesResetOrCancelLeaveNothingToApply) {
    std::string home = BuildPreferencesDialogIn();
    ASSERT_NE(pref_Dialog(), nullptr);
    auto* confirm = reinterpret_cast<GlxConfirm*>(pref_Dialog());
    GlxDialogItem* backup = glx_DialogFindItemNamed(pref_Dialog(), "P_BACKUP");
    ASSERT_NE(backup, nullptr);
    const int in_force = pref_Backup();
    const std::string ini = home + "/kavaleer.ini";

    struct Road {
        const char* name;
        std::function<void()> drop;
    };
    const Road roads[] = {
        {"Reset", [] { pref_DialogReset(); }},
        {"Cancel", [&] {
             glx_DialogOpen(pref_Dialog());
             glx_ConfirmPress(confirm, GLX_CONFIRM_CANCEL);
         }},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        glx_ItemClick(backup);
        EXPECT_NE(pref_Working()->backup, in_force);
        r.drop();
        EXPECT_EQ(pref_Working()->backup, in_force);
        EXPECT_EQ(glx_ToggleGetValue(backup), in_force);
        g_asked.clear();
        ::unlink(ini.c_str());
        EXPECT_EQ(pref_DialogSave(), 1);
        EXPECT_TRUE(g_asked.empty()) << g_asked.front();
        EXPECT_EQ(access(ini.c_str(), R_OK), 0);
        EXPECT_EQ(pref_Backup(), in_force);
    }
    std::string rm = "rm -rf '" + home + "'";
    (void)std::system(rm.c_str());
}

// The size box of the preferences typed into as a user does: clearing it
// on the way to another size says nothing; Return takes the size typed
// (a refused one is told then), and Apply puts it in force.
TEST_F(CloseFixture, PreferencesSizeBoxIsReadWhenTheTypingIsDone) {
    std::string home = BuildPreferencesDialogIn();
    GlxDialog* d = pref_Dialog();
    ASSERT_NE(d, nullptr);
    glx_DialogOpen(d);
    GlxDialogItem* size = glx_DialogFindItemNamed(d, "P_PTSIZE");
    ASSERT_NE(size, nullptr);
    GlxRect r;
    glx_ItemGetWindowRect(size, &r);
    auto key = [&](int k, int mods = 0) {
        glx_ItemSetFocus(size);
        for (int kind : {GLX_INPUT_KEY_DOWN, GLX_INPUT_KEY_UP}) {
            GlxInputEvent e{};
            e.type = kind;
            e.key = k;
            e.modifiers = mods;
            e.x = r.x + r.w / 2;
            e.y = r.y + r.h / 2;
            glx_WindowSimulateInput(&d->window, &e);
        }
    };
    auto shown = [&] {
        GlxChar* t = glx_TextItemGetText(size);
        std::string s = t ? glx_StringToStd(t) : "";
        glx_StringFree(t);
        return s;
    };
    const int before = pref_Working()->font.size;
    const int rows = glx_ListCount(size);
    struct Case {
        const char* typed;
        const char* told;    // at Return
        int size;            // the working copy's size after Return
    } cases[] = {{"20", nullptr, 20}, {"0", "TEXTATT1000", 20}, {"abc", "TEXTATT1001", 20}, {"36", nullptr, 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        g_asked.clear();
        // Backspace over the whole text: an empty box on the way.
        key(GLX_KEY_END);
        for (size_t i = shown().size(); i > 0; i--) key(GLX_KEY_BACKSPACE);
        ASSERT_EQ(shown(), "");
        for (const char* ch = c.typed; *ch; ch++) key(*ch);
        ASSERT_EQ(shown(), c.typed);
        EXPECT_TRUE(g_asked.empty()) << "told while typing: " << g_asked.front();
        key(GLX_KEY_RETURN);
        if (c.told) {
            ASSERT_FALSE(g_asked.empty());
            EXPECT_EQ(g_asked.back().rfind(std::string(c.told) + ":", 0), 0u);
        } else {
            EXPECT_TRUE(g_asked.empty()) << g_asked.front();
        }
        EXPECT_EQ(pref_Working()->font.size, c.size);
    }
    EXPECT_EQ(glx_ListCount(size), rows) << "the sizes typed are not added to the list";
    EXPECT_NE(before, 36);
    EXPECT_EQ(glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_APPLY), 1);
    EXPECT_EQ(pref_Font()->size, 36);
    glx_DialogClose(d);
    std::string rm = "rm -rf '" + home + "'";
    (void)std::system(rm.c_str());
}

}  // namespace
