// fuzz_vrbtree.cpp - opens an input as a B-tree resource file (".vr"
// beginning "VSX\n") and walks its whole tree: every failure must be a kit
// exception, never a crash, hang, leak or huge allocation.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "resource/res.h"
#include "resource/res_text.h"
#include "resource/vbtree.h"

// One private scratch file for the run, removed when the fuzzer exits.
static std::string scratch() {
    static std::string path;
    if (path.empty()) {
        char tmpl[] = "/tmp/fuzz_vrbtreeXXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        path = tmpl;
        std::atexit([] { unlink(path.c_str()); });
    }
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = scratch();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    GlxPath* rp = glx_PathFromNative(path.c_str());
    glx_Guard([&] {
        ResourceId root = res_btree_ops.open_file(rp, RES_MODE_READ);
        glx_Guard([&] { res_text_list(root); });
        res_btree_ops.close_file(root);
    });
    glx_PathDestroy(rp);
    // The page file alone: every entry by the cursor.
    glx_Guard([&] {
        GlxPath* p = glx_PathFromNative(path.c_str());
        uint8_t user[VBTREE_USER_SIZE];
        Vbtree* t = vbtree_open(p, VBTREE_READ | VBTREE_TOLERATE_UNCLEAN, user);
        glx_PathDestroy(p);
        if (!t) return;
        glx_Guard([&] {
            const uint8_t *k, *d;
            size_t kl, dl;
            for (int ok = vbtree_seq(t, &k, &kl, &d, &dl, VBTREE_FIRST), n = 0; ok && n < 100000;
                 ok = vbtree_seq(t, &k, &kl, &d, &dl, VBTREE_NEXT), n++) {
            }
        });
        vbtree_close(t);
    });
    return 0;
}
