// app_status.cpp - the input filters of transfers and of the event flush,
// and the Stop flag.
//
// At most one of the shell's filters is installed at a time: a transfer's
// Stop filter (only the Stop button reacts) or the flush filter (input is
// swallowed while queued events are handled).
#include "shell/app_status.h"

#include "core/loop.h"
#include "kit/glx_ui.h"

static int s_stop = 0;
static int s_filter = 0;          // 0 none, 1 flush, 2 transfer

static int flush_filter(const GlxInputEvent* e, void*) {
    switch (e->type) {
    case GLX_INPUT_BUTTON_DOWN: case GLX_INPUT_BUTTON_UP: case GLX_INPUT_KEY_DOWN: case GLX_INPUT_KEY_UP:
        return 1;
    default:
        return 0;
    }
}

void app_InputFilterPush() {
    if (s_filter) return;
    glx_EventPushInputFilter(flush_filter, nullptr);
    s_filter = 1;
}

void app_InputFilterPop() {
    if (s_filter != 1) return;
    glx_EventPopInputFilter();
    s_filter = 0;
}

void app_InputFilterRestore() {
    if (!s_filter) return;
    glx_EventPopInputFilter();
    s_filter = 0;
}

int app_StopRequested() {
    if (!s_stop) util_flush_events();
    return s_stop;
}

void app_StopReset() { s_stop = 0; }
