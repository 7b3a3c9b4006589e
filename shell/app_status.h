// app_status.h - the status bars of a presentation's windows, the Stop
// button and the input filters of transfers and of the event flush.
//
// Every document window carries STATUS_BAR with the text TEXT_STATUS_AREA,
// the progress bar TEXT_STATUS_P_AREA laid over its left part, the text
// field TEXT_INPUT_AREA and LINK_STATUS_AREA with the one-cell palette
// STOP_STATUS_BUTTON.  At most one of the shell's input filters is
// installed at a time: a transfer's Stop filter (only the Stop button
// reacts) or the flush filter (input is swallowed while queued events are
// handled).
#pragma once
#include "kit/glx_string.h"

struct Presentation;
struct GlxDialog;

void app_WindowStatusText(Presentation* pres, GlxDialog* window, const GlxChar* text);
void app_StatusText(Presentation* pres, const GlxChar* text);
// Percent clamped to 0..100; 0 hides the bar.
void app_WindowStatusProgress(Presentation* pres, GlxDialog* window, int percent);
void app_StatusProgress(Presentation* pres, int percent);
// The width the progress bar gets for a percentage of a text area width.
int  app_ProgressWidth(int percent, int area_width);
// Puts the status line back to its resting text now (delay <= 0) or after
// delay seconds; a pending revert of another presentation is done at once.
void app_StatusRevert(Presentation* pres, int delay);
Presentation* app_StatusRevertTarget();
// A presentation going away: a revert pending for it is dropped.
void app_StatusForget(Presentation* pres);
void app_StatusClear(Presentation* pres);
// A status text of the document layer (an open's or a save's progress):
// shown in the current presentation's windows and reverted four seconds
// after, or as soon as another presentation becomes current.
void app_DocumentStatusText(const GlxChar* text);
// The same for the viewer's control panel only (nothing without one).
// The viewer's control panel of a shown presentation (the slide show's, when
// it is built), or null.
GlxDialog* app_ViewerPanelOf(Presentation* pres);
void app_ViewerStatusText(Presentation* pres, const GlxChar* text);
void app_ViewerStatusProgress(Presentation* pres, int percent);
void app_ViewerStatusRevert(Presentation* pres, int delay);
void app_ViewerStatusClear(Presentation* pres);

// The text field TEXT_INPUT_AREA in which the user types a path or link:
// hidden until used; on its default action the typed text is opened.
// A click on the status line shows the field, its text selected, to take a
// path or address.
void app_InputAreaShow(GlxDialog* window);
void app_InputAreaArm(Presentation* pres, GlxDialog* window);
// What the field does with a typed text: a "mailto:" address goes to the
// mail road (which asks for the message); a path or URL is opened (a
// relative name resolved against the current presentation's document, a
// local path as a "file:///" URL); 1 when something was opened or mailed.
int  app_InputAreaOpen(const GlxChar* text);

// What the status line borrows from the views and the show; each slot is
// optional (a setter fills only the slots it names).
struct StatusLinkHooks {
    // The resting text of a presentation's windows: the description of the
    // current link (the one being edited, else the single selected
    // object's), as the link status shows it; new string or null (blank).
    GlxChar* (*resting_text)(Presentation* pres);
    // A typed name resolved against the presentation's document (new
    // string).  Unset: against the preferences' document folder.
    GlxChar* (*resolve)(Presentation* pres, const GlxChar* typed);
    // The mail road of the show: 1 when mailed.
    int (*mail_to)(Presentation* pres, const GlxChar* address);
    // What is typed into the viewer's field, followed as a link in the
    // viewer.  Unset: the viewer's field does nothing.
    void (*follow_in_viewer)(const GlxChar* text);
    // A presentation window is about to be destroyed: what its link status
    // keeps of the link it shows is freed.
    void (*forget)(GlxDialog* window);
};
void app_StatusSetLinkHooks(const StatusLinkHooks* hooks);
// Frees what a window's link status keeps (before the window goes).
void app_StatusLinkForget(GlxDialog* window);

void app_TransferBegin(Presentation* pres);
void app_TransferEnd(Presentation* pres);
int  app_TransferActive(Presentation* pres);
int  app_StopRequested();
int  app_StopRequestedFor(Presentation* pres);
void app_StopReset(Presentation* pres = nullptr);
void app_StopPress();              // what the Stop button does
// The program is quitting: every transfer stops (the current one at its
// next look at Stop, later ones at once) and start-up opens nothing more.
void app_StopAll();
int  app_Quitting();

// Puts the kit's previous input filter back when one of the shell's
// filters is installed (FatalError calls it so its dialogs get input).
void app_InputFilterRestore();
void app_InputFilterPush();
void app_InputFilterPop();
