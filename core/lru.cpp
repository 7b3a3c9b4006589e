// lru.cpp - bounded LRU caches: a HashTable of list nodes for lookup and an
// Ll2List ordered by recency (newest at the head).
//
// Invariant: every node of the list is in the table and count equals the
// list's count.
#include "core/lru.h"
#include "kit/glx_mem.h"

namespace {
// The table holds Ll2Node*; its callbacks reach the cache's item callbacks
// through this context, passed as the table's user value.
struct Ctx {
    // The table passes nodes, but hash and equal expect items. Each operation builds this context
    // on its stack with its own user value.
    HashFunc hash;
    HashEqual equal;
    void* user;
};
uint32_t node_hash(const void* item, uint32_t n, void* u) {
    Ctx* c = (Ctx*)u;
    return c->hash(((const Ll2Node*)item)->data, n, c->user);
}
int node_equal(const void* stored, const void* probe, void* u) {
    Ctx* c = (Ctx*)u;
    return c->equal(((const Ll2Node*)stored)->data, ((const Ll2Node*)probe)->data, c->user);
}
Ll2Node* find_node(HashTable* t, Ctx* c, const void* item) {
    // The table's callbacks read only the data of a node, so a temporary node around the item is
    // enough for a lookup.
    Ll2Node probe{nullptr, nullptr, const_cast<void*>(item)};
    return (Ll2Node*)hash_find(t, &probe, c);
}
// Reuses the node, so it needs no memory and the table's pointer to it stays valid.
void move_to_front(Ll2List* list, Ll2Node* n) {
    if (list->head == n) return;
    void* data = n->data;
    // Unlink and relink the same node before the head.
    if (n->prev) n->prev->next = n->next;
    // No null case for prev is needed above since n is not the head, but n may be the tail.
    if (n->next) n->next->prev = n->prev; else list->tail = n->prev;
    n->prev = nullptr;
    n->next = list->head;
    list->head->prev = n;
    list->head = n;
    n->data = data;
}
}  // namespace

LruCache* lru_create(uint32_t capacity, HashFunc hash, HashEqual equal) {
    LruCache* c = (LruCache*)glx_MemTryAllocZeroed(sizeof(LruCache));
    if (!c) return nullptr;
    c->capacity = capacity;
    c->hash = hash;
    c->equal = equal;
    // A disabled cache has neither table nor list; the other functions recognise it by the null
    // table.
    if (capacity == 0) return c;
    // Capacity 100 asks for 50 buckets; capacity 1 would give 0, so 13 is used.
    c->table = hash_create(capacity / 2 ? capacity / 2 : 13, node_hash, node_equal);
    c->list = ll2_create();
    if (!c->table || !c->list) {
        hash_destroy(c->table, nullptr, nullptr);
        ll2_destroy(c->list, nullptr, nullptr);
        glx_MemFree(c);
        return nullptr;
    }
    return c;
}

void lru_destroy(LruCache* c, LruItemFn callback, void* user) {
    if (!c) return;
    if (c->list) ll2_destroy(c->list, callback, user);
    hash_destroy(c->table, nullptr, nullptr);
    glx_MemFree(c);
}

// Leaves the recency order alone, unlike lru_find.
int lru_contains(LruCache* c, const void* item, void* user) {
    if (!c || !c->table) return 0;
    Ctx ctx{c->hash, c->equal, user};
    return find_node(c->table, &ctx, item) ? 1 : 0;
}

// When full, walks from the oldest item towards the newest and reuses the node of the first one
// the selector accepts; a null selector accepts the oldest. On -1 the cache does not hold the new
// item, which stays with the caller.
int lru_insert(LruCache* c, void* item, LruItemFn selector, LruItemFn discard, void* user) {
    if (!c || !c->table) return -1;
    Ctx ctx{c->hash, c->equal, user};
    if (find_node(c->table, &ctx, item)) return 1;
    Ll2Node* node;
    if (c->count < c->capacity) {
        node = ll2_insert(c->list, nullptr, item);
        if (!node) return -1;
        c->count++;
    } else {
        node = nullptr;
        for (Ll2Node* n = c->list->tail; n; n = n->prev) {
            if (!selector || selector(n->data, user)) {
                node = n;
                break;
            }
        }
        if (!node) return -1;
        // Must come before the data changes, because the table hashes the node through its current
        // item.
        hash_remove(c->table, node, nullptr, &ctx);
        if (discard) discard(node->data, user);
        node->data = item;
        move_to_front(c->list, node);
    }
    if (hash_add(c->table, node, &ctx) != 0) {
        // The node is in the list but not in the table, so it is taken out again to keep both in
        // step.
        ll2_remove(c->list, node, nullptr, nullptr);
        c->count--;
        return -1;
    }
    return 0;
}

// A hit becomes the newest item, which puts off its eviction.
void* lru_find(LruCache* c, const void* probe, void* user) {
    if (!c || !c->table) return nullptr;
    Ctx ctx{c->hash, c->equal, user};
    Ll2Node* n = find_node(c->table, &ctx, probe);
    if (!n) return nullptr;
    move_to_front(c->list, n);
    return n->data;
}

int lru_remove(LruCache* c, const void* probe, LruItemFn callback, void* user) {
    if (!c || !c->table) return -1;
    Ctx ctx{c->hash, c->equal, user};
    Ll2Node* n = find_node(c->table, &ctx, probe);
    if (!n) return -1;
    // Table first: ll2_remove gives the node back to the pool, and the table still needs its data
    // to find the entry.
    hash_remove(c->table, n, nullptr, &ctx);
    void* item = n->data;
    ll2_remove(c->list, n, nullptr, nullptr);
    c->count--;
    // Runs last, when the cache no longer refers to the item, so the callback may free it.
    if (callback) callback(item, user);
    return 0;
}

// ---- LruCache2 ------------------------------------------------------------------

LruCache2* lru2_create(uint32_t capacity, LruMake make, LruDiscard discard,
                       HashFunc hash, HashEqual equal) {
    LruCache2* c = (LruCache2*)glx_MemTryAllocZeroed(sizeof(LruCache2));
    if (!c) return nullptr;
    c->capacity = capacity;
    c->make = make;
    c->discard = discard;
    c->hash = hash;
    c->equal = equal;
    c->table = hash_create(capacity / 2 ? capacity / 2 : 13, node_hash, node_equal);
    c->list = ll2_create();
    if (!c->table || !c->list) {
        hash_destroy(c->table, nullptr, nullptr);
        ll2_destroy(c->list, nullptr, nullptr);
        glx_MemFree(c);
        return nullptr;
    }
    return c;
}

// The item leaves table, list and count before discard sees it. An empty cache is left as it is.
static void evict_oldest(LruCache2* c) {
    Ll2Node* n = c->list->tail;
    if (!n) return;
    Ctx ctx{c->hash, c->equal, c->user};
    hash_remove(c->table, n, nullptr, &ctx);
    void* item = n->data;
    ll2_remove(c->list, n, nullptr, nullptr);
    c->count--;
    if (c->discard) c->discard(item, c->user);
}

void* lru2_find(LruCache2* c, const void* key) {
    if (!c) return nullptr;
    Ctx ctx{c->hash, c->equal, c->user};
    Ll2Node* n = find_node(c->table, &ctx, key);
    if (!n) return nullptr;
    move_to_front(c->list, n);
    return n->data;
}

// Takes over the item: every failure with a valid cache passes it to discard, if set. It does not
// look for an equal item first; lru2_get calls it only after a missed lookup.
int lru2_insert(LruCache2* c, void* item) {
    if (!c) return -1;
    Ctx ctx{c->hash, c->equal, c->user};
    if (c->capacity == 0) {
        if (c->discard) c->discard(item, c->user);
        return -1;
    }
    // Makes room first, so the count never passes the capacity; the evicted item stays gone even
    // if the insertion then fails.
    if (c->count >= c->capacity) evict_oldest(c);
    Ll2Node* node = ll2_insert(c->list, nullptr, item);
    if (!node) {
        if (c->discard) c->discard(item, c->user);
        return -1;
    }
    if (hash_add(c->table, node, &ctx) != 0) {
        ll2_remove(c->list, node, nullptr, nullptr);
        if (c->discard) c->discard(item, c->user);
        return -1;
    }
    // Counted only once both list and table hold the node, so the failure paths above need no
    // correction.
    c->count++;
    return 0;
}

void* lru2_get(LruCache2* c, const void* key) {
    if (!c) return nullptr;
    void* found = lru2_find(c, key);
    if (found) return found;
    if (!c->make) return nullptr;
    void* item = c->make(key, c->user);
    // A null from make is treated as a shortage that evicting may relieve. With 3 items held, make
    // runs at most 4 times, and the cache may end up empty.
    while (!item) {
        if (c->count == 0) return nullptr;
        evict_oldest(c);
        item = c->make(key, c->user);
    }
    // A failed insertion has already passed the item to discard, so it must not be returned.
    return lru2_insert(c, item) == 0 ? item : nullptr;
}

int lru2_remove(LruCache2* c, const void* key) {
    if (!c) return -1;
    Ctx ctx{c->hash, c->equal, c->user};
    Ll2Node* n = find_node(c->table, &ctx, key);
    if (!n) return -1;
    hash_remove(c->table, n, nullptr, &ctx);
    void* item = n->data;
    ll2_remove(c->list, n, nullptr, nullptr);
    c->count--;
    if (c->discard) c->discard(item, c->user);
    return 0;
}

void lru2_apply(LruCache2* c, void (*fn)(LruCache2*, void*, void*), void* arg) {
    if (!c) return;
    for (Ll2Node* n = c->list->head; n;) {
        // Fetched before the call so that fn may remove the current item. Removing the following
        // one would leave this pointer stale.
        Ll2Node* next = n->next;
        fn(c, n->data, arg);
        n = next;
    }
}

void lru2_destroy(LruCache2* c, LruDiscard callback) {
    if (!c) return;
    // The items are released while the nodes still exist. The discard function stored in the cache
    // is not used here, only the callback given.
    for (Ll2Node* n = c->list->head; n; n = n->next)
        if (callback) callback(n->data, c->user);
    ll2_destroy(c->list, nullptr, nullptr);
    hash_destroy(c->table, nullptr, nullptr);
    glx_MemFree(c);
}

long lru2_size(LruCache2* c, LruSize size) {
    if (!c) return 0;
    struct S { LruSize f; void* user; } s{size, c->user};
    // The table stores nodes, so the lambda unwraps each one before calling size. It captures
    // nothing, as a plain function pointer requires, and gets its state through s.
    long total = hash_size(c->table, size ? [](void* node, void* u) {
        S* p = (S*)u;
        return p->f(((Ll2Node*)node)->data, p->user);
    } : (HashSize) nullptr, &s);
    // Adds the list header and its nodes only; item sizes belong to the table's total.
    total += ll2_size(c->list, nullptr, nullptr);
    return total + (long)sizeof(LruCache2);
}
