// lru.h - bounded least-recently-used caches.
//
// Both variants combine a HashTable (capacity / 2 buckets, so at least 13)
// with an Ll2List ordered by recency, newest at the head.  LruCache lets
// the caller choose which old entry may be evicted; LruCache2 makes
// missing items on demand and discards evicted ones itself.
#pragma once
#include <cstdint>
#include "core/hash.h"
#include "core/ll2.h"

typedef int   (*LruItemFn)(void* item, void* user);     // selector, discard, callbacks
typedef void* (*LruMake)(const void* key, void* user);
typedef void  (*LruDiscard)(void* item, void* user);
typedef long  (*LruSize)(void* item, void* user);

struct LruCache {
    uint32_t capacity;      // 0: disabled, no table or list
    uint32_t count;
    HashFunc hash;
    HashEqual equal;
    HashTable* table;       // of Ll2Node*
    Ll2List* list;          // items, newest first
};

LruCache* lru_create(uint32_t capacity, HashFunc hash, HashEqual equal);
void  lru_destroy(LruCache* cache, LruItemFn callback, void* user);  // null is fine
int   lru_contains(LruCache* cache, const void* item, void* user);
// 1 when an equal item is held (no change), 0 added, -1 disabled / no
// victim accepted / no memory.
int   lru_insert(LruCache* cache, void* item, LruItemFn selector, LruItemFn discard, void* user);
void* lru_find(LruCache* cache, const void* probe, void* user);
int   lru_remove(LruCache* cache, const void* probe, LruItemFn callback, void* user);

struct LruCache2 {
    uint32_t capacity;
    uint32_t count;
    LruMake make;
    LruDiscard discard;     // may be null
    HashFunc hash;
    HashEqual equal;
    HashTable* table;       // of Ll2Node*
    Ll2List* list;
    void* user;             // passed to every callback; null as created
};

LruCache2* lru2_create(uint32_t capacity, LruMake make, LruDiscard discard,
                       HashFunc hash, HashEqual equal);
void* lru2_get(LruCache2* cache, const void* key);
void* lru2_find(LruCache2* cache, const void* key);
int   lru2_insert(LruCache2* cache, void* item);       // -1: item discarded
int   lru2_remove(LruCache2* cache, const void* key);  // -1 absent
void  lru2_apply(LruCache2* cache, void (*fn)(LruCache2* cache, void* item, void* arg), void* arg);
// Calls the callback (when given; pass the discard function to release
// the items) on every item newest first, then frees the cache.
void  lru2_destroy(LruCache2* cache, LruDiscard callback);
long  lru2_size(LruCache2* cache, LruSize size);
