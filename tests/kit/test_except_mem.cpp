// Exceptions by class, memory failure, pools, tags and hash tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "kit/glx.h"

// Tests the kit's base services: exceptions matched by class ancestry, allocation in raising and
// non-raising forms, pools, interned tags and hash tables. The memory tests steer failures with
// glx_MemFailAfter(n), which makes the nth allocation from then on fail once, while 0 disarms it.
// That counter outlives a test, so each must leave it spent or cleared, or an allocation in a
// later one would fail. Tags too stay interned from test to test, which is why lookups expected to
// miss use names that appear nowhere else.
TEST(KitException, CaughtByClassAndAncestor) {
    // One row raises a class and asks whether it descends from ancestor. The false rows keep the
    // test from passing if everything matched: glx_ExAlloc, for one, is no kind of glx_ExRealloc.
    struct Case { const GlxExceptionClass* raised; const GlxExceptionClass* ancestor; bool is_a; };
    const Case cases[] = {
        {&glx_ExAccess, &glx_ExUserRequest, true},
        {&glx_ExAccess, &glx_ExFileSystem, true},
        {&glx_ExAccess, &glx_ExName, false},
        {&glx_ExDirectoryName, &glx_ExName, true},
        {&glx_ExArgTag, &glx_ExArg, true},
        {&glx_ExNull, &glx_ExReturn, true},
        {&glx_ExFileNotClosed, &glx_ExBTreeManager, true},
        {&glx_ExAlloc, &glx_ExRealloc, false},
        {&glx_ExAbandon, &glx_ExException, true},
    };
    for (const Case& c : cases) {
        try {
            // The message is formatted as by printf, so "code %d" with 7 must arrive as "code 7".
            glx_Raise(c.raised, "code %d", 7);
            FAIL() << "no raise";
        } catch (const GlxException& e) {
            // The exception keeps the exact class raised; only glx_ExceptionIsA looks at
            // ancestors.
            EXPECT_EQ(e.cls(), c.raised);
            EXPECT_EQ(e.message(), "code 7");
            EXPECT_EQ(glx_ExceptionIsA(e, c.ancestor), c.is_a) << c.raised->name << " / " << c.ancestor->name;
        }
    }
}

TEST(KitException, FindByNameAndCurrentAndReRaise) {
    // The search goes by the class's readable name, not by its identifier in the code.
    EXPECT_EQ(glx_ExceptionClassFind("File not properly closed"), &glx_ExFileNotClosed);
    EXPECT_EQ(glx_ExceptionClassFind("No Space"), &glx_ExNoSpace);
    EXPECT_EQ(glx_ExceptionClassFind("nothing"), nullptr);
    // Outside a handler there is no current exception.
    EXPECT_EQ(glx_CurrentException(), nullptr);
    try {
        try {
            GLX_RAISE(&glx_ExState, "inner");
        } catch (const GlxException&) {
            const GlxException* cur = glx_CurrentException();
            ASSERT_NE(cur, nullptr);
            EXPECT_EQ(cur->cls(), &glx_ExState);
            // The raising macro records its place in the source, so the line is above 0.
            EXPECT_GT(cur->line(), 0);
            // Passes the exception being handled on to the outer handler, which must see the same
            // message.
            glx_ReRaise();
        }
    } catch (const GlxException& e) {
        EXPECT_EQ(e.message(), "inner");
    }
    // Starts with a different class, so that glx_ExLimit below can only have come from the guard.
    GlxException caught(&glx_ExException, "");
    // The guard turns a raise into false and copies the exception out; a body that ends normally
    // gives true, and the second argument may be left out.
    EXPECT_FALSE(glx_Guard([] { glx_Raise(&glx_ExLimit, "full"); }, &caught));
    EXPECT_EQ(caught.cls(), &glx_ExLimit);
    EXPECT_TRUE(glx_Guard([] {}));
}

TEST(KitMemory, FailedAllocationRaisesNeverNull) {
    void* p = glx_MemAllocZeroed(64);
    for (int i = 0; i < 64; i++) EXPECT_EQ(static_cast<char*>(p)[i], 0);
    glx_MemFailAfter(1);
    EXPECT_THROW(glx_MemAlloc(16), GlxException);
    // With 2, the allocation of q passes and the realloc after it is the one that fails.
    glx_MemFailAfter(2);
    void* q = glx_MemAlloc(8);
    try {
        // When the call raises, the assignment does not happen, so p still names the old block,
        // which is freed below.
        p = glx_MemRealloc(p, 128);
        FAIL();
    } catch (const GlxException& e) {
        EXPECT_EQ(e.cls(), &glx_ExRealloc);
    }
    glx_MemFailAfter(0);
    glx_MemFree(q);
    glx_MemFree(p);
    glx_MemFree(nullptr);
}

// The non-raising forms: each fails (null, nothing raised) exactly where
// the raising form would raise, and succeeds otherwise.
TEST(KitMemory, TryFormsReturnNullWhereTheOthersRaise) {
    struct Case {
        const char* name;
        // Receives the old block in each row, though only the realloc row uses it. The lambdas
        // capture nothing, so they convert to plain function pointers.
        void* (*call)(void* old);
        bool takes_old;              // on success the result replaces old
    };
    static char kept[32] = "the old block keeps its bytes";
    const Case cases[] = {
        {"alloc", [](void*) { return glx_MemTryAlloc(16); }, false},
        {"alloc zeroed", [](void*) { return glx_MemTryAllocZeroed(16); }, false},
        {"realloc", [](void* old) { return glx_MemTryRealloc(old, 4096); }, true},
        {"strdup", [](void*) { return static_cast<void*>(glx_MemTryStrdup("a copy")); }, false},
        {"string dup", [](void*) { return static_cast<void*>(glx_StringTryDup(u"a copy")); }, false},
        {"string create", [](void*) { return static_cast<void*>(glx_StringTryCreate(u"a copy", 3)); }, false},
        {"string concat", [](void*) { return static_cast<void*>(glx_StringTryConcat(u"a ", u"copy")); }, false},
        {"string from native", [](void*) { return static_cast<void*>(glx_StringTryFromNative("caf\xc3\xa9")); },
         false},
        {"string to native", [](void*) { return static_cast<void*>(glx_StringTryToNative(u"caf\u00e9")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Allocated before the hook is armed, or this allocation would use up the failure meant
        // for the call under test.
        void* old = glx_MemTryAlloc(sizeof kept);
        ASSERT_NE(old, nullptr);
        std::memcpy(old, kept, sizeof kept);
        glx_MemFailAfter(1);
        void* failed = nullptr;
        // A true guard shows that nothing was raised; the null result alone would not, as failed
        // starts out null.
        EXPECT_TRUE(glx_Guard([&] { failed = c.call(old); }));
        EXPECT_EQ(failed, nullptr);
        // A failed realloc must leave the old block in place with its bytes.
        EXPECT_EQ(std::memcmp(old, kept, sizeof kept), 0);
        void* p = c.call(old);       // the hook is spent: this one succeeds
        ASSERT_NE(p, nullptr);
        // A successful realloc has taken over the old block, so only its result may be freed; in
        // the other rows old is still the test's to free.
        if (c.takes_old) EXPECT_EQ(std::memcmp(p, kept, sizeof kept), 0);
        else glx_MemFree(old);
        glx_MemFree(p);
    }
    glx_MemFailAfter(0);

    // The string forms give the same text as the raising ones.
    GlxChar* joined = glx_StringTryConcat(u"a ", u"copy");
    GlxChar* n = glx_StringTryFromNative("caf\xc3\xa9");
    char* back = glx_StringTryToNative(n);
    EXPECT_EQ(glx_StringToStd(joined), "a copy");
    EXPECT_EQ(std::string(back), "caf\xc3\xa9");
    // Null in gives null out, so a null result need not mean that memory ran out.
    EXPECT_EQ(glx_StringTryDup(nullptr), nullptr);
    EXPECT_EQ(glx_StringTryFromNative(nullptr), nullptr);
    glx_StringFree(joined);
    glx_StringFree(n);
    glx_MemFree(back);

    // A pool whose next block cannot be had gives null and stays usable.
    GlxPool* pool = glx_PoolTryCreate(24, 2);
    ASSERT_NE(pool, nullptr);
    // The pool was made for 24-byte items, two to a block: these two takes fill the first block,
    // and the third needs a new one, where the hook strikes.
    void* a = glx_PoolTryTake(pool);
    void* b = glx_PoolTryTake(pool);
    ASSERT_TRUE(a && b);
    glx_MemFailAfter(1);
    EXPECT_EQ(glx_PoolTryTake(pool), nullptr);
    // A take that fails is not counted.
    EXPECT_EQ(pool->taken, 2u);
    glx_MemFailAfter(1);
    EXPECT_THROW(glx_PoolTake(pool), GlxException);
    glx_MemFailAfter(1);
    EXPECT_EQ(glx_PoolTryCreate(24, 2), nullptr);
    glx_MemFailAfter(0);
    // With the hook cleared, the same third take succeeds: the earlier failures left the pool
    // intact.
    EXPECT_NE(glx_PoolTryTake(pool), nullptr);
    EXPECT_EQ(pool->taken, 3u);
    glx_PoolDestroy(pool);
}

TEST(KitMemory, PoolReusesGivenItems) {
    GlxPool* pool = glx_PoolCreate(24, 4);
    std::set<void*> items;
    // Ten takes at four items to a block need three blocks. The set drops duplicates, so a size of
    // 10 shows that no item was handed out twice.
    for (int i = 0; i < 10; i++) items.insert(glx_PoolTake(pool));
    EXPECT_EQ(items.size(), 10u);
    EXPECT_EQ(pool->taken, 10u);
    void* first = *items.begin();
    glx_PoolGive(pool, first);
    // The item just given back is the next one handed out, now cleared; byte 23 is the last of its
    // 24.
    EXPECT_EQ(glx_PoolTakeZeroed(pool), first);
    EXPECT_EQ(static_cast<char*>(first)[23], 0);
    glx_PoolDestroy(pool);
}

TEST(KitTag, InternedTagsAreIdentical) {
    GlxTag a = glx_InternTag("FT1002");
    // A second buffer with the same text shows that interning compares characters and not
    // addresses.
    std::string copy = "FT1002";
    EXPECT_EQ(glx_InternTag(copy.c_str()), a);
    EXPECT_NE(glx_InternTag("FT1003"), a);
    EXPECT_STREQ(glx_TagName(a), "FT1002");
    EXPECT_EQ(glx_InternTag(nullptr), nullptr);
    EXPECT_STREQ(glx_TagName(nullptr), "");
    // Lookup does not add the name, so an unknown one gives null.
    EXPECT_EQ(glx_TagLookup("never-interned-name"), nullptr);
    EXPECT_EQ(glx_TagLookup("FT1002"), a);
    // Takes the first six characters only, which are again FT1002.
    EXPECT_EQ(glx_InternTagN("FT1002xyz", 6), a);
}

// Many tags (the table grows several times over): each keeps its record
// and name, is found again and looked up; names differing only in the
// length given, or after a NUL, are distinct.
TEST(KitTag, ManyTagsKeepTheirRecords) {
    std::vector<GlxTag> tags;
    std::vector<std::string> names;
    for (int i = 0; i < 40000; i++) {
        // 7919 shares no factor with 40000, so the product modulo 40000 gives each number from 0
        // to 39999 once, in scattered order: i = 6 gives 47514, so 7514. The largest product is
        // about 317 million and fits an int.
        names.push_back("KitManyTags" + std::to_string(i * 7919 % 40000));
        tags.push_back(glx_InternTag(names.back().c_str()));
    }
    // Runs after all the growth: the pointers handed out early must still be the ones found.
    for (size_t i = 0; i < names.size(); i++) {
        ASSERT_EQ(glx_InternTag(names[i].c_str()), tags[i]) << names[i];
        ASSERT_EQ(glx_TagLookup(names[i].c_str()), tags[i]);
        ASSERT_STREQ(glx_TagName(tags[i]), names[i].c_str());
        if (i) {
            ASSERT_NE(tags[i], tags[i - 1]);
        }
    }
    const char with_nul[] = {'K', 'i', 't', '\0', 'x'};
    // Five bytes take in the NUL and the x, three only "Kit", so the length and not the NUL ends a
    // name.
    GlxTag k3 = glx_InternTagN(with_nul, 5);
    EXPECT_NE(k3, glx_InternTagN(with_nul, 3));
    EXPECT_EQ(k3, glx_InternTagN(with_nul, 5));
    // The numbers stop at 39999, so this name was not interned.
    EXPECT_EQ(glx_TagLookup("KitManyTags40000"), nullptr);
}

TEST(KitHash, StoreFindRemoveIterate) {
    GlxHash* h = glx_HashCreate(nullptr);
    GlxTag keys[3] = {glx_InternTag("a"), glx_InternTag("b"), glx_InternTag("c")};
    int values[3] = {1, 2, 3};
    // The table keeps the pointers it is given, so values must outlive it.
    for (int i = 0; i < 3; i++) glx_HashStore(h, keys[i], &values[i]);
    EXPECT_EQ(glx_HashFind(h, keys[1]), &values[1]);
    EXPECT_TRUE(glx_HashRemove(h, keys[1]));
    EXPECT_EQ(glx_HashFind(h, keys[1]), nullptr);
    GlxHashIter it;
    int sum = 0;
    glx_HashIterStart(h, &it);
    while (glx_HashIterNext(&it)) sum += *static_cast<int*>(it.value);
    // The value 2 was removed, which leaves 1 + 3.
    EXPECT_EQ(sum, 4);
    glx_HashDestroy(h);

    // A custom hash that uses page numbers as keys.
    GlxHash* pages = glx_HashCreate([](const void* k) { return reinterpret_cast<size_t>(k); });
    // The key is the number 7 dressed as a pointer. It works because the custom hash uses the
    // pointer's value and never reads through it.
    glx_HashStore(pages, reinterpret_cast<const void*>(7), &values[0]);
    EXPECT_EQ(glx_HashFind(pages, reinterpret_cast<const void*>(7)), &values[0]);
    EXPECT_EQ(glx_HashCount(pages), 1u);
    glx_HashDestroy(pages);
}

// Large blocks: whole large pages on their bounds from the threshold up,
// cleared when asked, freed with the usual call; below it, plain blocks of
// the size asked.  The failure hook reaches both.
TEST(KitMemory, LargeBlocksAreWholeAlignedPagesAndFreeAsUsual) {
    // Below GLX_MEM_LARGE the granted size is the size asked; from there on it is rounded up to
    // whole large pages, so one byte over a page gives two and 7 bytes short of five gives five.
    struct Case {
        size_t size;
        size_t want_granted;
    } cases[] = {
        {100, 100},
        {GLX_MEM_LARGE - 1, GLX_MEM_LARGE - 1},
        {GLX_MEM_LARGE, GLX_MEM_LARGE_PAGE},
        {GLX_MEM_LARGE_PAGE, GLX_MEM_LARGE_PAGE},
        {GLX_MEM_LARGE_PAGE + 1, 2 * GLX_MEM_LARGE_PAGE},
        {5 * GLX_MEM_LARGE_PAGE - 7, 5 * GLX_MEM_LARGE_PAGE},
    };
    for (const Case& c : cases) {
        for (int zeroed : {0, 1}) {
            size_t granted = 0;
            auto* p = static_cast<unsigned char*>(glx_MemTryAllocLarge(c.size, &granted, zeroed));
            ASSERT_NE(p, nullptr) << c.size;
            EXPECT_EQ(granted, c.want_granted) << c.size;
            if (c.size >= GLX_MEM_LARGE) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % GLX_MEM_LARGE_PAGE, 0u);
            }
            if (zeroed) {
                // Samples instead of reading every byte. A step of 4093 is below 4096, so no
                // stretch of 4096 bytes goes unread, and the offset within it shifts each time.
                for (size_t i = 0; i < granted; i += 4093) ASSERT_EQ(p[i], 0) << c.size << " at " << i;
            }
            // The whole granted size is usable.
            std::memset(p, 0xA5, granted);
            EXPECT_EQ(p[granted - 1], 0xA5);
            glx_MemFree(p);
        }
    }
    void* q = glx_MemTryAllocLarge(GLX_MEM_LARGE, nullptr, 1);   // granted may be null
    EXPECT_NE(q, nullptr);
    glx_MemFree(q);
    // One size on each side of the threshold, so both ways of allocating are tried.
    for (size_t size : {size_t(64), size_t(GLX_MEM_LARGE)}) {
        glx_MemFailAfter(1);
        EXPECT_EQ(glx_MemTryAllocLarge(size, nullptr, 0), nullptr) << size;
        // Nothing pending shows that this very call used up the failure.
        EXPECT_EQ(glx_MemFailPending(), 0);
    }
    // Rounding this size up to a whole page would overflow size_t, so the call must give null and
    // not a small block.
    EXPECT_EQ(glx_MemTryAllocLarge(SIZE_MAX - 5, nullptr, 0), nullptr);
}
