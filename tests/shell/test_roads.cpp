// The roads a user takes through the real program, in a child process
// that starts it as `kavaleer` does: every way of leaving (the File menu's
// Exit and Close clicked in their menus, the close boxes, the keyboard),
// a command that fails with an exception, and a start without a display.
// A hang ends the child by alarm and fails the case.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/ll2.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"
#include "shell/app_main.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"

namespace {

int RunProgram(std::vector<const char*> args, void (*arm)()) {
    pid_t pid = fork();
    if (pid == 0) {
        alarm(30);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("kavaleer"));
        for (const char* a : args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        AppOptions opts;
        app_Start(static_cast<int>(argv.size()) - 1, argv.data(), &opts);
        arm();
        app_RunLoop();
        app_Shutdown(&opts);
        _exit(77);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFSIGNALED(st)) return -1000 - WTERMSIG(st);
    return WEXITSTATUS(st);
}

void Later(long ms, void (*f)()) {
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, ms * 1000000L, false, [](GlxTimer*, void* data) { reinterpret_cast<void (*)()>(data)(); },
                  reinterpret_cast<void*>(f));
    glx_TimerStart(t);
}

GlxDialog* CurrentWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

void ClickInMenu(const char* command) {
    GlxDialog* w = CurrentWindow();
    if (!w) _exit(81);
    if (!glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag(command))) _exit(82);
}

// Answers every question yes (quit, keep nothing) and records the tags.
std::string g_tags;
int AnswerYes(const char* tag, const GlxChar*, int, int) {
    g_tags += std::string(tag) + " ";
    return 1;
}

struct Road {
    const char* name;
    const char* env;          // ZEB_NO_MDI_LAF or null
    void (*arm)();
};

const Road kRoads[] = {
    {"File > Exit clicked in its menu", nullptr, [] { Later(100, [] { ClickInMenu("C_MB_FIL_EXIT"); }); }},
    {"File > Exit with separate windows", "1", [] { Later(100, [] { ClickInMenu("C_MB_FIL_EXIT"); }); }},
    {"File > Close of the last window, then the frame's close box", nullptr,
     [] {
         msg_SetObserver(AnswerYes);
         Later(100, [] { ClickInMenu("C_MB_FIL_CLOSE"); });
         Later(300, [] {
             if (pres_OpenList()->count != 0) _exit(83);
             // The frame stays with its own menu bar and Window menu.
             GlxWindow* frame = app_MdiFrame();
             if (!frame || !glx_WindowIsOpen(frame)) _exit(84);
             if (!glx_DialogGetMenuBar(reinterpret_cast<GlxDialog*>(frame))) _exit(85);
             glx_WindowRequestClose(frame);
         });
     }},
    {"File > Close of the last separate window answers the quit question", "1",
     [] {
         msg_SetObserver(AnswerYes);
         Later(100, [] { ClickInMenu("C_MB_FIL_CLOSE"); });
     }},
    {"the window's close box", "1",
     [] {
         msg_SetObserver(AnswerYes);
         Later(100, [] { glx_WindowRequestClose(&CurrentWindow()->window); });
     }},
    {"Ctrl+Q", nullptr,
     [] {
         Later(100, [] {
             GlxInputEvent e{};
             e.type = GLX_INPUT_KEY_DOWN;
             e.key = 'q';
             e.modifiers = GLX_MOD_CONTROL;
             GlxDialogItem* area = glx_DialogFindItemNamed(CurrentWindow(), "E_DR");
             glx_ItemSetFocus(area);
             GlxRect r;
             glx_ItemGetWindowRect(area, &r);
             e.x = r.x + 10;
             e.y = r.y + 10;
             glx_WindowSimulateInput(&CurrentWindow()->window, &e);
         });
         Later(3000, [] { _exit(86); });         // the shortcut did nothing
     }},
};

void PrintTo(const Road& road, std::ostream* os) { *os << road.name; }

class LeavingRoads : public ::testing::TestWithParam<Road> {};

TEST_P(LeavingRoads, EndWithZeroWithoutAHang) {
    const Road& road = GetParam();
    if (road.env) setenv("ZEB_NO_MDI_LAF", road.env, 1);
    else unsetenv("ZEB_NO_MDI_LAF");
    int rc = RunProgram({"-nobanner"}, road.arm);
    unsetenv("ZEB_NO_MDI_LAF");
    EXPECT_EQ(rc, 0) << road.name;
}

INSTANTIATE_TEST_SUITE_P(Shell, LeavingRoads, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return "road" + std::to_string(info.index); });

// A command that throws: the user is told (FATAL1000) and the program ends
// with -1, instead of going on as if nothing happened.
TEST(ShellRoads, CommandThatThrowsTakesTheFatalRoad) {
    int rc = RunProgram({"-nobanner"}, [] {
        msg_SetObserver([](const char* tag, const GlxChar*, int, int) -> int {
            if (std::string(tag) == "FATAL1000") {
                ssize_t n = write(2, "FATAL1000 shown\n", 16);
                (void)n;
                return 1;
            }
            _exit(90);
        });
        cmd_SetHandler("C_MB_FIL_PREF", [](CommandContext*) { throw std::runtime_error("broken command"); });
        Later(100, [] { ClickInMenu("C_MB_FIL_PREF"); });
    });
    EXPECT_EQ(rc, 255);
}

// Without a display the program says it cannot start and ends with 2.
TEST(ShellRoads, NoDisplayEndsWithTwo) {
    const char* build = std::getenv("KV_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 30 ") + build +
                      "/kavaleer -nobanner 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 2) << out;
    EXPECT_NE(out.find("Cannot start kavaleer"), std::string::npos) << out;
}

}  // namespace
