// The prompts driven as the user would: typing, OK, Cancel, Escape, the
// close box; the password field hides what is typed; a prompt cannot open
// from inside another.
#include <gtest/gtest.h>

#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "resource/res.h"
#include "web/web_prompt.h"

#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Runs `act` once the next prompt is open (from a timer of the nested loop).
std::function<void()> g_act;
void Tick(GlxTimer* t, void*) {
    if (!web_prompt_is_open()) return;
    glx_TimerStop(t);
    auto act = g_act;
    act();
}

struct Driver {
    GlxTimer* timer = glx_TimerCreate();
    explicit Driver(std::function<void()> act) {
        res_InstallKitProvider();
        g_act = std::move(act);
        glx_TimerInit(timer, 0, 20 * 1000 * 1000, true, Tick, nullptr);
        glx_TimerStart(timer);
    }
    ~Driver() { glx_TimerDestroy(timer); }
};

GlxDialogItem* Text() {
    GlxDialog* d = web_prompt_open_dialog();
    GlxDialogItem* t = glx_DialogFindItemNamed(d, "HT_PROMPT_TEXT");
    return t ? t : glx_DialogFindItemNamed(d, "HT_INPUT_TEXT");
}
GlxConfirm* Confirm() { return reinterpret_cast<GlxConfirm*>(web_prompt_open_dialog()); }

TEST(Prompt, TextIsTypedAndConfirmed) {
    Driver d([] {
        glx_TextItemType(Text(), " more");
        glx_ConfirmPress(Confirm(), GLX_CONFIRM_OK);
    });
    char* r = web_prompt_text("Name?", "some");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, "some more");
    std::free(r);
}

TEST(Prompt, PasswordIsHiddenAndEscapeCancels) {
    int secret = -1;
    Driver d([&] {
        secret = glx_TextItemIsSecret(Text());
        glx_TextItemType(Text(), "hunter2");
        GlxInputEvent e = {};
        e.type = GLX_INPUT_KEY_DOWN;
        e.key = GLX_KEY_ESCAPE;
        e.window = &web_prompt_open_dialog()->window;
        glx_EventDeliverInput(&web_prompt_open_dialog()->window, &e);
    });
    EXPECT_EQ(web_prompt_password(nullptr), nullptr);
    EXPECT_EQ(secret, 1);
}

TEST(Prompt, CloseBoxCancelsAndInputDialogAnswers) {
    {
        Driver d([] { glx_WindowRequestClose(&web_prompt_open_dialog()->window); });
        EXPECT_EQ(web_prompt_text("x", nullptr), nullptr);
    }
    {
        Driver d([] {
            glx_TextItemType(Text(), "to@example");
            glx_ConfirmPress(Confirm(), GLX_CONFIRM_OK);
        });
        char* r = web_prompt_input("Mail to");
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r, "to@example");
        std::free(r);
    }
}

TEST(Prompt, NotReopenedFromInsideItself) {
    char* inner = reinterpret_cast<char*>(1);
    int inner_confirm = -1;
    Driver d([&] {
        inner = web_prompt_text("again", "x");
        inner_confirm = web_prompt_confirm("again?");
        glx_ConfirmPress(Confirm(), GLX_CONFIRM_CANCEL);
    });
    EXPECT_EQ(web_prompt_text("outer", nullptr), nullptr);
    EXPECT_EQ(inner, nullptr);
    EXPECT_EQ(inner_confirm, 0);
}

TEST(Prompt, ConfirmNoticeAndSilentAlert) {
    {
        Driver d([] { glx_NoticePress(web_prompt_open_notice(), GLX_NOTICE_YES); });
        EXPECT_EQ(web_prompt_confirm("Go?"), 1);
    }
    {
        Driver d([] { glx_NoticePress(web_prompt_open_notice(), 0); });   // the close box
        EXPECT_EQ(web_prompt_confirm("Go?"), 0);
    }
    HTAlertSetSilent(1);
    web_prompt_alert("not shown");   // returns at once: no loop runs
    HTAlertSetSilent(0);
}

TEST(Prompt, UserNameCancelledAsksNoPassword) {
    int asked = 0;
    Driver d([&] {
        asked++;
        glx_ConfirmPress(Confirm(), GLX_CONFIRM_CANCEL);
    });
    char* user = strdup("old");
    char* pass = strdup("old");
    web_prompt_user_password(nullptr, &user, &pass);
    EXPECT_EQ(user, nullptr);
    EXPECT_EQ(pass, nullptr);
    EXPECT_EQ(asked, 1);
}

}  // namespace

namespace {

std::string g_log;

TEST(Prompt, TransferDisplayPausesAndProgressLineShows) {
    WebAppHooks hooks = {};
    hooks.transfer_active = [] { return 1; };
    hooks.transfer_end = [] { g_log += "end;"; };
    hooks.transfer_begin = [] { g_log += "begin;"; };
    hooks.status_text = [](const char* t) { g_log += std::string("text:") + t + ";"; };
    g_log.clear();
    web_prompt_progress("no hooks");   // without a presentation: nothing
    EXPECT_EQ(g_log, "");
    web_prompt_set_app_hooks(&hooks);
    {
        Driver d([] {
            g_log += "open;";
            glx_ConfirmPress(Confirm(), GLX_CONFIRM_CANCEL);
        });
        EXPECT_EQ(web_prompt_text("q", nullptr), nullptr);
    }
    web_prompt_progress("Loading");
    web_prompt_set_app_hooks(nullptr);
    EXPECT_EQ(g_log, "end;open;begin;text:Loading...;");
}

}  // namespace
