// Compound joints and entries of several words, on small lexicons built
// here through the builder's compound data: German words stored as two
// words (and with "SS" for sharp s), Dutch vowel joints, spelling variants
// and accented vowels, optional linking elements, and the rules of the
// languages with five-byte linking elements and hyphens between vowels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "spell_fixture.h"
#include "spell/spell_engine.h"

namespace {

using spt::Checker;

// UTF-8 (Latin-1 letters only) to the engine's character set.
std::string E(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = (unsigned char)utf8[i];
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size())
            out += (char)(((c & 3) << 6) | ((unsigned char)utf8[++i] & 0x3F));
        else out += (char)c;
    }
    return out;
}

// A lexicon of the given words (UTF-8, one a line) with compound data
// lines ("word<TAB>items") and further builder arguments.
struct Lexicon {
    std::string dir, name = "lex.dat";
    bool built = false;
    Lexicon(const std::vector<std::string>& words, const std::vector<std::string>& data, int language,
            const std::string& extra = "") {
        dir = kvt::ScratchDir("joints") + "/";
        std::string text, parts;
        for (const auto& w : words) text += w + "\n";
        for (const auto& d : data) parts += d + "\n";
        kvt::WriteFile(dir + "words.txt", kvt::Bytes(text.begin(), text.end()));
        kvt::WriteFile(dir + "parts.txt", kvt::Bytes(parts.begin(), parts.end()));
        built = spt::BuildLexicon(dir + "words.txt", dir + name, language,
                                  "--compound-data '" + dir + "parts.txt' " + extra);
        EXPECT_TRUE(built);
    }
};

struct Verdict {
    int reply;
    std::vector<std::string> alts;
    std::string alt_form;
    uint16_t list_flags;
};

Verdict Check(Checker& c, const std::string& utf8) {
    Verdict v;
    v.reply = c.Verify(E(utf8));
    for (int i = 0; i < c.block.alt_count; ++i) v.alts.push_back(c.Alt(i));
    v.alt_form = c.block.alt_form;
    v.list_flags = c.block.list_flags;
    return v;
}

std::string First(const Verdict& v) { return v.alts.empty() ? std::string() : v.alts[0]; }

// ---- German: entries of two words -------------------------------------------------

struct GermanTwoWords : ::testing::Test {
    Lexicon lex{{"Haus", "Tür", "vor allem", "gar nicht", "bloß noch", "bloß", "zu hause", "Zuhause", "noch"},
                {"Haus\tfirst=0", "Tür\tlast=1"},
                6};
    Checker c{lex.dir, lex.name, 6, 0xC0};
};

TEST_F(GermanTwoWords, WordHeldAsTwoWordsIsOfferedApart) {
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        int reply;
        std::vector<std::string> alts;
    } cases[] = {
        {"vorallem", 2, {"vor allem"}},
        {"Vorallem", 2, {"Vor allem"}},            // a capital at a sentence start stays
        {"VORALLEM", 2, {"VOR ALLEM"}},            // capitals
        {"garnicht", 2, {"gar nicht"}},
        {"BLOSSNOCH", 2, {"BLOSS NOCH"}},          // "SS" for the sharp s, then two words
        {"zuhause", 2, {"zu hause", "Zuhause"}},   // small letters: the noun too
        {"Zuhause", 10, {}},                       // the noun
        {"Haustür", 10, {}},                       // compounds as before
        {"vorall", 11, {}},
    };
    for (const auto& k : cases) {
        Verdict v = Check(c, k.word);
        EXPECT_EQ(v.reply, k.reply) << k.word;
        std::vector<std::string> want;
        for (const auto& a : k.alts) want.push_back(E(a));
        if (k.reply == 2) {
            EXPECT_EQ(v.alts, want) << k.word;
        }
    }
}

// The same entries are still found by their own lookups after the word
// hash table has seen them (marks are not kept there).
TEST_F(GermanTwoWords, RepeatedChecksAgree) {
    ASSERT_EQ(c.init_reply, 0);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(First(Check(c, "vorallem")), "vor allem") << round;
        EXPECT_EQ(Check(c, "noch").reply, 10) << round;
        EXPECT_EQ(First(Check(c, "garnicht")), "gar nicht") << round;
    }
}

}  // namespace
