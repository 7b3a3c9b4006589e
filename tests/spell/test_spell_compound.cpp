// German compounds: verdicts compared with Hunspell (de_DE) on a list of
// common compounds and on pairs of nouns from the lexicon glued together,
// non-words refused, the case a compound takes, first parts before a
// hyphen, sharp s in capitals, and damaged linking tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "spell_fixture.h"

namespace {

using spt::Checker;

std::string ToUtf8(const std::string& latin1) {
    std::string u;
    for (unsigned char c : latin1) {
        if (c < 0x80) u.push_back((char)c);
        else u.push_back((char)(0xC0 | (c >> 6))), u.push_back((char)(0x80 | (c & 0x3F)));
    }
    return u;
}

bool ToEngine(const std::string& utf8, std::string* out) {
    out->clear();
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = (unsigned char)utf8[i];
        if (c < 0x80) out->push_back((char)c);
        else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size())
            out->push_back((char)(((c & 3) << 6) | ((unsigned char)utf8[++i] & 0x3F)));
        else return false;
    }
    return true;
}

std::set<std::string> HunspellRejects(const std::vector<std::string>& words) {
    std::string in = kvt::ScratchPath("hun-compound.txt"), out = kvt::ScratchPath("hun-compound.out");
    std::string text;
    for (const auto& w : words) text += w + "\n";
    kvt::WriteFile(in, kvt::Bytes(text.begin(), text.end()));
    std::string cmd = "hunspell -i utf-8 -d de_DE -l < '" + in + "' > '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "hunspell is not installed (tools/kv installs it)";
    std::set<std::string> rejects;
    std::ifstream f(out);
    std::string line;
    while (std::getline(f, line)) rejects.insert(line);
    return rejects;
}

struct SpellGerman : ::testing::Test {
    Checker c{spt::LexiconDir(), "igrf9521.dat", 6, 0xC0};
    int Verify(const std::string& utf8) {
        std::string e;
        EXPECT_TRUE(ToEngine(utf8, &e)) << utf8;
        return c.Verify(e);
    }
};

const char* const kCompounds[] = {
    "Haustür", "Arbeitszeit", "Straßenbahn", "Kindergarten", "Sonnenschein", "Autobahn", "Haustürschlüssel",
    "Tageszeit", "Hausfrauenbund", "Kinderarbeit", "Frauenarbeit", "Bahnhof", "Werkzeugkasten", "Fahrradweg",
    "Hausaufgabe", "Arbeitsplatz", "Lebensmittel", "Geburtstagsfeier", "Weihnachtsbaum", "Schreibtischlampe",
    "Handschuh", "Kühlschrank", "Sonnenbrille", "Fußballspiel", "Regenschirm", "Flughafen", "Bücherregal",
    "Wasserflasche", "Telefonnummer", "Postleitzahl", "Reisepass", "Hochzeitstag", "Zahnbürste", "Kaffeetasse",
    "Autoschlüssel", "Feuerwehrmann", "Krankenhaus", "Apfelbaum", "Gartenzaun", "Schlafzimmer", "Kinderzimmer",
    "Hausnummer", "Bürgermeister", "Stadtplan", "Wochenende", "Mittagessen", "Schulbuch", "Tischdecke",
    "Blumentopf", "Eisenbahn", "Holzhaus", "Steinmauer", "Arbeitsamt", "Zeitungsartikel", "Verkehrsunfall",
    "Bundesregierung", "Landesregierung", "Sonnenuntergang", "Wirtschaftspolitik", "Hauptbahnhof",
    "Schiffsreise", "Tageslicht", "Haustierarzt", "Straßenlaterne", "Gartenhaus", "Stadtrand", "Dorfkirche",
    "Kirchturm", "Wasserturm", "Feuerstelle", "Waldweg", "Bergsteiger", "Seeufer", "Flussufer", "Meeresboden",
    "Sommerferien", "Winterjacke", "Frühlingsanfang", "Herbstlaub", "Schneemann", "Regenwasser", "Windrad",
    "Sonnenenergie", "Atomkraftwerk", "Kohlekraftwerk", "Stromnetz", "Datenbank", "Rechenzentrum",
    "Computerprogramm", "Bildschirm", "Tastatur", "Druckerpapier", "Briefmarke", "Briefkasten", "Postamt",
    "Hausarzt", "Zahnarzt", "Tierarzt", "Kinderarzt", "Augenarzt", "Arztpraxis", "Apothekenpreis",
};

// Non-words: compounds with a wrong or missing linking element, a first
// part alone, letters that are no part.
const char* const kNonWords[] = {
    "Arbeitzeit", "Tagezeit", "Straßebahn", "Hausxyz", "Kinderxgarten", "Arbeits", "Abblend", "Sonnescheine",
    "Hausstürr", "Bahnhoff", "Zeitungartikel", "Schifsreise", "Kirchetum", "Autobahnx", "Blumentopff",
};

TEST_F(SpellGerman, CompoundsAgreeWithHunspell) {
    ASSERT_EQ(c.init_reply, 0);
    // The fixed list, and pairs of stored nouns glued together: Hunspell
    // accepts some of the pairs and refuses most.
    std::vector<std::string> words(std::begin(kCompounds), std::end(kCompounds));
    std::vector<std::string> nouns;
    for (const std::string& s : spt::StoredWords("igrf9521.dat")) {
        if (s.size() < 4 || s.size() > 9 || s[0] < 'A' || s[0] > 'Z') continue;
        bool plain = true;
        for (size_t i = 1; i < s.size(); ++i)
            if (!((s[i] >= 'a' && s[i] <= 'z') || (unsigned char)s[i] >= 0xDF)) plain = false;
        if (plain) nouns.push_back(s);
    }
    ASSERT_GT(nouns.size(), 10000u);
    std::mt19937 rng(61);
    for (int i = 0; i < 3000; ++i) {
        const std::string& a = nouns[rng() % nouns.size()];
        std::string b = nouns[rng() % nouns.size()];
        b[0] = (char)(b[0] + 32);
        words.push_back(ToUtf8(a + b));
    }
    std::set<std::string> rejects = HunspellRejects(words);
    int same = 0, total = 0, theirs_yes = 0, both_yes = 0, fixed_yes = 0, fixed_total = 0, shown = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const bool theirs = !rejects.count(words[i]);
        const bool ours = Verify(words[i]) == 10;
        ++total;
        same += ours == theirs;
        if (theirs) ++theirs_yes, both_yes += ours;
        if (i < std::size(kCompounds) && theirs) ++fixed_total, fixed_yes += ours;
        if (ours != theirs && shown++ < 20)
            std::printf("  %s: ours %s, Hunspell %s\n", words[i].c_str(), ours ? "yes" : "no", theirs ? "yes" : "no");
    }
    const double agreement = double(same) / total;
    const double accepted = theirs_yes ? double(both_yes) / theirs_yes : 0;
    std::printf("German compounds: %d words, agreement with Hunspell %.4f; of %d Hunspell accepts we accept %.4f; "
                "common compounds %d of %d\n",
                total, agreement, theirs_yes, accepted, fixed_yes, fixed_total);
    // Measured: agreement 0.9994, 0.9966 of Hunspell's compounds accepted,
    // every common compound (first measurement 0.9961 and 0.9807).
    EXPECT_GE(agreement, 0.98);
    EXPECT_GE(accepted, 0.95);
    EXPECT_GE(fixed_yes, fixed_total * 9 / 10);
}

TEST_F(SpellGerman, NonWordsAreRefused) {
    ASSERT_EQ(c.init_reply, 0);
    std::vector<std::string> words(std::begin(kNonWords), std::end(kNonWords));
    std::set<std::string> rejects = HunspellRejects(words);
    for (const std::string& w : words) {
        EXPECT_TRUE(rejects.count(w)) << w << " (Hunspell accepts it: not a non-word)";
        EXPECT_NE(Verify(w), 10) << w;
    }
}

TEST_F(SpellGerman, CompoundCaseAndForms) {
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        int verdict;
        const char* first;   // the one replacement for verdict 2: the whole list
    } cases[] = {
        {"Haustür", 10, nullptr},
        {"HAUSTÜR", 10, nullptr},
        {"haustür", 2, "Haustür"},       // a noun at the end: an initial capital
        {"Arbeitsplatz", 10, nullptr},
        {"arbeitsfähig", 10, nullptr},    // an adjective at the end: lower case
        {"Haus-", 10, nullptr},           // a first part before a hyphen
        {"Arbeits-", 10, nullptr},        // with its linking element
        {"Nord-Süd", 10, nullptr},
        {"STRASSE", 10, nullptr},         // SS for sharp s
        {"STRASSENBAHN", 10, nullptr},
        {"SPASSSPORT", 2, "SPASS-SPORT"},    // sharp s before s: a hyphen in capitals
        {"Spaßsport", 10, nullptr},
        {"Straße", 10, nullptr},
        {"Schifffahrt", 10, nullptr},
        // The shared consonant is written out only after a first part
        // whose joint the lexicon checks; this one checks none.
        {"Schiffahrt", 11, nullptr},
        {"SCHIFFAHRT", 11, nullptr},
        {"Seeelefant", 2, "See-Elefant"},    // three equal vowels at the joint take a hyphen
        {"Kaffeeersatz", 2, "Kaffee-Ersatz"},
        {"Schneeeule", 2, "Schnee-Eule"},
        {"Teeei", 10, nullptr},              // stored as one word in the lexicon
        {"SEEELEFANT", 2, "SEE-ELEFANT"},
        {"See-Elefant", 10, nullptr},
        {"Seeufer", 10, nullptr},            // two equal vowels only
        {"nord-süd", 2, "Nord-Süd"},         // each part with its own capitals
        {"Clemens-", 3, nullptr},            // a name begins no compound
        {"Ein-", 10, nullptr},               // "Ein- und Ausgang"
        {"Vor-", 10, nullptr},
        {"Hausxyz-", 11, nullptr},
        {"3fach", 10, nullptr},              // digits before a word that may follow them
        {"10jährige", 10, nullptr},
        {"3haus", 11, nullptr},
        {"3.-Liga", 10, nullptr},            // an ordinal number as a part
        {"3-Liga", 10, nullptr},
        {"Hans'", 10, nullptr},               // a genitive apostrophe after the word
        {"ArbeitsDVD", 2, "Arbeits-DVD"},     // an abbreviation ends a compound after a hyphen
        {"LebensEU", 2, "Lebens-EU"},
        {"Arbeits-DVD", 10, nullptr},
        {"ArbeitsDvd", 11, nullptr},          // not in capitals: no proposal
        {"HausDVD", 11, nullptr},             // no linking element, no link check
    };
    for (const Case& k : cases) {
        int v = Verify(k.word);
        EXPECT_EQ(v, k.verdict) << k.word;
        if (k.first && v == 2) {
            std::string want;
            ToEngine(k.first, &want);
            EXPECT_EQ(c.Alts(), std::vector<std::string>{want}) << k.word;
        }
    }
}

TEST_F(SpellGerman, CandidatesShortestFirst) {
    ASSERT_EQ(c.init_reply, 0);
    CheckerBlock& b = c.block;
    auto candidates = [&](const char* word) {
        std::snprintf(b.word, sizeof b.word, "%s", word);
        b.word_length = (int16_t)std::strlen(word);
        b.context->record->word_case = 1;
        int n = spell_find_split_candidates(&b);
        std::vector<int> lens;
        for (int i = 0; i < n; ++i) lens.push_back(b.context->compound.candidates[i].first_len);
        return lens;
    };
    std::vector<int> lens = candidates("werkstattleiter");
    auto at = [&](int len) { return std::find(lens.begin(), lens.end(), len) - lens.begin(); };
    ASSERT_NE(at(4), (long)lens.size());   // Werk
    ASSERT_NE(at(9), (long)lens.size());   // Werkstatt
    EXPECT_LT(at(4), at(9));
    EXPECT_TRUE(std::is_sorted(lens.begin(), lens.end()));
    // Shorter than the shortest first part: none.
    EXPECT_TRUE(candidates("h").empty());
    EXPECT_TRUE(candidates("xqzv").empty());
}

TEST(SpellCompound, JoinCaseAndSharpS) {
    SpellMask initial{}, none{}, all{}, out{};
    spell_mask_set(&initial, 0);
    for (int i = 0; i < 10; ++i) spell_mask_set(&all, i);
    EXPECT_EQ(spell_join_case(1, &initial, 4, 0, &none, &out), 1);
    EXPECT_TRUE(spell_mask_test(&out, 0));
    EXPECT_FALSE(spell_mask_test(&out, 4));
    EXPECT_EQ(spell_join_case(2, &all, 4, 2, &all, &out), 2);
    EXPECT_EQ(spell_join_case(0, &none, 4, 1, &initial, &out), 3);
    EXPECT_TRUE(spell_mask_test(&out, 4));   // the second part's capital at the split
    EXPECT_FALSE(spell_mask_test(&out, 0));
    EXPECT_EQ(spell_join_case(0, &none, 3, 0, &none, &out), 0);
    // Sharp s written out.
    char t[SPELL_WORD_BUF] = "stra\xDF" "e";
    int n = 6;
    EXPECT_EQ(spell_expand_sharp_s(t, &n), 1);
    EXPECT_STREQ(t, "strasse");
    EXPECT_EQ(n, 7);
    EXPECT_EQ(spell_expand_sharp_s(t, &n), 0);
}

TEST_F(SpellGerman, LinkCodesOutsideTheirTableAreRefused) {
    ASSERT_EQ(c.init_reply, 0);
    // Compounds the lexicon does not hold whole: Straße + n + Laterne, and
    // Haus + Tier + Arzt (no linking element).
    std::string w, h;
    ToEngine("Straßenlaterne", &w);
    ToEngine("Haustierarzt", &h);
    for (const std::string& s : spt::StoredWords("igrf9521.dat")) ASSERT_TRUE(s != w && s != h) << s;
    ASSERT_EQ(c.Verify(w), 10);
    CheckerContext* ctx = c.block.context;
    const uint32_t size = ctx->section_size[SEC_LINK];
    ASSERT_GE(size, 12u);
    // A table that ends before code 2 ("n").
    ctx->section_size[SEC_LINK] = 8;
    EXPECT_NE(c.Verify(w), 10);
    // An entry without its NUL is refused too.
    ctx->section_size[SEC_LINK] = size;
    unsigned char saved[4];
    std::memcpy(saved, ctx->sections[SEC_LINK] + 8, 4);
    std::memcpy(ctx->sections[SEC_LINK] + 8, "nnnn", 4);
    EXPECT_NE(c.Verify(w), 10);
    std::memcpy(ctx->sections[SEC_LINK] + 8, saved, 4);
    // No linking table at all: not even code 0 is inside it.
    ASSERT_EQ(c.Verify(h), 10);
    ctx->section_size[SEC_LINK] = 0;
    EXPECT_NE(c.Verify(h), 10);
    ctx->section_size[SEC_LINK] = size;
    EXPECT_EQ(c.Verify(w), 10);
    EXPECT_EQ(c.Verify(h), 10);
}

// Long random sequences: words made of pieces of compounds, separators,
// digits and marks in every case, checked in a row (the word hash table,
// the previous word and the compound record carry over), then again over
// damaged compound tables (the prefix hash, the linking table and the
// link-check table overwritten at random, their sizes kept): the verdicts
// stay verdicts and nothing is read out of bounds (the sanitizers watch).
TEST_F(SpellGerman, RandomWordsAndDamagedCompoundTables) {
    ASSERT_EQ(c.init_reply, 0);
    const char* const pieces[] = {"haus", "t\xFC" "r", "arbeit", "s", "zeit", "schiff", "fahrt", "stra\xDF" "e", "n",
                                  "bahn", "ein", "-", "/", "3", "fach", "SS", "ss", "'", "(", ")", ".", "e", "en",
                                  "kinder", "garten", "x", "\"", ",", "\xAB", "\xBB"};
    std::mt19937 rng(1441);
    auto random_word = [&] {
        std::string w;
        const int n = 1 + (int)(rng() % 8);
        for (int i = 0; i < n; ++i) w += pieces[rng() % std::size(pieces)];
        for (char& ch : w)
            if (rng() % 4 == 0 && ch >= 'a' && ch <= 'z') ch = (char)(ch - 32);
        if (w.size() > 70) w.resize(70);
        return w;
    };
    auto run = [&](int count) {
        int answered = 0;
        for (int i = 0; i < count; ++i) {
            const int v = c.Verify(random_word());
            if (v == 10 || v == 11 || v == 2 || v == 3 || v == 4 || v == 8) ++answered;
            else ADD_FAILURE() << "reply " << v;
            EXPECT_LE(c.block.alt_count, SPELL_ALT_MAX);
        }
        return answered;
    };
    EXPECT_EQ(run(3000), 3000);
    CheckerContext* ctx = c.block.context;
    for (int round = 0; round < 20; ++round) {
        for (int s : {SEC_PREFIX_HASH, SEC_LINK, SEC_STRINGS}) {
            unsigned char* t = ctx->sections[s];
            const uint32_t size = ctx->section_size[s];
            ASSERT_TRUE(t && size > 0);
            for (int k = 0; k < 8; ++k) t[rng() % size] = (unsigned char)rng();
        }
        EXPECT_EQ(run(150), 150);
    }
}

}  // namespace

namespace {

// A small German lexicon from a Hunspell dictionary and affix file written
// here: first parts (x), last parts (z).
struct SmallGerman {
    std::string dir;
    std::unique_ptr<spt::Checker> c;
    explicit SmallGerman(const std::vector<std::string>& dic, const std::string& alternatives = "") {
        dir = kvt::ScratchDir("de-small") + "/";
        std::string extra;
        if (!alternatives.empty()) {
            kvt::WriteFile(dir + "alt.txt", kvt::Bytes(alternatives.begin(), alternatives.end()));
            extra = " --link-alternatives '" + dir + "alt.txt'";
        }
        std::string aff = "SET UTF-8\nCOMPOUNDBEGIN x\nCOMPOUNDEND z\nONLYINCOMPOUND o\nNEEDAFFIX h\nCOMPOUNDMIN 2\n";
        std::string text = std::to_string(dic.size()) + "\n";
        for (const auto& w : dic) text += w + "\n";
        kvt::WriteFile(dir + "de.aff", kvt::Bytes(aff.begin(), aff.end()));
        kvt::WriteFile(dir + "de.dic", kvt::Bytes(text.begin(), text.end()));
        EXPECT_TRUE(spt::BuildLexicon("/dev/null", dir + "de.dat", 6, "--hunspell '" + dir + "de.dic'" + extra));
        c = std::make_unique<spt::Checker>(dir, "de.dat", 6, 0xC0);
    }
};

// Words the lexicon holds in two spellings (a tripled letter and one left
// out, "kk" and "ck"): each is right, and the other spelling comes back in
// alt_form with the direction in the list flags; so do the parts of a
// hyphenated group, and a compound with such a part.
TEST(SpellCompound, SpellingPairs) {
    SmallGerman de({"Schifffahrt/xz", "Schiffahrt/xz", "Schifffahrts/xh", "Schiffahrts/xh", "Stukkateur/xz", "Stuckateur/xz", "Fahrt/xz", "Schiff/xz",
                    "Amt/xz", "Haus/xz", "Rolladen/xz", "Rollladen/xz", "III", "II",
                    "Sauerstoffflasche/z", "Sauerstofflasche/z",
                    // A "ck" form with a tripled letter elsewhere; the lexicon
                    // also holds it with that letter four times.
                    "Schifffahrtsstukkateur/z", "Schifffahrtsstuckateur/z", "Schiffffahrtsstuckateur/z"});
    ASSERT_EQ(de.c->init_reply, 0);
    struct Case {
        const char* word;
        int verdict;
        const char* alt;   // "" none
        int flag;          // list flag of the direction: 2 (tripled/kk form), 4 (doubled/ck form)
    } cases[] = {
        {"Schifffahrt", 10, "Schiffahrt", 2},
        {"Schiffahrt", 10, "Schifffahrt", 4},
        {"SCHIFFFAHRT", 10, "SCHIFFAHRT", 2},
        {"schifffahrt", 2, "", 0},              // a noun in lower case: the case verdict stands
        {"Stukkateur", 10, "Stuckateur", 2},
        {"Stuckateur", 10, "Stukkateur", 4},
        {"Rollladen", 10, "Rolladen", 2},
        {"Rolladen", 10, "Rollladen", 4},
        {"Haus", 10, "", 0},                    // no pair
        {"III", 10, "", 0},                     // a numeral in capitals is no spelling pair
        {"Sauerstoffflasche", 10, "", 0},       // three consonants before a consonant stay
        {"Schiff", 10, "", 0},
        {"Haus-Schifffahrt", 10, "Haus-Schiffahrt", 0},   // a part of a group
        {"Stuckateur-Haus", 10, "Stukkateur-Haus", 0},
        // compounds with such a part: the compound with its other spelling
        {"Schifffahrtsamt", 10, "Schiffahrtsamt", 2},
        {"Schiffahrtsamt", 10, "Schifffahrtsamt", 4},
        {"Hausstuckateur", 10, "Hausstukkateur", 4},
        {"HAUSSTUKKATEUR", 10, "HAUSSTUCKATEUR", 2},
        {"Hausamt", 10, "", 0},
        // A run of three is passed over: its other spelling is the "kk" one.
        {"Schifffahrtsstuckateur", 10, "Schifffahrtsstukkateur", 4},
    };
    for (const Case& k : cases) {
        CheckerBlock& b = de.c->block;
        const int v = de.c->Verify(k.word);
        EXPECT_EQ(v, k.verdict) << k.word;
        if (k.verdict != 10) continue;
        EXPECT_EQ(std::string(b.alt_form), k.alt) << k.word;
        if (k.alt[0]) {
            EXPECT_TRUE(b.list_flags & 0x40) << k.word;
        }
        if (k.flag) {
            EXPECT_TRUE(b.list_flags & k.flag) << k.word;
            EXPECT_FALSE(b.list_flags & (6 & ~k.flag)) << k.word;
        }
        // A compound rebuilt from a part written with the tripled letter or
        // "kk", with no boundary marker typed in it, is flagged so.
        const bool rebuilt_tripled = (b.list_flags & 0x10) && k.flag == 2;
        EXPECT_EQ((b.word_flags & 8) != 0, rebuilt_tripled) << k.word;
    }
    // Typed boundary markers: the flag only for an unmarked boundary of the
    // part (these small lexicons keep no boundaries inside a part).
    for (const char* w : {"Schiff=fahrtsamt", "Sch=ifffahrtsamt", "Haus=stukk=ateur"}) {
        EXPECT_EQ(de.c->Verify(w), 10) << w;
        EXPECT_FALSE(de.c->block.word_flags & 8) << w;
    }
}

// A first part's linking alternatives: a compound written with one of the
// part's linking elements (or none) that the lexicon holds whole with an
// alternative one is answered with the stored form; compounds the lexicon does not hold so,
// and parts without alternatives, stay right.
TEST(SpellCompound, LinkingAlternatives) {
    SmallGerman de({"Schwein/x", "Schweine/xh", "Braten/xz", "Schweinsbraten/z", "Stall/xz", "Haus/x",
                    "Hauses/xh", "Tür/z"},
                   "Schwein s\nHaus -\n");
    ASSERT_EQ(de.c->init_reply, 0);
    struct Case {
        const char* word;
        int verdict;
        const char* first;
    } cases[] = {
        {"Schweinebraten", 2, "Schweinsbraten"},   // stored whole with "s"
        {"SCHWEINEBRATEN", 2, "SCHWEINSBRATEN"},
        {"schweinebraten", 2, "Schweinsbraten"},
        {"Schweinsbraten", 10, nullptr},
        {"Schweinestall", 10, nullptr},            // not stored whole with "s"
        {"Schweinbraten", 2, "Schweinsbraten"},    // without a link alike
        {"Hausestür", 10, nullptr},                // an empty alternative ends the group
    };
    for (const Case& k : cases) {
        std::string e, want;
        ASSERT_TRUE(ToEngine(k.word, &e));
        const int v = de.c->Verify(e);
        EXPECT_EQ(v, k.verdict) << k.word;
        if (k.first && v == 2) {
            ToEngine(k.first, &want);
            EXPECT_EQ(de.c->Alt(0), want) << k.word;
        }
    }
}

}  // namespace
