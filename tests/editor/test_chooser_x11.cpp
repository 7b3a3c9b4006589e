// The colour chooser and the glyph chooser opened from the attributes
// notebook, on a real X server with a window manager: the notebook stays
// on top of the program's windows, and the chooser that a click on its
// Fill colour swatch (or on the bullets page's "Character..." button)
// opens must come above it.  The program runs in a child (this
// test program again, with only ChooserOnX11.ChildRun); what the screen
// shows where the chooser stands (ImageMagick's import of the root
// window) is compared with the chooser's own picture.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "document/pres_model.h"
#include "editor/ve_color.h"
#include "kit/glx_colorchooser.h"
#include "editor/ve_notebook.h"
#include "editor/ve_pages.h"
#include "kit/glx.h"
#include "kit/glx_font.h"
#include "kit/glx_image.h"
#include "kit/glx_ui.h"
#include "kit/glx_window_owner.h"
#include "shell/app_main.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "shell/xserver.h"
#include "text/txt_pages.h"
#include "show/html_settings.h"
#include "show/prn_pagesetup.h"
#include "show/prn_print.h"
#include "show/show_state.h"
#include "views/tool_background.h"
#include "views/tool_find.h"
#include "views/tool_goto.h"
#include "views/tool_info.h"
#include "views/tool_speller.h"
#include "views/tool_style.h"
#include "web/web_prompt.h"

namespace {

using xtest::RunChild;
using xtest::Xserver;

// The steps of the child, each run from a repeating timer until it answers
// true; a step that never does ends the child with 50 + its number.
std::vector<bool (*)()> g_steps;
size_t g_at = 0;
std::chrono::steady_clock::time_point g_since;

void Tick(GlxTimer* t, void*) {
    if (g_at >= g_steps.size()) return;
    if (g_at == 0 && g_since == std::chrono::steady_clock::time_point{}) g_since = std::chrono::steady_clock::now();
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

void Click(GlxDialog* d, GlxDialogItem* it) {
    GlxRect r;
    glx_ItemGetWindowRect(it, &r);
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_DOWN;
    e.x = r.x + r.w / 2;
    e.y = r.y + r.h / 2;
    glx_WindowSimulateInput(&d->window, &e);
    e.type = GLX_INPUT_BUTTON_UP;
    glx_WindowSimulateInput(&d->window, &e);
}

bool Near(uint32_t a, uint32_t b) {
    for (int s : {0, 8, 16})
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 16) return false;
    return true;
}

// The share of a chooser's pixels that the screen shows as the chooser
// draws them (0 when the screen cannot be read).
// `own` is what the chooser draws, `r` where it stands on the screen; the
// image is freed here.
double ShownShare(GlxImage* own, GlxRect r) {
    if (!own) return 0;
    const std::string file = std::string(std::getenv("HOME")) + "/screen.ppm";
    const std::string cmd = "import -window root -depth 8 '" + file + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        glx_ImageDestroy(own);
        return 0;
    }
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int sw = 0, sh = 0, max = 0;
    in >> magic >> sw >> sh >> max;
    in.get();
    if (magic != "P6" || sw <= 0 || sh <= 0) {
        glx_ImageDestroy(own);
        return 0;
    }
    std::vector<unsigned char> px(size_t(sw) * size_t(sh) * 3);
    in.read(reinterpret_cast<char*>(px.data()), long(px.size()));
    int kw = 0, kh = 0;
    glx_ScreenSize(&kw, &kh);
    long same = 0, all = 0;
    // The window's top half: its style colours.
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

double ChooserShownShare(GlxDialog* ch = attr_ChooserDialog()) {
    if (!ch) return 0;
    GlxImage* own = glx_WindowSnapshot(&ch->window);
    if (!own) return 0;
    // The window's content on the screen (inside the program's frame of
    // windows too).
    GlxRect r, inside = glx_RectMake(0, 0, own->width, own->height);
    glx_WindowRectToScreen(&ch->window, &inside, &r);
    return ShownShare(own, r);
}

// The same for the colour page's mixer.
double MixerShownShare() {
    GlxColorChooser* m = attr_ColorMixer();
    if (!m || !glx_ColorChooserIsOpen(m)) return 0;
    GlxRect r;
    glx_ColorChooserScreenRect(m, &r);
    return ShownShare(glx_ColorChooserSnapshot(m), r);
}

int AnswerYes(const char*, const GlxChar*, int, int) { return 1; }
// Notices answered; a question (the save question at the exit, after a
// colour was picked) answered No.
int AnswerNoToQuestions(const char*, const GlxChar*, int kind, int) { return kind == 1 ? NOTICE_NO : 1; }

}  // namespace

bool OverNotebook(GlxDialog* d);

TEST(ChooserOnX11, ChildRun) {
    if (!std::getenv("KV_CHOOSER_X11_CHILD")) GTEST_SKIP() << "run by TheChooserComesAboveTheNotebook";
    alarm(200);
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerNoToQuestions);
    g_steps = {
        // Drawing > Fill... in the editor's window.
        [] {
            GlxDialog* w = CurrentWindow();
            return w && glx_WindowIsOpen(&w->window) &&
                   glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_DRW_FILL"));
        },
        // The notebook is up; a click on the Fill page's colour swatch.
        [] {
            GlxDialog* nb = attr_NotebookDialog();
            GlxDialogItem* sw = attr_Find("FP_FOREGROUND");
            if (!nb || !glx_WindowIsOpen(&nb->window) || !sw || !glx_ItemIsShown(sw)) return false;
            if (!(glx_WindowGetFlags(&nb->window) & GLX_WINDOW_STAY_ON_TOP)) _exit(40);
            // The program's frame leads the notebook.
            if (!app_MdiFrame() || glx_WindowLeader(&nb->window) != app_MdiFrame()) _exit(41);
            Click(nb, sw);
            return true;
        },
        // The chooser opens, and the screen shows it over the notebook.
        [] {
            GlxDialog* ch = attr_ChooserDialog();
            return ch && glx_WindowIsOpen(&ch->window) && ChooserShownShare() > 0.9;
        },
        // The Colour page's Fill section: a click on a style colour, then
        // on "Mix...": the mixer it opens comes above the notebook too.
        [] {
            glx_DialogClose(attr_ChooserDialog());
            attr_NotebookShowPageNamed("COLOR_PAL_CONTAINER");
            attr_NotebookShowPageNamed("TD_FILL_CPAL");
            return true;
        },
        [] {
            GlxDialogItem* style = attr_FindIn(attr_Find("TD_FILL_CPAL"), "TD_PAL_STYLE");
            if (!style || !glx_ItemIsShown(style)) return false;
            Click(attr_NotebookDialog(), style);
            return true;
        },
        [] {
            GlxDialogItem* mix = attr_FindIn(attr_Find("TD_FILL_CPAL"), "TD_MIX_BUTTON");
            if (!mix || !glx_ItemIsShown(mix)) return false;
            Click(attr_NotebookDialog(), mix);
            return true;
        },
        // The colour mixer opens, laid over the notebook, and the screen
        // shows it there.
        [] {
            GlxColorChooser* m = attr_ColorMixer();
            GlxDialog* nb = attr_NotebookDialog();
            if (!m || !glx_ColorChooserIsOpen(m) || !nb) return false;
            GlxRect at, inside;
            glx_WindowGetRect(&nb->window, &inside);
            inside.x = inside.y = 0;
            glx_WindowRectToScreen(&nb->window, &inside, &at);
            GlxRect own;
            glx_ColorChooserScreenRect(m, &own);
            glx_ColorChooserMoveTo(m, at.x, at.y + at.h - own.h);   // top corners together
            return true;
        },
        [] { return MixerShownShare() > 0.9; },
        [] {
            glx_ColorChooserClose(attr_ColorMixer());
            GlxDialog* w = CurrentWindow();
            return w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_FIL_EXIT"));
        },
    };
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 100L * 1000 * 1000, true, Tick, nullptr);
    glx_TimerStart(t);
    app_RunLoop();
    app_Shutdown(&opts);
    _exit(g_at == g_steps.size() ? 0 : 30 + int(g_at));
}

TEST(ChooserOnX11, GlyphChildRun) {
    if (!std::getenv("KV_GLYPH_X11_CHILD")) GTEST_SKIP() << "run by TheGlyphChooserComesAboveTheNotebook";
    alarm(200);
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerYes);
    g_steps = {
        // Text > Bullets... in the presentation's window.
        [] {
            GlxDialog* w = CurrentWindow();
            return w && glx_WindowIsOpen(&w->window) &&
                   glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("BULLET_OPTIONS"));
        },
        // The notebook is up at the bullets page; a click on "Character...".
        [] {
            GlxDialog* nb = attr_NotebookDialog();
            GlxDialogItem* b = nb ? glx_DialogFindItemNamed(nb, "BU_CHOOSE_GLYPH") : nullptr;
            if (!nb || !glx_WindowIsOpen(&nb->window) || !b || !glx_ItemIsShown(b)) return false;
            if (!(glx_WindowGetFlags(&nb->window) & GLX_WINDOW_STAY_ON_TOP)) _exit(40);
            Click(nb, b);
            return true;
        },
        // The glyph chooser opens, and the screen shows it over the notebook.
        [] {
            GlxDialog* ch = gl_ChooserDialog();
            return ch && glx_WindowIsOpen(&ch->window) && ChooserShownShare(ch) > 0.9;
        },
        [] {
            gl_CloseChooser();
            GlxDialog* w = CurrentWindow();
            return w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_FIL_EXIT"));
        },
    };
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 100L * 1000 * 1000, true, Tick, nullptr);
    glx_TimerStart(t);
    app_RunLoop();
    app_Shutdown(&opts);
    _exit(g_at == g_steps.size() ? 0 : 30 + int(g_at));
}

// A dialog laid over the notebook (its corner at the notebook's corner),
// as a user may drag it there.
bool OverNotebook(GlxDialog* d) {
    GlxDialog* nb = attr_NotebookDialog();
    if (!d || !nb || !glx_WindowIsOpen(&d->window)) return false;
    GlxRect at, own;
    glx_WindowGetRect(&nb->window, &at);
    glx_WindowGetRect(&d->window, &own);
    own.x = at.x;
    own.y = at.y + at.h - own.h;
    glx_WindowSetRect(&d->window, &own);
    return true;
}

GlxDialog* GotoDialog() { return tool_GotoDialog() ? &tool_GotoDialog()->dialog : nullptr; }
GlxDialog* StyleDialog(int kind) { return tool_StyleDialog(kind) ? &tool_StyleDialog(kind)->dialog : nullptr; }
GlxDialog* ConfirmDialog(GlxConfirm* c) { return c ? &c->dialog : nullptr; }
GlxDialog* ShowPanel() { return show_State()->panel ? show_State()->panel->window : nullptr; }
GlxDialog* ShowGoto() { return show_State()->panel ? show_State()->panel->gotoDialog : nullptr; }
// The information dialog that View > Information... opened, whichever its
// subject.
GlxDialog* OpenInfoDialog() {
    for (int k : {INFO_OBJECTS, INFO_SCENE, INFO_PRESENTATION})
        if (GlxConfirm* c = tool_InfoDialog(k); c && glx_WindowIsOpen(&c->dialog.window)) return &c->dialog;
    return nullptr;
}

// The Drawing menu's dialogs: rotate, shear, align, blend, grids and guides.
GlxDialog* DrawingDialog(int which) {
    GlxConfirm* c = which == 0   ? attr_RotateDialog()
                    : which == 1 ? attr_ShearDialog()
                    : which == 2 ? attr_AlignDialog()
                    : which == 3 ? attr_BlendDialog()
                                 : attr_GridsDialog();
    return c ? &c->dialog : nullptr;
}

bool CloseAndOpenFromMenu(GlxDialog* d, const char* entry) {
    if (d) glx_DialogClose(d);
    GlxDialog* w = CurrentWindow();
    return w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag(entry));
}

TEST(ChooserOnX11, DialogsChildRun) {
    if (!std::getenv("KV_DIALOGS_X11_CHILD")) GTEST_SKIP() << "run by ToolDialogsComeAboveTheNotebook";
    alarm(400);
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerYes);
    g_steps = {
        // Text > Bullets...: the notebook, on top.
        [] {
            GlxDialog* w = CurrentWindow();
            return w && glx_WindowIsOpen(&w->window) &&
                   glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("BULLET_OPTIONS"));
        },
        [] {
            GlxDialog* nb = attr_NotebookDialog();
            if (!nb || !glx_WindowIsOpen(&nb->window)) return false;
            if (!(glx_WindowGetFlags(&nb->window) & GLX_WINDOW_STAY_ON_TOP)) _exit(40);
            GlxDialog* w = CurrentWindow();
            return w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_EDT_FIND"));
        },
        // Edit > Find and Replace..., laid over the notebook: the screen shows it.
        [] { return OverNotebook(tool_FindDialog()); },
        [] { return ChooserShownShare(tool_FindDialog()) > 0.9; },
        [] {
            glx_DialogClose(tool_FindDialog());
            GlxDialog* w = CurrentWindow();
            return w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_PRE_GOTO"));
        },
        // Go To Scene...: the same.
        [] { return OverNotebook(GotoDialog()); },
        [] { return ChooserShownShare(GotoDialog()) > 0.9; },
        [] {
            glx_DialogClose(GotoDialog());
            GlxDialog* w = CurrentWindow();
            return w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_PRE_STYL"));
        },
        // Presentation > Style... and Save Style...: the same.
        [] { return OverNotebook(StyleDialog(STYLE_DIALOG_APPLY)); },
        [] { return ChooserShownShare(StyleDialog(STYLE_DIALOG_APPLY)) > 0.9; },
        [] {
            glx_DialogClose(StyleDialog(STYLE_DIALOG_APPLY));
            GlxDialog* w = CurrentWindow();
            return w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_PRE_SAVSTY"));
        },
        [] { return OverNotebook(StyleDialog(STYLE_DIALOG_SAVE)); },
        [] { return ChooserShownShare(StyleDialog(STYLE_DIALOG_SAVE)) > 0.9; },
        [] {
            glx_DialogClose(StyleDialog(STYLE_DIALOG_SAVE));
            GlxDialog* w = CurrentWindow();
            return w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_DRW_ROTA"));
        },
        // The Drawing menu's Rotate, Shear, Align, Blend and Grids and
        // Guides dialogs: the same.
        [] { return OverNotebook(DrawingDialog(0)); },
        [] { return ChooserShownShare(DrawingDialog(0)) > 0.9; },
        [] { return CloseAndOpenFromMenu(DrawingDialog(0), "C_MB_DRW_SHER"); },
        [] { return OverNotebook(DrawingDialog(1)); },
        [] { return ChooserShownShare(DrawingDialog(1)) > 0.9; },
        [] { return CloseAndOpenFromMenu(DrawingDialog(1), "C_MB_DRW_ALGN"); },
        [] { return OverNotebook(DrawingDialog(2)); },
        [] { return ChooserShownShare(DrawingDialog(2)) > 0.9; },
        [] { return CloseAndOpenFromMenu(DrawingDialog(2), "C_MB_DRW_BLND"); },
        [] { return OverNotebook(DrawingDialog(3)); },
        [] { return ChooserShownShare(DrawingDialog(3)) > 0.9; },
        [] { return CloseAndOpenFromMenu(DrawingDialog(3), "GRIDS_GUIDES"); },
        [] { return OverNotebook(DrawingDialog(4)); },
        [] { return ChooserShownShare(DrawingDialog(4)) > 0.9; },
        [] {
            glx_DialogClose(DrawingDialog(4));
            return true;
        },
    };
    // Every other dialog the menus open while the notebook is up: the
    // background, information, spelling, page set-up, print, export, show
    // set-up, effects and publishing dialogs, each laid over the notebook.
    static const struct {
        const char* entry;
        GlxDialog* (*dialog)();
    } kMore[] = {
        {"C_MB_PRE_EDIT", [] { return tool_BackgroundDialog(); }},
        {"C_MB_VIE_INFO", [] { return OpenInfoDialog(); }},
        {"C_SPELLCHECK", [] { return tool_SpellDialog(); }},
        {"C_MB_FIL_PGST", [] { return ConfirmDialog(prn_PageSetupDialog()); }},
        {"C_MB_FIL_PRNT", [] { return ConfirmDialog(prn_OptionsDialog(0)); }},
        {"C_MB_FIL_EXPT_PS", [] { return ConfirmDialog(prn_OptionsDialog(1)); }},
        {"C_MB_FIL_SSHO_SETUP", [] { return show_SetupDialog(); }},
        {"C_MB_PRE_EFFECTS", [] { return show_EffectsDialog(); }},
        {"C_MB_FIL_EXPT_HTML", [] { return ConfirmDialog(html_PublishDialog()); }},
    };
    static size_t g_more = 0;
    for (size_t i = 0; i < sizeof kMore / sizeof kMore[0]; i++) {
        g_steps.push_back([] {
            GlxDialog* w = CurrentWindow();
            return w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag(kMore[g_more].entry));
        });
        g_steps.push_back([] { return OverNotebook(kMore[g_more].dialog()); });
        g_steps.push_back([] { return ChooserShownShare(kMore[g_more].dialog()) > 0.9; });
        g_steps.push_back([] {
            glx_DialogClose(kMore[g_more].dialog());
            g_more++;
            return true;
        });
    }
    // Presentation > Run Slide Show with the notebook up: the show window,
    // its control panel and the panel's go-to dialog come above it.
    g_steps.push_back([] {
        GlxDialog* w = CurrentWindow();
        return w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("RUN_SLIDESHOW"));
    });
    g_steps.push_back([] { return OverNotebook(show_State()->window); });
    g_steps.push_back([] { return ChooserShownShare(show_State()->window) > 0.9; });
    g_steps.push_back([] { return OverNotebook(ShowPanel()); });
    g_steps.push_back([] { return ChooserShownShare(ShowPanel()) > 0.9; });
    g_steps.push_back([] { return show_PanelCommand(show_State(), "VIEWER_GOTO") == 1 && OverNotebook(ShowGoto()); });
    g_steps.push_back([] { return ChooserShownShare(ShowGoto()) > 0.9; });
    g_steps.push_back([] {
        glx_DialogClose(ShowGoto());
        show_Stop(show_State());
        return !show_State()->presentation;
    });
    // The web layer's notices (the Link page's "Mail service not
    // available.", the open-with question): the same.
    g_steps.push_back([] {
        static GlxTimer* once = glx_TimerCreate();
        glx_TimerInit(once, 0, 1000L * 1000, false, [](GlxTimer*, void*) { web_prompt_alert("Mail service not available."); }, nullptr);
        glx_TimerStart(once);
        return true;
    });
    g_steps.push_back([] { return web_prompt_open_notice() && OverNotebook(&web_prompt_open_notice()->dialog); });
    g_steps.push_back([] { return ChooserShownShare(&web_prompt_open_notice()->dialog) > 0.9; });
    g_steps.push_back([] {
        glx_NoticePress(web_prompt_open_notice(), GLX_NOTICE_YES);
        return !web_prompt_is_open();
    });
    g_steps.push_back([] {
        GlxDialog* w = CurrentWindow();
        return w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_FIL_EXIT"));
    });
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 100L * 1000 * 1000, true, Tick, nullptr);
    glx_TimerStart(t);
    app_RunLoop();
    app_Shutdown(&opts);
    _exit(g_at == g_steps.size() ? 0 : 30 + int(g_at));
}

TEST(ChooserOnX11, TheChooserComesAboveTheNotebook) {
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
    int st = RunChild(x, "KV_CHOOSER_X11_CHILD", "ChooserOnX11.ChildRun", true);
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0) << "40 no stay-on-top, 41 not led by the frame; 50 + the step that never came: 52 the chooser of the fill swatch, 57 the mixer's chooser, not shown on top";
}

TEST(ChooserOnX11, TheGlyphChooserComesAboveTheNotebook) {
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
    int st = RunChild(x, "KV_GLYPH_X11_CHILD", "ChooserOnX11.GlyphChildRun", true);
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0) << "50 + the step that never came: 52, the glyph chooser not shown on top";
}

// Find and Replace, Go To Scene, the two style dialogs and the Drawing
// menu's dialogs, opened from the menus while the notebook is up and laid
// over it, show above it.
TEST(ChooserOnX11, ToolDialogsComeAboveTheNotebook) {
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
    int st = RunChild(x, "KV_DIALOGS_X11_CHILD", "ChooserOnX11.DialogsChildRun", true);
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0) << "50 + the step that never came: 53 Find, 56 Go To, 59 Apply Style, 62 Save Style, 65 Rotate, "
           "68 Shear, 71 Align, 74 Blend, 77 Grids and Guides, from 81 every fourth "
           "(background, information, spelling, page set-up, print, export, show set-up, effects, publishing), "
           "then 117 the show window, 119 its panel, 121 the panel's go-to dialog, 125 the web layer's notice not shown on top";
}

