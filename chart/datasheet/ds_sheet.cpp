// ds_sheet.cpp - the datasheet record of a chart: its making and freeing,
// the entry of one cell, the cell texts the table chart reads, and the
// sample data of new charts.
#include "chart/datasheet/ds_sheet.h"
#include "chart/datasheet/ds_dialog.h"
#include "kit/glx_mem.h"

// Creates and frees the chart's datasheet, which owns one cell store, and enters cells into that
// store. Sample data passes through two small helpers that walk down a column or along a row, and
// each step goes through ds_SetCell, which builds the content, puts a cell in the store and then
// evaluates it. When creation fails, a store passed in is not freed and stays with the caller.
// Positions count from 1, and functions here take row before column, while the store calls take
// column first.
Datasheet* ds_DatasheetNew(uint32_t kind, CellStore* store) {
    Datasheet* d = (Datasheet*)glx_MemTryAllocZeroed(sizeof(Datasheet));
    if (!d) return nullptr;
    d->store = store ? store : ds_SheetNew();
    if (!d->store) {
        glx_MemFree(d);
        return nullptr;
    }
    // A kind above DS_KIND_HILO becomes DS_KIND_SERIES. The kind must be set before
    // ds_DatasheetInitView, which picks the view size from it.
    d->kind = kind <= (uint32_t)DS_KIND_HILO ? kind : (uint32_t)DS_KIND_SERIES;
    d->view_flags = 133;
    ds_DatasheetInitView(d);
    return d;
}

void ds_FreeDatasheet(Datasheet* d) {
    if (!d) return;
    // Runs while the record and its store still exist; the store goes next, since the datasheet
    // owns it.
    ds_DialogForget(d);
    ds_SheetFree(d->store);
    glx_MemFree(d);
}

void ds_DatasheetInitView(Datasheet* d) {
    if (!d) return;
    switch (d->kind) {
    case DS_KIND_PIE: d->view_rows = 26; d->view_columns = 9; break;
    case DS_KIND_TABLE: d->view_rows = 41; d->view_columns = 26; break;
    default: d->view_rows = 1026; d->view_columns = 26; break;
    }
    d->current = {1, 1, 0};
    d->moving = {1, 1, 0};
    d->anchor = {1, 1, 0};
    d->far_column = 1;
    d->far_row = 1;
}

int ds_SetCell(Datasheet* d, uint32_t kind, int row, int column, const char* text, float number) {
    if (!d || !d->store) return 1;
    if (!ds_AddressValid(column, row)) return -1;
    // Any kind other than DS_TEXT takes the number and ignores the text.
    CellValue* content = kind == DS_TEXT ? ds_ValueCopyText(text) : ds_ValueNewNumber(number);
    if (!content) return 1;
    Cell* old = ds_CellGet(d->store, column, row);
    // The change is made on a copy, so running out of memory here leaves the stored cell as it
    // was.
    Cell* cell = old ? ds_CellCopy(old) : ds_CellNew();
    if (!cell) {
        ds_ValueFree(content);
        return 1;
    }
    ds_ValueFree(cell->content);
    cell->content = content;
    if (ds_CellPut(d->store, column, row, cell) != 0) {
        // The cell is still ours when the put fails; after a successful put it belongs to the
        // store and must not be freed here.
        ds_CellFree(cell);
        return 1;
    }
    ds_CellEvaluate(cell, d->store);
    return 0;
}

const char* ds_CellText(Datasheet* d, int row, int column) {
    if (!d) return nullptr;
    Cell* c = ds_CellGet(d->store, column, row);
    if (!c) return nullptr;
    return ds_CellDisplayText(c, 0, d->ref_style == 1);
}

// Going down, the row advances and the column stays: 7 texts from row 2, column 1 fill rows 2 to
// 8. A cell that cannot be set does not stop the rest.
static void texts(Datasheet* d, int row, int column, const char* const* list, int n, bool down) {
    for (int i = 0; i < n; ++i)
        ds_SetCell(d, DS_TEXT, down ? row + i : row, down ? column : column + i, list[i], 0);
}

static void numbers(Datasheet* d, int row, int column, const float* list, int n, bool down) {
    for (int i = 0; i < n; ++i)
        ds_SetCell(d, DS_NUMBER, down ? row + i : row, down ? column : column + i, nullptr, list[i]);
}

// The layout follows the kind argument, not d->kind, and cells outside the sample are left
// untouched.
void ds_FillSampleData(Datasheet* d, uint32_t kind) {
    if (!d) return;
    static const char* const kOneToFour[] = {"One", "Two", "Three", "Four"};
    switch (kind) {
    case DS_KIND_PIE: {
        static const char* const heads[] = {"Fruits", "Boxes", "Apple (sub-cat)", "Cubic Ft"};
        static const char* const fruits[] = {"Apples", "Oranges", "Pears", "Peaches", "Lemons", "Bananas", "Mangos"};
        static const float boxes[] = {55, 15, 30, 23, 9, 40, 20};
        static const char* const uses[] = {"Cider", "Juice", "Puree", "Canned"};
        static const float feet[] = {100, 230, 50, 440};
        texts(d, 1, 1, heads, 4, false);
        texts(d, 2, 1, fruits, 7, true);
        numbers(d, 2, 2, boxes, 7, true);
        texts(d, 2, 3, uses, 4, true);
        numbers(d, 2, 4, feet, 4, true);
        break;
    }
    case DS_KIND_TABLE: {
        static const char* const rows[6][4] = {
            {"", "Jan", "Feb", "Mar"}, {"Up", "10", "20", "15"}, {"Down", "0", "3", "40"},
            {"Left", "20", "50", "50"}, {"Right", "10", "0", "5"},
            {"Comment", "This is a sample", "With", "Lots of cells"},
        };
        // The figures in this table are entered as texts, not numbers.
        for (int r = 0; r < 6; ++r) texts(d, r + 1, 1, rows[r], 4, false);
        break;
    }
    case DS_KIND_HILO: {
        static const char* const heads[] = {"Ind_Axis_Data", "High Series", "Low Series", "Close Series", "Open Series"};
        static const float values[4][4] = {{15, 10, 11, 13.5f}, {8, 2, 3, 6}, {13, 8, 9, 12}, {20.5f, 9.5f, 11, 16.5f}};
        texts(d, 1, 1, heads, 5, false);
        texts(d, 2, 1, kOneToFour, 4, true);
        // Row 1 holds the heads and column 1 the labels, so values[3][0], 20.5, lands at row 5,
        // column 2.
        for (int r = 0; r < 4; ++r) numbers(d, r + 2, 2, values[r], 4, false);
        break;
    }
    // Serves DS_KIND_SERIES and any unknown kind.
    default: {
        static const char* const heads[] = {"Axis_Data", "S_One", "S_Two", "S_Three"};
        static const float values[4][3] = {{1, 10, 3}, {5, 6, 10}, {3, 7, 4}, {7, 8, 6}};
        texts(d, 1, 1, heads, 4, false);
        texts(d, 2, 1, kOneToFour, 4, true);
        for (int r = 0; r < 4; ++r) numbers(d, r + 2, 2, values[r], 3, false);
        break;
    }
    }
}
