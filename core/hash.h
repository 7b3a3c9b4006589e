// hash.h - open hash tables of item pointers.
//
// Bucket counts are prime and at least 13.  A bucket is empty, holds one
// item directly, or holds an overflow array (room for 5, grows by 5,
// shrinks to fit at multiples of 5, dissolves at one item).  With
// automatic resizing on (the default), the table grows to 1.5 x its buckets
// when more than two thirds of them are used, and shrinks to 1.3 x the item
// count when a removal leaves fewer than a fifth used.  Items are
// non-null pointers owned by the caller.
#pragma once
#include <cstddef>
#include <cstdint>

// Bucket index below nbuckets.
typedef uint32_t (*HashFunc)(const void* item, uint32_t nbuckets, void* user);
// Non-zero when equal.
typedef int      (*HashEqual)(const void* stored, const void* probe, void* user);
typedef int      (*HashItemFn)(void* item, void* user);  // non-zero stops / refuses
typedef void*    (*HashCopy)(void* item, void* user);
typedef long     (*HashSize)(void* item, void* user);

struct HashBucket {
    void*    item;      // the direct item (overflow == null)
    void**   overflow;  // overflow array, or null
    uint32_t used;      // items in the overflow array
    uint32_t room;      // its capacity
};

enum { HASH_AUTO_RESIZE = 1 };

struct HashTable {
    uint32_t nbuckets;
    uint32_t used_buckets;
    uint32_t grow_at;       // nbuckets * 2/3
    uint32_t shrink_at;     // nbuckets * 0.2
    uint32_t count;         // items
    HashFunc hash;
    HashEqual equal;
    HashBucket* buckets;
    uint32_t flags;         // HASH_AUTO_RESIZE
};

HashTable* hash_create(uint32_t size_hint, HashFunc hash, HashEqual equal);
void*  hash_find(const HashTable* table, const void* probe, void* user);
int    hash_add(HashTable* table, void* item, void* user);           // -2 duplicate, -1 memory
int    hash_insert(HashTable* table, void* item, HashItemFn replace, void* user); // -3 refused
int    hash_remove(HashTable* table, const void* probe, HashItemFn callback, void* user);
int    hash_clear(HashTable* table, HashItemFn callback, void* user);
int    hash_destroy(HashTable* table, HashItemFn callback, void* user);
HashTable* hash_copy(const HashTable* table, HashCopy copy, HashItemFn free_fn, void* user);
long   hash_size(const HashTable* table, HashSize size, void* user);
int    hash_resize(HashTable* table, uint32_t nbuckets, void* user);
// Visits every item bucket by bucket (within a bucket in array order);
// a non-zero result stops and is returned.  The table must not change.
int    hash_walk(const HashTable* table, HashItemFn fn, void* user);

uint32_t hash_bytes(const void* data, size_t length, uint32_t modulus);
uint32_t hash_string(const char* s, uint32_t modulus);
