// Installation settings through the settings store and the locale.
#include <gtest/gtest.h>
#include "common/kv_test.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/glx.h"
#include "shell/app_config.h"
#include "shell/app_res.h"

namespace {

// A settings file of its own and a language, restored afterwards.
class ConfigFixture : public ::testing::Test {
protected:
    std::string dir_, file_;
    std::string old_settings_, old_lang_, old_lc_all_;
    // The saved strings stay empty when a variable was unset. LC_ALL and LC_MESSAGES outrank LANG
    // in the POSIX order, so both are cleared to let the LANG that a test sets decide. The
    // settings are not reloaded here; that happens in Write.
    void SetUp() override {
        dir_ = kvt::ScratchDir("kvcfg");
        file_ = dir_ + "/kavalerion.conf";
        if (const char* s = std::getenv("KV_SETTINGS_FILE")) old_settings_ = s;
        if (const char* s = std::getenv("LANG")) old_lang_ = s;
        if (const char* s = std::getenv("LC_ALL")) old_lc_all_ = s;
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("KV_SETTINGS_FILE", file_.c_str(), 1);
    }
    // The environment goes back first, so that the reload no longer reads the test's file. The
    // file is removed before its folder because rmdir takes only an empty one.
    void TearDown() override {
        setenv("KV_SETTINGS_FILE", old_settings_.c_str(), 1);
        if (old_lang_.empty()) unsetenv("LANG"); else setenv("LANG", old_lang_.c_str(), 1);
        if (!old_lc_all_.empty()) setenv("LC_ALL", old_lc_all_.c_str(), 1);
        glx_SettingsReload();
        std::remove(file_.c_str());
        rmdir(dir_.c_str());
    }
    // Replaces the whole file, so values of an earlier Write are gone. CurrentVersion=2.0 matches
    // the "2.0" section that holds the values; an empty string leaves that section bare, which is
    // how the tests reach the defaults.
    void Write(const std::string& values) {
        std::ofstream f(file_);
        f << "[Software\\Zentrope\\Kavalerion]\nCurrentVersion=2.0\n\n"
          << "[Software\\Zentrope\\Kavalerion\\2.0]\n" << values;
        // Closing flushes the stream; a reload before it could read an incomplete file.
        f.close();
        glx_SettingsReload();
    }
    // A result of zero or less reads as an empty string, and rc passes on the raw number. The size
    // must not exceed the 256 bytes of buf.
    std::string Value(const char* name, size_t size = 256, int* rc = nullptr) {
        char buf[256] = {};
        int r = app_ConfigValue(name, buf, size);
        if (rc) *rc = r;
        return r > 0 ? buf : "";
    }
};

TEST_F(ConfigFixture, LocaleFromTheUsersLanguage) {
    Write("");
    struct { const char* lang; const char* locale; } cases[] = {
        {"fr_FR.UTF-8", "fr"}, {"de_DE", "de"}, {"ja_JP", "ja"}, {"es_ES.UTF-8", "C"}, {"C", "C"},
    };
    for (auto& c : cases) {
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(Value("KV_LOCALE"), c.locale) << c.lang;
    }
    setenv("LANG", "ja_JP", 1);
    int rc = -1;
    Value("KV_LOCALE", 2, &rc);
    EXPECT_EQ(rc, 0) << "\"ja\" and its terminator need 3 bytes";
}

TEST_F(ConfigFixture, LocaleDirectory) {
    setenv("LANG", "C", 1);
    Write("KV_LOCALE_DIR=/opt/kv/locale\nKV_LOCALE_EXTRA=plain\n");
    EXPECT_EQ(Value("KV_LOCALE_DIR"), "/opt/kv/locale/C");
    EXPECT_EQ(Value("KV_LOCALE_EXTRA"), "plain") << "another KV_LOCALE name gets no locale";
    Write("");
    EXPECT_EQ(Value("KV_LOCALE_DIR"), "./locale/C");
    // A language without its own folder falls back to the neutral folder.
    setenv("LANG", "fr_FR", 1);
    Write(("KV_LOCALE_DIR=" + dir_ + "\n").c_str());
    // The scratch folder has no "C" folder either, so the neutral path is returned without having
    // to exist.
    EXPECT_EQ(Value("KV_LOCALE_DIR"), dir_ + "/C");
    mkdir((dir_ + "/fr").c_str(), 0700);
    // Same settings, no reload: the new folder alone changes the answer.
    EXPECT_EQ(Value("KV_LOCALE_DIR"), dir_ + "/fr");
    // Left in place, it would make the rmdir in TearDown fail.
    rmdir((dir_ + "/fr").c_str());
}

TEST_F(ConfigFixture, RegistryValues) {
    Write("KV_APP_DIR=/opt/kv\n");
    char buf[64];
    // The count includes the terminator: 7 characters and 1 make 8.
    EXPECT_EQ(app_RegistryValue("KV_APP_DIR", buf, sizeof buf), 8);
    EXPECT_STREQ(buf, "/opt/kv");
    EXPECT_EQ(app_RegistryValue("KV_DOCS_DIR", buf, sizeof buf), 0);
    EXPECT_EQ(app_RegistryValue("KV_APP_DIR", buf, 4), 0) << "too small a buffer reads as missing";
    EXPECT_EQ(Value("KV_APP_DIR"), "/opt/kv");
}

// Without a settings file the program finds its resource files in
// "locale/C" beside it; the files the lower layers open by name through the
// kit (the open and save-as dialogs' "open.vr") are found there too, from
// any working folder.
TEST_F(ConfigFixture, DefaultLocaleFolderServesFilesOpenedByName) {
    setenv("LANG", "C", 1);
    Write("");
    app_ResetLocaleDirectory();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The scratch folder holds just the settings file, so "open.vr" cannot be found relative to
    // the working folder.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    std::string folder = app_LocaleDirectory();
    app_ResourcesInit();
    GlxResId root = glx_ResOpenFile("open.vr");
    EXPECT_NE(root, GlxResId(0)) << folder;
    glx_ResCloseFile(root);
    ASSERT_EQ(chdir(cwd), 0);
    app_ResetLocaleDirectory();
}

}  // namespace
