// qxdr_inline.h - the inline roads that the serialiser's own files share
// (core/qxdr*.cpp only): bytes straight into and out of the stdio buffer,
// the id table and the inline steps of making and finding entries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "core/bytes.h"
#include "core/qxdr.h"
#include "core/qxdr_internal.h"

// A value that fits in what the stdio buffer holds (reading) or has room for
// (writing) is copied straight from or into it, as getc and putc do; the
// stream's position stays right for ftell and fseek.  Everything else, and
// the polling of the stop hook, goes through the byte functions above,
// which stdio calls once a buffer is used up.
static inline int get(QxdrStream* s, void* buf, size_t n) {
#ifdef __GLIBC__
    FILE* f = s->file;
    if (f->_IO_read_end - f->_IO_read_ptr >= (ptrdiff_t)n) {
        memcpy(buf, f->_IO_read_ptr, n);
        f->_IO_read_ptr += n;
        s->count += (uint32_t)n;
        return 0;
    }
#endif
    if (!qxdr_read_bytes(s->file, buf, n)) return QXDR_ERR_IO;
    s->count += (uint32_t)n;
    return 0;
}

static inline int put(QxdrStream* s, const void* buf, size_t n) {
#ifdef __GLIBC__
    FILE* f = s->file;
    if (f->_IO_write_end - f->_IO_write_ptr >= (ptrdiff_t)n) {
        memcpy(f->_IO_write_ptr, buf, n);
        f->_IO_write_ptr += n;
        s->count += (uint32_t)n;
        return 0;
    }
#endif
    if (!qxdr_write_bytes(s->file, buf, n)) return QXDR_ERR_IO;
    s->count += (uint32_t)n;
    return 0;
}

// ---- id machinery --------------------------------------------------------------------
// Every record, array and string a stream codes gets an entry: its id (given
// in order from 1, so the id table is an array indexed by id) and its address
// (an open-addressed table with linear probing; a later entry for the same
// address replaces the earlier one there, which stays reachable by id).
// Entries come from blocks that grow as the stream goes, so a short pass
// costs a few hundred bytes and a long one no allocation per record.
//
// Most addresses are looked up once, when they are new, and the address
// table is too big to stay in the cache: a probe for every new record would
// cost a cache miss each.  So a bit filter beside the table (a byte for
// every slot, eight times as many bits as slots) answers "not there" for
// almost every new address without touching the table, and new entries
// wait in a queue of 128, oldest first, until it is full; they then go into
// the table together, each slot fetched well ahead of its entry.  A lookup
// that gets past the filter searches the waiting addresses (newest first)
// before the table, so it does not empty the queue in small batches whose
// fetches cannot overlap; only a free pass, whose step by id relies on
// the `shadowed` marks that entering sets, enters the queue first.
struct IdBlock {
    IdBlock* next;
    uint32_t used, room;
    IdEntry  e[1];
};

// A slot holds an entry's address with a 16-bit tag of the object's hash
// in the top bits (user addresses fit in 48 bits), so that a probe reads
// the entry only when the tags agree.  Should an entry block ever lie above
// 48 bits, the table drops the tags and compares every entry it passes.
typedef uint64_t IdSlot;                 // 0 = empty
static constexpr uint64_t kSlotAddr = (1ull << 48) - 1;
enum : uint32_t { kQueue = 128, kAhead = 32 };

struct QxdrIdTable {
    IdEntry** by_id;        // [id] -> entry; 0 is never used
    uint32_t  id_room;
    IdSlot*   slots;        // by address
    uint32_t  slot_room;    // a power of two; slots used plus queued at most three quarters
    uint32_t  slot_used;
    uint8_t*  filter;       // slot_room bytes: one bit per hashed address ever entered
    IdBlock*  blocks;       // newest first
    int32_t   untagged;     // 1: slots hold plain addresses (see above)
    uint32_t  queued;       // entries made but not yet in the slots
    uint32_t  top_id;       // the highest id entered
    uint32_t  cursor;       // id of the entry a lookup found last
    IdEntry*  queue[kQueue];
    const void* queued_obj[kQueue];   // queue[k]->object, searched without touching the entries
    // A bit for each waiting address (queue_bit), so that a lookup of an
    // address entered long ago, the common hit, mostly skips the search
    // of the waiting ones.
    uint64_t    queue_bits[4];
    // The last address looked up or entered and its newest entry (or null
    // when it had none).  Entries never move and only a new entry changes
    // what an address maps to (it updates the memo), so the memo stays
    // true: a lookup that misses and the entry that follows it, or a
    // clean-up's check and its mark, cost one lookup.
    int32_t     memo_valid;
    const void* memo_obj;
    IdEntry*    memo_e;
    // 1 while a decode has entered nothing by address (see "fresh entries"
    // below): every entry so far is a block the decode allocated itself,
    // none of them in the slots or the filter.
    int32_t     fresh_only;
    // 1 once a free pass looked anything up, or anything was marked freed,
    // while fresh_only: memory freed may come back from malloc, so a later
    // entry could share an address with an older one and entries must be
    // entered again.
    int32_t     freeing;
    // 1 for an encode's table: an encode looks things up by address only,
    // so its entries stay out of by_id, which stays all zero.  A kept
    // by_id it starts with goes back to the spare; once its ids outgrow
    // it, by_id is dropped (null) and id_room only counts.  A lookup by
    // id, which no encode makes, searches the blocks instead.
    int32_t     no_ids;
};

static inline uint64_t addr_mix(const void* p) {
    uint64_t x = (uint64_t)(uintptr_t)p;
    x ^= x >> 29;
    return x * 0x9E3779B97F4A7C15ull;
}

// The home slot of an address: each 256-byte stretch of memory has a
// run of 16 slots at a hashed place, and the address's 16-byte step within
// the stretch picks its slot in the run.  Things made or coded one after
// another mostly lie close together, so their slots share cache lines
// instead of costing a miss each.  Things closer than 16 bytes share a
// home slot and probe a little further.
static inline uint32_t home_slot(const QxdrIdTable* t, const void* p) {
    uint64_t x = (uint64_t)(uintptr_t)p;
    uint64_t g = ((x >> 8) ^ (x >> 31)) * 0x9E3779B97F4A7C15ull;
    return ((uint32_t)(g >> 32) + (uint32_t)((x >> 4) & 15)) & (t->slot_room - 1);
}

// The filter's bit of an address: each 4 KB page of memory has a window of
// 256 bits (a cache line or two) at a hashed place, and the address's
// 16-byte step within the page picks its bit there, so the new things of
// one page are answered from one line.
static inline uint32_t filter_bit(const QxdrIdTable* t, const void* p) {
    uint64_t x = (uint64_t)(uintptr_t)p;
    uint64_t g = ((x >> 12) ^ (x >> 35)) * 0xD6E8FEB86659FD93ull;
    return ((uint32_t)(g >> 32) + (uint32_t)((x >> 4) & 255)) & (t->slot_room * 8 - 1);
}

static inline bool filter_has(const QxdrIdTable* t, const void* p) {
    uint32_t b = filter_bit(t, p);
    return (t->filter[b >> 3] >> (b & 7)) & 1;
}

static inline void filter_add(QxdrIdTable* t, const void* p) {
    uint32_t b = filter_bit(t, p);
    t->filter[b >> 3] |= (uint8_t)(1u << (b & 7));
}

// The queue bit of an address: 8 bits of its hash (not those of the tags).
static inline uint32_t queue_bit(const void* p) { return (uint32_t)(addr_mix(p) >> 40) & 255; }

static inline bool queue_has(const QxdrIdTable* t, const void* p) {
    const uint32_t q = queue_bit(p);
    return (t->queue_bits[q >> 6] >> (q & 63)) & 1;
}

static inline IdEntry* slot_entry(const QxdrIdTable* t, IdSlot v) {
    return (IdEntry*)(uintptr_t)(t->untagged ? v : v & kSlotAddr);
}

static inline IdSlot slot_value(const QxdrIdTable* t, IdEntry* e, uint64_t mix) {
    uint64_t a = (uint64_t)(uintptr_t)e;
    return t->untagged ? a : a | (mix & ~kSlotAddr);
}

// The slot of obj, or the empty slot where its probe ends, from its home.
static inline uint32_t probe_from(const QxdrIdTable* t, const void* obj, uint64_t mix, uint32_t home) {
    uint32_t mask = t->slot_room - 1;
    uint64_t tag = mix & ~kSlotAddr;
    for (uint32_t i = home;; i = (i + 1) & mask) {
        IdSlot v = t->slots[i];
        if (!v) return i;
        if ((t->untagged || (v & ~kSlotAddr) == tag) && slot_entry(t, v)->object == obj) return i;
    }
}

static inline uint32_t probe(const QxdrIdTable* t, const void* obj, uint64_t mix) {
    return probe_from(t, obj, mix, home_slot(t, obj));
}

// Puts e in the slots, replacing an entry for the same address.
static inline void slot_put(QxdrIdTable* t, IdEntry* e, const void* obj, uint64_t mix, uint32_t home) {
    uint32_t i = probe_from(t, obj, mix, home);
    if (!t->slots[i]) t->slot_used++;
    else slot_entry(t, t->slots[i])->shadowed = 1;
    t->slots[i] = slot_value(t, e, mix);
}

// Out of line in qxdr_ids.cpp.
void qxdr_ids_flush_queue(QxdrIdTable* t);
int qxdr_ids_end_fresh_only(QxdrIdTable* t);
int qxdr_ids_reserve_slow(QxdrStream* s, uint32_t id);
void qxdr_ids_destroy(QxdrIdTable* t, bool decoded);

// The common case inline: the tables and the newest block have room.
static inline int reserve(QxdrStream* s, uint32_t id) {
    const QxdrIdTable* t = s->idt;
    if (t && id < t->id_room &&
        (t->fresh_only || (uint64_t)(t->slot_used + t->queued + 1) * 4 <= (uint64_t)t->slot_room * 3) &&
        t->blocks && t->blocks->used < t->blocks->room)
        return 0;
    return qxdr_ids_reserve_slow(s, id);
}

// Fresh entries: a decode registers mostly blocks it has just allocated
// itself (records, arrays, strings).  While it has made nothing else and
// looked nothing up by address, and no free pass has looked anything up,
// all its entries are live blocks, so no two share an address: they go
// into the blocks and the ids only, and into the slots and the filter all
// at once when something first needs them (a lookup by address, an entry
// of another kind, one after a free pass began or after anything was
// marked freed).  A free pass that meets the things in the order the
// decode made them finds every one by id and never needs the slots.  `fresh`: obj was just allocated by the caller.
static inline __attribute__((always_inline)) IdEntry*
new_entry(QxdrStream* s, void* obj, uint32_t id, uint32_t count, const void* kind, size_t size,
          bool fresh = false) {
    if (reserve(s, id) != 0) return nullptr;
    QxdrIdTable* t = s->idt;
    if (t->fresh_only && !(fresh && !t->freeing && s->dir == QXDR_DECODE)) {
        if (qxdr_ids_end_fresh_only(t) != 0 || reserve(s, id) != 0) return nullptr;
    }
    IdEntry* e = &t->blocks->e[t->blocks->used++];
    __builtin_prefetch((const void*)((uintptr_t)e + 4 * sizeof(IdEntry)), 1);
    e->object = obj;
    e->id = id;
    e->count = count;
    e->kind = kind;
    e->size = size;
    e->freed = 0;
    e->building = 0;
    e->shadowed = 0;
    e->owned = 0;
    if (!t->fresh_only) {
        filter_add(t, obj);
        t->queued_obj[t->queued] = obj;
        t->queue[t->queued++] = e;
        const uint32_t q = queue_bit(obj);
        t->queue_bits[q >> 6] |= 1ull << (q & 63);
        if (t->queued == kQueue) qxdr_ids_flush_queue(t);
    }
    t->memo_obj = obj;
    t->memo_e = e;
    t->memo_valid = 1;
    if (id) {
        if (!t->no_ids) t->by_id[id] = e;
        if (id > t->top_id) t->top_id = id;
    }
    return e;
}

// Free direction: qxdr_skip_free and, where it answers no, qxdr_mark_freed,
// with one lookup.  1: leave p alone; 0: p is marked and is the caller's to
// free; else the status of the failed mark.
static inline int claim_free(QxdrStream* s, void* p) {
    if (!p) return 1;
    IdEntry* e = qxdr_entry_of(s, p);
    if (!e) return qxdr_mark_freed(s, p);
    if (e->freed || e->building) return 1;
    if (s->free_floor && e->id && e->id < s->free_floor) return 1;
    e->freed = 1;
    return 0;
}

// Encode: is p null (id 0) or a live thing this stream has coded (its id)?
static inline bool known_id(QxdrStream* s, const void* p, uint32_t* id) {
    if (!p) {
        *id = 0;
        return true;
    }
    // Most things an encode meets are new, and the filter says so without
    // the call.
    QxdrIdTable* t = s->idt;
    if (t && t->slots && s->dir == QXDR_ENCODE && !t->fresh_only && !(t->memo_valid && t->memo_obj == p) &&
        !filter_has(t, p)) {
        t->memo_obj = p;
        t->memo_e = nullptr;
        t->memo_valid = 1;
        return false;
    }
    IdEntry* e = qxdr_entry_of(s, p);
    if (!e || e->freed) return false;
    *id = e->id;
    return true;
}

// Copies n < 64 bytes with a few fixed-size moves (overlapping where n is
// not a power of two) instead of a call.
static inline void copy_short(unsigned char* d, const char* src, size_t n) {
    if (n >= 16) {
        for (size_t k = 0; k + 16 < n; k += 16) memcpy(d + k, src + k, 16);
        memcpy(d + n - 16, src + n - 16, 16);
    } else if (n >= 8) {
        memcpy(d, src, 8);
        memcpy(d + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        memcpy(d, src, 4);
        memcpy(d + n - 4, src + n - 4, 4);
    } else {
        for (size_t k = 0; k < n; ++k) d[k] = (unsigned char)src[k];
    }
}

// A back-reference (seen, id) goes out in one piece.
static inline int put_seen(QxdrStream* s, uint32_t id) {
    unsigned char b[5];
    b[0] = 1;
    kv_store_be32(b + 1, id);
    return put(s, b, 5);
}

