// ll2.h - doubly linked lists of data pointers.
//
// Every list keeps head, tail and count exact.  Nodes come from one
// process-wide kit pool (first block of 1024 nodes made on the first
// insertion anywhere) and are never returned to the system.  The list
// never frees data itself, only through the callbacks a caller passes.
// Application thread only: the node pool takes no lock.
#pragma once
#include <cstddef>
#include <cstdint>

struct Ll2Node {
    Ll2Node* next;
    Ll2Node* prev;
    void*    data;
};

struct Ll2List {
    Ll2Node* head;
    Ll2Node* tail;
    int32_t  count;
};

// Callback on a data pointer; a non-zero result stops a walk.
typedef int   (*Ll2Fn)(void* data, void* user);
// Below 0: a goes first.
typedef int   (*Ll2Compare)(void* a, void* b, void* user);
typedef void* (*Ll2Copy)(void* data, void* user);        // null: failed
typedef long  (*Ll2Size)(void* data, void* user);
typedef int   (*Ll2NodeCompare)(Ll2Node* a, Ll2Node* b, void* user);
typedef Ll2Node* (*Ll2NodeCopy)(Ll2Node* node, void* user);

Ll2List* ll2_create();
int      ll2_destroy(Ll2List* list, Ll2Fn callback, void* user);
int      ll2_clear(Ll2List* list, Ll2Fn callback, void* user);
// After pred; at the head when pred is null.  Null when no node.
Ll2Node* ll2_insert(Ll2List* list, Ll2Node* pred, void* data);
// Appends at the tail (ll2_insert after the tail).
Ll2Node* ll2_append(Ll2List* list, void* data);
int      ll2_remove(Ll2List* list, Ll2Node* node, Ll2Fn callback, void* user);
Ll2Node* ll2_nth(const Ll2List* list, int32_t index);
// Before the first node whose data compares greater; equal ones keep
// insertion order.
Ll2Node* ll2_insert_sorted(Ll2List* list, void* data, Ll2Compare compare, void* user);
// Moves first..last of src (null: src head / tail) after pred in dst (null:
// at dst's head).
void     ll2_splice(Ll2List* dst, Ll2Node* pred, Ll2List* src, Ll2Node* first, Ll2Node* last);
// Detaches first..last (defaults as above) into a new list (null: no memory).
Ll2List* ll2_cut(Ll2List* list, Ll2Node* first, Ll2Node* last);
int      ll2_remove_range(Ll2List* list, Ll2Node* first, Ll2Node* last, Ll2Fn callback, void* user);
// New list of copy(data) of each element (the data itself without copy);
// null on failure, the partial copy destroyed with free_fn.
Ll2List* ll2_copy(const Ll2List* list, Ll2Copy copy, Ll2Fn free_fn, void* user);
Ll2List* ll2_copy_range(const Ll2List* list, Ll2Node* first, Ll2Node* last,
                        Ll2Copy copy, Ll2Fn free_fn, void* user);
// Intrusive headers (head/tail/count over nodes that begin with next and
// prev): appends copy(node) of every node of the chain starting at *first;
// -1 when a copy fails, else 0.
int      ll2_append_copies(Ll2List* list, Ll2Node** first, Ll2NodeCopy copy, void* user);
long     ll2_size(const Ll2List* list, Ll2Size size, void* user);
void     ll2_sort(Ll2List* list, Ll2Compare compare, void* user);
// Exchange sort of the nodes of an intrusive list by a node compare
// (above 0: b goes before a).  Relinks nodes; data stays in its node.
void     ll2_sort_nodes(Ll2List* list, Ll2NodeCompare compare, void* user);
