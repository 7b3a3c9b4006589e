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
#include "spell/spell_userdict.h"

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

int spell_affix_pronoun_test(const char* stem, int m, const char* suffix, uint16_t suffix_class, int language) {
    if (language != 5 || !(suffix_class & 0x8000) || suffix[0] != '-') return 10;
    const char* x = suffix + 1;
    if (french_pronoun_fits(stem, m, x)) return 10;
    const bool plural = std::strcmp(x, "ils") == 0 || std::strcmp(x, "elles") == 0;
    if (plural && m >= 2 && (stem[m - 1] == 'd' || stem[m - 1] == 't') && stem[m - 2] == 'n') return 10;
    return 11;
}

int spell_affix_compatible(const LexiconState* state, const WordRecord* record) {
    const int L = state->language;
    if (L != 12 && L != 5 && L != 9 && L != 3) return 10;
    const AffixRecord* a = &record->affix;
    if (a->prefix_text[0] && !(a->form_mask_a & a->prefix_class)) return 11;
    if (a->suffix_text[0] && !(a->form_mask_b & a->suffix_class)) {
        // French "-la" after a word in capitals, accents dropped, of the
        // classes that take it.
        const bool french_la = L == 5 && std::strcmp(a->suffix_text, "-la") == 0 &&
                               (record->variant_word & 0x40) && record->word_case == SPELL_CASE_UPPER &&
                               (a->form_mask_b & 0x1A00);
        if (!french_la) return 11;
    }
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
    if (a->short_hash_size && block->apostrophe_follows) {
        int v = spell_morph_trailing_apostrophe(block);
        if (v) return v;
    }
    if (a->short_hash_size && (((L == 5 || L == 12 || L == 3) && block->hyphen_precedes) ||
                               (L == 3 && block->apostrophe_precedes))) {
        int v = spell_morph_leading_mark(block);
        if (v != 11) return v;
    }
    const char* W = block->word;
    const int n = block->word_length;
    int r = L == 3 ? spell_catalan_lookup(W, n, block) : spell_lookup_word(W, n, block);
    if (r == 10 || r == 2) return r;
    if (!a->short_hash_size || n < 2) return 11;
    if (L == 8 && spell_morph_accent_gate(W, block, r) == 11) return 11;

    // Prefix: up to the first apostrophe.
    int from = 0;
    uint16_t prefix_class = 0;
    if (wr->rec_flags & 0x400) {
        const char* ap = static_cast<const char*>(std::memchr(W, '\'', static_cast<size_t>(n)));
        int p = ap ? static_cast<int>(ap - W) + 1 : 0;
        // A Catalan elided prefix is one letter and the apostrophe ("l'",
        // "d'"); a longer one ("qu'") is no prefix.
        if (L == 3 && p != 2) p = 0;
        if (p > 0 && p <= 9) {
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
    // Catalan pronouns follow a hyphen or an apostrophe ("porta'l",
    // "dona-m'ho"); a word longer than 8 tries at most 8 characters.
    const bool catalan_apostrophe = L == 3 && (wr->rec_flags & 0x400);
    if (block->hyphen_mask.w[0] || block->hyphen_mask.w[1] || catalan_apostrophe) {
        int longest = n - from - 1 < 12 ? n - from - 1 : 12;
        if (L == 3 && n > 8 && longest > 8) longest = 8;
        for (int k = longest; k >= 2; --k) {
            const char* cand = W + n - k;
            if (cand[0] != '-' && !(L == 3 && cand[0] == '\'')) continue;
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
    // Italian pronouns are joined without a hyphen: each ending in the
    // table is tried, the longest first.
    if (L == 9 && to == n) {
        int v = spell_morph_italian_suffixes(W + from, n - from, block);
        if (v < 888) return v;
        a->suffix_text[0] = '\0';
        a->suffix_class = 0;
        wr->rec_flags &= static_cast<uint16_t>(~0x80u);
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
    if (from == 0 && to == n) {
        if (L == 5 || L == 9 || L == 3) return spell_morph_missing_apostrophe(block) == 2 ? 2 : 11;
        return 11;
    }
    const int m = to - from;
    if (m <= 0) return 11;
    char stem[SPELL_WORD_BUF];
    std::memcpy(stem, W + from, static_cast<size_t>(m));
    stem[m] = '\0';
    // An elided article before a stem that cannot take it: a form error
    // when the stem is a word ("l'maison"); an unknown stem is only
    // unknown, and its suggestions are the stems that take the article.
    const bool stem_refuses_prefix =
        prefix_class && spell_affix_stem_test(stem, m, W[0], a->prefix_text, L, cls) != 10;
    if (stem_refuses_prefix) {
        block->word_flags |= 0x1;
        const int found = L == 3 ? spell_catalan_lookup(stem, m, block) : spell_lookup_word(stem, m, block);
        if (found == 10 || found == 2) return 3;
        return 11;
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
    const bool stem_found = (L == 3 ? spell_catalan_lookup(stem, m, block) : spell_lookup_word(stem, m, block)) == 10;
    if (L == 9 && suffix_class && stem_found != false) {
        int v = spell_morph_italian_stem(stem, m, true, block);
        if (v < 888) return v;
    } else if (L == 9 && suffix_class) {
        int v = spell_morph_italian_stem(stem, m, false, block);
        return v >= 888 ? 11 : v;
    }
    if (!stem_found) return L == 5 && spell_morph_accent_capital(stem, m, block) == 10 ? 10 : 11;
    if (prefix_class) {
        if (!(a->form_mask_a & prefix_class)) {
            block->word_flags |= 0x1;
            return 3;
        }
        wr->rec_flags |= 0x100;
        if (L == 9) {
            int v = spell_morph_italian_elision(stem, m, a->prefix_text, prefix_class, block);
            if (v != 10) return v;
        }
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
    // The capitals of the parts are the case verdict's to judge.
    return 10;
}

// ---- Italian and Catalan steps, the missing apostrophe, accented capitals --------

int spell_morph_italian_elision(const char* rest, int n, const char* prefix, uint16_t prefix_class,
                                CheckerBlock* block) {
    if (block->word_flags & 0x20) return 11;
    if (block->language != 9) return 10;
    if (n <= 0) return 11;
    const uint32_t* cls = block->context->state->class_table;
    const unsigned char q = uc(rest[0]);
    const bool vowel_h = (cls[q] & SPC_VOWEL) || q == 'h';
    auto is = [prefix](const char* p) { return std::strcmp(prefix, p) == 0; };
    if (vowel_h && q != 'i') {
        const bool class_ok = !(prefix_class & 0x40) || is("grand'") || is("d'") || is("senz'");
        const bool ei_ok = (cls[q] & SPC_EI) || !(is("c'") || is("ch'") || is("finch'"));
        if (class_ok && ei_ok) return 10;
    } else if (!vowel_h || q == 'i') {
        if (n < 2 || !(cls[uc(rest[1])] & SPC_VOWEL)) return 10;
    }
    block->word_flags |= 0x1;
    return 3;
}

int spell_morph_italian_stem(const char* stem, int m, bool found, CheckerBlock* block) {
    WordRecord* wr = block->context->record;
    AffixRecord* a = &wr->affix;
    if (m <= 0 || m > SPELL_MAX_WORD) return 888;
    if (!found) {
        if (stem[m - 1] != 'r') return 889;
        char e[SPELL_WORD_BUF];
        if (m + 1 > SPELL_MAX_WORD) return 888;
        std::memcpy(e, stem, static_cast<size_t>(m));
        e[m] = 'e';
        e[m + 1] = '\0';
        return spell_lookup_word(e, m + 1, block) == 10 && a->form_mask_b ? 10 : 888;
    }
    if (!a->form_mask_b) return 889;
    if (m >= 2 && stem[m - 2] == 'r' && stem[m - 1] == 'e') {
        // The infinitive loses its final e before a pronoun: fare + lo is farlo.
        char text[SPELL_WORD_BUF];
        int t = static_cast<int>(strnlen(a->suffix_text, sizeof a->suffix_text));
        if (m - 1 + t > SPELL_MAX_WORD) return 11;
        std::memcpy(text, stem, static_cast<size_t>(m - 1));
        std::memcpy(text + m - 1, a->suffix_text, static_cast<size_t>(t));
        text[m - 1 + t] = '\0';
        spell_list_append(text, m - 1 + t, wr, 0);
        block->alt_count = wr->alt_count;
        block->alt_used = wr->alt_used;
        block->context->ctx_flags |= 4;
        block->word_flags |= 0x1000;
        return 2;
    }
    if (stem[m - 1] == 'r') return 10;
    if (wr->rec_flags & 0x100) {
        block->word_flags |= 0x1;
        return 3;
    }
    return 10;
}

int spell_catalan_lookup(const char* word, int n, CheckerBlock* block) {
    if (n <= 0 || n > SPELL_MAX_WORD) return 11;
    WordRecord* wr = block->context->record;
    if (wr->marker_bits.w[0] || wr->marker_bits.w[1]) {
        // A marker written between two l's stands for the middle dot.
        char marked[SPELL_WORD_BUF];
        std::memcpy(marked, word, static_cast<size_t>(n));
        marked[n] = '\0';
        if (block->variant & 0x40)
            for (int i = 1; i + 1 < n; ++i)
                if (marked[i] == '.' && marked[i - 1] == 'l' && marked[i + 1] == 'l') {
                    marked[i] = static_cast<char>(0xB7);
                    break;
                }
        for (int p = 0; p + 1 < n && n < SPELL_MAX_WORD; ++p) {
            if (!spell_mask_test(&wr->marker_bits, p) || marked[p] != 'l' || marked[p + 1] != 'l') continue;
            char dotted[SPELL_WORD_BUF];
            std::memcpy(dotted, marked, static_cast<size_t>(p) + 1);
            dotted[p + 1] = static_cast<char>(0xB7);
            std::memcpy(dotted + p + 2, marked + p + 1, static_cast<size_t>(n - p - 1));
            dotted[n + 1] = '\0';
            if (spell_lookup_word(dotted, n + 1, block) == 10) {
                block->list_flags |= 2;
                spell_mask_set(&wr->aux_mask, p);
                return 10;
            }
        }
    }
    int r = spell_lookup_word(word, n, block);
    if (r != 11) return r;
    char dotted[SPELL_WORD_BUF];
    std::memcpy(dotted, word, static_cast<size_t>(n));
    dotted[n] = '\0';
    bool changed = false;
    for (int i = 1; i + 1 < n; ++i)
        if (dotted[i] == '.' && dotted[i - 1] == 'l' && dotted[i + 1] == 'l') {
            dotted[i] = static_cast<char>(0xB7);
            changed = true;
        }
    if (!changed) return 11;
    r = spell_lookup_word(dotted, n, block);
    if (r == 10) block->list_flags |= 2;
    return r;
}

namespace {

// The accented forms a plain letter may stand for when written as a capital.
const char* accent_forms(char c) {
    switch (c) {
        case 'a': return "\xE2\xE0\xE1\xE4";
        case 'e': return "\xE9\xE8\xEA\xEB";
        case 'i': return "\xEE\xED\xEF";
        case 'o': return "\xF4\xF3\xF6";
        case 'u': return "\xFB\xF9\xFA\xFC";
        case 'c': return "\xE7";
        default: return nullptr;
    }
}

struct AccentSearch {
    CheckerBlock* block;
    char text[SPELL_WORD_BUF];
    int n;
    int places[SPELL_MAX_WORD];
    int place_count;
    int lookups;
    char found[SPELL_ALT_MAX][SPELL_WORD_BUF];
    int found_count;
};

// Every form with accents on up to `left` more of the capital places from
// `from` on; lookups are bounded.
void accent_walk(AccentSearch* as, int from, int left, bool changed) {
    if (changed && left == 0) {
        if (as->lookups++ >= 400 || as->found_count >= SPELL_ALT_MAX) return;
        if (spell_lookup_word(as->text, as->n, as->block) == 10)
            std::memcpy(as->found[as->found_count++], as->text, static_cast<size_t>(as->n) + 1);
    }
    if (left == 0) return;
    for (int k = from; k < as->place_count; ++k) {
        const int p = as->places[k];
        const char plain = as->text[p];
        for (const char* f = accent_forms(plain); f && *f; ++f) {
            as->text[p] = *f;
            accent_walk(as, k + 1, left - 1, true);
        }
        as->text[p] = plain;
    }
}

}  // namespace

int spell_accent_capitals(const char* word, int m, CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const uint32_t* cls = ctx->state->class_table;
    const int L = block->language;
    if (m <= 0 || m > SPELL_MAX_WORD) return 11;
    spell_list_reset(wr);
    block->alt_count = block->alt_used = 0;
    // Where the stem's capitals are: the word's mask from the prefix on.
    const int from = static_cast<int>(strnlen(wr->affix.prefix_text, sizeof wr->affix.prefix_text));
    SpellMask caps{};
    int cap_count = 0;
    for (int i = 0; i < m; ++i)
        if (spell_mask_test(&wr->word_case_mask, from + i)) spell_mask_set(&caps, i), ++cap_count;
    if (wr->word_case == SPELL_CASE_UPPER)
        for (int i = 0; i < m; ++i) spell_mask_set(&caps, i);
    if (L == 8 && block->variant == 64) {
        if (wr->word_case == SPELL_CASE_LOWER) return 11;
        for (int i = 0; i < m; ++i)
            if (cls[uc(word[i])] & SPC_ACUTE) {
                if (spell_mask_test(&caps, i)) block->word_flags |= 0x1000000;
                return 11;
            }
    }
    // The user dictionaries: an accent on the first letter.
    if (wr->word_case >= 1 && wr->word_case <= 3 && block->client && accent_forms(word[0]) && word[0] != 'c') {
        for (const char* f = accent_forms(word[0]); *f; ++f) {
            if (uc(*f) == 0xE4 || uc(*f) == 0xEB || uc(*f) == 0xEF || uc(*f) == 0xF6 || uc(*f) == 0xFC ||
                uc(*f) == 0xFA)
                continue;   // the forms the dictionaries are asked for: â à á, é è ê, î í, ô ó, û ù
            char t[SPELL_WORD_BUF];
            std::memcpy(t, word, static_cast<size_t>(m));
            t[m] = '\0';
            t[0] = *f;
            UserDictHit hits[SPELL_HOMOGRAPHS];
            int n = userdict_query_hits(block->client, L, t, wr->word_case, &wr->word_case_mask, hits,
                                        SPELL_HOMOGRAPHS);
            if (n <= 0) continue;
            for (int k = 0; k < n; ++k)
                if ((hits[k].marker_mask.w[0] || hits[k].marker_mask.w[1]) && hits[k].case_class <= wr->word_case)
                    return 11;
            wr->entry_count = 1;
            wr->entry_case[0] = hits[0].case_class;
            wr->entry_case_mask[0] = hits[0].capital_mask;
            wr->rec_flags |= 2;
            block->list_flags |= 0x20;
            return 10;
        }
    }
    // The lexicon: forms with accents where the word has capitals (only
    // there may a written word lack them).
    AccentSearch as{};
    as.block = block;
    std::memcpy(as.text, word, static_cast<size_t>(m));
    as.text[m] = '\0';
    as.n = m;
    for (int i = 0; i < m; ++i)
        if (spell_mask_test(&caps, i) && accent_forms(word[i])) as.places[as.place_count++] = i;
    if (as.place_count == 0) return 11;
    if (ctx->state->anagram && wr->anagram_groups) {
        // The accent-insensitive scan of the key table's blocks; of the words
        // it finds, those whose accents stand only on the word's capitals.
        spell_list_reset(wr);
        spell_accent_scan(word, m, ctx->state, wr, 0);
        for (int k = 0; k < wr->alt_count && as.found_count < SPELL_ALT_MAX; ++k) {
            const char* f = wr->alt_text + wr->alt_offsets[k];
            if (static_cast<int>(strnlen(f, SPELL_MAX_WORD + 1)) != m) continue;
            char lowered[SPELL_WORD_BUF];
            bool fits = true;
            for (int i = 0; i < m; ++i) {
                unsigned char c = uc(f[i]);
                if (cls[c] & SPC_UPPER) c = static_cast<unsigned char>(c + 32);
                lowered[i] = static_cast<char>(c);
                if (lowered[i] != word[i] && !spell_mask_test(&caps, i)) fits = false;
            }
            lowered[m] = '\0';
            if (fits) std::memcpy(as.found[as.found_count++], lowered, static_cast<size_t>(m) + 1);
        }
    } else {
        // Fewer accents first: one, then two, then three at most.
        for (int depth = 1; depth <= 3 && as.found_count == 0; ++depth) accent_walk(&as, 0, depth, false);
    }
    if (as.found_count == 0) {
        spell_list_reset(wr);
        return 11;
    }
    int case_floor = cap_count == 0 ? 0 : (cap_count == 1 && spell_mask_test(&caps, 0)) ? 1 : cap_count == m ? 2 : 3;
    if (wr->word_case == SPELL_CASE_UPPER) case_floor = 2;
    spell_list_reset(wr);
    for (int k = 0; k < as.found_count; ++k) {
        char form[SPELL_WORD_BUF];
        std::memcpy(form, as.found[k], static_cast<size_t>(m) + 1);
        spell_apply_case(form, m, case_floor, &caps, case_floor, cls);
        spell_unaccent_capitals(form, cls, L);
        spell_list_append(form, m, wr, 1);
    }
    block->alt_count = wr->alt_count;
    block->alt_used = wr->alt_used;
    wr->entry_count = 1;
    wr->rec_flags |= 2;
    ctx->ctx_flags |= 0x40;
    return 10;
}

int spell_morph_accent_capital(const char* stem, int m, CheckerBlock* block) {
    WordRecord* wr = block->context->record;
    if (!(block->variant & 0x40) || wr->word_case == SPELL_CASE_LOWER) return 0;
    return spell_accent_capitals(stem, m, block) == 10 ? 10 : 0;
}

int spell_morph_missing_apostrophe(CheckerBlock* block) {
    WordRecord* wr = block->context->record;
    AffixRecord* a = &wr->affix;
    const uint32_t* cls = block->context->state->class_table;
    const char* W = block->word;
    const int n = block->word_length;
    const int L = block->language;
    if (block->period_follows || n < 3 || n > SPELL_MAX_WORD || !std::strchr("cdjlmnstv", W[0])) return 11;
    const char* R = W + 1;
    const int m = n - 1;
    char prefix[3] = {W[0], '\'', '\0'};
    if (spell_lookup_word(R, m, block) != 10) return 11;
    uint16_t pc = affix_class_of(wr, prefix, 2);
    if (!pc || !(a->form_mask_a & pc) || spell_affix_stem_test(R, m, prefix[0], prefix, L, cls) != 10) {
        block->list_flags &= static_cast<uint16_t>(~0x20u);
        return 11;
    }
    if (L == 9) {
        const unsigned char q = uc(R[0]);
        const bool ok = ((cls[q] & SPC_VOWEL) || q == 'h') && !(q == 'i' && (cls[uc(R[1])] & SPC_VOWEL)) &&
                        ((cls[q] & SPC_EI) || std::strcmp(prefix, "c'") != 0);
        if (!ok) {
            block->list_flags &= static_cast<uint16_t>(~0x20u);
            return 11;
        }
    }
    spell_list_append(R, m, wr, 0);
    block->alt_count = wr->alt_count;
    block->alt_used = wr->alt_used;
    std::memcpy(a->prefix_text, prefix, sizeof prefix);
    block->context->ctx_flags |= 4;
    block->word_flags |= 0x2000;
    return 2;
}

// ---- the apostrophe after the word and the mark before it ---------------------------

int spell_morph_trailing_apostrophe(CheckerBlock* block) {
    WordRecord* wr = block->context->record;
    const int n = block->word_length;
    if (n <= 0 || n > SPELL_MAX_WORD || block->word[n - 1] != '\'') return 0;
    const int r = spell_lookup_word(block->word, n, block);
    if (affix_class_of(wr, block->word, n)) {   // an elided form standing alone, as "l'"
        wr->rec_flags |= 0x100;
        block->word_flags |= 0x10;
        return 3;
    }
    if (r == 10 && block->language == 9) return 10;   // an Italian word ending in an apostrophe
    // The apostrophe closes a quotation: it goes back to the text after the word.
    block->word[n - 1] = '\0';
    block->word_length = static_cast<int16_t>(n - 1);
    --block->context->word_end;
    const size_t t = strnlen(block->text_after, SPELL_MAX_WORD);
    const size_t keep = t < SPELL_MAX_WORD ? t : SPELL_MAX_WORD - 1;
    std::memmove(block->text_after + 1, block->text_after, keep);
    block->text_after[0] = '\'';
    block->text_after[keep + 1] = '\0';
    return 0;
}

int spell_morph_leading_mark(CheckerBlock* block) {
    WordRecord* wr = block->context->record;
    const char mark = block->language == 3 && block->apostrophe_precedes ? '\'' : '-';
    const int n = block->word_length;
    if (n <= 0 || n + 1 > SPELL_MAX_WORD) return 11;
    char text[SPELL_WORD_BUF];
    text[0] = mark;
    std::memcpy(text + 1, block->word, static_cast<size_t>(n));
    text[n + 1] = '\0';
    if (!affix_class_of(wr, text, n + 1)) return 11;
    // A pronoun written apart from its verb ("a -t-il"): nothing but an affix.
    wr->rec_flags |= 0x80;
    block->word_flags |= 0x10;
    ++block->context->word_end;
    std::memcpy(block->word, text, static_cast<size_t>(n) + 2);
    block->word_length = static_cast<int16_t>(n + 1);
    const size_t b = strnlen(block->text_before, SPELL_MAX_WORD);
    if (b && block->text_before[b - 1] == mark) block->text_before[b - 1] = '\0';
    return 3;
}

// ---- Italian pronouns joined to the verb ---------------------------------------------

int spell_morph_italian_suffixes(const char* T, int tn, CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    AffixRecord* a = &wr->affix;
    if (tn <= 0 || tn > SPELL_MAX_WORD) return 888;
    const int16_t kept_end = ctx->word_end;
    // A suffix of three or more letters after a stem that takes none is
    // remembered; a shorter one tried later brings it back.
    struct {
        bool have;
        uint16_t cls;
        int16_t end;
        int stem_length;
        char text[14];
    } kept{};
    int verdict = 888;
    for (int k = tn > 8 ? 8 : tn; k >= 2; --k) {
        const char* cand = T + tn - k;
        const uint16_t c = affix_class_of(wr, cand, k);
        if (!c) {
            verdict = 889;
            continue;
        }
        const int m = tn - k;
        if (m == 1) {
            verdict = 11;
            continue;
        }
        ctx->word_end = static_cast<int16_t>(kept_end - k);
        wr->rec_flags |= 0x80;
        std::memcpy(a->suffix_text, cand, static_cast<size_t>(k));
        a->suffix_text[k] = '\0';
        a->suffix_class = c;
        if (m == 0) {
            block->word_flags |= 0x10;
            return 3;
        }
        char S[SPELL_WORD_BUF];
        std::memcpy(S, T, static_cast<size_t>(m));
        S[m] = '\0';
        if (spell_lookup_word(S, m, block) == 10) {
            if (block->word_flags & 0x20) {
                verdict = 11;
            } else if (a->form_mask_b) {
                verdict = spell_morph_italian_stem(S, m, true, block);
            } else if (k >= 3) {
                kept.have = true;
                kept.cls = c;
                kept.end = ctx->word_end;
                kept.stem_length = m;
                std::memcpy(kept.text, a->suffix_text, sizeof kept.text);
                verdict = 889;
            } else {
                if (kept.have) {
                    // The longer pronoun stands: the stem it left goes to the list.
                    a->suffix_class = kept.cls;
                    wr->rec_flags |= 0x80;
                    ctx->word_end = kept.end;
                    spell_list_append(S, kept.stem_length < m ? kept.stem_length : m, wr, 1);
                    block->alt_count = wr->alt_count;
                    block->alt_used = wr->alt_used;
                    std::memcpy(a->suffix_text, kept.text, sizeof kept.text);
                }
                verdict = 889;
            }
            if (verdict == 10 || verdict == 3 || !kept.have) break;
            continue;
        }
        verdict = spell_morph_italian_stem(S, m, false, block);
        if (verdict != 889) break;
    }
    ctx->word_end = kept_end;
    return verdict;
}
