// app_filedlg.h - the shell's side of the file dialogs and the tool strip:
// the services the dialogs borrow from the shell (the document directory
// of the preferences, window titles, the tool strip) and the handlers of
// the commands that show them.
#pragma once

struct CommandContext;

#include "kit/glx_string.h"

// The notice service of the document layer: the shell's notice by tag,
// except that the replace question (FT1000) is asked with Yes and No.
int app_DocumentNotice(const char* tag, const GlxChar* after, int wait);

// Hands the dialogs their shell services (once; later calls do nothing).
void app_FileDialogsInit();

// C_MB_FIL_OPEN, C_SC_OPEN, LOAD_COLOR: the open dialog in the command's mode.
void app_CmdOpenDialog(CommandContext* c);
// The viewer's Open: the open dialog for presentations, and the one chosen
// opens in the viewer.
void app_OpenDialogIntoViewer();
void app_CmdOpenReload(CommandContext* c);       // OPEN_CONFIRM_APPLY
void app_CmdOpenHelp(CommandContext* c);         // OPEN_CONFIRM_HELP
void app_CmdSaveAsReload(CommandContext* c);     // SAVE_AS_CONFIRM_APPLY
void app_CmdSaveAsHelp(CommandContext* c);       // SAVE_AS_CONFIRM_HELP
// LOAD_TOOLRAIL: asks TRAL1000 first when the tool strip was changed.
void app_CmdLoadToolrail(CommandContext* c);
void app_CmdSaveToolrail(CommandContext* c);     // SAVE_TOOLRAIL: the save-as dialog, tool strip
void app_CmdSaveColor(CommandContext* c);        // SAVE_COLOR: the save-as dialog, palette
