// Saving: atomic write beside the document, backups, failures that leave
// the old file intact, a missing serialiser, the autosave file.
#include <gtest/gtest.h>
#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include "doc_test_util.h"
#include "document/ft_save.h"

namespace {
// Tags of the notices raised since the last clear. The hooks are lambdas without captures, so they
// can reach only state like this list and the two integers below.
std::vector<std::string>& Notices() {
    static std::vector<std::string> n;
    return n;
}
// The answer to the "backup" preference: 0 off, 1 on. Tests change it between saves.
int g_backup = 0;
// The answer of the Stop button hook; while it is 1 a running save sees Stop as pressed.
int g_stop = 0;

PresShellHooks TestShell() {
    PresShellHooks h{};
    h.notice = [](const char* tag, const GlxChar*, int) {
        Notices().push_back(tag);
        // Answers no to any question, so a save that asks something is never helped along by the
        // test.
        return 2;
    };
    // Only "backup" gets a real answer; other preferences read as -1.
    h.pref_bool = [](const char* name) { return std::string(name) == "backup" ? g_backup : -1; };
    h.stop_pressed = []() { return g_stop; };
    return h;
}

// Gives each test a folder of its own and hooks that report into the globals above. Since those
// outlive a test, SetUp resets them, or one test's backup setting would reach the next.
struct SaveTest : ::testing::Test {
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it has to be writable and cannot be a
        // string literal.
        char tmpl[] = "/tmp/kvsaveXXXXXX";
        dir = ::mkdtemp(tmpl);
        PresShellHooks h = TestShell();
        pres_SetShellHooks(&h);
        Notices().clear();
        g_backup = 0;
        g_stop = 0;
    }
    void TearDown() override {
        pres_SetShellHooks(nullptr);
        // Removes the folder with whatever is in it, so a test that stops half-way leaves nothing
        // in /tmp.
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }
    std::string Path(const char* name) const { return dir + "/" + name; }
    // Lists hidden names too, so a leftover temporary whose name starts with a dot makes an exact
    // comparison fail.
    std::vector<std::string> Files() const {
        std::vector<std::string> v;
        DIR* d = ::opendir(dir.c_str());
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.' || std::string(e->d_name).size() > 2) v.push_back(e->d_name);
        ::closedir(d);
        // readdir gives names in no fixed order; sorting makes the list comparable with a literal
        // one.
        std::sort(v.begin(), v.end());
        v.erase(std::remove_if(v.begin(), v.end(), [](const std::string& s) { return s == "." || s == ".."; }),
                v.end());
        return v;
    }
    // A file that cannot be opened reads as empty, so comparing with earlier non-empty bytes also
    // proves that the file is there.
    static std::vector<unsigned char> Read(const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return {};
        std::vector<unsigned char> v = FileBytes(f);
        std::fclose(f);
        return v;
    }
    // Only names the file; nothing is on disk until the first save. The caller owns the
    // presentation and destroys it.
    Presentation* At(const char* name) {
        Presentation* p = BuildPresentation();
        GlxChar* k = glx_StringFromNative(Path(name).c_str());
        ft_SetPresentationPath(p, k);
        glx_StringFree(k);
        return p;
    }
};
}  // namespace

// A new presentation's file is private; one saved again keeps the
// permissions its file has.
TEST_F(SaveTest, SaveWritesAPrivateFileThatReadsBack) {
    Presentation* p = At("report.zeb");
    p->modified = 1;
    ASSERT_EQ(ft_SavePresentation(p), 1);
    EXPECT_EQ(p->modified, 0);
    struct stat st{};
    ASSERT_EQ(::stat(Path("report.zeb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Files(), std::vector<std::string>{"report.zeb"});   // no temporary left
    FILE* f = std::fopen(Path("report.zeb").c_str(), "rb");
    Presentation* q = pres_ReadFile(f, nullptr);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->scenes->count, 3);
    std::fclose(f);
    pres_Destroy(q);
    // The file the user opened to others keeps its permissions when it is
    // saved again (without set-id bits).
    for (unsigned mode : {0644u, 0640u, 04755u}) {
        ASSERT_EQ(::chmod(Path("report.zeb").c_str(), mode), 0);
        p->modified = 1;
        ASSERT_EQ(ft_SavePresentation(p), 1);
        ASSERT_EQ(::stat(Path("report.zeb").c_str(), &st), 0);
        // The left mask includes the set-id bits and the right one does not: 0644 must come back
        // as 0644, but 04755 as 0755.
        EXPECT_EQ(st.st_mode & 07777, mode & 0777u) << std::oct << mode;
    }
    pres_Destroy(p);
}

// A write broken off half-way (the Stop button, a full file system) leaves
// the previous document as it was, with and without the backup setting.
TEST_F(SaveTest, FailedSaveLeavesTheOldFileIntact) {
    for (int backup = 0; backup < 2; backup++) {
        for (int how = 0; how < 2; how++) {
            ::unlink(Path("report.zeb").c_str());
            ::unlink(Path("report.bak").c_str());
            // The first save runs without backup, so a report.bak found at the end could only come
            // from the save that fails.
            g_backup = 0;
            Presentation* p = At("report.zeb");
            ASSERT_EQ(ft_SavePresentation(p), 1);
            std::vector<unsigned char> old = Read(Path("report.zeb"));
            // Makes the document differ from its file, so a new version that slipped through would
            // show in the byte comparison.
            SceneChart* extra = pres_ChartNew(CHART_BULLETS, 1);
            AddChartToSlide(p, extra, pres_FirstScene(p), nullptr, 0);
            g_backup = backup;
            Notices().clear();
            struct rlimit saved{};
            if (how == 0) {
                g_stop = 1;
            } else {
                // By default SIGXFSZ ends the process. Ignored, it lets the write beyond the limit
                // fail with an error that the save can report.
                std::signal(SIGXFSZ, SIG_IGN);
                ::getrlimit(RLIMIT_FSIZE, &saved);
                struct rlimit small = saved;
                // Only the soft limit is lowered to 300 bytes; the hard one stays, so the saved
                // value can be set again without privileges.
                small.rlim_cur = 300;
                ::setrlimit(RLIMIT_FSIZE, &small);
            }
            EXPECT_EQ(ft_SavePresentation(p), 0) << "backup " << backup << " how " << how;
            // The limit holds for the whole process, so it is lifted before the checks, whose own
            // output might go to a file.
            if (how == 1) {
                ::setrlimit(RLIMIT_FSIZE, &saved);
                EXPECT_NE(std::find(Notices().begin(), Notices().end(), "SAVE1000"), Notices().end());
            }
            g_stop = 0;
            EXPECT_EQ(Read(Path("report.zeb")), old);
            // Neither a temporary nor a backup may remain, also when the backup setting was on.
            EXPECT_EQ(Files(), std::vector<std::string>{"report.zeb"});
            EXPECT_EQ(p->modified, 1);
            pres_Destroy(p);
        }
    }
}

// Three saves: the first has no old file to keep, the second must move the first version's bytes
// to report.bak, and the third meets a backup that already exists.
TEST_F(SaveTest, BackupKeepsThePreviousDocument) {
    g_backup = 1;
    Presentation* p = At("report.zeb");
    ASSERT_EQ(ft_SavePresentation(p), 1);
    std::vector<unsigned char> first = Read(Path("report.zeb"));
    SetText(pres_FirstScene(p)->title, "Changed");
    ASSERT_EQ(ft_SavePresentation(p), 1);
    EXPECT_EQ(Read(Path("report.bak")), first);
    EXPECT_NE(Read(Path("report.zeb")), first);
    ASSERT_EQ(ft_SavePresentation(p), 1);                 // an older backup is replaced
    EXPECT_EQ(Files(), (std::vector<std::string>{"report.bak", "report.zeb"}));
    pres_Destroy(p);
}

TEST_F(SaveTest, MissingSerialiserFailsTheSaveWithAClearError) {
    Presentation* p = At("report.zeb");
    ASSERT_EQ(ft_SavePresentation(p), 1);
    std::vector<unsigned char> old = Read(Path("report.zeb"));
    // Stands in for a drawing, for which this fixture sets no serialiser. The save must refuse it
    // by name instead of leaving it out.
    static char fake_drawing[64];
    Scene* s = pres_FirstScene(p);
    s->drawing = reinterpret_cast<Vrect*>(fake_drawing);
    EXPECT_EQ(ft_SavePresentation(p), 0);
    EXPECT_NE(std::string(pres_LastError()).find("drawing"), std::string::npos);
    EXPECT_EQ(Read(Path("report.zeb")), old);
    FILE* f = std::tmpfile();
    // Writing straight to a stream shows the exact error code, which the save above reduces to 0.
    EXPECT_EQ(pres_WriteFile(f, p, nullptr), PRES_ERR_NO_CODER);
    EXPECT_EQ(ft_FileSize(f), 0);                          // nothing written
    std::fclose(f);
    // Taken off again so that pres_Destroy never meets the static buffer.
    s->drawing = nullptr;
    pres_Destroy(p);
}

TEST_F(SaveTest, AutosaveWritesBesideAndGoodSaveRemovesIt) {
    Presentation* p = At("report.zeb");
    // `changed` steers the autosave and `modified` the real save. With nothing changed the
    // autosave answers 1 but writes no file.
    p->changed = 0;
    EXPECT_EQ(ft_Autosave(p), 1);
    EXPECT_TRUE(Files().empty());
    p->changed = 1;
    p->modified = 1;
    EXPECT_EQ(ft_Autosave(p), 1);
    EXPECT_EQ(Files(), std::vector<std::string>{"report.zeb.sav"});
    EXPECT_EQ(p->changed, 0);
    // The autosave clears only `changed`: the document's own file is still out of date, so
    // `modified` has to stay set until a real save.
    EXPECT_EQ(p->modified, 1);
    ASSERT_EQ(ft_SavePresentation(p), 1);
    EXPECT_EQ(Files(), std::vector<std::string>{"report.zeb"});
    pres_Destroy(p);
}

TEST_F(SaveTest, RemoteDocumentsAreNotSaved) {
    // Built directly because At() would put the test folder in front of the name and make the
    // address a local path.
    Presentation* p = BuildPresentation();
    GlxChar* url = glx_StringFromNative("http://example.com/talk.zeb");
    ft_SetPresentationPath(p, url);
    glx_StringFree(url);
    EXPECT_EQ(ft_SavePresentation(p), 0);
    EXPECT_EQ(Notices(), std::vector<std::string>{"AF1004"});
    pres_Destroy(p);
}
