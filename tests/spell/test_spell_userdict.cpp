// User dictionaries: the store against a model, files, growth, capacity,
// clients and dictionary numbers, damaged files.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "spell_fixture.h"
#include "spell/spell_userdict.h"

namespace {

// Ties one open client and one scratch folder to a test's scope: the constructor opens the client
// and the destructor closes it. The destructor does not check the reply, and a client close is
// refused with 8 while dictionaries are open, so each test has to close its own dictionaries
// first. Otherwise the client and its slots stay behind and upset later tests that count them.
struct Manager {
    // Keeps the client number the open call wrote into it. Block() copies that number into new
    // blocks and the destructor closes by it, so a test that wants to try a client command works
    // on a copy.
    ManagerBlock client{};
    std::string dir;
    Manager() {
        dir = kvt::ScratchDir("ud") + "/";
        client.command = SPELL_DM_OPEN_CLIENT;
        EXPECT_EQ(spell_dict_request(&client, nullptr), 0);
    }
    ~Manager() {
        client.command = SPELL_DM_CLOSE_CLIENT;
        spell_dict_request(&client, nullptr);
    }
    // Starts from a zeroed block, so whatever a test does not set (format, marker, save folder and
    // name) is 0 or empty. In these tests kind 2 begins a new dictionary, 3 reads a plain word
    // list, 4 reads one with a header line, and 1 leaves the open to find the kind in the file.
    // The size is in KB.
    ManagerBlock Block(const std::string& name, int kind, int size = 4) {
        ManagerBlock b{};
        b.client = client.client;
        b.language = 16;
        b.kind = (uint8_t)kind;
        b.size = (uint16_t)size;
        std::snprintf(b.dir, sizeof b.dir, "%s", dir.c_str());
        // The work folder is the dictionary's own folder, so a work file left behind shows up in
        // FilesIn().
        std::snprintf(b.work_dir, sizeof b.work_dir, "%s", dir.c_str());
        std::snprintf(b.name, sizeof b.name, "%s", name.c_str());
        return b;
    }
    // The block is both request and answer: the status, dictionary number and kind are read back
    // from it after the call. An empty word leaves b->word as it was, so an add or remove without
    // a word would reuse the one from an earlier call. The null second argument means that no
    // checker block, and so no trimming, takes part.
    static int Do(ManagerBlock* b, int command, const std::string& word = "") {
        b->command = command;
        if (!word.empty()) std::snprintf(b->word, sizeof b->word, "%s", word.c_str());
        return spell_dict_request(b, nullptr);
    }
};

// Ends a line at either CR or LF and skips empty lines, so CR LF does not yield an extra empty
// word, and a last line without an end still counts. The result is a set: order and repeats in the
// file are lost, and a header line would come back as if it were a word.
std::set<std::string> SavedWords(const std::string& path) {
    kvt::Bytes b = kvt::ReadFile(path);
    std::string text(b.begin(), b.end()), line;
    std::set<std::string> out;
    for (char ch : text) {
        if (ch == '\r' || ch == '\n') {
            if (!line.empty()) out.insert(line);
            line.clear();
        } else {
            line += ch;
        }
    }
    if (!line.empty()) out.insert(line);
    return out;
}

// Names that begin with a dot are left out, which covers the "." and ".." entries but also any
// hidden file. Links count as files. A folder that cannot be opened gives 0.
int FilesIn(const std::string& dir) {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) n += e->d_name[0] != '.';
    if (d) closedir(d);
    return n;
}

TEST(SpellUserDict, RandomAddsAndRemovesAgainstAModel) {
    Manager m;
    ManagerBlock b = m.Block("model_dict", 2);
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_OPEN), 0);
    // A fixed seed makes each run draw the same numbers, so a failure can be repeated. The pool
    // has 400 words for 3,000 steps, which makes repeated adds and removes of absent words
    // frequent.
    std::mt19937 rng(20261215);
    std::set<std::string> model;
    std::vector<std::string> pool;
    for (int i = 0; i < 400; ++i) {
        std::string w;
        int len = 3 + (int)(rng() % 12);
        // Words are 3 to 14 letters long, and roughly one in four starts with a capital. The model
        // compares exact strings, so two words that differ just in that capital count as two
        // entries, and the store must agree.
        for (int k = 0; k < len; ++k) w += (char)((k == 0 && rng() % 4 == 0 ? 'A' : 'a') + rng() % 26);
        pool.push_back(w);
    }
    for (int step = 0; step < 3000; ++step) {
        const std::string& w = pool[rng() % pool.size()];
        // Two draws in three add and one removes, so the store fills up while removals still free
        // entries for reuse.
        if (rng() % 3) {
            int r = Manager::Do(&b, SPELL_DM_ADD, w);
            if (model.count(w)) {
                EXPECT_EQ(r, 8);
                EXPECT_EQ(b.status.detail, 5151);
            } else {
                // An accepted add can still carry a detail, such as 5152 for nearly full or 5156
                // for grown, so acceptance is tested as "not 8" and not by the detail.
                EXPECT_NE(r, 8) << w << " detail " << b.status.detail;
                model.insert(w);
            }
        } else {
            int r = Manager::Do(&b, SPELL_DM_REMOVE, w);
            // The erase inside the check is what keeps the model in step: erase gives 1 if the
            // word was there, and the remove must answer 0 in just those cases. Taking this check
            // out would also stop the model from following the store.
            EXPECT_EQ(r == 0, model.erase(w) == 1) << w;
        }
        if (step % 500 == 0) {
            DictSlot* s = dictset_slot(b.dict);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->user_store->entry_count, model.size());
        }
    }
    // Every word of the model is found as written, in any case the lexicon rules allow.
    for (const std::string& w : model) {
        UserDictHit hits[8];
        std::string low = spt::Lower(w);
        // The query gets the word in small letters. At least one hit is asked for, not exactly
        // one, because model words that differ in their capital share the same lowered form.
        EXPECT_GE(userdict_query_hits(b.client, 16, low.c_str(), 0, nullptr, hits, 8), 1) << w;
    }
    // Save, close, reopen: the same words.
    b.format = 3;
    // No save folder or name is set in the block, and the words land in the dictionary's own file,
    // which the next check reads. The save also clears the way for the plain close below, which a
    // changed dictionary would refuse.
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_SAVE_SORTED), 0);
    EXPECT_EQ(SavedWords(m.dir + "model_dict"), model);
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_CLOSE), 0);
    // The dictionary was made with kind 2 but is opened again with kind 3, since it is now an
    // existing plain word list on disk.
    ManagerBlock again = m.Block("model_dict", 3);
    ASSERT_EQ(Manager::Do(&again, SPELL_DM_OPEN), 0);
    DictSlot* s = dictset_slot(again.dict);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->user_store->entry_count, model.size());
    for (const std::string& w : model) {
        int found = -1, free_slot = -1;
        EXPECT_EQ(userdict_find(s, w.c_str(), &found, &free_slot, 3), 0) << w;
    }
    // The saved file is sorted, one word a line, CR LF.
    kvt::Bytes raw = kvt::ReadFile(m.dir + "model_dict");
    std::string text(raw.begin(), raw.end());
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    ASSERT_EQ(Manager::Do(&again, SPELL_DM_CLOSE), 0);
    // Closing removed the work file: only the dictionary is left.
    EXPECT_EQ(FilesIn(m.dir), 1);
}

TEST(SpellUserDict, CommandsWithNothingToDoAndTheClosedNumber) {
    Manager m;
    ManagerBlock b = m.Block("idle_dict", 2);
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_OPEN), 0);
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_ADD, "alpha"), 0);
    // Kept aside because a successful close sets b.dict to 0, and the slot lookup at the end needs
    // the old number.
    const uint16_t dict = b.dict;
    // Commands 0, 3, 9 and above 16 do nothing and answer 0.
    for (int command : {0, 3, 9, 17, 200}) {
        // Each command runs on a copy, so an answer written into the block cannot reach b, and
        // every round starts from the same state.
        ManagerBlock idle = b;
        EXPECT_EQ(Manager::Do(&idle, command), 0) << command;
        EXPECT_EQ(idle.status.severity, 0) << command;
        EXPECT_EQ(idle.status.detail, 0) << command;
        EXPECT_EQ(idle.dict, dict) << command;
    }
    // The added word must still count as unsaved after the idle commands. The refused close that
    // follows depends on it.
    EXPECT_TRUE(dictset_slot(dict)->user_store->changed);
    // A plain close of the changed dictionary is refused and keeps its
    // number; a close that succeeds gives the number up.
    EXPECT_EQ(Manager::Do(&b, SPELL_DM_CLOSE), 8);
    EXPECT_EQ(b.status.detail, 5110);
    EXPECT_EQ(b.dict, dict);
    b.format = 3;
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_SAVE_SORTED), 0);
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_CLOSE), 0);
    EXPECT_EQ(b.dict, 0);
    EXPECT_EQ(dictset_slot(dict), nullptr);
    EXPECT_EQ(SavedWords(m.dir + "idle_dict"), std::set<std::string>{"alpha"});
}

TEST(SpellUserDict, GrowsWithItsPoolPastTheOldLimit) {
    Manager m;
    ManagerBlock b = m.Block("big_dict", 2);
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_OPEN), 0);
    int added = 0;
    for (int i = 0; i < 4000; ++i) {
        char w[16];
        // Gives seven-character words that differ in their number, for example i = 37 gives
        // "w00037x". No add can then be refused as a repeat, and an answer of 8 would mean that
        // the store failed to grow.
        std::snprintf(w, sizeof w, "w%05dx", i);
        if (Manager::Do(&b, SPELL_DM_ADD, w) != 8) ++added;
    }
    EXPECT_EQ(added, 4000);
    // The slot is looked up after the last addition, so the size read is that of the grown store
    // and not the 4 KB it was opened with.
    DictSlot* s = dictset_slot(b.dict);
    EXPECT_GT(s->size_kb, 4);
    b.format = 3;
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_SAVE_SORTED), 0);
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_CLOSE), 0);
    ManagerBlock again = m.Block("big_dict", 3);
    ASSERT_EQ(Manager::Do(&again, SPELL_DM_OPEN), 0);
    EXPECT_EQ(dictset_slot(again.dict)->user_store->entry_count, 4000u);
    Manager::Do(&again, SPELL_DM_CLOSE);
}

// A 4 KB store of five-letter words: nearly full (a warning) once fewer
// than 1,000 pool bytes are free, grown to 14 KB only when five entries
// are left (the addition made while 328 are stored).
TEST(SpellUserDict, NearlyFullBeforeItGrows) {
    Manager m;
    ManagerBlock b = m.Block("five_dict", 2);
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_OPEN), 0);
    DictSlot* s = dictset_slot(b.dict);
    ASSERT_EQ(s->entry_capacity, 333u);
    int first_nearly = -1, grown_at = -1;
    uint32_t free_at_nearly = 0;
    for (int i = 0; i < 400 && grown_at < 0; ++i) {
        char w[8];
        // Writes i in mixed base so that no two words are equal: the third letter is i % 26, the
        // second i / 26 % 10 and the first i / 260. So i = 0 gives "aaakq", i = 27 gives "abbkq"
        // and i = 333 gives "bcvkq". Equal lengths keep the pool use per word even, which the
        // exact limits below rely on.
        std::snprintf(w, sizeof w, "%c%c%c%c%c", 'a' + i / 260 % 26, 'a' + i / 26 % 10, 'a' + i % 26, 'k', 'q');
        // The count and the free bytes are read before the addition, because the expected numbers
        // describe the store as the addition finds it. Read afterwards, the count would be one
        // higher.
        const uint32_t stored = s->user_store->entry_count;
        const uint32_t free_before = s->free_bytes;
        ASSERT_EQ(Manager::Do(&b, SPELL_DM_ADD, w), 0) << w;
        if (b.status.detail == 5152 && first_nearly < 0) {
            first_nearly = static_cast<int>(stored);
            free_at_nearly = free_before;
        }
        if (b.status.detail == 5156) grown_at = static_cast<int>(stored);
        // Looked up again after each addition, so the next round, and the size check after the
        // loop, read the slot as it stands after a growth.
        s = dictset_slot(b.dict);
    }
    EXPECT_GT(first_nearly, 0);
    EXPECT_LT(free_at_nearly, 1000u);
    // Together with the line above this allows 992 to 999 free bytes. If a five-letter word takes
    // no more than eight pool bytes, that window can be met only by the first addition below the
    // 1,000 limit, so a warning that comes a word late fails here.
    EXPECT_GE(free_at_nearly, 1000u - 8u);
    EXPECT_EQ(grown_at, 328);
    EXPECT_EQ(s->size_kb, 14);
    Manager::Do(&b, SPELL_DM_CLOSE_DISCARD);
}

// Open, save and close give the block back the dictionary's kind, format,
// language and marker; save and close refuse a client that is not open.
TEST(SpellUserDict, BlockGetsTheDictionaryBackAndSaveChecksTheClient) {
    Manager m;
    std::string t = "#HEADER START#1#16#0#0#=#HEADER END#\r\n#word#0\r\n";
    // The second number of the header line is the language, 16, and the "=" before the end mark is
    // the marker character. Both must come back in the block after the open.
    kvt::WriteFile(m.dir + "back_dict", kvt::Bytes(t.begin(), t.end()));
    ManagerBlock b = m.Block("back_dict", 1);
    b.marker_char = 0;
    b.format = 0;
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_OPEN), 0);
    EXPECT_EQ(b.kind, 4);     // found in the file
    EXPECT_EQ(b.format, 4);
    EXPECT_EQ(b.language, 16);
    EXPECT_EQ(b.marker_char, '=');
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_ADD, "other"), 0);
    const uint16_t client = b.client;
    // The client table has five places numbered from 1. So 0 lies below the table, while 4 and 5
    // lie inside it but have not been opened here. Both sorts must be refused, without a file
    // written and without the slot being released.
    for (int bad : {0, 4, 5}) {
        b.client = static_cast<uint16_t>(bad);
        std::snprintf(b.save_dir, sizeof b.save_dir, "%s", m.dir.c_str());
        std::snprintf(b.save_name, sizeof b.save_name, "stolen_%d", bad);
        EXPECT_EQ(Manager::Do(&b, SPELL_DM_SAVE_SORTED), 8) << bad;
        EXPECT_EQ(b.status.detail, 5104) << bad;
        EXPECT_NE(access((m.dir + "stolen_" + std::to_string(bad)).c_str(), F_OK), 0) << bad;
        EXPECT_EQ(Manager::Do(&b, SPELL_DM_CLOSE_DISCARD), 8) << bad;
        EXPECT_EQ(b.status.detail, 5104) << bad;
        EXPECT_NE(dictset_slot(b.dict), nullptr) << bad;
    }
    b.client = client;
    // Kind and marker are cleared so that the values checked after the save can only have come
    // from the dictionary. The format is set to 4 again just below, because the save is told by
    // the block which form to write.
    b.kind = b.format = 0;
    b.marker_char = 0;
    std::snprintf(b.save_name, sizeof b.save_name, "back_copy");
    b.format = 4;
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_SAVE_SORTED), 0);
    EXPECT_EQ(b.kind, 4);
    EXPECT_EQ(b.language, 16);
    EXPECT_EQ(b.marker_char, '=');
    b.kind = 0;
    // The save went to another name, back_copy, yet it is enough for a plain close to be accepted:
    // the dictionary no longer counts as changed.
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_CLOSE), 0);
    EXPECT_EQ(b.kind, 4);
    EXPECT_EQ(b.dict, 0);
}

// A dictionary opened for reading only is never written: a save is refused
// with 5117 and no file appears.  A dictionary without a header line keeps
// 12 extra bytes a word, as a new one does (a header names its own).
TEST(SpellUserDict, ReadOnlyOpenRefusesTheSave) {
    Manager m;
    kvt::WriteFile(m.dir + "plain_dict", kvt::Bytes{'w', 'o', 'r', 'd', '\r', '\n'});
    std::string t = "#HEADER START#1#16#0#0#=#HEADER END#\r\n#word#0\r\n";
    kvt::WriteFile(m.dir + "head_dict", kvt::Bytes(t.begin(), t.end()));
    struct Case { const char* name; int kind; } cases[] = {{"new_dict", 2}, {"plain_dict", 3}, {"head_dict", 4}};
    for (const Case& k : cases) {
        ManagerBlock b = m.Block(k.name, k.kind);
        // Called directly and not through Do(), as reading only is a separate entry point and not
        // one of the block's commands.
        ASSERT_EQ(dictset_open_read_only(&b), 0) << k.name;
        ASSERT_NE(dictset_slot(b.dict), nullptr) << k.name;
        EXPECT_EQ(dictset_slot(b.dict)->read_only, 1) << k.name;
        if (k.kind != 4) {
            EXPECT_EQ(dictset_slot(b.dict)->extra_length, 12) << k.name;
        }
        std::snprintf(b.save_dir, sizeof b.save_dir, "%s", m.dir.c_str());
        std::snprintf(b.save_name, sizeof b.save_name, "copy_%d", k.kind);
        // The target is a new name and not the file that was opened. The refusal therefore hangs
        // on how the slot was opened and not on where the save would write.
        EXPECT_EQ(Manager::Do(&b, SPELL_DM_SAVE_SORTED), 8) << k.name;
        EXPECT_EQ(b.status.detail, 5117) << k.name;
        EXPECT_NE(access((m.dir + "copy_" + std::to_string(k.kind)).c_str(), F_OK), 0) << k.name;
        EXPECT_EQ(Manager::Do(&b, SPELL_DM_CLOSE), 0) << k.name;
        // Opened for writing, the same dictionary saves.
        b = m.Block(k.name, k.kind);
        ASSERT_EQ(Manager::Do(&b, SPELL_DM_OPEN), 0) << k.name;
        EXPECT_EQ(dictset_slot(b.dict)->read_only, 0) << k.name;
        EXPECT_EQ(Manager::Do(&b, SPELL_DM_CLOSE), 0) << k.name;
    }
}

TEST(SpellUserDict, OverCapacityIsRefusedNotTruncated) {
    Manager m;
    std::string text;
    for (int i = 0; i < 12000; ++i) text += "overfull" + std::to_string(i) + "\n";
    kvt::WriteFile(m.dir + "huge_dict", kvt::Bytes(text.begin(), text.end()));
    ManagerBlock b = m.Block("huge_dict", 3);
    EXPECT_EQ(Manager::Do(&b, SPELL_DM_OPEN), 8);
    EXPECT_EQ(b.status.detail, 5107);
    // A refused open must give its slot back, or repeated failures would use up the dictionary
    // numbers.
    EXPECT_EQ(dictset_open_count(), 0);
    EXPECT_EQ(kvt::ReadFile(m.dir + "huge_dict").size(), text.size());   // untouched
    EXPECT_EQ(FilesIn(m.dir), 1);                                       // no work file left
    // Adding past the largest store is refused too.
    ManagerBlock n = m.Block("full_dict", 2);
    ASSERT_EQ(Manager::Do(&n, SPELL_DM_OPEN), 0);
    int refused = 0;
    for (int i = 0; i < 12000 && !refused; ++i) {
        std::string w = "overfull" + std::to_string(i);
        if (Manager::Do(&n, SPELL_DM_ADD, w) == 8) {
            EXPECT_EQ(n.status.detail, 5107);
            // Holds the index of the refused word, which equals the number of words accepted
            // before it, and also ends the loop. The bound of 4,000 below fits the growth test,
            // where 4,000 words must still go in.
            refused = i;
        }
    }
    EXPECT_GT(refused, 4000);
    Manager::Do(&n, SPELL_DM_CLOSE_DISCARD);
}

TEST(SpellUserDict, LineEndsAndLastLineWithoutEnd) {
    Manager m;
    // The texts mix CR LF, LF alone, CR alone, empty lines at the start and in the middle, and a
    // last line with and without an end. All must give the same three words: in "beta\r\r\ngamma"
    // the extra CR makes an empty line, which adds no entry.
    const char* files[] = {"alpha\r\nbeta\r\ngamma", "alpha\nbeta\ngamma\n", "alpha\rbeta\r\r\ngamma\r",
                           "\r\nalpha\n\nbeta\r\n\r\ngamma"};
    int i = 0;
    for (const char* f : files) {
        std::string name = "le" + std::to_string(i++);
        std::string t = f;
        kvt::WriteFile(m.dir + name, kvt::Bytes(t.begin(), t.end()));
        ManagerBlock b = m.Block(name, 3);
        ASSERT_EQ(Manager::Do(&b, SPELL_DM_OPEN), 0) << f;
        DictSlot* s = dictset_slot(b.dict);
        EXPECT_EQ(s->user_store->entry_count, 3u) << f;
        int found = -1, free_slot = -1;
        EXPECT_EQ(userdict_find(s, "gamma", &found, &free_slot, 3), 0) << f;
        Manager::Do(&b, SPELL_DM_CLOSE);
    }
}

// A line longer than 2,176 characters is cut there: the character at the
// cut is dropped, the rest is read as a further line, and the open warns
// with 5109 (severity 4) without failing.
TEST(SpellUserDict, OverLongLineIsCutAndWarned) {
    Manager m;
    // The first line has 2176 + 1 + 823 = 3,000 characters. The cut falls on the "X", which is
    // lost, so the a's and the b's become two entries and "gamma" the third.
    const std::string t = std::string(2176, 'a') + "X" + std::string(823, 'b') + "\r\ngamma\r\n";
    kvt::WriteFile(m.dir + "long_dict", kvt::Bytes(t.begin(), t.end()));
    ManagerBlock b = m.Block("long_dict", 3);
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_OPEN), 0);
    EXPECT_EQ(b.status.severity, 4);
    EXPECT_EQ(b.status.detail, 5109);
    DictSlot* s = dictset_slot(b.dict);
    EXPECT_EQ(s->user_store->entry_count, 3u);
    int found = -1, free_slot = -1;
    // Both long runs are found by their first 64 letters, although the lines hold 2,176 and 823 of
    // them.
    for (const std::string& w : {std::string(64, 'a'), std::string(64, 'b'), std::string("gamma")})
        EXPECT_EQ(userdict_find(s, w.c_str(), &found, &free_slot, 3), 0) << w.substr(0, 8);
    Manager::Do(&b, SPELL_DM_CLOSE);
}

TEST(SpellUserDict, SaveWritesNoFilePlacedBesideItBeforehand) {
    // The save writes a new file of its own beside the dictionary and moves
    // it over: a link placed at a name another writer might use is neither
    // followed nor moved into the dictionary's place.
    Manager m;
    const std::string victim = m.dir + "victim";
    kvt::WriteFile(victim, kvt::Bytes{'k', 'e', 'e', 'p'});
    std::string t = "alpha\r\nbeta\r\n";
    kvt::WriteFile(m.dir + "sv_dict", kvt::Bytes(t.begin(), t.end()));
    for (const char* n : {"sv_dict.new", "sv_dict.tmp", "sv_dict~"})
        ASSERT_EQ(::symlink(victim.c_str(), (m.dir + n).c_str()), 0);
    ManagerBlock b = m.Block("sv_dict", 3);
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_OPEN), 0);
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_ADD, "gamma"), 0);
    b.format = 3;
    std::snprintf(b.save_dir, sizeof b.save_dir, "%s", m.dir.c_str());
    std::snprintf(b.save_name, sizeof b.save_name, "sv_dict");
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_SAVE_SORTED), 0);
    Manager::Do(&b, SPELL_DM_CLOSE);
    kvt::Bytes kept = kvt::ReadFile(victim);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
    struct stat st;
    // Uses lstat because stat would follow a link: if one of the planted links had been moved into
    // place, stat would report the regular file behind it and the next check would pass.
    ASSERT_EQ(::lstat((m.dir + "sv_dict").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // No permission bit may be set for the group or for others, so a user's words are readable by
    // the owner alone.
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(SavedWords(m.dir + "sv_dict"), (std::set<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(FilesIn(m.dir), 5);   // the dictionary, the victim and the three links: nothing left over
    // A folder the save cannot write in: refused, the dictionary as it was.
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_OPEN), 0);
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_ADD, "delta"), 0);
    // The folder does not exist, so the new file cannot be made. The dictionary is then discarded,
    // and "delta" must not be in the file afterwards.
    std::snprintf(b.save_dir, sizeof b.save_dir, "%s", (m.dir + "absent/").c_str());
    EXPECT_EQ(Manager::Do(&b, SPELL_DM_SAVE_SORTED), 8);
    b.command = SPELL_DM_CLOSE_DISCARD;
    spell_dict_request(&b, nullptr);
    EXPECT_EQ(SavedWords(m.dir + "sv_dict"), (std::set<std::string>{"alpha", "beta", "gamma"}));
}

TEST(SpellUserDict, TrimmedWordsAndWordsTrimmedToNothing) {
    // With the checker's trimming a word is cut out of its punctuation; a
    // text of punctuation alone, or a single character, is no word and
    // changes nothing (4).
    Manager m;
    // An empty file is a valid plain dictionary with no words, so the two entries counted at the
    // end come from the additions alone.
    kvt::WriteFile(m.dir + "tr_dict", kvt::Bytes{});
    ManagerBlock b = m.Block("tr_dict", 3);
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_OPEN), 0);
    CheckerBlock trim{};
    trim.trim_words = 1;
    struct Case {
        const char* text;
        int reply;
    } cases[] = {{"\"...\"", 4}, {"\"", 4}, {"(,)", 4}, {"(word),", 0}, {"x", 4}, {"ok", 0}};
    for (const Case& k : cases) {
        std::snprintf(b.word, sizeof b.word, "%s", k.text);
        b.command = SPELL_DM_ADD;
        // The second argument is what switches trimming on, which is why this test does not use
        // Do(). With it "(word)," is stored as "word"; "ok" is the shortest text in the table that
        // is stored.
        EXPECT_EQ(spell_dict_request(&b, &trim), k.reply) << k.text;
    }
    DictSlot* s = dictset_slot(b.dict);
    EXPECT_EQ(s->user_store->entry_count, 2u);
    int found = -1, free_slot = -1;
    EXPECT_EQ(userdict_find(s, "word", &found, &free_slot, 3), 0);
    Manager::Do(&b, SPELL_DM_CLOSE_DISCARD);
}

TEST(SpellUserDict, HeaderDictionaryRoundTrip) {
    Manager m;
    // After the header each line holds a word, a digit that is 1 where a replacement follows, and
    // that replacement. The third word carries two markers, which are not part of the word as it
    // is looked up.
    std::string t = "#HEADER START#1#16#0#0#=#HEADER END#\r\n#Kavalerion#0\r\n#teh#1#the\r\n#ex=am=ple#0\r\n";
    kvt::WriteFile(m.dir + "h_dict", kvt::Bytes(t.begin(), t.end()));
    int kind = 0;
    SpellStatus st{};
    ASSERT_EQ(userdict_detect_kind(m.dir.c_str(), "h_dict", &kind, &st), 0);
    EXPECT_EQ(kind, 4);
    ManagerBlock b = m.Block("h_dict", 1);
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_OPEN), 0);
    DictSlot* s = dictset_slot(b.dict);
    EXPECT_EQ(s->user_store->entry_count, 3u);
    EXPECT_EQ(s->change_count, 1);
    EXPECT_EQ(s->language, 16);
    UserDictHit hits[4];
    ASSERT_EQ(userdict_query_hits(b.client, 16, "kavalerion", 0, nullptr, hits, 4), 1);
    EXPECT_EQ(hits[0].case_class, 1);
    ASSERT_EQ(userdict_query_hits(b.client, 16, "teh", 0, nullptr, hits, 4), 1);
    EXPECT_EQ(hits[0].change, 1);
    ASSERT_EQ(userdict_query_hits(b.client, 16, "example", 0, nullptr, hits, 4), 1);
    // The mask counts letters from its highest bit and marks the letter before each marker. In
    // "ex=am=ple" those are the second letter, x (0x40000000), and the fourth, m (0x10000000),
    // together 0x50000000.
    EXPECT_EQ(hits[0].marker_mask.w[0], 0x50000000u);
    b.format = 4;
    std::snprintf(b.save_dir, sizeof b.save_dir, "%s", m.dir.c_str());
    std::snprintf(b.save_name, sizeof b.save_name, "h_copy");
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_SAVE_SORTED), 0);
    kvt::Bytes raw = kvt::ReadFile(m.dir + "h_copy");
    std::string text(raw.begin(), raw.end());
    // The file that was read starts with 1 after the header mark, but the copy is written with 2,
    // while the language stays 16.
    EXPECT_EQ(text.rfind("#HEADER START#2#16#", 0), 0u) << text;
    EXPECT_NE(text.find("#teh#1#"), std::string::npos) << text;
    EXPECT_NE(text.find("#the\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#ex=am=ple#0"), std::string::npos) << text;
    Manager::Do(&b, SPELL_DM_CLOSE);
    ManagerBlock c = m.Block("h_copy", 1);
    ASSERT_EQ(Manager::Do(&c, SPELL_DM_OPEN), 0);
    EXPECT_EQ(dictset_slot(c.dict)->user_store->entry_count, 3u);
    Manager::Do(&c, SPELL_DM_CLOSE);
    // With extra bytes, a replacement follows only a '#' right after their
    // digits.
    std::string x = "#HEADER START#2#16#0#0#=#0#0#0#0#2#HEADER END#\r\n#abc#1#0102#repl\r\n#abd#1#0102X#repl\r\n"
                    "#abe#1#01#repl\r\n";
    // The last number in this header, 2, is the count of extra bytes per word, written as four hex
    // digits. "abc" has all four and then a '#'. "abd" has an X after them, so its replacement is
    // not taken. "abe" has two digits and then the '#', and keeps its replacement.
    kvt::WriteFile(m.dir + "x_dict", kvt::Bytes(x.begin(), x.end()));
    ManagerBlock xb = m.Block("x_dict", 1);
    ASSERT_EQ(Manager::Do(&xb, SPELL_DM_OPEN), 0);
    struct { const char* word; int repl_length; } with_extra[] = {{"abc", 4}, {"abd", 0}, {"abe", 4}};
    for (const auto& k : with_extra) {
        ASSERT_EQ(userdict_query_hits(xb.client, 16, k.word, 0, nullptr, hits, 4), 1) << k.word;
        EXPECT_EQ(hits[0].repl_length, k.repl_length) << k.word;
    }
    Manager::Do(&xb, SPELL_DM_CLOSE);
    // A bad header is refused.
    std::string bad = "#HEADER START#2#16#0#0#=\r\n#word#0\r\n";
    // This header line breaks off without its end mark, and the open must refuse the file and not
    // take the line for a word.
    kvt::WriteFile(m.dir + "bad_dict", kvt::Bytes(bad.begin(), bad.end()));
    ManagerBlock d = m.Block("bad_dict", 1);
    EXPECT_EQ(Manager::Do(&d, SPELL_DM_OPEN), 8);
    EXPECT_EQ(d.status.detail, 5115);
}

TEST(SpellUserDict, HeaderLanguageBeyondTheLanguageSet) {
    // A header's language is an 8-bit number: one beyond the 32 bits of a
    // language set belongs to no set (and is no shift past the word).
    Manager m;
    std::string t = "#HEADER START#1#200#0#0#=#HEADER END#\r\n#word#0\r\n";
    kvt::WriteFile(m.dir + "l_dict", kvt::Bytes(t.begin(), t.end()));
    ManagerBlock b = m.Block("l_dict", 1);
    ASSERT_EQ(Manager::Do(&b, SPELL_DM_OPEN), 0);
    EXPECT_EQ(dictset_slot(b.dict)->language_mask, 0u);
    UserDictHit hits[2];
    // The word is in the dictionary, but an empty language mask matches no query, so it is not
    // found for language 16.
    EXPECT_EQ(userdict_query_hits(b.client, 16, "word", 0, nullptr, hits, 2), 0);
    Manager::Do(&b, SPELL_DM_CLOSE);
    EXPECT_EQ(spell_lang_mask(0), 0xFFFFFFFFu);
    // Language n has bit n - 1, so 16 gives 1 << 15 = 0x8000. Language 0 stands for every
    // language, and 33 is the first number that has no bit in the mask.
    EXPECT_EQ(spell_lang_mask(16), 0x8000u);
    EXPECT_EQ(spell_lang_mask(33), 0u);
}

TEST(SpellUserDict, NumbersClientsAndRefusals) {
    Manager m;
    std::vector<ManagerBlock> open;
    for (int i = 0; i < 25; ++i) {
        open.push_back(m.Block("n" + std::to_string(i), 2, 1));
        ASSERT_EQ(Manager::Do(&open.back(), SPELL_DM_OPEN), 0) << i;
        EXPECT_EQ(open.back().dict, i + 1);
    }
    ManagerBlock extra = m.Block("n25", 2, 1);
    EXPECT_EQ(Manager::Do(&extra, SPELL_DM_OPEN), 8);
    EXPECT_EQ(extra.status.detail, 5108);
    ASSERT_EQ(Manager::Do(&open[6], SPELL_DM_CLOSE), 0);
    EXPECT_EQ(Manager::Do(&extra, SPELL_DM_OPEN), 0);
    // The freed number is handed out again: open[6] was dictionary 7, so the next open gets 7 and
    // not a number above 25.
    EXPECT_EQ(extra.dict, 7);
    // A changed dictionary refuses a plain close; the client refuses while dictionaries are open.
    ASSERT_EQ(Manager::Do(&extra, SPELL_DM_ADD, "changed"), 0);
    EXPECT_EQ(Manager::Do(&extra, SPELL_DM_CLOSE), 8);
    EXPECT_EQ(extra.status.detail, 5110);
    ManagerBlock cl = m.client;
    // Tried on a copy of the fixture's block, so that m.client is left as it was for the
    // destructor.
    cl.command = SPELL_DM_CLOSE_CLIENT;
    EXPECT_EQ(spell_dict_request(&cl, nullptr), 8);
    EXPECT_EQ(cl.status.detail, 5110);
    EXPECT_EQ(Manager::Do(&extra, SPELL_DM_CLOSE_DISCARD), 0);
    for (int i = 0; i < 25; ++i)
        if (i != 6) {
            EXPECT_EQ(Manager::Do(&open[i], SPELL_DM_CLOSE), 0);
        }
    // Words the store cannot hold.
    ManagerBlock w = m.Block("words", 2);
    ASSERT_EQ(Manager::Do(&w, SPELL_DM_OPEN), 0);
    // Fills the buffer to its last byte, so a check of the word must stop at the buffer's size.
    // The request is sent by hand because Do() would write a terminated word over it.
    std::memset(w.word, 'a', sizeof w.word);   // no terminator inside the buffer
    w.command = SPELL_DM_ADD;
    EXPECT_EQ(spell_dict_request(&w, nullptr), 8);
    EXPECT_EQ(w.status.detail, 5102);
    EXPECT_EQ(Manager::Do(&w, SPELL_DM_REMOVE, "absent"), 8);
    EXPECT_EQ(w.status.detail, 5112);
    Manager::Do(&w, SPELL_DM_CLOSE_DISCARD);
    // New kinds that are not text dictionaries are refused without a slot left.
    ManagerBlock k = m.Block("k", 6);
    EXPECT_EQ(Manager::Do(&k, SPELL_DM_OPEN), 8);
    EXPECT_EQ(k.status.detail, 1013);
    EXPECT_EQ(dictset_open_count(), 0);
}

TEST(SpellUserDict, ClientTable) {
    // Runs without a Manager, since the fixture would take one of the five client places itself.
    // It also needs every earlier test to have closed its client.
    std::vector<ManagerBlock> c(5);
    for (int i = 0; i < 5; ++i) {
        c[i].command = SPELL_DM_OPEN_CLIENT;
        ASSERT_EQ(spell_dict_request(&c[i], nullptr), 0);
    }
    ManagerBlock sixth{};
    sixth.command = SPELL_DM_OPEN_CLIENT;
    EXPECT_EQ(spell_dict_request(&sixth, nullptr), 8);
    EXPECT_EQ(sixth.status.detail, 1012);
    c[1].command = SPELL_DM_CLOSE_CLIENT;
    ASSERT_EQ(spell_dict_request(&c[1], nullptr), 0);
    EXPECT_EQ(spell_dict_request(&sixth, nullptr), 0);
    EXPECT_EQ(sixth.client, 2);
    // The closed block is replaced by the one that took over its number, so the loop below closes
    // five open clients once each.
    c[1] = sixth;
    for (auto& b : c) {
        b.command = SPELL_DM_CLOSE_CLIENT;
        EXPECT_EQ(spell_dict_request(&b, nullptr), 0);
    }
    // The tables are gone with the last client.
    ManagerBlock d{};
    d.command = SPELL_DM_OPEN;
    d.client = 1;
    EXPECT_EQ(spell_dict_request(&d, nullptr), 8);
    EXPECT_EQ(d.status.detail, 5104);
}

TEST(SpellUserDict, DamagedFilesAreReadSafely) {
    Manager m;
    // The undamaged text uses what the format offers: twelve extra bytes as 24 hex digits, a
    // replacement and a marker. Damage can therefore fall on any of these parts.
    std::string t = "#HEADER START#2#16#1#2#=#7#3#4#1#12#HEADER END#\r\n#word#0#00112233445566778899AABB\r\n"
                    "#teh#1#00000000000000000000000A#the\r\n#Ex=tra#0#FFFFFFFFFFFFFFFFFFFFFFFF\r\n";
    kvt::Bytes good(t.begin(), t.end());
    int opened = 0;
    for (const kvt::Damaged& d : kvt::DamagedCopies(good, 7, 400)) {
        kvt::WriteFile(m.dir + "dmg", d.bytes);
        ManagerBlock b = m.Block("dmg", 1);
        // A damaged file may be refused or opened, and both are right. What is opened goes through
        // an add, a save and a discard to exercise the loaded store. The replies of those calls
        // are not checked, because they depend on what the damage left.
        if (Manager::Do(&b, SPELL_DM_OPEN) == 0) {
            ++opened;
            Manager::Do(&b, SPELL_DM_ADD, "another");
            b.format = 4;
            Manager::Do(&b, SPELL_DM_SAVE);
            Manager::Do(&b, SPELL_DM_CLOSE_DISCARD);
        }
    }
    // Makes sure that the loop did its work: if nearly all copies were refused at the open, the
    // add and save paths would hardly have run.
    EXPECT_GT(opened, 100);
    EXPECT_EQ(dictset_open_count(), 0);
}

}  // namespace
