// spell_lexicon.cpp - opening, checking, loading and closing a main lexicon.
//
// The open reads the 1024-byte header, checks every count that later code
// indexes with (hash sizes are powers of two, the hash list is whole
// records, the rule count fits the mask area, the word blocks and the
// sections lie inside the file, the block index holds one key per block,
// the decoding tables are large enough for the code width), loads every
// section except the word blocks into memory and fills the word hash table
// from the hash list.  A lexicon that fails a check is refused with
// SPELL_OPEN_BADHEADER; nothing is read out of bounds later.
#include <cstdlib>
#include <cstring>

#include "spell/spell_engine.h"
#include "spell/spell_file.h"

namespace {

// Frees all that a context owns and clears block->context, and copes with a context that is only
// partly built: calloc left unset pointers null, and free ignores those. The file handle is closed
// here only while state->file is not negative, so whoever closes it earlier must reset that field.
void release_context(CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    if (!ctx) return;
    if (ctx->state) {
        if (ctx->state->file >= 0) spell_file_close(ctx->state->file);
        std::free(ctx->state);
    }
    if (ctx->record) {
        std::free(ctx->record->block_buffer);
        // The last argument is 0 here and 1 in spell_new_context. The work buffers hang off the
        // record, so this has to come before the record is freed.
        spell_work_buffers(&ctx->record->work, SPELL_WORD_BUF, 0);
        std::free(ctx->record);
    }
    for (int i = 0; i < SEC_COUNT; ++i) std::free(ctx->sections[i]);
    for (unsigned char*& b : ctx->hash_blocks) std::free(b), b = nullptr;
    std::free(ctx);
    block->context = nullptr;
}

// Zero is not a power of two here, so callers that accept an empty table must test for it
// separately.
bool is_power_of_two(uint32_t v) { return v && (v & (v - 1)) == 0; }

// The hash slot s of the word hash table.
inline unsigned char* slot_at(CheckerContext* ctx, uint32_t s) {
    // A piece holds 8192 slots of 4 bytes. Slot 10000 of a larger table is in piece 1 at byte
    // (10000 - 8192) x 4 = 7232; a table of exactly 8192 slots still fits in piece 0.
    if (ctx->hash_slots > 8192) return ctx->hash_blocks[s >> 13] + (s & 8191) * 4;
    return ctx->hash_blocks[0] + s * 4;
}

// Any nonzero attribute number marks a slot as taken, because all its 11 bits are stored in p[0]
// and the top half of p[1].
inline bool slot_free(const unsigned char* p) { return p[0] == 0 && p[1] == 0 && (p[2] & 0x0F) == 0; }

// Unpacks one 6-byte hash list record and stores it in the first free slot of its probe chain.
// Earlier records keep their slots, so the order of the list decides who gets in, and a record
// that finds ten slots taken is dropped without an error.
void preload_record(CheckerContext* ctx, const unsigned char* r) {
    uint64_t v = 0;
    for (int i = 0; i < 6; ++i) v = (v << 8) | r[i];
    uint32_t attr = static_cast<uint32_t>(v >> 35) & 0x7FF;
    uint32_t slot_hash = static_cast<uint32_t>(v >> 20) & 0x7FFF;
    uint32_t length_bits = static_cast<uint32_t>(v >> 15) & 0xF;
    uint32_t check = static_cast<uint32_t>(v) & 0x7FFF;
    const uint32_t mask = ctx->hash_slots - 1;
    uint32_t s = slot_hash & mask;
    uint32_t b = check & 0xFF;
    // The step grows by 2b before each move, so for b = 5 it starts at -2 and the moves are 8, 18
    // and 28. The unsigned wrap does no harm, since the mask keeps only low bits. A lookup must
    // follow the same chain to find these entries.
    uint32_t step = 3 - b;
    for (int j = 0; j < 10; ++j) {
        unsigned char* p = slot_at(ctx, s);
        if (slot_free(p)) {
            // Attribute 0x12C, length bits 9 and check 0x1234 are packed as 12 C4 92 34: the
            // length is split, with its upper three bits in p[1] and its lowest bit on top of
            // p[2].
            p[0] = static_cast<unsigned char>((attr >> 4) & 0x7F);
            p[1] = static_cast<unsigned char>(((attr & 0xF) << 4) | ((length_bits >> 1) & 7));
            p[2] = static_cast<unsigned char>(((length_bits & 1) << 7) | ((check >> 8) & 0x7F));
            p[3] = static_cast<unsigned char>(check & 0xFF);
            return;
        }
        step += 2 * b;
        s = (s + step) & mask;
    }
}

// Only records the reason and gives the common error code 8; it releases nothing, so the caller
// still has to deal with handles and memory. Bits add up in open_flags.
int fail(CheckerBlock* block, uint16_t bit) {
    block->open_flags |= bit;
    return 8;
}

}  // namespace

// Builds an empty context with no file attached. It overwrites block->context, so an earlier
// context must be closed first. If memory runs out, the context is released again and
// block->context is null on return.
int spell_new_context(CheckerBlock* block) {
    CheckerContext* ctx = static_cast<CheckerContext*>(std::calloc(1, sizeof(CheckerContext)));
    if (!ctx) return fail(block, SPELL_OPEN_NOMEM);
    block->context = ctx;
    ctx->state = static_cast<LexiconState*>(std::calloc(1, sizeof(LexiconState)));
    ctx->record = static_cast<WordRecord*>(std::calloc(1, sizeof(WordRecord)));
    if (!ctx->state || !ctx->record || !spell_work_buffers(&ctx->record->work, SPELL_WORD_BUF, 1)) {
        release_context(block);
        return fail(block, SPELL_OPEN_NOMEM);
    }
    LexiconState* st = ctx->state;
    WordRecord* wr = ctx->record;
    st->file = SPELL_NO_FILE;
    st->block_base = SPELL_LEX_HEADER;
    st->language = block->language;
    wr->no_lexicon = 0;
    wr->variant_filter = static_cast<uint16_t>(block->variants == 16 ? 0xFF : block->variants);
    // The record borrows these two buffers from the block; release_context does not free them, and
    // the block must stay in place as long as the context is used.
    wr->alt_text = block->alt_text;
    wr->alt_offsets = block->alt_offsets;
    wr->alt_size = SPELL_ALT_SIZE;
    wr->alt_max = SPELL_ALT_MAX;
    std::memset(block->alt_text, 0, sizeof block->alt_text);
    std::memset(block->alt_offsets, 0, sizeof block->alt_offsets);
    wr->dict_search = 1;
    // Block numbers start at 0, so -1 is needed to say that no block is in the buffer.
    wr->cached_block = -1;
    st->open = 1;
    block->open_flags |= SPELL_OPEN_IS_OPEN;
    return 0;
}

// Checks the header h, then loads hash list, sections, class table and rule masks in one forward
// pass over the file. The caller must already have set st->file_size and st->language. On failure
// it returns 8 and leaves what it has allocated in the context for release_context; closing the
// file is left to the caller.
int spell_read_lexicon_header(int file, const unsigned char* h, CheckerBlock* block) {
    CheckerContext* ctx = block->context;
    LexiconState* st = ctx->state;
    WordRecord* wr = ctx->record;

    // Counts and sizes.
    ctx->lexicon_version = lex_get16(h + LEXH_LEXICON_VERSION);
    ctx->max_part_len = static_cast<int16_t>(lex_get16(h + LEXH_MAX_PART_LEN));
    ctx->min_part_len = static_cast<int16_t>(lex_get16(h + LEXH_MIN_PART_LEN));
    // A header with both limits 0, or with the minimum not below the maximum, gets a maximum of
    // 64; the minimum stays as read.
    if (ctx->min_part_len >= ctx->max_part_len) ctx->max_part_len = 64;
    ctx->hash_list_bytes = lex_get32(h + LEXH_HASH_LIST_BYTES);
    st->block_size = lex_get16(h + LEXH_BLOCK_SIZE);
    st->block_count = lex_get16(h + LEXH_BLOCK_COUNT);
    st->code_bits = static_cast<int16_t>(lex_get16(h + LEXH_CODE_BITS));
    st->key_length = h[LEXH_KEY_LENGTH + 1];
    st->max_word_length = static_cast<int16_t>(lex_get16(h + LEXH_MAX_WORD_LENGTH));
    st->anagram_size = lex_get16(h + LEXH_ANAGRAM_SIZE);
    const uint32_t header_blocks = lex_get16(h + LEXH_HEADER_BLOCKS);
    for (int i = 0; i < SEC_COUNT; ++i) ctx->section_size[i] = lex_get16(h + kSectionSizeField[i]);
    if (ctx->lexicon_version <= 305) {
        block->word_flags |= 0x800;
        return fail(block, SPELL_OPEN_TOO_OLD);
    }

    // Checks of everything later code indexes with.
    const uint32_t rule_count = ctx->section_size[SEC_RULES] / 8;
    const uint64_t blocks_end =
        SPELL_LEX_HEADER + static_cast<uint64_t>(st->block_count) * st->block_size;
    // Computed in 64 bits because 65535 x (65535 + 65535) does not fit in 32. With 100 blocks of
    // 1024 bytes and one header block this gives 103424, exactly where the word blocks end.
    const uint64_t hash_at = static_cast<uint64_t>(st->block_size) * (st->block_count + header_blocks);
    bool bad = false;
    bad |= ctx->hash_list_bytes % SPELL_LEX_HASH_RECORD != 0;
    bad |= rule_count > SPELL_LEX_MAX_RULES;
    // A cache size of 0 is allowed and means no hash table. Otherwise it must be 4 bytes times a
    // power of two, because preload_record wraps slots with a mask, and at most 131072 bytes,
    // which makes four pieces.
    bad |= block->cache_size != 0 && (!is_power_of_two(block->cache_size / 4) ||
                                     block->cache_size % 4 != 0 || block->cache_size > 4 * 32768);
    bad |= st->key_length > 4;
    bad |= st->max_word_length > SPELL_MAX_WORD;
    if (st->block_count > 0) {
        bad |= st->block_size < 4 || st->code_bits < 2 || st->code_bits > 16;
        bad |= hash_at < blocks_end;
        // Section sizes are 16-bit fields, so four bytes per block limits a lexicon to 16383
        // blocks (65532 bytes).
        bad |= ctx->section_size[SEC_BLOCK_INDEX] != 4u * static_cast<uint32_t>(st->block_count);
        // The first two bytes of the second table are read below to derive code_offset, so they
        // must exist.
        bad |= ctx->section_size[SEC_DECODE2] < 2 || ctx->section_size[SEC_DECODE3] == 0 ||
               ctx->section_size[SEC_DECODE1] == 0;
        // Only the word blocks are compared with the file size here; a hash list or section that
        // runs past the end shows up later as a short read.
        bad |= blocks_end > static_cast<uint64_t>(st->file_size);
    }
    bad |= ctx->section_size[SEC_ATTR] % SPELL_LEX_ATTR_RECORD != 0;
    bad |= ctx->section_size[SEC_SHORT_HASH] % 4 != 0 ||
           (ctx->section_size[SEC_SHORT_HASH] && !is_power_of_two(ctx->section_size[SEC_SHORT_HASH] / 4));
    if (bad) return fail(block, SPELL_OPEN_BADHEADER);

    ctx->hash_slots = block->cache_size / 4;
    // Section memory, then the hash table.
    for (int i = 0; i < SEC_COUNT; ++i) {
        if (!ctx->section_size[i]) continue;
        // The extra byte leaves room for the zero that ends the text section after its last byte.
        ctx->sections[i] = static_cast<unsigned char*>(std::calloc(1, ctx->section_size[i] + 1));
        if (!ctx->sections[i]) return fail(block, SPELL_OPEN_NOMEM);
    }
    if (block->cache_size) {
        // The split must agree with slot_at: 131072 bytes become four pieces of 32768, while 16384
        // bytes become a single piece of that size.
        const uint32_t pieces = block->cache_size >= 32768 ? block->cache_size / 32768 : 1;
        const uint32_t piece = block->cache_size >= 32768 ? 32768 : block->cache_size;
        for (uint32_t i = 0; i < pieces; ++i) {
            ctx->hash_blocks[i] = static_cast<unsigned char*>(std::calloc(1, piece));
            if (!ctx->hash_blocks[i]) return fail(block, SPELL_OPEN_NOMEM);
        }
    }

    // The hash list.
    if (hash_at > 0x7FFFFFFF || spell_file_seek(file, static_cast<long>(hash_at), 0) != 0)
        return fail(block, SPELL_OPEN_SEEKFAIL);
    ctx->probe_limit = 10;
    // This comes to the smaller of the whole list and one record per slot. With 4096 slots (16384
    // bytes) at most 24576 bytes are loaded, and a list of 20004 bytes is cut back to its own
    // length by the next line.
    uint32_t total = ctx->hash_list_bytes < block->cache_size ? ctx->hash_list_bytes : 6 * ctx->hash_slots;
    if (total > ctx->hash_list_bytes) total = ctx->hash_list_bytes;
    uint32_t done = 0;
    if (ctx->hash_slots && total) {
        // 65532 is 10922 whole records, so no record is split between two reads. As the list
        // length was checked to be a multiple of 6, want cannot round down to 0 and the loop ends.
        unsigned char* chunk = static_cast<unsigned char*>(std::malloc(65532));
        if (!chunk) return fail(block, SPELL_OPEN_NOMEM);
        while (done < total) {
            uint32_t want = total - done;
            if (want > 65532) want = 65532;
            want -= want % SPELL_LEX_HASH_RECORD;
            size_t got = 0;
            if (spell_file_read(file, want, chunk, &got) != 0 || got != want) {
                std::free(chunk);
                return fail(block, SPELL_OPEN_READFAIL);
            }
            for (uint32_t r = 0; r < want; r += SPELL_LEX_HASH_RECORD) preload_record(ctx, chunk + r);
            done += want;
        }
        std::free(chunk);
    }
    // Skips the records that were not loaded. The sections are read from the current position
    // without a seek of their own, so the file must stand exactly at the end of the list.
    if (ctx->hash_list_bytes > done &&
        spell_file_seek(file, static_cast<long>(ctx->hash_list_bytes - done), 1) != 0)
        return fail(block, SPELL_OPEN_SEEKFAIL);

    // The sections, in file order.
    for (int i = 0; i < SEC_COUNT; ++i) {
        if (!ctx->section_size[i]) continue;
        size_t got = 0;
        if (spell_file_read(file, ctx->section_size[i], ctx->sections[i], &got) != 0 ||
            got != ctx->section_size[i])
            return fail(block, SPELL_OPEN_READFAIL);
    }
    if (ctx->sections[SEC_TEXT]) ctx->sections[SEC_TEXT][ctx->section_size[SEC_TEXT]] = 0;

    // Derived values.
    if (st->block_count > 0) {
        const unsigned char* t2 = ctx->sections[SEC_DECODE2];
        const int32_t limit = 1 << st->code_bits;
        // With 12 code bits and a first word of 3000 the offset is 4096 - 3000 - 1 = 1095: codes 1
        // to 1095 stand for bytes, higher ones for pairs. A result below 1 would leave no code for
        // plain bytes.
        st->code_offset = limit - lex_get16(t2) - 1;
        if (st->code_offset < 1) return fail(block, SPELL_OPEN_BADHEADER);
    }
    // A section shorter than six bytes leaves the four values at the 0 they got from calloc. A
    // first word of 7 with 10 groups gives anagram_first 6 and anagram_groups_at 26.
    if (ctx->sections[SEC_ANAGRAM] && ctx->section_size[SEC_ANAGRAM] >= 6) {
        const unsigned char* a = ctx->sections[SEC_ANAGRAM];
        wr->anagram_first = static_cast<uint16_t>(lex_get16(a) - 1);
        wr->anagram_groups = lex_get16(a + 2);
        wr->anagram_last = static_cast<uint16_t>(lex_get16(a + 4) - 1);
        wr->anagram_groups_at = static_cast<uint16_t>(wr->anagram_first + 2 * wr->anagram_groups);
    }
    st->pass_count = static_cast<int16_t>(ctx->section_size[SEC_PASS] / 13);
    wr->rule_count = static_cast<uint16_t>(rule_count);
    const unsigned char* rules = ctx->sections[SEC_RULES];
    for (uint32_t r = 0; r < rule_count; ++r) {
        const unsigned char* a = rules + 8 * r;
        // Each rule is two blank-padded fields of four bytes, and the pointers lead into the
        // section memory itself. "AB  C   " gives lengths 2 and 1; a field without a blank has
        // length 4, so the lengths must be used, as no zero byte ends a field.
        st->rule_first[r] = a;
        st->rule_second[r] = a + 4;
        int la = 0, lb = 0;
        while (la < 4 && a[la] != ' ') ++la;
        while (lb < 4 && a[4 + lb] != ' ') ++lb;
        st->rule_first_len[r] = static_cast<uint8_t>(la);
        st->rule_second_len[r] = static_cast<uint8_t>(lb);
    }

    // Class table and rule masks.
    if (ctx->lexicon_version >= 308) {
        unsigned char raw[1024];
        size_t got = 0;
        if (spell_file_read(file, sizeof raw, raw, &got) != 0) return fail(block, SPELL_OPEN_READFAIL);
        if (got != sizeof raw) return fail(block, SPELL_OPEN_READFAIL);
        for (int c = 0; c < 256; ++c) st->class_table[c] = lex_get32(raw + 4 * c);
    } else {
        // Older lexicons carry no class table, so one is chosen by language; a language without a
        // built-in table cannot be opened in this format.
        const uint32_t* builtin = spell_class_table(st->language);
        if (!builtin) return fail(block, SPELL_OPEN_TOO_OLD);
        std::memcpy(st->class_table, builtin, sizeof st->class_table);
    }
    // Every mask starts as 7, which stays in force for versions before 307 and for lexicons with
    // fewer than two rules. The limit of 1001 rules keeps the read below within 1000 bytes.
    std::memset(st->rule_masks, 7, sizeof st->rule_masks);
    if (ctx->lexicon_version >= 307 && rule_count > 1) {
        size_t got = 0;
        if (spell_file_read(file, rule_count - 1, st->rule_masks, &got) != 0 || got != rule_count - 1)
            return fail(block, SPELL_OPEN_READFAIL);
    }
    spell_bind_sections(ctx);
    return 0;
}

// Copies section pointers and sizes to where the state and the record keep them. Ownership stays
// with ctx->sections, so these copies must not be freed, and binding must be repeated if a section
// is replaced. An absent section gives a null pointer and size 0. The casts lose nothing, as the
// sizes came from 16-bit fields.
void spell_bind_sections(CheckerContext* ctx) {
    LexiconState* st = ctx->state;
    WordRecord* wr = ctx->record;
    st->decode1 = ctx->sections[SEC_DECODE1];
    st->decode1_size = ctx->section_size[SEC_DECODE1];
    st->decode2 = ctx->sections[SEC_DECODE2];
    st->decode2_size = ctx->section_size[SEC_DECODE2];
    st->decode3 = ctx->sections[SEC_DECODE3];
    st->decode3_size = ctx->section_size[SEC_DECODE3];
    st->block_index = ctx->sections[SEC_BLOCK_INDEX];
    st->attr = ctx->sections[SEC_ATTR];
    st->attr_size = static_cast<uint16_t>(ctx->section_size[SEC_ATTR]);
    st->prefix_hash = ctx->sections[SEC_PREFIX_HASH];
    st->prefix_hash_size = static_cast<uint16_t>(ctx->section_size[SEC_PREFIX_HASH]);
    st->rules = ctx->sections[SEC_RULES];
    st->rule_size = static_cast<uint16_t>(ctx->section_size[SEC_RULES]);
    st->pass = ctx->sections[SEC_PASS];
    st->pass_size = static_cast<uint16_t>(ctx->section_size[SEC_PASS]);
    st->misspellings = ctx->sections[SEC_MISSPELLINGS];
    st->misspelling_size = static_cast<uint16_t>(ctx->section_size[SEC_MISSPELLINGS]);
    st->anagram = ctx->sections[SEC_ANAGRAM];
    wr->affix.short_hash = ctx->sections[SEC_SHORT_HASH];
    wr->affix.short_hash_size = static_cast<uint16_t>(ctx->section_size[SEC_SHORT_HASH]);
}

// Returns 0, or 8 with the reason in open_flags. After a failure beyond the first call the context
// still exists and the block still counts as open, so spell_close_lexicon is needed to free it.
int spell_open_lexicon(CheckerBlock* block) {
    if (spell_new_context(block) != 0) return 8;
    CheckerContext* ctx = block->context;
    LexiconState* st = ctx->state;
    int file = SPELL_NO_FILE;
    if (spell_file_open(block->lexicon_dir, block->lexicon_name, &file, SPELL_OPEN_READ) != 0)
        return fail(block, SPELL_OPEN_NOFILE);
    unsigned char header[SPELL_LEX_HEADER + 1];
    size_t got = 0;
    long size = 0;
    // The size is found by seeking to the end; the seek back to 0 is needed for the header read
    // that follows.
    if (spell_file_seek(file, 0, 2) != 0 || spell_file_tell(file, &size) != 0 ||
        spell_file_seek(file, 0, 0) != 0) {
        spell_file_close(file);
        return fail(block, SPELL_OPEN_SEEKFAIL);
    }
    st->file_size = size;
    if (spell_file_read(file, SPELL_LEX_HEADER, header, &got) != 0 || got != SPELL_LEX_HEADER) {
        spell_file_close(file);
        return fail(block, SPELL_OPEN_READFAIL);
    }
    st->format_version = lex_get16(header + LEXH_FORMAT_VERSION);
    if (header[LEXH_MAGIC] != 'C' || lex_get16(header + LEXH_HEADER_KIND) != 6 || st->format_version < 5) {
        spell_file_close(file);
        return fail(block, SPELL_OPEN_BADHEADER);
    }
    int language = header[LEXH_LANGUAGE];
    if (language == 0) language = 19;
    // A block without a language takes over that of the file. Closing does not reset it, so the
    // same block then accepts only lexicons of that language.
    if (block->language == 0) block->language = static_cast<uint8_t>(language);
    if (block->language != language) {
        spell_file_close(file);
        return fail(block, SPELL_OPEN_LANGUAGE);
    }
    // Replaces the value copied in spell_new_context, which may have been 0; the header reader
    // needs the real one to pick a built-in class table.
    st->language = static_cast<uint8_t>(language);
    // From here the state owns the handle and release_context will close it. Until now each error
    // path had to close the local handle itself.
    st->file = file;
    if (spell_read_lexicon_header(file, header, block) != 0) {
        spell_file_close(file);
        // Without this reset the later release_context would close the same handle a second time.
        st->file = SPELL_NO_FILE;
        return 8;
    }
    block->lexicon_variants = lex_get16(header + LEXH_LEXICON_VARIANTS);
    block->selectable_variants = (language == 3 || language == 8) ? 192 : language == 5 ? 240 : 128;
    block->marker_char = SPELL_DEFAULT_MARKER;
    if (header[LEXH_LANGUAGE_TAG] == 'E' && header[LEXH_LANGUAGE_TAG + 1] == 'N') {
        if (header[LEXH_LANGUAGE_TAG + 2] == 'C') block->call_flags |= 6;
        else if (header[LEXH_LANGUAGE_TAG + 2] == 'M') block->call_flags |= 7;
    }
    WordRecord* wr = ctx->record;
    if (st->block_size) {
        // Room for one word block, freed in release_context. Its content is undefined until a
        // block is read, which cached_block = -1 records. A block size of 0 passes the checks only
        // without word blocks, and then there is no buffer.
        wr->block_buffer = static_cast<unsigned char*>(std::malloc(st->block_size));
        if (!wr->block_buffer) return fail(block, SPELL_OPEN_NOMEM);
    }
    wr->cached_block = -1;
    return 0;
}

// May be called after a failed open, or again on a closed block, since a null context is skipped.
// Only the open bit is cleared; the failure bits stay readable in open_flags.
int spell_close_lexicon(CheckerBlock* block) {
    if (block->context && block->context->state) block->context->state->open = 0;
    release_context(block);
    block->open_flags = static_cast<uint16_t>(block->open_flags & ~SPELL_OPEN_IS_OPEN);
    return 0;
}
