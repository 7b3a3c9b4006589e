// Word forms and character classes, ending classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "spell/spell_chars.h"
#include "spell/spell_engine.h"

namespace {

// Calls the low-level spelling helpers directly on short literal words, without opening a lexicon.
// The character flags come from one class table, the one for language 16, which this function
// returns and which is indexed by byte value. Case and marker tests hold one bit per character in
// a mask whose top bit is character 0. The ending tests pass zeroed records, and a state with its
// own copy of the table, and read the codes back from them. No test depends on another having run.
const uint32_t* cls() { return spell_class_table(16); }

TEST(SpellChars, TableSelectionByLanguage) {
    for (int l : {0, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19}) EXPECT_NE(spell_class_table(l), nullptr) << l;
    // A language without a table gives null rather than a fallback, also for out-of-range numbers
    // such as 255 and -1, so a caller has to test the pointer before indexing it.
    for (int l : {1, 2, 4, 15, 18, 20, 255, -1}) EXPECT_EQ(spell_class_table(l), nullptr) << l;
}

TEST(SpellChars, RomanNumeralClassHoldsXNotW) {
    const uint32_t* c = cls();
    // The cast matters where char is signed: a byte such as 0xDF would otherwise become a negative
    // index.
    for (char ch : std::string("CDILMVXcdilmvx")) EXPECT_TRUE(c[(unsigned char)ch] & SPC_ROMAN) << ch;
    for (char ch : std::string("WwAaBbZz")) EXPECT_FALSE(c[(unsigned char)ch] & SPC_ROMAN) << ch;
    // W and w stay letters of their case.
    EXPECT_TRUE(c['W'] & SPC_UPPER);
    EXPECT_TRUE(c['w'] & SPC_LOWER);
    EXPECT_TRUE(c['X'] & SPC_UPPER);
    EXPECT_EQ(c['h'], 0xA0000000u);
    EXPECT_EQ(c['i'], 0x30081880u);
    EXPECT_EQ(c[0xDF], 0x00000040u);
    EXPECT_EQ(c['.'], 0x01A00610u);
}

TEST(SpellChars, CaseClassTable) {
    struct Case {
        const char* word;
        int cls;
        uint32_t mask0;
    } cases[] = {
        {"Paris", 1, 0x80000000u}, {"PARIS", 2, 0xF8000000u}, {"McDonald", 3, 0xA0000000u},
        {"paris", 0, 0}, {"'Paris'", 1, 0x40000000u}, {"\xDF", 0, 0}, {"1999", 0, 0},
    };
    for (const Case& c : cases) {
        SpellMask m;
        int n = (int)std::strlen(c.word);
        // The range ends at the last character, hence n - 1. m starts unset, so the call has to
        // fill it even for class 0. McDonald has capitals at 0 and 2: 0x80000000 | 0x20000000 =
        // 0xA0000000.
        EXPECT_EQ(spell_case_class(c.word, 0, n - 1, &m, cls()), c.cls) << c.word;
        EXPECT_EQ(m.w[0], c.mask0) << c.word;
    }
}

TEST(SpellChars, ApplyCase) {
    char a[] = "strasse";
    SpellMask none{};
    spell_apply_case(a, 7, 2, &none, 0, cls());
    EXPECT_STREQ(a, "STRASSE");
    char b[] = "-abc";
    // Class 1 capitalises the first letter, not the first character, so the hyphen is passed over.
    spell_apply_case(b, 4, 1, &none, 0, cls());
    EXPECT_STREQ(b, "-Abc");
    char c[] = "mcdonald";
    SpellMask m{};
    spell_mask_set(&m, 0);
    spell_mask_set(&m, 2);
    spell_apply_case(c, 8, 3, &m, 0, cls());
    EXPECT_STREQ(c, "McDonald");
    char d[] = "paris";   // the floor raises the class
    spell_apply_case(d, 5, 0, &none, 1, cls());
    EXPECT_STREQ(d, "Paris");
}

TEST(SpellChars, MarkersStripAndInsert) {
    char w[SPELL_WORD_BUF] = "ex=am=ple";
    SpellMask m;
    EXPECT_EQ(spell_strip_markers(w, &m, '='), 7);
    EXPECT_STREQ(w, "example");
    // Each bit names the letter a marker followed, counted in the stripped word: x is 1 and m is
    // 3, so 0x40000000 | 0x10000000.
    EXPECT_EQ(m.w[0], 0x50000000u);
    EXPECT_EQ(m.w[1], 0u);
    EXPECT_EQ(spell_insert_markers(w, &m, '='), 9);
    EXPECT_STREQ(w, "ex=am=ple");
}

TEST(SpellChars, InsertMarkersNeverPassesTheBuffer) {
    // 64 characters with a marker after every one: cut at 64, not 128.
    char w[SPELL_WORD_BUF + 8];
    std::memset(w, 'a', 64);
    w[64] = '\0';
    // Index 64 holds the terminator of a full word, so the guard covers 65 to 72.
    std::memset(w + 65, 0x5A, 8);   // guard bytes after the buffer
    SpellMask all{0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_EQ(spell_insert_markers(w, &all, '='), SPELL_MAX_WORD);
    EXPECT_EQ(std::strlen(w), 64u);
    for (int i = 65; i < 73; ++i) EXPECT_EQ((unsigned char)w[i], 0x5A);
}

TEST(SpellChars, TrimWord) {
    struct Case {
        const char* text;
        int result;
        int first, last;
        uint16_t flags;
    } cases[] = {
        {"word.", 0, 0, 3, SPELL_TRIM_PERIOD_AFTER},
        {"(word).", 0, 1, 4, 0},
        {",word", 0, 1, 4, SPELL_TRIM_PUNCT},
        {"#word", 0, 0, 4, 0},
        {"a", 8, 0, 0, 0},
    };
    // In "(word)." the period follows the bracket and not the word, so no period flag is set. A
    // single letter gives 8, and its positions are not compared.
    for (const Case& c : cases) {
        int first = -1, last = -1;
        uint16_t flags = 0;
        EXPECT_EQ(spell_trim_word(c.text, &first, &last, &flags, cls()), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(first, c.first) << c.text;
            EXPECT_EQ(last, c.last) << c.text;
            EXPECT_EQ(flags, c.flags) << c.text;
        }
    }
}

TEST(SpellChars, WordHashAndMatches) {
    uint16_t step, index;
    spell_word_hash("q", 0, 0, &step, &index);
    EXPECT_EQ(step, 'q');
    EXPECT_EQ(index, 'q');
    spell_word_hash("hello", 0, 4, &step, &index);
    EXPECT_LT(step, 32749);
    EXPECT_LT(index, 0x8000);
    // Zero means a match, as with strcmp. Both matchers skip the marker in the second word; only
    // the folded one ignores case.
    EXPECT_EQ(spell_match_folded("paris", "Pa=ris", '=', cls()), 0);
    EXPECT_NE(spell_match_folded("pariss", "Paris", '=', cls()), 0);
    EXPECT_EQ(spell_match_exact("paris", "pa=ris", '='), 0);
    EXPECT_NE(spell_match_exact("paris", "Paris", '='), 0);
}

TEST(SpellChars, DecimalTextAndWorkBuffers) {
    char buf[8];
    EXPECT_EQ(spell_uint_to_text(300, buf), 3);
    EXPECT_STREQ(buf, "300");
    EXPECT_EQ(spell_uint_to_text(0, buf), 1);
    EXPECT_EQ(spell_parse_u16("12x"), 12);
    // 300 - 256 = 44.
    EXPECT_EQ(spell_parse_u8("300"), 44);   // low bits kept
    SpellWorkBuffers* w = nullptr;
    ASSERT_EQ(spell_work_buffers(&w, 65, 1), 1);
    // The buffers do not lie in index order within the block: buf[3] starts at 65 and buf[1] at
    // 390.
    EXPECT_EQ(w->buf[1], w->block + 6 * 65);
    EXPECT_EQ(w->buf[3], w->block + 65);
    EXPECT_EQ(spell_work_buffers(&w, 65, 0), 1);
    EXPECT_EQ(w, nullptr);
    // The release before this one set the pointer to null, so a second release finds nothing and
    // answers 0.
    EXPECT_EQ(spell_work_buffers(&w, 65, 0), 0);
}

TEST(SpellEnding, EnglishArticleCodes) {
    struct Case {
        const char* word;
        int case_class;
        char code;
    } cases[] = {{"honest", 0, '0'}, {"apple", 0, '1'}, {"union", 0, '2'}, {"euro", 0, '0'},
                 {"FBI", 2, '2'},    {"BBC", 2, '0'},   {"OECD", 2, '1'}};
    for (const Case& c : cases) {
        // Both digits are preset to '0', so '0' is also the result when the coder leaves the first
        // one alone.
        char code[3] = {'0', '0', 0};
        spell_code_article(c.word, c.case_class, cls(), code);
        EXPECT_EQ(code[0], c.code) << c.word;
    }
}

TEST(SpellEnding, ClassifyFrenchAndGerman) {
    LexiconState st{};
    // The classifier takes no table argument and gets it through the state. The table stays the
    // same while the language goes from 5 to 6.
    std::memcpy(st.class_table, cls(), sizeof st.class_table);
    WordRecord wr{};
    st.language = 5;
    spell_classify_ending("maison", 6, &st, &wr);
    EXPECT_EQ(wr.affix.affix_class, 0x58);
    st.language = 6;
    WordRecord g{};
    // German results go into the entry arrays, so the record must announce an entry first.
    g.entry_count = 1;
    g.entry_case[0] = 1;
    spell_classify_ending("Kaffee", 6, &st, &g);
    EXPECT_TRUE(g.entry_flags[0] & 0x8);
    EXPECT_EQ(g.entry_packed[0], 2);
    WordRecord h{};
    h.entry_count = 1;
    spell_classify_ending("schnell", 7, &st, &h);
    EXPECT_EQ(h.entry_packed[0], 1);
    EXPECT_FALSE(h.entry_flags[0] & 0x8);
}

TEST(SpellEnding, SpanishSyllable) {
    EXPECT_EQ(spell_code_syllable("casa", 4, cls()), 3);
    char code[3] = {'0', '0', 0};
    spell_code_stress("hablar", 6, cls(), code);
    // The stress code goes into the second digit; the article code uses the first.
    EXPECT_EQ(code[1], '2');
}

}  // namespace
