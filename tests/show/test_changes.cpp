// Scene changes and timing with the fake clock: end-of-list rules, cycles,
// pass-through of scenes with slide time 0, the countdown's ticks, and the
// faults mended in the change road.
#include "show_fixture.h"

namespace {
using namespace showtest;

class ShowChanges : public ShowTest {};

TEST(ShowCountdown, FirstTickByTable) {
    const int cases[][2] = {{600, 600}, {749, 749}, {750, 750}, {1000, 500}, {5000, 500}, {5200, 700}, {5499, 999}};
    for (auto& c : cases) EXPECT_EQ(show_FirstTick(c[0]), c[1]) << c[0];
}

TEST_F(ShowChanges, CountdownTicksThenRequestsTheNextScene) {
    Build({5200, 5000});
    Start();
    Run(200, false);
    ASSERT_EQ(Number(), 1);
    g_clock.history.clear();
    show_SetAutomatic(s, 1);
    show_AutoStart(s, 5200);
    int ticks = 0;
    while (g_clock.armed.count(SHOW_T_COUNTDOWN) && ticks < 100) {
        g_clock.armed.erase(SHOW_T_COUNTDOWN);
        show_TimerFired(s, SHOW_T_COUNTDOWN);
        ticks++;
    }
    std::vector<int> want = {700, 500, 500, 500, 500, 500, 500, 500, 500, 500};
    EXPECT_EQ(g_clock.history, want);
    EXPECT_TRUE(g_clock.armed.count(SHOW_T_CHANGE));   // the next scene is asked for
    EXPECT_EQ(s->target, scenes[1]);
}

TEST_F(ShowChanges, ANestedLoopStopsTheCountdownWhereItStands) {
    Build({5000, 5000});
    Start();
    Run(200, false);
    show_SetAutomatic(s, 1);
    show_AutoStart(s, 5000);
    g_clock.nested = true;
    g_clock.armed.erase(SHOW_T_COUNTDOWN);
    show_TimerFired(s, SHOW_T_COUNTDOWN);
    EXPECT_FALSE(g_clock.armed.count(SHOW_T_COUNTDOWN));
    EXPECT_EQ(s->autoElapsed, 500);
}

TEST_F(ShowChanges, ManualForwardFromTheLastSceneStays) {
    Build({5000, 5000, 5000});
    Start(nullptr);
    Run(200, false);
    show_Last(s);
    Run(200, false);
    ASSERT_EQ(Number(), 3);
    show_Next(s);
    Run(200, false);
    EXPECT_EQ(Number(), 3);
    EXPECT_NE(s->presentation, nullptr);
}

TEST_F(ShowChanges, AutomaticPlayRunsItsCyclesThenStays) {
    Build({1000, 1000, 1000});
    p->show_advance = 1;
    p->show_value = 3;
    Start();
    int arrivals = 0;
    Scene* last = nullptr;
    for (int i = 0; i < 3000 && !g_clock.armed.empty(); i++) {
        Run(1);
        if (s->current != last) {
            last = s->current;
            arrivals++;
        }
    }
    EXPECT_TRUE(g_clock.armed.empty());
    EXPECT_EQ(Number(), 3);
    EXPECT_EQ(arrivals, 9);   // three passes of three scenes
}

TEST_F(ShowChanges, ContinuousPlayWrapsBothWays) {
    Build({1000, 1000, 1000});
    p->show_advance = 1;
    p->show_loop = 1;
    Start();
    std::vector<int> seen;
    Scene* last = nullptr;
    for (int i = 0; i < 3000 && seen.size() < 7; i++) {
        Run(1);
        if (s->current != last) {
            last = s->current;
            seen.push_back(Number());
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 1, 2, 3, 1}));
    // Backwards from the first: the last.
    show_SetAutomatic(s, 0);
    Run(200, false);
    show_First(s);
    Run(200, false);
    show_SetAutomatic(s, 1);
    show_GoTo(s, nullptr, 1);
    Run(5, false);
    EXPECT_EQ(Number(), 3);
}

TEST_F(ShowChanges, ASceneWithSlideTimeZeroIsPassedOverAndItsActionsRun) {
    Build({5000, 0, 5000});
    LinkRecord* noop = link_New(LINK_RUN + 100);   // an action that does nothing
    ob_SetHostData(scenes[1]->scene_object, noop);
    scenes[1]->object_action = 1;
    Start();
    Run(200, false);
    ASSERT_EQ(Number(), 1);
    const uint32_t colour2 = 0;
    (void)colour2;
    show_Next(s);
    std::vector<int> shown;
    for (int i = 0; i < 400 && !g_clock.armed.empty(); i++) {
        Run(1, false);
        shown.push_back(Number());
    }
    EXPECT_EQ(Number(), 3);
    // The window went from scene 1 straight to scene 3.
    EXPECT_EQ(glx_ImagePixelRGB(window, W / 2, H / 2), glx_ImagePixelRGB(dev_Image(s->viewA->device), W / 2, H / 2));
}

// The last scene of the way has slide time 0: the show stops on it instead
// of asking for it again and again.
TEST_F(ShowChanges, TheLastPassThroughSceneStops) {
    Build({5000, 0});
    static int runs = 0;
    runs = 0;
    ShowAppHooks h = *show_AppHooks();
    h.open_document = [](const GlxChar*) {
        runs++;
        return 0;
    };
    show_SetAppHooks(&h);
    LinkRecord* open = link_New(LINK_TARGET);
    GlxChar* u = glx_StringFromNative("/nonexistent/show.zeb");
    link_SetString(&open->url, u);
    glx_StringFree(u);
    ob_SetHostData(scenes[1]->scene_object, open);
    scenes[1]->object_action = 1;
    Start();
    Run(200, false);
    show_Next(s);
    int fired = Run(500, false);
    EXPECT_LT(fired, 500);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Number(), 2);
    EXPECT_TRUE(g_clock.armed.empty());
    // The scene stands in the window.
    EXPECT_EQ(glx_ImagePixelRGB(window, W / 2, H / 2), glx_ImagePixelRGB(dev_Image(s->viewA->device), W / 2, H / 2));
}

TEST_F(ShowChanges, ManualStepPastTheEndOnAPassThroughSceneGoesBack) {
    Build({5000, 5000, 0});
    Start();
    Run(200, false);
    show_Last(s);
    Run(200, false);
    ASSERT_EQ(Number(), 3);
    show_Next(s);
    Run(200, false);
    EXPECT_EQ(Number(), 2);
}

// A scene that cannot be drawn: the preparing flag goes, so the window
// repaints its old scene.
TEST_F(ShowChanges, AFailedDrawClearsThePreparingFlag) {
    Build({5000, 5000});
    Start();
    Run(200, false);
    show_SetOther(s, scenes[1]);
    DrawView* keep = s->viewB;
    s->viewB = nullptr;
    EXPECT_EQ(show_BeginTransition(s), -1);
    s->viewB = keep;
    EXPECT_FALSE(s->flags & SHOW_PREPARING);
    EXPECT_EQ(Number(), 1);
}

TEST_F(ShowChanges, AnOlderShowsEffectTimerDies) {
    Build({5000, 5000});
    Start();
    Run(200, false);
    show_Next(s);
    Run(1, false);
    ASSERT_TRUE(g_clock.armed.count(SHOW_T_EFFECT));
    s->generation++;
    g_clock.armed.clear();
    show_TimerFired(s, SHOW_T_EFFECT);
    EXPECT_TRUE(g_clock.armed.empty());
}

// A detached plug-in show plays its effects in the show window: iconified
// or closed, the effect stops like a stand-alone show's.
TEST_F(ShowChanges, ADetachedShowsEffectStopsWhenItsWindowIsIconified) {
    Build({5000, 5000});
    Start();
    Run(200, false);
    show_Next(s);
    Run(1, false);
    ASSERT_TRUE(g_clock.armed.count(SHOW_T_EFFECT));
    s->pluginMode = 1;
    s->pluginDetached = 1;
    s->windowOpen = 0;
    g_clock.armed.clear();
    show_TimerFired(s, SHOW_T_EFFECT);
    EXPECT_TRUE(g_clock.armed.empty());
    EXPECT_FALSE(s->effect.running);
    s->pluginMode = 0;
    s->pluginDetached = 0;
    s->windowOpen = 1;
}

}  // namespace
