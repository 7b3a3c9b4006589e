// spell_suggest.cpp - the suggestion passes for an unknown word.
//
// The lexicon's pass table prescribes the passes, one row of 13 byte
// columns each (stored column by column: column c of pass p at
// c x pass_count + p): the fixed leading characters, the kind (error
// model), the four edit budgets of the word comparison (errors, vowels,
// consonants, rules), the length window, the four budgets of the key
// scans and whether the pass runs for words under four characters.  Each
// pass lists candidate block keys (spell_keys.cpp), scans the blocks that
// hold them and compares every word with a matching key with the unknown
// one under the pass's budgets; the misspelling list pass looks the word
// up in a list of known misspellings.  Each batch of new alternatives is
// ranked by a similarity score.  A request lives in the WordRecord across
// the checker's commands 100 (start) and 101 (continue).
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <utility>
#include <cstring>

#include "spell/spell_engine.h"
#include "spell/spell_packdict.h"
#include "spell/spell_file.h"

namespace {

// The word the alternatives are compared with: with the split article and
// pronoun around it, as the alternatives of the lexicon are offered.  A
// user dictionary's passes find and compare stems.
void compose_word(const char* word, const WordRecord* wr, char* text, size_t size) {
    if (wr->search_user_dict) std::snprintf(text, size, "%s", word);
    else std::snprintf(text, size, "%s%s%s", wr->affix.prefix_text, word, wr->affix.suffix_text);
}

}  // namespace

namespace {

inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

bool variant_ok(uint8_t cls, uint16_t filter, int language) {
    uint16_t f = filter & cls;
    if (!f) return false;
    if (language == 16) {
        if (!(f & 0xF0)) return false;
        if ((cls & 0x0F) && !(f & 0x0F)) return false;
    }
    return true;
}

// Entries that are never offered: the word test's exclusions for searches.
bool never_offered(const unsigned char* r, const WordRecord* wr, int language) {
    if (!r) return true;
    if ((r[2] & 0x1F) == 18 || (r[4] & 0x80) || (r[1] & 1)) return true;
    if (language == 6 && (r[5] & 1) && ((r[2] >> 5) & 7) == 0) return true;
    if ((r[0] & 7) & (wr->variant_filter & 7)) return true;
    return false;
}

struct PassScan {
    LexiconState* st;
    WordRecord* wr;
    const char* word;
    int length;
    bool full;
    int keep_from;      // >= 0: a full list keeps the best of the alternatives from here on
    const char* text;   // the word with the split prefix and suffix, for the ranking
};

bool keep_best(PassScan* s, const char* cand, int len, int case_class, const SpellMask* caps, int flags);

bool key_listed(const WordRecord* wr, const unsigned char* key) {
    int a = 0, b = wr->key_count;
    while (a < b) {
        int m = (a + b) / 2;
        int c = std::memcmp(wr->keys + 4 * m, key, 4);
        if (c == 0) return true;
        if (c < 0) a = m + 1;
        else b = m;
    }
    return false;
}

bool same_tail(const char* a, int an, const char* b, int bn, int k) {
    if (an < k || bn < k) return false;
    return std::memcmp(a + an - k, b + bn - k, static_cast<size_t>(k)) == 0;
}

// The rule budget of the word comparison: the word with one replacement
// rule applied where its rule hits say, compared with the candidate within
// the other budgets less one error.
bool rule_variant_matches(PassScan* s, const char* cand, int len) {
    WordRecord* wr = s->wr;
    const LexiconState* st = s->st;
    const int wl = s->length;
    const unsigned char* h = wr->rule_hits;
    for (int x = 0; x + 1 < SPELL_RULE_HITS && h[x] != 255; x += 2) {
        const int p = wl - h[x], rule = h[x + 1];
        if (p < 0 || rule >= wr->rule_count) continue;
        const int fl = st->rule_first_len[rule], rl = st->rule_second_len[rule];
        if (p + fl > wl || wl - fl + rl > SPELL_MAX_WORD) continue;
        char v[SPELL_WORD_BUF];
        std::memcpy(v, s->word, static_cast<size_t>(p));
        std::memcpy(v + p, st->rule_second[rule], static_cast<size_t>(rl));
        std::memcpy(v + p + rl, s->word + p + fl, static_cast<size_t>(wl - p - fl));
        const int vl = wl - fl + rl;
        v[vl] = '\0';
        if (vl == len && std::memcmp(v, cand, static_cast<size_t>(len)) == 0) return true;
        const int e = wr->pass_edits[0] > 0 ? wr->pass_edits[0] - 1 : 0;
        if (e == 0 || std::abs(len - vl) > wr->pass_window) continue;
        const uint16_t saved = wr->word_len;
        wr->word_len = static_cast<uint16_t>(vl);
        bool ok = spell_match_approx(st, wr, cand, len, v, vl, e, wr->pass_edits[1], wr->pass_edits[2],
                                     wr->pass_window) != 0;
        wr->word_len = saved;
        if (ok) return true;
    }
    return false;
}

// With a prefix or suffix split off the word (an affix lexicon), a
// candidate stem must take both (its classes) and the prefix must suit its
// first letter.
bool affixes_fit(PassScan* s, const char* cand, int len, const unsigned char* rec) {
    WordRecord* wr = s->wr;
    const LexiconState* st = s->st;
    AffixRecord* a = &wr->affix;
    const int lang = st->language;
    if (!a->short_hash_size || (wr->rec_flags & 0x200)) return true;
    if (!a->prefix_text[0] && !a->suffix_text[0]) return true;
    if (lang != 12 && lang != 5 && lang != 9 && lang != 3) return true;
    if (!rec) {
        // A user's word has no classes: it must suit the article's letter
        // and the pronoun's verb ending.
        if (!wr->search_user_dict) return true;
        if (a->prefix_text[0] &&
            spell_affix_stem_test(cand, len, a->prefix_text[0], a->prefix_text, lang, st->class_table) != 10)
            return false;
        return !a->suffix_text[0] || spell_affix_pronoun_test(cand, len, a->suffix_text, a->suffix_class, lang) == 10;
    }
    const uint16_t kept_a = a->form_mask_a, kept_b = a->form_mask_b, kept_class = a->affix_class;
    const unsigned hi = (rec[1] >> 3) & 7u;
    a->affix_class = static_cast<uint16_t>((lang == 12 ? hi : hi << 4) | ((rec[4] >> 1) & 0xF));
    a->form_mask_a = a->form_mask_b = 0;
    spell_affix_masks(st, wr);
    bool fit = spell_affix_compatible(st, wr) == 10;
    if (fit && a->prefix_text[0])
        fit = spell_affix_stem_test(cand, len, a->prefix_text[0], a->prefix_text, lang, st->class_table) == 10;
    if (fit && a->suffix_text[0])
        fit = spell_affix_pronoun_test(cand, len, a->suffix_text, a->suffix_class, lang) == 10;
    a->form_mask_a = kept_a;
    a->form_mask_b = kept_b;
    a->affix_class = kept_class;
    return fit;
}

bool visit_candidate(void* data, const char* cand, int len, const SpellMask* caps, int case_class, int variant_class,
                     const unsigned char* rec) {
    PassScan* s = static_cast<PassScan*>(data);
    WordRecord* wr = s->wr;
    const int lang = s->st->language;
    if (len <= 0 || std::abs(len - s->length) > wr->pass_window) return true;
    unsigned char key[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && i < len; ++i) key[i] = uc(cand[i]);
    if (!key_listed(wr, key)) return true;
    // A user's word has no lexicon record: no exclusions, no variants.
    if (case_class < 0 || (rec && never_offered(rec, wr, lang)) || (!rec && !wr->search_user_dict)) return true;
    if (rec && !variant_ok(static_cast<uint8_t>(variant_class), wr->variant_filter, lang)) return true;
    if (case_class == SPELL_CASE_UPPER && wr->word_case == SPELL_CASE_LOWER) return true;
    const char* w = s->word;
    const int wl = s->length;
    if (len == wl && std::memcmp(cand, w, static_cast<size_t>(len)) == 0) return true;
    const int kind = wr->pass_kind;
    if (kind == 2 && wr->pass_fixed == 0 && cand[len - 1] != w[wl - 1]) return true;
    if (kind == 7 && !(wl > 6 && same_tail(cand, len, w, wl, 3))) {
        if (wr->pass_fixed <= 1 && cand[len - 1] != w[wl - 1]) return true;
        if (wr->pass_fixed == 0 && (len < 2 || wl < 2 || cand[len - 2] != w[wl - 2])) return true;
    }
    wr->cand_len = static_cast<uint16_t>(len);
    wr->word_len = static_cast<uint16_t>(wl);
    bool ok = kind == 8 ? spell_near_match(s->st, wr, cand, len, w, wl) != 0
                        : spell_match_approx(s->st, wr, cand, len, w, wl, wr->pass_edits[0], wr->pass_edits[1],
                                             wr->pass_edits[2], wr->pass_window) != 0;
    if (!ok && kind != 8 && wr->pass_edits[3] > 0) ok = rule_variant_matches(s, cand, len);
    if (!ok) return true;
    if (!affixes_fit(s, cand, len, rec)) return true;
    const int own = rec ? spell_entry_flag_bits(lang, rec, s->st, wr->affix.short_hash_size != 0) : 0;
    if (s->keep_from >= 0 && (wr->alt_count >= wr->alt_max || wr->alt_used + len >= wr->alt_size)) {
        keep_best(s, cand, len, case_class, caps, own);
        return true;
    }
    int r = spell_accept_candidate(s->st, wr, cand, len, case_class, caps, own);
    if (s->keep_from >= 0) return true;
    if (r == 8) {
        s->full = true;
        return false;
    }
    if (wr->alt_count >= wr->alt_max) {
        s->full = true;
        return false;
    }
    return true;
}

// A run of words from a restart point on shares the restart word's first
// four characters: when they make no listed key, no word of the run can be
// a candidate (visit_candidate turns each down), and the walk jumps.
bool key_not_listed(void* data, const char* word, int length) {
    const PassScan* s = static_cast<const PassScan*>(data);
    unsigned char key[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && i < length; ++i) key[i] = uc(word[i]);
    return !key_listed(s->wr, key);
}

// The blocks first..last of a compressed user dictionary, each entry a
// candidate: -1 when a block cannot be read, else 0.
int walk_user_blocks(PassScan* s, int first, int last) {
    struct Visit {
        static bool entry(void* data, const PackedEntry* e, int) {
            PassScan* ps = static_cast<PassScan*>(data);
            return visit_candidate(ps, e->text, e->length, &e->caps, e->case_class, 0, nullptr);
        }
    };
    for (int b = first; b <= last && !s->full; ++b) {
        const int r = packdict_scan_block(s->st->packed, b, Visit::entry, s);
        if (r < 0) return -1;
    }
    return 0;
}

int walk_range(PassScan* s, int first, int last) {
    if (s->st->packed) return walk_user_blocks(s, first, last);
    return spell_walk_blocks_skipping(s->st, s->wr, first, last, visit_candidate, key_not_listed, s);
}

// Scans the blocks of the listed keys: each block once, in order.  8 when
// a block cannot be read, else 10.
int scan_listed_keys(const char* word, int length, LexiconState* st, WordRecord* wr, int keep_from, const char* text) {
    if (wr->key_count == 0 || st->block_count <= 0) return 10;
    PassScan s{st, wr, word, length, false, keep_from, text};
    int run_first = -1, run_last = -2;
    for (int k = 0; k < wr->key_count && !s.full; ++k) {
        const unsigned char* key = wr->keys + 4 * k;
        if (std::memcmp(key, wr->key_cursor, 4) < 0) continue;
        std::memcpy(wr->key_cursor, key, 4);
        int count = 0;
        int first = spell_find_key_blocks(reinterpret_cast<const char*>(key), 0, 3, &count, st);
        int last = first + count;
        if (first <= run_last + 1) {
            if (last > run_last) run_last = last;
            continue;
        }
        if (run_first >= 0) {
            int from = run_first;
            if (walk_range(&s, from, run_last) < 0) return 8;
        }
        run_first = first;
        run_last = last;
    }
    if (run_first >= 0 && !s.full &&
        walk_range(&s, run_first, run_last) < 0)
        return 8;
    return 10;
}

void read_pass(const LexiconState* st, WordRecord* wr, int p, uint8_t* short_ok) {
    const int n = st->pass_count;
    auto col = [&](int c) -> uint8_t { return st->pass[c * n + p]; };
    wr->pass_fixed = col(0);
    wr->pass_kind = col(1);
    for (int i = 0; i < 4; ++i) wr->pass_edits[i] = col(2 + i);
    wr->pass_window = col(6);
    for (int i = 0; i < 4; ++i) wr->pass_key_edits[i] = col(7 + i);
    *short_ok = col(11);
}

}  // namespace

int spell_find_key_blocks(const char* key, int from, int to, int* count_out, const LexiconState* st) {
    *count_out = 0;
    const int k = st->key_length > 0 && st->key_length <= 4 ? st->key_length : 4;
    if (st->block_count <= 0 || !st->block_index) return 0;
    unsigned char search[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < k && from + i <= to; ++i) search[i] = uc(key[from + i]);
    int lo = 0, hi = st->block_count, mid = 0;
    bool equal = false;
    while (hi - lo >= 2) {
        mid = (lo + hi) / 2;
        int c = std::memcmp(st->block_index + 4 * mid, search, static_cast<size_t>(k));
        if (c > 0) hi = mid;
        else if (c < 0) lo = mid;
        else {
            equal = true;
            break;
        }
    }
    if (!equal) mid = lo;
    int count = 0;
    while (mid > 0 && std::memcmp(st->block_index + 4 * mid, search, static_cast<size_t>(k)) == 0) --mid, ++count;
    while (mid + count + 1 < st->block_count &&
           std::memcmp(st->block_index + 4 * (mid + count + 1), search, static_cast<size_t>(k)) == 0)
        ++count;
    *count_out = count;
    return mid;
}

void spell_build_rule_hits(const char* word, int length, const LexiconState* st, WordRecord* wr) {
    int used = 0;
    for (int i = 0; i < length; ++i) {
        for (int r = 0; r < wr->rule_count && r < SPELL_LEX_MAX_RULES; ++r) {
            const int fl = st->rule_first_len[r];
            if (fl == 0 || i + fl > length) continue;
            if (std::memcmp(st->rule_first[r], word + i, static_cast<size_t>(fl)) != 0) continue;
            if (used >= 1000) break;
            wr->rule_hits[used++] = static_cast<unsigned char>(length - i);
            wr->rule_hits[used++] = static_cast<unsigned char>(r);
        }
    }
    wr->rule_hits[used] = 255;
    wr->rule_hits[used + 1] = 255;
}

int spell_similarity(const char* word, const char* cand, const uint32_t* cls) {
    int counts[256] = {};
    auto count = [&](const char* s, int sign) {
        for (int i = 0; s[i]; ++i) {
            if (s[i] == s[i + 1]) continue;   // a run of equal letters counts once
            unsigned char c = uc(s[i]);
            if (cls[c] & SPC_UPPER) c = static_cast<unsigned char>(c + 32);
            counts[c] += sign;
        }
    };
    count(word, 1);
    count(cand, -1);
    int d = 0;
    for (int c = 0; c < 256; ++c) d += std::abs(counts[c]) * ((cls[c] & SPC_VOWEL) ? 2 : 3);
    const int wn = static_cast<int>(std::strlen(word)), cn = static_cast<int>(std::strlen(cand));
    int m = 0;
    for (int i = 0; i < wn; ++i)
        for (int j = 0; j < cn; ++j) {
            int k = 0;
            while (i + k < wn && j + k < cn && word[i + k] == cand[j + k]) ++k;
            if (k > m) m = k;
        }
    const bool last_differs = wn == 0 || cn == 0 || word[wn - 1] != cand[cn - 1];
    return (last_differs ? 16 : 0) + 4 * std::abs(wn - cn) + 2 * d - m;
}

namespace {

// A letter compared without its case and, for the accent step, without its accent.
unsigned char folded(unsigned char c, const uint32_t* cls) {
    return (cls[c] & SPC_UPPER) ? static_cast<unsigned char>(c + 32) : c;
}

// True when w with rule r applied at p (p + the rule's first half inside w) reads as c.
bool rule_gives(const char* w, int wn, const char* c, int cn, int p, int r, const LexiconState* st,
                const uint32_t* cls) {
    const int fl = st->rule_first_len[r], rl = st->rule_second_len[r];
    if (p < 0 || p + fl > wn || wn - fl + rl != cn) return false;
    for (int i = 0; i < p; ++i)
        if (folded(uc(w[i]), cls) != folded(uc(c[i]), cls)) return false;
    for (int i = 0; i < rl; ++i)
        if (st->rule_second[r][i] != folded(uc(c[p + i]), cls)) return false;
    for (int i = p + fl; i < wn; ++i)
        if (folded(uc(w[i]), cls) != folded(uc(c[i - fl + rl]), cls)) return false;
    return true;
}

}  // namespace

int spell_edit_kind(const char* word, const char* cand, const LexiconState* st, const WordRecord* wr) {
    const uint32_t* cls = st->class_table;
    const int wn = static_cast<int>(std::strlen(word)), cn = static_cast<int>(std::strlen(cand));
    auto same = [&](int i, int j) { return folded(uc(word[i]), cls) == folded(uc(cand[j]), cls); };
    int pre = 0;
    while (pre < wn && pre < cn && same(pre, pre)) ++pre;
    int suf = 0;
    while (suf < wn - pre && suf < cn - pre && same(wn - 1 - suf, cn - 1 - suf)) ++suf;
    const int wd = wn - pre - suf, cd = cn - pre - suf;   // the differing middles
    if (wd == 0 && cd == 0) return SPELL_EDIT_SAME;
    if (wd == 2 && cd == 2 && same(pre, pre + 1) && same(pre + 1, pre)) return SPELL_EDIT_SWAP;
    if (wd == 1 && cd == 0) {
        // The word has a letter more: a doubled letter or a letter to drop.
        const unsigned char a = folded(uc(word[pre]), cls);
        const bool doubled = (pre > 0 && folded(uc(word[pre - 1]), cls) == a) ||
                             (pre + 1 < wn && folded(uc(word[pre + 1]), cls) == a);
        return doubled ? SPELL_EDIT_UNDOUBLE : SPELL_EDIT_DROP;
    }
    if (wd == 0 && cd == 1) {
        const unsigned char a = folded(uc(cand[pre]), cls);
        const bool doubled = (pre > 0 && folded(uc(cand[pre - 1]), cls) == a) ||
                             (pre + 1 < cn && folded(uc(cand[pre + 1]), cls) == a);
        return doubled ? SPELL_EDIT_DOUBLE : SPELL_EDIT_ADD;
    }
    if (wd == cd) {
        bool accents = true;
        for (int i = pre; i < wn - suf && accents; ++i)
            accents = spell_plain_letter(folded(uc(word[i]), cls), 0) == spell_plain_letter(folded(uc(cand[i]), cls), 0);
        if (accents) return SPELL_EDIT_ACCENT;
        if (wd == 1) return SPELL_EDIT_REPLACE;
    }
    // One replacement rule applied where the rule hits say (they count
    // from the end of the word without the split suffix).
    if (wr && wr->rule_count) {
        const bool stems = wr->search_user_dict != 0;
        const int prefix = stems ? 0 : static_cast<int>(strnlen(wr->affix.prefix_text, sizeof wr->affix.prefix_text));
        const int suffix = stems ? 0 : static_cast<int>(strnlen(wr->affix.suffix_text, sizeof wr->affix.suffix_text));
        const unsigned char* h = wr->rule_hits;
        for (int x = 0; x + 1 < SPELL_RULE_HITS && h[x] != 255 && wn - suffix > prefix; x += 2)
            if (h[x + 1] < wr->rule_count && rule_gives(word, wn, cand, cn, wn - suffix - h[x], h[x + 1], st, cls))
                return SPELL_EDIT_RULE;
    }
    return SPELL_EDIT_FAR;
}

int spell_rank_alternatives(const char* word, int from, int to, LexiconState* st, WordRecord* wr) {
    char text[3 * SPELL_WORD_BUF];
    compose_word(word, wr, text, sizeof text);
    if (from < 0) from = 0;
    if (to >= wr->alt_count) to = wr->alt_count - 1;
    if (to >= SPELL_ALT_MAX) to = SPELL_ALT_MAX - 1;
    // A user dictionary's words are scored as its own query scores them.
    for (int i = from; i <= to; ++i)
        wr->alt_scores[i] = static_cast<int16_t>(
            wr->search_user_dict ? userdict_similarity(text, wr->alt_text + wr->alt_offsets[i], st->class_table)
                                 : spell_similarity(text, wr->alt_text + wr->alt_offsets[i], st->class_table));
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = from; i < to; ++i)
            if (wr->alt_scores[i + 1] < wr->alt_scores[i]) {
                std::swap(wr->alt_scores[i], wr->alt_scores[i + 1]);
                std::swap(wr->alt_offsets[i], wr->alt_offsets[i + 1]);
                swapped = true;
            }
    }
    return 10;
}

int spell_edit_rank(int kind) {
    // Exchanged neighbours, a doubled letter and one replacement rule are
    // the likeliest slips; then a letter left out of the word, one too
    // many, one replaced; farther words last.
    static const int kTiers[SPELL_EDIT_FAR + 1] = {0, 0, 1, 1, 1, 3, 2, 4, 1, 5};
    return kind >= 0 && kind <= SPELL_EDIT_FAR ? kTiers[kind] : kTiers[SPELL_EDIT_FAR];
}

namespace {

// The letters of a language from the most frequent in its text to the
// least (Windows-1252); a letter a candidate adds or puts in place of
// another is the likelier the earlier it stands.
const char* letter_order(int language) {
    switch (language) {
        case 6: return "enisratdhulcgmobwfkzpv\xFC\xE4\xF6\xDFjyxq";
        case 5: return "esaitnrulodcpm\xE9qvfbghj\xE0x\xE8y\xEAz\xE7\xF4\xF9\xE2\xFB\xEEwk\x9C\xEF\xEB";
        default: return "etaoinshrdlcumwfgypbvkjxqz";
    }
}

int letter_rank(unsigned char c, int language) {
    const char* order = letter_order(language);
    const unsigned char* table = spell_convert_table(1, language);
    for (int i = 0; order[i]; ++i) {
        unsigned char o = static_cast<unsigned char>(order[i]);
        if (o >= 0x80 && table) o = table[o - 0x80];
        if (o == c) return i;
    }
    return 40;
}

// The ranking key of an alternative: how far it is (the kind of edit),
// a capital the word does not have, then the similarity score, for an
// added or replaced letter weighed by how common that letter is.
struct RankKey {
    int k[3];
    bool operator<(const RankKey& o) const { return std::lexicographical_compare(k, k + 3, o.k, o.k + 3); }
};

RankKey rank_key(const char* text, const char* alt, const LexiconState* st, const WordRecord* wr, int16_t* score) {
    const uint32_t* cls = st->class_table;
    const int sc = spell_similarity(text, alt, cls);
    if (score) *score = static_cast<int16_t>(sc);
    // A capital the word does not have makes a name of it (not in German,
    // whose nouns are written so).
    const bool capital =
        st->language != 6 && (cls[uc(alt[0])] & SPC_UPPER) && !(cls[uc(text[0])] & SPC_UPPER);
    const int kind = spell_edit_kind(text, alt, st, wr);
    int letter = 0;
    if (kind == SPELL_EDIT_REPLACE || kind == SPELL_EDIT_ADD) {
        int p = 0;
        while (text[p] && folded(uc(text[p]), cls) == folded(uc(alt[p]), cls)) ++p;
        letter = letter_rank(folded(uc(alt[p]), cls), st->language);
    }
    return RankKey{{capital ? 1 : 0, spell_edit_rank(kind), sc + 2 * letter}};
}



// Takes alternative k out of the list (the texts packed again).
void list_remove(WordRecord* wr, int k) {
    char packed[SPELL_ALT_SIZE];
    int used = 0;
    int16_t offsets[SPELL_ALT_MAX];
    int n = 0;
    for (int i = 0; i < wr->alt_count; ++i) {
        if (i == k) continue;
        const char* t = wr->alt_text + wr->alt_offsets[i];
        const int len = static_cast<int>(std::strlen(t));
        std::memcpy(packed + used, t, static_cast<size_t>(len) + 1);
        offsets[n++] = static_cast<int16_t>(used);
        used += len + 1;
    }
    std::memcpy(wr->alt_text, packed, static_cast<size_t>(used));
    std::memcpy(wr->alt_offsets, offsets, sizeof(int16_t) * static_cast<size_t>(n));
    wr->alt_count = static_cast<int16_t>(n);
    wr->alt_used = static_cast<int16_t>(used);
}

// A candidate met while the list is full: it takes the place of the
// alternative ranked last among those from keep_from on when it ranks
// before it.
bool keep_best(PassScan* s, const char* cand, int len, int case_class, const SpellMask* caps, int flags) {
    WordRecord* wr = s->wr;
    const LexiconState* st = s->st;
    if (wr->alt_count <= s->keep_from) return false;
    char buf[SPELL_WORD_BUF];
    if (spell_candidate_text(st, wr, cand, len, case_class, caps, buf) <= 0) return false;
    for (int i = 0; i < wr->alt_count; ++i)
        if (std::strcmp(wr->alt_text + wr->alt_offsets[i], buf) == 0) return false;
    const RankKey mine = rank_key(s->text, buf, st, wr, nullptr);
    int worst = -1;
    RankKey worst_key{};
    for (int i = s->keep_from; i < wr->alt_count; ++i) {
        const RankKey key = rank_key(s->text, wr->alt_text + wr->alt_offsets[i], st, wr, nullptr);
        if (worst < 0 || !(key < worst_key)) worst = i, worst_key = key;   // the last of equal ones
    }
    if (!(mine < worst_key)) return false;
    char evicted[SPELL_WORD_BUF];
    std::snprintf(evicted, sizeof evicted, "%s", wr->alt_text + wr->alt_offsets[worst]);
    list_remove(wr, worst);
    if (spell_accept_candidate(st, wr, cand, len, case_class, caps, flags) == 10) return true;
    spell_list_append(evicted, static_cast<int>(std::strlen(evicted)), wr, 1);
    return false;
}

}  // namespace

int spell_rank_by_edits(const char* word, int from, int to, LexiconState* st, WordRecord* wr) {
    char text[3 * SPELL_WORD_BUF];
    compose_word(word, wr, text, sizeof text);
    if (from < 0) from = 0;
    if (to >= wr->alt_count) to = wr->alt_count - 1;
    if (to >= SPELL_ALT_MAX) to = SPELL_ALT_MAX - 1;
    RankKey key[SPELL_ALT_MAX];
    for (int i = from; i <= to; ++i) key[i] = rank_key(text, wr->alt_text + wr->alt_offsets[i], st, wr, &wr->alt_scores[i]);
    for (int i = from + 1; i <= to; ++i)
        for (int j = i; j > from && key[j] < key[j - 1]; --j) {
            std::swap(key[j], key[j - 1]);
            std::swap(wr->alt_scores[j], wr->alt_scores[j - 1]);
            std::swap(wr->alt_offsets[j], wr->alt_offsets[j - 1]);
        }
    return 10;
}

int spell_misspelling_pass(const char* word, LexiconState* st, WordRecord* wr) {
    const unsigned char* list = st->misspellings;
    const long size = st->misspelling_size;
    if (!list) return 11;
    long p = 0;
    while (p < size) {
        const char* wrong = reinterpret_cast<const char*>(list + p);
        const void* end1 = std::memchr(list + p, 0, static_cast<size_t>(size - p));
        if (!end1) return 11;
        long q = static_cast<const unsigned char*>(end1) - list + 1;
        if (q >= size) return 11;
        const void* end2 = std::memchr(list + q, 0, static_cast<size_t>(size - q));
        if (!end2) return 11;
        const char* right = reinterpret_cast<const char*>(list + q);
        const int rn = static_cast<int>(static_cast<const unsigned char*>(end2) - (list + q));
        if (std::strcmp(wrong, word) == 0) {
            SpellMask none{};
            // The list's words are taken as they stand (no entry of their own
            // to judge).
            return spell_accept_candidate(st, wr, right, rn, SPELL_CASE_LOWER, &none, 0);
        }
        p = static_cast<const unsigned char*>(end2) - list + 1;
    }
    return 11;
}

namespace {
// The places a full list makes for the accent variants.
constexpr int kAccentRoom = 4;
}  // namespace

int spell_suggest(const char* word, int mode, LexiconState* st, WordRecord* wr) {
    if (wr->alt_count > wr->alt_max) return 0;
    char w[SPELL_WORD_BUF];
    const int L = static_cast<int>(strnlen(word, SPELL_MAX_WORD));
    std::memcpy(w, word, static_cast<size_t>(L));
    w[L] = '\0';
    wr->word_len = static_cast<uint16_t>(L);
    const int start = wr->alt_count;
    int ranked = wr->alt_count;
    const int N = st->pass_count;
    if (wr->pass_index == -1) {
        wr->pass_end = static_cast<int8_t>(N);
        wr->alternatives_found = 0;
        spell_build_rule_hits(w, L, st, wr);
    }
    const bool english_or_french = st->language == 16 || st->language == 5;
    const bool keep = mode == 2;
    char text[3 * SPELL_WORD_BUF];
    compose_word(w, wr, text, sizeof text);
    while (wr->pass_index != N && wr->pass_index != wr->pass_end && wr->pass_index < 127) {
        wr->pass_index = static_cast<int8_t>(wr->pass_index + 1);
        wr->key_count = 0;
        uint8_t short_ok = 0;
        read_pass(st, wr, wr->pass_index, &short_ok);
        if (wr->pass_index == 2 && wr->rule_count) spell_build_rule_hits(w, L, st, wr);
        if ((wr->alt_count != 0 || L < 9) && wr->pass_edits[2] == 2) wr->pass_edits[2] = 1;
        if (wr->pass_index == 14 && wr->pass_edits[2] == 1) wr->pass_edits[2] = 0;
        if (!english_or_french) {
            if (wr->pass_kind == 1) wr->pass_window = 3;
            else if (wr->pass_kind != 8 && wr->pass_window != 0) wr->pass_window = wr->pass_index < 12 ? 1 : 2;
        }
        const int kind = wr->pass_kind;
        // In mode 2 the passes of words one edit away keep the best words
        // of a full list.
        const bool keep_more = keep && wr->pass_edits[0] <= 1;
        const bool skip = (kind == 7 && (L < 2 || L > 6)) || (kind == 8 && L > 4) || (short_ok == 0 && L < 4);
        std::memset(wr->key_cursor, 0, 4);
        if (!skip) {
            if (kind == 5 && !wr->search_user_dict) {
                if (spell_misspelling_pass(w, st, wr) == 10) {
                    wr->alternatives_found = 1;
                    return 1;
                }
            } else if (kind == 4 || kind == 5) {
                // The accent-variant pass: words of the same letters with
                // other accents, from the keys that read alike without them
                // (English and American lexicons have no such pass to run;
                // a user dictionary's misspelling pass is one).
                const bool accents = kind == 5 || (st->language != 1 && st->language != 2);
                if (accents && st->packed) {
                    spell_accent_scan(w, L, st, wr, 0);
                } else if (kind == 4 && accents) {
                    // A full list that keeps the best makes room for the
                    // accent variants, the nearest words of all: the last
                    // ranked alternatives wait aside and come back while
                    // there is room.
                    char aside[kAccentRoom][SPELL_WORD_BUF];
                    int set_aside = 0;
                    if (keep && wr->alt_count > ranked && wr->alt_count + kAccentRoom > wr->alt_max) {
                        spell_rank_by_edits(w, ranked, wr->alt_count - 1, st, wr);
                        while (set_aside < kAccentRoom && wr->alt_count > ranked) {
                            std::snprintf(aside[set_aside++], SPELL_WORD_BUF, "%s",
                                          wr->alt_text + wr->alt_offsets[wr->alt_count - 1]);
                            list_remove(wr, wr->alt_count - 1);
                        }
                    }
                    spell_accent_scan(w, L, st, wr, 0);
                    for (int i = set_aside - 1; i >= 0; --i)   // the better ones first
                        if (spell_list_append(aside[i], static_cast<int>(std::strlen(aside[i])), wr, 1) == 8) break;
                }
            } else if (keep_more || wr->alt_count < wr->alt_max) {
                switch (kind) {
                    case 1: spell_keys_transposed(w, L, st, wr); break;
                    case 2:
                    case 7: spell_keys_first_letters(w, L, st, wr); break;
                    case 3: spell_keys_rule_start(w, L, st, wr); break;
                    case 6: spell_keys_vowel_start(w, L, st, wr); break;
                    case 8: spell_keys_short(w, L, st, wr); break;
                    default: break;
                }
                if (scan_listed_keys(w, L, st, wr, keep_more ? ranked : -1, text) == 8) return 0;
            }
        }
        if (mode != 2 && wr->alt_count > ranked) {
            spell_rank_alternatives(w, ranked, wr->alt_count - 1, st, wr);
            ranked = wr->alt_count;
        }
        if (wr->alt_count >= wr->alt_max) {
            // A full list that keeps the best goes on through the passes of
            // words one edit away and the accent variants; else the request
            // is over.
            bool more = false;
            for (int p = wr->pass_index + 1; keep && p < N && !more; ++p)
                more = st->pass[2 * N + p] <= 1 || st->pass[N + p] == 4;
            if (!more) {
                if (mode == 2 && wr->alt_count > ranked) spell_rank_by_edits(w, ranked, wr->alt_count - 1, st, wr);
                return 0;
            }
        }
        if ((mode == 0 || mode == 1) && start == 0 && wr->alt_count > 0) {
            wr->pass_end = static_cast<int8_t>(wr->pass_index + 4 > 8 ? wr->pass_index + 4 : 8);
        }
        if (mode != 2 && !wr->alternatives_found && wr->alt_count > start) {
            wr->alternatives_found = 1;
            return 1;
        }
        if (mode == 1 || mode == 3) return 1;
    }
    if (wr->alt_count > ranked) {
        if (mode == 2) spell_rank_by_edits(w, ranked, wr->alt_count - 1, st, wr);
        else spell_rank_alternatives(w, ranked, wr->alt_count - 1, st, wr);
    }
    return 0;
}
