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
    // The kit shows a window when it is opened; handling the queued events
    // once puts it on the screen before start-up goes on.
    s_waiting = 1;
    glx_EventProcessPending();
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
