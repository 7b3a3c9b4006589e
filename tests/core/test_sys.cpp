// The shut-down list, debug output, the trace switch and nested loops.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "core/dbg.h"
#include "core/exit.h"
#include "core/loop.h"
#include "kit/glx_event.h"
#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime: whether a block is allocated and not freed.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#endif

namespace {
std::string g_order;
int g_plugin = 1;
GlxPool* g_pool = nullptr;

// Whether a pool's record is still allocated; "?" where the allocator
// cannot be asked (a build without the address sanitizer).
const char* pool_state(GlxPool* pool) {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_ownership(pool) ? "live" : "destroyed";
#else
    (void)pool;
    return "?";
#endif
}
}  // namespace

TEST(ShutdownList, RunsInOrderThenPools) {
    g_order.clear();
    exit_set_plugin_hooks([] { return g_plugin; }, [] { g_order += "exit "; });
    exit_register_last([](void* d) { g_order += (const char*)d; }, (void*)"last ");
    exit_register([](void* d) { g_order += (const char*)d; }, (void*)"first ");
    exit_register([](void* d) -> int { g_order += (const char*)d; return 5; }, (void*)"second ");
    exit_register([](void* d) { g_order += (const char*)d; }, (void*)"third ");
    GlxPool* pool = glx_PoolCreate(16, 8);
    glx_PoolTake(pool);
    Quorin_register_vpool(pool);
    g_pool = pool;
    // The last callback finds the pool still there: pools go after every
    // callback, before the plug-in exit hook.
    exit_register([](void*) { g_order += std::string("pool ") + pool_state(g_pool) + " "; }, nullptr);
    exit_set_plugin_hooks([] { return g_plugin; },
                          [] { g_order += std::string("exit pool ") + pool_state(g_pool); });
    exit_run(-1);                       // plug-in mode: returns
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(g_order, "first second third pool live last exit pool destroyed");
#else
    EXPECT_EQ(g_order, "first second third pool ? last exit pool ?");
#endif
    exit_set_plugin_hooks([] { return g_plugin; }, [] { g_order += "exit "; });
    // The queues are empty afterwards and fresh registration works.
    g_order.clear();
    exit_run(0);
    EXPECT_EQ(g_order, "exit ");
    exit_set_plugin_hooks(nullptr, nullptr);
}

TEST(ShutdownListDeathTest, EndsTheProcessOutsidePluginMode) {
    EXPECT_EXIT({
        exit_set_plugin_hooks(nullptr, nullptr);
        exit_register([](void*) { fprintf(stderr, "cleanup ran\n"); }, nullptr);
        exit_run(3);
    }, ::testing::ExitedWithCode(3), "cleanup ran");
}

TEST(Debug, TraceSwitchAndStreams) {
    EXPECT_EQ(dbg_trace_is_on(), 0) << "tracing starts off";
    dbg_trace_on();
    testing::internal::CaptureStderr();
    EXPECT_EQ(dbg_trace("traced %d\n", 1), 0);
    dbg_trace_off();
    EXPECT_EQ(dbg_trace("hidden %d\n", 2), 0);
    dbg_trace_on();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("traced 1"), std::string::npos);
    EXPECT_EQ(err.find("hidden"), std::string::npos);

    // "stderr" then close closes nothing; a file receives dbg_print.
    dbg_open("stderr");
    EXPECT_NE(dbg_stream(), nullptr);
    dbg_close();
    EXPECT_EQ(dbg_stream(), nullptr);
    std::string path = testing::TempDir() + "kv_dbg.txt";
    dbg_open(path.c_str());
    dbg_print("value %d\n", 42);
    dbg_close();
    dbg_print("after close\n");
    FILE* f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[64] = "";
    fgets(line, sizeof line, f);
    fclose(f);
    EXPECT_STREQ(line, "value 42\n");
    remove(path.c_str());
    // An unwritable path: one message, then nothing.
    testing::internal::CaptureStderr();
    dbg_open("/nonexistent-dir/x/debug.txt");
    dbg_print("lost\n");
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to open /nonexistent-dir/x/debug.txt for debug output"), std::string::npos);
    EXPECT_EQ(dbg_stream(), nullptr);
}

TEST(Loops, DepthAndFlush) {
    static int seen_depth, handled;
    seen_depth = handled = 0;
    EXPECT_EQ(util_loop_depth(), 0);
    // A queued event is handled by the flush, which then returns.
    GlxEvent* e = glx_EventCreate();
    glx_EventSetHandler(e, [](GlxEvent*) {
        handled++;
        seen_depth = util_loop_depth();
        return 1;
    });
    glx_EventPost(e);
    util_flush_events();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(seen_depth, 1);
    EXPECT_EQ(util_loop_depth(), 0);
    // A loop stopped by its own event.
    GlxEvent* stop = glx_EventCreate();
    glx_EventSetHandler(stop, [](GlxEvent* ev) {
        seen_depth = util_loop_depth();
        return util_stop_loop_event(ev);
    });
    glx_EventPost(stop);
    util_run_loop();
    EXPECT_EQ(seen_depth, 1);
    EXPECT_EQ(util_poll_cancel(), 0);
    util_set_stop_hook([] { return 1; });
    EXPECT_EQ(util_poll_cancel(), 1);
    util_set_stop_hook(nullptr);
    // Presses, releases and keys that arrive during the flush are
    // swallowed; other input passes on.
    static int swallowed[4], passed;
    GlxEvent* input = glx_EventCreate();
    glx_EventSetHandler(input, [](GlxEvent*) {
        const int types[4] = {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP, GLX_INPUT_KEY_DOWN, GLX_INPUT_KEY_UP};
        for (int i = 0; i < 4; ++i) {
            GlxInputEvent ev{};
            ev.type = types[i];
            swallowed[i] = glx_EventDeliverInput(nullptr, &ev);
        }
        GlxInputEvent motion{};
        motion.type = GLX_INPUT_MOTION;
        passed = glx_EventDeliverInput(nullptr, &motion);
        return 1;
    });
    glx_EventPost(input);
    util_flush_events();
    for (int v : swallowed) EXPECT_EQ(v, 1);
    EXPECT_EQ(passed, 0);
    GlxInputEvent after{};
    after.type = GLX_INPUT_BUTTON_DOWN;
    EXPECT_EQ(glx_EventDeliverInput(nullptr, &after), 0);   // the filter is gone
    int d = util_screen_depth();
    EXPECT_TRUE(d == 1 || d == 4 || d == 8 || d == 24) << d;
}
