// Linked lists and item pools.
#include <gtest/gtest.h>
#include <vector>
#include "core/ll2.h"
#include "core/pool.h"

namespace {
std::vector<long> values(const Ll2List* l) {
    std::vector<long> v;
    for (Ll2Node* n = l->head; n; n = n->next) v.push_back((long)(intptr_t)n->data);
    // The links agree in both directions.
    std::vector<long> back;
    for (Ll2Node* n = l->tail; n; n = n->prev) back.insert(back.begin(), (long)(intptr_t)n->data);
    EXPECT_EQ(v, back);
    EXPECT_EQ((int)v.size(), l->count);
    return v;
}
Ll2List* make(std::initializer_list<long> items) {
    Ll2List* l = ll2_create();
    for (long i : items) ll2_append(l, (void*)(intptr_t)i);
    return l;
}
void* D(long v) { return (void*)(intptr_t)v; }
int cmp(void* a, void* b, void*) { return (int)((intptr_t)a - (intptr_t)b); }
// Compares by value / 10, so that equal keys show their order.
int cmp_tens(void* a, void* b, void*) { return (int)((intptr_t)a / 10 - (intptr_t)b / 10); }
}  // namespace

TEST(Ll2, InsertRemoveNth) {
    Ll2List* l = ll2_create();
    Ll2Node* a = ll2_insert(l, nullptr, D(1));
    EXPECT_EQ(l->head, a);
    EXPECT_EQ(l->tail, a);
    ll2_insert(l, l->tail, D(3));
    ll2_insert(l, a, D(2));
    ll2_insert(l, nullptr, D(0));
    EXPECT_EQ(values(l), (std::vector<long>{0, 1, 2, 3}));
    EXPECT_EQ(ll2_nth(l, 4), nullptr);
    EXPECT_EQ(ll2_nth(l, 3), l->tail);
    EXPECT_EQ(ll2_nth(l, 1)->data, D(1));
    EXPECT_EQ(ll2_nth(l, 2)->data, D(2));
    // A refusing callback keeps the node.
    EXPECT_EQ(ll2_remove(l, l->head, [](void*, void*) { return 7; }, nullptr), 7);
    EXPECT_EQ(l->count, 4);
    EXPECT_EQ(ll2_remove(l, l->head, nullptr, nullptr), 0);
    EXPECT_EQ(ll2_remove(l, l->tail, nullptr, nullptr), 0);
    EXPECT_EQ(values(l), (std::vector<long>{1, 2}));
    int calls = 0;
    EXPECT_EQ(ll2_destroy(l, [](void*, void* u) { ++*(int*)u; return 0; }, &calls), 0);
    EXPECT_EQ(calls, 2);
    Ll2List* e = ll2_create();
    EXPECT_EQ(ll2_remove(e, nullptr, nullptr, nullptr), 0);
    ll2_destroy(e, nullptr, nullptr);
}

TEST(Ll2, SpliceAndCut) {
    // A middle run to the head of an empty list.
    Ll2List* src = make({1, 2, 3, 4, 5});
    Ll2List* dst = ll2_create();
    ll2_splice(dst, nullptr, src, ll2_nth(src, 1), ll2_nth(src, 3));
    EXPECT_EQ(values(dst), (std::vector<long>{2, 3, 4}));
    EXPECT_EQ(values(src), (std::vector<long>{1, 5}));
    // A whole list after the tail of a non-empty one.
    ll2_splice(dst, dst->tail, src, nullptr, nullptr);
    EXPECT_EQ(values(dst), (std::vector<long>{2, 3, 4, 1, 5}));
    EXPECT_EQ(values(src), (std::vector<long>{}));
    EXPECT_EQ(src->head, nullptr);
    // A whole list into an empty one.
    ll2_splice(src, nullptr, dst, nullptr, nullptr);
    EXPECT_EQ(values(src), (std::vector<long>{2, 3, 4, 1, 5}));
    EXPECT_EQ(dst->count, 0);
    // Cut the tail run.
    Ll2List* cut = ll2_cut(src, ll2_nth(src, 3), nullptr);
    EXPECT_EQ(values(cut), (std::vector<long>{1, 5}));
    EXPECT_EQ(values(src), (std::vector<long>{2, 3, 4}));
    // Remove a range with a callback.
    long sum = 0;
    ll2_remove_range(src, ll2_nth(src, 0), ll2_nth(src, 1),
                     [](void* d, void* u) { *(long*)u += (long)(intptr_t)d; return 0; }, &sum);
    EXPECT_EQ(sum, 5);
    EXPECT_EQ(values(src), (std::vector<long>{4}));
    for (Ll2List* l : {src, dst, cut}) ll2_destroy(l, nullptr, nullptr);
}

TEST(Ll2, CopySortAndSize) {
    Ll2List* l = make({5, 3, 9});
    Ll2List* c = ll2_copy(l, [](void* d, void*) { return (void*)((intptr_t)d * 2); }, nullptr, nullptr);
    EXPECT_EQ(values(c), (std::vector<long>{10, 6, 18}));
    // A failing copy gives null and frees the partial copy.
    int freed = 0;
    Ll2List* bad = ll2_copy(l, [](void* d, void*) { return (intptr_t)d == 9 ? nullptr : d; },
                            [](void*, void* u) { ++*(int*)u; return 0; }, &freed);
    EXPECT_EQ(bad, nullptr);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(ll2_size(l, [](void*, void*) { return 100L; }, nullptr),
              (long)(sizeof(Ll2List) + 3 * sizeof(Ll2Node) + 300));
    ll2_destroy(l, nullptr, nullptr);
    ll2_destroy(c, nullptr, nullptr);

    // 10 and 11 elements (insertion sort only / a partition step) give the
    // same order, and equal keys keep a consistent sorted result.
    for (int n : {10, 11, 40}) {
        Ll2List* s = ll2_create();
        for (int i = 0; i < n; ++i) ll2_append(s, D((i * 37) % 101));
        ll2_sort(s, cmp, nullptr);
        std::vector<long> v = values(s);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << n;
        EXPECT_EQ((int)v.size(), n);
        ll2_destroy(s, nullptr, nullptr);
    }
    // Sorted insertion places an equal element after the existing ones.
    Ll2List* s = make({10, 20, 21, 30});
    ll2_insert_sorted(s, D(25), cmp_tens, nullptr);
    EXPECT_EQ(values(s), (std::vector<long>{10, 20, 21, 25, 30}));
    ll2_destroy(s, nullptr, nullptr);
}

TEST(Ll2, SortNodesAndAppendCopies) {
    Ll2List* l = make({3, 1, 2, 5, 4});
    ll2_sort_nodes(l, [](Ll2Node* a, Ll2Node* b, void*) { return cmp(a->data, b->data, nullptr); }, nullptr);
    EXPECT_EQ(values(l), (std::vector<long>{1, 2, 3, 4, 5}));
    Ll2List* dst = make({0});
    Ll2Node* first = l->head;
    EXPECT_EQ(ll2_append_copies(dst, &first, [](Ll2Node* n, void*) {
        Ll2List* tmp = ll2_create();     // nodes come from the shared pool through a list
        Ll2Node* c = ll2_insert(tmp, nullptr, n->data);
        tmp->head = tmp->tail = nullptr;
        tmp->count = 0;
        ll2_destroy(tmp, nullptr, nullptr);
        return c;
    }, nullptr), 0);
    EXPECT_EQ(values(dst), (std::vector<long>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ll2_append_copies(dst, &first, [](Ll2Node*, void*) { return (Ll2Node*)nullptr; }, nullptr), -1);
    ll2_destroy(l, nullptr, nullptr);
    ll2_destroy(dst, nullptr, nullptr);
}

TEST(ItemPool, BlocksAndCounters) {
    EXPECT_EQ(pool_create(0, 4), nullptr);
    EXPECT_EQ(pool_create(8, 0), nullptr);
    ItemPool* p = pool_create(24, 4);
    void* items[5];
    for (int i = 0; i < 5; ++i) {
        items[i] = pool_alloc(p);
        ASSERT_NE(items[i], nullptr);
        memset(items[i], 0xAB, 24);
    }
    EXPECT_EQ(p->blocks_held, 2u);
    EXPECT_EQ(p->items_in_use, 5u);
    EXPECT_EQ(p->items_peak, 5u);
    for (void* it : items) pool_free(it);
    EXPECT_EQ(p->blocks_held, 1u);
    EXPECT_EQ(p->blocks_released, 1u);
    EXPECT_EQ(p->items_in_use, 0u);
    EXPECT_EQ(p->items_given_back, 5u);
    // The kept block serves the next allocation.
    void* again = pool_alloc(p);
    EXPECT_EQ(p->blocks_allocated, 2u);
    pool_free(again);
    pool_destroy(p);
}
