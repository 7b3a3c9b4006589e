// Word forms of the first half of the engine that the lexicons and the
// morphology decide: the English article sound the builder writes, the
// Romance apostrophe and leading-mark steps, the Italian suffix kept from
// an earlier try, the Catalan marked lookup and the accented capitals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "spell_fixture.h"

using spt::Checker;

TEST(SpellForms, EnglishLexiconKnowsWhichWordsTakeAn) {
    // The builder marks words that begin with a vowel sound (article bit 1),
    // and words where either article may stand (bit 2).
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    struct Case { const char* article; const char* word; uint16_t code; } cases[] = {
        {"an", "apple", 0},  {"a", "apple", 29},  {"an", "elephant", 0}, {"a", "idea", 29},
        {"an", "hour", 0},   {"a", "hour", 29},   {"an", "honest", 0},   {"a", "house", 0},
        {"an", "house", 30}, {"a", "union", 0},   {"an", "umbrella", 0}, {"a", "euro", 0},
        {"an", "euro", 30},  {"a", "one", 0},     {"an", "one", 30},     {"an", "orange", 0},
    };
    for (const auto& k : cases) {
        c.Verify("start.");
        c.Verify(k.article);
        c.block.article_code = 0;
        EXPECT_EQ(c.Verify(k.word), 10) << k.article << " " << k.word;
        EXPECT_EQ(c.block.article_code, k.code) << k.article << " " << k.word;
    }
}
