// app_filedlg.cpp - the shell's services to the file dialogs and the
// commands that show them.
#include "shell/app_filedlg.h"

#include <cstring>
#include <string>

#include "core/dbg.h"
#include "document/ft_filedlg.h"
#include "document/ft_save.h"
#include "kit/glx.h"
#include "shell/app_close.h"
#include "shell/app_cmd.h"
#include "shell/app_doclink.h"
#include "shell/app_msg.h"
#include "shell/app_pref.h"
#include "shell/app_strings.h"
#include "shell/app_status.h"
#include "shell/app_toolrail.h"
#include "shell/app_windows.h"
#include "web/www_fetch.h"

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

// File > Open or Import asked for (by its key, the menu or the tool strip)
// while start-up still opens its documents or a document is coming from
// a server: the dialog would open in the loop of that load and the
// document's window, shown when it has come, would cover it and take the
// keyboard.  The command is kept and runs once the load is over, in front
// of the window just shown; an Exit meanwhile drops it.
static GlxTimer* s_held_timer = nullptr;
static const char* s_held_command = nullptr;

static bool loading() { return app_StartupDocumentsOpening() || www_fetch_running(); }

static bool held_when_loading(const char* command) {
    static const char* const kHeld[] = {"C_SC_OPEN", "C_MB_FIL_OPEN", "C_SC_IMPT", "C_MB_FIL_IMPT"};
    for (const char* h : kHeld)
        if (std::strcmp(h, command) == 0) return true;
    return false;
}

static void run_held_command(GlxTimer*, void*);

static void arm_held_command() {
    if (!s_held_timer) s_held_timer = glx_TimerCreate();
    glx_TimerInit(s_held_timer, 0, 100L * 1000 * 1000, false, run_held_command, nullptr);
    glx_TimerStart(s_held_timer);
}

static void run_held_command(GlxTimer*, void*) {
    if (!s_held_command) return;
    if (app_Quitting() || app_ExitPending()) {
        s_held_command = nullptr;
        return;
    }
    if (loading()) {
        arm_held_command();
        return;
    }
    const char* command = s_held_command;
    s_held_command = nullptr;
    ft_OpenDialogForCommand(command, nullptr);
}

void app_CmdOpenDialog(CommandContext* c) {
    app_FileDialogsInit();
    const char* command = CommandName(c);
    if (loading() && held_when_loading(command)) {
        if (!s_held_command) dbg_print("kavaleer: %s kept until the load is over\n", command);
        s_held_command = command;
        if (!glx_TimerIsRunning(s_held_timer)) arm_held_command();
        return;
    }
    ft_OpenDialogForCommand(command, nullptr);
}

void app_OpenDialogIntoViewer() {
    app_FileDialogsInit();
    ft_OpenDialogDefault();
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
