// app_doclink.cpp - the shell's link to the file roads of the document
// layer (open, save, save-as dialog, autosave, revert) and to the slide
// show.  A road that has not joined the build yet (the viewer) answers
// "not done" and says so on the "-d" trace instead of silently succeeding.
#include "shell/app_doclink.h"

#include "core/dbg.h"
#include "core/status.h"
#include "document/ft_filedlg.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/ft_save.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "shell/app_filedlg.h"
#include "shell/app_msg.h"
#include "shell/app_pref.h"
#include "shell/app_strings.h"

// Whether a start-up document's file (without its fragment) exists and may
// be read: 0 missing, 1 there but not readable, 2 readable, 3 not a local
// file (a remote URL), -1 when memory ran out to find out.
static int startup_file_state(const GlxChar* joined) {
    if (ft_IsRemoteUrl(joined)) return 3;
    GlxChar *name = nullptr, *dir = nullptr;
    int split = ft_TryGetFileAndPath(joined, &name, nullptr, &dir);
    GlxChar* file = split == QXDR_ERR_NOMEM ? nullptr : ft_JoinPath(dir, name);
    GlxChar* local = file ? ft_LocalPath(file) : nullptr;
    GlxPath* path = local ? ft_FsPath(local) : nullptr;
    int state = local ? 0 : -1;
    if (path && glx_FileAccess(path, GLX_ACCESS_EXISTS)) state = glx_FileAccess(path, GLX_ACCESS_READ) ? 2 : 1;
    glx_PathDestroy(path);
    glx_StringFree(local);
    glx_StringFree(file);
    glx_StringFree(name);
    glx_StringFree(dir);
    return state;
}

// A start-up document's notice waits for the loop: shown at once it would
// lie under the windows that the start-up opens after it.
struct StartupNotice {
    const char* tag;
    GlxChar* name;       // owned
};

static int show_startup_notice(GlxEvent* e) {
    auto* n = static_cast<StartupNotice*>(glx_EventGetData(e));
    app_ShellNotice(n->tag, n->name, 0);
    glx_StringFree(n->name);
    delete n;
    return 1;
}

static void post_startup_notice(const char* tag, const GlxChar* name) {
    GlxEvent* e = glx_EventCreate();
    glx_EventSetHandler(e, show_startup_notice);
    glx_EventSetData(e, new StartupNotice{.tag = tag, .name = glx_StringDup(name)});
    glx_EventPost(e);
}

int app_DocOpenStartupDocument(const GlxChar* name, int view_only) {
    // Names are taken relative to the directory that was current at
    // start-up, in URL form.
    GlxPath* start = glx_StartupDirectory();
    GlxChar* dir = glx_PathToString(start);
    glx_PathDestroy(start);
    GlxChar* base = ft_FileUrl(dir);
    GlxChar* joined = base ? ft_JoinPath(base, name) : nullptr;
    int r = 0;
    int state = joined ? startup_file_state(joined) : -1;
    if (state < 0) {
        post_startup_notice("MEM1000", nullptr);
    } else {
        // The open road says nothing about a missing file, a file that is
        // not a presentation while no viewer can take it, or a damaged one
        // (its status line is not up yet): the user hears of it here.  A
        // file that may not be read has had the road's own notice.
        r = state ? ft_OpenDocument(joined, 0, view_only) : 0;
        if (!r && state == 0) post_startup_notice("START1000", name);
        else if (!r && state == 2) post_startup_notice("START1001", name);
    }
    glx_StringFree(joined);
    glx_StringFree(base);
    glx_StringFree(dir);
    return r;
}

int app_DocSave(Presentation* pres) { return ft_SavePresentation(pres) ? 1 : 0; }

int app_DocSaveAs(Presentation* pres, int form) {
    // The save-as dialog runs modally for the current presentation (the
    // caller made pres current), a palette or the tool strip.
    app_FileDialogsInit();
    if (form == 0 && pres && pres_Current() != pres) pres_SetCurrent(pres);
    return ft_SaveAsDialogRun(form) ? 1 : 0;
}

int app_DocFileExists(Presentation* pres) {
    if (!pres || !pres->path) return 0;
    GlxChar* local = ft_LocalPath(pres->path);
    if (!local) return -1;                       // no memory to look: not "missing"
    int r = !ft_IsUrl(local) && ft_Exists(local);
    glx_StringFree(local);
    return r ? 1 : 0;
}

void app_DocAutosave(Presentation* pres) { ft_Autosave(pres); }

GlxChar* app_AutosaveFolderFor(const GlxChar* path) {
    // The file name as app_PresentationFileName takes it from a path.
    size_t n = path ? glx_StringLength(path) : 0, start = n;
    while (start > 0 && path[start - 1] != u'/' && path[start - 1] != u'\\') start--;
    if (n - start < 8 || glx_StringCompareN(path + start, u"UnTitled", 8) != 0) return nullptr;
    GlxChar* folder = pref_AutosaveFolder();
    return folder ? folder : glx_StringTryFromNative("");
}

void app_DocRemoveAutosave(Presentation* pres) {
    if (pres && pres->path) ft_RemoveAutosave(pres->path);
}

int app_DocRevert(Presentation* pres) {
    if (!pres || !pres->path) return 0;
    GlxChar* path = glx_StringDup(pres->path);
    ft_SetRevert(1);
    int r = ft_OpenDocument(path, 1, 0);
    ft_SetRevert(0);
    glx_StringFree(path);
    return r;
}

int app_DocShowViewer(Presentation* pres, Scene* scene) { return app_ShowViewer(pres, scene); }
