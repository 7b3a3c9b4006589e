// ht_btree.cpp - the balanced tree (a red-black tree of the standard
// library under a plain interface).
#include "web/wwwlib/ht_btree.h"

#include <cstdlib>
#include <map>

namespace {
// Keeps caller-owned pointers sorted in a std::map, under keys that join the object with a running
// number. HTBTree_add stamps each key, Less orders them, and HTBTree_next walks them by handing
// out the address of the key inside a map node. Those addresses stay good until the tree is
// deleted, because map nodes do not move when others are added.
struct Key {
    void* object;
    unsigned long seq;
};
// Equal objects fall back to the running number, so the one added first comes first. What the
// comparer looks at must not change while an object is in the tree.
struct Less {
    HTComparer* compare;
    bool operator()(const Key& a, const Key& b) const {
        int c = compare(a.object, b.object);
        return c != 0 ? c < 0 : a.seq < b.seq;
    }
};
}  // namespace

struct HTBTree {
    std::map<Key, char, Less> items;
    unsigned long seq = 0;
    explicit HTBTree(HTComparer* c) : items(Less{c}) {}
};

// An element is the address of a key inside the tree's node.
struct HTBTElement {};

HTBTree* HTBTree_new(HTComparer* compare) { return compare ? new HTBTree(compare) : nullptr; }
void HTBTree_free(HTBTree* tree) { delete tree; }
void HTBTree_freeAll(HTBTree* tree) {
    if (!tree) return;
    // Objects must come from malloc and be in the tree only once, or free() would meet the same
    // pointer twice.
    for (auto& kv : tree->items) std::free(kv.first.object);
    delete tree;
}
void HTBTree_add(HTBTree* tree, void* object) {
    if (tree) tree->items.emplace(Key{object, tree->seq++}, 0);
}
int HTBTree_count(const HTBTree* tree) { return tree ? (int)tree->items.size() : 0; }

HTBTElement* HTBTree_next(HTBTree* tree, HTBTElement* ele) {
    if (!tree) return nullptr;
    std::map<Key, char, Less>::iterator it;
    if (!ele) {
        it = tree->items.begin();
    } else {
        const Key* k = reinterpret_cast<const Key*>(ele);
        // The element's own key is in the map, so the first key greater than it is its successor.
        it = tree->items.upper_bound(*k);
    }
    if (it == tree->items.end()) return nullptr;
    return reinterpret_cast<HTBTElement*>(const_cast<Key*>(&it->first));
}

void* HTBTree_object(HTBTElement* ele) { return ele ? reinterpret_cast<Key*>(ele)->object : nullptr; }
