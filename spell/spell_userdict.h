// spell_userdict.h - user dictionaries: the in-memory store, its text files,
// the engine's tables of clients and dictionaries, the dictionary-manager
// entry and the queries the checker runs against them.
//
// A user dictionary lives in a UserDictStore: a word pool of entries
// (two record-number bytes, a length byte, the word with its capitals and
// markers), an open-addressing index of 16-bit pool offsets keyed by the
// word hash, and 20-byte entry records.  The store grows by 10 KB steps
// up to 95 KB (about 8,000 entries); a word that does not fit is refused
// with 5107.  Files are plain word lists (kind 3) or text dictionaries
// with a header line (kind 4); each dictionary keeps a replacement work
// file created exclusively, with an unpredictable name, in its work folder.
#pragma once
#include <cstdint>

#include "spell/spell_chars.h"

struct CheckerBlock;

// Status area of a request: the first failure's detail survives.
struct SpellStatus {
    int32_t severity;
    int32_t detail;
};
void spell_status_set(SpellStatus* st, int severity, int detail);

// ---- the store ---------------------------------------------------------------
struct UserEntryRecord {
    unsigned char extra[12];
    uint32_t repl_offset;
    uint16_t repl_length;
    uint8_t in_use;
    uint8_t flags;   // 0x01 change entry, 0x02 replacement stored
};

struct UserDictStore {
    uint8_t changed;
    uint32_t index_bytes;
    uint32_t slot_count;
    uint32_t pool_bytes;
    uint32_t total_bytes;
    uint32_t capacity;
    uint16_t max_probes;
    uint16_t hash_mask;
    uint32_t cursor, delivered;
    uint32_t entry_count;
    uint32_t pool_used;
    uint16_t* index;
    unsigned char* pool;
    UserEntryRecord* records;
    uint32_t record_limit;
    uint32_t next_record;
    uint16_t* spare_index;
    char temp_name[16];
    int temp_file;
};

struct DictSlot {
    uint8_t kind;          // 2 new, 3 word list, 4 text dictionary with header, 5 and 7 compressed
    char dir[261];
    char name[258];
    uint8_t read_only;
    uint8_t format;
    char save_dir[261];
    char save_name[256];
    char work_dir[261];
    uint8_t listing;
    uint8_t continuing;    // a continued suggestion query is under way (compressed kinds)
    uint16_t size_kb;
    uint8_t line_end;
    char marker_char;
    uint8_t language;
    uint32_t language_mask;
    uint8_t category_a, category_b;
    uint16_t dict_id, dict_level;
    uint8_t dict_attr, dict_variant;
    uint8_t extra_length;
    uint16_t change_count;
    uint32_t free_entries, free_bytes, free_bytes_at_open, entry_count, entry_capacity;
    uint16_t client;
    uint16_t self;
    UserDictStore* user_store;
    struct PackedDict* packed;   // kinds 5 and 7: the compressed dictionary (read-only)
};

// Word operations and store algorithms.
int userdict_init(DictSlot* slot);
void userdict_free(DictSlot* slot);
int userdict_find(DictSlot* slot, const char* word, int* found_slot, int* free_slot, int mode);
int userdict_insert(DictSlot* slot, const char* word, int change, const char* replacement, int repl_length,
                    const SpellMask* marker_mask, const SpellMask* capital_mask, int case_class,
                    const unsigned char* extra);
int userdict_delete(DictSlot* slot, int index_slot);
int userdict_grow(DictSlot* slot);
void userdict_sort(DictSlot* slot);
// The listing walk: 0 with the next stored word, 8 at the end.
int userdict_next_entry(DictSlot* slot, char* word, int* change, int* record);

// Files.
int userdict_detect_kind(const char* dir, const char* name, int* kind, SpellStatus* st);
int userdict_read_text(DictSlot* slot, SpellStatus* st);
int userdict_write_text(DictSlot* slot, const char* dir, const char* name, int kind, SpellStatus* st);

// ---- the dictionary manager ---------------------------------------------------
struct ManagerBlock {
    int32_t command;
    SpellStatus status;
    uint16_t client;
    uint16_t dict;
    uint16_t size;           // size in KB of a new dictionary (0: 10)
    uint8_t language;
    uint8_t kind;            // 2 new, 3 word list, 4 text dictionary, 1 detect
    uint8_t format;          // save kind (3 or 4)
    char marker_char;
    char name[256];
    char dir[261];
    char work_dir[261];
    char save_name[256];
    char save_dir[261];
    char word[SPELL_WORD_BUF];
    uint8_t entry_flag;      // change entry
    unsigned char extra[12];
    uint8_t extra_length;
    uint16_t entry_count;    // out: entries of the dictionary
    uint8_t batch_size;      // entries per listing batch (commands 4 to 6; 0: 20)
    uint16_t listed;         // out: entries returned by command 6
    struct ManagerEntry** entries;   // command 6: batch_size caller-owned records
};

// One listed word (command 6): the word with its capitals, the change flag,
// the replacement text of a change entry (empty when none) and the extra
// data.
struct ManagerEntry {
    char text[66];
    uint16_t value;          // the dictionary number
    uint8_t flag;            // 1 change entry
    uint32_t data_a;         // replacement offset in the work file
    uint32_t data_b;         // replacement length
    char replacement[SPELL_WORD_BUF];
    unsigned char extra[12];
};

enum {
    SPELL_DM_ADD = 1,
    SPELL_DM_REMOVE = 2,
    SPELL_DM_LIST_SORTED = 4,
    SPELL_DM_LIST_UNSORTED = 5,
    SPELL_DM_LIST_NEXT = 6,
    SPELL_DM_LIST_END_SORTED = 7,
    SPELL_DM_LIST_END_UNSORTED = 8,
    SPELL_DM_OPEN = 10,
    SPELL_DM_SAVE_SORTED = 11,
    SPELL_DM_SAVE = 12,
    SPELL_DM_CLOSE = 13,
    SPELL_DM_CLOSE_DISCARD = 14,
    SPELL_DM_OPEN_CLIENT = 15,
    SPELL_DM_CLOSE_CLIENT = 16,
};

// The manager entry: 0, 4 (warning or a word that trims to nothing) or 8.
int spell_dict_request(ManagerBlock* mb, CheckerBlock* checker);
// Opens a dictionary as SPELL_DM_OPEN does, for reading only: a save of it
// is refused with 5117.
int dictset_open_read_only(ManagerBlock* mb);

// Tables (process-wide; exist while a client is open).
DictSlot* dictset_slot(uint16_t number);
int dictset_open_count();
bool dictset_tables_exist();
bool dictset_client_valid(uint16_t client);
// The highest client number handed out (0 when none is open).
uint16_t dictset_client_top();
uint16_t dictset_top();

// ---- queries ------------------------------------------------------------------
struct UserDictHit {
    uint8_t case_class;
    SpellMask capital_mask;
    SpellMask marker_mask;
    uint8_t change;
    uint16_t dict;
    uint32_t repl_offset;    // the replacement text of a change entry
    uint16_t repl_length;    // (0: none)
};
// Exact lookup in every dictionary of the client open for the language:
// the number of hits (at most max).
int userdict_query_hits(uint16_t client, int language, const char* word, int word_case,
                        const SpellMask* word_mask, UserDictHit* hits, int max);

// ---- the query dispatcher -----------------------------------------------------
struct DictHit {
    char text[66];           // the entry's word, lower-cased, markers removed
    uint16_t dict;
    uint8_t category_a, category_b;
    uint8_t change;
    uint8_t case_class;
    uint8_t language;
    uint16_t id, level;
    SpellMask capital_mask;
    SpellMask marker_mask;
    uint32_t repl_offset;
    uint16_t repl_length;
    unsigned char extra[12];
};

struct DictQuery {
    uint16_t dict;           // 0: every dictionary of the client
    uint16_t client;
    char word[SPELL_WORD_BUF];   // lower-cased, markers removed (a pattern for operation 4)
    char marker;
    uint8_t case_class;
    SpellMask capital_mask;
    SpellMask marker_mask;
    uint32_t language_mask;  // bit L-1 for language L; 0xFFFF no filter
    uint8_t exclude_a, exclude_b;
    uint8_t change_filter;   // 0 any, 1 change entries only, 2 no change entries
    uint8_t variant;
    uint16_t id;
    uint16_t level;
    uint16_t capacity;       // hits the list holds (at most 20 in the checker)
    uint16_t hit_count;
    uint16_t min_length;     // shortest anagram
    // The lexicon's replacement rules (8-byte rows: two blank-padded halves
    // of at most four characters, sorted by the first), for the rule budget
    // of the suggestions; none when null.
    const unsigned char* rules;
    uint16_t rules_size;
    // The lexicon's pass table (13 byte columns per pass, column by column):
    // the compressed dictionaries' suggestions run these passes over their
    // own keys and blocks; none when null.
    const unsigned char* passes;
    uint16_t passes_size;
    // The checker's affix record (the article or pronoun split off the
    // word) and the size of its hash section: the compressed dictionaries'
    // passes work on a copy of it; none when the size is 0.
    uint16_t affix_hash_size;
    const struct AffixRecord* affix;
    DictHit* hits;           // capacity records
    SpellStatus status;
};

struct ReplacementRequest {
    uint16_t dict;
    uint16_t client;
    uint32_t offset;
    char* buffer;            // SPELL_WORD_BUF bytes
    uint16_t length;
    SpellStatus status;
};

enum {
    SPELL_Q_LOOKUP = 1,
    SPELL_Q_WILDCARD = 4,
    SPELL_Q_SUGGEST = 5,
    SPELL_Q_ANAGRAM = 6,
    SPELL_Q_LIST_SORTED = 8,
    SPELL_Q_SUGGEST_MORE = 10,
    SPELL_Q_LIST_UNSORTED = 11,
};
enum { SPELL_PHASE_RUN = 1, SPELL_PHASE_END = 2, SPELL_PHASE_NEXT = 5 };

// 0 or 8 (detail in the query's status area); a lookup that matched
// nothing answers 5112.
int dict_query(DictQuery* q, int operation, int phase);
int dict_number_valid(uint16_t n);
int dict_read_replacement(ReplacementRequest* rq);
int spell_any_change_entries();
// Similarity of a word and a hit's text, lower is closer.
int userdict_similarity(const char* word, const char* text, const uint32_t* cls);
// Orders hits [first, last] by ascending similarity to word, stable.
void userdict_rank_hits(const char* word, DictHit* hits, int first, int last, const uint32_t* cls);

// The change-entry filter of a dictionary: one bit per change entry's
// word hash in a bitmap of size_bits bits (bytes = size_bits / 8), built
// with a sorted listing.  0 or 8 (detail in st).
int dictset_change_bit(const char* word, uint32_t size_bits);
int dictset_build_change_filter(uint16_t client, uint16_t dict, unsigned char* bits, uint32_t size_bits,
                                SpellStatus* st);
// The bitmap's size in bytes for a number of change entries (0 for none).
uint32_t dictset_change_filter_bytes(uint32_t change_count);
