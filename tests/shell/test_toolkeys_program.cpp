// Keys and tips of the windows around a presentation window, in the
// program on a real X server (Xvfb, the multi-window frame as users get
// it).  The draw-tool panel, opened with Ctrl+T, and the attributes
// notebook, opened from Text > Attributes, pass the presentation window's
// shortcuts they do not use themselves on to it while they have the
// keyboard (Ctrl+N there makes a presentation as it does in the
// presentation window).  A tool tip goes when the button under it opens a
// dialog over its window (Table) or switches the window's view (Sorter),
// and does not come back while the pointer rests.  A hang ends the child
// by alarm.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "xserver.h"
#include "chart/table/tbl_table.h"
#include "core/ll2.h"
#include "document/pres_model.h"
#include "editor/ve_notebook.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "views/toolpanel.h"

namespace {

using xtest::Later;
using xtest::RunChild;
using xtest::Xserver;

GlxDialog* CurrentWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

int AnswerYes(const char*, const GlxChar*, int, int) { return 1; }

// A key with Ctrl pressed over an item of a window, as the user's keyboard
// gives it to the window that has the focus.
void CtrlKey(GlxDialog* d, GlxDialogItem* item, int key) {
    GlxRect r;
    glx_ItemGetWindowRect(item, &r);
    GlxInputEvent e{};
    e.type = GLX_INPUT_KEY_DOWN;
    e.key = key;
    e.modifiers = GLX_MOD_CONTROL;
    e.x = r.x + 4;
    e.y = r.y + r.h - 4;
    glx_WindowSimulateInput(&d->window, &e);
}

long Open() { return pres_OpenList() ? long(pres_OpenList()->count) : 0; }

long g_before = 0;
GlxDialog* g_window = nullptr;

// The pointer over a cell of a palette of the first presentation window
// (pressed and released: a click), as the host reports it.
void PointerAt(const char* palette, int column, int type) {
    GlxDialogItem* pal = glx_DialogFindItemNamed(g_window, palette);
    if (!pal) _exit(80);
    GlxRect r;
    glx_ItemGetWindowRect(pal, &r);
    GlxInputEvent e{};
    e.type = type;
    e.x = r.x + column * 26 + 13;
    e.y = r.y + r.h / 2;
    if (type == GLX_INPUT_BUTTON_DOWN) {
        glx_WindowSimulateInput(&g_window->window, &e);
        e.type = GLX_INPUT_BUTTON_UP;
    }
    glx_WindowSimulateInput(&g_window->window, &e);
}

// Rests the pointer on a cell until its tip shows.
void RestOn(const char* palette, int column) {
    XtipDriver* d = xtip_DriverOf(g_window);
    if (!d) _exit(81);
    xtip_DriverPointerEntered(d);   // the pointer came into the window
    PointerAt(palette, column, GLX_INPUT_MOTION);
}

bool TipOpen() {
    XtipDriver* d = xtip_DriverOf(g_window);
    return d && d->tip_open && d->tip_window && glx_WindowIsOpen(d->tip_window);
}

}  // namespace

TEST(ToolKeysProgram, ChildRun) {
    if (!std::getenv("KV_TOOLKEYS_CHILD")) GTEST_SKIP() << "run by ToolWindowsPassMenuKeysOnAnXServer";
    alarm(60);
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerYes);
    Later(400, [] {
        GlxDialog* w = CurrentWindow();
        GlxDialogItem* area = w ? glx_DialogFindItemNamed(w, "E_DR") : nullptr;
        if (!area) _exit(60);
        glx_ItemSetFocus(area);
        CtrlKey(w, area, 't');   // Drawing > Draw Tools
    });
    Later(900, [] {
        GlxDialog* panel = tool_Panel();
        if (!panel || !glx_WindowIsOpen(&panel->window)) _exit(61);
        GlxDialogItem* tools = glx_DialogFindItemNamed(panel, "TOOLS");
        if (!tools) _exit(62);
        // The user clicks into the panel: it takes the keyboard.
        glx_WindowRaise(&panel->window);
        glx_ItemSetFocus(tools);
        g_before = Open();
        CtrlKey(panel, tools, 'n');
    });
    Later(1600, [] {
        if (Open() != g_before + 1) _exit(63);    // the panel kept File > New's key
        GlxDialog* w = CurrentWindow();
        if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_TXT_ATRB"))) _exit(64);
    });
    Later(2400, [] {
        GlxDialog* nb = attr_NotebookDialog();
        if (!nb || !glx_WindowIsOpen(&nb->window)) _exit(65);
        GlxDialogItem* book = attr_NotebookItem();
        if (!book) _exit(66);
        glx_WindowRaise(&nb->window);
        g_before = Open();
        CtrlKey(nb, book, 'n');
    });
    Later(3100, [] {
        if (Open() != g_before + 1) _exit(67);    // the notebook kept it
        GlxDialog* w = CurrentWindow();
        if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_FIL_EXIT"))) _exit(68);
    });
    app_RunLoop();
    app_Shutdown(&opts);
    _exit(0);
}

TEST(ToolKeysProgram, ToolWindowsPassMenuKeysOnAnXServer) {
    const char* build = std::getenv("KV_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    Xserver x;
    if (!x.Start(90, 50, 250)) GTEST_SKIP() << "Xvfb could not be started";
    int st = RunChild(x, "KV_TOOLKEYS_CHILD", "ToolKeysProgram.ChildRun", true);
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST(TipsProgram, ChildRun) {
    if (!std::getenv("KV_TIPS_CHILD")) GTEST_SKIP() << "run by TipsGoWithTheirWindowOnAnXServer";
    alarm(60);
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerYes);
    Later(400, [] {
        g_window = CurrentWindow();
        if (!g_window) _exit(60);
        RestOn("C_OBJECT_PALETTE", 2);   // Table
    });
    Later(1900, [] {
        if (!TipOpen()) _exit(61);
        PointerAt("C_OBJECT_PALETTE", 2, GLX_INPUT_BUTTON_DOWN);   // New Table opens over the window
    });
    Later(2400, [] { if (TipOpen()) _exit(62); });
    Later(3900, [] {
        if (TipOpen()) _exit(63);   // the press's show delay has passed: still gone
        auto* dialog = reinterpret_cast<GlxConfirm*>(newtable_Build());
        if (!dialog) _exit(64);
        glx_ConfirmPress(dialog, GLX_CONFIRM_CANCEL);
    });
    Later(4400, [] {
        glx_WindowRaise(&g_window->window);
        RestOn("C_SC2", 2);   // Sorter
    });
    Later(5900, [] {
        if (!TipOpen()) _exit(65);
        PointerAt("C_SC2", 2, GLX_INPUT_BUTTON_DOWN);
    });
    Later(6400, [] {
        if (app_CurrentViewKind() != VIEW_KIND_SORTER) _exit(66);
        if (TipOpen()) _exit(67);
    });
    Later(7900, [] {
        if (TipOpen()) _exit(68);
        GlxDialog* w = CurrentWindow();
        if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_FIL_EXIT"))) _exit(69);
    });
    app_RunLoop();
    app_Shutdown(&opts);
    _exit(0);
}

TEST(TipsProgram, TipsGoWithTheirWindowOnAnXServer) {
    const char* build = std::getenv("KV_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    Xserver x;
    if (!x.Start(90, 50, 250)) GTEST_SKIP() << "Xvfb could not be started";
    int st = RunChild(x, "KV_TIPS_CHILD", "TipsProgram.ChildRun", true);
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}
