// The program on a real X server (Xvfb) opening and saving a large
// presentation (tens of MB, made by the test): the status line shows the
// percentage read with the progress bar and the Stop button armed; a click
// on Stop part-way ends the open with nothing opened and says so, an open
// left alone ends with "preparing" and the presentation; a save stopped
// part-way leaves the old file byte for byte.  Opened by the user's roads
// (Help > Contents, File > Open, a name typed in the status line with a
// variable of the show in it), the Stop button is armed during the load and gone from every window after
// it, also from the window the open began in.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "xserver.h"
#include "common/kv_wait.h"
#include "core/ll2.h"
#include "document/ft_filedlg.h"
#include "document/ft_open.h"
#include "document/ft_save.h"
#include "document/pres_file.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_status.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "show/show_state.h"
#include "shell_test_util.h"
#include "text/txt_record.h"

namespace {

using xtest::Xserver;

void SetText(TextRecord* t, const std::u16string& u) {
    if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    txt_Insert(t, 0, u.data(), int32_t(u.size()), 0, 2);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string g_path;
std::string g_old;                // the file as written before the save
std::vector<std::string> g_texts; // status texts in order
int g_press_at = -1;              // press Stop when a text shows this percentage or more (-1: never)
bool g_pressed = false;
int g_scenes = 0;
bool g_bar_seen = false, g_armed_seen = false;
PresShellHooks g_hooks;
void (*g_status)(const GlxChar*) = nullptr;

GlxDialog* Window() {
    DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

// The percentage a progress text shows ("(37%)"), or -1.
int PercentOf(const std::string& t) {
    size_t close = t.rfind("%)"), open = t.rfind('(');
    if (close == std::string::npos || open == std::string::npos || open > close) return -1;
    return std::atoi(t.c_str() + open + 1);
}

// Clicks the status line's Stop button as the user's mouse does.
void ClickStop() {
    GlxDialog* w = Window();
    GlxDialogItem* b = w ? glx_DialogFindItemNamed(w, "STOP_STATUS_BUTTON") : nullptr;
    if (!b) _exit(80);
    GlxRect r;
    glx_ItemGetWindowRect(b, &r);
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_DOWN;
    e.x = r.x + r.w / 2;
    e.y = r.y + r.h / 2;
    e.click_count = 1;
    e.window = &w->window;
    glx_WindowSimulateInput(&w->window, &e);
    e.type = GLX_INPUT_BUTTON_UP;
    glx_WindowSimulateInput(&w->window, &e);
}

// Every status text of the document layer passes here: recorded, and
// while a load or save runs the bar and the Stop button are looked at.
void Status(const GlxChar* text) {
    g_status(text);
    std::string t = text ? glx_StringToStd(text) : "";
    g_texts.push_back(t);
    GlxDialog* w = Window();
    GlxDialogItem* bar = w ? glx_DialogFindItemNamed(w, "TEXT_STATUS_P_AREA") : nullptr;
    GlxDialogItem* stop = w ? glx_DialogFindItemNamed(w, "STOP_STATUS_BUTTON") : nullptr;
    int percent = PercentOf(t);
    bool writing = t.rfind("Saving scene", 0) == 0;
    if (percent > 0 && percent < 100 && bar && glx_ItemIsShown(bar)) g_bar_seen = true;
    if ((percent >= 0 || writing) && stop && glx_ItemIsShown(stop) && glx_ItemIsEnabled(stop)) g_armed_seen = true;
    bool due = g_press_at >= 0 && (percent >= g_press_at && percent < 100);
    if (writing && g_press_at >= 0) {
        int n = 0, of = 0;
        if (std::sscanf(t.c_str(), "Saving scene %d / %d", &n, &of) == 2 && of > 0 && n * 100 / of >= g_press_at)
            due = true;
    }
    if (due && !g_pressed) {
        g_pressed = true;
        ClickStop();
    }
}

bool Seen(const std::string& prefix) {
    for (const std::string& t : g_texts)
        if (t.rfind(prefix, 0) == 0) return true;
    return false;
}

int AnswerYes(const char*, const GlxChar*, int, int) { return 1; }

}  // namespace

TEST(FileStopProgram, ChildRun) {
    if (!std::getenv("KV_FILE_STOP_CHILD")) GTEST_SKIP() << "run by OpenAndSaveOfALargePresentationStopPartWay";
    alarm(kvt::ScaledSeconds(240));
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerYes);
    g_hooks = *pres_ShellHooks();
    g_status = g_hooks.status_text;
    g_hooks.status_text = Status;
    pres_SetShellHooks(&g_hooks);
    g_path = std::string(std::getenv("KV_FILE_STOP_DIR")) + "/large.qvp";
    // A large presentation: 120 scenes with titles of 100,000 characters.
    {
        Presentation* p = pres_New();
        if (!p) _exit(50);
        std::u16string title(100000, u'x');
        for (int i = 1; i <= 120; i++) {
            Scene* s = pres_SceneNew(p, 0);
            if (!s) _exit(51);
            title[0] = char16_t(u'A' + i % 26);
            SetText(s->title, title);
            pres_InsertScene(s, p, i, 0);
        }
        FILE* f = std::fopen(g_path.c_str(), "wb");
        if (!f || pres_WriteFile(f, p, nullptr) < 0 || std::fclose(f) != 0) _exit(52);
        g_scenes = pres_SceneCount(p);
        pres_Destroy(p);
        g_old = ReadAll(g_path);
        if (g_old.size() < 10u * 1000 * 1000) _exit(53);
    }
    kvt::When("the presentation window is open", [] {
        DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
        return w && glx_WindowIsOpen(&app_DocDialog(w)->window);
    }, [] {
        GlxChar* path = glx_StringFromNative(g_path.c_str());
        // 1. Open, Stop pressed at a fifth: nothing opened, the line says so.
        g_press_at = 20;
        ft_OpenDocument(path, 0, 0);
        if (!g_pressed) _exit(60);
        if (pres_FindByPath(path)) _exit(61);
        if (g_texts.empty() || g_texts.back().rfind("Loading stopped", 0) != 0) _exit(62);
        if (!g_bar_seen) _exit(63);
        if (!g_armed_seen) _exit(64);
        if (Seen("All read")) _exit(65);
        // 2. Open left alone: every percentage, then "preparing", then open.
        g_texts.clear();
        g_press_at = -1;
        g_pressed = g_bar_seen = g_armed_seen = false;
        ft_OpenDocument(path, 0, 0);
        Presentation* p = pres_FindByPath(path);
        if (!p || pres_SceneCount(p) != g_scenes || g_scenes < 120) _exit(66);
        if (!Seen("All read")) _exit(67);
        bool hundred = false;
        for (const std::string& t : g_texts) hundred = hundred || PercentOf(t) == 100;
        if (!hundred) _exit(68);
        // 3. Save of a changed copy, Stop pressed at a third of the scenes:
        // the file on disk is the old one, byte for byte.
        g_texts.clear();
        g_press_at = 33;
        g_armed_seen = false;
        SetText(pres_FirstScene(p)->title, u"changed");
        p->modified = p->changed = 1;
        ft_SavePresentation(p);
        if (!g_pressed) _exit(70);
        if (!g_armed_seen) _exit(71);
        if (ReadAll(g_path) != g_old) _exit(72);
        if (!Seen("Saving stopped")) _exit(73);
        glx_StringFree(path);
        _exit(0);
    });
    app_RunLoop();
    _exit(59);
}

// ---- the open roads ------------------------------------------------------------------------

// The document windows (not the viewer's panel, whose button is its own)
// whose Stop button is shown and enabled.
int ArmedWindows() {
    int n = 0;
    Ll2List* open = pres_OpenList();
    for (Ll2Node* node = open ? open->head : nullptr; node; node = node->next)
        for (ViewPair& v : static_cast<Presentation*>(node->data)->views) {
            if (!v.kind || !v.window || v.kind == VIEW_KIND_CONTROL_PANEL) continue;
            GlxDialogItem* b = glx_DialogFindItemNamed(app_DocDialog(v.window), "STOP_STATUS_BUTTON");
            if (b && glx_ItemIsShown(b) && glx_ItemIsEnabled(b)) n++;
        }
    return n;
}

int g_most_armed = 0;     // the most windows seen armed at one status text
void RoadStatus(const GlxChar* text) {
    g_status(text);
    int n = ArmedWindows();
    if (n > g_most_armed) g_most_armed = n;
}

// Handles the program's events until cond holds (for at most 60 s; then
// the child ends with code).
void Until(bool (*cond)(), int code) {
    for (int i = 0; i < 6000 && !cond(); i++) {
        glx_EventProcessPending();
        if (!cond()) usleep(10000);
    }
    if (!cond()) _exit(code);
}

void Press(GlxDialog* w, GlxDialogItem* item, int type, int key) {
    GlxRect r;
    glx_ItemGetWindowRect(item, &r);
    GlxInputEvent e{};
    e.type = type;
    e.key = key;
    e.x = r.x + r.w / 2;
    e.y = r.y + r.h / 2;
    e.click_count = 1;
    e.window = &w->window;
    glx_WindowSimulateInput(&w->window, &e);
}

std::string g_first_path, g_second_path;

bool Loaded(const std::string& path) {
    bool found = false;
    for (const std::string& name : {path, "file://" + path}) {
        GlxChar* p = glx_StringFromNative(name.c_str());
        found = found || pres_FindByPath(p) != nullptr;
        glx_StringFree(p);
    }
    return found;
}

TEST(FileStopProgram, OpenRoadsChildRun) {
    if (!std::getenv("KV_FILE_STOP_ROADS_CHILD")) GTEST_SKIP() << "run by OpenRoadsLeaveNoStopButtonArmed";
    alarm(240);
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(AnswerYes);
    g_hooks = *pres_ShellHooks();
    g_status = g_hooks.status_text;
    g_hooks.status_text = RoadStatus;
    pres_SetShellHooks(&g_hooks);
    const std::string home = std::getenv("HOME");
    g_first_path = home + "/first.qvp";
    g_second_path = home + "/second.qvp";
    for (const std::string& path : {g_first_path, g_second_path}) {
        Presentation* p = pres_New();
        if (!p) _exit(50);
        for (int i = 1; i <= 12; i++) {
            Scene* s = pres_SceneNew(p, 0);
            if (!s) _exit(51);
            SetText(s->title, std::u16string(2000, char16_t(u'a' + i)));
            pres_InsertScene(s, p, i, 0);
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || pres_WriteFile(f, p, nullptr) < 0 || std::fclose(f) != 0) _exit(52);
        pres_Destroy(p);
    }
    kvt::When("the presentation window is open", [] { return Window() != nullptr; }, [] {
        GlxDialog* origin = Window();
        if (!origin) _exit(53);
        if (ArmedWindows() != 0) _exit(54);
        // 1. Help > Contents: the help opens in the viewer.
        g_most_armed = 0;
        if (!glx_MenuClickEntry(glx_DialogGetMenuBar(origin), glx_InternTag("HLP_1"))) _exit(60);
        Until([] { return show_State()->presentation != nullptr; }, 61);
        if (g_most_armed < 1) _exit(62);
        if (ArmedWindows() != 0) _exit(63);
        if (app_TransferActive(nullptr)) _exit(64);
        show_StopNow(show_State());
        glx_EventProcessPending();
        // 2. File > Open, a name chosen in the dialog.
        g_most_armed = 0;
        if (!glx_MenuClickEntry(glx_DialogGetMenuBar(origin), glx_InternTag("C_MB_FIL_OPEN"))) _exit(65);
        GlxDialog* d = ft_OpenDialog();
        if (!d || !glx_WindowIsOpen(&d->window)) _exit(66);
        shelltest::TypeAndGo(d, g_first_path);
        Until([] { return Loaded(g_first_path); }, 67);
        if (g_most_armed < 1) _exit(68);
        if (ArmedWindows() != 0) _exit(69);
        // 3. A name typed in the origin window's status line: a click on
        // the line shows the field; Return opens what it says, with the
        // show's exported KV_HOME_DIR (the home folder) expanded.
        g_most_armed = 0;
        GlxDialogItem* line = glx_DialogFindItemNamed(origin, "TEXT_STATUS_AREA");
        GlxDialogItem* field = glx_DialogFindItemNamed(origin, "TEXT_INPUT_AREA");
        if (!line || !field) _exit(70);
        Press(origin, line, GLX_INPUT_BUTTON_DOWN, 0);
        Press(origin, line, GLX_INPUT_BUTTON_UP, 0);
        glx_EventProcessPending();
        if (!glx_ItemIsShown(field)) _exit(71);
        glx_TextItemSetTextNative(field, "");
        glx_TextItemType(field, "$KV_HOME_DIR/second.qvp");
        Press(origin, field, GLX_INPUT_KEY_DOWN, GLX_KEY_RETURN);
        Until([] { return Loaded(g_second_path); }, 72);
        if (g_most_armed < 1) _exit(73);
        if (ArmedWindows() != 0) _exit(74);
        if (app_TransferActive(nullptr)) _exit(75);
        _exit(0);
    });
    app_RunLoop();
    _exit(59);
}

TEST(FileStopProgram, OpenRoadsLeaveNoStopButtonArmed) {
    Xserver x;
    if (!x.Start(600, 200, 900)) GTEST_SKIP() << "Xvfb could not be started";
    int st = xtest::RunChild(x, "KV_FILE_STOP_ROADS_CHILD", "FileStopProgram.OpenRoadsChildRun", false);
    x.Stop();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST(FileStopProgram, OpenAndSaveOfALargePresentationStopPartWay) {
    Xserver x;
    if (!x.Start(600, 200, 900)) GTEST_SKIP() << "Xvfb could not be started";
    char tmpl[] = "/tmp/kvstopxXXXXXX";
    std::string dir = mkdtemp(tmpl);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("KV_FILE_STOP_CHILD", "1", 1);
        setenv("KV_FILE_STOP_DIR", dir.c_str(), 1);
        setenv("DISPLAY", (":" + std::to_string(x.display)).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("HOME", dir.c_str(), 1);
        execl(self, self, "--gtest_filter=FileStopProgram.ChildRun", static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    x.Stop();
    (void)std::system(("rm -rf '" + dir + "'").c_str());
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

// ---- an EPS import stopped ---------------------------------------------------------------------

// A presentation changed by the user imports an EPS file that runs long
// (a loop that reads nothing, or many thousand lines to read).  The user
// presses the status line's Stop once it is armed for the import: the
// import ends at once with nothing imported and nothing said.  Or, with
// KV_IMPORT_TERM_MARK set, the child writes that file once Stop is armed
// and another process asks the program to end: it ends with the autosave.
std::string g_import_dir;
int g_import_presses = 0;     // Stop clicks made while the import ran
bool g_import_running = false;
std::vector<std::string> g_import_asked;

int RecordAnswerYes(const char* tag, const GlxChar*, int, int) {
    g_import_asked.push_back(tag ? tag : "");
    return 1;
}

// Looks at the window between the program's events: once the import has
// armed Stop, presses it (or writes the mark); until then it looks again
// at the next pass of the loop.
void WatchImport() {
    shelltest::Post([] {
        if (!g_import_running) return;
        GlxDialog* w = Window();
        GlxDialogItem* b = w ? glx_DialogFindItemNamed(w, "STOP_STATUS_BUTTON") : nullptr;
        if (!b || !glx_ItemIsShown(b) || !glx_ItemIsEnabled(b) || !app_TransferActive(pres_Current())) {
            WatchImport();
            return;
        }
        if (const char* mark = std::getenv("KV_IMPORT_TERM_MARK")) {
            FILE* f = std::fopen(mark, "w");
            if (f) std::fclose(f);
            return;   // the request to end comes from outside
        }
        g_import_presses++;
        ClickStop();
    });
}

void ImportByMenu(const std::string& name) {
    GlxDialog* w = Window();
    if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_FIL_IMPT"))) _exit(81);
    GlxDialog* od = ft_OpenDialog();
    if (!od || !glx_WindowIsOpen(&od->window)) _exit(82);
    shelltest::TypeAndGo(od, g_import_dir);
    g_import_running = true;
    WatchImport();
    shelltest::TypeAndGo(od, name);
    g_import_running = false;
    glx_EventProcessPending();
}

int ObjectsIn(Presentation* p) {
    Scene* s = p ? pres_CurrentScene(p) : nullptr;
    int n = 0;
    for (Ll2Node* o = s && s->drawing && s->drawing->objects ? s->drawing->objects->head : nullptr; o; o = o->next)
        n++;
    return n;
}

TEST(FileStopProgram, ImportChildRun) {
    if (!std::getenv("KV_IMPORT_STOP_CHILD")) GTEST_SKIP() << "run by StopEndsAnEpsImportAndARequestToEndSaves";
    alarm(kvt::ScaledSeconds(240));
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(RecordAnswerYes);
    g_import_dir = std::getenv("HOME");
    {
        std::string reading = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n";
        for (int i = 0; i < 400000; i++) reading += "newpath 0 0 moveto 1 1 lineto 0 setlinewidth stroke\n";
        std::ofstream(g_import_dir + "/reading.eps", std::ios::binary) << reading;
        std::ofstream(g_import_dir + "/looping.eps", std::ios::binary)
            << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n{ 1 pop } loop\n";
        Presentation* p = pres_New();
        if (!p) _exit(50);
        Scene* s = pres_SceneNew(p, 0);
        if (!s) _exit(51);
        SetText(s->title, u"as saved");
        pres_InsertScene(s, p, 1, 0);
        g_path = g_import_dir + "/mine.qvp";
        FILE* f = std::fopen(g_path.c_str(), "wb");
        if (!f || pres_WriteFile(f, p, nullptr) < 0 || std::fclose(f) != 0) _exit(52);
        pres_Destroy(p);
    }
    kvt::When("the presentation window is open", [] { return Window() != nullptr; }, [] {
        GlxChar* path = glx_StringFromNative(g_path.c_str());
        ft_OpenDocument(path, 0, 0);
        Presentation* p = pres_FindByPath(path);
        glx_StringFree(path);
        if (!p || !pres_FirstScene(p)) _exit(53);
        glx_EventProcessPending();
        // The user's change, not saved yet.
        SetText(pres_FirstScene(p)->title, u"changed by the user");
        p->modified = p->changed = 1;
        const int before = ObjectsIn(p);
        const bool term = std::getenv("KV_IMPORT_TERM_MARK") != nullptr;
        for (const char* file : {"looping.eps", "reading.eps"}) {
            g_import_presses = 0;
            g_import_asked.clear();
            ImportByMenu(file);
            if (term) _exit(90);   // the request should have ended the program during the import
            if (g_import_presses != 1) _exit(60);
            if (!g_import_asked.empty()) _exit(61);   // no notice of a limit or an empty file
            if (ObjectsIn(p) != before) _exit(62);
            if (app_TransferActive(p)) _exit(63);
            GlxDialogItem* b = glx_DialogFindItemNamed(Window(), "STOP_STATUS_BUTTON");
            if (b && glx_ItemIsShown(b) && glx_ItemIsEnabled(b)) _exit(64);
        }
        _exit(0);
    });
    app_RunLoop();
    _exit(59);
}

// Whether a file under dir holds the bytes.
bool FileUnderHolds(const std::string& dir, const std::string& suffix, const std::u16string& text) {
    std::string list = dir + "/files.txt";
    (void)std::system(("find '" + dir + "' -type f -name '*" + suffix + "' > '" + list + "'").c_str());
    std::istringstream names(ReadAll(list));
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2), swapped;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) swapped += std::string{bytes[i + 1], bytes[i]};
    for (std::string name; std::getline(names, name);) {
        std::string got = ReadAll(name);
        if (got.find(bytes) != std::string::npos || got.find(swapped) != std::string::npos) return true;
    }
    return false;
}

TEST(FileStopProgram, StopEndsAnEpsImportAndARequestToEndSaves) {
    Xserver x;
    if (!x.Start(600, 200, 900)) GTEST_SKIP() << "Xvfb could not be started";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    for (bool term : {false, true}) {
        SCOPED_TRACE(term ? "a request to end" : "Stop");
        char tmpl[] = "/tmp/kvimpstopXXXXXX";
        std::string dir = mkdtemp(tmpl);
        std::string mark = dir + "/importing";
        pid_t pid = fork();
        if (pid == 0) {
            setenv("KV_IMPORT_STOP_CHILD", "1", 1);
            if (term) setenv("KV_IMPORT_TERM_MARK", mark.c_str(), 1);
            setenv("DISPLAY", (":" + std::to_string(x.display)).c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            setenv("HOME", dir.c_str(), 1);
            execl(self, self, "--gtest_filter=FileStopProgram.ImportChildRun", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (term) {
            const bool importing = kvt::WaitUntil("the import to arm Stop", [&] { return access(mark.c_str(), F_OK) == 0; });
            EXPECT_TRUE(importing);
            kill(pid, SIGTERM);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
        EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, term ? 128 + SIGTERM : 0);
        if (term) {
            EXPECT_TRUE(FileUnderHolds(dir, ".sav", u"changed by the user"));
        }
        (void)std::system(("rm -rf '" + dir + "'").c_str());
    }
    x.Stop();
}
