// app_msg.cpp - message boxes by tag over the kit's notice objects.
//
// One process-wide set of callback slots serves the messages that are not
// waited for: a newer one replaces the callbacks of an older one still
// open.  A waited message keeps its answer in a record of its own and
// blocks the program's other windows until it is answered; it runs a
// nested event loop that its answer stops.  A waited message never takes
// over a notice object that shows another message: it then comes up in a
// notice object of its own, so that no wait is left without a window to
// answer it.
#include "shell/app_msg.h"

#include <cstring>

#include <deque>
#include <string>

#include "core/dbg.h"
#include "core/exit.h"
#include "core/loop.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_config.h"
#include "shell/app_main.h"
#include "shell/app_res.h"
#include "shell/app_util.h"

static ResourceId s_notices = 0;
static GlxChar* s_title = nullptr;            // NOTICE_TITLE
static GlxChar* s_respond_title = nullptr;    // NOTICE_RESPOND_TITLE
static MsgObserver s_observer = nullptr;

// The callback slots of the message that is up.
static MsgCallback s_yes = nullptr, s_no = nullptr, s_cancel = nullptr, s_ok = nullptr;
static GlxNotice* s_open = nullptr;

// The waited messages, innermost first.
struct Waiting {
    GlxNotice* notice;    // where it shows
    int answer;           // 0 while it waits, then 1 yes/OK, 2 no, 3 cancel
    bool own;             // a notice object made for it (destroyed after)
    Waiting* outer;
};
static Waiting* s_waiting = nullptr;

static Waiting* waiting_on(GlxNotice* n) {
    for (Waiting* w = s_waiting; w; w = w->outer)
        if (w->notice == n) return w;
    return nullptr;
}

// The answer of a waited message: kept in its record; the nested loop of
// the innermost one ends now, an outer one's when the waits inside it have
// ended.  0 when the notice shows no waited message.
static int answer_waiting(GlxNotice* n, int answer) {
    Waiting* w = waiting_on(n);
    if (!w || w->answer) return 0;
    w->answer = answer;
    if (w == s_waiting) glx_EventLoopStop();
    return 1;
}

// Notices that came while another one (not waited for) was up on the
// same object: each is shown in turn, none replaces another.
struct QueuedNotice {
    GlxNotice* notice;
    GlxChar* text;        // owned
    MsgCallback ok;
};
static std::deque<QueuedNotice> s_queue;
static int s_open_is_notice = 0;

MsgObserver msg_SetObserver(MsgObserver observer) {
    MsgObserver old = s_observer;
    s_observer = observer;
    return old;
}

GlxNotice* msg_OpenNotice() { return s_open; }

static GlxNotice* s_quit_notice = nullptr;
static GlxNotice* s_shell_notice = nullptr;

void msg_Shutdown() {
    for (QueuedNotice& q : s_queue) glx_StringFree(q.text);
    s_queue.clear();
    if (s_quit_notice) glx_ObjectDestroy(&s_quit_notice->dialog.window.object);
    if (s_shell_notice) glx_ObjectDestroy(&s_shell_notice->dialog.window.object);
    s_quit_notice = s_shell_notice = nullptr;
    glx_StringFree(s_title);
    glx_StringFree(s_respond_title);
    s_title = s_respond_title = nullptr;
    if (s_notices) app_CloseResourceFile(s_notices);
    s_notices = 0;
}

static void shutdown_cb(void*) { msg_Shutdown(); }

void msg_Init() {
    if (s_notices) return;
    s_notices = app_OpenResourceFile("notices.vr");
    if (!s_notices) return;
    s_title = app_ResString(s_notices, "NOTICE_TITLE");
    s_respond_title = app_ResString(s_notices, "NOTICE_RESPOND_TITLE");
    exit_register(shutdown_cb, nullptr);
}

GlxChar* msg_TagText(const char* tag) {
    if (!s_notices || !tag) return nullptr;
    return app_ResString(s_notices, tag);
}

// The tag's text with the argument before or after it (where: -1 before,
// 1 after, 0 none).  A tag that "notices.vr" lacks shows the tag itself
// rather than failing inside a message.
static GlxChar* compose(const char* tag, const GlxChar* arg, int where) {
    GlxChar* text = msg_TagText(tag);
    if (!text) {
        dbg_print("notices.vr has no text for %s\n", tag ? tag : "(null)");
        text = glx_StringFromNative(tag ? tag : "");
    }
    if (!arg || where == 0) return text;
    // A text that ends a sentence keeps the argument (a path, an address)
    // on a line of its own below it rather than running the two together.
    size_t n = glx_StringLength(text);
    if (where > 0 && n && (text[n - 1] == u'.' || text[n - 1] == u'?' || text[n - 1] == u'!')) {
        static const GlxChar kBreak[] = {u'\n', u'\n', 0};
        GlxChar* broken = glx_StringConcat(text, kBreak);
        glx_StringFree(text);
        text = broken;
    }
    GlxChar* r = where < 0 ? glx_StringConcat(arg, text) : glx_StringConcat(text, arg);
    glx_StringFree(text);
    return r;
}

static int do_nothing(GlxNotice*, GlxInputEvent*) { return 1; }

static void open_notice(GlxNotice* n, GlxChar* text, MsgCallback ok);

// The next notice that waited its turn, when no message is up.
static void show_next_queued() {
    if (s_open || s_queue.empty()) return;
    QueuedNotice q = s_queue.front();
    s_queue.pop_front();
    open_notice(q.notice, q.text, q.ok);
}

static int hook_ok(GlxNotice* n, GlxInputEvent* e) {
    if (s_open == n) s_open = nullptr;
    if (answer_waiting(n, 1)) return 1;      // the queue goes on when its wait is over
    int r = s_ok ? s_ok(n, e) : 1;
    show_next_queued();
    return r;
}
static int hook_yes(GlxNotice* n, GlxInputEvent* e) {
    if (s_open == n) s_open = nullptr;
    if (answer_waiting(n, 1)) return 1;
    return s_yes ? s_yes(n, e) : 1;
}
static int hook_no(GlxNotice* n, GlxInputEvent* e) {
    if (s_open == n) s_open = nullptr;
    if (answer_waiting(n, 2)) return 1;
    return s_no ? s_no(n, e) : 1;
}
static int hook_cancel(GlxNotice* n, GlxInputEvent* e) {
    if (s_open == n) s_open = nullptr;
    if (answer_waiting(n, 3)) return 1;
    return s_cancel ? s_cancel(n, e) : 1;
}

// A message comes up in the middle of the screen above the program's
// other windows (the frame opens after start-up notices are posted); a
// waited one takes the input of the others until it is answered.
static void place_and_open(GlxNotice* n) {
    glx_WindowCenter(&n->dialog.window);
    s_open = n;
    unsigned flags = glx_WindowGetFlags(&n->dialog.window) | GLX_WINDOW_STAY_ON_TOP;
    if (waiting_on(n)) flags |= GLX_WINDOW_MODAL;
    else flags &= ~unsigned(GLX_WINDOW_MODAL);
    glx_WindowSetFlags(&n->dialog.window, flags);
    glx_NoticeOpen(n);
    glx_WindowRaise(&n->dialog.window);
    if (plg_IsPluginMode()) app_WindowTopmost(&n->dialog.window);
}

// Takes the text.
static void open_notice(GlxNotice* n, GlxChar* text, MsgCallback ok) {
    glx_NoticeSetTitle(n, s_title);
    glx_NoticeSetAnswering(n, false, false);
    if (!waiting_on(n)) s_ok = ok ? ok : do_nothing;
    glx_NoticeSetHooks(n, hook_ok, nullptr, nullptr, nullptr);
    glx_NoticeSetCloseHook(n, hook_ok);
    glx_NoticeSetText(n, text);
    glx_StringFree(text);
    place_and_open(n);
    s_open_is_notice = 1;
}

// Shows a notice; returns 0 when it is up, else the answer the observer
// gave (the callback has then run).
static int show_notice(GlxNotice* n, const char* tag, const GlxChar* arg, int where, MsgCallback ok,
                       int waited = 0) {
    GlxChar* text = compose(tag, arg, where);
    int answer = s_observer ? s_observer(tag, text, 0, waited) : 0;
    if (answer) {
        glx_StringFree(text);
        if (ok && !waited) ok(n, nullptr);
        return answer;
    }
    if (!n) n = app_ShellNoticeObject();
    if (!waited && glx_WindowIsOpen(&n->dialog.window) &&
        ((s_open == n && s_open_is_notice) || waiting_on(n))) {
        s_queue.push_back(QueuedNotice{.notice = n, .text = text, .ok = ok});
        return 0;
    }
    open_notice(n, text, ok);
    return 0;
}

static int show_question(GlxNotice* n, const char* tag, const GlxChar* arg, int where, MsgCallback yes,
                         MsgCallback no, int cancel_flag, MsgCallback cancel, const GlxChar* yes_label,
                         const GlxChar* no_label, int waited = 0) {
    GlxChar* text = compose(tag, arg, where);
    int answer = s_observer ? s_observer(tag, text, 1, waited) : 0;
    if (answer) {
        glx_StringFree(text);
        MsgCallback cb = answer == 1 ? yes : answer == 2 ? no : cancel;
        if (cb && !waited) cb(n, nullptr);
        return answer;
    }
    if (!n) n = app_ShellNoticeObject();
    glx_NoticeSetTitle(n, s_respond_title);
    glx_NoticeSetAnswering(n, true, cancel_flag != 0);
    if (!waiting_on(n)) {
        s_yes = yes ? yes : do_nothing;
        s_no = no ? no : do_nothing;
        s_cancel = cancel ? cancel : do_nothing;
    }
    glx_NoticeSetHooks(n, nullptr, hook_yes, hook_no, hook_cancel);
    // Closing the window counts as cancel.
    glx_NoticeSetCloseHook(n, hook_cancel);
    glx_NoticeSetLabels(n, yes_label, no_label);
    glx_NoticeSetText(n, text);
    glx_StringFree(text);
    place_and_open(n);
    s_open_is_notice = 0;
    return 0;
}

// ---- waiting -------------------------------------------------------------------

// Starts a waited message's record: the notice object it shows in (its
// own when the one asked for shows a message already).
static void wait_begin(Waiting* w, GlxNotice* n) {
    if (!n) n = app_ShellNoticeObject();
    bool busy = glx_WindowIsOpen(&n->dialog.window) || waiting_on(n);
    *w = Waiting{.notice = busy ? glx_NoticeCreate() : n, .answer = 0, .own = busy, .outer = s_waiting};
    s_waiting = w;
}

// Runs the nested loop until the message is answered, then drops its
// record.  A message whose window went without an answer (closed by the
// program) counts as cancelled.  When an outer waited message was answered
// meanwhile, its loop is asked to end now that this one's is over.
static int wait_end(Waiting* w, int shown) {
    // The message takes the user's keys and clicks also when it comes up
    // while events are flushed (a window closed during a transfer asks
    // whether to quit): the flush's filters would hold and swallow them.
    if (shown) glx_EventSuspendInputFilters();
    while (shown && !w->answer && glx_WindowIsOpen(&w->notice->dialog.window)) util_run_loop();
    if (shown) glx_EventResumeInputFilters();
    s_waiting = w->outer;
    if (glx_WindowIsOpen(&w->notice->dialog.window)) glx_DialogClose(&w->notice->dialog);
    if (s_open == w->notice) s_open = nullptr;
    if (w->own) glx_ObjectDestroy(&w->notice->dialog.window.object);
    if (s_waiting && s_waiting->answer) glx_EventLoopStop();
    show_next_queued();
    return w->answer ? w->answer : 3;
}

static int wait_notice(GlxNotice* n, const char* tag, const GlxChar* arg, int where) {
    Waiting w;
    wait_begin(&w, n);
    int observed = show_notice(w.notice, tag, arg, where, nullptr, 1);
    if (observed) w.answer = 1;
    wait_end(&w, !observed);
    return 1;
}

static int wait_question(GlxNotice* n, const char* tag, const GlxChar* arg, int where, int cancel_flag,
                         const GlxChar* yes_label, const GlxChar* no_label) {
    Waiting w;
    wait_begin(&w, n);
    int observed = show_question(w.notice, tag, arg, where, nullptr, nullptr, cancel_flag, nullptr, yes_label,
                                 no_label, 1);
    if (observed) w.answer = observed;
    return wait_end(&w, !observed);
}

// ---- the operations -------------------------------------------------------------

void msg_Notice(GlxNotice* n, const char* tag, MsgCallback ok) { show_notice(n, tag, nullptr, 0, ok); }
void msg_NoticePost(GlxNotice* n, const char* tag, const GlxChar* arg, MsgCallback ok) { show_notice(n, tag, arg, 1, ok); }
void msg_NoticePre(GlxNotice* n, const char* tag, const GlxChar* arg, MsgCallback ok) { show_notice(n, tag, arg, -1, ok); }
int msg_NoticeWait(GlxNotice* n, const char* tag) { return wait_notice(n, tag, nullptr, 0); }
int msg_NoticePostWait(GlxNotice* n, const char* tag, const GlxChar* arg) { return wait_notice(n, tag, arg, 1); }
int msg_NoticePreWait(GlxNotice* n, const char* tag, const GlxChar* arg) { return wait_notice(n, tag, arg, -1); }

void msg_Ask(GlxNotice* n, const char* tag, MsgCallback yes, MsgCallback no, int cancel_flag, MsgCallback cancel,
             const GlxChar* yl, const GlxChar* nl) {
    show_question(n, tag, nullptr, 0, yes, no, cancel_flag, cancel, yl, nl);
}
void msg_AskPost(GlxNotice* n, const char* tag, const GlxChar* arg, MsgCallback yes, MsgCallback no, int cancel_flag,
                 MsgCallback cancel, const GlxChar* yl, const GlxChar* nl) {
    show_question(n, tag, arg, 1, yes, no, cancel_flag, cancel, yl, nl);
}
void msg_AskPre(GlxNotice* n, const char* tag, const GlxChar* arg, MsgCallback yes, MsgCallback no, int cancel_flag,
                MsgCallback cancel, const GlxChar* yl, const GlxChar* nl) {
    show_question(n, tag, arg, -1, yes, no, cancel_flag, cancel, yl, nl);
}
int msg_AskWait(GlxNotice* n, const char* tag, int cancel_flag, const GlxChar* yl, const GlxChar* nl) {
    return wait_question(n, tag, nullptr, 0, cancel_flag, yl, nl);
}
int msg_AskPostWait(GlxNotice* n, const char* tag, const GlxChar* arg, int cancel_flag, const GlxChar* yl,
                    const GlxChar* nl) {
    return wait_question(n, tag, arg, 1, cancel_flag, yl, nl);
}
int msg_AskPreWait(GlxNotice* n, const char* tag, const GlxChar* arg, int cancel_flag, const GlxChar* yl,
                   const GlxChar* nl) {
    return wait_question(n, tag, arg, -1, cancel_flag, yl, nl);
}

// ---- the shell's notices --------------------------------------------------------

GlxNotice* app_QuitNotice() {
    if (!s_quit_notice) s_quit_notice = glx_NoticeCreate();
    return s_quit_notice;
}

GlxNotice* app_ShellNoticeObject() {
    if (!s_shell_notice) s_shell_notice = glx_NoticeCreate();
    return s_shell_notice;
}

// A null notice object stands for the shell notice, made only when a
// message is really shown.
// The document layer's questions: waited for, they ask yes or no and the
// answer goes back; posted without waiting they only tell.
static bool document_question(const char* tag) {
    return tag && (!std::strcmp(tag, "FT1000") || !std::strcmp(tag, "FT1015") || !std::strcmp(tag, "AF1011") ||
                   !std::strcmp(tag, "OUTLINE1000"));
}

int app_ShellNotice(const char* tag, const GlxChar* after, int wait) {
    if (wait && document_question(tag)) return msg_AskPostWait(nullptr, tag, after, 0);
    if (wait) return msg_NoticePostWait(nullptr, tag, after);
    msg_NoticePost(nullptr, tag, after);
    return 1;
}
