// The launch road with real children: `env` prints the environment it got
// and `pwd` the directory it runs in; the confirmation before a program
// runs; the assignment forms; the input variables.
#include "show_fixture.h"
#include "common/kv_test.h"
#include "drawing/dr_path.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_select.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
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
    // Asked once, naming the program, its arguments and its folder.
    ASSERT_EQ(g_rec.asks.size(), 1u);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(g_rec.asks[0], std::string("SHOW_LAUNCH_CONFIRM:/usr/bin/env\nArguments: \"KV_EXTRA=two words\"\n"
                                         "Folder: ") + here);
    out = RunCaught("/usr/bin/env", "KV_EXTRA=\"two words\"", nullptr, SHOW_BY_CLICK, &started);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(g_rec.asks.size(), 1u);   // allowed for this presentation and plan
    out = RunCaught("/usr/bin/env", nullptr, nullptr, SHOW_BY_CLICK, &started);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(g_rec.asks.size(), 2u);   // other arguments: another plan, asked again
    // Not from a click: asked every time; refused: nothing runs.
    g_rec.answer = 2;
    out = RunCaught("/usr/bin/env", nullptr, nullptr, SHOW_BY_SHOW, &started);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(g_rec.asks.size(), 3u);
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

// ---- crafted presentations clicked in the show ------------------------------------------

// A scene whose middle is a button that runs a program; clicks go through
// the show window's event handler as a user's do.  Programs are scripts
// that leave a marker file when they run.
class ShowLaunchClick : public ShowTest {
protected:
    std::string dir;
    void SetUp() override { dir = std::filesystem::canonical(kvt::ScratchDir("launch-click")).string(); }
    void Button(const char* program, const char* args, const char* directory) {
        Vrect* d = scenes[0]->drawing;
        scenes[0]->layer_flags = SCENE_LAYER_OWN;
        const float box[4] = {100, 100, 300, 200};
        DrawObject* o = ob_path_New(path_NewRect(box), d->attrs, d->obm);
        ColorValue c{};
        clr_SetRGB(&c, 250, 250, 0);
        ob_SetAttrs(o, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &c, 0);
        ve_InsertObjectBefore(d, nullptr, o);
        LinkRecord* r = link_New(LINK_LAUNCH);
        auto set = [](GlxChar** f, const char* t) {
            if (!t) return;
            GlxChar* k = glx_StringFromNative(t);
            link_SetString(f, k);
            glx_StringFree(k);
        };
        set(&r->program, program);
        set(&r->arguments, args);
        set(&r->directory, directory);
        ob_SetHostData(o, r);
    }
    // A click on the button; the program it started has ended on return.
    void Click() {
        int before = show_LastPid();
        for (int type : {DEV_EV_BUTTON_DOWN, DEV_EV_BUTTON_UP}) {
            DeviceEvent e{};
            e.type = type;
            e.detail = 1;
            e.x = W / 2;
            e.y = H / 2;
            show_WindowEvent(s, &e, s->windowView->device);
            Run(300, false);
        }
        if (show_LastPid() != before) waitpid(show_LastPid(), nullptr, 0);
    }
    // A script that writes a marker file when it runs.
    std::string Script(const std::string& path, const std::string& marker) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "#!/bin/sh\necho ran > '" << marker << "'\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    bool Ran(const std::string& marker) { return access(marker.c_str(), F_OK) == 0; }
};

// The question shows the program's absolute path, resolved before it is
// asked: "file:/bin/echo" is /bin/echo, never a script the presentation
// keeps at "file:/bin/echo" in its own folder; the arguments after
// expansion (a variable of the user's environment shows); the folder.
// A relative path with "/" is refused without a question.
TEST_F(ShowLaunchClick, TheQuestionShowsWhatRuns) {
    Build({5000});
    std::string marker = dir + "/owned";
    Script(dir + "/file:/bin/echo", marker);
    Script(dir + "/tools/run.sh", marker);
    setenv("SECRET_TOKEN", "s3cret", 1);
    Button("file:/bin/echo", "$SECRET_TOKEN", dir.c_str());
    Start();
    Run(200, false);
    Click();
    ASSERT_EQ(g_rec.asks.size(), 1u);
    EXPECT_EQ(g_rec.asks[0], "SHOW_LAUNCH_CONFIRM:/bin/echo\nArguments: s3cret\nFolder: " + dir);
    EXPECT_FALSE(Ran(marker)) << "the presentation's own script ran";
    // Allowed once for this plan: the same click runs without a question.
    Click();
    EXPECT_EQ(g_rec.asks.size(), 1u);
    // Another value of the variable is another plan: asked again.
    setenv("SECRET_TOKEN", "other", 1);
    Click();
    ASSERT_EQ(g_rec.asks.size(), 2u);
    EXPECT_EQ(g_rec.asks[1], "SHOW_LAUNCH_CONFIRM:/bin/echo\nArguments: other\nFolder: " + dir);
    unsetenv("SECRET_TOKEN");
    show_Stop(s);

    // Relative paths with "/" never run, whatever the answer would be.
    for (const char* relative : {"tools/run.sh", "./tools/run.sh", "file:tools/run.sh", "\"tools/run.sh\" -x"}) {
        SCOPED_TRACE(relative);
        TearDown();
        scenes.clear();
        Build({5000});
        Button(relative, nullptr, dir.c_str());
        Start();
        Run(200, false);
        Click();
        EXPECT_TRUE(g_rec.asks.empty());
        ASSERT_FALSE(g_rec.notices.empty());
        EXPECT_EQ(g_rec.notices.back(), "SHOW_LAUNCH_RELATIVE");
        EXPECT_FALSE(Ran(marker));
    }
}

// Nothing of a command hides in the question: control characters show as
// "\t", "\n", "\r" or "\xHH", invisible format characters (direction
// overrides, zero-width ones, the soft hyphen) as "\u{XXXX}"; a command too
// long to be shown whole is refused without a question and never runs.
TEST_F(ShowLaunchClick, TheQuestionHidesNothing) {
    struct Case {
        const char* args;
        const char* shown;
    } cases[] = {
        {"\"a\tb\" c", "Arguments: \"a\\tb\" c"},
        {"'a\\tb'", "Arguments: \"a\\\\tb\""},      // a backslash and a "t": not a tab
        {"\"x\ny\rz\x01\"", "Arguments: \"x\\ny\\rz\\x01\""},
        {"safe\xE2\x80\xAE\x65\x78\x65.txt", "Arguments: safe\\u{202E}exe.txt"},
        {"a\xE2\x80\x8B\x62 c\xC2\xAD\x64 \xEF\xBB\xBF", "Arguments: a\\u{200B}b c\\u{00AD}d \\u{FEFF}"},
        {"caf\xC3\xA9", "Arguments: caf\xC3\xA9"},
        // Separators, joiners, selectors, fillers and tags that draw nothing.
        {"a\xE2\x80\xA8\x62", "Arguments: a\\u{2028}b"},
        {"x\xCD\x8Fy\xEF\xB8\x8F", "Arguments: x\\u{034F}y\\u{FE0F}"},
        {"m\xE1\xA0\x8En\xE3\x85\xA4", "Arguments: m\\u{180E}n\\u{3164}"},
        {"t\xF3\xA0\x81\xA1", "Arguments: t\\u{E0061}"},
        {"bad\xC0\xAF", "Arguments: bad\\xC0\\xAF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ShowLaunchPlan plan{};
        ASSERT_EQ(show_LaunchResolve("/bin/echo", c.args, "/tmp", &plan), nullptr);
        char* q = show_LaunchQuestion(&plan);
        EXPECT_EQ(std::string(q), std::string("/bin/echo\n") + c.shown + "\nFolder: /tmp");
        free(q);
        show_LaunchPlanFree(&plan);
    }
    // A crafted presentation: a harmless start, then thousands of blanks
    // inside quotes, then the command that matters.
    std::string marker = dir + "/PWNED";
    std::string args = "\"-n\" \"" + std::string(2500, '\t') + "\" ; touch " + marker;
    Build({5000});
    Button("/bin/echo", args.c_str(), dir.c_str());
    Start();
    Run(200, false);
    Click();
    EXPECT_TRUE(g_rec.asks.empty());
    ASSERT_FALSE(g_rec.notices.empty());
    EXPECT_EQ(g_rec.notices.back(), "SHOW_LAUNCH_TOO_LONG");
    EXPECT_FALSE(Ran(marker));
    // Short enough to be shown: asked, every character there.
    show_Stop(s);
    TearDown();
    scenes.clear();
    args = "\"-n\" \"" + std::string(40, '\t') + "\" ; touch " + marker;
    Build({5000});
    Button("/bin/echo", args.c_str(), dir.c_str());
    Start();
    Run(200, false);
    g_rec.answer = 2;
    Click();
    ASSERT_EQ(g_rec.asks.size(), 1u);
    std::string tabs;
    for (int i = 0; i < 40; i++) tabs += "\\t";
    EXPECT_EQ(g_rec.asks[0], "SHOW_LAUNCH_CONFIRM:/bin/echo\nArguments: -n \"" + tabs + "\" ; touch " + marker +
                                 "\nFolder: " + dir);
}

// A "yes" lasts as long as the show: the next show of the presentation
// asks again, and so does the same presentation after the show stopped.
TEST_F(ShowLaunchClick, AnswersEndWithTheShow) {
    Build({5000});
    Button("/bin/true", nullptr, nullptr);
    Start();
    Run(200, false);
    Click();
    Click();
    EXPECT_EQ(g_rec.asks.size(), 1u);
    show_Stop(s);
    Run(200, false);
    EXPECT_EQ(s->confirmedCount, 0);
    Start();
    Run(200, false);
    Click();
    EXPECT_EQ(g_rec.asks.size(), 2u) << "a yes of an earlier show was used";
    show_Stop(s);
    Run(200, false);
    // Outside a show (a link editor's Test button): the answer belongs to
    // the current presentation and goes with it.
    Presentation* other = pres_New();
    pres_SetCurrent(other);
    GlxChar* prog = glx_StringFromNative("/bin/true");
    EXPECT_EQ(show_RunProgramFrom(prog, nullptr, nullptr, SHOW_BY_CLICK), 1);
    EXPECT_EQ(show_RunProgramFrom(prog, nullptr, nullptr, SHOW_BY_CLICK), 1);
    EXPECT_EQ(g_rec.asks.size(), 3u);
    EXPECT_EQ(s->confirmedFor, other);
    pres_Destroy(other);
    EXPECT_EQ(s->confirmedCount, 0);
    EXPECT_EQ(s->confirmedFor, nullptr);
    glx_StringFree(prog);
}

// Programs in the players' directory (an installation setting, on the
// children's search path only) are found, and the question names their
// absolute path; this program's own search path is unchanged.
TEST_F(ShowLaunchClick, PlayersDirectoryProgramsAreFound) {
    Build({5000});
    std::string players = dir + "/players";
    std::string marker = dir + "/player-ran";
    Script(players + "/kvplayer", marker);
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    static std::string g_setting;
    g_setting = std::filesystem::relative(players, std::filesystem::path(exe).parent_path()).string();
    ShowAppHooks h = *show_AppHooks();
    h.config_value = [](const char* name, char* buffer, int size) {
        if (std::strcmp(name, "KV_PLAYERS_DIR") != 0 || int(g_setting.size()) >= size) return 0;
        std::memcpy(buffer, g_setting.c_str(), g_setting.size() + 1);
        return int(g_setting.size());
    };
    show_SetAppHooks(&h);
    show_EnvReset();
    std::string path_before = std::getenv("PATH") ? std::getenv("PATH") : "";
    Button("kvplayer", nullptr, nullptr);
    Start();
    Run(200, false);
    Click();
    ASSERT_EQ(g_rec.asks.size(), 1u) << (g_rec.notices.empty() ? "" : g_rec.notices.back());
    EXPECT_EQ(g_rec.asks[0].rfind("SHOW_LAUNCH_CONFIRM:" + std::filesystem::path(exe).parent_path().string() + "/" +
                                      g_setting + "/kvplayer\n",
                                  0),
              0u)
        << g_rec.asks[0];
    EXPECT_TRUE(Ran(marker));
    EXPECT_EQ(std::getenv("PATH") ? std::getenv("PATH") : "", path_before);
    show_EnvReset();
}

}  // namespace
