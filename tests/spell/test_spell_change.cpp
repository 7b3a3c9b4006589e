// Change entries of the user dictionary ("teh" marked "change to the"):
// the checker answers a marked word with its replacement when the word's
// capitals allow it, a mark without replacement leaves the word to the
// lexicon, marked words are left out of the suggestions, and the marks and
// their replacements survive a save and a reopen (text and compressed
// dictionaries).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spell_fixture.h"
#include "spell/spell_packdict.h"
#include "spell/spell_userdict.h"

namespace {

struct Client {
    ManagerBlock client{};
    std::string dir;
    Client() {
        dir = kvt::ScratchDir("chg") + "/";
        client.command = SPELL_DM_OPEN_CLIENT;
        EXPECT_EQ(spell_dict_request(&client, nullptr), 0);
    }
    ~Client() {
        client.command = SPELL_DM_CLOSE_CLIENT;
        spell_dict_request(&client, nullptr);
    }
    ManagerBlock Block(const std::string& name, int kind) {
        ManagerBlock b{};
        b.client = client.client;
        b.language = 16;
        b.kind = static_cast<uint8_t>(kind);
        b.size = 4;
        std::snprintf(b.dir, sizeof b.dir, "%s", dir.c_str());
        std::snprintf(b.work_dir, sizeof b.work_dir, "%s", dir.c_str());
        std::snprintf(b.name, sizeof b.name, "%s", name.c_str());
        return b;
    }
    static int Do(ManagerBlock* b, int command) {
        b->command = command;
        return spell_dict_request(b, nullptr);
    }
};

// The user's file: marks with and without replacement, in several cases,
// a plain word, and a replacement with a letter the engine codes apart
// (0x9C, "oe" joined, in the file's character set).
const char kDictionary[] =
    "#HEADER START#1#16#0#0#=#HEADER END#\r\n"
    "#teh#1#the\r\n"
    "#ADN#1#AND\r\n"
    "#Becuase#1#Because\r\n"
    "#alot#1\r\n"
    "#fro#1\r\n"
    "#oeuvre#1#\x9Cuvre\r\n"
    "#iPone#1#iPhone\r\n"
    "#Kavalerion#0\r\n"
    "#iKav#0\r\n";

struct Verdict {
    const char* word;
    int reply;
    const char* first;   // the first string of the list for reply 2
};

// The replacement goes with the word's capitals; a mark stored with more
// capitals than the word has gives nothing, and the lexicon answers; a mark
// without replacement leaves the word to the lexicon ("fro" is a word,
// "alot" is not).
const Verdict kVerdicts[] = {
    {"teh", 2, "the"},          {"Teh", 2, "The"},      {"TEH", 2, "THE"},   {"ADN", 2, "AND"},
    {"adn", 11, nullptr},       {"Adn", 11, nullptr},   {"becuase", 11, nullptr},
    {"Becuase", 2, "Because"},  {"BECUASE", 2, "BECAUSE"},
    {"alot", 11, nullptr},      {"fro", 10, nullptr},   {"oeuvre", 2, "\xF7uvre"},
    {"Kavalerion", 10, nullptr}, {"kavalerion", 2, "Kavalerion"}, {"the", 10, nullptr},
    {"iPone", 2, "iPhone"},     {"ipone", 11, nullptr}, {"IPONE", 11, nullptr},
    {"iKav", 10, nullptr},      {"ikav", 2, "iKav"},
};

void ExpectVerdicts(spt::Checker& c, const char* label) {
    for (const Verdict& v : kVerdicts) {
        int r = c.Verify(v.word);
        if (r == 4) r = 10;
        EXPECT_EQ(r, v.reply) << label << ": " << v.word << " gave " << c.Alt();
        if (v.first && r == 2) {
            EXPECT_EQ(c.Alt(), v.first) << label << ": " << v.word;
        }
    }
}

std::vector<std::string> Suggest(spt::Checker& c, const std::string& word) {
    if (c.Verify(word) != 11) return {};
    c.block.command = SPELL_CMD_SUGGEST;
    c.block.suggest_no_pause = 1;
    int r = spell_check_request("", &c.block);
    for (int guard = 0; r == 20 && guard < 64; ++guard) {
        c.block.command = SPELL_CMD_CONTINUE;
        r = spell_check_request("", &c.block);
    }
    std::vector<std::string> out;
    for (int i = 0; i < c.block.alt_count; ++i) out.push_back(c.Alt(i));
    return out;
}

bool Has(const std::vector<std::string>& v, const std::string& w) {
    for (const std::string& s : v)
        if (s == w) return true;
    return false;
}

std::string ReadText(const std::string& path) {
    kvt::Bytes b = kvt::ReadFile(path);
    return std::string(b.begin(), b.end());
}

TEST(SpellChangeEntries, VerdictsSaveAndReopen) {
    Client m;
    kvt::WriteFile(m.dir + "marks", kvt::Bytes(kDictionary, kDictionary + sizeof kDictionary - 1));
    ManagerBlock b = m.Block("marks", 1);
    ASSERT_EQ(Client::Do(&b, SPELL_DM_OPEN), 0);
    EXPECT_EQ(dictset_slot(b.dict)->change_count, 7);
    {
        spt::Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
        ASSERT_EQ(c.init_reply, 0);
        // Without the client's dictionaries the marked words are the lexicon's.
        EXPECT_EQ(c.Verify("teh"), 11);
        c.block.client = m.client.client;
        ExpectVerdicts(c, "opened");
    }
    // Saved (sorted, with the header) and opened again: the marks, the
    // replacements and the letters outside ASCII come back as they were.
    b.format = 4;
    std::snprintf(b.save_dir, sizeof b.save_dir, "%s", m.dir.c_str());
    std::snprintf(b.save_name, sizeof b.save_name, "marks2");
    ASSERT_EQ(Client::Do(&b, SPELL_DM_SAVE_SORTED), 0);
    ASSERT_EQ(Client::Do(&b, SPELL_DM_CLOSE), 0);
    const std::string saved = ReadText(m.dir + "marks2");
    for (const char* line : {"#teh#1#the\r\n", "#ADN#1#AND\r\n", "#Becuase#1#Because\r\n", "#alot#1\r\n",
                             "#fro#1\r\n", "#oeuvre#1#\x9Cuvre\r\n", "#iPone#1#iPhone\r\n", "#Kavalerion#0\r\n", "#iKav#0\r\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
    ManagerBlock again = m.Block("marks2", 1);
    ASSERT_EQ(Client::Do(&again, SPELL_DM_OPEN), 0);
    {
        spt::Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
        ASSERT_EQ(c.init_reply, 0);
        c.block.client = m.client.client;
        ExpectVerdicts(c, "reopened");
    }
    Client::Do(&again, SPELL_DM_CLOSE);
}

TEST(SpellChangeEntries, CompressedDictionaryMarks) {
    Client m;
    const PackedWord words[] = {{"teh", 1, "the", nullptr},
                                {"ADN", 1, "AND", nullptr},
                                {"Becuase", 1, "Because", nullptr},
                                {"alot", 1, nullptr, nullptr},
                                {"fro", 1, nullptr, nullptr},
                                {"oeuvre", 1, "\xF7uvre", nullptr},
                                {"iPone", 1, "iPhone", nullptr},
                                {"Kavalerion", 0, nullptr, nullptr},
                                {"iKav", 0, nullptr, nullptr}};
    ASSERT_EQ(packdict_write((m.dir + "marks.pk").c_str(), 5, 16, words, 9, 1024, 0), 0);
    ManagerBlock b = m.Block("marks.pk", 5);
    ASSERT_EQ(Client::Do(&b, SPELL_DM_OPEN), 0);
    spt::Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    c.block.client = m.client.client;
    ExpectVerdicts(c, "compressed");
    c.Close();
    Client::Do(&b, SPELL_DM_CLOSE);
}

TEST(SpellChangeEntries, MarkedWordsAreNoSuggestions) {
    // Lexicon words the user marked are left out of the suggestions, in
    // the case class of the mark only.
    struct Case {
        const char* typo;
        const char* marked;   // a lexicon word the typo's suggestions hold
    } cases[] = {{"frk", "fro"}, {"hte", "the"}, {"recieve", "receive"}};
    for (const Case& k : cases) {
        Client m;
        std::string text = "#HEADER START#1#16#0#0#=#HEADER END#\r\n#" + std::string(k.marked) + "#1\r\n";
        kvt::WriteFile(m.dir + "marks", kvt::Bytes(text.begin(), text.end()));
        spt::Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
        ASSERT_EQ(c.init_reply, 0);
        c.block.client = m.client.client;
        std::vector<std::string> before = Suggest(c, k.typo);
        ASSERT_TRUE(Has(before, k.marked)) << k.typo;
        ManagerBlock b = m.Block("marks", 1);
        ASSERT_EQ(Client::Do(&b, SPELL_DM_OPEN), 0);
        std::vector<std::string> after = Suggest(c, k.typo);
        EXPECT_FALSE(Has(after, k.marked)) << k.typo;
        // The other suggestions stay.
        for (const std::string& s : before) {
            if (s != k.marked) {
                EXPECT_TRUE(Has(after, s)) << k.typo << ": " << s;
            }
        }
        Client::Do(&b, SPELL_DM_CLOSE);
        // A mark stored with a capital is another case class: the word in
        // lower case is still offered.
        std::string word = k.marked;
        word[0] = static_cast<char>(word[0] - 32);
        std::string cap = "#HEADER START#1#16#0#0#=#HEADER END#\r\n#" + word + "#1\r\n";
        kvt::WriteFile(m.dir + "capmarks", kvt::Bytes(cap.begin(), cap.end()));
        ManagerBlock d = m.Block("capmarks", 1);
        ASSERT_EQ(Client::Do(&d, SPELL_DM_OPEN), 0);
        EXPECT_TRUE(Has(Suggest(c, k.typo), k.marked)) << k.typo << " with " << cap;
        Client::Do(&d, SPELL_DM_CLOSE);
    }
}

}  // namespace

namespace {

TEST(SpellChangeEntries, FrenchAndGerman) {
    // The lexicons with elided articles and with compounds answer a marked
    // word with its replacement as well (engine character set).
    struct Case {
        const char* lexicon;
        int language;
        uint32_t variants;
        const char* line;
        const char* word;
        int reply;
        const char* first;
    } cases[] = {
        {"ifrf9531.dat", 5, 0xA0, "#tres#1#tr\xE8s", "tres", 2, "tr\xE8s"},
        {"ifrf9531.dat", 5, 0xA0, "#tres#1#tr\xE8s", "Tres", 2, "Tr\xE8s"},
        {"igrf9521.dat", 6, 0xC0, "#Fahrad#1#Fahrrad", "Fahrad", 2, "Fahrrad"},
        {"igrf9521.dat", 6, 0xC0, "#Fahrad#1#Fahrrad", "FAHRAD", 2, "FAHRRAD"},
        {"igrf9521.dat", 6, 0xC0, "#Fahrad#1#Fahrrad", "fahrad", 11, nullptr},
    };
    for (const Case& k : cases) {
        Client m;
        std::string text = "#HEADER START#1#" + std::to_string(k.language) + "#0#0#=#HEADER END#\r\n" + k.line + "\r\n";
        kvt::WriteFile(m.dir + "marks", kvt::Bytes(text.begin(), text.end()));
        ManagerBlock b = m.Block("marks", 1);
        b.language = static_cast<uint8_t>(k.language);
        ASSERT_EQ(Client::Do(&b, SPELL_DM_OPEN), 0);
        spt::Checker c(spt::LexiconDir(), k.lexicon, k.language, k.variants);
        ASSERT_EQ(c.init_reply, 0);
        c.block.client = m.client.client;
        int r = c.Verify(k.word);
        EXPECT_EQ(r, k.reply) << k.word << " gave " << c.Alt();
        if (k.first && r == 2) {
            EXPECT_EQ(c.Alt(), k.first) << k.word;
        }
        c.Close();
        Client::Do(&b, SPELL_DM_CLOSE);
    }
}

}  // namespace
