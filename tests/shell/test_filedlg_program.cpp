// The file dialogs in the program on a real X server (Xvfb, a window
// manager, the multi-window frame as users get it, the X server's own
// pointer and keyboard driven by xdotool): New Folder pressed in File >
// Save As, which runs modally, opens its name dialog over Save As, where
// the user types the name and presses Return; the folder is made and the
// dialog's list goes into it.  Each step waits for the state it needs.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "xserver.h"
#include "document/ft_dirbrowse.h"
#include "document/ft_filedlg.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "shell_test_util.h"

namespace {

using xtest::RunChild;
using xtest::Xserver;

GlxDialog* CurrentWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

bool Shown(GlxDialog* d) { return d && glx_WindowIsOpen(&d->window) && glx_WindowIsShown(&d->window); }

GlxDialog* NewFolder() { return ft_DirListNewDirDialog() ? &ft_DirListNewDirDialog()->dialog : nullptr; }

void Xdo(const std::string& args) {
    if (std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) != 0) _exit(70);
}

// A click with the X server's pointer in the middle of a dialog's item.
void ClickItem(GlxDialog* d, const char* tag) {
    GlxDialogItem* item = glx_DialogFindItemNamed(d, tag);
    if (!item) _exit(71);
    GlxRect r, s;
    glx_ItemGetWindowRect(item, &r);
    glx_WindowRectToScreen(&d->window, &r, &s);
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    Xdo("mousemove --sync " + std::to_string(s.x + s.w / 2) + " " + std::to_string(sh - (s.y + s.h) + s.h / 2));
    Xdo("click 1");
}

std::string Home() { return std::getenv("HOME"); }

bool IsDirectory(const std::string& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int AnswerNo(const char*, const GlxChar*, int kind, int) { return kind == 1 ? NOTICE_NO : 1; }

}  // namespace

TEST(FileDialogProgram, ChildRun) {
    if (!std::getenv("KV_FILEDLG_X11_ON")) GTEST_SKIP() << "run by NewFolderInSaveAsTakesTheTypedName";
    alarm(kvt::ScaledSeconds(120));
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerNo);
    kvt::Steps({
        {"the presentation's window has the keyboard",
         [] {
             GlxDialog* w = CurrentWindow();
             return Shown(w) && glx_WindowHasKeyboard(&w->window);
         },
         [] {
             if (!glx_MenuClickEntry(glx_DialogGetMenuBar(CurrentWindow()), glx_InternTag("C_MB_FIL_SVAS"))) _exit(60);
         }},
        {"Save As is shown and takes the input", [] { return Shown(ft_SaveAsDialog()); },
         [] {
             GlxDialog* d = ft_SaveAsDialog();
             shelltest::TypeAndGo(d, Home());
             ClickItem(d, "DIR_NEW_DIR");
         }},
        {"New Folder is shown over Save As and has the keyboard",
         [] { return Shown(NewFolder()) && glx_WindowHasKeyboard(&NewFolder()->window); },
         [] {
             ClickItem(NewFolder(), "NEW_DIR_NAME");
             Xdo("type --delay 40 'from keys'");
             Xdo("key Return");
         }},
        {"the folder is made and Save As lists it",
         [] {
             DirList* dl = ft_SaveAsDialogBrowser(0);
             return IsDirectory(Home() + "/from keys") && !glx_WindowIsOpen(&NewFolder()->window) && dl &&
                    glx_StringToStd(ft_DirListPath(dl)) == Home() + "/from keys";
         },
         [] {
             std::fflush(nullptr);
             _exit(0);
         }},
    });
    app_RunLoop();
    app_Shutdown(&opts);
    _exit(90);
}

TEST(FileDialogProgram, NewFolderInSaveAsTakesTheTypedName) {
    if (access("/usr/bin/openbox", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "openbox or xdotool is not installed";
    Xserver x;
    if (!x.Start(90, 50, 250)) GTEST_SKIP() << "Xvfb could not be started";
    pid_t wm = fork();
    if (wm == 0) {
        setenv("DISPLAY", (":" + std::to_string(x.display)).c_str(), 1);
        if (!std::freopen("/dev/null", "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(127);
        execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = RunChild(x, "KV_FILEDLG_X11_ON", "FileDialogProgram.ChildRun", true);
    if (wm > 0) {
        kill(wm, SIGTERM);
        waitpid(wm, nullptr, 0);
    }
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}
