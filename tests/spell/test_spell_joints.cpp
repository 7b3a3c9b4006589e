// Compound joints and entries of several words, on small lexicons built
// here through the builder's compound data: German words stored as two
// words (and with "SS" for sharp s), Dutch vowel joints, spelling variants
// and accented vowels, optional linking elements, and the rules of the
// languages with five-byte linking elements and hyphens between vowels.
#include <gtest/gtest.h>

#include <algorithm>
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
    Lexicon lex{{"Haus", "Tür", "vor allem", "gar nicht", "bloß noch", "bloß", "zu hause", "Zuhause", "noch",
                 "zusammen arbeiten"},   // the blank too far on for a mark: left out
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
        {"zusammenarbeiten", 11, {}},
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

// Whether a candidate may be offered is judged by its own entry, whatever
// word was looked up before: after a word held as two words, plain words
// are still offered; and a word held as two words is never offered joined.
TEST_F(GermanTwoWords, CandidatesAreJudgedByTheirOwnEntry) {
    ASSERT_EQ(c.init_reply, 0);
    WordRecord* wr = c.block.context->record;
    auto search = [&](const char* pattern) {
        spell_list_reset(wr);
        wr->word_case = 0;
        spell_search_lexicon(&c.block, pattern, 5, 0);
        std::vector<std::string> got;
        for (int i = 0; i < c.block.alt_count; ++i) got.push_back(c.Alt(i));
        return got;
    };
    auto has = [](const std::vector<std::string>& l, const std::string& w) {
        return std::find(l.begin(), l.end(), w) != l.end();
    };
    for (const char* before : {"vorallem", "Haus", "garnicht", "xyzzy"}) {
        Check(c, before);
        const auto nouns = search("no*");
        EXPECT_TRUE(has(nouns, "noch")) << "after " << before;
        Check(c, before);
        const auto blo = search("blo*");
        EXPECT_TRUE(has(blo, E("bloß"))) << "after " << before;
        EXPECT_FALSE(has(blo, E("bloßnoch"))) << "after " << before;
        Check(c, before);
        EXPECT_FALSE(has(search("vor*"), "vorallem")) << "after " << before;
    }
    // The suggestions for a misspelling after a two-word word.
    Check(c, "vorallem");
    EXPECT_EQ(Check(c, "nocj").reply, 11);
    c.block.command = SPELL_CMD_SUGGEST;
    spell_check_request("nocj", &c.block);
    std::vector<std::string> offers;
    for (int i = 0; i < c.block.alt_count; ++i) offers.push_back(c.Alt(i));
    EXPECT_TRUE(has(offers, "noch"));
}

// The builder refuses compound data it cannot store.
TEST(SpellCompoundData, BuilderRefusesWhatItCannotStore) {
    const std::string dir = kvt::ScratchDir("joints-bad") + "/";
    const std::string words = "Haus\nT\xC3\xBCr\n";
    kvt::WriteFile(dir + "words.txt", kvt::Bytes(words.begin(), words.end()));
    struct Case {
        const char* data;
        const char* extra;
        bool ok;
    } cases[] = {
        {"Haus\tfirst=1 check\n", "", true},
        {"Haus\tfirst=64\n", "", false},       // link codes have six bits
        {"Haus\tlast=7\n", "", false},
        {"Haus\tbogus\n", "", false},
        {"Haus\tfirst=1\n", "--link-table ,sehrlang", false},   // longer than its entry
    };
    for (const auto& k : cases) {
        const std::string d = k.data;
        kvt::WriteFile(dir + "parts.txt", kvt::Bytes(d.begin(), d.end()));
        EXPECT_EQ(spt::BuildLexicon(dir + "words.txt", dir + "lex.dat", 6,
                                    "--compound-data '" + dir + "parts.txt' " + k.extra + " 2>/dev/null"),
                  k.ok)
            << k.data << k.extra;
    }
}

// ---- Dutch ------------------------------------------------------------------------

// Linking texts by code: "", "en", "e" (code 2, one letter: the vowels
// after it meet the last part), ... "s" (code 8).
const char* const kDutchLinks = "--link-table ,en,e,er,,,,,s";

struct Dutch : ::testing::Test {
    Lexicon lex{{"auto", "foto", "radio", "zee", "kano", "hond", "ongeluk", "album", "uitzending", "water", "egel",
                 "ei", "oor", "ijs", "IJsselmeer"},
                {"auto\tfirst=0 check", "foto\tfirst=0 check", "radio\tfirst=0 check", "zee\tfirst=0 check",
                 "kano\tfirst=0", "hond\tfirst=2", "ongeluk\tlast=2", "album\tlast=2", "uitzending\tlast=2",
                 "water\tlast=2", "egel\tlast=2", "ei\tlast=2", "oor\tlast=2",
                 // Two spellings: without and with a diaeresis, with one
                 // vowel and doubled; the boundary after the second letter.
                 "cooperatie\tspelling=1 at=2 first=0 check", "raad\tlast=2", "co\xC3\xB6peratie\tspelling=2", "hagse\tspelling=1 at=2",
                 "haagse\tspelling=2"},
                11,
                kDutchLinks};
    Checker c{lex.dir, lex.name, 11, 0x80};
};

// Vowels meeting at a joint: where they would be read as one sound (the
// same vowel, or a pair such as "ou"), the form with a hyphen is the
// word's other spelling; a diaeresis at the joint is written as that
// hyphen, or left out where nothing is misread; a hyphen between letters
// that are not both vowels is proposed away; stress accents are proposed
// away in a compound too.
TEST_F(Dutch, VowelJoints) {
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        int reply;
        const char* alt;        // the first replacement (reply 2)
        const char* alt_form;   // the other spelling (reply 10)
    } cases[] = {
        {"fotoalbum", 10, "", ""},                     // o + a: read apart
        {"autoongeluk", 10, "", "auto-ongeluk"},       // o + o
        {"radiouitzending", 10, "", "radio-uitzending"},   // o + u reads "ou"
        {"zeeegel", 10, "", "zee-egel"},
        {"kanoongeluk", 10, "", ""},                   // no link check: the joint is not examined
        {"hondeei", 10, "", "honde-ei"},               // after the one-letter link "e"
        {"hondeoor", 10, "", ""},
        {"auto-ongeluk", 10, "", ""},                  // the hyphen between vowels stays
        {"foto-album", 10, "", ""},
        {"zee-water", 2, "zeewater", ""},              // no vowels meet: no hyphen
        {"auto\xC3\xB6ngeluk", 2, "auto-ongeluk", ""},   // a diaeresis at the joint
        {"foto\xC3\xA4lbum", 2, "fotoalbum", ""},
        {"foto\xC3\xA1lbum", 2, "fotoalbum", ""},        // a stress accent
        {"Foto\xC3\xA1lbum", 2, "Fotoalbum", ""},
        {"autoxongeluk", 11, "", ""},
    };
    for (const auto& k : cases) {
        Verdict v = Check(c, k.word);
        EXPECT_EQ(v.reply, k.reply) << k.word;
        if (k.reply == 2) {
            EXPECT_EQ(First(v), E(k.alt)) << k.word;
        } else {
            EXPECT_EQ(v.alt_form, E(k.alt_form)) << k.word;
            if (k.alt_form[0]) {
                EXPECT_EQ(v.list_flags & 0x42, 0x42) << k.word;
            }
        }
    }
}

// A word beginning with "ij" takes both letters as capitals: written with
// one capital it is proposed with two; a word the lexicon holds in small
// letters, written "IJ...", is right and keeps its capitals.
TEST_F(Dutch, InitialIJ) {
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        int reply;
        const char* alt;    // the first replacement (reply 2)
        const char* kept;   // the word as the block holds it after (reply 10), "" not looked at
    } cases[] = {
        {"IJsselmeer", 10, "", ""},
        {"Ijsselmeer", 2, "IJsselmeer", ""},
        {"ijsselmeer", 2, "IJsselmeer", ""},
        {"IJs", 10, "", "IJs"},
        {"ijs", 10, "", ""},
    };
    for (const auto& k : cases) {
        Verdict v = Check(c, k.word);
        EXPECT_EQ(v.reply, k.reply) << k.word;
        if (k.reply == 2) {
            EXPECT_EQ(First(v), k.alt) << k.word;
        } else if (k.kept[0]) {
            EXPECT_STREQ(c.block.word, k.kept) << k.word;
        }
    }
}

// A joint's proposal, or a compound right as written, that the lexicon
// holds whole with one of the first part's linking alternatives in place
// of the joint is proposed in that stored form; without such a word, or
// without alternatives, the joint's own proposal stands.  The whole offer of the verification is compared.
TEST(SpellDutchAlternatives, ProposalsTakeTheStoredLinkingAlternative) {
    const std::string dir = kvt::ScratchDir("nlalt") + "/";
    const std::string alternatives = "auto s\nhond en\nfoto s\n";
    kvt::WriteFile(dir + "alt.txt", kvt::Bytes(alternatives.begin(), alternatives.end()));
    Lexicon lex{{"auto", "foto", "hond", "kano", "zee", "ongeluk", "album", "ei", "water", "autosongeluk", "hondenei"},
                {"auto\tfirst=0 check", "foto\tfirst=0 check", "kano\tfirst=0 check", "zee\tfirst=0 check",
                 "hond\tfirst=2", "ongeluk\tlast=2", "album\tlast=2", "ei\tlast=2", "water\tlast=2"},
                11,
                std::string(kDutchLinks) + " --link-alternatives '" + dir + "alt.txt'"};
    Checker c{lex.dir, lex.name, 11, 0x80};
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        int reply;
        std::vector<std::string> offers;
    } cases[] = {
        {"auto\xC3\xB6ngeluk", 2, {"autosongeluk"}},    // a diaeresis at the joint
        {"Auto\xC3\xB6ngeluk", 2, {"Autosongeluk"}},
        {"hondee\xC3\xAF", 11, {}},                     // no such joint
        {"honde\xC3\xABi", 2, {"hondenei"}},            // after the one-letter link "e"
        {"foto\xC3\xA4lbum", 2, {"fotoalbum"}},         // "fotosalbum" is not held
        {"kano\xC3\xB6ngeluk", 2, {"kano-ongeluk"}},    // no alternatives
        {"zee-water", 2, {"zeewater"}},
        // Right as written, but held whole with the alternative: that form.
        {"autoongeluk", 2, {"autosongeluk"}},
        {"auto-ongeluk", 2, {"autosongeluk"}},
        {"autosongeluk", 10, {}},
        {"fotoalbum", 10, {}},
    };
    for (const auto& k : cases) {
        Verdict v = Check(c, k.word);
        EXPECT_EQ(v.reply, k.reply) << k.word;
        std::vector<std::string> want;
        for (const std::string& o : k.offers) want.push_back(E(o));
        if (k.reply == 2) {
            EXPECT_EQ(v.alts, want) << k.word;
        }
    }
}

// A first part with neither a linking text nor a link check proposes no
// form of its own at a joint it cannot read ("kano" before a diaeresis):
// a shorter first part is tried instead, and when there is none the word
// is unknown to the compound analysis.  A first part with a link check
// keeps its proposal.
TEST(SpellDutchJoints, AFirstPartWithoutLinkCheckLeavesTheJointToTheNextCandidate) {
    Lexicon lex{{"kano", "ka", "auto", "ongeluk", "no\xC3\xB6ngeluk"},
                {"kano\tfirst=0", "ka\tfirst=0", "auto\tfirst=0 check", "ongeluk\tlast=2", "no\xC3\xB6ngeluk\tlast=2"},
                11,
                kDutchLinks};
    Checker c{lex.dir, lex.name, 11, 0x80};
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        int reply;
        const char* alt;   // the first replacement (reply 2)
    } cases[] = {
        {"kano\xC3\xB6ngeluk", 10, ""},               // ka + noöngeluk
        {"auto\xC3\xB6ngeluk", 2, "auto-ongeluk"},    // the link check: the proposal stands
    };
    for (const auto& k : cases) {
        Verdict v = Check(c, k.word);
        EXPECT_EQ(v.reply, k.reply) << k.word;
        if (k.reply == 2) {
            EXPECT_EQ(First(v), E(k.alt)) << k.word;
        }
    }
    // The only candidate: no proposal from the joint.
    Lexicon alone{{"kano", "ongeluk"}, {"kano\tfirst=0", "ongeluk\tlast=2"}, 11, kDutchLinks};
    Checker one{alone.dir, alone.name, 11, 0x80};
    ASSERT_EQ(one.init_reply, 0);
    Verdict v = Check(one, "kano\xC3\xB6ngeluk");
    EXPECT_NE(v.reply, 10);
    EXPECT_FALSE(v.reply == 2 && First(v) == E("kano-ongeluk")) << First(v);
}

// Words the lexicon holds in two spellings find the other one: with and
// without a diaeresis, with a doubled and a single vowel (the boundary
// mark of the 0x40 form says where).
TEST_F(Dutch, SpellingVariants) {
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        const char* other;
        int direction_bit;   // list flag 2: written in the 0x40 form; 4: in the 0x200 form
    } cases[] = {
        {"cooperatie", "co\xC3\xB6peratie", 2},
        {"co\xC3\xB6peratie", "cooperatie", 4},
        {"hagse", "haagse", 2},
        {"haagse", "hagse", 4},
    };
    for (const auto& k : cases) {
        Verdict v = Check(c, k.word);
        EXPECT_EQ(v.reply, 10) << k.word;
        EXPECT_EQ(v.alt_form, E(k.other)) << k.word;
        EXPECT_TRUE(v.list_flags & k.direction_bit) << k.word;
    }
    // A compound whose first part is in the 0x40 form is proposed with that
    // part's other spelling, also when the joint itself makes a proposal.
    struct Rebuilt { const char* word; const char* proposal; } rebuilt[] = {
        {"cooperatieraad", "co\xC3\xB6peratieraad"},
        {"cooperatie\xC3\xABgel", "co\xC3\xB6peratie-egel"},   // a diaeresis at the joint
    };
    for (const auto& k : rebuilt) {
        Verdict v = Check(c, k.word);
        EXPECT_EQ(v.reply, 2) << k.word;
        EXPECT_EQ(First(v), E(k.proposal)) << k.word;
        EXPECT_TRUE(v.list_flags & 0x10) << k.word;
    }
}

// ---- linking elements that must be confirmed, and optional ones ---------------------

// "Rind" takes the linking "s" (code 1).  With the link-check byte of the
// code at 0 the link is optional: a compound with it that the lexicon holds
// whole without it is offered in that form.  A first part that asks for its
// link to be confirmed also meets a last part without it.
TEST(SpellLinks, OptionalLinkDroppedForTheWholeWord) {
    const std::vector<std::string> words = {"Rind", "Fleisch", "Braten", "Rindfleisch", "Suppe"};
    struct Build {
        const char* first;     // the compound data of "Rind"
        const char* checks;    // --link-checks
        const char* word;
        int reply;
        const char* alt;
    } cases[] = {
        {"first=1", "1,1", "Rindsfleisch", 10, ""},               // the link is demanded and stands
        {"first=1 check", "1,0", "Rindsfleisch", 2, "Rindfleisch"},   // optional: the whole word
        {"first=1 check", "1,0", "Rindsbraten", 10, ""},          // no whole word without it
        {"first=1 check", "1,0", "RINDSFLEISCH", 2, "RINDFLEISCH"},
        {"first=1 check", "1,1", "Rindbraten", 10, ""},           // confirmed by the last part
        {"first=1", "1,1", "Rindbraten", 11, ""},                 // no check: the link must stand
        {"first=1 check", "1,1", "Rindsbraten", 10, ""},
        {"first=1 check", "1,1", "Rindxbraten", 11, ""},
    };
    for (const auto& k : cases) {
        Lexicon lex(words, {std::string("Rind\t") + k.first, "Fleisch\tlast=1", "Braten\tlast=1", "Suppe\tlast=1"}, 6,
                    std::string("--link-checks ") + k.checks);
        Checker c(lex.dir, lex.name, 6, 0xC0);
        ASSERT_EQ(c.init_reply, 0);
        Verdict v = Check(c, k.word);
        EXPECT_EQ(v.reply, k.reply) << k.word << " " << k.first << " " << k.checks;
        if (k.reply == 2) {
            EXPECT_EQ(First(v), k.alt) << k.word;
        }
    }
}

// ---- five-byte linking elements, and hyphens between vowels -------------------------

// Language 17 keeps its linking elements in five bytes (a four-letter
// element fits), and its linking "s" and a last part beginning with "s"
// share the letter: written twice, one is proposed away.
TEST(SpellLanguage17, SharedLinkingS) {
    Lexicon lex({"r\xC3\xA4tt", "h\xC3\xA4st", "sak", "dag"},
                {"r\xC3\xA4tt\tfirst=1", "h\xC3\xA4st\tfirst=2", "sak\tlast=2", "dag\tlast=2"}, 17,
                "--link-table ,s,ings");
    Checker c(lex.dir, lex.name, 17, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        int reply;
        const char* alt;
    } cases[] = {
        {"r\xC3\xA4ttsdag", 10, ""},
        {"r\xC3\xA4ttsak", 10, ""},                      // one "s" for both
        {"r\xC3\xA4ttssak", 2, "r\xC3\xA4ttsak"},
        {"r\xC3\xA4ttdag", 11, ""},
        {"h\xC3\xA4stingsdag", 10, ""},                  // a four-letter linking element
        {"h\xC3\xA4stdag", 11, ""},
    };
    for (const auto& k : cases) {
        Verdict v = Check(c, k.word);
        EXPECT_EQ(v.reply, k.reply) << k.word;
        if (k.reply == 2) {
            EXPECT_EQ(First(v), E(k.alt)) << k.word;
        }
    }
}

// Languages 7, 10 and 13: a first part and a last part meet at a hyphen
// when vowels meet there ("linja-auto"), even where the first part is no
// word alone.
TEST(SpellVowelHyphen, HyphenBetweenVowels) {
    for (int language : {7, 10, 13}) {
        Lexicon lex({"linja", "auto", "talo"}, {"linja\tfirst=0 only", "auto\tlast=2", "talo\tlast=2"}, language);
        Checker c(lex.dir, lex.name, language, 0x80);
        ASSERT_EQ(c.init_reply, 0);
        EXPECT_EQ(Check(c, "linja-auto").reply, 10) << language;
        EXPECT_EQ(Check(c, "linja-talo").reply, 11) << language;
        EXPECT_EQ(Check(c, "linjatalo").reply, 10) << language;
    }
}

}  // namespace

namespace {

// A first part ending in a doubled consonant before a last part that
// begins with it ("Schiff" + "Fahrt" written "Schiffahrt"): the form with
// the three letters is proposed, for the first parts whose joint the
// lexicon checks (a lexicon that checks none proposes it for none);
// German in the spelling of variant 64 shares no "s".
TEST(SpellLinks, SharedConsonantFollowsTheLinkCheck) {
    const std::vector<std::string> words = {"Schiff", "Fahrt", "Bett", "Tuch", "Schluss", "Satz"};
    struct Case {
        bool checks;        // the lexicon marks Schiff and Schluss with a link check
        uint32_t variants;
        const char* word;
        int reply;
        std::vector<std::string> alts;
    } cases[] = {
        {true, 0xC0, "Schiffahrt", 2, {"Schifffahrt"}},
        {true, 0xC0, "Bettuch", 11, {}},              // Bett's joint is not checked
        {true, 0xC0, "Schlussatz", 2, {"Schlusssatz"}},
        {true, 0x40, "Schlussatz", 11, {}},           // variant 64: no shared "s"
        {true, 0x40, "Schiffahrt", 2, {"Schifffahrt"}},
        {false, 0xC0, "Bettuch", 11, {}},             // no link checks at all: no joint shares its letter
        {false, 0xC0, "Schiffahrt", 11, {}},
    };
    // The words in the second variant (0x40) too, so that variant 64 finds them.
    const std::string second = kvt::ScratchDir("joints-variant") + "/second.txt";
    std::string text;
    for (const auto& w : words) text += w + "\n";
    kvt::WriteFile(second, kvt::Bytes(text.begin(), text.end()));
    for (const Case& k : cases) {
        const std::string check = k.checks ? " check" : "";
        Lexicon lex({"Zaun"},
                    {"Schiff\tfirst=0 joint=1" + check, "Bett\tfirst=0 joint=1", "Schluss\tfirst=0 joint=1" + check,
                     "Fahrt\tlast=1", "Tuch\tlast=1", "Satz\tlast=1"},
                    6, "--variant-list '" + second + "'");
        Checker c(lex.dir, lex.name, 6, 0xC0);
        ASSERT_EQ(c.init_reply, 0);
        c.block.variants = k.variants;
        const int reply = c.Verify(k.word);
        EXPECT_EQ(reply, k.reply) << k.word << " checks " << k.checks << " variants " << k.variants;
        EXPECT_EQ(reply == 2 ? c.Alts() : std::vector<std::string>{}, k.alts) << k.word;
    }
}

}  // namespace
