// Saves that fail: a backup name equal to the document's, a symbolic
// link, a file-size limit, a full file system and input/output errors at
// every step of the write, a scene that cannot be encoded, and saves killed
// at random moments.  After each, the document's name holds exactly the
// old or the new file, the user was told why in a notice, and no temporary
// file of a dead process survives the next save.
#include <gtest/gtest.h>
#include <csignal>
#include <dirent.h>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "doc_test_util.h"
#include "document/ft_save.h"
#include "document/riff_internal.h"

namespace {

struct Told {
    std::string tag;
    std::string text;
};
std::vector<Told> g_told;
int g_answer = 2;       // the answer to questions: 1 yes, 2 no
int g_backup = 0;

int g_fail_step = -1;   // the step that fails, -1 none
int g_fail_errno = 0;
int g_fail_after = 0;   // FT_STEP_WRITE: calls that succeed first
int g_writes = 0;       // write calls seen
int g_scene_at_fail = 0;

int FaultHook(int step) {
    if (step == FT_STEP_WRITE) g_writes++;
    if (step != g_fail_step) return 0;
    if (step == FT_STEP_WRITE && g_fail_after-- > 0) return 0;
    g_scene_at_fail = pres_WritingSceneNumber();
    return g_fail_errno;
}

// Thumbnails whose image marker is `g_bad_image` cannot be encoded.
char g_bad_image;
int BadImageCoder(QxdrStream* s, GlxImage* img) {
    if (reinterpret_cast<char*>(img) == &g_bad_image) return -1;
    int32_t x = 7;
    return qxdr_int(s, &x);
}

struct SaveFailures : ::testing::Test {
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/kvfailXXXXXX";
        dir = ::mkdtemp(tmpl);
        PresShellHooks h{};
        h.notice = [](const char* tag, const GlxChar* text, int) {
            g_told.push_back({tag, text ? glx_StringToStd(text) : std::string()});
            return g_answer;
        };
        h.pref_bool = [](const char* name) { return std::string(name) == "backup" ? g_backup : -1; };
        pres_SetShellHooks(&h);
        g_told.clear();
        g_answer = 2;
        g_backup = 0;
        g_fail_step = -1;
        ft_SetSaveFaultHook(FaultHook);
    }
    void TearDown() override {
        ft_SetSaveFaultHook(nullptr);
        ft_SetBackupExtension(nullptr);
        pres_SetShellHooks(nullptr);
        pres_SetImageHooks(nullptr);
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    std::vector<std::string> Files(const std::string& sub = "") const {
        std::vector<std::string> v;
        DIR* d = ::opendir((dir + sub).c_str());
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") v.push_back(n);
        }
        ::closedir(d);
        std::sort(v.begin(), v.end());
        return v;
    }
    static std::vector<unsigned char> Read(const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return {};
        std::vector<unsigned char> v = FileBytes(f);
        std::fclose(f);
        return v;
    }
    static void SetPath(Presentation* p, const std::string& path) {
        GlxChar* k = glx_StringFromNative(path.c_str());
        ft_SetPresentationPath(p, k);
        glx_StringFree(k);
    }
    Presentation* At(const std::string& name) {
        Presentation* p = BuildPresentation();
        SetPath(p, Path(name));
        return p;
    }
    static std::vector<std::string> Tags() {
        std::vector<std::string> v;
        for (const Told& t : g_told) v.push_back(t.tag);
        return v;
    }
};

// The file a save would write for `p`, written elsewhere.
std::vector<unsigned char> BytesOf(Presentation* p) {
    FILE* f = std::tmpfile();
    EXPECT_EQ(pres_WriteFile(f, p, nullptr), 0);
    std::vector<unsigned char> v = FileBytes(f);
    std::fclose(f);
    return v;
}

TEST_F(SaveFailures, ErrorsAtEveryStepKeepTheOldFileAndSayWhy) {
    struct Case {
        const char* name;
        int step;
        int err;
        int after;              // writes that succeed first: 0, -1 half, -2 all but the last
        int backup;             // 0 off, 1 on
        const char* tag;        // the notice
        const char* words;      // in its text
        bool new_file;          // the document holds the new file afterwards
    };
    const Case cases[] = {
        {"no new file", FT_STEP_CREATE, EACCES, 0, 0, "SAVE1002", "Permission denied", false},
        {"full file system at once", FT_STEP_WRITE, ENOSPC, 0, 0, "SAVE1000", "No space left", false},
        {"full file system in a scene", FT_STEP_WRITE, ENOSPC, -1, 1, "SAVE1000", "No space left", false},
        {"I/O error in a scene", FT_STEP_WRITE, EIO, -1, 0, "SAVE1000", "Input/output error", false},
        {"I/O error in a scene, backup", FT_STEP_WRITE, EIO, -1, 1, "SAVE1000", "Input/output error", false},
        {"quota in the last write", FT_STEP_WRITE, EDQUOT, -2, 0, "SAVE1000", "quota", false},
        {"flush", FT_STEP_FLUSH, EIO, 0, 0, "SAVE1000", "Input/output error", false},
        {"fsync", FT_STEP_FSYNC, EIO, 0, 1, "SAVE1000", "Input/output error", false},
        {"close", FT_STEP_CLOSE, EIO, 0, 0, "SAVE1000", "Input/output error", false},
        {"backup link", FT_STEP_LINK, EPERM, 0, 1, "AF1010", "", false},
        {"rename", FT_STEP_RENAME, EIO, 0, 0, "SAVE1003", "Input/output error", false},
        {"rename, backup", FT_STEP_RENAME, EROFS, 0, 1, "SAVE1003", "Read-only", false},
        {"folder sync", FT_STEP_DIRSYNC, EIO, 0, 0, "SAVE1006", "Input/output error", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cmd = "rm -f '" + dir + "'/* '" + dir + "'/.kv*";
        (void)std::system(cmd.c_str());
        Presentation* p = At("report.zeb");
        for (int i = 0; i < 20; i++) {
            Scene* s = pres_SceneNew(nullptr, 0);
            SetText(s->title, "One of many scenes");
            pres_InsertScene(s, p, 1, 0);
        }
        g_backup = 0;
        g_writes = 0;
        ASSERT_EQ(ft_SavePresentation(p), 1);
        const int writes = g_writes;
        std::vector<unsigned char> old = Read(Path("report.zeb"));
        SetText(pres_FirstScene(p)->title, "Changed after the first save");
        p->modified = 1;
        std::vector<unsigned char> fresh = BytesOf(p);
        const int scenes = p->scenes->count;
        g_told.clear();
        g_scene_at_fail = 0;
        g_answer = 1;           // a question would be answered yes: none may come
        g_backup = c.backup;
        g_fail_step = c.step;
        g_fail_errno = c.err;
        g_fail_after = c.after == -1 ? writes / 2 : c.after == -2 ? writes - 1 : c.after;
        EXPECT_EQ(ft_SavePresentation(p), 0);
        g_fail_step = -1;
        if (c.after == -1) {
            EXPECT_GT(g_scene_at_fail, 0);   // the error came inside a scene
        }
        EXPECT_EQ(Tags(), std::vector<std::string>{c.tag});
        if (!g_told.empty()) {
            EXPECT_NE(g_told[0].text.find(c.words), std::string::npos) << g_told[0].text;
        }
        EXPECT_EQ(Read(Path("report.zeb")), c.new_file ? fresh : old);
        EXPECT_EQ(p->scenes->count, scenes);
        EXPECT_EQ(p->modified, 1);
        EXPECT_EQ(Files(), std::vector<std::string>{"report.zeb"});   // no temporary, no stray backup
        pres_Destroy(p);
    }
}

// Saves under a file-size limit of `limit` bytes: the save fails with the
// system's "File too large" and the document keeps its old file `old`,
// with no temporary left beside it.
void SaveFailsUnderSizeLimit(SaveFailures* t, Presentation* p, rlim_t limit,
                             const std::vector<unsigned char>& old) {
    g_told.clear();
    struct rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &small);
    int r = ft_SavePresentation(p);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(SaveFailures::Tags(), std::vector<std::string>{"SAVE1000"});
    if (!g_told.empty()) {
        EXPECT_NE(g_told[0].text.find("File too large"), std::string::npos);
    }
    EXPECT_EQ(SaveFailures::Read(t->Path("report.zeb")), old);
    EXPECT_EQ(t->Files(), std::vector<std::string>{"report.zeb"});
}

TEST_F(SaveFailures, FileSizeLimitFailsTheWriteNotTheProgram) {
    std::signal(SIGXFSZ, SIG_DFL);
    for (int backup : {0, 1}) {
        SCOPED_TRACE(backup);
        Presentation* p = At("report.zeb");
        g_backup = 0;
        ASSERT_EQ(ft_SavePresentation(p), 1);
        std::vector<unsigned char> old = Read(Path("report.zeb"));
        for (int i = 0; i < 8; i++) {
            Scene* s = pres_SceneNew(nullptr, 0);
            SetText(s->title, "A scene that makes the file larger than the limit allows");
            pres_InsertScene(s, p, 1, 0);
        }
        g_backup = backup;
        SaveFailsUnderSizeLimit(this, p, rlim_t(old.size() + 100), old);
        pres_Destroy(p);
    }
}

// A file of many blocks, whose blocks go to the disk in line or on the
// writer thread: a file-size limit met in a block that is not the last
// fails the save on either road, and the document keeps its old file.
TEST_F(SaveFailures, FileSizeLimitInABigFileFailsTheSaveOnEitherRoad) {
    std::signal(SIGXFSZ, SIG_DFL);
    std::string words;
    while (words.size() < 4000) words += "Plans, numbers and the people behind them; ";
    for (int road : {int(RIFF_HANDOVER_INLINE), int(RIFF_HANDOVER_THREAD)}) {
        SCOPED_TRACE(road);
        int before = riff_SetHandOverRoad(road);
        Presentation* p = At("report.zeb");
        for (int i = 0; i < 500; i++) {
            Scene* s = pres_SceneNew(nullptr, 0);
            SetText(s->title, words.c_str());
            pres_InsertScene(s, p, 1, 0);
        }
        ASSERT_EQ(ft_SavePresentation(p), 1);
        std::vector<unsigned char> old = Read(Path("report.zeb"));
        ASSERT_GT(old.size(), size_t(3) << 20);      // several blocks
        SetText(pres_FirstScene(p)->title, "Changed after the first save");
        p->modified = 1;
        SaveFailsUnderSizeLimit(this, p, rlim_t(old.size() / 2), old);
        riff_SetHandOverRoad(before);
        EXPECT_EQ(p->modified, 1);
        pres_Destroy(p);
    }
}

TEST_F(SaveFailures, BackupNamedLikeTheDocumentIsRefused) {
    Presentation* p = At("report.zeb");
    ASSERT_EQ(ft_SavePresentation(p), 1);
    std::vector<unsigned char> old = Read(Path("report.zeb"));
    g_backup = 1;
    for (const char* ext : {".zeb", "zeb"}) {
        SCOPED_TRACE(ext);
        GlxChar* e = glx_StringFromNative(ext);
        ft_SetBackupExtension(e);
        glx_StringFree(e);
        g_told.clear();
        SetText(pres_FirstScene(p)->title, "Changed");
        EXPECT_EQ(ft_SavePresentation(p), 0);
        EXPECT_EQ(Tags(), std::vector<std::string>{"SAVE1001"});
        EXPECT_EQ(Read(Path("report.zeb")), old);
        EXPECT_EQ(Files(), std::vector<std::string>{"report.zeb"});
    }
    pres_Destroy(p);
}

// A save killed after linking the backup and before renaming the new file
// leaves the backup as a second link of the document: the next save
// replaces it and goes through.
TEST_F(SaveFailures, BackupLeftAsALinkOfTheDocumentIsReplaced) {
    Presentation* p = At("report.zeb");
    ASSERT_EQ(ft_SavePresentation(p), 1);
    std::vector<unsigned char> old = Read(Path("report.zeb"));
    ASSERT_EQ(::link(Path("report.zeb").c_str(), Path("report.bak").c_str()), 0);
    g_backup = 1;
    g_told.clear();
    SetText(pres_FirstScene(p)->title, "After the interrupted save");
    std::vector<unsigned char> fresh = BytesOf(p);
    ASSERT_EQ(ft_SavePresentation(p), 1);
    EXPECT_TRUE(g_told.empty());
    EXPECT_EQ(Read(Path("report.bak")), old);
    EXPECT_EQ(Read(Path("report.zeb")), fresh);
    struct stat a{}, b{};
    ASSERT_EQ(::stat(Path("report.bak").c_str(), &a), 0);
    ASSERT_EQ(::stat(Path("report.zeb").c_str(), &b), 0);
    EXPECT_NE(a.st_ino, b.st_ino);
    pres_Destroy(p);
}

TEST_F(SaveFailures, SavingThroughASymbolicLinkKeepsTheLink) {
    ASSERT_EQ(::mkdir(Path("real").c_str(), 0700), 0);
    for (int backup : {0, 1}) {
        SCOPED_TRACE(backup);
        ::unlink(Path("link.zeb").c_str());
        ASSERT_EQ(::symlink("real/report.zeb", Path("link.zeb").c_str()), 0);
        Presentation* p = At("link.zeb");
        g_backup = 0;
        ASSERT_EQ(ft_SavePresentation(p), 1);      // a dangling link gets its target made
        std::vector<unsigned char> first = Read(Path("real/report.zeb"));
        SetText(pres_FirstScene(p)->title, "Through the link");
        g_backup = backup;
        ASSERT_EQ(ft_SavePresentation(p), 1);
        struct stat st{};
        ASSERT_EQ(::lstat(Path("link.zeb").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(Read(Path("real/report.zeb")), BytesOf(p));
        if (backup) {
            EXPECT_EQ(Read(Path("real/report.bak")), first);
        }
        EXPECT_TRUE(g_told.empty());
        pres_Destroy(p);
        ::unlink(Path("real/report.zeb").c_str());
        ::unlink(Path("real/report.bak").c_str());
    }
}

// Only a scene that cannot be encoded is offered for dropping; after a
// failed save the writer forgets that scene.
TEST_F(SaveFailures, BadSceneQuestionAndWriterRecord) {
    PresImageHooks ih{};
    ih.image_size = [](const GlxImage*, int* w, int* h) { *w = *h = 2; };
    ih.image_qxdr = BadImageCoder;
    pres_SetImageHooks(&ih);
    Presentation* a = At("a.zeb");
    pres_SceneByNumber(a, 2)->thumbnail = reinterpret_cast<GlxImage*>(&g_bad_image);
    // Refused: the scene stays, the question was the telling.
    g_answer = 2;
    EXPECT_EQ(ft_SavePresentation(a), 0);
    EXPECT_EQ(Tags(), std::vector<std::string>{"AF1011"});
    EXPECT_EQ(a->scenes->count, 3);
    EXPECT_EQ(pres_WritingPresentation(), nullptr);
    // Another presentation refused before any scene is written: told why,
    // and no scene of the first one is dropped.
    Presentation* b = At("b.zeb");
    static char fake_drawing[64];
    pres_FirstScene(b)->drawing = reinterpret_cast<Vrect*>(fake_drawing);
    g_told.clear();
    g_answer = 1;
    EXPECT_EQ(ft_SavePresentation(b), 0);
    EXPECT_EQ(Tags(), std::vector<std::string>{"SAVE1004"});
    EXPECT_NE(g_told[0].text.find("drawing"), std::string::npos);
    EXPECT_EQ(a->scenes->count, 3);
    pres_FirstScene(b)->drawing = nullptr;
    pres_Destroy(b);
    // Yes drops the bad scene and the save goes through without it.
    g_told.clear();
    Scene* bad = pres_SceneByNumber(a, 2);
    EXPECT_EQ(ft_SavePresentation(a), 1);
    EXPECT_EQ(Tags(), std::vector<std::string>{"AF1011"});
    EXPECT_EQ(a->scenes->count, 2);
    EXPECT_FALSE(pres_SceneIsHeld(bad, a));
    pres_Destroy(a);
}

// The scene dropped on the user's Yes was the current one, and a new
// scene made with undo: the scene before it becomes current (as when the
// scene is deleted), and Undo and Redo afterwards bring it back and take
// it out again instead of reaching a freed scene.
TEST_F(SaveFailures, TheDroppedSceneLeavesNoCurrentOrUndoneSceneBehind) {
    PresImageHooks ih{};
    ih.image_size = [](const GlxImage*, int* w, int* h) { *w = *h = 2; };
    ih.image_qxdr = BadImageCoder;
    pres_SetImageHooks(&ih);
    Presentation* a = At("a.zeb");
    Scene* bad = pres_SceneNew(nullptr, 0);
    ASSERT_EQ(pres_InsertScene(bad, a, 3, 1), 0);
    undo_close_group(a->journal, nullptr);
    bad->thumbnail = reinterpret_cast<GlxImage*>(&g_bad_image);
    pres_SetCurrentScene(a, bad);
    Scene* before = pres_SceneByNumber(a, 2);
    g_answer = 1;
    EXPECT_EQ(ft_SavePresentation(a), 1);
    EXPECT_EQ(Tags(), std::vector<std::string>{"AF1011"});
    EXPECT_EQ(a->scenes->count, 3);
    EXPECT_FALSE(pres_SceneIsHeld(bad, a));
    EXPECT_EQ(pres_CurrentScene(a), before);
    // Undo brings the dropped scene back; Undo again takes back its
    // making; Redo twice makes and drops it again.
    ASSERT_EQ(undo_undo(a->journal), 0);
    EXPECT_TRUE(pres_SceneIsHeld(bad, a));
    EXPECT_EQ(bad->number, 3);
    ASSERT_EQ(undo_undo(a->journal), 0);
    EXPECT_FALSE(pres_SceneIsHeld(bad, a));
    ASSERT_EQ(undo_redo(a->journal), 0);
    ASSERT_EQ(undo_redo(a->journal), 0);
    EXPECT_FALSE(pres_SceneIsHeld(bad, a));
    EXPECT_EQ(a->scenes->count, 3);
    bad->thumbnail = nullptr;
    pres_Destroy(a);
}

// In a child that is about to be killed: tells the parent, once, that a
// save is creating its file; no step fails.
int g_ready_fd = -1;
int SayWhenCreating(int step) {
    if (step == FT_STEP_CREATE && g_ready_fd >= 0) {
        char go = 1;
        if (::write(g_ready_fd, &go, 1) != 1) ::_exit(1);
        ::close(g_ready_fd);
        g_ready_fd = -1;
    }
    return 0;
}

// Saves killed at random moments in a child process: the document's name
// holds the old or the new file, and the next save removes the temporary
// files of the dead children.
TEST_F(SaveFailures, KilledSavesLeaveTheOldOrTheNewFile) {
    ft_SetSaveFaultHook(nullptr);
    std::mt19937 rng(2024);
    for (int backup : {0, 1}) {
        SCOPED_TRACE(backup);
        std::string cmd = "rm -f '" + dir + "'/* '" + dir + "'/.kv*";
        (void)std::system(cmd.c_str());
        Presentation* p = At("report.zeb");
        for (int i = 0; i < 12; i++) {
            Scene* s = pres_SceneNew(nullptr, 0);
            SetText(s->title, "Scene of a larger document");
            pres_InsertScene(s, p, 1, 0);
        }
        g_backup = 0;
        ASSERT_EQ(ft_SavePresentation(p), 1);
        std::vector<unsigned char> old = Read(Path("report.zeb"));
        SetText(pres_FirstScene(p)->title, "The new version");
        std::vector<unsigned char> fresh = BytesOf(p);
        g_backup = backup;
        int mid_write = 0;
        for (int round = 0; round < 100; round++) {
            std::fflush(nullptr);
            // The child says when its first save creates its file, so that
            // the kill lands in the writing, or in the saves after it,
            // however long a forked child takes to get there (the work
            // before the file is made can take longer than the whole window).
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(ready[0]);
                g_ready_fd = ready[1];
                ft_SetSaveFaultHook(SayWhenCreating);
                for (;;) ft_SavePresentation(p);
            }
            ::close(ready[1]);
            char go = 0;
            ASSERT_EQ(::read(ready[0], &go, 1), 1);
            ::close(ready[0]);
            ::usleep(useconds_t(rng() % 15000));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            std::vector<unsigned char> now = Read(Path("report.zeb"));
            ASSERT_TRUE(now == old || now == fresh) << "round " << round << ": " << now.size() << " bytes";
            for (const std::string& n : Files()) mid_write += n.rfind(".kvsave-", 0) == 0;
        }
        // Some kills came in the middle of a write (each child's first save
        // removed what the one before left); the next save here removes
        // what the last dead child left behind.
        EXPECT_GT(mid_write, 0);
        g_told.clear();
        ASSERT_EQ(ft_SavePresentation(p), 1);
        EXPECT_TRUE(g_told.empty());
        EXPECT_EQ(Read(Path("report.zeb")), fresh);
        std::vector<std::string> expect{"report.zeb"};
        if (backup) expect.insert(expect.begin(), "report.bak");
        EXPECT_EQ(Files(), expect);
        pres_Destroy(p);
    }
}

}  // namespace
