// The program's own end, in real processes: a segmentation fault taken
// while a changed presentation is open asks EXIT1002 on a private X
// server, and the user's answers save the presentation through the
// save-as dialog under a new name; a request to end (SIGTERM, SIGHUP,
// SIGINT) after the user added a word in the speller's dialog keeps the
// word in the user dictionary and leaves no work file of the speller.
#include <gtest/gtest.h>
#include "common/kv_test.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "xserver.h"
#include "document/ft_filedlg.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "kit/glx.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_ui.h"
#include "raster/raster.h"
#include "resource/res.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "views/tool_speller.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void Report(const char* file_env, const std::string& line) {
    const char* f = std::getenv(file_env);
    if (f) std::ofstream(f, std::ios::app) << line << "\n";
}

GlxDialog* CurrentWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

bool Menu(const char* tag) {
    GlxDialog* w = CurrentWindow();
    return w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag(tag));
}

// Runs `step` every 50 ms until it answers true (a generous limit: a hang
// ends the child by its alarm).
void Until(bool (*step)()) {
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 50 * 1000000L, true, [](GlxTimer* timer, void* data) {
        if (reinterpret_cast<bool (*)()>(data)()) glx_TimerStop(timer);
    }, reinterpret_cast<void*>(step));
    glx_TimerStart(t);
}

// Runs f from the loop, outside the timer that decided it (a dialog it
// opens runs a loop of its own in which the user's timer goes on).
void Soon(void (*f)()) {
    GlxEvent* e = glx_EventCreate();
    glx_EventSetHandler(e, [](GlxEvent* ev) {
        reinterpret_cast<void (*)()>(glx_EventGetData(ev))();
        return 1;
    });
    glx_EventSetData(e, reinterpret_cast<void*>(f));
    glx_EventPost(e);
}

// The program ends from inside its loop on these roads (exit_run), with
// its windows and documents still made: the leak check at exit is left
// out for the child (what is checked is what it saved).
void NoLeakCheckInChildren() {
    const char* a = std::getenv("ASAN_OPTIONS");
    std::string opts = std::string(a ? a : "") + (a && *a ? ":" : "") + "detect_leaks=0";
    setenv("ASAN_OPTIONS", opts.c_str(), 1);
}

void StartProgram() {
    alarm(240);
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    static AppOptions opts;
    app_Start(2, argv.data(), &opts);
}

// ---- a fault with a changed presentation ----

int SeeMessage(const char* tag, const GlxChar* text, int kind, int) {
    Report("KV_FATAL_REPORT", std::string(kind ? "asked " : "told ") + (tag ? tag : "") + ": " +
                                  (text ? glx_StringToStd(text) : ""));
    return 0;   // shown: the user's timer answers it
}

// The user at the screen: yes to every question, and a new name in the
// save-as dialog.
int g_presses = 0;
bool g_typed = false;
void AnswerAsTheUser() {
    Until([] {
        if (GlxNotice* n = msg_OpenNotice()) {
            if (glx_WindowIsOpen(&n->dialog.window)) {
                Report("KV_FATAL_REPORT", "pressed yes");
                g_presses++;
                glx_NoticePress(n, GLX_NOTICE_YES);
                return false;
            }
        }
        // The save-as dialog comes after the question and the close's.
        GlxDialog* d = g_presses >= 2 && !g_typed ? ft_SaveAsDialog() : nullptr;
        if (d && glx_WindowIsOpen(&d->window)) {
            Report("KV_FATAL_REPORT", "save-as dialog");
            g_typed = true;
            Soon([] {
                GlxDialog* dlg = ft_SaveAsDialog();
                glx_TextItemSetTextNative(glx_DialogFindItemNamed(dlg, "DIR_FILE_FILTER"),
                                          std::getenv("KV_FATAL_SAVE_AS"));
                glx_ItemClick(glx_DialogFindItemNamed(dlg, "FILE_ACTION"));
            });
        }
        return false;
    });
}

TEST(FatalProgram, ChildFault) {
    if (!std::getenv("KV_FATAL_PROGRAM_CHILD")) GTEST_SKIP() << "run by AFaultAsksAndTheWorkIsSavedUnderANewName";
    StartProgram();
    msg_SetObserver(SeeMessage);
    AnswerAsTheUser();
    // Presentation > New Scene changes the presentation; then the program
    // takes a segmentation fault of its own: a store to a page it may not
    // write.
    Until([] {
        if (!CurrentWindow() || !pres_Current()) return false;
        if (!Menu("C_ADDSLIDE")) return false;
        Until([] {
            if (!pres_Current() || !pres_Current()->modified) return false;
            Report("KV_FATAL_REPORT", "changed: " + std::to_string(pres_SceneCount(pres_Current())) + " scenes");
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
            Report("KV_FATAL_REPORT", "the store did not fault");
            _exit(70);
        });
        return true;
    });
    app_RunLoop();
    _exit(71);
}

// The scenes of a presentation file, read in a child of its own (the kit
// starts once a process); -1 when it does not read.
int ScenesIn(const std::string& file) {
    pid_t pid = fork();
    if (pid == 0) {
        glx_UiStart();
        res_InstallKitProvider();
        res_SetKitResourceDir(KV_BUILD_DIR_TEXT "/locale/C");
        raster_Init();
        qve_system_init();
        FILE* f = std::fopen(file.c_str(), "rb");
        Presentation* p = f ? pres_ReadFile(f, nullptr) : nullptr;
        _exit(p ? pres_SceneCount(p) : 255);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) != 255 ? WEXITSTATUS(st) : -1;
}

TEST(FatalProgram, AFaultAsksAndTheWorkIsSavedUnderANewName) {
    xtest::Xserver x;
    if (!x.Start(90, 50, 250)) GTEST_SKIP() << "Xvfb could not be started";
    std::string dir = kvt::ScratchDir("fatal-program");
    std::string report = dir + "/report.txt", saved = dir + "/rescued.zeb", err = dir + "/stderr.txt";
    unlink(report.c_str());
    unlink(saved.c_str());
    setenv("KV_FATAL_REPORT", report.c_str(), 1);
    setenv("KV_FATAL_SAVE_AS", saved.c_str(), 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asan_was = asan ? asan : "";
    NoLeakCheckInChildren();
    // The child's standard error (the handler's text, a sanitizer's report).
    int keep = dup(2);
    FILE* e = std::freopen(err.c_str(), "w", stderr);
    ASSERT_NE(e, nullptr);
    int st = xtest::RunChild(x, "KV_FATAL_PROGRAM_CHILD", "FatalProgram.ChildFault", false);
    std::fflush(stderr);
    dup2(keep, 2);
    close(keep);
    x.Stop();
    unsetenv("KV_FATAL_REPORT");
    unsetenv("KV_FATAL_SAVE_AS");
    setenv("ASAN_OPTIONS", asan_was.c_str(), 1);
    std::string log = ReadAll(report), errors = ReadAll(err);
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0) << "\n" << log << errors;
    EXPECT_EQ(WEXITSTATUS(st), 255) << log << errors;
    EXPECT_NE(errors.find("Internal error: 11 (Memory corruption)"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("ERROR: AddressSanitizer"), std::string::npos) << errors;
    // The question, with the message before its text; the close's own
    // question for the changed presentation; the save-as dialog.
    size_t asked = log.find("asked EXIT1002: Internal error: 11 (Memory corruption)");
    ASSERT_NE(asked, std::string::npos) << log;
    size_t close = log.find("asked EXIT1000", asked);
    EXPECT_NE(close, std::string::npos) << log;
    EXPECT_NE(log.find("save-as dialog", asked), std::string::npos) << log;
    // What the user changed is in the file: the untitled presentation's
    // scene and the new one.
    size_t changed = log.find("changed: ");
    ASSERT_NE(changed, std::string::npos) << log;
    int scenes = std::atoi(log.c_str() + changed + 9);
    EXPECT_EQ(ScenesIn(saved), scenes) << log;
}

// ---- a request to end after a word was added ----

int SayYes(const char*, const GlxChar*, int, int) { return 1; }

TEST(FatalProgram, ChildAddsAWord) {
    if (!std::getenv("KV_WORD_PROGRAM_CHILD")) GTEST_SKIP() << "run by ARequestToEndKeepsTheUsersWords";
    StartProgram();
    msg_SetObserver(SayYes);
    // Edit > Check Spelling..., the word typed into its field, Add.
    Until([] {
        if (!CurrentWindow() || !Menu("C_SPELLCHECK")) return false;
        Until([] {
            GlxDialog* d = tool_SpellDialog();
            if (!d || !glx_WindowIsOpen(&d->window)) return false;
            glx_TextItemSetTextNative(glx_DialogFindItemNamed(d, "SC_FINDTEXT"), "Zorbifax");
            glx_ItemClick(glx_DialogFindItemNamed(d, "SC_ADD"));
            Report("KV_WORD_REPORT", "added");
            return true;
        });
        return true;
    });
    app_RunLoop();
    _exit(71);
}

TEST(FatalProgram, ARequestToEndKeepsTheUsersWords) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        std::string dir = kvt::ScratchDir("word-program-" + std::to_string(sig));
        std::string config = dir + "/config", report = dir + "/report.txt";
        (void)std::system(("rm -rf '" + config + "' && mkdir -p '" + config + "'").c_str());
        unlink(report.c_str());
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        pid_t pid = fork();
        if (pid == 0) {
            setenv("KV_WORD_PROGRAM_CHILD", "1", 1);
            setenv("KV_WORD_REPORT", report.c_str(), 1);
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            NoLeakCheckInChildren();
            execl(self, self, "--gtest_filter=FatalProgram.ChildAddsAWord", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The word is in; then the request comes from outside.
        bool added = false;
        for (int i = 0; i < 1200 && !added; i++) {
            added = ReadAll(report).find("added") != std::string::npos;
            if (!added) usleep(50 * 1000);
        }
        EXPECT_TRUE(added);
        kill(pid, sig);
        int st = 0;
        waitpid(pid, &st, 0);
        ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
        EXPECT_EQ(WEXITSTATUS(st), 128 + sig);
        std::string folder = config + "/kavalerion";
        EXPECT_NE(ReadAll(folder + "/quorin_dict").find("Zorbifax"), std::string::npos);
        // Only the dictionary stays: no work file of the speller.
        EXPECT_EQ(std::system(("test \"$(ls -A '" + folder + "')\" = quorin_dict").c_str()), 0)
            << ReadAll(report);
    }
}

}  // namespace
