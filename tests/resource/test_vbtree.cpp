// Tests of the B-tree page file: entries, splits, chains, cursor, byte
// orders, the "not properly closed" mark, the page cache and whole-tree
// copies.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "res_test_util.h"
#include "resource/vbtree.h"

namespace {

const uint8_t kUser[VBTREE_USER_SIZE] = {'V', 'S', 'X', '\n', 9, 0, 0, 0, 2, 0x20};

GlxPath* P(const std::string& s) { return glx_PathFromNative(s.c_str()); }

Vbtree* create_tree(const std::string& file, uint32_t pgsz = 4096) {
    GlxPath* p = P(file);
    Vbtree* t = vbtree_create(p, 0644, pgsz, kUser);
    glx_PathDestroy(p);
    return t;
}

Vbtree* open_tree(const std::string& file, int mode) {
    GlxPath* p = P(file);
    uint8_t user[VBTREE_USER_SIZE];
    Vbtree* t = vbtree_open(p, mode, user);
    glx_PathDestroy(p);
    return t;
}

std::string key_of(int i) {
    char b[32];
    snprintf(b, sizeof b, "key%06d", i);
    return b;
}

std::string get(Vbtree* t, const std::string& k) {
    const uint8_t* d;
    size_t dl;
    if (!vbtree_get(t, k.data(), k.size(), &d, &dl)) return "<missing>";
    return std::string((const char*)d, dl);
}

// Every tree kind answers the same table of operations.
enum Kind { DISK, MEMORY };
class VbtreeKinds : public ::testing::TestWithParam<Kind> {
protected:
    Vbtree* make() {
        if (GetParam() == MEMORY) {
            uint8_t u[VBTREE_USER_SIZE];
            return vbtree_open(nullptr, VBTREE_READWRITE, u);
        }
        return create_tree(res_scratch("tree.vr"));
    }
};

TEST_P(VbtreeKinds, PutGetDeleteManyKeysWithSplitsAndChains) {
    Vbtree* t = make();
    ASSERT_NE(t, nullptr);
    std::map<std::string, std::string> model;
    for (int i = 0; i < 3000; i++) {
        int k = (i * 7919) % 3000;
        std::string data(k % 17 == 0 ? 900 + k % 50 : 10 + k % 40, (char)('a' + k % 26));
        ASSERT_EQ(vbtree_put(t, key_of(k).data(), key_of(k).size(), data.data(), data.size()), 0);
        model[key_of(k)] = data;
    }
    EXPECT_GT(vbtree_page_count(t), 10u);
    for (auto& kv : model) ASSERT_EQ(get(t, kv.first), kv.second) << kv.first;
    // Delete every third key, rewrite some in place and with new lengths.
    for (int k = 0; k < 3000; k += 3) {
        ASSERT_EQ(vbtree_delete(t, key_of(k).data(), key_of(k).size()), 1);
        model.erase(key_of(k));
    }
    for (int k = 1; k < 3000; k += 30) {
        std::string d = "replaced" + std::to_string(k);
        ASSERT_EQ(vbtree_put(t, key_of(k).data(), key_of(k).size(), d.data(), d.size()), 0);
        model[key_of(k)] = d;
    }
    EXPECT_EQ(vbtree_delete(t, "nope", 4), 0);
    // The cursor walks every entry in key order.
    std::vector<std::string> seen;
    const uint8_t *k, *d;
    size_t kl, dl;
    for (int ok = vbtree_seq(t, &k, &kl, &d, &dl, VBTREE_FIRST); ok; ok = vbtree_seq(t, &k, &kl, &d, &dl, VBTREE_NEXT))
        seen.emplace_back((const char*)k, kl);
    ASSERT_EQ(seen.size(), model.size());
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), model.begin(), [](auto& a, auto& b) { return a == b.first; }));
    // Backwards from the last.
    size_t back = 0;
    for (int ok = vbtree_seq(t, &k, &kl, &d, &dl, VBTREE_LAST); ok; ok = vbtree_seq(t, &k, &kl, &d, &dl, VBTREE_PREV))
        back++;
    EXPECT_EQ(back, model.size());
    EXPECT_EQ(vbtree_close(t), 0);
}

TEST_P(VbtreeKinds, LongKeysAndDataGoToChainsAtOneFifthOfAPage) {
    Vbtree* t = make();
    ASSERT_NE(t, nullptr);
    for (size_t n : {818u, 819u, 5000u, 20000u}) {
        std::string key(n, 'k');
        key += std::to_string(n);
        std::string data(n, (char)('0' + n % 10));
        ASSERT_EQ(vbtree_put(t, key.data(), key.size(), data.data(), data.size()), 0);
        EXPECT_EQ(get(t, key), data);
    }
    // Replacing and deleting chained entries gives their pages to the free
    // list, and later chains reuse them instead of growing the file.
    std::string key(900, 'z');
    std::string big(30000, 'b');
    ASSERT_EQ(vbtree_put(t, key.data(), key.size(), big.data(), big.size()), 0);
    uint32_t pages = vbtree_page_count(t);
    for (int round = 0; round < 5; round++) {
        ASSERT_EQ(vbtree_delete(t, key.data(), key.size()), 1);
        ASSERT_EQ(vbtree_put(t, key.data(), key.size(), big.data(), big.size()), 0);
    }
    EXPECT_EQ(vbtree_page_count(t), pages);
    EXPECT_EQ(get(t, key), big);
    EXPECT_EQ(vbtree_close(t), 0);
}

INSTANTIATE_TEST_SUITE_P(Trees, VbtreeKinds, ::testing::Values(DISK, MEMORY));

// A key of 256 bytes or more stays in its entry under the long header (key
// length, data length and flags as 32-bit words); a key of a fifth of a
// page goes to a chain, and so does one whose long header's first byte
// would read as a short header's (bit 7 of its length's low byte).
TEST(Vbtree, KeyLengthsChooseTheEntryHeaderAndChains) {
    struct Case {
        size_t klen;
        bool long_header;
        bool chained;
    } const cases[] = {
        {255, false, false}, {256, true, false}, {383, true, false}, {384, false, true},
        {512, true, false},  {818, true, false}, {819, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.klen);
        uint8_t u[VBTREE_USER_SIZE];
        Vbtree* t = vbtree_open(nullptr, VBTREE_READWRITE, u);
        std::string key(c.klen, 'q');
        ASSERT_EQ(vbtree_put(t, key.data(), key.size(), "data", 4), 0);
        EXPECT_EQ(get(t, key), "data");
        EXPECT_EQ(vbtree_page_count(t), c.chained ? 2u : 1u);
        const uint8_t* p = vbtree_page(t, 1);
        ASSERT_NE(p, nullptr);
        const uint8_t* e = p + vb_get32(p + 24);
        const bool long_header = (e[0] & 0x80) == 0;
        EXPECT_EQ(long_header, c.long_header);
        if (long_header) {
            ASSERT_EQ(vb_get32(e), c.klen);
            EXPECT_EQ(vb_get32(e + 4), 4u);
            EXPECT_EQ(vb_get32(e + 8), 0u) << "nothing indirect";
            EXPECT_EQ(std::string((const char*)e + 12, c.klen), key);
        } else {
            EXPECT_EQ((e[0] & 0x02) != 0, c.chained);
        }
        EXPECT_EQ(vbtree_close(t), 0);
    }
    // Through a file closed and opened again.
    std::string f = res_scratch("longkeys.vr");
    Vbtree* t = create_tree(f);
    std::string k256(256, 'a'), k640(640, 'b');
    ASSERT_EQ(vbtree_put(t, k256.data(), k256.size(), "one", 3), 0);
    ASSERT_EQ(vbtree_put(t, k640.data(), k640.size(), "two", 3), 0);
    EXPECT_EQ(vbtree_close(t), 0);
    t = open_tree(f, VBTREE_READ);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(get(t, k256), "one");
    EXPECT_EQ(get(t, k640), "two");
    EXPECT_EQ(vbtree_close(t), 0);
}

// A split puts the left page's end before the latest entry (before the
// switch to the right page) whose key equals the one before it.
TEST(Vbtree, SplitCutsBeforeTheLatestEqualKeyOnTheLeft) {
    uint8_t u[VBTREE_USER_SIZE];
    Vbtree* t = vbtree_open(nullptr, VBTREE_READWRITE, u);
    uint8_t* p = vbtree_page(t, 1);
    ASSERT_NE(p, nullptr);
    // 56 entries of a 4-byte key and 60 bytes of data (68 bytes and a slot
    // each) fill the root; entries 10 and 11 have the same key.
    const int n = 56;
    uint32_t upper = 4096;
    for (int i = 0; i < n; i++) {
        char key[8];
        snprintf(key, sizeof key, "k%03d", i == 11 ? 10 : i);
        upper -= 68;
        uint8_t* e = p + upper;
        e[0] = 0x80;
        e[1] = 4;
        vb_put16(e + 2, 60);
        memcpy(e + 4, key, 4);
        memset(e + 8, 'a' + i % 26, 60);
        vb_put32(p + 24 + 4 * i, upper);
    }
    vb_put32(p + 16, 24 + 4 * n);
    vb_put32(p + 20, upper);
    ASSERT_LT(upper - (24 + 4 * n), 72u) << "no room for one more";
    const std::string fresh(60, 'n');
    ASSERT_EQ(vbtree_put(t, "k999", 4, fresh.data(), fresh.size()), 0);
    ASSERT_EQ(vbtree_page_count(t), 3u) << "the root split into two leaves";
    const uint8_t* left = vbtree_page(t, 2);
    EXPECT_EQ((vb_get32(left + 16) - 24) / 4, 11u);
    const uint8_t* right = vbtree_page(t, 3);
    const uint8_t* first = right + vb_get32(right + 24);
    EXPECT_EQ(std::string((const char*)first + 4, 4), "k010");
    EXPECT_EQ(get(t, "k999"), fresh);
    EXPECT_EQ(get(t, "k055"), std::string(60, 'a' + 55 % 26));
    EXPECT_EQ(vbtree_close(t), 0);
}

// A new file is made with the creation mode's permission bits; the page
// cache of an open file holds an eighth of its pages, 8 at least and 64 at
// most.
TEST(Vbtree, CreationModeAndCacheSize) {
    mode_t mask = umask(022);
    for (unsigned mode : {0600u, 0640u}) {
        std::string f = res_scratch("mode" + std::to_string(mode) + ".vr");
        GlxPath* p = P(f);
        Vbtree* t = vbtree_create(p, int(mode), 4096, kUser);
        glx_PathDestroy(p);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(vbtree_close(t), 0);
        struct stat st{};
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
    }
    umask(mask);
    std::string f = res_scratch("cachesize.vr");
    Vbtree* t = create_tree(f);
    std::string data(1000, 'd');
    int k = 0;
    for (uint32_t want : {8u, 20u, 64u}) {
        // Each entry's data has a chain page of its own.
        while (vbtree_page_count(t) < want * 8 + 4) {
            ASSERT_EQ(vbtree_put(t, key_of(k).data(), key_of(k).size(), data.data(), data.size()), 0);
            k++;
        }
        if (want == 64)
            while (vbtree_page_count(t) < 700) {
                ASSERT_EQ(vbtree_put(t, key_of(k).data(), key_of(k).size(), data.data(), data.size()), 0);
                k++;
            }
        EXPECT_EQ(vbtree_close(t), 0);
        t = open_tree(f, VBTREE_READWRITE);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(vbtree_cache_capacity(vbtree_page_cache(t)), want) << vbtree_page_count(t);
    }
    EXPECT_EQ(get(t, key_of(0)), data);
    EXPECT_EQ(vbtree_close(t), 0);
}

TEST(Vbtree, NewFileHoldsOnlyItsHeaderAndEmptyRoot) {
    std::string f = res_scratch("new.vr");
    Vbtree* t = create_tree(f);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(vbtree_get(t, "a", 1, nullptr, nullptr), 0);
    const uint8_t *k, *d;
    size_t kl, dl;
    EXPECT_EQ(vbtree_seq(t, &k, &kl, &d, &dl, VBTREE_FIRST), 0);
    ASSERT_EQ(vbtree_close(t), 0);
    std::vector<uint8_t> b = read_bytes(f);
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(memcmp(b.data(), "VSX\n", 4), 0);
    EXPECT_EQ(vb_get32(&b[24]), 4096u);
    EXPECT_EQ(vb_get32(&b[28]), 0u);
    EXPECT_EQ(vb_get32(&b[32]) & 0x20, 0u) << "closed cleanly";
    EXPECT_EQ(vb_get32(&b[36]), 4321u);
    EXPECT_EQ(vb_get32(&b[40]), 1u);
}

TEST(Vbtree, HeaderChecksRefuseBadFiles) {
    std::string f = res_scratch("h.vr");
    Vbtree* t = create_tree(f);
    ASSERT_EQ(vbtree_put(t, "k", 1, "v", 1), 0);
    ASSERT_EQ(vbtree_close(t), 0);
    std::vector<uint8_t> good = read_bytes(f);
    struct Case { const char* what; int off; uint32_t value; bool opens; };
    const Case cases[] = {
        {"page size 511", 24, 511, false}, {"page size 512", 24, 512, true}, {"features 2", 40, 2, false},
        {"features 0", 40, 0, true}, {"byte order word", 36, 1234, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        vb_put32(&b[c.off], c.value);
        write_bytes(f, b);
        Vbtree* o = open_tree(f, VBTREE_READ);
        EXPECT_EQ(o != nullptr, c.opens) << c.what;
        if (o) vbtree_close(o);
    }
    write_bytes(f, std::vector<uint8_t>(good.begin(), good.begin() + 43));
    EXPECT_EQ(open_tree(f, VBTREE_READ), nullptr) << "short header";
}

// A page that cannot be read (an error of the device, not the end of the
// file) is a failure, never an empty page: the look-up that needed it
// raises, and once reads work again the page's entries are all there,
// also through a read-write tree that is closed and reopened.
TEST(Vbtree, APageThatCannotBeReadRaisesAndIsNotTakenForAnEmptyOne) {
    std::string f = res_scratch("unreadable.vr");
    Vbtree* t = create_tree(f, 512);
    for (int i = 0; i < 300; i++) ASSERT_EQ(vbtree_put(t, key_of(i).data(), key_of(i).size(), "x", 1), 0);
    ASSERT_EQ(vbtree_close(t), 0);
    for (int mode : {VBTREE_READ, VBTREE_READWRITE}) {
        SCOPED_TRACE(mode == VBTREE_READ ? "read only" : "read-write");
        t = open_tree(f, mode);
        ASSERT_NE(t, nullptr);
        // Reads of the tree's file fail from here on: its descriptor is
        // made a folder's (read gives EISDIR).
        int fd = fileno(glx_FileStreamStdio(vbtree_stream(t)));
        int saved = dup(fd);
        int dir = open(testing::TempDir().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(saved, 0);
        ASSERT_GE(dir, 0);
        ASSERT_EQ(dup2(dir, fd), fd);
        close(dir);
        GlxException caught(&glx_ExException, "");
        std::string got;
        EXPECT_FALSE(glx_Guard([&] { got = get(t, key_of(150)); }, &caught)) << "answered " << got;
        EXPECT_NE(caught.message().find("Cannot read"), std::string::npos) << caught.message();
        ASSERT_EQ(dup2(saved, fd), fd);
        close(saved);
        for (int i = 0; i < 300; i += 37) EXPECT_EQ(get(t, key_of(i)), "x") << i;
        EXPECT_EQ(vbtree_close(t), 0);
    }
    t = open_tree(f, VBTREE_READ);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 300; i++) ASSERT_EQ(get(t, key_of(i)), "x") << i;
    vbtree_close(t);
}

// A changed page whose buffer is needed for another page but cannot be
// written (the device refuses writes) makes the operation raise as a
// write failure; it is not reported as damage, and the page stays changed
// in the cache, so closing the tree writes it once writes work again.
// (The cache holds 64 MB of pages: with 1 MB pages, 70 values of 1 MB
// each overflow it.)
TEST(Vbtree, AChangedPageThatCannotBeWrittenForReuseRaisesAWriteFailure) {
    const uint32_t pgsz = 1u << 20;
    const size_t n = 70, size = 1000000;
    std::string f = res_scratch("unwritable.vr");
    Vbtree* t = create_tree(f, pgsz);
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> value(size);
    for (size_t i = 0; i < n; i++) {
        std::fill(value.begin(), value.end(), (uint8_t)i);
        ASSERT_EQ(vbtree_put(t, key_of((int)i).data(), key_of((int)i).size(), value.data(), size), 0);
    }
    ASSERT_EQ(vbtree_close(t), 0);
    t = open_tree(f, VBTREE_READWRITE);
    ASSERT_NE(t, nullptr);
    std::fill(value.begin(), value.end(), (uint8_t)'Z');
    ASSERT_EQ(vbtree_put(t, key_of(0).data(), key_of(0).size(), value.data(), size), 0);
    // Writes of the tree's file fail from here on: its descriptor is made
    // a read-only one of the same file (write gives EBADF).
    int fd = fileno(glx_FileStreamStdio(vbtree_stream(t)));
    int saved = dup(fd);
    int ro = open(f.c_str(), O_RDONLY);
    ASSERT_GE(saved, 0);
    ASSERT_GE(ro, 0);
    ASSERT_EQ(dup2(ro, fd), fd);
    close(ro);
    GlxException caught(&glx_ExException, "");
    bool ok = glx_Guard([&] {
        for (size_t i = 1; i < n; i++) get(t, key_of((int)i));
    }, &caught);
    EXPECT_FALSE(ok) << "every value read although the changed page could not be written";
    EXPECT_NE(caught.message().find("Cannot write resource file"), std::string::npos) << caught.message();
    ASSERT_EQ(dup2(saved, fd), fd);
    close(saved);
    EXPECT_EQ(vbtree_close(t), 0);
    t = open_tree(f, VBTREE_READ);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(get(t, key_of(0)), std::string(size, 'Z'));
    EXPECT_EQ(get(t, key_of(69)), std::string(size, (char)69));
    vbtree_close(t);
    std::remove(f.c_str());
}

TEST(Vbtree, FileNotProperlyClosedIsReportedAndStillReadable) {
    std::string f = res_scratch("crash.vr");
    Vbtree* t = create_tree(f);
    for (int i = 0; i < 200; i++) ASSERT_EQ(vbtree_put(t, key_of(i).data(), key_of(i).size(), "x", 1), 0);
    vbtree_sync(t);
    std::vector<uint8_t> b = read_bytes(f);
    EXPECT_EQ(vb_get32(&b[32]) & 0x20, 0u) << "clean after a sync";
    // The first change after a sync marks the file again before any page
    // can reach it, so a crash after a sync is still reported.
    ASSERT_EQ(vbtree_put(t, "after", 5, "sync", 4), 0);
    b = read_bytes(f);
    EXPECT_EQ(vb_get32(&b[32]) & 0x20, 0x20u);
    // Force the page write (which marks the header) then drop the tree
    // without closing it: copy the file as it is on disk.
    for (int i = 200; i < 3000; i++) ASSERT_EQ(vbtree_put(t, key_of(i).data(), key_of(i).size(), "y", 1), 0);
    std::vector<uint8_t> crashed = read_bytes(f);
    ASSERT_EQ(vbtree_close(t), 0);
    EXPECT_EQ(vb_get32(&crashed[32]) & 0x20, 0x20u);
    write_bytes(f, crashed);
    GlxPath* p = P(f);
    uint8_t user[VBTREE_USER_SIZE];
    EXPECT_KIT_RAISE(vbtree_open(p, VBTREE_READWRITE, user), &glx_ExFileNotClosed, "File was not properly closed");
    EXPECT_KIT_RAISE(vbtree_open(p, VBTREE_READ, user), &glx_ExFileNotClosed, "File was not properly closed");
    Vbtree* ro = vbtree_open(p, VBTREE_READ | VBTREE_TOLERATE_UNCLEAN, user);
    ASSERT_NE(ro, nullptr);
    EXPECT_TRUE(vbtree_was_unclean(ro));
    EXPECT_EQ(get(ro, key_of(5)), "x");
    // Saving it under a name writes a clean file.
    std::string copy = res_scratch("saved.vr");
    GlxPath* cp = P(copy);
    Vbtree* s = vbtree_save_as(ro, cp, 0644, kUser);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(vbtree_close(s), 0);
    EXPECT_EQ(vbtree_close(ro), 0);
    Vbtree* again = vbtree_open(cp, VBTREE_READWRITE, user);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(get(again, key_of(5)), "x");
    vbtree_close(again);
    glx_PathDestroy(p);
    glx_PathDestroy(cp);
}

// Reverses every number of a page file written on this host, as a machine
// of the other byte order would have written it.
std::vector<uint8_t> reverse_file(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> b = in;
    auto sw = [&](size_t off) { vb_put32(&b[off], vb_swap32(vb_get32(&b[off]))); };
    for (size_t off : {24, 28, 32, 36, 40}) sw(off);
    uint32_t pgsz = vb_get32(&in[24]);
    for (size_t base = pgsz; base + pgsz <= b.size(); base += pgsz) {
        const uint8_t* p = &in[base];
        uint32_t flags = vb_get32(p + 12), lower = vb_get32(p + 16);
        for (int w = 0; w < 6; w++) sw(base + 4 * w);
        if ((flags & 3) == 3) {
            if (vb_get32(p + 4) == 0) sw(base + 24);
            continue;
        }
        for (uint32_t i = 0; i < (lower - 24) / 4; i++) {
            uint32_t off = vb_get32(p + 24 + 4 * i);
            sw(base + 24 + 4 * i);
            const uint8_t* q = p + off;
            if (flags & 1) {
                uint32_t sk = q[1];
                uint8_t ef = q[0] & 0x7f;
                std::swap(b[base + off + 2], b[base + off + 3]);
                if (ef & 2) sw(base + off + 4);
                if (ef & 1) sw(base + off + 4 + (ef & 2 ? 4 : sk));
            } else {
                uint32_t ef = vb_get32(q + 8);
                sw(base + off); sw(base + off + 4); sw(base + off + 8);
                if (ef & 2) sw(base + off + 12);
            }
        }
    }
    return b;
}

TEST(Vbtree, BothByteOrdersRead) {
    std::string f = res_scratch("order.vr");
    Vbtree* t = create_tree(f, 512);
    std::map<std::string, std::string> model;
    for (int i = 0; i < 400; i++) {
        std::string d = i % 50 == 0 ? std::string(300, 'L') : "v" + std::to_string(i);
        std::string k = i % 97 == 0 ? std::string(200, 'K') + key_of(i) : key_of(i);
        ASSERT_EQ(vbtree_put(t, k.data(), k.size(), d.data(), d.size()), 0);
        model[k] = d;
    }
    ASSERT_EQ(vbtree_close(t), 0);
    std::vector<uint8_t> host = read_bytes(f);
    std::vector<uint8_t> other = reverse_file(host);
    EXPECT_EQ(other[36], 0x00);
    EXPECT_EQ(other[38], 0x10);
    EXPECT_EQ(other[39], 0xE1);
    std::string g = res_scratch("other.vr");
    write_bytes(g, other);
    Vbtree* o = open_tree(g, VBTREE_READWRITE);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(vbtree_is_swapped(o));
    for (auto& kv : model) ASSERT_EQ(get(o, kv.first), kv.second);
    // Writing keeps the file's own order.
    ASSERT_EQ(vbtree_put(o, "new", 3, "entry", 5), 0);
    ASSERT_EQ(vbtree_close(o), 0);
    std::vector<uint8_t> after = read_bytes(g);
    EXPECT_EQ(vb_get32(&after[36]), vb_swap32(4321));
    Vbtree* o2 = open_tree(g, VBTREE_READ);
    ASSERT_NE(o2, nullptr);
    EXPECT_EQ(get(o2, "new"), "entry");
    EXPECT_EQ(get(o2, key_of(1)), "v1");
    vbtree_close(o2);
}

TEST(Vbtree, CompiledTreeReadsAndRefusesChanges) {
    uint8_t u[VBTREE_USER_SIZE];
    Vbtree* m = vbtree_open(nullptr, VBTREE_READWRITE, u);
    for (int i = 0; i < 300; i++) ASSERT_EQ(vbtree_put(m, key_of(i).data(), key_of(i).size(), "c", 1), 0);
    // Build the page pointer array as the generated source would.
    std::vector<std::vector<uint8_t>> pages;
    std::vector<uint8_t> h(44, 0);
    memcpy(h.data(), kUser, 24);
    vb_put32(&h[24], 4096);
    vb_put32(&h[32], VBTREE_UNSIGNED);
    vb_put32(&h[36], 4321);
    pages.push_back(h);
    for (uint32_t i = 1; i <= vbtree_page_count(m); i++) {
        uint8_t* p = vbtree_page(m, i);
        pages.emplace_back(p, p + 4096);
    }
    std::vector<const unsigned char*> ptrs;
    for (auto& p : pages) ptrs.push_back(p.data());
    ptrs.push_back(nullptr);
    Vbtree* c = vbtree_open_compiled(ptrs.data());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(get(c, key_of(123)), "c");
    EXPECT_EQ(vbtree_put(c, "x", 1, "y", 1), 0);
    EXPECT_EQ(get(c, "x"), "<missing>");
    EXPECT_EQ(vbtree_delete(c, key_of(1).data(), key_of(1).size()), 0);
    EXPECT_EQ(get(c, key_of(1)), "c");
    vbtree_close(c);
    vbtree_close(m);
}

TEST(VbtreeCache, EvictsLeastRecentlyUsedAndGrowsWhenAllPinned) {
    std::string f = res_scratch("cache.bin");
    GlxPath* p = P(f);
    GlxFileStream* s = glx_FileStreamOpen(p, GLX_FILE_CREATE_RW);
    auto none = [](uint8_t*, uint32_t, int) {};
    VbtreeCache* c = vbtree_cache_create(s, 8, 512, 0, none, none);
    uint32_t got;
    for (uint32_t n = 1; n <= 8; n++) {
        uint8_t* b = vbtree_cache_new(c, n, &got);
        memset(b, (int)n, 512);
        vbtree_cache_mark_dirty(c, n);
        vbtree_cache_unpin(c, n);
    }
    EXPECT_EQ(vbtree_cache_buffers(c), 8u);
    // The ninth page reuses the least recently used buffer (page 1), which
    // is written first because it is dirty.
    uint8_t* b9 = vbtree_cache_get(c, 9, &got);
    ASSERT_NE(b9, nullptr);
    EXPECT_EQ(got, 0u) << "beyond the end of the file";
    EXPECT_FALSE(vbtree_cache_holds(c, 1));
    EXPECT_EQ(vbtree_cache_capacity(c), 8u);
    glx_FileStreamFlush(s);
    std::vector<uint8_t> disk = read_bytes(f);
    ASSERT_GE(disk.size(), 1024u);
    EXPECT_EQ(disk[512], 1);
    // Pin everything: one more page raises the capacity to 9.
    for (uint32_t n = 2; n <= 8; n++) vbtree_cache_get(c, n, &got);
    ASSERT_NE(vbtree_cache_get(c, 10, &got), nullptr);
    EXPECT_EQ(vbtree_cache_capacity(c), 9u);
    EXPECT_EQ(vbtree_cache_mark_dirty(c, 77), -1);
    EXPECT_EQ(vbtree_cache_unpin(c, 77), -1);
    EXPECT_EQ(vbtree_cache_flush(c), 0);
    vbtree_cache_destroy(c);
    glx_FileStreamClose(s);
    glx_PathDestroy(p);
}

TEST(Vbtree, LoadIntoMemoryAndCopyCompact) {
    std::string f = res_scratch("src.vr");
    Vbtree* t = create_tree(f);
    ASSERT_EQ(vbtree_put(t, "\0", 1, "params", 6), 0);
    for (int i = 0; i < 500; i++) ASSERT_EQ(vbtree_put(t, key_of(i).data(), key_of(i).size(), "m", 1), 0);
    ASSERT_EQ(vbtree_close(t), 0);
    GlxPath* p = P(f);
    uint8_t u[VBTREE_USER_SIZE];
    Vbtree* m = vbtree_load_into_memory(p, u);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(vbtree_is_memory(m));
    EXPECT_EQ(get(m, key_of(42)), "m");
    Vbtree* d = vbtree_open(nullptr, VBTREE_READWRITE, u);
    vbtree_copy_compact(m, d);
    EXPECT_EQ(get(d, key_of(499)), "m");
    EXPECT_EQ(get(d, std::string("\0", 1)), "<missing>") << "the first entry is not copied";
    EXPECT_KIT_RAISE(vbtree_copy_compact(m, d), &glx_ExArg, "");
    vbtree_close(d);
    vbtree_close(m);
    // A file with 8192-byte pages does not load (memory trees use 4096).
    std::string g = res_scratch("big.vr");
    Vbtree* b = create_tree(g, 8192);
    ASSERT_EQ(vbtree_put(b, "k", 1, "v", 1), 0);
    vbtree_close(b);
    GlxPath* gp = P(g);
    EXPECT_EQ(vbtree_load_into_memory(gp, u), nullptr);
    glx_PathDestroy(gp);
    glx_PathDestroy(p);
}

// Two index slots of a leaf naming one entry, the page's lowest (the
// class of damage the resource file fuzz target found in a tool strip):
// replacing the entry's value removed it through one slot and left the
// other below the page's entry area, so that the next removal moved a
// negative length.  The page is refused as damage when it is read.
TEST(Vbtree, TwoSlotsOnOneEntryAreDamage) {
    std::string f = res_scratch("slots.vr");
    Vbtree* t = create_tree(f, 512);
    for (int i = 0; i < 6; i++) ASSERT_EQ(vbtree_put(t, key_of(i).data(), key_of(i).size(), "data", 4), 0);
    ASSERT_EQ(vbtree_close(t), 0);
    std::vector<uint8_t> b = read_bytes(f);
    ASSERT_EQ(b.size(), 1024u);   // the header page and the root leaf
    uint8_t* root = &b[512];
    uint32_t upper = vb_get32(root + 20);
    int lowest = -1;
    for (int i = 0; i < 6; i++)
        if (vb_get32(root + VBTREE_PAGE_HEADER + 4 * i) == upper) lowest = i;
    ASSERT_GE(lowest, 0);
    int other = lowest == 0 ? 1 : 0;
    vb_put32(root + VBTREE_PAGE_HEADER + 4 * other, upper);
    write_bytes(f, b);
    std::string k = key_of(lowest), longer(40, 'x');
    struct Step { const char* what; std::function<void(Vbtree*)> run; };
    const Step steps[] = {
        {"replace and delete", [&](Vbtree* w) {
             vbtree_put(w, k.data(), k.size(), longer.data(), longer.size());
             vbtree_delete(w, k.data(), k.size());
         }},
        {"delete twice", [&](Vbtree* w) {
             vbtree_delete(w, k.data(), k.size());
             vbtree_delete(w, key_of(other).data(), key_of(other).size());
         }},
        {"read", [&](Vbtree* w) { get(w, k); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        write_bytes(f, b);
        Vbtree* w = open_tree(f, VBTREE_READWRITE);
        ASSERT_NE(w, nullptr);
        EXPECT_KIT_RAISE(s.run(w), &glx_ExBTreeManager, "");
        vbtree_close(w);
    }
}

TEST(Vbtree, DamagedPagesRaiseAndNeverCrash) {
    std::string f = res_scratch("dmg.vr");
    Vbtree* t = create_tree(f, 512);
    for (int i = 0; i < 300; i++) ASSERT_EQ(vbtree_put(t, key_of(i).data(), key_of(i).size(), "d", 1), 0);
    ASSERT_EQ(vbtree_close(t), 0);
    std::vector<uint8_t> good = read_bytes(f);
    uint32_t npg = (uint32_t)(good.size() / 512 - 1);
    int raised = 0;
    // Damage one word of each page in turn in several ways; every lookup
    // either answers or raises "B-Tree Manager".
    for (uint32_t pg = 1; pg <= npg; pg++) {
        for (uint32_t off : {4u, 8u, 16u, 20u, 24u, 28u}) {
            for (uint32_t value : {0u, 7u, 0xFFFFFFFFu, 100000u}) {
                std::vector<uint8_t> b = good;
                vb_put32(&b[pg * 512 + off], value);
                write_bytes(f, b);
                Vbtree* o = open_tree(f, VBTREE_READ);
                ASSERT_NE(o, nullptr);
                bool ok = glx_Guard([&] {
                    for (int i = 0; i < 300; i += 37) get(o, key_of(i));
                    const uint8_t *k, *d;
                    size_t kl, dl;
                    int steps = 0;
                    for (int r = vbtree_seq(o, &k, &kl, &d, &dl, VBTREE_FIRST); r && steps < 5000;
                         r = vbtree_seq(o, &k, &kl, &d, &dl, VBTREE_NEXT))
                        steps++;
                });
                if (!ok) raised++;
                vbtree_close(o);
                // Opened for writing: a put, a replacement by a longer
                // value (a delete and an insert) and a delete.
                write_bytes(f, b);
                Vbtree* w = open_tree(f, VBTREE_READWRITE);
                ASSERT_NE(w, nullptr);
                glx_Guard([&] {
                    std::string big(150, 'v');
                    for (int i = 0; i < 300; i += 41) {
                        vbtree_put(w, key_of(i).data(), key_of(i).size(), big.data(), big.size());
                        vbtree_delete(w, key_of(i + 1).data(), key_of(i + 1).size());
                    }
                    vbtree_put(w, "new", 3, "d", 1);
                });
                vbtree_close(w);
            }
        }
    }
    EXPECT_GT(raised, 0);
}

}  // namespace

namespace {

TEST(VbtreeCompact, PacksLeavesAndBuildsLevelsUnderPageOne) {
    uint8_t u[VBTREE_USER_SIZE];
    // A source whose entries fit in one leaf: one new leaf under page 1.
    Vbtree* small = vbtree_open(nullptr, VBTREE_READWRITE, u);
    ASSERT_EQ(vbtree_put(small, "\0", 1, "p", 1), 0);
    ASSERT_EQ(vbtree_put(small, "a", 1, "1", 1), 0);
    ASSERT_EQ(vbtree_put(small, "b", 1, "2", 1), 0);
    Vbtree* d1 = vbtree_open(nullptr, VBTREE_READWRITE, u);
    vbtree_copy_compact(small, d1);
    uint8_t* root = vbtree_page(d1, 1);
    EXPECT_EQ(vb_get32(root + 12) & VBP_LEAF, 0u) << "page 1 is internal";
    EXPECT_EQ((vb_get32(root + 16) - 24) / 4, 1u) << "one separator";
    EXPECT_EQ(vbtree_page_count(d1), 2u);
    EXPECT_EQ(get(d1, "b"), "2");
    vbtree_close(d1);
    vbtree_close(small);
    // A large source with splits and chains compacts into fewer pages.
    Vbtree* big = create_tree(res_scratch("big.vr"));
    for (int i = 0; i < 6000; i++) {
        int k = (i * 4001) % 6000;
        std::string data = k % 500 == 0 ? std::string(2000, 'c') : std::to_string(k);
        ASSERT_EQ(vbtree_put(big, key_of(k).data(), key_of(k).size(), data.data(), data.size()), 0);
    }
    std::string kk(900, 'z');
    ASSERT_EQ(vbtree_put(big, kk.data(), kk.size(), "long key", 8), 0);
    ASSERT_EQ(vbtree_put(big, "\001", 1, "first", 5), 0);
    Vbtree* d2 = create_tree(res_scratch("compact.vr"));
    vbtree_copy_compact(big, d2);
    EXPECT_LT(vbtree_page_count(d2), vbtree_page_count(big));
    for (int k = 1; k < 6000; k += 97)
        EXPECT_EQ(get(d2, key_of(k)), k % 500 == 0 ? std::string(2000, 'c') : std::to_string(k));
    EXPECT_EQ(get(d2, kk), "long key");
    EXPECT_EQ(get(d2, "\001"), "<missing>") << "the source's first entry is not copied";
    EXPECT_EQ(get(d2, key_of(0)), std::string(2000, 'c'));
    // The copy is an ordinary tree: it takes more entries.
    for (int i = 0; i < 500; i++) ASSERT_EQ(vbtree_put(d2, ("new" + key_of(i)).data(), 12, "n", 1), 0);
    EXPECT_EQ(get(d2, "new" + key_of(499)), "n");
    EXPECT_EQ(get(d2, key_of(5999)), "5999");
    vbtree_close(d2);
    vbtree_close(big);
}

// The listing of a small tree, text for text: the store line with the
// current page, page headers and flags, leaf entries with their keys and
// data (a space after every fourth data byte; bytes outside printable
// ASCII shown as '.'), an overflow chain, the size distributions and the
// totals.
std::string dump_text(Vbtree* t) {
    FILE* f = std::tmpfile();
    vbtree_dump(t, f);
    std::string out;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) out += char(c);
    std::fclose(f);
    return out;
}

TEST(VbtreeDump, SmallMemoryTreeListing) {
    uint8_t u[VBTREE_USER_SIZE];
    Vbtree* t = vbtree_open(nullptr, VBTREE_READWRITE, u);
    ASSERT_EQ(vbtree_put(t, "ab", 2, "12345", 5), 0);
    ASSERT_EQ(vbtree_put(t, "c\001", 2, "WXYZ", 4), 0);
    std::string big(900, 'q');   // at least a fifth of a page: an overflow chain
    ASSERT_EQ(vbtree_put(t, "long", 4, big.data(), big.size()), 0);
    char first[128];
    snprintf(first, sizeof first, "\"<memory>\" stream %p pgsz 4096 curpg 1 npg 2\n", (void*)nullptr);
    const std::string expected = std::string(first) +
        "\tflags=( _vbtreeWRITABLE _vbtreeUNSIGNED _vbtreeFILE_ICKY)\n"
        "\tfeatures=()\n"
        "    page 1:\n"
        "\tpgno 1 prev 0 next 0\n"
        "\tlower 36 upper 4060 nextind 3 free 4024\n"
        "\tflags (_vbtreeLEAF\n"
        "\t  [0] off 4084, ksize 2, dsize 5, short header\n"
        "\t\tkey: [6162]/'ab'\n"
        "\t\tdata: [31323334 35]/'12345'\n"
        "\t  [1] off 4072, ksize 2, dsize 4, short header\n"
        "\t\tkey: [6301]/'c.'\n"
        "\t\tdata: [5758595a ]/'WXYZ'\n"
        "\t  [2] off 4060, ksize 4, dsize 4, short header\n"
        "\t\tkey: [6c6f6e67]/'long'\n"
        "\t\tdata: (indirect - page 2)\n"
        "    page 2:\n"
        "\tpgno 2 prev 0 next 0\n"
        "\tlower 24 upper 4096 nextind 0 free 4072\n"
        "\tflags (<internal>|_vbtreeCONTINUATION)\n"
        "\t\t(chain start, data length 900)\n"
        "Key Size Distribution\n"
        "=====================\n"
        "Size     2  Count     2\t\n"
        "Size     4  Count     1\t\n"
        "Large       Count     0\t\n"
        "Data Size Distribution\n"
        "======================\n"
        "Size     4  Count     2\t\n"
        "Size     5  Count     1\t\n"
        "Large       Count     0\n"
        "Total space allocated   = 12288\n"
        "   Header page space    = 4096\n"
        "   Leaf space           = 4096\n"
        "   Internal space       = 0\n"
        "   Continuation space   = 4096\n"
        "Total free space       = 4024\n"
        "   Continuation space  = 0\n"
        "   Internal space      = 0\n"
        "   Leaf space          = 4024\n"
        "Key count  = 3\n"
        "Data count = 3\n"
        "Key space  = 8\n"
        "Data space = 13\n"
        "Misordered key count = 0\n";
    EXPECT_EQ(dump_text(t), expected);
    // The listing read every page: the last one is now current.
    snprintf(first, sizeof first, "\"<memory>\" stream %p pgsz 4096 curpg 2 npg 2\n", (void*)nullptr);
    std::string again = dump_text(t);
    EXPECT_EQ(again.substr(0, again.find('\n') + 1), first);
    vbtree_close(t);
}

// The out-of-order check follows the tree's key order: keys 01 and 80 are
// in order as unsigned bytes and out of order as signed ones (a file
// whose header lacks _vbtreeUNSIGNED).
TEST(VbtreeDump, KeyOrderFollowsTheSignedFlag) {
    std::string file = res_scratch("signed.vr");
    Vbtree* t = create_tree(file);
    ASSERT_EQ(vbtree_put(t, "\001", 1, "a", 1), 0);
    ASSERT_EQ(vbtree_put(t, "\200", 1, "b", 1), 0);
    vbtree_close(t);
    struct Case { bool keep_unsigned; bool flagged; };
    for (Case c : {Case{true, false}, Case{false, true}}) {
        std::vector<uint8_t> bytes = read_bytes(file);
        uint32_t flags;
        std::memcpy(&flags, &bytes[32], 4);
        if (!c.keep_unsigned) flags &= ~uint32_t(VBTREE_UNSIGNED);
        std::memcpy(&bytes[32], &flags, 4);
        std::string copy = res_scratch(c.keep_unsigned ? "unsigned-copy.vr" : "signed-copy.vr");
        write_bytes(copy, bytes);
        Vbtree* r = open_tree(copy, VBTREE_READ);
        ASSERT_NE(r, nullptr);
        std::string text = dump_text(r);
        vbtree_close(r);
        const std::string late = "\t\tkey: [80]/'.'\n**** Key out of order ****\n";
        EXPECT_EQ(text.find(late) != std::string::npos, c.flagged) << text;
        EXPECT_NE(text.find(c.flagged ? "Misordered key count = 1\n" : "Misordered key count = 0\n"),
                  std::string::npos) << text;
    }
}

}  // namespace
