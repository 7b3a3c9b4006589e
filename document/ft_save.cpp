// ft_save.cpp - the save road: checks, overwrite question, atomic write
// beside the document and rename, backup, dropping a scene that cannot be
// encoded, a notice for every failure, progress in the status line, and
// the autosave file.
//
// Invariant: at every moment the document's name holds a complete file,
// the old one or the new one; nothing but the temporary file is ever
// removed on a failure road.
#include "document/ft_save.h"
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/pres_file.h"
#include "core/qxdr.h"
#include "core/status.h"
#include "kit/glx.h"

namespace {
int      g_confirm_overwrite = 0;
int      g_autosaving = 0;
int      g_dialog_mode = 0;
GlxChar* g_backup_ext = nullptr;
long     g_last_pos = 0;
time_t   g_last_time = 0;
int      g_stopped = 0;
Presentation* g_save_armed = nullptr;   // whose Stop buttons the running save armed

void ft_Status(const char* key, const GlxChar* arg) {
    const PresShellHooks* h = pres_ShellHooks();
    if (!h->status_text) return;
    GlxChar* fmt = pres_String(key);
    if (!fmt) {
        h->status_text(arg);
        return;
    }
    GlxChar* text = pres_FillTemplate(fmt, &arg, 1);
    if (text) h->status_text(text);   // without memory the line stays as it was
    glx_StringFree(text);
    glx_StringFree(fmt);
}

int ft_NoticeText(const char* tag, const GlxChar* a, const GlxChar* b, int wait) {
    std::u16string t;
    if (a) t += a;
    if (b) t += b;
    return pres_Notice(tag, t.c_str(), wait);
}

// ---- the file beside the document ----------------------------------------------------
// Temporary files are named ".kvsave-<pid>-XXXXXX" so that those left by a
// process that died during a save can be recognised and removed later.
constexpr char kTempPrefix[] = ".kvsave-";

int (*g_fault_hook)(int step) = nullptr;
GlxChar* (*g_autosave_folder)(const GlxChar* path) = nullptr;

// The folder of a document's autosave file: the one the shell names for
// it (an untitled presentation's), else the document's own ("." when its
// path has none).  New string; null when memory ran out, empty when the
// document has nowhere to be autosaved.
GlxChar* AutosaveFolder(const GlxChar* path, const GlxChar* dir) {
    if (g_autosave_folder)
        if (GlxChar* f = g_autosave_folder(path)) return f;
    return glx_StringTryDup(dir && dir[0] ? dir : u".");
}

// The error a step fails with: the test hook's, else 0.
int ft_Fault(int step) { return g_fault_hook ? g_fault_hook(step) : 0; }

// Why a save failed: the notice tag and the text that follows it.
struct SaveFailure {
    const char* tag = nullptr;
    std::u16string text;
};

void ft_Fail(SaveFailure* f, const char* tag, const std::string& text) {
    if (f->tag) return;     // the first cause is the one the user hears of
    f->tag = tag;
    f->text = glx_StringFromStd(text);
}

std::string ft_SysText(int e) {
    const char* t = e ? std::strerror(e) : nullptr;
    return t ? std::string(t) : std::string("an unknown input/output error");
}

// The output stream of a save: writes go to the descriptor, and the first
// system error is kept, so an input/output error is never mistaken for a
// record that cannot be encoded.
struct SaveSink {
    int fd;
    int error;      // first errno of a failed write or seek
};

ssize_t ft_SinkWrite(void* c, const char* buf, size_t size) {
    auto* k = static_cast<SaveSink*>(c);
    size_t done = 0;
    while (done < size) {
        int injected = ft_Fault(FT_STEP_WRITE);
        ssize_t n = injected ? -1 : ::write(k->fd, buf + done, size - done);
        if (injected) errno = injected;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!k->error) k->error = n < 0 ? errno : ENOSPC;
            errno = k->error;
            return 0;
        }
        done += size_t(n);
    }
    return ssize_t(done);
}

ssize_t ft_SinkRead(void* c, char* buf, size_t size) {
    auto* k = static_cast<SaveSink*>(c);
    ssize_t n = ::read(k->fd, buf, size);
    return n < 0 ? -1 : n;
}

int ft_SinkSeek(void* c, off64_t* offset, int whence) {
    auto* k = static_cast<SaveSink*>(c);
    off_t r = ::lseek(k->fd, off_t(*offset), whence);
    if (r < 0) {
        if (!k->error) k->error = errno;
        return -1;
    }
    *offset = r;
    return 0;
}

int ft_SinkClose(void*) { return 0; }    // the descriptor is closed by the save

// Removes the temporary files of processes that no longer run from `dir`.
void ft_RemoveDeadTemporaries(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const size_t plen = sizeof kTempPrefix - 1;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, plen, kTempPrefix) != 0) continue;
        char* end = nullptr;
        long pid = std::strtol(name.c_str() + plen, &end, 10);
        if (pid <= 0 || !end || *end != '-' || pid == long(::getpid())) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        std::string full = dir + "/" + name;
        struct stat st{};
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
            ::unlink(full.c_str());
    }
    ::closedir(d);
}

// The file a path names once symbolic links are followed (the path itself
// when it is no link or the links go round).
std::string ft_FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; hops++) {
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 255) + 2);
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0) return path;
        std::string target(buf.data(), size_t(n));
        if (target[0] != '/') {
            size_t slash = path.rfind('/');
            target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
        }
        path = target;
    }
    return path;
}

std::string ft_DirOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// ---- names in shared folders ---------------------------------------------------------
// In a folder others may write into (a sticky shared folder such as
// /tmp), a name may be another user's link or file planted for the user
// to write through.  A link is followed for writing only when it is the
// user's own, the system's, or its folder owner's; an existing file is
// written into only when it is the user's own or its folder owner's (or
// its folder is not sticky).

bool ft_TrustedLink(const std::string& link, const struct stat& lst) {
    if (lst.st_uid == ::geteuid() || lst.st_uid == 0) return true;
    struct stat dir{};
    return ::stat(ft_DirOf(link).c_str(), &dir) == 0 && dir.st_uid == lst.st_uid;
}

bool ft_ForeignFile(const std::string& path, const struct stat& st) {
    if (st.st_uid == ::geteuid()) return false;
    struct stat dir{};
    if (::stat(ft_DirOf(path).c_str(), &dir) != 0) return true;
    return (dir.st_mode & S_ISVTX) && st.st_uid != dir.st_uid;
}

enum class NameKind { Free, File, Link, Refused };

// Where a write to `name` lands: the name itself, or (kind Link) the file
// its links lead to, existing or not.  Refused when a link on the way may
// not be followed, the links go round, or the file at the end is another
// user's in a shared folder; `target` is then the name refused.
NameKind ft_WriteTarget(const std::string& name, std::string* target) {
    std::string path = name;
    bool linked = false;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st{};
        *target = path;
        if (::lstat(path.c_str(), &st) != 0) return linked ? NameKind::Link : NameKind::Free;
        if (!S_ISLNK(st.st_mode)) {
            if (S_ISREG(st.st_mode) && ft_ForeignFile(path, st)) return NameKind::Refused;
            return linked ? NameKind::Link : NameKind::File;
        }
        if (!ft_TrustedLink(path, st)) return NameKind::Refused;
        std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 255) + 2);
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0) return NameKind::Refused;
        std::string next(buf.data(), size_t(n));
        if (next[0] != '/') {
            size_t slash = path.rfind('/');
            next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
        }
        path = next;
        linked = true;
    }
    *target = name;
    return NameKind::Refused;
}

// A file's name with symbolic links followed and its folder resolved, so
// that two spellings of one name compare equal.
static std::string ft_CanonicalName(const std::string& path) {
    std::string file = ft_FollowLinks(path);
    size_t slash = file.rfind('/');
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    char* dir = ::realpath(ft_DirOf(file).c_str(), nullptr);
    if (!dir) return file;
    std::string out = std::string(dir) + "/" + base;
    std::free(dir);
    return out;
}

// Makes sure a renamed name is on the disk: sync the folder.
int ft_SyncDir(const std::string& dir) {
    if (int e = ft_Fault(FT_STEP_DIRSYNC)) return e;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return 0;        // nothing to sync through
    int e = ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
    ::close(fd);
    return e;
}

// The mode of a file written anew in place of `target`: the permissions
// the file there has (others who could read it still can; set-id bits are
// not carried over), or `fresh` for a new one.
static unsigned ft_ReplacedFileMode(const std::string& target, unsigned fresh) {
    struct stat st{};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return unsigned(st.st_mode) & 0777u;
    return fresh;
}

// Writes the presentation into a new private file beside `target`; on
// success returns its path.  On failure the file is gone and `why` says
// what happened; a record that could not be encoded leaves `why` empty
// (the caller may offer to drop the scene).
std::string ft_WriteBeside(Presentation* p, const std::string& target, const GlxChar* shown,
                           SaveFailure* why, bool* stopped) {
    *stopped = false;
    std::string dir = ft_DirOf(target);
    ft_RemoveDeadTemporaries(dir);
    std::string tmpl = std::string(kTempPrefix) + std::to_string(long(::getpid())) + "-XXXXXX";
    std::string tmp_path;
    int fd = -1;
    if (int e = ft_Fault(FT_STEP_CREATE)) errno = e;
    else fd = glx_TempFileCreate(dir.c_str(), tmpl.c_str(), &tmp_path);
    if (fd < 0) {
        ft_Fail(why, "SAVE1002", ft_SysText(errno));
        return {};
    }
    SaveSink sink{fd, 0};
    cookie_io_functions_t io{ft_SinkRead, ft_SinkWrite, ft_SinkSeek, ft_SinkClose};
    FILE* f = ::fopencookie(&sink, "wb+", io);
    if (!f) {
        ft_Fail(why, "SAVE1002", ft_SysText(errno));
        ::close(fd);
        ::unlink(tmp_path.c_str());
        return {};
    }
    // A file-size limit must fail the write, not end the program.
    struct sigaction ignore{}, saved{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &saved);
    ft_SaveProgressBegin(shown);
    int st = pres_WriteFile(f, p, nullptr);
    bool good = st >= 0;
    if (ft_SaveProgressEnd()) {
        good = false;
        *stopped = true;
    }
    if (std::fflush(f) != 0 && good) good = false;
    if (int e = ft_Fault(FT_STEP_FLUSH)) {
        if (!sink.error) sink.error = e;
        good = false;
    }
    if (sink.error) {
        good = false;
        ft_Fail(why, "SAVE1000", ft_SysText(sink.error));
    } else if (!good && st == PRES_ERR_NO_CODER) {
        ft_Fail(why, "SAVE1004", pres_LastError());
    }
    std::fclose(f);
    if (good) {
        int e = ft_Fault(FT_STEP_FSYNC);
        if (!e && ::fsync(fd) != 0) e = errno;
        if (e) {
            good = false;
            ft_Fail(why, "SAVE1000", ft_SysText(e));
        }
    }
    if (good) ::fchmod(fd, ft_ReplacedFileMode(target, ft_GetFileMode(nullptr)));
    int ce = ft_Fault(FT_STEP_CLOSE);
    if (::close(fd) != 0 && !ce) ce = errno;
    if (ce && good) {
        good = false;
        ft_Fail(why, "SAVE1000", ft_SysText(ce));
    }
    ::sigaction(SIGXFSZ, &saved, nullptr);
    if (!good) {
        ::unlink(tmp_path.c_str());
        return {};
    }
    return tmp_path;
}

// Puts the new file in place of the document.  With a backup name the
// document is first linked to it, so the document's name holds a complete
// file at every moment; the rename is atomic.  Nothing is lost on any
// failure.
bool ft_Commit(const std::string& tmp, const std::string& target, const std::string* backup,
               SaveFailure* why) {
    bool linked = false;
    struct stat st{};
    if (backup && ::lstat(target.c_str(), &st) == 0) {
        if (::unlink(backup->c_str()) != 0 && errno != ENOENT) {
            ft_Fail(why, "AF1010", "");
            return false;
        }
        int e = ft_Fault(FT_STEP_LINK);
        if (!e && ::link(target.c_str(), backup->c_str()) != 0) e = errno;
        if (e) {
            ft_Fail(why, "AF1010", "");
            return false;
        }
        linked = true;
    }
    int e = ft_Fault(FT_STEP_RENAME);
    if (!e && ::rename(tmp.c_str(), target.c_str()) != 0) e = errno;
    if (e) {
        if (linked) ::unlink(backup->c_str());
        ft_Fail(why, "SAVE1003", ft_SysText(e));
        return false;
    }
    if (int se = ft_SyncDir(ft_DirOf(target))) {
        ft_Fail(why, "SAVE1006", ft_SysText(se));
        return false;
    }
    return true;
}

void ft_Tell(const SaveFailure& why) {
    if (!why.tag) return;
    pres_Notice(why.tag, why.text.empty() ? nullptr : why.text.c_str(), 0);
}

// The save road of one document file: `backup_ext` null for no backup.
// With `follow_links` a symbolic link of the user's own stays a link and
// its target is saved; without (the autosave file) a link, or a file that
// is not the user's own, is refused.
int ft_SaveLoop(Presentation* p, const GlxChar* path, const GlxChar* backup_ext, bool follow_links = true) {
    if (ft_IsUrl(path)) {
        ft_NoticeText(backup_ext ? "AF1013" : "AF1004", nullptr, path, 1);
        return 0;
    }
    std::string name = glx_StringToFileName(path);
    std::string target;
    if (follow_links) {
        if (ft_WriteTarget(name, &target) == NameKind::Refused) {
            ft_NoticeText("FT1016", nullptr, path, 1);
            return 0;
        }
    } else {
        struct stat st{};
        if (::lstat(name.c_str(), &st) == 0 &&
            (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
            ft_NoticeText("AF1015", nullptr, path, 1);
            return 0;
        }
        target = name;
    }
    std::string backup;
    if (backup_ext) {
        std::u16string t = glx_StringFromFileName(target);
        GlxChar* b = ft_ReplaceExtension(t.c_str(), backup_ext);
        if (!b) {                                // no backup name: nothing is written
            pres_Notice("MEM1000", nullptr, 1);
            return 0;
        }
        backup = glx_StringToFileName(b);
        glx_StringFree(b);
        // The same name, reached through links or another spelling of the
        // folder.  A backup that is a second hard link of the document
        // (a save killed between its link and its rename leaves one) is
        // another name: it is replaced like any old backup.
        bool same = backup == target || ft_CanonicalName(backup) == ft_CanonicalName(target);
        if (same) {
            ft_NoticeText("SAVE1001", nullptr, path, 1);
            return 0;
        }
    }
    int result = 0;
    for (;;) {
        SaveFailure why;
        bool stopped = false;
        std::string tmp = ft_WriteBeside(p, target, path, &why, &stopped);
        if (!tmp.empty()) {
            bool done = ft_Commit(tmp, target, backup_ext ? &backup : nullptr, &why);
            if (!done) ::unlink(tmp.c_str());
            ft_Tell(why);
            result = done ? 1 : 0;
            break;
        }
        if (stopped) break;               // the status line says so
        if (why.tag) {
            ft_Tell(why);
            break;
        }
        // Only a scene whose records cannot be encoded may be left out.
        if (ft_SaveBadSceneAsk()) continue;
        if (pres_WritingSceneNumber() <= 0) {
            std::string detail = pres_LastError();
            ft_Fail(&why, "SAVE1005", detail);
            ft_Tell(why);
        }
        break;
    }
    pres_ClearWritingState();
    return result;
}
}  // namespace

void ft_SetConfirmOverwrite(int on) { g_confirm_overwrite = on; }
void ft_SetSaveDialogMode(int mode) { g_dialog_mode = mode; }
int ft_SetBackupExtension(const GlxChar* ext) {
    GlxChar* copy = glx_StringTryDup(ext);
    if (ext && !copy) return QXDR_ERR_NOMEM;
    glx_StringFree(g_backup_ext);
    g_backup_ext = copy;
    return 0;
}

unsigned ft_FileModeBits() { return ft_FileMode(); }

int ft_SaveToPath(Presentation* p, const GlxChar* path) { return ft_SaveLoop(p, path, nullptr); }

int ft_SaveWithBackup(Presentation* p, const GlxChar* path) {
    GlxChar* ext = nullptr;
    int st = 0;
    if (g_backup_ext) ext = glx_StringTryDup(g_backup_ext);
    else st = pres_StringTake("SAVE_AS_BACKUP", &ext);
    if (!ext && !g_backup_ext && st == 0) ext = glx_StringTryFromNative(".bak");
    if (!ext) {
        pres_Notice("MEM1000", nullptr, 1);
        return 0;
    }
    int r = ft_SaveLoop(p, path, ext);
    glx_StringFree(ext);
    return r;
}

void ft_SetSaveFaultHook(int (*hook)(int step)) { g_fault_hook = hook; }
void ft_SetAutosaveFolder(GlxChar* (*folder)(const GlxChar* path)) { g_autosave_folder = folder; }

int ft_SavePresentation(Presentation* p) {
    if (!p || !p->path) return 0;
    GlxChar* local = ft_LocalPath(p->path);
    int result = 0;
    if (!local) {
        pres_Notice("MEM1000", nullptr, 1);
        return 0;
    }
    if (ft_IsUrl(local)) {
        ft_NoticeText("AF1004", nullptr, local, 1);
        glx_StringFree(local);
        return 0;
    }
    GlxChar *name = nullptr, *dir = nullptr;
    if (ft_TryGetFileAndPath(local, &name, nullptr, &dir) == QXDR_ERR_NOMEM) {
        glx_StringFree(local);
        pres_Notice("MEM1000", nullptr, 1);
        return 0;
    }
    int access = ft_CheckAccess(dir && dir[0] ? dir : u".", 2);
    GlxChar* file = nullptr;
    if (access != FT_DIR && access != FT_DIR_LINK) {
        ft_NoticeText("AF1014", nullptr, dir, 1);
    } else if (!(file = ft_JoinPath(dir && dir[0] ? dir : u".", name))) {
        pres_Notice("MEM1000", nullptr, 1);
    } else {
        bool decided = false;
        if (ft_NameTaken(file)) {
            if (g_confirm_overwrite && !ft_ConfirmOverwrite(file)) {
                decided = true;
                result = 0;
            } else if (pres_PrefBool("backup", 0)) {
                decided = true;
                result = ft_SaveWithBackup(p, file);
            }
        }
        if (!decided) result = ft_SaveToPath(p, file);
        if (result) {
            ft_RemoveAutosave(file);
            p->modified = 0;
        }
        glx_StringFree(file);
    }
    glx_StringFree(name);
    glx_StringFree(dir);
    glx_StringFree(local);
    return result;
}

int ft_Autosave(Presentation* p) {
    if (!p || !p->changed) return 1;
    // Without memory for the names the document is not autosaved (and
    // stays changed, so the next autosave tries again).
    GlxChar* local = ft_LocalPath(p->path);
    if (!local || ft_IsUrl(local)) {
        glx_StringFree(local);
        return 0;
    }
    GlxChar *name = nullptr, *dir = nullptr;
    if (ft_TryGetFileAndPath(local, &name, nullptr, &dir) == QXDR_ERR_NOMEM) {
        glx_StringFree(local);
        return 0;
    }
    int result = 0;
    // An untitled presentation's autosave goes where the shell says (never
    // into whatever directory is current).
    GlxChar* folder = AutosaveFolder(p->path, dir);
    int access = folder && folder[0] ? ft_CheckAccess(folder, 2) : FT_MISSING;
    if (!folder || !folder[0]) {
        // No folder to write into: nothing is autosaved.
    } else if (access != FT_DIR && access != FT_DIR_LINK) {
        ft_NoticeText("AF1012", nullptr, folder, 1);
    } else {
        // Without memory for the name the document is not autosaved (and
        // stays changed, so the next autosave tries again).
        GlxChar* sav = glx_StringTryConcat(name, u".sav");
        GlxChar* path = sav ? ft_JoinPath(folder, sav) : nullptr;
        g_autosaving = 1;
        result = path ? ft_SaveLoop(p, path, nullptr, false) : 0;
        g_autosaving = 0;
        if (result) p->changed = 0;
        glx_StringFree(path);
        glx_StringFree(sav);
    }
    glx_StringFree(folder);
    glx_StringFree(name);
    glx_StringFree(dir);
    glx_StringFree(local);
    return result;
}

void ft_RemoveAutosave(const GlxChar* path) {
    GlxChar *name = nullptr, *dir = nullptr;
    ft_GetFileAndPath(path, &name, nullptr, &dir);
    GlxChar* folder = name && name[0] ? AutosaveFolder(path, dir) : nullptr;
    if (folder && folder[0]) {
        // Best effort: without memory for the name the autosave stays.
        GlxChar* sav = glx_StringTryConcat(name, u".sav");
        GlxChar* full = sav ? ft_JoinPath(folder, sav) : nullptr;
        if (full) ft_RemoveFile(full);
        glx_StringFree(full);
        glx_StringFree(sav);
    }
    glx_StringFree(folder);
    glx_StringFree(name);
    glx_StringFree(dir);
}

int ft_SaveBadSceneAsk() {
    Presentation* p = pres_WritingPresentation();
    int32_t number = pres_WritingSceneNumber();
    const PresShellHooks* h = pres_ShellHooks();
    if (!p || number <= 0 || (h->stop_pressed && h->stop_pressed())) return 0;
    // Without memory to ask, the save stops (as when the user declines).
    GlxChar* fmt = nullptr;
    if (pres_StringTake("SAVE_BAD_SLIDE", &fmt) != 0) {
        pres_Notice("MEM1000", nullptr, 1);
        return 0;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", int(number));
    GlxChar* num = glx_StringTryFromNative(digits);
    GlxChar* text = !num ? nullptr : fmt ? pres_FillTemplate(fmt, &num, 1) : glx_StringTryDup(num);
    glx_StringFree(num);
    if (!text) {
        glx_StringFree(fmt);
        pres_Notice("MEM1000", nullptr, 1);
        return 0;
    }
    int answer = h->notice ? h->notice("AF1011", text, 1) : 2;
    glx_StringFree(text);
    glx_StringFree(fmt);
    if (answer != 1) return 0;
    pres_DropSceneBeingWritten();
    p->modified = p->changed = 1;
    return 1;
}

namespace {
const char* ft_OpenErrorTag(int err) {
    static const struct { int err; const char* tag; } map[] = {
        {EACCES, "FT1002"}, {EPERM, "FT1002"}, {ENOENT, "FT1001"}, {EMFILE, "FT1005"},
        {ENFILE, "FT1005"}, {ENOSPC, "FT1007"}, {EINTR, "FT1008"}, {EROFS, "FT1011"},
        {ENAMETOOLONG, "FT1004"}, {ELOOP, "FT1016"}, {EIO, "FT1009"}, {ENXIO, "FT1014"},
    };
    for (const auto& m : map)
        if (m.err == err) return m.tag;
    return "FT1010";
}

// The local file name of `path`, "" when it has none.
std::string ft_LocalFileName(const GlxChar* path) {
    GlxChar* local = ft_LocalPath(path);
    std::string n = local ? glx_StringToFileName(local) : std::string();
    glx_StringFree(local);
    return n;
}
}  // namespace

int ft_NameTaken(const GlxChar* path) {
    if (!path) return 0;
    if (ft_IsRemoteUrl(path)) return ft_Exists(path);
    std::string n = ft_LocalFileName(path);
    struct stat st{};
    return !n.empty() && ::lstat(n.c_str(), &st) == 0 ? 1 : 0;
}

int ft_WriteReplacing(const GlxChar* path, unsigned mode, int (*write)(FILE* file, void* data), void* data) {
    if (ft_IsUrl(path)) {
        pres_Notice("FT1010", path, 1);
        return 0;
    }
    GlxChar* local = ft_LocalPath(path);
    if (path && !local) {
        pres_Notice("MEM1000", nullptr, 1);
        return 0;
    }
    std::string n = glx_StringToFileName(local);
    glx_StringFree(local);
    if (n.empty()) {
        pres_Notice("FT1010", nullptr, 1);
        return 0;
    }
    std::string target;
    if (ft_WriteTarget(n, &target) == NameKind::Refused) {
        pres_Notice("FT1016", path, 1);
        return 0;
    }
    struct stat st{};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // Not a file to replace (a device, a pipe): written into as it is.
        FILE* f = ft_CreateFile(path, mode);
        if (!f) return 0;
        int ok = write(f, data);
        if (std::fclose(f) != 0) ok = 0;
        return ok;
    }
    std::string dir = ft_DirOf(target);
    std::string tmpl = std::string(kTempPrefix) + std::to_string(long(::getpid())) + "-XXXXXX";
    std::string tmp;
    int fd = glx_TempFileCreate(dir.c_str(), tmpl.c_str(), &tmp);
    if (fd < 0) {
        pres_Notice(ft_OpenErrorTag(errno), path, 1);
        return 0;
    }
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        int e = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        pres_Notice(ft_OpenErrorTag(e), path, 1);
        return 0;
    }
    int ok = write(f, data);
    int e = 0;
    if (std::fflush(f) != 0 || ::fsync(fd) != 0) e = errno;
    if (ok && !e) ::fchmod(fd, mode & 07777u);
    if (std::fclose(f) != 0 && !e) e = errno;
    if (ok && e) {
        ok = 0;
        SaveFailure why;
        ft_Fail(&why, "SAVE1000", ft_SysText(e));
        ft_Tell(why);
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return 0;
    }
    SaveFailure why;
    if (!ft_Commit(tmp, target, nullptr, &why)) {
        ::unlink(tmp.c_str());
        ft_Tell(why);
        return 0;
    }
    return 1;
}

FILE* ft_CreateFile(const GlxChar* path, unsigned mode) {
    if (ft_IsUrl(path)) return nullptr;
    GlxChar* local = ft_LocalPath(path);
    if (path && !local) {
        pres_Notice("MEM1000", nullptr, 1);
        return nullptr;
    }
    std::string n = glx_StringToFileName(local);
    glx_StringFree(local);
    if (n.empty()) {
        pres_Notice("FT1010", nullptr, 1);
        return nullptr;
    }
    // A link of the user's own leads to its file; another user's link is
    // never followed.  The file is opened without following a link put in
    // its place meanwhile, and is emptied and given its mode only once the
    // open descriptor shows it is the user's to write.
    std::string target;
    if (ft_WriteTarget(n, &target) == NameKind::Refused) {
        pres_Notice("FT1016", path, 1);
        return nullptr;
    }
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode & 07777u);
    if (fd < 0) {
        pres_Notice(ft_OpenErrorTag(errno), path, 1);
        return nullptr;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        pres_Notice("FT1009", path, 1);
        return nullptr;
    }
    if (S_ISREG(st.st_mode)) {
        if (ft_ForeignFile(target, st)) {
            ::close(fd);
            pres_Notice("FT1016", path, 1);
            return nullptr;
        }
        if (::ftruncate(fd, 0) != 0) {
            int e = errno;
            ::close(fd);
            pres_Notice(ft_OpenErrorTag(e), path, 1);
            return nullptr;
        }
        ::fchmod(fd, mode & 07777u);
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        int e = errno;
        ::close(fd);
        pres_Notice(ft_OpenErrorTag(e), path, 1);
        return nullptr;
    }
    return f;
}

int ft_OverwriteAnswer(const GlxChar* path) {
    if (!path) return 1;
    if (ft_IsRemoteUrl(path)) {
        if (!ft_Exists(path)) return 1;
        return ft_NoticeText("FT1000", nullptr, path, 1) == 1 ? 1 : 0;
    }
    std::string target;
    switch (ft_WriteTarget(ft_LocalFileName(path), &target)) {
    case NameKind::Free:
        return 1;
    case NameKind::File:
        return ft_NoticeText("FT1000", nullptr, path, 1) == 1 ? 1 : 0;
    case NameKind::Link: {
        // The question names the file that would be written, not the link.
        std::u16string shown = glx_StringFromFileName(target);
        return ft_NoticeText("FT1015", nullptr, shown.c_str(), 1) == 1 ? 1 : 0;
    }
    case NameKind::Refused:
        break;
    }
    ft_NoticeText("FT1016", nullptr, path, 1);
    return -1;
}

int ft_ConfirmOverwrite(const GlxChar* path) { return ft_OverwriteAnswer(path) == 1 ? 1 : 0; }

void ft_SaveProgressBegin(const GlxChar* path) {
    pres_BusyBegin();
    qxdr_enable_abort_hook(g_dialog_mode != 0);
    qxdr_set_abort_hook(ft_SaveProgress);
    g_last_pos = 0;
    g_last_time = std::time(nullptr);
    g_stopped = 0;
    ft_ProgressBar(0);
    ft_Status(g_autosaving ? "SAVE_AUTO_SAVING_FORMAT" : "SAVE_SAVING_FORMAT", path);
    // Stop is pressed from here to the end of the writing; a stopped save
    // leaves only its temporary file, which is removed.
    g_save_armed = pres_Current();
    ft_StopArm(g_save_armed, 1);
    pres_BusyEnd();
}

int ft_SaveProgress(FILE* file) {
    long pos = file ? std::ftell(file) : 0;
    time_t now = std::time(nullptr);
    if (g_dialog_mode != 0 && pos - g_last_pos < 20000 && now - g_last_time < 3) return 1;
    g_last_pos = pos;
    g_last_time = now;
    char native[64];
    int32_t n = pres_WritingSceneNumber();
    int32_t total = pres_WritingSceneCount();
    if (n > 0 && total > 0) ft_ProgressBar(int((n - 1) * 100LL / total));
    if (n > 0)
        std::snprintf(native, sizeof native, "%d / %d (%ld)", int(n), int(pres_WritingSceneCount()), pos);
    else
        std::snprintf(native, sizeof native, "%ld", pos);
    // Without memory for the text the status line stays as it was.
    GlxChar* text = glx_StringTryFromNative(native);
    if (text)
        ft_Status(g_autosaving ? (n > 0 ? "SAVE_AUTO_SCENE_FORMAT" : "SAVE_AUTO_SAVE_FORMAT")
                               : (n > 0 ? "SAVE_SCENE_BYTE_FORMAT" : "SAVE_SLIDE_BYTE_FORMAT"),
                  text);
    glx_StringFree(text);
    const PresShellHooks* h = pres_ShellHooks();
    if (h->stop_pressed && h->stop_pressed()) {
        g_stopped = 1;
        return 0;
    }
    return 1;
}

int ft_SaveProgressEnd() {
    qxdr_set_abort_hook(nullptr);
    qxdr_enable_abort_hook(0);
    ft_StopArm(g_save_armed ? g_save_armed : pres_Current(), 0);
    g_save_armed = nullptr;
    ft_ProgressBar(0);
    ft_Status(g_stopped ? (g_autosaving ? "SAVE_AUTO_SAVE_STOP" : "SAVE_SAVE_STOP")
                        : (g_autosaving ? "SAVE_AUTO_SAVE_COMPLETE" : "SAVE_SAVE_COMPLETE"),
              nullptr);
    int stopped = g_stopped;
    g_stopped = 0;
    return stopped;
}
