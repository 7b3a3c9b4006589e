// ds_dialog.h - the datasheet window on the screen: the dialog
// "DS_CONFIRM" of "datsheet.vr" with its grid (a kit list view), edit
// field and position line, bound to one datasheet at a time.
#pragma once
#include "chart/datasheet/ds_window.h"

struct GlxConfirm;

// Makes a datasheet when *sheet is null (over store, or a new empty one),
// else resets its cursor and selection to (1, 1); fills the sample data
// when asked; binds the window to it (made on first use) and shows it when
// asked.  0, or 1 when memory runs out (the window is then not bound).
// Without the resource file the datasheet is made and bound all the same,
// with no dialog.
int ds_OpenDatasheet(Datasheet** sheet, CellStore* store, uint32_t kind, int fill_sample, int show);
// The window's parts (tests, the commands of the window).
GlxConfirm* ds_DialogConfirm();
DsWindow*   ds_DialogWindow();
// Shows the position line and the edit field of the current cell.
void ds_ShowPosition();
// The window lets go of a datasheet about to be freed.
void ds_DialogForget(Datasheet* sheet);
// Takes the window down and frees it (the shut-down list calls it).
void ds_DialogDestroy();
