// Container coders, the drawing-file header, kit value coders and the
// style-record coders, byte for byte and through damaged input.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "core/qxdr_container.h"
#include "core/qxdr_kit.h"
#include "core/style_qxdr.h"
#include "kit/glx_color.h"
#include "kit/glx_image.h"
#include "kit/glx_mem.h"
#include "kit/glx_path.h"
#include "qxdr_fixture.h"

namespace {
// List and table elements: shared TNode records.
int node_slot(QxdrStream* s, void* slot) { return tnode_ref(s, (TNode**)slot); }
// Dictionary values: 32-bit integers held in a kit allocation.
int int_box(QxdrStream* s, void* slot) {
    // The slot holds the address of an int32_t pointer. A free pass releases the box and nulls the
    // pointer, a decode allocates the box before reading into it, and an encode only reads through
    // it.
    int32_t** pp = (int32_t**)slot;
    if (s->dir == QXDR_FREE) {
        glx_MemFree(*pp);
        *pp = nullptr;
        return 0;
    }
    if (s->dir == QXDR_DECODE) *pp = (int32_t*)glx_MemAllocZeroed(4);
    int r = qxdr_int(s, *pp);
    // A box allocated for a failed read is released here and the slot nulled, so the dictionary
    // coder finds nothing in the slot that it would still have to free.
    if (r && s->dir == QXDR_DECODE) {
        glx_MemFree(*pp);
        *pp = nullptr;
    }
    return r;
}
// Hash and equality both look at the value alone, so a stack probe with the right number finds a
// decoded record at another address. Equal nodes fall in the same bucket because the bucket is
// value modulo n.
uint32_t node_hash(const void* item, uint32_t n, void*) { return (uint32_t)((const TNode*)item)->value % n; }
int node_equal(const void* a, const void* b, void*) {
    return ((const TNode*)a)->value == ((const TNode*)b)->value;
}
}  // namespace

// Covers the forms a list can take in a stream (new, null, named again by id), then a list and a
// table that share records, then every third truncation of those bytes, and last an id that
// nothing defined.
TEST(QxdrContainers, ListsEmptyNullAndShared) {
    Ll2List* empty = ll2_create();
    Bytes b = qx_encode([&](QxdrStream* s) {
        Ll2List* null = nullptr;
        return qxdr_list(s, &empty, node_slot) | qxdr_list(s, &null, node_slot) | qxdr_list(s, &empty, node_slot);
    });
    // Each call takes five bytes. The new empty list is flag 0 and count 0, the null list is flag
    // 1 with id 0, and the repeated list is flag 1 with id 1, the number the first list received.
    EXPECT_EQ(hex(b), hex(B({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1})));
    ll2_destroy(empty, nullptr, nullptr);
    QxDecoder d(b);
    // y starts as a non-null address that is no list, so finding it null afterwards proves that
    // the decoder wrote the null itself.
    Ll2List *x = nullptr, *y = (Ll2List*)&d, *z = nullptr;
    ASSERT_EQ(qxdr_list(d.s, &x, node_slot), 0);
    ASSERT_EQ(qxdr_list(d.s, &y, node_slot), 0);
    ASSERT_EQ(qxdr_list(d.s, &z, node_slot), 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->count, 0);
    EXPECT_EQ(y, nullptr);
    EXPECT_EQ(z, x);
    // x and z are one list, so the free pass names it once. The coder must also null the caller's
    // pointer.
    d.free_pass([&](QxdrStream* s) { return qxdr_list(s, &x, node_slot); });
    EXPECT_EQ(x, nullptr);

    // A list of records, one of them shared with a table; a failing element
    // frees the list and what it had built.
    TNode a{1, nullptr, nullptr, nullptr}, c{3, nullptr, nullptr, nullptr};
    Ll2List* l = ll2_create();
    // Node a goes in at both ends, and c in the middle also goes into the table below. That tests
    // sharing within one container and between two.
    ll2_append(l, &a);
    ll2_append(l, &c);
    ll2_append(l, &a);
    HashTable* t = hash_create(13, node_hash, node_equal);
    for (int i = 0; i < 10; ++i) {
        // These ten nodes, values 100 to 109, come from calloc, while a and c live on the stack.
        // The destroy callback at the end tells them apart by value.
        TNode* n = (TNode*)calloc(1, sizeof(TNode));
        n->value = 100 + i;
        hash_add(t, n, nullptr);
    }
    hash_add(t, &c, nullptr);
    // Both containers go through one stream, since ids are shared only within a stream. That is
    // what lets the table name node c, already written by the list, by its id.
    Bytes lb = qx_encode([&](QxdrStream* s) {
        return qxdr_list(s, &l, node_slot) | qxdr_hash_table(s, &t, node_hash, node_equal, node_slot);
    });
    QxDecoder ld(lb);
    Ll2List* rl = nullptr;
    HashTable* rt = nullptr;
    ASSERT_EQ(qxdr_list(ld.s, &rl, node_slot), 0);
    ASSERT_EQ(qxdr_hash_table(ld.s, &rt, node_hash, node_equal, node_slot), 0);
    EXPECT_EQ(rl->count, 3);
    // Pointer equality, not equal values: the two list entries for node a must decode to one
    // record.
    EXPECT_EQ(rl->head->data, rl->tail->data);
    EXPECT_EQ(rt->count, 11u);
    EXPECT_EQ(rt->nbuckets, 17u);       // 11 x 1.5 = 16, raised to a prime
    EXPECT_EQ(rt->flags & HASH_AUTO_RESIZE, (uint32_t)HASH_AUTO_RESIZE);
    TNode probe{3, nullptr, nullptr, nullptr};
    // The table entry with value 3 must be the very record that the list holds at index 1, so
    // identity survives across containers.
    EXPECT_EQ(hash_find(rt, &probe, nullptr), ll2_nth(rl, 1)->data);
    for (int i = 0; i < 10; ++i) {
        probe.value = 100 + i;
        EXPECT_NE(hash_find(rt, &probe, nullptr), nullptr);
    }
    // Both containers are released in the same free pass because they share a record. The stream
    // has to see both owners to free that record once.
    ld.free_pass([&](QxdrStream* s) {
        return qxdr_list(s, &rl, node_slot) | qxdr_hash_table(s, &rt, node_hash, node_equal, node_slot);
    });
    EXPECT_EQ(rt, nullptr);
    // Every prefix is shorter than the full encoding, so one of the two decodes has to fail. Steps
    // of three bytes make the cuts fall at varying places within the four-byte integers.
    for (size_t cut = 0; cut < lb.size(); cut += 3) {
        QxDecoder dd(Bytes(lb.begin(), lb.begin() + (long)cut));
        Ll2List* pl = nullptr;
        HashTable* pt = nullptr;
        int r = qxdr_list(dd.s, &pl, node_slot);
        if (r == 0) r = qxdr_hash_table(dd.s, &pt, node_hash, node_equal, node_slot);
        EXPECT_NE(r, 0);
        EXPECT_EQ(pt, nullptr);
        // When the list decoded and only the table failed, the list still belongs to the caller
        // and is freed here. When the list itself failed, pl is null and there is nothing to free.
        if (pl) dd.free_pass([&](QxdrStream* s) { return qxdr_list(s, &pl, node_slot); });
    }
    ll2_destroy(l, nullptr, nullptr);
    // Only the nodes from calloc have values of 100 or more. Node c, with value 3, is on the stack
    // and must not reach free.
    hash_destroy(t, [](void* it, void*) {
        if (((TNode*)it)->value >= 100) free(it);
        return 0;
    }, nullptr);
    // Unknown ids of the containers.
    QxDecoder u(B({1, 0, 0, 0, 5}));
    EXPECT_EQ(qxdr_list(u.s, &rl, node_slot), QXDR_ERR_LIST_ID);
    QxDecoder uh(B({1, 0, 0, 0, 5}));
    EXPECT_EQ(qxdr_hash_table(uh.s, &rt, node_hash, node_equal, node_slot), QXDR_ERR_HASH_ID);
}

// Many containers a decode made itself, each named again by id, with
// records shared among them: the decoded graph encodes to the same bytes,
// and free passes in the order of decoding and in the reverse order free
// everything once (the sanitizers see a double free or a leak).
TEST(QxdrContainers, ManyDecodedContainersByIdFreedInEitherOrder) {
    // List i holds nodes i and i + 1, so 300 lists need 301 nodes, and each inner node belongs to
    // two lists.
    constexpr int kLists = 300;
    std::vector<TNode> nodes(kLists + 1);
    for (int i = 0; i <= kLists; ++i) nodes[(size_t)i] = TNode{i, nullptr, nullptr, nullptr};
    std::vector<Ll2List*> lists(kLists);
    // One dictionary for every ten lists gives 30, used after lists 9, 19 and so on up to 299.
    std::vector<StrDict*> dicts(kLists / 10);
    std::vector<int32_t> vals(kLists / 10);
    for (int i = 0; i < kLists; ++i) {
        lists[(size_t)i] = ll2_create();
        ll2_append(lists[(size_t)i], &nodes[(size_t)i]);
        ll2_append(lists[(size_t)i], &nodes[(size_t)i + 1]);   // shared with the next list
    }
    for (size_t k = 0; k < dicts.size(); ++k) {
        vals[k] = (int32_t)k;
        dicts[k] = dict_create(2);
        dict_add(dicts[k], ("key" + std::to_string(k)).c_str(), &vals[k]);
    }
    // Each list twice (the second by id), a dictionary after every tenth.
    auto code_all = [&](QxdrStream* s, std::vector<Ll2List*>& ls, std::vector<StrDict*>& ds, bool reverse) {
        int r = 0;
        for (int j = 0; j < kLists && r == 0; ++j) {
            // In reverse, j = 0 gives list 299 and j = 299 gives list 0. Only the free pass uses
            // this order, since a decode must follow the order of the bytes.
            int i = reverse ? kLists - 1 - j : j;
            // Copied before the first call. On encode it holds the same list, so the second call
            // writes an id; on decode it holds null and must be filled from that id.
            Ll2List* again = ls[(size_t)i];
            r = qxdr_list(s, &ls[(size_t)i], node_slot);
            // A free pass skips the second reference, because again would still hold the address
            // of a list that the call above has released.
            if (r == 0 && s->dir != QXDR_FREE) r = qxdr_list(s, &again, node_slot);
            // -100 is a status of this test's own. It stops the loop when a reference by id yields
            // a different object from the one just decoded.
            if (r == 0 && s->dir == QXDR_DECODE && again != ls[(size_t)i]) r = -100;
            if (r == 0 && i % 10 == 9) r = qxdr_dict(s, &ds[(size_t)i / 10], int_box);
        }
        return r;
    };
    Bytes b = qx_encode([&](QxdrStream* s) { return code_all(s, lists, dicts, false); });
    // Both rounds decode forward into fresh vectors with a fresh decoder. Only the order of the
    // free pass differs, so a shared node is released first through list i in one round and
    // through list i + 1 in the other.
    for (bool reverse : {false, true}) {
        QxDecoder d(b);
        std::vector<Ll2List*> got(kLists, nullptr);
        std::vector<StrDict*> gd(dicts.size(), nullptr);
        ASSERT_EQ(code_all(d.s, got, gd, false), 0);
        for (int i = 0; i < kLists; ++i) {
            ASSERT_EQ(got[(size_t)i]->count, 2);
            EXPECT_EQ(((TNode*)got[(size_t)i]->head->data)->value, i);
            // The tail of list i and the head of list i + 1 must be one record. The last list has
            // no successor to compare with.
            if (i + 1 < kLists) {
                EXPECT_EQ(got[(size_t)i]->tail->data, got[(size_t)i + 1]->head->data);
            }
        }
        for (size_t k = 0; k < gd.size(); ++k) {
            EXPECT_EQ(*(int32_t*)dict_find(gd[k], ("key" + std::to_string(k)).c_str()), (int32_t)k);
        }
        // Encoding the decoded graph again gives the same bytes only if all sharing was rebuilt. A
        // record that had been duplicated would be written out in full instead of as an id.
        EXPECT_EQ(hex(qx_encode([&](QxdrStream* s) { return code_all(s, got, gd, false); })), hex(b));
        d.free_pass([&](QxdrStream* s) { return code_all(s, got, gd, reverse); });
        for (Ll2List* l : got) {
            EXPECT_EQ(l, nullptr);
        }
    }
    // The nodes and integers live in vectors, so the containers are destroyed without a callback
    // for their items.
    for (Ll2List* l : lists) ll2_destroy(l, nullptr, nullptr);
    for (StrDict* dd : dicts) dict_destroy(dd, nullptr, nullptr);
}

TEST(QxdrContainers, Dictionaries) {
    StrDict* d = dict_create(4);
    std::string k40(40, 'k');
    int32_t one = 1, two = 2;
    // The values are stack integers. That works for encoding, where int_box only reads through the
    // pointer; this dictionary never goes through a free pass.
    dict_add(d, "one", &one);
    dict_add(d, k40.c_str(), &two);
    Bytes b = qx_encode([&](QxdrStream* s) { return qxdr_dict(s, &d, int_box); });
    // The 40-byte key is packed.
    std::string wire(b.begin(), b.end());
    EXPECT_EQ(wire.find(k40), std::string::npos);
    QxDecoder dd(b);
    StrDict* r = nullptr;
    ASSERT_EQ(qxdr_dict(dd.s, &r, int_box), 0);
    EXPECT_EQ(*(int32_t*)dict_find(r, "one"), 1);
    EXPECT_EQ(*(int32_t*)dict_find(r, k40.c_str()), 2);
    dd.free_pass([&](QxdrStream* s) { return qxdr_dict(s, &r, int_box); });
    EXPECT_EQ(r, nullptr);
    // A key of 64 bytes is refused.
    std::string k64(64, 'x');
    dict_add(d, k64.c_str(), &one);
    // The dictionary now also holds the 64-byte key, and the whole encode must return the bound
    // status, given here as the expected result.
    qx_encode([&](QxdrStream* s) { return qxdr_dict(s, &d, int_box); }, QXDR_ERR_BOUND);
    dict_destroy(d, nullptr, nullptr);
    // A repeated key: -2 and nothing left behind.
    Bytes rep = B({0, 0, 0, 0, 2}) + B({0, 0, 0, 0, 1, 'a', 0, 0, 0, 1}) + B({0, 0, 0, 0, 1, 'a', 0, 0, 0, 2});
    // The bytes are flag 0 and count 2, then two entries that each hold flag 0, length 1, the
    // letter a and a four-byte value, 1 and then 2. The first entry is already stored when the
    // second collides, so the failing decode has to release the first box as well as the
    // dictionary.
    QxDecoder rd(rep);
    r = nullptr;
    EXPECT_EQ(qxdr_dict(rd.s, &r, int_box), QXDR_ERR_NOMEM);
    EXPECT_EQ(r, nullptr);
    QxDecoder u(B({1, 0, 0, 0, 5}));
    EXPECT_EQ(qxdr_dict(u.s, &r, int_box), QXDR_ERR_DICT_ID);
}

TEST(QxdrContainers, PathsPointsAndMatrices) {
    PathElement el[4] = {};
    // The four 9s sit in control-point fields that a move does not use. The expected bytes go
    // straight from the kind to the end point 1, 2, so the 9s must not reach the stream.
    el[0] = {PATH_MOVETO, 9, 9, 9, 9, 1, 2};
    el[1] = {PATH_CURVETO, 3, 4, 5, 6, 7, 8};
    el[2] = {PATH_CLOSEPATH, 0, 0, 0, 0, 1, 2};
    el[3] = {0, 0, 0, 0, 0, 0, 0};
    PathRecord path{4, 4, el};
    PathRecord* pp = &path;
    Bytes b = qx_encode([&](QxdrStream* s) { return qxdr_path_ref(s, &pp); });
    // 00 (new record), 00 (new array), count 4, then kind bytes and points.
    Bytes want = B({0, 0, 0, 0, 0, 4, 1, 0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 3});
    EXPECT_EQ(hex(Bytes(b.begin(), b.begin() + (long)want.size())), hex(want));
    // That is 50 bytes: two flags, a count of four, then a kind byte per element followed by one
    // point for a move or close, three points for a curve, and nothing for the closing element of
    // kind 0.
    EXPECT_EQ(b.size(), 2 + 4 + (1 + 8) + (1 + 24) + (1 + 8) + 1u);
    QxDecoder d(b);
    PathRecord* r = nullptr;
    ASSERT_EQ(qxdr_path_ref(d.s, &r), 0);
    EXPECT_EQ(r->length, 4u);
    EXPECT_EQ(r->capacity, 4u);
    EXPECT_EQ(r->elements[1].type, PATH_CURVETO);
    EXPECT_EQ(r->elements[1].y2, 6);
    EXPECT_EQ(r->elements[2].x, 1);
    EXPECT_EQ(r->elements[3].type, 0);
    d.free_pass([&](QxdrStream* s) { return qxdr_path_ref(s, &r); });
    EXPECT_EQ(r, nullptr);
    // Two paths that a damaged file makes share one element array get one
    // each, so that freeing both frees nothing twice.
    Bytes two = b + B({0, 1, 0, 0, 0, 2});
    // The appended bytes are flag 0 for a new path record, then flag 1 with id 2 for its elements.
    // In b the path record took id 1 and its element array id 2, so the second path refers to the
    // first one's array.
    QxDecoder d2(two);
    PathRecord *p1 = nullptr, *p2 = nullptr;
    ASSERT_EQ(qxdr_path_ref(d2.s, &p1), 0);
    ASSERT_EQ(qxdr_path_ref(d2.s, &p2), 0);
    EXPECT_NE(p1->elements, p2->elements);
    // Each path is freed separately, outside any free pass, so no stream is there to notice an
    // array released twice. Distinct element arrays make this possible.
    qxdr_path_free(p1);
    qxdr_path_free(p2);

    float pt[2] = {1, 2}, pp4[4] = {1, 2, 3, 4}, m[6] = {1, 0, 0, 1, 5, 6};
    int32_t ip[2] = {-1, 2};
    Bytes g = qx_encode([&](QxdrStream* s) {
        return qxdr_point(s, pt) | qxdr_point_pair(s, pp4) | qxdr_int_pair(s, ip) | qxdr_matrix(s, m);
    });
    // The matrix takes 28 bytes rather than 24 because a four-byte count of 6 precedes its six
    // floats. The points and the integer pair carry no count.
    EXPECT_EQ(g.size(), 8 + 16 + 8 + 28u);
    // Offset 24 is past the point (8 bytes) and the point pair (16 bytes). The slice shows -1 and
    // 2 in big-endian order, then the matrix count.
    EXPECT_EQ(hex(Bytes(g.begin() + 24, g.begin() + 36)), hex(B({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2, 0, 0, 0, 6})));
}

TEST(QxdrContainers, DrawingFileHeader) {
    FileInfoRecord info;
    af_info_init(&info, AF_KIND_DRAWING, AF_FORMAT_VERSION);
    Bytes b = qx_encode([&](QxdrStream* s) { return af_info_qxdr(s, &info); });
    // Sixteen bytes: a four-byte length of 8, the eight identifying bytes, then two 16-bit
    // numbers, 9 and 99. The changes below refer to these offsets.
    EXPECT_EQ(hex(b), hex(B({0, 0, 0, 8, 0xFF, 'T', 'a', 'r', 'v', 'o', 0x7F, 0, 0, 9, 0, 99})));
    auto check = [](Bytes bytes, uint16_t* major) {
        // Writes the bytes to a temporary file with four more behind them, then returns the file
        // position on success or the negative status on failure. The extra bytes show whether the
        // reader consumed more than the header.
        FILE* f = tmpfile();
        fwrite(bytes.data(), 1, bytes.size(), f);
        fwrite("rest", 1, 4, f);
        rewind(f);
        int r = af_info_read_version(f, major);
        long pos = ftell(f);
        fclose(f);
        return r == 0 ? (int)pos : r;
    };
    uint16_t major = 0;
    EXPECT_EQ(check(b, &major), 16);     // positioned after the header
    EXPECT_EQ(major, 9);
    Bytes v100 = b;
    // Offset 15 is the low byte of the last number, so 99 becomes 100, one above what the writer
    // produces, and the file is refused.
    v100[15] = 100;
    EXPECT_EQ(check(v100, &major), -4);
    Bytes magic = b;
    // Offset 10 is the 0x7F among the identifying bytes, so the length is still right and only the
    // comparison of the content can fail.
    magic[10] = 0x7E;
    EXPECT_EQ(check(magic, &major), -3);
    // Nine header bytes and the four of filler make 13, still short of 16, so the read runs out.
    EXPECT_EQ(check(Bytes(b.begin(), b.begin() + 9), &major), -2);
    Bytes count = b;
    // This raises the stored length from 8 to 9, which is refused with the same status as a short
    // file.
    count[3] = 9;
    EXPECT_EQ(check(count, &major), -2);
}

// ---- kit values ---------------------------------------------------------------------------------
TEST(QxdrKit, StringsAndVersions) {
    GlxChar* hi = glx_StringFromNative("Hi");
    Bytes b = qx_encode([&](QxdrStream* s) {
        GlxChar* null = nullptr;
        return qxdr_kit_string(s, &hi) | qxdr_kit_string(s, &null);
    });
    // A string is type code 0x1B (27), a presence flag, a length in bytes and big-endian 16-bit
    // characters: 4 bytes for the two characters of Hi. A null string is the code and a zero flag.
    EXPECT_EQ(hex(b), hex(B({0, 0, 0, 0x1B, 1, 0, 0, 0, 4, 0, 0x48, 0, 0x69, 0, 0, 0, 0x1B, 0})));
    QxDecoder d(b);
    // y starts out pointing at hi, so the null found later must come from the decoder. hi keeps
    // its own pointer and is freed at the end.
    GlxChar *x = nullptr, *y = hi;
    ASSERT_EQ(qxdr_kit_string(d.s, &x), 0);
    ASSERT_EQ(qxdr_kit_string(d.s, &y), 0);
    EXPECT_EQ(glx_StringCompare(x, hi), 0);
    EXPECT_EQ(y, nullptr);
    d.free_pass([&](QxdrStream* s) { return qxdr_kit_string(s, &x); });
    EXPECT_EQ(x, nullptr);

    // Code 2 written by the plain-string coder is accepted as a kit string;
    // code 27 is refused by the plain-string coder.
    Bytes w = qx_encode([&](QxdrStream* s) { return qxdr_wide_string(s, &hi); });
    EXPECT_EQ(w[3], 2);
    QxDecoder wd(w);
    ASSERT_EQ(qxdr_kit_string(wd.s, &x), 0);
    EXPECT_EQ(glx_StringCompare(x, hi), 0);
    glx_StringFree(x);
    QxDecoder kd(b);
    x = nullptr;
    // b starts with code 27, so the plain-string coder stops at the type.
    EXPECT_EQ(qxdr_wide_string(kd.s, &x), QXDR_ERR_TYPE);
    QxDecoder bad(B({0, 0, 0, 7, 0}));
    EXPECT_EQ(qxdr_kit_string(bad.s, &x), QXDR_ERR_TYPE);

    // Before 1.0.11 the byte count counts 8-bit native characters.
    Bytes old = B({1, 0, 0, 0, 3, 'a', 0x80, 'c'});
    QxDecoder od(old, 0x0100000A);
    GlxChar* t = nullptr;
    int32_t n = 0;
    ASSERT_EQ(qxdr_wide_chars(od.s, &t, &n), 0);
    // The count returned is in characters. Here three stored bytes give three characters, with
    // 0x80 becoming the euro sign, and a zero is set behind them at index 3.
    EXPECT_EQ(n, 3);
    EXPECT_EQ(t[0], u'a');
    EXPECT_EQ(t[1], u'\u20AC');
    EXPECT_EQ(t[3], 0);
    glx_MemFree(t);
    Bytes cur = B({1, 0, 0, 0, 4, 0, 'a', 0x20, 0xAC});
    QxDecoder cd(cur, 0x0100000B);
    ASSERT_EQ(qxdr_wide_chars(cd.s, &t, &n), 0);
    // From this version on, a stored count of 4 means four bytes, which is two 16-bit characters.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(t[1], u'\u20AC');
    glx_MemFree(t);
    // An odd byte count is a damaged file, not a shifted stream.
    QxDecoder odd(B({1, 0, 0, 0, 3, 0, 'a', 0}));
    t = nullptr;
    // All three bytes that the count promises are present, so the refusal comes from the odd count
    // and not from the end of the data.
    EXPECT_EQ(qxdr_wide_chars(odd.s, &t, &n), QXDR_ERR_IO);
    EXPECT_EQ(t, nullptr);
    // A count far beyond the file: refused before allocating.
    QxDecoder huge(B({1, 0x7F, 0xFF, 0xFF, 0xFE, 0, 'a'}));
    // 0x7FFFFFFE is even, so the check for odd counts does not catch it. Only two bytes follow,
    // and the count has to be measured against what the stream can still supply.
    EXPECT_NE(qxdr_wide_chars(huge.s, &t, &n), 0);
    glx_StringFree(hi);
}

TEST(QxdrKit, ColoursPathsRectsPoints) {
    GlxColor* c = glx_ColorCreate();
    glx_ColorSetRGB(c, 65535, 0, 32768);
    float r4[4] = {1, 2, 3, 4}, p2[2] = {5, 6};
    GlxPath* path = glx_PathFromNative("/tmp/some file.zeb");
    Bytes b = qx_encode([&](QxdrStream* s) {
        return qxdr_kit_color_spec(s, &c) | qxdr_kit_frect(s, r4) | qxdr_kit_fpoint(s, p2) | qxdr_kit_path(s, &path);
    });
    // The colour takes 11 bytes: type code 5, a presence flag and three 16-bit components, with
    // 32768 stored as 0x8000.
    EXPECT_EQ(hex(Bytes(b.begin(), b.begin() + 11)), hex(B({0, 0, 0, 5, 1, 0xFF, 0xFF, 0, 0, 0x80, 0})));
    // The offsets follow from the sizes. The rectangle has code 29 at 11 and 16 bytes of floats,
    // the point has code 0 at 31 and 8 bytes of floats, and the path begins at 43 with code 25.
    EXPECT_EQ(hex(Bytes(b.begin() + 11, b.begin() + 15)), hex(B({0, 0, 0, 29})));
    EXPECT_EQ(hex(Bytes(b.begin() + 31, b.begin() + 35)), hex(B({0, 0, 0, 0})));
    EXPECT_EQ(hex(Bytes(b.begin() + 43, b.begin() + 47)), hex(B({0, 0, 0, 25})));
    QxDecoder d(b);
    GlxColor* rc = nullptr;
    float rr[4], rp[2];
    GlxPath* rpath = nullptr;
    ASSERT_EQ(qxdr_kit_color_spec(d.s, &rc) | qxdr_kit_frect(d.s, rr) | qxdr_kit_fpoint(d.s, rp) |
                  qxdr_kit_path(d.s, &rpath), 0);
    EXPECT_EQ(glx_ColorGetRed(rc), 65535u);
    EXPECT_EQ(glx_ColorGetBlue(rc), 32768u);
    EXPECT_EQ(rr[3], 4);
    EXPECT_EQ(rp[1], 6);
    EXPECT_EQ(glx_PathToStd(rpath), glx_PathToStd(path));
    // The rectangle and the point were decoded into local arrays and own no memory, so only the
    // colour and the path take part in the free pass.
    d.free_pass([&](QxdrStream* s) { return qxdr_kit_color_spec(s, &rc) | qxdr_kit_path(s, &rpath); });
    EXPECT_EQ(rc, nullptr);
    EXPECT_EQ(rpath, nullptr);
    glx_ColorFree(c);
    glx_PathDestroy(path);
    // A point with another code: -41.
    QxDecoder bad(B({0, 0, 0, 29, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(qxdr_kit_fpoint(bad.s, rp), QXDR_ERR_TYPE);
}

namespace {
// A stand-in raster library: a pixel map is a 4-byte record written as
// the raster type and one byte of content.
struct FakePmap { int type; int value; };
// Records the type that the image coder asked for, so that the test can see the effect of the
// compress hook.
int g_written_type;
// Writes 2 for type 10000 and 1 for any other type, then the low byte of the value. Two bytes per
// map keep the expected streams short.
int fake_write(pmap* p, FILE* f, int type) {
    g_written_type = type;
    unsigned char b[2] = {(unsigned char)(type == 10000 ? 2 : 1), (unsigned char)((FakePmap*)p)->value};
    return fwrite(b, 1, 2, f) == 2 ? 0 : -1;
}
// A short read returns null before anything is allocated. Otherwise the caller owns the map and
// releases it through fake_destroy.
pmap* fake_read(FILE* f) {
    unsigned char b[2];
    if (fread(b, 1, 2, f) != 2) return nullptr;
    FakePmap* p = (FakePmap*)malloc(sizeof(FakePmap));
    p->type = b[0];
    p->value = b[1];
    return (pmap*)p;
}
void fake_destroy(pmap* p) { free(p); }
// Keeps just the low byte of pixel (0, 0), enough to tell whether image content survived the trip.
pmap* fake_from(GlxImage* im) {
    FakePmap* p = (FakePmap*)malloc(sizeof(FakePmap));
    p->value = (int)(glx_ImageGetPixel(im, 0, 0) & 0xFF);
    return (pmap*)p;
}
int fake_to(pmap* p, GlxImage* dst) {
    glx_ImageSetPixel(dst, 0, 0, (uint32_t)((FakePmap*)p)->value);
    return 0;
}
// The value the compress hook returns. It is a global so that a lambda without captures can read
// it, and the test can change it between encodes.
int g_compress;
}  // namespace

TEST(QxdrKit, ImagesThroughTheRasterHooks) {
    GlxImage* im = glx_ImageCreate(2, 2, 24);
    glx_ImageSetPixel(im, 0, 0, 0x2A);
    // Without the raster library: a clear status, never a fake image.
    qxdr_set_raster_hooks(nullptr);
    qx_encode([&](QxdrStream* s) { return qxdr_kit_image(s, im); }, QXDR_ERR_NO_HOOK);

    QxdrRasterHooks hooks{fake_write, fake_read, fake_destroy, fake_from, fake_to};
    qxdr_set_raster_hooks(&hooks);
    qxdr_set_compress_hook([] { return g_compress; });
    g_compress = 1;
    Bytes b = qx_encode([&](QxdrStream* s) { return qxdr_kit_image(s, im) | qxdr_kit_image(s, im); }, 0, 0, false);
    EXPECT_EQ(g_written_type, 10000);
    // Each image is written anew (the temporary pixel map is marked freed).
    EXPECT_EQ(hex(b), hex(B({0, 2, 0x2A, 0, 2, 0x2A})));
    g_compress = 0;
    Bytes plain = qx_encode([&](QxdrStream* s) { return qxdr_kit_image(s, im); }, 0, 0, false);
    // With the compress hook at 0 the coder asks for type 1 instead of 10000.
    EXPECT_EQ(g_written_type, 1);
    GlxImage* out = glx_ImageCreate(2, 2, 24);
    QxDecoder d(plain);
    // The image coder fills an image the caller has already created, unlike the pixel-map coder
    // below, which hands back a new map through a pointer.
    ASSERT_EQ(qxdr_kit_image(d.s, out), 0);
    EXPECT_EQ(glx_ImageGetPixel(out, 0, 0), 0x2Au);
    // Shared pixel maps: a second reference reads the same map.
    pmap* pm = fake_from(im);
    Bytes sh = qx_encode([&](QxdrStream* s) { return qxdr_pmap_standard(s, &pm) | qxdr_pmap_standard(s, &pm); },
                         0, 0, false);
    // Here the map itself is the shared object: flag 0 and its content first, then flag 1 with id
    // 1.
    EXPECT_EQ(hex(sh), hex(B({0, 1, 0x2A, 1, 0, 0, 0, 1})));
    QxDecoder sd(sh);
    pmap *a = nullptr, *c = nullptr;
    ASSERT_EQ(qxdr_pmap_standard(sd.s, &a) | qxdr_pmap_standard(sd.s, &c), 0);
    EXPECT_EQ(a, c);
    // Both pointers name one map, and the free pass must release it just once.
    sd.free_pass([&](QxdrStream* s) { return qxdr_pmap_standard(s, &a) | qxdr_pmap_standard(s, &c); });
    QxDecoder ud(B({1, 0, 0, 0, 7}));
    EXPECT_EQ(qxdr_pmap_standard(ud.s, &a), QXDR_ERR_PMAP_ID);
    fake_destroy(pm);

    // Files of 0.9.72 or older hold the pixels themselves: 2 colours of a
    // palette, depth 8, then 4 pixel bytes from the top row down.
    Bytes old = B({0, 0, 0, 2, 8, 1}) + B({0, 0, 0, 5, 1, 0xFF, 0xFF, 0, 0, 0, 0}) +
                B({0, 0, 0, 5, 1, 0, 0, 0, 0, 0xFF, 0xFF}) + B({0, 1, 1, 0});
    QxDecoder od(old, QXDR_VERSION_0_9_72);
    ASSERT_EQ(qxdr_kit_image(od.s, out), 0);
    // Row 1 is the top row of the kit image. The pixel bytes 0, 1, 1, 0 therefore give red and
    // blue in the top row and blue and red in the bottom one.
    EXPECT_EQ(glx_ImagePixelRGB(out, 0, 1), 0xFF0000u);   // top-left: colour 0
    EXPECT_EQ(glx_ImagePixelRGB(out, 1, 1), 0x0000FFu);
    EXPECT_EQ(glx_ImagePixelRGB(out, 0, 0), 0x0000FFu);
    QxDecoder cut(Bytes(old.begin(), old.end() - 2), QXDR_VERSION_0_9_72);
    // The cut removes the last two pixel bytes, which are the bottom row, so the palette and the
    // first row read well before the failure.
    EXPECT_EQ(qxdr_kit_image(cut.s, out), QXDR_ERR_IO);

    // Both hooks are process-wide settings, and the first part of this test relies on there being
    // none. They are cleared so that no other test runs with these.
    qxdr_set_raster_hooks(nullptr);
    qxdr_set_compress_hook(nullptr);
    glx_ImageDestroy(im);
    glx_ImageDestroy(out);
}

// ---- style records ------------------------------------------------------------------------------
namespace {
// Stand-ins for the presentation model's records.
struct TPalette { int32_t colors[3]; };
struct TAttrs { int32_t value; };
// The hooks below code the pointers, page and print fields. print_runtime is never written to the
// stream and is set to 0 on decode.
struct TSheet {
    int32_t format;
    TAttrs* chars;
    TAttrs* paras;
    TPalette* palette;
    float page[6];
    int32_t print[2];
    int32_t print_runtime;
};
// The body hook codes the twelve glyphs only, so keep does not travel through the stream.
struct TSet { int32_t keep; int32_t glyphs[12]; };
struct TStyle { void* name; TSheet* sheet; Ll2List* sets; };

int attrs_coder(QxdrStream* s, void* a) { return qxdr_int(s, &((TAttrs*)a)->value); }
int palette_coder(QxdrStream* s, void* p) {
    for (int32_t& c : ((TPalette*)p)->colors) QXDR_TRY("t", qxdr_int(s, &c));
    return 0;
}
// Builds the hook table that joins the style coders to these records. The sizes tell the coders
// how large each opaque record is, the first two accessors return the address of a member so that
// it can be both read and set, and the others code one part of a sheet in whichever direction the
// stream runs.
StyleQxdrHooks test_hooks() {
    StyleQxdrHooks h{};
    h.style_size = sizeof(TStyle);
    h.sheet_size = sizeof(TSheet);
    h.bullet_set_size = sizeof(TSet);
    h.style_sheet = [](Style* st) { return (StyleSheet**)&((TStyle*)st)->sheet; };
    h.style_sets = [](Style* st) { return &((TStyle*)st)->sets; };
    h.bullet_set_body = [](QxdrStream* s, void* set) {
        for (int32_t& g : ((TSet*)set)->glyphs) QXDR_TRY("t", qxdr_int(s, &g));
        return 0;
    };
    h.palette = [](QxdrStream* s, StyleSheet* sh) {
        return qxdr_reference(s, (void**)&((TSheet*)sh)->palette, sizeof(TPalette), palette_coder);
    };
    h.para_attrs = [](QxdrStream* s, StyleSheet* sh) {
        return qxdr_reference(s, (void**)&((TSheet*)sh)->paras, sizeof(TAttrs), attrs_coder);
    };
    h.char_attrs = [](QxdrStream* s, StyleSheet* sh) {
        return qxdr_reference(s, (void**)&((TSheet*)sh)->chars, sizeof(TAttrs), attrs_coder);
    };
    h.page_layout = [](QxdrStream* s, StyleSheet* sh) {
        for (float& f : ((TSheet*)sh)->page) QXDR_TRY("t", qxdr_float(s, &f));
        return 0;
    };
    h.print_settings = [](QxdrStream* s, StyleSheet* sh) {
        TSheet* t = (TSheet*)sh;
        for (int32_t& v : t->print) QXDR_TRY("t", qxdr_int(s, &v));
        if (s->dir == QXDR_DECODE) t->print_runtime = 0;
        return 0;
    };
    // Supplies attributes for sheets whose file has none. -1 and -2 differ from the 8 and 10
    // stored elsewhere, so a test can tell defaults from decoded values. They come from the kit
    // allocator because a later free pass releases them like decoded ones.
    h.default_attrs = [](StyleSheet* sh) {
        TSheet* t = (TSheet*)sh;
        t->chars = (TAttrs*)glx_MemAllocZeroed(sizeof(TAttrs));
        t->paras = (TAttrs*)glx_MemAllocZeroed(sizeof(TAttrs));
        t->chars->value = -1;
        t->paras->value = -2;
        return 0;
    };
    return h;
}
}  // namespace

TEST(QxdrStyle, StylesSheetsAndBulletSets) {
    TPalette pal{{1, 2, 3}};
    TAttrs ch{8}, pa{10};
    // The 99 is the runtime field, which the test expects back as 0.
    TSheet sheet{1, &ch, &pa, &pal, {612, 792, 36, 36, 36, 36}, {1, 2}, 99};
    TSet set1{0, {}}, set2{0, {}};
    for (int i = 0; i < 12; ++i) {
        set1.glyphs[i] = 100 + i;
        set2.glyphs[i] = 200 + i;
    }
    Ll2List* sets = ll2_create();
    ll2_append(sets, &set1);
    ll2_append(sets, &set2);
    // The styles share one sheet, and the second has no bullet sets, so a single stream covers a
    // back-reference and a null list.
    TStyle st1{nullptr, &sheet, sets}, st2{nullptr, &sheet, nullptr};

    // Without the model's hooks: a clear status.
    style_qxdr_set_hooks(nullptr);
    TStyle* p = &st1;
    qx_encode([&](QxdrStream* s) { return qxdr_style_ref(s, (Style**)&p); }, QXDR_ERR_NO_HOOK);

    StyleQxdrHooks h = test_hooks();
    style_qxdr_set_hooks(&h);
    Bytes b = qx_encode([&](QxdrStream* s) {
        TStyle *a = &st1, *c = &st2;
        return qxdr_style_ref(s, (Style**)&a) | qxdr_style_ref(s, (Style**)&c);
    });
    // The decoder is opened with version 0. The version comes out of the sheet in the stream, as
    // the check on d.s->version after decoding confirms.
    QxDecoder d(b, 0);
    TStyle *r1 = nullptr, *r2 = nullptr;
    // Keeps whatever the decode prints to stderr out of the test output; the captured text is
    // dropped.
    testing::internal::CaptureStderr();
    ASSERT_EQ(qxdr_style_ref(d.s, (Style**)&r1), 0);
    ASSERT_EQ(qxdr_style_ref(d.s, (Style**)&r2), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.s->version, QXDR_VERSION_CURRENT);
    // The second style's sheet is a back-reference.
    EXPECT_EQ(r1->sheet, r2->sheet);
    EXPECT_EQ(r1->sheet->palette->colors[2], 3);
    EXPECT_EQ(r1->sheet->chars->value, 8);
    EXPECT_EQ(r1->sheet->page[1], 792);
    EXPECT_EQ(r1->sheet->print_runtime, 0);
    // Bullet sets come back whole.
    ASSERT_EQ(r1->sets->count, 2);
    EXPECT_EQ(((TSet*)r1->sets->head->data)->glyphs[11], 111);
    EXPECT_EQ(((TSet*)r1->sets->tail->data)->glyphs[0], 200);
    EXPECT_EQ(r2->sets, nullptr);
    // Both styles go through one free pass, since the sheet they share must be released only once.
    d.free_pass([&](QxdrStream* s) {
        return qxdr_style_ref(s, (Style**)&r1) | qxdr_style_ref(s, (Style**)&r2);
    });
    EXPECT_EQ(r1, nullptr);

    // Every truncation unwinds without leaks.
    for (size_t cut = 0; cut < b.size(); ++cut) {
        QxDecoder dd(Bytes(b.begin(), b.begin() + (long)cut));
        TStyle *x = nullptr, *y = nullptr;
        int r = qxdr_style_ref(dd.s, (Style**)&x);
        // If the first style decoded, the cut lies in the second one. That decode must fail and
        // leave y null, and the first style is then released through the same stream. If the first
        // decode failed, x must already be null.
        if (r == 0) {
            r = qxdr_style_ref(dd.s, (Style**)&y);
            dd.free_pass([&](QxdrStream* s) { return qxdr_style_ref(s, (Style**)&x); });
        }
        EXPECT_NE(r, 0);
        EXPECT_EQ(x, nullptr);
        EXPECT_EQ(y, nullptr);
    }

    // A sheet of version 0.9.70 has no attributes in the file and gets the
    // defaults; 0.9.71 reads them.
    auto sheet_bytes = [&](uint32_t version) {
        // Writes a sheet by hand, because the encoder writes the current version only: flag 0 for
        // a new object, the version, the code, the palette, the attributes where the version has
        // them, then page and print values. Paragraph attributes come before character attributes.
        return qx_encode([&](QxdrStream* s) {
            uint32_t v = version;
            int32_t code = 39, seen = 0;
            int r = qxdr_bool(s, &seen) | qxdr_u_int(s, &v) | qxdr_int(s, &code);
            TPalette* pp = &pal;
            r |= qxdr_reference(s, (void**)&pp, sizeof(TPalette), palette_coder);
            if (version > QXDR_VERSION_0_9_70) {
                TAttrs *a = &pa, *c = &ch;
                r |= qxdr_reference(s, (void**)&a, sizeof(TAttrs), attrs_coder);
                r |= qxdr_reference(s, (void**)&c, sizeof(TAttrs), attrs_coder);
            }
            for (float& f : sheet.page) r |= qxdr_float(s, &f);
            for (int32_t& v2 : sheet.print) r |= qxdr_int(s, &v2);
            return r;
        });
    };
    // These are the two versions on either side of the change, so an off-by-one in the decoder's
    // comparison would fail one of them.
    for (uint32_t version : {(uint32_t)QXDR_VERSION_0_9_70, (uint32_t)QXDR_VERSION_0_9_70 + 1}) {
        QxDecoder od(sheet_bytes(version), 0);
        TSheet* rs = nullptr;
        ASSERT_EQ(qxdr_stylesheet_ref(od.s, (StyleSheet**)&rs), 0) << std::hex << version;
        EXPECT_EQ(rs->chars->value, version == QXDR_VERSION_0_9_70 ? -1 : 8);
        EXPECT_EQ(rs->paras->value, version == QXDR_VERSION_0_9_70 ? -2 : 10);
        // For the older version this also releases the attributes that default_attrs allocated,
        // not only what was read from the stream.
        od.free_pass([&](QxdrStream* s) { return qxdr_stylesheet_ref(s, (StyleSheet**)&rs); });
        EXPECT_EQ(rs, nullptr);
    }
    ll2_destroy(sets, nullptr, nullptr);
    style_qxdr_set_hooks(nullptr);
}

TEST(QxdrStyle, ColourComponentsAndGrowArrays) {
    uint8_t rgb[4] = {0, 10, 20, 30}, cmyk[4] = {1, 2, 3, 4}, hsv[4] = {0x67, 0x01, 50, 60};
    uint8_t idx = 5;
    Palette* pal = nullptr;
    Bytes b = qx_encode([&](QxdrStream* s) {
        return qxdr_color_rgb(s, rgb) | qxdr_color_cmyk(s, cmyk) | qxdr_color_hsv(s, hsv) |
               qxdr_color_index(s, &pal, &idx);
    });
    // The first RGB byte is left out, so 10, 20, 30 open the stream, while all four CMYK bytes are
    // kept. The first two HSV bytes are a 16-bit number held low byte first, 0x0167 or 359, and go
    // out high byte first as 01 67.
    EXPECT_EQ(hex(b), hex(B({10, 20, 30, 1, 2, 3, 4, 0x01, 0x67, 50, 60, 5})));
    QxDecoder d(b);
    uint8_t r[4] = {}, c[4] = {}, h[4] = {}, i = 0;
    // Starts as a non-null address that is no palette, so the null checked below must have been
    // set by the coder.
    Palette* rp = (Palette*)&d;
    ASSERT_EQ(qxdr_color_rgb(d.s, r) | qxdr_color_cmyk(d.s, c) | qxdr_color_hsv(d.s, h) |
                  qxdr_color_index(d.s, &rp, &i), 0);
    EXPECT_EQ(r[3], 30);
    EXPECT_EQ(c[2], 3);
    EXPECT_EQ(h[0], 0x67);
    EXPECT_EQ(h[1], 0x01);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(rp, nullptr);          // a stream without a palette
    QxDecoder bad(B({48}));
    // Index 5 was accepted above; 48 is refused as damaged data before a caller could use it as an
    // index.
    EXPECT_EQ(qxdr_color_index(bad.s, &rp, &i), QXDR_ERR_IO);

    struct E12 { int32_t a, b, c; };
    // Codes the fields one by one, so each integer gets the stream's byte order. An element takes
    // 12 bytes both in memory and in the stream.
    auto e12 = [](QxdrStream* s, void* e) {
        E12* x = (E12*)e;
        return qxdr_int(s, &x->a) | qxdr_int(s, &x->b) | qxdr_int(s, &x->c);
    };
    GrowArray* a = array_create(3, sizeof(E12));
    for (int k = 0; k < 3; ++k) {
        E12 e{k, k + 1, k + 2};
        array_append(a, &e);
    }
    GrowArray* none = array_create(0, sizeof(E12));
    Bytes gb = qx_encode([&](QxdrStream* s) {
        return qxdr_grow_array(s, &a, e12) | qxdr_grow_array(s, &none, e12) | qxdr_grow_array(s, &a, e12);
    });
    // The header of a new array is flag 0, count 3 and element size 12, nine bytes in all.
    EXPECT_EQ(hex(Bytes(gb.begin(), gb.begin() + 9)), hex(B({0, 0, 0, 0, 3, 0, 0, 0, 12})));
    // The total of 59 is a header and three elements of 12 bytes, a bare header for the empty
    // array, and five bytes for the repeated array: flag 1 and its id.
    EXPECT_EQ(gb.size(), 9 + 36 + 9 + 5u);
    QxDecoder gd(gb);
    GrowArray *x = nullptr, *y = nullptr, *z = nullptr;
    ASSERT_EQ(qxdr_grow_array(gd.s, &x, e12, sizeof(E12)) | qxdr_grow_array(gd.s, &y, e12, sizeof(E12)) |
                  qxdr_grow_array(gd.s, &z, e12, sizeof(E12)), 0);
    EXPECT_EQ(array_count(x), 3u);
    // Element 2 was built as 2, 3, 4, so its last field is 4.
    EXPECT_EQ(((E12*)array_at(x, 2))->c, 4);
    EXPECT_EQ(array_count(y), 0u);
    EXPECT_EQ(z, x);
    // z is the same array as x and is left out, so the array is named once in the free pass.
    gd.free_pass([&](QxdrStream* s) {
        return qxdr_grow_array(s, &x, e12, sizeof(E12)) | qxdr_grow_array(s, &y, e12, sizeof(E12));
    });
    EXPECT_EQ(x, nullptr);
    // The element size is the caller's: a file with another size is refused.
    QxDecoder wrong(gb);
    // The stream says 12 and the caller says 8. Decoding on would make e12 write 12 bytes into
    // slots of 8.
    EXPECT_EQ(qxdr_grow_array(wrong.s, &x, e12, 8), QXDR_ERR_TYPE);
    EXPECT_EQ(x, nullptr);
    QxDecoder unsized(gb);
    // A decode needs the element size from its caller, so leaving it out is an error. The encodes
    // above could omit it, since the array already knows its own.
    EXPECT_EQ(qxdr_grow_array(unsized.s, &x, e12), QXDR_ERR_BOUND);
    QxDecoder unknown(B({1, 0, 0, 0, 3}));
    EXPECT_EQ(qxdr_grow_array(unknown.s, &x, e12, 12), QXDR_ERR_GROWARRAY_ID);
    array_destroy(a);
    array_destroy(none);
}
