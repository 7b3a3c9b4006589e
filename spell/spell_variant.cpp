// spell_variant.cpp - words the lexicon holds in two spellings: the other
// spelling of a word with a tripled letter or "kk" (a doubled letter or
// "ck"), and the Dutch spellings with and without a diaeresis or a doubled
// vowel, looked up without disturbing the word's own lookup.
#include <cstdio>
#include <cstring>

#include "spell/spell_compound.h"
#include "spell/spell_engine.h"

using namespace spell_compound;

namespace {

// The Dutch spellings: a word marked 0x200 (written with a diaeresis or a
// doubled vowel: "coöperatie", "haagse") finds the form marked 0x40 without
// the diaeresis or with one vowel; a word marked 0x40 finds, at its part
// boundaries, the form with the vowel after the boundary given a
// diaeresis, or the vowel before it doubled.  A compound's other spelling
// in the 0x200 form is looked for at its second letter only.
int dutch_variant(const char* text, char* out, int direction, int n, CheckerBlock* block) {
    const bool compound = block->context->ctx_flags & 8;
    const SpellMask bounds = block->context->record->aux_mask;
    char trial[SPELL_WORD_BUF];
    uint16_t flags = 0;
    for (int i = 1; i < n; ++i) {
        if (compound && direction == 0 && i > 1) break;
        const unsigned char c = static_cast<unsigned char>(text[i - 1]), sc = static_cast<unsigned char>(text[i]);
        if (direction == 0) {
            if (const unsigned char plain = plain_of_diaeresis(sc)) {
                std::memcpy(trial, text, static_cast<size_t>(n) + 1);
                trial[i] = static_cast<char>(plain);
                if (trial_lookup(block, trial, n, false, &flags) && (flags & 0x40)) {
                    std::memcpy(out, trial, static_cast<size_t>(n) + 1);
                    return 2;
                }
            }
            if (i > 1 && static_cast<unsigned char>(text[i - 2]) == c && is_vowel(block, c)) {
                std::memcpy(trial, text, static_cast<size_t>(i - 1));
                std::memcpy(trial + i - 1, text + i, static_cast<size_t>(n - i) + 1);
                if (trial[i - 2] == 'e') trial[i - 2] = static_cast<char>(0xE9);
                if (trial_lookup(block, trial, n - 1, false, &flags) && (flags & 0x40)) {
                    std::memcpy(out, trial, static_cast<size_t>(n));
                    return 2;
                }
            }
        } else {
            // At a boundary after letter i - 1.
            if (!spell_mask_test(&bounds, i - 1)) continue;
            const unsigned char x = sc;
            if (is_vowel(block, x) && diaeresis_of(x)) {
                std::memcpy(trial, text, static_cast<size_t>(n) + 1);
                trial[i] = static_cast<char>(diaeresis_of(x));
                if (trial_lookup(block, trial, n, false, &flags)) {
                    std::memcpy(out, trial, static_cast<size_t>(n) + 1);
                    return 10;
                }
            } else if (is_vowel(block, c) && n + 1 <= SPELL_MAX_WORD) {
                std::memcpy(trial, text, static_cast<size_t>(i));
                trial[i] = static_cast<char>(c);
                std::memcpy(trial + i + 1, text + i, static_cast<size_t>(n - i) + 1);
                if (trial_lookup(block, trial, n + 1, false, &flags)) {
                    std::memcpy(out, trial, static_cast<size_t>(n) + 2);
                    return 10;
                }
            }
        }
    }
    return 11;
}

}  // namespace

int spell_convert_variant(const char* text, char* out, int direction, int n, CheckerBlock* block) {
    std::memcpy(out, text, static_cast<size_t>(n));
    out[n] = '\0';
    if (n < 2 || n > SPELL_MAX_WORD) return 11;
    const uint32_t* cls = block->context->state->class_table;
    const bool compound = block->context->ctx_flags & 8;
    if (block->language == 11) return dutch_variant(text, out, direction, n, block);
    // A compound's other spelling in the 0x200 form is a Dutch matter only.
    if (compound && direction == 0) return 11;
    char trial[SPELL_WORD_BUF];
    for (int i = 1; i < n; ++i) {
        const char c = text[i - 1], s = text[i], x = i + 1 < n ? text[i + 1] : '\0';
        if (!(cls[static_cast<unsigned char>(s)] & SPC_LETTER)) continue;
        int m = -1;
        if (direction == 0) {
            // Written with "ck" or a doubled letter: "kk", or the letter tripled.
            if (block->language == 6 && c == 'c' && s == 'k') {
                std::memcpy(trial, text, static_cast<size_t>(n) + 1);
                trial[i - 1] = 'k';
                m = n;
            } else if (c == s && x == s) {
                // Already three or more: the run is passed over whole.
                while (i + 1 < n && text[i + 1] == s) ++i;
                continue;
            } else if (c == s && n + 1 <= SPELL_MAX_WORD) {
                std::memcpy(trial, text, static_cast<size_t>(i));
                trial[i] = s;
                std::memcpy(trial + i + 1, text + i, static_cast<size_t>(n - i) + 1);
                m = n + 1;
            }
        } else {
            // Written with "kk" or a tripled letter: "ck", or one letter less.
            if (block->language == 6 && c == 'k' && s == 'k') {
                std::memcpy(trial, text, static_cast<size_t>(n) + 1);
                trial[i - 1] = 'c';
                m = n;
            } else if (c == s && x == s) {
                std::memcpy(trial, text, static_cast<size_t>(i));
                std::memcpy(trial + i, text + i + 1, static_cast<size_t>(n - i));
                m = n - 1;
            }
        }
        if (m < 0) continue;
        if (trial_lookup(block, trial, m)) {
            std::memcpy(out, trial, static_cast<size_t>(m) + 1);
            return direction == 1 ? 10 : 2;
        }
    }
    return 11;
}

int spell_try_spelling_variant(CheckerBlock* block) {
    WordRecord* wr = block->context->record;
    const uint16_t attrs = wr->attr_flags;
    if (!(attrs & (0x40 | 0x200))) return 11;
    const char* text = block->word;
    int n = block->word_length;
    if (wr->alt_count > 0) {
        text = wr->alt_text + wr->alt_offsets[0];
        n = static_cast<int>(std::strlen(text));
    }
    const int direction = (attrs & 0x40) ? 1 : 0;
    char out[SPELL_WORD_BUF];
    const int v = spell_convert_variant(text, out, direction, n, block);
    if (v == 11) return 11;
    // The other spelling takes the word's capitals.
    const int on = static_cast<int>(std::strlen(out));
    spell_apply_case(out, on, wr->word_case, &wr->word_case_mask, 0, block->context->state->class_table);
    std::snprintf(block->alt_form, sizeof block->alt_form, "%s", out);
    if (direction == 0) {
        block->list_flags |= 4;
        block->alt_boundaries = wr->aux_mask;
        spell_mask_clear(&wr->aux_mask);
    } else {
        block->list_flags |= 2;
    }
    block->list_flags |= 0x40;
    wr->attr_flags = attrs;
    return 10;
}


int spell_check_boundary_markers(int n, const SpellMask* boundaries, const SpellMask* marker_bits, int offset,
                                 CheckerBlock* block) {
    if (!marker_bits->w[0] && !marker_bits->w[1]) {
        block->word_flags |= 8;
        return 1;
    }
    for (int i = 0; i < n - offset && i < 64; ++i) {
        if (!spell_mask_test(boundaries, i)) continue;
        if (offset + i >= 64 || !spell_mask_test(marker_bits, offset + i)) block->word_flags |= 8;
        break;
    }
    return 1;
}
