// app_textpages.h - the text pages (paragraph, text attributes, bullets)
// as the text sections of the attributes notebook, opened by the Text
// menu's commands.
#pragma once
#include "shell/app_cmd.h"

struct GlxDialog;

// Command handlers: "C_MB_TXT_PARA", "C_MB_TXT_ATRB", "BULLET_OPTIONS".
void txt_ParaPageOpen(CommandContext* context);
void txt_CmdTextAttributes(CommandContext* context);
// "TEXT_DIA_COLOR" and "TEXT_DIA_SHADOW_COLOR": from a cell of the text
// attribute window's colour rows, the text or shadow colour of the text
// being edited (the row's first cell: none); from anywhere else, the
// window opened at those rows.
void txt_CmdTextColour(CommandContext* context);
void bu_ShowPage(CommandContext* context);
// "C_MB_TXT_JUST_LEFT", "..._CENTR", "..._RIGHT", "..._FULL": the
// justification of the text being edited (and of the paragraph page).
void app_CmdJustify(CommandContext* context);
// "PG_SHOW_BULLETS" of the paragraph page does nothing.
void txt_ShowBulletsCommand(CommandContext* context);

// The dialog that shows a page (the attributes notebook; null until the
// page's section is built), for the program's own checks and tests.
enum { APP_PAGE_PARA = 0, APP_PAGE_ATTR = 1, APP_PAGE_BULLETS = 2 };
GlxDialog* app_TextPageDialog(int page);
// Builds a text section of the notebook: which 0 text attributes,
// 1 paragraph, 2 bullets (the notebook's set-up calls it).
struct GlxDialogItem;
void app_TextSectionInit(GlxDialogItem* section, int which);
// What the pages need of the notebook (registered with it; without it the
// Text menu's pages do not open).
struct TextNotebookOps {
    // Builds the notebook when it is not built yet: its sections are set up
    // then, before the pages' own state is made.
    void (*build)();
    void (*open_section)(const char* page, const char* section);   // open, bring both to the front
    void (*register_command)(const char* tag, void (*fn)(GlxTag command, GlxDialogItem* item, void* data));
};
void app_TextPagesSetNotebook(const TextNotebookOps* ops);
// Shows the pages' current values in their windows again.
void app_TextPagesRefresh();
