// Typing while the window changes size, in the program on a real X server
// with a window manager, as a user does it, in the editor and in the
// outliner (View > Outliner): a click into the title (the placeholder, or
// the scene's line), then a typist (xdotool, through the X server's
// keyboard) types a line while the main window is resized again and
// again, and the presentation is saved with File > Save.  Every key typed
// reaches the title, in order, and the saved file holds it.  The pointer
// rests where the larger window has its drawing area and the smaller one
// has none: a key goes to the area being typed into wherever the pointer
// is; the outliner keeps the line being edited when its area is laid out
// to a new size; pending events flushed while the window is laid out
// again (the status line, a repaint) hold a key, never drop it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/kv_test.h"
#include "common/kv_wait.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "document/ft_filedlg.h"
#include "drawing/ob_object.h"
#include "editor/ve_text.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "shell_test_util.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"
#include "views/outline.h"
#include "views/view_host.h"
#include "xserver.h"

namespace {

// What the typist types: letters, digits and spaces, no key that a
// shortcut or the editor takes for itself.
const char kTyped[] = "The quick brown fox 0123456789 jumps over";

std::string g_dir;
bool g_outliner = false;   // the road through View > Outliner

GlxDialog* Window() {
    Presentation* p = pres_Current();
    DocWindow* w = p ? app_ViewWindow(p, app_CurrentViewKind()) : nullptr;
    GlxDialog* d = w ? app_DocDialog(w) : nullptr;
    return d && glx_WindowIsOpen(&d->window) ? d : nullptr;
}

GlxDialogItem* Area() {
    GlxDialog* w = Window();
    return w ? glx_DialogFindItemNamed(w, g_outliner ? "O_DR" : "E_DR") : nullptr;
}

bool OnItsView() {
    return app_CurrentViewKind() == (g_outliner ? VIEW_KIND_OUTLINER : VIEW_KIND_EDITOR);
}

Scene* Current() {
    Presentation* p = pres_Current();
    return p ? pres_CurrentScene(p) : nullptr;
}

DrawObject* TitleObject() {
    Scene* s = Current();
    return s && s->drawing && s->title ? pres_FindTextObject(s->drawing, s->title) : nullptr;
}

std::string Chars(TextRecord* t) {
    std::string out;
    if (!t) return out;
    const GlxChar* c = txt_GetChars(t, 0, t->length);
    for (int32_t i = 0; c && i < t->length; i++)
        if (c[i] >= 0x20 && c[i] < 0x7f) out += char(c[i]);
    return out;
}

OutlineLine* TitleLine() {
    Presentation* p = pres_Current();
    Scene* s = Current();
    return p && s ? ol_FindLine(p, s) : nullptr;
}

// A click on the middle of the title placeholder, through the drawing
// area's matrix; in the outliner, on the start of the scene's line.
void ClickTitle() {
    GlxDialog* w = Window();
    GlxDialogItem* area = Area();
    if (!w || !area) return;
    GlxRect r;
    glx_ItemGetWindowRect(area, &r);
    GlxInputEvent e{};
    if (g_outliner) {
        OutlineLine* line = TitleLine();
        if (!line || !line->view) return;
        e.x = r.x + int(line->view->frame_x) + 4;
        e.y = r.y + int(line->view->frame_y + line->view->frame_h / 2);
    } else {
        DrawObject* title = TitleObject();
        float box[4], m[6], inverse[6];
        if (!title || ob_Bounds(title, box) != 0 || view_AreaMatrix(w, m, inverse) != 0) return;
        float px = (box[0] + box[2]) / 2, py = (box[1] + box[3]) / 2;
        e.x = r.x + int(m[0] * px + m[2] * py + m[4]);
        e.y = r.y + int(m[1] * px + m[3] * py + m[5]);
    }
    // A double click, each event from a turn of the loop of its own: the
    // editor follows a press until its release in a loop of its own, as it
    // does with the user's.
    static GlxInputEvent at;
    static GlxWindow* window;
    at = e;
    window = &w->window;
    auto send = [](int type) {
        GlxInputEvent ev = at;
        ev.type = type;
        glx_WindowSimulateInput(window, &ev);
    };
    shelltest::Post([send] {
        send(GLX_INPUT_BUTTON_UP);
        shelltest::Post([send] {
            shelltest::Post([send] { send(GLX_INPUT_BUTTON_UP); });
            send(GLX_INPUT_BUTTON_DOWN);
        });
    });
    send(GLX_INPUT_BUTTON_DOWN);
    glx_ItemSetFocus(area);
}

bool TitleEdited() {
    if (g_outliner) {
        OutlineLine* line = TitleLine();
        return line && line->view && txt_ActiveView() == line->view;
    }
    Scene* s = Current();
    DrawObject* title = TitleObject();
    return title && ve_EditedTextObject(s->drawing) == title;
}

// The typist and the resizing run beside the program, as a user's hands
// would: xdotool types into the window with the keyboard while the same
// window (the presentation's) is made larger and smaller twelve times.  The pointer rests near
// the larger window's bottom right corner, beyond the smaller one.
void StartTypist() {
    std::string script =
        "W=$(xdotool getactivewindow) || exit 1; "
        "xdotool windowsize $W 1100 800; xdotool mousemove --window $W 1000 700; "
        "xdotool type --delay 150 '" + std::string(kTyped) + "' & T=$!; "
        "for i in 1 2 3 4 5 6; do "
        "xdotool windowsize $W 900 640; sleep 0.5; xdotool windowsize $W 1100 800; sleep 0.5; done; "
        "wait $T; touch '" + g_dir + "/typed'";
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) _exit(70);
}

bool Typed() {
    int st = 0;
    while (waitpid(-1, &st, WNOHANG) > 0) {}   // the typist's shell, when it ended
    return access((g_dir + "/typed").c_str(), F_OK) == 0;
}

std::string g_seen;
bool WholeLineInTitle() {
    Scene* s = Current();
    g_seen = s ? Chars(s->title) : "";
    return g_seen == kTyped;
}

void SaveAs() {
    shelltest::Post([] {
        GlxDialog* d = ft_SaveAsDialog();
        if (!d || !glx_WindowIsOpen(&d->window)) _exit(71);
        shelltest::TypeAndGo(d, g_dir + "/typed.zeb");
    });
    GlxDialog* w = Window();
    if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_FIL_SAVE"))) _exit(72);
}

bool Saved() {
    struct stat st {};
    Presentation* p = pres_Current();
    return stat((g_dir + "/typed.zeb").c_str(), &st) == 0 && st.st_size > 0 && p && !p->modified;
}

void CheckFile() {
    FILE* f = std::fopen((g_dir + "/typed.zeb").c_str(), "rb");
    if (!f) _exit(73);
    Presentation* back = pres_ReadFileAside(f, nullptr);
    std::fclose(f);
    if (!back) _exit(74);
    Scene* first = pres_FirstScene(back);
    std::string title = first ? Chars(first->title) : "";
    pres_Destroy(back);
    if (title != kTyped) {
        std::fprintf(stderr, "saved title: \"%s\"\n", title.c_str());
        _exit(75);
    }
    _exit(0);
}

int AnswerYes(const char*, const GlxChar*, int, int) { return 1; }

}  // namespace

TEST(TypingProgram, ChildRun) {
    const char* dir = std::getenv("KV_TYPING_CHILD_DIR");
    if (!std::getenv("KV_TYPING_CHILD") || !dir) GTEST_SKIP() << "run by KeysTypedWhileTheWindowIsResizedAreAllSaved";
    g_dir = dir;
    g_outliner = std::getenv("KV_TYPING_OUTLINER") != nullptr;
    alarm(kvt::ScaledSeconds(240));
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerYes);
    kvt::Steps({
        {"the presentation window", [] { return Window() != nullptr && TitleObject(); },
         [] {
             // View > Outliner, as a user chooses it.
             GlxDialog* w = Window();
             if (g_outliner && !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("VIEW_OUTLINER"))) _exit(76);
         }},
        {"the view's drawing area", [] { return OnItsView() && Area() != nullptr && (!g_outliner || TitleLine()); },
         ClickTitle},
        // (A click the window gets before it is laid out is given again.)
        {"the title is being edited", kvt::Repeating(2000, ClickTitle, TitleEdited), StartTypist},
        {"the typist is done", Typed, [] {}},
        {"every key typed is in the title, in order", WholeLineInTitle, SaveAs},
        {"the presentation is saved", Saved, CheckFile},
    });
    app_RunLoop();
    std::fprintf(stderr, "title seen: \"%s\"\n", g_seen.c_str());
    _exit(59);
}

// The roads: the title typed in the editor, and in the outliner.
struct TypingRoad {
    const char* name;
    bool outliner;
};

class TypingRoads : public ::testing::TestWithParam<TypingRoad> {};

TEST_P(TypingRoads, KeysTypedWhileTheWindowIsResizedAreAllSaved) {
    xtest::Xserver x;
    if (!x.Start(300, 100, 500)) GTEST_SKIP() << "Xvfb could not be started";
    const std::string display = ":" + std::to_string(x.display);
    std::string dir = kvt::ScratchDir("typing");
    pid_t wm = fork();
    if (wm == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        if (!std::freopen("/dev/null", "w", stderr)) _exit(127);
        execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(wm, 0);
    ASSERT_TRUE(kvt::WaitUntil("the window manager on " + display, [&] {
        return std::system(("DISPLAY=" + display + " xdotool get_desktop >/dev/null 2>&1").c_str()) == 0;
    }));
    setenv("KV_TYPING_CHILD_DIR", dir.c_str(), 1);
    if (GetParam().outliner) setenv("KV_TYPING_OUTLINER", "1", 1);
    // Each presentation window a window of the desktop's own, which the
    // window manager resizes with its drawing area in it.
    setenv("ZEB_NO_MDI_LAF", "1", 1);
    int st = xtest::RunChild(x, "KV_TYPING_CHILD", "TypingProgram.ChildRun", false);
    unsetenv("ZEB_NO_MDI_LAF");
    unsetenv("KV_TYPING_OUTLINER");
    unsetenv("KV_TYPING_CHILD_DIR");
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

INSTANTIATE_TEST_SUITE_P(TypingProgram, TypingRoads,
                         ::testing::Values(TypingRoad{"Editor", false}, TypingRoad{"Outliner", true}),
                         [](const ::testing::TestParamInfo<TypingRoad>& i) { return std::string(i.param.name); });
