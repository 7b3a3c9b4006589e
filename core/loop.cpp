// loop.cpp - nested event loops with a depth counter, the event flush, the
// cancel poll of long transfers and the screen's colour depth.
#include "core/loop.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_filter.h"
#include "kit/glx_font.h"

static int g_depth = 0;
static int g_screen_depth = 0;
static void (*g_filter_push)() = nullptr;
static void (*g_filter_pop)() = nullptr;
static int (*g_stop_requested)() = nullptr;

void util_set_input_filter_hooks(void (*push)(), void (*pop)()) {
    g_filter_push = push;
    g_filter_pop = pop;
}

void util_set_stop_hook(int (*stop_requested)()) { g_stop_requested = stop_requested; }

int util_loop_depth() { return g_depth; }

void util_run_loop() {
    g_depth++;
    try {
        glx_EventLoopRun();
    } catch (...) {
        g_depth--;
        throw;
    }
    g_depth--;
}

int util_stop_loop_event(GlxEvent*) {
    (void)glx_Display();
    glx_EventLoopStop();
    return 1;
}

// Without the shell's filter: swallow presses and releases while the
// flush runs, hold keys (delivered in order after it), pass everything
// else on.
static int flush_filter(const GlxInputEvent* event, void*) {
    switch (event->type) {
    case GLX_INPUT_BUTTON_DOWN:
    case GLX_INPUT_BUTTON_UP:
        return GLX_FILTER_SWALLOW;
    case GLX_INPUT_KEY_DOWN:
    case GLX_INPUT_KEY_UP:
        return GLX_FILTER_HOLD;
    default:
        return GLX_FILTER_PASS;
    }
}

void util_flush_events() {
    GlxEvent* e = glx_EventCreate();
    glx_EventSetPriority(e, 0);
    glx_EventSetHandler(e, util_stop_loop_event);
    glx_StateSave();
    glx_EventPost(e);
    if (g_filter_push) g_filter_push(); else glx_EventPushInputFilter(flush_filter, nullptr);
    util_run_loop();
    if (g_filter_pop) g_filter_pop(); else glx_EventPopInputFilter();
    glx_StateRestore();
}

int util_poll_cancel() { return g_stop_requested ? g_stop_requested() : 0; }

int util_screen_depth() {
    if (g_screen_depth == 0) {
        int d = glx_ScreenDepth();
        g_screen_depth = d > 8 ? 24 : d;
    }
    return g_screen_depth;
}
