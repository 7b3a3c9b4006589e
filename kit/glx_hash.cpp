// glx_hash.cpp - identity-keyed hash tables over std::unordered_map.
#include "kit/glx_hash.h"

#include <functional>
#include <unordered_map>
#include <vector>

namespace {
// Maps pointer keys to pointer values, hashing with the caller's function or, if that is null, by
// address. Iteration first copies the keys into the table, then looks each one up again as it
// advances, so entries may be removed on the way. Since that copy belongs to the table, only one
// iteration per table can run at a time.
struct KeyHash {
    GlxHashFunc fn;
    // The hash only picks the bucket; keys still match by address, even with a custom function.
    size_t operator()(const void* k) const { return fn ? fn(k) : std::hash<const void*>()(k); }
};
}  // namespace

struct GlxHash {
    std::unordered_map<const void*, void*, KeyHash> map;
    // Snapshot of the keys taken when an iteration starts.
    std::vector<const void*> iter_keys;
    explicit GlxHash(GlxHashFunc fn) : map(16, KeyHash{fn}) {}
};

GlxHash* glx_HashCreate(GlxHashFunc hash) { return new GlxHash(hash); }
void glx_HashDestroy(GlxHash* table) { delete table; }
void glx_HashStore(GlxHash* table, const void* key, void* value) { table->map[key] = value; }

// Null can also be a stored value; glx_HashContains tells the two apart.
void* glx_HashFind(const GlxHash* table, const void* key) {
    auto it = table->map.find(key);
    return it == table->map.end() ? nullptr : it->second;
}

bool glx_HashContains(const GlxHash* table, const void* key) { return table->map.count(key) != 0; }
bool glx_HashRemove(GlxHash* table, const void* key) { return table->map.erase(key) != 0; }
size_t glx_HashCount(const GlxHash* table) { return table->map.size(); }

void glx_HashIterStart(GlxHash* table, GlxHashIter* it) {
    it->table = table;
    it->position = 0;
    it->key = nullptr;
    it->value = nullptr;
    table->iter_keys.clear();
    for (auto& kv : table->map) table->iter_keys.push_back(kv.first);
}

bool glx_HashIterNext(GlxHashIter* it) {
    GlxHash* t = it->table;
    while (it->position < t->iter_keys.size()) {
        const void* key = t->iter_keys[it->position++];
        auto found = t->map.find(key);
        if (found == t->map.end()) continue;   // removed since the start
        it->key = key;
        // Read from the live map, so a value replaced since the start is seen.
        it->value = found->second;
        return true;
    }
    return false;
}
