// test_alloc_failure.cpp - drawing constructors under failed allocations.
//
// Every allocation of a constructor is made to fail in turn: the call must
// raise nothing, return null and leave nothing behind (the leak checker
// watches), and once the countdown outlasts the constructor it succeeds.
#include <gtest/gtest.h>

#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/geo.h"
#include "common/kv_test.h"
#include "kit/glx.h"

namespace {

const ColorValue kRed = [] {
    ColorValue c{};
    clr_SetRGB(&c, 65535, 0, 0);
    return c;
}();

TEST(DrawingAllocFailure, ConstructorsReturnNullWithoutRaising) {
    const float rect[4] = {0, 0, 10, 20};
    const float angles[2] = {45, 135}, spacings[2] = {4, 6};
    const kvt::Constructor cases[] = {
        {"path_New", [] { return static_cast<void*>(path_New(8)); },
         [](void* p) { path_Free(static_cast<PathRecord*>(p)); }},
        {"path_NewRect", [&] { return static_cast<void*>(path_NewRect(rect)); },
         [](void* p) { path_Free(static_cast<PathRecord*>(p)); }},
        {"rdr_New", [] { return static_cast<void*>(rdr_New()); },
         [](void* p) { rdr_Free(static_cast<RenderAttrs*>(p)); }},
        {"rdr_GradientNew", [] { return static_cast<void*>(rdr_GradientNew(0, 8, 90, &kRed, &kRed)); },
         [](void* p) { rdr_GradientFree(static_cast<GradientFill*>(p)); }},
        {"rdr_HatchNew", [&] { return static_cast<void*>(rdr_HatchNew(angles, spacings, &kRed, nullptr)); },
         [](void* p) { rdr_HatchFree(static_cast<HatchFill*>(p)); }},
        {"traj_New", [] { return static_cast<void*>(traj_New(16)); },
         [](void* p) { traj_Free(static_cast<Traj*>(p)); }},
        {"trajlist_New", [] { return static_cast<void*>(trajlist_New()); },
         [](void* p) { trajlist_Free(static_cast<TrajList*>(p)); }},
        {"chainlist_New", [] { return static_cast<void*>(chainlist_New(4)); },
         [](void* p) { chainlist_Free(static_cast<ChainList*>(p)); }},
    };
    for (const kvt::Constructor& c : cases) kvt::SweepConstructor(c);
}

}  // namespace
