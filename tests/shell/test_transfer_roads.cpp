// Transfers as a user meets them, against loopback servers:
// - the real program on a private X server with a window manager, started
//   on an endless remote document, is quit while the document comes (File
//   > Exit by its shortcut, the frame's close box and its question answered
//   with Return, SIGTERM): the program ends and no partial file is left;
// - File > Open of a remote document that is no presentation fetches it
//   once (the server counts the bytes it sent), shows the transfer's
//   position, size and percentage in the status line, and hands the copy
//   already fetched to the program for its type; no copy is left;
// - redirections: one to an address whose scheme is in capitals is
//   followed, a loop says there were too many, in one message;
// - a transfer ended by a limit of the settings file says which limit and
//   which setting changes it, in one message, and leaves no file; so does
//   a server that takes the connection and never answers, or never takes
//   it (it names the host and the time-out's setting);
// - Ctrl+O while the start-up document comes from a slow server: the Open
//   dialog comes once the document is shown, in front with the keyboard;
// - a document window's close box while File > Open downloads ends the
//   transfer and closes the window.
#include <gtest/gtest.h>
#include "common/kv_test.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "xserver.h"
#include "core/ll2.h"
#include "document/ft_filedlg.h"
#include "document/ft_open.h"
#include "document/ft_save.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "web/ht_fwriter.h"
#include "web/net_fixture.h"
#include "web/web_prompt.h"

namespace {

using xtest::Xserver;

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The web layer's temporary files ("kv-...") in dir.
std::vector<std::string> TempFiles(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("kv-", 0) == 0) out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

long FileSize(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Polls until ready() holds or `seconds` have passed (a generous limit: the
// test waits for a state, never for a time).
template <class F>
bool WaitFor(double seconds, F ready) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
}

// ---- the in-process program in a child ------------------------------------------------------

std::string g_dir;          // the test's folder: tmp/ (web temporary files), report
std::vector<std::string> g_urls;
std::vector<std::string> g_tags;      // the program's notices
std::vector<std::string> g_alerts;    // the web layer's messages and questions

void Report(const std::string& line) { std::ofstream(g_dir + "/report", std::ios::app) << line << "\n"; }

int Observe(const char* tag, const GlxChar*, int, int) {
    g_tags.push_back(tag ? tag : "");
    return 1;
}

std::string Joined(std::vector<std::string>& v) {
    std::string t;
    for (auto& s : v) t += "[" + s + "]";
    v.clear();
    return t;
}

// The web layer's messages and questions are answered OK, as a user would.
void AnswerWebMessages() {
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 50 * 1000000L, true, [](GlxTimer*, void*) {
        GlxNotice* n = web_prompt_open_notice();
        if (!n) return;
        g_alerts.push_back(n->text ? glx_StringToStd(n->text) : "");
        glx_NoticePress(n, GLX_NOTICE_OK);
    }, nullptr);
    glx_TimerStart(t);
}

// File > Open: the URL typed into the open dialog's name field, then Open.
void OpenTyped(const std::string& url) {
    ft_OpenDialogForCommand("C_MB_FIL_OPEN", nullptr);
    GlxDialog* d = ft_OpenDialog();
    if (!d) _exit(90);
    glx_TextItemSetTextNative(glx_DialogFindItemNamed(d, "DIR_FILE_FILTER"), url.c_str());
    glx_ItemClick(glx_DialogFindItemNamed(d, "FILE_ACTION"));
}

void ExitSoon() {
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 50 * 1000000L, false,
                  [](GlxTimer*, void*) { glx_IssueCommand(nullptr, glx_InternTag("C_MB_FIL_EXIT"), nullptr); }, nullptr);
    glx_TimerStart(t);
}

// Starts the program in a child with its web temporary files in g_dir/tmp
// and the settings file `settings` (empty: the build's), runs `arm`, the
// loop and the shut-down.  The exit status.
int RunInChild(const std::string& settings, const std::string& path, void (*arm)()) {
    pid_t pid = fork();
    if (pid == 0) {
        for (const char* v : {"TEMP", "temp", "tmp"}) unsetenv(v);
        setenv("TMP", (g_dir + "/tmp").c_str(), 1);
        if (!settings.empty()) setenv("KV_SETTINGS_FILE", settings.c_str(), 1);
        if (!path.empty()) setenv("PATH", path.c_str(), 1);
        msg_SetObserver(Observe);
        std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
        AppOptions opts;
        app_Start(2, argv.data(), &opts);
        AnswerWebMessages();
        arm();
        app_RunLoop();
        app_Shutdown(&opts);
        _exit(77);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1000 - WTERMSIG(st);
}

class TransferRoads : public ::testing::Test {
protected:
    void SetUp() override {
        g_dir = kvt::ScratchDir("kvtransfer");
        mkdir((g_dir + "/tmp").c_str(), 0700);
    }
    void TearDown() override { (void)std::system(("rm -rf '" + g_dir + "'").c_str()); }
};

// The status line's text in the current presentation's window.
std::vector<std::string> g_status;
void SampleStatus() {
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 10 * 1000000L, true, [](GlxTimer*, void*) {
        DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
        GlxDialog* d = w ? app_DocDialog(w) : nullptr;
        GlxDialogItem* a = d ? glx_DialogFindItemNamed(d, "TEXT_STATUS_AREA") : nullptr;
        std::string text = a && a->title ? glx_StringToStd(a->title) : "";
        if (g_status.empty() || g_status.back() != text) g_status.push_back(text);
    }, nullptr);
    glx_TimerStart(t);
}

}  // namespace

// A remote document of 3 MB that is no presentation, opened with File >
// Open: the server sends it once; while it comes the status line shows
// "Loaded <position> of <size> bytes (<percent>%)"; the program for its
// type (a stand-in for the desktop's opener on PATH) gets the copy already
// fetched, byte for byte; after it no temporary copy is left.
TEST_F(TransferRoads, ADocumentThatIsNoPresentationIsFetchedOnceAndTheCopyHandedOn) {
    std::string log = g_dir + "/requests";
    webt::Server srv({webt::Python(), "-u", webt::Script("hostile.py"), "http", log});
    ASSERT_GT(srv.port, 0);
    std::string bin = g_dir + "/bin";
    mkdir(bin.c_str(), 0700);
    {
        std::ofstream opener(bin + "/xdg-open");
        opener << "#!/bin/sh\necho \"$1\" > '" << g_dir << "/handed-name'\ncp \"$1\" '" << g_dir
               << "/handed'\n";
    }
    chmod((bin + "/xdg-open").c_str(), 0755);
    g_urls = {srv.Url("http", "/big-notes.txt")};
    int rc = RunInChild("", bin + ":/usr/bin:/bin", [] {
        SampleStatus();
        OpenTyped(g_urls[0]);
        // The opener was started on the copy: its end is awaited here, so
        // that the web layer's look at it finds it ended.
        pid_t opener = www_last_launched_pid();
        if (opener > 0) waitpid(opener, nullptr, 0);
        Report("notices " + Joined(g_tags));
        Report("asked " + Joined(g_alerts));
        std::string progress;
        for (const std::string& s : g_status)
            if (s.rfind("Loaded ", 0) == 0) progress += "[" + s + "]";
        Report("status " + progress);
        ExitSoon();
    });
    EXPECT_EQ(rc, 0);
    std::string r = Slurp(g_dir + "/report");
    EXPECT_NE(r.find("notices \n"), std::string::npos) << r;
    // The question names the local copy, never the address.
    EXPECT_NE(r.find("asked [Open the document \"" + g_dir + "/tmp/kv-"), std::string::npos) << r;
    // It keeps the document's own name and suffix.
    EXPECT_NE(r.find("-big-notes.txt\" with the program"), std::string::npos) << r;
    // Position, size and percentage, as a file's load shows them.
    EXPECT_NE(r.find(" of 3145728 bytes ("), std::string::npos) << r;
    EXPECT_EQ(r.find("status []"), std::string::npos) << r;
    std::string handed = Slurp(g_dir + "/handed");
    EXPECT_TRUE(handed == std::string(3 * 1024 * 1024, 'n')) << "the opener got " << handed.size() << " bytes";
    EXPECT_EQ(Slurp(g_dir + "/handed-name").rfind(g_dir + "/tmp/kv-", 0), 0u);
    EXPECT_TRUE(TempFiles(g_dir + "/tmp").empty());
    // The server: the body went out once.
    std::string requests = Slurp(log);
    size_t whole = 0, at = 0;
    while ((at = requests.find("sent 3145728 of /big-notes.txt", at)) != std::string::npos) whole++, at++;
    EXPECT_EQ(whole, 1u) << requests;
    size_t gets = 0;
    at = 0;
    while ((at = requests.find("GET /big-notes.txt ", at)) != std::string::npos) gets++, at++;
    EXPECT_LE(gets, 2u) << requests;
}

// File > Open through redirections: one to "HTTP://..." opens the
// presentation it names with no message; a redirection loop shows one
// message, that there were too many redirections, and nothing opens; a
// redirection to a missing file shows one message too (the program's own).
TEST_F(TransferRoads, RedirectionsFollowAnySchemeCaseAndALoopSaysSoOnce) {
    std::string root = g_dir + "/site";
    mkdir(root.c_str(), 0700);
    g_urls = {root + "/talk.zeb"};
    ASSERT_EQ(RunInChild("", "", [] {
                  GlxChar* path = glx_StringFromNative(g_urls[0].c_str());
                  int ok = ft_SaveToPath(pres_Current(), path);
                  glx_StringFree(path);
                  _exit(ok ? 0 : 94);
              }),
              0);
    webt::Server srv({webt::Python(), "-u", KV_SHELL_SERVERS "/deck_http.py", root});
    ASSERT_GT(srv.port, 0);
    g_urls = {srv.Url("http", "/upper/talk.zeb"), srv.Url("http", "/loop"), srv.Url("http", "/upper/missing.zeb")};
    int rc = RunInChild("", "", [] {
        for (const std::string& url : g_urls) {
            int before = pres_OpenList()->count;
            OpenTyped(url);
            Presentation* p = pres_Current();
            Report(url + " opened " + std::to_string(pres_OpenList()->count - before) + " " +
                   (p && p->path ? glx_StringToStd(p->path) : std::string()) + " notices " + Joined(g_tags) +
                   " web " + Joined(g_alerts));
            // The open dialog that comes up on a failure is closed.
            if (GlxDialog* d = ft_OpenDialog(); d && d->window.is_open)
                glx_ItemClick(glx_DialogFindItemNamed(d, "FILE_CANCEL"));
        }
        ExitSoon();
    });
    EXPECT_EQ(rc, 0);
    std::string r = Slurp(g_dir + "/report");
    auto line = [&](const std::string& url) {
        size_t at = r.find(url + " opened ");
        return at == std::string::npos ? std::string() : r.substr(at, r.find('\n', at) - at);
    };
    std::string up = line(g_urls[0]);
    EXPECT_NE(up.find(" opened 1 "), std::string::npos) << r;
    EXPECT_NE(up.find("notices  web "), std::string::npos) << up;
    EXPECT_EQ(up.substr(up.size() - 5), " web ") << up;
    std::string loop = line(g_urls[1]);
    EXPECT_NE(loop.find(" opened 0 "), std::string::npos) << r;
    EXPECT_NE(loop.find("notices  web [Too many redirections: \"" + g_urls[1] + "\""), std::string::npos) << loop;
    EXPECT_EQ(loop.find("]["), std::string::npos) << "one message: " << loop;
    std::string missing = line(g_urls[2]);
    EXPECT_NE(missing.find(" opened 0 "), std::string::npos) << r;
    // One message for the failure itself (the open dialog that then looks
    // for the name may add its own).
    EXPECT_EQ(missing.substr(missing.size() - 5), " web ") << missing;
    EXPECT_TRUE(TempFiles(g_dir + "/tmp").empty());
}

// A transfer ended by one of the limits of the settings file, through File
// > Open: one message that names the limit and the setting that changes it,
// no notice of the open road besides, and no file left.
TEST_F(TransferRoads, ATransferLimitSaysWhichLimitEndedItAndHowToChangeIt) {
    std::string log = g_dir + "/requests";
    webt::Server srv({webt::Python(), "-u", webt::Script("hostile.py"), "http", log});
    ASSERT_GT(srv.port, 0);
    // A host whose queue of connections is full: it never takes one.
    webt::Server full({webt::Python(), "-u", webt::Script("hostile.py"), "full"});
    ASSERT_GT(full.port, 0);
    const char* build_settings = std::getenv("KV_SETTINGS_FILE");
    std::string base = Slurp(build_settings && *build_settings ? build_settings : KV_BUILD_DIR_TEXT "/kavalerion.conf");
    ASSERT_FALSE(base.empty());
    struct Case {
        const char* settings;   // added to the build's (its last section)
        const char* path;
        const char* starts;     // how the message starts, before the address
        const char* said[2];    // what the message must say
        const webt::Server* server = nullptr;   // the hostile HTTP server unless given
    } cases[] = {
        {"KV_WEB_MAX_TRANSFER_MB=1\n", "/big-notes.txt", "The transfer of",
         {"\" was ended: it passed the limit of 1 MB", "KV_WEB_MAX_TRANSFER_MB"}},
        {"KV_WEB_MIN_RATE=100000000\nKV_WEB_MIN_RATE_AFTER=1\n", "/trickle", "The transfer of",
         {"\" was ended: it brought less than 100000000 bytes per second over 1 seconds", "KV_WEB_MIN_RATE"}},
        // A server that takes the connection and never answers.
        {"KV_WEB_TIMEOUT=1\n", "/silent", "The server \"127.0.0.1:%d\" did not answer:",
         {"\" could not be opened.\n\nIt was waited for 1 seconds.", "KV_WEB_TIMEOUT"}},
        // A server that never takes the connection.
        {"KV_WEB_TIMEOUT=1\n", "/notes.txt", "The server \"127.0.0.1:%d\" did not answer:",
         {"\" could not be opened.\n\nIt was waited for 1 seconds.", "KV_WEB_TIMEOUT"}, &full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string settings = g_dir + "/kavalerion.conf";
        std::ofstream(settings) << base << (base.back() == '\n' ? "" : "\n") << c.settings;
        (void)std::remove((g_dir + "/report").c_str());
        const webt::Server& server = c.server ? *c.server : srv;
        g_urls = {server.Url("http", c.path)};
        int rc = RunInChild(settings, "", [] {
            OpenTyped(g_urls[0]);
            Report("notices " + Joined(g_tags) + " opened " + std::to_string(pres_OpenList()->count));
            Report("web " + Joined(g_alerts));
            ExitSoon();
        });
        EXPECT_EQ(rc, 0);
        std::string r = Slurp(g_dir + "/report");
        EXPECT_NE(r.find("notices  opened 1\n"), std::string::npos) << r;
        char starts[128];
        std::snprintf(starts, sizeof starts, c.starts, server.port);
        size_t at = r.find("web [" + std::string(starts) + " \"" + g_urls[0] + "\"");
        ASSERT_NE(at, std::string::npos) << r;
        std::string web = r.substr(at);
        for (const char* s : c.said) EXPECT_NE(web.find(s), std::string::npos) << s << " in " << web;
        EXPECT_NE(web.find("kavalerion.conf"), std::string::npos) << web;
        EXPECT_EQ(web.find("]["), std::string::npos) << "one message: " << web;
        EXPECT_TRUE(TempFiles(g_dir + "/tmp").empty());
    }
}

namespace {

// The real program started on an endless remote document, on a private X
// server with a window manager: `quit` ends it while the document comes.
struct QuitRoad {
    const char* name;
    int status;                 // the program's exit status
    void (*quit)(const std::string& env, const std::string& window, pid_t pid, const std::string& dir);
    bool from_open_dialog = false;   // the document asked for with File > Open, not at start-up
};

std::string WindowGeometry(const std::string& env, const std::string& window) {
    return Shell(env + "xdotool getwindowgeometry --shell " + window + " 2>/dev/null");
}

int GeometryValue(const std::string& geo, const char* key) {
    size_t at = geo.find(std::string(key) + "=");
    return at == std::string::npos ? -1 : std::atoi(geo.c_str() + at + std::strlen(key) + 1);
}

}  // namespace

TEST_F(TransferRoads, QuittingDuringAStartUpDownloadEndsTheProgramAndLeavesNoFile) {
    if (access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/openbox", X_OK) != 0)
        GTEST_SKIP() << "xdotool or openbox is not installed";
    Xserver x;
    if (!x.Start(1000, 200, 1290)) GTEST_SKIP() << "Xvfb could not be started";
    struct StopX {
        Xserver& x;
        pid_t wm = -1;
        ~StopX() {
            if (wm > 0) {
                kill(wm, SIGTERM);
                waitpid(wm, nullptr, 0);
            }
            x.Stop();
        }
    } stop_x{x};
    std::string display = ":" + std::to_string(x.display);
    stop_x.wm = fork();
    if (stop_x.wm == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        if (!std::freopen("/dev/null", "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(127);
        execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    webt::Server srv({webt::Python(), "-u", webt::Script("hostile.py"), "http"});
    ASSERT_GT(srv.port, 0);
    std::string env = "DISPLAY=" + display + " ";
    const QuitRoad roads[] = {
        {"File > Exit by its shortcut", 0,
         [](const std::string& e, const std::string& w, pid_t, const std::string&) {
             Shell(e + "xdotool key --window " + w + " ctrl+q");
         }},
        {"the close box, the question answered with Return", 0,
         [](const std::string& e, const std::string& w, pid_t, const std::string& dir) {
             Shell(e + "xdotool key --window " + w + " alt+F4");
             std::string q;
             EXPECT_TRUE(WaitFor(60, [&] {
                 q = Shell(e + "xdotool search --onlyvisible --name '^Kavalerion - Question$' 2>/dev/null | head -1");
                 return !q.empty();
             }));
             // The question is on the screen (1280 by 1024), caption and
             // buttons included, as the screenshot shows it.
             std::string geo = WindowGeometry(e, q);
             int qx = GeometryValue(geo, "X"), qy = GeometryValue(geo, "Y");
             int qw = GeometryValue(geo, "WIDTH"), qh = GeometryValue(geo, "HEIGHT");
             EXPECT_TRUE(qx >= 0 && qy >= 20 && qw > 0 && qh > 0 && qx + qw <= 1280 && qy + qh <= 1024) << geo;
             Shell(e + "import -window root '" + dir + "/question.png' 2>/dev/null");
             std::string size = Shell("identify -format '%w %h' '" + dir + "/question.png' 2>/dev/null");
             if (!size.empty()) {
                 EXPECT_EQ(size, "1280 1024");
             }
             // A key the question takes before it is ready for keys is
             // lost: Return is given again until the question goes, each
             // time to the question window on the screen then (the window
             // found first may have been made again meanwhile).
             EXPECT_TRUE(WaitFor(60, [&] {
                 std::string now =
                     Shell(e + "xdotool search --onlyvisible --name '^Kavalerion - Question$' 2>/dev/null | head -1");
                 if (now.empty()) return true;
                 Shell(e + "xdotool windowactivate --sync " + now + " key Return 2>/dev/null");
                 return WaitFor(3, [&] {
                     return Shell(e + "xdotool search --onlyvisible --name '^Kavalerion - Question$' 2>/dev/null")
                         .empty();
                 });
             })) << "the question stayed after Return";
         }},
        {"SIGTERM", 128 + SIGTERM, [](const std::string&, const std::string&, pid_t pid, const std::string&) {
             kill(pid, SIGTERM);
         }},
        // The close box while File > Open downloads: the transfer ends and
        // the program with it, as File > Exit does then.
        {"the close box during File > Open", 0,
         [](const std::string& e, const std::string& w, pid_t, const std::string&) {
             Shell(e + "xdotool key --window " + w + " alt+F4");
         },
         true},
    };
    for (const QuitRoad& road : roads) {
        SCOPED_TRACE(road.name);
        std::string dir = g_dir + "/run";
        (void)std::system(("rm -rf '" + dir + "'").c_str());
        mkdir(dir.c_str(), 0700);
        pid_t pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            setenv("HOME", dir.c_str(), 1);
            setenv("TMPDIR", dir.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            for (const char* v : {"TEMP", "temp", "TMP", "tmp", "TEMPDIR", "tempdir"}) unsetenv(v);
            unsetenv("ZEB_NO_MDI_LAF");
            if (!std::freopen((dir + "/output").c_str(), "w", stderr)) _exit(127);
            std::string url = srv.Url("http", "/endless-chunked");
            if (road.from_open_dialog)
                execl(KV_BUILD_DIR_TEXT "/kavaleer", "kavaleer", "-nobanner", static_cast<char*>(nullptr));
            else
                execl(KV_BUILD_DIR_TEXT "/kavaleer", "kavaleer", "-nobanner", url.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        struct Reap {
            pid_t pid;
            ~Reap() {
                if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                }
            }
        } reap{pid};
        if (road.from_open_dialog) {
            // File > Open by its key; the address typed into the dialog's
            // name field and Return.  (A key the window gets before it
            // takes keys is given again.)
            std::string main_window, open;
            ASSERT_TRUE(WaitFor(90, [&] {
                main_window = Shell(env + "xdotool search --onlyvisible --name '^Kavalerion$' 2>/dev/null | head -1");
                if (main_window.empty()) return false;
                Shell(env + "xdotool windowactivate --sync " + main_window + " key ctrl+o 2>/dev/null");
                return WaitFor(3, [&] {
                    open = Shell(env + "xdotool search --onlyvisible --name '^Open$' 2>/dev/null | head -1");
                    return !open.empty();
                });
            })) << "no Open dialog";
            std::string url = srv.Url("http", "/endless-chunked");
            Shell(env + "xdotool windowactivate --sync " + open + " type --delay 20 '" + url + "' 2>/dev/null");
            Shell(env + "xdotool key --window " + open + " Return 2>/dev/null");
        }
        // The main window is up and the document is coming.
        std::string window;
        ASSERT_TRUE(WaitFor(90, [&] {
            window = Shell(env + "xdotool search --onlyvisible --name '^Kavalerion$' 2>/dev/null | head -1");
            std::vector<std::string> files = TempFiles(dir);
            return !window.empty() && files.size() == 1 && FileSize(dir + "/" + files[0]) > 1000000;
        })) << "window '" << window << "', " << TempFiles(dir).size() << " temporary files";
        road.quit(env, window, pid, dir);
        int st = 0;
        bool ended = WaitFor(60, [&] { return waitpid(pid, &st, WNOHANG) == pid; });
        ASSERT_TRUE(ended) << "the program is still running";
        reap.pid = -1;
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == road.status)
            << "status " << (WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st));
        EXPECT_TRUE(TempFiles(dir).empty()) << TempFiles(dir).size() << " files left";
        std::string output = Slurp(dir + "/output");
        EXPECT_EQ(output.find("ERROR: AddressSanitizer"), std::string::npos) << output;
    }
}

namespace {

// A private X server with openbox on it, both ended when the test ends.
struct Desk {
    Xserver x;
    pid_t wm = -1;
    std::string env;        // "DISPLAY=:n " for the commands run on it
    bool Start() {
        if (access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/openbox", X_OK) != 0) return false;
        if (!x.Start(1000, 200, 1290)) return false;
        std::string display = ":" + std::to_string(x.display);
        env = "DISPLAY=" + display + " ";
        wm = fork();
        if (wm == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            if (!std::freopen("/dev/null", "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(127);
            execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        return wm > 0;
    }
    // The real program on it with HOME, TMPDIR and its output in dir and
    // the frame users get.
    pid_t Program(const std::string& dir, std::vector<std::string> args, bool frame = true) const {
        pid_t pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", (":" + std::to_string(x.display)).c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            setenv("HOME", dir.c_str(), 1);
            setenv("TMPDIR", dir.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            for (const char* v : {"TEMP", "temp", "TMP", "tmp", "TEMPDIR", "tempdir"}) unsetenv(v);
            if (frame) unsetenv("ZEB_NO_MDI_LAF");
            else setenv("ZEB_NO_MDI_LAF", "1", 1);
            if (!std::freopen((dir + "/output").c_str(), "w", stderr)) _exit(127);
            std::vector<char*> argv = {const_cast<char*>("kavaleer")};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(KV_BUILD_DIR_TEXT "/kavaleer", argv.data());
            _exit(127);
        }
        return pid;
    }
    // The visible window whose name matches the pattern, or "".
    std::string Window(const std::string& pattern) const {
        return Shell(env + "xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null | head -1");
    }
    // The window in front: the last of the window manager's stacking list.
    std::string Topmost() const {
        std::string list = Shell(env + "xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null");
        size_t at = list.rfind("0x");
        return at == std::string::npos ? "" : std::to_string(std::stoul(list.substr(at), nullptr, 16));
    }
    std::string Active() const { return Shell(env + "xdotool getactivewindow 2>/dev/null"); }
    ~Desk() {
        if (wm > 0) {
            kill(wm, SIGTERM);
            waitpid(wm, nullptr, 0);
        }
        x.Stop();
    }
};

// Ends a program still running when the test ends.
struct Reaped {
    pid_t pid;
    ~Reaped() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A presentation saved as dir/talk.zeb by the program.
void SavePresentation(const std::string& dir) {
    mkdir(dir.c_str(), 0700);
    g_urls = {dir + "/talk.zeb"};
    ASSERT_EQ(RunInChild("", "", [] {
                  GlxChar* path = glx_StringFromNative(g_urls[0].c_str());
                  int ok = ft_SaveToPath(pres_Current(), path);
                  glx_StringFree(path);
                  _exit(ok ? 0 : 94);
              }),
              0);
}

}  // namespace

// Ctrl+O pressed while the presentation named at start-up is still coming
// from a slow server: the Open dialog waits until the presentation is
// shown and then comes in front of it with the keyboard (before, it came
// at once and the document's window, shown when it had come, covered it
// and took the keyboard, and File > Exit waited for the hidden dialog).
// Closed with Alt+F4, and File > Exit by its key ends the program.
TEST_F(TransferRoads, OpenAskedForWhileAStartUpDocumentComesComesInFrontOnceItIsShown) {
    Desk desk;
    if (!desk.Start()) GTEST_SKIP() << "Xvfb, xdotool or openbox is missing";
    std::string site = g_dir + "/site";
    SavePresentation(site);
    webt::Server srv({webt::Python(), "-u", KV_SHELL_SERVERS "/deck_http.py", site});
    ASSERT_GT(srv.port, 0);
    std::string dir = g_dir + "/run";
    mkdir(dir.c_str(), 0700);
    // Its trace goes to its standard error, the file "output".
    std::string trace = dir + "/output";
    Reaped program{desk.Program(dir, {"-nobanner", "-d", "stderr", srv.Url("http", "/held/talk.zeb")})};
    ASSERT_GT(program.pid, 0);
    // The main window is up and the presentation is coming (held by the
    // server until the test lets it go on).
    std::string main_window;
    ASSERT_TRUE(WaitFor(90, [&] {
        main_window = desk.Window("^Kavalerion$");
        return !main_window.empty() && TempFiles(dir).size() == 1;
    })) << "no main window or no transfer";
    // Ctrl+O in the main window, given again until the program has taken
    // it (it says so in its trace) or an Open dialog has come.
    std::string open;
    ASSERT_TRUE(WaitFor(90, [&] {
        Shell(desk.env + "xdotool windowactivate --sync " + main_window + " key ctrl+o 2>/dev/null");
        return WaitFor(3, [&] {
            open = desk.Window("^Open$");
            return !open.empty() || Slurp(trace).find("C_MB_FIL_OPEN kept") != std::string::npos;
        });
    })) << "Ctrl+O was not taken";
    EXPECT_TRUE(open.empty()) << "the Open dialog came while the presentation was still coming";
    // The rest of the presentation comes; the dialog then.
    std::ofstream(site + "/release") << "go\n";
    ASSERT_TRUE(WaitFor(90, [&] {
        open = desk.Window("^Open$");
        return !open.empty() && desk.Topmost() == open && desk.Active() == open;
    })) << "Open dialog '" << open << "', in front '" << desk.Topmost() << "', active '" << desk.Active() << "'";
    // The keyboard's close (the window manager's Alt+F4 on the window that
    // has the keyboard) cancels it; given again until the dialog goes.
    EXPECT_TRUE(WaitFor(60, [&] {
        if (desk.Window("^Open$").empty()) return true;
        if (desk.Active() == open) Shell(desk.env + "xdotool key alt+F4 2>/dev/null");
        return WaitFor(3, [&] { return desk.Window("^Open$").empty(); });
    })) << "the dialog stayed";
    // File > Exit by its key ends the program.
    int st = 0;
    EXPECT_TRUE(WaitFor(60, [&] {
        Shell(desk.env + "xdotool windowactivate --sync " + main_window + " key ctrl+q 2>/dev/null");
        return WaitFor(5, [&] { return waitpid(program.pid, &st, WNOHANG) == program.pid; });
    })) << "the program is still running";
    program.pid = -1;
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    std::string output = Slurp(dir + "/output");
    EXPECT_EQ(output.find("ERROR: AddressSanitizer"), std::string::npos) << output;
}

// The close box of a document window (the window manager's close, Alt+F4,
// on the window in front) while File > Open downloads an endless document,
// in the frame's look and in the look of separate windows: the transfer
// ends as with Stop, its partial copy goes, and the window closes (before,
// nothing happened and the download went on).
TEST_F(TransferRoads, ADocumentWindowsCloseBoxDuringAFileOpenDownloadEndsItAndClosesTheWindow) {
    Desk desk;
    if (!desk.Start()) GTEST_SKIP() << "Xvfb, xdotool or openbox is missing";
    webt::Server srv({webt::Python(), "-u", webt::Script("hostile.py"), "http"});
    ASSERT_GT(srv.port, 0);
    for (bool frame : {false, true}) {
        SCOPED_TRACE(frame ? "the frame's look" : "separate windows");
        std::string dir = g_dir + (frame ? "/frame" : "/windows");
        mkdir(dir.c_str(), 0700);
        Reaped program{desk.Program(dir, {"-nobanner"}, frame)};
        ASSERT_GT(program.pid, 0);
        // The window that takes the keys: the frame, or the document's own.
        const char* keys_to = frame ? "^Kavalerion$" : "^Kavalerion - Editor";
        std::string window, open;
        ASSERT_TRUE(WaitFor(90, [&] {
            window = desk.Window(keys_to);
            if (window.empty()) return false;
            Shell(desk.env + "xdotool windowactivate --sync " + window + " key ctrl+o 2>/dev/null");
            return WaitFor(3, [&] { return !(open = desk.Window("^Open$")).empty(); });
        })) << "no Open dialog";
        Shell(desk.env + "xdotool windowactivate --sync " + open + " type --delay 20 '" +
              srv.Url("http", "/endless-chunked") + "' 2>/dev/null");
        Shell(desk.env + "xdotool key --window " + open + " Return 2>/dev/null");
        ASSERT_TRUE(WaitFor(90, [&] {
            std::vector<std::string> files = TempFiles(dir);
            return files.size() == 1 && FileSize(dir + "/" + files[0]) > 1000000;
        })) << "the document is not coming";
        // The document window is the one in front in the frame; Alt+F4 on
        // it: the frame's own close box is the Exit road, so the window
        // inside is closed by its own box, clicked at its top right corner.
        if (frame) {
            // Where the frame's inside is on the screen, as the X server says.
            std::string info = Shell(desk.env + "xwininfo -id " + window + " 2>/dev/null");
            auto value = [&](const char* key) {
                size_t at = info.find(key);
                return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(key));
            };
            int x = value("Absolute upper-left X:"), y = value("Absolute upper-left Y:"), w = value("Width:");
            ASSERT_GT(w, 0) << info;
            // Below the menu bar, the document window's caption and its
            // close box at the right.
            std::string doc_close = std::to_string(x + w - 16) + " " + std::to_string(y + 31);
            Shell(desk.env + "xdotool mousemove " + doc_close + " click 1 2>/dev/null");
        } else {
            Shell(desk.env + "xdotool windowactivate --sync " + window + " key alt+F4 2>/dev/null");
        }
        EXPECT_TRUE(WaitFor(60, [&] { return TempFiles(dir).empty(); }))
            << "the download went on: " << TempFiles(dir).size() << " files";
        if (!frame) {
            EXPECT_TRUE(WaitFor(60, [&] { return desk.Window(keys_to).empty(); })) << "the window stayed";
        }
        EXPECT_EQ(waitpid(program.pid, nullptr, WNOHANG), 0) << "the program ended";
        std::string output = Slurp(dir + "/output");
        EXPECT_EQ(output.find("ERROR: AddressSanitizer"), std::string::npos) << output;
    }
}
