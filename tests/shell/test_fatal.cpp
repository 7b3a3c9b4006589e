// FatalError in a child process: the question or notice it shows, what it
// does with the answer, its exit status -1, the recursion limit, and the
// signals it is reached by.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "kit/glx.h"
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
    EXPECT_NE(s.find("If promted, use different names when saving files.\n\n"), std::string::npos);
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

TEST(ShellFatal, SignalsReachFatalErrorByMeaning) {
    struct { int sig; const char* text; } cases[] = {
        {SIGSEGV, "Internal error: 11 (Memory corruption)"},
        {SIGBUS, "Internal error: 10 (Memory corruption)"},
        {SIGABRT, "Internal error: 22 (Software abort)"},
    };
    for (auto& c : cases) {
        static int sig;
        sig = c.sig;
        std::string log;
        int rc = InChild([] {
            unsetenv("ZEB_NO_HANDLERS");
            g_modified = 0;
            if (!install_signal_handlers()) _exit(98);
            raise(sig);
        }, &log);
        EXPECT_EQ(rc, 255) << c.text << "\n" << log;
        EXPECT_NE(log.find(c.text), std::string::npos) << log;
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
