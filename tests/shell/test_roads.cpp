// The roads a user takes through the real program, in a child process
// that starts it as `kavaleer` does: every way of leaving (the File menu's
// Exit and Close clicked in their menus, the close boxes, the keyboard),
// a command that fails with an exception, and a start without a display.
// Each step waits for the state it needs; a hang ends the child by alarm
// and fails the case.
#include <gtest/gtest.h>
#include "common/kv_test.h"
#include "common/kv_wait.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/evt.h"
#include "core/ll2.h"
#include "document/ft_save.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_font.h"
#include "kit/glx_ui.h"
#include "text/font_driver.h"
#include "shell/app_cmd.h"
#include "shell/app_main.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_pref.h"
#include "shell/app_prefdlg.h"
#include "shell/app_status.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "text/font_desc.h"

namespace {

// The program in a child process; with start_in, started in that folder
// (the folder it reads as the one it started in).
int RunProgram(std::vector<const char*> args, void (*arm)(), const char* start_in = nullptr) {
    pid_t pid = fork();
    if (pid == 0) {
        alarm(kvt::ScaledSeconds(120));
        if (start_in && (glx_IsStarted() || chdir(start_in) != 0)) _exit(96);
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

GlxDialog* CurrentWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

bool WindowOpen() {
    GlxDialog* w = CurrentWindow();
    return w && glx_WindowIsOpen(&w->window);
}

// The first step of most roads: once the presentation window is open.
kvt::Step OnceOpen(std::function<void()> then) { return {"the presentation window is open", WindowOpen, std::move(then)}; }
void WhenOpen(std::function<void()> then) { kvt::Steps({OnceOpen(std::move(then))}); }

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
    {"File > Exit clicked in its menu", nullptr, [] { WhenOpen([] { ClickInMenu("C_MB_FIL_EXIT"); }); }},
    {"File > Exit with separate windows", "1", [] { WhenOpen([] { ClickInMenu("C_MB_FIL_EXIT"); }); }},
    {"File > Close of the last window, then the frame's close box", nullptr,
     [] {
         msg_SetObserver(AnswerYes);
         kvt::Steps({OnceOpen([] { ClickInMenu("C_MB_FIL_CLOSE"); }),
                     {"the last presentation closed", [] { return pres_OpenList()->count == 0; },
                      [] {
                          // The frame stays with its own menu bar and Window menu.
                          GlxWindow* frame = app_MdiFrame();
                          if (!frame || !glx_WindowIsOpen(frame)) _exit(84);
                          if (!glx_DialogGetMenuBar(reinterpret_cast<GlxDialog*>(frame))) _exit(85);
                          glx_WindowRequestClose(frame);
                      }}});
     }},
    {"File > Close of the last separate window answers the quit question", "1",
     [] {
         msg_SetObserver(AnswerYes);
         WhenOpen([] { ClickInMenu("C_MB_FIL_CLOSE"); });
     }},
    {"the window's close box", "1",
     [] {
         msg_SetObserver(AnswerYes);
         WhenOpen([] { glx_WindowRequestClose(&CurrentWindow()->window); });
     }},
    {"Ctrl+W in the frame, then its close box", nullptr,
     [] {
         msg_SetObserver(AnswerYes);
         kvt::Steps({OnceOpen([] {
             GlxInputEvent e{};
             e.type = GLX_INPUT_KEY_DOWN;
             e.key = 'w';
             e.modifiers = GLX_MOD_CONTROL;
             GlxDialogItem* area = glx_DialogFindItemNamed(CurrentWindow(), "E_DR");
             glx_ItemSetFocus(area);
             GlxRect r;
             glx_ItemGetWindowRect(area, &r);
             e.x = r.x + 10;
             e.y = r.y + 10;
             glx_WindowSimulateInput(&CurrentWindow()->window, &e);
         }),
                     {"Ctrl+W closed the presentation", [] { return pres_OpenList()->count == 0; },
                      [] { glx_WindowRequestClose(app_MdiFrame()); }}});
     }},
    {"Ctrl+Q", nullptr,
     [] {
         kvt::Steps({OnceOpen([] {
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
         }),
                     {"the program ends after Ctrl+Q", [] { return false; }, nullptr}});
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
        WhenOpen([] { ClickInMenu("C_MB_FIL_PREF"); });
    });
    EXPECT_EQ(rc, 255);
}

// Without a display the program says it cannot start and ends with 2.
TEST(ShellRoads, NoDisplayEndsWithTwo) {
    const char* build = std::getenv("KV_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 30 ") + build +
                      "/kavaleer -nobanner 2>&1";
    std::string out;
    int st = kvt::RunCommand(cmd, &out);
    ASSERT_NE(st, -1);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 2) << out;
    // The platform's reason, then the program's own line as it stands.
    EXPECT_NE(out.find("\nCannot start kavaleer.\n"), std::string::npos) << out;
    const size_t line = out.find("Cannot start kavaleer");
    EXPECT_EQ(out.compare(line, std::string::npos, "Cannot start kavaleer.\n"), 0) << out;
}

}  // namespace

namespace {

// Sends a press and a release at a point of the window (window
// coordinates, y up), as the user's mouse does.
void ClickAt(GlxWindow* w, int x, int y) {
    GlxInputEvent e{};
    e.x = x;
    e.y = y;
    e.type = GLX_INPUT_BUTTON_DOWN;
    glx_WindowSimulateInput(w, &e);
    e.type = GLX_INPUT_BUTTON_UP;
    glx_WindowSimulateInput(w, &e);
}

// Clicks an item `up` pixels above its bottom edge, in its middle.
void ClickItem(GlxDialog* d, const char* tag, int up) {
    GlxDialogItem* it = glx_DialogFindItemNamed(d, tag);
    if (!it) _exit(60);
    GlxRect r;
    glx_ItemGetWindowRect(it, &r);
    ClickAt(&d->window, r.x + r.w / 2, r.y + up);
}

void KeyTo(GlxDialog* d, const char* tag, int key, int mods = 0) {
    GlxDialogItem* it = glx_DialogFindItemNamed(d, tag);
    if (!it) _exit(61);
    glx_ItemSetFocus(it);
    GlxRect r;
    glx_ItemGetWindowRect(it, &r);
    GlxInputEvent e{};
    e.x = r.x + r.w / 2;
    e.y = r.y + r.h / 2;
    e.key = key;
    e.modifiers = mods;
    e.type = GLX_INPUT_KEY_DOWN;
    glx_WindowSimulateInput(&d->window, &e);
    e.type = GLX_INPUT_KEY_UP;
    glx_WindowSimulateInput(&d->window, &e);
}

std::string ChoiceText(GlxDialog* d, const char* tag) {
    GlxDialogItem* it = glx_DialogFindItemNamed(d, tag);
    GlxChar* s = it ? glx_ListGetString(it, glx_ListGetSelection(it)) : nullptr;
    std::string t = s ? glx_StringToStd(s) : "";
    glx_StringFree(s);
    return t;
}

// Picks a row of a choice with the Down key, as the keyboard does.
void ChooseByKeys(GlxDialog* d, const char* tag, const char* text) {
    if (ChoiceText(d, tag) != text) KeyTo(d, tag, GLX_KEY_HOME);
    for (int i = 0; i < 400 && ChoiceText(d, tag) != text; i++) KeyTo(d, tag, GLX_KEY_DOWN);
    if (ChoiceText(d, tag) != text) {
        std::fprintf(stderr, "%s shows \"%s\", not \"%s\"\n", tag, ChoiceText(d, tag).c_str(), text);
        _exit(62);
    }
}

void TypeInto(GlxDialog* d, const char* tag, const char* text) {
    KeyTo(d, tag, 'a', GLX_MOD_CONTROL);
    for (const char* c = text; *c; c++) KeyTo(d, tag, *c);
    KeyTo(d, tag, GLX_KEY_RETURN);
}

std::string g_conf;

}  // namespace

// Preferences as a user sets them: opened from the menu, the visible
// choices show the values in force, the default font shows the face it
// resolves to, Cancel drops edits, Apply and "Save as Defaults" keep them
// in kavaleer.ini of the home folder (for the user only), the OK button
// answers along its whole height.  A start reads kavaleer.ini of the
// folder it started in; where that folder has none, the home folder's,
// whose family with a blank reads back.
TEST(ShellRoads, PreferencesSurviveARestart) {
    char tmpl[] = "/tmp/kvprefrunXXXXXX";
    std::string home = mkdtemp(tmpl);
    std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    // The desktop's settings folder is not where the file goes.
    g_conf = home + "/deep/config";
    setenv("XDG_CONFIG_HOME", g_conf.c_str(), 1);
    const std::string plain = home + "/plain", own = home + "/own";
    ASSERT_EQ(mkdir(plain.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    int rc = RunProgram({"-nobanner"}, [] {
        msg_SetObserver([](const char* tag, const GlxChar*, int, int) -> int {
            std::string t = tag;
            if (t == "EXIT1001") return 1;
            _exit(70);                        // no other message is expected
        });
        kvt::Steps({OnceOpen([] { ClickInMenu("C_MB_FIL_PREF"); }),
                    {"the preferences dialog is open", [] { return pref_Dialog() && glx_WindowIsOpen(&pref_Dialog()->window); },
                     [] {
            GlxDialog* d = pref_Dialog();
            if (ChoiceText(d, "P_MORPH") != "Re-use the window") _exit(72);
            if (ChoiceText(d, "P_UNITS") != "Inches") _exit(73);
            const GlxFont* arial = glx_FontFindNative("family:Arial");
            if (ChoiceText(d, "P_FONT") != glx_FontFamilyName(arial)) _exit(74);
            GlxDialogItem* sizes = glx_DialogFindItemNamed(d, "P_PTSIZE");
            if (!sizes || glx_ListCount(sizes) < 3) _exit(75);
            // Edits, then Cancel: nothing of them stays.
            ChooseByKeys(d, "P_UNITS", "Points");
            if (pref_Working()->units != 2) _exit(76);
            ClickItem(d, "CANCEL", 3);
            if (glx_WindowIsOpen(&d->window) || pref_Working()->units != 0) _exit(77);
            if (ChoiceText(d, "P_UNITS") != "Inches") _exit(78);
            // Edits, Apply, save, OK clicked near its bottom edge.
            glx_DialogOpen(d);
            ChooseByKeys(d, "P_FONT", "DejaVu Sans");
            ChooseByKeys(d, "P_MORPH", "Open a new window");
            TypeInto(d, "P_PTSIZE", "36");
            ClickItem(d, "P_CONFIRM_APPLY", 13);
            if (pref_Morph() != 0 || pref_Font()->size != 36) _exit(79);
            ClickItem(d, "P_CONFIRM_DEFAULTS", 13);
            ClickItem(d, "OK", 3);
            if (glx_WindowIsOpen(&d->window)) _exit(80);
            ClickInMenu("C_MB_FIL_EXIT");
                     }}});
    }, plain.c_str());
    ASSERT_EQ(rc, 0);
    struct stat st{};
    ASSERT_EQ(stat((home + "/kavaleer.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Started in a folder with a file of its own: that file is in force.
    std::ofstream(own + "/kavaleer.ini") << "# Quorin personal preference save file\nfont_size   20\n";
    rc = RunProgram({"-nobanner"}, [] {
        if (pref_Font()->size != 20 || pref_Morph() != 1) _exit(91);
        WhenOpen([] { ClickInMenu("C_MB_FIL_EXIT"); });
    }, own.c_str());
    EXPECT_EQ(rc, 0);
    // Started where there is none: the file of the home folder.
    rc = RunProgram({"-nobanner"}, [] {
        if (glx_StringToStd(pref_Font()->family) != "DejaVu Sans" || pref_Font()->size != 36 || pref_Morph() != 0)
            _exit(90);
        WhenOpen([] { ClickInMenu("C_MB_FIL_EXIT"); });
    }, plain.c_str());
    EXPECT_EQ(rc, 0);
    unsetenv("XDG_CONFIG_HOME");
    if (old_home.empty()) unsetenv("HOME");
    else setenv("HOME", old_home.c_str(), 1);
    std::string rm = "rm -rf '" + home + "'";
    (void)std::system(rm.c_str());
}

namespace {
std::string g_bad[2];

GlxNotice* OpenNoticeWith(const std::string& part) {
    GlxNotice* n = msg_OpenNotice();
    if (!n || !glx_WindowIsOpen(&n->dialog.window)) return nullptr;
    if (glx_StringToStd(n->text).find(part) == std::string::npos) return nullptr;
    if (!(glx_WindowGetFlags(&n->dialog.window) & GLX_WINDOW_STAY_ON_TOP)) return nullptr;
    return n;
}
}  // namespace

// Two start-up files that do not open: both are reported, one after the
// other, above the frame.  The status line's field comes up at a click on
// the status text and goes again when Return opens what it names.
TEST(ShellRoads, EveryFailedFileIsReportedAndThePathFieldShows) {
    char tmpl[] = "/tmp/kvbadtwoXXXXXX";
    std::string dir = mkdtemp(tmpl);
    g_bad[0] = dir + "/first-missing.zeb";
    g_bad[1] = dir + "/second-missing.zeb";
    int rc = RunProgram({"-nobanner", g_bad[0].c_str(), g_bad[1].c_str()}, [] {
        kvt::Steps({
            {"the notice naming the first file", [] { return OpenNoticeWith(g_bad[0]) != nullptr; },
             [] { ClickItem(&OpenNoticeWith(g_bad[0])->dialog, "YES", 6); }},
            {"the notice naming the second file", [] { return OpenNoticeWith(g_bad[1]) != nullptr; },
             [] { ClickItem(&OpenNoticeWith(g_bad[1])->dialog, "YES", 6); }},
            {"no notice open, and the window", [] { return !msg_OpenNotice() && WindowOpen(); }, [] {
            GlxDialog* w = CurrentWindow();
            GlxDialogItem* field = glx_DialogFindItemNamed(w, "TEXT_INPUT_AREA");
            if (!field || glx_ItemIsShown(field)) _exit(94);
            ClickItem(w, "TEXT_STATUS_AREA", 5);
            if (!glx_ItemIsShown(field)) _exit(95);
            msg_SetObserver([](const char*, const GlxChar*, int, int) { return 1; });
            for (const char* c = "none.zeb"; *c; c++) KeyTo(w, "TEXT_INPUT_AREA", *c);
            KeyTo(w, "TEXT_INPUT_AREA", GLX_KEY_RETURN);
            if (glx_ItemIsShown(field)) _exit(96);
            ClickInMenu("C_MB_FIL_EXIT");
            }}});
    });
    EXPECT_EQ(rc, 0);
    std::string rm = "rm -rf '" + dir + "'";
    (void)std::system(rm.c_str());
}

namespace {
double CpuSeconds() {
    struct rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double g_cpu_start = 0;
kvt::Clock::time_point g_wall_start;

// True once a whole second has passed since the last start that cost less
// than a quarter second of processor time; a costlier second starts the
// next one.  A program that keeps working never has one: the wait runs out.
bool QuietSecond() {
    if (kvt::Clock::now() - g_wall_start < std::chrono::seconds(1)) return false;
    double used = CpuSeconds() - g_cpu_start;
    if (used <= 0.25) return true;
    std::fprintf(stderr, "a second of waiting used %.3f s of processor time\n", used);
    g_wall_start = kvt::Clock::now();
    g_cpu_start = CpuSeconds();
    return false;
}
}  // namespace

// Idle means no work: with two windows up, a second of waiting costs
// next to no processor time (a drawing area that keeps asking to be
// painted again costs all of it, every second).  The seconds are counted
// once the second window is open; what the start-up left to do may make
// the first ones costlier on a busy machine.
TEST(ShellRoads, IdleProgramDoesNoWork) {
    int rc = RunProgram({"-nobanner"}, [] {
        kvt::Steps({OnceOpen([] { ClickInMenu("C_MB_FIL_NEW"); }),
                    {"the second presentation's window", [] { return pres_OpenList()->count == 2 && WindowOpen(); },
                     [] {
                         g_wall_start = kvt::Clock::now();
                         g_cpu_start = CpuSeconds();
                     }},
                    {"a second of waiting that costs under a quarter second of processor time", QuietSecond,
                     [] { ClickInMenu("C_MB_FIL_EXIT"); }}});
    });
    EXPECT_EQ(rc, 0);
}

// Windows in the frame: each new one opens on top and active (the fifth
// too), Cascade keeps their sizes instead of folding them to captions,
// and after the frame shrinks Tile lays them out inside its new size.
TEST(ShellRoads, WindowsInTheFrameStayUsable) {
    unsetenv("ZEB_NO_MDI_LAF");
    int rc = RunProgram({"-nobanner"}, [] {
        WhenOpen([] {
            GlxWindow* frame = app_MdiFrame();
            if (!frame) _exit(60);
            for (int i = 0; i < 4; i++) {
                ClickInMenu("C_MB_FIL_NEW");
                glx_EventProcessPending();
                GlxDialog* w = CurrentWindow();
                if (!w || glx_MdiActive(frame) != &w->window) _exit(61 + i);
            }
            ClickInMenu("Cascade");
            glx_EventProcessPending();
            Ll2List* open = pres_OpenList();
            for (Ll2Node* n = open->head; n; n = n->next) {
                Presentation* p = static_cast<Presentation*>(n->data);
                DocWindow* dw = app_ViewWindow(p, app_CurrentViewKind());
                GlxRect r;
                glx_WindowGetRect(&app_DocDialog(dw)->window, &r);
                if (r.h < 150 || r.w < 200) _exit(70);
            }
            GlxRect small = glx_RectMake(20, 20, 600, 400);
            glx_WindowSetRect(frame, &small);
            ClickInMenu("Tile");
            glx_EventProcessPending();
            for (Ll2Node* n = open->head; n; n = n->next) {
                Presentation* p = static_cast<Presentation*>(n->data);
                GlxRect r;
                glx_WindowGetRect(&app_DocDialog(app_ViewWindow(p, app_CurrentViewKind()))->window, &r);
                if (r.w > 600 || r.h > 400) _exit(71);
            }
            ClickInMenu("C_MB_FIL_EXIT");
        });
    });
    EXPECT_EQ(rc, 0);
}

// Cascade in a frame made smaller: every window is placed inside the
// frame, a caption further right and down than the one before, so that
// every close box can be reached; windows closed free their steps, so a
// new window after them opens near the corner again.
// On a screen at most 800 by 600 pixels (the test screen) start-up
// maximises the frame and then the window in front inside it; Window >
// Cascade then puts that window back in its step, inside the frame.
TEST(ShellRoads, ASmallScreenStartsWithTheFrameAndItsWindowMaximisedAndCascadeRestores) {
    unsetenv("ZEB_NO_MDI_LAF");
    int rc = RunProgram({"-nobanner"}, [] {
        WhenOpen([] {
            int sw = 0, sh = 0;
            glx_ScreenSize(&sw, &sh);
            if (sw > 800 && sh > 600) _exit(59);
            GlxWindow* frame = app_MdiFrame();
            if (!frame) _exit(60);
            if (!glx_WindowIsMaximized(frame)) _exit(61);
            if (&CurrentWindow()->window != glx_MdiActive(app_MdiContainer())) _exit(62);
            if (!glx_WindowIsMaximized(&CurrentWindow()->window)) _exit(63);
            ClickInMenu("Cascade");
            glx_EventProcessPending();
            if (glx_WindowIsMaximized(&CurrentWindow()->window)) _exit(64);
            GlxRect fr, r;
            glx_WindowGetRect(frame, &fr);
            glx_WindowGetRect(&CurrentWindow()->window, &r);
            if (r.x < 0 || r.y < 0 || r.x + r.w > fr.w || r.y + r.h > fr.h) _exit(65);
            ClickInMenu("C_MB_FIL_EXIT");
        });
    });
    EXPECT_EQ(rc, 0);
}

TEST(ShellRoads, CascadeFitsTheFrameAndClosedWindowsFreeTheirSteps) {
    unsetenv("ZEB_NO_MDI_LAF");
    int rc = RunProgram({"-nobanner"}, [] {
        WhenOpen([] {
            GlxWindow* frame = app_MdiFrame();
            if (!frame) _exit(60);
            for (int i = 0; i < 4; i++) {
                ClickInMenu("C_MB_FIL_NEW");
                glx_EventProcessPending();
            }
            GlxRect small = glx_RectMake(20, 20, 640, 420);
            glx_WindowSetRect(frame, &small);
            ClickInMenu("Cascade");
            glx_EventProcessPending();
            GlxRect fr;
            glx_WindowGetRect(frame, &fr);
            std::vector<int> xs;
            Ll2List* open = pres_OpenList();
            for (Ll2Node* n = open->head; n; n = n->next) {
                Presentation* p = static_cast<Presentation*>(n->data);
                GlxRect r;
                glx_WindowGetRect(&app_DocDialog(app_ViewWindow(p, app_CurrentViewKind()))->window, &r);
                if (r.x < 0 || r.y < 0 || r.x + r.w > fr.w || r.y + r.h > fr.h) _exit(70);
                if (r.w < 200 || r.h < 150) _exit(71);
                xs.push_back(r.x);
            }
            std::sort(xs.begin(), xs.end());
            if (xs.size() < 4 || std::adjacent_find(xs.begin(), xs.end()) != xs.end()) _exit(72);
            // Close all but one window; the next new window takes the first
            // free step, not a fifth one.
            while (pres_OpenList()->count > 1) {
                ClickInMenu("C_MB_FIL_CLOSE");
                glx_EventProcessPending();
            }
            ClickInMenu("C_MB_FIL_NEW");
            glx_EventProcessPending();
            GlxRect r;
            glx_WindowGetRect(&CurrentWindow()->window, &r);
            if (r.x > 4 + 24) _exit(73);
            if (r.x + r.w > fr.w || r.y + r.h > fr.h) _exit(74);
            ClickInMenu("C_MB_FIL_EXIT");
        });
    });
    EXPECT_EQ(rc, 0);
}

namespace {
std::string g_opened;   // a presentation file the next test opens
GlxDialog* g_first_window = nullptr;
bool g_checked = false;   // the first step's checks are done
bool ViewButtonsShown() {
    GlxDialogItem* v = WindowOpen() ? glx_DialogFindItemNamed(CurrentWindow(), "C_SC2") : nullptr;
    return v && glx_DialogItemIsActive(v);
}
std::string StatusOf(GlxDialog* w) {
    GlxDialogItem* a = w ? glx_DialogFindItemNamed(w, "TEXT_STATUS_AREA") : nullptr;
    return a && a->title ? glx_StringToStd(a->title) : "";
}
}  // namespace

// A presentation file opened from the status line's field: what the open
// says in the status line does not stay in the other presentation's
// window.  The scene counter has room for "100 / 100"; the Sorter keeps
// the view buttons, so a click on them goes on to the Master view.  Text >
// Font with nothing to change leaves the presentation unmodified, and the
// Font menu names each family once, without foundry tags.
TEST(ShellRoads, StatusCounterViewButtonsAndFontMenu) {
    char tmpl[] = "/tmp/kvopenedXXXXXX";
    std::string dir = mkdtemp(tmpl);
    g_opened = dir + "/other.zeb";
    int rc = RunProgram({"-nobanner"}, [] {
        kvt::Steps({{"the presentation window with its view buttons", ViewButtonsShown, [] {
            Presentation* first = pres_Current();
            GlxDialog* w = CurrentWindow();
            if (!first || !w) _exit(60);
            FILE* f = std::fopen(g_opened.c_str(), "wb");
            uint32_t bytes = 0;
            if (!f || pres_WriteFile(f, first, &bytes) != 0) _exit(61);
            std::fclose(f);
            ClickItem(w, "TEXT_STATUS_AREA", 5);
            for (const char* c = g_opened.c_str(); *c; c++) KeyTo(w, "TEXT_INPUT_AREA", *c);
            KeyTo(w, "TEXT_INPUT_AREA", GLX_KEY_RETURN);
            glx_EventProcessPending();
            if (pres_OpenList()->count != 2) _exit(62);
            g_first_window = w;

            // The scene counter of the window in front.
            GlxDialog* front = CurrentWindow();
            GlxDialogItem* counter = glx_DialogFindItemNamed(front, "E_GOTO");
            if (!counter) _exit(64);
            GlxFixed need = glx_FontStringWidth(glx_FontDefault(), u"100 / 100", 0);
            if ((need >> 16) + 8 > counter->rect.w) {
                std::fprintf(stderr, "\"100 / 100\" needs %d pixels, the counter has %d\n", int(need >> 16) + 8,
                             int(counter->rect.w));
                _exit(65);
            }

            // The view buttons: Sorter, then Master from the Sorter.
            auto click_view = [](int cell) {
                GlxDialog* d = CurrentWindow();
                GlxDialogItem* views = glx_DialogFindItemNamed(d, "C_SC2");
                if (!views || !glx_DialogItemIsActive(views)) _exit(66);
                GlxRect r;
                glx_ItemGetWindowRect(views, &r);
                ClickAt(&d->window, r.x + cell * 26 + 13, r.y + r.h / 2);
                glx_EventProcessPending();
            };
            // The editor's colour cells, as the screen shows them, come back
            // unchanged in the Master view after the Sorter's bar stood in
            // their place.
            auto colour_cells = [] {
                GlxDialog* d = CurrentWindow();
                GlxDialogItem* cells = glx_DialogFindItemNamed(d, "E_TB_COLORS");
                if (!cells) _exit(75);
                GlxRect r;
                glx_ItemGetWindowRect(cells, &r);
                GlxImage* shot = glx_WindowSnapshot(&d->window);
                std::vector<uint32_t> out;
                for (int x = r.x + 2; x < r.x + r.w - 2; x += 3) out.push_back(glx_ImagePixelRGB(shot, x, r.y + r.h / 2));
                glx_ImageDestroy(shot);
                return out;
            };
            std::vector<uint32_t> editor_cells = colour_cells();
            click_view(2);
            if (app_CurrentViewKind() != VIEW_KIND_SORTER) _exit(67);
            click_view(3);
            if (app_CurrentViewKind() != VIEW_KIND_MASTER) _exit(68);
            if (colour_cells() != editor_cells) _exit(76);
            click_view(1);
            if (app_CurrentViewKind() != VIEW_KIND_EDITOR) _exit(69);

            // Text > Font with nothing selected.
            Presentation* p = pres_Current();
            p->modified = 0;
            GlxMenu* bar = glx_DialogGetMenuBar(CurrentWindow());
            GlxMenu* fonts = bar ? glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_TXT_FONT")) : nullptr;
            if (!fonts || glx_MenuCount(fonts) < 1) _exit(70);
            std::vector<GlxTag> tags(size_t(glx_MenuCommands(fonts, nullptr, 0)));
            glx_MenuCommands(fonts, tags.data(), int(tags.size()));
            std::vector<std::string> names;
            for (GlxTag t : tags) {
                std::string name = glx_TagName(t);
                if (name.find('[') != std::string::npos) {
                    std::fprintf(stderr, "font entry %s\n", name.c_str());
                    _exit(71);
                }
                names.push_back(name);
            }
            std::sort(names.begin(), names.end());
            if (std::adjacent_find(names.begin(), names.end()) != names.end()) _exit(72);
            if (!glx_MenuClickEntry(bar, tags.front())) _exit(73);
            glx_EventProcessPending();
            if (p->modified) _exit(74);
            g_checked = true;
        }},
        // What the open said is gone from the first window's status line
        // once the new presentation is current, and at the latest a few
        // seconds later.
        // (Not from a loop the open runs inside the step before.)
        {"the first window's status line is empty", [] { return g_checked && StatusOf(g_first_window).empty(); },
         [] {
            for (Ll2Node* n = pres_OpenList()->head; n; n = n->next) static_cast<Presentation*>(n->data)->modified = 0;
            ClickInMenu("C_MB_FIL_EXIT");
         }}});
    });
    EXPECT_EQ(rc, 0);
    std::string rm = "rm -rf '" + dir + "'";
    (void)std::system(rm.c_str());
}

// The tool bars as the user clicks them: a view cell of the view palette
// switches the view; controls and cells whose commands are not built yet
// are disabled (greyed) and a click on them does nothing.
TEST(ShellRoads, ToolBarCellsRunTheirCommands) {
    int rc = RunProgram({"-nobanner"}, [] {
        WhenOpen([] {
            GlxDialog* w = CurrentWindow();
            Presentation* p = pres_Current();
            GlxDialogItem* views = glx_DialogFindItemNamed(w, "C_SC2");
            if (!views || !glx_DialogItemIsActive(views)) _exit(60);
            for (const char* off : {"BOLD_TEXT", "FONT_SIZE", "JUSTIFICATION", "C_MAGNIFY"}) {
                GlxDialogItem* it = glx_DialogFindItemNamed(w, off);
                if (!it || glx_ItemIsEnabled(it)) _exit(61);
            }
            GlxDialogItem* objects = glx_DialogFindItemNamed(w, "C_OBJECT_PALETTE");
            if (!objects || glx_PaletteItemIsEnabled(objects, 0, 0)) _exit(62);
            // A click on the greyed first object cell changes nothing.
            GlxRect r;
            glx_ItemGetWindowRect(objects, &r);
            ClickAt(&w->window, r.x + 5, r.y + r.h / 2);
            int row = -1, col = -1;
            if (glx_PaletteGetSelection(objects, &row, &col)) _exit(63);
            // The first view cell is the outliner.
            glx_ItemGetWindowRect(views, &r);
            ClickAt(&w->window, r.x + 5, r.y + r.h / 2);
            glx_EventProcessPending();
            if (!app_ViewWindow(p, VIEW_KIND_OUTLINER)) _exit(64);
            ClickInMenu("C_MB_FIL_EXIT");
        });
    });
    EXPECT_EQ(rc, 0);
}

// An installation deep in the tree (a locale folder path past 255 bytes)
// starts like any other; a resource file it lacks is named in full.
TEST(ShellRoads, LongLocalePathStartsAndNamesAMissingFile) {
    const char* build = std::getenv("KV_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    char tmpl[] = "/tmp/kvlongXXXXXX";
    std::string top = mkdtemp(tmpl);
    std::string dir = top + "/" + std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');
    ASSERT_GT(dir.size(), 300u);
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/C'").c_str()), 0);
    // The messages are there; the main window's file is not.
    ASSERT_EQ(symlink((std::string(build) + "/locale/C/notices.vr").c_str(), (dir + "/C/notices.vr").c_str()), 0);
    std::string conf = top + "/kavalerion.conf";
    FILE* f = std::fopen(conf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "[Software\\Zentrope\\Kavalerion]\nCurrentVersion=2.0\n[Software\\Zentrope\\Kavalerion\\2.0]\n"
                    "KV_LOCALE_DIR=%s\n", dir.c_str());
    std::fclose(f);
    std::string cmd = "LANG=C LC_ALL=C QT_QPA_PLATFORM=offscreen KV_SETTINGS_FILE=" + conf + " timeout 60 " + build +
                      "/kavaleer -nobanner 2>&1";
    std::string out;
    int st = kvt::RunCommand(cmd, &out);
    ASSERT_NE(st, -1);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << out;
    EXPECT_NE(out.find("Missing resoure file: " + dir + "/C/ui.vr"), std::string::npos) << out;
    (void)std::system(("rm -rf '" + top + "'").c_str());
}

namespace {
FontFace* g_requested = nullptr;
int g_before = 0;
std::string g_revert_text;
int RecordFace(EventRecord* e) {
    g_requested = static_cast<FontFace*>(e->context);
    return 1;
}
}  // namespace

// The Text menu lists the fonts and a chosen one is requested and checked;
// File > Revert asks a question that ends with a question mark; Ctrl+N
// makes a new presentation.
TEST(ShellRoads, FontMenuRevertQuestionAndKeys) {
    int rc = RunProgram({"-nobanner"}, [] {
        kvt::Steps({OnceOpen([] {
            static EventHandler h[1] = {
                {.registered = 0, .priority = 0, .category = 4, .code = 6, .subject = nullptr, .context = nullptr}};
            evt_register(h, 1, RecordFace);
            GlxMenu* bar = glx_DialogGetMenuBar(CurrentWindow());
            GlxMenu* fonts = glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_TXT_FONT"));
            int32_t faces = 0;
            font_FaceList(&faces);
            if (!fonts || glx_MenuCount(fonts) != faces || glx_MenuCount(fonts) == 0) _exit(60);
            GlxTag dejavu = glx_InternTag("C_MB_TXT_FONT:DejaVu Sans");
            if (!glx_MenuClickEntry(bar, dejavu)) _exit(61);
            if (!g_requested || glx_StringToStd(g_requested->name) != "DejaVu Sans") _exit(62);
            if (!glx_MenuGetEntryToggle(fonts, dejavu)) _exit(63);
            msg_SetObserver([](const char* tag, const GlxChar* text, int, int) -> int {
                if (std::string(tag) == "AF1002") g_revert_text = glx_StringToStd(text);
                return 2;
            });
            ClickInMenu("C_MB_FIL_RVRT");
            if (g_revert_text.empty() || g_revert_text.back() != '?') _exit(64);
            g_before = pres_OpenList()->count;
            KeyTo(CurrentWindow(), "E_DR", 'n', GLX_MOD_CONTROL);
        }),
        {"a new presentation from Ctrl+N", [] { return pres_OpenList()->count == g_before + 1 && WindowOpen(); },
         [] { ClickInMenu("C_MB_FIL_EXIT"); }}});
    });
    EXPECT_EQ(rc, 0);
}

namespace {
std::string g_question;
kvt::Clock::time_point g_revert_armed;
}  // namespace

// The document layer's questions reach the user and the answer goes back
// (replace a file: no keeps it); the texts the open and save roads show in
// the status line are all authored; a revert pending for a presentation
// that closes is dropped; the main window builds again after its
// shut-down in one process.
TEST(ShellRoads, QuestionsTextsRevertAndRebuild) {
    int rc = RunProgram({"-nobanner"}, [] {
        kvt::Steps({OnceOpen([] {
            msg_SetObserver([](const char* tag, const GlxChar*, int kind, int waited) -> int {
                g_question = std::string(tag) + (kind == 1 ? " question" : " notice") + (waited ? " waited" : "");
                return 2;
            });
            char path[] = "/tmp/kvreplaceXXXXXX";
            int fd = mkstemp(path);
            if (fd < 0) _exit(60);
            close(fd);
            GlxChar* p = glx_StringFromNative(path);
            int answer = ft_ConfirmOverwrite(p);
            glx_StringFree(p);
            std::remove(path);
            if (answer != 0 || g_question != "FT1000 question waited") _exit(61);
            msg_SetObserver(nullptr);
            for (const char* key :
                 {"UNTITLED", "APP_TYPE", "OPEN_OPENING_FORMAT", "OPEN_LOADING_FORMAT", "OPEN_LOADED_FORMAT",
                  "OPEN_LOADED_PERCENT_FORMAT", "OPEN_LOADING_COMPLETE", "OPEN_STOP_LOADING", "OPEN_SUCCESSFUL",
                  "OPEN_FAILED", "OPEN_FILE_FORMAT", "OPEN_AUDIO_FORMAT", "SAVE_SAVING_FORMAT",
                  "SAVE_AUTO_SAVING_FORMAT", "SAVE_SLIDE_BYTE_FORMAT", "SAVE_SCENE_BYTE_FORMAT", "SAVE_AUTO_SAVE_FORMAT",
                  "SAVE_AUTO_SCENE_FORMAT", "SAVE_SAVE_COMPLETE", "SAVE_SAVE_STOP", "SAVE_AUTO_SAVE_COMPLETE",
                  "SAVE_AUTO_SAVE_STOP", "SAVE_TRY_HARD", "SAVE_BAD_SLIDE", "SAVE_AS_BACKUP"}) {
                const GlxChar* text = app_StringRef(key);
                std::string t = text ? glx_StringToStd(text) : "";
                bool format = std::string(key).find("FORMAT") != std::string::npos || !std::strcmp(key, "SAVE_BAD_SLIDE");
                if (t.empty() || (format && t.find("%s") == std::string::npos)) {
                    std::fprintf(stderr, "%s: \"%s\"\n", key, t.c_str());
                    _exit(62);
                }
            }
            // A revert armed for a second presentation, which then closes.
            ClickInMenu("C_MB_FIL_NEW");
            Presentation* second = pres_Current();
            app_StatusRevert(second, 1);
            g_revert_armed = kvt::Clock::now();
            if (app_StatusRevertTarget() != second) _exit(63);
            ClickInMenu("C_MB_FIL_CLOSE");
            if (app_StatusRevertTarget()) _exit(64);
        }),
        {"the revert timer's second (and a half) is over",
         [] { return kvt::Clock::now() - g_revert_armed >= std::chrono::milliseconds(1500); }, [] {
            // The timer's second is over: nothing used the closed one.
            Ll2List* open = pres_OpenList();
            while (open->head) app_DestroyPresentation(static_cast<Presentation*>(open->head->data));
            main_window_shutdown(nullptr);
            main_window_build();
            if (!app_MainTemplate()) _exit(65);
            Presentation* p = new_document_window();
            app_ShowPresentation(p, pres_CurrentScene(p), 0);
            if (!CurrentWindow()) _exit(66);
            ClickInMenu("C_MB_FIL_EXIT");
        }}});
    });
    EXPECT_EQ(rc, 0);
}

namespace {
std::string g_home;
}  // namespace

// A new presentation takes the personal default style from the home
// folder; a damaged one is said (AF1008) and the default style stays.
// Undo and Redo run on the window's presentation, announced before and
// after; the viewer's status variants leave document windows alone.
TEST(ShellRoads, PersonalStyleUndoAndViewerStatus) {
    char tmpl[] = "/tmp/kvhomeXXXXXX";
    g_home = mkdtemp(tmpl);
    std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", g_home.c_str(), 1);
    int rc = RunProgram({"-nobanner"}, [] {
        Presentation* p = pres_Current();
        glx_StringFree(p->style->name);
        p->style->name = glx_StringFromNative("Personal");
        GlxChar* path = glx_StringFromNative((g_home + "/kavaleer.sty").c_str());
        FILE* f = pres_StyleFileCreate(path, 0600);
        int w = f ? pres_StyleFileWrite(f, p->style) : -1;
        if (f) pres_StyleFileClose(f);
        glx_StringFree(path);
        _exit(w == 0 ? 0 : 50);
    });
    ASSERT_EQ(rc, 0);
    rc = RunProgram({"-nobanner"}, [] {
        Presentation* p = pres_Current();
        if (!p || !p->style || !p->style->name || glx_StringToStd(p->style->name) != "Personal") _exit(51);
        if (p->modified) _exit(52);
        // Undo and Redo from the Edit menu.
        static int s_events = 0;
        static EventHandler h[2] = {
            {.registered = 0, .priority = 0, .category = 28, .code = 77, .subject = nullptr, .context = nullptr},
            {.registered = 0, .priority = 0, .category = 28, .code = 78, .subject = nullptr, .context = nullptr}};
        evt_register(h, 2, [](EventRecord*) { s_events++; return 1; });
        WhenOpen([] {
            ClickInMenu("UNDO");
            if (s_events != 2 || app_UndoWindow() != CurrentWindow()) _exit(53);
            ClickInMenu("REDO");
            if (s_events != 4) _exit(54);
            // No control panel: the viewer's texts go nowhere.
            GlxChar* t = glx_StringFromNative("viewer only");
            app_ViewerStatusText(pres_Current(), t);
            glx_StringFree(t);
            GlxDialogItem* area = glx_DialogFindItemNamed(CurrentWindow(), "TEXT_STATUS_AREA");
            if (!area || (area->title && glx_StringToStd(area->title) == "viewer only")) _exit(55);
            // Undo and Redo changed the presentation: leave without saving.
            msg_SetObserver([](const char*, const GlxChar*, int, int) { return 2; });
            ClickInMenu("C_MB_FIL_EXIT");
        });
    });
    EXPECT_EQ(rc, 0);
    // A damaged style file.
    FILE* f = std::fopen((g_home + "/kavaleer.sty").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("RIFF garbage", f);
    std::fclose(f);
    rc = RunProgram({"-nobanner"}, [] {
        kvt::When("the notice naming kavaleer.sty",
                  [] {
                      GlxNotice* n = msg_OpenNotice();
                      return n && glx_StringToStd(n->text).find("kavaleer.sty") != std::string::npos;
                  },
                  [] { ClickInMenu("C_MB_FIL_EXIT"); });
    });
    EXPECT_EQ(rc, 0);
    setenv("HOME", old_home.c_str(), 1);
    (void)std::system(("rm -rf '" + g_home + "'").c_str());
}
