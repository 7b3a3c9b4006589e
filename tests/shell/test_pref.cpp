// The preference record: the file's text form read and written, the user
// file in the configuration folder, damaged files and failed writes.
#include <gtest/gtest.h>

#include "drawing/dr_qxdr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/glx.h"
#include "shell/app_msg.h"
#include "shell/app_pref.h"

namespace {

std::vector<std::string> g_shown;
int record_message(const char* tag, const GlxChar*, int, int) {
    g_shown.push_back(tag);
    return 1;
}

Preferences Defaults() {
    Preferences p{};
    p.morph = 1;
    p.backup = 0;
    p.autosave = 1;
    p.autosave_period = 300;
    p.show = 1;
    p.compress = 1;
    p.thumbnails = 1;
    p.units = 0;
    p.font.family = glx_StringFromNative("Arial");
    p.font.size = 18;
    return p;
}

Preferences Parse(const std::string& text, int* rc = nullptr) {
    Preferences p = Defaults();
    int r = pref_ParseText(text.data(), text.size(), &p);
    if (rc) *rc = r;
    return p;
}

TEST(ShellPrefText, KeysValuesAndOrder) {
    Preferences p = Parse("# comment\nbackup   true\nAUTOSAVE yes\nlonely\n");
    EXPECT_EQ(p.backup, 1);
    EXPECT_EQ(p.autosave, 0) << "yes does not begin with t";
    pref_Free(&p);

    p = Parse("autosaveperiod 5\nautosaveunit Minutes\n");
    EXPECT_EQ(p.autosave_period, 300);
    pref_Free(&p);
    p = Parse("autosaveunit Minutes\nautosaveperiod 5\n");
    EXPECT_EQ(p.autosave_period, 5);
    pref_Free(&p);
    p = Parse("autosaveperiod 99999999999\n");
    EXPECT_EQ(p.autosave_period, 2147483647);
    pref_Free(&p);

    struct { const char* value; int units; } units[] = {{"7", 0}, {"2", 2}, {"Cms", 1}, {"Inches", 0}, {"furlongs", 2}};
    for (auto& u : units) {
        p = Parse(std::string("units   ") + u.value + "\r\n");
        EXPECT_EQ(p.units, u.units) << u.value;
        pref_Free(&p);
    }
    p = Parse("font_family Times New Roman\nfont_size 24\n");
    EXPECT_EQ(glx_StringToStd(p.font.family), "Times New Roman") << "a value is the rest of its line";
    EXPECT_EQ(p.font.size, 24);
    pref_Free(&p);
}

// The reading stops at the first damaged line; the lines before it stay.
TEST(ShellPrefText, DamagedTextKeepsWhatWasReadBeforeIt) {
    int rc = 0;
    Preferences p = Parse(std::string("backup true\n\0\0garbage\nlock true\n", 32), &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(p.backup, 1);
    EXPECT_EQ(p.lock, 0);
    pref_Free(&p);
    p = Parse("backup true\nmorph " + std::string(300, 'f') + "\nlock true\n", &rc);
    EXPECT_EQ(rc, -1) << "a line longer than 256 characters";
    EXPECT_EQ(p.backup, 1);
    EXPECT_EQ(p.morph, 1);
    EXPECT_EQ(p.lock, 0);
    pref_Free(&p);
    p = Parse("backup true\nunits " + std::string(250, '1') + "\n", &rc);
    EXPECT_EQ(rc, 0) << "256 characters are a line";
    EXPECT_EQ(p.backup, 1);
    pref_Free(&p);
}

TEST(ShellPrefText, WritesOnlyWhatDiffers) {
    Preferences d = Defaults();
    EXPECT_EQ(pref_FormatText(&d, &d), "# Quorin personal preference save file\n");
    Preferences v{};
    pref_Copy(&v, &d);
    v.backup = 1;
    v.units = 2;
    v.path = glx_StringFromNative("docs/talks");
    v.font.size = 12;
    EXPECT_EQ(pref_FormatText(&v, &d),
              "# Quorin personal preference save file\n"
              "backup   true\n"
              "units   2\n"
              "path   docs/talks\n"
              "font_size   12\n");
    // What is written reads back to the same record.
    std::string text = pref_FormatText(&v, &d);
    Preferences back = Parse(text);
    EXPECT_TRUE(pref_Equal(&back, &v));
    pref_Free(&back);
    pref_Free(&v);
    pref_Free(&d);
}

// The user file in a private home folder.
class PrefFileFixture : public ::testing::Test {
protected:
    std::string home_, old_home_;
    MsgObserver old_observer_ = nullptr;
    void SetUp() override {
        char tmpl[] = "/tmp/kvprefXXXXXX";
        home_ = mkdtemp(tmpl);
        if (const char* s = std::getenv("HOME")) old_home_ = s;
        setenv("HOME", home_.c_str(), 1);
        // The desktop's settings folder is not where the file goes.
        setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
        g_shown.clear();
        old_observer_ = msg_SetObserver(record_message);
    }
    void TearDown() override {
        msg_SetObserver(old_observer_);
        unsetenv("XDG_CONFIG_HOME");
        if (old_home_.empty()) unsetenv("HOME"); else setenv("HOME", old_home_.c_str(), 1);
        std::string cmd = "rm -rf '" + home_ + "'";
        (void)std::system(cmd.c_str());
    }
    std::string UserFile() { return home_ + "/kavaleer.ini"; }
};

TEST_F(PrefFileFixture, WrittenAndReadBack) {
    ASSERT_EQ(pref_UserFilePath(), UserFile());
    preferences_read();
    Preferences* w = pref_Working();
    w->lock = !pref_Defaults()->lock;
    w->autosave_period = 600;
    ASSERT_EQ(preferences_write(), 0);
    struct stat st{};
    ASSERT_EQ(stat(UserFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    preferences_read();
    EXPECT_EQ(pref_Lock(), w->lock);
    EXPECT_EQ(pref_AutosavePeriod(), 600);
    EXPECT_TRUE(g_shown.empty());
}

// Image paints are written as compressed rasters exactly while the
// "compress" setting in force says so: after reading the file, and back
// to the default when the file is gone.
TEST_F(PrefFileFixture, CompressSettingReachesTheImagePaintCoder) {
    preferences_read();
    const int standard = pref_Defaults()->compress ? 10000 : 1;
    EXPECT_EQ(rdr_ImagePaintRasterType(), standard);
    Preferences* w = pref_Working();
    w->compress = !pref_Defaults()->compress;
    ASSERT_EQ(preferences_write(), 0);
    preferences_read();
    ASSERT_EQ(pref_Compress(), w->compress);
    EXPECT_EQ(rdr_ImagePaintRasterType(), w->compress ? 10000 : 1);
    ASSERT_EQ(unlink(UserFile().c_str()), 0);
    preferences_read();
    EXPECT_EQ(rdr_ImagePaintRasterType(), standard);
}

// A file where earlier versions kept it (the desktop's settings folder)
// is read while the home folder has none; the dialog's save goes to the
// home folder, whose file is read from then on.
TEST_F(PrefFileFixture, AFileWhereEarlierVersionsKeptItIsReadUntilTheHomeFolderHasOne) {
    ASSERT_EQ(std::system(("mkdir -p '" + home_ + "/config/kavalerion'").c_str()), 0);
    std::ofstream(home_ + "/config/kavalerion/kavaleer.ini") << "autosaveperiod 900\n";
    ASSERT_EQ(preferences_read(), 0);
    EXPECT_EQ(pref_AutosavePeriod(), 900);
    pref_Working()->autosave_period = 300;
    ASSERT_EQ(preferences_write(), 0);
    struct stat st{};
    ASSERT_EQ(stat(UserFile().c_str(), &st), 0);
    preferences_read();
    EXPECT_EQ(pref_AutosavePeriod(), 300);
}

TEST_F(PrefFileFixture, DamagedFileKeepsWhatWasReadBeforeTheDamage) {
    std::ofstream(UserFile(), std::ios::binary) << "lock " << (pref_Defaults()->lock ? "false" : "true") << "\n"
                                                << std::string("\0\x01\x02", 3) << "autosaveperiod 9\n";
    EXPECT_EQ(preferences_read(), -1);
    EXPECT_EQ(pref_Lock(), !pref_Defaults()->lock);
    EXPECT_EQ(pref_AutosavePeriod(), pref_Defaults()->autosave_period);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0], "PREF1003");
}

TEST_F(PrefFileFixture, FailedWriteIsReported) {
    // The home folder's place is taken by a file: nothing can be written
    // there, and the user is told.
    std::ofstream(home_ + "/taken") << "not a folder";
    setenv("HOME", (home_ + "/taken").c_str(), 1);
    preferences_read();
    pref_Working()->lock = !pref_Defaults()->lock;
    EXPECT_LT(preferences_write(), 0);
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown.back(), "PREF1004");
}

TEST(ShellPrefDir, MissingDirectoryShowsPref1002) {
    g_shown.clear();
    MsgObserver old = msg_SetObserver(record_message);
    GlxChar* missing = glx_StringFromNative("/no/such/folder/anywhere");
    GlxChar* dir = pref_DocumentDirFor(missing);
    GlxPath* start = glx_StartupDirectory();
    GlxChar* expect = glx_PathToString(start);
    EXPECT_EQ(glx_StringToStd(dir), glx_StringToStd(expect));
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0], "PREF1002");
    glx_StringFree(expect);
    glx_PathDestroy(start);
    glx_StringFree(dir);
    glx_StringFree(missing);
    msg_SetObserver(old);
}

}  // namespace

// Differential: random records (families and folders with blanks, sizes
// over the whole kept range) written and read back are the same record.
TEST(ShellPrefText, RandomRecordsReadBackUnchanged) {
    const char* families[] = {"Arial", "DejaVu Sans", "Liberation Sans Narrow", "Nimbus Roman [urw]", "X"};
    const char* folders[] = {"docs", "my talks/2026", " lead", "a\tb", "/abs/path with blanks"};
    const int periods[] = {60, 300, 600, 1800, 3600};
    Preferences d = Defaults();
    unsigned seed = 1234567;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        Preferences v{};
        pref_Copy(&v, &d);
        v.morph = static_cast<int32_t>(next(2));
        v.backup = static_cast<int32_t>(next(2));
        v.lock = static_cast<int32_t>(next(2));
        v.autosave = static_cast<int32_t>(next(2));
        v.autosave_period = periods[next(5)];
        v.show = static_cast<int32_t>(next(2));
        v.compress = static_cast<int32_t>(next(2));
        v.thumbnails = static_cast<int32_t>(next(2));
        v.units = static_cast<int32_t>(next(3));
        glx_StringFree(v.font.family);
        v.font.family = glx_StringFromNative(families[next(5)]);
        v.font.size = static_cast<int32_t>(1 + next(PREF_FONT_SIZE_MAX));
        glx_StringFree(v.path);
        // Outer blanks of a value are not kept: folders start and end with text.
        const char* folder = folders[next(5)];
        v.path = folder[0] == ' ' ? nullptr : glx_StringFromNative(folder);
        std::string text = pref_FormatText(&v, &d);
        Preferences back = Parse(text);
        EXPECT_TRUE(pref_Equal(&back, &v)) << text;
        pref_Free(&back);
        pref_Free(&v);
    }
    pref_Free(&d);
}
