// test_text_alloc.cpp - text constructors under failed allocations.
//
// Each allocation of a constructor is made to fail in turn: the call must
// raise nothing, return null and leave nothing behind (the leak checker
// watches); once the countdown outlasts the constructor it succeeds.
#include <gtest/gtest.h>

#include "common/kv_test.h"
#include "kit/glx.h"
#include "text/font_desc.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"

namespace {

TEST(TextAllocFailure, ConstructorsReturnNullWithoutRaising) {
    TextRecord* t = txt_New();
    ASSERT_NE(t, nullptr);
    txt_InsertString(t, 0, u"Hello", 1, 2);
    FontFace* face = font_DefaultFace();
    const kvt::Constructor cases[] = {
        // Inside the first run: the clip makes its own character run.
        {"txt_CopyRange", [&] { return static_cast<void*>(txt_CopyRange(t, 1, 3)); },
         [](void* c) { txt_ClipFree(static_cast<TextClip*>(c)); }},
        {"font_DescNew", [&] { return static_cast<void*>(font_DescNew(face)); },
         [](void* d) { font_DescFree(static_cast<FontDesc*>(d)); }},
    };
    for (const kvt::Constructor& c : cases) kvt::SweepConstructor(c);
    txt_Free(t);
}

}  // namespace
