// app_help.h - the Help menu: HLP_1 ... HLP_20, HLP_HOMEPAGE and C_SC_HELP
// (and the help palette C_SC8 of the tool bar) open a help document in the
// viewer.  Where each one lives is the string dictionary's text under the
// command's tag; a relative location is taken from the installation folder
// (KV_APP_DIR), where the build writes the help documents (help/*.zeb).
#pragma once
#include "kit/glx_string.h"

struct CommandContext;

// Binds the help commands in the command table.
void app_HelpInit();
// The handler of the help commands.
void app_CmdHelp(CommandContext* context);
// The URL a help command's location names (new string), or null when the
// dictionary has no text for the tag.
GlxChar* app_HelpUrl(const char* tag);
