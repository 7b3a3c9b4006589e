// Two programs on one X server (Xvfb): the first copies scene 2 in its
// sorter (Edit > Copy), the second pastes it into its own presentation
// (Edit > Paste) and gets the scene with its title, through the X
// clipboard that both share.  The second then meets what another program
// may leave there: the transfer file cut short (a notice says why nothing
// was pasted) and a name planted by a stranger (refused, nothing read).
// Last, a middle click into the title it edits pastes the words the first
// program holds as X's primary selection, not the clipboard's text.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "xserver.h"
#include "document/clip.h"
#include "document/pres_model.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_editfn.h"
#include "editor/ve_select.h"
#include "editor/ve_text.h"
#include "drawing/ob_object.h"
#include "kit/glx.h"
#include "kit/glx_clipboard.h"
#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "text/txt_record.h"
#include "views/sorter.h"

namespace {

using xtest::Xserver;

void SetText(TextRecord* t, const std::string& s) {
    if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    std::u16string u(s.begin(), s.end());
    txt_Insert(t, 0, u.data(), int32_t(u.size()), 0, 2);
}

std::string Titles(Presentation* p) {
    std::string out;
    for (Ll2Node* n = p->scenes->head; n; n = n->next) {
        TextRecord* t = static_cast<Scene*>(n->data)->title;
        if (!out.empty()) out += ",";
        for (int32_t i = 0; t && i + 1 < t->length; i++) out.push_back(char(txt_GetChars(t, i, 1)[0]));
    }
    return out;
}

std::string Shared(const char* leaf) { return std::string(std::getenv("KV_CLIP_SHARED")) + "/" + leaf; }

// The current presentation with the scenes named, shown in the sorter.
GlxDialog* SorterWith(const std::vector<std::string>& titles) {
    Presentation* p = pres_Current();
    if (!p) _exit(50);
    SetText(pres_FirstScene(p)->title, titles[0]);
    for (size_t i = 1; i < titles.size(); i++) {
        Scene* s = pres_SceneNew(p, 0);
        SetText(s->title, titles[i]);
        pres_InsertScene(s, p, int32_t(i + 1), 0);
    }
    app_SetCurrentViewKind(VIEW_KIND_SORTER);
    app_DocWindow(p, nullptr, VIEW_KIND_SORTER);
    app_ViewShow(p, VIEW_KIND_SORTER);
    glx_EventProcessPending();
    GlxDialog* w = app_DocDialog(app_ViewWindow(p, VIEW_KIND_SORTER));
    if (!w) _exit(51);
    return w;
}

GlxDialog* Sorter() { return app_DocDialog(app_ViewWindow(pres_Current(), VIEW_KIND_SORTER)); }

// Scene 2's entry in the sorter's drawing area, once it shows.
SorterEntry* Scene2Entry() {
    Presentation* p = pres_Current();
    DocWindow* dw = p ? app_ViewWindow(p, VIEW_KIND_SORTER) : nullptr;
    GlxDialog* d = dw ? app_DocDialog(dw) : nullptr;
    if (!d || !glx_WindowIsOpen(&d->window) || !glx_DialogFindItemNamed(d, "S_DR")) return nullptr;
    return srt_FindEntry(p, pres_SceneByNumber(p, 2));
}

void Menu(const char* command) {
    GlxDialog* w = Sorter();
    if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag(command))) _exit(52);
    glx_EventProcessPending();
}

std::string g_notice;
int Observe(const char* tag, const GlxChar*, int, int) {
    g_notice = tag ? tag : "";
    return 1;
}

void Touch(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd >= 0) close(fd);
}

void RunProgram() {
    alarm(kvt::ScaledSeconds(180));
    // Both programs use the one temporary folder, as two programs of one
    // user do (the test runner gave each process a folder of its own).
    setenv("TMPDIR", std::getenv("KV_CLIP_SHARED"), 1);
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(Observe);
}

}  // namespace

// The first program: scene 2 selected with a click in the sorter and
// copied; it keeps running (an X clipboard is served by its owner) until
// the parent says the second is done.
TEST(ClipProgram, CopyChild) {
    if (!std::getenv("KV_CLIP_CHILD")) GTEST_SKIP() << "run by AScenePastesInASecondProgram";
    RunProgram();
    SorterWith({"one", "two", "three"});
    kvt::Steps({{"the sorter shows scene 2", [] { return Scene2Entry() != nullptr; }, [] {
        GlxDialogItem* a = glx_DialogFindItemNamed(Sorter(), "S_DR");
        SorterEntry* e = Scene2Entry();
        GlxRect wr;
        glx_ItemGetWindowRect(a, &wr);
        GlxInputEvent ev{};
        ev.x = wr.x + e->rect.x + e->rect.w / 2;
        ev.y = wr.y + e->rect.y + e->rect.h / 2;
        ev.click_count = 1;
        ev.window = &a->dialog->window;
        for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
            ev.type = type;
            glx_WindowSimulateInput(&a->dialog->window, &ev);
        }
    }},
    {"scene 2 alone selected in the sorter", [] {
        Presentation* p = pres_Current();
        return srt_SelectedScene(p, 0) == pres_SceneByNumber(p, 2) && !srt_SelectedScene(p, 1);
    }, [] {
        Menu("COPY");
        if (!glx_ClipboardHasPrivate("ZEB_Kavalerion_Tempfile")) _exit(55);
        // Words selected here, as X's primary selection that this program
        // serves to the other.
        glx_SelectionSetText(u"primary words");
        Touch(Shared("copied"));
    }}});
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 100000000L, true, [](GlxTimer*, void*) {
        if (access(Shared("done").c_str(), F_OK) == 0) _exit(0);
    }, nullptr);
    glx_TimerStart(t);
    app_RunLoop();
    _exit(59);
}

// The first scene's title edited in the editor, its caret at the end; a
// middle click into it (press and release each from a timer of its own,
// as the editor waits for what follows a press) inserts the primary
// selection there.
GlxDialog* g_editor = nullptr;
GlxInputEvent g_middle{};
void MiddleClickIntoTheTitle() {
    Presentation* p = pres_Current();
    glx_ClipboardSetText(u"clipboard words");
    pres_SetCurrentScene(p, pres_FirstScene(p));
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    app_DocWindow(p, nullptr, VIEW_KIND_EDITOR);
    app_ViewShow(p, VIEW_KIND_EDITOR);
    glx_EventProcessPending();
    g_editor = app_DocDialog(app_ViewWindow(p, VIEW_KIND_EDITOR));
    Scene* s = pres_FirstScene(p);
    if (!g_editor || qve_EnsureSceneDrawing(p, s) != 0) _exit(70);
    DrawObject* title = pres_FindTextObject(s->drawing, s->title);
    if (!title) _exit(71);
    ve_SelectObject(s->drawing, title, 1, 0);
    ve_EditSelection(s->drawing);
    glx_EventProcessPending();
    if (ve_EditedTextObject(s->drawing) != title) _exit(72);
    float b[4];
    if (ob_ModelBounds(title, b) != 0) _exit(73);
    const float* m = qve_ViewSettingsOf(p, QVE_VIEW_EDITOR)->view.matrix;
    float px = (b[0] + b[2]) / 2, py = (b[1] + b[3]) / 2;
    GlxDialogItem* area = glx_DialogFindItemNamed(g_editor, "E_DR");
    GlxRect wr;
    glx_ItemGetWindowRect(area, &wr);
    g_middle.x = wr.x + int(m[0] * px + m[2] * py + m[4]);
    g_middle.y = wr.y + int(m[1] * px + m[3] * py + m[5]);
    g_middle.button = 1;
    g_middle.click_count = 1;
    g_middle.window = &g_editor->window;
    // The middle button pressed and let go over the text being edited.
    g_middle.type = GLX_INPUT_BUTTON_DOWN;
    glx_WindowSimulateInput(&g_editor->window, &g_middle);
    g_middle.type = GLX_INPUT_BUTTON_UP;
    glx_WindowSimulateInput(&g_editor->window, &g_middle);
    kvt::When("the middle click pasted the selection",
              [] { return Titles(pres_Current()).find("primary words") != std::string::npos; }, [] {
                  if (Titles(pres_Current()).find("clipboard") != std::string::npos) _exit(75);
                  _exit(0);
              });
}

// The second program pastes what the first copied, then meets a damaged
// transfer file and a planted name.
TEST(ClipProgram, PasteChild) {
    if (!std::getenv("KV_CLIP_CHILD")) GTEST_SKIP() << "run by AScenePastesInASecondProgram";
    RunProgram();
    SorterWith({"alpha"});
    kvt::When("the clipboard offers a transfer file", [] { return glx_ClipboardHasPrivate("ZEB_Kavalerion_Tempfile"); }, [] {
        Presentation* p = pres_Current();
        std::string name;
        if (!glx_ClipboardGetPrivate("ZEB_Kavalerion_Tempfile", &name)) _exit(60);
        name = name.c_str();
        if (!clip_IsOurTransferFile(name)) _exit(61);
        Menu("PASTE");
        if (Titles(p) != "alpha,two") _exit(62);
        if (!g_notice.empty()) _exit(63);
        // The file cut short: nothing pasted, and the user is told why.
        if (truncate(name.c_str(), 10) != 0) _exit(64);
        Menu("PASTE");
        if (Titles(p) != "alpha,two") _exit(65);
        if (g_notice != "CLIP1000") _exit(66);
        // A name another program planted: not one of our transfer files,
        // so nothing is read and nothing is said.
        g_notice.clear();
        const char planted[] = "/etc/passwd";
        glx_ClipboardSetPrivate("ZEB_Kavalerion_Tempfile", planted, sizeof planted);
        Menu("PASTE");
        if (Titles(p) != "alpha,two" || !g_notice.empty()) _exit(67);
        MiddleClickIntoTheTitle();
    });
    app_RunLoop();
    _exit(69);
}

TEST(ClipProgram, AScenePastesInASecondProgram) {
    Xserver x;
    if (!x.Start(300, 200, 600)) GTEST_SKIP() << "Xvfb could not be started";
    char tmpl[] = "/tmp/kvclipxXXXXXX";
    std::string shared = mkdtemp(tmpl);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    auto spawn = [&](const char* which, const char* home) {
        pid_t pid = fork();
        if (pid == 0) {
            setenv("KV_CLIP_CHILD", "1", 1);
            setenv("KV_CLIP_SHARED", shared.c_str(), 1);
            setenv("DISPLAY", (":" + std::to_string(x.display)).c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            setenv("TMPDIR", shared.c_str(), 1);
            std::string h = shared + "/" + home;
            mkdir(h.c_str(), 0700);
            setenv("HOME", h.c_str(), 1);
            std::string filter = std::string("--gtest_filter=ClipProgram.") + which;
            execl(self, self, filter.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    };
    pid_t first = spawn("CopyChild", "a");
    int st1 = 0;
    bool ended = false;
    kvt::WaitUntil("the first program's copy (or its end)", [&] {
        ended = waitpid(first, &st1, WNOHANG) == first;
        return ended || access((shared + "/copied").c_str(), F_OK) == 0;
    });
    bool copied = access((shared + "/copied").c_str(), F_OK) == 0;
    if (ended) first = -1;
    int st2 = -1;
    if (copied) {
        pid_t second = spawn("PasteChild", "b");
        waitpid(second, &st2, 0);
    }
    Touch(shared + "/done");
    if (first > 0) waitpid(first, &st1, 0);
    x.Stop();
    (void)std::system(("rm -rf '" + shared + "'").c_str());
    ASSERT_TRUE(copied) << "the first program did not copy (exit " << (WIFEXITED(st1) ? WEXITSTATUS(st1) : -1) << ")";
    ASSERT_TRUE(WIFEXITED(st2)) << "signal " << (WIFSIGNALED(st2) ? WTERMSIG(st2) : 0);
    EXPECT_EQ(WEXITSTATUS(st2), 0);
    ASSERT_TRUE(WIFEXITED(st1));
    EXPECT_EQ(WEXITSTATUS(st1), 0);
}
