// app_fsguard.cpp - guarded directory listing, permission change and
// stream write.
#include "shell/app_fsguard.h"

#include "kit/glx.h"
#include "shell/app_msg.h"

GlxDir* app_OpenDirectory(const GlxPath* path) {
    GlxPath* copy = path ? glx_PathCopy(path) : glx_PathCreate();
    // The "." goes into the copy, so the caller's path stays as it was.
    if (glx_PathElementCount(copy) == 0) glx_PathAppend(copy, u".");
    GlxDir* dir = nullptr;
    GlxException e(&glx_ExException, "");
    if (!glx_Guard([&] { dir = glx_DirOpen(copy); }, &e)) {
        dir = nullptr;
        // Subclasses before their parents: "Directory Name" is a "Name".
        if (glx_ExceptionIsA(e, &glx_ExDirectoryName)) app_ShellNotice("DT1001", nullptr, 0);
        else if (glx_ExceptionIsA(e, &glx_ExAccess)) app_ShellNotice("DT1002", nullptr, 0);
    }
    // Reached after a failed open too, since the guard keeps the exception in e instead of letting
    // it leave the function.
    glx_PathDestroy(copy);
    return dir;
}

int app_SetFileMode(const GlxChar* path, unsigned mode) {
    if (!path || glx_StringFind(path, u"://") >= 0) return 0;
    bool ok = glx_Guard([&] {
        GlxPath* p = glx_PathFromString(path);
        // A throw skips the destroy below, so the path is freed here before the guard turns the
        // exception into 0.
        try {
            glx_FileSetPermissions(p, mode);
        } catch (...) {
            glx_PathDestroy(p);
            throw;
        }
        glx_PathDestroy(p);
    });
    return ok ? 1 : 0;
}

int app_StreamWriteGuarded(const void* buffer, size_t item_size, size_t count, GlxFileStream* stream) {
    // Ruling out a zero item size here also keeps the division below valid.
    if (!stream || item_size == 0 || count == 0) return 1;
    // With a 64-bit size_t, 2^61 items of 8 bytes would wrap to 0 bytes; the limit is 2^61 - 1, so
    // they are refused.
    if (count > static_cast<size_t>(-1) / item_size) return 0;
    return glx_Guard([&] { glx_FileStreamWrite(stream, buffer, item_size * count); }) ? 1 : 0;
}
