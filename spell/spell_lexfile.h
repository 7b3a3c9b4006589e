// spell_lexfile.h - the main lexicon file format, shared by the reader
// (spell_lexicon.cpp) and the lexicon builder (tools/lexbuild).
//
// All numbers are big-endian and unsigned.  The file is, in order:
//   header                1024 bytes (offsets below)
//   word blocks           block_count x block_size; block n at 1024 + n x block_size
//   hash list             at block_size x (block_count + header_blocks),
//                         hash_list_bytes of 6-byte records
//   sections              in SpellSection order, each of its header size
//                         (0: absent)
//   class table           1024 bytes when lexicon_version >= 308
//   rule masks            rule_count - 1 bytes when lexicon_version >= 307
//
// Word block: codes of code_bits bits, most significant bit first, 0 ends
// the block.  Code m <= code_offset stands for T3[m] bytes of T1 from
// T2[2m] + 256 x T2[2m + 1]; a code above code_offset is a pair of codes
// (T2[2m + 1] x 16 + T2[2m] / 16, (T2[2m] % 16) x 256 + T3[m]).  The bytes
// form word entries: prefix byte (bits 0-5 characters dropped from the
// previous word, bit 6 letters carry capitals, bit 7 first letter is a
// capital), the letters (bytes >= 8), an end byte (< 8: the entry's mark,
// 0 none), the link byte (link code << 3 | attribute bits 8-10) and the
// attribute byte.  A mark m on an entry of two words (entry flag 0x20) or
// of a spelling variant (0x40) puts a part boundary after letter m - 1,
// counting from 0 (the blank of "vor allem" after "vor": m = 3); on other entries it
// is a byte of its own (entry_b1).  Lexicons written without marks have 0.
// code_offset = 2^code_bits - (first 16-bit word of T2) - 1.
//
// Hash list record (48 bits from the top): attribute number (13), slot
// hash (15), length bits (5: the length mod 16 in the low four), check (15).
//
// Attribute record (7 bytes q0..q6), numbered from 1: q2 bits 7-5 case
// class; q0 bits 4-3 variant class (0x80/0x40) for languages other than
// English; q6 bits 7-3 the English variant code, q2 bits 4-0 its usage code.
#pragma once
#include <cstdint>

constexpr int SPELL_LEX_HEADER = 1024;

// Header offsets.
enum : int {
    LEXH_MAGIC = 0,              // 'C'
    LEXH_HEADER_KIND = 384,      // 6
    LEXH_LANGUAGE = 387,
    LEXH_FORMAT_VERSION = 388,   // >= 5
    LEXH_BLOCK_SIZE = 392,
    LEXH_HEADER_BLOCKS = 394,
    LEXH_LANGUAGE_TAG = 405,     // 3 bytes
    LEXH_LEXICON_VARIANTS = 478,
    LEXH_TEXT_SIZE = 488,
    LEXH_INDEX_SIZE = 490,
    LEXH_ATTR_SIZE = 492,
    LEXH_SHORT_HASH_SIZE = 494,
    LEXH_PREFIX_HASH_SIZE = 496,
    LEXH_LINK_SIZE = 498,
    LEXH_KEY_LENGTH = 500,       // low byte at 501
    LEXH_BLOCK_COUNT = 502,
    LEXH_MAX_WORD_LENGTH = 504,
    LEXH_LINK_ALT_SIZE = 506,
    LEXH_STRING_TABLE_SIZE = 508,
    LEXH_RULE_SIZE = 510,
    LEXH_ANAGRAM_SIZE = 512,
    LEXH_MISSPELLING_SIZE = 514,
    LEXH_PASS_SIZE = 516,
    LEXH_DECODE1_SIZE = 518,
    LEXH_DECODE2_SIZE = 520,
    LEXH_DECODE3_SIZE = 522,
    LEXH_CODE_BITS = 524,
    LEXH_HASH_LIST_BYTES = 526,  // 4 bytes
    LEXH_LEXICON_VERSION = 700,
    LEXH_MAX_PART_LEN = 712,
    LEXH_MIN_PART_LEN = 714,
};

// The loaded sections in file order (ORDER SECTION: keep kSectionSizeField in step).
enum SpellSection : int {
    SEC_DECODE1 = 0,
    SEC_DECODE2,
    SEC_DECODE3,
    SEC_BLOCK_INDEX,
    SEC_ANAGRAM,
    SEC_ATTR,
    SEC_SHORT_HASH,
    SEC_PREFIX_HASH,
    SEC_LINK,
    SEC_STRINGS,
    SEC_LINK_ALT,
    SEC_RULES,
    SEC_MISSPELLINGS,
    SEC_PASS,
    SEC_TEXT,
    SEC_COUNT
};

// Header field holding each section's size (ORDER SECTION).
constexpr int kSectionSizeField[SEC_COUNT] = {
    LEXH_DECODE1_SIZE, LEXH_DECODE2_SIZE, LEXH_DECODE3_SIZE, LEXH_INDEX_SIZE,
    LEXH_ANAGRAM_SIZE, LEXH_ATTR_SIZE, LEXH_SHORT_HASH_SIZE, LEXH_PREFIX_HASH_SIZE,
    LEXH_LINK_SIZE, LEXH_STRING_TABLE_SIZE, LEXH_LINK_ALT_SIZE, LEXH_RULE_SIZE,
    LEXH_MISSPELLING_SIZE, LEXH_PASS_SIZE, LEXH_TEXT_SIZE,
};

constexpr int SPELL_LEX_ATTR_RECORD = 7;
constexpr int SPELL_LEX_HASH_RECORD = 6;
constexpr int SPELL_LEX_MAX_RULES = 1001;    // the mask area holds 1000 masks
constexpr int SPELL_LEX_MAX_ATTR = 2047;     // attribute numbers are 11 bits
constexpr int SPELL_LEX_PAIR_STACK = 20;
constexpr int SPELL_LEX_MAX_EXPANSION = 256;

inline uint16_t lex_get16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t lex_get32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline void lex_put16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
inline void lex_put32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The compound-prefix hash (section SEC_PREFIX_HASH): one check byte per
// slot, 0 empty.  h and x after one more character of a prefix.
inline void lex_prefix_hash_step(uint16_t* h, uint16_t* x, unsigned char c) {
    const uint32_t b = *h >> 7;
    uint32_t v = c + ((*h & 0x7Fu) << 8) + 19u * b;
    if (v > 32748) v -= 32749;
    *h = static_cast<uint16_t>(v);
    *x = static_cast<uint16_t>((*x ^ *h) & 0x7FFF);
}

// The slots a prefix of hash (h, x) probes, at most 50: the slot whose check
// byte is h's low byte (the prefix may be there: >= 0), or, when an empty
// slot ends the chain first, -1 - that slot; -100000 when neither came.
inline long lex_prefix_probe(const unsigned char* table, uint16_t size, uint16_t h, uint16_t x) {
    if (size == 0) return -100000;
    uint16_t slot = x >= size ? static_cast<uint16_t>(x % size) : x;
    uint16_t step = static_cast<uint16_t>(3 - h);
    for (int k = 0; k < 50; ++k) {
        if (table[slot] == (h & 0xFF)) return slot;
        if (table[slot] == 0) return -1 - static_cast<long>(slot);
        step = static_cast<uint16_t>(step + 2 * h);
        slot = static_cast<uint16_t>(slot + step);
        if (slot > size - 1) slot = static_cast<uint16_t>(slot % size);
    }
    return -100000;
}

// The linking elements the German lexicon gives its first parts (link code
// = index; four bytes each in SEC_LINK).  The link-check table (one byte
// per code) is the string table (SEC_STRINGS).
constexpr int SPELL_LEX_LINK_WIDTH = 4;
// Language 17 gives its linking elements five bytes.
inline int spell_lex_link_width(int language) { return language == 17 ? 5 : SPELL_LEX_LINK_WIDTH; }
