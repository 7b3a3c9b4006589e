// Tests of faults that lost or damaged resource files: chunk files whose
// page groups end past the end of the file, a short file after a trim,
// resizing an empty chunk, page-file splits of a full page, copies of
// empty array elements, refused copies, queries that changed a file, tags
// outside ASCII and names of the C-source dump.
#include <cstring>
#include "res_test_util.h"
#include "resource/chunk_file.h"
#include "resource/vbtree.h"

namespace {

struct PathArg {
    GlxPath* p;
    explicit PathArg(const std::string& s) : p(glx_PathFromNative(s.c_str())) {}
    ~PathArg() { glx_PathDestroy(p); }
    PathArg(const PathArg&) = delete;
    operator const GlxPath*() const { return p; }
};

ChunkFile* chunk_on(const std::string& f, bool create) {
    PathArg p(f);
    GlxFileStream* s = glx_FileStreamOpen(p, create ? GLX_FILE_CREATE_RW : GLX_FILE_READWRITE);
    return create ? chunk_file_create(chunk_data_file(s, false)) : chunk_file_open(chunk_data_file(s, false));
}

void fill(ChunkFile* cf, uint32_t a, uint32_t n, uint8_t v) {
    memset(chunk_pin(cf, a), v, n);
    chunk_unpin_dirty(cf, a);
}

bool holds(ChunkFile* cf, uint32_t a, uint32_t n, uint8_t v) {
    if (chunk_payload_size(cf, a) != n) return false;
    const uint8_t* p = chunk_pin(cf, a);
    bool ok = true;
    for (uint32_t i = 0; i < n; i++) ok = ok && p[i] == v;
    chunk_unpin(cf, a);
    return ok;
}

// Page groups past the end of the file that were written only in part,
// and a file that ends inside its last page group, read as zeros.
TEST(ChunkFileShort, GroupsPastTheEndAndShortFilesRead) {
    std::string f = res_scratch("groups.chk");
    ChunkFile* cf = chunk_on(f, true);
    std::vector<uint32_t> a;
    for (int i = 0; i < 15; i++) {
        a.push_back(chunk_alloc(cf, 1500));
        fill(cf, a.back(), 1500, (uint8_t)(i + 1));
        chunk_file_trim(cf);
    }
    for (int i = 0; i < 15; i++) EXPECT_TRUE(holds(cf, a[i], 1500, (uint8_t)(i + 1))) << i;
    chunk_file_close(cf);
    cf = chunk_on(f, false);
    for (int i = 0; i < 15; i++) EXPECT_TRUE(holds(cf, a[i], 1500, (uint8_t)(i + 1))) << i;
    chunk_file_close(cf);

    // A pinned group that is freed after a trim leaves the file short.
    std::string g = res_scratch("short.chk");
    cf = chunk_on(g, true);
    uint32_t small = chunk_alloc(cf, 2559);
    fill(cf, small, 2559, 7);
    uint32_t big = chunk_alloc(cf, 5000);
    chunk_pin(cf, big);
    chunk_file_trim(cf);
    chunk_unpin(cf, big);
    chunk_free(cf, big);
    chunk_file_close(cf);
    cf = chunk_on(g, false);
    EXPECT_TRUE(holds(cf, small, 2559, 7));
    chunk_file_close(cf);
}

TEST(ChunkFileShort, ResizingAnEmptyChunk) {
    ChunkFile* cf = chunk_file_create(chunk_data_none());
    uint32_t a = chunk_alloc(cf, 0);
    uint32_t b = chunk_alloc(cf, 3);
    uint32_t a2 = chunk_realloc(cf, a, 2000);
    EXPECT_EQ(chunk_payload_size(cf, a2), 2000u);
    uint32_t c = chunk_alloc(cf, 0);
    EXPECT_EQ(chunk_payload_size(cf, chunk_realloc(cf, c, 0)), 0u);
    (void)b;
    chunk_file_close(cf);
}

// A full page whose last entry crosses the half-page mark splits, and the
// new entry is stored without leaving pages behind.
TEST(VbtreeSplit, LastEntryAcrossTheMiddleOfAFullPage) {
    const uint8_t user[VBTREE_USER_SIZE] = {'V', 'S', 'X', '\n', 9, 0, 0, 0, 2, 0x20};
    struct Case { int n, ks, ds, bk, bd, kl, dl; };
    const Case cases[] = {{33, 5, 12, 150, 200, 170, 189}, {39, 3, 36, 120, 180, 165, 165},
                          {25, 8, 20, 200, 202, 180, 539}, {39, 3, 12, 203, 202, 255, 818}};
    for (const Case& c : cases) {
        std::string f = res_scratch("split.vr");
        PathArg p(f);
        Vbtree* t = vbtree_create(p, 0644, 1024, user);
        ASSERT_NE(t, nullptr);
        std::vector<std::pair<std::string, std::string>> all;
        for (int i = 0; i < c.n; i++)
            all.push_back({"k" + std::to_string(100 + i) + std::string(c.ks, 'a'), std::string(c.ds, 'd')});
        all.push_back({std::string(c.bk, 'y'), std::string(c.bd, 'b')});
        all.push_back({std::string(c.kl, 'z'), std::string(c.dl, 'x')});
        for (auto& e : all) ASSERT_EQ(vbtree_put(t, e.first.data(), e.first.size(), e.second.data(), e.second.size()), 0) << c.n;
        for (auto& e : all) {
            const uint8_t* d;
            size_t dl;
            ASSERT_EQ(vbtree_get(t, e.first.data(), e.first.size(), &d, &dl), 1);
            EXPECT_EQ(std::string((const char*)d, dl), e.second);
        }
        vbtree_close(t);
    }
}

// ---- the resource layer on both back ends ----------------------------------------
const ResourceOps* ops_of(int backend) { return backend ? &res_chunk_ops : &res_btree_ops; }

ResourceId create_file(int backend, const std::string& path) {
    PathArg p(path);
    return ops_of(backend)->create_file(p, RES_MODE_READWRITE);
}
ResourceId open_file(const std::string& path, int mode = RES_MODE_READWRITE) { return res_open_native(path.c_str(), mode); }

bool element_empty(ResourceId arr, uint32_t i) {
    ResourceId e = res_ops(arr)->element_id(arr, i);
    return e == 0 || res_ops(e)->child_count(e) == 0;
}

class BothEnds : public ::testing::TestWithParam<int> {};

// Sixteen large values, and values spread over several dictionaries in
// turn, survive a close and a reopen.
TEST_P(BothEnds, LargeValuesAndRoundRobinDictionariesReopen) {
    const ResourceOps* o = ops_of(GetParam());
    std::string f = res_scratch("big.vr");
    ResourceId r = create_file(GetParam(), f);
    for (int i = 0; i < 16; i++) {
        std::vector<uint8_t> b(1500, (uint8_t)i);
        o->set_opaque(r, T(("Blob" + std::to_string(i)).c_str()), b.data(), b.size());
    }
    ResourceId d[5];
    for (int k = 0; k < 5; k++) d[k] = o->add_typed_child(r, T(("D" + std::to_string(k)).c_str()), RES_DICTIONARY);
    for (int i = 0; i < 1500; i++) o->set_integer(d[i % 5], T(("v" + std::to_string(i)).c_str()), i);
    o->close_file(r);
    r = open_file(f, RES_MODE_READ);
    for (int i = 0; i < 16; i++) {
        size_t n = 0;
        void* b = o->get_opaque(r, T(("Blob" + std::to_string(i)).c_str()), &n);
        ASSERT_EQ(n, 1500u);
        EXPECT_EQ(((uint8_t*)b)[1499], (uint8_t)i);
        glx_MemFree(b);
    }
    for (int i = 0; i < 1500; i += 7)
        EXPECT_EQ(o->get_integer(o->child_id(r, T(("D" + std::to_string(i % 5)).c_str())), T(("v" + std::to_string(i)).c_str())), i);
    o->close_file(r);
}

// Arrays of dictionaries with empty elements copy between and within both
// back ends: empty elements stay empty, and the destination's own
// resources stay where they are.
TEST_P(BothEnds, CopiesOfArraysWithEmptyElements) {
    for (int to = 0; to < 2; to++) {
        const ResourceOps* so = ops_of(GetParam());
        const ResourceOps* dops = ops_of(to);
        ResourceId src = so->create_memory();
        so->set_integer(src, T("OnlyInSource"), 1);
        ResourceId arr = so->add_typed_array(src, T("Arr"), RES_DICTIONARY, 3);
        ResourceId mid = so->insert_element(arr, 1, RES_DICTIONARY);
        so->set_integer(mid, T("A"), 11);
        so->add_typed_array(src, T("Strs"), RES_STRING, 2);
        so->set_element_wide_string(so->child_id(src, T("Strs")), 1, u"x", 1);
        ResourceId dst = dops->create_memory();
        dops->set_integer(dst, T("Mine"), 7);
        res_copy_resource(src, T("Arr"), dst, T("Arr"));
        res_copy_resource(src, T("Strs"), dst, T("Strs"));
        if (GetParam() == to) {
            res_copy_resource(src, T("Arr"), src, T("Again"));
            ResourceId again = so->child_id(src, T("Again"));
            ASSERT_EQ(so->child_count(again), 3u);
            EXPECT_TRUE(element_empty(again, 0));
            EXPECT_TRUE(element_empty(again, 2));
            EXPECT_EQ(so->get_integer(so->element_id(again, 1), T("A")), 11);
            EXPECT_EQ(so->get_integer(src, T("OnlyInSource")), 1);
        }
        ResourceId da = dops->child_id(dst, T("Arr"));
        ASSERT_EQ(dops->child_count(da), 3u);
        EXPECT_TRUE(element_empty(da, 0));
        EXPECT_TRUE(element_empty(da, 2));
        EXPECT_EQ(dops->get_integer(dops->element_id(da, 1), T("A")), 11);
        EXPECT_EQ(dops->get_integer(dst, T("Mine")), 7);
        EXPECT_EQ(dops->child_count(dst), 3u) << "Mine, Arr and Strs; the source's root is not copied";
        GlxScribe* sx = dops->get_element_string(dops->child_id(dst, T("Strs")), 1);
        GlxChar* cx = glx_ScribeToString(sx);
        EXPECT_EQ(glx_StringLength(cx), 1u);
        glx_StringFree(cx);
        // An element set from a scrap object receives the object alone.
        ResObject* obj = so->get_element_object(arr, 1);
        dops->set_element_scrap(da, 0, obj);
        res_object_destroy(obj);
        EXPECT_EQ(dops->get_integer(dops->element_id(da, 0), T("A")), 11);
        EXPECT_EQ(dops->get_integer(dst, T("Mine")), 7);
        EXPECT_EQ(dops->child_count(dst), 3u);
        dops->close_file(dst);
        so->close_file(src);
    }
}

// A query answers false on a missing key, on a key of another type and
// below a resource that is not a dictionary, and changes nothing.
// Queries answer false for a missing key on both back ends.  A B-tree file
// answers false for a key or a parent of another type and never changes;
// a chunk file raises for them and makes an untyped parent a dictionary.
TEST_P(BothEnds, QueriesOfAnotherType) {
    const ResourceOps* o = ops_of(GetParam());
    const bool chunk = o == &res_chunk_ops;
    ResourceId r = o->create_memory();
    o->set_wide_string(r, T("S"), u"s", 1);
    ResourceId u = o->add_typed_child(r, T("U"), RES_UNTYPED);
    o->set_integer(r, T("I"), 3);
    int32_t v = 0;
    double dv = 0;
    if (chunk) {
        EXPECT_KIT_RAISE(o->query_integer(r, T("S"), &v), &glx_ExArg, "Resource is not of type vresINTEGER");
        EXPECT_KIT_RAISE(o->query_float(r, T("I"), &dv), &glx_ExArg, "Resource is not of type vresFLOAT");
        EXPECT_KIT_RAISE(o->query_integer(o->child_id(r, T("I")), T("X"), &v), &glx_ExArg,
                         "Only untyped resources can be entyped.");
        EXPECT_KIT_RAISE(o->query_integer(r, T("U"), &v), &glx_ExArg, "Resource is not of type vresINTEGER");
    } else {
        EXPECT_FALSE(o->query_integer(r, T("S"), &v));
        EXPECT_FALSE(o->query_float(r, T("I"), &dv));
        EXPECT_FALSE(o->query_integer(o->child_id(r, T("I")), T("X"), &v));
        EXPECT_FALSE(o->query_integer(r, T("U"), &v));
    }
    EXPECT_EQ(o->get_type(r, T("U")), RES_UNTYPED);
    EXPECT_FALSE(o->query_integer(u, T("X"), &v));
    EXPECT_EQ(o->get_type(r, T("U")), chunk ? RES_DICTIONARY : RES_UNTYPED);
    EXPECT_FALSE(o->query_integer(r, T("Missing"), &v));
    EXPECT_EQ(o->get_type(r, T("S")), RES_STRING);
    EXPECT_EQ(o->get_type(r, T("I")), RES_INTEGER);
    EXPECT_TRUE(o->query_integer(r, T("I"), &v));
    EXPECT_EQ(v, 3);
    o->close_file(r);
}

// Tags with bytes outside ASCII are refused; C-source dumps take only C
// identifiers as names.
TEST_P(BothEnds, TagsOutsideAsciiAndDumpNamesAreRefused) {
    const ResourceOps* o = ops_of(GetParam());
    ResourceId r = o->create_memory();
    o->set_integer(r, T("caf "), 1);
    EXPECT_KIT_RAISE(o->set_integer(r, T("caf\xc3\xa9"), 2), &glx_ExArg, "Tag names are limited to ASCII characters");
    EXPECT_KIT_RAISE(o->set_integer(r, T("caf\xc3\xa8"), 3), &glx_ExArg, "");
    EXPECT_EQ(o->get_integer(r, T("caf ")), 1);
    EXPECT_EQ(o->child_count(r), 1u);
    std::string out = res_scratch("dump.c");
    PathArg p(out);
    for (const char16_t* bad : {u"x[]; int y", u"9lives", u"", u"a-b"}) {
        GlxFileStream* s = glx_FileStreamOpen(p, GLX_FILE_CREATE_RW);
        EXPECT_KIT_RAISE(o->dump_as_c(r, s, (const GlxChar*)bad), &glx_ExArg, "The name of a C-source dump must be a C identifier");
        glx_FileStreamClose(s);
    }
    GlxFileStream* s = glx_FileStreamOpen(p, GLX_FILE_CREATE_RW);
    o->dump_as_c(r, s, (const GlxChar*)u"good_name1");
    glx_FileStreamClose(s);
    EXPECT_GT(read_bytes(out).size(), 100u);
    o->close_file(r);
}

INSTANTIATE_TEST_SUITE_P(Faults, BothEnds, ::testing::Values(0, 1));

// Copying a file into a B-tree file that holds resources is refused and
// leaves it byte for byte as it was; into a new file it succeeds.
TEST(ResCopyFile, RefusedCopyChangesNothing) {
    std::string fs = res_scratch("src.vr"), fd = res_scratch("dst.vr"), fe = res_scratch("empty.vr");
    ResourceId s = create_file(0, fs);
    res_btree_ops.set_integer(s, T("FromSource"), 1);
    ResourceId d = create_file(0, fd);
    res_btree_ops.set_integer(d, T("Own"), 2);
    res_btree_ops.close_file(d);
    std::vector<uint8_t> before = read_bytes(fd);
    d = open_file(fd);
    EXPECT_KIT_RAISE(res_btree_ops.copy_file(s, d), &glx_ExArg, "Can only copy into an empty resource file");
    EXPECT_EQ(res_btree_ops.get_integer(d, T("Own")), 2);
    res_btree_ops.close_file(d);
    EXPECT_EQ(read_bytes(fd), before);
    ResourceId e = create_file(0, fe);
    res_btree_ops.copy_file(s, e);
    EXPECT_EQ(res_btree_ops.get_integer(e, T("FromSource")), 1);
    res_btree_ops.close_file(e);
    res_btree_ops.close_file(s);
}

}  // namespace
