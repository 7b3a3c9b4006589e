// pool.h - pools of fixed-size items allocated in blocks, with usage
// counters.  Blocks with free slots stand at the front of the block list,
// full blocks at the back; a block that becomes entirely free is released
// when the pool then holds more free items than one block.
#pragma once
#include <cstddef>
#include <cstdint>

struct ItemPoolBlock;

struct ItemPool {
    ItemPoolBlock* first;        // blocks with free slots first
    ItemPoolBlock* last;
    uint32_t block_count;        // blocks in the list
    size_t   item_size;
    uint32_t per_block;
    // block counters
    uint32_t blocks_held, blocks_allocated, blocks_released, blocks_peak;
    // item counters
    uint32_t items_in_use, items_handed_out, items_given_back, items_peak, items_free;
};

ItemPool* pool_create(size_t item_size, uint32_t per_block);   // null when either is 0
void*     pool_alloc(ItemPool* pool);                            // null when no memory
void      pool_free(void* item);                                 // null is fine
void      pool_destroy(ItemPool* pool);                          // releases every block
