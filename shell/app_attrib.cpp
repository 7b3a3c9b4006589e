// app_attrib.cpp - the attributes notebook and the drawing dialogs joined
// to the program: notices in the shell's notice object, the busy cursor,
// the text sections (app_textpages.cpp) and the menu commands.
#include "shell/app_attrib.h"

#include <cstring>

#include "editor/ve_color.h"
#include "editor/ve_notebook.h"
#include "editor/ve_pages.h"
#include "shell/app_busy.h"
#include "shell/app_cmd.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_textpages.h"
#include "shell/app_tooldlgs.h"
#include "shell/app_windows.h"
#include "views/tool_background.h"

namespace {

void (*s_close)() = nullptr;

int notice_closed(GlxNotice*, GlxInputEvent*) {
    void (*close)() = s_close;
    s_close = nullptr;
    if (close) close();
    return 1;
}

void notice(const char* tag, int wait, void (*close)()) {
    GlxNotice* n = app_ShellNoticeObject();
    if (wait) {
        msg_NoticeWait(n, tag);
        if (close) close();
        return;
    }
    s_close = close;
    msg_Notice(n, tag, close ? notice_closed : nullptr);
}

void busy(int on) {
    if (on) app_BusyBegin();
    else app_BusyEnd();
}

// A page's command builds the notebook first (its pages register them).
void run(CommandContext* c) {
    if (attr_RunCommand(c->command, c->item, c->data)) return;
    if (attr_NotebookBuild() == 0) attr_RunCommand(c->command, c->item, c->data);
}

}  // namespace

// The notebook is built on first use (its command, a page's command, or a
// look-up of one of its items), not with the first window: most sessions
// never open it, and building its pages is a good part of start-up.
void app_AttribFirstShow() {}

void app_AttribInit() {
    static bool done = false;
    if (done) return;
    done = true;
    attr_ColorSwatchClassInit();
    attr_BasicColorsInit();
    attr_LineEndShapesInit();
    attr_DialogsInit();
    attr_NotebookWatchTargets();
    AttribHooks hooks{};
    hooks.notice = notice;
    hooks.busy = busy;
    // The notebook's leader: the frame of the multi-window form (the
    // separate-window form has no main window).
    hooks.main_window = app_MdiFrame;
    hooks.text_section_init = app_TextSectionInit;
    // The notebook, built once, passes the menu keys it does not use to
    // the presentation's window.
    hooks.link_page_init = [](GlxDialog* notebook) {
        app_LinkPageInNotebook(notebook);
        if (notebook) app_ToolWindowKeys(&notebook->window);
    };
    // The pages' background fills go to the scene being edited (the scene
    // master in the master view) as one undo step, repainted.
    hooks.background_fill = tool_SetBackgroundFill;
    attr_SetHooks(&hooks);
    static const TextNotebookOps ops = {
        .build = [] { attr_NotebookBuild(); },
        .open_section =
            [](const char* page, const char* section) {
                attr_CmdAttribPalette();
                attr_NotebookShowPageNamed(page);
                attr_NotebookShowPageNamed(section);
            },
        .register_command = attr_RegisterCommand,
    };
    app_TextPagesSetNotebook(&ops);
    // The text pages' commands keep their own handlers (app_textpages.cpp).
    for (const char* const* t = attr_MenuCommands; *t; t++)
        if (std::strncmp(*t, "C_MB_TXT_", 9) != 0 && std::strcmp(*t, "BULLET_OPTIONS") != 0) cmd_SetHandler(*t, run);
    // The items of the drawing dialogs that keep no command hook of their
    // own (the grids and guides dialog's switches and buttons) issue their
    // commands through the command table: those rows run the dialogs'
    // commands.
    for (int row = 0; command_table[row].tag; row++)
        if (!command_table[row].handler && attr_HasCommand(glx_InternTag(command_table[row].tag)) &&
            !cmd_IsAvailable(command_table[row].tag))
            cmd_SetHandler(command_table[row].tag, run);
    // Table > Options opens the notebook on the table page; the notebook
    // registers that command when it is built, so the row runs it through
    // `run`, which builds it first.
    if (!cmd_IsAvailable("TABLE_OPTIONS")) cmd_SetHandler("TABLE_OPTIONS", run);
}
