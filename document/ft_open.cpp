// ft_open.cpp - the open road and its status line and loading progress.
#include "document/ft_open.h"
#include "document/ft_filedlg.h"
#include "document/ft_import.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <chrono>
#include <ctime>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "document/ft_path.h"
#include "document/pres_file.h"
#include "document/pres_try.h"
#include "core/evt.h"
#include "core/exit.h"
#include "core/status.h"
#include "kit/glx.h"

namespace {
int  g_open_mode = OPEN_DOCUMENT;
int  g_into_viewer = 0;
int  g_revert = 0;
FtWebHooks g_web{};
long g_expected = -1;
bool g_all_read = false;   // OPEN_PROCESSING shown for this load
long g_last_pos = 0;
time_t g_last_time = 0;
// When the load's report next lets the windows take their events (and
// paint), on the steady clock; see ft_LoadReport.
std::chrono::steady_clock::time_point g_next_flush{};

FtProgressHooks g_progress{};
// The presentation whose Stop buttons the running load armed (the one
// current when it began; the reader makes the new one current).
Presentation* g_load_armed = nullptr;

// The text of key with args in the status line.
void ft_StatusArgs(const char* key, const GlxChar* const* args, int count) {
    const PresShellHooks* h = pres_ShellHooks();
    if (!h->status_text) return;
    GlxChar* fmt = nullptr;
    if (pres_StringTake(key, &fmt) != 0) return;   // without memory the line stays as it was
    GlxChar* text = fmt ? pres_FillTemplate(fmt, args, count) : count > 0 ? glx_StringTryDup(args[0]) : nullptr;
    if (text || (!fmt && (count == 0 || !args[0]))) h->status_text(text);
    glx_StringFree(text);
    glx_StringFree(fmt);
}

void ft_Status(const char* key, const GlxChar* arg) { ft_StatusArgs(key, &arg, 1); }

int ft_StopPressed() {
    const PresShellHooks* h = pres_ShellHooks();
    return h->stop_pressed ? h->stop_pressed() : 0;
}

void (*g_stop_reset)() = nullptr;
Scene* (*g_shown_scene)(Presentation*) = nullptr;

void ft_StopReset() {
    if (g_stop_reset) g_stop_reset();
}

// The temporary copy of the last remote document (native name; empty when
// none) and whether its deletion is on the shut-down list.
std::string g_temp_copy;
bool g_temp_copy_registered = false;

void ft_DeleteTemporaryCopyAtExit(void*) { ft_DeleteTemporaryCopy(); }

// Shows the presentation at the scene its fragment names.  A fragment
// that names no scene is reported (FS1002, the fragment before the text)
// and the presentation is shown at its current scene, as the notice says:
// a document just read is never left open without a window.
int ft_ShowAt(Presentation* p, const GlxChar* fragment) {
    // Into the viewer, the scene the show stands on is the starting scene
    // (".+1" is the one after the scene shown), else the current scene.
    Scene* start = g_into_viewer && g_shown_scene ? g_shown_scene(p) : nullptr;
    if (!start) start = pres_CurrentScene(p);
    Scene* scene = fragment && fragment[0] ? pres_SceneRef(p, start, fragment) : start;
    if (fragment && fragment[0] && !scene) {
        std::u16string t = fragment;
        pres_Notice("FS1002", t.c_str(), 1);
        scene = start;
    }
    pres_SetCurrent(p);
    if (scene) pres_SetCurrentScene(p, scene);
    const PresShellHooks* h = pres_ShellHooks();
    if (h->show_presentation) h->show_presentation(p, scene, g_into_viewer);
    else pres_OpenListAdd(p);
    return 1;
}

int ft_HandOn(const GlxChar* path) {
    const PresShellHooks* h = pres_ShellHooks();
    GlxChar* url = ft_FileUrl(path);
    if (path && !url) {
        pres_Notice("MEM1000", nullptr, 1);
        return 0;
    }
    int r = h->follow_link ? h->follow_link(url, g_into_viewer ? 6 : 7) : 0;
    glx_StringFree(url);
    return r;
}

// A remote document that turned out to be no presentation: the copy just
// fetched is handed on, never the address (that would fetch it again).
// The copy then belongs to the web layer's hand-on, which deletes it when
// the program it went to has ended.
int ft_HandOnCopy(const GlxChar* url) {
    if (g_temp_copy.empty() || !g_web.hand_on) {
        int r = ft_HandOn(url);
        ft_DeleteTemporaryCopy();
        return r;
    }
    GlxChar* copy = nullptr;
    pres_TryStep([&] {
        std::u16string name = glx_StringFromFileName(g_temp_copy);
        copy = glx_StringTryCreate(name.data(), name.size());
    });
    if (!copy) {
        ft_DeleteTemporaryCopy();
        pres_Notice("MEM1000", nullptr, 1);
        return 0;
    }
    g_temp_copy.clear();
    int r = g_web.hand_on(copy, g_into_viewer ? 6 : 7);
    glx_StringFree(copy);
    return r;
}
}  // namespace

void ft_SetOpenMode(int mode) { g_open_mode = mode; }
int  ft_GetOpenMode() { return g_open_mode; }
void ft_SetRevert(int on) { g_revert = on; }
void ft_SetWebHooks(const FtWebHooks* h) { g_web = h ? *h : FtWebHooks{}; }
int ft_TellWebFailure(const GlxChar* url) { return url && g_web.tell_failure ? g_web.tell_failure(url) : 0; }
void ft_SetStopReset(void (*reset)()) { g_stop_reset = reset; }
void ft_SetShownSceneHook(Scene* (*shown)(Presentation*)) { g_shown_scene = shown; }
void ft_SetProgressHooks(const FtProgressHooks* h) { g_progress = h ? *h : FtProgressHooks{}; }
void ft_ProgressBar(int percent) {
    if (g_progress.progress) g_progress.progress(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}
void ft_StopArm(Presentation* pres, int on) {
    if (g_progress.stop_arm) g_progress.stop_arm(pres, on ? 1 : 0);
}

int ft_OpenDocument(const GlxChar* path, int dialog_on_failure, int into_viewer) {
    g_open_mode = OPEN_DOCUMENT;
    g_into_viewer = into_viewer;
    int r = ft_OpenPath(path, nullptr);
    // What did not open is looked for in the open dialog, on its path;
    // not a remote one while there is no web access to list it (its
    // notice was given already).
    bool unreachable = path && ft_IsRemoteUrl(path) && !g_web.url_info;
    if (!r && dialog_on_failure && !unreachable) ft_OpenDialogOnFailure(path, into_viewer);
    return r;
}

int ft_OpenPath(const GlxChar* path, const GlxChar* base_dir) {
    if (!path || !path[0]) {
        pres_Notice("FS1000", nullptr, 1);
        return 0;
    }
    std::u16string p = path;
    size_t nl = p.find(u'\n');
    if (nl != std::u16string::npos) p = p.substr(0, nl);
    if (p.empty()) {
        pres_Notice("FS1000", nullptr, 1);
        return 0;
    }
    GlxChar* typed = glx_StringTryCreate(p.data(), p.size());
    if (!typed) {
        pres_Notice("MEM1000", nullptr, 1);
        return 0;
    }
    // Only a path the user typed (given with the dialog's directory)
    // expands environment variables; names from documents never do.
    if (base_dir && !ft_IsUrl(typed)) {
        GlxChar* e = ft_ExpandVariables(typed);
        glx_StringFree(typed);
        typed = e;
        if (!typed) {                            // never joined as an empty name
            pres_Notice("MEM1000", nullptr, 1);
            return 0;
        }
    }
    GlxChar* absolute = nullptr;
    if (base_dir) {
        absolute = ft_JoinPath(base_dir, typed);
    } else if (ft_IsUrl(typed) || ft_IsAbsolutePath(typed)) {
        absolute = glx_StringTryDup(typed);
    } else {
        Presentation* cur = pres_Current();
        GlxChar* dir = nullptr;
        if (cur && cur->path && ft_TryGetFileAndPath(cur->path, nullptr, nullptr, &dir) == QXDR_ERR_NOMEM) {
            glx_StringFree(typed);
            pres_Notice("MEM1000", nullptr, 1);
            return 0;
        }
        if (!dir || !dir[0]) {
            glx_StringFree(dir);
            dir = nullptr;
            // The kit's paths raise when memory runs out: guarded, that is
            // a failure (a null join below).
            pres_TryStep([&] {
                PresHeldPath cwd(glx_CurrentDirectory());
                dir = glx_PathToString(cwd.get());
            });
            if (!dir) {
                glx_StringFree(typed);
                pres_Notice("MEM1000", nullptr, 1);
                return 0;
            }
        }
        absolute = ft_JoinPath(dir, typed);
        glx_StringFree(dir);
    }
    glx_StringFree(typed);
    if (!absolute) {
        pres_Notice("MEM1000", nullptr, 1);
        return 0;
    }
    int result = 0;
    int wild = 0;
    if (g_open_mode == OPEN_NAME_ONLY) {
        EventRecord e{};
        e.category = 26;
        e.subject = const_cast<GlxTagRec*>(glx_InternTag(glx_StringToStd(ft_OpenDialogRequester()).c_str()));
        e.context = absolute;
        evt_broadcast(&e);
        result = 1;
    } else if (ft_TryHasWildcard(absolute, &wild) != 0) {
        pres_Notice("MEM1000", nullptr, 1);
    } else if (!wild) {
        pres_BusyBegin();
        GlxChar *name = nullptr, *dir = nullptr;
        int split = ft_TryGetFileAndPath(absolute, &name, nullptr, &dir);
        GlxChar* joined = split == QXDR_ERR_NOMEM ? nullptr : ft_JoinPath(dir, name);
        int cls = !joined ? FT_MISSING : ft_IsRemoteUrl(absolute) ? FT_FILE : ft_Classify(joined);
        glx_StringFree(name);
        glx_StringFree(dir);
        pres_BusyEnd();
        if (!joined) pres_Notice("MEM1000", nullptr, 1);
        glx_StringFree(joined);
        if (cls != FT_MISSING && cls != FT_DIR && cls != FT_DIR_LINK && g_open_mode <= OPEN_TOOL_STRIP)
            result = ft_OpenByMode(g_open_mode, absolute);
    }
    glx_StringFree(absolute);
    return result;
}

// A remote URL in document mode: an http URL is first tried as a folder
// holding "index.zeb", then as itself; the answer's address becomes the
// target.  Returns 1 with *target set, or the road's result (*target null;
// MEM1000 when memory ran out).
// Whether a URL's last path segment names a file (has an extension):
// "http://h/talk.zeb" does, "http://h/talks/" and "http://h/talks" do not.
static bool names_a_file(const GlxChar* url) {
    std::u16string u(url);
    size_t end = u.find_first_of(u"?#");
    if (end != std::u16string::npos) u.resize(end);
    size_t scheme = u.find(u"://");
    size_t slash = u.rfind(u'/');
    if (slash == std::u16string::npos || (scheme != std::u16string::npos && slash < scheme + 3)) return false;
    return u.find(u'.', slash + 1) != std::u16string::npos;
}

// Content types that say nothing about the document (what an ordinary
// server sends for a file it does not know): the file's first bytes decide.
static bool says_nothing(const GlxChar* type) {
    if (!type || !type[0]) return true;
    static const char16_t* const kGeneric[] = {u"application/octet-stream", u"www/unknown", u"application/unknown",
                                               u"binary/octet-stream"};
    std::u16string t(type);
    size_t semi = t.find(u';');
    if (semi != std::u16string::npos) t.resize(semi);
    while (!t.empty() && t.back() == u' ') t.pop_back();
    for (char16_t& c : t)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    for (const char16_t* g : kGeneric)
        if (t == g) return true;
    return false;
}

static int ft_RemoteTarget(const GlxChar* url, GlxChar** target, GlxChar** type) {
    *target = nullptr;
    *type = nullptr;
    // Secure addresses are not supported: said so, and never asked in the
    // clear instead.
    static const char kSecure[] = "https:";
    size_t i = 0;
    for (; i < 6 && url[i]; i++) {
        GlxChar c = url[i] >= u'A' && url[i] <= u'Z' ? GlxChar(url[i] + 32) : url[i];
        if (c != GlxChar(kSecure[i])) break;
    }
    if (i == 6) {
        pres_Notice("FT1017", url, 1);
        return 0;
    }
    GlxChar* address = nullptr;
    int st = 0;
    // A URL that names a file is that file: only a folder's URL is tried
    // for the index document it may hold.
    if (ft_IsHttpUrl(url) && !names_a_file(url)) {
        size_t n = glx_StringLength(url);
        GlxChar* kb = n > 0 && url[n - 1] == u'/' ? glx_StringTryDup(url) : glx_StringTryConcat(url, u"/");
        GlxChar* index = glx_StringTryFromNative("index.zeb");
        GlxChar* iu = kb && index ? ft_JoinPath(kb, index) : nullptr;
        st = iu ? ft_UrlInfo(iu, type, nullptr, &address) : QXDR_ERR_NOMEM;
        if (st == 1 && !(*target = address ? address : glx_StringTryDup(iu))) st = QXDR_ERR_NOMEM;
        glx_StringFree(iu);
        glx_StringFree(index);
        glx_StringFree(kb);
    }
    if (st != QXDR_ERR_NOMEM && !*target) {
        st = ft_UrlInfo(url, type, nullptr, &address);
        if (st == 1 && !(*target = address ? address : glx_StringTryDup(url))) st = QXDR_ERR_NOMEM;
    }
    if (st == QXDR_ERR_NOMEM) {
        glx_StringFree(*type);
        *type = nullptr;
        pres_Notice("MEM1000", nullptr, 1);
        return 0;
    }
    if (*target) return 1;
    if (ft_StopPressed()) return 1;
    if (!ft_TellWebFailure(url)) pres_Notice("FT1013", url, 1);
    return 0;
}

int ft_OpenByMode(int mode, const GlxChar* path) {
    pres_BusyBegin();
    int result = 1;
    GlxChar *name = nullptr, *fragment = nullptr, *dir = nullptr, *target = nullptr, *local = nullptr;
    FILE* f = nullptr;
    Presentation* open = nullptr;
    if (ft_TryGetFileAndPath(path, &name, &fragment, &dir) == QXDR_ERR_NOMEM) {
        pres_Notice("MEM1000", nullptr, 1);
        result = 0;
        goto done;
    }
    if (mode == OPEN_DOCUMENT && ft_IsRemoteUrl(path)) {
        ft_StopReset();
        if (!g_web.url_info) {
            pres_SetLastError("opening documents by URL needs web access");
            pres_Notice("AF1001", path, 1);
            result = 0;
            goto done;
        }
        GlxChar* type = nullptr;
        result = ft_RemoteTarget(path, &target, &type);
        if (!target) {
            glx_StringFree(type);
            goto done;
        }
        GlxChar* app_type = nullptr;
        if (pres_StringTake("APP_TYPE", &app_type) == 0 && !app_type)
            app_type = glx_StringTryFromNative("application/x-zeb-kavalerion");
        if (!app_type) {
            glx_StringFree(type);
            pres_Notice("MEM1000", nullptr, 1);
            result = 0;
            goto done;
        }
        // The presentation type opens; a type that says nothing (an
        // ordinary server's application/octet-stream) leaves the decision
        // to the file's first bytes below; any other type is handed on.
        bool is_pres = type && glx_StringCompare(type, app_type) == 0;
        bool by_bytes = !is_pres && says_nothing(type);
        glx_StringFree(app_type);
        glx_StringFree(type);
        if (!is_pres && !by_bytes) {
            result = ft_HandOn(path);
            goto done;
        }
        local = glx_StringTryDup(target);
        if (!local) {
            pres_Notice("MEM1000", nullptr, 1);
            result = 0;
            goto done;
        }
    } else {
        GlxChar* joined = ft_JoinPath(dir, name);
        local = joined ? ft_LocalPath(joined) : nullptr;
        glx_StringFree(joined);
        if (!local) {
            pres_Notice("MEM1000", nullptr, 1);
            result = 0;
            goto done;
        }
    }
    if (mode == OPEN_DOCUMENT && !g_revert && (open = pres_FindByPath(local)) != nullptr) {
        ft_ShowAt(open, fragment);
        goto done;
    }
    ft_OpenStatusBegin(local);
    ft_StopReset();
    f = ft_OpenFile(local);
    ft_OpenStatusEnd(f);
    if (!f) {
        result = ft_StopPressed() ? 1 : 0;
        goto done;
    }
    {
        long size = ft_FileSize(f);
        if (mode == OPEN_DOCUMENT) {
            const char* type = riff_ProbeType(f);
            if (!type) {
                result = 0;   // no memory to look at the file
            } else if (std::string(type) != "RIFF ZEBF") {
                result = target ? ft_HandOnCopy(path) : ft_HandOn(path);
            } else {
                Presentation* before = pres_Current();
                ft_OpenProgressBegin(local, size);
                Presentation* p = ft_LoadPresentation(f, target ? nullptr : local);
                if (p) ft_LoadFinished();
                // The progress does not break the reading off: a Stop ends
                // it where the drawing objects' reader sees it (a transfer
                // stopped), and a document read whole is opened (the line
                // has said that the Stop was seen).
                const int stopped = ft_OpenProgressEnd(before);
                if (!p) {
                    // The reading ended but nothing was opened: the line
                    // says so rather than "complete" (a stop keeps its own).
                    // A stopped load is the user's choice, not a failure:
                    // no open dialog, no notice beyond the status line.
                    if (!stopped) ft_Status("OPEN_FAILED", nullptr);
                    result = stopped ? 1 : 0;
                    if (target) {
                        // A remote document that does not read (its server
                        // ended the connection early without saying how
                        // long it was): said as a transfer cut short is
                        // said, on every road, and its copy goes now.
                        ft_DeleteTemporaryCopy();
                        if (!stopped) pres_Notice("AF1001", path, 1);
                    }
                } else {
                    // A remote document keeps its URL; without memory for it
                    // the document stays open under the path it was read from.
                    if (target && ft_SetPresentationPath(p, local) != 0) pres_Notice("MEM1000", nullptr, 1);
                    ft_ShowAt(p, fragment);
                }
            }
        } else if (mode == OPEN_PALETTE) {
            ft_OpenProgressBegin(path, size);
            Palette* pal = pres_PaletteFileRead(f);
            Palette* cur = pres_CurrentPalette();
            if (pal) {
                if (cur) {
                    glx_StringFree(cur->name);
                    *cur = *pal;
                    pres_Announce(PRES_EVT_PALETTE, cur, pres_Current());
                } else {
                    glx_StringFree(pal->name);
                }
                glx_MemFree(pal);
            }
            // A Stop during the read makes it fail, and the load with it.
            int stopped = ft_OpenProgressEnd(pres_Current());
            result = pal && !stopped ? 1 : 0;
        } else if (mode == OPEN_IMPORT) {
            // The importers open the file again by its native name.
            std::string native;
            int st = pres_TryStep([&] { native = glx_StringToFileName(local); })
                         ? ft_ImportFile(f, native.c_str())
                         : QXDR_ERR_NOMEM;
            if (st != 0) {
                pres_Notice(st == QXDR_ERR_NOMEM ? "MEM1000" : "AF1000", st == QXDR_ERR_NOMEM ? nullptr : local, 1);
                result = 0;
            }
        } else if (mode == OPEN_IMAGE) {
            // The picture goes to the command that asked for it; the choice
            // is made either way, so the dialog stays closed.
            std::string native, command;
            if (!pres_TryStep([&] {
                    native = glx_StringToFileName(local);
                    command = glx_StringToStd(ft_OpenDialogRequester());
                }))
                pres_Notice("MEM1000", nullptr, 1);
            else if (!ft_ImportImage(f, native.c_str(), command.c_str()))
                pres_Notice("AF1000", local, 1);
        } else if (mode == OPEN_TOOL_STRIP) {
            // The strip's own loader reads the file by its path.
            ft_OpenProgressBegin(path, size);
            int loaded = ft_LoadToolStrip(local);
            result = ft_OpenProgressEnd(pres_Current()) ? 0 : loaded;
        } else {
            result = 0;
        }
        std::fclose(f);
    }
done:
    glx_StringFree(local);
    glx_StringFree(target);
    glx_StringFree(name);
    glx_StringFree(fragment);
    glx_StringFree(dir);
    pres_BusyEnd();
    return result;
}

Presentation* ft_LoadPresentation(FILE* stream, const GlxChar* stream_path) {
    long pos = std::ftell(stream);
    Presentation* p = pres_ReadFile(stream, nullptr);
    if (!p) {
        std::fseek(stream, pos, SEEK_SET);
        return nullptr;
    }
    struct stat st{};
    if (::fstat(fileno(stream), &st) == 0) p->file_mode = int32_t(st.st_mode);
    if (stream_path && ft_SetPresentationPath(p, stream_path) != 0) {
        pres_Destroy(p);                        // never a document without its path
        std::fseek(stream, pos, SEEK_SET);
        pres_Notice("MEM1000", nullptr, 1);
        return nullptr;
    }
    if (p->scenes) {
        p->expand_all = 1;
        for (Ll2Node* n = p->scenes->head; n; n = n->next) {
            auto* sc = static_cast<Scene*>(n->data);
            sc->expanded = 1;
            if (!sc->charts) continue;
            for (Ll2Node* c = sc->charts->head; c; c = c->next) {
                auto* ch = static_cast<SceneChart*>(c->data);
                ch->expanded = 1;
                if (ch->kind == CHART_BULLETS && ch->content)
                    for (Ll2Node* b = static_cast<Ll2List*>(ch->content)->head; b; b = b->next)
                        static_cast<Bullet*>(b->data)->visible = 1;
            }
        }
    }
    return p;
}

// One cached answer: a repeated question about the same URL is answered
// without asking the web layer again; a failed question empties it.
namespace {
struct UrlCache {
    std::u16string url;
    std::u16string type;
    std::u16string address;
    long size = -1;
    bool valid = false;
};
UrlCache g_cache;
}  // namespace

int ft_UrlInfo(const GlxChar* url, GlxChar** type, long* size, GlxChar** address) {
    if (!url || !g_web.url_info) return 0;
    if (!(g_cache.valid && g_cache.url == url)) {
        g_cache = UrlCache{};
        GlxChar *t = nullptr, *a = nullptr;
        long sz = -1;
        if (!g_web.url_info(url, &t, &sz, &a)) return 0;
        bool kept = false;
        try {
            g_cache.url = url;
            g_cache.type = t ? std::u16string(t) : u"";
            g_cache.address = a ? std::u16string(a) : std::u16string(url);
            kept = true;
        } catch (const std::bad_alloc&) {
            g_cache = UrlCache{};
        }
        glx_StringFree(t);
        glx_StringFree(a);
        if (!kept) return QXDR_ERR_NOMEM;
        g_cache.size = sz;
        g_cache.valid = true;
    }
    GlxChar* t = type ? glx_StringTryCreate(g_cache.type.data(), g_cache.type.size()) : nullptr;
    GlxChar* a = address ? glx_StringTryCreate(g_cache.address.data(), g_cache.address.size()) : nullptr;
    if ((type && !t) || (address && !a)) {
        glx_StringFree(t);
        glx_StringFree(a);
        return QXDR_ERR_NOMEM;
    }
    if (type) *type = t;
    if (size) *size = g_cache.size;
    if (address) *address = a;
    return 1;
}

// Opens a local file for reading when it is an ordinary file.  A pipe
// would hold the open (and every read) until some other program writes to
// it, and a device never ends: neither is opened for reading.  The open
// itself does not wait (O_NONBLOCK), the kind is taken from the open
// descriptor, and the stream then reads normally.  Null with the notice's
// tag when the file cannot be used.
static FILE* open_regular(const std::string& n, const char** tag) {
    int fd = ::open(n.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        int err = errno;
        // Not allowed to read: FT1012; missing, or a folder on the way
        // that is none: the file or folder cannot be reached (FT1013).
        *tag = err == EACCES || err == EPERM ? "FT1012" : "FT1013";
        if (err == EMFILE || err == ENFILE) *tag = "FT1005";
        if (err == ENAMETOOLONG) *tag = "FT1004";
        if (err == ELOOP) *tag = "FT1006";
        if (err == EIO) *tag = "FT1009";
        if (err == ENXIO) *tag = "FT1014";          // a socket, or a device without its driver
        return nullptr;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *tag = S_ISDIR(st.st_mode) ? "FT1013" : "FT1014";
        ::close(fd);
        return nullptr;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        *tag = "FT1005";
        ::close(fd);
    }
    return f;
}

FILE* ft_OpenFile(const GlxChar* path) {
    GlxChar* local = ft_LocalPath(path);
    if (path && !local) {
        pres_Notice("MEM1000", nullptr, 1);
        return nullptr;
    }
    bool fetched_copy = false;
    if (ft_IsRemoteUrl(local)) {
        // Only one temporary copy at a time: the last one goes first.
        ft_DeleteTemporaryCopy();
        GlxChar* fetched = nullptr;
        int st = g_web.fetch ? g_web.fetch(local, &fetched) : -1;
        if (st != 0 || !fetched) {
            // Nothing of a failed or stopped transfer is opened or kept.
            if (fetched) {
                std::string partial = glx_StringToFileName(fetched);
                if (!partial.empty()) ::unlink(partial.c_str());
                glx_StringFree(fetched);
            }
            if (st != 1 && !ft_StopPressed() && !ft_TellWebFailure(local))
                pres_Notice("AF1001", local, 1);
            glx_StringFree(local);
            return nullptr;
        }
        glx_StringFree(local);
        local = fetched;
        fetched_copy = true;
    }
    std::string n = glx_StringToFileName(local);
    glx_StringFree(local);
    if (n.empty()) {
        pres_Notice("FT1010", nullptr, 1);
        return nullptr;
    }
    const char* tag = nullptr;
    FILE* f = open_regular(n, &tag);
    if (!f) pres_Notice(tag, path, 1);
    if (fetched_copy) {
        if (!f) {
            ::unlink(n.c_str());
        } else {
            g_temp_copy = n;
            if (!g_temp_copy_registered && exit_register(ft_DeleteTemporaryCopyAtExit, nullptr))
                g_temp_copy_registered = true;
        }
    }
    return f;
}

GlxChar* ft_TemporaryCopy() {
    return g_temp_copy.empty() ? nullptr : glx_StringTryFromNative(g_temp_copy.c_str());
}

void ft_DeleteTemporaryCopy() {
    if (g_temp_copy.empty()) return;
    ::unlink(g_temp_copy.c_str());
    g_temp_copy.clear();
}

void ft_OpenStatusBegin(const GlxChar* path) {
    pres_BusyBegin();
    ft_Status("OPEN_OPENING_FORMAT", path);
}

int ft_OpenStatusEnd(FILE* stream) {
    ft_Status(stream ? "OPEN_SUCCESSFUL" : "OPEN_FAILED", nullptr);
    pres_BusyEnd();
    return stream ? 1 : 0;
}

void ft_OpenProgressBegin(const GlxChar* path, long size) {
    pres_BusyBegin();
    qxdr_set_abort_hook(ft_LoadProgress);
    qxdr_enable_abort_hook(g_open_mode != OPEN_DOCUMENT);
    g_expected = size;
    g_last_pos = 0;
    g_last_time = std::time(nullptr);
    g_next_flush = {};   // the load's first report looks for Stop
    g_all_read = false;
    ft_ProgressBar(0);
    ft_Status("OPEN_LOADING_FORMAT", path);
    // Stop is pressed from here to the end of the load, in the windows
    // the load's texts go to now.
    g_load_armed = pres_Current();
    ft_StopArm(g_load_armed, 1);
    pres_BusyEnd();
}

namespace {
int ft_LoadReport(long pos, bool force) {
    time_t now = std::time(nullptr);
    if (force) {
    } else if (g_expected < 0) {
        if (pos - g_last_pos < 20000 && now - g_last_time < 3) return 1;
    } else if (g_open_mode != OPEN_DOCUMENT && pos - g_last_pos <= g_expected / 10 && now - g_last_time < 3) {
        return 1;
    }
    g_last_pos = pos;
    g_last_time = now;
    int percent = 0;
    if (g_expected == 0) percent = 100;
    else if (g_expected > 0) percent = int((pos < 0 ? 0 : pos > g_expected ? g_expected : pos) * 100LL / g_expected);
    // All read: the Stop button goes before the line says so.
    if (percent == 100) ft_StopArm(g_load_armed, 0);
    ft_ProgressBar(percent);
    char digits[3][32];
    std::snprintf(digits[0], sizeof digits[0], "%ld", pos);
    std::snprintf(digits[1], sizeof digits[1], "%ld", g_expected);
    std::snprintf(digits[2], sizeof digits[2], "%d", percent);
    const int count = g_expected < 0 ? 1 : 3;
    GlxChar* args[3] = {nullptr, nullptr, nullptr};
    bool made = true;
    for (int i = 0; i < count; i++) made = (args[i] = glx_StringTryFromNative(digits[i])) != nullptr && made;
    // Without memory for the texts the line stays as it was.
    if (made) ft_StatusArgs(g_expected < 0 ? "OPEN_LOADED_FORMAT" : "OPEN_LOADED_PERCENT_FORMAT", args, count);
    for (GlxChar* a : args) glx_StringFree(a);
    if (percent == 100) {
        ft_Status("OPEN_PROCESSING", nullptr);
        ft_ProgressBar(0);
        g_all_read = true;
        return 1;
    }
    // A Stop is pressed here (the shell flushes queued input to see it).
    // A document reports every scene, and each flush repaints the windows
    // whose texts changed (the status line, the progress bar, the window's
    // frame beneath them): for a file of many small scenes that was more
    // than half of its opening.  So the windows take their events at most
    // once a display frame (1/60 s); the texts are still set every scene,
    // and the next flush shows the latest, as does the end of the load.
    // A flush costs what the windows take to paint, and on a slow display
    // that can be most of a frame: the load then waits after each flush
    // three times as long as the flush took (reading meanwhile), so the
    // progress and the Stop button take at most a quarter of the load.
    const auto clock = std::chrono::steady_clock::now();
    if (!force && g_open_mode == OPEN_DOCUMENT && clock < g_next_flush) return 1;
    (void)ft_StopPressed();
    const auto done = std::chrono::steady_clock::now();
    const auto frame = std::chrono::microseconds(16667);
    g_next_flush = std::max(clock + frame, done + 3 * (done - clock));
    // The load is never broken off here: a Stop is read at its end
    // (ft_OpenProgressEnd), where each road decides what it means.
    return 1;
}
}  // namespace

int ft_LoadProgress(FILE* file) { return ft_LoadReport(file ? std::ftell(file) : 0, false); }

void ft_LoadFinished() {
    // A document's records report once per scene, before its end: the
    // whole is shown read once the reader is done.
    if (g_expected >= 0 && !g_all_read) ft_LoadReport(g_expected, true);
}

int ft_OpenProgressEnd(Presentation* pres) {
    qxdr_enable_abort_hook(0);
    qxdr_set_abort_hook(nullptr);
    // The windows that were armed lose the button, not those of the
    // presentation the load made current.
    ft_StopArm(g_load_armed ? g_load_armed : pres, 0);
    g_load_armed = nullptr;
    ft_ProgressBar(0);
    int stopped = ft_StopPressed();
    ft_Status(stopped ? "OPEN_STOP_LOADING" : "OPEN_LOADING_COMPLETE", nullptr);
    return stopped;
}
