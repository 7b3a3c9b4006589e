// array.cpp - growable arrays of fixed-size elements.
#include "core/array.h"
#include <cstring>
#include "kit/glx_mem.h"

// Keeps a run of equal-sized elements in one heap block that grows on demand through
// array_reserve, which creation, length setting and appending share. Growth can move the block, so
// a pointer to an element holds only until the next call that grows the array. Removal closes the
// gap but keeps the capacity.
GrowArray* array_create(uint32_t count, uint32_t elem_size) {
    GrowArray* a = (GrowArray*)glx_MemTryAllocZeroed(sizeof(GrowArray));
    if (!a) return nullptr;
    a->elem_size = elem_size;
    if ((uint64_t)count * elem_size > 0) {
        if (array_reserve(a, count) != 0) {
            glx_MemFree(a);
            return nullptr;
        }
    }
    return a;
}

void array_destroy(GrowArray* a) {
    if (!a) return;
    glx_MemFree(a->start);
    glx_MemFree(a);
}

int array_reserve(GrowArray* a, uint32_t count) {
    if (!a || a->elem_size == 0) return -1;
    if (count <= array_capacity(a)) return 0;
    // Two 32-bit factors cannot overflow a 64-bit product, so the limit below tests the true size.
    uint64_t bytes = (uint64_t)count * a->elem_size;
    if (bytes > SIZE_MAX / 2) return -1;
    // Taken as an offset because the realloc may move the block; a failed one leaves the array as
    // it was.
    size_t used = a->start ? (size_t)(a->data_end - a->start) : 0;
    char* p = (char*)glx_MemTryRealloc(a->start, (size_t)bytes);
    if (!p) return -1;
    a->start = p;
    a->data_end = p + used;
    a->storage_end = p + bytes;
    return 0;
}

int array_set_length(GrowArray* a, uint32_t count) {
    if (!a) return -1;
    if (count > array_capacity(a) && array_reserve(a, count) != 0) return -1;
    if (!a->start) return count == 0 ? 0 : -1;
    // Elements gained by lengthening are not initialised here.
    a->data_end = a->start + (size_t)count * a->elem_size;
    return 0;
}

int array_append(GrowArray* a, const void* element) {
    if (!a || a->elem_size == 0) return -1;
    uint32_t n = array_count(a);
    uint32_t cap = array_capacity(a);
    if (n == cap) {
        uint32_t grow = cap == 0 ? 1 : cap * 2;
        // Doubling a capacity of 0x80000000 wraps to 0, which this test refuses.
        if (grow <= cap || array_reserve(a, grow) != 0) return -1;
    }
    memcpy(a->data_end, element, a->elem_size);
    a->data_end += a->elem_size;
    return 0;
}

int array_remove_range(GrowArray* a, uint32_t first, uint32_t last) {
    uint32_t n = array_count(a);
    // An empty array has n = 0, so every range is refused.
    if (first > last || last >= n) return -1;
    char* from = a->start + (size_t)(last + 1) * a->elem_size;
    char* to = a->start + (size_t)first * a->elem_size;
    // Removing 1..2 of five elements moves elements 3 and 4 to index 1, leaving three.
    memmove(to, from, (size_t)(a->data_end - from));
    a->data_end -= (size_t)(last - first + 1) * a->elem_size;
    return 0;
}

GrowArray* array_copy(const GrowArray* a) {
    if (!a) return nullptr;
    // The copy gets the source's capacity, not just its count.
    GrowArray* c = array_create(array_capacity(a), a->elem_size);
    if (!c) return nullptr;
    if (a->start) {
        size_t used = (size_t)(a->data_end - a->start);
        memcpy(c->start, a->start, used);
        c->data_end = c->start + used;
    }
    return c;
}
