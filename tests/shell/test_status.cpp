// Status line: progress widths and the delayed revert of one presentation
// at a time; the busy cursor's nesting.
#include <gtest/gtest.h>

#include "document/pres_model.h"
#include "kit/glx_ui.h"
#include "shell/app_busy.h"
#include "shell/app_status.h"

namespace {

TEST(ShellStatus, ProgressWidthIsClamped) {
    struct { int percent, width; } cases[] = {{150, 400}, {100, 400}, {50, 200}, {1, 4}, {-5, 0}, {0, 0}};
    for (auto& c : cases) EXPECT_EQ(app_ProgressWidth(c.percent, 400), c.width) << c.percent;
}

TEST(ShellStatus, RevertOfAnotherPresentationHappensAtOnce) {
    Presentation* a = pres_New();
    Presentation* b = pres_New();
    ASSERT_TRUE(a && b);
    app_StatusRevert(a, 5);
    EXPECT_EQ(app_StatusRevertTarget(), a);
    app_StatusRevert(b, 5);
    EXPECT_EQ(app_StatusRevertTarget(), b);
    app_StatusText(b, u"loading");           // a new text cancels the pending revert
    EXPECT_EQ(app_StatusRevertTarget(), nullptr);
    app_StatusRevert(a, 0);
    EXPECT_EQ(app_StatusRevertTarget(), nullptr);
    pres_Destroy(a);
    pres_Destroy(b);
}

TEST(ShellStatus, StopFlagLivesFromPressToReset) {
    app_StopReset();
    app_StopPress();
    EXPECT_EQ(app_StopRequested(), 1);
    app_StopReset();
    EXPECT_EQ(app_StopRequestedFor(nullptr), 0);
}

TEST(ShellBusy, NestedBeginsNeedAsManyEnds) {
    app_BusyEnd();                            // an end without a begin does nothing
    EXPECT_EQ(app_BusyDepth(), 0);
    app_BusyBegin();
    app_BusyBegin();
    app_BusyEnd();
    EXPECT_EQ(app_IsBusy(), 1);
    EXPECT_TRUE(glx_CursorIsBusy());
    app_BusyEnd();
    EXPECT_EQ(app_IsBusy(), 0);
    EXPECT_FALSE(glx_CursorIsBusy());
}

// The wait cursor goes on every window open at the begin and comes off at
// the outermost end; a window opened meanwhile keeps its own cursor until
// the next begin, and a window closed meanwhile is left alone.
TEST(ShellBusy, EveryOpenWindowTakesTheWaitCursorUntilTheOutermostEnd) {
    GlxRect r = glx_RectMake(50, 50, 200, 120);
    GlxWindow* a = glx_WindowCreate(&r, "a");
    GlxWindow* b = glx_WindowCreate(&r, "b");
    GlxWindow* later = glx_WindowCreate(&r, "later");
    glx_WindowOpen(a);
    glx_WindowOpen(b);
    app_BusyBegin();
    EXPECT_TRUE(glx_WindowIsBusy(a));
    EXPECT_TRUE(glx_WindowIsBusy(b));
    EXPECT_FALSE(glx_CursorIsBusy()) << "with windows open the root keeps its cursor";
    glx_WindowOpen(later);
    EXPECT_FALSE(glx_WindowIsBusy(later)) << "a window opened while busy waits for the next begin";
    app_BusyBegin();
    EXPECT_TRUE(glx_WindowIsBusy(later));
    glx_WindowClose(b);
    app_BusyEnd();
    EXPECT_TRUE(glx_WindowIsBusy(a));
    EXPECT_TRUE(glx_WindowIsBusy(later));
    EXPECT_EQ(app_IsBusy(), 1);
    app_BusyEnd();
    EXPECT_FALSE(glx_WindowIsBusy(a));
    EXPECT_FALSE(glx_WindowIsBusy(b));
    EXPECT_FALSE(glx_WindowIsBusy(later));
    EXPECT_EQ(app_IsBusy(), 0);
    for (GlxWindow* w : {a, b, later}) glx_ObjectDestroy(&w->object);
}

}  // namespace
