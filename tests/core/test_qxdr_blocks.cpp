// The serialiser's fast roads give the same bytes and the same results as
// coding one value at a time: word arrays in blocks, packed text by whole
// bytes, and the id tables under many records and reused addresses.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "core/dbg.h"
#include "core/qxdr.h"
#include "core/qxdr_internal.h"
#include "qxdr_fixture.h"

namespace {

// The packed-text decoder, one nibble at a time, as the wire form defines it.
std::string unpack_reference(const unsigned char* b, uint32_t nibbles) {
    static const char chars[] = " etnroaisdlhcfp";
    auto nib = [&](uint32_t i) { return (b[i >> 1] >> ((i & 1) ? 0 : 4)) & 15; };
    std::string out;
    for (uint32_t i = 0; i < nibbles;) {
        unsigned v = nib(i++);
        if (v) {
            out += chars[v - 1];
        } else {
            if (i + 2 > nibbles) break;
            out += (char)(nib(i) << 4 | nib(i + 1));
            i += 2;
        }
    }
    return out;
}

TEST(QxdrBlocks, PackedTextMatchesTheNibbleByNibbleDecoder) {
    std::mt19937 rng(20261214);
    const std::string alphabet = " etnroaisdlhcfpETAXYZ0123456789.,;\xe9\x01";
    for (int round = 0; round < 3000; ++round) {
        size_t len = rng() % 200;
        if (round % 100 == 0) len = 4090 + rng() % 7;   // about one whole chunk
        std::string text;
        for (size_t i = 0; i < len; ++i) text += alphabet[rng() % alphabet.size()];
        // The buffer is exactly as big as qxdr.h asks (the sanitizer sees a
        // write past it), and each cut is unpacked from exactly its bytes.
        std::vector<unsigned char> packed(len * 3 / 2 + 1);
        uint32_t n = util_pack_nibbles(text.data(), text.size(), packed.data());
        // Whole, and cut at every odd place (a literal cut short is dropped).
        for (uint32_t cut : {n, n ? n - 1 : 0, n / 2, n ? n - 2 + (n & 1) : 0}) {
            if (cut > n) continue;
            std::string want = unpack_reference(packed.data(), cut);
            std::vector<char> got(want.size() + 1, 'x');
            std::vector<unsigned char> exact(packed.begin(), packed.begin() + (cut + 1) / 2);
            long k = util_unpack_nibbles(exact.data(), cut, got.data(), got.size());
            ASSERT_EQ(k, (long)want.size()) << "round " << round << " cut " << cut;
            EXPECT_EQ(std::string(got.data(), (size_t)k), want);
            EXPECT_EQ(got[(size_t)k], 0);
            if (cut == n) {
                EXPECT_EQ(want, text);
            }
            // One byte short of room is refused, never written past.
            if (!want.empty()) {
                std::vector<char> small(want.size() - 1 + 1, 'x');
                EXPECT_EQ(util_unpack_nibbles(exact.data(), cut, small.data(), want.size() - 1), -1);
            }
        }
    }
}

// Buffers no packer writes (literals of table characters, literals whose
// nibbles are zero, zero nibbles at the end): every byte value at every
// place of random buffers of every length up to 40 bytes, with odd and
// even nibble counts, unpacks as the nibble-by-nibble decoder says into
// exactly the room it needs.
TEST(QxdrBlocks, EveryPackedByteAnywhereUnpacksAsTheNibbleDecoderSays) {
    std::mt19937 rng(4242);
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (uint32_t len = 1; len <= 40; ++len) {
            std::vector<unsigned char> b(len);
            for (auto& c : b) {
                c = (unsigned char)rng();
                if (rng() % 2) c |= 0x11;   // long runs of table characters too
            }
            b[rng() % len] = (unsigned char)byte;
            for (uint32_t nibbles : {2 * len, 2 * len - 1}) {
                std::string want = unpack_reference(b.data(), nibbles);
                std::vector<char> got(want.size() + 1, 'x');
                long k = util_unpack_nibbles(b.data(), nibbles, got.data(), want.size());
                ASSERT_EQ(k, (long)want.size()) << "byte " << byte << " length " << len;
                ASSERT_EQ(std::string(got.data(), want.size()), want) << "byte " << byte << " length " << len;
            }
        }
    }
}

// Codes an array one element at a time through a coder the block road does
// not know, so the bytes can be compared.
int int_one_by_one(QxdrStream* s, void* v) { return qxdr_int(s, (int32_t*)v); }
int float_one_by_one(QxdrStream* s, void* v) { return qxdr_float(s, (float*)v); }

TEST(QxdrBlocks, WordArraysGiveTheBytesOfOneValueAtATime) {
    dbg_trace_off();
    std::mt19937 rng(7);
    for (uint32_t n : {0u, 1u, 3u, 2047u, 2048u, 2049u, 10000u}) {
        std::vector<int32_t> ints(n);
        std::vector<float> floats(n);
        for (uint32_t i = 0; i < n; ++i) {
            ints[i] = (int32_t)rng();
            floats[i] = (float)(int32_t)rng() / 7.0f;
        }
        auto both = [&](QxdrCoder ic, QxdrCoder fc) {
            return qx_encode([&](QxdrStream* s) {
                void* p = ints.data();
                uint32_t count = n;
                int r = qxdr_shared_array(s, &p, &count, 0, 4, ic);
                return r ? r : qxdr_vector(s, floats.data(), n, 4, fc);
            });
        };
        Bytes fast = both((QxdrCoder)qxdr_int, (QxdrCoder)qxdr_float);
        Bytes slow = both(int_one_by_one, float_one_by_one);
        ASSERT_EQ(fast, slow) << n;

        QxDecoder d(fast);
        void* p = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(qxdr_shared_array(d.s, &p, &count, 0, 4, (QxdrCoder)qxdr_int), 0);
        std::vector<float> back(n);
        ASSERT_EQ(qxdr_vector(d.s, back.data(), n, 4, (QxdrCoder)qxdr_float), 0);
        ASSERT_EQ(count, n);
        EXPECT_TRUE(n == 0 || std::memcmp(p, ints.data(), n * 4) == 0);
        EXPECT_TRUE(n == 0 || std::memcmp(back.data(), floats.data(), n * 4) == 0);
        EXPECT_EQ(d.s->count, fast.size());
        d.free_pass([&](QxdrStream* s) { return qxdr_shared_array(s, &p, &count, 0, 4, (QxdrCoder)qxdr_int); });
        EXPECT_EQ(p, nullptr);

        // Cut anywhere inside the elements: an error, nothing left behind.
        if (n >= 3) {
            Bytes cut(fast.begin(), fast.begin() + (long)(fast.size() / 3));
            QxDecoder c(cut);
            void* q = nullptr;
            uint32_t k = 0;
            EXPECT_NE(qxdr_shared_array(c.s, &q, &k, 0, 4, (QxdrCoder)qxdr_int), 0);
            EXPECT_EQ(q, nullptr);
        }
    }
}

// Every road of the byte-order swap gives what swapping one word at a time
// gives, for every length around the step sizes, at every alignment of
// either side, and in place.
TEST(QxdrBlocks, EverySwapRoadSwapsEveryWordAtAnyAlignment) {
    std::mt19937 rng(11);
    std::vector<unsigned char> src(4 * 80 + 8), want(4 * 80 + 8), got(4 * 80 + 8);
    for (auto& b : src) b = (unsigned char)rng();
    for (size_t n = 0; n <= 70; ++n)
        for (size_t from_off : {0, 1, 3})
            for (size_t to_off : {0, 2})
                for (int road : {0, 1, 2, 3}) {
                    const unsigned char* from = src.data() + from_off;
                    for (size_t i = 0; i < n; ++i)
                        for (int k = 0; k < 4; ++k) want[i * 4 + k] = from[i * 4 + 3 - k];
                    std::fill(got.begin(), got.end(), 0xEE);
                    qxdr_swap_words_by(road, (uint32_t*)(got.data() + to_off), (const uint32_t*)from, n);
                    ASSERT_EQ(0, std::memcmp(got.data() + to_off, want.data(), n * 4))
                        << "road " << road << " n " << n << " offsets " << from_off << "/" << to_off;
                    EXPECT_EQ(got[to_off + n * 4], 0xEE) << "wrote past the end, road " << road;
                    std::vector<unsigned char> in_place(src.begin(), src.end());
                    qxdr_swap_words_by(road, (uint32_t*)(in_place.data() + from_off),
                                       (const uint32_t*)(in_place.data() + from_off), n);
                    ASSERT_EQ(0, std::memcmp(in_place.data() + from_off, want.data(), n * 4)) << "in place, road " << road;
                }
}

// Word arrays after a value of any length start anywhere in the stdio
// buffer and run across its end: the bytes are those of one value at a
// time, and they read back.
TEST(QxdrBlocks, WordArraysAtAnyPlaceInTheBufferCodeAsOneValueAtATime) {
    dbg_trace_off();
    std::mt19937 rng(13);
    for (uint32_t lead : {1u, 2u, 3u, 4u, 4093u, 8191u})
        for (uint32_t n : {5u, 1023u, 3000u}) {
            std::vector<int32_t> ints(n);
            for (auto& v : ints) v = (int32_t)rng();
            std::vector<char> pad(lead, 'x');
            auto encode = [&](QxdrCoder ic) {
                return qx_encode([&](QxdrStream* s) {
                    for (char& c : pad)
                        if (int r = qxdr_char(s, &c)) return r;
                    return qxdr_vector(s, ints.data(), n, 4, ic);
                });
            };
            Bytes fast = encode((QxdrCoder)qxdr_int);
            ASSERT_EQ(fast, encode(int_one_by_one)) << lead << " " << n;
            QxDecoder d(fast);
            for (uint32_t k = 0; k < lead; ++k) {
                char c = 0;
                ASSERT_EQ(qxdr_char(d.s, &c), 0);
                ASSERT_EQ(c, 'x');
            }
            std::vector<int32_t> back(n);
            ASSERT_EQ(qxdr_vector(d.s, back.data(), n, 4, (QxdrCoder)qxdr_int), 0);
            EXPECT_EQ(back, ints) << lead << " " << n;
        }
}

struct Cell {
    int32_t v;
    Cell* other;
};
int code_cell(QxdrStream* s, void* p) {
    Cell* c = (Cell*)p;
    int r = qxdr_int(s, &c->v);
    return r ? r : qxdr_reference(s, (void**)&c->other, sizeof(Cell), code_cell);
}

// Thousands of records, each pointing at an earlier one: every
// back-reference resolves through the grown tables to the right record.
TEST(QxdrBlocks, ManyRecordsAndBackReferencesSurviveTableGrowth) {
    dbg_trace_off();
    constexpr int kN = 20000;
    std::vector<Cell> cells(kN);
    std::mt19937 rng(99);
    for (int i = 0; i < kN; ++i) cells[i] = Cell{i, i ? &cells[rng() % i] : nullptr};
    Bytes bytes = qx_encode([&](QxdrStream* s) {
        for (int i = 0; i < kN; ++i) {
            void* p = &cells[i];
            int r = qxdr_reference(s, &p, sizeof(Cell), code_cell);
            if (r) return r;
        }
        return 0;
    });
    QxDecoder d(bytes);
    std::vector<Cell*> got(kN);
    for (int i = 0; i < kN; ++i) ASSERT_EQ(qxdr_reference(d.s, (void**)&got[i], sizeof(Cell), code_cell), 0);
    for (int i = 0; i < kN; ++i) {
        ASSERT_EQ(got[i]->v, i);
        if (i) {
            EXPECT_EQ(got[i]->other->v, cells[i].other->v);
        }
    }
    d.free_pass([&](QxdrStream* s) {
        for (Cell*& c : got) qxdr_reference(s, (void**)&c, sizeof(Cell), code_cell);
        return 0;
    });
}

// A freed address that comes back for a new record is a new record: the
// earlier id still names the earlier (freed) entry.
TEST(QxdrBlocks, ReusedAddressGetsANewEntry) {
    FILE* f = tmpfile();
    QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
    int a = 0;
    ASSERT_EQ(qxdr_register_object(s, &a, 0), 0);
    ASSERT_EQ(qxdr_mark_freed(s, &a), 0);
    ASSERT_EQ(qxdr_register_object(s, &a, 5), 0);
    void* p = &a;
    uint32_t id = 0, count = 0;
    ASSERT_EQ(qxdr_lookup_id(s, &p, &id, &count), 0);
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(qxdr_is_freed(s, &a), 0);
    qxdr_destroy(s);
    fclose(f);
}

// A stream starts from the tables a finished stream of the thread left
// behind: it must know none of that stream's ids or addresses, whatever
// their sizes (a small stream after a big one, a big one after a small).
TEST(QxdrBlocks, AStreamKnowsNothingOfTheStreamsBeforeIt) {
    dbg_trace_off();
    for (int big : {20000, 10, 70000, 3, 300000, 5}) {
        std::vector<Cell> cells(big);
        for (int i = 0; i < big; ++i) cells[i] = Cell{i, i ? &cells[i - 1] : nullptr};
        Bytes bytes = qx_encode([&](QxdrStream* s) {
            for (int i = 0; i < big; ++i) {
                void* p = &cells[i];
                if (int r = qxdr_reference(s, &p, sizeof(Cell), code_cell)) return r;
            }
            return 0;
        });
        // Every record went out in full: its flag, value and reference.
        EXPECT_EQ(bytes.size(), (size_t)big * 10) << big;
        // A new encode stream writes the same records in full again.
        Bytes again = qx_encode([&](QxdrStream* s) {
            void* p = &cells[0];
            return qxdr_reference(s, &p, sizeof(Cell), code_cell);
        });
        EXPECT_EQ(again, (Bytes{0, 0, 0, 0, 0, 1, 0, 0, 0, 0})) << big;
        // A new decode stream knows no id: a back-reference to one fails.
        for (uint32_t id : {1u, 2u, (uint32_t)big}) {
            QxDecoder d(Bytes{1, (uint8_t)(id >> 24), (uint8_t)(id >> 16), (uint8_t)(id >> 8), (uint8_t)id});
            Cell* c = nullptr;
            EXPECT_EQ(qxdr_reference(d.s, (void**)&c, sizeof(Cell), code_cell), QXDR_ERR_RECORD_ID) << big;
            EXPECT_EQ(c, nullptr);
            void* p = &cells[0];
            EXPECT_EQ(qxdr_is_freed(d.s, p), 0);
        }
    }
    // A thread's kept tables go when the thread ends (the leak checker
    // would see them otherwise).
    std::thread worker([] {
        std::vector<Cell> cells(5000);
        Bytes bytes = qx_encode([&](QxdrStream* s) {
            for (Cell& c : cells) {
                void* p = &c;
                if (int r = qxdr_reference(s, &p, sizeof(Cell), code_cell)) return r;
            }
            return 0;
        });
        EXPECT_EQ(bytes.size(), cells.size() * 10);
    });
    worker.join();
}

// A free pass finds the newest entry of an address whose memory came back
// for a later thing, whether the later entry replaced the earlier one when
// the table grew or when the waiting entries went in.
TEST(QxdrBlocks, AFreePassFindsTheNewestEntryOfAReusedAddress) {
    for (int others : {0, 300}) {
        FILE* f = tmpfile();
        QxdrStream* s = qxdr_create(QXDR_DECODE, f);
        int a = 0;
        std::vector<int> filler(others);
        ASSERT_EQ(qxdr_register_object(s, &a, 0), 0);
        ASSERT_EQ(qxdr_register_object(s, &a, 7), 0);
        for (int& x : filler) ASSERT_EQ(qxdr_register_object(s, &x, 0), 0);
        s->dir = QXDR_FREE;
        EXPECT_EQ(qxdr_is_freed(s, &a), 0);
        ASSERT_EQ(qxdr_mark_freed(s, &a), 0);
        if (others) {
            EXPECT_EQ(qxdr_is_freed(s, &filler[0]), 0);
        }
        EXPECT_EQ(qxdr_is_freed(s, &a), 1);
        // The mark went to the newer entry (id 2); id 1 is as it was.
        std::vector<std::pair<uint32_t, int>> seen;
        qxdr_walk_entries(s, [](IdEntry* e, void* user) {
            auto* v = (std::vector<std::pair<uint32_t, int>>*)user;
            if (e->id <= 2) v->push_back({e->id, e->freed});
            return 0;
        }, &seen);
        EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, int>>{{2, 1}, {1, 0}})) << others;
        qxdr_destroy(s);
        fclose(f);
    }
}

// An address looked up while its newest entry still waits to go into the
// address table (or while an older one is there and the newer waits) gives
// the newest entry, in every direction that codes.
TEST(QxdrBlocks, ALookupFindsTheNewestEntryWhetherWaitingOrEntered) {
    for (int32_t dir : {QXDR_ENCODE, QXDR_DECODE})
        for (int others : {0, 5, 127, 300}) {
            FILE* f = tmpfile();
            QxdrStream* s = qxdr_create(dir, f);
            int a = 0;
            std::vector<int> filler(others);
            ASSERT_EQ(qxdr_register_object(s, &a, 3), 0);
            for (int& x : filler) ASSERT_EQ(qxdr_register_object(s, &x, 0), 0);
            ASSERT_EQ(qxdr_register_object(s, &a, 7), 0);
            int b = 0;
            ASSERT_EQ(qxdr_register_object(s, &b, 9), 0);
            // By address (as an encode looks up): the newer entry.
            s->dir = QXDR_ENCODE;
            void* p = &a;
            uint32_t id = 0, count = 0;
            ASSERT_EQ(qxdr_lookup_id(s, &p, &id, &count), 0) << dir << " " << others;
            EXPECT_EQ(id, (uint32_t)others + 2);
            EXPECT_EQ(count, 7u);
            if (others) {
                p = &filler[0];
                ASSERT_EQ(qxdr_lookup_id(s, &p, &id, &count), 0);
                EXPECT_EQ(id, 2u);
            }
            p = &b;
            ASSERT_EQ(qxdr_lookup_id(s, &p, &id, &count), 0);
            EXPECT_EQ(count, 9u);
            int c = 0;
            p = &c;
            EXPECT_NE(qxdr_lookup_id(s, &p, &id, &count), 0);
            // By id: both entries of a.
            s->dir = QXDR_DECODE;
            for (uint32_t want : {1u, (uint32_t)others + 2}) {
                void* got = nullptr;
                id = want;
                ASSERT_EQ(qxdr_lookup_id(s, &got, &id, &count), 0);
                EXPECT_EQ(got, (void*)&a);
                EXPECT_EQ(count, want == 1 ? 3u : 7u);
            }
            qxdr_destroy(s);
            fclose(f);
        }
}

// A decode's records go into the address table only when something first
// looks one up by address.  Whatever comes first (a free pass in the order
// of decoding or against it, a lookup during the decode, a free pass that
// stops half-way and lets the decode go on into memory it gave back), every
// address gives its newest entry, back-references give the right records,
// and each record is freed once (the sanitizers see double frees and leaks).
TEST(QxdrBlocks, ADecodesOwnRecordsAreFoundHoweverTheyAreLookedUp) {
    dbg_trace_off();
    constexpr int kFirst = 600, kLater = 400;
    // The first records stand alone; the later ones point back at the last
    // of the first (a back-reference by id).
    std::vector<Cell> cells(kFirst + kLater);
    for (int i = 0; i < kFirst + kLater; ++i) cells[i] = Cell{i, i >= kFirst ? &cells[kFirst - 1] : nullptr};
    Bytes bytes = qx_encode([&](QxdrStream* s) {
        for (Cell& c : cells) {
            void* p = &c;
            if (int r = qxdr_reference(s, &p, sizeof(Cell), code_cell)) return r;
        }
        return 0;
    });
    enum Road { kInOrder, kReversed, kLookupMidway, kFreeHalfThenGoOn };
    for (Road road : {kInOrder, kReversed, kLookupMidway, kFreeHalfThenGoOn}) {
        QxDecoder d(bytes);
        std::vector<Cell*> got(kFirst + kLater, nullptr);
        auto decode = [&](int from, int to) {
            for (int i = from; i < to; ++i) ASSERT_EQ(qxdr_reference(d.s, (void**)&got[i], sizeof(Cell), code_cell), 0);
        };
        auto free_range = [&](int from, int to, bool reversed) {
            d.free_pass([&](QxdrStream* s) {
                for (int k = 0; k < to - from; ++k) {
                    int i = reversed ? to - 1 - k : from + k;
                    EXPECT_EQ(qxdr_reference(s, (void**)&got[i], sizeof(Cell), code_cell), 0);
                }
                return 0;
            });
        };
        decode(0, kFirst);
        int freed_first = 0;
        if (road == kLookupMidway) {
            EXPECT_EQ(qxdr_is_freed(d.s, got[kFirst / 2]), 0);
            IdEntry* e = qxdr_entry_of(d.s, got[kFirst / 2]);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->id, (uint32_t)kFirst / 2 + 1);
        } else if (road == kFreeHalfThenGoOn) {
            // Their memory comes back from malloc for the later records.
            free_range(0, kFirst / 2, false);
            freed_first = kFirst / 2;
        }
        decode(kFirst, kFirst + kLater);
        for (int i = freed_first; i < kFirst + kLater; ++i) {
            ASSERT_NE(got[i], nullptr);
            EXPECT_EQ(got[i]->v, i);
            EXPECT_EQ(got[i]->other, i >= kFirst ? got[kFirst - 1] : nullptr) << road << " " << i;
            // A lookup by address enters the records: the free passes of the
            // first two roads go without.
            if (road == kInOrder || road == kReversed) continue;
            IdEntry* e = qxdr_entry_of(d.s, got[i]);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->id, (uint32_t)i + 1) << road << " " << i;
            EXPECT_EQ(e->freed, 0);
        }
        free_range(freed_first, kFirst + kLater, road == kReversed);
        // Each pointer the pass went through is cleared, but the shared
        // record a reversed pass freed through a later record's reference.
        for (int i = 0; i < kFirst + kLater; ++i) {
            if (road != kReversed || i != kFirst - 1) {
                EXPECT_EQ(got[i], nullptr) << road << " " << i;
            }
        }
    }
}

// A record whose decode fails is freed at once; the decode may go on, and
// malloc may give the same memory to the next record (it does without the
// sanitizers' quarantine).  That record is a new entry which a later free
// pass finds and frees, not the failed one's freed entry under the same
// address (the leak checker would see it left).
TEST(QxdrBlocks, ARecordInTheMemoryOfAFailedOneIsFreedByTheFreePass) {
    dbg_trace_off();
    // A: value 1, a null reference; B: value 2, a reference to unknown id
    // 99; C: value 3, a reference back to A (id 1).
    Bytes bytes = {0, 0, 0, 0, 1, 1, 0, 0, 0, 0,
                   0, 0, 0, 0, 2, 1, 0, 0, 0, 99,
                   0, 0, 0, 0, 3, 1, 0, 0, 0, 1};
    QxDecoder d(bytes);
    Cell *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(qxdr_reference(d.s, (void**)&a, sizeof(Cell), code_cell), 0);
    EXPECT_EQ(qxdr_reference(d.s, (void**)&b, sizeof(Cell), code_cell), QXDR_ERR_RECORD_ID);
    EXPECT_EQ(b, nullptr);
    ASSERT_EQ(qxdr_reference(d.s, (void**)&c, sizeof(Cell), code_cell), 0);
    EXPECT_EQ(c->v, 3);
    EXPECT_EQ(c->other, a);
    d.free_pass([&](QxdrStream* s) {
        EXPECT_EQ(qxdr_reference(s, (void**)&a, sizeof(Cell), code_cell), 0);
        EXPECT_EQ(qxdr_reference(s, (void**)&c, sizeof(Cell), code_cell), 0);
        return 0;
    });
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(c, nullptr);
}

// A thread keeps the tables of its big streams for the next ones (beyond
// what the old fixed bound of 2^18 slots allowed), never more than its cap,
// and gives them back once sixteen streams in a row needed little.
TEST(QxdrBlocks, KeptTablesFollowTheRecentStreamsAndDecay) {
    std::thread worker([] {
        auto stream_of = [](int n) {
            std::vector<int> things((size_t)n);
            FILE* f = tmpfile();
            QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
            for (int& x : things) ASSERT_EQ(qxdr_register_object(s, &x, 0), 0);
            // Every thing is known by its id afterwards.
            for (int i = 0; i < n; i += n / 7 + 1) {
                void* p = &things[(size_t)i];
                uint32_t id = 0;
                ASSERT_EQ(qxdr_lookup_id(s, &p, &id, nullptr), 0);
                EXPECT_EQ(id, (uint32_t)i + 1);
            }
            qxdr_destroy(s);
            fclose(f);
        };
        QxdrKeptTables k{};
        stream_of(400000);
        qxdr_kept_tables(&k);
        EXPECT_EQ(k.slot_room, 1u << 20);    // 400,000 entries at most three quarters full
        // An encode looks nothing up by id: it keeps no id table, and the
        // next stream's is sized from its highest id.
        EXPECT_EQ(k.id_room, 0u);
        EXPECT_GE(k.entries, 400000u);
        // Small streams take the big tables and give them back while the
        // big one is among the last sixteen.
        for (int i = 0; i < 15; ++i) {
            stream_of(10);
            qxdr_kept_tables(&k);
            EXPECT_EQ(k.slot_room, 1u << 20) << i;
            EXPECT_GE(k.entries, 400000u) << i;
        }
        stream_of(10);
        qxdr_kept_tables(&k);
        EXPECT_LE(k.slot_room, 64u);
        EXPECT_LE(k.id_room, 64u);
        EXPECT_LE(k.entries, 10u + 4096u);
        // A big decode (whose records stay allocated among the tables)
        // leaves no more than the old bound behind.
        {
            std::vector<int> things(400000);
            FILE* f = tmpfile();
            QxdrStream* s = qxdr_create(QXDR_DECODE, f);
            for (int& x : things) ASSERT_EQ(qxdr_register_object(s, &x, 0), 0);
            void* p = nullptr;
            uint32_t id = 400000;
            ASSERT_EQ(qxdr_lookup_id(s, &p, &id, nullptr), 0);
            EXPECT_EQ(p, (void*)&things.back());
            qxdr_destroy(s);
            fclose(f);
        }
        qxdr_kept_tables(&k);
        EXPECT_LE(k.slot_room, 1u << 18);
        EXPECT_LE(k.id_room, 1u << 18);
        // Past the cap: what is kept stays within it.
        stream_of(800000);
        qxdr_kept_tables(&k);
        EXPECT_LE(k.slot_room, 1u << 20);
        EXPECT_LE(k.id_room, 1u << 20);
        EXPECT_LE(k.entries, (1u << 19) + (1u << 19) / 4 + 4096u);
        // The next stream, sized from that one at once, codes as ever.
        stream_of(800000);
        stream_of(3);
    });
    worker.join();
}

}  // namespace
