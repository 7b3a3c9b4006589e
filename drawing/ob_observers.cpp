// ob_observers.cpp - the observer store of a drawing object.
//
// An object's observers are an ObserverStore inside the object: no entry
// allocates nothing, one entry sits inline, two or more live in one block
// of exactly `count` entries.  The entries are kept in calling order,
// which is the bucket order of a pointer hash over a prime number of
// buckets (ObserverStore in ob_object.h gives the rules); the order
// decides, for instance, which borrower inherits a lender's data.
//
// Invariants: count <= 1 uses `one`, count >= 2 uses `many`; the entries
// are grouped by ascending bucket under `nbuckets`; no two entries share
// a data pointer; `nbuckets` is 0 only while the store never held an
// entry since it was made or freed.
//
// A notification calls the observers from a snapshot of the entries, and
// an entry removed by an earlier callback of the same walk is skipped
// (one replaced by ob_AddObserver is called with its new callback), so a
// callback that adds or removes observers, itself included, never leaves
// the walk holding a dangling entry.
#include <cstring>
#include <vector>

#include "core/util_str.h"
#include "drawing/ob_internal.h"
#include "kit/glx.h"

namespace {

constexpr uint32_t kFirstBuckets = 13;

uint32_t fit_buckets(uint32_t n) {
    if (n < kFirstBuckets) n = kFirstBuckets;
    if (!util_is_prime(n)) n = util_next_prime(n);
    return n;
}

uint32_t bucket_of(const void* data, uint32_t nbuckets) {
    return hash_bytes(&data, sizeof data, nbuckets);
}

ObserverEntry* entries(ObserverStore* s) { return s->count >= 2 ? s->many : &s->one; }
const ObserverEntry* entries(const ObserverStore* s) { return s->count >= 2 ? s->many : &s->one; }

ObserverEntry* find(ObserverStore* s, const void* data) {
    ObserverEntry* e = entries(s);
    for (uint32_t i = 0; i < s->count; i++)
        if (e[i].data == data) return &e[i];
    return nullptr;
}

// Buckets holding at least one entry (the entries are grouped by bucket).
uint32_t used_buckets(const ObserverStore* s) {
    const ObserverEntry* e = entries(s);
    uint32_t used = 0;
    for (uint32_t i = 0; i < s->count; i++)
        if (i == 0 || bucket_of(e[i].data, s->nbuckets) != bucket_of(e[i - 1].data, s->nbuckets)) used++;
    return used;
}

// Regroups the entries by their buckets under a new bucket count, keeping
// the order within each bucket (a stable insertion sort: the stores are
// small).
void rebucket(ObserverStore* s, uint32_t nbuckets) {
    s->nbuckets = fit_buckets(nbuckets);
    ObserverEntry* e = entries(s);
    for (uint32_t i = 1; i < s->count; i++) {
        ObserverEntry x = e[i];
        uint32_t b = bucket_of(x.data, s->nbuckets);
        uint32_t j = i;
        for (; j > 0 && bucket_of(e[j - 1].data, s->nbuckets) > b; j--) e[j] = e[j - 1];
        e[j] = x;
    }
}

// Cuts the store to its first `n` entries (n < count).  The block only
// gets smaller, so a failed reallocation keeps the larger block, which
// stays correct; nothing here can fail.
void cut_to(ObserverStore* s, uint32_t n) {
    if (n <= 1) {
        ObserverEntry keep = n == 1 ? entries(s)[0] : ObserverEntry{nullptr, nullptr};
        if (s->count >= 2) glx_MemFree(s->many);
        s->one = keep;
    } else if (void* smaller = glx_MemTryRealloc(s->many, n * sizeof(ObserverEntry))) {
        s->many = static_cast<ObserverEntry*>(smaller);
    }
    s->count = n;
}

}  // namespace

int ob_AddObserver(DrawObject* o, void* data, ObserverFn fn) {
    if (!o) return -1;
    ObserverStore* s = &o->observers;
    if (s->nbuckets == 0) s->nbuckets = kFirstBuckets;
    if (ObserverEntry* found = find(s, data)) {
        found->fn = fn;
        return 0;
    }
    // The new entry goes after the last entry of its bucket or of a lower one.
    uint32_t b = bucket_of(data, s->nbuckets);
    const ObserverEntry* e = entries(s);
    uint32_t at = 0;
    while (at < s->count && bucket_of(e[at].data, s->nbuckets) <= b) at++;
    if (s->count == 0) {
        s->one = ObserverEntry{data, fn};
        s->count = 1;
    } else {
        auto* block = static_cast<ObserverEntry*>(glx_MemTryAlloc((s->count + 1) * sizeof(ObserverEntry)));
        if (!block) return -1;
        std::memcpy(block, e, at * sizeof(ObserverEntry));
        block[at] = ObserverEntry{data, fn};
        std::memcpy(block + at + 1, e + at, (s->count - at) * sizeof(ObserverEntry));
        if (s->count >= 2) glx_MemFree(s->many);
        s->many = block;
        s->count++;
    }
    if (used_buckets(s) > uint32_t(uint64_t(s->nbuckets) * 2 / 3)) {
        uint32_t n = uint32_t(s->nbuckets * 1.5);
        rebucket(s, n);
    }
    return 0;
}

int ob_RemoveObserver(DrawObject* o, void* data) {
    if (!o) return -1;
    ObserverStore* s = &o->observers;
    ObserverEntry* e = entries(s);
    uint32_t i = 0;
    while (i < s->count && e[i].data != data) i++;
    if (i == s->count) return -1;
    // The last entry of the same bucket takes the removed entry's place.
    uint32_t b = bucket_of(data, s->nbuckets);
    uint32_t last = i;
    while (last + 1 < s->count && bucket_of(e[last + 1].data, s->nbuckets) == b) last++;
    bool alone = last == i && (i == 0 || bucket_of(e[i - 1].data, s->nbuckets) != b);
    e[i] = e[last];
    std::memmove(e + last, e + last + 1, (s->count - last - 1) * sizeof(ObserverEntry));
    cut_to(s, s->count - 1);
    if (alone && used_buckets(s) < uint32_t(s->nbuckets * 0.2)) {
        uint32_t n = uint32_t(s->count * 1.3);
        if (n > kFirstBuckets) rebucket(s, n);
    }
    return 0;
}

ObserverFn ob_ObserverOf(const DrawObject* o, void* data) {
    if (!o) return nullptr;
    const ObserverEntry* e = entries(&o->observers);
    for (uint32_t i = 0; i < o->observers.count; i++)
        if (e[i].data == data) return e[i].fn;
    return nullptr;
}

int ob_HasNoObservers(const DrawObject* o) { return o->observers.count == 0 ? 1 : 0; }

int ob_ObserverCount(const DrawObject* o) { return int(o->observers.count); }

int ob_ClearObservers(DrawObject* o) {
    if (o->observers.count) cut_to(&o->observers, 0);
    return 0;
}

void ob_FreeObservers(DrawObject* o) {
    if (o->observers.count) cut_to(&o->observers, 0);
    o->observers.nbuckets = 0;
}

namespace {
// A copy of the entries: on the stack for the usual few.
struct Snapshot {
    ObserverEntry local[8];
    std::vector<ObserverEntry> heap;
    const ObserverEntry* items = local;
    uint32_t count = 0;

    explicit Snapshot(const ObserverStore* s) : count(s->count) {
        if (count > 8) {
            heap.assign(entries(s), entries(s) + count);
            items = heap.data();
        } else if (count > 0) {
            std::memcpy(local, entries(s), count * sizeof(ObserverEntry));
        }
    }
};
}  // namespace

int ob_CallObservers(DrawObject* o, uint32_t flags, const void* args) {
    if (o->observers.count == 0) return 0;
    Snapshot snap(&o->observers);
    for (uint32_t i = 0; i < snap.count; i++) {
        // Skip entries taken out by an earlier callback; call a replaced
        // one with its current callback.
        ObserverEntry* cur = find(&o->observers, snap.items[i].data);
        if (!cur || !cur->fn) continue;
        ObserverEntry call = *cur;
        call.fn(o, call.data, flags, args);
    }
    return 0;
}

int ob_ForEachObserver(DrawObject* o, void (*fn)(void* data, ObserverFn cb, void* user), void* user) {
    if (!o) return 0;
    Snapshot snap(&o->observers);
    for (uint32_t i = 0; i < snap.count; i++) fn(snap.items[i].data, snap.items[i].fn, user);
    return 0;
}
