// spell_verify.cpp - verifying one prepared word: the first verdict (the
// compound path, the affix morphology or the plain lookup) with the case
// verdict, then the retries a plain lookup misses (a following period, an
// apostrophe before or after the word, English ordinals, dotted
// abbreviations (U.S.A.), words without their hyphens or slashes and word
// groups, quotes and brackets glued to the word, words made only of
// Roman-numeral letters); and the small string helpers of the coders.
#include <cstdio>
#include <cstring>
#include <vector>
#include <string>
#include <string_view>

#include "spell/spell_engine.h"

namespace {

int case_verdict(CheckerBlock* block) { return spell_case_verdict(block); }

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
    if (v == 2 && (block->list_flags & 0x200)) {
        block->list_flags &= static_cast<uint16_t>(~0x200u);
        block->word_flags &= ~0x20u;
        v = 11;
    }
    if (v == 11) {
        // Each part on its own: "Nord-Süd", "und/oder", "3-4".
        const int g = spell_check_word_group(block);
        if (g == 11) return 11;
        return g == 2 ? 2 : case_verdict(block);
    }
    char out[SPELL_WORD_BUF];
    std::memcpy(out, joined, static_cast<size_t>(n) + 1);
    const int h = wr->entry_count > 0 ? 0 : -1;
    spell_apply_case(out, n, h >= 0 ? wr->entry_case[0] : 0, h >= 0 ? &wr->entry_case_mask[0] : &wr->word_case_mask,
                     wr->word_case, ctx->state->class_table);
    if (v == 10) spell_list_append(out, n, wr, 1);
    ctx->ctx_flags |= 4;
    block->word_flags |= 0x800000;
    case_verdict(block);
    return 2;
}



// The quotes and brackets glued to the word: when they pair up, the word
// without them is looked up and the form with the pairs kept is offered.
int punctuation_retry(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    char cleaned[SPELL_WORD_BUF], proposed[SPELL_WORD_BUF];
    if (spell_check_punctuation(cleaned, proposed, block) != 0) return 11;
    const int n = static_cast<int>(std::strlen(cleaned));
    if (n == block->word_length && std::memcmp(cleaned, block->word, static_cast<size_t>(n)) == 0) return 11;
    if (n == 0) return 11;
    char was[SPELL_WORD_BUF];
    const int was_len = block->word_length;
    std::memcpy(was, block->word, static_cast<size_t>(was_len) + 1);
    const SpellMask was_mask = wr->word_case_mask;
    // The word's capitals without the marks taken out.
    SpellMask mask{};
    for (int i = 0, j = 0; i < was_len && j < n; ++i) {
        if (was[i] != cleaned[j]) continue;
        if (spell_mask_test(&was_mask, i)) spell_mask_set(&mask, j);
        ++j;
    }
    std::memcpy(block->word, cleaned, static_cast<size_t>(n) + 1);
    block->word_length = static_cast<int16_t>(n);
    wr->word_case_mask = mask;
    int v = lookup(block);
    if (v != 10) {
        std::memcpy(block->word, was, static_cast<size_t>(was_len) + 1);
        block->word_length = static_cast<int16_t>(was_len);
        wr->word_case_mask = was_mask;
        return v;
    }
    // Back to the marks' positions: a zero bit where the word had a mark.
    for (int i = 0, j = 0; i < was_len; ++i) {
        if (j < n && was[i] == cleaned[j]) {
            ++j;
            continue;
        }
        spell_mask_insert_bit(&wr->entry_case_mask[0], i, 0);
    }
    wr->word_case_mask = was_mask;
    const int pn = static_cast<int>(std::strlen(proposed));
    std::memcpy(block->word, proposed, static_cast<size_t>(pn) + 1);
    block->word_length = static_cast<int16_t>(pn);
    int verdict = case_verdict(block);
    if (pn != was_len || std::memcmp(proposed, was, static_cast<size_t>(pn)) != 0) {
        char out[SPELL_WORD_BUF];
        std::memcpy(out, proposed, static_cast<size_t>(pn) + 1);
        spell_apply_case(out, pn, wr->word_case, &was_mask, 0, ctx->state->class_table);
        spell_list_append(out, pn, wr, 1);
        block->word_flags |= 0x20000000;
        ctx->ctx_flags |= 4;
        std::memcpy(block->word, was, static_cast<size_t>(was_len) + 1);
        block->word_length = static_cast<int16_t>(was_len);
        return 2;
    }
    return verdict;
}

}  // namespace

void spell_mask_insert_bit(SpellMask* mask, int position, int bit) {
    if (position < 0 || position > 63) return;
    uint64_t v = (static_cast<uint64_t>(mask->w[0]) << 32) | mask->w[1];
    const int shift = 63 - position;   // position 0 is the top bit
    const uint64_t below = shift == 63 ? ~0ull : ((1ull << (shift + 1)) - 1);   // positions >= position
    const uint64_t above = ~below;
    uint64_t moved = (v & below) >> 1;
    v = (v & above) | moved;
    if (bit) v |= 1ull << shift;
    mask->w[0] = static_cast<uint32_t>(v >> 32);
    mask->w[1] = static_cast<uint32_t>(v);
}

void spell_drop_first_char(char* buffer) {
    if (!buffer[0]) return;
    std::memmove(buffer, buffer + 1, std::strlen(buffer));
}

void spell_prepend_period(char* buffer) {
    size_t n = strnlen(buffer, SPELL_MAX_WORD);
    if (n >= SPELL_MAX_WORD) n = SPELL_MAX_WORD - 1;
    std::memmove(buffer + 1, buffer, n);
    buffer[0] = '.';
    buffer[n + 1] = '\0';
}

int spell_char_index(char ch, const char* chars, int n) {
    n &= 0xFF;
    for (int i = 0; i < n && chars[i]; ++i)
        if (chars[i] == ch) return i + 1;
    return 0;
}

int spell_ends_with(const char* text, int text_len, const char* tail, int tail_len) {
    text_len &= 0xFF;
    tail_len &= 0xFF;
    if (tail_len > text_len) return 0;
    return std::memcmp(text + text_len - tail_len, tail, static_cast<size_t>(tail_len)) == 0 ? 1 : 0;
}

int spell_equals_any(const char* text, int n, const char* const* list, int count) {
    n &= 0xFF;
    for (int i = 0; i < count; ++i)
        if (strnlen(list[i], static_cast<size_t>(n)) >= static_cast<size_t>(n) &&
            std::memcmp(text, list[i], static_cast<size_t>(n)) == 0)
            return 1;
    return 0;
}

int spell_case_verdict(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const LexiconState* st = ctx->state;
    const uint32_t* cls = st->class_table;
    const int L = block->language;
    // The English article: its flag joins the ones already set.
    spell_article_rule(block);
    if (L == 3) {
        spell_catalan_dot(block, block->word);
        if (block->alt_count > 0) spell_catalan_dot(block, block->alt_text);
    }
    if (L != 3 && (block->list_flags & 0x2) && !(block->list_flags & 0x10) && wr->marker_bits.w[0] != wr->aux_mask.w[0])
        block->word_flags |= 0x8;
    int r = 10;
    const bool compound = st->prefix_hash_size != 0;
    if (L != 16) {
        if ((wr->affix.affix_class & 0x80) && (wr->rec_flags & 0x100)) block->word_flags |= 0x80;
        // A word the lexicon holds only as a part.
        if ((wr->attr_flags & 0x1) && !(ctx->ctx_flags & 8) && !(wr->rec_flags & 0x180)) {
            block->word_flags |= 0x10;
            r = (ctx->ctx_flags & 4) ? 2 : 3;
            ctx->ctx_flags |= 2;
        }
        if (block->hyphen_precedes) {
            // A last part written alone after a hyphen ("-hefte"); where
            // the lexicon has no compounds, a word after a hyphen is a
            // fragment that may not stand alone.
            const uint16_t mark = 0x40A;
            if (compound && ((ctx->ctx_flags & 8) || (wr->entry_flags[0] & mark) ||
                             (wr->entry_count > 0 && (wr->entry_flags[1] & mark)))) {
                if (wr->word_case == 1 || (wr->word_case == 3 && wr->entry_case[0] != 3)) {
                    block->word_flags |= 0x400;
                    if (!(ctx->ctx_flags & 4)) {
                        spell_list_append(block->word, block->word_length, wr, 1);
                        ctx->ctx_flags |= 4;
                    }
                    return 2;
                }
                if (wr->word_case != 2) {
                    if (!(block->word_flags & 0x80)) block->word_flags &= ~0x10u;
                    return 10;
                }
                r = 10;
            } else {
                block->word_flags |= 0x80;
                r = 3;
            }
        }
        if (block->hyphen_follows) {
            // A first part written alone before a hyphen ("Ein-").
            if (compound && (ctx->ctx_flags & 8) && !wr->affix.short_hash_size) {
                if ((ctx->ctx_flags & 4) && (block->word_flags & 0x200) && ctx->compound.first_len > 0)
                    block->word_flags |= 0x40;
                else if ((block->word_flags & 0x40) && !(ctx->ctx_flags & 4))
                    r = 3;
            } else {
                // Outside a compound analysis only an affix language's
                // word may not stand before a hyphen.
                r = 10;
                if (wr->affix.short_hash_size || L == 2) {
                    block->word_flags |= 0x40;
                    r = 3;
                }
                if (ctx->ctx_flags & 4) r = 2;
            }
            if (!(block->word_flags & 0x40)) block->word_flags &= ~0x10u;
        }
        // A German hyphenated compound takes a capital after the hyphen.
        if (L == 6 && (ctx->compound.flags & 0x200) && block->hyphen_mask.w[0] && ctx->compound.first_case != 2) {
            spell_mask_set(&wr->entry_case_mask[0], ctx->compound.second_start);
            wr->entry_case[0] = SPELL_CASE_MIXED;
            wr->entry_count = 1;
        }
    }
    // Dutch: a word beginning with "ij" capitalises both letters.
    if (L == 11 && block->word_length >= 2 && block->word[0] == 'i' && block->word[1] == 'j' && wr->entry_count > 0) {
        if (wr->entry_case[0] != wr->word_case && wr->word_case != 2) {
            spell_mask_set(&wr->entry_case_mask[0], 0);
            spell_mask_set(&wr->entry_case_mask[0], 1);
            if (wr->entry_case_mask[0].w[0] != wr->word_case_mask.w[0]) {
                if (wr->word_case == 1) wr->entry_case[0] = SPELL_CASE_MIXED;
                char out[SPELL_WORD_BUF];
                std::memcpy(out, block->word, static_cast<size_t>(block->word_length) + 1);
                spell_apply_case(out, block->word_length, wr->entry_case[0], &wr->entry_case_mask[0], 0, cls);
                spell_list_append(out, block->word_length, wr, 1);
                block->word_flags |= 0x400;
                ctx->ctx_flags |= 4;
                return 2;
            }
            // Right as written: the word keeps its own capitals.
            spell_apply_case(block->word, block->word_length, wr->word_case, &wr->word_case_mask, 0, cls);
            return 10;
        }
    }
    // The capitals: the first replacement's when one is stored, else the
    // word's as written.
    // A word of prefix, stem and suffix: each part's capitals; any other
    // word: the capitals of the first replacement when one is stored, else
    // the word's as written.
    const bool split = (wr->affix.prefix_text[0] || wr->affix.suffix_text[0]) && !(block->word_flags & 0x10);
    int g;
    if (split) {
        g = spell_affix_case(block);
    } else {
        char w[SPELL_WORD_BUF];
        const bool on_replacement = (ctx->ctx_flags & 4) && wr->alt_count > 0;
        if (on_replacement) {
            std::snprintf(w, sizeof w, "%s", wr->alt_text + wr->alt_offsets[0]);
        } else {
            std::memcpy(w, block->word, static_cast<size_t>(block->word_length));
            w[block->word_length] = '\0';
            spell_apply_case(w, block->word_length, wr->word_case, &wr->word_case_mask, 0, cls);
        }
        g = spell_case_agreement(w, block);
        // The replacement takes the capitals the word is written with ("Teh"
        // gives "The"); only letters change case, the length stays.
        if (on_replacement && g == 10) {
            char* stored = wr->alt_text + wr->alt_offsets[0];
            if (std::strlen(stored) == std::strlen(w)) std::memcpy(stored, w, std::strlen(w));
        }
    }
    // French ligatures: "soeur" and the word with the ligature.
    if (L == 5 && (r == 10 || r == 2) && (wr->entry_b1[0] & 0x30)) {
        if (wr->alt_count > 0) {
            // The replacement in the list takes the other spelling, in small
            // letters, and its capitals are judged again.
            char a[SPELL_WORD_BUF + 1];
            std::snprintf(a, sizeof a, "%s", wr->alt_text + wr->alt_offsets[0]);
            const std::string before = a;
            r = spell_ligature_swap(a, block, r);
            if (before != a) {
                for (char* q = a; *q; ++q)
                    if (cls[static_cast<unsigned char>(*q)] & SPC_UPPER) *q = static_cast<char>(*q + 32);
                std::vector<std::string> rest;
                for (int k = 1; k < wr->alt_count; ++k) rest.emplace_back(wr->alt_text + wr->alt_offsets[k]);
                spell_list_reset(wr);
                spell_list_append(a, static_cast<int>(std::strlen(a)), wr, 0);
                for (const std::string& t : rest) spell_list_append(t.c_str(), static_cast<int>(t.size()), wr, 1);
                ctx->ctx_flags |= 4;
                if (wr->alt_count > 0) {
                    const int again = wr->affix.prefix_text[0] ? spell_affix_case(block)
                                                               : spell_case_agreement(wr->alt_text + wr->alt_offsets[0], block);
                    if (again != 10) g = again;
                }
            } else if (split && wr->affix.prefix_text[0]) {
                // The parts of a split word are judged again on the replacement.
                const int again = spell_affix_case(block);
                if (again != 10) g = again;
            }
        } else {
            // The word itself takes the other spelling (its length with it),
            // in small letters with its capitals judged again, and is offered.
            r = spell_ligature_swap(block->word, block, r);
            if (r == 2) {
                for (char* q = block->word; *q; ++q)
                    if (cls[static_cast<unsigned char>(*q)] & SPC_UPPER) *q = static_cast<char>(*q + 32);
                spell_case_agreement(block->word, block);
                spell_list_append(block->word, block->word_length, wr, 1);
            }
        }
    }
    return g == 10 ? r : g;
}

namespace {

// The case class of the letters at from..from+len of the word as written
// (none capital 0, only the first 1, all 2, else 3), their capitals moved
// to the start of `out`.
int span_case(const CheckerBlock* block, int from, int len, SpellMask* out) {
    const WordRecord* wr = block->context->record;
    const uint32_t* cls = block->context->state->class_table;
    spell_mask_clear(out);
    int letters = 0, capitals = 0;
    for (int i = 0; i < len; ++i) {
        if (cls[static_cast<unsigned char>(block->word[from + i])] & SPC_LETTER) ++letters;
        if (spell_mask_test(&wr->word_case_mask, from + i)) {
            spell_mask_set(out, i);
            ++capitals;
        }
    }
    if (capitals == 0) return SPELL_CASE_LOWER;
    if (capitals == 1 && spell_mask_test(out, 0)) return SPELL_CASE_INITIAL;
    return capitals >= letters ? SPELL_CASE_UPPER : SPELL_CASE_MIXED;
}

// A word of an elided article or joined pronoun that was not accepted:
// the word is cut down to its stem, for the suggestions that follow (they
// search the stem and carry prefix and suffix back, each with its own
// capitals).
void cut_to_stem(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    AffixRecord* a = &wr->affix;
    const int n = block->word_length;
    int p = static_cast<int>(strnlen(a->prefix_text, sizeof a->prefix_text));
    int s = static_cast<int>(strnlen(a->suffix_text, sizeof a->suffix_text));
    if (p && (p >= n || std::memcmp(block->word, a->prefix_text, static_cast<size_t>(p)) != 0)) return;
    if (s && (s >= n - p || std::memcmp(block->word + n - s, a->suffix_text, static_cast<size_t>(s)) != 0)) return;
    const int m = n - p - s;
    if ((!p && !s) || m <= 0) return;
    SpellMask pm;
    a->prefix_case = static_cast<uint8_t>(p ? span_case(block, 0, p, &pm) : 0);
    a->suffix_case = static_cast<uint8_t>(s ? span_case(block, n - s, s, &a->suffix_case_mask) : 0);
    a->stem_case = static_cast<uint8_t>(span_case(block, p, m, &a->stem_case_mask));
    if (a->stem_case == SPELL_CASE_UPPER) {
        a->stem_case_mask.w[0] = a->stem_case_mask.w[1] = 0xFFFFFFFFu;
        // "L'HOMME": the elided article goes with the stem's capitals.
        if (p == 2 && a->prefix_case == SPELL_CASE_INITIAL) a->prefix_case = SPELL_CASE_UPPER;
        if (s == 2 && a->suffix_case == SPELL_CASE_INITIAL) a->suffix_case = SPELL_CASE_UPPER;
    }
    std::memmove(block->word, block->word + p, static_cast<size_t>(m));
    block->word[m] = '\0';
    block->word_length = static_cast<int16_t>(m);
    ctx->word_start = static_cast<int16_t>(ctx->word_start + p);
    ctx->word_end = static_cast<int16_t>(ctx->word_end - s);
}

int verify_word(CheckerBlock* block);

}  // namespace

int spell_verify_word(const char* text, CheckerBlock* block) {
    (void)text;
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const int L = block->language;
    const bool morphology =
        !ctx->state->prefix_hash_size && wr->affix.short_hash_size && (L == 3 || L == 5 || L == 9);
    const int v = verify_word(block);
    if (v == 11 && morphology && !(block->word_flags & 0x10)) cut_to_stem(block);
    return v;
}

namespace {

int verify_word(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const uint32_t* cls = ctx->state->class_table;
    const int L = block->language;
    // 1. Preparation.
    wr->alt_max = SPELL_ALT_MAX;
    if (!wr->affix.short_hash_size) {
        wr->attr_flags = 0;
        wr->entry_flags[0] = wr->entry_flags[1] = 0;
        wr->entry_b1[0] = wr->entry_b1[1] = 0;
        wr->entry_count = 0;
    }
    // 2. The first verdict.
    int first;
    if (ctx->state->prefix_hash_size) {
        ctx->compound.flags = 0;
        first = spell_verify_compound_language(block);
        if (first == 3) return 3;
        // A proposal built by the compound path (a joint, a word group).
        if (first == 2 && wr->entry_count == 0 && wr->alt_count > 0) return 2;
        if ((ctx->ctx_flags & 8) && (block->word_flags & 0x20)) return 11;
    } else if (wr->affix.short_hash_size && (L == 3 || L == 5 || L == 8 || L == 9 || L == 12)) {
        // Languages with elided articles and joined pronouns; Spanish and
        // Portuguese verbs with the pronouns joined to them.
        if ((L == 3 || L == 8) && (block->word_flags & 0x1000000)) return 11;
        int m = spell_morph_check(block);
        if (m == 3) {
            ctx->ctx_flags |= 2;
            return 3;
        }
        if (m != 11) {
            int v = case_verdict(block);
            return (v == 2 || m == 2) ? 2 : (v == 10 ? m : v);
        }
        first = lookup(block);
    } else {
        first = lookup(block);
    }
    // 3. Markers.
    if (wr->marker_bits.w[0] || wr->marker_bits.w[1]) block->list_flags |= 8;
    if (L == 5 && (block->word_flags & 0x1000000)) return 11;
    // 4. The case verdict of a word found, and what it leaves pending.
    int verdict = 11;
    bool case_accepted = false, pending_replacement = false, pending_lower = false, apostrophe_pending = false;
    char saved[SPELL_WORD_BUF] = "";
    uint32_t saved_word_flags = 0;
    uint16_t saved_attr = 0;
    if (first != 11) {
        verdict = case_verdict(block);
        case_accepted = verdict != 11;
        if ((block->word_flags & 0x401) && block->period_follows && !wr->affix.suffix_text[0] &&
            !(block->list_flags & 0x1)) {
            // A replacement, but the word may be an abbreviation.
            saved_word_flags = block->word_flags;
            saved_attr = wr->attr_flags;
            if (wr->alt_count > 0) std::snprintf(saved, sizeof saved, "%s", wr->alt_text + wr->alt_offsets[0]);
            spell_list_reset(wr);
            block->word_flags &= ~0x401u;
            ctx->ctx_flags &= static_cast<uint16_t>(~4u);
            pending_replacement = true;
        } else if (L == 6 && block->period_follows && (block->word_flags & 0x10)) {
            std::memcpy(saved, block->word, static_cast<size_t>(block->word_length) + 1);
            pending_lower = true;
        } else if ((block->word_flags & 0x400) && block->apostrophe_precedes &&
                   (L == 6 || L == 11 || L == 15 || L == 16)) {
            if (block->list_flags & 0x1) return verdict;
            apostrophe_pending = true;
            if (wr->alt_count > 0) std::snprintf(saved, sizeof saved, "%s", wr->alt_text + wr->alt_offsets[0]);
            spell_list_reset(wr);
            block->word_flags &= ~0x400u;
            ctx->ctx_flags &= static_cast<uint16_t>(~4u);
        } else {
            return (verdict == 2 || first == 2) ? 2 : (verdict == 10 ? first : verdict);
        }
    }
    // 5. English ordinals: "21st" right, "1th" answered with "1st".
    if (L == 16 && verdict == 11) {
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
    // 6. A following period: abbreviations are stored with it.
    if ((block->period_follows || pending_replacement || pending_lower) && !wr->affix.suffix_text[0]) {
        const bool noted_200 = (block->word_flags & 0x200) != 0;
        block->word_flags &= ~0x200u;
        if (block->period_follows && append_char(block, '.')) {
            ++ctx->word_end;
            if (lookup(block) != 11) {
                int v = case_verdict(block);
                if ((block->word_flags & 0x400) && v == 10 && case_accepted) {
                    block->word_flags &= ~0x400u;
                    ctx->ctx_flags &= static_cast<uint16_t>(~4u);
                    spell_list_reset(wr);
                }
                if (!(block->word_flags & 0x400) && v == 10) spell_drop_first_char(block->text_after);
                return v;
            }
            drop_last(block);
            --ctx->word_end;
        }
        if (noted_200) {
            block->word_flags |= 0x200;
            ctx->ctx_flags |= 4;
        }
        if (pending_replacement) {
            if (saved[0]) spell_list_append(saved, static_cast<int>(std::strlen(saved)), wr, 1);
            block->word_flags = saved_word_flags;
            wr->attr_flags = saved_attr;
            // The replacement comes back as it was ("london." gives
            // "London"); without one the word is wrong.
            if (saved[0] || (saved_attr & 0x400)) {
                ctx->ctx_flags |= 4;
                return 2;
            }
            return 3;
        }
        if (pending_lower) {
            std::memcpy(block->word, saved, std::strlen(saved) + 1);
            block->word_length = static_cast<int16_t>(std::strlen(saved));
            return 10;
        }
    }
    // 7. A leading apostrophe: 'tis.
    if ((L == 6 || L == 11 || L == 15 || L == 16) && block->apostrophe_precedes && prepend_char(block, '\'')) {
        int v = lookup(block);
        if (v == 10) {
            block->word_flags &= ~0x400u;
            ctx->ctx_flags &= static_cast<uint16_t>(~4u);
            spell_list_reset(wr);
            block->apostrophe_precedes = 0;
            --ctx->word_start;
            spell_mask_insert_bit(&wr->word_case_mask, 0, 0);
            const size_t nb = std::strlen(block->text_before);
            if (nb > 0) block->text_before[nb - 1] = '\0';
            verdict = case_verdict(block);
        } else {
            drop_first(block);
            if (apostrophe_pending) {
                if (saved[0]) spell_list_append(saved, static_cast<int>(std::strlen(saved)), wr, 1);
                block->word_flags |= 0x400;
                ctx->ctx_flags |= 4;
                verdict = 2;
            } else if (verdict == 11) {
                verdict = v;
            }
        }
    }
    // 8. A trailing apostrophe: goin'.
    if (verdict == 11 && (L == 15 || L == 16) && block->apostrophe_follows && append_char(block, '\'')) {
        int v = lookup(block);
        if (v == 10) {
            block->apostrophe_follows = 0;
            ++ctx->word_end;
            spell_drop_first_char(block->text_after);
            verdict = case_verdict(block);
        } else {
            drop_last(block);
            if (v != 11 && verdict == 11) verdict = v;
        }
    }
    // 9. Dotted abbreviations, with the period the text has after them.
    if (verdict == 11 && block->period_follows && !wr->affix.suffix_text[0] && append_char(block, '.')) {
        int v = dotted_abbreviation(block);
        drop_last(block);
        if (v == 2) return 2;
    }
    // 10. Hyphens and slashes: the joined word, then each part.
    if (verdict == 11 && (block->hyphen_mask.w[0] || block->slash_mask.w[0]) &&
        (L != 12 || !wr->affix.suffix_text[0])) {
        int v = joined_word(block);
        if (v != 11) return v;
    }
    // 11. Quotes and brackets glued to the word.
    if (verdict == 11 && !(block->word_flags & 0x3)) {
        int v = punctuation_retry(block);
        if (v != 11) return v;
    }
    // 12. Roman numerals: the word, or the stem that an elided article or
    // a joined pronoun leaves ("l'IIII", "d'MMXXVI"); the case rule then
    // judges each part's capitals.
    if (verdict == 11) {
        int from = 0, to = block->word_length;
        const AffixRecord* a = &wr->affix;
        const int n = block->word_length;
        const int p = static_cast<int>(strnlen(a->prefix_text, sizeof a->prefix_text));
        const int sl = static_cast<int>(strnlen(a->suffix_text, sizeof a->suffix_text));
        if (wr->affix.short_hash_size && (p || sl) && !(block->word_flags & 0x10) && p + sl < n &&
            (!p || std::memcmp(block->word, a->prefix_text, static_cast<size_t>(p)) == 0) &&
            (!sl || std::memcmp(block->word + n - sl, a->suffix_text, static_cast<size_t>(sl)) == 0)) {
            from = p;
            to = n - sl;
        }
        bool roman = to > from;
        for (int i = from; i < to; ++i)
            if (!(cls[static_cast<unsigned char>(block->word[i])] & SPC_ROMAN)) roman = false;
        if (roman) {
            // A plain word of its own: no marks left from the lookups that
            // failed (a part that may not stand alone, say).
            wr->entry_count = 1;
            wr->entry_case[0] = 0;
            wr->attr_flags = 0;
            wr->entry_flags[0] = 0;
            wr->entry_b1[0] = 0;
            spell_mask_clear(&wr->entry_case_mask[0]);
            return case_verdict(block);
        }
    }
    return verdict;
}

}  // namespace
