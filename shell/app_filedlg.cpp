// app_filedlg.cpp - the shell's services to the file dialogs and the
// commands that show them.
#include "shell/app_filedlg.h"

#include <string>

#include "document/ft_filedlg.h"
#include "document/ft_save.h"
#include "kit/glx.h"
#include "shell/app_cmd.h"
#include "shell/app_doclink.h"
#include "shell/app_msg.h"
#include "shell/app_pref.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"

namespace {
int LoadToolStrip(const GlxChar* path) { return app_ToolrailLoad(path); }

const FtDialogHooks kDialogHooks = {
    .document_dir = pref_DocumentDir,
    .retitle = app_UpdateWindowTitles,
    .tool_strip_save = app_ToolrailSave,
    .tool_strip_load = LoadToolStrip,
};

const char* CommandName(CommandContext* c) { return c && c->command ? glx_TagName(c->command) : ""; }
}  // namespace

int app_DocumentNotice(const char* tag, const GlxChar* after, int wait) {
    // The replace questions must let the user refuse: asked with Yes and
    // No (a file, a file through a link, an earlier publication's pages).
    if (wait && tag && (std::string(tag) == "FT1000" || std::string(tag) == "FT1015" || std::string(tag) == "HTML1002"))
        return msg_AskPostWait(app_ShellNoticeObject(), tag, after, 0);
    // A scene reference that names no scene: the reference opens the sentence.
    if (tag && std::string(tag) == "FS1002") {
        if (wait) return msg_NoticePreWait(app_ShellNoticeObject(), tag, after);
        msg_NoticePre(app_ShellNoticeObject(), tag, after);
        return 1;
    }
    return app_ShellNotice(tag, after, wait);
}

void app_FileDialogsInit() {
    static bool done = false;
    if (done) return;
    done = true;
    ft_SetDialogHooks(&kDialogHooks);
    ft_SetAutosaveFolder(app_AutosaveFolderFor);
}

void app_CmdOpenDialog(CommandContext* c) {
    app_FileDialogsInit();
    ft_OpenDialogForCommand(CommandName(c), nullptr);
}

void app_CmdOpenReload(CommandContext*) { ft_OpenDialogReload(); }
void app_CmdOpenHelp(CommandContext*) { ft_OpenHelp(); }
void app_CmdSaveAsReload(CommandContext*) { ft_SaveAsDialogReload(); }
void app_CmdSaveAsHelp(CommandContext*) { ft_SaveAsHelp(); }

void app_CmdLoadToolrail(CommandContext* c) {
    app_FileDialogsInit();
    if (app_ToolrailModified()) {
        int answer = msg_AskWait(app_ShellNoticeObject(), "TRAL1000", 1);
        if (answer == 3) return;
        if (answer == 1 && !app_DocSaveAs(nullptr, 5)) return;
    }
    ft_OpenDialogForCommand(CommandName(c), nullptr);
}

void app_CmdSaveToolrail(CommandContext*) { app_DocSaveAs(nullptr, 5); }
void app_CmdSaveColor(CommandContext*) { app_DocSaveAs(nullptr, 3); }
