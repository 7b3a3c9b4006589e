// Word forms of the first half of the engine that the lexicons and the
// morphology decide: the English article sound the builder writes, the
// Romance apostrophe and leading-mark steps, the Italian suffix kept from
// an earlier try, the Catalan marked lookup and the accented capitals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

namespace {

// A lexicon of the given words (UTF-8) for a language, built here.
struct SmallLexicon {
    std::string dir, name = "lex.dat";
    SmallLexicon(const std::vector<std::string>& words, int language, const std::string& extra = "") {
        dir = kvt::ScratchDir("forms") + "/";
        std::string text;
        for (const auto& w : words) text += w + "\n";
        kvt::WriteFile(dir + "words.txt", kvt::Bytes(text.begin(), text.end()));
        EXPECT_TRUE(spt::BuildLexicon(dir + "words.txt", dir + name, language, extra));
    }
};

// UTF-8 Latin-1 letters to the engine's set (the same codes for these).
std::string E(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = (unsigned char)utf8[i];
        if (c == 0xC3 && i + 1 < utf8.size()) out += (char)(0x40 + (unsigned char)utf8[++i]);
        else out += (char)c;
    }
    return out;
}

}  // namespace

TEST(SpellForms, SpanishAccentMovesToTheStressedVowel) {
    SmallLexicon lex({"diga", "come"}, 8);
    Checker c(lex.dir, lex.name, 8, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    AffixRecord& a = c.block.context->record->affix;
    struct Case {
        const char* word;     // as written, with the pronoun
        const char* suffix;
        const char* stem;     // the stem the rule had (not rebuilt)
        int class_low, drop_last, add_s, rebuild;
        int verdict;
        const char* form;
        uint32_t flags;
    } cases[] = {
        {"digamelo", "melo", "", 3, 0, 0, 1, 2, "dígamelo", 4},
        {"digámelo", "melo", "", 3, 0, 0, 1, 2, "dígamelo", 4},    // the wrong acute goes
        {"dígamelo", "melo", "", 3, 0, 0, 1, 10, "", 0},           // right already
        {"comeslo", "lo", "comes", 4, 1, 0, 0, 2, "cómelo", 0x1004},
        {"cómeslo", "lo", "cómes", 4, 1, 0, 0, 2, "cómelo", 0x1000},
        {"cómeslo", "lo", "cómes", 4, 1, 1, 0, 10, "cómelo", 0},   // the s was added: accepted
    };
    for (const auto& k : cases) {
        std::snprintf(c.block.word, sizeof c.block.word, "%s", E(k.word).c_str());
        c.block.word_length = (int16_t)std::strlen(c.block.word);
        c.block.word_flags = 0;
        spell_list_reset(c.block.context->record);
        std::snprintf(a.suffix_text, sizeof a.suffix_text, "%s", k.suffix);
        a.class_low = (uint8_t)k.class_low;
        SpellCliticScratch f{(uint8_t)k.drop_last, (uint8_t)k.add_s, (uint8_t)k.rebuild};
        EXPECT_EQ(spell_move_enclitic_accent(E(k.stem).c_str(), &f, c.block.word, &c.block), k.verdict) << k.word;
        WordRecord* wr = c.block.context->record;
        EXPECT_EQ(wr->alt_count ? std::string(wr->alt_text + wr->alt_offsets[0]) : std::string(), E(k.form))
            << k.word;
        EXPECT_EQ(c.block.word_flags, k.flags) << k.word;
    }
}

TEST(SpellForms, FrenchApostropheAfterAndMarkBefore) {
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        const char* before;
        const char* after;
        int apostrophe_follows, hyphen_precedes;
        int verdict;
        uint32_t flags;       // word flags that must be set
        const char* word_out;
        const char* before_out;
        const char* after_out;
    } cases[] = {
        {"l'", "", "", 1, 0, 3, 0x10, "l'", "", ""},                  // an elided article alone
        {"maison'", "", " et", 1, 0, 10, 0, "maison", "", "' et"},    // a closing quote
        {"t-il", "a -", "", 0, 1, 3, 0x10, "-t-il", "a ", ""},         // a pronoun apart from its verb
        {"maison", "-", "", 0, 1, 10, 0, "maison", "-", ""},           // a hyphen that is no pronoun
    };
    for (const auto& k : cases) {
        std::snprintf(c.block.word, sizeof c.block.word, "%s", k.word);
        c.block.word_length = (int16_t)std::strlen(k.word);
        std::snprintf(c.block.text_before, sizeof c.block.text_before, "%s", k.before);
        std::snprintf(c.block.text_after, sizeof c.block.text_after, "%s", k.after);
        c.block.apostrophe_follows = (uint8_t)k.apostrophe_follows;
        c.block.hyphen_precedes = (uint8_t)k.hyphen_precedes;
        c.block.apostrophe_precedes = 0;
        c.block.period_follows = 0;
        c.block.word_flags = 0;
        c.block.hyphen_mask = SpellMask{};
        WordRecord* wr = c.block.context->record;
        wr->rec_flags = std::strchr(k.word, '\'') ? 0x400 : 0;
        wr->word_case = 0;
        spell_mask_clear(&wr->word_case_mask);
        spell_list_reset(wr);
        EXPECT_EQ(spell_morph_check(&c.block), k.verdict) << k.word;
        EXPECT_EQ(c.block.word_flags & k.flags, k.flags) << k.word;
        EXPECT_STREQ(c.block.word, k.word_out) << k.word;
        EXPECT_STREQ(c.block.text_before, k.before_out) << k.word;
        EXPECT_STREQ(c.block.text_after, k.after_out) << k.word;
    }
}

TEST(SpellForms, CatalanMarkerBetweenTwoLs) {
    SmallLexicon lex({"col·lecció", "paral·lel", "casa"}, 3);
    Checker c(lex.dir, lex.name, 3, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        int marker_after;   // position of the letter the marker followed, -1 none
        int verdict;
    } cases[] = {
        {"collecció", 2, 10}, {"parallel", 4, 10}, {"collecció", -1, 11},
        {"collecció", 1, 11},  // the marker is not between the two l's
        {"casa", 1, 10},       // a marker elsewhere leaves the plain lookup
    };
    for (const auto& k : cases) {
        WordRecord* wr = c.block.context->record;
        spell_mask_clear(&wr->marker_bits);
        spell_mask_clear(&wr->aux_mask);
        if (k.marker_after >= 0) spell_mask_set(&wr->marker_bits, k.marker_after);
        c.block.list_flags = 0;
        const std::string w = E(k.word);
        EXPECT_EQ(spell_catalan_lookup(w.c_str(), (int)w.size(), &c.block), k.verdict) << k.word;
        if (k.verdict == 10 && k.marker_after >= 0 && std::string(k.word) != "casa") {
            EXPECT_TRUE(c.block.list_flags & 2) << k.word;
            EXPECT_TRUE(spell_mask_test(&wr->aux_mask, k.marker_after)) << k.word;
        }
    }
}

TEST(SpellForms, AccentsMissingOnCapitals) {
    SmallLexicon lex({"école", "élève", "été", "ami", "garçon"}, 5);
    Checker c(lex.dir, lex.name, 5, 0xC0);
    ASSERT_EQ(c.init_reply, 0);
    c.block.variant = 0x40;
    struct Case {
        const char* word;   // lowered
        int word_case;
        int capitals;       // leading capitals (all for case 2)
        int verdict;
        const char* first;  // the first form in the list
    } cases[] = {
        {"ecole", 2, 5, 10, "ECOLE"},   {"ecole", 1, 1, 10, "Ecole"},   {"eleve", 2, 5, 10, "ELEVE"},
        {"ete", 2, 3, 10, "ETE"},       {"ete", 1, 1, 11, ""},          {"garcon", 2, 6, 10, "GAR\xC7ON"},
        {"ami", 2, 3, 11, ""},          {"ecole", 0, 0, 11, ""},
    };
    for (const auto& k : cases) {
        WordRecord* wr = c.block.context->record;
        wr->word_case = (uint8_t)k.word_case;
        spell_mask_clear(&wr->word_case_mask);
        for (int i = 0; i < k.capitals; ++i) spell_mask_set(&wr->word_case_mask, i);
        wr->affix.prefix_text[0] = '\0';
        const int verdict = spell_accent_capitals(k.word, (int)std::strlen(k.word), &c.block);
        EXPECT_EQ(verdict, k.verdict) << k.word << " " << k.word_case;
        if (verdict == 10) {
            EXPECT_EQ(c.Alt(0), k.first) << k.word;
            EXPECT_TRUE(wr->rec_flags & 2);
        }
    }
    // Spanish in its capitals-without-accents variant refuses a word that
    // has an acute already, noting a capital one.
    SmallLexicon es({"cómo", "acción"}, 8);
    Checker s(es.dir, es.name, 8, 0x80);
    ASSERT_EQ(s.init_reply, 0);
    s.block.variant = 64;
    WordRecord* wr = s.block.context->record;
    wr->word_case = 2;
    spell_mask_clear(&wr->word_case_mask);
    for (int i = 0; i < 4; ++i) spell_mask_set(&wr->word_case_mask, i);
    s.block.word_flags = 0;
    EXPECT_EQ(spell_accent_capitals(E("cómo").c_str(), 4, &s.block), 11);
    EXPECT_TRUE(s.block.word_flags & 0x1000000);
    for (int i = 0; i < 6; ++i) spell_mask_set(&wr->word_case_mask, i);
    s.block.word_flags = 0;
    EXPECT_EQ(spell_accent_capitals("accion", 6, &s.block), 10);
    EXPECT_EQ(s.Alt(0), "ACCION");
}

namespace {

// An affix table (the short-word hash) holding the given affixes, placed
// as the builder places them.
std::vector<unsigned char> AffixTable(const std::vector<std::pair<std::string, uint16_t>>& affixes) {
    std::vector<unsigned char> t(4 * 64, 0);
    const unsigned slots = 64;
    for (const auto& [text, cls] : affixes) {
        uint16_t v, sh;
        spell_word_hash(text.data(), 0, (int)text.size() - 1, &v, &sh);
        unsigned s = sh & (slots - 1), k = v & 7u, step = 3 - k;
        for (int j = 0; j < 11; ++j) {
            if (lex_get32(t.data() + 4 * s) == 0) {
                lex_put32(t.data() + 4 * s, ((uint32_t)cls << 16) | v);
                break;
            }
            step += 2 * k;
            s = (s + step) % slots;
        }
    }
    return t;
}

}  // namespace

TEST(SpellForms, ItalianLongerPronounKeptForAShorterOne) {
    SmallLexicon lex({"dam", "damme", "casa"}, 9);
    Checker c(lex.dir, lex.name, 9, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    auto table = AffixTable({{"melo", 0x1}, {"lo", 0x1}});
    WordRecord* wr = c.block.context->record;
    struct Case {
        const char* word;
        int verdict;
        const char* first;    // the list's first string
        const char* suffix;   // the suffix the split leaves
    } cases[] = {
        {"dammelo", 889, "dam", "melo"},   // damme + lo brings back dam + melo
        {"damlo", 889, "", "lo"},          // a short pronoun alone: no analysis
        {"casa", 889, "", ""},             // no pronoun at its end
        {"xlo", 11, "", ""},               // a one-letter stem
    };
    for (const auto& k : cases) {
        wr->affix.short_hash = table.data();
        wr->affix.short_hash_size = (uint16_t)table.size();
        wr->affix.suffix_text[0] = '\0';
        spell_list_reset(wr);
        c.block.word_flags = 0;
        c.block.context->word_end = (int16_t)(std::strlen(k.word) - 1);
        EXPECT_EQ(spell_morph_italian_suffixes(k.word, (int)std::strlen(k.word), &c.block), k.verdict) << k.word;
        EXPECT_EQ(wr->alt_count ? std::string(wr->alt_text + wr->alt_offsets[0]) : "", k.first) << k.word;
        EXPECT_STREQ(wr->affix.suffix_text, k.suffix) << k.word;
        EXPECT_EQ(c.block.context->word_end, (int16_t)(std::strlen(k.word) - 1)) << k.word;
        wr->affix.short_hash = nullptr;
        wr->affix.short_hash_size = 0;
    }
}

TEST(SpellForms, AnagramKeyWalkAgreesWithTheWholeLexicon) {
    // The key table limits the anagram search to the blocks of the keys the
    // letters can make; it finds what a walk over every word finds.
    for (const auto& lex : spt::kLexicons) {
        Checker c(spt::LexiconDir(), lex.file, lex.language, lex.variants);
        ASSERT_EQ(c.init_reply, 0);
        WordRecord* wr = c.block.context->record;
        ASSERT_GT(wr->anagram_groups, 0) << lex.file;
        int keys = spell_key_walk(c.block.context->sections[SEC_ANAGRAM], c.block.context->section_size[SEC_ANAGRAM],
                                  wr, [](void*, const unsigned char*) { return 0; }, nullptr);
        EXPECT_GT(keys, 1000) << lex.file;
        size_t found = 0;
        for (const char* w : {"listen", "stare", "ordinate", "parties", "notes", "seinr", "niche"}) {
            const int min = (int)std::strlen(w) - 1;
            auto list = [&]() {
                std::vector<std::string> out;
                for (int i = 0; i < wr->alt_count; ++i) out.push_back(wr->alt_text + wr->alt_offsets[i]);
                std::sort(out.begin(), out.end());
                return out;
            };
            spell_list_reset(wr);
            int walked = spell_search_lexicon(&c.block, w, 6, min);
            auto all = list();
            found += all.size();
            spell_list_reset(wr);
            int keyed = spell_anagram_keys(&c.block, w, min);
            EXPECT_EQ(keyed, walked) << lex.file << " " << w;
            if (all.size() < 20) {
                EXPECT_EQ(list(), all) << lex.file << " " << w;
            }
        }
        EXPECT_GT(found, 5u) << lex.file;
    }
}


// The Italian lexicons the build makes carry no verb classes, so a joined
// pronoun is never split by a lookup here: the split is set by hand on a
// word the checker has prepared, and the case rule judged alone.  A pronoun
// of the class that is written with a capital (class bit 0x8000) keeps it.
TEST(SpellAffixCase, ItalianJoinedPronounCapitals) {
    SmallLexicon lex({"dimme", "casa"}, 9);
    Checker c(lex.dir, lex.name, 9, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    WordRecord* wr = c.block.context->record;
    struct Case {
        const char* word;
        uint16_t suffix_class;
        int verdict;
        const char* first;
    } cases[] = {
        {"dimmelo", 0x1, 10, nullptr},     {"DIMMELO", 0x1, 10, nullptr},
        {"DIMMElo", 0x1, 2, "DIMMELO"},    {"dimmeLO", 0x1, 2, "dimmelo"},
        {"dimmeLo", 0x1, 2, "dimmelo"},    {"dimmeLo", 0x8001, 10, nullptr},
        {"dimmeLO", 0x8001, 2, "dimmeLo"}, {"Dimmelo", 0x1, 10, nullptr},
        {"dImmelo", 0x1, 2, "dimmelo"},
    };
    for (const Case& k : cases) {
        c.Verify("la");
        c.Verify(k.word);
        spell_list_reset(wr);
        c.block.context->ctx_flags = 0;
        c.block.word_flags = 0;
        wr->entry_count = 1;
        wr->entry_case[0] = SPELL_CASE_LOWER;
        spell_mask_clear(&wr->entry_case_mask[0]);
        wr->affix.prefix_text[0] = '\0';
        std::strcpy(wr->affix.suffix_text, "lo");
        wr->affix.suffix_class = k.suffix_class;
        const int v = spell_affix_case(&c.block);
        EXPECT_EQ(v, k.verdict) << k.word << " " << k.suffix_class;
        if (v == 2 && k.first) {
            EXPECT_EQ(std::string(wr->alt_text + wr->alt_offsets[0]), k.first) << k.word;
        }
    }
}
