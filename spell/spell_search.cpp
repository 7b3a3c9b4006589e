// spell_search.cpp - the pattern, anagram and approximate matchers and the
// searches of the lexicon and of a text user dictionary with them.
//
// Pattern: '?' stands for one character, '*' for any run (none included);
// the whole candidate must match.  Anagram: the candidate uses no letter
// more often than the word.  Approximate: the candidate may differ from the
// typed word by a budget of substituted, missing or extra letters (vowels
// and consonants counted apart), by exchanged neighbours (free in the first
// pass) and by doubled letters (free within the length window).  The
// replacement-rule budget belongs to the suggestion passes and is not used
// here.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "spell/spell_engine.h"
#include "spell/spell_userdict.h"
#include "spell/spell_packdict.h"

namespace {

inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

// Shared by the whole recursion of one match. The starts of both strings are kept because approx
// only gets their tails, and a test for a doubled letter at the head of a tail has to look back
// one character into the part already consumed.
struct Approx {
    const uint32_t* cls;
    const char* a0;   // start of the whole candidate
    const char* w0;   // start of the whole word
    int cand_len, word_len, kind;
    int depth;
};

bool vowel(const Approx& s, char c) { return (s.cls[uc(c)] & SPC_VOWEL) != 0; }

// The p > base test comes first so that the first character of a string never reads the one before
// it.
bool repeats(const char* base, const char* p) { return p > base && p[0] == p[-1]; }

// Compares the tails a (n characters, candidate) and w (h characters, word), and returns 1 as soon
// as one way of pairing them works. Each paid edit takes one from e and one from either v or q, so
// e caps the total while v and q cap the kinds. g limits both the length difference still allowed
// and the number of letters that may yet be skipped, free ones included.
int approx(Approx& s, const char* a, int n, const char* w, int h, int e, int v, int q, int g) {
    // depth counts calls over the whole match and is not lowered on return, so it is a total and
    // not a nesting level. Past the limit the remaining branches fail, and a pair that needs more
    // work counts as no match.
    if (++s.depth > 20000) return 0;   // bounded work on hostile input
    bool first_pass = true;
    const char* a_start = a;
    const char* w_start = w;
    int n_start = n, h_start = h;
    for (;;) {
        // g reaches -1 when a skip is tried with an empty window. The difference is then larger
        // than g whatever the lengths, so the callers below need no test of their own.
        if (n < 0 || h < 0 || std::abs(n - h) > g) return 0;
        int k = 0;
        while (k < n && k < h && a[k] == w[k]) ++k;
        if (k == n && k == h) return 1;
        // c1 and c2 hold together only for a straight exchange of two neighbours: once one string
        // has ended at k, the test for the other one fails.
        const bool c1 = k >= h || (k < n && k + 1 < h && a[k] == w[k + 1]);
        const bool c2 = k >= n || (k < h && k + 1 < n && a[k + 1] == w[k]);
        const bool swap_like = c1 && c2;
        // True only if the mismatch is at the very first letter of the whole candidate or word. A
        // later tail is shorter than cand_len and word_len, so k == 0 alone would not tell the two
        // cases apart.
        const bool at_start = k == 0 && (n >= s.cand_len || h >= s.word_len);
        const bool doubled = (k < n && repeats(s.a0, a + k)) || (k < h && repeats(s.w0, w + k));
        // With e at 0 the block is still entered for moves that cost no error: an exchange or the
        // skip of a doubled letter. The paid branches inside test e again for that reason.
        if (e > 0 || swap_like || at_start || doubled) {
            const char* a1 = a + k + 1;
            const char* w1 = w + k + 1;
            if (e > 0 && k < n && k < h) {
                // A vowel for a vowel is charged to v while any is left. Other substitutions, and
                // vowel pairs once v is used up, are charged to q.
                if (vowel(s, a[k]) && vowel(s, w[k]) && v > 0) {
                    if (approx(s, a1, n - k - 1, w1, h - k - 1, e - 1, v - 1, q, g)) return 1;
                } else if (q > 0) {
                    if (approx(s, a1, n - k - 1, w1, h - k - 1, e - 1, v, q - 1, g)) return 1;
                }
            }
            if (first_pass && s.kind != 4) {
                // "teh" against "the": k is 1, a[1] equals w[2] and a[2] equals w[1], so both
                // tails move on by k + 2 = 3, are empty, and the next round returns 1 with no
                // budget spent. The loop goes on in place instead of recursing, which is why the
                // starting tails were saved.
                if (k + 1 < n && k + 1 < h && a[k] == w[k + 1] && a[k + 1] == w[k]) {
                    a += k + 2, n -= k + 2, w += k + 2, h -= k + 2;
                    continue;
                }
                // Two letters exchanged around a common middle one, as in "abc" and "cba". This is
                // no swap_like case, so with e at 0 it is reached only at the start or beside a
                // doubled letter.
                if (k + 2 < n && k + 2 < h && w[k + 2] == a[k] && w[k + 1] == a[k + 1] && a[k + 2] == w[k]) {
                    a += k + 3, n -= k + 3, w += k + 3, h -= k + 3;
                    continue;
                }
            }
            const int g1 = g - 1;
            // The candidate has a letter too many: its tail moves by one while the word stays. A
            // repeat of the letter before costs only window, so "lettter" reaches "letter" with e
            // at 0 if g is at least 1.
            if (k < n) {
                if (repeats(s.a0, a + k)) {
                    if (approx(s, a1, n - k - 1, w + k, h - k, e, v, q, g1)) return 1;
                } else if (e > 0 && v > 0 && vowel(s, a[k])) {
                    if (approx(s, a1, n - k - 1, w + k, h - k, e - 1, v - 1, q, g1)) return 1;
                } else if (e > 0 && q > 0) {
                    if (approx(s, a1, n - k - 1, w + k, h - k, e - 1, v, q - 1, g1)) return 1;
                }
            }
            // The word has a letter that the candidate lacks. Unlike the candidate's side, the
            // consonant budget is tried here as well after a free or a vowel skip has failed, so a
            // vowel can still be paid from q.
            if (k < h) {
                if (repeats(s.w0, w + k)) {
                    if (approx(s, a + k, n - k, w1, h - k - 1, e, v, q, g1)) return 1;
                } else if (e > 0 && v > 0 && vowel(s, w[k])) {
                    if (approx(s, a + k, n - k, w1, h - k - 1, e - 1, v - 1, q, g1)) return 1;
                }
                if (e > 0 && q > 0 && approx(s, a + k, n - k, w1, h - k - 1, e - 1, v, q - 1, g1)) return 1;
            }
        }
        // Nothing matched: a first pass that skipped pairs runs once more without skipping.
        if (first_pass && (a != a_start || w != w_start)) {
            // An exchange taken for free may have been the wrong reading, for instance where
            // dropping a letter at that place would have matched. The rerun starts from the saved
            // tails and turns the skipping off for this call only; nested calls begin with a first
            // pass of their own.
            first_pass = false;
            a = a_start, w = w_start, n = n_start, h = h_start;
            continue;
        }
        return 0;
    }
}

bool match_from(const char* d, int dn, const char* p, int pn) {
    // Iterative wildcard match with one backtrack point per star.
    int i = 0, j = 0, star = -1, mark = 0;
    // Only the latest star is remembered, since an earlier one never needs to take more once a
    // later one is reached. "a*c" on "abcc": the star first takes nothing, then "b"; the first "c"
    // matches but leaves text over, so mark moves to 3 and the last "c" ends the match.
    while (i < dn) {
        if (j < pn && (p[j] == '?' || p[j] == d[i])) {
            ++i, ++j;
        } else if (j < pn && p[j] == '*') {
            star = j++;
            mark = i;
        } else if (star >= 0) {
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (j < pn && p[j] == '*') ++j;
    // The candidate is used up here; what is left of the pattern may only be stars, which stand
    // for nothing.
    return j == pn;
}

// A candidate of the lexicon: the word test's exclusions for searches.
bool excluded(const unsigned char* r, const WordRecord* wr, int language) {
    // A candidate without a record is excluded too, so the byte tests below can rely on r.
    if (!r) return true;
    if ((r[2] & 0x1F) == 18 || (r[4] & 0x80) || (r[1] & 1)) return true;
    if (language == 6 && (r[5] & 1) && ((r[2] >> 5) & 7) == 0) return true;
    // Here a shared bit rejects the entry, whereas the variant_class test in the visitors rejects
    // it when no bit is shared. The two tests work in opposite directions on the same filter.
    if ((r[0] & 7) & (wr->variant_filter & 7)) return true;
    return false;
}

// State of one search, handed through the walkers as their data pointer. It only borrows block and
// word, so both must outlive the walk. full is set when the list answers 8, added counts the
// answers of 10.
struct SearchRun {
    CheckerBlock* block;
    const char* word;
    int length;
    int mode;
    bool full;
    int added;
};

// Returns false only when the list is full, to stop the walk; a candidate that does not match or
// is refused returns true so that the walk goes on. The limits read from the record must be in
// place beforehand: prepare sets those of modes 5 and 6, while the pass_ fields of the other modes
// come from the caller.
bool test_and_accept(SearchRun* run, const char* cand, int len, const SpellMask* caps, int case_class, int flags) {
    CheckerContext* ctx = run->block->context;
    WordRecord* wr = ctx->record;
    const LexiconState* st = ctx->state;
    bool ok = false;
    switch (run->mode) {
        case 5: ok = len >= wr->pattern_min && len <= wr->pattern_max && spell_match_pattern(cand, len, run->word, run->length); break;
        case 6: ok = len >= wr->anagram_min && len <= run->length && spell_match_letters(cand, len, wr->letters); break;
        default:
            if (std::abs(len - run->length) > wr->pass_window) break;
            // An approximate candidate must share the first or the last letter with the word. One
            // that differs at both ends is dropped before the costly matcher runs, even if its
            // budget would allow it.
            if (len == 0 || (cand[0] != run->word[0] && cand[len - 1] != run->word[run->length - 1])) break;
            // spell_match_approx takes the whole lengths from the record when they are not zero,
            // so they are renewed for each candidate; values left from the one before would spoil
            // its test for the start of the word.
            wr->cand_len = static_cast<uint16_t>(len);
            wr->word_len = static_cast<uint16_t>(run->length);
            ok = spell_match_approx(st, wr, cand, len, run->word, run->length, wr->pass_edits[0], wr->pass_edits[1],
                                    wr->pass_edits[2], wr->pass_window);
            break;
    }
    if (!ok) return true;
    int r = spell_accept_candidate(st, wr, cand, len, case_class, caps, flags);
    if (r == 10) ++run->added;
    if (r == 8) {
        run->full = true;
        return false;
    }
    return true;
}

bool lexicon_visit(void* data, const char* word, int length, const SpellMask* caps, int case_class, int variant_class,
                   const unsigned char* rec) {
    SearchRun* run = static_cast<SearchRun*>(data);
    WordRecord* wr = run->block->context->record;
    const int lang = run->block->context->state->language;
    if (excluded(rec, wr, lang)) return true;
    if (!(variant_class & wr->variant_filter)) return true;
    // In modes from 100 up, an all-capitals entry is not offered for a word typed in lower case.
    if (run->mode >= 100 && case_class == SPELL_CASE_UPPER && wr->word_case == SPELL_CASE_LOWER) return true;
    return test_and_accept(run, word, length, caps, case_class,
                           spell_entry_flag_bits(lang, rec, run->block->context->state, wr->affix.short_hash_size != 0));
}

// Sets the limits that test_and_accept checks before it calls a matcher; modes other than 5 and 6
// need nothing from here.
void prepare(WordRecord* wr, const char* word, int length, int mode, int min_length) {
    if (mode == 5) {
        int fixed = 0, stars = 0;
        // A '?' counts as fixed because it takes exactly one character. "a?b" gives 3 to 3, "a?b*"
        // gives 3 to SPELL_MAX_WORD.
        for (int i = 0; i < length; ++i) (word[i] == '*' ? stars : fixed)++;
        wr->pattern_min = static_cast<uint16_t>(fixed);
        wr->pattern_max = static_cast<uint16_t>(stars ? SPELL_MAX_WORD : fixed);
    } else if (mode == 6) {
        std::memset(wr->letters, 0, sizeof wr->letters);
        for (int i = 0; i < length; ++i) ++wr->letters[uc(word[i])];
        wr->anagram_min = static_cast<uint16_t>(min_length > 0 ? min_length : 1);
    }
}

}  // namespace

// Letters may be left over, so for "tear" both "rate" and "eat" pass. "tart" fails, because its
// second "t" exceeds the count of 1.
int spell_match_letters(const char* candidate, int length, const unsigned char* letters) {
    unsigned char used[256] = {};
    for (int i = length - 1; i >= 0; --i) {
        unsigned char c = uc(candidate[i]);
        if (++used[c] > letters[c]) return 0;
    }
    return 1;
}

// Works in place and keeps the length n: "a*?*b" becomes "a?*", code 1, "b". The caller has to
// squeeze out the codes before matching, since the matcher would take them for ordinary
// characters.
int spell_normalize_pattern(char* p, int n) {
    // Runs of '*' and '?' become their '?'s followed by one '*'; the other
    // stars of a run become code 1 for the caller to remove.
    for (int i = 0; i < n;) {
        if (p[i] != '*' && p[i] != '?') {
            ++i;
            continue;
        }
        int j = i, q = 0, stars = 0;
        while (j < n && (p[j] == '*' || p[j] == '?')) (p[j] == '?' ? q : stars)++, ++j;
        int k = i;
        for (int t = 0; t < q; ++t) p[k++] = '?';
        if (stars) p[k++] = '*';
        while (k < j) p[k++] = 1;
        i = j;
    }
    return 1;
}

int spell_match_pattern(const char* candidate, int dn, const char* pattern, int pn) {
    return match_from(candidate, dn, pattern, pn) ? 1 : 0;
}

// The record's cand_len and word_len go before n and h unless they are zero, so a caller that sets
// them must set them for this very pair. The call count starts at 0 for each pair.
int spell_match_approx(const LexiconState* state, const WordRecord* record, const char* candidate, int n,
                       const char* word, int h, int errors, int vowels, int consonants, int window) {
    Approx s{state->class_table, candidate, word, record->cand_len ? record->cand_len : n,
             record->word_len ? record->word_len : h, record->pass_kind, 0};
    return approx(s, candidate, n, word, h, errors, vowels, consonants, window);
}

// The same matcher for callers without a record: the lengths given are the whole lengths, and kind
// 0 leaves the free exchanges on.
int spell_match_close(const uint32_t* cls, const char* candidate, int n, const char* word, int h, int errors,
                      int vowels, int consonants, int window) {
    if (!cls || n <= 0 || h <= 0) return 0;
    Approx s{cls, candidate, word, n, h, 0, 0};
    return approx(s, candidate, n, word, h, errors, vowels, consonants, window);
}

int spell_near_match(const LexiconState* st, const WordRecord* wr, const char* a, int cn, const char* w, int wn) {
    if (cn < 0 || wn < 0) return 0;
    int same = 0;
    while (same < cn && same < wn && a[same] == w[same]) ++same;
    // One rule at a place within the common start: the candidate holds its
    // second half where the word holds its first, and the rest agrees.
    if (st && wr && wr->rule_count) {
        // rule_hits holds pairs of a place, counted back from the end of the word, and a rule
        // number; 255 ends the list. A place beyond the common start ends the loop, which takes
        // the pairs to come in rising order of p.
        const unsigned char* h = wr->rule_hits;
        for (int x = 0; x + 1 < SPELL_RULE_HITS && h[x] != 255; x += 2) {
            const int p = wn - h[x], r = h[x + 1];
            if (p > same) break;
            if (p < 0 || r >= wr->rule_count || r >= SPELL_LEX_MAX_RULES || !st->rule_first[r] || !st->rule_second[r])
                continue;
            // Word "fone", candidate "phone", a rule with first half "f" and second half "ph" at p
            // = 0: the rests are 5 - 0 - 2 and 4 - 0 - 1, both 3, and "one" agrees. The length
            // test has to precede the comparisons, as it keeps them within both strings.
            const int fl = st->rule_first_len[r], sl = st->rule_second_len[r];
            if (p + sl > cn || p + fl > wn || cn - p - sl != wn - p - fl) continue;
            if (std::memcmp(a + p, st->rule_second[r], static_cast<size_t>(sl)) != 0) continue;
            if (std::memcmp(a + p + sl, w + p + fl, static_cast<size_t>(cn - p - sl)) == 0) return 1;
        }
    }
    // The candidate lacks one letter of the word: "helo" and "hello" part at i = 3, and the
    // candidate's "o" equals the word from position 4. The opposite case, one letter too many, is
    // not accepted here.
    if (wn == cn + 1) {
        int i = 0;
        while (i < cn && a[i] == w[i]) ++i;
        if (std::memcmp(a + i, w + i + 1, static_cast<size_t>(cn - i)) == 0) return 1;
    }
    // Last, the two are compared with periods ignored on both sides, so "U.S." equals "US".
    // Periods are skipped before the test for the end, otherwise a trailing one would count as a
    // difference.
    int i = 0, j = 0;
    for (;;) {
        while (i < cn && a[i] == '.') ++i;
        while (j < wn && w[j] == '.') ++j;
        if (i == cn || j == wn) return i == cn && j == wn;
        if (a[i] != w[j]) return 0;
        ++i, ++j;
    }
}

// Returns 11 for a refused candidate and otherwise the answer of spell_list_append, of which the
// searches count 10 as added and take 8 as the signal to stop.
int spell_accept_candidate(const LexiconState* state, WordRecord* wr, const char* cand, int length, int case_class,
                           const SpellMask* mask, int own_flags) {
    // This limit comes first because the copies into key and buf below rely on it.
    if (length <= 0 || length > SPELL_MAX_WORD) return 11;
    // Not a word on its own, or two words stored as one (offered apart by
    // the lookup, never joined).
    if (!wr->no_lexicon && ((own_flags & 0x1) || ((own_flags & 0x20) && (case_class == 0 || case_class == 4))))
        return 11;
    // A word the user marked "change to ..." is no suggestion (an entry of
    // the candidate's own case class).
    if (wr->dict_search && wr->exclude_check && wr->client) {
        // The query wants a terminated string, and cand comes with a length only, hence the copy.
        // The query may return entries of several case classes, so each hit is compared with the
        // candidate's own class.
        UserDictHit hits[SPELL_HOMOGRAPHS + 1];
        char key[SPELL_WORD_BUF];
        std::memcpy(key, cand, static_cast<size_t>(length));
        key[length] = '\0';
        const int n = userdict_query_hits(wr->client, state->language, key, wr->word_case, &wr->word_case_mask,
                                          hits, SPELL_HOMOGRAPHS + 1);
        for (int i = 0; i < n; ++i)
            if (hits[i].change && hits[i].case_class == case_class) return 11;
    }
    char buf[SPELL_WORD_BUF];
    const int n = spell_candidate_text(state, wr, cand, length, case_class, mask, buf);
    if (n <= 0) return 11;
    return spell_list_append(buf, n, wr, 1);
}

namespace {

// The capitals of positions from..from+len of a mask, moved to the start.
SpellMask mask_span(const SpellMask* m, int from, int len) {
    // Bits 3 and 5 of the mask with from = 3 and len = 3 become bits 0 and 2. Positions from 64 on
    // lie outside the mask and count as not capital.
    SpellMask out{};
    for (int i = 0; i < len && from + i < 64; ++i)
        if (spell_mask_test(m, from + i)) spell_mask_set(&out, i);
    return out;
}

}  // namespace

// Writes the text to be offered into out and returns its length, or 0 if it would exceed
// SPELL_MAX_WORD. For a split word the candidate replaces the stem only, and the typed prefix and
// suffix are put back around it, each with its own capitals.
int spell_candidate_text(const LexiconState* state, const WordRecord* wr, const char* cand, int length,
                         int case_class, const SpellMask* mask, char* out) {
    if (length <= 0 || length > SPELL_MAX_WORD) return 0;
    const uint32_t* cls = state->class_table;
    const AffixRecord* a = &wr->affix;
    int k = case_class == SPELL_CASE_ANY ? 0 : case_class;
    // Only the suggestions (the passes, the user dictionaries' close
    // words) stand for the stem of a split word; the verification's own
    // searches (accented capitals) compare stems.
    const bool suggesting =
        wr->mode == SPELL_CMD_SUGGEST || wr->mode == SPELL_CMD_CONTINUE || wr->mode == SPELL_CMD_USER_SUGGEST;
    const bool affixed = !wr->no_lexicon && suggesting && a->short_hash_size &&
                         !(wr->rec_flags & 0x200) && (a->prefix_text[0] || a->suffix_text[0]);
    if (!affixed) {
        std::memcpy(out, cand, static_cast<size_t>(length));
        out[length] = '\0';
        // Without a lexicon the candidate's own class is passed for the typed word's as well, so
        // the typed word's case has no say.
        spell_apply_case(out, length, k, mask, wr->no_lexicon ? k : wr->word_case, cls);
        return length;
    }
    const int p = static_cast<int>(strnlen(a->prefix_text, sizeof a->prefix_text));
    const int s = static_cast<int>(strnlen(a->suffix_text, sizeof a->suffix_text));
    if (p + length + s > SPELL_MAX_WORD) return 0;
    // A stem in mixed case whose first two letters are capitals: the
    // candidate begins with a capital too.
    if (wr->word_case == SPELL_CASE_MIXED && k == 0 && spell_mask_test(&wr->word_case_mask, p) &&
        spell_mask_test(&wr->word_case_mask, p + 1))
        k = 1;
    char stem[SPELL_WORD_BUF];
    std::memcpy(stem, cand, static_cast<size_t>(length));
    stem[length] = '\0';
    // A candidate in mixed case keeps its own capitals ("qu'IIe"); the
    // others take the stem's as written.
    const SpellMask stem_mask = k == SPELL_CASE_MIXED ? *mask : a->stem_case_mask;
    spell_apply_case(stem, length, k, &stem_mask, a->stem_case == SPELL_CASE_ANY ? 0 : a->stem_case, cls);
    // Done on the stem alone, after its case is settled and before the parts are joined, so the
    // prefix and the suffix are not touched.
    if ((state->language == 5 || state->language == 8) && (wr->variant_word & 0x40))
        spell_unaccent_capitals(stem, cls, state->language);
    char prefix[sizeof a->prefix_text], suffix[sizeof a->suffix_text];
    std::memcpy(prefix, a->prefix_text, static_cast<size_t>(p) + 1);
    std::memcpy(suffix, a->suffix_text, static_cast<size_t>(s) + 1);
    // The prefix opens the word, so its capitals are the first p positions of the whole word's
    // mask. The suffix needs no such cut because the affix record has a separate mask for it.
    const SpellMask pm = mask_span(&wr->word_case_mask, 0, p);
    const int pc = a->prefix_case == SPELL_CASE_ANY ? 0 : a->prefix_case;
    if (p) spell_apply_case(prefix, p, pc, &pm, pc, cls);
    const SpellMask sm = a->suffix_case_mask;
    const int sc = a->suffix_case == SPELL_CASE_ANY ? 0 : a->suffix_case;
    if (s) spell_apply_case(suffix, s, sc, &sm, sc, cls);
    // A prefix of 2 and a stem of 5 with no suffix put the stem at 2 and the terminator at 7, and
    // 7 is returned.
    std::memcpy(out, prefix, static_cast<size_t>(p));
    std::memcpy(out + p, stem, static_cast<size_t>(length));
    std::memcpy(out + p + length, suffix, static_cast<size_t>(s));
    out[p + length + s] = '\0';
    return p + length + s;
}

// Returns 10 if something was added or the list was full, otherwise 11. For modes other than 5 and
// 6 the caller must have filled the pass_ fields of the record. The word is copied because a
// pattern is rewritten in place.
int spell_search_lexicon(CheckerBlock* block, const char* word, int mode, int min_length) {
    CheckerContext* ctx = block->context;
    if (!ctx || !word) return 11;
    WordRecord* wr = ctx->record;
    // Looking one character beyond the limit tells a word that is too long from one of exactly the
    // greatest length.
    const int length = static_cast<int>(strnlen(word, SPELL_MAX_WORD + 1));
    if (length <= 0 || length > SPELL_MAX_WORD) return 11;
    char w[SPELL_WORD_BUF];
    std::memcpy(w, word, static_cast<size_t>(length) + 1);
    int n = length;
    if (mode == 5) {
        spell_normalize_pattern(w, n);
        int m = 0;
        for (int i = 0; i < n; ++i)
            if (w[i] != 1) w[m++] = w[i];
        w[m] = '\0';
        n = m;
    }
    // The mode must stand in the record before the walk: spell_candidate_text reads it to decide
    // whether a candidate is to be joined with the affixes.
    wr->mode = static_cast<int16_t>(mode);
    prepare(wr, w, n, mode, min_length);
    SearchRun run{block, w, n, mode, false, 0};
    spell_walk_lexicon(ctx->state, wr, lexicon_visit, &run);
    // The list grows in the record; its counts are copied to the block only here, so a call
    // refused above leaves the block's counts as they were.
    block->alt_count = wr->alt_count;
    block->alt_used = wr->alt_used;
    return run.added > 0 || run.full ? 10 : 11;
}

// Returns the number of words added, not 10 or 11. It leaves wr->mode alone, so the mode set by
// the caller decides how candidates are written. A pattern is used as given: extra stars in a run
// change neither the length limits nor the match.
int spell_search_user_store(CheckerBlock* block, DictSlot* slot, const char* word, int mode, int min_length) {
    CheckerContext* ctx = block->context;
    if (!ctx || !slot || !slot->user_store || !word) return 0;
    WordRecord* wr = ctx->record;
    const int length = static_cast<int>(strnlen(word, SPELL_MAX_WORD + 1));
    if (length <= 0 || length > SPELL_MAX_WORD) return 0;
    prepare(wr, word, length, mode, min_length);
    SearchRun run{block, word, length, mode, false, 0};
    UserDictStore* u = slot->user_store;
    const uint32_t* cls = ctx->state->class_table;
    for (uint32_t i = 0; i < u->slot_count && !run.full; ++i) {
        uint16_t off = u->index[i];
        // These two index values are no offsets into the pool, so they must be skipped before it
        // is read.
        if (off == 0xFFFF || off == 0xFFFE) continue;
        char stored[SPELL_WORD_BUF];
        // The length stands at off + 2 and the text starts at off + 3. The length is cut to
        // SPELL_MAX_WORD before the copy, so a larger stored value cannot overrun the buffer.
        uint32_t l = u->pool[off + 2];
        if (l > SPELL_MAX_WORD) l = SPELL_MAX_WORD;
        std::memcpy(stored, u->pool + off + 3, l);
        stored[l] = '\0';
        SpellMask markers, caps;
        int n = spell_strip_markers(stored, &markers, slot->marker_char);
        if (n <= 0) continue;
        // The class and the capitals have to be taken before the next loop lowers the letters;
        // afterwards caps is the only trace of them.
        int cc = spell_case_class(stored, 0, n - 1, &caps, cls);
        for (int c = 0; c < n; ++c)
            if (cls[uc(stored[c])] & SPC_UPPER) stored[c] = static_cast<char>(uc(stored[c]) + 32);
        // The result can be ignored because the loop itself tests run.full. The lexicon's
        // exclusion and variant tests are not applied to these words.
        test_and_accept(&run, stored, n, &caps, cc, 0);
    }
    block->alt_count = wr->alt_count;
    block->alt_used = wr->alt_used;
    return run.added;
}

// ---- the anagram key walk ---------------------------------------------------------

namespace {

// Collects keys that the word's letters could form, so that blocks are looked up in batches.
// last_block lasts across batches, which keeps a block at a batch border from being read twice.
struct AnagramKeys {
    CheckerBlock* block;
    SearchRun* run;
    unsigned char have[256];
    int n;
    unsigned char keys[500][4];
    int key_count;
    int last_block;
};

void scan_keys(AnagramKeys* ak) {
    CheckerContext* ctx = ak->block->context;
    // Keys come in order, so their block ranges do too: no block twice.
    for (int i = 0; i < ak->key_count && !ak->run->full; ++i) {
        int first = 0, count = 0;
        if (spell_find_blocks(ctx->state, reinterpret_cast<const char*>(ak->keys[i]), 4, &first, &count) != 0) continue;
        // The end block is included. With last_block at 7, a key that yields first 6 and count 3
        // has the range 6 to 9, of which only 8 and 9 are walked.
        const int start = std::max(first, ak->last_block + 1), end = first + count;
        if (end < start) continue;
        spell_walk_blocks(ctx->state, ctx->record, start, end, lexicon_visit, ak->run);
        ak->last_block = end;
    }
    ak->key_count = 0;
}

// Returns 1 to pass over a group, 0 to go on and 2 to stop because the list is full. It is only a
// first sieve: the words in the chosen blocks still go through spell_match_letters, so a key let
// through needlessly costs time but adds no wrong word.
int anagram_key(void* data, const unsigned char* key, int kl) {
    AnagramKeys* ak = static_cast<AnagramKeys*>(data);
    if (!ak->have[key[0]] || !ak->have[key[1]]) return 1;   // the whole group
    // A blank in the last two places is accepted as it is, since it stands for no letter of the
    // word.
    if ((key[2] != ' ' && !ak->have[key[2]]) || (key[3] != ' ' && !ak->have[key[3]])) return 0;
    // Only here are repeated letters counted: for "tea" a key "tee" of length 3 fails on its
    // second "e". Other short keys pass with their letters merely present.
    if (kl == 4 || ak->n == kl) {
        unsigned char used[256] = {0};
        for (int i = 0; i < kl; ++i)
            if (++used[key[i]] > ak->have[key[i]]) return 0;
    }
    // The batch is worked off before the new key is stored, so there is always room for it.
    if (ak->key_count > 498) scan_keys(ak);
    std::memcpy(ak->keys[ak->key_count++], key, 4);
    return ak->run->full ? 2 : 0;
}

}  // namespace

int spell_anagram_keys(CheckerBlock* block, const char* word, int min_length) {
    CheckerContext* ctx = block->context;
    if (!ctx || !word) return 11;
    WordRecord* wr = ctx->record;
    const int n = static_cast<int>(strnlen(word, SPELL_MAX_WORD + 1));
    if (n <= 0 || n > SPELL_MAX_WORD) return 11;
    const unsigned char* T = ctx->sections[SEC_ANAGRAM];
    const uint32_t size = ctx->section_size[SEC_ANAGRAM];
    // Without a usable key table the whole lexicon is walked with the same matcher, which is
    // slower but needs no keys.
    if (!T || size < 6 || wr->anagram_groups == 0) return spell_search_lexicon(block, word, 6, min_length);
    wr->mode = 6;
    prepare(wr, word, n, 6, min_length);
    SearchRun run{block, word, n, 6, false, 0};
    AnagramKeys* ak = static_cast<AnagramKeys*>(std::calloc(1, sizeof(AnagramKeys)));
    if (!ak) return 11;
    ak->block = block;
    ak->run = &run;
    ak->n = n;
    // Block 0 must count as not yet walked, so the zero left by calloc would not do.
    ak->last_block = -1;
    for (int i = 0; i < n; ++i) ++ak->have[uc(word[i])];
    if (spell_walk_key_table(T, size, wr, anagram_key, ak) < 0) {
        std::free(ak);
        return spell_search_lexicon(block, word, 6, min_length);
    }
    // The last batch is still waiting when the walk ends. Without this call a word with fewer than
    // 499 keys would find nothing.
    scan_keys(ak);
    std::free(ak);
    block->alt_count = wr->alt_count;
    block->alt_used = wr->alt_used;
    return run.added > 0 || run.full ? 10 : 11;
}

// ---- the accent-variant pass -------------------------------------------------------

namespace {

// plain is the typed word with its accents removed. Candidates are reduced in the same way before
// comparing, so the match works in both directions: "ete" finds "été" and the reverse.
struct AccentRun {
    LexiconState* st;
    WordRecord* wr;
    const char* word;
    char plain[SPELL_WORD_BUF];
    int length;
    bool keep;
    bool full;
    int added;
};

bool accent_visit(void* data, const char* cand, int len, const SpellMask* caps, int case_class, int variant_class,
                  const unsigned char* rec) {
    AccentRun* run = static_cast<AccentRun*>(data);
    WordRecord* wr = run->wr;
    // The length test must come first, since the comparisons below read len characters of the
    // typed word and of plain.
    if (len != run->length || excluded(rec, wr, run->st->language) || !(variant_class & wr->variant_filter)) return true;
    // The typed word itself is no variant of itself.
    if (std::memcmp(cand, run->word, static_cast<size_t>(len)) == 0) return true;
    for (int i = 0; i < len; ++i)
        if (spell_plain_letter(uc(cand[i]), run->keep) != uc(run->plain[i])) return true;
    const int r = spell_accept_candidate(run->st, wr, cand, len, case_class, caps,
                                         spell_entry_flag_bits(run->st->language, rec, run->st, wr->affix.short_hash_size != 0));
    if (r == 10) ++run->added;
    if (r == 8) run->full = true;
    return !run->full;
}

// A compressed user dictionary's entry: the user's word has no lexicon
// record, so no exclusion or variant applies.
bool accent_visit_packed(void* data, const PackedEntry* e, int) {
    AccentRun* run = static_cast<AccentRun*>(data);
    const int len = e->length;
    if (len != run->length || std::memcmp(e->text, run->word, static_cast<size_t>(len)) == 0) return true;
    for (int i = 0; i < len; ++i)
        if (spell_plain_letter(uc(e->text[i]), run->keep) != uc(run->plain[i])) return true;
    const int r = spell_accept_candidate(run->st, run->wr, e->text, len, e->case_class, &e->caps, 0);
    if (r == 10) ++run->added;
    if (r == 8) run->full = true;
    return !run->full;
}

}  // namespace

// Returns the number of variants added. It takes no block, so the new list counts stay in the
// record and the caller has to pass them on.
int spell_accent_scan(const char* word, int length, LexiconState* st, WordRecord* wr, int keep_diaeresis) {
    if (!word || !st || !wr || length <= 0 || length > SPELL_MAX_WORD) return 0;
    AccentRun run{};
    run.st = st;
    run.wr = wr;
    run.word = word;
    run.length = length;
    run.keep = keep_diaeresis != 0;
    for (int i = 0; i < length; ++i) run.plain[i] = static_cast<char>(spell_plain_letter(uc(word[i]), run.keep));
    // The candidates' own attributes are not classified here: no flags of
    // the last lookup may refuse them.
    const uint16_t attr_flags = wr->attr_flags;
    wr->attr_flags = 0;
    spell_keys_accent(run.plain, length, st, wr, keep_diaeresis);
    // The keys come in order, so their block ranges do too: no block twice.
    int last_block = -1;
    for (int i = 0; i < wr->key_count && !run.full; ++i) {
        int first = 0, count = 0;
        if (spell_find_blocks(st, reinterpret_cast<const char*>(wr->keys + 4 * i), 4, &first, &count) != 0) continue;
        const int start = std::max(first, last_block + 1), end = first + count;
        if (end < start) continue;
        // A packed dictionary is read block by block, with the end block included, and a negative
        // result gives up the rest of this key's range only.
        if (st->packed) {
            for (int b = start; b <= end && !run.full; ++b)
                if (packdict_scan_block(st->packed, b, accent_visit_packed, &run) < 0) break;
        } else {
            spell_walk_blocks(st, wr, start, end, accent_visit, &run);
        }
        last_block = end;
    }
    // Both are reached on every path once the flags have been cleared, as there is no return in
    // between. An early exit added above would leave the record with its flags lost and old keys
    // in place.
    wr->key_count = 0;
    wr->attr_flags = attr_flags;
    return run.added;
}
