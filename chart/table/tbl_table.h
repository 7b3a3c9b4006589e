// tbl_table.h - table charts: a grid of text cells in a frame, with lines
// between rows and columns, a border and the chart's title, subtitle and
// footnote.  The record (`TableChart`, the body of a `SceneChart` of kind
// 9), its part objects in the scene's drawing, their layout, the record
// in presentation files, the editing of a placed table through its part
// observers, the commands, the table page and the new-table dialog.
//
// Ownership:
//  - The SceneChart owns its TableChart (tbl_Destroy frees it, once).
//  - The table owns its arrays and its cell texts; the cell text objects
//    only show the texts (their text is not owned, option 0x20), the title
//    objects show the chart's own title texts.
//  - The part objects are the members of the chart object (kind 400) and
//    belong to it: destroying the chart object destroys them.  Only the
//    chart object is listed in the scene's drawing; a placed table's parts
//    are drawn, hit and edited as the chart object's members (the drawing
//    file lists every object once).
//  - Title objects and lines that are hidden live in the title undo
//    record until it is dropped (then destroyed) or redone.
#pragma once
#include <cstdint>

struct DrawObject;
struct QxdrStream;
struct Scene;
struct SceneChart;
struct TextRecord;
struct TextView;
struct GlxInputEvent;
struct Vrect;
struct Presentation;
struct UndoJournal;

// Table flags.
enum : uint32_t {
    TBL_SHRINK = 0x1,
    TBL_TITLE = 0x2,
    TBL_SUBTITLE = 0x4,
    TBL_FOOTNOTE = 0x8,
    TBL_TITLES = 0xE,
    TBL_RELAYOUT_PENDING = 0x10,
    TBL_PLACED = 0x20,
    TBL_FIXED = 0x40,
    TBL_BORDER = 0x80,
    TBL_ROW_LINES = 0x100,
    TBL_COL_LINES = 0x200,
    TBL_ROW_LINES_FULL = 0x400,
    TBL_COL_LINES_FULL = 0x800,
    TBL_BUSY = 0x1000,
    TBL_OPTION_BITS = 0xF81,
    TBL_NEW_FLAGS = 0xF80,
};

// The largest table the new-table dialog makes, and so the largest that a
// file or a data sheet may give.
enum { TBL_MAX_ROWS = 20, TBL_MAX_COLS = 20 };
// The table record's type code in files.
enum { TBL_TYPE_CODE = 33 };
enum { TBL_EDGE_TOP = 0, TBL_EDGE_BOTTOM = 1, TBL_EDGE_LEFT = 2, TBL_EDGE_RIGHT = 3 };

struct TableChart {
    uint16_t rows, cols;
    uint32_t flags;
    int32_t justification;      // 0 left, 1 right, 2 centre, 3 full
    int32_t valign;             // 0 top, 1 bottom, 2 centre
    TextRecord** cellTexts;     // rows x cols, row-major, owned with the texts
    float width, height, x, y;
    float innerWidth, innerHeight, innerX, innerY;
    float* colWidths;           // cols
    float* rowHeights;          // rows
    float titleHeights[3];      // title, subtitle, footnote; 0: measure when shown
    float* colGaps;             // cols - 1
    float* rowGaps;             // rows - 1
    float titleGaps[3];
    DrawObject** cellObjects;   // rows x cols
    DrawObject** colLines;      // cols - 1
    DrawObject** rowLines;      // rows - 1
    DrawObject* container;
    DrawObject* titleObjects[3];
    DrawObject* titleLines[3];
    DrawObject* edges[4];
    float edgeWidths[4];
    int16_t editCol, editRow;
    float editRowHeight, editColWidth;
};

// ---- the model (tbl_model.cpp) -------------------------------------------------------------
TableChart* tbl_New();
// The presentation model's constructor slot (the chart is not used).
TableChart* tbl_NewFor(SceneChart* chart);
// Frees the record, its arrays and its cell texts exactly once; destroys
// the chart object (and so the parts) when the chart still has it.
void tbl_Destroy(SceneChart* chart);
TableChart* tbl_Of(const SceneChart* chart);   // the table of a kind-9 chart, else null
TextRecord* tbl_NewCellText(TableChart* t);
DrawObject* tbl_NewCellObject(SceneChart* chart, Scene* scene, TextRecord* text);
DrawObject* tbl_NewTitleObject(SceneChart* chart, Scene* scene, TextRecord* text);
DrawObject* tbl_NewRowLine(SceneChart* chart, Scene* scene, int is_edge);
DrawObject* tbl_NewColumnLine(SceneChart* chart, Scene* scene, int is_edge);
// 0, or -1 when the parts could not be made (nothing is placed then).
int tbl_PlaceInScene(SceneChart* chart, Scene* scene);
int tbl_RemoveFromScene(SceneChart* chart, Scene* scene);
// After reading: the placed flag from the argument, the parts' locks and
// the observers.  Parts that are not members of the chart object (only a
// damaged file makes them) are dropped from the table first.
void tbl_RegisterObservers(SceneChart* chart, int placed);
// The text of a chart's title k (0 title, 1 subtitle, 2 footnote).
TextRecord* tbl_TitleText(SceneChart* chart, int k);
// Makes a new part member of the chart object (parent set, group observer).
int tbl_AdoptPart(SceneChart* chart, DrawObject* part);
// Takes a part out of the chart object and destroys it.
void tbl_DropPart(SceneChart* chart, DrawObject* part);

// ---- layout (tbl_layout.cpp) --------------------------------------------------------------
int  tbl_FrameFromContainer(DrawObject* container, TableChart* t);
void tbl_Distribute(TableChart* t, float dh, float dw);
void tbl_SizeEvenly(TableChart* t);
void tbl_Layout(TableChart* t, const float matrix[6]);
void tbl_Relayout(SceneChart* chart, Scene* scene, Presentation* pres, int repaint, int handles_first);
int  tbl_PlaceText(DrawObject* text, float x, float y, float w, float h, const float matrix[6]);
// Refreshes a cell or title and grows its frame to its text when the text
// needs more height than the frame has: 0, or -1.
int  tbl_FitTextFrame(DrawObject* text);
int  tbl_PlaceRowLine(DrawObject* line, float x, float y, float length, const float matrix[6]);
int  tbl_PlaceColumnLine(DrawObject* line, float x, float y, float length, const float matrix[6]);
// 0, or -1 (count above the bound, no memory: the table is as it was).
int  tbl_SetRowCount(SceneChart* chart, Scene* scene, int n);
int  tbl_SetColumnCount(SceneChart* chart, Scene* scene, int n);
// The new-table sizing: counts are clamped to 1..20.  0 or -1.
int  tbl_SetDimensions(SceneChart* chart, int rows, int cols);
// Fills the table from its chart's data sheet (at most 20 x 20 cells of
// its used range, from its first cell).  0, or -1.
int  tbl_FillFromDatasheet(SceneChart* chart);
// The chart object's members back in the parts' order.
void tbl_Restack(SceneChart* chart);
// The chart's scene in the current presentation (or that of its own).
Scene* tbl_SceneOf(SceneChart* chart);
// The drawing a chart's parts live in: its chart object's, else the scene's.
Vrect* tbl_DrawingOf(SceneChart* chart, Scene* scene);

// ---- records (tbl_qxdr.cpp) ----------------------------------------------------------------
int table_qxdr_record(QxdrStream* s, TableChart* t);
int qxdr_table(QxdrStream* s, TableChart** t);

// ---- editing (tbl_edit.cpp) ------------------------------------------------------------------
void tbl_CellObserver(DrawObject* part, void* chart, uint32_t flags, const void* args);
void tbl_TitleObserver(DrawObject* part, void* chart, uint32_t flags, const void* args);
void tbl_RowLineObserver(DrawObject* part, void* chart, uint32_t flags, const void* args);
void tbl_ColumnLineObserver(DrawObject* part, void* chart, uint32_t flags, const void* args);
void tbl_ContainerObserver(DrawObject* part, void* chart, uint32_t flags, const void* args);
void tbl_ChartObjectObserver(DrawObject* part, void* chart, uint32_t flags, const void* args);

struct TableTitlesUndo {
    SceneChart* chart;
    Scene* scene;
    uint32_t mask;
    DrawObject* objects[3];
    DrawObject* lines[3];
};
struct TableOptionsUndo {
    SceneChart* chart;
    uint32_t flags;
    int32_t justification;
    int32_t valign;
};
// Shows and hides the titles as one undo step on the journal (the
// current presentation's when null).  0, or -1.
int  tbl_SetTitles(SceneChart* chart, uint32_t wanted, UndoJournal* journal);
int  tbl_SwapTitles(void* titles_undo);
int  tbl_FreeTitlesUndo(void* titles_undo);
int  tbl_SwapOptions(void* options_undo);
int  tbl_FreeOptionsUndo(void* options_undo);
// Applies options as one undo entry on the journal; 0 or -1.
int  tbl_SetOptions(SceneChart* chart, uint32_t flags, int32_t justification, int32_t valign,
                    UndoJournal* journal);
// Copies a cell's text into the chart's data sheet at (row + 1, column + 1),
// whole (never cut).  0, or -1 without a sheet or memory.
int  tbl_CopyCellToSheet(SceneChart* chart, int row, int col);
// Gives a table chart that has no datasheet one, holding the cells' texts
// (a table made from the tool strip starts without).  0, or -1 when the
// chart is no table or there is no memory.
int  tbl_EnsureDatasheet(SceneChart* chart);
// The cell the key moves the caret to from (row, col): Tab (0xFC09) and
// Shift+Tab in row-major order, Shift+arrows along the row or column,
// wrapping.  1 with the new cell, 0 when the key is not the table's.
int  tbl_KeyTarget(const TableChart* t, int row, int col, int key, int shift, int* new_row, int* new_col);
// Moves the editing from a cell to another (leave the layers, select the
// cell, edit it, caret at 0).  0 or -1.
int  tbl_EditCell(SceneChart* chart, Vrect* drawing, int row, int col);
// The input hook of the text views of cells and titles (the text objects
// the table marks with placeholder word 2): while a cell of the current
// table is edited, Tab, Shift+Tab and Shift+arrows move the editing to
// another cell (1); every other event goes to the view's own input.
int  tbl_KeyFilter(TextView* view, const GlxInputEvent* event);
// A chart that goes forgets the cell being edited.
void tbl_ForgetEditing(SceneChart* chart);
// Index of a cell object in the table, or -1.
int  tbl_CellIndex(const TableChart* t, const DrawObject* cell);

// ---- commands, page and dialog (tbl_cmd.cpp) -------------------------------------------------
// Start-up: the presentation model's table slots, the chart object's
// after-load step, the views' placement of tables, the commands.
void tbl_Init();
// The new-table dialog's values (rows, columns), and its counts checker:
// 0 accepted (the value stored), 1 "TBL1000" (out of range), 2 "TBL1001"
// (not a number), 3 nothing (empty or 0).
int  newtable_Rows();
int  newtable_Cols();
void newtable_SetRows(int n);
void newtable_SetCols(int n);
void newtable_RowsUp();
void newtable_RowsDown();
void newtable_ColsUp();
void newtable_ColsDown();
int  newtable_Commit(int is_rows, const char* text);
// Adds a table of the dialog's size to the presentation's current scene
// (its scene master in master mode); the chart, or null.
SceneChart* tbl_AddTable(Presentation* pres, int rows, int cols);
// The dialog (made on first use from "ntableui.vr"), a count field, and
// the commands ADD_TABLE (the dialog at 2 x 2) and NEWTABLE_CONFIRM_APPLY
// (the new table, or null when a typed count was refused).
struct GlxObject;
struct GlxDialogItem;
GlxObject* newtable_Build();
GlxDialogItem* newtable_Item(int is_rows);
int tbl_CmdAddTable();
SceneChart* tbl_CmdNewTableApply(Presentation* pres);
// The table page's values and their apply (one undo group "Text Chart").
struct TablePageState {
    SceneChart* table;
    uint32_t shown_flags, page_flags;
    int32_t shown_just, page_just, shown_align, page_align;
};
TablePageState* tbl_Page();
void tbl_PageShow(SceneChart* chart);   // follow a chart (null: none)
void tbl_PageApply();
// The page's toggles and choices show the page's values.
void tbl_PageSync();
// A page command by tag, with the pressed item's position (-1: none).
void tbl_PageCommand(const char* tag, int item);
