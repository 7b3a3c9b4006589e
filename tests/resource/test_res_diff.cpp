// Differential tests: long random sequences with fixed seeds against simple
// in-memory models, with syncs, closes and reopens.  The page file is
// checked at three page sizes with keys of 1 to 300 bytes; the chunk file
// with allocations that cross page groups, pins and trims; the resource
// layer on both back ends with values of every type, nested dictionaries,
// arrays of several element types and empty elements.  Every reopen must
// match the model exactly.
#include <cstring>
#include <map>
#include <random>
#include "res_test_util.h"
#include "resource/chunk_file.h"
#include "resource/vbtree.h"

namespace {

// Owns the native path for one scope and converts implicitly, so it can be passed wherever a const
// GlxPath* is expected. Copying is deleted because two owners would destroy the same pointer
// twice.
struct PathArg {
    GlxPath* p;
    explicit PathArg(const std::string& s) : p(glx_PathFromNative(s.c_str())) {}
    ~PathArg() { glx_PathDestroy(p); }
    PathArg(const PathArg&) = delete;
    operator const GlxPath*() const { return p; }
};


// Letters come from the first "alphabet" ones, and about one byte in ten is raised by 120, so 'a'
// (97) becomes 217. A small alphabet makes keys with long shared prefixes, and the raised bytes
// reveal an order that treats bytes as signed.
std::string random_bytes(Rng& r, int n, int alphabet) {
    std::string s(n, '\0');
    for (char& c : s) c = (char)('a' + pick(r, 0, alphabet - 1) + (pick(r, 0, 9) == 0 ? 120 : 0));
    return s;
}

// ---- the page file ----------------------------------------------------------------
void expect_tree_matches(Vbtree* t, const std::map<std::string, std::string>& model) {
    // Tree and map are walked in step, so the order is checked as well as the contents.
    // std::string compares bytes as unsigned values and puts a prefix before its extension, and
    // the tree must return its keys in that same order.
    auto it = model.begin();
    const uint8_t *k, *d;
    size_t kl, dl;
    size_t n = 0;
    for (int ok = vbtree_seq(t, &k, &kl, &d, &dl, VBTREE_FIRST); ok; ok = vbtree_seq(t, &k, &kl, &d, &dl, VBTREE_NEXT)) {
        // This has to come before the reads through the iterator, which may be at the end. A
        // failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(it, model.end()) << "more entries than the model";
        ASSERT_EQ(std::string((const char*)k, kl), it->first);
        ASSERT_EQ(std::string((const char*)d, dl), it->second) << "data of a key of " << kl << " bytes";
        ++it;
        n++;
    }
    // The loop finds extra or different entries. A tree that ends too early passes every check in
    // it and shows up only in this count.
    EXPECT_EQ(n, model.size());
}

class VbtreeDiff : public ::testing::TestWithParam<uint32_t> {};

TEST_P(VbtreeDiff, RandomPutsDeletesAndReopensMatchAMap) {
    const uint32_t pgsz = GetParam();
    const uint8_t user[VBTREE_USER_SIZE] = {'V', 'S', 'X', '\n', 9, 0, 0, 0, 2, 0x20};
    std::string f = res_scratch("diff.vr");
    Vbtree* t;
    {
        PathArg p(f);
        t = vbtree_create(p, 0644, pgsz, user);
    }
    ASSERT_NE(t, nullptr);
    std::map<std::string, std::string> model;
    // The seed follows the page size, 1512 for 512-byte pages, so each size runs a sequence of its
    // own that can be repeated.
    Rng rng(1000 + pgsz);
    // Holds each key ever generated, also after its deletion. Lookups therefore probe absent keys
    // too, and a put can bring a deleted key back.
    std::vector<std::string> keys;
    for (int step = 0; step < 3000; step++) {
        int op = pick(rng, 0, 99);
        // Puts take 55 steps in 100, deletes 25, lookups 15, syncs 2 and reopens 3. An empty model
        // forces a put, so the delete branch always has an entry to pick, and the first step fills
        // the key list for lookups.
        if (op < 55 || model.empty()) {
            std::string key;
            // About one put in four takes a known key, which overwrites a live entry or inserts a
            // deleted one again.
            if (!keys.empty() && pick(rng, 0, 3) == 0) key = keys[pick(rng, 0, (int)keys.size() - 1)];
            else {
                int kl = pick(rng, 0, 9) == 0 ? pick(rng, 1, 300) : pick(rng, 1, 24);
                key = random_bytes(rng, kl, 4);
                keys.push_back(key);
            }
            // About one value in twenty may reach twice the page size, up to 1024 bytes on
            // 512-byte pages, so it can be larger than a page. The other values have 0 to 60
            // bytes, so empty data is stored as well.
            int dl = pick(rng, 0, 19) == 0 ? pick(rng, 0, (int)pgsz * 2) : pick(rng, 0, 60);
            std::string data = random_bytes(rng, dl, 26);
            ASSERT_EQ(vbtree_put(t, key.data(), key.size(), data.data(), data.size()), 0) << "step " << step;
            model[key] = data;
        } else if (op < 80) {
            auto it = model.begin();
            std::advance(it, pick(rng, 0, (int)model.size() - 1));
            // The key bytes belong to the map node, so the entry may be erased from the model only
            // after this call.
            ASSERT_EQ(vbtree_delete(t, it->first.data(), it->first.size()), 1) << "step " << step;
            model.erase(it);
        } else if (op < 95) {
            const std::string& key = keys[pick(rng, 0, (int)keys.size() - 1)];
            const uint8_t* d;
            size_t dl;
            int found = vbtree_get(t, key.data(), key.size(), &d, &dl);
            auto it = model.find(key);
            // The result must be 0 for a key that was deleted earlier; d and dl are read only
            // after a hit.
            ASSERT_EQ(found, it != model.end() ? 1 : 0) << "step " << step;
            if (found) {
                ASSERT_EQ(std::string((const char*)d, dl), it->second);
            }
        } else if (op < 97) {
            vbtree_sync(t);
        } else {
            ASSERT_EQ(vbtree_close(t), 0);
            PathArg p(f);
            uint8_t u[VBTREE_USER_SIZE];
            // The old handle ended with the close, so t is replaced before the full comparison.
            // From here on the sequence continues on a tree read back from the file.
            t = vbtree_open(p, VBTREE_READWRITE, u);
            ASSERT_NE(t, nullptr);
            expect_tree_matches(t, model);
        }
    }
    ASSERT_EQ(vbtree_close(t), 0);
    PathArg p(f);
    uint8_t u[VBTREE_USER_SIZE];
    // The last check opens the file for reading only, so the comparison must work without write
    // access.
    t = vbtree_open(p, VBTREE_READ, u);
    ASSERT_NE(t, nullptr);
    expect_tree_matches(t, model);
    vbtree_close(t);
}

INSTANTIATE_TEST_SUITE_P(PageSizes, VbtreeDiff, ::testing::Values(512u, 1024u, 4096u));

// ---- the chunk file ----------------------------------------------------------------
ChunkFile* open_chunk(const std::string& f, bool create) {
    // The path is needed only while the stream is opened and is destroyed on return. The stream
    // itself is passed on and can be reached afterwards only through the returned chunk file.
    PathArg p(f);
    GlxFileStream* s = glx_FileStreamOpen(p, create ? GLX_FILE_CREATE_RW : GLX_FILE_READWRITE);
    return create ? chunk_file_create(chunk_data_file(s, false)) : chunk_file_open(chunk_data_file(s, false));
}

void expect_chunks_match(ChunkFile* cf, const std::map<uint32_t, std::vector<uint8_t>>& model) {
    for (auto& [a, bytes] : model) {
        // A chunk may be larger than the model's bytes: after a resize from 200 to 600 the model
        // still holds only the 200 bytes with known contents.
        ASSERT_GE(chunk_payload_size(cf, a), bytes.size()) << "chunk at " << a;
        const uint8_t* p = chunk_pin(cf, a);
        // An empty vector may have a null data pointer, so memcmp is skipped for it. The result is
        // kept in a variable so that the unpin comes before the assertion, whose failure would
        // return with the chunk still pinned.
        bool same = bytes.empty() || memcmp(p, bytes.data(), bytes.size()) == 0;
        chunk_unpin(cf, a);
        ASSERT_TRUE(same) << "contents of the chunk at " << a;
    }
}

TEST(ChunkFileDiff, AllocateFreeResizePinTrimAndReopenMatchAMap) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::string f = res_scratch("diff.chk");
        ChunkFile* cf = open_chunk(f, true);
        std::map<uint32_t, std::vector<uint8_t>> model;
        // One entry for each pin held, so a chunk pinned twice appears twice and is unpinned
        // twice. Each chunk_unpin of this list must match one entry.
        std::vector<uint32_t> pinned;
        Rng rng(seed);
        // Needs a model that is not empty. The first branch of the step loop ensures this by
        // allocating whenever the model is empty.
        auto random_chunk = [&] {
            auto it = model.begin();
            std::advance(it, pick(rng, 0, (int)model.size() - 1));
            return it->first;
        };
        auto is_pinned = [&](uint32_t a) { return std::find(pinned.begin(), pinned.end(), a) != pinned.end(); };
        // About one size in six is 1000 to 6000 bytes; the others are 0 to 700, so chunks of zero
        // bytes occur too.
        auto size = [&] { return pick(rng, 0, 5) == 0 ? pick(rng, 1000, 6000) : pick(rng, 0, 700); };
        for (int step = 0; step < 2000; step++) {
            int op = pick(rng, 0, 99);
            if (op < 35 || model.empty()) {
                uint32_t n = (uint32_t)size();
                uint32_t a = chunk_alloc(cf, n);
                // A new chunk must not be given the address of one that is still live, as the
                // address is the model's key.
                ASSERT_EQ(model.count(a), 0u) << "step " << step;
                std::vector<uint8_t> bytes(n);
                for (auto& b : bytes) b = (uint8_t)pick(rng, 0, 255);
                if (n) memcpy(chunk_pin(cf, a), bytes.data(), n);
                // The pin taken for the copy is released as dirty, because the contents were
                // changed through the pinned pointer.
                if (n) chunk_unpin_dirty(cf, a);
                model[a] = bytes;
            } else if (op < 55) {
                uint32_t a = random_chunk();
                // A pinned chunk is neither freed nor resized here, since its pin is still to be
                // released at this address. The step is simply skipped.
                if (is_pinned(a)) continue;
                chunk_free(cf, a);
                model.erase(a);
            } else if (op < 75) {
                uint32_t a = random_chunk();
                if (is_pinned(a)) continue;
                uint32_t n = (uint32_t)size();
                uint32_t na = chunk_realloc(cf, a, n);
                std::vector<uint8_t> bytes = model[a];
                // The old address leaves the model before the new one is checked, so a resize in
                // place, where both are equal, passes, while an address of another live chunk
                // fails.
                model.erase(a);
                ASSERT_EQ(model.count(na), 0u) << "step " << step;
                // Keeps the bytes that must survive: 600 resized to 200 leaves 200 to compare, and
                // 200 resized to 600 also leaves 200, because nothing is asserted about the added
                // tail.
                bytes.resize(std::min<size_t>(bytes.size(), n));
                model[na] = bytes;
            } else if (op < 85) {
                uint32_t a = random_chunk();
                if (pinned.size() < 4) { chunk_pin(cf, a); pinned.push_back(a); }
            } else if (op < 92) {
                if (!pinned.empty()) { chunk_unpin(cf, pinned.back()); pinned.pop_back(); }
            } else if (op < 96) {
                // Trims may run while up to four pins are held, so pinned chunks must come through
                // them too.
                chunk_file_trim(cf);
            } else if (op < 98) {
                chunk_file_flush(cf);
            } else {
                // Pins belong to the open chunk file, so all are released before it is closed, and
                // the list is cleared so that none is released again on the new handle.
                for (uint32_t a : pinned) chunk_unpin(cf, a);
                pinned.clear();
                chunk_file_close(cf);
                cf = open_chunk(f, false);
                expect_chunks_match(cf, model);
            }
        }
        for (uint32_t a : pinned) chunk_unpin(cf, a);
        // The first comparison reads through the handle that made the edits, the second after a
        // reopen. A failure only in the second points to what was written to the file or read
        // back.
        expect_chunks_match(cf, model);
        chunk_file_close(cf);
        cf = open_chunk(f, false);
        expect_chunks_match(cf, model);
        chunk_file_close(cf);
    }
}

// ---- the resource layer ---------------------------------------------------------------
// A model value: a dictionary, an array or a leaf, printed in one canonical
// form (children by tag name) that a walk of a real file also produces.
struct Model {
    // The default makes Model{} an empty dictionary, which serves both as the root and as a newly
    // added child.
    int type = RES_DICTIONARY;
    std::string leaf;                      // the printed value of a leaf
    std::map<std::string, Model> dict;
    int etype = 0;
    std::vector<std::string> elems;        // printed elements ("" for an empty one)
};

std::string hex(const void* b, size_t n) {
    std::string s;
    char t[4];
    for (size_t i = 0; i < n; i++) { snprintf(t, sizeof t, "%02x", ((const uint8_t*)b)[i]); s += t; }
    return s;
}
// Prints the raw two-byte units in hex between quotes. The quotes make an empty string leaf
// visible, while an empty array element prints as nothing.
std::string chars_text(const GlxChar* c, size_t n) { return "\"" + hex(c, 2 * n) + "\""; }
std::string tag_text(GlxTag t) { return t ? std::string("#") + glx_TagName(t) : "#"; }
// Model and file values both pass through the same narrowing to float and are compared by their
// bytes, so no rounding in decimal text can hide or cause a difference.
std::string float_text(double d) {
    float f = (float)d;
    return "f" + hex(&f, 4);
}

std::string print(const Model& m);
std::string print_dict(const std::map<std::string, Model>& d) {
    std::string s = "{";
    // The space after each child is part of the format: a dictionary with N set to 5 prints as
    // "{N:i5 }", and walk must produce exactly the same text.
    for (auto& [k, v] : d) s += k + ":" + print(v) + " ";
    return s + "}";
}
std::string print(const Model& m) {
    if (m.type == RES_DICTIONARY) return print_dict(m.dict);
    if (m.type == RES_ARRAY) {
        // An empty array's element type is not kept by every format.
        std::string s = m.elems.empty() ? "[" : std::to_string(m.etype) + "[";
        // An empty element still adds its space, so the number and position of empty elements
        // count in the comparison.
        for (auto& e : m.elems) s += e + " ";
        return s + "]";
    }
    return m.leaf;
}

std::string walk(ResourceId dict, int depth = 0);
std::string walk_value(ResourceId parent, GlxTag tag, int depth) {
    // The operations are looked up from the id, so one walk serves both back ends.
    const ResourceOps* o = res_ops(parent);
    switch (o->get_type(parent, tag)) {
    case RES_DICTIONARY: return walk(o->child_id(parent, tag), depth + 1);
    case RES_ARRAY: {
        ResourceId a = o->child_id(parent, tag);
        int et = o->element_type(a);
        std::string s = o->child_count(a) == 0 ? "[" : std::to_string(et) + "[";
        for (uint32_t i = 0; i < o->child_count(a); i++) {
            switch (et) {
            case RES_INTEGER: s += std::to_string(o->get_element_integer(a, i)); break;
            case RES_BOOLEAN: s += std::to_string(o->get_element_boolean(a, i)); break;
            case RES_TAG: s += tag_text(o->get_element_tag(a, i)); break;
            case RES_DICTIONARY: {
                ResourceId e = o->element_id(a, i);
                // A missing element and an empty dictionary both print as nothing, because the
                // model writes "" for an element that was never set.
                if (e && o->child_count(e)) s += walk(e, depth + 1);
                break;
            }
            case RES_STRING: {
                ResourceId e = o->element_id(a, i);
                if (!e) break;
                GlxChar* c = glx_ScribeToString(o->get_element_string(a, i));
                // An empty string element prints as nothing, unlike an empty string leaf, which
                // prints as two quotes. The string made by glx_ScribeToString is freed here in
                // either case.
                if (glx_StringLength(c)) s += chars_text(c, glx_StringLength(c));
                glx_StringFree(c);
                break;
            }
            case RES_OPAQUE: {
                ResourceId e = o->element_id(a, i);
                if (!e) break;
                size_t n = 0;
                void* b = o->get_element_opaque(a, i, &n);
                if (n) s += "b" + hex(b, n);
                glx_MemFree(b);
                break;
            }
            default: ADD_FAILURE() << "element type " << et;
            }
            s += " ";
        }
        return s + "]";
    }
    case RES_TAG: return tag_text(o->get_tag(parent, tag));
    // The letter in front keeps types apart: integer 1 is "i1", fixed 1 is "x1" and boolean 1 is
    // "o1", so a value that comes back with the wrong type fails the comparison.
    case RES_INTEGER: return "i" + std::to_string(o->get_integer(parent, tag));
    case RES_FIXED: return "x" + std::to_string(o->get_fixed(parent, tag));
    case RES_FLOAT: return float_text(o->get_float(parent, tag));
    case RES_STRING: {
        GlxChar* c = glx_ScribeToString(o->get_string(parent, tag));
        std::string s = chars_text(c, glx_StringLength(c));
        glx_StringFree(c);
        return s;
    }
    case RES_CHARACTER: return "c" + std::to_string(o->get_character(parent, tag));
    case RES_BOOLEAN: return "o" + std::to_string(o->get_boolean(parent, tag));
    case RES_OPAQUE: {
        size_t n = 0;
        void* b = o->get_opaque(parent, tag, &n);
        std::string s = "b" + hex(b, n);
        glx_MemFree(b);
        return s;
    }
    // No model leaf prints as a question mark, so a child of an unexpected type makes the
    // comparison fail.
    default: return "?";
    }
}
std::string walk(ResourceId dict, int depth) {
    // Ends the recursion if damaged links make a dictionary its own descendant; the text then
    // differs from the model instead of the stack overflowing.
    if (depth > 20) return "<deep>";
    const ResourceOps* o = res_ops(dict);
    // Sorts the children by tag name, since their order by index is the back end's own and the
    // model prints in name order.
    std::map<std::string, std::string> kids;
    for (uint32_t i = 0; i < o->child_count(dict); i++) {
        GlxTag t = o->dict_tag_at(dict, i);
        kids[glx_TagName(t)] = walk_value(dict, t, depth);
    }
    std::string s = "{";
    for (auto& [k, v] : kids) s += k + ":" + v + " ";
    return s + "}";
}

class ResDiff : public ::testing::TestWithParam<int> {};

TEST_P(ResDiff, RandomEditsOfEveryTypeMatchAModelAcrossReopens) {
    const int backend = GetParam();
    const ResourceOps* o = backend ? &res_chunk_ops : &res_btree_ops;
    std::string f = res_scratch(backend ? "diff.chk.vr" : "diff.vr");
    {
        PathArg p(f);
        // The new file is closed at once and opened again by name, so even the first edits run on
        // a file that was read back.
        o->close_file(o->create_file(p, RES_MODE_READWRITE));
    }
    ResourceId root = res_open_native(f.c_str(), RES_MODE_READWRITE);
    Model model;
    Rng rng(backend ? 77 : 78);
    // With only eight names, new values often land on a tag already in use, which exercises
    // replacement and removal.
    const char* names[] = {"Alpha", "Beta", "Gamma", "Delta", "Eps", "Zeta", "Eta", "Theta"};
    const int etypes[] = {RES_INTEGER, RES_BOOLEAN, RES_TAG, RES_DICTIONARY, RES_STRING, RES_OPAQUE};
    auto random_string = [&](int max) {
        std::u16string s(pick(rng, 0, max), u'a');
        for (auto& c : s) c = pick(rng, 0, 5) == 0 ? (char16_t)pick(rng, 0x80, 0x4FF) : (char16_t)pick(rng, 'a', 'z');
        return s;
    };
    auto random_bytes_v = [&](int max) {
        // About one value in five has 1000 to 3000 bytes whatever max says; the limit applies only
        // to the others.
        std::vector<uint8_t> b(pick(rng, 0, 4) == 0 ? pick(rng, 1000, 3000) : pick(rng, 0, max));
        for (auto& x : b) x = (uint8_t)pick(rng, 0, 255);
        return b;
    };
    // A random dictionary: its id and its model, reached by tags from the root.
    auto random_dict = [&](ResourceId* id) -> Model* {
        Model* m = &model;
        *id = root;
        // Goes one level deeper with a chance of two in three, until no dictionary child is left.
        // The id and the model pointer move down together, so they always name the same
        // dictionary.
        while (pick(rng, 0, 2) != 0) {
            std::vector<std::string> subs;
            for (auto& [k, v] : m->dict)
                if (v.type == RES_DICTIONARY) subs.push_back(k);
            if (subs.empty()) break;
            const std::string& k = subs[pick(rng, 0, (int)subs.size() - 1)];
            *id = o->child_id(*id, T(k.c_str()));
            m = &m->dict[k];
        }
        return m;
    };
    // Sets element i of array a (model m) to a random value.
    auto set_element = [&](ResourceId a, Model& m, uint32_t i) {
        switch (m.etype) {
        case RES_INTEGER: { int v = pick(rng, -100000, 100000); o->set_element_integer(a, i, v); m.elems[i] = std::to_string(v); break; }
        case RES_BOOLEAN: { int v = pick(rng, 0, 1); o->set_element_boolean(a, i, v); m.elems[i] = std::to_string(v); break; }
        case RES_TAG: { GlxTag t = T(names[pick(rng, 0, 7)]); o->set_element_tag(a, i, t); m.elems[i] = tag_text(t); break; }
        case RES_STRING: {
            std::u16string s = random_string(40);
            // An empty string would print as two quotes in the model but as nothing in the walk,
            // so at least one character is stored. The opaque case below avoids empty data for the
            // same reason.
            if (s.empty()) s = u"x";
            o->set_element_wide_string(a, i, (const GlxChar*)s.data(), s.size());
            m.elems[i] = chars_text((const GlxChar*)s.data(), s.size());
            break;
        }
        case RES_OPAQUE: {
            std::vector<uint8_t> b = random_bytes_v(60);
            if (b.empty()) b.push_back(1);
            o->set_element_opaque(a, i, b.data(), b.size());
            m.elems[i] = "b" + hex(b.data(), b.size());
            break;
        }
        case RES_DICTIONARY: {
            ResourceId e = o->insert_element(a, i, RES_DICTIONARY);
            int v = pick(rng, 0, 1000);
            o->set_integer(e, T("N"), v);
            // Written by hand in the form walk gives for a dictionary with one integer: 42 becomes
            // "{N:i42 }", with the space before the brace.
            m.elems[i] = "{N:i" + std::to_string(v) + " }";
            break;
        }
        }
    };
    for (int step = 0; step < 1500; step++) {
        SCOPED_TRACE(step);
        int op = pick(rng, 0, 99);
        ResourceId d;
        Model* dm = random_dict(&d);
        std::string name = names[pick(rng, 0, 7)];
        GlxTag tag = T(name.c_str());
        // Steps below 60 store a new value that may have another type, so the old child is removed
        // first, from the file and the model alike.
        if (op < 60 && dm->dict.count(name)) {
            o->remove_child(d, tag);
            dm->dict.erase(name);
        }
        if (op < 45) {
            Model leaf;
            // Relies on the leaf types having consecutive constants. A type in this range without
            // a case below would put an empty leaf in the model and nothing in the file.
            leaf.type = pick(rng, RES_TAG, RES_OPAQUE);
            switch (leaf.type) {
            case RES_TAG: { GlxTag t = T(names[pick(rng, 0, 7)]); o->set_tag(d, tag, t); leaf.leaf = tag_text(t); break; }
            case RES_INTEGER: { int v = (int)rng(); o->set_integer(d, tag, v); leaf.leaf = "i" + std::to_string(v); break; }
            case RES_FIXED: { int v = (int)rng(); o->set_fixed(d, tag, v); leaf.leaf = "x" + std::to_string(v); break; }
            // Multiples of 1/64 up to 15625 need at most 20 significant bits, so a float holds
            // them exactly.
            case RES_FLOAT: { double v = pick(rng, -1000000, 1000000) / 64.0; o->set_float(d, tag, v); leaf.leaf = float_text(v); break; }
            case RES_STRING: {
                std::u16string s = random_string(300);
                o->set_wide_string(d, tag, (const GlxChar*)s.data(), s.size());
                leaf.leaf = chars_text((const GlxChar*)s.data(), s.size());
                break;
            }
            case RES_CHARACTER: { GlxChar c = (GlxChar)pick(rng, 1, 0xFFFF); o->set_character(d, tag, c); leaf.leaf = "c" + std::to_string(c); break; }
            case RES_BOOLEAN: { int v = pick(rng, 0, 1); o->set_boolean(d, tag, v); leaf.leaf = "o" + std::to_string(v); break; }
            case RES_OPAQUE: {
                std::vector<uint8_t> b = random_bytes_v(200);
                o->set_opaque(d, tag, b.data(), b.size());
                leaf.leaf = "b" + hex(b.data(), b.size());
                break;
            }
            }
            dm->dict[name] = leaf;
        } else if (op < 52) {
            o->add_typed_child(d, tag, RES_DICTIONARY);
            dm->dict[name] = Model{};
        } else if (op < 60) {
            Model arr;
            arr.type = RES_ARRAY;
            arr.etype = etypes[pick(rng, 0, 5)];
            uint32_t n = (uint32_t)pick(rng, 0, 6);
            ResourceId a = o->add_typed_array(d, tag, arr.etype, n);
            bool scalar = arr.etype == RES_INTEGER || arr.etype == RES_BOOLEAN;
            // Integer and boolean elements must start as zero, the other types as empty; the tag
            // elements are then read back from the file.
            arr.elems.assign(n, scalar ? "0" : "");
            // The tag a new tag element starts with is the back end's own.
            for (uint32_t i = 0; arr.etype == RES_TAG && i < n; i++) arr.elems[i] = tag_text(o->get_element_tag(a, i));
            // About a third of the elements stay unset, so the starting values are compared too.
            for (uint32_t i = 0; i < n; i++)
                if (pick(rng, 0, 2) != 0) set_element(a, arr, i);
            dm->dict[name] = arr;
        } else if (op < 80) {
            // An edit of an existing array: set or remove an element.
            std::vector<std::string> arrays;
            for (auto& [k, v] : dm->dict)
                if (v.type == RES_ARRAY) arrays.push_back(k);
            if (arrays.empty()) continue;
            std::string k = arrays[pick(rng, 0, (int)arrays.size() - 1)];
            Model& am = dm->dict[k];
            if (am.elems.empty()) continue;
            ResourceId a = o->child_id(d, T(k.c_str()));
            uint32_t i = (uint32_t)pick(rng, 0, (int)am.elems.size() - 1);
            if (pick(rng, 0, 3) == 0) {
                // Later elements move down by one, as in the vector: removing index 1 of 5 6 7
                // leaves 5 7.
                o->remove_element(a, i);
                am.elems.erase(am.elems.begin() + i);
            } else {
                set_element(a, am, i);
            }
        } else if (op < 84) {
            // A new value over an integer, fixed or boolean of the same type
            // (stored in place when its width allows).
            std::vector<std::string> leaves;
            for (auto& [k, v] : dm->dict)
                if (v.type == RES_INTEGER || v.type == RES_FIXED || v.type == RES_BOOLEAN) leaves.push_back(k);
            if (leaves.empty()) continue;
            std::string k = leaves[pick(rng, 0, (int)leaves.size() - 1)];
            Model& leaf = dm->dict[k];
            // The values need from one bit to more than sixteen, and one is negative, so replacing
            // one by another often changes the width. Booleans take only the lowest bit: -5 gives
            // 1 and 1 << 20 gives 0.
            const int widths[] = {1, 3, 15, 255, 32767, -5, 1 << 20};
            int v = widths[pick(rng, 0, 6)];
            if (leaf.type == RES_INTEGER) { o->set_integer(d, T(k.c_str()), v); leaf.leaf = "i" + std::to_string(v); }
            if (leaf.type == RES_FIXED) { o->set_fixed(d, T(k.c_str()), v); leaf.leaf = "x" + std::to_string(v); }
            if (leaf.type == RES_BOOLEAN) { o->set_boolean(d, T(k.c_str()), v & 1); leaf.leaf = "o" + std::to_string(v & 1); }
        } else if (op < 88) {
            // The file stays open, so root remains in use after the flush.
            o->flush_file(root);
        } else {
            o->close_file(root);
            // Ids from before the close are not used again: root is replaced here, and d and dm
            // are chosen anew at the start of each step.
            root = res_open_native(f.c_str(), RES_MODE_READWRITE);
            ASSERT_EQ(walk(root), print(model));
        }
    }
    o->close_file(root);
    root = res_open_native(f.c_str(), RES_MODE_READWRITE);
    // EXPECT lets the test go on after a mismatch, so the file is still closed.
    EXPECT_EQ(walk(root), print(model));
    o->close_file(root);
}

// 0 selects the B-tree back end and 1 the chunk back end.
INSTANTIATE_TEST_SUITE_P(BackEnds, ResDiff, ::testing::Values(0, 1));

}  // namespace
