// The program on a real X server (Xvfb): started as `kavaleer` starts,
// the user clicks the view buttons to switch between the editor and the
// master view (each view's drawing view takes the drawing area in turn), shows the rulers from the View menu and opens the
// draw-tool panel; each step is checked in the running program, which
// then leaves by File > Exit.  Each step waits for the state it needs.  A
// hang ends the child by alarm.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "xserver.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "editor/qve_view.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "views/ruler.h"
#include "views/toolpanel.h"

namespace {

using xtest::RunChild;
using xtest::Xserver;

GlxDialog* CurrentWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

// Clicks a cell of the view buttons C_SC2 as the user's mouse does.
void ClickView(int column) {
    GlxDialog* w = CurrentWindow();
    GlxDialogItem* pal = w ? glx_DialogFindItemNamed(w, "C_SC2") : nullptr;
    if (!pal) _exit(81);
    GlxRect r;
    glx_ItemGetWindowRect(pal, &r);
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_DOWN;
    e.x = r.x + column * 26 + 13;
    e.y = r.y + r.h / 2;
    if (glx_WindowSimulateInput(&w->window, &e) != 1) _exit(82);
    e.type = GLX_INPUT_BUTTON_UP;
    glx_WindowSimulateInput(&w->window, &e);
}

bool WindowOpen() {
    GlxDialog* w = CurrentWindow();
    return w && glx_WindowIsOpen(&w->window);
}

int MasterMode() {
    PresentationViews* pv = qve_ViewsOf(pres_Current());
    return pv ? pv->master_mode : -1;
}

int AnswerYes(const char*, const GlxChar*, int, int) { return 1; }

// Whether the drawing area of the current window carries the drawing view
// of a view kind (the view paints it and takes its input).
bool AreaIsView(int qve_kind) {
    GlxDialog* w = CurrentWindow();
    ViewSettings* vs = qve_ViewSettingsOf(pres_Current(), qve_kind);
    return w && vs && vs->view.device && dev_WindowItem(vs->view.device) == glx_DialogFindItemNamed(w, "E_DR");
}

}  // namespace

// The program itself, run in a process of its own (the test program
// started again with only this case, so that no kit started before it).
TEST(ViewsProgram, ChildRun) {
    if (!std::getenv("KV_VIEWS_PROGRAM_CHILD")) GTEST_SKIP() << "run by SwitchesBetweenEditorAndMasterOnAnXServer";
    alarm(kvt::ScaledSeconds(180));
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerYes);
    kvt::Steps({
        {"the editor's window is open with the editor's view in its drawing area",
         [] { return WindowOpen() && app_CurrentViewKind() == VIEW_KIND_EDITOR && AreaIsView(QVE_VIEW_EDITOR); },
         [] { ClickView(3); }},   // the master view
        {"the master view", [] { return app_CurrentViewKind() == VIEW_KIND_MASTER && WindowOpen(); },
         [] {
             if (MasterMode() != 1) _exit(62);
             if (!AreaIsView(QVE_VIEW_MASTER) || AreaIsView(QVE_VIEW_EDITOR)) _exit(73);
             GlxDialog* w = CurrentWindow();
             if (!glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_VIE_SHRL"))) _exit(63);
         }},
        {"the master view's ruler shows",
         [] {
             GlxDialogItem* hr = WindowOpen() ? glx_DialogFindItemNamed(CurrentWindow(), "E_HR") : nullptr;
             return hr && glx_DialogItemIsActive(hr);
         },
         [] {
             GlxDialog* w = CurrentWindow();
             GlxImage* shot = glx_WindowSnapshot(&w->window);
             if (!shot) _exit(65);
             glx_ObjectDestroy(&shot->object);
             ClickView(1);   // back to the editor
         }},
        {"the editor's view again", [] { return app_CurrentViewKind() == VIEW_KIND_EDITOR && WindowOpen(); },
         [] {
             if (MasterMode() != 0) _exit(67);
             if (!AreaIsView(QVE_VIEW_EDITOR) || AreaIsView(QVE_VIEW_MASTER)) _exit(74);
             GlxDialog* w = CurrentWindow();
             GlxDialogItem* hr = glx_DialogFindItemNamed(w, "E_HR");
             // The editor's rulers word is its own: still hidden.
             if (!hr || glx_DialogItemIsActive(hr)) _exit(68);
             // Drawing > Draw Tools, clicked in its menu.
             if (!glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("DRAW_TOOLS"))) _exit(69);
         }},
        {"the draw-tool panel is open", [] { return tool_Panel() && glx_WindowIsOpen(&tool_Panel()->window); },
         [] {
             GlxDialog* w = CurrentWindow();
             if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_FIL_EXIT"))) _exit(71);
         }},
    });
    app_RunLoop();
    app_Shutdown(&opts);
    _exit(0);
}

TEST(ViewsProgram, SwitchesBetweenEditorAndMasterOnAnXServer) {
    const char* build = std::getenv("KV_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    Xserver x;
    if (!x.Start(90, 50, 250)) GTEST_SKIP() << "Xvfb could not be started";
    int st = RunChild(x, "KV_VIEWS_PROGRAM_CHILD", "ViewsProgram.ChildRun", false);
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}
