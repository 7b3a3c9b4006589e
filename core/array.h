// array.h - growable arrays of fixed-size elements.
//
// Elements lie contiguously from start to data_end; storage_end marks the
// capacity.  An array without storage has all three null.  Callers read
// and write elements in place.
#pragma once
#include <cstddef>
#include <cstdint>

struct GrowArray {
    char*    start;         // storage start
    char*    storage_end;   // capacity end
    char*    data_end;      // end of the elements
    uint32_t elem_size;
};

inline uint32_t array_count(const GrowArray* a) {
    return (a && a->start && a->elem_size) ? uint32_t((a->data_end - a->start) / a->elem_size) : 0;
}
inline uint32_t array_capacity(const GrowArray* a) {
    return (a && a->start && a->elem_size) ? uint32_t((a->storage_end - a->start) / a->elem_size) : 0;
}
inline void* array_at(const GrowArray* a, uint32_t i) { return a->start + size_t(i) * a->elem_size; }

GrowArray* array_create(uint32_t count, uint32_t elem_size);   // null when no memory
void       array_destroy(GrowArray* array);                    // null is fine
int        array_reserve(GrowArray* array, uint32_t count);    // -1 no memory
int        array_set_length(GrowArray* array, uint32_t count); // -1 no memory
// Copies one element to the end, doubling the capacity when full (0 -> 1).
int        array_append(GrowArray* array, const void* element);
// Removes first..last inclusive (0-based); -1 when out of range.
int        array_remove_range(GrowArray* array, uint32_t first, uint32_t last);
GrowArray* array_copy(const GrowArray* array);
