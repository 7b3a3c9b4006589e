// Suggestions: the similarity score, the budgeted key comparison and the
// accent table by tables of cases; a damaged key table refused; the
// request's replies (a misspelling-list hit at once, the passes after it);
// and the suggestions for common misspellings in English, German and
// French compared with Hunspell's (the right word among the first five),
// both figures printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "spell/spell_file.h"
#include "spell_fixture.h"

namespace {

using spt::Checker;

// UTF-8 (Latin-1 range) to the engine's character set, and back.
bool ToEngine(const std::string& utf8, int language, std::string* out) {
    std::string cp;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = (unsigned char)utf8[i];
        if (c < 0x80) cp.push_back((char)c);
        else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size())
            cp.push_back((char)(((c & 3) << 6) | ((unsigned char)utf8[++i] & 0x3F)));
        else return false;
    }
    std::vector<char> buf(cp.size() + 1);
    if (spell_convert_text(cp.data(), cp.size(), buf.data(), 1, language) != 0) return false;
    out->assign(buf.data(), cp.size());
    return true;
}

std::string FromEngine(const std::string& e, int language) {
    std::vector<char> buf(e.size() + 1);
    spell_convert_text(e.data(), e.size(), buf.data(), 0, language);
    std::string out;
    for (size_t i = 0; i < e.size(); ++i) {
        unsigned char c = (unsigned char)buf[i];
        if (c < 0x80) out.push_back((char)c);
        else {
            out.push_back((char)(0xC0 | (c >> 6)));
            out.push_back((char)(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The suggestions of a whole request (commands 100, then 101 while 20).
std::vector<std::string> Suggest(Checker& c, const std::string& utf8, int language, int* first_reply = nullptr) {
    std::string e;
    if (!ToEngine(utf8, language, &e)) return {};
    int v = c.Verify(e);
    if (v != 11) return {};
    c.block.command = SPELL_CMD_SUGGEST;
    c.block.suggest_no_pause = 1;   // as the glue asks: the whole list ranked together
    int r = spell_check_request("", &c.block);
    if (first_reply) *first_reply = r;
    for (int guard = 0; r == 20 && guard < 64; ++guard) {
        c.block.command = SPELL_CMD_CONTINUE;
        r = spell_check_request("", &c.block);
    }
    std::vector<std::string> out;
    for (int i = 0; i < c.block.alt_count; ++i) out.push_back(FromEngine(c.Alt(i), language));
    return out;
}

// Hunspell's suggestions (`hunspell -a`) for each word, in order.
std::vector<std::vector<std::string>> HunspellSuggestions(const std::vector<std::string>& words, const char* dict) {
    std::string in = kvt::ScratchPath("sugg.txt"), out = kvt::ScratchPath("sugg.out");
    std::string text;
    for (const auto& w : words) text += "^" + w + "\n";
    kvt::WriteFile(in, kvt::Bytes(text.begin(), text.end()));
    std::string cmd = std::string("hunspell -i utf-8 -d ") + dict + " -a < '" + in + "' > '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "hunspell is not installed (tools/kv installs it)";
    std::vector<std::vector<std::string>> result;
    std::ifstream f(out);
    std::string line;
    std::getline(f, line);   // the banner
    std::vector<std::string> cur;
    bool seen = false;
    while (std::getline(f, line)) {
        if (line.empty()) {
            if (seen) result.push_back(cur);
            cur.clear();
            seen = false;
            continue;
        }
        seen = true;
        if (line[0] == '&') {
            size_t colon = line.find(": ");
            std::string list = colon == std::string::npos ? "" : line.substr(colon + 2);
            size_t p = 0;
            while (p < list.size()) {
                size_t q = list.find(", ", p);
                cur.push_back(list.substr(p, q == std::string::npos ? std::string::npos : q - p));
                if (q == std::string::npos) break;
                p = q + 2;
            }
        }
    }
    return result;
}

bool InFirstFive(const std::vector<std::string>& list, const std::string& want) {
    for (size_t i = 0; i < list.size() && i < 5; ++i)
        if (list[i] == want) return true;
    return false;
}

TEST(SpellSuggest, SimilarityByCases) {
    const uint32_t* cls = spell_class_table(16);
    struct Case {
        const char* word;
        const char* cand;
        int score;
    } cases[] = {
        {"receive", "receive", -7},     // a word with itself: minus its length
        {"abc", "abd", 16 + 2 * 6 - 2},  // last letters differ, c and d 3 each, run "ab"
        {"aab", "ab", 4 + 0 - 2},        // runs count once: no letter difference
        {"ab", "", 16 + 8 + 2 * 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " / " + c.cand);
        EXPECT_EQ(spell_similarity(c.word, c.cand, cls), c.score);
    }
}

TEST(SpellSuggest, KeyMatchesByCases) {
    LexiconState st{};
    std::memcpy(st.class_table, spell_class_table(16), sizeof st.class_table);
    WordRecord wr{};
    wr.rule_hits[0] = wr.rule_hits[1] = 255;
    struct Case {
        const char* key;
        const char* word;
        int e, v, q;
        int want;
    } cases[] = {
        {"rece", "receive", 0, 0, 0, 10},   // the word's own first letters
        {"reci", "rceive", 1, 0, 0, 10},    // an exchange costs nothing but needs the error budget
        {"reci", "rceive", 0, 0, 0, 11},
        {"rica", "recall", 1, 1, 0, 10},    // a vowel substitution
        {"rica", "recall", 1, 0, 0, 11},
        {"rixa", "recall", 1, 1, 0, 11},    // after a vowel substitution no consonant difference
        {"rxxa", "reca", 1, 0, 1, 11},      // after a consonant substitution no second difference
        {"rxca", "reca", 1, 0, 1, 10},
        {"the ", "the", 0, 0, 0, 10},       // a key with blanks is the whole word
        {"the ", "then", 0, 0, 0, 11},
        {"reec", "recei", 1, 0, 0, 10},     // three letters exchanged over three places
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " / " + c.word);
        wr.word_len = (uint16_t)std::strlen(c.word);
        int kl = 4;
        while (kl > 0 && c.key[kl - 1] == ' ') --kl;
        EXPECT_EQ(spell_key_matches((const unsigned char*)c.key, kl, c.word, (int)std::strlen(c.word), c.e, c.v, c.q,
                                    0, &st, &wr),
                  c.want);
    }
}

TEST(SpellSuggest, StripAccentTable) {
    EXPECT_EQ(spell_strip_accent(0xE0), 'a');
    EXPECT_EQ(spell_strip_accent(0xE9), 'e');
    EXPECT_EQ(spell_strip_accent(0xFC), 'u');
    for (unsigned c : {0xE3u, 0xF1u, 0xE7u, 0xC9u, 0x41u}) EXPECT_EQ(spell_strip_accent((unsigned char)c), c);
}

int CountKeys(void* data, const unsigned char*, int) {
    ++*static_cast<int*>(data);
    return 0;
}

TEST(SpellSuggest, DamagedKeyTableIsRefused) {
    // A key table whose group boundaries point past its end.
    std::vector<unsigned char> t(600, ' ');
    lex_put16(t.data(), 7);         // F + 1
    lex_put16(t.data() + 2, 2);     // G: one group
    lex_put16(t.data() + 4, 20);    // Z + 1
    t[6] = 'a', t[8] = 'b';
    t[10] = 0x40, t[12] = 0x41;     // b(0), b(1): far outside
    t[11] = 0x00, t[13] = 0x00;
    LexiconState st{};
    st.anagram = t.data();
    st.anagram_size = 20;          // the table ends before its letter tables
    WordRecord wr{};
    wr.anagram_first = 6, wr.anagram_groups = 2, wr.anagram_last = 19, wr.anagram_groups_at = 10;
    int n = 0;
    EXPECT_EQ(spell_walk_keys(&st, &wr, CountKeys, &n), -1);
    st.anagram_size = (uint16_t)t.size();
    EXPECT_EQ(spell_walk_keys(&st, &wr, CountKeys, &n), -1);   // b(1) past the end
    EXPECT_EQ(n, 0);
}

TEST(SpellSuggest, KeyTableOfTheLexiconListsEveryWordKey) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    std::vector<std::string> keys;
    struct Sink {
        static int Add(void* data, const unsigned char* k, int) {
            static_cast<std::vector<std::string>*>(data)->emplace_back((const char*)k, 4);
            return 0;
        }
    };
    ASSERT_GT(spell_walk_keys(c.block.context->state, c.block.context->record, Sink::Add, &keys), 1000);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    for (const char* k : {"rece", "the ", "a   ", "zoo "})
        EXPECT_TRUE(std::binary_search(keys.begin(), keys.end(), std::string(k))) << k;
}

TEST(SpellSuggest, MisspellingListAnswersAtOnceAndThePassesFollow) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    ASSERT_EQ(c.Verify("accomodate"), 11);
    c.block.command = SPELL_CMD_SUGGEST;
    EXPECT_EQ(spell_check_request("", &c.block), 20);
    ASSERT_EQ(c.block.alt_count, 1);
    EXPECT_EQ(c.Alt(0), "accommodate");
    c.block.command = SPELL_CMD_CONTINUE;
    int r = spell_check_request("", &c.block);
    EXPECT_TRUE(r == 20 || r == 21 || r == 22);
    EXPECT_EQ(c.Alt(0), "accommodate");   // the next batch is ranked after the first
    // A capital at the start is kept on every alternative.
    std::vector<std::string> s = Suggest(c, "Recieve", 16);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0], "Receive");
    // Continuing with no request under way answers 21.
    Checker d(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    d.block.command = SPELL_CMD_CONTINUE;
    d.block.context->record->pass_index = -1;
    EXPECT_EQ(spell_check_request("", &d.block), 21);
}

// A lexicon of our own whose suggestion tables (the sections after the
// word blocks and the hash list) are damaged byte by byte: suggestions
// are still asked for safely (the sanitizers watch the reads).
TEST(SpellSuggest, DamagedSuggestionTablesAreReadSafely) {
    std::string dir = kvt::ScratchDir("suggest") + "/";
    std::string list = dir + "words.txt", text;
    for (const char* w : {"able", "about", "receive", "separate", "cat", "cats", "dog", "zebra", "apple", "banana"})
        text += std::string(w) + "\n";
    kvt::WriteFile(list, kvt::Bytes(text.begin(), text.end()));
    ASSERT_TRUE(spt::BuildLexicon(list, dir + "small.dat", 16));
    kvt::Bytes good = kvt::ReadFile(dir + "small.dat");
    const size_t blocks_end = 1024 + 1024 * (size_t)lex_get16(good.data() + LEXH_BLOCK_COUNT);
    const size_t sections = blocks_end + lex_get32(good.data() + LEXH_HASH_LIST_BYTES);
    int opened = 0, suggested = 0;
    for (size_t at = sections; at < good.size(); at += 3) {
        kvt::Bytes b = good;
        b[at] ^= (at & 1) ? 0xFF : 0x5A;
        kvt::WriteFile(dir + "try.dat", b);
        Checker c(dir, "try.dat", 16, 0x80);
        if (c.init_reply != 0) continue;
        ++opened;
        for (const char* w : {"recieve", "seperate", "abuot", "dgo"}) {
            std::vector<std::string> out = Suggest(c, w, 16);
            suggested += !out.empty();
        }
    }
    EXPECT_GT(opened, 0);
    EXPECT_GT(suggested, 0);
    // Undamaged, the small lexicon suggests its own words.
    Checker c(dir, "small.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    std::vector<std::string> out = Suggest(c, "recieve", 16);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "receive");
}

struct Misspelling {
    const char* wrong;
    const char* right;
};

void Compare(const char* lexicon, int language, uint32_t variants, const char* dict,
             const std::vector<Misspelling>& list, double floor) {
    Checker c(spt::LexiconDir(), lexicon, language, variants);
    ASSERT_EQ(c.init_reply, 0);
    std::vector<std::string> words;
    for (const Misspelling& m : list) words.push_back(m.wrong);
    std::vector<std::vector<std::string>> theirs = HunspellSuggestions(words, dict);
    ASSERT_EQ(theirs.size(), list.size());
    int ours_ok = 0, theirs_ok = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        std::vector<std::string> ours = Suggest(c, list[i].wrong, language);
        bool a = InFirstFive(ours, list[i].right), b = InFirstFive(theirs[i], list[i].right);
        ours_ok += a;
        theirs_ok += b;
        if (!a) {
            std::string got;
            for (size_t k = 0; k < ours.size() && k < 5; ++k) got += ours[k] + " ";
            std::printf("  %s: %s -> [%s] (Hunspell %s)\n", lexicon, list[i].wrong, got.c_str(), b ? "has it" : "no");
        }
    }
    std::printf("%s: the right word among the first five: ours %d of %zu, Hunspell's %d of %zu\n", lexicon, ours_ok,
                list.size(), theirs_ok, list.size());
    EXPECT_GE(ours_ok, int(floor * double(list.size())));
}

TEST(SpellSuggest, CommonMisspellingsEnglishAgainstHunspell) {
    Compare("ienm9522.dat", 16, 0x80, "en_US",
            {{"recieve", "receive"},       {"seperate", "separate"},     {"occurence", "occurrence"},
             {"begining", "beginning"},    {"adress", "address"},        {"enviroment", "environment"},
             {"hapiness", "happiness"},    {"comittee", "committee"},    {"grammer", "grammar"},
             {"mispelled", "misspelled"},  {"acommodation", "accommodation"}, {"cemetary", "cemetery"},
             {"collegue", "colleague"},    {"concensus", "consensus"},   {"harrass", "harass"},
             {"jewelery", "jewelry"},      {"liason", "liaison"},        {"millenium", "millennium"},
             {"occassion", "occasion"},    {"prefered", "preferred"},    {"priviledge", "privilege"},
             {"recieved", "received"},     {"refering", "referring"},    {"sieze", "seize"},
             {"threshhold", "threshold"},  {"vaccum", "vacuum"},         {"visable", "visible"},
             {"writting", "writing"},      {"teh", "the"},               {"becuase", "because"},
             {"freind", "friend"},         {"wich", "which"},            {"thier", "their"},
             {"beautifull", "beautiful"},  {"finaly", "finally"},        {"tomatos", "tomatoes"},
             {"goverment", "government"},  {"knowlege", "knowledge"},    {"beleive", "believe"},
             {"langauge", "language"}},
            0.85);
}

bool HunspellReady(const char* dict) {
    const std::string probe = std::string("command -v hunspell > /dev/null 2>&1 && test -f /usr/share/hunspell/") +
                              dict + ".dic";
    return std::system(probe.c_str()) == 0;
}

// Hunspell's suggestions for many words: the list cut in `parts` pieces,
// each through its own `hunspell -a`, all at once.
std::vector<std::vector<std::string>> HunspellSuggestionsAtOnce(const std::vector<std::string>& words,
                                                                const char* dict, size_t parts) {
    std::vector<std::string> ins, outs;
    std::string cmd = "(";
    const size_t each = (words.size() + parts - 1) / parts;
    for (size_t k = 0; k * each < words.size(); ++k) {
        std::string text;
        for (size_t i = k * each; i < words.size() && i < (k + 1) * each; ++i) text += "^" + words[i] + "\n";
        ins.push_back(kvt::ScratchPath("edits" + std::to_string(k) + ".txt"));
        outs.push_back(kvt::ScratchPath("edits" + std::to_string(k) + ".out"));
        kvt::WriteFile(ins.back(), kvt::Bytes(text.begin(), text.end()));
        cmd += std::string("hunspell -i utf-8 -d ") + dict + " -a < '" + ins.back() + "' > '" + outs.back() + "' & ";
    }
    cmd += "wait)";
    if (std::system(cmd.c_str()) != 0) return {};
    std::vector<std::vector<std::string>> all;
    for (const std::string& out : outs) {
        std::ifstream f(out);
        std::string line;
        std::getline(f, line);   // the banner
        std::vector<std::string> cur;
        bool seen = false;
        while (std::getline(f, line)) {
            if (line.empty()) {
                if (seen) all.push_back(cur);
                cur.clear();
                seen = false;
                continue;
            }
            seen = true;
            if (line[0] != '&') continue;
            const size_t colon = line.find(": ");
            const std::string list = colon == std::string::npos ? "" : line.substr(colon + 2);
            for (size_t p = 0; p < list.size();) {
                const size_t q = list.find(", ", p);
                cur.push_back(list.substr(p, q == std::string::npos ? std::string::npos : q - p));
                if (q == std::string::npos) break;
                p = q + 2;
            }
        }
    }
    return all;
}

// Single-edit misspellings of the words of the licence texts that the
// lexicon holds (a letter left out, one too many, one replaced, two
// exchanged, one doubled), 1,000 of them made with a fixed seed: the
// intended word must be among our first five at least as often as among
// Hunspell's (Hunspell runs beside us, in three pieces).
TEST(SpellSuggest, SingleEditsAgainstHunspell) {
    if (!HunspellReady("en_US")) GTEST_SKIP() << "hunspell or its en_US dictionary is missing (tools/kv installs them)";
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    std::vector<std::string> base;
    std::set<std::string> seen;
    for (const char* f : {"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/Apache-2.0",
                          "/usr/share/common-licenses/MPL-2.0"}) {
        std::ifstream in(f);
        std::string tok;
        char ch;
        while (in.get(ch)) {
            if (ch >= 'a' && ch <= 'z') {
                tok += ch;
                continue;
            }
            if (tok.size() >= 4 && tok.size() <= 18 && seen.insert(tok).second && c.Verify(tok) == 10)
                base.push_back(tok);
            tok.clear();
        }
    }
    if (base.size() < 500) GTEST_SKIP() << "too few licence texts to take words from";
    std::mt19937 rng(20260);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    std::vector<Misspelling> list;
    std::vector<std::string> keep;   // the texts the list points at
    keep.reserve(2400);
    for (int tries = 0; list.size() < 1000 && tries < 20000; ++tries) {
        const std::string& w = base[rng() % base.size()];
        std::string m = w;
        const size_t p = rng() % w.size();
        switch (rng() % 5) {
            case 0: m.erase(p, 1); break;
            case 1: m.insert(p, 1, letters[rng() % 26]); break;
            case 2: m[p] = letters[rng() % 26]; break;
            case 3:
                if (p + 1 < m.size()) std::swap(m[p], m[p + 1]);
                break;
            default: m.insert(p, 1, m[p]); break;
        }
        if (m == w || m.size() < 3 || c.Verify(m) != 11) continue;   // still a word: no misspelling
        keep.push_back(m);
        keep.push_back(w);
        list.push_back({nullptr, nullptr});
    }
    ASSERT_EQ(list.size(), 1000u);
    for (size_t i = 0; i < list.size(); ++i) list[i] = {keep[2 * i].c_str(), keep[2 * i + 1].c_str()};
    std::vector<std::string> words;
    for (const Misspelling& m : list) words.push_back(m.wrong);
    auto hunspell = std::async(std::launch::async, HunspellSuggestionsAtOnce, words, "en_US", 3);
    std::vector<std::vector<std::string>> ours;
    for (const Misspelling& m : list) ours.push_back(Suggest(c, m.wrong, 16));
    const std::vector<std::vector<std::string>> theirs = hunspell.get();
    ASSERT_EQ(theirs.size(), list.size());
    int ours_ok = 0, theirs_ok = 0, shown = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const bool a = InFirstFive(ours[i], list[i].right), b = InFirstFive(theirs[i], list[i].right);
        ours_ok += a;
        theirs_ok += b;
        if (!a && shown++ < 25) {
            std::string got;
            for (size_t k = 0; k < ours[i].size() && k < 5; ++k) got += ours[i][k] + " ";
            std::printf("  %s (%s) -> [%s] (Hunspell %s)\n", list[i].wrong, list[i].right, got.c_str(),
                        b ? "has it" : "no");
        }
    }
    std::printf("single edits: the intended word among the first five: ours %d of %zu, Hunspell's %d\n", ours_ok,
                list.size(), theirs_ok);
    EXPECT_GE(ours_ok, theirs_ok);
}

// How a candidate differs from the word, by cases.
TEST(SpellSuggest, EditKindsByCases) {
    Checker en(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    Checker fr(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(en.init_reply, 0);
    ASSERT_EQ(fr.init_reply, 0);
    struct Case {
        Checker* c;
        const char* word;
        const char* cand;
        int kind;
    } cases[] = {
        {&en, "first", "First", SPELL_EDIT_SAME},        {&en, "firts", "first", SPELL_EDIT_SWAP},
        {&en, "tthe", "the", SPELL_EDIT_UNDOUBLE},       {&en, "alass", "alas", SPELL_EDIT_UNDOUBLE},
        {&en, "alass", "lass", SPELL_EDIT_DROP},         {&en, "inide", "nide", SPELL_EDIT_DROP},
        {&en, "beding", "bedding", SPELL_EDIT_DOUBLE},   {&en, "beding", "being", SPELL_EDIT_DROP},
        {&en, "maager", "manager", SPELL_EDIT_ADD},      {&en, "maager", "meager", SPELL_EDIT_REPLACE},
        {&en, "maager", "laager", SPELL_EDIT_REPLACE},   {&en, "maager", "mauger", SPELL_EDIT_REPLACE},
        {&en, "presen", "person", SPELL_EDIT_FAR},       {&en, "ab", "abcd", SPELL_EDIT_FAR},
        {&fr, "eleve", "\xC3\xA9l\xC3\xA8ve", SPELL_EDIT_ACCENT},   // élève
        {&fr, "\xC3\xA9leve", "\xC3\x89LEVE", SPELL_EDIT_SAME},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.word) + " / " + k.cand);
        const int language = k.c->block.context->state->language;
        std::string word, cand;
        ASSERT_TRUE(ToEngine(k.word, language, &word) && ToEngine(k.cand, language, &cand));
        EXPECT_EQ(spell_edit_kind(word.c_str(), cand.c_str(), k.c->block.context->state, k.c->block.context->record),
                  k.kind);
    }
}

// The ranking of the whole list: the words one edit away before farther
// ones, and among them the likelier slips first; a full list keeps the
// nearest words found by the later one-edit passes, and makes room for the
// accent variants.
TEST(SpellSuggest, NearerWordsRankFirst) {
    Checker en(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    Checker fr(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(en.init_reply, 0);
    ASSERT_EQ(fr.init_reply, 0);
    struct Case {
        Checker* c;
        int language;
        const char* wrong;
        const char* right;
        size_t within;   // among the first so many
    } cases[] = {
        {&en, 16, "maager", "manager", 1},   // a letter left out before letters replaced
        {&en, 16, "firts", "first", 1},      // exchanged neighbours first
        {&en, 16, "presen", "present", 3},   // one edit before two ("person")
        {&en, 16, "interes", "interest", 3},
        {&en, 16, "uder", "under", 5},       // the word's own case before names ("Oder")
        {&en, 16, "fles", "files", 5},       // found after the list was full
        {&en, 16, "caee", "case", 5},
        {&fr, 5, "eleve", "\xC3\xA9l\xC3\xA8ve", 2},   // élève: the accent pass after a full list
    };
    for (const Case& k : cases) {
        const std::vector<std::string> got = Suggest(*k.c, k.wrong, k.language);
        size_t at = 0;
        while (at < got.size() && got[at] != k.right) ++at;
        EXPECT_LT(at, k.within) << k.wrong << ": " << (got.empty() ? "(none)" : got[0]);
    }
}

// Misspellings whose passes were missing: an omitted letter inside a word,
// a transposition, a doubled letter, and long words.
TEST(SpellSuggest, EachPassFindsItsWord) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    const Misspelling cases[] = {
        {"prive", "prove"},   {"inide", "inside"},
        {"gratn", "grant"},      {"balaners", "balancers"},
        {"counterintuirively", "counterintuitively"}, {"functinoalities", "functionalities"},
    };
    for (const Misspelling& k : cases) {
        const std::vector<std::string> ours = Suggest(c, k.wrong, 16);
        EXPECT_TRUE(InFirstFive(ours, k.right)) << k.wrong << ": " << (ours.empty() ? "(none)" : ours[0]);
    }
}

TEST(SpellSuggest, CommonMisspellingsGermanAgainstHunspell) {
    Compare("igrf9521.dat", 6, 0xC0, "de_DE",
            {{"Wörterbüch", "Wörterbuch"},         {"Fahrad", "Fahrrad"},          {"Enschuldigung", "Entschuldigung"},
             {"Addresse", "Adresse"},              {"Maschiene", "Maschine"},      {"Reperatur", "Reparatur"},
             {"interresant", "interessant"},       {"Vorraussetzung", "Voraussetzung"}, {"Kaffe", "Kaffee"},
             {"Krankenhauß", "Krankenhaus"},       {"Rhytmus", "Rhythmus"},        {"Tolleranz", "Toleranz"},
             {"Gebäute", "Gebäude"},               {"Bibliotek", "Bibliothek"},    {"Zeitunng", "Zeitung"},
             {"Schuhle", "Schule"},                {"Strase", "Straße"},           {"Fenstr", "Fenster"},
             {"Lehrerinn", "Lehrerin"},            {"Flugzueg", "Flugzeug"}},
            0.8);
}

TEST(SpellSuggest, CommonMisspellingsFrenchAgainstHunspell) {
    Compare("ifrf9531.dat", 5, 0xA0, "fr",
            {{"developpement", "développement"},   {"apartement", "appartement"},  {"environement", "environnement"},
             {"gouvernment", "gouvernement"},      {"probleme", "problème"},       {"rapel", "rappel"},
             {"acceuil", "accueil"},               {"occurence", "occurrence"},    {"personel", "personnel"},
             {"litterature", "littérature"},       {"fenetre", "fenêtre"},         {"bibliothéque", "bibliothèque"},
             {"recevoire", "recevoir"},            {"comunication", "communication"}, {"professionel", "professionnel"},
             {"ofre", "offre"},                    {"batiment", "bâtiment"},       {"mémoir", "mémoire"},
             {"aquérir", "acquérir"},            {"corespondance", "correspondance"},
             {"eleve", "élève"},                   {"tres", "très"},               {"garcon", "garçon"},
             {"deja", "déjà"},                     {"etre", "être"}},
            0.8);
}

}  // namespace

namespace {

// The verification's retries for words the plain lookup misses.
TEST(SpellVerifyRetries, OrdinalsAbbreviationsAndJoinedWords) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* text;
        int verdict;
        const char* alt;   // the first alternative, "" none
    } cases[] = {
        {"21st", 10, ""},  {"112th", 10, ""}, {"11st", 2, "11th"}, {"22th", 2, "22nd"},
        {"U.S.A.", 2, "USA"},                 // a period follows: looked up without the periods
        {"e-mail", 2, "email"},               // the hyphen left out
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(c.Verify(k.text), k.verdict);
        if (k.verdict == 2) {
            EXPECT_EQ(c.Alt(0), k.alt);
        }
    }
    EXPECT_NE(c.Verify("u.s.a."), 2);   // the letters must be written as capitals
    EXPECT_NE(c.Verify("U.S.A"), 2);    // no period after it in the text
}

}  // namespace
