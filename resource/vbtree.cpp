// vbtree.cpp - the B-tree page file: format, open trees, get, put,
// delete, cursor, splits and overflow chains.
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
#include "resource/vbtree.h"
#include "core/status.h"
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {
enum { PG_PGNO = 0, PG_PREV = 4, PG_NEXT = 8, PG_FLAGS = 12, PG_LOWER = 16, PG_UPPER = 20 };
enum { EF_DATA_INDIRECT = 0x01, EF_KEY_INDIRECT = 0x02 };
constexpr int MAX_DEPTH = 48;          // a deeper tree is damaged
constexpr uint32_t CUR_DELETED = 0x01;

inline uint32_t round4(uint32_t n) { return (n + 3u) & ~3u; }
}  // namespace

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

void vbtree_corrupt(const char* file, int line, const char* what) {
    kv_damage("btree", QXDR_ERR_IO, file, line);
    glx_Raise(&glx_ExBTreeManager, "Corrupt page file (%s, %s:%d)", what, kv_source_name(file), line);
}

// ===========================================================================
// Page header access and checks
// ===========================================================================
static inline uint32_t pg(const uint8_t* p, int field) { return vb_get32(p + field); }
static inline void pg_set(uint8_t* p, int field, uint32_t v) { vb_put32(p + field, v); }
static inline uint32_t pg_count(const uint8_t* p) { return (pg(p, PG_LOWER) - VBTREE_PAGE_HEADER) / 4; }
static inline uint32_t pg_free(const uint8_t* p) { return pg(p, PG_UPPER) - pg(p, PG_LOWER); }
static inline uint32_t pg_slot(const uint8_t* p, uint32_t i) { return vb_get32(p + VBTREE_PAGE_HEADER + 4 * i); }
static inline bool pg_is_leaf(const uint8_t* p) { return (pg(p, PG_FLAGS) & VBP_LEAF) != 0; }

static void init_page(uint8_t* p, uint32_t pgsz, uint32_t pgno, uint32_t flags) {
    memset(p, 0, pgsz);
    pg_set(p, PG_PGNO, pgno);
    pg_set(p, PG_FLAGS, flags);
    pg_set(p, PG_LOWER, VBTREE_PAGE_HEADER);
    pg_set(p, PG_UPPER, pgsz);
}

// Checks the header of a tree page and every index slot (the entries
// are checked by check_tree_entries, below).
static void check_tree_page(const Vbtree* t, const uint8_t* p) {
    uint32_t lower = pg(p, PG_LOWER), upper = pg(p, PG_UPPER), f = pg(p, PG_FLAGS);
    if (f & VBP_CONTINUATION) VBTREE_CORRUPT("overflow page in the tree");
    if (lower < VBTREE_PAGE_HEADER || upper < lower || upper > t->pgsz ||
        (lower - VBTREE_PAGE_HEADER) % 4 != 0)
        VBTREE_CORRUPT("bad page bounds");
    uint32_t n = pg_count(p);
    for (uint32_t i = 0; i < n; i++) {
        uint32_t off = pg_slot(p, i);
        if (off < upper || off >= t->pgsz) VBTREE_CORRUPT("bad index slot");
    }
}

// ===========================================================================
// Entries
// ===========================================================================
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

static Entry leaf_entry(const Vbtree* t, const uint8_t* p, uint32_t i) {
    Entry e{};
    e.off = pg_slot(p, i);
    uint32_t room = t->pgsz - e.off;
    const uint8_t* q = p + e.off;
    if (q[0] & 0x80) {
        if (room < 4) VBTREE_CORRUPT("short entry header");
        e.hdr = 4;
        e.eflags = q[0] & 0x7f;
        e.sklen = q[1];
        e.sdlen = vb_get16(q + 2);
    } else {
        if (room < 12) VBTREE_CORRUPT("long entry header");
        e.hdr = 12;
        e.sklen = vb_get32(q);
        e.sdlen = vb_get32(q + 4);
        e.eflags = vb_get32(q + 8);
    }
    if (e.sklen > room || e.sdlen > room || e.hdr + e.sklen + e.sdlen > room)
        VBTREE_CORRUPT("entry past the page end");
    if (((e.eflags & EF_KEY_INDIRECT) && e.sklen != 4) ||
        ((e.eflags & EF_DATA_INDIRECT) && e.sdlen != 4))
        VBTREE_CORRUPT("bad indirect entry");
    e.key = q + e.hdr;
    e.data = e.key + e.sklen;
    e.size = round4(e.hdr + e.sklen + e.sdlen);
    return e;
}

static Entry internal_entry(const Vbtree* t, const uint8_t* p, uint32_t i) {
    Entry e{};
    e.off = pg_slot(p, i);
    uint32_t room = t->pgsz - e.off;
    const uint8_t* q = p + e.off;
    if (room < 12) VBTREE_CORRUPT("internal entry header");
    e.hdr = 12;
    e.sklen = vb_get32(q);
    e.child = vb_get32(q + 4);
    e.eflags = vb_get32(q + 8);
    if (e.sklen > room - 12) VBTREE_CORRUPT("internal entry past the page end");
    if ((e.eflags & EF_KEY_INDIRECT) && e.sklen != 4) VBTREE_CORRUPT("bad indirect separator");
    e.key = q + 12;
    e.size = (15 + e.sklen) & ~3u;
    return e;
}

// Every entry of a checked page lies whole in the entry area and no two
// share a byte: removing an entry moves the entries below it by its size,
// and splitting a page copies them all into two pages, both of which
// count on it.
static void check_tree_entries(const Vbtree* t, const uint8_t* p) {
    uint32_t n = pg_count(p);
    bool leaf = pg_is_leaf(p);
    std::vector<std::pair<uint32_t, uint32_t>> at;
    at.reserve(n);
    for (uint32_t i = 0; i < n; i++) {
        Entry e = leaf ? leaf_entry(t, p, i) : internal_entry(t, p, i);
        if (e.size > t->pgsz - e.off) VBTREE_CORRUPT("entry past the page end");
        at.push_back({e.off, e.size});
    }
    std::sort(at.begin(), at.end());
    for (size_t k = 1; k < at.size(); k++)
        if (at[k - 1].first + at[k - 1].second > at[k].first) VBTREE_CORRUPT("entries overlap");
}

// ===========================================================================
// Byte order
// ===========================================================================
static void swap_words(uint8_t* p, uint32_t pgsz, uint32_t off, int count) {
    for (int k = 0; k < count; k++)
        if (off + 4 * k + 4 <= pgsz) vb_put32(p + off + 4 * k, vb_swap32(vb_get32(p + off + 4 * k)));
}

// Converts a page between the file's order and the host's.  `to_file`
// tells which order the page is in now (host order when going to the
// file).  Damaged offsets are skipped; the page check reports them.
static void convert_page(uint8_t* p, uint32_t pgsz, bool to_file) {
    uint32_t flags, lower;
    if (to_file) { flags = pg(p, PG_FLAGS); lower = pg(p, PG_LOWER); }
    swap_words(p, pgsz, 0, 6);
    if (!to_file) { flags = pg(p, PG_FLAGS); lower = pg(p, PG_LOWER); }
    if ((flags & (VBP_LEAF | VBP_CONTINUATION)) == (VBP_LEAF | VBP_CONTINUATION)) {
        uint32_t prev = to_file ? vb_swap32(pg(p, PG_PREV)) : pg(p, PG_PREV);
        if (prev == 0) swap_words(p, pgsz, 24, 1);
        return;
    }
    if (lower < VBTREE_PAGE_HEADER || lower > pgsz) return;
    uint32_t n = (lower - VBTREE_PAGE_HEADER) / 4;
    bool leaf = flags & VBP_LEAF;
    for (uint32_t i = 0; i < n; i++) {
        uint8_t* slot = p + VBTREE_PAGE_HEADER + 4 * i;
        uint32_t off = to_file ? vb_get32(slot) : vb_swap32(vb_get32(slot));
        vb_put32(slot, vb_swap32(vb_get32(slot)));
        if (off < VBTREE_PAGE_HEADER || off >= pgsz) continue;
        uint8_t* q = p + off;
        uint32_t room = pgsz - off;
        if (leaf) {
            // Only the key length and the flags steer the swap; the data
            // length is swapped in place with the rest of the header.
            uint32_t sk, ef, hdr;
            if (q[0] & 0x80) {
                if (room < 4) continue;
                hdr = 4;
                ef = q[0] & 0x7f;
                sk = q[1];
                vb_put16(q + 2, vb_swap16(vb_get16(q + 2)));
            } else {
                if (room < 12) continue;
                hdr = 12;
                auto rd = [&](int o) { uint32_t v = vb_get32(q + o); return to_file ? v : vb_swap32(v); };
                sk = rd(0); ef = rd(8);
                swap_words(q, room, 0, 3);
            }
            if ((ef & EF_KEY_INDIRECT) && hdr + 4 <= room) swap_words(q, room, hdr, 1);
            if ((ef & EF_DATA_INDIRECT) && sk <= room && hdr + sk + 4 <= room) swap_words(q, room, hdr + sk, 1);
        } else {
            if (room < 12) continue;
            uint32_t ef = to_file ? vb_get32(q + 8) : vb_swap32(vb_get32(q + 8));
            swap_words(q, room, 0, 3);
            if ((ef & EF_KEY_INDIRECT) && room >= 16) swap_words(q, room, 12, 1);
        }
    }
}

static void after_read_cb(uint8_t* p, uint32_t pgsz, int order) { if (order) convert_page(p, pgsz, false); }
static void before_write_cb(uint8_t* p, uint32_t pgsz, int order) { if (order) convert_page(p, pgsz, true); }

// ===========================================================================
// Header and writes
// ===========================================================================
static uint32_t hdr_word(const Vbtree* t, uint32_t v) { return t->swapped ? vb_swap32(v) : v; }

static void write_header(Vbtree* t) {
    uint8_t h[VBTREE_HEADER_SIZE];
    memcpy(h, t->user, VBTREE_USER_SIZE);
    vb_put32(h + 24, hdr_word(t, t->pgsz));
    vb_put32(h + 28, hdr_word(t, t->free_head));
    vb_put32(h + 32, hdr_word(t, t->flags & ~(uint32_t)(VBTREE_WRITABLE | VBTREE_ICKY_STORED)));
    vb_put32(h + 36, hdr_word(t, VBTREE_BYTE_ORDER));
    vb_put32(h + 40, hdr_word(t, t->features));
    glx_FileStreamSeek(t->stream, 0, GLX_SEEK_SET);
    glx_FileStreamWrite(t->stream, h, sizeof h);
    glx_FileStreamFlush(t->stream);
    t->flags |= VBTREE_HEADER_CURRENT | VBTREE_ICKY_STORED;
}

// Every page write of a disk tree goes through here first: the header
// carries the "not properly closed" mark before any page reaches the file.
static void note_write(Vbtree* t) {
    t->flags |= VBTREE_FILE_ICKY;
    if (t->stream && (!(t->flags & VBTREE_HEADER_CURRENT) || !(t->flags & VBTREE_ICKY_STORED)))
        write_header(t);
}

static void mark_dirty(Vbtree* t, uint32_t n) {
    if (t->pages) return;            // memory pages change in place
    note_write(t);
    vbtree_cache_mark_dirty(t->cache, n);
}

int vbtree_write_page(Vbtree* t, uint8_t* page, uint32_t pgno, bool release) {
    pg_set(page, PG_FLAGS, pg(page, PG_FLAGS) & ~(uint32_t)VBP_DIRTY);
    if (t->pages) {
        t->flags |= VBTREE_FILE_ICKY;
        auto it = t->pages->find(pgno);
        if (it == t->pages->end()) (*t->pages)[pgno] = page;
        return 0;
    }
    bool ok = glx_Guard([&] { note_write(t); });
    if (!ok) return QXDR_ERR_IO;
    if (vbtree_cache_mark_dirty(t->cache, pgno) < 0) return QXDR_ERR_IO;
    if (release) {
        vbtree_cache_unpin(t->cache, pgno);
        if (t->curno == pgno) { t->curpg = nullptr; t->curno = 0; }
    }
    return 0;
}

// ===========================================================================
// Pages: current page, pinned peeks and new pages
// ===========================================================================
static uint8_t* fetch(Vbtree* t, uint32_t n) {
    if (t->curpg && t->curno == n) return t->curpg;
    if (n == 0) return nullptr;
    if (t->pages) {
        auto it = t->pages->find(n);
        if (it == t->pages->end()) {
            if (n != 1 || (t->flags & VBTREE_INTERNAL)) return nullptr;
            auto* p = (uint8_t*)glx_MemAllocZeroed(t->pgsz);
            init_page(p, t->pgsz, 1, VBP_LEAF);
            (*t->pages)[1] = p;
            if (t->npg < 1) t->npg = 1;
            it = t->pages->find(1);
        }
        t->curpg = it->second;
        t->curno = n;
        return t->curpg;
    }
    if (t->curpg) vbtree_cache_unpin(t->cache, t->curno);
    t->curpg = nullptr;
    t->curno = 0;
    uint32_t got = 0;
    uint8_t* buf;
    if (n > t->npg) {
        buf = vbtree_cache_new(t->cache, n, &got);
        if (buf) t->npg = n;
    } else {
        buf = vbtree_cache_get(t->cache, n, &got);
    }
    if (!buf) return nullptr;
    if (got == 0) init_page(buf, t->pgsz, n, VBP_LEAF);
    t->curpg = buf;
    t->curno = n;
    return buf;
}

// Fetches tree page n as current and checks it.
static uint8_t* fetch_tree(Vbtree* t, uint32_t n) {
    if (n == 0 || (n > t->npg && n != 1)) VBTREE_CORRUPT("page number out of range");
    if (t->curpg && t->curno == n) return t->curpg;   // checked when it became current
    uint8_t* p = fetch(t, n);
    if (!p) return nullptr;
    // A page read from the file is checked once; in the cache only this
    // code changes it, and it keeps it sound.  Pages in memory are
    // checked once as well (those of a file loaded into memory came from
    // the file).
    if (t->cache ? vbtree_cache_checked(t->cache, n) : (n < t->mem_checked.size() && t->mem_checked[n])) return p;
    check_tree_page(t, p);
    check_tree_entries(t, p);
    if (t->cache) {
        vbtree_cache_set_checked(t->cache, n);
    } else {
        if (n >= t->mem_checked.size()) t->mem_checked.resize(n + 1, 0);
        t->mem_checked[n] = 1;
    }
    return p;
}

// A page that stays pinned without becoming current (overflow pages).
static uint8_t* pin_page(Vbtree* t, uint32_t n) {
    if (n == 0 || n > t->npg) VBTREE_CORRUPT("overflow page out of range");
    if (t->curpg && t->curno == n) return t->curpg;
    if (t->pages) {
        auto it = t->pages->find(n);
        return it == t->pages->end() ? nullptr : it->second;
    }
    uint32_t got = 0;
    uint8_t* p = vbtree_cache_get(t->cache, n, &got);
    if (p && got == 0) init_page(p, t->pgsz, n, VBP_LEAF);
    return p;
}

static void unpin_page(Vbtree* t, uint32_t n, bool dirty) {
    if (t->pages) return;
    if (dirty) mark_dirty(t, n);
    if (!(t->curpg && t->curno == n)) vbtree_cache_unpin(t->cache, n);
}

// Pins page n as a page of an overflow chain or of the free list (which
// holds the pages of freed chains): a tree page named by a damaged chain,
// free list or entry is refused before anything of it is read or changed,
// so that a page is only ever used as the kind it was checked as.
static uint8_t* pin_overflow(Vbtree* t, uint32_t n) {
    uint8_t* p = pin_page(t, n);
    if (!p) VBTREE_CORRUPT("missing overflow page");
    if ((pg(p, PG_FLAGS) & (VBP_LEAF | VBP_CONTINUATION)) != (VBP_LEAF | VBP_CONTINUATION)) {
        unpin_page(t, n, false);
        VBTREE_CORRUPT("not an overflow page");
    }
    return p;
}

// The page cache holds the whole file, at least 64 pages and at most
// 64 MB worth; it grows with the file (a new file starts small and would
// otherwise stay small for its whole life).  Inserts spread over a file
// (many dictionaries filled side by side) touch pages all over it, and a
// page that stays in the cache is written once, at flush or close.
static uint32_t cache_pages(const Vbtree* t) {
    uint32_t most = std::max<uint32_t>(64, (64u << 20) / t->pgsz);
    return std::min(most, std::max<uint32_t>(64, t->npg + 1));
}
static void grow_cache(Vbtree* t) {
    if (t->cache && (t->npg & 63) == 0) vbtree_cache_reserve(t->cache, cache_pages(t));
}

uint8_t* vbtree_new_page(Vbtree* t, uint32_t flags, uint32_t* out_pgno) {
    uint32_t n = t->npg + 1;
    uint8_t* p;
    if (t->pages) {
        p = (uint8_t*)glx_MemAllocZeroed(t->pgsz);
        (*t->pages)[n] = p;
    } else {
        uint32_t got;
        p = vbtree_cache_new(t->cache, n, &got);
        if (!p) return nullptr;
    }
    init_page(p, t->pgsz, n, flags);
    t->npg = n;
    grow_cache(t);
    if (out_pgno) *out_pgno = n;
    return p;
}

static void forget_descents(Vbtree* t);

uint8_t* vbtree_page(Vbtree* t, uint32_t n) {
    forget_descents(t);   // the caller may change the page
    return fetch(t, n);
}

// ===========================================================================
// Overflow chains
// ===========================================================================
static void read_chain(Vbtree* t, uint32_t first, std::vector<uint8_t>* out) {
    uint8_t* p = pin_overflow(t, first);
    uint32_t len = vb_get32(p + 24);
    if ((uint64_t)len > (uint64_t)t->npg * t->pgsz) { unpin_page(t, first, false); VBTREE_CORRUPT("chain too long"); }
    out->resize(len);
    uint32_t done = 0, n = first, steps = 0, from = 28;
    for (;;) {
        uint32_t take = std::min(t->pgsz - from, len - done);
        memcpy(out->data() + done, p + from, take);
        done += take;
        uint32_t next = pg(p, PG_NEXT);
        unpin_page(t, n, false);
        if (done == len) break;
        if (next == 0 || ++steps > t->npg) VBTREE_CORRUPT("chain ends early");
        n = next;
        p = pin_overflow(t, n);
        from = 24;
    }
}

static uint32_t write_chain(Vbtree* t, const uint8_t* data, uint32_t len) {
    uint32_t first = 0, prev = 0, done = 0, from = 28, steps = 0;
    bool from_free = t->free_head != 0;
    uint32_t n;
    uint8_t* p;
    if (from_free) { n = t->free_head; p = pin_overflow(t, n); }
    else { p = vbtree_new_page(t, 3, &n); if (!p) return 0; }
    for (;;) {
        uint32_t old_next = from_free ? pg(p, PG_NEXT) : 0;
        if (from_free && old_next > t->npg) VBTREE_CORRUPT("free list past the end");
        pg_set(p, PG_PGNO, n);
        pg_set(p, PG_PREV, prev);
        pg_set(p, PG_FLAGS, 3);
        pg_set(p, PG_LOWER, VBTREE_PAGE_HEADER);
        pg_set(p, PG_UPPER, t->pgsz);
        if (!first) { first = n; vb_put32(p + 24, len); }
        uint32_t take = std::min(t->pgsz - from, len - done);
        memcpy(p + from, data + done, take);
        done += take;
        uint32_t next_no = 0;
        bool next_free = false;
        if (done < len) {
            if (from_free && old_next) { next_no = old_next; next_free = true; }
            else next_no = t->npg + 1;
        } else if (from_free) {
            t->free_head = old_next;       // the rest of the free list
            t->flags &= ~(uint32_t)VBTREE_HEADER_CURRENT;
        }
        pg_set(p, PG_NEXT, next_no);
        if (vbtree_write_page(t, p, n, true) < 0) return 0;
        if (done >= len) break;
        if (++steps > t->npg + 1 + len / 16) VBTREE_CORRUPT("free list loops");
        prev = n;
        from = 24;
        if (next_free) { n = next_no; from_free = true; p = pin_overflow(t, n); }
        else {
            if (from_free) { t->free_head = 0; t->flags &= ~(uint32_t)VBTREE_HEADER_CURRENT; }
            from_free = false;
            p = vbtree_new_page(t, 3, &n);
            if (!p || n != next_no) return 0;
        }
    }
    return first;
}

static void free_chain(Vbtree* t, uint32_t first) {
    uint8_t* p = pin_overflow(t, first);
    if (pg(p, PG_FLAGS) & VBP_INTERNAL) { unpin_page(t, first, false); return; }  // shared
    uint32_t last = first, steps = 0;
    uint32_t next = pg(p, PG_NEXT);
    unpin_page(t, first, false);
    while (next) {
        if (++steps > t->npg) VBTREE_CORRUPT("chain loops");
        last = next;
        uint8_t* q = pin_overflow(t, next);
        next = pg(q, PG_NEXT);
        unpin_page(t, last, false);
    }
    if (t->free_head) {
        uint8_t* h = pin_overflow(t, t->free_head);
        pg_set(h, PG_PREV, last);
        unpin_page(t, t->free_head, true);
        uint8_t* l = pin_overflow(t, last);
        pg_set(l, PG_NEXT, t->free_head);
        unpin_page(t, last, true);
    }
    t->free_head = first;
    t->flags &= ~(uint32_t)VBTREE_HEADER_CURRENT;
}

// ===========================================================================
// Keys and search
// ===========================================================================
static inline uint64_t load_be64(const uint8_t* p) { uint64_t v; memcpy(&v, p, 8); return __builtin_bswap64(v); }
static inline uint32_t load_be32(const uint8_t* p) { uint32_t v; memcpy(&v, p, 4); return __builtin_bswap32(v); }

static inline __attribute__((always_inline)) int compare_bytes(const Vbtree* t, const uint8_t* a, size_t al,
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

// The real key of an entry (reading its chain when indirect).
static void entry_key(Vbtree* t, const Entry& e, std::vector<uint8_t>* out) {
    if (e.eflags & EF_KEY_INDIRECT) read_chain(t, vb_get32(e.key), out);
    else out->assign(e.key, e.key + e.sklen);
}

// The key of a common entry read straight from the page: a leaf entry
// with a short header and its key in place, or an internal entry whose key
// is in place.  False for anything else (the caller decodes it in full).
// The bounds are those leaf_entry and internal_entry check (the slot itself
// was checked with the page).
static inline __attribute__((always_inline)) bool direct_key(const Vbtree* t, const uint8_t* p, bool leaf,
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

// Compares a key with entry i of page p: <0 key before the entry.
static int compare_entry(Vbtree* t, const uint8_t* p, uint32_t i, const uint8_t* key, size_t klen) {
    bool leaf = pg_is_leaf(p);
    if (!leaf && i == 0 && pg(p, PG_PREV) == 0) return 1;
    const uint8_t* k;
    uint32_t kl;
    if (direct_key(t, p, leaf, i, &k, &kl)) return compare_bytes(t, key, klen, k, kl);
    Entry e = leaf ? leaf_entry(t, p, i) : internal_entry(t, p, i);
    if (!(e.eflags & EF_KEY_INDIRECT)) return compare_bytes(t, key, klen, e.key, e.sklen);
    std::vector<uint8_t> kv;
    entry_key(t, e, &kv);
    return compare_bytes(t, key, klen, kv.data(), kv.size());
}

// compare_entry with the common entries compared in line.
static inline __attribute__((always_inline)) int compare_at(Vbtree* t, const uint8_t* p, bool leaf, uint32_t i,
                                                            const uint8_t* key, size_t klen) {
    const uint8_t* k;
    uint32_t kl;
    if ((leaf || i != 0) && direct_key(t, p, leaf, i, &k, &kl)) return compare_bytes(t, key, klen, k, kl);
    return compare_entry(t, p, i, key, klen);
}

// Leaf: first index whose entry is not less than the key.  Internal: last
// index whose entry is not greater than the key (0 when none).
static uint32_t search_page(Vbtree* t, const uint8_t* p, const uint8_t* key, size_t klen) {
    uint32_t n = pg_count(p);
    if (pg_is_leaf(p)) {
        // Keys filled in ascending order land after a leaf's last entry:
        // that one comparison settles it.
        if (n > 0 && compare_at(t, p, true, n - 1, key, klen) > 0) return n;
        uint32_t lo = 0, hi = n;
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (compare_at(t, p, true, mid, key, klen) > 0) lo = mid + 1; else hi = mid;
        }
        return lo;
    }
    if (n == 0) VBTREE_CORRUPT("empty internal page");
    uint32_t lo = 0, hi = n;   // answer in [0, n)
    while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;   // never 0
        if (compare_at(t, p, false, mid, key, klen) >= 0) lo = mid; else hi = mid;
    }
    return lo;
}

static void forget_descents(Vbtree* t) {
    for (Vbtree::Descent& d : t->saved) d.leaf = 0;
}

// Descends from the root to the leaf for a key.  Returns the leaf page
// number (current afterwards) and the index; the path stack holds the
// internal pages passed.  0 when a page cannot be fetched.
static uint32_t find_key(Vbtree* t, const uint8_t* key, size_t klen, uint32_t* index) {
    // A key inside the range of a recent descent's leaf reaches that leaf
    // by the same separators, so the descent is skipped.  The descents are
    // kept most recently used first.
    constexpr size_t kSaved = sizeof t->saved / sizeof t->saved[0];
    uint8_t* order = t->saved_order;
    for (size_t j = 0; j < kSaved; j++) {
        Vbtree::Descent& d = t->saved[order[j]];
        if (!d.leaf) continue;
        if (d.has_lo && compare_bytes(t, key, klen, d.lo.data(), d.lo.size()) < 0) continue;
        if (d.has_hi && compare_bytes(t, key, klen, d.hi.data(), d.hi.size()) >= 0) continue;
        uint8_t* p = fetch_tree(t, d.leaf);
        if (!p || !pg_is_leaf(p)) continue;
        // The index found last in this leaf answers again when the same
        // key comes back (a record read and then rewritten): it holds the
        // key and the entry before it is smaller.
        uint32_t h = d.hint;
        if (h < pg_count(p) && compare_at(t, p, true, h, key, klen) == 0 &&
            (h == 0 || compare_at(t, p, true, h - 1, key, klen) > 0))
            *index = h;
        else
            *index = search_page(t, p, key, klen);
        d.hint = *index;
        t->path_stack = d.path;
        uint32_t leaf = d.leaf;
        if (j > 0) std::rotate(order, order + j, order + j + 1);
        return leaf;
    }
    t->path_stack.clear();
    std::rotate(order, order + kSaved - 1, order + kSaved);   // the oldest becomes the newest
    Vbtree::Descent& d = t->saved[order[0]];
    d.leaf = 0;
    d.has_lo = d.has_hi = false;
    std::vector<uint8_t>& scratch = t->sep_key;
    uint32_t n = 1;
    for (int depth = 0;; depth++) {
        if (depth > MAX_DEPTH) VBTREE_CORRUPT("tree too deep");
        uint8_t* p = fetch_tree(t, n);
        if (!p) return 0;
        uint32_t i = search_page(t, p, key, klen);
        p = fetch_tree(t, n);                 // a chain read may have moved nothing, but be sure
        if (pg_is_leaf(p)) {
            *index = i;
            d.path = t->path_stack;
            d.leaf = n;
            d.hint = i;
            return n;
        }
        Entry e = internal_entry(t, p, i);
        if (e.child == 0 || e.child == 1 || e.child > t->npg) VBTREE_CORRUPT("bad child page");
        // The separators around the chosen entry narrow the leaf's range.
        if (i > 0 || pg(p, PG_PREV) != 0) {
            entry_key(t, e, &scratch);
            if (!d.has_lo || compare_bytes(t, scratch.data(), scratch.size(), d.lo.data(), d.lo.size()) > 0) {
                d.lo = scratch;
                d.has_lo = true;
            }
            p = fetch_tree(t, n);
        }
        if (i + 1 < pg_count(p)) {
            entry_key(t, internal_entry(t, p, i + 1), &scratch);
            if (!d.has_hi || compare_bytes(t, scratch.data(), scratch.size(), d.hi.data(), d.hi.size()) < 0) {
                d.hi = scratch;
                d.has_hi = true;
            }
            p = fetch_tree(t, n);
        }
        t->path_stack.push_back(n);
        n = e.child;
    }
}

static bool key_equal_at(Vbtree* t, uint32_t pgno, uint32_t i, const uint8_t* key, size_t klen) {
    uint8_t* p = fetch_tree(t, pgno);
    if (!p || i >= pg_count(p)) return false;
    return compare_entry(t, p, i, key, klen) == 0;
}

static void copy_out(Vbtree* t, uint32_t pgno, uint32_t i) {
    uint8_t* p = fetch_tree(t, pgno);
    Entry e = leaf_entry(t, p, i);
    uint32_t dref = (e.eflags & EF_DATA_INDIRECT) ? vb_get32(e.data) : 0;
    if (e.eflags & EF_KEY_INDIRECT) read_chain(t, vb_get32(e.key), &t->kbuf);
    else t->kbuf.assign(e.key, e.key + e.sklen);
    if (dref) read_chain(t, dref, &t->dbuf);
    else t->dbuf.assign(e.data, e.data + e.sdlen);
}

// ===========================================================================
// Cursor bookkeeping
// ===========================================================================
static void cursor_on_insert(Vbtree* t, uint32_t pgno, uint32_t i, const uint8_t* key, size_t klen) {
    if (!(t->flags & VBTREE_SCANNABLE) || t->cur_pgno != pgno || i > t->cur_index) return;
    if (t->cur_flags & CUR_DELETED) {
        if (compare_bytes(t, key, klen, t->saved_key.data(), t->saved_key.size()) < 0) t->cur_index++;
    } else {
        t->cur_index++;
    }
}

static void cursor_on_delete(Vbtree* t, uint32_t pgno, uint32_t i) {
    if (!(t->flags & VBTREE_SCANNABLE) || t->cur_pgno != pgno) return;
    if (i < t->cur_index) t->cur_index--;
    else if (i == t->cur_index && !(t->cur_flags & CUR_DELETED)) {
        std::vector<uint8_t> k;
        uint8_t* p = fetch_tree(t, pgno);
        entry_key(t, leaf_entry(t, p, i), &k);
        t->saved_key = std::move(k);
        t->cur_flags |= CUR_DELETED;
    }
}

// ===========================================================================
// Placing and removing entries
// ===========================================================================
// The index and entry area of a page in the cache were checked when it was
// read, and this code keeps them sound; the checks below stand between a
// page that slipped past (or a fault here) and a write outside the page.
static void check_room(const Vbtree* t, const uint8_t* p, uint32_t size) {
    uint32_t lower = pg(p, PG_LOWER), upper = pg(p, PG_UPPER);
    if (lower < VBTREE_PAGE_HEADER || upper < lower || upper > t->pgsz)
        VBTREE_CORRUPT("bad page bounds");
    if (upper - lower < size + 4) VBTREE_CORRUPT("entries overfill the page");
}

static void place_entry(Vbtree* t, uint8_t* p, uint32_t i, const uint8_t* bytes, uint32_t len) {
    uint32_t size = round4(len);
    check_room(t, p, size);
    uint32_t n = pg_count(p);
    if (i > n) GLX_RAISE(&glx_ExState, "vbtree: no room for the entry");
    uint8_t* slots = p + VBTREE_PAGE_HEADER;
    memmove(slots + 4 * (i + 1), slots + 4 * i, 4 * (n - i));
    uint32_t upper = pg(p, PG_UPPER) - size;
    memset(p + upper, 0, size);
    memcpy(p + upper, bytes, len);
    vb_put32(slots + 4 * i, upper);
    pg_set(p, PG_UPPER, upper);
    pg_set(p, PG_LOWER, pg(p, PG_LOWER) + 4);
}

// Appends an entry (already rounded bytes) at the end of a page's index.
static void append_entry(const Vbtree* t, uint8_t* p, const uint8_t* bytes, uint32_t size) {
    check_room(t, p, size);
    uint32_t upper = pg(p, PG_UPPER) - size;
    memcpy(p + upper, bytes, size);
    vb_put32(p + pg(p, PG_LOWER), upper);
    pg_set(p, PG_UPPER, upper);
    pg_set(p, PG_LOWER, pg(p, PG_LOWER) + 4);
}

static void remove_slot(const Vbtree* t, uint8_t* p, uint32_t i, uint32_t size) {
    uint32_t lower = pg(p, PG_LOWER), upper = pg(p, PG_UPPER);
    if (lower < VBTREE_PAGE_HEADER || upper < lower || upper > t->pgsz || (lower - VBTREE_PAGE_HEADER) % 4)
        VBTREE_CORRUPT("bad page bounds");
    uint32_t n = pg_count(p);
    if (i >= n) VBTREE_CORRUPT("index slot past the index");
    uint32_t off = pg_slot(p, i);
    if (off < upper || off > t->pgsz || size > t->pgsz - off) VBTREE_CORRUPT("entry outside the entry area");
    memmove(p + upper + size, p + upper, off - upper);
    uint8_t* slots = p + VBTREE_PAGE_HEADER;
    memmove(slots + 4 * i, slots + 4 * (i + 1), 4 * (n - i - 1));
    pg_set(p, PG_UPPER, upper + size);
    pg_set(p, PG_LOWER, pg(p, PG_LOWER) - 4);
    for (uint32_t k = 0; k + 1 < n; k++) {
        uint32_t o = vb_get32(slots + 4 * k);
        if (o < off) vb_put32(slots + 4 * k, o + size);
    }
}

static void delete_leaf_entry(Vbtree* t, uint32_t pgno, uint32_t i) {
    cursor_on_delete(t, pgno, i);
    uint8_t* p = fetch_tree(t, pgno);
    Entry e = leaf_entry(t, p, i);
    uint32_t kchain = (e.eflags & EF_KEY_INDIRECT) ? vb_get32(e.key) : 0;
    uint32_t dchain = (e.eflags & EF_DATA_INDIRECT) ? vb_get32(e.data) : 0;
    if (kchain) free_chain(t, kchain);
    if (dchain) free_chain(t, dchain);
    p = fetch_tree(t, pgno);
    e = leaf_entry(t, p, i);
    if (e.off + e.size > t->pgsz) VBTREE_CORRUPT("entry past the page end");
    remove_slot(t, p, i, e.size);
    mark_dirty(t, pgno);
}

// Builds a leaf entry, writing long keys and data to overflow chains.
static bool build_leaf_entry(Vbtree* t, const uint8_t* key, uint32_t klen, const uint8_t* data,
                             uint32_t dlen, std::vector<uint8_t>* out) {
    uint32_t big = t->pgsz / 5;
    // Keys of 256 bytes or more go to a chain as well: a long header's
    // first byte would otherwise be mistaken for a short header.
    bool kind = klen >= big || klen > 255;
    bool dind = dlen >= big;
    uint32_t sk = kind ? 4 : klen, sd = dind ? 4 : dlen;
    bool shorth = sk <= 255 && sd <= 65535;
    uint32_t hdr = shorth ? 4 : 12;
    out->assign(round4(hdr + sk + sd), 0);
    uint8_t* q = out->data();
    uint32_t ef = (kind ? EF_KEY_INDIRECT : 0) | (dind ? EF_DATA_INDIRECT : 0);
    if (shorth) {
        q[0] = (uint8_t)(0x80 | ef);
        q[1] = (uint8_t)sk;
        vb_put16(q + 2, (uint16_t)sd);
    } else {
        vb_put32(q, sk);
        vb_put32(q + 4, sd);
        vb_put32(q + 8, ef);
    }
    if (kind) {
        uint32_t c = write_chain(t, key, klen);
        if (!c) return false;
        vb_put32(q + hdr, c);
    } else if (klen) {
        memcpy(q + hdr, key, klen);
    }
    if (dind) {
        uint32_t c = write_chain(t, data, dlen);
        if (!c) {
            if (kind) free_chain(t, vb_get32(q + hdr));
            return false;
        }
        vb_put32(q + hdr + sk, c);
    } else if (dlen) {
        memcpy(q + hdr + sk, data, dlen);
    }
    out->resize(hdr + sk + sd);
    return true;
}

// Gives back the overflow chains of a leaf entry built by build_leaf_entry
// that is not going to be placed.
static void drop_entry_chains(Vbtree* t, const std::vector<uint8_t>& b) {
    bool shorth = b[0] & 0x80;
    uint32_t ef = shorth ? (b[0] & 0x03u) : vb_get32(b.data() + 8);
    uint32_t hdr = shorth ? 4 : 12;
    uint32_t sk = shorth ? b[1] : vb_get32(b.data());
    if (ef & EF_KEY_INDIRECT) free_chain(t, vb_get32(b.data() + hdr));
    if (ef & EF_DATA_INDIRECT) free_chain(t, vb_get32(b.data() + hdr + sk));
}

static uint32_t entry_need(const Vbtree* t, size_t klen, size_t dlen) {
    uint32_t big = t->pgsz / 5;
    uint32_t sk = (klen >= big || klen > 255) ? 4 : (uint32_t)klen;
    uint32_t sd = dlen >= big ? 4 : (uint32_t)dlen;
    uint32_t hdr = (sk <= 255 && sd <= 65535) ? 4 : 12;
    return round4(hdr + sk + sd) + 4;
}

// ===========================================================================
// Splits
// ===========================================================================
// The entries of a page being split: a copy of the page and each entry's
// place and rounded size in it, in index order.
struct RawEntries {
    std::vector<uint8_t> page;
    std::vector<std::pair<uint32_t, uint32_t>> at;   // (offset, size)
    size_t size() const { return at.size(); }
};

static RawEntries collect_entries(Vbtree* t, const uint8_t* p) {
    RawEntries v;
    uint32_t n = pg_count(p);
    bool leaf = pg_is_leaf(p);
    v.at.reserve(n);
    for (uint32_t i = 0; i < n; i++) {
        Entry e = leaf ? leaf_entry(t, p, i) : internal_entry(t, p, i);
        if (e.off + e.size > t->pgsz) VBTREE_CORRUPT("entry past the page end");
        v.at.push_back({e.off, e.size});
    }
    v.page.assign(p, p + t->pgsz);
    return v;
}

// The number of entries a split keeps on the left page: entries go left
// until the left page is more than half full, but at least one entry goes
// to each side, so that a split always makes room (every entry fitted in
// the page it came from, so each side fits in a page of its own).
static uint32_t split_point(const Vbtree* t, const RawEntries& es) {
    uint32_t capacity = t->pgsz - VBTREE_PAGE_HEADER, used = 0, kept = 0;
    for (const auto& e : es.at) {
        used += e.second + 4;
        kept++;
        if (used > capacity - used) break;
    }
    if (kept >= es.size()) kept = (uint32_t)es.size() - 1;
    return std::max<uint32_t>(kept, 1);
}

// Distributes entries between two pages (at least two entries); returns
// the number kept left.
static uint32_t distribute(const Vbtree* t, const RawEntries& es, uint8_t* left, uint8_t* right) {
    uint32_t kept = split_point(t, es);
    for (uint32_t i = 0; i < es.size(); i++)
        append_entry(t, i < kept ? left : right, es.page.data() + es.at[i].first, es.at[i].second);
    return kept;
}

// The separator that leads to a page, made from its first entry; `real`
// receives the real key for searching.
static bool make_separator(Vbtree* t, uint32_t pgno, uint32_t child, std::vector<uint8_t>* sep,
                           std::vector<uint8_t>* real) {
    uint8_t* p = fetch_tree(t, pgno);
    if (!p || pg_count(p) == 0) return false;
    Entry e = pg_is_leaf(p) ? leaf_entry(t, p, 0) : internal_entry(t, p, 0);
    uint32_t sflags = (e.eflags & EF_KEY_INDIRECT) ? EF_KEY_INDIRECT : 0;
    sep->assign(12 + e.sklen, 0);
    vb_put32(sep->data(), e.sklen);
    vb_put32(sep->data() + 4, child);
    vb_put32(sep->data() + 8, sflags);
    memcpy(sep->data() + 12, e.key, e.sklen);
    if (sflags) {
        uint32_t chain = vb_get32(e.key);
        read_chain(t, chain, real);
        if (pg_is_leaf(fetch_tree(t, pgno))) {
            uint8_t* c = pin_overflow(t, chain);       // the chain is now shared
            pg_set(c, PG_FLAGS, pg(c, PG_FLAGS) | VBP_INTERNAL);
            unpin_page(t, chain, true);
        }
    } else {
        real->assign(e.key, e.key + e.sklen);
    }
    return true;
}

static bool split_page(Vbtree* t, uint32_t pgno, std::vector<uint32_t> path);

// Inserts a separator (pointing to a new right page) next to the entry that
// leads to `left`, splitting internal pages as needed.
static bool insert_separator(Vbtree* t, uint32_t left, std::vector<uint32_t> path,
                             const std::vector<uint8_t>& sep, const std::vector<uint8_t>& real) {
    uint32_t parent = path.back();
    path.pop_back();
    uint8_t* p = fetch_tree(t, parent);
    if (!p) return false;
    uint32_t need = (((uint32_t)sep.size() + 3) & ~3u) + 4;
    if (pg_free(p) < need) {
        if (!split_page(t, parent, path)) return false;
        // Find the internal page that now leads to `left`.
        uint32_t n = 1;
        parent = 0;
        for (int depth = 0; depth <= MAX_DEPTH; depth++) {
            uint8_t* q = fetch_tree(t, n);
            if (!q || pg_is_leaf(q)) return false;
            uint32_t i = search_page(t, q, real.data(), real.size());
            q = fetch_tree(t, n);
            Entry e = internal_entry(t, q, i);
            if (e.child == left) { parent = n; break; }
            if (e.child == 0 || e.child == 1 || e.child > t->npg) VBTREE_CORRUPT("bad child page");
            n = e.child;
        }
        if (!parent) return false;
        p = fetch_tree(t, parent);
        if (pg_free(p) < need) return false;
    }
    uint32_t i = search_page(t, p, real.data(), real.size());
    p = fetch_tree(t, parent);
    uint32_t n = pg_count(p);
    uint32_t at = n == 0 ? 0 : i + 1;
    while (at < n && compare_entry(t, p, at, real.data(), real.size()) >= 0) { at++; p = fetch_tree(t, parent); }
    place_entry(t, p, at, sep.data(), (uint32_t)sep.size());
    mark_dirty(t, parent);
    return true;
}

static bool split_root(Vbtree* t) {
    forget_descents(t);
    uint8_t* root = fetch_tree(t, 1);
    if (!root) return false;
    uint32_t rflags = pg(root, PG_FLAGS) & ~(uint32_t)VBP_DIRTY;
    RawEntries es = collect_entries(t, root);
    if (es.size() < 2) return false;
    uint32_t ln, rn;
    uint8_t* l = vbtree_new_page(t, rflags, &ln);
    if (!l) return false;
    uint8_t* r = vbtree_new_page(t, rflags, &rn);
    if (!r) return false;
    uint32_t kept = distribute(t, es, l, r);
    if (kept == es.size()) return false;
    pg_set(l, PG_NEXT, rn);
    pg_set(r, PG_PREV, ln);
    if (vbtree_write_page(t, l, ln, false) < 0 || vbtree_write_page(t, r, rn, false) < 0) return false;
    if (t->flags & VBTREE_SCANNABLE && t->cur_pgno == 1) {
        if (t->cur_index >= kept) { t->cur_pgno = rn; t->cur_index -= kept; }
        else t->cur_pgno = ln;
    }
    std::vector<uint8_t> sep_r, real;
    root = fetch_tree(t, 1);
    // release the two halves (they stay in the cache until reused)
    if (!t->pages) { vbtree_cache_unpin(t->cache, ln); vbtree_cache_unpin(t->cache, rn); }
    if (!make_separator(t, rn, rn, &sep_r, &real)) return false;
    root = fetch_tree(t, 1);
    uint32_t pgsz = t->pgsz;
    memset(root + VBTREE_PAGE_HEADER, 0, pgsz - VBTREE_PAGE_HEADER);
    pg_set(root, PG_FLAGS, rflags & ~(uint32_t)VBP_LEAF);
    pg_set(root, PG_LOWER, VBTREE_PAGE_HEADER);
    pg_set(root, PG_UPPER, pgsz);
    pg_set(root, PG_PREV, 0);
    pg_set(root, PG_NEXT, 0);
    uint8_t sep_l[12] = {};
    vb_put32(sep_l + 4, ln);
    place_entry(t, root, 0, sep_l, 12);
    place_entry(t, root, 1, sep_r.data(), (uint32_t)sep_r.size());
    mark_dirty(t, 1);
    return true;
}

static bool split_page(Vbtree* t, uint32_t pgno, std::vector<uint32_t> path) {
    forget_descents(t);   // the tree's shape changes: no saved path is valid
    if (pgno == 1) return split_root(t);
    if (path.empty()) VBTREE_CORRUPT("page without a parent");
    uint8_t* p = fetch_tree(t, pgno);
    if (!p) return false;
    RawEntries es = collect_entries(t, p);
    if (es.size() < 2) return false;
    uint32_t pflags = pg(p, PG_FLAGS) & ~(uint32_t)VBP_DIRTY;
    uint32_t old_prev = pg(p, PG_PREV), old_next = pg(p, PG_NEXT);
    std::vector<uint8_t> left(t->pgsz);
    init_page(left.data(), t->pgsz, pgno, pflags);
    uint32_t rn;
    uint8_t* r = vbtree_new_page(t, pflags, &rn);
    if (!r) return false;
    uint32_t kept = distribute(t, es, left.data(), r);
    if (kept == es.size()) return false;
    pg_set(r, PG_PREV, pgno);
    pg_set(r, PG_NEXT, old_next);
    pg_set(left.data(), PG_NEXT, rn);
    pg_set(left.data(), PG_PREV, old_prev);
    if (vbtree_write_page(t, r, rn, false) < 0) return false;
    p = fetch_tree(t, pgno);
    memcpy(p, left.data(), t->pgsz);
    mark_dirty(t, pgno);
    if (t->flags & VBTREE_SCANNABLE && t->cur_pgno == pgno && t->cur_index >= kept) {
        t->cur_pgno = rn;
        t->cur_index -= kept;
    }
    if (old_next) {
        if (old_next > t->npg) VBTREE_CORRUPT("bad next page");
        uint8_t* nx = pin_page(t, old_next);
        if (nx && (pg(nx, PG_FLAGS) & VBP_CONTINUATION)) {
            unpin_page(t, old_next, false);
            VBTREE_CORRUPT("sibling is an overflow page");
        }
        if (nx) { pg_set(nx, PG_PREV, rn); unpin_page(t, old_next, true); }
    }
    if (!t->pages) vbtree_cache_unpin(t->cache, rn);
    std::vector<uint8_t> sep, real;
    if (!make_separator(t, rn, rn, &sep, &real)) return false;
    return insert_separator(t, pgno, path, sep, real);
}

// ===========================================================================
// Public operations
// ===========================================================================
static Vbtree* new_handle() { return new Vbtree{}; }

static void destroy_handle(Vbtree* t) {
    if (t->pages) {
        if (!(t->flags & VBTREE_INTERNAL))
            for (auto& kv : *t->pages) glx_MemFree(kv.second);
        delete t->pages;
    }
    glx_PathDestroy(t->path);
    delete t;
}

Vbtree* vbtree_open(const GlxPath* path, int mode, uint8_t user[VBTREE_USER_SIZE]) {
    bool writable = (mode & 0xF) == VBTREE_READWRITE;
    Vbtree* t = new_handle();
    if (!path) {
        t->pages = new std::unordered_map<uint32_t, uint8_t*>();
        t->pgsz = VBTREE_DEFAULT_PGSZ;
        t->flags = VBTREE_UNSIGNED | VBTREE_HEADER_CURRENT | (writable ? VBTREE_WRITABLE : 0);
        return t;
    }
    GlxFileStream* s = glx_FileStreamQueryOpen(path, writable ? GLX_FILE_READWRITE : GLX_FILE_READ);
    if (!s) { destroy_handle(t); return nullptr; }
    uint8_t h[VBTREE_HEADER_SIZE];
    size_t got = 0;
    bool ok = glx_Guard([&] { got = glx_FileStreamRead(s, h, sizeof h); });
    auto fail = [&]() -> Vbtree* {
        glx_Guard([&] { glx_FileStreamClose(s); });
        destroy_handle(t);
        return nullptr;
    };
    if (!ok || got < sizeof h) return fail();
    uint32_t bo = vb_get32(h + 36);
    if (bo == VBTREE_BYTE_ORDER) t->swapped = false;
    else if (vb_swap32(bo) == VBTREE_BYTE_ORDER) t->swapped = true;
    else return fail();
    auto word = [&](int off) { uint32_t v = vb_get32(h + off); return t->swapped ? vb_swap32(v) : v; };
    uint32_t pgsz = word(24), fhead = word(28), fl = word(32), feat = word(40);
    if (pgsz < 512 || pgsz > VBTREE_MAX_PGSZ || pgsz % 4 != 0 || feat > 1) return fail();
    if (fl & VBTREE_FILE_ICKY) {
        if (writable || !(mode & VBTREE_TOLERATE_UNCLEAN)) {
            glx_Guard([&] { glx_FileStreamClose(s); });
            destroy_handle(t);
            glx_Raise(&glx_ExFileNotClosed, "File was not properly closed");
        }
        t->unclean = true;
    }
    int64_t size = 0;
    ok = glx_Guard([&] {
        glx_FileStreamSeek(s, 0, GLX_SEEK_END);
        size = glx_FileStreamTell(s);
    });
    if (!ok || size < 0) return fail();
    uint64_t q = (uint64_t)size / pgsz;
    if (q > 0xFFFFFF) return fail();
    t->stream = s;
    t->path = glx_PathCopy(path);
    t->pgsz = pgsz;
    t->free_head = fhead;
    t->features = feat;
    t->npg = q == 0 ? 0 : (uint32_t)(q - 1);
    if (t->free_head > t->npg) t->free_head = 0;       // a damaged head is dropped, not followed
    t->flags = (fl & ~(uint32_t)(VBTREE_WRITABLE | VBTREE_ICKY_STORED | VBTREE_SCANNABLE)) |
               VBTREE_HEADER_CURRENT | (writable ? VBTREE_WRITABLE : 0);
    memcpy(t->user, h, VBTREE_USER_SIZE);
    if (user) memcpy(user, h, VBTREE_USER_SIZE);
    t->cache = vbtree_cache_create(s, cache_pages(t), pgsz, t->swapped ? 1 : 0, after_read_cb, before_write_cb);
    return t;
}

Vbtree* vbtree_create(const GlxPath* path, int creation_mode, uint32_t pgsz,
                      const uint8_t user[VBTREE_USER_SIZE]) {
    (void)creation_mode;
    if (!path || pgsz < 512 || pgsz > VBTREE_MAX_PGSZ) return nullptr;
    GlxFileStream* s = glx_FileStreamQueryOpen(path, GLX_FILE_CREATE_RW);
    if (!s) return nullptr;
    uint8_t h[VBTREE_HEADER_SIZE] = {};
    if (user) memcpy(h, user, VBTREE_USER_SIZE);
    vb_put32(h + 24, pgsz);
    vb_put32(h + 28, 0);
    vb_put32(h + 32, VBTREE_UNSIGNED);
    vb_put32(h + 36, VBTREE_BYTE_ORDER);
    vb_put32(h + 40, VBTREE_SHORT_HEADER);
    bool ok = glx_Guard([&] {
        glx_FileStreamWrite(s, h, sizeof h);
        glx_FileStreamClose(s);
    });
    if (!ok) return nullptr;
    uint8_t back[VBTREE_USER_SIZE];
    return vbtree_open(path, VBTREE_READWRITE, back);
}

int vbtree_get(Vbtree* t, const void* key, size_t klen, const uint8_t** data, size_t* dlen) {
    uint32_t i;
    uint32_t leaf = find_key(t, (const uint8_t*)key, klen, &i);
    t->path_stack.clear();
    if (!leaf || !key_equal_at(t, leaf, i, (const uint8_t*)key, klen)) return 0;
    copy_out(t, leaf, i);
    if (data) *data = t->dbuf.data();
    if (dlen) *dlen = t->dbuf.size();
    return 1;
}

int vbtree_put(Vbtree* t, const void* keyp, size_t klen, const void* datap, size_t dlen) {
    if (!(t->flags & VBTREE_WRITABLE)) return 0;
    const uint8_t* key = (const uint8_t*)keyp;
    const uint8_t* data = (const uint8_t*)datap;
    if (klen > 0x7FFFFFFF || dlen > 0x7FFFFFFF) return QXDR_ERR_IO;
    for (int attempt = 0; attempt < 8; attempt++) {
        uint32_t i;
        uint32_t leaf = find_key(t, key, klen, &i);
        if (!leaf) return QXDR_ERR_IO;
        std::vector<uint32_t>& path = t->put_path;
        path = t->path_stack;
        t->path_stack.clear();
        if (key_equal_at(t, leaf, i, key, klen)) {
            uint8_t* p = fetch_tree(t, leaf);
            Entry e = leaf_entry(t, p, i);
            uint32_t big = t->pgsz / 5;
            bool new_direct = !(klen >= big || klen > 255) && dlen < big;
            // Rewrite in place only when nothing lives in a chain: an old
            // chain would otherwise be lost.
            if (new_direct && !(e.eflags & (EF_KEY_INDIRECT | EF_DATA_INDIRECT)) &&
                e.sklen == klen && e.sdlen == dlen) {
                std::vector<uint8_t>& bytes = t->put_entry;
                if (!build_leaf_entry(t, key, (uint32_t)klen, data, (uint32_t)dlen, &bytes)) return QXDR_ERR_IO;
                p = fetch_tree(t, leaf);
                e = leaf_entry(t, p, i);
                if (bytes.size() != e.hdr + e.sklen + e.sdlen) return QXDR_ERR_IO;
                memcpy(p + e.off, bytes.data(), bytes.size());
                mark_dirty(t, leaf);
                return 0;
            }
            delete_leaf_entry(t, leaf, i);
        }
        uint8_t* p = fetch_tree(t, leaf);
        if (!p) return QXDR_ERR_IO;
        if (pg_free(p) >= entry_need(t, klen, dlen)) {
            std::vector<uint8_t>& bytes = t->put_entry;
            if (!build_leaf_entry(t, key, (uint32_t)klen, data, (uint32_t)dlen, &bytes)) return QXDR_ERR_IO;
            p = fetch_tree(t, leaf);
            if (pg_free(p) < round4((uint32_t)bytes.size()) + 4) {
                // The leaf changed under the chains: give them back and
                // start over.
                drop_entry_chains(t, bytes);
                continue;
            }
            cursor_on_insert(t, leaf, i, key, klen);
            place_entry(t, p, i, bytes.data(), (uint32_t)bytes.size());
            mark_dirty(t, leaf);
            return 0;
        }
        if (!split_page(t, leaf, path)) return QXDR_ERR_IO;
    }
    return QXDR_ERR_IO;
}

int vbtree_delete(Vbtree* t, const void* keyp, size_t klen) {
    if (!(t->flags & VBTREE_WRITABLE)) return 0;
    const uint8_t* key = (const uint8_t*)keyp;
    uint32_t i;
    uint32_t pgno = find_key(t, key, klen, &i);
    t->path_stack.clear();
    if (!pgno) return 0;
    int deleted = 0;
    for (uint32_t steps = 0; steps <= t->npg + 1; steps++) {
        uint8_t* p = fetch_tree(t, pgno);
        while (i < pg_count(p) && compare_entry(t, p, i, key, klen) == 0) {
            delete_leaf_entry(t, pgno, i);
            deleted++;
            p = fetch_tree(t, pgno);
        }
        if (i < pg_count(p)) break;
        uint32_t next = pg(p, PG_NEXT);
        if (!next) break;
        if (next > t->npg) VBTREE_CORRUPT("bad next page");
        pgno = next;
        i = 0;
    }
    return deleted ? 1 : 0;
}

// Moves to the first non-empty leaf from pgno along next (dir 1) or prev
// (dir -1); 0 when none.
static uint32_t skip_empty(Vbtree* t, uint32_t pgno, int dir) {
    for (uint32_t steps = 0; pgno && steps <= t->npg + 1; steps++) {
        uint8_t* p = fetch_tree(t, pgno);
        if (!pg_is_leaf(p)) VBTREE_CORRUPT("leaf chain reaches an internal page");
        if (pg_count(p) > 0) return pgno;
        pgno = dir > 0 ? pg(p, PG_NEXT) : pg(p, PG_PREV);
        if (pgno > t->npg) VBTREE_CORRUPT("bad sibling page");
    }
    return 0;
}

int vbtree_seq(Vbtree* t, const uint8_t** key, size_t* klen, const uint8_t** data, size_t* dlen,
               int op) {
    bool at_end = false;
    if ((op == VBTREE_NEXT || op == VBTREE_PREV) && !(t->flags & VBTREE_SCANNABLE))
        op = op == VBTREE_NEXT ? VBTREE_FIRST : VBTREE_LAST;
    switch (op) {
    case VBTREE_SEEK: {
        if (!key || !*key) return 0;
        std::vector<uint8_t> k(*key, *key + (klen ? *klen : 0));
        uint32_t i;
        uint32_t leaf = find_key(t, k.data(), k.size(), &i);
        if (!leaf) return 0;
        t->cur_pgno = leaf;
        t->cur_index = i;
        t->cur_flags = 0;
        t->saved_key.clear();
        uint8_t* p = fetch_tree(t, leaf);
        if (i >= pg_count(p)) {
            // Past the last entry of this leaf: the next non-empty leaf.
            uint32_t nx = pg(p, PG_NEXT);
            if (nx > t->npg) VBTREE_CORRUPT("bad next page");
            uint32_t f = nx ? skip_empty(t, nx, 1) : 0;
            if (f) { t->cur_pgno = f; t->cur_index = 0; } else at_end = true;
        }
        break;
    }
    case VBTREE_FIRST:
    case VBTREE_LAST: {
        uint32_t n = 1;
        for (int depth = 0;; depth++) {
            if (depth > MAX_DEPTH) VBTREE_CORRUPT("tree too deep");
            uint8_t* p = fetch_tree(t, n);
            if (!p) return 0;
            if (pg_is_leaf(p)) break;
            uint32_t c = pg_count(p);
            if (c == 0) VBTREE_CORRUPT("empty internal page");
            Entry e = internal_entry(t, p, op == VBTREE_FIRST ? 0 : c - 1);
            if (e.child == 0 || e.child == 1 || e.child > t->npg) VBTREE_CORRUPT("bad child page");
            n = e.child;
        }
        uint32_t f = skip_empty(t, n, op == VBTREE_FIRST ? 1 : -1);
        t->cur_flags = 0;
        t->saved_key.clear();
        if (!f) { t->cur_pgno = n; t->cur_index = 0; at_end = true; break; }
        t->cur_pgno = f;
        uint8_t* p = fetch_tree(t, f);
        t->cur_index = op == VBTREE_FIRST ? 0 : pg_count(p) - 1;
        break;
    }
    case VBTREE_NEXT: {
        uint8_t* p = fetch_tree(t, t->cur_pgno);
        if (!p) return 0;
        t->saved_key.clear();
        if (t->cur_flags & CUR_DELETED) t->cur_flags &= ~CUR_DELETED;
        else t->cur_index++;
        if (t->cur_index >= pg_count(p)) {
            uint32_t nx = pg(p, PG_NEXT);
            if (nx > t->npg) VBTREE_CORRUPT("bad next page");
            uint32_t f = nx ? skip_empty(t, nx, 1) : 0;
            if (f) { t->cur_pgno = f; t->cur_index = 0; }
            else {
                p = fetch_tree(t, t->cur_pgno);
                uint32_t c = pg_count(p);
                t->cur_index = c ? c - 1 : 0;
                at_end = true;
                if (key) *key = nullptr;
                if (klen) *klen = 0;
                if (data) *data = nullptr;
                if (dlen) *dlen = 0;
                t->flags |= VBTREE_SCANNABLE;
                return 0;
            }
        }
        break;
    }
    case VBTREE_PREV: {
        uint8_t* p = fetch_tree(t, t->cur_pgno);
        if (!p) return 0;
        t->cur_flags &= ~CUR_DELETED;
        t->saved_key.clear();
        if (t->cur_index > 0 && t->cur_index <= pg_count(p)) t->cur_index--;
        else {
            uint32_t pv = pg(p, PG_PREV);
            if (pv > t->npg) VBTREE_CORRUPT("bad prev page");
            uint32_t f = pv ? skip_empty(t, pv, -1) : 0;
            if (f) { t->cur_pgno = f; t->cur_index = pg_count(fetch_tree(t, f)) - 1; }
            else { t->cur_index = 0; at_end = true; }
        }
        break;
    }
    default:
        return 0;
    }
    t->flags |= VBTREE_SCANNABLE;
    t->path_stack.clear();
    if (!at_end) {
        uint8_t* p = fetch_tree(t, t->cur_pgno);
        if (t->cur_index >= pg_count(p)) at_end = true;
    }
    if (at_end) {
        if (op != VBTREE_NEXT) t->cur_index = 0;
        if (key) *key = nullptr;
        if (klen) *klen = 0;
        if (data) *data = nullptr;
        if (dlen) *dlen = 0;
        return 0;
    }
    copy_out(t, t->cur_pgno, t->cur_index);
    if (key) *key = t->kbuf.data();
    if (klen) *klen = t->kbuf.size();
    if (data) *data = t->dbuf.data();
    if (dlen) *dlen = t->dbuf.size();
    return 1;
}

void vbtree_sync(Vbtree* t) {
    if (t->pages || !t->stream || !(t->flags & VBTREE_WRITABLE)) return;
    bool ok = glx_Guard([&] {
        if (vbtree_cache_flush(t->cache) < 0) glx_Raise(&glx_ExAbandon, "vbtree: page write failed");
        t->flags &= ~(uint32_t)VBTREE_FILE_ICKY;
        write_header(t);
        // The next page write marks the file again, so that a crash after
        // a sync is still reported.
        t->flags &= ~(uint32_t)VBTREE_ICKY_STORED;
    });
    if (!ok) glx_Raise(&glx_ExAbandon, "vbtree: sync failed");
}

int vbtree_close(Vbtree* t) {
    if (!t) return 0;
    int rc = 0;
    if (t->stream) {
        if (t->curpg) { vbtree_cache_unpin(t->cache, t->curno); t->curpg = nullptr; }
        if (t->flags & VBTREE_WRITABLE) {
            if (vbtree_cache_flush(t->cache) < 0) rc = QXDR_ERR_IO;
            t->flags &= ~(uint32_t)VBTREE_FILE_ICKY;
            if (rc == 0 && !glx_Guard([&] { write_header(t); })) rc = QXDR_ERR_IO;
        }
        vbtree_cache_destroy(t->cache);
        if (!glx_Guard([&] { glx_FileStreamClose(t->stream); })) rc = QXDR_ERR_IO;
    }
    destroy_handle(t);
    return rc;
}

int vbtree_is_writable(const Vbtree* t) { return (t->flags & VBTREE_WRITABLE) ? 1 : 0; }
GlxFileStream* vbtree_stream(const Vbtree* t) { return t->stream; }
uint32_t vbtree_page_size(const Vbtree* t) { return t->pgsz; }
uint32_t vbtree_page_count(const Vbtree* t) { return t->npg; }
uint32_t vbtree_current_page(const Vbtree* t) { return t->curpg ? t->curno : 0; }
uint32_t vbtree_flags(const Vbtree* t) { return t->flags; }
uint32_t vbtree_features(const Vbtree* t) { return t->features; }
bool vbtree_is_swapped(const Vbtree* t) { return t->swapped; }
bool vbtree_is_memory(const Vbtree* t) { return t->pages != nullptr; }
const uint8_t* vbtree_user_area(const Vbtree* t) { return t->user; }
void vbtree_set_user_area(Vbtree* t, const uint8_t user[VBTREE_USER_SIZE]) {
    memcpy(t->user, user, VBTREE_USER_SIZE);
    t->flags &= ~(uint32_t)VBTREE_HEADER_CURRENT;
}
bool vbtree_was_unclean(const Vbtree* t) { return t->unclean; }
const char* vbtree_write_error(const Vbtree* t) { return vbtree_cache_error(t->cache); }

// ===========================================================================
// Compaction copy
// ===========================================================================
namespace {
struct Separator {
    uint32_t pgno;
    std::vector<uint8_t> bytes;   // the internal entry (child filled in)
};

// A separator entry for page `child` made from the stored key of its first
// entry (an indirect key shares its chain, which is marked so).
Separator separator_from(Vbtree* t, uint32_t child, const uint8_t* stored, uint32_t sklen, bool indirect) {
    Separator s{child, std::vector<uint8_t>(12 + sklen, 0)};
    vb_put32(s.bytes.data(), sklen);
    vb_put32(s.bytes.data() + 4, child);
    vb_put32(s.bytes.data() + 8, indirect ? EF_KEY_INDIRECT : 0);
    memcpy(s.bytes.data() + 12, stored, sklen);
    if (indirect) {
        uint32_t chain = vb_get32(stored);
        uint8_t* c = pin_overflow(t, chain);
        pg_set(c, PG_FLAGS, pg(c, PG_FLAGS) | VBP_INTERNAL);
        unpin_page(t, chain, true);
    }
    return s;
}
}  // namespace

// Copies every entry but the first of src into the empty tree dst, packing
// leaves full and building the internal levels bottom up under page 1.
void vbtree_copy_compact(Vbtree* src, Vbtree* dst) {
    const uint8_t zero = 0;
    const uint8_t* k = &zero;
    size_t kl = 1;
    const uint8_t* d;
    size_t dl;
    if (vbtree_seq(dst, &k, &kl, &d, &dl, VBTREE_SEEK)) GLX_RAISE(&glx_ExArg, "vbtree_copy_compact: destination is not empty");
    if (!(dst->flags & VBTREE_WRITABLE)) GLX_RAISE(&glx_ExState, "vbtree_copy_compact: destination is not writable");
    auto fail = [](const char* what) { glx_Raise(&glx_ExState, "vbtree_copy_compact: %s", what); };
    forget_descents(dst);
    dst->flags &= ~(uint32_t)VBTREE_SCANNABLE;
    if (!fetch(dst, 1)) fail("no root page");       // page 1 exists before the leaves
    // Leaves.
    std::vector<Separator> level;
    uint32_t leafno = 0, prev = 0;
    uint8_t* leaf = nullptr;
    std::vector<uint8_t> last_key;
    bool have_last = false;
    const uint8_t* sk;
    size_t skl;
    if (vbtree_seq(src, &sk, &skl, &d, &dl, VBTREE_FIRST)) {
        while (vbtree_seq(src, &sk, &skl, &d, &dl, VBTREE_NEXT)) {
            std::vector<uint8_t> key(sk, sk + skl), data(d, d + dl);
            if (have_last && compare_bytes(src, key.data(), key.size(), last_key.data(), last_key.size()) <= 0)
                fail("source keys out of order");
            last_key = key;
            have_last = true;
            std::vector<uint8_t> bytes;
            if (!build_leaf_entry(dst, key.data(), (uint32_t)key.size(), data.data(), (uint32_t)data.size(), &bytes))
                fail("an entry cannot be built");
            uint32_t size = round4((uint32_t)bytes.size());
            if (!leaf || pg_free(leaf) < size + 4) {
                uint32_t n;
                uint8_t* next = vbtree_new_page(dst, VBP_LEAF, &n);
                if (!next) fail("a page cannot be made");
                if (leaf) {
                    pg_set(leaf, PG_NEXT, n);
                    if (vbtree_write_page(dst, leaf, leafno, true) < 0) fail("a page cannot be written");
                }
                pg_set(next, PG_PREV, leaf ? leafno : 0);
                prev = leafno;
                leaf = next;
                leafno = n;
                bool ind = bytes[0] & 0x80 ? (bytes[0] & EF_KEY_INDIRECT) : (vb_get32(bytes.data() + 8) & EF_KEY_INDIRECT);
                uint32_t hdr = bytes[0] & 0x80 ? 4 : 12;
                uint32_t sklen = bytes[0] & 0x80 ? bytes[1] : vb_get32(bytes.data());
                level.push_back(separator_from(dst, n, bytes.data() + hdr, sklen, ind));
            }
            std::vector<uint8_t> padded(size, 0);
            memcpy(padded.data(), bytes.data(), bytes.size());
            append_entry(dst, leaf, padded.data(), size);
        }
    }
    (void)prev;
    if (!leaf) {   // nothing to copy: one empty leaf under page 1
        uint32_t n;
        leaf = vbtree_new_page(dst, VBP_LEAF, &n);
        if (!leaf) fail("a page cannot be made");
        leafno = n;
        level.push_back(Separator{n, std::vector<uint8_t>(12, 0)});
        vb_put32(level.back().bytes.data() + 4, n);
    }
    pg_set(leaf, PG_NEXT, 0);
    if (vbtree_write_page(dst, leaf, leafno, true) < 0) fail("a page cannot be written");
    // Internal levels, bottom up, until one fits in page 1.
    for (int depth = 0; depth < MAX_DEPTH; depth++) {
        uint32_t need = 0;
        for (auto& s : level) need += round4((uint32_t)s.bytes.size()) + 4;
        if (need <= dst->pgsz - VBTREE_PAGE_HEADER) {
            uint8_t* root = fetch(dst, 1);
            if (!root) fail("page 1 cannot be fetched");
            init_page(root, dst->pgsz, 1, 0);
            for (auto& s : level) append_entry(dst, root, std::vector<uint8_t>([&] {
                std::vector<uint8_t> b(round4((uint32_t)s.bytes.size()), 0);
                memcpy(b.data(), s.bytes.data(), s.bytes.size());
                return b;
            }()).data(), round4((uint32_t)s.bytes.size()));
            mark_dirty(dst, 1);
            dst->features |= src->features;
            return;
        }
        std::vector<Separator> up;
        uint8_t* page = nullptr;
        uint32_t pageno = 0;
        for (auto& s : level) {
            uint32_t size = round4((uint32_t)s.bytes.size());
            if (!page || pg_free(page) < size + 4) {
                uint32_t n;
                uint32_t flags = VBP_INTERNAL | (up.empty() ? VBP_DIRTY : 0);
                uint8_t* next = vbtree_new_page(dst, flags & ~(uint32_t)VBP_DIRTY, &n);
                if (!next) fail("a page cannot be made");
                if (page) {
                    pg_set(page, PG_NEXT, n);
                    if (vbtree_write_page(dst, page, pageno, true) < 0) fail("a page cannot be written");
                }
                pg_set(next, PG_PREV, page ? pageno : 0);
                page = next;
                pageno = n;
                Separator sep = s;
                vb_put32(sep.bytes.data() + 4, n);
                up.push_back(sep);
            }
            std::vector<uint8_t> b(size, 0);
            memcpy(b.data(), s.bytes.data(), s.bytes.size());
            if (pg_free(page) < size + 4) fail("a separator does not fit");
            append_entry(dst, page, b.data(), size);
        }
        pg_set(page, PG_NEXT, 0);
        if (vbtree_write_page(dst, page, pageno, true) < 0) fail("a page cannot be written");
        level = std::move(up);
    }
    fail("tree too deep");
}

// ---- helpers for vbtree_copy.cpp ------------------------------------------
Vbtree* vbtree_internal_new_memory(uint32_t pgsz, uint32_t flags, uint32_t features, bool swapped,
                                   uint32_t free_head) {
    Vbtree* t = new_handle();
    t->pages = new std::unordered_map<uint32_t, uint8_t*>();
    t->pgsz = pgsz;
    t->flags = flags;
    t->features = features;
    t->swapped = swapped;
    t->free_head = free_head;
    return t;
}
void vbtree_internal_add_page(Vbtree* t, uint32_t n, uint8_t* page) {
    (*t->pages)[n] = page;
    if (n > t->npg) t->npg = n;
}
uint32_t vbtree_internal_free_head(const Vbtree* t) { return t->free_head; }
void vbtree_internal_set_free_head(Vbtree* t, uint32_t h) { t->free_head = h; t->flags &= ~(uint32_t)VBTREE_HEADER_CURRENT; }
void vbtree_internal_set_features(Vbtree* t, uint32_t f) { t->features = f; }
void vbtree_internal_set_flags(Vbtree* t, uint32_t f) { t->flags = f; }
uint32_t vbtree_internal_cursor_page(const Vbtree* t) { return t->curno; }
