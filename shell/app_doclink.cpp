// app_doclink.cpp - the shell's link to the file roads of the document
// layer (open, save, autosave, revert) and to the slide show.  Roads that
// have not joined the build yet (the save-as dialog, the viewer) answer
// "not done" and say so on the "-d" trace instead of silently succeeding.
#include "shell/app_doclink.h"

#include "core/dbg.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/ft_save.h"
#include "document/pres_model.h"
#include "kit/glx.h"

int app_DocOpenStartupDocument(const GlxChar* name, int view_only) {
    // Names are taken relative to the directory that was current at
    // start-up, in URL form.
    GlxPath* start = glx_StartupDirectory();
    GlxChar* dir = glx_PathToString(start);
    glx_PathDestroy(start);
    GlxChar* base = ft_FileUrl(dir);
    GlxChar* joined = ft_JoinPath(base ? base : dir, name);
    int r = joined ? ft_OpenDocument(joined, 0, view_only) : 0;
    glx_StringFree(joined);
    glx_StringFree(base);
    glx_StringFree(dir);
    return r;
}

int app_DocSave(Presentation* pres) { return ft_SavePresentation(pres) ? 1 : 0; }

int app_DocSaveAs(Presentation*, int form) {
    dbg_print("save as (form %d): the save-as dialog is not available\n", form);
    return 0;
}

int app_DocFileExists(Presentation* pres) {
    if (!pres || !pres->path) return 0;
    GlxChar* local = ft_LocalPath(pres->path);
    int r = local && !ft_IsUrl(local) && ft_Exists(local);
    glx_StringFree(local);
    return r ? 1 : 0;
}

void app_DocAutosave(Presentation* pres) { ft_Autosave(pres); }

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

int app_DocShowViewer(Presentation*, Scene*) {
    dbg_print("viewer: the slide show is not available; showing a document window\n");
    return 0;
}
