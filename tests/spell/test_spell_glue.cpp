// The glue: lexicon choice, lazy start, a missing lexicon reported once,
// verdicts and suggestions, the user dictionary in the configuration folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <glob.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "spell_fixture.h"
#include "spell/spell_glue.h"

namespace {

std::string g_locale = "C";
std::string g_dir;
std::vector<std::string> g_notices;

int TestConfig(const char* name, char* buf, size_t size) {
    std::string v;
    if (std::string(name) == "KV_LOCALE") v = g_locale;
    else if (std::string(name) == "KV_LOCALE_DIR") v = g_dir;
    else return 0;
    if (v.size() + 1 > size) return 0;
    std::memcpy(buf, v.c_str(), v.size() + 1);
    return (int)v.size() + 1;
}
void TestNotify(const char* message) { g_notices.push_back(message); }

class SpellGlueTest : public ::testing::Test {
protected:
    std::string config;
    void SetUp() override {
        config = kvt::ScratchDir("xdg");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        g_locale = "C";
        g_dir = spt::BuildDir() + "/locale/C";
        g_notices.clear();
        SpellGlueHooks h{TestConfig, TestNotify};
        spl_SetHooks(&h);
        spl_ResetForTests();
    }
    void TearDown() override {
        spl_ResetForTests();
        spl_SetHooks(nullptr);
        unsetenv("XDG_CONFIG_HOME");
    }
    static SpellCheckResult Check(const char* word) {
        SpellCheckResult r{};
        GlxChar* w = glx_StringFromNative(word);
        spl_CheckWord(w, &r);
        glx_StringFree(w);
        return r;
    }
    static std::string Text(const SpellCheckResult& r) {
        return r.suggestions ? glx_StringToStd(r.suggestions) : std::string();
    }
};

TEST_F(SpellGlueTest, LexiconChoiceByLocale) {
    struct Case {
        const char* locale;
        const char* file;
    } cases[] = {{"fr", "ifrf9531.dat"}, {"FR", "ifrf9531.dat"}, {"de", "igrf9521.dat"}, {"De", "igrf9521.dat"},
                 {"fr_FR", "ienm9522.dat"}, {"C", "ienm9522.dat"}, {"ja", "ienm9522.dat"}};
    for (const Case& c : cases) {
        spl_ResetForTests();
        g_locale = c.locale;
        EXPECT_EQ(spl_Start(), 1) << c.locale;
        EXPECT_EQ(std::string(tool_SpellLexiconDir()), g_dir + "/") << c.locale;
        spl_SelectLexicon();
        spl_ResetForTests();
    }
    // A locale folder without lexicons uses the neutral one beside it.
    g_locale = "de";
    g_dir = spt::BuildDir() + "/locale/de";
    EXPECT_EQ(spl_Start(), 1);
    EXPECT_EQ(std::string(tool_SpellLexiconDir()), spt::BuildDir() + "/locale/C/");
}

TEST_F(SpellGlueTest, EnglishVerdicts) {
    SpellCheckResult r = Check("hello");
    EXPECT_EQ(r.status, SPELL_STATUS_OK);
    EXPECT_EQ(r.suggestions, nullptr);
    r = Check("helo");
    EXPECT_EQ(r.status, SPELL_STATUS_SUGGEST);
    EXPECT_NE((" " + Text(r)).find(" hello "), std::string::npos) << Text(r);
    glx_StringFree(r.suggestions);
    r = Check("qzxvbnk");   // nothing near it
    EXPECT_EQ(r.status, SPELL_STATUS_WRONG);
    EXPECT_EQ(r.suggestions, nullptr);
    r = Check("london");
    EXPECT_EQ(r.status, SPELL_STATUS_SUGGEST);
    EXPECT_EQ(Text(r), "London ");
    glx_StringFree(r.suggestions);
    EXPECT_EQ(Check(std::string(70, 'q').c_str()).status, SPELL_STATUS_OK);    // longer than the engine takes
    EXPECT_EQ(Check(std::string(600, 'q').c_str()).status, SPELL_STATUS_OK);   // longer than the buffer
    EXPECT_EQ(Check("\xE6\x97\xA5\xE6\x9C\xAC").status, SPELL_STATUS_OK);       // not in the character set
    EXPECT_EQ(Check("caf\xC3\xA9").status, SPELL_STATUS_OK);                    // café: through Windows-1252
    EXPECT_EQ(Check("clich\xC3\xA9s").status, SPELL_STATUS_OK);
    EXPECT_TRUE(g_notices.empty());
}

// The dialog's list begins with the nearest words: one edit away before
// farther ones, the likelier slip first, accent variants of French first.
TEST_F(SpellGlueTest, TheNearestWordsComeFirst) {
    struct Case {
        const char* locale;
        const char* word;
        const char* right;
        size_t within;   // among the first so many
    } cases[] = {
        {"C", "maager", "manager", 1},              // not "meager maiger manger mauger laager"
        {"C", "firts", "first", 1},
        {"C", "presen", "present", 2},              // before "person", two edits away
        {"fr", "eleve", "\xC3\xA9l\xC3\xA8ve", 2},   // élève, an accent variant
    };
    for (const Case& k : cases) {
        spl_ResetForTests();
        g_locale = k.locale;
        SpellCheckResult r = Check(k.word);
        EXPECT_EQ(r.status, SPELL_STATUS_SUGGEST) << k.word;
        std::istringstream list(Text(r));
        std::vector<std::string> words;
        for (std::string w; list >> w;) words.push_back(w);
        const size_t at = std::find(words.begin(), words.end(), k.right) - words.begin();
        EXPECT_LT(at, k.within) << k.word << ": " << Text(r);
        glx_StringFree(r.suggestions);
    }
}

TEST_F(SpellGlueTest, AWordMetAgainGetsTheSameAnswer) {
    // The suggestions of an unknown word are kept for its next occurrence;
    // every occurrence gets what the first did, whatever came between.
    const char* words[] = {"helo", "Helo", "wrold", "qzxvbnk", "the", "helo", "recieve", "wrold", "Helo", "qzxvbnk"};
    std::map<std::string, std::pair<int, std::string>> first;
    for (int round = 0; round < 2; ++round)
        for (const char* w : words) {
            SpellCheckResult r = Check(w);
            auto answer = std::make_pair(r.status, Text(r));
            glx_StringFree(r.suggestions);
            auto [at, fresh] = first.emplace(w, answer);
            if (!fresh) {
                EXPECT_EQ(at->second, answer) << w;
            }
        }
    EXPECT_EQ(first["helo"].first, SPELL_STATUS_SUGGEST);
    EXPECT_EQ(first["Helo"].second.rfind("Hello ", 0), 0u) << first["Helo"].second;
    EXPECT_EQ(first["qzxvbnk"].first, SPELL_STATUS_WRONG);
    // A word the user adds is accepted from then on.
    spl_AddUserWord("wrold");
    EXPECT_EQ(Check("wrold").status, SPELL_STATUS_OK);
}

TEST_F(SpellGlueTest, TheUsersWordsAreSuggestedFirst) {
    // A word close to one of the user dictionary gets it ahead of the
    // lexicon's suggestions, in the word's capitals.
    SpellCheckResult before = Check("zebrafisk");
    const std::string without = Text(before);
    glx_StringFree(before.suggestions);
    EXPECT_EQ((" " + without).find(" zebrafish "), std::string::npos) << without;
    spl_AddUserWord("zebrafish");
    struct Case {
        const char* word;
        const char* first;
    } cases[] = {{"zebrafisk", "zebrafish"}, {"Zebrafisk", "Zebrafish"}, {"zebrafsh", "zebrafish"}};
    for (const Case& k : cases) {
        SpellCheckResult r = Check(k.word);
        const std::string text = Text(r);
        glx_StringFree(r.suggestions);
        EXPECT_EQ(r.status, SPELL_STATUS_SUGGEST) << k.word;
        EXPECT_EQ(text.rfind(std::string(k.first) + " ", 0), 0u) << k.word << ": " << text;
        // Each suggestion once.
        std::set<std::string> seen;
        std::istringstream words(text);
        std::string w;
        while (words >> w) EXPECT_TRUE(seen.insert(w).second) << k.word << ": " << w;
    }
    // The lexicon's suggestions follow.
    SpellCheckResult r = Check("helo");
    EXPECT_NE((" " + Text(r)).find(" hello "), std::string::npos) << Text(r);
    glx_StringFree(r.suggestions);
    EXPECT_EQ(Check("zebrafish").status, SPELL_STATUS_OK);
}

TEST_F(SpellGlueTest, OneWrongPartOfAGroupGetsOffers) {
    // A group of words joined by hyphens or slashes with one wrong part
    // gets the suggestions for that part joined with the others.
    struct Case {
        const char* word;
        const char* offer;
    } cases[] = {{"norht-south", "north-south"}, {"Norht-South", "North-South"}, {"input/ouptut", "input/output"}};
    for (const Case& k : cases) {
        SpellCheckResult r = Check(k.word);
        const std::string text = Text(r);
        glx_StringFree(r.suggestions);
        EXPECT_EQ(r.status, SPELL_STATUS_SUGGEST) << k.word;
        EXPECT_NE((" " + text).find(std::string(" ") + k.offer + " "), std::string::npos) << k.word << ": " << text;
    }
}

TEST_F(SpellGlueTest, GermanAndFrenchVerdicts) {
    g_locale = "de";
    EXPECT_EQ(Check("Stra\xC3\x9F" "e").status, SPELL_STATUS_OK);
    SpellCheckResult r = Check("Strasze");
    EXPECT_EQ(r.status, SPELL_STATUS_SUGGEST);
    EXPECT_NE((" " + Text(r)).find(" Stra\xC3\x9F" "e "), std::string::npos) << Text(r);
    glx_StringFree(r.suggestions);
    EXPECT_EQ(Check("gr\xC3\xBC\xC3\x9F" "en").status, SPELL_STATUS_OK);
    // An abbreviation ends a compound after a hyphen.
    EXPECT_EQ(Check("Arbeits-DVD").status, SPELL_STATUS_OK);
    r = Check("ArbeitsDVD");
    EXPECT_EQ(r.status, SPELL_STATUS_SUGGEST);
    EXPECT_EQ(Text(r).rfind("Arbeits-DVD", 0), 0u) << Text(r);
    glx_StringFree(r.suggestions);
    spl_ResetForTests();
    g_locale = "fr";
    EXPECT_EQ(Check("fen\xC3\xAAtre").status, SPELL_STATUS_OK);
    r = Check("fenetre");
    EXPECT_EQ(r.status, SPELL_STATUS_SUGGEST);
    EXPECT_NE((" " + Text(r)).find(" fen\xC3\xAAtre "), std::string::npos) << Text(r);
    glx_StringFree(r.suggestions);
    EXPECT_EQ(Check("aujourd'hui").status, SPELL_STATUS_OK);
}

// A French word whose article lost its apostrophe ("lhomme") is offered
// with the article and the word's capitals: the dialog replaces the whole
// word, so "homme" alone would drop the article.
TEST_F(SpellGlueTest, AMissingApostropheIsOfferedWithTheArticle) {
    g_locale = "fr";
    const struct {
        const char* word;
        const char* offer;
    } cases[] = {{"lhomme", "l'homme "}, {"Lhomme", "L'homme "}, {"LHOMME", "L'HOMME "}, {"dhier", "d'hier "}};
    for (const auto& k : cases) {
        SpellCheckResult r = Check(k.word);
        EXPECT_EQ(r.status, SPELL_STATUS_SUGGEST) << k.word;
        EXPECT_EQ(Text(r), k.offer) << k.word;
        glx_StringFree(r.suggestions);
    }
    // An article and its word written together with the apostrophe are right.
    EXPECT_EQ(Check("l'homme").status, SPELL_STATUS_OK);
}

TEST_F(SpellGlueTest, MissingLexiconIsReportedOnceAndCannotCheck) {
    g_dir = kvt::ScratchDir("nolex");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Check("anything").status, SPELL_STATUS_UNAVAILABLE);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_NE(g_notices[0].find("ienm9522.dat"), std::string::npos);
    EXPECT_EQ(spl_Available(), 0);
    spl_AddUserWord("word");   // nothing to add to
    // An unreadable or wrong file is reported the same way.
    spl_ResetForTests();
    g_notices.clear();
    kvt::WriteFile(g_dir + "/ienm9522.dat", kvt::Bytes(2000, 0x43));
    EXPECT_EQ(Check("anything").status, SPELL_STATUS_UNAVAILABLE);
    EXPECT_EQ(g_notices.size(), 1u);
    // A lexicon of another language under the English name: the same.
    spl_ResetForTests();
    g_notices.clear();
    kvt::WriteFile(g_dir + "/ienm9522.dat", kvt::ReadFile(spt::LexiconDir() + "ifrf9531.dat"));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Check("the").status, SPELL_STATUS_UNAVAILABLE);
    EXPECT_EQ(g_notices.size(), 1u);
}

TEST_F(SpellGlueTest, UserWordsAreKeptInTheConfigurationFolder) {
    EXPECT_EQ(Check("Kavalerion").status, SPELL_STATUS_WRONG);
    spl_AddUserWord("Kavalerion");
    spl_AddUserWord("zorbify");
    EXPECT_EQ(Check("Kavalerion").status, SPELL_STATUS_OK);
    EXPECT_EQ(Check("zorbify").status, SPELL_STATUS_OK);
    EXPECT_EQ(Check("Zorbify").status, SPELL_STATUS_OK);
    spl_Shutdown();
    std::string dict = config + "/kavalerion/quorin_dict";
    kvt::Bytes saved = kvt::ReadFile(dict);
    EXPECT_EQ(std::string(saved.begin(), saved.end()), "Kavalerion\r\nzorbify\r\n");
    struct stat st;
    ASSERT_EQ(::stat((config + "/kavalerion").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The next run reads them; a removal alone is saved too.
    EXPECT_EQ(Check("zorbify").status, SPELL_STATUS_OK);
    spl_RemoveUserWord("zorbify");
    EXPECT_EQ(Check("zorbify").status, SPELL_STATUS_WRONG);
    spl_Shutdown();
    saved = kvt::ReadFile(dict);
    EXPECT_EQ(std::string(saved.begin(), saved.end()), "Kavalerion\r\n");
    // A refused add (the word is there already) marks nothing as changed:
    // with the file taken away meanwhile, nothing is written back at exit.
    EXPECT_EQ(Check("Kavalerion").status, SPELL_STATUS_OK);
    ASSERT_EQ(std::remove(dict.c_str()), 0);
    spl_AddUserWord("Kavalerion");
    spl_AddUserWord("\"...\"");   // trims to nothing: no change either
    spl_Shutdown();
    EXPECT_NE(::access(dict.c_str(), F_OK), 0);
    // Nothing stays in the folder: the work files are gone.
    EXPECT_EQ(std::system(("test $(ls -A '" + config + "/kavalerion' | wc -l) -eq 0").c_str()), 0);
}

// The folder of the dictionary is gone when the program ends (here a
// regular file stands in its place, which stops root as well as a user):
// the words are saved in a private folder under the temporary folder and
// the user is told where; when that fails too the user is told they are
// lost.  Either way the message names the dictionary's own place.
TEST_F(SpellGlueTest, AFailedSaveAtExitIsReportedAndTheWordsAreKept) {
    const std::string folder = config + "/kavalerion", dict = folder + "/quorin_dict";
    const std::string tmp = kvt::ScratchDir("rescue");
    struct Case {
        bool rescue_possible;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rescue_possible);
        (void)std::system(("rm -rf '" + folder + "' '" + folder + ".moved' '" + tmp + "'/*").c_str());
        g_notices.clear();
        const std::string tmpdir = c.rescue_possible ? tmp : tmp + "/plain-file/below";
        if (!c.rescue_possible) kvt::WriteFile(tmp + "/plain-file", kvt::Bytes(3, 'x'));
        setenv("TMPDIR", tmpdir.c_str(), 1);
        EXPECT_EQ(Check("zorbify").status, SPELL_STATUS_WRONG);
        spl_AddUserWord("zorbify");
        spl_AddUserWord("Kavalerion");
        ASSERT_EQ(std::rename(folder.c_str(), (folder + ".moved").c_str()), 0);
        kvt::WriteFile(folder, kvt::Bytes(3, 'x'));
        spl_Shutdown();
        unsetenv("TMPDIR");
        ASSERT_EQ(g_notices.size(), 1u);
        const std::string& m = g_notices[0];
        EXPECT_NE(m.find("could not be saved to \"" + dict + "\""), std::string::npos) << m;
        if (c.rescue_possible) {
            glob_t g{};
            ASSERT_EQ(::glob((tmp + "/kavalerion-words-*").c_str(), 0, nullptr, &g), 0);
            ASSERT_EQ(g.gl_pathc, 1u);
            const std::string found = g.gl_pathv[0];
            ::globfree(&g);
            const std::string rescued = found + "/quorin_dict";
            EXPECT_NE(m.find("saved to \"" + rescued + "\" instead"), std::string::npos) << m;
            kvt::Bytes saved = kvt::ReadFile(rescued);
            EXPECT_EQ(std::string(saved.begin(), saved.end()), "Kavalerion\r\nzorbify\r\n");
            struct stat st;
            ASSERT_EQ(::stat(found.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            // Moved where it belongs, the next run has the words.
            ASSERT_EQ(std::remove(folder.c_str()), 0);
            ASSERT_EQ(std::rename((folder + ".moved").c_str(), folder.c_str()), 0);
            ASSERT_EQ(std::rename(rescued.c_str(), dict.c_str()), 0);
            EXPECT_EQ(Check("zorbify").status, SPELL_STATUS_OK);
            EXPECT_EQ(Check("Kavalerion").status, SPELL_STATUS_OK);
            spl_Shutdown();
        } else {
            EXPECT_NE(m.find("are lost"), std::string::npos) << m;
            ASSERT_EQ(std::remove(folder.c_str()), 0);
        }
        spl_ResetForTests();
    }
}

}  // namespace
