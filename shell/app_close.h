// app_close.h - closing, saving and quitting: the file commands and the
// rules by which presentations close and the program ends.
#pragma once

struct Presentation;
struct GlxObject;
struct GlxWindow;

int  app_SavePresentation(Presentation* pres);     // 1 saved, 0 not
int  app_CloseAsk(Presentation* pres);             // 1 may close, 0 cancelled
int  app_ClosePresentation(Presentation* pres);
int  app_CloseAllAsk();                            // 1 all closed, 0 cancelled or failed
void app_CloseAndSelectNext(Presentation* pres);
void app_QuitSteps();
void app_QuitConfirm();
void app_RemoveAllAutosaves();
void app_AfterWindowClosed();
int  app_QuitFlag();
// 1 while an Exit waits for a message or modal dialog to be answered.
int  app_ExitPending();
int  app_RevertFlag();
// The save road's clean-up of a scene whose writing failed (called by
// FatalError).
void app_DropFailedSave();

struct CommandContext;
void app_CmdSave(CommandContext* c);
void app_CmdSaveAs(CommandContext* c);
void app_CmdClose(CommandContext* c);
void app_CmdRevert(CommandContext* c);
void app_CmdExit(CommandContext* c);
// A download under way (File > Open of an address) and no message waiting:
// File > Exit's road is taken (the transfer ends first) and 1 is returned.
int app_ExitDuringDownload();
void app_CmdNew(CommandContext* c);
void app_CmdSaveAsReset(CommandContext* c);
int  app_WindowCloseHook(GlxWindow* window, void* data);
void app_AutosaveRearm(int period);
struct GlxWindow;
