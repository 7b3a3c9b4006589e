// Host services: settings store, language, threads, events, modules and
// temporary files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kit/glx.h"
#include "common/kv_test.h"

namespace {
// Points the settings store at a file of the test's own for its lifetime.
struct SettingsFile {
    std::string path;
    std::string saved;
    // Tells a variable that was unset from one set to an empty text, so the destructor can restore
    // either.
    bool had = false;
    explicit SettingsFile(const std::string& text) {
        path = kvt::ScratchPath("settings");
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the reload reads it.
        std::ofstream(path) << text;
        if (const char* v = std::getenv("KV_SETTINGS_FILE")) { had = true; saved = v; }
        setenv("KV_SETTINGS_FILE", path.c_str(), 1);
        // Must follow setenv, so that the store reads the file just named.
        glx_SettingsReload();
    }
    ~SettingsFile() {
        unlink(path.c_str());
        if (had) setenv("KV_SETTINGS_FILE", saved.c_str(), 1);
        else unsetenv("KV_SETTINGS_FILE");
        // Reloads once the variable is back, or later tests would go on seeing this file's values.
        glx_SettingsReload();
    }
};
}  // namespace

TEST(KitSettings, LookupsThroughCurrentVersion) {
    // CurrentVersion names the sub-key that holds the real values: a query for KV_APP_DIR reads
    // 2.0 under the main key, then looks in the section whose name ends in \2.0.
    SettingsFile f(
        "# test\n[Software\\Zentrope\\Kavalerion]\nCurrentVersion = 2.0\n\n"
        "[Software\\Zentrope\\Kavalerion\\2.0]\nKV_APP_DIR=/opt/kv\nKV_LOCALE_DIR=/opt/kv/locale\n"
        "[Software\\Other]\nCurrentVersion=9\n");
    const char* key = "Software\\Zentrope\\Kavalerion";
    std::string v;
    EXPECT_TRUE(glx_SettingsQueryCurrent(key, "KV_APP_DIR", &v));
    EXPECT_EQ(v, "/opt/kv");
    EXPECT_TRUE(glx_SettingsQuery(key, "currentversion", &v));   // names ignore case
    EXPECT_EQ(v, "2.0");
    struct Miss { const char* key; const char* name; };
    const Miss misses[] = {
        {"Software\\Missing", "CurrentVersion"},   // missing key
        {"Software\\Other", "KV_APP_DIR"},          // missing value
    };
    for (const Miss& m : misses) EXPECT_FALSE(glx_SettingsQuery(m.key, m.name, &v)) << m.key;
    // Here CurrentVersion is 9, but no section of that version exists.
    EXPECT_FALSE(glx_SettingsQueryCurrent("Software\\Other", "KV_APP_DIR", &v));   // missing sub-key
    EXPECT_FALSE(glx_SettingsQueryCurrent(key, "KV_NOT_THERE", &v));
    EXPECT_EQ(glx_SettingsFilePath(), f.path);
}

TEST(KitSettings, NoFileAnswersFalse) {
    SettingsFile f("");
    // Leaves the variable pointing at a file that is gone, which must count as having no settings.
    unlink(f.path.c_str());
    std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // HOME and XDG_CONFIG_HOME lead nowhere, so settings of the user running the tests cannot
    // answer.
    setenv("HOME", "/nonexistent-home", 1);
    setenv("XDG_CONFIG_HOME", "/nonexistent-config", 1);
    glx_SettingsReload();
    std::string v;
    // A system-wide file would still be found and could answer, so the checks run only where there
    // is none to read.
    if (access("/etc/kavalerion/kavalerion.conf", R_OK) != 0) {
        EXPECT_FALSE(glx_SettingsQueryCurrent("Software\\Zentrope\\Kavalerion", "KV_APP_DIR", &v));
        EXPECT_EQ(glx_SettingsFilePath(), "");
    }
    setenv("HOME", saved_home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
}

TEST(KitHost, UserLanguage) {
    struct Case { const char* lang; const char* expect; };
    // Only the part before the underscore or dot counts, and POSIX is reported as C.
    const Case cases[] = {{"de_DE.UTF-8", "de"}, {"C", "C"}, {"POSIX", "C"}, {"fr", "fr"}, {"C.UTF-8", "C"}};
    std::string saved_all = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
    for (const Case& c : cases) {
        // LC_ALL goes before LANG and the other LC_ variables, so the machine's own locale does
        // not matter. The language is worked out anew at each call.
        setenv("LC_ALL", c.lang, 1);
        EXPECT_EQ(glx_UserLanguage(), c.expect) << c.lang;
    }
    // An empty LC_ALL counts as unset, so removing it restores both cases.
    if (saved_all.empty()) unsetenv("LC_ALL");
    else setenv("LC_ALL", saved_all.c_str(), 1);
}

TEST(KitHost, ThreadsAndManualResetEvents) {
    // After the name come manual reset and the initial state; the unnamed event further down has
    // them the other way round.
    GlxHostEvent* ready = glx_HostEventCreate("kv-test-ready", true, false);
    GlxHostEvent* same = glx_HostEventCreate("kv-test-ready", true, false);
    EXPECT_EQ(ready, same);   // named events are shared by name
    // Every create needs its own release. This drops one of two, and the event stays usable
    // through ready.
    glx_HostEventRelease(same);
    // Nobody has set the event yet, so the wait runs out and gives false.
    EXPECT_FALSE(glx_HostEventWait(ready, 10));
    // Static, so that the lambda can reach it without a capture and still convert to a plain
    // function pointer; atomic, as the thread writes it and the test reads it.
    static std::atomic<int> ran{0};
    GlxThread* t = glx_ThreadCreate([](void* e) {
        ran = 1;
        glx_HostEventSet(static_cast<GlxHostEvent*>(e));
    }, ready);
    // The long limit is only an upper bound: the wait ends as soon as the thread sets the event.
    EXPECT_TRUE(glx_HostEventWait(ready, 5000));
    EXPECT_TRUE(glx_HostEventWait(ready, 0));   // manual reset: stays set
    glx_HostEventReset(ready);
    EXPECT_FALSE(glx_HostEventWait(ready, 0));
    // Joined before the destroy, so the thread is done with the event by the time it is released.
    EXPECT_TRUE(glx_ThreadJoin(t, 5000));
    glx_ThreadDestroy(t);
    EXPECT_EQ(ran.load(), 1);
    glx_HostEventRelease(ready);

    GlxHostEvent* autoev = glx_HostEventCreate(nullptr, false, true);
    EXPECT_TRUE(glx_HostEventWait(autoev, 0));
    EXPECT_FALSE(glx_HostEventWait(autoev, 0));   // auto reset after one wait
    glx_HostEventRelease(autoev);

    GlxHostMutex* m = glx_HostMutexCreate("kv-test-mutex");
    EXPECT_TRUE(glx_HostMutexLock(m, 100));
    glx_HostMutexUnlock(m);
    glx_HostMutexRelease(m);
}

TEST(KitHost, ModulesThroughDlopen) {
    GlxModule* libm = glx_ModuleLoad("libm.so.6");
    ASSERT_NE(libm, nullptr) << glx_ModuleLastError();
    // The symbol comes back untyped; the cast must match the C signature of cos exactly, as
    // nothing checks it. The pointer may not be called after the module is released.
    auto cosine = reinterpret_cast<double (*)(double)>(glx_ModuleSymbol(libm, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    // A missing symbol gives null and leaves an error text, without unloading the module.
    EXPECT_EQ(glx_ModuleSymbol(libm, "no_such_symbol_here"), nullptr);
    EXPECT_FALSE(glx_ModuleLastError().empty());
    glx_ModuleRelease(libm);
    EXPECT_EQ(glx_ModuleLoad("/nonexistent/libnothing.so"), nullptr);
}

TEST(KitHost, TempFilesArePrivateAndUnpredictable) {
    std::string a, b;
    // Both calls use one pattern: the run of X is replaced by varying characters and the .eps
    // ending is kept. The result is an open descriptor, so the caller must close it and also
    // remove the file.
    int fa = glx_TempFileCreate(nullptr, "kvXXXXXX.eps", &a);
    int fb = glx_TempFileCreate(nullptr, "kvXXXXXX.eps", &b);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(a.size() - 4), ".eps");
    struct stat st;
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    close(fa);
    close(fb);
    unlink(a.c_str());
    unlink(b.c_str());
    // Neither pattern holds the run of X, so both are refused with -1. The output name may be
    // null.
    EXPECT_EQ(glx_TempFileCreate(nullptr, "../evil", nullptr), -1);
    EXPECT_EQ(glx_TempFileCreate(nullptr, "noplaceholder", nullptr), -1);
}
