// toolpanel_shapes.cpp - the shape library of the draw-tool panel: the
// fifteen EPS programs of "EPS_SHAPES" run through the PostScript import,
// each giving the path of its first object.
//
// The programs run from one temporary file, made with mkstemps: created
// exclusively (O_EXCL, so neither an existing file nor a link planted at
// the name is ever opened) with six random characters in its name, mode
// 0600, and removed when the library is made.  PostScript's y grows up,
// the drawing's down: the import matrix is (1, 0, 0, -1, 0, 0).
#include "views/toolpanel.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ll2.h"
#include "document/ft_path.h"
#include "drawing/dr_path.h"
#include "drawing/ob_object.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_string.h"
#include "psinterp/psi_import.h"

namespace {

// Process-wide: the panel and its library are one per program.
PathRecord* g_shapes[TOOL_SHAPE_COUNT] = {};

void free_shapes() {
    for (PathRecord*& p : g_shapes) {
        path_Free(p);
        p = nullptr;
    }
}

bool write_all(int fd, const std::string& text) {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return lseek(fd, 0, SEEK_SET) == 0;
}

}  // namespace

int tool_ShapeTempFile(std::string* path) {
    GlxChar* dir = ft_TempDir();
    std::string base = dir ? glx_StringToFileName(dir) : std::string();
    glx_StringFree(dir);
    if (base.empty()) base = "/tmp";
    if (base.back() != '/') base += '/';
    std::string name = base + "kv-shape-XXXXXX.eps";
    int fd = mkstemps(name.data(), 4);
    if (fd < 0) return -1;
    fchmod(fd, 0600);
    if (path) *path = name;
    return fd;
}

std::string tool_ShapeProgram(int k) {
    if (k < 1 || k > TOOL_SHAPE_COUNT) return {};
    const GlxResourceProvider* rp = glx_GetResourceProvider();
    GlxResId root = glx_ResOpenFile("dorozede.vr");
    if (!rp || !root) return {};
    std::string text;
    glx_Guard([&] {
        GlxResId arr = rp->child_id(root, glx_InternTag("EPS_SHAPES"));
        GlxChar* s = arr ? rp->get_element_string(arr, k) : nullptr;
        if (s) text = glx_StringToStd(s);
        glx_StringFree(s);
    });
    glx_ResCloseFile(root);
    return text;
}

const PathRecord* tool_ShapePath(int k) { return k >= 1 && k <= TOOL_SHAPE_COUNT ? g_shapes[k - 1] : nullptr; }

int tool_LoadShapes() {
    free_shapes();
    std::string path;
    int fd = tool_ShapeTempFile(&path);
    if (fd < 0) return -1;
    const float base[6] = {1, 0, 0, -1, 0, 0};
    for (int k = 1; k <= TOOL_SHAPE_COUNT; k++) {
        std::string program = tool_ShapeProgram(k);
        if (program.empty() || !write_all(fd, program)) continue;
        int error = 0;
        Ll2List* objects = psi_ImportFile(path.c_str(), base, &error);
        if (!objects) continue;
        if (objects->head)
            if (PathRecord* p = ob_ModelPath(static_cast<DrawObject*>(objects->head->data)))
                g_shapes[k - 1] = path_Copy(p);
        psi_DiscardObjects(objects);
    }
    ::unlink(path.c_str());
    ::close(fd);
    return 0;
}

void tool_ShapesFree() { free_shapes(); }
