// test_pres_sweep.cpp - a presentation holding every kind of object, made
// in the program's windows as a user makes one (placeholders of new
// scenes, a data chart from the gallery, a table and a bullet chart from
// their commands, pictures, groups nested two deep, a text object showing
// a chart's title, a text with a hyperlink), with everything registered
// as the program registers it.  A chunk mutation sweep over its file:
// every chunk dropped, duplicated and moved; each variant either fails
// cleanly or reads a presentation that saves and reads again, and is
// destroyed, all under the sanitizers.
#include <gtest/gtest.h>
#include "common/kv_wait.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chart/datasheet/ds_hooks.h"
#include "chart/dialogs/cd_dialogs.h"
#include "chart/dialogs/cd_frame.h"
#include "chart/table/tbl_table.h"
#include "core/ll2.h"
#include "core/undo.h"
#include "document/clip.h"
#include "document/pres_drawings.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/ob_object.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "editor/ve_records.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "raster/pmap.h"
#include "raster/raster.h"
#include "shell/app_cmd.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "text/txt_record.h"
#include "views/sorter.h"
#include "xserver.h"

extern char** environ;

namespace {
using namespace presdraw;

pmap* Picture(int w, int h, int depth, uint32_t seed) {
    pmap* p = pmap_create(w, h, depth, nullptr);
    if (!p) return nullptr;
    for (int y = 0; y < h; y++)
        for (int k = 0; k < p->stride; k++) p->pixels[int64_t(y) * p->stride + k] = uint8_t(seed * 31 + y * 7 + k);
    return p;
}

DrawObject* Image(pmap* picture, float x, float y, ObjectManager* m) {
    float origin[2] = {x, y};
    return ob_image_New(picture, origin, Box(x, y, x + 40, y + 30), 0, nullptr, m);
}

DrawObject* GroupOf(std::initializer_list<DrawObject*> members, ObjectManager* m) {
    Ll2List* list = ll2_create();
    for (DrawObject* o : members) ll2_append(list, o);
    DrawObject* g = ob_group_New(list, nullptr, m);
    for (DrawObject* o : members) o->parent = g;
    return g;
}

class PresSweep : public ::testing::Test {
protected:
    static inline std::string home_;
    static inline std::vector<unsigned char> good_;

    // The program's start as the chart tests make it, once a process.
    static void SetUpTestSuite() {
        char t[] = "/tmp/kvpressweepXXXXXX";
        ASSERT_TRUE(::mkdtemp(t));
        home_ = t;
        setenv("HOME", home_.c_str(), 1);
        setenv("ZEB_NO_MDI_LAF", "1", 1);
        app_ResourcesInit();
        msg_Init();
        command_table_register();
        xtip_MyConfirmClass();
        xtip_DialogClass();
        qve_system_init();
        raster_Init();
        pres_OpenListInit();
        main_window_build();
        ds_RegisterHooks();
        good_ = Build();
    }
    static void TearDownTestSuite() {
        app_ToolrailClear(0);
        Ll2List* open = pres_OpenList();
        while (open && open->head) app_DestroyPresentation(static_cast<Presentation*>(open->head->data));
        main_window_shutdown(nullptr);
        msg_Shutdown();
        std::system(("rm -rf " + home_).c_str());
    }
    static GlxDialog* Window(Presentation* p, int kind) {
        DocWindow* d = app_ViewWindow(p, kind);
        return d ? app_DocDialog(d) : nullptr;
    }
    static bool Issue(GlxDialog* on, const char* tag) {
        bool ok = on && glx_IssueCommand(&on->window.object, glx_InternTag(tag), nullptr) != 0;
        glx_EventProcessPending();
        return ok;
    }
    // Chart > Add Chart..., a column chart with sample data, OK.
    static SceneChart* AddColumnChart(GlxDialog* w, Scene* s) {
        GlxMenu* bar = glx_DialogGetMenuBar(w);
        if (!bar || !glx_MenuClickEntry(bar, glx_InternTag("C_MB_CHR_ADDC"))) return nullptr;
        glx_EventProcessPending();
        ChartDialog* gallery = cd_Find(CD_GALLERY);
        if (!gallery) return nullptr;
        GlxDialog* gd = &gallery->confirm->dialog;
        glx_PaletteSelectItem(glx_DialogFindItemNamed(gd, "CHT_GG_CHART_TYPE"), glx_InternTag("ADD_COLUMN"));
        glx_ToggleSetValue(glx_DialogFindItemNamed(gd, "CHT_GG_SAMPLE_DATA"), 1);
        cd_Press(gallery, GLX_CONFIRM_OK);
        glx_EventProcessPending();
        return pres_SceneLastChart(s);
    }
    // The add-table command and its dialog's OK.
    static SceneChart* AddTable(GlxDialog* w, Scene* s) {
        if (!Issue(w, "ADD_TABLE")) return nullptr;
        auto* dialog = reinterpret_cast<GlxConfirm*>(newtable_Build());
        if (!dialog) return nullptr;
        glx_ConfirmPress(dialog, GLX_CONFIRM_OK);
        glx_EventProcessPending();
        SceneChart* c = pres_SceneLastChart(s);
        return c && c->kind == CHART_TABLE ? c : nullptr;
    }

    // Scenes made in the editor view.  The first: its placeholders, a
    // column chart, a table, a group nested two deep holding a picture, a
    // text object with a hyperlink and a text object showing the chart's
    // title.  The second, its drawing in a drawing manager: its
    // placeholders, a bullet chart and a group nested two deep holding a
    // picture.  The third: the second copied and pasted in the sorter.
    // The file's bytes.
    static std::vector<unsigned char> Build() {
        Presentation* p = new_document_window();
        EXPECT_NE(p, nullptr);
        if (!p) return {};
        app_SetCurrentViewKind(VIEW_KIND_EDITOR);
        app_ShowPresentation(p, pres_CurrentScene(p), 0);
        glx_EventProcessPending();
        GlxDialog* w = Window(p, VIEW_KIND_EDITOR);
        EXPECT_NE(w, nullptr);
        Scene* s1 = pres_CurrentScene(p);
        EXPECT_EQ(qve_EnsureSceneDrawing(p, s1), 0);
        SetText(s1->title, "Every kind of object");
        SceneChart* column = AddColumnChart(w, s1);
        EXPECT_NE(column, nullptr);
        EXPECT_NE(AddTable(w, s1), nullptr);
        ObjectManager* m = s1->drawing->obm;
        DrawObject* linked = ob_doc_New(TextOfStr("Read more"), std::array<float, 2>{5, 300}.data(),
                                        Box(0, 0, 120, 30), nullptr, m);
        LinkRecord* link = link_New(LINK_TARGET);
        link_SetString(&link->url, u"file:///elsewhere.zeb#2");
        ob_SetHostData(linked, link);
        DrawObject* inner = GroupOf({Image(Picture(7, 5, 24, 2), 0, 0, m),
                                     ob_circ_New(20, 20, 8, 0, 0, 0, 1, nullptr, m)}, m);
        Add(s1->drawing, GroupOf({inner, ob_rf_New(1, 1, 8, 8, 2, nullptr, m), linked}, m));
        if (column) Add(s1->drawing, Borrowing(column->title, m));
        Scene* s2 = pres_SceneNew(p, 0);
        EXPECT_EQ(pres_InsertScene(s2, p, 2, 0), 0);
        // The second scene's drawing in a drawing manager with an object
        // manager, as files of earlier builds hold them: the manager's
        // table of every object comes before the drawing's lists.
        VrectManager* mgr = vr_mgr_New();
        mgr->obm = obm_New();
        s2->drawing = vr_New(mgr);
        EXPECT_EQ(qve_EnsureSceneDrawing(p, s2), 0);
        pres_SetCurrentScene(p, s2);
        glx_EventProcessPending();
        EXPECT_TRUE(Issue(w, "ADD_BULLET"));
        SceneChart* bullets = pres_SceneLastChart(s2);
        EXPECT_TRUE(bullets && bullets->kind == CHART_BULLETS);
        m = s2->drawing->obm;
        DrawObject* pictured = GroupOf({Image(Picture(5, 4, 8, 3), 2, 2, m),
                                        ob_path_New(Line(0, 0, 9, 9), nullptr, m)}, m);
        Add(s2->drawing, GroupOf({pictured, ob_circ_New(30, 30, 4, 0, 0, 0, 1, nullptr, m)}, m));
        // Edit > Copy and Edit > Paste in the sorter, the second scene selected.
        EXPECT_TRUE(Issue(w, "VIEW_SORTER"));
        GlxDialog* sorter = Window(p, VIEW_KIND_SORTER);
        EXPECT_NE(sorter, nullptr);
        SorterState* st = srt_State(p);
        EXPECT_NE(st, nullptr);
        if (st) {
            srt_DeselectAll(p);
            EXPECT_EQ(clip_SelAddScene(s2, p, st->selection), 0);
        }
        EXPECT_TRUE(Issue(sorter, "COPY"));
        EXPECT_TRUE(Issue(sorter, "PASTE"));
        EXPECT_EQ(pres_SceneCount(p), 3);
        EXPECT_TRUE(Issue(sorter, "VIEW_EDITOR"));
        for (Ll2Node* n = p->scenes->head; n; n = n->next) pres_SceneThumbnailUpdate(static_cast<Scene*>(n->data));
        std::vector<unsigned char> bytes = Write(p);
        // Its windows close: what the variants read is not shown.
        app_DestroyPresentation(p);
        glx_EventProcessPending();
        return bytes;
    }

    // Reads a variant, saves and reads what it read, destroys both.
    static int Variant(const std::vector<unsigned char>& bytes) {
        int read = ReadVariant(bytes);
        pres_SetCurrent(nullptr);
        return read;
    }
};

// Kinds of the objects at every depth of a list, with the deepest group
// nesting (1: a group of leaves).
void CountKinds(Ll2List* l, std::map<int, int>* kinds, int depth, int* deepest) {
    for (Ll2Node* n = l ? l->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        (*kinds)[o->kind]++;
        if (Ll2List* members = ob_Members(o)) {
            *deepest = std::max(*deepest, depth + 1);
            CountKinds(members, kinds, depth + 1, deepest);
        }
    }
}

TEST_F(PresSweep, TheFileHoldsEveryKindAndReadsBackAlike) {
    ASSERT_FALSE(good_.empty());
    Presentation* q = Read(good_);
    ASSERT_NE(q, nullptr) << pres_LastError();
    ASSERT_EQ(pres_SceneCount(q), 3);
    std::map<int, int> kinds, charts;
    int deepest = 0, placeholders = 0, links = 0, borrowed = 0;
    for (Ll2Node* n = q->scenes->head; n; n = n->next) {
        auto* s = static_cast<Scene*>(n->data);
        ASSERT_NE(s->drawing, nullptr);
        CountKinds(s->drawing->objects, &kinds, 0, &deepest);
        for (Ll2Node* c = s->charts->head; c; c = c->next) charts[static_cast<SceneChart*>(c->data)->kind]++;
        std::function<void(Ll2List*)> texts = [&](Ll2List* l) {
            for (Ll2Node* k = l ? l->head : nullptr; k; k = k->next) {
                auto* o = static_cast<DrawObject*>(k->data);
                if (ob_HostData(o)) links++;
                if (o->kind == OB_KIND_TEXT) {
                    auto* d = static_cast<DocKindData*>(o->kind_data);
                    placeholders += d->placeholder_word == 1;
                    borrowed += (d->doc_flags & 0x20u) != 0;
                }
                texts(ob_Members(o));
            }
        };
        texts(s->drawing->objects);
    }
    EXPECT_GE(deepest, 2) << "groups nested two deep";
    for (int kind : {OB_KIND_GROUP, OB_KIND_CHART, OB_KIND_BCHART, OB_KIND_TEXT, OB_KIND_PATH, OB_KIND_CIRCLE,
                     OB_KIND_RRECT, OB_KIND_IMAGE})
        EXPECT_GT(kinds[kind], 0) << "kind " << kind;
    EXPECT_GT(charts[CHART_BULLETS], 0);
    EXPECT_GT(charts[CHART_TABLE], 0);
    EXPECT_GT(charts[1], 0) << "a column chart";
    EXPECT_GT(placeholders, 0);
    EXPECT_GT(links, 0);
    EXPECT_GT(borrowed, 0);
    std::vector<unsigned char> again = Write(q);
    Presentation* r = Read(again);
    ASSERT_NE(r, nullptr) << pres_LastError();
    EXPECT_EQ(Write(r), again);
    pres_Destroy(r);
    pres_Destroy(q);
    pres_SetCurrent(nullptr);
}

TEST_F(PresSweep, ChunkMutationSweep) {
    auto chunks = Chunks(good_);
    ASSERT_GT(chunks.size(), 20u);
    ASSERT_EQ(Join(good_, chunks), good_);
    int read = 0, variants = 0;
    const size_t n = chunks.size();
    for (size_t i = 0; i < n; i++) {
        auto dropped = chunks;
        dropped.erase(dropped.begin() + long(i));
        read += Variant(Join(good_, dropped));
        variants++;
        ASSERT_FALSE(HasFailure()) << "drop " << i;
        for (size_t j = 0; j <= n; j++) {
            auto dup = chunks;
            dup.insert(dup.begin() + long(j), chunks[i]);
            read += Variant(Join(good_, dup));
            variants++;
            ASSERT_FALSE(HasFailure()) << "dup " << i << " at " << j;
            if (j < n && j != i) {
                auto moved = dropped;
                moved.insert(moved.begin() + long(j), chunks[i]);
                read += Variant(Join(good_, moved));
                variants++;
                ASSERT_FALSE(HasFailure()) << "move " << i << " to " << j;
            }
        }
    }
    EXPECT_GT(read, 0);
    std::printf("%d of %d variants read\n", read, variants);
}

}  // namespace

// ---- the real program -------------------------------------------------------------------
namespace {

// Starts a program (no shell) with extra environment, its output to a
// log file; the pid, or -1.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env, const std::string& log) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        bool over = false;
        for (const std::string& x : extra_env)
            if (std::strncmp(*e, x.c_str(), x.find('=') + 1) == 0) over = true;
        if (!over) env.emplace_back(*e);
    }
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return err == 0 ? pid : -1;
}

// The child's wait status if it has ended, else -1.
int Ended(pid_t pid) {
    int st = 0;
    return waitpid(pid, &st, WNOHANG) == pid ? st : -1;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!kvt::WaitUntil("a stopped process to end", [pid] {
            int st = 0;
            return waitpid(pid, &st, WNOHANG) == pid;
        })) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// A visible top-level window of a process on a display.
struct XWindow {
    std::string id, name;
    int x = 0, y = 0, width = 0;
};

std::string Xdotool(const std::string& display, const std::string& args) {
    std::string out;
    kvt::RunCommand("DISPLAY=" + display + " xdotool " + args + " 2>/dev/null", &out);
    return out;
}

std::vector<XWindow> Windows(const std::string& display, pid_t pid) {
    std::vector<XWindow> out;
    std::string ids = Xdotool(display, "search --onlyvisible --pid " + std::to_string(pid) + " --name .");
    size_t at = 0;
    while (at < ids.size()) {
        size_t end = ids.find('\n', at);
        if (end == std::string::npos) end = ids.size();
        XWindow w;
        w.id = ids.substr(at, end - at);
        at = end + 1;
        if (w.id.empty()) continue;
        w.name = Xdotool(display, "getwindowname " + w.id);
        if (!w.name.empty() && w.name.back() == '\n') w.name.pop_back();
        std::string g = Xdotool(display, "getwindowgeometry --shell " + w.id);
        for (auto [key, field] : {std::pair<const char*, int*>{"\nX=", &w.x}, {"\nY=", &w.y}, {"WIDTH=", &w.width}}) {
            size_t k = g.find(key);
            if (k != std::string::npos) *field = std::atoi(g.c_str() + k + std::strlen(key));
        }
        out.push_back(w);
    }
    return out;
}

// The program's main window (wide) and its small message or question
// window as they are now.
void FindWindows(const std::string& display, pid_t pid, XWindow* main, XWindow* small) {
    *main = XWindow{};
    *small = XWindow{};
    for (const XWindow& w : Windows(display, pid)) {
        if (w.width >= 600) *main = w;
        else if (w.width > 0) *small = w;
    }
}

// The same, once they are there (empty ids when not within the limit).
void WaitWindows(const std::string& display, pid_t pid, bool want_small, XWindow* main, XWindow* small) {
    kvt::WaitUntil(want_small ? "the program's window and its message" : "the program's window", [&] {
        FindWindows(display, pid, main, small);
        return !main->id.empty() && (!small->id.empty() || !want_small);
    }, 90000);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The real program, started on a private X server with a window manager
// and one file on its command line, as a user starts it: a handful of
// variants of the sweep (the file as written, a scene-drawing chunk twice
// for a drawing with and without a drawing manager, a scene-drawing chunk
// dropped or moved before the presentation record, a
// thumbnail twice).  A variant that does not read shows the program's
// message window over the untitled presentation; one that reads opens
// without a message.  Either way the program still runs afterwards (the
// half-read presentation was destroyed during the open) and its output
// holds no sanitizer report.
TEST_F(PresSweep, TheProgramOpensDamagedCopiesWithAMessageOrWhole) {
    auto chunks = Chunks(good_);
    std::vector<size_t> sldd, tbnd;
    size_t prsd = 0;
    for (size_t i = 0; i < chunks.size(); i++) {
        uint32_t id = Be32(chunks[i], 0);
        if (id == riff_Id("sldd")) sldd.push_back(i);
        if (id == riff_Id("tbnd")) tbnd.push_back(i);
        if (id == riff_Id("prsd")) prsd = i;
    }
    ASSERT_EQ(sldd.size(), 3u);
    ASSERT_FALSE(tbnd.empty());
    auto dup = [&](size_t i) {
        auto v = chunks;
        v.insert(v.begin() + long(i + 1), chunks[i]);
        return v;
    };
    auto drop = [&](size_t i) {
        auto v = chunks;
        v.erase(v.begin() + long(i));
        return v;
    };
    auto move_before = [&](size_t i, size_t j) {
        auto v = drop(i);
        v.insert(v.begin() + long(j), chunks[i]);
        return v;
    };
    const std::vector<std::pair<std::string, std::vector<std::vector<unsigned char>>>> variants = {
        {"as-written", chunks},
        {"managed-scene-drawing-twice", dup(sldd[1])},
        {"first-scene-drawing-twice", dup(sldd[0])},
        {"scene-drawing-dropped", drop(sldd[1])},
        {"scene-drawing-before-presentation", move_before(sldd[0], prsd)},
        {"thumbnail-twice", dup(tbnd[0])},
    };
    xtest::Xserver x;
    if (!x.Start(900, 200, 1200)) GTEST_SKIP() << "Xvfb could not be started";
    const std::string display = ":" + std::to_string(x.display);
    std::string dir = kvt::ScratchDir("program");
    pid_t wm = Spawn({"/usr/bin/openbox", "--sm-disable"}, {"DISPLAY=" + display}, dir + "/wm.log");
    // An EWMH window manager answers for the desktops once it runs.
    ASSERT_TRUE(kvt::WaitUntil("the window manager on " + display, [&] {
        return std::system(("DISPLAY=" + display + " xdotool get_desktop >/dev/null 2>&1").c_str()) == 0;
    }));
    int messages = 0, whole = 0;
    for (const auto& [name, v] : variants) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> bytes = Join(good_, v);
        Presentation* q = Read(bytes);
        const bool reads = q != nullptr;
        if (q) pres_Destroy(q);
        pres_SetCurrent(nullptr);
        std::string file = dir + "/" + name + ".zeb";
        ASSERT_TRUE(kvt::WriteFile(file, bytes));
        std::string home = dir + "/home-" + name;
        ::mkdir(home.c_str(), 0700);
        std::string log = dir + "/" + name + ".log";
        pid_t prog = Spawn({KV_BUILD_DIR_TEXT "/kavaleer", "-nobanner", file},
                           {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "HOME=" + home,
                            "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0",
                            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1",
                            "LSAN_OPTIONS=suppressions=" KV_SOURCE_DIR_TEXT "/tools/lsan.supp"},
                           log);
        ASSERT_GT(prog, 0);
        XWindow main, small;
        WaitWindows(display, prog, !reads, &main, &small);
        EXPECT_FALSE(main.id.empty()) << ReadText(log);
        if (!reads) {
            // The message (or question) stands over the untitled presentation.
            EXPECT_FALSE(small.id.empty()) << "no message for a file that does not read\n" << ReadText(log);
            EXPECT_TRUE(small.name == "Kavalerion" || small.name == "Kavalerion - Question") << small.name;
            if (!small.id.empty()) messages++;
        } else {
            // Read whole: no message comes (a second and a half after the
            // window came up, as long as it would have taken).
            usleep(1500 * 1000);
            FindWindows(display, prog, &main, &small);
            EXPECT_TRUE(small.id.empty()) << "a message for a file that reads: " << small.name;
            if (small.id.empty()) whole++;
        }
        // Still running: what the open destroyed did not bring it down.
        EXPECT_EQ(Ended(prog), -1) << ReadText(log);
        Stop(prog);
        std::string out = ReadText(log);
        for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error"})
            EXPECT_EQ(out.find(report), std::string::npos) << out;
        if (HasFailure()) break;
    }
    Stop(wm);
    x.Stop();
    EXPECT_GT(messages, 0);
    EXPECT_GT(whole, 0);
}
