// Random record graphs through the serialiser against a model writer that
// spells out the wire form one value at a time: the bytes must agree, and
// decoding them must give back the same values and the same sharing.  The
// graphs mix shared and back-referenced records, strings (short, packed,
// null, shared), shared integer arrays and bounded plain strings, so every
// head the encoder writes in one piece is compared with its field-by-field
// form.
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>
#include "core/dbg.h"
#include "core/qxdr.h"
#include "qxdr_fixture.h"

namespace {

// A field of each kind the coder handles, linked by next into graphs that may hold cycles.
struct MNode {
    int32_t a;
    float c;
    char* name;          // shared string or null
    MNode* next;         // shared record or null
    int32_t* arr;        // shared array or null
    // The wire carries n only where arr is written out, not with a null or a back-reference, so
    // records sharing an array must hold the same n, and a null arr needs n at 0.
    uint32_t n;
    char label[24];      // plain string, bound 24
};

// The same routine serves encoding, decoding and the free pass. The field order here is the wire
// order, so a change must be made in Model::node as well.
int code_mnode(QxdrStream* s, void* v) {
    MNode* m = (MNode*)v;
    int r;
    if ((r = qxdr_int(s, &m->a)) || (r = qxdr_float(s, &m->c))) return r;
    if ((r = qxdr_wrapstring(s, &m->name))) return r;
    if ((r = qxdr_reference(s, (void**)&m->next, sizeof(MNode), code_mnode))) return r;
    if ((r = qxdr_shared_array(s, (void**)&m->arr, &m->n, 0, 4, (QxdrCoder)qxdr_int))) return r;
    return qxdr_plain_string(s, m->label, sizeof m->label);
}

// The model: the wire form written value by value.
struct Model {
    Bytes out;
    std::map<const void*, uint32_t> ids;
    // Strings, arrays and records draw from this one counter. It starts at 1 because 0 in a
    // reference stands for null.
    uint32_t next_id = 1;
    void u8(uint8_t v) { out.push_back(v); }
    // Big-endian: 0x01020304 goes out as 01 02 03 04.
    void u32(uint32_t v) {
        for (int k = 3; k >= 0; --k) out.push_back((uint8_t)(v >> (8 * k)));
    }
    // True means the value is finished, as a null or a back-reference. False means nothing was
    // written, and the caller must write the 0 head, the contents and the id entry.
    bool seen(const void* p) {
        if (!p) {
            u8(1);
            u32(0);
            return true;
        }
        auto it = ids.find(p);
        if (it == ids.end()) return false;
        u8(1);
        u32(it->second);
        return true;
    }
    void text(const char* t) {
        static const std::string chars = " etnroaisdlhcfp";
        uint32_t len = (uint32_t)strlen(t);
        bool packed = len >= 33;
        u8(packed ? 1 : 0);
        u32(len);
        if (!packed) {
            out.insert(out.end(), t, t + len);
            return;
        }
        // Each chunk covers up to 4096 characters and has its own nibble count, so a text of 9000
        // is written as 4096, 4096 and 808.
        for (uint32_t off = 0; off < len; off += 4096) {
            std::vector<unsigned> nib;
            for (uint32_t i = off; i < len && i < off + 4096; ++i) {
                size_t k = chars.find(t[i]);
                if (t[i] && k != std::string::npos) {
                    // Table characters give 1 to 15, which leaves 0 free as the escape: 'e' is the
                    // single nibble 2, while 'X' (0x58) becomes 0, 5, 8.
                    nib.push_back((unsigned)k + 1);
                } else {
                    nib.push_back(0);
                    nib.push_back((unsigned char)t[i] >> 4);
                    nib.push_back((unsigned char)t[i] & 15);
                }
            }
            // The count is in nibbles, not bytes, which tells a reader whether the last low nibble
            // is padding: 0, 5, 8 is count 3 and bytes 05 80.
            u32((uint32_t)nib.size());
            for (size_t i = 0; i < nib.size(); i += 2)
                u8((uint8_t)(nib[i] << 4 | (i + 1 < nib.size() ? nib[i + 1] : 0)));
        }
    }
    void node(const MNode* m) {
        if (seen(m)) return;
        u8(0);
        // The id must exist before the fields are written, or a record whose next leads back to it
        // would recurse without end. A first record with a name and itself as next takes id 1, its
        // name 2, and next is written as a reference to 1.
        ids[m] = next_id++;
        u32((uint32_t)m->a);
        uint32_t bits;
        memcpy(&bits, &m->c, 4);
        u32(bits);
        if (!seen(m->name)) {
            u8(0);
            text(m->name);
            ids[m->name] = next_id++;
        }
        // The whole unwritten rest of the chain is nested here, so this record's array and label
        // follow everything reachable through next.
        node(m->next);
        if (!seen(m->arr)) {
            u8(0);
            u32(m->n);
            ids[m->arr] = next_id++;
            for (uint32_t i = 0; i < m->n; ++i) u32((uint32_t)m->arr[i]);
        }
        text(m->label);
    }
};

std::string random_text(std::mt19937& rng, size_t max_len) {
    // Beyond the table characters there are some that need the escape, among them a high byte and
    // a control byte. NUL is left out, so strlen agrees with the string's size.
    static const std::string alphabet = " etnroaisdlhcfpEXZ019.,\xe9\x01";
    std::string t;
    size_t len = rng() % (max_len + 1);
    for (size_t i = 0; i < len; ++i) t += alphabet[rng() % alphabet.size()];
    return t;
}

TEST(QxdrModel, RandomGraphsGiveTheModelsBytesAndDecodeBack) {
    dbg_trace_off();
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(151215);
    for (int round = 0; round < 40; ++round) {
        const size_t kNodes = 1 + rng() % 400;
        std::vector<MNode> nodes(kNodes);
        std::vector<std::string> names;
        // The records point into these strings, and a short string may keep its characters inside
        // the std::string object, so a reallocation would leave m.name dangling. At most one name
        // is added per record.
        names.reserve(kNodes);
        std::vector<std::vector<int32_t>> arrays;
        arrays.reserve(kNodes);
        for (size_t i = 0; i < kNodes; ++i) {
            MNode& m = nodes[i];
            m = MNode{};
            m.a = (int32_t)rng();
            m.c = (float)(int32_t)rng() / 7.0f;
            // A name of its own (short or long), an earlier one, or none.
            unsigned pick = rng() % 8;
            if (pick < 5 || names.empty()) {
                // Lengths up to 70 fall on both sides of the packing limit of 33, and those up to
                // 9000 can need three chunks.
                names.push_back(random_text(rng, pick == 0 ? 9000 : 70));
                m.name = names.back().data();
            } else if (pick < 7) {
                m.name = names[rng() % names.size()].data();
            }
            m.next = rng() % 3 ? &nodes[rng() % kNodes] : nullptr;   // forward, back or itself
            pick = rng() % 4;
            // The first record has no earlier one to share with, and rng() % i would divide by
            // zero, so it makes its own array instead.
            if (pick < 2 || (pick == 2 && i == 0)) {
                arrays.emplace_back(rng() % 12);
                for (int32_t& v : arrays.back()) v = (int32_t)rng();
                // An empty vector has no address that could identify it, so it is stored as null
                // with n at 0.
                m.arr = arrays.back().empty() ? nullptr : arrays.back().data();
                m.n = m.arr ? (uint32_t)arrays.back().size() : 0;
            } else if (pick == 2) {
                const MNode& other = nodes[rng() % i];
                m.arr = other.arr;
                m.n = other.n;
            }
            std::string label = random_text(rng, 23);
            memcpy(m.label, label.c_str(), label.size() + 1);
        }
        // A root may be drawn twice or already be reachable from an earlier one; it is then
        // written as a back-reference.
        std::vector<size_t> roots;
        for (int k = 0; k < 20; ++k) roots.push_back(rng() % kNodes);

        // One model spans all the roots, because ids run on through the whole stream.
        Model model;
        for (size_t r : roots) model.node(&nodes[r]);
        Bytes bytes = qx_encode([&](QxdrStream* s) {
            for (size_t r : roots) {
                void* p = &nodes[r];
                if (int st = qxdr_reference(s, &p, sizeof(MNode), code_mnode)) return st;
            }
            return 0;
        });
        ASSERT_EQ(bytes, model.out) << "round " << round;

        // Decoding gives the same values, and shared things stay shared.
        QxDecoder d(bytes);
        std::vector<MNode*> got;
        for (size_t k = 0; k < roots.size(); ++k) {
            void* p = nullptr;
            ASSERT_EQ(qxdr_reference(d.s, &p, sizeof(MNode), code_mnode), 0) << "round " << round;
            got.push_back((MNode*)p);
        }
        std::map<const MNode*, const MNode*> same;   // decoded -> original
        std::vector<std::pair<const MNode*, const MNode*>> todo;
        for (size_t k = 0; k < roots.size(); ++k) todo.push_back({got[k], &nodes[roots[k]]});
        std::map<const void*, const void*> twin;     // decoded string/array -> original
        // A worklist instead of recursion; the same map ends the walk on cycles and checks that a
        // decoded record met again stands for the same original.
        while (!todo.empty()) {
            auto [g, o] = todo.back();
            todo.pop_back();
            if (!g || !o) {
                ASSERT_EQ(g == nullptr, o == nullptr);
                continue;
            }
            auto it = same.find(g);
            if (it != same.end()) {
                ASSERT_EQ(it->second, o);
                continue;
            }
            same[g] = o;
            EXPECT_EQ(g->a, o->a);
            EXPECT_EQ(memcmp(&g->c, &o->c, 4), 0);
            ASSERT_EQ(g->name == nullptr, o->name == nullptr);
            if (g->name) {
                EXPECT_STREQ(g->name, o->name);
                // insert leaves an existing entry alone, so a decoded string met a second time is
                // checked against the original recorded first.
                auto [t, fresh] = twin.insert({g->name, o->name});
                EXPECT_EQ(t->second, (const void*)o->name);
            }
            // Lengths must agree before the memcmp below, which reads n elements from both arrays.
            ASSERT_EQ(g->n, o->n);
            if (g->arr) {
                EXPECT_EQ(memcmp(g->arr, o->arr, (size_t)g->n * 4), 0);
                auto [t, fresh] = twin.insert({g->arr, o->arr});
                EXPECT_EQ(t->second, (const void*)o->arr);
            }
            EXPECT_STREQ(g->label, o->label);
            todo.push_back({g->next, o->next});
        }
        // The free pass runs the same coder over the decoded roots, and has to come after the last
        // comparison that reads them.
        d.free_pass([&](QxdrStream* s) {
            for (MNode*& g : got) qxdr_reference(s, (void**)&g, sizeof(MNode), code_mnode);
            return 0;
        });
    }
}

}  // namespace
