// spell_words.cpp - checks that look beyond one word and the small word-form
// rules of the checker: the repeated word ("the the"), the English article
// before a word ("a apple", "an dog"), words of parts joined by hyphens,
// slashes or blanks (every part right: the word with each part's capitals;
// one part wrong: the suggestions for that part joined with the others),
// parts made only of digits or of one initial, English ordinal numbers, the
// French ligatures and the Catalan middle dot.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "spell/spell_engine.h"

namespace {

// The cast to unsigned char keeps bytes above 0x7F on the indexes 128 to 255; a signed char would
// index before the table.
bool has_class(const uint32_t* cls, char c, uint32_t bits) { return (cls[static_cast<unsigned char>(c)] & bits) != 0; }

// Copies at most SPELL_MAX_WORD characters of src into out (SPELL_WORD_BUF).
void copy_word(char* out, const char* src) {
    size_t n = std::strlen(src);
    if (n > SPELL_MAX_WORD) n = SPELL_MAX_WORD;
    std::memcpy(out, src, n);
    out[n] = '\0';
}

}  // namespace

// Builds prefix, word and suffix as one string of at most SPELL_MAX_WORD characters, so out needs
// room for one more. Capitals are lowered only when there is no suffix; with a suffix the joined
// text keeps its case, and comparisons made on the result see that case.
void spell_full_word(char* out, const CheckerBlock* block) {
    const AffixRecord* af = &block->context->record->affix;
    char buf[SPELL_WORD_BUF * 2] = {};
    size_t n = 0;
    // The fields have a fixed size, so strnlen stops at cap even without a terminator. n never
    // passes SPELL_MAX_WORD, which keeps the subtraction in the clamp from wrapping when an
    // earlier piece has already filled the buffer.
    auto put = [&](const char* s, size_t cap) {
        size_t k = strnlen(s, cap);
        if (n + k > SPELL_MAX_WORD) k = SPELL_MAX_WORD - n;
        std::memcpy(buf + n, s, k);
        n += k;
    };
    if (af->prefix_text[0]) put(af->prefix_text, sizeof af->prefix_text);
    put(block->word, sizeof block->word);
    if (af->suffix_text[0]) {
        put(af->suffix_text, sizeof af->suffix_text);
    } else {
        const uint32_t* cls = block->context->state->class_table;
        for (size_t i = 0; i < n; ++i)
            if (has_class(cls, buf[i], SPC_UPPER)) buf[i] = static_cast<char>(static_cast<unsigned char>(buf[i]) + 32);
    }
    buf[n] = '\0';
    std::memcpy(out, buf, n + 1);
}

// Looks for word as a whole entry of a zero-terminated list separated by blanks, CR or LF. The
// match is exact and respects case: "he" is not found in "the a" because the lengths differ. A
// null or empty word or a null list gives 0.
int spell_word_in_list(const char* word, const char* list) {
    if (!word || !word[0] || !list) return 0;
    size_t wn = std::strlen(word);
    const char* p = list;
    while (*p) {
        while (*p == ' ' || *p == '\r' || *p == '\n') ++p;
        const char* s = p;
        while (*p && *p != ' ' && *p != '\r' && *p != '\n') ++p;
        size_t len = static_cast<size_t>(p - s);
        if (len && len <= SPELL_MAX_WORD && len == wn && std::memcmp(s, word, wn) == 0) return 1;
    }
    return 0;
}

// Compares the current word with the one remembered from the last call, then remembers the current
// one, so a second call for the same word would compare it with itself. The finding is bit 0x8000
// in word_flags; the return value is 0 either way.
int spell_check_repeated_word(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    char cur[SPELL_WORD_BUF];
    spell_full_word(cur, block);
    // A repeat counts only when nothing stands between the two words: no text before this one and
    // none after the previous one.
    if (!block->text_before[0] && !ctx->prev.prev_after[0] && std::strcmp(block->last_word, cur) == 0) {
        block->word_flags |= 0x8000;
        const char* list = reinterpret_cast<const char*>(ctx->sections[SEC_TEXT]);
        // Words listed in the SEC_TEXT section may stand twice in a row, so the flag just set is
        // taken back for them.
        if (list && ctx->section_size[SEC_TEXT] && spell_word_in_list(cur, list)) block->word_flags &= ~0x8000u;
        // In language 6 both words must also have the same case class to count as a repeat.
        if (block->language == 6 && wr->word_case != ctx->prev.prev_case) block->word_flags &= ~0x8000u;
    }
    // The state is replaced only after the tests above have read it. last_word is written before
    // prev_word copies it, so both end up holding the current word.
    copy_word(ctx->prev.prev_after, block->text_after);
    copy_word(block->last_word, cur);
    copy_word(ctx->prev.prev_word, block->last_word);
    ctx->prev.prev_flags = wr->attr_flags;
    ctx->prev.prev_case = wr->word_case;
    return 0;
}

// An empty text gives 1, since no character fails the test. spell_check_word_parts relies on this:
// the empty part in "a--b" passes as a number.
int spell_all_digits(const char* text, const uint32_t* cls) {
    for (; *text; ++text)
        if (!has_class(cls, *text, SPC_DIGIT)) return 0;
    return 1;
}

// Works on a copy so that one final period can be removed in the languages listed: there "12." is
// tested as "12" and passes, while elsewhere the period makes it fail.
int spell_part_is_number(int language, const char* text, const uint32_t* cls) {
    char buf[SPELL_WORD_BUF];
    copy_word(buf, text);
    size_t n = std::strlen(buf);
    bool period_ok = language == 0 || language == 6 || language == 7 || language == 10 || language == 13 ||
                     language == 17;
    if (period_ok && n && buf[n - 1] == '.') buf[n - 1] = '\0';
    return spell_all_digits(buf, cls);
}

// Accepts "J" and "J." but not "JR" or "j". Each character is tested before the next is read, so
// the check stays inside the string.
int spell_part_is_initial(const char* part, const uint32_t* cls) {
    if (!part[0] || !has_class(cls, part[0], SPC_UPPER)) return 0;
    return part[1] == '\0' || (part[1] == '.' && part[2] == '\0');
}

// Needs last_word to be the word before this one, so it must run before spell_check_repeated_word,
// which puts the current word there.
void spell_article_rule(CheckerBlock* block) {
    const WordRecord* wr = block->context->record;
    if (block->language != 16 || !block->last_word[0]) return;
    int h = 0;
    if (wr->entry_count >= 2) {
        // Among homographs, the first entry with the same case class as the written word decides;
        // when none agrees, h stays 0 and the first entry is used.
        for (int k = 0; k < wr->entry_count && k < SPELL_HOMOGRAPHS; ++k)
            if (wr->entry_case[k] == wr->word_case) {
                h = k;
                break;
            }
    }
    // The article report stands alone: the flags noted so far are dropped.
    if (std::strcmp(block->last_word, "a") == 0 && (wr->entry_b1[h] & 1)) {
        block->word_flags = 0x10000000;
        block->article_code = 29;
    } else if (std::strcmp(block->last_word, "an") == 0 && wr->entry_b1[h] == 0) {
        // This test is stricter than the one for "a": the whole byte must be 0, not just its
        // lowest bit. An entry with 0x20 set and the lowest bit clear is therefore reported after
        // neither article.
        block->word_flags = 0x10000000;
        block->article_code = 30;
    }
}

// Replaces the byte 0xB7 between two small l's by a period, in place and without changing the
// length. The variant must equal 64 exactly; it is not tested as a bit.
void spell_catalan_dot(const CheckerBlock* block, char* text) {
    if (block->variant != 64) return;
    size_t n = std::strlen(text);
    // Written as i + 1 < n because n is unsigned: n - 1 would wrap for an empty text.
    for (size_t i = 1; i + 1 < n; ++i)
        if (text[i - 1] == 'l' && text[i + 1] == 'l' && static_cast<unsigned char>(text[i]) == 0xB7) text[i] = '.';
}

// Both results are positions counted from 1, with 0 for none, and the last match wins. In "coeur"
// the pair starts at index 1, so *oe_pos becomes 2, which is also the index of the "e" counted
// from 0.
int spell_find_ligatures(const char* text, int* oe_pos, const CheckerBlock* block) {
    (void)block;
    int lig = 0;
    *oe_pos = 0;
    for (int i = 0; text[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0xF7 || c == 0xD7 || c == 0xE6 || c == 0xC6) lig = i + 1;
        if ((c == 'o' || c == 'O' || c == 'a' || c == 'A') && (text[i + 1] == 'e' || text[i + 1] == 'E'))
            *oe_pos = i + 1;
    }
    return lig;
}

// Checks text[start..end], both ends included. 0 means the span is not digits plus an ordinal
// ending; 1 with an empty out means the ending is right; 1 with text in out gives the corrected
// form, so "22th" puts "22nd" there.
int spell_check_ordinal(const char* text, char* out, int start, int end, const uint32_t* cls) {
    out[0] = '\0';
    if (start < 0 || end < start || static_cast<size_t>(start) >= std::strlen(text)) return 0;
    // Counted wide: a span up to the largest end is no overflow.
    const long long span = static_cast<long long>(end) - start + 1;
    if (span > SPELL_MAX_WORD) return 0;
    int n = static_cast<int>(span);
    char w[SPELL_WORD_BUF];
    for (int i = 0; i < n; ++i) {
        char c = text[start + i];
        // An end beyond the text only shortens the span to what is there.
        if (!c) {
            n = i;
            break;
        }
        // Lowering first lets "1ST" match the endings below; a corrected form is therefore in
        // small letters too.
        w[i] = has_class(cls, c, SPC_UPPER) ? static_cast<char>(static_cast<unsigned char>(c) + 32) : c;
    }
    w[n] = '\0';
    int d = 0;
    while (d < n && has_class(cls, w[d], SPC_DIGIT)) ++d;
    // There must be at least one digit and exactly two characters after the digits, which also
    // makes w[d - 1] a valid index below.
    if (d == 0 || n != d + 2) return 0;
    const char* got = w + d;
    if (std::strcmp(got, "th") && std::strcmp(got, "st") && std::strcmp(got, "nd") && std::strcmp(got, "rd"))
        return 0;
    const char* right = "th";
    // 11, 12 and 13 keep "th" whatever digits precede them. For "112th", d is 3, w[1] is '1' and
    // w[2] is '2', so the switch is skipped; "22" has '2' before its last digit and goes on to
    // "nd".
    if (!(d >= 2 && w[d - 2] == '1' && (w[d - 1] == '1' || w[d - 1] == '2' || w[d - 1] == '3'))) {
        switch (w[d - 1]) {
            case '1': right = "st"; break;
            case '2': right = "nd"; break;
            case '3': right = "rd"; break;
            default: break;
        }
    }
    if (std::strcmp(got, right) == 0) return 1;
    std::memcpy(out, w, static_cast<size_t>(d));
    // Three bytes: the two letters and the terminator.
    std::memcpy(out + d, right, 3);
    return 1;
}

// Rewrites text with the other spelling of a ligature: a letter pair becomes one byte, or one byte
// becomes a pair. The positions come from block->word, so text must line up with it. Returns
// verdict unchanged when there is nothing to swap, otherwise 2 with length, word end, case class
// and mask brought up to date.
int spell_ligature_swap(char* text, CheckerBlock* block, int verdict) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const uint32_t* cls = ctx->state->class_table;
    const uint32_t v = block->variant;
    const uint8_t b = wr->entry_b1[0];
    // When a variant bit and the same bit of the entry are both set, the spelling is left as
    // written.
    if (((v & 0x10) && (b & 0x10)) || ((v & 0x20) && (b & 0x20))) return verdict;
    int oe = 0;
    int lig = spell_find_ligatures(block->word, &oe, block);
    if (!lig && !oe) return verdict;
    // The capitals by position in the text (the word's mask counts the
    // prefix's characters too).
    int shift = static_cast<int>(strnlen(wr->affix.prefix_text, sizeof wr->affix.prefix_text));
    bool caps[SPELL_WORD_BUF + 1] = {};
    for (int i = 0; i + shift < 64 && i < SPELL_WORD_BUF; ++i) caps[i] = spell_mask_test(&wr->word_case_mask, i + shift);
    block->word_flags |= 0x1000000;
    int n = static_cast<int>(strnlen(text, SPELL_MAX_WORD));
    text[n] = '\0';
    // Pair to single byte. For "coeur", n is 5 and oe is 2: index 1 becomes 0xF7, then the n - oe
    // = 3 bytes "ur" and terminator move down over the "e", and n becomes 4. The capitals move
    // down with their letters.
    if (oe && oe < n) {
        unsigned char c = static_cast<unsigned char>(text[oe - 1]);
        unsigned char to = c == 'A' ? 0xC6 : c == 'O' ? 0xD7 : c == 'a' ? 0xE6 : c == 'o' ? 0xF7 : c;
        text[oe - 1] = static_cast<char>(to);
        std::memmove(text + oe, text + oe + 1, static_cast<size_t>(n - oe));
        for (int i = oe; i < n; ++i) caps[i] = caps[i + 1];
        caps[n] = false;
        --n;
        --ctx->word_end;
    }
    // Single byte to pair, the reverse step; it needs room for one more character. With 0xF7 at
    // index 1 of a four-byte word, lig is 2, and the last two letters and the terminator move up
    // to make room for "oe".
    if (lig && lig <= n && n < SPELL_MAX_WORD) {
        unsigned char c = static_cast<unsigned char>(text[lig - 1]);
        const char* two = c == 0xC6 ? "AE" : c == 0xD7 ? "OE" : c == 0xE6 ? "ae" : c == 0xF7 ? "oe" : nullptr;
        if (two) {
            std::memmove(text + lig + 1, text + lig, static_cast<size_t>(n - lig + 1));
            text[lig - 1] = two[0];
            text[lig] = two[1];
            // Runs from the top down so that each value is read before it is overwritten.
            for (int i = n; i > lig; --i) caps[i] = caps[i - 1];
            // In a word written all in capitals the second letter is a capital too.
            caps[lig] = caps[lig - 1] && wr->word_case == SPELL_CASE_UPPER;
            ++n;
            ++ctx->word_end;
        }
    }
    block->word_length = static_cast<int16_t>(n);
    SpellMask mask{};
    // Each letter is lowered and then raised again where caps says so, because the swap may have
    // moved capitals to other positions. The mask is rebuilt with shift added, since its positions
    // count the prefix.
    for (int i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (cls[c] & SPC_UPPER) c = static_cast<unsigned char>(c + 32);
        if (caps[i] && (cls[c] & SPC_LOWER)) c = static_cast<unsigned char>(c - 32);
        text[i] = static_cast<char>(c);
        if (caps[i]) spell_mask_set(&mask, i + shift);
    }
    // own is only there for the call; the record takes the mask built above, whose positions
    // include the prefix.
    SpellMask own{};
    wr->word_case = static_cast<uint8_t>(n ? spell_case_class(text, 0, n - 1, &own, cls) : 0);
    wr->word_case_mask = mask;
    return 2;
}

// ---- words made of parts joined by hyphens, slashes or blanks ----------------

namespace {

constexpr int kMaxParts = 7;

// One piece of the word. Allocated zeroed, so text (at most 63 characters) and separator (none or
// one) are terminated strings. start and end are offsets in the whole text, with end exclusive.
struct WordPart {
    char text[64];
    uint8_t case_class;
    SpellMask mask;
    uint16_t start, end;
    char separator[2];
};

// A snapshot of the suggestion list. Checking the parts uses the same list for its own results, so
// the earlier suggestions must be kept aside meanwhile.
struct SavedList {
    char text[SPELL_ALT_SIZE];
    int16_t offsets[SPELL_ALT_MAX];
    int16_t count, used;
};

void save_list(SavedList* s, const CheckerBlock* block, const WordRecord* wr) {
    std::memcpy(s->text, block->alt_text, sizeof s->text);
    std::memcpy(s->offsets, block->alt_offsets, sizeof s->offsets);
    s->count = wr->alt_count;
    s->used = wr->alt_used;
}

// Resets the counters in the record and the copy in the block together, so that the two agree.
void clear_list(CheckerBlock* block, WordRecord* wr) {
    spell_list_reset(wr);
    block->alt_count = 0;
}

// Puts the saved list back (when it held a string) and frees the parts.
void release_parts(int count, CheckerBlock* block, const SavedList* s, WordPart** parts) {
    WordRecord* wr = block->context->record;
    if (s->count > 0) {
        std::memcpy(block->alt_text, s->text, sizeof s->text);
        std::memcpy(block->alt_offsets, s->offsets, sizeof s->offsets);
        wr->alt_count = s->count;
        wr->alt_used = s->used;
        block->alt_count = s->count;
    }
    // The pointers are nulled as they are freed, so parts holds no stale address afterwards.
    for (int i = 0; i < count && i < kMaxParts; ++i) {
        std::free(parts[i]);
        parts[i] = nullptr;
    }
    if (block->command == SPELL_CMD_SPLIT) wr->mode = SPELL_CMD_SPLIT;
}

// A part of a two-word split that the lookup found: its capitals must
// agree with the entry's (the entry's own capitals are kept: "Thecat" gives
// "The cat", "newyork" gives "new York" only where the entry allows it), and
// the entry must be one that may be offered as a word of its own.  The
// part's text becomes the form offered.  False: the split is not offered.
bool split_part_agrees(WordPart* part, int k, CheckerBlock* block) {
    // Expects the record to hold the result of the lookup just made for this part, and k to be the
    // length of its text.
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const uint32_t* cls = ctx->state->class_table;
    // Flags, case and mask of the entry are taken before spell_case_agreement runs, so the final
    // decision rests on the lookup's values whatever that call leaves in the record.
    const uint16_t own_flags = wr->attr_flags;
    const int entry_case = wr->entry_case[0];
    const SpellMask entry_mask = wr->entry_case_mask[0];
    wr->mode = SPELL_CMD_SPLIT;
    char low[64];
    for (int i = 0; i <= k; ++i) {
        unsigned char c = static_cast<unsigned char>(part->text[i]);
        low[i] = (cls[c] & SPC_UPPER) ? static_cast<char>(c + 32) : static_cast<char>(c);
    }
    char agreed[64];
    // The agreement call gets its own copy because low is needed unchanged for the comparison and
    // the acceptance below.
    std::memcpy(agreed, low, sizeof agreed);
    const int g = spell_case_agreement(agreed, block);
    if (g == 2) {
        // The agreement offers the part with the entry's capitals; anything
        // else (a form of another word) does not fit this part.
        const char* first = wr->alt_count > 0 ? block->alt_text + block->alt_offsets[0] : "";
        // Same word apart from capitals: equal length first, then letter by letter in small
        // letters.
        bool same = static_cast<int>(std::strlen(first)) == k;
        for (int i = 0; same && i < k; ++i) {
            unsigned char c = static_cast<unsigned char>(first[i]);
            if (((cls[c] & SPC_UPPER) ? static_cast<char>(c + 32) : static_cast<char>(c)) != low[i]) same = false;
        }
        // Only now may the list go, since first points into it. The two flags are dropped as well,
        // so the agreement's traces do not stay with the whole word.
        clear_list(block, wr);
        block->word_flags &= ~0x400u;
        ctx->ctx_flags &= static_cast<uint16_t>(~4u);
        if (!same) return false;
    }
    // The candidate's own entry decides (with the capitals of homograph 0).
    const int r = spell_accept_candidate(ctx->state, wr, low, k, entry_case, &entry_mask, own_flags);
    // Acceptance alone is not enough: the form is read from the list next, so the list must hold
    // one.
    if (r != 10 || wr->alt_count == 0) {
        clear_list(block, wr);
        return false;
    }
    std::snprintf(part->text, sizeof part->text, "%s", block->alt_text + block->alt_offsets[0]);
    clear_list(block, wr);
    return true;
}

}  // namespace

// Cuts text at hyphens, slashes and blanks, judges each part, and leaves the joined offers in the
// suggestion list. Returns 8 when memory runs out, 11 when the word is not to be treated as parts
// or a split is refused, 22 when the list filled up while suggestions were sought, and otherwise
// 21, also when two parts are wrong.
int spell_check_word_parts(const char* text, CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const uint32_t* cls = ctx->state->class_table;
    const int L = block->language;
    const bool split = block->command == SPELL_CMD_SPLIT;
    // Kept as a copy because the record's mask is overwritten with each part's own mask further
    // down.
    const SpellMask kept = wr->word_case_mask;
    const int p = static_cast<int>(strnlen(block->prefix_text, sizeof block->prefix_text));
    const char marker = block->marker_char ? block->marker_char : SPELL_DEFAULT_MARKER;
    SavedList saved;
    save_list(&saved, block, wr);
    // Must follow save_list, or the earlier suggestions would be lost.
    clear_list(block, wr);
    const int n = static_cast<int>(strnlen(text, SPELL_MAX_WORD));
    WordPart* parts[kMaxParts] = {};
    int count = 0, wrong = 0, wrong_at = -1;
    bool prev_empty = false;
    int pos = 0;
    while (count < kMaxParts) {
        // The first part is made even for an empty text. After a final separator no empty part is
        // added: "abc-" is one part with "-" as its separator.
        if (count > 0 && pos >= n) break;
        WordPart* part = static_cast<WordPart*>(std::calloc(1, sizeof(WordPart)));
        if (!part) {
            release_parts(count, block, &saved, parts);
            return 8;
        }
        parts[count++] = part;
        part->start = static_cast<uint16_t>(pos);
        int k = 0;
        // For "north-south" the first part runs from 0 to 5 with "-" as separator and the second
        // from 6 to 11. Marker characters are passed over and do not enter the part's text.
        while (pos < n && text[pos] != '-' && text[pos] != '/' && text[pos] != ' ') {
            if (text[pos] != marker && k < 63) part->text[k++] = text[pos];
            ++pos;
        }
        part->end = static_cast<uint16_t>(pos);
        if (pos < n) part->separator[0] = text[pos++];
        const bool empty = k == 0;
        // One empty part is tolerated, as in "a--b"; two in a row, as in "a---b", end the check. A
        // split allows none.
        if (empty && (prev_empty || split)) {
            release_parts(count, block, &saved, parts);
            return 11;
        }
        prev_empty = empty;
        // The word's capitals, by position in the whole word.
        for (int j = part->start + p; j < part->end + p; ++j) {
            // j is a position in the whole word's mask, prefix included, and i the position inside
            // the part. With a prefix of 2 and a part starting at 6, mask position 8 is the part's
            // letter 0.
            int i = j - p - part->start;
            if (!spell_mask_test(&kept, j) || i >= k) continue;
            unsigned char c = static_cast<unsigned char>(part->text[i]);
            if (cls[c] & SPC_LOWER) part->text[i] = static_cast<char>(c - 32);
            spell_mask_set(&part->mask, i);
        }
        SpellMask own{};
        part->case_class = static_cast<uint8_t>(k ? spell_case_class(part->text, 0, k - 1, &own, cls) : 0);
        int v;
        if (spell_part_is_number(L, part->text, cls)) {
            // In languages 3, 5 and 9 a single capital gets no free pass and goes through the
            // lookup like other parts.
            v = 10;
        } else if (L != 5 && L != 3 && L != 9 && spell_part_is_initial(part->text, cls)) {
            v = 10;
        } else {
            char low[64];
            for (int i = 0; i <= k; ++i) {
                unsigned char c = static_cast<unsigned char>(part->text[i]);
                low[i] = (cls[c] & SPC_UPPER) ? static_cast<char>(c + 32) : static_cast<char>(c);
            }
            v = spell_lookup_word(low, k, block);
            // (In a compounding lexicon 0x40 marks a spelling pair instead.)
            const bool alone_mark = !block->context->state->prefix_hash_size && (wr->entry_flags[0] & 0x40);
            // An entry with either mark ends the whole check, even if the parts before it were
            // right.
            if (alone_mark || (wr->attr_flags & 0x4000)) {
                release_parts(count, block, &saved, parts);
                return 11;
            }
            // For these two languages and this variant, one capital from the given character
            // classes turns even a part that was found into a wrong one.
            if ((L == 5 || L == 8) && (block->variant & 0x40))
                for (int i = 0; i < k; ++i) {
                    uint32_t c = cls[static_cast<unsigned char>(part->text[i])];
                    if ((c & SPC_UPPER) && (c & 0x04064000u)) v = 11;
                }
        }
        if (v != 10) {
            // A split fails at its first wrong part. Otherwise one is allowed, because suggestions
            // are sought for a single part only; the second ends the check.
            if (split || ++wrong >= 2) {
                release_parts(count, block, &saved, parts);
                return split ? 11 : 21;
            }
            wrong_at = count - 1;
            continue;
        }
        // The record must describe this part, not the whole word, before the agreement of capitals
        // is tested.
        wr->word_case = part->case_class;
        wr->word_case_mask = part->mask;
        block->reply = 11;
        block->last_word[0] = 'E';
        if (split) {
            // split_part_agrees comes last because it rewrites the part's text and empties the
            // list; the cheaper tests refuse first. A part in case class 0 is refused when its
            // entry has class 1 to 3.
            if ((L == 16 && (wr->entry_b1[0] & 0x20)) ||
                (wr->word_case == 0 && wr->entry_case[0] >= 1 && wr->entry_case[0] <= 3) ||
                !split_part_agrees(part, k, block)) {
                release_parts(count, block, &saved, parts);
                return 11;
            }
            continue;
        }
        // On 2 the first form offered replaces the part's text, and the list is emptied for the
        // next part. On 11 the part counts as wrong although the lookup found it, and wrong_at
        // keeps the first such part.
        int g = spell_case_agreement(part->text, block);
        if (g == 2 && wr->alt_count > 0) {
            std::snprintf(part->text, sizeof part->text, "%s", block->alt_text + block->alt_offsets[0]);
            clear_list(block, wr);
            block->word_flags = 0;
        } else if (g == 11) {
            if (++wrong == 1) wrong_at = count - 1;
        }
    }
    int reply = 21;
    if (wrong == 0) {
        char joined[SPELL_ALT_SIZE];
        size_t m = 0;
        for (int i = 0; i < count; ++i) {
            int r = std::snprintf(joined + m, sizeof joined - m, "%s%s", parts[i]->text, parts[i]->separator);
            if (r < 0) break;
            m += static_cast<size_t>(r);
            // snprintf returns the length it wanted, not what fitted, so m is pulled back to the
            // last byte of the buffer.
            if (m >= sizeof joined) m = sizeof joined - 1;
        }
        joined[m] = '\0';
        clear_list(block, wr);
        // The earlier suggestions go back first, so the joined word is added behind them.
        if (saved.count > 0) {
            std::memcpy(block->alt_text, saved.text, sizeof saved.text);
            std::memcpy(block->alt_offsets, saved.offsets, sizeof saved.offsets);
            wr->alt_count = saved.count;
            wr->alt_used = saved.used;
        }
        spell_list_add(joined, static_cast<int>(m), &wr->alt_count, &wr->alt_used, wr->alt_max ? wr->alt_max : SPELL_ALT_MAX,
                       SPELL_ALT_SIZE, block->alt_text, block->alt_offsets);
        block->alt_count = wr->alt_count;
        wr->mode = SPELL_CMD_MULTIPART;
    } else if (wrong == 1 && count < kMaxParts && wrong_at >= 0) {
        // One wrong part: the suggestion passes run for it alone, and each
        // suggestion joined with the other parts is an offer
        // ("norht-south": "north-south").
        const WordPart* bad = parts[wrong_at];
        // Sets the record up as for a fresh word consisting of the wrong part alone. Its affix
        // texts are emptied so that they do not take part; the prefix for the offers comes from
        // block->prefix_text below.
        wr->mode = SPELL_CMD_SUGGEST;
        wr->pass_index = -1;
        wr->pass_end = -1;
        wr->search_user_dict = 0;
        clear_list(block, wr);
        wr->affix.prefix_text[0] = '\0';
        wr->affix.suffix_text[0] = '\0';
        wr->word_case = bad->case_class;
        wr->word_case_mask = bad->mask;
        if (!wr->alt_max) wr->alt_max = SPELL_ALT_MAX;
        char low[64];
        int k = 0;
        for (; bad->text[k] && k < 63; ++k) {
            unsigned char c = static_cast<unsigned char>(bad->text[k]);
            low[k] = (cls[c] & SPC_UPPER) ? static_cast<char>(c + 32) : static_cast<char>(c);
        }
        low[k] = '\0';
        if (k > 0) {
            // The first call runs in SUGGEST mode and later ones in CONTINUE mode, until a call
            // returns 0 or the list is full.
            for (;;) {
                const int r = spell_suggest(low, 0, ctx->state, wr);
                if (wr->alt_count >= SPELL_ALT_MAX) {
                    reply = 22;
                    break;
                }
                if (r == 0) break;
                wr->mode = SPELL_CMD_CONTINUE;
            }
        }
        // head: the prefix with its capitals and the parts before the wrong
        // one with their separators; tail: the separators and parts after it.
        char head[SPELL_ALT_SIZE] = "", tail[SPELL_ALT_SIZE] = "";
        size_t hn = 0, tn = 0;
        // The prefix comes first in the mask, so j needs no shift here. The capitals are written
        // into block->prefix_text itself and stay there after the call.
        for (int j = 0; j < p && j < static_cast<int>(sizeof block->prefix_text) - 1; ++j) {
            unsigned char c = static_cast<unsigned char>(block->prefix_text[j]);
            if (spell_mask_test(&kept, j) && (cls[c] & SPC_LOWER)) block->prefix_text[j] = static_cast<char>(c - 32);
        }
        auto put = [](char* buf, size_t* used, const char* t) {
            const int r = std::snprintf(buf + *used, SPELL_ALT_SIZE - *used, "%s", t);
            // Capped one below the size, so the room left for the next piece is at least 1 and
            // cannot wrap.
            if (r > 0) *used = std::min(*used + static_cast<size_t>(r), static_cast<size_t>(SPELL_ALT_SIZE - 1));
        };
        put(head, &hn, block->prefix_text);
        for (int i = 0; i < wrong_at; ++i) {
            put(head, &hn, parts[i]->text);
            put(head, &hn, parts[i]->separator);
        }
        // Each part after the wrong one is preceded by the separator that ended the part before
        // it: with "norht" wrong in "norht-south-east", tail becomes "-south-east".
        for (int i = wrong_at + 1; i < count; ++i) {
            put(tail, &tn, parts[i - 1]->separator);
            put(tail, &tn, parts[i]->text);
        }
        // The offers are collected in separate arrays because the loop still reads the bare
        // suggestions from alt_text; they are copied over once it is done.
        char text_new[SPELL_ALT_SIZE] = {};
        int16_t offsets_new[SPELL_ALT_MAX] = {};
        int16_t count_new = 0, used_new = 0;
        for (int i = 0; i < wr->alt_count; ++i) {
            char offer[SPELL_ALT_SIZE];
            const int m = std::snprintf(offer, sizeof offer, "%s%s%s", head, block->alt_text + block->alt_offsets[i], tail);
            // An offer that is too long is left out, not cut short.
            if (m <= 0 || m > SPELL_MAX_WORD) continue;
            if (spell_list_add(offer, m, &count_new, &used_new, wr->alt_max, SPELL_ALT_SIZE, text_new, offsets_new) == 8) {
                if (count_new < SPELL_ALT_MAX) offsets_new[count_new] = 0;
                break;
            }
        }
        std::memcpy(block->alt_text, text_new, sizeof text_new);
        std::memcpy(block->alt_offsets, offsets_new, sizeof offsets_new);
        wr->alt_count = count_new;
        wr->alt_used = used_new;
        block->alt_count = count_new;
        wr->mode = SPELL_CMD_MULTIPART;
    }
    // A split ends in its own mode, replacing the MULTIPART set above.
    if (split) wr->mode = SPELL_CMD_SPLIT;
    // Only the parts are freed here; release_parts would also put the saved list back over the new
    // offers.
    for (int i = 0; i < count; ++i) std::free(parts[i]);
    return reply;
}
