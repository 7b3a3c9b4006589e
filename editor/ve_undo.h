// ve_undo.h - undo records of drawing edits on the undo journal of the
// presentation each drawing belongs to, the deletion of the selection that undo of a creation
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
// The journal edits go to: the one a test or a tool gave, else the
// journal of the open presentation the drawing belongs to (a scene's or a
// master's drawing), else the current presentation's (a drawing of no open
// presentation).  null given: back to the presentations' own journals.
void ve_SetUndoJournal(UndoJournal* journal);
UndoJournal* ve_UndoJournalOf(Vrect* drawing);
// The journal given, else the current presentation's.
UndoJournal* ve_UndoJournal();
// Closes the open group of the drawing's journal with the label of the
// code (after a record pushed open and the model changes that belong with
// it).
int ve_CloseEditGroup(Vrect* drawing, int32_t code);
// Group dissolve and re-form, shared by the ungroup command and the
// replay of group records.  Dissolve: the members take the group's place
// (in member order, just behind it) and lose their parent; the group
// leaves the drawing with an empty member list; the member list is
// returned (the caller owns the list), null on failure.  Re-form: the
// members leave the drawing and join the group again (their parent set),
// which goes back just in front of `neighbour` (null: at the back).
Ll2List* ve_GroupDissolve(Vrect* drawing, DrawObject* group);
int ve_GroupReform(Vrect* drawing, DrawObject* group, Ll2List* members, DrawObject* neighbour);
// Gives the newest record, a group record of one group, the places its
// members stood in before they were grouped (the object behind each, in
// member order, null for the back), so that its undo puts them back there.
int ve_RecordGroupPlaces(Vrect* drawing, Ll2List* places);
// The replay functions of a record (the journal's undo, redo and free).
int ve_UndoRecord(void* record);
int ve_RedoRecord(void* record);
int ve_FreeRecord(void* record);
// 1 when an edit record of the journal holds the object out of its
// drawing (a deleted object an undo would put back).
int ve_JournalKeepsObject(UndoJournal* journal, DrawObject* object);
