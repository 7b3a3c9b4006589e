// glx_path.cpp - path objects, file access, streams and directory listings
// over POSIX.  Failures raise exceptions of the "File System" tree chosen
// by errno, so callers can tell a missing file from a full disk.
#include "kit/glx_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/glx_except.h"
#include "kit/glx_mem.h"

std::string glx_StartupDirectoryText();   // glx_debug.cpp

// The root slash lives in the flag and not in the list: "/usr/lib" is absolute with the elements
// "usr" and "lib". No element is empty, since parsing drops empty pieces and glx_PathAppend
// refuses them.
struct GlxPath {
    bool absolute = false;
    std::vector<std::u16string> elements;
};

namespace {

// Takes the error as a value, so a caller can save errno before clean-up that might change it.
// Codes without a case, such as EIO or EXDEV, raise the general File System class. It never
// returns, so callers need no else branch after it.
[[noreturn]] void raise_errno(int err, const char* what, const std::string& path) {
    const GlxExceptionClass* cls = &glx_ExFileSystem;
    switch (err) {
    case ENOENT: case EACCES: case EPERM: case EROFS: case EEXIST: cls = &glx_ExAccess; break;
    case ENOTDIR: case EISDIR: cls = &glx_ExDirectoryName; break;
    case ENAMETOOLONG: cls = &glx_ExMaxPathLength; break;
    case ENOSPC: case EDQUOT: case EFBIG: cls = &glx_ExNoSpace; break;
    case EINVAL: case EILSEQ: cls = &glx_ExName; break;
    default: break;
    }
    glx_Raise(cls, "%s \"%s\": %s", what, path.c_str(), std::strerror(err));
}

// "/" is the only separator: a backslash is an ordinary character of a
// name on this host.
void parse_into(GlxPath* p, const std::u16string& text) {
    // Runs of slashes and a trailing slash leave no trace: "/a//b/" gives an absolute path with
    // the elements "a" and "b". "." and ".." are kept as ordinary elements until glx_PathResolve.
    p->absolute = !text.empty() && text[0] == u'/';
    p->elements.clear();
    std::u16string cur;
    for (char16_t c : text) {
        if (c == u'/') {
            if (!cur.empty()) p->elements.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    // The last name has no slash after it, so it is stored here.
    if (!cur.empty()) p->elements.push_back(cur);
}

std::u16string to_text(const GlxPath* p) {
    std::u16string out;
    if (p->absolute) out.push_back(u'/');
    // The separator goes before every element but the first, because the root slash is already in
    // place: absolute "a", "b" gives "/a/b", and an absolute path with no elements gives "/".
    for (size_t i = 0; i < p->elements.size(); i++) {
        if (i) out.push_back(u'/');
        out += p->elements[i];
    }
    // An empty relative path reads as ".".  Pushed as one character: GCC 12
    // sees a false overlap (-Wrestrict) in the inlined assign of a literal
    // to this string (its known false alarm in basic_string::_M_replace).
    if (out.empty() && !p->absolute) out.push_back(u'.');
    return out;
}

// The text form handed to the system calls below. An empty relative path arrives there as ".", the
// current directory.
std::string native(const GlxPath* p) {
    std::u16string t = to_text(p);
    return glx_StringToFileName(t.c_str());
}

// Expands $VAR, ${VAR}, %VAR% and a leading ~ in native text.
std::string expand_vars(const std::string& in) {
    std::string out;
    size_t i = 0;
    // Only a tilde that is the whole first name counts: "~" and "~/x" are expanded, "~bob" stays
    // as it is.
    if (!in.empty() && in[0] == '~' && (in.size() == 1 || in[1] == '/' || in[1] == '\\')) {
        const char* h = std::getenv("HOME");
        out += h ? h : "";
        i = 1;
    }
    // The cast matters: isalnum is undefined for negative values, and a plain char may be negative
    // for bytes above 127.
    auto is_name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // Values are appended to the output and never scanned again, so a "$" or "%" inside a
    // variable's value stays literal. An unset variable expands to nothing.
    while (i < in.size()) {
        char c = in[i];
        if (c == '$' && i + 1 < in.size() && in[i + 1] == '{') {
            size_t end = in.find('}', i + 2);
            // Without a closing brace the "$" falls through to the end of the loop and is copied
            // as text.
            if (end != std::string::npos) {
                const char* v = std::getenv(in.substr(i + 2, end - i - 2).c_str());
                out += v ? v : "";
                i = end + 1;
                continue;
            }
        } else if (c == '$' && i + 1 < in.size() && is_name(in[i + 1])) {
            size_t end = i + 1;
            while (end < in.size() && is_name(in[end])) end++;
            const char* v = std::getenv(in.substr(i + 1, end - i - 1).c_str());
            out += v ? v : "";
            i = end;
            continue;
        } else if (c == '%') {
            size_t end = in.find('%', i + 1);
            // Needs at least one character between the signs, so "%%" stays as two percent signs.
            if (end != std::string::npos && end > i + 1) {
                std::string name = in.substr(i + 1, end - i - 1);
                bool ok = true;
                // Guards ordinary text with two percent signs: in "50% of 100%" the candidate name
                // is " of 100", whose spaces fail the test, so only the first "%" is copied and
                // scanning goes on just after it.
                for (char k : name) ok = ok && is_name(k);
                if (ok) {
                    const char* v = std::getenv(name.c_str());
                    out += v ? v : "";
                    i = end + 1;
                    continue;
                }
            }
        }
        out.push_back(c);
        i++;
    }
    return out;
}

GlxPath* from_native(const std::string& s) {
    GlxPath* p = new GlxPath;
    parse_into(p, glx_StringFromFileName(s));
    return p;
}

}  // namespace

GlxPath* glx_PathCreate() { return new GlxPath; }

// Null text gives the same empty relative path as glx_PathCreate. The caller owns the result and
// frees it with glx_PathDestroy.
GlxPath* glx_PathFromString(const GlxChar* text) {
    GlxPath* p = new GlxPath;
    parse_into(p, std::u16string(text ? text : u""));
    return p;
}

GlxPath* glx_PathFromNative(const char* s) { return from_native(s ? s : ""); }

GlxChar* glx_PathToString(const GlxPath* path) {
    std::u16string t = to_text(path);
    return glx_StringCreate(t.data(), t.size());
}

std::string glx_PathToStd(const GlxPath* path) { return native(path); }

GlxPath* glx_PathCopy(const GlxPath* path) { return path ? new GlxPath(*path) : nullptr; }
void glx_PathDestroy(GlxPath* path) { delete path; }

// The name may hold several elements, and an absolute one replaces the folder: "/a" with "b/c"
// gives "/a/b/c", but "/a" with "/etc" gives "/etc". The folder passed in is not changed.
GlxPath* glx_PathMakeFrom(const GlxPath* dir, const GlxChar* name) {
    GlxPath* p = dir ? new GlxPath(*dir) : new GlxPath;
    if (name) {
        GlxPath* tail = glx_PathFromString(name);
        glx_PathJoin(p, tail);
        delete tail;
    }
    return p;
}

size_t glx_PathElementCount(const GlxPath* path) {
    return path->elements.size() + (path->absolute ? 1 : 0);
}

// The pointer belongs to the path and holds only until its elements change or it is destroyed. An
// index past the end gives null.
const GlxChar* glx_PathElement(const GlxPath* path, size_t index) {
    return index < path->elements.size() ? path->elements[index].c_str() : nullptr;
}

bool glx_PathIsAbsolute(const GlxPath* path) { return path->absolute; }
const GlxChar* glx_PathVolume(const GlxPath*) { return u""; }

// Null for the root and for the empty path, which have no elements. The pointer is the path's own,
// as in glx_PathElement.
const GlxChar* glx_PathLastElement(const GlxPath* path) {
    return path->elements.empty() ? nullptr : path->elements.back().c_str();
}

// The text is stored as one element without being split at slashes; glx_PathMakeFrom is the way to
// add text that holds several names.
void glx_PathAppend(GlxPath* path, const GlxChar* element) {
    if (element && *element) path->elements.emplace_back(element);
}

void glx_PathJoin(GlxPath* head, const GlxPath* tail) {
    // An absolute tail says where it is without the head, so it takes the head's place.
    if (tail->absolute) {
        *head = *tail;
        return;
    }
    for (const auto& e : tail->elements) head->elements.push_back(e);
}

void glx_PathRemoveLast(GlxPath* path) {
    if (!path->elements.empty()) path->elements.pop_back();
}

// Returns a new path that the caller destroys, or null when there is nothing to remove. The parent
// of relative "a" is the empty path, which reads as ".".
GlxPath* glx_PathParentElement(const GlxPath* path) {
    if (path->elements.empty()) return nullptr;
    GlxPath* p = new GlxPath(*path);
    p->elements.pop_back();
    return p;
}

// Works on the whole text and parses it again, so one element can become several and a relative
// path can become absolute: with HOME set to "/home/u", "$HOME/x" becomes "/home/u/x" with three
// elements.
void glx_PathExpand(GlxPath* path) {
    std::string expanded = expand_vars(native(path));
    parse_into(path, glx_StringFromFileName(expanded));
}

// Purely textual after the current directory is put in front: links are not followed and nothing
// has to exist. "/a/./b/../c" becomes "/a/c".
void glx_PathResolve(GlxPath* path) {
    if (!path->absolute) {
        char buf[PATH_MAX];
        GlxPath* cwd = from_native(getcwd(buf, sizeof buf) ? buf : "/");
        glx_PathJoin(cwd, path);
        *path = *cwd;
        delete cwd;
    }
    std::vector<std::u16string> out;
    for (auto& e : path->elements) {
        if (e == u".") continue;
        if (e == u"..") {
            // A ".." at the root is dropped, so "/../a" becomes "/a".
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(e);
    }
    path->elements = std::move(out);
}

GlxChar glx_PathSeparator() { return u'/'; }

// ---- access and attributes ------------------------------------------------

bool glx_FileAccess(const GlxPath* path, int mode) {
    // A mode with no bits set asks only whether the path exists.
    if (!path) return false;
    int m = 0;
    if (mode & GLX_ACCESS_READ) m |= R_OK;
    if (mode & GLX_ACCESS_WRITE) m |= W_OK;
    if (mode & GLX_ACCESS_EXECUTE) m |= X_OK;
    return access(native(path).c_str(), m ? m : F_OK) == 0;
}

void glx_FileGetAttributes(const GlxPath* path, GlxFileAttributes* attrs) {
    std::string p = native(path);
    struct stat st;
    // stat follows links, so the size, kind and times are those of the target, and a link whose
    // target is gone raises here.
    if (stat(p.c_str(), &st) != 0) raise_errno(errno, "cannot read the attributes of", p);
    attrs->exists = true;
    attrs->is_directory = S_ISDIR(st.st_mode);
    attrs->is_regular = S_ISREG(st.st_mode);
    attrs->size = static_cast<uint64_t>(st.st_size);
    attrs->mtime = static_cast<int64_t>(st.st_mtime);
    attrs->permissions = st.st_mode & 07777;
    struct stat lst;
    // A second look with lstat, which does not follow the last link, is the only way to tell that
    // the name itself is a link.
    attrs->is_link = lstat(p.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
}

GlxPath* glx_PathReadLink(const GlxPath* path) {
    std::string p = native(path);
    std::string target(PATH_MAX, '\0');
    ssize_t n = readlink(p.c_str(), target.data(), target.size());
    if (n < 0) raise_errno(errno, "cannot read the link", p);
    // readlink writes no terminator; its count is the only mark of where the target ends.
    target.resize(size_t(n));
    return glx_PathFromNative(target.c_str());
}

void glx_FileSetPermissions(const GlxPath* path, unsigned mode) {
    std::string p = native(path);
    if (chmod(p.c_str(), mode) != 0) raise_errno(errno, "cannot change the permissions of", p);
}

void glx_FileRemove(const GlxPath* path) {
    std::string p = native(path);
    // A file only: a folder is refused (remove() would take an empty one).
    if (unlink(p.c_str()) != 0) raise_errno(errno, "cannot remove", p);
}

void glx_FileRename(const GlxPath* from, const GlxPath* to) {
    std::string a = native(from), b = native(to);
    // POSIX rename replaces an existing target file, and fails across file systems.
    if (std::rename(a.c_str(), b.c_str()) != 0) raise_errno(errno, "cannot rename", a);
}

void glx_DirectoryCreate(const GlxPath* path, unsigned mode) {
    std::string p = native(path);
    // A name that is taken (a folder, a file or a link) is refused: the
    // caller then never goes on to change what it names.
    if (mkdir(p.c_str(), mode) != 0) raise_errno(errno, "cannot create the folder", p);
}

// ---- streams ----------------------------------------------------------------

struct GlxFileStream {
    // Owned by the stream and closed by glx_FileStreamClose. The path is kept only for error
    // messages.
    FILE* file;
    std::string path;
};

// Returns null with errno set, so glx_FileStreamOpen can raise and glx_FileStreamQueryOpen can
// return null. Read-write needs an existing file and keeps its content; the write and create modes
// empty one that exists.
static FILE* open_stdio(const std::string& p, int mode) {
    const char* m = nullptr;
    switch (mode) {
    case GLX_FILE_READ: m = "rb"; break;
    case GLX_FILE_WRITE: m = "wb"; break;
    case GLX_FILE_READWRITE: m = "r+b"; break;
    case GLX_FILE_APPEND: m = "ab"; break;
    case GLX_FILE_CREATE_RW: m = "w+b"; break;
    default: errno = EINVAL; return nullptr;
    }
    FILE* f = std::fopen(p.c_str(), m);
    if (f) {
        struct stat st;
        // fopen can open a folder for reading and fail only at the first read, so folders are
        // turned away here. errno is set after fclose, which could change it.
        if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::fclose(f);
            errno = EISDIR;
            return nullptr;
        }
    }
    return f;
}

GlxFileStream* glx_FileStreamOpen(const GlxPath* path, int mode) {
    std::string p = native(path);
    FILE* f = open_stdio(p, mode);
    if (!f) raise_errno(errno, "cannot open", p);
    return new GlxFileStream{f, p};
}

GlxFileStream* glx_FileStreamQueryOpen(const GlxPath* path, int mode) {
    std::string p = native(path);
    FILE* f = open_stdio(p, mode);
    return f ? new GlxFileStream{f, p} : nullptr;
}

GlxFileStream* glx_FileStreamQueryCreate(const GlxPath* path, unsigned permissions) {
    std::string p = native(path);
    // O_EXCL makes the test for an existing name and the creation one step; a name already taken,
    // even by a link, gives null. The process's umask still trims the permissions.
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, permissions & 07777u);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "w+b");
    if (!f) {
        ::close(fd);
        return nullptr;
    }
    return new GlxFileStream{f, p};
}

size_t glx_FileStreamRead(GlxFileStream* s, void* buffer, size_t bytes) {
    size_t n = std::fread(buffer, 1, bytes, s->file);
    // A short count alone is the normal end of the file; only the stream's error flag makes it a
    // failure.
    if (n < bytes && std::ferror(s->file)) raise_errno(errno ? errno : EIO, "cannot read", s->path);
    return n;
}

// stdio buffers the data, so a full disk may show up only in glx_FileStreamFlush or
// glx_FileStreamClose.
void glx_FileStreamWrite(GlxFileStream* s, const void* buffer, size_t bytes) {
    if (bytes && std::fwrite(buffer, 1, bytes, s->file) != bytes)
        raise_errno(errno ? errno : EIO, "cannot write", s->path);
}

void glx_FileStreamWriteScribe(GlxFileStream* s, GlxScribe* scribe) {
    // The native text is ours to free, on the normal way out and when the write raises.
    char* text = glx_ScribeToNative(scribe);
    try {
        glx_FileStreamWrite(s, text, std::strlen(text));
    } catch (...) {
        glx_MemFree(text);
        throw;
    }
    glx_MemFree(text);
}

char* glx_FileStreamReadLine(GlxFileStream* s) {
    std::string line;
    int c;
    // Tells an empty line from the end of the file: "\n" gives "", while no characters at all
    // gives null. A last line without a newline is still returned.
    bool any = false;
    while ((c = std::fgetc(s->file)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!any) return nullptr;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return glx_MemStrdup(line.c_str());
}

void glx_FileStreamSeek(GlxFileStream* s, int64_t offset, int whence) {
    // An unknown whence counts from the start of the file.
    int w = whence == GLX_SEEK_CUR ? SEEK_CUR : whence == GLX_SEEK_END ? SEEK_END : SEEK_SET;
    if (fseeko(s->file, static_cast<off_t>(offset), w) != 0) raise_errno(errno, "cannot seek in", s->path);
}

int64_t glx_FileStreamTell(GlxFileStream* s) { return static_cast<int64_t>(ftello(s->file)); }

void glx_FileStreamFlush(GlxFileStream* s) {
    if (std::fflush(s->file) != 0) raise_errno(errno, "cannot write", s->path);
}

void glx_FileStreamClose(GlxFileStream* s) {
    if (!s) return;
    // fclose writes out what is still buffered, so it can fail. errno and the path are saved
    // before the record is deleted, and the stream is gone even when this raises: it must not be
    // closed again.
    int rc = std::fclose(s->file);
    int err = errno;
    std::string p = std::move(s->path);
    delete s;
    if (rc != 0) raise_errno(err, "cannot finish writing", p);
}

FILE* glx_FileStreamStdio(GlxFileStream* s) { return s->file; }

// ---- directories ----------------------------------------------------------------

struct GlxDir {
    DIR* dir;
    // Holds the name last returned by glx_DirNext, so that pointer is good only until the next
    // call or glx_DirClose.
    std::u16string current;
};

GlxDir* glx_DirOpen(const GlxPath* path) {
    std::string p = native(path);
    DIR* d = opendir(p.c_str());
    if (!d) raise_errno(errno, "cannot list the folder", p);
    return new GlxDir{d, {}};
}

const GlxChar* glx_DirNext(GlxDir* dir) {
    while (struct dirent* e = readdir(dir->dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        dir->current = glx_StringFromFileName(e->d_name);
        return dir->current.c_str();
    }
    return nullptr;
}

void glx_DirClose(GlxDir* dir) {
    if (!dir) return;
    closedir(dir->dir);
    delete dir;
}

// ---- well-known directories ----------------------------------------------------------

GlxPath* glx_HomeDirectory() {
    const char* h = std::getenv("HOME");
    return from_native(h && *h ? h : "/");
}

GlxPath* glx_ProgramDirectory() {
    char buf[PATH_MAX];
    // One byte is held back for the terminator, which readlink does not write.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return glx_CurrentDirectory();
    buf[n] = 0;
    GlxPath* p = from_native(buf);
    // Drops the program's own name: "/usr/bin/app" becomes "/usr/bin".
    glx_PathRemoveLast(p);
    return p;
}

GlxPath* glx_CurrentDirectory() {
    char buf[PATH_MAX];
    return from_native(getcwd(buf, sizeof buf) ? buf : "/");
}

GlxPath* glx_StartupDirectory() { return from_native(glx_StartupDirectoryText()); }

GlxPath* glx_TempDirectory() {
    // The first variable that is set and not empty wins, in this order; the folder is not checked
    // for existence.
    for (const char* var : {"TMPDIR", "TEMP", "TMP"}) {
        const char* v = std::getenv(var);
        if (v && *v) return from_native(v);
    }
    return from_native("/tmp");
}

GlxPath* glx_ConfigDirectory() {
    const char* x = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative value is ignored, as the XDG base directory rules ask, and the folder under HOME
    // is used.
    if (x && *x == '/') {
        base = x;
    } else {
        const char* h = std::getenv("HOME");
        // With no HOME this gives "//.config"; parsing drops the doubled slash. The folder is only
        // named here, not created.
        base = std::string(h && *h ? h : "/") + "/.config";
    }
    return from_native(base + "/kavalerion");
}
