// Pattern, anagram and approximate matching, and the searches of the
// English lexicon and of a user dictionary with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "spell_fixture.h"
#include "spell/spell_userdict.h"

namespace {

using spt::Checker;

bool Pat(const char* cand, const char* pattern) {
    return spell_match_pattern(cand, (int)std::strlen(cand), pattern, (int)std::strlen(pattern)) == 1;
}

TEST(SpellSearch, Patterns) {
    EXPECT_TRUE(Pat("bat", "b*t"));
    EXPECT_TRUE(Pat("bt", "b*t"));
    EXPECT_TRUE(Pat("boat", "b*t"));
    EXPECT_FALSE(Pat("boats", "b*t"));
    EXPECT_TRUE(Pat("bat", "b?t"));
    EXPECT_FALSE(Pat("bt", "b?t"));
    EXPECT_TRUE(Pat("abcbcd", "a*bc*d"));
    EXPECT_FALSE(Pat("abd", "a*bc*d"));
    char p[] = "*?t";
    spell_normalize_pattern(p, 3);
    EXPECT_STREQ(p, "?*t");
    char q[] = "a**b";
    spell_normalize_pattern(q, 4);
    EXPECT_EQ(q[1], '*');
    EXPECT_EQ(q[2], 1);
}

TEST(SpellSearch, Anagrams) {
    unsigned char letters[256] = {};
    for (char c : std::string("aet")) ++letters[(unsigned char)c];
    EXPECT_EQ(spell_match_letters("tea", 3, letters), 1);
    EXPECT_EQ(spell_match_letters("eat", 3, letters), 1);
    EXPECT_EQ(spell_match_letters("teat", 4, letters), 0);
}

TEST(SpellSearch, ApproximateMatches) {
    LexiconState st{};
    std::memcpy(st.class_table, spell_class_table(16), sizeof st.class_table);
    WordRecord wr{};
    auto approx = [&](const char* cand, const char* typed, int e, int v, int q, int window) {
        wr.cand_len = (uint16_t)std::strlen(cand);
        wr.word_len = (uint16_t)std::strlen(typed);
        return spell_match_approx(&st, &wr, cand, (int)std::strlen(cand), typed, (int)std::strlen(typed), e, v, q,
                                  window);
    };
    wr.pass_kind = 1;
    EXPECT_EQ(approx("receive", "recieve", 0, 0, 0, 0), 1);
    EXPECT_EQ(approx("the", "hte", 0, 0, 0, 0), 1);
    EXPECT_EQ(approx("the", "thee", 0, 0, 0, 1), 1);
    EXPECT_EQ(approx("the", "thee", 0, 0, 0, 0), 0);
    EXPECT_EQ(approx("house", "hause", 0, 0, 0, 0), 0);
    EXPECT_EQ(approx("house", "hause", 1, 1, 0, 0), 1);
    EXPECT_EQ(approx("house", "hoose", 1, 0, 1, 0), 1);   // without a vowel budget a consonant one serves
    EXPECT_EQ(approx("house", "hoose", 1, 0, 0, 0), 0);
    EXPECT_EQ(approx("spelling", "speling", 1, 0, 1, 1), 1);
    wr.pass_kind = 4;
    EXPECT_EQ(approx("receive", "recieve", 0, 0, 0, 0), 0);
    EXPECT_EQ(approx("the", "hte", 0, 0, 0, 0), 0);
}

// The near match of short words and abbreviations: a character more, the
// periods, or one replacement rule at a place its hits name.
TEST(SpellSearch, NearMatches) {
    LexiconState st{};
    std::memcpy(st.class_table, spell_class_table(16), sizeof st.class_table);
    static const unsigned char kFirst[] = "f", kSecond[] = "ph";
    st.rule_first[0] = kFirst;
    st.rule_second[0] = kSecond;
    st.rule_first_len[0] = 1;
    st.rule_second_len[0] = 2;
    WordRecord wr{};
    wr.rule_count = 1;
    struct Case {
        const char* cand;
        const char* typed;
        int remaining;   // the rule hit: rule 0 where this many characters remain (-1: none)
        int result;
    } cases[] = {
        {"colour", "colours", -1, 1},     // one character more
        {"etc", "etc.", -1, 1},           // periods left out
        {"e.g.", "eg", -1, 1},
        {"etc", "ect", -1, 0},
        {"phone", "fone", 4, 1},          // the rule at the start
        {"graph", "graf", 1, 1},          // at the end
        {"phone", "fone", -1, 0},         // no hit: no rule
        {"phone", "fone", 1, 0},          // a hit past the common start
        {"graph", "graf", 4, 0},          // the place does not hold the rule
        {"phony", "fone", 4, 0},          // the rest must agree
        {"", "", -1, 1},                  // empty against empty
        {"a", "", -1, 0},
    };
    for (const Case& k : cases) {
        int i = 0;
        if (k.remaining >= 0) wr.rule_hits[i++] = (unsigned char)k.remaining, wr.rule_hits[i++] = 0;
        wr.rule_hits[i++] = 255;
        wr.rule_hits[i] = 255;
        EXPECT_EQ(spell_near_match(&st, &wr, k.cand, (int)std::strlen(k.cand), k.typed, (int)std::strlen(k.typed)),
                  k.result)
            << k.cand << " / " << k.typed << " " << k.remaining;
    }
    EXPECT_EQ(spell_near_match(&st, nullptr, "phone", 5, "fone", 4), 0);   // without a record, no rules
}

std::set<std::string> List(const Checker& c) {
    std::set<std::string> out;
    for (int i = 0; i < c.block.alt_count; ++i) out.insert(c.Alt(i));
    return out;
}

TEST(SpellSearch, LexiconSearches) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    WordRecord* wr = c.block.context->record;
    spell_list_reset(wr);
    wr->word_case = 0;
    EXPECT_EQ(spell_search_lexicon(&c.block, "h?llo", 5, 0), 10);
    std::set<std::string> got = List(c);
    EXPECT_TRUE(got.count("hello"));
    for (const auto& w : got) EXPECT_EQ(w.size(), 5u) << w;
    spell_list_reset(wr);
    EXPECT_EQ(spell_search_lexicon(&c.block, "tea", 6, 3), 10);
    got = List(c);
    EXPECT_TRUE(got.count("eat"));
    EXPECT_TRUE(got.count("ate"));
    EXPECT_TRUE(got.count("tea"));
    spell_list_reset(wr);
    wr->pass_window = 1;
    wr->pass_edits[0] = 1, wr->pass_edits[1] = 1, wr->pass_edits[2] = 1;
    wr->pass_kind = 1;
    EXPECT_EQ(spell_search_lexicon(&c.block, "recieve", 100, 0), 10);
    EXPECT_TRUE(List(c).count("receive"));
    // A full list ends the search.
    spell_list_reset(wr);
    EXPECT_EQ(spell_search_lexicon(&c.block, "*", 5, 0), 10);
    EXPECT_EQ(c.block.alt_count, SPELL_ALT_MAX);
    spell_list_reset(wr);
    EXPECT_EQ(spell_search_lexicon(&c.block, "qqzzx*", 5, 0), 11);
}

TEST(SpellSearch, UserStoreSearch) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    std::string dir = kvt::ScratchDir("us") + "/";
    ManagerBlock cl{};
    cl.command = SPELL_DM_OPEN_CLIENT;
    ASSERT_EQ(spell_dict_request(&cl, nullptr), 0);
    ManagerBlock b{};
    b.client = cl.client;
    b.language = 16;
    b.kind = 2;
    std::snprintf(b.work_dir, sizeof b.work_dir, "%s", dir.c_str());
    std::snprintf(b.name, sizeof b.name, "us_dict");
    b.command = SPELL_DM_OPEN;
    ASSERT_EQ(spell_dict_request(&b, nullptr), 0);
    for (const char* w : {"Kavalerion", "kavaleer", "zebu", "Zentrope"}) {
        std::snprintf(b.word, sizeof b.word, "%s", w);
        b.command = SPELL_DM_ADD;
        ASSERT_EQ(spell_dict_request(&b, nullptr), 0) << w;
    }
    WordRecord* wr = c.block.context->record;
    spell_list_reset(wr);
    wr->word_case = 0;
    EXPECT_EQ(spell_search_user_store(&c.block, dictset_slot(b.dict), "kava*", 5, 0), 2);
    EXPECT_EQ(List(c), (std::set<std::string>{"Kavalerion", "kavaleer"}));
    // Checker command 11: the user dictionaries alone, hits in the word's case.
    c.block.client = cl.client;
    c.block.command = SPELL_CMD_USER_LOOKUP;
    EXPECT_EQ(spell_check_request("kavalerion", &c.block), 10);
    EXPECT_EQ(c.Alt(), "Kavalerion");   // the entry's capitals, the word's case as the floor
    c.block.command = SPELL_CMD_USER_LOOKUP;
    EXPECT_EQ(spell_check_request("Zentrope", &c.block), 10);
    EXPECT_EQ(c.Alt(), "Zentrope");
    c.block.command = SPELL_CMD_USER_LOOKUP;
    EXPECT_EQ(spell_check_request("hello", &c.block), 11);
    // A word in two dictionaries: both hits are copied, and the block keeps
    // the number of the dictionary of the last one.
    ManagerBlock second = b;
    std::snprintf(second.name, sizeof second.name, "us_dict2");
    second.command = SPELL_DM_OPEN;
    ASSERT_EQ(spell_dict_request(&second, nullptr), 0);
    ASSERT_NE(second.dict, b.dict);
    std::snprintf(second.word, sizeof second.word, "zebu");
    second.command = SPELL_DM_ADD;
    ASSERT_EQ(spell_dict_request(&second, nullptr), 0);
    c.block.last_entry_value = 0;
    c.block.command = SPELL_CMD_USER_LOOKUP;
    EXPECT_EQ(spell_check_request("zebu", &c.block), 10);
    EXPECT_EQ(c.block.last_entry_value, std::max(b.dict, second.dict));
    second.command = SPELL_DM_CLOSE_DISCARD;
    spell_dict_request(&second, nullptr);
    // And the verification takes the user's words.
    EXPECT_EQ(c.Verify("Kavalerion"), 10);
    EXPECT_EQ(c.Verify("zebu"), 10);
    c.block.client = 0;
    b.command = SPELL_DM_CLOSE_DISCARD;
    spell_dict_request(&b, nullptr);
    cl.command = SPELL_DM_CLOSE_CLIENT;
    spell_dict_request(&cl, nullptr);
}

}  // namespace

namespace {

// French elision and joined pronouns through the affix table.
// A key table of two groups, "ab" (abcd, abef) and "ac" (one key whose
// letters 0 repeat the previous key's: acef).
std::vector<unsigned char> TwoGroupKeyTable(WordRecord* wr) {
    std::vector<unsigned char> t(600, 0);
    wr->anagram_first = 6, wr->anagram_groups = 3, wr->anagram_groups_at = 12, wr->anagram_last = 30;
    t[6] = 'a', t[7] = 'a';                    // first letters of groups 1, 2
    t[9] = 'b', t[10] = 'c';                   // second letters
    const unsigned b[3] = {19, 25, 28};        // group boundaries, plus one
    for (int k = 0; k < 3; ++k) t[12 + k] = (unsigned char)(b[k] >> 8), t[15 + k] = (unsigned char)b[k];
    const unsigned char entries[] = {255, 'c', 'd', 255, 'e', 'f', 255, 0, 0};
    std::memcpy(t.data() + 18, entries, sizeof entries);
    return t;
}

TEST(SpellSearch, KeyWalkFollowsRepeatedLettersThroughASkippedGroup) {
    // Both the anagram walk and the suggestion scans read the table through
    // the one walker; a group skipped after its first key still passes its
    // letters on to the next key that repeats them.
    WordRecord wr{};
    std::vector<unsigned char> t = TwoGroupKeyTable(&wr);
    struct Seen {
        std::vector<std::string> keys;
        bool skip_first_group;
    };
    auto walk = [&](bool skip) {
        Seen seen{{}, skip};
        int n = spell_walk_key_table(
            t.data(), (uint32_t)t.size(), &wr,
            [](void* d, const unsigned char* k, int) {
                Seen* s = static_cast<Seen*>(d);
                s->keys.emplace_back((const char*)k, 4);
                return s->skip_first_group && k[1] == 'b' ? 1 : 0;
            },
            &seen);
        EXPECT_EQ(n, (int)seen.keys.size());
        return seen.keys;
    };
    EXPECT_EQ(walk(false), (std::vector<std::string>{"abcd", "abef", "acef"}));
    EXPECT_EQ(walk(true), (std::vector<std::string>{"abcd", "acef"}));
    // The state's table goes through the same walker.
    LexiconState st{};
    st.anagram = t.data();
    st.anagram_size = (uint16_t)t.size();
    std::vector<std::string> keys;
    EXPECT_EQ(spell_walk_keys(&st, &wr,
                              [](void* d, const unsigned char* k, int kl) {
                                  static_cast<std::vector<std::string>*>(d)->emplace_back((const char*)k, kl);
                                  return 0;
                              },
                              &keys),
              3);
    EXPECT_EQ(keys, (std::vector<std::string>{"abcd", "abef", "acef"}));
    // Group letters placed over the table's own counts are refused.
    wr.anagram_first = 2;
    EXPECT_EQ(spell_walk_key_table(t.data(), (uint32_t)t.size(), &wr, [](void*, const unsigned char*, int) { return 0; },
                                   nullptr),
              -1);
}

TEST(SpellSearch, AccentVariantsFoundThroughTheKeyTable) {
    // The accent-variant pass compares every letter without its accent,
    // both ways, and scans only the blocks of the accent-insensitive keys.
    struct Case {
        const char* lexicon;
        int language;
        uint32_t variants;
        const char* written;   // as the user wrote it (engine character set)
        const char* found;     // a form the pass must bring ("" none)
    } cases[] = {
        {"ifrf9531.dat", 5, 0xA0, "developpement", "d\xE9veloppement"},
        {"ifrf9531.dat", 5, 0xA0, "Eleve", "\xC9l\xE8ve"},
        {"ifrf9531.dat", 5, 0xA0, "tres", "tr\xE8s"},
        {"ifrf9531.dat", 5, 0xA0, "garcon", "gar\xE7on"},
        {"ifrf9531.dat", 5, 0xA0, "d\xE8velopp\xE9ment", "d\xE9veloppement"},   // accents in the wrong places
        {"ifrf9531.dat", 5, 0xA0, "frwzqx", ""},
        {"igrf9521.dat", 6, 0xC0, "W\xF6rterb\xFC" "ch", "W\xF6" "rterbuch"},
        {"igrf9521.dat", 6, 0xC0, "Madchen", "M\xE4" "dchen"},
        {"igrf9521.dat", 6, 0xC0, "uber", "\xFC" "ber"},
        {"igrf9521.dat", 6, 0xC0, "Woerterbuch", ""},   // a transcription is not an accent
    };
    for (const Case& k : cases) {
        Checker c(spt::LexiconDir(), k.lexicon, k.language, k.variants);
        ASSERT_EQ(c.init_reply, 0);
        EXPECT_EQ(c.Verify(k.written), 11) << k.written;
        WordRecord* wr = c.block.context->record;
        spell_list_reset(wr);
        const std::string lowered = spt::Lower(k.written);
        const int n = spell_accent_scan(lowered.c_str(), (int)lowered.size(), c.block.context->state, wr, 0);
        std::vector<std::string> got;
        for (int i = 0; i < wr->alt_count; ++i) got.push_back(wr->alt_text + wr->alt_offsets[i]);
        EXPECT_EQ(n, (int)got.size()) << k.written;
        if (*k.found) {
            EXPECT_NE(std::find(got.begin(), got.end(), std::string(k.found)), got.end()) << k.written;
        } else {
            EXPECT_TRUE(got.empty()) << k.written << " " << (got.empty() ? "" : got[0]);
        }
        for (const std::string& g : got) {
            ASSERT_EQ(g.size(), lowered.size()) << g;
            for (size_t i = 0; i < g.size(); ++i)
                EXPECT_EQ(spell_plain_letter((unsigned char)spt::Lower(g)[i], 0),
                          spell_plain_letter((unsigned char)lowered[i], 0))
                    << g;
        }
        EXPECT_EQ(wr->key_count, 0);
    }
}

TEST(SpellSearch, AccentKeysAreThePlainWordsKeys) {
    // Every key the scan lists reads, without accents, as the word's first
    // four letters; and every such key of the table is listed.
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    WordRecord* wr = c.block.context->record;
    std::vector<std::string> all;
    spell_walk_keys(c.block.context->state, wr,
                    [](void* d, const unsigned char* k, int) {
                        static_cast<std::vector<std::string>*>(d)->emplace_back((const char*)k, 4);
                        return 0;
                    },
                    &all);
    for (const char* w : {"eleve", "etre", "ou", "a", "ecole", "zzzz"}) {
        spell_keys_accent(w, (int)std::strlen(w), c.block.context->state, wr, 0);
        std::set<std::string> listed;
        for (int i = 0; i < wr->key_count; ++i) listed.insert(std::string((const char*)wr->keys + 4 * i, 4));
        std::string want(4, ' ');
        for (size_t i = 0; i < 4 && i < std::strlen(w); ++i) want[i] = w[i];
        std::set<std::string> expected;
        for (const std::string& k : all) {
            std::string plain = k;
            for (char& ch : plain) ch = (char)spell_plain_letter((unsigned char)ch, 0);
            if (plain == want) expected.insert(k);
        }
        EXPECT_EQ(listed, expected) << w;
    }
    // Spanish keeps the letters with a diaeresis when asked.
    EXPECT_EQ(spell_plain_letter(0xFC, 1), 0xFC);
    EXPECT_EQ(spell_plain_letter(0xFC, 0), 'u');
    EXPECT_EQ(spell_plain_letter(0xE7, 0), 'c');
}

TEST(SpellMorph, FrenchElisionAndPronouns) {
    Checker c(spt::LexiconDir(), "ifrf9531.dat", 5, 0xA0);
    ASSERT_EQ(c.init_reply, 0);
    ASSERT_GT(c.block.context->record->affix.short_hash_size, 0);
    for (const char* w : {"l'homme", "d'accord", "qu'il", "jusqu'\xE0", "l'\xE9" "cole", "a-t-il", "dit-il", "vend-il",
                          "prennent-ils", "ai-je", "vas-y", "donnes-en", "aim\xE9-je", "donne-moi", "d'yeux",
                          "L'homme", "aujourd'hui"})
        EXPECT_EQ(c.Verify(w), 10) << w;
    for (const char* w : {"a-il", "dit-t-il", "prend-ils"}) {
        EXPECT_EQ(c.Verify(w), 3) << w;
        EXPECT_TRUE(c.block.word_flags & 0x2) << w;
    }
    EXPECT_EQ(c.Verify("l'maison"), 3);
    EXPECT_TRUE(c.block.word_flags & 0x1);
    EXPECT_EQ(c.Verify("l'hommme"), 11);
    EXPECT_EQ(c.Verify("maison"), 10);
    EXPECT_EQ(c.Verify("a"), 4);   // a lone letter that is no affix needs no lookup
}

TEST(SpellMorph, StemTestAndUnaccent) {
    const uint32_t* cls = spell_class_table(5);
    EXPECT_EQ(spell_affix_stem_test("yeux", 4, 'd', "d'", 5, cls), 10);
    EXPECT_EQ(spell_affix_stem_test("maison", 6, 'l', "l'", 5, cls), 11);
    EXPECT_EQ(spell_affix_stem_test("homme", 5, 'l', "l'", 5, cls), 10);
    EXPECT_EQ(spell_affix_stem_test("ancora", 6, 'c', "c'", 9, cls), 11);
    EXPECT_EQ(spell_affix_stem_test("era", 3, 'c', "c'", 9, cls), 10);
    char w[] = "\xC9T\xC9 \xC0 \xCEle";
    spell_unaccent_capitals(w, cls, 5);
    EXPECT_STREQ(w, "ETE A Ile");
}

}  // namespace
