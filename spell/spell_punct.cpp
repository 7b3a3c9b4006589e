// spell_punct.cpp - the punctuation around and inside a word: whether its
// quotes and brackets pair up (among themselves or with the text just
// before and after the word), with the word cleaned of them and the form
// to propose; and two equal marks of ! , . : ; ? doubled next to the word.
#include <cstring>
#include <string>

#include "spell/spell_engine.h"

namespace {

// Bytes from 0x80 up must stay positive, since they index the class table and are compared with
// values such as 0xAB.
inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

enum Kind { K_NONE, K_OPEN, K_CLOSE, K_BOTH, K_PUNCT };

// Word punctuation: a word-punctuation or separator character that is no
// quote or bracket and ends a sentence or may close (! , - . : ; ? and the
// dashes with the built-in table).
bool word_punct(uint32_t k) {
    return (k & (SPC_WORDPUNCT | SPC_SEPARATOR)) && !(k & SPC_QUOTE) && (k & (SPC_SENTENCE | SPC_CLOSE));
}

// Only a character classed as a quote can be K_OPEN, K_CLOSE or K_BOTH, and a sentence flag on it
// rules all three out. Such a character ends as K_NONE, because word_punct refuses quotes too.
int mark_kind(uint32_t k) {
    const bool q = k & SPC_QUOTE, o = k & SPC_OPEN, c = k & SPC_CLOSE, s = k & SPC_SENTENCE;
    if (q && o && c && !s) return K_BOTH;
    if (q && o && !c && !s) return K_OPEN;
    if (q && c && !o && !s) return K_CLOSE;
    if (word_punct(k)) return K_PUNCT;
    return K_NONE;
}

// The test for zero is needed because strchr finds the terminator of the set when asked for a zero
// byte.
bool in_set(unsigned char x, const char* set) { return x && std::strchr(set, static_cast<char>(x)) != nullptr; }

// The marks that start a new run of each kind.
const char* run_marks(int kind) {
    switch (kind) {
        case K_BOTH: return "<>\x8B\x91\x92\x93\x94\x9B\xAB\xBB";
        case K_OPEN: return "(<>[{\x82\x84\x91\x93\x9B\xAB\xBB";
        case K_CLOSE: return ")<>]}\x8B\x91\x92\x93\x94\xAB\xBB";
        case K_PUNCT: return "!,./:;?";
        default: return "";
    }
}

// (opener, closer) pairs; they apply in both directions.
const unsigned char kPairs[][2] = {{'(', ')'}, {'[', ']'}, {'{', '}'}, {'<', '>'}, {'>', '<'},
                                   {0xAB, 0xBB}, {0xBB, 0xAB}, {0x9B, 0x8B}, {0x91, 0x92},
                                   {0x93, 0x94}, {0x82, 0x91}, {0x84, 0x93}};

bool is_pair(unsigned char o, unsigned char c) {
    for (const auto& p : kPairs)
        if (p[0] == o && p[1] == c) return true;
    return false;
}
// The first matching row wins, so row order matters: 0x91 gives 0x92 here, while opener_of(0x91)
// gives 0x82. The -1 for no match can never equal a text byte.
int closer_of(unsigned char o) {
    for (const auto& p : kPairs)
        if (p[0] == o) return p[1];
    return -1;
}
int opener_of(unsigned char c) {
    for (const auto& p : kPairs)
        if (p[1] == c) return p[0];
    return -1;
}

// Marks still waiting for a partner, with their positions in the word. A push on a full stack is
// dropped and a pop beyond the bottom empties it, so n stays within the arrays.
struct MarkStack {
    unsigned char mark[SPELL_WORD_BUF];
    int16_t pos[SPELL_WORD_BUF];
    int n = 0;
    void push(unsigned char m, int p) {
        if (n < SPELL_WORD_BUF) mark[n] = m, pos[n] = static_cast<int16_t>(p), ++n;
    }
    void pop(int k = 1) { n = k > n ? 0 : n - k; }
};

// Running state of the scan over one word. Each mark is counted or stacked as it arrives, and the
// count is corrected when its run ends, because only then is the length of the run known.
struct Balance {
    int language;
    int apos = 0, dquote = 0, rguil = 0, backquote = 0, doubled_apos = 0;
    int angle = 0, guil = 0, curly = 0;
    // Openers and closers are stacked rather than counted, since pairing them needs the mark
    // itself and its position.
    MarkStack open, close;
    unsigned char qmark = 0;
    int qlen = 0;
    // The current run of non-quote marks: its kind, the mark that started it (-1 for none yet) and
    // its length so far.
    int gkind = K_NONE, gmark = -1, glen = 0;
    // S becomes the cleaned word, without quotes and brackets but with word punctuation. D becomes
    // the proposed form, which keeps the marks and cuts a closed run of two to one.
    std::string S, D;

    int* quote_count(unsigned char q) {
        if (q == '\'') return &apos;
        if (q == '"') return &dquote;
        if (q == 0xBB) return &rguil;
        return &backquote;
    }
    int* both_count(int x) {
        if (x == '<' || x == '>') return &angle;
        if (x == 0x8B || x == 0x9B || x == 0xAB || x == 0xBB) return &guil;
        if (x >= 0x91 && x <= 0x94) return &curly;
        return nullptr;
    }
    // Settles a finished run of one quote mark. A single mark keeps its count, two count as one,
    // and three or more are taken out of the count altogether while D keeps them. For don''t the
    // count goes from 2 to 1, D drops one apostrophe, and S receives one, so that both can end as
    // don't.
    void end_quote() {
        const int n = qlen;
        qlen = 0;
        if (!qmark) return;
        if (n == 2) {
            --*quote_count(qmark);
            if (!D.empty()) D.pop_back();
            if (qmark == '\'') {
                ++doubled_apos;
                S.push_back('\'');
            }
        } else if (n > 2) {
            *quote_count(qmark) -= n;
        }
    }
    // The same settlement for the other marks: a run of two loses one mark, and a longer run
    // leaves the stack or count entirely. Punctuation has neither, so its run of two is shortened
    // in S and D, and a longer one stays as written.
    void end_group() {
        const int n = glen;
        glen = 0;
        if (n == 2) {
            if (!D.empty()) D.pop_back();
            if (gkind == K_OPEN) open.pop();
            else if (gkind == K_CLOSE) close.pop();
            else if (gkind == K_BOTH) {
                if (int* c = both_count(gmark)) --*c;
            } else if (gkind == K_PUNCT && !S.empty()) {
                S.pop_back();
            }
        } else if (n > 2) {
            if (gkind == K_OPEN) open.pop(n);
            else if (gkind == K_CLOSE) close.pop(n);
            else if (gkind == K_BOTH) {
                if (int* c = both_count(gmark)) *c -= n;
            }
        }
    }
    void quote_step(unsigned char x) {
        if (qmark != x) {
            end_quote();
            qmark = x;
        }
        ++qlen;
        ++*quote_count(x);
        D.push_back(static_cast<char>(x));
    }
    void group_step(int kind, unsigned char x, int p) {
        end_quote();
        // The old run must be ended before gkind changes, because end_group uses gkind to choose
        // the stack or count to correct.
        if (gkind != kind) {
            end_group();
            gkind = kind;
            gmark = -1;
        }
        // A mark outside the list of its kind, such as a dash among punctuation, does not start a
        // run of its own but lengthens the current one.
        if (in_set(x, run_marks(kind)) && x != gmark) {
            end_group();
            gkind = kind;
            gmark = x;
        }
        ++glen;
        if (kind == K_BOTH) {
            if (int* c = both_count(x)) ++*c;
        } else if (kind == K_OPEN) {
            open.push(x, p);
        } else if (kind == K_CLOSE) {
            close.push(x, p);
        } else {
            S.push_back(static_cast<char>(x));
        }
        D.push_back(static_cast<char>(x));
    }
};

// Pairs a count of -1, 0 or 1 with the marks just after and before the word.
void pair_with_text(int* count, const char* R, const char* r_set, const char* L, const char* l_set) {
    size_t r = 0, l = std::strlen(L);
    while (*count != 0) {
        if (R[r] && in_set(uc(R[r]), r_set)) {
            --*count;
            ++r;
        } else if (l > 0 && in_set(uc(L[l - 1]), l_set)) {
            --*count;
            --l;
        } else {
            break;
        }
    }
}

}  // namespace

// Fills both buffers whatever the result; each needs room for SPELL_MAX_WORD characters and a
// terminator. Returns 0x20000000 when a mark is left without a partner, otherwise 0. A doubled
// mark that was merely shortened does not set the flag by itself.
int spell_check_punctuation(char* cleaned, char* proposed, CheckerBlock* block) {
    const uint32_t* cls = block->context->state->class_table;
    const int lang = block->language;
    const char* T = block->word;
    const char* L = block->text_before;
    const char* R = block->text_after;
    Balance b;
    b.language = lang;
    const int n = block->word_length < SPELL_MAX_WORD ? block->word_length : SPELL_MAX_WORD;
    // Phase 1: the marks of the word.
    for (int p = 0; p < n; ++p) {
        const unsigned char x = uc(T[p]);
        // These marks are treated as quotes before the class table is consulted; 0xBB and the
        // backquote only in the languages named here.
        if (x == '\'' || x == '"' || (x == 0xBB && lang == 7) || (x == '`' && lang == 11)) {
            b.quote_step(x);
            continue;
        }
        const int kind = mark_kind(cls[x]);
        if (kind != K_NONE) {
            b.group_step(kind, x, p);
            continue;
        }
        b.end_quote();
        b.end_group();
        b.S.push_back(static_cast<char>(x));
        b.D.push_back(static_cast<char>(x));
        // An ordinary character breaks the run, so the same mark later in the word starts afresh.
        b.gkind = K_NONE;
        b.gmark = -1;
    }
    // Here a backquote and an apostrophe can pair with each other: one of each makes 2, which is
    // even and so balanced. This is also why the final test does not look at backquote.
    if (lang == 11) b.apos += b.backquote;
    // One doubled apostrophe and no other is read as a single apostrophe belonging to the word, so
    // S keeps it and it needs no partner. Otherwise S loses its apostrophes: a''b''c leaves a
    // count of 2 and is cleaned to abc.
    if (b.doubled_apos >= 1 && b.apos == 1) {
        b.apos -= b.doubled_apos;
    } else {
        std::string s;
        for (char c : b.S)
            if (c != '\'') s.push_back(c);
        b.S = s;
    }
    // Phase 2: quotes left over pair with the text around the word.
    if (b.apos || b.dquote || b.rguil || b.backquote || b.angle || b.guil || b.curly) {
        // An even number of marks is taken as paired within the word, so at most one of each sort
        // goes on to the surrounding text.
        for (int* c : {&b.apos, &b.dquote, &b.rguil, &b.curly, &b.angle, &b.guil}) *c %= 2;
        pair_with_text(&b.apos, R, "'", L, lang == 11 ? "'`" : "'");
        pair_with_text(&b.dquote, R, "\"", L, "\"");
        // Which neighbouring marks may answer a leftover one depends on the language. Where a
        // language has no line for a count, an odd curly, angle or guil count is not looked up in
        // the text.
        if (lang == 7) {
            pair_with_text(&b.rguil, R, "\xBB", L, "\xBB");
            pair_with_text(&b.curly, R, "\x92\x94", L, "\x92\x94");
        } else if (lang == 13) {
            pair_with_text(&b.curly, R, "\x92\x94", L, "\x92\x94");
        } else if (lang == 14) {
            pair_with_text(&b.curly, R, "\x92\x93\x94", L, "\x92\x93\x94");
            pair_with_text(&b.angle, R, ">", L, ">");
            pair_with_text(&b.guil, R, "\xBB\x9B", L, "\xBB\x9B");
        } else if (lang == 11) {
            pair_with_text(&b.curly, R, "\x92\x94", L, "\x92\x93\x94\x91\x84\x82");
            pair_with_text(&b.angle, R, "<>", L, "<>");
            pair_with_text(&b.guil, R, "\xAB\xBB\x9B\x8B", L, "\xAB\xBB\x9B\x8B");
        } else if (lang == 10) {
            pair_with_text(&b.curly, R, "\x92\x94\x93", L, "\x92\x94\x84");
        }
    }
    // Phase 3: brackets pair among themselves, then with the text around.
    if (b.open.n || b.close.n) {
        // The scan ends a run only when something follows it, so a bracket run at the end of the
        // word is still open. Without this, word)) would keep two closers on the stack instead of
        // one.
        if (b.gkind == K_OPEN || b.gkind == K_CLOSE) b.end_group();
        size_t r = 0, l = std::strlen(L);
        // Every pass that continues removes at least one mark from a stack, so the loop must end.
        for (;;) {
            if (b.open.n && b.close.n) {
                const int io = b.open.n - 1, ic = b.close.n - 1;
                // The tops of the two stacks must match and enclose at least one character: (a)
                // has positions 0 and 2 and pairs, while () has 0 and 1 and does not.
                if (is_pair(b.open.mark[io], b.close.mark[ic]) && b.close.pos[ic] > b.open.pos[io] + 1) {
                    b.open.pop();
                    b.close.pop();
                    continue;
                }
                // While both stacks hold marks that do not pair, the surrounding text is not
                // consulted and both remain unbalanced.
                break;
            }
            if (b.open.n) {
                const unsigned char o = b.open.mark[b.open.n - 1];
                const bool curly_opener = (lang == 11 && in_set(o, "\x91\x93\x82\x84")) || (lang == 10 && o == 0x84);
                if (R[r]) {
                    if (closer_of(o) == uc(R[r]) || (curly_opener && in_set(uc(R[r]), "\x92\x94"))) {
                        b.open.pop();
                        ++r;
                        continue;
                    }
                }
                // With no partner in the text, a curly quote left over inside the word may serve
                // instead, and it is used up by doing so.
                if (curly_opener && b.curly != 0) {
                    b.open.pop();
                    --b.curly;
                    continue;
                }
                break;
            }
            if (b.close.n) {
                const unsigned char x = b.close.mark[b.close.n - 1];
                const bool curly_closer = lang == 10 && x == 0x93;
                // Closers look backwards from the end of the text before the word, and each match
                // moves one character further away.
                if (l > 0) {
                    const unsigned char before = uc(L[l - 1]);
                    if (opener_of(x) == before || (curly_closer && in_set(before, "\x92\x94"))) {
                        b.close.pop();
                        --l;
                        continue;
                    }
                }
                if (curly_closer && b.curly != 0) {
                    b.close.pop();
                    --b.curly;
                    continue;
                }
                break;
            }
            break;
        }
    }
    const size_t sn = b.S.size() < SPELL_MAX_WORD ? b.S.size() : SPELL_MAX_WORD;
    const size_t dn = b.D.size() < SPELL_MAX_WORD ? b.D.size() : SPELL_MAX_WORD;
    std::memcpy(cleaned, b.S.data(), sn);
    cleaned[sn] = '\0';
    std::memcpy(proposed, b.D.data(), dn);
    proposed[dn] = '\0';
    const bool unbalanced =
        b.guil || b.rguil || b.dquote || b.apos || b.close.n || b.angle || b.curly || b.open.n;
    return unbalanced ? 0x20000000 : 0;
}

// Reports through bit 0x40000 of word_flags, which it sets but never clears; the return value is
// always 0.
int spell_check_doubled_punct(CheckerBlock* block) {
    const uint32_t* cls = block->context->state->class_table;
    const int lang = block->language;
    auto counted = [&](unsigned char c) { return word_punct(cls[c]) || (lang == 8 && (c == '!' || c == '?')); };
    auto is_mark = [](unsigned char c) { return c && std::strchr("!,.:;?", c) != nullptr; };
    int m = -1, k = 0;
    bool flag = false;
    auto step = [&](unsigned char c) {
        if (is_mark(c) && counted(c)) {
            // This test must come before the reset of k. It catches a run of exactly two followed
            // by a different mark, while a run of three, such as an ellipsis, passes.
            if (c != m && k == 2) flag = true;
            if (c != m) m = c, k = 0;
            ++k;
        } else {
            m = -1;
            k = 0;
        }
    };
    const char* R = block->text_after;
    const char* L = block->text_before;
    const char* W = block->word;
    const int wn = block->word_length;
    const int rn = static_cast<int>(std::strlen(R));
    // Scanning towards the word leaves k holding the length of the run that touches it. A pair cut
    // off from the word by a space has been reset by then.
    for (int i = rn - 1; i >= 0 && !flag; --i) step(uc(R[i]));
    // If the word itself ends in the same mark, the run is really longer than two and is not
    // flagged: "x," followed by ",," makes three.
    if (!flag && k == 2 && (wn <= 0 || W[wn - 1] != R[0])) flag = true;
    if (!flag) {
        m = -1;
        k = 0;
        const int ln = static_cast<int>(std::strlen(L));
        // The text before is scanned forwards, again towards the word, so the closing test mirrors
        // the one above with the word's first character.
        for (int i = 0; i < ln && !flag; ++i) step(uc(L[i]));
        if (!flag && k == 2 && ln > 0 && (wn <= 0 || L[ln - 1] != W[0])) flag = true;
    }
    if (flag) block->word_flags |= 0x40000;
    return 0;
}
