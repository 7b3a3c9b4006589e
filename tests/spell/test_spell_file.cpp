// The engine's file layer: modes, advisory locks, bounded paths, work-file
// names and the character-set tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/kv_test.h"
#include "spell/spell_file.h"

namespace {

// The trailing slash matters: the path join puts directory and name together without adding a
// separator, and the tests themselves build paths as d + name.
std::string Dir() { return kvt::ScratchDir("files") + "/"; }

// The three modes that expect an existing file answer 8 for a missing one, while append, create
// and write each make it. The size checks tell the creating modes apart: two appends leave 3 + 2 =
// 5 bytes, then create cuts the same file to 0.
TEST(SpellFile, ModesCreateEmptyAndFail) {
    std::string d = Dir();
    int h;
    EXPECT_EQ(spell_file_open(d.c_str(), "absent", &h, SPELL_OPEN_READ), 8);
    EXPECT_EQ(spell_file_open(d.c_str(), "absent", &h, SPELL_OPEN_RW), 8);
    EXPECT_EQ(spell_file_open(d.c_str(), "absent", &h, SPELL_OPEN_READ_DENYW), 8);
    ASSERT_EQ(spell_file_open(d.c_str(), "a6", &h, SPELL_OPEN_APPEND), 0);
    size_t n = 0;
    EXPECT_EQ(spell_file_write(h, 3, "abc", &n), 0);
    EXPECT_EQ(spell_file_close(h), 0);
    ASSERT_EQ(spell_file_open(d.c_str(), "a6", &h, SPELL_OPEN_APPEND), 0);   // appends
    EXPECT_EQ(spell_file_write(h, 2, "de", &n), 0);
    spell_file_close(h);
    EXPECT_EQ(kvt::ReadFile(d + "a6").size(), 5u);
    ASSERT_EQ(spell_file_open(d.c_str(), "a6", &h, SPELL_OPEN_CREATE), 0);     // empties
    spell_file_close(h);
    EXPECT_EQ(kvt::ReadFile(d + "a6").size(), 0u);
    ASSERT_EQ(spell_file_open(d.c_str(), "a7", &h, SPELL_OPEN_WRITE), 0);
    spell_file_close(h);
    struct stat st;
    ASSERT_EQ(::stat((d + "a7").c_str(), &st), 0);
    // A new file is readable and writable by its owner alone, with no bits for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Both handles are opened in this one process, so the lock has to belong to each open, not to the
// process. An exclusive holder keeps out readers and writers alike, and closing the handle
// releases the lock. A held file answers 4, distinct from the 8 of a missing one.
TEST(SpellFile, HeldFileAnswersFour) {
    std::string d = Dir();
    ASSERT_TRUE(kvt::WriteFile(d + "held", kvt::B({1, 2, 3})));
    int a, b;
    ASSERT_EQ(spell_file_open(d.c_str(), "held", &a, SPELL_OPEN_RW_EXCL), 0);
    EXPECT_EQ(spell_file_open(d.c_str(), "held", &b, SPELL_OPEN_READ_DENYW), 4);
    EXPECT_EQ(spell_file_open(d.c_str(), "held", &b, SPELL_OPEN_RW_EXCL), 4);
    spell_file_close(a);
    ASSERT_EQ(spell_file_open(d.c_str(), "held", &a, SPELL_OPEN_READ_DENYW), 0);
    ASSERT_EQ(spell_file_open(d.c_str(), "held", &b, SPELL_OPEN_READ_DENYW), 0);   // readers share
    int c;
    // The two readers still hold their shared locks here, so an exclusive open must fail.
    EXPECT_EQ(spell_file_open(d.c_str(), "held", &c, SPELL_OPEN_RW_EXCL), 4);
    spell_file_close(a);
    spell_file_close(b);
}

TEST(SpellFile, SeekTellReadWrite) {
    std::string d = Dir();
    int h;
    ASSERT_EQ(spell_file_open(d.c_str(), "rw", &h, SPELL_OPEN_CREATE), 0);
    size_t n = 0;
    EXPECT_EQ(spell_file_write(h, 10, "0123456789", &n), 0);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(spell_file_seek(h, 4, 0), 0);
    long pos = -1;
    EXPECT_EQ(spell_file_tell(h, &pos), 0);
    EXPECT_EQ(pos, 4);
    // Origin 3 is refused, and the position has to stay at 4 for the read below to return the 6
    // bytes from there to the end.
    EXPECT_EQ(spell_file_seek(h, 0, 3), 8);
    // Zero-filled because the read adds no terminator that the string comparison could count on.
    char buf[16] = {};
    EXPECT_EQ(spell_file_read(h, 16, buf, &n), 0);   // a short read is no failure
    EXPECT_EQ(n, 6u);
    EXPECT_STREQ(buf, "456789");
    spell_file_close(h);
    EXPECT_EQ(spell_file_delete(d.c_str(), "rw"), 0);
    EXPECT_EQ(spell_file_delete(d.c_str(), "rw"), 8);
}

// A pipe whose read end is closed gives a write that is sure to fail. The count starts at 99 to
// show that it is set to 0 on failure, not left as it was.
TEST(SpellFile, PartialWriteIsFailure) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // Without this the write would raise SIGPIPE and end the test process before an error could be
    // returned.
    signal(SIGPIPE, SIG_IGN);
    size_t n = 99;
    EXPECT_EQ(spell_file_write(fds[1], 10, "0123456789", &n), 8);
    EXPECT_EQ(n, 0u);
    ::close(fds[1]);
}

TEST(SpellFile, JoinPathIsBounded) {
    char out[SPELL_PATH_MAX];
    EXPECT_EQ(spell_join_path("/tmp/", "quorin_dict", out), 0);
    EXPECT_STREQ(out, "/tmp/quorin_dict");
    EXPECT_EQ(spell_join_path("", "quorin_dict", out), 0);
    EXPECT_STREQ(out, "quorin_dict");
    std::string dir(200, 'd'), name(59, 'n');
    EXPECT_EQ(spell_join_path(dir.c_str(), name.c_str(), out), 0);   // 259 characters fit
    name += "x";
    EXPECT_EQ(spell_join_path(dir.c_str(), name.c_str(), out), 8);
    EXPECT_STREQ(out, "");
    int h;
    // Opening reports the same failure for a path that is too long, even in the mode that creates
    // files.
    EXPECT_EQ(spell_file_open(dir.c_str(), name.c_str(), &h, SPELL_OPEN_CREATE), 8);
}

TEST(SpellFile, TempNamesAreFreeAndVary) {
    std::string d = Dir();
    char name[16] = "";
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        // The name must be emptied each time: no file is created in this loop, so the previous
        // name would still be free and would be handed back unchanged.
        name[0] = '\0';
        ASSERT_EQ(spell_temp_name(d.c_str(), name), 0);
        EXPECT_EQ(std::strlen(name), 6u);
        seen.insert(name);
    }
    // Names drawn but not created may repeat, so a few duplicates among the 20 are allowed.
    EXPECT_GT(seen.size(), 15u);   // drawn from an unpredictable seed, not the clock
    // A free name given is kept; a taken one is replaced.
    std::strcpy(name, "keepme");
    EXPECT_EQ(spell_temp_name(d.c_str(), name), 0);
    EXPECT_STREQ(name, "keepme");
    ASSERT_TRUE(kvt::WriteFile(d + "keepme", kvt::B({1})));
    EXPECT_EQ(spell_temp_name(d.c_str(), name), 0);
    EXPECT_STRNE(name, "keepme");
    // Exclusive creation refuses a name that is taken.
    int h, exists = 0;
    // The flag tells a name already taken from other failures, which the result 8 alone does not.
    EXPECT_EQ(spell_file_create_new(d.c_str(), "keepme", &h, &exists), 8);
    EXPECT_EQ(exists, 1);
    ASSERT_EQ(spell_file_create_new(d.c_str(), name, &h, &exists), 0);
    spell_file_close(h);
}

TEST(SpellFile, TempNameSearchEndsWhenEveryNameIsTaken) {
    // With a fixed seed the draws repeat; a folder holding every name fails.
    std::string d = Dir();
    // Fills 000000 to 032766, the whole range of names that can be drawn. Empty files are enough,
    // since only existence counts, and each is closed at once so that descriptors do not run out.
    for (int n = 0; n < 32767; ++n) {
        char nm[16];
        std::snprintf(nm, sizeof nm, "%06d", n);
        int fd = ::open((d + nm).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    char name[16] = "";
    EXPECT_EQ(spell_temp_name(d.c_str(), name), 8);
    // A failed search leaves the name empty, so a caller cannot mistake a taken name for a free
    // one.
    EXPECT_STREQ(name, "");
    EXPECT_EQ(std::system(("rm -rf '" + d + "'").c_str()), 0);
}

// Each pair is exchanged, not mapped one way: 0x8C gives 0xD7 and 0xD7 gives 0x8C. The result is
// therefore the same for both values of the direction argument, and converting twice restores the
// text.
TEST(SpellFile, ConversionSwapsFivePairs) {
    const unsigned char pairs[5][2] = {{0x8C, 0xD7}, {0x9C, 0xF7}, {0x9F, 0xDD}, {0xA4, 0xA8}, {0xFD, 0xFF}};
    for (auto& p : pairs)
        for (int dir = 0; dir < 2; ++dir) {
            char in[2] = {(char)p[0], 0}, out[2];
            ASSERT_EQ(spell_convert_text(in, 1, out, dir, 16), 0);
            EXPECT_EQ((unsigned char)out[0], p[1]);
            in[0] = (char)p[1];
            ASSERT_EQ(spell_convert_text(in, 1, out, dir, 16), 0);
            EXPECT_EQ((unsigned char)out[0], p[0]);
        }
    char text[] = "plain ASCII", out[32];
    ASSERT_EQ(spell_convert_text(text, std::strlen(text), out, 1, 6), 0);
    EXPECT_STREQ(out, "plain ASCII");
    // Filled beforehand to show that a refused last argument, 1 or 20 here, leaves the output
    // buffer unwritten.
    char untouched[4] = "xyz";
    EXPECT_EQ(spell_convert_text("abc", 3, untouched, 1, 1), 8);
    EXPECT_STREQ(untouched, "xyz");
    EXPECT_EQ(spell_convert_text("abc", 3, untouched, 1, 20), 8);
}

}  // namespace
