// ft_save.cpp - the save road: checks, overwrite question, atomic write
// beside the document and rename, backup, retry or dropping a bad scene,
// progress in the status line, and the autosave file.
#include "document/ft_save.h"
#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "document/ft_path.h"
#include "document/pres_file.h"
#include "core/qxdr.h"
#include "kit/glx.h"

namespace {
int      g_confirm_overwrite = 0;
int      g_autosaving = 0;
int      g_dialog_mode = 0;
GlxChar* g_backup_ext = nullptr;
long     g_last_pos = 0;
time_t   g_last_time = 0;
int      g_stopped = 0;
const char* g_flush_error = nullptr;    // system error of a failed flush or close

// The texts of the system errors a save can meet (as the serialiser's).
const char* ft_ErrnoText(int e) {
    switch (e) {
    case EINTR: return "interrupted system call";
    case EAGAIN: return "Resource temporily unavailable";
    case ENOMEM: return "Not enough swap";
    case EFBIG: return "File too large";
    case ENOSPC: return "No space left on device";
    default: return nullptr;
    }
}

void ft_Status(const char* key, const GlxChar* arg) {
    const PresShellHooks* h = pres_ShellHooks();
    if (!h->status_text) return;
    GlxChar* fmt = pres_String(key);
    if (!fmt) {
        h->status_text(arg);
        return;
    }
    GlxChar* text = pres_FillTemplate(fmt, &arg, 1);
    h->status_text(text);
    glx_StringFree(text);
    glx_StringFree(fmt);
}

int ft_NoticeText(const char* tag, const GlxChar* a, const GlxChar* b, int wait) {
    std::u16string t;
    if (a) t += a;
    if (b) t += b;
    return pres_Notice(tag, t.c_str(), wait);
}

// Writes the presentation into a new private file in `dir`; on success
// returns its name.
GlxChar* ft_WriteBeside(Presentation* p, const GlxChar* path, int* ok_out) {
    *ok_out = 0;
    GlxChar *name = nullptr, *dir = nullptr;
    ft_GetFileAndPath(path, &name, nullptr, &dir);
    std::string d = dir && dir[0] ? glx_StringToStd(dir) : std::string(".");
    glx_StringFree(name);
    glx_StringFree(dir);
    std::string tmp_path;
    int fd = glx_TempFileCreate(d.c_str(), ".kvsaveXXXXXX", &tmp_path);
    if (fd < 0) {
        pres_SetLastError("the document's folder does not take a new file");
        return nullptr;
    }
    FILE* f = ::fdopen(fd, "wb+");
    if (!f) {
        ::close(fd);
        ::unlink(tmp_path.c_str());
        return nullptr;
    }
    ft_SaveProgressBegin(path);
    errno = 0;
    int st = pres_WriteFile(f, p, nullptr);
    bool good = st >= 0;
    g_flush_error = good ? nullptr : ft_ErrnoText(errno);
    if (ft_SaveProgressEnd()) good = false;
    if (good && (std::fflush(f) != 0 || ::fsync(fileno(f)) != 0)) {
        good = false;
        g_flush_error = ft_ErrnoText(errno);
    }
    if (std::fclose(f) != 0 && good) {
        good = false;
        g_flush_error = ft_ErrnoText(errno);
    }
    if (!good) {
        ::unlink(tmp_path.c_str());
        return nullptr;
    }
    ::chmod(tmp_path.c_str(), ft_GetFileMode(nullptr));
    *ok_out = 1;
    return glx_StringFromNative(tmp_path.c_str());
}

// Moves the new file over the document; with a backup name, the document
// goes there first.  Nothing is lost on any failure.
int ft_Commit(const GlxChar* tmp, const GlxChar* path, const GlxChar* backup) {
    if (backup && ft_Exists(path)) {
        if (ft_Exists(backup) && !ft_RemoveFile(backup)) {
            pres_Notice("AF1010", nullptr, 1);
            return 0;
        }
        if (!ft_RenameFile(path, backup)) {
            pres_Notice("AF1010", nullptr, 1);
            return 0;
        }
        if (!ft_RenameFile(tmp, path)) {
            ft_RenameFile(backup, path);
            return 0;
        }
        return 1;
    }
    return ft_RenameFile(tmp, path);
}

int ft_SaveLoop(Presentation* p, const GlxChar* path, const GlxChar* backup) {
    if (ft_IsUrl(path)) {
        ft_NoticeText("AF1004", nullptr, path, 1);
        return 0;
    }
    for (;;) {
        errno = 0;
        int ok = 0;
        GlxChar* tmp = ft_WriteBeside(p, path, &ok);
        if (ok) {
            int done = ft_Commit(tmp, path, backup);
            if (!done) ft_RemoveFile(tmp);
            glx_StringFree(tmp);
            if (done) return 1;
            return 0;
        }
        const char* sys = qxdr_errno_text();
        if (!sys) sys = g_flush_error;
        if (sys) {
            GlxChar* a = glx_StringFromNative(sys);
            GlxChar* b = pres_String("SAVE_TRY_HARD");
            ft_NoticeText("AF1011", a, b, 0);
            glx_StringFree(a);
            glx_StringFree(b);
            return 0;
        }
        if (!ft_SaveBadSceneAsk()) return 0;
    }
}
}  // namespace

void ft_SetConfirmOverwrite(int on) { g_confirm_overwrite = on; }
void ft_SetSaveDialogMode(int mode) { g_dialog_mode = mode; }
void ft_SetBackupExtension(const GlxChar* ext) {
    glx_StringFree(g_backup_ext);
    g_backup_ext = glx_StringDup(ext);
}

unsigned ft_FileModeBits() { return ft_FileMode(); }

int ft_SaveToPath(Presentation* p, const GlxChar* path) { return ft_SaveLoop(p, path, nullptr); }

int ft_SaveWithBackup(Presentation* p, const GlxChar* path) {
    if (ft_IsUrl(path)) {
        ft_NoticeText("AF1013", nullptr, path, 1);
        return 0;
    }
    GlxChar* ext = g_backup_ext ? glx_StringDup(g_backup_ext) : pres_String("SAVE_AS_BACKUP");
    if (!ext) ext = glx_StringFromNative(".bak");
    GlxChar* backup = ft_ReplaceExtension(path, ext);
    glx_StringFree(ext);
    int r = ft_SaveLoop(p, path, backup);
    glx_StringFree(backup);
    return r;
}

int ft_SavePresentation(Presentation* p) {
    if (!p || !p->path) return 0;
    GlxChar* local = ft_LocalPath(p->path);
    int result = 0;
    if (ft_IsUrl(local)) {
        ft_NoticeText("AF1004", nullptr, local, 1);
        glx_StringFree(local);
        return 0;
    }
    GlxChar *name = nullptr, *dir = nullptr;
    ft_GetFileAndPath(local, &name, nullptr, &dir);
    int access = ft_CheckAccess(dir && dir[0] ? dir : u".", 2);
    if (access != FT_DIR && access != FT_DIR_LINK) {
        ft_NoticeText("AF1014", nullptr, dir, 1);
    } else {
        GlxChar* file = ft_JoinPath(dir && dir[0] ? dir : u".", name);
        bool decided = false;
        if (ft_Exists(file)) {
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
    GlxChar* local = ft_LocalPath(p->path);
    if (ft_IsUrl(local)) {
        glx_StringFree(local);
        return 0;
    }
    GlxChar *name = nullptr, *dir = nullptr;
    ft_GetFileAndPath(local, &name, nullptr, &dir);
    int result = 0;
    int access = ft_CheckAccess(dir && dir[0] ? dir : u".", 2);
    if (access != FT_DIR && access != FT_DIR_LINK) {
        ft_NoticeText("AF1012", nullptr, dir, 1);
    } else {
        GlxChar* sav = glx_StringConcat(name, u".sav");
        GlxChar* path = ft_JoinPath(dir && dir[0] ? dir : u".", sav);
        g_autosaving = 1;
        result = ft_SaveToPath(p, path);
        g_autosaving = 0;
        if (result) p->changed = 0;
        glx_StringFree(path);
        glx_StringFree(sav);
    }
    glx_StringFree(name);
    glx_StringFree(dir);
    glx_StringFree(local);
    return result;
}

void ft_RemoveAutosave(const GlxChar* path) {
    GlxChar *name = nullptr, *dir = nullptr;
    ft_GetFileAndPath(path, &name, nullptr, &dir);
    if (name && name[0]) {
        GlxChar* sav = glx_StringConcat(name, u".sav");
        GlxChar* full = ft_JoinPath(dir && dir[0] ? dir : u".", sav);
        ft_RemoveFile(full);
        glx_StringFree(full);
        glx_StringFree(sav);
    }
    glx_StringFree(name);
    glx_StringFree(dir);
}

int ft_SaveBadSceneAsk() {
    Presentation* p = pres_WritingPresentation();
    int32_t number = pres_WritingSceneNumber();
    const PresShellHooks* h = pres_ShellHooks();
    if (!p || number <= 0 || (h->stop_pressed && h->stop_pressed())) return 0;
    GlxChar* fmt = pres_String("SAVE_BAD_SLIDE");
    GlxChar* num = glx_StringFormatNative("%d", int(number));
    GlxChar* text = fmt ? pres_FillTemplate(fmt, &num, 1) : glx_StringDup(num);
    glx_StringFree(num);
    int answer = h->notice ? h->notice("AF1011", text, 1) : 2;
    glx_StringFree(text);
    glx_StringFree(fmt);
    if (answer != 1) return 0;
    pres_DropSceneBeingWritten();
    p->modified = p->changed = 1;
    return 1;
}

FILE* ft_CreateFile(const GlxChar* path, unsigned mode) {
    if (ft_IsUrl(path)) return nullptr;
    GlxChar* local = ft_LocalPath(path);
    std::string n = glx_StringToStd(local);
    glx_StringFree(local);
    if (n.empty()) {
        pres_Notice("FT1010", nullptr, 1);
        return nullptr;
    }
    FILE* f = std::fopen(n.c_str(), "wb");
    if (!f) {
        static const struct { int err; const char* tag; } map[] = {
            {EACCES, "FT1002"}, {EPERM, "FT1002"}, {ENOENT, "FT1001"}, {EMFILE, "FT1005"},
            {ENFILE, "FT1005"}, {ENOSPC, "FT1007"}, {EINTR, "FT1008"}, {EROFS, "FT1011"},
            {ENAMETOOLONG, "FT1004"}, {ELOOP, "FT1006"}, {EIO, "FT1009"},
        };
        const char* tag = "FT1010";
        for (const auto& m : map)
            if (m.err == errno) tag = m.tag;
        pres_Notice(tag, path, 1);
        return nullptr;
    }
    ::chmod(n.c_str(), mode);
    return f;
}

int ft_ConfirmOverwrite(const GlxChar* path) {
    if (!ft_Exists(path)) return 1;
    return ft_NoticeText("FT1000", nullptr, path, 1) == 1 ? 1 : 0;
}

void ft_SaveProgressBegin(const GlxChar* path) {
    pres_BusyBegin();
    qxdr_enable_abort_hook(g_dialog_mode != 0);
    qxdr_set_abort_hook(ft_SaveProgress);
    g_last_pos = 0;
    g_last_time = std::time(nullptr);
    g_stopped = 0;
    ft_Status(g_autosaving ? "SAVE_AUTO_SAVING_FORMAT" : "SAVE_SAVING_FORMAT", path);
    pres_BusyEnd();
}

int ft_SaveProgress(FILE* file) {
    long pos = file ? std::ftell(file) : 0;
    time_t now = std::time(nullptr);
    if (g_dialog_mode != 0 && pos - g_last_pos < 20000 && now - g_last_time < 3) return 1;
    g_last_pos = pos;
    g_last_time = now;
    GlxChar* text = nullptr;
    int32_t n = pres_WritingSceneNumber();
    if (n > 0)
        text = glx_StringFormatNative("%d / %d (%ld)", int(n), int(pres_WritingSceneCount()), pos);
    else
        text = glx_StringFormatNative("%ld", pos);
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
    ft_Status(g_stopped ? (g_autosaving ? "SAVE_AUTO_SAVE_STOP" : "SAVE_SAVE_STOP")
                        : (g_autosaving ? "SAVE_AUTO_SAVE_COMPLETE" : "SAVE_SAVE_COMPLETE"),
              nullptr);
    int stopped = g_stopped;
    g_stopped = 0;
    return stopped;
}
