// Event loop tests: nested loops and their depth, timers, client events
// posted from the loop's thread and from another thread, input filters,
// waiting for a window's next input event, and drawing items receiving
// exposure and input; requests to end the process reach the program from
// the loop.
#include <gtest/gtest.h>
#include "common/kv_wait.h"

#include "kit/glx.h"
#include "common/kv_test.h"
#include "kit/glx_ui.h"
#include "kit/glx_filter.h"

#include "kit/glx_signal.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QImage>
#include <QThreadPool>
#include <dirent.h>

namespace {

std::vector<int> g_trace;

void stop_timer(GlxTimer*, void* data) {
    g_trace.push_back(glx_EventLoopDepth() * 10 + *static_cast<int*>(data));
    glx_EventLoopStop();
}

// Outer loop: a timer starts an inner loop; a second timer stops the
// inner one; after it returns the outer loop is stopped.
void start_inner(GlxTimer*, void*) {
    g_trace.push_back(glx_EventLoopDepth() * 10);
    static int two = 2;
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 30 * 1000000L, false, stop_timer, &two);
    glx_TimerStart(t);
    glx_EventLoopRun();   // nested: depth 2
    glx_TimerDestroy(t);
    g_trace.push_back(glx_EventLoopDepth() * 10 + 3);
    glx_EventLoopStop();  // ends the outer loop
}

TEST(KitEvents, NestedLoopsAndTimers) {
    glx_UiStart();
    g_trace.clear();
    EXPECT_EQ(glx_EventLoopDepth(), 0);
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 1000000L, false, start_inner, nullptr);
    glx_TimerStart(t);
    EXPECT_TRUE(glx_TimerIsRunning(t));
    glx_EventLoopRun();
    EXPECT_FALSE(glx_TimerIsRunning(t));   // one-shot
    glx_TimerDestroy(t);
    EXPECT_EQ(glx_EventLoopDepth(), 0);
    EXPECT_EQ(g_trace, (std::vector<int>{10, 22, 13}));
    glx_EventLoopStop();   // no loop: nothing happens
}

int g_idle = 0;
void idle_hook(void*) { ++g_idle; }
void stop_now(GlxTimer*, void*) { glx_EventLoopStop(); }

TEST(KitEvents, IdleHookRunsBeforeTheLoopWaits) {
    glx_UiStart();
    g_idle = 0;
    glx_EventSetIdleHook(idle_hook, nullptr);
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 20 * 1000000L, false, stop_now, nullptr);
    glx_TimerStart(t);
    glx_EventLoopRun();
    glx_EventSetIdleHook(nullptr, nullptr);
    glx_TimerDestroy(t);
    EXPECT_GE(g_idle, 1);
}

int g_count = 0;
void count_and_stop_after_three(GlxTimer*, void*) {
    if (++g_count == 3) glx_EventLoopStop();
}

TEST(KitEvents, RecurrentTimerUntilStopped) {
    glx_UiStart();
    g_count = 0;
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 5 * 1000000L, true, count_and_stop_after_three, nullptr);
    glx_TimerStart(t);
    glx_EventLoopRun();
    EXPECT_TRUE(glx_TimerIsRunning(t));
    glx_TimerStop(t);
    EXPECT_EQ(g_count, 3);
    glx_TimerDestroy(t);
}

int record(GlxEvent* e) {
    int v = *static_cast<int*>(glx_EventGetData(e));
    g_trace.push_back(v);
    if (v < 0) glx_EventLoopStop();
    return 1;
}

TEST(KitEvents, PostedEventsRunInOrder) {
    glx_UiStart();
    g_trace.clear();
    static int values[] = {1, 2, -3};
    for (int& v : values) {
        GlxEvent* e = glx_EventCreate();
        glx_EventSetHandler(e, record);
        glx_EventSetPriority(e, 0);
        glx_EventSetData(e, &v);
        glx_EventPost(e);
    }
    glx_EventLoopRun();
    EXPECT_EQ(g_trace, (std::vector<int>{1, 2, -3}));
}

std::atomic<bool> g_ran_on_loop_thread{false};
GlxThread* g_poster = nullptr;
int from_thread(GlxEvent* e) {
    g_ran_on_loop_thread = !glx_ThreadIsCurrent(g_poster);
    *static_cast<int*>(glx_EventGetData(e)) = 42;
    glx_EventLoopStop();
    return 1;
}
void poster(void* data) {
    GlxEvent* e = glx_EventCreate();
    glx_EventSetHandler(e, from_thread);
    glx_EventSetPriority(e, 254);
    glx_EventSetData(e, data);
    glx_EventPostAsync(e);
    glx_EventWakeUp();
}

TEST(KitEvents, PostFromAnotherThreadWakesTheLoop) {
    glx_UiStart();
    int result = 0;
    g_poster = glx_ThreadCreate(poster, &result);
    ASSERT_NE(g_poster, nullptr);
    glx_EventLoopRun();
    EXPECT_TRUE(glx_ThreadJoin(g_poster, 5000));
    glx_ThreadDestroy(g_poster);
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(g_ran_on_loop_thread);
}

// ---- windows, drawing items and input ----

struct Seen {
    int draws = 0;
    int presses = 0;
    GlxRect exposed{};
    GlxInputEvent last{};
};
Seen g_seen;

void area_draw(GlxDialogItem* item) {
    ++g_seen.draws;
    GlxRect r[8];
    int n = glx_StateClipRects(r, 8);
    glx_RectBoundsOf(r, n, &g_seen.exposed);
    GlxRect own = item->rect;
    glx_StateSetColor(glx_ColorBlack());
    glx_DrawFillRect(own.x, own.y, own.w, own.h);
    glx_StateSetColor(glx_ColorWhite());
    glx_DrawFillRect(own.x + 10, own.y + 10, 1, 1);   // near the item's bottom-left
}
int area_press(GlxDialogItem*, GlxInputEvent* e) {
    ++g_seen.presses;
    g_seen.last = *e;
    return 1;
}
int swallow_keys(const GlxInputEvent* e, void*) { return e->type == GLX_INPUT_KEY_DOWN; }

class Area : public ::testing::Test {
protected:
    void SetUp() override {
        glx_UiStart();
        g_seen = Seen{};
        cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
        glx_ClassSet<GLX_M_DRAW, area_draw>(cls);
        glx_ClassSet<GLX_M_BUTTON_DOWN, area_press>(cls);
        glx_ClassSet<GLX_M_KEY_DOWN, area_press>(cls);
        GlxRect r = glx_RectMake(50, 50, 200, 100);
        dialog = glx_DialogCreate(&r, "area");
        GlxRect ar = glx_RectMake(20, 10, 100, 60);
        area = glx_ItemCreate(cls, glx_InternTag("AREA"), &ar);
        glx_DialogAddItem(dialog, area);
    }
    void TearDown() override { glx_ObjectDestroy(&dialog->window.object); }
    GlxClass* cls = nullptr;
    GlxDialog* dialog = nullptr;
    GlxDialogItem* area = nullptr;
};

TEST_F(Area, ExposureDrawsThroughTheKitsPortInWindowCoordinates) {
    GlxImage* shot = glx_WindowSnapshot(&dialog->window);
    ASSERT_NE(shot, nullptr);
    EXPECT_GE(g_seen.draws, 1);
    EXPECT_EQ(g_seen.exposed.x, 20);
    EXPECT_EQ(g_seen.exposed.y, 10);
    EXPECT_EQ(g_seen.exposed.w, 100);
    GlxRect wr;
    glx_ItemGetWindowRect(area, &wr);
    EXPECT_EQ(wr.x, 20);
    EXPECT_EQ(shot->width, 200);
    // The snapshot counts rows from the bottom like every kit image.
    EXPECT_EQ(glx_ImagePixelRGB(shot, 21, 11), 0u);
    EXPECT_EQ(glx_ImagePixelRGB(shot, 30, 20), 0xffffffu);
    EXPECT_NE(glx_ImagePixelRGB(shot, 5, 5), 0u);   // outside the item
    glx_ImageDestroy(shot);
    // The backing image holds the same.
    GlxImage* backing = glx_ItemBackingImage(area);
    ASSERT_NE(backing, nullptr);
    EXPECT_EQ(glx_ImagePixelRGB(backing, 30, 20), 0xffffffu);
}

// The backing image follows the window's size and keeps its picture under
// the window's top edge (rows counted from the bottom move by the change
// of height); new parts are white.
TEST_F(Area, BackingImageFollowsTheWindowAndKeepsItsPicture) {
    GlxImage* b = glx_ItemBackingImage(area);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 200);
    EXPECT_EQ(b->height, 100);
    auto pattern = [](int x, int y) { return uint32_t(x * 7919 + y * 104729) & 0xffffffu; };
    for (int y = 0; y < b->height; y++)
        for (int x = 0; x < b->width; x++) glx_ImageSetPixel(b, x, y, pattern(x, y));
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{260, 80}, {150, 120}, {150, 120}, {300, 40}};
    // What each pixel of the first picture became: its place, or gone.
    int shift = 0, kept_w = 200, kept_from = 0;
    for (const Size& z : sizes) {
        SCOPED_TRACE(z.w * 1000 + z.h);
        int old_h = glx_ItemBackingImage(area)->height;
        GlxRect r = glx_RectMake(50, 50, z.w, z.h);
        glx_WindowSetRect(&dialog->window, &r);
        GlxImage* a = glx_ItemBackingImage(area);
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->width, z.w);
        ASSERT_EQ(a->height, z.h);
        shift += z.h - old_h;
        kept_w = std::min(kept_w, z.w);
        // Rows that fell off the bottom are gone for good.
        kept_from = std::max(kept_from, -shift);
        for (int y = 0; y < z.h; y++)
            for (int x = 0; x < z.w; x++) {
                int sy = y - shift;
                bool kept = x < kept_w && sy >= kept_from && sy < 100;
                uint32_t want = kept ? pattern(x, sy) : 0xffffffu;
                ASSERT_EQ(glx_ImagePixelRGB(a, x, y), want) << x << "," << y;
            }
    }
}

// A port opened on an item and held (saved as the current port by a
// drawing that opens another item) stays good when the window grows and
// its backing image is replaced: what is drawn through it lands on the
// new picture.
TEST_F(Area, APortHeldAcrossAGrowingWindowDrawsOnTheNewPicture) {
    auto open = glx_ObjectMethod<GLX_M_OPEN_PORT>(&area->object);
    ASSERT_TRUE(open);
    GlxPort* before = glx_PortCurrent();
    open(area);
    GlxPort* held = glx_PortCurrent();
    ASSERT_NE(held, nullptr);
    GlxRect r = glx_RectMake(50, 50, 320, 180);
    glx_WindowSetRect(&dialog->window, &r);
    open(area);                       // the window's new picture
    glx_PortSetCurrent(held);         // a drawing that saved it puts it back
    GlxRect wr;
    glx_ItemGetWindowRect(area, &wr);
    glx_StateSetColor(glx_ColorBlack());
    glx_DrawFillRect(wr.x + 40, wr.y + 30, 4, 4);
    glx_DrawFlush();
    glx_PortSetCurrent(before);
    GlxImage* b = glx_ItemBackingImage(area);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->width, 320);
    EXPECT_EQ(glx_ImagePixelRGB(b, wr.x + 41, wr.y + 31), 0u);
}

// A window kept for the program's life (the show's window is made once
// and only hidden when a show ends) keeps the port drawn through on its
// picture to the end: the program ends with nothing leaked.  (In a
// process of its own, started afresh, ended through the kit's exit.)
TEST(KitPorts, APortOnAWindowKeptToTheEndIsNotLeaked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The painter's own block (the host library's) points back into the
    // port: the leak checker's list of the host's blocks to pass over would
    // take a lost port along, so the child checks without that line.
    std::string supp = kvt::ScratchPath("ports.supp");
    if (FILE* f = std::fopen(supp.c_str(), "w")) {
        std::fputs("leak:libfontconfig\nleak:libQt6Core\nleak:libdbus-1\nleak:libglib-2.0\n", f);
        std::fclose(f);
    }
    const char* was = std::getenv("LSAN_OPTIONS");
    std::string saved = was ? was : "";
    setenv("LSAN_OPTIONS", ("suppressions=" + supp).c_str(), 1);
    EXPECT_EXIT(
        {
            glx_UiStart();
            GlxRect r = glx_RectMake(50, 50, 200, 100);
            GlxDialog* kept = glx_DialogCreate(&r, "kept");
            GlxRect ar = glx_RectMake(20, 10, 100, 60);
            GlxDialogItem* item = glx_ItemCreate(glx_DialogItemClass, glx_InternTag("AREA"), &ar);
            glx_DialogAddItem(kept, item);
            glx_DialogOpen(kept);
            GlxPort* before = glx_PortCurrent();
            glx_ObjectMethod<GLX_M_OPEN_PORT>(&item->object)(item);
            glx_StateSave();
            glx_StateSetColor(glx_ColorBlack());
            glx_DrawFillRect(25, 15, 4, 4);
            glx_DrawFlush();
            glx_PortSetCurrent(before);
            glx_DialogClose(kept);
            glx_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    if (was) setenv("LSAN_OPTIONS", saved.c_str(), 1);
    else unsetenv("LSAN_OPTIONS");
}

TEST_F(Area, InputReachesItemsThroughFiltersAndWaits) {
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_DOWN;
    e.x = 25;   // window coordinates: inside the item
    e.y = 15;
    e.click_count = 1;
    EXPECT_EQ(glx_EventDeliverInput(&dialog->window, &e), 1);
    EXPECT_EQ(g_seen.presses, 1);
    EXPECT_EQ(g_seen.last.item, area);
    EXPECT_EQ(g_seen.last.x, 5);   // item coordinates
    EXPECT_EQ(g_seen.last.y, 5);

    glx_EventPushInputFilter(swallow_keys, nullptr);
    GlxInputEvent k{};
    k.type = GLX_INPUT_KEY_DOWN;
    k.item = area;
    k.key = GLX_KEY_F1;
    EXPECT_EQ(glx_EventDeliverInput(&dialog->window, &k), 1);
    EXPECT_EQ(g_seen.presses, 1);   // swallowed
    glx_EventPopInputFilter();
    glx_EventDeliverInput(&dialog->window, &k);
    EXPECT_EQ(g_seen.presses, 2);
    EXPECT_EQ(g_seen.last.key, GLX_KEY_F1);

    // A wait takes the next event of the window; a timer delivers it.
    GlxTimer* t = glx_TimerCreate();
    static GlxDialog* d;
    d = dialog;
    glx_TimerInit(t, 0, 10 * 1000000L, false,
                  [](GlxTimer*, void*) {
                      GlxInputEvent m{};
                      m.type = GLX_INPUT_MOTION;
                      m.x = 30;
                      m.y = 30;
                      glx_EventDeliverInput(&d->window, &m);
                  },
                  nullptr);
    glx_TimerStart(t);
    GlxInputEvent got{};
    ASSERT_EQ(glx_WindowNextInput(&dialog->window, &got, 2000), 0);
    EXPECT_EQ(got.type, GLX_INPUT_MOTION);
    EXPECT_EQ(got.item, area);
    EXPECT_EQ(g_seen.presses, 2);   // the wait took it
    EXPECT_EQ(glx_WindowNextInput(&dialog->window, &got, 20), -1);   // nothing: timeout
    glx_TimerDestroy(t);
}

// Keys typed while a filter holds them (pending events flushed during a
// resize, a repaint, the status line) are kept, not dropped, and reach the
// area once the filter is popped, in the order they were typed: those
// typed after the pop, before the held ones went out, wait behind them.
// A filter pushed again while they go out holds the rest again.
std::string g_typed;
int record_key(GlxDialogItem*, GlxInputEvent* e) {
    g_typed += char(e->key);
    return 1;
}
int hold_keys(const GlxInputEvent* e, void*) {
    return e->type == GLX_INPUT_KEY_DOWN || e->type == GLX_INPUT_KEY_UP ? GLX_FILTER_HOLD : GLX_FILTER_PASS;
}
int push_hold_at_c(GlxDialogItem* item, GlxInputEvent* e) {
    record_key(item, e);
    if (e->key == 'c') glx_EventPushInputFilter(hold_keys, nullptr);
    return 1;
}

TEST_F(Area, KeysHeldByAFilterArriveInTheirOrderAfterIt) {
    glx_ClassSet<GLX_M_KEY_DOWN, record_key>(cls);
    glx_DialogOpen(dialog);
    glx_EventProcessPending();
    g_typed.clear();
    auto type = [&](char c) {
        GlxInputEvent k{};
        k.type = GLX_INPUT_KEY_DOWN;
        k.x = 25;
        k.y = 15;
        k.key = c;
        glx_WindowSimulateInput(&dialog->window, &k);
    };
    type('a');
    glx_EventPushInputFilter(hold_keys, nullptr);
    for (char c : std::string("bcd")) type(c);
    EXPECT_EQ(g_typed, "a");                    // held, not dropped
    glx_EventPopInputFilter();
    type('e');                                  // typed before the held keys went out
    EXPECT_EQ(g_typed, "a");
    ASSERT_TRUE(kvt::RunLoopUntil("the held keys reach the area", [] { return g_typed.size() >= 5; }));
    EXPECT_EQ(g_typed, "abcde");

    // The third key's handler pushes a holding filter: the keys after it
    // wait again, and come once it is popped.
    glx_ClassSet<GLX_M_KEY_DOWN, push_hold_at_c>(cls);
    g_typed.clear();
    glx_EventPushInputFilter(hold_keys, nullptr);
    for (char c : std::string("abcdef")) type(c);
    glx_EventPopInputFilter();
    ASSERT_TRUE(kvt::RunLoopUntil("the keys up to the one that holds again", [] { return g_typed.size() >= 3; }));
    glx_EventProcessPending();
    EXPECT_EQ(g_typed, "abc");
    glx_EventPopInputFilter();
    ASSERT_TRUE(kvt::RunLoopUntil("the rest of the keys", [] { return g_typed.size() >= 6; }));
    EXPECT_EQ(g_typed, "abcdef");
    glx_ClassSet<GLX_M_KEY_DOWN, area_press>(cls);
}

// The host's own events, sent through the widgets: translation of
// positions (y up), click counts, modifiers and key codes.
TEST_F(Area, HostInputIsTranslatedForItems) {
    glx_DialogOpen(dialog);
    glx_EventProcessPending();
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_DOWN;
    e.x = 25;
    e.y = 15;
    e.modifiers = GLX_MOD_SHIFT;
    ASSERT_EQ(glx_WindowSimulateInput(&dialog->window, &e), 1);
    ASSERT_EQ(g_seen.presses, 1);
    EXPECT_EQ(g_seen.last.x, 5);
    EXPECT_EQ(g_seen.last.y, 5);
    EXPECT_EQ(g_seen.last.modifiers, GLX_MOD_SHIFT);
    EXPECT_EQ(g_seen.last.click_count, 1);
    EXPECT_EQ(g_seen.last.button, 0);
    glx_WindowSimulateInput(&dialog->window, &e);   // again at once: a double click
    EXPECT_EQ(g_seen.last.click_count, 2);
    struct Case {
        int key;
    } keys[] = {{GLX_KEY_F1}, {'a'}, {GLX_KEY_PAGE_UP}, {GLX_KEY_KP_0 + 7}, {GLX_KEY_DELETE}};
    for (const Case& k : keys) {
        GlxInputEvent ke{};
        ke.type = GLX_INPUT_KEY_DOWN;
        ke.x = 25;
        ke.y = 15;
        ke.key = k.key;
        glx_WindowSimulateInput(&dialog->window, &ke);
        EXPECT_EQ(g_seen.last.key, k.key);
        EXPECT_EQ(g_seen.last.type, GLX_INPUT_KEY_DOWN);
    }
}

// Tab and Shift+Tab pressed over an area: the host's focus chain takes
// them from an area that does not ask for them; one that takes Tab gets
// both as keys, Shift kept, and the focus stays on it.
TEST_F(Area, TabReachesOnlyAnAreaThatTakesIt) {
    GlxRect br = glx_RectMake(150, 10, 40, 20);
    GlxDialogItem* other = glx_ItemCreate(cls, glx_InternTag("OTHER"), &br);
    glx_DialogAddItem(dialog, other);
    glx_DialogOpen(dialog);
    glx_EventProcessPending();
    auto press = [&](int host_key, int mods) {
        GlxInputEvent ke{};
        ke.type = GLX_INPUT_KEY_DOWN;
        ke.x = 25;
        ke.y = 15;
        ke.key = host_key;
        ke.modifiers = mods;
        glx_ItemSetFocus(area);
        g_seen.presses = 0;
        glx_WindowSimulateInput(&dialog->window, &ke);
        glx_EventProcessPending();
    };
    press(GLX_KEY_TAB, 0);
    EXPECT_EQ(g_seen.presses, 0) << "the focus chain took Tab";
    area->flags |= GLX_ITEM_TAKES_TAB;
    for (int mods : {0, int(GLX_MOD_SHIFT)}) {
        press(GLX_KEY_TAB, mods);
        EXPECT_EQ(g_seen.presses, 1);
        EXPECT_EQ(g_seen.last.key, GLX_KEY_TAB);
        EXPECT_EQ(g_seen.last.modifiers, mods);
        EXPECT_EQ(g_seen.last.item, area);
    }
}

int g_window_motions = 0;
GlxInputEvent g_window_last{};
int window_motion(GlxObject*, GlxInputEvent* e) {
    ++g_window_motions;
    g_window_last = *e;
    return 0;
}

TEST(KitWindows, WindowClassesHearTheInputOfTheirWidgets) {
    glx_UiStart();
    GlxClass* cls = glx_ClassCreateSubclass(glx_DialogClass, glx_DialogClass->class_size);
    glx_ClassSet<GLX_M_MOTION, window_motion>(cls);
    GlxDialog* d = reinterpret_cast<GlxDialog*>(glx_ObjectCreate(cls));
    GlxRect r = glx_RectMake(0, 0, 200, 100);
    glx_WindowSetRect(&d->window, &r);
    GlxRect br = glx_RectMake(100, 10, 80, 30);
    GlxDialogItem* button = glx_ItemCreate(glx_ButtonClass, glx_InternTag("B"), &br);
    glx_DialogAddItem(d, button);
    glx_DialogOpen(d);
    glx_EventProcessPending();
    GlxInputEvent e{};
    e.type = GLX_INPUT_MOTION;
    e.x = 120;
    e.y = 20;
    glx_WindowSimulateInput(&d->window, &e);
    ASSERT_GE(g_window_motions, 1);
    EXPECT_EQ(g_window_last.x, 120);   // window coordinates
    EXPECT_EQ(g_window_last.y, 20);
    EXPECT_EQ(g_window_last.item, button);
    glx_ObjectDestroy(&d->window.object);
}

// A filter that takes presses and releases (the program's flush while a
// save or a transfer runs) takes them from a button too: its command does
// not run until the filter is gone.
int g_button_commands = 0;
int swallow_presses(const GlxInputEvent* e, void*) {
    return e->type == GLX_INPUT_BUTTON_DOWN || e->type == GLX_INPUT_BUTTON_UP;
}

TEST(KitWindows, InputFiltersTakeTheClicksOfButtonsToo) {
    glx_UiStart();
    GlxDialog* d = glx_DialogCreate(nullptr, "buttons");
    GlxRect r = glx_RectMake(0, 0, 200, 100);
    glx_WindowSetRect(&d->window, &r);
    GlxRect br = glx_RectMake(100, 10, 80, 30);
    GlxDialogItem* button = glx_ItemCreate(glx_ButtonClass, glx_InternTag("FILTERED_B"), &br);
    glx_DialogAddItem(d, button);
    glx_DialogSetCommandHook(
        d, [](GlxObject*, GlxTag, void*, void*) { return ++g_button_commands, 1; }, nullptr);
    glx_DialogOpen(d);
    glx_EventProcessPending();
    auto click = [&] {
        GlxInputEvent e{};
        e.x = 140;
        e.y = 25;
        e.type = GLX_INPUT_BUTTON_DOWN;
        glx_WindowSimulateInput(&d->window, &e);
        e.type = GLX_INPUT_BUTTON_UP;
        glx_WindowSimulateInput(&d->window, &e);
        glx_EventProcessPending();
    };
    click();
    ASSERT_EQ(g_button_commands, 1);
    glx_EventPushInputFilter(swallow_presses, nullptr);
    click();
    EXPECT_EQ(g_button_commands, 1) << "the filter took the click";
    glx_EventPopInputFilter();
    click();
    EXPECT_EQ(g_button_commands, 2);
    glx_ObjectDestroy(&d->window.object);
}

TEST_F(Area, ColourAttributesAndBorders) {
    EXPECT_EQ(glx_ItemGetColor(area, GLX_ITEM_COLOR_BACKGROUND), glx_ColorWhite());
    EXPECT_EQ(glx_ColorToRGB24(glx_ItemGetColor(area, GLX_ITEM_COLOR_SHADOW)), 0x808080u);
    glx_ItemSetColor(area, GLX_ITEM_COLOR_FOREGROUND, glx_ColorWhite());
    EXPECT_EQ(glx_ItemGetColor(area, GLX_ITEM_COLOR_FOREGROUND), glx_ColorWhite());
    GlxImage* img = glx_ImageCreate(10, 10, 24);
    glx_CallImageDriver(img);
    GlxRect r = glx_RectMake(0, 0, 10, 10);
    glx_ItemDrawBorder(&r, glx_ColorWhite(), glx_ColorBlack(), glx_ItemGetColor(area, GLX_ITEM_COLOR_SHADOW));
    EXPECT_EQ(glx_ImagePixelRGB(img, 5, 0), 0u);          // bottom: shadow
    EXPECT_EQ(glx_ImagePixelRGB(img, 5, 9), 0xffffffu);   // top: light
    EXPECT_EQ(glx_ImagePixelRGB(img, 5, 5), 0x808080u);   // inside: fill
    glx_PortSetCurrent(nullptr);
    glx_ImageDestroy(img);
}

TEST(KitWindows, PlacementAgainstARectangle) {
    glx_UiStart();
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    GlxRect r = glx_RectMake(0, 0, 100, 50);
    GlxWindow* w = glx_WindowCreate(&r, "placed");
    GlxRect anchor = glx_RectMake(200, 300, 40, 20);
    glx_WindowPlace(w, &anchor, GLX_PLACE_START, GLX_PLACE_AFTER);   // just below, left edges aligned
    EXPECT_EQ(w->rect.x, 200);
    EXPECT_EQ(w->rect.y, 250);
    glx_WindowPlace(w, nullptr, GLX_PLACE_CENTER, GLX_PLACE_CENTER);
    EXPECT_EQ(w->rect.x, sw / 2 - 50);
    GlxRect corner = glx_RectMake(sw - 10, 5, 10, 10);
    glx_WindowPlace(w, &corner, GLX_PLACE_AFTER, GLX_PLACE_AFTER);   // moved back into the screen
    EXPECT_EQ(w->rect.x, sw - 100);
    EXPECT_EQ(w->rect.y, 0);
    glx_ObjectDestroy(&w->object);
}

// A window of its own opens inside the screen's work area, moved, not
// resized; a notice's default button is pressed by Return as by a click.
TEST(KitWindows, OpensInsideTheWorkAreaAndReturnPressesANoticesDefault) {
    glx_UiStart();
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    struct Case {
        GlxRect at;
        int x, y;   // where it opens
    } cases[] = {
        {glx_RectMake(30, 40, 200, 100), 30, 40},            // inside: stays
        {glx_RectMake(-50, -100, 200, 100), 0, 0},           // past the bottom-left corner
        {glx_RectMake(sw - 20, sh - 10, 200, 100), sw - 200, sh - 100},   // past the top-right one
    };
    for (const Case& c : cases) {
        GlxWindow* w = glx_WindowCreate(&c.at, "placed");
        glx_WindowOpen(w);
        EXPECT_EQ(w->rect.x, c.x);
        EXPECT_EQ(w->rect.y, c.y);
        EXPECT_EQ(w->rect.w, 200);
        EXPECT_EQ(w->rect.h, 100);
        glx_WindowClose(w);
        glx_ObjectDestroy(&w->object);
    }
    static int answers[4];
    GlxNotice* n = glx_NoticeCreate();
    glx_NoticeSetText(n, u"Quit?");
    for (bool answering : {false, true}) {
        answers[0] = answers[1] = answers[2] = answers[3] = 0;
        glx_NoticeSetAnswering(n, answering, true);
        glx_NoticeSetHooks(
            n, [](GlxNotice*, GlxInputEvent*) { return ++answers[0]; }, [](GlxNotice*, GlxInputEvent*) { return ++answers[1]; },
            [](GlxNotice*, GlxInputEvent*) { return ++answers[2]; }, [](GlxNotice*, GlxInputEvent*) { return ++answers[3]; });
        glx_NoticeOpen(n);
        GlxInputEvent e{};
        e.type = GLX_INPUT_KEY_DOWN;
        e.key = GLX_KEY_RETURN;
        e.window = &n->dialog.window;
        glx_WindowSimulateInput(&n->dialog.window, &e);
        EXPECT_FALSE(n->dialog.window.is_open);
        EXPECT_EQ(answers[answering ? 1 : 0], 1) << "answering " << answering;
        EXPECT_EQ(answers[0] + answers[1] + answers[2] + answers[3], 1);
    }
    glx_ObjectDestroy(&n->dialog.window.object);
}

TEST_F(Area, CursorsAndBusyState) {
    GlxCursor* cross = glx_CursorCreate(GLX_CURSOR_CROSS);
    EXPECT_EQ(glx_ItemGetCursor(area), nullptr);
    glx_ItemSetCursor(area, cross);
    EXPECT_EQ(glx_ItemGetCursor(area), cross);
    EXPECT_EQ(glx_CursorShape(cross), GLX_CURSOR_CROSS);
    EXPECT_FALSE(glx_CursorIsBusy());
    glx_CursorBusyOn();
    glx_CursorBusyOn();
    glx_CursorBusyOff();
    EXPECT_TRUE(glx_CursorIsBusy());
    glx_CursorBusyOff();
    EXPECT_FALSE(glx_CursorIsBusy());
    glx_CursorBusyOff();   // unbalanced: ignored
    glx_ItemSetCursor(area, nullptr);
    glx_CursorDestroy(cross);
}

TEST(KitWindows, MultiDocumentContainerTilesAndCascades) {
    glx_UiStart();
    GlxRect r = glx_RectMake(0, 0, 400, 300);
    GlxWindow* mdi = glx_MdiCreate(&r, "main");
    GlxRect cr = glx_RectMake(0, 0, 100, 80);
    GlxWindow* a = glx_WindowCreate(&cr, "a");
    GlxWindow* b = glx_WindowCreate(&cr, "b");
    glx_MdiAddWindow(mdi, a);
    glx_MdiAddWindow(mdi, b);
    glx_WindowOpen(mdi);
    glx_WindowOpen(a);
    glx_WindowOpen(b);
    EXPECT_EQ(glx_MdiCount(mdi), 2);
    glx_MdiTile(mdi);
    glx_MdiCascade(mdi);
    EXPECT_EQ(a->parent, mdi);
    glx_WindowSetFlags(b, GLX_WINDOW_STAY_ON_TOP);
    EXPECT_EQ(glx_WindowGetFlags(b), (unsigned)GLX_WINDOW_STAY_ON_TOP);
    glx_WindowSetTitleNative(a, "renamed");
    EXPECT_EQ(std::u16string(glx_WindowGetTitle(a)), u"renamed");
    glx_WindowRaise(a);
    glx_WindowClose(a);
    EXPECT_FALSE(glx_WindowIsOpen(a));
    glx_ObjectDestroy(&a->object);
    glx_ObjectDestroy(&b->object);
    glx_ObjectDestroy(&mdi->object);
}

TEST(KitWindows, ContainerChildrenKeepTheirSize) {
    glx_UiStart();
    GlxRect r = glx_RectMake(0, 0, 600, 400);
    GlxWindow* mdi = glx_MdiCreate(&r, "main");
    GlxRect cr = glx_RectMake(10, 10, 300, 200);
    GlxWindow* a = glx_WindowCreate(&cr, "a");
    glx_MdiAddWindow(mdi, a);
    glx_WindowOpen(mdi);
    glx_WindowOpen(a);
    glx_EventProcessPending();
    EXPECT_EQ(a->rect.w, 300);
    EXPECT_EQ(a->rect.h, 200);
    cr.w = 250;
    cr.h = 150;
    glx_WindowSetRect(a, &cr);
    glx_EventProcessPending();
    EXPECT_EQ(a->rect.w, 250);
    EXPECT_EQ(a->rect.h, 150);
    glx_ObjectDestroy(&a->object);
    glx_ObjectDestroy(&mdi->object);
}

// A rectangle in a window's coordinates, on the screen: a top-level window
// adds its own place; a window inside a container adds the container's and
// its own place inside it (so two children at different places in one
// container give screen places a known distance apart), not its own place
// counted from the screen's corner.
TEST(KitWindows, RectanglesMapToTheScreenThroughContainers) {
    glx_UiStart();
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    GlxRect wr = glx_RectMake(100, 200, 300, 150);
    GlxWindow* top = glx_WindowCreate(&wr, "top");
    glx_WindowOpen(top);
    glx_EventProcessPending();
    GlxRect in = glx_RectMake(10, 20, 30, 40), out{};
    glx_WindowRectToScreen(top, &in, &out);
    // The window's place is its frame's; its content lies within a few
    // pixels of border.
    EXPECT_NEAR(out.x, 110, 8);
    EXPECT_NEAR(out.y, 220, 8);
    EXPECT_EQ(out.w, 30);
    EXPECT_EQ(out.h, 40);

    GlxRect r = glx_RectMake(50, 60, 600, 400);
    GlxWindow* mdi = glx_MdiCreate(&r, "main");
    GlxRect ar = glx_RectMake(10, 10, 200, 150), br = glx_RectMake(120, 90, 200, 150);
    GlxWindow* a = glx_WindowCreate(&ar, "a");
    GlxWindow* b = glx_WindowCreate(&br, "b");
    glx_MdiAddWindow(mdi, a);
    glx_MdiAddWindow(mdi, b);
    glx_WindowOpen(mdi);
    glx_WindowOpen(a);
    glx_WindowOpen(b);
    glx_WindowSetRect(a, &ar);
    glx_WindowSetRect(b, &br);
    glx_EventProcessPending();
    GlxRect sa{}, sb{};
    glx_WindowRectToScreen(a, &in, &sa);
    glx_WindowRectToScreen(b, &in, &sb);
    EXPECT_EQ(sb.x - sa.x, b->rect.x - a->rect.x);
    EXPECT_EQ(sb.y - sa.y, b->rect.y - a->rect.y);
    // Inside the container's own rectangle on the screen, not at the
    // child's place counted from the screen's corner.
    EXPECT_GE(sa.x, 50 + 10 + 10);
    EXPECT_GE(sa.y, 60 + 20);
    EXPECT_LE(sa.x + sa.w, 50 + 600);
    EXPECT_LE(sa.y + sa.h, 60 + 400);
    glx_ObjectDestroy(&a->object);
    glx_ObjectDestroy(&b->object);
    glx_ObjectDestroy(&mdi->object);
    glx_ObjectDestroy(&top->object);
}

// A close hook that destroys its window, as closing a presentation does.
int g_close_calls = 0;
int destroy_on_close(GlxWindow* w, void*) {
    ++g_close_calls;
    glx_ObjectDestroy(&w->object);
    return 1;
}
int refuse_close(GlxWindow*, void*) {
    ++g_close_calls;
    return 0;
}
// Runs the loop once so that widgets left for later are gone.
void settle() { kvt::SettleLoop(); }

TEST(KitWindows, CloseBoxMayDestroyTheWindow) {
    glx_UiStart();
    GlxRect r = glx_RectMake(0, 0, 600, 400);
    GlxWindow* mdi = glx_MdiCreate(&r, "main");
    GlxRect cr = glx_RectMake(10, 10, 200, 100);
    for (bool in_container : {true, false}) {
        SCOPED_TRACE(in_container ? "container child" : "top-level window");
        g_close_calls = 0;
        GlxWindow* keep = glx_WindowCreate(&cr, "kept");
        GlxWindow* gone = glx_WindowCreate(&cr, "gone");
        if (in_container) {
            glx_MdiAddWindow(mdi, keep);
            glx_MdiAddWindow(mdi, gone);
            glx_WindowOpen(mdi);
        }
        glx_WindowSetCloseHook(keep, refuse_close, nullptr);
        glx_WindowSetCloseHook(gone, destroy_on_close, nullptr);
        glx_WindowOpen(keep);
        glx_WindowOpen(gone);
        EXPECT_EQ(glx_WindowRequestClose(keep), 0);
        EXPECT_TRUE(glx_WindowIsOpen(keep));
        EXPECT_EQ(glx_WindowRequestClose(gone), 1);
        EXPECT_EQ(g_close_calls, 2);
        settle();
        if (in_container) {
            EXPECT_EQ(glx_MdiCount(mdi), 1);
        }
        glx_ObjectDestroy(&keep->object);
    }
    glx_ObjectDestroy(&mdi->object);
}

// A window class of its own: it draws the window itself and hears the
// window's configuration changes.
int g_configured = 0;
void window_paint(GlxObject* o) {
    GlxWindow* w = reinterpret_cast<GlxWindow*>(o);
    GlxColor* c = glx_ColorCreate();
    glx_ColorSetRGB(c, 0, 0, 65535);
    glx_StateSetColor(glx_ColorShared(c));
    glx_ColorFree(c);
    glx_DrawFillRect(0, 0, w->rect.w, w->rect.h / 2);   // the lower half
}
int window_configured(GlxObject*, GlxInputEvent* e) {
    if (e->type == GLX_INPUT_RESIZE && (e->detail & 2)) ++g_configured;
    return 1;
}

TEST(KitWindows, WindowClassDrawsAndHearsConfiguration) {
    glx_UiStart();
    GlxClass* cls = glx_ClassCreateSubclass(glx_WindowClass, glx_WindowClass->class_size);
    glx_ClassSet<GLX_M_DRAW, window_paint>(cls);
    glx_ClassSet<GLX_M_WINDOW_EVENT, window_configured>(cls);
    GlxWindow* w = reinterpret_cast<GlxWindow*>(glx_ObjectCreate(cls));
    GlxRect r = glx_RectMake(10, 10, 60, 40);
    glx_WindowSetRect(w, &r);
    glx_WindowOpen(w);
    glx_EventProcessPending();
    g_configured = 0;
    r.w = 80;
    glx_WindowSetRect(w, &r);
    glx_EventProcessPending();
    EXPECT_GE(g_configured, 1);
    EXPECT_EQ(w->rect.w, 80);
    GlxImage* shot = glx_WindowSnapshot(w);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(glx_ImagePixelRGB(shot, 5, 5), 0x0000ffu);
    EXPECT_NE(glx_ImagePixelRGB(shot, 5, 35), 0x0000ffu);
    glx_ImageDestroy(shot);
    glx_ObjectDestroy(&w->object);
}

TEST(KitWindows, InputMethodFollowsTheCaretItem) {
    glx_UiStart();
    GlxInput* in = reinterpret_cast<GlxInput*>(glx_ObjectCreate(glx_InputClass));
    GlxDialogItem* item = glx_ItemCreate(glx_DialogItemClass, glx_InternTag("TEXT_AREA"), nullptr);
    glx_InputOpen(in);
    glx_InputSetWindow(in, item);
    glx_InputFocusIn(in);
    EXPECT_TRUE(in->focused);
    glx_InputFocusOut(in);
    EXPECT_FALSE(in->focused);
    glx_InputClose(in);
    EXPECT_EQ(in->item, nullptr);
    glx_ObjectDestroy(&in->object);
    glx_ObjectDestroy(&item->object);
}

// A request to end (SIGTERM, SIGHUP, SIGINT) reaches the program's handler
// from the loop whoever sent it, even the process itself; before the loop
// runs, or as a second signal while the handler works, it ends the process
// at once with its status.
struct EndCase {
    int sig;
    int when;       // 0 in the loop, 1 before the loop, 2 in the loop and again in the handler
    int status;     // the child's exit status
};
EndCase g_end_case;

void end_handler(int sig) {
    if (g_end_case.when == 2) {
        raise(SIGTERM);
        _exit(1);                                   // the second signal did not end it
    }
    _exit(glx_EventLoopDepth() > 0 && sig == g_end_case.sig && glx_SignalPending() == sig ? 50 : 2);
}

TEST(KitEvents, RequestsToEndReachTheProgramFromTheLoop) {
    const EndCase cases[] = {
        {SIGTERM, 0, 50}, {SIGHUP, 0, 50}, {SIGINT, 0, 50},
        {SIGINT, 1, 128 + SIGINT}, {SIGHUP, 2, 128 + SIGTERM},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.sig) + " when " + std::to_string(c.when));
        g_end_case = c;
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            alarm(kvt::ScaledSeconds(60));
            for (int sig : {SIGTERM, SIGHUP, SIGINT})
                if (glx_SignalWatchRequest(sig, 128 + sig) != 0) _exit(3);
            glx_SignalSetHandler(end_handler);
            if (g_end_case.when == 1) raise(g_end_case.sig);
            GlxTimer* t = glx_TimerCreate();
            glx_TimerInit(t, 0, 20 * 1000000L, false, [](GlxTimer*, void*) { raise(g_end_case.sig); }, nullptr);
            glx_TimerStart(t);
            glx_EventLoopRun();
            _exit(4);
        }
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
        EXPECT_EQ(WEXITSTATUS(st), c.status);
    }
}

}  // namespace

// A process that used Qt's image workers forks a child (a test's program
// run, a print command) and the child converts an image too: it must not
// wait for workers that only its parent has.
TEST(KitEvents, AChildMadeAfterImageWorkConvertsImagesToo) {
    glx_UiStart();
    auto convert = [] {
        QImage big(1600, 1600, QImage::Format_RGB32);
        big.fill(0x336699);
        return big.convertToFormat(QImage::Format_RGB888).pixel(5, 5) == big.pixel(5, 5);
    };
    ASSERT_TRUE(convert());
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(kvt::ScaledSeconds(60));
        _exit(convert() ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st)) << "the child was ended by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

namespace {
int threads_of_process() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}
}  // namespace

// A process that used Qt's image workers ends with no worker left when
// the exit handlers registered before the kit started run (the leak
// checker's among them): an idle worker would otherwise end on its own
// time-out during them.  (In a process of its own, started afresh.)
TEST(KitEvents, ImageWorkersAreGoneBeforeTheEarlierExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] { _exit(threads_of_process() == 1 ? 0 : 3); });
            glx_UiStart();
            QImage big(1600, 1600, QImage::Format_RGB32);
            big.fill(0x336699);
            if (big.convertToFormat(QImage::Format_RGB888).pixel(5, 5) != big.pixel(5, 5)) _exit(1);
            // A worker for certain, whatever the processors: a pool task.
            std::atomic<bool> ran{false};
            QThreadPool::globalInstance()->start([&ran] { ran = true; });
            kvt::WaitUntil("the pool task", [&ran] { return ran.load(); }, kvt::kWaitLimitMs, 1000);
            if (!ran || threads_of_process() < 2) _exit(2);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
