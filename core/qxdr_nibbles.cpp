// qxdr_nibbles.cpp - the serialiser's packed-text codec: characters of the
// common English letters and the space as one nibble, every other
// character as three (a zero nibble and its two), high nibble first.
#include "core/qxdr.h"
#include <cstring>
#include "core/bytes.h"

static constexpr char kNibbleChars[] = " etnroaisdlhcfp";   // nibble v (1-15) is kNibbleChars[v - 1]

// kPackCode[c]: the nibbles of character c, right-aligned, with their count
// in the top four bits: one for a table character, else three (a zero
// nibble and the character's two).
static const struct PackTable {
    uint16_t v[256];
    constexpr PackTable() : v() {
        for (int c = 0; c < 256; ++c) v[c] = (uint16_t)(3u << 12 | (unsigned)c);
        for (int i = 0; kNibbleChars[i]; ++i) v[(unsigned char)kNibbleChars[i]] = (uint16_t)(1u << 12 | (unsigned)(i + 1));
    }
} kPackCode;

// kPairCode[c0 | c1 << 8]: the nibbles of two characters one after the
// other, right-aligned in the low 24 bits, with the number of their bits
// (8, 16 or 24) in the top byte: one lookup for two characters of the
// little-endian text.  Filled once, on the first packing (256 KB).
struct PairTable {
    uint32_t v[65536];
};

static const uint32_t* pair_codes() {
    static const PairTable* table = [] {
        static PairTable t;
        for (unsigned k = 0; k < 65536; ++k) {
            unsigned a = kPackCode.v[k & 255], b = kPackCode.v[k >> 8];
            unsigned bits_b = 4 * (b >> 12);
            t.v[k] = ((a & 0xFFFu) << bits_b | (b & 0xFFFu)) | (4 * ((a >> 12) + (b >> 12))) << 24;
        }
        return &t;
    }();
    return table->v;
}

// Nibbles gather in a register, the first one highest.  Four characters go
// in at a time as two pair codes joined beside the register and shifted in
// once, and the whole bytes among the held bits (at most 4 + 4 x 12) leave
// in one 8-byte store, as long as at least eight characters remain: the
// buffer then has room for the store (see qxdr.h).  Bits above the held
// ones are never cleared: every store and byte taken shifts or casts them
// away, which keeps them off the loop's chain of dependent steps.  The
// rest go in one character at a time and leave as whole bytes once a
// dozen or more nibbles are held.
uint32_t util_pack_nibbles(const char* text, size_t len, unsigned char* buffer) {
    uint64_t acc = 0;
    unsigned char* out = buffer;
    size_t i = 0;
    unsigned bits = 0;   // bits held in acc: 0 or 4 between steps
    if (len >= 8) {
        const uint32_t* pair = pair_codes();
        for (; i + 8 <= len; i += 4) {
            uint16_t k0, k1;
            memcpy(&k0, text + i, 2);
            memcpy(&k1, text + i + 2, 2);
            uint32_t e0 = pair[k0], e1 = pair[k1];
            unsigned b1 = e1 >> 24, b = (e0 >> 24) + b1;
            uint64_t code = (uint64_t)(e0 & 0xFFFFFFu) << b1 | (e1 & 0xFFFFFFu);
            acc = acc << b | code;
            bits += b;
            uint64_t top = __builtin_bswap64(acc << (64 - bits));
            memcpy(out, &top, 8);
            out += bits >> 3;
            bits &= 4;
        }
    }
    unsigned held = bits >> 2;
    for (; i < len; ++i) {
        unsigned e = kPackCode.v[(unsigned char)text[i]];
        acc = acc << (4 * (e >> 12)) | (e & 0xFFF);
        held += e >> 12;
        if (held >= 12)
            for (; held >= 2; held -= 2) *out++ = (unsigned char)(acc >> (4 * (held - 2)));
    }
    for (; held >= 2; held -= 2) *out++ = (unsigned char)(acc >> (4 * (held - 2)));
    uint32_t n = (uint32_t)(2 * (out - buffer)) + held;
    if (held) *out = (unsigned char)((acc & 15) << 4);
    return n;
}

long util_unpack_nibbles(const unsigned char* buffer, uint32_t nibbles, char* dest, size_t cap) {
    size_t out = 0;
    auto nib = [&](uint32_t i) { return (buffer[i >> 1] >> ((i & 1) ? 0 : 4)) & 15; };
    uint32_t i = 0;
    // Four characters at a time from a window of 15 or 16 nibbles, while
    // the window lies inside the buffer and the four fit.  The choice of
    // table character or literal compiles to branches, which texts of one
    // shape predict well; byte-table versions without them (whole bytes of
    // two table characters through a 256-entry table up to the first zero
    // nibble, then single steps as arithmetic) were slower here, their
    // steps being one long chain of loads and shifts.
    while ((uint64_t)i + 17 <= nibbles && cap - out >= 4) {
        uint64_t w;
        memcpy(&w, buffer + (i >> 1), 8);
        w = __builtin_bswap64(w) << (4 * (i & 1));
        for (int k = 0; k < 4; ++k) {
            unsigned v = (unsigned)(w >> 60);
            char lit = (char)(w >> 52);
            dest[out++] = v ? kNibbleChars[v - 1] : lit;
            unsigned adv = v ? 1 : 3;
            w <<= 4 * adv;
            i += adv;
        }
    }
    while (i < nibbles) {
        // Whole bytes of two table characters, the common case, two at a time.
        if (!(i & 1)) {
            while (i + 2 <= nibbles && cap - out >= 2) {
                unsigned b = buffer[i >> 1];
                if (!(b >> 4) || !(b & 15)) break;
                dest[out] = kNibbleChars[(b >> 4) - 1];
                dest[out + 1] = kNibbleChars[(b & 15) - 1];
                out += 2;
                i += 2;
            }
            if (i >= nibbles) break;
        }
        unsigned v = nib(i++);
        char c;
        if (v) {
            c = kNibbleChars[v - 1];
        } else {
            if (i + 2 > nibbles) break;          // a literal cut short is dropped
            c = (char)(nib(i) << 4 | nib(i + 1));
            i += 2;
        }
        if (out >= cap) return -1;
        dest[out++] = c;
    }
    if (out < cap) dest[out] = 0;
    return (long)out;
}
