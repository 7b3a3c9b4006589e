// spell_verify.cpp - verifying one prepared word: the plain lookup with the
// case verdict, then the retries a plain lookup misses (a following period,
// an apostrophe before or after an English word, words made only of
// Roman-numeral letters).  Compound and affix languages and the punctuation
// state machine are not handled here yet: such words get the plain lookup.
#include <cstring>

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
    int first = lookup(block);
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
