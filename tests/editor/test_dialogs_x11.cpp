// Dialogs opened while the attributes notebook is up, on a real X server
// with a window manager: the notebook stays on top of the program's
// windows, and each dialog opened from the menus (or from a dialog opened
// from them) must come above it.  The program runs in a child (this test
// program again, with only DialogsOverNotebookOnX11.ChildRun); each dialog
// is laid over the notebook, as a user may drag it there, and what the
// screen shows there (ImageMagick's import of the root window) is compared
// with the dialog's own picture.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "chart/datasheet/ds_dialog.h"
#include "chart/datasheet/ds_importdlg.h"
#include "chart/datasheet/ds_window.h"
#include "chart/dialogs/cd_frame.h"
#include "chart/graph/cg_graph.h"
#include "chart/table/tbl_table.h"
#include "document/ft_dirbrowse.h"
#include "document/ft_filedlg.h"
#include "document/pres_model.h"
#include "drawing/ob_object.h"
#include "editor/qve_view.h"
#include "editor/ve_notebook.h"
#include "kit/glx.h"
#include "kit/glx_image.h"
#include "kit/glx_ui.h"
#include "shell/app_import.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_prefdlg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "shell/shell_test_util.h"
#include "shell/xserver.h"

namespace {

using xtest::RunChild;
using xtest::Xserver;

// The steps of the child, each run from a repeating timer until it answers
// true; a step that never does ends the child with 50 + its number.  The
// timer goes on inside a dialog's own loop (a question waiting for its
// answer).
std::vector<bool (*)()> g_steps;
size_t g_at = 0;
std::chrono::steady_clock::time_point g_since;

void Tick(GlxTimer* t, void*) {
    if (g_at >= g_steps.size()) return;
    if (g_since == std::chrono::steady_clock::time_point{}) g_since = std::chrono::steady_clock::now();
    if (g_steps[g_at]()) {
        g_at++;
        g_since = std::chrono::steady_clock::now();
        if (g_at >= g_steps.size()) glx_TimerStop(t);
    } else if (std::chrono::steady_clock::now() - g_since > std::chrono::seconds(40)) {
        _exit(50 + int(g_at));
    }
}

GlxDialog* CurrentWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

bool FromMenu(const char* entry) {
    GlxDialog* w = CurrentWindow();
    return w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag(entry));
}

bool Near(uint32_t a, uint32_t b) {
    for (int s : {0, 8, 16})
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 16) return false;
    return true;
}

// The share of a dialog's pixels (its top half) that the screen shows as
// the dialog draws them (0 when the screen cannot be read).
double ShownShare(GlxDialog* d) {
    if (!d) return 0;
    const std::string file = std::string(std::getenv("HOME")) + "/screen.ppm";
    const std::string cmd = "import -window root -depth 8 '" + file + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return 0;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int sw = 0, sh = 0, max = 0;
    in >> magic >> sw >> sh >> max;
    in.get();
    if (magic != "P6" || sw <= 0 || sh <= 0) return 0;
    std::vector<unsigned char> px(size_t(sw) * size_t(sh) * 3);
    in.read(reinterpret_cast<char*>(px.data()), long(px.size()));
    GlxImage* own = glx_WindowSnapshot(&d->window);
    if (!own) return 0;
    GlxRect r, inside = glx_RectMake(0, 0, own->width, own->height);
    glx_WindowRectToScreen(&d->window, &inside, &r);
    int kw = 0, kh = 0;
    glx_ScreenSize(&kw, &kh);
    long same = 0, all = 0;
    for (int ty = 0; ty < r.h / 2 && ty < own->height; ty++)
        for (int x = 0; x < r.w && x < own->width; x++) {
            const int sx = r.x + x, sy = (kh - r.y - r.h) + ty;
            if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) continue;
            const size_t i = (size_t(sy) * size_t(sw) + size_t(sx)) * 3;
            const uint32_t screen = uint32_t(px[i]) << 16 | uint32_t(px[i + 1]) << 8 | px[i + 2];
            all++;
            same += Near(screen, glx_ImagePixelRGB(own, x, own->height - 1 - ty) & 0xFFFFFF);
        }
    glx_ImageDestroy(own);
    return all ? double(same) / double(all) : 0;
}

// The dialog, open, laid over the notebook (its corner at the notebook's
// corner) and shown there by the screen.
bool ShownOverNotebook(GlxDialog* d) {
    GlxDialog* nb = attr_NotebookDialog();
    if (!d || !nb || !glx_WindowIsOpen(&d->window) || !glx_WindowIsOpen(&nb->window)) return false;
    GlxRect at, own;
    glx_WindowGetRect(&nb->window, &at);
    glx_WindowGetRect(&d->window, &own);
    own.x = at.x;
    own.y = at.y + at.h - own.h;
    glx_WindowSetRect(&d->window, &own);
    return ShownShare(d) > 0.9;
}

GlxDialog* NewFolderDialog() { return ft_DirListNewDirDialog() ? &ft_DirListNewDirDialog()->dialog : nullptr; }
GlxDialog* GalleryDialog() {
    ChartDialog* c = cd_Get(CD_GALLERY);
    return c && c->confirm ? &c->confirm->dialog : nullptr;
}
void Key(GlxConfirm* c, GlxDialogItem* target, int code) {
    GlxInputEvent e{};
    e.type = GLX_INPUT_KEY_DOWN;
    e.key = code;
    e.item = target;
    glx_EventDeliverInput(&c->dialog.window, &e);
}
GlxDialog* ConfirmDialog(GlxConfirm* c) { return c ? &c->dialog : nullptr; }
GlxDialog* NewTableDialog() { return newtable_Item(1) ? newtable_Item(1)->dialog : nullptr; }

// Notices answered; a question (the save question at the exit, after the
// chart was added) answered No.
int AnswerNoToQuestions(const char*, const GlxChar*, int kind, int) { return kind == 1 ? NOTICE_NO : 1; }

}  // namespace

TEST(DialogsOverNotebookOnX11, ChildRun) {
    if (!std::getenv("KV_DLG_X11_CHILD")) GTEST_SKIP() << "run by MenuDialogsComeAboveTheNotebook";
    alarm(120);
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerNoToQuestions);
    {
        std::ofstream txt(std::string(std::getenv("HOME")) + "/notes.txt");
        txt << "First line\nSecond line\n";
    }
    g_steps = {
        // Text > Bullets...: the notebook, on top.
        [] { return FromMenu("BULLET_OPTIONS"); },
        [] {
            GlxDialog* nb = attr_NotebookDialog();
            if (!nb || !glx_WindowIsOpen(&nb->window)) return false;
            if (!(glx_WindowGetFlags(&nb->window) & GLX_WINDOW_STAY_ON_TOP)) _exit(40);
            return FromMenu("C_MB_FIL_PREF");
        },
        // File > Preferences...
        [] { return ShownOverNotebook(pref_Dialog()); },
        // File > Open..., then its New folder button.
        [] {
            glx_DialogClose(pref_Dialog());
            return FromMenu("C_MB_FIL_OPEN");
        },
        [] {
            GlxDialog* od = ft_OpenDialog();
            if (!od || !glx_WindowIsOpen(&od->window)) return false;
            shelltest::TypeAndGo(od, std::getenv("HOME"));
            GlxDialogItem* nd = glx_DialogFindItemNamed(od, "DIR_NEW_DIR");
            if (!nd || !glx_ItemIsEnabled(nd)) return false;
            glx_ItemClick(nd);
            return true;
        },
        [] { return ShownOverNotebook(NewFolderDialog()); },
        // File > Import... of a text file: the encoding question.
        [] {
            glx_ConfirmPress(ft_DirListNewDirDialog(), GLX_CONFIRM_CANCEL);
            ft_OpenDialogCancel();
            return FromMenu("C_MB_FIL_IMPT");
        },
        [] {
            GlxDialog* od = ft_OpenDialog();
            if (!od || !glx_WindowIsOpen(&od->window)) return false;
            shelltest::TypeAndGo(od, std::getenv("HOME"));
            // The question runs a loop of its own: typed from the program's
            // loop, not from this step.
            shelltest::Post([od] { shelltest::TypeAndGo(od, "notes.txt"); });
            return true;
        },
        [] { return ShownOverNotebook(app_ImportDialog()); },
        // Chart > Add Chart...: the gallery.
        [] {
            glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(app_ImportDialog()), GLX_CONFIRM_CANCEL);
            return true;
        },
        [] { return !glx_WindowIsOpen(&app_ImportDialog()->window) && FromMenu("C_MB_CHR_ADDC"); },
        [] { return ShownOverNotebook(GalleryDialog()); },
        // A column chart with no sample data: OK opens its datasheet.
        [] {
            GlxDialog* gd = GalleryDialog();
            if (!glx_PaletteSelectItem(glx_DialogFindItemNamed(gd, "CHT_GG_CHART_TYPE"), glx_InternTag("ADD_COLUMN")))
                return false;
            glx_ToggleSetValue(glx_DialogFindItemNamed(gd, "CHT_GG_SAMPLE_DATA"), 0);
            cd_Press(cd_Get(CD_GALLERY), GLX_CONFIRM_OK);
            return true;
        },
        [] { return ShownOverNotebook(ConfirmDialog(ds_DialogConfirm())); },
        // Up from the first row goes past the sheet's last row: an entry
        // typed there and Return tell in the datasheet's notice.
        [] {
            GlxConfirm* c = ds_DialogConfirm();
            GlxDialogItem* edit = glx_DialogFindItemNamed(&c->dialog, "DS_EDIT");
            if (!edit) return false;
            ds_MoveCursor(ds_DialogWindow(), 1, 1, 1);
            ds_ShowPosition();
            Key(c, edit, GLX_KEY_UP);
            glx_TextItemType(edit, "7");
            Key(c, edit, GLX_KEY_RETURN);
            return true;
        },
        [] { return ShownOverNotebook(ds_DialogNotice() ? &ds_DialogNotice()->dialog : nullptr); },
        // The datasheet's File > Import..., and its Options... button.
        [] {
            glx_NoticePress(ds_DialogNotice(), GLX_NOTICE_OK);
            GlxDialog* ds = ConfirmDialog(ds_DialogConfirm());
            return glx_MenuClickEntry(glx_DialogGetMenuBar(ds), glx_InternTag("DS_FILE_IMP"));
        },
        [] { return ShownOverNotebook(ConfirmDialog(prn_ImportDialog())); },
        [] {
            GlxDialogItem* b = glx_DialogFindItemNamed(ConfirmDialog(prn_ImportDialog()), "IMP_OPTIONS");
            if (!b) return false;
            glx_ItemClick(b);
            return true;
        },
        [] { return ShownOverNotebook(ConfirmDialog(prn_OptionsDialog())); },
        // The effects bar's Table button (the command its palette issues
        // to the window): the new table's rows and columns.
        [] {
            glx_DialogClose(ConfirmDialog(prn_OptionsDialog()));
            glx_DialogClose(ConfirmDialog(prn_ImportDialog()));
            glx_DialogClose(ConfirmDialog(ds_DialogConfirm()));
            GlxDialog* w = CurrentWindow();
            return w && glx_IssueCommand(&w->window.object, glx_InternTag("ADD_TABLE"), nullptr) == 1;
        },
        [] { return ShownOverNotebook(NewTableDialog()); },
        [] {
            glx_DialogClose(NewTableDialog());
            return FromMenu("C_MB_FIL_EXIT");
        },
    };
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 100L * 1000 * 1000, true, Tick, nullptr);
    glx_TimerStart(t);
    app_RunLoop();
    app_Shutdown(&opts);
    _exit(g_at == g_steps.size() ? 0 : 30 + int(g_at));
}

// Preferences, the file dialog's New folder, the import's encoding
// question, the chart gallery, the datasheet, its notice, its import and
// options dialogs and the new table's dialog, opened while the notebook
// is up and laid over it, show above it.
TEST(DialogsOverNotebookOnX11, MenuDialogsComeAboveTheNotebook) {
    Xserver x;
    if (!x.Start(450, 50, 550)) GTEST_SKIP() << "Xvfb could not be started";
    pid_t wm = fork();
    if (wm == 0) {
        setenv("DISPLAY", (":" + std::to_string(x.display)).c_str(), 1);
        if (!std::freopen("/dev/null", "w", stderr)) _exit(127);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(wm, 0);
    int st = RunChild(x, "KV_DLG_X11_CHILD", "DialogsOverNotebookOnX11.ChildRun", true);
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0) << "50 + the step that never came: 52 Preferences, 55 New folder, 58 the import's "
                                     "encoding, 61 the chart gallery, 63 the datasheet, 65 its notice, 67 its "
                                     "import, 69 the import's options, 71 the new table, not shown on top";
}

namespace {

ChartDialog* OptionsDialog() { return cd_Find(CD_OPTIONS); }
GlxDialog* OptionsWindow() {
    ChartDialog* o = OptionsDialog();
    return o && o->confirm ? &o->confirm->dialog : nullptr;
}
bool OptionsOpen() { return OptionsWindow() && glx_WindowIsOpen(&OptionsWindow()->window); }

// The pointer pressed or let go at a page point of the editor's drawing
// area.  A press runs the editor's own loop until the release: it is
// posted to the program's loop, and the release comes from the next step.
float g_px = 0, g_py = 0;
void PointerAt(int type) {
    GlxDialog* w = CurrentWindow();
    ViewSettings* vs = qve_ViewSettingsOf(pres_Current(), QVE_VIEW_EDITOR);
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
    if (!w || !vs || !area) return;
    const float* m = vs->view.matrix;
    GlxInputEvent e{};
    e.type = type;
    e.x = int(std::lround(float(area->rect.x) + m[0] * g_px + m[2] * g_py + m[4]));
    e.y = int(std::lround(float(area->rect.y) + m[1] * g_px + m[3] * g_py + m[5]));
    glx_WindowSimulateInput(&w->window, &e);
}
bool PressAt(float px, float py) {
    g_px = px;
    g_py = py;
    shelltest::Post([] { PointerAt(GLX_INPUT_BUTTON_DOWN); });
    return true;
}
bool Release() {
    PointerAt(GLX_INPUT_BUTTON_UP);
    return true;
}
float g_frame[4];

}  // namespace

TEST(ChartDialogsOnX11, ChildRun) {
    if (!std::getenv("KV_CHART_DLG_X11_CHILD")) GTEST_SKIP() << "run by AFollowingDialogComesForwardAndLeavesTheKeys";
    alarm(120);
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerNoToQuestions);
    g_steps = {
        // Chart > Add Chart...: a column chart with sample data; its
        // datasheet closed with OK.
        [] { return FromMenu("C_MB_CHR_ADDC"); },
        [] {
            GlxDialog* gd = GalleryDialog();
            if (!gd || !glx_WindowIsOpen(&gd->window)) return false;
            if (!glx_PaletteSelectItem(glx_DialogFindItemNamed(gd, "CHT_GG_CHART_TYPE"), glx_InternTag("ADD_COLUMN")))
                return false;
            glx_ToggleSetValue(glx_DialogFindItemNamed(gd, "CHT_GG_SAMPLE_DATA"), 1);
            cd_Press(cd_Get(CD_GALLERY), GLX_CONFIRM_OK);
            return true;
        },
        [] {
            GlxConfirm* ds = ds_DialogConfirm();
            if (!ds || !glx_WindowIsOpen(&ds->dialog.window)) return false;
            glx_ConfirmPress(ds, GLX_CONFIRM_OK);
            return true;
        },
        // Chart > Options...: the dialog opens and shows.
        [] { return !glx_WindowIsOpen(&ds_DialogConfirm()->dialog.window) && FromMenu("XY_STYLE"); },
        [] { return OptionsOpen() && ShownShare(OptionsWindow()) > 0.9; },
        // Laid inside the editor's window, which the user then brings to
        // the front: it covers the dialog and takes the keys.
        [] {
            GlxDialog* w = CurrentWindow();
            GlxRect at, own;
            glx_WindowGetRect(&w->window, &at);
            glx_WindowGetRect(&OptionsWindow()->window, &own);
            own.x = at.x + (at.w - own.w) / 2;
            own.y = at.y + (at.h - own.h) / 2;
            glx_WindowSetRect(&OptionsWindow()->window, &own);
            glx_WindowRaise(&w->window);
            return true;
        },
        [] { return glx_WindowIsActive(&CurrentWindow()->window) && ShownShare(OptionsWindow()) < 0.5; },
        // A click beside the chart, then on it: the dialog follows the
        // chart selected and comes forward, and the keys stay with the
        // editor.
        [] {
            SceneChart* c = pres_SceneLastChart(pres_CurrentScene(pres_Current()));
            auto* g = c ? static_cast<ChartGraph*>(c->body) : nullptr;
            if (!g || !g->frameSlot.object || ob_Bounds(g->frameSlot.object, g_frame) != 0) _exit(45);
            return PressAt(g_frame[0] - 20, g_frame[1] - 20);
        },
        Release,
        [] { return PressAt((g_frame[0] + g_frame[2]) / 2, (g_frame[1] + g_frame[3]) / 2); },
        Release,
        [] { return ShownShare(OptionsWindow()) > 0.9; },
        [] {
            if (!glx_WindowIsActive(&CurrentWindow()->window) || glx_WindowIsActive(&OptionsWindow()->window)) _exit(46);
            glx_DialogClose(OptionsWindow());
            return FromMenu("C_MB_FIL_EXIT");
        },
    };
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 100L * 1000 * 1000, true, Tick, nullptr);
    glx_TimerStart(t);
    app_RunLoop();
    app_Shutdown(&opts);
    _exit(g_at == g_steps.size() ? 0 : 30 + int(g_at));
}

// Chart > Options... open behind the editor's window: selecting a chart
// in the editor fills the dialog from it and brings it forward, and the
// keys stay with the editor.
TEST(ChartDialogsOnX11, AFollowingDialogComesForwardAndLeavesTheKeys) {
    Xserver x;
    if (!x.Start(450, 50, 550)) GTEST_SKIP() << "Xvfb could not be started";
    pid_t wm = fork();
    if (wm == 0) {
        setenv("DISPLAY", (":" + std::to_string(x.display)).c_str(), 1);
        if (!std::freopen("/dev/null", "w", stderr)) _exit(127);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(wm, 0);
    int st = RunChild(x, "KV_CHART_DLG_X11_CHILD", "ChartDialogsOnX11.ChildRun", true);
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0) << "50 + the step that never came: 56 the editor in front, 61 the dialog brought "
                                     "forward; 46 the dialog took the keys";
}
