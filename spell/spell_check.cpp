// spell_check.cpp - the checker entry: one command block, one command.
//
// Init opens the lexicon (closing an earlier context of the same block
// first, so that a second init loses nothing), terminate releases it,
// verify runs the word set-up and the verification, 11 looks the word up
// in the user dictionaries, 100 and 101 run the suggestion passes, 102
// splits a word in two, 103 asks the user dictionaries for close words and
// 104 checks a word of parts.
#include <cstring>

#include "spell/spell_engine.h"
#include "spell/spell_userdict.h"

namespace {

void refresh_record(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    wr->mode = static_cast<int16_t>(block->command);
    wr->alt_text = block->alt_text;
    wr->alt_offsets = block->alt_offsets;
    wr->variant_filter = static_cast<uint16_t>(block->variants == 16 ? 0xFF : block->variants);
    wr->variant_word = static_cast<uint16_t>(block->variant);
    wr->client = block->client;
    // Suggestions and searches leave out the words the user marked to be
    // changed, when some open dictionary has such marks.
    wr->exclude_check = static_cast<uint8_t>(block->client && spell_any_change_entries());
    spell_bind_sections(ctx);
}

void clear_hash_table(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    if (!block->cache_size) return;
    if (block->cache_size >= 32768) {
        for (uint32_t i = 0; i < block->cache_size / 32768 && i < 4; ++i)
            if (ctx->hash_blocks[i]) std::memset(ctx->hash_blocks[i], 0, 32768);
    } else if (ctx->hash_blocks[0]) {
        std::memset(ctx->hash_blocks[0], 0, block->cache_size);
    }
}

// The word set-up of every word command; returns the settled reply or 0.
int word_setup(const char* text, CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    spell_list_reset(wr);
    block->alt_count = block->alt_used = 0;
    wr->entry_count = 0;
    wr->entry_case[0] = wr->entry_case[1] = 0;
    spell_mask_clear(&wr->entry_case_mask[0]);
    spell_mask_clear(&wr->entry_case_mask[1]);
    spell_mask_clear(&wr->marker_bits);
    spell_mask_clear(&wr->aux_mask);
    spell_mask_clear(&block->aux_masks);
    ctx->ctx_flags = 0;
    if ((ctx->kept_filter || ctx->kept_variant) &&
        (ctx->kept_filter != wr->variant_filter || ctx->kept_variant != wr->variant_word))
        clear_hash_table(block);
    ctx->kept_filter = wr->variant_filter;
    ctx->setup_command = static_cast<int16_t>(block->command);
    if (!text[0]) return 0;
    block->reply = 11;
    std::memset(&wr->affix.prefix_case, 0,
                sizeof(AffixRecord) - offsetof(AffixRecord, prefix_case));
    block->prefix_text[0] = block->suffix_text[0] = '\0';
    ctx->kept_variant = wr->variant_word;
    char copy[SPELL_WORD_BUF];
    std::memcpy(copy, text, std::strlen(text) + 1);
    int r = spell_prepare_word(copy, block);
    if (wr->mode == SPELL_CMD_VERIFY && r == 4) return (block->word_flags & 0x400) ? 2 : 4;
    if (r == 9 || r == 8) return 11;
    // A word with a hyphen on both sides ("-word-") is no word of its own.
    const bool hyphens = block->hyphen_follows && block->hyphen_precedes && !wr->affix.prefix_text[0] &&
                         !wr->affix.suffix_text[0];
    if (wr->mode == SPELL_CMD_VERIFY && hyphens) return 11;
    if (r == 2 && (wr->rec_flags & 0x1)) return 2;
    if (r == 11) spell_list_reset(wr);
    block->alt_form[0] = '\0';
    if (hyphens && (wr->mode == SPELL_CMD_SUGGEST || wr->mode == SPELL_CMD_SPLIT || wr->mode == SPELL_CMD_USER_SUGGEST))
        block->word_flags |= 0xC0;
    return 0;
}

void copy_back(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    if (!ctx) return;
    WordRecord* wr = ctx->record;
    block->command = wr->mode;
    block->aux_masks = wr->aux_mask;
    block->alt_count = wr->alt_count;
    block->alt_used = wr->alt_used;
    // The split of this word, or none: a split left from the word before
    // would stand in front of this word's offers (command 104 puts the
    // prefix before every part's offer).
    std::memcpy(block->prefix_text, wr->affix.prefix_text, sizeof block->prefix_text);
    std::memcpy(block->suffix_text, wr->affix.suffix_text, sizeof wr->affix.suffix_text);
}

int copy_user_hits(CheckerBlock* block, const UserDictHit* hits, int n) {
    WordRecord* wr = block->context->record;
    for (int i = 0; i < n; ++i) {
        // The dictionary of the last hit looked at, change entries included.
        block->last_entry_value = hits[i].dict;
        if (hits[i].change) continue;
        char w[SPELL_WORD_BUF];
        std::memcpy(w, block->word, static_cast<size_t>(block->word_length) + 1);
        spell_apply_case(w, block->word_length, hits[i].case_class, &hits[i].capital_mask, wr->word_case,
                         block->context->state->class_table);
        if (spell_list_append(w, block->word_length, wr, 1) == 8) return 8;
    }
    return 0;
}

// The Catalan middle dot: with a Catalan lexicon and variant 64 the text's
// '.' between two l's (either case) is looked up as the middle dot, and the
// alternatives come back with the period.
bool catalan_dot_applies(const CheckerBlock* block) {
    return block->context->state->language == 3 && block->variant == 64;
}

bool is_l(char c) { return c == 'l' || c == 'L'; }

void catalan_in(const CheckerBlock* block, char* text) {
    if (!catalan_dot_applies(block)) return;
    const size_t n = std::strlen(text);
    for (size_t i = 1; i + 1 < n; ++i)
        if (text[i] == '.' && is_l(text[i - 1]) && is_l(text[i + 1])) text[i] = static_cast<char>(0xB7);
}

void catalan_out(CheckerBlock* block) {
    if (!catalan_dot_applies(block)) return;
    WordRecord* wr = block->context->record;
    for (int k = 0; k < wr->alt_count; ++k) {
        char* t = block->alt_text + block->alt_offsets[k];
        const size_t n = strnlen(t, SPELL_ALT_SIZE - static_cast<size_t>(block->alt_offsets[k]));
        for (size_t i = 1; i + 1 < n; ++i)
            if (static_cast<unsigned char>(t[i]) == 0xB7 && is_l(t[i - 1]) && is_l(t[i + 1])) t[i] = '.';
    }
}

// The word the alternatives are made for, lowered when it was written with
// capitals (the word record keeps the capitals), with the period that
// followed it in the text ("apprx." is offered "approx.").
int prepared_word(const CheckerBlock* block, char* out) {
    const uint32_t* cls = block->context->state->class_table;
    int n = block->word_length;
    if (n <= 0 || n > SPELL_MAX_WORD) return 0;
    for (int i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(block->word[i]);
        out[i] = (cls[c] & SPC_UPPER) ? static_cast<char>(c + 32) : static_cast<char>(c);
    }
    if (block->period_follows && n < SPELL_MAX_WORD && block->word[n - 1] != '.') out[n++] = '.';
    out[n] = '\0';
    return n;
}

// Copies the suggestion hits of the user dictionaries into the list with
// the word's capitals; 8 when the list refused one.
int copy_suggest_hits(CheckerBlock* block, const DictHit* hits, int n) {
    WordRecord* wr = block->context->record;
    const uint32_t* cls = block->context->state->class_table;
    const AffixRecord* a = &wr->affix;
    const LexiconState* st = block->context->state;
    for (int i = 0; i < n; ++i) {
        block->last_entry_value = hits[i].dict;
        if (hits[i].change) continue;
        const int l = static_cast<int>(strnlen(hits[i].text, SPELL_MAX_WORD));
        // A word whose article the verification split off is offered with
        // it ("l'ozorbifax"): the user's word must suit the article.
        if (a->short_hash_size && a->prefix_text[0] &&
            spell_affix_stem_test(hits[i].text, l, a->prefix_text[0], a->prefix_text, st->language, cls) != 10)
            continue;
        char w[SPELL_WORD_BUF];
        const int wl = spell_candidate_text(st, wr, hits[i].text, l, hits[i].case_class, &hits[i].capital_mask, w);
        if (wl <= 0) continue;
        if (spell_list_append(w, wl, wr, 1) == 8) return 8;
    }
    return 0;
}

// Command 103 (phase 1) and its continuation by 101 (phase 5): the user
// dictionaries' close words.  20 more may follow, 21 done, 22 a hit did not
// fit (on continuation: done).
int user_suggest(CheckerBlock* block, int phase) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    wr->alt_max = SPELL_ALT_MAX;
    if (!block->client || wr->alt_count >= SPELL_ALT_MAX) return 21;
    DictHit hits[SPELL_ALT_MAX];
    DictQuery q{};
    q.client = block->client;
    q.hits = hits;
    q.capacity = static_cast<uint16_t>(SPELL_ALT_MAX - wr->alt_count);
    q.case_class = static_cast<uint8_t>(wr->word_case);
    q.capital_mask = wr->word_case_mask;
    q.language_mask = block->language ? spell_lang_mask(block->language) : 0xFFFF;
    q.rules = ctx->state->rules;
    q.rules_size = ctx->state->rules ? ctx->state->rule_size : 0;
    q.passes = ctx->state->pass;
    q.passes_size = ctx->state->pass ? ctx->state->pass_size : 0;
    // The split article or pronoun goes with the query: the compressed
    // dictionaries' passes offer only stems that take it.
    if (wr->affix.short_hash && wr->affix.short_hash_size) {
        q.affix = &wr->affix;
        q.affix_hash_size = wr->affix.short_hash_size;
    }
    if (!prepared_word(block, q.word)) return 21;
    const int operation = phase == SPELL_PHASE_NEXT || block->suggest_pause_each ? SPELL_Q_SUGGEST_MORE : SPELL_Q_SUGGEST;
    if (dict_query(&q, operation, phase) != 0) return 21;
    const bool more = q.status.detail != 5159;
    if (q.hit_count > 0) {
        block->list_flags |= 0x20;
        if (copy_suggest_hits(block, hits, q.hit_count) == 8) return phase == SPELL_PHASE_RUN ? 22 : 21;
    }
    if (wr->alt_count >= SPELL_ALT_MAX) return 22;
    return more ? 20 : 21;
}

// Command 102: the word split in two where both parts are words of the
// lexicon ("thecat": "the cat"); every split that the word-part check
// accepts goes into the list.
void split_in_two(CheckerBlock* block) {
    WordRecord* wr = block->context->record;
    char w[SPELL_WORD_BUF];
    const int n = prepared_word(block, w);
    if (n < 3 || n > 63) return;
    const int kept_case = wr->word_case;
    const SpellMask kept_mask = wr->word_case_mask;
    const bool digit = w[0] >= '0' && w[0] <= '9';
    const int first = digit ? 1 : 3, last = digit ? n - 2 : n - 3;
    for (int at = first; at <= last; ++at) {
        char cand[SPELL_WORD_BUF];
        std::memcpy(cand, w, static_cast<size_t>(at));
        cand[at] = ' ';
        std::memcpy(cand + at + 1, w + at, static_cast<size_t>(n - at) + 1);
        if (kept_case != 0) {
            SpellMask shifted{};
            for (int i = 0; i < n; ++i)
                if (spell_mask_test(&kept_mask, i)) spell_mask_set(&shifted, i < at ? i : i + 1);
            wr->word_case_mask = shifted;
        }
        spell_check_word_parts(cand, block);
        wr->word_case = static_cast<uint8_t>(kept_case);
        wr->word_case_mask = kept_mask;
    }
}

// Commands 100 and 101: a suggestion request over the word of the last
// verification (or the text given), continued pass by pass.  20 more may
// follow, 21 done, 22 the list is full.
int suggest(const char* text, CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    if (block->command == SPELL_CMD_CONTINUE && ctx->setup_command == SPELL_CMD_USER_SUGGEST)
        return user_suggest(block, SPELL_PHASE_NEXT);
    if (block->command == SPELL_CMD_SUGGEST) {
        char in[SPELL_WORD_BUF];
        std::memcpy(in, text, std::strlen(text) + 1);
        catalan_in(block, in);
        if (in[0] && word_setup(in, block) != 0) return 21;
        ctx->setup_command = SPELL_CMD_SUGGEST;
        spell_list_reset(wr);
        wr->pass_index = -1;
        wr->search_user_dict = 0;
        wr->alt_max = SPELL_ALT_MAX;
    } else if (wr->pass_index == -1) {
        return 21;   // nothing under way
    }
    if (block->word_length <= 0 || block->word_length > SPELL_MAX_WORD) return 21;
    wr->mode = static_cast<int16_t>(100 + (block->suggest_pause_each ? 1 : 0));
    const int mode = (block->suggest_no_pause ? 2 : 0) | (block->suggest_pause_each ? 1 : 0);
    char w[SPELL_WORD_BUF];
    if (!prepared_word(block, w)) return 21;
    catalan_in(block, w);
    int r = spell_suggest(w, mode, ctx->state, wr);
    catalan_out(block);
    if (wr->alt_count > 19) return 22;
    return r == 1 ? 20 : 21;
}

}  // namespace

int spell_check_request(const char* text, CheckerBlock* block) {
    if (!block) return 8;
    if (!text) text = "";
    block->word_flags = 0;
    block->call_flags = 0;
    block->article_code = 0;
    const int command = block->command;
    int reply = 8;
    if (command != SPELL_CMD_INIT && !(block->open_flags & SPELL_OPEN_IS_OPEN)) {
        block->word_flags |= 0x800;
        block->reply = 8;
        return 8;
    }
    const size_t text_length = std::strlen(text);
    if (command != SPELL_CMD_INIT && command != SPELL_CMD_TERMINATE) {
        refresh_record(block);
        WordRecord* wr = block->context->record;
        if (block->variant && block->variant != block->context->kept_variant) {
            bool refused;
            if (block->language == 5)
                refused = !(block->variant & block->selectable_variants) ||
                          ((block->variant & 0xC0) == 0xC0) || ((block->variant & 0x30) == 0x30);
            else
                refused = (block->variant & (block->variant - 1)) || !(block->variant & block->selectable_variants);
            if (refused) {
                block->call_flags |= 0x20;
                block->reply = 8;
                copy_back(block);
                return 8;
            }
        }
        if (block->lexicon_variants == 0x80) {
            block->variants = 0x80;
            wr->variant_filter = 0x80;
        } else if (!(block->variants & block->lexicon_variants & 0xFFF0)) {
            block->call_flags |= 0x8;
            block->reply = 8;
            copy_back(block);
            return 8;
        } else if (block->variants & 0x1) {
            block->call_flags |= 0x10;
        }
        if (text_length > SPELL_MAX_WORD) {
            block->reply = 8;
            copy_back(block);
            return 8;
        }
        block->word_length = static_cast<int16_t>(text_length ? text_length : std::strlen(block->word));
    }
    switch (command) {
        case SPELL_CMD_INIT:
            // A block that is still open is closed first: its context is not lost.
            if (block->context) spell_close_lexicon(block);
            block->open_flags = 0;
            reply = spell_open_lexicon(block);
            if (reply != 0) {
                uint16_t why = block->open_flags;
                spell_close_lexicon(block);
                block->open_flags = static_cast<uint16_t>(why & ~SPELL_OPEN_IS_OPEN);
            }
            break;
        case SPELL_CMD_TERMINATE:
            spell_close_lexicon(block);
            reply = 0;
            break;
        case SPELL_CMD_VERIFY: {
            if (!text[0]) {
                reply = 8;
                break;
            }
            int settled = word_setup(text, block);
            if (settled) {
                reply = settled;
            } else {
                reply = spell_verify_word(text, block);
            }
            if (!settled || settled == 4 || settled == 2) {
                spell_check_repeated_word(block);
            } else {
                std::memcpy(block->last_word, block->word, sizeof block->last_word);
                std::memcpy(block->context->prev.prev_word, block->word, sizeof block->last_word);
                std::memcpy(block->context->prev.prev_after, block->text_after, sizeof block->text_after);
                block->context->prev.prev_case = block->context->record->word_case;
                block->context->prev.prev_flags = block->context->record->attr_flags;
            }
            break;
        }
        case SPELL_CMD_USER_LOOKUP: {
            word_setup(text, block);
            WordRecord* wr = block->context->record;
            spell_list_reset(wr);
            UserDictHit hits[SPELL_ALT_MAX];
            int n = block->client ? userdict_query_hits(block->client, block->language, block->word,
                                                         wr->word_case, &wr->word_case_mask, hits, SPELL_ALT_MAX)
                                  : 0;
            block->list_flags |= 0x20;
            if (n > 0) copy_user_hits(block, hits, n);
            reply = n > 0 ? 10 : 11;
            break;
        }
        case SPELL_CMD_MULTIPART: {
            // A word of parts joined by hyphens or slashes is checked part
            // by part; the reply stays 21 whatever the parts give.
            char in[SPELL_WORD_BUF];
            std::memcpy(in, text, text_length + 1);
            catalan_in(block, in);
            block->context->record->alt_max = SPELL_ALT_MAX;
            // An empty text works on the word of the last verification.
            if (word_setup(in, block) == 0 && !block->suffix_text[0] &&
                (std::strchr(block->word, '-') || std::strchr(block->word, '/'))) {
                char w[SPELL_WORD_BUF];
                if (prepared_word(block, w)) spell_check_word_parts(w, block);
            }
            if (block->context->state->language == 3) catalan_out(block);
            reply = 21;
            break;
        }
        case SPELL_CMD_SUGGEST:
        case SPELL_CMD_CONTINUE:
            reply = suggest(text, block);
            break;
        case SPELL_CMD_USER_SUGGEST:
            if (text[0] && word_setup(text, block) != 0) {
                reply = 21;
                break;
            }
            block->context->setup_command = SPELL_CMD_USER_SUGGEST;
            reply = user_suggest(block, SPELL_PHASE_RUN);
            break;
        case SPELL_CMD_SPLIT: {
            static constexpr int kSplitLanguages[] = {1, 2, 3, 5, 8, 9, 12, 15, 16};
            if (text[0] && word_setup(text, block) != 0) {
                reply = 21;
                break;
            }
            block->context->record->alt_max = SPELL_ALT_MAX;
            bool language_ok = false;
            for (int l : kSplitLanguages) language_ok = language_ok || block->language == l;
            if ((block->word_length > 5 || (block->word[0] >= '0' && block->word[0] <= '9')) && language_ok)
                split_in_two(block);
            reply = 21;
            break;
        }
        default:
            reply = 8;
            break;
    }
    block->reply = reply;
    if (command != SPELL_CMD_INIT && command != SPELL_CMD_TERMINATE) copy_back(block);
    return reply;
}
