// test_text_alloc.cpp - text constructors under failed allocations.
//
// Each allocation of a constructor is made to fail in turn: the call must
// raise nothing, return null and leave nothing behind (the leak checker
// watches); once the countdown outlasts the constructor it succeeds.
#include <gtest/gtest.h>

#include <functional>

#include "kit/glx.h"
#include "text/font_desc.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"

namespace {

struct Case {
    const char* name;
    std::function<void*()> make;
    std::function<void(void*)> drop;
};

TEST(TextAllocFailure, ConstructorsReturnNullWithoutRaising) {
    TextRecord* t = txt_New();
    ASSERT_NE(t, nullptr);
    txt_InsertString(t, 0, u"Hello", 1, 2);
    FontFace* face = font_DefaultFace();
    const Case cases[] = {
        // Inside the first run: the clip makes its own character run.
        {"txt_CopyRange", [&] { return static_cast<void*>(txt_CopyRange(t, 1, 3)); },
         [](void* c) { txt_ClipFree(static_cast<TextClip*>(c)); }},
        {"font_DescNew", [&] { return static_cast<void*>(font_DescNew(face)); },
         [](void* d) { font_DescFree(static_cast<FontDesc*>(d)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool built = false;
        for (long k = 1; k <= 16 && !built; k++) {
            SCOPED_TRACE(k);
            glx_MemFailAfter(k);
            void* r = nullptr;
            EXPECT_TRUE(glx_Guard([&] { r = c.make(); }));
            bool failed_inside = glx_MemFailPending() == 0;
            glx_MemFailAfter(0);
            if (failed_inside) {
                EXPECT_EQ(r, nullptr);
            } else {
                ASSERT_NE(r, nullptr);
                built = true;
            }
            if (r) c.drop(r);
        }
        EXPECT_TRUE(built);
    }
    txt_Free(t);
}

}  // namespace
