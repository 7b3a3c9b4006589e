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
#include <utility>
#include <cstring>

#include "spell/spell_engine.h"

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
};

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
    if (!a->short_hash_size || (wr->rec_flags & 0x200) || !rec) return true;
    if (!a->prefix_text[0] && !a->suffix_text[0]) return true;
    if (lang != 12 && lang != 5 && lang != 9 && lang != 3) return true;
    const uint16_t kept_a = a->form_mask_a, kept_b = a->form_mask_b, kept_class = a->affix_class;
    const unsigned hi = (rec[1] >> 3) & 7u;
    a->affix_class = static_cast<uint16_t>((lang == 12 ? hi : hi << 4) | ((rec[4] >> 1) & 0xF));
    a->form_mask_a = a->form_mask_b = 0;
    spell_affix_masks(st, wr);
    bool fit = spell_affix_compatible(st, wr) == 10;
    if (fit && a->prefix_text[0])
        fit = spell_affix_stem_test(cand, len, a->prefix_text[0], a->prefix_text, lang, st->class_table) == 10;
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
    if (case_class < 0 || never_offered(rec, wr, lang)) return true;
    if (!variant_ok(static_cast<uint8_t>(variant_class), wr->variant_filter, lang)) return true;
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
    bool ok = kind == 8 ? spell_near_match(cand, len, w, wl) != 0
                        : spell_match_approx(s->st, wr, cand, len, w, wl, wr->pass_edits[0], wr->pass_edits[1],
                                             wr->pass_edits[2], wr->pass_window) != 0;
    if (!ok && kind != 8 && wr->pass_edits[3] > 0) ok = rule_variant_matches(s, cand, len);
    if (!ok) return true;
    if (!affixes_fit(s, cand, len, rec)) return true;
    int r = spell_accept_candidate(s->st, wr, cand, len, case_class, caps);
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

// Scans the blocks of the listed keys: each block once, in order.  8 when
// a block cannot be read, else 10.
int scan_listed_keys(const char* word, int length, LexiconState* st, WordRecord* wr) {
    if (wr->key_count == 0 || st->block_count <= 0) return 10;
    PassScan s{st, wr, word, length, false};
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
            if (spell_walk_blocks(st, wr, from, run_last, visit_candidate, &s) < 0) return 8;
        }
        run_first = first;
        run_last = last;
    }
    if (run_first >= 0 && !s.full &&
        spell_walk_blocks(st, wr, run_first, run_last, visit_candidate, &s) < 0)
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

int spell_rank_alternatives(const char* word, int from, int to, LexiconState* st, WordRecord* wr) {
    char text[3 * SPELL_WORD_BUF];
    std::snprintf(text, sizeof text, "%s%s%s", wr->affix.prefix_text, word, wr->affix.suffix_text);
    if (from < 0) from = 0;
    if (to >= wr->alt_count) to = wr->alt_count - 1;
    if (to >= SPELL_ALT_MAX) to = SPELL_ALT_MAX - 1;
    for (int i = from; i <= to; ++i)
        wr->alt_scores[i] = static_cast<int16_t>(spell_similarity(text, wr->alt_text + wr->alt_offsets[i], st->class_table));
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
            return spell_accept_candidate(st, wr, right, rn, SPELL_CASE_LOWER, &none);
        }
        p = static_cast<const unsigned char*>(end2) - list + 1;
    }
    return 11;
}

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
                // (English and American lexicons have no such pass to run).
                if (kind == 4 && st->language != 1 && st->language != 2) spell_accent_scan(w, L, st, wr, 0);
            } else {
                switch (kind) {
                    case 1: spell_keys_transposed(w, L, st, wr); break;
                    case 2:
                    case 7: spell_keys_first_letters(w, L, st, wr); break;
                    case 3: spell_keys_rule_start(w, L, st, wr); break;
                    case 6: spell_keys_vowel_start(w, L, st, wr); break;
                    case 8: spell_keys_short(w, L, st, wr); break;
                    default: break;
                }
                if (wr->alt_count < wr->alt_max && scan_listed_keys(w, L, st, wr) == 8) return 0;
            }
        }
        if (!(mode == 2 && wr->alt_count < wr->alt_max) && wr->alt_count > ranked) {
            spell_rank_alternatives(w, ranked, wr->alt_count - 1, st, wr);
            ranked = wr->alt_count;
        }
        if (wr->alt_count >= wr->alt_max) return 0;
        if ((mode == 0 || mode == 1) && start == 0 && wr->alt_count > 0) {
            wr->pass_end = static_cast<int8_t>(wr->pass_index + 4 > 8 ? wr->pass_index + 4 : 8);
        }
        if (mode != 2 && !wr->alternatives_found && wr->alt_count > start) {
            wr->alternatives_found = 1;
            return 1;
        }
        if (mode == 1 || mode == 3) return 1;
    }
    if (wr->alt_count > ranked) spell_rank_alternatives(w, ranked, wr->alt_count - 1, st, wr);
    return 0;
}
