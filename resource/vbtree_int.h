// vbtree_int.h - what the files of the B-tree page file share: the
// handle, the page and entry layouts, the page checks and accessors, and
// the internal functions of each file (vbtree_page.cpp: checks, byte order,
// page access and overflow chains; vbtree_search.cpp: keys and the descent
// to a key; vbtree_edit.cpp: placing and removing entries and splitting
// pages; vbtree.cpp: the public operations; vbtree_compact.cpp: the
// compaction copy).  Not for use outside those files.
//
// File layout (every number in the creator's byte order, marked by the
// word 4321 at byte 36; keys and data are byte strings, never reordered):
//
//   page 0, header (44 bytes used):
//     0  24  user area (owned by the layer above: "VSX\n" ...)
//     24  4  page size (>= 512; 4096 when created here)
//     28  4  free-list head (first free overflow page, 0 = none)
//     32  4  tree flags without 0x04 and 0x40 (0x20 = not properly closed)
//     36  4  byte-order word 4321
//     40  4  features (0 or 1)
//   pages 1.. (page 1 is always the root):
//     0 pgno, 4 prev, 8 next, 12 flags, 16 lower, 20 upper, 24.. index
//     entries are packed downward from the page end; index slots (one
//     32-bit offset per entry, in key order) grow upward from byte 24.
//   leaf entry, short header: 0x80|eflags, key length (1 byte), data
//     length (16 bits), key, data; long header: key length, data length,
//     eflags (32 bits each), key, data.  eflags 0x02 key indirect, 0x01
//     data indirect (the 4 bytes are the first page of an overflow chain).
//   internal entry: key length, child page, flags (0x02 indirect), key.
//   overflow page (flags 0x03): first page holds the total length at 24
//     and data from 28, the following pages data from 24.
//
// Invariants: in memory every page is in host order (pages are converted
// when read and before written); the current page (curpg) is pinned in
// the cache; a page read from a file is checked before any index or entry
// of it is used.  A file is marked "not properly closed" (flag 0x20 in
// the header) before its first page write after opening, and the mark is
// cleared by sync and close.
#pragma once
#include "resource/vbtree.h"
#include "core/status.h"
#include <cstring>
#include <unordered_map>
#include <vector>

namespace vbt {
enum { PG_PGNO = 0, PG_PREV = 4, PG_NEXT = 8, PG_FLAGS = 12, PG_LOWER = 16, PG_UPPER = 20 };
enum { EF_DATA_INDIRECT = 0x01, EF_KEY_INDIRECT = 0x02 };
constexpr int MAX_DEPTH = 48;          // a deeper tree is damaged
constexpr uint32_t CUR_DELETED = 0x01;

inline uint32_t round4(uint32_t n) { return (n + 3u) & ~3u; }
}  // namespace vbt

struct Vbtree {
    GlxPath* path = nullptr;
    GlxFileStream* stream = nullptr;
    std::unordered_map<uint32_t, uint8_t*>* pages = nullptr;   // memory, compiled
    VbtreeCache* cache = nullptr;
    uint8_t user[VBTREE_USER_SIZE] = {};
    uint32_t pgsz = 0;
    uint32_t npg = 0;
    uint8_t* curpg = nullptr;
    uint32_t curno = 0;
    uint32_t free_head = 0;
    // cursor
    uint32_t cur_pgno = 0;
    uint32_t cur_index = 0;
    std::vector<uint8_t> saved_key;
    uint8_t cur_flags = 0;
    std::vector<uint32_t> path_stack;   // internal pages of the last descent, root first
    // The last full descents: the leaves they reached (0: none), their
    // paths and the range of keys that leads to the leaf (lo <= key < hi,
    // from the separators passed on the way down; an absent bound is
    // open), valid while the tree keeps its shape.
    struct Descent {
        uint32_t leaf = 0;
        std::vector<uint32_t> path;
        bool has_lo = false, has_hi = false;
        std::vector<uint8_t> lo, hi;
        uint32_t hint = 0;   // the index found last in the leaf
    };
    Descent saved[8];
    uint8_t saved_order[8] = {0, 1, 2, 3, 4, 5, 6, 7};   // most recently used first
    bool swapped = false;
    uint32_t flags = 0;
    uint32_t features = 0;
    std::vector<uint8_t> kbuf, dbuf;    // output buffers of get and seq
    std::vector<uint32_t> put_path;     // put's copy of the path (kept for its room)
    std::vector<uint8_t> put_entry;     // put's new entry (kept for its room)
    std::vector<uint8_t> sep_key;       // a separator's real key during a descent
    bool unclean = false;
    std::vector<uint8_t> mem_checked;   // memory pages checked as tree pages, by number
};

namespace vbt {

// ---- page header access (vbtree_page.cpp checks pages) ---------------------
inline uint32_t pg(const uint8_t* p, int field) { return vb_get32(p + field); }
inline void pg_set(uint8_t* p, int field, uint32_t v) { vb_put32(p + field, v); }
inline uint32_t pg_count(const uint8_t* p) { return (pg(p, PG_LOWER) - VBTREE_PAGE_HEADER) / 4; }
inline uint32_t pg_free(const uint8_t* p) { return pg(p, PG_UPPER) - pg(p, PG_LOWER); }
inline uint32_t pg_slot(const uint8_t* p, uint32_t i) { return vb_get32(p + VBTREE_PAGE_HEADER + 4 * i); }
inline bool pg_is_leaf(const uint8_t* p) { return (pg(p, PG_FLAGS) & VBP_LEAF) != 0; }

// ---- entries -----------------------------------------------------------------
struct Entry {
    uint32_t off;
    uint32_t hdr;        // header bytes (4, 12; internal 12)
    uint32_t sklen;      // stored key length
    uint32_t sdlen;      // stored data length (leaf)
    uint32_t eflags;
    uint32_t child;      // internal
    const uint8_t* key;
    const uint8_t* data;
    uint32_t size;       // bytes the entry occupies (rounded)
};

// ---- vbtree_page.cpp: checks, byte order, header, pages, chains -------------
void init_page(uint8_t* p, uint32_t pgsz, uint32_t pgno, uint32_t flags);
void check_tree_page(const Vbtree* t, const uint8_t* p);
void check_tree_entries(const Vbtree* t, const uint8_t* p);
Entry leaf_entry(const Vbtree* t, const uint8_t* p, uint32_t i);
Entry internal_entry(const Vbtree* t, const uint8_t* p, uint32_t i);
void after_read_cb(uint8_t* p, uint32_t pgsz, int order);
void before_write_cb(uint8_t* p, uint32_t pgsz, int order);
void write_header(Vbtree* t);
void note_write(Vbtree* t);
void mark_dirty(Vbtree* t, uint32_t n);
uint8_t* fetch(Vbtree* t, uint32_t n);
uint8_t* fetch_tree(Vbtree* t, uint32_t n);
uint8_t* pin_page(Vbtree* t, uint32_t n);
void unpin_page(Vbtree* t, uint32_t n, bool dirty);
uint8_t* pin_overflow(Vbtree* t, uint32_t n);
uint32_t cache_pages(const Vbtree* t);
void read_chain(Vbtree* t, uint32_t first, std::vector<uint8_t>* out);
uint32_t write_chain(Vbtree* t, const uint8_t* data, uint32_t len);
void free_chain(Vbtree* t, uint32_t first);

// ---- vbtree_search.cpp: keys and search ---------------------------------------
inline uint64_t load_be64(const uint8_t* p) { uint64_t v; memcpy(&v, p, 8); return __builtin_bswap64(v); }
inline uint32_t load_be32(const uint8_t* p) { uint32_t v; memcpy(&v, p, 4); return __builtin_bswap32(v); }

inline __attribute__((always_inline)) int compare_bytes(const Vbtree* t, const uint8_t* a, size_t al,
                                                               const uint8_t* b, size_t bl) {
    size_t n = al < bl ? al : bl;
    if (t->flags & VBTREE_UNSIGNED) {
        // Unsigned bytes: the keys of a resource file are short, so their
        // leading words are compared as big-endian numbers first.
        size_t i = 0;
        if (n >= 8) {
            uint64_t x = load_be64(a), y = load_be64(b);
            if (x != y) return x < y ? -1 : 1;
            i = 8;
        } else if (n >= 4) {
            uint32_t x = load_be32(a), y = load_be32(b);
            if (x != y) return x < y ? -1 : 1;
            i = 4;
        }
        if (n - i > 8) {
            int r = memcmp(a + i, b + i, n - i);
            if (r) return r < 0 ? -1 : 1;
        } else {
            for (; i < n; i++)
                if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        }
        return al < bl ? -1 : al > bl ? 1 : 0;
    }
    size_t i = 0;
    while (i < n && a[i] == b[i]) i++;
    if (i < n) return (int)(int8_t)a[i] < (int)(int8_t)b[i] ? -1 : 1;
    return al < bl ? -1 : al > bl ? 1 : 0;
}

// The key of a common entry read straight from the page: a leaf entry
// with a short header and its key in place, or an internal entry whose key
// is in place.  False for anything else (the caller decodes it in full).
// The bounds are those leaf_entry and internal_entry check (the slot itself
// was checked with the page).
inline __attribute__((always_inline)) bool direct_key(const Vbtree* t, const uint8_t* p, bool leaf,
                                                             uint32_t i, const uint8_t** k, uint32_t* kl) {
    uint32_t off = pg_slot(p, i);
    const uint8_t* q = p + off;
    uint32_t room = t->pgsz - off;
    if (leaf) {
        if ((q[0] & (0x80 | EF_KEY_INDIRECT)) != 0x80 || room < 4) return false;
        uint32_t sk = q[1], sd = vb_get16(q + 2);
        if (4 + sk + sd > room || ((q[0] & EF_DATA_INDIRECT) && sd != 4)) return false;
        *k = q + 4;
        *kl = sk;
        return true;
    }
    if (room < 12) return false;
    uint32_t sk = vb_get32(q);
    if (sk > room - 12 || (vb_get32(q + 8) & EF_KEY_INDIRECT)) return false;
    *k = q + 12;
    *kl = sk;
    return true;
}

void entry_key(Vbtree* t, const Entry& e, std::vector<uint8_t>* out);
int compare_entry(Vbtree* t, const uint8_t* p, uint32_t i, const uint8_t* key, size_t klen);
// compare_entry with the common entries compared in line.
inline __attribute__((always_inline)) int compare_at(Vbtree* t, const uint8_t* p, bool leaf, uint32_t i,
                                                            const uint8_t* key, size_t klen) {
    const uint8_t* k;
    uint32_t kl;
    if ((leaf || i != 0) && direct_key(t, p, leaf, i, &k, &kl)) return compare_bytes(t, key, klen, k, kl);
    return compare_entry(t, p, i, key, klen);
}
uint32_t search_page(Vbtree* t, const uint8_t* p, const uint8_t* key, size_t klen);
void forget_descents(Vbtree* t);
uint32_t find_key(Vbtree* t, const uint8_t* key, size_t klen, uint32_t* index);
bool key_equal_at(Vbtree* t, uint32_t pgno, uint32_t i, const uint8_t* key, size_t klen);
void copy_out(Vbtree* t, uint32_t pgno, uint32_t i);

// ---- vbtree_edit.cpp: cursor bookkeeping, entries, splits -------------------------
void cursor_on_insert(Vbtree* t, uint32_t pgno, uint32_t i, const uint8_t* key, size_t klen);
void cursor_on_delete(Vbtree* t, uint32_t pgno, uint32_t i);
void place_entry(Vbtree* t, uint8_t* p, uint32_t i, const uint8_t* bytes, uint32_t len);
void append_entry(const Vbtree* t, uint8_t* p, const uint8_t* bytes, uint32_t size);
void remove_slot(const Vbtree* t, uint8_t* p, uint32_t i, uint32_t size);
void delete_leaf_entry(Vbtree* t, uint32_t pgno, uint32_t i);
bool build_leaf_entry(Vbtree* t, const uint8_t* key, uint32_t klen, const uint8_t* data, uint32_t dlen,
                      std::vector<uint8_t>* out);
void drop_entry_chains(Vbtree* t, const std::vector<uint8_t>& b);
// Whether a leaf entry's key goes to an overflow chain: a key of a fifth
// of a page or more; and a key whose long header's first byte would read
// as a short header's (bit 7 of the low byte of its length set, 384 bytes
// for example) in either byte order.  Keys of 256 bytes or more without
// that bit are stored in the entry under the long header.
inline bool key_indirect(const Vbtree* t, size_t klen) {
    return klen >= t->pgsz / 5 || (klen > 255 && (klen & 0x80));
}
uint32_t entry_need(const Vbtree* t, size_t klen, size_t dlen);
bool split_page(Vbtree* t, uint32_t pgno, std::vector<uint32_t> path);

// ---- vbtree.cpp: handles ------------------------------------------------------------
Vbtree* new_handle();
void destroy_handle(Vbtree* t);

}  // namespace vbt
