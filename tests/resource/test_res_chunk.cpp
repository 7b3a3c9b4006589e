// Tests of the chunk back end: packed numbers, the chunk file's bytes,
// allocation and freeing, element vectors, the store's tables, the 101-slot
// table on both back ends with one table of cases, copies between back
// ends, and damaged files.
#include "core/dbg.h"
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include "res_test_util.h"
#include "resource/chunk_file.h"
#include "resource/chunk_store.h"
#include "resource/res_text.h"

namespace {

struct PathArg {
    GlxPath* p;
    explicit PathArg(const std::string& s) : p(glx_PathFromNative(s.c_str())) {}
    ~PathArg() { glx_PathDestroy(p); }
    operator const GlxPath*() const { return p; }
};

ChunkFile* create_on_file(const std::string& f) {
    PathArg p(f);
    GlxFileStream* s = glx_FileStreamOpen(p, GLX_FILE_CREATE_RW);
    return chunk_file_create(chunk_data_file(s, false));
}

TEST(ChunkPacked, WidthsAndBytes) {
    struct Case { int32_t v; int width; };
    const Case cases[] = {{0, 1}, {127, 2}, {128, 3}, {-128, 2}, {-129, 3}, {32767, 3}, {32768, 4}, {8388608, 5}, {-1, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(chunk_packed_width(c.v), c.width) << c.v;
        uint8_t b[5] = {};
        chunk_write_packed(b, c.v, c.width);
        int32_t back;
        EXPECT_EQ(chunk_read_packed(b, 5, &back), c.width);
        EXPECT_EQ(back, c.v);
    }
    uint8_t b[3] = {};
    chunk_write_packed(b, -1, 2);
    EXPECT_EQ(b[0], 0x01);
    EXPECT_EQ(b[1], 0xFF);
    chunk_write_packed(b, 200, 3);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 3), (std::vector<uint8_t>{0x02, 0x00, 0xC8}));
    int32_t v;
    EXPECT_EQ(chunk_read_packed(b, 2, &v), 0) << "does not fit";
}

TEST(ChunkFile, NewFlushedFileBytes) {
    std::string f = res_scratch("new.chk");
    ChunkFile* cf = create_on_file(f);
    chunk_file_flush(cf);
    std::vector<uint8_t> b = read_bytes(f);
    ASSERT_GE(b.size(), 34u);
    const std::vector<uint8_t> head = {0x11, 0x15, 0xD0, 0x0B, 0xED, 0x00, 0x00,
                                       0x04, 0, 0, 0, 0, 0x04, 0, 0, 0, 0, 0x04, 0, 0, 0, 22};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 22), head);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 22, b.begin() + 28),
              (std::vector<uint8_t>{0x11, 0x05, 0x00, 0x02, 0x03, 0xE5}));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 28, b.begin() + 31), (std::vector<uint8_t>{0x02, 0x03, 0xE3}));
    EXPECT_EQ(b.size() % CHUNK_PAGE, 0u) << "whole pages";
    chunk_file_close(cf);
    // Reopening reproduces the tables; a marked file is refused.
    PathArg p(f);
    ChunkFile* again = chunk_file_open(chunk_data_file(glx_FileStreamOpen(p, GLX_FILE_READWRITE), false));
    uint32_t a = chunk_alloc(again, 10);
    EXPECT_EQ(a, 28u);
    std::vector<uint8_t> marked = read_bytes(f);
    EXPECT_EQ(marked[0] & 0x20, 0x20) << "the first change marks the file";
    ChunkData* d = chunk_data_file(glx_FileStreamOpen(p, GLX_FILE_READ), true);
    EXPECT_KIT_RAISE(chunk_file_open(d), &glx_ExFileNotClosed, "Chunk file was not properly closed.");
    chunk_data_destroy(d);
    chunk_file_close(again);
    EXPECT_EQ(read_bytes(f)[0] & 0x20, 0);
}

// A file source's write range says at once whether the bytes reached the
// file: on a full device it fails, also in pages read before, and the
// fail operation then raises "No Space"; a read-only source fails without
// writing.
TEST(ChunkData, WriteRangeReportsAtOnceWhetherTheBytesReachedTheFile) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    PathArg full("/dev/full");
    ChunkData* d = chunk_data_file(glx_FileStreamOpen(full, GLX_FILE_READWRITE), false);
    EXPECT_TRUE(d->ops->writable(d));
    uint8_t* b = d->ops->read_range(d, 0, CHUNK_PAGE);
    memset(b, 7, CHUNK_PAGE);
    EXPECT_FALSE(d->ops->write_range(d, b, 0, CHUNK_PAGE, 10, 20));
    EXPECT_KIT_RAISE(d->ops->fail(d), &glx_ExNoSpace, "");
    d->ops->release_range(d, b, 0, CHUNK_PAGE);
    chunk_data_destroy(d);
    // A copy whose target cannot take the bytes raises "Arg"; the file
    // copied stays open and whole.
    {
        ChunkFile* cf = create_on_file(res_scratch("copied.chk"));
        uint32_t a = chunk_alloc(cf, 40);
        ChunkData* target = chunk_data_file(glx_FileStreamOpen(full, GLX_FILE_READWRITE), false);
        EXPECT_KIT_RAISE(chunk_file_copy_to(cf, target), &glx_ExArg, "");
        chunk_data_destroy(target);
        EXPECT_EQ(chunk_payload_size(cf, a), 40u);
        chunk_file_close(cf);
    }
    std::string f = res_scratch("readonly.chk");
    write_bytes(f, std::vector<uint8_t>(CHUNK_PAGE, 1));
    PathArg p(f);
    ChunkData* r = chunk_data_file(glx_FileStreamOpen(p, GLX_FILE_READ), true);
    EXPECT_FALSE(r->ops->writable(r));
    uint8_t* c = r->ops->read_range(r, 0, CHUNK_PAGE);
    memset(c, 9, CHUNK_PAGE);
    EXPECT_FALSE(r->ops->write_range(r, c, 0, CHUNK_PAGE, 0, CHUNK_PAGE));
    r->ops->fail(r);   // nothing
    r->ops->release_range(r, c, 0, CHUNK_PAGE);
    chunk_data_destroy(r);
    EXPECT_EQ(read_bytes(f), std::vector<uint8_t>(CHUNK_PAGE, 1));
}

// The sources are objects of the kit classes registered under their names,
// the file and memory sources below the one without a store; a memory
// range counts as inside the block only when it ends before the block's end.
TEST(ChunkData, SourcesAreKitClassesAndMemoryRangesEndBeforeTheBlock) {
    ChunkData* none = chunk_data_none();
    uint8_t* block = (uint8_t*)glx_MemAllocZeroed(CHUNK_PAGE + 1);
    ChunkData* mem = chunk_data_memory(block, CHUNK_PAGE + 1, true);
    std::string f = res_scratch("classes.chk");
    write_bytes(f, std::vector<uint8_t>(CHUNK_PAGE, 0));
    PathArg p(f);
    ChunkData* file = chunk_data_file(glx_FileStreamOpen(p, GLX_FILE_READWRITE), false);
    const GlxClass* base = glx_ClassFind("vchunkData");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(glx_ClassParent(base), glx_ObjectClass);
    for (auto [d, name] : {std::pair<ChunkData*, const char*>{none, "vchunkData"}, {mem, "vchunkMemoryData"},
                           {file, "vchunkFileData"}}) {
        SCOPED_TRACE(name);
        const GlxClass* c = glx_ClassFind(name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(d->object.cls, c);
        EXPECT_TRUE(glx_ObjectIsA(&d->object, base));
        if (c != base) {
            EXPECT_EQ(glx_ClassParent(c), base);
        }
        // The operations are the class's, in their slots.
        EXPECT_EQ(reinterpret_cast<void*>(glx_ClassGetMethod(c, CHUNK_M_READ_RANGE)),
                  reinterpret_cast<void*>(d->ops->read_range));
        EXPECT_EQ(reinterpret_cast<void*>(glx_ClassGetMethod(c, CHUNK_M_WRITABLE)),
                  reinterpret_cast<void*>(d->ops->writable));
    }
    uint8_t* in = mem->ops->read_range(mem, 0, CHUNK_PAGE);
    EXPECT_EQ(in, block) << "inside the block: in place";
    mem->ops->release_range(mem, in, 0, CHUNK_PAGE);
    ChunkData* exact = chunk_data_memory(block, CHUNK_PAGE, false);
    uint8_t* copy = exact->ops->read_range(exact, 0, CHUNK_PAGE);
    EXPECT_NE(copy, block) << "ending at the block's end: a copy";
    EXPECT_FALSE(exact->ops->write_range(exact, copy, 0, CHUNK_PAGE, 0, CHUNK_PAGE));
    exact->ops->release_range(exact, copy, 0, CHUNK_PAGE);
    chunk_data_destroy(exact);
    chunk_data_destroy(none);
    chunk_data_destroy(mem);
    chunk_data_destroy(file);
}

TEST(ChunkFile, AllocationFreeAndResize) {
    ChunkFile* cf = chunk_file_create(chunk_data_none());
    uint32_t a = chunk_alloc(cf, 126);
    uint8_t* p = chunk_pin(cf, a);
    // The payload follows a 3-byte header in use: total 129, value 128.
    EXPECT_EQ(std::vector<uint8_t>(p - 3, p), (std::vector<uint8_t>{0x12, 0x00, 0x80}));
    chunk_unpin(cf, a);
    EXPECT_EQ(chunk_payload_size(cf, a), 126u);
    uint32_t b = chunk_alloc(cf, 125);
    EXPECT_EQ(b, a + 129) << "126 bytes take a 3-byte header";
    uint32_t c = chunk_alloc(cf, 125);
    EXPECT_EQ(c, b + 127) << "125 bytes take a 2-byte header";
    // A request larger than any free chunk appends pages; freeing it gives
    // them back.
    uint32_t big = chunk_alloc(cf, 5000);
    EXPECT_EQ(big % CHUNK_PAGE, 0u);
    EXPECT_EQ(chunk_file_highest_page(cf), 5u);
    uint8_t* q = chunk_pin(cf, big);
    memset(q, 0xAB, 5000);
    chunk_unpin_dirty(cf, big);
    chunk_free(cf, big);
    EXPECT_EQ(chunk_file_highest_page(cf), 0u);
    // Resizing keeps the payload and the address when it can.
    EXPECT_EQ(chunk_realloc(cf, c, 125), c);
    uint8_t* cp = chunk_pin(cf, c);
    memcpy(cp, "resize", 6);
    chunk_unpin_dirty(cf, c);
    EXPECT_NE(chunk_realloc(cf, c, 300), c) << "a 2-byte header cannot hold the grown chunk";
    uint32_t d = chunk_alloc(cf, 200);
    EXPECT_EQ(chunk_realloc(cf, d, 300), d) << "grows into the free chunk after it";
    uint32_t c2 = chunk_alloc(cf, 10);
    chunk_free(cf, c2);
    c2 = d;
    cp = chunk_pin(cf, c2);
    memcpy(cp, "resize", 6);
    chunk_unpin_dirty(cf, c2);
    uint32_t b2 = chunk_realloc(cf, b, 400);
    EXPECT_NE(b2, b) << "a chunk in use follows: the payload moves";
    cp = chunk_pin(cf, c2);
    EXPECT_EQ(memcmp(cp, "resize", 6), 0);
    chunk_unpin(cf, c2);
    chunk_free(cf, a);
    chunk_free(cf, b2);
    chunk_free(cf, c2);
    EXPECT_KIT_RAISE(chunk_free(cf, a), &glx_ExArg, "");
    chunk_file_close(cf);
}

// Wholly free groups in the middle of the file become free runs, join the
// runs beside them and serve later requests before the file grows; a chunk
// too long for the rest of a page starts at the next page boundary only
// when the free chunk reaches past it by more than the chunk's length.
TEST(ChunkFile, FreedMiddleGroupsAreReusedAndChunksMayStartAtAPageBoundary) {
    ChunkFile* cf = chunk_file_create(chunk_data_none());
    uint32_t g1 = chunk_alloc(cf, 3000), g2 = chunk_alloc(cf, 3000), g3 = chunk_alloc(cf, 3000);
    EXPECT_EQ(g1, 1 * CHUNK_PAGE);
    EXPECT_EQ(g2, 4 * CHUNK_PAGE);
    EXPECT_EQ(g3, 7 * CHUNK_PAGE);
    EXPECT_EQ(chunk_file_highest_page(cf), 9u);
    chunk_free(cf, g2);
    EXPECT_EQ(chunk_file_highest_page(cf), 9u) << "a middle group is kept as a free run";
    EXPECT_EQ(chunk_alloc(cf, 3000), g2) << "served from the run before the file grows";
    chunk_free(cf, g2);
    chunk_free(cf, g1);
    // Pages 1 to 6 are one run now: five pages fit at its start.
    uint32_t five = chunk_alloc(cf, 5000);
    EXPECT_EQ(five, 1 * CHUNK_PAGE);
    EXPECT_EQ(chunk_file_highest_page(cf), 9u);
    chunk_free(cf, five);
    chunk_free(cf, g3);
    EXPECT_EQ(chunk_file_highest_page(cf), 0u) << "the runs at the end are given back";
    chunk_file_close(cf);

    // A free chunk that starts inside page 1 and runs 1024 bytes into page
    // 2: page 0 is full, a two-page group is made and its chunk shrunk to
    // 100 bytes in place (total 103), leaving the free chunk at 1127 of
    // total 1945, 921 bytes of it in page 1.
    struct Case { uint32_t want, at; };
    const Case cases[] = {
        {950, 2 * CHUNK_PAGE},   // 921 < total 953 < 1945 - 921: at the boundary
        {900, 1127},             // total 903 fits in the rest of page 1
        {50, 1127},
        {1030, 1127},            // total 1033 reaches too little past the boundary
    };
    for (const Case& c : cases) {
        ChunkFile* f = chunk_file_create(chunk_data_none());
        EXPECT_EQ(chunk_alloc(f, 999), 22u) << "fills page 0";
        uint32_t two = chunk_alloc(f, 2040);
        ASSERT_EQ(two, 1 * CHUNK_PAGE);
        ASSERT_EQ(chunk_realloc(f, two, 100), two);
        EXPECT_EQ(chunk_alloc(f, c.want), c.at) << c.want;
        chunk_file_close(f);
    }
}

TEST(ChunkFile, ManyChunksSurviveAFileRoundTrip) {
    std::string f = res_scratch("many.chk");
    ChunkFile* cf = create_on_file(f);
    std::vector<std::pair<uint32_t, uint32_t>> chunks;   // address, size
    for (uint32_t i = 0; i < 400; i++) {
        uint32_t n = (i * 37) % 1500 + 1;
        uint32_t a = chunk_alloc(cf, n);
        uint8_t* p = chunk_pin(cf, a);
        memset(p, (int)(i & 0xFF), n);
        chunk_unpin_dirty(cf, a);
        chunks.push_back({a, n});
        if (i % 3 == 0) {
            chunk_free(cf, chunks[i / 2].first);
            chunks[i / 2].second = 0;
        }
    }
    chunk_file_close(cf);
    PathArg p(f);
    ChunkFile* again = chunk_file_open(chunk_data_file(glx_FileStreamOpen(p, GLX_FILE_READ), true));
    for (size_t i = 0; i < chunks.size(); i++) {
        if (!chunks[i].second) continue;
        ASSERT_EQ(chunk_payload_size(again, chunks[i].first), chunks[i].second) << i;
        uint8_t* q = chunk_pin(again, chunks[i].first);
        EXPECT_EQ(q[chunks[i].second - 1], (uint8_t)(i & 0xFF));
        chunk_unpin(again, chunks[i].first);
    }
    chunk_file_close(again);
}

TEST(ChunkStore, VectorsAndNewStoreTables) {
    ChunkFile* cf = chunk_file_create(chunk_data_none());
    uint32_t v = cres_vec_write(cf, 0, {0, 1, 1}, 0);
    uint8_t* p = chunk_pin(cf, v);
    EXPECT_EQ(p[0], 0x18);
    chunk_unpin(cf, v);
    EXPECT_EQ(chunk_payload_size(cf, v), 2u);
    int code;
    std::vector<int32_t> vals = cres_vec_read(cf, v, &code);
    vals[1] = 300;
    v = cres_vec_write(cf, v, vals, code);
    EXPECT_EQ(cres_vec_read(cf, v, &code), (std::vector<int32_t>{0, 300, 1}));
    EXPECT_EQ(code, 4);
    uint32_t w = cres_vec_write(cf, 0, {-1, 255}, 4);
    EXPECT_EQ(cres_vec_read(cf, w, nullptr), (std::vector<int32_t>{-1, 255}));
    EXPECT_EQ(cres_vec_write(cf, w, {}, 0), 0u);
    ChunkResFile* s = cres_store_create(cf);
    cres_store_write(s);
    auto table = [&](uint32_t addr) {
        uint8_t* q = chunk_pin(cf, addr);
        std::vector<uint8_t> b(q, q + chunk_payload_size(cf, addr));
        chunk_unpin(cf, addr);
        return b;
    };
    EXPECT_EQ(table(s->ndx_addr), (std::vector<uint8_t>{1, 1, 0, 1, 1, 1, 3, 1, 1, 0, 0}));
    EXPECT_EQ(table(s->tag_addr), (std::vector<uint8_t>{1, 1, 0, 0, 1, 1, 0}));
    EXPECT_EQ(table(s->cls_addr), (std::vector<uint8_t>{1, 1, 0, 1, 1, 0}));
    cres_store_close(s);
}

// Clearing a dictionary frees what its elements hold, rows of nested
// containers included, and leaves an empty dictionary in its place that
// takes new children.
TEST(ChunkStore, DictionaryClearFreesItsElementsAndStaysADictionary) {
    ChunkFile* cf = chunk_file_create(chunk_data_none());
    ChunkResFile* s = cres_store_create(cf);
    CrHandle root = cres_index(s, 1);
    GlxTag d = glx_InternTag("D"), str = glx_InternTag("S"), nested = glx_InternTag("N"), x = glx_InternTag("X");
    cres_dict_add_child(s, root, d, RES_DICTIONARY);
    uint32_t drow = cres_row(s, cres_dict_element(s, 1, d));
    CrHandle dh = cres_index(s, drow);
    cres_dict_add_child(s, dh, str, RES_STRING);
    const GlxChar text[] = {'h', 'i', 0};
    cres_set_string(s, cres_dict_element(s, drow, str), text, 2);
    cres_dict_add_child(s, dh, nested, RES_DICTIONARY);
    uint32_t nrow = cres_row(s, cres_dict_element(s, drow, nested));
    cres_dict_add_child(s, cres_index(s, nrow), x, RES_INTEGER);
    ASSERT_EQ(cres_dict_count(s, dh), 2u);

    cres_dict_clear(s, dh);
    EXPECT_EQ(cres_type(s, dh), RES_DICTIONARY);
    EXPECT_EQ(cres_dict_count(s, dh), 0u);
    EXPECT_FALSE(cres_dict_has(s, dh, str));
    EXPECT_KIT_RAISE(cres_index(s, nrow), &glx_ExState, "Improper resource ID.");
    EXPECT_EQ(cres_row(s, cres_dict_element(s, 1, d)), drow) << "the dictionary keeps its row";
    // Cleared twice is still empty; then it takes children again.
    cres_dict_clear(s, dh);
    cres_dict_add_child(s, dh, x, RES_INTEGER);
    EXPECT_EQ(cres_dict_count(s, dh), 1u);
    // Only dictionaries are cleared.
    EXPECT_KIT_RAISE(cres_dict_clear(s, cres_dict_element(s, drow, x)), &glx_ExArg,
                     "Resource is not of type vresDICTIONARY");
    cres_store_write(s);
    cres_store_close(s);
}

// Every refusal of the store raises its kit class with its message, and
// changes nothing: a duplicate rename leaves both keys where they were.
TEST(ChunkStore, RefusalsRaiseTheirClassAndMessage) {
    ChunkFile* cf = chunk_file_create(chunk_data_none());
    ChunkResFile* s = cres_store_create(cf);
    CrHandle root = cres_index(s, 1);
    GlxTag a = T("A"), b = T("B"), arr = T("Arr"), absent = T("Absent"), word = T("Word");
    cres_dict_add_child(s, root, a, RES_INTEGER);
    cres_set_value(s, cres_dict_element(s, 1, a), 7);
    cres_dict_add_child(s, root, b, RES_INTEGER);
    cres_dict_add_child(s, root, word, RES_STRING);
    cres_dict_add_child(s, root, arr, RES_ARRAY);
    const uint32_t arow = cres_row(s, cres_dict_element(s, 1, arr));
    CrHandle ah = cres_index(s, arow);
    ASSERT_TRUE(cres_array_entype(s, ah, RES_DICTIONARY));
    cres_array_set_length(s, ah, 2);
    const uint32_t elem_row = cres_row(s, cres_array_element(s, arow, 0));
    const uint32_t a_row = cres_row(s, cres_dict_element(s, 1, a));
    struct Case {
        const char* what;
        std::function<void()> run;
        const GlxExceptionClass* cls;
        const char* message;
    } cases[] = {
        {"row 0", [&] { cres_index(s, 0); }, &glx_ExState, "Improper resource ID."},
        {"a row never made", [&] { cres_index(s, 999); }, &glx_ExState, "Improper resource ID."},
        {"a key of an array", [&] { cres_dict_element(s, arow, a); }, &glx_ExArg, "Not a dictionary resource."},
        {"an absent key", [&] { cres_dict_element(s, 1, absent); }, &glx_ExArgTag, "Tag not found in dictionary."},
        {"an element of a dictionary", [&] { cres_array_element(s, 1, 0); }, &glx_ExArg, "Not an array resource."},
        {"an index at the length", [&] { cres_array_element(s, arow, 2); }, &glx_ExRange, "Array index out of bounds."},
        {"a key position at the count", [&] { cres_dict_tag_at(s, root, 4); }, &glx_ExRange,
         "Dictionary index out of range"},
        {"entyping an integer", [&] { cres_entype(s, cres_dict_element(s, 1, b), RES_STRING); }, &glx_ExArg,
         "Only untyped resources can be entyped."},
        {"entyping an array of dictionaries", [&] { cres_array_entype(s, ah, RES_STRING); }, &glx_ExArg,
         "Only untyped array resources can be entyped."},
        {"renaming an absent key", [&] { cres_dict_rename(s, root, absent, T("New")); }, &glx_ExArg,
         "Attempt to rename non-existent tag"},
        {"renaming onto a present key", [&] { cres_dict_rename(s, root, a, b); }, &glx_ExArg,
         "Duplicate tag in dictionary"},
        {"a row no key holds", [&] { cres_dict_tag_of_row(s, 1, elem_row); }, &glx_ExArg,
         "Resource not found in dictionary."},
        {"a row no element holds", [&] { cres_array_index_of_row(s, arow, a_row); }, &glx_ExArg,
         "Resource not found in array."},
        {"deleting the root", [&] { cres_delete(s, cres_index(s, 1)); }, &glx_ExArg, "Cannot delete root resource."},
        {"a dictionary operation on an integer", [&] { cres_dict_count(s, cres_index(s, a_row)); }, &glx_ExArg,
         "Resource is not of type vresDICTIONARY"},
        {"an array operation on a dictionary", [&] { cres_array_length(s, root); }, &glx_ExArg,
         "Resource is not of type vresARRAY"},
        {"a string read of an integer", [&] { cres_get_string(s, cres_dict_element(s, 1, b)); }, &glx_ExArg,
         "Resource is not of type vresSTRING"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_KIT_RAISE(c.run(), c.cls, c.message);
    }
    // Nothing moved: A still holds 7 under its own key, B is still there.
    EXPECT_EQ(cres_value(s, cres_dict_element(s, 1, a)), 7);
    EXPECT_TRUE(cres_dict_has(s, root, b));
    EXPECT_EQ(cres_dict_count(s, root), 4u);
    EXPECT_EQ(cres_array_length(s, ah), 2u);

    // Strings of every character set read; an unknown set is refused.
    struct Stored {
        std::vector<uint8_t> payload;
        std::u16string text;
    } stored[] = {
        {{0, 'h', 0xE9}, u"h\u00E9"},            // ISO 8859-1
        {{1, 'h', 0x8E}, u"h\u00E9"},            // Mac OS Roman
        {{2, 0x20, 0xAC, 0, 'x'}, u"\u20ACx"},   // UTF-16 big-endian
        {{3, 'h', 'i'}, u"hi"},                 // the kit's native table
    };
    CrHandle wh = cres_dict_element(s, 1, word);
    const GlxChar seed[] = {'x', 0};
    for (const Stored& st : stored) {
        cres_set_string(s, wh, seed, 1);
        uint32_t addr = (uint32_t)cres_value(s, wh);
        ASSERT_NE(addr, 0u);
        addr = chunk_realloc(cf, addr, (uint32_t)st.payload.size());
        cres_set_value(s, wh, (int32_t)addr);
        uint8_t* q = chunk_pin(cf, addr);
        std::memcpy(q, st.payload.data(), st.payload.size());
        chunk_unpin(cf, addr);
        EXPECT_EQ(cres_get_string(s, wh), st.text) << "character set " << int(st.payload[0]);
    }
    uint8_t* q = chunk_pin(cf, (uint32_t)cres_value(s, wh));
    q[0] = 7;
    chunk_unpin(cf, (uint32_t)cres_value(s, wh));
    EXPECT_KIT_RAISE(cres_get_string(s, wh), &glx_ExUnimplemented, "Unknown character set.");
    cres_store_close(s);
}

// The tags of a file are written sorted, each after the characters it
// shares with the one before; dictionaries with the same keys share one
// class whatever order the keys came in; a dictionary that loses its only
// key has the empty class; a freed row below the highest used one is
// written as the five-byte free marker and reads back free.
TEST(ChunkStore, TagTableClassSharingAndFreeRows) {
    ChunkFile* cf = chunk_file_create(chunk_data_none());
    ChunkResFile* s = cres_store_create(cf);
    CrHandle root = cres_index(s, 1);
    for (const char* name : {"Version", "PathType", "VolRef", "VolName", "Elems", "Flags"})
        cres_dict_add_child(s, root, T(name), RES_INTEGER);
    cres_store_write(s);
    uint8_t* q = chunk_pin(cf, s->tag_addr);
    const std::vector<uint8_t> tags(q, q + chunk_payload_size(cf, s->tag_addr));
    chunk_unpin(cf, s->tag_addr);
    // Packed numbers: a count byte (flags in the high half) and the value.
    size_t at = 0;
    auto packed = [&](int* flags) {
        const uint8_t head = tags.at(at++);
        if (flags) *flags = head >> 4;
        uint32_t v = 0;
        for (int i = 0; i < (head & 0x0F); i++) v = v << 8 | tags.at(at++);
        return v;
    };
    std::vector<uint32_t> header;
    for (int i = 0; i < 5; i++) header.push_back(packed(nullptr));
    EXPECT_EQ(header, (std::vector<uint32_t>{1, 0, 6, 7, 8})) << "version, flags, count, next number, longest";
    std::vector<std::string> names;
    std::vector<int> shared;
    std::string prev;
    for (int i = 0; i < 6; i++) {
        (void)packed(nullptr);
        int s_flags = 0;
        const uint32_t length = packed(&s_flags);
        std::string name = prev.substr(0, size_t(s_flags));
        for (uint32_t k = s_flags; k < length; k++) name.push_back(char(tags.at(at++)));
        names.push_back(name);
        shared.push_back(s_flags);
        prev = name;
    }
    EXPECT_EQ(at, tags.size());
    EXPECT_EQ(names, (std::vector<std::string>{"Elems", "Flags", "PathType", "Version", "VolName", "VolRef"}));
    EXPECT_EQ(shared, (std::vector<int>{0, 0, 0, 0, 1, 3}));

    // Two dictionaries given the same keys in opposite orders.
    auto dictionary = [&](const char* tag) {
        cres_dict_add_child(s, root, T(tag), RES_DICTIONARY);
        return cres_row(s, cres_dict_element(s, 1, T(tag)));
    };
    const uint32_t d1 = dictionary("D1"), d2 = dictionary("D2"), d3 = dictionary("D3");
    cres_dict_add_child(s, cres_index(s, d1), T("VolRef"), RES_INTEGER);
    cres_dict_add_child(s, cres_index(s, d1), T("VolName"), RES_INTEGER);
    cres_dict_add_child(s, cres_index(s, d2), T("VolName"), RES_INTEGER);
    cres_dict_add_child(s, cres_index(s, d2), T("VolRef"), RES_INTEGER);
    auto class_of = [&](uint32_t row) { return uint32_t(s->rows.at(row - 1)[0]) >> 8; };   // row n at n - 1
    ASSERT_NE(class_of(d1), 0u);
    EXPECT_EQ(class_of(d1), class_of(d2));
    EXPECT_EQ(s->classes.at(class_of(d1))->ref, 2u);
    // The only key of a third goes: the empty class, the one-key class let go.
    cres_dict_add_child(s, cres_index(s, d3), T("Only"), RES_INTEGER);
    const uint32_t one = class_of(d3);
    const uint32_t refs = s->classes.at(one)->ref;
    cres_delete(s, cres_dict_element(s, d3, T("Only")));
    EXPECT_EQ(class_of(d3), 0u);
    EXPECT_EQ(cres_dict_count(s, cres_index(s, d3)), 0u);
    EXPECT_EQ(s->classes.count(one) ? s->classes.at(one)->ref : 0u, refs - 1);

    // The middle one of three rows freed: the highest stays in use.
    cres_delete(s, cres_index(s, d2));
    cres_store_write(s);
    q = chunk_pin(cf, s->ndx_addr);
    const std::vector<uint8_t> ndx(q, q + chunk_payload_size(cf, s->ndx_addr));
    chunk_unpin(cf, s->ndx_addr);
    const std::vector<uint8_t> marker{0x04, 0x80, 0x00, 0x00, 0x00};
    EXPECT_NE(std::search(ndx.begin(), ndx.end(), marker.begin(), marker.end()), ndx.end());
    chunk_file_flush(cf);
    cres_store_free(s);
    ChunkResFile* again = cres_store_open(cf);
    EXPECT_KIT_RAISE(cres_index(again, d2), &glx_ExState, "Improper resource ID.");
    EXPECT_EQ(cres_type(again, cres_index(again, d3)), RES_DICTIONARY);
    EXPECT_EQ(cres_dict_count(again, cres_index(again, d1)), 2u);
    cres_store_close(again);
}

// ---- one table of cases on both back ends ---------------------------------------------
class BothBackEnds : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ops = res_tables[GetParam()];
        root = ops->create_memory();
    }
    void TearDown() override { ops->close_file(root); }
    const ResourceOps* ops;
    ResourceId root;
};

std::string text(GlxScribe* s) {
    char* n = glx_ScribeToNative(s);
    std::string r = n;
    glx_MemFree(n);
    return r;
}

TEST_P(BothBackEnds, DictionariesAndArraysBehaveAlike) {
    EXPECT_EQ(root >> 31, (uint32_t)GetParam());
    ResourceId d = ops->add_typed_child(root, T("Dialog"), RES_DICTIONARY);
    ops->set_integer(d, T("Width"), 320);
    ops->set_boolean(d, T("Modal"), 2);
    EXPECT_EQ(ops->get_boolean(d, T("Modal")) != 0, true) << "any non-zero argument is true";
    ops->set_wide_string(d, T("Title"), u"Prefs", 5);
    ops->set_tag(d, T("Class"), T("Dialog"));
    ops->set_float(d, T("Scale"), 0.5);
    ops->set_character(d, T("Key"), u'P');
    ops->set_opaque(d, T("Blob"), "abc", 3);
    EXPECT_EQ(ops->child_count(d), 7u);
    EXPECT_EQ(ops->get_integer(d, T("Width")), 320);
    EXPECT_EQ(text(ops->get_string(d, T("Title"))), "Prefs");
    EXPECT_EQ(ops->get_tag(d, T("Class")), T("Dialog"));
    EXPECT_EQ(ops->get_float(d, T("Scale")), 0.5);
    EXPECT_EQ(ops->get_character(d, T("Key")), u'P');
    size_t n;
    void* b = ops->get_opaque(d, T("Blob"), &n);
    EXPECT_EQ(n, 3u);
    glx_MemFree(b);
    int32_t v;
    EXPECT_FALSE(ops->query_integer(d, T("Missing"), &v));
    ResourceId w = ops->child_id(d, T("Width"));
    ResourceId parent;
    GlxTag tag;
    ops->find(w, &parent, &tag);
    EXPECT_EQ(parent, d);
    EXPECT_EQ(tag, T("Width"));
    EXPECT_EQ(ops->parent_id(w), d);
    EXPECT_EQ(ops->get_type(d, T("Blob")), RES_OPAQUE);
    ops->rename_child(d, T("Width"), T("Breadth"));
    EXPECT_EQ(ops->get_integer(d, T("Breadth")), 320);
    ops->remove_child(d, T("Blob"));
    EXPECT_EQ(ops->child_count(d), 6u);
    // Iterating gives every child once.
    std::vector<std::string> names;
    for (uint32_t i = 0; i < ops->child_count(d); i++) names.push_back(glx_TagName(ops->dict_tag_at(d, i)));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Breadth", "Class", "Key", "Modal", "Scale", "Title"}));
    // Arrays.
    ResourceId a = ops->add_typed_array(d, T("Sizes"), RES_INTEGER, 3);
    ops->set_element_integer(a, 0, 1);
    ops->set_element_integer(a, 2, 70000);
    ops->append_integer(a, 3, -5);
    EXPECT_EQ(ops->child_count(a), 4u);
    EXPECT_EQ(ops->get_element_integer(a, 2), 70000);
    EXPECT_EQ(ops->get_element_integer(a, 3), -5);
    ops->remove_element(a, 0);
    EXPECT_EQ(ops->get_element_integer(a, 0), 0);
    ops->set_array_length(a, 2);
    EXPECT_EQ(ops->child_count(a), 2u);
    ResourceId items = ops->add_typed_array(d, T("Items"), RES_DICTIONARY, 2);
    ResourceId e0 = ops->insert_element(items, 0, RES_DICTIONARY);
    ops->set_wide_string(e0, T("Title"), u"Open", 4);
    EXPECT_EQ(text(ops->get_string(ops->element_id(items, 0), T("Title"))), "Open");
    ResourceId strs = ops->add_typed_array(d, T("Strings"), RES_STRING, 2);
    ops->set_element_wide_string(strs, 1, u"two", 3);
    EXPECT_EQ(text(ops->get_element_string(strs, 1)), "two");
    EXPECT_EQ(ops->element_type(strs), RES_STRING);
    // Removing the dictionary removes everything below it.
    ops->remove_child(root, T("Dialog"));
    EXPECT_EQ(ops->child_count(root), 0u);
}

TEST_P(BothBackEnds, TextCompilesListsAndCopiesAcrossBackEnds) {
    std::string e;
    const char* src = R"(
Title: "Hello"
Sizes: [ 1 2 300 ]
Flags: [ true false ]
Names: [ "a" "b" ]
Menu: [ { Tag: #OPEN } { Tag: #QUIT Key: 'Q' } ]
Nested: { Deep: { Value: 1.5 } Raw: fixed(2.5) }
Blob: bytes(hex "0102")
)";
    ASSERT_TRUE(res_text_compile(src, root, "t", nullptr, &e)) << e;
    std::string listed = res_text_list(root);
    // Copy into the other back end and back: the same tree.
    const ResourceOps* other = res_tables[1 - GetParam()];
    ResourceId o = other->create_memory();
    res_copy_into(root, o);
    ResourceId back = ops->create_memory();
    res_copy_into(o, back);
    auto sorted_lines = [](const std::string& s) {
        std::vector<std::string> l;
        std::stringstream ss(s);
        for (std::string line; std::getline(ss, line);) l.push_back(line);
        std::sort(l.begin(), l.end());
        return l;
    };
    EXPECT_EQ(sorted_lines(res_text_list(o)), sorted_lines(listed));
    EXPECT_EQ(sorted_lines(res_text_list(back)), sorted_lines(listed));
    other->close_file(o);
    ops->close_file(back);
}

INSTANTIATE_TEST_SUITE_P(ResBackEnds, BothBackEnds, ::testing::Values(0, 1));

TEST(ResChunk, FileRoundTripSaveAsDumpAndReadOnly) {
    std::string f = res_scratch("res.chk");
    ResourceId r = res_chunk_ops.create_file(PathArg(f), 0644);
    std::string e;
    ASSERT_TRUE(res_text_compile("A: 1\nB: \"two\"\nC: [ 1 2 3 ]\nD: { E: #F }\n", r, "t", nullptr, &e)) << e;
    res_chunk_ops.flush_file(r);
    std::string first = res_text_list(r);
    std::string copy = res_scratch("copy.chk");
    ResourceId c = res_chunk_ops.save_as(r, PathArg(copy), 0644);
    EXPECT_NE(c, r);
    res_chunk_ops.set_integer(c, T("A"), 9);
    EXPECT_EQ(res_chunk_ops.get_integer(r, T("A")), 1);
    res_chunk_ops.close_file(c);
    res_chunk_ops.close_file(r);
    EXPECT_EQ(res_sniff_file(PathArg(f)), 2);
    ResourceId ro = res_open_native(f.c_str(), RES_MODE_READ);
    EXPECT_EQ(ro >> 31, 1u);
    EXPECT_EQ(res_text_list(ro), first);
    EXPECT_KIT_RAISE(res_chunk_ops.set_integer(ro, T("A"), 2), &glx_ExArg, "Resource file is read only");
    EXPECT_KIT_RAISE(res_chunk_ops.get_integer(ro, T("B")), &glx_ExArg, "Resource is not of type vresINTEGER");
    EXPECT_KIT_RAISE(res_chunk_ops.find(ro, nullptr, nullptr), &glx_ExArg, "Cannot vresourceFind on root resource.");
    res_chunk_ops.close_file(ro);
    ResourceId again = res_open_native(copy.c_str(), RES_MODE_READWRITE);
    EXPECT_EQ(res_chunk_ops.get_integer(again, T("A")), 9);
    res_chunk_ops.close_file(again);
    // The too-many-files limit.
    std::vector<ResourceId> open;
    for (int i = 0; i < 127; i++) open.push_back(res_chunk_ops.create_memory());
    EXPECT_KIT_RAISE(res_chunk_ops.create_memory(), &glx_ExLimit, "Too many resource files open.");
    for (ResourceId id : open) res_chunk_ops.close_file(id);
}

TEST(ResChunk, DamagedFilesRaiseAndNeverCrash) {
    std::string f = res_scratch("dmg.chk");
    ResourceId r = res_chunk_ops.create_file(PathArg(f), 0644);
    std::string e;
    ASSERT_TRUE(res_text_compile("A: 1\nB: \"two\"\nC: [ 1 2 3 ]\nD: { E: #F G: [ { H: 1 } ] }\nI: bytes(hex \"00\")\n",
                                 r, "t", nullptr, &e));
    res_chunk_ops.close_file(r);
    std::vector<uint8_t> good = read_bytes(f);
    int raised = 0, opened = 0;
    auto attempt = [&](const std::vector<uint8_t>& b) {
        write_bytes(f, b);
        bool ok = glx_Guard([&] {
            ResourceId x = res_chunk_ops.open_file(PathArg(f), RES_MODE_READ);
            opened++;
            bool listed = glx_Guard([&] { res_text_list(x); });
            res_chunk_ops.close_file(x);
            if (!listed) glx_Raise(&glx_ExArg, "listing failed");
        });
        if (!ok) raised++;
        // Opened for writing and given a value, as a user's file is saved:
        // damage raises, never a crash.
        write_bytes(f, b);
        glx_Guard([&] {
            ResourceId x = res_chunk_ops.open_file(PathArg(f), RES_MODE_READWRITE);
            glx_Guard([&] {
                res_chunk_ops.set_integer(x, glx_InternTag("FuzzValue"), 42);
                static const GlxChar longer[] = u"a longer text than the one before";
                res_chunk_ops.set_wide_string(x, glx_InternTag("B"), longer, sizeof longer / sizeof *longer - 1);
                res_text_list(x);
            });
            res_chunk_ops.close_file(x);
        });
    };
    for (size_t len : {0ul, 5ul, 21ul, 22ul, 100ul, good.size() - 1}) attempt(std::vector<uint8_t>(good.begin(), good.begin() + (long)len));
    for (size_t i = 0; i < good.size() && i < 1024; i++) {
        if (good[i] == 0 && i > 200) continue;
        for (uint8_t x : {0x00, 0xFF, 0x7F, 0x15}) {
            std::vector<uint8_t> b = good;
            b[i] = x;
            attempt(b);
        }
    }
    EXPECT_GT(raised, 0);
    EXPECT_GT(opened, 0);
}

// Every damage message names the source file whose check fired (the file
// layer or the store's tables), and the trace says the same with the code's
// name.
TEST(ResChunk, DamageNamesTheFileWhereTheCheckFired) {
    dbg_trace_on();   // the damage lines are traces, off by default
    std::string f = res_scratch("where.chk");
    ResourceId r = res_chunk_ops.create_file(PathArg(f), 0644);
    std::string e;
    ASSERT_TRUE(res_text_compile("A: 1\nC: [ 1 2 3 ]\nD: { E: #F G: [ { H: 1 } ] }\n", r, "t", nullptr, &e));
    res_chunk_ops.close_file(r);
    const std::vector<uint8_t> good = read_bytes(f);
    const std::string head = "Chunk file is damaged (";
    std::set<std::string> named;
    auto note = [&](const std::string& m) {      // "... (what, file:line)"
        if (m.compare(0, head.size(), head) != 0) return;
        size_t comma = m.rfind(", ");
        size_t colon = m.rfind(':');
        if (comma != std::string::npos && colon != std::string::npos && colon > comma)
            named.insert(m.substr(comma + 2, colon - comma - 2));
    };
    testing::internal::CaptureStderr();
    for (size_t i = 0; i < good.size() && i < 1024; i++) {
        for (uint8_t x : {0xFF, 0x15}) {
            std::vector<uint8_t> b = good;
            b[i] = x;
            write_bytes(f, b);
            try {
                ResourceId o = res_chunk_ops.open_file(PathArg(f), RES_MODE_READ);
                try {
                    res_text_list(o);
                } catch (const GlxException& ex) {
                    note(ex.message());
                }
                res_chunk_ops.close_file(o);
            } catch (const GlxException& ex) {
                note(ex.message());
            }
        }
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // The file layer or one of the store's files (its tables, rows and
    // values, or the shared accessors).
    const std::set<std::string> store = {"resource/chunk_store.cpp", "resource/chunk_store_tables.cpp",
                                         "resource/chunk_store_values.cpp", "resource/chunk_store_int.h"};
    for (const std::string& n : named) EXPECT_TRUE(n == "resource/chunk_file.cpp" || store.count(n)) << n;
    EXPECT_TRUE(named.count("resource/chunk_file.cpp"));
    bool from_store = false;
    for (const std::string& n : named) from_store = from_store || store.count(n);
    EXPECT_TRUE(from_store);
    EXPECT_NE(err.find("chunk error (status = -1) in resource/chunk_file.cpp at line "), std::string::npos);
}

}  // namespace

namespace {

TEST(ResChunk, CSourceDumpOpensFromMemory) {
    ResourceId r = res_chunk_ops.create_memory();
    std::string e;
    ASSERT_TRUE(res_text_compile("A: 1\nB: [ \"x\" \"y\" ]\nC: { D: #E }\n", r, "t", nullptr, &e)) << e;
    res_chunk_ops.flush_file(r);
    std::string c = res_scratch("dump.c");
    {
        PathArg cp(c);
        GlxFileStream* out = glx_FileStreamOpen(cp, GLX_FILE_CREATE_RW);
        GlxChar name[] = {'t', 'b', 0};
        res_chunk_ops.dump_as_c(r, out, name);
        glx_FileStreamClose(out);
    }
    std::vector<uint8_t> t = read_bytes(c);
    std::string src(t.begin(), t.end());
    EXPECT_EQ(src.rfind("/* THIS IS A GENERATED FILE. */\n/* DO NOT EDIT. */\n\nunsigned char tbData[] = {17, 21, 208, 11, 237, 0, 0, ", 0), 0u) << src.substr(0, 120);
    EXPECT_NE(src.find(" 0 };\n\nstruct { unsigned char *data; unsigned long size; } tb = { tbData, sizeof(tbData) };"),
              std::string::npos);
    std::vector<unsigned char> bytes;
    size_t at = src.find('{') + 1, end = src.find("};");
    for (size_t i = at; i < end;) {
        if (isdigit((unsigned char)src[i])) {
            size_t j = i;
            while (isdigit((unsigned char)src[j])) j++;
            bytes.push_back((unsigned char)std::stoi(src.substr(i, j - i)));
            i = j;
        } else {
            i++;
        }
    }
    EXPECT_EQ(bytes.size() % CHUNK_PAGE, 1u) << "whole pages and the extra 0";
    struct { unsigned char* data; unsigned long size; } rec = {bytes.data(), (unsigned long)bytes.size()};
    ResourceId m = res_chunk_ops.open_memory(&rec);
    EXPECT_EQ(res_text_list(m), res_text_list(r));
    EXPECT_KIT_RAISE(res_chunk_ops.set_integer(m, T("A"), 2), &glx_ExArg, "Resource file is read only");
    res_chunk_ops.close_file(m);
    res_chunk_ops.close_file(r);
}

TEST(ResChunk, InlineScalarsArePromotedWhenTheirIdIsAsked) {
    ResourceId r = res_chunk_ops.create_memory();
    res_chunk_ops.set_integer(r, T("Five"), 5);
    ResourceId c = res_chunk_ops.child_id(r, T("Five"));
    EXPECT_EQ(res_chunk_ops.number_of(c), 2u) << "the next free row";
    EXPECT_EQ(res_chunk_ops.get_type(r, T("Five")), RES_INTEGER);
    EXPECT_EQ(res_chunk_ops.get_integer(c, nullptr), 5);
    EXPECT_EQ(res_chunk_ops.root_id(c), r);
    EXPECT_EQ((int32_t)r < 0, true) << "chunk ids are negative as signed numbers";
    EXPECT_EQ(res_chunk_ops.number_of(r), 1u);
    // A query answers false on a missing key.  Below a resource of another
    // type it raises, and so it does for a key of another type; an untyped
    // parent becomes a dictionary.
    int32_t v = 77;
    EXPECT_FALSE(res_chunk_ops.query_integer(r, T("Missing"), &v));
    EXPECT_EQ(v, 77) << "a missing key leaves the out value alone";
    EXPECT_KIT_RAISE(res_chunk_ops.query_integer(c, T("x"), &v), &glx_ExArg, "Only untyped resources can be entyped.");
    EXPECT_EQ(res_chunk_ops.get_type(c, nullptr), RES_INTEGER);
    res_chunk_ops.set_wide_string(r, T("Word"), u"w", 1);
    EXPECT_KIT_RAISE(res_chunk_ops.query_integer(r, T("Word"), &v), &glx_ExArg, "Resource is not of type vresINTEGER");
    GlxChar* copy = nullptr;
    EXPECT_KIT_RAISE(res_chunk_ops.query_string_copy(r, T("Five"), &copy), &glx_ExArg, "Resource is not of type vresSTRING");
    EXPECT_TRUE(res_chunk_ops.query_integer(r, T("Five"), &v));
    EXPECT_EQ(v, 5);
    ResourceId u = res_chunk_ops.add_child(r, T("Empty"));
    EXPECT_EQ(res_chunk_ops.get_type(u, nullptr), RES_UNTYPED);
    EXPECT_FALSE(res_chunk_ops.query_integer(u, T("x"), &v));
    EXPECT_EQ(res_chunk_ops.get_type(u, nullptr), RES_DICTIONARY) << "an untyped parent is made a dictionary";
    res_chunk_ops.remove_child(r, T("Word"));
    res_chunk_ops.remove_child(r, T("Empty"));
    // Deleting an array element through its row keeps the length.
    ResourceId a = res_chunk_ops.add_typed_array(r, T("A"), RES_INTEGER, 3);
    res_chunk_ops.set_element_integer(a, 1, 9);
    ResourceId e1 = res_chunk_ops.element_id(a, 1);
    res_chunk_ops.remove_child(e1, nullptr);
    EXPECT_EQ(res_chunk_ops.child_count(a), 3u);
    EXPECT_EQ(res_chunk_ops.get_element_integer(a, 1), 0);
    EXPECT_KIT_RAISE(res_chunk_ops.get_array(r, T("A"), nullptr), &glx_ExUnimplemented,
                     "vresourceGetArray() is deprecated. Manipulate array elements individually.");
    res_chunk_ops.set_wide_string(r, T("S"), u"abc", 3);
    EXPECT_EQ(res_chunk_ops.data_size(res_chunk_ops.child_id(r, T("S"))), 6u);
    res_chunk_ops.set_wide_string(r, T("S"), nullptr, 0);
    EXPECT_EQ(res_chunk_ops.string_length(res_chunk_ops.child_id(r, T("S"))), 0u);
    res_chunk_ops.close_file(r);
}

}  // namespace

namespace {

TEST(ResChunk, FileNotProperlyClosedOpensReadOnlyAndSavesClean) {
    std::string f = res_scratch("crash.chk");
    ResourceId r = res_chunk_ops.create_file(PathArg(f), 0644);
    res_chunk_ops.set_integer(r, T("A"), 1);
    res_chunk_ops.flush_file(r);
    res_chunk_ops.set_integer(r, T("B"), 2);   // marks the file again at once
    std::vector<uint8_t> crashed = read_bytes(f);
    res_chunk_ops.close_file(r);
    ASSERT_EQ(crashed[0] & 0x20, 0x20);
    write_bytes(f, crashed);
    EXPECT_KIT_RAISE(res_chunk_ops.open_file(PathArg(f), RES_MODE_READWRITE), &glx_ExFileNotClosed,
                     "Chunk file was not properly closed.");
    ResourceId ro = res_chunk_ops.open_file(PathArg(f), RES_MODE_READ);
    EXPECT_TRUE(res_file_was_unclean(ro));
    EXPECT_EQ(res_chunk_ops.get_integer(ro, T("A")), 1);
    std::string clean = res_scratch("clean.chk");
    ResourceId c = res_chunk_ops.save_as(ro, PathArg(clean), 0644);
    res_chunk_ops.close_file(c);
    res_chunk_ops.close_file(ro);
    ResourceId again = res_chunk_ops.open_file(PathArg(clean), RES_MODE_READWRITE);
    EXPECT_FALSE(res_file_was_unclean(again));
    EXPECT_EQ(res_chunk_ops.get_integer(again, T("A")), 1);
    res_chunk_ops.close_file(again);
}

}  // namespace
