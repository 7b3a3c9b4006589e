// ll2.cpp - doubly linked lists of data pointers over one shared node pool.
//
// Invariant: head, tail and count are exact after every operation; a
// failed insertion leaves the list unchanged.
#include "core/ll2.h"
#include <utility>
#include "kit/glx_mem.h"

// Implements the lists by relinking nodes in place. Insertions take a node from the shared pool
// and hand it to link_after. Single and range removals run the callback first, then unlink the
// node and give it back to the pool, so a callback that returns non-zero leaves its node linked.
// ll2_splice and ll2_cut move whole runs without touching the pool. ll2_sort orders nodes through
// a temporary pointer array, or swaps data pointers in place when that array cannot be allocated.
static GlxPool* g_nodes = nullptr;

// A node from the shared pool (made with its first block of 1,024 nodes
// on first use), or null when memory runs out.
static Ll2Node* node_take() {
    // A failed creation leaves g_nodes null, so the next insertion tries again.
    if (!g_nodes) g_nodes = glx_PoolTryCreate(sizeof(Ll2Node), 1024);
    if (!g_nodes) return nullptr;
    return (Ll2Node*)glx_PoolTryTake(g_nodes);
}

// Only for nodes that came from node_take, which also guarantees that g_nodes is set here.
static void node_give(Ll2Node* n) { glx_PoolGive(g_nodes, n); }

// Zeroed memory is already a valid empty list: null head and tail, count 0.
Ll2List* ll2_create() { return (Ll2List*)glx_MemTryAllocZeroed(sizeof(Ll2List)); }

// Pops nodes from the head. When the callback returns non-zero, that value is returned and the
// refused node stays as the head, with the rest of the list intact behind it, so a later call
// resumes there.
int ll2_clear(Ll2List* list, Ll2Fn callback, void* user) {
    if (!list) return 0;
    while (list->head) {
        Ll2Node* n = list->head;
        if (callback) {
            int r = callback(n->data, user);
            if (r) return r;
        }
        list->head = n->next;
        if (list->head) list->head->prev = nullptr; else list->tail = nullptr;
        list->count--;
        node_give(n);
    }
    list->tail = nullptr;
    list->count = 0;
    return 0;
}

// The list is freed only after a complete clear; a non-zero result means it still exists and still
// belongs to the caller.
int ll2_destroy(Ll2List* list, Ll2Fn callback, void* user) {
    if (!list) return 0;
    int r = ll2_clear(list, callback, user);
    if (r) return r;
    glx_MemFree(list);
    return 0;
}

// Links a detached node behind pred, or at the head for a null pred. The new node's own links are
// set first, because pred->next is still needed to find the successor.
static void link_after(Ll2List* list, Ll2Node* pred, Ll2Node* n) {
    if (pred) {
        n->prev = pred;
        n->next = pred->next;
        if (pred->next) pred->next->prev = n; else list->tail = n;
        pred->next = n;
    } else {
        n->prev = nullptr;
        n->next = list->head;
        if (list->head) list->head->prev = n; else list->tail = n;
        list->head = n;
    }
    list->count++;
}

// A missing neighbour means the node is an end of the list, so head or tail moves instead. The
// node must belong to this list, or another list's ends and this count go wrong.
static void unlink(Ll2List* list, Ll2Node* n) {
    if (n->prev) n->prev->next = n->next; else list->head = n->next;
    if (n->next) n->next->prev = n->prev; else list->tail = n->prev;
    n->next = n->prev = nullptr;
    list->count--;
}

Ll2Node* ll2_insert(Ll2List* list, Ll2Node* pred, void* data) {
    Ll2Node* n = node_take();
    if (!n) return nullptr;
    n->data = data;
    link_after(list, pred, n);
    return n;
}

// On an empty list the tail is null, which ll2_insert takes as insertion at the head.
Ll2Node* ll2_append(Ll2List* list, void* data) { return ll2_insert(list, list->tail, data); }

// A non-zero callback result is returned and the node stays in the list.
int ll2_remove(Ll2List* list, Ll2Node* node, Ll2Fn callback, void* user) {
    if (!list || !list->head || !node) return 0;
    if (callback) {
        int r = callback(node->data, user);
        if (r) return r;
    }
    unlink(list, node);
    node_give(node);
    return 0;
}

Ll2Node* ll2_nth(const Ll2List* list, int32_t index) {
    if (!list || index < 0 || index >= list->count) return nullptr;
    // Walks from the nearer end: with 10 nodes, index 2 takes two steps from the head and index 7
    // two steps back from the tail.
    if (index < list->count / 2) {
        Ll2Node* n = list->head;
        while (index-- > 0) n = n->next;
        return n;
    }
    Ll2Node* n = list->tail;
    for (int32_t i = list->count - 1; i > index; --i) n = n->prev;
    return n;
}

Ll2Node* ll2_insert_sorted(Ll2List* list, void* data, Ll2Compare compare, void* user) {
    // The tail stays the predecessor if nothing compares greater. Inserting 5 into 3, 5, 8 stops
    // at 8, so the new 5 lands behind the old one.
    Ll2Node* pred = list->tail;
    for (Ll2Node* n = list->head; n; n = n->next) {
        if (compare(data, n->data, user) < 0) {
            pred = n->prev;
            break;
        }
    }
    return ll2_insert(list, pred, data);
}

// Last must be reachable from first, and pred must lie outside the run. Dst and src may be the
// same list, since the run is fully detached before pred's links are read.
void ll2_splice(Ll2List* dst, Ll2Node* pred, Ll2List* src, Ll2Node* first, Ll2Node* last) {
    if (!src || !src->head) return;
    if (!first) first = src->head;
    if (!last) last = src->tail;
    // Detach the run from the source.
    int32_t n = 1;
    // Counts the run for both totals, so a splice costs time in proportion to its length.
    for (Ll2Node* p = first; p != last; p = p->next) n++;
    if (first->prev) first->prev->next = last->next; else src->head = last->next;
    if (last->next) last->next->prev = first->prev; else src->tail = first->prev;
    src->count -= n;
    // Link it into the destination.
    if (pred) {
        last->next = pred->next;
        if (pred->next) pred->next->prev = last; else dst->tail = last;
        pred->next = first;
        first->prev = pred;
    } else {
        first->prev = nullptr;
        last->next = dst->head;
        if (dst->head) dst->head->prev = last; else dst->tail = last;
        dst->head = first;
    }
    dst->count += n;
}

// An empty or null source yields a new empty list, not null.
Ll2List* ll2_cut(Ll2List* list, Ll2Node* first, Ll2Node* last) {
    Ll2List* out = ll2_create();
    if (!out) return nullptr;
    ll2_splice(out, nullptr, list, first, last);
    return out;
}

// On a non-zero callback result the nodes already visited are gone, while the refused node and
// those after it remain.
int ll2_remove_range(Ll2List* list, Ll2Node* first, Ll2Node* last, Ll2Fn callback, void* user) {
    if (!list || !list->head) return 0;
    if (!first) first = list->head;
    if (!last) last = list->tail;
    Ll2Node* n = first;
    for (;;) {
        // Successor and end test are taken now because node_give ends the use of n below.
        Ll2Node* next = n->next;
        bool end = (n == last);
        if (callback) {
            int r = callback(n->data, user);
            if (r) return r;
        }
        unlink(list, n);
        node_give(n);
        if (end || !next) break;
        n = next;
    }
    return 0;
}

// Copies in order up to and including last. An empty or null source gives an empty list, so null
// always means failure.
Ll2List* ll2_copy_range(const Ll2List* list, Ll2Node* first, Ll2Node* last,
                        Ll2Copy copy, Ll2Fn free_fn, void* user) {
    Ll2List* out = ll2_create();
    if (!out) return nullptr;
    if (!list || !list->head) return out;
    if (!first) first = list->head;
    if (!last) last = list->tail;
    for (Ll2Node* n = first; n; n = n->next) {
        void* d = copy ? copy(n->data, user) : n->data;
        if (copy && !d) {
            ll2_destroy(out, free_fn, user);
            return nullptr;
        }
        if (!ll2_append(out, d)) {
            // This copy is not in the new list yet, so ll2_destroy would not reach it.
            if (copy && free_fn) free_fn(d, user);
            // Without copy the elements are the source's own data and must not be passed to
            // free_fn.
            ll2_destroy(out, copy ? free_fn : nullptr, user);
            return nullptr;
        }
        if (n == last) break;
    }
    return out;
}

Ll2List* ll2_copy(const Ll2List* list, Ll2Copy copy, Ll2Fn free_fn, void* user) {
    return ll2_copy_range(list, nullptr, nullptr, copy, free_fn, user);
}

// Links the nodes that copy returns instead of taking them from the pool. Copies appended before a
// failure stay in the list. The source chain must not be the list's own, or the walk would keep
// meeting its new nodes.
int ll2_append_copies(Ll2List* list, Ll2Node** first, Ll2NodeCopy copy, void* user) {
    for (Ll2Node* n = first ? *first : nullptr; n; n = n->next) {
        Ll2Node* c = copy(n, user);
        if (!c) return -1;
        c->next = nullptr;
        c->prev = list->tail;
        if (list->tail) list->tail->next = c; else list->head = c;
        list->tail = c;
        list->count++;
    }
    return 0;
}

long ll2_size(const Ll2List* list, Ll2Size size, void* user) {
    if (!list) return 0;
    long total = (long)sizeof(Ll2List);
    for (Ll2Node* n = list->head; n; n = n->next) {
        total += (long)sizeof(Ll2Node);
        if (size) total += size(n->data, user);
    }
    return total;
}

// ---- sorting -------------------------------------------------------------------
namespace {
struct SortCtx {
    Ll2Node** a;
    Ll2Compare cmp;
    void* user;
    int c(int i, int j) const { return cmp(a[i]->data, a[j]->data, user); }
    void swap(int i, int j) const { std::swap(a[i], a[j]); }
};

// Finishes the short ranges that quick_sort leaves, at most 10 elements.
void insertion_sort(const SortCtx& s, int lo, int hi) {
    for (int i = lo + 1; i <= hi; ++i) {
        for (int j = i; j > lo && s.c(j - 1, j) > 0; --j) s.swap(j - 1, j);
    }
}

// Equal elements may change their order. Recursing only into the smaller part keeps the recursion
// depth logarithmic in the range size.
void quick_sort(const SortCtx& s, int lo, int hi) {
    while (hi - lo + 1 > 10) {
        int mid = lo + (hi - lo) / 2;
        s.swap(lo, mid);                    // pivot to the front
        int i = lo + 1, j = hi;
        // When the scans cross, lo + 1 to j holds elements not above the pivot and everything past
        // j is greater, so j is the pivot's final place.
        for (;;) {
            while (i <= j && s.c(i, lo) <= 0) ++i;
            while (i <= j && s.c(j, lo) > 0) --j;
            if (i >= j) break;
            s.swap(i, j);
        }
        s.swap(lo, j);                      // pivot into its place
        // Recurse into the smaller side, loop on the larger one.
        if (j - lo < hi - j) {
            quick_sort(s, lo, j - 1);
            lo = j + 1;
        } else {
            quick_sort(s, j + 1, hi);
            hi = j - 1;
        }
    }
    if (hi > lo) insertion_sort(s, lo, hi);
}

// Batcher's merge-exchange sort on the data pointers, without extra memory.
void merge_exchange(Ll2List* list, Ll2Compare cmp, void* user) {
    int n = list->count;
    int t = 1;
    while ((1 << t) < n) ++t;
    // With 4 elements, p = 2 compares positions (0,2) and (1,3); p = 1 then compares (0,1) and
    // (2,3), and a second round with r = 1 compares (1,2).
    for (int p = 1 << (t - 1); p > 0; p >>= 1) {
        int q = 1 << (t - 1), r = 0, d = p;
        for (;;) {
            for (int i = 0; i < n - d; ++i) {
                if ((i & p) == r) {
                    Ll2Node* x = ll2_nth(list, i);
                    Ll2Node* y = ll2_nth(list, i + d);
                    if (cmp(x->data, y->data, user) > 0) std::swap(x->data, y->data);
                }
            }
            if (q == p) break;
            d = q - p;
            q >>= 1;
            r = p;
        }
    }
}
}  // namespace

// Normally nodes are relinked and keep their data. In the fallback the nodes stay put and their
// data moves, so callers cannot rely on a held node pointer keeping its data.
void ll2_sort(Ll2List* list, Ll2Compare compare, void* user) {
    if (!list || list->count < 2) return;
    int n = list->count;
    Ll2Node** a = (Ll2Node**)glx_MemTryAlloc(sizeof(Ll2Node*) * (size_t)n);
    if (!a) {
        merge_exchange(list, compare, user);
        return;
    }
    int i = 0;
    for (Ll2Node* p = list->head; p; p = p->next) a[i++] = p;
    SortCtx s{a, compare, user};
    quick_sort(s, 0, n - 1);
    // Rebuilds every link from the array; the old links are not needed any more.
    for (i = 0; i < n; ++i) {
        a[i]->prev = i ? a[i - 1] : nullptr;
        a[i]->next = i + 1 < n ? a[i + 1] : nullptr;
    }
    list->head = a[0];
    list->tail = a[n - 1];
    glx_MemFree(a);
}

void ll2_sort_nodes(Ll2List* list, Ll2NodeCompare compare, void* user) {
    if (!list) return;
    for (Ll2Node* pos = list->head; pos; pos = pos->next) {
        for (Ll2Node* later = pos->next; later;) {
            Ll2Node* next_later = later->next;
            if (compare(pos, later, user) > 0) {
                // Exchange the places of pos and later.
                Ll2Node* lp = later->prev;
                unlink(list, later);
                link_after(list, pos->prev, later);
                unlink(list, pos);
                // For adjacent nodes lp is pos itself, which has just been unlinked, so pos goes
                // behind later instead.
                link_after(list, lp == pos ? later : lp, pos);
                std::swap(pos, later);          // pos now names the node at this position
                // After the swap, later names the node now standing at the old place, so the scan
                // goes on from there.
                next_later = later->next;
            }
            later = next_later;
        }
    }
}
