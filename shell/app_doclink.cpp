// app_doclink.cpp - the shell's link to the file roads that have not
// joined the build yet.  Each answers "not done" and says so on the "-d"
// trace, so that a missing road is visible instead of silently succeeding.
#include "shell/app_doclink.h"

#include "core/dbg.h"
#include "document/pres_model.h"
#include "kit/glx.h"

int app_DocOpenStartupDocument(const GlxChar* name, int) {
    std::string n = glx_StringToStd(name);
    dbg_print("open %s: the presentation file reader is not available\n", n.c_str());
    return 0;
}

int app_DocSave(Presentation*) {
    dbg_print("save: the presentation file writer is not available\n");
    return 0;
}

int app_DocSaveAs(Presentation*, int form) {
    dbg_print("save as (form %d): the save-as dialog is not available\n", form);
    return 0;
}

int app_DocFileExists(Presentation* pres) {
    if (!pres || !pres->path) return 0;
    std::string p = glx_StringToStd(pres->path);
    if (p.rfind("file://", 0) == 0) p = p.substr(7);
    GlxPath* path = glx_PathFromNative(p.c_str());
    bool r = glx_FileAccess(path, GLX_ACCESS_EXISTS);
    glx_PathDestroy(path);
    return r ? 1 : 0;
}

void app_DocAutosave(Presentation*) {}
void app_DocRemoveAutosave(Presentation*) {}
int app_DocRevert(Presentation*) { return 0; }
int app_DocShowViewer(Presentation*, Scene*) {
    dbg_print("viewer: the slide show is not available; showing a document window\n");
    return 0;
}
