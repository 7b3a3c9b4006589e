// lexbuild_tables.h - the suggestion tables the lexicon builder writes.
#pragma once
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
