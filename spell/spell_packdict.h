// spell_packdict.h - compressed user dictionaries (kinds 5 and 7): read-only
// dictionaries laid out like a main lexicon, their words front-coded in
// blocks and Huffman-coded byte by byte.
//
// The file starts with a 1024-byte header (big-endian numbers, sections
// addressed from the dictionary's base offset): the anagram index, the
// block index (four lowered characters of each block's first word, padded
// with blanks), a 256-byte table, the code-count table from which reader
// and writer build the same Huffman tree, the replacement texts and the
// word blocks.  A block is a 16-bit symbol count and the bit stream; its
// entries are a cut byte (characters dropped from the previous word, case
// class in bits 6-7), the characters to append (kind 5: ended by a 0
// symbol; kind 7: every character 16 or more), a flags symbol and what
// the flags announce (capital mask, marker mask, replacement reference,
// extra data).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "spell/spell_chars.h"
#include "spell/spell_userdict.h"

constexpr int SPELL_PACK_HEADER = 1024;
constexpr int SPELL_PACK_NODES = 514;   // 0-255 bytes, 256 end symbol, 257-512 inner, 513 sentinel

// Header positions.
enum : int {
    PACK_LANGUAGE = 386,
    PACK_BLOCK_SIZE = 392,
    PACK_MAGIC = 414,         // "#HEADER COMP START"
    PACK_INDEX_SIZE = 490,
    PACK_KEY_LENGTH = 500,
    PACK_BLOCK_COUNT = 502,
    PACK_MAX_WORD = 504,
    PACK_ANAGRAM_SIZE = 512,
    PACK_BLOCKS_AT = 700,
    PACK_ANAGRAM_AT = 708,
    PACK_INDEX_AT = 716,
    PACK_TABLE_AT = 724,
    PACK_COUNTS_AT = 732,
    PACK_TEXTS_AT = 740,
    PACK_EXTRA_AT = 748,      // kind 7
    PACK_CHANGES5 = 749,      // kind 5
    PACK_CHANGES7 = 757,      // kind 7
    PACK_VARIANT5 = 761,
    PACK_EXTRA_LEN5 = 763,
    PACK_ATTR5 = 769,
};

struct PackedNode {
    uint16_t count, saved, child0, child1;
};

// Entry flags.
enum : uint8_t {
    PACK_F_SKIP = 0x01, PACK_F_CAPS = 0x02, PACK_F_MARKERS = 0x04, PACK_F_REPL = 0x08,
    PACK_F_CHANGE = 0x10, PACK_F_EXTRA = 0x20,
};

struct PackedDict {
    int file;
    uint8_t kind;                 // 5 or 7
    uint8_t language, key_length, extra_length, variant, attr;
    uint16_t block_size, block_count, index_size, anagram_size, max_word_length, change_count;
    long base, file_size;
    uint32_t blocks_at, anagram_at, index_at, table_at, counts_at, texts_at, extra_at;
    PackedNode nodes[SPELL_PACK_NODES];
    uint16_t root;
    unsigned char* block;         // block_size bytes
    int32_t cached_block;
    unsigned char* block_index;   // index_size bytes
    unsigned char* anagram;       // the anagram index section
    uint32_t anagram_bytes;
    uint16_t anagram_first, anagram_groups, anagram_groups_at, anagram_last;
    unsigned char table[256];
    unsigned char* change_bits;
    uint32_t change_bits_size;    // in bits
    int32_t walk_block;           // listing: the block to go on with, -1 at the end
    uint16_t walk_delivered;      // entries of that block already delivered
    // The suggestion passes' state over this dictionary (its lexicon state,
    // word record and copied tables), kept from a query's first call to
    // its continuations; made at the first suggestion query.
    struct PackedSearch* search;
};

// Frees a dictionary's suggestion state (spell_query.cpp).
void packed_search_free(struct PackedSearch* search);

// One decoded entry.
struct PackedEntry {
    char text[SPELL_WORD_BUF];    // lowered, without markers
    int length;
    int case_class;
    SpellMask caps, markers;
    uint8_t flags;
    uint32_t repl_pos;            // from the start of the replacement texts
    uint16_t repl_length;
    unsigned char extra[12];
};

// Counts from a code-count table of n bytes: 0, or 8 when it is damaged.
int packdict_read_counts(const unsigned char* table, uint32_t n, PackedNode* nodes);
// Builds the Huffman tree over the counts; returns the root (256 or less:
// fewer than two symbols, nothing can be decoded).
uint16_t packdict_build_tree(PackedNode* nodes);

// Opens the compressed dictionary of the slot (its dir and name, read from
// offset base): 0, or 8 when it cannot be read or is refused (the reason
// in st: 1012).  Fills the slot's language, variant, attribute, extra
// length and change count; kind 5 with change entries gets its change
// bitmap.
int packdict_open(DictSlot* slot, long base, SpellStatus* st);
void packdict_close(DictSlot* slot);

// Decodes block b and calls visit(data, entry, index) for each entry in
// order until it answers false.  1 stopped, 0 the block ended, -1 the
// block cannot be read or is damaged.
typedef bool (*PackedVisit)(void* data, const PackedEntry* entry, int index);
int packdict_scan_block(PackedDict* pd, int b, PackedVisit visit, void* data);
// The blocks that may hold a (lowered) word.
void packdict_find_blocks(const PackedDict* pd, const char* word, int n, int* first, int* last);
// Exact lookup: the entries that fold to the lowered word, each given to
// visit; the number of entries visited, -1 for a damaged block.
int packdict_lookup(PackedDict* pd, const char* word, char marker, PackedVisit visit, void* data);
// Reads a replacement text (at most SPELL_MAX_WORD characters) into buf: 0 or 8.
int packdict_read_text(PackedDict* pd, uint32_t pos, uint16_t length, char* buf);

// The key table of the suggestion passes over lowered words: every word's
// first four characters, blank-padded, grouped by the first two (the
// layout is in spell_keys.cpp).
std::vector<unsigned char> packdict_key_table(const std::vector<std::string>& lowered);

// Writes a compressed dictionary (for tools and tests): the words as
// written (capitals kept, no markers), with change flags, replacement
// texts and extra data.  0, or 8 (a word that is empty or too long, a
// file that cannot be written).
struct PackedWord {
    const char* word;
    uint8_t change;
    const char* replacement;      // null or empty: none
    const unsigned char* extra;   // extra_length bytes, or null
};
int packdict_write(const char* path, int kind, int language, const PackedWord* words, int count,
                   int block_size, int extra_length);
