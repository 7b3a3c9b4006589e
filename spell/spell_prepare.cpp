// spell_prepare.cpp - cutting a word out of its punctuation before the
// lookup, and deciding afterwards whether its capitals fit a homograph.
#include <cstring>

#include "spell/spell_engine.h"

namespace {
// Class tables are indexed by byte value, and a plain char may be signed, so characters from 0x80
// up would otherwise give a negative index.
inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

// Clamps n to 0..SPELL_MAX_WORD before copying and then terminates, so dst needs SPELL_MAX_WORD +
// 1 bytes. It does not look for a terminator in src; the caller must know that n bytes can be
// read.
void copy_bounded(char* dst, const char* src, int n) {
    if (n < 0) n = 0;
    if (n > SPELL_MAX_WORD) n = SPELL_MAX_WORD;
    std::memcpy(dst, src, static_cast<size_t>(n));
    dst[n] = '\0';
}
}  // namespace

// Sets one mask bit per separator, counted from first, while length is an end index and not a
// count from first. In "a-b" the hyphen mask gets bit 1; in "a--b" the dash mask gets bits 1 and 2
// and the hyphen mask stays empty. The scan also stops at the terminator, which the look-ahead
// tests rely on.
int spell_mark_separators(const char* word, int first, int length, SpellMask* hyphen, SpellMask* slash,
                          SpellMask* dash, SpellMask* ellipsis) {
    spell_mask_clear(hyphen);
    spell_mask_clear(slash);
    spell_mask_clear(dash);
    spell_mask_clear(ellipsis);
    for (int i = first; i < length && word[i];) {
        const int p = i - first;
        // Runs are tested before single characters, so a doubled hyphen is never also marked as a
        // hyphen. The inner loop consumes the whole run, however long.
        if (word[i] == '-' && word[i + 1] == '-') {
            while (i < length && word[i] == '-') spell_mask_set(dash, i - first), ++i;
            continue;
        }
        // Three periods or more count as an ellipsis, each getting its own bit. One or two periods
        // set nothing.
        if (word[i] == '.' && word[i + 1] == '.' && word[i + 2] == '.') {
            while (i < length && word[i] == '.') spell_mask_set(ellipsis, i - first), ++i;
            continue;
        }
        if (word[i] == '-') spell_mask_set(hyphen, p);
        else if (uc(word[i]) == 0x97) spell_mask_set(dash, p);
        else if (word[i] == '/') spell_mask_set(slash, p);
        ++i;
    }
    return 0;
}

// Cuts the word span out of text, then fills block->word with its lowered form and the record with
// its case data. Replies 11 when the word still has to be looked up, 4 when it is settled, 8 when
// text is too long and 9 for a wildcard word in mode 5. Text itself is changed: markers inside the
// word are removed from it.
int spell_prepare_word(char* text, CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    LexiconState* st = ctx->state;
    WordRecord* wr = ctx->record;
    const uint32_t* cls = st->class_table;
    const int L = block->language;
    block->word[0] = block->text_before[0] = block->text_after[0] = '\0';
    block->list_flags = 0;
    wr->rec_flags = 0;
    for (int k = 0; k < SPELL_HOMOGRAPHS; ++k)
        wr->entry_flags[k] = 0, wr->entry_attr[k] = 0, wr->entry_b1[k] = 0, wr->entry_b2[k] = 0;
    int reply = 11;
    int length = static_cast<int>(std::strlen(text));
    if (length > SPELL_MAX_WORD) return 8;
    bool short_test = true;
    int first = 0, last = length - 1;
    if (block->trim_words) {
        block->hyphen_follows = block->hyphen_precedes = 0;
        uint16_t tf = 0;
        int r = spell_trim_word(text, &first, &last, &tf, cls);
        if (r == 8) {
            char c = (first >= 0 && first < length) ? text[first] : '\0';
            // For language 17 a lone N or T after an apostrophe is answered here: its lowered form
            // ('N' 78 becomes 'n' 110) goes into the list, and alt_count makes the test below
            // return 4 once the neighbour flags are set.
            if (L == 17 && (c == 'N' || c == 'T') && (tf & SPELL_TRIM_APOS_BEFORE)) {
                block->word_flags |= 0x400;
                block->word[0] = c;
                block->word[1] = '\0';
                block->word_length = 1;
                char low = static_cast<char>(uc(c) + 32);
                spell_list_append(&low, 1, wr, 1);
                block->alt_count = 1;
                reply = 4;
            } else if (L == 16 && c == 'i' && !(tf & SPELL_TRIM_PERIOD_AFTER)) {
                // A text that is just "i" gets "I" as its listed form at once. With anything
                // around it the letter goes on, and short_test is switched off so that the test
                // for fewer than two letters cannot settle it.
                if (length == 1) {
                    block->word_flags |= 0x400;
                    std::memcpy(block->word, "i", 2);
                    block->word_length = 1;
                    spell_list_append("I", 1, wr, 1);
                    block->alt_count = 1;
                    return 4;
                }
                short_test = false;
            } else if ((tf & SPELL_TRIM_PERIOD_AFTER) || tf == 0) {
                reply = 4;
            }
        }
        block->period_follows = (tf & SPELL_TRIM_PERIOD_AFTER) ? 1 : 0;
        block->hyphen_follows = (tf & SPELL_TRIM_HYPHEN_AFTER) ? 1 : 0;
        // A hyphen takes precedence over an apostrophe on the same side, so at most one of the two
        // flags is set for each side.
        block->apostrophe_follows = (!block->hyphen_follows && (tf & SPELL_TRIM_APOS_AFTER)) ? 1 : 0;
        block->hyphen_precedes = (tf & SPELL_TRIM_HYPHEN_BEFORE) ? 1 : 0;
        block->apostrophe_precedes = (!block->hyphen_precedes && (tf & SPELL_TRIM_APOS_BEFORE)) ? 1 : 0;
        if (tf == 0) {
            block->period_follows = block->hyphen_follows = block->apostrophe_follows = 0;
            block->hyphen_precedes = block->apostrophe_precedes = 0;
        }
        if (reply == 4 && block->alt_count) {   // the list holds the letter's own form
            ctx->word_start = static_cast<int16_t>(first);
            ctx->word_end = static_cast<int16_t>(last);
            return 4;
        }
    } else {
        first = 0;
        last = length - 1;
    }
    // A settled token still becomes the word (the next word's article and
    // sentence tests read it); its reply stays 4.
    if (reply != 4) reply = 11;
    // An empty span ends here. With trimming off, an empty text gives first 0 and last -1.
    if (last < first) return 4;

    // Apostrophes next to the word.
    if (block->apostrophe_precedes && block->apostrophe_follows) {
        // Apostrophes on both sides are taken as quotation marks, so neither belongs to the word.
        block->apostrophe_precedes = block->apostrophe_follows = 0;
    } else if (block->apostrophe_follows && L != 15 && L != 16) {
        // A following apostrophe joins the word when last moves over it: in languages 5, 6 and 9
        // whatever the last letter, in the remaining ones after z or x, or after s if the lexicon
        // has a prefix hash. Otherwise the flag is cleared and the apostrophe stays outside.
        char lastc = text[last];
        if (L == 8) block->apostrophe_follows = 0;
        else if (L == 5 || L == 6 || L == 9) ++last;
        else if ((st->prefix_hash_size && (lastc == 's' || lastc == 'S')) || lastc == 'z' || lastc == 'Z' ||
                 lastc == 'x' || lastc == 'X')
            ++last;
        else block->apostrophe_follows = 0;
    } else if (block->apostrophe_precedes && L != 6 && L != 11 && L != 15 && L != 16) {
        block->apostrophe_precedes = 0;
    }
    // With trimming off the span already ends at the last character, so taking in an apostrophe
    // could move last onto the terminator.
    if (last >= length) last = length - 1;

    // Word markers: leading and trailing ones leave the span, inner ones are dropped.
    const char marker = block->marker_char ? block->marker_char : SPELL_DEFAULT_MARKER;
    // A marker skipped here ends up in text_before, as the trailing ones end up in text_after.
    while (first <= last && text[first] == marker) {
        ++first;
        if (block->verify_option) block->word_flags |= 8;
    }
    while (last >= first && text[last] == marker) --last;
    // The loop below compacts text in place, while the cuts for text_before and text_after use
    // positions from before that, so they need this copy.
    char original[SPELL_WORD_BUF];
    copy_bounded(original, text, length);
    spell_mask_clear(&wr->marker_bits);
    int out = 0, dropped = 0;
    for (int i = 0; i < length; ++i) {
        if (i >= first && i <= last && text[i] == marker) {
            // The bit names the character before the marker, counted from the word's start. With
            // first 0 and a marker between the second and third letters, out is 2 and bit 1 is
            // set. Adjacent markers share one bit.
            if (out - first - 1 >= 0) spell_mask_set(&wr->marker_bits, out - first - 1);
            ++dropped;
            continue;
        }
        text[out++] = original[i];
    }
    text[out] = '\0';
    copy_bounded(block->text_before, original, first);
    copy_bounded(block->text_after, original + last + 1, length - last - 1);
    // From here last is a position in the shortened text, as are word_start and word_end. The
    // start needs no shift because only markers inside the span were dropped.
    last -= dropped;
    ctx->word_start = static_cast<int16_t>(first);
    ctx->word_end = static_cast<int16_t>(last);
    if (last < first) return 4;

    // The capitals must be read from text, because block->word receives only lowered characters.
    wr->word_case = static_cast<uint8_t>(spell_case_class(text, first, last, &wr->word_case_mask, cls));
    int letters = 0, wild = 0, n = 0;
    bool accented_capital = false;
    for (int i = first; i <= last && n < SPELL_MAX_WORD; ++i) {
        unsigned char c = uc(text[i]);
        uint32_t k = cls[c];
        if (k & SPC_LETTER) ++letters;
        if (c == '?' || c == '*') ++wild;
        if (c == '\'') wr->rec_flags |= 0x400;
        if ((k & SPC_UPPER) && (k & SPC_VOWEL) && (k & 0x04064000u)) {
            if (!(L == 8 && (block->variant & 0x40) && (k & SPC_DIAERESIS))) accented_capital = true;
        }
        // The strict bounds keep both neighbours inside the word. Variant bit 0x80 selects the
        // period and 0x40 the character 0xB7 between two l's.
        if (L == 3 && i > first && i < last && (text[i - 1] == 'l' || text[i - 1] == 'L') &&
            (text[i + 1] == 'l' || text[i + 1] == 'L') &&
            (((block->variant & 0x80) && c == '.') || ((block->variant & 0x40) && c == 0xB7))) {
            block->word_flags |= 0x1000000;
            return 11;
        }
        // Lowering adds 32 to whatever the class table marks as upper, so 'A' (65) becomes 'a'
        // (97).
        block->word[n++] = static_cast<char>((k & SPC_UPPER) ? c + 32 : c);
    }
    block->word[n] = '\0';
    if (L == 11) {
        char tmp[SPELL_WORD_BUF];
        int m = 0;
        for (int i = 0; i < n && m < SPELL_MAX_WORD; ++i) {
            // One 0xFD becomes the two letters "ij", so the word grows and n has to be taken again
            // from m. If only one place is left in the buffer, the character is kept as it is.
            if (uc(block->word[i]) == 0xFD && m + 1 < SPELL_MAX_WORD) {
                tmp[m++] = 'i';
                tmp[m++] = 'j';
                if (wr->word_case == 1 || wr->word_case == 3) {
                    spell_mask_set(&wr->word_case_mask, 1);
                    wr->word_case = SPELL_CASE_MIXED;
                }
            } else {
                tmp[m++] = block->word[i];
            }
        }
        tmp[m] = '\0';
        std::memcpy(block->word, tmp, static_cast<size_t>(m) + 1);
        n = m;
    }
    // Language 8 leaves here before word_length and the separator masks are written; the same
    // refusal for language 5 comes at the end, after they are filled.
    if (L == 8 && (block->variant & 0x40) && accented_capital) {
        block->word_flags |= 0x1000000;
        return 11;
    }
    block->word_length = static_cast<int16_t>(n);
    spell_check_doubled_punct(block);
    spell_mark_separators(block->word, 0, n, &block->hyphen_mask, &block->slash_mask, &block->dash_mask,
                          &block->ellipsis_mask);
    if (wr->mode == 5 && wild) return 9;
    // A word with fewer than two letters, such as "42" or "3b", is settled with 4 unless the
    // short-word table exists and the probe answers 10.
    if (reply == 11 && letters < 2 && !wild && short_test) {
        uint16_t check;
        int slot;
        if (!wr->affix.short_hash_size ||
            spell_short_word_probe(block->word, 0, n - 1, &check, &slot, wr->affix.short_hash_size,
                                   wr->affix.short_hash) != 10)
            reply = 4;
    }
    // This comes after the short-word test so that the refusal also replaces a reply of 4.
    if (L == 5 && (block->variant & 0x40) && accented_capital) {
        block->word_flags |= 0x1000000;
        reply = 11;
    }
    return reply;
}

// Answers 1 when the word starts a sentence, 0 when it stands inside one and 2 when that cannot be
// told. It weighs the text after the previous word (A) against the text before this one (B); later
// tests override earlier ones, so their order matters.
int spell_sentence_position(const CheckerBlock* block) {
    const CheckerContext* ctx = block->context;
    const PrevWord* pw = &ctx->prev;
    const uint32_t* cls = ctx->state->class_table;
    const char* A = pw->prev_after;
    const char* B = block->text_before;
    const int n = static_cast<int>(std::strlen(A));
    if (!block->last_word[0]) return 2;
    // A single character followed by a period may be an initial, so the period proves nothing.
    if (block->last_word[1] == '\0' && A[0] == '.') return 2;
    // The stored punctuation is only usable if it was recorded for the word that really came last.
    if (std::strcmp(pw->prev_word, block->last_word) != 0) return 2;
    int answer;
    const int nb = static_cast<int>(std::strlen(B));
    bool a_end = n > 0 && (cls[uc(A[n - 1])] & SPC_SENTENCE);
    bool b_end = nb > 0 && (cls[uc(B[nb - 1])] & SPC_SENTENCE);
    if (a_end || b_end) {
        answer = 1;
        if (nb > 0 && !(cls[uc(B[0])] & (SPC_SENTENCE | SPC_OPEN))) answer = 2;
        // Periods at the last and third-last places, as in "..." or ". .", leave the answer open.
        if (n >= 3 && A[n - 1] == '.' && A[n - 3] == '.') answer = 2;
        if (block->apostrophe_precedes && block->language != 16) answer = 0;
    } else {
        answer = 0;
        for (int i = 0; i < n - 1; ++i)
            if (cls[uc(A[i])] & SPC_SENTENCE) answer = 2;
    }
    if (answer && (pw->prev_flags & 0xC00) && A[0] == '.') answer = 2;
    // Applied last: a word that begins with a digit or follows a hyphen is not held to a sentence
    // capital, even where the tests above were undecided.
    if (answer && ((cls[uc(block->word[0])] & SPC_DIGIT) || block->hyphen_precedes)) answer = 0;
    return answer;
}

// Answers 0 when a word of case class a with capitals wm may stand for an entry of class b with
// capitals em, otherwise 8. Below class 3 a word may have a higher class than its entry but not a
// lower one: a 1 against b 0 fits, a 0 against b 1 does not.
int spell_case_fits(const char* word, int length, int a, const SpellMask* wm, int b, const SpellMask* em) {
    const bool hyphen = std::memchr(word, '-', static_cast<size_t>(length)) != nullptr;
    const bool equal = wm->w[0] == em->w[0] && wm->w[1] == em->w[1];
    if (a < 3) {
        if (a == b || (b < 3 && a > b)) return 0;
        if (a == 2 && b == 3 && (hyphen || equal)) return 0;
        return 8;
    }
    if (b < 3) return 8;
    if (equal) return 0;
    // In a hyphenated word the masks may differ in the top bit of w[0] alone, and only if the word
    // has it: 0xA0000000 fits an entry with 0x20000000, but not the other way round.
    if (hyphen && ((wm->w[0] ^ em->w[0]) & 0x7FFFFFFF) == 0 && wm->w[1] == em->w[1] && (wm->w[0] & 0x80000000u))
        return 0;
    return 8;
}

// Tries the homographs in order and answers 10 at the first whose capitals fit, writing its case
// into word. If none fits, it lists a corrected form and answers 2, or 11 for language 6 with word
// flag 0x40. It needs the case class, mask and word_length that spell_prepare_word stores.
int spell_case_agreement(char* word, CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const uint32_t* cls = ctx->state->class_table;
    const int L = block->language;
    if (block->list_flags & 0x1) return 10;
    const int n = static_cast<int>(std::strlen(word));
    const int s = spell_sentence_position(block);
    const bool first_capital = n > 0 && (cls[uc(word[0])] & SPC_UPPER);
    for (int i = 0; i < wr->entry_count; ++i) {
        int e = wr->entry_case[i];
        SpellMask em = wr->entry_case_mask[i];
        if (e == SPELL_CASE_ANY) {
            if ((wr->word_case == 1 || wr->word_case == 3) && s == 0) {
                spell_mask_clear(&em);
                if (first_capital) block->list_flags |= 0x400;
            }
            e = 0;
        }
        // At a sentence start a class 0 entry is raised to class 1, so a word of class 0 no longer
        // fits it.
        if ((wr->word_case == 0 || wr->word_case == 3) && e == 0 && s == 1) {
            e = 1;
            spell_mask_set(&em, 0);
            if (!first_capital) block->list_flags |= 0x800;
        }
        bool fit = spell_case_fits(word, n, wr->word_case, &wr->word_case_mask, e, &em) == 0;
        // Directly after a hyphen the top-bit allowance of spell_case_fits is withdrawn, and the
        // first mask words must be equal.
        if (block->hyphen_precedes && wr->word_case == 3 && wr->entry_case[i] == 3 &&
            wr->word_case_mask.w[0] != wr->entry_case_mask[i].w[0])
            fit = false;
        if (L == 11 && word[0] == '\'' && wr->entry_case[i] == 0 && wr->word_case == 1) fit = false;
        if (fit) {
            spell_apply_case(word, n, e, &em, wr->word_case, cls);
            if (block->list_flags & 0x40) {
                const int an = static_cast<int>(strnlen(block->alt_form, SPELL_MAX_WORD));
                spell_apply_case(block->alt_form, an, e, &em, wr->word_case, cls);
            }
            if (block->list_flags & 0x20) block->last_entry_value = wr->entry_user_value[i];
            return 10;
        }
    }
    // Without homographs there are no capitals to disagree with.
    if (wr->entry_count == 0) return 10;
    if (L == 6 && (block->word_flags & 0x40)) return 11;
    // Put the word with the capitals of the best homograph into the list.
    int pick = -1;
    for (int i = 0; i < wr->entry_count; ++i)
        if (wr->entry_case[i] == wr->word_case && wr->entry_case_mask[i].w[0] == wr->word_case_mask.w[0]) {
            pick = i;
            break;
        }
    if (pick < 0) {
        // With no exact match only the last two homographs compete; the lower class wins and a tie
        // goes to the earlier. For classes 0, 3, 1 the third is picked.
        if (wr->entry_count >= 2) {
            int a = wr->entry_count - 2, b = wr->entry_count - 1;
            pick = wr->entry_case[b] < wr->entry_case[a] ? b : a;
        } else {
            pick = 0;
        }
    }
    int e = wr->entry_case[pick] == SPELL_CASE_ANY ? 0 : wr->entry_case[pick];
    if (first_capital && e == 0) e = 1;
    if ((wr->word_case == 0 || wr->word_case == 3) && e == 0 && s == 1) e = 1;   // a sentence starts here
    char fixed[SPELL_WORD_BUF];
    // The correction starts from the lowered block->word, so none of the misplaced capitals carry
    // over.
    std::memcpy(fixed, block->word, static_cast<size_t>(block->word_length));
    fixed[block->word_length] = '\0';
    SpellMask em = wr->entry_case_mask[pick];
    if (e == 1) spell_mask_set(&em, 0);
    // A class 3 word passes 0 here, since its own mix of capitals is what was just rejected; other
    // classes are passed on unchanged.
    const int floor = wr->word_case == 3 ? 0 : wr->word_case;
    spell_apply_case(fixed, block->word_length, e, &em, floor, cls);
    if (block->list_flags & 0x40) {
        const int an = static_cast<int>(strnlen(block->alt_form, SPELL_MAX_WORD));
        spell_apply_case(block->alt_form, an, e, &em, floor, cls);
    }
    if (block->list_flags & 0x20) block->last_entry_value = wr->entry_user_value[pick];
    // Capitals written without their accents: the replacement keeps to it.
    if (((L == 5 || L == 8) && (block->variant & 0x40)) ||
        (L == 15 && (wr->word_case == SPELL_CASE_UPPER || ((block->variant & 0x40) && first_capital))))
        spell_unaccent_capitals(fixed, cls, L);
    spell_list_append(fixed, block->word_length, wr, 1);
    block->word_flags |= 0x400;
    ctx->ctx_flags |= 4;
    return 2;
}
