// core_mem.h - allocation helpers of the core library (internal).
//
// The kit allocator raises when memory runs out; the core library's
// operations report that as null or -1 instead, so every allocation here
// goes through these wrappers, which turn the kit's exception into null.
#pragma once
#include <cstddef>
#include "kit/glx_except.h"
#include "kit/glx_mem.h"

inline void* core_alloc(size_t size) {
    try { return glx_MemAlloc(size ? size : 1); } catch (const GlxException&) { return nullptr; }
}
inline void* core_zalloc(size_t size) {
    try { return glx_MemAllocZeroed(size ? size : 1); } catch (const GlxException&) { return nullptr; }
}
inline void* core_realloc(void* p, size_t size) {
    try { return glx_MemRealloc(p, size ? size : 1); } catch (const GlxException&) { return nullptr; }
}
inline void core_free(void* p) { glx_MemFree(p); }
