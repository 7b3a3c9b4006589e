// Packed text and strings against a reference writer that spells the wire
// form out nibble by nibble: texts of every byte value in runs of every
// length (the packer takes pairs of characters four at a time while eight
// remain, the rest one at a time; the unpacker takes four characters from a
// window of 16 nibbles while the window lies in the buffer), strings whose addresses lie a byte apart
// (so that many share a home slot of the address table), and a mutation
// sweep of the string decoder.
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>
#include "core/dbg.h"
#include "core/qxdr.h"
#include "qxdr_fixture.h"

namespace {

const std::string kTableChars = " etnroaisdlhcfp";

// The nibbles of a text: a table character is its index + 1, anything else
// a zero nibble and its byte's two nibbles.
std::vector<unsigned> ref_nibbles(const char* t, size_t len) {
    std::vector<unsigned> nib;
    for (size_t i = 0; i < len; ++i) {
        size_t k = kTableChars.find(t[i]);
        if (t[i] && k != std::string::npos) {
            nib.push_back((unsigned)k + 1);
        } else {
            nib.push_back(0);
            nib.push_back((unsigned char)t[i] >> 4);
            nib.push_back((unsigned char)t[i] & 15);
        }
    }
    return nib;
}

Bytes ref_pack(const std::vector<unsigned>& nib) {
    Bytes b;
    for (size_t i = 0; i < nib.size(); i += 2) b.push_back((uint8_t)(nib[i] << 4 | (i + 1 < nib.size() ? nib[i + 1] : 0)));
    return b;
}

// A text of runs: each run of one class (table characters, other letters
// and digits, control and high bytes, any byte but NUL, or a mix), of a
// length from 1 to about 40.
std::string random_runs(std::mt19937& rng, size_t len, bool allow_nul) {
    std::string t;
    while (t.size() < len) {
        unsigned cls = rng() % 5;
        size_t run = 1 + (rng() % 4 == 0 ? rng() % 40 : rng() % 6);
        for (size_t k = 0; k < run && t.size() < len; ++k) {
            char c;
            switch (cls) {
            case 0: c = kTableChars[rng() % kTableChars.size()]; break;
            case 1: c = "ABZbgkmuwy019XQ"[rng() % 15]; break;
            case 2: c = (char)(rng() % 2 ? 1 + rng() % 31 : 127 + rng() % 129); break;
            case 3: c = (char)(rng() % 256); break;
            default: c = rng() % 2 ? kTableChars[rng() % kTableChars.size()] : (char)(rng() % 256); break;
            }
            if (!c && !allow_nul) c = 'x';
            t += c;
        }
    }
    return t;
}

TEST(QxdrText, PackedTextGivesTheReferenceNibbles) {
    std::mt19937 rng(20261214);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
    for (int k = 0; k < 1500; ++k) lengths.push_back(rng() % 300);
    for (size_t n : {1000, 4089, 4095, 4096}) lengths.push_back(n);
    for (size_t len : lengths) {
        std::string text = random_runs(rng, len, true);
        // Exactly the room qxdr.h asks for: the sanitizer sees a store past it.
        std::vector<unsigned char> buf(len * 3 / 2 + 1);
        uint32_t n = util_pack_nibbles(text.data(), text.size(), buf.data());
        std::vector<unsigned> nib = ref_nibbles(text.data(), text.size());
        ASSERT_EQ(n, (uint32_t)nib.size()) << "length " << len;
        Bytes want = ref_pack(nib);
        ASSERT_EQ(Bytes(buf.begin(), buf.begin() + (n + 1) / 2), want) << "length " << len;
        // And back, from exactly its bytes into exactly the room of the text.
        std::vector<char> back(len + 1, 'x');
        ASSERT_EQ(util_unpack_nibbles(want.data(), n, back.data(), len), (long)len) << "length " << len;
        EXPECT_EQ(std::string(back.data(), len), text) << "length " << len;
    }
    // Every byte value after every other, at both nibble parities.
    std::string all;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; b += 17) {
            all += (char)a;
            all += (char)b;
            all += 'e';
        }
    all.resize(4096);
    std::vector<unsigned char> buf(all.size() * 3 / 2 + 1);
    uint32_t n = util_pack_nibbles(all.data(), all.size(), buf.data());
    std::vector<unsigned> nib = ref_nibbles(all.data(), all.size());
    ASSERT_EQ(n, (uint32_t)nib.size());
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + (n + 1) / 2), ref_pack(nib));
}

// The wire form of strings, value by value.
struct RefWriter {
    Bytes out;
    std::map<const void*, uint32_t> ids;
    uint32_t next_id = 1;
    void u8(uint8_t v) { out.push_back(v); }
    void u32(uint32_t v) {
        for (int k = 3; k >= 0; --k) out.push_back((uint8_t)(v >> (8 * k)));
    }
    void text(const char* t) {
        uint32_t len = (uint32_t)strlen(t);
        bool packed = len >= 33;
        u8(packed ? 1 : 0);
        u32(len);
        if (!packed) {
            out.insert(out.end(), t, t + len);
            return;
        }
        for (uint32_t off = 0; off < len; off += 4096) {
            std::vector<unsigned> nib = ref_nibbles(t + off, std::min<uint32_t>(4096, len - off));
            u32((uint32_t)nib.size());
            Bytes b = ref_pack(nib);
            out.insert(out.end(), b.begin(), b.end());
        }
    }
    void shared(const char* p) {
        auto it = ids.find(p);
        if (!p || it != ids.end()) {
            u8(1);
            u32(p ? it->second : 0);
            return;
        }
        u8(0);
        text(p);
        ids[p] = next_id++;
    }
};

TEST(QxdrText, StringsGiveTheReferenceBytesAndDecodeBack) {
    dbg_trace_off();
    std::mt19937 rng(1512);
    for (int round = 0; round < 12; ++round) {
        // One buffer of texts; the strings are suffixes of them, many a byte
        // apart, so that several share each 16-byte step of memory.
        std::vector<std::string> texts;
        for (int k = 0; k < 60; ++k) texts.push_back(random_runs(rng, rng() % 3 == 0 ? 30 + rng() % 120 : rng() % 40, false));
        if (round == 0) texts.push_back(random_runs(rng, 9000, false));   // more than two chunks
        std::vector<char*> strings;
        for (std::string& t : texts)
            for (size_t k = 0; k <= t.size(); k += 1 + rng() % 3) strings.push_back(t.data() + k);
        std::vector<char*> order;
        for (int k = 0; k < 1500; ++k) {
            unsigned pick = rng() % 10;
            if (pick == 0) order.push_back(nullptr);
            else order.push_back(strings[rng() % strings.size()]);   // repeats are back-references
        }
        char label[48];
        std::string plain = random_runs(rng, 47, false);
        memcpy(label, plain.c_str(), plain.size() + 1);

        RefWriter ref;
        for (char* p : order) ref.shared(p);
        ref.text(label);
        Bytes bytes = qx_encode([&](QxdrStream* s) {
            for (char*& p : order)
                if (int r = qxdr_wrapstring(s, &p)) return r;
            return qxdr_plain_string(s, label, sizeof label);
        });
        ASSERT_EQ(bytes, ref.out) << "round " << round;

        QxDecoder d(bytes);
        std::vector<char*> got(order.size(), nullptr);
        std::map<const char*, const char*> twin;   // decoded -> original
        for (size_t k = 0; k < order.size(); ++k) {
            ASSERT_EQ(qxdr_wrapstring(d.s, &got[k]), 0) << "round " << round << " string " << k;
            ASSERT_EQ(got[k] == nullptr, order[k] == nullptr);
            if (!got[k]) continue;
            EXPECT_STREQ(got[k], order[k]);
            auto [it, fresh] = twin.insert({got[k], order[k]});
            EXPECT_EQ(it->second, order[k]);   // shared stays shared, distinct stays distinct
        }
        char back[48] = "x";
        ASSERT_EQ(qxdr_plain_string(d.s, back, sizeof back), 0);
        EXPECT_STREQ(back, label);
        d.free_pass([&](QxdrStream* s) {
            for (char*& g : got) qxdr_wrapstring(s, &g);
            return 0;
        });
    }
}

// String heads and texts are read in one piece while the stdio buffer
// holds them, else value by value: through buffers of many small sizes
// every head and text lies across a buffer's end at every offset, and the
// strings decode the same.
TEST(QxdrText, StringsDecodeTheSameAcrossStdioBufferEnds) {
    dbg_trace_off();
    std::mt19937 rng(2210);
    std::vector<std::string> texts;
    for (int k = 0; k < 80; ++k) texts.push_back(random_runs(rng, rng() % 2 ? rng() % 33 : 33 + rng() % 90, false));
    std::vector<char*> order;
    for (std::string& t : texts) order.push_back(t.data());
    for (int k = 0; k < 20; ++k) order.push_back(texts[rng() % texts.size()].data());   // back-references
    Bytes bytes = qx_encode([&](QxdrStream* s) {
        for (char*& p : order)
            if (int r = qxdr_wrapstring(s, &p)) return r;
        return 0;
    });
    for (size_t size : {0, 1, 2, 3, 5, 6, 7, 13, 31, 64, 67, 4096}) {
        std::vector<char> room(size ? size : 1);
        FILE* f = tmpfile();
        ASSERT_EQ(setvbuf(f, size ? room.data() : nullptr, size ? _IOFBF : _IONBF, size), 0);
        fwrite(bytes.data(), 1, bytes.size(), f);
        rewind(f);
        QxdrStream* s = qxdr_create(QXDR_DECODE, f);
        std::vector<char*> got(order.size(), nullptr);
        for (size_t k = 0; k < order.size(); ++k) {
            ASSERT_EQ(qxdr_wrapstring(s, &got[k]), 0) << size << " " << k;
            EXPECT_STREQ(got[k], order[k]) << size << " " << k;
        }
        EXPECT_EQ(s->count, bytes.size());
        s->dir = QXDR_FREE;
        for (char*& g : got) qxdr_wrapstring(s, &g);
        qxdr_destroy(s);
        fclose(f);
    }
}

// Truncated and damaged string streams decode to an error or to some text,
// never past a buffer, and the free pass gives back what was made.
TEST(QxdrText, DamagedStringsFailCleanly) {
    dbg_trace_off();
    std::mt19937 rng(77);
    std::vector<std::string> texts;
    for (int k = 0; k < 24; ++k) texts.push_back(random_runs(rng, k % 3 ? 40 + rng() % 60 : rng() % 33, false));
    std::vector<char*> order;
    for (int k = 0; k < 40; ++k) order.push_back(texts[rng() % texts.size()].data());
    char label[40] = "a plain string with Some Literals 123";
    Bytes bytes = qx_encode([&](QxdrStream* s) {
        for (char*& p : order)
            if (int r = qxdr_wrapstring(s, &p)) return r;
        return qxdr_plain_string(s, label, sizeof label);
    });
    auto decode = [&](const Bytes& b) {
        QxDecoder d(b);
        std::vector<char*> got(order.size(), nullptr);
        int r = 0;
        for (size_t k = 0; k < got.size() && r == 0; ++k) {
            r = qxdr_wrapstring(d.s, &got[k]);
            if (r == 0 && got[k]) {
                EXPECT_LE(strlen(got[k]), 9000u);
            }
        }
        char back[40];
        if (r == 0 && qxdr_plain_string(d.s, back, sizeof back) == 0) {
            EXPECT_LT(strlen(back), sizeof back);
        }
        d.free_pass([&](QxdrStream* s) {
            for (char*& g : got) qxdr_wrapstring(s, &g);
            return 0;
        });
    };
    for (size_t cut = 0; cut < bytes.size(); ++cut) decode(Bytes(bytes.begin(), bytes.begin() + cut));
    for (size_t at = 0; at < bytes.size(); ++at) {
        Bytes b = bytes;
        b[at] ^= (uint8_t)(1u << (rng() % 8));
        decode(b);
        b[at] = (uint8_t)rng();
        decode(b);
    }
}

}  // namespace
