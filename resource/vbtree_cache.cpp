// vbtree_cache.cpp - the page cache of a disk page file.
//
// A fixed number of page-size buffers in least-recently-used order, found
// by page number, written back only when a buffer is reused, flushed or
// the cache is destroyed.  The page file pins the buffer of its current
// page and unpins it when another page becomes current; only unpinned
// buffers are reused.  When every buffer is pinned the capacity grows by
// one.  Buffers always hold host-order pages: the page file's two
// callbacks convert after every read and around every write.  Buffers are
// found through a table indexed by page number (page numbers are dense).
#include "resource/vbtree.h"
#include "core/status.h"
#include <algorithm>
#include <string>
#include <vector>

namespace {
// NODE_CHECKED: the page was checked as a tree page since it was read; it
// is dropped whenever the buffer is reused or made afresh.
enum { NODE_DIRTY = 0x01, NODE_UNPINNED = 0x02, NODE_CHECKED = 0x04 };

struct CacheNode {
    uint8_t* page;
    uint32_t pgno;
    uint8_t flags;
    CacheNode* prev;   // towards the most recently used end
    CacheNode* next;   // towards the least recently used end
};
}  // namespace

struct VbtreeCache {
    GlxFileStream* stream;
    uint32_t capacity;
    uint32_t pgsz;
    uint32_t count;
    int byte_order;
    VbtreeConvert after_read;
    VbtreeConvert before_write;
    CacheNode* mru;
    CacheNode* lru;
    std::vector<CacheNode*> index;   // by page number; null when not held
    std::string error;   // why the last write failed ("" when none did)
};

static CacheNode* find_node(const VbtreeCache* c, uint32_t n) {
    return n < c->index.size() ? c->index[n] : nullptr;
}

static void set_node(VbtreeCache* c, uint32_t n, CacheNode* node) {
    if (n >= c->index.size()) {
        if (!node) return;
        c->index.resize(std::max<size_t>((size_t)n + 1, c->index.size() * 2), nullptr);
    }
    c->index[n] = node;
}

static void unlink_node(VbtreeCache* c, CacheNode* n) {
    if (n->prev) n->prev->next = n->next; else c->mru = n->next;
    if (n->next) n->next->prev = n->prev; else c->lru = n->prev;
    n->prev = n->next = nullptr;
}

static void push_mru(VbtreeCache* c, CacheNode* n) {
    n->prev = nullptr;
    n->next = c->mru;
    if (c->mru) c->mru->prev = n;
    c->mru = n;
    if (!c->lru) c->lru = n;
}

// Writes one buffer at its page's place; false when the write fails.
static bool write_node(VbtreeCache* c, CacheNode* n) {
    bool ok = true;
    c->before_write(n->page, c->pgsz, c->byte_order);
    GlxException caught(&glx_ExException, "");
    ok = glx_Guard([&] {
        glx_FileStreamSeek(c->stream, (int64_t)n->pgno * c->pgsz, GLX_SEEK_SET);
        glx_FileStreamWrite(c->stream, n->page, c->pgsz);
    }, &caught);
    c->after_read(n->page, c->pgsz, c->byte_order);
    if (ok) n->flags &= ~NODE_DIRTY;
    else c->error = caught.message();
    return ok;
}

VbtreeCache* vbtree_cache_create(GlxFileStream* stream, uint32_t capacity, uint32_t pgsz,
                                 int byte_order, VbtreeConvert after_read,
                                 VbtreeConvert before_write) {
    if (!stream || capacity == 0 || !after_read || !before_write)
        GLX_RAISE(&glx_ExArg, "vbtree_cache_create: bad arguments");
    auto* c = new VbtreeCache{};
    c->stream = stream;
    c->capacity = capacity;
    c->pgsz = pgsz;
    c->byte_order = byte_order;
    c->after_read = after_read;
    c->before_write = before_write;
    return c;
}

// A buffer for page n, pinned; raises when a changed buffer cannot be
// written for reuse.
static CacheNode* obtain(VbtreeCache* c, uint32_t n) {
    for (;;) {
        if (c->count < c->capacity) {
            auto* node = new CacheNode{};
            node->page = (uint8_t*)glx_MemAllocZeroed(c->pgsz);
            node->pgno = n;
            push_mru(c, node);
            set_node(c, n, node);
            c->count++;
            return node;
        }
        for (CacheNode* node = c->lru; node; node = node->prev) {
            if (!(node->flags & NODE_UNPINNED)) continue;
            // A changed page that cannot be written keeps its buffer (it
            // is still changed) and the failure is the device's, raised
            // as such: no page is handed on in its place.
            if ((node->flags & NODE_DIRTY) && !write_node(c, node))
                glx_Raise(&glx_ExBTreeManager, "Cannot write resource file: %s", c->error.c_str());
            set_node(c, node->pgno, nullptr);
            node->pgno = n;
            node->flags = 0;
            unlink_node(c, node);
            push_mru(c, node);
            set_node(c, n, node);
            return node;
        }
        c->capacity++;   // every buffer pinned: one more
    }
}

uint8_t* vbtree_cache_get(VbtreeCache* c, uint32_t n, uint32_t* count_read) {
    if (CacheNode* node = find_node(c, n)) {
        node->flags &= ~NODE_UNPINNED;
        if (c->mru != node) {
            unlink_node(c, node);
            push_mru(c, node);
        }
        if (count_read) *count_read = c->pgsz;
        return node->page;
    }
    CacheNode* node = obtain(c, n);
    if (!node) return nullptr;
    size_t got = 0;
    GlxException caught(&glx_ExException, "");
    bool ok = glx_Guard([&] {
        glx_FileStreamSeek(c->stream, (int64_t)n * c->pgsz, GLX_SEEK_SET);
        got = glx_FileStreamRead(c->stream, node->page, c->pgsz);
    }, &caught);
    if (!ok) {
        // The device failed (not the end of the file): the page is not
        // there to be used, and an empty page in its place would hide its
        // entries and be written over them.  The buffer goes back unused.
        set_node(c, n, nullptr);
        node->pgno = UINT32_MAX;
        node->flags = NODE_UNPINNED;
        glx_Raise(&glx_ExBTreeManager, "Cannot read resource file: %s", caught.message().c_str());
    }
    if (got != c->pgsz) {
        // Past the end of the file (a page not yet written, or the short
        // tail of a file cut in the middle of a page): the caller makes
        // the page afresh.
        __builtin_memset(node->page, 0, c->pgsz);
        if (count_read) *count_read = 0;
        return node->page;
    }
    c->after_read(node->page, c->pgsz, c->byte_order);
    if (count_read) *count_read = c->pgsz;
    return node->page;
}

uint8_t* vbtree_cache_new(VbtreeCache* c, uint32_t n, uint32_t* count_read) {
    CacheNode* node = find_node(c, n);
    if (node) {
        node->flags &= ~NODE_UNPINNED;
        unlink_node(c, node);
        push_mru(c, node);
    } else {
        node = obtain(c, n);
        if (!node) return nullptr;
    }
    node->flags &= ~NODE_CHECKED;
    __builtin_memset(node->page, 0, c->pgsz);
    if (count_read) *count_read = 0;
    return node->page;
}

bool vbtree_cache_checked(const VbtreeCache* c, uint32_t n) {
    CacheNode* node = find_node(c, n);
    return node && (node->flags & NODE_CHECKED);
}

void vbtree_cache_set_checked(VbtreeCache* c, uint32_t n) {
    if (CacheNode* node = find_node(c, n)) node->flags |= NODE_CHECKED;
}

int vbtree_cache_mark_dirty(VbtreeCache* c, uint32_t n) {
    CacheNode* node = find_node(c, n);
    if (!node) return QXDR_ERR_IO;
    node->flags |= NODE_DIRTY;
    return 0;
}

int vbtree_cache_unpin(VbtreeCache* c, uint32_t n) {
    CacheNode* node = find_node(c, n);
    if (!node) return QXDR_ERR_IO;
    node->flags |= NODE_UNPINNED;
    return 0;
}

int vbtree_cache_flush(VbtreeCache* c) {
    for (CacheNode* node = c->mru; node; node = node->next)
        if ((node->flags & NODE_DIRTY) && !write_node(c, node)) return QXDR_ERR_IO;
    return 0;
}

void vbtree_cache_destroy(VbtreeCache* c) {
    if (!c) return;
    CacheNode* node = c->mru;
    while (node) {
        CacheNode* next = node->next;
        glx_MemFree(node->page);
        delete node;
        node = next;
    }
    delete c;
}

uint32_t vbtree_cache_capacity(const VbtreeCache* c) { return c->capacity; }
const char* vbtree_cache_error(const VbtreeCache* c) { return c ? c->error.c_str() : ""; }
void vbtree_cache_reserve(VbtreeCache* c, uint32_t capacity) {
    if (c && capacity > c->capacity) c->capacity = capacity;
}
uint32_t vbtree_cache_buffers(const VbtreeCache* c) { return c->count; }
bool vbtree_cache_holds(const VbtreeCache* c, uint32_t n) { return find_node(c, n) != nullptr; }
