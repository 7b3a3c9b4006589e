// tool_goto.h - scene navigation of a document window and the go-to
// dialog "GOTO_CONFIRM" ("goto.vr"): a slider over the scene numbers and a
// number field; Apply makes the scene of the typed number current.
//
// The dialog is built on first use and lives to the end of the process;
// while it exists it follows the current presentation and scene (scene
// inserted and removed, current presentation and scene changed).
#pragma once

struct Presentation;
struct GlxConfirm;

// The four navigation commands, on the presentation of the window the
// command came from.  Previous and next do nothing without a current scene
// or at the ends; first and last do nothing without scenes.
void tool_GotoFirst(Presentation* p);
void tool_GotoPrev(Presentation* p);
void tool_GotoNext(Presentation* p);
void tool_GotoLast(Presentation* p);

// "C_MB_PRE_GOTO": builds the dialog on first use, shows it, raises it.
void tool_CmdGotoDialog();
// "GOTO_SLIDER": the number field shows the slider's value.
void tool_GotoSliderMoved();
// "GOTO_CONFIRM_APPLY": goes to the typed number of the current
// presentation.  1 when a scene became (or stayed) current by it, 0 when
// the text is not a number (notice "GOTO1000") or names no scene (the
// current scene is kept: going to 0 or below never leaves a presentation
// without its current scene).
int  tool_GotoApply();
// "GOTO_CONFIRM_HELP".
void tool_GotoHelp();
// The dialog (null before the first go-to command); tests.
GlxConfirm* tool_GotoDialog();
