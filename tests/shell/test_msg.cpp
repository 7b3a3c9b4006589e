// Message boxes by tag: the authored text, and a waited question answered
// by a button pressed from a timer.
#include <gtest/gtest.h>

#include <string>

#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_msg.h"

namespace {

// Shared between a test and its timer callback: the test sets answer, the callback fills in text
// and title. It lives on the test's stack, which holds because the test blocks until the message
// is answered.
struct Press {
    int answer;                 // the button to press (0: the close box)
    std::string text;           // what the message said
    std::string title;
};

// Checked every 50 ms until the message is open, then answered.
void press_later(GlxTimer* t, void* data) {
    Press* p = static_cast<Press*>(data);
    GlxNotice* n = msg_OpenNotice();
    // The timer repeats, so returning here just means another look at the next tick.
    if (!n) return;
    // Stopped before the press, so one arming answers one message. The strings are copied out
    // first, for the test to compare once the wait has returned.
    glx_TimerStop(t);
    p->text = glx_StringToStd(n->text);
    p->title = glx_StringToStd(glx_WindowGetTitle(&n->dialog.window));
    glx_NoticePress(n, p->answer);
}

class MsgFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { msg_Init(); }
    GlxTimer* timer_ = nullptr;
    void SetUp() override { timer_ = glx_TimerCreate(); }
    void TearDown() override { glx_TimerDestroy(timer_); }
    // Call this before the waiting call, which blocks the test until the button is pressed. The
    // same Press can be armed again; its strings are then overwritten.
    void PressIn(Press* p) {
        glx_TimerInit(timer_, 0, 50 * 1000 * 1000, true, press_later, p);
        glx_TimerStart(timer_);
    }
};

TEST_F(MsgFixture, NoticeShowsTheAuthoredText) {
    GlxChar* expect = msg_TagText("PREF1001");
    ASSERT_NE(expect, nullptr) << "notices.vr has PREF1001";
    Press p{1, "", ""};
    PressIn(&p);
    EXPECT_EQ(msg_NoticeWait(app_ShellNoticeObject(), "PREF1001"), 1);
    EXPECT_EQ(p.text, glx_StringToStd(expect));
    EXPECT_EQ(p.title, "Kavalerion");
    glx_StringFree(expect);
}

TEST_F(MsgFixture, ArgumentGoesBeforeOrAfter) {
    // One argument serves all three messages and is freed by the test at the end.
    GlxChar* arg = glx_StringFromNative("talk.zeb");
    Press p{1, "", ""};
    PressIn(&p);
    msg_NoticePostWait(app_ShellNoticeObject(), "CLOSE1002", arg);
    EXPECT_EQ(p.text, "Save the changes to talk.zeb");
    PressIn(&p);
    msg_NoticePreWait(app_ShellNoticeObject(), "AF1003", arg);
    EXPECT_EQ(p.text, "talk.zeb has never been saved, so there is no saved version to go back to.");
    // After a whole sentence the argument stands on a line of its own.
    PressIn(&p);
    msg_NoticePostWait(app_ShellNoticeObject(), "AF1001", arg);
    EXPECT_EQ(p.text, "The file could not be read. Check that it exists and that you may read it, "
                      "then try again.\n\ntalk.zeb");
    glx_StringFree(arg);
}

TEST_F(MsgFixture, WaitedQuestionReturnsTheButtonPressed) {
    // Button 0 is the close box: it gives 3, the same as Cancel, whether or not Cancel is offered.
    struct { int press; int cancel; int expect; } cases[] = {
        {1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {0, 1, 3}, {0, 0, 3},
    };
    for (auto& c : cases) {
        Press p{c.press, "", ""};
        PressIn(&p);
        int answer = msg_AskWait(app_QuitNotice(), "EXIT1001", c.cancel);
        EXPECT_EQ(answer, c.expect) << "pressed " << c.press;
        EXPECT_EQ(p.text, "Do you really want to quit Kavalerion?");
        EXPECT_EQ(p.title, "Kavalerion - Question");
    }
}

// Escape typed in a question that offers Cancel answers Cancel; in one
// without Cancel it answers nothing (the user then presses No).
void escape_later(GlxTimer* t, void* data) {
    int* escapes = static_cast<int*>(data);
    GlxNotice* n = msg_OpenNotice();
    if (!n || !glx_WindowIsOpen(&n->dialog.window)) return;
    // Reached on a second tick with the question still open, so Escape did not answer it. Pressing
    // No then ends the wait with 2.
    if (*escapes > 0) {
        glx_TimerStop(t);
        glx_NoticePress(n, GLX_NOTICE_NO);
        return;
    }
    // Counted before the keys are sent, so any later tick takes the branch above and Escape is
    // typed once.
    ++*escapes;
    GlxRect r;
    glx_WindowGetRect(&n->dialog.window, &r);
    for (int type : {GLX_INPUT_KEY_DOWN, GLX_INPUT_KEY_UP}) {
        GlxInputEvent e{};
        e.type = type;
        e.key = GLX_KEY_ESCAPE;
        e.x = r.w / 2;
        e.y = r.h / 2;
        glx_WindowSimulateInput(&n->dialog.window, &e);
    }
}

TEST_F(MsgFixture, EscapeAnswersCancelWhereCancelIsOffered) {
    struct { int cancel; int expect; } cases[] = {{1, 3}, {0, 2}};
    for (auto& c : cases) {
        int escapes = 0;
        glx_TimerInit(timer_, 0, 50 * 1000 * 1000, true, escape_later, &escapes);
        glx_TimerStart(timer_);
        EXPECT_EQ(msg_AskWait(app_QuitNotice(), "EXIT1001", c.cancel), c.expect) << "cancel offered " << c.cancel;
        // Where Escape answered the question, the callback never reached its own stop. Without
        // this the timer would go on ticking with a pointer to the local escapes.
        glx_TimerStop(timer_);
        EXPECT_EQ(escapes, 1);
    }
}

TEST_F(MsgFixture, LeftQuestionCallsTheCallbackOfTheButton) {
    // Static, because lambdas without captures can still reach them.
    static int yes = 0, no = 0;
    Press p{2, "", ""};
    PressIn(&p);
    msg_Ask(app_QuitNotice(), "EXIT1001", [](GlxNotice*, GlxInputEvent*) { yes++; return 1; },
            [](GlxNotice*, GlxInputEvent*) { no++; glx_EventLoopStop(); return 1; });
    // msg_Ask does not wait for the answer, so the test runs the loop itself. Of the two callbacks
    // only No's stops it.
    glx_EventLoopRun();
    EXPECT_EQ(yes, 0);
    EXPECT_EQ(no, 1);
}

TEST_F(MsgFixture, MissingTagShowsTheTagInstead) {
    Press p{1, "", ""};
    PressIn(&p);
    msg_NoticeWait(app_ShellNoticeObject(), "NO_SUCH_TAG9");
    EXPECT_EQ(p.text, "NO_SUCH_TAG9");
}

}  // namespace
