// The program itself, a child process on a private X server, started on a
// remote document whose server never ends its body: the main window shows
// while the document is still coming, a click on the status line's Stop
// button ends the transfer and the program goes on, and no temporary
// file is left behind, neither after the Stop nor after the program ends.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "xserver.h"
#include "web/net_fixture.h"

namespace {

using xtest::Xserver;

// The temporary files of the web layer in `dir` ("kv-..." names).
int TempFiles(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("kv-", 0) == 0) n++;
        closedir(d);
    }
    return n;
}

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

}  // namespace

TEST(WebStartProgram, AnEndlessStartUpDocumentShowsTheWindowAndStops) {
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    Xserver x;
    if (!x.Start(700, 200, 990)) GTEST_SKIP() << "Xvfb could not be started";
    struct StopX {
        Xserver& x;
        ~StopX() { x.Stop(); }
    } stop_x{x};
    webt::Server srv({webt::Python(), "-u", webt::Script("hostile.py"), "http"});
    ASSERT_GT(srv.port, 0);
    char tmpl[] = "/tmp/kvwebstartXXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string display = ":" + std::to_string(x.display);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("HOME", dir.c_str(), 1);
        setenv("TMPDIR", dir.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv("KV_SETTINGS_FILE", KV_BUILD_DIR_TEXT "/kavalerion.conf", 1);
        std::string url = srv.Url("http", "/endless-chunked");
        execl(KV_BUILD_DIR_TEXT "/kavaleer", "kavaleer", "-nobanner", url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // The program, the server and the folder go whatever the test finds.
    struct Reap {
        pid_t pid;
        std::string dir;
        ~Reap() {
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            (void)std::system(("rm -rf '" + dir + "'").c_str());
        }
    } reap{pid, dir};
    std::string env = "DISPLAY=" + display + " ";
    // The main window is up while the document is still being written.
    std::string window;
    EXPECT_TRUE(kvt::WaitUntil("the main window while the document is being written", [&] {
        window = Shell(env + "xdotool search --onlyvisible --name '^Kavalerion$' 2>/dev/null | head -1");
        while (!window.empty() && window.back() == '\n') window.pop_back();
        return !window.empty() && TempFiles(dir) > 0;
    })) << "window '" << window << "', " << TempFiles(dir) << " temporary files";
    // Stop sits at the right end of the status line, at the window's foot.
    std::string geo = Shell(env + "xdotool getwindowgeometry --shell " + window);
    int wx = 0, wy = 0, ww = 0, wh = 0;
    for (size_t at = 0; at < geo.size();) {
        size_t end = geo.find('\n', at);
        std::string l = geo.substr(at, end - at);
        if (l.rfind("X=", 0) == 0) wx = std::atoi(l.c_str() + 2);
        if (l.rfind("Y=", 0) == 0) wy = std::atoi(l.c_str() + 2);
        if (l.rfind("WIDTH=", 0) == 0) ww = std::atoi(l.c_str() + 6);
        if (l.rfind("HEIGHT=", 0) == 0) wh = std::atoi(l.c_str() + 7);
        at = end == std::string::npos ? geo.size() : end + 1;
    }
    ASSERT_GT(ww, 100) << geo;
    std::string click = env + "xdotool mousemove " + std::to_string(wx + ww - 21) + " " +
                        std::to_string(wy + wh - 16) + " click 1";
    Shell(click);
    EXPECT_TRUE(kvt::WaitUntil("the temporary files gone after Stop", [&] { return TempFiles(dir) == 0; })) << TempFiles(dir) << " temporary files after Stop";
    int st = 0;
    EXPECT_EQ(waitpid(pid, &st, WNOHANG), 0) << "the program ended";   // it goes on
    kill(pid, SIGTERM);
    waitpid(pid, &st, 0);
    reap.pid = -1;
    EXPECT_EQ(TempFiles(dir), 0);
}
