// kv_plugin_host - a host of the browser plug-in interface for trying the
// plug-in by hand.  No browser of today loads plug-ins of this interface;
// this program does what one would: it loads libnpkavale.so, makes an
// instance with a window whose pixels live in memory, streams it a
// presentation as a file, and then reads commands from standard input:
//   click X Y        a left click at window pixel (X, Y), y down
//   key CODE         a key pressed and released (the kit's key codes:
//                    64066 Page Down, 64065 Page Up, 64539 Escape,
//                    64705 F4: the show into its own window and back)
//   resize W H       the parent window's new size (full page: the plug-in
//                    window follows)
//   snap FILE.ppm    the window's pixels as a PPM image
//   wait MS          runs the window's messages for MS milliseconds
//   quit             destroys the instance and ends
// Addresses the plug-in asks the host to load are printed as
// "geturl <address> <target>".
//
// Usage: kv_plugin_host [--full] [--size WxH] [--plugin PATH] FILE.zeb
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tools/plugin_host/plugin_host.h"

using plghost::Host;
using plghost::Window;

namespace {

int usage() {
    std::fprintf(stderr, "usage: kv_plugin_host [--full] [--size WxH] [--plugin PATH] FILE.zeb\n");
    return 2;
}

std::string default_plugin(const char* argv0) {
    std::string p = argv0;
    size_t slash = p.rfind('/');
    return (slash == std::string::npos ? std::string(".") : p.substr(0, slash)) + "/libnpkavale.so";
}

bool snap(const Window* w, const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w->width, w->height);
    for (uint32_t px : w->pixels) {
        unsigned char rgb[3] = {static_cast<unsigned char>(px >> 16), static_cast<unsigned char>(px >> 8),
                                static_cast<unsigned char>(px)};
        std::fwrite(rgb, 1, 3, f);
    }
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool full = false;
    int width = 640, height = 480;
    std::string plugin = default_plugin(argv[0]), file;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--full") full = true;
        else if (a == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 4096 ||
                height > 4096)
                return usage();
        } else if (a == "--plugin" && i + 1 < argc) plugin = argv[++i];
        else if (!a.empty() && a[0] != '-' && file.empty()) file = a;
        else return usage();
    }
    if (file.empty()) return usage();

    Host host;
    std::string err = host.Load(plugin);
    if (!err.empty()) {
        std::fprintf(stderr, "kv_plugin_host: %s\n", err.c_str());
        return 1;
    }
    NPError e = host.GetEntryPoints();
    if (e == NPERR_NO_ERROR) e = host.Initialize();
    if (e != NPERR_NO_ERROR) {
        std::fprintf(stderr, "kv_plugin_host: the plug-in did not start (error %d)\n", e);
        return 1;
    }
    Window* parent = host.NewWindow(nullptr, width, height);
    Window* win = host.NewWindow(parent, width, height);
    NPP_t instance{};
    if ((e = host.New(&instance, full ? NP_FULL : NP_EMBED)) != NPERR_NO_ERROR ||
        (e = host.SetWindow(&instance, win)) != NPERR_NO_ERROR || (e = host.Stream(&instance, file)) != NPERR_NO_ERROR) {
        std::fprintf(stderr, "kv_plugin_host: error %d\n", e);
        return 1;
    }
    size_t urls = 0;
    auto report = [&] {
        std::lock_guard<std::mutex> g(host.lock);
        for (; urls < host.urls.size(); urls++)
            std::printf("geturl %s %s\n", host.urls[urls].url.c_str(), host.urls[urls].target.c_str());
        std::fflush(stdout);
    };
    std::string line;
    for (;;) {
        // Messages run while the next command is awaited.
        pollfd in{0, POLLIN, 0};
        while (poll(&in, 1, 0) == 0) {
            host.Pump(20, [] { return false; });
            report();
        }
        if (!std::getline(std::cin, line)) break;
        std::istringstream cmd(line);
        std::string op;
        cmd >> op;
        int x = 0, y = 0;
        if (op == "click" && cmd >> x >> y) {
            win->Click(x, y);
        } else if (op == "key" && cmd >> x) {
            win->w.proc(&win->w, PLG_WM_KEYDOWN, uintptr_t(x), 0);
            win->w.proc(&win->w, PLG_WM_KEYUP, uintptr_t(x), 0);
        } else if (op == "resize" && cmd >> x >> y && x > 0 && y > 0 && x <= 4096 && y <= 4096) {
            parent->Resize(x, y, false);
            host.SetWindow(&instance, win);
            if (!full) win->Resize(x, y);
        } else if (op == "snap") {
            std::string out;
            cmd >> out;
            std::printf(snap(win, out) ? "snap %s\n" : "snap failed %s\n", out.c_str());
        } else if (op == "wait" && cmd >> x) {
            host.Pump(x, [] { return false; });
        } else if (op == "quit") {
            break;
        } else if (!op.empty()) {
            std::printf("unknown command: %s\n", line.c_str());
        }
        report();
    }
    host.Destroy(&instance);
    host.Shutdown();
    return 0;
}
