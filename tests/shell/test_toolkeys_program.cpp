// Keys and tips of the windows around a presentation window, in the
// program on a real X server (Xvfb, the multi-window frame as users get
// it).  The draw-tool panel, opened with Ctrl+T, and the attributes
// notebook, opened from Text > Attributes, pass the presentation window's
// shortcuts they do not use themselves on to it while they have the
// keyboard (Ctrl+N there makes a presentation as it does in the
// presentation window).  Each step waits for the state it needs.  A tool tip goes when the button under it opens a
// dialog over its window (Table) or switches the window's view (Sorter),
// and does not come back while the pointer rests.  A hang ends the child
// by alarm.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "xserver.h"
#include "common/kv_wait.h"
#include "chart/datasheet/ds_dialog.h"
#include "chart/dialogs/cd_dialogs.h"
#include "chart/dialogs/cd_frame.h"
#include "chart/table/tbl_table.h"
#include "core/ll2.h"
#include "document/pres_model.h"
#include "editor/ve_notebook.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "document/ft_filedlg.h"
#include "drawing/vr_vrect.h"
#include "shell/app_banner.h"
#include "shell/app_main.h"
#include "shell/app_res.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "show/show_state.h"
#include "views/toolpanel.h"

namespace {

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

// The column of a palette's cell of a tag (the object palette's chart
// cell is taken out outside chart testing, so the cells move up).
int ColumnOf(const char* palette, const char* tag) {
    GlxDialogItem* pal = glx_DialogFindItemNamed(g_window, palette);
    if (!pal) _exit(83);
    for (int c = 0; c < glx_PaletteColumns(pal); c++)
        if (glx_PaletteItemGetTag(pal, 0, c) == glx_InternTag(tag)) return c;
    _exit(84);
}

bool TipOpen() {
    XtipDriver* d = xtip_DriverOf(g_window);
    return d && d->tip_open && d->tip_window && glx_WindowIsOpen(d->tip_window);
}

// A press on a cell, and when it came.
kvt::Clock::time_point g_pressed;
void PressOn(const char* palette, int column) {
    g_pressed = kvt::Clock::now();
    PointerAt(palette, column, GLX_INPUT_BUTTON_DOWN);
}

// A tip that would come back shows one show delay after the press: the
// check waits that long (and a half second more) and until no show is
// pending.
bool ShowDelayOver() {
    XtipDriver* d = xtip_DriverOf(g_window);
    if (!d) return false;
    auto waited = std::chrono::duration<double>(kvt::Clock::now() - g_pressed).count();
    return waited >= d->show_delay + 0.5 && !glx_TimerIsRunning(d->show_timer);
}

bool Shown(GlxDialog* d) { return d && glx_WindowIsOpen(&d->window); }

GlxDialogItem* DrawingArea() {
    GlxDialog* w = CurrentWindow();
    return Shown(w) ? glx_DialogFindItemNamed(w, "E_DR") : nullptr;
}

GlxDialog* g_table = nullptr;

// Ctrl+N in the draw-tool panel and in the attributes notebook.
void NewFromPanel() {
    if (GlxDialog* panel = tool_Panel()) CtrlKey(panel, glx_DialogFindItemNamed(panel, "TOOLS"), 'n');
}
void NewFromNotebook() {
    if (GlxDialog* nb = attr_NotebookDialog()) CtrlKey(nb, attr_NotebookItem(), 'n');
}

// Ctrl+T on the drawing area: Drawing > Draw Tools.
void DrawTools() {
    GlxDialogItem* area = DrawingArea();
    if (!area) return;
    glx_ItemSetFocus(area);
    CtrlKey(CurrentWindow(), area, 't');
}

}  // namespace

TEST(ToolKeysProgram, ChildRun) {
    if (!std::getenv("KV_TOOLKEYS_CHILD")) GTEST_SKIP() << "run by ToolWindowsPassMenuKeysOnAnXServer";
    alarm(kvt::ScaledSeconds(180));
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerYes);
    kvt::Steps({
        {"the presentation window is open with its drawing area", [] { return DrawingArea() != nullptr; }, DrawTools},
        // (A key the window gets before it is ready for keys is given again.)
        {"the draw-tool panel is open", kvt::Repeating(2000, DrawTools, [] {
             return Shown(tool_Panel()) && glx_DialogFindItemNamed(tool_Panel(), "TOOLS");
         }),
         [] {
             GlxDialog* panel = tool_Panel();
             GlxDialogItem* tools = glx_DialogFindItemNamed(panel, "TOOLS");
             // The user clicks into the panel: it takes the keyboard.
             glx_WindowRaise(&panel->window);
             glx_ItemSetFocus(tools);
             g_before = Open();
             NewFromPanel();
         }},
        {"a new presentation from Ctrl+N in the draw-tool panel (the panel keeps File > New's key)",
         kvt::Repeating(2000, NewFromPanel, [] { return Open() > g_before; }),
         [] {
             if (Open() != g_before + 1) _exit(63);
             GlxDialog* w = CurrentWindow();
             if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_TXT_ATRB"))) _exit(64);
         }},
        {"the attributes notebook is open", [] { return Shown(attr_NotebookDialog()) && attr_NotebookItem(); },
         [] {
             GlxDialog* nb = attr_NotebookDialog();
             glx_WindowRaise(&nb->window);
             g_before = Open();
             NewFromNotebook();
         }},
        {"a new presentation from Ctrl+N in the attributes notebook (the notebook keeps it)",
         kvt::Repeating(2000, NewFromNotebook, [] { return Open() > g_before; }),
         [] {
             if (Open() != g_before + 1) _exit(67);
             GlxDialog* w = CurrentWindow();
             if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_FIL_EXIT"))) _exit(68);
         }},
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
    alarm(kvt::ScaledSeconds(180));
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerYes);
    kvt::Steps({
        {"the presentation window is open with its tips", [] { return Shown(CurrentWindow()) && xtip_DriverOf(CurrentWindow()); },
         [] {
             g_window = CurrentWindow();
             // A tip stays until something takes it away: only the window's
             // own events can close it while the test looks.
             xtip_DriverSetDelays(xtip_DriverOf(g_window), -1, -1, 1000, 0);
             RestOn("C_OBJECT_PALETTE", ColumnOf("C_OBJECT_PALETTE", "ADD_TABLE"));
         }},
        // (Pointer moves the window gets before it is laid out are given
        // again; once a tip shows, the press lands where the pointer is.)
        {"the Table cell's tip shows", kvt::Repeating(5000, [] { RestOn("C_OBJECT_PALETTE", ColumnOf("C_OBJECT_PALETTE", "ADD_TABLE")); }, TipOpen),
         [] { PressOn("C_OBJECT_PALETTE", ColumnOf("C_OBJECT_PALETTE", "ADD_TABLE")); }},   // New Table
        {"the tip goes when New Table opens over its window", [] { return !TipOpen(); }, nullptr},
        {"the show delay after the press has passed", ShowDelayOver,
         [] {
             if (TipOpen()) _exit(63);   // still gone
             auto* dialog = reinterpret_cast<GlxConfirm*>(newtable_Build());
             if (!dialog) _exit(64);
             g_table = &dialog->dialog;
             glx_ConfirmPress(dialog, GLX_CONFIRM_CANCEL);
         }},
        {"New Table has closed", [] { return !Shown(g_table) && !glx_WindowIsBlocked(&g_window->window); },
         [] {
             glx_WindowRaise(&g_window->window);
             RestOn("C_SC2", 2);   // Sorter
         }},
        {"the Sorter cell's tip shows", kvt::Repeating(5000, [] { RestOn("C_SC2", 2); }, TipOpen),
         [] { PressOn("C_SC2", 2); }},
        {"the Sorter view, without the tip", [] { return app_CurrentViewKind() == VIEW_KIND_SORTER && !TipOpen(); },
         nullptr},
        {"the show delay after the press has passed", ShowDelayOver,
         [] {
             if (TipOpen()) _exit(68);
             GlxDialog* w = CurrentWindow();
             if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_FIL_EXIT"))) _exit(69);
         }},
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

// The file keys typed as the keyboard gives them, through the menus'
// shortcuts, in the frame users get: with a presentation window open its
// File > Open takes Ctrl+O (the frame's File menu has the same key and
// must not make it ambiguous, which would run neither), also after the
// open dialog closed; with no presentation open the frame's own File menu
// takes Ctrl+O and Ctrl+N, also after a dialog closed.  The help viewer,
// opened from Help > Contents, closes with its Close button.
namespace {

bool OpenDialogShown() { return Shown(ft_OpenDialog()); }

// Ctrl and a letter to the window that has the keyboard; the window the
// user works in is raised first, as a click on it would.
void TypeCtrl(GlxWindow* raise, int key) {
    if (raise) glx_WindowRaise(raise);
    glx_SimulateTypedKey(key, GLX_MOD_CONTROL);
}
GlxWindow* PresentationWindow() {
    GlxDialog* w = CurrentWindow();
    return w ? &w->window : nullptr;
}
void CtrlOInPresentation() { TypeCtrl(PresentationWindow(), 'o'); }
void CtrlO() { TypeCtrl(nullptr, 'o'); }   // to whichever window has the keyboard
void CtrlOInFrame() { TypeCtrl(app_MdiFrame(), 'o'); }
void CtrlNInFrame() { TypeCtrl(app_MdiFrame(), 'n'); }
void CancelOpen() { ft_OpenDialogCancel(); }
// The viewer shows a document and its control panel is up.
bool HelpShown() {
    ShowState* s = show_State();
    return s->presentation && s->panel && Shown(s->panel->window);
}
// The viewer's Close, on its controls (they come up in front of the show
// with the keyboard).
void CloseViewer() {
    ShowState* s = show_State();
    GlxDialogItem* close = s->panel && s->panel->window ? glx_DialogFindItemNamed(s->panel->window, "VIEWER_FIL_CLOSE") : nullptr;
    if (close) glx_ItemClick(close);
}

}  // namespace

TEST(FrameKeysProgram, ChildRun) {
    if (!std::getenv("KV_FRAMEKEYS_CHILD")) GTEST_SKIP() << "run by FileKeysWorkWithAndWithoutADocumentOnAnXServer";
    alarm(kvt::ScaledSeconds(180));
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerYes);
    if (!app_MdiFrame()) _exit(90);
    kvt::Steps({
        {"the presentation window is open", [] { return Shown(CurrentWindow()) && Open() == 1; },
         CtrlOInPresentation},
        {"Ctrl+O in the presentation window opens the open dialog",
         kvt::Repeating(2000, CtrlOInPresentation, OpenDialogShown), nullptr},
        {"the open dialog has the keyboard", [] { return glx_WindowHasKeyboard(&ft_OpenDialog()->window); },
         CancelOpen},
        // Nothing is clicked: the keyboard comes back by itself.
        {"the presentation window has the keyboard again after the dialog closed",
         [] { return !OpenDialogShown() && glx_WindowHasKeyboard(PresentationWindow()); }, CtrlO},
        {"Ctrl+O again after the dialog closed opens it again", kvt::Repeating(2000, CtrlO, OpenDialogShown),
         nullptr},
        {"the open dialog has the keyboard", [] { return glx_WindowHasKeyboard(&ft_OpenDialog()->window); },
         [] {
             CancelOpen();
             // File > Close: no presentation is left.
             GlxDialog* w = CurrentWindow();
             if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_FIL_CLOSE"))) _exit(91);
         }},
        {"no presentation is open", [] { return Open() == 0 && !OpenDialogShown(); }, CtrlOInFrame},
        {"Ctrl+O in the frame opens the open dialog", kvt::Repeating(2000, CtrlOInFrame, OpenDialogShown),
         nullptr},
        {"the open dialog has the keyboard", [] { return glx_WindowHasKeyboard(&ft_OpenDialog()->window); },
         CancelOpen},
        {"the frame has the keyboard again after the dialog closed",
         [] { return !OpenDialogShown() && glx_WindowHasKeyboard(app_MdiFrame()); }, CtrlO},
        {"Ctrl+O in the frame after the dialog closed opens it again", kvt::Repeating(2000, CtrlO, OpenDialogShown),
         CancelOpen},
        // Ctrl+N is typed once, when the frame has the keyboard: a second
        // one sent while a slow machine is still making the first
        // presentation would make two.
        {"the frame has the keyboard again after the second dialog closed",
         [] { return !OpenDialogShown() && glx_WindowHasKeyboard(app_MdiFrame()); }, CtrlNInFrame},
        {"Ctrl+N in the frame makes a presentation", [] { return Open() == 1; }, CtrlOInPresentation},
        {"Ctrl+O in the new presentation's window opens the open dialog",
         kvt::Repeating(2000, CtrlOInPresentation, OpenDialogShown),
         [] {
             if (Open() != 1) _exit(92);   // one presentation: no key ran twice
             CancelOpen();
             // Help > Contents: the help opens in the viewer.
             GlxDialog* w = CurrentWindow();
             if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("HLP_1"))) _exit(94);
         }},
        {"the help viewer is open with its controls", [] { return HelpShown(); }, CloseViewer},
        {"Close ends the help viewer", kvt::Repeating(2000, CloseViewer, [] { return !HelpShown(); }),
         [] {
             GlxDialog* w = CurrentWindow();
             if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_FIL_EXIT"))) _exit(93);
         }},
    });
    app_RunLoop();
    app_Shutdown(&opts);
    _exit(0);
}

TEST(FrameKeysProgram, FileKeysWorkWithAndWithoutADocumentOnAnXServer) {
    const char* build = std::getenv("KV_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    Xserver x;
    if (!x.Start(90, 50, 250)) GTEST_SKIP() << "Xvfb could not be started";
    int st = RunChild(x, "KV_FRAMEKEYS_CHILD", "FrameKeysProgram.ChildRun", true);
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

// The start banner on a real X server: start-up goes on only once the
// window system has put the banner on the screen (it maps and exposes a
// window a while after the program opened it), never with the banner
// still an empty frame.
TEST(BannerProgram, ChildRun) {
    if (!std::getenv("KV_BANNER_CHILD")) GTEST_SKIP() << "run by StartUpWaitsForTheBannerOnAnXServer";
    alarm(kvt::ScaledSeconds(120));
    app_ResourcesInit();
    msg_Init();
    xtip_MyConfirmClass();
    xtip_DialogClass();
    for (int round = 0; round < 3; round++) {
        app_BannerShow();
        GlxDialog* banner = app_BannerDialog();
        if (!banner) _exit(70);
        if (!glx_WindowIsShown(&banner->window)) _exit(71 + round);
        app_BannerClose();
        if (glx_WindowIsShown(&banner->window)) _exit(75);
    }
    _exit(0);
}

TEST(BannerProgram, StartUpWaitsForTheBannerOnAnXServer) {
    if (access("/usr/bin/openbox", X_OK) != 0) GTEST_SKIP() << "openbox is not installed";
    Xserver x;
    if (!x.Start(90, 50, 250)) GTEST_SKIP() << "Xvfb could not be started";
    // A window manager maps the banner in its own time, as on a desktop.
    pid_t wm = fork();
    if (wm == 0) {
        setenv("DISPLAY", (":" + std::to_string(x.display)).c_str(), 1);
        if (!std::freopen("/dev/null", "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(127);
        execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = RunChild(x, "KV_BANNER_CHILD", "BannerProgram.ChildRun", true);
    if (wm > 0) {
        kill(wm, SIGTERM);
        waitpid(wm, nullptr, 0);
    }
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0) << "70 no banner, 71-73 start-up went on before it was shown";
}

// The file dialogs take a path typed at once: Save As and File > Import
// open with the keyboard in the file name, as Open does, so a path typed
// and Return saves the presentation there and imports the picture.
namespace {

std::string g_fdir;
int g_objects_before = 0;

int SceneObjects() {
    Presentation* p = pres_Current();
    Scene* s = p ? pres_CurrentScene(p) : nullptr;
    return s && s->drawing && s->drawing->objects ? int(s->drawing->objects->count) : 0;
}

bool Exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

void TypePath(const std::string& path) {
    for (char c : path) glx_SimulateTypedKey(c, 0);
    glx_SimulateTypedKey(GLX_KEY_RETURN, 0);
}

bool MenuOfCurrent(const char* tag) {
    GlxDialog* w = CurrentWindow();
    return w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag(tag));
}

}  // namespace

TEST(FileDialogKeysProgram, ChildRun) {
    if (!std::getenv("KV_FILEDLGKEYS_CHILD")) GTEST_SKIP() << "run by TypedPathsSaveAndImportOnAnXServer";
    alarm(kvt::ScaledSeconds(180));
    g_fdir = std::getenv("HOME");
    if (std::system(("convert -size 40x30 xc:red '" + g_fdir + "/red.gif'").c_str()) != 0) _exit(79);
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerYes);
    kvt::Steps({
        {"the presentation window is open", [] { return Shown(CurrentWindow()) && Open() == 1; },
         [] {
             if (!MenuOfCurrent("C_MB_FIL_SVAS")) _exit(80);
         }},
        {"the save-as dialog has the keyboard",
         [] { return Shown(ft_SaveAsDialog()) && glx_WindowHasKeyboard(&ft_SaveAsDialog()->window); },
         [] { TypePath(g_fdir + "/typed.zeb"); }},
        {"the path typed and Return saved the presentation",
         [] { return Exists(g_fdir + "/typed.zeb") && !Shown(ft_SaveAsDialog()); },
         [] {
             g_objects_before = SceneObjects();
             if (!MenuOfCurrent("C_MB_FIL_IMPT")) _exit(81);
         }},
        {"the import dialog has the keyboard",
         [] { return Shown(ft_OpenDialog()) && glx_WindowHasKeyboard(&ft_OpenDialog()->window); },
         [] { TypePath(g_fdir + "/red.gif"); }},
        {"the path typed and Return imported the picture",
         [] { return SceneObjects() > g_objects_before && !Shown(ft_OpenDialog()); },
         [] {
             if (!MenuOfCurrent("C_MB_FIL_EXIT")) _exit(82);
         }},
    });
    app_RunLoop();
    app_Shutdown(&opts);
    _exit(0);
}

TEST(FileDialogKeysProgram, TypedPathsSaveAndImportOnAnXServer) {
    Xserver x;
    if (!x.Start(90, 50, 250)) GTEST_SKIP() << "Xvfb could not be started";
    int st = RunChild(x, "KV_FILEDLGKEYS_CHILD", "FileDialogKeysProgram.ChildRun", true);
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

// Chart > Add Chart..., a kind chosen and OK under a window manager: the
// data sheet the new chart opens comes up in front with the keyboard, so
// the keys the user types next (the real X keyboard) fill its cell; the
// gallery closing must not hand the keyboard back to the editor under it.
namespace {

ChartDialog* g_gallery = nullptr;

bool DatasheetEditHolds(const char* want) {
    GlxConfirm* ds = ds_DialogConfirm();
    GlxDialogItem* edit = ds ? glx_DialogFindItemNamed(&ds->dialog, "DS_EDIT") : nullptr;
    if (!edit) return false;
    GlxChar* t = glx_TextItemGetText(edit);
    char* text = t ? glx_StringToNative(t) : nullptr;
    const bool same = text && std::string(text) == want;
    glx_MemFree(text);
    glx_StringFree(t);
    return same;
}

}  // namespace

TEST(GalleryDatasheetProgram, ChildRun) {
    if (!std::getenv("KV_GALLERYDS_CHILD")) GTEST_SKIP() << "run by TheNewChartsDatasheetTakesTheKeysOnAnXServer";
    alarm(kvt::ScaledSeconds(180));
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerYes);
    kvt::Steps({
        {"the editor has the keyboard",
         [] {
             GlxDialog* w = CurrentWindow();
             return w && glx_WindowHasKeyboard(&w->window);
         },
         [] {
             if (!MenuOfCurrent("C_MB_CHR_ADDC")) _exit(60);
         }},
        {"the chart gallery has the keyboard",
         [] {
             g_gallery = cd_Find(CD_GALLERY);
             return g_gallery && glx_WindowHasKeyboard(&g_gallery->confirm->dialog.window);
         },
         [] {
             GlxDialog* gd = &g_gallery->confirm->dialog;
             if (!glx_PaletteSelectItem(glx_DialogFindItemNamed(gd, "CHT_GG_CHART_TYPE"), glx_InternTag("ADD_COLUMN")))
                 _exit(61);
             cd_Press(g_gallery, GLX_CONFIRM_OK);
         }},
        {"the gallery closed and the data sheet has the keyboard",
         [] {
             GlxConfirm* ds = ds_DialogConfirm();
             return !glx_WindowIsOpen(&g_gallery->confirm->dialog.window) && ds &&
                    glx_WindowHasKeyboard(&ds->dialog.window);
         },
         [] {
             // The user types at once, on the keyboard of the X server.
             if (std::system("xdotool type --delay 20 417") != 0) _exit(62);
         }},
        {"the typed number is in the data sheet's field", [] { return DatasheetEditHolds("417"); },
         [] {
             GlxConfirm* ds = ds_DialogConfirm();
             GlxDialog* w = CurrentWindow();
             if (!ds || !w || glx_WindowHasKeyboard(&w->window)) _exit(63);
             _exit(0);
         }},
    });
    app_RunLoop();
    app_Shutdown(&opts);
    _exit(0);
}

TEST(GalleryDatasheetProgram, TheNewChartsDatasheetTakesTheKeysOnAnXServer) {
    if (access("/usr/bin/openbox", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "openbox or xdotool is not installed";
    Xserver x;
    if (!x.Start(90, 50, 250)) GTEST_SKIP() << "Xvfb could not be started";
    pid_t wm = fork();
    if (wm == 0) {
        setenv("DISPLAY", (":" + std::to_string(x.display)).c_str(), 1);
        if (!std::freopen("/dev/null", "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(127);
        execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = RunChild(x, "KV_GALLERYDS_CHILD", "GalleryDatasheetProgram.ChildRun", true);
    if (wm > 0) {
        kill(wm, SIGTERM);
        waitpid(wm, nullptr, 0);
    }
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0) << "a wait that times out ends the child by alarm; 63 the editor took the keys";
}

namespace {

GlxDialog* g_document = nullptr;

// Ctrl+T typed on the X server's keyboard with the drawing area focused.
void DrawToolsByKeyboard() {
    GlxDialogItem* area = DrawingArea();
    if (!area) return;
    glx_ItemSetFocus(area);
    if (std::system("xdotool key ctrl+t") != 0) _exit(70);
}

// The draw-tool panel as a palette beside the scene: open, not maximised,
// smaller than the frame's window area, while the document stays maximised.
bool PanelIsAPaletteBesideAMaximisedDocument() {
    GlxDialog* panel = tool_Panel();
    if (!Shown(panel) || !g_document) return false;
    GlxRect pr, dr;
    glx_WindowGetRect(&panel->window, &pr);
    glx_WindowGetRect(&g_document->window, &dr);
    return !glx_WindowIsMaximized(&panel->window) && glx_WindowIsMaximized(&g_document->window) &&
           pr.w * 2 < dr.w && pr.h * 2 < dr.h;
}

}  // namespace

TEST(PaletteBesideMaximisedProgram, ChildRun) {
    if (!std::getenv("KV_PALETTEMAX_CHILD")) GTEST_SKIP() << "run by TheDrawToolsStaySmallBesideAMaximisedDocument";
    alarm(kvt::ScaledSeconds(180));
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerYes);
    kvt::Steps({
        {"the editor has the keyboard",
         [] {
             GlxDialog* w = CurrentWindow();
             return w && DrawingArea() && glx_WindowHasKeyboard(&w->window);
         },
         [] {
             // The user maximises the presentation window in the frame.
             g_document = CurrentWindow();
             glx_WindowMaximize(&g_document->window);
         }},
        {"the presentation window is maximised", [] { return glx_WindowIsMaximized(&g_document->window); },
         DrawToolsByKeyboard},
        // (A key the window gets before it is ready for keys is given again.)
        {"the draw-tool panel is open", kvt::Repeating(2000, DrawToolsByKeyboard, [] { return Shown(tool_Panel()); }),
         [] {}},
        {"the panel is a palette beside the maximised presentation window", PanelIsAPaletteBesideAMaximisedDocument,
         [] {
             // The user clicks back into the presentation, then opens the
             // panel again from the keyboard: it comes forward as it was.
             glx_WindowRaise(&g_document->window);
         }},
        {"the presentation window has the keyboard again",
         [] { return glx_WindowHasKeyboard(&g_document->window) && !glx_WindowHasKeyboard(&tool_Panel()->window); },
         DrawToolsByKeyboard},
        {"the panel is active again",
         kvt::Repeating(2000, DrawToolsByKeyboard, [] { return glx_WindowHasKeyboard(&tool_Panel()->window); }),
         [] {}},
        {"the panel is still a palette beside the maximised presentation window",
         PanelIsAPaletteBesideAMaximisedDocument,
         [] {
             if (!glx_MenuClickEntry(glx_DialogGetMenuBar(g_document), glx_InternTag("C_MB_FIL_EXIT"))) _exit(71);
         }},
    });
    app_RunLoop();
    app_Shutdown(&opts);
    _exit(0);
}

// Drawing > Draw Tools from its key while the presentation window is
// maximised in the frame: the panel comes as a palette of its own size in
// front of the scene (not maximised over it), and the presentation window
// stays maximised; also when the panel is brought forward again.
TEST(PaletteBesideMaximisedProgram, TheDrawToolsStaySmallBesideAMaximisedDocument) {
    if (access("/usr/bin/openbox", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "openbox or xdotool is not installed";
    Xserver x;
    if (!x.Start(90, 50, 250)) GTEST_SKIP() << "Xvfb could not be started";
    pid_t wm = fork();
    if (wm == 0) {
        setenv("DISPLAY", (":" + std::to_string(x.display)).c_str(), 1);
        if (!std::freopen("/dev/null", "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(127);
        execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = RunChild(x, "KV_PALETTEMAX_CHILD", "PaletteBesideMaximisedProgram.ChildRun", true);
    if (wm > 0) {
        kill(wm, SIGTERM);
        waitpid(wm, nullptr, 0);
    }
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0) << "a wait that times out ends the child with 124";
}
