// app_prefdlg.h - the preferences dialog (P_CONFIRM of "pref.vr"): edits
// the working copy of the preferences, puts it in force with Apply (event
// category 23), saves applied values to the preference file, resets from
// the values in force.
#pragma once
#include <cstdint>
#include "shell/app_cmd.h"

struct GlxDialog;
void pref_DialogOpen();
void pref_DialogBuild();
int  pref_DialogApply();     // 1 when put in force
int  pref_DialogSave();      // 1 when written
void pref_DialogReset();
int  pref_DialogConfirmed();
GlxDialog* pref_Dialog();
int  pref_AppliedSwitch();

void pref_CmdOpen(CommandContext* c);
void pref_CmdApply(CommandContext* c);
void pref_CmdReset(CommandContext* c);
void pref_CmdSave(CommandContext* c);
void pref_CmdMorph(CommandContext* c);
void pref_CmdToggle(CommandContext* c);
void pref_CmdThumbnails(CommandContext* c);
void pref_CmdPeriod(CommandContext* c);
void pref_CmdUnits(CommandContext* c);
void pref_CmdFont(CommandContext* c);
void pref_CmdSize(CommandContext* c);
// The period choice for a period: the first of 60, 300, 600, 1800, 3600
// not below it (the last above 3600).
int  pref_PeriodChoice(int seconds);
struct GlxDialogItem;
// The size typed in a size item: 0 and the size, or -1 after TEXTATT1001
// (not a number) or TEXTATT1000 (outside 1..PREF_FONT_SIZE_MAX).
int  pref_ReadSize(GlxDialogItem* item, int32_t* size);
