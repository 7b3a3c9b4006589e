// spell_query.cpp - the query dispatcher over the user dictionaries: exact
// lookups, wildcard and anagram searches, close words for suggestions (and
// their continuation), listings in batches, replacement texts, and the
// similarity score that orders suggestions.
//
// A query visits the open dictionaries of its client in ascending number
// order, passing over those its filters exclude and those being listed,
// and fills at most `capacity` hits.  A listing runs from phase 1 through
// phase-5 batches to phase 2; a sorted listing sorts the index and puts
// the hashed order back at the end.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>
#include <cstring>

#include "spell/spell_engine.h"
#include "spell/spell_file.h"
#include "spell/spell_userdict.h"
#include "spell/spell_packdict.h"

namespace {

constexpr uint16_t kEmpty = 0xFFFF;
constexpr uint16_t kDeleted = 0xFFFE;

inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

const uint32_t* classes_of(const DictSlot* s) {
    const uint32_t* cls = spell_class_table(s->language);
    return cls ? cls : spell_class_table(0);
}

bool visit_ok(const DictQuery* q, const DictSlot* s) {
    if (s->client != q->client || s->listing) return false;
    if (q->change_filter == 1 && s->change_count == 0) return false;
    if (q->language_mask != 0xFFFF && s->language != 0 && !(q->language_mask & spell_lang_mask(s->language)))
        return false;
    if (q->variant && s->dict_variant != q->variant) return false;
    if (q->id && s->dict_id != q->id) return false;
    if (q->level && s->dict_level < q->level) return false;
    if ((q->exclude_a & s->category_a) || (q->exclude_b & s->category_b)) return false;
    return true;
}

// The stored entry at a pool offset: its word without markers, lowered,
// with its case class, capital and marker masks; false when damaged.
struct Entry {
    char text[SPELL_WORD_BUF];
    int length;
    int case_class;
    SpellMask caps, markers;
    uint32_t record;
};

bool entry_at(const DictSlot* s, uint16_t off, char marker, Entry* e) {
    const UserDictStore* u = s->user_store;
    if (off + 3u > u->pool_used) return false;
    uint32_t l = u->pool[off + 2];
    if (l > SPELL_MAX_WORD || off + 3u + l > u->pool_used) return false;
    std::memcpy(e->text, u->pool + off + 3, l);
    e->text[l] = '\0';
    e->length = spell_strip_markers(e->text, &e->markers, marker);
    if (e->length <= 0) return false;
    const uint32_t* cls = classes_of(s);
    e->case_class = spell_case_class(e->text, 0, e->length - 1, &e->caps, cls);
    for (int i = 0; i < e->length; ++i)
        if (cls[uc(e->text[i])] & SPC_UPPER) e->text[i] = static_cast<char>(uc(e->text[i]) + 32);
    e->record = u->pool[off] * 255u + u->pool[off + 1];
    return true;
}

// Fills the next hit; false when the list is full.
bool add_hit(DictQuery* q, const DictSlot* s, const Entry& e, bool with_dict_fields) {
    if (q->hit_count >= q->capacity) return false;
    DictHit* h = &q->hits[q->hit_count++];
    std::memset(h, 0, sizeof *h);
    std::memcpy(h->text, e.text, static_cast<size_t>(e.length) + 1);
    h->dict = s->self;
    h->case_class = static_cast<uint8_t>(e.case_class);
    h->capital_mask = e.caps;
    h->marker_mask = e.markers;
    const UserDictStore* u = s->user_store;
    if (e.record < u->record_limit) {
        const UserEntryRecord& r = u->records[e.record];
        h->change = (r.flags & 0x01) ? 1 : 0;
        if (r.flags & 0x02) {
            h->repl_offset = r.repl_offset;
            h->repl_length = r.repl_length;
        }
        std::memcpy(h->extra, r.extra, sizeof h->extra);
    }
    if (with_dict_fields) {
        h->language = s->language;
        h->category_a = s->category_a;
        h->category_b = s->category_b;
        h->id = s->dict_id;
        h->level = s->dict_level;
    }
    return true;
}

bool entry_is_change(const DictSlot* s, const Entry& e) {
    const UserDictStore* u = s->user_store;
    return e.record < u->record_limit && (u->records[e.record].flags & 0x01);
}

// The search state of one query over one store.
struct Search {
    int operation;
    char word[SPELL_WORD_BUF];
    int length;
    int min, max;
    unsigned char letters[256];
};

bool set_up(const DictQuery* q, int operation, Search* sr) {
    size_t n = strnlen(q->word, sizeof q->word);
    if (n == 0 || n > SPELL_MAX_WORD) return false;
    sr->operation = operation;
    std::memcpy(sr->word, q->word, n);
    sr->word[n] = '\0';
    sr->length = static_cast<int>(n);
    if (operation == SPELL_Q_WILDCARD) {
        spell_normalize_pattern(sr->word, sr->length);
        int m = 0;
        for (int i = 0; i < sr->length; ++i)
            if (sr->word[i] != 1) sr->word[m++] = sr->word[i];
        sr->word[m] = '\0';
        sr->length = m;
        int fixed = 0, stars = 0;
        for (int i = 0; i < m; ++i) (sr->word[i] == '*' ? stars : fixed)++;
        sr->min = fixed;
        sr->max = stars ? SPELL_MAX_WORD : fixed;
    } else if (operation == SPELL_Q_ANAGRAM) {
        std::memset(sr->letters, 0, sizeof sr->letters);
        for (int i = 0; i < sr->length; ++i) ++sr->letters[uc(sr->word[i])];
        sr->min = q->min_length > 0 ? q->min_length : 1;
        sr->max = sr->length;
    }
    return true;
}

bool matches_text(const Search& sr, const char* text, int length) {
    if (length < sr.min || length > sr.max) return false;
    if (sr.operation == SPELL_Q_WILDCARD) return spell_match_pattern(text, length, sr.word, sr.length) != 0;
    return spell_match_letters(text, length, sr.letters) != 0;
}

bool matches(const Search& sr, const Entry& e) { return matches_text(sr, e.text, e.length); }

bool packed_search_hit(void* data, const PackedEntry* e, int);

// ---- compressed dictionaries -------------------------------------------------------

// Fills the next hit from a compressed dictionary's entry; false when full.
bool add_packed_hit(DictQuery* q, const DictSlot* s, const PackedEntry& e, bool with_dict_fields) {
    if (q->hit_count >= q->capacity) return false;
    DictHit* h = &q->hits[q->hit_count++];
    std::memset(h, 0, sizeof *h);
    std::memcpy(h->text, e.text, static_cast<size_t>(e.length) + 1);
    h->dict = s->self;
    h->case_class = static_cast<uint8_t>(e.case_class);
    h->capital_mask = e.caps;
    h->marker_mask = e.markers;
    h->change = (e.flags & PACK_F_CHANGE) ? 1 : 0;
    if (e.flags & PACK_F_REPL) {
        h->repl_offset = e.repl_pos;
        h->repl_length = e.repl_length;
    }
    std::memcpy(h->extra, e.extra, sizeof h->extra);
    if (with_dict_fields) {
        h->language = s->language;
        h->category_a = s->category_a;
        h->category_b = s->category_b;
        h->id = s->dict_id;
        h->level = s->dict_level;
    }
    return true;
}

struct PackedRun {
    DictQuery* q;
    const DictSlot* s;
    const Search* sr;
    bool found;
    bool full;
};

bool packed_lookup_hit(void* data, const PackedEntry* e, int) {
    PackedRun* r = static_cast<PackedRun*>(data);
    const bool change = (e->flags & PACK_F_CHANGE) != 0;
    if ((r->q->change_filter == 2 && change) || (r->q->change_filter == 1 && !change)) return true;
    if (!add_packed_hit(r->q, r->s, *e, true)) {
        r->full = true;
        return false;
    }
    r->found = true;
    return true;
}

int fail(DictQuery* q, int detail) {
    spell_status_set(&q->status, 8, detail);
    return 8;
}

// Visits the dictionaries of the query; fn answers false to stop.
template <typename Fn>
int visit(DictQuery* q, Fn fn) {
    uint16_t top = dictset_top();
    uint16_t first = q->dict ? q->dict : 1, last = q->dict ? q->dict : top;
    for (uint16_t d = first; d <= last && q->hit_count < q->capacity; ++d) {
        DictSlot* s = dictset_slot(d);
        if (!s || (!s->user_store && !s->packed) || !visit_ok(q, s)) continue;
        if (dict_number_valid(d) != 0) return fail(q, 5105);
        if (!fn(s)) break;
    }
    return 0;
}

int lookup(DictQuery* q) {
    bool found = false;
    size_t n = strnlen(q->word, sizeof q->word);
    if (n == 0 || n > SPELL_MAX_WORD) {
        spell_status_set(&q->status, 8, 5112);
        return 5112;
    }
    char key[SPELL_WORD_BUF];
    std::memcpy(key, q->word, n);
    key[n] = '\0';
    int r = visit(q, [&](DictSlot* s) {
        if (s->packed) {
            // A query for change entries passes over a dictionary whose
            // bitmap has no bit for the word.
            const PackedDict* pd = s->packed;
            if (q->change_filter == 1 && pd->change_bits) {
                int b = dictset_change_bit(key, pd->change_bits_size);
                if (b < 0 || !(pd->change_bits[b >> 3] & (1u << (b & 7)))) return true;
            }
            PackedRun run{q, s, nullptr, false, false};
            packdict_lookup(s->packed, key, s->marker_char, packed_lookup_hit, &run);
            found = found || run.found;
            return !run.full;
        }
        const UserDictStore* u = s->user_store;
        const uint32_t* cls = classes_of(s);
        int f = -1, fr = -1;
        // The probe sequence tells cheaply whether anything folds to the word.
        if (userdict_find(s, key, &f, &fr, 2) != 0) return true;
        for (uint32_t i = 0; i < u->slot_count; ++i) {
            uint16_t off = u->index[i];
            if (off == kEmpty || off == kDeleted) continue;
            Entry e;
            if (!entry_at(s, off, s->marker_char, &e)) continue;
            if (spell_match_folded(key, e.text, s->marker_char, cls) != 0) continue;
            bool change = entry_is_change(s, e);
            if ((q->change_filter == 2 && change) || (q->change_filter == 1 && !change)) continue;
            if (!add_hit(q, s, e, true)) return false;   // the list is full
            found = true;
        }
        return true;
    });
    if (r) return r;
    if (found) return 0;
    spell_status_set(&q->status, 8, 5112);
    return 5112;
}

int search(DictQuery* q, int operation) {
    Search sr;
    if (!set_up(q, operation, &sr)) return fail(q, 5102);
    return visit(q, [&](DictSlot* s) {
        if (s->packed) {
            PackedRun run{q, s, &sr, false, false};
            for (int b = 0; b < s->packed->block_count && !run.full; ++b)
                if (packdict_scan_block(s->packed, b, packed_search_hit, &run) < 0) break;
            return !run.full;
        }
        const UserDictStore* u = s->user_store;
        for (uint32_t i = 0; i < u->slot_count; ++i) {
            uint16_t off = u->index[i];
            if (off == kEmpty || off == kDeleted) continue;
            Entry e;
            if (!entry_at(s, off, s->marker_char, &e) || !matches(sr, e)) continue;
            if (!add_hit(q, s, e, false)) return false;
        }
        return true;
    });
}

// ---- suggestions ---------------------------------------------------------------------

// The approximate comparison of the user dictionaries' suggestions: the
// budgets depend on the word's length (errors, vowels, consonants, length
// window), and a candidate shares the word's first or last letter.
// The rule budget: the word with one of the lexicon's replacement rules
// applied where its first half stands ("zshun" read as "ztion" through the
// rule shun/tion) is compared within one error less.  Where each rule
// stands is found once per word: the rule-hit list, pairs of (characters
// from the position to the end of the word, rule number) ended by 255, 255.
struct Close {
    const char* word;
    int length;
    int errors, vowels, consonants, rules, window;
    const unsigned char* table;   // the lexicon's rules, 8-byte rows sorted by first half
    int hit_bytes;
    unsigned char hits[SPELL_RULE_HITS];
};

int rule_half_length(const unsigned char* h) {
    int l = 0;
    while (l < 4 && h[l] != ' ' && h[l] != 0) ++l;
    return l;
}

void close_for(const char* word, int n, const DictQuery* q, Close* c) {
    c->word = word;
    c->length = n;
    if (n > 5) {
        const int a = n < 12 ? 3 : 4;
        c->errors = a, c->vowels = a, c->consonants = 2, c->rules = 2, c->window = 3;
    } else {
        c->errors = 2, c->vowels = 2, c->consonants = 2, c->rules = 1, c->window = 2;
    }
    c->table = q->rules;
    c->hit_bytes = 0;
    const int rule_count = q->rules ? q->rules_size / 8 : 0;
    // For each position of the word: the first rule whose first half does
    // not sort below the character there (binary search), then on while a
    // rule's first half can still start with it.  At most 1000 bytes.
    for (int j = 0; j < n && rule_count > 0; ++j) {
        const unsigned char at = static_cast<unsigned char>(word[j]);
        int lo = 0, hi = rule_count;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (q->rules[8 * mid] < at) lo = mid + 1;
            else hi = mid;
        }
        for (int r = lo; r < rule_count; ++r) {
            const unsigned char* first = q->rules + 8 * r;
            const int fl = rule_half_length(first);
            if (fl > 0 && j + fl <= n && std::memcmp(word + j, first, static_cast<size_t>(fl)) == 0) {
                if (c->hit_bytes + 2 > 1000) break;
                c->hits[c->hit_bytes++] = static_cast<unsigned char>(n - j);
                c->hits[c->hit_bytes++] = static_cast<unsigned char>(r);
            } else if (first[0] > at) {
                break;
            }
        }
    }
    c->hits[c->hit_bytes] = 255;
    c->hits[c->hit_bytes + 1] = 255;
}

bool is_close(const Close& c, const uint32_t* cls, const char* text, int length) {
    if (length <= 0 || std::abs(length - c.length) > c.window) return false;
    if (text[0] != c.word[0] && text[length - 1] != c.word[c.length - 1]) return false;
    if (length == c.length && std::memcmp(text, c.word, static_cast<size_t>(length)) == 0) return false;
    if (spell_match_close(cls, text, length, c.word, c.length, c.errors, c.vowels, c.consonants, c.window)) return true;
    if (c.rules == 0) return false;
    for (int x = 0; x < c.hit_bytes; x += 2) {
        const int p = c.length - c.hits[x], rule = c.hits[x + 1];
        const unsigned char* first = c.table + 8 * rule;
        const int fl = rule_half_length(first), sl = rule_half_length(first + 4);
        if (p < 0 || p + fl > c.length || c.length - fl + sl > SPELL_MAX_WORD) continue;
        char v[SPELL_WORD_BUF];
        std::memcpy(v, c.word, static_cast<size_t>(p));
        std::memcpy(v + p, first + 4, static_cast<size_t>(sl));
        std::memcpy(v + p + sl, c.word + p + fl, static_cast<size_t>(c.length - p - fl));
        const int vl = c.length - fl + sl;
        v[vl] = '\0';
        if (vl == length && std::memcmp(v, text, static_cast<size_t>(length)) == 0) return true;
        if (c.errors > 1 && std::abs(length - vl) <= c.window &&
            spell_match_close(cls, text, length, v, vl, c.errors - 1, c.vowels, c.consonants, c.window))
            return true;
    }
    return false;
}

struct SuggestRun {
    DictQuery* q;
    const DictSlot* s;
    const Close* close;
    const uint32_t* cls;
    bool full;
};

bool packed_suggest_hit(void* data, const PackedEntry* e, int) {
    SuggestRun* r = static_cast<SuggestRun*>(data);
    if (!is_close(*r->close, r->cls, e->text, e->length)) return true;
    for (int i = 0; i < r->q->hit_count; ++i)
        if (std::strcmp(r->q->hits[i].text, e->text) == 0 && r->q->hits[i].case_class == e->case_class) return true;
    if (!add_packed_hit(r->q, r->s, *e, false)) {
        r->full = true;
        return false;
    }
    return true;
}

}  // namespace

// The suggestion passes of the lexicon over one compressed dictionary: its
// key table gives the keys, its blocks the candidates.  The dictionary
// keeps the passes' state from the query's first call to its
// continuations, with its own copies of the query's replacement rules,
// pass table and affix record, so a continuation needs nothing of the
// query that started it.
struct PackedSearch {
    LexiconState st;
    WordRecord wr;
    char alt_text[SPELL_ALT_SIZE];
    int16_t alt_offsets[SPELL_ALT_MAX + 1];
    char word[SPELL_WORD_BUF];
    std::vector<unsigned char> rules, passes, affix_hash;
};

void packed_search_free(PackedSearch* search) { delete search; }

namespace {

// Sets up a dictionary's passes for the query's word (a new request):
// false when memory for the state or its tables could not be had.
bool packed_search_start(const DictQuery* q, DictSlot* s) {
    PackedDict* pd = s->packed;
    PackedSearch* ps = pd->search;
    if (!ps) {
        ps = new (std::nothrow) PackedSearch();
        if (!ps) return false;
        pd->search = ps;
    }
    LexiconState* st = &ps->st;
    WordRecord* wr = &ps->wr;
    const size_t n = strnlen(q->word, sizeof q->word);
    std::memcpy(ps->word, q->word, n);
    ps->word[n] = '\0';
    try {
        // The tables are taken again only when the query brings others.
        auto take = [](std::vector<unsigned char>* copy, const unsigned char* table, size_t size) {
            if (!table) size = 0;
            if (copy->size() == size && (size == 0 || std::memcmp(copy->data(), table, size) == 0)) return;
            copy->assign(table, table + size);
        };
        take(&ps->rules, q->rules, q->rules_size);
        take(&ps->passes, q->passes, q->passes_size);
        if (q->affix && q->affix_hash_size && q->affix->short_hash)
            ps->affix_hash.assign(q->affix->short_hash, q->affix->short_hash + q->affix_hash_size);
        else
            ps->affix_hash.clear();
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::memset(st, 0, sizeof *st);
    std::memset(wr, 0, sizeof *wr);
    const uint32_t* cls = classes_of(s);
    st->language = pd->language;
    std::memcpy(st->class_table, cls, sizeof st->class_table);
    st->block_index = pd->block_index;
    st->block_count = pd->block_count;
    st->key_length = pd->key_length;
    st->max_word_length = static_cast<int16_t>(pd->max_word_length);
    st->anagram = pd->anagram;
    st->anagram_size = static_cast<uint16_t>(pd->anagram_bytes);
    st->pass = ps->passes.data();
    st->pass_size = static_cast<uint16_t>(ps->passes.size());
    st->pass_count = static_cast<int16_t>(ps->passes.size() / 13);
    st->packed = pd;
    std::memset(st->rule_masks, 7, sizeof st->rule_masks);
    // The rules' halves: the characters before the first blank of each.
    int rules = 0;
    for (size_t row = 0; row + 8 <= ps->rules.size() && rules < SPELL_LEX_MAX_RULES; row += 8, ++rules) {
        st->rule_first[rules] = ps->rules.data() + row;
        st->rule_second[rules] = ps->rules.data() + row + 4;
        st->rule_first_len[rules] = static_cast<uint8_t>(rule_half_length(st->rule_first[rules]));
        st->rule_second_len[rules] = static_cast<uint8_t>(rule_half_length(st->rule_second[rules]));
    }
    wr->rule_count = static_cast<uint16_t>(rules);
    if (!ps->affix_hash.empty()) {
        wr->affix = *q->affix;
        wr->affix.short_hash = ps->affix_hash.data();
        wr->affix.short_hash_size = static_cast<uint16_t>(ps->affix_hash.size());
    }
    wr->anagram_first = pd->anagram_first;
    wr->anagram_groups = pd->anagram_groups;
    wr->anagram_groups_at = pd->anagram_groups_at;
    wr->anagram_last = pd->anagram_last;
    wr->alt_text = ps->alt_text;
    wr->alt_size = static_cast<uint16_t>(sizeof ps->alt_text);
    wr->alt_offsets = ps->alt_offsets;
    wr->mode = 100;
    wr->pass_index = -1;
    wr->search_user_dict = 1;
    wr->no_lexicon = 1;
    wr->word_case = q->case_class;
    wr->word_case_mask = q->capital_mask;
    wr->variant_filter = 0xFFFF;
    return true;
}

// Runs the passes of a dictionary set up before (mode 2 every pass at
// once, 3 the next pass) and gives each word found as its entries.  The
// driver's answer: 1 more passes may follow, 0 the dictionary has given
// everything.  *full when the hit list filled.
int packed_passes(DictQuery* q, DictSlot* s, int mode, bool* full) {
    PackedDict* pd = s->packed;
    PackedSearch* ps = pd->search;
    WordRecord* wr = &ps->wr;
    *full = false;
    spell_list_reset(wr);
    wr->alt_max = static_cast<int16_t>(std::min<int>(SPELL_ALT_MAX, q->capacity - q->hit_count));
    if (wr->alt_max <= 0) {
        *full = true;
        return 1;
    }
    const int more = spell_suggest(ps->word, mode, &ps->st, wr);
    // Each word found: its entries, in the order the passes ranked them.
    struct Add {
        DictQuery* q;
        const DictSlot* s;
        bool full;
        static bool entry(void* data, const PackedEntry* e, int) {
            Add* a = static_cast<Add*>(data);
            for (int i = 0; i < a->q->hit_count; ++i)
                if (std::strcmp(a->q->hits[i].text, e->text) == 0 && a->q->hits[i].case_class == e->case_class)
                    return true;
            if (!add_packed_hit(a->q, a->s, *e, false)) {
                a->full = true;
                return false;
            }
            return true;
        }
    } add{q, s, false};
    const uint32_t* cls = classes_of(s);
    for (int i = 0; i < wr->alt_count && !add.full; ++i) {
        char low[SPELL_WORD_BUF];
        const char* alt = wr->alt_text + wr->alt_offsets[i];
        const size_t m = strnlen(alt, SPELL_MAX_WORD);
        for (size_t k = 0; k < m; ++k) {
            const unsigned char c = static_cast<unsigned char>(alt[k]);
            low[k] = static_cast<char>((cls[c] & SPC_UPPER) ? c + 32 : c);
        }
        low[m] = '\0';
        packdict_lookup(pd, low, s->marker_char, Add::entry, &add);
    }
    *full = add.full;
    return more;
}

// Operations 5 and 10, phase 1: every visited dictionary's close words, each
// dictionary's batch ranked by similarity.  Operation 5 gives everything at
// once (warning 5159, nothing more).  Operation 10 marks the compressed
// dictionaries for a continuation and runs their first pass; the warning
// comes when none of them has passes left.
int suggest(DictQuery* q, int operation) {
    const size_t n = strnlen(q->word, sizeof q->word);
    if (n == 0 || n > SPELL_MAX_WORD) return fail(q, 5102);
    Close close;
    close_for(q->word, static_cast<int>(n), q, &close);
    bool more = false, no_memory = false;
    int r = visit(q, [&](DictSlot* s) {
        const uint32_t* cls = classes_of(s);
        const int before = q->hit_count;
        bool full = false;
        // A dictionary searched without passes has no pass to continue.
        if (s->packed && s->packed->search) s->packed->search->word[0] = '\0';
        if (s->packed && q->passes && q->passes_size >= 13) {
            s->continuing = operation == SPELL_Q_SUGGEST_MORE ? 1 : 0;
            if (!packed_search_start(q, s)) {
                no_memory = true;
                return false;
            }
            if (packed_passes(q, s, operation == SPELL_Q_SUGGEST_MORE ? 3 : 2, &full) != 0 &&
                operation == SPELL_Q_SUGGEST_MORE)
                more = true;
        } else if (s->packed) {
            s->continuing = operation == SPELL_Q_SUGGEST_MORE ? 1 : 0;
            SuggestRun run{q, s, &close, cls, false};
            for (int b = 0; b < s->packed->block_count && !run.full; ++b)
                if (packdict_scan_block(s->packed, b, packed_suggest_hit, &run) < 0) break;
            full = run.full;
        } else {
            const UserDictStore* u = s->user_store;
            for (uint32_t i = 0; i < u->slot_count && !full; ++i) {
                uint16_t off = u->index[i];
                if (off == kEmpty || off == kDeleted) continue;
                Entry e;
                if (!entry_at(s, off, s->marker_char, &e) || !is_close(close, cls, e.text, e.length)) continue;
                if (!add_hit(q, s, e, false)) full = true;
            }
        }
        userdict_rank_hits(q->word, q->hits, before, q->hit_count - 1, cls);
        return !full;
    });
    if (r) return r;
    if (no_memory) return fail(q, 1030);
    if (!more) spell_status_set(&q->status, 4, 5159);
    return 0;
}

// Operation 10, phase 5: the compressed dictionaries marked for it run
// their next pass, each batch ranked; the warning comes when none of them
// has passes left.  A dictionary without the mark ends the call (5051).
int suggest_more(DictQuery* q) {
    bool unmarked = false, more = false;
    int r = visit(q, [&](DictSlot* s) {
        if (!s->packed) return true;
        if (!s->continuing) {
            unmarked = true;
            return false;
        }
        // A dictionary searched without passes gave everything at the start.
        if (!s->packed->search || !s->packed->search->word[0]) return true;
        const int before = q->hit_count;
        bool full = false;
        if (packed_passes(q, s, 3, &full) != 0) more = true;
        userdict_rank_hits(s->packed->search->word, q->hits, before, q->hit_count - 1, classes_of(s));
        return !full;
    });
    if (r) return r;
    if (unmarked) return fail(q, 5051);
    if (!more) spell_status_set(&q->status, 4, 5159);
    return 0;
}
bool packed_search_hit(void* data, const PackedEntry* e, int) {
    PackedRun* r = static_cast<PackedRun*>(data);
    if (!matches_text(*r->sr, e->text, e->length)) return true;
    if (!add_packed_hit(r->q, r->s, *e, false)) {
        r->full = true;
        return false;
    }
    return true;
}

// The listing of a compressed dictionary: from the block and entry where
// the last batch ended.  0 more may follow, 8 the dictionary is exhausted.
struct ListRun {
    DictQuery* q;
    const DictSlot* s;
    int skip;
    int delivered;
    bool full;
};

bool packed_list_hit(void* data, const PackedEntry* e, int index) {
    ListRun* r = static_cast<ListRun*>(data);
    if (index < r->skip) return true;
    if (!add_packed_hit(r->q, r->s, *e, false)) {
        r->full = true;
        return false;
    }
    r->delivered = index + 1;
    return true;
}

int packed_listing(DictQuery* q, DictSlot* s) {
    PackedDict* pd = s->packed;
    while (pd->walk_block >= 0 && pd->walk_block < pd->block_count) {
        ListRun run{q, s, pd->walk_delivered, pd->walk_delivered, false};
        int r = packdict_scan_block(pd, pd->walk_block, packed_list_hit, &run);
        if (run.full) {
            pd->walk_delivered = static_cast<uint16_t>(run.delivered);
            return 0;
        }
        (void)r;   // a damaged block ends its part of the listing
        ++pd->walk_block;
        pd->walk_delivered = 0;
        if (q->hit_count >= q->capacity && pd->walk_block < pd->block_count) return 0;
    }
    pd->walk_block = -1;
    return 8;
}

int list_start(DictQuery* q, int operation) {
    if (!q->dict) return fail(q, 5105);
    DictSlot* s = dictset_slot(q->dict);
    if (!s || (!s->user_store && !s->packed) || s->client != q->client) return fail(q, 5105);
    if (s->packed) {   // the blocks are in order already
        s->packed->walk_block = 0;
        s->packed->walk_delivered = 0;
        s->listing = 1;
        return 0;
    }
    UserDictStore* u = s->user_store;
    if (operation == SPELL_Q_LIST_SORTED) {
        std::free(u->spare_index);
        u->spare_index = static_cast<uint16_t*>(std::malloc((u->slot_count + 1) * sizeof(uint16_t)));
        if (!u->spare_index) return fail(q, 1030);
        std::memcpy(u->spare_index, u->index, u->slot_count * sizeof(uint16_t));
        userdict_sort(s);
    }
    u->cursor = 0;
    u->delivered = 0;
    s->listing = 1;
    return 0;
}

int list_next(DictQuery* q) {
    DictSlot* s = q->dict ? dictset_slot(q->dict) : nullptr;
    if (!s || (!s->user_store && !s->packed) || s->client != q->client) return fail(q, 5105);
    if (!s->listing) return fail(q, 5114);
    if (s->packed) {
        if (packed_listing(q, s) != 0) spell_status_set(&q->status, 8, 5113);
        return 0;
    }
    const char marker = q->marker ? q->marker : s->marker_char;
    while (q->hit_count < q->capacity) {
        char word[SPELL_WORD_BUF];
        int change = 0, record = 0;
        if (userdict_next_entry(s, word, &change, &record) != 0) {
            spell_status_set(&q->status, 8, 5113);
            break;
        }
        Entry e;
        std::memcpy(e.text, word, sizeof word);
        e.length = spell_strip_markers(e.text, &e.markers, marker);
        if (e.length <= 0) continue;
        const uint32_t* cls = classes_of(s);
        e.case_class = spell_case_class(e.text, 0, e.length - 1, &e.caps, cls);
        for (int i = 0; i < e.length; ++i)
            if (cls[uc(e.text[i])] & SPC_UPPER) e.text[i] = static_cast<char>(uc(e.text[i]) + 32);
        e.record = static_cast<uint32_t>(record);
        add_hit(q, s, e, false);
    }
    return 0;
}

int list_end(DictQuery* q, int operation) {
    DictSlot* s = q->dict ? dictset_slot(q->dict) : nullptr;
    if (!s || (!s->user_store && !s->packed) || s->client != q->client) return fail(q, 5105);
    if (!s->listing) return fail(q, 5114);
    if (s->packed) {
        s->listing = 0;
        return 0;
    }
    UserDictStore* u = s->user_store;
    if (operation == SPELL_Q_LIST_SORTED && u->spare_index) {
        std::memcpy(u->index, u->spare_index, u->slot_count * sizeof(uint16_t));
        std::free(u->spare_index);
        u->spare_index = nullptr;
    }
    s->listing = 0;
    return 0;
}

}  // namespace

int dict_number_valid(uint16_t n) { return dictset_slot(n) ? 0 : 8; }

int dict_query(DictQuery* q, int operation, int phase) {
    if (!q) return 8;
    q->status.severity = 0;
    q->status.detail = 0;
    if (!dictset_tables_exist()) return fail(q, 5104);
    // A number no client can have is out of range; a number in range whose
    // client is not open does not match its record.
    if (q->client == 0 || q->client > dictset_client_top()) return fail(q, 5105);
    if (!dictset_client_valid(q->client)) return fail(q, 5104);
    if (dictset_open_count() == 0) return fail(q, 5105);
    if (!q->hits && operation != SPELL_Q_LIST_UNSORTED &&
        ((phase == SPELL_PHASE_RUN && operation != SPELL_Q_LIST_SORTED) ||
         (phase == SPELL_PHASE_NEXT && operation == SPELL_Q_LIST_SORTED)))
        return fail(q, 5104);
    if (phase == SPELL_PHASE_RUN) {
        if (q->dict) {
            DictSlot* s = dictset_slot(q->dict);
            if (!s) return fail(q, 5105);
            if (s->listing) return fail(q, 5114);
        }
        switch (operation) {
            case SPELL_Q_LOOKUP: q->hit_count = 0; return lookup(q);
            case SPELL_Q_WILDCARD:
            case SPELL_Q_ANAGRAM: q->hit_count = 0; return search(q, operation);
            case SPELL_Q_SUGGEST:
            case SPELL_Q_SUGGEST_MORE: q->hit_count = 0; return suggest(q, operation);
            case SPELL_Q_LIST_SORTED:
            case SPELL_Q_LIST_UNSORTED: return list_start(q, operation);
            default: return fail(q, 1100);
        }
    }
    if (phase == SPELL_PHASE_NEXT) {
        if (operation == SPELL_Q_SUGGEST_MORE) {
            q->hit_count = 0;
            return suggest_more(q);
        }
        if (operation != SPELL_Q_LIST_SORTED) return 0;
        q->hit_count = 0;
        return list_next(q);
    }
    if (phase == SPELL_PHASE_END) {
        if (operation == SPELL_Q_SUGGEST_MORE) {
            for (uint16_t d = q->dict ? q->dict : 1; d <= (q->dict ? q->dict : dictset_top()); ++d) {
                DictSlot* s = dictset_slot(d);
                if (s && s->client == q->client) s->continuing = 0;
            }
            return 0;
        }
        if (operation == SPELL_Q_LIST_SORTED || operation == SPELL_Q_LIST_UNSORTED) return list_end(q, operation);
        return 0;
    }
    return fail(q, 1101);
}

int dict_read_replacement(ReplacementRequest* rq) {
    if (!rq) return 8;
    rq->status.severity = 0;
    rq->status.detail = 0;
    if (!dictset_tables_exist() || !dictset_client_valid(rq->client)) {
        spell_status_set(&rq->status, 8, 5104);
        return 8;
    }
    if (!rq->buffer) {
        spell_status_set(&rq->status, 8, 5112);
        return 8;
    }
    rq->buffer[0] = '\0';
    DictSlot* s = dictset_slot(rq->dict);
    if (!s || (!s->user_store && !s->packed) || s->client != rq->client) {
        spell_status_set(&rq->status, 8, 5105);
        return 8;
    }
    // The buffer holds a word: a longer text is refused, not cut or overrun.
    if (rq->length > SPELL_MAX_WORD) {
        spell_status_set(&rq->status, 8, 5102);
        return 8;
    }
    if (s->packed) {
        if (packdict_read_text(s->packed, rq->offset, rq->length, rq->buffer) != 0) {
            spell_status_set(&rq->status, 8, 1010);
            return 8;
        }
        return 0;
    }
    int fd = s->user_store->temp_file;
    size_t got = 0;
    if (fd < 0 || spell_file_seek(fd, static_cast<long>(rq->offset), 0) != 0 ||
        spell_file_read(fd, rq->length, rq->buffer, &got) != 0 || got != rq->length) {
        rq->buffer[0] = '\0';
        spell_status_set(&rq->status, 8, 1010);
        return 8;
    }
    rq->buffer[rq->length] = '\0';
    return 0;
}

int spell_any_change_entries() {
    for (uint16_t d = 1; d <= dictset_top(); ++d) {
        DictSlot* s = dictset_slot(d);
        if (s && s->change_count) return 1;
    }
    return 0;
}

int userdict_similarity(const char* word, const char* text, const uint32_t* cls) {
    auto lower = [cls](char c) {
        unsigned char b = uc(c);
        return (cls[b] & SPC_UPPER) ? static_cast<unsigned char>(b + 32) : b;
    };
    int n = static_cast<int>(strnlen(word, SPELL_MAX_WORD)), m = static_cast<int>(strnlen(text, SPELL_MAX_WORD));
    int cw[256] = {}, ct[256] = {};
    for (int i = 0; i < n; ++i)
        if (i == 0 || lower(word[i]) != lower(word[i - 1])) ++cw[lower(word[i])];
    for (int i = 0; i < m; ++i)
        if (i == 0 || lower(text[i]) != lower(text[i - 1])) ++ct[lower(text[i])];
    int d = 0;
    for (int c = 0; c < 256; ++c) {
        int diff = cw[c] > ct[c] ? cw[c] - ct[c] : ct[c] - cw[c];
        d += diff * ((cls[c] & SPC_VOWEL) ? 2 : 3);
    }
    // The longest common substring.
    int best = 0;
    int prev[SPELL_WORD_BUF + 1] = {}, cur[SPELL_WORD_BUF + 1] = {};
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= m; ++j) {
            cur[j] = lower(word[i - 1]) == lower(text[j - 1]) ? prev[j - 1] + 1 : 0;
            if (cur[j] > best) best = cur[j];
        }
        std::memcpy(prev, cur, sizeof prev);
    }
    int score = 0;
    if (n && m && lower(word[n - 1]) != lower(text[m - 1])) score += 16;
    score += 4 * (n > m ? n - m : m - n) + 2 * d - best;
    return score;
}

void userdict_rank_hits(const char* word, DictHit* hits, int first, int last, const uint32_t* cls) {
    if (!hits || first < 0 || last <= first) return;
    int scores[64];
    if (last - first + 1 > 64) last = first + 63;
    for (int i = first; i <= last; ++i) scores[i - first] = userdict_similarity(word, hits[i].text, cls);
    // Exchange sort that keeps equal scores in their order.
    for (int i = first + 1; i <= last; ++i)
        for (int j = i; j > first && scores[j - first] < scores[j - 1 - first]; --j) {
            std::swap(scores[j - first], scores[j - 1 - first]);
            std::swap(hits[j], hits[j - 1]);
        }
}

uint32_t dictset_change_filter_bytes(uint32_t change_count) {
    if (!change_count) return 0;
    return change_count * 3 / 8 + ((change_count % 8) ? 1 : 0);
}

int dictset_change_bit(const char* word, uint32_t size_bits) {
    if (!size_bits) return -1;
    int n = static_cast<int>(strnlen(word, SPELL_MAX_WORD));
    if (n <= 0) return -1;
    uint16_t step = 0, index = 0;
    spell_word_hash(word, 0, n - 1, &step, &index);
    uint32_t b = static_cast<uint32_t>(index & 0xFFFF) & (size_bits - 1);
    if (b >= size_bits) b -= size_bits;
    return b < size_bits ? static_cast<int>(b) : -1;
}

int dictset_build_change_filter(uint16_t client, uint16_t dict, unsigned char* bits, uint32_t size_bits,
                                SpellStatus* st) {
    if (!bits || !size_bits) return 0;
    DictHit hits[20];
    DictQuery q{};
    q.client = client;
    q.dict = dict;
    q.hits = hits;
    q.capacity = 20;
    q.language_mask = 0xFFFF;
    if (dict_query(&q, SPELL_Q_LIST_SORTED, SPELL_PHASE_RUN) != 0) {
        spell_status_set(st, q.status.severity, q.status.detail);
        return 8;
    }
    int result = 0;
    for (;;) {
        if (dict_query(&q, SPELL_Q_LIST_SORTED, SPELL_PHASE_NEXT) != 0) {
            spell_status_set(st, q.status.severity, q.status.detail);
            result = 8;
            break;
        }
        for (int i = 0; i < q.hit_count; ++i) {
            if (!hits[i].change) continue;
            int b = dictset_change_bit(hits[i].text, size_bits);
            if (b >= 0) bits[b / 8] = static_cast<unsigned char>(bits[b / 8] | (1u << (b % 8)));
        }
        if (q.hit_count == 0 || q.status.detail == 5113) break;
    }
    dict_query(&q, SPELL_Q_LIST_SORTED, SPELL_PHASE_END);
    return result;
}
