// geo_internal.h - allocation helpers shared by the geometry files.
//
// The kit allocator raises on failure; the geometry operations report
// failure through their results instead, so every allocation goes through
// these helpers, which turn the exception into null.
#pragma once
#include <cstddef>

#include "kit/glx.h"

namespace geo {

inline void* alloc(size_t n) {
    void* p = nullptr;
    if (!glx_Guard([&] { p = glx_MemAlloc(n ? n : 1); })) return nullptr;
    return p;
}
inline void* alloc_zeroed(size_t n) {
    void* p = nullptr;
    if (!glx_Guard([&] { p = glx_MemAllocZeroed(n ? n : 1); })) return nullptr;
    return p;
}
inline void* realloc(void* old, size_t n) {
    void* p = nullptr;
    if (!glx_Guard([&] { p = glx_MemRealloc(old, n ? n : 1); })) return nullptr;
    return p;
}
inline void free(void* p) { glx_MemFree(p); }

// Element counts are kept below this so that no size computation overflows.
constexpr size_t kMaxElems = size_t(1) << 28;

}  // namespace geo
