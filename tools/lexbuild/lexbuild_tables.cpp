// lexbuild_tables.cpp - the tables of the suggestion passes: the key table
// of every 4-letter word key, the pass table, the replacement rules (our
// own and the REP table of the Hunspell affix file), the misspelling list
// and the repeat list.
#include "lexbuild_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "spell/spell_lexfile.h"
#include "spell/spell_packdict.h"

std::vector<unsigned char> lexbuild_key_table(const std::vector<std::string>& lowered) {
    return packdict_key_table(lowered);
}

std::vector<unsigned char> lexbuild_pass_table(int language) {
    // fixed, kind, errors, vowels, consonants, rules, window,
    // key errors, key vowels, key consonants, key rules, short words, -
    struct Pass {
        unsigned char c[13];
    };
    static const Pass kPasses[] = {
        {{0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},   // the misspelling list
        // First the words one edit away (a letter left out, added, replaced,
        // or two exchanged), so that the list is not filled by farther ones.
        {{4, 2, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0}},   // one edit, the first four letters right
        {{3, 2, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 0}},   // one edit, the first three right
        {{0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 0}},   // one edit near the start
        {{2, 2, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 0}},   // one edit, the first two right
        {{1, 2, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 0}},   // one edit, the second letter
        {{0, 2, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 0}},   // one edit, the first letter
        // Then two edits.
        {{4, 2, 2, 2, 1, 1, 2, 0, 0, 0, 0, 1, 0}},   // the first four letters right
        {{3, 2, 2, 2, 1, 1, 2, 1, 1, 1, 1, 1, 0}},   // the first three right
        {{0, 1, 2, 2, 1, 1, 2, 1, 1, 1, 1, 1, 0}},   // letters exchanged, doubled or dropped near the start
        {{2, 2, 2, 2, 1, 1, 2, 1, 1, 1, 1, 1, 0}},   // the first two right
        {{0, 3, 2, 2, 1, 1, 2, 1, 1, 1, 1, 1, 0}},   // a replacement rule at the start
        {{1, 2, 2, 2, 1, 1, 2, 1, 1, 1, 1, 1, 0}},   // the first right, the second wrong
        {{0, 6, 2, 2, 1, 1, 2, 2, 2, 1, 1, 1, 0}},   // a wrong vowel at the start
        {{0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},   // a wrong first letter
        {{0, 8, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},   // short words and abbreviations
        {{0, 7, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},   // a wrong first letter of a short word
        {{0, 4, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 0}},   // accent variants
    };
    (void)language;
    const size_t n = sizeof kPasses / sizeof kPasses[0];
    std::vector<unsigned char> t(13 * n);
    for (size_t p = 0; p < n; ++p)
        for (int c = 0; c < 13; ++c) t[c * n + p] = kPasses[p].c[c];
    return t;
}

std::vector<unsigned char> lexbuild_misspellings(int language, bool (*to_engine)(const std::string&, std::string*)) {
    // Misspellings that the letter passes would rank poorly or not find.
    static const char* const kEn[][2] = {
        {"alot", "a lot"},         {"accomodate", "accommodate"}, {"acheive", "achieve"},
        {"definately", "definitely"}, {"goverment", "government"}, {"occured", "occurred"},
        {"untill", "until"},       {"wich", "which"},            {"thier", "their"},
        {"tommorow", "tomorrow"},  {"truely", "truly"},          {"wierd", "weird"},
        {"neccessary", "necessary"}, {"independant", "independent"}, {"arguement", "argument"},
        {"beleive", "believe"},    {"calender", "calendar"},     {"concious", "conscious"},
        {"embarass", "embarrass"}, {"existance", "existence"},   {"foriegn", "foreign"},
        {"freind", "friend"},      {"gaurd", "guard"},           {"happend", "happened"},
        {"knowlege", "knowledge"}, {"libary", "library"},        {"mispell", "misspell"},
        {"noticable", "noticeable"}, {"ocassion", "occasion"},   {"persue", "pursue"},
        {"posession", "possession"}, {"publically", "publicly"}, {"recomend", "recommend"},
        {"refered", "referred"},   {"rythm", "rhythm"},          {"succesful", "successful"},
        {"suprise", "surprise"},   {"tounge", "tongue"},         {"wether", "whether"}};
    static const char* const kDe[][2] = {
        {"vieleicht", "vielleicht"}, {"nähmlich", "nämlich"}, {"wiederrum", "wiederum"},
        {"standart", "Standard"},    {"poblem", "Problem"},   {"rythmus", "Rhythmus"},
        {"ausversehen", "aus Versehen"}};
    static const char* const kFr[][2] = {
        {"language", "langage"}, {"dévelopement", "développement"}, {"apeller", "appeler"},
        {"connection", "connexion"}, {"example", "exemple"},   {"addresse", "adresse"},
        {"malgrè", "malgré"}};
    const char* const (*list)[2] = language == 16 ? kEn : language == 6 ? kDe : kFr;
    const size_t n = language == 16 ? sizeof kEn / sizeof kEn[0]
                     : language == 6 ? sizeof kDe / sizeof kDe[0]
                                     : sizeof kFr / sizeof kFr[0];
    std::vector<unsigned char> out;
    for (size_t i = 0; i < n; ++i) {
        std::string a, b;
        if (!to_engine(list[i][0], &a) || !to_engine(list[i][1], &b) || a == b) continue;
        out.insert(out.end(), a.begin(), a.end());
        out.push_back(0);
        out.insert(out.end(), b.begin(), b.end());
        out.push_back(0);
    }
    return out;
}

std::vector<unsigned char> lexbuild_repeat_list(int language, bool (*to_engine)(const std::string&, std::string*)) {
    // Words that may stand twice in a row ("had had", "dass das").
    const char* words = language == 16  ? "had that is can do"
                        : language == 6 ? "die der das sie"
                                        : "nous vous";
    std::string e;
    if (!to_engine(words, &e)) return {};
    return std::vector<unsigned char>(e.begin(), e.end());
}

void lexbuild_hunspell_rules(const std::string& aff, bool (*to_engine)(const std::string&, std::string*),
                             std::vector<std::pair<std::string, std::string>>* rules) {
    FILE* f = std::fopen(aff.c_str(), "rb");
    if (!f) return;
    char line[1024];
    bool first = true;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "REP ", 4) != 0) continue;
        char a[256], b[256];
        if (std::sscanf(line + 4, "%255s %255s", a, b) != 2) continue;
        if (first) {   // "REP n": the count line
            first = false;
            if (b[0] == '\0' || std::strspn(a, "0123456789") == std::strlen(a)) continue;
        }
        std::string ea, eb;
        if (std::strpbrk(a, "_^$") || std::strpbrk(b, "_^$")) continue;
        if (!to_engine(a, &ea) || !to_engine(b, &eb) || ea.empty() || eb.empty()) continue;
        if (ea.size() > 4 || eb.size() > 4 || ea == eb) continue;
        rules->push_back({ea, eb});
    }
    std::fclose(f);
}

std::vector<unsigned char> lexbuild_rule_section(std::vector<std::pair<std::string, std::string>> rules) {
    for (auto& r : rules) {
        r.first.resize(4, ' ');
        r.second.resize(4, ' ');
    }
    std::sort(rules.begin(), rules.end());
    rules.erase(std::unique(rules.begin(), rules.end()), rules.end());
    if (rules.size() > SPELL_LEX_MAX_RULES - 1) rules.resize(SPELL_LEX_MAX_RULES - 1);
    std::vector<unsigned char> out;
    for (auto& r : rules) {
        out.insert(out.end(), r.first.begin(), r.first.end());
        out.insert(out.end(), r.second.begin(), r.second.end());
    }
    return out;
}
