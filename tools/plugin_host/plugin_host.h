// plugin_host.h - a small host of the browser plug-in interface, shared by
// the manual host (kv_plugin_host) and the plug-in tests: it loads libnpkavale.so
// with dlopen, hands it the host's function table, makes windows whose
// pixels live in memory, runs the messages the plug-in posts to them on
// the host's thread, and records the addresses the plug-in asks it to
// load (NPN_GetURL).
#pragma once
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugin/np_iface.h"
#include "shell/app_plugin.h"

namespace plghost {

const uint32_t kHostBackground = 0x808080;

// A window of the host: its pixels (rows top down) and the messages posted
// to it.
struct Window {
    PlgWindow w{};
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    int cursor = -1;
    int focused = 0;
    int resizes = 0;
    struct Msg {
        unsigned msg;
        uintptr_t wparam;
        intptr_t lparam;
    };
    std::mutex lock;                 // the queue
    std::deque<Msg> queue;
    std::condition_variable* wake = nullptr;

    Window(Window* parent, int cw, int ch, std::condition_variable* cv) : wake(cv) {
        w.size = sizeof(PlgWindow);
        w.parent = parent ? &parent->w : nullptr;
        w.host = this;
        w.proc = DefaultProc;
        w.client_size = [](PlgWindow* pw, int* x, int* y) {
            *x = self(pw)->width;
            *y = self(pw)->height;
        };
        w.resize = [](PlgWindow* pw, int x, int y) { self(pw)->Resize(x, y); };
        w.draw_pixels = [](PlgWindow* pw, int x, int y, int width, int height, const uint32_t* px, int stride) {
            Window* me = self(pw);
            for (int r = 0; r < height; r++)
                for (int c = 0; c < width; c++) {
                    int tx = x + c, ty = y + r;
                    if (tx >= 0 && ty >= 0 && tx < me->width && ty < me->height)
                        me->pixels[size_t(ty) * size_t(me->width) + size_t(tx)] = px[size_t(r) * size_t(stride) + size_t(c)];
                }
        };
        w.fill_rect = [](PlgWindow* pw, const PlgRect* r, uint32_t rgb) {
            Window* me = self(pw);
            for (int y = std::max(0, r->top); y < std::min(me->height, r->bottom); y++)
                for (int x = std::max(0, r->left); x < std::min(me->width, r->right); x++)
                    me->pixels[size_t(y) * size_t(me->width) + size_t(x)] = rgb;
        };
        w.set_cursor = [](PlgWindow* pw, int shape) { self(pw)->cursor = shape; };
        w.set_focus = [](PlgWindow* pw) { self(pw)->focused = 1; };
        w.post = [](PlgWindow* pw, unsigned msg, uintptr_t wp, intptr_t lp) {
            Window* me = self(pw);
            {
                std::lock_guard<std::mutex> g(me->lock);
                me->queue.push_back(Msg{msg, wp, lp});
            }
            if (me->wake) me->wake->notify_all();
            return 0;
        };
        Resize(cw, ch, false);
    }
    static Window* self(PlgWindow* pw) { return static_cast<Window*>(pw->host); }
    static intptr_t DefaultProc(PlgWindow*, unsigned, uintptr_t, intptr_t) { return 0; }

    void Resize(int cw, int ch, bool notify = true) {
        width = cw;
        height = ch;
        pixels.assign(size_t(cw) * size_t(ch), kHostBackground);
        resizes++;
        if (notify) {
            w.proc(&w, PLG_WM_SIZE, 0, intptr_t(cw & 0xffff) | intptr_t(ch & 0xffff) << 16);
            w.proc(&w, PLG_WM_PAINT, 0, 0);
        }
    }
    // Runs the posted messages; the number run.
    int RunQueued() {
        int n = 0;
        for (;;) {
            Msg m;
            {
                std::lock_guard<std::mutex> g(lock);
                if (queue.empty()) return n;
                m = queue.front();
                queue.pop_front();
            }
            w.proc(&w, m.msg, m.wparam, m.lparam);
            n++;
        }
    }
    uint32_t Pixel(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    void Click(int x, int y) {
        intptr_t at = intptr_t(x & 0xffff) | intptr_t(y & 0xffff) << 16;
        w.proc(&w, PLG_WM_MOUSEMOVE, 0, at);
        w.proc(&w, PLG_WM_LBUTTONDOWN, 0, at);
        w.proc(&w, PLG_WM_LBUTTONUP, 0, at);
    }
};

struct UrlRequest {
    NPP instance;
    std::string url, target;
};

// The host: the library, its tables, the windows and the requests.
struct Host {
    void* lib = nullptr;
    NPPluginFuncs plugin{};
    NPNetscapeFuncs browser{};
    std::mutex lock;
    std::condition_variable wake;
    std::vector<UrlRequest> urls;
    std::vector<std::unique_ptr<Window>> windows;
    static Host*& Current() {
        static Host* h = nullptr;
        return h;
    }

    Host() {
        Current() = this;
        browser.size = sizeof browser;
        browser.version = NP_VERSION_MAJOR << 8 | NP_VERSION_MINOR;
        browser.geturl = [](NPP instance, const char* url, const char* target) -> NPError {
            Host* h = Current();
            std::lock_guard<std::mutex> g(h->lock);
            h->urls.push_back(UrlRequest{instance, url ? url : "", target ? target : ""});
            return NPERR_NO_ERROR;
        };
        browser.memalloc = [](uint32_t n) { return std::malloc(n); };
        browser.memfree = [](void* p) { std::free(p); };
        plugin.size = sizeof plugin;
    }
    // The windows outlive the host record: after a failed step the plug-in
    // may still hold them (a real host keeps its windows until it quits).
    ~Host() {
        static auto* kept = new std::vector<std::unique_ptr<Window>>();
        for (auto& w : windows) kept->push_back(std::move(w));
        Current() = nullptr;
    }

    // Loads the library; "" or dlerror's text.
    std::string Load(const std::string& path) {
        lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        return lib ? "" : dlerror();
    }
    template <typename F>
    F Sym(const char* name) {
        return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
    }
    NPError GetEntryPoints() { return Sym<NP_GetEntryPointsFunc>("NP_GetEntryPoints")(&plugin); }
    NPError Initialize() { return Sym<NP_InitializeFunc>("NP_Initialize")(&browser); }
    NPError Shutdown() { return Sym<NP_ShutdownFunc>("NP_Shutdown")(); }

    Window* NewWindow(Window* parent, int w, int h) {
        windows.push_back(std::make_unique<Window>(parent, w, h, &wake));
        return windows.back().get();
    }
    NPError New(NPP_t* instance, uint16_t mode) {
        static char type[] = "application/x-zeb-kavalerion";
        return plugin.newp(type, instance, mode, 0, nullptr, nullptr, nullptr);
    }
    NPError SetWindow(NPP_t* instance, Window* w) {
        NPWindow nw{};
        nw.window = w ? &w->w : nullptr;
        nw.width = w ? uint32_t(w->width) : 0;
        nw.height = w ? uint32_t(w->height) : 0;
        nw.type = 1;
        return plugin.setwindow(instance, &nw);
    }
    // The presentation as a stream delivered as a file.
    NPError Stream(NPP_t* instance, const std::string& file) {
        NPStream s{};
        s.url = "http://example.org/deck.zeb";
        uint16_t stype = NP_NORMAL;
        static char type[] = "application/x-zeb-kavalerion";
        NPError e = plugin.newstream(instance, type, &s, 0, &stype);
        if (e != NPERR_NO_ERROR) return e;
        if (stype != NP_ASFILE) return NPERR_GENERIC_ERROR;
        char buf[16] = {0};
        if (plugin.writeready(instance, &s) <= 0 || plugin.write(instance, &s, 0, 16, buf) != 16)
            return NPERR_GENERIC_ERROR;
        plugin.asfile(instance, &s, file.empty() ? nullptr : file.c_str());
        return plugin.destroystream(instance, &s, NPERR_NO_ERROR);
    }
    NPError Destroy(NPP_t* instance) { return plugin.destroy(instance, nullptr); }

    // Runs the windows' messages until `done` answers true or the time is
    // up; the last answer of `done`.
    bool Pump(long ms, const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            for (auto& w : windows) w->RunQueued();
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::unique_lock<std::mutex> g(lock);
            wake.wait_for(g, std::chrono::milliseconds(10));
        }
    }
    size_t UrlCount() {
        std::lock_guard<std::mutex> g(lock);
        return urls.size();
    }
};

}  // namespace plghost
