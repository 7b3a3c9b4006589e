// Quotes, brackets and doubled punctuation around a word, English
// ordinals, and the retries of the verify driver, by tables of cases: the
// balance check on the word and the text around it, the doubled marks
// before and after it, and each branch of the driver over a small lexicon.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "spell_fixture.h"

namespace {

using spt::Checker;

struct SpellPunct : ::testing::Test {
    Checker c{spt::LexiconDir(), "ienm9522.dat", 16, 0x80};
    void Place(const std::string& before, const std::string& word, const std::string& after, int language = 16) {
        c.block.language = (uint8_t)language;
        std::snprintf(c.block.text_before, sizeof c.block.text_before, "%s", before.c_str());
        std::snprintf(c.block.word, sizeof c.block.word, "%s", word.c_str());
        std::snprintf(c.block.text_after, sizeof c.block.text_after, "%s", after.c_str());
        c.block.word_length = (int16_t)word.size();
        c.block.word_flags = 0;
    }
};

TEST_F(SpellPunct, QuotesAndBracketsPairUp) {
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* before;
        const char* word;
        const char* after;
        int language;
        int result;
        const char* cleaned;
        const char* proposed;
    } cases[] = {
        {"", "(word)", "", 16, 0, "word", "(word)"},
        {"", "()", "", 16, 0x20000000, "", "()"},                 // a pair needs a character between
        {"(", "word)", "", 16, 0, "word", "word)"},              // the opener before the word
        {"", "word)", "", 16, 0x20000000, "word", "word)"},
        {"", "wo(rd", ")", 16, 0, "word", "wo(rd"},              // the closer after it
        {"", "wo(rd", "", 16, 0x20000000, "word", "wo(rd"},
        {"", "rock''n", "", 16, 0, "rock'n", "rock'n"},          // a doubled apostrophe counts once
        {"", "'word'", "", 16, 0, "word", "'word'"},             // an even number of apostrophes
        {"", "word''", "", 16, 0, "word", "word''"},             // the last run is never ended
        {"", "((word)", "", 16, 0, "word", "(word)"},            // two openers: the second is dropped
        {"", "\"word", "\"", 16, 0, "word", "\"word"},           // a double quote after the word
        {"\"", "word\"", "", 16, 0, "word", "word\""},
        {"", "\"word", "", 16, 0x20000000, "word", "\"word"},
        {"", "[a]b{c}", "", 16, 0, "abc", "[a]b{c}"},
        {"", "(a]", "", 16, 0x20000000, "a", "(a]"},             // not a pair
        {"", "a,,b", "", 16, 0, "a,b", "a,b"},                   // a doubled mark counts once
        {"", "a...b", "", 16, 0, "a...b", "a...b"},              // a run of three stays
        {"", "\xBBwo\xBBrd", "", 16, 0, "word", "\xBBwo\xBBrd"}, // guillemets: an even number
        {"", "\xBBword", "", 16, 0x20000000, "word", "\xBBword"},
        {"", "\xBBword", "\xBB", 7, 0, "word", "\xBBword"},      // a quote in language 7, paired after
        {"", "\x91word", "\x92", 11, 0, "word", "\x91word"},     // curly quotes in language 11
        {"", "\x84word", "\x94", 10, 0, "word", "\x84word"},     // a low quote closed by a curly one in language 10
        {"", "\x84word", "\x92", 10, 0, "word", "\x84word"},
        {"", "\x84word", "\x93", 10, 0, "word", "\x84word"},     // its own partner
        {"", "\x84word", "\x94", 16, 0x20000000, "word", "\x84word"},   // elsewhere only its partner closes it
        {"", "\x91word", "\x94", 10, 0x20000000, "word", "\x91word"},   // language 10 takes only the low quote so
    };
    for (const Case& k : cases) {
        Place(k.before, k.word, k.after, k.language);
        char cleaned[SPELL_WORD_BUF], proposed[SPELL_WORD_BUF];
        EXPECT_EQ(spell_check_punctuation(cleaned, proposed, &c.block), k.result) << k.before << "|" << k.word << "|" << k.after;
        EXPECT_STREQ(cleaned, k.cleaned) << k.word;
        EXPECT_STREQ(proposed, k.proposed) << k.word;
    }
    c.block.language = 16;
}

TEST_F(SpellPunct, DoubledPunctuationNextToTheWord) {
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* before;
        const char* word;
        const char* after;
        bool flag;
    } cases[] = {
        {"", "word", ",,", true},     {"", "word", "...", false}, {"", "word", "!!!", false},
        {"", "etc.", "..", false},     // the word's own period makes a run of three
        {",,", "word", "", true},     {",,,", "word", "", false}, {",", "word", "", false},
        {"", "word", ",", false},     {"", "word", ",.", false},  {"", "word", ",,.", true},
        {"", "word", "?!", false},    {"", "word", "??", true},   {"", "word", ", ,", false},
        {"", "word", ";;", true},
    };
    for (const Case& k : cases) {
        Place(k.before, k.word, k.after);
        spell_check_doubled_punct(&c.block);
        EXPECT_EQ((c.block.word_flags & 0x40000) != 0, k.flag) << k.before << "|" << k.word << "|" << k.after;
    }
    // Through the checker: the word set-up runs the check.
    c.Verify("word,,");
    EXPECT_TRUE(c.block.word_flags & 0x40000);
    c.Verify("word...");
    EXPECT_FALSE(c.block.word_flags & 0x40000);
}

TEST_F(SpellPunct, OrdinalsAgreeWithTheirNumber) {
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        int verdict;
        const char* first;
    } cases[] = {
        {"1st", 10, ""},    {"2nd", 10, ""},    {"3rd", 10, ""},    {"4th", 10, ""},    {"11th", 10, ""},
        {"12th", 10, ""},   {"13th", 10, ""},   {"21st", 10, ""},   {"22nd", 10, ""},   {"101st", 10, ""},
        {"111th", 10, ""},  {"1th", 2, "1st"},  {"2th", 2, "2nd"},  {"3th", 2, "3rd"},  {"11st", 2, "11th"},
        {"12nd", 2, "12th"}, {"13rd", 2, "13th"}, {"21th", 2, "21st"}, {"22th", 2, "22nd"}, {"1sts", 11, ""},
    };
    for (const Case& k : cases) {
        int v = c.Verify(k.word);
        EXPECT_EQ(v, k.verdict) << k.word;
        if (k.verdict == 2) {
            EXPECT_EQ(c.Alt(0), k.first) << k.word;
        }
    }
}

TEST_F(SpellPunct, ArticleFlagStandsAlone) {
    ASSERT_EQ(c.init_reply, 0);
    c.Verify("start.");
    c.Verify("a");
    // The doubled commas set their flag in the word set-up; the article
    // report replaces it.
    EXPECT_EQ(c.Verify("apple,,"), 10);
    EXPECT_EQ(c.block.word_flags, 0x10000000u);
    EXPECT_EQ(c.block.article_code, 29);
}

TEST_F(SpellPunct, ArticleBeforeANumberGroup) {
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* article;
        const char* word;
        uint16_t code;
    } cases[] = {
        {"a", "8-fold", 29},   {"an", "8-fold", 0},    {"a", "11-year", 29}, {"a", "18-hole", 29},
        {"an", "7-fold", 30},  {"a", "two-year", 0},   {"an", "apple-tree", 0},
        // Three digits or more may be said either way: either article stands.
        {"a", "800-page", 0},  {"an", "800-page", 0},  {"a", "100-page", 0}, {"an", "100-page", 0},
        {"a", "11000-year", 0},
    };
    for (const auto& k : cases) {
        c.Verify("the");
        c.Verify(k.article);
        c.block.article_code = 0;
        EXPECT_EQ(c.Verify(k.word), 10) << k.article << " " << k.word;
        EXPECT_EQ(c.block.article_code, k.code) << k.article << " " << k.word;
    }
}

TEST(SpellCaseVerdict, FrenchStemTakesItsEntrysCapitals) {
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        int verdict;
        const char* first;
    } cases[] = {
        {"l'europe", 2, "l'Europe"},   // the stem in its entry's case, the article as written
        {"l'Europe", 10, nullptr},
        {"l'ami", 10, nullptr},
        {"l'AMI", 10, nullptr},
        {"dit-il", 10, nullptr},
    };
    for (const Case& k : cases) {
        c.Verify("le");
        int v = c.Verify(k.word);
        EXPECT_EQ(v, k.verdict) << k.word;
        if (k.first && v == 2) {
            EXPECT_EQ(c.Alt(0), k.first) << k.word;
        }
    }
}

// Words split into an elided article or an attached pronoun and a stem:
// the stem keeps its entry's capitals, an all-capitals stem takes an
// all-capitals pronoun, and the article follows the word's place in the
// sentence.  The proposal keeps the three parts together.
TEST(SpellAffixCase, FrenchPartsTakeTheirCapitals) {
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* before;   // the previous word ("fin." ends a sentence)
        const char* word;
        int verdict;
        const char* first;    // the proposal when the verdict is 2
    } cases[] = {
        {"le", "L'Europe", 10, nullptr},    // a capital article inside a sentence may stand
        {"le", "l'EUROPE", 10, nullptr},    // a stem in capitals fits a capitalised entry
        {"le", "L'EUROPE", 10, nullptr},
        {"le", "l'europe", 2, "l'Europe"},  // the stem takes its entry's capital
        {"le", "L'europe", 2, "L'Europe"},
        {"fin.", "l'europe", 2, "L'Europe"},   // at a sentence start the article is raised too
        {"fin.", "l'Europe", 2, "L'Europe"},
        {"fin.", "L'Europe", 10, nullptr},
        {"fin.", "l'ami", 2, "L'ami"},
        {"le", "l'AMI", 10, nullptr},
        {"le", "l'aMi", 2, "l'ami"},        // a mixed stem takes its entry's case
        {"le", "dit-il", 10, nullptr},
        {"le", "DIT-IL", 10, nullptr},
        {"le", "DIT-il", 2, "DIT-IL"},      // the pronoun follows an all-capitals stem
        {"le", "dit-IL", 2, "dit-il"},      // and is small after a small stem
        {"le", "Dit-Il", 2, "Dit-il"},
        {"fin.", "Dit-il", 10, nullptr},
        {"fin.", "dit-il", 2, "Dit-il"},     // a sentence starts with a capital
        {"fin.", "DIT-IL", 10, nullptr},
        {"le", "l'\xF7UVRE", 2, "l'\xF7uvre"},  // a stem begun small but with capitals after
    };
    for (const Case& k : cases) {
        c.Verify(k.before);
        int v = c.Verify(k.word);
        EXPECT_EQ(v, k.verdict) << k.before << " " << k.word;
        if (v == 2 && k.first) {
            EXPECT_EQ(c.Alt(0), k.first) << k.before << " " << k.word;
        }
        if (v == 2) {
            EXPECT_TRUE(c.block.word_flags & 0x400) << k.word;
        }
    }
}

// Judged on a stored replacement, the split word's case rule leaves that
// replacement alone in the list, whether its capitals fit or were mended.
TEST(SpellAffixCase, ReplacementIsLeftAloneInTheList) {
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    WordRecord* wr = c.block.context->record;
    struct Case { const char* stored; int verdict; const char* first; } cases[] = {
        {"l'Europe", 10, "l'Europe"}, {"l'europe", 2, "l'Europe"},
    };
    for (const Case& k : cases) {
        c.Verify("le");
        ASSERT_EQ(c.Verify("l'Europe"), 10);
        ASSERT_STREQ(wr->affix.prefix_text, "l'");
        spell_list_reset(wr);
        spell_list_append(k.stored, static_cast<int>(std::strlen(k.stored)), wr, 0);
        spell_list_append("l'Europa", 8, wr, 0);
        c.block.context->ctx_flags |= 4;
        EXPECT_EQ(spell_affix_case(&c.block), k.verdict) << k.stored;
        EXPECT_EQ(wr->alt_count, 1) << k.stored;
        EXPECT_STREQ(wr->alt_text + wr->alt_offsets[0], k.first) << k.stored;
    }
}

TEST(SpellVerifyHelpers, MaskInsertBitAndStrings) {
    SpellMask m{};
    spell_mask_set(&m, 0);
    spell_mask_set(&m, 31);
    spell_mask_set(&m, 63);
    spell_mask_insert_bit(&m, 1, 1);
    EXPECT_TRUE(spell_mask_test(&m, 0));
    EXPECT_TRUE(spell_mask_test(&m, 1));
    EXPECT_FALSE(spell_mask_test(&m, 31));
    EXPECT_TRUE(spell_mask_test(&m, 32));   // 31 moves into the second word
    EXPECT_FALSE(spell_mask_test(&m, 63));  // 63 falls off
    spell_mask_insert_bit(&m, 0, 0);
    EXPECT_FALSE(spell_mask_test(&m, 0));
    EXPECT_TRUE(spell_mask_test(&m, 1) && spell_mask_test(&m, 2) && spell_mask_test(&m, 33));
    char b[SPELL_WORD_BUF] = "abc";
    spell_drop_first_char(b);
    EXPECT_STREQ(b, "bc");
    spell_prepend_period(b);
    EXPECT_STREQ(b, ".bc");
    b[0] = '\0';
    spell_drop_first_char(b);
    EXPECT_STREQ(b, "");
    EXPECT_EQ(spell_char_index('c', "abcd", 4), 3);
    EXPECT_EQ(spell_char_index('d', "abcd", 3), 0);
    EXPECT_EQ(spell_ends_with("house", 5, "use", 3), 1);
    EXPECT_EQ(spell_ends_with("us", 2, "use", 3), 0);
    const char* list[] = {"ab", "cd"};
    EXPECT_EQ(spell_equals_any("cdx", 2, list, 2), 1);
    EXPECT_EQ(spell_equals_any("ce", 2, list, 2), 0);
}

// The driver's retries over a small English lexicon of our own.
struct SpellDriver : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = kvt::ScratchDir("verify") + "/";
        std::string text = "etc.\nUSA\n'tis\nemail\ndon't\nword\napple\nhouse\nand\nor\nnorth\nsouth\nthe\ntest\n"
                           "goin'\nknown\nwell\nMr.\nLondon\n";
        kvt::WriteFile(dir + "words.txt", kvt::Bytes(text.begin(), text.end()));
        ASSERT_TRUE(spt::BuildLexicon(dir + "words.txt", dir + "lex.dat", 16));
    }
};

TEST_F(SpellDriver, EveryRetryOfThePlainLookup) {
    Checker c(dir, "lex.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* text;
        int verdict;
        const char* first;   // the first replacement for verdict 2
    } cases[] = {
        {"word", 10, nullptr},
        {"etc.", 10, nullptr},          // found with its following period
        {"etc", 11, nullptr},           // not without it
        {"Mr.", 10, nullptr},
        {"london.", 2, "London"},       // a replacement kept while the period is tried
        {"London.", 10, nullptr},
        {"'tis", 10, nullptr},          // the apostrophe before joins the word
        {"goin'", 10, nullptr},         // and the one after it
        {"U.S.A.", 2, "USA"},           // a dotted abbreviation
        {"U.S.A", 11, nullptr},         // without the period after it: none
        {"e-mail", 2, "email"},         // the hyphen left out
        {"north-south", 10, nullptr},   // a group of parts, each a word
        {"and/or", 10, nullptr},
        {"3-4", 4, nullptr},            // no letters: no lookup
        {"3-test", 10, nullptr},        // a number as a part
        {"3.-test", 11, nullptr},       // an ordinal's period is not English
        {"north-sooth", 11, nullptr},
        {"North-south", 10, nullptr},   // the first part may take a capital
        {"J.-P.", 10, nullptr},         // initials written as capitals
        {"j.-p.", 11, nullptr},
        {"and-or-and-or-and-or", 10, nullptr},
        {"and-or-and-or-and-or-and", 11, nullptr},   // seven parts are too many
        {"don''t", 2, "don't"},         // a doubled apostrophe inside the word
        {"wo(rd", 11, nullptr},         // an opener that nothing closes
        {"MCM", 10, nullptr},           // Roman numerals
        {"MCMZ", 11, nullptr},
        {"21st", 10, nullptr},
        {"1th", 2, "1st"},
    };
    for (const Case& k : cases) {
        c.Verify("the");   // not at a sentence start
        int v = c.Verify(k.text);
        EXPECT_EQ(v, k.verdict) << k.text;
        if (k.first && v == 2) {
            EXPECT_EQ(c.Alt(0), k.first) << k.text;
        }
    }
    // The apostrophe retry moves the word's span and takes the apostrophe
    // out of the text before it.
    c.Verify("'tis");
    EXPECT_STREQ(c.block.word, "'tis");
    EXPECT_STREQ(c.block.text_before, "");
}

}  // namespace
