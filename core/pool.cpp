// pool.cpp - item pools: fixed-size items in blocks with usage counters.
//
// A slot is a link (owning block, next free slot) followed by the item;
// pool_free finds the block through the link.  Blocks with free slots
// stand at the front of the block list, full ones at the back.
#include "core/pool.h"
#include <cstring>
#include "kit/glx_mem.h"

// Hands out fixed-size items from larger blocks and takes them back without needing the pool as an
// argument. pool_alloc pops a slot from the first block with room, or adds a block when none has
// any. pool_free follows the link before the item to its block and pool, then pushes the slot
// back. Both move a block within the list when it becomes full or stops being full, and pool_free
// may release an empty block.
struct PoolSlot {
    ItemPoolBlock* block;
    PoolSlot* next_free;
};

// Sits at the start of its allocation, with the slots behind it. free_count is the length of
// free_list, and 0 marks a full block.
struct ItemPoolBlock {
    ItemPoolBlock* next;
    ItemPoolBlock* prev;
    ItemPool* pool;
    PoolSlot* free_list;
    uint32_t free_count;
};

static size_t round_up(size_t n) {
    // Rounds up to the strictest standard alignment, so items of any ordinary type fit. With an
    // alignment of 16, 20 becomes 32.
    return (n + alignof(max_align_t) - 1) & ~(alignof(max_align_t) - 1);
}
static size_t link_size() { return round_up(sizeof(PoolSlot)); }
static size_t slot_size(const ItemPool* p) { return link_size() + round_up(p->item_size); }
static size_t header_size() { return round_up(sizeof(ItemPoolBlock)); }
static PoolSlot* slot_at(ItemPoolBlock* b, const ItemPool* p, uint32_t i) {
    return (PoolSlot*)((char*)b + header_size() + slot_size(p) * i);
}
static void* item_of(PoolSlot* s) { return (char*)s + link_size(); }
// Exact reverse of item_of, valid only for pointers that pool_alloc returned.
static PoolSlot* slot_of(void* item) { return (PoolSlot*)((char*)item - link_size()); }

// Allocates only the descriptor; the first pool_alloc makes the first block.
ItemPool* pool_create(size_t item_size, uint32_t per_block) {
    if (item_size == 0 || per_block == 0) return nullptr;
    ItemPool* p = (ItemPool*)glx_MemTryAllocZeroed(sizeof(ItemPool));
    if (!p) return nullptr;
    p->item_size = item_size;
    p->per_block = per_block;
    return p;
}

static void list_unlink(ItemPool* p, ItemPoolBlock* b) {
    if (b->prev) b->prev->next = b->next; else p->first = b->next;
    if (b->next) b->next->prev = b->prev; else p->last = b->prev;
    b->next = b->prev = nullptr;
}
static void list_push_front(ItemPool* p, ItemPoolBlock* b) {
    b->prev = nullptr;
    b->next = p->first;
    if (p->first) p->first->prev = b; else p->last = b;
    p->first = b;
}
static void list_push_back(ItemPool* p, ItemPoolBlock* b) {
    b->next = nullptr;
    b->prev = p->last;
    if (p->last) p->last->next = b; else p->first = b;
    p->last = b;
}

void* pool_alloc(ItemPool* p) {
    if (!p) return nullptr;
    ItemPoolBlock* b = nullptr;
    if (p->items_free > 0) {
        // Full blocks stand at the back, so the first block already has room whenever items_free
        // is above 0.
        for (b = p->first; b && b->free_count == 0; b = b->next) {}
    }
    if (!b) {
        b = (ItemPoolBlock*)glx_MemTryAlloc(header_size() + slot_size(p) * p->per_block);
        if (!b) return nullptr;
        b->pool = p;
        b->free_list = nullptr;
        // Built from the last slot down, so slots are handed out in ascending address order.
        for (uint32_t i = p->per_block; i-- > 0;) {
            PoolSlot* s = slot_at(b, p, i);
            s->block = b;
            s->next_free = b->free_list;
            b->free_list = s;
        }
        b->free_count = p->per_block;
        list_push_front(p, b);
        p->block_count++;
        p->blocks_held++;
        p->blocks_allocated++;
        if (p->blocks_held > p->blocks_peak) p->blocks_peak = p->blocks_held;
        p->items_free += p->per_block;
    }
    PoolSlot* s = b->free_list;
    b->free_list = s->next_free;
    s->next_free = nullptr;
    b->free_count--;
    p->items_free--;
    if (b->free_count == 0) {
        list_unlink(p, b);
        list_push_back(p, b);
    }
    p->items_handed_out++;
    p->items_in_use++;
    if (p->items_in_use > p->items_peak) p->items_peak = p->items_in_use;
    return item_of(s);
}

void pool_free(void* item) {
    if (!item) return;
    PoolSlot* s = slot_of(item);
    ItemPoolBlock* b = s->block;
    ItemPool* p = b->pool;
    // Read before the count rises, since only a block that was full has to move to the front.
    bool was_full = b->free_count == 0;
    s->next_free = b->free_list;
    b->free_list = s;
    b->free_count++;
    p->items_free++;
    p->items_in_use--;
    p->items_given_back++;
    if (was_full) {
        list_unlink(p, b);
        list_push_front(p, b);
    }
    // Releases an empty block only if another block still has a free slot. With 4 per block, 4
    // free items keep it and 5 release it, so alternating calls at a block boundary do not
    // allocate each time.
    if (b->free_count == p->per_block && p->items_free > p->per_block) {
        list_unlink(p, b);
        p->block_count--;
        p->blocks_held--;
        p->blocks_released++;
        p->items_free -= p->per_block;
        glx_MemFree(b);
    }
}

// Frees items still in use along with their blocks, so no item may be used afterwards.
void pool_destroy(ItemPool* p) {
    if (!p) return;
    while (p->first) {
        ItemPoolBlock* b = p->first;
        list_unlink(p, b);
        glx_MemFree(b);
    }
    glx_MemFree(p);
}
