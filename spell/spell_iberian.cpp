// spell_iberian.cpp - Spanish and Portuguese verbs with attached pronouns.
//
// Spanish joins object pronouns to the verb ("dámelo") and the joined word
// needs the acute accent where the stress falls; Portuguese joins them with
// a hyphen and rewrites the verb's ending ("amá-lo" for amar + o,
// "fá-lo" for fazer + o).  The rules run after the affix split of the
// Romance morphology: they answer 10 (accepted), 11 (not accepted), 2 (the
// right form is the first string of the result list) or 3 (a form error);
// 888 and 889 are internal (no analysis).  Every stem change works on a
// bounded copy: a stem that would outgrow a word is not accepted.
#include <cstring>

#include "spell/spell_engine.h"

namespace {

// Checks verb-plus-pronoun words after the affix split and, where the spelling is wrong, builds
// the right form into the word record's suggestion list. The record's affix part must already hold
// the suffix text, its class and the form masks, because both languages read them from there. The
// Spanish entries settle which stem is meant and note in a scratch record how it differs from the
// typed one; the accent routines then accept or respell it. The Portuguese entries branch on the
// suffix class and may also replace the suffix in the shared record. Letters are single bytes, so
// accents change in place.
inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

constexpr unsigned char kAacute = 0xE1, kEacute = 0xE9, kIacute = 0xED, kOacute = 0xF3, kUacute = 0xFA;
constexpr unsigned char kEcirc = 0xEA, kOcirc = 0xF4, kUuml = 0xFC;

struct Stem {
    char s[SPELL_WORD_BUF];
    int n;
};

// Callers measure with strnlen up to SPELL_MAX_WORD + 1, so an overlong stem arrives one past the
// limit and is refused instead of being cut short.
bool set(Stem* st, const char* text, int n) {
    if (n < 0 || n > SPELL_MAX_WORD) return false;
    std::memcpy(st->s, text, static_cast<size_t>(n));
    st->s[n] = '\0';
    st->n = n;
    return true;
}

// A tail that does not fit leaves the stem unchanged. The extra byte copied is the tail's
// terminator.
bool append(Stem* st, const char* tail) {
    int t = static_cast<int>(std::strlen(tail));
    if (st->n + t > SPELL_MAX_WORD) return false;
    std::memcpy(st->s + st->n, tail, static_cast<size_t>(t) + 1);
    st->n += t;
    return true;
}

void drop(Stem* st, int k = 1) {
    st->n = st->n > k ? st->n - k : 0;
    st->s[st->n] = '\0';
}

bool ends(const Stem& st, const char* tail) {
    int t = static_cast<int>(std::strlen(tail));
    return t <= st.n && std::memcmp(st.s + st.n - t, tail, static_cast<size_t>(t)) == 0;
}

// Counts from the end: 0 is the last letter. Past the start it gives 0, which equals no letter, so
// the ending tests below need no length checks.
unsigned char at(const Stem& st, int from_end) { return from_end < st.n ? uc(st.s[st.n - 1 - from_end]) : 0; }
void put_last(Stem* st, unsigned char c) {
    if (st->n) st->s[st->n - 1] = static_cast<char>(c);
}

bool found(CheckerBlock* b, const Stem& st) { return st.n > 0 && spell_lookup_word(st.s, st.n, b) == 10; }

// Asked about the letter before an i. After one of these the i takes an accent once the r is gone
// (atrair gives atraí-lo), while partir gives a plain parti-lo.
bool pt_vowel(unsigned char c) { return c == 'a' || c == 'e' || c == 'o' || c == 'u' || c == kUuml; }

bool suffix_is(const AffixRecord* a, const char* t) { return std::strcmp(a->suffix_text, t) == 0; }

// The result list: the stem followed by the suffix text.
int add_form(const char* stem, int n, const char* suffix, CheckerBlock* b, bool first) {
    // At most 14 bytes of the suffix are used, and a form that would outgrow a word gives 11
    // before the list is touched. With first false the form goes behind those already listed, so
    // the order of the calls is the order of the suggestions.
    WordRecord* wr = b->context->record;
    char text[SPELL_WORD_BUF];
    int t = static_cast<int>(strnlen(suffix, 14));
    if (n + t > SPELL_MAX_WORD) return 11;
    std::memcpy(text, stem, static_cast<size_t>(n));
    std::memcpy(text + n, suffix, static_cast<size_t>(t));
    text[n + t] = '\0';
    if (first) spell_list_reset(wr);
    spell_list_append(text, n + t, wr, 0);
    b->alt_count = wr->alt_count;
    b->alt_used = wr->alt_used;
    b->context->ctx_flags |= 4;
    return 2;
}

unsigned char with_acute(unsigned char c) {
    switch (c) {
        case 'a': return kAacute;
        case 'e': return kEacute;
        case 'i': return kIacute;
        case 'o': return kOacute;
        case 'u': return kUacute;
        default: return c;
    }
}

unsigned char without_acute(unsigned char c) {
    switch (c) {
        case kAacute: return 'a';
        case kEacute: return 'e';
        case kIacute: return 'i';
        case kOacute: return 'o';
        case kUacute: return 'u';
        default: return c;
    }
}

}  // namespace

// ---- Spanish ---------------------------------------------------------------------

int spell_morph_accent_gate(const char* word, CheckerBlock* block, int verdict) {
    // Two acutes, or an accent of another kind, confirm a verdict of 11; with a different verdict
    // the answer is 0 and the finding stays behind as a flag. A word like dámeló counts two acutes
    // and sets 0x8. That flag is read back from the record, so one set earlier counts as well.
    WordRecord* wr = block->context->record;
    const uint32_t* cls = block->context->state->class_table;
    int acutes = 0;
    bool other = false;
    for (int i = 0; word[i] && i < SPELL_MAX_WORD; ++i) {
        uint32_t c = cls[uc(word[i])];
        if (c & SPC_ACUTE) {
            ++acutes;
        } else if (c & (SPC_DIAERESIS | SPC_GRAVE | SPC_CIRCUMFLEX)) {
            wr->rec_flags |= 0x4;
            other = true;
        }
    }
    if (acutes >= 2) wr->rec_flags |= 0x8;
    return ((other || (wr->rec_flags & 0x8)) && verdict == 11) ? 11 : 0;
}

// Answers 1 for a word in capitals, for a capital first letter when a is 0, and for a run of three
// or more capitals that ends before index a with no capital after it. ABCdef has a run of 3: a = 4
// gives 1, a = 2 gives 0. An empty word counts as capitals throughout.
int spell_capital_run(const CheckerBlock* block, int a) {
    const uint32_t* cls = block->context->state->class_table;
    const int n = block->word_length;
    int i = 0;
    while (i < n && (cls[uc(block->word[i])] & SPC_UPPER)) ++i;
    if (i == n) return 1;
    if (i == 1 && a == 0) return 1;
    if (i >= 3 && i <= a) {
        for (int k = i; k < n; ++k)
            if (cls[uc(block->word[k])] & SPC_UPPER) return 0;
        return 1;
    }
    return 0;
}

// Flips one accent at a time and keeps up to four results that the lexicon knows: dame is tried as
// dáme and damé. The unflipped stem is not tried here, so callers look it up themselves.
int spell_accent_variants(const char* stem, int n, CheckerBlock* block) {
    WordRecord* wr = block->context->record;
    if (n <= 0 || n > SPELL_MAX_WORD) return 0;
    char found_text[4][SPELL_WORD_BUF];
    int count = 0;
    for (int i = 0; i < n && count < 4; ++i) {
        unsigned char c = uc(stem[i]);
        unsigned char v = with_acute(c) != c ? with_acute(c) : without_acute(c);
        if (v == c) continue;
        Stem s;
        set(&s, stem, n);
        s.s[i] = static_cast<char>(v);
        if (found(block, s)) std::memcpy(found_text[count++], s.s, static_cast<size_t>(n) + 1);
    }
    // The list is rewritten after the last lookup, and is left empty when nothing was found. A
    // flip swaps one byte for another, so n is the length of every variant.
    spell_list_reset(wr);
    for (int i = 0; i < count; ++i) spell_list_append(found_text[i], n, wr, 0);
    block->alt_count = wr->alt_count;
    block->alt_used = wr->alt_used;
    return count;
}

// Judges the accent by its position, not just its presence. With rebuild set the stem is cut from
// the word as typed, since the stem passed in is then a lexicon spelling with different accents.
int spell_move_enclitic_accent(const char* stem, const SpellCliticScratch* flags, const char* word,
                               CheckerBlock* block) {
    WordRecord* wr = block->context->record;
    AffixRecord* a = &wr->affix;
    const uint32_t* cls = block->context->state->class_table;
    Stem S;
    if (flags->rebuild) {
        // The stem as written: the word without its pronoun.
        const int n = static_cast<int>(strnlen(word, SPELL_MAX_WORD + 1));
        const int t = static_cast<int>(strnlen(a->suffix_text, sizeof a->suffix_text));
        if (t > n || !set(&S, word, n - t)) return 11;
        // The typed word lacks the s that the lexicon stem has. Putting it back lets class_low
        // count from the same end.
        if (flags->add_s && !append(&S, "s")) return 11;
    } else if (!set(&S, stem, static_cast<int>(strnlen(stem, SPELL_MAX_WORD + 1)))) {
        return 11;
    }
    if (S.n == 0) return 11;
    // class_low counts from the end of the stem: vamos with 4 gives 5 - 4 = 1, the a. A count as
    // long as the stem or longer gives the first letter; a count of 0 gives S.n, which is no
    // letter and is caught by the tests on pos.
    const int pos = a->class_low < S.n ? S.n - a->class_low : 0;
    const bool accented = pos < S.n && (cls[uc(S.s[pos])] & SPC_ACUTE);
    if (accented) {
        if (!flags->drop_last) return 10;
        add_form(S.s, S.n - 1, a->suffix_text, block, true);
        // With add_s the typed word had already left the s out, so it is right as it stands.
        // Otherwise the s was typed, and 0x1000 reports that it was cut.
        if (flags->add_s) return 10;
        block->word_flags |= 0x1000;
    } else {
        // The stress vowel takes the accent; every other acute goes.
        for (int i = 0; i < S.n; ++i)
            if (i != pos) S.s[i] = static_cast<char>(without_acute(uc(S.s[i])));
        if (pos < S.n) S.s[pos] = static_cast<char>(with_acute(uc(S.s[pos])));
        // Continuing the example, vamos is now vámos; with drop_last the length becomes 4 and vámo
        // + nos gives vámonos.
        int n = S.n;
        if (flags->drop_last) {
            --n;
            if (!flags->add_s) block->word_flags |= 0x1000;
        }
        add_form(S.s, n, a->suffix_text, block, true);
        block->word_flags |= 4;
    }
    block->context->ctx_flags |= 4;
    return 2;
}

int spell_enclitic_accent(const char* stem, int slot_flags, SpellCliticScratch* scratch, CheckerBlock* block) {
    WordRecord* wr = block->context->record;
    AffixRecord* a = &wr->affix;
    const uint32_t* cls = block->context->state->class_table;
    Stem S;
    if (!set(&S, stem, static_cast<int>(strnlen(stem, SPELL_MAX_WORD + 1)))) return 11;
    const int m = S.n;
    const int pos = a->class_low < m ? m - a->class_low : 0;
    // Capitals may go without the accent. With caps set, the branches below accept a stem for
    // which an accent would otherwise be asked, or build the form without adding one.
    const bool caps = ((block->variant & 0x40) && wr->word_case == SPELL_CASE_UPPER) ||
                      (wr->word_case != SPELL_CASE_LOWER && spell_capital_run(block, pos));
    // The suffix text is emptied on this path, which is why a caller that tries several stems has
    // to restore it from its own copy.
    if (a->form_mask_b == 0) {
        wr->rec_flags &= static_cast<uint16_t>(~0x80u);
        for (uint16_t& mark : a->clitic_marks) mark &= static_cast<uint16_t>(~0x200u);
        a->suffix_text[0] = '\0';
        return 11;
    }
    bool acute = false;
    for (int i = 0; i < m; ++i) acute |= (cls[uc(S.s[i])] & SPC_ACUTE) != 0;
    if (acute) {
        if (scratch->drop_last) {
            if (!scratch->add_s) block->word_flags |= 0x1000;
            return add_form(S.s, m - 1, a->suffix_text, block, true);
        }
        // Without rebuild the typed stem is this very stem, accent included, so it is right. With
        // rebuild the accent belongs to the lexicon spelling and the typed word differs from it,
        // so the form is listed unless capitals excuse it.
        if (!scratch->rebuild || caps) return 10;
        block->word_flags |= 4;
        return add_form(S.s, m, a->suffix_text, block, true);
    }
    if (scratch->rebuild) {
        if (!(slot_flags & 0x2) || !(a->affix_class & 0x80)) {
            if (scratch->add_s && caps) return 10;
            return spell_move_enclitic_accent(S.s, scratch, block->word, block);
        }
        block->word_flags |= 4;
        return add_form(S.s, m, a->suffix_text, block, true);
    }
    // Slot bit 0x2 with affix class 0x80 accepts the plain stem before the accent step is reached.
    if ((slot_flags & 0x2) && ((a->affix_class & 0x80) || (!scratch->drop_last && caps))) return 10;
    if (!caps && pos < m) S.s[pos] = static_cast<char>(with_acute(uc(S.s[pos])));
    if (!caps) block->word_flags |= 4;
    if (scratch->drop_last) {
        if (!scratch->add_s) block->word_flags |= 0x1000;
        // The last letter goes after the accent is placed, because class_low was counted on the
        // full stem.
        return add_form(S.s, m - 1, a->suffix_text, block, true);
    }
    if (caps) return 10;
    return add_form(S.s, m, a->suffix_text, block, true);
}

// For a stem the lexicon holds as typed, so rebuild and add_s stay 0. Slot bit 0x1 asks for a
// final s to go before the pronoun, as in vamos + nos, vámonos.
int spell_es_stem_found(const char* stem, int slot_flags, CheckerBlock* block) {
    SpellCliticScratch sc{};
    int n = static_cast<int>(strnlen(stem, SPELL_MAX_WORD));
    if ((slot_flags & 0x1) && n > 0 && stem[n - 1] == 's') sc.drop_last = 1;
    return spell_enclitic_accent(stem, slot_flags, &sc, block);
}

// Looks for the intended stem in two rounds: with one accent changed, then, for slot bit 0x1, with
// an s added and if needed an accent changed. 889 says that neither round gave an analysis.
int spell_es_stem_missing(const char* stem, int slot_flags, CheckerBlock* block) {
    WordRecord* wr = block->context->record;
    AffixRecord* a = &wr->affix;
    SpellCliticScratch sc{};
    Stem S;
    if (!set(&S, stem, static_cast<int>(strnlen(stem, SPELL_MAX_WORD + 1)))) return 889;
    int count = spell_accent_variants(S.s, S.n, block);
    if (count > 0) {
        sc.rebuild = 1;
        const char* first = wr->alt_text + wr->alt_offsets[0];
        size_t fl = std::strlen(first);
        if ((slot_flags & 0x1) && fl && first[fl - 1] == 's') sc.drop_last = 1;
        if (count == 1) {
            Stem v;
            set(&v, first, static_cast<int>(fl));
            return spell_enclitic_accent(v.s, slot_flags, &sc, block);
        }
        // An attempt can empty the suffix text and rewrite the list, so the suffix and the
        // variants are copied out before the loop.
        char kept[sizeof a->suffix_text];
        std::memcpy(kept, a->suffix_text, sizeof kept);
        Stem vars[4];
        int nv = count < 4 ? count : 4;
        for (int i = 0; i < nv; ++i) {
            const char* t = wr->alt_text + wr->alt_offsets[i];
            set(&vars[i], t, static_cast<int>(std::strlen(t)));
        }
        for (int i = 0; i < nv; ++i) {
            // Bits 0 to 3 of a mark are the form mask, bits 4 to 7 the stress position: 0x41 gives
            // mask 1 and class_low 4. The index stops at 2, so a fourth variant shares the third
            // one's mark. The first variant not answered with 11 decides.
            uint16_t mark = a->clitic_marks[i < 3 ? i : 2];
            a->form_mask_b = mark & 0x0F;
            a->class_low = static_cast<uint8_t>((mark >> 4) & 0x0F);
            int r = spell_enclitic_accent(vars[i].s, slot_flags, &sc, block);
            if (r != 11) return r;
            std::memcpy(a->suffix_text, kept, sizeof kept);
        }
        return 889;
    }
    if (!(slot_flags & 0x1)) return 889;
    // vámonos splits into vámo + nos. If the lexicon holds vamos and no form without the s, vámos
    // fails, its variant vamos is found and rebuild is set. When spell_move_enclitic_accent takes
    // over, it rebuilds vámos from the word, finds the accent at 5 - 4 = 1 and answers 10.
    sc.add_s = 1;
    sc.drop_last = 1;
    if (!append(&S, "s")) return 889;
    if (!found(block, S) && spell_accent_variants(S.s, S.n, block) == 0) return 889;
    if (!found(block, S)) {
        sc.rebuild = 1;
        const char* first = wr->alt_text + wr->alt_offsets[0];
        set(&S, first, static_cast<int>(std::strlen(first)));
    }
    return spell_enclitic_accent(S.s, slot_flags, &sc, block);
}

// ---- Portuguese ---------------------------------------------------------------------

void spell_pt_set_suffix(const char* text, CheckerBlock* block) {
    AffixRecord* a = &block->context->record->affix;
    std::memcpy(a->saved_suffix, a->suffix_text, sizeof a->saved_suffix);
    a->saved_suffix_class = a->suffix_class;
    block->word_flags |= 0x80000;
    size_t n = strnlen(text, sizeof a->suffix_text - 1);
    std::memcpy(a->suffix_text, text, n);
    a->suffix_text[n] = '\0';
}

// Does not clear the list, unlike the Spanish calls above, so one word can be given two forms.
int spell_pt_add(const char* stem, const char* suffix, CheckerBlock* block) {
    return add_form(stem, static_cast<int>(strnlen(stem, SPELL_MAX_WORD)), suffix, block, false);
}

namespace {

// Works both ways: ama becomes amá before a pronoun, and amá becomes ama for looking up amar. Bit
// 4 is set in either direction, so a caller that needed the change just for a lookup has to clear
// it.
void toggle_accent(Stem* S, CheckerBlock* b) {
    unsigned char z = at(*S, 0), w = z;
    switch (z) {
        case kAacute: w = 'a'; break;
        case kOcirc: w = 'o'; break;
        case kEcirc: w = 'e'; break;
        case 'a': w = kAacute; break;
        case 'o': w = kOcirc; break;
        case 'e': w = kEcirc; break;
        default: return;
    }
    put_last(S, w);
    b->word_flags |= 4;
}

// After an s nothing else changes: amamos gives amamo. After another letter the vowel now at the
// end may need an accent: amar gives amá, atrair atraí, but partir parti. The que test comes first
// because toggle_accent would give that e a circumflex.
void cut_ending(Stem* S, CheckerBlock* b) {
    if (at(*S, 0) == 's') {
        drop(S);
        return;
    }
    drop(S);
    if (ends(*S, "que")) {
        put_last(S, kEacute);
        b->word_flags |= 4;
    } else if (at(*S, 0) == 'i' && pt_vowel(at(*S, 1))) {
        put_last(S, kIacute);
        b->word_flags |= 4;
    } else {
        toggle_accent(S, b);
    }
}

// Replaces the suffix in the record before building the form. -1 means that no entry matched and
// nothing changed; it is kept apart from 11, which a form too long for a word can give.
int rewrite(const Stem& S, CheckerBlock* b, const char* const* from, const char* const* to, int count) {
    AffixRecord* a = &b->context->record->affix;
    for (int i = 0; i < count; ++i)
        if (suffix_is(a, from[i])) {
            spell_pt_set_suffix(to[i], b);
            return spell_pt_add(S.s, a->suffix_text, b);
        }
    return -1;
}

// The three tables share one order, because rewrite() maps an entry to the one at the same index:
// -lo at 2 becomes -no or -o.
const char* const kL[] = {"-la", "-las", "-lo", "-los"};
const char* const kN[] = {"-na", "-nas", "-no", "-nos"};
const char* const kBare[] = {"-a", "-as", "-o", "-os"};

// comeu-lo becomes comeu-o. With suffix class bit 0x4 and mask bit 0x800 the n row is taken
// instead: amaram-lo becomes amaram-no.
int to_bare(const Stem& S, CheckerBlock* b) {
    AffixRecord* a = &b->context->record->affix;
    const bool nasal = (a->suffix_class & 0x4) && (a->form_mask_b & 0x800);
    int r = rewrite(S, b, kL, nasal ? kN : kBare, 4);
    if (r < 0) {
        b->word_flags |= 2;
        return 3;
    }
    return r;
}

int to_l(const Stem& S, CheckerBlock* b) {
    int r = rewrite(S, b, kBare, kL, 4);
    if (r < 0) {
        b->word_flags |= 2;
        return 3;
    }
    return r;
}

bool suffix_lo_la(const AffixRecord* a) { return suffix_is(a, "-lo") || suffix_is(a, "-la"); }

// The stem ends in f-a-z-e-r, t-r-a-z-e-r or d-i-z-e-r.
bool faz_family(const Stem& S) { return ends(S, "fazer") || ends(S, "trazer") || ends(S, "dizer"); }

}  // namespace

// Works back from a cut stem to its infinitive. After 2 the caller's buffer holds the right stem
// for a suggestion; after 10 it holds the infinitive if the r lookup decided, else the stem as it
// came; 11 leaves it alone. The buffer needs room for a full word, since the result can be longer
// than the stem.
int spell_pt_infinitive(char* stem, CheckerBlock* block) {
    AffixRecord* a = &block->context->record->affix;
    Stem S;
    if (!set(&S, stem, static_cast<int>(strnlen(stem, SPELL_MAX_WORD + 1)))) return 11;
    if (S.n < 1) return 11;
    const bool k4 = a->suffix_class & 0x4, k20 = a->suffix_class & 0x20;
    // Read before S is edited, so the tests below are about the stem as typed, from its last
    // letter z back to v.
    const unsigned char z = at(S, 0), y = at(S, 1), x = at(S, 2), w = at(S, 3), v = at(S, 4);
    const bool qu_e = z == 'e' && x == 'q' && y == 'u';
    bool step6 = false;
    int result = 0;
    if (z == kEcirc) {
        // fazê loses two letters and becomes fa, then fá; trazê gives trá and dizê gives di.
        if (k20 && y == 'z' && ((x == 'a' && (w == 'f' || (w == 'r' && v == 't'))) || (x == 'i' && w == 'd'))) {
            drop(&S, 2);
            if (at(S, 0) == 'a') put_last(&S, kAacute);
            block->word_flags |= 0x2000000;
            result = 2;
        } else {
            put_last(&S, 'e');
            step6 = true;
        }
    } else if (z == kOcirc || z == kAacute || (z == kIacute && pt_vowel(y))) {
        put_last(&S, z == kOcirc ? 'o' : z == kAacute ? 'a' : 'i');
        step6 = true;
    } else if (z == kEacute && x == 'q' && y == 'u') {
        put_last(&S, 'e');
        // With k20 set, qué becomes que + rê = querê; otherwise que goes on to the r lookup.
        if (k20) {
            if (!append(&S, "r\xEA")) return 11;
            block->word_flags |= 0x2000000;
            result = 2;
        } else {
            step6 = true;
        }
    } else if (k4) {
        // Covers verb forms in z. With faz in the lexicon, fa is respelled fá and answered with 2;
        // fi, from fiz, needs no accent and is accepted.
        Stem t = S;
        if (append(&t, "z") && found(block, t)) {
            if (z == 'e' || z == 'o' || z == 'a') {
                put_last(&S, z == 'e' ? kEcirc : z == 'o' ? kOcirc : kAacute);
                result = 2;
            } else {
                return 10;
            }
        } else {
            step6 = true;
        }
    } else {
        step6 = true;
    }
    if (step6) {
        // amá has become ama by now, and amar is looked up. A typed que without accent is
        // respelled qué even when the lookup succeeds.
        Stem t = S;
        if (!append(&t, "r") || !found(block, t)) return 11;
        if (qu_e) {
            put_last(&S, kEacute);
            result = 2;
        } else {
            std::memcpy(stem, t.s, static_cast<size_t>(t.n) + 1);
            return 10;
        }
    }
    std::memcpy(stem, S.s, static_cast<size_t>(S.n) + 1);
    return result;
}

// Branches on the suffix class in T and on h, the high byte of the stem's form mask. In h, 0x1 and
// 0x2 lead to a cut ending, 0x4 and 0x8 to accepting or exchanging the suffix. An answer of 10
// leaves the word as typed.
int spell_pt_pronoun(const char* stem, CheckerBlock* block) {
    AffixRecord* a = &block->context->record->affix;
    Stem S;
    if (!set(&S, stem, static_cast<int>(strnlen(stem, SPELL_MAX_WORD + 1))) || S.n < 1) return 11;
    const int T = a->suffix_class & 0x7F;
    const unsigned h = a->form_mask_b >> 8;
    const unsigned char z = at(S, 0), y = at(S, 1);
    uint32_t& wf = block->word_flags;
    auto add = [&]() { return spell_pt_add(S.s, a->suffix_text, block); };
    switch (T) {
        case 2:
            if (!(h & 0x1)) return 10;
            // The s goes before the pronoun: amamos-nos becomes amamo-nos.
            drop(&S);
            wf |= 0x1000;
            return add();
        case 4:
            if (h & 0x1) {
                if (block->command == 100) return 11;
                drop(&S);
                wf |= 0x1000;
                return add();
            }
            if (!(h & 0x2) && (h & 0x4)) {
                if (z == kIacute || (z == 'i' && pt_vowel(y))) return 10;
                if (z == kAacute || z == kOcirc || z == kEcirc) {
                    // An accented vowel may be what is left of a form in r or z: amá is turned
                    // into ama, then amar and amaz are looked up. If both fail, the suffix is what
                    // gets changed.
                    Stem t = S;
                    put_last(&t, z == kAacute ? 'a' : z == kOcirc ? 'o' : 'e');
                    Stem r = t;
                    if (append(&r, "r") && found(block, r)) return 10;
                    r = t;
                    if (append(&r, "z") && found(block, r)) return 10;
                } else {
                    Stem t = S;
                    if (append(&t, "s") && found(block, t)) return 10;
                }
                return to_bare(S, block);
            }
            if (!(h & 0x2)) {
                int r = rewrite(S, block, kL, kN, 4);
                return r < 0 ? add() : r;
            }
            cut_ending(&S, block);
            wf |= 0x1000;
            return add();
        case 8:
            if (h & 0x4) return 10;
            if (!(h & 0x1) && !(h & 0x2)) {
                if (!(h & 0x8)) return 11;
                int r = rewrite(S, block, kBare, kN, 4);
                return r < 0 ? 11 : r;
            }
            // The ending goes first, then the suffix takes its l: amar-o becomes amá-lo, amamos-o
            // becomes amamo-lo.
            if (!(h & 0x1)) cut_ending(&S, block);
            else drop(&S);
            wf |= 0x1000;
            return to_l(S, block);
        case 16: {
            static const char* const kNa[] = {"-na", "-no", "-nas"};
            static const char* const kA[] = {"-a", "-o", "-as"};
            static const char* const kLa[] = {"-la", "-lo", "-las"};
            if (h & 0x8) return 10;
            if (!(h & 0x1) && !(h & 0x2)) {
                if (!(h & 0x4)) return 10;
                int r = rewrite(S, block, kNa, kA, 3);
                if (r < 0) {
                    wf |= 2;
                    return 3;
                }
                return r;
            }
            cut_ending(&S, block);
            // With bit 4 set, the typed suffix is listed ahead of the l form: amar-na gives
            // amá-na, then amá-la. The order matters, because rewrite() replaces the suffix that
            // add() reads.
            if (wf & 0x4) add();
            wf |= 0x1000;
            int r = rewrite(S, block, kNa, kLa, 3);
            return r < 0 ? 2 : r;
        }
        case 32: {
            if (!(h & 0x2)) {
                const bool v = (block->context->state->class_table[y] & SPC_VOWEL) != 0;
                const char* sx = a->suffix_text;
                const bool lo_la = sx[0] && sx[1] == 'l' && (sx[2] == 'o' || sx[2] == 'a');
                // Without an r the stem must look like an infinitive that has lost it: á, ô, ê or
                // i at the end, or í after a vowel.
                const bool fits = z == kAacute || z == kOcirc || z == kEcirc || z == 'i' || (z == kIacute && v);
                if (!fits || !lo_la) {
                    wf |= 2;
                    return 3;
                }
                const bool was_i = (z == 'i' || z == kIacute) && v;
                if (z == kIacute) put_last(&S, 'i');
                else if (z != 'i') toggle_accent(&S, block);
                Stem t = S;
                if (append(&t, "r") && found(block, t)) {
                    if (was_i) {
                        put_last(&S, kIacute);
                        wf |= 0x1000;
                        return add();
                    }
                    // amá was turned into ama just to look up amar. The word is right as typed, so
                    // the accent mark set by toggle_accent is withdrawn.
                    wf &= ~0x4u;
                    return 10;
                }
                if (was_i) {
                    wf |= 2;
                    return 3;
                }
                return 11;
            }
            if (z != 'r') {
                wf |= 2;
                return 3;
            }
            if (faz_family(S)) {
                // fazer-me becomes far-me, fazer-lo becomes fá-lo and dizer-lo di-lo. The append
                // cannot fail, as the stem has just lost three letters and gains one.
                if (!suffix_lo_la(a)) {
                    drop(&S, 3);
                    append(&S, "r");
                } else {
                    drop(&S, 3);
                    if (at(S, 0) == 'a') put_last(&S, kAacute);
                }
                wf |= 0x2000000;
                return add();
            }
            if (ends(S, "quer")) {
                // "quer-lo" is written "querê-lo", "quer-me" "querer-me".
                if (!append(&S, suffix_lo_la(a) ? "\xEA" : "er")) return 11;
                wf |= 0x2000000;
                return add();
            }
            // amar-me is accepted whole. From here on the r goes: amar-lo becomes amá-lo,
            // atrair-lo atraí-lo and partir-lo parti-lo.
            if (!suffix_lo_la(a)) return 10;
            drop(&S);
            {
                unsigned char yy = at(S, 0);
                if (yy == 'i' && pt_vowel(at(S, 1))) {
                    put_last(&S, kIacute);
                    wf |= 4;
                } else if (yy == 'a' || yy == 'e' || yy == 'o') {
                    toggle_accent(&S, block);
                }
            }
            wf |= 0x1000;
            return add();
        }
        default: return 11;
    }
}

// A cut verb is often no word by itself, so the steps below restore a lost s, r or z and look that
// up. The classes with bits 0x8 and 0x10 are refused at once.
int spell_pt_stem_missing(const char* stem, CheckerBlock* block) {
    AffixRecord* a = &block->context->record->affix;
    Stem S;
    if (!set(&S, stem, static_cast<int>(strnlen(stem, SPELL_MAX_WORD + 1))) || S.n < 1) return 11;
    if (a->suffix_class & 0x18) return 11;
    const int T = a->suffix_class & 0x7F;
    uint32_t& wf = block->word_flags;
    const char* sx = a->suffix_text;
    // The chain stops at the terminator, so -a, which has nothing at index 2, does not count,
    // while -la and -na do.
    const bool lo_or_a = suffix_is(a, "-lo") || (sx[0] && sx[1] && sx[2] == 'a');
    if (T == 2) {
        Stem t = S;
        return append(&t, "s") && found(block, t) && (a->form_mask_b & 0x100) ? 10 : 11;
    }
    if (T == 4) {
        Stem t = S;
        if (append(&t, "s") && found(block, t)) return 10;
        char inf[SPELL_WORD_BUF];
        // spell_pt_infinitive writes into its argument, so it gets a copy and S keeps the typed
        // stem for the z lookup.
        std::memcpy(inf, S.s, static_cast<size_t>(S.n) + 1);
        int r = spell_pt_infinitive(inf, block);
        if (r == 10) return 10;
        if (r == 2) {
            wf |= 4;
            return spell_pt_add(inf, sx, block);
        }
        t = S;
        return append(&t, "z") && found(block, t) ? 10 : 11;
    }
    if (T != 32) return 11;
    if (at(S, 0) == 'r') {
        // far-me, dir-me and trar-me pass here; they are the spellings spell_pt_pronoun lists for
        // fazer, dizer and trazer.
        if (!lo_or_a) return ends(S, "far") || ends(S, "dir") || ends(S, "trar") ? 10 : 11;
        // For far-lo the r becomes z and faz is looked up; then the z goes and fa becomes fá.
        put_last(&S, 'z');
        if (!found(block, S)) return 11;
        drop(&S);
        if (!(ends(S, "fa") || ends(S, "di") || ends(S, "tra"))) {
            wf |= 2;
            return 3;
        }
        if (at(S, 0) == 'a') put_last(&S, kAacute);
        wf |= 0x1004;
        return spell_pt_add(S.s, sx, block);
    }
    const unsigned char z = at(S, 0), y = at(S, 1), x = at(S, 2);
    const bool que = z == kEacute && y == 'u' && x == 'q';
    if (!(z == kAacute || z == kIacute || z == kEcirc || z == kOcirc || z == 'i' || que)) return 11;
    if (lo_or_a) {
        char inf[SPELL_WORD_BUF];
        std::memcpy(inf, S.s, static_cast<size_t>(S.n) + 1);
        int r = spell_pt_infinitive(inf, block);
        if (r == 10) return 10;
        if (r == 2) return spell_pt_add(inf, sx, block);
        Stem t = S;
        return append(&t, "z") && found(block, t) ? 10 : 11;
    }
    if (que) {
        put_last(&S, 'e');
        // For qué-me, que + rer must be in the lexicon, and querer-me is listed.
        if (!append(&S, "rer") || !found(block, S)) return 11;
    } else if ((z == kEcirc && y == 'z' && ((x == 'a' && at(S, 3) == 'f') || (at(S, 3) == 'r' && at(S, 4) == 't'))) ||
               (z == 'i' && y == 'd')) {
        // fazê loses its ê and its z is overwritten with r, so fazê-me becomes far-me.
        drop(&S);
        put_last(&S, 'r');
    } else {
        char inf[SPELL_WORD_BUF];
        std::memcpy(inf, S.s, static_cast<size_t>(S.n) + 1);
        if (spell_pt_infinitive(inf, block) != 10) return 11;
    }
    wf |= 0x2000000;
    return spell_pt_add(S.s, sx, block);
}
