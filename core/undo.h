// undo.h - the undo and redo journal of a presentation.
//
// Entries carry undo, redo and free callbacks and one data pointer; a
// closed group (its last entry's open mark 0, with a label) is the unit
// that Undo and Redo take back and replay.  At most `limit` closed groups
// stay on the undo side; the oldest is dropped when a group is closed at
// the limit.  The busy counter turns recording off while the journal
// replays (data then goes straight to its free callback).
//
// Recording, undo and redo mark the journal's own presentation modified
// through the hook the presentation model registers
// (undo_set_modified_hook) with the owner given to undo_set_owner.
#pragma once
#include <cstdint>

typedef int (*UndoFn)(void* data);

struct UndoEntry {
    int16_t open;           // 1 inside a continuing group, 0 closes a group
    const void* label;      // the group's label (a kit tag or string), or null
    UndoFn undo, redo, free_fn;
    void*  data;
};

struct UndoJournal {
    int32_t busy;
    int32_t limit;          // closed groups kept (16 in the system)
    int32_t closed;         // closed groups on the undo side
    int32_t capacity;       // entries the array has room for
    int32_t cursor;         // entries on the undo side
    int32_t total;          // entries in the array
    UndoEntry* entries;     // grown by 16
    void*   owner;          // the presentation this journal belongs to
};

UndoJournal* undo_create(int32_t limit);
void undo_set_owner(UndoJournal* journal, void* owner);
int  undo_destroy(UndoJournal* journal);
int  undo_clear(UndoJournal* journal);
// undo_push and undo_push_closed answer 0 when the journal took the data
// (kept it, or freed it at once while busy) and -1 when it did not (no
// journal, no memory): only then does the caller still own it.
int  undo_push(UndoJournal* journal, UndoFn undo, UndoFn redo, UndoFn free_fn, void* data);
int  undo_push_closed(UndoJournal* journal, UndoFn undo, UndoFn redo, UndoFn free_fn,
                      void* data, const void* label);
int  undo_close_group(UndoJournal* journal, const void* label);
int  undo_reopen_group(UndoJournal* journal, const void* label);
int  undo_undo(UndoJournal* journal);
int  undo_redo(UndoJournal* journal);
int  undo_trim(UndoJournal* journal);

// Set by the presentation model: marks the owner's two modified flags.
// Without it recording marks nothing.
void undo_set_modified_hook(void (*mark_modified)(void* owner));
