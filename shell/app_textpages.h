// app_textpages.h - the text pages (paragraph, text attributes, bullets)
// as windows of their own, opened by the Text menu's commands until the
// attributes notebook hosts them.
#pragma once
#include "shell/app_cmd.h"

struct GlxDialog;

// Command handlers: "C_MB_TXT_PARA", "C_MB_TXT_ATRB", "BULLET_OPTIONS".
void txt_ParaPageOpen(CommandContext* context);
void txt_CmdTextAttributes(CommandContext* context);
void bu_ShowPage(CommandContext* context);
// "C_MB_TXT_JUST_LEFT", "..._CENTR", "..._RIGHT", "..._FULL": the
// justification of the text being edited (and of the paragraph page).
void app_CmdJustify(CommandContext* context);
// "PG_SHOW_BULLETS" of the paragraph page does nothing.
void txt_ShowBulletsCommand(CommandContext* context);

// The page windows (null until first opened), for the program's own
// checks and tests.
enum { APP_PAGE_PARA = 0, APP_PAGE_ATTR = 1, APP_PAGE_BULLETS = 2 };
GlxDialog* app_TextPageDialog(int page);
// Shows the pages' current values in their windows again.
void app_TextPagesRefresh();
