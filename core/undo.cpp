// undo.cpp - the undo journal: grouped entries with undo, redo and free
// callbacks.
//
// Entries [0, cursor) can be undone; [cursor, total) form the redo tail.
// closed counts closed groups on the undo side and never exceeds limit.
// An entry leaves the array before its free callback runs, so a callback
// that walks the journal (to learn whether another entry still refers to
// its data) only ever meets entries that are still alive.
#include "core/undo.h"
#include <cstring>
#include "kit/glx_mem.h"

static void (*g_mark_modified)(void* owner) = nullptr;

void undo_set_modified_hook(void (*mark_modified)(void* owner)) { g_mark_modified = mark_modified; }

static void mark_owner(UndoJournal* j) {
    if (j->owner && g_mark_modified) g_mark_modified(j->owner);
}

UndoJournal* undo_create(int32_t limit) {
    UndoJournal* j = (UndoJournal*)glx_MemTryAllocZeroed(sizeof(UndoJournal));
    if (j) j->limit = limit;
    return j;
}

void undo_set_owner(UndoJournal* j, void* owner) {
    if (j) j->owner = owner;
}

static int free_entry(UndoEntry* e) { return e->free_fn ? e->free_fn(e->data) : 0; }

// Takes the newest entry out of the array, then frees it.
static int free_newest(UndoJournal* j) {
    UndoEntry e = j->entries[j->total - 1];
    j->total--;
    if (j->cursor > j->total) j->cursor = j->total;
    return free_entry(&e);
}

int undo_clear(UndoJournal* j) {
    if (!j) return -1;
    int sum = 0;
    while (j->total > 0) sum += free_newest(j);
    j->cursor = j->total = j->closed = 0;
    return sum;
}

int undo_destroy(UndoJournal* j) {
    if (!j) return -1;
    j->busy++;
    int sum = undo_clear(j);
    glx_MemFree(j->entries);
    j->entries = nullptr;
    j->busy--;
    glx_MemFree(j);
    return sum;
}

static int drop_redo_tail(UndoJournal* j) {
    int sum = 0;
    while (j->total > j->cursor) sum += free_newest(j);
    return sum;
}

int undo_push(UndoJournal* j, UndoFn undo, UndoFn redo, UndoFn free_fn, void* data) {
    // The journal's own presentation is marked modified first, also when
    // the journal is busy.
    if (!j) return -1;
    mark_owner(j);
    // Either way the data is the journal's now: what the free callbacks
    // answer is no failure of the push (a caller that freed the data on a
    // nonzero answer freed what the journal holds).
    if (j->busy) {
        if (free_fn) free_fn(data);
        return 0;
    }
    drop_redo_tail(j);
    if (j->cursor == j->capacity) {
        int32_t cap = j->capacity + 16;
        UndoEntry* e = (UndoEntry*)glx_MemTryRealloc(j->entries, sizeof(UndoEntry) * (size_t)cap);
        if (!e) return -1;
        j->entries = e;
        j->capacity = cap;
    }
    UndoEntry& e = j->entries[j->cursor];
    e.open = 1;
    e.label = nullptr;
    e.undo = undo;
    e.redo = redo;
    e.free_fn = free_fn;
    e.data = data;
    j->cursor++;
    j->total++;
    return 0;
}

int undo_trim(UndoJournal* j) {
    if (!j || j->closed < j->limit || j->closed == 0) return 0;
    int sum = 0;
    // The oldest entry leaves the array first, then it is freed; up to and
    // including the entry that closes the oldest group.
    while (j->total > 0) {
        UndoEntry e = j->entries[0];
        memmove(j->entries, j->entries + 1, sizeof(UndoEntry) * (size_t)(j->total - 1));
        j->total--;
        if (j->cursor > 0) j->cursor--;
        sum += free_entry(&e);
        if (e.open == 0) break;
    }
    j->closed--;
    return sum;
}

int undo_push_closed(UndoJournal* j, UndoFn undo, UndoFn redo, UndoFn free_fn, void* data,
                     const void* label) {
    if (!j) return -1;
    if (j->busy) {
        if (free_fn) free_fn(data);
        return 0;
    }
    undo_trim(j);
    if (undo_push(j, undo, redo, free_fn, data) != 0) return -1;
    j->closed++;
    j->entries[j->cursor - 1].label = label;
    j->entries[j->cursor - 1].open = 0;
    return 0;
}

int undo_close_group(UndoJournal* j, const void* label) {
    if (!j || j->busy || j->total == 0 || j->cursor < j->total) return -1;
    if (j->entries[j->total - 1].open == 0) return -1;
    undo_trim(j);
    j->closed++;
    j->entries[j->total - 1].label = label;
    j->entries[j->total - 1].open = 0;
    return 0;
}

int undo_reopen_group(UndoJournal* j, const void* label) {
    if (!j || j->busy || j->total == 0 || j->cursor < j->total) return -1;
    if (j->entries[j->total - 1].open == 1) return -1;
    j->closed--;
    j->entries[j->total - 1].label = label;
    j->entries[j->total - 1].open = 1;
    return 0;
}

int undo_undo(UndoJournal* j) {
    if (!j) return -1;
    if (j->cursor == 0) return 0;
    // Taking a change back changes the presentation as much as making it
    // did: without this, undo after a save left a document that quit
    // without asking.
    mark_owner(j);
    j->busy++;
    // Only a closed group leaves the count of closed groups; an open group
    // being undone was never counted.
    bool was_closed = j->entries[j->cursor - 1].open == 0;
    for (;;) {
        UndoEntry& e = j->entries[j->cursor - 1];
        if (e.undo) e.undo(e.data);
        j->cursor--;
        if (j->cursor == 0 || j->entries[j->cursor - 1].open != 1) break;
    }
    if (was_closed && j->closed > 0) j->closed--;
    j->busy--;
    return 0;
}

int undo_redo(UndoJournal* j) {
    if (!j) return -1;
    if (j->cursor >= j->total) return 0;
    mark_owner(j);
    j->busy++;
    while (j->cursor < j->total) {
        UndoEntry& e = j->entries[j->cursor];
        if (e.redo) e.redo(e.data);
        j->cursor++;
        if (e.open == 0) {
            j->closed++;
            break;
        }
    }
    j->busy--;
    return 0;
}
