// lexbuild_compound.cpp - what the lexicon builder takes from a Hunspell
// affix file and dictionary besides the stems: the stems that are no words
// alone, and for German the compound parts (first parts with their linking
// elements, last parts) and the prefix hash of the first parts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "spell/spell_lexfile.h"
#include "lexbuild_tables.h"

// Reads the flag declarations and suffix rules of an affix file, splits dictionary lines into stem
// and raw flags, and answers questions about those flags. lexbuild_read_aff has to run first,
// because the three flag tests compare its HunspellAff with the flags lexbuild_read_dic leaves in
// each DicEntry. They search byte by byte, so they answer false once single is off.
// lexbuild_prefix_hash stands apart and needs only a list of strings. The position in the link
// array is the link code, so reordering it changes what a code means.
const char* const kLexbuildLinks[kLexbuildLinkCount] = {"", "s", "n", "en", "es", "e", "er", "ns", "ens"};

bool lexbuild_read_aff(const std::string& path, HunspellAff* out) {
    *out = HunspellAff();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char line[4096];
    std::vector<std::string> begin_like;   // suffix rules: flag, strip, add/continuation
    struct Rule {
        char flag;
        std::string strip, add;
    };
    // Rules wait here until the whole file is read, since a FLAG or COMPOUNDBEGIN line may follow
    // the SFX lines it affects.
    std::vector<Rule> rules;
    while (std::fgets(line, sizeof line, f)) {
        char a[64] = "", b[256] = "", c[256] = "", d[256] = "";
        int n = std::sscanf(line, "%63s %255s %255s %255s", a, b, c, d);
        if (n < 2) continue;
        std::string key = a;
        // A suffix header such as "SFX A Y 12" also has four fields; the Y or N in the third keeps
        // it out of the rules.
        if (key == "FLAG") out->single = false;
        else if (key == "ONLYINCOMPOUND") out->only_compound = b[0];
        else if (key == "NEEDAFFIX") out->need_affix = b[0];
        else if (key == "FORBIDDENWORD") out->forbidden = b[0];
        else if (key == "COMPOUNDBEGIN") out->begin = b[0];
        else if (key == "COMPOUNDEND") out->end = b[0];
        else if (key == "SFX" && n == 4 && std::strlen(b) == 1 && !(c[0] == 'Y' || c[0] == 'N'))
            rules.push_back({b[0], c, d});
    }
    std::fclose(f);
    // With longer flags the single bytes stored above mean nothing, so both suffix lists stay
    // empty, yet the read counts as a success.
    if (!out->single) return true;
    for (const Rule& r : rules) {
        std::string strip = r.strip == "0" ? "" : r.strip;
        // "ies/X" gives "ies"; without a slash, find returns npos and substr keeps the whole
        // field.
        std::string add = r.add.substr(0, r.add.find('/'));
        if (add == "0") add.clear();
        std::pair<std::string, std::string> p{strip, add};
        if (std::find(out->suffixes.begin(), out->suffixes.end(), p) == out->suffixes.end()) out->suffixes.push_back(p);
    }
    // A suffix that adds nothing and gives the compound-begin flag makes the
    // stem itself a first part.
    for (const Rule& r : rules) {
        if (r.strip != "0" || !out->begin) continue;
        size_t slash = r.add.find('/');
        std::string add = r.add.substr(0, slash);
        std::string cont = slash == std::string::npos ? "" : r.add.substr(slash + 1);
        if (add == "0" && cont.find(out->begin) != std::string::npos &&
            out->begin_suffixes.find(r.flag) == std::string::npos)
            out->begin_suffixes.push_back(r.flag);
    }
    return true;
}

// Appends to out without clearing it, so several dictionaries can be gathered in one list.
bool lexbuild_read_dic(const std::string& path, std::vector<DicEntry>* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char line[4096];
    bool first = true;
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (first) {   // the count line
            first = false;
            continue;
        }
        size_t cut = s.find_first_of("\t ");
        if (cut != std::string::npos) s.resize(cut);
        DicEntry e;
        size_t i = 0;
        for (; i < s.size(); ++i) {
            // An escaped slash belongs to the stem: "km\/h/S" gives stem "km/h" and flags "S".
            if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '/') {
                e.stem.push_back('/');
                ++i;
                continue;
            }
            if (s[i] == '/') break;
            e.stem.push_back(s[i]);
        }
        if (i < s.size()) e.flags = s.substr(i + 1);
        if (!e.stem.empty()) out->push_back(std::move(e));
    }
    std::fclose(f);
    return true;
}

bool lexbuild_no_word_alone(const HunspellAff& aff, const std::string& flags) {
    if (!aff.single) return false;
    // A zero byte means the affix file declared no such flag.
    for (char c : {aff.only_compound, aff.need_affix, aff.forbidden})
        if (c && flags.find(c) != std::string::npos) return true;
    return false;
}

bool lexbuild_first_part(const HunspellAff& aff, const std::string& flags) {
    if (!aff.single) return false;
    if (aff.begin && flags.find(aff.begin) != std::string::npos) return true;
    for (char c : aff.begin_suffixes)
        if (flags.find(c) != std::string::npos) return true;
    return false;
}

bool lexbuild_last_part(const HunspellAff& aff, const std::string& flags) {
    return aff.single && aff.end && flags.find(aff.end) != std::string::npos;
}

std::vector<unsigned char> lexbuild_prefix_hash(const std::vector<std::string>& prefixes, int* lost) {
    *lost = 0;
    if (prefixes.empty()) return {};
    size_t want = prefixes.size() * 3;
    // Three cells per prefix, made odd: 10 prefixes give 31. From 21841 prefixes on, the cap that
    // fits uint16_t holds and the table fills up more.
    uint16_t size = static_cast<uint16_t>(want > 65521 ? 65521 : (want | 1));
    std::vector<unsigned char> table(size, 0);
    for (const std::string& p : prefixes) {
        uint16_t h = 0, x = 0;
        for (unsigned char c : p) lex_prefix_hash_step(&h, &x, c);
        long at = lex_prefix_probe(table.data(), size, h, x);
        if (at >= 0) continue;   // its check byte is on the chain already
        if (at == -100000) {
            ++*lost;
            continue;
        }
        // A free cell comes back as -1 minus its index, so -6 means cell 5. The lowest such value
        // is -65521, which cannot be mistaken for the -100000 of a failed probe. Only the low byte
        // of h is stored, so different prefixes can share a cell.
        table[static_cast<size_t>(-1 - at)] = static_cast<unsigned char>(h & 0xFF);
    }
    return table;
}
