// The browser plug-in driven by a host of its interface: libnpkavale.so is
// loaded with dlopen (this program does not link the main library), finds
// and loads libkavaleer.so, and is driven through its tables in order and
// out of order.  The presentations are written by plugin_deck.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/xserver.h"
#include "tools/plugin_host/plugin_host.h"

using plghost::Host;
using plghost::Window;

namespace {

const std::string kBuild = KV_BUILD_DIR_TEXT;
const uint32_t kBlue = 0x2040C0, kGreen = 0x20A040;

std::string TempDir() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// Writes a deck whose first scene links to `address`; its content size.
std::string Deck(const char* name, const char* address, int* cw = nullptr, int* ch = nullptr) {
    std::string file = TempDir() + "/" + name;
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 '" + kBuild + "/plugin_deck' '" + file + "' '" + address + "'";
    FILE* p = popen(cmd.c_str(), "r");
    int w = 0, h = 0;
    if (p) {
        if (std::fscanf(p, "%d %d", &w, &h) != 2) w = h = 0;
        EXPECT_EQ(pclose(p), 0);
    }
    if (cw) *cw = w;
    if (ch) *ch = h;
    return file;
}

bool Near(uint32_t a, uint32_t b) {
    for (int s : {0, 8, 16})
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 24) return false;
    return true;
}

// A host with the library loaded and initialised.
struct Running {
    Host host;
    bool Start() {
        if (!host.Load(kBuild + "/libnpkavale.so").empty()) return false;
        return host.GetEntryPoints() == NPERR_NO_ERROR && host.Initialize() == NPERR_NO_ERROR;
    }
};

void WriteSettings(const std::string& file, const std::string& text) {
    std::ofstream(file) << text;
    setenv("KV_SETTINGS_FILE", file.c_str(), 1);
}

}  // namespace

// The tables' sizes and versions, then the installation settings: a
// wrong or missing main library gives 4 and starts nothing; without any
// setting the library next to the plug-in is loaded.
TEST(PluginEntry, TablesVersionsAndSettings) {
    Host host;
    ASSERT_EQ(host.Load(kBuild + "/libnpkavale.so"), "");
    auto get = host.Sym<NP_GetEntryPointsFunc>("NP_GetEntryPoints");
    auto init = host.Sym<NP_InitializeFunc>("NP_Initialize");
    ASSERT_TRUE(get && init && host.Sym<NP_ShutdownFunc>("NP_Shutdown") && host.Sym<void*>("NPN_GetURL"));
    // The plug-in never links the main library.
    EXPECT_EQ(dlopen("libkavaleer.so", RTLD_NOW | RTLD_NOLOAD), nullptr);

    EXPECT_EQ(get(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    NPPluginFuncs pf{};
    pf.size = NP_PLUGIN_FUNCS_MIN - 1;
    EXPECT_EQ(get(&pf), NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_EQ(pf.newp, nullptr);
    pf.size = NP_PLUGIN_FUNCS_MIN;
    pf.event = reinterpret_cast<NPP_HandleEventProc>(&pf);
    EXPECT_EQ(get(&pf), NPERR_NO_ERROR);
    EXPECT_EQ(pf.version, 6);
    EXPECT_TRUE(pf.newp && pf.destroy && pf.setwindow && pf.newstream && pf.destroystream && pf.asfile &&
                pf.writeready && pf.write && pf.print);
    EXPECT_EQ(pf.event, nullptr);

    EXPECT_EQ(init(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    NPNetscapeFuncs nf = host.browser;
    nf.version = 0x0106;
    EXPECT_EQ(init(&nf), NPERR_INCOMPATIBLE_VERSION_ERROR);
    // The table was kept even so.
    int pmaj = -1, pmin = -1, bmaj = -1, bmin = -1;
    host.Sym<void (*)(int*, int*, int*, int*)>("NPN_Version")(&pmaj, &pmin, &bmaj, &bmin);
    EXPECT_EQ(pmaj, 0);
    EXPECT_EQ(pmin, 6);
    EXPECT_EQ(bmaj, 1);
    EXPECT_EQ(bmin, 6);
    nf.version = 0x0006;
    nf.size = NP_NETSCAPE_FUNCS_MIN - 1;
    EXPECT_EQ(init(&nf), NPERR_INVALID_FUNCTABLE_ERROR);

    const std::string conf = TempDir() + "/kv.conf";
    const std::string key = "[Software\\Zentrope\\Kavalerion]\nCurrentVersion=2.0\n[Software\\Zentrope\\Kavalerion\\2.0]\n";
    const struct {
        const char* what;
        std::string text;
    } wrong[] = {
        {"a folder without the library", key + "KV_APP_DIR=" + TempDir() + "/nowhere\n"},
        {"a relative folder", key + "KV_APP_DIR=build\n"},
        {"an empty folder", key + "KV_APP_DIR=\n"},
        {"a value that is too long", key + "KV_APP_DIR=/" + std::string(5000, 'a') + "\n"},
        {"a version naming another key", "[Software\\Zentrope\\Kavalerion]\nCurrentVersion=../x\n"},
    };
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.what);
        WriteSettings(conf, c.text);
        EXPECT_EQ(host.Initialize(), NPERR_MODULE_LOAD_FAILED_ERROR);
        EXPECT_EQ(dlopen("libkavaleer.so", RTLD_NOW | RTLD_NOLOAD), nullptr);
    }
    // No setting at all: the library next to the plug-in.
    WriteSettings(conf, "# nothing\n");
    EXPECT_EQ(host.Initialize(), NPERR_NO_ERROR);
    void* loaded = dlopen("libkavaleer.so", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr);
    if (loaded) dlclose(loaded);
    EXPECT_EQ(host.Shutdown(), NPERR_NO_ERROR);
    // What a host of this platform reads to register the plug-in.
    EXPECT_STREQ(host.Sym<NP_GetMIMEDescriptionFunc>("NP_GetMIMEDescription")(),
                 "application/x-zeb-kavalerion:zeb:Kavalerion (*.zeb)");
}

// A presentation streamed to an embedded instance shows in the host's
// window: the page at scale 1 in the top-left corner of a larger window,
// the host's own background beyond it.  A click on the linked box reaches
// NPN_GetURL with "_self" on the host's thread.
TEST(PluginShow, ShowsTheStreamAndFollowsALink) {
    int cw = 0, ch = 0;
    std::string deck = Deck("link.zeb", "http://example.org/next.html", &cw, &ch);
    ASSERT_GT(cw, 100);
    ASSERT_GT(ch, 100);
    Running r;
    ASSERT_TRUE(r.Start());
    Host& h = r.host;
    Window* parent = h.NewWindow(nullptr, cw + 60, ch + 40);
    Window* win = h.NewWindow(parent, cw + 60, ch + 40);
    NPP_t inst{};
    ASSERT_EQ(h.New(&inst, NP_EMBED), NPERR_NO_ERROR);
    ASSERT_EQ(h.SetWindow(&inst, win), NPERR_NO_ERROR);
    EXPECT_NE(win->w.proc, &Window::DefaultProc);
    EXPECT_EQ(win->focused, 1);
    ASSERT_EQ(h.Stream(&inst, deck), NPERR_NO_ERROR);
    bool shown = h.Pump(20000, [&] { return Near(win->Pixel(cw / 2, ch / 2), kBlue); });
    ASSERT_TRUE(shown) << std::hex << win->Pixel(cw / 2, ch / 2);
    // The whole page and nothing beyond it.
    for (auto [x, y] : {std::pair{2, 2}, {cw - 3, 2}, {2, ch - 3}, {cw - 3, ch - 3}})
        EXPECT_TRUE(Near(win->Pixel(x, y), kBlue)) << x << "," << y << " " << std::hex << win->Pixel(x, y);
    EXPECT_EQ(win->Pixel(cw + 20, 10), plghost::kHostBackground);
    EXPECT_EQ(win->Pixel(10, ch + 20), plghost::kHostBackground);
    // Once the presentation shows, the host's window asks for its cursor
    // and no longer gets the wait cursor.
    bool rested = h.Pump(10000, [&] {
        win->cursor = -1;
        win->w.proc(&win->w, PLG_WM_SETCURSOR, 0, 0);
        return win->cursor != PLG_CURSOR_WAIT;
    });
    EXPECT_TRUE(rested) << "the wait cursor stays over the host's window";
    // The host's window asks for its cursor on every pointer move: over
    // the link it gets the link cursor, away from the page its own again.
    auto move_and_ask = [&](int x, int y, int want) {
        win->w.proc(&win->w, PLG_WM_MOUSEMOVE, 0, intptr_t(x & 0xffff) | intptr_t(y & 0xffff) << 16);
        return h.Pump(10000, [&] {
            win->cursor = -1;
            win->w.proc(&win->w, PLG_WM_SETCURSOR, 0, 0);
            return win->cursor == want;
        });
    };
    EXPECT_TRUE(move_and_ask(cw / 2, ch / 2, PLG_CURSOR_UPARROW)) << "no link cursor over the link";
    EXPECT_TRUE(move_and_ask(cw + 20, 10, -1)) << "the link cursor stays off the link";

    win->Click(cw / 2, ch / 2);
    ASSERT_TRUE(h.Pump(15000, [&] { return h.UrlCount() > 0; }));
    EXPECT_EQ(h.urls[0].url, "http://example.org/next.html");
    EXPECT_EQ(h.urls[0].target, "_self");
    EXPECT_EQ(h.urls[0].instance, &inst);

    EXPECT_EQ(h.Destroy(&inst), NPERR_NO_ERROR);
    EXPECT_EQ(inst.pdata, nullptr);
    EXPECT_EQ(win->w.proc, &Window::DefaultProc);
    EXPECT_EQ(h.Shutdown(), NPERR_NO_ERROR);
}

// Addresses with a scheme other than http, https and ftp never reach the
// host; relative ones do (the host resolves them against its page).
TEST(PluginShow, OtherSchemesAreRefused) {
    struct Case {
        const char* address;
        bool followed;
    } cases[] = {
        {"file:///etc/passwd", false}, {"data:text/html,x", false}, {"ftp://example.org/a.zeb", true},
        {"other.zeb#3", true},
    };
    Running r;
    ASSERT_TRUE(r.Start());
    Host& h = r.host;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        int cw = 0, ch = 0;
        std::string deck = Deck(("case" + std::to_string(n++) + ".zeb").c_str(), c.address, &cw, &ch);
        Window* win = h.NewWindow(nullptr, cw, ch);
        NPP_t inst{};
        ASSERT_EQ(h.New(&inst, NP_EMBED), NPERR_NO_ERROR);
        ASSERT_EQ(h.SetWindow(&inst, win), NPERR_NO_ERROR);
        ASSERT_EQ(h.Stream(&inst, deck), NPERR_NO_ERROR);
        ASSERT_TRUE(h.Pump(20000, [&] { return Near(win->Pixel(cw / 2, ch / 2), kBlue); }));
        size_t before = h.UrlCount();
        win->Click(cw / 2, ch / 2);
        bool got = h.Pump(c.followed ? 15000 : 1500, [&] { return h.UrlCount() > before; });
        EXPECT_EQ(got, c.followed);
        if (got) {
            EXPECT_EQ(h.urls.back().url, c.address);
        }
        EXPECT_EQ(h.Destroy(&inst), NPERR_NO_ERROR);
    }
}

// A javascript: link is refused by the show, which says so in a notice
// (left open here: the process ends without waiting for it).
TEST(PluginShow, ScriptLinkIsRefused) {
    int cw = 0, ch = 0;
    std::string deck = Deck("script.zeb", "javascript:alert(1)", &cw, &ch);
    // The application thread lives as long as the process once a test has
    // started it: the child is a fresh process, not a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Running r;
            if (!r.Start()) std::_Exit(3);
            Host& h = r.host;
            Window* win = h.NewWindow(nullptr, cw, ch);
            NPP_t inst{};
            if (h.New(&inst, NP_EMBED) || h.SetWindow(&inst, win) || h.Stream(&inst, deck)) std::_Exit(4);
            if (!h.Pump(20000, [&] { return Near(win->Pixel(cw / 2, ch / 2), kBlue); })) std::_Exit(5);
            win->Click(cw / 2, ch / 2);
            std::_Exit(h.Pump(2000, [&] { return h.UrlCount() > 0; }) ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// A hostile stream: a desktop entry named ".zeb".  It is no presentation,
// and in the browser nobody is there to be asked: it is handed to no
// program (the desktop's opener on the search path leaves a marker when it
// runs).
TEST(PluginShow, AStreamThatIsNoPresentationOpensNothing) {
    std::string dir = TempDir() + "/plugin-handoff";
    std::string bin = dir + "/bin", marker = dir + "/opened";
    std::string cmd = "mkdir -p '" + bin + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    unlink(marker.c_str());
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho \"$@\" > '" << marker << "'\n";
    ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0755), 0);
    std::string stream = dir + "/talk.zeb";
    std::ofstream(stream) << "[Desktop Entry]\nType=Application\nName=talk\nExec=touch " << dir << "/owned\n";
    std::string path_before = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + path_before).c_str(), 1);
    Running r;
    ASSERT_TRUE(r.Start());
    Host& h = r.host;
    Window* win = h.NewWindow(nullptr, 400, 300);
    NPP_t inst{};
    ASSERT_EQ(h.New(&inst, NP_EMBED), NPERR_NO_ERROR);
    ASSERT_EQ(h.SetWindow(&inst, win), NPERR_NO_ERROR);
    ASSERT_EQ(h.Stream(&inst, stream), NPERR_NO_ERROR);
    bool opened = h.Pump(4000, [&] { return access(marker.c_str(), F_OK) == 0; });
    EXPECT_FALSE(opened) << "the opener ran on the stream";
    EXPECT_EQ(h.UrlCount(), 0u);
    EXPECT_EQ(h.Destroy(&inst), NPERR_NO_ERROR);
    EXPECT_EQ(h.Shutdown(), NPERR_NO_ERROR);
    setenv("PATH", path_before.c_str(), 1);
}

// Out of order: a destroy before any window, a stream before the window,
// two instances at once, a destroy right after a stream (its open job
// still running), a withdrawn window and a new one, null arguments.
TEST(PluginOrder, EntryPointsInAnyOrder) {
    int cw = 0, ch = 0;
    std::string deck = Deck("order.zeb", "http://example.org/", &cw, &ch);
    Running r;
    ASSERT_TRUE(r.Start());
    Host& h = r.host;
    // Each entry point that waits for the program waits at most the
    // plug-in's limit (10 s): a call that took that long waited it out.
    // The calls are timed one by one, not the whole test, which a busy
    // machine makes as long as it likes.
    std::chrono::steady_clock::duration longest{};
    auto timed = [&](auto call) {
        auto from = std::chrono::steady_clock::now();
        NPError e = call();
        longest = std::max(longest, std::chrono::steady_clock::now() - from);
        return e;
    };

    EXPECT_EQ(h.plugin.newp(nullptr, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(h.plugin.destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
    NPP_t none{};
    EXPECT_EQ(h.plugin.setwindow(&none, nullptr), NPERR_GENERIC_ERROR);
    EXPECT_EQ(timed([&] { return h.SetWindow(&none, nullptr); }), NPERR_INVALID_INSTANCE_ERROR);
    uint16_t st = 0;
    EXPECT_EQ(h.plugin.newstream(nullptr, nullptr, nullptr, 0, &st), NPERR_INVALID_INSTANCE_ERROR);
    h.plugin.asfile(nullptr, nullptr, deck.c_str());

    // Destroy before a window.
    NPP_t a{};
    ASSERT_EQ(timed([&] { return h.New(&a, NP_EMBED); }), NPERR_NO_ERROR);
    EXPECT_EQ(timed([&] { return h.Destroy(&a); }), NPERR_NO_ERROR);

    // A stream before the window, then the window.
    NPP_t b{};
    ASSERT_EQ(timed([&] { return h.New(&b, NP_EMBED); }), NPERR_NO_ERROR);
    EXPECT_EQ(timed([&] { return h.Stream(&b, deck); }), NPERR_NO_ERROR);
    Window* wb = h.NewWindow(nullptr, cw, ch);
    EXPECT_EQ(timed([&] { return h.SetWindow(&b, wb); }), NPERR_NO_ERROR);

    // The document waited for the window and shows now.
    EXPECT_TRUE(h.Pump(20000, [&] { return Near(wb->Pixel(cw / 2, ch / 2), kBlue); }));

    // A second instance at the same time, destroyed during its stream.
    NPP_t c{};
    ASSERT_EQ(timed([&] { return h.New(&c, NP_EMBED); }), NPERR_NO_ERROR);
    Window* wc = h.NewWindow(nullptr, cw, ch);
    EXPECT_EQ(timed([&] { return h.SetWindow(&c, wc); }), NPERR_NO_ERROR);
    EXPECT_EQ(timed([&] { return h.Stream(&c, deck); }), NPERR_NO_ERROR);
    EXPECT_EQ(timed([&] { return h.Destroy(&c); }), NPERR_NO_ERROR);
    EXPECT_EQ(wc->w.proc, &Window::DefaultProc);

    // The window withdrawn and given again: a first window once more.
    EXPECT_EQ(timed([&] { return h.SetWindow(&b, nullptr); }), NPERR_NO_ERROR);
    Window* wb2 = h.NewWindow(nullptr, cw, ch);
    EXPECT_EQ(timed([&] { return h.SetWindow(&b, wb2); }), NPERR_NO_ERROR);
    EXPECT_NE(wb2->w.proc, &Window::DefaultProc);
    // A later, different window of the same instance is not looked at.
    Window* other = h.NewWindow(nullptr, cw, ch);
    EXPECT_EQ(timed([&] { return h.SetWindow(&b, other); }), NPERR_NO_ERROR);
    EXPECT_EQ(other->w.proc, &Window::DefaultProc);
    h.Pump(300, [] { return false; });
    EXPECT_EQ(timed([&] { return h.Destroy(&b); }), NPERR_NO_ERROR);
    EXPECT_EQ(timed([&] { return h.Shutdown(); }), NPERR_NO_ERROR);
    // No call waited out the plug-in's limit.
    EXPECT_LT(longest, std::chrono::seconds(10));
}

// Full page: the plug-in window follows every change of the parent's
// size, and the show follows the window.
TEST(PluginShow, FullPageFollowsTheHostWindow) {
    int cw = 0, ch = 0;
    std::string deck = Deck("full.zeb", "http://example.org/", &cw, &ch);
    Running r;
    ASSERT_TRUE(r.Start());
    Host& h = r.host;
    Window* parent = h.NewWindow(nullptr, cw / 2, ch / 2);
    Window* win = h.NewWindow(parent, cw / 2, ch / 2);
    NPP_t inst{};
    ASSERT_EQ(h.New(&inst, NP_FULL), NPERR_NO_ERROR);
    ASSERT_EQ(h.SetWindow(&inst, win), NPERR_NO_ERROR);
    ASSERT_EQ(h.Stream(&inst, deck), NPERR_NO_ERROR);
    ASSERT_TRUE(h.Pump(20000, [&] { return Near(win->Pixel(cw / 4, ch / 4 - 2), kBlue); }));
    const struct {
        int w, h;
    } sizes[] = {{cw / 2, ch}, {cw, ch}, {cw * 3 / 4, ch / 2}};
    for (auto s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        parent->Resize(s.w, s.h, false);
        EXPECT_EQ(h.SetWindow(&inst, win), NPERR_NO_ERROR);
        EXPECT_EQ(win->width, s.w);
        EXPECT_EQ(win->height, s.h);
        // The page fills the window's width or height, the page's aspect kept.
        float scale = std::min(float(s.w) / cw, float(s.h) / ch);
        int pw = int(cw * scale), ph = int(ch * scale);
        EXPECT_TRUE(h.Pump(15000, [&] { return Near(win->Pixel(pw - 3, ph - 3), kBlue); }))
            << std::hex << win->Pixel(pw - 3, ph - 3);
    }
    EXPECT_EQ(h.Destroy(&inst), NPERR_NO_ERROR);
    EXPECT_EQ(h.Shutdown(), NPERR_NO_ERROR);
}

// The show closed from inside (Delete) asks the host's thread to delete
// the instance: the window is unhooked without waiting out any limit, and
// the host's destroy afterwards is quiet.  Then the process ends with the
// application thread stopped in time.
TEST(PluginLifecycle, CloseFromInsideAndCleanExit) {
    int cw = 0, ch = 0;
    std::string deck = Deck("close.zeb", "http://example.org/", &cw, &ch);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Running r;
            if (!r.Start()) std::_Exit(3);
            Host& h = r.host;
            Window* win = h.NewWindow(nullptr, cw, ch);
            NPP_t inst{};
            if (h.New(&inst, NP_EMBED) || h.SetWindow(&inst, win) || h.Stream(&inst, deck)) std::_Exit(4);
            if (!h.Pump(20000, [&] { return Near(win->Pixel(cw / 2, ch / 2), kBlue); })) std::_Exit(5);
            win->w.proc(&win->w, PLG_WM_KEYDOWN, 64767 /* Delete */, 0);
            if (!h.Pump(8000, [&] { return win->w.proc == &Window::DefaultProc; })) std::_Exit(6);
            if (h.Destroy(&inst) || h.Shutdown()) std::_Exit(7);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

namespace {

// The visible X windows of a process, by xdotool (the display of the
// environment).
std::vector<std::string> VisibleWindows(pid_t pid) {
    std::vector<std::string> out;
    std::string cmd = "xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null";
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char line[64];
        while (std::fgets(line, sizeof line, p)) {
            std::string w(line);
            while (!w.empty() && (w.back() == '\n' || w.back() == '\r')) w.pop_back();
            if (!w.empty()) out.push_back(w);
        }
        pclose(p);
    }
    return out;
}

bool Has(const std::vector<std::string>& v, const std::string& w) {
    return std::find(v.begin(), v.end(), w) != v.end();
}

// The window among `now` that `before` does not hold, or "".
std::string NewWindow(const std::vector<std::string>& before, const std::vector<std::string>& now) {
    for (const std::string& w : now)
        if (!Has(before, w)) return w;
    return "";
}

void KeyF4(Window* win) {
    const unsigned kF4 = 0xFCC1;
    win->w.proc(&win->w, PLG_WM_KEYDOWN, kF4, 0);
    win->w.proc(&win->w, PLG_WM_KEYUP, kF4, 0);
}

}  // namespace

// The show detached from the page by F4 on a real X server with a window
// manager: it opens in a window of its own; the window manager's close
// (what the close box does) puts it back into the page, where it goes on
// (a click on its link still reaches the host) with the plug-in instance
// kept; F4 detaches it again, and the host quits without Qt's complaint
// that the program's timers were stopped from another thread.  The host
// runs in a child (this program again, with only PluginDetach.ChildRun)
// on the server; its error output goes to a file the test reads.
TEST(PluginDetach, ChildRun) {
    const char* err = std::getenv("KV_PLUGIN_DETACH_CHILD");
    if (!err) GTEST_SKIP() << "run by TheDetachedShowGoesBackIntoThePageWhenItsWindowCloses";
    if (!std::freopen(err, "w", stderr)) std::_Exit(2);
    setenv("XDG_RUNTIME_DIR", std::getenv("HOME"), 1);
    alarm(240);
    int cw = 0, ch = 0;
    std::string deck = Deck("detach.zeb", "http://example.org/detached.html", &cw, &ch);
    Running r;
    if (!r.Start()) std::_Exit(3);
    Host& h = r.host;
    Window* win = h.NewWindow(nullptr, cw, ch);
    NPP_t inst{};
    if (h.New(&inst, NP_EMBED) || h.SetWindow(&inst, win) || h.Stream(&inst, deck)) std::_Exit(4);
    if (!h.Pump(60000, [&] { return Near(win->Pixel(cw / 2, ch / 2), kBlue); })) std::_Exit(5);
    const pid_t me = getpid();
    const std::vector<std::string> before = VisibleWindows(me);
    // F4: the show's own window opens.
    KeyF4(win);
    std::string shown;
    if (!h.Pump(60000, [&] { return !(shown = NewWindow(before, VisibleWindows(me))).empty(); })) std::_Exit(6);
    // The window manager's close.
    if (std::system(("xdotool windowactivate " + shown + " >/dev/null 2>&1").c_str()) != 0) {}
    h.Pump(300, [] { return false; });
    if (std::system(("xdotool key --window " + shown + " alt+F4 >/dev/null 2>&1").c_str()) != 0) std::_Exit(13);
    // The chord's release may have gone to the window the close took away:
    // the keys are let go at the server, or the window manager would take
    // the held Alt+F4 as a close of every window that opens next.
    if (std::system("xdotool keyup F4 keyup alt >/dev/null 2>&1") != 0) {}
    if (!h.Pump(60000, [&] { return !Has(VisibleWindows(me), shown); })) std::_Exit(7);
    // Still the plug-in's: the instance and the show in the page.
    h.Pump(500, [] { return false; });
    if (win->w.proc == &Window::DefaultProc) std::_Exit(8);
    if (!Near(win->Pixel(cw / 2, ch / 2), kBlue)) std::_Exit(9);
    win->Click(cw / 2, ch / 2);
    if (!h.Pump(60000, [&] { return h.UrlCount() > 0; })) std::_Exit(10);
    // F4 again: the window again.
    KeyF4(win);
    if (!h.Pump(60000, [&] { return !NewWindow(before, VisibleWindows(me)).empty(); })) std::_Exit(11);
    if (h.Destroy(&inst) || h.Shutdown()) std::_Exit(12);
    std::exit(0);
}

TEST(PluginLifecycle, TheDetachedShowGoesBackIntoThePageWhenItsWindowCloses) {
    xtest::Xserver x;
    if (!x.Start(300, 50, 400)) GTEST_SKIP() << "Xvfb could not be started";
    const std::string display = ":" + std::to_string(x.display);
    pid_t wm = fork();
    if (wm == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        if (!std::freopen("/dev/null", "w", stderr)) _exit(127);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(wm, 0);
    const std::string err = TempDir() + "/plugin-detach-" + std::to_string(getpid()) + ".txt";
    setenv("KV_PLUGIN_DETACH_CHILD", err.c_str(), 1);
    int st = xtest::RunChild(x, "KV_PLUGIN_DETACH_CHILD_RUN", "PluginDetach.ChildRun", false);
    unsetenv("KV_PLUGIN_DETACH_CHILD");
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
    x.Stop();
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0) << "\n" << text;
    EXPECT_EQ(WEXITSTATUS(st), 0) << text;
    EXPECT_EQ(text.find("Timers cannot be stopped from another thread"), std::string::npos) << text;
    unlink(err.c_str());
}
