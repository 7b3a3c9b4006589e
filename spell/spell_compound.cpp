// spell_compound.cpp - compounds of the languages whose lexicon has a
// compound-prefix hash (German): candidate first parts through the hash,
// their linking elements, last parts, parts that are compounds themselves,
// the case of a compound, a first part written alone before a hyphen
// ("Ein-"), hyphenated words, digits glued to a word and "SS" for sharp s.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "spell/spell_compound.h"
#include "spell/spell_engine.h"
#include "spell/spell_file.h"

// Helpers the spelling variants share (spell_compound.h).
namespace spell_compound {

bool all_part_only(const WordRecord* wr) {
    if (wr->entry_count <= 0) return false;
    for (int k = 0; k < wr->entry_count && k < SPELL_HOMOGRAPHS; ++k)
        if (!(wr->entry_flags[k] & 0x1)) return false;
    return true;
}

void save_homographs(const WordRecord* wr, Homographs* h) {
    h->count = wr->entry_count;
    h->attr_flags = wr->attr_flags;
    std::memcpy(h->cases, wr->entry_case, sizeof h->cases);
    std::memcpy(h->masks, wr->entry_case_mask, sizeof h->masks);
    std::memcpy(h->flags, wr->entry_flags, sizeof h->flags);
    std::memcpy(h->attrs, wr->entry_attr, sizeof h->attrs);
    std::memcpy(h->b1, wr->entry_b1, sizeof h->b1);
    std::memcpy(h->b2, wr->entry_b2, sizeof h->b2);
    std::memcpy(h->link, wr->entry_link, sizeof h->link);
    std::memcpy(h->packed, wr->entry_packed, sizeof h->packed);
    h->aux = wr->aux_mask;
    h->alt_count = wr->alt_count;
    h->alt_used = wr->alt_used;
}

void restore_homographs(WordRecord* wr, const Homographs* h) {
    wr->entry_count = h->count;
    wr->attr_flags = h->attr_flags;
    std::memcpy(wr->entry_case, h->cases, sizeof h->cases);
    std::memcpy(wr->entry_case_mask, h->masks, sizeof h->masks);
    std::memcpy(wr->entry_flags, h->flags, sizeof h->flags);
    std::memcpy(wr->entry_attr, h->attrs, sizeof h->attrs);
    std::memcpy(wr->entry_b1, h->b1, sizeof h->b1);
    std::memcpy(wr->entry_b2, h->b2, sizeof h->b2);
    std::memcpy(wr->entry_link, h->link, sizeof h->link);
    std::memcpy(wr->entry_packed, h->packed, sizeof h->packed);
    wr->aux_mask = h->aux;
    wr->alt_count = h->alt_count;
    wr->alt_used = h->alt_used;
}

// Looks a trial spelling up without touching the result list or the word
// hash table: true when the lexicon holds it (with `noun`, German, only as
// a word with an initial capital among its first two homographs).  flags,
// when given, gets the entry flags of the homographs found (0 for none).
bool trial_lookup(CheckerBlock* block, const char* text, int n, bool noun, uint16_t* flags) {
    WordRecord* wr = block->context->record;
    Homographs h;
    save_homographs(wr, &h);
    const uint32_t saved_cache = block->cache_size;
    const uint16_t saved_ctx = block->context->ctx_flags;
    block->cache_size = 0;
    char copy[SPELL_WORD_BUF];
    std::memcpy(copy, text, static_cast<size_t>(n));
    copy[n] = '\0';
    const int v = spell_lookup_word(copy, n, block);
    block->cache_size = saved_cache;
    block->context->ctx_flags = saved_ctx;
    bool found = v == 10 && !all_part_only(wr);
    if (flags) {
        *flags = 0;
        for (int k = 0; found && k < wr->entry_count && k < SPELL_HOMOGRAPHS; ++k) *flags |= wr->entry_flags[k];
    }
    if (found && noun && wr->entry_case[0] != SPELL_CASE_INITIAL &&
        (wr->entry_count < 2 || wr->entry_case[1] != SPELL_CASE_INITIAL))
        found = false;
    restore_homographs(wr, &h);
    return found;
}

bool is_vowel(const CheckerBlock* block, unsigned char c) {
    return (block->context->state->class_table[c] & SPC_VOWEL) != 0;
}

// The plain vowel of a small vowel with a diaeresis (0 for another letter),
// and the other way.
unsigned char plain_of_diaeresis(unsigned char c) {
    switch (c) {
        case 0xE4: return 'a';
        case 0xEB: return 'e';
        case 0xEF: return 'i';
        case 0xF6: return 'o';
        case 0xFC: return 'u';
        default: return 0;
    }
}
unsigned char diaeresis_of(unsigned char c) {
    switch (c) {
        case 'a': return 0xE4;
        case 'e': return 0xEB;
        case 'i': return 0xEF;
        case 'o': return 0xF6;
        case 'u': return 0xFC;
        default: return 0;
    }
}

}  // namespace spell_compound

using namespace spell_compound;

namespace {

constexpr int kMaxDepth = 3;   // parts in a row: first, middle ..., last

struct PartFound {
    int verdict = 11;
    uint16_t flags = 0;   // entry flags of the last part
    uint8_t last_case = 0;
    SpellMask last_mask{};
};

bool german(const CheckerBlock* block) { return block->language == 6; }

// The linking text of a link code, or null for a code outside the table.
const char* link_text(const CheckerContext* ctx, int code, int* length) {
    const uint32_t size = ctx->section_size[SEC_LINK];
    const int width = spell_lex_link_width(ctx->state->language);
    if (code < 0 || static_cast<uint32_t>(code + 1) * width > size || !ctx->sections[SEC_LINK]) return nullptr;
    const char* t = reinterpret_cast<const char*>(ctx->sections[SEC_LINK]) + code * width;
    int n = 0;
    while (n < width && t[n]) ++n;
    if (n == width) return nullptr;   // not NUL-terminated inside its entry
    *length = n;
    return t;
}

// Where the second part starts after a first part that ends at `f` and
// its linking element (the link code's text, which must stand there), or
// -1: a code outside the table, a link that does not stand in the word,
// nothing left after it, or a hyphen there ("Haus-tür" is a word group).
int after_link(const CheckerContext* ctx, const CheckerBlock* block, int f, int code, int end) {
    if (f > end) return -1;
    int l = 0;
    const char* link = link_text(ctx, code, &l);
    if (!link) return -1;
    int p = f;
    if (l > 0) {
        if (f + l > end || std::memcmp(block->word + f, link, static_cast<size_t>(l)) != 0) return -1;
        p = f + l;
    }
    if (p > end || block->word[p] == '-') return -1;
    return p;
}

// The link-check byte of a code (1 when the table has none for it).
int link_check_byte(const CheckerContext* ctx, int code) {
    if (code < 0 || static_cast<uint32_t>(code) >= ctx->section_size[SEC_STRINGS] || !ctx->sections[SEC_STRINGS])
        return 1;
    return ctx->sections[SEC_STRINGS][code];
}

// Looks word[start..start+n) up with the word's case class taken from the
// written capitals of that stretch (the whole word's when force_case < 0).
int lookup_part(CheckerBlock* block, int start, int n, int force_case) {
    WordRecord* wr = block->context->record;
    const uint8_t saved_case = wr->word_case;
    const SpellMask saved_mask = wr->word_case_mask;
    if (force_case >= 0) {
        wr->word_case = static_cast<uint8_t>(force_case);
        spell_mask_clear(&wr->word_case_mask);
        if (force_case == SPELL_CASE_INITIAL) spell_mask_set(&wr->word_case_mask, 0);
    }
    char part[SPELL_WORD_BUF];
    int v = 11;
    if (n > 0 && n <= SPELL_MAX_WORD && start >= 0 && start + n <= block->word_length) {
        std::memcpy(part, block->word + start, static_cast<size_t>(n));
        part[n] = '\0';
        v = spell_lookup_word(part, n, block);
    }
    wr->word_case = saved_case;
    wr->word_case_mask = saved_mask;
    return v;
}

// Candidates for a first part starting at from, shortest first.
int find_candidates(CheckerBlock* block, int from, CompoundCandidate* out) {
    CheckerContext* ctx = block->context;
    const LexiconState* st = ctx->state;
    WordRecord* wr = ctx->record;
    const int size = st->prefix_hash_size;
    if (!size || !st->prefix_hash) return 0;
    int min_len = ctx->min_part_len > 0 ? ctx->min_part_len : 1;
    int max_len = ctx->max_part_len > 0 ? ctx->max_part_len : SPELL_MAX_WORD;
    const int rest = block->word_length - from;
    const int limit = rest < max_len ? rest : max_len;
    uint16_t h = 0, x = 0;
    int count = 0;
    for (int i = 0; i < limit && count < SPELL_SPLIT_CANDIDATES; ++i) {
        lex_prefix_hash_step(&h, &x, static_cast<unsigned char>(block->word[from + i]));
        if (i + 1 < min_len) continue;
        if (lex_prefix_probe(st->prefix_hash, static_cast<uint16_t>(size), h, x) < 0) continue;
        if (lookup_part(block, from, i + 1, german(block) ? SPELL_CASE_INITIAL : -1) == 11) continue;
        const int n = wr->entry_count < SPELL_HOMOGRAPHS ? wr->entry_count : SPELL_HOMOGRAPHS;
        for (int k = 0; k < n && count < SPELL_SPLIT_CANDIDATES; ++k) {
            if (!(wr->entry_flags[k] & (0x4 | 0x1000))) continue;
            int link_len = 0;
            // A link code outside the linking table is refused.
            if (!link_text(ctx, wr->entry_link[k], &link_len)) continue;
            CompoundCandidate& c = out[count++];
            c = CompoundCandidate{};
            c.first_len = static_cast<int16_t>(i + 1);
            c.link_code = wr->entry_link[k];
            c.link_check = static_cast<int16_t>(1 - (wr->entry_packed[k] >> 7));
            c.alt_code = static_cast<int16_t>((wr->entry_packed[k] >> 2) & 31);
            c.joint_kind = static_cast<int16_t>(wr->entry_packed[k] & 3);
            c.first_case = wr->entry_case[k];
            c.first_mask = wr->entry_case_mask[k];
            c.first_b1 = wr->entry_b1[k];
            c.first_flags = static_cast<int16_t>(wr->entry_flags[k]);
            c.first_boundaries = wr->aux_mask.w[0];
            if (c.link_check && link_check_byte(ctx, c.link_code) == 0) {
                c.link_check = 0;
                c.link_optional = 1;
            }
        }
    }
    if (count > 0 && wr->entry_count == 0) wr->entry_count = 1;
    return count;
}

PartFound split_from(CheckerBlock* block, int from, int depth);

// word[start..end] as a last part (or a compound of its own).
PartFound last_part(CheckerBlock* block, int start, int end, int depth, uint16_t first_flags) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    PartFound r;
    const int n = end - start + 1;
    if (n < 2) return r;
    int v = lookup_part(block, start, n, -1);
    if (v == 2) {   // a stored replacement is no acceptance here
        wr->entry_count = 0;
        ctx->ctx_flags &= static_cast<uint16_t>(~4u);
        spell_list_reset(wr);
        v = 11;
    }
    if (v == 10) {
        const bool hyphen_before = start > 0 && block->word[start - 1] == '-';
        int chosen = -1;
        bool needs_hyphen = false;
        const int count = wr->entry_count < SPELL_HOMOGRAPHS ? wr->entry_count : SPELL_HOMOGRAPHS;
        for (int k = 0; k < count; ++k) {
            const uint16_t f = wr->entry_flags[k];
            const bool after_first = (f & 0x10) && (first_flags & 0x1000);
            if (f & 0x400) {
                chosen = k;
                needs_hyphen = true;
                if (hyphen_before) break;
            } else if ((f & (0x2 | 0x8)) || after_first) {
                chosen = k;
                needs_hyphen = false;
                if (!hyphen_before) break;
            }
        }
        if (chosen >= 0) {
            r.verdict = needs_hyphen && !hyphen_before ? 2 : 10;
            r.flags = wr->entry_flags[chosen];
            r.last_case = wr->entry_case[chosen];
            r.last_mask = wr->entry_case_mask[chosen];
            return r;
        }
    }
    if (depth + 1 < kMaxDepth) return split_from(block, start, depth + 1);
    return r;
}

// The rest of the word from `from` as first part + link + rest.
PartFound split_from(CheckerBlock* block, int from, int depth) {
    CheckerContext* ctx = block->context;
    CompoundCandidate cands[SPELL_SPLIT_CANDIDATES];
    const int n = find_candidates(block, from, cands);
    const int end = block->word_length - 1;
    for (int i = n - 1; i >= 0; --i) {
        const CompoundCandidate& c = cands[i];
        const int f = from + c.first_len;
        const int p = after_link(ctx, block, f, c.link_code, end);
        if (p < 0) continue;
        PartFound r = last_part(block, p, end, depth, static_cast<uint16_t>(c.first_flags));
        if (r.verdict == 10) return r;
    }
    return PartFound{};
}

// The whole word's case as a compound: German takes it from the last part
// (a noun gives an initial capital), other languages join the parts'.
void set_compound_case(CheckerBlock* block, const PartFound& last) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    CompoundRecord* cr = &ctx->compound;
    SpellMask m{};
    int cls;
    if (german(block)) {
        if (cr->first_case == SPELL_CASE_UPPER && wr->word_case == SPELL_CASE_UPPER) {
            cls = SPELL_CASE_UPPER;
            for (int i = 0; i < block->word_length && i < 64; ++i) spell_mask_set(&m, i);
        } else if ((last.flags & 0x8) || last.last_case == SPELL_CASE_INITIAL) {
            cls = SPELL_CASE_INITIAL;
            spell_mask_set(&m, 0);
        } else {
            cls = SPELL_CASE_LOWER;
        }
    } else {
        cls = spell_join_case(cr->first_case, &cr->first_mask, cr->second_start, last.last_case, &last.last_mask, &m);
    }
    wr->entry_count = 1;
    wr->entry_case[0] = static_cast<uint8_t>(cls);
    wr->entry_case_mask[0] = m;
    wr->entry_flags[0] = last.flags;
    wr->attr_flags = last.flags;
}

// Entry flag 0x20 (two words written apart) on the first homograph, or on
// the second of two or more.
bool two_word_entry(const WordRecord* wr) {
    return wr->entry_count > 0 &&
           ((wr->entry_flags[0] & 0x20) || (wr->entry_count >= 2 && (wr->entry_flags[1] & 0x20)));
}

unsigned char sharp_s_char(int language) {
    char in = static_cast<char>(0xDF), out[2];
    if (spell_convert_text(&in, 1, out, 1, language) != 0) return 0xDF;
    return static_cast<unsigned char>(out[0]);
}

// A first part written alone before a hyphen ("Ein-", "Arbeits-"): 10 when
// the lexicon lets it begin a compound (with its linking element), 3 when
// it is a word that may not, 11 when unknown.
int first_part_alone(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const int n = block->word_length;
    // From the word blocks: the hash table may hold a word without the
    // homographs that are first parts only.
    const uint32_t saved_cache = block->cache_size;
    block->cache_size = 0;
    const int found = lookup_part(block, 0, n, -1);
    block->cache_size = saved_cache;
    bool known = false, capitals = false;
    if (found != 11) {
        known = true;
        for (int k = 0; k < wr->entry_count && k < SPELL_HOMOGRAPHS; ++k)
            if ((wr->entry_flags[k] & (0x4 | 0x1000))) return 10;
        for (int k = 0; k < wr->entry_count && k < SPELL_HOMOGRAPHS; ++k)
            if (wr->entry_case[k] == SPELL_CASE_UPPER && (k == 0 || wr->word_case == SPELL_CASE_UPPER)) capitals = true;
    }
    // The first part with its linking element: "Arbeits-" from "Arbeit" + "s".
    CompoundCandidate cands[SPELL_SPLIT_CANDIDATES];
    const int count = find_candidates(block, 0, cands);
    for (int i = count - 1; i >= 0; --i) {
        int l = 0;
        const char* link = link_text(ctx, cands[i].link_code, &l);
        if (!link || l == 0 || cands[i].first_len + l != n) continue;
        if (std::memcmp(block->word + cands[i].first_len, link, static_cast<size_t>(l)) != 0) continue;
        wr->entry_count = 1;
        wr->entry_case[0] = cands[i].first_case;
        wr->entry_case_mask[0] = cands[i].first_mask;
        ctx->compound.flags |= 0x400;
        return 10;
    }
    // A compound as first part ("Haustür-").
    PartFound r = split_from(block, 0, 0);
    if (r.verdict == 10) {
        set_compound_case(block, r);
        return 10;
    }
    if (!known) return 11;
    // A word that may not begin a compound, unless written as a capital
    // abbreviation ("EU-").
    lookup_part(block, 0, n, -1);
    if (capitals) return 10;
    block->word_flags |= 0x40;
    return 3;
}

// A compound accepted with its first part's linking element that the
// lexicon holds whole with one of the part's linking alternatives
// ("Schweinebraten" stored as "Schweinsbraten"): that form into `built`,
// true.  f is the first part's length, p where the last part starts.
bool linking_alternative(CheckerBlock* block, const CompoundCandidate& c, int f, int p) {
    CheckerContext* ctx = block->context;
    CompoundRecord* cr = &ctx->compound;
    const bool noun = german(block) && !block->hyphen_precedes;
    // An optional linking element (its link-check byte is 0) that the
    // lexicon's whole word leaves out ("Rindsfleisch" held as "Rindfleisch").
    const int rest = block->word_length - p;
    if (p > f && c.link_optional && f + rest <= SPELL_MAX_WORD) {
        char trial[SPELL_WORD_BUF];
        std::memcpy(trial, block->word, static_cast<size_t>(f));
        std::memcpy(trial + f, block->word + p, static_cast<size_t>(rest) + 1);
        if (trial_lookup(block, trial, f + rest, noun)) {
            std::memcpy(cr->built, trial, static_cast<size_t>(f + rest) + 1);
            cr->built_first_end = static_cast<int16_t>(f);
            cr->built_second_start = static_cast<int16_t>(f);
            cr->flags |= 0x100;
            return true;
        }
    }
    const unsigned char* table = ctx->sections[SEC_LINK_ALT];
    const uint32_t size = ctx->section_size[SEC_LINK_ALT];
    if (!table || c.alt_code < 0 || c.alt_code >= 31 || static_cast<uint32_t>(c.alt_code + 1) * 12 > size) return false;
    for (int k = 0; k < 3; ++k) {
        const char* e = reinterpret_cast<const char*>(table) + (c.alt_code * 3 + k) * 4;
        int l = 0;
        while (l < 4 && e[l]) ++l;
        if (l == 0 || l == 4) break;   // the group ends (or the entry has no NUL)
        const int n = f + l + (block->word_length - p);
        if (n > SPELL_MAX_WORD) continue;
        char trial[SPELL_WORD_BUF];
        std::memcpy(trial, block->word, static_cast<size_t>(f));
        std::memcpy(trial + f, e, static_cast<size_t>(l));
        std::memcpy(trial + f + l, block->word + p, static_cast<size_t>(block->word_length - p) + 1);
        if (n == block->word_length && std::memcmp(trial, block->word, static_cast<size_t>(n)) == 0) continue;
        if (!trial_lookup(block, trial, n, noun)) continue;
        std::memcpy(cr->built, trial, static_cast<size_t>(n) + 1);
        cr->built_first_end = static_cast<int16_t>(f + l);
        cr->built_second_start = static_cast<int16_t>(f + l);
        cr->flags |= 0x100;
        return true;
    }
    return false;
}

// A Dutch joint's proposal (cr->built) that the lexicon holds whole with
// one of the first part's linking alternatives in place of its joint (the
// link written, a hyphen put in or taken out): the stored form becomes the
// proposal ("autoöngeluk" held as "autosongeluk").  f is the first part's
// length, l its link's.
bool dutch_proposal_alternative(CheckerBlock* block, const CompoundCandidate& c, int f, int l) {
    CompoundRecord* cr = &block->context->compound;
    const int pn = static_cast<int>(strnlen(cr->built, sizeof cr->built));
    int q = cr->built_second_start;
    if (pn <= 0 || pn > SPELL_MAX_WORD || q < f || q >= pn) return false;
    if (cr->built[q] == '-') ++q;   // the last part follows the proposed hyphen
    char word[SPELL_WORD_BUF], proposal[SPELL_WORD_BUF];
    const int wn = block->word_length;
    std::memcpy(word, block->word, static_cast<size_t>(wn) + 1);
    std::memcpy(proposal, cr->built, static_cast<size_t>(pn) + 1);
    const int16_t first_end = cr->built_first_end, second_start = cr->built_second_start;
    std::memcpy(block->word, proposal, static_cast<size_t>(pn) + 1);
    block->word_length = static_cast<int16_t>(pn);
    CompoundCandidate k = c;
    if (l == 0) k.link_optional = 0;
    const bool found = linking_alternative(block, k, f, q);
    std::memcpy(block->word, word, static_cast<size_t>(wn) + 1);
    block->word_length = static_cast<int16_t>(wn);
    if (found) return true;
    std::memcpy(cr->built, proposal, static_cast<size_t>(pn) + 1);
    cr->built_first_end = first_end;
    cr->built_second_start = second_start;
    return false;
}

// German: a compound whose first or last part the lexicon holds in two
// spellings ("Schifffahrt" and "Schiffahrt"): the compound with the other
// spelling of that part goes to alt_form (list flags 0x10 and 0x40, and 2
// or 4 by the part's form); the verdict stays.  The German lexicon holds
// the reformed spelling, in which the tripled form is the right one, so a
// compound in it is not answered with the old spelling.
void compound_variant(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    CompoundRecord* cr = &ctx->compound;
    WordRecord* wr = ctx->record;
    const int f = cr->first_len, p = cr->second_start, n = block->word_length;
    const uint16_t ff = static_cast<uint16_t>(cr->first_flags), sf = static_cast<uint16_t>(cr->second_flags);
    if (f <= 0 || p < f || p >= n || !((ff | sf) & (0x40 | 0x200))) return;
    char part[SPELL_WORD_BUF], out[SPELL_WORD_BUF];
    std::string rebuilt;
    uint16_t direction_flags = 0;
    bool changed = false;
    auto convert = [&](int from, int len, uint16_t flags) {
        std::memcpy(part, block->word + from, static_cast<size_t>(len));
        part[len] = '\0';
        // Dutch spellings go by the part's own boundary mark.
        const SpellMask saved_bounds = wr->aux_mask;
        if ((block->language == 11 && (flags & (0x40 | 0x200))) || (flags & 0x40)) {
            Homographs h;
            save_homographs(wr, &h);
            const uint32_t saved_cache = block->cache_size;
            block->cache_size = 0;
            lookup_part(block, from, len, -1);
            block->cache_size = saved_cache;
            const SpellMask bounds = wr->aux_mask;
            restore_homographs(wr, &h);
            wr->aux_mask = bounds;
            // A part in the tripled or "kk" form: were its boundaries marked?
            if (flags & 0x40) spell_check_boundary_markers(from + len, &bounds, &wr->marker_bits, from, block);
        }
        const int cv = (flags & (0x40 | 0x200)) ? spell_convert_variant(part, out, (flags & 0x40) ? 1 : 0, len, block) : 11;
        wr->aux_mask = saved_bounds;
        if (cv != 11) {
            rebuilt.append(out);
            direction_flags |= (flags & 0x40) ? 2 : 4;
            changed = true;
        } else {
            rebuilt.append(part);
        }
    };
    convert(0, f, ff);
    rebuilt.append(block->word + f, static_cast<size_t>(p - f));   // the linking element
    convert(p, n - p, sf);
    if (!changed || rebuilt.size() > SPELL_MAX_WORD) return;
    char text[SPELL_WORD_BUF];
    const int tn = static_cast<int>(rebuilt.size());
    std::memcpy(text, rebuilt.c_str(), static_cast<size_t>(tn) + 1);
    SpellMask m = wr->word_case_mask;
    spell_apply_case(text, tn, wr->word_case, &m, 0, ctx->state->class_table);
    std::snprintf(block->alt_form, sizeof block->alt_form, "%s", text);
    block->list_flags |= static_cast<uint16_t>(0x10 | 0x40 | direction_flags);
}


}  // namespace

// A compound whose first or last part is written in the form the lexicon
// marks 0x40 (a tripled letter or "kk": "Schifffahrtsamt"): the compound is
// rebuilt with that part in its other spelling and proposed (2, list flag
// 0x10); a compound with no such part stands (10).
int spell_rebuild_variant(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    CompoundRecord* cr = &ctx->compound;
    WordRecord* wr = ctx->record;
    const bool first_marked = cr->first_flags & 0x40, second_marked = cr->second_flags & 0x40;
    if (!first_marked && !second_marked) return 10;
    // 1. The text rebuilt: a stored proposal (the list's first string, else
    // the compound's own build), or the word as written.
    char src[SPELL_WORD_BUF];
    const bool stored = ctx->ctx_flags & 4;
    if (stored && wr->alt_count > 0) {
        std::snprintf(src, sizeof src, "%s", wr->alt_text + wr->alt_offsets[0]);
        spell_list_reset(wr);
    } else if (stored) {
        std::snprintf(src, sizeof src, "%s", cr->built);
    } else {
        const int wn = block->word_length < 0 ? 0 : std::min<int>(block->word_length, SPELL_MAX_WORD);
        std::memcpy(src, block->word, static_cast<size_t>(wn));
        src[wn] = '\0';
    }
    ctx->ctx_flags |= 8;
    const int n = static_cast<int>(std::strlen(src));
    // 2. Where the parts lie in that text.
    int second, first_end;
    if (stored && cr->second_start) {
        second = cr->built_second_start ? cr->built_second_start : cr->second_start;
        first_end = cr->built_first_end ? cr->built_first_end : cr->first_len;
    } else {
        second = cr->second_start ? cr->second_start : block->word_length;
        first_end = cr->first_len;
    }
    second = std::clamp(second, 0, n);
    const int first_len = std::clamp(cr->first_len ? static_cast<int>(cr->first_len) : second, 0, second);
    first_end = std::clamp(first_end, first_len, second);
    Homographs h;
    save_homographs(wr, &h);
    const SpellMask saved_bounds = wr->aux_mask;
    // A part in the 0x40 form: its boundaries checked for typed markers, then
    // its other spelling (or the part itself when the lexicon has none).
    char out[SPELL_WORD_BUF];
    auto convert = [&](int from, int len) {
        char part[SPELL_WORD_BUF];
        std::memcpy(part, src + from, static_cast<size_t>(len));
        part[len] = '\0';
        // The part's own boundaries come from its lookup (not the cache's
        // answer for the whole word).
        const uint32_t saved_cache = block->cache_size;
        block->cache_size = 0;
        spell_lookup_word(part, len, block);
        block->cache_size = saved_cache;
        const SpellMask bounds = wr->aux_mask;
        restore_homographs(wr, &h);
        wr->aux_mask = bounds;
        spell_check_boundary_markers(from + len, &bounds, &wr->marker_bits, from, block);
        spell_convert_variant(part, out, 1, len, block);
        wr->aux_mask = saved_bounds;
    };
    std::string rebuilt;
    // 3. The first part, and the linking text of one to five characters.
    if (first_marked) {
        convert(0, first_len);
        rebuilt.append(out);
    } else {
        rebuilt.append(src, static_cast<size_t>(first_len));
    }
    if (second - first_end >= 1 && second - first_end <= 5) rebuilt.append(src + first_end, static_cast<size_t>(second - first_end));
    // 4. The second part; its other spelling also goes into alt_form when
    // that holds a form of the compound.
    if (second_marked && n > second) {
        convert(second, n - second);
        rebuilt.append(out);
        if (block->list_flags & 0x40) {
            const int at = second + ((cr->flags & 0x1000) ? 1 : (cr->flags & 0x2000) ? -1 : 0);
            if (at >= 0 && at < static_cast<int>(sizeof block->alt_form) - 1)
                std::snprintf(block->alt_form + at, sizeof block->alt_form - static_cast<size_t>(at), "%s", out);
        }
    } else {
        rebuilt.append(src + second);
    }
    // 5. The rebuilt compound is the proposal.
    block->list_flags |= 0x10;
    restore_homographs(wr, &h);
    wr->alt_count = 0;
    wr->alt_used = 0;
    const int tn = static_cast<int>(std::min<size_t>(rebuilt.size(), SPELL_MAX_WORD));
    char text[SPELL_WORD_BUF];
    std::memcpy(text, rebuilt.data(), static_cast<size_t>(tn));
    text[tn] = '\0';
    SpellMask m = wr->word_case_mask;
    spell_apply_case(text, tn, wr->word_case, &m, 0, ctx->state->class_table);
    spell_list_append(text, tn, wr, 1);
    ctx->ctx_flags |= 4;
    return 2;
}

namespace {

// ---- Dutch: vowels at the joint, diaereses and doubled vowels ----

// Two vowels read as one sound: ai au ei eu ie oe ou ui.
bool vowel_pair_allowed(unsigned char a, unsigned char b) {
    static const char* const kPairs[] = {"ai", "au", "ei", "eu", "ie", "oe", "ou", "ui"};
    for (const char* p : kPairs)
        if (static_cast<unsigned char>(p[0]) == a && static_cast<unsigned char>(p[1]) == b) return true;
    return false;
}

// The vowels a (ending the first part) and b c (beginning the last part)
// meet without being misread: no pair of them is read as one sound and
// they differ ("fotoalbum"); otherwise the joint takes a hyphen
// ("auto-ongeluk", "radio-uitzending").
bool vowels_apart(unsigned char a, unsigned char b, unsigned char c) {
    return !vowel_pair_allowed(a, b) && !vowel_pair_allowed(b, c) && a != b;
}

// word with text put in place of n characters at `at` into cr->built.
void build_edit(CheckerBlock* block, int at, int n, const char* text, int tn) {
    CompoundRecord* cr = &block->context->compound;
    const int len = block->word_length;
    if (len - n + tn > SPELL_MAX_WORD || at < 0 || at + n > len) {
        cr->built[0] = '\0';
        return;
    }
    std::memcpy(cr->built, block->word, static_cast<size_t>(at));
    std::memcpy(cr->built + at, text, static_cast<size_t>(tn));
    std::memcpy(cr->built + at + tn, block->word + at + n, static_cast<size_t>(len - at - n) + 1);
}

// The Dutch joint of a candidate whose last part starts at s (after a
// one-letter linking element, or right after the first part).  Returns 10
// (accepted; `found` the last part), 2 with cr->built set (`alt_only`: the
// built form is the word's other spelling, the word stays right; otherwise
// it is proposed), or -1 when the ordinary analysis decides.
int dutch_joint(CheckerBlock* block, const CompoundCandidate& c, int s, bool strict, PartFound* found,
                bool* alt_only) {
    CompoundRecord* cr = &block->context->compound;
    char* w = block->word;
    const int n = block->word_length;
    const int end = n - 1;
    *alt_only = false;
    if (s < 1 || s > end) return -1;
    const unsigned char a = static_cast<unsigned char>(w[s - 1]);
    if (w[s] == '-') {
        // Written with a hyphen: kept only where vowels meet.
        if (s + 1 > end) return -1;
        PartFound r = last_part(block, s + 1, end, 0, static_cast<uint16_t>(c.first_flags));
        const unsigned char b = static_cast<unsigned char>(w[s + 1]);
        const unsigned char plain = plain_of_diaeresis(b);
        bool dropped = false;
        if (r.verdict != 10 && plain) {
            w[s + 1] = static_cast<char>(plain);
            r = last_part(block, s + 1, end, 0, static_cast<uint16_t>(c.first_flags));
            w[s + 1] = static_cast<char>(b);
            dropped = r.verdict == 10;
        }
        if (r.verdict != 10) return -1;
        *found = r;
        cr->second_start = static_cast<int16_t>(s + 1);
        const char letter = static_cast<char>(dropped ? plain : b);
        if (n > 18 || ((c.first_flags | r.flags) & 0x80) || (is_vowel(block, a) && is_vowel(block, b))) {
            if (!dropped) {
                cr->flags |= 0x200;
                return 10;
            }
            build_edit(block, s + 1, 1, &letter, 1);   // the hyphen stays, the diaeresis goes
        } else {
            build_edit(block, s, 2, &letter, 1);   // no vowels meet: no hyphen ("zeewater")
        }
        cr->built_first_end = static_cast<int16_t>(s);
        cr->built_second_start = static_cast<int16_t>(s);
        return cr->built[0] ? 2 : -1;
    }
    PartFound r = last_part(block, s, end, 0, static_cast<uint16_t>(c.first_flags));
    if (r.verdict == 10) {
        if (!strict && !c.link_check) return -1;
        const unsigned char b = static_cast<unsigned char>(w[s]);
        const unsigned char next = s + 1 <= end ? static_cast<unsigned char>(w[s + 1]) : 0;
        if (!is_vowel(block, a) || !is_vowel(block, b) || vowels_apart(a, b, next)) return -1;
        // Vowels that would be misread: the form with a hyphen is the
        // word's other spelling.
        const char hyphen = '-';
        build_edit(block, s, 0, &hyphen, 1);
        if (!cr->built[0]) return -1;
        *found = r;
        cr->second_start = static_cast<int16_t>(s);
        cr->built_first_end = static_cast<int16_t>(s);
        cr->built_second_start = static_cast<int16_t>(s + 1);
        cr->flags |= 0x8000 | 0x80;
        *alt_only = true;
        return 2;
    }
    // Not a last part as written: a diaeresis at the joint ("autoöngeluk",
    // "fotoälbum") is written as a hyphen, or left out where the vowels
    // are not misread.
    const unsigned char b = static_cast<unsigned char>(w[s]);
    const unsigned char plain = plain_of_diaeresis(b);
    if (!plain || !is_vowel(block, a)) return -1;
    w[s] = static_cast<char>(plain);
    r = last_part(block, s, end, 0, static_cast<uint16_t>(c.first_flags));
    w[s] = static_cast<char>(b);
    if (r.verdict != 10) return -1;
    *found = r;
    cr->second_start = static_cast<int16_t>(s);
    const unsigned char next = s + 1 <= end ? static_cast<unsigned char>(w[s + 1]) : 0;
    const char plain_text[2] = {'-', static_cast<char>(plain)};
    if (vowels_apart(a, plain, next)) build_edit(block, s, 1, plain_text + 1, 1);
    else build_edit(block, s, 1, plain_text, 2);
    cr->built_first_end = static_cast<int16_t>(s);
    cr->built_second_start = static_cast<int16_t>(s);
    return cr->built[0] ? 2 : -1;
}

}  // namespace

int spell_join_case(int case1, const SpellMask* mask1, int split, int case2, const SpellMask* mask2,
                    SpellMask* mask_out) {
    int cls;
    if (case1 == 0 && case2 == 0) cls = 0;
    else if (case1 == 1 && case2 == 0) cls = 1;
    else if (case1 == 2 && case2 == 2) cls = 2;
    else if (case1 == SPELL_CASE_ANY) cls = case2;
    else if (case2 == SPELL_CASE_ANY) cls = case1;
    else cls = 3;
    SpellMask m = *mask1;
    for (int p = split < 0 ? 0 : split; p < 62; ++p) {
        const int from = p - split;
        const bool bit = spell_mask_test(mask2, from);
        if (bit) spell_mask_set(&m, p);
        else m.w[p >> 5] &= ~(0x80000000u >> (p & 31));
    }
    *mask_out = m;
    return cls;
}

int spell_find_split_candidates(CheckerBlock* block) {
    CompoundRecord* cr = &block->context->compound;
    std::memset(cr->candidates, 0, sizeof cr->candidates);
    return find_candidates(block, 0, cr->candidates);
}

int spell_check_part(CheckerBlock* block, int start, int end) {
    CompoundRecord* cr = &block->context->compound;
    PartFound r = last_part(block, start, end, 0, static_cast<uint16_t>(cr->first_flags));
    if (r.verdict != 11) {
        cr->second_start = static_cast<int16_t>(start);
        cr->second_case = r.last_case;
        cr->second_mask = r.last_mask;
        cr->second_flags = static_cast<int16_t>(r.flags);
    }
    return r.verdict;
}

int spell_split_compound(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    CompoundRecord* cr = &ctx->compound;
    const uint32_t saved_cache = block->cache_size;
    block->cache_size = 0;   // parts and prefixes stay out of the word hash table
    const int n = spell_find_split_candidates(block);
    const int end = block->word_length - 1;
    int verdict = 11;
    bool hyphenated = false;
    bool needs_hyphen = false;   // the proposal is the written word with a hyphen
    bool other_spelling = false; // built is the word's other spelling, not a proposal
    PartFound found;
    for (int i = n - 1; i >= 0 && verdict == 11; --i) {
        const CompoundCandidate c = cr->candidates[i];
        const int f = c.first_len;
        int p = after_link(ctx, block, f, c.link_code, end);
        if (block->language == 11) {
            // Dutch: vowels at the joint, right after the first part or
            // after a one-letter linking element (codes 2 and 8).
            int l = 0;
            const char* link = link_text(ctx, c.link_code, &l);
            const bool strict = link && l == 1 && (c.link_code == 2 || c.link_code == 8);
            if (link && (l == 0 || (strict && f < end && block->word[f] == link[0]))) {
                cr->first_len = static_cast<int16_t>(f);
                cr->first_case = c.first_case;
                cr->first_mask = c.first_mask;
                cr->first_flags = c.first_flags;
                PartFound r;
                bool alt_only = false;
                int jv = dutch_joint(block, c, f + l, strict, &r, &alt_only);
                if (jv == 10 || jv == 2) {
                    CompoundCandidate k = c;
                    if (l == 0) k.link_optional = 0;   // no link to leave out
                    if (jv == 2 && !alt_only) {
                        if (!dutch_proposal_alternative(block, c, f, l) && l == 0 && !c.link_check) {
                            // A first part with neither a linking text nor
                            // a link check makes no proposal of its own: the
                            // next candidate is tried, and when it was the
                            // only one the word is unknown here.
                            cr->built[0] = '\0';
                            ctx->ctx_flags &= static_cast<uint16_t>(~4u);
                            if (n == 1) break;
                            continue;
                        }
                    } else if (linking_alternative(block, k, f, cr->second_start)) {
                        // Accepted as written, but held whole with a linking
                        // alternative in place of the joint: that form.
                        jv = 2;
                        alt_only = false;
                    }
                    found = r;
                    cr->second_case = r.last_case;
                    cr->second_mask = r.last_mask;
                    cr->second_flags = static_cast<int16_t>(r.flags);
                    verdict = jv;
                    other_spelling = alt_only;
                    continue;
                }
            }
        }
        // A first part whose linking element must be confirmed by the last
        // part may also meet it without the element.
        int link_len = 0;
        if (p < 0 && c.link_check && link_text(ctx, c.link_code, &link_len) && link_len > 0 && f <= end &&
            block->word[f] != '-')
            p = f;
        if (p < 0) {
            // After its linking element and a hyphen, a last part that is
            // written only after one ("Arbeits-DVD"): the parts' cases join.
            int l = 0;
            const int h = link_text(ctx, c.link_code, &l) ? f + l : -1;
            if (h < 0 || h + 1 > end || block->word[h] != '-' ||
                (l > 0 && std::memcmp(block->word + f, link_text(ctx, c.link_code, &l), static_cast<size_t>(l)) != 0))
                continue;
            PartFound r = last_part(block, h + 1, end, kMaxDepth - 1, static_cast<uint16_t>(c.first_flags));
            // Languages 7, 10 and 13 write a hyphen between two vowels.
            const bool vowels = (block->language == 7 || block->language == 10 || block->language == 13) && h > 0 &&
                                is_vowel(block, static_cast<unsigned char>(block->word[h - 1])) &&
                                is_vowel(block, static_cast<unsigned char>(block->word[h + 1]));
            if (r.verdict != 10 || !((r.flags & 0x400) || vowels)) continue;
            WordRecord* wr = ctx->record;
            cr->first_len = static_cast<int16_t>(f);
            cr->first_case = c.first_case;
            cr->first_mask = c.first_mask;
            cr->first_flags = c.first_flags;
            cr->second_start = static_cast<int16_t>(h + 1);
            cr->second_case = r.last_case;
            cr->second_mask = r.last_mask;
            cr->second_flags = static_cast<int16_t>(r.flags);
            cr->flags |= 0x200;
            SpellMask m{};
            const int cls = spell_join_case(c.first_case, &c.first_mask, h + 1, r.last_case, &r.last_mask, &m);
            block->cache_size = saved_cache;
            wr->entry_count = 1;
            wr->entry_case[0] = static_cast<uint8_t>(cls);
            wr->entry_case_mask[0] = m;
            wr->entry_flags[0] = r.flags;
            wr->attr_flags = r.flags;
            return 10;
        }
        cr->first_len = static_cast<int16_t>(f);
        cr->first_case = c.first_case;
        cr->first_mask = c.first_mask;
        cr->first_flags = c.first_flags;
        found = last_part(block, p, end, 0, static_cast<uint16_t>(c.first_flags));
        if (block->language == 17 && p == f + 1 && block->word[f] == 's') {
            // Language 17: the linking "s" and a last part beginning with
            // "s" share one letter ("rättsak"); written twice, one is
            // proposed away.
            if (found.verdict != 10) {
                PartFound r = last_part(block, f, end, 0, static_cast<uint16_t>(c.first_flags));
                if (r.verdict == 10 && block->word[f] == 's') {
                    found = r;
                    p = f;
                }
            } else if (block->word[p] == 's') {
                cr->first_len = static_cast<int16_t>(f);
                cr->first_case = c.first_case;
                cr->first_mask = c.first_mask;
                cr->first_flags = c.first_flags;
                cr->second_start = static_cast<int16_t>(p);
                cr->second_case = found.last_case;
                cr->second_mask = found.last_mask;
                cr->second_flags = static_cast<int16_t>(found.flags);
                build_edit(block, p, 1, "", 0);
                cr->built_first_end = static_cast<int16_t>(f);
                cr->built_second_start = static_cast<int16_t>(f);
                if (cr->built[0]) verdict = 2;
                continue;
            }
        }
        if (found.verdict == 2) {
            // A last part that is written only after a hyphen (an
            // abbreviation: "Arbeits-DVD"), glued to its first part and its
            // linking element: the hyphenated form is proposed when the part
            // is written in capitals.
            int l = 0;
            link_text(ctx, c.link_code, &l);
            if ((l > 0 || c.link_check) && !spell_mask_test(&block->hyphen_mask, p) &&
                block->word_length + 1 <= SPELL_MAX_WORD) {
                const uint32_t* cls = ctx->state->class_table;
                WordRecord* wr = ctx->record;
                char written[SPELL_WORD_BUF];
                std::memcpy(written, block->word, static_cast<size_t>(block->word_length) + 1);
                spell_apply_case(written, block->word_length, wr->word_case, &wr->word_case_mask, 0, cls);
                SpellMask m{};
                if (spell_case_class(written, p, end, &m, cls) == SPELL_CASE_UPPER) {
                    std::memcpy(cr->built, written, static_cast<size_t>(p));
                    cr->built[p] = '-';
                    std::memcpy(cr->built + p + 1, written + p, static_cast<size_t>(block->word_length - p) + 1);
                    cr->first_len = static_cast<int16_t>(f);
                    cr->second_start = static_cast<int16_t>(p + 1);
                    cr->built_first_end = static_cast<int16_t>(p);
                    cr->built_second_start = static_cast<int16_t>(p + 1);
                    verdict = 2;
                    needs_hyphen = true;
                    break;
                }
            }
            found.verdict = 11;
        }
        if (found.verdict == 10) {
            verdict = 10;
            cr->second_start = static_cast<int16_t>(p);
            cr->second_case = found.last_case;
            cr->second_mask = found.last_mask;
            cr->second_flags = static_cast<int16_t>(found.flags);
            cr->flags |= 0x200;
            // The lexicon holds the compound whole with another linking
            // element: that form is proposed.
            if (linking_alternative(block, c, f, p)) verdict = 2;
            // Three equal vowels at the joint ("Seeelefant") take a hyphen:
            // the hyphenated form is proposed ("See-Elefant").
            if (verdict == 10 && c.joint_kind == 2 && p == f && f >= 2 && block->word[f] == block->word[f - 1] &&
                block->word_length + 1 <= SPELL_MAX_WORD) {
                char* b = cr->built;
                std::memcpy(b, block->word, static_cast<size_t>(f));
                b[f] = '-';
                std::memcpy(b + f + 1, block->word + f, static_cast<size_t>(block->word_length - f) + 1);
                cr->built_first_end = static_cast<int16_t>(f);
                cr->built_second_start = static_cast<int16_t>(f + 1);
                cr->flags |= 0x80;
                verdict = 2;
                hyphenated = true;
            }
        }
    }
    // A shared consonant left out at the joint ("Schiffahrt"): the last
    // part takes the first part's last letter, and the form with all three
    // letters is proposed.
    for (int i = n - 1; i >= 0 && verdict == 11; --i) {
        const CompoundCandidate c = cr->candidates[i];
        const int f = c.first_len;
        int l = 0;
        if (c.joint_kind != 1 || f < 2 || f > end || !link_text(ctx, c.link_code, &l)) continue;
        // The rule is the link check's: a first part whose joint the
        // lexicon leaves unchecked keeps its letters.
        if (!c.link_check) continue;
        // German in the spelling of variant 64: a first part ending in "s"
        // shares no letter with the part after it.
        if (block->language == 6 && block->variants == 64 && block->word[f - 1] == 's') continue;
        if (block->word[f - 1] != block->word[f - 2] || block->word[f] == block->word[f - 1]) continue;
        if (block->word_length + 1 > SPELL_MAX_WORD) continue;
        found = last_part(block, f - 1, end, 0, static_cast<uint16_t>(c.first_flags));
        if (found.verdict != 10) continue;
        cr->first_len = static_cast<int16_t>(f);
        cr->first_case = c.first_case;
        cr->first_mask = c.first_mask;
        cr->first_flags = c.first_flags;
        cr->second_start = static_cast<int16_t>(f);
        cr->second_flags = static_cast<int16_t>(found.flags);
        cr->flags |= 0x1000 | 0x8000;
        char* b = cr->built;
        std::memcpy(b, block->word, static_cast<size_t>(f));
        std::memcpy(b + f, block->word + f - 1, static_cast<size_t>(block->word_length - f + 1));
        b[block->word_length + 1] = '\0';
        cr->built_first_end = static_cast<int16_t>(f);
        cr->built_second_start = static_cast<int16_t>(f);
        verdict = 2;
    }
    block->cache_size = saved_cache;
    if (needs_hyphen) {
        WordRecord* wr = ctx->record;
        spell_list_append(cr->built, static_cast<int>(std::strlen(cr->built)), wr, 1);
        ctx->ctx_flags |= 4;
        block->word_flags |= 0x200;
        wr->entry_count = 0;
    } else if (verdict == 10) {
        set_compound_case(block, found);
    } else if (verdict == 2 && other_spelling) {
        // Accepted; the form with the hyphen is its other spelling.
        set_compound_case(block, found);
        WordRecord* wr = ctx->record;
        const int bn = static_cast<int>(std::strlen(cr->built));
        char out[SPELL_WORD_BUF];
        std::memcpy(out, cr->built, static_cast<size_t>(bn) + 1);
        SpellMask m{};
        if (wr->word_case == SPELL_CASE_INITIAL) spell_mask_set(&m, 0);
        spell_apply_case(out, bn, wr->word_case == SPELL_CASE_MIXED ? static_cast<int>(SPELL_CASE_LOWER) : wr->word_case, &m, 0,
                         ctx->state->class_table);
        std::snprintf(block->alt_form, sizeof block->alt_form, "%s", out);
        block->list_flags |= 2 | 0x40;
        verdict = 10;
    } else if (verdict == 2) {
        set_compound_case(block, found);
        WordRecord* wr = ctx->record;
        // The proposal's own capitals: a noun after the inserted hyphen
        // keeps its capital.  They are the proposal's, not the written
        // word's: the homograph keeps the compound's case.
        int proposal_case = wr->entry_case[0];
        SpellMask proposal_mask = wr->entry_case_mask[0];
        if (hyphenated && (found.last_case >= SPELL_CASE_INITIAL || wr->entry_case[0] >= SPELL_CASE_INITIAL)) {
            spell_mask_set(&proposal_mask, 0);
            spell_mask_set(&proposal_mask, cr->built_second_start);
            proposal_case = SPELL_CASE_MIXED;
        }
        const int bn = static_cast<int>(std::strlen(cr->built));
        char out[SPELL_WORD_BUF];
        std::memcpy(out, cr->built, static_cast<size_t>(bn) + 1);
        // The proposal takes the compound's case, or the word's capitals
        // when they are more.
        const int cls_out = (wr->word_case > proposal_case && wr->word_case != SPELL_CASE_MIXED) ||
                                    wr->word_case == SPELL_CASE_UPPER
                                ? wr->word_case : proposal_case;
        spell_apply_case(out, bn, cls_out, &proposal_mask, 0, ctx->state->class_table);
        spell_list_append(out, bn, wr, 1);
        ctx->ctx_flags |= 4;
        block->word_flags |= 0x200;
        // The hyphenated form is the one replacement: its capitals are
        // settled here, none are put on the word without the hyphen.
        if (hyphenated) wr->entry_count = 0;
    } else {
        ctx->record->entry_count = 0;
    }
    return verdict;
}

int spell_expand_sharp_s(char* text, int* length) {
    const unsigned char ss = sharp_s_char(6);
    int changed = 0;
    for (int i = 0; i < *length; ++i) {
        if (static_cast<unsigned char>(text[i]) != ss || *length >= SPELL_MAX_WORD) continue;
        std::memmove(text + i + 2, text + i + 1, static_cast<size_t>(*length - i - 1) + 1);
        text[i] = 's';
        text[i + 1] = 's';
        ++*length;
        ++i;
        changed = 1;
    }
    return changed;
}

int spell_try_sharp_s(char* word, int length, CheckerBlock* block) {
    WordRecord* wr = block->context->record;
    const unsigned char ss = sharp_s_char(block->language);
    if (wr->word_case != SPELL_CASE_UPPER) return 11;
    char saved[SPELL_WORD_BUF];
    std::memcpy(saved, word, static_cast<size_t>(length) + 1);
    const int16_t saved_len = block->word_length;
    for (int i = 0; i + 1 < length; ++i) {
        if (saved[i] != 's' || saved[i + 1] != 's') continue;
        // One pair at a time: "ss" at i becomes the sharp s.
        std::memcpy(word, saved, static_cast<size_t>(i));
        word[i] = static_cast<char>(ss);
        std::memcpy(word + i + 1, saved + i + 2, static_cast<size_t>(length - i - 2) + 1);
        block->word_length = static_cast<int16_t>(length - 1);
        int v = lookup_part(block, 0, length - 1, -1);
        bool compound = false;
        if (v == 11 && two_word_entry(wr)) {
            // A two-word entry written with "SS" ("BLOSSNOCH": "BLOSS NOCH").
            v = spell_split_two_words(word, length - 1, block);
            std::memcpy(word, saved, static_cast<size_t>(length) + 1);
            block->word_length = saved_len;
            if (v != 11) {
                wr->rec_flags |= 0x40;
                return v;
            }
            continue;
        }
        if (v == 11 && word == block->word) {
            v = spell_split_compound(block);
            compound = true;
        }
        // In capitals a first part ending in sharp s before a last part
        // beginning with s is written with a hyphen ("FUSS-SOHLE"); a
        // compound's own proposal is written in capitals too.
        char proposal[SPELL_WORD_BUF] = "";
        int pn = 0;
        const int second = block->context->compound.second_start;
        if (compound && v == 10 && second > 0 && second < length - 1 &&
            static_cast<unsigned char>(word[second - 1]) == ss && word[second] == 's' && length + 1 < SPELL_MAX_WORD) {
            std::memcpy(proposal, word, static_cast<size_t>(second));
            proposal[second] = '-';
            std::memcpy(proposal + second + 1, word + second, static_cast<size_t>(length - 1 - second) + 1);
            pn = length;
        } else if (compound && v == 2 && wr->alt_count > 0) {
            std::snprintf(proposal, sizeof proposal, "%s", wr->alt_text + wr->alt_offsets[0]);
            pn = static_cast<int>(std::strlen(proposal));
        }
        std::memcpy(word, saved, static_cast<size_t>(length) + 1);
        block->word_length = saved_len;
        if (v != 11 && pn > 0) {
            spell_expand_sharp_s(proposal, &pn);
            SpellMask all{};
            spell_apply_case(proposal, pn, SPELL_CASE_UPPER, &all, SPELL_CASE_UPPER, block->context->state->class_table);
            spell_list_reset(wr);
            spell_list_append(proposal, pn, wr, 1);
            block->context->ctx_flags |= 4;
            block->word_flags |= 0x200;
            wr->rec_flags |= 0x40;
            wr->entry_count = 0;
            return 2;
        }
        if (v != 11) {
            wr->rec_flags |= 0x40;
            // Written in capitals, the word fits any case its lexicon form has.
            wr->entry_count = 1;
            wr->entry_case[0] = SPELL_CASE_ANY;
            spell_mask_clear(&wr->entry_case_mask[0]);
            return 10;
        }
    }
    return 11;
}

int spell_split_two_words(const char* word, int length, CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const uint32_t* cls = ctx->state->class_table;
    if (!two_word_entry(wr) || length < 2 || length > SPELL_MAX_WORD) {
        spell_mask_clear(&wr->aux_mask);
        return 11;
    }
    int at = -1;   // the blank goes after letter at
    for (int i = 0; i + 1 < length && at < 0; ++i)
        if (spell_mask_test(&wr->aux_mask, i)) at = i;
    const int wc = wr->word_case;
    const bool capital_first = spell_mask_test(&wr->word_case_mask, 0);
    bool made = false;
    if (at >= 0 && length + 1 <= SPELL_MAX_WORD &&
        (wc == SPELL_CASE_LOWER || (wc == SPELL_CASE_MIXED && !capital_first) || wr->entry_count == 1)) {
        char form[SPELL_WORD_BUF];
        int n = length + 1;
        std::memcpy(form, word, static_cast<size_t>(at) + 1);
        form[at + 1] = ' ';
        std::memcpy(form + at + 2, word + at + 1, static_cast<size_t>(length - at - 1));
        form[n] = '\0';
        SpellMask m{};
        if (wc == SPELL_CASE_UPPER) {
            // No capital sharp s: "ss" in capitals.
            spell_expand_sharp_s(form, &n);
            spell_apply_case(form, n, SPELL_CASE_UPPER, &m, SPELL_CASE_UPPER, cls);
        } else if (wc == SPELL_CASE_INITIAL || (wc == SPELL_CASE_MIXED && capital_first)) {
            spell_mask_set(&m, 0);
            spell_apply_case(form, n, SPELL_CASE_INITIAL, &m, 0, cls);
        }
        spell_list_reset(wr);
        spell_list_append(form, n, wr, 1);
        if (wc == SPELL_CASE_MIXED) block->word_flags |= 0x400;
        made = true;
    }
    if (wr->entry_count > 1) {
        if (wc == SPELL_CASE_LOWER || (wc == SPELL_CASE_MIXED && made)) {
            // The homograph with a capital: the word itself with one.
            char capital[SPELL_WORD_BUF];
            std::memcpy(capital, word, static_cast<size_t>(length));
            capital[length] = '\0';
            SpellMask m{};
            spell_mask_set(&m, 0);
            spell_apply_case(capital, length, SPELL_CASE_INITIAL, &m, 0, cls);
            spell_list_append(capital, length, wr, 1);
        } else if (!made) {
            block->list_flags &= static_cast<uint16_t>(~1u);
            wr->attr_flags &= static_cast<uint16_t>(~0x20u);
            spell_mask_clear(&wr->aux_mask);
            return 10;
        }
    }
    spell_mask_clear(&wr->aux_mask);
    if (wr->alt_count == 0) return 11;   // nothing to offer
    block->list_flags |= 1;
    ctx->ctx_flags |= 4;
    block->word_flags |= 0x200;
    wr->entry_count = 0;
    return 2;
}

int spell_try_sharp_s_or_two_words(char* word, int length, CheckerBlock* block) {
    WordRecord* wr = block->context->record;
    Homographs h;
    save_homographs(wr, &h);   // the word's own lookup, for the two-word branch
    if (wr->word_case == SPELL_CASE_UPPER) {
        const int v = spell_try_sharp_s(word, length, block);
        if (v != 11) return v;
        restore_homographs(wr, &h);
    }
    if (two_word_entry(wr)) return spell_split_two_words(word, length, block);
    return 11;
}

int spell_check_number_prefix(const char* word, int length, CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const uint32_t* cls = ctx->state->class_table;
    int d = 0;
    while (d < length && (cls[static_cast<unsigned char>(word[d])] & SPC_DIGIT)) ++d;
    if (d == 0 || d >= length) return 11;
    if (spell_lookup_word(word + d, length - d, block) == 11) return 11;
    int k = -1;
    for (int i = 0; i < wr->entry_count && i < SPELL_HOMOGRAPHS; ++i)
        if (wr->entry_flags[i] & 0x10) {
            k = i;
            break;
        }
    if (k < 0) {
        spell_mask_clear(&wr->aux_mask);
        return 11;
    }
    CompoundRecord* cr = &ctx->compound;
    ctx->ctx_flags |= 8;
    cr->first_len = cr->second_start = static_cast<int16_t>(d);
    cr->second_flags = static_cast<int16_t>(wr->entry_flags[k]);
    if (german(block)) {
        wr->entry_count = 1;
        wr->entry_case[0] = SPELL_CASE_ANY;
        spell_mask_clear(&wr->entry_case_mask[0]);
        return 10;
    }
    // Other compounding languages write a hyphen after the digits.
    if (length + 1 > SPELL_MAX_WORD) return 11;
    char built[SPELL_WORD_BUF];
    std::memcpy(built, word, static_cast<size_t>(d));
    built[d] = '-';
    std::memcpy(built + d + 1, word + d, static_cast<size_t>(length - d));
    built[length + 1] = '\0';
    std::memcpy(cr->built, built, static_cast<size_t>(length) + 2);
    spell_list_append(built, length + 1, wr, 1);
    ctx->ctx_flags |= 4;
    return 2;
}

int spell_check_word_group(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const uint32_t* cls = ctx->state->class_table;
    const int n = block->word_length;
    if (n <= 0 || n > SPELL_MAX_WORD) return 11;
    char whole[SPELL_WORD_BUF];
    std::memcpy(whole, block->word, static_cast<size_t>(n) + 1);
    const uint8_t word_case = wr->word_case;
    const SpellMask word_mask = wr->word_case_mask;
    const uint16_t compound_flags = ctx->compound.flags;
    // The written word with its capitals, for each part's own case.
    char written[SPELL_WORD_BUF];
    std::memcpy(written, whole, static_cast<size_t>(n) + 1);
    spell_apply_case(written, n, word_case, &word_mask, 0, cls);
    int verdict = 10;
    const int L = block->language;
    int start = 0, parts = 0, previous_len = 0;
    bool previous_digits = false;
    uint8_t first_b1 = 0;
    bool replaced = false;
    std::string replacement;   // the parts as written, or their replacements, with the separators
    std::string variant;       // the parts' other spellings (or the parts), with the separators
    bool any_variant = false;
    while (verdict == 10) {
        int stop = start;
        while (stop < n && whole[stop] != '-' && whole[stop] != '/') ++stop;
        const int len = stop - start;
        if (++parts > 6) {
            verdict = 11;
            break;
        }
        // A part that begins with a digit is a number when its other
        // characters are digits too; a period after them ("3.-4.") is
        // written so only in the languages that mark ordinals with it.
        const bool number_period = len > 1 && whole[stop - 1] == '.' &&
                                   (cls[static_cast<unsigned char>(whole[start])] & SPC_DIGIT) &&
                                   (L == 6 || L == 7 || L == 10 || L == 13);
        const int digits_end = number_period ? stop - 1 : stop;
        bool digits = len > 0;
        for (int i = start; i < digits_end; ++i)
            if (!(cls[static_cast<unsigned char>(whole[i])] & SPC_DIGIT)) digits = false;
        const bool initial = (len == 2 && whole[start + 1] == '.') || (len == 1 && stop == n && block->period_follows);
        if (len == 0) {
            // "a--b": an empty part after a part that is not empty.
            if (parts == 1 || previous_len == 0) verdict = 11;
        } else if (initial && (cls[static_cast<unsigned char>(whole[start])] & SPC_LETTER)) {
            if (!(cls[static_cast<unsigned char>(written[start])] & SPC_UPPER)) verdict = 11;
            replacement.append(written + start, static_cast<size_t>(len));
            variant.append(written + start, static_cast<size_t>(len));
        } else if (!digits) {
            std::memcpy(block->word, whole + start, static_cast<size_t>(len));
            block->word[len] = '\0';
            block->word_length = static_cast<int16_t>(len);
            wr->word_case =
                static_cast<uint8_t>(spell_case_class(written, start, stop - 1, &wr->word_case_mask, cls));
            int v = spell_lookup_word(block->word, len, block);
            if (v == 10 && all_part_only(wr)) v = 11;
            // A word that may not follow a number.
            if (v == 10 && previous_digits && (wr->attr_flags & 0x4000)) v = 11;
            if (v == 11 && german(block) && two_word_entry(wr)) v = spell_split_two_words(block->word, len, block);
            if (v == 11 && len >= 4 && ctx->state->prefix_hash_size) v = spell_split_compound(block);
            if (v == 11 && german(block)) v = spell_try_sharp_s(block->word, len, block);
            if (v == 2 && wr->alt_count > 0) {
                // A part with a stored replacement: the group is rebuilt with it.
                replaced = true;
                replacement.append(wr->alt_text + wr->alt_offsets[0]);
                spell_list_reset(wr);
            } else if (v != 10) {
                verdict = 11;
            } else {
                // The part's capitals must be ones the lexicon allows.
                bool fits = false;
                for (int k = 0; k < wr->entry_count && k < SPELL_HOMOGRAPHS && !fits; ++k) {
                    if (wr->entry_case[k] == SPELL_CASE_ANY) fits = true;
                    else if (spell_case_fits(written + start, len, wr->word_case, &wr->word_case_mask,
                                             wr->entry_case[k], &wr->entry_case_mask[k]) == 0)
                        fits = true;
                    // A capital on a lower-case word: the first part may
                    // start a sentence, and German capitalises the parts of
                    // a hyphenated noun ("Nord-Süd", "Ein-Euro-Stück").
                    else if (wr->entry_case[k] == SPELL_CASE_LOWER && wr->word_case == SPELL_CASE_INITIAL &&
                             (start == 0 || german(block)))
                        fits = true;
                }
                // A part the lexicon holds in two spellings: its other one.
                const size_t variant_at = variant.size();
                variant.append(written + start, static_cast<size_t>(len));
                if (wr->entry_count > 0 && (wr->entry_flags[0] & (0x40 | 0x200))) {
                    const uint16_t saved_attrs = wr->attr_flags;
                    wr->attr_flags = wr->entry_flags[0];
                    block->alt_form[0] = '\0';
                    if (spell_try_spelling_variant(block) == 10) {
                        char out[SPELL_WORD_BUF];
                        const int an = static_cast<int>(std::strlen(block->alt_form));
                        std::memcpy(out, block->alt_form, static_cast<size_t>(an) + 1);
                        SpellMask m = wr->word_case_mask;
                        spell_apply_case(out, an, wr->word_case, &m, 0, cls);
                        variant.resize(variant_at);
                        variant.append(out);
                        any_variant = true;
                    }
                    block->alt_form[0] = '\0';
                    wr->attr_flags = saved_attrs;
                }
                if (fits) {
                    replacement.append(written + start, static_cast<size_t>(len));
                } else if (wr->entry_count > 0) {
                    // Offered with the capitals of its first homograph.
                    char out[SPELL_WORD_BUF];
                    std::memcpy(out, block->word, static_cast<size_t>(len) + 1);
                    spell_apply_case(out, len, wr->entry_case[0], &wr->entry_case_mask[0], 0, cls);
                    replacement.append(out);
                    replaced = true;
                } else {
                    verdict = 11;
                }
            }
        } else {
            replacement.append(written + start, static_cast<size_t>(len));
            variant.append(written + start, static_cast<size_t>(len));
            // English: a number said with a vowel first takes "an" ("an
            // 8-fold", "an 11-year", "an 18-hole"); one of three digits or
            // more may be said either way ("a hundred", "one hundred"), so
            // it takes either article.
            if (parts == 1 && block->language == 16 && len > 0) {
                const std::string_view d(whole + start, static_cast<size_t>(len));
                if (len >= 3 && (cls[static_cast<unsigned char>(d[2])] & SPC_DIGIT))
                    first_b1 = 2;
                else if (d[0] == '8' || d.substr(0, 2) == "11" || d.substr(0, 2) == "18")
                    first_b1 = 1;
            }
        }
        if (parts == 1 && !digits && len > 0 && wr->entry_count > 0) first_b1 = wr->entry_b1[0];
        // A word that has taken a flag against every part fails them all.
        if (block->word_flags & 0x10) verdict = 11;
        if (stop < n) replacement.push_back(whole[stop]);
        if (stop < n) variant.push_back(whole[stop]);
        previous_len = len;
        previous_digits = digits;
        if (stop >= n) break;
        start = stop + 1;
        if (start >= n) break;   // "Haus-": nothing after the last separator
    }
    std::memcpy(block->word, whole, static_cast<size_t>(n) + 1);
    block->word_length = static_cast<int16_t>(n);
    wr->word_case = word_case;
    wr->word_case_mask = word_mask;
    ctx->compound.flags = compound_flags;   // the parts' analyses say nothing of the whole
    if (verdict == 10 && any_variant && variant.size() <= SPELL_MAX_WORD) {
        std::snprintf(block->alt_form, sizeof block->alt_form, "%s", variant.c_str());
        block->list_flags |= 0x40;
    }
    if (verdict == 10 && replaced && replacement.size() <= SPELL_MAX_WORD) {
        spell_list_reset(wr);
        spell_list_append(replacement.c_str(), static_cast<int>(replacement.size()), wr, 1);
        ctx->ctx_flags |= 4;
        block->list_flags |= 0x100;
        wr->entry_count = 0;
        return 2;
    }
    if (replaced) verdict = 11;
    if (verdict == 10) {
        // Accepted as written.
        wr->entry_count = 1;
        wr->entry_case[0] = word_case;
        wr->entry_case_mask[0] = word_mask;
        wr->attr_flags = 0;
        wr->entry_flags[0] = 0;
        wr->entry_b1[0] = first_b1;   // the article goes by the first part
        block->list_flags |= 0x100;
    } else {
        wr->entry_count = 0;
    }
    return verdict;
}

namespace {

// Dutch stress accents in a compound ("fotoálbum"): the compound of the
// plain vowels is proposed (2), else 11.
int dutch_plain_vowels(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    const int n = block->word_length;
    char saved[SPELL_WORD_BUF], plain[SPELL_WORD_BUF];
    std::memcpy(saved, block->word, static_cast<size_t>(n) + 1);
    wr->rec_flags &= static_cast<uint16_t>(~0x10u);
    spell_base_letters(block->word, 3, block);
    if (!(wr->rec_flags & 0x10)) {
        std::memcpy(block->word, saved, static_cast<size_t>(n) + 1);
        return 11;
    }
    std::memcpy(plain, block->word, static_cast<size_t>(n) + 1);
    spell_list_reset(wr);
    const int v = spell_split_compound(block);
    std::memcpy(block->word, saved, static_cast<size_t>(n) + 1);
    block->word_length = static_cast<int16_t>(n);
    if (v == 11) {
        wr->rec_flags &= static_cast<uint16_t>(~0x10u);
        return 11;
    }
    if (v == 10) {
        // Written with the word's capitals.
        spell_apply_case(plain, n, wr->word_case, &wr->word_case_mask, 0, ctx->state->class_table);
        spell_list_reset(wr);
        spell_list_append(plain, n, wr, 1);
        block->alt_form[0] = '\0';
        block->list_flags &= static_cast<uint16_t>(~0x42u);
    }
    ctx->ctx_flags |= 4 | 8;
    wr->rec_flags |= 2;
    block->word_flags |= 0x200;
    wr->entry_count = 0;
    return 2;
}

}  // namespace

int spell_verify_compound_language(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    std::memset(&ctx->compound, 0, sizeof ctx->compound);
    block->alt_form[0] = '\0';
    spell_mask_clear(&block->alt_boundaries);
    wr->alt_max = SPELL_ALT_MAX;
    if (block->hyphen_follows) {
        int v = first_part_alone(block);
        if (v != 11) ctx->ctx_flags |= 8;
        return v;
    }
    int v = lookup_part(block, 0, block->word_length, german(block) && block->hyphen_precedes ? 1 : -1);
    if (block->apostrophe_follows && block->word_length > 1 && block->word[block->word_length - 1] == '\'') {
        if (v != 11) {
            block->apostrophe_follows = 0;
        } else {
            // The apostrophe of a genitive ("Hans'") stays outside the word.
            block->word[--block->word_length] = '\0';
            v = lookup_part(block, 0, block->word_length, -1);
            if (v == 11 && (block->list_flags & 0x20)) {
                block->word[block->word_length++] = '\'';
                block->word[block->word_length] = '\0';
                return 11;
            }
            if (v != 11) --ctx->word_end;
            else {
                block->word[block->word_length++] = '\'';
                block->word[block->word_length] = '\0';
            }
        }
    }
    if (v != 11 && !all_part_only(wr)) {
        // Homographs that are first parts only take no part in the verdict.
        int kept = 0;
        for (int k = 0; k < wr->entry_count && k < SPELL_HOMOGRAPHS; ++k) {
            if (wr->entry_flags[k] & 0x1) continue;
            if (kept != k) {
                wr->entry_case[kept] = wr->entry_case[k];
                wr->entry_case_mask[kept] = wr->entry_case_mask[k];
                wr->entry_flags[kept] = wr->entry_flags[k];
                wr->entry_attr[kept] = wr->entry_attr[k];
                wr->entry_b1[kept] = wr->entry_b1[k];
                wr->entry_link[kept] = wr->entry_link[k];
                wr->entry_packed[kept] = wr->entry_packed[k];
            }
            ++kept;
        }
        wr->entry_count = static_cast<int16_t>(kept);
        wr->attr_flags = wr->entry_flags[0];
        // A word the lexicon holds in two spellings: the other one goes
        // to alt_form, the verdict stays.
        if (v == 10 && (wr->attr_flags & (0x40 | 0x200))) spell_try_spelling_variant(block);
        return v;
    }
    if (block->list_flags & 0x220) return 11;
    // A word the lexicon holds as two words ("vorallem": "vor allem").
    if (two_word_entry(wr)) return spell_try_sharp_s_or_two_words(block->word, block->word_length, block);
    v = spell_split_compound(block);
    if (v == 2) {
        ctx->ctx_flags |= 8;
        // A proposal whose part is in its 0x40 spelling is rebuilt with the
        // part's other spelling (not in German: see compound_variant).
        const CompoundRecord& cr = ctx->compound;
        if (!german(block) && !(cr.flags & 0x100) && ((cr.first_flags | cr.second_flags) & 0x40))
            spell_rebuild_variant(block);
        return 2;
    }
    if (v == 10) {
        // A last part written alone after a hyphen ("-hefte") takes no capital.
        if (block->hyphen_precedes) wr->entry_case_mask[0].w[0] &= 0x7FFFFFFFu;
        if (german(block)) {
            compound_variant(block);
            ctx->ctx_flags |= 8;
            return 10;
        }
        ctx->ctx_flags |= 8;
        // A part in its 0x40 spelling: the compound rebuilt with the other.
        return spell_rebuild_variant(block);
    }
    if (block->hyphen_precedes && block->word_length >= 2) {
        // "-hefte": a last part alone.
        PartFound r = last_part(block, 0, block->word_length - 1, kMaxDepth - 1, 0);
        if (r.verdict == 10) {
            ctx->compound.flags |= 0x800;
            wr->entry_count = 1;
            wr->entry_case[0] = SPELL_CASE_ANY;
            spell_mask_clear(&wr->entry_case_mask[0]);
            return 10;
        }
    }
    // Second stage.
    wr->entry_count = 0;
    wr->attr_flags = 0;
    if (std::memchr(block->word, '-', static_cast<size_t>(block->word_length))) {
        v = spell_check_word_group(block);
        if (v != 11) {
            ctx->ctx_flags |= 8;
            return v;
        }
    }
    v = spell_check_number_prefix(block->word, block->word_length, block);
    if (v != 11) return v;
    if (german(block)) return spell_try_sharp_s(block->word, block->word_length, block);
    if (block->language == 11) return dutch_plain_vowels(block);
    return 11;
}
