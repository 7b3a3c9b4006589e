// Byte-exact resource files: long random edit sequences with fixed seeds
// on both back ends, compared byte for byte (through a digest of the whole
// file) with the files an earlier writer produced for the same sequences,
// and value for value with a simple in-memory model.  The sequences grow
// dictionaries past the sizes where a chunk file's element vectors leave a
// page and a B-tree file's pages split, change value widths, promote
// values to rows, delete and rename keys, and flush, close and reopen on
// the way, so any change in the order or size of allocations, in where an
// entry goes or in the bytes of a record shows up as a different digest.
#include <cstring>
#include <map>
#include <random>
#include "res_test_util.h"

namespace {


// A leaf in the model: an integer, or a string (kept as its UTF-16 text),
// or a nested dictionary (values under "N").
struct Leaf {
    int kind = 0;   // 0 integer, 1 string, 2 dictionary
    int32_t i = 0;
    std::u16string s;
};
using Dict = std::map<std::string, Leaf>;

struct Case {
    int backend;   // 0 B-tree, 1 chunk
    uint32_t seed;
    int steps;
    int keys;      // size of the key pool
    int dicts;     // dictionaries under the root
    uint64_t digest;
    size_t size;
};

// Every dictionary in the file against its model.
void expect_matches(const ResourceOps* o, ResourceId root, const std::vector<Dict>& model) {
    for (size_t d = 0; d < model.size(); d++) {
        ResourceId id = o->child_id(root, T(("D" + std::to_string(d)).c_str()));
        for (auto& [k, leaf] : model[d]) {
            SCOPED_TRACE("D" + std::to_string(d) + "." + k);
            GlxTag t = T(k.c_str());
            if (leaf.kind == 0) {
                int32_t v = 0;
                ASSERT_TRUE(o->query_integer(id, t, &v));
                EXPECT_EQ(v, leaf.i);
            } else if (leaf.kind == 1) {
                GlxChar buf[64] = {};
                size_t n = o->get_string_buffer(id, t, 0, buf, 64);
                EXPECT_EQ(std::u16string((const char16_t*)buf, n), leaf.s);
            } else {
                EXPECT_EQ(o->get_integer(o->child_id(id, t), T("N")), leaf.i);
            }
        }
        GlxTag none = T("zz-absent");
        int32_t v;
        EXPECT_FALSE(o->query_integer(id, none, &v));
    }
}

TEST(FileBytes, RandomEditSequencesWriteTheSameBytesAsBefore) {
    // Digests of the files the writer produced when these sequences were
    // recorded; any change to them is a change of the file format.
    const Case cases[] = {
        {1, 11, 3000, 60, 3, 0xf9ead649cb48b75ull, 5120},
        {1, 12, 3000, 400, 2, 0xb332227aeafe2f69ull, 19456},
        {1, 13, 4000, 2000, 1, 0xa15c2609256d2ec4ull, 57344},
        {1, 14, 2500, 900, 4, 0x273b4a5bc86f98c2ull, 37888},
        {1, 15, 6000, 5000, 1, 0x30221f8f5f4b2976ull, 94208},
        {0, 21, 3000, 60, 3, 0x3f3ea8ce00cc6733ull, 28672},
        {0, 22, 4000, 2000, 1, 0x924862ebe4a03e56ull, 225280},
        {0, 23, 3000, 900, 4, 0xf944527a3f2e1c8full, 184320},
    };
    const int widths[] = {0, 1, 3, 15, 255, 32767, -5, 1 << 20, -(1 << 24)};
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        const ResourceOps* o = c.backend ? &res_chunk_ops : &res_btree_ops;
        std::string f = res_scratch("bytes." + std::to_string(c.seed) + ".vr");
        uint32_t old = res_set_default_backend((uint32_t)c.backend);
        ResourceId root = res_create_native(f.c_str(), RES_MODE_READWRITE);
        res_set_default_backend(old);
        Rng rng(c.seed);
        std::vector<Dict> model((size_t)c.dicts);
        for (int d = 0; d < c.dicts; d++) o->add_typed_child(root, T(("D" + std::to_string(d)).c_str()), RES_DICTIONARY);
        auto key = [&](int i) {
            // Names of several lengths and shared prefixes, in no particular order.
            char b[32];
            snprintf(b, sizeof b, "%c%d_%x", "kKmq"[i % 4], i * 7919 % 1000, i);
            return std::string(b);
        };
        for (int step = 0; step < c.steps; step++) {
            int d = pick(rng, 0, c.dicts - 1);
            ResourceId id = o->child_id(root, T(("D" + std::to_string(d)).c_str()));
            Dict& m = model[(size_t)d];
            std::string k = key(pick(rng, 0, c.keys - 1));
            GlxTag t = T(k.c_str());
            int op = pick(rng, 0, 99);
            if (op < 55) {
                int32_t v = pick(rng, 0, 3) ? widths[pick(rng, 0, 8)] : (int32_t)rng();
                if (m.count(k) && m[k].kind == 2) {
                    o->set_integer(o->child_id(id, t), T("N"), v);
                } else {
                    o->set_integer(id, t, v);
                    m[k] = Leaf{0, v, {}};
                }
                m[k].i = v;
            } else if (op < 65) {
                std::u16string s(pick(rng, 0, 40), u'a');
                for (auto& ch : s) ch = (char16_t)pick(rng, 'a', 'z');
                o->set_wide_string(id, t, (const GlxChar*)s.data(), s.size());
                m[k] = Leaf{1, 0, s};
            } else if (op < 70) {
                ResourceId sub = o->add_typed_child(id, t, RES_DICTIONARY);
                int32_t v = pick(rng, 0, 100000);
                o->set_integer(sub, T("N"), v);
                m[k] = Leaf{2, v, {}};
            } else if (op < 82) {
                if (m.count(k)) {
                    o->remove_child(id, t);
                    m.erase(k);
                }
            } else if (op < 86) {
                // Asking for a scalar child's id gives it a row of its own.
                if (m.count(k) && m[k].kind == 0) o->child_id(id, t);
            } else if (op < 90) {
                std::string k2 = key(pick(rng, 0, c.keys - 1));
                if (m.count(k) && !m.count(k2)) {
                    o->rename_child(id, t, T(k2.c_str()));
                    m[k2] = m[k];
                    m.erase(k);
                }
            } else if (op < 94) {
                int32_t v;
                bool want = m.count(k) && m[k].kind == 0;
                // A chunk file's query raises for a key of another type.
                if (o == &res_chunk_ops && m.count(k) && !want) {
                    bool raised = false;
                    try { o->query_integer(id, t, &v); } catch (const GlxException&) { raised = true; }
                    if (!raised) {
                        ADD_FAILURE() << "step " << step << ": " << k << " of another type answered";
                        break;
                    }
                } else if (o->query_integer(id, t, &v) != want || (want && v != m[k].i)) {
                    ADD_FAILURE() << "step " << step << ": " << k;
                    break;
                }
            } else if (op < 98) {
                o->flush_file(root);
            } else {
                o->close_file(root);
                root = res_open_native(f.c_str(), RES_MODE_READWRITE);
            }
        }
        expect_matches(o, root, model);
        o->close_file(root);
        std::vector<uint8_t> bytes = read_bytes(f);
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(fnv64(bytes), c.digest) << std::hex << "0x" << fnv64(bytes) << std::dec << " size " << bytes.size();
        root = res_open_native(f.c_str(), RES_MODE_READ);
        expect_matches(o, root, model);
        o->close_file(root);
        remove(f.c_str());
    }
}

// Large fills in the benchmark's pattern (ascending keys, one dictionary or
// many, integer values), with some values overwritten and a close and
// reopen half way: the files are large enough that the page cache reuses
// buffers and every level of the B-tree splits, so write-back order, cache
// policy and split placement all meet the digest.
TEST(FileBytes, LargeAscendingFillsWriteTheSameBytesAsBefore) {
    struct Fill {
        int backend;
        int keys;
        int dicts;
        uint64_t digest;
        size_t size;
    };
    const Fill fills[] = {
        {0, 12000, 1, 0x894e62244be54796ull, 1556480},
        {0, 12000, 37, 0x64c758e40354d6afull, 1511424},
        {1, 12000, 1, 0x31939e67bc3db888ull, 147456},
        {1, 12000, 37, 0xce44442c4ba2ef59ull, 222208},
    };
    for (const Fill& c : fills) {
        SCOPED_TRACE("backend " + std::to_string(c.backend) + " dicts " + std::to_string(c.dicts));
        const ResourceOps* o = c.backend ? &res_chunk_ops : &res_btree_ops;
        std::string f = res_scratch("fill." + std::to_string(c.backend) + "." + std::to_string(c.dicts) + ".vr");
        uint32_t old = res_set_default_backend((uint32_t)c.backend);
        ResourceId root = res_create_native(f.c_str(), RES_MODE_READWRITE);
        res_set_default_backend(old);
        auto key = [](int i) {
            char b[16];
            snprintf(b, sizeof b, "k%07d", i);
            return std::string(b);
        };
        auto dict = [&](int d) { return T(("D" + std::to_string(d)).c_str()); };
        for (int d = 0; d < c.dicts; d++) o->add_typed_child(root, dict(d), RES_DICTIONARY);
        std::vector<int32_t> model((size_t)c.keys);
        for (int i = 0; i < c.keys; i++) {
            if (i == c.keys / 2) {
                o->close_file(root);
                root = res_open_native(f.c_str(), RES_MODE_READWRITE);
            }
            o->set_integer(o->child_id(root, dict(i % c.dicts)), T(key(i).c_str()), i);
            model[(size_t)i] = i;
            if (i % 97 == 0 && i > 0) {
                o->set_integer(o->child_id(root, dict((i / 2) % c.dicts)), T(key(i / 2).c_str()), -i);
                model[(size_t)(i / 2)] = -i;
            }
        }
        o->close_file(root);
        std::vector<uint8_t> bytes = read_bytes(f);
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(fnv64(bytes), c.digest) << std::hex << "0x" << fnv64(bytes) << std::dec << " size " << bytes.size();
        root = res_open_native(f.c_str(), RES_MODE_READ);
        for (int i = 0; i < c.keys; i += 13) {
            int32_t v = 0;
            EXPECT_TRUE(o->query_integer(o->child_id(root, dict(i % c.dicts)), T(key(i).c_str()), &v));
            EXPECT_EQ(v, model[(size_t)i]) << key(i);
        }
        o->close_file(root);
        remove(f.c_str());
    }
}

}  // namespace
