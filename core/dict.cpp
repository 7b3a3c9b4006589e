// dict.cpp - string dictionaries over a HashTable of DictEntry records.
#include "core/dict.h"
#include <cstring>
#include "kit/glx_mem.h"
#include "core/util_str.h"

// Maps strings to caller-owned data pointers by keeping small heap entries in a hash table that
// hashes and compares by key alone. Lookups, additions and removals first go through find_entry,
// which probes with a temporary entry so that both sides of a comparison have the same type. Each
// entry and its key copy belong to the dictionary; callbacks see the data pointer, not the entry.
static uint32_t entry_hash(const void* item, uint32_t n, void*) {
    return hash_string(((const DictEntry*)item)->key, n);
}
static int entry_equal(const void* stored, const void* probe, void*) {
    return strcmp(((const DictEntry*)stored)->key, ((const DictEntry*)probe)->key) == 0;
}

StrDict* dict_create(uint32_t size_hint, void*) {
    StrDict* d = (StrDict*)glx_MemTryAllocZeroed(sizeof(StrDict));
    if (!d) return nullptr;
    // A hint of 0 becomes 10, and 10 * 1.75 truncates to 17 buckets, which is already prime.
    uint32_t hint = size_hint < 10 ? 10 : size_hint;
    d->table = hash_create((uint32_t)(hint * 1.75), entry_hash, entry_equal);
    if (!d->table) {
        glx_MemFree(d);
        return nullptr;
    }
    return d;
}

static DictEntry* find_entry(const StrDict* d, const char* key) {
    if (!d || !key) return nullptr;
    DictEntry probe{const_cast<char*>(key), nullptr};
    return (DictEntry*)hash_find(d->table, &probe, nullptr);
}

void* dict_find(const StrDict* d, const char* key) {
    DictEntry* e = find_entry(d, key);
    return e ? e->data : nullptr;
}

int dict_contains(const StrDict* d, const char* key) { return find_entry(d, key) ? 1 : 0; }

static int add_new(StrDict* d, const char* key, void* data) {
    DictEntry* e = (DictEntry*)glx_MemTryAlloc(sizeof(DictEntry));
    if (!e) return -1;
    e->key = util_strdup(key);
    e->data = data;
    // On failure the table does not hold the entry, so entry and key copy are released here and
    // data stays with the caller.
    if (!e->key || hash_add(d->table, e, nullptr) != 0) {
        glx_MemFree(e->key);
        glx_MemFree(e);
        return -1;
    }
    return 0;
}

int dict_set(StrDict* d, const char* key, void* data, DictFn callback, void* user) {
    if (!d || !key) return -1;
    DictEntry* e = find_entry(d, key);
    if (e) {
        // The callback's result is ignored: the data is replaced either way, and the entry keeps
        // its existing key copy.
        if (callback) callback(e->data, user);
        e->data = data;
        return 0;
    }
    return add_new(d, key, data);
}

int dict_add(StrDict* d, const char* key, void* data) {
    if (!d || !key || find_entry(d, key)) return -1;
    return add_new(d, key, data);
}

int dict_remove(StrDict* d, const char* key, DictFn callback, void* user) {
    DictEntry* e = find_entry(d, key);
    if (!e) return -1;
    if (callback) callback(e->data, user);
    // The table finds the entry by hashing e->key, so this must come before the key is freed.
    hash_remove(d->table, e, nullptr, nullptr);
    glx_MemFree(e->key);
    glx_MemFree(e);
    return 0;
}

namespace {
struct ClearCtx { DictFn fn; void* user; };
int clear_one(void* item, void* u) {
    ClearCtx* c = (ClearCtx*)u;
    DictEntry* e = (DictEntry*)item;
    if (c->fn) {
        int r = c->fn(e->data, c->user);
        if (r) return r;
    }
    return 0;
}
int free_entry(void* item, void*) {
    DictEntry* e = (DictEntry*)item;
    glx_MemFree(e->key);
    glx_MemFree(e);
    return 0;
}
}  // namespace

int dict_clear(StrDict* d, DictFn callback, void* user) {
    if (!d) return 0;
    ClearCtx c{callback, user};
    // Callbacks run in a pass of their own: a non-zero result returns before any entry is freed,
    // so the dictionary stays whole, though callbacks already made are not undone.
    int r = hash_walk(d->table, clear_one, &c);
    if (r) return r;
    return hash_clear(d->table, free_entry, nullptr);
}

int dict_destroy(StrDict* d, DictFn callback, void* user) {
    if (!d) return 0;
    int r = dict_clear(d, callback, user);
    if (r) return r;
    hash_destroy(d->table, nullptr, nullptr);
    glx_MemFree(d);
    return 0;
}

uint32_t dict_count(const StrDict* d) { return d ? d->table->count : 0; }

Ll2List* dict_keys(const StrDict* d, int sorted) {
    Ll2List* list = ll2_create();
    if (!list || !d) return list;
    // The list borrows the key pointers, so each stays valid only while its entry is in the
    // dictionary.
    int r = hash_walk(d->table, [](void* item, void* u) {
        return ll2_append((Ll2List*)u, ((DictEntry*)item)->key) ? 0 : -1;
    }, list);
    if (r) {
        ll2_destroy(list, nullptr, nullptr);
        return nullptr;
    }
    if (sorted)
        ll2_sort(list, [](void* a, void* b, void*) { return strcmp((const char*)a, (const char*)b); },
                 nullptr);
    return list;
}
