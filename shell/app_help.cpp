// app_help.cpp - the help commands.  The document opens from a posted
// event, never inside a modal dialog's loop: while one runs, the event
// comes back a little later.
#include "shell/app_help.h"

#include <string>

#include "core/loop.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "kit/glx.h"
#include "kit/glx_event.h"
#include "kit/glx_path.h"
#include "kit/glx_ui.h"
#include "shell/app_busy.h"
#include "shell/app_cmd.h"
#include "shell/app_config.h"
#include "shell/app_msg.h"
#include "shell/app_status.h"
#include "shell/app_strings.h"

namespace {

// The installation folder: KV_APP_DIR of the settings (relative to the
// program's folder), else the program's folder.
GlxChar* install_folder() {
    std::string dir;
    GlxPath* prog = glx_ProgramDirectory();
    std::string value;
    if (app_ConfigString("KV_APP_DIR", &value) && !value.empty()) {
        GlxPath* v = glx_PathFromNative(value.c_str());
        glx_PathJoin(prog, v);     // an absolute value stands for itself
        glx_PathDestroy(v);
    }
    dir = glx_PathToStd(prog);
    glx_PathDestroy(prog);
    return glx_StringFromNative(dir.c_str());
}

int open_help(GlxEvent* e);

void post_open(GlxChar* url, bool later) {
    if (!later) {
        GlxEvent* e = glx_EventCreate();
        glx_EventSetHandler(e, open_help);
        glx_EventSetData(e, url);
        glx_EventPost(e);
        return;
    }
    // A modal dialog's loop runs: try again a little later, not at once
    // (which would keep that loop busy).
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 100 * 1000 * 1000, false,
                  [](GlxTimer* timer, void* d) {
                      post_open(static_cast<GlxChar*>(d), false);
                      glx_TimerDestroy(timer);
                  },
                  url);
    glx_TimerStart(t);
}

int open_help(GlxEvent* e) {
    auto* url = static_cast<GlxChar*>(glx_EventGetData(e));
    if (!url) return 1;
    if (util_loop_depth() >= 2) {
        post_open(url, true);
        return 1;
    }
    app_StopReset(nullptr);
    app_BusyBegin();
    int opened = ft_OpenDocument(url, 0, 1);
    app_BusyEnd();
    if (!opened && app_StopRequested()) msg_NoticeWait(app_ShellNoticeObject(), "HELP1001");
    glx_StringFree(url);
    return 1;
}

}  // namespace

GlxChar* app_HelpUrl(const char* tag) {
    const GlxChar* where = tag ? app_StringRef(tag) : nullptr;
    if (!where || !where[0]) return nullptr;
    if (ft_IsUrl(where)) return glx_StringDup(where);
    GlxChar* path = nullptr;
    if (ft_IsAbsolutePath(where)) {
        path = glx_StringDup(where);
    } else {
        GlxChar* dir = install_folder();
        path = ft_JoinPath(dir, where);
        glx_StringFree(dir);
    }
    GlxChar* normal = path ? ft_NormalizePath(path) : nullptr;
    glx_StringFree(path);
    GlxChar* url = normal ? ft_FileUrl(normal) : nullptr;
    glx_StringFree(normal);
    return url;
}

void app_CmdHelp(CommandContext* c) {
    if (!c) return;
    GlxTag tag = c->command;
    if (tag == glx_InternTag("C_SC8")) {
        // The help palette of the tool bar: its selected cell names the help.
        GlxDialogItem* pal = c->item;
        if (!pal && c->window) pal = glx_DialogFindItemNamed(c->window, "C_SC8");
        int row = -1, col = -1;
        if (!pal || !glx_PaletteGetSelection(pal, &row, &col)) return;
        tag = glx_PaletteItemGetTag(pal, row, col);
        glx_PaletteClearSelection(pal);
    } else if (c->item && glx_ObjectIsA(&c->item->object, glx_PaletteClass)) {
        glx_PaletteClearSelection(c->item);   // a help cell does not stay down
    }
    GlxChar* url = tag ? app_HelpUrl(glx_TagName(tag)) : nullptr;
    if (url) post_open(url, false);
}

void app_HelpInit() {
    for (int i = 1; i <= 20; i++) {
        std::string tag = "HLP_" + std::to_string(i);
        cmd_SetHandler(tag.c_str(), app_CmdHelp);
    }
    cmd_SetHandler("HLP_HOMEPAGE", app_CmdHelp);
    cmd_SetHandler("C_SC_HELP", app_CmdHelp);
    cmd_SetHandler("C_SC8", app_CmdHelp);
}
