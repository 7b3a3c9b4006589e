// The real program under Xvfb with a window manager: a view-only run plays
// a presentation of three coloured scenes as a show; Page Down steps to the
// next scene, Delete leaves the show and the program; in a second run the
// window manager's close (the close box's road) does the same.  The screen
// is read back with ImageMagick's import.
#include <gtest/gtest.h>
#include "common/kv_wait.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "kit/glx_event.h"
#include "raster/raster.h"
#include "resource/res.h"

extern char** environ;

namespace {

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env, int out_fd = -1,
            bool err_to_out = false) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        bool over = false;
        for (const std::string& x : extra_env)
            if (std::strncmp(*e, x.c_str(), x.find('=') + 1) == 0) over = true;
        if (!over) env.emplace_back(*e);
    }
    for (const std::string& x : extra_env) env.push_back(x);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    if (out_fd >= 0 && err_to_out) posix_spawn_file_actions_adddup2(&fa, out_fd, 2);
    pid_t pid = 0;
    int err = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return err == 0 ? pid : -1;
}

// Output of a command (argument list, no shell).
std::string Capture(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    pid_t pid = Spawn(args, env, fds[1]);
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return out;
}

// Waits for a child to end (within the wait limit); its status, or -1.
int WaitExit(pid_t pid, const char* what) {
    int st = -1;
    bool ended = kvt::WaitUntil(what, [&] {
        int s = 0;
        if (waitpid(pid, &s, WNOHANG) != pid) return false;
        st = s;
        return true;
    });
    return ended ? st : -1;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (WaitExit(pid, "a stopped process to end") == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

struct Screen {
    pid_t xvfb = -1, wm = -1;
    std::string display;
    std::vector<std::string> env;
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                     {});
        close(fds[1]);
        char buf[32] = {0};
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        if (xvfb <= 0 || n <= 0) return false;
        display = ":" + std::string(buf, size_t(n - (buf[n - 1] == '\n')));
        env = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"};
        wm = Spawn({"openbox", "--sm-disable"}, env);
        // An EWMH window manager answers for the desktops once it runs.
        return wm > 0 && kvt::WaitUntil("the window manager on " + display, [&] {
                   return std::system(("DISPLAY=" + display + " xdotool get_desktop >/dev/null 2>&1").c_str()) == 0;
               });
    }
    ~Screen() {
        Stop(wm);
        Stop(xvfb);
    }
    // The colour of a screen pixel, 0xRRGGBB, or -1.
    long Pixel(int x, int y) {
        std::string file = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/show-x11.ppm";
        Capture({"import", "-display", display, "-window", "root", "-depth", "8", file}, env);
        std::ifstream in(file, std::ios::binary);
        std::string magic;
        int w = 0, h = 0, max = 0;
        in >> magic >> w >> h >> max;
        in.get();
        if (magic != "P6" || x < 0 || y < 0 || x >= w || y >= h) return -1;
        std::vector<unsigned char> px(size_t(w) * size_t(h) * 3);
        in.read(reinterpret_cast<char*>(px.data()), long(px.size()));
        size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
        return long(px[i] << 16 | px[i + 1] << 8 | px[i + 2]);
    }
};

bool Near(long a, long b) {
    if (a < 0) return false;
    for (int s : {0, 8, 16})
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 24) return false;
    return true;
}

const long kColours[3] = {0xC02020, 0x20A040, 0x2040C0};

// The set-up's full-screen word of a presentation.
int32_t& show_full_window_of(Presentation* p) { return p->show_full_window; }

std::string WritePresentation(bool full_screen = false) {
    glx_UiStart();
    res_InstallKitProvider();
    res_SetKitResourceDir(KV_BUILD_DIR_TEXT "/locale/C");
    raster_Init();
    qve_system_init();
    Presentation* p = pres_New();
    for (int i = 0; i < 3; i++) {
        Scene* s = pres_SceneNew(p, 0);
        pres_InsertScene(s, p, i + 1, 0);
        s->slide_time = 5000;
        qve_EnsureSceneDrawing(p, s);
        qve_EnsureSceneBackground(p, s);
        ColorValue c{};
        clr_SetRGB(&c, unsigned(kColours[i] >> 16), unsigned(kColours[i] >> 8) & 255, unsigned(kColours[i]) & 255);
        ob_SetAttrs(s->scene_object, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &c, 0);
    }
    show_full_window_of(p) = full_screen ? 1 : 0;
    std::string file = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                       (full_screen ? "/three-full.zeb" : "/three.zeb");
    FILE* f = std::fopen(file.c_str(), "wb");
    EXPECT_EQ(pres_WriteFile(f, p, nullptr), 0);
    std::fclose(f);
    pres_Destroy(p);
    return file;
}

// The show window of the program: its largest visible window.
bool ShowWindowOf(Screen& screen, pid_t pid, std::string* id, int* cx, int* cy) {
    return kvt::WaitUntil("the program's show window", [&] {
        std::string ids = Capture({"xdotool", "search", "--onlyvisible", "--name", "."}, screen.env);
        long best = 0;
        size_t at = 0;
        while (at < ids.size()) {
            size_t e = ids.find('\n', at);
            std::string w = ids.substr(at, e - at);
            at = e == std::string::npos ? ids.size() : e + 1;
            if (w.empty()) continue;
            if (std::atol(Capture({"xdotool", "getwindowpid", w}, screen.env).c_str()) != long(pid)) continue;
            std::string g = Capture({"xdotool", "getwindowgeometry", "--shell", w}, screen.env);
            int x = 0, y = 0, wd = 0, ht = 0;
            std::sscanf(g.c_str() + g.find("X="), "X=%d", &x);
            std::sscanf(g.c_str() + g.find("Y="), "Y=%d", &y);
            std::sscanf(g.c_str() + g.find("WIDTH="), "WIDTH=%d", &wd);
            std::sscanf(g.c_str() + g.find("HEIGHT="), "HEIGHT=%d", &ht);
            if (long(wd) * ht > best && wd >= 500) {
                best = long(wd) * ht;
                *id = w;
                *cx = x + wd / 2;
                *cy = y + ht / 2;
            }
        }
        return best != 0;
    });
}

bool WaitColour(Screen& screen, int x, int y, long want) {
    char what[80];
    std::snprintf(what, sizeof what, "the colour %06lx at %d,%d of the screen", want, x, y);
    return kvt::WaitUntil(what, [&] { return Near(screen.Pixel(x, y), want); });
}

TEST(ShowOnX11, PlaysStepsAndLeavesByDeleteAndByTheCloseBox) {
    std::string file = WritePresentation();
    std::string tmp = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    for (int way = 0; way < 2; way++) {
        SCOPED_TRACE(way ? "close box" : "Delete");
        // A screen and a home of its own for each run.
        Screen screen;
        ASSERT_TRUE(screen.Start());
        std::string home = tmp + "/home" + std::to_string(way);
        mkdir(home.c_str(), 0700);
        std::vector<std::string> env = screen.env;
        env.push_back("HOME=" + home);
        std::string log = home + "/program.log";
        FILE* lf = std::fopen(log.c_str(), "w");
        pid_t prog = Spawn({KV_BUILD_DIR_TEXT "/kavaleer", "-nobanner", "-view", file}, env, fileno(lf), true);
        std::fclose(lf);
        ASSERT_GT(prog, 0);
        std::string win;
        int cx = 0, cy = 0;
        bool found = ShowWindowOf(screen, prog, &win, &cx, &cy);
        if (!found) Stop(prog);
        ASSERT_TRUE(found) << Capture({"cat", log}, {});
        EXPECT_TRUE(WaitColour(screen, cx, cy, kColours[0])) << std::hex << screen.Pixel(cx, cy);
        Capture({"xdotool", "windowactivate", "--sync", win}, screen.env);
        Capture({"xdotool", "key", "--window", win, "Next"}, screen.env);
        EXPECT_TRUE(WaitColour(screen, cx, cy, kColours[1])) << std::hex << screen.Pixel(cx, cy);
        // Delete, or the window manager's close (what the close box does).
        if (way == 0) Capture({"xdotool", "key", "--window", win, "Delete"}, screen.env);
        else Capture({"xdotool", "key", "--window", win, "alt+F4"}, screen.env);
        int st = WaitExit(prog, "the program to end");
        if (st == -1) Stop(prog);
        EXPECT_NE(st, -1) << "the program did not end";
    }
}

// A presentation set up for full screen: its show window covers the whole
// screen (the window manager's frame included: none), and the first
// scene's colour reaches from the left edge of the screen to the right.
TEST(ShowOnX11, FullScreenCoversTheScreen) {
    std::string file = WritePresentation(true);
    std::string tmp = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    Screen screen;
    ASSERT_TRUE(screen.Start());
    std::string home = tmp + "/home-full";
    mkdir(home.c_str(), 0700);
    std::vector<std::string> env = screen.env;
    env.push_back("HOME=" + home);
    std::string log = home + "/program.log";
    FILE* lf = std::fopen(log.c_str(), "w");
    pid_t prog = Spawn({KV_BUILD_DIR_TEXT "/kavaleer", "-nobanner", "-view", file}, env, fileno(lf), true);
    std::fclose(lf);
    ASSERT_GT(prog, 0);
    std::string win;
    int cx = 0, cy = 0;
    bool found = ShowWindowOf(screen, prog, &win, &cx, &cy);
    if (!found) Stop(prog);
    ASSERT_TRUE(found) << Capture({"cat", log}, {});
    EXPECT_TRUE(WaitColour(screen, 640, 512, kColours[0])) << std::hex << screen.Pixel(640, 512);
    std::string g;
    int x = -1, y = -1, wd = 0, ht = 0;
    kvt::WaitUntil("the show window covering the screen", [&] {
        g = Capture({"xdotool", "getwindowgeometry", "--shell", win}, screen.env);
        std::sscanf(g.c_str() + g.find("X="), "X=%d", &x);
        std::sscanf(g.c_str() + g.find("Y="), "Y=%d", &y);
        std::sscanf(g.c_str() + g.find("WIDTH="), "WIDTH=%d", &wd);
        std::sscanf(g.c_str() + g.find("HEIGHT="), "HEIGHT=%d", &ht);
        return x == 0 && y == 0 && wd == 1280 && ht == 1024;
    });
    EXPECT_EQ(x, 0) << g;
    EXPECT_EQ(y, 0) << g;
    EXPECT_EQ(wd, 1280) << g;
    EXPECT_EQ(ht, 1024) << g;
    // The page is wider than the screen's proportions: the picture spans
    // the screen's width.
    EXPECT_TRUE(WaitColour(screen, 3, 512, kColours[0])) << std::hex << screen.Pixel(3, 512);
    EXPECT_TRUE(WaitColour(screen, 1276, 512, kColours[0])) << std::hex << screen.Pixel(1276, 512);
    Capture({"xdotool", "windowactivate", "--sync", win}, screen.env);
    Capture({"xdotool", "key", "--window", win, "Delete"}, screen.env);
    int st = WaitExit(prog, "the program to end");
    if (st == -1) Stop(prog);
    EXPECT_NE(st, -1) << "the program did not end";
}

}  // namespace

namespace {

// The visible window of a process whose name holds `part`; its geometry.
bool FindWindow(Screen& screen, pid_t pid, const std::string& part, std::string* id, int* x, int* y, int* wd,
                int* ht) {
    return kvt::WaitUntil("the window \"" + part + "\"", [&] {
        std::string ids = Capture({"xdotool", "search", "--onlyvisible", "--name", part}, screen.env);
        size_t at = 0;
        while (at < ids.size()) {
            size_t e = ids.find('\n', at);
            std::string w = ids.substr(at, e - at);
            at = e == std::string::npos ? ids.size() : e + 1;
            if (w.empty()) continue;
            if (std::atol(Capture({"xdotool", "getwindowpid", w}, screen.env).c_str()) != long(pid)) continue;
            std::string g = Capture({"xdotool", "getwindowgeometry", "--shell", w}, screen.env);
            if (g.find("WIDTH=") == std::string::npos) continue;
            std::sscanf(g.c_str() + g.find("X="), "X=%d", x);
            std::sscanf(g.c_str() + g.find("Y="), "Y=%d", y);
            std::sscanf(g.c_str() + g.find("WIDTH="), "WIDTH=%d", wd);
            std::sscanf(g.c_str() + g.find("HEIGHT="), "HEIGHT=%d", ht);
            *id = w;
            return true;
        }
        return false;
    });
}

// A full-screen show started from the editor's Presentation menu, as a
// user starts it: the picture stands in the middle of the screen with
// black above and below it (no band of grey or white, and the scene's
// colour from the picture's first row); Page Down goes to the next scene
// at once, without a click on the show; the viewer controls stand above
// the show, and stay above it after a click on the show; Delete ends the
// show.
TEST(ShowOnX11, FullScreenShowFromTheMenuTakesTheKeysWithThePanelAbove) {
    std::string file = WritePresentation(true);
    std::string tmp = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    Screen screen;
    ASSERT_TRUE(screen.Start());
    std::string home = tmp + "/home-menu";
    mkdir(home.c_str(), 0700);
    std::vector<std::string> env = screen.env;
    env.push_back("HOME=" + home);
    std::string log = home + "/program.log";
    FILE* lf = std::fopen(log.c_str(), "w");
    pid_t prog = Spawn({KV_BUILD_DIR_TEXT "/kavaleer", "-nobanner", file}, env, fileno(lf), true);
    std::fclose(lf);
    ASSERT_GT(prog, 0);
    struct Guard {
        pid_t pid;
        ~Guard() { Stop(pid); }
    } guard{prog};
    std::string editor;
    int x = 0, y = 0, wd = 0, ht = 0;
    // The program's window, whose active child is the presentation's editor.
    ASSERT_TRUE(FindWindow(screen, prog, "Kavalerion", &editor, &x, &y, &wd, &ht)) << Capture({"cat", log}, {});
    // Presentation > Run Slide Show (the menu's last entry), by the keys.
    std::string show;
    int polls = 0;
    bool started = kvt::WaitUntil("the show window over the screen", [&] {
        // The keys again now and then: the program may drop them while it
        // starts.
        if (polls++ % 100 == 0) {
            Capture({"xdotool", "windowactivate", "--sync", editor}, screen.env);
            Capture({"xdotool", "key", "alt+p"}, screen.env);
            Capture({"xdotool", "key", "Up"}, screen.env);
            Capture({"xdotool", "key", "Return"}, screen.env);
        }
        int sx = 0, sy = 0, sw = 0, sh = 0;
        std::string ids = Capture({"xdotool", "search", "--onlyvisible", "--name", "Viewer [(]"}, screen.env);
        if (ids.empty()) return false;
        show = ids.substr(0, ids.find('\n'));
        std::string g = Capture({"xdotool", "getwindowgeometry", "--shell", show}, screen.env);
        if (g.find("WIDTH=") == std::string::npos) return false;
        std::sscanf(g.c_str() + g.find("X="), "X=%d", &sx);
        std::sscanf(g.c_str() + g.find("Y="), "Y=%d", &sy);
        std::sscanf(g.c_str() + g.find("WIDTH="), "WIDTH=%d", &sw);
        std::sscanf(g.c_str() + g.find("HEIGHT="), "HEIGHT=%d", &sh);
        return sx == 0 && sy == 0 && sw == 1280 && sh == 1024;
    });
    ASSERT_TRUE(started) << Capture({"cat", log}, {});
    ASSERT_TRUE(WaitColour(screen, 640, 512, kColours[0])) << std::hex << screen.Pixel(640, 512);
    // The page (774 x 594 inside its margins) spans the screen's width: 982
    // rows from row 21, black above and below.
    EXPECT_TRUE(WaitColour(screen, 640, 23, kColours[0])) << "the picture's first rows " << std::hex << screen.Pixel(640, 23);
    EXPECT_TRUE(WaitColour(screen, 640, 1000, kColours[0])) << "its last rows " << std::hex << screen.Pixel(640, 1000);
    for (int row : {0, 8, 16, 1010, 1018, 1023})
        EXPECT_TRUE(Near(screen.Pixel(640, row), 0x000000)) << "row " << row << ": " << std::hex << screen.Pixel(640, row);
    // The panel above the show.
    std::string panel;
    int px = 0, py = 0, pw = 0, ph = 0;
    ASSERT_TRUE(FindWindow(screen, prog, "Viewer Controls", &panel, &px, &py, &pw, &ph));
    const int pcx = px + pw / 2, pcy = py + ph / 2;
    EXPECT_FALSE(Near(screen.Pixel(pcx, pcy), kColours[0])) << "the panel stands above the show";
    // Page Down at once, to whatever has the keys.
    Capture({"xdotool", "key", "Next"}, screen.env);
    EXPECT_TRUE(WaitColour(screen, 640, 512, kColours[1])) << "the show has the keys " << std::hex << screen.Pixel(640, 512);
    // A click on the show (which raises it in the window manager), then the
    // next scene: the panel stays above the show.
    Capture({"xdotool", "mousemove", "900", "300", "click", "1"}, screen.env);
    Capture({"xdotool", "key", "Next"}, screen.env);
    EXPECT_TRUE(WaitColour(screen, 640, 512, kColours[2])) << std::hex << screen.Pixel(640, 512);
    EXPECT_FALSE(Near(screen.Pixel(pcx, pcy), kColours[2])) << "the panel stays above the show after a click";
    Capture({"xdotool", "key", "Delete"}, screen.env);
    EXPECT_TRUE(kvt::WaitUntil("the show to end", [&] {
        return Capture({"xdotool", "search", "--onlyvisible", "--name", "Viewer [(]"}, screen.env).empty();
    }));
}

}  // namespace
