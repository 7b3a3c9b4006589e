// qxdr.cpp - serialiser streams, big-endian primitives, the id machinery,
// shared records, arrays and strings, packed text, unions and the
// record-type gate.
//
// Wire forms (all integers big-endian, nothing aligned or padded):
//   int, u_int, enum 4 bytes; short, u_short 2; char, u_char 1; bool 1
//   (non-zero reads as 1); float the IEEE single's 4 bytes.
//   shared record:  bool seen; seen: u_int id (0 = null); new: the fields.
//   shared array:   bool seen; seen: id; new: u_int count, the elements.
//   vector:         u_int count, the elements.
//   string:         [bool seen, id,] bool packed, u_int length, the text.
//   packed text:    chunks of <= 4096 characters: u_int nibble count N,
//                   (N + 1) / 2 bytes of nibbles, high nibble first.
//
// Only qxdr_read_bytes and qxdr_write_bytes call stdio; the fast roads (the
// inline primitives of qxdr.h, get, put, string heads and packed text) move
// bytes straight into or out of the stdio buffer, as getc and putc do.  A decoder
// never trusts a count: it is checked against its maximum, against what
// remains of the file and against QXDR_MAX_ALLOC before anything is
// allocated.
#include "core/qxdr.h"
#include <cerrno>
#include <cstring>
#include "core/bytes.h"
#include "kit/glx_mem.h"
#include "core/dbg.h"
#include "core/qxdr_internal.h"

#define FAIL(st) KV_DAMAGE("qxdr", (st))

// ---- streams ---------------------------------------------------------------------
static void idt_destroy(QxdrIdTable* t, bool decoded);

QxdrStream* qxdr_create(int32_t direction, FILE* file) {
    QxdrStream* s = (QxdrStream*)glx_MemTryAllocZeroed(sizeof(QxdrStream));
    if (!s) return nullptr;
    s->dir = direction;
    s->file = file;
    s->next_id = 1;
    s->limit = -1;
    if (direction == QXDR_DECODE && file) {
        long here = ftell(file);
        if (here >= 0 && fseek(file, 0, SEEK_END) == 0) {
            long end = ftell(file);
            if (end >= 0) s->limit = end;
            fseek(file, here, SEEK_SET);
        }
    }
    return s;
}

int qxdr_destroy(QxdrStream* s) {
    if (!s) return 0;
    if (s->file) fflush(s->file);
    idt_destroy(s->idt, s->dir != QXDR_ENCODE);
    glx_MemFree(s);
    return 0;
}

long qxdr_getpos(QxdrStream* s) { return ftell(s->file); }

int qxdr_setpos(QxdrStream* s, long position) {
    return fseek(s->file, position, SEEK_SET) == 0 ? 0 : -1;
}

int qxdr_can_hold(QxdrStream* s, uint64_t n) {
    if (s->dir != QXDR_DECODE || s->limit < 0 || !s->file) return 1;
#ifdef __GLIBC__
    // Bytes already in the read buffer are in the file: no need to ask
    // stdio for the position (which costs a system call).
    if ((uint64_t)(s->file->_IO_read_end - s->file->_IO_read_ptr) >= n) return 1;
#endif
    long here = ftell(s->file);
    if (here < 0) return 1;
    if (here > s->limit) return n == 0;
    return (uint64_t)(s->limit - here) >= n;
}

// ---- primitives --------------------------------------------------------------------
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

int qxdr_put_encoded(QxdrStream* s, const void* buffer, size_t n) { return put(s, buffer, n); }

int qxdr_peek(QxdrStream* s, void* buf, size_t n) {
    FILE* f = s->file;
#ifdef __GLIBC__
    if (f->_IO_read_end - f->_IO_read_ptr >= (ptrdiff_t)n) {
        memcpy(buf, f->_IO_read_ptr, n);
        return 0;
    }
#endif
    long pos = ftell(f);
    if (pos < 0) return QXDR_ERR_IO;
    size_t got = fread_unlocked(buf, 1, n, f);
    if (fseek(f, pos, SEEK_SET) != 0) return QXDR_ERR_IO;
    return got == n ? 0 : QXDR_ERR_IO;
}

static int code32(QxdrStream* s, uint32_t* v) {
    unsigned char b[4];
    switch (s->dir) {
    case QXDR_DECODE:
        if (get(s, b, 4)) return QXDR_ERR_IO;
        *v = kv_load_be32(b);
        return 0;
    case QXDR_ENCODE:
        kv_store_be32(b, *v);
        return put(s, b, 4);
    default:
        return 0;
    }
}

static int code16(QxdrStream* s, uint16_t* v) {
    unsigned char b[2];
    switch (s->dir) {
    case QXDR_DECODE:
        if (get(s, b, 2)) return QXDR_ERR_IO;
        *v = kv_load_be16(b);
        return 0;
    case QXDR_ENCODE:
        kv_store_be16(b, *v);
        return put(s, b, 2);
    default:
        return 0;
    }
}

static int code8(QxdrStream* s, uint8_t* v) {
    switch (s->dir) {
    case QXDR_DECODE: return get(s, v, 1);
    case QXDR_ENCODE: return put(s, v, 1);
    default: return 0;
    }
}

// The out-of-line roads of the inline primitives in qxdr.h.
int qxdr_code32_slow(QxdrStream* s, uint32_t* v) { return code32(s, v); }
int qxdr_bool_slow(QxdrStream* s, int32_t* v) {
    uint8_t b = (*v != 0) ? 1 : 0;
    int r = code8(s, &b);
    if (r == 0 && s->dir == QXDR_DECODE) *v = b ? 1 : 0;
    return r;
}

int qxdr_enum(QxdrStream* s, int32_t* v) {
    uint32_t t = (uint32_t)*v;
    int r = code32(s, &t);
    if (r == 0 && s->dir == QXDR_DECODE) *v = (int32_t)t;
    return r;
}

int qxdr_short(QxdrStream* s, int16_t* v) { return code16(s, reinterpret_cast<uint16_t*>(v)); }
int qxdr_u_short(QxdrStream* s, uint16_t* v) { return code16(s, v); }
int qxdr_char(QxdrStream* s, char* v) { return code8(s, reinterpret_cast<uint8_t*>(v)); }
int qxdr_u_char(QxdrStream* s, uint8_t* v) { return code8(s, v); }

int qxdr_type_code(QxdrStream* s, int32_t code) {
    if (s->dir == QXDR_FREE) return 0;
    int32_t v = code;
    int r = qxdr_int(s, &v);
    if (r) return FAIL(r);
    if (s->dir == QXDR_DECODE && v != code) {
        dbg_trace("qxdr type-missmatch expected (%d) got (%d)\n", code, v);
        return QXDR_ERR_TYPE;
    }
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

static inline uint32_t home_slot(const QxdrIdTable* t, const void* p);
static inline uint32_t filter_bit(const QxdrIdTable* t, const void* p);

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

static void idt_destroy(QxdrIdTable* t, bool decoded) {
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

// Enters the queued entries, oldest first (so the newest entry of an
// address wins), each slot fetched a few entries ahead; each address is
// hashed once.
static void flush_queue(QxdrIdTable* t) {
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

static int end_fresh_only(QxdrIdTable* t);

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
        if (end_fresh_only(t) != 0) {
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
        if (t->queued) flush_queue(t);
        if (IdEntry* g = free_step(t, obj)) return g;
    }
    if (filter_has(t, obj)) {
        // The newest entry of obj is the newest waiting one, if any, else
        // the table's.  A free pass enters the waiting ones first: its
        // step by id above relies on `shadowed`, which entering sets.
        if (s->dir == QXDR_FREE) {
            if (t->queued) flush_queue(t);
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
static int end_fresh_only(QxdrIdTable* t) {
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
static int reserve_slow(QxdrStream* s, uint32_t id) {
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

// The common case inline: the tables and the newest block have room.
static inline int reserve(QxdrStream* s, uint32_t id) {
    const QxdrIdTable* t = s->idt;
    if (t && id < t->id_room &&
        (t->fresh_only || (uint64_t)(t->slot_used + t->queued + 1) * 4 <= (uint64_t)t->slot_room * 3) &&
        t->blocks && t->blocks->used < t->blocks->room)
        return 0;
    return reserve_slow(s, id);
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
        if (end_fresh_only(t) != 0 || reserve(s, id) != 0) return nullptr;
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
    if (!t->fresh_only) {
        filter_add(t, obj);
        t->queued_obj[t->queued] = obj;
        t->queue[t->queued++] = e;
        const uint32_t q = queue_bit(obj);
        t->queue_bits[q >> 6] |= 1ull << (q & 63);
        if (t->queued == kQueue) flush_queue(t);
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

int qxdr_skip_free(QxdrStream* s, void* obj) {
    if (!obj) return 1;
    IdEntry* e = entry_of(s, obj);
    if (!e) return 0;
    if (e->freed || e->building) return 1;
    // A clean-up leaves records made before the failed part began.
    return s->free_floor && e->id && e->id < s->free_floor ? 1 : 0;
}

// Free direction: qxdr_skip_free and, where it answers no, qxdr_mark_freed,
// with one lookup.  1: leave p alone; 0: p is marked and is the caller's to
// free; else the status of the failed mark.
static inline int claim_free(QxdrStream* s, void* p) {
    if (!p) return 1;
    IdEntry* e = entry_of(s, p);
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
    IdEntry* e = entry_of(s, p);
    if (!e || e->freed) return false;
    *id = e->id;
    return true;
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
static int put_seen(QxdrStream* s, uint32_t id) {
    unsigned char b[5];
    b[0] = 1;
    kv_store_be32(b + 1, id);
    return put(s, b, 5);
}

// ---- shared records -------------------------------------------------------------------
int qxdr_reference(QxdrStream* s, void** pp, size_t size, QxdrCoder coder) {
    int32_t seen;
    uint32_t id;
    int r;
    switch (s->dir) {
    case QXDR_ENCODE: {
        void* p = *pp;
        if (known_id(s, p, &id)) return put_seen(s, id);
        seen = 0;
        if ((r = qxdr_bool(s, &seen))) return r;
        // Registered before the coder runs, so that a record that refers
        // back to itself is written as a back-reference.
        if (!new_entry(s, p, s->next_id, 0, (const void*)coder, size)) return FAIL(QXDR_ERR_NOMEM);
        s->next_id++;
        return coder(s, p);
    }
    case QXDR_DECODE: {
        if ((r = qxdr_bool(s, &seen))) return r;
        if (seen) {
            if ((r = qxdr_u_int(s, &id))) return r;
            void* obj = nullptr;
            if (qxdr_lookup_kind(s, &obj, &id, nullptr, (const void*)coder, size) != 0)
                return FAIL(QXDR_ERR_RECORD_ID);
            *pp = obj;
            return 0;
        }
        const uint32_t first_id = s->next_id;
        void* p = glx_MemTryAllocZeroed(size);
        if (!p) return FAIL(QXDR_ERR_NOMEM);
        IdEntry* e = new_entry(s, p, s->next_id, 0, (const void*)coder, size, true);
        if (!e) {
            glx_MemFree(p);
            *pp = nullptr;
            return FAIL(QXDR_ERR_NOMEM);
        }
        s->next_id++;
        *pp = p;
        e->building = 1;
        r = coder(s, p);
        e->building = 0;
        if (r) {
            QxdrCleanupFloor floor(s, first_id);
            s->dir = QXDR_FREE;
            qxdr_reference(s, pp, size, coder);
            *pp = nullptr;
            s->dir = QXDR_DECODE;
        }
        return r;
    }
    default: {
        void* p = *pp;
        if ((r = claim_free(s, p))) return r > 0 ? 0 : r;
        if ((r = coder(s, p))) return r;
        glx_MemFree(p);
        *pp = nullptr;
        return 0;
    }
    }
}

// ---- shared arrays and vectors ------------------------------------------------------------
// Arrays of 4-byte integers and floats move in blocks, their byte order
// swapped on the way between the array and the stdio buffer (see
// code_words).  The bytes on the wire are those of one primitive per
// element.
static bool is_word_coder(QxdrCoder coder) {
    return coder == (QxdrCoder)qxdr_int || coder == (QxdrCoder)qxdr_u_int ||
           coder == (QxdrCoder)qxdr_float || coder == (QxdrCoder)qxdr_enum;
}


// The words move between the array and the stdio buffer directly, swapped
// on the way, as far as the buffer reaches; a word that straddles the
// buffer's end, and whatever stdio must fetch or flush, goes through the
// byte functions one word at a time, which refills or empties the buffer.
static int code_words(QxdrStream* s, uint32_t* words, uint32_t count) {
    if (count == 0) return 0;
    if (s->dir != QXDR_DECODE && s->dir != QXDR_ENCODE) return 0;
    FILE* f = s->file;
    for (uint32_t done = 0; done < count;) {
        uint32_t left = count - done;
#ifdef __GLIBC__
        ptrdiff_t room = s->dir == QXDR_DECODE ? f->_IO_read_end - f->_IO_read_ptr : f->_IO_write_end - f->_IO_write_ptr;
        uint32_t n = room / 4 < (ptrdiff_t)left ? (uint32_t)(room / 4) : left;
        if (n > 0) {
            if (s->dir == QXDR_DECODE) {
                qxdr_swap_words(words + done, reinterpret_cast<const uint32_t*>(f->_IO_read_ptr), n);
                f->_IO_read_ptr += (size_t)n * 4;
            } else {
                qxdr_swap_words(reinterpret_cast<uint32_t*>(f->_IO_write_ptr), words + done, n);
                f->_IO_write_ptr += (size_t)n * 4;
            }
            s->count += n * 4;
            done += n;
            continue;
        }
#endif
        if (s->dir == QXDR_DECODE && left >= 2048) {
            // Nothing buffered: a long run is read straight into the array
            // and swapped there, as stdio reads a large request directly.
            uint32_t run = left & ~2047u;
            if (get(s, words + done, (size_t)run * 4)) return QXDR_ERR_IO;
            qxdr_swap_words(words + done, words + done, run);
            done += run;
            continue;
        }
        uint32_t v = words[done];
        if (int r = code32(s, &v)) return r;
        words[done++] = v;
    }
    return 0;
}

static int code_elements(QxdrStream* s, void* array, uint32_t count, size_t elem_size, QxdrCoder coder) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "block coding swaps little-endian words");
    if (elem_size == 4 && is_word_coder(coder) && ((uintptr_t)array & 3) == 0)
        return code_words(s, (uint32_t*)array, count);
    char* p = (char*)array;
    for (uint32_t i = 0; i < count; ++i) {
        int r = coder(s, p + (size_t)i * elem_size);
        if (r) return r;
    }
    return 0;
}

int qxdr_shared_array(QxdrStream* s, void** pp, uint32_t* count, uint32_t max_count,
                      size_t elem_size, QxdrCoder coder) {
    int32_t seen;
    uint32_t id, n;
    int r;
    switch (s->dir) {
    case QXDR_ENCODE: {
        void* p = *pp;
        uint32_t known = 0;
        if (qxdr_lookup_kind(s, &p, &id, &known, nullptr, 0) == 0) {
            if (known != *count) return FAIL(QXDR_ERR_ARRAY);
            return put_seen(s, id);
        }
        n = *count;
        if (max_count && n > max_count) {
            seen = 0;
            if ((r = qxdr_bool(s, &seen))) return r;
            return FAIL(QXDR_ERR_BOUND);
        }
        unsigned char head[5];
        head[0] = 0;
        kv_store_be32(head + 1, n);
        if ((r = put(s, head, 5))) return r;
        if ((r = qxdr_register_kind(s, p, n, (const void*)coder, elem_size | QXDR_FORM_ARRAY)))
            return FAIL(r);
        return code_elements(s, p, n, elem_size, coder);
    }
    case QXDR_DECODE: {
        if ((r = qxdr_bool(s, &seen))) return r;
        if (seen) {
            if ((r = qxdr_u_int(s, &id))) return r;
            void* obj = nullptr;
            if (qxdr_lookup_kind(s, &obj, &id, &n, (const void*)coder, elem_size | QXDR_FORM_ARRAY) != 0)
                return FAIL(QXDR_ERR_ARRAY);
            if (max_count && n > max_count) return FAIL(QXDR_ERR_BOUND);
            *pp = obj;
            *count = n;
            return 0;
        }
        if ((r = qxdr_u_int(s, &n))) return r;
        if (max_count && n > max_count) return FAIL(QXDR_ERR_BOUND);
        if ((uint64_t)n * elem_size > QXDR_MAX_ALLOC) return FAIL(QXDR_ERR_BOUND);
        if (!qxdr_can_hold(s, n)) return FAIL(QXDR_ERR_IO);
        const uint32_t first_id = s->next_id;
        // Words are all overwritten and hold no pointers for a clean-up to
        // follow, so they need no zeroing first; other elements do.
        const bool words = elem_size == 4 && is_word_coder(coder);
        void* p = words ? glx_MemTryAlloc((size_t)n * elem_size) : glx_MemTryAllocZeroed((size_t)n * elem_size);
        if (!p) return FAIL(QXDR_ERR_NOMEM);
        IdEntry* e = new_entry(s, p, s->next_id, n, (const void*)coder, elem_size | QXDR_FORM_ARRAY, true);
        if (!e) {
            glx_MemFree(p);
            *pp = nullptr;
            return FAIL(QXDR_ERR_NOMEM);
        }
        s->next_id++;
        *pp = p;
        *count = n;
        e->building = 1;
        r = code_elements(s, p, n, elem_size, coder);
        e->building = 0;
        if (r) {
            QxdrCleanupFloor floor(s, first_id);
            s->dir = QXDR_FREE;
            qxdr_shared_array(s, pp, count, max_count, elem_size, coder);
            *pp = nullptr;
            *count = 0;
            s->dir = QXDR_DECODE;
        }
        return r;
    }
    default: {
        void* p = *pp;
        if ((r = claim_free(s, p))) return r > 0 ? 0 : r;
        if ((r = code_elements(s, p, *count, elem_size, coder))) return r;
        glx_MemFree(p);
        *pp = nullptr;
        *count = 0;
        return 0;
    }
    }
}

int qxdr_vector(QxdrStream* s, void* array, uint32_t count, size_t elem_size, QxdrCoder coder) {
    uint32_t n = count;
    int r = qxdr_u_int(s, &n);
    if (r) return r;
    if (s->dir == QXDR_DECODE && n != count) return FAIL(QXDR_ERR_ARRAY);
    const uint32_t first_id = s->next_id;
    r = code_elements(s, array, count, elem_size, coder);
    if (r && s->dir == QXDR_DECODE) {
        QxdrCleanupFloor floor(s, first_id);
        s->dir = QXDR_FREE;
        code_elements(s, array, count, elem_size, coder);
        s->dir = QXDR_DECODE;
    }
    return r;
}

// ---- packed text --------------------------------------------------------------------------
enum { CHUNK_TEXT = 4096, CHUNK_BUFFER = 8192 };

static int write_text(QxdrStream* s, const char* text, uint32_t len, int packed) {
    if (len == 0) return 0;
    if (!packed) return put(s, text, len);
    unsigned char buf[CHUNK_BUFFER];
    for (uint32_t off = 0; off < len; off += CHUNK_TEXT) {
        uint32_t n = len - off < (uint32_t)CHUNK_TEXT ? len - off : (uint32_t)CHUNK_TEXT;
#ifdef __GLIBC__
        // Packed straight into the stdio buffer, behind its nibble count,
        // when the buffer has room for the longest packing of the chunk.
        FILE* f = s->file;
        if (f->_IO_write_end - f->_IO_write_ptr >= (ptrdiff_t)(4 + (size_t)n * 3 / 2 + 1)) {
            unsigned char* d = (unsigned char*)f->_IO_write_ptr;
            uint32_t nib = util_pack_nibbles(text + off, n, d + 4);
            kv_store_be32(d, nib);
            f->_IO_write_ptr += 4 + (nib + 1) / 2;
            s->count += 4 + (nib + 1) / 2;
            continue;
        }
#endif
        uint32_t nib = util_pack_nibbles(text + off, n, buf);
        int r = qxdr_u_int(s, &nib);
        if (r) return r;
        if ((r = put(s, buf, (nib + 1) / 2))) return r;
    }
    return 0;
}

// Reads len characters into dest (which holds len + 1 bytes).
static int read_text(QxdrStream* s, char* dest, uint32_t len, int packed) {
    if (len > 0 && !packed) {
#ifdef __GLIBC__
        // Texts too short to be packed, straight from the stdio buffer
        // without a call.
        FILE* f = s->file;
        if (len < 64 && f->_IO_read_end - f->_IO_read_ptr >= (ptrdiff_t)len) {
            copy_short((unsigned char*)dest, f->_IO_read_ptr, len);
            f->_IO_read_ptr += len;
            s->count += len;
        } else
#endif
        if (get(s, dest, len)) return QXDR_ERR_IO;
    } else {
        unsigned char buf[CHUNK_BUFFER];
        uint32_t done = 0;
        while (done < len) {
            uint32_t nib = 0;
            if (qxdr_u_int(s, &nib)) return QXDR_ERR_IO;
            if (nib == 0 || nib > CHUNK_BUFFER * 2) return QXDR_ERR_IO;
            const unsigned char* from = buf;
            size_t bytes = (nib + 1) / 2;
#ifdef __GLIBC__
            // A chunk wholly in the stdio buffer is unpacked where it lies.
            FILE* f = s->file;
            if (f->_IO_read_end - f->_IO_read_ptr >= (ptrdiff_t)bytes) {
                from = (const unsigned char*)f->_IO_read_ptr;
                f->_IO_read_ptr += bytes;
                s->count += (uint32_t)bytes;
            } else
#endif
            if (get(s, buf, bytes)) {
                return QXDR_ERR_IO;
            }
            long got = util_unpack_nibbles(from, nib, dest + done, len - done);
            if (got <= 0) return QXDR_ERR_IO;
            done += (uint32_t)got;
        }
    }
    dest[len] = 0;
    return 0;
}

// packed flag and length; checks the bound.
static int code_header(QxdrStream* s, int32_t* packed, uint32_t* len, uint32_t bound) {
    int r;
#ifdef __GLIBC__
    // Decoding, both read in one piece while the stdio buffer holds them.
    FILE* f = s->file;
    if (s->dir == QXDR_DECODE && f->_IO_read_end - f->_IO_read_ptr >= 5) {
        const unsigned char* b = (const unsigned char*)f->_IO_read_ptr;
        *packed = b[0] ? 1 : 0;
        *len = kv_load_be32(b + 1);
        f->_IO_read_ptr += 5;
        s->count += 5;
    } else
#endif
    if ((r = qxdr_bool(s, packed)) || (r = qxdr_u_int(s, len))) return r;
    if (bound && *len > bound - 1) return FAIL(QXDR_ERR_BOUND);
    if (s->dir == QXDR_DECODE) {
        if ((uint64_t)*len + 1 > QXDR_MAX_ALLOC) return FAIL(QXDR_ERR_BOUND);
        // Raw text takes a byte a character, packed text at least a nibble.
        uint64_t need = *packed ? (*len + 1) / 2 : *len;
#ifdef __GLIBC__
        if ((uint64_t)(f->_IO_read_end - f->_IO_read_ptr) >= need) return 0;
#endif
        if (!qxdr_can_hold(s, need)) return FAIL(QXDR_ERR_IO);
    }
    return 0;
}

// Texts of this length and more are packed.
enum : uint32_t { kPackFrom = 33 };

// Writes a new string's head in one piece: the seen flag (0) where
// `shared`, the packed flag and the length, and a text that is not packed
// right after them.  A length past the bound fails after the head is out.
static int put_string_head(QxdrStream* s, int shared, const char* text, uint32_t len, uint32_t bound) {
    unsigned char b[6 + kPackFrom];
    const bool fits = !bound || len <= bound - 1;
#ifdef __GLIBC__
    // Straight into the stdio buffer when it has room for the longest head
    // (built there, not in b: a wide load of narrow stores would stall).
    FILE* f = s->file;
    if (fits && f->_IO_write_end - f->_IO_write_ptr >= (ptrdiff_t)sizeof b) {
        unsigned char* d = (unsigned char*)f->_IO_write_ptr;
        size_t n = 0;
        if (shared) d[n++] = 0;
        d[n++] = len >= kPackFrom ? 1 : 0;
        uint32_t be = __builtin_bswap32(len);
        memcpy(d + n, &be, 4);
        n += 4;
        if (len < kPackFrom) {
            copy_short(d + n, text, len);
            n += len;
        }
        f->_IO_write_ptr += n;
        s->count += (uint32_t)n;
        return 0;
    }
#endif
    size_t n = 0;
    if (shared) b[n++] = 0;
    b[n++] = len >= kPackFrom ? 1 : 0;
    kv_store_be32(b + n, len);
    n += 4;
    if (!fits) {
        int r = put(s, b, n);
        return r ? r : FAIL(QXDR_ERR_BOUND);
    }
    if (len < kPackFrom) {
        memcpy(b + n, text, len);
        n += len;
    }
    return put(s, b, n);
}

static const char kStringKind = 0;   // its address tags shared strings

static int shared_string(QxdrStream* s, char** sp, uint32_t bound) {
    int32_t seen, packed;
    uint32_t id, len;
    int r;
    switch (s->dir) {
    case QXDR_ENCODE: {
        if (known_id(s, *sp, &id)) return put_seen(s, id);
        len = (uint32_t)strlen(*sp);
        if ((r = put_string_head(s, 1, *sp, len, bound))) return r;
        if (!new_entry(s, *sp, s->next_id, 0, &kStringKind, 1)) return FAIL(QXDR_ERR_NOMEM);
        s->next_id++;
        return len >= kPackFrom ? write_text(s, *sp, len, 1) : 0;
    }
    case QXDR_DECODE: {
        if ((r = qxdr_bool(s, &seen))) return r;
        if (seen) {
            if ((r = qxdr_u_int(s, &id))) return r;
            void* obj = nullptr;
            if (qxdr_lookup_kind(s, &obj, &id, nullptr, &kStringKind, 1) != 0)
                return FAIL(QXDR_ERR_STRING_ID);
            if (obj && bound && strlen((const char*)obj) > bound - 1) return FAIL(QXDR_ERR_BOUND);
            *sp = (char*)obj;
            return 0;
        }
        if ((r = code_header(s, &packed, &len, bound))) return r;
        char* p = (char*)glx_MemTryAlloc((size_t)len + 1);
        if (!p) return FAIL(QXDR_ERR_NOMEM);
        if (!new_entry(s, p, s->next_id, 0, &kStringKind, 1, true)) {
            glx_MemFree(p);
            *sp = nullptr;
            return FAIL(QXDR_ERR_NOMEM);
        }
        s->next_id++;
        *sp = p;
        if ((r = read_text(s, p, len, packed))) {
            qxdr_mark_freed(s, p);
            glx_MemFree(p);
            *sp = nullptr;
            return FAIL(r);
        }
        return 0;
    }
    default: {
        char* p = *sp;
        if ((r = claim_free(s, p))) return r > 0 ? 0 : r;
        glx_MemFree(p);
        *sp = nullptr;
        return 0;
    }
    }
}

int qxdr_wrapstring(QxdrStream* s, char** sp) { return shared_string(s, sp, 0); }
int qxdr_shared_string(QxdrStream* s, char** sp, uint32_t bound) { return shared_string(s, sp, bound); }

int qxdr_plain_string(QxdrStream* s, char* buffer, uint32_t bound) {
    int32_t packed;
    uint32_t len;
    int r;
    switch (s->dir) {
    case QXDR_ENCODE:
        len = (uint32_t)strlen(buffer);
        if ((r = put_string_head(s, 0, buffer, len, bound))) return r;
        return len >= kPackFrom ? write_text(s, buffer, len, 1) : 0;
    case QXDR_DECODE:
        // Without a bound the buffer's size is unknown: refuse rather than
        // write past it.
        if (bound == 0) return FAIL(QXDR_ERR_BOUND);
        if ((r = code_header(s, &packed, &len, bound))) return r;
        if ((r = read_text(s, buffer, len, packed))) {
            buffer[0] = 0;
            return FAIL(r);
        }
        return 0;
    default:
        return 0;
    }
}

// ---- unions ---------------------------------------------------------------------------------
int qxdr_union(QxdrStream* s, uint32_t* tag, void* body, int rows, const QxdrUnionArm* table,
               QxdrCoder default_coder) {
    int r = qxdr_u_int(s, tag);
    if (r) return r;
    for (int i = 0; i < rows; ++i)
        if (table[i].tag == *tag) return table[i].coder(s, body);
    if (default_coder) return default_coder(s, body);
    return FAIL(QXDR_ERR_NO_CODER);
}
