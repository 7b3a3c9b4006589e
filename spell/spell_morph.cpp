// spell_morph.cpp - Romance morphology: an elided article or pronoun in
// front ("l'", "qu'") and pronouns joined by hyphens behind ("-t-il",
// "-moi") for the languages whose lexicon carries an affix table (the
// short-word hash): French, Italian, Catalan.
//
// The word is split into prefix, stem and suffix; prefix and suffix must
// be in the affix table, the stem in the lexicon, the stem must take them
// (its form masks against the affixes' class words), an elided prefix must
// stand before a vowel or h, and a French inverted subject pronoun must fit
// the verb's last letter.
#include <cstring>

#include "spell/spell_engine.h"

namespace {

inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

// Class word of an affix, 0 when it is not in the table.
uint16_t affix_class_of(const WordRecord* wr, const char* text, int n) {
    if (n <= 0 || n > 14) return 0;
    uint16_t check;
    int slot = 0;
    if (spell_short_word_probe(text, 0, n - 1, &check, &slot, wr->affix.short_hash_size, wr->affix.short_hash) != 10)
        return 0;
    return lex_get16(wr->affix.short_hash + 4 * slot);
}

// The flags byte of an affix's slot (Spanish: the pronoun may follow a form
// that drops its s, the stem class carries its accent).
int affix_slot_flags(const WordRecord* wr, const char* text, int n) {
    if (n <= 0 || n > 14) return 0;
    uint16_t check;
    int slot = 0;
    if (spell_short_word_probe(text, 0, n - 1, &check, &slot, wr->affix.short_hash_size, wr->affix.short_hash) != 10)
        return 0;
    return wr->affix.short_hash[4 * slot + 2];
}

bool ends(const char* s, int n, const char* tail) {
    int t = static_cast<int>(std::strlen(tail));
    return t <= n && std::memcmp(s + n - t, tail, static_cast<size_t>(t)) == 0;
}

// The French pronoun table: may pronoun x follow a verb ending in stem S?
bool french_pronoun_fits(const char* S, int m, const char* x) {
    if (m <= 0) return false;
    const char z = S[m - 1];
    auto is = [&](const char* p) { return std::strcmp(x, p) == 0; };
    switch (z) {
        case 'a': case 'c': case 'e': return is("t-il") || is("t-elle") || is("t-on");
        case 'd': case 't':
            if (is("il") || is("elle") || is("on")) return true;
            return (is("ils") || is("elles")) && ends(S, m, "nt");
        case 'i': return is("je") && ends(S, m, "ai");
        case 's': return is("je") || is("tu") || is("y") || is("en") || is("y-en");
        case 'x': return is("je") || is("tu");
        case 'z': return is("y") || is("en") || is("y-en");
        default: return uc(z) == 0xE9 && is("je");
    }
}

// The stem's capitals must fit its entry: the written stem against the homographs.
bool stem_case_fits(CheckerBlock* block, int from, int length) {
    WordRecord* wr = block->context->record;
    SpellMask m{};
    for (int p = 0; p < length; ++p)
        if (spell_mask_test(&wr->word_case_mask, from + p)) spell_mask_set(&m, p);
    int cls = 0;
    {
        int caps = 0;
        for (int p = 0; p < length; ++p) caps += spell_mask_test(&m, p);
        if (caps == 0) cls = 0;
        else if (caps == 1 && spell_mask_test(&m, 0)) cls = 1;
        else if (caps == length) cls = 2;
        else cls = 3;
    }
    if (wr->word_case == SPELL_CASE_UPPER) cls = SPELL_CASE_UPPER;
    for (int i = 0; i < wr->entry_count; ++i) {
        int e = wr->entry_case[i] == SPELL_CASE_ANY ? 0 : wr->entry_case[i];
        if (spell_case_fits(block->word + from, length, cls, &m, e, &wr->entry_case_mask[i]) == 0) return true;
    }
    // A capital after the elided article at a sentence start is fine for a lower-case stem.
    return from > 0 && cls == SPELL_CASE_INITIAL && wr->entry_count > 0 && wr->entry_case[0] == 0;
}

}  // namespace

int spell_affix_stem_test(const char* stem, int m, char prefix_first, const char* prefix, int language,
                          const uint32_t* cls) {
    if (m <= 0) return 11;
    const char q = stem[0];
    if (prefix_first && !(cls[uc(q)] & SPC_VOWEL) && q != 'h' && uc(q) != 0xFF) {
        return (language == 5 && std::strcmp(prefix, "d'") == 0 && m == 4 && std::memcmp(stem, "yeux", 4) == 0) ? 10
                                                                                                            : 11;
    }
    if (language == 9 && std::strcmp(prefix, "c'") == 0 && !(cls[uc(q)] & SPC_EI)) return 11;
    return 10;
}

void spell_unaccent_capitals(char* word, const uint32_t* cls, int language) {
    for (char* p = word; *p; ++p) {
        uint32_t c = cls[uc(*p)];
        if (!(c & SPC_UPPER) || !(c & SPC_VOWEL) || !(c & 0x04064000u)) continue;
        if (language == 8 && (c & SPC_DIAERESIS)) continue;
        const unsigned char v = uc(*p);
        if (v >= 0xC0 && v <= 0xC5) *p = 'A';
        else if (v >= 0xC8 && v <= 0xCB) *p = 'E';
        else if (v >= 0xCC && v <= 0xCF) *p = 'I';
        else if (v >= 0xD2 && v <= 0xD6) *p = 'O';
        else if (v >= 0xD9 && v <= 0xDC) *p = 'U';
    }
}

int spell_morph_check(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const uint32_t* cls = ctx->state->class_table;
    const int L = block->language;
    block->word_flags &= ~0x3417u;
    AffixRecord* a = &wr->affix;
    a->prefix_text[0] = a->suffix_text[0] = '\0';
    const char* W = block->word;
    const int n = block->word_length;
    int r = spell_lookup_word(W, n, block);
    if (r == 10 || r == 2) return r;
    if (!a->short_hash_size || n < 2) return 11;
    if (L == 8 && spell_morph_accent_gate(W, block, r) == 11) return 11;

    // Prefix: up to the first apostrophe.
    int from = 0;
    uint16_t prefix_class = 0;
    if (wr->rec_flags & 0x400) {
        const char* ap = static_cast<const char*>(std::memchr(W, '\'', static_cast<size_t>(n)));
        int p = ap ? static_cast<int>(ap - W) + 1 : 0;
        if (p > 0 && p <= 8) {
            prefix_class = affix_class_of(wr, W, p);
            if (prefix_class) {
                if (p >= n) {   // nothing but the elided form
                    block->word_flags |= 0x10;
                    wr->rec_flags |= 0x100;
                    return 3;
                }
                std::memcpy(a->prefix_text, W, static_cast<size_t>(p));
                a->prefix_text[p] = '\0';
                a->prefix_class = prefix_class;
                from = p;
            }
        }
    }
    // Suffix: the longest hyphenated ending in the table.
    int to = n;
    uint16_t suffix_class = 0;
    if (block->hyphen_mask.w[0] || block->hyphen_mask.w[1]) {
        for (int k = n - from - 1 < 12 ? n - from - 1 : 12; k >= 2; --k) {
            const char* cand = W + n - k;
            if (cand[0] != '-') continue;
            uint16_t c = affix_class_of(wr, cand, k);
            if (!c) continue;
            suffix_class = c;
            std::memcpy(a->suffix_text, cand, static_cast<size_t>(k));
            a->suffix_text[k] = '\0';
            a->suffix_class = c;
            to = n - k;
            break;
        }
    }
    // Spanish pronouns are joined without a hyphen: the longest ending in the table.
    if (L == 8 && to == n) {
        for (int k = n - from - 2 < 8 ? n - from - 2 : 8; k >= 2; --k) {
            uint16_t c = affix_class_of(wr, W + n - k, k);
            if (!c) continue;
            suffix_class = c;
            std::memcpy(a->suffix_text, W + n - k, static_cast<size_t>(k));
            a->suffix_text[k] = '\0';
            a->suffix_class = c;
            to = n - k;
            break;
        }
    }
    if (from == 0 && to == n) return 11;
    const int m = to - from;
    if (m <= 0) return 11;
    char stem[SPELL_WORD_BUF];
    std::memcpy(stem, W + from, static_cast<size_t>(m));
    stem[m] = '\0';
    if (prefix_class && spell_affix_stem_test(stem, m, W[0], a->prefix_text, L, cls) != 10) {
        block->word_flags |= 0x1;
        return 3;
    }
    if (suffix_class && (L == 8 || L == 12)) {
        // The Iberian verb rules decide; 888 and 889 mean no analysis.
        const bool stem_found = spell_lookup_word(stem, m, block) == 10;
        wr->rec_flags |= 0x80;
        int v;
        if (L == 8) {
            int flags = affix_slot_flags(wr, a->suffix_text, static_cast<int>(std::strlen(a->suffix_text)));
            v = stem_found ? spell_es_stem_found(stem, flags, block) : spell_es_stem_missing(stem, flags, block);
        } else {
            v = stem_found ? spell_pt_pronoun(stem, block) : spell_pt_stem_missing(stem, block);
        }
        return v == 888 || v == 889 ? 11 : v;
    }
    if (spell_lookup_word(stem, m, block) != 10) return 11;
    if (prefix_class) {
        if (!(a->form_mask_a & prefix_class)) {
            block->word_flags |= 0x1;
            return 3;
        }
        wr->rec_flags |= 0x100;
    }
    if (suffix_class) {
        wr->rec_flags |= 0x80;
        if (!(a->form_mask_b & suffix_class)) {
            block->word_flags |= 0x2;
            return 3;
        }
        if (L == 5 && (suffix_class & 0x8000) && !french_pronoun_fits(stem, m, a->suffix_text + 1)) {
            block->word_flags |= 0x2;
            return 3;
        }
    }
    return stem_case_fits(block, from, m) ? 10 : 11;
}
