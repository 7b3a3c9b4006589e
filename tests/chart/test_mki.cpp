// The multi-key index against a model (a std::map), with fixed-seed random
// sequences of inserts, removals, shifts and range deletions.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>
#include "chart/datasheet/mki.h"

namespace {

using Key = std::pair<int32_t, int32_t>;

// Keeps its tally in the index's own user word, so a test needs no outside state. Returning 0 lets
// the operation go ahead.
int count_calls(void*, const int32_t*, MultiKeyIndex* x) {
    mki_SetUserWord(x, mki_UserWord(x) + 1);
    return 0;
}
// A nonzero return is a veto: mki_Insert then answers MKI_VETOED and keeps the value it had.
int refuse(void*, const int32_t*, MultiKeyIndex*) { return 1; }
int refuse_move(void*, const int32_t*, const int32_t*, MultiKeyIndex*) { return 1; }

// Follows one list from its head and reports each pair as (key 0, key 1) whichever list is walked,
// so both orders compare against plain pairs. It reads two keys per entry, so the index must have
// been created with at least two.
std::vector<Key> walk(const MultiKeyIndex* x, int list) {
    std::vector<Key> out;
    for (Ll2Node* n = mki_ListHead(x, list); n; n = n->next) {
        const MkiEntry* e = static_cast<const MkiEntry*>(n->data);
        out.push_back({e->keys[0], e->keys[1]});
    }
    return out;
}

TEST(MultiKeyIndex, LimitsAndEmptyIndex) {
    EXPECT_EQ(mki_Create(33), nullptr);
    EXPECT_EQ(mki_Create(0), nullptr);
    MultiKeyIndex* x = mki_Create(32);
    ASSERT_NE(x, nullptr);
    int32_t k;
    // An empty index answers MKI_VETOED here, unlike the MKI_NOT_FOUND that mki_FirstWithKey gives
    // for an absent key.
    EXPECT_EQ(mki_FirstKey(x, 0, &k), MKI_VETOED);
    mki_Destroy(x, nullptr);
}

TEST(MultiKeyIndex, ReplaceCallsTheCallbackOnceWithTheOldValue) {
    MultiKeyIndex* x = mki_Create(2);
    int32_t keys[2] = {3, 7};
    int a = 1, b = 2;
    ASSERT_EQ(mki_Insert(x, keys, &a, count_calls), 0);
    // Same keys, so the value is replaced: the count stays 1. The user word ends at 1 after two
    // inserts because the first one, which replaced nothing, made no call.
    ASSERT_EQ(mki_Insert(x, keys, &b, count_calls), 0);
    EXPECT_EQ(x->count, 1u);
    EXPECT_EQ(mki_UserWord(x), 1u);
    void* v = nullptr;
    ASSERT_EQ(mki_Find(x, keys, &v), 0);
    EXPECT_EQ(v, &b);
    EXPECT_EQ(mki_Insert(x, keys, &a, refuse), MKI_VETOED);
    mki_Find(x, keys, &v);
    EXPECT_EQ(v, &b);
    mki_SetUserWord(x, 0);
    int32_t absent[2] = {1, 1};
    // The user word was reset to 0 and must stay there: a removal that finds no entry never
    // reaches the callback.
    EXPECT_EQ(mki_Remove(x, absent, count_calls), MKI_NOT_FOUND);
    EXPECT_EQ(mki_UserWord(x), 0u);
    mki_Destroy(x, nullptr);
}

TEST(MultiKeyIndex, ListsAreSortedByTheirKeyFirst) {
    MultiKeyIndex* x = mki_Create(2);
    int32_t k1[2] = {2, 1}, k2[2] = {1, 5}, k3[2] = {1, 2};
    mki_Insert(x, k1, nullptr, nullptr);
    mki_Insert(x, k2, nullptr, nullptr);
    mki_Insert(x, k3, nullptr, nullptr);
    EXPECT_EQ(walk(x, 0), (std::vector<Key>{{1, 2}, {1, 5}, {2, 1}}));
    // List 1 orders by key 1 and breaks ties by key 0: (2, 1) leads with 1, then 2, then 5.
    EXPECT_EQ(walk(x, 1), (std::vector<Key>{{2, 1}, {1, 2}, {1, 5}}));
    int32_t keys[2];
    EXPECT_EQ(mki_FirstWithKey(x, 0, 9, keys, nullptr), MKI_NOT_FOUND);
    ASSERT_EQ(mki_FirstWithKey(x, 0, 1, keys, nullptr), 0);
    EXPECT_EQ(keys[1], 2);
    // The keys array is input as well as output: the search goes on from the pair the previous
    // call left there, (1, 2) to (1, 5), and then finds no more.
    ASSERT_EQ(mki_NextWithKey(x, 0, 1, keys, nullptr), 0);
    EXPECT_EQ(keys[1], 5);
    EXPECT_EQ(mki_NextWithKey(x, 0, 1, keys, nullptr), MKI_NOT_FOUND);
    ASSERT_EQ(mki_LastWithKey(x, 1, 1, keys, nullptr), 0);
    EXPECT_EQ(keys[0], 2);
    mki_Destroy(x, nullptr);
}

TEST(MultiKeyIndex, AVetoedShiftOrDeletionChangesNothing) {
    MultiKeyIndex* x = mki_Create(2);
    for (int c = 1; c <= 5; ++c) {
        int32_t k[2] = {c, 1};
        mki_Insert(x, k, nullptr, nullptr);
    }
    auto before = walk(x, 0);
    // Unvetoed, this would move keys 2 to 5 up by one, to 3 to 6.
    EXPECT_EQ(mki_ShiftKeys(x, 0, 2, 2, refuse_move), MKI_VETOED);
    EXPECT_EQ(walk(x, 0), before);
    // A refused removal is reported as MKI_NOMEM, while a refused move, two lines down, gives
    // MKI_VETOED.
    EXPECT_EQ(mki_DeleteKeyRange(x, 0, 2, 3, nullptr, refuse), MKI_NOMEM);
    EXPECT_EQ(walk(x, 0), before);
    EXPECT_EQ(mki_DeleteKeyRange(x, 0, 2, 3, refuse_move, nullptr), MKI_VETOED);
    EXPECT_EQ(walk(x, 0), before);
    // Lookups are checked besides the list, since an undone operation must restore both.
    for (auto& k : before) {
        int32_t kk[2] = {k.first, k.second};
        EXPECT_EQ(mki_Find(x, kk, nullptr), 0);
    }
    mki_Destroy(x, nullptr);
}

// Random inserts, removals, shifts and deletions of key ranges, checked
// after each step against a map: lookups and both list orders.
TEST(MultiKeyIndex, RandomSequencesMatchAModel) {
    std::mt19937 rng(41);
    MultiKeyIndex* x = mki_Create(2);
    std::map<Key, intptr_t> model;
    for (int step = 0; step < 3000; ++step) {
        int op = (int)(rng() % 10);
        // Only 144 pairs can be drawn, so replacements and successful removals come up often.
        int32_t k[2] = {(int32_t)(rng() % 12), (int32_t)(rng() % 12)};
        if (op < 5) {
            intptr_t v = (intptr_t)rng();
            ASSERT_EQ(mki_Insert(x, k, (void*)v, nullptr), 0);
            model[{k[0], k[1]}] = v;
        } else if (op < 8) {
            int r = mki_Remove(x, k, nullptr);
            // Index and model must agree on whether the pair existed.
            EXPECT_EQ(r == 0, model.erase({k[0], k[1]}) == 1);
        } else if (op == 8) {
            int list = (int)(rng() % 2);
            int32_t a = (int32_t)(rng() % 12), b = a + (int32_t)(rng() % 2);
            ASSERT_EQ(mki_ShiftKeys(x, list, a, b, nullptr), 0);
            std::map<Key, intptr_t> next;
            for (auto& [key, v] : model) {
                Key n = key;
                int32_t& part = list == 0 ? n.first : n.second;
                // With a = 3 and b = 4, key 3 becomes 5 and key 2 stays. Distinct pairs remain
                // distinct, so nothing in the new map is overwritten.
                if (part >= a) part += b - a + 1;
                next[n] = v;
            }
            model.swap(next);
        } else {
            int list = (int)(rng() % 2);
            int32_t a = (int32_t)(rng() % 12), b = a + (int32_t)(rng() % 2);
            ASSERT_EQ(mki_DeleteKeyRange(x, list, a, b, nullptr, nullptr), 0);
            std::map<Key, intptr_t> next;
            for (auto& [key, v] : model) {
                Key n = key;
                int32_t& part = list == 0 ? n.first : n.second;
                if (part >= a && part <= b) continue;
                // With a = 3 and b = 4, keys 3 and 4 are dropped and 5 closes the gap as 3.
                if (part > b) part -= b - a + 1;
                next[n] = v;
            }
            model.swap(next);
        }
        ASSERT_EQ(x->count, model.size()) << "step " << step;
        std::vector<Key> by_first;
        // The map iterates by first key and then second, which is the order expected of list 0.
        for (auto& [key, v] : model) {
            by_first.push_back(key);
            int32_t kk[2] = {key.first, key.second};
            void* got = nullptr;
            ASSERT_EQ(mki_Find(x, kk, &got), 0);
            ASSERT_EQ((intptr_t)got, v);
        }
        ASSERT_EQ(walk(x, 0), by_first) << "step " << step;
        std::vector<Key> by_second = by_first;
        // Pairs are unique, so this comparison leaves no ties and the expected order of list 1 is
        // fully determined.
        std::sort(by_second.begin(), by_second.end(), [](const Key& p, const Key& q) {
            return p.second != q.second ? p.second < q.second : p.first < q.first;
        });
        ASSERT_EQ(walk(x, 1), by_second) << "step " << step;
    }
    mki_Destroy(x, nullptr);
}

}  // namespace
