// Paths being drawn in the program on a real X server (Xvfb, a window
// manager, the multi-window frame as users get it, the X server's own
// pointer and keyboard driven by xdotool): a polyline or a pen path waits
// in a loop of its own for its next point; every way the user goes
// elsewhere ends it with the points given so far, and the program is back
// in its main loop:
// - the pointer goes onto the draw-tool panel (a window of its own, over
//   or beside the presentation's window);
// - Escape (the pen);
// - Ctrl+N: a new presentation's window opens and takes the input.
// Each step waits for the state it needs; a path left waiting (a hang)
// ends the child by alarm.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "xserver.h"
#include "core/ll2.h"
#include "core/loop.h"
#include "document/pres_model.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "drawing/ob_object.h"
#include "editor/ve_records.h"
#include "kit/glx.h"
#include "kit/glx_font.h"
#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "views/toolpanel.h"

namespace {

using xtest::RunChild;
using xtest::Xserver;

struct Road {
    const char* name;
    const char* tool;   // the draw-tool panel's cell
    int tool_number;    // the editor's tool it selects
    const char* away;   // what the user does while the path waits
};
const Road kRoads[] = {
    {"polyline, pointer onto the tool panel", "POLYLINES", TOOL_POLYLINE, "panel"},
    {"pen, pointer onto the tool panel", "BEZIL", TOOL_PEN, "panel"},
    {"pen, Escape", "BEZIL", TOOL_PEN, "escape"},
    {"pen, Ctrl+N", "BEZIL", TOOL_PEN, "ctrl+n"},
};

const Road* g_road = nullptr;
Presentation* g_pres = nullptr;
int g_before = 0;

GlxDialog* EditorWindow() {
    DocWindow* w = g_pres ? app_ViewWindow(g_pres, VIEW_KIND_EDITOR) : nullptr;
    return w ? app_DocDialog(w) : nullptr;
}

bool Shown(GlxDialog* d) { return d && glx_WindowIsOpen(&d->window); }
bool PanelOpen() { return Shown(tool_Panel()); }

Vrect* Drawing() {
    Scene* s = g_pres ? g_pres->current_scene : nullptr;
    return s ? s->drawing : nullptr;
}
int Objects() {
    Vrect* d = Drawing();
    return d && d->objects ? d->objects->count : 0;
}
int EditorTool() {
    EditState* st = ve_State(Drawing());
    return st ? st->tool : -1;
}

void Xdo(const std::string& args) {
    if (std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) != 0) _exit(70);
}

// An item's point (fractions of its width and height from its top left)
// on the screen, as xdotool counts (from the top).
void ScreenPoint(GlxDialog* d, GlxDialogItem* item, double fx, double fy, int* x, int* y) {
    GlxRect r, s;
    glx_ItemGetWindowRect(item, &r);
    glx_WindowRectToScreen(&d->window, &r, &s);
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    *x = s.x + int(s.w * fx);
    *y = sh - (s.y + s.h) + int(s.h * fy);
}

void MoveTo(GlxDialog* d, GlxDialogItem* item, double fx, double fy) {
    int x, y;
    ScreenPoint(d, item, fx, fy, &x, &y);
    Xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
}

// The tool's cell of the panel's "TOOLS" palette, clicked with the mouse.
void ClickTool(const char* tag) {
    GlxDialog* panel = tool_Panel();
    GlxDialogItem* pal = panel ? glx_DialogFindItemNamed(panel, "TOOLS") : nullptr;
    if (!pal) _exit(71);
    const int rows = glx_PaletteRows(pal), cols = glx_PaletteColumns(pal);
    for (int row = 0; row < rows; row++)
        for (int col = 0; col < cols; col++)
            if (glx_PaletteItemGetTag(pal, row, col) == glx_InternTag(tag)) {
                MoveTo(panel, pal, (col + 0.5) / cols, (row + 0.5) / rows);
                Xdo("click 1");
                return;
            }
    _exit(72);
}

int AnswerNo(const char*, const GlxChar*, int, int) { return 2; }

}  // namespace

TEST(PathToolsProgram, ChildRun) {
    const char* which = std::getenv("KV_PATH_TOOLS_ROAD");
    if (!std::getenv("KV_PATH_TOOLS_ON") || !which) GTEST_SKIP() << "run by APathBeingDrawnEndsWhenTheUserGoesElsewhere";
    g_road = &kRoads[std::atoi(which)];
    alarm(kvt::ScaledSeconds(120));
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerNo);
    kvt::Steps({
        {"the editor's window has the keyboard",
         [] {
             g_pres = pres_Current();
             GlxDialog* w = EditorWindow();
             return Shown(w) && glx_WindowHasKeyboard(&w->window) && Drawing();
         },
         [] {
             GlxDialog* w = EditorWindow();
             if (!glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("DRAW_TOOLS"))) _exit(60);
         }},
        {"the draw-tool panel is open", PanelOpen, [] { ClickTool(g_road->tool); }},
        {"the tool is the editor's", [] { return EditorTool() == g_road->tool_number; },
         [] {
             g_before = Objects();
             GlxDialog* w = EditorWindow();
             GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
             // The first point, then a second one a click away.
             MoveTo(w, area, 0.3, 0.3);
             Xdo("click 1");
             MoveTo(w, area, 0.55, 0.4);
             Xdo("click 1");
             MoveTo(w, area, 0.6, 0.6);
         }},
        {"the path waits for its next point", [] { return util_loop_depth() > 1; },
         [] {
             const std::string away = g_road->away;
             if (away == "panel") {
                 GlxDialog* panel = tool_Panel();
                 MoveTo(panel, glx_DialogFindItemNamed(panel, "TOOLS"), 0.5, 0.9);
             } else if (away == "escape") {
                 Xdo("key Escape");
             } else {
                 Xdo("key ctrl+n");
             }
         }},
        {"the path has ended and the program is back in its main loop",
         [] {
             // (The click that brings the window back from the panel may end
             // a first path at once, as a window losing the keyboard does.)
             return util_loop_depth() == 1 && Objects() > g_before;
         },
         [] {
             Vrect* d = Drawing();   // the newest object is the last of the list (in front)
             auto* o = static_cast<DrawObject*>(d->objects->tail->data);
             if (!o || o->kind != OB_KIND_PATH) _exit(61);
             std::fflush(nullptr);
             _exit(0);
         }},
    });
    app_RunLoop();
    app_Shutdown(&opts);
    _exit(90);
}

TEST(PathToolsProgram, APathBeingDrawnEndsWhenTheUserGoesElsewhere) {
    if (access("/usr/bin/openbox", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "openbox or xdotool is not installed";
    for (size_t i = 0; i < sizeof kRoads / sizeof kRoads[0]; i++) {
        SCOPED_TRACE(kRoads[i].name);
        Xserver x;
        if (!x.Start(90, 50, 250)) GTEST_SKIP() << "Xvfb could not be started";
        pid_t wm = fork();
        if (wm == 0) {
            setenv("DISPLAY", (":" + std::to_string(x.display)).c_str(), 1);
            if (!std::freopen("/dev/null", "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(127);
            execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        setenv("KV_PATH_TOOLS_ROAD", std::to_string(i).c_str(), 1);
        int st = RunChild(x, "KV_PATH_TOOLS_ON", "PathToolsProgram.ChildRun", true);
        unsetenv("KV_PATH_TOOLS_ROAD");
        if (wm > 0) {
            kill(wm, SIGTERM);
            waitpid(wm, nullptr, 0);
        }
        x.Stop();
        ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
        EXPECT_EQ(WEXITSTATUS(st), 0) << "an alarm (a path that never ended) ends the child by signal";
    }
}
