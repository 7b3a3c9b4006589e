// glx_mem.cpp - the kit allocator and fixed-size item pools.
#include "kit/glx_mem.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#include "kit/glx_except.h"

namespace {
// Wraps the C heap with a failure hook for tests and builds fixed-size pools on top of it. The Try
// allocators consult the hook before they touch the heap, and the raising forms call them and turn
// null into an exception. A pool chains its blocks for release and threads free items through
// their own first word, so taking pops and giving pushes. Pool blocks come from the same Try
// allocator, so the hook reaches them too. Pools hold no lock, so threads that share one must take
// turns.
std::atomic<long> g_fail_countdown{0};

// True when the test hook says this allocation must fail.
bool injected_failure() {
    // A plain load keeps the unarmed case cheap. Armed with 2, the first call sees fetch_sub
    // return 2 and passes; the second sees 1 and fails, leaving 0, which is off again.
    long n = g_fail_countdown.load(std::memory_order_relaxed);
    if (n <= 0) return false;
    if (g_fail_countdown.fetch_sub(1) == 1) return true;
    return false;
}
}  // namespace

void glx_MemFailAfter(long countdown) { g_fail_countdown.store(countdown < 0 ? 0 : countdown); }

long glx_MemFailPending() { return g_fail_countdown.load(); }

// Zero bytes are requested as one, because malloc(0) may return null and would look like a
// failure.
void* glx_MemTryAlloc(size_t size) { return injected_failure() ? nullptr : std::malloc(size ? size : 1); }

void* glx_MemTryAllocZeroed(size_t size) {
    return injected_failure() ? nullptr : std::calloc(1, size ? size : 1);
}

void* glx_MemTryRealloc(void* ptr, size_t size) {
    // An injected failure returns before realloc runs, so the old block is still valid. Size 0
    // becomes 1 because realloc to 0 may free the block.
    return injected_failure() ? nullptr : std::realloc(ptr, size ? size : 1);
}

void* glx_MemTryAllocLarge(size_t size, size_t* granted, int zeroed) {
    if (size < GLX_MEM_LARGE) {
        void* p = zeroed ? glx_MemTryAllocZeroed(size) : glx_MemTryAlloc(size);
        if (p && granted) *granted = size;
        return p;
    }
    if (injected_failure()) return nullptr;
    // The rounding below adds almost a page; without this test a huge size would wrap to a small
    // block.
    if (size > SIZE_MAX - GLX_MEM_LARGE_PAGE) return nullptr;
    // Rounds up to whole pages: 3 MB becomes 4 MB.
    const size_t n = (size + GLX_MEM_LARGE_PAGE - 1) / GLX_MEM_LARGE_PAGE * GLX_MEM_LARGE_PAGE;
    void* p = nullptr;
    if (posix_memalign(&p, GLX_MEM_LARGE_PAGE, n) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    // Advice only: a host without large pages (or with them switched off)
    // refuses it, and the block then takes ordinary pages.
    (void)madvise(p, n, MADV_HUGEPAGE);
#endif
    // Cleared after the advice, so that the clearing itself faults the
    // block in large pages.
    if (zeroed) std::memset(p, 0, n);
    if (granted) *granted = n;
    return p;
}

void* glx_MemAlloc(size_t size) {
    void* p = glx_MemTryAlloc(size);
    if (!p) glx_Raise(&glx_ExAlloc, "out of memory allocating %zu bytes", size);
    return p;
}

void* glx_MemAllocZeroed(size_t size) {
    void* p = glx_MemTryAllocZeroed(size);
    if (!p) glx_Raise(&glx_ExAlloc, "out of memory allocating %zu bytes", size);
    return p;
}

void* glx_MemRealloc(void* ptr, size_t size) {
    void* p = glx_MemTryRealloc(ptr, size);
    if (!p) glx_Raise(&glx_ExRealloc, "out of memory reallocating to %zu bytes", size);
    return p;
}

void glx_MemFree(void* ptr) { std::free(ptr); }

char* glx_MemTryStrdup(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s) + 1;
    char* p = static_cast<char*>(glx_MemTryAlloc(n));
    if (p) std::memcpy(p, s, n);
    return p;
}

char* glx_MemStrdup(const char* s) {
    // With null input gone here, a null copy below can only mean that memory ran out.
    if (!s) return nullptr;
    char* p = glx_MemTryStrdup(s);
    if (!p) glx_Raise(&glx_ExAlloc, "out of memory allocating %zu bytes", std::strlen(s) + 1);
    return p;
}

// ---- pools -----------------------------------------------------------------

struct GlxPoolBlock {
    GlxPoolBlock* next;
    // items follow, aligned to max_align_t
};

static size_t block_header() {
    size_t a = alignof(std::max_align_t);
    // Rounds the header up so that the first item is fully aligned: an 8-byte pointer with 16-byte
    // alignment gives 16.
    return (sizeof(GlxPoolBlock) + a - 1) / a * a;
}

void glx_PoolInit(GlxPool* pool, size_t item_size, size_t per_block) {
    size_t a = alignof(void*);
    // A free item stores the list link in its first word, so it must be able to hold a pointer.
    // With 8-byte pointers, size 3 becomes 8 and size 10 becomes 16.
    if (item_size < sizeof(void*)) item_size = sizeof(void*);
    pool->item_size = (item_size + a - 1) / a * a;
    pool->per_block = per_block ? per_block : 64;
    pool->free_list = nullptr;
    pool->blocks = nullptr;
    pool->taken = 0;
}

GlxPool* glx_PoolTryCreate(size_t item_size, size_t per_block) {
    GlxPool* pool = static_cast<GlxPool*>(glx_MemTryAlloc(sizeof(GlxPool)));
    if (pool) glx_PoolInit(pool, item_size, per_block);
    return pool;
}

GlxPool* glx_PoolCreate(size_t item_size, size_t per_block) {
    GlxPool* pool = glx_PoolTryCreate(item_size, per_block);
    if (!pool) glx_Raise(&glx_ExAlloc, "out of memory allocating %zu bytes", sizeof(GlxPool));
    return pool;
}

// False when the block could not be had (the pool is unchanged).
static bool pool_add_block(GlxPool* pool, size_t items) {
    char* raw = static_cast<char*>(glx_MemTryAlloc(block_header() + items * pool->item_size));
    if (!raw) return false;
    GlxPoolBlock* block = reinterpret_cast<GlxPoolBlock*>(raw);
    block->next = pool->blocks;
    pool->blocks = block;
    char* first = raw + block_header();
    // Thread the new items onto the free list, lowest address first.
    for (size_t i = items; i-- > 0;) {
        void* item = first + i * pool->item_size;
        *static_cast<void**>(item) = pool->free_list;
        pool->free_list = item;
    }
    return true;
}

void* glx_PoolTryTake(GlxPool* pool) {
    // A new block is added only when no free item is left; if that fails, the pool and its count
    // stay as they were.
    if (!pool->free_list && !pool_add_block(pool, pool->per_block)) return nullptr;
    void* item = pool->free_list;
    pool->free_list = *static_cast<void**>(item);
    pool->taken++;
    return item;
}

void* glx_PoolTake(GlxPool* pool) {
    void* item = glx_PoolTryTake(pool);
    if (!item)
        glx_Raise(&glx_ExAlloc, "out of memory allocating %zu bytes",
                  block_header() + pool->per_block * pool->item_size);
    return item;
}

void* glx_PoolTakeZeroed(GlxPool* pool) {
    void* item = glx_PoolTake(pool);
    // Clears the rounded item size, which also wipes the free-list link left in the first word.
    std::memset(item, 0, pool->item_size);
    return item;
}

// The item must come from this pool and not be on the free list already, since a second give would
// make the list loop. Its first word is overwritten at once.
void glx_PoolGive(GlxPool* pool, void* item) {
    if (!item) return;
    *static_cast<void**>(item) = pool->free_list;
    pool->free_list = item;
    if (pool->taken) pool->taken--;
}

void glx_PoolGrow(GlxPool* pool, size_t items) {
    if (items && !pool_add_block(pool, items))
        glx_Raise(&glx_ExAlloc, "out of memory allocating %zu bytes", block_header() + items * pool->item_size);
}

void glx_PoolRelease(GlxPool* pool) {
    GlxPoolBlock* b = pool->blocks;
    while (b) {
        // The link lives inside the block, so it is read before the block is freed.
        GlxPoolBlock* next = b->next;
        glx_MemFree(b);
        b = next;
    }
    // Items still handed out are now invalid. The item size and block size stay, so the pool can
    // be used again.
    pool->blocks = nullptr;
    pool->free_list = nullptr;
    pool->taken = 0;
}

void glx_PoolDestroy(GlxPool* pool) {
    if (!pool) return;
    glx_PoolRelease(pool);
    glx_MemFree(pool);
}
