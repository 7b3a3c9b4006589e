// vbtree_edit.cpp - changing the pages of a B-tree page file: the cursor's
// bookkeeping, placing, appending and removing entries, building leaf
// entries (long keys and data go to overflow chains) and splitting pages.
#include "resource/vbtree_int.h"
#include <algorithm>

using namespace vbt;

namespace vbt {
// ===========================================================================
// Cursor bookkeeping
// ===========================================================================
void cursor_on_insert(Vbtree* t, uint32_t pgno, uint32_t i, const uint8_t* key, size_t klen) {
    if (!(t->flags & VBTREE_SCANNABLE) || t->cur_pgno != pgno || i > t->cur_index) return;
    if (t->cur_flags & CUR_DELETED) {
        if (compare_bytes(t, key, klen, t->saved_key.data(), t->saved_key.size()) < 0) t->cur_index++;
    } else {
        t->cur_index++;
    }
}

void cursor_on_delete(Vbtree* t, uint32_t pgno, uint32_t i) {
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

void place_entry(Vbtree* t, uint8_t* p, uint32_t i, const uint8_t* bytes, uint32_t len) {
    uint32_t size = round4(len);
    uint32_t lower = pg(p, PG_LOWER), upper = pg(p, PG_UPPER);
    if (lower < VBTREE_PAGE_HEADER || upper < lower || upper > t->pgsz) VBTREE_CORRUPT("bad page bounds");
    // A page without room for the entry and its slot is the caller's
    // fault (it splits first), not the file's.
    if (upper - lower < size + 4) GLX_RAISE(&glx_ExState, "vbtree: no room for the entry");
    uint32_t n = pg_count(p);
    if (i > n) GLX_RAISE(&glx_ExState, "vbtree: no room for the entry");
    uint8_t* slots = p + VBTREE_PAGE_HEADER;
    memmove(slots + 4 * (i + 1), slots + 4 * i, 4 * (n - i));
    upper -= size;
    memset(p + upper, 0, size);
    memcpy(p + upper, bytes, len);
    vb_put32(slots + 4 * i, upper);
    pg_set(p, PG_UPPER, upper);
    pg_set(p, PG_LOWER, lower + 4);
}

// Appends an entry (already rounded bytes) at the end of a page's index.
void append_entry(const Vbtree* t, uint8_t* p, const uint8_t* bytes, uint32_t size) {
    check_room(t, p, size);
    uint32_t upper = pg(p, PG_UPPER) - size;
    memcpy(p + upper, bytes, size);
    vb_put32(p + pg(p, PG_LOWER), upper);
    pg_set(p, PG_UPPER, upper);
    pg_set(p, PG_LOWER, pg(p, PG_LOWER) + 4);
}

void remove_slot(const Vbtree* t, uint8_t* p, uint32_t i, uint32_t size) {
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

void delete_leaf_entry(Vbtree* t, uint32_t pgno, uint32_t i) {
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
bool build_leaf_entry(Vbtree* t, const uint8_t* key, uint32_t klen, const uint8_t* data,
                             uint32_t dlen, std::vector<uint8_t>* out) {
    uint32_t big = t->pgsz / 5;
    bool kind = key_indirect(t, klen);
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
void drop_entry_chains(Vbtree* t, const std::vector<uint8_t>& b) {
    bool shorth = b[0] & 0x80;
    uint32_t ef = shorth ? (b[0] & 0x03u) : vb_get32(b.data() + 8);
    uint32_t hdr = shorth ? 4 : 12;
    uint32_t sk = shorth ? b[1] : vb_get32(b.data());
    if (ef & EF_KEY_INDIRECT) free_chain(t, vb_get32(b.data() + hdr));
    if (ef & EF_DATA_INDIRECT) free_chain(t, vb_get32(b.data() + hdr + sk));
}

uint32_t entry_need(const Vbtree* t, size_t klen, size_t dlen) {
    uint32_t big = t->pgsz / 5;
    uint32_t sk = key_indirect(t, klen) ? 4 : (uint32_t)klen;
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

// The key of an entry of a page being split (read from its chain when it
// is indirect).
static void raw_key(Vbtree* t, const RawEntries& es, bool leaf, uint32_t i, std::vector<uint8_t>* out) {
    const uint8_t* p = es.page.data();
    Entry e = leaf ? leaf_entry(t, p, i) : internal_entry(t, p, i);
    entry_key(t, e, out);
}

// The number of entries a split keeps on the left page: entries go left
// until the left page is more than half full.  An entry whose key equals
// the one before it marks a cut point while the left page fills; when the
// switch comes after one was marked, the left page ends before the latest
// cut point, so that the right page starts with that entry.  At least one
// entry goes to each side, so that a split always makes room (every entry
// fitted in the page it came from, so each side fits in a page of its own).
static uint32_t split_point(Vbtree* t, const RawEntries& es) {
    uint32_t capacity = t->pgsz - VBTREE_PAGE_HEADER, used = 0, kept = 0;
    for (const auto& e : es.at) {
        used += e.second + 4;
        kept++;
        if (used > capacity - used) break;
    }
    if (kept < es.size()) {
        const bool leaf = pg_is_leaf(es.page.data());
        std::vector<uint8_t> before, key;
        uint32_t cut = 0;
        for (uint32_t i = 0; i < kept; i++) {
            raw_key(t, es, leaf, i, &key);
            if (i > 0 && key == before) cut = i;
            before.swap(key);
        }
        if (cut > 0) kept = cut;
    }
    if (kept >= es.size()) kept = (uint32_t)es.size() - 1;
    return std::max<uint32_t>(kept, 1);
}

// Distributes entries between two pages (at least two entries), `kept` of
// them (split_point) to the left.
static void distribute(const Vbtree* t, const RawEntries& es, uint32_t kept, uint8_t* left, uint8_t* right) {
    for (uint32_t i = 0; i < es.size(); i++)
        append_entry(t, i < kept ? left : right, es.page.data() + es.at[i].first, es.at[i].second);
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
    const uint32_t kept = split_point(t, es);
    uint32_t ln, rn;
    uint8_t* l = vbtree_new_page(t, rflags, &ln);
    if (!l) return false;
    uint8_t* r = vbtree_new_page(t, rflags, &rn);
    if (!r) return false;
    distribute(t, es, kept, l, r);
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

bool split_page(Vbtree* t, uint32_t pgno, std::vector<uint32_t> path) {
    forget_descents(t);   // the tree's shape changes: no saved path is valid
    if (pgno == 1) return split_root(t);
    if (path.empty()) VBTREE_CORRUPT("page without a parent");
    uint8_t* p = fetch_tree(t, pgno);
    if (!p) return false;
    RawEntries es = collect_entries(t, p);
    if (es.size() < 2) return false;
    uint32_t pflags = pg(p, PG_FLAGS) & ~(uint32_t)VBP_DIRTY;
    uint32_t old_prev = pg(p, PG_PREV), old_next = pg(p, PG_NEXT);
    const uint32_t kept = split_point(t, es);
    std::vector<uint8_t> left(t->pgsz);
    init_page(left.data(), t->pgsz, pgno, pflags);
    uint32_t rn;
    uint8_t* r = vbtree_new_page(t, pflags, &rn);
    if (!r) return false;
    distribute(t, es, kept, left.data(), r);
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

}  // namespace vbt
