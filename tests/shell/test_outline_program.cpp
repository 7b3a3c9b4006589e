// The outliner in the program on a real X server (Xvfb, a window manager,
// the X server's own pointer and keyboard driven by xdotool), as a user
// meets it with a presentation of three scenes whose second one holds a
// rectangle:
// - a click into scene 2's title and Tab: the program asks before the
//   scene and its drawing go; No keeps everything;
// - Outline > Move Down (chosen with the keyboard) with only the caret in
//   that title moves the scene, the caret staying in its title;
// - a scene selected by its number box, then a click into another title
//   and Outline > Demote: the scene whose title holds the caret is the one
//   demoted (after Yes to the question), not the one selected before;
// - Ctrl+Z brings the demoted scene back with its rectangle.
// Each step waits for the state it needs.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "xserver.h"
#include "core/ll2.h"
#include "core/loop.h"
#include "core/undo.h"
#include "document/pres_model.h"
#include "drawing/dr_path.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "kit/glx.h"
#include "kit/glx_font.h"
#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"
#include "views/outline.h"

namespace {

using xtest::RunChild;
using xtest::Xserver;

Presentation* g_pres = nullptr;
Scene* g_two = nullptr;     // titled "Two", holds the rectangle
Scene* g_three = nullptr;   // titled "Three"
DrawObject* g_rect = nullptr;
int32_t g_caret = -1;
std::vector<std::string> g_asked;

std::string Text(TextRecord* t) {
    std::string out;
    for (int32_t i = 0; t && i + 1 < t->length; i++) out.push_back(char(txt_GetChars(t, i, 1)[0]));
    return out;
}

void SetText(TextRecord* t, const std::string& s) {
    if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    std::u16string u(s.begin(), s.end());
    txt_Insert(t, 0, u.data(), int32_t(u.size()), 0, 2);
}

std::string Titles() {
    std::string out;
    for (Ll2Node* n = g_pres->scenes->head; n; n = n->next) {
        if (!out.empty()) out += ",";
        out += Text(static_cast<Scene*>(n->data)->title);
    }
    return out;
}

GlxDialog* Outliner() {
    DocWindow* w = g_pres ? app_ViewWindow(g_pres, VIEW_KIND_OUTLINER) : nullptr;
    GlxDialog* d = w ? app_DocDialog(w) : nullptr;
    return d && glx_WindowIsOpen(&d->window) ? d : nullptr;
}

GlxDialogItem* Area() {
    GlxDialog* d = Outliner();
    return d ? glx_DialogFindItemNamed(d, "O_DR") : nullptr;
}

GlxNotice* Question() {
    GlxNotice* n = app_ShellNoticeObject();
    return n && glx_WindowIsOpen(&n->dialog.window) ? n : nullptr;
}

// The question is up where the user sees it: the window manager gave it
// the keyboard.
bool Asked(size_t count) {
    GlxNotice* n = Question();
    return n && glx_WindowHasKeyboard(&n->dialog.window) && g_asked.size() == count && g_asked.back() == "OUTLINE1000";
}

bool Holds(Scene* s, DrawObject* o) {
    for (Ll2Node* n = s && s->drawing && s->drawing->objects ? s->drawing->objects->head : nullptr; n; n = n->next)
        if (n->data == o) return true;
    return false;
}

void Xdo(const std::string& args) {
    if (std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) != 0) _exit(70);
}

// A point of a window (kit coordinates, from its bottom) on the screen, as
// xdotool counts (from the top), and a click there.
void ClickAt(GlxDialog* d, int wx, int wy) {
    GlxRect r = glx_RectMake(wx, wy, 1, 1), s;
    glx_WindowRectToScreen(&d->window, &r, &s);
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    Xdo("mousemove --sync " + std::to_string(s.x) + " " + std::to_string(sh - s.y - 1) + " click 1");
}

// The end of a scene's title line, and its number box.
void ClickTitle(Scene* s) {
    OutlineLine* l = ol_FindLine(g_pres, s);
    GlxDialogItem* a = Area();
    if (!l || !l->view || !a) _exit(71);
    GlxRect r;
    glx_ItemGetWindowRect(a, &r);
    ClickAt(Outliner(), r.x + int(l->view->frame_x + l->view->frame_w) - 4, r.y + int(l->view->frame_y + l->view->frame_h / 2));
}

void ClickBox(Scene* s) {
    OutlineLine* l = ol_FindLine(g_pres, s);
    GlxDialogItem* a = Area();
    if (!l || !l->has_icon || !a) _exit(72);
    GlxRect r;
    glx_ItemGetWindowRect(a, &r);
    ClickAt(Outliner(), r.x + l->icon.x + l->icon.w / 2, r.y + l->icon.y + l->icon.h / 2);
}

void Answer(const char* button) {
    GlxNotice* n = Question();
    GlxDialogItem* b = n ? glx_DialogFindItemNamed(&n->dialog, button) : nullptr;
    if (!b) _exit(73);
    GlxRect r;
    glx_ItemGetWindowRect(b, &r);
    ClickAt(&n->dialog, r.x + r.w / 2, r.y + r.h / 2);
}

bool CaretIn(Scene* s) {
    OutlineLine* l = g_pres ? ol_FindLine(g_pres, s) : nullptr;
    return l && l->view && txt_ActiveView() == l->view;
}

// The Outline menu from the keyboard: Alt+O opens it on Demote, Down goes
// to the entry wanted, Return chooses it (a typist's pace between keys).
void OutlineMenu(int downs) {
    std::string keys = "key --delay 150 alt+o";
    for (int i = 0; i < downs; i++) keys += " Down";
    Xdo(keys + " Return");
}

int Watch(const char* tag, const GlxChar*, int, int) {
    g_asked.push_back(tag ? tag : "");
    return 0;   // the question is shown, and the user answers it
}

void MakeScenes() {
    g_pres = pres_Current();
    if (!g_pres) _exit(74);
    SetText(pres_FirstScene(g_pres)->title, "One");
    for (int i = 2; i <= 3; i++) {
        Scene* s = pres_SceneNew(g_pres, 0);
        if (!s || pres_InsertScene(s, g_pres, i, 0) != 0) _exit(75);
        SetText(s->title, i == 2 ? "Two" : "Three");
    }
    g_two = pres_SceneByNumber(g_pres, 2);
    g_three = pres_SceneByNumber(g_pres, 3);
    if (qve_EnsureSceneDrawing(g_pres, g_two) != 0) _exit(76);
    const float box[4] = {100, 200, 300, 300};
    g_rect = ob_path_New(path_NewRect(box), g_two->drawing->attrs, g_two->drawing->obm);
    Ll2List* one = ll2_create();
    ll2_append(one, g_rect);
    vr_AddObjects(g_two->drawing, one, 0);
    ll2_destroy(one, nullptr, nullptr);
    undo_clear(g_pres->journal);
    pres_SetCurrentScene(g_pres, pres_FirstScene(g_pres));
    GlxDialog* editor = app_DocDialog(app_ViewWindow(g_pres, VIEW_KIND_EDITOR));
    if (!editor || !glx_MenuClickEntry(glx_DialogGetMenuBar(editor), glx_InternTag("VIEW_OUTLINER"))) _exit(77);
}

}  // namespace

TEST(OutlineProgram, ChildRun) {
    if (!std::getenv("KV_OUTLINE_PROGRAM")) GTEST_SKIP() << "run by TheOutlinerAsksAndActsOnTheCaretsLine";
    alarm(kvt::ScaledSeconds(180));
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(Watch);
    kvt::Steps({
        {"the editor's window has the keyboard",
         [] {
             Presentation* p = pres_Current();
             DocWindow* w = p ? app_ViewWindow(p, VIEW_KIND_EDITOR) : nullptr;
             GlxDialog* d = w ? app_DocDialog(w) : nullptr;
             return d && glx_WindowIsOpen(&d->window) && glx_WindowHasKeyboard(&d->window);
         },
         MakeScenes},
        {"the outliner shows scene 2's title",
         [] {
             OutlineLine* l = Area() ? ol_FindLine(g_pres, g_two) : nullptr;
             return Outliner() && glx_WindowHasKeyboard(&Outliner()->window) && l && l->view && l->view->frame_w > 0;
         },
         [] { ClickTitle(g_two); }},
        {"the caret is in scene 2's title", [] { return CaretIn(g_two); }, [] { Xdo("key Tab"); }},
        // Tab asks before the scene and its rectangle go; No.
        {"the question about scene 2's drawings",
         [] { return Asked(1); }, [] { Answer("NO"); }},
        {"No kept scene 2 and its rectangle, the caret in its title",
         [] {
             return !Question() && util_loop_depth() == 1 && Titles() == "One,Two,Three" && Holds(g_two, g_rect) &&
                    CaretIn(g_two);
         },
         [] {
             g_caret = ol_FindLine(g_pres, g_two)->view->caret;
             OutlineMenu(3);   // Move Down
         }},
        {"Move Down moved scene 2, the caret where it was in its title",
         [] {
             OutlineLine* l = ol_FindLine(g_pres, g_two);
             return Titles() == "One,Three,Two" && CaretIn(g_two) && l->view->caret == g_caret && util_loop_depth() == 1;
         },
         [] { ClickBox(g_three); }},
        {"scene Three is selected", [] { return ol_FindState(g_pres)->selection->count == 1 && !CaretIn(g_two); },
         [] { ClickTitle(g_two); }},
        {"the caret is in Two's title again", [] { return CaretIn(g_two); }, [] { OutlineMenu(0); }},
        {"the question about Two's drawings",
         [] { return Asked(2); }, [] { Answer("YES"); }},
        {"Two is demoted, and Three, selected before, is not",
         [] { return !Question() && util_loop_depth() == 1 && Titles() == "One,Three"; },
         [] {
             SceneChart* c = pres_SceneLastChart(g_three);
             Bullet* b = pres_ChartLastBullet(c);
             if (!b || Text(b->text) != "Two") _exit(78);
             Xdo("key ctrl+z");
         }},
        {"Ctrl+Z brings Two back with its rectangle",
         [] { return Titles() == "One,Three,Two" && pres_SceneIsHeld(g_two, g_pres) && Holds(g_two, g_rect); },
         [] {
             std::fflush(nullptr);
             _exit(0);
         }},
    });
    app_RunLoop();
    _exit(90);
}

TEST(OutlineProgram, TheOutlinerAsksAndActsOnTheCaretsLine) {
    if (access("/usr/bin/openbox", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "openbox or xdotool is not installed";
    Xserver x;
    if (!x.Start(120, 40, 260)) GTEST_SKIP() << "Xvfb could not be started";
    pid_t wm = fork();
    if (wm == 0) {
        setenv("DISPLAY", (":" + std::to_string(x.display)).c_str(), 1);
        if (!std::freopen("/dev/null", "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(127);
        execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(wm, 0);
    const std::string display = ":" + std::to_string(x.display);
    ASSERT_TRUE(kvt::WaitUntil("the window manager on " + display, [&] {
        return std::system(("DISPLAY=" + display + " xdotool get_desktop >/dev/null 2>&1").c_str()) == 0;
    }));
    int st = RunChild(x, "KV_OUTLINE_PROGRAM", "OutlineProgram.ChildRun", true);
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}
