// Fuzz target: files included by resource text (`bytes(file ...)` and
// `image(file ...)`), as the resource compiler reads them next to a
// source.  The input's first byte picks the included file's name (and so
// the picture format the image sugar names), the rest is the file.  The
// text compiles on both back ends or gives an error message; what
// compiles lists as text that compiles to the same tree, and the picture
// resource loads through the kit's provider as an image or null.  The
// private folder is removed when the fuzzer exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "kit/glx.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "resource/res.h"
#include "resource/res_text.h"

namespace {

const char* kNames[] = {"inc.png", "inc.gif", "inc.bmp", "inc.jpg", "inc.xpm", "inc.ppm", "inc.bin", "sub/inc.png"};

const std::string& folder() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/kvfuzz-includeXXXXXX";
        std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
        static std::string name = d;
        std::atexit([] { std::system(("rm -rf '" + name + "'").c_str()); });
        std::system(("mkdir -p '" + d + "/sub'").c_str());
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    glx_UiStart();
    res_InstallKitProvider();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const char* name = kNames[data[0] % (sizeof kNames / sizeof *kNames)];
    std::string path = folder() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size > 1) fwrite(data + 1, 1, size - 1, f);
    fclose(f);
    std::string text = std::string("Logo: image(file \"") + name + "\")\nBlob: bytes(file \"" + name +
                       "\" hex \"00\")\n";
    for (int backend = 0; backend < 2; ++backend) {
        const ResourceOps* ops = res_tables[backend];
        glx_Guard([&] {
            ResourceId root = ops->create_memory();
            std::string error, listing;
            bool ok = false;
            glx_Guard([&] { ok = res_text_compile(text, root, "fuzz", folder().c_str(), &error); });
            if (ok) glx_Guard([&] { listing = res_text_list(root); });
            if (ok) glx_Guard([&] { glx_ImageDestroy(glx_ImageLoad(root, glx_InternTag("Logo"))); });
            ops->close_file(root);
            if (!ok || listing.empty()) return;
            ResourceId again = ops->create_memory();
            std::string error2, listing2;
            bool ok2 = false;
            glx_Guard([&] { ok2 = res_text_compile(listing, again, "listing", "/nonexistent", &error2); });
            if (ok2) glx_Guard([&] { listing2 = res_text_list(again); });
            ops->close_file(again);
            if (!ok2 || listing2 != listing) std::abort();   // the lister's text must compile back
        });
    }
    unlink(path.c_str());
    return 0;
}
