// show_core.cpp - the show's one state record, its clock (the kit's
// one-shot timers, or a test's), and the table of what the show asks of
// the application shell.
#include <cstring>

#include "kit/glx_event.h"
#include "kit/glx_mem.h"
#include "show/show_state.h"

namespace {
// The process's one show (a show is process-wide: one runs at a time).
ShowState g_state;
bool g_state_made = false;
// What the shell registered; empty slots do nothing.
ShowAppHooks g_hooks{};

void fire_change(GlxTimer*, void* data) { show_TimerFired(static_cast<ShowState*>(data), SHOW_T_CHANGE); }
void fire_after(GlxTimer*, void* data) { show_TimerFired(static_cast<ShowState*>(data), SHOW_T_AFTER); }
void fire_effect(GlxTimer*, void* data) { show_TimerFired(static_cast<ShowState*>(data), SHOW_T_EFFECT); }
void fire_count(GlxTimer*, void* data) { show_TimerFired(static_cast<ShowState*>(data), SHOW_T_COUNTDOWN); }
// ORDER: ShowTimer.
const GlxTimerFunc kFire[SHOW_TIMERS] = {fire_change, fire_after, fire_effect, fire_count};

void kit_arm(ShowState* s, int timer, int ms) {
    if (timer < 0 || timer >= SHOW_TIMERS) return;
    if (!s->timers[timer]) s->timers[timer] = glx_TimerCreate();
    if (ms < 1) ms = 1;
    glx_TimerInit(s->timers[timer], ms / 1000, long(ms % 1000) * 1000000L, false, kFire[timer], s);
    glx_TimerStart(s->timers[timer]);
}
void kit_stop(ShowState* s, int timer) {
    if (timer >= 0 && timer < SHOW_TIMERS && s->timers[timer]) glx_TimerStop(s->timers[timer]);
}
int kit_nested(ShowState*) { return glx_EventLoopDepth() > 1; }

const ShowClock kKitClock = {
    .arm = kit_arm,
    .stop = kit_stop,
    .nested = kit_nested,
};

void init(ShowState* s) {
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->clock = &kKitClock;
    s->firstShow = 1;
    s->tables.seed = 1;
}
}  // namespace

const ShowClock* show_KitClock() { return &kKitClock; }

void show_SetAppHooks(const ShowAppHooks* hooks) { g_hooks = hooks ? *hooks : ShowAppHooks{}; }
const ShowAppHooks* show_AppHooks() { return &g_hooks; }

ShowState* show_State() {
    if (!g_state_made) {
        init(&g_state);
        g_state_made = true;
    }
    return &g_state;
}

void show_SetClock(ShowState* s, const ShowClock* clock) { s->clock = clock ? clock : &kKitClock; }

void show_ResetState(ShowState* s) {
    if (s->presentation) show_Teardown(s);
    for (GlxTimer*& t : s->timers) {
        glx_TimerDestroy(t);
        t = nullptr;
    }
    show_FreeTables(&s->tables);
    for (int i = 0; i < s->confirmedCount; i++) glx_StringFree(s->confirmed[i]);
    glx_MemFree(s->confirmed);
    glx_StringFree(s->inArgText);
    ShowPanel* panel = s->panel;
    GlxDialog* window = s->window;
    GlxDialogItem* area = s->area;
    init(s);
    // The windows and the panel are made once and kept.
    s->panel = panel;
    s->window = window;
    s->area = area;
    if (panel) panel->state = s;
}

void show_TimerFired(ShowState* s, int timer) {
    // While a nested loop (a modal notice) runs the steps wait; the
    // countdown stops where it stands (its own tick decides).
    if (timer != SHOW_T_COUNTDOWN && s->clock->nested && s->clock->nested(s)) {
        s->clock->arm(s, timer, SHOW_TICK_MS);
        return;
    }
    switch (timer) {
    case SHOW_T_CHANGE: show_ChangeTo(s); break;
    case SHOW_T_AFTER: show_AfterChange(s); break;
    case SHOW_T_EFFECT: show_EffectTick(s); break;
    case SHOW_T_COUNTDOWN: show_AutoTick(s); break;
    default: break;
    }
}
