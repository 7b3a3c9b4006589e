// qxdr_ids.cpp - the serialiser's id machinery: the id and address
// tables of a stream, the memory they keep between streams of a thread,
// and registering and looking up records, arrays and strings.
#include "core/qxdr.h"
#include <cerrno>
#include <cstring>
#include "core/bytes.h"
#include "kit/glx_mem.h"
#include "core/dbg.h"
#include "core/qxdr_internal.h"
#include "core/qxdr_inline.h"

#define FAIL(st) KV_DAMAGE("qxdr", (st))

// ---- memory kept between streams ----------------------------------------------------------
// A thread that codes one big stream after another would otherwise take
// fresh pages from the system for every stream's tables, fault them in
// again and rebuild them by doubling from 64 slots.  A finished stream
// leaves its tables here (cleared), and the next stream of the thread
// starts from them.  Entry blocks are not cleared: new_entry writes every
// field of an entry.
//
// What is kept is sized for the largest of the thread's last kRecent
// streams, at most kKeepEntries entries (about 38 MB: 2^20 slots of 8
// bytes, their 1 MB filter, 2^20 ids of 8 bytes and 2^19 entries of 40):
// after a big file, kRecent smaller streams give the memory back.  A new
// stream whose kept tables are smaller than the previous stream needed
// (the first after the cap, or after a nested stream took them) gets
// tables of that size at once (at most kPresizeEntries) instead of growing
// into them.
enum : uint32_t {
    kKeepEntries = 1u << 19,       // the most entries and ids the kept tables serve
    kPresizeEntries = 1u << 26,    // the most a new stream's tables are sized for at once
    kRecent = 16,                  // streams whose needs the kept tables follow
    kDecodeKeep = 1u << 17,        // the most entries a decode counts for (see idt_destroy)
    // Entries in the first block and the most a new block asks for: an
    // encode's blocks of 2^15 entries and more are large allocations,
    // which may hold more (see table_alloc).
    kMinBlock = 16, kMaxBlock = 4096, kMaxEncodeBlock = 1u << 16
};

struct IdSpare {
    IdSlot*   slots = nullptr;      // all zero
    uint8_t*  filter = nullptr;     // all zero, slot_room bytes
    uint32_t  slot_room = 0;
    IdEntry** by_id = nullptr;      // all zero
    uint32_t  id_room = 0;
    IdBlock*  blocks = nullptr;
    uint32_t  entries = 0;          // room of the kept blocks
    // Entries and highest id of the thread's last kRecent streams (a
    // ring, newest at recent_at - 1).
    uint32_t  recent_entries[kRecent] = {};
    uint32_t  recent_ids[kRecent] = {};
    uint32_t  recent_at = 0;
    uint32_t  last_entries = 0, last_ids = 0;   // of the last stream, uncapped
    // The table itself (cleared): at over a kilobyte it is a large request
    // for malloc, which first merges every small block freed since (the
    // strings and records a decode's free pass gave back) at the start of
    // each stream.
    QxdrIdTable* table = nullptr;
    // Set when the thread ends: a stream destroyed after that (from a
    // static destructor) keeps nothing.
    bool      closed = false;
    ~IdSpare() {
        glx_MemFree(slots);
        glx_MemFree(filter);
        glx_MemFree(by_id);
        for (IdBlock* b = blocks; b;) {
            IdBlock* next = b->next;
            glx_MemFree(b);
            b = next;
        }
        glx_MemFree(table);
        slots = nullptr;
        filter = nullptr;
        by_id = nullptr;
        blocks = nullptr;
        table = nullptr;
        slot_room = id_room = entries = 0;
        closed = true;
    }
};
static thread_local IdSpare g_spare;

// The slots a table needs for n entries (a power of two, used at most three
// quarters) and the id room for ids up to top (a power of two above it).
static uint32_t slots_for(uint32_t n) {
    uint32_t room = 64;
    while ((uint64_t)(n + 1) * 4 > (uint64_t)room * 3) room *= 2;
    return room;
}

static uint32_t ids_for(uint32_t top) {
    uint32_t room = 64;
    while (room <= top) room *= 2;
    return room;
}

static inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

// The most entries and the highest id that the kept tables serve: those of
// the largest of the recent streams, within the cap.
static uint32_t keep_entries(const IdSpare& sp) {
    uint32_t n = 0;
    for (uint32_t v : sp.recent_entries) n = v > n ? v : n;
    return min_u32(n, kKeepEntries);
}

static uint32_t keep_ids(const IdSpare& sp) {
    uint32_t n = 0;
    for (uint32_t v : sp.recent_ids) n = v > n ? v : n;
    return min_u32(n, kKeepEntries);
}

void qxdr_kept_tables(QxdrKeptTables* out) {
    const IdSpare& sp = g_spare;
    out->slot_room = sp.slot_room;
    out->id_room = sp.id_room;
    out->entries = sp.entries;
}

// Empties the slots and the filter of t: wholly when much is used, else
// from the home slot of every entry to the end of its run (every used slot
// lies in the run that begins at or before its entry's home).
static void clear_slots(QxdrIdTable* t, uint32_t entries) {
    // Filter bits are set only for entries that are queued or in the slots.
    if (t->slot_used == 0 && t->queued == 0) return;
    if ((uint64_t)entries * 8 >= t->slot_room) {
        memset(t->slots, 0, (size_t)t->slot_room * sizeof(IdSlot));
        memset(t->filter, 0, t->slot_room);
        return;
    }
    uint32_t mask = t->slot_room - 1;
    for (IdBlock* b = t->blocks; b; b = b->next)
        for (uint32_t k = 0; k < b->used; ++k) {
            const void* obj = b->e[k].object;
            for (uint32_t i = home_slot(t, obj); t->slots[i]; i = (i + 1) & mask) t->slots[i] = 0;
            t->filter[filter_bit(t, obj) >> 3] = 0;
        }
}

void qxdr_ids_destroy(QxdrIdTable* t, bool decoded) {
    if (!t) return;
    IdSpare& sp = g_spare;
    uint32_t entries = 0;
    for (IdBlock* b = t->blocks; b; b = b->next) entries += b->used;
    if (!sp.closed) {
        // A decode's records stay allocated after it, among the tables in
        // the heap: tables kept past them would pin memory between them
        // once they are freed, and malloc then spends more on merging what
        // they leave.  So a decode counts for the kept tables only up to
        // kDecodeKeep entries (a big encode among the recent streams still
        // keeps them).  The next stream is sized from its real needs.
        sp.recent_entries[sp.recent_at] = decoded ? min_u32(entries, kDecodeKeep) : entries;
        sp.recent_ids[sp.recent_at] = decoded ? min_u32(t->top_id, kDecodeKeep) : t->top_id;
        sp.recent_at = (sp.recent_at + 1) % kRecent;
        sp.last_entries = entries;
        sp.last_ids = t->top_id;
    }
    const uint32_t max_slots = slots_for(keep_entries(sp));
    const uint32_t max_ids = ids_for(keep_ids(sp));
    // Blocks are kept whole: a quarter more room than the entries served
    // lets an encode's blocks of some 100,000 entries each (see
    // table_alloc) stay together.
    const uint32_t max_entries = keep_entries(sp) + keep_entries(sp) / 4 + kMaxBlock;
    // The spare's own tables (left by a stream that ended while this one
    // ran) go when the recent streams no longer need them.
    if (sp.slot_room > max_slots) {
        glx_MemFree(sp.slots);
        glx_MemFree(sp.filter);
        sp.slots = nullptr;
        sp.filter = nullptr;
        sp.slot_room = 0;
    }
    if (sp.id_room > max_ids) {
        glx_MemFree(sp.by_id);
        sp.by_id = nullptr;
        sp.id_room = 0;
    }
    while (sp.blocks && sp.entries > max_entries) {
        IdBlock* b = sp.blocks;
        sp.blocks = b->next;
        sp.entries -= b->room;
        glx_MemFree(b);
    }
    if (!sp.closed && t->slots && t->slot_room <= max_slots && t->slot_room > sp.slot_room) {
        clear_slots(t, entries);
        glx_MemFree(sp.slots);
        glx_MemFree(sp.filter);
        sp.slots = t->slots;
        sp.filter = t->filter;
        sp.slot_room = t->slot_room;
        t->slots = nullptr;
        t->filter = nullptr;
    }
    if (!sp.closed && t->by_id && t->id_room <= max_ids && t->id_room > sp.id_room) {
        if (!t->no_ids) memset(t->by_id, 0, (size_t)min_u32(t->top_id + 1, t->id_room) * sizeof(IdEntry*));
        glx_MemFree(sp.by_id);
        sp.by_id = t->by_id;
        sp.id_room = t->id_room;
        t->by_id = nullptr;
    }
    for (IdBlock* b = t->blocks; b;) {
        IdBlock* next = b->next;
        if (!sp.closed && sp.entries + b->room <= max_entries) {
            b->used = 0;
            b->next = sp.blocks;
            sp.blocks = b;
            sp.entries += b->room;
        } else {
            glx_MemFree(b);
        }
        b = next;
    }
    glx_MemFree(t->by_id);
    glx_MemFree(t->slots);
    glx_MemFree(t->filter);
    if (!sp.closed && !sp.table) {
        memset(t, 0, sizeof *t);
        sp.table = t;
    } else {
        glx_MemFree(t);
    }
}

// The memory of a table's slots, filter and entry blocks.  An encode's
// tables are large allocations (whole large pages where the host has
// them): the first big write of a process fills megabytes of fresh memory,
// a fault every 4 KB otherwise.  A decode's stay plain allocations, which
// the heap serves from memory its last read gave back.
static void* table_alloc(const QxdrIdTable* t, size_t bytes, bool zeroed, size_t* granted = nullptr) {
    if (t->no_ids) return glx_MemTryAllocLarge(bytes, granted, zeroed ? 1 : 0);
    if (granted) *granted = bytes;
    return zeroed ? glx_MemTryAllocZeroed(bytes) : glx_MemTryAlloc(bytes);
}

// A new table starts from the kept slots and ids, or, where they are
// smaller than the previous stream needed, from new ones of that size (a
// failure to get them is no error: the table then grows as it goes).
static void take_spare(QxdrIdTable* t) {
    IdSpare& sp = g_spare;
    const uint32_t want_slots = slots_for(min_u32(sp.last_entries, kPresizeEntries));
    const uint32_t want_ids = ids_for(min_u32(sp.last_ids, kPresizeEntries));
    if (sp.slot_room < want_slots && want_slots > 64) {
        IdSlot* slots = (IdSlot*)table_alloc(t, (size_t)want_slots * sizeof(IdSlot), true);
        uint8_t* filter = slots ? (uint8_t*)table_alloc(t, want_slots, true) : nullptr;
        if (filter) {
            t->slots = slots;
            t->filter = filter;
            t->slot_room = want_slots;
        } else {
            glx_MemFree(slots);
        }
    }
    if (!t->slots && sp.slots) {
        t->slots = sp.slots;
        t->filter = sp.filter;
        t->slot_room = sp.slot_room;
        sp.slots = nullptr;
        sp.filter = nullptr;
        sp.slot_room = 0;
    }
    if (sp.id_room < want_ids && want_ids > 64) {
        if (IdEntry** ids = (IdEntry**)glx_MemTryAllocZeroed((size_t)want_ids * sizeof(IdEntry*))) {
            t->by_id = ids;
            t->id_room = want_ids;
        }
    }
    if (!t->by_id && sp.by_id) {
        t->by_id = sp.by_id;
        t->id_room = sp.id_room;
        sp.by_id = nullptr;
        sp.id_room = 0;
    }
}

static IdBlock* take_spare_block() {
    IdSpare& sp = g_spare;
    IdBlock* b = sp.blocks;
    if (b) {
        sp.blocks = b->next;
        sp.entries -= b->room;
    }
    return b;
}

// Enters the queued entries, oldest first (so the newest entry of an
// address wins), each slot fetched a few entries ahead; each address is
// hashed once.
void qxdr_ids_flush_queue(QxdrIdTable* t) {
    uint32_t n = t->queued;
    uint64_t mix[kQueue];
    uint32_t home[kQueue];
    for (uint32_t k = 0; k < n; ++k) {
        mix[k] = addr_mix(t->queued_obj[k]);
        home[k] = home_slot(t, t->queued_obj[k]);
        if (k < kAhead) __builtin_prefetch(&t->slots[home[k]], 1);
    }
    for (uint32_t k = 0; k < n; ++k) {
        if (k + kAhead < n) __builtin_prefetch(&t->slots[home[k + kAhead]], 1);
        slot_put(t, t->queue[k], t->queued_obj[k], mix[k], home[k]);
    }
    t->queued = 0;
    memset(t->queue_bits, 0, sizeof t->queue_bits);
}
// The entry by id after the free pass's cursor: the next id that has one
// (ids taken for records written in place have none), looking a few ids on.
static inline IdEntry* entry_after_cursor(const QxdrIdTable* t, uint32_t* id) {
    uint32_t next = t->cursor + 1;
    IdEntry* g = next < t->id_room ? t->by_id[next] : nullptr;
    for (uint32_t k = 0; !g && k < 4 && next < t->top_id; ++k) {
        ++next;
        g = t->by_id[next];
    }
    *id = next;
    return g;
}

// A free pass's step by id: the entry after the cursor when it is obj's
// newest (not shadowed), which moves the cursor and the memo on to it; else
// null.  The pass goes on through the ids and their entries (made one after
// another in the blocks), so both are fetched a few ahead.
static inline IdEntry* free_step(QxdrIdTable* t, const void* obj) {
    if (t->no_ids) return nullptr;
    uint32_t next;
    IdEntry* g = entry_after_cursor(t, &next);
    if (next + 16 < t->id_room) __builtin_prefetch(&t->by_id[next + 16]);
    if (g) __builtin_prefetch((const void*)((uintptr_t)g + 4 * sizeof(IdEntry)));
    if (!g || g->object != obj || g->shadowed) return nullptr;
    t->cursor = next;
    t->memo_obj = obj;
    t->memo_e = g;
    t->memo_valid = 1;
    return g;
}

static IdEntry* entry_of(QxdrStream* s, const void* obj) {
    QxdrIdTable* t = s->idt;
    if (!t) return nullptr;
    if (t->fresh_only) {
        // What a free pass looks up it is about to free: new entries after
        // it may take the same memory (see new_entry).
        if (s->dir == QXDR_FREE) t->freeing = 1;
        if (t->memo_valid && t->memo_obj == obj) return t->memo_e;
        // Every entry has an address of its own (none is shadowed): the
        // free pass's step by id finds it.
        if (s->dir == QXDR_FREE)
            if (IdEntry* g = free_step(t, obj)) return g;
        if (qxdr_ids_end_fresh_only(t) != 0) {
            // No memory for the slots: search the blocks, newest first.
            for (IdBlock* b = t->blocks; b; b = b->next)
                for (uint32_t k = b->used; k-- > 0;)
                    if (b->e[k].object == obj) return &b->e[k];
            return nullptr;
        }
    }
    if (!t->slots) return nullptr;
    if (t->memo_valid && t->memo_obj == obj) return t->memo_e;
    IdEntry* e = nullptr;
    if (s->dir == QXDR_FREE) {
        // A free pass meets a decode's things in the order the decode made
        // them: the entry after the one found last is the likely one.
        if (t->queued) qxdr_ids_flush_queue(t);
        if (IdEntry* g = free_step(t, obj)) return g;
    }
    if (filter_has(t, obj)) {
        // The newest entry of obj is the newest waiting one, if any, else
        // the table's.  A free pass enters the waiting ones first: its
        // step by id above relies on `shadowed`, which entering sets.
        if (s->dir == QXDR_FREE) {
            if (t->queued) qxdr_ids_flush_queue(t);
        } else if (queue_has(t, obj)) {
            for (uint32_t k = t->queued; k-- > 0;)
                if (t->queued_obj[k] == obj) {
                    e = t->queue[k];
                    break;
                }
        }
        if (!e) {
            IdSlot v = t->slots[probe(t, obj, addr_mix(obj))];
            e = v ? slot_entry(t, v) : nullptr;
        }
        if (e && e->id) t->cursor = e->id;
    }
    t->memo_obj = obj;
    t->memo_e = e;
    t->memo_valid = 1;
    return e;
}

// Enters every entry of the blocks into the empty slots and filter, newest
// first: an address already entered keeps its newer entry, and the older
// one is marked shadowed.  The queue is emptied (its entries are in the
// blocks).
static void enter_blocks(QxdrIdTable* t) {
    t->slot_used = 0;
    t->queued = 0;
    memset(t->queue_bits, 0, sizeof t->queue_bits);
    for (IdBlock* b = t->blocks; b; b = b->next)
        for (uint32_t k = b->used; k-- > 0;) {
            IdEntry* e = &b->e[k];
            if (k >= kAhead) __builtin_prefetch(&t->slots[home_slot(t, b->e[k - kAhead].object)]);
            uint64_t mix = addr_mix(e->object);
            uint32_t i = probe(t, e->object, mix);
            if (!t->slots[i]) {
                t->slots[i] = slot_value(t, e, mix);
                t->slot_used++;
                filter_add(t, e->object);
            } else {
                e->shadowed = 1;
            }
        }
}

// Grows the slots and the filter to `room` and enters every entry again.
static int regrow(QxdrIdTable* t, uint32_t room) {
    IdSlot* slots = (IdSlot*)table_alloc(t, (size_t)room * sizeof(IdSlot), true);
    uint8_t* filter = slots ? (uint8_t*)table_alloc(t, room, true) : nullptr;
    if (!filter) {
        glx_MemFree(slots);
        return QXDR_ERR_NOMEM;
    }
    glx_MemFree(t->slots);
    glx_MemFree(t->filter);
    t->slots = slots;
    t->filter = filter;
    t->slot_room = room;
    enter_blocks(t);
    return 0;
}

// Ends a table's fresh_only state: its entries go into the slots (grown
// first where they would be more than three quarters full), and from now
// on every new entry is entered as it is made.
int qxdr_ids_end_fresh_only(QxdrIdTable* t) {
    uint32_t entries = 0;
    for (IdBlock* b = t->blocks; b; b = b->next) entries += b->used;
    if (!t->slots || (uint64_t)(entries + 1) * 4 > (uint64_t)t->slot_room * 3) {
        uint32_t room = t->slot_room ? t->slot_room : 64;
        while ((uint64_t)(entries + 1) * 4 > (uint64_t)room * 3) room *= 2;
        if (int r = regrow(t, room)) return r;
    } else {
        enter_blocks(t);
    }
    t->fresh_only = 0;
    return 0;
}

// Makes room for one more entry with the given id (0: none) before anything
// changes, so that a failure leaves the tables as they were.
int qxdr_ids_reserve_slow(QxdrStream* s, uint32_t id) {
    if (!s->idt) {
        QxdrIdTable* kept = g_spare.table;
        if (kept) {
            g_spare.table = nullptr;
            s->idt = kept;
        } else if (!(s->idt = (QxdrIdTable*)glx_MemTryAllocZeroed(sizeof(QxdrIdTable)))) {
            return QXDR_ERR_NOMEM;
        }
        s->idt->fresh_only = s->dir == QXDR_DECODE;
        s->idt->no_ids = s->dir == QXDR_ENCODE;
        take_spare(s->idt);
    }
    QxdrIdTable* t = s->idt;
    if (id >= t->id_room) {
        uint32_t room = t->id_room ? t->id_room * 2 : 64;
        while (room <= id) room *= 2;
        IdEntry** grown;
        if (t->no_ids) {
            // An encode's by_id holds nothing and nothing reads it: it
            // grows only in name.  A kept one it outgrew goes (its room
            // would no longer be true); the streams that follow are sized
            // from this one's highest id all the same (take_spare).
            glx_MemFree(t->by_id);
            grown = nullptr;
        } else {
            grown = (IdEntry**)glx_MemTryRealloc(t->by_id, (size_t)room * sizeof(IdEntry*));
            if (!grown) return QXDR_ERR_NOMEM;
            memset(grown + t->id_room, 0, (size_t)(room - t->id_room) * sizeof(IdEntry*));
        }
        t->by_id = grown;
        t->id_room = room;
    }
    if (!t->fresh_only && (uint64_t)(t->slot_used + t->queued + 1) * 4 > (uint64_t)t->slot_room * 3) {
        int r = regrow(t, t->slot_room ? t->slot_room * 2 : 64);
        if (r) return r;
    }
    if (!t->blocks || t->blocks->used == t->blocks->room) {
        uint32_t room = t->blocks ? min_u32(t->blocks->room * 2, t->no_ids ? kMaxEncodeBlock : kMaxBlock) : kMinBlock;
        // A new block is not cleared (a big stream's blocks are megabytes):
        // new_entry writes every field of an entry it hands out, and
        // nothing reads past `used`.
        IdBlock* b = take_spare_block();
        if (b) {
            room = b->room;
        } else {
            // An encode's biggest blocks are large allocations, whose room
            // is what their whole large pages hold.
            size_t granted = 0;
            b = (IdBlock*)table_alloc(t, sizeof(IdBlock) + (size_t)(room - 1) * sizeof(IdEntry), false, &granted);
            if (!b) return QXDR_ERR_NOMEM;
            room = (uint32_t)((granted - sizeof(IdBlock)) / sizeof(IdEntry) + 1);
        }
        b->used = 0;
        if (!t->untagged && ((uint64_t)(uintptr_t)b + sizeof(IdBlock) + (size_t)room * sizeof(IdEntry)) > kSlotAddr) {
            for (uint32_t i = 0; i < t->slot_room; ++i) t->slots[i] &= kSlotAddr;
            t->untagged = 1;
        }
        b->room = room;
        b->next = t->blocks;
        t->blocks = b;
    }
    return 0;
}
IdEntry* qxdr_entry_of(QxdrStream* s, const void* obj) { return entry_of(s, obj); }

static IdEntry* entry_by_id(QxdrStream* s, uint32_t id) {
    QxdrIdTable* t = s->idt;
    if (t && t->no_ids) {
        for (IdBlock* b = t->blocks; b; b = b->next)
            for (uint32_t k = b->used; k-- > 0;)
                if (b->e[k].id == id) return &b->e[k];
        return nullptr;
    }
    return t && id < t->id_room ? t->by_id[id] : nullptr;
}

int qxdr_walk_entries(QxdrStream* s, int (*fn)(IdEntry* e, void* user), void* user) {
    if (!s->idt) return 0;
    for (IdBlock* b = s->idt->blocks; b; b = b->next)
        for (uint32_t i = b->used; i-- > 0;)
            if (int r = fn(&b->e[i], user)) return r;
    return 0;
}

int qxdr_register_kind(QxdrStream* s, void* obj, uint32_t count, const void* kind, size_t size) {
    // An entry for the same address (a freed object whose memory came back)
    // replaces the old one by address; the old one keeps its id.
    if (!new_entry(s, obj, s->next_id, count, kind, size)) return QXDR_ERR_NOMEM;
    s->next_id++;
    return 0;
}

int qxdr_register_new(QxdrStream* s, void* obj, uint32_t count, const void* kind, size_t size) {
    if (!new_entry(s, obj, s->next_id, count, kind, size, true)) return QXDR_ERR_NOMEM;
    s->next_id++;
    return 0;
}

int qxdr_register_object(QxdrStream* s, void* obj, uint32_t count) {
    return qxdr_register_kind(s, obj, count, nullptr, 0);
}

int qxdr_lookup_kind(QxdrStream* s, void** obj, uint32_t* id, uint32_t* count,
                     const void* kind, size_t size) {
    if (s->dir == QXDR_DECODE) {
        if (*id == 0) {
            *obj = nullptr;
            if (count) *count = 0;
            return 0;
        }
        IdEntry* e = entry_by_id(s, *id);
        if (!e || e->freed) return QXDR_ERR_IO;
        if (kind && (e->kind != kind || e->size != size)) return QXDR_ERR_IO;
        *obj = e->object;
        if (count) *count = e->count;
        return 0;
    }
    if (!*obj) {
        *id = 0;
        if (count) *count = 0;
        return 0;
    }
    IdEntry* e = entry_of(s, *obj);
    if (!e || e->freed) return QXDR_ERR_IO;
    *id = e->id;
    if (count) *count = e->count;
    return 0;
}

int qxdr_lookup_id(QxdrStream* s, void** obj, uint32_t* id, uint32_t* count) {
    return qxdr_lookup_kind(s, obj, id, count, nullptr, 0);
}

int qxdr_mark_freed(QxdrStream* s, void* obj) {
    if (!obj) return 0;
    IdEntry* e = entry_of(s, obj);
    if (e) {
        e->freed = 1;
        // Its memory may come back for a later entry (see new_entry), in
        // whatever direction it was marked.
        s->idt->freeing = 1;
        return 0;
    }
    // Unknown: enter it as freed (by address only, id 0).
    e = new_entry(s, obj, 0, 0, nullptr, 0);
    if (!e) return QXDR_ERR_NOMEM;
    e->freed = 1;
    return 0;
}

int qxdr_is_freed(QxdrStream* s, void* obj) {
    IdEntry* e = entry_of(s, obj);
    return e && e->freed ? 1 : 0;
}

void qxdr_set_building(QxdrStream* s, void* obj, int building) {
    IdEntry* e = obj ? entry_of(s, obj) : nullptr;
    if (e) e->building = building;
}

int qxdr_claim_owner(QxdrStream* s, void* obj, uint32_t id) {
    if (!obj) return QXDR_ERR_RECORD_ID;
    // By id where the caller knows it: a decode that has looked nothing up
    // by address keeps its fast tables.
    QxdrIdTable* t = s->idt;
    IdEntry* e = t && id && !t->no_ids && id <= t->top_id ? t->by_id[id] : nullptr;
    if (!e || e->object != obj) e = entry_of(s, obj);
    if (!e || e->freed || e->owned) return QXDR_ERR_RECORD_ID;
    e->owned = 1;
    return 0;
}

void qxdr_release_owner(QxdrStream* s, void* obj) {
    IdEntry* e = obj ? entry_of(s, obj) : nullptr;
    if (e) e->owned = 0;
}

int qxdr_skip_free(QxdrStream* s, void* obj) {
    if (!obj) return 1;
    IdEntry* e = entry_of(s, obj);
    if (!e) return 0;
    if (e->freed || e->building) return 1;
    // A clean-up leaves records made before the failed part began.
    return s->free_floor && e->id && e->id < s->free_floor ? 1 : 0;
}
void qxdr_fetch_ahead(QxdrStream* s, const void* p, int stage) {
    const QxdrIdTable* t = s->idt;
    if (!p || !t || !t->slots || s->dir != QXDR_ENCODE || t->fresh_only) return;
    const uint32_t home = home_slot(t, p);
    if (stage == 0) {
        __builtin_prefetch(&t->filter[filter_bit(t, p) >> 3]);
        __builtin_prefetch(&t->slots[home]);
        return;
    }
    if (!filter_has(t, p)) return;
    const uint64_t tag = addr_mix(p) & ~kSlotAddr;
    const uint32_t mask = t->slot_room - 1;
    for (uint32_t i = home, k = 0; k < 8; i = (i + 1) & mask, ++k) {
        IdSlot v = t->slots[i];
        if (!v) return;
        if (t->untagged || (v & ~kSlotAddr) == tag) {
            __builtin_prefetch(slot_entry(t, v));
            return;
        }
    }
}
