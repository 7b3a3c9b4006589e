// FatalError in a child process: the question or notice it shows, what it
// does with the answer, its exit status -1, the recursion limit, and the
// signals it is reached by.
#include <gtest/gtest.h>
#include "common/kv_wait.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_fatal.h"

namespace {

int g_pipe = -1;
int g_modified = 0;
int g_answer = 1;

void say(const std::string& s) {
    std::string line = s + "\n";
    ssize_t n = write(g_pipe, line.data(), line.size());
    (void)n;
}

void f_restore() { say("restore_input_filter"); }
void f_drop() { say("drop_failed_save"); }
int f_modified() { return g_modified; }
int f_ask(const char* tag, const GlxChar* before) {
    say(std::string("ask ") + tag + " " + glx_StringToStd(before));
    return g_answer;
}
void f_notice(const char* tag, const GlxChar* before) {
    say(std::string("notice ") + tag + " " + glx_StringToStd(before));
}
int f_close_all() { say("close_all_ask"); return 1; }
void f_remove() { say("remove_autosaves"); }
void f_quit() { say("quit_steps"); }
void f_console(const char* t) { say(std::string("console ") + t); }
void f_end(int status) {
    say("end " + std::to_string(status));
    _exit(status & 0xFF);
}

const FatalHooks kHooks = {
    .restore_input_filter = f_restore,
    .drop_failed_save = f_drop,
    .any_modified = f_modified,
    .ask_wait = f_ask,
    .notice_wait = f_notice,
    .close_all_ask = f_close_all,
    .remove_autosaves = f_remove,
    .quit_steps = f_quit,
    .end = f_end,
    .console = f_console,
};

// Runs body in a child with the recording hooks; returns the exit status
// and what the hooks recorded.
int InChild(void (*body)(), std::string* log) {
    int fds[2];
    if (pipe(fds) != 0) return -1000;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        g_pipe = fds[1];
        app_SetFatalHooks(&kHooks);
        body();
        _exit(99);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) log->append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return -2000 - WTERMSIG(status);
    return WEXITSTATUS(status);
}

TEST(ShellFatal, TextsByCode) {
    EXPECT_STREQ(app_FatalText(10), "Memory corruption");
    EXPECT_STREQ(app_FatalText(11), "Memory corruption");
    EXPECT_STREQ(app_FatalText(22), "Software abort");
    EXPECT_STREQ(app_FatalText(30), "Exception error");
    for (int c : {0, 1, 31}) EXPECT_STREQ(app_FatalText(c), "Non-recoverable error");
    GlxChar* m = app_FatalMessage(30);
    std::string s = glx_StringToStd(m);
    EXPECT_EQ(s.rfind("Internal error: 30 (Exception error). \n", 0), 0u) << s;
    // The message as it stands, word for word.
    EXPECT_EQ(s.substr(s.find("). \n")), "). \n\nPlease contact support@kavalerion.example.\n\n"
                                        "If promted, use different names when saving files.\n\n");
    glx_StringFree(m);
}

TEST(ShellFatal, ModifiedPresentationOffersToSaveAndEndsWithMinusOne) {
    std::string log;
    int rc = InChild([] { g_modified = 1; g_answer = 1; FatalError(30); }, &log);
    EXPECT_EQ(rc, 255) << log;
    EXPECT_NE(log.find("ask EXIT1002 Internal error: 30 (Exception error)"), std::string::npos) << log;
    EXPECT_NE(log.find("close_all_ask"), std::string::npos) << log;
    EXPECT_NE(log.find("end -1"), std::string::npos) << log;
    EXPECT_EQ(log.find("quit_steps"), std::string::npos) << log;
}

TEST(ShellFatal, AnswerNoDropsTheAutosaves) {
    std::string log;
    int rc = InChild([] { g_modified = 1; g_answer = 2; FatalError(22); }, &log);
    EXPECT_EQ(rc, 255);
    EXPECT_NE(log.find("remove_autosaves"), std::string::npos) << log;
    EXPECT_EQ(log.find("close_all_ask"), std::string::npos) << log;
}

TEST(ShellFatal, NothingModifiedShowsFatal1000AndQuits) {
    std::string log;
    int rc = InChild([] { g_modified = 0; FatalError(0); }, &log);
    EXPECT_EQ(rc, 255);
    EXPECT_NE(log.find("notice FATAL1000 Internal error: 0 (Non-recoverable error)"), std::string::npos) << log;
    EXPECT_NE(log.find("quit_steps"), std::string::npos) << log;
}

// A fatal signal reaches FatalError by its meaning: sent by another
// process while the loop runs, FatalError runs from the loop (outside the
// signal handler) and may ask; the program's own fault or abort writes the
// text to the standard error and runs FatalError from the handler, which
// still shows its message; a fault inside FatalError's message enters it
// again, until the recursion limit ends the process, never a hang.
int g_ready = -1;
int g_fault_after_ready = 0;   // a signal the loop raises itself once it said ready
void RunLoopAnnouncingReady() {
    dup2(g_pipe, 2);                       // the handler's text joins the log
    unsetenv("ZEB_NO_HANDLERS");
    g_modified = 0;
    if (!install_signal_handlers()) _exit(98);
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 20 * 1000000L, false, [](GlxTimer*, void*) {
        ssize_t n = write(g_ready, "r", 1);
        (void)n;
        if (g_fault_after_ready) raise(g_fault_after_ready);
    }, nullptr);
    glx_TimerStart(t);
    glx_EventLoopRun();
}

TEST(ShellFatal, SignalsReachFatalErrorByMeaning) {
    struct Case {
        int sig;
        int road;            // 0 sent by another process, 1 own fault, 2 fault again inside FatalError
        const char* text;
    } cases[] = {
        {SIGSEGV, 0, "notice FATAL1000 Internal error: 11 (Memory corruption)"},
        {SIGBUS, 0, "notice FATAL1000 Internal error: 10 (Memory corruption)"},
        {SIGABRT, 0, "notice FATAL1000 Internal error: 22 (Software abort)"},
        {SIGSEGV, 1, "notice FATAL1000 Internal error: 11 (Memory corruption)"},
        {SIGABRT, 1, "notice FATAL1000 Internal error: 22 (Software abort)"},
        {SIGBUS, 2, "console FatalError: hopeless recursion in hanlder!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sig) + " road " + std::to_string(c.road));
        static Case now;
        now = c;
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        g_ready = ready[1];
        std::string log;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            close(ready[0]);
            g_pipe = fds[1];
            static FatalHooks hooks;
            hooks = kHooks;
            if (now.road == 2) hooks.notice_wait = [](const char*, const GlxChar*) { raise(SIGSEGV); };
            app_SetFatalHooks(&hooks);
            alarm(kvt::ScaledSeconds(60));
            // The own fault comes from the loop, after it said ready, so a
            // slow start cannot make it come first.
            if (now.road == 1) g_fault_after_ready = now.sig;
            RunLoopAnnouncingReady();
            _exit(99);
        }
        close(fds[1]);
        close(ready[1]);
        char r = 0;
        ASSERT_EQ(read(ready[0], &r, 1), 1);
        if (c.road != 1) kill(pid, c.sig);
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) log.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        close(ready[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << log;
        EXPECT_EQ(WEXITSTATUS(status), 255) << log;
        EXPECT_NE(log.find(c.text), std::string::npos) << log;
        if (c.road != 0) {
            // The handler's text on the standard error comes first.
            std::string text = c.road == 2 ? std::string("Internal error: 11 (Memory corruption)")
                                           : std::string(c.text).substr(std::string(c.text).find("Internal error"));
            EXPECT_TRUE(log.rfind(text, 0) == 0 || log.find("\n" + text) != std::string::npos) << log.substr(0, 2000);
        }
    }
    EXPECT_EQ(app_FatalCodeOfSignal(SIGINT), 0);
}

TEST(ShellFatal, NoHandlersWhenAskedNot) {
    setenv("ZEB_NO_HANDLERS", "1", 1);
    EXPECT_EQ(install_signal_handlers(), 0);
    unsetenv("ZEB_NO_HANDLERS");
}

TEST(ShellFatal, HopelessRecursionEndsAtOnce) {
    std::string log;
    static FatalHooks recursive;
    recursive = kHooks;
    recursive.notice_wait = [](const char*, const GlxChar*) { FatalError(11); };
    recursive.end = [](int status) {
        say("end " + std::to_string(status) + " after " + std::to_string(app_FatalCallCount()));
        _exit(status & 0xFF);
    };
    int rc = InChild([] { app_SetFatalHooks(&recursive); FatalError(11); }, &log);
    EXPECT_EQ(rc, 255);
    EXPECT_NE(log.find("console FatalError: hopeless recursion in hanlder!\n"), std::string::npos);
    EXPECT_NE(log.find("end -1 after 1001"), std::string::npos) << log.substr(log.size() > 300 ? log.size() - 300 : 0);
}

}  // namespace
