// ds_window.h - the datasheet window's behaviour: headers, the position
// line, the edit field, cursor keys and pointer selection, over the
// window state kept in the Datasheet.  The kit's dialog shows what these
// compute; tests drive them directly.
#pragma once
#include <cstddef>
#include "chart/datasheet/datasheet.h"

// Keys the edit field reacts to.
enum DsKey { DS_KEY_RETURN = 1, DS_KEY_DOWN, DS_KEY_UP, DS_KEY_LEFT, DS_KEY_RIGHT, DS_KEY_OTHER };

// Results of committing the edit field.
enum DsCommit {
    DS_COMMIT_NONE = 0,       // nothing was typed
    DS_COMMIT_STORED = 1,
    DS_COMMIT_REFUSED = -1,   // the current cell lies outside the sheet (rows 1025, 1026 of a view)
    DS_COMMIT_NOMEM = -2,
};

// The window of one datasheet (the program keeps one and rebinds it).
struct DsWindow {
    Datasheet* sheet;       // shown, not owned
    char*      edit;        // the edit field's text (owned, any length)
    bool       edited;      // typed text not yet stored
    bool       moving;      // the program moves the cursor: pointer events are ignored
    int        last_commit; // DsCommit of the last commit
};

void ds_WindowBind(DsWindow* w, Datasheet* sheet);
void ds_WindowFree(DsWindow* w);             // frees the edit text
// The text of a header cell of the list (list row 0: column headers; list
// column 0: row headers); 0, or -1 when it does not fit.
int  ds_HeaderText(const Datasheet* sheet, int list_row, int list_column, char* buffer, size_t size);
// The position line ("Pos: ...").
int  ds_PositionText(Datasheet* sheet, char* buffer, size_t size);
// The user typed into the edit field: the whole text, kept whole.
int  ds_WindowSetEditText(DsWindow* w, const char* text);
// The edit field's text after a cursor move: the current cell's value, or "".
const char* ds_WindowEditText(const DsWindow* w);
int  ds_WindowCommit(DsWindow* w);
void ds_MoveCursor(DsWindow* w, int column, int row, int select);
// A key in the edit field: moves commit first, any other key marks the
// field as edited.
void ds_WindowKey(DsWindow* w, DsKey key);
// Pointer on the list: press, drag and release at a list cell (row 0 and
// column 0 are the headers).
void ds_WindowPress(DsWindow* w, int list_row, int list_column);
void ds_WindowDrag(DsWindow* w, int list_row, int list_column);
void ds_WindowRelease(DsWindow* w, int list_row, int list_column);
