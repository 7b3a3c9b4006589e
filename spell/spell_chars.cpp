// spell_chars.cpp - the built-in class table and the word-form routines.
//
// The class table describes 8-bit Windows text.  The Roman-numeral class
// (0x80) holds C, D, I, L, M, V and X in both cases: the numerals are
// I V X L C D M.
#include "spell/spell_chars.h"

#include <cstdlib>
#include <cstring>

namespace {

// Classifies 8-bit characters and handles a word's capitals, markers, edges, hash and comparison
// on top of that. Most character tests go through a table pointer from spell_class_table, which
// fills the shared array on first use and which callers hand back as cls. Capitals and markers
// travel apart from the letters: spell_case_class and spell_strip_markers record positions in a
// SpellMask, and spell_apply_case and spell_insert_markers put them back. The decimal and
// work-buffer routines at the end stand alone.
struct ClassRow {
    uint32_t cls;
    const char* codes;   // hex codes and ranges, blank separated
};

// Every code of 0x00..0xFF appears in exactly one row.
const ClassRow kClassRows[] = {
    {0x00000000, "99 9C A0 A5 B5 B6"},
    {0x00000040, "AA BA DF"},
    {0x00000200, "23 25 26 2B 3D 40 5C 5E 5F 7C 7E 8C A6 A7 A9 AC-B3 B7 B8"},
    {0x00000300, "24 A2 A3 A8"},
    {0x00040200, "A4"},
    {0x00100000, "01-08 0E-1F 7F-81 83 86-8A 8D 8E 95 98 9A 9D 9E"},
    {0x00100400, "00"},
    {0x00600200, "2A"},
    {0x01000020, "82 8F 90"},
    {0x01000030, "8B 9B"},
    {0x01000600, "2F"},
    {0x01000630, "85"},
    {0x01200610, "2C 3B"},
    {0x01202610, "29 5D 7D 92"},
    {0x01202630, "3E 94"},
    {0x01402020, "84"},
    {0x01402620, "28 5B 60 7B A1 BF"},
    {0x01402630, "3C 91 93"},
    {0x01600600, "2D 96"},
    {0x01602630, "22 27 AB BB"},
    {0x01800610, "21 3A 3F"},
    {0x01A00610, "2E"},
    {0x01E00630, "97"},
    {0x02000400, "20"},
    {0x02100400, "09-0D"},
    {0x04000200, "B4"},
    {0x08000000, "30-39 B9 BC-BE"},
    {0x20000000, "62 66 67 6A 6B 6E 70-74 77 79 7A E7 F0 F1 FE"},
    {0x20000080, "63 64 6C 6D 76 78"},
    {0x24000000, "FF"},
    {0x30000000, "E3 E5 E6 F5 F7 F8 FD"},
    {0x30004000, "E2 EA EE F4 FB"},
    {0x30020000, "E0 EC F2 F9"},
    {0x30020800, "E8"},
    {0x30040000, "E4 EB EF F6 FC"},
    {0x30080000, "61 6F 75"},
    {0x30080800, "65"},
    {0x30081880, "69"},
    {0x34000000, "E1 E9 ED F3 FA"},
    {0x40000000, "42 46 47 4A 4B 4E 50-54 57 59 5A C7 D0 D1 DE"},
    {0x40000080, "43 44 4C 4D 56 58"},
    {0x44000000, "9F"},
    {0x50000000, "C3 C5 C6 D5 D7 D8 DD"},
    {0x50004000, "C2 CA CE D4 DB"},
    {0x50020000, "C0 CC D2 D9"},
    {0x50020800, "C8"},
    {0x50040000, "C4 CB CF D6 DC"},
    {0x50080000, "41 4F 55"},
    {0x50080800, "45"},
    {0x50081880, "49"},
    {0x54000000, "C1 C9 CD D3 DA"},
    {0xA0000000, "68"},
    {0xC0000000, "48"},
};

// The built-in table, filled once (process-wide: it never changes).
uint32_t g_builtin[256];
bool g_builtin_ready = false;

// Walks each row's text with strtoul: for "09-0D" it reads 9, stops at the hyphen, reads 0D, and
// gives codes 9 to 13 the row's class word. The texts may hold only hex codes, ranges and blanks,
// since strtoul would not move past anything else and the loop would not end.
void fill_builtin() {
    for (const ClassRow& row : kClassRows) {
        const char* p = row.codes;
        while (*p) {
            char* end = nullptr;
            unsigned long lo = std::strtoul(p, &end, 16);
            unsigned long hi = lo;
            p = end;
            if (*p == '-') hi = std::strtoul(p + 1, &end, 16), p = end;
            for (unsigned long c = lo; c <= hi && c < 256; ++c) g_builtin[c] = row.cls;
            while (*p == ' ') ++p;
        }
    }
    g_builtin_ready = true;
}

// Plain char may be signed; without the cast a code such as E9 could index the class table with a
// negative number.
inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

}  // namespace

// Refused codes return before the table is built. The served ones share one static array, so the
// caller must check for null and must not free the result.
const uint32_t* spell_class_table(int language) {
    if (language < 0 || language > 19) return nullptr;
    switch (language) {
        case 1: case 2: case 4: case 15: case 18: return nullptr;
        default: break;
    }
    if (!g_builtin_ready) fill_builtin();
    return g_builtin;
}

int spell_case_class(const char* text, int first, int last, SpellMask* mask, const uint32_t* cls) {
    spell_mask_clear(mask);
    int capitals = 0, others = 0, initials = 0, lead = first;
    for (int m = first; m <= last; ++m) {
        uint32_t c = cls[uc(text[m])];
        if (c & SPC_UPPER) {
            spell_mask_set(mask, m - first);
            ++capitals;
            // lead moves on by one for each non-letter, so m equals lead only while no letter has
            // come before: in "'Europe" the E still counts as an initial, in "l'Europe" it does
            // not.
            if (m == lead) ++initials;
        } else if (uc(text[m]) == 0xDF && m > lead) {
            // The sharp s has no capital: inside a word it takes the case of
            // the letters around it ("FUßNOTEN" is written in capitals).
        } else if (c & (SPC_LOWER | SPC_NOCASE)) {
            ++others;
        } else {
            ++lead;
        }
    }
    // Tested before the all-capitals case, so a single letter "A" is INITIAL, not UPPER.
    if (initials == 1 && capitals == 1) return SPELL_CASE_INITIAL;
    if (capitals && others) return SPELL_CASE_MIXED;
    if (capitals) return SPELL_CASE_UPPER;
    return SPELL_CASE_LOWER;
}

// Only raises letters and never lowers one, so the word must come in small letters. The mask is
// read for MIXED alone.
int spell_apply_case(char* word, int length, int case_class, const SpellMask* mask, int floor_class,
                     const uint32_t* cls) {
    if (length <= 0 || !word[0]) return 0;
    // Relies on the numeric order of the classes: a floor of UPPER (2) lifts INITIAL (1) but
    // leaves MIXED (3) and its mask alone.
    if (floor_class != SPELL_CASE_MIXED && floor_class > case_class) case_class = floor_class;
    switch (case_class) {
        case SPELL_CASE_MIXED:
            for (int p = 0; p < length && p < 64 && word[p]; ++p)
                if (spell_mask_test(mask, p) && (cls[uc(word[p])] & SPC_LOWER))
                    word[p] = static_cast<char>(uc(word[p]) - 32);
            break;
        case SPELL_CASE_INITIAL:
            for (int p = 0; p < length && word[p]; ++p) {
                uint32_t c = cls[uc(word[p])];
                // The first letter ends the search even when it has no capital form; leading
                // punctuation is passed over, so "'europe" becomes "'Europe".
                if (c & (SPC_UPPER | SPC_LOWER | SPC_NOCASE)) {
                    if (c & SPC_LOWER) word[p] = static_cast<char>(uc(word[p]) - 32);
                    break;
                }
            }
            break;
        case SPELL_CASE_UPPER:
            for (int p = 0; p < length && word[p]; ++p)
                if (cls[uc(word[p])] & SPC_LOWER) word[p] = static_cast<char>(uc(word[p]) - 32);
            break;
        default:
            break;
    }
    return 0;
}

int spell_strip_markers(char* word, SpellMask* mask, char marker) {
    spell_mask_clear(mask);
    int kept = 0;
    for (int i = 0; i < 64 && word[i]; ++i) {
        if (word[i] == marker) {
            // The bit belongs to the kept character before the marker: "ab=cd" becomes "abcd" with
            // position 1 set. A leading marker leaves no bit, and doubled markers share one.
            if (kept > 0) spell_mask_set(mask, kept - 1);
            continue;
        }
        word[kept++] = word[i];
    }
    word[kept] = '\0';
    return kept;
}

int spell_insert_markers(char* word, const SpellMask* mask, char marker) {
    char out[SPELL_WORD_BUF];
    int n = 0;
    for (int p = 0; word[p] && n < SPELL_MAX_WORD; ++p) {
        out[n++] = word[p];
        // The second length test keeps the last byte of out free for the NUL when the letter just
        // copied filled the word.
        if (spell_mask_test(mask, p) && n < SPELL_MAX_WORD) out[n++] = marker;
    }
    out[n] = '\0';
    std::memcpy(word, out, static_cast<size_t>(n) + 1);
    return n;
}

// Works on the end first, then the start, and reports inclusive positions. Flags are only or-ed
// in, so the caller clears them beforehand. Empty text gives last = -1 and the reply 8.
int spell_trim_word(const char* text, int* first_out, int* last_out, uint16_t* flags, const uint32_t* cls) {
    const int length = static_cast<int>(std::strlen(text));
    int first = 0, last = length - 1;
    const uint32_t cut = SPC_SEPARATOR | SPC_WORDPUNCT;
    bool trimmed = false;
    while (last > 0 && (cls[uc(text[last])] & cut)) {
        uint32_t c = cls[uc(text[last])];
        --last;
        trimmed = true;
        // Closing and sentence marks are expected after a word, so "word." does not set this flag
        // while "word/" does.
        if (!(c & (SPC_CLOSE | SPC_SENTENCE))) *flags |= SPELL_TRIM_PUNCT;
    }
    // Looks at the mark directly after the word, not the last one cut: "etc.)" reports the period.
    // A doubled hyphen is not reported as a hyphen.
    if (trimmed && last + 1 < length) {
        char next = text[last + 1];
        if (next == '.') *flags |= SPELL_TRIM_PERIOD_AFTER;
        else if (next == '\'') *flags |= SPELL_TRIM_APOS_AFTER;
        else if (next == '-' && text[last + 2] != '-') *flags |= SPELL_TRIM_HYPHEN_AFTER;
    }
    *first_out = first;
    *last_out = last;
    if (last <= 0) return 8;
    trimmed = false;
    while (first <= last && (cls[uc(text[first])] & cut)) {
        uint32_t c = cls[uc(text[first])];
        // A period before a digit is still cut but not flagged: ".25" leaves "25" without
        // SPELL_TRIM_PUNCT.
        bool quiet = (c & SPC_OPEN) != 0 ||
                     (text[first] == '.' && first < last && (cls[uc(text[first + 1])] & SPC_DIGIT));
        if (!quiet) *flags |= SPELL_TRIM_PUNCT;
        ++first;
        trimmed = true;
    }
    if (trimmed && first > 0) {
        char before = text[first - 1];
        if (before == '\'') *flags |= SPELL_TRIM_APOS_BEFORE;
        else if (before == '-' && !(first >= 2 && text[first - 2] == '-')) *flags |= SPELL_TRIM_HYPHEN_BEFORE;
    }
    *first_out = first;
    *last_out = last;
    return first >= last ? 8 : 0;
}

// Bytes are hashed as they stand, so "Ab" and "ab" differ. The first byte is read unconditionally,
// so the range must not be empty.
void spell_word_hash(const char* text, int first, int last, uint16_t* step_hash, uint16_t* index_hash) {
    uint16_t h = uc(text[first]);
    uint16_t x = h;
    for (int i = first + 1; i <= last; ++i) {
        // This is h * 256 + byte modulo 32749, without a division: 32768 leaves 19, so the bits
        // above the low seven come back times 19. The sum stays below twice the modulus, and one
        // subtraction is enough. For "ab", 97 * 256 + 98 gives 24930.
        uint32_t v = ((h & 0x7Fu) << 8) + uc(text[i]) + 19u * (h >> 7);
        if (v > 32748) v -= 32749;
        h = static_cast<uint16_t>(v);
        x = static_cast<uint16_t>(x ^ h);
    }
    *step_hash = h;
    *index_hash = static_cast<uint16_t>(x & 0x7FFF);
}

// Capitals from 0x80 up are folded in the stored word only, so the query must already have its
// accented letters small.
int spell_match_folded(const char* query, const char* stored, char marker, const uint32_t* cls) {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(query);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(stored);
    for (;;) {
        unsigned a = *q, b = *s;
        if (cls[b] & SPC_UPPER) b += 32;
        if (a < 0x80) a |= 0x20;
        if (b < 0x80) b |= 0x20;
        // A NUL folds to a blank: compare the ends themselves.
        if (*q == 0 || *s == 0) {
            if (*q == 0 && *s == 0) return 0;
        } else if (a == b) {
            ++q, ++s;
            continue;
        }
        // Reached on a mismatch or when one side has ended, so a trailing marker is still skipped.
        // Testing for NUL first keeps a zero marker from running past the end.
        if (*q && *q == uc(marker)) { ++q; continue; }
        if (*s && *s == uc(marker)) { ++s; continue; }
        return 1;
    }
}

int spell_match_exact(const char* query, const char* stored, char marker) {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(query);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(stored);
    for (;;) {
        if (*q == *s) {
            if (*q == 0) return 0;
            ++q, ++s;
            continue;
        }
        // Markers are skipped only after the bytes differ, so markers at the same place in both
        // words simply match.
        if (*q && *q == uc(marker)) { ++q; continue; }
        if (*s && *s == uc(marker)) { ++s; continue; }
        return static_cast<int>(*q) - static_cast<int>(*s);
    }
}

int spell_uint_to_text(uint16_t value, char* buf) {
    char tmp[6];
    int n = 0;
    // Digits come out lowest first and are reversed below; the do loop makes 0 give "0".
    do {
        tmp[n++] = static_cast<char>('0' + value % 10);
        value = static_cast<uint16_t>(value / 10);
    } while (value);
    for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
    buf[n] = '\0';
    return n;
}

// Stops at the first non-digit and gives 0 when there is none. Larger numbers wrap: "65537" gives
// 1.
uint16_t spell_parse_u16(const char* text) {
    uint16_t v = 0;
    while (*text >= '0' && *text <= '9') v = static_cast<uint16_t>(v * 10 + (*text++ - '0'));
    return v;
}

// Wraps at 256, so "300" gives 44.
uint8_t spell_parse_u8(const char* text) {
    uint8_t v = 0;
    while (*text >= '0' && *text <= '9') v = static_cast<uint8_t>(v * 10 + (*text++ - '0'));
    return v;
}

int spell_work_buffers(SpellWorkBuffers** ref, size_t size, int make) {
    if (!ref) return 0;
    if (!make) {
        if (!*ref) return 0;
        // The seven pointers lie inside block, so this one call releases them all; they must not
        // be freed singly.
        std::free((*ref)->block);
        std::free(*ref);
        *ref = nullptr;
        return 1;
    }
    // *ref is set only once both allocations succeed, and its old value is not freed, so release
    // an earlier set first.
    SpellWorkBuffers* w = static_cast<SpellWorkBuffers*>(std::calloc(1, sizeof(SpellWorkBuffers)));
    if (!w) return 0;
    w->block = static_cast<char*>(std::calloc(7, size));
    if (!w->block) {
        std::free(w);
        return 0;
    }
    static const int kOrder[7] = {0, 6, 5, 1, 2, 3, 4};
    // The buffers do not lie in index order: with size 65, buf[1] starts at byte 390 and buf[3] at
    // byte 65.
    for (int i = 0; i < 7; ++i) w->buf[i] = w->block + static_cast<size_t>(kOrder[i]) * size;
    *ref = w;
    return 1;
}
