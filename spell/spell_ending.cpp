// spell_ending.cpp - ending classes: small per-language codes of a word's
// first or last letters (the English article sound, the Romance ending
// class behind the form masks, the German homograph flags).
//
// Each coder writes a two-character decimal code into a three-byte buffer
// that starts as "00"; the value read back is what the rules use.
#include <cstdio>
#include <cstring>

#include "spell/spell_engine.h"

namespace {

inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

// Reads at most two decimal digits and stops at the first other character, so "08" gives 8 and an
// empty code gives 0.
int code_value(const char* code) {
    int v = 0;
    for (int i = 0; i < 2 && code[i] >= '0' && code[i] <= '9'; ++i) v = v * 10 + (code[i] - '0');
    return v;
}

// The length test comes first, so a tail longer than the word never makes memcmp start before the
// buffer. A word equal to the tail counts as a match.
bool ends_with(const char* w, int n, const char* tail) {
    int t = static_cast<int>(std::strlen(tail));
    return t <= n && std::memcmp(w + n - t, tail, static_cast<size_t>(t)) == 0;
}

bool is_vowel(const uint32_t* cls, char c) { return (cls[uc(c)] & SPC_VOWEL) != 0; }

char lower(const uint32_t* cls, char c) {
    return (cls[uc(c)] & SPC_UPPER) ? static_cast<char>(uc(c) + 32) : c;
}

}  // namespace

// Sets code[0] only. An empty word leaves the buffer as passed, which also keeps a NUL away from
// strchr, since strchr would match it against the list's terminator.
void spell_code_article(const char* w, int case_class, const uint32_t* cls, char* code) {
    if (!w[0]) return;
    if (case_class == 0 || case_class == 1 || case_class == 3) {
        char f = lower(cls, w[0]), s = w[1] ? lower(cls, w[1]) : '\0';
        // An initial "eu" counts as a consonant sound, as in "European". An initial u gets '2',
        // apart from the clear vowels, because its sound varies ("unit", "umbrella").
        if (!is_vowel(cls, f) || (f == 'e' && s == 'u')) code[0] = '0';
        else if (std::strchr("aeio", f)) code[0] = '1';
        else code[0] = '2';
    } else if (case_class == 2) {
        // Here the first letter is judged by its spoken name: B is "bee" and gets '0', F is "ef"
        // and gets '2'.
        char f = w[0];
        if (std::strchr("BCDGJKPQTVWYZ", f)) code[0] = '0';
        else if (std::strchr("AEIO", f)) code[0] = '1';
        else if (std::strchr("FHLMNRSXU", f)) code[0] = '2';
    } else {
        code[0] = '0';
    }
}

void spell_code_verb_ending(int L, const char* w, int n, char* code) {
    char z = n > 0 ? w[n - 1] : '\0';
    if (L == 8) {
        code[0] = (z && std::strchr("aeiosndr", z)) ? '1' : '0';
    } else if (L == 12) {
        // The literals are split after \xED because a following a or e would otherwise be read as
        // part of the hex escape.
        static const char* const kEndings[] = {
            "arei", "erei", "irei", "porei", "ar\xE1s", "er\xE1s", "ir\xE1s", "por\xE1s",
            "ar\xE1", "er\xE1", "ir\xE1", "por\xE1", "aremos", "eremos", "iremos", "poremos",
            "areis", "ereis", "ireis", "poreis", "ar\xE3o", "er\xE3o", "ir\xE3o", "por\xE3o",
            "aria", "eria", "iria", "poria", "arias", "erias", "irias", "porias",
            "ar\xED" "amos", "er\xED" "amos", "ir\xED" "amos", "por\xED" "amos", "ar\xED" "eis", "er\xED" "eis",
            "ir\xED" "eis", "por\xED" "eis", "ariam", "eriam", "iriam", "poriam"};
        // These endings leave the caller's '0' in place, although the last letter alone could give
        // '1': "falarei" stays '0', "falar" gets '1'.
        for (const char* e : kEndings)
            if (ends_with(w, n, e)) return;
        code[0] = (z && std::strchr("a\xE1" "e\xEAio\xF4usrzm\xED", z)) ? '1' : '0';
    } else {
        code[0] = '1';
    }
}

void spell_code_final_vowel(int L, const char* w, int n, const uint32_t* cls, char* code) {
    char z = n > 0 ? w[n - 1] : '\0', y = n > 1 ? w[n - 2] : '\0';
    if (L == 3) {
        code[0] = (z && std::strchr("a\xE0" "e\xE9\xE8i\xED\xEFo\xF3\xF2", z)) ? '1' : '2';
    } else if (L == 5) {
        code[0] = '5';
    } else if (L == 12) {
        // The order matters: "mos" must be tested before the plain final s. "falamos" gives '1',
        // "falas" '2', "falam" '4' and "fala" '3'.
        if (ends_with(w, n, "mos")) code[0] = '1';
        else if (z && std::strchr("s\xE1\xEA\xF4\xEDrz", z)) code[0] = '2';
        else if (z == 'm' || (is_vowel(cls, z) && uc(y) == 0xD2) || uc(y) == 0xF5) code[0] = '4';
        else code[0] = '3';
    }
}

void spell_code_language(int L, char* code) {
    const char* c = L == 3 ? "03" : L == 5 ? "08" : L == 9 ? "06" : "00";
    code[0] = c[0];
    code[1] = c[1];
}

// Scans from the right for the last vowel, then for the next vowel with a consonant in between,
// and returns that vowel's place counted from the end (the last letter is 1). A vowel at index 0
// before the last vowel counts even without a consonant. Returns 0 when there is no such vowel.
int spell_code_syllable(const char* w, int n, const uint32_t* cls) {
    int v = -1, p = -1, result = -1;
    bool consonant = false;
    for (int i = n - 1; i >= 0; --i) {
        if (is_vowel(cls, w[i])) {
            if (v < 0) {
                v = i;
            } else if (i == 0) {
                result = n;
                break;
            } else if (consonant) {
                p = i;
                break;
            }
        } else if (v >= 0) {
            consonant = true;
        }
    }
    if (result >= 0) return result;
    if (p < 0) return 0;
    if (p == 0) return n - p;
    char b = w[p - 1], c = w[p];
    if (is_vowel(cls, b)) {
        static const char* const kFalling[] = {"ua", "ue", "ui", "ia", "ie", "io", "ao", "oa", "eo",
                                               "oe", "ea", "ae", "uo", "iu", "\xFC" "e", "\xFCi"};
        // In these pairs the first vowel is the one wanted, so the place moves one further from
        // the end: "causa" finds u at index 2 and gives 5 - 2 + 1 = 4, the a. In "cuenta" the pair
        // "ue" keeps the e, 6 - 2 = 4.
        static const char* const kRising[] = {"ai", "au", "ei", "eu", "oi", "ou"};
        for (const char* d : kFalling)
            if (d[0] == b && d[1] == c) return n - p;
        for (const char* d : kRising)
            if (d[0] == b && d[1] == c) return n - p + 1;
        return 0;
    }
    return n - p;
}

// The code is the stressed vowel's place from the end, as in spell_code_syllable: "hablar" gives
// 2, "hablando" 4. The fixed endings come first because the scan would pass over adjoining vowels:
// "desea" would give 4 instead of 2. A letter with one of the tested class bits leaves the code
// unchanged.
void spell_code_stress(const char* w, int n, const uint32_t* cls, char* code) {
    for (int i = 0; i < n; ++i)
        if (cls[uc(w[i])] & (0x04064000u | SPC_ACUTE)) return;
    char z = n > 0 ? w[n - 1] : '\0';
    if (z == 'r' || z == 'd') code[1] = '2';
    else if (ends_with(w, n, "ndo") || ends_with(w, n, "mos")) code[1] = '4';
    else if (ends_with(w, n, "ea") || ends_with(w, n, "ee") || ends_with(w, n, "oa") || ends_with(w, n, "oe"))
        code[1] = '2';
    else if (ends_with(w, n, "ean") || ends_with(w, n, "een") || ends_with(w, n, "oen")) code[1] = '3';
    else if (n > 2) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d", spell_code_syllable(w, n, cls) % 100);
        code[0] = buf[0];
        code[1] = buf[1];
    }
}

void spell_code_homograph(int L, int case_class, char* code) {
    code[0] = (L == 6 && case_class != 1) ? '0' : '1';
}

// '1' is a doubled final character that is no vowel, '2' a doubled vowel in language 6, '0'
// anything else.
char spell_code_doubled_end(int L, const char* w, const uint32_t* cls, int n) {
    if (n < 2) return '0';
    char z = w[n - 1], y = w[n - 2];
    if (y != z) return '0';
    if (!is_vowel(cls, z)) return '1';
    return L == 6 ? '2' : '0';
}

// Expects the homographs' cases and count to be in the record already. The result is 0 on every
// path, so it does not tell whether the word was coded.
int spell_classify_ending(const char* word, int length, const LexiconState* st, WordRecord* wr) {
    if (length >= 65 || length < 0) return 0;
    char w[SPELL_WORD_BUF];
    std::memcpy(w, word, static_cast<size_t>(length));
    w[length] = '\0';
    const uint32_t* cls = st->class_table;
    // The coders see the word in the first homograph's case; the caller's text is untouched
    // because w is a copy.
    if (wr->entry_case[0] != 0) spell_apply_case(w, length, wr->entry_case[0], &wr->entry_case_mask[0], 0, cls);
    char code[3] = {'0', '0', '\0'};
    wr->attr_flags = 0;
    const int L = st->language;
    AffixRecord* a = &wr->affix;
    if (L == 16) {
        spell_code_article(w, wr->entry_case[0], cls, code);
        wr->entry_b1[0] = static_cast<uint8_t>(code[0] - '0');
        return 0;
    }
    // Language 0 matches every set, so it takes this branch and never reaches the homograph loop
    // below.
    if (spell_lang_in(L, spell_lang_bit(3) | spell_lang_bit(5) | spell_lang_bit(8) | spell_lang_bit(9) |
                             spell_lang_bit(12))) {
        spell_code_verb_ending(L, w, length, code);
        if (code[0] == '1' && spell_lang_in(L, spell_lang_bit(3) | spell_lang_bit(5) | spell_lang_bit(12))) {
            char c2[3] = {'0', '0', '\0'};
            spell_code_final_vowel(L, w, length, cls, c2);
            int x = c2[0] - '0';
            if (L == 3 || L == 5) {
                a->affix_class = static_cast<uint16_t>(a->affix_class | (x & 7));
                // The shift frees the low four bits for the language code added below. Starting
                // from 0, language 3 with a final vowel gives 1, then 0x10, then 0x13; language 5
                // gives 0x58. Bits already in affix_class move up too, as nothing here clears it.
                a->affix_class = static_cast<uint16_t>(a->affix_class << 4);
            } else if (L == 12) {
                a->affix_class = static_cast<uint16_t>(a->affix_class | (x & 7));
            }
        }
        if (L == 3 || L == 5 || L == 9) {
            char c3[3] = {'0', '0', '\0'};
            spell_code_language(L, c3);
            a->affix_class = static_cast<uint16_t>(a->affix_class | (code_value(c3) & 0xF));
        }
        if (L == 8) {
            char c4[3] = {'0', '0', '\0'};
            spell_code_stress(w, length, cls, c4);
            a->affix_class = static_cast<uint16_t>(a->affix_class | (code_value(c4) & 0xF));
        }
        // Must stay after the steps above, so that affix_class is complete when the masks are
        // made.
        spell_affix_masks(st, wr);
        return 0;
    }
    if (spell_lang_in(L, spell_lang_bit(6) | spell_lang_bit(7) | spell_lang_bit(10) | spell_lang_bit(11) |
                             spell_lang_bit(13) | spell_lang_bit(17))) {
        // The second bound keeps the index inside the record's arrays even if entry_count is
        // larger.
        for (int i = 0; i < wr->entry_count && i < SPELL_HOMOGRAPHS; ++i) {
            char c5[3] = {'0', '0', '\0'};
            spell_code_homograph(L, wr->entry_case[i], c5);
            if (c5[0] == '1') wr->entry_flags[i] |= 0x8;
            wr->entry_link[i] = 0;
            wr->entry_packed[i] = 0;
            // The ending code fits the low two bits and is the same for every homograph, since all
            // share the one word.
            if (L == 6 || L == 7 || L == 13)
                wr->entry_packed[i] |= static_cast<uint8_t>((spell_code_doubled_end(L, w, cls, length) - '0') & 3);
        }
    }
    return 0;
}
