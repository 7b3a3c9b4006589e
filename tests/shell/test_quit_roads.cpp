// Leaving the real program, and the files and messages that stood in the
// way, in a child process started as `kavaleer` starts: the frame's close
// box closes the presentations in turn and a cancel keeps the rest; an Exit asked for while
// a message waits leaves nothing half closed and ends the program once the
// message is answered; one import's question never takes the window of
// another's notice; an untitled presentation's autosave file stays out of
// the start-up directory; a pipe or a device is refused at once instead of
// holding the program; a request to end (SIGTERM, SIGHUP, SIGINT) keeps
// the changes of every modified presentation in its autosave file and
// ends with 128 + the signal.  Each step waits for the state it needs; a
// hang ends the child by alarm and fails the case.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/ll2.h"
#include "document/ft_filedlg.h"
#include "document/ft_open.h"
#include "document/ft_save.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "psinterp/ps_core.h"
#include "psinterp/psi_import.h"
#include "shell/app_close.h"
#include "shell/app_main.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "shell_test_util.h"
#include "common/kv_wait.h"

namespace {

int RunProgram(void (*arm)()) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(kvt::ScaledSeconds(120));
        char* argv[] = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
        AppOptions opts;
        app_Start(2, argv, &opts);
        arm();
        app_RunLoop();
        app_Shutdown(&opts);
        _exit(77);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFSIGNALED(st)) return -1000 - WTERMSIG(st);
    return WEXITSTATUS(st);
}

GlxDialog* CurrentWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

bool WindowOpen() {
    GlxDialog* w = CurrentWindow();
    return w && glx_WindowIsOpen(&w->window);
}

void WhenOpen(std::function<void()> then) { kvt::When("the presentation window is open", WindowOpen, std::move(then)); }

void ClickInMenu(const char* command) {
    GlxDialog* w = CurrentWindow();
    if (!w) _exit(81);
    if (!glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag(command))) _exit(82);
}

void CtrlKey(int key) {
    GlxDialog* w = CurrentWindow();
    if (!w) _exit(83);
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
    glx_ItemSetFocus(area);
    GlxRect r;
    glx_ItemGetWindowRect(area, &r);
    GlxInputEvent e{};
    e.type = GLX_INPUT_KEY_DOWN;
    e.key = key;
    e.modifiers = GLX_MOD_CONTROL;
    e.x = r.x + 10;
    e.y = r.y + 10;
    glx_WindowSimulateInput(&w->window, &e);
}

// Types a path into the open dialog (shown by the last command) and
// presses its action button.
void ChooseInOpenDialog(const std::string& path) {
    GlxDialog* d = ft_OpenDialog();
    if (!d || !glx_WindowIsOpen(&d->window)) _exit(84);
    shelltest::TypeAndGo(d, path);
}

std::string g_tags;
std::vector<int> g_answers;
int Scripted(const char* tag, const GlxChar*, int, int) {
    g_tags += std::string(tag) + " ";
    if (g_answers.empty()) return 1;
    int a = g_answers.front();
    g_answers.erase(g_answers.begin());
    return a;
}

std::string g_dir;

class QuitRoads : public ::testing::Test {
protected:
    void SetUp() override {
        char t[] = "/tmp/kvquitXXXXXX";
        ASSERT_TRUE(::mkdtemp(t));
        g_dir = t;
        unsetenv("ZEB_NO_MDI_LAF");
    }
    void TearDown() override { (void)std::system(("rm -rf '" + g_dir + "'").c_str()); }
};

// The frame's close box closes each presentation's windows in turn, as
// their own close boxes would (a modified one asks whether to save it),
// then asks whether to quit.  A cancel keeps the frame and the windows not
// yet closed (the first presentation's are already gone); "keep working"
// keeps the frame, empty; the next close box answered "quit" ends the
// program.
TEST_F(QuitRoads, FrameCloseBoxClosesEachPresentationInTurnThenAsksToQuit) {
    struct Case {
        int two;                  // a second, modified presentation is opened (File > New)
        int modified;             // the first is modified
        std::vector<int> answers; // the first close box's answers, then the second's
        const char* asked;        // the questions of the first close box
        int left;                 // presentations open after it
    } const cases[] = {
        {1, 0, {3, 2, 1}, "CLOSE1002 ", 1},
        {0, 1, {2, 2, 1}, "CLOSE1002 EXIT1001 ", 0},
        {0, 0, {2, 1}, "EXIT1001 ", 0},
    };
    static const Case* c;
    static Presentation* first;
    for (const Case& k : cases) {
        c = &k;
        SCOPED_TRACE(k.asked);
        int rc = RunProgram([] {
            msg_SetObserver(Scripted);
            g_tags.clear();
            g_answers = c->answers;
            kvt::Steps({{"the presentation window is open", WindowOpen,
                         [] {
                             first = pres_Current();
                             if (!first) _exit(60);
                             first->modified = first->changed = c->modified;
                             if (c->two) ClickInMenu("C_MB_FIL_NEW");
                         }},
                        {"the second presentation's window is open",
                         [] { return !c->two || (pres_Current() != first && WindowOpen()); },
                         [] {
                             if (c->two) pres_Current()->modified = pres_Current()->changed = 1;
                             glx_WindowRequestClose(app_MdiFrame());
                         }},
                        {"the close box's questions", [] { return g_tags.size() >= std::strlen(c->asked); }, [] {
                if (g_tags != c->asked) {
                    std::fprintf(stderr, "asked: %s\n", g_tags.c_str());
                    _exit(61);
                }
                if (pres_OpenList()->count != c->left) _exit(62);
                if (c->two) {
                    // The first closed; the cancelled second keeps its
                    // window and its changes.
                    Presentation* p = pres_Current();
                    GlxDialog* w = CurrentWindow();
                    if (!p || p == first || !p->modified) _exit(63);
                    if (!w || !glx_WindowIsOpen(&w->window)) _exit(64);
                }
                if (!glx_WindowIsOpen(app_MdiFrame())) _exit(65);
                glx_WindowRequestClose(app_MdiFrame());
                        }}});
        });
        EXPECT_EQ(rc, 0);
    }
}

GlxNotice* g_first = nullptr;
std::string g_eps, g_junk;

bool Shows(GlxNotice* n, const char* part) {
    return n && glx_WindowIsOpen(&n->dialog.window) && glx_StringToStd(n->text).find(part) != std::string::npos;
}

// Runs a step once the open message shows a text.
void WhenShown(const char* part, std::function<void()> step) {
    kvt::When(std::string("the open message shows \"") + part + "\"", [part] { return Shows(msg_OpenNotice(), part); },
              std::move(step));
}


// An EPS file that loops is refused and its notice waits; meanwhile a
// second import asks whether to place a link and is cancelled; the first
// notice is still there to be answered.  Ctrl+Q or File > Exit while it
// waits closes nothing under it; once it is answered the program ends.
TEST_F(QuitRoads, ExitWhileAnImportNoticeWaitsEndsTheProgramAfterIt) {
    g_eps = g_dir + "/loop.eps";
    g_junk = g_dir + "/junk.bin";
    FILE* f = std::fopen(g_eps.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n{ } loop\n", f);
    std::fclose(f);
    f = std::fopen(g_junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Too long to be offered as text: the import asks whether to link it.
    for (int i = 0; i < 600000; i++) std::fputc(i % 7 == 0 ? 0 : 0x80 + i % 100, f);
    std::fclose(f);
    int rc = RunProgram([] {
        // The real message boxes; only a question about unsaved changes is
        // answered here ("no"), should one come.
        msg_SetObserver([](const char* tag, const GlxChar*, int, int) { return std::strcmp(tag, "EXIT1000") ? 0 : 2; });
        WhenOpen([] {
            if (psi_Start(nullptr) != 0) _exit(50);
            // The loop is stopped soon: by its count of operations (the
            // import sizes the time limit by the file, never below 20 s).
            ps_limits.operations = 300000;
            WhenShown("ran too long", [] {
                g_first = msg_OpenNotice();
                WhenShown("Place a link", [] {
                    glx_NoticePress(msg_OpenNotice(), 3);              // Cancel
                    // (The question is gone with its window: only the open
                    // message is asked.)
                    kvt::When("the link question has closed", [] { return !Shows(msg_OpenNotice(), "Place a link"); }, [] {
                        if (!Shows(g_first, "ran too long")) _exit(53);   // the question took its window
                        // Ctrl+Q, then Exit from the menu: nothing closes
                        // under the notice; the Exit waits for it.
                        int before = pres_OpenList()->count;
                        CtrlKey('q');
                        glx_EventProcessPending();
                        if (pres_OpenList()->count != before || !CurrentWindow()) _exit(54);
                        ClickInMenu("C_MB_FIL_EXIT");
                        glx_EventProcessPending();
                        if (pres_OpenList()->count != before || !CurrentWindow()) _exit(55);
                        if (!app_ExitPending()) _exit(56);
                        if (!Shows(g_first, "ran too long")) _exit(57);
                        glx_NoticePress(g_first, 1);
                    });
                });
                ClickInMenu("C_MB_FIL_IMPT");
                ChooseInOpenDialog(g_junk);
            });
            ClickInMenu("C_MB_FIL_IMPT");
            ChooseInOpenDialog(g_eps);
        });
    });
    EXPECT_EQ(rc, 0);
}

std::string g_start, g_data;

// An untitled presentation that changed is autosaved into the preferred
// document folder, or the user's data folder when none is set; never into
// the directory the program was started from.
TEST_F(QuitRoads, UntitledAutosaveStaysOutOfTheStartupDirectory) {
    struct Case {
        const char* name;
        bool document_folder;
    } const cases[] = {{"data folder", false}, {"document folder", true}};
    static std::string expect;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string root = g_dir + "/" + (c.document_folder ? "b" : "a");
        g_start = root + "/start";
        g_data = root + "/data";
        std::string home = root + "/home", docs = root + "/docs";
        ASSERT_EQ(std::system(("mkdir -p '" + g_start + "' '" + home + "' '" + docs + "'").c_str()), 0);
        FILE* f = std::fopen((home + "/kavaleer.ini").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "autosave   true\nautosaveperiod   1\n");
        if (c.document_folder) std::fprintf(f, "path   %s\n", docs.c_str());
        std::fclose(f);
        expect = (c.document_folder ? docs : g_data + "/kavalerion") + "/UnTitled.sav";
        const char* was_home = std::getenv("HOME");
        std::string old_home = was_home ? was_home : "";
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", g_data.c_str(), 1);
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        ASSERT_EQ(chdir(g_start.c_str()), 0);
        int rc = RunProgram([] {
            msg_SetObserver([](const char*, const GlxChar*, int, int) { return 2; });
            kvt::Steps({{"the presentation window is open", WindowOpen,
                         [] {
                             Presentation* p = pres_Current();
                             if (!p) _exit(60);
                             p->modified = p->changed = 1;
                         }},
                        {"an autosave file (" + expect + " or one in the start-up directory)",
                         [] {
                             return access(expect.c_str(), F_OK) == 0 ||
                                    access((g_start + "/UnTitled.sav").c_str(), F_OK) == 0;
                         },
                         [] {
                             if (access((g_start + "/UnTitled.sav").c_str(), F_OK) == 0) _exit(61);
                             if (access(expect.c_str(), F_OK) != 0) _exit(62);
                             ClickInMenu("C_MB_FIL_EXIT");
                         }}});
        });
        ASSERT_EQ(chdir(here), 0);
        if (old_home.empty()) unsetenv("HOME");
        else setenv("HOME", old_home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(rc, 0);
        struct stat st{};
        if (!c.document_folder) {
            ASSERT_EQ(stat((g_data + "/kavalerion").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
}

std::string g_fifo;

// A pipe or a device chosen in the open or import dialog is refused at
// once with a notice that says what it is; nothing is added.
TEST_F(QuitRoads, PipesAndDevicesAreRefusedWithoutWaiting) {
    g_fifo = g_dir + "/pipe";
    ASSERT_EQ(mkfifo(g_fifo.c_str(), 0600), 0);
    int rc = RunProgram([] {
        msg_SetObserver(Scripted);
        WhenOpen([] {
            struct Step {
                const char* command;
                const char* path;
            } const steps[] = {
                {"C_MB_FIL_IMPT", g_fifo.c_str()},
                {"C_MB_FIL_IMPT", "/dev/zero"},
                {"C_MB_FIL_OPEN", g_fifo.c_str()},
                {"C_MB_FIL_OPEN", "/dev/null"},
            };
            int code = 70;
            for (const Step& s : steps) {
                g_tags.clear();
                ClickInMenu(s.command);
                ChooseInOpenDialog(s.path);
                glx_EventProcessPending();
                if (g_tags.find("FT1014") == std::string::npos) {
                    std::fprintf(stderr, "%s %s: %s\n", s.command, s.path, g_tags.c_str());
                    _exit(code);
                }
                if (pres_Current()->modified || pres_OpenList()->count != 1) _exit(code + 1);
                code += 2;
            }
            ClickInMenu("C_MB_FIL_EXIT");
        });
    });
    EXPECT_EQ(rc, 0);
}

std::string g_doc;
int g_ready = -1;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return in ? s.str() : std::string("<missing>");
}

// The program started on the document; once `arm` has written a byte to
// g_ready the test sends the child `sig`.
int RunAndSignal(void (*arm)(), int sig) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        g_ready = fds[1];
        alarm(kvt::ScaledSeconds(120));
        char* argv[] = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), g_doc.data(), nullptr};
        AppOptions opts;
        app_Start(3, argv, &opts);
        arm();
        app_RunLoop();
        _exit(77);                                  // the loop ended without the signal
    }
    close(fds[1]);
    char c = 0;
    if (read(fds[0], &c, 1) == 1) kill(pid, sig);
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFSIGNALED(st)) return -1000 - WTERMSIG(st);
    return WEXITSTATUS(st);
}

// A child that only starts the program and runs `check` (its status is the
// child's).
int RunCheck(int (*check)()) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(kvt::ScaledSeconds(120));
        char* argv[] = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
        AppOptions opts;
        app_Start(2, argv, &opts);
        _exit(check());
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFSIGNALED(st) ? -1000 - WTERMSIG(st) : WEXITSTATUS(st);
}

int ScenesIn(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    Presentation* p = ft_LoadPresentation(f, nullptr);
    std::fclose(f);
    if (!p) return -2;
    int n = pres_SceneCount(p);
    pres_Destroy(p);
    return n;
}

// SIGTERM and SIGHUP (logout, a closed terminal) while a document has
// unsaved changes: no message, the changes are in the document's autosave
// file (which reads back as the changed presentation), the document itself
// is as it was, and the status is 128 + the signal.  An unchanged
// presentation leaves no autosave file behind.
TEST_F(QuitRoads, RequestToEndKeepsTheChangesInTheAutosaveFile) {
    struct Case {
        int sig;
        int modified;
    } const cases[] = {{SIGTERM, 1}, {SIGHUP, 1}, {SIGINT, 0}};
    static const Case* c;
    std::string config = g_dir + "/config", data = g_dir + "/data";
    ASSERT_EQ(std::system(("mkdir -p '" + config + "' '" + data + "'").c_str()), 0);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    g_doc = g_dir + "/talk.zeb";
    ASSERT_EQ(RunCheck([] {
        GlxChar* path = glx_StringFromNative(g_doc.c_str());
        int ok = ft_SaveToPath(pres_Current(), path);
        glx_StringFree(path);
        return ok ? 0 : 1;
    }), 0);
    const std::string original = Slurp(g_doc), sav = g_doc + ".sav";
    for (const Case& k : cases) {
        c = &k;
        SCOPED_TRACE(strsignal(k.sig));
        std::remove(sav.c_str());
        int rc = RunAndSignal([] {
            msg_SetObserver([](const char* tag, const GlxChar*, int, int) {
                std::fprintf(stderr, "message shown: %s\n", tag);
                _exit(90);
                return 0;
            });
            WhenOpen([] {
                Presentation* p = pres_Current();
                if (!p || pres_OpenList()->count != 1) _exit(60);
                if (c->modified) {
                    if (pres_InsertScene(pres_SceneNew(p, 0), p, pres_SceneCount(p) + 1, 0) != 0) _exit(61);
                    p->modified = p->changed = 1;
                }
                if (write(g_ready, "r", 1) != 1) _exit(62);
            });
        }, k.sig);
        EXPECT_EQ(rc, 128 + k.sig);
        EXPECT_EQ(Slurp(g_doc), original) << "the document itself was written";
        EXPECT_EQ(access((data + "/kavalerion/UnTitled.sav").c_str(), F_OK), -1);
        if (!k.modified) {
            EXPECT_EQ(access(sav.c_str(), F_OK), -1) << "an unchanged presentation left an autosave file";
            continue;
        }
        ASSERT_EQ(access(sav.c_str(), F_OK), 0) << "no autosave file";
        EXPECT_EQ(RunCheck([] {
            int doc = ScenesIn(g_doc), saved = ScenesIn(g_doc + ".sav");
            if (doc < 1 || saved != doc + 1) {
                std::fprintf(stderr, "scenes: document %d, autosave %d\n", doc, saved);
                return 1;
            }
            return 0;
        }), 0);
    }
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
