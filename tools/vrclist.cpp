// vrclist.cpp - the listing tool: prints a ".vr" file of either back end
// in the text form that vrc compiles, so that compile -> list -> compile
// is a round trip.
//
//   vrclist <file.vr>           the file's tree as text, on stdout
//   vrclist --dump <file.vr>    diagnostic listing of a B-tree page file
#include <cstdio>
#include <cstring>
#include <string>
#include "resource/res.h"
#include "resource/res_text.h"
#include "resource/vbtree.h"

int main(int argc, char** argv) {
    bool dump = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--dump") == 0) dump = true;
        else if (!path) path = argv[i];
        else path = nullptr;
    }
    if (!path) {
        fprintf(stderr, "usage: vrclist [--dump] <file.vr>\n");
        return 2;
    }
    GlxException caught(&glx_ExException, "");
    std::string text;
    bool ok = glx_Guard([&] {
        if (dump) {
            GlxPath* p = glx_PathFromNative(path);
            uint8_t user[VBTREE_USER_SIZE];
            Vbtree* t = vbtree_open(p, VBTREE_READ | VBTREE_TOLERATE_UNCLEAN, user);
            glx_PathDestroy(p);
            if (!t) glx_Raise(&glx_ExNull, "not a B-tree page file");
            try {
                vbtree_dump(t, stdout);
            } catch (...) {
                vbtree_close(t);
                throw;
            }
            vbtree_close(t);
            return;
        }
        ResourceId root = res_open_native(path, RES_MODE_READ);
        try {
            text = res_text_list(root);
        } catch (...) {
            res_ops(root)->close_file(root);
            throw;
        }
        res_ops(root)->close_file(root);
    }, &caught);
    if (!ok) {
        fprintf(stderr, "vrclist: %s: %s\n", path, caught.message().c_str());
        return 1;
    }
    fputs(text.c_str(), stdout);
    return 0;
}
