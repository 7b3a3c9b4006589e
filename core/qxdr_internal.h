// qxdr_internal.h - shared pieces of the serialiser's own modules
// (internal): the forms under which containers are registered, so that a
// decoded id can only name a thing of the form its reader expects.
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/qxdr.h"

// IdEntry::size carries the record or element size for records; the
// container forms carry one of these (never a real size).
enum : uint64_t {
    QXDR_FORM_ARRAY = 1ull << 56,      // | element size
    QXDR_FORM_LIST  = (1ull << 57) | 1,
    QXDR_FORM_HASH  = (1ull << 57) | 2,
    QXDR_FORM_DICT  = (1ull << 57) | 3,
    QXDR_FORM_PMAP  = (1ull << 57) | 4,
    QXDR_FORM_GROW  = 1ull << 58,      // | element size
};

// The entry of a registered address (the newest for that address).  Entries
// never move while the stream lives, so a decoder may keep the one of the
// container it is filling and set its `building` flag directly.
IdEntry* qxdr_entry_of(QxdrStream* s, const void* obj);

// qxdr_register_kind for a decoder's container that it has just allocated
// (a live block of its own): while the decode has only made its own
// things, the entry stays out of the address table like theirs (see
// new_entry).  0 or QXDR_ERR_NOMEM.
int qxdr_register_new(QxdrStream* s, void* obj, uint32_t count, const void* kind, size_t size);

// The clean-up of a failed decode frees only what that decode made: the
// records registered from `first_id` on (the stream's next id when the
// decode began).  Restores the enclosing floor when it ends.
struct QxdrCleanupFloor {
    QxdrStream* s;
    uint32_t saved;
    QxdrCleanupFloor(QxdrStream* st, uint32_t first_id) : s(st), saved(st->free_floor) {
        s->free_floor = first_id ? first_id : 1;
    }
    ~QxdrCleanupFloor() { s->free_floor = saved; }
    QxdrCleanupFloor(const QxdrCleanupFloor&) = delete;
    QxdrCleanupFloor& operator=(const QxdrCleanupFloor&) = delete;
};

// What the calling thread keeps between streams (see docs/core.md): the
// slot and id rooms of the kept tables (0: none) and the room of the kept
// entry blocks.
struct QxdrKeptTables {
    uint32_t slot_room, id_room, entries;
};
void qxdr_kept_tables(QxdrKeptTables* out);

// The byte-order swap of arrays of 4-byte words by a given road, for tests:
// 0 the one the processor takes, 1 AVX2 (where the processor has it, else
// 0), 2 SSE2 16-byte steps, 3 word by word.  `to` may be `from`; neither
// need be aligned.
void qxdr_swap_words_by(int road, uint32_t* to, const uint32_t* from, size_t n);

// Swaps the byte order of n 4-byte words from `from` into `to` (the two
// may be the same), by the fastest road the processor has.
void qxdr_swap_words(uint32_t* to, const uint32_t* from, size_t n);
