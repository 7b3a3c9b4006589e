// The checker command block on the English lexicon: replies, refusals,
// re-initialisation, word preparation and case agreement.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "spell_fixture.h"

namespace {

using spt::Checker;

TEST(SpellChecker, VerdictsOnEnglishWords) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        int reply;
        const char* alt;
    } cases[] = {
        {"hello", 10, ""},     {"Hello", 10, ""},        {"HELLO", 10, ""},    {"helo", 11, ""},
        {"london", 2, "London"}, {"London", 10, ""},     {"colour", 11, ""},   {"color", 10, ""},
        {"don't", 10, ""},     {"\"quoted\"", 10, ""}, {"i", 2, "I"},        {"hELLO", 2, "hello"},
        {"a", 4, ""},          {"42", 4, ""},            {"xyzzyq", 11, ""},   {"software.", 10, ""},
        {"the", 2, "The"},     {"middle", 10, ""},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.Verify(k.word), k.reply) << k.word;
        if (*k.alt) {
            EXPECT_EQ(c.Alt(), k.alt) << k.word;
        }
    }
}

TEST(SpellChecker, BritishVariantWhenAsked) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0xC0);
    ASSERT_EQ(c.init_reply, 0);
    EXPECT_EQ(c.Verify("colour"), 10);
    EXPECT_EQ(c.Verify("color"), 10);
}

TEST(SpellChecker, RefusalsAndLimits) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    EXPECT_EQ(c.Verify(""), 8);
    EXPECT_EQ(c.Verify(std::string(65, 'a')), 8);
    EXPECT_NE(c.Verify(std::string(64, 'a')), 8);
    c.block.command = 77;
    EXPECT_EQ(spell_check_request("word", &c.block), 8);
    // A suggestion request answers 20 with its first batch (more may follow).
    c.block.command = SPELL_CMD_SUGGEST;
    EXPECT_EQ(spell_check_request("helo", &c.block), 20);
    EXPECT_GT(c.block.alt_count, 0);
    c.block.command = SPELL_CMD_MULTIPART;
    EXPECT_EQ(spell_check_request("plain", &c.block), 21);
    // No common variant.
    c.block.variants = 0x20;
    EXPECT_EQ(c.Verify("hello"), 8);
    EXPECT_TRUE(c.block.call_flags & 0x8);
    // "All variants" (16) is served only by a lexicon offering bit 0x10.
    c.block.variants = 16;
    EXPECT_EQ(c.Verify("hello"), 8);
    EXPECT_TRUE(c.block.call_flags & 0x8);
    c.block.variants = 0x80;
    // A variant that may not be selected.
    c.block.variant = 0x40;
    EXPECT_EQ(c.Verify("hello"), 8);
    EXPECT_TRUE(c.block.call_flags & 0x20);
    c.block.variant = 0;
    c.Close();
    EXPECT_EQ(c.Verify("hello"), 8);
    EXPECT_TRUE(c.block.word_flags & 0x800);
}

TEST(SpellChecker, InitOnAnOpenBlockClosesTheOldContext) {
    // Under the leak checker: the first context must not be lost.
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    CheckerContext* first = c.block.context;
    ASSERT_NE(first, nullptr);
    c.block.command = SPELL_CMD_INIT;
    EXPECT_EQ(spell_check_request("", &c.block), 0);
    EXPECT_NE(c.block.context, nullptr);
    EXPECT_EQ(c.Verify("hello"), 10);
    // A failed init leaves the block closed and releases everything.
    std::snprintf(c.block.lexicon_name, sizeof c.block.lexicon_name, "absent.dat");
    c.block.command = SPELL_CMD_INIT;
    EXPECT_EQ(spell_check_request("", &c.block), 8);
    EXPECT_EQ(c.block.context, nullptr);
    EXPECT_FALSE(c.block.open_flags & SPELL_OPEN_IS_OPEN);
}

TEST(SpellChecker, WordPreparationNeighbours) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    c.Verify("word.");
    EXPECT_EQ(c.block.period_follows, 1);
    EXPECT_STREQ(c.block.word, "word");
    EXPECT_STREQ(c.block.text_after, ".");
    c.Verify("(word).");
    EXPECT_EQ(c.block.period_follows, 0);
    // Doubled punctuation: two equal marks, not one.
    c.Verify(",word");
    EXPECT_FALSE(c.block.word_flags & 0x40000);
    EXPECT_STREQ(c.block.text_before, ",");
    c.Verify(",,word");
    EXPECT_TRUE(c.block.word_flags & 0x40000);
    EXPECT_STREQ(c.block.text_before, ",,");
    c.Verify("ex=am=ple");
    EXPECT_STREQ(c.block.word, "example");
    EXPECT_EQ(c.block.context->record->marker_bits.w[0], 0x50000000u);
    c.Verify("well-known");
    EXPECT_EQ(c.block.hyphen_mask.w[0], 0x80000000u >> 4);
    c.Verify("and/or");
    EXPECT_EQ(c.block.slash_mask.w[0], 0x80000000u >> 3);
    EXPECT_EQ(c.Verify("(a)"), 4);
}

// The word set-up: a word with a hyphen on both sides is no word of its
// own (not found, whatever the word); the word the offers are made for
// keeps the period that followed it, so an abbreviation is offered with
// its period.
TEST(SpellChecker, WordSetUpHyphensAndThePeriod) {
    Checker en(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(en.init_reply, 0);
    struct Case {
        const char* text;
        int reply;
    } cases[] = {{"-word-", 11}, {"-house-", 11}, {"word", 10}, {"-word", 10}, {"word-", 10}};
    for (const Case& k : cases) EXPECT_EQ(en.Verify(k.text), k.reply) << k.text;
    // Where the lexicon has no compounds a word after a hyphen may not
    // stand alone (English is judged without this rule, above).
    Checker fr(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(fr.init_reply, 0);
    EXPECT_EQ(fr.Verify("maison"), 10);
    EXPECT_EQ(fr.Verify("-maison"), 3);
    EXPECT_TRUE(fr.block.word_flags & 0x80);
    EXPECT_EQ(fr.Verify("maison-"), 3);   // nor before one, in a language of affixes
    Checker de(spt::LexiconDir(), "igrf9521.dat", 6, 0xC0);
    ASSERT_EQ(de.init_reply, 0);
    for (const char* word : {"bzgk.", "bzgll."}) {
        int reply = 0;
        const std::vector<std::string> offers = de.Suggest(word, &reply);
        EXPECT_EQ(reply, 11) << word;
        EXPECT_NE(std::find(offers.begin(), offers.end(), "bzgl."), offers.end()) << word << ": " << offers.size();
    }
}

// A word whose capitals fit none of its homographs is answered with the
// homograph's capitals; French written with unaccented capitals (variant
// 0x40) gets them without accents.
TEST(SpellChecker, CaseReplacementKeepsToUnaccentedCapitals) {
    Checker fr(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(fr.init_reply, 0);
    struct Case {
        uint32_t variant;
        const char* word;
        const char* offer;
    } cases[] = {{0, "\xE9gypte", "\xC9gypte"}, {0x40, "\xE9gypte", "Egypte"}, {0x40, "\xE9" "dimbourg", "Edimbourg"}};
    for (const Case& k : cases) {
        fr.block.variant = k.variant;
        EXPECT_EQ(fr.Verify(k.word), 2) << k.variant << " " << k.word;
        EXPECT_EQ(fr.Alt(), k.offer) << k.variant << " " << k.word;
    }
}

TEST(SpellChecker, SentenceStartAsksForACapital) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    // No previous word: unknown position, nothing demanded.
    EXPECT_EQ(spell_sentence_position(&c.block), 2);
    EXPECT_EQ(c.Verify("the"), 10);
    EXPECT_EQ(c.Verify("end."), 10);
    EXPECT_EQ(c.Verify("the"), 2);   // after a period: a capital is wanted
    EXPECT_EQ(c.Alt(), "The");
    EXPECT_EQ(c.Verify("The"), 10);
    EXPECT_EQ(c.Verify("middle"), 10);
}

TEST(SpellChecker, CaseFitsTable) {
    SpellMask a{0x80000000u, 0}, b{0xA0000000u, 0}, none{0, 0};
    EXPECT_EQ(spell_case_fits("word", 4, 0, &none, 0, &none), 0);
    EXPECT_EQ(spell_case_fits("Word", 4, 1, &a, 0, &none), 0);
    EXPECT_EQ(spell_case_fits("word", 4, 0, &none, 1, &a), 8);
    EXPECT_EQ(spell_case_fits("WORD", 4, 2, &none, 3, &b), 8);
    EXPECT_EQ(spell_case_fits("WO-RD", 5, 2, &none, 3, &b), 0);
    EXPECT_EQ(spell_case_fits("McDo", 4, 3, &b, 3, &b), 0);
    EXPECT_EQ(spell_case_fits("McDo", 4, 3, &b, 1, &a), 8);
}

}  // namespace
