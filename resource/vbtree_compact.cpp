// vbtree_compact.cpp - the compaction copy of a B-tree page file: every
// entry of a tree copied into an empty tree with full leaves and the
// internal levels built bottom up.
#include "resource/vbtree_int.h"
#include <algorithm>

using namespace vbt;

namespace vbt {
// ===========================================================================
// Compaction copy
// ===========================================================================
namespace {
// Builds the destination in one forward pass over the sorted source. Entries fill the current leaf
// until one does not fit, and each new leaf adds a Separator, the bytes its parent will hold for
// it, to a list in key order. That list is packed into internal pages, which yield a list of their
// own, until a list fits in page 1. A failure raises and does not undo the pages already made.
struct Separator {
    uint32_t pgno;
    std::vector<uint8_t> bytes;   // the internal entry (child filled in)
};

// A separator entry for page `child` made from the stored key of its first
// entry (an indirect key shares its chain, which is marked so).
Separator separator_from(Vbtree* t, uint32_t child, const uint8_t* stored, uint32_t sklen, bool indirect) {
    // The entry is three words (key length, child page, flags) and then the stored key, so a
    // 5-byte key gives 17 bytes, unpadded.
    Separator s{child, std::vector<uint8_t>(12 + sklen, 0)};
    vb_put32(s.bytes.data(), sklen);
    vb_put32(s.bytes.data() + 4, child);
    vb_put32(s.bytes.data() + 8, indirect ? EF_KEY_INDIRECT : 0);
    memcpy(s.bytes.data() + 12, stored, sklen);
    if (indirect) {
        // The stored form of an indirect key begins with the number of its chain's first page;
        // only that page gets the flag, and it is pinned just for the change.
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
}  // namespace vbt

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
    // New pages are numbered npg + 1, so page 1 must be taken before the first leaf to stay free
    // for the root.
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
            // Equal keys are refused as well as descending ones, since packing appends and never
            // searches for a place.
            if (have_last && compare_bytes(src, key.data(), key.size(), last_key.data(), last_key.size()) <= 0)
                fail("source keys out of order");
            last_key = key;
            have_last = true;
            std::vector<uint8_t> bytes;
            if (!build_leaf_entry(dst, key.data(), (uint32_t)key.size(), data.data(), (uint32_t)data.size(), &bytes))
                fail("an entry cannot be built");
            uint32_t size = round4((uint32_t)bytes.size());
            // The extra 4 bytes are the entry's slot in the page's offset table: a 19-byte entry
            // is padded to 20 and needs 24 free.
            if (!leaf || pg_free(leaf) < size + 4) {
                uint32_t n;
                uint8_t* next = vbtree_new_page(dst, VBP_LEAF, &n);
                if (!next) fail("a page cannot be made");
                if (leaf) {
                    // A full leaf is written only now because its next link needs the number of
                    // the page that follows; after the write its buffer may be reused.
                    pg_set(leaf, PG_NEXT, n);
                    if (vbtree_write_page(dst, leaf, leafno, true) < 0) fail("a page cannot be written");
                }
                pg_set(next, PG_PREV, leaf ? leafno : 0);
                prev = leafno;
                leaf = next;
                leafno = n;
                // A set high bit in the first byte selects the 4-byte header, with the key length
                // in byte 1; otherwise the header is 12 bytes, with the length in word 0 and the
                // flags in word 2.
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
        // With no key to take, the separator has key length 0 and only its child number is set.
        level.push_back(Separator{n, std::vector<uint8_t>(12, 0)});
        vb_put32(level.back().bytes.data() + 4, n);
    }
    pg_set(leaf, PG_NEXT, 0);
    if (vbtree_write_page(dst, leaf, leafno, true) < 0) fail("a page cannot be written");
    // Internal levels, bottom up, until one fits in page 1.
    for (int depth = 0; depth < MAX_DEPTH; depth++) {
        uint32_t need = 0;
        for (auto& s : level) need += round4((uint32_t)s.bytes.size()) + 4;
        // With 4096-byte pages 4072 bytes are usable; separators of 17 bytes cost 20 + 4 each, so
        // 169 fit in the root and 170 need another level.
        if (need <= dst->pgsz - VBTREE_PAGE_HEADER) {
            uint8_t* root = fetch(dst, 1);
            if (!root) fail("page 1 cannot be fetched");
            // Page 1 is filled last and in place, so the root keeps its number whatever the depth.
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
                // The first separator of a page also stands for the page one level up, with only
                // the child number changed; an indirect key's chain was already marked when the
                // leaf separator was made.
                Separator sep = s;
                vb_put32(sep.bytes.data() + 4, n);
                up.push_back(sep);
            }
            std::vector<uint8_t> b(size, 0);
            memcpy(b.data(), s.bytes.data(), s.bytes.size());
            // Still true on a fresh page only if the separator is too big for any page.
            if (pg_free(page) < size + 4) fail("a separator does not fit");
            append_entry(dst, page, b.data(), size);
        }
        pg_set(page, PG_NEXT, 0);
        if (vbtree_write_page(dst, page, pageno, true) < 0) fail("a page cannot be written");
        // The next pass works on one separator per page just made: 1000 of the 24-byte separators
        // above fill 6 pages, whose 6 separators then fit in page 1.
        level = std::move(up);
    }
    fail("tree too deep");
}

