// The show on its real window (off-screen platform): the window and the
// control panel from their resource files, titles and the scene label,
// keys through the window's device, Delete and the close box, the set-up
// and effects dialogs.
#include "show_fixture.h"

#include <cstdio>

#include "document/ft_filedlg.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/pres_file.h"
#include "document/pres_hooks.h"
#include "drawing/dr_path.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_select.h"

#include "kit/glx_dialog.h"
#include "kit/glx_font.h"
#include "kit/glx_window.h"
#include "text/txt_record.h"
#include "shell/app_banner.h"
#include "shell/app_cmd.h"
#include "shell/app_doclink.h"
#include "shell/app_init.h"
#include "shell/app_show.h"
#include "shell/app_status.h"
#include "shell/app_viewbars.h"
#include "shell/app_windows.h"
#include "show/prn_job.h"
#include "show/prn_print.h"

namespace {
using namespace showtest;

class ShowWindow : public ShowTest {
protected:
    void StartWindow() {
        ASSERT_EQ(show_Start(p, nullptr), 0);
        ASSERT_NE(s->window, nullptr);
        glx_EventProcessPending();
        Run(300, false);
    }
    void Key(int code) {
        DeviceEvent e{};
        e.type = DEV_EV_KEY_DOWN;
        e.detail = code;
        show_WindowEvent(s, &e, s->windowView->device);
        Run(300, false);
    }
};

// Delete ends the show; Escape is no key of the show.
TEST_F(ShowWindow, PlaysStepsAndLeavesByDelete) {
    Build({5000, 5000, 5000});
    p->modified = 1;   // not the quiet start of an empty view-only run
    ShowAppHooks h = *show_AppHooks();
    h.save_ask = [](Presentation*) { return 1; };
    show_SetAppHooks(&h);
    StartWindow();
    EXPECT_TRUE(glx_WindowIsOpen(&s->window->window));
    EXPECT_EQ(s->windowOpen, 1);
    ASSERT_NE(s->area, nullptr);
    // The window view has the page's proportions (400 x 300).
    EXPECT_EQ(s->windowView->device->width * 3, s->windowView->device->height * 4);
    // The panel shows "1 / 3".
    ASSERT_NE(s->panel, nullptr);
    ASSERT_NE(s->panel->window, nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&s->panel->window->window));
    GlxDialogItem* label = glx_DialogFindItemNamed(s->panel->window, "VIEWER_GOTO");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(Native(label->title), "1 / 3");
    Key(SHOW_KEY_PAGE_DOWN);
    EXPECT_EQ(Number(), 2);
    EXPECT_EQ(Native(label->title), "2 / 3");
    // A bigger drawing area: the views follow, the tables are rebuilt for
    // the new size, the scene stands in the new picture.
    GlxRect big = glx_RectMake(0, 0, 800, 600);
    glx_ItemSetRect(s->area, &big);
    EXPECT_EQ(s->windowView->device->width, 800);
    EXPECT_EQ(dev_Image(s->viewA->device)->width, 800);
    EXPECT_EQ(s->tables.width, 800);
    EXPECT_EQ(s->mode, 3);
    EXPECT_NE(glx_ImagePixelRGB(dev_Image(s->viewA->device), 400, 300), 0xffffffu);
        // The panel's own buttons.
    EXPECT_EQ(show_PanelCommand(s, "VIEWER_NX_LAST"), 1);
    Run(300, false);
    EXPECT_EQ(Number(), 3);
    Key(SHOW_KEY_ESCAPE);
    EXPECT_NE(s->presentation, nullptr);
    EXPECT_EQ(Number(), 3);
    Key(SHOW_KEY_DELETE);
    EXPECT_EQ(s->presentation, nullptr);
    EXPECT_FALSE(glx_WindowIsOpen(&s->window->window));
    EXPECT_FALSE(glx_WindowIsOpen(&s->panel->window->window));
    EXPECT_EQ(p->modified, 0);   // asked, and went on
}

// Scenes made by the editor's road (copies of the default title master),
// the second moved before the first as the sorter moves it, the file
// saved and opened again when asked; Run Slide Show's start then stands
// on the first scene of the list, the counter names it, and ">" goes to
// the other scene instead of ending the show.
TEST_F(ShowWindow, StartsOnTheFirstSceneAfterAMove) {
    for (bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "saved and opened again" : "in memory");
        StartOnce();
        g_clock = FakeClock{};
        g_rec = Recorded{};
        InstallHooks();
        ShowAppHooks h = *show_AppHooks();
        h.save_ask = [](Presentation*) { return 1; };
        show_SetAppHooks(&h);
        s = show_State();
        show_ResetState(s);
        show_SetClock(s, &kFake);
        p = pres_New();
        ASSERT_NE(p, nullptr);
        while (pres_FirstScene(p)) RemoveSlide(pres_FirstScene(p), p, 0);
        for (int32_t i = 1; i <= 2; i++) {
            Scene* sc = pres_SceneNew(p, 0);
            ASSERT_NE(sc, nullptr);
            ASSERT_EQ(pres_InsertScene(sc, p, i, 0), 0);
            EXPECT_NE(sc->slide_time, 0u) << "a new scene is shown for a while, not passed over";
        }
        const int32_t plans = pres_FirstScene(p)->id, goals = pres_LastScene(p)->id;
        // The sorter's move: out of the list, back in at the head, keeping
        // its settings.
        Scene* moved = pres_LastScene(p);
        int keep = pres_InsertionFlag();
        pres_SetInsertionFlag(1);
        RemoveSlide(moved, p, 0);
        ASSERT_EQ(pres_InsertScene(moved, p, 1, 0), 0);
        pres_SetInsertionFlag(keep);
        if (reopen) {
            FILE* f = std::tmpfile();
            ASSERT_NE(f, nullptr);
            uint32_t bytes = 0;
            ASSERT_EQ(pres_WriteFile(f, p, &bytes), 0);
            std::rewind(f);
            Presentation* again = pres_ReadFile(f, &bytes);
            std::fclose(f);
            ASSERT_NE(again, nullptr);
            pres_Destroy(p);
            p = again;
        }
        ASSERT_EQ(pres_FirstScene(p)->id, goals);
        p->modified = 1;   // not the quiet start of an empty view-only run
        // Run Slide Show's own choice of scene.
        Scene* at = show_StartScene(p) > 0 ? pres_SceneByNumber(p, show_StartScene(p)) : nullptr;
        show_Raise(p, at ? at : pres_FirstScene(p));
        ASSERT_NE(s->window, nullptr);
        glx_EventProcessPending();
        Run(300, false);
        ASSERT_NE(s->current, nullptr);
        EXPECT_EQ(s->current->id, goals);
        ASSERT_NE(s->panel, nullptr);
        GlxDialogItem* label = glx_DialogFindItemNamed(s->panel->window, "VIEWER_GOTO");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(Native(label->title), "1 / 2");
        show_PanelCommand(s, "VIEWER_NX_NEXT");
        Run(300, false);
        ASSERT_EQ(s->presentation, p) << "the show ended instead of going on";
        ASSERT_NE(s->current, nullptr);
        EXPECT_EQ(s->current->id, plans);
        EXPECT_EQ(Native(label->title), "2 / 2");
        s->windowOpen = 0;
        show_Teardown(s);
        show_ResetState(s);
        show_SetClock(s, nullptr);
        pres_Destroy(p);
        p = nullptr;
    }
}

// Scenes whose slide time is 0 are passed over: the show comes to rest on
// the last of them, and the counter names the scene on the window.
TEST_F(ShowWindow, CounterNamesTheSceneAPassOverStopsOn) {
    Build({0, 0, 0});
    p->modified = 1;
    ShowAppHooks h = *show_AppHooks();
    h.save_ask = [](Presentation*) { return 1; };
    show_SetAppHooks(&h);
    StartWindow();
    EXPECT_EQ(s->current, scenes[2]);
    ASSERT_NE(s->panel, nullptr);
    GlxDialogItem* label = glx_DialogFindItemNamed(s->panel->window, "VIEWER_GOTO");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(Native(label->title), "3 / 3");
}

// The go-to dialog as the user works it: the panel's "n / m" button opens
// it set for the current scene; a typed number beyond the last scene is
// cut to the last one and gone to by OK; the slider writes the field; text
// that is no number is refused and the dialog stays; the label follows
// scenes inserted and removed.
TEST_F(ShowWindow, GoToDialogGoesWhereTheUserTyped) {
    Build({5000, 5000, 5000, 5000});
    p->modified = 1;
    ShowAppHooks h = *show_AppHooks();
    h.save_ask = [](Presentation*) { return 1; };
    show_SetAppHooks(&h);
    StartWindow();
    GlxDialogItem* label = glx_DialogFindItemNamed(s->panel->window, "VIEWER_GOTO");
    ASSERT_NE(label, nullptr);
    glx_ItemClick(label);
    GlxDialog* d = s->panel->gotoDialog;
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&d->window));
    GlxDialogItem* field = glx_DialogFindItemNamed(d, "VIEWER_GOTO_SL_NUM");
    GlxDialogItem* slider = glx_DialogFindItemNamed(d, "VIEWER_GOTO_SLIDER");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(slider, nullptr);
    auto text = [&] {
        GlxChar* t = glx_TextItemGetText(field);
        std::string out = Native(t);
        glx_StringFree(t);
        return out;
    };
    auto type = [&](const char* what) {
        glx_TextItemSetTextNative(field, "");   // the user clears the field, then types
        glx_TextItemType(field, what);
    };
    EXPECT_EQ(text(), "1");
    EXPECT_EQ(glx_ItemGetValue(slider), 1);
    EXPECT_EQ(slider->maximum, 4);
    EXPECT_TRUE(glx_ItemIsEnabled(slider));

    type("40");
    EXPECT_EQ(glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_OK), 1);
    Run(300, false);
    EXPECT_EQ(Number(), 4);
    EXPECT_EQ(text(), "4");
    EXPECT_EQ(glx_ItemGetValue(slider), 4);
    EXPECT_EQ(Native(label->title), "4 / 4");
    EXPECT_FALSE(glx_WindowIsOpen(&d->window));

    // The slider, moved by a key as the user would, writes the field; OK goes there.
    glx_ItemClick(label);
    glx_ItemSetFocus(slider);
    GlxRect r;
    glx_ItemGetWindowRect(slider, &r);
    for (int i = 0; i < 2; i++) {
        GlxInputEvent e{};
        e.type = GLX_INPUT_KEY_DOWN;
        e.key = GLX_KEY_LEFT;
        e.x = r.x + r.w / 2;
        e.y = r.y + r.h / 2;
        glx_WindowSimulateInput(&d->window, &e);
    }
    glx_EventProcessPending();
    EXPECT_EQ(glx_ItemGetValue(slider), 2);
    EXPECT_EQ(text(), "2");
    EXPECT_EQ(glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_OK), 1);
    Run(300, false);
    EXPECT_EQ(Number(), 2);

    // Not a number: refused with its notice, the dialog stays, no move.
    glx_ItemClick(label);
    type("two");
    EXPECT_EQ(text(), "two");
    EXPECT_EQ(glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_OK), 0);
    ASSERT_FALSE(g_rec.notices.empty());
    EXPECT_EQ(g_rec.notices.back(), "GOTO1000");
    EXPECT_TRUE(glx_WindowIsOpen(&d->window));
    EXPECT_EQ(Number(), 2);
    // 0 goes nowhere.
    type("0");
    EXPECT_EQ(text(), "0");
    EXPECT_EQ(glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_OK), 1);
    Run(300, false);
    EXPECT_EQ(Number(), 2);

    // A scene inserted shows at once; a removal with the next scene change.
    Scene* extra = pres_SceneNew(p, 0);
    ASSERT_EQ(pres_InsertScene(extra, p, 5, 0), 0);
    EXPECT_EQ(Native(label->title), "2 / 5");
    EXPECT_EQ(slider->maximum, 5);
    RemoveSlide(extra, p, 0);
    pres_SceneDestroy(extra);
    show_PanelCommand(s, "VIEWER_NX_NEXT");
    Run(300, false);
    EXPECT_EQ(Native(label->title), "3 / 4");
    EXPECT_EQ(slider->maximum, 4);
}

// Full screen from the set-up: the show window covers the screen without
// a frame and the scene stands in its middle at the page's aspect; a show
// in a window is centred and, for a page larger than the screen, cut to
// fit the screen with room for the frame.
TEST_F(ShowWindow, FullScreenCoversTheScreenAndWindowsFitIt) {
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    ASSERT_GT(sw, 0);
    ASSERT_GT(sh, 0);
    struct Case {
        const char* name;
        int full;
        float pw, ph;
    } cases[] = {{"full screen", 1, 400, 300}, {"window", 0, 400, 300}, {"page larger than the screen", 0, 3000, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build({5000, 5000});
        p->modified = 1;
        p->page = PageLayout{c.pw, c.ph, 0, 0, 0, 0};
        if (p->style && p->style->sheet && p->style->sheet->page) *p->style->sheet->page = p->page;
        show_FullScreen(p) = c.full;
        ShowAppHooks h = *show_AppHooks();
        h.save_ask = [](Presentation*) { return 1; };
        show_SetAppHooks(&h);
        StartWindow();
        GlxRect wr, ar;
        glx_WindowGetRect(&s->window->window, &wr);
        glx_ItemGetRect(s->area, &ar);
        int dw = s->windowView->device->width, dh = s->windowView->device->height;
        // The picture keeps the page's proportions (within a pixel).
        EXPECT_NEAR(double(dw) / dh, c.pw / c.ph, 2.0 / dh);
        if (c.full) {
            EXPECT_EQ(wr.x, 0);
            EXPECT_EQ(wr.y, 0);
            EXPECT_EQ(wr.w, sw);
            EXPECT_EQ(wr.h, sh);
            EXPECT_TRUE(glx_WindowGetFlags(&s->window->window) & GLX_WINDOW_FULL_SCREEN);
            EXPECT_TRUE(dw == sw || dh == sh) << dw << " x " << dh;
            EXPECT_EQ(ar.x, (sw - dw) / 2);
            EXPECT_EQ(ar.y, (sh - dh) / 2);
            EXPECT_EQ(s->mode, 1);
        } else {
            EXPECT_FALSE(glx_WindowGetFlags(&s->window->window) & GLX_WINDOW_FULL_SCREEN);
            EXPECT_LE(wr.w, sw - SHOW_FRAME_WIDTH);
            EXPECT_LE(wr.h, sh - SHOW_FRAME_HEIGHT);
            EXPECT_EQ(wr.w, dw);
            EXPECT_EQ(wr.h, dh);
            EXPECT_NEAR(wr.x, (sw - wr.w) / 2, 1);
            EXPECT_NEAR(wr.y, (sh - wr.h) / 2, 1);
            if (c.pw < sw) {
                EXPECT_EQ(dw, int(c.pw)) << "a page that fits is shown a point a pixel";
            }
            EXPECT_EQ(s->mode, 2);
        }
        show_Stop(s);
        TearDown();
        s = nullptr;
        p = nullptr;
    }
}

// Plug-in mode: F4 takes the show from the browser's page into the show
// window and back; the views follow and the plug-in window is asked to
// paint itself again each time.
// A show window the user maximised (its frame's maximise button) is given
// its own size back by the next start: after Delete, and while the show
// still runs, the new show stands in a window of its page's size, centred.
TEST_F(ShowWindow, StartGivesAMaximisedShowWindowItsSizeBack) {
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    ASSERT_GT(sw, 400);
    ASSERT_GT(sh, 300);
    for (int stopFirst : {1, 0}) {
        SCOPED_TRACE(stopFirst ? "after Delete" : "while the show runs");
        Build({5000, 5000});
        p->modified = 1;
        ShowAppHooks h = *show_AppHooks();
        h.save_ask = [](Presentation*) { return 1; };
        show_SetAppHooks(&h);
        StartWindow();
        glx_WindowMaximize(&s->window->window);
        glx_EventProcessPending();
        ASSERT_TRUE(glx_WindowIsMaximized(&s->window->window));
        if (stopFirst) {
            Key(SHOW_KEY_DELETE);
            ASSERT_EQ(s->presentation, nullptr);
        }
        StartWindow();
        EXPECT_FALSE(glx_WindowIsMaximized(&s->window->window));
        GlxRect wr;
        glx_WindowGetRect(&s->window->window, &wr);
        EXPECT_EQ(wr.w, 400);
        EXPECT_EQ(wr.h, 300);
        EXPECT_NEAR(wr.x, (sw - wr.w) / 2, 1);
        EXPECT_NEAR(wr.y, (sh - wr.h) / 2, 1);
        EXPECT_EQ(s->windowView->device->width, 400);
        show_Stop(s);
        TearDown();
        s = nullptr;
        p = nullptr;
    }
}

TEST_F(ShowWindow, F4DetachesAndAttachesThePlugInShow) {
    Build({5000, 5000});
    static int invalidated;
    invalidated = 0;
    ShowAppHooks h = *show_AppHooks();
    h.plugin_invalidate = [] { invalidated++; };
    static int deleted;
    deleted = 0;
    h.browser_delete = [] { deleted++; };
    // The shell's detached mark.
    static int mark;
    mark = -1;
    h.plugin_detached = [](int d) { mark = d; };
    show_SetAppHooks(&h);
    s->pluginMode = 1;
    Start();
    DrawView* plugin = s->windowView;
    // F3 brings up the panel, above every window (the browser's too).
    {
        DeviceEvent e{};
        e.type = DEV_EV_KEY_UP;
        e.detail = SHOW_KEY_F3;
        show_WindowEvent(s, &e, s->windowView->device);
        ASSERT_NE(s->panel, nullptr);
        ASSERT_NE(s->panel->window, nullptr);
        EXPECT_TRUE(glx_WindowIsOpen(&s->panel->window->window));
        EXPECT_TRUE(glx_WindowGetFlags(&s->panel->window->window) & GLX_WINDOW_STAY_ON_TOP);
    }
    auto f4 = [&] {
        DeviceEvent e{};
        e.type = DEV_EV_KEY_UP;
        e.detail = SHOW_KEY_F4;
        show_WindowEvent(s, &e, s->windowView->device);
        Run(300, false);
    };
    f4();
    EXPECT_EQ(s->pluginDetached, 1);
    EXPECT_EQ(mark, 1);
    ASSERT_NE(s->window, nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&s->window->window));
    EXPECT_NE(s->windowView, plugin);
    EXPECT_EQ(dev_WindowItem(s->windowView->device), s->area);
    EXPECT_EQ(invalidated, 1);
    EXPECT_EQ(dev_Image(s->viewA->device)->width, s->windowView->device->width);
    f4();
    EXPECT_EQ(s->pluginDetached, 0);
    EXPECT_EQ(mark, 0);
    EXPECT_FALSE(glx_WindowIsOpen(&s->window->window));
    EXPECT_EQ(s->windowView, plugin);
    EXPECT_EQ(invalidated, 2);
    EXPECT_EQ(dev_Image(s->viewA->device)->width, W);
    // Detached, then the window's close box: the show goes back into the
    // page as with F4; neither the show nor the plug-in instance ends.
    f4();
    ASSERT_EQ(s->pluginDetached, 1);
    EXPECT_EQ(glx_WindowRequestClose(&s->window->window), 1);
    Run(300, false);
    EXPECT_EQ(s->pluginDetached, 0);
    EXPECT_EQ(mark, 0);
    EXPECT_FALSE(glx_WindowIsOpen(&s->window->window));
    EXPECT_NE(s->presentation, nullptr);
    EXPECT_EQ(s->windowView, plugin);
    EXPECT_EQ(deleted, 0);
    // Detached once more, then the show ends: nothing of either view stays.
    f4();
    EXPECT_EQ(s->pluginDetached, 1);
    s->pluginDeletePending = 1;
    show_Stop(s);
    EXPECT_EQ(s->presentation, nullptr);
    EXPECT_EQ(s->pluginView, nullptr);
    EXPECT_EQ(mark, 0) << "no show, nothing detached";
    s->pluginMode = 0;
}

TEST_F(ShowWindow, TheCloseBoxEndsTheShow) {
    Build({5000, 5000});
    p->modified = 1;
    ShowAppHooks h = *show_AppHooks();
    h.save_ask = [](Presentation*) { return 1; };
    show_SetAppHooks(&h);
    StartWindow();
    ASSERT_NE(s->presentation, nullptr);
    glx_WindowRequestClose(&s->window->window);
    glx_EventProcessPending();
    EXPECT_EQ(s->presentation, nullptr);
    EXPECT_EQ(g_rec.closed, 1);
}

TEST_F(ShowWindow, CancellingTheSaveQuestionKeepsTheShow) {
    Build({5000, 5000});
    p->modified = 1;
    ShowAppHooks h = *show_AppHooks();
    h.save_ask = [](Presentation*) { return 0; };
    show_SetAppHooks(&h);
    StartWindow();
    show_Stop(s);
    EXPECT_EQ(s->presentation, p);
    EXPECT_EQ(g_rec.closed, 0);
}

TEST_F(ShowWindow, SetupDialogStoresAndRefusesBadNumbers) {
    Build({5000, 5000, 5000});
    pres_SetCurrent(p);
    show_OpenSetup(p);
    GlxDialog* d = show_SetupDialog();
    ASSERT_NE(d, nullptr);
    GlxDialogItem* from = glx_DialogFindItemNamed(d, "SS_SHOW_FROM");
    GlxDialogItem* num = glx_DialogFindItemNamed(d, "SS_SLIDE_NUM");
    ASSERT_NE(from, nullptr);
    ASSERT_NE(num, nullptr);
    EXPECT_FALSE(glx_ItemIsEnabled(num));   // from the beginning
    glx_ItemSetValue(from, 1);
    show_SetupCommand("SS_SHOW_FROM");
    EXPECT_TRUE(glx_ItemIsEnabled(num));
    glx_TextItemSetTextNative(num, "7");
    glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_APPLY);
    ASSERT_FALSE(g_rec.notices.empty());
    EXPECT_EQ(g_rec.notices.back(), "SHOW1000");
    GlxChar* t = glx_TextItemGetText(num);
    EXPECT_EQ(Native(t), "1");   // the stored value again
    glx_StringFree(t);
    glx_TextItemSetTextNative(num, "2");
    glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_APPLY);
    EXPECT_EQ(p->show_start, 2u);
    EXPECT_EQ(p->modified, 1);
    glx_DialogClose(d);
}

TEST_F(ShowWindow, EffectsDialogListsScenesAndWritesBack) {
    Build({5000, 5000, 5000});
    // A title in another script is listed as it stands.
    ASSERT_NE(scenes[2]->title, nullptr);
    const std::u16string title = u"Caf\u00e9 \u0394\u03b5\u03bb\u03c6\u03bf\u03af";
    txt_Insert(scenes[2]->title, 0, title.c_str(), int32_t(title.size()), 0, 0);
    pres_SetCurrent(p);
    show_OpenEffects(p);
    GlxDialog* d = show_EffectsDialog();
    ASSERT_NE(d, nullptr);
    GlxDialogItem* list = glx_DialogFindItemNamed(d, "EFF_SLIDE_LIST");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(glx_ListCount(list), 3);
    GlxChar* row = glx_ListGetString(list, 1);
    EXPECT_EQ(Native(row).substr(0, 4), "[2] ");
    glx_StringFree(row);
    row = glx_ListGetString(list, 2);
    EXPECT_EQ(std::u16string(row), u"[3] " + title);
    glx_StringFree(row);
    glx_ListSetSelection(list, 1);
    GlxInputEvent e{};
    list->notify(list, &e);
    GlxDialogItem* draw = glx_DialogFindItemNamed(d, "EFF_DRAW_EFFECT");
    glx_ItemSetValue(draw, EFFECT_WIPE_LEFT);
    show_EffectsCommand("EFF_DRAW_EFFECT");
    GlxDialogItem* erase = glx_DialogFindItemNamed(d, "EFF_ERASE_EFFECT");
    glx_ItemSetValue(erase, 3);   // the fourth erase choice: wipe up (code 4)
    show_EffectsCommand("EFF_ERASE_EFFECT");
    glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_APPLY);
    EXPECT_EQ(scenes[1]->draw_effect, uint32_t(EFFECT_WIPE_LEFT));
    EXPECT_EQ(scenes[1]->erase_effect, uint32_t(EFFECT_WIPE_UP));
    EXPECT_EQ(scenes[0]->draw_effect, 0u);
    glx_DialogClose(d);
}

// Clicks and keys on a dialog's items as a user makes them: at the middle
// of the item (a toggle: on its box; a row of a list: the middle of that
// row), through the kit's simulated input.
void ClickItem(GlxDialog* d, const char* tag, int row = -1) {
    GlxDialogItem* it = glx_DialogFindItemNamed(d, tag);
    ASSERT_NE(it, nullptr) << tag;
    glx_EventProcessPending();
    GlxRect r;
    glx_ItemGetWindowRect(it, &r);
    int x = r.x + r.w / 2, y = r.y + r.h / 2;
    if (glx_ObjectIsA(&it->object, glx_ToggleClass)) x = r.x + 8;
    if (row >= 0) {
        // The row's middle, found by asking the list where each point lies.
        int lo = -1, hi = -1;
        for (int iy = 0; iy < r.h; iy++) {
            int rw = -1, col = -1;
            if (glx_ListViewPointToCell(it, 10, iy, &rw, &col) && rw == row) {
                if (lo < 0) lo = iy;
                hi = iy;
            }
        }
        ASSERT_GE(lo, 0) << "row " << row << " of " << tag;
        y = r.y + (lo + hi) / 2;
        x = r.x + 20;
    }
    for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
        GlxInputEvent e{};
        e.type = type;
        e.x = x;
        e.y = y;
        e.click_count = 1;
        ASSERT_EQ(glx_WindowSimulateInput(&d->window, &e), 1) << tag;
    }
    glx_EventProcessPending();
}
void KeyOnItem(GlxDialog* d, const char* tag, int key, int times) {
    GlxDialogItem* it = glx_DialogFindItemNamed(d, tag);
    ASSERT_NE(it, nullptr) << tag;
    GlxRect r;
    glx_ItemGetWindowRect(it, &r);
    for (int i = 0; i < times; i++)
        for (int type : {GLX_INPUT_KEY_DOWN, GLX_INPUT_KEY_UP}) {
            GlxInputEvent e{};
            e.type = type;
            e.x = r.x + r.w / 2;
            e.y = r.y + r.h / 2;
            e.key = key;
            glx_WindowSimulateInput(&d->window, &e);
        }
    glx_EventProcessPending();
}

// Slide Show Set-Up through its menu command: "Full screen" and "Hide the
// control panel" ticked and "Number of times" chosen by the user's own
// clicks and keys; OK keeps them, the dialog opened again shows them, and
// the saved file gives them back.
TEST_F(ShowWindow, SetupKeepsWhatTheUserTicked) {
    Build({5000, 5000, 5000});
    pres_SetCurrent(p);
    app_ShowInit();
    p->show_full_window = 0;
    p->show_flag = 0;
    p->show_loop = 1;
    ASSERT_TRUE(cmd_IsAvailable("C_MB_FIL_SSHO_SETUP"));
    command_dispatch(nullptr, glx_InternTag("C_MB_FIL_SSHO_SETUP"), nullptr, nullptr);
    GlxDialog* d = show_SetupDialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&d->window));
    EXPECT_EQ(glx_ToggleGetValue(glx_DialogFindItemNamed(d, "SS_FULL_SCREEN")), 0);
    ClickItem(d, "SS_FULL_SCREEN");
    ClickItem(d, "SS_HIDE_CONTROL");
    KeyOnItem(d, "SS_CYCLES", GLX_KEY_DOWN, 1);   // "Number of times"
    EXPECT_TRUE(glx_ItemIsEnabled(glx_DialogFindItemNamed(d, "SS_CYCLE_NUM")));
    glx_TextItemSetTextNative(glx_DialogFindItemNamed(d, "SS_CYCLE_NUM"), "3");
    ClickItem(d, "OK");
    EXPECT_FALSE(glx_WindowIsOpen(&d->window));
    EXPECT_EQ(p->show_full_window, 1);
    EXPECT_EQ(p->show_flag, 1u);
    EXPECT_EQ(p->show_loop, 0);
    EXPECT_EQ(p->show_value, 3u);

    command_dispatch(nullptr, glx_InternTag("C_MB_FIL_SSHO_SETUP"), nullptr, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&d->window));
    EXPECT_EQ(glx_ToggleGetValue(glx_DialogFindItemNamed(d, "SS_FULL_SCREEN")), 1);
    EXPECT_EQ(glx_ToggleGetValue(glx_DialogFindItemNamed(d, "SS_HIDE_CONTROL")), 1);
    EXPECT_EQ(glx_ItemGetValue(glx_DialogFindItemNamed(d, "SS_CYCLES")), 1);
    // Unticked again and cancelled: nothing changes.
    ClickItem(d, "SS_FULL_SCREEN");
    ClickItem(d, "CANCEL");
    EXPECT_EQ(p->show_full_window, 1);

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_WriteFile(f, p, nullptr), 0);
    std::rewind(f);
    Presentation* back = pres_ReadFile(f, nullptr);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->show_full_window, 1);
    EXPECT_EQ(back->show_flag, 1u);
    pres_Destroy(back);
    show_SetAppHooks(nullptr);
    InstallHooks();
}

// File > Slide Show Set Up... opened for one presentation, then another
// made current (File > New, or a click into its window): the dialog shows
// the new current presentation's settings, and OK stores them into it
// unchanged; the first keeps its own.
TEST_F(ShowWindow, SetupFollowsThePresentationMadeCurrent) {
    Build({5000, 5000, 5000});
    pres_SetCurrent(p);
    app_ShowInit();
    p->show_full_window = 1;
    p->show_flag = 1;
    Presentation* q = pres_New();
    ASSERT_NE(q, nullptr);
    q->show_full_window = 0;
    q->show_flag = 0;
    command_dispatch(nullptr, glx_InternTag("C_MB_FIL_SSHO_SETUP"), nullptr, nullptr);
    GlxDialog* d = show_SetupDialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&d->window));
    EXPECT_EQ(glx_ToggleGetValue(glx_DialogFindItemNamed(d, "SS_FULL_SCREEN")), 1);
    pres_SetCurrent(q);
    EXPECT_EQ(glx_ToggleGetValue(glx_DialogFindItemNamed(d, "SS_FULL_SCREEN")), 0) << "the new current presentation's";
    EXPECT_EQ(glx_ToggleGetValue(glx_DialogFindItemNamed(d, "SS_HIDE_CONTROL")), 0);
    ClickItem(d, "OK");
    EXPECT_FALSE(glx_WindowIsOpen(&d->window));
    EXPECT_EQ(q->show_full_window, 0);
    EXPECT_EQ(q->show_flag, 0u);
    EXPECT_EQ(p->show_full_window, 1);
    EXPECT_EQ(p->show_flag, 1u);
    pres_SetCurrent(p);
    pres_Destroy(q);
    show_SetAppHooks(nullptr);
    InstallHooks();
}

// File > Slide Show Set Up... during a show running in a window: Full
// screen ticked and OK covers the screen with the show window at once
// (no frame, the picture at the page's aspect in its middle) and builds
// the effects for the screen's size; unticked and OK gives the window
// back, fitted to the page and centred.
TEST_F(ShowWindow, SetupFullScreenDuringAShowMaximisesAndRestoresIt) {
    Build({5000, 5000, 5000});
    p->modified = 1;
    show_FullScreen(p) = 0;
    pres_SetCurrent(p);
    app_ShowInit();
    ShowAppHooks h = *show_AppHooks();
    h.save_ask = [](Presentation*) { return 1; };
    h.close_presentation = [](Presentation*) {};
    show_SetAppHooks(&h);
    StartWindow();
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    GlxWindow* win = &s->window->window;
    GlxRect before;
    glx_WindowGetRect(win, &before);
    ASSERT_EQ(s->mode, 2);
    ASSERT_LT(before.w, sw);
    for (int full : {1, 0}) {
        SCOPED_TRACE(full ? "full screen ticked" : "full screen unticked");
        command_dispatch(nullptr, glx_InternTag("C_MB_FIL_SSHO_SETUP"), nullptr, nullptr);
        GlxDialog* d = show_SetupDialog();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(glx_WindowIsOpen(&d->window));
        ASSERT_EQ(glx_ToggleGetValue(glx_DialogFindItemNamed(d, "SS_FULL_SCREEN")), 1 - full);
        ClickItem(d, "SS_FULL_SCREEN");
        ClickItem(d, "OK");
        glx_EventProcessPending();
        ASSERT_EQ(s->presentation, p);
        GlxRect wr;
        glx_WindowGetRect(win, &wr);
        int dw = s->windowView->device->width, dh = s->windowView->device->height;
        EXPECT_EQ(dev_WindowItem(s->windowView->device), s->area);
        EXPECT_EQ(s->tables.width, dw);
        EXPECT_EQ(s->tables.height, dh);
        EXPECT_EQ(dev_Image(s->viewA->device)->width, dw);
        if (full) {
            EXPECT_TRUE(glx_WindowGetFlags(win) & GLX_WINDOW_FULL_SCREEN);
            EXPECT_EQ(wr.x, 0);
            EXPECT_EQ(wr.y, 0);
            EXPECT_EQ(wr.w, sw);
            EXPECT_EQ(wr.h, sh);
            EXPECT_TRUE(dw == sw || dh == sh) << dw << " x " << dh;
            EXPECT_EQ(s->mode, 1);
            EXPECT_EQ(s->tables.mode, 1);
        } else {
            EXPECT_FALSE(glx_WindowGetFlags(win) & GLX_WINDOW_FULL_SCREEN);
            EXPECT_EQ(wr.w, before.w);
            EXPECT_EQ(wr.h, before.h);
            EXPECT_NEAR(wr.x, (sw - wr.w) / 2, 1);
            EXPECT_NEAR(wr.y, (sh - wr.h) / 2, 1);
            EXPECT_EQ(dw, wr.w);
            EXPECT_EQ(s->mode, 2);
            EXPECT_EQ(s->tables.mode, 2);
        }
    }
    show_Stop(s);
    show_SetAppHooks(nullptr);
    InstallHooks();
}

// A scene whose action is a link to an address made of the show's input
// variables: what the user types into the viewer panel's status field
// (Return) fills the address, as it fills a program's arguments.  Only the
// show's own variables are read into an address a document gives; any
// other name stands as written.
TEST_F(ShowWindow, TypedTextFillsTheVariablesOfALinksAddress) {
    Build({5000, 5000});
    pres_SetCurrent(p);
    app_ShowInit();
    static std::vector<std::string> opened;
    opened.clear();
    ShowAppHooks h = *show_AppHooks();
    h.open_document = [](const GlxChar* u) {
        opened.push_back(Native(u));
        return 1;
    };
    h.save_ask = [](Presentation*) { return 1; };
    h.close_presentation = [](Presentation*) {};
    show_SetAppHooks(&h);
    ::setenv("KV_TEST_SECRET", "hidden", 1);
    struct Case {
        const char* address;
        const char* typed;
        const char* want;
    } cases[] = {
        {"/tmp/pages/$KV_IN_ARG_1.zeb#${KV_IN_ARG_2}", "intro 3", "/tmp/pages/intro.zeb#3"},
        {"http://example.com/find?q=%KV_IN_ARGS_CGI%&n=$KV_IN_ARG_COUNT", "red  green blue",
         "http://example.com/find?q=red++green+blue&n=3"},
        {"/tmp/$KV_TEST_SECRET/$$KV_IN_ARG_1/$KV_IN_ARG_1", "x", "/tmp/$KV_TEST_SECRET/$KV_IN_ARG_1/x"},
    };
    LinkRecord* action = link_New(LINK_TARGET);
    ob_SetHostData(scenes[0]->scene_object, action);
    scenes[0]->object_action = 1;
    p->modified = 1;
    StartWindow();
    ASSERT_NE(s->panel, nullptr);
    GlxDialog* panel = app_ViewerPanelOf(p);
    ASSERT_NE(panel, nullptr);
    GlxDialogItem* field = glx_DialogFindItemNamed(panel, "TEXT_INPUT_AREA");
    GlxDialogItem* line = glx_DialogFindItemNamed(panel, "TEXT_STATUS_AREA");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(line, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        GlxChar* u = glx_StringFromNative(c.address);
        link_SetString(&action->url, u);
        glx_StringFree(u);
        opened.clear();
        // A click on the status line shows the field; the text and Return.
        GlxRect r;
        glx_ItemGetWindowRect(line, &r);
        for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
            GlxInputEvent e{};
            e.type = type;
            e.x = r.x + 20;
            e.y = r.y + r.h / 2;
            e.click_count = 1;
            e.window = &panel->window;
            glx_WindowSimulateInput(&panel->window, &e);
            glx_EventProcessPending();
        }
        ASSERT_TRUE(glx_ItemIsShown(field));
        glx_TextItemSetTextNative(field, "");
        glx_TextItemType(field, c.typed);
        GlxRect fr;
        glx_ItemGetWindowRect(field, &fr);
        GlxInputEvent ret{};
        ret.type = GLX_INPUT_KEY_DOWN;
        ret.key = GLX_KEY_RETURN;
        ret.x = fr.x + fr.w / 2;
        ret.y = fr.y + fr.h / 2;
        ret.window = &panel->window;
        glx_WindowSimulateInput(&panel->window, &ret);
        glx_EventProcessPending();
        EXPECT_EQ(opened, std::vector<std::string>{c.want});
    }
    ::unsetenv("KV_TEST_SECRET");
    show_Stop(s);
    show_SetAppHooks(nullptr);
    InstallHooks();
}

// The viewer panel's Print button opens the Print dialog for the
// presentation being shown (also when another one is current).
TEST_F(ShowWindow, ViewerPrintButtonOpensThePrintDialog) {
    Build({5000, 5000});
    Presentation* other = pres_New();
    pres_SetCurrent(p);
    app_ShowInit();
    ShowAppHooks h = *show_AppHooks();
    h.save_ask = [](Presentation*) { return 1; };
    h.close_presentation = [](Presentation*) {};
    show_SetAppHooks(&h);
    p->modified = 1;
    StartWindow();
    ASSERT_NE(s->panel, nullptr);
    GlxDialog* panel = app_ViewerPanelOf(p);
    ASSERT_NE(panel, nullptr);
    pres_SetCurrent(other);
    ClickItem(panel, "VIEWER_FIL_PRNT");
    glx_EventProcessPending();
    GlxConfirm* c = prn_OptionsDialog(0);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&c->dialog.window));
    EXPECT_EQ(prn_PrintTarget, p);
    EXPECT_EQ(pres_Current(), p);
    prn_DialogsDestroy();
    show_Stop(s);
    pres_SetCurrent(nullptr);
    pres_Destroy(other);
    show_SetAppHooks(nullptr);
    InstallHooks();
}

// View-only start-up shows its first presentation in the viewer: the
// viewer's start closes the start banner, which stayed over it.
TEST_F(ShowWindow, TheViewerStartClosesTheStartBanner) {
    Build({5000});
    pres_SetCurrent(p);
    app_ShowInit();
    app_BannerShow();
    GlxDialog* banner = app_BannerDialog();
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&banner->window));
    ASSERT_EQ(app_DocShowViewer(p, nullptr), 1);
    glx_EventProcessPending();
    EXPECT_FALSE(glx_WindowIsOpen(&banner->window));
    p->modified = 0;
    show_Stop(s);
    show_SetAppHooks(nullptr);
    InstallHooks();
}

// The viewer panel's Open button shows the open dialog for presentations,
// and the one chosen there opens in the viewer, not in a window of its own.
TEST_F(ShowWindow, ViewerOpenButtonOpensThePresentationInTheViewer) {
    Build({5000});
    char dir[] = "/tmp/kvvieweropenXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string file = std::string(dir) + "/other.zeb";
    {
        Presentation* other = pres_New();
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(pres_WriteFile(f, other, nullptr), 0);
        std::fclose(f);
        pres_Destroy(other);
    }
    pres_SetCurrent(p);
    app_ShowInit();
    ShowAppHooks h = *show_AppHooks();
    h.save_ask = [](Presentation*) { return 1; };
    h.close_presentation = [](Presentation*) {};
    show_SetAppHooks(&h);
    StartWindow();
    GlxDialog* panel = app_ViewerPanelOf(p);
    ASSERT_NE(panel, nullptr);
    static Presentation* shown = nullptr;
    static int into_viewer = -1;
    shown = nullptr;
    into_viewer = -1;
    const PresShellHooks before = *pres_ShellHooks();
    PresShellHooks sh = before;
    sh.show_presentation = [](Presentation* q, Scene*, int viewer) {
        shown = q;
        into_viewer = viewer;
    };
    static std::vector<std::string> told;
    told.clear();
    sh.notice = [](const char* tag, const GlxChar*, int) {
        told.push_back(tag);
        return 1;
    };
    pres_SetShellHooks(&sh);
    ClickItem(panel, "VIEWER_FIL_OPEN");
    glx_EventProcessPending();
    GlxDialog* od = ft_OpenDialog();
    ASSERT_NE(od, nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&od->window));
    EXPECT_EQ(ft_CurrentOpenMode(), 0) << "the dialog offers presentations";
    for (const std::string& typed : {std::string(dir), std::string("other.zeb")}) {
        glx_TextItemSetTextNative(glx_DialogFindItemNamed(od, "DIR_FILE_FILTER"), typed.c_str());
        glx_ItemClick(glx_DialogFindItemNamed(od, "FILE_ACTION"));
    }
    pres_SetShellHooks(&before);
    EXPECT_TRUE(told.empty()) << told.front();
    ASSERT_NE(shown, nullptr) << "the chosen presentation was opened";
    EXPECT_EQ(into_viewer, 1);
    EXPECT_FALSE(glx_WindowIsOpen(&od->window));
    pres_SetCurrent(p);
    if (shown != p) pres_Destroy(shown);
    show_Stop(s);
    show_SetAppHooks(nullptr);
    InstallHooks();
    std::string cmd = std::string("rm -rf '") + dir + "'";
    (void)std::system(cmd.c_str());
}

// A link followed in the show to the presentation being shown, with a
// fragment: the scene it names is counted from the scene on the show's
// window (".+1" the one after it, "." that one), not from the scene the
// document's window was left on.
TEST_F(ShowWindow, AFragmentOfTheShownDocumentCountsFromTheSceneShown) {
    Build({5000, 5000, 5000, 5000});
    char dir[] = "/tmp/kvshownfragXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string file = std::string(dir) + "/deck.zeb";
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(pres_WriteFile(f, p, nullptr), 0);
        std::fclose(f);
    }
    GlxChar* kfile = glx_StringFromNative(file.c_str());
    ASSERT_EQ(ft_SetPresentationPath(p, kfile), 0);
    glx_StringFree(kfile);
    pres_OpenListAdd(p);
    pres_SetCurrent(p);
    pres_SetCurrentScene(p, scenes[0]);
    app_ShowInit();
    ShowAppHooks h = *show_AppHooks();
    h.save_ask = [](Presentation*) { return 1; };
    h.close_presentation = [](Presentation*) {};
    show_SetAppHooks(&h);
    StartWindow();
    show_GoToNumber(s, 3);
    Run(300, false);
    ASSERT_EQ(Number(), 3);
    ASSERT_EQ(pres_CurrentScene(p), scenes[0]) << "the document's window stays on its scene";
    static Scene* asked = nullptr;
    static int into_viewer = -1;
    const PresShellHooks before = *pres_ShellHooks();
    PresShellHooks sh = before;
    sh.show_presentation = [](Presentation*, Scene* scene, int viewer) {
        asked = scene;
        into_viewer = viewer;
    };
    pres_SetShellHooks(&sh);
    struct Case { const char* fragment; int want; };
    for (const Case& c : {Case{".+1", 4}, Case{".", 3}, Case{".-2", 1}, Case{"$", 4}}) {
        asked = nullptr;
        into_viewer = -1;
        LinkRecord* l = link_New(LINK_TARGET);
        GlxChar* u = glx_StringFromNative((file + "#" + c.fragment).c_str());
        link_SetString(&l->url, u);
        glx_StringFree(u);
        show_DoAction(s, l, nullptr, SHOW_BY_CLICK);
        link_Free(l);
        ASSERT_NE(asked, nullptr) << c.fragment;
        EXPECT_EQ(asked->number, c.want) << c.fragment;
        EXPECT_EQ(into_viewer, 1) << c.fragment;
    }
    // Shown by the program's own road, the show goes to the scene named.
    sh.show_presentation = app_ShowPresentation;
    pres_SetShellHooks(&sh);
    LinkRecord* l = link_New(LINK_TARGET);
    GlxChar* u = glx_StringFromNative((file + "#.+1").c_str());
    link_SetString(&l->url, u);
    glx_StringFree(u);
    show_DoAction(s, l, nullptr, SHOW_BY_CLICK);
    link_Free(l);
    Run(300, false);
    EXPECT_EQ(s->presentation, p);
    EXPECT_EQ(Number(), 4);
    pres_SetShellHooks(&before);
    show_Stop(s);
    show_SetAppHooks(nullptr);
    InstallHooks();
    pres_OpenListRemove(p);
    std::remove(file.c_str());
    ::rmdir(dir);
}

// Presentation > Effects...: scene 2 chosen in the list, Draw = Wipe left
// and Erase = Fade picked with the keys, scene 3 chosen and given Fade,
// scene 2 chosen again still shows Wipe left; OK stores both, the dialog
// opened again shows them, and so does the saved file.
TEST_F(ShowWindow, EffectsKeepEachScenesChoice) {
    Build({5000, 5000, 5000});
    pres_SetCurrent(p);
    app_ShowInit();
    ASSERT_TRUE(cmd_IsAvailable("C_MB_PRE_EFFECTS"));
    command_dispatch(nullptr, glx_InternTag("C_MB_PRE_EFFECTS"), nullptr, nullptr);
    GlxDialog* d = show_EffectsDialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&d->window));
    GlxDialogItem* draw = glx_DialogFindItemNamed(d, "EFF_DRAW_EFFECT");
    GlxDialogItem* erase = glx_DialogFindItemNamed(d, "EFF_ERASE_EFFECT");
    ClickItem(d, "EFF_SLIDE_LIST", 1);
    ASSERT_EQ(glx_ListGetSelection(glx_DialogFindItemNamed(d, "EFF_SLIDE_LIST")), 1);
    KeyOnItem(d, "EFF_DRAW_EFFECT", GLX_KEY_DOWN, 6);   // Default .. Wipe left
    EXPECT_EQ(glx_ItemGetValue(draw), 6);
    KeyOnItem(d, "EFF_ERASE_EFFECT", GLX_KEY_DOWN, 1);  // Fade
    ClickItem(d, "EFF_SLIDE_LIST", 2);
    EXPECT_EQ(glx_ItemGetValue(draw), 0) << "scene 3 shows its own effect";
    KeyOnItem(d, "EFF_DRAW_EFFECT", GLX_KEY_DOWN, 1);   // Fade
    ClickItem(d, "EFF_SLIDE_LIST", 1);
    EXPECT_EQ(glx_ItemGetValue(draw), 6) << "scene 2 keeps its choice";
    EXPECT_EQ(glx_ItemGetValue(erase), 1);
    ClickItem(d, "OK");
    EXPECT_FALSE(glx_WindowIsOpen(&d->window));
    EXPECT_EQ(scenes[1]->draw_effect, uint32_t(EFFECT_WIPE_LEFT));
    EXPECT_EQ(scenes[1]->erase_effect, uint32_t(EFFECT_FADE));
    EXPECT_EQ(scenes[2]->draw_effect, uint32_t(EFFECT_FADE));
    EXPECT_EQ(scenes[0]->draw_effect, 0u);

    command_dispatch(nullptr, glx_InternTag("C_MB_PRE_EFFECTS"), nullptr, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&d->window));
    ClickItem(d, "EFF_SLIDE_LIST", 1);
    EXPECT_EQ(glx_ItemGetValue(draw), 6) << "the dialog opened again";
    ClickItem(d, "CANCEL");

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_WriteFile(f, p, nullptr), 0);
    std::rewind(f);
    Presentation* back = pres_ReadFile(f, nullptr);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    Scene* second = pres_NextScene(back, pres_FirstScene(back));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->draw_effect, uint32_t(EFFECT_WIPE_LEFT));
    EXPECT_EQ(second->erase_effect, uint32_t(EFFECT_FADE));
    pres_Destroy(back);
    show_SetAppHooks(nullptr);
    InstallHooks();
}

// The glue binds the show's commands, also when it runs before the shell's
// own start-up steps have made the command table.
// The panel is made with the first show, also when the presentation asks
// for none: closed, its status line still takes the link under the
// pointer, and the pointer shows the link cursor.  A show in the browser's
// page opens the panel above every window; a blank one there keeps it shut.
TEST_F(ShowWindow, ThePanelIsMadeWithTheFirstShowAndServesItClosed) {
    Build({5000, 5000});
    pres_SetCurrent(p);
    app_ShowInit();
    ShowAppHooks h = *show_AppHooks();
    h.save_ask = [](Presentation*) { return 1; };
    h.close_presentation = [](Presentation*) {};
    h.browser_delete = [] {};
    show_SetAppHooks(&h);
    Vrect* d = scenes[0]->drawing;
    scenes[0]->layer_flags = SCENE_LAYER_OWN;
    const float box[4] = {250, 150, 350, 250};
    DrawObject* o = ob_path_New(path_NewRect(box), d->attrs, d->obm);
    ColorValue c{};
    clr_SetRGB(&c, 250, 250, 0);
    ob_SetAttrs(o, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &c, 0);
    ve_InsertObjectBefore(d, nullptr, o);
    ob_SetHostData(o, link_New(LINK_NEXT));
    p->modified = 1;
    show_HideControl(p) = 1;
    StartWindow();
    GlxDialog* panel = show_ViewerPanel(p);
    ASSERT_NE(panel, nullptr) << "no panel with the first show";
    EXPECT_FALSE(glx_WindowIsOpen(&panel->window));
    auto move_to = [&](float px, float py) {
        const float* m = s->windowView->matrix;
        DeviceEvent e{};
        e.type = DEV_EV_MOTION;
        e.x = int(m[0] * px + m[2] * py + m[4]);
        e.y = int(m[1] * px + m[3] * py + m[5]);
        show_WindowEvent(s, &e, s->windowView->device);
    };
    move_to(300, 200);
    EXPECT_EQ(s->cursorPushed, 1) << "no link cursor over the link";
    move_to(20, 20);
    EXPECT_EQ(s->cursorPushed, 0);
    show_Stop(s);
    ASSERT_EQ(s->presentation, nullptr);

    s->pluginMode = 1;
    s->pluginDeletePending = 1;
    show_HideControl(p) = 0;
    p->modified = 1;
    Start();
    EXPECT_TRUE(glx_WindowIsOpen(&panel->window)) << "the show in the page opens its panel";
    EXPECT_TRUE(glx_WindowGetFlags(&panel->window) & GLX_WINDOW_STAY_ON_TOP);
    s->pluginDeletePending = 1;
    show_Stop(s);
    EXPECT_FALSE(glx_WindowIsOpen(&panel->window));
    // The blank presentation the viewer opens in the page.
    p->modified = 0;
    Start();
    EXPECT_EQ(show_ViewerPanel(p), panel);
    EXPECT_FALSE(glx_WindowIsOpen(&panel->window));
    s->pluginDeletePending = 1;
    show_Stop(s);
    s->pluginMode = 0;
    show_SetAppHooks(nullptr);
    InstallHooks();
}

TEST(ShowShellGlue, BindsTheShowsCommandsAndDescribesLinks) {
    showtest::StartOnce();
    app_ShowInit();
    for (const char* tag : {"RUN_SLIDESHOW", "C_MB_FIL_SSHO_SETUP", "C_MB_PRE_EFFECTS", "VIEWER_NX_NEXT", "SS_CYCLES",
                            "EFF_DRAW_EFFECT"})
        EXPECT_TRUE(cmd_IsAvailable(tag)) << tag;
    LinkRecord* run = link_New(LINK_LAUNCH);
    GlxChar* prog = glx_StringFromNative("/usr/bin/env");
    link_SetString(&run->program, prog);
    GlxChar* d = app_ShowLinkDescription(run);
    EXPECT_EQ(Native(d), "/usr/bin/env");
    EXPECT_EQ(app_ShowLinkDescription(nullptr), nullptr);
    glx_StringFree(d);
    glx_StringFree(prog);
    link_Free(run);
    show_SetAppHooks(nullptr);
}

}  // namespace
