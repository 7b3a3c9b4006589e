// vbtree_page.cpp - the pages of a B-tree page file: the checks of a page
// read from a file, its entries, the byte order, the header and the "not
// properly closed" mark, the current and pinned pages, new pages and the
// overflow chains (the layout is described in vbtree_int.h).
#include "resource/vbtree_int.h"
#include <algorithm>

using namespace vbt;

void vbtree_corrupt(const char* file, int line, const char* what) {
    kv_damage("btree", QXDR_ERR_IO, file, line);
    glx_Raise(&glx_ExBTreeManager, "Corrupt page file (%s, %s:%d)", what, kv_source_name(file), line);
}

namespace vbt {
// ===========================================================================
// Page header access and checks
// ===========================================================================

void init_page(uint8_t* p, uint32_t pgsz, uint32_t pgno, uint32_t flags) {
    memset(p, 0, pgsz);
    pg_set(p, PG_PGNO, pgno);
    pg_set(p, PG_FLAGS, flags);
    pg_set(p, PG_LOWER, VBTREE_PAGE_HEADER);
    pg_set(p, PG_UPPER, pgsz);
}

// Checks the header of a tree page and every index slot (the entries
// are checked by check_tree_entries, below).
void check_tree_page(const Vbtree* t, const uint8_t* p) {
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

Entry leaf_entry(const Vbtree* t, const uint8_t* p, uint32_t i) {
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

Entry internal_entry(const Vbtree* t, const uint8_t* p, uint32_t i) {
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
void check_tree_entries(const Vbtree* t, const uint8_t* p) {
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

void after_read_cb(uint8_t* p, uint32_t pgsz, int order) { if (order) convert_page(p, pgsz, false); }
void before_write_cb(uint8_t* p, uint32_t pgsz, int order) { if (order) convert_page(p, pgsz, true); }

// ===========================================================================
// Header and writes
// ===========================================================================
static uint32_t hdr_word(const Vbtree* t, uint32_t v) { return t->swapped ? vb_swap32(v) : v; }

void write_header(Vbtree* t) {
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
void note_write(Vbtree* t) {
    t->flags |= VBTREE_FILE_ICKY;
    if (t->stream && (!(t->flags & VBTREE_HEADER_CURRENT) || !(t->flags & VBTREE_ICKY_STORED)))
        write_header(t);
}

void mark_dirty(Vbtree* t, uint32_t n) {
    if (t->pages) return;            // memory pages change in place
    note_write(t);
    vbtree_cache_mark_dirty(t->cache, n);
}

}  // namespace vbt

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

namespace vbt {
// ===========================================================================
// Pages: current page, pinned peeks and new pages
// ===========================================================================
uint8_t* fetch(Vbtree* t, uint32_t n) {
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
uint8_t* fetch_tree(Vbtree* t, uint32_t n) {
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
uint8_t* pin_page(Vbtree* t, uint32_t n) {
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

void unpin_page(Vbtree* t, uint32_t n, bool dirty) {
    if (t->pages) return;
    if (dirty) mark_dirty(t, n);
    if (!(t->curpg && t->curno == n)) vbtree_cache_unpin(t->cache, n);
}

// Pins page n as a page of an overflow chain or of the free list (which
// holds the pages of freed chains): a tree page named by a damaged chain,
// free list or entry is refused before anything of it is read or changed,
// so that a page is only ever used as the kind it was checked as.
uint8_t* pin_overflow(Vbtree* t, uint32_t n) {
    uint8_t* p = pin_page(t, n);
    if (!p) VBTREE_CORRUPT("missing overflow page");
    if ((pg(p, PG_FLAGS) & (VBP_LEAF | VBP_CONTINUATION)) != (VBP_LEAF | VBP_CONTINUATION)) {
        unpin_page(t, n, false);
        VBTREE_CORRUPT("not an overflow page");
    }
    return p;
}

// The page cache holds an eighth of the file's pages, at least 8 and at
// most 64 (it grows beyond only while every buffer is pinned).
uint32_t cache_pages(const Vbtree* t) { return std::clamp<uint32_t>(t->npg / 8, 8, 64); }

}  // namespace vbt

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
    if (out_pgno) *out_pgno = n;
    return p;
}

uint8_t* vbtree_page(Vbtree* t, uint32_t n) {
    forget_descents(t);   // the caller may change the page
    return fetch(t, n);
}

namespace vbt {
// ===========================================================================
// Overflow chains
// ===========================================================================
void read_chain(Vbtree* t, uint32_t first, std::vector<uint8_t>* out) {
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

uint32_t write_chain(Vbtree* t, const uint8_t* data, uint32_t len) {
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

void free_chain(Vbtree* t, uint32_t first) {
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

}  // namespace vbt
