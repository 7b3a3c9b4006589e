// vbtree.cpp - the public operations of the B-tree page file: open and
// create, get, put, delete, the cursor, sync and close, and the helpers of
// vbtree_copy.cpp.  The file layout and the invariants are described in
// vbtree_int.h.
#include "resource/vbtree_int.h"
#include <algorithm>

using namespace vbt;

namespace vbt {
// ===========================================================================
// Public operations
// ===========================================================================
Vbtree* new_handle() { return new Vbtree{}; }

// Frees the handle only: nothing is flushed and the stream is not closed, so callers deal with
// both first. The failure paths of vbtree_open rely on this and close the stream themselves.
void destroy_handle(Vbtree* t) {
    if (t->pages) {
        // With VBTREE_INTERNAL set, the page buffers belong to someone else and only the map goes;
        // otherwise each buffer must have come from the glx allocator.
        if (!(t->flags & VBTREE_INTERNAL))
            for (auto& kv : *t->pages) glx_MemFree(kv.second);
        delete t->pages;
    }
    glx_PathDestroy(t->path);
    delete t;
}

}  // namespace vbt

// A null path gives an empty tree in memory, with no stream. For a file, the header is checked
// field by field before the handle takes the stream. Most bad files answer null; one still marked
// as not closed raises instead, so the caller can tell the cases apart. `user` is filled only when
// a file is opened successfully.
Vbtree* vbtree_open(const GlxPath* path, int mode, uint8_t user[VBTREE_USER_SIZE]) {
    // The access mode sits in the low four bits and is compared apart from the option bits above
    // them.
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
    // Usable only until t->stream is set: up to there the stream belongs to this function and
    // destroy_handle would leave it open. The close is guarded so that a second failure still ends
    // in a null answer.
    auto fail = [&]() -> Vbtree* {
        glx_Guard([&] { glx_FileStreamClose(s); });
        destroy_handle(t);
        return nullptr;
    };
    if (!ok || got < sizeof h) return fail();
    // The byte order word is read raw. If it matches only after swapping, the file was written
    // with the other byte order and every other header word must go through `word`.
    uint32_t bo = vb_get32(h + 36);
    if (bo == VBTREE_BYTE_ORDER) t->swapped = false;
    else if (vb_swap32(bo) == VBTREE_BYTE_ORDER) t->swapped = true;
    else return fail();
    auto word = [&](int off) { uint32_t v = vb_get32(h + off); return t->swapped ? vb_swap32(v) : v; };
    uint32_t pgsz = word(24), fhead = word(28), fl = word(32), feat = word(40);
    // This also protects the division by pgsz further down, since a zero page size is refused
    // here.
    if (pgsz < 512 || pgsz > VBTREE_MAX_PGSZ || pgsz % 4 != 0 || feat > 1) return fail();
    // The file was changed and never closed properly. Only a reader that passes
    // VBTREE_TOLERATE_UNCLEAN gets in; a writer is always refused.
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
    // Only whole pages count, and page 0 is the header, so npg is the number of the last page.
    // With 4096-byte pages, a 20480-byte file has q = 5 and npg = 4; a file shorter than one page
    // gives npg = 0. Page numbers must fit in 24 bits.
    uint64_t q = (uint64_t)size / pgsz;
    if (q > 0xFFFFFF) return fail();
    t->stream = s;
    t->path = glx_PathCopy(path);
    t->pgsz = pgsz;
    t->free_head = fhead;
    t->features = feat;
    t->npg = q == 0 ? 0 : (uint32_t)(q - 1);
    if (t->free_head > t->npg) t->free_head = 0;       // a damaged head is dropped, not followed
    // Whether the handle may write comes from `mode`, never from the file. The other masked bits
    // describe a running handle, so stored values of them mean nothing here.
    t->flags = (fl & ~(uint32_t)(VBTREE_WRITABLE | VBTREE_ICKY_STORED | VBTREE_SCANNABLE)) |
               VBTREE_HEADER_CURRENT | (writable ? VBTREE_WRITABLE : 0);
    memcpy(t->user, h, VBTREE_USER_SIZE);
    if (user) memcpy(user, h, VBTREE_USER_SIZE);
    t->cache = vbtree_cache_create(s, cache_pages(t), pgsz, t->swapped ? 1 : 0, after_read_cb, before_write_cb);
    return t;
}

// Writes a bare header and then goes through vbtree_open, so a new file passes the same checks as
// an old one. Answers a read-write handle, or null on failure.
Vbtree* vbtree_create(const GlxPath* path, int creation_mode, uint32_t pgsz,
                      const uint8_t user[VBTREE_USER_SIZE]) {
    if (!path || pgsz < 512 || pgsz > VBTREE_MAX_PGSZ) return nullptr;
    // A file that exists is written over; a new one is made with the
    // creation mode (its permission bits).
    GlxFileStream* s = glx_FileAccess(path, 0) ? glx_FileStreamQueryOpen(path, GLX_FILE_CREATE_RW)
                                               : glx_FileStreamQueryCreate(path, unsigned(creation_mode));
    if (!s) return nullptr;
    uint8_t h[VBTREE_HEADER_SIZE] = {};
    if (user) memcpy(h, user, VBTREE_USER_SIZE);
    // These offsets must agree with the ones vbtree_open reads. A free head of 0 means an empty
    // free list.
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

// Answers 1 when the key is found, 0 otherwise. The data pointer refers to the handle's own
// buffer, which the next get or cursor call overwrites, so copy the bytes to keep them.
int vbtree_get(Vbtree* t, const void* key, size_t klen, const uint8_t** data, size_t* dlen) {
    uint32_t i;
    uint32_t leaf = find_key(t, (const uint8_t*)key, klen, &i);
    t->path_stack.clear();
    // find_key gives a position even for a key that is absent, so the entry there must still be
    // compared.
    if (!leaf || !key_equal_at(t, leaf, i, (const uint8_t*)key, klen)) return 0;
    copy_out(t, leaf, i);
    if (data) *data = t->dbuf.data();
    if (dlen) *dlen = t->dbuf.size();
    return 1;
}

// Stores or replaces an entry and answers 0, or QXDR_ERR_IO on failure. A read-only handle also
// answers 0, with nothing stored. Each attempt searches from the root again, because a split moves
// entries and makes the old leaf and index useless.
int vbtree_put(Vbtree* t, const void* keyp, size_t klen, const void* datap, size_t dlen) {
    if (!(t->flags & VBTREE_WRITABLE)) return 0;
    const uint8_t* key = (const uint8_t*)keyp;
    const uint8_t* data = (const uint8_t*)datap;
    // Lengths are narrowed to 32 bits below; the limit keeps that lossless.
    if (klen > 0x7FFFFFFF || dlen > 0x7FFFFFFF) return QXDR_ERR_IO;
    for (int attempt = 0; attempt < 8; attempt++) {
        uint32_t i;
        uint32_t leaf = find_key(t, key, klen, &i);
        if (!leaf) return QXDR_ERR_IO;
        std::vector<uint32_t>& path = t->put_path;
        // split_page needs the way down from the root, so it is taken before the stack is cleared.
        path = t->path_stack;
        t->path_stack.clear();
        if (key_equal_at(t, leaf, i, key, klen)) {
            uint8_t* p = fetch_tree(t, leaf);
            Entry e = leaf_entry(t, p, i);
            // Data of a fifth of a page or more does not count as direct. With 4096-byte pages the
            // limit is 819: 818 bytes may be rewritten in place, 819 may not.
            uint32_t big = t->pgsz / 5;
            bool new_direct = !key_indirect(t, klen) && dlen < big;
            // Rewrite in place only when nothing lives in a chain: an old
            // chain would otherwise be lost.
            if (new_direct && !(e.eflags & (EF_KEY_INDIRECT | EF_DATA_INDIRECT)) &&
                e.sklen == klen && e.sdlen == dlen) {
                std::vector<uint8_t>& bytes = t->put_entry;
                if (!build_leaf_entry(t, key, (uint32_t)klen, data, (uint32_t)dlen, &bytes)) return QXDR_ERR_IO;
                // Building the entry may have moved the page, so the pointer and the decoded entry
                // are fetched anew before the copy.
                p = fetch_tree(t, leaf);
                e = leaf_entry(t, p, i);
                // A different size would run into a neighbouring entry or leave stale bytes.
                if (bytes.size() != e.hdr + e.sklen + e.sdlen) return QXDR_ERR_IO;
                memcpy(p + e.off, bytes.data(), bytes.size());
                mark_dirty(t, leaf);
                return 0;
            }
            // The following entry slides into slot i, so i is still the right place to insert. If
            // a split follows, the next attempt no longer finds the key and goes straight to
            // inserting.
            delete_leaf_entry(t, leaf, i);
        }
        uint8_t* p = fetch_tree(t, leaf);
        if (!p) return QXDR_ERR_IO;
        if (pg_free(p) >= entry_need(t, klen, dlen)) {
            std::vector<uint8_t>& bytes = t->put_entry;
            if (!build_leaf_entry(t, key, (uint32_t)klen, data, (uint32_t)dlen, &bytes)) return QXDR_ERR_IO;
            p = fetch_tree(t, leaf);
            // The entry is rounded up to four bytes and needs four more beside it: 30 bytes take
            // 32 + 4 = 36.
            if (pg_free(p) < round4((uint32_t)bytes.size()) + 4) {
                // The leaf changed under the chains: give them back and
                // start over.
                drop_entry_chains(t, bytes);
                continue;
            }
            // The cursor is adjusted while the page still has its old layout, before entries
            // shift.
            cursor_on_insert(t, leaf, i, key, klen);
            place_entry(t, p, i, bytes.data(), (uint32_t)bytes.size());
            mark_dirty(t, leaf);
            return 0;
        }
        if (!split_page(t, leaf, path)) return QXDR_ERR_IO;
    }
    return QXDR_ERR_IO;
}

// Removes every entry with this key, also when equal keys run on over several leaves. For leaves
// (a, b, b) and (b, c), deleting b starts at index 1, removes two entries, goes on to the next
// leaf at index 0, removes one more and stops at c. Answers 1 if anything was removed.
int vbtree_delete(Vbtree* t, const void* keyp, size_t klen) {
    if (!(t->flags & VBTREE_WRITABLE)) return 0;
    const uint8_t* key = (const uint8_t*)keyp;
    uint32_t i;
    uint32_t pgno = find_key(t, key, klen, &i);
    t->path_stack.clear();
    if (!pgno) return 0;
    int deleted = 0;
    // The step limit ends the walk even if damaged next links form a ring.
    for (uint32_t steps = 0; steps <= t->npg + 1; steps++) {
        uint8_t* p = fetch_tree(t, pgno);
        // i stays put, because each removal brings the next entry into the same slot.
        while (i < pg_count(p) && compare_entry(t, p, i, key, klen) == 0) {
            delete_leaf_entry(t, pgno, i);
            deleted++;
            p = fetch_tree(t, pgno);
        }
        // An entry left at i has another key, so no equal ones can follow it.
        if (i < pg_count(p)) break;
        uint32_t next = pg(p, PG_NEXT);
        if (!next) break;
        if (next > t->npg) VBTREE_CORRUPT("bad next page");
        pgno = next;
        i = 0;
    }
    return deleted ? 1 : 0;
}

namespace vbt {
// Moves to the first non-empty leaf from pgno along next (dir 1) or prev
// (dir -1); 0 when none.
static uint32_t skip_empty(Vbtree* t, uint32_t pgno, int dir) {
    // The step limit guards against a ring of empty leaves.
    for (uint32_t steps = 0; pgno && steps <= t->npg + 1; steps++) {
        uint8_t* p = fetch_tree(t, pgno);
        if (!pg_is_leaf(p)) VBTREE_CORRUPT("leaf chain reaches an internal page");
        if (pg_count(p) > 0) return pgno;
        pgno = dir > 0 ? pg(p, PG_NEXT) : pg(p, PG_PREV);
        if (pgno > t->npg) VBTREE_CORRUPT("bad sibling page");
    }
    return 0;
}

}  // namespace vbt

// Moves the cursor and answers 1 with pointers into the handle's buffers, valid until the next get
// or cursor call. At either end it answers 0 and sets the outputs to null and zero.
// VBTREE_SCANNABLE records that the cursor has a position; without it, NEXT acts as FIRST and PREV
// as LAST.
int vbtree_seq(Vbtree* t, const uint8_t** key, size_t* klen, const uint8_t** data, size_t* dlen,
               int op) {
    bool at_end = false;
    if ((op == VBTREE_NEXT || op == VBTREE_PREV) && !(t->flags & VBTREE_SCANNABLE))
        op = op == VBTREE_NEXT ? VBTREE_FIRST : VBTREE_LAST;
    switch (op) {
    case VBTREE_SEEK: {
        if (!key || !*key) return 0;
        // The key may point into the buffer an earlier call returned, so the search uses its own
        // copy.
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
        // The root is always page 1. The way down takes the first or last child at each level.
        uint32_t n = 1;
        for (int depth = 0;; depth++) {
            if (depth > MAX_DEPTH) VBTREE_CORRUPT("tree too deep");
            uint8_t* p = fetch_tree(t, n);
            if (!p) return 0;
            if (pg_is_leaf(p)) break;
            uint32_t c = pg_count(p);
            if (c == 0) VBTREE_CORRUPT("empty internal page");
            Entry e = internal_entry(t, p, op == VBTREE_FIRST ? 0 : c - 1);
            // Page 0 is the header and page 1 the root, so neither can be a child.
            if (e.child == 0 || e.child == 1 || e.child > t->npg) VBTREE_CORRUPT("bad child page");
            n = e.child;
        }
        // The outermost leaf may be empty after deletions; the search then goes inwards.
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
        // When the entry under the cursor was deleted, its successor already sits in the slot.
        // With a, b, c and b deleted, index 1 is c, and stepping on would skip it.
        if (t->cur_flags & CUR_DELETED) t->cur_flags &= ~CUR_DELETED;
        else t->cur_index++;
        if (t->cur_index >= pg_count(p)) {
            uint32_t nx = pg(p, PG_NEXT);
            if (nx > t->npg) VBTREE_CORRUPT("bad next page");
            uint32_t f = nx ? skip_empty(t, nx, 1) : 0;
            if (f) { t->cur_pgno = f; t->cur_index = 0; }
            else {
                // At the end the cursor goes back to the last entry: with three entries the index
                // goes from 2 to 3 and back to 2. A repeated NEXT ends again, and an entry
                // appended meanwhile is still found.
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
        // No special step is needed after a deletion, since the entry before the slot has not
        // moved.
        t->cur_flags &= ~CUR_DELETED;
        t->saved_key.clear();
        if (t->cur_index > 0 && t->cur_index <= pg_count(p)) t->cur_index--;
        else {
            uint32_t pv = pg(p, PG_PREV);
            if (pv > t->npg) VBTREE_CORRUPT("bad prev page");
            uint32_t f = pv ? skip_empty(t, pv, -1) : 0;
            // skip_empty returns only leaves with entries, so the subtraction cannot wrap.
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

void vbtree_walk(Vbtree* t, const void* from, size_t flen,
                 bool (*fn)(void* ctx, const uint8_t* key, size_t klen, const uint8_t* data, size_t dlen),
                 void* ctx) {
    // The walk borrows the handle's single cursor, so its state is saved and a scan the caller has
    // under way continues afterwards. The saved page and index are put back as they were, so fn
    // must not add or delete entries. The key and data buffers are not saved: pointers from an
    // earlier get or cursor call are overwritten.
    uint32_t pgno = t->cur_pgno, index = t->cur_index, scannable = t->flags & VBTREE_SCANNABLE;
    uint8_t cflags = t->cur_flags;
    std::vector<uint8_t> saved = t->saved_key;
    auto restore = [&] {
        t->cur_pgno = pgno;
        t->cur_index = index;
        t->cur_flags = cflags;
        t->saved_key = std::move(saved);
        // Only the scannable bit goes back; other flags changed during the walk keep their new
        // values.
        t->flags = (t->flags & ~(uint32_t)VBTREE_SCANNABLE) | scannable;
    };
    try {
        const uint8_t* key = (const uint8_t*)from;
        size_t kl = flen;
        const uint8_t* d;
        size_t dl;
        // Ends when fn answers false or the entries run out. A null `from` makes the seek answer
        // 0, so fn is never called.
        for (int more = vbtree_seq(t, &key, &kl, &d, &dl, VBTREE_SEEK); more && fn(ctx, key, kl, d, dl);)
            more = vbtree_seq(t, &key, &kl, &d, &dl, VBTREE_NEXT);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Does nothing for memory trees and read-only handles. A failure is raised, not returned.
void vbtree_sync(Vbtree* t) {
    if (t->pages || !t->stream || !(t->flags & VBTREE_WRITABLE)) return;
    bool ok = glx_Guard([&] {
        // Pages go out before the header, so the file is not marked clean while changed pages are
        // still unwritten.
        if (vbtree_cache_flush(t->cache) < 0) glx_Raise(&glx_ExAbandon, "vbtree: page write failed");
        t->flags &= ~(uint32_t)VBTREE_FILE_ICKY;
        write_header(t);
        // The next page write marks the file again, so that a crash after
        // a sync is still reported.
        t->flags &= ~(uint32_t)VBTREE_ICKY_STORED;
    });
    if (!ok) glx_Raise(&glx_ExAbandon, "vbtree: sync failed");
}

// The handle is gone afterwards even when QXDR_ERR_IO is returned, so it must not be closed again.
// Null is accepted.
int vbtree_close(Vbtree* t) {
    if (!t) return 0;
    int rc = 0;
    if (t->stream) {
        // The current page is still pinned in the cache and has to be let go before the cache is
        // destroyed.
        if (t->curpg) { vbtree_cache_unpin(t->cache, t->curno); t->curpg = nullptr; }
        if (t->flags & VBTREE_WRITABLE) {
            if (vbtree_cache_flush(t->cache) < 0) rc = QXDR_ERR_IO;
            t->flags &= ~(uint32_t)VBTREE_FILE_ICKY;
            // After a failed flush the header is not rewritten, so an unclean mark already in the
            // file stays for the next open to report.
            if (rc == 0 && !glx_Guard([&] { write_header(t); })) rc = QXDR_ERR_IO;
        }
        // The cache works on the stream and therefore goes first.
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
VbtreeCache* vbtree_page_cache(const Vbtree* t) { return t->cache; }
// Answers 0 when no page is held at the moment; vbtree_internal_cursor_page gives the number
// regardless.
uint32_t vbtree_current_page(const Vbtree* t) { return t->curpg ? t->curno : 0; }
uint32_t vbtree_flags(const Vbtree* t) { return t->flags; }
uint32_t vbtree_features(const Vbtree* t) { return t->features; }
bool vbtree_is_swapped(const Vbtree* t) { return t->swapped; }
bool vbtree_is_memory(const Vbtree* t) { return t->pages != nullptr; }
const uint8_t* vbtree_user_area(const Vbtree* t) { return t->user; }
void vbtree_set_user_area(Vbtree* t, const uint8_t user[VBTREE_USER_SIZE]) {
    memcpy(t->user, user, VBTREE_USER_SIZE);
    // The header in the file no longer matches the handle.
    t->flags &= ~(uint32_t)VBTREE_HEADER_CURRENT;
}
bool vbtree_was_unclean(const Vbtree* t) { return t->unclean; }
const char* vbtree_write_error(const Vbtree* t) { return vbtree_cache_error(t->cache); }

// ---- helpers for vbtree_copy.cpp ------------------------------------------
Vbtree* vbtree_internal_new_memory(uint32_t pgsz, uint32_t flags, uint32_t features, bool swapped,
                                   uint32_t free_head) {
    // The flags are taken as given, so the caller decides on VBTREE_WRITABLE and, through
    // VBTREE_INTERNAL, on who frees the pages. Pages are added one by one with
    // vbtree_internal_add_page.
    Vbtree* t = new_handle();
    t->pages = new std::unordered_map<uint32_t, uint8_t*>();
    t->pgsz = pgsz;
    t->flags = flags;
    t->features = features;
    t->swapped = swapped;
    t->free_head = free_head;
    return t;
}
// Stores the pointer without copying the page. Unless VBTREE_INTERNAL is set, destroy_handle will
// free it.
void vbtree_internal_add_page(Vbtree* t, uint32_t n, uint8_t* page) {
    (*t->pages)[n] = page;
    // npg is the highest page number, not a count: adding pages 1, 2 and 5 gives 5.
    if (n > t->npg) t->npg = n;
}
uint32_t vbtree_internal_free_head(const Vbtree* t) { return t->free_head; }
// The free head is part of the file header, so the stored header is now out of date.
void vbtree_internal_set_free_head(Vbtree* t, uint32_t h) { t->free_head = h; t->flags &= ~(uint32_t)VBTREE_HEADER_CURRENT; }
void vbtree_internal_set_features(Vbtree* t, uint32_t f) { t->features = f; }
// Replaces the whole flag word, so bits to be kept must be read with vbtree_flags and passed back
// in.
void vbtree_internal_set_flags(Vbtree* t, uint32_t f) { t->flags = f; }
uint32_t vbtree_internal_cursor_page(const Vbtree* t) { return t->curno; }

