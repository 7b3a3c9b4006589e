// The prompts driven as the user would: typing, OK, Cancel, Escape, the
// close box; the password field hides what is typed; a prompt cannot open
// from inside another.
#include <gtest/gtest.h>

#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_window.h"
#include "resource/res.h"
#include "web/ht_format.h"
#include "web/web_prompt.h"
#include "web/www_fetch.h"
#include "web/www_setup.h"
#include "web/wwwlib/ht_lib.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// Types `text` into the open prompt's field, then presses `key` on it.
struct KeyDriver {
    GlxTimer* timer = glx_TimerCreate();
    const char* text;
    int key;
    bool typed = false;
    int took = 0;   // 1 a widget took the key, -1 the prompt did not answer it
    KeyDriver(const char* t, int k) : text(t), key(k) {
        res_InstallKitProvider();
        glx_TimerInit(timer, 0, 20 * 1000 * 1000, true, Tick, this);
        glx_TimerStart(timer);
    }
    ~KeyDriver() { glx_TimerDestroy(timer); }
    static void Tick(GlxTimer* t, void* data);
};

GlxDialogItem* Text();
GlxConfirm* Confirm();

void KeyDriver::Tick(GlxTimer* t, void* data) {
    KeyDriver* k = static_cast<KeyDriver*>(data);
    if (!web_prompt_is_open()) {
        if (k->typed) glx_TimerStop(t);
        return;
    }
    if (k->typed) {
        // The key went in and the prompt is still up: it did not answer.
        k->took = -1;
        glx_TimerStop(t);
        glx_ConfirmPress(Confirm(), GLX_CONFIRM_CANCEL);
        return;
    }
    glx_TextItemType(Text(), k->text);
    k->typed = true;
    // The host's own key press on the field (the keyboard's way in when
    // the field has the focus): it meets the field's key handling as a
    // typed key does.
    GlxRect r;
    glx_ItemGetWindowRect(Text(), &r);
    GlxInputEvent e = {};
    e.type = GLX_INPUT_KEY_DOWN;
    e.key = k->key;
    e.x = r.x + r.w / 2;
    e.y = r.y + r.h / 2;
    GlxWindow* w = &web_prompt_open_dialog()->window;
    k->took = glx_WindowSimulateInput(w, &e);
    if (!web_prompt_is_open()) glx_TimerStop(t);
}

GlxDialogItem* Text() {
    GlxDialog* d = web_prompt_open_dialog();
    GlxDialogItem* t = glx_DialogFindItemNamed(d, "HT_PROMPT_TEXT");
    return t ? t : glx_DialogFindItemNamed(d, "HT_INPUT_TEXT");
}
GlxConfirm* Confirm() { return reinterpret_cast<GlxConfirm*>(web_prompt_open_dialog()); }

TEST(Prompt, TextIsTypedAndConfirmed) {
    Driver d([] {
        EXPECT_EQ(glx_WindowActiveModal(), &web_prompt_open_dialog()->window);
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
    });
    // The key as the keyboard gives it, to the field with the focus.
    KeyDriver k("hunter2", GLX_KEY_ESCAPE);
    EXPECT_EQ(web_prompt_password(nullptr), nullptr);
    EXPECT_EQ(secret, 1);
    EXPECT_EQ(k.took, 1);
}

// Escape cancels and Return presses OK in each of the text prompts (user
// name, password, input), typed on the keyboard into the field.
TEST(Prompt, EscapeCancelsAndReturnConfirmsFromTheKeyboard) {
    struct Case {
        int which;   // 0 user name (text), 1 password, 2 input
        int key;
        const char* want;   // null: cancelled
    };
    const Case cases[] = {{0, GLX_KEY_ESCAPE, nullptr}, {0, GLX_KEY_RETURN, "typed"},
                          {1, GLX_KEY_ESCAPE, nullptr}, {1, GLX_KEY_RETURN, "typed"},
                          {2, GLX_KEY_ESCAPE, nullptr}, {2, GLX_KEY_KP_ENTER, "typed"}};
    for (const Case& c : cases) {
        KeyDriver k("typed", c.key);
        char* r = c.which == 0 ? web_prompt_text("Username: ", nullptr)
                  : c.which == 1 ? web_prompt_password(nullptr)
                                 : web_prompt_input("Mail to");
        EXPECT_EQ(k.took, 1) << c.which << " " << c.key;
        if (c.want) {
            ASSERT_NE(r, nullptr) << c.which << " " << c.key;
            EXPECT_STREQ(r, c.want);
        } else {
            EXPECT_EQ(r, nullptr) << c.which << " " << c.key;
        }
        std::free(r);
        EXPECT_EQ(web_prompt_is_open(), 0);
    }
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
        // The question takes the input of the other windows: it is the
        // active modal window while it waits.
        Driver d([] {
            EXPECT_EQ(glx_WindowActiveModal(), &web_prompt_open_notice()->dialog.window);
            glx_NoticePress(web_prompt_open_notice(), GLX_NOTICE_YES);
        });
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

// ---- "Save a local copy" in a shared folder ------------------------------------------------------
namespace {

// The prompts of one fetch, answered in turn: each step waits for its
// kind of prompt (the text dialog, or a notice) to be open.
struct Step {
    bool notice;
    std::function<void()> act;
};
std::vector<Step> g_steps;
void StepTick(GlxTimer* t, void*) {
    if (g_steps.empty()) {
        glx_TimerStop(t);
        return;
    }
    bool open = g_steps.front().notice ? web_prompt_open_notice() != nullptr : web_prompt_open_dialog() != nullptr;
    if (!open) return;
    Step s = g_steps.front();
    g_steps.erase(g_steps.begin());
    s.act();
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool Exists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// A document of a type no program is registered for is offered as a
// local copy in the temporary folder.  That folder is shared (sticky,
// world-writable) and another user has put links where the copy would go:
// the offered name passes them by, a typed link name is refused with a
// notice, and the files the links lead to are neither made nor changed.
TEST(Prompt, LocalCopyNeverWritesThroughALinkAtTheName) {
    res_InstallKitProvider();
    if (!www_started()) www_init(nullptr, nullptr, nullptr);
    char base_t[] = "/tmp/kvlocalcopyXXXXXX";
    ASSERT_TRUE(mkdtemp(base_t));
    std::string base = base_t;
    std::string shared = base + "/shared", own = base + "/own";
    mkdir(shared.c_str(), 0777);
    chmod(shared.c_str(), 01777);
    mkdir(own.c_str(), 0700);
    std::string source = own + "/notes.txt";
    std::ofstream(source) << "the document";
    std::string victim = own + "/victim";          // not there yet: a dangling link's target
    std::string kept = own + "/kept";               // there: an existing file's
    std::ofstream(kept) << "precious";
    symlink(victim.c_str(), (shared + "/notes.txt").c_str());
    symlink(kept.c_str(), (shared + "/planted.txt").c_str());
    lchown((shared + "/notes.txt").c_str(), 65534, 65534);
    lchown((shared + "/planted.txt").c_str(), 65534, 65534);

    char* saved_temp = www_temp_dir;
    www_temp_dir = nullptr;
    HTSACopy(&www_temp_dir, (shared + "/").c_str());
    // The viewer's list as it is for a type no program is named for.
    HTList* saved_view = www_view_list;
    www_view_list = HTList_new();
    www_default_conversions(www_view_list);
    HTAlertSetSilent(0);

    GlxTimer* timer = glx_TimerCreate();
    glx_TimerInit(timer, 0, 20 * 1000 * 1000, true, StepTick, nullptr);
    auto fetch = [&] {
        WwwFetch rec = {};
        std::string u = "file://" + source;
        rec.url = u.data();
        glx_TimerStart(timer);
        int r = www_fetch(6, &rec);
        glx_TimerStop(timer);
        std::free(rec.address);
        std::free(rec.local_file);
        return r;
    };

    // The offered name: not the planted link.
    std::string offered;
    g_steps = {{false, [&] {
        GlxChar* t = glx_TextItemGetText(Text());
        offered = glx_StringToStd(t);
        glx_StringFree(t);
        glx_ConfirmPress(Confirm(), GLX_CONFIRM_OK);
    }}};
    fetch();
    EXPECT_TRUE(g_steps.empty());
    EXPECT_NE(offered, shared + "/notes.txt");
    EXPECT_EQ(offered.rfind(shared + "/notes", 0), 0u) << offered;
    EXPECT_EQ(ReadAll(offered), "the document");
    EXPECT_FALSE(Exists(victim));

    // Typed link names, dangling or not: refused with a notice.
    for (std::string name : {shared + "/notes.txt", shared + "/planted.txt"}) {
        g_steps = {{false, [&] {
                        glx_TextItemSetTextNative(Text(), name.c_str());
                        glx_ConfirmPress(Confirm(), GLX_CONFIRM_OK);
                    }},
                   {true, [] { glx_NoticePress(web_prompt_open_notice(), GLX_NOTICE_YES); }}};
        fetch();
        EXPECT_TRUE(g_steps.empty()) << name;
        EXPECT_FALSE(Exists(victim)) << name;
        EXPECT_EQ(ReadAll(kept), "precious") << name;
    }

    // The user's own file: replaced only when the user agrees.
    std::string mine = own + "/mine.txt";
    for (int agree : {0, 1}) {
        std::ofstream(mine) << "old";
        g_steps = {{false, [&] {
                        glx_TextItemSetTextNative(Text(), mine.c_str());
                        glx_ConfirmPress(Confirm(), GLX_CONFIRM_OK);
                    }},
                   {true, [agree] { glx_NoticePress(web_prompt_open_notice(), agree ? GLX_NOTICE_YES : 0); }}};
        fetch();
        EXPECT_TRUE(g_steps.empty());
        EXPECT_EQ(ReadAll(mine), agree ? "the document" : "old");
    }

    glx_TimerDestroy(timer);
    HTPresentation_deleteAll(www_view_list);
    www_view_list = saved_view;
    std::free(www_temp_dir);
    www_temp_dir = saved_temp;
    std::system(("rm -rf " + base).c_str());
}

}  // namespace
