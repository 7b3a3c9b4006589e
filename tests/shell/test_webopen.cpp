// Presentations opened from http and ftp URLs by the program itself (its
// start-up in a child process, as the program runs): from the command
// line, through the open road the open dialog uses and through the status
// line's field and the open dialog's name field, against Python's
// http.server and pyftpdlib on loopback.
// A dead server and a server that cuts the transfer end in a notice, open
// nothing, change none of the open presentations and leave no file; the
// temporary copy is private, only the last one is kept, and the shut-down
// deletes it.  An FTP server's top folder lists when its address names the
// port.
#include <gtest/gtest.h>
#include "common/kv_test.h"
#include "common/kv_wait.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <algorithm>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/ll2.h"
#include "document/ft_filedlg.h"
#include "document/ft_open.h"
#include "document/ft_save.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_status.h"
#include "web/web_prompt.h"

extern char** environ;

namespace {

// A server program started for one test: its port is the first line it
// prints; it is killed at the end.
struct Server {
    pid_t pid = -1;
    int port = 0;
    explicit Server(std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        port = std::atoi(line.c_str());
        close(fds[0]);
    }
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string Url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(port) + path;
    }
};

std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }
std::string Script(const std::string& dir, const char* name) { return dir + "/" + name; }

// A port nothing listens on.
int ClosedPort() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    socklen_t len = sizeof sin;
    getsockname(probe, reinterpret_cast<sockaddr*>(&sin), &len);
    close(probe);
    return ntohs(sin.sin_port);
}

std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

// What the child saw, line by line, for the parent to compare.
std::string g_report_path;
std::string g_temp_dir;
std::vector<std::string> g_urls;    // what the child opens while it runs
std::vector<std::string> g_tags;    // notices shown

void Report(const std::string& line) {
    std::ofstream(g_report_path, std::ios::app) << line << "\n";
}

int Observe(const char* tag, const GlxChar*, int, int) {
    g_tags.push_back(tag ? tag : "");
    return 1;
}

std::string Tags() {
    std::string t;
    for (auto& s : g_tags) t += (t.empty() ? "" : " ") + s;
    g_tags.clear();
    return t;
}

std::string Paths() {
    std::string out;
    Ll2List* open = pres_OpenList();
    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next) {
        auto* p = static_cast<Presentation*>(n->data);
        out += (out.empty() ? "" : " ") + (p->path ? glx_StringToStd(p->path) : std::string("(none)"));
    }
    return out;
}

// The temporary copies in the web layer's directory, each with its mode.
std::string TempFiles() {
    std::string out;
    for (const std::string& f : Files(g_temp_dir)) {
        struct stat st{};
        stat((g_temp_dir + "/" + f).c_str(), &st);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", unsigned(st.st_mode & 0777));
        out += (out.empty() ? "" : " ") + std::string(mode);
    }
    return out.empty() ? "none" : out;
}

// Runs start-up with the arguments, then `arm`, the loop and the
// shut-down, in a child with the web layer's temporary files in
// g_temp_dir.  Returns the exit status.
// `before` runs once the kit is up, before the start-up (a question a
// start-up document asks is answered by what it arms).
int RunInChild(std::vector<std::string> args, void (*arm)(), void (*before)() = nullptr) {
    pid_t pid = fork();
    if (pid == 0) {
        for (const char* v : {"TEMP", "temp", "tmp"}) unsetenv(v);
        setenv("TMP", g_temp_dir.c_str(), 1);
        msg_SetObserver(Observe);
        if (before) {
            glx_UiStart();
            before();
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("kavaleer"));
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        AppOptions opts;
        app_Start(static_cast<int>(argv.size()) - 1, argv.data(), &opts);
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

// The user answers the web layer's own alerts and questions with OK (or
// with g_answer); their texts are kept for the report.
std::vector<std::string> g_alerts;
int g_answer = GLX_NOTICE_OK;
void AnswerAlerts() {
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 100 * 1000000L, true, [](GlxTimer*, void*) {
        GlxNotice* n = web_prompt_open_notice();
        if (!n) return;
        g_alerts.push_back(n->text ? glx_StringToStd(n->text) : "");
        glx_NoticePress(n, g_answer);
    }, nullptr);
    glx_TimerStart(t);
}

std::string Alerts() {
    std::string t;
    for (auto& s : g_alerts) t += "[" + s + "]";
    g_alerts.clear();
    return t;
}

void ExitLater() {
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 100 * 1000000L, false,
                  [](GlxTimer*, void*) { glx_IssueCommand(nullptr, glx_InternTag("C_MB_FIL_EXIT"), nullptr); },
                  nullptr);
    glx_TimerStart(t);
}

std::string Slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class WebOpen : public ::testing::Test {
protected:
    std::string dir_, root_;
    void SetUp() override {
        dir_ = kvt::ScratchDir("kvweb");
        root_ = dir_ + "/site";
        g_temp_dir = dir_ + "/tmp";
        g_report_path = dir_ + "/report";
        mkdir(root_.c_str(), 0700);
        mkdir((root_ + "/pub").c_str(), 0700);
        mkdir(g_temp_dir.c_str(), 0700);
        // A presentation made by the program, served by both servers.
        g_report_path = root_ + "/talk.zeb";
        int made = RunInChild({"-nobanner"}, [] {
            GlxChar* path = glx_StringFromNative(g_report_path.c_str());
            int ok = ft_SaveToPath(pres_Current(), path);
            glx_StringFree(path);
            _exit(ok ? 0 : 94);
        });
        ASSERT_EQ(made, 0);
        g_report_path = dir_ + "/report";
        std::string copy = "cp '" + root_ + "/talk.zeb' '" + root_ + "/pub/talk.zeb' && cp '" + root_ + "/talk.zeb' '" + root_ +
                           "/pub/typed.zeb' && cp '" + root_ +
                           "/talk.zeb' '" + root_ + "/again.zeb'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
    }
    void TearDown() override {
        std::string rm = "rm -rf '" + dir_ + "'";
        (void)std::system(rm.c_str());
    }
};

// The command line names a local file URL, an http URL and an ftp URL:
// all three open (the untitled presentation goes), each remote one under
// its URL.  Then, while the program runs: a dead server and a cut
// transfer open nothing and keep every presentation; the open road of the
// open dialog and the status line's field open an http URL.
TEST_F(WebOpen, CommandLineAndOpenRoadsReadPresentationsFromHttpAndFtp) {
    Server http({Python(), "-u", Script(KV_SHELL_SERVERS, "deck_http.py"), root_});
    ASSERT_GT(http.port, 0);
    Server ftp({Python(), "-u", Script(KV_WEB_SERVERS, "ftp_server.py"), root_});
    ASSERT_GT(ftp.port, 0);
    std::string file_url = "file://" + root_ + "/talk.zeb";
    std::string http_url = http.Url("http", "/talk.zeb");
    std::string ftp_url = ftp.Url("ftp", "/talk.zeb");
    g_urls = {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/talk.zeb", http.Url("http", "/cut.zeb"),
              http.Url("http", "/again.zeb"), http.Url("http", "/missing.zeb"), ftp.Url("ftp", "/typed.zeb"),
              http.Url("https", "/talk.zeb")};
    int rc = RunInChild({"-nobanner", file_url, http_url, ftp_url}, [] {
        AnswerAlerts();
        Report("startup " + Paths());
        Report("startup notices " + Tags());
        Report("startup copies " + TempFiles());
        Presentation* current = pres_Current();
        for (size_t i = 0; i < 2; i++) {
            GlxChar* u = glx_StringFromNative(g_urls[i].c_str());
            int r = ft_OpenDocument(u, 0, 0);
            glx_StringFree(u);
            std::string tags = Tags();
            Report("bad " + std::to_string(i) + " " + std::to_string(r) + " " + tags + " " +
                   std::to_string(pres_OpenList()->count) + (pres_Current() == current ? " same" : " changed") +
                   " copies " + TempFiles());
            Report("alerts " + std::to_string(i) + " " + Alerts());
        }
        // A secure address: not supported, said so; nothing opens.
        GlxChar* secure = glx_StringFromNative(g_urls[5].c_str());
        int sr = ft_OpenDocument(secure, 0, 0);
        glx_StringFree(secure);
        Report("secure " + std::to_string(sr) + " " + Tags() + " " + std::to_string(pres_OpenList()->count) +
               (pres_Current() == current ? " same" : " changed"));
        // The open dialog's road: a typed URL with the dialog's directory.
        GlxChar* again = glx_StringFromNative(g_urls[2].c_str());
        GlxChar* base = glx_StringFromNative("/");
        int r = ft_OpenPath(again, base);
        Report("dialog " + std::to_string(r) + " " + Tags());
        glx_StringFree(base);
        Report("current " + glx_StringToStd(pres_Current()->path));
        // The status line's field: the same URL is open already (re-used),
        // a missing one opens nothing.
        int count = pres_OpenList()->count;
        r = app_InputAreaOpen(again);
        Report("field " + std::to_string(r) + " " + std::to_string(pres_OpenList()->count - count));
        glx_StringFree(again);
        GlxChar* missing = glx_StringFromNative(g_urls[3].c_str());
        r = app_InputAreaOpen(missing);
        Report("field missing " + std::to_string(r) + " " + Tags() + " " + std::to_string(pres_OpenList()->count - count));
        glx_StringFree(missing);
        // File > Open: the URL typed into the open dialog's name field.
        count = pres_OpenList()->count;
        ft_OpenDialogForCommand("C_MB_FIL_OPEN", nullptr);
        GlxDialog* d = ft_OpenDialog();
        glx_TextItemSetTextNative(glx_DialogFindItemNamed(d, "DIR_FILE_FILTER"), g_urls[4].c_str());
        glx_ItemClick(glx_DialogFindItemNamed(d, "FILE_ACTION"));
        Report("typed " + std::to_string(pres_OpenList()->count - count) + " " + Tags() + " " +
               glx_StringToStd(pres_Current()->path));
        Report("copies " + TempFiles());
        ExitLater();
    });
    EXPECT_EQ(rc, 0);
    std::string r = Slurp(g_report_path);
    auto has = [&](const std::string& line) {
        EXPECT_NE(r.find(line + "\n"), std::string::npos) << "wanted: " << line << "\nreport:\n" << r;
    };
    has("startup " + file_url + " " + http_url + " " + ftp_url);
    has("startup notices ");
    has("startup copies 600");                   // only the last copy is kept, private
    has("bad 0 0 FT1013 3 same copies 600");     // a dead server
    has("bad 1 0 AF1001 3 same copies none");    // a cut transfer: nothing kept
    has("secure 0 FT1017 3 same");
    has("dialog 1 ");
    has("current " + g_urls[2]);
    has("field 1 0");
    // The road's notice, then the open dialog that comes up on the failure
    // finds nothing under that name either.
    has("field missing 0 FT1013 FT1013 0");
    has("typed 1  " + g_urls[4]);
    has("copies 600");
    EXPECT_TRUE(Files(g_temp_dir).empty()) << "the shut-down deletes the last copy";
}

}  // namespace

namespace {

// Waits until something listens on the loopback port.
bool WaitForPort(int port) {
    return kvt::WaitUntil("a server listening on port " + std::to_string(port), [port] {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(uint16_t(port));
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = connect(s, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0;
        close(s);
        return ok;
    });
}

std::string g_plain_url;

}  // namespace

// An ordinary server (Python's http.server, which sends a presentation as
// application/octet-stream): File > Open of its URL opens the file as a
// presentation, the file's first bytes deciding.  The open asks the server
// about the file once (its header only) and fetches it once, never for an
// index document inside it, and no connection is dropped while the server
// sends.
TEST_F(WebOpen, AnOrdinaryServersFileOpensByItsBytesInTwoRequests) {
    int port = ClosedPort();
    std::string log = dir_ + "/server.log";
    std::string cmd = "exec " + Python() + " -m http.server " + std::to_string(port) + " --bind 127.0.0.1 --directory '" +
                      root_ + "' > /dev/null 2> '" + log + "'";
    pid_t server = fork();
    if (server == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(server, 0);
    ASSERT_TRUE(WaitForPort(port));
    g_plain_url = "http://127.0.0.1:" + std::to_string(port) + "/talk.zeb";
    int rc = RunInChild({"-nobanner"}, [] {
        AnswerAlerts();
        int count = pres_OpenList()->count;
        // File > Open: the URL typed into the open dialog's name field.
        ft_OpenDialogForCommand("C_MB_FIL_OPEN", nullptr);
        GlxDialog* d = ft_OpenDialog();
        glx_TextItemSetTextNative(glx_DialogFindItemNamed(d, "DIR_FILE_FILTER"), g_plain_url.c_str());
        glx_ItemClick(glx_DialogFindItemNamed(d, "FILE_ACTION"));
        Report("opened " + std::to_string(pres_OpenList()->count - count) + " [" + Tags() + "] " +
               glx_StringToStd(pres_Current()->path) + " scenes " + std::to_string(pres_SceneCount(pres_Current())));
        ExitLater();
    });
    EXPECT_EQ(rc, 0);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::string r = Slurp(g_report_path);
    EXPECT_NE(r.find("opened 1 [] " + g_plain_url + " scenes "), std::string::npos) << r;
    // The server's log: one line a request, and whatever went wrong in
    // serving one (a connection dropped while the file was being sent).
    std::string requests;
    int gets = 0, heads = 0;
    const std::string whole_log = Slurp(log);
    std::istringstream lines(whole_log);
    for (std::string line; std::getline(lines, line);) {
        size_t q = line.find('"');
        if (q == std::string::npos) continue;
        requests += line.substr(q) + "\n";
        gets += line.find("\"GET /talk.zeb ") != std::string::npos;
        heads += line.find("\"HEAD /talk.zeb ") != std::string::npos;
    }
    EXPECT_EQ(requests.find("index.zeb"), std::string::npos) << requests;
    // Asked about once (its header only), fetched once.
    EXPECT_EQ(heads, 1) << requests;
    EXPECT_EQ(gets, 1) << requests;
    EXPECT_EQ(int(std::count(requests.begin(), requests.end(), '\n')), gets + heads) << requests;
    EXPECT_EQ(whole_log.find("Broken pipe"), std::string::npos) << whole_log;
    EXPECT_EQ(whole_log.find("Traceback"), std::string::npos) << whole_log;
}

// File > Open of a folder on a hostile server: the open dialog lists the
// folder's plain entries, and none of the names that reach outside the
// folder (FTP), nor any link to a local file, a script, data or another
// protocol (an HTML folder page).
TEST_F(WebOpen, HostileFolderListingsOfferOnlyTheFoldersOwnEntries) {
    Server ftp({Python(), "-u", Script(KV_WEB_SERVERS, "hostile_listing.py"), "ftp"});
    ASSERT_GT(ftp.port, 0);
    Server http({Python(), "-u", Script(KV_WEB_SERVERS, "hostile_listing.py"), "http"});
    ASSERT_GT(http.port, 0);
    g_urls = {ftp.Url("ftp", "/dir/"), http.Url("http", "/dir/")};
    int rc = RunInChild({"-nobanner"}, [] {
        AnswerAlerts();
        for (const std::string& url : g_urls) {
            GlxChar* u = glx_StringFromNative(url.c_str());
            ft_OpenDialogForCommand("C_MB_FIL_OPEN", u);
            glx_StringFree(u);
            GlxDialog* d = ft_OpenDialog();
            GlxDialogItem* list = d ? glx_DialogFindItemNamed(d, "DIR_CONTENTS") : nullptr;
            std::string rows;
            for (int i = 0; list && i < glx_ListCount(list); i++) {
                GlxChar* row = glx_ListGetString(list, i);
                rows += "[" + (row ? glx_StringToStd(row) : std::string()) + "]";
                glx_StringFree(row);
            }
            Report(url + " " + rows);
            if (d) glx_ItemClick(glx_DialogFindItemNamed(d, "FILE_CANCEL"));
        }
        ExitLater();
    });
    EXPECT_EQ(rc, 0);
    std::string r = Slurp(g_report_path);
    for (const std::string& url : g_urls) {
        size_t at = r.find(url + " ");
        ASSERT_NE(at, std::string::npos) << r;
        at += url.size() + 1;
        std::string rows = r.substr(at, r.find('\n', at) - at);
        EXPECT_NE(rows.find("[good.zeb]"), std::string::npos) << rows;
        // A folder's row shows its name as the listing gives it: an HTTP
        // page's link ends in "/", an FTP listing's name does not.
        const char* folder = url.rfind("http:", 0) == 0 ? "[talks/]" : "[talks]";
        EXPECT_NE(rows.find(folder), std::string::npos) << rows;
        for (const char* bad : {"passwd", "shadow", "script", "data:", "ftp:", "https:", "tmp", "inner", "/etc", "bell",
                                "del", "escape"})
            EXPECT_EQ(rows.find(bad), std::string::npos) << bad << " in " << rows;
        for (char c : rows) EXPECT_FALSE((unsigned char)c < 0x20 || c == 0x7f) << rows;
    }
}

// File > Open of an FTP server's top folder whose address names the port,
// with and without the closing "/": the open dialog lists the folder.
TEST_F(WebOpen, AnFtpServersTopFolderListsWhenItsAddressNamesThePort) {
    Server ftp({Python(), "-u", Script(KV_WEB_SERVERS, "ftp_server.py"), root_});
    ASSERT_GT(ftp.port, 0);
    g_urls = {ftp.Url("ftp", "/"), ftp.Url("ftp", "")};
    int rc = RunInChild({"-nobanner"}, [] {
        AnswerAlerts();
        for (const std::string& url : g_urls) {
            GlxChar* u = glx_StringFromNative(url.c_str());
            ft_OpenDialogForCommand("C_MB_FIL_OPEN", u);
            glx_StringFree(u);
            GlxDialog* d = ft_OpenDialog();
            GlxDialogItem* list = d ? glx_DialogFindItemNamed(d, "DIR_CONTENTS") : nullptr;
            std::string rows;
            for (int i = 0; list && i < glx_ListCount(list); i++) {
                GlxChar* row = glx_ListGetString(list, i);
                rows += "[" + (row ? glx_StringToStd(row) : std::string()) + "]";
                glx_StringFree(row);
            }
            Report(url + " " + rows + " " + Alerts());
            if (d) glx_ItemClick(glx_DialogFindItemNamed(d, "FILE_CANCEL"));
        }
        ExitLater();
    });
    EXPECT_EQ(rc, 0);
    std::string r = Slurp(g_report_path);
    for (const std::string& url : g_urls) {
        SCOPED_TRACE(url);
        size_t at = r.find(url + " [");
        ASSERT_NE(at, std::string::npos) << r;
        std::string rows = r.substr(at, r.find('\n', at) - at);
        EXPECT_NE(rows.find("[talk.zeb]"), std::string::npos) << rows;
        EXPECT_NE(rows.find("[typed.zeb]"), std::string::npos) << rows;
    }
}

namespace {

// What a line-protocol service on loopback received ("connected" for each
// connection, then its line), or "" when nothing came.
std::string g_line_log;

}  // namespace

// Start-up addresses that lead to a line-protocol service on loopback (a
// key-value store's kind, which takes any line for a command): a gopher
// address to its port asks, naming the host and the port, and "no" sends
// nothing; a server's redirection to such an address is not followed and
// asks nothing.  Each time the program tells the user the document could
// not be reached, and no copy is left.
TEST_F(WebOpen, StartUpAddressesReachAnotherPortOnlyWithTheUsersYes) {
    g_line_log = dir_ + "/line.log";
    Server line({Python(), "-u", Script(KV_WEB_SERVERS, "hostile.py"), "line", g_line_log});
    ASSERT_GT(line.port, 0);
    Server web({Python(), "-u", Script(KV_WEB_SERVERS, "hostile.py"), "http"});
    ASSERT_GT(web.port, 0);
    std::string port = std::to_string(line.port);
    const std::string direct = line.Url("gopher", "/0FLUSHALL");
    const std::string redirected = web.Url("http", "/to-gopher/127.0.0.1:" + port + "/0FLUSHALL");
    for (const std::string& url : {direct, redirected}) {
        unlink(g_report_path.c_str());
        int rc = RunInChild({"-nobanner", url}, [] {
            kvt::When("the start-up document's notice", [] { return !g_tags.empty(); }, [] {
                Report("notices " + Tags());
                Report("asked " + Alerts());
                Report("sent " + Slurp(g_line_log));
                Report("copies " + TempFiles());
                ExitLater();
            });
        }, [] {
            g_answer = GLX_NOTICE_CANCEL;
            AnswerAlerts();
        });
        EXPECT_EQ(rc, 0) << url;
        std::string r = Slurp(g_report_path);
        EXPECT_NE(r.find("sent \n"), std::string::npos) << url << "\n" << r;
        EXPECT_NE(r.find("copies none\n"), std::string::npos) << url << "\n" << r;
        EXPECT_NE(r.find("notices FT1013\n"), std::string::npos) << url << "\n" << r;
        std::string question = "[Send the gopher request \"FLUSHALL\" to port " + port + " of \"127.0.0.1\"?";
        if (url == direct)
            EXPECT_NE(r.find("asked " + question), std::string::npos) << r;
        else
            EXPECT_EQ(r.find("Send the gopher request"), std::string::npos) << r;
    }
    EXPECT_EQ(Slurp(g_line_log), "");
}

// A start-up address whose server cuts the document short, with its length
// announced or without one (the end of the connection then seems the end
// of the document): the user is told the document could not be read, and
// the partial copy goes at once.
TEST_F(WebOpen, AStartUpAddressCutShortIsReportedAndLeavesNoCopy) {
    Server http({Python(), "-u", Script(KV_SHELL_SERVERS, "deck_http.py"), root_});
    ASSERT_GT(http.port, 0);
    int rc = RunInChild({"-nobanner", http.Url("http", "/cut-unsized.zeb")}, [] {
        kvt::When("the start-up document's notice", [] { return !g_tags.empty(); }, [] {
            Report("notices " + Tags());
            Report("copies " + TempFiles());
            Report("open " + std::to_string(pres_OpenList()->count));
            ExitLater();
        });
    });
    EXPECT_EQ(rc, 0);
    std::string r = Slurp(g_report_path);
    EXPECT_NE(r.find("notices AF1001\n"), std::string::npos) << r;
    EXPECT_NE(r.find("copies none\n"), std::string::npos) << r;
    EXPECT_NE(r.find("open 1\n"), std::string::npos) << r;
}
