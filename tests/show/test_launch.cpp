// The launch road with real children: `env` prints the environment it got
// and `pwd` the directory it runs in; the confirmation before a program
// runs; the assignment forms; the input variables.
#include "show_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using namespace showtest;

class ShowLaunch : public ShowTest {
protected:
    // Runs a program as a click would, its standard output caught in a file.
    std::string RunCaught(const char* program, const char* args, const char* dir, int byClick, int* started) {
        char name[] = "/tmp/show-launch-XXXXXX";
        int fd = mkstemp(name);
        fflush(stdout);
        int saved = dup(1);
        dup2(fd, 1);
        GlxChar* pr = glx_StringFromNative(program);
        GlxChar* ar = args ? glx_StringFromNative(args) : nullptr;
        GlxChar* di = dir ? glx_StringFromNative(dir) : nullptr;
        *started = show_RunProgramFrom(pr, ar, di, byClick);
        dup2(saved, 1);
        close(saved);
        if (*started) {
            int st = 0;
            waitpid(show_LastPid(), &st, 0);
        }
        glx_StringFree(pr);
        glx_StringFree(ar);
        glx_StringFree(di);
        std::ifstream in(name);
        std::stringstream ss;
        ss << in.rdbuf();
        close(fd);
        unlink(name);
        return ss.str();
    }
    static bool Has(const std::string& out, const std::string& line) {
        return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
    }
};

TEST_F(ShowLaunch, EnvGetsItsArgumentsAndTheShowsEnvironment) {
    Build({5000, 5000, 5000});
    Start();
    Run(200, false);
    show_GoToNumber(s, 2);
    Run(200, false);
    s->actionRunning = 1;   // as during a click's action
    const char* path = std::getenv("PATH");
    int started = 0;
    std::string out = RunCaught("/usr/bin/env", "KV_EXTRA=\"two words\"", nullptr, SHOW_BY_CLICK, &started);
    ASSERT_EQ(started, 1);
    EXPECT_TRUE(Has(out, "KV_EXTRA=two words")) << out;   // one argument, no shell
    EXPECT_TRUE(Has(out, "KV_SCENE_NUM=2"));
    EXPECT_TRUE(Has(out, "KV_SCENE_COUNT=3"));
    EXPECT_TRUE(Has(out, "KV_RUN_PROG=/usr/bin/env"));
    EXPECT_TRUE(Has(out, "KV_RUN_DIR="));
    EXPECT_TRUE(Has(out, std::string("PATH=") + (path ? path : "")));
    // The program's own environment is untouched.
    EXPECT_EQ(std::getenv("KV_RUN_PROG"), nullptr);
    EXPECT_EQ(std::getenv("KV_SCENE_NUM"), nullptr);
    // Asked once, naming the program.
    ASSERT_EQ(g_rec.asks.size(), 1u);
    EXPECT_EQ(g_rec.asks[0], "SHOW_LAUNCH_CONFIRM:/usr/bin/env");
    out = RunCaught("/usr/bin/env", nullptr, nullptr, SHOW_BY_CLICK, &started);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(g_rec.asks.size(), 1u);   // allowed for this presentation
    // Not from a click: asked every time; refused: nothing runs.
    g_rec.answer = 2;
    out = RunCaught("/usr/bin/env", nullptr, nullptr, SHOW_BY_SHOW, &started);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(g_rec.asks.size(), 2u);
    EXPECT_EQ(out, "");
    s->actionRunning = 0;
}

TEST_F(ShowLaunch, TheWorkingDirectoryIsTheChildsOnly) {
    Build({5000});
    Start();
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    int started = 0;
    std::string out = RunCaught("/bin/pwd", nullptr, "/tmp", SHOW_BY_CLICK, &started);
    ASSERT_EQ(started, 1);
    EXPECT_EQ(out, "/tmp\n");
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(here, after);
    // A directory that is not there: a notice, nothing started.
    out = RunCaught("/bin/pwd", nullptr, "/nonexistent-show-dir", SHOW_BY_CLICK, &started);
    EXPECT_EQ(started, 0);
    ASSERT_FALSE(g_rec.notices.empty());
    EXPECT_EQ(g_rec.notices.back(), "HYPER1003");
}

TEST_F(ShowLaunch, FetchedProgramsAndBlankCutsAreSafe) {
    Build({5000});
    Start();
    int started = 0;
    RunCaught("http://example.org/setup.bin", nullptr, nullptr, SHOW_BY_CLICK, &started);
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(g_rec.asks.empty());
    // Cut at the blank: the rest replaces the link's arguments.
    std::string out = RunCaught("/usr/bin/env KV_CUT=1", "KV_LOST=1", nullptr, SHOW_BY_CLICK, &started);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(Has(out, "KV_CUT=1"));
    EXPECT_FALSE(Has(out, "KV_LOST=1"));
    char *prog = nullptr, *rest = nullptr;
    show_SplitProgram("\"/opt/my tools/run\" -x", &prog, &rest);
    EXPECT_STREQ(prog, "/opt/my tools/run");
    EXPECT_STREQ(rest, "-x");
    free(prog);
    free(rest);
}

TEST_F(ShowLaunch, AssignmentFormsSetOnlyKvVariables) {
    Build({5000});
    Start();
    auto run = [](const char* prog, const char* args) {
        GlxChar* p = glx_StringFromNative(prog);
        GlxChar* a = glx_StringFromNative(args);
        int r = show_RunProgram(p, a, nullptr);
        glx_StringFree(p);
        glx_StringFree(a);
        return r;
    };
    auto value = [](const char* name) {
        char* v = show_EnvValue(name);
        std::string s = v;
        free(v);
        return s;
    };
    EXPECT_EQ(run("=KV_TITLE", "Hello\\nWorld"), 1);
    EXPECT_EQ(value("KV_TITLE"), "Hello\nWorld");
    EXPECT_EQ(run("KV_COUNTER=", "12\\b3"), 1);
    EXPECT_EQ(value("KV_COUNTER"), "13");
    EXPECT_EQ(run("LD_PRELOAD=", "/tmp/evil.so"), 1);
    EXPECT_EQ(value("LD_PRELOAD"), std::getenv("LD_PRELOAD") ? std::getenv("LD_PRELOAD") : "");
    EXPECT_EQ(run("=PATH", "/tmp"), 1);
    EXPECT_NE(value("PATH"), "/tmp");
    EXPECT_TRUE(g_rec.asks.empty());   // nothing was launched
}

TEST(ShowEnvironment, InputWordsAndStaleNumbersGo) {
    show_EnvReset();
    GlxChar* long_text = glx_StringFromNative("a b c d");
    show_ExportInput(long_text);
    glx_StringFree(long_text);
    GlxChar* t = glx_StringFromNative("  x  y\tz ");
    show_ExportInput(t);
    glx_StringFree(t);
    auto value = [](const char* name) {
        char* v = show_EnvValue(name);
        std::string s = v;
        free(v);
        return s;
    };
    EXPECT_EQ(value("KV_IN_ARG_1"), "x");
    EXPECT_EQ(value("KV_IN_ARG_2"), "y");
    EXPECT_EQ(value("KV_IN_ARG_3"), "z");
    EXPECT_EQ(value("KV_IN_ARG_4"), "");   // the earlier text's fourth word is gone
    EXPECT_EQ(value("KV_IN_ARG_COUNT"), "3");
    EXPECT_EQ(value("KV_IN_ARGS_CGI"), "++x++y+z+");
    char e1[] = "a\\bb\\nc", e2[] = "\\bxy";
    show_ApplyEscapes(e1);
    show_ApplyEscapes(e2);
    EXPECT_STREQ(e1, "b\nc");
    EXPECT_STREQ(e2, "xy");
}

}  // namespace
