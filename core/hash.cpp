// hash.cpp - open hash tables with prime bucket counts, overflow arrays in
// steps of 5, growth at two thirds of the buckets used and shrinkage below
// a fifth; and the byte-pattern hashes.
//
// Invariants: nbuckets is prime and >= 13; used_buckets counts non-empty
// buckets; count counts items; an overflow array holds at least 2 items.
#include "core/hash.h"
#include <cstring>
#include "kit/glx_mem.h"
#include "core/util_str.h"

// Stores caller-owned item pointers in buckets chosen by a caller-supplied hash and tells items
// apart with a caller-supplied equality function. Adding and inserting share put, which looks for
// an equal item before place stores the new one; resizing and copying call place directly, since
// their source holds no equals to look for. Resizing rebuilds the buckets and moves every item, so
// bucket indexes and references taken before it are stale afterwards. The user pointer given to an
// operation is handed on to the hash, equality and item callbacks, so it must suit all of them.
static uint32_t fit_buckets(uint32_t n) {
    if (n < 13) n = 13;
    if (!util_is_prime(n)) n = util_next_prime(n);
    return n;
}

static void set_thresholds(HashTable* t) {
    // With 13 buckets this gives 26 / 3 = 8, so the ninth used bucket triggers growth; shrink_at
    // becomes 2. The 64-bit product keeps a large bucket count from wrapping when doubled.
    t->grow_at = (uint32_t)((uint64_t)t->nbuckets * 2 / 3);
    t->shrink_at = (uint32_t)(t->nbuckets * 0.2);
}

HashTable* hash_create(uint32_t size_hint, HashFunc hash, HashEqual equal) {
    // A hint of 0 means 100, which fit_buckets raises to the prime 101.
    if (size_hint == 0) size_hint = 100;
    HashTable* t = (HashTable*)glx_MemTryAllocZeroed(sizeof(HashTable));
    if (!t) return nullptr;
    t->nbuckets = fit_buckets(size_hint);
    t->buckets = (HashBucket*)glx_MemTryAllocZeroed(sizeof(HashBucket) * t->nbuckets);
    if (!t->buckets) {
        glx_MemFree(t);
        return nullptr;
    }
    t->hash = hash;
    t->equal = equal;
    t->flags = HASH_AUTO_RESIZE;
    set_thresholds(t);
    return t;
}

static uint32_t bucket_of(const HashTable* t, const void* item, void* user) {
    uint32_t b = t->hash(item, t->nbuckets, user);
    return b < t->nbuckets ? b : b % t->nbuckets;   // a careless hash must not index past the end
}

void* hash_find(const HashTable* t, const void* probe, void* user) {
    if (!t) return nullptr;
    const HashBucket& b = t->buckets[bucket_of(t, probe, user)];
    // A non-null overflow array means b.item is null, so just one of the two forms has to be
    // searched.
    if (b.overflow) {
        for (uint32_t i = 0; i < b.used; ++i)
            if (t->equal(b.overflow[i], probe, user)) return b.overflow[i];
        return nullptr;
    }
    if (b.item && t->equal(b.item, probe, user)) return b.item;
    return nullptr;
}

// Places an item without looking for equal ones (resizing, copying).
static int place(HashBucket* buckets, uint32_t bi, void* item, uint32_t* used_buckets) {
    HashBucket& b = buckets[bi];
    // Only this branch fills an empty bucket, so only here does used_buckets rise; a colliding
    // item leaves it unchanged. The item count is left to the caller.
    if (!b.item && !b.overflow) {
        b.item = item;
        (*used_buckets)++;
        return 0;
    }
    if (!b.overflow) {
        void** arr = (void**)glx_MemTryAlloc(sizeof(void*) * 5);
        if (!arr) return -1;
        // The direct item moves into the array first and b.item is cleared, because a bucket uses
        // one form or the other, never both.
        arr[0] = b.item;
        arr[1] = item;
        b.item = nullptr;
        b.overflow = arr;
        b.used = 2;
        b.room = 5;
        return 0;
    }
    if (b.used == b.room) {
        // The result goes to a separate variable so that a failure does not overwrite b.overflow,
        // which still holds the bucket's items.
        void** arr = (void**)glx_MemTryRealloc(b.overflow, sizeof(void*) * (b.room + 5));
        if (!arr) return -1;
        b.overflow = arr;
        b.room += 5;
    }
    b.overflow[b.used++] = item;
    return 0;
}

static void free_buckets(HashBucket* buckets, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) glx_MemFree(buckets[i].overflow);
    glx_MemFree(buckets);
}

int hash_resize(HashTable* t, uint32_t nbuckets, void* user) {
    uint32_t n = fit_buckets(nbuckets);
    HashBucket* nb = (HashBucket*)glx_MemTryAllocZeroed(sizeof(HashBucket) * n);
    if (!nb) return -1;
    uint32_t used = 0;
    uint32_t old_n = t->nbuckets;
    // The old buckets are only read until the whole move has succeeded. On failure the old count
    // is put back and the new array dropped, leaving the table as it was.
    t->nbuckets = n;    // bucket_of uses the new count
    for (uint32_t i = 0; i < old_n; ++i) {
        HashBucket& b = t->buckets[i];
        uint32_t k = b.overflow ? b.used : (b.item ? 1 : 0);
        for (uint32_t j = 0; j < k; ++j) {
            void* item = b.overflow ? b.overflow[j] : b.item;
            if (place(nb, bucket_of(t, item, user), item, &used) != 0) {
                t->nbuckets = old_n;
                free_buckets(nb, n);
                return -1;
            }
        }
    }
    free_buckets(t->buckets, old_n);
    t->buckets = nb;
    t->used_buckets = used;
    set_thresholds(t);
    return 0;
}

static void maybe_grow(HashTable* t, void* user) {
    if ((t->flags & HASH_AUTO_RESIZE) && t->used_buckets > t->grow_at) {
        // The factor truncates before rounding to a prime: 13 * 1.5 = 19.5 gives 19, which is
        // prime and is used as it is.
        uint32_t n = (uint32_t)(t->nbuckets * 1.5);
        (void)hash_resize(t, n < 13 ? 13 : n, user);   // a failed resize keeps the table valid
    }
}

// mode 0: add (refuse equal), 1: insert (replace equal).
static int put(HashTable* t, void* item, int mode, HashItemFn replace, void* user) {
    // A null item is refused because a null b.item marks an empty bucket.
    if (!t || !item) return -1;
    uint32_t bi = bucket_of(t, item, user);
    HashBucket& b = t->buckets[bi];
    void** slot = nullptr;
    if (b.overflow) {
        for (uint32_t i = 0; i < b.used && !slot; ++i)
            if (t->equal(b.overflow[i], item, user)) slot = &b.overflow[i];
    } else if (b.item && t->equal(b.item, item, user)) {
        slot = &b.item;
    }
    if (slot) {
        if (mode == 0) return -2;
        // The replace callback sees the old item while it is still stored; a non-zero result keeps
        // it and the new item is not taken. A replacement changes neither count nor used_buckets.
        if (replace && replace(*slot, user) != 0) return -3;
        *slot = item;
        return 0;
    }
    if (place(t->buckets, bi, item, &t->used_buckets) != 0) return -1;
    t->count++;
    // Growth comes last because it may free the bucket array that b and slot point into.
    maybe_grow(t, user);
    return 0;
}

int hash_add(HashTable* t, void* item, void* user) { return put(t, item, 0, nullptr, user); }

int hash_insert(HashTable* t, void* item, HashItemFn replace, void* user) {
    return put(t, item, 1, replace, user);
}

int hash_remove(HashTable* t, const void* probe, HashItemFn callback, void* user) {
    if (!t) return -1;
    HashBucket& b = t->buckets[bucket_of(t, probe, user)];
    if (b.overflow) {
        for (uint32_t i = 0; i < b.used; ++i) {
            if (!t->equal(b.overflow[i], probe, user)) continue;
            // The callback runs before anything changes, so a non-zero result refuses the removal
            // and is passed back to the caller.
            if (callback) {
                int r = callback(b.overflow[i], user);
                if (r) return r;
            }
            b.overflow[i] = b.overflow[b.used - 1];   // the last item fills the gap
            b.used--;
            t->count--;
            // The survivor goes back to being a direct item, so the bucket stays in use and
            // used_buckets is not lowered.
            if (b.used == 1) {
                void* last = b.overflow[0];
                glx_MemFree(b.overflow);
                b.overflow = nullptr;
                b.item = last;
                b.used = b.room = 0;
            } else if (b.used % 5 == 0 && b.used < b.room) {
                // Going from 6 items to 5 with room for 10 cuts the array to 5. If the
                // reallocation fails, the larger array simply stays in place.
                void** arr = (void**)glx_MemTryRealloc(b.overflow, sizeof(void*) * b.used);
                if (arr) {
                    b.overflow = arr;
                    b.room = b.used;
                }
            }
            return 0;
        }
        return -1;
    }
    if (!b.item || !t->equal(b.item, probe, user)) return -1;
    if (callback) {
        int r = callback(b.item, user);
        if (r) return r;
    }
    b.item = nullptr;
    t->used_buckets--;
    t->count--;
    if (t->used_buckets < t->shrink_at && (t->flags & HASH_AUTO_RESIZE)) {
        // With 101 buckets shrink_at is 20; if 19 single items remain, 19 * 1.3 truncates to 24
        // and the table shrinks to 29 buckets. Ten items or fewer give at most 13, so no resize is
        // tried.
        uint32_t n = (uint32_t)(t->count * 1.3);
        if (n > 13) (void)hash_resize(t, n, user);
    }
    return 0;
}

int hash_walk(const HashTable* t, HashItemFn fn, void* user) {
    if (!t) return 0;
    for (uint32_t i = 0; i < t->nbuckets; ++i) {
        const HashBucket& b = t->buckets[i];
        if (b.overflow) {
            for (uint32_t j = 0; j < b.used; ++j) {
                int r = fn(b.overflow[j], user);
                if (r) return r;
            }
        } else if (b.item) {
            int r = fn(b.item, user);
            if (r) return r;
        }
    }
    return 0;
}

int hash_clear(HashTable* t, HashItemFn callback, void* user) {
    if (!t) return 0;
    if (callback) {
        // A non-zero result leaves every item in the table, including those the callback has
        // already seen.
        int r = hash_walk(t, callback, user);
        if (r) return r;
    }
    for (uint32_t i = 0; i < t->nbuckets; ++i) {
        glx_MemFree(t->buckets[i].overflow);
        // The bucket array keeps its size; clearing does not shrink the table.
        t->buckets[i] = HashBucket{};
    }
    t->used_buckets = 0;
    t->count = 0;
    return 0;
}

int hash_destroy(HashTable* t, HashItemFn callback, void* user) {
    if (!t) return 0;
    int r = hash_clear(t, callback, user);
    // A refused clear leaves the table allocated, and it still belongs to the caller.
    if (r) return r;
    glx_MemFree(t->buckets);
    glx_MemFree(t);
    return 0;
}

namespace {
struct CopyCtx {
    HashTable* dst;
    HashCopy copy;
    HashItemFn free_fn;
    void* user;
    int failed;
};
int copy_one(void* item, void* u) {
    CopyCtx* c = (CopyCtx*)u;
    // Without a copy function both tables share the same item pointers.
    void* n = c->copy ? c->copy(item, c->user) : item;
    if (!n) return c->failed = 1;
    uint32_t bi = bucket_of(c->dst, n, c->user);
    if (place(c->dst->buckets, bi, n, &c->dst->used_buckets) != 0) {
        // This copy never reached the new table, so the clean-up in hash_copy would not find it.
        if (c->copy && c->free_fn) c->free_fn(n, c->user);
        return c->failed = 1;
    }
    c->dst->count++;
    return 0;
}
}  // namespace

HashTable* hash_copy(const HashTable* t, HashCopy copy, HashItemFn free_fn, void* user) {
    if (!t) return nullptr;
    // The source count is already prime, so the copy gets the same number of buckets and needs no
    // growth while it is filled.
    HashTable* d = hash_create(t->nbuckets, t->hash, t->equal);
    if (!d) return nullptr;
    d->flags = t->flags;
    CopyCtx c{d, copy, free_fn, user, 0};
    hash_walk(t, copy_one, &c);
    if (c.failed) {
        // The free function is passed only when items were really copied; shared items still
        // belong to the source table.
        hash_destroy(d, copy ? free_fn : nullptr, user);
        return nullptr;
    }
    return d;
}

long hash_size(const HashTable* t, HashSize size, void* user) {
    if (!t) return 0;
    long total = (long)sizeof(HashTable) + (long)(sizeof(HashBucket) * t->nbuckets);
    for (uint32_t i = 0; i < t->nbuckets; ++i) {
        const HashBucket& b = t->buckets[i];
        // Capacity is counted rather than use: an array with room for 5 holding 2 items adds five
        // pointers.
        if (b.overflow) total += (long)(sizeof(void*) * b.room);
    }
    if (size) {
        struct S { HashSize f; void* u; long sum; } s{size, user, 0};
        hash_walk(t, [](void* item, void* u) { S* p = (S*)u; p->sum += p->f(item, p->u); return 0; }, &s);
        total += s.sum;
    }
    return total;
}

uint32_t hash_bytes(const void* data, size_t length, uint32_t modulus) {
    static const int kShift[8] = {24, 16, 8, 0, 0, 8, 16, 24};
    const unsigned char* p = (const unsigned char*)data;
    uint32_t v = 0;
    // The shift repeats every 8 bytes. For "ab" the value is 0x61 << 24 ^ 0x62 << 16 = 0x61620000,
    // which modulo 13 gives bucket 1.
    for (size_t i = 0; i < length; ++i) v ^= (uint32_t)p[i] << kShift[i & 7];
    // A modulus of 0 returns the full 32-bit value instead of dividing by zero.
    return modulus ? v % modulus : v;
}

uint32_t hash_string(const char* s, uint32_t modulus) {
    // A null string hashes like an empty one, to 0.
    return hash_bytes(s, s ? strlen(s) : 0, modulus);
}
