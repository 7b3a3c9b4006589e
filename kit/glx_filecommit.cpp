// glx_filecommit.cpp - whole-file replacement over POSIX: mkstemp beside
// the target, fsync of the file, rename(2) over the target, fsync of the
// folder.  Invariant: the target path names a complete file at every
// moment (the old one until the rename, the new one after it).
#include "kit/glx_filecommit.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "kit/glx_except.h"

namespace {

[[noreturn]] void fail(int err, const char* what, const std::string& path) {
    const GlxExceptionClass* cls = &glx_ExFileSystem;
    if (err == ENOSPC || err == EDQUOT || err == EFBIG) cls = &glx_ExNoSpace;
    else if (err == EACCES || err == EPERM || err == EROFS || err == ENOENT) cls = &glx_ExAccess;
    glx_Raise(cls, "%s \"%s\": %s", what, path.c_str(), std::strerror(err));
}

std::string folder_of(const std::string& p) {
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

void sync_path(const std::string& p, bool folder) {
    int fd = open(p.c_str(), folder ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0) {
        if (folder) return;              // some file systems refuse: nothing to force
        fail(errno, "cannot open", p);
    }
    int rc = fsync(fd);
    int err = errno;
    close(fd);
    if (rc != 0 && !(folder && (err == EINVAL || err == EBADF))) fail(err, "cannot write", p);
}

}  // namespace

GlxPath* glx_FileCreateBeside(const GlxPath* target) {
    std::string t = glx_PathToStd(target);
    std::string dir = folder_of(t);
    std::string name = t.substr(t.rfind('/') == std::string::npos ? 0 : t.rfind('/') + 1);
    std::string tmpl = dir + "/." + name + ".XXXXXX.tmp";
    std::string buf = tmpl;
    int fd = mkstemps(buf.data(), 4);
    if (fd < 0) fail(errno, "cannot create a file beside", t);
    close(fd);
    return glx_PathFromNative(buf.c_str());
}

void glx_FileCommit(const GlxPath* temp, const GlxPath* target) {
    std::string tp = glx_PathToStd(temp), gp = glx_PathToStd(target);
    try {
        sync_path(tp, false);
        struct stat st;
        mode_t mode;
        if (stat(gp.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        if (chmod(tp.c_str(), mode) != 0) fail(errno, "cannot change the permissions of", tp);
        if (rename(tp.c_str(), gp.c_str()) != 0) fail(errno, "cannot replace", gp);
    } catch (...) {
        glx_FileDiscard(temp);
        throw;
    }
    sync_path(folder_of(gp), true);
}

void glx_FileDiscard(const GlxPath* temp) {
    if (temp) unlink(glx_PathToStd(temp).c_str());
}
