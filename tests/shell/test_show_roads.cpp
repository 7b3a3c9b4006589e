// Slide shows played in the real program and the edits that follow them:
// a six-scene deck whose scenes carry buttons (go to another scene, back,
// close the show) is opened as `kavaleer` opens it; the show is started
// from the Presentation menu and driven by keys, mouse buttons, clicks on
// the buttons, the viewer panel and its go-to dialog; scenes are deleted in
// the document window while it runs; it ends by every road a user has
// (Delete, the window's close box, the panel's Close, a close button, the
// last scene deleted, Delete after its document's window was closed).  After each
// show the user edits in every view: a scene dragged in the sorter, Select
// All, Clear and Undo in the editor and the master view, and the master
// view's refresh over every scene.  Each step waits for the state it needs
// (a show at rest on a scene, a view open); under the sanitizers any use
// of a freed view ends the child with a report.
#include <gtest/gtest.h>
#include "common/kv_test.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/ll2.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dev_device.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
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
#include "show/show_state.h"
#include "views/mv_view.h"
#include "views/sorter.h"

namespace {

constexpr int kScenes = 6;
// Where each scene's go-to button leads (scene numbers of the deck).
constexpr int kGoTo[kScenes + 1] = {0, 4, 6, 1, 2, 3, 5};
// The buttons, in page points: go to, back, and (scene 3 only) close.
constexpr float kButtons[3][4] = {{20, 150, 250, 450}, {280, 150, 510, 450}, {540, 150, 760, 450}};

DrawObject* Button(Scene* s, int which, LinkRecord* link) {
    float r[4];
    for (int i = 0; i < 4; i++) r[i] = kButtons[which][i];
    DrawObject* o = ob_path_New(path_NewRect(r), s->drawing->attrs, s->drawing->obm);
    ColorValue c{};
    clr_SetRGB(&c, 0x20 + 0x30 * which, 0x40, 0xC0);
    ob_SetAttrs(o, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &c, 0);
    ob_SetHostData(o, link);
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    vr_AddObjects(s->drawing, l, 1);
    ll2_destroy(l, nullptr, nullptr);
    return o;
}

// Writes the deck in a child of its own (the kit starts once a process).
// Scene 5 has no slide time: the show passes through it.
bool WriteDeck(const std::string& file) {
    pid_t pid = fork();
    if (pid == 0) {
        glx_UiStart();
        res_InstallKitProvider();
        res_SetKitResourceDir(KV_BUILD_DIR_TEXT "/locale/C");
        raster_Init();
        qve_system_init();
        Presentation* p = pres_New();
        Scene* scenes[kScenes + 1] = {};
        for (int k = 1; k <= kScenes; k++) {
            scenes[k] = pres_SceneNew(p, 0);
            pres_InsertScene(scenes[k], p, k, 0);
            scenes[k]->slide_time = k == 5 ? 0 : 60000;
            qve_EnsureSceneDrawing(p, scenes[k]);
            qve_EnsureSceneBackground(p, scenes[k]);
        }
        for (int k = 1; k <= kScenes; k++) {
            LinkRecord* go = link_New(LINK_GOTO);
            go->scene_id = scenes[kGoTo[k]]->id;
            Button(scenes[k], 0, go);
            Button(scenes[k], 1, link_New(LINK_RETURN));
            if (k == 3) Button(scenes[k], 2, link_New(LINK_CLOSE));
        }
        FILE* f = std::fopen(file.c_str(), "wb");
        int rc = f ? pres_WriteFile(f, p, nullptr) : -1;
        if (f) std::fclose(f);
        _exit(rc == 0 ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// ---- the child: the program and a script of steps that wait for their state ----

std::string g_report;
void Report(const std::string& line) { std::ofstream(g_report, std::ios::app) << line << "\n"; }

struct Step {
    std::string name;
    std::function<bool()> ready;   // the state the action needs
    std::function<void()> act;
};
std::vector<Step> g_steps;
size_t g_at = 0;
int g_waited = 0;
bool g_in_step = false;
constexpr int kTickMs = 20;
constexpr int kStepLimitMs = 60000;   // generous: a loaded machine under the sanitizers

void Add(const std::string& name, std::function<bool()> ready, std::function<void()> act) {
    g_steps.push_back({name, std::move(ready), std::move(act)});
}

void RunSteps() {
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, kTickMs * 1000000L, true, [](GlxTimer*, void*) {
        if (g_in_step) return;   // a step's nested loop (a dialog) runs
        if (g_at >= g_steps.size()) {
            Report("done");
            _exit(0);
        }
        Step& s = g_steps[g_at];
        if (!s.ready()) {
            if ((g_waited += kTickMs) > kStepLimitMs) {
                Report("timed out waiting at " + s.name);
                _exit(40);
            }
            return;
        }
        g_waited = 0;
        Report(s.name);
        g_in_step = true;
        g_at++;
        s.act();
        g_in_step = false;
    }, nullptr);
    glx_TimerStart(t);
}

Presentation* Deck() {
    ShowState* s = show_State();
    if (s->presentation) return s->presentation;
    return pres_Current();
}

GlxDialog* DocWindow_(int kind) {
    Presentation* p = Deck();
    DocWindow* w = p ? app_ViewWindow(p, kind) : nullptr;
    return w ? app_DocDialog(w) : nullptr;
}
GlxDialog* CurrentDocWindow() { return DocWindow_(app_CurrentViewKind()); }

// A menu entry of the document window, clicked; false when it is not there
// or not enabled.
bool TryMenu(const char* tag) {
    GlxDialog* w = CurrentDocWindow();
    return w && glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag(tag));
}
void Menu(const char* tag) {
    if (!TryMenu(tag)) {
        Report(std::string("no menu entry ") + tag);
        _exit(41);
    }
}

bool DocWindowOpen() { return CurrentDocWindow() != nullptr && Deck() && pres_SceneCount(Deck()) > 0; }

// The show at rest: open on a scene, no change, effect or after-change step
// waiting.
bool ShowAtRest() {
    ShowState* s = show_State();
    if (!s->presentation || !s->windowOpen || !s->current || !s->window) return false;
    if (s->flags & (SHOW_STARTING | SHOW_PREPARING) || s->effect.running) return false;
    for (int t : {SHOW_T_CHANGE, SHOW_T_AFTER, SHOW_T_EFFECT})
        if (s->timers[t] && glx_TimerIsRunning(s->timers[t])) return false;
    return true;
}
bool ShowGone() { return !show_State()->presentation && !show_State()->windowOpen; }
int ShownNumber() { return show_State()->current ? int(show_State()->current->number) : 0; }

void Send(GlxWindow* w, GlxInputEvent e) {
    e.window = w;
    glx_WindowSimulateInput(w, &e);
}

// A point of the page in the show window (through the window view's matrix).
void ShowPoint(float px, float py, int* x, int* y) {
    ShowState* s = show_State();
    GlxRect r;
    glx_ItemGetWindowRect(s->area, &r);
    const float* m = s->windowView->matrix;
    *x = r.x + int(m[0] * px + m[2] * py + m[4]);
    *y = r.y + int(m[1] * px + m[3] * py + m[5]);
}

// A key pressed and released in the show window (the kit delivers keys to
// its drawing area, which has the keyboard).
void ShowKey(int key) {
    ShowState* s = show_State();
    GlxInputEvent e{};
    ShowPoint(400, 300, &e.x, &e.y);
    e.key = key;
    e.item = s->area;
    e.window = &s->window->window;
    for (int type : {GLX_INPUT_KEY_DOWN, GLX_INPUT_KEY_UP}) {
        e.type = type;
        glx_EventDeliverInput(&s->window->window, &e);
    }
}

void ShowButton(int button, float px, float py) {
    ShowState* s = show_State();
    GlxInputEvent e{};
    ShowPoint(px, py, &e.x, &e.y);
    e.button = button;
    e.click_count = 1;
    e.type = GLX_INPUT_BUTTON_DOWN;
    Send(&s->window->window, e);
    e.type = GLX_INPUT_BUTTON_UP;
    Send(&s->window->window, e);
}

// A click on one of the scene's buttons (0 go to, 1 back, 2 close).
void ClickLink(int which) {
    ShowButton(0, (kButtons[which][0] + kButtons[which][2]) / 2, (kButtons[which][1] + kButtons[which][3]) / 2);
}

void PanelClick(const char* name) {
    ShowState* s = show_State();
    GlxDialogItem* it = s->panel && s->panel->window ? glx_DialogFindItemNamed(s->panel->window, name) : nullptr;
    if (!it) {
        Report(std::string("no panel item ") + name);
        _exit(42);
    }
    glx_ItemClick(it);
}

// The viewer panel's go-to dialog: the number typed, then OK.
void GoToByPanel(int number) {
    PanelClick("VIEWER_GOTO");
    ShowState* s = show_State();
    GlxDialog* d = s->panel ? s->panel->gotoDialog : nullptr;
    if (!d || !glx_WindowIsOpen(&d->window)) {
        Report("no go-to dialog");
        _exit(43);
    }
    glx_TextItemSetTextNative(glx_DialogFindItemNamed(d, "VIEWER_GOTO_SL_NUM"), std::to_string(number).c_str());
    glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_OK);
}

// Input on an item of a window, in the item's coordinates.
void ItemInput(GlxDialogItem* a, int type, int x, int y, int clicks = 1) {
    GlxRect wr;
    glx_ItemGetWindowRect(a, &wr);
    GlxInputEvent e{};
    e.type = type;
    e.x = wr.x + x;
    e.y = wr.y + y;
    e.click_count = clicks;
    Send(&a->dialog->window, e);
    glx_EventProcessPending();
}

// ---- the roads ----

void StartShow() {
    Add("document window", DocWindowOpen, [] { Menu("RUN_SLIDESHOW"); });
    Add("show started", ShowAtRest, [] {});
}

bool InView(int kind) {
    if (app_CurrentViewKind() != kind || !CurrentDocWindow()) return false;
    if (kind != VIEW_KIND_SORTER) return true;
    SorterState* st = srt_FindState(Deck());
    return st && st->active && st->area && st->entries && st->entries->count == pres_SceneCount(Deck());
}

// The user's edits in every view after a show: a scene dragged to another
// place in the sorter, Select All, Clear and Undo in the editor and in the
// master view (which repaints every scene's views), then the outliner.
void EditInEveryView(const std::string& round) {
    static int refreshes = 0;
    static Scene* moved = nullptr;
    static int32_t was = 0;
    Add(round + " sorter", ShowGone, [] { Menu("VIEW_SORTER"); });
    Add(round + " sorter drag", [] { return InView(VIEW_KIND_SORTER); }, [] {
        Presentation* p = Deck();
        SorterState* st = srt_FindState(p);
        int n = pres_SceneCount(p);
        moved = nullptr;
        if (n < 3) return;
        moved = pres_SceneByNumber(p, 1);
        was = moved->number;
        SorterEntry* from = srt_FindEntry(p, moved);
        SorterEntry* to = srt_FindEntry(p, pres_SceneByNumber(p, n - 1));
        int fx = from->rect.x + from->rect.w / 2, fy = from->rect.y + from->rect.h / 2;
        ItemInput(st->area, GLX_INPUT_BUTTON_DOWN, fx, fy);
        ItemInput(st->area, GLX_INPUT_BUTTON_UP, fx, fy);
        int tx = to->rect.x + to->rect.w + 20, ty = to->rect.y + to->rect.h / 2;
        ItemInput(st->area, GLX_INPUT_BUTTON_DOWN, fx, fy);
        for (int i = 1; i <= 4; i++) ItemInput(st->area, GLX_INPUT_DRAG, fx + (tx - fx) * i / 4, fy + (ty - fy) * i / 4);
        ItemInput(st->area, GLX_INPUT_BUTTON_UP, tx, ty);
    });
    Add(round + " sorter moved", [] { return !moved || moved->number != was; }, [] { Menu("VIEW_MASTER"); });
    Add(round + " master", [] { return InView(VIEW_KIND_MASTER); }, [] {
        refreshes = view_MasterRefreshCount();
        if (TryMenu("C_MB_EDT_SALL") && TryMenu("C_MB_EDT_CLER")) Menu("UNDO");
    });
    Add(round + " master refresh", [] { return view_MasterRefreshCount() > refreshes || refreshes == 0; },
        [] { Menu("VIEW_EDITOR"); });
    Add(round + " editor", [] { return InView(VIEW_KIND_EDITOR); }, [] {
        Menu("C_MB_EDT_SALL");
        Menu("C_MB_EDT_CLER");
        Menu("UNDO");
        Menu("VIEW_OUTLINER");
    });
    Add(round + " outliner", [] { return InView(VIEW_KIND_OUTLINER); }, [] { Menu("VIEW_EDITOR"); });
    Add(round + " back in the editor", [] { return InView(VIEW_KIND_EDITOR); }, [] {});
}

int Answer(const char* tag, const GlxChar*, int, int waited) {
    // Closing a changed presentation: not saved.
    if (waited && tag && std::string(tag).rfind("EXIT", 0) == 0) return 2;
    return 1;
}

int RunProgram(const std::string& deck, void (*script)()) {
    pid_t pid = fork();
    if (pid == 0) {
        alarm(600);
        msg_SetObserver(Answer);
        std::vector<std::string> args = {"kavaleer", "-nobanner", deck};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        AppOptions opts;
        app_Start(static_cast<int>(argv.size()) - 1, argv.data(), &opts);
        script();
        RunSteps();
        app_RunLoop();
        // The program ended by itself (its last presentation closed).
        Report(g_at >= g_steps.size() ? "done" : "the program ended at step " + std::to_string(g_at));
        _exit(g_at >= g_steps.size() ? 0 : 44);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFSIGNALED(st)) return -1000 - WTERMSIG(st);
    return WEXITSTATUS(st);
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class ShowRoads : public ::testing::Test {
protected:
    std::string dir, deck;
    void SetUp() override {
        dir = kvt::ScratchDir("show-roads");
        deck = dir + "/deck.zeb";
        ASSERT_TRUE(WriteDeck(deck));
        g_report = dir + "/report.txt";
        unlink(g_report.c_str());
    }
};

// The road of the report: a show that went to the next scene, followed a
// button to another scene and went Back, closed; a scene dragged in the
// sorter; View > Master.  The show's view that had shown the first scene
// stayed listed by that scene's drawing after the stop freed it, and the
// master view's repaint of every scene wrote through it.
TEST_F(ShowRoads, AJumpAndBackThenSorterAndMaster) {
    int rc = RunProgram(deck, [] {
        StartShow();
        Add("on scene 1", [] { return ShowAtRest() && ShownNumber() == 1; }, [] { ShowKey(GLX_KEY_PAGE_DOWN); });
        Add("on scene 2", [] { return ShowAtRest() && ShownNumber() == 2; }, [] { ClickLink(0); });
        Add("jumped to 6", [] { return ShowAtRest() && ShownNumber() == 6; }, [] { ShowKey(GLX_KEY_BACKSPACE); });
        Add("back on 2", [] { return ShowAtRest() && ShownNumber() == 2; }, [] { ShowKey(GLX_KEY_DELETE); });
        EditInEveryView("after the show");
    });
    EXPECT_EQ(rc, 0) << ReadAll(g_report);
    EXPECT_NE(ReadAll(g_report).find("done"), std::string::npos) << ReadAll(g_report);
}

// File > Close in the only document window while its show runs: the show
// keeps the presentation open, so only the window goes and the show plays
// on; ending the show then closes the presentation, and with it the program.
TEST_F(ShowRoads, ClosingTheOnlyWindowDuringAShowKeepsTheShow) {
    int rc = RunProgram(deck, [] {
        static Presentation* deck_pres = nullptr;
        StartShow();
        Add("show on scene 1", [] { return ShowAtRest() && ShownNumber() == 1; }, [] {
            deck_pres = Deck();
            GlxDialog* w = DocWindow_(VIEW_KIND_EDITOR);
            if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("VIEW_CLOSE"))) {
                Report("no File > Close");
                _exit(41);
            }
        });
        Add("window closed, show still running",
            [] { return !DocWindow_(VIEW_KIND_EDITOR); }, [] {
                if (!ShowAtRest() || show_State()->presentation != deck_pres || !pres_IsOpen(deck_pres)) {
                    Report("the show or its presentation ended with the window");
                    _exit(45);
                }
                ShowKey(GLX_KEY_PAGE_DOWN);
            });
        Add("show moved on to scene 2", [] { return ShowAtRest() && ShownNumber() == 2; },
            [] { ShowKey(GLX_KEY_DELETE); });
    });
    EXPECT_EQ(rc, 0) << ReadAll(g_report);
    EXPECT_NE(ReadAll(g_report).find("done"), std::string::npos) << ReadAll(g_report);
}

// Shows visiting the scenes in many orders by every kind of input, ended
// by every road, each followed by edits in every view.
TEST_F(ShowRoads, ManyOrdersEveryEndThenEditsInEveryView) {
    int rc = RunProgram(deck, [] {
        std::mt19937 rng(73);
        // The ways a running show moves on.
        static const std::vector<std::pair<const char*, void (*)()>> moves = {
            {"page down", [] { ShowKey(GLX_KEY_PAGE_DOWN); }},
            {"page up", [] { ShowKey(GLX_KEY_PAGE_UP); }},
            {"home", [] { ShowKey(GLX_KEY_HOME); }},
            {"end", [] { ShowKey(GLX_KEY_END); }},
            {"tab", [] { ShowKey(GLX_KEY_TAB); }},
            {"backspace", [] { ShowKey(GLX_KEY_BACKSPACE); }},
            {"right button", [] { ShowButton(2, 400, 500); }},
            {"middle button", [] { ShowButton(1, 400, 500); }},
            {"go-to button", [] { ClickLink(0); }},
            {"back button", [] { ClickLink(1); }},
            {"panel next", [] { PanelClick("VIEWER_NX_NEXT"); }},
            {"panel previous", [] { PanelClick("VIEWER_PV_PREV"); }},
            {"panel first", [] { PanelClick("VIEWER_PV_FIRST"); }},
            {"panel last", [] { PanelClick("VIEWER_NX_LAST"); }},
            {"panel back", [] { PanelClick("VIEWER_FIL_BACK"); }},
            {"panel go to", [] { GoToByPanel(1 + int(ShownNumber() * 7 % pres_SceneCount(Deck()))); }},
        };
        // The ways it ends (the presentation stays open).
        static const std::vector<std::pair<const char*, void (*)()>> ends = {
            {"delete key after an Escape, which is no key of the show", [] {
                 ShowKey(GLX_KEY_ESCAPE);
                 ShowKey(GLX_KEY_DELETE);
             }},
            {"delete key", [] { ShowKey(GLX_KEY_DELETE); }},
            {"close box", [] { glx_WindowRequestClose(&show_State()->window->window); }},
            {"panel close", [] { PanelClick("VIEWER_FIL_CLOSE"); }},
            {"close button", [] {
                 GoToByPanel(3);
             }},
        };
        for (size_t round = 0; round < ends.size(); round++) {
            std::string name = std::string("round ") + std::to_string(round) + " (" + ends[round].first + ")";
            StartShow();
            Add(name + " panel", ShowAtRest, [] { ShowKey(GLX_KEY_F1 + 2); });
            for (int i = 0; i < 12; i++) {
                auto& m = moves[rng() % moves.size()];
                Add(name + " " + m.first, ShowAtRest, m.second);
            }
            Add(name + " " + ends[round].first, ShowAtRest, ends[round].second);
            if (std::string(ends[round].first) == "close button")
                Add(name + " on scene 3", [] { return ShowAtRest() && ShownNumber() == 3; }, [] { ClickLink(2); });
            EditInEveryView(name);
        }
        // A scene deleted in the document window's sorter while the show is
        // on it: the show goes on with the scene that took its place.
        Add("deleting: the sorter", DocWindowOpen, [] { Menu("VIEW_SORTER"); });
        Add("deleting: start", [] { return InView(VIEW_KIND_SORTER); }, [] { Menu("RUN_SLIDESHOW"); });
        Add("deleting: on a scene", ShowAtRest, [] { ShowKey(GLX_KEY_END); });
        for (int i = 0; i < 3; i++) {
            std::string n = std::to_string(i);
            Add("deleting: the shown scene selected and cleared " + n, ShowAtRest, [] {
                Presentation* p = Deck();
                SorterState* st = srt_FindState(p);
                SorterEntry* en = srt_FindEntry(p, show_State()->current);
                if (!st || !en) _exit(45);
                int x = en->rect.x + en->rect.w / 2, y = en->rect.y + en->rect.h / 2;
                ItemInput(st->area, GLX_INPUT_BUTTON_DOWN, x, y);
                ItemInput(st->area, GLX_INPUT_BUTTON_UP, x, y);
                Menu("C_MB_EDT_CLER");
            });
            Add("deleting: shows a scene still there " + n,
                [] { return ShowAtRest() && pres_SceneIsHeld(show_State()->current, Deck()) &&
                            InView(VIEW_KIND_SORTER); },
                [] { ShowKey(GLX_KEY_PAGE_UP); });
        }
        Add("deleting: the show ended", ShowAtRest, [] { ShowKey(GLX_KEY_DELETE); });
        Add("deleting: undone", ShowGone, [] {
            for (int i = 0; i < 3; i++) Menu("UNDO");
        });
        EditInEveryView("after the deletions");
        // File > Close in the presentation's only window while the show
        // runs: the show keeps the presentation, so only the window goes;
        // Delete then ends the show, and the presentation with it.
        StartShow();
        Add("closing: a few scenes on", ShowAtRest, [] { ClickLink(0); });
        Add("closing: File > Close", ShowAtRest, [] { Menu("C_MB_FIL_CLOSE"); });
        Add("closing: the window went, the show plays on", [] { return ShowAtRest() && !CurrentDocWindow(); },
            [] { ShowKey(GLX_KEY_DELETE); });
        Add("closing: the show ended", ShowGone, [] {});
    });
    EXPECT_EQ(rc, 0) << ReadAll(g_report);
    EXPECT_NE(ReadAll(g_report).find("done"), std::string::npos) << ReadAll(g_report);
}

}  // namespace
