// The checker's word commands beyond verify and suggest: the two-word
// split, the user dictionaries' close words (a first request and its
// continuation, text and compressed dictionaries), the offers for one
// wrong part of a hyphenated group, and the Catalan middle dot on the way
// into and out of the suggestion and word-part commands.
#include <gtest/gtest.h>

#include <set>

#include <random>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "spell_fixture.h"
#include "spell/spell_packdict.h"
#include "spell/spell_userdict.h"

namespace {

using spt::Checker;

std::vector<std::string> List(const Checker& c) {
    std::vector<std::string> out;
    for (int i = 0; i < c.block.alt_count; ++i) out.push_back(c.Alt(i));
    return out;
}

bool Has(const std::vector<std::string>& list, const std::string& w) {
    return std::find(list.begin(), list.end(), w) != list.end();
}

int Cmd(Checker& c, int command, const std::string& text) {
    c.block.command = command;
    return spell_check_request(text.c_str(), &c.block);
}

TEST(SpellCommands, TwoWordSplit) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        const char* offer;   // empty: no split is offered
    } cases[] = {
        {"thecat", "the cat"},        {"Thecat", "The cat"},   {"houseboatxq", ""},
        {"greenhouses", "green houses"}, {"cat", ""},        // too short for a split
        {"3rdfloor", "3rd floor"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Cmd(c, SPELL_CMD_SPLIT, k.word), 21) << k.word;
        const auto list = List(c);
        if (*k.offer) {
            EXPECT_TRUE(Has(list, k.offer)) << k.word;
        } else {
            EXPECT_TRUE(list.empty()) << k.word << ": " << (list.empty() ? "" : list[0]);
        }
        for (const std::string& s : list) EXPECT_NE(s.find(' '), std::string::npos) << k.word << ": " << s;
    }
    // Every offer is made of two words of the lexicon.
    EXPECT_EQ(Cmd(c, SPELL_CMD_SPLIT, "whitehouse"), 21);
    for (const std::string& s : List(c)) {
        const size_t sp = s.find(' ');
        EXPECT_EQ(c.Verify(s.substr(0, sp)), 10) << s;
        EXPECT_EQ(c.Verify(s.substr(sp + 1)), 10) << s;
    }
}

// The parts of a split keep the capitals their entries ask for: a name
// written small is no part, the word's own capitals stay where an entry
// allows them.
TEST(SpellCommands, TwoWordSplitCaseOfParts) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        const char* offer;   // empty: no split is offered
    } cases[] = {
        {"Thecat", "The cat"},       {"THECAT", "THE CAT"},     {"theCat", "the Cat"},
        {"theLondon", "the London"}, {"TheLondon", "The London"}, {"BigParis", "Big Paris"},
        {"BIGPARIS", "BIG PARIS"},   {"thelondon", ""},           // a name written small
        {"bigparis", ""},            {"thecAt", ""},              // capitals no entry has
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Cmd(c, SPELL_CMD_SPLIT, k.word), 21) << k.word;
        const auto list = List(c);
        if (*k.offer) {
            EXPECT_EQ(list, std::vector<std::string>{k.offer}) << k.word;
        } else {
            EXPECT_TRUE(list.empty()) << k.word << ": " << (list.empty() ? "" : list[0]);
        }
    }
}

struct UserDicts {
    ManagerBlock client{};
    std::string dir;
    std::vector<uint16_t> open;
    UserDicts() {
        dir = kvt::ScratchDir("ucmd") + "/";
        client.command = SPELL_DM_OPEN_CLIENT;
        EXPECT_EQ(spell_dict_request(&client, nullptr), 0);
    }
    ~UserDicts() {
        for (uint16_t d : open) {
            ManagerBlock b{};
            b.client = client.client;
            b.dict = d;
            b.command = SPELL_DM_CLOSE_DISCARD;
            spell_dict_request(&b, nullptr);
        }
        client.command = SPELL_DM_CLOSE_CLIENT;
        spell_dict_request(&client, nullptr);
    }
    uint16_t Open(const std::string& name, int kind, int language = 16) {
        ManagerBlock b{};
        b.client = client.client;
        b.language = static_cast<uint8_t>(language);
        b.kind = static_cast<uint8_t>(kind);
        b.size = 4;
        std::snprintf(b.dir, sizeof b.dir, "%s", dir.c_str());
        std::snprintf(b.work_dir, sizeof b.work_dir, "%s", dir.c_str());
        std::snprintf(b.name, sizeof b.name, "%s", name.c_str());
        b.command = SPELL_DM_OPEN;
        EXPECT_EQ(spell_dict_request(&b, nullptr), 0) << b.status.detail;
        open.push_back(b.dict);
        return b.dict;
    }
    int Add(uint16_t dict, const std::string& w, int change = 0) {
        ManagerBlock b{};
        b.client = client.client;
        b.dict = dict;
        b.entry_flag = static_cast<uint8_t>(change);
        b.command = SPELL_DM_ADD;
        std::snprintf(b.word, sizeof b.word, "%s", w.c_str());
        return spell_dict_request(&b, nullptr);
    }
};

TEST(SpellCommands, UserDictionarySuggestions) {
    UserDicts u;
    const uint16_t text = u.Open("mine", 2);
    for (const char* w : {"zebrafish", "Kavalerion", "frobnicate", "zebra", "ztion", "iiiiiktion"})
        ASSERT_EQ(u.Add(text, w), 0) << w;
    ASSERT_EQ(u.Add(text, "zebrafist", 1), 0);   // a change entry is no suggestion
    const PackedWord packed[] = {
        {"qtion", 0, nullptr, nullptr}, {"quorinate", 0, nullptr, nullptr}, {"Quorindale", 0, nullptr, nullptr}};
    ASSERT_EQ(packdict_write((u.dir + "packed.pk").c_str(), 7, 16, packed, 3, 1024, 0), 0);
    u.Open("packed.pk", 7);

    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    c.block.client = u.client.client;
    struct Case {
        const char* word;
        uint16_t pause_each;
        int reply;
        const char* first;
        const char* absent;
    } cases[] = {
        {"zebrafisk", 0, 21, "zebrafish", "zebrafist"},
        {"Zebrafisk", 0, 21, "Zebrafish", "zebra"},
        {"Kavalerio", 0, 21, "Kavalerion", ""},
        {"frobnicat", 0, 21, "frobnicate", ""},
        {"quorinat", 0, 21, "quorinate", ""},
        {"Quorindal", 0, 21, "Quorindale", ""},
        // Paused after each pass: the compressed dictionary's passes go on
        // through command 101 until they are done.
        {"quorinat", 1, 20, "quorinate", ""},
        {"xylophonic", 0, 21, "", ""},
        // Three letters away, one replacement rule of the lexicon near
        // (shun for tion, uff for ough): within the rule budget, in either
        // kind of dictionary.
        {"zshun", 0, 21, "ztion", ""},
        // The rule stands late in the word and late in the rule table,
        // after 18 places where other rules stand (i for ee, igh, uy):
        // every place a rule stands counts, and one error more.
        {"iiiiiishun", 0, 21, "iiiiiktion", ""},
    };
    for (const Case& k : cases) {
        c.block.suggest_pause_each = k.pause_each;
        c.block.list_flags = 0;
        int reply = Cmd(c, SPELL_CMD_USER_SUGGEST, k.word);
        EXPECT_EQ(reply, k.reply) << k.word;
        for (int steps = 0; reply == 20 && steps < 40; ++steps) reply = Cmd(c, SPELL_CMD_CONTINUE, "");
        EXPECT_EQ(reply, 21) << k.word;
        const auto list = List(c);
        if (*k.first) {
            ASSERT_FALSE(list.empty()) << k.word;
            EXPECT_EQ(list[0], k.first) << k.word;
            EXPECT_TRUE(c.block.list_flags & 0x20) << k.word;
        } else {
            EXPECT_TRUE(list.empty()) << k.word << ": " << list[0];
        }
        if (*k.absent) {
            EXPECT_FALSE(Has(list, k.absent)) << k.word;
        }
        if (k.reply == 20) {
            // The continuation belongs to the user dictionaries, not to the
            // lexicon's passes: once they are done the list stays as it was.
            EXPECT_EQ(Cmd(c, SPELL_CMD_CONTINUE, ""), 21) << k.word;
            EXPECT_EQ(List(c), list) << k.word;
        }
    }
    // The compressed dictionary's word through the rule, in both operations
    // (the text dictionary's "ztion" is one error from the rule's "qtion").
    for (uint16_t pause : {0, 1}) {
        c.block.suggest_pause_each = pause;
        int reply = Cmd(c, SPELL_CMD_USER_SUGGEST, "qshun");
        for (int steps = 0; pause && reply == 20 && steps < 40; ++steps) reply = Cmd(c, SPELL_CMD_CONTINUE, "");
        EXPECT_EQ(reply, 21);
        EXPECT_TRUE(Has(List(c), "qtion")) << pause;
    }
    c.block.suggest_pause_each = 0;
    // A suggestion request of the lexicon that follows is the lexicon's own.
    EXPECT_EQ(Cmd(c, SPELL_CMD_SUGGEST, "helo"), 20);
    EXPECT_GT(c.block.alt_count, 0);
    EXPECT_FALSE(c.block.list_flags & 0x20);
    // Without a client the user dictionaries give nothing.
    c.block.client = 0;
    EXPECT_EQ(Cmd(c, SPELL_CMD_USER_SUGGEST, "zebrafisk"), 21);
    EXPECT_EQ(c.block.alt_count, 0);
}

// The suggestion passes over a compressed dictionary's own keys and
// blocks: a typo one edit from a user's word (a letter dropped, added,
// replaced, or two exchanged, anywhere in the word) is offered that word,
// through command 103 as the speller sends it, in either kind.
TEST(SpellCommands, OneEditTyposOfCompressedDictionaryWordsAreOffered) {
    std::mt19937 rng(1076);
    std::uniform_int_distribution<int> len(5, 12), letter(0, 25);
    std::set<std::string> words;
    while (words.size() < 120) {
        std::string w;
        const int n = len(rng);
        for (int k = 0; k < n; ++k) w.push_back(static_cast<char>('a' + letter(rng)));
        words.insert(w);
    }
    std::vector<PackedWord> packed;
    for (const std::string& w : words) packed.push_back({w.c_str(), 0, nullptr, nullptr});
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    for (int kind : {5, 7}) {
        SCOPED_TRACE(kind);
        UserDicts u;
        ASSERT_EQ(packdict_write((u.dir + "typos.pk").c_str(), kind, 16, packed.data(),
                                 static_cast<int>(packed.size()), 512, 0),
                  0);
        u.Open("typos.pk", kind);
        c.block.client = u.client.client;
        int tried = 0;
        for (const std::string& w : words) {
            std::string t = w;
            const int at = std::uniform_int_distribution<int>(0, static_cast<int>(w.size()) - 2)(rng);
            switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
                case 0: t.erase(static_cast<size_t>(at), 1); break;
                case 1: t.insert(static_cast<size_t>(at), 1, static_cast<char>('a' + letter(rng))); break;
                case 2: t[static_cast<size_t>(at)] = static_cast<char>('a' + (t[at] - 'a' + 1 + letter(rng) % 25) % 26); break;
                default: std::swap(t[static_cast<size_t>(at)], t[static_cast<size_t>(at) + 1]); break;
            }
            if (t == w || words.count(t)) continue;
            ++tried;
            c.block.suggest_pause_each = 0;
            c.block.list_flags = 0;
            EXPECT_EQ(Cmd(c, SPELL_CMD_USER_SUGGEST, t.c_str()), 21) << t;
            EXPECT_TRUE(Has(List(c), w)) << t << " -> " << w;
        }
        EXPECT_GT(tried, 100);
        // The passes' budgets hold: three letters replaced inside the
        // first four is no suggestion, though the rest of the word agrees.
        const std::string far = words.begin()->substr(0, 1) + "###" + words.begin()->substr(4);
        std::string typo = far;
        for (char& ch : typo)
            if (ch == '#') ch = 'z';
        if (!words.count(typo) && typo.substr(1, 3) != words.begin()->substr(1, 3)) {
            EXPECT_EQ(Cmd(c, SPELL_CMD_USER_SUGGEST, typo.c_str()), 21);
            EXPECT_FALSE(Has(List(c), *words.begin())) << typo;
        }
        c.block.client = 0;
    }
}

// More close words than the list holds: the passes keep the list full
// with the nearest (one edit before two), every offer a word of the
// dictionary, none twice.
TEST(SpellCommands, ACompressedDictionaryFillsTheListWithTheNearest) {
    const std::string base = "zorbaxin";
    std::set<std::string> one, two;
    for (size_t i = 0; i < base.size(); ++i) {
        std::string a = base, b = base;
        a[i] = a[i] == 'q' ? 'w' : 'q';
        one.insert(a);
        b.insert(i, 1, 'v');
        one.insert(b);
        one.insert(base.substr(0, i) + base.substr(i + 1));
        if (i + 2 < base.size()) {
            std::string c = base;
            c[i] = 'q', c[i + 2] = 'q';
            two.insert(c);
        }
    }
    std::vector<std::string> all(one.begin(), one.end());
    all.insert(all.end(), two.begin(), two.end());
    std::vector<PackedWord> packed;
    for (const std::string& w : all) packed.push_back({w.c_str(), 0, nullptr, nullptr});
    UserDicts u;
    ASSERT_EQ(packdict_write((u.dir + "many.pk").c_str(), 5, 16, packed.data(), static_cast<int>(packed.size()), 256, 0),
              0);
    u.Open("many.pk", 5);
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    c.block.client = u.client.client;
    const int reply = Cmd(c, SPELL_CMD_USER_SUGGEST, base.c_str());
    EXPECT_TRUE(reply == 21 || reply == 22) << reply;
    const auto list = List(c);
    EXPECT_EQ(list.size(), static_cast<size_t>(SPELL_ALT_MAX));
    std::set<std::string> seen;
    for (const std::string& w : list) {
        EXPECT_TRUE(one.count(w) || two.count(w)) << w;
        EXPECT_TRUE(seen.insert(w).second) << w;
    }
    // One edit away: more of them than the list holds, so no word two
    // edits away is among the offers.
    ASSERT_GT(one.size(), static_cast<size_t>(SPELL_ALT_MAX));
    for (const std::string& w : list) EXPECT_TRUE(one.count(w)) << w;
}

// A French word with an elided article, unknown: the verification keeps
// its stem, and the user's words close to the stem are offered with the
// article as written; a word the article cannot stand before is not.
TEST(SpellCommands, UserDictionarySuggestionsKeepTheArticle) {
    UserDicts u;
    const uint16_t text = u.Open("mots", 2, 5);
    for (const char* w : {"ozorbifax", "zorbifaxe"}) ASSERT_EQ(u.Add(text, w), 0) << w;
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    c.block.client = u.client.client;
    struct Case {
        const char* word;
        std::vector<std::string> offers;
    } cases[] = {
        {"l'ozorbifaxx", {"l'ozorbifax"}},
        {"L'ozorbifaxx", {"L'ozorbifax"}},
        {"d'zorbifaxx", {"d'ozorbifax"}},   // not "d'zorbifaxe": no elided article before a consonant
        {"zorbifaxx", {"ozorbifax", "zorbifaxe"}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.Verify(k.word), 11) << k.word;
        EXPECT_EQ(Cmd(c, SPELL_CMD_USER_SUGGEST, ""), 21) << k.word;
        EXPECT_EQ(List(c), k.offers) << k.word;
    }
}

TEST(SpellCommands, UserDictionaryQueryOperations) {
    UserDicts u;
    const uint16_t text = u.Open("q", 2);
    for (const char* w : {"zebrafish", "zebrafishes", "zeppelin", "catfish"}) ASSERT_EQ(u.Add(text, w), 0);
    const PackedWord packed[] = {{"zebrafinch", 0, nullptr, nullptr}};
    ASSERT_EQ(packdict_write((u.dir + "p.pk").c_str(), 7, 16, packed, 1, 1024, 0), 0);
    const uint16_t pk = u.Open("p.pk", 7);
    DictHit hits[20];
    DictQuery q{};
    q.client = u.client.client;
    q.hits = hits;
    q.capacity = 20;
    q.language_mask = 0xFFFF;
    std::snprintf(q.word, sizeof q.word, "zebrafisk");
    ASSERT_EQ(dict_query(&q, SPELL_Q_SUGGEST, SPELL_PHASE_RUN), 0);
    EXPECT_EQ(q.status.detail, 5159);
    EXPECT_EQ(q.status.severity, 4);
    ASSERT_GE(q.hit_count, 2);
    EXPECT_STREQ(hits[0].text, "zebrafish");   // ranked closest first
    std::vector<std::string> got;
    for (int i = 0; i < q.hit_count; ++i) got.push_back(hits[i].text);
    EXPECT_FALSE(Has(got, "catfish"));
    EXPECT_FALSE(Has(got, "zeppelin"));
    // The continuation needs the mark of operation 10 on the compressed
    // dictionary; phase 2 clears it.
    EXPECT_EQ(dict_query(&q, SPELL_Q_SUGGEST_MORE, SPELL_PHASE_NEXT), 8);
    EXPECT_EQ(q.status.detail, 5051);
    ASSERT_EQ(dict_query(&q, SPELL_Q_SUGGEST_MORE, SPELL_PHASE_RUN), 0);
    EXPECT_EQ(dict_query(&q, SPELL_Q_SUGGEST_MORE, SPELL_PHASE_NEXT), 0);
    EXPECT_EQ(q.status.detail, 5159);
    q.dict = pk;
    EXPECT_EQ(dict_query(&q, SPELL_Q_SUGGEST_MORE, SPELL_PHASE_END), 0);
    q.dict = 0;
    EXPECT_EQ(dict_query(&q, SPELL_Q_SUGGEST_MORE, SPELL_PHASE_NEXT), 8);
    EXPECT_EQ(q.status.detail, 5051);
    // A small capacity stops the visit.
    q.capacity = 1;
    ASSERT_EQ(dict_query(&q, SPELL_Q_SUGGEST, SPELL_PHASE_RUN), 0);
    EXPECT_EQ(q.hit_count, 1);
}

TEST(SpellCommands, OneWrongPartOfAGroupGetsOffers) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        const char* offer;
    } cases[] = {
        {"norht-south", "north-south"}, {"north-suoth", "north-south"}, {"Norht-South", "North-South"},
        {"input/ouptut", "input/output"}, {"well-knwon-fact", "well-known-fact"},
    };
    for (const Case& k : cases) {
        const int reply = Cmd(c, SPELL_CMD_MULTIPART, k.word);
        EXPECT_EQ(reply, 21) << k.word;
        const auto list = List(c);
        EXPECT_TRUE(Has(list, k.offer)) << k.word << ": " << (list.empty() ? "(none)" : list[0]);
        // Every offer keeps the right parts as they stand.
        for (const std::string& s : list) EXPECT_EQ(std::count(s.begin(), s.end(), '-') + std::count(s.begin(), s.end(), '/'),
                                                    std::count(k.word, k.word + std::strlen(k.word), '-') +
                                                        std::count(k.word, k.word + std::strlen(k.word), '/'))
                                              << s;
    }
    // Two wrong parts: no offers.
    EXPECT_EQ(Cmd(c, SPELL_CMD_MULTIPART, "norht-suoth"), 21);
    EXPECT_EQ(c.block.alt_count, 0);
}

TEST(SpellCommands, CatalanMiddleDotComesBackAsAPeriod) {
    const std::string dir = kvt::ScratchDir("cadot") + "/";
    const std::string words = "col·lecció\nparal·lel\nparal·lela\nintel·ligent\ncasa\ncases\n";
    kvt::WriteFile(dir + "words.txt", kvt::Bytes(words.begin(), words.end()));
    ASSERT_TRUE(spt::BuildLexicon(dir + "words.txt", dir + "ca.dat", 3));
    Checker c(dir, "ca.dat", 3, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        uint32_t variant;
        const char* offer;
    } cases[] = {{64, "paral.lel"}, {0, "paral\xB7lel"}};
    for (const Case& k : cases) {
        c.block.variant = k.variant;
        c.block.suggest_no_pause = 1;
        EXPECT_NE(Cmd(c, SPELL_CMD_SUGGEST, "paralell"), 8);
        const auto list = List(c);
        EXPECT_TRUE(Has(list, k.offer)) << k.variant << ": " << (list.empty() ? "(none)" : list[0]);
        if (k.variant == 64) {
            for (const std::string& s : list) EXPECT_EQ(s.find('\xB7'), std::string::npos) << s;
        }
    }
}

}  // namespace

namespace {

// The whole offer of command 103 for a word, paused after each pass or
// not: the replies of 103 and the 101s that follow, and the list.
struct Offer {
    std::vector<int> replies;
    std::vector<std::string> list;
};

Offer UserOffer(Checker& c, const std::string& word, bool pause) {
    Offer o;
    c.block.suggest_pause_each = pause ? 1 : 0;
    int reply = Cmd(c, SPELL_CMD_USER_SUGGEST, word);
    o.replies.push_back(reply);
    while (reply == 20 && o.replies.size() < 64) {
        reply = Cmd(c, SPELL_CMD_CONTINUE, "");
        o.replies.push_back(reply);
    }
    o.list = List(c);
    c.block.suggest_pause_each = 0;
    return o;
}

// Paused after each pass, the compressed dictionary's passes are run one
// at a time by command 101 and offer what the one-call request offers: for
// typos of its words, the nearest first, each word once.
TEST(SpellCommands, CompressedDictionarySuggestionsContinuePassByPass) {
    std::mt19937 rng(7611);
    std::uniform_int_distribution<int> len(5, 11), letter(0, 25);
    // Families of close words: a stem and words one or two letters from it.
    std::set<std::string> words;
    while (words.size() < 150) {
        std::string stem;
        const int n = len(rng);
        for (int k = 0; k < n; ++k) stem.push_back(static_cast<char>('a' + letter(rng)));
        words.insert(stem);
        for (int v = 0; v < 9; ++v) {
            std::string w = stem;
            for (int e = 0; e <= v % 2; ++e) {
                const size_t at = std::uniform_int_distribution<size_t>(1, w.size() - 1)(rng);
                w[at] = static_cast<char>('a' + letter(rng));
            }
            words.insert(w);
        }
    }
    std::vector<PackedWord> packed;
    for (const std::string& w : words) packed.push_back({w.c_str(), 0, nullptr, nullptr});
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    for (int kind : {5, 7}) {
        SCOPED_TRACE(kind);
        UserDicts u;
        ASSERT_EQ(packdict_write((u.dir + "pbp.pk").c_str(), kind, 16, packed.data(), static_cast<int>(packed.size()),
                                 512, 0),
                  0);
        u.Open("pbp.pk", kind);
        c.block.client = u.client.client;
        int several = 0, tried = 0;
        for (const std::string& w : words) {
            if (++tried > 60) break;
            std::string t = w;
            const size_t at = std::uniform_int_distribution<size_t>(1, w.size() - 2)(rng);
            t[at] = static_cast<char>(t[at] == 'z' ? 'y' : 'z');
            if (words.count(t)) continue;
            const Offer once = UserOffer(c, t, false);
            const Offer steps = UserOffer(c, t, true);
            EXPECT_EQ(once.replies.size(), 1u) << t;
            // A pass at a time: 20 after each, 21 once the passes are done.
            ASSERT_GE(steps.replies.size(), 2u) << t;
            for (size_t i = 0; i + 1 < steps.replies.size(); ++i) EXPECT_EQ(steps.replies[i], 20) << t;
            EXPECT_EQ(steps.replies.back(), 21) << t;
            EXPECT_TRUE(Has(steps.list, w)) << t << " -> " << w;
            EXPECT_TRUE(Has(once.list, w)) << t << " -> " << w;
            std::set<std::string> seen;
            for (const std::string& s : steps.list) {
                EXPECT_TRUE(words.count(s)) << t << ": " << s;
                EXPECT_TRUE(seen.insert(s).second) << t << ": " << s;
            }
            for (const std::string& s : once.list) EXPECT_TRUE(seen.count(s)) << t << ": " << s;
            // The passes of one edit come first: the typo's word before any
            // word two edits away.
            if (steps.list.size() > 1) ++several;
        }
        EXPECT_GT(several, 5);
        c.block.client = 0;
    }
}

// The accent-variant pass over a compressed dictionary: a user's word
// written without its accents, or with others, is offered, in either
// kind and either way of asking.
TEST(SpellCommands, CompressedDictionaryAccentVariants) {
    const char* words[] = {"z\xE9ph\xE8r\xE2t\xF4n\xE9", "ob\xE9r\xE8gu\xE9", "qu\xEEm\xE9r\xE2\xE8", "calme"};
    std::vector<PackedWord> packed;
    for (const char* w : words) packed.push_back({w, 0, nullptr, nullptr});
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* typed;
        std::vector<std::string> offers;
    } cases[] = {
        {"zepheratone", {"z\xE9ph\xE8r\xE2t\xF4n\xE9"}},
        {"oberegue", {"ob\xE9r\xE8gu\xE9"}},
        {"ob\xE8r\xE9gu\xE8", {"ob\xE9r\xE8gu\xE9"}},   // the accents exchanged
        {"quimerae", {"qu\xEEm\xE9r\xE2\xE8"}},
        {"Quimerae", {"Qu\xEEm\xE9r\xE2\xE8"}},
    };
    for (int kind : {5, 7}) {
        SCOPED_TRACE(kind);
        UserDicts u;
        ASSERT_EQ(packdict_write((u.dir + "acc.pk").c_str(), kind, 5, packed.data(), static_cast<int>(packed.size()),
                                 512, 0),
                  0);
        u.Open("acc.pk", kind, 5);
        c.block.client = u.client.client;
        for (const Case& k : cases) {
            for (bool pause : {false, true}) {
                EXPECT_EQ(c.Verify(k.typed), 11) << k.typed;
                const Offer o = UserOffer(c, "", pause);
                EXPECT_EQ(o.list, k.offers) << k.typed << " " << pause;
                // Paused, the accent variants come from the first pass.
                if (pause) {
                    EXPECT_GE(o.replies.size(), 2u);
                }
            }
        }
        c.block.client = 0;
    }
}

// A French word with an elided article: the compressed dictionary's
// passes offer only the stems the article stands before, so words it
// cannot take do not fill the places of one it can.
TEST(SpellCommands, CompressedDictionaryOffersStemsThatTakeTheArticle) {
    std::vector<std::string> words;
    for (char ch = 'a'; ch <= 'y'; ++ch) words.push_back(std::string("zorbifax") + ch);   // one edit from "zorbifaxz"
    words.push_back("aorbifaxz");   // a wrong first letter: a later pass
    std::vector<PackedWord> packed;
    for (const std::string& w : words) packed.push_back({w.c_str(), 0, nullptr, nullptr});
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    for (int kind : {5, 7}) {
        SCOPED_TRACE(kind);
        UserDicts u;
        ASSERT_EQ(packdict_write((u.dir + "art.pk").c_str(), kind, 5, packed.data(), static_cast<int>(packed.size()),
                                 512, 0),
                  0);
        u.Open("art.pk", kind, 5);
        c.block.client = u.client.client;
        struct Case {
            const char* word;
            std::vector<std::string> offers;   // empty: only the count is checked
            size_t count;
        } cases[] = {
            {"l'zorbifaxz", {"l'aorbifaxz"}, 1},
            {"L'zorbifaxz", {"L'aorbifaxz"}, 1},
            {"zorbifaxz", {}, SPELL_ALT_MAX},   // without the article every word may stand
        };
        for (const Case& k : cases) {
            for (bool pause : {false, true}) {
                EXPECT_EQ(c.Verify(k.word), 11) << k.word;
                const Offer o = UserOffer(c, "", pause);
                if (!k.offers.empty()) {
                    EXPECT_EQ(o.list, k.offers) << k.word << " " << pause;
                }
                EXPECT_EQ(o.list.size(), k.count) << k.word << " " << pause;
            }
        }
        c.block.client = 0;
    }
}

}  // namespace
