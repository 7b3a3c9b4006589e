// geo_internal.h - limits shared by the geometry files.
//
// The geometry operations report failure through their results, so they
// allocate only through the kit's non-raising calls (glx_MemTryAlloc and
// its kin) and check every result for null.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kit/glx.h"

namespace geo {

// Element counts are kept below this so that no size computation overflows.
constexpr size_t kMaxElems = size_t(1) << 28;

// The trajectory and trap lists are the same doubly linked list of items
// with a bounding box (x, y, w, h, head, tail, count; each item x, y, w, h,
// next, prev); these operations serve both.

template <class List, class Item>
void list_append(List* list, Item* t) {
    t->next = nullptr;
    t->prev = list->tail;
    if (list->tail) list->tail->next = t;
    else list->head = t;
    list->tail = t;
    list->count++;
}

// Frees the items with free_item, then the list.
template <class List, class FreeItem>
int list_free(List* list, FreeItem free_item) {
    if (!list) return 0;
    for (auto* t = list->head; t;) {
        auto* n = t->next;
        free_item(t);
        t = n;
    }
    glx_MemFree(list);
    return 0;
}

// A new list of copies made by copy_item; null when anything fails.
template <class List, class CopyItem, class FreeItem>
List* list_copy(const List* list, CopyItem copy_item, FreeItem free_item) {
    if (!list) return nullptr;
    auto* c = static_cast<List*>(glx_MemTryAllocZeroed(sizeof(List)));
    if (!c) return nullptr;
    for (auto* t = list->head; t; t = t->next) {
        auto* d = copy_item(t);
        if (!d) {
            list_free(c, free_item);
            return nullptr;
        }
        list_append(c, d);
    }
    c->x = list->x;
    c->y = list->y;
    c->w = list->w;
    c->h = list->h;
    return c;
}

// The list's box becomes the union of its items' boxes (0 when empty).
template <class List>
int list_bbox(List* list) {
    if (!list) return -1;
    bool any = false;
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (auto* t = list->head; t; t = t->next) {
        int64_t r = int64_t(t->x) + t->w, b = int64_t(t->y) + t->h;
        x0 = any ? std::min<int64_t>(x0, t->x) : t->x;
        y0 = any ? std::min<int64_t>(y0, t->y) : t->y;
        x1 = any ? std::max<int64_t>(x1, r) : r;
        y1 = any ? std::max<int64_t>(y1, b) : b;
        any = true;
    }
    list->x = int32_t(x0);
    list->y = int32_t(y0);
    list->w = int32_t(x1 - x0);
    list->h = int32_t(y1 - y0);
    return 0;
}

}  // namespace geo
