// Start-up in order (in a child process: the start-up cannot be undone),
// and the program ending at once when its message file is missing.
#include <gtest/gtest.h>
#include "common/kv_test.h"
#include "common/kv_wait.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <iterator>

#include "core/exit.h"
#include "core/ll2.h"
#include "document/ft_save.h"
#include "document/pres_model.h"
#include "shell/app_status.h"
#include "shell/app_strings.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "text/font_driver.h"
#include "shell/app_fatal.h"
#include "shell/app_init.h"
#include "shell/app_main.h"
#include "shell/app_mainwin.h"
#include "shell/app_windows.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "startup_log.h"

namespace {

const char* kOrder =
    "ft_Init\n"
    "show_ExportEnvironment\n"
    "msg_Init\n"
    "command_table_register\n"
    "dialog_classes\n"
    "%s"
    "www_find_capability_files\n"
    "font_Init\n"
    "qve_system_init\n"
    "pres_OpenListInit\n"
    "main_window_build\n"
    "pres_DefaultStyleInit\n"
    "ds_RegisterEvents\n"
    "open_startup_documents\n";

TEST(ShellStartup, SubsystemsStartInOrder) {
    int status = -1;
    std::string log = StartupLog({"-nobanner"}, &status);
    EXPECT_EQ(status, 0);
    char expect[1024];
    std::snprintf(expect, sizeof expect, kOrder, "");
    EXPECT_EQ(log, expect);
}

TEST(ShellStartup, BannerComesBeforeTheLaterSubsystems) {
    int status = -1;
    std::string log = StartupLog({}, &status);
    EXPECT_EQ(status, 0);
    char expect[1024];
    std::snprintf(expect, sizeof expect, kOrder, "banner\n");
    EXPECT_EQ(log, expect);
}

TEST(ShellStartup, MissingMessageFileEndsWithZeroAfterThePath) {
    const char* build = std::getenv("KV_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    std::string dir = kvt::ScratchDir("kvnoloc");
    std::string conf = dir + "/kavalerion.conf";
    std::ofstream(conf) << "[Software\\Zentrope\\Kavalerion]\nCurrentVersion=2.0\n"
                        << "[Software\\Zentrope\\Kavalerion\\2.0]\nKV_LOCALE_DIR=" << dir << "\n";
    std::string cmd = "LANG=C LC_ALL=C KV_SETTINGS_FILE=" + conf + " timeout 60 " + build + "/kavaleer -nobanner 2>&1";
    std::string out;
    int st = kvt::RunCommand(cmd, &out);
    ASSERT_NE(st, -1);
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << out;
    EXPECT_NE(out.find("Missing resoure file: " + dir + "/C/notices.vr"), std::string::npos) << out;
    std::remove(conf.c_str());
    rmdir(dir.c_str());
}

}  // namespace

namespace {

// Runs start-up, the loop and the shut-down in a child; `arm` sets up what
// happens while the loop runs.  Returns the exit status.
int RunInChild(std::vector<const char*> args, void (*arm)()) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("kavaleer"));
        for (const char* a : args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        AppOptions opts;
        app_Start(static_cast<int>(argv.size()) - 1, argv.data(), &opts);
        arm();
        app_RunLoop();
        app_Shutdown(&opts);
        _exit(77);              // the shut-down ends the process itself
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFSIGNALED(st)) return -1000 - WTERMSIG(st);
    return WEXITSTATUS(st);
}

void issue_later(const char* command, long ms) {
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, ms * 1000000L, false,
                  [](GlxTimer*, void* data) { glx_IssueCommand(nullptr, glx_InternTag(static_cast<const char*>(data)), nullptr); },
                  const_cast<char*>(command));
    glx_TimerStart(t);
}

TEST(ShellRun, ExitFromTheMenuQuitsInOrderWithZero) {
    int rc = RunInChild({"-nobanner"}, [] {
        // The untitled presentation is up; the exit command closes it
        // without a question (it is unchanged) and stops the loop.
        if (!pres_Current()) _exit(90);
        exit_register([](void*) { ssize_t n = write(2, "shut-down list ran\n", 19); (void)n; }, nullptr);
        issue_later("C_MB_FIL_EXIT", 100);
    });
    EXPECT_EQ(rc, 0);
}

// Start-up gives the kit its input-method style.
TEST(ShellRun, StartUpSetsTheInputMethodStyle) {
    int rc = RunInChild({"-nobanner"}, [] {
        const char* style = glx_UiPreference("inputmethodstyle");
        if (!style || std::string(style) != "2") _exit(90);
        issue_later("C_MB_FIL_EXIT", 100);
    });
    EXPECT_EQ(rc, 0);
}

TEST(ShellRun, ViewOnlyRunStillShowsAWindow) {
    int rc = RunInChild({"-nobanner", "-view"}, [] {
        if (!app_IsViewOnly()) _exit(92);
        Presentation* p = pres_Current();
        if (!p) _exit(90);
        bool shown = false;
        for (ViewPair& v : p->views) shown = shown || v.window;
        if (!shown) _exit(93);
        issue_later("C_MB_FIL_EXIT", 100);
    });
    EXPECT_EQ(rc, 0);
}

// The main window's build loads the document-window template and
// registers the drawing-area classes its items name; the first window and
// the one File > New makes are clones of it: both have every item of the
// template, of the same classes, and menu bars of their own.
TEST(ShellRun, EveryWindowIsACloneOfTheTemplateMadeAtStartUp) {
    int rc = RunInChild({"-nobanner"}, [] {
        Presentation* first = pres_Current();
        if (!first) _exit(90);
        if (!app_MainTemplateMade()) _exit(91);
        for (const char* name : {"O_DR_CLASS", "E_DR_CLASS", "S_DR_CLASS", "H_DR_CLASS", "E_RULER_CLASS", "E_BLANK_CLASS"})
            if (!glx_ClassFind(name)) _exit(88);
        glx_IssueCommand(nullptr, glx_InternTag("C_MB_FIL_NEW"), nullptr);
        Presentation* second = pres_Current();
        if (!second || second == first) _exit(92);
        if (!app_MainTemplateMade()) _exit(93);
        GlxDialog* t = app_MainTemplate();
        GlxDialog* a = nullptr;
        GlxDialog* b = nullptr;
        for (ViewPair& v : first->views)
            if (v.window) a = app_DocDialog(v.window);
        for (ViewPair& v : second->views)
            if (v.window) b = app_DocDialog(v.window);
        if (!t || !a || !b) _exit(94);
        if (a->items.count != t->items.count || b->items.count != t->items.count) _exit(95);
        if (a->window.close_hook != t->window.close_hook || b->window.close_hook != t->window.close_hook) _exit(96);
        if (glx_DialogGetMenuBar(a) == glx_DialogGetMenuBar(b)) _exit(97);
        if (a->window.object.cls != app_MainDialogClass() || b->window.object.cls != app_MainDialogClass()) _exit(98);
        for (const char* tag : {"E_DR", "O_DR", "TOOLRAIL", "STATUS_BAR", "C_SC2", "C_OBJECT_PALETTE"}) {
            GlxDialogItem* x = glx_DialogFindItemNamed(a, tag);
            GlxDialogItem* y = glx_DialogFindItemNamed(b, tag);
            GlxDialogItem* z = glx_DialogFindItemNamed(t, tag);
            if (!x || !y || !z || x == y || x->object.cls != z->object.cls || y->object.cls != z->object.cls) _exit(99);
        }
        // The font menu is filled in both: one entry per face of the face
        // list, in its order, each drawn in the font its driver gives for
        // menus.
        GlxMenu* fa = glx_MenuFindSubmenu(glx_DialogGetMenuBar(a), glx_InternTag("C_MB_TXT_FONT"));
        GlxMenu* fb = glx_MenuFindSubmenu(glx_DialogGetMenuBar(b), glx_InternTag("C_MB_TXT_FONT"));
        int32_t count = 0;
        FontFace* faces = font_FaceList(&count);
        if (!fa || !fb || count < 1 || glx_MenuCount(fa) != count || glx_MenuCount(fb) != count) _exit(89);
        std::vector<GlxTag> tags(static_cast<size_t>(count));
        if (glx_MenuCommands(fa, tags.data(), count) != count) _exit(87);
        for (int32_t i = 0; i < count; i++) {
            if (tags[size_t(i)] != glx_InternTag(("C_MB_TXT_FONT:" + glx_StringToStd(faces[i].name)).c_str())) _exit(86);
            const GlxFont* font = faces[i].driver->menu_font(&faces[i]);
            if (!font || glx_MenuGetEntryFont(fa, tags[size_t(i)]) != font || glx_MenuGetEntryFont(fb, tags[size_t(i)]) != font)
                _exit(85);
        }
        issue_later("C_MB_FIL_EXIT", 100);
    });
    EXPECT_EQ(rc, 0);
}

std::string g_saved;

TEST(ShellRun, NamedDocumentReplacesTheUntitledPresentation) {
    // A presentation file made by a first run, opened by a second.
    std::string dir = kvt::ScratchDir("kvdoc");
    g_saved = dir + "/talk.zeb";
    int made = RunInChild({"-nobanner"}, [] {
        GlxChar* path = glx_StringFromNative(g_saved.c_str());
        int ok = ft_SaveToPath(pres_Current(), path);
        glx_StringFree(path);
        _exit(ok ? 0 : 94);
    });
    ASSERT_EQ(made, 0);
    int rc = RunInChild({"-nobanner", "missing.zeb", g_saved.c_str()}, [] {
        Ll2List* open = pres_OpenList();
        if (!open || open->count != 1) _exit(95);           // the untitled one is gone
        GlxChar* name = app_PresentationFileName(pres_Current());
        bool talk = glx_StringToStd(name) == "talk.zeb";
        glx_StringFree(name);
        if (!talk) _exit(96);
        // Typing the path into the status line's field opens it again: the
        // open presentation is re-used; a missing file opens nothing.
        msg_SetObserver([](const char*, const GlxChar*, int, int) { return 1; });
        GlxChar* again = glx_StringFromNative(g_saved.c_str());
        if (!app_InputAreaOpen(again) || pres_OpenList()->count != 1) _exit(97);
        glx_StringFree(again);
        GlxChar* missing = glx_StringFromNative("no-such-file.zeb");
        if (app_InputAreaOpen(missing)) _exit(98);
        glx_StringFree(missing);
        issue_later("C_MB_FIL_EXIT", 100);
    });
    EXPECT_EQ(rc, 0);
    std::remove(g_saved.c_str());
    std::string rm = "rm -rf '" + dir + "'";
    (void)std::system(rm.c_str());
}

// A start-up document that does not open says so (the message is left up)
// and the untitled presentation is shown instead.
std::string g_expect_text;
TEST(ShellRun, StartupDocumentThatDoesNotOpenSaysWhy) {
    std::string dir = kvt::ScratchDir("kvbad");
    std::ofstream(dir + "/x.zeb") << "\x13\x99random bytes\x01\x02";
    std::ofstream(dir + "/notes.txt") << "hello\n";
    std::ofstream(dir + "/cut.zeb") << std::string("RIFF\0\0\0\x40ZEBFLIST\0\0\0\x14hdrl", 24);
    struct Case {
        std::string file;
        const char* tag;
    } cases[] = {
        {dir + "/nosuch.zeb", "START1000"},
        {dir + "/x.zeb", "START1001"},
        {dir + "/notes.txt", "START1001"},
        {dir + "/cut.zeb", "START1001"},
    };
    app_ResourcesInit();
    msg_Init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GlxChar* text = msg_TagText(c.tag);
        ASSERT_NE(text, nullptr);
        g_expect_text = glx_StringToStd(text) + c.file;
        glx_StringFree(text);
        int rc = RunInChild({"-nobanner", c.file.c_str()}, [] {
            GlxChar* name = app_PresentationFileName(pres_Current());
            bool untitled = glx_StringToStd(name) == "UnTitled";
            glx_StringFree(name);
            if (!untitled) _exit(92);
            // The message comes up once the loop runs, above the windows.
            kvt::When("the message about the file", [] {
                GlxNotice* n = msg_OpenNotice();
                return n && glx_WindowIsOpen(&n->dialog.window);
            }, [] {
                if (glx_StringToStd(msg_OpenNotice()->text) != g_expect_text) _exit(91);
                glx_IssueCommand(nullptr, glx_InternTag("C_MB_FIL_EXIT"), nullptr);
            });
        });
        EXPECT_EQ(rc, 0);
    }
    std::string rm = "rm -rf '" + dir + "'";
    (void)std::system(rm.c_str());
}

TEST(ShellRun, FatalErrorOffersToSaveAndEndsWithMinusOne) {
    int rc = RunInChild({"-nobanner"}, [] {
        Presentation* p = pres_Current();
        if (!p) _exit(90);
        p->modified = 1;
        // Answer the messages as they come: EXIT1002 "yes, save them", then
        // EXIT1000 for the modified presentation "no" (drop the changes).
        msg_SetObserver([](const char* tag, const GlxChar*, int, int) -> int {
            static int step = 0;
            step++;
            if (step == 1 && std::string(tag) == "EXIT1002") return 1;
            if (step == 2 && std::string(tag) == "EXIT1000") return 2;
            _exit(91);
        });
        GlxTimer* t = glx_TimerCreate();
        glx_TimerInit(t, 0, 100000000L, false, [](GlxTimer*, void*) { FatalError(APP_FATAL_EXCEPTION); }, nullptr);
        glx_TimerStart(t);
    });
    EXPECT_EQ(rc, 255) << "status -1";
}

TEST(ShellRun, TraceGoesToTheNamedOutput) {
    const char* build = std::getenv("KV_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    std::string dir = kvt::ScratchDir("kvtrace");
    std::string trace = dir + "/trace.txt";
    // An empty locale folder ends the program right after the options.
    std::string conf = dir + "/kavalerion.conf";
    std::ofstream(conf) << "[Software\\Zentrope\\Kavalerion]\nCurrentVersion=2.0\n"
                        << "[Software\\Zentrope\\Kavalerion\\2.0]\nKV_LOCALE_DIR=" << dir << "\n";
    std::string base = "LANG=C LC_ALL=C KV_SETTINGS_FILE=" + conf + " " + build + "/kavaleer -nobanner ";
    std::string cmd = base + "-d stderr a.zeb 2>&1 >/dev/null";
    std::string err;
    ASSERT_NE(kvt::RunCommand(cmd, &err), -1);
    EXPECT_NE(err.find("kavaleer: mode 1, 1 document(s)"), std::string::npos) << err;
    ASSERT_EQ(std::system((base + "-d " + trace + " >/dev/null 2>&1").c_str()), 0);
    const kvt::Bytes bytes = kvt::ReadFile(trace);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("kavaleer: mode 0, 0 document(s)"), std::string::npos) << text;
    std::remove(trace.c_str());
    std::remove(conf.c_str());
    rmdir(dir.c_str());
}

}  // namespace
