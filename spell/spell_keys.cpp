// spell_keys.cpp - the candidate key scans of the suggestion passes.
//
// A pass does not compare the unknown word with the whole lexicon: it
// first lists the 4-letter keys (a word's first four lowered letters,
// blank-padded) that a word resembling the unknown one could begin with,
// and only the blocks holding those keys are scanned.  The keys come from
// the lexicon's key table, grouped by their first two letters:
//
//   T[0..1] F + 1, T[2..3] G, T[4..5] Z + 1 (16-bit, big-endian)
//   T[F + g - 1], T[F + G + g - 1]  first and second letter of group g (1..G-1)
//   b(k) = T[A + k] x 256 + T[A + G + k], A = F + 2G: group g's entries
//          lie from b(g - 1) - 1 up to b(g) - 1
//   entry byte u < 255: third letter T[Z - 1 + u], fourth T[Z + 255 + u];
//   255 followed by the two letters; letter 0 repeats the previous key's.
//
// Each pass kind has its filter over the keys; `spell_key_matches` decides
// whether a key can begin a word within the pass's edit budgets.
#include <cstring>

#include "spell/spell_engine.h"

namespace {

// Collects into the word record the lexicon keys that a suggestion pass should scan. An entry
// function prepares a scan state and passes a filter to the shared table walk; the filter's answer
// steers the walk, 0 going on, 1 skipping the rest of the letter group and 2 stopping. The rule
// hits, budgets, number of fixed letters and table offsets must be in the record beforehand. Each
// scan starts with an empty key list, so the keys have to be used before the next one. The entry
// functions return 10 even when no key was found.
inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

bool is_vowel(const LexiconState* st, unsigned char c) { return (st->class_table[c] & SPC_VOWEL) != 0; }

// The word's first characters, blanks past its end.
void word_chars(const char* word, int length, unsigned char* w, int n) {
    for (int i = 0; i < n; ++i) w[i] = i < length ? uc(word[i]) : ' ';
}

// Trailing blanks are padding, but a blank between letters still counts. ab and two blanks give 2,
// four blanks give 0.
int key_length(const unsigned char* key) {
    int kl = 4;
    while (kl > 0 && key[kl - 1] == ' ') --kl;
    return kl;
}

// A full list refuses the key; the filters turn that into 2, which ends the walk.
bool add_key(WordRecord* wr, const unsigned char* key) {
    if (wr->key_count >= SPELL_MAX_KEYS) return false;
    std::memcpy(wr->keys + 4 * wr->key_count, key, 4);
    ++wr->key_count;
    return true;
}

// e counts errors overall, v those on vowels, q those on consonants and r the rule replacements,
// in the order of the record's four numbers.
struct Budgets {
    int e, v, q, r;
};

// The vowel scan takes pass_edits; the other scans that use budgets take pass_key_edits.
Budgets key_budgets(const WordRecord* wr, bool pass_budgets) {
    const uint16_t* b = pass_budgets ? wr->pass_edits : wr->pass_key_edits;
    return Budgets{b[0], b[1], b[2], b[3]};
}

// Shared by the whole recursion. key0 and word0 mark the true beginnings, so a deeper call can
// look at the letter before its own start. depth is not lowered on return: it counts calls
// altogether, not nesting.
struct Match {
    const LexiconState* st;
    const WordRecord* wr;
    const unsigned char* key0;
    const char* word0;
    int depth;
};

// Skips the common beginning, then tries the edits that could explain the first difference and
// calls itself on the rest; the first path that works gives 10. Letters may be left over in the
// word when the key is used up, because a key is just a beginning.
int key_match(Match& m, const unsigned char* K, int kl, const char* W, int wl, int e, int v, int q, int r) {
    if (kl <= 0) return 10;
    if (++m.depth > 4000) return 11;   // bounded work whatever the budgets
    int i = 0;
    while (i < kl && i < wl && K[i] == uc(W[i])) ++i;
    const unsigned char ki = K[i];   // within the padded key buffer: i <= kl
    if (ki == ' ') {
        // A key under four letters stands for a whole word, so without an edit it fits only if the
        // word ends here too: ab fits ab but not abc.
        if (i == wl) return 10;
    } else if (i >= kl) {
        return 10;
    }
    // The swaps below take nothing from the budgets but come after this test, so they too need an
    // error left.
    if (e == 0) return 11;
    const bool k_has = i < kl, w_has = i < wl;
    if (k_has && w_has) {
        // A vowel exchanged for a vowel costs one error and one vowel and closes the consonant
        // budget. Any other exchange sets e to 0, so the rest of the key must then match letter by
        // letter.
        if (v != 0 && is_vowel(m.st, K[i]) && is_vowel(m.st, uc(W[i]))) {
            if (key_match(m, K + i + 1, kl - i - 1, W + i + 1, wl - i - 1, e - 1, v - 1, 0, r) == 10) return 10;
        } else if (q != 0) {
            if (key_match(m, K + i + 1, kl - i - 1, W + i + 1, wl - i - 1, 0, v, q - 1, r) == 10) return 10;
        }
    }
    // Two neighbours swapped, such as key this against word htis.
    if (i + 1 < kl && i + 1 < wl && uc(W[i + 1]) == K[i] && K[i + 1] == uc(W[i]))
        if (key_match(m, K + i + 2, kl - i - 2, W + i + 2, wl - i - 2, e, v, q, r) == 10) return 10;
    // Two letters swapped around a common middle one, such as key abc against word cba.
    if (i + 2 < kl && i + 2 < wl && kl > 2 && wl > 2 && uc(W[i + 2]) == K[i] && uc(W[i + 1]) == K[i + 1] &&
        K[i + 2] == uc(W[i]))
        if (key_match(m, K + i + 3, kl - i - 3, W + i + 3, wl - i - 3, e, v, q, r) == 10) return 10;
    if (k_has) {
        // The key has a letter that the word lacks. If it doubles the one before, as in key ball
        // for word bal, no error is charged, though the consonant budget closes. At i = 0 the
        // letter before lies outside this call's part, hence the test against key0.
        const bool repeat = (i > 0 || K > m.key0) && K[i] == K[i - 1];
        if (repeat) {
            if (key_match(m, K + i + 1, kl - i - 1, W + i, wl - i, e, v, 0, r) == 10) return 10;
        } else if (v != 0 && is_vowel(m.st, K[i])) {
            if (key_match(m, K + i + 1, kl - i - 1, W + i, wl - i, e - 1, v - 1, 0, r) == 10) return 10;
        } else if (q != 0) {
            if (key_match(m, K + i + 1, kl - i - 1, W + i, wl - i, 0, v, q - 1, r) == 10) return 10;
        }
    }
    if (w_has) {
        const bool repeat = (i > 0 || W > m.word0) && W[i] == W[i - 1];
        if (repeat) {
            if (key_match(m, K + i, kl - i, W + i + 1, wl - i - 1, e, v - 1, 0, r) == 10) return 10;
        } else if (v != 0 && is_vowel(m.st, uc(W[i]))) {
            if (key_match(m, K + i, kl - i, W + i + 1, wl - i - 1, e - 1, v - 1, 0, r) == 10) return 10;
        } else if (q != 0) {
            if (key_match(m, K + i, kl - i, W + i + 1, wl - i - 1, 0, v, q - 1, r) == 10) return 10;
        }
    }
    if (r != 0) {
        const unsigned char* h = m.wr->rule_hits;
        for (int x = 0; x + 1 < SPELL_RULE_HITS && h[x] != 255; x += 2) {
            // Hits are pairs of a distance from the word's end and a rule number, closed by 255.
            // Such a distance stays valid while letters are used up from the front: with 8 letters
            // left, 6 means position 2; with 7 left, position 1. A negative position is already
            // used up, and one past i lies behind the difference.
            const int p = wl - h[x];
            const int rule = h[x + 1];
            if (p < 0 || p > i || rule >= m.wr->rule_count) continue;
            const int rl = m.st->rule_second_len[rule], fl = m.st->rule_first_len[rule];
            if (rl == 0 || p >= kl || m.st->rule_second[rule][0] != K[p]) continue;
            bool same = true;
            // Compared as far as the key reaches, so a replacement running past the key's end
            // still fits.
            for (int c = 1; c < rl && p + c < kl; ++c)
                if (m.st->rule_second[rule][c] != K[p + c]) same = false;
            if (!same) continue;
            // 4 is the start of the word, 1 its end and 2 the middle; a rule that covers the whole
            // word counts as a start. Rule 0 has no mask, hence the - 1 in the index.
            const int where = (p == 0 && W == m.word0 && wl == m.wr->word_len) ? 4 : (p + fl == wl ? 1 : 2);
            if (!m.wr->no_lexicon && rule > 0 && !(m.st->rule_masks[rule - 1] & where)) continue;
            if (key_match(m, K + p + rl, kl - p - rl, W + p + fl, wl - p - fl, e - 1, v, 0, r - 1) == 10) return 10;
        }
    }
    return 11;
}

int matches(const LexiconState* st, const WordRecord* wr, const unsigned char* key, int kl, const char* word, int wl,
            Budgets b) {
    return spell_key_matches(key, kl, word, wl, b.e, b.v, b.q, b.r, st, wr);
}

// The rule-start test: 2 pass, 1 partial, 0 fail.
int rule_start(const LexiconState* st, const WordRecord* wr, const unsigned char* K, int kl, const char* W, int wl) {
    // For the word fone and a rule turning f into ph, the key phon passes: ph matches the
    // replacement, then on matches the letters after the f, which uses up the key.
    int result = 0;
    const unsigned char* h = wr->rule_hits;
    for (int x = 0; x + 1 < SPELL_RULE_HITS && h[x] != 255; x += 2) {
        const int p = wl - h[x];
        const int rule = h[x + 1];
        // Leaving at the first hit past position 1 relies on the hits being listed from the front
        // of the word onwards.
        if (p > 1) break;
        if (p < 0 || rule >= wr->rule_count) continue;
        if (p == 1 && K[0] != uc(W[0])) return 1;
        const unsigned char* rep = st->rule_second[rule];
        const int rl = st->rule_second_len[rule], fl = st->rule_first_len[rule];
        int c = 0;
        while (c < rl && p + c < kl && rep[c] == K[p + c]) ++c, result = 1;
        if (p + c >= kl) return 2;
        if (c == rl) {
            int k = p + rl, w = p + fl;
            while (k < kl && w < wl && K[k] == uc(W[w])) ++k, ++w;
            if (k >= kl) return 2;
        }
    }
    return result;
}

bool in_set(const unsigned char* set, int n, unsigned char c) {
    for (int i = 0; i < n; ++i)
        if (set[i] == c) return true;
    return false;
}

// Duplicates and letters beyond 64 are dropped. The scans use the sets to refuse a whole group by
// its first two letters before a key is matched.
struct LetterSets {
    unsigned char first[64];
    unsigned char second[64];
    int nf = 0, ns = 0;
    void add_first(unsigned char c) {
        if (nf < 64 && !in_set(first, nf, c)) first[nf++] = c;
    }
    void add_second(unsigned char c) {
        if (ns < 64 && !in_set(second, ns, c)) second[ns++] = c;
    }
};

// The rule hits at positions 0 and 1 add to the letter sets (kinds 3 and 8).
void rule_start_sets(const LexiconState* st, const WordRecord* wr, const char* W, int wl, LetterSets* s) {
    const unsigned char* h = wr->rule_hits;
    for (int x = 0; x + 1 < SPELL_RULE_HITS && h[x] != 255; x += 2) {
        const int p = wl - h[x];
        const int rule = h[x + 1];
        if (p > 1) break;
        if (p < 0 || rule >= wr->rule_count) continue;
        const unsigned char* rep = st->rule_second[rule];
        const int rl = st->rule_second_len[rule], fl = st->rule_first_len[rule];
        if (rl == 0) continue;
        // fone with f turned into ph adds p and h. After a one-letter replacement the key's second
        // letter is the word's next letter, or a blank if nothing follows.
        if (p == 0) {
            s->add_first(rep[0]);
            if (rl > 1) s->add_second(rep[1]);
            else s->add_second(fl < wl ? uc(W[fl]) : ' ');
        } else {
            s->add_first(uc(W[0]));
            s->add_second(rep[0]);
        }
    }
}

// 999 stands for no hit and lies above the limits the callers test.
int first_hit_position(const WordRecord* wr, int wl) {
    return wr->rule_hits[0] == 255 ? 999 : wl - wr->rule_hits[0];
}

// The group filter of the first-letter scans: 0 take, 1 skip the group, 2 stop.
int fixed_group_filter(int f, const unsigned char* key, const unsigned char* w) {
    // Stopping at a greater letter relies on the groups being in rising order.
    if (f >= 1) {
        if (key[0] < w[0]) return 1;
        if (key[0] > w[0]) return 2;
    }
    if (f >= 2 && key[0] == w[0]) {
        if (key[1] < w[1]) return 1;
        if (key[1] > w[1]) return 2;
    }
    // With one letter fixed, groups that also share the second letter are left out.
    if (f == 1 && key[1] == w[1]) return 1;
    return 0;
}

// w holds one character more than a key, because a key that lacks one of the word's letters
// reaches w[4].
struct Scan {
    const LexiconState* st;
    WordRecord* wr;
    const char* word;
    int wl;
    unsigned char w[5];
    Budgets b;
    LetterSets sets;
};

int scan_transposed(void* data, const unsigned char* k, int kl) {
    Scan* s = static_cast<Scan*>(data);
    const unsigned char* w = s->w;
    if (!((k[0] == w[1] && k[1] == w[0]) || (k[0] == w[0] && (k[1] == w[2] || k[1] == w[1] || k[1] == w[0]))))
        return 1;
    bool cand = false;
    if (k[0] == w[0]) {
        // For table these are ttab, taab and tabb (a letter doubled), tabe, tale and tble (one
        // left out), talb and tbal (a swap), and tabl itself. The budgets still have to allow the
        // key afterwards.
        cand = (k[1] == w[0] && k[2] == w[1] && k[3] == w[2]) || (k[1] == w[1] && k[2] == w[1] && k[3] == w[2]) ||
               (k[1] == w[1] && k[2] == w[2] && (k[3] == w[2] || k[3] == w[4] || k[3] == w[3])) ||
               (k[1] == w[1] && k[2] == w[3] && (k[3] == w[2] || k[3] == w[4])) ||
               (k[1] == w[2] && k[2] == w[1] && (k[3] == w[3] || kl != 4)) ||
               (k[1] == w[2] && k[2] == w[3] && k[3] == w[4]);
    } else if (k[0] == w[1]) {
        // For table these are atbl, the first two swapped, and able, the first left out.
        cand = (k[1] == w[0] && (kl == 2 || (k[2] == w[2] && (kl < 4 || k[3] == w[3])))) ||
               (k[1] == w[2] && k[2] == w[3] && k[3] == w[4]);
    }
    if (cand && matches(s->st, s->wr, k, kl, s->word, s->wl, s->b) == 10 && !add_key(s->wr, k)) return 2;
    return 0;
}

int scan_first_letters(void* data, const unsigned char* k, int kl) {
    Scan* s = static_cast<Scan*>(data);
    const unsigned char* w = s->w;
    const int f = s->wr->pass_fixed;
    int g = fixed_group_filter(f, k, w);
    if (g) return g;
    if (f == 0 && k[0] == w[0]) return 1;
    if (f > 2 && k[2] != w[2]) return 0;
    if (f > 3 && k[3] != w[3]) return 0;
    // With two letters fixed, keys that share the third as well are left out, as the group filter
    // does one letter earlier.
    if (f == 2 && k[2] == w[2]) return 0;
    if (f == 0) {
        // For table the shapes are any letter + tab (one missing in front), any letter + abl (the
        // first one wrong) and able (one too many). Their second letter is w[0], w[1] or w[2], so
        // a group with another one can be skipped whole.
        bool cand = (k[1] == w[0] && k[2] == w[1] && k[3] == w[2]) ||
                    (k[1] == w[1] && k[2] == w[2] && (kl == 3 || k[3] == w[3])) ||
                    (k[0] == w[1] && k[1] == w[2] && k[2] == w[3] && k[3] == w[4]);
        if (!cand) return (k[1] != w[0] && k[1] != w[1] && k[1] != w[2]) ? 1 : 0;
    }
    if (matches(s->st, s->wr, k, kl, s->word, s->wl, s->b) == 10 && !add_key(s->wr, k)) return 2;
    return 0;
}

int scan_rule_start(void* data, const unsigned char* k, int kl) {
    Scan* s = static_cast<Scan*>(data);
    if (!in_set(s->sets.first, s->sets.nf, k[0]) || !in_set(s->sets.second, s->sets.ns, k[1])) return 1;
    if (rule_start(s->st, s->wr, k, kl, s->word, s->wl) != 2) return 0;
    // A shorter key is a whole word, so the rest of the unknown word has to fit as well, not just
    // its beginning.
    if (kl < 4 && matches(s->st, s->wr, k, kl, s->word, s->wl, s->b) != 10) return 0;
    return add_key(s->wr, k) ? 0 : 2;
}

int scan_vowel_start(void* data, const unsigned char* k, int kl) {
    Scan* s = static_cast<Scan*>(data);
    const unsigned char* w = s->w;
    int g = fixed_group_filter(s->wr->pass_fixed, k, w);
    if (g) return g;
    if (s->wr->pass_fixed == 0 && k[0] == w[0] && k[1] == w[1] && k[2] == w[2]) return 0;
    if (!in_set(s->sets.first, s->sets.nf, k[0]) || !in_set(s->sets.second, s->sets.ns, k[1])) return 1;
    // A vowel for a vowel needs no rule; any other start must come from a rule hit.
    if (!(is_vowel(s->st, k[0]) && is_vowel(s->st, w[0])) && rule_start(s->st, s->wr, k, kl, s->word, s->wl) != 2)
        return 0;
    if (matches(s->st, s->wr, k, kl, s->word, s->wl, s->b) == 10 && !add_key(s->wr, k)) return 2;
    return 0;
}

// A period is skipped on the side that has it when the letters differ, so key u.s. equals word us.
// Both sides must be used up at the end.
bool equal_over_periods(const unsigned char* k, int kl, const char* w, int wl) {
    int i = 0, j = 0;
    for (;;) {
        if (i == kl || j == wl) {
            while (i < kl && k[i] == '.') ++i;
            while (j < wl && w[j] == '.') ++j;
            return i == kl && j == wl;
        }
        if (k[i] == uc(w[j])) ++i, ++j;
        else if (k[i] == '.') ++i;
        else if (w[j] == '.') ++j;
        else return false;
    }
}

int scan_short(void* data, const unsigned char* k, int kl) {
    Scan* s = static_cast<Scan*>(data);
    if (!in_set(s->sets.first, s->sets.nf, k[0]) || !in_set(s->sets.second, s->sets.ns, k[1])) return 1;
    bool pass = rule_start(s->st, s->wr, k, kl, s->word, s->wl) == 2;
    if (!pass && kl + 1 == s->wl) {
        // Tries the word with one letter left out: for key cat and word cart, gap 2 makes j run 0,
        // 1, 3.
        for (int gap = 0; gap < s->wl && !pass; ++gap) {
            bool same = true;
            for (int i = 0, j = 0; i < kl; ++i, ++j) {
                if (j == gap) ++j;
                if (k[i] != uc(s->word[j])) same = false;
            }
            pass = same;
        }
    }
    if (!pass) pass = equal_over_periods(k, kl, s->word, s->wl);
    if (pass && !add_key(s->wr, k)) return 2;
    return 0;
}

// The accent-insensitive key scan: a key passes when its letters, accents
// removed, are the plain word's first four (blanks past its end).
struct AccentKeys {
    WordRecord* wr;
    unsigned char d[4];
    bool keep_diaeresis;
};

int scan_accent(void* data, const unsigned char* k, int) {
    AccentKeys* s = static_cast<AccentKeys*>(data);
    const bool keep = s->keep_diaeresis;
    // The first two letters are the same for the whole group, so a miss skips it; a miss on the
    // last two concerns this key alone.
    if (spell_plain_letter(k[0], keep) != s->d[0] || spell_plain_letter(k[1], keep) != s->d[1]) return 1;
    if (spell_plain_letter(k[2], keep) != s->d[2] || spell_plain_letter(k[3], keep) != s->d[3]) return 0;
    return add_key(s->wr, k) ? 0 : 2;
}

// The key count is cleared before an entry function can leave early, so an early return hands back
// an empty list and not the previous scan's keys.
void begin_scan(Scan* s, const char* word, int length, const LexiconState* st, WordRecord* wr, bool pass_budgets) {
    s->st = st;
    s->wr = wr;
    s->word = word;
    s->wl = length;
    word_chars(word, length, s->w, 5);
    s->b = key_budgets(wr, pass_budgets);
    wr->key_count = 0;
}

}  // namespace

int spell_key_matches(const unsigned char* key, int key_len, const char* word, int word_len, int errors, int vowels,
                      int consonants, int rules, const LexiconState* state, const WordRecord* record) {
    // Reads four bytes of key whatever key_len says. The zeros behind them let key_match look at
    // the position just past a full key.
    unsigned char k[8] = {' ', ' ', ' ', ' ', 0, 0, 0, 0};
    std::memcpy(k, key, 4);
    if (key_len > 4) key_len = 4;
    Match m{state, record, k, word, 0};
    return key_match(m, k, key_len, word, word_len, errors, vowels, consonants, rules);
}

// Returns the number of keys handed to the callback, or -1 for a malformed table. Keys handed over
// before a bad group was met are not taken back.
int spell_walk_key_table(const unsigned char* T, uint32_t size, const WordRecord* wr, SpellKeyLenFn fn, void* data) {
    if (!T || size < 6) return -1;
    const long F = wr->anagram_first, G = wr->anagram_groups, A = wr->anagram_groups_at, Z = wr->anagram_last;
    const long n = static_cast<long>(size);
    // Every table the walk reads must lie inside the section.
    if (G < 1 || F < 6 || F + 2 * G > n || A + 2 * G > n || Z < 1 || Z + 255 + 255 > n) return -1;
    int visited = 0;
    // Not reset for a new group, because its first entry may repeat letters of the previous
    // group's last key.
    unsigned char k2 = ' ', k3 = ' ';
    for (long g = 1; g < G; ++g) {
        // The bounds are stored as high and low bytes and count from 1: bytes 1 and 5 give 261 - 1
        // = 260. Equal bounds make an empty group.
        const long from = (static_cast<long>(T[A + g - 1]) << 8 | T[A + G + g - 1]) - 1;
        const long to = (static_cast<long>(T[A + g]) << 8 | T[A + G + g]) - 1;
        if (from < 0 || to > n || from > to) return -1;
        unsigned char key[4] = {T[F + g - 1], T[F + G + g - 1], ' ', ' '};
        bool skip_group = false;
        for (long p = from; p < to;) {
            unsigned char a, b;
            // The byte is at most 254 here, so the last address read is Z + 509, and the check
            // above demands Z + 510 <= n.
            if (T[p] != 255) {
                a = T[Z - 1 + T[p]];
                b = T[Z + 255 + T[p]];
                p += 1;
            } else {
                if (p + 2 >= to) return -1;
                a = T[p + 1];
                b = T[p + 2];
                p += 3;
            }
            // A letter 0 repeats the previous key's, so the letters are
            // followed through a skipped group too.
            k2 = a ? a : k2;
            k3 = b ? b : k3;
            if (skip_group) continue;
            key[2] = k2;
            key[3] = k3;
            ++visited;
            int r = fn(data, key, key_length(key));
            if (r == 2) return visited;
            if (r == 1) skip_group = true;
        }
    }
    return visited;
}

// A lexicon without a key table gives 0 keys, not the -1 of a malformed one.
int spell_walk_keys(const LexiconState* st, const WordRecord* wr, SpellKeyLenFn fn, void* data) {
    if (!st->anagram || st->anagram_size < 6) return 0;
    return spell_walk_key_table(st->anagram, st->anagram_size, wr, fn, data);
}

// Adapts a callback that takes no key length. The wrapper can live on the stack because the walk
// ends before this returns.
int spell_key_walk(const unsigned char* T, uint32_t size, const WordRecord* wr, SpellKeyFn fn, void* data) {
    struct Plain {
        SpellKeyFn fn;
        void* data;
    } plain{fn, data};
    return spell_walk_key_table(
        T, size, wr,
        [](void* d, const unsigned char* key, int) {
            Plain* p = static_cast<Plain*>(d);
            return p->fn(p->data, key);
        },
        &plain);
}

int spell_keys_transposed(const char* word, int length, const LexiconState* st, WordRecord* wr) {
    Scan s;
    begin_scan(&s, word, length, st, wr, false);
    spell_walk_keys(st, wr, scan_transposed, &s);
    return 10;
}

int spell_keys_first_letters(const char* word, int length, const LexiconState* st, WordRecord* wr) {
    Scan s;
    begin_scan(&s, word, length, st, wr, false);
    spell_walk_keys(st, wr, scan_first_letters, &s);
    return 10;
}

int spell_keys_rule_start(const char* word, int length, const LexiconState* st, WordRecord* wr) {
    Scan s;
    begin_scan(&s, word, length, st, wr, false);
    // No rule touches the first two letters, so the list stays empty.
    if (first_hit_position(wr, length) > 1) return 10;
    rule_start_sets(st, wr, word, length, &s.sets);
    spell_walk_keys(st, wr, scan_rule_start, &s);
    return 10;
}

int spell_keys_vowel_start(const char* word, int length, const LexiconState* st, WordRecord* wr) {
    Scan s;
    begin_scan(&s, word, length, st, wr, true);
    const unsigned char* w = s.w;
    const bool vowel0 = is_vowel(st, w[0]);
    // A word that starts with a consonant can change its first letter here only through a rule hit
    // at position 0.
    if (!vowel0 && first_hit_position(wr, length) > 0) return 10;
    static const char kVowels[] = "aeiouy\xE0\xE1\xE2\xE4\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF2\xF3\xF4\xF6\xF9\xFA\xFB\xFC";
    if (vowel0) {
        // The table is a list of candidates; the lexicon's class table decides which of them are
        // vowels. The word's own first letter is left out.
        for (const char* v = kVowels; *v; ++v)
            if (uc(*v) != w[0] && is_vowel(st, uc(*v))) s.sets.add_first(uc(*v));
        s.sets.add_second(w[1]);
    }
    const unsigned char* h = wr->rule_hits;
    for (int x = 0; x + 1 < SPELL_RULE_HITS && h[x] != 255; x += 2) {
        const int p = length - h[x];
        const int rule = h[x + 1];
        if (p != 0 || rule >= wr->rule_count) continue;
        const int rl = st->rule_second_len[rule], fl = st->rule_first_len[rule];
        if (rl == 0) continue;
        s.sets.add_first(st->rule_second[rule][0]);
        // When the rule replaces a single letter and a vowel follows, that vowel may be wrong too,
        // so the other vowels are let in as second letters.
        if (fl == 1 && is_vowel(st, w[1]))
            for (const char* v = kVowels; *v; ++v)
                if (uc(*v) != w[1] && is_vowel(st, uc(*v))) s.sets.add_second(uc(*v));
        s.sets.add_second(rl > 1 ? st->rule_second[rule][1] : (fl < length ? uc(word[fl]) : ' '));
    }
    spell_walk_keys(st, wr, scan_vowel_start, &s);
    return 10;
}

int spell_keys_short(const char* word, int length, const LexiconState* st, WordRecord* wr) {
    Scan s;
    begin_scan(&s, word, length, st, wr, false);
    // For cat this lets in c and a as first letters, and a, t and the period as second ones, which
    // covers a letter left out near the start.
    s.sets.add_first(s.w[0]);
    s.sets.add_first(s.w[1]);
    s.sets.add_second(s.w[1]);
    s.sets.add_second(s.w[2]);
    s.sets.add_second('.');
    rule_start_sets(st, wr, word, length, &s.sets);
    spell_walk_keys(st, wr, scan_short, &s);
    return 10;
}

int spell_keys_accent(const char* word, int length, const LexiconState* st, WordRecord* wr, int keep_diaeresis) {
    AccentKeys s{wr, {' ', ' ', ' ', ' '}, keep_diaeresis != 0};
    for (int i = 0; i < 4 && i < length; ++i) s.d[i] = spell_plain_letter(uc(word[i]), s.keep_diaeresis);
    wr->key_count = 0;
    spell_walk_keys(st, wr, scan_accent, &s);
    return 10;
}

// The diaeresis letters are returned first when they are to be kept, since the stripping below
// would turn them into plain vowels.
unsigned char spell_plain_letter(unsigned char ch, int keep_diaeresis) {
    if (keep_diaeresis && (ch == 0xE4 || ch == 0xEB || ch == 0xEF || ch == 0xF6 || ch == 0xFC)) return ch;
    if (ch == 0xE7) return 'c';   // a cedilla left out is read as an accent left out
    return spell_strip_accent(ch);
}

// A 0 in the table leaves the letter as it is: 0xE9 at index 9 gives e, 0xF1 stays. Codes below
// 0xE0, accented capitals among them, pass through unchanged.
unsigned char spell_strip_accent(unsigned char ch) {
    static const unsigned char kBase[32] = {'a', 'a', 'a', 0,   'a', 0,   0,   0,   'e', 'e', 'e',
                                            'e', 'i', 'i', 'i', 'i', 0,   0,   'o', 'o', 'o', 0,
                                            'o', 0,   0,   'u', 'u', 'u', 'u', 0,   0,   0};
    if (ch < 0xE0) return ch;
    return kBase[ch - 0xE0] ? kBase[ch - 0xE0] : ch;
}
