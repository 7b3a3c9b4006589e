// Guarded file-system calls: failures become results and, for listings,
// notices by tag.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/glx.h"
#include "common/kv_permissions.h"
#include "shell/app_fsguard.h"
#include "shell/app_msg.h"
#include "shell/app_util.h"

namespace {

// Runs guarded file-system calls on real files in a temporary folder and checks both their results
// and the notices they raise. A recording observer stands in for the user's answer and collects
// each notice's tag in a shared list, which is emptied before each fixture test. A failed listing
// must give null and exactly one tag; failed mode changes and stream writes must give 0 and no
// tag.
std::vector<std::string> g_tags;
int record(const char* tag, const GlxChar*, int, int) {
    g_tags.push_back(tag);
    return 1;
}

class GuardFixture : public ::testing::Test {
protected:
    std::string dir_;
    MsgObserver old_ = nullptr;
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/kvguardXXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = msg_SetObserver(record);
        g_tags.clear();
    }
    void TearDown() override {
        msg_SetObserver(old_);
        // The owner's rights come back first, so that rm can enter a folder left at mode 0000.
        std::string rm = "chmod -R 700 '" + dir_ + "'; rm -rf '" + dir_ + "'";
        (void)std::system(rm.c_str());
    }
};

TEST_F(GuardFixture, ListingAFolder) {
    // The temporary stream closes at the end of this statement, so the file exists before the
    // listing starts.
    std::ofstream(dir_ + "/a.zeb") << "x";
    GlxPath* p = glx_PathFromNative(dir_.c_str());
    GlxDir* d = app_OpenDirectory(p);
    ASSERT_NE(d, nullptr);
    const GlxChar* name = glx_DirNext(d);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(glx_StringToStd(name), "a.zeb");
    glx_DirClose(d);
    glx_PathDestroy(p);
    EXPECT_TRUE(g_tags.empty());
}

TEST_F(GuardFixture, ListingAFileShowsDt1001) {
    std::string file = dir_ + "/plain.txt";
    std::ofstream(file) << "x";
    GlxPath* p = glx_PathFromNative(file.c_str());
    EXPECT_EQ(app_OpenDirectory(p), nullptr);
    glx_PathDestroy(p);
    // Stops the test here on an empty list, before g_tags[0] is read.
    ASSERT_EQ(g_tags.size(), 1u);
    EXPECT_EQ(g_tags[0], "DT1001");
}

TEST_F(GuardFixture, ListingAClosedFolderShowsDt1002) {
    std::string closed = dir_ + "/closed";
    mkdir(closed.c_str(), 0000);
    // mkdtemp makes the folder with mode 0700; without this an ordinary user would be stopped at
    // the parent, not at the closed folder.
    chmod(dir_.c_str(), 0755);
    GlxPath* p = glx_PathFromNative(closed.c_str());
    {
        kvt::AsOrdinaryUser user;   // permissions do not stop the superuser
        EXPECT_EQ(app_OpenDirectory(p), nullptr);
    }
    glx_PathDestroy(p);
    ASSERT_EQ(g_tags.size(), 1u);
    EXPECT_EQ(g_tags[0], "DT1002");
}

TEST_F(GuardFixture, ModesAndWrites) {
    std::string file = dir_ + "/f.txt";
    std::ofstream(file) << "x";
    GlxChar* kp = glx_StringFromNative(file.c_str());
    EXPECT_EQ(app_SetFileMode(kp, 0600), 1);
    struct stat st{};
    stat(file.c_str(), &st);
    // The mask drops the file-type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    glx_StringFree(kp);
    GlxChar* url = glx_StringFromNative("http://example.com/f.txt");
    EXPECT_EQ(app_SetFileMode(url, 0600), 0) << "a URL is not touched";
    glx_StringFree(url);
    GlxChar* missing = glx_StringFromNative((dir_ + "/none").c_str());
    EXPECT_EQ(app_SetFileMode(missing, 0600), 0);
    glx_StringFree(missing);

    GlxPath* p = glx_PathFromNative(file.c_str());
    // Opened for reading only, so that the write below has to fail.
    GlxFileStream* s = glx_FileStreamOpen(p, GLX_FILE_READ);
    EXPECT_EQ(app_StreamWriteGuarded("abc", 1, 3, s), 0) << "a failed write is swallowed";
    glx_FileStreamClose(s);
    glx_PathDestroy(p);
    EXPECT_TRUE(g_tags.empty());
}

TEST(ShellNative, StringsBothWays) {
    EXPECT_EQ(app_NativeString(nullptr), nullptr);
    // The non-ASCII letters take two bytes each in UTF-8, so a byte-per-character conversion would
    // show.
    GlxChar* s = glx_StringFromNative("Grüße");
    char* n = app_NativeString(s);
    EXPECT_STREQ(n, "Grüße");
    app_NativeStringFree(n);
    app_NativeStringFree(nullptr);
    glx_StringFree(s);
}

}  // namespace
