// app_cmd.cpp - the command table, the command space and the dispatcher.
#include "shell/app_cmd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "core/dbg.h"

#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_close.h"
#include "shell/app_fatal.h"
#include "shell/app_filedlg.h"
#include "shell/app_prefdlg.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "shell/app_textpages.h"
#include "shell/app_windows.h"

// Maps command tags to handlers and runs them when the toolkit raises a command.
// command_table_register copies the constant table into live per-row state, hashes each tag to its
// state and installs command_dispatch as the global hook, so it must run before the lookups here
// find anything. Subsystems then swap handlers with cmd_SetHandler or add tags the table lacks
// with cmd_RegisterExtra. cmd_ApplyToWindow and cmd_ApplyToMenu copy that availability onto
// controls and menu entries, while command_dispatch reads the same state for each command and
// turns an escaping exception into a fatal error.
void cmd_Nothing(CommandContext*) {}

// The floating styles, background and slide palettes are not part of this
// program (the menus carry no entry for them); a command that still
// reaches them says so in the trace.
static void cmd_PaletteNotBuilt(CommandContext* c) {
    // A null context is accepted and leaves the tag null, so the call ends in the last branch.
    // That branch also serves C_MB_VIE_PALT_BGRND, the third tag the table binds to this handler.
    const char* tag = c ? glx_TagName(c->command) : nullptr;
    // The command is an interned tag, so its name is fetched first and compared as text.
    if (tag && !std::strcmp(tag, "C_MB_VIE_PALT_STYLS")) dbg_print("palette Styles not yet implemented \n");
    else if (tag && !std::strcmp(tag, "C_MB_VIE_PALT_SLIDE")) dbg_print("palette slide not yet implemented\n");
    else dbg_print("palette background not yet implemented \n");
}

// Each row gives a tag its starting handler. A null handler means the command is known but
// disabled until cmd_SetHandler supplies one; cmd_Nothing, by contrast, leaves the command enabled
// and does nothing when it runs. The additional element holds the null tag that ends the
// registration loop. More rows than CMD_TABLE_ROWS plus that terminator do not compile, which
// keeps the loop inside the vectors sized by the same constant. Where a tag is repeated the order
// of rows matters: C_SC_IMPT appears first with cmd_Nothing and then with app_CmdOpenDialog, and
// the second is what runs.
const CommandEntry command_table[CMD_TABLE_ROWS + 1] = {
    // Momentary palette and button cells: the pressed cell is cleared again
    {.tag = "P_LINK_AT_S_OR_E", .handler = cmd_MomentaryPalette},
    {.tag = "P_SHOW_S_AND_F", .handler = cmd_MomentaryPalette},
    {.tag = "P_MOVE_DOWN", .handler = cmd_MomentaryPalette},
    {.tag = "P_MOVE_UP", .handler = cmd_MomentaryPalette},
    {.tag = "P_DEMOTE", .handler = cmd_MomentaryPalette},
    {.tag = "P_PROMOTE", .handler = cmd_MomentaryPalette},
    {.tag = "P_COLLAPSE_SLIDE", .handler = cmd_MomentaryPalette},
    {.tag = "P_EXPAND_SLIDE", .handler = cmd_MomentaryPalette},
    {.tag = "P_EXPAND", .handler = cmd_MomentaryPalette},
    {.tag = "P_COLLAPSE", .handler = cmd_MomentaryPalette},
    {.tag = "C_SC1", .handler = cmd_MomentaryPalette},
    {.tag = "C_SC2", .handler = cmd_MomentaryPalette},
    {.tag = "C_SC4", .handler = cmd_MomentaryPalette},
    {.tag = "C_SC4", .handler = cmd_MomentaryPalette},
    {.tag = "C_SC4", .handler = cmd_MomentaryPalette},
    {.tag = "TOOLRAIL_UP_PAL", .handler = cmd_MomentaryPalette},
    {.tag = "TOOLRAIL_DOWN_PAL", .handler = cmd_MomentaryPalette},
    {.tag = "C_SC5", .handler = cmd_MomentaryPalette},
    {.tag = "E_NX", .handler = cmd_MomentaryPalette},
    {.tag = "E_PV", .handler = cmd_MomentaryPalette},
    {.tag = "TBL_ROWS_PAL", .handler = cmd_MomentaryPalette},
    {.tag = "TBL_COLS_PAL", .handler = cmd_MomentaryPalette},
    {.tag = "C_SC8", .handler = cmd_MomentaryPalette},
    {.tag = "C_OBJECT_PALETTE", .handler = cmd_MomentaryPalette},
    {.tag = "C_SW", .handler = cmd_MomentaryPalette},
    {.tag = "C_SC_CHART", .handler = cmd_MomentaryPalette},
    {.tag = "C_SC_PRES", .handler = cmd_MomentaryPalette},
    {.tag = "C_SC3", .handler = cmd_MomentaryPalette},
    {.tag = "VIEWER_SC1", .handler = cmd_MomentaryPalette},
    {.tag = "VIEWER_SC2", .handler = cmd_MomentaryPalette},
    {.tag = "VIEWER_PV", .handler = cmd_MomentaryPalette},
    {.tag = "VIEWER_NX", .handler = cmd_MomentaryPalette},
    {.tag = "EFF_TRY_EFFECT", .handler = cmd_MomentaryPalette},
    // View switching
    {.tag = "VIEW_OUTLINER", .handler = switch_view},
    {.tag = "VIEW_EDITOR", .handler = switch_view},
    {.tag = "VIEW_SORTER", .handler = switch_view},
    {.tag = "VIEW_HANDOUT", .handler = switch_view},
    {.tag = "VIEW_MASTER", .handler = switch_view},
    // File commands (the exports belong to the show subsystem)
    {.tag = "C_MB_FIL_SAVE", .handler = app_CmdSave},
    {.tag = "C_SC_SAVE", .handler = app_CmdSave},
    {.tag = "C_MB_FIL_SVAS", .handler = app_CmdSaveAs},
    {.tag = "C_MB_FIL_EXPT_HTML", .handler = nullptr},
    {.tag = "C_MB_FIL_EXPT_PS", .handler = nullptr},
    {.tag = "C_MB_FIL_CLOSE", .handler = app_CmdClose},
    {.tag = "C_MB_FIL_RVRT", .handler = app_CmdRevert},
    {.tag = "C_MB_FIL_EXIT", .handler = app_CmdExit},
    {.tag = "C_SC_NEW", .handler = app_CmdNew},
    {.tag = "C_MB_FIL_NEW", .handler = app_CmdNew},
    {.tag = "LOAD_TOOLRAIL", .handler = app_CmdLoadToolrail},
    {.tag = "SAVE_TOOLRAIL", .handler = app_CmdSaveToolrail},
    {.tag = "SAVE_COLOR", .handler = app_CmdSaveColor},
    {.tag = "SAVE_AS_CONFIRM_RESET", .handler = app_CmdSaveAsReset},
    // Tool-strip scrolling (tool strip: later)
    {.tag = "TOOLRAIL_UP", .handler = app_CmdToolrailUp},
    {.tag = "TOOLRAIL_DOWN", .handler = app_CmdToolrailDown},
    // Presentation windows
    {.tag = "VIEW_CLOSE", .handler = app_CmdViewClose},
    // Zoom, rulers and ghost texts (later)
    {.tag = "MB_FIT_TO_WINDOW", .handler = nullptr},
    {.tag = "C_MB_VIE_MAGN_50", .handler = nullptr},
    {.tag = "C_MB_VIE_MAGN_75", .handler = nullptr},
    {.tag = "C_MB_VIE_MAGN_100", .handler = nullptr},
    {.tag = "C_MB_VIE_MAGN_150", .handler = nullptr},
    {.tag = "C_MB_VIE_MAGN_200", .handler = nullptr},
    {.tag = "C_MB_VIE_SHRL", .handler = nullptr},
    {.tag = "C_MB_VIE_SH_GHOST_T_F", .handler = nullptr},
    {.tag = "C_SC_RULERS", .handler = nullptr},
    // Text format controls (later)
    {.tag = "C_MB_TXT_JUST_LEFT", .handler = app_CmdJustify},
    {.tag = "C_MB_TXT_JUST_CENTR", .handler = app_CmdJustify},
    {.tag = "C_MB_TXT_JUST_RIGHT", .handler = app_CmdJustify},
    {.tag = "C_MB_TXT_JUST_FULL", .handler = app_CmdJustify},
    {.tag = "C_MB_TXT_STYL_NORML", .handler = nullptr},
    {.tag = "C_MB_TXT_STYL_BOLD", .handler = nullptr},
    {.tag = "C_MB_TXT_STYL_ITALC", .handler = nullptr},
    {.tag = "C_MB_TXT_STYL_UDRLN", .handler = nullptr},
    {.tag = "C_MB_TXT_STYL_STRKT", .handler = nullptr},
    {.tag = "C_MB_TXT_STYL_SUBSC", .handler = nullptr},
    {.tag = "C_MB_TXT_STYL_SUPSC", .handler = nullptr},
    {.tag = "LARGER_FONT", .handler = nullptr},
    {.tag = "SMALLER_FONT", .handler = nullptr},
    {.tag = "NORMAL_TEXT", .handler = nullptr},
    {.tag = "BOLD_TEXT", .handler = nullptr},
    {.tag = "ITALICS_TEXT", .handler = nullptr},
    {.tag = "UNDERLINE_TEXT", .handler = nullptr},
    {.tag = "LEFT_JUSTIFICATION", .handler = nullptr},
    {.tag = "CENTER_JUSTIFICATION", .handler = nullptr},
    {.tag = "RIGHT_JUSTIFICATION", .handler = nullptr},
    {.tag = "FULL_JUSTIFICATION", .handler = nullptr},
    // Per-view edit commands (later)
    {.tag = "C_MB_EDT_CLER", .handler = nullptr},
    {.tag = "C_MB_EDT_SALL", .handler = nullptr},
    {.tag = "C_MB_VIE_PALT_STYLS", .handler = cmd_PaletteNotBuilt},
    {.tag = "C_MB_VIE_PALT_BGRND", .handler = cmd_PaletteNotBuilt},
    {.tag = "C_MB_VIE_PALT_SLIDE", .handler = cmd_PaletteNotBuilt},
    {.tag = "C_MB_VIE_OPTS_GENRL", .handler = cmd_Nothing},
    {.tag = "C_MB_VIE_OPTS_SLIDE", .handler = cmd_Nothing},
    {.tag = "C_MB_VIE_OPTS_OUTLN", .handler = cmd_Nothing},
    {.tag = "C_MB_VIE_OPTS_HANDO", .handler = cmd_Nothing},
    {.tag = "C_MB_VIE_OPTS_SSORT", .handler = cmd_Nothing},
    {.tag = "C_MB_VIE_IMAG", .handler = cmd_Nothing},
    {.tag = "C_MB_PRE_SETF", .handler = cmd_Nothing},
    {.tag = "C_MB_DRW_BRNG_FORWD", .handler = nullptr},
    {.tag = "C_MB_DRW_BRNG_FRONT", .handler = nullptr},
    {.tag = "C_MB_DRW_SEND_BAKWD", .handler = nullptr},
    {.tag = "C_MB_DRW_SEND_TOBAK", .handler = nullptr},
    {.tag = "C_MB_DRW_GRUP", .handler = nullptr},
    {.tag = "C_MB_DRW_UGRP", .handler = nullptr},
    {.tag = "C_MB_DRW_LOCK", .handler = nullptr},
    {.tag = "C_MB_DRW_ULCK", .handler = nullptr},
    {.tag = "C_MB_DRW_FLIP_HORIZ", .handler = nullptr},
    {.tag = "C_MB_DRW_FLIP_VERTI", .handler = nullptr},
    {.tag = "C_MB_DRW_EDTO", .handler = nullptr},
    {.tag = "C_MB_CHR_CHRT", .handler = cmd_Nothing},
    {.tag = "HLP_1", .handler = nullptr},
    {.tag = "HLP_2", .handler = nullptr},
    {.tag = "HLP_3", .handler = nullptr},
    {.tag = "HLP_4", .handler = nullptr},
    {.tag = "HLP_5", .handler = nullptr},
    {.tag = "HLP_6", .handler = nullptr},
    {.tag = "HLP_7", .handler = nullptr},
    {.tag = "HLP_8", .handler = nullptr},
    {.tag = "HLP_9", .handler = nullptr},
    {.tag = "HLP_10", .handler = nullptr},
    {.tag = "HLP_11", .handler = nullptr},
    {.tag = "HLP_12", .handler = nullptr},
    {.tag = "HLP_13", .handler = nullptr},
    {.tag = "HLP_14", .handler = nullptr},
    {.tag = "HLP_15", .handler = nullptr},
    {.tag = "HLP_16", .handler = nullptr},
    {.tag = "HLP_17", .handler = nullptr},
    {.tag = "HLP_18", .handler = nullptr},
    {.tag = "HLP_19", .handler = nullptr},
    {.tag = "HLP_20", .handler = nullptr},
    {.tag = "HLP_HOMEPAGE", .handler = nullptr},
    {.tag = "DEMOTE", .handler = nullptr},
    {.tag = "PROMOTE", .handler = nullptr},
    {.tag = "MOVE_UP", .handler = nullptr},
    {.tag = "MOVE_DOWN", .handler = nullptr},
    {.tag = "SHOW_S_AND_F", .handler = nullptr},
    {.tag = "C_SC_HELP", .handler = nullptr},
    {.tag = "ADD_TEXT", .handler = nullptr},
    {.tag = "C_SELSLIDE", .handler = nullptr},
    {.tag = "C_ADDSLIDE", .handler = nullptr},
    {.tag = "C_DELETESLIDE", .handler = nullptr},
    {.tag = "C_SC_STYLEMASTERS", .handler = cmd_Nothing},
    {.tag = "CUT", .handler = nullptr},
    {.tag = "COPY", .handler = nullptr},
    {.tag = "PASTE", .handler = nullptr},
    {.tag = "UNDO", .handler = app_CmdUndo},
    {.tag = "REDO", .handler = app_CmdRedo},
    {.tag = "S_VS", .handler = nullptr},
    {.tag = "O_VS", .handler = nullptr},
    // Scene effects, object palette and colour wells (later)
    {.tag = "LINK_AT_S_OR_E", .handler = nullptr},
    {.tag = "ADD_BULLET", .handler = nullptr},
    {.tag = "C_EDITCHART", .handler = nullptr},
    {.tag = "E_TB_OBJ_COLOR", .handler = nullptr},
    {.tag = "E_TB_LINE_COLOR", .handler = nullptr},
    {.tag = "E_TB_TEXT_COLOR", .handler = nullptr},
    {.tag = "CHT_GG_CONFIRM_APPLY", .handler = nullptr},
    // Preferences dialog
    {.tag = "C_MB_FIL_PREF", .handler = pref_CmdOpen},
    {.tag = "P_CONFIRM_APPLY", .handler = pref_CmdApply},
    {.tag = "P_CONFIRM_RESET", .handler = pref_CmdReset},
    {.tag = "P_CONFIRM_DEFAULTS", .handler = pref_CmdSave},
    {.tag = "P_CONFIRM_HELP", .handler = cmd_Nothing},
    {.tag = "P_MORPH", .handler = pref_CmdMorph},
    {.tag = "P_BACKUP", .handler = pref_CmdToggle},
    {.tag = "P_COMPRESS", .handler = pref_CmdToggle},
    {.tag = "P_THUMBNAILS", .handler = pref_CmdThumbnails},
    {.tag = "P_LOCK", .handler = pref_CmdToggle},
    {.tag = "P_AUTOSAVE", .handler = pref_CmdToggle},
    {.tag = "P_AUTOSAVE_PERIOD", .handler = pref_CmdPeriod},
    {.tag = "P_SHOW", .handler = pref_CmdToggle},
    {.tag = "P_UNITS", .handler = pref_CmdUnits},
    {.tag = "P_FONT", .handler = pref_CmdFont},
    {.tag = "P_PTSIZE", .handler = pref_CmdSize},
    // File identification (document subsystem)
    {.tag = "OPEN_CONFIRM_HELP", .handler = app_CmdOpenHelp},
    // Open dialog (document subsystem); the last row of a tag binds it
    {.tag = "C_SC_OPEN", .handler = app_CmdOpenDialog},
    {.tag = "C_MB_FIL_OPEN", .handler = app_CmdOpenDialog},
    {.tag = "C_SC_IMPT", .handler = cmd_Nothing},
    {.tag = "C_SC_IMPT", .handler = app_CmdOpenDialog},
    {.tag = "C_MB_FIL_IMPT", .handler = cmd_Nothing},
    {.tag = "C_MB_FIL_IMPT", .handler = app_CmdOpenDialog},
    {.tag = "LOAD_COLOR", .handler = app_CmdOpenDialog},
    {.tag = "OPEN_CONFIRM_APPLY", .handler = app_CmdOpenReload},
    {.tag = "HB_CHOOSE_IMAGE", .handler = app_CmdOpenDialog},
    {.tag = "FI_FIND_FILE", .handler = app_CmdOpenDialog},
    // Save-as dialog (document subsystem)
    {.tag = "SAVE_AS_CONFIRM_APPLY", .handler = app_CmdSaveAsReload},
    {.tag = "SAVE_AS_CONFIRM_HELP", .handler = app_CmdSaveAsHelp},
    // Text engine dialogs (text subsystem)
    {.tag = "C_MB_TXT_ATRB", .handler = txt_CmdTextAttributes},
    {.tag = "C_MB_TXT_PARA", .handler = txt_ParaPageOpen},
    {.tag = "BULLET_OPTIONS", .handler = bu_ShowPage},
    {.tag = "TEXT_DIA_NORMAL", .handler = nullptr},
    {.tag = "TEXT_DIA_BOLD", .handler = nullptr},
    {.tag = "TEXT_DIA_ITALIC", .handler = nullptr},
    {.tag = "TEXT_DIA_UNDERLINE", .handler = nullptr},
    {.tag = "TEXT_DIA_STRIKETHRU", .handler = nullptr},
    {.tag = "TEXT_DIA_SUBSCRIPT", .handler = nullptr},
    {.tag = "TEXT_DIA_SUPERSCRIPT", .handler = nullptr},
    {.tag = "TEXT_DIA_COLOR", .handler = txt_CmdTextColour},
    {.tag = "TEXT_DIA_SHADOW_COLOR", .handler = txt_CmdTextColour},
    {.tag = "PG_SHOW_BULLETS", .handler = txt_ShowBulletsCommand},
    // Slide show, printing and publishing (show subsystem)
    {.tag = "PS_CONFIRM_APPLY", .handler = nullptr},
    {.tag = "PS_CONFIRM_RESET", .handler = nullptr},
    {.tag = "PS_CONFIRM_HELP", .handler = nullptr},
    {.tag = "PRT_CONFIRM_APPLY", .handler = nullptr},
    {.tag = "PRT_CONFIRM_RESET", .handler = nullptr},
    {.tag = "PRT_CONFIRM_DEFAULTS", .handler = nullptr},
    {.tag = "PRT_CONFIRM_HELP", .handler = nullptr},
    {.tag = "PRT_FILESELECT", .handler = nullptr},
    {.tag = "PRT_PRTRSELECT", .handler = nullptr},
    {.tag = "PRT_TOPRINTER", .handler = nullptr},
    {.tag = "PRT_TOFILE", .handler = nullptr},
    {.tag = "PRT_R_ALL", .handler = nullptr},
    {.tag = "PRT_R_CURRENT", .handler = nullptr},
    {.tag = "PRT_R_RANGE", .handler = nullptr},
    {.tag = "PRT_R_SELECTED", .handler = nullptr},
    {.tag = "PRT_OPT_DRAFT", .handler = nullptr},
    {.tag = "PRT_OPT_FINAL", .handler = nullptr},
    {.tag = "PRT_OPT_CUSTOM", .handler = nullptr},
    {.tag = "EXP_HTML_CONFIRM_APPLY", .handler = nullptr},
    {.tag = "EXP_HTML_CONFIRM_RESET", .handler = nullptr},
    {.tag = "EXP_HTML_CONFIRM_DEFAULTS", .handler = nullptr},
    {.tag = "EXP_HTML_FILESELECT", .handler = nullptr},
    {.tag = "EXP_HTML_R_ALL", .handler = nullptr},
    {.tag = "EXP_HTML_R_CURRENT", .handler = nullptr},
    {.tag = "EXP_HTML_R_RANGE", .handler = nullptr},
    {.tag = "EXP_HTML_OPTIONS_CONFIRM_APPLY", .handler = nullptr},
    {.tag = "EXP_HTML_OPTIONS_CONFIRM_RESET", .handler = nullptr},
    {.tag = "EXP_HTML_OPTIONS_CONFIRM_DEFAULTS", .handler = nullptr},
    {.tag = "NAVIGATION_ENABLE", .handler = nullptr},
    {.tag = "SERVER_MAPS", .handler = nullptr},
    {.tag = "C_SC_PRINT", .handler = nullptr},
    {.tag = "C_MB_FIL_PRNT", .handler = nullptr},
    {.tag = "C_MB_FIL_PGST", .handler = nullptr},
    {.tag = "C_MB_FIL_PRST", .handler = nullptr},
    {.tag = "RUN_SLIDESHOW", .handler = nullptr},
    {.tag = "C_MB_FIL_SSHO_SETUP", .handler = nullptr},
    {.tag = "C_MB_PRE_EFFECTS", .handler = nullptr},
    {.tag = "SS_SHOW_FROM", .handler = nullptr},
    {.tag = "SS_CONTROL", .handler = nullptr},
    {.tag = "SS_CYCLES", .handler = nullptr},
    {.tag = "SS_HIDE_CONTROL", .handler = nullptr},
    {.tag = "SS_FULL_SCREEN", .handler = nullptr},
    {.tag = "SS_EFFECT", .handler = nullptr},
    {.tag = "SS_CONFIRM_APPLY", .handler = nullptr},
    {.tag = "VIEWER_FIL_PREF", .handler = nullptr},
    {.tag = "VIEWER_FIL_PRNT", .handler = nullptr},
    {.tag = "VIEWER_FIL_OPEN", .handler = nullptr},
    {.tag = "VIEWER_FIL_CLOSE", .handler = nullptr},
    {.tag = "VIEWER_FIL_BACK", .handler = nullptr},
    {.tag = "VIEWER_FIL_SAVE", .handler = nullptr},
    {.tag = "VIEWER_FIL_EDIT", .handler = nullptr},
    {.tag = "VIEWER_GOTO", .handler = nullptr},
    {.tag = "VIEWER_PV_FIRST", .handler = nullptr},
    {.tag = "VIEWER_PV_PREV", .handler = nullptr},
    {.tag = "VIEWER_NX_NEXT", .handler = nullptr},
    {.tag = "VIEWER_NX_LAST", .handler = nullptr},
    {.tag = "TRY_EFFECT", .handler = nullptr},
    {.tag = "EFF_DRAW_EFFECT", .handler = nullptr},
    {.tag = "EFF_ERASE_EFFECT", .handler = nullptr},
    {.tag = "EFF_CONFIRM_APPLY", .handler = nullptr},
    // Document views and tool dialogs (views subsystem)
    {.tag = "TOOLS", .handler = nullptr},
    {.tag = "GROUP", .handler = nullptr},
    {.tag = "UNGROUP", .handler = nullptr},
    {.tag = "LOCK", .handler = nullptr},
    {.tag = "UNLOCK", .handler = nullptr},
    {.tag = "FLIP_HORIZONTAL", .handler = nullptr},
    {.tag = "FLIP_VERTICAL", .handler = nullptr},
    {.tag = "FORWARD", .handler = nullptr},
    {.tag = "BACKWARD", .handler = nullptr},
    {.tag = "FR_HELP", .handler = nullptr},
    {.tag = "FR_FIND", .handler = nullptr},
    {.tag = "FR_REPLACE", .handler = nullptr},
    {.tag = "FR_REPLACEALL", .handler = nullptr},
    {.tag = "FR_REPLACE_AND_FIND", .handler = nullptr},
    {.tag = "FR_SLIDE_OR_PRES", .handler = nullptr},
    {.tag = "FR_MATCHWORD", .handler = nullptr},
    {.tag = "FR_MATCHCASE", .handler = nullptr},
    {.tag = "FR_FINDTEXT", .handler = nullptr},
    {.tag = "FR_REPLACETEXT", .handler = nullptr},
    {.tag = "FR_GOTO", .handler = nullptr},
    {.tag = "FR_CLOSE", .handler = nullptr},
    {.tag = "GOTO_SLIDER", .handler = nullptr},
    {.tag = "GOTO_CONFIRM_APPLY", .handler = nullptr},
    {.tag = "GOTO_CONFIRM_HELP", .handler = nullptr},
    {.tag = "C_MB_EDT_FIND", .handler = nullptr},
    {.tag = "C_SPELLCHECK", .handler = nullptr},
    {.tag = "C_MB_VIE_INFO", .handler = nullptr},
    {.tag = "INFO_SLIDE_CONFIRM_APPLY", .handler = nullptr},
    {.tag = "INFO_PRES_CONFIRM_APPLY", .handler = nullptr},
    {.tag = "INFO_OBJ_CONFIRM_APPLY", .handler = nullptr},
    {.tag = "DRAW_TOOLS", .handler = nullptr},
    {.tag = "C_MB_PRE_GOTO", .handler = nullptr},
    {.tag = "EDIT_LINK", .handler = nullptr},
    {.tag = "ADD_CONTROL", .handler = nullptr},
    {.tag = "ADD_APPLICATION", .handler = nullptr},
    {.tag = "ADD_MEDIA", .handler = nullptr},
    {.tag = "E_GOTO", .handler = nullptr},
    {.tag = "E_NX_NEXT", .handler = nullptr},
    {.tag = "E_NX_LAST", .handler = nullptr},
    {.tag = "E_PV_PREV", .handler = nullptr},
    {.tag = "E_PV_FIRST", .handler = nullptr},
    {.tag = "C_MB_PRE_STYL", .handler = nullptr},
    {.tag = "C_MB_PRE_SAVSTY", .handler = nullptr},
    {.tag = "C_MB_SET_TEMPLATE", .handler = nullptr},
    {.tag = "C_MB_REAPPLY", .handler = nullptr},
    {.tag = "C_MB_PRE_EDIT", .handler = nullptr},
    {.tag = "EXPAND", .handler = nullptr},
    {.tag = "COLLAPSE", .handler = nullptr},
    {.tag = "COLLAPSE_SLIDE", .handler = nullptr},
    {.tag = "EXPAND_SLIDE", .handler = nullptr},
    {.tag = "C_LINK_PALETTE", .handler = nullptr},
    {.tag = "LINESTYLE1", .handler = nullptr},
    {.tag = "LINESTYLE2", .handler = nullptr},
    {.tag = "LINESTYLE3", .handler = nullptr},
    {.tag = "LINESTYLE4", .handler = nullptr},
    {.tag = "LINESTYLE5", .handler = nullptr},
    {.tag = "LINESTYLE6", .handler = nullptr},
    {.tag = "LINESTYLE7", .handler = nullptr},
    {.tag = "LINESTYLE8", .handler = nullptr},
    {.tag = "LINESTYLE9", .handler = nullptr},
    {.tag = "LINESTYLE10", .handler = nullptr},
    {.tag = "LINESTYLE11", .handler = nullptr},
    {.tag = "LINESTYLE12", .handler = nullptr},
    {.tag = "LINESTYLE13", .handler = nullptr},
    {.tag = "LINESTYLE14", .handler = nullptr},
    {.tag = "LINESTYLE15", .handler = nullptr},
    {.tag = "LINESTYLE16", .handler = nullptr},
    {.tag = "LINESTYLE17", .handler = nullptr},
    {.tag = "LINESTYLE18", .handler = nullptr},
    {.tag = "LINESTYLE19", .handler = nullptr},
    {.tag = "LINESTYLE20", .handler = nullptr},
    {.tag = "LINESTYLE21", .handler = nullptr},
    {.tag = "ZOOM", .handler = nullptr},
    {.tag = "UNZOOM", .handler = nullptr},
    {.tag = "POLYGON", .handler = nullptr},
    {.tag = "SMOOTH_POLYGON", .handler = nullptr},
    {.tag = "CIRCLE", .handler = nullptr},
    {.tag = "ELIPSE", .handler = nullptr},
    {.tag = "RECSTYLE1", .handler = nullptr},
    {.tag = "RECSTYLE2", .handler = nullptr},
    {.tag = "RECSTYLE3", .handler = nullptr},
    {.tag = "RECSTYLE4", .handler = nullptr},
    {.tag = "POLYSTYLE1", .handler = nullptr},
    {.tag = "POLYSTYLE2", .handler = nullptr},
    {.tag = "SHAPE1", .handler = nullptr},
    {.tag = "SHAPE2", .handler = nullptr},
    {.tag = "SHAPE3", .handler = nullptr},
    {.tag = "SHAPE4", .handler = nullptr},
    {.tag = "SHAPE5", .handler = nullptr},
    {.tag = "SHAPE6", .handler = nullptr},
    {.tag = "SHAPE7", .handler = nullptr},
    {.tag = "SHAPE8", .handler = nullptr},
    {.tag = "SHAPE9", .handler = nullptr},
    {.tag = "SHAPE10", .handler = nullptr},
    {.tag = "SHAPE11", .handler = nullptr},
    {.tag = "SHAPE12", .handler = nullptr},
    {.tag = "SHAPE13", .handler = nullptr},
    {.tag = "SHAPE14", .handler = nullptr},
    {.tag = "SHAPE15", .handler = nullptr},
    {.tag = "STAMP_INSERT", .handler = nullptr},
    {.tag = "STAMP_TYPE", .handler = nullptr},
    {.tag = "HB_CONFIRM_APPLY", .handler = nullptr},
    {.tag = "HB_TEST", .handler = nullptr},
    {.tag = "HB_TEST_LINK", .handler = nullptr},
    {.tag = "HB_EDIT_LINK", .handler = nullptr},
    {.tag = "HB_ENABLED", .handler = nullptr},
    {.tag = "HB_DISABLED", .handler = nullptr},
    {.tag = "HB_CHOOSE", .handler = nullptr},
    {.tag = "HB_CHOOSE_LINK", .handler = nullptr},
    {.tag = "HB_TR_ADD", .handler = nullptr},
    {.tag = "HB_TR_DEL", .handler = nullptr},
    {.tag = "HB_IMAGE", .handler = nullptr},
    {.tag = "HB_GOTO", .handler = nullptr},
    {.tag = "HB_FIRST_SLIDE", .handler = nullptr},
    {.tag = "HB_LAST_SLIDE", .handler = nullptr},
    {.tag = "HB_NEXT_SLIDE", .handler = nullptr},
    {.tag = "HB_PREV_SLIDE", .handler = nullptr},
    {.tag = "HB_STOP", .handler = nullptr},
    {.tag = "HB_RUN", .handler = nullptr},
    {.tag = "HB_CLOSE", .handler = nullptr},
    {.tag = "HB_RETURN", .handler = nullptr},
    {.tag = "HB_NONE", .handler = nullptr},
    {.tag = "SC_START", .handler = nullptr},
    {.tag = "SC_IGNORE", .handler = nullptr},
    {.tag = "SC_IGNOREALL", .handler = nullptr},
    {.tag = "SC_CHANGE", .handler = nullptr},
    {.tag = "SC_CHANGEALL", .handler = nullptr},
    {.tag = "SC_ADD", .handler = nullptr},
    {.tag = "SC_REMOVE", .handler = nullptr},
    {.tag = "SC_HELP", .handler = nullptr},
    {.tag = "SC_GOTO", .handler = nullptr},
    {.tag = "SC_CLOSE", .handler = nullptr},
    {.tag = "SC_SLIDE_OR_PRES", .handler = nullptr},
    // Vector drawing editor dialogs (editor subsystem)
    {.tag = "A_CONFIRM_APPLY", .handler = nullptr},
    {.tag = "A_CONFIRM_HELP", .handler = nullptr},
    {.tag = "BLEND_CONFIRM_APPLY", .handler = nullptr},
    {.tag = "BLEND_CONFIRM_HELP", .handler = nullptr},
    {.tag = "LE_HOLLOWARROW", .handler = nullptr},
    {.tag = "LE_SMALLHOLLOWARROW", .handler = nullptr},
    {.tag = "LE_ARROW", .handler = nullptr},
    {.tag = "LE_SOLIDARROW", .handler = nullptr},
    {.tag = "LE_SMALLSOLIDARROW", .handler = nullptr},
    {.tag = "LE_BLOCK", .handler = nullptr},
    {.tag = "LE_FIRSTENDING", .handler = nullptr},
    {.tag = "LE_LASTENDING", .handler = nullptr},
    {.tag = "LE_BOTHENDINGS", .handler = nullptr},
    {.tag = "LE_NONE", .handler = nullptr},
    {.tag = "LE_JOINROUNDED", .handler = nullptr},
    {.tag = "LE_JOINMITRED", .handler = nullptr},
    {.tag = "LE_JOINBEVELED", .handler = nullptr},
    {.tag = "LS_HAIRLINE", .handler = nullptr},
    {.tag = "LS_ONEPOINT", .handler = nullptr},
    {.tag = "LS_TWOPOINT", .handler = nullptr},
    {.tag = "LS_FOURPOINT", .handler = nullptr},
    {.tag = "LS_SIXPOINT", .handler = nullptr},
    {.tag = "LS_TENPOINT", .handler = nullptr},
    {.tag = "LS_OTHER", .handler = nullptr},
    {.tag = "LS_SOLIDLINE", .handler = nullptr},
    {.tag = "LS_DASHLINE", .handler = nullptr},
    {.tag = "LS_DOTLINE", .handler = nullptr},
    {.tag = "LS_DASHDOTLINE", .handler = nullptr},
    {.tag = "LS_ATTR_COLOR", .handler = nullptr},
    {.tag = "EDIT_COLOR", .handler = nullptr},
    {.tag = "LINE_TOOLS", .handler = nullptr},
    {.tag = "ATTRIB_PALETTE", .handler = nullptr},
    {.tag = "C_MB_DRW_FILL", .handler = nullptr},
    {.tag = "C_MB_DRW_ALGN", .handler = nullptr},
    {.tag = "C_MB_DRW_SHER", .handler = nullptr},
    {.tag = "C_MB_DRW_ROTA", .handler = nullptr},
    {.tag = "C_MB_DRW_BLND", .handler = nullptr},
    {.tag = "C_MB_DRW_SHAD", .handler = nullptr},
    {.tag = "TD_MIX_BUTTON", .handler = nullptr},
    {.tag = "TD_PAL_STYLE", .handler = nullptr},
    {.tag = "TD_PAL_CUSTOM", .handler = nullptr},
    {.tag = "TD_PAL_QUICK", .handler = nullptr},
    {.tag = "TD_PAL_NONE", .handler = nullptr},
    {.tag = "COLOR_PAL_NONE", .handler = nullptr},
    {.tag = "COLOR_PAL_QUICK", .handler = nullptr},
    {.tag = "COLOR_PAL_STYLE", .handler = nullptr},
    {.tag = "COLOR_PAL_CUSTOM", .handler = nullptr},
    {.tag = "SD_HORIZ_PAL", .handler = nullptr},
    {.tag = "SD_VERT_PAL", .handler = nullptr},
    {.tag = "SD_MOV_UP_PAL", .handler = nullptr},
    {.tag = "SD_MOV_DOWN_PAL", .handler = nullptr},
    {.tag = "SD_MOV_LEFT_PAL", .handler = nullptr},
    {.tag = "SD_MOV_RIGHT_PAL", .handler = nullptr},
    {.tag = "SD_COLOR", .handler = nullptr},
    {.tag = "RO_CONFIRM_APPLY", .handler = nullptr},
    {.tag = "FI_EDIT_IMAGE", .handler = nullptr},
    {.tag = "GRIDSGUIDES_APPLY", .handler = nullptr},
    {.tag = "GRIDSGUIDES_HELP", .handler = nullptr},
    {.tag = "GRIDS_GUIDES", .handler = nullptr},
    {.tag = "SHOW_GRID", .handler = nullptr},
    {.tag = "HIDE_GRID", .handler = nullptr},
    {.tag = "SNAP_TO_GRID", .handler = nullptr},
    {.tag = "SHOW_GUIDE", .handler = nullptr},
    {.tag = "HIDE_GUIDE", .handler = nullptr},
    {.tag = "SNAP_TO_GUIDE", .handler = nullptr},
    {.tag = "LOCK_GUIDE", .handler = nullptr},
    // Charts, tables and datasheet (chart subsystem)
    {.tag = "NEWTABLE_CONFIRM_APPLY", .handler = nullptr},
    {.tag = "TABLE_OPTIONS", .handler = nullptr},
    {.tag = "C_MB_CHR_LGND", .handler = nullptr},
    {.tag = "C_MB_CHR_ADDC", .handler = nullptr},
    {.tag = "C_MB_CHR_ADDC", .handler = nullptr},
    {.tag = "ADD_CHART", .handler = nullptr},
    {.tag = "ADD_BAR", .handler = nullptr},
    {.tag = "ADD_SCATTER", .handler = nullptr},
    {.tag = "ADD_LINE", .handler = nullptr},
    {.tag = "ADD_AREA", .handler = nullptr},
    {.tag = "ADD_PIE", .handler = nullptr},
    {.tag = "ADD_SPIDER", .handler = nullptr},
    {.tag = "ADD_HILO", .handler = nullptr},
    {.tag = "ADD_TABLE", .handler = nullptr},
    {.tag = "C_SC_ADDCHART", .handler = nullptr},
    {.tag = "DS_CONFIRM_APPLY", .handler = nullptr},
    {.tag = "DS_FILE_CLOS", .handler = nullptr},
    {.tag = "DS_FILE_IMP", .handler = nullptr},
    {.tag = "IMP_UP", .handler = nullptr},
    {.tag = "IMP_DOWN", .handler = nullptr},
    {.tag = "IMP_HOME", .handler = nullptr},
    {.tag = "IMP_OPTIONS", .handler = nullptr},
    {.tag = "IMPORT_DATA_APPLY", .handler = nullptr},
    {.tag = "IMPORT_DATA_HELP", .handler = nullptr},
    {.tag = "TEXT_OPTIONS_APPLY", .handler = nullptr},
    {.tag = "PIE_STYLE", .handler = nullptr},
    {.tag = "PIE_LINK_BUTTON", .handler = nullptr},
    {.tag = "SLICE_OPTIONS", .handler = nullptr},
    {.tag = "XY_STYLE", .handler = nullptr},
    {.tag = "XY_SERIES_LABEL", .handler = nullptr},
    {.tag = "XY_SERIES", .handler = nullptr},
    {.tag = "AXIS_SCALING", .handler = nullptr},
    {.tag = "AXIS_LABELS", .handler = nullptr},
    {.tag = "AXIS_TICKS", .handler = nullptr},
    {.tag = "XY_PLOTFRAME", .handler = nullptr},
    {.tag = "TABLE_CHART_TITLES", .handler = nullptr},
    {.tag = "TABLE_CHART_GRIDS", .handler = nullptr},
    {.tag = "TABLE_CHART_SHRINK", .handler = nullptr},
    {.tag = "TABLE_CHART_LEFT_JUST", .handler = nullptr},
    {.tag = "TABLE_CHART_CENTER_JUST", .handler = nullptr},
    {.tag = "TABLE_CHART_RIGHT_JUST", .handler = nullptr},
    {.tag = "TABLE_CHART_FULL_JUST", .handler = nullptr},
    {.tag = "TABLE_CHART_TOP_ALIGN", .handler = nullptr},
    {.tag = "TABLE_CHART_CENTER_ALIGN", .handler = nullptr},
    {.tag = "TABLE_CHART_BOTTOM_ALIGN", .handler = nullptr},
    {.tag = nullptr, .handler = nullptr},
};

// ---- the command space ---------------------------------------------------------

struct CommandState {
    // Equals the index of this element in s_states and serves as the index into s_handlers and
    // s_row_tags. It is written once, at registration, and stays fixed when the handler is
    // exchanged.
    int selector;             // the bound row
    // Starts as 1 for a row with a handler and 0 for one without. It is kept apart from the
    // handler so that a command can be switched off and on again without losing its binding; a
    // command runs only when both the flag and the handler allow it.
    int enabled;
    // The on/off mark of a toggle command, held as 0 or 1. cmd_ApplyToMenu shows it on the menu
    // entry; command_dispatch does not look at it, so it has no influence on whether a command
    // runs.
    int state;
};

// Also serves as the sign that registration has happened: while it is null, state_of finds nothing
// and cmd_Available answers 0. The values point into the storage of s_states and are not separate
// allocations.
static GlxHash* s_space = nullptr;        // tag -> CommandState*
// Must keep its size after registration. The hash holds the addresses of its elements, and a push
// or resize could move them and leave every stored pointer dangling.
static std::vector<CommandState>* s_states = nullptr;
// The live bindings. They begin as a copy of the table, which is constant, and cmd_SetHandler
// writes here; code that wants to know what a command does now must read this vector and not
// command_table.
static std::vector<CommandHandler>* s_handlers = nullptr;   // by row
// Keeps each row's tag in interned form, so that cmd_ApplyToMenu can compare tags directly without
// interning the table's strings again for every menu.
static std::vector<GlxTag>* s_row_tags = nullptr;           // by row, interned once
// Nesting depth of cmd_Suspend calls. Dispatch resumes when it is back at 0, so two suspends need
// two resumes.
static int s_suspend = 0;

// Builds the command space from the table. The vectors are allocated at full size before the loop
// because the hash takes pointers to their elements, and they are kept for the life of the
// program: nothing here releases them.
void command_table_register() {
    // A second call returns at once. Without this test it would build new vectors from the table
    // and drop every handler installed since through cmd_SetHandler, along with the enabled flags
    // and states.
    if (s_space) return;
    s_space = glx_HashCreate(nullptr);
    s_states = new std::vector<CommandState>(CMD_TABLE_ROWS);
    s_handlers = new std::vector<CommandHandler>(CMD_TABLE_ROWS);
    s_row_tags = new std::vector<GlxTag>(CMD_TABLE_ROWS);
    // Stops at the null tag and not at a count, so a table with fewer rows than CMD_TABLE_ROWS
    // also works: the unused elements are zeroed by the language and the first of them ends the
    // loop.
    for (int row = 0; command_table[row].tag; row++) {
        (*s_handlers)[row] = command_table[row].handler;
        // Every row gets a state, including an earlier row of a repeated tag. Such a row stays in
        // the vectors but no tag leads to it; for the three C_SC4 rows only the state of the third
        // can be reached.
        CommandState* st = &(*s_states)[row];
        st->selector = row;
        st->enabled = command_table[row].handler != nullptr;
        st->state = 0;
        // A later row with the same tag replaces the earlier binding.
        (*s_row_tags)[row] = glx_InternTag(command_table[row].tag);
        // The address of the vector's element is stored, so later changes made through state_of
        // are seen by every lookup of the tag.
        glx_HashStore(s_space, (*s_row_tags)[row], st);
    }
    // Installed last, when the rows are complete, so that a command arriving through the hook
    // finds a filled table. The hook's data pointer is null, and command_dispatch ignores its last
    // parameter.
    glx_SetGlobalCommandHook(command_dispatch, nullptr);
}

// The single way from a tag to its row, used by the setters, the queries and the dispatcher. Null
// stands for three cases alike: nothing registered yet, a null tag, or a tag the table does not
// contain. Callers must test the result before using it.
static CommandState* state_of(GlxTag tag) {
    if (!s_space || !tag) return nullptr;
    return static_cast<CommandState*>(glx_HashFind(s_space, tag));
}

// Gives the table row bound to a tag, or -1 when there is none. For a repeated tag it is the last
// of its rows, since that one owns the hash entry.
int cmd_Selector(GlxTag tag) {
    CommandState* st = state_of(tag);
    return st ? st->selector : -1;
}

// Asks only whether a handler is bound and ignores the enabled flag, so a command switched off
// through cmd_SetState still counts as available here. cmd_Available is the stricter question: it
// tests the flag as well and also knows the extra commands.
int cmd_IsAvailable(const char* tag) {
    CommandState* st = state_of(glx_TagLookup(tag));
    return st && (*s_handlers)[st->selector] != nullptr;
}

// Exchanges the live handler of a table command and returns the previous one, so that a caller can
// chain to it or put it back. Null is returned both for an unknown tag and for a row that had no
// handler, so the result does not tell whether the exchange took place; cmd_Selector does. Tags
// outside the table are not added here, that is the work of cmd_RegisterExtra.
CommandHandler cmd_SetHandler(const char* tag, CommandHandler handler) {
    CommandState* st = state_of(glx_InternTag(tag));
    if (!st) return nullptr;
    CommandHandler old = (*s_handlers)[st->selector];
    (*s_handlers)[st->selector] = handler;
    // The flag follows the new handler, which overrides an earlier cmd_SetState: a command that
    // was switched off becomes enabled again when it receives a handler. A caller that wants it to
    // stay off must switch it off after this call. Controls and menus already on the screen change
    // when cmd_ApplyToWindow or cmd_ApplyToMenu is next run on them.
    st->enabled = handler != nullptr;
    return old;
}

// While the count is above 0, command_dispatch swallows every command that reaches it, whether or
// not the table knows the tag. Each call needs its own cmd_Resume.
void cmd_Suspend() { s_suspend++; }
void cmd_Resume() {
    // The count stops at 0. A resume without a suspend would otherwise take it to -1, and the next
    // suspend would bring it only to 0 and hold nothing back.
    if (s_suspend > 0) s_suspend--;
}
int cmd_SuspendCount() { return s_suspend; }

// Changes one attribute of a table command; an unknown tag or attribute is ignored. Only the
// stored value changes here, and the widgets follow at the next cmd_ApplyToWindow or
// cmd_ApplyToMenu.
void cmd_SetState(int attribute, const char* tag, int value) {
    CommandState* st = state_of(glx_InternTag(tag));
    if (!st) return;
    // Any nonzero value is stored as 1. Setting the flag on a row whose handler is null does not
    // make the command run, because the dispatcher and the availability tests look at the handler
    // too.
    if (attribute == CMD_ATTR_ENABLED) st->enabled = value != 0;
    else if (attribute == CMD_ATTR_STATE) st->state = value != 0;
}

// Returns 0 or 1, or -1 for a tag without a row, so the result must not be used as a plain truth
// value: -1 would read as true.
int cmd_GetState(int attribute, const char* tag) {
    CommandState* st = state_of(glx_TagLookup(tag));
    if (!st) return -1;
    // Every attribute other than CMD_ATTR_ENABLED is answered with the toggle state. For the
    // enabled attribute this is the bare flag, which can be 1 while no handler is bound.
    return attribute == CMD_ATTR_ENABLED ? st->enabled : st->state;
}

// Commands that have no row in the table. They carry no enabled flag and no toggle state: being
// present in this hash is what makes them available. The handlers are stored as void pointers and
// cast back to CommandHandler before they are called.
static GlxHash* s_extra = nullptr;          // tag -> CommandHandler

// Tells whether a command may be offered to the user. For C_MB_FIL_SAVE, which the table binds to
// app_CmdSave, the answer is 1 after registration and becomes 0 once cmd_SetState clears its
// enabled flag. Before registration it is 0 for every tag, extra commands included.
int cmd_Available(GlxTag tag) {
    if (!tag || !s_space) return 0;
    // A table row decides alone. When the row is disabled or has no handler, the extra commands
    // are not asked, which matches the order of lookup in command_dispatch.
    if (CommandState* st = state_of(tag)) return st->enabled && (*s_handlers)[st->selector] != nullptr;
    return s_extra && glx_HashContains(s_extra, tag) ? 1 : 0;
}

// The tool bars' controls and palettes of a presentation window.  ORDER:
// none.
static const char* const s_window_controls[] = {
    "FONT_SIZE", "BOLD_TEXT", "ITALICS_TEXT", "UNDERLINE_TEXT", "JUSTIFICATION", "EFF_SLIDE_TIME",
    "EFF_DRAW_EFFECT", "EFF_ERASE_EFFECT", "C_MAGNIFY", "E_GOTO", "E_NX", "E_PV",
};
// These are judged cell by cell, since each cell carries a command of its own. The palette's own
// tag would say little: apart from E_TB_COLORS, the names listed here are bound in the table to
// cmd_MomentaryPalette and so count as available even when none of their cells does anything.
static const char* const s_window_palettes[] = {
    "C_SC2", "C_OBJECT_PALETTE", "C_SC8", "E_TB_COLORS", "P_LINK_AT_S_OR_E", "P_SHOW_S_AND_F",
    "C_SC5",
};

// Brings the tool bars of one window into line with the command space. It takes a snapshot, so it
// has to be run again after handlers or enabled flags change. Names that the window does not
// contain are skipped, which lets one pair of lists serve windows with different tool bars.
void cmd_ApplyToWindow(GlxDialog* window) {
    if (!window) return;
    for (const char* name : s_window_controls) {
        GlxDialogItem* it = glx_DialogFindItemNamed(window, name);
        if (!it) continue;
        // An item that already names a command is judged by it; otherwise its own tag is taken as
        // the command. A BOLD_TEXT button without a command is thus looked up as BOLD_TEXT, whose
        // table row starts without a handler, and stays disabled until one is set.
        GlxTag tag = it->command ? it->command : it->object.tag;
        if (cmd_Available(tag)) {
            // Needed for the items that had no command and were matched by their tag. For an item
            // that had one, this writes back the same value.
            it->command = tag;            // a change runs it
            glx_ItemEnable(it);
        } else {
            // The command field is left as it was, so a later pass can work out the same tag and
            // enable the item again once a handler exists.
            glx_ItemDisable(it);
        }
    }
    for (const char* name : s_window_palettes) {
        GlxDialogItem* pal = glx_DialogFindItemNamed(window, name);
        // The cell functions below are meant for palettes, so an item that bears a listed name but
        // belongs to another class is passed over.
        if (!pal || !glx_ObjectIsA(&pal->object, glx_PaletteClass)) continue;
        for (int r = 0; r < glx_PaletteRows(pal); r++)
            for (int c = 0; c < glx_PaletteColumns(pal); c++) {
                GlxTag cell = glx_PaletteItemGetTag(pal, r, c);
                // Cells without a tag have no command to look up and keep their present state. The
                // others are set in both directions, so a cell disabled by an earlier pass comes
                // back when its command becomes available.
                if (cell) glx_PaletteItemEnable(pal, r, c, cmd_Available(cell) != 0);
            }
    }
}

// Enables or disables the entries of a menu whose commands have a table row. Entries with other
// tags, extra commands among them, are left as they are. Like cmd_ApplyToWindow it works on the
// state of the moment and has to be repeated after a change.
void cmd_ApplyToMenu(GlxMenu* menu) {
    if (!menu || !s_space) return;
    // The menu's commands, walked once, rather than a search of the menu
    // for every row of the table.
    std::vector<GlxTag> tags((size_t)std::max(glx_MenuCommands(menu, nullptr, 0), 0));
    // The call above, with no buffer, only asked for the number of commands; this one fills the
    // vector of that size. A negative count was raised to 0 there, because converted to size_t it
    // would have become an enormous length.
    glx_MenuCommands(menu, tags.data(), (int)tags.size());
    for (GlxTag tag : tags) {
        CommandState* st = state_of(tag);
        // Tags outside the table end here. The range test keeps the index used on the next line,
        // and the handler lookup after it, inside the vectors, which all have the same length.
        if (!st || st->selector < 0 || (size_t)st->selector >= s_row_tags->size()) continue;
        if ((*s_row_tags)[(size_t)st->selector] != tag) continue;   // only the binding row
        // The same condition that cmd_Available applies to a table row, so an entry appears
        // enabled exactly when command_dispatch would run its handler outside a suspension.
        glx_MenuEnableEntry(menu, tag, st->enabled && (*s_handlers)[st->selector] != nullptr);
        // Only a state of 1 is carried over to the menu; with 0 the entry's toggle is not touched.
        if (st->state) glx_MenuSetEntryToggle(menu, tag, true);
    }
}


// Binds a command the table has no row for; registering the same tag again stores the new handler
// under it. A tag that does have a row gains nothing from this, because both command_dispatch and
// cmd_Available ask the table first; use cmd_SetHandler for those.
void cmd_RegisterExtra(const char* tag, CommandHandler handler) {
    // Created on first use, so extras may be registered before command_table_register has run.
    // They take effect once the hook is installed.
    if (!s_extra) s_extra = glx_HashCreate(nullptr);
    glx_HashStore(s_extra, glx_InternTag(tag), reinterpret_cast<void*>(handler));
}

// The global hook through which the toolkit's commands arrive. It returns 0 only for a tag that
// neither the table nor the extras know; 1 means the command was dealt with, which includes
// commands that were suspended, disabled or without a handler. C_MB_FIL_EXPT_HTML, for example,
// starts with a null handler, so until one is set it returns 1 and nothing runs.
int command_dispatch(GlxObject* target, GlxTag command, void* data, void*) {
    // Tested before the lookup, so during a suspension even foreign tags are answered with 1 and
    // are not reported as unknown.
    if (s_suspend > 0) return 1;
    CommandState* st = state_of(command);
    CommandHandler h = nullptr;
    if (st) {
        h = (*s_handlers)[st->selector];
        // A disabled row is treated like one without a handler. The flag must be tested here as
        // well as on the widgets, since a command can still arrive when its control was never
        // greyed, for example because no apply pass has run since the change.
        if (!st->enabled) h = nullptr;
    } else if (s_extra && glx_HashContains(s_extra, command)) {
        // Presence is tested separately from the value, so a tag registered with a null handler is
        // still known and ends in the return of 1 below.
        h = reinterpret_cast<CommandHandler>(glx_HashFind(s_extra, command));
    } else {
        return 0;                                // not one of ours
    }
    if (!h) return 1;
    // Zeroed first, so item and window stay null when the command comes from neither a dialog item
    // nor a dialog. Handlers have to allow for that. The context lives on the stack and is valid
    // only during the call.
    CommandContext ctx{};
    ctx.command = command;
    ctx.target = target;
    ctx.data = data;
    if (target && glx_ObjectIsA(target, glx_DialogItemClass)) {
        ctx.item = reinterpret_cast<GlxDialogItem*>(target);
        // Gives the handler the window the control sits in, which lets it act on that window's
        // presentation and not merely on the current one.
        ctx.window = ctx.item->dialog;
        // A cell's own command from a momentary palette: the palette lets
        // go of the cell first (the command may change the window).
        if (glx_ObjectIsA(target, glx_PaletteClass) && command != target->tag)
            if (CommandState* own = state_of(target->tag))
                if ((*s_handlers)[own->selector] == cmd_MomentaryPalette)
                    glx_PaletteClearSelection(ctx.item);
    } else if (target && glx_ObjectIsA(target, glx_DialogClass)) {
        // The dialog itself raised the command, so there is a window but no item.
        ctx.window = reinterpret_cast<GlxDialog*>(target);
    }
    // A command that fails with an exception leaves the program in an
    // unknown state: the fatal road tells the user and offers to save.
    if (std::getenv("ZEB_NO_GALAXY_HANDLER")) {
        // Whenever the variable is set, even to an empty string, the handler runs outside the try
        // block and an exception travels on to the caller. That is useful under a debugger, where
        // the stack at the throw would otherwise be lost to the handler below.
        h(&ctx);
        return 1;
    }
    // Only the two exception types named below are caught; anything else thrown by a handler
    // passes through to the caller.
    try {
        h(&ctx);
    } catch (const GlxException& e) {
        // The tag and the message are traced before FatalError is called, so the cause is on
        // record whatever the fatal road does next.
        dbg_print("kavaleer: command %s raised: %s\n", glx_TagName(command), e.message().c_str());
        FatalError(APP_FATAL_EXCEPTION);
    } catch (const std::exception& e) {
        // Library exceptions such as std::bad_alloc or std::out_of_range take the same road, with
        // the text from what().
        dbg_print("kavaleer: command %s raised: %s\n", glx_TagName(command), e.what());
        FatalError(APP_FATAL_EXCEPTION);
    }
    // A command that failed still counts as handled if FatalError returns, so it is not offered on
    // as an unknown one.
    return 1;
}

// Has a second role as a marker: command_dispatch compares a palette's bound handler with this
// function's address to decide whether to release the pressed cell before running the cell's own
// command. Binding another handler to the palette's tag through cmd_SetHandler therefore ends that
// release too.
void cmd_MomentaryPalette(CommandContext* ctx) {
    // The palette's own code carries out the action; here the pressed cell
    // is deselected so that it does not stay down.
    GlxDialogItem* palette = ctx->item;
    // When the command did not come from a dialog item, the palette is looked up in the window by
    // the command's tag, which works for palettes whose command is their own tag. With neither
    // item nor window nothing is done.
    if (!palette && ctx->window) palette = glx_DialogFindItem(ctx->window, ctx->command);
    if (palette && glx_ObjectIsA(&palette->object, glx_PaletteClass))
        glx_PaletteClearSelection(palette);
}
