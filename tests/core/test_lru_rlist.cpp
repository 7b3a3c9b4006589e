// LRU caches, rectangle lists and the affine helpers.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "core/lru.h"
#include "core/rlist.h"

namespace {
uint32_t ch_hash(const void* item, uint32_t n, void*) { return (uint32_t)(uintptr_t)item % n; }
int ch_equal(const void* a, const void* b, void*) { return a == b; }
// A character carried in the pointer itself serves as both key and item, so no storage is
// involved.
void* C(char c) { return (void*)(uintptr_t)c; }
// Reads the list from head to tail, which is most recently used first; the last letter is the next
// victim.
std::string order(Ll2List* l) {
    std::string s;
    for (Ll2Node* n = l->head; n; n = n->next) s += (char)(uintptr_t)n->data;
    return s;
}
// Appends each item it is given to the string behind u. The test never clears that string, so the
// expected values accumulate.
int record(void* item, void* u) {
    *(std::string*)u += (char)(uintptr_t)item;
    return 0;
}
}  // namespace

TEST(LruCache, EvictionOrderAndSelector) {
    std::string evicted;
    LruCache* c = lru_create(2, ch_hash, ch_equal);
    EXPECT_EQ(lru_insert(c, C('A'), nullptr, record, &evicted), 0);
    EXPECT_EQ(lru_insert(c, C('B'), nullptr, record, &evicted), 0);
    // Inserting a held item returns 1 and does not count as a use. A therefore stays at the tail
    // and is the one evicted for C.
    EXPECT_EQ(lru_insert(c, C('A'), nullptr, record, &evicted), 1);   // held: no move
    EXPECT_EQ(order(c->list), "BA");
    EXPECT_EQ(lru_insert(c, C('C'), nullptr, record, &evicted), 0);
    EXPECT_EQ(evicted, "A");
    EXPECT_EQ(order(c->list), "CB");
    // A find moves B to the front, so C becomes the victim.
    EXPECT_EQ(lru_find(c, C('B'), nullptr), C('B'));
    EXPECT_EQ(lru_insert(c, C('D'), nullptr, record, &evicted), 0);
    EXPECT_EQ(evicted, "AC");
    EXPECT_EQ(order(c->list), "DB");
    // A selector that refuses everything: -1 and nothing changes.
    EXPECT_EQ(lru_insert(c, C('E'), [](void*, void*) { return 0; }, record, &evicted), -1);
    EXPECT_EQ(order(c->list), "DB");
    // A selector that accepts only D skips the older B.
    EXPECT_EQ(lru_insert(c, C('F'), [](void* it, void*) { return (int)(it == C('D')); }, record, &evicted), 0);
    EXPECT_EQ(order(c->list), "FB");
    EXPECT_EQ(lru_contains(c, C('D'), nullptr), 0);
    EXPECT_EQ(lru_remove(c, C('B'), record, &evicted), 0);
    EXPECT_EQ(lru_remove(c, C('B'), record, &evicted), -1);
    EXPECT_EQ(c->count, 1u);
    lru_destroy(c, nullptr, nullptr);

    // A capacity of 0 still gives a valid cache object that must be destroyed, but it holds
    // nothing: inserts fail with -1 and finds give null.
    LruCache* off = lru_create(0, ch_hash, ch_equal);
    EXPECT_EQ(lru_insert(off, C('A'), nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(lru_find(off, C('A'), nullptr), nullptr);
    lru_destroy(off, nullptr, nullptr);
}

TEST(LruCache2, MakeOnDemandAndEvictOnFailure) {
    // These are static because lambdas passed as plain function pointers cannot capture locals.
    // They outlive the test body, hence the clear and the explicit resets.
    static int fails_left;
    static std::string discarded;
    discarded.clear();
    // Returns the key itself as the item, after failing as many times as fails_left says.
    auto make = [](const void* key, void*) -> void* {
        if (fails_left > 0) {
            fails_left--;
            return nullptr;
        }
        return const_cast<void*>(key);
    };
    auto discard = [](void* item, void*) { discarded += (char)(uintptr_t)item; };
    LruCache2* c = lru2_create(3, make, discard, ch_hash, ch_equal);
    fails_left = 0;
    EXPECT_EQ(lru2_get(c, C('A')), C('A'));
    EXPECT_EQ(lru2_get(c, C('B')), C('B'));
    EXPECT_EQ(lru2_get(c, C('C')), C('C'));
    EXPECT_EQ(order(c->list), "CBA");
    // Make fails twice: the two oldest go, the third try succeeds.
    fails_left = 2;
    // The first null discards A, the second discards B, and the third try makes D. Only C and D
    // remain, so the cache is below its capacity of 3.
    EXPECT_EQ(lru2_get(c, C('D')), C('D'));
    EXPECT_EQ(discarded, "AB");
    EXPECT_EQ(c->count, 2u);
    // lru2_find only looks; unlike lru2_get it does not make a missing item.
    EXPECT_EQ(lru2_find(c, C('A')), nullptr);
    // E takes the free third slot, so nothing is discarded until F arrives.
    EXPECT_EQ(lru2_insert(c, C('E')), 0);
    EXPECT_EQ(lru2_insert(c, C('F')), 0);    // full: C goes
    EXPECT_EQ(discarded, "ABC");
    EXPECT_EQ(order(c->list), "FED");
    std::string seen;
    lru2_apply(c, [](LruCache2*, void* it, void* u) { *(std::string*)u += (char)(uintptr_t)it; }, &seen);
    EXPECT_EQ(seen, "FED");
    EXPECT_EQ(lru2_remove(c, C('E')), 0);
    EXPECT_EQ(lru2_remove(c, C('E')), -1);
    EXPECT_GT(lru2_size(c, nullptr), (long)sizeof(LruCache2));
    // Removing E already sent it through the discard function given at creation. Destroying then
    // discards the remaining F and D from front to back, which completes ABCEFD.
    lru2_destroy(c, discard);
    EXPECT_EQ(discarded, "ABCEFD");
}

TEST(RectList, BoundsCopyTransform) {
    RectList* l = rlist_create();
    rlist_add(l, 0, 0, 10, 10);
    // The bounds are the union of both rectangles: the left and bottom edges come from 0 and 10 of
    // the first, the top and right edges from -5 and 20 of the second.
    rlist_add(l, 5, -5, 20, 8);
    EXPECT_EQ(l->bounds.x0, 0);
    EXPECT_EQ(l->bounds.y0, -5);
    EXPECT_EQ(l->bounds.x1, 20);
    EXPECT_EQ(l->bounds.y1, 10);
    RectList* c = rlist_copy(l);
    EXPECT_EQ(c->rects->count, 2);
    // Appends the two rectangles of l to the two already copied. l keeps its own, and both lists
    // are destroyed separately below.
    rlist_add_list(c, l);
    EXPECT_EQ(c->rects->count, 4);
    // Matrices are a, b, c, d, tx, ty with x' = a*x + c*y + tx and y' = b*x + d*y + ty. This one
    // maps (x, y) to (-y, x).
    const float rot90[6] = {0, 1, -1, 0, 0, 0};
    FloatRect r{0, 0, 10, 20};
    // The corner (10, 20) maps to (-20, 10), so the edges must be put back in order to keep x0
    // below x1.
    rlist_transform_rect(&r, rot90);
    EXPECT_EQ(r.x0, -20);
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(r.y1, 10);
    const float scale[6] = {2, 0, 0, 2, 1, 1};
    // Each edge is doubled and moved by 1: 0, -5, 20, 10 become 1, -9, 41, 21. The result is a new
    // list owned by the caller.
    RectList* t = rlist_transform(l, scale);
    EXPECT_EQ(t->bounds.x0, 1);
    EXPECT_EQ(t->bounds.y0, -9);
    EXPECT_EQ(t->bounds.x1, 41);
    EXPECT_EQ(t->bounds.y1, 21);
    for (RectList* x : {l, c, t}) rlist_destroy(x);
}

TEST(Affine, InvertAndFactor) {
    const float m[6] = {2, 0, 0, 4, 10, 20};
    float inv[6];
    ASSERT_EQ(util_affine_invert(inv, m), 0);
    // Solving x' = 2x + 10 gives x = 0.5x' - 5, and y' = 4y + 20 gives y = 0.25y' - 5.
    const float want[6] = {0.5f, 0, 0, 0.25f, -5, -5};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(inv[i], want[i]) << i;
    // The determinant is 1*4 - 2*2 = 0, so there is no inverse; the call must fail without writing
    // to its output.
    const float singular[6] = {1, 2, 2, 4, 0, 0};
    float untouched[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(util_affine_invert(untouched, singular), -1);
    EXPECT_EQ(untouched[0], 9);

    AffineFactor f;
    // The angle is 0.5 radians, about 28.6 degrees.
    const float c30 = std::cos(0.5f), s30 = std::sin(0.5f);
    const float rot[6] = {c30, s30, -s30, c30, 0, 0};
    util_affine_factor(&f, rot);
    EXPECT_NEAR(f.sx, 1, 1e-6);
    EXPECT_NEAR(f.sy, 1, 1e-6);
    // The axes (c, s) and (-s, c) are perpendicular, so the cosine of the angle between them is 0
    // and the sine 1.
    EXPECT_NEAR(f.axes_cos, 0, 1e-6);
    EXPECT_NEAR(f.axes_sin, 1, 1e-6);
    const float sc[6] = {2, 0, 0, 3, 5, 6};
    util_affine_factor(&f, sc);
    EXPECT_EQ(f.sx, 2);
    EXPECT_EQ(f.sy, 3);
    EXPECT_EQ(f.rot_cos, 1);
    EXPECT_EQ(f.rot_sin, 0);
    EXPECT_EQ(f.tx, 5);
    EXPECT_EQ(f.ty, 6);
    // A zero-length axis gives finite numbers.
    const float flat[6] = {0, 0, 0, 0, 1, 1};
    // Both axes have length 0, so dividing by the length to get a direction would yield NaN; the
    // factoring must avoid that.
    util_affine_factor(&f, flat);
    for (float v : {f.sx, f.sy, f.rot_cos, f.rot_sin, f.axes_cos, f.axes_sin})
        EXPECT_TRUE(std::isfinite(v));
}
