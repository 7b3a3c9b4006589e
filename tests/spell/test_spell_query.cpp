// Queries over the user dictionaries: exact lookups with the change-entry
// filter, wildcard and anagram searches, listings in batches through the
// manager, replacement texts, the similarity score, and refused requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "spell_fixture.h"
#include "spell/spell_userdict.h"

namespace {

// Exercises user dictionary queries against real dictionaries that each test creates in a scratch
// directory and throws away afterwards. A Dicts opens one client, and the dictionaries it opens
// and the words it adds carry that client's number, so the client comes first and is closed last.
// A Query pairs a request block with its own hit array, and the tests pass it to dict_query with
// an operation and a phase. Outcomes are mostly read twice: from the return value (0, 8 or a code
// such as 5112) and from the detail in the status area. Listings go through the manager instead
// and put the dictionary in a state that refuses other work until the listing is ended.
struct Dicts {
    ManagerBlock client{};
    std::string dir;
    std::vector<uint16_t> open;
    Dicts() {
        dir = kvt::ScratchDir("uq") + "/";
        client.command = SPELL_DM_OPEN_CLIENT;
        EXPECT_EQ(spell_dict_request(&client, nullptr), 0);
    }
    ~Dicts() {
        // Dictionaries go before the client because each close request still names the client
        // number. Discarding is enough, since no test reopens a dictionary.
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
    // Creates a dictionary, fills it with plain entries and returns the number the manager wrote
    // into the block. The checks are EXPECT because gtest's ASSERT needs a function returning
    // void, so after a failed open the test carries on with whatever number the block holds.
    uint16_t Open(const std::string& name, const std::vector<std::string>& words = {}) {
        ManagerBlock b{};
        b.client = client.client;
        b.language = 16;
        b.kind = 2;
        b.size = 4;
        std::snprintf(b.dir, sizeof b.dir, "%s", dir.c_str());
        std::snprintf(b.work_dir, sizeof b.work_dir, "%s", dir.c_str());
        std::snprintf(b.name, sizeof b.name, "%s", name.c_str());
        b.command = SPELL_DM_OPEN;
        EXPECT_EQ(spell_dict_request(&b, nullptr), 0);
        open.push_back(b.dict);
        for (const std::string& w : words) EXPECT_EQ(Add(b.dict, w), 0) << w;
        return b.dict;
    }
    // Hands back the manager's result instead of checking it, because some tests expect an add to
    // be refused with 8. A nonzero change makes the word a change entry.
    int Add(uint16_t dict, const std::string& w, int change = 0) {
        ManagerBlock b{};
        b.client = client.client;
        b.dict = dict;
        b.entry_flag = (uint8_t)change;
        b.command = SPELL_DM_ADD;
        std::snprintf(b.word, sizeof b.word, "%s", w.c_str());
        return spell_dict_request(&b, nullptr);
    }
};

// The request points at the hits array inside the same object, so a copied Query would still write
// into the original's array. A dict of 0 searches the client's dictionaries together, and capacity
// must not exceed the 20 slots.
struct Query {
    DictHit hits[20];
    DictQuery q{};
    explicit Query(uint16_t client, const std::string& word, uint16_t dict = 0, int capacity = 20) {
        q.client = client;
        q.dict = dict;
        q.hits = hits;
        q.capacity = (uint16_t)capacity;
        q.language_mask = 0xFFFF;
        std::snprintf(q.word, sizeof q.word, "%s", word.c_str());
    }
    // A multiset keeps repeated texts, so a word reported twice shows up in the size.
    std::multiset<std::string> Texts() const {
        std::multiset<std::string> out;
        for (int i = 0; i < q.hit_count; ++i) out.insert(hits[i].text);
        return out;
    }
};

TEST(SpellQuery, LookupTakesEveryCaseAndTheChangeFilter) {
    Dicts d;
    uint16_t a = d.Open("q_lookup", {"Paris"});
    // The call names no client or dictionary, so checking for 0 first shows that the 1 below comes
    // from the entry added in between.
    ASSERT_EQ(spell_any_change_entries(), 0);
    ASSERT_EQ(d.Add(a, "paris", 1), 0);
    EXPECT_EQ(spell_any_change_entries(), 1);
    // The dictionary holds "Paris" as a plain entry (case class 1) and "paris" as a change entry
    // (class 0). Filter 0 brings both, 1 only the change entry and 2 only the plain one.
    struct Case {
        int filter;
        std::vector<int> classes;   // case classes of the hits, in any order
    } cases[] = {{0, {0, 1}}, {2, {1}}, {1, {0}}};
    for (const Case& c : cases) {
        Query q(d.client.client, "paris");
        q.q.change_filter = (uint8_t)c.filter;
        ASSERT_EQ(dict_query(&q.q, SPELL_Q_LOOKUP, SPELL_PHASE_RUN), 0) << c.filter;
        std::multiset<int> got, want(c.classes.begin(), c.classes.end());
        for (int i = 0; i < q.q.hit_count; ++i) {
            got.insert(q.hits[i].case_class);
            EXPECT_STREQ(q.hits[i].text, "paris");
            EXPECT_EQ(q.hits[i].dict, a);
            EXPECT_EQ(q.hits[i].language, 16);
            EXPECT_EQ(q.hits[i].change, q.hits[i].case_class == 0 ? 1 : 0);
        }
        EXPECT_EQ(got, want) << "filter " << c.filter;
    }
    // Nothing matching: 5112, as the result and in the status area.
    Query none(d.client.client, "london");
    EXPECT_EQ(dict_query(&none.q, SPELL_Q_LOOKUP, SPELL_PHASE_RUN), 5112);
    EXPECT_EQ(none.q.status.detail, 5112);
    EXPECT_EQ(none.q.hit_count, 0);
    // A language filter that leaves the dictionary out.
    Query other(d.client.client, "paris");
    // Language n is bit n - 1 of the mask. Language 6 gives 0x20, while the dictionary's language
    // 16 would need 0x8000.
    other.q.language_mask = 1u << (6 - 1);
    EXPECT_EQ(dict_query(&other.q, SPELL_Q_LOOKUP, SPELL_PHASE_RUN), 5112);
}

TEST(SpellQuery, WildcardAndAnagramSearches) {
    Dicts d;
    d.Open("q_search", {"ab", "axb", "axyb", "abc", "cab", "bat", "tab", "table", "Bath", "stab"});
    // An anagram search may leave letters of the word unused but cannot use one more often than it
    // is given: "abt" finds "ab" as well as "bat", but not "stab". A min_length of 3 then drops
    // "ab". "Bath" comes back as "bath" because hits carry the folded text.
    struct Case {
        int op;
        const char* word;
        int min_length;
        std::set<std::string> want;
    } cases[] = {
        {SPELL_Q_WILDCARD, "a*?b", 0, {"axb", "axyb"}},   // searched as a?*b
        {SPELL_Q_WILDCARD, "a?*b", 0, {"axb", "axyb"}},
        {SPELL_Q_WILDCARD, "a**b", 0, {"ab", "axb", "axyb"}},
        {SPELL_Q_WILDCARD, "a?b", 0, {"axb"}},
        {SPELL_Q_WILDCARD, "?ab", 0, {"cab", "tab"}},
        {SPELL_Q_WILDCARD, "*th", 0, {"bath"}},
        {SPELL_Q_ANAGRAM, "abt", 0, {"ab", "bat", "tab"}},
        {SPELL_Q_ANAGRAM, "abt", 3, {"bat", "tab"}},
        {SPELL_Q_ANAGRAM, "tabs", 4, {"stab"}},
        {SPELL_Q_ANAGRAM, "zz", 0, {}},
    };
    for (const Case& c : cases) {
        Query q(d.client.client, c.word);
        q.q.min_length = (uint16_t)c.min_length;
        // A search that finds nothing still returns 0, as "zz" shows, unlike the exact lookup,
        // which returns 5112.
        ASSERT_EQ(dict_query(&q.q, c.op, SPELL_PHASE_RUN), 0) << c.word;
        std::multiset<std::string> got = q.Texts();
        EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), c.want) << c.word;
        // The set comparison above hides repeats, so the size check catches a word delivered
        // twice, for instance when "a**b" can match it in more than one way.
        EXPECT_EQ(got.size(), c.want.size()) << c.word;
    }
}

TEST(SpellQuery, AFullHitListStopsTheVisit) {
    Dicts d;
    std::vector<std::string> words;
    // The words run from "wax" to "wox", and the second dictionary gets "way" to "woy". "w*"
    // therefore matches 30 entries for 20 slots: 15 from the first dictionary and 5 from the
    // second.
    for (int i = 0; i < 15; ++i) words.push_back("w" + std::string(1, (char)('a' + i)) + "x");
    uint16_t first = d.Open("q_full1", words);
    for (std::string& w : words) w[2] = 'y';
    d.Open("q_full2", words);
    Query q(d.client.client, "w*");
    ASSERT_EQ(dict_query(&q.q, SPELL_Q_WILDCARD, SPELL_PHASE_RUN), 0);
    EXPECT_EQ(q.q.hit_count, 20);
    int from_first = 0;
    for (int i = 0; i < 20; ++i) from_first += q.hits[i].dict == first;
    EXPECT_EQ(from_first, 15);   // dictionaries are visited in number order
}

TEST(SpellQuery, SortedListingInBatchesThroughTheManager) {
    Dicts d;
    std::vector<std::string> words;
    for (int i = 0; i < 45; ++i) {
        char w[8];
        // Since 7 and 26 share no factor, the first letter runs through all 26 letters before the
        // second one advances: 0 gives "aaQ", 1 gives "ha", 26 gives "ab". The words are distinct
        // in their first two letters and are added out of order.
        std::snprintf(w, sizeof w, "%c%c%s", 'a' + (i * 7) % 26, 'a' + i / 26, i % 5 == 0 ? "Q" : "");
        words.push_back(w);
    }
    uint16_t dict = d.Open("q_list", words);
    ManagerBlock b{};
    b.client = d.client.client;
    b.dict = dict;
    b.batch_size = 20;
    ManagerEntry store[20];
    ManagerEntry* entries[20];
    for (int i = 0; i < 20; ++i) entries[i] = &store[i];
    b.entries = entries;
    // A batch before the listing starts is refused.
    b.command = SPELL_DM_LIST_NEXT;
    EXPECT_EQ(spell_dict_request(&b, nullptr), 8);
    EXPECT_EQ(b.status.detail, 5114);
    b.command = SPELL_DM_LIST_SORTED;
    ASSERT_EQ(spell_dict_request(&b, nullptr), 0);
    // While listing: adds and other queries' visits are refused.
    EXPECT_EQ(d.Add(dict, "zzz"), 8);
    Query q(d.client.client, "aa", dict);
    EXPECT_EQ(dict_query(&q.q, SPELL_Q_LOOKUP, SPELL_PHASE_RUN), 8);
    EXPECT_EQ(q.q.status.detail, 5114);
    std::vector<std::string> listed;
    const int want_sizes[] = {20, 20, 5, 0};
    for (int batch = 0; batch < 4; ++batch) {
        b.command = SPELL_DM_LIST_NEXT;
        ASSERT_EQ(spell_dict_request(&b, nullptr), 0);
        EXPECT_EQ(b.listed, want_sizes[batch]) << batch;
        // 5113 marks the end of the list while the result stays 0. It already comes with the short
        // third batch, so a caller must take the 5 entries before stopping; asking again gives an
        // empty batch with the same detail.
        EXPECT_EQ(b.status.detail, batch >= 2 ? 5113 : 0) << batch;
        for (int i = 0; i < b.listed; ++i) listed.push_back(store[i].text);
    }
    std::vector<std::string> sorted = words;
    // No two words share their first two letters, so the folded comparison has no ties and only
    // one order is right.
    std::sort(sorted.begin(), sorted.end(), [](const std::string& x, const std::string& y) {
        return spt::Lower(x) < spt::Lower(y);
    });
    EXPECT_EQ(listed, sorted);   // capitals given back, sorted by folded text
    b.command = SPELL_DM_LIST_END_SORTED;
    ASSERT_EQ(spell_dict_request(&b, nullptr), 0);
    EXPECT_EQ(spell_dict_request(&b, nullptr), 8);   // not listing any more
    EXPECT_EQ(b.status.detail, 5114);
    // The hashed index is back: every word is found again and adds work.
    for (const std::string& w : words) {
        Query look(d.client.client, spt::Lower(w), dict);
        EXPECT_EQ(dict_query(&look.q, SPELL_Q_LOOKUP, SPELL_PHASE_RUN), 0) << w;
    }
    EXPECT_EQ(d.Add(dict, "zzz"), 0);
}

TEST(SpellQuery, UnsortedListingAndReplacementTexts) {
    Dicts d;
    uint16_t dict = d.Open("q_repl");
    DictSlot* s = dictset_slot(dict);
    ASSERT_NE(s, nullptr);
    SpellMask none{};
    // Add fills in no replacement text, so the entry goes straight into the dictionary's slot,
    // with the length of each text beside it.
    ASSERT_EQ(userdict_insert(s, "teh", 1, "the", 3, &none, &none, 0, nullptr), 0);
    ManagerBlock b{};
    b.client = d.client.client;
    b.dict = dict;
    ManagerEntry e;
    ManagerEntry* entries[1] = {&e};
    b.entries = entries;
    b.batch_size = 1;
    b.command = SPELL_DM_LIST_UNSORTED;
    ASSERT_EQ(spell_dict_request(&b, nullptr), 0);
    b.command = SPELL_DM_LIST_NEXT;
    ASSERT_EQ(spell_dict_request(&b, nullptr), 0);
    ASSERT_EQ(b.listed, 1);
    EXPECT_STREQ(e.text, "teh");
    EXPECT_EQ(e.flag, 1);
    EXPECT_STREQ(e.replacement, "the");
    b.command = SPELL_DM_LIST_END_UNSORTED;
    ASSERT_EQ(spell_dict_request(&b, nullptr), 0);
    // The replacement read: a text longer than the buffer is refused, a
    // missing buffer fails, an offset past the file fails; none writes past.
    char buf[SPELL_WORD_BUF + 8];
    // The table can only be built after the listing, because e.data_a, filled in by the batch
    // above, is the offset where the replacement text is stored.
    struct Case {
        uint32_t offset;
        uint16_t length;
        bool buffer;
        int result;
        int detail;
    } cases[] = {{e.data_a, 3, true, 0, 0},
                 {e.data_a, SPELL_MAX_WORD + 1, true, 8, 5102},
                 {e.data_a, 3, false, 8, 5112},
                 {e.data_a + 100, 3, true, 8, 1010}};
    for (const Case& c : cases) {
        // Filling with 'Z' makes the later checks meaningful: "the" compares equal only if a
        // terminator was written, and the byte at SPELL_WORD_BUF stays 'Z' only if nothing was
        // written there.
        std::memset(buf, 'Z', sizeof buf);
        ReplacementRequest rq{};
        rq.client = d.client.client;
        rq.dict = dict;
        rq.offset = c.offset;
        rq.length = c.length;
        rq.buffer = c.buffer ? buf : nullptr;
        EXPECT_EQ(dict_read_replacement(&rq), c.result) << c.length;
        EXPECT_EQ(rq.status.detail, c.detail) << c.length;
        if (c.result == 0) {
            EXPECT_STREQ(buf, "the");
        }
        EXPECT_EQ(buf[SPELL_WORD_BUF], 'Z');
    }
}

TEST(SpellQuery, SimilarityScoreAndRanking) {
    const uint32_t* cls = spell_class_table(16);
    ASSERT_NE(cls, nullptr);
    // A lower score means a closer match: an identical word gets -5, also when only the capital
    // differs, and "abd" against "abc" gets 16 + 12 - 2 = 26.
    struct Case {
        const char* word;
        const char* text;
        int score;
    } cases[] = {{"hello", "help", 27}, {"hello", "hello", -5}, {"Hello", "hello", -5}, {"abc", "abd", 16 + 2 * (3 + 3) - 2}};
    for (const Case& c : cases) EXPECT_EQ(userdict_similarity(c.word, c.text, cls), c.score) << c.text;
    DictHit hits[4]{};
    const char* texts[] = {"help", "hallo", "hello", "yellow"};
    for (int i = 0; i < 4; ++i) std::snprintf(hits[i].text, sizeof hits[i].text, "%s", texts[i]);
    // Ranking puts the lowest score first, so "hello" has to move up from index 2.
    userdict_rank_hits("hello", hits, 0, 3, cls);
    EXPECT_STREQ(hits[0].text, "hello");
    EXPECT_STREQ(hits[1].text, "hallo");
}

TEST(SpellQuery, ChangeEntryFilterHoldsEveryChangeEntry) {
    Dicts d;
    uint16_t dict = d.Open("q_filter");
    std::vector<std::string> changes;
    // Plain words are added between the change entries, so the count of 30 and the filter must
    // pick the change entries out of 60.
    for (int i = 0; i < 30; ++i) {
        std::string w = "chg" + std::string(1, (char)('a' + i % 26)) + std::string(1, (char)('a' + i / 26));
        ASSERT_EQ(d.Add(dict, w, 1), 0);
        changes.push_back(w);
        ASSERT_EQ(d.Add(dict, "plain" + w.substr(3)), 0);
    }
    DictSlot* s = dictset_slot(dict);
    ASSERT_EQ(s->change_count, 30);
    struct Case {
        uint32_t change_count;
        uint32_t bytes;
    } sizes[] = {{0, 0}, {1, 1}, {8, 3}, {30, 12}};
    // These sizes fit three bits per entry, rounded up to whole bytes: 30 entries take 90 bits,
    // hence 12 bytes.
    for (const Case& c : sizes) EXPECT_EQ(dictset_change_filter_bytes(c.change_count), c.bytes);
    // The four extra zero bytes lie behind the map and reveal a write past its end.
    std::vector<unsigned char> bits(dictset_change_filter_bytes(30) + 4, 0);
    const uint32_t size_bits = 8 * dictset_change_filter_bytes(30);
    SpellStatus st{};
    ASSERT_EQ(dictset_build_change_filter(d.client.client, dict, bits.data(), size_bits, &st), 0);
    for (const std::string& w : changes) {
        // A word's bit depends on the map size, so the lookup must pass the same size_bits as the
        // build. The range is asserted before b is used as an index.
        int b = dictset_change_bit(w.c_str(), size_bits);
        ASSERT_GE(b, 0);
        ASSERT_LT((uint32_t)b, size_bits);
        // Only set bits are checked. Different words may share a bit, so a set bit does not prove
        // that a word is a change entry.
        EXPECT_TRUE(bits[b / 8] & (1u << (b % 8))) << w;
    }
    for (size_t i = size_bits / 8; i < bits.size(); ++i) EXPECT_EQ(bits[i], 0);   // nothing past the map
    // A listing left open would make the add below fail, as in the sorted listing test.
    EXPECT_EQ(s->listing, 0);   // the listing was ended
    EXPECT_EQ(d.Add(dict, "after"), 0);
}

TEST(SpellQuery, RefusedRequests) {
    Dicts d;
    uint16_t dict = d.Open("q_refuse", {"word"});
    struct Case {
        uint16_t client;
        int op, phase;
        const char* word;
        int detail;
    } cases[] = {
        {0, SPELL_Q_LOOKUP, 1, "word", 5105},
        {9, SPELL_Q_LOOKUP, 1, "word", 5105},   // above the highest client number
        {d.client.client, 3, 1, "word", 1100},
        {d.client.client, SPELL_Q_LOOKUP, 3, "word", 1101},
        {d.client.client, SPELL_Q_LIST_SORTED, SPELL_PHASE_END, "word", 5114},
    };
    for (const Case& c : cases) {
        Query q(c.client, c.word, dict);
        EXPECT_EQ(dict_query(&q.q, c.op, c.phase), 8) << c.detail;
        EXPECT_EQ(q.q.status.detail, c.detail);
    }
    // A client number in range whose client was closed does not match its record.
    ManagerBlock closed{}, above{};
    closed.command = above.command = SPELL_DM_OPEN_CLIENT;
    ASSERT_EQ(spell_dict_request(&closed, nullptr), 0);
    ASSERT_EQ(spell_dict_request(&above, nullptr), 0);
    // The closed client needs a higher one still open. Its number then stays within range and the
    // request fails on the record with 5104, not on the range with 5105.
    ASSERT_LT(closed.client, above.client);
    closed.command = SPELL_DM_CLOSE_CLIENT;
    ASSERT_EQ(spell_dict_request(&closed, nullptr), 0);
    {
        Query q(closed.client, "word");
        EXPECT_EQ(dict_query(&q.q, SPELL_Q_LOOKUP, SPELL_PHASE_RUN), 8);
        EXPECT_EQ(q.q.status.detail, 5104);
    }
    above.command = SPELL_DM_CLOSE_CLIENT;
    spell_dict_request(&above, nullptr);
    // With no block there is no status area to fill, so the return value is the only report.
    EXPECT_EQ(dict_query(nullptr, SPELL_Q_LOOKUP, 1), 8);
    EXPECT_EQ(dict_number_valid(dict), 0);
    EXPECT_EQ(dict_number_valid(0), 8);
    EXPECT_EQ(dict_number_valid(dict + 1), 8);
    // A word without its terminator is refused, never read past its buffer.
    Query q(d.client.client, "", dict);
    // The constructor's snprintf always terminates the word, so the buffer is overwritten to its
    // last byte afterwards.
    std::memset(q.q.word, 'a', sizeof q.q.word);
    EXPECT_EQ(dict_query(&q.q, SPELL_Q_WILDCARD, SPELL_PHASE_RUN), 8);
    EXPECT_EQ(q.q.status.detail, 5102);
}

}  // namespace
