// Repeated words, the English article, number and initial parts, ordinals,
// ligatures and the Catalan middle dot: verdicts by tables of cases.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "spell_fixture.h"

using spt::Checker;

namespace {

// The class table for language 0, which the tests of the plain text helpers share. Tests that
// depend on a language's letters ask for that language's table themselves.
const uint32_t* Cls() { return spell_class_table(0); }

// Verifies the words in turn and answers the word flags of the last one.
uint32_t FlagsAfter(Checker& c, const std::vector<std::string>& words) {
    // Each call makes its word the previous word for the next one, so the earlier words only
    // prepare the state. The flags returned belong to the last word, and a flag raised in between
    // is not seen.
    for (const auto& w : words) c.Verify(w);
    return c.block.word_flags;
}

}  // namespace

TEST(SpellWords, WordInList) {
    // Only whole words match, so neither "tha" nor "hadd" is found through "that" or "had". Spaces
    // and line ends both part the list, and an empty word is not found in a list that has words.
    struct Case { const char* word; const char* list; int want; } cases[] = {
        {"had", "had that", 1},       {"that", "had that", 1},   {"tha", "had that", 0},
        {"that", "had\r\nthat\n", 1}, {"", "had that", 0},        {"had", "", 0},
        {"hadd", "had", 0},           {"ha", "had", 0},
    };
    for (const auto& k : cases) EXPECT_EQ(spell_word_in_list(k.word, k.list), k.want) << k.word << " in " << k.list;
}

TEST(SpellWords, NumberAndInitialParts) {
    // Some languages allow one period after the digits and others do not: "12." passes for 6 but
    // not for 11 or 16, and a second period fails. Text without digits counts as a number too, so
    // "" passes, and "." passes for 6 because nothing is left once its period is taken off.
    struct Num { int language; const char* text; int want; } nums[] = {
        {16, "1234", 1}, {11, "1234", 1}, {5, "", 1},    {6, "12.", 1},   {7, "12.", 1},  {10, "12.", 1},
        {13, "12.", 1},  {17, "12.", 1},  {0, "12.", 1}, {11, "12.", 0},  {16, "12.", 0}, {6, "12..", 0},
        {6, "1a", 0},    {6, ".", 1},
    };
    for (const auto& k : nums)
        EXPECT_EQ(spell_part_is_number(k.language, k.text, Cls()), k.want) << k.language << " " << k.text;
    struct Ini { const char* text; int want; } inis[] = {
        {"A", 1}, {"A.", 1}, {"a", 0}, {"a.", 0}, {"AB", 0}, {"A..", 0}, {"", 0}, {".", 0}, {"1", 0},
    };
    for (const auto& k : inis) EXPECT_EQ(spell_part_is_initial(k.text, Cls()), k.want) << k.text;
    EXPECT_EQ(spell_all_digits("", Cls()), 1);
    EXPECT_EQ(spell_all_digits("0123456789", Cls()), 1);
    EXPECT_EQ(spell_all_digits("12 3", Cls()), 0);
}

TEST(SpellWords, EnglishOrdinals) {
    // The reply says whether the text has the form of an ordinal, right or wrong, and the
    // correction is filled in only for a wrong ending. The last two digits decide before the last
    // one: "11st" becomes "11th" although 1 takes "st", while "21st" stands.
    struct Case { const char* text; int want; const char* fix; } cases[] = {
        {"1st", 1, ""},     {"2nd", 1, ""},     {"3rd", 1, ""},     {"4th", 1, ""},     {"11th", 1, ""},
        {"12th", 1, ""},    {"13th", 1, ""},    {"21st", 1, ""},    {"111th", 1, ""},   {"112th", 1, ""},
        {"1th", 1, "1st"},  {"2th", 1, "2nd"},  {"11st", 1, "11th"}, {"13rd", 1, "13th"}, {"22th", 1, "22nd"},
        {"1ST", 1, ""},     {"3RD", 1, ""},     {"1", 0, ""},       {"st", 0, ""},      {"1sts", 0, ""},
        {"1xx", 0, ""},     {"1s", 0, ""},
    };
    for (const auto& k : cases) {
        // Filled beforehand to show that the function empties the buffer itself when there is no
        // correction, also when the text is no ordinal at all.
        char out[SPELL_WORD_BUF] = "junk";
        int n = static_cast<int>(std::strlen(k.text));
        EXPECT_EQ(spell_check_ordinal(k.text, out, 0, n - 1, Cls()), k.want) << k.text;
        EXPECT_STREQ(out, k.fix) << k.text;
    }
    // A range inside a longer text.
    char out[SPELL_WORD_BUF];
    // Both ends of the range are included: 4 to 6 covers the '2', 't' and 'h'.
    EXPECT_EQ(spell_check_ordinal("the 2th day", out, 4, 6, Cls()), 1);
    EXPECT_STREQ(out, "2nd");
    // A range past the text's end is no ordinal.
    EXPECT_EQ(spell_check_ordinal("1st", out, 5, 7, Cls()), 0);
    // The range starts inside the text and ends far behind it. Reading stops at the end of the
    // text, so "1st" is still recognised.
    EXPECT_EQ(spell_check_ordinal("x 1st", out, 2, 40, Cls()), 1);
    // A span as long as an int counts is longer than any word.
    EXPECT_EQ(spell_check_ordinal("1st", out, 0, INT_MAX, Cls()), 0);
}

TEST(SpellWords, CatalanMiddleDotAndLigatures) {
    CheckerBlock b{};
    // The dot (B7) becomes a period only with variant 64 and only between two small l's. Variant
    // 65 leaves it, and so does a capital L on either side. In the last row the middle l serves
    // both dots, so both are changed.
    struct Case { uint32_t variant; const char* in; const char* out; } cases[] = {
        {64, "col\xB7lecci", "col.lecci"}, {0, "col\xB7lecci", "col\xB7lecci"}, {65, "col\xB7lecci", "col\xB7lecci"},
        {64, "coL\xB7lecci", "coL\xB7lecci"}, {64, "col\xB7Lecci", "col\xB7Lecci"}, {64, "\xB7l", "\xB7l"},
        {64, "l\xB7l\xB7l", "l.l.l"},
    };
    for (const auto& k : cases) {
        b.variant = k.variant;
        char t[SPELL_WORD_BUF];
        std::strcpy(t, k.in);
        spell_catalan_dot(&b, t);
        EXPECT_STREQ(t, k.out) << k.variant;
    }
    // Both answers are positions counted from 1, with 0 for none: the reply for a ligature
    // character, oe for a pair written as two letters. In "s\xF7ur et soeur" the ligature is
    // character 2 and the pair starts at character 10.
    struct Lig { const char* text; int lig; int oe; } ligs[] = {
        {"soeur", 0, 2}, {"s\xF7ur", 2, 0}, {"\xC6sop", 1, 0}, {"caecum", 0, 2}, {"OEil", 0, 1},
        {"\xE6ther", 1, 0}, {"s\xF7ur et soeur", 2, 10}, {"mer", 0, 0}, {"", 0, 0},
    };
    for (const auto& k : ligs) {
        // Set to -1 so that an expected 0 proves that the function wrote its answer.
        int oe = -1;
        EXPECT_EQ(spell_find_ligatures(k.text, &oe, &b), k.lig) << k.text;
        EXPECT_EQ(oe, k.oe) << k.text;
    }
}

TEST(SpellWords, RepeatedWordEnglish) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    // Case does not matter here, so "the The" is a repeat. A comma after the first word or a quote
    // before the second breaks the pair, and so does a word in between.
    struct Case { std::vector<std::string> words; bool repeated; } cases[] = {
        {{"the", "the"}, true},          {{"the,", "the"}, false},     {{"the", "cat"}, false},
        {{"the", "The"}, true},          {{"the", "the", "the"}, true}, {{"the", "cat", "the"}, false},
        {{"the", "\"the"}, false},       {{"house", "house"}, true},
    };
    for (const auto& k : cases) {
        c.Verify("start.");  // a fresh previous word
        EXPECT_EQ((FlagsAfter(c, k.words) & 0x8000) != 0, k.repeated) << k.words[0] << " " << k.words[1];
    }
    // A word the lexicon's repeat list holds may stand twice.
    CheckerContext* ctx = c.block.context;
    // The context holds this section as a heap block, so the old one is freed and the new one
    // comes from malloc as well; a pointer to the local array would dangle later. The copy takes
    // the terminator along, while the size set below leaves it out: 10 bytes are stored and 9 are
    // counted.
    std::free(ctx->sections[SEC_TEXT]);
    const char list[] = "had\r\nthat";
    ctx->sections[SEC_TEXT] = static_cast<unsigned char*>(std::malloc(sizeof list));
    std::memcpy(ctx->sections[SEC_TEXT], list, sizeof list);
    ctx->section_size[SEC_TEXT] = sizeof list - 1;
    EXPECT_EQ(FlagsAfter(c, {"start.", "that", "that"}) & 0x8000, 0u);
    EXPECT_EQ(FlagsAfter(c, {"start.", "had", "had"}) & 0x8000, 0u);
    EXPECT_NE(FlagsAfter(c, {"start.", "the", "the"}) & 0x8000, 0u);
    EXPECT_STREQ(c.block.last_word, "the");
}

TEST(SpellWords, RepeatedWordGermanNeedsTheSameCase) {
    Checker c(spt::LexiconDir(), "igrf9521.dat", 6, 0xC0);
    ASSERT_EQ(c.init_reply, 0);
    // With the German lexicon "und und" is a repeat but "und Und" is not, unlike the English pair
    // "the The".
    EXPECT_NE(FlagsAfter(c, {"Haus.", "und", "und"}) & 0x8000, 0u);
    EXPECT_EQ(FlagsAfter(c, {"Haus.", "und", "Und"}) & 0x8000, 0u);
}

TEST(SpellWords, ArticleRuleLeavesOnlyItsFlag) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    WordRecord* wr = c.block.context->record;
    // Code 29 stands for "a" before an entry whose b1 is 1, and 30 for "an" before one whose b1 is
    // 0. The match is exact, so "A" and "An" give nothing: the previous word normally arrives here
    // already lowered.
    struct Case { const char* last; uint8_t b1; uint16_t code; } cases[] = {
        {"a", 1, 29}, {"an", 0, 30}, {"a", 0, 0}, {"an", 1, 0}, {"A", 1, 0}, {"An", 0, 0}, {"", 0, 0}, {"the", 1, 0},
    };
    for (const auto& k : cases) {
        std::strcpy(c.block.last_word, k.last);
        wr->entry_count = 1;
        wr->entry_b1[0] = k.b1;
        // Two flags are set beforehand to show both outcomes: a report replaces them with
        // 0x10000000 alone, and without one they stay as 0x8008.
        c.block.word_flags = 0x8 | 0x8000;
        c.block.article_code = 0;
        spell_article_rule(&c.block);
        EXPECT_EQ(c.block.article_code, k.code) << k.last;
        EXPECT_EQ(c.block.word_flags, k.code ? 0x10000000u : 0x8008u) << k.last;
    }
    // With homographs, the one whose case class is the word's decides.
    std::strcpy(c.block.last_word, "a");
    wr->entry_count = 2;
    // The first entry alone would let "a" pass, as its b1 is 0. The second has the word's own case
    // class, 1, so its b1 of 1 decides and code 29 is given.
    wr->entry_case[0] = 0, wr->entry_b1[0] = 0;
    wr->entry_case[1] = 1, wr->entry_b1[1] = 1;
    wr->word_case = 1;
    c.block.word_flags = 0;
    spell_article_rule(&c.block);
    EXPECT_EQ(c.block.article_code, 29);
}

// A replacement in the list that is written without its ligature is
// offered with it: the list's string takes the ligature, in small letters
// with its capitals judged again.  (The entry's ligature mark is set by
// hand: the lexicons the build writes carry none.)
TEST(SpellWords, FrenchLigatureOnTheReplacement) {
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    WordRecord* wr = c.block.context->record;
    struct Case {
        const char* word;
        const char* listed;
        const char* offer;
    } cases[] = {{"oeuvre", "oeuvre", "\xF7uvre"}, {"soeur", "soeur", "s\xF7ur"}, {"coeur", "coeur", "c\xF7ur"}};
    for (const Case& k : cases) {
        // The check runs first, so that the block and the record describe a word that was really
        // looked up. The list, the context flag and the ligature mark are then set by hand, and
        // the verdict step is called alone; in another order the check could overwrite them.
        ASSERT_EQ(c.Verify(k.word), 10) << k.word;
        spell_list_reset(wr);
        spell_list_append(k.listed, static_cast<int>(std::strlen(k.listed)), wr, 1);
        c.block.context->ctx_flags |= 4;
        wr->entry_b1[0] = 0x10;
        c.block.variant = 0;
        EXPECT_EQ(spell_case_verdict(&c.block), 2) << k.word;
        ASSERT_GT(wr->alt_count, 0) << k.word;
        // The replacements lie one after another in a single text buffer, and alt_offsets tells
        // where each one starts.
        EXPECT_STREQ(wr->alt_text + wr->alt_offsets[0], k.offer) << k.word;
    }
}

// With nothing in the list, the word itself takes the other spelling: its
// text and length change together, and it is offered in small letters.
TEST(SpellWords, FrenchLigatureOnTheWord) {
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    WordRecord* wr = c.block.context->record;
    // The literal is split after \xE6 because a hex escape takes in every hex digit that follows,
    // and the 'c' of "cum" would be read as part of the number.
    struct Case { const char* word; const char* offer; } cases[] = {
        {"c\xE6" "cum", "caecum"}, {"soeur", "s\xF7ur"}, {"\xC6ther", "Aether"},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(c.Verify("mer"), 10) << k.word;
        spell_list_reset(wr);
        // Clears the bit that the replacement test above sets, so that the verdict works on the
        // word and not on an entry of the list.
        c.block.context->ctx_flags &= static_cast<uint16_t>(~4u);
        std::strcpy(c.block.word, k.word);
        // The block carries the word's length and case apart from its text. Both are worked out
        // again for the word just written in, or the verdict would use those of "mer".
        c.block.word_length = static_cast<int16_t>(std::strlen(k.word));
        wr->word_case = static_cast<uint8_t>(spell_case_class(k.word, 0, c.block.word_length - 1, &wr->word_case_mask,
                                                              spell_class_table(5)));
        wr->entry_b1[0] = 0x10;
        c.block.variant = 0;
        EXPECT_EQ(spell_case_verdict(&c.block), 2) << k.word;
        EXPECT_STREQ(c.block.word, k.offer) << k.word;
        EXPECT_EQ(c.block.word_length, static_cast<int16_t>(std::strlen(k.offer))) << k.word;
        ASSERT_GT(wr->alt_count, 0) << k.word;
        EXPECT_STREQ(wr->alt_text + wr->alt_offsets[0], k.offer) << k.word;
    }
}

TEST(SpellWords, FrenchLigatureSwap) {
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    WordRecord* wr = c.block.context->record;
    // A variant bit blocks the entry mark of the same value: 0x10 with mark 0x10 and 0x20 with
    // mark 0x20 leave the word alone, but 0x20 with mark 0x10 does not. The last column is the
    // case class after the swap, 0 for small letters, 1 for a first capital and 2 for all
    // capitals, with -1 where nothing is swapped.
    struct Case { uint32_t variant; uint8_t b1; const char* word; int verdict; const char* out; int want_case; } cases[] = {
        {0, 0x10, "c\xE6" "cum", 2, "caecum", 0},   {0, 0x10, "soeur", 2, "s\xF7ur", 0},
        {0, 0x20, "Soeur", 2, "S\xF7ur", 1},        {0, 0x10, "SOEUR", 2, "S\xD7UR", 2},
        {0, 0x10, "\xC6THER", 2, "AETHER", 2},      {0x10, 0x10, "soeur", 10, "soeur", -1},
        {0x20, 0x20, "c\xE6" "cum", 10, "c\xE6" "cum", -1}, {0x20, 0x10, "soeur", 2, "s\xF7ur", 0},
        {0, 0x10, "mer", 10, "mer", -1},
    };
    for (const auto& k : cases) {
        c.block.variant = k.variant;
        wr->entry_b1[0] = k.b1;
        std::memset(wr->affix.prefix_text, 0, sizeof wr->affix.prefix_text);
        std::strcpy(c.block.word, k.word);
        c.block.word_length = static_cast<int16_t>(std::strlen(k.word));
        wr->word_case = static_cast<uint8_t>(spell_case_class(k.word, 0, c.block.word_length - 1, &wr->word_case_mask,
                                                              spell_class_table(5)));
        c.block.word_flags = 0x8;
        // The 10 passed in is the verdict so far. It comes back unchanged when there is nothing to
        // swap, and a swap turns it into 2.
        EXPECT_EQ(spell_ligature_swap(c.block.word, &c.block, 10), k.verdict) << k.word;
        EXPECT_STREQ(c.block.word, k.out) << k.word;
        if (k.want_case < 0) continue;
        // The swap adds 0x1000000 to the flags and keeps the 0x8 set before, where the article
        // rule would replace them.
        EXPECT_EQ(c.block.word_flags, 0x1000008u) << k.word;
        EXPECT_EQ(c.block.word_length, static_cast<int16_t>(std::strlen(k.out))) << k.word;
        EXPECT_EQ(wr->word_case, k.want_case) << k.word;
    }
}

TEST(SpellWords, ArticleBeforeEnglishWords) {
    // The shipped English lexicon carries no article-sound bit yet, so
    // every word there takes "a": "an dog" is flagged, "a dog" is not.  The
    // previous word is kept lowered, so "An" opening a sentence counts too.
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    c.block.verify_option = 1;  // a leading marker makes the set-up note word flag 0x8; the article report replaces it
    // A comma after the article does not stop this rule, although it does stop the one for
    // repeated words. In every row the word itself is still accepted with 10; the wrong article is
    // reported through the code and the flags alone.
    struct Case { const char* article; const char* word; uint16_t code; uint32_t flags; } cases[] = {
        {"an", "=dog", 30, 0x10000000}, {"a", "=dog", 0, 0x8}, {"the", "=dog", 0, 0x8},
        {"an", "dog", 30, 0x10000000},  {"An", "dog", 30, 0x10000000}, {"an,", "dog", 30, 0x10000000},
    };
    for (const auto& k : cases) {
        c.Verify("start.");
        c.Verify(k.article);
        EXPECT_EQ(c.Verify(k.word), 10) << k.article << " " << k.word;
        EXPECT_EQ(c.block.article_code, k.code) << k.article << " " << k.word;
        EXPECT_EQ(c.block.word_flags, k.flags) << k.article << " " << k.word;
    }
}

namespace {

// Runs the word-part check on a word as written; the reply and the list.
int Parts(Checker& c, int command, const std::string& written, std::vector<std::string>* list) {
    // The check gets the word in small letters, and its capitals separately as a mask taken from
    // the written form. That is how "Well-Known" can come back with its capitals. The command goes
    // into both the block and the record's mode, so the two agree.
    WordRecord* wr = c.block.context->record;
    c.block.command = command;
    wr->mode = static_cast<int16_t>(command);
    std::string low = spt::Lower(written);
    SpellMask m{};
    spell_case_class(written.c_str(), 0, static_cast<int>(written.size()) - 1, &m, spell_class_table(16));
    wr->word_case_mask = m;
    int r = spell_check_word_parts(low.c_str(), &c.block);
    list->clear();
    for (int i = 0; i < c.block.alt_count; ++i) list->push_back(c.Alt(i));
    return r;
}

}  // namespace

TEST(SpellWords, WordParts) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    // The expected text is the last one in the list. Reply 11 leaves the earlier list alone, so
    // "keep" is still there, while 21 with an empty text means that the list was cleared and
    // nothing put in. The row with eight digits ends after the seventh part and its hyphen.
    struct Case { int command; const char* word; int reply; const char* first; } cases[] = {
        {104, "well-known", 21, "well-known"},    {104, "input/output", 21, "input/output"},
        {104, "Well-Known", 21, "Well-Known"},    {104, "12-well", 21, "12-well"},
        {104, "A-well", 21, "A-well"},            {104, "A.-well", 21, "A.-well"},
        {104, "-well", 21, "-well"},              {104, "well--known", 21, "well--known"},
        {104, "well-", 21, "well-"},              {104, "--well", 11, "keep"},
        {104, "well---known", 11, "keep"},        {104, "xqzt-well", 21, ""},
        {104, "12.-well", 21, ""},                {104, "xqzt-qqzv", 21, "keep"},
        {104, "1-2-3-4-5-6-7-8", 21, "1-2-3-4-5-6-7-"},
        {102, "well known", 21, "well known"},    {102, "xqzt known", 11, "keep"},
        {102, "well--known", 11, "keep"},
    };
    for (const auto& k : cases) {
        // A list from before the check.
        spell_list_reset(c.block.context->record);
        c.block.alt_count = 0;
        // Planted so that a list left alone, a cleared one and a replaced one can be told apart.
        // The count is held in the block as well as in the record, and both have to match before
        // the check runs.
        spell_list_append("keep", 4, c.block.context->record, 0);
        c.block.alt_count = c.block.context->record->alt_count;
        std::vector<std::string> list;
        EXPECT_EQ(Parts(c, k.command, k.word, &list), k.reply) << k.word;
        EXPECT_EQ(list.empty() ? std::string() : list.back(), k.first) << k.word;
    }
}

TEST(SpellWords, MultipartCommand) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    struct Case { const char* word; const char* first; } cases[] = {
        {"well-known", "well-known"}, {"Well-Known", "Well-Known"}, {"input/output", "input/output"},
        {"xqzt-well", ""}, {"house", ""},
    };
    for (const auto& k : cases) {
        c.block.command = SPELL_CMD_MULTIPART;
        // The reply is 21 whether or not the parts are known, so the list carries the result: it
        // is empty when a part is unknown and also for "house", which has just one part.
        EXPECT_EQ(spell_check_request(k.word, &c.block), 21) << k.word;
        EXPECT_EQ(c.Alt(0), k.first) << k.word;
    }
}

TEST(SpellWords, SingleLettersAndTheEnglishI) {
    // A single letter needs no lookup (4), alone, before a period, in
    // brackets or quotes; before an apostrophe it is looked up (French l').
    // The English "i" alone is settled with "I" as its one replacement (2).
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* text;
        int reply;
        const char* alt;
    } cases[] = {{"x", 4, ""}, {"x.", 4, ""}, {"(x)", 4, ""}, {"\"x\"", 4, ""}, {"i", 2, "I"}, {"i.", 4, ""}};
    for (const Case& k : cases) {
        // Resets the count so that the "I" offered for "i" cannot show up as the replacement of
        // the next row, "i.", which must have none.
        c.block.alt_count = 0;
        EXPECT_EQ(c.Verify(k.text), k.reply) << k.text;
        EXPECT_EQ(c.Alt(), k.alt) << k.text;
    }
    Checker fr(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(fr.init_reply, 0);
    EXPECT_EQ(fr.Verify("x"), 4);
    EXPECT_NE(fr.Verify("l'"), 4);
}
