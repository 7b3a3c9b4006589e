// dict.h - string dictionaries: copied NUL-terminated keys mapped to data
// pointers, over a HashTable (keys hashed with hash_string, compared with
// strcmp).  Data pointers stay the caller's.
#pragma once
#include <cstdint>
#include "core/hash.h"
#include "core/ll2.h"

struct DictEntry {
    char* key;      // own copy (util_strdup)
    void* data;
};

struct StrDict {
    HashTable* table;   // of DictEntry
};

typedef int (*DictFn)(void* data, void* user);

// A table of max(hint, 10) x 1.75 buckets.  The key pool argument is
// accepted for callers that pass one and is not used.
StrDict* dict_create(uint32_t size_hint, void* key_pool = nullptr);
void*    dict_find(const StrDict* dict, const char* key);
int      dict_contains(const StrDict* dict, const char* key);
// Replaces existing data (callback on the old data first); -1 no memory.
int      dict_set(StrDict* dict, const char* key, void* data, DictFn callback, void* user);
// -1 when the key exists or no memory.
int      dict_add(StrDict* dict, const char* key, void* data);
int      dict_remove(StrDict* dict, const char* key, DictFn callback, void* user); // -1 absent
int      dict_clear(StrDict* dict, DictFn callback, void* user);
int      dict_destroy(StrDict* dict, DictFn callback, void* user);   // null is fine
uint32_t dict_count(const StrDict* dict);
// New list of the dictionary's own key strings (bucket order, or sorted
// with strcmp when sorted != 0); the caller frees the list, not the keys.
Ll2List* dict_keys(const StrDict* dict, int sorted);
