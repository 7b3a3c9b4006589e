// ds_dialog.h - the datasheet window on the screen: the dialog
// "DS_CONFIRM" of "datsheet.vr" with its grid (a kit list view), edit
// field and position line, bound to one datasheet at a time, and its
// commands: Apply (DS_CONFIRM_APPLY), Close (DS_FILE_CLOS) and Import
// (DS_FILE_IMP, the import dialog of ds_importdlg.h).
#pragma once
#include "chart/datasheet/ds_window.h"
#include "kit/glx_string.h"

struct GlxConfirm;
struct GlxNotice;
struct SceneChart;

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
// The notice in which the window says why an entry was not stored (null
// before the first one).
GlxNotice*  ds_DialogNotice();
// Shows the position line and the edit field of the current cell, and
// redraws the grid.
void ds_ShowPosition();
// The window shows a datasheet whose cells were replaced again (its
// cursor kept); nothing when it shows another.
void ds_DialogRefresh(Datasheet* sheet);
// The window lets go of a datasheet about to be freed.
void ds_DialogForget(Datasheet* sheet);
// The cells of a sheet as its chart last took them, for the undo of an
// Apply: the window keeps a copy, taken when it first shows the sheet and
// again after each Apply (or undo of one) through DialogSheetApplied;
// DialogAppliedCells hands that copy over (the caller frees it), or null
// when the window keeps none of that sheet.
void ds_DialogSheetApplied(Datasheet* sheet);
CellStore* ds_DialogAppliedCells(Datasheet* sheet);
// Takes the window down and frees it (the shut-down list calls it).
void ds_DialogDestroy();

// The datasheet kind of a chart kind (pie 1, table 2, hi-lo 3, any other 0)
// and whether a chart kind has a datasheet that feeds a graph (column to
// hi-lo: neither bullets, a table nor a graph without a datasheet).
uint32_t ds_KindOfChart(int32_t chart_kind);
int      ds_IsDataChart(int32_t chart_kind);

// What Apply hands the sheet to: the chart engine rebuilds a data chart
// from its datasheet, the table chart copies the datasheet's texts into
// its table.  Each returns 0 or a negative status.  An empty graph slot
// falls back to the presentation model's charts_rebuild of the chart's
// scene; with neither, Apply fails with QXDR_ERR_NO_HOOK.
struct DsApplyHooks {
    int (*rebuild_chart)(SceneChart* chart);
    int (*copy_to_table)(SceneChart* chart);
};
void ds_SetApplyHooks(const DsApplyHooks* hooks);   // null: both empty
const DsApplyHooks* ds_GetApplyHooks();             // the slots in place (never null)

// Where the window's messages of the program go (the shell's notices, by
// tag): "DS2000" when the window's sheet does not settle, after Apply (which
// recalculates the sheet first) and after cells were read in (an import).
// Null: none are shown.
void ds_SetNoticeHook(void (*notice)(const char* tag));

// DS_CONFIRM_APPLY: applies the sheet to the current chart of the current
// presentation.  0 when it was applied; 1 when the current chart is no
// data or table chart (the debug output says so); a negative status when
// the chart engine or the table failed or is not there.
int ds_ApplySheet();
// The window's commands; 1 when the command is one of them.
int ds_DialogCommand(const char* command);

// The text of a tag of a resource file (the tag itself when the file or
// the tag is missing), with a text after it; a new kit string or null.
GlxChar* ds_ResourceText(const char* file, const char* tag, const char* after);
