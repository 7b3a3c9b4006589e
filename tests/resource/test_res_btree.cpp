// Tests of the resource layer on the B-tree back end: the record bytes,
// dictionaries and arrays, typed values, files, copies between files,
// rectangles and paths, and damaged files.
#include "core/dbg.h"
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include "res_test_util.h"
#include "resource/res_text.h"
#include "resource/vbtree.h"

namespace {

const ResourceOps* B = &res_btree_ops;

// A path that lives until the end of the full expression.
struct PathArg {
    GlxPath* p;
    explicit PathArg(const std::string& s) : p(glx_PathFromNative(s.c_str())) {}
    ~PathArg() { glx_PathDestroy(p); }
    PathArg(const PathArg&) = delete;
    operator const GlxPath*() const { return p; }
};
PathArg P(const std::string& s) { return PathArg(s); }

// The raw data of one page-file entry of a closed file.
std::vector<uint8_t> raw_entry(const std::string& file, std::vector<uint8_t> key) {
    uint8_t u[VBTREE_USER_SIZE];
    Vbtree* t = vbtree_open(P(file), VBTREE_READ, u);
    EXPECT_NE(t, nullptr);
    if (!t) return {};
    const uint8_t* d;
    size_t dl;
    std::vector<uint8_t> out;
    if (vbtree_get(t, key.data(), key.size(), &d, &dl)) out.assign(d, d + dl);
    vbtree_close(t);
    return out;
}

std::vector<uint8_t> rec_key(uint32_t n) { return {0, (uint8_t)(n >> 16), (uint8_t)(n >> 8), (uint8_t)n}; }

int count_entries(const std::string& file) {
    uint8_t u[VBTREE_USER_SIZE];
    Vbtree* t = vbtree_open(P(file), VBTREE_READ, u);
    const uint8_t *k, *d;
    size_t kl, dl;
    int n = 0;
    for (int ok = vbtree_seq(t, &k, &kl, &d, &dl, VBTREE_FIRST); ok; ok = vbtree_seq(t, &k, &kl, &d, &dl, VBTREE_NEXT)) n++;
    vbtree_close(t);
    return n;
}

std::string str(GlxScribe* s) {
    char* n = glx_ScribeToNative(s);
    std::string r = n;
    glx_MemFree(n);
    return r;
}

class ResFile : public ::testing::Test {
protected:
    void SetUp() override {
        path = res_scratch("file.vr");
        root = res_create_native(path.c_str(), RES_MODE_READWRITE);
        ASSERT_NE(root, 0u);
    }
    void TearDown() override {
        if (root) B->close_file(root);
    }
    void reopen(int mode = RES_MODE_READWRITE) {
        B->close_file(root);
        root = res_open_native(path.c_str(), mode);
    }
    std::string path;
    ResourceId root = 0;
};

TEST_F(ResFile, NewFileHasUserAreaAndExactlyTwoEntries) {
    B->close_file(root);
    root = 0;
    std::vector<uint8_t> b = read_bytes(path);
    const uint8_t user[12] = {'V', 'S', 'X', '\n', 9, 0, 0, 0, 2, 0x20, 0, 0};
    EXPECT_EQ(memcmp(b.data(), user, 12), 0);
    EXPECT_EQ(count_entries(path), 2);
    EXPECT_EQ(raw_entry(path, {0}), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(raw_entry(path, rec_key(0)), (std::vector<uint8_t>{0, 0, 0, 0x11, 0, 0, 0, 0}));
    EXPECT_EQ(res_sniff_file(P(path)), 1);
}

TEST_F(ResFile, RecordBytesOfScalarsStringsOpaqueAndArrays) {
    B->set_integer(root, T("small"), 16777215);   // number 1
    B->set_integer(root, T("big"), 16777216);     // 2
    B->set_integer(root, T("neg"), -1);           // 3
    GlxChar ab[] = {'a', 'b'};
    B->set_wide_string(root, T("s"), ab, 2);      // 4
    B->set_opaque(root, T("o"), "12345", 5);      // 5
    ResourceId arr = B->add_typed_array(root, T("flags"), RES_BOOLEAN, 8);   // 6
    for (uint32_t i = 0; i < 8; i++) B->set_element_boolean(arr, i, i % 2);
    B->close_file(root);
    root = 0;
    EXPECT_EQ(raw_entry(path, rec_key(1)), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x14, 0, 0, 0, 0}));
    EXPECT_EQ(raw_entry(path, rec_key(2)),
              (std::vector<uint8_t>{0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0}));
    EXPECT_EQ(raw_entry(path, rec_key(3)),
              (std::vector<uint8_t>{0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(raw_entry(path, rec_key(4)), (std::vector<uint8_t>{0, 0, 0, 0x1C, 0, 0, 0, 0, 'a', 0, 'b', 0, 0, 0}));
    std::vector<uint8_t> o = raw_entry(path, rec_key(5));
    EXPECT_EQ(o.size(), 17u);
    EXPECT_EQ(o[3], 0x1A);
    EXPECT_EQ(raw_entry(path, rec_key(6)),
              (std::vector<uint8_t>{0, 0, 8, 0x12, 0, 0, 0, 0, 0, 0, 0, 0x19, 0x55}));
    // Dictionary entry: 00 n(24) tag(32) -> child number; tag record 01 n -> name.
    EXPECT_EQ(raw_entry(path, {0, 0, 0, 0, 0, 0, 0, 1}), (std::vector<uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(raw_entry(path, {1, 0, 0, 0, 1}), (std::vector<uint8_t>{'s', 'm', 'a', 'l', 'l', 0}));
    EXPECT_EQ(raw_entry(path, {0}), (std::vector<uint8_t>{0, 0, 0, 7, 0, 0, 0, 7}));
}

// A damaged dictionary entry raises "B-Tree Manager" naming the resource
// layer's own file and line, where the check fired, and traces the same.
TEST_F(ResFile, DamageNamesTheFileWhereTheCheckFired) {
    dbg_trace_on();   // the damage lines are traces, off by default
    B->set_integer(root, T("A"), 5);
    B->close_file(root);
    root = 0;
    uint8_t u[VBTREE_USER_SIZE];
    Vbtree* t = vbtree_open(P(path), VBTREE_READWRITE, u);
    ASSERT_NE(t, nullptr);
    const uint8_t key[8] = {0, 0, 0, 0, 0, 0, 0, 1};     // the root's entry for the first tag
    const uint8_t bad[3] = {0, 0, 1};                    // a child number is four bytes
    ASSERT_EQ(vbtree_put(t, key, sizeof key, bad, sizeof bad), 0);
    ASSERT_EQ(vbtree_close(t), 0);
    root = res_open_native(path.c_str(), RES_MODE_READ);
    ASSERT_NE(root, 0u);
    std::string message;
    testing::internal::CaptureStderr();
    try {
        B->get_integer(root, T("A"));
    } catch (const GlxException& e) {
        EXPECT_EQ(e.cls(), &glx_ExBTreeManager);
        message = e.message();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message.rfind("Corrupt page file (bad dictionary entry, resource/res_btree.cpp:", 0), 0u) << message;
    EXPECT_NE(err.find("btree error (status = -1) in resource/res_btree.cpp at line "), std::string::npos) << err;
}

TEST_F(ResFile, UserAreaChecksOnOpen) {
    B->close_file(root);
    root = 0;
    std::vector<uint8_t> good = read_bytes(path);
    struct Case { int off; uint8_t v; const char* msg; };
    const Case cases[] = {{4, 8, nullptr}, {4, 10, "File is not a resource file"},
                          {8, 3, "Unknown resource file version"}, {0, 'W', "File is not a resource file"},
                          {5, 1, "File is not a resource file"}};
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        b[c.off] = c.v;
        write_bytes(path, b);
        if (!c.msg) {
            ResourceId r = B->open_file(P(path), RES_MODE_READ);
            EXPECT_NE(r, 0u);
            B->close_file(r);
        } else {
            EXPECT_KIT_RAISE(B->open_file(P(path), RES_MODE_READ), &glx_ExArg, c.msg);
        }
    }
    // No entry stays taken by the failed opens: 126 files still open.
    write_bytes(path, good);
    std::vector<ResourceId> open;
    for (int i = 0; i < 126; i++) open.push_back(B->open_file(P(path), RES_MODE_READ));
    EXPECT_KIT_RAISE(B->open_file(P(path), RES_MODE_READ), &glx_ExLimit, "Maximum resource files open");
    // Creating or saving a copy with the table full leaves no new file
    // behind, and a file already at the path keeps its bytes.
    std::string fresh = res_scratch("full-table-new.vr");
    std::remove(fresh.c_str());
    EXPECT_KIT_RAISE(B->create_file(P(fresh), 0644), &glx_ExLimit, "Maximum resource files open");
    EXPECT_FALSE(std::filesystem::exists(fresh)) << "the file made for the create is deleted";
    EXPECT_KIT_RAISE(B->save_as(open[0], P(fresh), 0644), &glx_ExLimit, "Maximum resource files open");
    EXPECT_FALSE(std::filesystem::exists(fresh));
    write_bytes(fresh, {'o', 'l', 'd'});
    EXPECT_KIT_RAISE(B->create_file(P(fresh), 0644), &glx_ExLimit, "Maximum resource files open");
    EXPECT_EQ(read_bytes(fresh), (std::vector<uint8_t>{'o', 'l', 'd'}));
    for (ResourceId r : open) B->close_file(r);
}

// One table of shape operations (run on every kind of file).
TEST_F(ResFile, DictionariesAddFindRenameRemoveIterate) {
    ResourceId a = B->add_child(root, T("Alpha"));
    EXPECT_EQ(B->get_type(root, T("Alpha")), RES_UNTYPED);
    EXPECT_EQ(B->add_child(root, T("Alpha")), a) << "add_child finds the existing child";
    B->set_integer(a, T("x"), 1);
    EXPECT_EQ(B->get_type(a, nullptr), RES_DICTIONARY) << "a child turns an untyped resource into a dictionary";
    B->set_integer(root, T("Zulu"), 26);
    B->set_integer(root, T("Beta"), 2);
    // Order: tag numbers of this file (first use), not alphabetical.
    ASSERT_EQ(B->child_count(root), 3u);
    EXPECT_EQ(B->dict_tag_at(root, 0), T("Alpha"));
    EXPECT_EQ(B->dict_tag_at(root, 1), T("Zulu"));
    EXPECT_EQ(B->dict_tag_at(root, 2), T("Beta"));
    GlxTag t;
    EXPECT_EQ(B->dict_child_at(root, 1, &t), B->child_id(root, T("Zulu")));
    EXPECT_EQ(t, T("Zulu"));
    EXPECT_KIT_RAISE(B->dict_child_at(root, 3, &t), &glx_ExRange, "Illegal array index");
    ResourceId parent;
    B->find(a, &parent, &t);
    EXPECT_EQ(parent, root);
    EXPECT_EQ(t, T("Alpha"));
    EXPECT_KIT_RAISE(B->find(root, &parent, &t), &glx_ExArg, "Cannot perform operation on root");
    B->rename_child(root, T("Beta"), T("Gamma"));
    EXPECT_EQ(B->get_integer(root, T("Gamma")), 2);
    EXPECT_KIT_RAISE(B->rename_child(root, T("Gamma"), T("Zulu")), &glx_ExRange, "New tag already exists");
    EXPECT_KIT_RAISE(B->rename_child(root, T("Nope"), T("Other")), &glx_ExArg, "Old tag does not exist");
    EXPECT_EQ(B->get_integer(root, T("Zulu")), 26);
    // add_typed_child replaces a child and everything below it.
    ResourceId a2 = B->add_typed_child(root, T("Alpha"), RES_STRING);
    EXPECT_EQ(B->get_type(root, T("Alpha")), RES_STRING);
    EXPECT_EQ(B->id_of_number(root, B->number_of(B->child_id(root, T("Alpha")))), a2);
    ResourceId gone;
    EXPECT_FALSE(B->query_child_id(a2, T("x"), &gone));
    // With no tag the resource keeps its id and its place.
    ResourceId same = B->add_typed_child(a2, nullptr, RES_INTEGER);
    EXPECT_EQ(same, a2);
    EXPECT_EQ(B->get_integer(root, T("Alpha")), 0);
    B->remove_child(root, T("Gamma"));
    EXPECT_EQ(B->child_count(root), 2u);
    res_remove_child_if_present(root, T("Gamma"));
    ResourceId c;
    EXPECT_FALSE(B->query_child_id(root, T("Gamma"), &c));
    EXPECT_KIT_RAISE(B->child_id(root, T("Gamma")), &glx_ExArg, "Non-existent resource");
    EXPECT_EQ(B->parent_id(a2), root);
    EXPECT_EQ(B->parent_id(root), 0u);
    EXPECT_EQ(B->root_id(a2), root);
    EXPECT_KIT_RAISE(B->add_typed_child(root, nullptr, RES_INTEGER), &glx_ExArg, "Cannot perform operation on root");
}

// A reopened file finds its tags by name whatever the order they are asked
// in: in the order they were made, at random, after some were met by
// number (walking a dictionary), mixed with new tags and missing names; a
// second record of one name (written before names outside ASCII were
// refused) wins over the first; a missing tag record is damage.
TEST_F(ResFile, TagsOfAReopenedFileAreFoundInAnyOrder) {
    const int n = 3000;
    auto name = [](int i) {
        char b[16];
        snprintf(b, sizeof b, "tg%05d", i);
        return std::string(b);
    };
    ResourceId d = B->add_typed_child(root, T("Keys"), RES_DICTIONARY);
    for (int i = n - 1; i >= n - 50; i--) B->set_integer(d, T(name(i).c_str()), i);   // out of name order
    for (int i = 0; i < n - 50; i++) B->set_integer(d, T(name(i).c_str()), i);
    std::vector<int> order(n);
    for (int i = 0; i < n; i++) order[(size_t)i] = i;
    Rng rng(7);
    for (int pass = 0; pass < 4; pass++) {
        reopen();
        d = B->child_id(root, T("Keys"));
        if (pass == 1) std::shuffle(order.begin(), order.end(), rng);
        if (pass == 2) {   // every tag met by number first
            for (uint32_t k = 0; k < B->child_count(d); k++) EXPECT_TRUE(B->dict_tag_at(d, k));
        }
        if (pass == 3) std::reverse(order.begin(), order.end());
        ResourceId out;
        EXPECT_FALSE(B->query_child_id(d, T("never-made"), &out));
        for (int i : order) {
            ASSERT_EQ(B->get_integer(d, T(name(i).c_str())), i) << "pass " << pass;
            if (i % 500 == 0) {
                std::string fresh = "new" + std::to_string(pass) + "_" + std::to_string(i);
                B->set_integer(d, T(fresh.c_str()), -i);
                EXPECT_EQ(B->get_integer(d, T(fresh.c_str())), -i);
            }
        }
        EXPECT_EQ(B->child_count(d), (uint32_t)(n + 6 * (pass + 1)));
    }
    B->close_file(root);
    root = 0;

    // Tags made in name order ("Keys" sorts before the digits' "tg..."): at
    // random, and names between, before and after them.
    std::string rising = res_scratch("rising.vr");
    root = res_create_native(rising.c_str(), RES_MODE_READWRITE);
    d = B->add_typed_child(root, T("Keys"), RES_DICTIONARY);
    for (int i = 0; i < n; i += 2) B->set_integer(d, T(name(i).c_str()), i);
    for (int pass = 0; pass < 2; pass++) {
        B->close_file(root);
        root = res_open_native(rising.c_str(), pass ? RES_MODE_READ : RES_MODE_READWRITE);
        d = B->child_id(root, T("Keys"));
        std::shuffle(order.begin(), order.end(), rng);
        ResourceId out;
        for (const char* absent : {"A", "Keyt", "tg", "tg00001x", "zz"}) EXPECT_FALSE(B->query_child_id(d, T(absent), &out));
        for (int i : order) {
            if (i % 2) EXPECT_FALSE(B->query_child_id(d, T(name(i).c_str()), &out)) << i;
            else ASSERT_EQ(B->get_integer(d, T(name(i).c_str())), i) << "pass " << pass;
        }
    }
    B->close_file(root);
    root = 0;

    // The tag numbers as the file has them: tg00000 was made after the 50
    // out of order, behind the dictionary's own tag.
    uint8_t u[VBTREE_USER_SIZE];
    Vbtree* t = vbtree_open(P(path), VBTREE_READWRITE, u);
    ASSERT_NE(t, nullptr);
    const uint8_t zero = 0;
    const uint8_t* pd;
    size_t pl;
    ASSERT_TRUE(vbtree_get(t, &zero, 1, &pd, &pl));
    ASSERT_EQ(pl, 8u);
    std::vector<uint8_t> params(pd, pd + 8);
    uint32_t next_tag = (uint32_t)params[0] << 24 | params[1] << 16 | params[2] << 8 | params[3];
    // A second record of the name of tag number 60 (tg00008), made last:
    // the name leads to it, and it holds no entry.
    std::vector<uint8_t> dup_key = {1, (uint8_t)(next_tag >> 24), (uint8_t)(next_tag >> 16), (uint8_t)(next_tag >> 8),
                                    (uint8_t)next_tag};
    ASSERT_EQ(vbtree_put(t, dup_key.data(), 5, "tg00008", 8), 0);
    next_tag++;
    params[0] = (uint8_t)(next_tag >> 24), params[1] = (uint8_t)(next_tag >> 16);
    params[2] = (uint8_t)(next_tag >> 8), params[3] = (uint8_t)next_tag;
    ASSERT_EQ(vbtree_put(t, &zero, 1, params.data(), 8), 0);
    vbtree_close(t);
    root = res_open_native(path.c_str(), RES_MODE_READ);
    d = B->child_id(root, T("Keys"));
    ResourceId out;
    EXPECT_FALSE(B->query_child_id(d, T("tg00008"), &out));
    EXPECT_EQ(B->get_integer(d, T("tg00009")), 9);
    B->close_file(root);
    root = 0;

    // A tag record gone: the names cannot be read.
    t = vbtree_open(P(path), VBTREE_READWRITE, u);
    ASSERT_NE(t, nullptr);
    const uint8_t gone[5] = {1, 0, 0, 0, 40};
    ASSERT_TRUE(vbtree_delete(t, gone, 5));
    vbtree_close(t);
    root = res_open_native(path.c_str(), RES_MODE_READ);
    EXPECT_KIT_RAISE(B->child_id(root, T("Keys")), &glx_ExNull, "Bad tag initialization");
}

TEST_F(ResFile, RemovingADictionaryRemovesEveryRecordBelowIt) {
    ResourceId d = B->add_typed_child(root, T("Top"), RES_DICTIONARY);
    ResourceId arr = B->add_typed_array(d, T("List"), RES_DICTIONARY, 3);
    std::vector<uint32_t> numbers = {B->number_of(d), B->number_of(arr)};
    for (uint32_t i = 0; i < 3; i++) {
        ResourceId e = B->insert_element(arr, i, RES_DICTIONARY);
        B->set_wide_string(e, T("Name"), u"x", 1);
        ResourceId sa = B->add_typed_array(e, T("Strings"), RES_STRING, 2);
        B->set_element_wide_string(sa, 0, u"first", 5);
        numbers.push_back(B->number_of(e));
        numbers.push_back(B->number_of(sa));
        numbers.push_back(B->number_of(B->element_id(sa, 0)));
    }
    for (uint32_t n : numbers) EXPECT_NE(B->id_of_number(root, n), 0u);
    B->remove_child(root, T("Top"));
    for (uint32_t n : numbers) EXPECT_EQ(B->id_of_number(root, n), 0u) << n;
    EXPECT_EQ(B->child_count(root), 0u);
    B->close_file(root);
    root = 0;
    EXPECT_EQ(count_entries(path), 2 + 4) << "parameters, root and the four tag records";
}

TEST_F(ResFile, ReadsAfterWritesSeeTheWrites) {
    // More records than the file keeps read, so that numbers share places;
    // every value is read, written and read again, and a dictionary walked
    // by index sees a child added or removed between two walks.
    std::vector<ResourceId> ids;
    for (int i = 0; i < 150; i++) {
        std::string name = "K" + std::to_string(i);
        B->set_integer(root, T(name.c_str()), i);
        ids.push_back(B->child_id(root, T(name.c_str())));
    }
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < 150; i++) {
            std::string name = "K" + std::to_string(i);
            EXPECT_EQ(B->get_integer(root, T(name.c_str())), i + pass * 1000);
            EXPECT_EQ(B->get_type(ids[(size_t)i], nullptr), RES_INTEGER);
            if (pass == 0) B->set_integer(root, T(name.c_str()), i + 1000);
        }
    ResourceId d = B->add_child(root, T("Dict"));
    B->set_integer(d, T("a"), 1);
    B->set_integer(d, T("b"), 2);
    GlxTag t;
    EXPECT_EQ(B->dict_child_at(d, 1, &t), B->child_id(d, T("b")));
    EXPECT_KIT_RAISE(B->dict_child_at(d, 2, &t), &glx_ExRange, "Illegal array index");
    B->set_integer(d, T("c"), 3);
    EXPECT_EQ(B->dict_child_at(d, 2, &t), B->child_id(d, T("c")));
    EXPECT_EQ(t, T("c"));
    B->remove_child(d, T("a"));
    EXPECT_EQ(B->dict_child_at(d, 0, &t), B->child_id(d, T("b")));
    EXPECT_KIT_RAISE(B->dict_child_at(d, 2, &t), &glx_ExRange, "Illegal array index");
    ResourceId n = B->add_typed_array(root, T("Ints"), RES_INTEGER, 3);
    EXPECT_EQ(B->element_type(n), RES_INTEGER);
    EXPECT_EQ(B->get_element_integer(n, 1), 0);
    B->set_element_integer(n, 1, 42);
    EXPECT_EQ(B->get_element_integer(n, 1), 42);
    B->add_typed_child(root, T("Ints"), RES_STRING);
    EXPECT_KIT_RAISE(B->element_type(n), &glx_ExArg, "Not an array");
}

TEST_F(ResFile, ArraysWidenShrinkGrowAndReportErrors) {
    ResourceId b = B->add_typed_array(root, T("Bools"), RES_BOOLEAN, 10);
    B->set_element_boolean(b, 9, 1);
    EXPECT_EQ(B->get_element_boolean(b, 9), 1);
    ResourceId n = B->add_typed_array(root, T("Ints"), RES_INTEGER, 5);
    for (uint32_t i = 0; i < 5; i++) B->set_element_integer(n, i, (int32_t)(i * 50));
    B->set_element_integer(n, 2, 300);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(B->get_element_integer(n, i), i == 2 ? 300 : (int32_t)(i * 50));
    B->set_element_integer(n, 4, -7);
    EXPECT_EQ(B->get_element_integer(n, 4), -7);
    B->append_integer(n, 5, 99);
    B->append_integer(n, 0, 11);
    EXPECT_EQ(B->child_count(n), 7u);
    EXPECT_EQ(B->get_element_integer(n, 0), 11);
    EXPECT_EQ(B->get_element_integer(n, 6), 99);
    B->remove_element(n, 0);
    EXPECT_EQ(B->get_element_integer(n, 0), 0);
    B->set_array_length(n, 3);
    EXPECT_EQ(B->child_count(n), 3u);
    B->set_array_length(n, 6);
    EXPECT_EQ(B->get_element_integer(n, 5), 0);
    EXPECT_KIT_RAISE(B->set_array_length(n, 0), &glx_ExArg, "Illegal array size");
    EXPECT_EQ(B->element_type(n), RES_INTEGER);
    EXPECT_KIT_RAISE(B->get_element_integer(n, 6), &glx_ExArg, "Illegal array index");
    EXPECT_KIT_RAISE(B->get_element_boolean(b, 10), &glx_ExArg, "Malformed array");
    ResourceId ch = B->add_typed_array(root, T("Chars"), RES_CHARACTER, 1);
    EXPECT_KIT_RAISE(B->get_element_character(ch, 1), &glx_ExRange, "Illegal array index");
    EXPECT_KIT_RAISE(B->set_element_integer(b, 0, 1), &glx_ExArg, "Malformed array");
    EXPECT_KIT_RAISE(B->insert_element(n, 0, RES_ARRAY), &glx_ExArg, "Unknown resource type");
    // Strings and opaque elements are records of their own.
    ResourceId s = B->add_typed_array(root, T("Strs"), RES_STRING, 2);
    B->set_element_wide_string(s, 1, u"hello", 5);
    EXPECT_EQ(str(B->get_element_string(s, 1)), "hello");
    EXPECT_KIT_RAISE(B->get_element_string(s, 0), &glx_ExArg, "Missing array");
    GlxChar buf[8];
    EXPECT_KIT_RAISE(B->get_element_string_buffer(s, 0, 0, buf, 8), &glx_ExArg, "Non-existent array resource");
    ResourceId e = B->element_id(s, 1);
    uint32_t dict_index;
    ResourceId dict;
    GlxTag tag;
    B->locate(e, &dict, &tag, &dict_index);
    EXPECT_EQ(dict, root);
    EXPECT_EQ(tag, T("Strs"));
    EXPECT_EQ(dict_index, 1u);
    B->set_element_wide_string(s, 1, u"again", 5);
    EXPECT_EQ(B->id_of_number(root, B->number_of(e)) == 0 || B->number_of(B->element_id(s, 1)) == B->number_of(e), true);
    EXPECT_EQ(str(B->get_element_string(s, 1)), "again");
}

TEST_F(ResFile, TypedValuesOfEveryKindRoundTripThroughAFile) {
    B->set_tag(root, T("tag"), T("Something"));
    B->set_integer(root, T("int"), -123456);
    B->set_fixed(root, T("fix"), 0x18000);
    B->set_float(root, T("flt"), 1.25);
    B->set_wide_string(root, T("str"), u"h\u00e9llo", 5);
    B->set_boolean(root, T("yes"), 5);
    B->set_character(root, T("chr"), u'\u20ac');
    B->set_opaque(root, T("blob"), "\0\1\2", 3);
    B->set_opaque(root, T("empty"), nullptr, 0);
    B->set_wide_string(root, T("nothing"), nullptr, 0);
    reopen(RES_MODE_READ);
    EXPECT_EQ(B->get_tag(root, T("tag")), T("Something"));
    EXPECT_EQ(B->get_integer(root, T("int")), -123456);
    EXPECT_EQ(B->get_fixed(root, T("fix")), 0x18000);
    EXPECT_EQ(B->get_float(root, T("flt")), 1.25);
    EXPECT_EQ(str(B->get_string(root, T("str"))), "h\u00e9llo");
    EXPECT_EQ(B->get_boolean(root, T("yes")), 5);
    EXPECT_EQ(B->get_character(root, T("chr")), u'\u20ac');
    size_t n;
    void* blob = B->get_opaque(root, T("blob"), &n);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(memcmp(blob, "\0\1\2", 3), 0);
    glx_MemFree(blob);
    EXPECT_EQ(B->data_size(B->child_id(root, T("blob"))), 3u);
    EXPECT_EQ(B->data_size(B->child_id(root, T("empty"))), 0u);
    EXPECT_EQ(B->string_length(B->child_id(root, T("nothing"))), 0u);
    EXPECT_EQ(B->string_length(B->child_id(root, T("str"))), 5u);
    GlxChar buf[4];
    EXPECT_EQ(B->get_string_buffer(root, T("str"), 1, buf, 4), 3u);
    EXPECT_EQ(buf[0], u'\u00e9');
    // Queries answer false for a missing child or another type.
    int32_t i;
    EXPECT_FALSE(B->query_integer(root, T("flt"), &i));
    EXPECT_FALSE(B->query_integer(root, T("missing"), &i));
    EXPECT_KIT_RAISE(B->get_integer(root, T("flt")), &glx_ExArg, "Non-existent resource");
    GlxChar* copy;
    ASSERT_TRUE(B->query_string_copy(root, T("str"), &copy));
    EXPECT_EQ(glx_StringLength(copy), 5u);
    glx_StringFree(copy);
    // A read-only file refuses changes before anything changes.
    EXPECT_KIT_RAISE(B->set_integer(root, T("int"), 1), &glx_ExArg, "Resource file is not writable");
    EXPECT_EQ(B->get_integer(root, T("int")), -123456);
}

TEST_F(ResFile, SetOverAnotherKindReplacesItUnderTheSameNumber) {
    ResourceId d = B->add_typed_child(root, T("K"), RES_DICTIONARY);
    B->set_integer(d, T("inner"), 1);
    ResourceId inner = B->child_id(d, T("inner"));
    B->set_wide_string(root, T("K"), u"s", 1);
    EXPECT_EQ(B->child_id(root, T("K")), d);
    EXPECT_EQ(B->get_type(root, T("K")), RES_STRING);
    EXPECT_EQ(B->id_of_number(root, B->number_of(inner)), 0u);
    B->set_wide_string(root, T("K"), u"t", 1);
    EXPECT_EQ(B->child_count(root), 1u);
    B->set_integer(root, T("K"), -1);
    B->set_integer(root, T("K"), 5);
    EXPECT_EQ(B->get_integer(root, T("K")), 5);
}

TEST_F(ResFile, SaveAsCopyFileAndCopyBetweenFiles) {
    B->set_integer(root, T("a"), 1);
    ResourceId arr = B->add_typed_array(root, T("ops"), RES_OPAQUE, 2);
    B->set_element_opaque(arr, 0, "xyz", 3);
    ResourceId empty = B->add_typed_array(root, T("none"), RES_FLOAT, 0);
    (void)empty;
    std::string other = res_scratch("other.vr");
    ResourceId copy = B->save_as(root, P(other), 0644);
    EXPECT_NE(copy, root);
    B->set_integer(copy, T("a"), 2);
    EXPECT_EQ(B->get_integer(root, T("a")), 1);
    EXPECT_EQ(B->get_integer(copy, T("a")), 2);
    B->close_file(copy);
    // copy_file into a new file gives it exactly the source's records.
    ResourceId dst = B->create_memory();
    B->copy_file(root, dst);
    EXPECT_EQ(res_text_list(dst), res_text_list(root));
    // res_copy_into replaces every child of a B-tree root.
    ResourceId mem = B->create_memory();
    B->set_integer(mem, T("old"), 1);
    res_copy_into(root, mem);
    EXPECT_EQ(res_text_list(mem), res_text_list(root));
    EXPECT_EQ(B->element_type(B->child_id(mem, T("none"))), RES_FLOAT);
    size_t n;
    void* b = B->get_element_opaque(B->child_id(mem, T("ops")), 0, &n);
    EXPECT_EQ(n, 3u);
    glx_MemFree(b);
    B->close_file(mem);
    B->close_file(dst);
}

TEST_F(ResFile, OpenHookSeesOpenAndClose) {
    static std::vector<std::pair<ResourceId, int>> calls;
    calls.clear();
    res_set_open_hook([](ResourceId r, int c) { calls.push_back({r, c}); });
    ResourceId m = B->create_memory();
    B->close_file(m);
    res_set_open_hook(nullptr);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(m, 0));
    EXPECT_EQ(calls[1], std::make_pair(m, 1));
    EXPECT_KIT_RAISE(B->close_file(B->child_id(root, nullptr) | 5), &glx_ExArg, "Not the root of a resource file");
}

TEST_F(ResFile, CloseWithoutFlushThenReopenOpensReadOnly) {
    for (int i = 0; i < 2000; i++) B->set_integer(root, T(("k" + std::to_string(i)).c_str()), i);
    B->flush_file(root);
    B->close_file(root);
    root = 0;
    // As left by a crash right after the first page write that followed a
    // flush: the data is whole, the header says "not properly closed".
    std::vector<uint8_t> crashed = read_bytes(path);
    crashed[32] |= 0x20;
    write_bytes(path, crashed);
    EXPECT_KIT_RAISE(B->open_file(P(path), RES_MODE_READWRITE), &glx_ExFileNotClosed, "File was not properly closed");
    ResourceId r = B->open_file(P(path), RES_MODE_READ);
    EXPECT_TRUE(res_file_was_unclean(r));
    EXPECT_EQ(B->get_integer(r, T("k1999")), 1999);
    std::string clean = res_scratch("clean.vr");
    ResourceId s = B->save_as(r, P(clean), 0644);
    B->close_file(s);
    B->close_file(r);
    ResourceId again = B->open_file(P(clean), RES_MODE_READWRITE);
    EXPECT_FALSE(res_file_was_unclean(again));
    B->close_file(again);
}

TEST_F(ResFile, RectanglesAndPaths) {
    ResRect r = {10, -20, 300, 400};
    ResourceId rid = B->add_child(root, T("R"));
    res_store_rect(&r, rid);
    ResRect back;
    res_load_rect(&back, rid);
    EXPECT_EQ(memcmp(&r, &back, sizeof r), 0);
    ResFRect fr = {0.5f, 1.5f, 2.5f, 3.5f};
    ResourceId fid = B->add_child(root, T("F"));
    res_store_frect(&fr, fid);
    ResFRect fb;
    res_load_frect(&fb, fid);
    EXPECT_EQ(fb.w, 2.5f);
    GlxChar dotdot[] = {'.', '.', 0}, sp[] = {' ', 0}, name[] = {'a', 0};
    GlxChar* elems[] = {dotdot, sp, name};
    ResPath p = {0, nullptr, elems, 3};
    ResourceId pid = B->add_child(root, T("Path"));
    B->set_wide_string(pid, T("VolName"), u"v", 1);
    res_store_path(&p, pid);
    ResourceId vol;
    EXPECT_FALSE(B->query_child_id(pid, T("VolName"), &vol)) << "no volume: VolName removed";
    ResourceId es = B->child_id(pid, T("Elems"));
    EXPECT_EQ(str(B->get_element_string(es, 0)), "  ");
    ResPath* lp = res_load_path(pid);
    ASSERT_EQ(lp->count, 3u);
    EXPECT_EQ(glx_StringCompare(lp->elements[0], dotdot), 0);
    EXPECT_EQ(glx_StringCompare(lp->elements[1], sp), 0);
    res_path_free(lp);
    // A flag missing for an element fails as reading the element fails:
    // the element is not taken as a name.
    B->set_array_length(B->child_id(pid, T("Flags")), 2);
    EXPECT_KIT_RAISE(res_path_free(res_load_path(pid)), &glx_ExArg, "");
    B->set_integer(pid, T("Version"), 2);
    EXPECT_KIT_RAISE(res_load_path(pid), &glx_ExArg, "load path: resource not a legal vfsPath");
}

// A rooted path (type 2) is stored without its root and comes back whole,
// as often as it is stored and loaded again.
TEST_F(ResFile, RootedPathsSurviveRoundTrips) {
    GlxChar rootel[] = {'/', 0}, usr[] = {'u', 's', 'r', 0}, dotdot[] = {'.', '.', 0}, x[] = {'x', 0};
    struct Case { std::vector<GlxChar*> elems; size_t stored; };
    const Case cases[] = {
        {{rootel, usr, dotdot, x}, 3},
        {{rootel, x}, 1},
        {{rootel}, 0},
    };
    for (const Case& c : cases) {
        ResourceId pid = B->add_child(root, T("Rooted"));
        ResPath p = {2, nullptr, const_cast<GlxChar**>(c.elems.data()), c.elems.size()};
        res_store_path(&p, pid);
        ResourceId es;
        if (c.stored) EXPECT_EQ(B->child_count(B->child_id(pid, T("Elems"))), c.stored) << "the root is left out";
        else EXPECT_FALSE(B->query_child_id(pid, T("Elems"), &es));
        for (int round = 0; round < 3; round++) {
            ResPath* lp = res_load_path(pid);
            EXPECT_EQ(lp->type, 2);
            ASSERT_EQ(lp->count, c.elems.size()) << "round " << round;
            for (size_t i = 0; i < lp->count; i++)
                EXPECT_EQ(glx_StringCompare(lp->elements[i], c.elems[i]), 0) << "round " << round << " element " << i;
            res_store_path(lp, pid);
            res_path_free(lp);
        }
        B->remove_child(root, T("Rooted"));
    }
}

TEST(ResLayer, SniffingAndBackEndChoice) {
    std::string f = res_scratch("sniff.bin");
    std::vector<uint8_t> both = {'V', 'S', 'X', '\n', 0xED, 0, 0, 0};
    both[2] = 0xD0;
    write_bytes(f, {'V', 'S', 'X', '\n', 0, 0});
    EXPECT_EQ(res_sniff_file(P(f)), 1);
    write_bytes(f, {0x11, 0x15, 0xD0, 0x0B, 0xED, 0x00, 0});
    EXPECT_EQ(res_sniff_file(P(f)), 2);
    EXPECT_EQ(res_backend_of_file(P(f)), 1);
    write_bytes(f, {1, 2, 3});
    EXPECT_EQ(res_sniff_file(P(f)), 0);
    EXPECT_EQ(res_sniff_file(P(res_scratch("missing"))), 0);
    EXPECT_EQ(res_backend_of_file(P(res_scratch("missing"))), res_default_backend());
    const uint8_t vsx[6] = {'V', 'S', 'X', '\n', 0xD0, 0x0B};
    EXPECT_EQ(res_is_btree_magic(vsx), 0);
    const uint8_t chunk[6] = {0x11, 0x15, 0xD0, 0x0B, 0xED, 0x00};
    const void* cp = chunk;
    EXPECT_EQ(res_is_chunk_magic(&cp), 1);
    uint32_t old = res_set_default_backend(1);
    EXPECT_EQ(res_default_backend(), 1);
    res_set_default_backend(old);
    res_init();
    EXPECT_EQ(res_ops(0x81000001u), &res_chunk_ops);
    EXPECT_EQ(res_ops(0x01000000u), &res_btree_ops);
}

TEST(ResLayer, KitFileFallsBackToAnEmptyMemoryFile) {
    ResourceId r = res_kit_file();
    EXPECT_NE(r, 0u);
    EXPECT_EQ(res_kit_file(), r);
    res_kit_file_close();
}

}  // namespace

namespace {

// A resource file built byte by byte (not by the writer): one 512-byte
// leaf page holding the parameter record, the root dictionary with one
// child "Answer" = 42, its dictionary entry and the tag record.  `big`
// writes every number big-endian (as a big-endian machine would).
std::vector<uint8_t> hand_built_file(bool big) {
    const uint32_t pgsz = 512;
    std::vector<uint8_t> f(2 * pgsz, 0);
    auto w32 = [&](size_t off, uint32_t v) {
        for (int i = 0; i < 4; i++) f[off + i] = (uint8_t)(big ? v >> (24 - 8 * i) : v >> (8 * i));
    };
    auto w16 = [&](size_t off, uint16_t v) {
        f[off] = (uint8_t)(big ? v >> 8 : v);
        f[off + 1] = (uint8_t)(big ? v : v >> 8);
    };
    const uint8_t user[10] = {'V', 'S', 'X', '\n', 9, 0, 0, 0, 2, 0x20};
    memcpy(f.data(), user, 10);
    w32(24, pgsz);
    w32(28, 0);
    w32(32, 0x10);
    w32(36, 4321);
    w32(40, 1);
    struct E { std::vector<uint8_t> key, data; };
    const std::vector<E> entries = {
        {{0}, {0, 0, 0, 2, 0, 0, 0, 2}},
        {{0, 0, 0, 0}, {0, 0, 1, 0x11, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 1}},
        {{0, 0, 0, 1}, {0, 0, 42, 0x14, 0, 0, 0, 0}},
        {{1, 0, 0, 0, 1}, {'A', 'n', 's', 'w', 'e', 'r', 0}},
    };
    size_t page = pgsz;
    uint32_t upper = pgsz;
    for (size_t i = 0; i < entries.size(); i++) {
        const E& e = entries[i];
        uint32_t size = (uint32_t)((4 + e.key.size() + e.data.size() + 3) & ~3u);
        upper -= size;
        uint8_t* q = &f[page + upper];
        q[0] = 0x80;
        q[1] = (uint8_t)e.key.size();
        w16(page + upper + 2, (uint16_t)e.data.size());
        memcpy(q + 4, e.key.data(), e.key.size());
        memcpy(q + 4 + e.key.size(), e.data.data(), e.data.size());
        w32(page + 24 + 4 * i, upper);
    }
    w32(page + 0, 1);
    w32(page + 12, 1);
    w32(page + 16, (uint32_t)(24 + 4 * entries.size()));
    w32(page + 20, upper);
    return f;
}

TEST(ResFixture, HandBuiltFilesOfBothByteOrdersRead) {
    for (bool big : {true, false}) {
        std::string f = res_scratch(big ? "big.vr" : "little.vr");
        write_bytes(f, hand_built_file(big));
        ResourceId r = res_open_native(f.c_str(), RES_MODE_READ);
        EXPECT_EQ(B->get_integer(r, T("Answer")), 42) << (big ? "big-endian" : "little-endian");
        EXPECT_EQ(B->child_count(r), 1u);
        EXPECT_EQ(res_text_list(r), "Answer: 42\n");
        B->close_file(r);
        // Written to in its own order and read again.
        ResourceId w = res_open_native(f.c_str(), RES_MODE_READWRITE);
        B->set_wide_string(w, T("More"), u"text", 4);
        B->close_file(w);
        std::vector<uint8_t> after = read_bytes(f);
        EXPECT_EQ(after[36], big ? 0x00 : 0xE1);
        ResourceId again = res_open_native(f.c_str(), RES_MODE_READ);
        EXPECT_EQ(res_text_list(again), "Answer: 42\nMore: \"text\"\n");
        B->close_file(again);
    }
}

TEST(ResObjects, ViewsConversionAndScrapCopies) {
    ResourceId m = B->create_memory();
    ResourceId u = B->add_child(m, T("U"));
    ResObject* o = B->get_object(m, T("U"));
    EXPECT_EQ(res_object_view(o), -1) << "an untyped resource has no view";
    EXPECT_TRUE(res_object_convert(o, RES_INTEGER));
    EXPECT_EQ(res_object_view(o), RES_INTEGER);
    EXPECT_EQ(B->get_integer(m, T("U")), 0);
    EXPECT_EQ(B->id_of_object(o), u);
    res_object_destroy(o);
    ResourceId s = B->add_typed_array(m, T("S"), RES_STRING, 2);
    B->set_element_wide_string(s, 1, u"x", 1);
    ResObject* so = B->get_element_object(s, 1);
    EXPECT_EQ(so->kind, RES_OBJECT_RESOURCE);
    EXPECT_EQ(B->id_of_object(so), B->element_id(s, 1));
    res_object_destroy(so);
    ResourceId n = B->add_typed_array(m, T("N"), RES_INTEGER, 3);
    B->set_element_integer(n, 2, 7);
    ResObject* eo = B->get_element_object(n, 2);
    EXPECT_EQ(eo->kind, RES_OBJECT_ELEMENT);
    EXPECT_EQ(B->element_array_id(eo), n);
    EXPECT_EQ(B->element_index(eo), 2u);
    EXPECT_EQ(res_object_view(eo), RES_INTEGER);
    EXPECT_FALSE(res_object_convert(eo, RES_STRING)) << "a typed element is not converted";
    EXPECT_EQ(B->get_element_integer(n, 2), 7);
    B->set_scrap(m, T("Copied"), eo);
    EXPECT_EQ(B->get_integer(m, T("Copied")), 7);
    res_object_destroy(eo);
    // A dictionary scrap with two entries into an empty child.
    ResourceId src = B->add_typed_child(m, T("Src"), RES_DICTIONARY);
    B->set_integer(src, T("a"), 1);
    B->set_wide_string(src, T("b"), u"two", 3);
    ResObject* dobj = B->get_object(m, T("Src"));
    B->add_typed_child(m, T("Dst"), RES_DICTIONARY);
    B->set_scrap(m, T("Dst"), dobj);
    res_object_destroy(dobj);
    ResourceId dst = B->child_id(m, T("Dst"));
    EXPECT_EQ(B->child_count(dst), 2u);
    EXPECT_EQ(B->get_type(dst, T("b")), RES_STRING);
    B->close_file(m);
}

// Parses the decimal byte arrays of generated C source.
std::vector<std::vector<uint8_t>> parse_c_arrays(const std::string& src) {
    std::vector<std::vector<uint8_t>> out;
    size_t pos = 0;
    while ((pos = src.find("[] = {", pos)) != std::string::npos) {
        pos += 6;
        size_t end = src.find("};", pos);
        std::vector<uint8_t> b;
        std::string body = src.substr(pos, end - pos);
        if (body.find('_') != std::string::npos) break;   // the page pointer array
        for (size_t i = 0; i < body.size();) {
            if (isdigit((unsigned char)body[i])) {
                size_t j = i;
                while (j < body.size() && isdigit((unsigned char)body[j])) j++;
                b.push_back((uint8_t)std::stoi(body.substr(i, j - i)));
                i = j;
            } else {
                i++;
            }
        }
        out.push_back(b);
        pos = end;
    }
    return out;
}

TEST(ResDump, CompiledFormOpensAsAReadOnlyFile) {
    std::string f = res_scratch("src.vr");
    ResourceId r = res_create_native(f.c_str(), RES_MODE_READWRITE);
    std::string e;
    ASSERT_TRUE(res_text_compile("A: 1\nB: [ \"x\" \"y\" ]\nC: { D: #E }\n", r, "t", nullptr, &e)) << e;
    std::string c = res_scratch("dump.c");
    {
        PathArg cp(c);
        GlxFileStream* out = glx_FileStreamOpen(cp, GLX_FILE_CREATE_RW);
        GlxChar name[] = {'u', 'i', 0};
        B->dump_as_c(r, out, name);
        glx_FileStreamClose(out);
    }
    std::vector<uint8_t> text = read_bytes(c);
    std::string src(text.begin(), text.end());
    EXPECT_EQ(src.rfind("/* THIS IS A GENERATED FILE. */\n/* DO NOT EDIT THIS FILE. */\n\n", 0), 0u);
    EXPECT_NE(src.find("static const unsigned char _uiPage0[] = {86,83,88,10,"), std::string::npos);
    EXPECT_NE(src.find("const unsigned char * const ui[] = {\n_uiPage0, _uiPage1, 0};"), std::string::npos);
    std::vector<std::vector<uint8_t>> pages = parse_c_arrays(src);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].size(), 44u);
    std::vector<const unsigned char*> ptrs;
    for (auto& p : pages) ptrs.push_back(p.data());
    ptrs.push_back(nullptr);
    ResourceId m = B->open_memory(ptrs.data());
    EXPECT_EQ(res_text_list(m), res_text_list(r));
    EXPECT_KIT_RAISE(B->set_integer(m, T("A"), 2), &glx_ExArg, "Resource file is not writable");
    EXPECT_EQ(B->file_stream(m), nullptr);
    B->close_file(m);
    B->close_file(r);
}

TEST(ResSearch, FindsTheFileInAnAncestorsLibFolder) {
    std::string base = res_scratch_dir() + "/search";
    ASSERT_EQ(system(("rm -rf '" + base + "' && mkdir -p '" + base + "/a/lib' '" + base + "/a/b/c'").c_str()), 0);
    std::string target = base + "/a/lib/kit.vr";
    ResourceId r = res_create_native(target.c_str(), RES_MODE_READWRITE);
    B->close_file(r);
    write_bytes(base + "/a/b/c/kit.vr", {'n', 'o', 't', ' ', 'a', ' ', 'v', 'r'});
    GlxPath* dir = glx_PathFromNative((base + "/a/b/c").c_str());
    GlxChar name[] = {'k', 'i', 't', '.', 'v', 'r', 0};
    GlxPath* found = res_find_in_dir(dir, name);
    ASSERT_NE(found, nullptr) << "a file that is not a resource file is passed over";
    EXPECT_EQ(glx_PathToStd(found), target);
    glx_PathDestroy(found);
    GlxChar missing[] = {'n', 'o', 'n', 'e', '.', 'v', 'r', 0};
    EXPECT_EQ(res_find_in_dir(dir, missing), nullptr);
    EXPECT_KIT_RAISE(res_search_file(missing), &glx_ExAccess, "");
    glx_PathDestroy(dir);
}

// A folder reached through a link: when neither it nor its ancestors hold
// the file, the ancestors of the folder the link names are searched, for a
// link to an absolute place and for one relative to the link's folder.
TEST(ResSearch, FollowsAFolderThatIsALink) {
    std::string base = res_scratch_dir() + "/search-link";
    ASSERT_EQ(system(("rm -rf '" + base + "' && mkdir -p '" + base + "/real/lib' '" + base + "/real/x/y' '" +
                      base + "/other' && ln -s '" + base + "/real/x/y' '" + base + "/other/abs' && ln -s " +
                      "../real/x/y '" + base + "/other/rel'").c_str()), 0);
    std::string target = base + "/real/lib/kit.vr";
    ResourceId r = res_create_native(target.c_str(), RES_MODE_READWRITE);
    B->close_file(r);
    GlxChar name[] = {'k', 'i', 't', '.', 'v', 'r', 0};
    for (const char* link : {"/other/abs", "/other/rel"}) {
        GlxPath* dir = glx_PathFromNative((base + link).c_str());
        EXPECT_EQ(res_find_in_dir(dir, name), nullptr) << link;
        GlxPath* found = res_find_in_dir_links(dir, name);
        ASSERT_NE(found, nullptr) << link;
        EXPECT_EQ(glx_PathToStd(found), target) << link;
        glx_PathDestroy(found);
        glx_PathDestroy(dir);
    }
    GlxPath* plain = glx_PathFromNative((base + "/other").c_str());
    EXPECT_EQ(res_find_in_dir_links(plain, name), nullptr) << "a folder that is no link is searched once";
    glx_PathDestroy(plain);
}

}  // namespace

namespace {

// Opens a (damaged) file for writing, gives its root one value and closes
// it, as a user's palette or tool strip is saved: a page that fails its
// checks is reported as damage (a raise), never a crash.  True when
// nothing raised.
bool open_and_put(const std::string& f) {
    return glx_Guard([&] {
        ResourceId x = res_open(PathArg(f), RES_MODE_READWRITE);
        bool ok = glx_Guard([&] {
            res_ops(x)->set_integer(x, glx_InternTag("FuzzValue"), 42);
            res_text_list(x);
        });
        res_ops(x)->close_file(x);
        if (!ok) glx_Raise(&glx_ExArg, "writing failed");
    });
}

std::string test_data(const std::string& name) {
    const char* d = getenv("KV_TEST_DATA");
    return std::string(d ? d : "tests/data") + "/" + name;
}

// The tool strip's seed file with two index slots of its root leaf naming
// one entry (the class of damage the resource file fuzz target found in
// it): putting a value could remove the entry through both slots and move
// a negative length.  The slots and entries of every page are checked when
// the page is read, and such a page is reported as damage.
TEST(ResDamaged, PageWithTwoSlotsOnOneEntryIsDamageWhenWritten) {
    std::vector<uint8_t> seed = read_bytes(test_data("corpus/resfile/seed-toolrail.vr"));
    ASSERT_EQ(seed.size(), 8192u);
    std::string f = res_scratch("slots.vr");
    std::vector<uint8_t> b = read_bytes(test_data("corpus/resfile/toolrail_vr.dupslot"));
    ASSERT_EQ(b.size(), seed.size());
    write_bytes(f, b);
    EXPECT_FALSE(open_and_put(f));
    // Every slot of the root leaf made to name another slot's entry.
    uint32_t pgsz = vb_get32(&seed[24]);
    uint32_t n = (vb_get32(&seed[pgsz + 16]) - VBTREE_PAGE_HEADER) / 4;
    ASSERT_GT(n, 3u);
    int raised = 0;
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t j = 0; j < n; j++) {
            if (i == j) continue;
            std::vector<uint8_t> d = seed;
            memcpy(&d[pgsz + VBTREE_PAGE_HEADER + 4 * i], &d[pgsz + VBTREE_PAGE_HEADER + 4 * j], 4);
            write_bytes(f, d);
            if (!open_and_put(f)) raised++;
        }
    EXPECT_EQ(raised, int(n * (n - 1)));
    // The file as it was still takes the value.
    write_bytes(f, seed);
    EXPECT_TRUE(open_and_put(f));
}

TEST(ResDamaged, TruncatedAndCorruptedResourceFilesRaise) {
    std::string f = res_scratch("t.vr");
    ResourceId r = res_create_native(f.c_str(), RES_MODE_READWRITE);
    std::string e;
    std::string text;
    for (int i = 0; i < 150; i++) text += "K" + std::to_string(i) + ": { S: \"" + std::string(i % 50, 'x') + "\" N: [ 1 2 " + std::to_string(i) + " ] }\n";
    ASSERT_TRUE(res_text_compile(text, r, "t", nullptr, &e)) << e;
    B->close_file(r);
    std::vector<uint8_t> good = read_bytes(f);
    int raised = 0;
    auto attempt = [&](const std::vector<uint8_t>& b) {
        write_bytes(f, b);
        if (!glx_Guard([&] {
                ResourceId x = B->open_file(PathArg(f), RES_MODE_READ);
                bool ok = glx_Guard([&] { res_text_list(x); });
                B->close_file(x);
                if (!ok) glx_Raise(&glx_ExArg, "listing failed");
            }))
            raised++;
        write_bytes(f, b);
        open_and_put(f);
    };
    for (size_t len : {0ul, 10ul, 43ul, 44ul, 4096ul, good.size() / 2, good.size() - 4096})
        attempt(std::vector<uint8_t>(good.begin(), good.begin() + (long)len));
    // Corrupt record bytes inside the first leaf pages.
    for (size_t i = 4096; i < std::min<size_t>(good.size(), 3 * 4096); i += 67) {
        std::vector<uint8_t> b = good;
        b[i] ^= 0xFF;
        attempt(b);
    }
    EXPECT_GT(raised, 5);
}

}  // namespace
