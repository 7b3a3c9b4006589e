// ve_undo.h - undo records of drawing edits on the current presentation's
// undo journal, the deletion of the selection that undo of a creation
// uses, and the destruction of objects a dropped record holds.
//
// Ownership: see EditRecord in ve_records.h.
#pragma once
#include "editor/ve_records.h"

struct UndoJournal;

// 1 when the code is a valid edit code.
int ve_EditCodeValid(int32_t code);
// The record's label text ("Create", "Destroy", ...) for a code.
const char* ve_EditLabel(int32_t code);
int ve_RecordEdit(Vrect* drawing, int32_t code, int closed);
int ve_DeleteSelection(Vrect* drawing);
int ve_DestroyIfTopLevel(Vrect* drawing, DrawObject* object);
// The journal edits go to: the current presentation's, unless a test or a
// tool gave one (null: back to the current presentation's).
void ve_SetUndoJournal(UndoJournal* journal);
UndoJournal* ve_UndoJournal();
// The replay functions of a record (the journal's undo, redo and free).
int ve_UndoRecord(void* record);
int ve_RedoRecord(void* record);
int ve_FreeRecord(void* record);
