// Compressed user dictionaries (kinds 5 and 7): written from a model that
// random adds and removes change, reopened, and compared word by word
// (lookups with capitals, change flags, replacements and extra data;
// listings in batches; wildcard searches); the Huffman tree; refused and
// damaged files (a mutation sweep of the reader).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "spell_fixture.h"
#include "spell/spell_engine.h"
#include "spell/spell_packdict.h"
#include "spell/spell_userdict.h"

namespace {

// One manager session for the length of a test. The constructor opens a client in a fresh scratch
// directory and the manager leaves its number in client.client, which Open and Command copy into a
// zeroed block of their own, so no field of one request leaks into the next. The destructor closes
// the client. dir ends in a slash, so tests build paths by plain concatenation.
struct Client {
    ManagerBlock client{};
    std::string dir;
    Client() {
        dir = kvt::ScratchDir("pk") + "/";
        client.command = SPELL_DM_OPEN_CLIENT;
        EXPECT_EQ(spell_dict_request(&client, nullptr), 0);
    }
    ~Client() {
        client.command = SPELL_DM_CLOSE_CLIENT;
        spell_dict_request(&client, nullptr);
    }
    // 0 with the number, or the manager's reply.
    int Open(const std::string& name, int kind, uint16_t* dict, int* detail = nullptr) {
        ManagerBlock b{};
        b.client = client.client;
        b.kind = static_cast<uint8_t>(kind);
        std::snprintf(b.dir, sizeof b.dir, "%s", dir.c_str());
        std::snprintf(b.work_dir, sizeof b.work_dir, "%s", dir.c_str());
        std::snprintf(b.name, sizeof b.name, "%s", name.c_str());
        b.command = SPELL_DM_OPEN;
        int r = spell_dict_request(&b, nullptr);
        *dict = b.dict;
        // The detail is copied whatever the reply was, because the tests of refused files need it
        // exactly when the open fails.
        if (detail) *detail = b.status.detail;
        return r;
    }
    // Folds both results into one number: 0 when the request succeeded, otherwise the detail code,
    // such as 5117 for a change to a read-only dictionary.
    int Command(uint16_t dict, int command, const std::string& word = "") {
        ManagerBlock b{};
        b.client = client.client;
        b.dict = dict;
        b.command = command;
        std::snprintf(b.word, sizeof b.word, "%s", word.c_str());
        int r = spell_dict_request(&b, nullptr);
        return r ? b.status.detail : 0;
    }
};

// What the tests expect of one entry. The maps that hold it are keyed by the lowered word, so two
// spellings that differ only in capitals are one entry, and written keeps the form that must come
// back.
struct Model {
    std::string written;
    uint8_t change = 0;
    std::string repl;
    unsigned char extra[12] = {};
};

std::string Lowered(const std::string& w) { return spt::Lower(w); }

// Builds a word of 2 to 14 characters. About one character in 41 is drawn from the whole table of
// 31, which adds the accented letters and the two marks; the others are plain a to z.
std::string RandomWord(std::mt19937& rng) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz\xE9\xE8\xFC'-";
    std::uniform_int_distribution<int> len(2, 14), pick(0, 25), rare(0, 40), any(0, 30);
    std::string w;
    int n = len(rng);
    for (int i = 0; i < n; ++i) {
        int k = rare(rng) == 0 ? any(rng) : pick(rng);
        if (i == 0 && k >= 29) k = 0;   // no word begins with a mark
        w.push_back(kLetters[k]);
    }
    // The draw is 0 to 40, so the remainders 0, 1 and 2 come up 7 times in 41 each, and about half
    // the words stay small. Only a to z are raised here; accented letters keep their form in each
    // branch.
    switch (rare(rng) % 6) {
        case 0: w[0] = static_cast<char>(w[0] >= 'a' && w[0] <= 'z' ? w[0] - 32 : w[0]); break;   // Initial
        case 1:                                                                                  // CAPITALS
            for (char& c : w)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            break;
        case 2:   // miXed
            // A two-letter word has no third character to raise, so it stays as it is.
            if (w.size() > 2 && w[2] >= 'a' && w[2] <= 'z') w[2] = static_cast<char>(w[2] - 32);
            break;
        default: break;
    }
    return w;
}

// Writes the model as a compressed dictionary.
bool Write(const std::string& path, int kind, const std::map<std::string, Model>& model, int block_size) {
    // The entries only point into the model's strings and extra bytes, so the model must stay
    // unchanged until the writer has returned. They go over in the map's order, that is, by the
    // bytes of the lowered words.
    std::vector<PackedWord> words;
    for (const auto& [low, m] : model)
        words.push_back({m.written.c_str(), m.change, m.repl.empty() ? nullptr : m.repl.c_str(), m.extra});
    // Only kind 5 is written with the 12 extra bytes; kind 7 passes a length of 0. That is why
    // Compare checks the extra data for kind 5 alone.
    return packdict_write(path.c_str(), kind, 16, words.data(), static_cast<int>(words.size()), block_size,
                          kind == 5 ? 12 : 0) == 0;
}

// Rebuilds the written form of a hit: the text comes back without its capitals, and the case class
// and capital mask beside it say which letters to raise.
std::string WithCase(const DictHit& h) {
    std::string t = h.text;
    spell_apply_case(t.data(), static_cast<int>(t.size()), h.case_class, &h.capital_mask, h.case_class,
                     spell_class_table(16));
    return t;
}

// Checks an open dictionary against the model in four passes: each word present, each removed word
// absent, the sorted listing, and one wildcard search. A failed ASSERT here returns from this
// function only, and the calling test goes on.
void Compare(Client& c, uint16_t dict, int kind, const std::map<std::string, Model>& model,
             const std::set<std::string>& gone) {
    for (const auto& [low, m] : model) {
        DictHit hits[4];
        DictQuery q{};
        q.client = c.client.client;
        q.dict = dict;
        q.hits = hits;
        q.capacity = 4;
        q.language_mask = 0xFFFF;
        std::snprintf(q.word, sizeof q.word, "%s", low.c_str());
        ASSERT_EQ(dict_query(&q, SPELL_Q_LOOKUP, SPELL_PHASE_RUN), 0) << low;
        // Room is given for four hits although one is expected, so an entry stored twice would
        // show up as a count of 2.
        ASSERT_EQ(q.hit_count, 1) << low;
        EXPECT_EQ(WithCase(hits[0]), m.written);
        // Kind 7 must report no change flag, even for a word whose model entry has one set.
        EXPECT_EQ(hits[0].change, kind == 5 ? m.change : 0) << low;
        EXPECT_EQ(hits[0].repl_length, m.repl.size()) << low;
        if (kind == 5) {
            EXPECT_EQ(std::memcmp(hits[0].extra, m.extra, 12), 0) << low;
        }
        // A hit carries only the offset and length of its replacement; the text is fetched by a
        // second request, which must name the same dictionary and client.
        if (!m.repl.empty()) {
            char buf[SPELL_WORD_BUF];
            ReplacementRequest rq{};
            rq.dict = dict;
            rq.client = c.client.client;
            rq.offset = hits[0].repl_offset;
            rq.length = hits[0].repl_length;
            rq.buffer = buf;
            ASSERT_EQ(dict_read_replacement(&rq), 0);
            EXPECT_EQ(std::string(buf), m.repl);
        }
    }
    for (const std::string& low : gone) {
        // A word removed in one round may have been added again later. The set of removed words is
        // not trimmed when that happens, so the model decides.
        if (model.count(low)) continue;
        DictHit hits[4];
        DictQuery q{};
        q.client = c.client.client;
        q.dict = dict;
        q.hits = hits;
        q.capacity = 4;
        q.language_mask = 0xFFFF;
        std::snprintf(q.word, sizeof q.word, "%s", low.c_str());
        EXPECT_EQ(dict_query(&q, SPELL_Q_LOOKUP, SPELL_PHASE_RUN), 5112) << low;
    }
    // The listing gives every word once, in order, in batches of 7.
    ManagerBlock b{};
    b.client = c.client.client;
    b.dict = dict;
    b.command = SPELL_DM_LIST_SORTED;
    ASSERT_EQ(spell_dict_request(&b, nullptr), 0);
    std::vector<ManagerEntry> store(7);
    std::vector<ManagerEntry*> ptrs;
    // The request takes an array of pointers to entries. They point into store, which must not be
    // resized after this.
    for (auto& e : store) ptrs.push_back(&e);
    std::vector<std::string> listed;
    // The bound stops a listing that would never report its end. With 7 entries a batch it allows
    // far more than the models here hold.
    for (int guard = 0; guard < 10000; ++guard) {
        ManagerBlock n{};
        n.client = c.client.client;
        n.dict = dict;
        n.batch_size = 7;
        n.entries = ptrs.data();
        n.command = SPELL_DM_LIST_NEXT;
        ASSERT_EQ(spell_dict_request(&n, nullptr), 0);
        for (int i = 0; i < n.listed; ++i) {
            listed.push_back(store[i].text);
            // at() throws for a word the model does not have, so a made-up entry fails the test
            // here, before the lists are compared.
            const Model& m = model.at(Lowered(store[i].text));
            EXPECT_EQ(std::string(store[i].replacement), m.repl);
        }
        // The end code is tested after the batch has been taken, since the reply that carries 5113
        // can still bring the last entries.
        if (n.status.detail == 5113) break;
    }
    b.command = SPELL_DM_LIST_END_SORTED;
    EXPECT_EQ(spell_dict_request(&b, nullptr), 0);
    std::vector<std::string> want;
    for (const auto& [low, m] : model) want.push_back(m.written);
    // Comparing whole vectors catches a missing word, a repeated one and a wrong order at once.
    // The expected order is that of the lowered keys, although the texts compared have their
    // capitals.
    EXPECT_EQ(listed, want);
    // A wildcard search agrees with the pattern matcher over the model.
    {
        DictHit hits[20];
        DictQuery q{};
        q.client = c.client.client;
        q.dict = dict;
        q.hits = hits;
        q.capacity = 20;
        q.language_mask = 0xFFFF;
        std::snprintf(q.word, sizeof q.word, "%s", "s*e?");
        ASSERT_EQ(dict_query(&q, SPELL_Q_WILDCARD, SPELL_PHASE_RUN), 0);
        // Multisets, so a word returned twice does not pass as one. Hit texts are compared without
        // restoring capitals, which is why the expected side holds the lowered keys.
        std::multiset<std::string> got, expect;
        for (int i = 0; i < q.hit_count; ++i) got.insert(hits[i].text);
        for (const auto& [low, m] : model)
            if (spell_match_pattern(low.c_str(), static_cast<int>(low.size()), "s*e?", 4)) expect.insert(low);
        // The search can return at most the 20 hits there is room for, so the sets can only be
        // equal when no more than that many words match.
        if (expect.size() <= 20) {
            EXPECT_EQ(got, expect);
        }
    }
}

}  // namespace

TEST(SpellPackDict, TreeFromCountTable) {
    // One run 'A'..'Z' with a count each, then the end: only the letters
    // and the end symbol have counts, and every letter has a code.
    std::vector<unsigned char> t{0x41, 0x5A};
    // The counts are 1 for A up to 26 for Z, so each letter's count also tells its place in the
    // run. The 0 pushed after them ends the table.
    for (int i = 0; i < 26; ++i) t.push_back(static_cast<unsigned char>(i + 1));
    t.push_back(0);
    PackedNode nodes[SPELL_PACK_NODES];
    ASSERT_EQ(packdict_read_counts(t.data(), static_cast<uint32_t>(t.size()), nodes), 0);
    int with = 0;
    // There are 257 symbols, the 256 byte values and the end symbol. The 26 letters and the end
    // symbol give 27 with a count.
    for (int s = 0; s < 257; ++s) with += nodes[s].count != 0;
    EXPECT_EQ(with, 27);
    EXPECT_EQ(nodes['A'].count, 1);
    EXPECT_EQ(nodes['Z'].count, 26);
    uint16_t root = packdict_build_tree(nodes);
    // Inner nodes follow the 257 symbols in the same array. Joining 27 leaves takes 26 steps, and
    // the last node made is the root: 257 + 26 - 1 = 282.
    EXPECT_EQ(root, 257 + 26 - 1);   // 27 leaves, 26 inner nodes
    // The root carries the sum of all counts: 1 + 2 + ... + 26 = 351, and 1 for the end symbol
    // makes 352.
    EXPECT_EQ(nodes[root].saved, 26 * 27 / 2 + 1);
    // A run whose last symbol is below its first, or a table cut short, is damage.
    const unsigned char bad1[] = {0x5A, 0x41, 1};
    // The run 0x41 to 0x45 needs five counts, but only two bytes follow.
    const unsigned char bad2[] = {0x41, 0x45, 1, 2};
    EXPECT_EQ(packdict_read_counts(bad1, sizeof bad1, nodes), 8);
    EXPECT_EQ(packdict_read_counts(bad2, sizeof bad2, nodes), 8);
}

TEST(SpellPackDict, RandomChangesAgainstModel) {
    for (int kind : {5, 7}) {
        Client c;
        // A fixed seed for each kind makes a failing round repeat on the next run.
        std::mt19937 rng(4242 + kind);
        std::map<std::string, Model> model;
        std::set<std::string> gone;
        // The model and the removed words carry over from round to round, so each file is written
        // from a longer history than the one before, under a name of its own.
        for (int round = 0; round < 4; ++round) {
            for (int step = 0; step < 300; ++step) {
                if (!model.empty() && rng() % 4 == 0) {
                    auto it = model.begin();
                    std::advance(it, rng() % model.size());
                    // The key is noted before the erase, which invalidates the iterator.
                    gone.insert(it->first);
                    model.erase(it);
                    continue;
                }
                Model m;
                m.written = RandomWord(rng);
                m.change = rng() % 5 == 0;
                if (rng() % 7 == 0) m.repl = "repl" + std::to_string(step);
                for (auto& x : m.extra) x = static_cast<unsigned char>(rng());
                // A word drawn again, perhaps with other capitals, replaces the earlier entry
                // whole, its flag, replacement and extra bytes included.
                model[Lowered(m.written)] = m;
            }
            const std::string name = "pk" + std::to_string(kind) + "_" + std::to_string(round) + ".dic";
            const int block = round % 2 ? 128 : 1024;   // small blocks: many block boundaries
            ASSERT_TRUE(Write(c.dir + name, kind, model, block));
            uint16_t dict = 0;
            // Kind 5 is found from the file's first bytes; kind 7 is named.
            ASSERT_EQ(c.Open(name, kind == 5 ? 1 : 7, &dict), 0);
            SCOPED_TRACE("kind " + std::to_string(kind) + " round " + std::to_string(round));
            Compare(c, dict, kind, model, gone);
            // Read-only: no adds or removals; a save has nothing to write
            // and succeeds, leaving the file as it was.
            EXPECT_EQ(c.Command(dict, SPELL_DM_ADD, "newword"), 5117);
            EXPECT_EQ(c.Command(dict, SPELL_DM_REMOVE, model.begin()->second.written), 5117);
            const kvt::Bytes before = kvt::ReadFile(c.dir + name);
            EXPECT_EQ(c.Command(dict, SPELL_DM_SAVE), 0);
            EXPECT_EQ(c.Command(dict, SPELL_DM_SAVE_SORTED), 0);
            EXPECT_EQ(kvt::ReadFile(c.dir + name), before);
            EXPECT_EQ(c.Command(dict, SPELL_DM_CLOSE), 0);
        }
    }
}

// The key table the writer gives a compressed dictionary lists exactly the
// keys (first four lowered letters, blank-padded) of its words, so the
// suggestion passes' key scans can find each of them.
TEST(SpellPackDict, TheKeyTableListsEveryWordsKey) {
    std::mt19937 rng(76);
    for (int kind : {5, 7}) {
        for (int n : {1, 40, 3000}) {
            SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(n));
            std::map<std::string, Model> model;
            std::set<std::string> expected;
            // Counts distinct entries, not draws: a word that repeats an earlier one leaves the
            // size as it was, and the loop draws again.
            while (static_cast<int>(model.size()) < n) {
                std::string w = RandomWord(rng);
                Model m;
                m.written = w;
                model[Lowered(w)] = m;
            }
            for (const auto& [low, m] : model) {
                // A word shorter than four letters is filled up with blanks, so "ab" gives the key
                // "ab" followed by two blanks.
                std::string k = low.substr(0, 4);
                k.resize(4, ' ');
                expected.insert(k);
            }
            const std::string path = kvt::ScratchDir("pk-keys") + "/keys.dat";
            ASSERT_TRUE(Write(path, kind, model, 512));
            kvt::Bytes f = kvt::ReadFile(path);
            auto get32 = [&](size_t at) {
                return uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
            };
            // The key table has no length field used here; it runs from its own offset to the
            // offset of the index that follows it. Its head is three 16-bit numbers, hence the
            // least size of 6.
            const uint32_t from = get32(PACK_ANAGRAM_AT), to = get32(PACK_INDEX_AT);
            ASSERT_LE(to, f.size());
            ASSERT_GE(to - from, 6u);
            const unsigned char* T = f.data() + from;
            auto wr = std::make_unique<WordRecord>();
            // The table's positions count from 1, high byte first, and the record wants them from
            // 0, so stored bytes 0 and 7 become 6. The group area begins after two bytes for each
            // group: with first at 6 and 10 groups, at 26.
            wr->anagram_first = static_cast<uint16_t>((T[0] << 8 | T[1]) - 1);
            wr->anagram_groups = static_cast<uint16_t>(T[2] << 8 | T[3]);
            wr->anagram_groups_at = static_cast<uint16_t>(wr->anagram_first + 2 * wr->anagram_groups);
            wr->anagram_last = static_cast<uint16_t>((T[4] << 8 | T[5]) - 1);
            std::set<std::string> listed;
            spell_key_walk(T, to - from, wr.get(),
                           [](void* d, const unsigned char* key) {
                               static_cast<std::set<std::string>*>(d)->insert(
                                   std::string(reinterpret_cast<const char*>(key), 4));
                               return 0;
                           },
                           &listed);
            // Equal sets mean that no word's key is missing and that no key is listed without a
            // word. A key listed twice would not show.
            EXPECT_EQ(listed, expected);
            // And the dictionary still opens and finds its words.
            Client c;
            // The file was written outside this client's directory, and Open looks only in the
            // client's own, so the same bytes are stored again there.
            kvt::WriteFile(c.dir + "keys.dat", f);
            uint16_t dict = 0;
            ASSERT_EQ(c.Open("keys.dat", kind, &dict), 0);
            Compare(c, dict, kind, model, {});
            EXPECT_EQ(c.Command(dict, SPELL_DM_CLOSE), 0);
        }
    }
}

TEST(SpellPackDict, ChangeEntriesThroughTheBitmap) {
    Client c;
    std::map<std::string, Model> model;
    for (const char* w : {"teh", "recieve", "house", "garden", "adress"}) model[w].written = w;
    model["teh"].change = 1;
    model["teh"].repl = "the";
    model["recieve"].change = 1;
    model["adress"].change = 1;
    ASSERT_TRUE(Write(c.dir + "ch.dic", 5, model, 256));
    uint16_t dict = 0;
    ASSERT_EQ(c.Open("ch.dic", 1, &dict), 0);
    ASSERT_NE(dictset_slot(dict), nullptr);
    // The three are "teh", "recieve" and "adress"; a change entry counts whether or not it has a
    // replacement.
    EXPECT_EQ(dictset_slot(dict)->change_count, 3);
    for (const auto& [w, m] : model) {
        DictHit hits[4];
        DictQuery q{};
        q.client = c.client.client;
        q.hits = hits;
        q.capacity = 4;
        q.language_mask = 0xFFFF;
        // Filter 1 accepts only change entries and filter 2 only the others, so each word must be
        // found by exactly one of them: "teh" under 1, "house" under 2. The query leaves dict at 0
        // and so names no dictionary.
        q.change_filter = 1;
        std::snprintf(q.word, sizeof q.word, "%s", w.c_str());
        EXPECT_EQ(dict_query(&q, SPELL_Q_LOOKUP, SPELL_PHASE_RUN), m.change ? 0 : 5112) << w;
        q.change_filter = 2;
        EXPECT_EQ(dict_query(&q, SPELL_Q_LOOKUP, SPELL_PHASE_RUN), m.change ? 5112 : 0) << w;
    }
    // The checker's lookup sees the compressed dictionary too.
    UserDictHit uh[5];
    EXPECT_EQ(userdict_query_hits(c.client.client, 16, "garden", 0, nullptr, uh, 5), 1);
    EXPECT_EQ(userdict_query_hits(c.client.client, 16, "gardens", 0, nullptr, uh, 5), 0);
    EXPECT_EQ(c.Command(dict, SPELL_DM_CLOSE), 0);
    // A block that cannot be read fails the open: the change entries could
    // not all be noted.
    std::ifstream in(c.dir + "ch.dic", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header gives the offset of the first block, so the two bytes overwritten below are the
    // start of that block and the header itself stays valid.
    const auto at = static_cast<size_t>(lex_get32(reinterpret_cast<const unsigned char*>(bytes.data()) + PACK_BLOCKS_AT));
    ASSERT_LT(at + 2, bytes.size());
    bytes.replace(at, 2, "\xFF\xFF");  // the block announces more symbols than it holds
    // The stream is a temporary that is closed at the end of this statement, so the whole file is
    // on disk before it is opened below.
    std::ofstream(c.dir + "cut.dic", std::ios::binary) << bytes;
    int detail = 0;
    // Detail 1030 tells a damaged block from a refused header, which gives 1012 in the test below.
    EXPECT_EQ(c.Open("cut.dic", 5, &dict, &detail), 8);
    EXPECT_EQ(detail, 1030);
}

TEST(SpellPackDict, RefusedHeaders) {
    Client c;
    std::map<std::string, Model> model;
    for (const char* w : {"alpha", "beta", "gamma"}) model[w].written = w;
    ASSERT_TRUE(Write(c.dir + "ok.dic", 5, model, 256));
    std::ifstream in(c.dir + "ok.dic", std::ios::binary);
    std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each case overwrites one field of a good file. The values with zero bytes need an explicit
    // length, since a plain literal would end at the first zero. The block offset 0x00100000 lies
    // a megabyte in, far past the end of a file of three words.
    struct Case { const char* what; int at; std::string bytes; } cases[] = {
        {"refused mark at 38", 38, "#HEADER COMP STAR"},
        {"block size 0", PACK_BLOCK_SIZE, std::string("\0\0", 2)},
        {"key length 9", PACK_KEY_LENGTH, std::string("\0\x09", 2)},
        {"index not one key per block", PACK_INDEX_SIZE, std::string("\0\x07", 2)},
        {"blocks past the end", PACK_BLOCKS_AT, std::string("\0\x10\0\0", 4)},
        {"counts after texts", PACK_COUNTS_AT, std::string("\x10\0\0\0", 4)},
    };
    for (const auto& k : cases) {
        std::string bad = good;
        // As many bytes are put in as are taken out, so the rest of the file keeps its offsets and
        // only the named field is wrong.
        bad.replace(static_cast<size_t>(k.at), k.bytes.size(), k.bytes);
        std::ofstream(c.dir + "bad.dic", std::ios::binary) << bad;
        uint16_t dict = 0;
        int detail = 0;
        EXPECT_EQ(c.Open("bad.dic", 5, &dict, &detail), 8) << k.what;
        EXPECT_EQ(detail, 1012) << k.what;
    }
}

TEST(SpellPackDict, MutationSweepOfTheReader) {
    // Every byte of a small dictionary's header fields and sections, and a
    // stride over its blocks, set to a few values: the open refuses or the
    // lookups and the listing run to their end, never outside the data.
    Client c;
    std::mt19937 rng(77);
    std::map<std::string, Model> model;
    for (int i = 0; i < 60; ++i) {
        Model m;
        m.written = RandomWord(rng);
        m.change = i % 3 == 0;
        if (i % 5 == 0) m.repl = "r" + std::to_string(i);
        model[Lowered(m.written)] = m;
    }
    for (int kind : {5, 7}) {
        ASSERT_TRUE(Write(c.dir + "m.dic", kind, model, 128));
        std::ifstream in(c.dir + "m.dic", std::ios::binary);
        std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<size_t> places;
        // The ranges leave out their upper ends, so 386 to 394 covers 386 to 393. Together they
        // make 120 bytes, and each of those is tried.
        for (auto [a, b] : {std::pair{386, 394}, {414, 432}, {490, 514}, {700, 770}})
            for (int p = a; p < b; ++p) places.push_back(static_cast<size_t>(p));
        // From 1024 on, every third byte is tried up to about 1400 and then every eleventh, which
        // keeps the number of files written and opened within reason.
        for (size_t p = 1024; p < good.size(); p += (p < 1400 ? 3 : 11)) places.push_back(p);
        int opened = 0;
        for (size_t p : places) {
            for (unsigned char v : {0x00, 0xFF}) {
                // A byte that already has the value would give back the good file.
                if (static_cast<unsigned char>(good[p]) == v) continue;
                std::string bad = good;
                bad[p] = static_cast<char>(v);
                std::ofstream(c.dir + "mut.dic", std::ios::binary) << bad;
                uint16_t dict = 0;
                // A refusal is a proper outcome for a damaged file; only the files that do open go
                // on to the lookups and the listing.
                if (c.Open("mut.dic", kind, &dict) != 0) continue;
                ++opened;
                int asked = 0;
                for (const auto& [low, m] : model) {
                    // Asks for every third word, 20 of 60 when all are distinct, since this runs
                    // again for each damaged file that opens.
                    if (asked++ % 3) continue;
                    DictHit hits[4];
                    DictQuery q{};
                    q.client = c.client.client;
                    q.dict = dict;
                    q.hits = hits;
                    q.capacity = 4;
                    q.language_mask = 0xFFFF;
                    std::snprintf(q.word, sizeof q.word, "%s", low.c_str());
                    // The reply is not checked: damage may well lose the word. What counts is that
                    // the call returns and that any hits it gives stay within the word limit.
                    dict_query(&q, SPELL_Q_LOOKUP, SPELL_PHASE_RUN);
                    for (int i = 0; i < q.hit_count; ++i) {
                        ASSERT_LE(std::strlen(hits[i].text), static_cast<size_t>(SPELL_MAX_WORD));
                        char buf[SPELL_WORD_BUF];
                        ReplacementRequest rq{};
                        rq.dict = dict;
                        rq.client = c.client.client;
                        rq.offset = hits[i].repl_offset;
                        rq.length = hits[i].repl_length;
                        rq.buffer = buf;
                        dict_read_replacement(&rq);
                    }
                }
                ManagerBlock b{};
                b.client = c.client.client;
                b.dict = dict;
                b.command = SPELL_DM_LIST_UNSORTED;
                spell_dict_request(&b, nullptr);
                std::vector<ManagerEntry> store(20);
                std::vector<ManagerEntry*> ptrs;
                for (auto& e : store) ptrs.push_back(&e);
                // Damaged data might keep a listing from ever reaching its end, so the number of
                // batches is bounded, and an error reply ends the loop as well as 5113 does.
                for (int guard = 0; guard < 200; ++guard) {
                    ManagerBlock n{};
                    n.client = c.client.client;
                    n.dict = dict;
                    n.entries = ptrs.data();
                    n.command = SPELL_DM_LIST_NEXT;
                    if (spell_dict_request(&n, nullptr) != 0 || n.status.detail == 5113) break;
                }
                b.command = SPELL_DM_LIST_END_UNSORTED;
                spell_dict_request(&b, nullptr);
                // Closing must succeed whatever the lookups and the listing ran into.
                EXPECT_EQ(c.Command(dict, SPELL_DM_CLOSE), 0);
            }
        }
        // If each damaged file were refused, the checks above would never have run, and the sweep
        // would pass without testing the reader.
        EXPECT_GT(opened, 0);
    }
}
