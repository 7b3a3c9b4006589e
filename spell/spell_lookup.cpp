// spell_lookup.cpp - looking a word up: user dictionaries, the word hash
// table, the lexicon's word blocks; attribute records and the result list.
//
// The word blocks are read one at a time from the open lexicon file and
// decoded entry by entry (prefix-shared words, codes expanded through the
// decoding tables).  Every index into a block, a decoding table or the
// attribute records is checked: damaged data ends the scan as "not found".
#include <algorithm>
#include <cstring>

#include "spell/spell_engine.h"
#include "spell/spell_file.h"
#include "spell/spell_userdict.h"

namespace {

inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

inline unsigned char* hash_slot(CheckerContext* ctx, uint32_t s) {
    if (ctx->hash_slots > 8192) return ctx->hash_blocks[s >> 13] + (s & 8191) * 4;
    return ctx->hash_blocks[0] + s * 4;
}

inline uint32_t slot_attr(const unsigned char* p) { return ((p[0] & 0x7Fu) << 4) | (p[1] >> 4); }
inline uint32_t slot_length_bits(const unsigned char* p) { return ((p[1] & 7u) << 1) | (p[2] >> 7); }
inline uint32_t slot_check(const unsigned char* p) { return ((p[2] & 0x7Fu) << 8) | p[3]; }

inline bool slot_matches(const unsigned char* p, uint16_t check, int length) {
    return p[3] == (check & 0xFF) && (p[2] & 0x7F) == ((check >> 8) & 0x7F) &&
           slot_length_bits(p) == static_cast<uint32_t>(length & 15);
}

// Attribute record n (1-based), null when out of range.
inline const unsigned char* attr_record(const LexiconState* st, uint32_t n) {
    if (n == 0 || !st->attr) return nullptr;
    if (static_cast<uint64_t>(n) * SPELL_LEX_ATTR_RECORD > st->attr_size) return nullptr;
    return st->attr + (n - 1) * SPELL_LEX_ATTR_RECORD;
}

void mask_for_case(int case_class, int length, SpellMask* m) {
    spell_mask_clear(m);
    if (case_class == SPELL_CASE_INITIAL) spell_mask_set(m, 0);
    else if (case_class == SPELL_CASE_UPPER)
        for (int p = 0; p < length && p < 64; ++p) spell_mask_set(m, p);
}

bool variant_passes(uint8_t cls, uint16_t filter, int language) {
    uint16_t f = filter & cls;
    if (!f) return false;
    if (language == 16) {
        if (!(f & 0xF0)) return false;
        if ((cls & 0x0F) && !(f & 0x0F)) return false;
    }
    return true;
}

// ---- block decoding ----------------------------------------------------------

struct BitReader {
    const unsigned char* data;
    uint32_t pos;     // bit position
    uint32_t limit;   // first bit not to read
};

inline bool read_code(BitReader* r, int bits, uint32_t* code) {
    if (r->pos + static_cast<uint32_t>(bits) > r->limit) return false;
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) {
        uint32_t p = r->pos + static_cast<uint32_t>(i);
        v = (v << 1) | ((r->data[p >> 3] >> (7 - (p & 7))) & 1u);
    }
    r->pos += static_cast<uint32_t>(bits);
    *code = v;
    return true;
}

// Expands one stream code into out (at most 256 bytes); -1 on damaged data.
int expand_code(const LexiconState* st, uint32_t code, unsigned char* out) {
    uint32_t stack[SPELL_LEX_PAIR_STACK];
    int sp = 0, n = 0;
    stack[sp++] = code;
    while (sp > 0) {
        uint32_t c = stack[--sp];
        if (c == 0 || 2 * c + 1 >= st->decode2_size || c >= st->decode3_size) return -1;
        const unsigned char lo = st->decode2[2 * c], hi = st->decode2[2 * c + 1];
        if (c <= static_cast<uint32_t>(st->code_offset)) {
            uint32_t off = lo + 256u * hi, len = st->decode3[c];
            if (off + len > st->decode1_size || n + static_cast<int>(len) > SPELL_LEX_MAX_EXPANSION) return -1;
            std::memcpy(out + n, st->decode1 + off, len);
            n += static_cast<int>(len);
        } else {
            if (sp + 2 > SPELL_LEX_PAIR_STACK) return -1;
            stack[sp++] = (lo % 16u) * 256u + st->decode3[c];   // right half, expanded second
            stack[sp++] = hi * 16u + lo / 16u;                   // left half first
        }
    }
    return n;
}

// Bytes at the block's end that hold its restart index (versions from 6 on).
uint32_t skip_index_bytes(const LexiconState* st, const unsigned char* blk) {
    if (st->format_version < 6 || (st->format_version > 6 && !(st->block_flag & 1))) return 0;
    uint32_t at = st->block_size - 1;  // the threshold byte
    uint32_t used = 1;
    while (at >= 3 && blk[at - 1] != 0) {
        at -= 3;
        used += 3;
    }
    return used + 1 <= st->block_size ? used + 1 : st->block_size;
}

bool load_block(LexiconState* st, WordRecord* wr, int n) {
    if (wr->cached_block == n) return true;
    wr->cached_block = -1;
    if (n < 0 || n >= st->block_count || !wr->block_buffer) return false;
    long at = st->block_base + static_cast<long>(n) * st->block_size;
    size_t got = 0;
    if (spell_file_seek(st->file, at, 0) != 0) return false;
    if (spell_file_read(st->file, st->block_size, wr->block_buffer, &got) != 0 || got != st->block_size)
        return false;
    wr->cached_block = n;
    return true;
}

}  // namespace

uint8_t spell_variant_class(const unsigned char* r, int language) {
    if (language != 16) return static_cast<uint8_t>(((r[0] >> 1) & 0x0F) << 4);
    int k = (r[6] >> 3) & 7;
    uint8_t cls = 0;
    int q0 = r[0] >> 3;
    auto code2 = [&]() {
        uint8_t v = 0;
        if (q0 != 1) v |= 0x40;
        if (q0 != 2) v |= 0x20;
        return v;
    };
    if (k == 1) cls = 0x80;
    else if (k == 2) cls = code2();
    else if (k == 3) cls = static_cast<uint8_t>(0x90 | code2());
    else if (k == 4) cls = 0x10;
    int t = r[2] & 0x1F;
    if (t == 2 || t == 6 || t == 9) cls |= 0x08;
    else if (t == 12) cls |= 0x04;
    else if (t == 13) cls |= 0x02;
    else if (t == 19) cls |= 0x01;
    return cls;
}

void spell_affix_masks(const LexiconState* st, WordRecord* wr) {
    AffixRecord* a = &wr->affix;
    if (!((wr->rec_flags & 0x200) && wr->alt_count > 0)) a->form_mask_a = a->form_mask_b = 0;
    const int lang = st->language;
    const unsigned L = a->affix_class & (lang == 12 ? 0x7u : 0xFu);
    const unsigned H = (a->affix_class >> 4) & 7u;
    switch (lang) {
        case 12: {
            static const uint16_t kB[5] = {0x80, 0x100, 0x200, 0x400, 0x800};
            if (L < 5) a->form_mask_b |= kB[L];
            break;
        }
        case 3:
            if (H == 1) a->form_mask_b |= 0x1;
            else if (H == 2) a->form_mask_b |= 0x2;
            if (L == 1) a->form_mask_a |= 0x1;
            else if (L == 2) a->form_mask_a |= 0x2;
            else if (L == 3) a->form_mask_a |= 0x200;
            else if (L == 4) a->form_mask_a |= 0x400;
            break;
        case 5: {
            if (H >= 1 && H <= 6) a->form_mask_b |= static_cast<uint16_t>(0x80u << (H - 1));
            static const uint16_t kA[9] = {0, 0x1, 0x2, 0x4, 0x8, 0, 0x10, 0x20, 0x40};
            if (L < 9) a->form_mask_a |= kA[L];
            break;
        }
        case 9:
            if (a->affix_class & 0x10) a->form_mask_b |= 0x100;
            if (L >= 1 && L <= 11) a->form_mask_a |= static_cast<uint16_t>(1u << (L - 1));
            break;
        case 8:
            a->form_mask_b = static_cast<uint16_t>(H << 9);
            a->class_low = static_cast<uint8_t>(L);
            for (int i = wr->alt_count; i < 3; ++i) {
                if (L) a->clitic_marks[i] |= static_cast<uint16_t>(a->affix_class << 12);
                if (a->form_mask_b >> 8) a->clitic_marks[i] |= static_cast<uint16_t>(a->form_mask_b >> 8);
            }
            break;
        default:
            break;
    }
}

uint16_t spell_entry_flag_bits(int language, const unsigned char* r, const LexiconState* st, bool affix) {
    uint16_t f = 0;
    switch (r[3] & 3) {
        case 1: f |= 0x800; break;
        case 2: f |= 0x400; break;
        case 3: f |= 0x4000; break;
        default: break;
    }
    switch (r[6] & 3) {
        case 1: f |= 0x1000; break;
        case 2: f |= 0x2000; break;
        default: break;
    }
    if (st->prefix_hash_size != 0) {
        if (r[0] & 1) f |= 0x200;
        if (r[1] >= 64) f |= 0x4;
        switch ((r[1] >> 3) & 3) {
            case 1: f |= 0x8; break;
            case 2: f |= 0x2; break;
            case 3: f |= 0xA; break;
            default: break;
        }
        if ((r[1] >> 1) & 3) f |= 0x100;
        if (r[1] & 1) f |= 0x1;
        if (r[4] & 0x80) f |= 0x40;
        if (r[5] & 1) f |= language == 6 ? 0x20 : language == 11 ? 0x80 : 0;
        if (r[6] & 4) f |= 0x10;
    } else if (!affix && language == 15) {
        if (r[1] & 1) f |= 0x1;
        if (r[4] & 1) f |= 0x200;
        if (r[6] & 4) f |= 0x10;
    }
    return f;
}

int spell_decode_attributes(int mark, int language, int k, const unsigned char* r, const LexiconState* st,
                            WordRecord* wr) {
    wr->entry_flags[k] = 0;
    wr->entry_link[k] = 0;
    wr->entry_packed[k] = 0;
    wr->entry_b1[k] = 0;
    const bool compound = st->prefix_hash_size != 0;
    const bool affix = wr->affix.short_hash_size != 0;
    const uint16_t f = spell_entry_flag_bits(language, r, st, affix);
    if (compound) {
        wr->entry_link[k] = static_cast<uint8_t>((r[4] >> 1) & 0x3F);
        wr->entry_packed[k] = static_cast<uint8_t>(((r[4] & 1) << 7) | ((r[5] >> 1) & 0x7F));
    } else if (affix) {
        unsigned hi = (r[1] >> 3) & 7u;
        wr->affix.affix_class = static_cast<uint16_t>((language == 12 ? hi : hi << 4) | ((r[4] >> 1) & 0xF));
        if (language == 8 && (r[4] & 1)) wr->affix.affix_class |= 0x80;
        int b = (r[1] >> 1) & 3;
        if (b == 1) wr->entry_b1[k] |= 0x10;
        else if (b == 2) wr->entry_b1[k] |= 0x20;
        wr->entry_b1[k] |= static_cast<uint8_t>(((r[5] >> 6) & 3) | (((r[5] >> 3) & 3) << 2));
        wr->entry_b2[k] |= static_cast<uint8_t>((((r[5] >> 1) & 3) << 3) | ((r[5] & 1) << 2) |
                                                 (((r[6] >> 2) & 1) << 1));
        spell_affix_masks(st, wr);
    } else if (language == 15 || language == 16) {
        int b = (r[1] >> 1) & 3;
        wr->entry_b1[k] = static_cast<uint8_t>(b == 1 ? 1 : b == 2 ? 2 : 0);
    } else if (language == 1 || language == 2) {
        wr->entry_b1[k] = static_cast<uint8_t>((r[4] >> 1) & 0x3F);
    }
    wr->entry_flags[k] = f;
    // An entry's mark: where its parts meet (two words, a spelling variant's
    // joint), or else a byte of its own.
    if (mark > 0) {
        if (f & 0x60) {
            spell_mask_clear(&wr->aux_mask);
            spell_mask_set(&wr->aux_mask, mark - 1);
        } else {
            wr->entry_b1[k] = static_cast<uint8_t>(mark);
        }
    }
    if (wr->word_case >= wr->entry_case[k] || wr->entry_case[k] == SPELL_CASE_ANY || wr->attr_flags == 0)
        wr->attr_flags = f;
    return 0;
}

// ---- result list ---------------------------------------------------------------

void spell_list_reset(WordRecord* wr) {
    wr->alt_count = 0;
    wr->alt_used = 0;
    if (wr->alt_text) wr->alt_text[0] = '\0';
}

int spell_list_add(const char* text, int n, int16_t* count, int16_t* used, int max, int capacity, char* buffer,
                   int16_t* offsets) {
    if (n < 0 || *count >= max || *used + n >= capacity || *count >= SPELL_ALT_MAX) return 8;
    for (int i = 0; i < *count; ++i) {
        const char* s = buffer + offsets[i];
        int len = static_cast<int>(std::strlen(s));
        int cmp = n > len ? n : len;
        if (std::strncmp(s, text, static_cast<size_t>(cmp)) == 0 && len == n) return 11;
    }
    offsets[*count] = *used;
    std::memcpy(buffer + *used, text, static_cast<size_t>(n));
    buffer[*used + n] = '\0';
    *count = static_cast<int16_t>(*count + 1);
    *used = static_cast<int16_t>(*used + n + 1);
    return 10;
}

int spell_list_append(const char* text, int n, WordRecord* wr, int check) {
    if (wr->alt_count >= wr->alt_max || wr->alt_used + n >= wr->alt_size) return 8;
    if (check == 2 && wr->alt_count > 0) {
        const char* last = wr->alt_text + wr->alt_offsets[wr->alt_count - 1];
        if (static_cast<int>(std::strlen(last)) == n && std::strncmp(last, text, static_cast<size_t>(n)) == 0)
            return 11;
    }
    if (check == 1 || check == 2)
        return spell_list_add(text, n, &wr->alt_count, &wr->alt_used, wr->alt_max, wr->alt_size,
                              wr->alt_text, wr->alt_offsets);
    wr->alt_offsets[wr->alt_count] = wr->alt_used;
    std::memcpy(wr->alt_text + wr->alt_used, text, static_cast<size_t>(n));
    wr->alt_text[wr->alt_used + n] = '\0';
    wr->alt_count = static_cast<int16_t>(wr->alt_count + 1);
    wr->alt_used = static_cast<int16_t>(wr->alt_used + n + 1);
    return 10;
}

// ---- short-word hash ---------------------------------------------------------------

int spell_short_word_probe(const char* text, int first, int last, uint16_t* check, int* slot, unsigned size,
                           const unsigned char* table) {
    if (!table || size < 4) return 11;
    uint16_t v, sh;
    spell_word_hash(text, first, last, &v, &sh);
    *check = v;
    const unsigned slots = size / 4;
    unsigned s = sh & (slots - 1);
    unsigned k = v & 7u;
    unsigned step = 3 - k;
    for (int j = 0; j < 11; ++j) {
        uint32_t word = lex_get32(table + 4 * s);
        if (word == 0) return 11;
        if ((word & 0x7FFF) == v) {
            *slot = static_cast<int>(s);
            return 10;
        }
        step += 2 * k;
        s = (s + step) % slots;
    }
    return 11;
}

// ---- word hash table -----------------------------------------------------------------

int spell_hash_lookup(const char* word, int length, int* final_flag, CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    LexiconState* st = ctx->state;
    WordRecord* wr = ctx->record;
    *final_flag = 0;
    if (!ctx->hash_slots || length <= 0) return 11;
    uint16_t v, sh;
    spell_word_hash(word, 0, length - 1, &v, &sh);
    const uint32_t mask = ctx->hash_slots - 1;
    uint32_t s = sh & mask;
    const uint32_t b = v & 0xFF;
    uint32_t step = 3 - b;
    int k = 0, answer = 11;
    for (int j = 0; j <= ctx->probe_limit; ++j) {
        unsigned char* p = hash_slot(ctx, s);
        if (slot_matches(p, v, length)) {
            if (k > 4) break;
            uint32_t a = slot_attr(p);
            if (p[1] & 0x08) *final_flag = 1;
            if (a == 0) {
                wr->entry_attr[0] = 0;
                p[0] |= 0x80;
                return 10;
            }
            const unsigned char* r = attr_record(st, a);
            uint8_t cls = r ? spell_variant_class(r, st->language) : 0;
            if (r && variant_passes(cls, wr->variant_filter, st->language)) {
                int cc = (r[2] >> 5) & 7;
                wr->entry_case[k] = static_cast<uint8_t>(cc);
                mask_for_case(cc, length, &wr->entry_case_mask[k]);
                wr->entry_b2[k] = cls;
                wr->entry_attr[k] = static_cast<uint16_t>(a);
                spell_decode_attributes(0, st->language, k, r, st, wr);
                ++k;
                wr->entry_count = static_cast<int16_t>(k);
                p[0] |= 0x80;
                answer = 10;
                if (*final_flag) return answer;
            }
        }
        do {
            step += 2 * b;
        } while ((step & mask) == 0 && step == ctx->hash_slots);
        s = (s + step) & mask;
    }
    return answer;
}

int spell_hash_remember(const char* word, int length, int case_class, int index, int final_flag,
                        CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    WordRecord* wr = ctx->record;
    if (case_class == SPELL_CASE_MIXED || !ctx->hash_slots || length <= 0) return 11;
    uint16_t v, sh;
    spell_word_hash(word, 0, length - 1, &v, &sh);
    const uint32_t n = wr->entry_attr[index] & 0x7FF;
    const uint32_t mask = ctx->hash_slots - 1;
    uint32_t s = sh & mask;
    const uint32_t b = v & 0xFF;
    uint32_t step = 3 - b;
    unsigned char* victim = nullptr;
    unsigned char* last = nullptr;
    for (int j = 0; j <= ctx->probe_limit; ++j) {
        unsigned char* p = hash_slot(ctx, s);
        last = p;
        if (slot_matches(p, v, length)) {
            if (slot_attr(p) == n) {
                if (final_flag) p[1] |= 0x08;
                p[0] |= 0x80;
                return 11;
            }
            p[0] |= 0x80;
        } else if (!victim && p[3] != (v & 0xFF) && !(p[0] & 0x80)) {
            bool empty = !p[0] && !p[1] && !p[2] && !p[3];
            if (!empty || (v & 0xFF) != 0) victim = p;
        }
        if (!p[0] && !p[1] && !p[2] && !p[3]) break;
        do {
            step += 2 * b;
        } while (step == ctx->hash_slots);
        s = (s + step) & mask;
    }
    unsigned char* t = victim ? victim : last;
    if (!t) return 11;
    if (t[0] & 0x80) {
        t[0] &= 0x7F;
        return 11;
    }
    const uint32_t lb = static_cast<uint32_t>(length) & 15;
    t[0] = static_cast<unsigned char>(0x80 | ((n >> 4) & 0x7F));
    t[1] = static_cast<unsigned char>(((n & 0xF) << 4) | (final_flag ? 0x08 : 0) | ((lb >> 1) & 7));
    t[2] = static_cast<unsigned char>(((lb & 1) << 7) | ((v >> 8) & 0x7F));
    t[3] = static_cast<unsigned char>(v & 0xFF);
    return 10;
}

// ---- word blocks ---------------------------------------------------------------------

int spell_find_blocks(const LexiconState* st, const char* word, int length, int* first, int* count) {
    *first = 0;
    *count = 0;
    if (st->block_count <= 0 || !st->block_index) return 8;
    unsigned char key[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < st->key_length && i < length; ++i) key[i] = uc(word[i]);
    // lo: first block whose key is not below the word's; hi: last whose key is not above it.
    int a = 0, b = st->block_count;
    while (a < b) {
        int m = (a + b) / 2;
        if (std::memcmp(st->block_index + 4 * m, key, 4) < 0) a = m + 1;
        else b = m;
    }
    int lo = a;
    a = lo, b = st->block_count;
    while (a < b) {
        int m = (a + b) / 2;
        if (std::memcmp(st->block_index + 4 * m, key, 4) <= 0) a = m + 1;
        else b = m;
    }
    int hi = a - 1;
    int start = lo > 0 ? lo - 1 : 0;
    if (hi < start) hi = start;
    *first = start;
    *count = hi - start;
    return 0;
}

namespace {

// Decodes the words of block bn in order.  For each complete word the
// visitor gets (word, length, capital mask, link code, attribute number,
// first difference with W, its value, the entry's mark: its end byte) and returns false to stop.  The
// comparison with W follows the decoding: f is the 1-based position of
// the first difference, v its value (decoded minus W), 0 while equal.
// Returns 1 after the visitor stopped, 0 at the block's end, -1 when the
// block cannot be read or holds damaged data.
//
// skip (a walk without W): asked at each restart point with the word
// decoded there; true jumps to the next restart point, over the words that
// share the restart word's first characters (at least the threshold's).
template <typename Visit>
int decode_block(LexiconState* st, WordRecord* wr, int bn, const unsigned char* W, int word_len, Visit visit,
                 SpellSkipFn skip = nullptr, void* skip_data = nullptr) {
    if (!load_block(st, wr, bn)) return -1;
    const unsigned char* blk = wr->block_buffer;
    const uint32_t index_bytes = skip_index_bytes(st, blk);
    BitReader rd{blk, 0, (st->block_size - index_bytes) * 8u};
    enum { PREFIX, LETTERS, LINK, ATTR } state = PREFIX;
    int prev_len = 0, i = 0, f = 0, v = 0, link = 0, mark = 0;
    // Restart points (an exact lookup, or a walk that may skip runs): the
    // threshold G, the next skip entry, the word's kept length, and bytes of
    // an expansion to drop.
    const int threshold = index_bytes ? blk[st->block_size - 1] : 0;
    const uint32_t entries = index_bytes >= 2 ? (index_bytes - 2) / 3 : 0;
    uint32_t next_entry = 0;
    int kept = 0, drop_bytes = 0, decoded = 0;   // decoded: characters of the word in the buffer
    const int depth = W ? std::min(word_len + 1, threshold < 5 ? 4 : 5) : 0;
    uint32_t attr = 0;
    bool carry_caps = false, prev_caps = false;
    SpellMask caps{};
    unsigned char cur[SPELL_WORD_BUF];
    unsigned char exp[SPELL_LEX_MAX_EXPANSION];
    uint32_t code;
    while (read_code(&rd, st->code_bits, &code) && code != 0) {
        int n = expand_code(st, code, exp);
        if (n < 0) return -1;
        bool jumped = false;
        for (int x = drop_bytes < n ? drop_bytes : n; x < n && !jumped; ++x) {
            const unsigned char byte = exp[x];
            switch (state) {
                case PREFIX: {
                    int drop = byte & 63;
                    if (drop > prev_len) return -1;
                    i = prev_len - drop;
                    if (i > decoded) return -1;   // keeps more than the buffer holds
                    kept = i;
                    if (prev_caps) {
                        SpellMask keep{};
                        for (int p = 0; p < i && p < 64; ++p)
                            if (spell_mask_test(&caps, p)) spell_mask_set(&keep, p);
                        caps = keep;
                    } else {
                        spell_mask_clear(&caps);
                    }
                    caps.w[0] = (caps.w[0] & 0x7FFFFFFFu) | ((byte & 0x80) ? 0x80000000u : 0);
                    carry_caps = (byte & 0x40) != 0;
                    if (f > i) f = i, v = 0;   // the difference lay in the dropped part
                    state = LETTERS;
                    break;
                }
                case LETTERS:
                    if (byte >= 8) {
                        unsigned char letter = byte;
                        if (carry_caps && (st->class_table[byte] & SPC_UPPER)) {
                            letter = static_cast<unsigned char>(byte + 32);
                            spell_mask_set(&caps, i);
                        }
                        if (i >= SPELL_MAX_WORD) return -1;
                        cur[i] = letter;
                        if (W && (f > i || (f == i && v == 0))) {
                            v = static_cast<int>(letter) - static_cast<int>(i < word_len ? W[i] : 0);
                            f = i + 1;
                        }
                        ++i;
                    } else {
                        if (W && f == i && v == 0) {
                            v = -static_cast<int>(i < word_len ? W[i] : 0);
                            f = f + 1;
                        }
                        state = LINK;
                        mark = byte;
                        decoded = i;
                        // A restart point: a word sorting below W within the
                        // jump depth lets the lookup jump to the next restart
                        // point, over words that share its first characters.
                        if (threshold && (W || skip) && kept < threshold && next_entry < entries) {
                            ++next_entry;
                            const bool jump = W ? (f >= 1 && f <= depth && v < 0)
                                                : (threshold >= 4 &&
                                                   skip(skip_data, reinterpret_cast<const char*>(cur), i));
                            if (jump) {
                                if (next_entry >= entries) return 0;   // every later word sorts below W
                                const uint32_t at = st->block_size - 2 - 3 * next_entry;
                                const int a = blk[at];
                                const uint32_t number = blk[at - 1] | ((blk[at - 2] & 3u) << 8);
                                if (a == 0 || number == 0) return 0;
                                const uint32_t pos = (number - 1) * static_cast<uint32_t>(st->code_bits);
                                const int before = blk[at - 2] >> 2;   // the length of the word before it
                                if (pos >= rd.limit) return -1;
                                rd.pos = pos;
                                prev_len = before;
                                prev_caps = false;
                                drop_bytes = a - 1;
                                state = PREFIX;
                                jumped = true;
                                break;
                            }
                        }
                    }
                    break;
                case LINK:
                    link = byte >> 3;
                    attr = (byte & 7u) << 8;
                    state = ATTR;
                    break;
                case ATTR: {
                    attr |= byte;
                    const int len = i;
                    prev_len = len > 63 ? 63 : len;
                    prev_caps = carry_caps;
                    state = PREFIX;
                    cur[len] = 0;
                    if (!visit(cur, len, caps, link, attr, v, mark)) return 1;
                    break;
                }
            }
        }
        if (!jumped) drop_bytes = 0;
    }
    return 0;
}

}  // namespace

int spell_scan_blocks(const char* word, int word_len, int first_block, int count, LexiconState* st,
                      WordRecord* wr) {
    if (wr->mode != 17 && word_len <= 0) return 11;
    if (wr->no_lexicon) return 8;
    const unsigned char* W = reinterpret_cast<const unsigned char*>(word);
    int from = first_block, last = first_block + count;
    if (wr->mode == 3 && count > 0) {
        // Search mode: the blocks of a run that share the word's key are
        // judged by their first words alone.  The first block whose first
        // word does not sort below the word ends the search; the scan then
        // covers the block before it and that block (and, when that first
        // word is the word itself, the next one, for homographs that
        // straddle the blocks).
        int bn = first_block + 1;
        for (;; ++bn) {
            bool any = false;
            int first_v = 0;
            // The block's first word as stored (no restart jump before it),
            // compared with the word: below, equal or above.
            const int r = decode_block(st, wr, bn, nullptr, 0,
                                       [&](const unsigned char* w, int len, const SpellMask&, int, uint32_t, int, int) {
                                           any = true;
                                           first_v = std::memcmp(w, W, static_cast<size_t>(std::min(len, word_len)));
                                           if (first_v == 0) first_v = len - word_len;
                                           return false;
                                       });
            if (r < 0) return 11;
            if ((!any || first_v < 0) && bn < last) continue;
            if (!any || first_v < 0) {
                from = bn;   // the range's last block: the word can only lie in it
            } else {
                from = bn - 1;
                last = first_v > 0 ? bn : std::min(bn + 1, last);
            }
            break;
        }
    }
    bool found = false, past = false, damaged = false;
    for (int bn = from; bn <= last && !past && !damaged; ++bn) {
        int r = decode_block(st, wr, bn, W, word_len,
                             [&](const unsigned char*, int len, const SpellMask& caps, int, uint32_t attr, int v,
                                 int mark) {
                                 if (v > 0) {   // sorted: every later word sorts above W
                                     past = true;
                                     return false;
                                 }
                                 if (v != 0 || len != word_len) return true;
                                 const unsigned char* r = attr_record(st, attr);
                                 if (!r) {
                                     damaged = true;
                                     return false;
                                 }
                                 uint8_t cls = spell_variant_class(r, st->language);
                                 if (!variant_passes(cls, wr->variant_filter, st->language)) return true;
                                 int e = wr->entry_count;
                                 if (e >= SPELL_HOMOGRAPHS) return true;
                                 wr->entry_case[e] = static_cast<uint8_t>((r[2] >> 5) & 7);
                                 wr->entry_case_mask[e] = caps;
                                 wr->entry_b2[e] = cls;
                                 wr->entry_attr[e] = static_cast<uint16_t>(attr);
                                 spell_decode_attributes(mark, st->language, e, r, st, wr);
                                 wr->entry_count = static_cast<int16_t>(e + 1);
                                 found = true;
                                 return true;
                             });
        // A block that cannot be read ends the lookup as "not found", even
        // after a match: the homographs recorded may be incomplete.
        if (r < 0) return 11;
    }
    return found ? 10 : 11;
}

int spell_walk_lexicon(LexiconState* st, WordRecord* wr, SpellWalkFn fn, void* data) {
    return spell_walk_blocks(st, wr, 0, st->block_count - 1, fn, data);
}

int spell_walk_blocks(LexiconState* st, WordRecord* wr, int first, int last, SpellWalkFn fn, void* data) {
    return spell_walk_blocks_skipping(st, wr, first, last, fn, nullptr, data);
}

int spell_walk_blocks_skipping(LexiconState* st, WordRecord* wr, int first, int last, SpellWalkFn fn,
                               SpellSkipFn skip, void* data) {
    int words = 0;
    if (first < 0) first = 0;
    if (last >= st->block_count) last = st->block_count - 1;
    for (int bn = first; bn <= last; ++bn) {
        bool stop = false;
        int r = decode_block(st, wr, bn, nullptr, 0,
                             [&](const unsigned char* w, int len, const SpellMask& caps, int, uint32_t attr, int,
                                 int) {
                                 ++words;
                                 const unsigned char* rec = attr_record(st, attr);
                                 if (!fn(data, reinterpret_cast<const char*>(w), len, &caps,
                                         rec ? (rec[2] >> 5) & 7 : -1, rec ? spell_variant_class(rec, st->language) : 0,
                                         rec)) {
                                     stop = true;
                                     return false;
                                 }
                                 return true;
                             },
                             skip, data);
        if (r < 0) return -1;
        if (stop) break;
    }
    return words;
}

int spell_block_lookup(const char* word, int length, CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    LexiconState* st = ctx->state;
    WordRecord* wr = ctx->record;
    if (length > st->max_word_length) return 11;
    wr->attr_flags = 0;
    wr->entry_count = 0;
    wr->mode = 3;
    int first = 0, count = 0;
    if (spell_find_blocks(st, word, length, &first, &count) != 0) return 11;
    if (spell_scan_blocks(word, length, first, count, st, wr) != 10 || wr->entry_count == 0) return 11;
    return 10;
}

// ---- the lookup -------------------------------------------------------------------

namespace {

// Picks attr_flags from the first homograph whose case matches the word's;
// false when none qualifies.
bool choose_homograph(WordRecord* wr) {
    for (int k = 0; k < wr->entry_count; ++k) {
        if (wr->entry_case[k] == wr->word_case ||
            (wr->entry_case[k] == SPELL_CASE_ANY && wr->word_case == SPELL_CASE_LOWER)) {
            wr->attr_flags = wr->entry_flags[k];
            return true;
        }
    }
    return false;
}

// A word in capitals or with a capital first letter, and a remembered
// homograph in small letters (or of any case): the word is that one.
bool capital_form_of_a_small_entry(WordRecord* wr) {
    if (wr->word_case != SPELL_CASE_INITIAL && wr->word_case != SPELL_CASE_UPPER) return false;
    for (int k = 0; k < wr->entry_count; ++k) {
        if (wr->entry_case[k] == SPELL_CASE_LOWER || wr->entry_case[k] == SPELL_CASE_ANY) {
            wr->attr_flags = wr->entry_flags[k];
            return true;
        }
    }
    return false;
}

void swap_homographs(WordRecord* wr, int a, int b) {
    auto sw = [](auto& x, auto& y) {
        auto t = x;
        x = y;
        y = t;
    };
    sw(wr->entry_case[a], wr->entry_case[b]);
    sw(wr->entry_case_mask[a], wr->entry_case_mask[b]);
    sw(wr->entry_attr[a], wr->entry_attr[b]);
    sw(wr->entry_flags[a], wr->entry_flags[b]);
    sw(wr->entry_b1[a], wr->entry_b1[b]);
    sw(wr->entry_b2[a], wr->entry_b2[b]);
    sw(wr->entry_link[a], wr->entry_link[b]);
    sw(wr->entry_packed[a], wr->entry_packed[b]);
}

}  // namespace

int spell_base_letters(char* text, int mode, CheckerBlock* block) {
    // Mode 2 (a diaeresis at a compound's joint) belongs to the compound analysis.
    if (mode != 3 || !text || !block || !block->context) return 8;
    const uint32_t* cls = block->context->state->class_table;
    WordRecord* wr = block->context->record;
    for (int i = 0; i < SPELL_MAX_WORD && text[i]; ++i) {
        const unsigned char c = uc(text[i]);
        if (!(cls[c] & (SPC_ACUTE | SPC_GRAVE))) continue;
        const unsigned char cap = (cls[c] & SPC_LOWER) ? static_cast<unsigned char>(c - 32) : c;
        unsigned char base = cap;
        if (cap >= 0xC0 && cap <= 0xC5) base = 'A';
        else if (cap == 0xC7) base = 'c';
        else if (cap >= 0xC8 && cap <= 0xCB) base = 'E';
        else if (cap >= 0xCC && cap <= 0xCF) base = 'I';
        else if (cap >= 0xD2 && cap <= 0xD6) base = 'O';
        else if (cap >= 0xD9 && cap <= 0xDC) base = 'U';
        if (cls[base] & SPC_UPPER) base = static_cast<unsigned char>(base + 32);
        if (base == c) continue;
        text[i] = static_cast<char>(base);
        wr->rec_flags |= 0x10;
    }
    return 0;
}

int spell_user_replacement(CheckerBlock* block, const UserDictHit* hit, int index, uint16_t* flags) {
    WordRecord* wr = block->context->record;
    block->word_flags |= 0x20;
    if (!hit || hit->repl_length == 0 || index < 0 || index >= SPELL_HOMOGRAPHS) return 11;
    char text[SPELL_WORD_BUF];
    ReplacementRequest rq{};
    rq.dict = hit->dict;
    rq.client = block->client;
    rq.offset = hit->repl_offset;
    rq.length = hit->repl_length;
    rq.buffer = text;
    if (dict_read_replacement(&rq) != 0) return 11;
    const int n = static_cast<int>(strnlen(text, SPELL_MAX_WORD));
    if (n <= 0) return 11;
    // It fits a word written with at least the entry's capitals; a word in
    // mixed case needs the entry's very capitals, unless the entry is the
    // last homograph.
    const bool fits = wr->word_case >= wr->entry_case[index] &&
                      (wr->word_case != SPELL_CASE_MIXED ||
                       (wr->word_case_mask.w[0] == wr->entry_case_mask[index].w[0] &&
                        wr->word_case_mask.w[1] == wr->entry_case_mask[index].w[1]) ||
                       wr->entry_count == index + 1);
    if (!fits) {
        block->word_flags &= ~0x20u;
        return 11;
    }
    SpellMask caps;
    wr->entry_case[index] = static_cast<uint8_t>(
        spell_case_class(text, 0, n - 1, &caps, block->context->state->class_table));
    wr->entry_case_mask[index] = caps;
    block->list_flags |= 0x200;
    *flags |= 4;
    spell_list_append(text, n, wr, 1);
    return 2;
}

int spell_lookup_word(const char* word, int length, CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    LexiconState* st = ctx->state;
    WordRecord* wr = ctx->record;
    const int lang = block->language;
    uint16_t flags = 0;
    int answer = 11;
    bool case_conflict = false;
    for (int k = 0; k < SPELL_HOMOGRAPHS; ++k)
        wr->entry_flags[k] = 0, wr->entry_attr[k] = 0, wr->entry_b1[k] = 0, wr->entry_b2[k] = 0;
    wr->entry_count = 0;
    spell_mask_clear(&wr->aux_mask);   // the boundaries are those of the word found
    if (length <= 0 || length > SPELL_MAX_WORD) return 11;

    // 1. The user dictionaries.
    UserDictHit hits[6];
    int nhits = 0;
    if (wr->dict_search && block->client)
        nhits = userdict_query_hits(block->client, lang, word, wr->word_case, &wr->word_case_mask, hits, 6);
    if (nhits > 0) {
        block->list_flags |= 0x20;
        const int count = nhits < SPELL_HOMOGRAPHS ? nhits : SPELL_HOMOGRAPHS;
        for (int i = 0; i < count; ++i) {
            wr->entry_case[i] = hits[i].case_class;
            wr->entry_case_mask[i] = hits[i].capital_mask;
            wr->aux_mask = hits[i].marker_mask;
            wr->entry_user_value[i] = hits[i].dict;
        }
        wr->entry_count = static_cast<int16_t>(count);
        if (nhits == 1 && hits[0].case_class == SPELL_CASE_MIXED && wr->word_case != SPELL_CASE_MIXED) {
            case_conflict = true;
            answer = 11;
        } else {
            // A word the user marked "change to X" is answered with X when
            // X fits the word as written; a mark without a fitting
            // replacement accepts nothing, and the lexicon answers.
            answer = 10;
            for (int i = 0; i < count; ++i) {
                if (!hits[i].change) continue;
                uint16_t rflags = 0;
                const int r = spell_user_replacement(block, &hits[i], i, &rflags);
                ctx->ctx_flags |= rflags;
                if (r != 11) {
                    ctx->ctx_flags |= flags;
                    return r;
                }
                answer = 11;
            }
        }
    }
    if (answer == 10) {
        spell_classify_ending(word, length, st, wr);
        if (wr->aux_mask.w[0] || wr->aux_mask.w[1] ||
            spell_lang_in(lang, spell_lang_bit(1) | spell_lang_bit(3) | spell_lang_bit(5) | spell_lang_bit(8) |
                                    spell_lang_bit(9) | spell_lang_bit(12))) {
            ctx->ctx_flags |= flags;
            return 10;
        }
    }
    if (length > st->max_word_length) return 11;
    const int user_count = nhits;

    // 2. The word hash table.
    bool final_entry = false;
    if (answer != 10 && block->cache_size && (block->verify_option == 0 || st->prefix_hash_size == 0) &&
        length < 18) {
        int fin = 0;
        if (spell_hash_lookup(word, length, &fin, block) == 10) {
            if (wr->entry_attr[0] == 0) {
                ctx->ctx_flags |= 0x400;
                return 11;
            }
            flags |= 0x20;
            final_entry = fin != 0;
            // Only a remembered homograph of the word's own case settles
            // the word here.  The table keeps no mixed-case words, so
            // "BlackBerry" finds at most "blackberry" there, and a later
            // word may take the slot of one of a word's homographs ("at"
            // gone, "At" left): the word blocks answer then (and fill the
            // slots again).
            // A capitalised or all-capitals word whose small-letter form
            // is remembered is settled as well: it stands for that form
            // whatever other homographs the blocks hold (the case rules
            // below judge it as they would after the blocks).
            answer = choose_homograph(wr) || capital_form_of_a_small_entry(wr) ? 10 : 11;
        }
    }
    // 3. The word blocks.
    if (answer != 10) {
        if (spell_block_lookup(word, length, block) == 10) {
            answer = 10;
            flags |= 0x40;
            if (wr->entry_count == 1) final_entry = true;
            if (!choose_homograph(wr)) {
                if (wr->entry_flags[0] & 0x1) wr->attr_flags = wr->entry_flags[1];
                else if (wr->entry_flags[1] & 0x1) wr->attr_flags = wr->entry_flags[0];
            }
        }
    }
    if (answer != 11 && case_conflict && (flags & 0x60)) block->list_flags &= static_cast<uint16_t>(~0x20);
    // Remember found words.
    if (block->cache_size && (flags & 0x40) && answer == 10 && length < 18 &&
        (!spell_lang_in(lang, spell_lang_bit(6) | spell_lang_bit(7) | spell_lang_bit(10) | spell_lang_bit(11) |
                                  spell_lang_bit(13) | spell_lang_bit(17)) ||
         !((wr->entry_flags[0] | wr->entry_flags[1]) & 0x260))) {
        for (int k = 0; k < wr->entry_count; ++k) {
            if (spell_hash_remember(word, length, wr->entry_case[k], k, k == wr->entry_count - 1, block) != 10)
                break;
            flags |= 0x1;
        }
    }
    // French and Spanish written in capitals without their accents: the
    // forms with accents on the capitals (not while trying those forms).
    if (answer != 10 && (lang == 5 || lang == 8) && (block->variant & 0x40) && !wr->restoring_accents) {
        if (wr->word_case == SPELL_CASE_LOWER ||
            (wr->word_case == SPELL_CASE_INITIAL && !(st->class_table[uc(word[0])] & SPC_VOWEL)))
            return 11;
        wr->restoring_accents = 1;
        answer = spell_accent_capitals(word, length, block);
        wr->restoring_accents = 0;
    }
    // Dutch: accents written for stress ("d\xE1t") are not part of the word.
    if (answer != 10 && lang == 11) {
        char plain[SPELL_WORD_BUF];
        std::memcpy(plain, word, static_cast<size_t>(length));
        plain[length] = '\0';
        const uint16_t rec_flags = wr->rec_flags;
        wr->rec_flags &= static_cast<uint16_t>(~0x10);
        spell_base_letters(plain, 3, block);
        if (wr->rec_flags & 0x10) {
            if (spell_block_lookup(plain, length, block) == 10) {
                spell_list_append(plain, length, wr, 1);
                block->alt_count = wr->alt_count;
                block->alt_used = wr->alt_used;
                wr->rec_flags |= 2;
                flags |= 0x4;
                answer = 2;
            }
        } else {
            wr->rec_flags = rec_flags;
        }
    }
    // The one user entry differs in its capitals ("iPhone" for "iphone"):
    // a plain entry accepts the word (the case verdict puts its capitals
    // back); a change entry gives its replacement when that fits, else the
    // word stays unknown.
    if (answer == 11 && case_conflict && (block->list_flags & 0x20) && user_count > 0) {
        if (hits[0].change) {
            uint16_t rflags = 0;
            wr->entry_count = 1;
            wr->entry_case[0] = hits[0].case_class;
            wr->entry_case_mask[0] = hits[0].capital_mask;
            wr->entry_user_value[0] = hits[0].dict;
            const int r = spell_user_replacement(block, &hits[0], 0, &rflags);
            ctx->ctx_flags |= rflags;
            if (r != 11) {
                ctx->ctx_flags |= flags;
                return r;
            }
        } else {
            wr->entry_count = 1;
            wr->entry_case[0] = hits[0].case_class;
            wr->entry_case_mask[0] = hits[0].capital_mask;
            wr->aux_mask = hits[0].marker_mask;
            wr->entry_user_value[0] = hits[0].dict;
            answer = 10;
        }
    }
    // Remember unknown words.
    if (block->cache_size && answer == 11) {
        wr->entry_attr[0] = wr->entry_attr[1] = 0;
        if (spell_hash_remember(word, length, 0, 0, 1, block) == 10) flags |= 0x200;
    }
    // Order the homographs by case class, lowest first.
    if (answer == 10 && wr->entry_count >= 2) {
        for (int a = 0; a < wr->entry_count; ++a)
            for (int b = a + 1; b < wr->entry_count; ++b)
                if (wr->entry_case[b] < wr->entry_case[a]) swap_homographs(wr, a, b);
    }
    // German: nouns of the compound lexicon marked 0x20 are not words alone.
    if (lang == 6 && answer == 10) {
        bool marked = (wr->entry_flags[0] & 0x20) || (wr->entry_count >= 2 && (wr->entry_flags[1] & 0x20));
        if (marked) {
            bool capital_first = spell_mask_test(&wr->word_case_mask, 0);
            if (!(capital_first && !(wr->entry_flags[0] & 0x20))) answer = 11;
            else if (wr->word_case == SPELL_CASE_MIXED) {
                wr->entry_count = 1;
                wr->entry_case[0] = SPELL_CASE_INITIAL;
            }
        }
    }
    (void)final_entry;
    ctx->ctx_flags |= flags;
    return answer;
}
