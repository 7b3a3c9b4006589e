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

namespace {

void put16(std::vector<unsigned char>* v, size_t at, uint32_t x) {
    (*v)[at] = static_cast<unsigned char>(x >> 8);
    (*v)[at + 1] = static_cast<unsigned char>(x);
}

}  // namespace

std::vector<unsigned char> lexbuild_key_table(const std::vector<std::string>& lowered) {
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
        if (groups.empty() || groups.back().first != k.substr(0, 2)) groups.push_back({k.substr(0, 2), {}});
        groups.back().second.push_back(k);
        ++pair_count[{static_cast<unsigned char>(k[2]), static_cast<unsigned char>(k[3])}];
    }
    // The 255 most frequent (third, fourth) pairs have one-byte entries.
    std::vector<std::pair<int, std::pair<unsigned char, unsigned char>>> ranked;
    for (auto& [p, n] : pair_count) ranked.push_back({-n, p});
    std::sort(ranked.begin(), ranked.end());
    if (ranked.size() > 255) ranked.resize(255);
    std::map<std::pair<unsigned char, unsigned char>, int> code_of;
    for (size_t u = 0; u < ranked.size(); ++u) code_of[ranked[u].second] = static_cast<int>(u);

    const size_t G = groups.size() + 1;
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
    std::vector<unsigned char> t(P + 511, ' ');
    const size_t Z = P + 1;
    put16(&t, 0, static_cast<uint32_t>(F + 1));
    put16(&t, 2, static_cast<uint32_t>(G));
    put16(&t, 4, static_cast<uint32_t>(Z + 1));
    for (size_t g = 0; g < groups.size(); ++g) {
        t[F + g] = static_cast<unsigned char>(groups[g].first[0]);
        t[F + G + g] = static_cast<unsigned char>(groups[g].first[1]);
    }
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
