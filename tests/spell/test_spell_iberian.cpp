// Spanish and Portuguese verbs with attached pronouns: the rules run
// against small lexicons built here (UTF-8 word lists through the builder),
// with the affix split's fields set as the morphology leaves them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "spell_fixture.h"
#include "spell/spell_engine.h"
#include "spell/spell_file.h"
#include "spell/spell_lexfile.h"

namespace {

using spt::Checker;

// A lexicon of the given words (UTF-8) for a language.
struct Lexicon {
    std::string dir, name = "lex.dat";
    Lexicon(const std::vector<std::string>& words, int language) {
        dir = kvt::ScratchDir("iber") + "/";
        std::string text;
        for (const auto& w : words) text += w + "\n";
        kvt::WriteFile(dir + "words.txt", kvt::Bytes(text.begin(), text.end()));
        EXPECT_TRUE(spt::BuildLexicon(dir + "words.txt", dir + name, language));
    }
};

// UTF-8 to the engine's character set (the accented vowels used here are
// the same codes in both sets).
std::string E(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = (unsigned char)utf8[i];
        if (c == 0xC3 && i + 1 < utf8.size()) out += (char)(0x40 + (unsigned char)utf8[++i]);
        else out += (char)c;
    }
    return out;
}

struct Rule {
    Checker c;
    Rule(const Lexicon& lex, int language) : c(lex.dir, lex.name, language, 0x80) {}
    AffixRecord& Affix() { return c.block.context->record->affix; }
    void Split(const std::string& word, const std::string& suffix, int suffix_class, int form_mask_b) {
        std::snprintf(c.block.word, sizeof c.block.word, "%s", E(word).c_str());
        c.block.word_length = (int16_t)std::strlen(c.block.word);
        c.block.word_flags = 0;
        c.block.context->ctx_flags = 0;
        spell_list_reset(c.block.context->record);
        c.block.alt_count = 0;
        AffixRecord& a = Affix();
        std::snprintf(a.suffix_text, sizeof a.suffix_text, "%s", suffix.c_str());
        a.suffix_class = (uint16_t)suffix_class;
        a.form_mask_b = (uint16_t)form_mask_b;
    }
    std::string First() { return c.block.context->record->alt_count ? c.Alt(0) : std::string(); }
};

TEST(SpellIberian, PortugueseStemMissing) {
    Lexicon lex({"amar", "fazer", "querer", "vender", "partir", "fiz", "traz", "dizer"}, 12);
    Rule r(lex, 12);
    ASSERT_EQ(r.c.init_reply, 0);
    struct Case {
        const char* stem;
        const char* suffix;
        int suffix_class;
        int verdict;
        const char* form;   // the first replacement, in UTF-8
        uint32_t flags;     // word flags that must be set
    } cases[] = {
        {"amá", "-lo", 4, 10, "", 0},          // amás no, amar yes
        {"vendê", "-lo", 4, 10, "", 0},        // vender
        {"parti", "-lo", 4, 10, "", 0},        // partir
        {"xyzá", "-lo", 4, 11, "", 0},         // nothing behind it
        {"amá", "-lo", 4 | 0x08, 11, "", 0},   // no stem repair for this suffix
        {"amá", "-lo", 32, 10, "", 0},         // infinitive rule for -lo
        {"fazer", "-no", 32, 11, "", 0},       // not an r-stem form the rules take
        {"fiz", "-lo", 32, 11, "", 0},
    };
    for (const Case& k : cases) {
        r.Split(std::string(k.stem) + k.suffix, k.suffix, k.suffix_class, 0);
        EXPECT_EQ(spell_pt_stem_missing(E(k.stem).c_str(), &r.c.block), k.verdict) << k.stem << k.suffix;
        if (*k.form) {
            EXPECT_EQ(r.First(), E(k.form)) << k.stem;
        }
        EXPECT_EQ(r.c.block.word_flags & k.flags, k.flags) << k.stem;
    }
}

TEST(SpellIberian, PortugueseStemFound) {
    Lexicon lex({"amar", "fazer", "querer", "trazer", "vender", "comer", "dizer"}, 12);
    Rule r(lex, 12);
    ASSERT_EQ(r.c.init_reply, 0);
    const int kInfinitive = 0x200;   // stem ending bit 0x2 in the high byte
    struct Case {
        const char* stem;
        const char* suffix;
        int suffix_class;
        int form_mask_b;
        int verdict;
        const char* form;
        uint32_t flags;
    } cases[] = {
        {"fazer", "-lo", 32, kInfinitive, 2, "fá-lo", 0x2000000},
        {"trazer", "-la", 32, kInfinitive, 2, "trá-la", 0x2000000},
        {"dizer", "-lo", 32, kInfinitive, 2, "di-lo", 0x2000000},
        {"fazer", "-me", 32, kInfinitive, 2, "far-me", 0x2000000},
        {"querer", "-lo", 32, kInfinitive, 2, "querê-lo", 0x1000},
        {"quer", "-lo", 32, kInfinitive, 2, "querê-lo", 0x2000000},   // the present tense takes the infinitive
        {"quer", "-me", 32, kInfinitive, 2, "querer-me", 0x2000000},
        {"amar", "-lo", 32, kInfinitive, 2, "amá-lo", 0x1000 | 4},
        {"vender", "-lo", 32, kInfinitive, 2, "vendê-lo", 0x1000 | 4},
        {"amar", "-me", 32, kInfinitive, 10, "", 0},       // -me needs no change
        {"amar", "-lo", 32, 0, 3, "", 2},                 // no infinitive ending: a form error
        {"amam", "-lo", 4, 0, 2, "amam-no", 0x80000},     // -lo after a nasal ending becomes -no
        {"amas", "-lo", 4, kInfinitive, 2, "ama-lo", 0x1000},   // the s falls
        {"amar", "-o", 8, 0x400, 10, "", 0},
        {"amar", "-o", 8, 0, 11, "", 0},
        {"amar", "-xx", 64, 0, 11, "", 0},
    };
    for (const Case& k : cases) {
        r.Split(std::string(k.stem) + k.suffix, k.suffix, k.suffix_class, k.form_mask_b);
        EXPECT_EQ(spell_pt_pronoun(E(k.stem).c_str(), &r.c.block), k.verdict) << k.stem << k.suffix;
        if (*k.form) {
            EXPECT_EQ(r.First(), E(k.form)) << k.stem << k.suffix;
        }
        EXPECT_EQ(r.c.block.word_flags & k.flags, k.flags) << k.stem << k.suffix;
    }
}

TEST(SpellIberian, PortugueseInfinitiveRule) {
    Lexicon lex({"amar", "pôr", "vender", "querer", "fazer"}, 12);
    Rule r(lex, 12);
    ASSERT_EQ(r.c.init_reply, 0);
    struct Case {
        const char* stem;
        int suffix_class;
        int verdict;
        const char* after;
    } cases[] = {
        {"amá", 4, 10, "amar"},   {"vendê", 4, 10, "vender"}, {"fazê", 0x20, 2, "fá"},
        {"qué", 0x20, 2, "querê"}, {"xyz", 0, 11, "xyz"},
    };
    for (const Case& k : cases) {
        r.Split(k.stem, "-lo", k.suffix_class, 0);
        char stem[SPELL_WORD_BUF];
        std::snprintf(stem, sizeof stem, "%s", E(k.stem).c_str());
        EXPECT_EQ(spell_pt_infinitive(stem, &r.c.block), k.verdict) << k.stem;
        EXPECT_EQ(std::string(stem), E(k.after)) << k.stem;
    }
    // A stem of a full word's length is not lengthened past the buffer.
    char longest[SPELL_WORD_BUF];
    std::memset(longest, 'a', SPELL_MAX_WORD);
    longest[SPELL_MAX_WORD] = '\0';
    r.Split("a", "-lo", 4, 0);
    EXPECT_EQ(spell_pt_infinitive(longest, &r.c.block), 11);
    EXPECT_EQ(spell_pt_stem_missing(longest, &r.c.block), 11);
    EXPECT_EQ(std::strlen(longest), (size_t)SPELL_MAX_WORD);
}

// An affix table (the short-word hash) of the given affixes and class
// words, put into an open checker's lexicon as its builder would.
void GiveAffixTable(Checker* c, const std::vector<std::pair<std::string, uint16_t>>& affixes) {
    const unsigned slots = 64;
    auto* t = static_cast<unsigned char*>(std::calloc(4 * slots + 1, 1));
    for (const auto& [text, cls] : affixes) {
        uint16_t v, sh;
        spell_word_hash(text.data(), 0, static_cast<int>(text.size()) - 1, &v, &sh);
        unsigned s = sh & (slots - 1), k = v & 7u, step = 3 - k;
        for (int j = 0; j < 11 && lex_get32(t + 4 * s) != 0; ++j) {
            step += 2 * k;
            s = (s + step) % slots;
        }
        ASSERT_EQ(lex_get32(t + 4 * s), 0u) << text;
        lex_put32(t + 4 * s, (static_cast<uint32_t>(cls) << 16) | v);
    }
    CheckerContext* ctx = c->block.context;
    std::free(ctx->sections[SEC_SHORT_HASH]);
    ctx->sections[SEC_SHORT_HASH] = t;
    ctx->section_size[SEC_SHORT_HASH] = 4 * slots;
    spell_bind_sections(ctx);
}

// The verification runs the verb rules for a Spanish or Portuguese lexicon
// with an affix table, as it runs the elision rules for French: "amá-lo"
// is accepted through "amar".
TEST(SpellIberian, VerificationSplitsThePronounOffTheVerb) {
    Lexicon lex({"amar", "vender"}, 12);
    Checker c(lex.dir, lex.name, 12, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    GiveAffixTable(&c, {{"-lo", 4}, {"-la", 4}});
    struct Case {
        const char* word;
        int verdict;
    } cases[] = {{"amar", 10}, {"amá-lo", 10}, {"vendê-la", 10}, {"xyzá-lo", 11}, {"amá-xo", 11}};
    for (const Case& k : cases) {
        c.Verify("e");   // not at a sentence start
        EXPECT_EQ(c.Verify(E(k.word)), k.verdict) << k.word;
    }
}

TEST(SpellIberian, SpanishAccentGateAndRule) {
    Lexicon lex({"da", "dame", "dar", "come", "comer"}, 8);
    Rule r(lex, 8);
    ASSERT_EQ(r.c.init_reply, 0);
    WordRecord* wr = r.c.block.context->record;
    struct Gate {
        const char* word;
        int verdict_in;
        int out;
    } gates[] = {{"dámelo", 11, 0}, {"dàmelo", 11, 11}, {"dâmelo", 11, 11}, {"dámeló", 11, 11}, {"dàmelo", 10, 0}};
    for (const Gate& g : gates) {
        wr->rec_flags = 0;
        EXPECT_EQ(spell_morph_accent_gate(E(g.word).c_str(), &r.c.block, g.verdict_in), g.out) << g.word;
    }
    // dámelo: the stem dá is not in the lexicon; its accent variant da is,
    // and it carries the accent already: accepted through the rebuild.
    r.Split("dámelo", "melo", 0, 0x1);
    r.Affix().class_low = 2;
    r.Affix().clitic_marks[0] = 0x21;
    EXPECT_EQ(spell_accent_variants(E("dá").c_str(), 2, &r.c.block), 1);
    EXPECT_EQ(r.First(), "da");
    // Through the accent rule with the rebuild mark: a stem class that
    // carries its accent gives the joined form; otherwise the accent is
    // moved to the stressed vowel (here it stands there already: 10).
    r.Split("dámelo", "melo", 0, 0x1);
    r.Affix().class_low = 2;
    r.Affix().affix_class = 0x80;
    EXPECT_EQ(spell_es_stem_missing(E("dá").c_str(), 0x2, &r.c.block), 2);
    EXPECT_EQ(r.First(), "damelo");
    EXPECT_TRUE(r.c.block.word_flags & 4);
    r.Split("dámelo", "melo", 0, 0x1);
    r.Affix().affix_class = 0;
    r.Affix().class_low = 1;
    EXPECT_EQ(spell_es_stem_missing(E("dá").c_str(), 0x2, &r.c.block), 10);
    // No variant and no s-dropping pronoun: no analysis.
    r.Split("xyzmelo", "melo", 0, 0x1);
    EXPECT_EQ(spell_es_stem_missing("xyz", 0, &r.c.block), 889);
    // comelo: stem come found, no accent: the stressed vowel takes one.
    r.Split("comelo", "lo", 0, 0x1);
    r.Affix().class_low = 3;   // c-o-m-e: the o, three from the end
    EXPECT_EQ(spell_es_stem_found("come", 0, &r.c.block), 2);
    EXPECT_EQ(r.First(), E("cómelo"));
    EXPECT_TRUE(r.c.block.word_flags & 4);
    // A stem with no forms: the split is dropped.
    r.Split("comelo", "lo", 0, 0);
    EXPECT_EQ(spell_es_stem_found("come", 0, &r.c.block), 11);
    EXPECT_EQ(r.Affix().suffix_text[0], '\0');
    // Capitals: a word in capitals keeps its unaccented vowels.
    r.Split("COMELO", "lo", 0, 0x1);
    wr->word_case = SPELL_CASE_UPPER;
    r.Affix().class_low = 3;
    EXPECT_EQ(spell_capital_run(&r.c.block, 1), 1);
    EXPECT_EQ(spell_es_stem_found("come", 0, &r.c.block), 10);
}

}  // namespace

// ---- the Italian and Catalan steps, the missing apostrophe, accented capitals ----

namespace {

TEST(SpellRomanceSteps, ItalianElision) {
    Lexicon lex({"era", "ancora", "uomo", "ultimo", "isola", "iato", "sempre"}, 9);
    Rule r(lex, 9);
    ASSERT_EQ(r.c.init_reply, 0);
    r.c.block.language = 9;
    struct Case {
        const char* rest;
        const char* prefix;
        int prefix_class;
        int verdict;
    } cases[] = {
        {"era", "c'", 0, 10},        {"ancora", "c'", 0, 3},  // c' only before e and i
        {"uomo", "grand'", 0x40, 10}, {"uomo", "bell'", 0x40, 3},
        {"ultimo", "l'", 0, 10},     {"isola", "l'", 0, 10},  // i before a consonant
        {"iato", "l'", 0, 3},        {"strada", "l'", 0, 10},  {"sempre", "l'", 0, 3},
    };
    for (const Case& k : cases) {
        r.c.block.word_flags = 0;
        EXPECT_EQ(spell_morph_italian_elision(k.rest, (int)std::strlen(k.rest), k.prefix, (uint16_t)k.prefix_class,
                                              &r.c.block),
                  k.verdict)
            << k.prefix << k.rest;
    }
    r.c.block.word_flags = 0x20;
    EXPECT_EQ(spell_morph_italian_elision("era", 3, "c'", 0, &r.c.block), 11);
}

TEST(SpellRomanceSteps, ItalianInfinitiveBeforeAPronoun) {
    Lexicon lex({"fare", "dire", "andare", "casa"}, 9);
    Rule r(lex, 9);
    ASSERT_EQ(r.c.init_reply, 0);
    struct Case {
        const char* stem;
        bool found;
        int form_mask_b;
        int verdict;
        const char* form;
    } cases[] = {
        {"fare", true, 1, 2, "farlo"}, {"dire", true, 1, 2, "dirlo"}, {"far", false, 1, 10, ""},
        {"far", false, 0, 888, ""},    {"cas", false, 1, 889, ""},     {"casa", true, 0, 889, ""},
    };
    for (const Case& k : cases) {
        r.Split(std::string(k.stem) + "lo", "lo", 4, k.form_mask_b);
        EXPECT_EQ(spell_morph_italian_stem(k.stem, (int)std::strlen(k.stem), k.found, &r.c.block), k.verdict) << k.stem;
        if (*k.form) {
            EXPECT_EQ(r.First(), k.form);
            EXPECT_TRUE(r.c.block.word_flags & 0x1000);
        }
    }
}

TEST(SpellRomanceSteps, CatalanMiddleDot) {
    Lexicon lex({"col·lecció", "paral·lel", "casa"}, 3);
    Rule r(lex, 3);
    ASSERT_EQ(r.c.init_reply, 0);
    struct Case {
        const char* word;
        int verdict;
    } cases[] = {{"col.lecció", 10}, {"paral.lel", 10}, {"casa", 10}, {"cas.a", 11}, {"col.leccio", 11}};
    for (const Case& k : cases) {
        std::string w = E(k.word);
        EXPECT_EQ(spell_catalan_lookup(w.c_str(), (int)w.size(), &r.c.block), k.verdict) << k.word;
    }
}

TEST(SpellRomanceSteps, FrenchMissingApostropheAndAccentedCapitals) {
    Lexicon lex({"ami", "homme", "table", "été", "école"}, 5);
    {
        Checker c(lex.dir, lex.name, 5, 0x80);
        ASSERT_EQ(c.init_reply, 0);
        struct Case {
            const char* word;
            int reply;
            const char* alt;
        } cases[] = {{"lami", 2, "ami"}, {"lhomme", 2, "homme"}, {"ltable", 11, ""}, {"xami", 11, ""}};
        for (const Case& k : cases) {
            c.block.command = SPELL_CMD_VERIFY;
            int reply = spell_check_request(k.word, &c.block);
            if (k.reply == 2) {
                EXPECT_EQ(c.Alt(0), k.alt) << k.word;
                EXPECT_TRUE(c.block.word_flags & 0x2000) << k.word;
            } else {
                EXPECT_EQ(c.Alt(0), "") << k.word << " reply " << reply;
            }
        }
    }
    Rule r(lex, 5);
    ASSERT_EQ(r.c.init_reply, 0);
    WordRecord* wr = r.c.block.context->record;
    struct Case {
        const char* stem;
        int variant;
        int word_case;
        int verdict;
    } cases[] = {{"ecole", 0x40, SPELL_CASE_UPPER, 10}, {"ecole", 0x40, SPELL_CASE_INITIAL, 10},
                 {"ecole", 0, SPELL_CASE_UPPER, 0},     {"ecole", 0x40, SPELL_CASE_LOWER, 0},
                 {"ete", 0x40, SPELL_CASE_UPPER, 10},  // two accents: ÉTÉ
                 {"ete", 0x40, SPELL_CASE_INITIAL, 0},   // Été: the second e is small and plain
                 {"ami", 0x40, SPELL_CASE_UPPER, 0}};
    for (const Case& k : cases) {
        r.Split(k.stem, "", 0, 0);
        r.c.block.variant = (uint32_t)k.variant;
        wr->word_case = (uint8_t)k.word_case;
        spell_mask_clear(&wr->word_case_mask);
        int n = (int)std::strlen(k.stem);
        for (int i = 0; i < (k.word_case == SPELL_CASE_UPPER ? n : 1); ++i) spell_mask_set(&wr->word_case_mask, i);
        EXPECT_EQ(spell_morph_accent_capital(k.stem, n, &r.c.block), k.verdict) << k.stem;
    }
}

}  // namespace

namespace {

TEST(SpellRomanceSteps, CatalanArticlesAndPronouns) {
    // Elided articles are one letter and the apostrophe; pronouns follow a
    // hyphen or an apostrophe and are split off before the stem is looked up.
    Lexicon lex({"porta", "home", "aigua", "dona", "casa", "donar"}, 3);
    Checker c(lex.dir, lex.name, 3, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        bool accepted;
    } cases[] = {
        {"porta'l", true},  {"porta'ls", true},  {"dona'm", true},   {"porta-ho", true},  {"donar-li", true},
        {"l'home", true},   {"d'aigua", true},   {"porta'x", false}, {"portx'l", false},  {"qu'home", false},
        {"l'homx", false},  {"casa", true},
    };
    for (const Case& k : cases) {
        const int v = c.Verify(k.word);
        EXPECT_EQ(v == 10 || v == 4, k.accepted) << k.word << " " << v;
    }
}

TEST(SpellRomanceSteps, AffixCompatibility) {
    // The stem's classes must take the split prefix and suffix.
    Lexicon lex({"porta", "casa"}, 3);
    Rule r(lex, 3);
    ASSERT_EQ(r.c.init_reply, 0);
    WordRecord* wr = r.c.block.context->record;
    const LexiconState* st = r.c.block.context->state;
    struct Case {
        const char* prefix;
        const char* suffix;
        uint16_t prefix_class, suffix_class, mask_a, mask_b;
        int verdict;
    } cases[] = {
        {"l'", "", 0x1, 0, 0x1, 0, 10},   {"l'", "", 0x1, 0, 0x2, 0, 11},  {"", "'l", 0, 0x1, 0, 0x1, 10},
        {"", "'l", 0, 0x1, 0, 0x2, 11},   {"l'", "'l", 0x1, 0x1, 0x1, 0x1, 10}, {"", "", 0, 0, 0, 0, 10},
    };
    for (const Case& k : cases) {
        AffixRecord& a = r.Affix();
        std::snprintf(a.prefix_text, sizeof a.prefix_text, "%s", k.prefix);
        std::snprintf(a.suffix_text, sizeof a.suffix_text, "%s", k.suffix);
        a.prefix_class = k.prefix_class;
        a.suffix_class = k.suffix_class;
        a.form_mask_a = k.mask_a;
        a.form_mask_b = k.mask_b;
        EXPECT_EQ(spell_affix_compatible(st, wr), k.verdict) << k.prefix << "|" << k.suffix << " " << k.mask_a;
    }
}

}  // namespace
