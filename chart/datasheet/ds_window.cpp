// ds_window.cpp - the datasheet window's behaviour over the window state
// of a Datasheet: header texts, the position line, the edit field with its
// commit, cursor keys that wrap around the view, and pointer selection.
//
// The edit field keeps whatever the user typed, whole; a commit stores a
// number when a number format reads the text, else the text.  The series
// and hi-lo views show 1026 rows while the sheet holds 1024: a commit in
// rows 1025 and 1026 is refused, never moved onto row 1024.
#include "chart/datasheet/ds_window.h"
#include <cstdio>
#include <cstring>
#include "chart/datasheet/ds_sheet.h"
#include "kit/glx_mem.h"

// Unstored typing is dropped: the edited flag and the text go before the new sheet's cell is
// shown. The sheet must be set first, because ds_MoveCursor returns at once without one. The old
// edit text is freed here, so w->edit must be null or an owned block even on the first bind.
void ds_WindowBind(DsWindow* w, Datasheet* sheet) {
    if (!w) return;
    w->sheet = sheet;
    w->edited = false;
    w->moving = false;
    glx_MemFree(w->edit);
    w->edit = nullptr;
    if (sheet) ds_MoveCursor(w, sheet->current.column, sheet->current.row, 0);
}

void ds_WindowFree(DsWindow* w) {
    if (!w) return;
    glx_MemFree(w->edit);
    w->edit = nullptr;
}

int ds_HeaderText(const Datasheet* d, int list_row, int list_column, char* buf, size_t size) {
    if (!d || !buf || size == 0) return -1;
    int n;
    if (list_row == 0 && list_column == 0) {
        n = snprintf(buf, size, "%s", "");
    } else if (list_row == 0) {
        int c = list_column;
        // The column wraps within the view: one past the last gives 1, and a negative one gives
        // the last.
        if (c > d->view_columns) c = 1;
        if (c <= 0) c = d->view_columns;
        switch (d->kind) {
        case DS_KIND_PIE:
            // Two columns make one slice: columns 1 and 2 give 1.0 and 1.5, both cut to Pie-1, and
            // column 3 gives 2.0, so Pie-2 Label.
            n = snprintf(buf, size, "Pie-%d%s", (int)(c / 2.0 + 0.5), c % 2 ? " Label" : " Value");
            break;
        case DS_KIND_TABLE: n = snprintf(buf, size, "%s", ds_ColumnName(c)); break;
        case DS_KIND_HILO: {
            static const char* const kNames[] = {"", "Axis Label", "High", "Low", "Close", "Open"};
            if (c <= 5) n = snprintf(buf, size, "%s", kNames[c]);
            else n = snprintf(buf, size, "Series-%d", c - 1);
            break;
        }
        default:
            // Column 1 holds the labels, so series numbers lag by one: column 2 is Series-1.
            if (c == 1) n = snprintf(buf, size, "Axis Label");
            else n = snprintf(buf, size, "Series-%d", c - 1);
            break;
        }
    } else {
        int r = list_row;
        // Outside the table kind, row 1 holds the titles and the numbering starts below it: list
        // row 2 reads "1".
        if (d->kind == DS_KIND_TABLE) n = snprintf(buf, size, "%d", r);
        else if (r == 1) n = snprintf(buf, size, "Title Row");
        else n = snprintf(buf, size, "%d", r - 1);
    }
    // snprintf returns the length it needed, so n >= size means the text was cut; the buffer then
    // still holds the terminated part that fitted.
    return n >= 0 && (size_t)n < size ? 0 : -1;
}

int ds_PositionText(Datasheet* d, char* buf, size_t size) {
    if (!d || !buf || size == 0) return -1;
    int r1c1 = d->ref_style == 1;
    // Not a pure query: the reference style is written into the sheet's current cell as well.
    d->current.flags = r1c1 ? DS_REF_ABS : 0;
    char here[32], there[32];
    int n;
    // Row 0 or column 0 in the anchor is no cell but the mark ds_WindowPress leaves for a whole
    // column or a whole row.
    if (d->anchor.row == 0) {
        n = snprintf(buf, size, "Pos: Column %s", ds_ColumnName(d->current.column));
    } else if (d->anchor.column == 0) {
        n = snprintf(buf, size, "Pos: Row %d", d->current.row);
    } else {
        ds_RefText(d->current, 0, 0, r1c1, here, sizeof here);
        // A copy takes the flags of the current cell, so both ends print in one style and the
        // stored anchor keeps its own.
        CellRef a = d->anchor;
        a.flags = d->current.flags;
        ds_RefText(a, 0, 0, r1c1, there, sizeof there);
        if (a.column == d->current.column && a.row == d->current.row)
            n = snprintf(buf, size, "Pos: %-6s ", here);
        else
            n = snprintf(buf, size, "Pos: %s - %s", there, here);
    }
    return n >= 0 && (size_t)n < size ? 0 : -1;
}

int ds_WindowSetEditText(DsWindow* w, const char* text) {
    if (!w) return -1;
    // Copied before the old text is freed: a failed allocation leaves field and flag as they were,
    // and text may even point into w->edit.
    char* copy = glx_MemTryStrdup(text ? text : "");
    if (!copy) return -1;
    glx_MemFree(w->edit);
    w->edit = copy;
    w->edited = true;
    return 0;
}

const char* ds_WindowEditText(const DsWindow* w) { return w && w->edit ? w->edit : ""; }

// Stores into the sheet's current cell, so it has to run before the cursor moves. Each outcome
// past the first check clears the edited flag, refusal and lack of memory included, so the same
// typing is not tried again by the next move.
int ds_WindowCommit(DsWindow* w) {
    if (!w || !w->sheet) return DS_COMMIT_NONE;
    if (!w->edited) return w->last_commit = DS_COMMIT_NONE;
    Datasheet* d = w->sheet;
    int column = d->current.column, row = d->current.row;
    if (!ds_AddressValid(column, row)) {
        w->edited = false;
        return w->last_commit = DS_COMMIT_REFUSED;
    }
    const char* text = w->edit ? w->edit : "";
    float number;
    int r;
    if (ds_TextToNumber(text, d->store, &number, nullptr) == 0) r = ds_SetCell(d, DS_NUMBER, row, column, nullptr, number);
    else r = ds_SetCell(d, DS_TEXT, row, column, text, 0);
    w->edited = false;
    return w->last_commit = r == 0 ? DS_COMMIT_STORED : DS_COMMIT_NOMEM;
}

// The edit field shows the current cell's value.
static void show_current(DsWindow* w) {
    const char* text = ds_CellText(w->sheet, w->sheet->current.row, w->sheet->current.column);
    // If the copy fails, edit becomes null and ds_WindowEditText reports "".
    char* copy = glx_MemTryStrdup(text ? text : "");
    glx_MemFree(w->edit);
    w->edit = copy;
}

// Does not commit and does not check the range; callers commit first, since a change of cell drops
// the edited flag. A non-zero select shrinks the selection to this cell, while 0 leaves anchor and
// far corner for the caller to set.
void ds_MoveCursor(DsWindow* w, int column, int row, int select) {
    if (!w || !w->sheet) return;
    Datasheet* d = w->sheet;
    bool changed = d->current.column != column || d->current.row != row;
    w->moving = true;
    d->current.column = (int16_t)column;
    d->current.row = (int16_t)row;
    d->moving = d->current;
    if (select) {
        d->anchor = d->current;
        d->far_column = (int16_t)column;
        d->far_row = (int16_t)row;
    }
    if (changed) w->edited = false;
    w->moving = false;
    show_current(w);
}

void ds_WindowKey(DsWindow* w, DsKey key) {
    if (!w || !w->sheet) return;
    // Only marks the field; the characters themselves arrive through ds_WindowSetEditText.
    if (key == DS_KEY_OTHER) {
        w->edited = true;
        return;
    }
    Datasheet* d = w->sheet;
    ds_WindowCommit(w);
    int c = d->current.column, r = d->current.row;
    int rows = d->view_rows, columns = d->view_columns;
    // Without this floor, Up from row 1 of an empty view would land on row 0, which stands for a
    // header.
    if (rows < 1) rows = 1;
    if (columns < 1) columns = 1;
    switch (key) {
    case DS_KEY_RETURN:
    // Wraps within the same column: in a view of 1026 rows, Down from 1026 goes to 1 and Up from 1
    // goes to 1026.
    case DS_KEY_DOWN: r = r >= rows ? 1 : r + 1; break;
    case DS_KEY_UP: r = r <= 1 ? rows : r - 1; break;
    case DS_KEY_LEFT: c = c <= 1 ? columns : c - 1; break;
    case DS_KEY_RIGHT: c = c >= columns ? 1 : c + 1; break;
    default: break;
    }
    ds_MoveCursor(w, c, r, 1);
}

void ds_WindowPress(DsWindow* w, int list_row, int list_column) {
    if (!w || !w->sheet || w->moving) return;
    Datasheet* d = w->sheet;
    int rows = d->view_rows, columns = d->view_columns;
    // The typed text belongs to the cell being left, so it is stored before any branch moves the
    // cursor. A press on the corner (0, 0) does nothing more than this.
    ds_WindowCommit(w);
    if (list_row == 0 && list_column > 0) {
        // A column header: the whole column.
        ds_MoveCursor(w, list_column, rows, 0);
        // Set after the move, which left the anchor alone because select was 0. Pressing header 3
        // over 1026 rows gives current (column 3, row 1026) and anchor (column 3, row 0).
        d->anchor = {(int16_t)list_column, 0, 0};
        d->far_column = (int16_t)list_column;
        d->far_row = (int16_t)rows;
    } else if (list_column == 0 && list_row > 0) {
        ds_MoveCursor(w, columns, list_row, 0);
        d->anchor = {0, (int16_t)list_row, 0};
        d->far_column = (int16_t)columns;
        d->far_row = (int16_t)list_row;
    } else if (list_row > 0 && list_column > 0) {
        ds_MoveCursor(w, list_column, list_row, 1);
    }
}

// Moves only the current end; the anchor from the press stays, and ds_PositionText shows the two
// as a range. Header coordinates (0) leave that part of the current cell unchanged. The edit field
// is not refreshed until the release.
void ds_WindowDrag(DsWindow* w, int list_row, int list_column) {
    if (!w || !w->sheet || w->moving) return;
    Datasheet* d = w->sheet;
    if (list_row > 0) d->current.row = (int16_t)list_row;
    if (list_column > 0) d->current.column = (int16_t)list_column;
    if (d->anchor.row == 0) {
        d->far_column = (int16_t)list_column;
        d->far_row = d->view_rows;
    } else if (d->anchor.column == 0) {
        d->far_column = d->view_columns;
        d->far_row = (int16_t)list_row;
    }
}

void ds_WindowRelease(DsWindow* w, int list_row, int list_column) {
    if (!w || !w->sheet || w->moving) return;
    Datasheet* d = w->sheet;
    // d->moving is a cell of the sheet, unlike the flag w->moving tested above.
    if (list_column > 0) d->moving.column = d->current.column = (int16_t)list_column;
    if (list_row > 0) d->moving.row = d->current.row = (int16_t)list_row;
    show_current(w);
}
