// ds_sheet.h - the datasheet record of a chart: making and freeing it,
// entering cells, the sample data of new charts, and the store's
// internals that the file reader needs.
#pragma once
#include "chart/datasheet/datasheet.h"

// A new datasheet of a kind over a store (a new empty one when null; the
// datasheet owns it), with the view state of its kind.  Null without memory.
Datasheet* ds_DatasheetNew(uint32_t kind, CellStore* store);
void ds_FreeDatasheet(Datasheet* sheet);                       // null accepted
// The view state of the datasheet's kind, current cell and selection (1, 1).
void ds_DatasheetInitView(Datasheet* sheet);
// Stores a text (value kind DS_TEXT) or a number (DS_NUMBER) as the content
// of the cell at (column, row), keeping the cell's other fields, and
// evaluates it once.  0; 1 when memory runs out; -1 outside the sheet.
int  ds_SetCell(Datasheet* sheet, uint32_t kind, int row, int column, const char* text, float number);
// The display text of the cell's value, or null when there is no cell.
const char* ds_CellText(Datasheet* sheet, int row, int column);
void ds_FillSampleData(Datasheet* sheet, uint32_t kind);

// The store's indexes, names and formats (a store whose block the file
// reader made); 0 or -1.  FreeContents frees all but the block.
int  ds_SheetInitContents(CellStore* store);
void ds_SheetFreeContents(CellStore* store);
