// lexbuild - writes a main lexicon of the spelling checker from word lists.
//
//   lexbuild --language N --out FILE [--words-out FILE]
//            [--list FILE]... [--variant-list FILE]... [--hunspell FILE.dic]...
//
// --list: UTF-8 word lists, one word a line (Debian's wamerican, wngerman,
// wfrench...).  --variant-list: a list whose words not already given are
// stored as the second spelling variant (British spellings beside the
// American ones).  --hunspell: the stems of a Hunspell dictionary (the text
// before '/', a tab or a blank).  Words are converted to the engine's
// character set; words with characters it cannot hold, longer than 64
// characters or without a letter are left out.  --words-out writes the
// words as stored (engine character set, one a line, variant-1 words
// first marked with nothing, variant-2 words with a leading '+').
//
// The file follows spell/spell_lexfile.h: word blocks of prefix-shared
// entries coded with a table of up to 4095 text codes chosen for the word
// stream (every byte value has a code, the rest are frequent substrings),
// a block index, attribute records, a hash list of the shortest words, a
// small set of replacement rules with their masks, and the class table.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "spell/spell_chars.h"
#include "spell/spell_engine.h"
#include "spell/spell_file.h"
#include "spell/spell_lexfile.h"
#include "lexbuild_tables.h"

namespace {

constexpr int kBlockSize = 1024;
constexpr int kCodeBits = 12;
constexpr int kMaxCodes = (1 << kCodeBits) - 1;   // codes 1..4095
constexpr int kMaxSubstring = 8;
constexpr int kHashRecords = 4096;

struct Word {
    std::string lower;     // lowered, engine character set
    std::string written;   // as written
    int case_class;
    SpellMask caps;
    int variant;           // 1 first spelling, 2 second
    int link = -1;         // German: the linking element's code when it may begin a compound
    bool part_only = false;   // a first part only, no word alone (Arbeits-, Abblend-)
    int last = 0;          // German: may end a compound, 1 a noun (the compound takes a capital), 2 otherwise
    bool after_number = false;   // German: may follow digits ("3fach", "5jährig")
    int spelling = 0;      // German: 1 the tripled-letter or "kk" form of a pair, 2 the doubled or "ck" form
    int alt_group = 31;    // German: the first part's linking-alternatives group (31 none)
    int mark = 0;          // the entry's boundary mark: 1 + the letter after which a part ends (1..7), 0 none
    bool two_words = false;   // German: written as two words (the blank after letter mark - 1)
    bool link_check = false;  // the linking element must be confirmed by the last part
    int joint = -1;        // the joint kind given for the word (-1: from its letters)
    bool keep_hyphen = false;  // Dutch: keeps the hyphen at a vowel joint
    bool hyphen_only = false;  // ends a compound only after a hyphen
};

const uint32_t* g_cls = nullptr;

// The sound of an English word's beginning, for the article before it
// (attribute bits 2-1 of the second byte): 1 a vowel sound ("an apple",
// "an hour", "an FBI agent"), 2 either article may stand ("a union", "an
// umbrella"), 0 a consonant sound ("a house", "a euro", "a one").  The
// letters decide as the engine's own coder does; words whose first sound
// is not their first letter's are listed.
int article_sound(const Word& w) {
    static const char* const kSilentH[] = {"heir", "honest", "honor", "honour", "hour", "herb"};
    static const char* const kConsonantSound[] = {"one", "once"};
    const std::string& s = w.lower;
    if (w.case_class != 2) {
        for (const char* p : kSilentH)
            if (s.compare(0, std::strlen(p), p) == 0) return 1;
        for (const char* p : kConsonantSound)
            if (s.compare(0, std::strlen(p), p) == 0) return 0;
    }
    char code[3] = {'0', '0', '\0'};
    spell_code_article(w.written.c_str(), w.case_class, g_cls, code);
    return code[0] - '0';
}

// UTF-8 to Windows-1252; false when a character has no code there.
bool utf8_to_cp1252(const std::string& in, std::string* out) {
    static const std::map<uint32_t, unsigned char> kHigh = {
        {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
        {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
        {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
        {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
        {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
    out->clear();
    for (size_t i = 0; i < in.size();) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        uint32_t cp;
        int n;
        if (c < 0x80) cp = c, n = 1;
        else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, n = 2;
        else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, n = 3;
        else if ((c & 0xF8) == 0xF0) cp = c & 0x07, n = 4;
        else return false;
        if (i + n > in.size()) return false;
        for (int k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(in[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        i += n;
        if (cp == 0x2019) cp = '\'';   // typographic apostrophe
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) out->push_back(static_cast<char>(cp));
        else {
            auto it = kHigh.find(cp);
            if (it == kHigh.end()) return false;
            out->push_back(static_cast<char>(it->second));
        }
    }
    return true;
}

// A word of the engine's character set that the lexicon can hold.
bool make_word(const std::string& utf8, int variant, Word* w, int language = 0) {
    std::string cp;
    if (utf8.empty() || !utf8_to_cp1252(utf8, &cp) || cp.size() > SPELL_MAX_WORD) return false;
    // German: two words the lexicon holds as one entry ("vor allem"), the
    // blank after one of the first seven letters, marked in the entry.
    int blank = 0;
    if (language == 6) {
        const size_t at = cp.find(' ');
        if (at != std::string::npos) {
            if (at == 0 || at > 7 || at + 1 >= cp.size() || cp.find(' ', at + 1) != std::string::npos) return false;
            cp.erase(at, 1);
            blank = static_cast<int>(at);
        }
    }
    std::string eng(cp.size(), '\0');
    std::vector<char> buf(cp.size() + 1);
    if (spell_convert_text(cp.data(), cp.size(), buf.data(), 1, 5) != 0) return false;
    eng.assign(buf.data(), cp.size());
    bool letter = false;
    for (unsigned char c : eng) {
        uint32_t k = g_cls[c];
        if (k & SPC_LETTER) letter = true;
        else if (!(k & SPC_DIGIT) && c != '\'' && c != '-' && c != '.' && c != 0xB7) return false;
        if (c < 8 || c == SPELL_DEFAULT_MARKER) return false;
    }
    if (!letter) return false;
    // The middle dot stands only between two l's (Catalan l·l).
    for (size_t i = 0; i < eng.size(); ++i)
        if (static_cast<unsigned char>(eng[i]) == 0xB7 &&
            (i == 0 || i + 1 >= eng.size() || (eng[i - 1] | 0x20) != 'l' || (eng[i + 1] | 0x20) != 'l'))
            return false;
    w->written = eng;
    w->case_class = spell_case_class(eng.data(), 0, static_cast<int>(eng.size()) - 1, &w->caps, g_cls);
    w->lower = eng;
    for (char& c : w->lower)
        if (g_cls[static_cast<unsigned char>(c)] & SPC_UPPER) c = static_cast<char>(static_cast<unsigned char>(c) + 32);
    w->variant = variant;
    w->two_words = blank > 0;
    w->mark = blank;
    return true;
}

// UTF-8 text in the engine's character set (no word checks).
bool utf8_to_engine(const std::string& utf8, std::string* out) {
    std::string cp;
    if (!utf8_to_cp1252(utf8, &cp)) return false;
    std::vector<char> buf(cp.size() + 1);
    if (spell_convert_text(cp.data(), cp.size(), buf.data(), 1, 5) != 0) return false;
    out->assign(buf.data(), cp.size());
    for (char& c : *out)
        if (g_cls[static_cast<unsigned char>(c)] & SPC_UPPER) c = static_cast<char>(static_cast<unsigned char>(c) + 32);
    return true;
}

bool read_lines(const char* path, bool hunspell, std::vector<std::string>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "lexbuild: cannot read %s\n", path);
        return false;
    }
    char line[4096];
    bool first = true;
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (hunspell) {
            if (first) {   // the count line
                first = false;
                continue;
            }
            size_t cut = s.find_first_of("\t ");
            if (cut != std::string::npos) s.resize(cut);
            std::string stem;
            for (size_t i = 0; i < s.size(); ++i) {
                if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '/') { stem.push_back('/'); ++i; continue; }
                if (s[i] == '/') break;
                stem.push_back(s[i]);
            }
            s = stem;
        }
        if (!s.empty()) out->push_back(s);
    }
    std::fclose(f);
    return true;
}

// ---- anagram key table ------------------------------------------------------------

// ---- code table -----------------------------------------------------------------

struct CodeTable {
    std::vector<std::string> texts;                        // code m -> texts[m] (texts[0] unused)
    std::unordered_map<std::string_view, int> code_of;     // views of the stored texts
    CodeTable() { texts.reserve(kMaxCodes + 1); }          // views stay valid: no reallocation
    CodeTable(const CodeTable&) = delete;
};

void add_code(CodeTable* t, std::string_view s) {
    if (t->code_of.count(s) || static_cast<int>(t->texts.size()) > kMaxCodes) return;
    t->texts.emplace_back(s);
    t->code_of[std::string_view(t->texts.back())] = static_cast<int>(t->texts.size()) - 1;
}

std::string entry_bytes(const Word& w, const Word* prev, bool prev_caps, int attr, bool* caps_out,
                        bool restart_safe = false) {
    // Capitals past the first letter are carried by the letters (bit 6).
    bool inner = false;
    for (size_t p = 1; p < w.written.size() && p < 64; ++p)
        if (spell_mask_test(&w.caps, static_cast<int>(p))) inner = true;
    size_t keep = 0;
    if (prev) {
        size_t plen = std::min<size_t>(prev->lower.size(), 63);
        while (keep < plen && keep < w.lower.size() && prev->lower[keep] == w.lower[keep]) ++keep;
        // Kept positions inherit the previous word's capitals when it carried them.
        for (size_t p = 1; p < keep; ++p) {
            bool inherited = prev_caps && spell_mask_test(&prev->caps, static_cast<int>(p));
            if (inherited != spell_mask_test(&w.caps, static_cast<int>(p))) {
                keep = p;
                break;
            }
        }
        // A restart point must not take capitals from the word before it:
        // a lookup that jumps to it has not decoded that word.
        if (restart_safe && prev_caps)
            for (size_t p = 1; p < keep; ++p)
                if (spell_mask_test(&prev->caps, static_cast<int>(p))) {
                    keep = 1;
                    break;
                }
    }
    size_t plen = prev ? std::min<size_t>(prev->lower.size(), 63) : 0;
    std::string e;
    unsigned char prefix = static_cast<unsigned char>(plen - keep);
    if (inner) prefix |= 0x40;
    if (spell_mask_test(&w.caps, 0)) prefix |= 0x80;
    e.push_back(static_cast<char>(prefix));
    for (size_t p = keep; p < w.lower.size(); ++p)
        e.push_back(inner && spell_mask_test(&w.caps, static_cast<int>(p)) ? w.written[p] : w.lower[p]);
    e.push_back(static_cast<char>(w.mark & 7));   // the end byte: the boundary mark
    e.push_back(static_cast<char>((attr >> 8) & 7));
    e.push_back(static_cast<char>(attr & 0xFF));
    *caps_out = inner;
    return e;
}

void choose_codes(const std::vector<std::string>& sample, CodeTable* out) {
    CodeTable& t = *out;
    t.texts.emplace_back();
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        add_code(&t, std::string_view(&c, 1));
    }
    std::unordered_map<std::string_view, int> freq;
    freq.reserve(1 << 20);
    for (const std::string& e : sample)
        for (size_t i = 0; i < e.size(); ++i)
            for (size_t n = 2; n <= kMaxSubstring && i + n <= e.size(); ++n) ++freq[std::string_view(e).substr(i, n)];
    std::vector<std::pair<long, std::string_view>> ranked;
    ranked.reserve(freq.size());
    for (auto& [s, f] : freq)
        if (f >= 3) ranked.emplace_back(static_cast<long>(f) * static_cast<long>(s.size() - 1), s);
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (auto& r : ranked) {
        if (static_cast<int>(t.texts.size()) > kMaxCodes) break;
        add_code(&t, r.second);
    }
}

// Fewest codes for one entry.
std::vector<int> tokenize(const CodeTable& t, const std::string& e) {
    const size_t n = e.size();   // an entry is at most 68 bytes
    int cost[80], pick[80];
    for (size_t i = 0; i <= n; ++i) cost[i] = 1 << 30, pick[i] = 0;
    cost[n] = 0;
    for (size_t i = n; i-- > 0;) {
        for (size_t len = 1; len <= kMaxSubstring && i + len <= n; ++len) {
            auto it = t.code_of.find(std::string_view(e).substr(i, len));
            if (it == t.code_of.end()) continue;
            if (cost[i + len] + 1 < cost[i]) cost[i] = cost[i + len] + 1, pick[i] = static_cast<int>(len);
        }
    }
    std::vector<int> codes;
    codes.reserve(n);
    for (size_t i = 0; i < n; i += static_cast<size_t>(pick[i]))
        codes.push_back(t.code_of.at(std::string_view(e).substr(i, static_cast<size_t>(pick[i]))));
    return codes;
}

// Restart points (format 6): a word that keeps fewer than this many
// characters of the word before it starts a run the lookup may jump over.
constexpr int kRestartThreshold = 4;

struct BitWriter {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kBlockSize, 0);
    size_t bit = 0;
    size_t end_bytes = 0;   // bytes kept at the block's end for the restart index
    bool put(int code) {
        if (bit + kCodeBits > (static_cast<size_t>(kBlockSize) - end_bytes) * 8) return false;
        for (int i = kCodeBits - 1; i >= 0; --i, ++bit)
            if ((code >> i) & 1) bytes[bit >> 3] |= static_cast<unsigned char>(0x80 >> (bit & 7));
        return true;
    }
    // Codes that still fit when the index takes extra more bytes.
    size_t room(size_t extra = 0) const {
        const size_t limit = (static_cast<size_t>(kBlockSize) - end_bytes - extra) * 8;
        return limit > bit ? (limit - bit) / kCodeBits : 0;
    }
};

void usage() {
    std::fprintf(stderr,
                 "usage: lexbuild --language N --out FILE [--words-out FILE] [--list FILE]... "
                 "[--variant-list FILE]... [--hunspell FILE.dic]... [--link-alternatives FILE]\n"
                 "                [--compound-data FILE] [--link-table T0,T1,...] [--link-checks C0,C1,...]\n");
}

std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == ',') out.emplace_back();
        else out.back().push_back(c);
    }
    return out;
}

// --compound-data: lines of a word as the lists write it, a tab, and
// blank-separated items: first=CODE (may begin a compound with that
// linking element), check (the link must be confirmed), only (a first
// part only), last=1|2 (ends a compound: 1 a noun, 2 another word),
// joint=0|1|2, spelling=1|2 (the form with the tripled letter, "kk", no
// diaeresis or a single vowel: 1; the other: 2), at=N (a part boundary
// after letter N, 1..7), keep (Dutch: keeps the hyphen at a vowel joint),
// hyphen (ends a compound only after a hyphen), number (may follow
// digits).  A word not in the lists is added.
bool apply_compound_data(const std::string& path, int language, std::vector<Word>* words,
                         std::unordered_set<std::string>* seen) {
    std::vector<std::string> lines;
    if (!read_lines(path.c_str(), false, &lines)) return false;
    for (const std::string& line : lines) {
        const size_t tab = line.find('\t');
        Word w;
        if (!make_word(line.substr(0, tab), 1, &w, language)) {
            std::fprintf(stderr, "lexbuild: %s: no word in \"%s\"\n", path.c_str(), line.c_str());
            return false;
        }
        if (seen->insert(w.written).second) words->push_back(w);
        std::vector<std::string> items;
        if (tab != std::string::npos) {
            std::string item;
            for (char c : line.substr(tab + 1) + " ") {
                if (c == ' ' || c == '\t') {
                    if (!item.empty()) items.push_back(item);
                    item.clear();
                } else {
                    item.push_back(c);
                }
            }
        }
        for (Word& e : *words) {
            if (e.written != w.written) continue;
            for (const std::string& it : items) {
                const size_t eq = it.find('=');
                const std::string key = it.substr(0, eq);
                const int value = eq == std::string::npos ? 0 : std::atoi(it.c_str() + eq + 1);
                const bool fits = (key != "first" || (value >= 0 && value < 64)) &&
                                  (key != "last" || (value >= 0 && value <= 3)) &&
                                  (key != "spelling" || (value >= 0 && value <= 2)) &&
                                  (key != "joint" || (value >= 0 && value <= 3));
                if (!fits) {
                    std::fprintf(stderr, "lexbuild: %s: \"%s\" is out of range\n", path.c_str(), it.c_str());
                    return false;
                }
                if (key == "first") e.link = value;
                else if (key == "check") e.link_check = true;
                else if (key == "only") e.part_only = true;
                else if (key == "last") e.last = value;
                else if (key == "joint") e.joint = value;
                else if (key == "spelling") e.spelling = value;
                else if (key == "at" && value >= 1 && value <= 7) e.mark = value;
                else if (key == "keep") e.keep_hyphen = true;
                else if (key == "hyphen") e.hyphen_only = true;
                else if (key == "number") e.after_number = true;
                else {
                    std::fprintf(stderr, "lexbuild: %s: unknown item \"%s\"\n", path.c_str(), it.c_str());
                    return false;
                }
            }
        }
    }
    return true;
}

// German compounds: the words that may begin a compound get their linking
// element (a word with several gets one homograph per further element, at
// most three), the helper roots whose base word is not in the lexicon
// become first parts that are no words alone ("Abblend"), and the words
// whose lowered form is a last-part stem with an inflection ending may end
// a compound.
void mark_compound_parts(std::vector<Word>* words, const std::unordered_set<std::string>& seen,
                         std::unordered_map<std::string, std::vector<int>>& first_links,
                         const std::vector<Word>& helper_roots,
                         const std::unordered_set<std::string>& last_parts,
                         const std::vector<std::pair<std::string, std::string>>& endings) {
    // The suffix rules by the text they add: a word is a last part when it
    // is a last-part stem with one of them.
    std::unordered_map<std::string, std::vector<std::string>> strips_of;
    size_t longest = 0;
    for (auto& [strip, add] : endings) {
        strips_of[add].push_back(strip);
        longest = std::max(longest, add.size());
    }
    std::unordered_set<std::string> added;
    for (const Word& root : helper_roots) {
        const std::string& r = root.written;
        bool based = false;
        for (int k = kLexbuildLinkCount - 1; k >= 1 && !based; --k) {
            const size_t n = std::strlen(kLexbuildLinks[k]);
            if (r.size() <= n + 1 || r.compare(r.size() - n, n, kLexbuildLinks[k]) != 0) continue;
            std::string base = r.substr(0, r.size() - n);
            if (!seen.count(base)) continue;
            first_links[base].push_back(k);
            based = true;
        }
        if (based) continue;
        if (seen.count(r)) {   // a word of its own besides: it may begin a compound too
            first_links[r].push_back(0);
            continue;
        }
        if (!added.insert(r).second) continue;
        Word w = root;
        w.link = 0;
        w.part_only = true;
        words->push_back(w);
    }
    std::vector<Word> copies;
    for (Word& w : *words) {
        if (w.part_only) continue;
        bool last = last_parts.count(w.lower) != 0;
        // The stem before the ending may be one letter: "b" + "äume" of "baum".
        for (size_t k = 1; k <= longest && k + 1 <= w.lower.size() && !last; ++k) {
            auto it = strips_of.find(w.lower.substr(w.lower.size() - k));
            if (it == strips_of.end()) continue;
            const std::string stem = w.lower.substr(0, w.lower.size() - k);
            for (const std::string& strip : it->second)
                if (last_parts.count(stem + strip)) {
                    last = true;
                    break;
                }
        }
        if (last) w.last = w.case_class == 1 ? 1 : 2;
        // Words written after digits ("3fach", "10jährig"), with their endings.
        static const char* const kAfterNumber[] = {"fach", "mal", "malig", "j\xE4" "hrig", "prozentig", "seitig",
                                                   "stellig", "teilig", "t\xE4" "gig", "st\xFC" "ndig", "w\xF6" "chig",
                                                   "monatig", "zeilig", "sitzig", "st\xF6" "ckig", "b\xE4" "ndig",
                                                   "f\xE4" "ltig", "k\xF6" "pfig", "gliedrig", "eckig", "spurig",
                                                   "stufig", "sprachig", "farbig", "polig"};
        if (w.case_class == 0) {
            for (const char* base : kAfterNumber) {
                const size_t bn = std::strlen(base);
                if (w.lower.compare(0, bn, base) != 0) continue;
                const std::string rest = w.lower.substr(bn);
                if (rest.empty() || rest == "e" || rest == "en" || rest == "er" || rest == "es" || rest == "em")
                    w.after_number = true;
            }
        }
        auto it = first_links.find(w.written);
        if (it == first_links.end() || w.variant != 1) continue;
        std::vector<int> codes;
        for (int c : it->second)
            if (std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
        std::sort(codes.begin(), codes.end());
        w.link = codes[0];
        for (size_t k = 1; k < codes.size() && k <= 3; ++k) {
            Word c = w;
            c.link = codes[k];
            c.last = 0;
            c.part_only = true;
            copies.push_back(c);
        }
    }
    for (Word& c : copies) words->push_back(std::move(c));
}

// German words the lexicon holds in two spellings: a tripled consonant
// before a vowel and the same word with one of the three left out
// ("Schifffahrt", "Schiffahrt"), "kk" and "ck" ("Stukkateur", "Stuckateur").  The first
// form gets the spelling mark 1, the other 2; the checker finds the other
// spelling from either.
void mark_spelling_pairs(std::vector<Word>* words) {
    std::unordered_map<std::string, std::vector<size_t>> by_lower;
    for (size_t i = 0; i < words->size(); ++i)
        if (!(*words)[i].part_only) by_lower[(*words)[i].lower].push_back(i);
    std::unordered_map<std::string, int> mark_of;
    auto mark = [&](size_t i, const std::string& other) {
        if (!by_lower.count(other)) return;
        mark_of[(*words)[i].lower] = 1;
        mark_of[other] = 2;
    };
    for (size_t i = 0; i < words->size(); ++i) {
        const Word& w = (*words)[i];
        // Words in capitals (abbreviations, Roman numerals: "III", "II")
        // are no spelling pairs.
        if (w.part_only || w.case_class == 2) continue;
        const std::string l = w.lower;
        for (size_t k = 1; k < l.size(); ++k) {
            if (l[k - 1] == 'k' && l[k] == 'k') {
                std::string o = l;
                o[k - 1] = 'c';
                mark(i, o);
            } else if (k + 2 < l.size() && l[k - 1] == l[k] && l[k] == l[k + 1] &&
                       (g_cls[static_cast<unsigned char>(l[k])] & SPC_LETTER) &&
                       !(g_cls[static_cast<unsigned char>(l[k])] & SPC_VOWEL) &&
                       (g_cls[static_cast<unsigned char>(l[k + 2])] & SPC_VOWEL)) {
                // Three consonants before a vowel, where one was left out.
                std::string o = l;
                o.erase(k, 1);
                mark(i, o);
            }
        }
    }
    // Every homograph of a marked spelling, the first-part copies too.
    for (Word& w : *words) {
        auto it = mark_of.find(w.lower);
        if (it != mark_of.end()) w.spelling = it->second;
    }
}

}  // namespace

// UTF-8 text in the engine's character set (words of the suggestion tables).
static bool lexbuild_engine_text(const std::string& utf8, std::string* out) {
    std::string cp;
    if (!utf8_to_cp1252(utf8, &cp)) return false;
    std::vector<char> buf(cp.size() + 1);
    if (spell_convert_text(cp.data(), cp.size(), buf.data(), 1, 5) != 0) return false;
    out->assign(buf.data(), cp.size());
    return true;
}

int main(int argc, char** argv) {
    int language = 0;
    bool restarts = true;   // format 6 with restart points; --no-restarts writes format 5
    std::string out_path, words_path, alternatives_path, compound_path;
    std::vector<std::string> link_table(kLexbuildLinks, kLexbuildLinks + kLexbuildLinkCount);
    std::vector<unsigned char> link_checks;   // one byte per link code; empty: all 1
    std::vector<std::pair<int, std::string>> inputs;   // kind 0 list, 1 variant list, 2 hunspell
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-restarts") {
            restarts = false;
            continue;
        }
        if (i + 1 >= argc) return usage(), 2;
        if (a == "--language") language = std::atoi(argv[++i]);
        else if (a == "--out") out_path = argv[++i];
        else if (a == "--words-out") words_path = argv[++i];
        else if (a == "--list") inputs.emplace_back(0, argv[++i]);
        else if (a == "--variant-list") inputs.emplace_back(1, argv[++i]);
        else if (a == "--hunspell") inputs.emplace_back(2, argv[++i]);
        else if (a == "--link-alternatives") alternatives_path = argv[++i];
        else if (a == "--compound-data") compound_path = argv[++i];
        else if (a == "--link-table") link_table = split_commas(argv[++i]);
        else if (a == "--link-checks") {
            link_checks.clear();
            for (const std::string& b : split_commas(argv[++i])) link_checks.push_back(b == "0" ? 0 : 1);
        } else return usage(), 2;
    }
    g_cls = spell_class_table(language);
    if (!g_cls || out_path.empty() || inputs.empty()) return usage(), 2;

    // Words, first spellings before variants; one entry per written form.
    std::vector<Word> words;
    words.reserve(1 << 20);
    std::unordered_set<std::string> seen;
    seen.reserve(1 << 20);
    std::unordered_map<std::string, std::vector<int>> first_links;   // written -> link codes
    std::vector<Word> helper_roots;                                  // first parts with their link, no words
    std::unordered_set<std::string> last_parts;                      // lowered stems that may end a compound
    std::vector<std::pair<std::string, std::string>> endings;       // (strip, add) of the suffix rules, engine text
    for (int pass = 0; pass < 2; ++pass) {
        for (auto& [kind, path] : inputs) {
            if ((kind == 1) != (pass == 1)) continue;
            std::vector<std::string> lines;
            lines.reserve(1 << 19);
            if (kind == 2) {
                // Stems that are no words alone stay out; German first and
                // last parts are noted for the compound data.
                HunspellAff aff;
                LexbuildAffixes affixes;
                std::vector<DicEntry> dic;
                if (path.size() > 4) {
                    lexbuild_read_aff(path.substr(0, path.size() - 4) + ".aff", &aff);
                    lexbuild_read_affixes(path.substr(0, path.size() - 4) + ".aff", &affixes);
                }
                for (auto& [strip, add] : aff.suffixes) {
                    std::string a, b;
                    if (utf8_to_engine(strip, &a) && utf8_to_engine(add, &b)) endings.emplace_back(a, b);
                }
                if (!lexbuild_read_dic(path, &dic)) {
                    std::fprintf(stderr, "lexbuild: cannot read %s\n", path.c_str());
                    return 1;
                }
                for (const DicEntry& e : dic) {
                    const bool alone = !lexbuild_no_word_alone(aff, e.flags);
                    if (alone) lines.push_back(e.stem);
                    // Its inflected forms ("instantiated", "téléchargera").
                    lexbuild_expand(affixes, e.stem, e.flags, &lines);
                    if (language != 6) continue;
                    Word w;
                    if (!make_word(e.stem, 1, &w)) continue;
                    if (lexbuild_first_part(aff, e.flags)) {
                        if (alone) first_links[w.written].push_back(0);
                        else helper_roots.push_back(w);
                    }
                    if (lexbuild_last_part(aff, e.flags)) last_parts.insert(w.lower);
                }
            } else if (!read_lines(path.c_str(), false, &lines)) {
                return 1;
            }
            for (const std::string& s : lines) {
                Word w;
                if (!make_word(s, kind == 1 ? 2 : 1, &w, language)) continue;
                if (!seen.insert(w.written).second) continue;
                words.push_back(std::move(w));
            }
        }
    }
    if (language == 6) mark_compound_parts(&words, seen, first_links, helper_roots, last_parts, endings);
    if (language == 6) mark_spelling_pairs(&words);
    // The compound data given for words (test lexicons of any compounding
    // language): their parts, links, joints, spellings and marks.
    const bool compound = language == 6 || !compound_path.empty();
    if (!compound_path.empty() && !apply_compound_data(compound_path, language, &words, &seen)) return 1;
    // Linking alternatives (German): lines of a first part and up to three
    // other linking texts ("-" for none) with which the lexicon holds its
    // compounds whole ("Schwein s": "Schweinebraten" is stored as
    // "Schweinsbraten").  Each line is a group of three 4-byte entries.
    std::vector<unsigned char> link_alternatives;
    if (compound && !alternatives_path.empty()) {
        std::vector<std::string> lines;
        if (!read_lines(alternatives_path.c_str(), false, &lines)) return 1;
        for (const std::string& line : lines) {
            char first[256] = "", a1[16] = "", a2[16] = "", a3[16] = "";
            const int n = std::sscanf(line.c_str(), "%255s %15s %15s %15s", first, a1, a2, a3);
            if (n < 2 || link_alternatives.size() / 12 >= 31) continue;
            Word part;
            if (!make_word(first, 1, &part)) continue;
            const std::string& written = part.written;
            std::vector<unsigned char> group(12, 0);
            bool fits = true;
            const char* alts[3] = {a1, a2, a3};
            for (int k = 0; k < n - 1 && k < 3; ++k) {
                std::string t;
                if (std::strcmp(alts[k], "-") != 0 && !utf8_to_engine(alts[k], &t)) fits = false;
                if (t.size() > 3) fits = false;
                if (fits) std::memcpy(group.data() + 4 * k, t.data(), t.size());
            }
            if (!fits) continue;
            const int code = static_cast<int>(link_alternatives.size() / 12);
            bool used = false;
            for (Word& w : words)
                if (w.link >= 0 && w.written == written) w.alt_group = code, used = true;
            if (used) link_alternatives.insert(link_alternatives.end(), group.begin(), group.end());
        }
    }
    std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        int c = std::memcmp(a.lower.data(), b.lower.data(), std::min(a.lower.size(), b.lower.size()));
        if (c != 0) return c < 0;
        if (a.lower.size() != b.lower.size()) return a.lower.size() < b.lower.size();
        return a.case_class < b.case_class;
    });
    // At most five homographs of one spelling.
    {
        std::vector<Word> kept;
        int run = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            run = (i > 0 && words[i].lower == words[i - 1].lower) ? run + 1 : 0;
            if (run < 5) kept.push_back(std::move(words[i]));
        }
        words.swap(kept);
    }

    // Attribute records.
    std::map<std::vector<unsigned char>, int> attr_of;
    std::vector<unsigned char> attrs;
    std::vector<int> word_attr(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        std::vector<unsigned char> r(7, 0);
        r[2] = static_cast<unsigned char>(words[i].case_class << 5);
        if (language == 16) {
            r[1] = static_cast<unsigned char>(article_sound(words[i]) << 1);
            r[6] = static_cast<unsigned char>((words[i].variant == 1 ? 1 : 2) << 3);
            if (words[i].variant == 2) r[0] = static_cast<unsigned char>(2 << 3);
        } else {
            r[0] = words[i].variant == 1 ? 0x10 : 0x08;
        }
        if (compound) {
            // Compound data: first part (link code, no link check unless
            // given, no linking alternatives), last part, first part only.
            if (words[i].link >= 0) {
                r[1] |= 0x40;
                r[4] = static_cast<unsigned char>((words[i].link << 1) | (words[i].link_check ? 0 : 1));
            }
            // A first part ending in a doubled consonant may share it with
            // the last part (joint kind 1: "Schiff" + "fahrt").
            const std::string& lw = words[i].lower;
            const bool shared = words[i].link >= 0 && lw.size() >= 3 && lw[lw.size() - 1] == lw[lw.size() - 2] &&
                                (g_cls[static_cast<unsigned char>(lw.back())] & SPC_LETTER) &&
                                !(g_cls[static_cast<unsigned char>(lw.back())] & SPC_VOWEL);
            // A first part ending in a doubled vowel meets a last part that
            // begins with it in three equal vowels, which take a hyphen
            // (joint kind 2: "See" + "Elefant").
            const bool vowel_pair = words[i].link >= 0 && lw.size() >= 3 && lw[lw.size() - 1] == lw[lw.size() - 2] &&
                                    (g_cls[static_cast<unsigned char>(lw.back())] & SPC_VOWEL);
            if (words[i].last) r[1] |= static_cast<unsigned char>(words[i].last << 3);
            if (words[i].part_only) r[1] |= 1;
            const int joint = words[i].joint >= 0 ? words[i].joint : shared ? 1 : vowel_pair ? 2 : 0;
            r[5] = static_cast<unsigned char>((words[i].alt_group << 3) | (joint << 1));
            // Two words in one entry (German), a Dutch part that keeps its hyphen.
            if ((language == 6 && words[i].two_words) || (language == 11 && words[i].keep_hyphen)) r[5] |= 1;
            if (words[i].after_number) r[6] |= 4;
            // The spelling pairs: the tripled-letter or "kk" form (0x80 of
            // the fifth byte), the other form (0x1 of the first).
            // A word in capitals (an abbreviation: "DVD")
            // ends a compound only after a hyphen ("Arbeits-DVD"): 0x400.
            if ((language == 6 && words[i].case_class == 2 && words[i].lower.size() >= 2) || words[i].hyphen_only)
                r[3] |= 2;
            if (words[i].spelling == 1) r[4] |= 0x80;
            if (words[i].spelling == 2) r[0] |= 1;
        }
        if (language == 5 || language == 3) {
            // Every French stem takes the elided articles (prefix class 0x1)
            // and the joined pronouns (suffix class 0x80): ending class 0x11.
            // Catalan alike: its articles and pronouns are of class 0x1.
            r[1] = 1 << 3;
            r[4] = 1 << 1;
        }
        auto it = attr_of.find(r);
        if (it == attr_of.end()) {
            int n = static_cast<int>(attr_of.size()) + 1;
            it = attr_of.emplace(r, n).first;
            attrs.insert(attrs.end(), r.begin(), r.end());
        }
        word_attr[i] = it->second;
    }

    // Entry streams (as each word would be coded after its neighbour) and the code table.
    std::vector<std::string> sample;
    {
        bool prev_caps = false;
        size_t stride = words.size() / 60000 + 1;
        for (size_t i = 0; i < words.size(); ++i) {
            bool caps = false;
            std::string e = entry_bytes(words[i], i ? &words[i - 1] : nullptr, prev_caps, word_attr[i], &caps);
            prev_caps = caps;
            if (i % stride == 0) sample.push_back(std::move(e));
        }
    }
    CodeTable table;
    choose_codes(sample, &table);

    // Word blocks.
    std::vector<std::vector<unsigned char>> blocks;
    std::vector<std::string> keys;
    {
        BitWriter bw;
        const Word* prev = nullptr;
        bool prev_caps = false;
        // The restart index: the threshold in the last byte, then three bytes
        // per restart point towards the start (A = 1: no code is shared with
        // the entry before; the code's number; the length of the word before
        // it), and a zero byte that ends it.
        struct Restart {
            int code_number, kept;
        };
        std::vector<Restart> restart_points;
        auto close_block = [&]() {
            if (bw.room() > 0) bw.put(0);
            if (restarts) {
                bw.bytes[kBlockSize - 1] = kRestartThreshold;
                for (size_t k = 0; k < restart_points.size(); ++k) {
                    const size_t at = kBlockSize - 2 - 3 * k;
                    bw.bytes[at] = 1;
                    bw.bytes[at - 1] = static_cast<unsigned char>(restart_points[k].code_number & 0xFF);
                    bw.bytes[at - 2] = static_cast<unsigned char>(((restart_points[k].code_number >> 8) & 3) |
                                                                  (restart_points[k].kept << 2));
                }
            }
            blocks.push_back(bw.bytes);
            bw = BitWriter();
            if (restarts) bw.end_bytes = 2;
            restart_points.clear();
            prev = nullptr;
            prev_caps = false;
        };
        if (restarts) bw.end_bytes = 2;
        for (size_t i = 0; i < words.size(); ++i) {
            for (int attempt = 0; attempt < 2; ++attempt) {
                bool caps = false;
                std::string e = entry_bytes(words[i], prev, prev_caps, word_attr[i], &caps);
                std::vector<int> codes = tokenize(table, e);
                const int prev_len = prev ? static_cast<int>(std::min<size_t>(prev->lower.size(), 63)) : 0;
                const int kept = prev_len - (static_cast<unsigned char>(e[0]) & 63);
                const bool restart = restarts && kept < kRestartThreshold;
                if (restart && prev_caps) {
                    e = entry_bytes(words[i], prev, prev_caps, word_attr[i], &caps, true);
                    codes = tokenize(table, e);
                }
                if (codes.size() + 1 > bw.room(restart ? 3 : 0)) {
                    if (attempt == 1) {
                        std::fprintf(stderr, "lexbuild: a word does not fit a block\n");
                        return 1;
                    }
                    close_block();
                    continue;
                }
                if (!prev) {
                    std::string key = words[i].lower.substr(0, 4);
                    key.resize(4, ' ');
                    keys.push_back(key);
                }
                if (restart) {
                    // The index holds the previous word's length, from which the
                    // restart word's prefix byte drops what it does not keep.
                    restart_points.push_back({static_cast<int>(bw.bit / kCodeBits) + 1, prev_len});
                    bw.end_bytes += 3;
                }
                for (int c : codes) bw.put(c);
                prev = &words[i];
                prev_caps = caps;
                break;
            }
        }
        if (prev) close_block();
    }
    if (blocks.size() > 16383) {
        std::fprintf(stderr, "lexbuild: too many word blocks (%zu)\n", blocks.size());
        return 1;
    }

    // Decoding tables.
    std::vector<unsigned char> t1, t2(2 * (kMaxCodes + 1), 0), t3(kMaxCodes + 1, 0);
    const int code_offset = static_cast<int>(table.texts.size()) - 1;
    lex_put16(t2.data(), static_cast<uint32_t>((1 << kCodeBits) - code_offset - 1));
    for (int m = 1; m <= code_offset; ++m) {
        const std::string& s = table.texts[static_cast<size_t>(m)];
        uint32_t off = static_cast<uint32_t>(t1.size());
        t2[2 * m] = static_cast<unsigned char>(off & 0xFF);
        t2[2 * m + 1] = static_cast<unsigned char>(off >> 8);
        t3[m] = static_cast<unsigned char>(s.size());
        t1.insert(t1.end(), s.begin(), s.end());
    }
    if (t1.size() > 65535) {
        std::fprintf(stderr, "lexbuild: decoding table 1 too large\n");
        return 1;
    }

    // Block index.
    std::vector<unsigned char> index;
    for (const std::string& k : keys) index.insert(index.end(), k.begin(), k.end());

    // Hash list: the shortest words first.
    std::vector<size_t> order(words.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return words[a].lower.size() < words[b].lower.size(); });
    std::vector<unsigned char> hash_list;
    for (size_t i = 0; i < order.size() && hash_list.size() < 6u * kHashRecords; ++i) {
        const Word& w = words[order[i]];
        if (w.lower.size() >= 18) break;
        // A mixed-case word's capitals cannot be told from its hash slot.
        if (w.case_class == SPELL_CASE_MIXED) continue;
        // Nor can it hold an entry's boundary mark.
        if (w.mark) continue;
        uint16_t check, slot;
        spell_word_hash(w.lower.data(), 0, static_cast<int>(w.lower.size()) - 1, &check, &slot);
        uint64_t v = (static_cast<uint64_t>(word_attr[order[i]]) << 35) | (static_cast<uint64_t>(slot) << 20) |
                     (static_cast<uint64_t>(w.lower.size() & 15) << 15) | check;
        for (int b = 5; b >= 0; --b) hash_list.push_back(static_cast<unsigned char>(v >> (8 * b)));
    }

    // Replacement rules (two blank-padded four-character halves) for the suggestion passes.
    static const char* const kRulesEn[][2] = {{"ie", "ei"}, {"ei", "ie"}, {"ph", "f"}, {"f", "ph"}, {"c", "s"},
                                             {"s", "c"}, {"y", "i"}, {"ou", "o"}, {"our", "or"}, {"tion", "sion"}};
    static const char* const kRulesDe[][2] = {{"ss", "\xDF"}, {"\xDF", "ss"}, {"ae", "\xE4"}, {"oe", "\xF6"},
                                             {"ue", "\xFC"}, {"th", "t"}, {"ph", "f"}, {"z", "tz"}};
    static const char* const kRulesFr[][2] = {{"e", "\xE9"}, {"e", "\xE8"}, {"e", "\xEA"}, {"a", "\xE0"},
                                             {"ph", "f"}, {"qu", "k"}, {"au", "o"}, {"eau", "o"}};
    std::vector<unsigned char> rules;
    auto add_rules = [&](const char* const (*r)[2], size_t n) {
        for (size_t i = 0; i < n; ++i)
            for (int h = 0; h < 2; ++h) {
                std::string s = r[i][h];
                s.resize(4, ' ');
                rules.insert(rules.end(), s.begin(), s.end());
            }
    };
    if (language == 16) add_rules(kRulesEn, sizeof kRulesEn / sizeof kRulesEn[0]);
    else if (language == 6) add_rules(kRulesDe, sizeof kRulesDe / sizeof kRulesDe[0]);
    else add_rules(kRulesFr, sizeof kRulesFr / sizeof kRulesFr[0]);
    {
        // With the REP pairs of the Hunspell affix files, sorted by their
        // first half for the suggestion passes' rule search.
        std::vector<std::pair<std::string, std::string>> pairs;
        for (size_t i = 0; i + 8 <= rules.size(); i += 8) {
            std::string a(rules.begin() + static_cast<long>(i), rules.begin() + static_cast<long>(i) + 4);
            std::string b(rules.begin() + static_cast<long>(i) + 4, rules.begin() + static_cast<long>(i) + 8);
            while (!a.empty() && a.back() == ' ') a.pop_back();
            while (!b.empty() && b.back() == ' ') b.pop_back();
            pairs.push_back({a, b});
        }
        if (language == 6) pairs.push_back({"sz", "\xDF"});   // the old spelling of sharp s
        for (auto& [kind, path] : inputs)
            if (kind == 2 && path.size() > 4 && path.compare(path.size() - 4, 4, ".dic") == 0)
                lexbuild_hunspell_rules(path.substr(0, path.size() - 4) + ".aff", lexbuild_engine_text, &pairs);
        rules = lexbuild_rule_section(pairs);
    }
    const size_t rule_count = rules.size() / 8;

    // Sections in file order.
    // Affix table (the short-word hash) of the French lexicon: elided
    // articles and pronouns with their class words; 0x8000 marks an
    // inverted subject pronoun, whose verb ending the checker tests.
    std::vector<unsigned char> short_hash;
    if (language == 5 || language == 3) {
        struct Affix {
            const char* text;
            uint16_t cls;
        };
        // Catalan: the elided articles and the pronouns after a hyphen or
        // an apostrophe.
        static const Affix kCatalan[] = {
            {"l'", 0x1},   {"d'", 0x1},   {"m'", 0x1},   {"n'", 0x1},   {"s'", 0x1},   {"t'", 0x1},
            {"qu'", 0x1},  {"-la", 0x1},  {"-lo", 0x1},  {"-ho", 0x1},  {"-me", 0x1},  {"-te", 0x1},
            {"-se", 0x1},  {"-li", 0x1},  {"-hi", 0x1},  {"-ne", 0x1},  {"-nos", 0x1}, {"-vos", 0x1},
            {"-los", 0x1}, {"-les", 0x1}, {"'l", 0x1},   {"'m", 0x1},   {"'n", 0x1},   {"'s", 0x1},
            {"'t", 0x1},   {"'ls", 0x1},  {"'ns", 0x1},  {"'hi", 0x1},  {"'ho", 0x1}};
        static const Affix kFrench[] = {
            {"l'", 0x1}, {"d'", 0x1}, {"j'", 0x1}, {"m'", 0x1}, {"n'", 0x1}, {"s'", 0x1}, {"t'", 0x1}, {"c'", 0x1},
            {"qu'", 0x1}, {"jusqu'", 0x1}, {"lorsqu'", 0x1}, {"puisqu'", 0x1}, {"quoiqu'", 0x1}, {"presqu'", 0x1},
            {"quelqu'", 0x1}, {"-je", 0x8080}, {"-tu", 0x8080}, {"-il", 0x8080}, {"-elle", 0x8080},
            {"-on", 0x8080}, {"-nous", 0x8080}, {"-vous", 0x8080}, {"-ils", 0x8080}, {"-elles", 0x8080},
            {"-t-il", 0x8080}, {"-t-elle", 0x8080}, {"-t-on", 0x8080}, {"-y", 0x8080}, {"-en", 0x8080},
            {"-y-en", 0x8080}, {"-moi", 0x80}, {"-toi", 0x80}, {"-le", 0x80}, {"-la", 0x80}, {"-les", 0x80},
            {"-lui", 0x80}, {"-leur", 0x80}, {"-nous-en", 0x80}, {"-m'en", 0x80}, {"-ce", 0x80},
            {"-ci", 0x80}, {"-l\xE0", 0x80}};
        const unsigned slots = 128;
        short_hash.assign(4 * slots, 0);
        std::vector<Affix> table;
        if (language == 5) table.assign(std::begin(kFrench), std::end(kFrench));
        else table.assign(std::begin(kCatalan), std::end(kCatalan));
        for (const Affix& af : table) {
            std::string t = af.text;
            uint16_t v, sh;
            spell_word_hash(t.data(), 0, static_cast<int>(t.size()) - 1, &v, &sh);
            unsigned s = sh & (slots - 1), k = v & 7u, step = 3 - k;
            bool placed = false;
            for (int j = 0; j < 11 && !placed; ++j) {
                if (lex_get32(short_hash.data() + 4 * s) == 0) {
                    lex_put32(short_hash.data() + 4 * s, (static_cast<uint32_t>(af.cls) << 16) | v);
                    placed = true;
                } else {
                    step += 2 * k;
                    s = (s + step) % slots;
                }
            }
            if (!placed) {
                std::fprintf(stderr, "lexbuild: the affix table is too small\n");
                return 1;
            }
        }
    }

    std::vector<unsigned char> sections[SEC_COUNT];
    sections[SEC_DECODE1] = t1;
    sections[SEC_DECODE2] = t2;
    sections[SEC_DECODE3] = t3;
    sections[SEC_BLOCK_INDEX] = index;
    sections[SEC_ATTR] = attrs;
    sections[SEC_RULES] = rules;
    sections[SEC_SHORT_HASH] = short_hash;
    {
        std::vector<std::string> lowered;
        lowered.reserve(words.size());
        for (const Word& w : words) lowered.push_back(w.lower);
        sections[SEC_ANAGRAM] = lexbuild_key_table(lowered);
    }
    int lost_prefixes = 0;
    if (compound) {
        std::vector<std::string> prefixes;
        std::unordered_set<std::string> had;
        for (const Word& w : words)
            if (w.link >= 0 && had.insert(w.lower).second) prefixes.push_back(w.lower);
        sections[SEC_PREFIX_HASH] = lexbuild_prefix_hash(prefixes, &lost_prefixes);
        // The linking table (four bytes an entry, five in language 17) and
        // the link-check table (one byte per code, 0: the link is optional).
        const size_t width = static_cast<size_t>(spell_lex_link_width(language));
        std::vector<unsigned char> links(width * link_table.size(), 0);
        for (size_t k = 0; k < link_table.size(); ++k) {
            std::string t;
            if (!utf8_to_engine(link_table[k], &t) || t.size() >= width) {
                std::fprintf(stderr, "lexbuild: the linking text \"%s\" does not fit\n", link_table[k].c_str());
                return 1;
            }
            std::memcpy(links.data() + width * k, t.data(), t.size());
        }
        sections[SEC_LINK] = links;
        std::vector<unsigned char> checks(link_table.size(), 1);
        for (size_t k = 0; k < checks.size() && k < link_checks.size(); ++k) checks[k] = link_checks[k];
        sections[SEC_STRINGS] = checks;
        sections[SEC_LINK_ALT] = link_alternatives;
    }
    sections[SEC_PASS] = lexbuild_pass_table(language);
    sections[SEC_MISSPELLINGS] = lexbuild_misspellings(language, lexbuild_engine_text);
    if (sections[SEC_TEXT].empty()) sections[SEC_TEXT] = lexbuild_repeat_list(language, lexbuild_engine_text);
    for (auto& s : sections)
        if (s.size() > 65535) {
            std::fprintf(stderr, "lexbuild: a section is too large\n");
            return 1;
        }

    // Header.
    unsigned char h[SPELL_LEX_HEADER] = {};
    h[LEXH_MAGIC] = 'C';
    lex_put16(h + LEXH_HEADER_KIND, 6);
    h[LEXH_LANGUAGE] = static_cast<unsigned char>(language);
    lex_put16(h + LEXH_FORMAT_VERSION, restarts ? 6 : 5);
    lex_put16(h + LEXH_BLOCK_SIZE, kBlockSize);
    lex_put16(h + LEXH_HEADER_BLOCKS, (SPELL_LEX_HEADER + kBlockSize - 1) / kBlockSize);
    lex_put16(h + LEXH_LEXICON_VARIANTS, language == 5 ? 0xA0 : 0xC0);
    for (int i = 0; i < SEC_COUNT; ++i) lex_put16(h + kSectionSizeField[i], static_cast<uint32_t>(sections[i].size()));
    lex_put16(h + LEXH_KEY_LENGTH, 4);
    lex_put16(h + LEXH_BLOCK_COUNT, static_cast<uint32_t>(blocks.size()));
    lex_put16(h + LEXH_MAX_WORD_LENGTH, SPELL_MAX_WORD);
    lex_put16(h + LEXH_CODE_BITS, kCodeBits);
    lex_put32(h + LEXH_HASH_LIST_BYTES, static_cast<uint32_t>(hash_list.size()));
    lex_put16(h + LEXH_LEXICON_VERSION, 308);
    lex_put16(h + LEXH_MAX_PART_LEN, 64);
    lex_put16(h + LEXH_MIN_PART_LEN, 2);

    std::string tmp = out_path + ".part";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "lexbuild: cannot write %s\n", tmp.c_str());
        return 1;
    }
    bool ok = std::fwrite(h, 1, sizeof h, f) == sizeof h;
    for (auto& b : blocks) ok = ok && std::fwrite(b.data(), 1, b.size(), f) == b.size();
    auto put = [&](const std::vector<unsigned char>& v) {
        ok = ok && (v.empty() || std::fwrite(v.data(), 1, v.size(), f) == v.size());
    };
    put(hash_list);
    for (auto& s : sections) put(s);
    unsigned char cls[1024];
    for (int c = 0; c < 256; ++c) lex_put32(cls + 4 * c, g_cls[c]);
    ok = ok && std::fwrite(cls, 1, sizeof cls, f) == sizeof cls;
    std::vector<unsigned char> masks(rule_count > 0 ? rule_count - 1 : 0, 7);
    put(masks);
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), out_path.c_str()) != 0) {
        std::fprintf(stderr, "lexbuild: writing %s failed\n", out_path.c_str());
        std::remove(tmp.c_str());
        return 1;
    }
    if (!words_path.empty()) {
        FILE* wf = std::fopen(words_path.c_str(), "wb");
        if (!wf) return 1;
        for (const Word& w : words) std::fprintf(wf, "%s%s\n", w.variant == 2 ? "+" : "", w.written.c_str());
        if (std::fclose(wf) != 0) return 1;
    }
    std::printf("lexbuild: %s: %zu words, %zu blocks, %zu codes, %zu attribute records\n", out_path.c_str(),
                words.size(), blocks.size(), table.texts.size() - 1, attr_of.size());
    if (!sections[SEC_PREFIX_HASH].empty())
        std::printf("lexbuild: %zu prefix hash slots, %d first parts left out\n", sections[SEC_PREFIX_HASH].size(),
                    lost_prefixes);
    return 0;
}
