// spell_verify.cpp - verifying one prepared word: the plain lookup with the
// case verdict, then the retries a plain lookup misses (a following period,
// an apostrophe before or after an English word, English ordinals, dotted
// abbreviations (U.S.A.), words without their hyphens or slashes, words
// made only of Roman-numeral letters).  Compound and affix languages and the punctuation
// state machine are not handled here yet: such words get the plain lookup.
#include <cstring>
#include <string>
#include <string_view>

#include "spell/spell_engine.h"

namespace {

int case_verdict(CheckerBlock* block) {
    spell_article_rule(block);
    if (block->language == 3) {
        spell_catalan_dot(block, block->word);
        if (block->alt_count > 0) spell_catalan_dot(block, block->alt_text);
    }
    char w[SPELL_WORD_BUF];
    std::memcpy(w, block->word, static_cast<size_t>(block->word_length));
    w[block->word_length] = '\0';
    // Give the word its written capitals back before comparing them.
    WordRecord* wr = block->context->record;
    spell_apply_case(w, block->word_length, wr->word_case, &wr->word_case_mask, 0,
                     block->context->state->class_table);
    return spell_case_agreement(w, block);
}

int lookup(CheckerBlock* block) { return spell_lookup_word(block->word, block->word_length, block); }

bool append_char(CheckerBlock* block, char c) {
    if (block->word_length >= SPELL_MAX_WORD) return false;
    block->word[block->word_length++] = c;
    block->word[block->word_length] = '\0';
    return true;
}

void drop_last(CheckerBlock* block) {
    if (block->word_length > 0) block->word[--block->word_length] = '\0';
}

bool prepend_char(CheckerBlock* block, char c) {
    if (block->word_length >= SPELL_MAX_WORD) return false;
    std::memmove(block->word + 1, block->word, static_cast<size_t>(block->word_length) + 1);
    block->word[0] = c;
    ++block->word_length;
    return true;
}

void drop_first(CheckerBlock* block) {
    if (block->word_length <= 0) return;
    std::memmove(block->word, block->word + 1, static_cast<size_t>(block->word_length));
    --block->word_length;
}

// "U.S.A." and "U.S.'s": capitals and periods in turn looked up without
// the periods (with "s" or "'s" put back for a plural or possessive); 2
// with the built form in the list, else 11.
int dotted_abbreviation(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const uint32_t* cls = ctx->state->class_table;
    std::string_view w(block->word, static_cast<size_t>(block->word_length));
    if (w.size() < 2 || w.size() > 33) return 11;
    bool plural = false, possessive = false;
    if (w.back() == 's' && w.size() > 1) {
        plural = true;
        w.remove_suffix(1);
        if (w.size() > 1 && w.back() == '\'') {
            possessive = true;
            w.remove_suffix(1);
        }
    }
    // Letter, period, letter, period ...; each letter written as a capital.
    if (w.size() < 2 || w.size() % 2 != 0) return 11;
    std::string built;
    for (size_t i = 0; i < w.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(w[i]);
        if (i % 2 == 1) {
            if (c != '.') return 11;
            continue;
        }
        if (!(cls[c] & SPC_LETTER) || !spell_mask_test(&wr->word_case_mask, static_cast<int>(i))) return 11;
        built.push_back(static_cast<char>(c));
    }
    const char* endings[2] = {possessive ? "'s" : plural ? "s" : "", nullptr};
    if (possessive && (block->variants & 0x80)) endings[0] = "s", endings[1] = "'s";
    int result = 11;
    for (const char* end : endings) {
        if (!end) break;
        std::string t = built + end;
        if (t.size() > SPELL_MAX_WORD) continue;
        if (spell_lookup_word(t.c_str(), static_cast<int>(t.size()), block) == 11) continue;
        // Accepted when a homograph is stored in capitals, or the first's
        // mask has a capital on every letter of the abbreviation.
        int upper = -1;
        for (int k = 0; k < wr->entry_count && k < SPELL_HOMOGRAPHS; ++k)
            if (wr->entry_case[k] == SPELL_CASE_UPPER) {
                upper = k;
                break;
            }
        bool caps = upper >= 0;
        if (!caps && wr->entry_count > 0) {
            caps = true;
            for (size_t i = 0; i < built.size(); ++i)
                if (!spell_mask_test(&wr->entry_case_mask[0], static_cast<int>(i))) caps = false;
        }
        if (!caps) continue;
        const int h = upper >= 0 ? upper : 0;
        char out[SPELL_WORD_BUF];
        std::memcpy(out, t.c_str(), t.size() + 1);
        spell_apply_case(out, static_cast<int>(t.size()), wr->entry_case[h], &wr->entry_case_mask[h], 0, cls);
        spell_list_append(out, static_cast<int>(t.size()), wr, 1);
        ctx->ctx_flags |= 4;
        block->list_flags |= 0x80;
        block->word_flags &= ~0x400u;
        result = 2;
    }
    return result;
}

// A word with hyphens or slashes looked up without them ("e-mail" found as
// "email"): 2 with the joined word in the list, else 11.
int joined_word(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    char joined[SPELL_WORD_BUF];
    int n = 0;
    for (int i = 0; i < block->word_length; ++i)
        if (block->word[i] != '-' && block->word[i] != '/') joined[n++] = block->word[i];
    joined[n] = '\0';
    if (n == block->word_length || n < 2) return 11;
    if (wr->affix.prefix_text[0] || wr->affix.suffix_text[0]) return 11;
    int v = spell_lookup_word(joined, n, block);
    if (v == 11) return 11;
    char out[SPELL_WORD_BUF];
    std::memcpy(out, joined, static_cast<size_t>(n) + 1);
    const int h = wr->entry_count > 0 ? 0 : -1;
    spell_apply_case(out, n, h >= 0 ? wr->entry_case[0] : 0, h >= 0 ? &wr->entry_case_mask[0] : &wr->word_case_mask,
                     wr->word_case, ctx->state->class_table);
    if (v == 10) spell_list_append(out, n, wr, 1);
    ctx->ctx_flags |= 4;
    block->word_flags |= 0x800000;
    return 2;
}

}  // namespace

int spell_verify_word(const char* text, CheckerBlock* block) {
    (void)text;
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const uint32_t* cls = ctx->state->class_table;
    const int L = block->language;
    wr->alt_max = SPELL_ALT_MAX;
    if (!wr->affix.short_hash_size) {
        wr->attr_flags = 0;
        wr->entry_count = 0;
    }
    // Languages with elided articles and joined pronouns: the morphology
    // gives the first verdict when the lexicon has an affix table.
    if (wr->affix.short_hash_size && (L == 3 || L == 5 || L == 9)) {
        int m = spell_morph_check(block);
        if (m == 3) return 3;
        if (m == 10 && (wr->affix.prefix_text[0] || wr->affix.suffix_text[0])) return 10;
        if (m != 11) {
            int v = case_verdict(block);
            return (v == 2 || m == 2) ? 2 : (v == 10 ? m : v);
        }
    }
    // Compounding languages: the compound path gives the first verdict.
    int first = ctx->state->prefix_hash_size ? spell_verify_compound_language(block) : lookup(block);
    if (first == 3) return 3;
    if (wr->marker_bits.w[0] || wr->marker_bits.w[1]) block->list_flags |= 8;
    int verdict = 11;
    if (first != 11) {
        verdict = case_verdict(block);
        return (verdict == 2 || first == 2) ? 2 : (verdict == 10 ? first : verdict);
    }
    // A following period: abbreviations are stored with it.
    if (block->period_follows && !block->suffix_text[0] && append_char(block, '.')) {
        if (lookup(block) != 11) {
            verdict = case_verdict(block);
            return verdict;
        }
        drop_last(block);
    }
    // English apostrophes: 'tis, ma'am's, goin'.
    if ((L == 6 || L == 11 || L == 15 || L == 16) && block->apostrophe_precedes && prepend_char(block, '\'')) {
        if (lookup(block) == 10) {
            block->apostrophe_precedes = 0;
            return case_verdict(block);
        }
        drop_first(block);
    }
    if ((L == 15 || L == 16) && block->apostrophe_follows && append_char(block, '\'')) {
        if (lookup(block) == 10) {
            block->apostrophe_follows = 0;
            return case_verdict(block);
        }
        drop_last(block);
    }
    // English ordinals: "21st" right, "1th" answered with "1st".
    if (L == 16) {
        char fixed[SPELL_WORD_BUF];
        if (spell_check_ordinal(block->word, fixed, 0, block->word_length - 1, cls)) {
            wr->rec_flags |= 1;
            if (!fixed[0]) return 10;
            spell_list_reset(wr);
            spell_list_append(fixed, static_cast<int>(std::strlen(fixed)), wr, 1);
            block->word_flags |= 0x4000;
            ctx->ctx_flags |= 4;
            return 2;
        }
    }
    // Dotted abbreviations, with the period the text has after them.
    if (block->period_follows && !block->suffix_text[0] && append_char(block, '.')) {
        int v = dotted_abbreviation(block);
        drop_last(block);
        if (v == 2) return 2;
    }
    // Hyphens and slashes left out.
    if (std::memchr(block->word, '-', static_cast<size_t>(block->word_length)) ||
        std::memchr(block->word, '/', static_cast<size_t>(block->word_length))) {
        if (joined_word(block) == 2) return 2;
    }
    // Roman numerals.
    bool roman = block->word_length > 0;
    for (int i = 0; i < block->word_length; ++i)
        if (!(cls[static_cast<unsigned char>(block->word[i])] & SPC_ROMAN)) roman = false;
    if (roman) {
        wr->entry_count = 1;
        wr->entry_case[0] = 0;
        spell_mask_clear(&wr->entry_case_mask[0]);
        return case_verdict(block);
    }
    return 11;
}
