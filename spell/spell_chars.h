// spell_chars.h - how the spelling engine looks at characters and words.
//
// Every part of the engine sees words through these routines: the class
// table of a language (one 32-bit class word per 8-bit code), the case
// class of a word with its capital mask, putting capitals back onto a
// lower-cased word, removing and re-inserting word markers, trimming the
// punctuation around a word, the word hash, folded and exact comparison,
// decimal text and the block of work buffers.  Words are NUL-terminated
// byte strings of at most SPELL_MAX_WORD characters in the engine's
// character set (Windows-1252 with the ligatures moved, spell_file.h).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int SPELL_MAX_WORD = 64;     // characters of a word, without the NUL
constexpr int SPELL_WORD_BUF = 65;     // a word buffer

// Class word bits.
constexpr uint32_t SPC_H          = 0x80000000;   // codes 48 and 68
constexpr uint32_t SPC_UPPER      = 0x40000000;
constexpr uint32_t SPC_LOWER      = 0x20000000;
constexpr uint32_t SPC_VOWEL      = 0x10000000;
constexpr uint32_t SPC_DIGIT      = 0x08000000;
constexpr uint32_t SPC_ACUTE      = 0x04000000;
constexpr uint32_t SPC_SPACE      = 0x02000000;
constexpr uint32_t SPC_WORDPUNCT  = 0x01000000;
constexpr uint32_t SPC_SENTENCE   = 0x00800000;
constexpr uint32_t SPC_OPEN       = 0x00400000;
constexpr uint32_t SPC_CLOSE      = 0x00200000;
constexpr uint32_t SPC_CONTROL    = 0x00100000;
constexpr uint32_t SPC_PLAINVOWEL = 0x00080000;
constexpr uint32_t SPC_DIAERESIS  = 0x00040000;
constexpr uint32_t SPC_GRAVE      = 0x00020000;
constexpr uint32_t SPC_CIRCUMFLEX = 0x00004000;
constexpr uint32_t SPC_QUOTE      = 0x00002000;
constexpr uint32_t SPC_I          = 0x00001000;
constexpr uint32_t SPC_EI         = 0x00000800;
constexpr uint32_t SPC_SEPARATOR  = 0x00000400;
constexpr uint32_t SPC_SYMBOL     = 0x00000200;
constexpr uint32_t SPC_CURRENCY   = 0x00000100;
constexpr uint32_t SPC_ROMAN      = 0x00000080;
constexpr uint32_t SPC_NOCASE     = 0x00000040;
constexpr uint32_t SPC_PRECEDE    = 0x00000020;
constexpr uint32_t SPC_FOLLOW     = 0x00000010;
constexpr uint32_t SPC_LETTER     = SPC_UPPER | SPC_LOWER | SPC_NOCASE;

// Case classes.
enum { SPELL_CASE_LOWER = 0, SPELL_CASE_INITIAL = 1, SPELL_CASE_UPPER = 2, SPELL_CASE_MIXED = 3,
       SPELL_CASE_ANY = 4 };

// Position mask: positions 0..63; position p is bit (31 - p % 32) of w[p / 32].
struct SpellMask {
    uint32_t w[2];
};
inline void spell_mask_clear(SpellMask* m) { m->w[0] = m->w[1] = 0; }
inline void spell_mask_set(SpellMask* m, int p) {
    if (p >= 0 && p < 64) m->w[p >> 5] |= 0x80000000u >> (p & 31);
}
inline bool spell_mask_test(const SpellMask* m, int p) {
    return p >= 0 && p < 64 && (m->w[p >> 5] & (0x80000000u >> (p & 31))) != 0;
}

// Word-marker character of dictionaries and lexicons.
constexpr char SPELL_DEFAULT_MARKER = '=';

// Trim flags (or-ed into the caller's word flags).
constexpr uint16_t SPELL_TRIM_PUNCT        = 0x100;
constexpr uint16_t SPELL_TRIM_PERIOD_AFTER = 0x200;
constexpr uint16_t SPELL_TRIM_HYPHEN_AFTER = 0x400;
constexpr uint16_t SPELL_TRIM_HYPHEN_BEFORE = 0x800;
constexpr uint16_t SPELL_TRIM_APOS_AFTER   = 0x1000;
constexpr uint16_t SPELL_TRIM_APOS_BEFORE  = 0x2000;

// The class table of a language code: the built-in table for 0, 3, 5-14,
// 16, 17 and 19; null for 1, 2, 4, 15, 18 and above 19.
const uint32_t* spell_class_table(int language);

// Case class of text[first..last] (inclusive); fills the capital mask.
int spell_case_class(const char* text, int first, int last, SpellMask* mask, const uint32_t* cls);
// Rewrites the letters of word[0..length) to the case class (raised to the
// floor class unless the floor is 3).  Returns 0.
int spell_apply_case(char* word, int length, int case_class, const SpellMask* mask, int floor_class,
                     const uint32_t* cls);
// Removes the markers in place (looks at most at 64 characters); returns
// the new length.
int spell_strip_markers(char* word, SpellMask* mask, char marker);
// Re-inserts the markers in place; the result is cut at SPELL_MAX_WORD
// characters (the buffer holds SPELL_WORD_BUF bytes).  Returns its length.
int spell_insert_markers(char* word, const SpellMask* mask, char marker);
// Trims separators and word punctuation around text; 0, or 8 when fewer
// than two characters remain.
int spell_trim_word(const char* text, int* first, int* last, uint16_t* flags, const uint32_t* cls);
// The word hash of text[first..last].
void spell_word_hash(const char* text, int first, int last, uint16_t* step_hash, uint16_t* index_hash);
// 0 when the query matches the stored word ignoring case and markers.
int spell_match_folded(const char* query, const char* stored, char marker, const uint32_t* cls);
// 0 when equal (markers skipped), else the difference of the first differing bytes.
int spell_match_exact(const char* query, const char* stored, char marker);

int      spell_uint_to_text(uint16_t value, char* buf);   // buf holds 6 bytes
uint16_t spell_parse_u16(const char* text);
uint8_t  spell_parse_u8(const char* text);

// Seven work buffers in one zeroed allocation.
struct SpellWorkBuffers {
    char* buf[7];
    char* block;
};
// make = 1 allocates into *ref, 0 frees it.  1 done, 0 nothing to free or no memory.
int spell_work_buffers(SpellWorkBuffers** ref, size_t size, int make);

// The set of one language: every language for code 0, none for a code
// beyond the set's 32 bits (a damaged file's).
constexpr uint32_t spell_lang_mask(int code) {
    return code == 0 ? 0xFFFFFFFFu : code >= 1 && code <= 32 ? 1u << (code - 1) : 0u;
}
