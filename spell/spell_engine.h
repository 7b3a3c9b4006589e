// spell_engine.h - the records of the spelling checker and its checker entry.
//
// A caller owns a CheckerBlock, zeroes it, fills the lexicon's directory,
// name, language, variants and cache size and sends command 1 (init);
// then command 3 verifies a word, 11 looks it up in the user dictionaries,
// 100/101 ask for alternatives; command 2 releases everything.  The block
// points at the CheckerContext that init made: the open lexicon
// (LexiconState), the word record of the current search (WordRecord) and
// the in-memory word hash table.  Replies: 0 done, 8 failed, 10 accepted,
// 11 not found, 2 accepted only with the replacement in the list, 3 wrong
// without suggestion, 4 accepted without lookup, 20/21/22 suggestion runs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "spell/spell_chars.h"
#include "spell/spell_lexfile.h"

constexpr int SPELL_HOMOGRAPHS = 5;
constexpr int SPELL_ALT_SIZE = 240;
constexpr int SPELL_ALT_MAX = 20;
constexpr int SPELL_MAX_KEYS = 500;
constexpr int SPELL_RULE_HITS = 1004;

// Checker commands.
enum {
    SPELL_CMD_INIT = 1,
    SPELL_CMD_TERMINATE = 2,
    SPELL_CMD_VERIFY = 3,
    SPELL_CMD_USER_LOOKUP = 11,
    SPELL_CMD_SUGGEST = 100,
    SPELL_CMD_CONTINUE = 101,
    SPELL_CMD_SPLIT = 102,
    SPELL_CMD_USER_SUGGEST = 103,
    SPELL_CMD_MULTIPART = 104,
};

// open_flags bits.
enum : uint16_t {
    SPELL_OPEN_LANGUAGE = 0x1,
    SPELL_OPEN_NOFILE = 0x4,
    SPELL_OPEN_NOMEM = 0x8,
    SPELL_OPEN_BADHEADER = 0x10,
    SPELL_OPEN_READFAIL = 0x20,
    SPELL_OPEN_SEEKFAIL = 0x40,
    SPELL_OPEN_IS_OPEN = 0x80,
    SPELL_OPEN_TOO_OLD = 0x4000,
};

struct CheckerContext;

struct CheckerBlock {
    int32_t command;
    int32_t reply;
    uint8_t language;
    uint32_t lexicon_variants;
    uint32_t selectable_variants;
    uint32_t variants;
    uint32_t variant;
    char lexicon_dir[261];
    char lexicon_name[519];
    uint32_t verify_option;
    uint16_t open_flags;
    uint16_t list_flags;
    uint32_t word_flags;
    uint16_t call_flags;
    char marker_char;
    char last_word[SPELL_WORD_BUF];
    uint16_t article_code;
    uint32_t trim_words;
    uint8_t period_follows, hyphen_follows, hyphen_precedes, apostrophe_follows, apostrophe_precedes;
    char text_before[SPELL_WORD_BUF];
    char text_after[SPELL_WORD_BUF];
    char word[SPELL_WORD_BUF];
    int16_t word_length;
    char prefix_text[10];
    char suffix_text[16];
    SpellMask aux_masks;
    SpellMask dash_mask, ellipsis_mask, slash_mask, hyphen_mask;
    uint16_t suggest_no_pause;
    uint16_t suggest_pause_each;
    uint16_t list_option;
    int16_t alt_count;
    int16_t alt_used;
    char alt_text[SPELL_ALT_SIZE];
    int16_t alt_offsets[SPELL_ALT_MAX];
    char alt_form[SPELL_WORD_BUF];
    SpellMask alt_boundaries;
    uint32_t cache_size;
    uint16_t last_entry_value;
    uint16_t client;                 // engine client of the user dictionaries (0 none)
    CheckerContext* context;
};

struct AffixRecord {
    uint16_t short_hash_size;
    const unsigned char* short_hash;
    uint8_t prefix_case, suffix_case;
    char saved_suffix[14];
    uint16_t saved_suffix_class;
    char prefix_text[10];
    char suffix_text[14];
    uint16_t form_mask_a, form_mask_b;
    uint16_t affix_class;
    uint16_t clitic_marks[3];
    uint8_t stem_case;
    SpellMask stem_case_mask;
    uint16_t prefix_class, suffix_class;
    uint8_t class_low;
    SpellMask suffix_case_mask;   // the split suffix's capitals as written
};

struct WordRecord {
    int16_t mode;
    int16_t no_lexicon;
    unsigned char* block_buffer;
    int32_t cached_block;
    uint16_t attr_flags;
    uint16_t entry_attr[SPELL_HOMOGRAPHS];
    SpellWorkBuffers* work;
    int16_t alt_count, alt_max, alt_used;
    char* alt_text;
    uint16_t alt_size;
    int16_t* alt_offsets;
    uint8_t entry_case[SPELL_HOMOGRAPHS];
    SpellMask entry_case_mask[SPELL_HOMOGRAPHS];
    uint16_t entry_user_value[SPELL_HOMOGRAPHS];   // user-dictionary homographs: the entry's value
    uint8_t word_case;
    SpellMask word_case_mask;
    int16_t entry_count;
    AffixRecord affix;
    uint16_t anagram_groups, anagram_groups_at, anagram_first, anagram_last;
    uint16_t rule_count;
    uint8_t dict_search;
    uint16_t client;
    SpellMask marker_bits;
    SpellMask aux_mask;
    uint16_t variant_filter;
    uint16_t variant_word;
    uint16_t rec_flags;
    uint8_t entry_b1[SPELL_HOMOGRAPHS];
    uint8_t entry_b2[SPELL_HOMOGRAPHS];
    uint16_t entry_flags[SPELL_HOMOGRAPHS];
    uint8_t entry_link[SPELL_HOMOGRAPHS];
    uint8_t entry_packed[SPELL_HOMOGRAPHS];
    // Search parameters (pattern, anagram and approximate modes).
    uint16_t pattern_min, pattern_max, anagram_min;
    unsigned char letters[256];
    uint16_t pass_window;
    uint16_t pass_edits[4];   // errors, vowels, consonants, rules
    uint16_t pass_kind;
    uint16_t cand_len, word_len;
    // Suggestion requests (spell_suggest.cpp, spell_keys.cpp).
    uint16_t pass_fixed;
    uint16_t pass_key_edits[4];
    int8_t pass_index, pass_end;
    uint8_t alternatives_found;
    uint8_t search_user_dict;
    // Some open user dictionary holds change entries: a candidate of the
    // searches is first looked up there and refused when the user marked
    // it to be changed.
    uint8_t exclude_check;
    int16_t alt_scores[SPELL_ALT_MAX];
    uint16_t key_count;
    unsigned char key_cursor[4];
    unsigned char keys[4 * SPELL_MAX_KEYS];
    unsigned char rule_hits[SPELL_RULE_HITS];
    // Lookups of accent restoration on capitals (spell_lookup.cpp).
    uint8_t restoring_accents;
};

struct LexiconState {
    int16_t open;
    uint16_t block_size;
    uint16_t anagram_size;
    uint16_t format_version;
    uint8_t block_flag;
    int32_t block_base;
    const unsigned char* decode1; uint32_t decode1_size;
    const unsigned char* decode2; uint32_t decode2_size;
    const unsigned char* decode3; uint32_t decode3_size;
    const unsigned char* block_index;
    int32_t block_count;
    int16_t code_bits;
    int32_t code_offset;
    uint8_t key_length;
    uint8_t language;
    uint32_t class_table[256];
    int file;
    long file_size;
    int16_t max_word_length;
    uint16_t attr_size; const unsigned char* attr;
    uint16_t prefix_hash_size; const unsigned char* prefix_hash;
    uint16_t rule_size; const unsigned char* rules;
    uint16_t pass_size; const unsigned char* pass;
    int16_t pass_count;
    uint16_t misspelling_size; const unsigned char* misspellings;
    const unsigned char* rule_first[SPELL_LEX_MAX_RULES];
    const unsigned char* rule_second[SPELL_LEX_MAX_RULES];
    uint8_t rule_first_len[SPELL_LEX_MAX_RULES];
    uint8_t rule_second_len[SPELL_LEX_MAX_RULES];
    uint8_t rule_masks[1000];
    const unsigned char* anagram;
    // A compressed user dictionary searched by the suggestion passes in its
    // own blocks (its key table in anagram, its block index above); null
    // for a lexicon.
    struct PackedDict* packed;
};

// The compound analysis of one word (spell_compound.cpp).
constexpr int SPELL_SPLIT_CANDIDATES = 15;
struct CompoundCandidate {
    uint8_t first_b1;
    int16_t first_len;
    int16_t link_code;
    int16_t link_check;
    int16_t alt_code;
    int16_t joint_kind;
    uint8_t first_case;
    SpellMask first_mask;
    int16_t first_flags;
    int16_t link_optional;
    uint32_t first_boundaries;
};
struct CompoundRecord {
    CompoundCandidate candidates[SPELL_SPLIT_CANDIDATES];
    int16_t first_len, second_start;
    uint8_t first_case;
    SpellMask first_mask;
    int16_t first_flags;
    uint8_t second_case;
    SpellMask second_mask;
    int16_t second_flags;
    char built[SPELL_WORD_BUF];
    int16_t built_first_end, built_second_start;
    uint16_t flags;
};

// The previous-word record of the repeated-word check.
struct PrevWord {
    char prev_word[SPELL_WORD_BUF];
    char prev_after[SPELL_WORD_BUF];
    uint16_t prev_case;
    uint16_t prev_flags;
};

struct CheckerContext {
    uint16_t ctx_flags;
    int16_t setup_command;   // the command the last word set-up was made for
    int16_t word_start, word_end;
    uint16_t kept_variant;
    uint16_t lexicon_version;
    uint32_t hash_list_bytes;
    int16_t probe_limit;
    uint32_t hash_slots;
    unsigned char* hash_blocks[4];   // the word hash table: one block, or 32768-byte pieces
    uint16_t kept_filter;
    int16_t min_part_len, max_part_len;
    unsigned char* sections[SEC_COUNT];
    uint32_t section_size[SEC_COUNT];
    PrevWord prev;
    CompoundRecord compound;
    LexiconState* state;
    WordRecord* record;
};

// The checker entry: text is a NUL-terminated word in the engine's
// character set (may be empty); returns the reply.
int spell_check_request(const char* text, CheckerBlock* block);

// ---- lexicon (spell_lexicon.cpp) ----------------------------------------------
int spell_open_lexicon(CheckerBlock* block);
int spell_close_lexicon(CheckerBlock* block);
int spell_new_context(CheckerBlock* block);
// Loads the sections after a header already read; 0 or 8 (open_flags set).
int spell_read_lexicon_header(int file, const unsigned char* header, CheckerBlock* block);
// Copies the section addresses into the lexicon state and the affix record.
void spell_bind_sections(CheckerContext* ctx);

// ---- lookup (spell_lookup.cpp) -----------------------------------------------
int spell_lookup_word(const char* word, int length, CheckerBlock* block);
// A user-dictionary hit that is a change entry ("change to X"): homograph
// index of the lookup.  2 when the entry carries a replacement that fits
// the word as written (the replacement is then in the result list, its
// case is the homograph's, list_flags gets 0x200 and *flags 4), else 11.
// word_flags keeps 0x20 (the user marked the word) unless a stored
// replacement does not fit.
struct UserDictHit;
int spell_user_replacement(CheckerBlock* block, const UserDictHit* hit, int index, uint16_t* flags);
int spell_hash_lookup(const char* word, int length, int* final_flag, CheckerBlock* block);
int spell_hash_remember(const char* word, int length, int case_class, int index, int final_flag,
                        CheckerBlock* block);
int spell_block_lookup(const char* word, int length, CheckerBlock* block);
// Blocks that may hold a word: first block and the number of further blocks.
int spell_find_blocks(const LexiconState* state, const char* word, int length, int* first, int* count);
int spell_scan_blocks(const char* word, int word_len, int first_block, int count, LexiconState* state,
                      WordRecord* record);
// Walks every word of the lexicon in file order: fn gets the word as
// stored (lowered), its capital mask, its case class (-1 for a damaged
// attribute number) and variant class and its attribute record (null
// when damaged), and returns false to stop.  The
// number of words, or -1 for a block that cannot be read or decoded.
typedef bool (*SpellWalkFn)(void* data, const char* word, int length, const SpellMask* caps, int case_class,
                            int variant_class, const unsigned char* attr_record);
int spell_walk_lexicon(LexiconState* state, WordRecord* record, SpellWalkFn fn, void* data);
// The same over blocks first..last (inclusive).
int spell_walk_blocks(LexiconState* state, WordRecord* record, int first, int last, SpellWalkFn fn, void* data);
// Asked at a restart point of a block (a word that keeps fewer characters
// of the word before it than the block's threshold, at least 4): true when
// no word beginning with the same first four characters is wanted.
typedef bool (*SpellSkipFn)(void* data, const char* word, int length);
// spell_walk_blocks that jumps over the runs of words skip turns down (the
// words the walk leaves out are not counted).
int spell_walk_blocks_skipping(LexiconState* state, WordRecord* record, int first, int last, SpellWalkFn fn,
                               SpellSkipFn skip, void* data);
int spell_decode_attributes(int mark, int language, int k, const unsigned char* rec,
                            const LexiconState* state, WordRecord* record);
// The entry flags of a word's record in the blocks (what the decode above
// stores), without touching a word record; affix: the lexicon has an affix
// table.
uint16_t spell_entry_flag_bits(int language, const unsigned char* rec, const LexiconState* state, bool affix);
uint8_t spell_variant_class(const unsigned char* rec, int language);
void spell_affix_masks(const LexiconState* state, WordRecord* record);
int spell_short_word_probe(const char* text, int first, int last, uint16_t* check, int* slot,
                           unsigned size, const unsigned char* table);
int spell_list_add(const char* text, int n, int16_t* count, int16_t* used, int max, int capacity,
                   char* buffer, int16_t* offsets);
int spell_list_append(const char* text, int n, WordRecord* record, int check);
void spell_list_reset(WordRecord* record);
// Mode 3: every vowel with an acute or grave accent becomes its plain
// small letter (rec_flags 0x10 for each); 0.  Other modes: 8.
int spell_base_letters(char* text, int mode, CheckerBlock* block);

// ---- ending classes (spell_ending.cpp) ---------------------------------------
int spell_classify_ending(const char* word, int length, const LexiconState* state, WordRecord* record);

// ---- word preparation (spell_prepare.cpp) -------------------------------------
int spell_prepare_word(char* text, CheckerBlock* block);
int spell_mark_separators(const char* word, int first, int length, SpellMask* hyphen, SpellMask* slash,
                          SpellMask* dash, SpellMask* ellipsis);
int spell_sentence_position(const CheckerBlock* block);
int spell_case_agreement(char* word, CheckerBlock* block);
int spell_case_fits(const char* word, int length, int word_case, const SpellMask* word_mask,
                    int entry_case, const SpellMask* entry_mask);

// ---- compounds (spell_compound.cpp) ------------------------------------------
// The first parts the compound-prefix hash and the lexicon allow at the
// start of the word, shortest first (link codes outside the linking table
// are refused): their number, 0..15.
int spell_find_split_candidates(CheckerBlock* block);
// word[start..end] as the last part of a compound: 10, 2 (only after a
// hyphen), 11.  A part the lexicon lacks may itself be a compound.
int spell_check_part(CheckerBlock* block, int start, int end);
// The case class of two parts joined at split; masks_out gets the mask.
int spell_join_case(int case1, const SpellMask* mask1, int split, int case2, const SpellMask* mask2,
                    SpellMask* mask_out);
// The word as a compound of a first part, its linking element and a last
// part (or a further compound): 10 with the compound's case as the first
// homograph, else 11.
int spell_split_compound(CheckerBlock* block);
// A word of parts joined by hyphens or slashes (at most six), each part a
// word, a compound, digits or an initial: 10 when each is written in a
// case it may take, 2 with the group rebuilt from the parts' replacements
// and capitals (separators as written), else 11.
int spell_check_word_group(CheckerBlock* block);
// The verification of a word of a compounding language: 10, 11, 2 or 3.
int spell_verify_compound_language(CheckerBlock* block);
// Digits glued to a word ("3fach"): 10, 2 ("3-fach") or 11.
int spell_check_number_prefix(const char* word, int length, CheckerBlock* block);
// A word in capitals whose "SS" stands for sharp s, one pair at a time, as
// a word, a two-word entry or a compound: 10, 2 or 11.
int spell_try_sharp_s(char* word, int length, CheckerBlock* block);
// A word the lexicon holds as two words written apart (entry flag 0x20 on
// the first, or the second of several, homographs; the boundary mask says
// after which letter the blank goes): 2 with the two words (and, for a word
// in small letters with several homographs, the word with a capital) in the
// result list, 10 when a capitalised homograph accepts it, else 11.
int spell_split_two_words(const char* word, int length, CheckerBlock* block);
// A word in capitals through its sharp s, else a two-word entry: 10, 2 or 11.
int spell_try_sharp_s_or_two_words(char* word, int length, CheckerBlock* block);
// Every sharp s of text[0..*length) written as "ss" (length grows): 1 when any was.
int spell_expand_sharp_s(char* text, int* length);

// ---- spelling variants (spell_variant.cpp) ------------------------------------
// The other spelling of a word the lexicon holds in two (a tripled letter
// or "kk", direction 1; a doubled letter or "ck", direction 0) into out
// (SPELL_WORD_BUF): 10 (direction 1) or 2 (direction 0) when the lexicon
// holds it, else 11 with out a copy of text.
int spell_convert_variant(const char* text, char* out, int direction, int n, CheckerBlock* block);
// For a word whose attributes mark a spelling variant: its other spelling
// into alt_form (list_flags 2 for a word in the 0x40 form, 4 for one in the
// 0x200 form, 0x40 alt_form set); 10 when found, else 11.
int spell_try_spelling_variant(CheckerBlock* block);
// After a compound analysis: when its first or second part is in the form
// marked 0x40, the compound rebuilt with that part's other spelling is the
// list's one string (list_flags 0x10, ctx_flags 4 and 8) and 2 the answer;
// else 10.
int spell_rebuild_variant(CheckerBlock* block);
// The boundary check of a part written with the tripled letter or "kk":
// word_flags 8 when the word has no boundary markers at all, or when at the
// first boundary of the part (positions 0 .. n - offset - 1 of boundaries)
// no marker stands at offset plus that position.  Returns 1.
int spell_check_boundary_markers(int n, const SpellMask* boundaries, const SpellMask* marker_bits, int offset,
                                 CheckerBlock* block);

// ---- punctuation (spell_punct.cpp) -------------------------------------------
// The quotes and brackets of the word pair up among themselves or with the
// text around it: 0, else 0x20000000.  cleaned gets the word without them,
// proposed the form to offer (SPELL_WORD_BUF each).
int spell_check_punctuation(char* cleaned, char* proposed, CheckerBlock* block);
// Sets word_flags 0x40000 when exactly two equal marks of ! , . : ; ? stand
// together before or after the word.  0.
int spell_check_doubled_punct(CheckerBlock* block);

// ---- verification (spell_verify.cpp) ----------------------------------------
int spell_verify_word(const char* text, CheckerBlock* block);
// Whether the word found is right as written (capitals, parts next to a
// hyphen, first parts alone, the English article, ligatures): 10, 2, 3 or 11.
int spell_case_verdict(CheckerBlock* block);
// The capitals of a word split into prefix, stem and suffix: 2 with the
// word, its parts in their corrected case, first in the list; else 10.
int spell_affix_case(CheckerBlock* block);
// Inserts one bit into a position mask at position (0..63).
void spell_mask_insert_bit(SpellMask* mask, int position, int bit);
void spell_drop_first_char(char* buffer);
void spell_prepend_period(char* buffer);   // the buffer holds SPELL_WORD_BUF bytes
int spell_char_index(char ch, const char* chars, int n);
int spell_ends_with(const char* text, int text_len, const char* tail, int tail_len);
int spell_equals_any(const char* text, int n, const char* const* list, int count);

// Language sets: bit (code - 1); code 0 matches every set.
inline bool spell_lang_in(int language, uint32_t set) {
    return language == 0 || (language >= 1 && language <= 32 && ((set >> (language - 1)) & 1u));
}
constexpr uint32_t spell_lang_bit(int code) { return 1u << (code - 1); }

// ---- ending coders (spell_ending.cpp) ------------------------------------------
void spell_code_article(const char* word, int case_class, const uint32_t* cls, char* code);
void spell_code_verb_ending(int language, const char* word, int length, char* code);
void spell_code_final_vowel(int language, const char* word, int length, const uint32_t* cls, char* code);
void spell_code_language(int language, char* code);
void spell_code_stress(const char* word, int length, const uint32_t* cls, char* code);
int  spell_code_syllable(const char* word, int length, const uint32_t* cls);
void spell_code_homograph(int language, int case_class, char* code);
char spell_code_doubled_end(int language, const char* word, const uint32_t* cls, int length);

// ---- pattern, anagram and approximate search (spell_search.cpp) ----------------
int spell_match_letters(const char* candidate, int length, const unsigned char* letters);
int spell_normalize_pattern(char* pattern, int length);
int spell_match_pattern(const char* candidate, int dn, const char* pattern, int pn);
// Budgets: errors, vowels, consonants (0: none); window: largest length
// difference.  1 when the candidate may be what the word was meant to be.
int spell_match_approx(const LexiconState* state, const WordRecord* record, const char* candidate, int n,
                       const char* word, int h, int errors, int vowels, int consonants, int window);
// The same comparison without a lexicon: the class table alone decides
// vowels (the user dictionaries' suggestions).
int spell_match_close(const uint32_t* cls, const char* candidate, int n, const char* word, int h, int errors,
                      int vowels, int consonants, int window);
// Short words and abbreviations: 1 when the candidate is the word with one
// replacement rule undone where the rule hits say, the word with one
// character more, or the word with its periods left out.
int spell_near_match(const LexiconState* state, const WordRecord* record, const char* candidate, int cn,
                     const char* word, int wn);
// own_flags: the candidate's own entry flags (spell_entry_flag_bits of its
// record, or the attributes of its own lookup; 0 when it has no entry of
// the lexicon), never those of whatever word was looked up last.
int spell_accept_candidate(const LexiconState* state, WordRecord* record, const char* candidate, int length,
                           int case_class, const SpellMask* mask, int own_flags);
// The text a candidate is offered as: its case (the case class k over the
// mask, the word's case as floor) and, in a suggestion request (commands
// 100, 101 and 103) for a word
// whose morphology split off an elided article or a joined pronoun, that
// prefix and suffix around it with their own capitals ("aime" for
// "J'aimme" gives "J'aime").  Returns its length, 0 when it does not fit.
int spell_candidate_text(const LexiconState* state, const WordRecord* record, const char* candidate, int length,
                         int case_class, const SpellMask* mask, char* out);
// Searches the whole lexicon in mode 5 (pattern with '*' and '?'), 6
// (anagram: words of at least min_length made of the word's letters) or
// 100 (approximate, with the budgets and window of the record's pass
// fields) and adds the matches to the result list: 10 when any was added.
int spell_search_lexicon(CheckerBlock* block, const char* word, int mode, int min_length);
// The anagram search over the blocks of the keys that the word's letters
// can make (the lexicon's key table); without a key table the whole
// lexicon.  Adds the matches to the result list: 10 when any was added.
int spell_anagram_keys(CheckerBlock* block, const char* word, int min_length);
// spell_walk_key_table (below) for a callback without the key length.
typedef int (*SpellKeyFn)(void* data, const unsigned char* key);
int spell_key_walk(const unsigned char* table, uint32_t size, const WordRecord* record, SpellKeyFn fn, void* data);
// The same over a text user dictionary: the number of matches added.
int spell_search_user_store(CheckerBlock* block, struct DictSlot* slot, const char* word, int mode, int min_length);

// ---- Romance morphology (spell_morph.cpp) --------------------------------------
// The word of the block split into elided prefix, stem and pronoun suffix:
// 10 accepted, 2 accepted with a replacement, 11 not found, 3 a form error
// (word_flags 0x1 the prefix, 0x2 the suffix, 0x10 nothing but an affix).
int spell_morph_check(CheckerBlock* block);
// Whether the stem's classes (form masks) accept the split prefix and
// suffix of the affix record (languages 12, 5, 9 and 3): 10 yes, 11 no.
int spell_affix_compatible(const LexiconState* state, const WordRecord* record);
int spell_affix_stem_test(const char* stem, int length, char prefix_first, const char* prefix, int language,
                          const uint32_t* cls);
// A French candidate stem before a split inverted subject pronoun (a
// suffix whose class word has its top bit, as "-t-il"): its last letter
// must take the pronoun ("mange-t-il", not "mangé-t-il"); "ils" and
// "elles" follow any stem ending in "nd" or "nt".  10 or 11; 10 for
// every other suffix and language.
int spell_affix_pronoun_test(const char* stem, int length, const char* suffix, uint16_t suffix_class, int language);
void spell_unaccent_capitals(char* word, const uint32_t* cls, int language);
int spell_morph_italian_elision(const char* rest, int length, const char* prefix, uint16_t prefix_class,
                                CheckerBlock* block);
// Italian stem steps after a suffix split: 10, 2 (the infinitive without
// its e in the list), 3, or 888/889 (no analysis).
int spell_morph_italian_stem(const char* stem, int length, bool found, CheckerBlock* block);
// Italian: the word (after any elided prefix) split before each pronoun
// of the table, the longest first; 10, 2, 3 or 11, or 888/889 (no analysis).
int spell_morph_italian_suffixes(const char* text, int length, CheckerBlock* block);
// Catalan lookup: a period between two l's is retried as the middle dot.
int spell_catalan_lookup(const char* word, int length, CheckerBlock* block);
// 10 when an accent on one of the word's capital vowels gives a lexicon word.
int spell_morph_accent_capital(const char* stem, int length, CheckerBlock* block);
// French and Spanish: a word with capitals whose accents may be missing
// (the capitals from the prefix's length on).  The user dictionaries are
// asked for an accent on the first letter; the lexicon for accents on up
// to three capital letters.  10 with the forms, capitals unaccented, in the
// result list (rec_flags 2), else 11.
int spell_accent_capitals(const char* word, int length, CheckerBlock* block);
// "lami" for "l'ami": 2 with the word after the letter in the list.
int spell_morph_missing_apostrophe(CheckerBlock* block);
// A word that ends in an apostrophe: 3 when it is an elided form standing
// alone (word flag 0x10), 10 an Italian word with its apostrophe, else 0
// with the apostrophe moved to the text after the word.
int spell_morph_trailing_apostrophe(CheckerBlock* block);
// A hyphen (Catalan: an apostrophe) before the word that makes it an affix
// standing alone: 3 (word flag 0x10, the mark joins the word), else 11.
int spell_morph_leading_mark(CheckerBlock* block);

// ---- Spanish and Portuguese verbs with attached pronouns (spell_iberian.cpp) ----
struct SpellCliticScratch {
    uint8_t drop_last;   // the stem's final s falls before the pronoun
    uint8_t add_s;       // an s was added to find the stem
    uint8_t rebuild;     // the stem was found through its accent variants
};
int spell_morph_accent_gate(const char* word, CheckerBlock* block, int verdict);
int spell_capital_run(const CheckerBlock* block, int position);
int spell_accent_variants(const char* stem, int length, CheckerBlock* block);
int spell_enclitic_accent(const char* stem, int slot_flags, SpellCliticScratch* scratch, CheckerBlock* block);
// The accent of a verb with attached pronouns put on the stressed vowel
// (class_low places from the end of the stem), every other acute of the
// stem removed: 10 when it stood there already, 2 with the corrected word
// first in the result list.
int spell_move_enclitic_accent(const char* stem, const SpellCliticScratch* flags, const char* word,
                               CheckerBlock* block);
int spell_es_stem_found(const char* stem, int slot_flags, CheckerBlock* block);
int spell_es_stem_missing(const char* stem, int slot_flags, CheckerBlock* block);
void spell_pt_set_suffix(const char* text, CheckerBlock* block);
int spell_pt_add(const char* stem, const char* suffix, CheckerBlock* block);
// The infinitive rule: 10, 11 or 2 with the rewritten stem in stem (SPELL_WORD_BUF).
int spell_pt_infinitive(char* stem, CheckerBlock* block);
int spell_pt_pronoun(const char* stem, CheckerBlock* block);
int spell_pt_stem_missing(const char* stem, CheckerBlock* block);

// ---- repeated words and small word-form rules (spell_words.cpp) -----------------
// out (SPELL_WORD_BUF) = the affix record's prefix + word + suffix; without
// a suffix every capital is lowered.
void spell_full_word(char* out, const CheckerBlock* block);
// 1 when word is not empty and is one item of list (items separated by
// blanks, CR or LF).
int spell_word_in_list(const char* word, const char* list);
// Sets word_flags 0x8000 when the word repeats the previous one with
// nothing between them (unless the lexicon's repeat list holds it, or, in
// German, the two case classes differ); records the word as the previous
// one.  Always 0.
int spell_check_repeated_word(CheckerBlock* block);
int spell_all_digits(const char* text, const uint32_t* cls);
// Digits only, one final period allowed for languages 0, 6, 7, 10, 13, 17.
int spell_part_is_number(int language, const char* text, const uint32_t* cls);
// One capital letter, alone or followed by a period.
int spell_part_is_initial(const char* part, const uint32_t* cls);
// English: "a" before a word that takes "an" (article_code 29), "an" before
// one that takes "a" (30) set word_flags to exactly 0x10000000.
void spell_article_rule(CheckerBlock* block);
// With variant 64, a middle dot between two small l's becomes a period.
void spell_catalan_dot(const CheckerBlock* block, char* text);
// 1-based position of the last ligature (0 none); oe_pos gets that of the
// last o or a followed by e (either case).
int spell_find_ligatures(const char* text, int* oe_pos, const CheckerBlock* block);
// 1 when text[start..end] is an English ordinal; out (SPELL_WORD_BUF) then
// holds the corrected form, or is empty when it is right.
int spell_check_ordinal(const char* text, char* out, int start, int end, const uint32_t* cls);
// French: exchanges the ligature and the two letters ("soeur" and the
// word with 0xF7, "caecum" and 0xE6) in text unless the variant takes the
// homograph's own spelling; 2 after a change, else verdict.
int spell_ligature_swap(char* text, CheckerBlock* block, int verdict);
// Checks a word made of parts joined by '-', '/' or blanks (at most seven
// parts), part by part: with every part right the word with each part's
// capitals goes into the result list; 11 rejected (two empty parts in a
// row, a part that must not stand alone, any wrong part under command
// 102), 21 or 22 the suggestion replies, 8 out of memory.
int spell_check_word_parts(const char* text, CheckerBlock* block);

// ---- suggestions (spell_suggest.cpp) ---------------------------------------------
// Runs the lexicon's suggestion passes for the word (mode 0..3): 1 when the
// request stopped before its last pass with new alternatives, else 0.
// The caller starts a request with pass_index -1 and an empty list.
int spell_suggest(const char* word, int mode, LexiconState* state, WordRecord* record);
// Scores alternatives from..to against the word (lower is closer) and
// sorts them by score, equal scores keeping their order.  10.
int spell_rank_alternatives(const char* word, int from, int to, LexiconState* state, WordRecord* record);
int spell_similarity(const char* word, const char* candidate, const uint32_t* cls);
// How a candidate differs from the word (with the affix record's prefix
// and suffix texts around it), letters compared without case: the same
// letters, accents only, two neighbours exchanged, a doubled letter made
// single, a letter doubled, one letter dropped, added or replaced, one
// replacement rule applied (where the rule hits say), or farther.
// spell_edit_rank orders the kinds (0 nearest); spell_rank_by_edits sorts
// alternatives from..to by a capital the word lacks (not in German), the
// kind's rank, and the similarity score plus twice the frequency place of
// an added or replaced letter; equal keys keep their order.  10.
enum SpellEditKind {
    SPELL_EDIT_SAME, SPELL_EDIT_ACCENT, SPELL_EDIT_SWAP, SPELL_EDIT_UNDOUBLE, SPELL_EDIT_DOUBLE,
    SPELL_EDIT_DROP, SPELL_EDIT_ADD, SPELL_EDIT_REPLACE, SPELL_EDIT_RULE, SPELL_EDIT_FAR
};
int spell_edit_kind(const char* word, const char* candidate, const LexiconState* state, const WordRecord* record);
int spell_edit_rank(int kind);
int spell_rank_by_edits(const char* word, int from, int to, LexiconState* state, WordRecord* record);
// 10 the correction was added, 11 the word is not listed, else the add's refusal.
int spell_misspelling_pass(const char* word, LexiconState* state, WordRecord* record);
// Rebuilds the rule hits: pairs (characters remaining, rule) ended by 255 255.
void spell_build_rule_hits(const char* word, int length, const LexiconState* state, WordRecord* record);
// Block index range of key[from..to]: the first block, count_out the further ones.
int spell_find_key_blocks(const char* key, int from, int to, int* count_out, const LexiconState* state);

// ---- candidate key scans (spell_keys.cpp) -----------------------------------------
// 10 when the word can begin with the key (a key with blanks: be the key)
// within the budgets, else 11.
int spell_key_matches(const unsigned char* key, int key_len, const char* word, int word_len, int errors, int vowels,
                      int consonants, int rules, const LexiconState* state, const WordRecord* record);
// The key scans of pass kinds 1, 2 and 7, 3, 6 and 8: fill keys/key_count; 10.
int spell_keys_transposed(const char* word, int length, const LexiconState* state, WordRecord* record);
int spell_keys_first_letters(const char* word, int length, const LexiconState* state, WordRecord* record);
int spell_keys_rule_start(const char* word, int length, const LexiconState* state, WordRecord* record);
int spell_keys_vowel_start(const char* word, int length, const LexiconState* state, WordRecord* record);
int spell_keys_short(const char* word, int length, const LexiconState* state, WordRecord* record);
// Calls fn for every key of the key table in order; fn returns 0 go on,
// 1 skip the rest of the group, 2 stop.  The number of keys visited, or -1
// for a key table that would be read out of bounds.
typedef int (*SpellKeyLenFn)(void* data, const unsigned char* key, int key_len);
int spell_walk_keys(const LexiconState* state, const WordRecord* record, SpellKeyLenFn fn, void* data);
// The one reader of a key table (size bytes; the record's anagram numbers
// place its parts): the keys in order, 4 blank-padded characters and
// their length each, with fn's answers as above.  The number of keys
// visited, or -1 for a missing table or one read out of bounds.
int spell_walk_key_table(const unsigned char* table, uint32_t size, const WordRecord* record, SpellKeyLenFn fn,
                         void* data);
// The base letter of an accented small letter (0xE0..0xFF), else ch.
unsigned char spell_strip_accent(unsigned char ch);
// The letter with its accent removed for the accent-insensitive scans:
// spell_strip_accent, and c for c cedilla; with keep_diaeresis the
// letters with a diaeresis stay as they are.
unsigned char spell_plain_letter(unsigned char ch, int keep_diaeresis);
// The accent-insensitive key scan: the keys whose letters, accents
// removed, are the word's first four (the word itself without accents).
// Fills keys/key_count; 10.
int spell_keys_accent(const char* word, int length, const LexiconState* state, WordRecord* record, int keep_diaeresis);
// The accent-variant pass: the lexicon words of the word's length that
// differ from it only in accents (every letter compared without its
// accent, both ways: "developpement" finds the word written with e acute,
// and a u umlaut too many is found without it), found through the blocks of the accent-insensitive
// keys and added to the result list with the word's case (the word
// itself excepted).  The number of words added.
int spell_accent_scan(const char* word, int length, LexiconState* state, WordRecord* record, int keep_diaeresis);
