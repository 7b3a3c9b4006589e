// app_banner.cpp - the start banner.  Loaded once from "help.vr" (which is
// closed again at once), shown centred and above the other windows while
// the subsystems start, closed when the first presentation is shown.
#include "shell/app_banner.h"

#include "core/loop.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_config.h"

static GlxDialog* s_banner = nullptr;
static int s_waiting = 0;

GlxDialog* app_BannerDialog() { return s_banner; }

// Ten-millisecond ticks while start-up waits for the banner: the wait ends
// once the banner is shown, when it was closed, or after ten seconds.
static int s_watch_ticks = 0;
static void banner_watch(GlxTimer* timer, void*) {
    if (!s_waiting) return;
    if (!s_banner || !glx_WindowIsOpen(&s_banner->window) || glx_WindowIsShown(&s_banner->window) ||
        ++s_watch_ticks > 1000) {
        glx_TimerStop(timer);
        glx_EventLoopStop();
    }
}

void app_BannerLoad() {
    if (s_banner) return;
    ResourceId file = app_OpenResourceFile("help.vr");
    if (!file) return;
    GlxObject* obj = nullptr;
    glx_Guard([&] { obj = glx_ObjectLoadNamed(static_cast<GlxResId>(file), "HELP_DIALOG"); });
    if (obj && glx_ObjectIsA(obj, glx_DialogClass)) {
        s_banner = reinterpret_cast<GlxDialog*>(obj);
        if (GlxDialogItem* v = glx_DialogFindItemNamed(s_banner, "VERSION")) glx_ItemSetTitleNative(v, "2.0");
        if (GlxDialogItem* b = glx_DialogFindItemNamed(s_banner, "PRODUCT_BUILD")) glx_ItemSetTitleNative(b, "5/09/96");
    } else if (obj) {
        glx_ObjectDestroy(obj);
    }
    app_CloseResourceFile(file);
}

void app_BannerShow() {
    app_BannerLoad();
    if (!s_banner) return;
    glx_WindowCenter(&s_banner->window);
    if (GlxDialogItem* home = glx_DialogFindItemNamed(s_banner, "HLP_HOMEPAGE")) {
        glx_ItemDisable(home);
        glx_ItemHide(home);
    }
    glx_DialogOpen(s_banner);
    glx_WindowRaise(&s_banner->window);
    // Start-up goes on only once the banner is on the screen: the window
    // system maps and exposes it some time after it was opened (a window
    // manager in between takes longer still), so a nested loop runs until
    // the banner reports itself shown.  A banner that never comes up (no
    // window manager maps it) does not hold start-up for ever.
    s_waiting = 1;
    if (!glx_WindowIsShown(&s_banner->window)) {
        GlxTimer* watch = glx_TimerCreate();
        glx_TimerInit(watch, 0, 10 * 1000000L, true, banner_watch, nullptr);
        s_watch_ticks = 0;
        glx_TimerStart(watch);
        util_run_loop();
        glx_TimerDestroy(watch);
    }
    s_waiting = 0;
}

void app_BannerClose() {
    if (s_banner && glx_WindowIsOpen(&s_banner->window)) glx_DialogClose(s_banner);
}

int app_BannerKeepOnTop() {
    if (!s_waiting || !s_banner) return 0;
    glx_DialogOpen(s_banner);
    glx_WindowRaise(&s_banner->window);
    glx_EventProcessPending();
    return 1;
}
