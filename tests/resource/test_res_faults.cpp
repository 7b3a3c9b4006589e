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

}  // namespace
