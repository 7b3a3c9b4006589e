// The observer store of drawing objects against a simple model: a pointer
// hash table of (data, callback) entries, whose walk order is the calling
// order.  A long fixed-seed sequence of adds, replacements, removals,
// clears and notifications, with callbacks that remove themselves or
// others and add new observers during the walk, must give the same calls
// (observer, callback, flags) in the same order, the same entries in the
// same order and the same answers as the model.  Also: the first observer
// costs no allocation, and a failed allocation leaves the store as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "core/hash.h"
#include "drawing/dr_path.h"
#include "drawing/ob_object.h"
#include "kit/glx.h"
#include "dr_test.h"

namespace {

// ---- the model --------------------------------------------------------------

struct ModelEntry {
    void* data;
    ObserverFn fn;
};

uint32_t model_hash(const void* item, uint32_t n, void*) {
    const void* key = static_cast<const ModelEntry*>(item)->data;
    return hash_bytes(&key, sizeof key, n);
}

int model_equal(const void* a, const void* b, void*) {
    return static_cast<const ModelEntry*>(a)->data == static_cast<const ModelEntry*>(b)->data;
}

int model_free(void* item, void*) {
    delete static_cast<ModelEntry*>(item);
    return 0;
}

struct Model {
    HashTable* table = nullptr;

    ~Model() { Free(); }
    void Add(void* data, ObserverFn fn) {
        if (!table) table = hash_create(3, model_hash, model_equal);
        ModelEntry probe{data, nullptr};
        if (auto* e = static_cast<ModelEntry*>(hash_find(table, &probe, nullptr))) {
            e->fn = fn;
            return;
        }
        ASSERT_EQ(hash_add(table, new ModelEntry{data, fn}, nullptr), 0);
    }
    int Remove(void* data) {
        ModelEntry probe{data, nullptr};
        if (!table || !hash_find(table, &probe, nullptr)) return -1;
        return hash_remove(table, &probe, model_free, nullptr);
    }
    ModelEntry* Find(void* data) const {
        ModelEntry probe{data, nullptr};
        return table ? static_cast<ModelEntry*>(hash_find(table, &probe, nullptr)) : nullptr;
    }
    void Clear() {
        if (table) hash_clear(table, model_free, nullptr);
    }
    void Free() {
        if (table) hash_destroy(table, model_free, nullptr);
        table = nullptr;
    }
    std::vector<ModelEntry> Walk() const {
        std::vector<ModelEntry> out;
        hash_walk(table,
                  [](void* item, void* u) {
                      static_cast<std::vector<ModelEntry>*>(u)->push_back(*static_cast<ModelEntry*>(item));
                      return 0;
                  },
                  &out);
        return out;
    }
    uint32_t Buckets() const { return table ? table->nbuckets : 0; }
};

// ---- observers and what they do during a notification ------------------------

enum Act { kNone, kRemoveSelf, kRemoveOther, kAddOther };
struct Plan {
    Act act = kNone;
    void* other = nullptr;
    ObserverFn fn = nullptr;
};

typedef std::tuple<void*, ObserverFn, uint32_t> Call;

struct WalkRun {
    std::map<void*, Plan> plan;   // for the current notification
    std::vector<Call> calls;
};
WalkRun* g_run = nullptr;

void act_on_object(DrawObject* o, void* data, ObserverFn self, uint32_t flags) {
    if (!g_run) return;
    g_run->calls.emplace_back(data, self, flags);
    auto it = g_run->plan.find(data);
    if (it == g_run->plan.end()) return;
    const Plan& p = it->second;
    if (p.act == kRemoveSelf) ob_RemoveObserver(o, data);
    if (p.act == kRemoveOther) ob_RemoveObserver(o, p.other);
    if (p.act == kAddOther) ob_AddObserver(o, p.other, p.fn);
}

void cb_a(DrawObject* o, void* data, uint32_t flags, const void*) { act_on_object(o, data, cb_a, flags); }
void cb_b(DrawObject* o, void* data, uint32_t flags, const void*) { act_on_object(o, data, cb_b, flags); }
void cb_c(DrawObject* o, void* data, uint32_t flags, const void*) { act_on_object(o, data, cb_c, flags); }

// The model's notification: a snapshot of the walk; an entry removed by an
// earlier callback is skipped, a replaced one called with its new callback.
std::vector<Call> model_notify(Model& m, const std::map<void*, Plan>& plan, uint32_t flags) {
    std::vector<Call> calls;
    for (const ModelEntry& e : m.Walk()) {
        ModelEntry* cur = m.Find(e.data);
        if (!cur || !cur->fn) continue;
        calls.emplace_back(cur->data, cur->fn, flags);
        auto it = plan.find(cur->data);
        if (it == plan.end()) continue;
        const Plan& p = it->second;
        void* self = cur->data;
        if (p.act == kRemoveSelf) m.Remove(self);
        if (p.act == kRemoveOther) m.Remove(p.other);
        if (p.act == kAddOther) m.Add(p.other, p.fn);
    }
    return calls;
}

std::vector<ModelEntry> store_walk(DrawObject* o) {
    std::vector<ModelEntry> out;
    ob_ForEachObserver(
        o, [](void* data, ObserverFn fn, void* u) { static_cast<std::vector<ModelEntry>*>(u)->push_back({data, fn}); },
        &out);
    return out;
}

class ObserverStoreTest : public ::testing::Test {
protected:
    void SetUp() override { dr_TestInit(); }
};

PathRecord* line() {
    PathRecord* p = path_New(2);
    path_AddElement(p, PATH_MOVETO, 0.0, 0.0);
    path_AddElement(p, PATH_LINETO, 5.0, 5.0);
    return p;
}

TEST_F(ObserverStoreTest, MatchesTheModelOverARandomSequence) {
    // Observer data: spread pointers, and pointers that share one bucket
    // of 19 (so that a grown store also shrinks when spread ones leave).
    static char pool[16384];
    std::vector<void*> ids;
    for (int k = 0; k < 24; k++) ids.push_back(&pool[k * 37 + 5]);
    auto bucket19 = [](void* p) { return hash_bytes(&p, sizeof p, 19); };
    uint32_t target = bucket19(&pool[8000]);
    for (size_t i = 8000; i < sizeof pool && ids.size() < 44; i++)
        if (bucket19(&pool[i]) == target) ids.push_back(&pool[i]);
    ASSERT_EQ(ids.size(), 44u);
    const ObserverFn fns[] = {cb_a, cb_b, cb_c, nullptr};

    DrawObject* o = ob_path_New(line(), nullptr, nullptr);
    ASSERT_NE(o, nullptr);
    Model model;
    WalkRun run;
    g_run = &run;
    std::mt19937 rng(20261214);
    auto below = [&](uint32_t n) { return uint32_t(rng() % n); };
    uint32_t max_buckets = 0, shrinks = 0, changes_in_walk = 0, notifies = 0;
    for (int step = 0; step < 30000; step++) {
        SCOPED_TRACE(step);
        // Phases: mostly adds, then mostly removals, so stores grow and shrink.
        const bool filling = (step / 400) % 2 == 0;
        const uint32_t r = below(100);
        // Draining phases take mostly spread observers away and bring
        // colliding ones, which leaves few buckets used.
        void* id = ids[below(uint32_t(ids.size()))];
        if (!filling && below(4) != 0) id = r < 20 ? ids[24 + below(20)] : ids[below(24)];
        const uint32_t before = model.Buckets();
        if (r < (filling ? 55u : 20u)) {
            ObserverFn fn = fns[below(4)];
            model.Add(id, fn);
            ASSERT_EQ(ob_AddObserver(o, id, fn), 0);
        } else if (r < 80) {
            ASSERT_EQ(ob_RemoveObserver(o, id), model.Remove(id));
        } else if (r < 96) {
            std::map<void*, Plan> plan;
            for (void* d : ids) {
                Plan p;
                uint32_t k = below(10);
                p.act = k < 6 ? kNone : k < 7 ? kRemoveSelf : k < 9 ? kRemoveOther : kAddOther;
                p.other = ids[below(uint32_t(ids.size()))];
                p.fn = fns[below(3)];
                if (p.act != kNone) plan[d] = p;
            }
            const uint32_t flags = 1u << below(13);
            std::vector<Call> expected = model_notify(model, plan, flags);
            run.plan = plan;
            run.calls.clear();
            ASSERT_EQ(ob_Notify(o, flags), 0);
            run.plan.clear();
            ASSERT_EQ(run.calls, expected);
            notifies++;
            for (const Call& c : expected)
                if (plan.count(std::get<0>(c)) && plan[std::get<0>(c)].act != kNone) changes_in_walk++;
        } else if (r == 98 && below(3) == 0) {
            model.Clear();
            ASSERT_EQ(ob_ClearObservers(o), 0);
        } else if (r == 99 && below(3) == 0) {
            model.Free();
            ob_FreeObservers(o);
        }
        if (model.Buckets() > max_buckets) max_buckets = model.Buckets();
        if (before && model.Buckets() && model.Buckets() < before) shrinks++;
        // Same entries in the same order, same answers.
        std::vector<ModelEntry> want = model.Walk(), got = store_walk(o);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
            ASSERT_EQ(got[i].data, want[i].data) << i;
            ASSERT_EQ(got[i].fn, want[i].fn) << i;
        }
        ASSERT_EQ(ob_ObserverCount(o), int(want.size()));
        ASSERT_EQ(ob_HasNoObservers(o), want.empty() ? 1 : 0);
        void* probe = ids[below(uint32_t(ids.size()))];
        ModelEntry* m = model.Find(probe);
        ASSERT_EQ(ob_ObserverOf(o, probe), m ? m->fn : nullptr);
    }
    g_run = nullptr;
    // The sequence went through growth, shrinking and changes in the walk.
    EXPECT_GT(max_buckets, 19u);
    EXPECT_GT(shrinks, 5u);
    EXPECT_GT(changes_in_walk, 100u);
    EXPECT_GT(notifies, 1000u);
    ob_FreeObservers(o);
    ob_Destroy(o);
}

TEST_F(ObserverStoreTest, FirstObserverAllocatesNothingAndFailuresChangeNothing) {
    DrawObject* o = ob_path_New(line(), nullptr, nullptr);
    ASSERT_NE(o, nullptr);
    static char a, b, c;
    glx_MemFailAfter(1);   // the next allocation would fail
    EXPECT_EQ(ob_AddObserver(o, &a, cb_a), 0);
    EXPECT_EQ(ob_ObserverCount(o), 1);
    EXPECT_EQ(ob_AddObserver(o, &b, cb_b), -1);   // a second needs a block
    glx_MemFailAfter(0);
    EXPECT_EQ(ob_ObserverCount(o), 1);
    EXPECT_EQ(ob_ObserverOf(o, &a), ObserverFn(cb_a));
    EXPECT_EQ(ob_ObserverOf(o, &b), nullptr);
    EXPECT_EQ(ob_AddObserver(o, &b, cb_b), 0);
    EXPECT_EQ(ob_AddObserver(o, &c, cb_c), 0);
    glx_MemFailAfter(1);
    EXPECT_EQ(ob_AddObserver(o, &c, cb_a), 0);     // a replacement allocates nothing
    EXPECT_EQ(ob_RemoveObserver(o, &b), 0);         // a removal succeeds all the same
    glx_MemFailAfter(0);
    EXPECT_EQ(ob_ObserverCount(o), 2);
    EXPECT_EQ(ob_ObserverOf(o, &c), ObserverFn(cb_a));
    EXPECT_EQ(ob_RemoveObserver(o, &b), -1);
    ob_Destroy(o);   // frees the store
}

}  // namespace
