// geo_internal.h - limits shared by the geometry files.
//
// The geometry operations report failure through their results, so they
// allocate only through the kit's non-raising calls (glx_MemTryAlloc and
// its kin) and check every result for null.
#pragma once
#include <cstddef>

#include "kit/glx.h"

namespace geo {

// Element counts are kept below this so that no size computation overflows.
constexpr size_t kMaxElems = size_t(1) << 28;

}  // namespace geo
