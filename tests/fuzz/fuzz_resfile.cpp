// Fuzz target: a resource file of either back end opened from disk, as the
// program opens its own and users' files: the sniffer picks the back end,
// the tree is listed read-only, then the file is opened for writing, a value
// is set and it is closed (which writes it back).  Every failure must be a
// kit exception, never a crash, hang, leak or huge allocation; the private
// scratch file is removed when the fuzzer exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "resource/res.h"
#include "resource/res_text.h"

static const std::string& scratch() {
    static std::string path = [] {
        char tmpl[] = "/tmp/kvfuzz-resfileXXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        static std::string name = tmpl;
        std::atexit([] { unlink(name.c_str()); });
        return name;
    }();
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratch();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    GlxPath* rp = glx_PathFromNative(path.c_str());
    int kind = res_sniff_file(rp);
    if (kind == 1 || kind == 2) {
        glx_Guard([&] {
            ResourceId root = res_open(rp, RES_MODE_READ);
            glx_Guard([&] { res_text_list(root); });
            res_ops(root)->close_file(root);
        });
        glx_Guard([&] {
            ResourceId root = res_open(rp, RES_MODE_READWRITE);
            glx_Guard([&] {
                const ResourceOps* ops = res_ops(root);
                ops->set_integer(root, glx_InternTag("FuzzValue"), 42);
                res_text_list(root);
            });
            res_ops(root)->close_file(root);
        });
    }
    glx_PathDestroy(rp);
    return 0;
}
