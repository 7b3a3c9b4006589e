// The serialiser's primitives, shared records, arrays, strings, unions and
// error codes, checked byte for byte; truncated and damaged input.
#include <gtest/gtest.h>
#include "core/bytes.h"
#include "core/dbg.h"
#include "kit/glx_mem.h"
#include "qxdr_fixture.h"

// Codes values through callbacks into byte vectors, compares them with hand-written bytes, then
// decodes them and compares the values. One coder function serves encoding, decoding and freeing,
// and the stream's direction decides which it does. Shared records, strings and arrays go out in
// full when first met and by id afterwards, so a decode yields pointers to the same memory, which
// a free pass through the same coders gives back. The later tests feed in damaged input, failing
// writes and failing allocations, and expect an error code and a null pointer.
TEST(QxdrPrimitives, WireForms) {
    Bytes b = qx_encode([](QxdrStream* s) {
        int32_t one = 1, minus2 = -2;
        int16_t s258 = 258;
        float f1 = 1.0f;
        // A truth value takes one byte and is written as 1 whatever its non-zero value, so this 5
        // comes back as 1 below.
        int32_t t = 5;
        uint8_t uc = 0xAB;
        char c = 'x';
        uint16_t us = 0xFFFE;
        uint32_t ui = 0x80000000u;
        int32_t e = 7;
        // Each coder returns 0 on success, so the joined result is 0 only if all ten succeeded.
        int r = qxdr_int(s, &one) | qxdr_int(s, &minus2) | qxdr_short(s, &s258) | qxdr_float(s, &f1) |
                qxdr_bool(s, &t) | qxdr_u_char(s, &uc) | qxdr_char(s, &c) | qxdr_u_short(s, &us) |
                qxdr_u_int(s, &ui) | qxdr_enum(s, &e);
        return r;
    });
    // Values are big-endian with no padding: 258 is 01 02, and the ten values take 27 bytes in
    // all.
    EXPECT_EQ(hex(b), hex(B({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE, 0x01, 0x02, 0x3F, 0x80, 0, 0, 0x01, 0xAB,
                             'x', 0xFF, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 7})));
    QxDecoder d(b);
    int32_t one = 0, minus2 = 0, t = 0, e = 0;
    int16_t s258 = 0;
    float f1 = 0;
    uint8_t uc = 0;
    char c = 0;
    uint16_t us = 0;
    uint32_t ui = 0;
    EXPECT_EQ(qxdr_int(d.s, &one) | qxdr_int(d.s, &minus2) | qxdr_short(d.s, &s258) | qxdr_float(d.s, &f1) |
                  qxdr_bool(d.s, &t) | qxdr_u_char(d.s, &uc) | qxdr_char(d.s, &c) | qxdr_u_short(d.s, &us) |
                  qxdr_u_int(d.s, &ui) | qxdr_enum(d.s, &e),
              0);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(minus2, -2);
    EXPECT_EQ(s258, 258);
    EXPECT_EQ(f1, 1.0f);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(uc, 0xAB);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(us, 0xFFFE);
    EXPECT_EQ(ui, 0x80000000u);
    EXPECT_EQ(e, 7);
    EXPECT_EQ(d.s->count, b.size());
    // Past the end: -1.
    EXPECT_EQ(qxdr_int(d.s, &one), QXDR_ERR_IO);
    // Any non-zero byte reads as true.
    QxDecoder d2(B({7}));
    int32_t v = 0;
    EXPECT_EQ(qxdr_bool(d2.s, &v), 0);
    EXPECT_EQ(v, 1);
    // The free direction moves nothing.
    FILE* f = tmpfile();
    QxdrStream* fs = qxdr_create(QXDR_FREE, f);
    EXPECT_EQ(qxdr_int(fs, &v), 0);
    EXPECT_EQ(fs->count, 0u);
    // The stream does not own its FILE: it is destroyed first, then the test closes the file
    // itself.
    qxdr_destroy(fs);
    fclose(f);
}

TEST(QxdrShared, RecordWrittenOnceThenById) {
    TNode a{42, nullptr, nullptr, nullptr};
    Bytes b = qx_encode([&](QxdrStream* s) {
        TNode* p = &a;
        TNode* null = nullptr;
        return tnode_ref(s, &p) | tnode_ref(s, &p) | tnode_ref(s, &null);
    });
    // 00, value, next null, other null, name null; then 01 id 1; then null.
    Bytes first = B({0, 0, 0, 0, 42, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0});
    // A flag byte 1 is followed by a four-byte id. Id 0 stands for null, so real ids start at 1.
    EXPECT_EQ(hex(b), hex(first + B({1, 0, 0, 0, 1}) + B({1, 0, 0, 0, 0})));
    QxDecoder d(b);
    // z starts as a non-null address, so finding it null later proves that the decoder stored the
    // null.
    TNode *x = nullptr, *y = nullptr, *z = (TNode*)&d;
    ASSERT_EQ(tnode_ref(d.s, &x), 0);
    ASSERT_EQ(tnode_ref(d.s, &y), 0);
    ASSERT_EQ(tnode_ref(d.s, &z), 0);
    EXPECT_EQ(x, y);
    EXPECT_EQ(z, nullptr);
    EXPECT_EQ(x->value, 42);
    // Both pointers name one record, so the pass meets it twice but may free it only once.
    d.free_pass([&](QxdrStream* s) { return tnode_ref(s, &x) | tnode_ref(s, &y); });
    EXPECT_EQ(x, nullptr);
}

TEST(QxdrShared, GraphWithSharingAndCycle) {
    // a -> b -> a (cycle), a.other = c, b.other = c (shared), a points to itself via c.next.
    char name[] = "shared name";
    TNode a{1, nullptr, nullptr, name}, b{2, nullptr, nullptr, name}, c{3, nullptr, nullptr, nullptr};
    a.next = &b;
    b.next = &a;
    a.other = &c;
    b.other = &c;
    // A record that points to itself is met again while its own fields are being coded. The coding
    // ends only because the record has its id before its fields are entered.
    c.next = &c;
    Bytes bytes = qx_encode([&](QxdrStream* s) {
        TNode* p = &a;
        return tnode_ref(s, &p);
    });
    QxDecoder d(bytes);
    TNode* ra = nullptr;
    ASSERT_EQ(tnode_ref(d.s, &ra), 0);
    EXPECT_EQ(ra->value, 1);
    EXPECT_EQ(ra->next->value, 2);
    // When b's next is decoded, a is still being filled, so the id must already lead to a's final
    // address.
    EXPECT_EQ(ra->next->next, ra);
    EXPECT_EQ(ra->other, ra->next->other);
    EXPECT_EQ(ra->other->next, ra->other);
    EXPECT_STREQ(ra->name, "shared name");
    // Compares addresses, not text: a string used by two records is decoded once and shared.
    EXPECT_EQ(ra->name, ra->next->name);
    // The pass reaches a again through b, so it must recognise a record it has already met, or it
    // would never end.
    EXPECT_EQ(d.free_pass([&](QxdrStream* s) { return tnode_ref(s, &ra); }), 0);
    EXPECT_EQ(ra, nullptr);
}

TEST(QxdrShared, UnknownIdsAndPartialRecords) {
    // Unknown record id: -31, pointer untouched.
    QxDecoder d(B({1, 0, 0, 0, 9}));
    TNode* sentinel = (TNode*)&d;
    TNode* p = sentinel;
    EXPECT_EQ(tnode_ref(d.s, &p), QXDR_ERR_RECORD_ID);
    EXPECT_EQ(p, sentinel);
    // A record cut short after its first field: freed, pointer null.
    QxDecoder cut(B({0, 0, 0, 0, 5, 0, 0, 0, 0, 6}));
    p = sentinel;
    EXPECT_EQ(tnode_ref(cut.s, &p), QXDR_ERR_IO);
    EXPECT_EQ(p, nullptr);
    // A shared string id used where a record is expected is unknown (-31):
    // ids never let one kind of thing be read as another.
    char str[] = "hello";
    Bytes b = qx_encode([&](QxdrStream* s) {
        char* sp = str;
        int32_t v = 0;
        int r = qxdr_wrapstring(s, &sp);
        int32_t seen = 1;
        uint32_t id = 1;
        // The byte 1 and the number 1 imitate a reference to id 1, which here belongs to the
        // string written just before.
        return r | qxdr_bool(s, &seen) | qxdr_u_int(s, &id) | (v & 0);
    });
    QxDecoder t(b);
    char* sp = nullptr;
    ASSERT_EQ(qxdr_wrapstring(t.s, &sp), 0);
    p = nullptr;
    EXPECT_EQ(tnode_ref(t.s, &p), QXDR_ERR_RECORD_ID);
    t.free_pass([&](QxdrStream* s) { return qxdr_wrapstring(s, &sp); });
    // Unknown string id: -32.
    QxDecoder u(B({1, 0, 0, 0, 3}));
    EXPECT_EQ(qxdr_wrapstring(u.s, &sp), QXDR_ERR_STRING_ID);
}

namespace {
// Gives a typed coder the void pointer signature that the array coders call for each element. The
// element size passed beside it must match the type cast to here.
int int_elem(QxdrStream* s, void* v) { return qxdr_int(s, (int32_t*)v); }
int float_elem(QxdrStream* s, void* v) { return qxdr_float(s, (float*)v); }
}  // namespace

TEST(QxdrShared, ArraysAndVectors) {
    int32_t arr[3] = {1, 2, 3};
    Bytes b = qx_encode([&](QxdrStream* s) {
        void* p = arr;
        uint32_t n = 3;
        // The fourth argument is the largest count allowed, and 0 means no limit.
        return qxdr_shared_array(s, &p, &n, 0, sizeof(int32_t), int_elem) |
               qxdr_shared_array(s, &p, &n, 0, sizeof(int32_t), int_elem);
    });
    // The first meeting writes flag 0, the count and the elements. The second writes only flag 1
    // and the id, without the count.
    EXPECT_EQ(hex(b), hex(B({0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 1, 0, 0, 0, 1})));
    {
        QxDecoder d(b);
        void *x = nullptr, *y = nullptr;
        uint32_t nx = 0, ny = 0;
        ASSERT_EQ(qxdr_shared_array(d.s, &x, &nx, 0, sizeof(int32_t), int_elem), 0);
        ASSERT_EQ(qxdr_shared_array(d.s, &y, &ny, 0, sizeof(int32_t), int_elem), 0);
        EXPECT_EQ(x, y);
        // The second reference carries no count on the wire, so this 3 comes from what the stream
        // remembered under the id.
        EXPECT_EQ(ny, 3u);
        EXPECT_EQ(((int32_t*)x)[2], 3);
        // Above a maximum: -3.  With another element size: unknown (-30).
        d.free_pass([&](QxdrStream* s) { return qxdr_shared_array(s, &x, &nx, 0, 4, int_elem); });
    }
    {
        QxDecoder d(b);
        void* x = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(qxdr_shared_array(d.s, &x, &n, 2, sizeof(int32_t), int_elem), QXDR_ERR_BOUND);
    }
    // Encode: a second meeting with another count is -30; above max -3.
    qx_encode([&](QxdrStream* s) {
        void* p = arr;
        uint32_t n = 3, m = 2;
        EXPECT_EQ(qxdr_shared_array(s, &p, &n, 0, 4, int_elem), 0);
        // The address is already known with 3 elements. A reference by id could not tell the
        // reader about a count of 2, so the mismatch is an error.
        return qxdr_shared_array(s, &p, &m, 0, 4, int_elem);
    }, QXDR_ERR_ARRAY);
    qx_encode([&](QxdrStream* s) {
        void* p = arr;
        uint32_t n = 3;
        return qxdr_shared_array(s, &p, &n, 2, 4, int_elem);
    }, QXDR_ERR_BOUND);
    // Unknown array id: -30.
    QxDecoder u(B({1, 0, 0, 0, 4}));
    void* x = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(qxdr_shared_array(u.s, &x, &n, 0, 4, int_elem), QXDR_ERR_ARRAY);
    // A count the file cannot hold is refused before allocating.
    QxDecoder big(B({0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0}));
    EXPECT_NE(qxdr_shared_array(big.s, &x, &n, 0, 4, int_elem), 0);
    EXPECT_EQ(x, nullptr);

    // Matrix vector: count 6 then the floats; a wrong count is -30.
    float m[6] = {1, 0, 0, 1, 0, 0};
    Bytes vb = qx_encode([&](QxdrStream* s) { return qxdr_vector(s, m, 6, sizeof(float), float_elem); });
    // A vector has no flag or id: four bytes of count and six floats of four bytes make 28.
    EXPECT_EQ(vb.size(), 28u);
    EXPECT_EQ(hex(Bytes(vb.begin(), vb.begin() + 8)), hex(B({0, 0, 0, 6, 0x3F, 0x80, 0, 0})));
    QxDecoder vd(vb);
    float m5[5];
    // The caller's array has a fixed size, so the count in the data must equal it exactly. Six
    // floats would overrun these five.
    EXPECT_EQ(qxdr_vector(vd.s, m5, 5, sizeof(float), float_elem), QXDR_ERR_ARRAY);
}

TEST(QxdrStrings, PlainAndPacked) {
    Bytes abc = qx_encode([](QxdrStream* s) {
        char buf[8] = "abc";
        return qxdr_plain_string(s, buf, 8);
    });
    // Flag 0 marks raw text, then come the length and the characters. The terminator is not
    // written.
    EXPECT_EQ(hex(abc), hex(B({0, 0, 0, 0, 3, 'a', 'b', 'c'})));
    // 32 bytes raw, 33 packed.
    std::string s32(32, 'q'), e33(33, 'e');
    Bytes raw = qx_encode([&](QxdrStream* s) { return qxdr_plain_string(s, s32.data(), 64); });
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw.size(), 5u + 32);
    Bytes packed = qx_encode([&](QxdrStream* s) { return qxdr_plain_string(s, e33.data(), 64); });
    // Flag 1 marks packed text, then come the length 33 and the nibble count 33. Each 'e' is the
    // nibble 2, so 32 of them fill sixteen bytes 0x22, and the last sits in the high half of 0x20.
    Bytes want = B({1, 0, 0, 0, 0x21, 0, 0, 0, 0x21});
    for (int i = 0; i < 16; ++i) want.push_back(0x22);
    want.push_back(0x20);
    EXPECT_EQ(hex(packed), hex(want));
    QxDecoder d(packed);
    char back[64];
    ASSERT_EQ(qxdr_plain_string(d.s, back, 64), 0);
    EXPECT_EQ(back, e33);

    // Nibbles: "tea" 3 2 7; "T" 0 5 4.
    unsigned char nb[8];
    EXPECT_EQ(util_pack_nibbles("tea", 3, nb), 3u);
    EXPECT_EQ(nb[0], 0x32);
    EXPECT_EQ(nb[1] >> 4, 7);
    // A character outside the table costs three nibbles: a 0, then the two halves of its code. 'T'
    // is 0x54, hence 0 5 4.
    EXPECT_EQ(util_pack_nibbles("T", 1, nb), 3u);
    EXPECT_EQ(nb[0], 0x05);
    EXPECT_EQ(nb[1] >> 4, 4);

    // 5000 bytes: chunks of 4096 and 904 characters.
    std::string big;
    for (int i = 0; i < 5000; ++i) big += "the Quick fox!"[i % 14];
    Bytes bb = qx_encode([&](QxdrStream* s) {
        char* p = big.data();
        return qxdr_wrapstring(s, &p);
    });
    // Skips the sharing flag, the packing flag and the four-byte length, which is written once for
    // the whole string.
    size_t pos = 1 + 1 + 4;
    uint32_t n1 = kv_load_be32(&bb[pos]);
    // Room for the worst case: 4096 characters at three nibbles each need 6144 bytes.
    unsigned char tmp[8192];
    EXPECT_EQ(n1, util_pack_nibbles(big.data(), 4096, tmp));
    // Each chunk is its nibble count followed by the nibbles. An odd count is rounded up, so the
    // next chunk starts on a whole byte.
    pos += 4 + (n1 + 1) / 2;
    uint32_t n2 = kv_load_be32(&bb[pos]);
    EXPECT_EQ(n2, util_pack_nibbles(big.data() + 4096, 904, tmp));
    EXPECT_EQ(pos + 4 + (n2 + 1) / 2, bb.size());
    QxDecoder bd(bb);
    char* got = nullptr;
    ASSERT_EQ(qxdr_wrapstring(bd.s, &got), 0);
    EXPECT_EQ(std::string(got), big);
    bd.free_pass([&](QxdrStream* s) { return qxdr_wrapstring(s, &got); });
    EXPECT_EQ(got, nullptr);
}

TEST(QxdrStrings, BoundsAndDamagedChunks) {
    // A length equal to the bound is -3; a bound of 64 admits 63 bytes.
    std::string s63(63, 'x'), s64(64, 'x');
    Bytes ok = qx_encode([&](QxdrStream* s) { return qxdr_plain_string(s, s63.data(), 64); });
    // Written with a bound of 65, so the text of 64 gets out and the refusal below comes from the
    // reader. The last byte of the bound is kept for the terminator.
    Bytes over = qx_encode([&](QxdrStream* s) { return qxdr_plain_string(s, s64.data(), 65); });
    char buf[64];
    QxDecoder a(ok), b(over);
    EXPECT_EQ(qxdr_plain_string(a.s, buf, 64), 0);
    EXPECT_EQ(qxdr_plain_string(b.s, buf, 64), QXDR_ERR_BOUND);
    qx_encode([&](QxdrStream* s) { return qxdr_plain_string(s, s64.data(), 64); }, QXDR_ERR_BOUND);
    char* sp = s64.data();
    qx_encode([&](QxdrStream* s) { return qxdr_shared_string(s, &sp, 64); }, QXDR_ERR_BOUND);

    // A packed chunk announcing more nibbles than the chunk buffer: -1.
    QxDecoder c(B({0, 1, 0, 0, 0, 40, 0, 0, 0x40, 0x01}));
    char* out = nullptr;
    EXPECT_EQ(qxdr_wrapstring(c.s, &out), QXDR_ERR_IO);
    EXPECT_EQ(out, nullptr);
    // A chunk whose characters exceed the declared length: -1.
    QxDecoder e(B({0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0x22, 0x22}));
    EXPECT_EQ(qxdr_wrapstring(e.s, &out), QXDR_ERR_IO);
    // A chunk of no nibbles cannot make progress: -1.
    QxDecoder z(B({0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(qxdr_wrapstring(z.s, &out), QXDR_ERR_IO);
    // Decoding a plain string needs a bound.
    QxDecoder nb(ok);
    // Unlike the array maximum, a bound of 0 does not mean unlimited here, as the reader would not
    // know how much room buf has.
    EXPECT_EQ(qxdr_plain_string(nb.s, buf, 0), QXDR_ERR_BOUND);
}

namespace {
int arm_a(QxdrStream* s, void* b) { return qxdr_int(s, (int32_t*)b); }
int arm_b(QxdrStream* s, void* b) { return qxdr_short(s, (int16_t*)b); }
// Stores the negated byte, so that a result of -5 from the byte 5 shows that the default arm ran.
int arm_default(QxdrStream* s, void* b) {
    uint8_t c = 0;
    int r = qxdr_u_char(s, &c);
    *(int32_t*)b = -c;
    return r;
}
}  // namespace

TEST(QxdrUnion, ArmsDefaultAndMissing) {
    const QxdrUnionArm arms[] = {{1, arm_a}, {2, arm_b}};
    // Holds two unions: tag 1 with the four-byte body 9, then tag 7, which no arm lists, with the
    // single byte 5.
    QxDecoder d(B({0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 7, 5}));
    uint32_t tag = 0;
    int32_t body = 0;
    EXPECT_EQ(qxdr_union(d.s, &tag, &body, 2, arms, nullptr), 0);
    EXPECT_EQ(body, 9);
    EXPECT_EQ(qxdr_union(d.s, &tag, &body, 2, arms, arm_default), 0);
    EXPECT_EQ(tag, 7u);
    EXPECT_EQ(body, -5);
    QxDecoder m(B({0, 0, 0, 3}));
    EXPECT_EQ(qxdr_union(m.s, &tag, &body, 2, arms, nullptr), QXDR_ERR_NO_CODER);
}

TEST(QxdrSupport, TypeGateReportingAbortAndPositions) {
    dbg_trace_on();   // the damage lines are traces, off by default
    QxDecoder d(B({0, 0, 0, 5, 0, 0, 0, 6}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(qxdr_type_code(d.s, 5), 0);
    EXPECT_EQ(qxdr_type_code(d.s, 5), QXDR_ERR_TYPE);
    // The status is handed back unchanged, so a caller can report and return in one expression.
    EXPECT_EQ(qxdr_report(-31, "scene_qxdr", 120), -31);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("qxdr type-missmatch expected (5) got (6)"), std::string::npos);
    EXPECT_NE(err.find("qxdr error (status = -31) in scene_qxdr at line 120"), std::string::npos);
    // Tracing off: no line.
    dbg_trace_off();
    testing::internal::CaptureStderr();
    qxdr_report(-1, "x", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    dbg_trace_on();

    // The abort hook stops a transfer when enabled.
    static int polls;
    polls = 0;
    // A hook returns 1 to go on and 0 to stop. This one lets the first poll pass and stops at the
    // second.
    qxdr_set_abort_hook([](FILE*) { return ++polls < 2 ? 1 : 0; });
    EXPECT_NE(qxdr_get_abort_hook(), nullptr);
    QxDecoder h(B({0, 0, 0, 1, 0, 0, 0, 2}));
    int32_t v;
    EXPECT_EQ(qxdr_int(h.s, &v), 0);      // hook set but not enabled
    qxdr_enable_abort_hook(1);
    EXPECT_EQ(qxdr_int(h.s, &v), 0);
    EXPECT_EQ(qxdr_int(h.s, &v), QXDR_ERR_IO);
    // The hook belongs to no single stream, so it is switched off and removed lest it act on later
    // tests.
    qxdr_enable_abort_hook(0);
    qxdr_set_abort_hook(nullptr);
    EXPECT_EQ(qxdr_poll_abort(nullptr), 1);

    // Positions and back-patching.
    FILE* f = tmpfile();
    QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
    int32_t size = 0, body = 77;
    long at = qxdr_getpos(s);
    // Holds the place of a size that is known only after the body is written.
    qxdr_int(s, &size);
    qxdr_int(s, &body);
    long end = qxdr_getpos(s);
    EXPECT_EQ(qxdr_setpos(s, at), 0);
    size = 4;
    qxdr_int(s, &size);
    // Goes back to the end, so that anything written next would follow the body instead of
    // overwriting it.
    EXPECT_EQ(qxdr_setpos(s, end), 0);
    qxdr_destroy(s);
    rewind(f);
    unsigned char buf[8];
    ASSERT_EQ(fread(buf, 1, 8, f), 8u);
    EXPECT_EQ(buf[3], 4);
    EXPECT_EQ(buf[7], 77);
    fclose(f);
    EXPECT_EQ(qxdr_errno_text(), nullptr);
}

TEST(QxdrSupport, WriteFailureKeepsErrno) {
    FILE* full = fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full";
    // Without a buffer the write fails inside qxdr_int itself. With one, the error would show only
    // at a later flush.
    setvbuf(full, nullptr, _IONBF, 0);
    QxdrStream* s = qxdr_create(QXDR_ENCODE, full);
    int32_t v = 1;
    EXPECT_EQ(qxdr_int(s, &v), QXDR_ERR_IO);
    EXPECT_STREQ(qxdr_errno_text(), "No space left on device");
    qxdr_destroy(s);
    fclose(full);
}

// Every prefix of a valid file and every single-byte change decode to a
// result or an error, never a crash or a leak (the sanitizers check).
TEST(QxdrDamage, TruncatedAndBitFlippedGraphs) {
    char name[] = "a name long enough to be packed by the writer";
    TNode a{1, nullptr, nullptr, name}, b{2, nullptr, nullptr, nullptr}, c{3, nullptr, nullptr, name};
    a.next = &b;
    b.next = &c;
    c.next = &a;
    a.other = &c;
    b.other = &b;
    Bytes good = qx_encode([&](QxdrStream* s) {
        TNode* p = &a;
        return tnode_ref(s, &p);
    });
    for (size_t len = 0; len < good.size(); ++len) {
        // Every proper prefix, the empty one included, lacks some part of the graph, so none may
        // succeed.
        QxDecoder d(Bytes(good.begin(), good.begin() + (long)len));
        TNode* p = nullptr;
        EXPECT_NE(tnode_ref(d.s, &p), 0) << len;
        EXPECT_EQ(p, nullptr) << len;
    }
    for (size_t i = 0; i < good.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes bad = good;
            bad[i] ^= (uint8_t)(1 << bit);
            QxDecoder d(bad);
            TNode* p = nullptr;
            // Some flips only change a value and still decode, so both outcomes are allowed.
            // Success needs a free pass, while a failure must already have released everything.
            // Either way p ends null.
            if (tnode_ref(d.s, &p) == 0) d.free_pass([&](QxdrStream* s) { return tnode_ref(s, &p); });
            EXPECT_EQ(p, nullptr);
        }
    }
}

TEST(QxdrDamage, OutOfMemoryWhileDecoding) {
    char name[] = "name";
    TNode a{1, nullptr, nullptr, name}, b{2, nullptr, nullptr, name};
    a.next = &b;
    Bytes good = qx_encode([&](QxdrStream* s) {
        TNode* p = &a;
        return tnode_ref(s, &p);
    });
    // Fail each allocation in turn: every failure unwinds cleanly.
    for (long k = 1; k < 12; ++k) {
        QxDecoder d(good);
        TNode* p = nullptr;
        // Armed after the decoder is built, so that only allocations made by the decode are
        // counted.
        glx_MemFailAfter(k);
        int r = tnode_ref(d.s, &p);
        // Switched off before the free pass and the checks, so that no later allocation is made to
        // fail.
        glx_MemFailAfter(0);
        // Once k exceeds the number of allocations the decode makes, nothing fails and the graph
        // has to be freed normally.
        if (r == 0) d.free_pass([&](QxdrStream* s) { return tnode_ref(s, &p); });
        else EXPECT_EQ(r, QXDR_ERR_NOMEM) << k;
        EXPECT_EQ(p, nullptr);
    }
}
