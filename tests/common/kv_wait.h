// kv_wait.h - waiting for a state, not for a time, in the tests that drive
// the program.
//
// A step of such a test runs when the state it needs holds (a window is
// open and active, a tip shows, a file is written), checked every few
// milliseconds in the program's event loop.  When the state has not come
// within a generous limit the test fails with a message naming what it
// waited for.  The limit is kWaitLimitMs times KV_TEST_TIME_SCALE (a
// number, 1 when unset), so a slow or busy machine can allow more.
//
//   kvt::When(what, ready, then)  runs `then` in the loop once `ready` holds
//   kvt::Steps({...})             a script of such steps, each waiting once
//                                 the one before holds (and checked in a
//                                 modal window's loop that one opens)
//   kvt::Repeating(ms, act, done)  a condition that does `act` again every
//                                 `ms` until `done` holds (an input the
//                                 program may drop while starting)
//   kvt::RunLoopUntil(what, ready)  runs the loop until `ready` holds
//   kvt::WaitUntil(what, ready)   the same outside any event loop (a parent
//                                 process waiting for its child's work)
//
// A wait that runs out in a script ends the process with kWaitFailed after
// the message (the program-driving children report by their exit status);
// RunLoopUntil and WaitUntil return false instead.  A delay the behaviour
// itself needs (a tip's show delay, an autosave period) is a step's
// `after_ms`, counted from when the step before held, or better a
// condition that measures it from the event that starts it; the step
// still waits for its condition after it.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/glx_event.h"

namespace kvt {

// How long a condition may take to hold before the test fails, unscaled.
constexpr long kWaitLimitMs = 60000;
// The exit status of a child whose wait ran out.
constexpr int kWaitFailed = 124;
// How often a condition is checked.
constexpr long kWaitPollMs = 10;

// KV_TEST_TIME_SCALE, at least 1.
inline double TimeScale() {
    const char* s = std::getenv("KV_TEST_TIME_SCALE");
    double v = s ? std::atof(s) : 1.0;
    return v >= 1.0 ? v : 1.0;
}
inline long ScaledMs(long ms) { return long(double(ms) * TimeScale()); }
// A guard of whole seconds (alarm, timeout) scaled the same way.
inline unsigned ScaledSeconds(unsigned s) { return unsigned(double(s) * TimeScale()); }

inline long WaitLimitMs() { return ScaledMs(kWaitLimitMs); }

using Clock = std::chrono::steady_clock;

inline void SayTimedOut(const std::string& what, long limit_ms) {
    std::fprintf(stderr, "timed out after %.1f s waiting for: %s\n", double(limit_ms) / 1000.0, what.c_str());
    std::fflush(stderr);
}

// A step of a script: once `after_ms` have passed since it began waiting
// and `ready` holds (null: at once), `then` runs.
struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> then;
    long after_ms = 0;
};

namespace wait_detail {

// The action of the step before a waiter: while it runs, the waiter is
// checked only in a loop deeper than the one the action started in (a
// modal window's), never when the action lets pending events through.
struct Gate {
    bool acting = false;
    int depth = 0;
};

struct Waiter {
    Step step;
    Clock::time_point start;
    long limit_ms;
    std::function<void()> on_timeout;   // null: end the process
    GlxTimer* timer;
    bool kept = false;                  // the caller destroys it
    std::shared_ptr<Gate> gate = nullptr;   // null: none
};

// A waiter whose step has run: its timer is destroyed from a later turn
// of the loop, never from inside its own callback.
inline int Retire(GlxEvent* e) {
    auto* w = static_cast<Waiter*>(glx_EventGetData(e));
    glx_TimerDestroy(w->timer);
    delete w;
    return 1;
}

inline void Poll(GlxTimer*, void* data) {
    auto* w = static_cast<Waiter*>(data);
    if (w->gate && w->gate->acting && glx_EventLoopDepth() <= w->gate->depth) return;
    long waited = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - w->start).count());
    bool due = waited >= w->step.after_ms;
    if (due && (!w->step.ready || w->step.ready())) {
        glx_TimerStop(w->timer);
        if (w->step.then) w->step.then();
        if (w->kept) return;
        GlxEvent* e = glx_EventCreate();
        glx_EventSetHandler(e, Retire);
        glx_EventSetData(e, w);
        glx_EventPost(e);
        return;
    }
    if (waited >= w->step.after_ms + w->limit_ms) {
        glx_TimerStop(w->timer);
        SayTimedOut(w->step.what, w->limit_ms);
        if (!w->on_timeout) _exit(kWaitFailed);
        w->on_timeout();
    }
}

inline void Start(Step step, std::function<void()> on_timeout, std::shared_ptr<Gate> gate = nullptr) {
    auto* w = new Waiter{std::move(step), Clock::now(), WaitLimitMs(), std::move(on_timeout), glx_TimerCreate()};
    w->gate = std::move(gate);
    glx_TimerInit(w->timer, 0, kWaitPollMs * 1000000L, true, Poll, w);
    glx_TimerStart(w->timer);
}

inline void RunFrom(std::shared_ptr<std::vector<Step>> steps, size_t k, std::shared_ptr<Gate> gate) {
    if (k >= steps->size()) return;
    Step s = (*steps)[k];
    auto then = s.then;
    // The next step waits from before this one acts: an action that opens
    // a modal window runs a loop of its own, in which the next step's
    // condition is checked (but not while the action only lets pending
    // events through).
    s.then = [steps, k, then] {
        auto next = std::make_shared<Gate>();
        next->acting = true;
        next->depth = glx_EventLoopDepth();
        RunFrom(steps, k + 1, next);
        if (then) then();
        next->acting = false;
    };
    Start(std::move(s), nullptr, std::move(gate));
}

}  // namespace wait_detail

// Runs `then` in the program's loop once `ready` holds; when it has not
// held within the limit, says so naming `what` and ends the process with
// kWaitFailed.
inline void When(std::string what, std::function<bool()> ready, std::function<void()> then) {
    wait_detail::Start(Step{std::move(what), std::move(ready), std::move(then), 0}, nullptr);
}

// A condition for a step whose input the program may drop while its window
// is not ready for it yet (a key before the window is active, a pointer
// before the window is laid out): `act` is done again every `every_ms`
// until `done` holds.  Only for an input that does nothing more when
// repeated before `done` holds, and never for one that opens a modal
// window (its loop would run inside the condition).
inline std::function<bool()> Repeating(long every_ms, std::function<void()> act, std::function<bool()> done) {
    auto last = std::make_shared<Clock::time_point>(Clock::now());
    return [=] {
        if (done()) return true;
        if (Clock::now() - *last >= std::chrono::milliseconds(every_ms)) {
            *last = Clock::now();
            act();
        }
        return done();
    };
}

// Runs `then` once `ms` have passed: only for a delay the behaviour itself
// needs, never to give the program time to get somewhere.
inline void After(long ms, std::string what, std::function<void()> then) {
    wait_detail::Start(Step{std::move(what), nullptr, std::move(then), ms}, nullptr);
}

// Runs the steps in turn: each starts waiting when the one before holds,
// just before that one's action runs.
inline void Steps(std::vector<Step> steps) {
    wait_detail::RunFrom(std::make_shared<std::vector<Step>>(std::move(steps)), 0, nullptr);
}

// Runs the event loop until `ready` holds (a test that owns the loop);
// false, having said what it waited for, when the limit passes.
inline bool RunLoopUntil(std::string what, std::function<bool()> ready) {
    if (ready()) return true;
    bool held = true;
    wait_detail::Waiter w{Step{std::move(what), std::move(ready), [] { glx_EventLoopStop(); }, 0},
                          Clock::now(), WaitLimitMs(),
                          [&held] {
                              held = false;
                              glx_EventLoopStop();
                          },
                          glx_TimerCreate(), true};
    glx_TimerInit(w.timer, 0, kWaitPollMs * 1000000L, true, wait_detail::Poll, &w);
    glx_TimerStart(w.timer);
    glx_EventLoopRun();
    glx_TimerDestroy(w.timer);
    return held;
}

// Outside an event loop: checks `ready` every few milliseconds (every
// `poll_us` microseconds) until it holds; false, having said what it
// waited for, when the limit passes.  A test that owns the kit's loop
// lets it run from `ready` (glx_EventProcessPending).
inline bool WaitUntil(const std::string& what, const std::function<bool()>& ready, long limit_ms = kWaitLimitMs,
                      long poll_us = kWaitPollMs * 1000) {
    long limit = ScaledMs(limit_ms);
    Clock::time_point start = Clock::now();
    for (;;) {
        if (ready()) return true;
        if (Clock::now() - start >= std::chrono::milliseconds(limit)) {
            SayTimedOut(what, limit);
            return false;
        }
        usleep(useconds_t(poll_us));
    }
}

}  // namespace kvt
