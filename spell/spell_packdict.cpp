// spell_packdict.cpp - compressed user dictionaries (kinds 5 and 7): the
// header and its sections, the Huffman tree, the block decoder with the
// exact lookup, and a writer that makes such files.
//
// Everything read from the file is checked before use: sections must lie
// inside the file, the block index must hold one key per block, a block's
// bit stream must hold the symbols its count announces, and an entry may
// not cut more than the previous word had nor grow past a word's length.
// A damaged block ends its scan as "not found".
#include "spell/spell_packdict.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "spell/spell_file.h"
#include "spell/spell_lexfile.h"

namespace {

// Plain char may be signed; without this cast a byte above 0x7F would turn into a negative symbol
// or table index.
inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

constexpr char kMagic[] = "#HEADER COMP START";
constexpr char kRefused[] = "#HEADER COMP STAR";

// A short read counts as a failure, so a caller that gets true has all n bytes. The call moves the
// file position, which is why each read seeks first.
bool read_at(int fd, long pos, void* buf, size_t n) {
    size_t got = 0;
    return spell_file_seek(fd, pos, 0) == 0 && spell_file_read(fd, n, buf, &got) == 0 && got == n;
}

// Bit reader over one block: bits from the most significant end of each byte.
struct Bits {
    const unsigned char* data;
    uint32_t pos, end;   // in bits
};

// The next symbol: 0-255, or -1 when the stream ends or reaches the end symbol.
int next_symbol(const PackedDict* pd, Bits* b) {
    // Each bit picks a child until a leaf is reached. Nodes 0-255 stand for the byte values, 256
    // is the end symbol and 257 upwards are the joined nodes, so the node number itself is the
    // decoded symbol.
    uint16_t n = pd->root;
    for (int depth = 0; n >= 257; ++depth) {
        // The end is tested before each bit, so data is not read past the block. The depth limit
        // ends the walk even if the nodes formed a loop; a real tree has at most 256 joined nodes
        // on a path.
        if (b->pos >= b->end || depth > 600) return -1;
        // For pos 10 this takes byte 1 and shifts it right by 5, which is the third bit from the
        // top.
        int bit = (b->data[b->pos >> 3] >> (7 - (b->pos & 7))) & 1;
        ++b->pos;
        n = bit ? pd->nodes[n].child1 : pd->nodes[n].child0;
        // The last slot is the sentinel of packdict_build_tree and has no children, so reaching it
        // means the tree is unusable.
        if (n >= SPELL_PACK_NODES - 1) return -1;
    }
    return n < 256 ? n : -1;
}

// Keeps one block in pd->block and reads only when another one is asked for. Anything that still
// decodes from the buffer is invalid after a call with a different block number.
bool load_block(PackedDict* pd, int b) {
    if (b < 0 || b >= pd->block_count) return false;
    if (pd->cached_block == b) return true;
    // The mark is dropped before the read, because a failed read may leave the buffer half
    // overwritten; the old number would then vouch for wrong bytes.
    pd->cached_block = -1;
    long pos = pd->base + static_cast<long>(pd->blocks_at) + static_cast<long>(b) * pd->block_size;
    if (!read_at(pd->file, pos, pd->block, pd->block_size)) return false;
    pd->cached_block = b;
    return true;
}

// Symbols of one block with the count the block announces.
struct Stream {
    const PackedDict* pd;
    Bits bits;
    // Symbols not yet decoded. The padding bits at the end of a block look like codes, so the
    // count and not the bit position ends the stream.
    uint32_t left;
    int pending;   // a symbol read ahead, -1 none
    // Once set it stays set. Callers can therefore read several symbols in a row and test it once
    // before they use the result.
    bool bad;
    // A symbol that was read ahead was already taken off the count when peek fetched it, so it is
    // handed out without touching left.
    int get() {
        if (pending >= 0) {
            int s = pending;
            pending = -1;
            return s;
        }
        // Asking for more symbols than announced marks the stream bad; decrementing here would
        // wrap the unsigned count around.
        if (left == 0) {
            bad = true;
            return -1;
        }
        --left;
        int s = next_symbol(pd, &bits);
        if (s < 0) bad = true;
        return s;
    }
    // A failed read leaves pending at -1, the same as no symbol at all, so the caller has to look
    // at bad to learn of the failure.
    int peek() {
        if (pending < 0) pending = get();
        return pending;
    }
    // A symbol still held in pending counts as unread; testing left alone would lose the last
    // symbol after a peek.
    bool done() const { return pending < 0 && left == 0; }
};

// Joins symbols into a number, high byte first. A failed get adds 0xFF to the value, so the result
// is usable only after the caller has found s->bad false.
uint32_t get_be(Stream* s, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<uint32_t>(s->get() & 0xFF);
    return v;
}

}  // namespace

// ---- the Huffman tree --------------------------------------------------------------

int packdict_read_counts(const unsigned char* t, uint32_t n, PackedNode* nodes) {
    // The table is a list of runs: first symbol, last symbol, then one count for each symbol
    // between them, closed by a 0 where the next run would start. The bytes 97 99 5 0 2 0 give 'a'
    // the count 5, 'b' none and 'c' 2. All nodes are cleared first, as a count of zero means the
    // symbol has no code.
    std::memset(nodes, 0, sizeof(PackedNode) * SPELL_PACK_NODES);
    uint32_t p = 0;
    bool first_run = true;
    while (true) {
        if (p >= n) return first_run ? 8 : 0;
        unsigned first = t[p];
        // Zero ends the table only after the first run, so a first run may itself start at symbol
        // 0.
        if (!first_run && first == 0) break;
        if (p + 1 >= n) return 8;
        unsigned last = t[p + 1];
        if (last < first || p + 2 + (last - first) >= n + 1) return 8;
        // The run's counts must all lie inside the table: a run of three at p = 0 needs n to be at
        // least 5.
        if (p + 2 + (last - first + 1) > n) return 8;
        for (unsigned s = first; s <= last; ++s) nodes[s].count = t[p + 2 + (s - first)];
        p += 2 + (last - first + 1);
        first_run = false;
    }
    // The end symbol has no place in the table, whose symbols are single bytes, and so gets a
    // fixed weight of 1.
    nodes[256].count = 1;
    return 0;
}

// Joins the two lightest nodes until one is left and returns it. With 'a' = 5, 'c' = 2 and the end
// symbol = 1, node 257 joins 256 and 'c' (weight 3), node 258 joins 257 and 'a' (weight 8), and
// the codes are 'a' = 1, 'c' = 01, end = 00. The counts are used up on the way, so a second call
// needs them read again.
uint16_t packdict_build_tree(PackedNode* nodes) {
    // The sentinel is heavier than any real node, so m1 and m2 can start at it and the first two
    // candidates replace it.
    nodes[513].count = 0xFFFF;
    uint16_t root = 256;
    for (int n = 257; n < 513; ++n) {
        int m1 = 513, m2 = 513;
        for (int i = 0; i < n; ++i) {
            if (!nodes[i].count) continue;
            // The comparisons are strict, so among equal weights the lower index wins. Reader and
            // writer depend on this: another tie rule would give other codes for the same counts
            // and make existing files unreadable.
            if (nodes[i].count < nodes[m1].count) {
                m2 = m1;
                m1 = i;
            } else if (nodes[i].count < nodes[m2].count) {
                m2 = i;
            }
        }
        // Only one node with a weight remains, and it is the root from the previous round.
        if (m2 == 513) break;
        // The sum fits 16 bits: 256 symbols of at most 255 plus the end symbol make 65281, still
        // below the sentinel's 65535.
        nodes[n].count = static_cast<uint16_t>(nodes[m1].count + nodes[m2].count);
        nodes[n].child0 = static_cast<uint16_t>(m1);
        nodes[n].child1 = static_cast<uint16_t>(m2);
        // A zero count takes a joined node out of later rounds; saved keeps its weight.
        nodes[m1].saved = nodes[m1].count;
        nodes[m2].saved = nodes[m2].count;
        nodes[m1].count = nodes[m2].count = 0;
        root = static_cast<uint16_t>(n);
    }
    nodes[root].saved = nodes[root].count;
    return root;
}

// ---- open and close ------------------------------------------------------------------

void packdict_close(DictSlot* slot) {
    // Also cleans up after an open that stopped halfway: members not reached yet are still null
    // from calloc, and file is negative until it has been opened. Clearing slot->packed makes a
    // second close do nothing.
    PackedDict* pd = slot->packed;
    if (!pd) return;
    if (pd->file >= 0) spell_file_close(pd->file);
    std::free(pd->block);
    std::free(pd->block_index);
    std::free(pd->anagram);
    std::free(pd->change_bits);
    packed_search_free(pd->search);
    std::free(pd);
    slot->packed = nullptr;
}

namespace {

// Visitor for packdict_scan_block that sets one filter bit for each change entry. Two words may
// share a bit, so a set bit means "perhaps" and a clear one "certainly not". It returns true
// throughout, since the scan has to reach every entry.
bool mark_change(void* data, const PackedEntry* e, int) {
    PackedDict* pd = static_cast<PackedDict*>(data);
    if (!(e->flags & PACK_F_CHANGE)) return true;
    int b = dictset_change_bit(e->text, pd->change_bits_size);
    if (b >= 0) pd->change_bits[b >> 3] |= static_cast<unsigned char>(1u << (b & 7));
    return true;
}

// Common exit for a file that can't be used: releases everything the open has gathered so far and
// leaves slot->packed null. Running out of memory is reported separately with 1030.
int refuse(DictSlot* slot, SpellStatus* st) {
    packdict_close(slot);
    spell_status_set(st, 8, 1012);
    return 8;
}

}  // namespace

int packdict_open(DictSlot* slot, long base, SpellStatus* st) {
    PackedDict* pd = static_cast<PackedDict*>(std::calloc(1, sizeof(PackedDict)));
    if (!pd) {
        spell_status_set(st, 8, 1030);
        return 8;
    }
    // These must be set before the first exit through refuse. The 0 from calloc would be taken for
    // an open file, and a cached_block of 0 would claim that block 0 is already loaded.
    pd->file = SPELL_NO_FILE;
    pd->cached_block = -1;
    pd->walk_block = 0;
    pd->kind = slot->kind;
    pd->base = base;
    // Attached to the slot this early because packdict_close finds the memory to release through
    // it.
    slot->packed = pd;
    if (spell_file_open(slot->dir, slot->name, &pd->file, SPELL_OPEN_READ) != 0) return refuse(slot, st);
    if (spell_file_seek(pd->file, 0, 2) != 0 || spell_file_tell(pd->file, &pd->file_size) != 0)
        return refuse(slot, st);
    unsigned char h[SPELL_PACK_HEADER];
    if (base < 0 || !read_at(pd->file, base, h, sizeof h)) return refuse(slot, st);
    if (std::memcmp(h + 38, kRefused, 17) == 0) return refuse(slot, st);
    if (std::memcmp(h + PACK_MAGIC, kMagic, 18) != 0) return refuse(slot, st);
    // A language number above 19 falls back to 0 instead of failing the open.
    pd->language = h[PACK_LANGUAGE + 1] > 19 ? 0 : h[PACK_LANGUAGE + 1];
    pd->block_size = lex_get16(h + PACK_BLOCK_SIZE);
    pd->index_size = lex_get16(h + PACK_INDEX_SIZE);
    pd->key_length = h[PACK_KEY_LENGTH + 1];
    pd->block_count = lex_get16(h + PACK_BLOCK_COUNT);
    pd->max_word_length = lex_get16(h + PACK_MAX_WORD);
    pd->anagram_size = lex_get16(h + PACK_ANAGRAM_SIZE);
    pd->blocks_at = lex_get32(h + PACK_BLOCKS_AT);
    pd->anagram_at = lex_get32(h + PACK_ANAGRAM_AT);
    pd->index_at = lex_get32(h + PACK_INDEX_AT);
    pd->table_at = lex_get32(h + PACK_TABLE_AT);
    pd->counts_at = lex_get32(h + PACK_COUNTS_AT);
    pd->texts_at = lex_get32(h + PACK_TEXTS_AT);
    // The two kinds use the end of the header differently. For kind 7 variant, extra_length and
    // attr stay 0 from calloc.
    if (pd->kind == 7) {
        pd->extra_at = lex_get32(h + PACK_EXTRA_AT);
        pd->change_count = h[PACK_CHANGES7];
    } else {
        pd->change_count = h[PACK_CHANGES5];
        pd->variant = h[PACK_VARIANT5];
        pd->extra_length = h[PACK_EXTRA_LEN5];
        pd->attr = h[PACK_ATTR5];
    }
    // Every section inside the file, in the order the sizes are taken from.
    const uint64_t room = static_cast<uint64_t>(pd->file_size - base);
    // The limits protect later code: keys are compared in a 4-byte buffer, and extra_length is the
    // number of bytes the decoder stores in each entry.
    if (pd->block_size < 16 || pd->block_size > 32768 || pd->key_length < 1 || pd->key_length > 4 ||
        pd->extra_length > 12 || pd->max_word_length > SPELL_MAX_WORD)
        return refuse(slot, st);
    if (pd->index_size != 4u * pd->block_count) return refuse(slot, st);
    // The section lengths below are differences of unsigned offsets; without this order they would
    // wrap to huge values.
    if (pd->anagram_at > pd->index_at || pd->counts_at > pd->texts_at) return refuse(slot, st);
    // The sums are made in 64 bits. In 32 bits an offset of 0xFFFFFFFC plus 8 would come out as 4
    // and pass the test.
    if (pd->index_at + static_cast<uint64_t>(pd->index_size) > room || pd->table_at + 256ull > room ||
        pd->texts_at > room || pd->blocks_at + static_cast<uint64_t>(pd->block_count) * pd->block_size > room)
        return refuse(slot, st);
    if (pd->texts_at - pd->counts_at > 1024 || pd->index_at - pd->anagram_at > 65535) return refuse(slot, st);

    pd->block = static_cast<unsigned char*>(std::calloc(pd->block_size, 1));
    // The extra byte keeps the size above zero, since calloc(0) may return null and an empty
    // dictionary would then look like a lack of memory.
    pd->block_index = static_cast<unsigned char*>(std::calloc(pd->index_size + 1u, 1));
    pd->anagram_bytes = pd->index_at - pd->anagram_at;
    pd->anagram = static_cast<unsigned char*>(std::calloc(pd->anagram_bytes + 1u, 1));
    if (!pd->block || !pd->block_index || !pd->anagram) {
        packdict_close(slot);
        spell_status_set(st, 8, 1030);
        return 8;
    }
    if ((pd->anagram_bytes && !read_at(pd->file, base + pd->anagram_at, pd->anagram, pd->anagram_bytes)) ||
        (pd->index_size && !read_at(pd->file, base + pd->index_at, pd->block_index, pd->index_size)) ||
        !read_at(pd->file, base + pd->table_at, pd->table, 256))
        return refuse(slot, st);
    // The positions in the key table count from 1 and are turned into offsets here. With a = 7 and
    // g = 3, anagram_first becomes 6 and anagram_groups_at 12, matching F and A in
    // packdict_key_table.
    if (pd->anagram_bytes >= 6) {
        const uint16_t a = lex_get16(pd->anagram), g = lex_get16(pd->anagram + 2), c = lex_get16(pd->anagram + 4);
        pd->anagram_first = static_cast<uint16_t>(a - 1);
        pd->anagram_groups = g;
        pd->anagram_groups_at = static_cast<uint16_t>(a - 1 + 2 * g);
        pd->anagram_last = static_cast<uint16_t>(c - 1);
    }
    {
        // The counts have no length field of their own; they reach up to the start of the texts.
        // An empty table is refused, as nothing could be decoded without a tree.
        const uint32_t n = pd->texts_at - pd->counts_at;
        std::vector<unsigned char> counts(n + 1u);
        if (n == 0 || !read_at(pd->file, base + pd->counts_at, counts.data(), n)) return refuse(slot, st);
        if (packdict_read_counts(counts.data(), n, pd->nodes) != 0) return refuse(slot, st);
        pd->root = packdict_build_tree(pd->nodes);
    }
    if (!spell_class_table(pd->language)) return refuse(slot, st);
    slot->language = pd->language;
    slot->language_mask = spell_lang_mask(pd->language);
    slot->dict_variant = pd->variant;
    slot->dict_attr = pd->attr;
    slot->extra_length = pd->extra_length;
    slot->change_count = pd->change_count;
    slot->read_only = 1;
    // Kind 5 keeps a bitmap of its change entries' word hashes.
    if (pd->kind == 5 && pd->change_count) {
        // About three bits for each change entry, rounded up: 10 entries give 30 / 8 = 3 bytes
        // plus 1, so 32 bits.
        uint32_t bytes = pd->change_count * 3u / 8u + (pd->change_count % 8 ? 1 : 0);
        pd->change_bits = static_cast<unsigned char*>(std::calloc(bytes, 1));
        if (!pd->change_bits) {
            packdict_close(slot);
            spell_status_set(st, 8, 1030);
            return 8;
        }
        pd->change_bits_size = bytes * 8;
        // A block that cannot be read leaves the filter incomplete, and a
        // change entry would go unnoticed: the open fails.
        for (int b = 0; b < pd->block_count; ++b)
            if (packdict_scan_block(pd, b, mark_change, pd) < 0) {
                packdict_close(slot);
                spell_status_set(st, 8, 1030);
                return 8;
            }
    }
    return 0;
}

// ---- the blocks ------------------------------------------------------------------------

int packdict_scan_block(PackedDict* pd, int b, PackedVisit visit, void* data) {
    // Decodes the block's entries in order and hands each one to visit. Returns 0 at the end of
    // the block, 1 when visit asked to stop and -1 for a block that can't be read or decoded. The
    // entry lives only for the duration of the call, and visit must not load another block of the
    // same dictionary, because decoding goes on from pd->block.
    if (!load_block(pd, b)) return -1;
    // Decoding starts at bit 16, as the first two bytes hold the number of symbols.
    Stream s{pd, {pd->block, 16, static_cast<uint32_t>(pd->block_size) * 8u}, lex_get16(pd->block), -1, false};
    char prev[SPELL_WORD_BUF] = {0};
    int prev_len = 0;
    const uint32_t* cls = spell_class_table(pd->language);
    for (int index = 0; !s.done(); ++index) {
        PackedEntry e{};
        int cut_sym = s.get();
        if (s.bad) return -1;
        // The low six bits tell how many letters to cut from the end of the previous word, the top
        // two give the case class. After "walked", a cut of 2 and the letters "ing" make
        // "walking". At the start of a block prev is empty, so only a cut of 0 is valid.
        const int cut = cut_sym & 0x3F;
        e.case_class = cut_sym >> 6;
        if (cut > prev_len) return -1;
        int len = prev_len - cut;
        std::memcpy(e.text, prev, static_cast<size_t>(len));
        int flags;
        // Kind 7 has no mark at the end of the text: the first symbol below 16 ends it and is at
        // the same time the flags. A failed read of -1 ends the loop too, hence the test of bad
        // after it.
        if (pd->kind == 7) {
            int c;
            while ((c = s.get()) >= 16) {
                if (len >= SPELL_MAX_WORD) return -1;
                e.text[len++] = static_cast<char>(c);
            }
            if (s.bad) return -1;
            flags = c;
        } else {
            // In kind 5 a 0 closes the letters and the flags follow. A symbol of 16 or less at
            // this point means that no letters are added and is already the flags, so it is only
            // peeked at.
            if (s.peek() > 16) {
                int c;
                while ((c = s.get()) > 0) {
                    if (len >= SPELL_MAX_WORD) return -1;
                    e.text[len++] = static_cast<char>(c);
                }
                if (s.bad) return -1;
            }
            flags = s.get();
            if (s.bad) return -1;
        }
        if (len <= 0) return -1;
        e.text[len] = '\0';
        e.length = len;
        e.flags = static_cast<uint8_t>(flags);
        // Just the mixed case stores its capitals as a mask. For the other classes the mask is
        // rebuilt: position 0 for an initial capital, and every character the class table calls a
        // letter for upper case, which leaves out digits and signs.
        if (flags & PACK_F_CAPS) {
            e.caps.w[0] = get_be(&s, 4);
            e.caps.w[1] = get_be(&s, 4);
        } else if (e.case_class == SPELL_CASE_INITIAL) {
            spell_mask_set(&e.caps, 0);
        } else if (e.case_class == SPELL_CASE_UPPER) {
            for (int i = 0; i < len; ++i)
                if (cls && (cls[uc(e.text[i])] & SPC_LETTER)) spell_mask_set(&e.caps, i);
        }
        // The optional fields carry no tags, so their order is part of the format: capitals,
        // markers, replacement, extra bytes, skipped symbol. entry_symbols has to write them in
        // the same order.
        if (flags & PACK_F_MARKERS) {
            e.markers.w[0] = get_be(&s, 4);
            e.markers.w[1] = get_be(&s, 4);
        }
        if (flags & PACK_F_REPL) {
            e.repl_pos = get_be(&s, 4);
            e.repl_length = static_cast<uint16_t>(get_be(&s, 2));
        }
        if (flags & PACK_F_EXTRA)
            for (int i = 0; i < pd->extra_length; ++i) e.extra[i] = static_cast<unsigned char>(s.get());
        // The value isn't used, but it has to be consumed, or the next entry would start one
        // symbol too early.
        if (flags & PACK_F_SKIP) s.get();
        // One test covers all the optional fields above, and it comes before visit, so a visitor
        // does not see an entry that was cut short.
        if (s.bad) return -1;
        std::memcpy(prev, e.text, static_cast<size_t>(len) + 1);
        prev_len = len;
        if (!visit(data, &e, index)) return 1;
    }
    return 0;
}

void packdict_find_blocks(const PackedDict* pd, const char* word, int n, int* first, int* last) {
    *first = 0;
    *last = -1;
    // Finds the range of blocks that may hold the word, by the first letters of each block's first
    // word. Without blocks the range stays 0 to -1, which makes the caller's loop run zero times.
    if (pd->block_count <= 0) return;
    // Padded with spaces like the keys in the file, so that a word of fewer than four letters
    // compares correctly.
    unsigned char key[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < pd->key_length && i < n; ++i) key[i] = uc(word[i]);
    int a = 0, b = pd->block_count;
    while (a < b) {
        int m = (a + b) / 2;
        if (std::memcmp(pd->block_index + 4 * m, key, 4) < 0) a = m + 1;
        else b = m;
    }
    // The first block whose key is not below the word's key; the second search finds the first one
    // above it.
    const int lo = a;
    a = lo, b = pd->block_count;
    while (a < b) {
        int m = (a + b) / 2;
        if (std::memcmp(pd->block_index + 4 * m, key, 4) <= 0) a = m + 1;
        else b = m;
    }
    // The search begins one block earlier, because the word may stand at the end of a block that
    // starts with a smaller key. With the keys "aban", "cart", "cart", "dog ", the word "cart"
    // gives blocks 0 to 2 and "bird" only block 0.
    int start = lo > 0 ? lo - 1 : 0;
    *first = start;
    *last = std::max(a - 1, start);
}

namespace {

// State that packdict_lookup carries through the scans of several blocks. past and stopped both
// end the search, past because the sorted words have gone beyond the wanted one, stopped because
// the caller's visitor had enough.
struct LookupRun {
    const char* word;
    int n;
    char marker;
    PackedVisit visit;
    void* data;
    int hits;
    bool past;
    bool stopped;
};

// Ignores case for ASCII letters by setting bit 0x20; bytes from 0x80 up must be equal.
inline unsigned fold(unsigned char c) { return c < 0x80 ? (c | 0x20u) : c; }

// Visitor that compares one entry with the wanted word. The words are sorted, so an entry whose
// first bytes (up to four) are greater ends the search: for "cat", the entry "cave" compares as
// "cav" and stops it.
bool lookup_entry(void* p, const PackedEntry* e, int) {
    LookupRun* r = static_cast<LookupRun*>(p);
    const int k = std::min({4, e->length, r->n});
    int c = std::memcmp(e->text, r->word, static_cast<size_t>(k));
    if (c > 0) {
        r->past = true;
        return false;
    }
    // Lengths are compared with the markers included, and the first byte must be equal without
    // folding.
    if (e->length != r->n || e->text[0] != r->word[0]) return true;
    int i = 0, j = 0;
    while (i < e->length && j < r->n) {
        // Markers are skipped on either side, so they may stand in different places: with '=' as
        // the marker, "a=bc" matches "ab=c".
        if (e->text[i] == r->marker) { ++i; continue; }
        if (r->word[j] == r->marker) { ++j; continue; }
        if (fold(uc(e->text[i])) != fold(uc(r->word[j]))) return true;
        ++i, ++j;
    }
    if (i != e->length || j != r->n) return true;
    // Counted before the visitor runs, so the entry at which it stops is included in the result.
    ++r->hits;
    if (!r->visit(r->data, e, 0)) {
        r->stopped = true;
        return false;
    }
    return true;
}

}  // namespace

// Returns the number of matching entries, which may be more than one since equal words can be
// stored repeatedly. 0 means not found, and -1 means a block failed before anything was found;
// hits made before the failure are still returned.
int packdict_lookup(PackedDict* pd, const char* word, char marker, PackedVisit visit, void* data) {
    const int n = static_cast<int>(strnlen(word, SPELL_WORD_BUF));
    if (n <= 0 || n > SPELL_MAX_WORD || (pd->max_word_length && n > pd->max_word_length)) return 0;
    int first = 0, last = -1;
    packdict_find_blocks(pd, word, n, &first, &last);
    LookupRun r{word, n, marker, visit, data, 0, false, false};
    for (int b = first; b <= last && b < pd->block_count; ++b) {
        if (packdict_scan_block(pd, b, lookup_entry, &r) < 0) return r.hits ? r.hits : -1;
        if (r.past || r.stopped) break;
    }
    return r.hits;
}

// Fetches a replacement by the position and length stored in its entry. buf needs room for length
// + 1 bytes and is an empty string after a failure. It reads straight from the file and leaves the
// loaded block alone, so a visitor may call it during a scan.
int packdict_read_text(PackedDict* pd, uint32_t pos, uint16_t length, char* buf) {
    buf[0] = '\0';
    if (length > SPELL_MAX_WORD) return 8;
    const uint64_t at = static_cast<uint64_t>(pd->base) + pd->texts_at + pos;
    if (at + length > static_cast<uint64_t>(pd->file_size)) return 8;
    if (length && !read_at(pd->file, static_cast<long>(at), buf, length)) {
        buf[0] = '\0';
        return 8;
    }
    buf[length] = '\0';
    return 0;
}

// ---- the writer ---------------------------------------------------------------------------

namespace {

struct Item {
    std::string lower;
    int case_class;
    SpellMask caps;
    uint8_t change;
    std::string repl;
    std::vector<unsigned char> extra;
};

// Writes a mask high byte first, the form that two get_be calls of four bytes read back.
void put_mask(std::vector<int>* out, const SpellMask& m) {
    for (uint32_t w : m.w)
        for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<int>((w >> s) & 0xFF));
}

}  // namespace

namespace {
void key_put16(std::vector<unsigned char>* v, size_t at, uint32_t x) {
    (*v)[at] = static_cast<unsigned char>(x >> 8);
    (*v)[at + 1] = static_cast<unsigned char>(x);
}
}  // namespace

// The key table of the suggestion passes (layout in spell_keys.cpp): the
// lexicon builder writes it for the lexicons, packdict_write for the
// compressed user dictionaries.
std::vector<unsigned char> packdict_key_table(const std::vector<std::string>& lowered) {
    // The set sorts the keys and drops duplicates; "cat" is filled up to "cat " and "catalog" cut
    // to "cata".
    std::set<std::string> keys;
    for (const std::string& w : lowered) {
        std::string k = w.substr(0, 4);
        k.resize(4, ' ');
        keys.insert(k);
    }
    // Groups by the first two letters, in key order.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    std::map<std::pair<unsigned char, unsigned char>, int> pair_count;
    for (const std::string& k : keys) {
        // Equal beginnings are neighbours in the sorted set, so a look at the last group is
        // enough.
        if (groups.empty() || groups.back().first != k.substr(0, 2)) groups.push_back({k.substr(0, 2), {}});
        groups.back().second.push_back(k);
        ++pair_count[{static_cast<unsigned char>(k[2]), static_cast<unsigned char>(k[3])}];
    }
    // The 255 most frequent (third, fourth) pairs have one-byte entries.
    std::vector<std::pair<int, std::pair<unsigned char, unsigned char>>> ranked;
    // The negated number sorts the most frequent pair first, and ties fall back to byte order, so
    // the same words always give the same table.
    for (auto& [p, n] : pair_count) ranked.push_back({-n, p});
    std::sort(ranked.begin(), ranked.end());
    // Codes run from 0 to 254, because 255 announces a pair that is written out in two further
    // bytes.
    if (ranked.size() > 255) ranked.resize(255);
    std::map<std::pair<unsigned char, unsigned char>, int> code_of;
    for (size_t u = 0; u < ranked.size(); ++u) code_of[ranked[u].second] = static_cast<int>(u);

    // One more than the groups, since the last bound marks the end of the last group.
    const size_t G = groups.size() + 1;
    // Offsets of the group letters, the bounds and the entries. With two groups G is 3, so F = 6,
    // A = 12 and E = 18, and the first bound is 19 because positions count from 1.
    const size_t F = 6, A = F + 2 * G, E = A + 2 * G;
    std::vector<unsigned char> entries;
    std::vector<size_t> bounds(G);
    bounds[0] = E + 1;
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const std::string& k : groups[g].second) {
            auto it = code_of.find({static_cast<unsigned char>(k[2]), static_cast<unsigned char>(k[3])});
            if (it != code_of.end()) {
                entries.push_back(static_cast<unsigned char>(it->second));
            } else {
                entries.push_back(255);
                entries.push_back(static_cast<unsigned char>(k[2]));
                entries.push_back(static_cast<unsigned char>(k[3]));
            }
        }
        bounds[g + 1] = E + entries.size() + 1;
    }
    const size_t P = E + entries.size();   // third letters at P.., fourth at P + 256..
    // 511 bytes hold both letter columns exactly: the last fourth letter, code 254, lands at P +
    // 256 + 254. Unused places stay spaces.
    std::vector<unsigned char> t(P + 511, ' ');
    const size_t Z = P + 1;
    key_put16(&t, 0, static_cast<uint32_t>(F + 1));
    key_put16(&t, 2, static_cast<uint32_t>(G));
    key_put16(&t, 4, static_cast<uint32_t>(Z + 1));
    for (size_t g = 0; g < groups.size(); ++g) {
        t[F + g] = static_cast<unsigned char>(groups[g].first[0]);
        t[F + G + g] = static_cast<unsigned char>(groups[g].first[1]);
    }
    // High bytes and low bytes of the bounds form separate columns. Only 16 bits are kept, so a
    // caller must not use a table longer than 0xFFFF.
    for (size_t k = 0; k < G; ++k) {
        t[A + k] = static_cast<unsigned char>(bounds[k] >> 8);
        t[A + G + k] = static_cast<unsigned char>(bounds[k]);
    }
    std::copy(entries.begin(), entries.end(), t.begin() + static_cast<long>(E));
    for (size_t u = 0; u < ranked.size(); ++u) {
        t[Z - 1 + u] = ranked[u].second.first;
        t[Z + 255 + u] = ranked[u].second.second;
    }
    return t;
}

// Builds the whole file in memory and writes it at the end, so input that is turned down leaves
// the path untouched. Returns 0, or 8 for bad arguments, a word that can't be coded or a failed
// write. Change marks and extra bytes are taken over for kind 5 only.
int packdict_write(const char* path, int kind, int language, const PackedWord* words, int count, int block_size,
                   int extra_length) {
    const uint32_t* cls = spell_class_table(language);
    if (!cls || (kind != 5 && kind != 7) || block_size < 64 || block_size > 32768 || extra_length < 0 ||
        extra_length > 12)
        return 8;
    std::vector<Item> items;
    std::string texts;
    int changes = 0;
    for (int i = 0; i < count; ++i) {
        Item it;
        const size_t n = strnlen(words[i].word, SPELL_WORD_BUF);
        if (n == 0 || n > SPELL_MAX_WORD) return 8;
        // The case is taken from the word as given, before the lines below store it in lower case.
        it.case_class = spell_case_class(words[i].word, 0, static_cast<int>(n) - 1, &it.caps, cls);
        for (size_t k = 0; k < n; ++k) {
            unsigned char c = uc(words[i].word[k]);
            // Such values would be read as the end of the text or as flags by packdict_scan_block.
            if (c < 17) return 8;
            it.lower.push_back(static_cast<char>((cls[c] & SPC_UPPER) ? c + 32 : c));
        }
        it.change = kind == 5 && words[i].change ? 1 : 0;
        changes += it.change;
        if (words[i].replacement && words[i].replacement[0]) it.repl = words[i].replacement;
        if (words[i].extra && kind == 5) it.extra.assign(words[i].extra, words[i].extra + extra_length);
        items.push_back(std::move(it));
    }
    // Byte order is what the lookup's memcmp and the block index rely on, and it gives neighbours
    // long common beginnings. Equal words keep their input order.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.lower < b.lower; });

    // Symbols of each entry, front-coded within its block (cut later).
    auto entry_symbols = [&](const Item& it, const std::string* prev, uint32_t repl_pos) {
        std::vector<int> s;
        size_t keep = 0;
        if (prev) {
            while (keep < prev->size() && keep < it.lower.size() && (*prev)[keep] == it.lower[keep]) ++keep;
            // In sorted order this happens for a repeated word: a second "cat" is coded as cut 1
            // and the letter "t".
            if (keep == it.lower.size() && keep > 0) --keep;   // never an empty text
        }
        const size_t cut = prev ? prev->size() - keep : 0;
        if (cut > 63) return s;   // cannot be coded: the entry opens a new block
        s.push_back(static_cast<int>(cut | (static_cast<unsigned>(it.case_class) << 6)));
        for (size_t k = keep; k < it.lower.size(); ++k) s.push_back(uc(it.lower[k]));
        if (kind == 5) s.push_back(0);
        int flags = 0;
        const bool caps = it.case_class == SPELL_CASE_MIXED;
        if (caps) flags |= PACK_F_CAPS;
        if (!it.repl.empty()) flags |= PACK_F_REPL;
        if (it.change) flags |= PACK_F_CHANGE;
        if (!it.extra.empty()) flags |= PACK_F_EXTRA;
        s.push_back(flags);
        if (caps) put_mask(&s, it.caps);
        if (!it.repl.empty()) {
            for (int sh = 24; sh >= 0; sh -= 8) s.push_back(static_cast<int>((repl_pos >> sh) & 0xFF));
            s.push_back(static_cast<int>((it.repl.size() >> 8) & 0xFF));
            s.push_back(static_cast<int>(it.repl.size() & 0xFF));
        }
        for (unsigned char c : it.extra) s.push_back(c);
        return s;
    };
    // The texts are joined without separators; position and length in the entry are enough to find
    // one again.
    std::vector<uint32_t> repl_pos(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        repl_pos[i] = static_cast<uint32_t>(texts.size());
        texts += items[i].repl;
    }
    // Counts from every symbol as coded after its neighbour (at most 255 each).
    std::vector<uint64_t> freq(256, 0);
    for (size_t i = 0; i < items.size(); ++i)
        for (int s : entry_symbols(items[i], i ? &items[i - 1].lower : nullptr, repl_pos[i])) ++freq[s];
    // Where the blocks will begin isn't known yet, so each entry is also taken as a first one. Its
    // symbols get at least a count of 1, which ensures that they have a code.
    for (size_t i = 0; i < items.size(); ++i)   // first entries of blocks code their whole word
        for (int s : entry_symbols(items[i], nullptr, repl_pos[i])) freq[s] += freq[s] ? 0 : 1;
    const uint64_t top = *std::max_element(freq.begin(), freq.end());
    std::vector<unsigned char> counts(256, 0);
    int lo = 256, hi = -1;
    for (int s = 0; s < 256; ++s) {
        if (!freq[s]) continue;
        // Scaled to one byte, but not below 1, as 0 would mean no code. With a top of 2000, a
        // frequency of 1000 becomes 127 and one of 3 becomes 1.
        counts[s] = static_cast<unsigned char>(std::max<uint64_t>(1, freq[s] * 255 / (top ? top : 1)));
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    // Without any words one symbol still gets a count, so that the table holds a valid run and the
    // empty file can be opened.
    if (hi < 0) lo = hi = 'a', counts['a'] = 1;
    std::vector<unsigned char> table{static_cast<unsigned char>(lo), static_cast<unsigned char>(hi)};
    for (int s = lo; s <= hi; ++s) table.push_back(counts[s]);
    table.push_back(0);
    // A first run starting at symbol 0 is read all the same; a second one
    // would end the table, so one run covers every symbol.
    PackedNode nodes[SPELL_PACK_NODES];
    // The tree is built from the finished table through the same two functions the reader uses, so
    // both sides get identical codes.
    if (packdict_read_counts(table.data(), static_cast<uint32_t>(table.size()), nodes) != 0) return 8;
    const uint16_t root = packdict_build_tree(nodes);
    std::vector<std::string> code(257);
    {
        // Walks the tree with a stack. Each item carries its own path, so the order of the visits
        // does not matter.
        std::vector<std::pair<int, std::string>> stack{{root, ""}};
        while (!stack.empty()) {
            auto [n, c] = stack.back();
            stack.pop_back();
            if (n < 257) {
                code[n] = c.empty() ? "0" : c;
                continue;
            }
            stack.push_back({nodes[n].child0, c + "0"});
            stack.push_back({nodes[n].child1, c + "1"});
        }
    }
    // Blocks.
    std::vector<std::vector<unsigned char>> blocks;
    std::vector<std::string> first_words;
    // The first two bytes of each block are kept for the symbol count.
    const uint32_t room = static_cast<uint32_t>(block_size - 2) * 8u;
    size_t i = 0;
    while (i < items.size()) {
        std::string bits;
        uint32_t symbols = 0;
        size_t start = i;
        while (i < items.size()) {
            std::string eb;
            // The first entry of a block has no predecessor, so each block can be decoded without
            // the one before it.
            auto syms = entry_symbols(items[i], i > start ? &items[i - 1].lower : nullptr, repl_pos[i]);
            if (syms.empty()) break;
            for (int s : syms) {
                if (code[s].empty()) return 8;
                eb += code[s];
            }
            // An entry is taken whole or left for the next block; the number of symbols has to fit
            // the 16-bit count.
            if (bits.size() + eb.size() > room || symbols + syms.size() > 0xFFFF) break;
            bits += eb;
            symbols += static_cast<uint32_t>(syms.size());
            ++i;
        }
        // Without this exit the outer loop would try the same entry forever.
        if (i == start) return 8;   // one entry larger than a block
        std::vector<unsigned char> blk(static_cast<size_t>(block_size), 0);
        lex_put16(blk.data(), symbols);
        // Bits fill each byte from the top, the order in which next_symbol takes them.
        for (size_t b = 0; b < bits.size(); ++b)
            if (bits[b] == '1') blk[2 + b / 8] |= static_cast<unsigned char>(0x80 >> (b % 8));
        blocks.push_back(std::move(blk));
        first_words.push_back(items[start].lower);
    }
    // The size of the block index, four bytes for each block, must fit a 16-bit field, which
    // allows 16383 blocks.
    if (blocks.size() > 0xFFFF / 4) return 8;
    // Layout: header, anagram index, block index, table, counts, texts, blocks.
    // The key table of every word's first four letters, for the suggestion
    // passes' key scans (a table too big for its 16-bit size: none).
    std::vector<std::string> lowered;
    lowered.reserve(items.size());
    for (const auto& it : items) lowered.push_back(it.lower);
    std::vector<unsigned char> keys = packdict_key_table(lowered);
    if (keys.size() > 0xFFFF) keys.assign({0, 1, 0, 0, 0, 1});
    // Each offset is the previous one plus the length of that section. The inserts into out
    // further down must keep the same order and lengths.
    const uint32_t anagram_at = SPELL_PACK_HEADER;
    const uint32_t index_at = anagram_at + static_cast<uint32_t>(keys.size());
    const uint32_t table_at = index_at + 4 * static_cast<uint32_t>(blocks.size());
    const uint32_t counts_at = table_at + 256;
    const uint32_t texts_at = counts_at + static_cast<uint32_t>(table.size());
    const uint32_t blocks_at = texts_at + static_cast<uint32_t>(texts.size());
    std::vector<unsigned char> h(SPELL_PACK_HEADER, 0);
    h[PACK_LANGUAGE + 1] = static_cast<unsigned char>(language);
    lex_put16(&h[PACK_BLOCK_SIZE], static_cast<uint32_t>(block_size));
    std::memcpy(&h[PACK_MAGIC], kMagic, 18);
    lex_put16(&h[PACK_INDEX_SIZE], 4 * static_cast<uint32_t>(blocks.size()));
    lex_put16(&h[PACK_KEY_LENGTH], 4);
    lex_put16(&h[PACK_BLOCK_COUNT], static_cast<uint32_t>(blocks.size()));
    lex_put16(&h[PACK_MAX_WORD], SPELL_MAX_WORD);
    lex_put16(&h[PACK_ANAGRAM_SIZE], static_cast<uint32_t>(keys.size()));
    lex_put32(&h[PACK_BLOCKS_AT], blocks_at);
    lex_put32(&h[PACK_ANAGRAM_AT], anagram_at);
    lex_put32(&h[PACK_INDEX_AT], index_at);
    lex_put32(&h[PACK_TABLE_AT], table_at);
    lex_put32(&h[PACK_COUNTS_AT], counts_at);
    lex_put32(&h[PACK_TEXTS_AT], texts_at);
    if (kind == 7) {
        lex_put32(&h[PACK_EXTRA_AT], 0);
    } else {
        // The count is held at 255 because the field is one byte. A plain cast would turn 256 into
        // 0, and the open would then build no filter.
        h[PACK_CHANGES5] = static_cast<unsigned char>(std::min(changes, 255));
        h[PACK_EXTRA_LEN5] = static_cast<unsigned char>(extra_length);
    }
    std::vector<unsigned char> out = h;
    out.insert(out.end(), keys.begin(), keys.end());
    for (const std::string& w : first_words) {
        // The same space padding as in packdict_find_blocks, or the binary search would miss short
        // words.
        unsigned char key[4] = {' ', ' ', ' ', ' '};
        std::memcpy(key, w.data(), std::min<size_t>(4, w.size()));
        out.insert(out.end(), key, key + 4);
    }
    for (int c = 0; c < 256; ++c) out.push_back(static_cast<unsigned char>(c));
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), texts.begin(), texts.end());
    for (const auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return 8;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first in the condition, so the file is closed even after a failed fwrite, and
    // an error while flushing is reported as well.
    return std::fclose(f) == 0 && ok ? 0 : 8;
}
