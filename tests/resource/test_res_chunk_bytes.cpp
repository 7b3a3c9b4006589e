// Byte-exact chunk files under the roads that keep a chunk file fast:
// many dictionaries at once (more page groups than the block cache holds,
// so groups are written back, dropped and read again), tag names that
// share their first eight bytes or more (the tag table's sort), inserts,
// replacements with values of every width, removals, strings, flushes,
// reopens and a save-as.  Each file is compared through a digest of all
// its bytes with the file the earlier writer produced for the same
// sequence, and value for value with an in-memory model.
#include <map>
#include <random>
#include "res_test_util.h"

namespace {


// Key i of the pool: families whose names share long prefixes, share
// exactly their first eight bytes, or are short.
std::string pool_key(int i) {
    char b[48];
    switch (i % 5) {
    case 0: snprintf(b, sizeof b, "shared.prefix.of.names.%05d", i); break;
    case 1: snprintf(b, sizeof b, "abcdefgh%x", i * 2654435761u % 100000); break;
    case 2: snprintf(b, sizeof b, "%c%d", "kKzA"[i % 4], i); break;
    case 3: snprintf(b, sizeof b, "abcdefg%s", i % 2 ? "h" : ""); break;
    default: snprintf(b, sizeof b, "Key_%08d_tail", (i * 7919) % 1000003); break;
    }
    return b;
}

struct Case {
    uint32_t seed;
    int steps;
    int dicts;
    int keys;
    uint64_t digest;        // the file after the sequence
    uint64_t saved_digest;  // its copy made by save-as
};

TEST(ChunkBytes, ManyDictionariesAndSharedTagPrefixesWriteTheSameBytesAsBefore) {
    const Case cases[] = {
        {41, 5000, 300, 5000, 0x4da20e7008a5a618ull, 0x30ccffab82eb2ba9ull},
        {42, 5000, 40, 1500, 0xc99eefe7ac40f628ull, 0x180676fe2bc9cc3bull},
        {43, 5000, 600, 30000, 0x7cd4cf8ea2cd0a47ull, 0x2c63cc2440a81ec7ull},
        {44, 4000, 1, 3000, 0xc891a0701a41494aull, 0x41b2b836c720d6ull},
    };
    const int32_t widths[] = {0, 1, 2, 9, 200, 30000, -3, 1 << 22, -(1 << 30)};
    const ResourceOps* o = &res_chunk_ops;
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::string f = res_scratch("spread." + std::to_string(c.seed) + ".vr");
        std::string g = res_scratch("spread." + std::to_string(c.seed) + ".saved.vr");
        uint32_t old = res_set_default_backend(1);
        ResourceId root = res_create_native(f.c_str(), RES_MODE_READWRITE);
        res_set_default_backend(old);
        auto dict = [](int d) { return T(("D" + std::to_string(d)).c_str()); };
        for (int d = 0; d < c.dicts; d++) o->add_typed_child(root, dict(d), RES_DICTIONARY);
        std::vector<std::map<std::string, int32_t>> model((size_t)c.dicts);
        std::vector<std::map<std::string, std::u16string>> strings((size_t)c.dicts);
        Rng rng(c.seed);
        for (int step = 0; step < c.steps; step++) {
            int d = pick(rng, 0, c.dicts - 1);
            ResourceId id = o->child_id(root, dict(d));
            std::string k = pool_key(pick(rng, 0, c.keys - 1));
            GlxTag t = T(k.c_str());
            int op = pick(rng, 0, 199);
            if (op < 150) {
                int32_t v = pick(rng, 0, 2) ? step : widths[pick(rng, 0, 8)];
                o->set_integer(id, t, v);
                model[(size_t)d][k] = v;
                strings[(size_t)d].erase(k);
            } else if (op < 160) {
                std::u16string s((size_t)pick(rng, 0, 30), u'q');
                for (auto& ch : s) ch = (char16_t)pick(rng, 'a', 'z');
                o->set_wide_string(id, t, (const GlxChar*)s.data(), s.size());
                strings[(size_t)d][k] = s;
                model[(size_t)d].erase(k);
            } else if (op < 190) {
                if (model[(size_t)d].count(k) || strings[(size_t)d].count(k)) {
                    o->remove_child(id, t);
                    model[(size_t)d].erase(k);
                    strings[(size_t)d].erase(k);
                }
            } else if (op < 197) {
                o->flush_file(root);
            } else {
                o->close_file(root);
                root = res_open_native(f.c_str(), RES_MODE_READWRITE);
            }
        }
        auto check = [&](ResourceId r) {
            for (int d = 0; d < c.dicts; d += 7) {
                ResourceId id = o->child_id(r, dict(d));
                for (auto& [k, v] : model[(size_t)d]) {
                    int32_t got = 0;
                    EXPECT_TRUE(o->query_integer(id, T(k.c_str()), &got)) << k;
                    EXPECT_EQ(got, v) << k;
                }
                for (auto& [k, s] : strings[(size_t)d]) {
                    GlxChar buf[64] = {};
                    size_t n = o->get_string_buffer(id, T(k.c_str()), 0, buf, 64);
                    EXPECT_EQ(std::u16string((const char16_t*)buf, n), s) << k;
                }
            }
        };
        check(root);
        GlxPath* gp = glx_PathFromNative(g.c_str());
        ResourceId saved = o->save_as(root, gp, RES_MODE_READWRITE);
        glx_PathDestroy(gp);
        o->close_file(saved);
        o->close_file(root);
        std::vector<uint8_t> bytes = read_bytes(f), copy = read_bytes(g);
        EXPECT_EQ(fnv64(bytes), c.digest) << std::hex << "0x" << fnv64(bytes) << std::dec << " size " << bytes.size();
        EXPECT_EQ(fnv64(copy), c.saved_digest) << std::hex << "0x" << fnv64(copy) << std::dec << " size " << copy.size();
        root = res_open_native(f.c_str(), RES_MODE_READ);
        check(root);
        o->close_file(root);
        remove(f.c_str());
        remove(g.c_str());
    }
}

}  // namespace
