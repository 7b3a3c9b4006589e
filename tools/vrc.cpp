// vrc.cpp - the resource compiler: compiles the text form of a resource
// file (docs/resource-format.md) into a ".vr" file on the default back end
// (a B-tree file).
//
//   vrc <source.vrt> -o <output.vr>
//
// The output is written beside the old one and renamed over it when
// complete.  On an error it prints "source:line:column: message", leaves
// any old output as it was and ends with status 1.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include "kit/glx_filecommit.h"
#include "resource/res.h"
#include "resource/res_text.h"

static int usage() {
    fprintf(stderr, "usage: vrc <source.vrt> -o <output.vr>\n");
    return 2;
}

int main(int argc, char** argv) {
    const char* src = nullptr;
    const char* out = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
        else if (argv[i][0] == '-') return usage();
        else if (!src) src = argv[i];
        else return usage();
    }
    if (!src || !out) return usage();
    std::ifstream in(src, std::ios::binary);
    if (!in) {
        fprintf(stderr, "vrc: cannot read %s\n", src);
        return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string base = src;
    size_t slash = base.rfind('/');
    base = slash == std::string::npos ? "." : base.substr(0, slash);
    // The output is compiled into a new file beside it and renamed over it
    // only when complete: a failed or interrupted run leaves the old file.
    GlxPath* target = glx_PathFromNative(out);
    GlxPath* tmp = nullptr;
    std::string error;
    bool ok = false;
    GlxException caught(&glx_ExException, "");
    bool clean = glx_Guard([&] {
        tmp = glx_FileCreateBeside(target);
        ResourceId root = res_create(tmp, RES_MODE_READWRITE);
        try {
            ok = res_text_compile(ss.str(), root, src, base.c_str(), &error);
        } catch (...) {
            res_ops(root)->close_file(root);
            throw;
        }
        res_ops(root)->close_file(root);
        if (ok) glx_FileCommit(tmp, target);
    }, &caught);
    if (!clean) error = std::string(out) + ": " + caught.message();
    if (!clean || !ok) {
        fprintf(stderr, "%s\n", error.c_str());
        glx_FileDiscard(tmp);
    }
    glx_PathDestroy(tmp);
    glx_PathDestroy(target);
    return clean && ok ? 0 : 1;
}
