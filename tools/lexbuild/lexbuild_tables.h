// lexbuild_tables.h - the suggestion tables the lexicon builder writes.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

// The key table: every word's first four letters (blank-padded), grouped
// by the first two (layout in spell/spell_keys.cpp).
std::vector<unsigned char> lexbuild_key_table(const std::vector<std::string>& lowered);
// The pass table: 13 byte columns per pass, stored column by column.
std::vector<unsigned char> lexbuild_pass_table(int language);
// Pairs of NUL-ended strings: a misspelling, its correction.
std::vector<unsigned char> lexbuild_misspellings(int language, bool (*to_engine)(const std::string&, std::string*));
// The repeat list: words separated by blanks.
std::vector<unsigned char> lexbuild_repeat_list(int language, bool (*to_engine)(const std::string&, std::string*));
// Adds the REP pairs of a Hunspell affix file whose halves fit four characters.
void lexbuild_hunspell_rules(const std::string& aff, bool (*to_engine)(const std::string&, std::string*),
                             std::vector<std::pair<std::string, std::string>>* rules);
// Rules sorted by their first half, blank-padded 4 + 4 bytes each.
std::vector<unsigned char> lexbuild_rule_section(std::vector<std::pair<std::string, std::string>> rules);

// ---- Hunspell flags and compounds (lexbuild_compound.cpp) ----
struct HunspellAff {
    bool single = true;   // one-character flags (no FLAG line)
    char only_compound = 0, need_affix = 0, forbidden = 0, begin = 0, end = 0;
    std::string begin_suffixes;   // suffix flags that make the stem itself a compound begin
    std::vector<std::pair<std::string, std::string>> suffixes;   // (strip, add) of every suffix rule, UTF-8
};
struct DicEntry {
    std::string stem, flags;
};
bool lexbuild_read_aff(const std::string& path, HunspellAff* out);
bool lexbuild_read_dic(const std::string& path, std::vector<DicEntry>* out);
// A stem that is no word alone (only in compounds, needs an affix, forbidden).
bool lexbuild_no_word_alone(const HunspellAff& aff, const std::string& flags);
bool lexbuild_first_part(const HunspellAff& aff, const std::string& flags);
bool lexbuild_last_part(const HunspellAff& aff, const std::string& flags);
// ---- Hunspell's inflected forms (lexbuild_affix.cpp) ----
// One position of a rule's condition: a set of characters, negated or not,
// or any character.
struct LexbuildCond {
    bool any = false, negated = false;
    std::u32string set;
    bool matches(char32_t c) const {
        if (any) return true;
        const bool in = set.find(c) != std::u32string::npos;
        return negated ? !in : in;
    }
};
struct LexbuildAffixRule {
    bool prefix = false;
    bool cross = false;
    std::u32string strip, add;
    std::string cont;   // continuation flags, raw
    std::vector<LexbuildCond> cond;
};
struct LexbuildAffixes {
    int flag_mode = 0;   // 0 one byte, 1 UTF-8 character, 2 two characters, 3 numbers
    std::string only_compound, need_affix, forbidden, circumfix;
    std::map<std::string, std::vector<LexbuildAffixRule>> prefixes, suffixes;
};
bool lexbuild_read_affixes(const std::string& path, LexbuildAffixes* out);
std::vector<std::string> lexbuild_split_flags(const LexbuildAffixes& a, const std::string& flags);
// Appends the forms (UTF-8) that the stem's flags make.
void lexbuild_expand(const LexbuildAffixes& a, const std::string& stem, const std::string& flags,
                     std::vector<std::string>* out);

// The linking elements by link code.
constexpr int kLexbuildLinkCount = 9;
extern const char* const kLexbuildLinks[kLexbuildLinkCount];
// The prefix hash of the first parts (lowered); lost counts those it could not place.
std::vector<unsigned char> lexbuild_prefix_hash(const std::vector<std::string>& prefixes, int* lost);
