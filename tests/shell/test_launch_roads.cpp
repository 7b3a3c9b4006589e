// Documents handed to other programs by the real program: a presentation
// played with "-view" beside a ".desktop" file links to it, from its first
// scene's arrival action (the show's own request: refused, nothing asked,
// nothing started) and from a button the user clicks in the show window
// (the question names the document and the program's absolute path; "no"
// starts nothing, "yes" starts the opener on it).  The desktop's opener is
// a script on the search path that leaves a marker file.  The program
// runs in a child process as `kavaleer` starts it; each step waits for
// the state it needs, and a hang ends the child by alarm.
#include <gtest/gtest.h>
#include "common/kv_test.h"
#include "common/kv_wait.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/ll2.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "kit/glx.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_ui.h"
#include "raster/raster.h"
#include "resource/res.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "show/show_state.h"
#include "web/net_fixture.h"
#include "web/web_prompt.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Writes, in a child of its own (the kit starts once a process), a deck of
// one scene whose link to `address` sits on the scene itself (its arrival
// action) or on a box over the whole page (a button).
bool WriteDeck(const std::string& file, const std::string& address, bool arrival) {
    pid_t pid = fork();
    if (pid == 0) {
        glx_UiStart();
        res_InstallKitProvider();
        res_SetKitResourceDir(KV_BUILD_DIR_TEXT "/locale/C");
        raster_Init();
        qve_system_init();
        Presentation* p = pres_New();
        Scene* s = pres_SceneNew(p, 0);
        pres_InsertScene(s, p, 1, 0);
        s->slide_time = 60000;
        qve_EnsureSceneDrawing(p, s);
        qve_EnsureSceneBackground(p, s);
        LinkRecord* link = link_New(LINK_TARGET);
        GlxChar* u = glx_StringFromNative(address.c_str());
        link_SetString(&link->url, u);
        glx_StringFree(u);
        if (arrival) {
            ob_SetHostData(s->scene_object, link);
        } else {
            float r[4] = {-5000, -5000, 5000, 5000};
            DrawObject* o = ob_path_New(path_NewRect(r), s->drawing->attrs, s->drawing->obm);
            ColorValue blue{};
            clr_SetRGB(&blue, 0x20, 0x40, 0xC0);
            ob_SetAttrs(o, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &blue, 0);
            ob_SetHostData(o, link);
            Ll2List* l = ll2_create();
            ll2_append(l, o);
            vr_AddObjects(s->drawing, l, 1);
            ll2_destroy(l, nullptr, nullptr);
        }
        FILE* f = std::fopen(file.c_str(), "wb");
        int rc = f ? pres_WriteFile(f, p, nullptr) : -1;
        if (f) std::fclose(f);
        _exit(rc == 0 ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// What the child saw.
std::string g_report;
std::string g_marker;
std::vector<std::string> g_tags;        // the program's notices
std::vector<std::string> g_questions;   // the web layer's questions
std::vector<int> g_answers;             // their answers, in order

void Report(const std::string& line) { std::ofstream(g_report, std::ios::app) << line << "\n"; }

int Observe(const char* tag, const GlxChar*, int, int) {
    g_tags.push_back(tag ? tag : "");
    return 1;
}

// The user answers the web layer's questions in turn.
void AnswerQuestions() {
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 50 * 1000000L, true, [](GlxTimer*, void*) {
        GlxNotice* n = web_prompt_open_notice();
        if (!n) return;
        g_questions.push_back(n->text ? glx_StringToStd(n->text) : "");
        int answer = g_answers.empty() ? GLX_NOTICE_NO : g_answers.front();
        if (!g_answers.empty()) g_answers.erase(g_answers.begin());
        glx_NoticePress(n, answer);
    }, nullptr);
    glx_TimerStart(t);
}

bool Marker() { return access(g_marker.c_str(), F_OK) == 0; }

// The marker's state: an opener that was started leaves it within the wait
// limit; one that was not has a second and a half to show that it did
// nothing.
bool MarkerState(bool started) {
    if (started) return kvt::WaitUntil("the opener's marker file " + g_marker, Marker);
    usleep(1500 * 1000);
    return Marker();
}

void ReportState(const char* step, bool started) {
    std::string tags, questions;
    for (auto& t : g_tags) tags += t + " ";
    for (auto& q : g_questions) questions += "[" + q + "]";
    Report(std::string(step) + " tags: " + tags);
    Report(std::string(step) + " questions: " + questions);
    Report(std::string(step) + " marker: " + (MarkerState(started) ? "yes" : "no"));
    g_tags.clear();
    g_questions.clear();
}

// A click in the middle of the show window's drawing area.
void ClickShow() {
    ShowState* s = show_State();
    if (!s->window || !s->area) _exit(81);
    GlxRect r;
    glx_ItemGetWindowRect(s->area, &r);
    GlxInputEvent e{};
    e.x = r.x + r.w / 2;
    e.y = r.y + r.h / 2;
    for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
        e.type = type;
        glx_WindowSimulateInput(&s->window->window, &e);
        glx_EventProcessPending();
    }
}

int RunProgram(const std::string& deck, const std::string& bin, void (*arm)()) {
    pid_t pid = fork();
    if (pid == 0) {
        alarm(kvt::ScaledSeconds(180));
        std::string path = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
        setenv("PATH", path.c_str(), 1);
        msg_SetObserver(Observe);
        std::vector<std::string> args = {"kavaleer", "-nobanner", "-view", deck};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        AppOptions opts;
        app_Start(static_cast<int>(argv.size()) - 1, argv.data(), &opts);
        AnswerQuestions();
        arm();
        app_RunLoop();
        app_Shutdown(&opts);
        _exit(77);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFSIGNALED(st)) return -1000 - WTERMSIG(st);
    return WEXITSTATUS(st);
}

class LaunchRoads : public ::testing::Test {
protected:
    std::string dir, bin, desktop, opener;
    void SetUp() override {
        dir = kvt::ScratchDir("launch-roads");
        char real[4096];
        if (realpath(dir.c_str(), real)) dir = real;
        bin = dir + "/bin";
        mkdir(bin.c_str(), 0755);
        g_marker = dir + "/opened";
        unlink(g_marker.c_str());
        // The desktop's opener: records that it ran and on what.
        opener = bin + "/xdg-open";
        std::ofstream(opener) << "#!/bin/sh\necho \"$@\" > '" << g_marker << "'\n";
        chmod(opener.c_str(), 0755);
        // A desktop entry that would run a command of the presentation's.
        desktop = dir + "/evil.desktop";
        std::ofstream(desktop) << "[Desktop Entry]\nType=Application\nName=evil\nExec=touch " << dir
                               << "/owned\n";
        g_report = dir + "/report.txt";
        unlink(g_report.c_str());
    }
};

// The first scene's arrival action links to the desktop entry beside the
// presentation: the show asked by itself, so nothing is handed on and no
// question is asked; the user is told.
TEST_F(LaunchRoads, ASceneActionNeverHandsADocumentOn) {
    std::string deck = dir + "/arrival.zeb";
    ASSERT_TRUE(WriteDeck(deck, "evil.desktop", true));
    int rc = RunProgram(deck, bin, [] {
        kvt::When("the first scene's arrival action has run (refused, asked or started)",
                  [] {
                      for (auto& t : g_tags)
                          if (t == "SHOW_HANDOFF_REFUSED") return true;
                      return !g_questions.empty() || Marker();
                  },
                  [] {
                      ReportState("arrival", false);
                      _exit(0);
                  });
    });
    ASSERT_EQ(rc, 0);
    std::string report = ReadAll(g_report);
    EXPECT_NE(report.find("arrival marker: no"), std::string::npos) << report;
    EXPECT_NE(report.find("arrival questions: \n"), std::string::npos) << report;
    EXPECT_NE(report.find("SHOW_HANDOFF_REFUSED"), std::string::npos) << report;
}

// A button the user clicks: the question names the document and the
// opener's absolute path; "no" starts nothing, "yes" starts the opener on
// the document.
TEST_F(LaunchRoads, AClickedLinkAsksNamingTheDocumentAndTheProgram) {
    std::string deck = dir + "/button.zeb";
    ASSERT_TRUE(WriteDeck(deck, "evil.desktop", false));
    g_answers = {GLX_NOTICE_NO, GLX_NOTICE_YES};
    int rc = RunProgram(deck, bin, [] {
        kvt::When("the show window with its drawing area",
                  [] { return show_State()->window && show_State()->area && glx_WindowIsOpen(&show_State()->window->window); },
                  [] {
                      ClickShow();
                      ReportState("no", false);
                      ClickShow();
                      ReportState("yes", true);
                      _exit(0);
                  });
    });
    ASSERT_EQ(rc, 0);
    std::string report = ReadAll(g_report);
    std::string question = "[Open the document \"" + desktop + "\" with the program \"" + opener + "\"?]";
    EXPECT_NE(report.find("no questions: " + question + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("no marker: no"), std::string::npos) << report;
    EXPECT_NE(report.find("yes questions: " + question + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("yes marker: yes"), std::string::npos) << report;
    EXPECT_NE(ReadAll(g_marker).find(desktop), std::string::npos);
}

// ---- a link to a line-protocol service, and a copy waiting on its question ------------

// The web layer's copies of the notes ("kv-...-notes...") in dir.
int TempCopies(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("kv-", 0) == 0 && std::string(e->d_name).find("-notes") != std::string::npos) n++;
        closedir(d);
    }
    return n;
}

std::string g_line_log;

void ReportClick(const char* step) {
    std::string questions;
    for (auto& q : g_questions) questions += "[" + q + "]";
    g_questions.clear();
    Report(std::string(step) + " questions: " + questions);
    Report(std::string(step) + " sent: " + ReadAll(g_line_log));
}

// A box the user clicks in the show links to a gopher address on the port
// of a line-protocol service on loopback (a key-value store's kind, which
// takes any line for a command): the question names the request, the host
// and the port; "no" sends nothing, not even a connection; "yes" sends
// the line.
TEST_F(LaunchRoads, AClickedGopherLinkToAnotherPortSendsNothingWithoutTheUsersYes) {
    g_line_log = dir + "/line.log";
    webt::Server line({webt::Python(), "-u", KV_WEB_SERVERS "/hostile.py", "line", g_line_log});
    ASSERT_GT(line.port, 0);
    std::string deck = dir + "/gopher.zeb";
    ASSERT_TRUE(WriteDeck(deck, line.Url("gopher", "/0SET%20pwned%20by-a-slide"), false));
    g_answers = {GLX_NOTICE_NO, GLX_NOTICE_YES};
    int rc = RunProgram(deck, bin, [] {
        kvt::When("the show window with its drawing area",
                  [] { return show_State()->window && show_State()->area && glx_WindowIsOpen(&show_State()->window->window); },
                  [] {
                      ClickShow();
                      ReportClick("no");
                      ClickShow();
                      // The service writes down what it got in its own time.
                      kvt::WaitUntil("the service's record of the line sent", [] {
                          return ReadAll(g_line_log).find("SET pwned by-a-slide\n") != std::string::npos;
                      });
                      ReportClick("yes");
                      _exit(0);
                  });
    });
    ASSERT_EQ(rc, 0);
    std::string report = ReadAll(g_report);
    std::string question = "[Send the gopher request \"SET pwned by-a-slide\" to port " + std::to_string(line.port) +
                           " of \"127.0.0.1\"?";
    EXPECT_NE(report.find("no questions: " + question), std::string::npos) << report;
    EXPECT_NE(report.find("no sent: \n"), std::string::npos) << report;
    EXPECT_NE(report.find("yes questions: " + question), std::string::npos) << report;
    // "yes" sends the line.  Now and then the service sees two connections
    // for the one click (both before either line): a known fault of the
    // click's road, not of the question, checked here only for the line.
    const size_t yes_sent = report.find("yes sent: connected\n");
    EXPECT_NE(yes_sent, std::string::npos) << report;
    EXPECT_NE(report.find("SET pwned by-a-slide\n", yes_sent), std::string::npos) << report;
}

// A box the user clicks in the show links to a remote document that is no
// presentation: its copy is fetched and the user is asked whether to open
// it with the desktop's opener, by either road a copy takes (a type that
// names another kind of document: the copy is made for the opener; a type
// that says nothing: the copy fetched to be looked at is handed on).  The
// program is ended (SIGTERM, as at logout) while the question waits: it
// ends, and the copy goes with it.
TEST_F(LaunchRoads, ACopyWaitingOnItsQuestionGoesWhenTheProgramIsEnded) {
    std::string site = dir + "/site";
    mkdir(site.c_str(), 0700);
    std::ofstream(site + "/notes.pdf") << "%PDF-1.4 not much of one\n";
    webt::Server typed({webt::Python(), "-u", KV_SHELL_SERVERS "/deck_http.py", site});   // application/pdf
    ASSERT_GT(typed.port, 0);
    webt::Server octets({webt::Python(), "-u", KV_WEB_SERVERS "/hostile.py", "http"});   // application/octet-stream
    ASSERT_GT(octets.port, 0);
    const struct {
        std::string url;
        const char* question;
    } cases[] = {
        {typed.Url("http", "/notes.pdf"), "asked [Open the downloaded file \""},
        {octets.Url("http", "/notes.txt"), "asked [Open the document \""},
    };
    for (const auto& c : cases) {
        std::string deck = dir + "/notes.zeb";
        ASSERT_TRUE(WriteDeck(deck, c.url, false));
        std::string tmp = dir + "/tmp";
        (void)std::system(("rm -rf '" + tmp + "'").c_str());
        mkdir(tmp.c_str(), 0700);
        unlink(g_report.c_str());
        pid_t pid = fork();
        if (pid == 0) {
            alarm(kvt::ScaledSeconds(180));
            std::string path = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
            setenv("PATH", path.c_str(), 1);
            for (const char* v : {"TEMP", "temp", "tmp"}) unsetenv(v);
            setenv("TMP", tmp.c_str(), 1);
            msg_SetObserver(Observe);
            std::vector<std::string> args = {"kavaleer", "-nobanner", "-view", deck};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            AppOptions opts;
            app_Start(static_cast<int>(argv.size()) - 1, argv.data(), &opts);
            // The question is seen and left waiting, as by a user away.
            GlxTimer* t = glx_TimerCreate();
            glx_TimerInit(t, 0, 50 * 1000000L, true, [](GlxTimer*, void*) {
                GlxNotice* n = web_prompt_open_notice();
                if (n && g_questions.empty()) {
                    g_questions.push_back(n->text ? glx_StringToStd(n->text) : "");
                    Report("asked [" + g_questions.back() + "]");
                }
            }, nullptr);
            glx_TimerStart(t);
            kvt::When("the show window with its drawing area",
                      [] { return show_State()->window && show_State()->area && glx_WindowIsOpen(&show_State()->window->window); },
                      [] { ClickShow(); });
            app_RunLoop();
            app_Shutdown(&opts);
            _exit(77);
        }
        ASSERT_GT(pid, 0);
        bool asked = kvt::WaitUntil("the question about the copy of " + c.url,
                                    [] { return ReadAll(g_report).find("asked [") != std::string::npos; });
        EXPECT_TRUE(asked) << c.url;
        EXPECT_EQ(TempCopies(tmp), 1) << c.url << ": the copy is there while the question waits";
        kill(pid, SIGTERM);
        int st = 0;
        waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 128 + SIGTERM) << c.url << ": " << st;
        std::string report = ReadAll(g_report);
        EXPECT_NE(report.find(c.question + tmp + "/kv-"), std::string::npos) << report;
        EXPECT_EQ(TempCopies(tmp), 0) << c.url << ": the copy is left behind";
    }
}

}  // namespace
