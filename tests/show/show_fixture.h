// show_fixture.h - a presentation of coloured scenes shown on an off-screen
// window view, with a fake clock whose armed timers a test fires by hand.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "raster/raster.h"
#include "resource/res.h"
#include "show/show_state.h"

namespace showtest {

// Runs a show on an off-screen image and lets a test move its time forward by hand. Build makes
// the scenes, clears the shared g_clock and g_rec and installs the fake clock and hooks; Start,
// which needs Build's presentation, then opens the show on a canvas. The show arms its timers in
// g_clock, Run fires them back into it, and the hooks note its requests in g_rec. TearDown takes
// the clock and hooks out again.
inline void StartOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    glx_UiStart();
    res_InstallKitProvider();
    res_SetKitResourceDir(KV_BUILD_DIR_TEXT "/locale/C");
    raster_Init();
    ASSERT_EQ(qve_system_init(), 0);
}

// The fake clock: armed timers and their delays.
struct FakeClock {
    // Timer number to delay in milliseconds. Arming a timer again replaces its delay, and delays
    // do not shrink while other timers fire.
    std::map<int, int> armed;
    std::vector<int> history;     // every delay armed for the countdown
    // What the show is told when it asks whether a nested loop is running.
    bool nested = false;
};
inline FakeClock g_clock;
inline const ShowClock kFake = {
    .arm = [](ShowState*, int t, int ms) {
        g_clock.armed[t] = ms;
        if (t == SHOW_T_COUNTDOWN) g_clock.history.push_back(ms);
    },
    .stop = [](ShowState*, int t) { g_clock.armed.erase(t); },
    .nested = [](ShowState*) { return g_clock.nested ? 1 : 0; },
};

// Hooks that record what the show asked.
struct Recorded {
    std::vector<std::string> notices, asks, viewer_texts;
    // The reply given to every question the show asks, until a test changes it.
    int answer = 1;
    int closed = 0;
};
inline Recorded g_rec;
// Keeps the low byte of each character, so only ASCII text comes out as written; null gives an
// empty string.
inline std::string Native(const GlxChar* s) {
    std::string out;
    for (; s && *s; s++) out.push_back(char(*s));
    return out;
}

inline void InstallHooks() {
    ShowAppHooks h{};
    h.notice = [](const char* tag, const GlxChar*) { g_rec.notices.push_back(tag); };
    h.ask = [](const char* tag, const GlxChar* arg) {
        // Stored as "tag:argument", so one string checks both.
        g_rec.asks.push_back(std::string(tag) + ":" + Native(arg));
        return g_rec.answer;
    };
    h.viewer_status_text = [](Presentation*, const GlxChar* t) { g_rec.viewer_texts.push_back(Native(t)); };
    h.close_presentation = [](Presentation*) { g_rec.closed++; };
    show_SetAppHooks(&h);
}

class ShowTest : public ::testing::Test {
protected:
    // 120 x 90 has the shape of the 400 x 300 page, a scale of 0.3 both ways.
    static constexpr int W = 120, H = 90;
    Presentation* p = nullptr;
    ShowState* s = nullptr;
    GlxImage* window = nullptr;
    std::vector<Scene*> scenes;

    // n scenes, each filled with its own colour, slide times as given.
    void Build(const std::vector<uint32_t>& times) {
        StartOnce();
        g_clock = FakeClock{};
        g_rec = Recorded{};
        InstallHooks();
        p = pres_New();
        p->page = PageLayout{400, 300, 0, 0, 0, 0};
        // The style sheet may hold a page layout of its own, so both get the same size.
        if (p->style && p->style->sheet && p->style->sheet->page) *p->style->sheet->page = p->page;
        for (size_t i = 0; i < times.size(); i++) {
            Scene* sc = pres_SceneNew(p, 0);
            pres_InsertScene(sc, p, int32_t(i + 1), 0);
            sc->slide_time = times[i];
            sc->layer_flags = 0;
            EXPECT_EQ(qve_EnsureSceneDrawing(p, sc), 0);
            EXPECT_EQ(qve_EnsureSceneBackground(p, sc), 0);
            ColorValue c{};
            // Scene 0 gets (0, 200, 90) and scene 1 (40, 170, 140); the mask keeps each channel
            // within a byte.
            clr_SetRGB(&c, unsigned(40 * i) & 255, unsigned(200 - 30 * i) & 255, unsigned(90 + 50 * i) & 255);
            ob_SetAttrs(sc->scene_object, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &c, 0);
            scenes.push_back(sc);
        }
        s = show_State();
        // The state is shared between tests, so it is reset before the fake clock goes in.
        show_ResetState(s);
        show_SetClock(s, &kFake);
    }
    void Start(Scene* at = nullptr) {
        window = glx_ImageCreate(W, H, 24);
        DrawView* v = show_NewCanvas(window, p);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(show_StartOnView(p, at, v), 0);
    }
    void TearDown() override {
        if (s) {
            s->windowOpen = 0;
            // The show ends before the presentation whose scenes it points to is destroyed.
            show_Teardown(s);
            show_ResetState(s);
            show_SetClock(s, nullptr);
        }
        if (p) pres_Destroy(p);
        show_SetAppHooks(nullptr);
    }
    // Fires the armed timers, soonest first, until none is armed or the
    // limit is reached; the number fired.
    int Run(int limit = 1000, bool countdown = true) {
        int n = 0;
        while (n < limit) {
            int which = -1;
            for (auto& [t, ms] : g_clock.armed)
                if (countdown || t != SHOW_T_COUNTDOWN)
                    if (which < 0 || ms < g_clock.armed[which]) which = t;
            if (which < 0) break;
            // Removed before firing, so that a timer which arms itself again stays armed.
            g_clock.armed.erase(which);
            show_TimerFired(s, which);
            n++;
        }
        return n;
    }
    int Number() { return s->current ? s->current->number : 0; }
};

}  // namespace showtest
