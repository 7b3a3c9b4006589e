// Suggestions for words with an elided article or a joined pronoun, sent
// as the speller dialog sends them (verify, suggest, continue): the stem is
// searched and every offer carries the article and the pronoun back, with
// the capitals they were written with; the French lexicon the build wrote
// and small Catalan lexicons built here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spell_fixture.h"
#include "spell/spell_engine.h"

namespace {

using spt::Checker;

// UTF-8 to the engine's character set (the accented letters used here are
// the same codes in both sets).
std::string E(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = (unsigned char)utf8[i];
        if (c == 0xC3 && i + 1 < utf8.size()) out += (char)(0x40 + (unsigned char)utf8[++i]);
        else if (c == 0xC2 && i + 1 < utf8.size()) out += (char)(unsigned char)utf8[++i];
        else out += (char)c;
    }
    return out;
}

std::vector<std::string> Es(const std::vector<std::string>& utf8) {
    std::vector<std::string> out;
    for (const auto& w : utf8) out.push_back(E(w));
    return out;
}

bool StartsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct Lexicon {
    std::string dir, name = "lex.dat";
    Lexicon(const std::vector<std::string>& words, int language) {
        dir = kvt::ScratchDir("elision") + "/";
        std::string text;
        for (const auto& w : words) text += w + "\n";
        kvt::WriteFile(dir + "words.txt", kvt::Bytes(text.begin(), text.end()));
        EXPECT_TRUE(spt::BuildLexicon(dir + "words.txt", dir + name, language));
    }
};

TEST(SpellElision, FrenchOffersCarryTheArticleAndThePronoun) {
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        const char* first;    // the first offer
        const char* prefix;   // every offer begins with it, written so
        const char* suffix;   // and ends with it
        bool checked = true;  // every offer is checked again (not for stems in mixed case: "qu'aL")
    } cases[] = {
        {"j'aimme", "j'aime", "j'", ""},
        {"J'aimme", "J'aime", "J'", ""},
        {"l'hommme", "l'homme", "l'", ""},
        {"L'HOMMME", "L'HOMME", "L'", ""},
        {"d'accorrd", "d'accord", "d'", ""},
        {"qu'ilt", "qu'il", "qu'", "", false},
        {"mangge-t-il", "mange-t-il", "", "-t-il"},
        {"dooit-il", "doit-il", "", "-il"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.word);
        int reply = 0;
        const std::vector<std::string> offers = c.Suggest(k.word, &reply);
        EXPECT_EQ(reply, 11);
        ASSERT_FALSE(offers.empty());
        EXPECT_EQ(offers[0], k.first);
        for (const std::string& o : offers) {
            EXPECT_TRUE(StartsWith(o, k.prefix) && EndsWith(o, k.suffix)) << o;
            EXPECT_GT(o.size(), std::string(k.prefix).size() + std::string(k.suffix).size()) << o;
        }
        // Every offer is a word the checker accepts as it stands (the stem
        // takes the article and the pronoun: "mangé-t-il" is no offer).
        for (const std::string& o : offers) {
            if (!k.checked) break;
            const int v = c.Verify(o);
            EXPECT_TRUE(v == 10 || v == 4) << o << " " << v;
        }
    }
}

// The article split off, the stem alone goes through the verifier's
// later steps: a Roman numeral after an elided article is a word.
TEST(SpellElision, StemAfterTheArticleIsARomanNumeral) {
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        int reply;
    } cases[] = {
        {"l'IIII", 10}, {"d'MMXXVI", 10}, {"L'MMXXVI", 10}, {"d'MMXXVJ", 11}, {"l'IIIJ", 11},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.Verify(k.word), k.reply) << k.word << " " << c.Alt();
        if (k.reply == 10) {
            EXPECT_EQ(c.block.alt_count, 0) << k.word << " " << c.Alt();
        }
    }
}

TEST(SpellElision, FrenchWholeListsAgainstTheStemsOwn) {
    // The offers for the word with its article are the stem's offers that
    // take the article, with it: "l'" before a consonant is none of them.
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    const std::vector<std::string> stem = c.Suggest("hommme");
    const std::vector<std::string> full = c.Suggest("l'hommme");
    ASSERT_FALSE(stem.empty());
    std::vector<std::string> taken;
    for (const std::string& s : stem) {
        const int v = c.Verify("l'" + s);
        if (v == 10 || v == 4) taken.push_back("l'" + s);
    }
    // The nearest offers keep their order; the article's list may hold
    // more (room left by the stems it refuses), none it refuses.
    ASSERT_GE(full.size(), taken.size());
    for (const std::string& t : taken) EXPECT_NE(std::find(full.begin(), full.end(), t), full.end()) << t;
    EXPECT_EQ(std::vector<std::string>(full.begin(), full.begin() + 2), std::vector<std::string>(taken.begin(), taken.begin() + 2));
    EXPECT_EQ(std::find(full.begin(), full.end(), "l'comme"), full.end());
    // The whole list for a word with its article, as the dialog shows it.
    EXPECT_EQ(c.Suggest("j'aimme"),
              Es({"j'aime", "j'aimée", "j'Aimée", "j'amie", "j'amibe", "j'amide", "j'amine", "j'Amine", "j'amimie",
                  "j'aimasse", "j'aimer", "j'aimes", "j'aimez", "j'aima", "j'aimé", "j'aimai", "j'aimas", "j'Aimé",
                  "j'amis", "j'Amir"}));
}

TEST(SpellElision, CatalanThroughTheCommands) {
    // Lexicon words with the middle dot; the articles and pronouns of the
    // builder's table.
    Lexicon lex({"col·lecció", "paral·lel", "home", "come", "casa", "porta", "dona"}, 3);
    Checker c(lex.dir, lex.name, 3, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        int reply;
    } verify[] = {
        {"col.lecció", 10}, {"paral.lel", 10}, {"l'home", 10}, {"porta'l", 10}, {"col.leccio", 11},
        {"l'casa", 3},      {"cas.a", 11},
    };
    for (const Case& k : verify) {
        const int v = c.Verify(E(k.word));
        EXPECT_TRUE(v == k.reply || (k.reply == 10 && v == 4)) << k.word << " " << v;
    }
    // The stems' offers, and the same with the article: a stem beginning
    // with a consonant takes no elided article.
    EXPECT_EQ(c.Suggest("xome"), Es({"home", "come"}));
    EXPECT_EQ(c.Suggest("l'xome"), Es({"l'home"}));
    EXPECT_EQ(c.Suggest("L'xome"), Es({"L'home"}));
    EXPECT_EQ(c.Suggest("portaa'l"), Es({"porta'l"}));
    // Variant 64: a period between two l's is the middle dot on the way in
    // and comes back as a period in the offers.
    c.block.variant = 64;
    EXPECT_EQ(c.Suggest(E("col.leccio")), Es({"col.lecció"}));
}

}  // namespace

namespace {

// The split belongs to its word: a word without an article checked after
// one with it is offered without it, by the passes and by the check of
// the parts of a hyphenated word (command 104); a period after a word
// is looked at whatever the word before split off ("etc." after "dit-il").
TEST(SpellElision, TheSplitDoesNotOutliveItsWord) {
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    EXPECT_EQ(c.Suggest("l'arc-en-cieel")[0], "l'arc-en-ciel");
    EXPECT_EQ(std::string(c.block.prefix_text), "l'");
    const std::vector<std::string> plain = c.Suggest("arc-en-cieel");
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain[0], "arc-en-ciel");
    EXPECT_EQ(std::string(c.block.prefix_text), "");
    c.block.command = SPELL_CMD_MULTIPART;
    EXPECT_EQ(spell_check_request("", &c.block), 21);
    ASSERT_GT(c.block.alt_count, 0);
    for (const std::string& o : c.Alts()) EXPECT_FALSE(StartsWith(o, "l'")) << o;
    const int after_suffix = c.Verify("dit-il");
    EXPECT_TRUE(after_suffix == 10 || after_suffix == 4) << after_suffix;
    const int v = c.Verify("etc.");
    EXPECT_TRUE(v == 10 || v == 4) << v;
}

}  // namespace
