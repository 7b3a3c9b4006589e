// vbtree_search.cpp - keys in a B-tree page file: comparing a key with an
// entry, searching a page, and the descent from the root to the leaf of a
// key (with the recent descents kept to skip it).
#include "resource/vbtree_int.h"
#include <algorithm>

using namespace vbt;

namespace vbt {
// ===========================================================================
// Keys and search
// ===========================================================================

// The real key of an entry (reading its chain when indirect).
void entry_key(Vbtree* t, const Entry& e, std::vector<uint8_t>* out) {
    if (e.eflags & EF_KEY_INDIRECT) read_chain(t, vb_get32(e.key), out);
    else out->assign(e.key, e.key + e.sklen);
}

// Compares a key with entry i of page p: <0 key before the entry.
int compare_entry(Vbtree* t, const uint8_t* p, uint32_t i, const uint8_t* key, size_t klen) {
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

// Leaf: first index whose entry is not less than the key.  Internal: last
// index whose entry is not greater than the key (0 when none).
uint32_t search_page(Vbtree* t, const uint8_t* p, const uint8_t* key, size_t klen) {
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

void forget_descents(Vbtree* t) {
    for (Vbtree::Descent& d : t->saved) d.leaf = 0;
}

// Descends from the root to the leaf for a key.  Returns the leaf page
// number (current afterwards) and the index; the path stack holds the
// internal pages passed.  0 when a page cannot be fetched.
uint32_t find_key(Vbtree* t, const uint8_t* key, size_t klen, uint32_t* index) {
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

bool key_equal_at(Vbtree* t, uint32_t pgno, uint32_t i, const uint8_t* key, size_t klen) {
    uint8_t* p = fetch_tree(t, pgno);
    if (!p || i >= pg_count(p)) return false;
    return compare_entry(t, p, i, key, klen) == 0;
}

void copy_out(Vbtree* t, uint32_t pgno, uint32_t i) {
    uint8_t* p = fetch_tree(t, pgno);
    Entry e = leaf_entry(t, p, i);
    uint32_t dref = (e.eflags & EF_DATA_INDIRECT) ? vb_get32(e.data) : 0;
    if (e.eflags & EF_KEY_INDIRECT) read_chain(t, vb_get32(e.key), &t->kbuf);
    else t->kbuf.assign(e.key, e.key + e.sklen);
    if (dref) read_chain(t, dref, &t->dbuf);
    else t->dbuf.assign(e.data, e.data + e.sdlen);
}

}  // namespace vbt
