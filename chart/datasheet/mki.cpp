// mki.cpp - the multi-key index: a hash table on the whole key vector for
// exact lookups and one sorted list per key for ordered walks.
//
// Invariants: every entry is in the table and in each of the nkeys lists;
// list i is sorted by key i, then by the other keys in index order; no two
// entries share a key vector.  Shifts and deletions of key ranges are all or
// nothing: they build the new table before they change anything visible.
#include "chart/datasheet/mki.h"
#include <algorithm>
#include <cstring>
#include "kit/glx_mem.h"

static uint32_t entry_hash(const void* item, uint32_t nbuckets, void* user) {
    const MultiKeyIndex* x = static_cast<const MultiKeyIndex*>(user);
    const MkiEntry* e = static_cast<const MkiEntry*>(item);
    return hash_bytes(e->keys, sizeof(int32_t) * x->nkeys, nbuckets);
}

static int entry_equal(const void* a, const void* b, void* user) {
    const MultiKeyIndex* x = static_cast<const MultiKeyIndex*>(user);
    return memcmp(static_cast<const MkiEntry*>(a)->keys, static_cast<const MkiEntry*>(b)->keys,
                  sizeof(int32_t) * x->nkeys) == 0;
}

// Key i first, then the other keys in index order; signed differences.
static int compare_keys(const int32_t* a, const int32_t* b, int n, int i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    for (int k = 0; k < n; ++k) {
        if (k == i || a[k] == b[k]) continue;
        return a[k] < b[k] ? -1 : 1;
    }
    return 0;
}

MultiKeyIndex* mki_Create(int nkeys) {
    if (nkeys < 1 || nkeys > MKI_MAX_KEYS) return nullptr;
    MultiKeyIndex* x = (MultiKeyIndex*)glx_MemTryAllocZeroed(sizeof(MultiKeyIndex));
    if (!x) return nullptr;
    x->nkeys = (uint8_t)nkeys;
    x->lists = (Ll2List*)glx_MemTryAllocZeroed(sizeof(Ll2List) * nkeys);
    x->table = hash_create(100, entry_hash, entry_equal);
    if (!x->lists || !x->table) {
        glx_MemFree(x->lists);
        hash_destroy(x->table, nullptr, nullptr);
        glx_MemFree(x);
        return nullptr;
    }
    return x;
}

// An entry, its node pointers and its keys are one block: a sheet makes
// an entry for every cell it holds.
static MkiEntry* new_entry(const MultiKeyIndex* x, void* value, const int32_t* keys) {
    size_t size = sizeof(MkiEntry) + sizeof(Ll2Node*) * x->nkeys + sizeof(int32_t) * x->nkeys;
    MkiEntry* e = (MkiEntry*)glx_MemTryAlloc(size);
    if (!e) return nullptr;
    e->value = value;
    e->nodes = reinterpret_cast<Ll2Node**>(e + 1);
    e->keys = reinterpret_cast<int32_t*>(e->nodes + x->nkeys);
    for (int i = 0; i < x->nkeys; ++i) e->nodes[i] = nullptr;
    memcpy(e->keys, keys, sizeof(int32_t) * x->nkeys);
    return e;
}

static void free_entry(MkiEntry* e) { glx_MemFree(e); }

struct DestroyWalk { MultiKeyIndex* x; MkiValueFn fn; int result; };

static int destroy_visit(void* item, void* user) {
    DestroyWalk* w = static_cast<DestroyWalk*>(user);
    MkiEntry* e = static_cast<MkiEntry*>(item);
    if (w->fn && w->result == 0) w->result = w->fn(e->value, e->keys, w->x);
    return 0;
}

static int free_visit(void* item, void*) {
    free_entry(static_cast<MkiEntry*>(item));
    return 0;
}

int mki_Destroy(MultiKeyIndex* x, MkiValueFn callback) {
    if (!x) return 0;
    DestroyWalk w{x, callback, 0};
    hash_walk(x->table, destroy_visit, &w);
    for (int i = 0; i < x->nkeys; ++i) ll2_clear(&x->lists[i], nullptr, nullptr);
    hash_walk(x->table, free_visit, nullptr);
    hash_destroy(x->table, nullptr, nullptr);
    glx_MemFree(x->lists);
    glx_MemFree(x);
    return w.result;
}

static MkiEntry* find_entry(const MultiKeyIndex* x, const int32_t* keys) {
    MkiEntry probe{nullptr, const_cast<int32_t*>(keys), nullptr};
    return static_cast<MkiEntry*>(hash_find(x->table, &probe, const_cast<MultiKeyIndex*>(x)));
}

// Sorted place in list i.  The entry one step below or above in the
// list's least significant key, when it exists, is the exact neighbour
// (keys are integers), which makes the fills of a sheet row by row or
// column by column constant time; otherwise the walk starts at the tail,
// where most entries arrive, and goes back past every greater entry.
static Ll2Node* insert_sorted(MultiKeyIndex* x, int i, MkiEntry* e) {
    Ll2List* list = &x->lists[i];
    int last = x->nkeys - 1 == i ? x->nkeys - 2 : x->nkeys - 1;
    if (last >= 0) {
        int32_t probe[MKI_MAX_KEYS];
        memcpy(probe, e->keys, sizeof(int32_t) * x->nkeys);
        if (probe[last] > INT32_MIN) {
            probe[last]--;
            if (MkiEntry* below = find_entry(x, probe)) return ll2_insert(list, below->nodes[i], e);
            probe[last]++;
        }
        if (probe[last] < INT32_MAX) {
            probe[last]++;
            if (MkiEntry* above = find_entry(x, probe)) return ll2_insert(list, above->nodes[i]->prev, e);
        }
    }
    Ll2Node* pred = list->tail;
    while (pred && compare_keys(static_cast<MkiEntry*>(pred->data)->keys, e->keys, x->nkeys, i) > 0)
        pred = pred->prev;
    return ll2_insert(list, pred, e);
}

int mki_Insert(MultiKeyIndex* x, const int32_t* keys, void* value, MkiValueFn replace) {
    if (!x || !keys) return MKI_NOT_FOUND;
    if (MkiEntry* old = find_entry(x, keys)) {
        if (replace && replace(old->value, old->keys, x)) return MKI_VETOED;
        old->value = value;
        return MKI_OK;
    }
    MkiEntry* e = new_entry(x, value, keys);
    if (!e) return MKI_NOMEM;
    uint32_t saved = x->current;
    int joined = 0;
    for (; joined < x->nkeys; ++joined) {
        x->current = (uint32_t)joined;
        e->nodes[joined] = insert_sorted(x, joined, e);
        if (!e->nodes[joined]) break;
    }
    x->current = saved;
    if (joined == x->nkeys && hash_add(x->table, e, x) == 0) {
        x->count++;
        return MKI_OK;
    }
    for (int i = 0; i < joined; ++i) ll2_remove(&x->lists[i], e->nodes[i], nullptr, nullptr);
    free_entry(e);
    return MKI_NOMEM;
}

int mki_Find(const MultiKeyIndex* x, const int32_t* keys, void** value) {
    if (!x || !keys) return MKI_NOT_FOUND;
    MkiEntry* e = find_entry(x, keys);
    if (!e) return MKI_NOT_FOUND;
    if (value) *value = e->value;
    return MKI_OK;
}

static void unlink_entry(MultiKeyIndex* x, MkiEntry* e) {
    for (int i = 0; i < x->nkeys; ++i) ll2_remove(&x->lists[i], e->nodes[i], nullptr, nullptr);
}

int mki_Remove(MultiKeyIndex* x, const int32_t* keys, MkiValueFn callback) {
    if (!x || !keys) return MKI_NOT_FOUND;
    MkiEntry* e = find_entry(x, keys);
    if (!e) return MKI_NOT_FOUND;
    if (callback && callback(e->value, e->keys, x)) return MKI_VETOED;
    hash_remove(x->table, e, nullptr, x);
    unlink_entry(x, e);
    x->count--;
    free_entry(e);
    return MKI_OK;
}

static int give(const MultiKeyIndex* x, const MkiEntry* e, int32_t* keys, void** value) {
    if (keys) memcpy(keys, e->keys, sizeof(int32_t) * x->nkeys);
    if (value) *value = e->value;
    return MKI_OK;
}

static bool valid_list(const MultiKeyIndex* x, int i) { return x && i >= 0 && i < x->nkeys; }

int mki_FirstWithKey(const MultiKeyIndex* x, int i, int32_t v, int32_t* keys, void** value) {
    if (!valid_list(x, i)) return MKI_NOT_FOUND;
    for (Ll2Node* n = x->lists[i].head; n; n = n->next) {
        const MkiEntry* e = static_cast<const MkiEntry*>(n->data);
        if (e->keys[i] == v) return give(x, e, keys, value);
    }
    return MKI_NOT_FOUND;
}

int mki_LastWithKey(const MultiKeyIndex* x, int i, int32_t v, int32_t* keys, void** value) {
    if (!valid_list(x, i)) return MKI_NOT_FOUND;
    for (Ll2Node* n = x->lists[i].tail; n; n = n->prev) {
        const MkiEntry* e = static_cast<const MkiEntry*>(n->data);
        if (e->keys[i] == v) return give(x, e, keys, value);
    }
    return MKI_NOT_FOUND;
}

static int step_with_key(const MultiKeyIndex* x, int i, int32_t v, int32_t* keys, void** value,
                         bool forward) {
    if (!valid_list(x, i) || !keys) return MKI_NOT_FOUND;
    MkiEntry* e = find_entry(x, keys);
    if (!e) return MKI_NOT_FOUND;
    for (Ll2Node* n = forward ? e->nodes[i]->next : e->nodes[i]->prev; n;
         n = forward ? n->next : n->prev) {
        const MkiEntry* f = static_cast<const MkiEntry*>(n->data);
        if (f->keys[i] == v) return give(x, f, keys, value);
    }
    return MKI_NOT_FOUND;
}

int mki_NextWithKey(const MultiKeyIndex* x, int i, int32_t v, int32_t* keys, void** value) {
    return step_with_key(x, i, v, keys, value, true);
}

int mki_PrevWithKey(const MultiKeyIndex* x, int i, int32_t v, int32_t* keys, void** value) {
    return step_with_key(x, i, v, keys, value, false);
}

int mki_FirstKey(const MultiKeyIndex* x, int i, int32_t* key) {
    if (!valid_list(x, i) || !x->lists[i].head) return MKI_VETOED;
    if (key) *key = static_cast<MkiEntry*>(x->lists[i].head->data)->keys[i];
    return MKI_OK;
}

int mki_LastKey(const MultiKeyIndex* x, int i, int32_t* key) {
    if (!valid_list(x, i) || !x->lists[i].tail) return MKI_VETOED;
    if (key) *key = static_cast<MkiEntry*>(x->lists[i].tail->data)->keys[i];
    return MKI_OK;
}

// A move of key i of some entries, prepared so that it can be taken back.
struct KeyMove {
    MkiEntry** entries;
    int32_t*   old_keys;   // key i of each entry before the move
    uint32_t   count;
};

// The rebuild of the table: every entry but the ones about to be deleted
// (a sorted array of pointers).
struct Rebuild {
    HashTable* fresh;
    MultiKeyIndex* x;
    MkiEntry* const* skip;
    uint32_t nskip;
};

static int add_entry(void* item, void* user) {
    Rebuild* r = static_cast<Rebuild*>(user);
    MkiEntry* e = static_cast<MkiEntry*>(item);
    if (std::binary_search(r->skip, r->skip + r->nskip, e)) return 0;
    return hash_add(r->fresh, e, r->x) ? 1 : 0;
}

// Applies the move to the keys, rebuilds the table and reports each move;
// on any failure the keys and the table are as before.
static int commit_move(MultiKeyIndex* x, int i, KeyMove* m, int32_t delta, MkiMoveFn callback,
                       MkiEntry* const* skip, uint32_t nskip) {
    for (uint32_t k = 0; k < m->count; ++k) m->entries[k]->keys[i] = m->old_keys[k] + delta;
    HashTable* fresh = hash_create(x->count ? x->count : 100, entry_hash, entry_equal);
    Rebuild pass{fresh, x, skip, nskip};
    if (!fresh || hash_walk(x->table, add_entry, &pass) != 0) {
        hash_destroy(fresh, nullptr, nullptr);
        for (uint32_t k = 0; k < m->count; ++k) m->entries[k]->keys[i] = m->old_keys[k];
        return MKI_NOMEM;
    }
    int32_t old[MKI_MAX_KEYS];
    for (uint32_t k = 0; callback && k < m->count; ++k) {
        MkiEntry* e = m->entries[k];
        memcpy(old, e->keys, sizeof(int32_t) * x->nkeys);
        old[i] = m->old_keys[k];
        if (callback(e->value, e->keys, old, x) == 0) continue;
        // Vetoed: every entry moves back, and the moves reported so far
        // are reported back.
        for (uint32_t j = 0; j < m->count; ++j) m->entries[j]->keys[i] = m->old_keys[j];
        for (uint32_t j = 0; j < k; ++j) {
            MkiEntry* b = m->entries[j];
            memcpy(old, b->keys, sizeof(int32_t) * x->nkeys);
            old[i] = m->old_keys[j] + delta;
            callback(b->value, b->keys, old, x);
        }
        hash_destroy(fresh, nullptr, nullptr);
        return MKI_VETOED;
    }
    hash_destroy(x->table, nullptr, nullptr);
    x->table = fresh;
    return MKI_OK;
}

static int collect(MultiKeyIndex* x, int i, int32_t from, KeyMove* m) {
    m->count = 0;
    m->entries = (MkiEntry**)glx_MemTryAlloc(sizeof(MkiEntry*) * (x->count + 1));
    m->old_keys = (int32_t*)glx_MemTryAlloc(sizeof(int32_t) * (x->count + 1));
    if (!m->entries || !m->old_keys) return MKI_NOMEM;
    for (Ll2Node* n = x->lists[i].tail; n; n = n->prev) {
        MkiEntry* e = static_cast<MkiEntry*>(n->data);
        if (e->keys[i] < from) break;
        m->entries[m->count] = e;
        m->old_keys[m->count++] = e->keys[i];
    }
    return MKI_OK;
}

static void release(KeyMove* m) {
    glx_MemFree(m->entries);
    glx_MemFree(m->old_keys);
}

int mki_ShiftKeys(MultiKeyIndex* x, int i, int32_t a, int32_t b, MkiMoveFn callback) {
    if (!valid_list(x, i) || b < a) return MKI_NOT_FOUND;
    KeyMove m{};
    int r = collect(x, i, a, &m);
    if (r == MKI_OK && m.count) r = commit_move(x, i, &m, b - a + 1, callback, nullptr, 0);
    release(&m);
    return r;
}

int mki_DeleteKeyRange(MultiKeyIndex* x, int i, int32_t a, int32_t b, MkiMoveFn callback,
                       MkiValueFn veto) {
    if (!valid_list(x, i) || b < a) return MKI_NOT_FOUND;
    // Ask the veto for every entry to delete before anything changes.
    for (Ll2Node* n = x->lists[i].tail; n; n = n->prev) {
        MkiEntry* e = static_cast<MkiEntry*>(n->data);
        if (e->keys[i] < a) break;
        if (e->keys[i] <= b && veto && veto(e->value, e->keys, x)) return MKI_NOMEM;
    }
    KeyMove m{};
    int r = collect(x, i, a, &m);
    if (r != MKI_OK) { release(&m); return r; }
    // The entries in a..b leave the table first; the others move down.
    KeyMove moved{m.entries, m.old_keys, 0};
    MkiEntry** doomed = (MkiEntry**)glx_MemTryAlloc(sizeof(MkiEntry*) * (m.count + 1));
    if (!doomed) { release(&m); return MKI_NOMEM; }
    uint32_t ndoomed = 0;
    for (uint32_t k = 0; k < m.count; ++k) {
        if (m.old_keys[k] <= b) doomed[ndoomed++] = m.entries[k];
        else { moved.entries[moved.count] = m.entries[k]; moved.old_keys[moved.count++] = m.old_keys[k]; }
    }
    std::sort(doomed, doomed + ndoomed);
    r = commit_move(x, i, &moved, -(b - a + 1), callback, doomed, ndoomed);
    if (r == MKI_OK) {
        for (uint32_t k = 0; k < ndoomed; ++k) {
            unlink_entry(x, doomed[k]);
            free_entry(doomed[k]);
            x->count--;
        }
    }
    glx_MemFree(doomed);
    release(&m);
    return r;
}

int mki_KeyCount(const MultiKeyIndex* x) { return x ? x->nkeys : 0; }
void mki_SetUserWord(MultiKeyIndex* x, uint32_t word) { if (x) x->current = word; }
uint32_t mki_UserWord(const MultiKeyIndex* x) { return x ? x->current : 0; }
Ll2Node* mki_ListHead(const MultiKeyIndex* x, int i) { return valid_list(x, i) ? x->lists[i].head : nullptr; }
