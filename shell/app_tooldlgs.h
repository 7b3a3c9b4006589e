// app_tooldlgs.h - the tool dialogs of the views join the shell: their
// commands are bound in the command table, and the shell's services they
// borrow (notices, busy cursor, preferences, redraws) are handed down.
#pragma once

// Binds the commands and hands the services down; once per process (later
// calls bind again, which changes nothing).  Called by the main-window
// build; tests call it to drive the dialogs as the program does.
void app_ToolDialogsInit();

struct GlxDialog;
// The attributes notebook's Link page: sets the hyperlink page up in the
// notebook's dialog and ties its three parts to the notebook (called by
// the notebook as it builds itself).
void app_LinkPageInNotebook(GlxDialog* notebook);
