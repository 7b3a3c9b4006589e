// Hash tables, string dictionaries and growable arrays.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "core/array.h"
#include "core/dict.h"
#include "core/hash.h"
#include "kit/glx_mem.h"

namespace {
// Items are small integers stored as pointers; the hash is the value.
uint32_t int_hash(const void* item, uint32_t n, void*) { return (uint32_t)(uintptr_t)item % n; }
// Identity of the pointers is equality here, so two items match exactly when their numbers do.
int int_equal(const void* a, const void* b, void*) { return a == b; }
// Everything in one bucket: overflow arrays.
uint32_t zero_hash(const void*, uint32_t, void*) { return 0; }
// Nothing is allocated behind these pointers and they must not be dereferenced. The tests count
// from 1, so no item is the null pointer.
void* I(uintptr_t v) { return (void*)v; }
}  // namespace

TEST(HashTable, BucketCountsFromHints) {
    // A hint is raised to the next prime, with 13 as the floor: 5 is prime itself and still gives
    // 13, while 14 gives 17. A hint of 0 selects the default of 101.
    struct { uint32_t hint, buckets; } cases[] = {{0, 101}, {5, 13}, {13, 13}, {14, 17}, {100, 101}, {3000, 3001}};
    for (auto& c : cases) {
        HashTable* t = hash_create(c.hint, int_hash, int_equal);
        EXPECT_EQ(t->nbuckets, c.buckets) << c.hint;
        // The limit is integer division: 13 buckets give 26 / 3 = 8, and 101 give 202 / 3 = 67. It
        // counts used buckets, not items.
        EXPECT_EQ(t->grow_at, c.buckets * 2 / 3);
        hash_destroy(t, nullptr, nullptr);
    }
}

TEST(HashTable, GrowsAtTwoThirdsAndShrinksBelowAFifth) {
    HashTable* t = hash_create(13, int_hash, int_equal);
    // Under modulus 13 the items 1 to 8 land in eight different buckets, which reaches grow_at = 8
    // without passing it.
    for (uintptr_t i = 1; i <= 8; ++i) ASSERT_EQ(hash_add(t, I(i), nullptr), 0);
    EXPECT_EQ(t->nbuckets, 13u);
    EXPECT_EQ(t->used_buckets, 8u);
    ASSERT_EQ(hash_add(t, I(9), nullptr), 0);     // the ninth used bucket
    EXPECT_EQ(t->nbuckets, 19u);
    // Growing changes the modulus from 13 to 19, so each item must be found again under its new
    // bucket index.
    for (uintptr_t i = 1; i <= 9; ++i) EXPECT_EQ(hash_find(t, I(i), nullptr), I(i));
    hash_destroy(t, nullptr, nullptr);

    // Shrink: a table of 101 buckets with 30 items falls below a fifth
    // (20) used buckets; the new size is items x 1.3, raised to a prime.
    t = hash_create(100, int_hash, int_equal);
    // Thirty separate buckets stay below the growth limit of 67, so the size is still 101 when the
    // removals start.
    for (uintptr_t i = 1; i <= 30; ++i) hash_add(t, I(i), nullptr);
    EXPECT_EQ(t->nbuckets, 101u);
    for (uintptr_t i = 1; i <= 10; ++i) EXPECT_EQ(hash_remove(t, I(i), nullptr, nullptr), 0);
    EXPECT_EQ(t->nbuckets, 101u);            // 20 used: not below a fifth
    EXPECT_EQ(hash_remove(t, I(11), nullptr, nullptr), 0);
    EXPECT_EQ(t->nbuckets, 29u);             // 19 x 1.3 = 24, raised to a prime
    EXPECT_EQ(t->count, 19u);
    // The survivors were placed anew under modulus 29: item 29 now sits in bucket 0 and item 30 in
    // bucket 1.
    for (uintptr_t i = 12; i <= 30; ++i) EXPECT_EQ(hash_find(t, I(i), nullptr), I(i));
    EXPECT_EQ(hash_remove(t, I(1), nullptr, nullptr), -1);
    hash_destroy(t, nullptr, nullptr);
}

TEST(HashTable, DuplicatesReplaceAndOverflow) {
    // Hash and equality look at key alone, so a, b and c are one item to the table. The pointer
    // that comes back tells which of them it holds.
    struct Item { int key, val; };
    auto key_hash = [](const void* it, uint32_t n, void*) { return (uint32_t)((const Item*)it)->key % n; };
    auto key_eq = [](const void* a, const void* b, void*) {
        return (int)(((const Item*)a)->key == ((const Item*)b)->key);
    };
    HashTable* t = hash_create(13, key_hash, key_eq);
    Item a{1, 10}, b{1, 20}, c{1, 30};
    EXPECT_EQ(hash_add(t, &a, nullptr), 0);
    // hash_add refuses an equal item with -2 and keeps the old one; hash_insert below replaces it.
    EXPECT_EQ(hash_add(t, &b, nullptr), -2);
    EXPECT_EQ(hash_find(t, &b, nullptr), &a);
    EXPECT_EQ(hash_insert(t, &b, nullptr, nullptr), 0);
    EXPECT_EQ(hash_find(t, &a, nullptr), &b);
    // A nonzero answer from the callback vetoes the replacement: the call gives -3 and b stays in
    // the table.
    EXPECT_EQ(hash_insert(t, &c, [](void*, void*) { return 1; }, nullptr), -3);
    EXPECT_EQ(hash_find(t, &a, nullptr), &b);
    hash_destroy(t, nullptr, nullptr);

    // Removing the middle item of an overflow array of three moves the last
    // item into its slot; the array grows by 5 and dissolves at one item.
    t = hash_create(13, zero_hash, int_equal);
    for (uintptr_t i = 1; i <= 3; ++i) hash_add(t, I(i), nullptr);
    // This reference is good only while the table keeps its bucket array. With every item in
    // bucket 0, used_buckets stays at 1 and cannot reach the growth limit of 8.
    HashBucket& bk = t->buckets[0];
    ASSERT_NE(bk.overflow, nullptr);
    EXPECT_EQ(bk.room, 5u);
    hash_remove(t, I(2), nullptr, nullptr);
    EXPECT_EQ(bk.overflow[0], I(1));
    EXPECT_EQ(bk.overflow[1], I(3));
    // Items 1 and 3 plus these four make six, one more than the room of 5, so the array grows to
    // 10.
    for (uintptr_t i = 4; i <= 7; ++i) hash_add(t, I(i), nullptr);
    EXPECT_EQ(bk.room, 10u);
    EXPECT_EQ(t->used_buckets, 1u);
    // Five of the six items go. The last one, 7, moves back into the bucket's own item field and
    // the array is released.
    for (uintptr_t i : {1, 3, 4, 5, 6}) hash_remove(t, I(i), nullptr, nullptr);
    EXPECT_EQ(bk.overflow, nullptr);
    EXPECT_EQ(bk.item, I(7));
    EXPECT_EQ(t->count, 1u);
    hash_destroy(t, nullptr, nullptr);
}

TEST(HashTable, CopyClearSizeAndByteHashes) {
    HashTable* t = hash_create(13, int_hash, int_equal);
    for (uintptr_t i = 1; i <= 20; ++i) hash_add(t, I(i), nullptr);
    HashTable* c = hash_copy(t, nullptr, nullptr, nullptr);
    EXPECT_EQ(c->nbuckets, t->nbuckets);
    EXPECT_EQ(c->count, 20u);
    int freed = 0;
    // The copy callback fails on item 15 by returning null. The whole copy then gives null, and
    // the free callback runs on what was already copied. How many that is depends on the order of
    // the walk, so the test only asks for more than zero.
    EXPECT_EQ(hash_copy(t, [](void* it, void*) { return (uintptr_t)it == 15 ? nullptr : it; },
                        [](void*, void* u) { ++*(int*)u; return 0; }, &freed), nullptr);
    EXPECT_GT(freed, 0);
    int calls = 0;
    // Clearing hands each of the 20 items to the callback once and leaves an empty table that
    // still has to be destroyed.
    EXPECT_EQ(hash_clear(c, [](void*, void* u) { ++*(int*)u; return 0; }, &calls), 0);
    EXPECT_EQ(calls, 20);
    EXPECT_EQ(c->count, 0u);
    EXPECT_GT(hash_size(t, [](void*, void*) { return 1L; }, nullptr), (long)sizeof(HashTable));
    hash_destroy(t, nullptr, nullptr);
    hash_destroy(c, nullptr, nullptr);
    hash_destroy(nullptr, nullptr, nullptr);

    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The expected word equals 01020304 xor 08070605, the second four bytes reversed: 1^8=9,
    // 2^7=5, 3^6=5, 4^5=1. It is smaller than the modulus, which therefore leaves it unchanged.
    EXPECT_EQ(hash_bytes(bytes, 8, 0xFFFFFFFFu), 0x09050501u);
    EXPECT_EQ(hash_bytes(bytes, 8, 1000), 0x09050501u % 1000);
    // The three characters fill the word from its high byte down, 61 62 63, and the last byte
    // stays zero.
    EXPECT_EQ(hash_string("abc", 0xFFFFFFFFu), 0x61626300u);
}

TEST(StrDict, SetAddRemoveKeys) {
    StrDict* d = dict_create(0);
    EXPECT_GE(d->table->nbuckets, 17u);          // 10 x 1.75 = 17
    EXPECT_EQ(dict_add(d, "one", I(1)), 0);
    EXPECT_EQ(dict_add(d, "one", I(9)), -1);
    EXPECT_EQ(dict_find(d, "one"), I(1));
    uintptr_t old = 0;
    // Unlike dict_add, dict_set replaces a held key's value and passes the old one to the
    // callback, which stores it in old.
    EXPECT_EQ(dict_set(d, "one", I(11), [](void* v, void* u) { *(uintptr_t*)u = (uintptr_t)v; return 0; }, &old), 0);
    EXPECT_EQ(old, 1u);
    EXPECT_EQ(dict_find(d, "one"), I(11));
    dict_set(d, "two", I(2), nullptr, nullptr);
    dict_add(d, "three", I(3));
    EXPECT_EQ(dict_contains(d, "two"), 1);
    EXPECT_EQ(dict_contains(d, "four"), 0);
    // The keys went in as one, two, three; with 1 as the second argument the list comes back in
    // alphabetical order.
    Ll2List* keys = dict_keys(d, 1);
    std::vector<std::string> k;
    for (Ll2Node* n = keys->head; n; n = n->next) k.push_back((const char*)n->data);
    EXPECT_EQ(k, (std::vector<std::string>{"one", "three", "two"}));
    ll2_destroy(keys, nullptr, nullptr);
    EXPECT_EQ(dict_remove(d, "two", nullptr, nullptr), 0);
    EXPECT_EQ(dict_remove(d, "two", nullptr, nullptr), -1);
    EXPECT_EQ(dict_count(d), 2u);
    int calls = 0;
    // Only "one" and "three" are left, so the callback runs twice.
    dict_destroy(d, [](void*, void* u) { ++*(int*)u; return 0; }, &calls);
    EXPECT_EQ(calls, 2);
}

TEST(GrowArray, AppendReserveRemoveCopy) {
    GrowArray* a = array_create(0, sizeof(int));
    EXPECT_EQ(a->start, nullptr);
    // Capacity after each append: it doubles when full, so the fourth item still fits in 4 and the
    // fifth forces 8.
    uint32_t caps[] = {1, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(array_append(a, &i), 0);
        EXPECT_EQ(array_capacity(a), caps[i]) << i;
    }
    EXPECT_EQ(array_count(a), 5u);
    // Takes out the values 1 and 2, leaving 0, 3, 4; the tail closes the gap, so index 1 now holds
    // 3.
    EXPECT_EQ(array_remove_range(a, 1, 2), 0);
    EXPECT_EQ(array_count(a), 3u);
    EXPECT_EQ(*(int*)array_at(a, 1), 3);
    // A range that runs past the end is refused as a whole, not clipped: the copy below still has
    // three items.
    EXPECT_EQ(array_remove_range(a, 2, 5), -1);
    GrowArray* c = array_copy(a);
    EXPECT_EQ(array_count(c), 3u);
    EXPECT_EQ(array_capacity(c), array_capacity(a));
    EXPECT_EQ(*(int*)array_at(c, 2), 4);
    // A length of 20 exceeds the capacity of 8, so this call has to enlarge the storage as well.
    EXPECT_EQ(array_set_length(c, 20), 0);
    EXPECT_EQ(array_count(c), 20u);
    EXPECT_EQ(array_set_length(c, 2), 0);
    EXPECT_EQ(array_count(c), 2u);
    array_destroy(a);
    array_destroy(c);
    // Out of memory: the array stays as it was.
    GrowArray* m = array_create(1, 8);
    long v = 7;
    array_append(m, &v);
    // The array was created for one item and is full, so the next append must allocate, and that
    // allocation is made to fail. The setting is global and is put back to 0 before anything else
    // runs.
    glx_MemFailAfter(1);
    EXPECT_NE(array_append(m, &v), 0);
    glx_MemFailAfter(0);
    EXPECT_EQ(array_count(m), 1u);
    array_destroy(m);
}
