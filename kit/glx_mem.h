// glx_mem.h - the kit's memory: allocate, allocate zeroed, reallocate,
// free, and fixed-size item pools.
//
// A failed allocation raises the kit exception "Alloc" (or "Realloc") and
// never returns null; the Try forms raise nothing and return null instead
// (a failed glx_MemTryRealloc leaves the old block as it was).  The layers
// that return statuses allocate only through the Try forms.  glx_MemFree
// accepts null.  For tests, a fault hook
// can make the n-th following allocation fail.
#pragma once
#include <cstddef>

void* glx_MemAlloc(size_t size);
void* glx_MemAllocZeroed(size_t size);
void* glx_MemRealloc(void* ptr, size_t size);
void  glx_MemFree(void* ptr);
char* glx_MemStrdup(const char* s);   // native copy on the kit allocator

void* glx_MemTryAlloc(size_t size);
void* glx_MemTryAllocZeroed(size_t size);
void* glx_MemTryRealloc(void* ptr, size_t size);
char* glx_MemTryStrdup(const char* s);   // null for null or when memory runs out

// Large blocks that are filled soon after they are made (write blocks,
// address tables of a big stream).  From GLX_MEM_LARGE bytes up, the block
// is rounded up to whole 2 MB host pages, placed on their bounds and
// offered to the host for large pages, so that filling it costs a fault a
// large page instead of one every 4 KB (a fault costs microseconds, many
// times the bytes' own writing).  Smaller blocks are plain allocations.
// `granted` (when not null) receives the usable size, at least `size`.
// zeroed: the block is cleared.  Free with glx_MemFree; null on failure.
enum : size_t { GLX_MEM_LARGE = size_t(1) << 20, GLX_MEM_LARGE_PAGE = size_t(2) << 20 };
void* glx_MemTryAllocLarge(size_t size, size_t* granted, int zeroed);

// Test hook: the allocation `countdown` calls from now fails (1 = the next
// one); 0 switches failures off.
void glx_MemFailAfter(long countdown);
// Allocations still to come before the set failure; 0 when none is set or
// it has happened.
long glx_MemFailPending();

// Fixed-size item pools.  Items come in blocks of `per_block` items; a
// given item returns to the pool's free list.  A pool record may be a
// member of a larger record (glx_PoolInit) or made on the heap
// (glx_PoolCreate).
struct GlxPoolBlock;
struct GlxPool {
    size_t item_size;        // rounded up to pointer alignment
    size_t per_block;
    void* free_list;         // singly linked through the first word
    GlxPoolBlock* blocks;    // every block, for destruction
    size_t taken;            // items handed out and not given back
};

void     glx_PoolInit(GlxPool* pool, size_t item_size, size_t per_block);
GlxPool* glx_PoolCreate(size_t item_size, size_t per_block);
void*    glx_PoolTake(GlxPool* pool);            // uninitialised item
// The same without raising: null when memory runs out.
GlxPool* glx_PoolTryCreate(size_t item_size, size_t per_block);
void*    glx_PoolTryTake(GlxPool* pool);
void*    glx_PoolTakeZeroed(GlxPool* pool);
void     glx_PoolGive(GlxPool* pool, void* item);
void     glx_PoolGrow(GlxPool* pool, size_t items); // preallocate
void     glx_PoolRelease(GlxPool* pool);           // free blocks (init'd pools)
void     glx_PoolDestroy(GlxPool* pool);           // release and free (created pools)
