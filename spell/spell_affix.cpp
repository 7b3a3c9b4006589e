// spell_affix.cpp - the capitals of a word the morphology split into an
// elided prefix, a stem and an attached pronoun ("l'Europe", "dit-il",
// "dimmelo").  The stem keeps the capitals its lexicon entry asks for, an
// all-capitals stem takes an all-capitals pronoun, and the prefix follows
// the word's place in the sentence; a word that had to be changed is
// proposed with the three parts in their corrected case.
#include <cstring>

#include "spell/spell_engine.h"

namespace {

unsigned char uc(char c) { return static_cast<unsigned char>(c); }

// The capitals of the text being judged: its case class and mask.
struct Written {
    int word_case;
    SpellMask word_case_mask;
};

// The case class of text[from, from + n) under the word's capital mask, and
// that stretch's own mask (position 0 = the stretch's first character).
int part_case(const Written* wr, int from, int n, SpellMask* own) {
    spell_mask_clear(own);
    if (n <= 0) return SPELL_CASE_LOWER;
    int caps = 0;
    for (int p = 0; p < n && from + p < 64; ++p)
        if (wr->word_case == SPELL_CASE_UPPER || spell_mask_test(&wr->word_case_mask, from + p)) {
            spell_mask_set(own, p);
            ++caps;
        }
    if (caps == 0) return SPELL_CASE_LOWER;
    if (caps == 1 && spell_mask_test(own, 0)) return SPELL_CASE_INITIAL;
    if (caps == n || wr->word_case == SPELL_CASE_UPPER) return SPELL_CASE_UPPER;
    return SPELL_CASE_MIXED;
}

// Letters that take no capital (the apostrophe, the hyphen) do not count
// against an all-capitals part.
int letters_case(const char* text, int from, int n, const Written* wr, const uint32_t* cls, SpellMask* own) {
    int c = part_case(wr, from, n, own);
    if (c != SPELL_CASE_MIXED) return c;
    int letters = 0, caps = 0;
    for (int p = 0; p < n; ++p)
        if (cls[uc(text[from + p])] & (SPC_UPPER | SPC_LOWER)) {
            ++letters;
            caps += spell_mask_test(own, p);
        }
    return letters > 0 && caps == letters ? static_cast<int>(SPELL_CASE_UPPER) : c;
}

bool masks_equal(const SpellMask& a, const SpellMask& b) { return a.w[0] == b.w[0] && a.w[1] == b.w[1]; }

bool mask_empty(const SpellMask& a) { return !a.w[0] && !a.w[1]; }

SpellMask first_only() {
    SpellMask m{};
    spell_mask_set(&m, 0);
    return m;
}

// Lowers every capital of text (its letters only).
void lower_all(char* text, const uint32_t* cls) {
    for (char* p = text; *p; ++p)
        if (cls[uc(*p)] & SPC_UPPER) *p = static_cast<char>(uc(*p) + 32);
}

}  // namespace

int spell_affix_case(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    AffixRecord* a = &wr->affix;
    const uint32_t* cls = ctx->state->class_table;
    const int L = block->language;

    // 1. The working text: the stored replacement when there is one, else
    // the word; either is held in small letters, the capitals in masks.
    const bool on_alt = (ctx->ctx_flags & 4) && wr->alt_count > 0;
    char X[SPELL_WORD_BUF];
    int n;
    if (on_alt) {
        const char* alt = wr->alt_text + wr->alt_offsets[0];
        n = static_cast<int>(strnlen(alt, SPELL_MAX_WORD));
        std::memcpy(X, alt, static_cast<size_t>(n));
    } else {
        n = block->word_length < 0 ? 0 : block->word_length > SPELL_MAX_WORD ? SPELL_MAX_WORD : block->word_length;
        std::memcpy(X, block->word, static_cast<size_t>(n));
    }
    X[n] = '\0';
    lower_all(X, cls);
    int p = static_cast<int>(strnlen(a->prefix_text, sizeof a->prefix_text));
    int s = static_cast<int>(strnlen(a->suffix_text, sizeof a->suffix_text));
    // The parts must be where the split found them: the prefix at the
    // start, the suffix at the end, a stem between them.
    if (p > 0 && (p >= n || std::strncmp(X, a->prefix_text, static_cast<size_t>(p)) != 0)) p = 0;
    if (s > 0 && (s >= n - p || std::strcmp(X + n - s, a->suffix_text) != 0)) s = 0;
    const int stem_len = n - p - s;
    if (stem_len <= 0) return 10;

    // 2. The parts' own classes and masks as written (from the word's mask,
    // or from the replacement's own capitals).
    Written view{wr->word_case, wr->word_case_mask};
    if (on_alt) {
        const char* alt = wr->alt_text + wr->alt_offsets[0];
        view.word_case = spell_case_class(alt, 0, n - 1, &view.word_case_mask, cls);
    }
    SpellMask pm{}, sm{};
    a->prefix_case = static_cast<uint8_t>(letters_case(X, 0, p, &view, cls, &pm));
    a->suffix_case = static_cast<uint8_t>(letters_case(X, n - s, s, &view, cls, &sm));
    a->stem_case = static_cast<uint8_t>(part_case(&view, p, stem_len, &a->stem_case_mask));
    const bool suffix_capital = L == 9 && (a->suffix_class & 0x8000);
    const int t = a->stem_case;
    const SpellMask m = a->stem_case_mask;
    const int q = spell_sentence_position(block);

    // 3. The homograph's class h and mask k.
    int h;
    SpellMask k{};
    if (wr->entry_count == 2 && wr->entry_case[0] == SPELL_CASE_INITIAL && wr->entry_case[1] == SPELL_CASE_LOWER) {
        h = SPELL_CASE_LOWER;
    } else {
        h = wr->entry_count > 0 ? wr->entry_case[0] : static_cast<int>(SPELL_CASE_ANY);
        k = wr->entry_case_mask[0];
    }
    int stem_target = -1;   // -1: the stem keeps its own capitals
    SpellMask stem_mask{};
    if (h == SPELL_CASE_ANY) {
        if (t == SPELL_CASE_UPPER || mask_empty(m) || (p == 0 && q != 0)) {
            h = SPELL_CASE_LOWER;
        } else {
            stem_target = SPELL_CASE_ANY;
            if (p == 0 && spell_mask_test(&view.word_case_mask, 0)) block->word_flags |= 0x400;
        }
    }

    // 4. The suffix follows the stem.
    int suffix_target = -1;
    SpellMask suffix_mask{};
    const int sc = a->suffix_case;
    if (s > 0) {
        if (masks_equal(k, m) || h < t || h == SPELL_CASE_ANY) {
            if (sc == SPELL_CASE_INITIAL && suffix_capital) {
                // keeps its capital first letter
            } else if (sc != SPELL_CASE_LOWER && !(sc == SPELL_CASE_UPPER && t == SPELL_CASE_UPPER)) {
                if (t == SPELL_CASE_UPPER) suffix_target = SPELL_CASE_UPPER;
                else if (suffix_capital) suffix_target = SPELL_CASE_INITIAL, suffix_mask = first_only();
                else suffix_target = SPELL_CASE_LOWER;
            } else if (sc == SPELL_CASE_LOWER && t == SPELL_CASE_UPPER) {
                suffix_target = SPELL_CASE_UPPER;
            }
        } else if (t == SPELL_CASE_MIXED) {
            stem_target = h;
            stem_mask = k;
            if (sc != SPELL_CASE_LOWER) suffix_target = SPELL_CASE_LOWER;
        } else if (t == SPELL_CASE_UPPER) {
            if (sc != SPELL_CASE_UPPER) suffix_target = SPELL_CASE_UPPER;
        } else if (t == SPELL_CASE_INITIAL) {
            if (sc != SPELL_CASE_LOWER) suffix_target = SPELL_CASE_LOWER;
        }
    }

    // 5. In the middle of a sentence the prefix may keep its capitals (class 4).
    const int pc = a->prefix_case;
    int prefix_target = -1;
    const int prefix_mid = (q == 0 && wr->word_case != SPELL_CASE_UPPER) ? static_cast<int>(SPELL_CASE_ANY) : -1;

    // 6. A stem with fewer capitals than its entry takes the entry's.
    if ((!masks_equal(k, m) && h != SPELL_CASE_ANY && t < h) || (t == SPELL_CASE_MIXED && h != SPELL_CASE_MIXED)) {
        stem_target = h;
        stem_mask = k;
        if (p > 0 && ((pc == SPELL_CASE_UPPER && h != SPELL_CASE_UPPER && t != SPELL_CASE_UPPER) ||
                      pc == SPELL_CASE_MIXED))
            prefix_target = q != 0 ? SPELL_CASE_LOWER : SPELL_CASE_ANY;
    }

    // 7. The prefix by the word's place in the sentence.
    if (p > 0) {
        if ((pc == SPELL_CASE_UPPER && t != SPELL_CASE_UPPER) || pc == SPELL_CASE_MIXED) {
            if (pc == SPELL_CASE_UPPER && q != 0) prefix_target = SPELL_CASE_INITIAL;
            else if (q != 0) prefix_target = SPELL_CASE_LOWER;
            else prefix_target = prefix_mid >= 0 ? prefix_mid : static_cast<int>(SPELL_CASE_LOWER);
        }
        if (t == SPELL_CASE_MIXED && h == SPELL_CASE_MIXED && !masks_equal(k, m)) {
            stem_target = h;
            stem_mask = k;
        }
        if (pc == SPELL_CASE_LOWER && q == 1) {
            prefix_target = SPELL_CASE_INITIAL;
            block->word_flags |= 0x800;
        } else if (pc == SPELL_CASE_INITIAL && q == 0) {
            prefix_target = SPELL_CASE_ANY;
            block->word_flags |= 0x400;
        }
    } else if (t == SPELL_CASE_LOWER && q == 1 && stem_target != SPELL_CASE_INITIAL &&
               stem_target != SPELL_CASE_UPPER) {
        stem_target = SPELL_CASE_INITIAL;
        stem_mask = first_only();
        block->word_flags |= 0x800;
    }

    // 8. Each part in its class: the prefix (a capital first letter kept
    // outside the middle of a sentence), the stem, the suffix.
    char out[SPELL_WORD_BUF];
    std::memcpy(out, X, static_cast<size_t>(n) + 1);
    if (p > 0) {
        // Class 4 (any) leaves the prefix as written.
        const bool keep = prefix_target < 0 || prefix_target == SPELL_CASE_ANY;
        int c = keep ? pc : prefix_target;
        SpellMask pk = keep ? pm : SpellMask{};
        if (c == SPELL_CASE_INITIAL) pk = first_only();
        if (!keep && q != 0 && spell_mask_test(&pm, 0) && c != SPELL_CASE_UPPER) {
            c = c == SPELL_CASE_MIXED ? c : static_cast<int>(SPELL_CASE_INITIAL);
            spell_mask_set(&pk, 0);
        }
        spell_apply_case(out, p, c, &pk, 0, cls);
    }
    {
        int c = stem_target >= 0 ? stem_target : t;
        SpellMask sk = stem_target >= 0 ? stem_mask : m;
        if (stem_target == SPELL_CASE_ANY) c = t, sk = m;   // any capitals: as written
        if (c == SPELL_CASE_LOWER && spell_mask_test(&sk, 0)) c = SPELL_CASE_INITIAL;
        spell_apply_case(out + p, stem_len, c, &sk, 0, cls);
    }
    if (s > 0) {
        const int c = suffix_target >= 0 ? suffix_target : sc;
        const SpellMask sk = suffix_target >= 0 ? suffix_mask : sm;
        spell_apply_case(out + n - s, s, c, &sk, 0, cls);
    }

    // 9. A changed word is proposed; 10. else the word stands.
    char written[SPELL_WORD_BUF];
    std::memcpy(written, X, static_cast<size_t>(n) + 1);
    spell_apply_case(written, n, SPELL_CASE_MIXED, &view.word_case_mask, 0, cls);
    if (view.word_case == SPELL_CASE_UPPER) spell_apply_case(written, n, SPELL_CASE_UPPER, &view.word_case_mask, 0, cls);
    if (std::strcmp(out, written) == 0) {
        // The word stands as written; a stored replacement is the only one
        // left in the list.
        if (on_alt) {
            spell_list_reset(wr);
            spell_list_append(written, n, wr, 0);
        } else {
            std::memcpy(block->word, written, static_cast<size_t>(n));
        }
        return 10;
    }
    block->word_flags |= 0x400;
    const bool unaccent = (L == 5 || L == 8) && (block->variant & 0x40);
    if (unaccent) spell_unaccent_capitals(out, cls, L);
    if (on_alt && unaccent) {
        // The other strings of the list stay where they are.
        std::memcpy(wr->alt_text + wr->alt_offsets[0], out, static_cast<size_t>(n));
    } else if (on_alt) {
        spell_list_reset(wr);
        if (spell_list_append(out, n, wr, 0) == 8) return 10;
    } else {
        spell_list_reset(wr);
        if (spell_list_append(out, n, wr, 1) == 8) return 10;
    }
    ctx->ctx_flags |= 4;
    return 2;
}
