// Verdicts compared with Hunspell's (`hunspell -l`, the same language):
// the agreement is printed and must stay above a floor taken from a first
// measurement (English licence texts 0.9963, floor 0.98; German and French
// word samples with misspelled copies 0.9738 and 0.9758, floors 0.95; German
// 0.9993 since the stems that are no words alone stay out of the lexicon).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "spell_fixture.h"

namespace {

using spt::Checker;

// The words Hunspell does not accept, of a list of UTF-8 words.
std::set<std::string> HunspellRejects(const std::vector<std::string>& words, const char* dict) {
    std::string in = kvt::ScratchPath("hun.txt"), out = kvt::ScratchPath("hun.out");
    std::string text;
    for (const auto& w : words) text += w + "\n";
    kvt::WriteFile(in, kvt::Bytes(text.begin(), text.end()));
    std::string cmd = std::string("hunspell -i utf-8 -d ") + dict + " -l < '" + in + "' > '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "hunspell is not installed (tools/kv installs it)";
    std::set<std::string> rejects;
    std::ifstream f(out);
    std::string line;
    while (std::getline(f, line)) rejects.insert(line);
    return rejects;
}

// UTF-8 to the engine's character set through Windows-1252 (Latin-1 range only).
bool ToEngine(const std::string& utf8, std::string* out) {
    out->clear();
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = (unsigned char)utf8[i];
        if (c < 0x80) out->push_back((char)c);
        else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            out->push_back((char)(((c & 3) << 6) | ((unsigned char)utf8[++i] & 0x3F)));
        } else return false;
    }
    return true;
}

double Agreement(const std::vector<std::string>& words, const char* dict, const char* lexicon, int language,
                 uint32_t variants, int* disagreements) {
    std::set<std::string> rejects = HunspellRejects(words, dict);
    Checker c(spt::LexiconDir(), lexicon, language, variants);
    EXPECT_EQ(c.init_reply, 0);
    int same = 0, total = 0, shown = 0;
    for (const std::string& w : words) {
        std::string e;
        if (!ToEngine(w, &e) || e.empty() || e.size() > 64) continue;
        int r = c.Verify(e);
        bool ours = r == 10 || r == 4;
        bool theirs = !rejects.count(w);
        ++total;
        if (ours == theirs) ++same;
        else if (shown++ < 60) std::printf("  %s: ours %s, Hunspell %s\n", w.c_str(), ours ? "yes" : "no", theirs ? "yes" : "no");
    }
    *disagreements = total - same;
    return total ? double(same) / total : 0;
}

TEST(SpellHunspell, EnglishLicenceTexts) {
    std::set<std::string> seen;
    std::vector<std::string> words;
    for (const char* f : {"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/Apache-2.0",
                          "/usr/share/common-licenses/MPL-2.0", "/usr/share/common-licenses/Artistic"}) {
        std::ifstream in(f);
        std::string tok;
        char ch;
        auto flush = [&] {
            while (!tok.empty() && tok.back() == '\'') tok.pop_back();
            while (!tok.empty() && tok[0] == '\'') tok.erase(0, 1);
            if (tok.size() >= 2 && seen.insert(tok).second) words.push_back(tok);
            tok.clear();
        };
        while (in.get(ch)) {
            if (std::isalpha((unsigned char)ch) || (ch == '\'' && !tok.empty())) tok += ch;
            else flush();
        }
        flush();
    }
    ASSERT_GT(words.size(), 1500u);
    int dis = 0;
    double a = Agreement(words, "en_US", "ienm9522.dat", 16, 0x80, &dis);
    std::printf("English licence words: %zu, agreement with Hunspell %.4f (%d differ)\n", words.size(), a, dis);
    EXPECT_GE(a, 0.98);
}

std::vector<std::string> SampleWithMisspellings(const std::string& lexicon, uint32_t seed) {
    std::vector<std::string> stored = spt::StoredWords(lexicon);
    std::vector<std::string> out;
    std::mt19937 rng(seed);
    for (size_t i = 0; i < stored.size() && out.size() < 4000; i += 1 + rng() % 150) {
        std::string w = stored[i][0] == '+' ? stored[i].substr(1) : stored[i];
        // Back to UTF-8 (the stored words are Latin-1 here).
        auto utf8 = [](const std::string& s) {
            std::string u;
            for (unsigned char c : s) {
                if (c < 0x80) u.push_back((char)c);
                else u.push_back((char)(0xC0 | (c >> 6))), u.push_back((char)(0x80 | (c & 0x3F)));
            }
            return u;
        };
        out.push_back(utf8(w));
        if (w.size() > 4) {
            std::string m = w;
            size_t p = 1 + rng() % (w.size() - 2);
            std::swap(m[p], m[p + 1]);
            if (m != w) out.push_back(utf8(m));
        }
    }
    return out;
}

TEST(SpellHunspell, GermanAndFrenchSamples) {
    struct Case {
        const char* lexicon;
        const char* dict;
        int language;
        uint32_t variants;
        double floor;
    } cases[] = {{"igrf9521.dat", "de_DE", 6, 0xC0, 0.95}, {"ifrf9531.dat", "fr", 5, 0xA0, 0.95}};
    for (const Case& c : cases) {
        std::vector<std::string> words = SampleWithMisspellings(c.lexicon, 99);
        ASSERT_GT(words.size(), 1000u);
        int dis = 0;
        double a = Agreement(words, c.dict, c.lexicon, c.language, c.variants, &dis);
        std::printf("%s: %zu words, agreement with Hunspell %.4f (%d differ)\n", c.dict, words.size(), a, dis);
        EXPECT_GE(a, c.floor) << c.dict;
    }
}

// Elided articles before stems in every run of capitals, inside a sentence,
// against Hunspell's French dictionary.  By design one pattern differs: an
// all-capitals stem after a small article ("l'EUROPE") is accepted, as an
// all-capitals word is; it is left out of the count and checked apart.
TEST(SpellHunspell, FrenchElidedArticleCapitals) {
    const char* stems[] = {"europe", "ami", "homme", "eau", "afrique", "italie", "avion", "oiseau", "ordre", "usine"};
    const char* articles[] = {"l'", "L'", "d'", "D'"};
    auto cased = [](std::string w, int how) {
        for (size_t i = 0; i < w.size(); ++i)
            if (how == 2 || (how == 1 && i == 0) || (how == 3 && i == 1)) w[i] = (char)std::toupper((unsigned char)w[i]);
        return w;
    };
    std::vector<std::string> words;
    std::vector<std::string> kept_apart;
    for (const char* s : stems)
        for (const char* a : articles)
            for (int how = 0; how < 4; ++how) {
                std::string w = std::string(a) + cased(s, how);
                if (how == 2 && a[0] >= 'a') kept_apart.push_back(w);
                else words.push_back(w);
            }
    std::set<std::string> rejects = HunspellRejects(words, "fr");
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    int same = 0;
    for (const std::string& w : words) {
        c.Verify("le");
        const bool ours = c.Verify(w) == 10;
        const bool theirs = !rejects.count(w);
        if (ours == theirs) ++same;
        else std::printf("  %s: ours %s, Hunspell %s\n", w.c_str(), ours ? "yes" : "no", theirs ? "yes" : "no");
    }
    std::printf("elided articles: %d of %zu agree with Hunspell\n", same, words.size());
    EXPECT_EQ(same, (int)words.size());
    for (const std::string& w : kept_apart) {
        c.Verify("le");
        EXPECT_EQ(c.Verify(w), 10) << w;
    }
}

// Classes of words that Hunspell accepts: inflected and prefixed forms
// that the affix files make of a stem, words in capitals written with the
// sharp s (which has no capital), plurals in capitals, the French oe
// ligature, German compounds whose last part is an umlaut plural
// ("Unterbäume").  Each must be accepted as Hunspell accepts it.
TEST(SpellHunspell, InflectionsSharpSAndLigatures) {
    struct Case {
        const char* dict;
        const char* lexicon;
        int language;
        uint32_t variants;
        std::vector<std::string> words;
    } cases[] = {
        {"en_US", "ienm9522.dat", 16, 0x80,
         {"undesired", "instantiated", "chunked", "ROUTERS", "ENDPOINTS", "resizing", "subdirectories", "unaligned",
          "recomputed", "verbosely", "Wildcards"}},
        {"de_DE", "igrf9521.dat", 6, 0xC0,
         {"FUßNOTEN", "BLOCKGRÖßE", "STRAßE", "Fußnoten", "GRÖßER", "Unterbäume", "Bootvorgänge", "Hausbäume"}},
        {"fr", "ifrf9531.dat", 5, 0xA0,
         {"téléchargera", "préchargé", "cœurs", "horodatages", "redirige", "reconfigure", "microsecondes"}},
    };
    for (const Case& k : cases) {
        const std::set<std::string> rejects = HunspellRejects(k.words, k.dict);
        Checker c(spt::LexiconDir(), k.lexicon, k.language, k.variants);
        ASSERT_EQ(c.init_reply, 0);
        for (const std::string& w : k.words) {
            std::string e;
            // The ligature: Windows-1252 0x9C, the engine's 0xF7.
            std::string latin;
            for (size_t i = 0; i < w.size(); ++i) {
                if ((unsigned char)w[i] == 0xC5 && i + 1 < w.size() && (unsigned char)w[i + 1] == 0x93) {
                    latin += "\xC3\xB7";   // written as the engine's code through the Latin-1 path
                    ++i;
                } else {
                    latin += w[i];
                }
            }
            ASSERT_TRUE(ToEngine(latin, &e)) << w;
            EXPECT_FALSE(rejects.count(w)) << w << ": Hunspell rejects it";
            const int r = c.Verify(e);
            EXPECT_TRUE(r == 10 || r == 4) << w << ": " << r;
        }
    }
}

// Words of the manual pages of a language (roff source, gzipped), each once:
// runs of letters (UTF-8 Latin letters included) with inner apostrophes,
// roff requests and escapes left out.
std::vector<std::string> ManualWords(const std::string& dir, size_t limit) {
    std::vector<std::string> files;
    for (const char* sec : {"man1", "man5", "man8"}) {
        std::string d = dir + "/" + sec;
        if (DIR* h = opendir(d.c_str())) {
            while (dirent* e = readdir(h))
                if (std::string(e->d_name).find(".gz") != std::string::npos) files.push_back(d + "/" + e->d_name);
            closedir(h);
        }
    }
    std::sort(files.begin(), files.end());
    std::set<std::string> seen;
    std::vector<std::string> words;
    for (const std::string& f : files) {
        if (words.size() >= limit) break;
        std::string cmd = "zcat '" + f + "' 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) continue;
        std::string text;
        char buf[4096];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, got);
        pclose(p);
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] == '.' || line[0] == '\'') continue;
            std::string tok;
            bool broken = false;   // an escape stood inside the word (a letter written as \(:u)
            auto flush = [&] {
                while (!tok.empty() && tok.back() == '\'') tok.pop_back();
                if (!broken && tok.size() >= 3 && tok.size() <= 30 && seen.insert(tok).second && words.size() < limit)
                    words.push_back(tok);
                tok.clear();
                broken = false;
            };
            for (size_t i = 0; i < line.size(); ++i) {
                unsigned char c = (unsigned char)line[i];
                if (c == '\\') {   // an escape: \fB, \(xx, \- and the like
                    const bool font = i + 1 < line.size() && (line[i + 1] == 'f' || line[i + 1] == '-' ||
                                                              line[i + 1] == '&' || line[i + 1] == 'e');
                    if (!font) broken = true;
                    if (!font || line[i + 1] == '-' || line[i + 1] == 'e') flush();
                    if (i + 1 < line.size() && line[i + 1] == '(') {
                        i += 3;
                    } else if (i + 1 < line.size() && (line[i + 1] == 'f' || line[i + 1] == 's')) {
                        i += 2;
                    } else {
                        ++i;
                    }
                    if (!font) broken = i + 1 < line.size() && std::isalpha((unsigned char)line[i + 1]);
                    continue;
                }
                if (std::isalpha(c) || (c == '\'' && !tok.empty())) {
                    tok += (char)c;
                } else if ((c == 0xC3 || c == 0xC5) && i + 1 < line.size()) {
                    tok += (char)c;
                    tok += line[++i];
                } else {
                    flush();
                }
            }
            flush();
        }
    }
    return words;
}

// Real text that no other test reads: the manual pages of each language,
// checked by us and by Hunspell.  The agreement is printed with the words
// that differ; the floors are below the measurement with the inflected
// forms in the lexicons (English 0.9963, German 0.9938, French 0.9943;
// before them 0.9893, 0.9923 and 0.9842).
TEST(SpellHunspell, ManualPages) {
    struct Case {
        const char* dir;
        const char* dict;
        const char* lexicon;
        int language;
        uint32_t variants;
        double floor;
    } cases[] = {
        {"/usr/share/man", "en_US", "ienm9522.dat", 16, 0x80, 0.99},
        {"/usr/share/man/de", "de_DE", "igrf9521.dat", 6, 0xC0, 0.99},
        {"/usr/share/man/fr", "fr", "ifrf9531.dat", 5, 0xA0, 0.99},
    };
    int run = 0;
    for (const Case& k : cases) {
        const std::vector<std::string> words = ManualWords(k.dir, 6000);
        if (words.size() < 500) {
            std::printf("skipped: %s holds too few manual pages (%zu words)\n", k.dir, words.size());
            continue;
        }
        ++run;
        int dis = 0;
        const double a = Agreement(words, k.dict, k.lexicon, k.language, k.variants, &dis);
        std::printf("%s manual pages: %zu words, agreement with Hunspell %.4f (%d differ)\n", k.dict, words.size(), a,
                    dis);
        EXPECT_GE(a, k.floor) << k.dict;
    }
    if (!run) GTEST_SKIP() << "no manual pages on this machine";
}

}  // namespace
