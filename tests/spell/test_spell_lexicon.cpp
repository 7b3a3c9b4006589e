// The lexicons the build wrote, read back: every stored word comes back in
// order with its capitals, looks up, and random non-words mostly refuse;
// damaged and malformed lexicons are refused or read safely.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "spell_fixture.h"

namespace {

using spt::Checker;

struct Walked {
    std::vector<std::string> words;
    int bad_attr = 0;
};

bool collect(void* data, const char* word, int length, const SpellMask* caps, int case_class, int,
             const unsigned char*) {
    Walked* w = static_cast<Walked*>(data);
    std::string s(word, static_cast<size_t>(length));
    for (int p = 0; p < length && p < 64; ++p)
        if (spell_mask_test(caps, p)) s[p] = static_cast<char>(static_cast<unsigned char>(s[p]) - 32);
    if (case_class < 0) ++w->bad_attr;
    w->words.push_back(s);
    return true;
}

class SpellLexicons : public ::testing::TestWithParam<spt::LexInfo> {};

TEST_P(SpellLexicons, WalkGivesBackEveryWordInOrder) {
    const spt::LexInfo& lx = GetParam();
    std::vector<std::string> stored = spt::StoredWords(lx.file);
    ASSERT_GT(stored.size(), 50000u) << "the build wrote no word list for " << lx.file;
    Checker c(spt::LexiconDir(), lx.file, lx.language, lx.variants);
    ASSERT_EQ(c.init_reply, 0) << "open_flags " << c.block.open_flags;
    CheckerContext* ctx = c.block.context;
    Walked w;
    EXPECT_EQ(spell_walk_lexicon(ctx->state, ctx->record, collect, &w), (int)stored.size());
    EXPECT_EQ(w.bad_attr, 0);
    ASSERT_EQ(w.words.size(), stored.size());
    size_t differ = 0;
    for (size_t i = 0; i < stored.size(); ++i) {
        std::string want = stored[i][0] == '+' ? stored[i].substr(1) : stored[i];
        if (w.words[i] != want && differ++ < 5) ADD_FAILURE() << i << ": " << w.words[i] << " != " << want;
    }
    EXPECT_EQ(differ, 0u);
}

// A walk that jumps over the runs of words whose first four characters make
// no wanted key gives back exactly the words of those keys that the full
// decode gives, in order, and decodes fewer words.
struct Keyed {
    std::set<std::string> keys;
    std::vector<std::string> words;
};
std::string KeyOf(const char* w, int n) {
    std::string k(4, ' ');
    for (int i = 0; i < 4 && i < n; ++i) k[i] = w[i];
    return k;
}
bool collect_keyed(void* data, const char* w, int n, const SpellMask*, int, int, const unsigned char*) {
    Keyed* k = static_cast<Keyed*>(data);
    if (k->keys.count(KeyOf(w, n))) k->words.emplace_back(w, n);
    return true;
}
bool unwanted(void* data, const char* w, int n) { return !static_cast<Keyed*>(data)->keys.count(KeyOf(w, n)); }

TEST_P(SpellLexicons, JumpsOverRestartPointsKeepTheWords) {
    const spt::LexInfo& lx = GetParam();
    std::vector<std::string> stored = spt::StoredWords(lx.file);
    ASSERT_FALSE(stored.empty());
    Checker c(spt::LexiconDir(), lx.file, lx.language, lx.variants);
    ASSERT_EQ(c.init_reply, 0);
    CheckerContext* ctx = c.block.context;
    LexiconState* st = ctx->state;
    std::mt19937 rng(57);
    for (int round = 0; round < 6; ++round) {
        Keyed full, jumped;
        const int want = round == 0 ? 1 : round * 40;
        for (int i = 0; i < want; ++i) {
            std::string w = stored[rng() % stored.size()];
            if (w[0] == '+') w = w.substr(1);
            const std::string low = spt::Lower(w);
            full.keys.insert(KeyOf(low.data(), (int)low.size()));
        }
        if (round == 5) full.keys.insert("zzzz");   // a key no word has
        jumped.keys = full.keys;
        // A range of blocks, and the whole lexicon.
        const int first = round == 2 ? st->block_count / 3 : 0;
        const int last = round == 2 ? first + 7 : st->block_count - 1;
        const int all = spell_walk_blocks(st, ctx->record, first, last, collect_keyed, &full);
        const int some = spell_walk_blocks_skipping(st, ctx->record, first, last, collect_keyed, unwanted, &jumped);
        ASSERT_GE(all, 0);
        ASSERT_GE(some, 0);
        EXPECT_EQ(jumped.words, full.words) << lx.file << " round " << round;
        EXPECT_LT(some, all) << lx.file << " round " << round;   // runs were jumped over
    }
}

TEST_P(SpellLexicons, StoredWordsLookUpAndNonWordsRefuse) {
    const spt::LexInfo& lx = GetParam();
    std::vector<std::string> stored = spt::StoredWords(lx.file);
    ASSERT_FALSE(stored.empty());
    Checker c(spt::LexiconDir(), lx.file, lx.language, lx.variants);
    ASSERT_EQ(c.init_reply, 0);
    CheckerContext* ctx = c.block.context;
    WordRecord* wr = ctx->record;
    const uint32_t* cls = ctx->state->class_table;
    std::set<std::string> lowered;
    for (const std::string& s : stored) lowered.insert(spt::Lower(s[0] == '+' ? s.substr(1) : s));
    auto lookup = [&](const std::string& word) {
        std::string low = spt::Lower(word);
        wr->word_case = (uint8_t)spell_case_class(word.c_str(), 0, (int)word.size() - 1, &wr->word_case_mask, cls);
        c.block.command = SPELL_CMD_VERIFY;
        wr->variant_filter = (uint16_t)lx.variants;
        return spell_lookup_word(low.c_str(), (int)low.size(), &c.block);
    };
    // A sample of the stored words in every part of the lexicon, twice
    // (the second time most come from the word hash table).
    int first_variant = 0, found = 0, second_variant = 0, second_found = 0;
    // Second-variant words (a few per cent) are sampled more densely.
    for (int round = 0; round < 2; ++round)
        for (size_t i = round, v = 0; i < stored.size(); ++i) {
            bool variant = stored[i][0] == '+';
            if (variant ? (v++ % 11) != static_cast<size_t>(round) : (i % 37) != static_cast<size_t>(round)) continue;
            std::string word = variant ? stored[i].substr(1) : stored[i];
            int r = lookup(word);
            if (variant) {
                ++second_variant;
                second_found += r == 10;
            } else {
                ++first_variant;
                found += r == 10;
                if (r != 10) ADD_FAILURE() << "not found: " << word;
            }
        }
    EXPECT_EQ(found, first_variant);
    if (lx.language == 16) {
        EXPECT_GT(second_variant, 100);
        // Second spellings (British) are not accepted with the American variant
        // unless the same letters are also an American word.
        EXPECT_LT(second_found, second_variant / 2);
    }
    // Random letter strings: almost never words.
    std::mt19937 rng(4711);
    int tried = 0, accepted = 0;
    while (tried < 3000) {
        int len = 5 + (int)(rng() % 6);
        std::string s;
        for (int k = 0; k < len; ++k) s += (char)('a' + rng() % 26);
        if (lowered.count(s)) continue;
        ++tried;
        accepted += lookup(s) == 10;
    }
    EXPECT_LE(accepted, tried / 200) << accepted << " of " << tried << " non-words accepted";
}

// The word hash table only saves disk reads: every word of the lexicon,
// checked in the lexicon's order (so that a word's lower-case twin is
// remembered just before it: "Blackberry" after "blackberry", "dB" after
// "db"), gets the same verdict with the table as without it.
TEST_P(SpellLexicons, WordHashTableKeepsEveryVerdict) {
    const spt::LexInfo& lx = GetParam();
    std::vector<std::string> stored = spt::StoredWords(lx.file);
    ASSERT_FALSE(stored.empty());
    Checker cached(spt::LexiconDir(), lx.file, lx.language, lx.variants);
    Checker plain(spt::LexiconDir(), lx.file, lx.language, lx.variants, 0);
    ASSERT_EQ(cached.init_reply, 0);
    ASSERT_EQ(plain.init_reply, 0);
    size_t differ = 0;
    for (const std::string& s : stored) {
        const std::string word = s[0] == '+' ? s.substr(1) : s;
        if (word.size() > 64) continue;
        const int with = cached.Verify(word);
        const int without = plain.Verify(word);
        if (with != without && differ++ < 8)
            ADD_FAILURE() << lx.file << ": " << word << " gives " << with << " with the table, " << without
                          << " without";
    }
    EXPECT_EQ(differ, 0u) << lx.file;
}

INSTANTIATE_TEST_SUITE_P(All, SpellLexicons, ::testing::ValuesIn(spt::kLexicons),
                         [](const auto& info) { return std::string(info.param.file).substr(0, 8); });

TEST(SpellLookup, VerdictsDoNotDependOnWhatTheHashTableRemembers) {
    // A word's verdict comes from the lexicon, whether the word hash table
    // answers it (words met before) or the word blocks do: a licence text
    // checked three times over gets the same verdict for every word each
    // time, homographs in two cases ("at" and "At", "price" and "Price")
    // included.
    std::vector<std::string> words;
    for (const char* f : {"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/Apache-2.0"}) {
        std::ifstream in(f);
        std::string tok;
        char ch;
        while (in.get(ch)) {
            if (std::isalpha((unsigned char)ch)) {
                tok += ch;
            } else if (!tok.empty()) {
                words.push_back(tok);
                tok.clear();
            }
        }
    }
    ASSERT_GT(words.size(), 5000u);
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    std::vector<int> first;
    for (int pass = 0; pass < 3; ++pass) {
        int differ = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            const int r = c.Verify(words[i]);
            if (pass == 0) {
                first.push_back(r);
            } else if (r != first[i] && differ++ < 5) {
                ADD_FAILURE() << words[i] << " (word " << i << ", pass " << pass << "): " << r << ", first " << first[i];
            }
        }
        EXPECT_EQ(differ, 0) << "pass " << pass;
    }
    for (const char* w : {"at", "price", "union", "job"}) EXPECT_EQ(c.Verify(w), 10) << w;
}

// A word met before is answered by the word hash table, without the word
// blocks: a capitalised or all-capitals word whose small-letter form the
// table remembers too (they were sent to the blocks every time, which
// made checking a text several times slower), a small-letter word by its
// own form.  A small-letter word whose table entry is capitalised ("at"
// against a remembered "At") still goes to the blocks.
// A block that cannot be read after the word was matched in the block
// before it ends the lookup as "not found".
TEST(SpellLookup, UnreadableBlockAfterAMatchIsNotFound) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    LexiconState* st = c.block.context->state;
    WordRecord* wr = c.block.context->record;
    std::string last;   // the last word of block 0, as stored
    auto keep = [](void* data, const char* word, int length, const SpellMask*, int, int, const unsigned char*) {
        *static_cast<std::string*>(data) = std::string(word, static_cast<size_t>(length));
        return true;
    };
    ASSERT_GT(spell_walk_blocks(st, wr, 0, 0, keep, &last), 0);
    ASSERT_GT(st->block_count, 1);
    for (bool readable : {true, false}) {
        const int blocks = st->block_count;
        if (!readable) st->block_count = 1;   // block 1 now lies outside the file
        wr->mode = 3;
        wr->entry_count = 0;
        wr->cached_block = -1;
        EXPECT_EQ(spell_scan_blocks(last.c_str(), static_cast<int>(last.size()), 0, 1, st, wr), readable ? 10 : 11)
            << last;
        st->block_count = blocks;
    }
}

// A run of blocks that share the looked-up word's key is searched by the
// blocks' first words: the lookup goes straight to the block that can hold
// the word, so a block of the run that is damaged after its first word does
// not hide a word of a later block, and words that begin or end a block are
// found.
TEST(SpellLookup, ARunOfBlocksWithOneKeyIsSearchedByTheirFirstWords) {
    const std::string dir = kvt::ScratchDir("run") + "/";
    std::string text;
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'z'; ++b)
            for (char c = 'a'; c <= 'e'; ++c) text += std::string("quar") + a + b + c + "\n";
    kvt::WriteFile(dir + "words.txt", kvt::Bytes(text.begin(), text.end()));
    ASSERT_TRUE(spt::BuildLexicon(dir + "words.txt", dir + "run.dat", 16));
    // The blocks of the run and their first and last words.
    std::vector<std::pair<std::string, std::string>> bounds;
    int first = 0, count = 0;
    uint32_t base = 0, size = 0;
    {
        Checker c(dir, "run.dat", 16, 0x80);
        ASSERT_EQ(c.init_reply, 0);
        LexiconState* st = c.block.context->state;
        base = static_cast<uint32_t>(st->block_base);
        size = st->block_size;
        ASSERT_EQ(spell_find_blocks(st, "quarzzz", 7, &first, &count), 0);
        ASSERT_GE(count, 5);
        for (int b = 0; b < st->block_count; ++b) {
            std::vector<std::string> words;
            auto keep = [](void* data, const char* w, int n, const SpellMask*, int, int, const unsigned char*) {
                static_cast<std::vector<std::string>*>(data)->emplace_back(w, static_cast<size_t>(n));
                return true;
            };
            ASSERT_GT(spell_walk_blocks(st, c.block.context->record, b, b, keep, &words), 0);
            bounds.emplace_back(words.front(), words.back());
        }
    }
    ASSERT_GE(static_cast<int>(bounds.size()), first + count + 1);
    // Block first + 2 of the run damaged after its first few bytes.
    kvt::Bytes bytes = kvt::ReadFile(dir + "run.dat");
    const uint32_t at = base + static_cast<uint32_t>(first + 2) * size;
    ASSERT_LE(at + size, bytes.size());
    for (uint32_t i = at + 24; i < at + size / 2; ++i) bytes[i] = 0xFF;
    kvt::WriteFile(dir + "damaged.dat", bytes);
    Checker c(dir, "damaged.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    LexiconState* st = c.block.context->state;
    WordRecord* wr = c.block.context->record;
    const int last = first + count;
    for (const std::string& w : {bounds[last].second, bounds[last].first, bounds[last - 1].second,
                                 bounds[first + 4].first, bounds[first + 1].second}) {
        wr->mode = 3;
        wr->entry_count = 0;
        wr->cached_block = -1;
        EXPECT_EQ(spell_scan_blocks(w.c_str(), static_cast<int>(w.size()), first, count, st, wr), 10) << w;
        EXPECT_EQ(wr->entry_count, 1) << w;
    }
    // A word that sorts between two words of the run is not found.
    wr->mode = 3;
    wr->entry_count = 0;
    EXPECT_EQ(spell_scan_blocks("quarzzf", 7, first, count, st, wr), 11);
}

TEST(SpellLookup, WordsMetBeforeAreAnsweredByTheTable) {
    Checker c(spt::LexiconDir(), "ienm9522.dat", 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    for (const char* w : {"the", "The", "THE", "software", "Software", "SOFTWARE", "License", "licence"}) {
        SCOPED_TRACE(w);
        const int first = c.Verify(w);
        const int again = c.Verify(w);
        EXPECT_EQ(again, first);
        EXPECT_EQ(first, 10);
        EXPECT_TRUE(c.block.context->ctx_flags & 0x20) << "not answered by the table";
        EXPECT_FALSE(c.block.context->ctx_flags & 0x40) << "the word blocks were read again";
    }
}

// ---- a small lexicon of our own, damaged on purpose ---------------------------------

struct SmallLexicon {
    std::string dir, name = "small.dat";
    kvt::Bytes good;
    std::vector<std::string> words = {"able", "about", "Berlin", "cat", "cats", "dog", "NASA", "McDonald",
                                      "zebra", "don't", "apple", "banana", "cherry", "Paris", "paris"};
    SmallLexicon() {
        dir = kvt::ScratchDir("small") + "/";
        std::string list = dir + "words.txt", text;
        for (const auto& w : words) text += w + "\n";
        kvt::WriteFile(list, kvt::Bytes(text.begin(), text.end()));
        EXPECT_TRUE(spt::BuildLexicon(list, dir + name, 16));
        good = kvt::ReadFile(dir + name);
    }
    // Opens a changed copy; returns the init reply and the open flags.
    int Open(const kvt::Bytes& bytes, uint16_t* flags, uint32_t cache = 8192, int language = 16) {
        kvt::WriteFile(dir + "try.dat", bytes);
        Checker c(dir, "try.dat", language, 0x80, cache);
        *flags = c.block.open_flags;
        if (c.init_reply == 0)
            for (const auto& w : words) c.Verify(w);
        return c.init_reply;
    }
};

kvt::Bytes With16(kvt::Bytes b, size_t at, uint32_t v) {
    lex_put16(b.data() + at, v);
    return b;
}

TEST(SpellLexiconFile, SmallLexiconRoundTrip) {
    SmallLexicon s;
    ASSERT_GT(s.good.size(), 1024u);
    Checker c(s.dir, s.name, 16, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    EXPECT_TRUE(c.block.open_flags & SPELL_OPEN_IS_OPEN);
    EXPECT_EQ(c.block.lexicon_variants, 0xC0u);
    EXPECT_EQ(c.block.selectable_variants, 128u);
    EXPECT_EQ(c.block.marker_char, '=');
    for (const auto& w : s.words) EXPECT_EQ(c.Verify(w), 10) << w;
    EXPECT_EQ(c.Verify("Cat"), 10);   // lower-case words take an initial capital
    EXPECT_EQ(c.Verify("CATS"), 10);
    EXPECT_EQ(c.Verify("berlin"), 2);  // a proper name written small
    EXPECT_EQ(c.Alt(), "Berlin");
    EXPECT_EQ(c.Verify("nasa"), 2);
    EXPECT_EQ(c.Alt(), "NASA");
    EXPECT_EQ(c.Verify("mcdonald"), 2);
    EXPECT_EQ(c.Alt(), "McDonald");
    EXPECT_EQ(c.Verify("caat"), 11);
    EXPECT_EQ(c.Verify("ca"), 11);
    EXPECT_EQ(c.Verify("zebras"), 11);
    EXPECT_EQ(c.Verify("XIV"), 10);   // Roman numerals
    EXPECT_EQ(c.Verify("MCMXCIX"), 10);
    EXPECT_EQ(c.Verify("WWW"), 11);   // W is no numeral
    EXPECT_EQ(c.Verify("1996"), 4);   // no letters: no lookup
    EXPECT_EQ(c.Verify("(cat),"), 10);
}

TEST(SpellLexiconFile, MalformedLexiconsAreRefused) {
    SmallLexicon s;
    const kvt::Bytes& g = s.good;
    struct Case {
        const char* what;
        kvt::Bytes bytes;
        uint16_t flag;
        uint32_t cache;
    };
    const uint32_t blocks = lex_get16(g.data() + LEXH_BLOCK_COUNT);
    std::vector<Case> cases = {
        {"magic", [&] { auto b = g; b[0] = 'D'; return b; }(), SPELL_OPEN_BADHEADER, 8192},
        {"header kind", With16(g, LEXH_HEADER_KIND, 5), SPELL_OPEN_BADHEADER, 8192},
        {"format version 4", With16(g, LEXH_FORMAT_VERSION, 4), SPELL_OPEN_BADHEADER, 8192},
        {"version 305", With16(g, LEXH_LEXICON_VERSION, 305), SPELL_OPEN_TOO_OLD, 8192},
        {"too many rules", With16(g, LEXH_RULE_SIZE, 8 * 1002), SPELL_OPEN_BADHEADER, 8192},
        {"hash list not whole records", [&] {
             auto b = g;
             lex_put32(b.data() + LEXH_HASH_LIST_BYTES, lex_get32(g.data() + LEXH_HASH_LIST_BYTES) + 1);
             return b;
         }(), SPELL_OPEN_BADHEADER, 8192},
        {"hash table not a power of two", g, SPELL_OPEN_BADHEADER, 6000},
        {"hash table too large", g, SPELL_OPEN_BADHEADER, 4 * 32768 * 2},
        {"blocks past the end", With16(g, LEXH_BLOCK_COUNT, 60000), SPELL_OPEN_BADHEADER, 8192},
        {"block index of another size", With16(g, LEXH_INDEX_SIZE, 4 * blocks + 4), SPELL_OPEN_BADHEADER, 8192},
        {"key length", With16(g, LEXH_KEY_LENGTH, 9), SPELL_OPEN_BADHEADER, 8192},
        {"code width", With16(g, LEXH_CODE_BITS, 17), SPELL_OPEN_BADHEADER, 8192},
        {"attribute records not whole", With16(g, LEXH_ATTR_SIZE, lex_get16(g.data() + LEXH_ATTR_SIZE) + 1),
         SPELL_OPEN_BADHEADER, 8192},
        {"truncated sections", kvt::Bytes(g.begin(), g.end() - 40), SPELL_OPEN_READFAIL, 8192},
        {"truncated header", kvt::Bytes(g.begin(), g.begin() + 1000), SPELL_OPEN_READFAIL, 8192},
    };
    for (const Case& c : cases) {
        uint16_t flags = 0;
        EXPECT_EQ(s.Open(c.bytes, &flags, c.cache), 8) << c.what;
        EXPECT_TRUE(flags & c.flag) << c.what << " flags " << flags;
        EXPECT_FALSE(flags & SPELL_OPEN_IS_OPEN) << c.what;
    }
    uint16_t flags = 0;
    EXPECT_EQ(s.Open(g, &flags, 8192, 6), 8);   // an English lexicon asked for as German
    EXPECT_TRUE(flags & SPELL_OPEN_LANGUAGE);
    Checker missing(s.dir, "absent.dat", 16, 0x80);
    EXPECT_EQ(missing.init_reply, 8);
    EXPECT_TRUE(missing.block.open_flags & SPELL_OPEN_NOFILE);
    EXPECT_EQ(s.Open(g, &flags, 0), 0);   // no hash table is fine
}

TEST(SpellLexiconFile, DutchStressAccentsAreLookedUpWithout) {
    // Dutch writes accents for stress ("dát", "één"): a word not found is
    // looked up without its acute and grave accents and answers 2 with the
    // plain form.
    const std::string dir = kvt::ScratchDir("dutch") + "/";
    const std::string text = "dat\neen\nhuis\nidee\xC3\xABn\n";
    kvt::WriteFile(dir + "nl.txt", kvt::Bytes(text.begin(), text.end()));
    ASSERT_TRUE(spt::BuildLexicon(dir + "nl.txt", dir + "nl.dat", 11));
    Checker c(dir, "nl.dat", 11, 0x80);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        int reply;
        const char* alt;
    } cases[] = {{"d\xE1t", 2, "dat"}, {"\xE9\xE9n", 2, "een"}, {"h\xFA\xEDs", 2, "huis"}, {"d\xE0t", 2, "dat"},
                 {"dat", 10, ""},         {"idee\xEBn", 10, ""},  {"ide\xEB" "en", 11, ""},     {"x\xE9" "x", 11, ""}};
    for (const Case& k : cases) {
        c.block.alt_count = 0;
        EXPECT_EQ(c.Verify(k.word), k.reply) << k.word;
        if (k.reply == 2) {
            EXPECT_EQ(c.Alt(), k.alt) << k.word;
        }
    }
    char w[] = "\xC9\xE8n\xF6";
    EXPECT_EQ(spell_base_letters(w, 3, &c.block), 0);
    EXPECT_STREQ(w, "een\xF6");   // the diaeresis stays
    EXPECT_EQ(spell_base_letters(w, 1, &c.block), 8);
}

TEST(SpellLexiconFile, FrenchCapitalsWithoutTheirAccents) {
    // With variant 0x40 French may be written in capitals without accents:
    // a word not found as written is looked up with accents on its capital
    // letters (ECOLE is école); a small letter never gets one, and a word
    // with an initial capital that is no vowel is not tried.
    const std::string dir = kvt::ScratchDir("frcaps") + "/";
    const std::string text = "\xC3\xA9" "cole\n\xC3\xA9l\xC3\xA8ve\n\xC3\xA9t\xC3\xA9\nami\ngar\xC3\xA7on\n";
    kvt::WriteFile(dir + "fr.txt", kvt::Bytes(text.begin(), text.end()));
    ASSERT_TRUE(spt::BuildLexicon(dir + "fr.txt", dir + "fr.dat", 5));
    Checker c(dir, "fr.dat", 5, 0xC0);
    ASSERT_EQ(c.init_reply, 0);
    struct Case {
        const char* word;
        int variant;
        bool found;
    } cases[] = {{"ECOLE", 0x40, true},  {"Ecole", 0x40, true},  {"ELEVE", 0x40, true}, {"ETE", 0x40, true},
                 {"GARCON", 0x40, true}, {"ecole", 0x40, false}, {"Ete", 0x40, false}, {"Garcon", 0x40, false},
                 {"ECOLE", 0, false},    {"AMI", 0x40, true}};
    for (const Case& k : cases) {
        c.block.variant = (uint32_t)k.variant;
        const int r = c.Verify(k.word);
        EXPECT_EQ(r == 10 || r == 2, k.found) << k.word << " reply " << r;
    }
    // The lookup itself: the accented forms with the word's capitals.
    c.block.variant = 0x40;
    c.Verify("ECOLE");
    EXPECT_EQ(c.block.context->record->restoring_accents, 0);
}

TEST(SpellLexiconFile, DamagedCopiesAreReadSafely) {
    SmallLexicon s;
    int opened = 0, refused = 0;
    for (const kvt::Damaged& d : kvt::DamagedCopies(s.good, 91, 300)) {
        uint16_t flags = 0;
        (s.Open(d.bytes, &flags) == 0 ? opened : refused)++;
    }
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
    // Every byte of the word blocks and the decoding tables changed in turn.
    const size_t blocks_end = 1024 + 1024 * (size_t)lex_get16(s.good.data() + LEXH_BLOCK_COUNT);
    for (size_t at = 1024; at < s.good.size(); at += (at < blocks_end ? 5 : 97)) {
        kvt::Bytes b = s.good;
        b[at] ^= 0xA5;
        uint16_t flags = 0;
        s.Open(b, &flags);
    }
}

}  // namespace

namespace {

// Restart points (format 6): a lexicon written with them and one written
// without (format 5) answer every lookup alike; the blocks of the first end
// in their restart index.
TEST(SpellLexiconFile, RestartPointsAnswerAsWithout) {
    const std::string list = "/usr/share/dict/american-english";
    if (!std::ifstream(list)) GTEST_SKIP() << list << " is missing (tools/kv installs wamerican)";
    const std::string dir = kvt::ScratchDir("restart") + "/";
    ASSERT_TRUE(spt::BuildLexicon(list, dir + "six.dat", 16));
    ASSERT_TRUE(spt::BuildLexicon(list, dir + "five.dat", 16, "--no-restarts"));
    const kvt::Bytes six = kvt::ReadFile(dir + "six.dat"), five = kvt::ReadFile(dir + "five.dat");
    ASSERT_GT(six.size(), 2048u);
    EXPECT_EQ(lex_get16(six.data() + LEXH_FORMAT_VERSION), 6u);
    EXPECT_EQ(lex_get16(five.data() + LEXH_FORMAT_VERSION), 5u);
    // The first block's last byte is the threshold, its first entry names code 1.
    const size_t block = SPELL_LEX_HEADER;
    EXPECT_EQ(six[block + 1023], 4);
    EXPECT_EQ(six[block + 1022], 1);
    EXPECT_EQ(six[block + 1021], 1);
    Checker a(dir, "six.dat", 16, 0x80, 0), b(dir, "five.dat", 16, 0x80, 0);
    ASSERT_EQ(a.init_reply, 0);
    ASSERT_EQ(b.init_reply, 0);
    std::ifstream in(list);
    std::string w;
    std::mt19937 rng(7);
    int n = 0, found = 0;
    while (std::getline(in, w)) {
        if (rng() % 9 != 0 || w.empty() || w.size() > 60) continue;
        std::string e;
        for (unsigned char ch : w)
            if (ch < 0x80) e += (char)ch;
        if (e.size() != w.size()) continue;
        // The word, a changed copy that sorts near it, and its start.
        std::string changed = e;
        changed[rng() % changed.size()] = (char)('a' + rng() % 26);
        for (const std::string& t : {e, changed, e.substr(0, (e.size() + 1) / 2)}) {
            const int ra = a.Verify(t), rb = b.Verify(t);
            EXPECT_EQ(ra, rb) << t;
            EXPECT_EQ(a.Alt(), b.Alt()) << t;
            found += ra == 10;
            ++n;
        }
    }
    EXPECT_GT(n, 20000);
    EXPECT_GT(found, n / 3);
}

}  // namespace
