// The open and save-as dialogs and the tool strip, driven as a user drives
// them: typing into the file-name field, pressing the dialog's buttons,
// clicking rows of the list, choosing filters and places.  The save-as
// dialog runs modally, so each of its scripts is posted to the event loop
// before the command that runs it.
#include <gtest/gtest.h>
#include "common/kv_permissions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "core/evt.h"
#include "core/ll2.h"
#include "document/ft_dirbrowse.h"
#include "document/ft_dirlist.h"
#include "document/ft_filedlg.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/ft_save.h"
#include "document/pres_file.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "resource/res.h"
#include "shell/app_busy.h"
#include "shell/app_close.h"
#include "shell/app_cmd.h"
#include "shell/app_doclink.h"
#include "shell/app_filedlg.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "shell_test_util.h"

namespace {

using shelltest::NewPresentation;
using shelltest::Post;
using shelltest::TypeAndGo;
using shelltest::Window;

std::vector<std::string> g_asked;
std::vector<int> g_answers;
int Scripted(const char* tag, const GlxChar* text, int, int) {
    g_asked.push_back(std::string(tag) + ":" + glx_StringToStd(text));
    if (g_answers.empty()) return 1;
    int a = g_answers.front();
    g_answers.erase(g_answers.begin());
    return a;
}

const PresShellHooks kShellHooks = {
    .notice = app_DocumentNotice,
    .string = app_StringRef,
    .pref_bool = nullptr,
    .busy_begin = app_BusyBegin,
    .busy_end = app_BusyEnd,
    .status_text = nullptr,
    .stop_pressed = nullptr,
    .show_presentation = app_ShowPresentation,
    .follow_link = nullptr,
    .view_window = nullptr,
};

std::string Text(const GlxChar* s) { return glx_StringToStd(s); }
std::string Take(GlxChar* s) {
    std::string r = Text(s);
    glx_StringFree(s);
    return r;
}

class FileDialogs : public ::testing::Test {
protected:
    std::string dir_;
    std::string home_;
    void SetUp() override {
        char t[] = "/tmp/kvfiledlgXXXXXX";
        ASSERT_TRUE(::mkdtemp(t));
        dir_ = t;
        home_ = dir_ + "-home";
        ::mkdir(home_.c_str(), 0700);
        setenv("HOME", home_.c_str(), 1);
        setenv("ZEB_NO_MDI_LAF", "1", 1);
        app_ResourcesInit();
        msg_Init();
        command_table_register();
        xtip_MyConfirmClass();
        xtip_DialogClass();
        pres_OpenListInit();
        main_window_build();
        pres_SetShellHooks(&kShellHooks);
        app_FileDialogsInit();
        msg_SetObserver(Scripted);
        glx_EventSetDoubleClickInterval(450);
    }
    void TearDown() override {
        msg_SetObserver(nullptr);
        ft_FileDialogsShutdown();
        app_ToolrailClear(0);
        Ll2List* open = pres_OpenList();
        while (open && open->head) app_DestroyPresentation(static_cast<Presentation*>(open->head->data));
        main_window_shutdown(nullptr);
        msg_Shutdown();
        std::system(("rm -rf " + dir_ + " " + home_).c_str());
    }
    void Touch(const std::string& name, const char* bytes = "x") {
        FILE* f = std::fopen((dir_ + "/" + name).c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs(bytes, f);
        std::fclose(f);
    }
    static GlxDialogItem* Item(GlxDialog* d, const char* tag) { return glx_DialogFindItemNamed(d, tag); }
    static std::vector<std::string> Rows(GlxDialog* d) {
        std::vector<std::string> r;
        GlxDialogItem* list = Item(d, "DIR_CONTENTS");
        for (int i = 0; i < glx_ListCount(list); i++) r.push_back(Take(glx_ListGetString(list, i)));
        return r;
    }
    static int RowOf(GlxDialog* d, const std::string& name) {
        std::vector<std::string> rows = Rows(d);
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i] == name) return int(i);
        return -1;
    }
    // A press on a row of the list, through the window's own input.
    static void Press(GlxDialog* d, int row) {
        GlxDialogItem* list = Item(d, "DIR_CONTENTS");
        glx_EventProcessPending();                  // the dialog shown and laid out first
        GlxRect r;
        glx_ItemGetWindowRect(list, &r);
        for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
            GlxInputEvent e{};
            e.type = type;
            e.x = r.x + 40;
            e.y = r.y + r.h - row * 18 - 9;
            e.click_count = 1;
            glx_WindowSimulateInput(&d->window, &e);
        }
    }
    static void DoubleClick(GlxDialog* d, int row) {
        Press(d, row);
        Press(d, row);
    }
    // A lone click acts once the double-click interval has passed.
    static void SingleClick(GlxDialog* d, int row) {
        Press(d, row);
        for (int i = 0; i < 90; i++) {          // twice the interval
            glx_EventProcessPending();
            usleep(10000);
        }
        glx_EventProcessPending();
    }
    bool Asked(const char* tag) {
        for (const auto& a : g_asked)
            if (a.rfind(std::string(tag) + ":", 0) == 0) return true;
        return false;
    }
};

bool Exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

// An installation whose dialog file cannot be found says so when the user
// asks for the open dialog, instead of doing nothing.
TEST_F(FileDialogs, MissingDialogFileIsReported) {
    std::string settings = dir_ + "/empty.conf";
    Touch("empty.conf", "");
    std::string old_settings = std::getenv("KV_SETTINGS_FILE") ? std::getenv("KV_SETTINGS_FILE") : "";
    setenv("KV_SETTINGS_FILE", settings.c_str(), 1);
    glx_SettingsReload();
    res_SetKitResourceDir(dir_.c_str());
    g_asked.clear();
    ft_OpenDialogShow(nullptr);
    EXPECT_TRUE(Asked("OPEN1001"));
    EXPECT_EQ(ft_OpenDialog(), nullptr);
    if (old_settings.empty()) unsetenv("KV_SETTINGS_FILE");
    else setenv("KV_SETTINGS_FILE", old_settings.c_str(), 1);
    glx_SettingsReload();
}

// A new presentation saved under a name through the dialog, closed, and
// opened again through the open dialog by a double click on its row.
TEST_F(FileDialogs, CreateSaveCloseAndOpenAgainThroughTheDialogs) {
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    p->modified = 1;
    GlxDialog* w = Window(p);
    ASSERT_NE(w, nullptr);
    Post([this] {
        GlxDialog* d = ft_SaveAsDialog();
        ASSERT_TRUE(glx_WindowIsOpen(&d->window));
        TypeAndGo(d, dir_);                         // a directory: the browser moves there
        EXPECT_EQ(Text(ft_DirListPath(ft_SaveAsDialogBrowser(0))), dir_);
        glx_TextItemSetTextNative(Item(d, "DESCRIPTION"), "Quarterly talk");
        TypeAndGo(d, "talk.zeb");
    });
    glx_IssueCommand(&w->window.object, glx_InternTag("C_MB_FIL_SAVE"), nullptr);
    ASSERT_TRUE(Exists(dir_ + "/talk.zeb")) << (g_asked.empty() ? "" : g_asked.back());
    EXPECT_FALSE(glx_WindowIsOpen(&ft_SaveAsDialog()->window));
    EXPECT_EQ(Text(p->path), "file://" + dir_ + "/talk.zeb");
    EXPECT_EQ(p->modified, 0);
    EXPECT_NE(Text(glx_WindowGetTitle(&w->window)).find("talk.zeb"), std::string::npos);
    // A new presentation's file is private; the user opens it to others,
    // and File > Save keeps that.
    struct stat st{};
    ASSERT_EQ(::stat((dir_ + "/talk.zeb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::chmod((dir_ + "/talk.zeb").c_str(), 0644), 0);
    p->modified = 1;
    glx_IssueCommand(&w->window.object, glx_InternTag("C_MB_FIL_SAVE"), nullptr);
    EXPECT_EQ(p->modified, 0);
    ASSERT_EQ(::stat((dir_ + "/talk.zeb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(app_ClosePresentation(p), 1);
    EXPECT_EQ(pres_FindByPath(u"talk.zeb"), nullptr);

    Presentation* other = NewPresentation();
    GlxDialog* ow = Window(other);
    glx_IssueCommand(&ow->window.object, glx_InternTag("C_MB_FIL_OPEN"), nullptr);
    GlxDialog* od = ft_OpenDialog();
    ASSERT_NE(od, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&od->window));
    TypeAndGo(od, dir_);
    int row = RowOf(od, "talk.zeb");
    ASSERT_GE(row, 0);
    SingleClick(od, row);                           // selected: its description and title shown
    EXPECT_EQ(Take(glx_TextItemGetText(Item(od, "DESCRIPTION"))), "Quarterly talk");
    EXPECT_NE(Text(Item(od, "FILE_INFO")->title).find("Kavalerion"), std::string::npos);
    DoubleClick(od, row);
    EXPECT_FALSE(glx_WindowIsOpen(&od->window));
    Presentation* back = pres_Current();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back, other);
    EXPECT_EQ(Text(back->path), "file://" + dir_ + "/talk.zeb");
    EXPECT_EQ(Text(back->file_description), "Quarterly talk");
}

// A document opened with a scene reference that names no scene (as from
// the command line, "work1.zeb#$+1"): the notice begins with the
// reference, and the document is shown in its window at its current
// scene and listed as open; opened again the same way, it is not read a
// second time.
TEST_F(FileDialogs, UnknownSceneReferenceShowsTheDocumentAtItsCurrentScene) {
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    const std::string file = dir_ + "/work1.zeb";
    GlxChar* where = glx_StringTryFromNative(file.c_str());
    ASSERT_EQ(ft_SaveToPath(p, where), 1);
    ASSERT_TRUE(Exists(file));
    glx_StringFree(where);
    ASSERT_EQ(app_ClosePresentation(p), 1);
    GlxChar* ref = glx_StringTryFromNative((file + "#$+1").c_str());
    for (int round = 0; round < 2; round++) {
        g_asked.clear();
        EXPECT_EQ(ft_OpenDocument(ref, 0, 0), 1);
        glx_EventProcessPending();
        ASSERT_FALSE(g_asked.empty());
        EXPECT_EQ(g_asked.front().rfind("FS1002:$+1 is not a scene", 0), 0u) << g_asked.front();
        Presentation* back = pres_Current();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(Text(back->path), "file://" + file);
        int listed = 0;
        for (Ll2Node* n = pres_OpenList()->head; n; n = n->next)
            if (Text(static_cast<Presentation*>(n->data)->path) == "file://" + file) listed++;
        EXPECT_EQ(listed, 1) << "round " << round;
        GlxDialog* w = Window(back);
        ASSERT_NE(w, nullptr) << "round " << round;
        EXPECT_TRUE(glx_WindowIsOpen(&w->window));
        EXPECT_EQ(pres_CurrentScene(back), back->scenes->head ? back->scenes->head->data : nullptr);
    }
    glx_StringFree(ref);
}

// A name with blanks and letters outside ASCII, typed with blanks around
// it: saved and opened again under that name, blanks inside kept.
TEST_F(FileDialogs, NamesWithBlanksAreSavedAndOpenedAsTyped) {
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    p->modified = 1;
    GlxDialog* w = Window(p);
    ASSERT_NE(w, nullptr);
    const std::string name = "Plan d\u00e9j\u00e0 vu 2.zeb";
    Post([this, name] {
        GlxDialog* d = ft_SaveAsDialog();
        TypeAndGo(d, dir_);
        TypeAndGo(d, "  " + name + " ");
    });
    glx_IssueCommand(&w->window.object, glx_InternTag("C_MB_FIL_SAVE"), nullptr);
    ASSERT_TRUE(Exists(dir_ + "/" + name)) << (g_asked.empty() ? "" : g_asked.back());
    EXPECT_EQ(Text(p->path), "file://" + dir_ + "/" + name);
    ASSERT_EQ(app_ClosePresentation(p), 1);

    ft_OpenDialogForCommand("C_MB_FIL_OPEN", nullptr);
    GlxDialog* od = ft_OpenDialog();
    ASSERT_NE(od, nullptr);
    TypeAndGo(od, dir_);
    TypeAndGo(od, name);
    EXPECT_FALSE(glx_WindowIsOpen(&od->window)) << (g_asked.empty() ? "" : g_asked.back());
    Presentation* back = pres_Current();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Text(back->path), "file://" + dir_ + "/" + name);
}

// A damaged presentation chosen in the dialog: its notice, and the dialog
// open again on the same directory.
TEST_F(FileDialogs, FailedOpenLeavesTheDialogOpenOnTheSameDirectory) {
    Touch("broken.zeb", "RIFF\x00\x00\x00\x10ZEBFLIST");
    ft_OpenDialogForCommand("C_MB_FIL_OPEN", nullptr);
    GlxDialog* d = ft_OpenDialog();
    TypeAndGo(d, dir_);
    int row = RowOf(d, "broken.zeb");
    ASSERT_GE(row, 0);
    Ll2List* open = pres_OpenList();
    int before = open ? open->count : 0;
    g_asked.clear();
    DoubleClick(d, row);
    EXPECT_FALSE(g_asked.empty()) << "the open road says why";
    EXPECT_TRUE(glx_WindowIsOpen(&d->window));
    EXPECT_EQ(Text(ft_DirListPath(ft_OpenDialogBrowser(0))), dir_);
    EXPECT_EQ(pres_OpenList() ? pres_OpenList()->count : 0, before);
}

// A row that may not be read shows its name in light grey (0xA6 in each
// component where its letters are solid), a readable one in black.
TEST_F(FileDialogs, UnreadableRowsShowTheirNamesInLightGrey) {
    Touch("open.zeb");
    Touch("secret.zeb");
    ::chmod((dir_ + "/secret.zeb").c_str(), 0);
    ::chmod(dir_.c_str(), 0755);
    ft_OpenDialogForCommand("C_MB_FIL_OPEN", nullptr);
    GlxDialog* d = ft_OpenDialog();
    ASSERT_NE(d, nullptr);
    {
        kvt::AsOrdinaryUser user;   // the superuser reads every file
        TypeAndGo(d, dir_);
    }
    const int readable = RowOf(d, "open.zeb"), closed = RowOf(d, "secret.zeb");
    ASSERT_GE(readable, 0);
    ASSERT_GE(closed, 0);
    GlxDialogItem* list = Item(d, "DIR_CONTENTS");
    glx_ItemInvalidate(list);
    glx_EventProcessPending();
    GlxImage* back = glx_ItemBackingImage(list);
    ASSERT_NE(back, nullptr);
    GlxRect r;
    glx_ItemGetWindowRect(list, &r);
    // The darkest component right of the row's icon, where its name is.
    auto darkest = [&](int row) {
        unsigned low = 0xFF;
        const int top = r.y + r.h - row * 18;
        for (int y = top - 18; y < top; y++)
            for (int x = r.x + 19; x < r.x + std::min(int(r.w), 140); x++) {
                uint32_t c = glx_ImagePixelRGB(back, x, y);
                for (int shift : {0, 8, 16}) low = std::min(low, unsigned((c >> shift) & 0xFF));
            }
        return low;
    };
    EXPECT_LT(darkest(readable), 0x30u);
    const unsigned grey = darkest(closed);
    EXPECT_GE(grey, 0xA0u) << std::hex << grey;
    EXPECT_LE(grey, 0xA8u) << std::hex << grey;
}

// A double click on a row that was not selected is one by when the user
// pressed: the program busy past the double-click interval between the two
// presses (the first press's row is read to describe it) still opens the
// file at the second press.
TEST_F(FileDialogs, ADoubleClickCountsByWhenThePressesWereMade) {
    Touch("broken.zeb", "RIFF\x00\x00\x00\x10ZEBFLIST");
    Touch("other.zeb", "RIFF\x00\x00\x00\x10ZEBFLIST");
    ft_OpenDialogForCommand("C_MB_FIL_OPEN", nullptr);
    GlxDialog* d = ft_OpenDialog();
    TypeAndGo(d, dir_);
    int row = RowOf(d, "broken.zeb");
    ASSERT_GE(row, 0);
    GlxDialogItem* list = Item(d, "DIR_CONTENTS");
    ASSERT_NE(glx_ListGetSelection(list), row) << "the row is not selected before the first press";
    glx_EventProcessPending();
    GlxRect r;
    glx_ItemGetWindowRect(list, &r);
    auto press = [&](uint32_t time) {
        for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
            GlxInputEvent e{};
            e.type = type;
            e.x = r.x + 40;
            e.y = r.y + r.h - row * 18 - 9;
            e.time = time;
            glx_WindowSimulateInput(&d->window, &e);
        }
    };
    g_asked.clear();
    press(100000);
    // The program gets to the second press only after the interval (450
    // ms) has run out; the user made it 150 ms after the first.
    for (int i = 0; i < 90; i++) {
        glx_EventProcessPending();
        usleep(10000);
    }
    EXPECT_TRUE(g_asked.empty());
    press(100150);
    glx_EventProcessPending();
    EXPECT_TRUE(Asked("OPEN1000")) << "the file was not opened by the double click";
}

// File > Import shows the dialog titled and its button named for importing,
// without the presentation title line, with pictures and EPS graphs in its
// file types; File > Open shows the open form again.
TEST_F(FileDialogs, ImportHasItsOwnTitleButtonAndEpsFilter) {
    Touch("graph.eps", "%!PS-Adobe-3.0 EPSF-3.0\n");
    Touch("photo.png", "x");
    Touch("talk.zeb", "x");
    auto title = [](GlxDialog* d) { return d->window.title ? Text(d->window.title) : std::string(); };
    auto shown = [](GlxDialog* d, const char* tag) { return glx_ItemIsShown(Item(d, tag)); };
    auto button = [](GlxDialog* d) {
        GlxDialogItem* b = Item(d, "FILE_ACTION");
        return b && b->title ? Text(b->title) : std::string();
    };
    ft_OpenDialogForCommand("C_MB_FIL_IMPT", nullptr);
    GlxDialog* d = ft_OpenDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(title(d), "Import");
    EXPECT_EQ(button(d), "Import");
    EXPECT_FALSE(shown(d, "DESCRIPTION_LABEL"));
    EXPECT_FALSE(shown(d, "DESCRIPTION"));
    TypeAndGo(d, dir_);
    EXPECT_GE(RowOf(d, "graph.eps"), 0) << "EPS graphs are listed for import";
    EXPECT_GE(RowOf(d, "photo.png"), 0);
    EXPECT_LT(RowOf(d, "talk.zeb"), 0);
    GlxDialogItem* types = Item(d, "DIR_TYPE_FILTER");
    bool eps_type = false;
    for (int i = 0; i < glx_ListCount(types); i++)
        eps_type = eps_type || Take(glx_ListGetString(types, i)).find("EPS") != std::string::npos;
    EXPECT_TRUE(eps_type) << "an EPS entry among the file types";
    glx_ItemClick(Item(d, "FILE_CANCEL"));
    ft_OpenDialogForCommand("C_MB_FIL_OPEN", nullptr);
    EXPECT_EQ(title(d), "Open");
    EXPECT_EQ(button(d), "Open");
    EXPECT_TRUE(shown(d, "DESCRIPTION_LABEL"));
    EXPECT_TRUE(shown(d, "DESCRIPTION"));
    glx_ItemClick(Item(d, "FILE_CANCEL"));
}

// Choosing a target (a link's, a publication's) opens nothing: the path is
// announced on the event bus for the dialog that asked.
std::vector<std::string> g_announced;
int Announced(EventRecord* e) {
    g_announced.push_back(std::string(glx_TagName(static_cast<GlxTag>(e->subject))) + " " +
                          Text(static_cast<const GlxChar*>(e->context)));
    return 1;
}

TEST_F(FileDialogs, TargetChoicesAreAnnounced) {
    static EventHandler handler{};
    handler.category = 26;
    evt_register(&handler, 1, Announced);
    ::mkdir((dir_ + "/site").c_str(), 0700);
    Touch("locked.html");
    // A publication's directory: a typed name is handed on even for a directory.
    GlxChar* start = glx_StringFromNative((dir_ + "/").c_str());
    ft_OpenDialogForCommand("EXP_HTML_FILESELECT", start);    // the asking dialog's start path
    EXPECT_EQ(ft_CurrentOpenMode(), 6);
    GlxDialog* d = ft_OpenDialog();
    EXPECT_EQ(Text(ft_DirListPath(ft_OpenDialogBrowser(6))), dir_);
    TypeAndGo(d, "site");
    ASSERT_EQ(g_announced.size(), 1u);
    EXPECT_EQ(g_announced[0], "EXP_HTML_FILESELECT " + dir_ + "/site");
    EXPECT_FALSE(glx_WindowIsOpen(&d->window));
    // A link target: a name that does not exist yet may be chosen too.
    g_announced.clear();
    ft_OpenDialogForCommand("HB_CHOOSE_LINK", start);
    glx_StringFree(start);
    TypeAndGo(d, "later.html");
    ASSERT_FALSE(g_announced.empty());
    EXPECT_NE(g_announced.back().find(dir_ + "/later.html"), std::string::npos) << g_announced.back();
    EXPECT_EQ(g_announced.back().rfind("HB_CHOOSE_LINK ", 0), 0u) << "the command that asked is the subject";
    evt_unregister(&handler, 1);
}

// A remote directory through the web layer's services: its listing, and
// an entry that answers as an HTML page of unknown size shown as a directory.
int RemoteInfo(const GlxChar*, GlxChar** type, long* size, GlxChar** address) {
    *type = glx_StringFromNative("text/html");
    *size = -2;
    *address = nullptr;
    return 1;
}
int RemoteFetch(const GlxChar*, GlxChar**) { return -1; }
int RemoteList(const GlxChar*, FtListEntry entry, void* context, GlxChar** address) {
    for (const char16_t* n : {u"talk.zeb", u"pics/", u"index.html"}) entry(context, n, 0);
    *address = nullptr;
    return 1;
}

TEST_F(FileDialogs, RemoteDirectoriesAreListedThroughTheWebLayer) {
    static const FtWebHooks web = {.url_info = RemoteInfo, .fetch = RemoteFetch, .hand_on = nullptr, .tell_failure = nullptr};
    static const FtListHooks list = {.list = RemoteList};
    ft_SetWebHooks(&web);
    ft_SetListHooks(&list);
    ft_OpenDialogForCommand("C_MB_FIL_OPEN", u"http://www.example.com/deck/");
    GlxDialog* d = ft_OpenDialog();
    EXPECT_EQ(Text(ft_DirListPath(ft_OpenDialogBrowser(0))), "http://www.example.com/deck/");
    // A directory's row shows its name as the server sends it.
    EXPECT_EQ(Rows(d), (std::vector<std::string>{".", "..", "pics/", "talk.zeb"}));
    ft_DirListChooseType(ft_OpenDialogBrowser(0), 1);      // HTML pages
    EXPECT_EQ(Rows(d), (std::vector<std::string>{".", "..", "pics/", "index.html"}));
    SingleClick(d, RowOf(d, "index.html"));
    EXPECT_EQ(Text(Item(d, "FILE_INFO")->title), " Directory");
    DoubleClick(d, RowOf(d, "pics/"));
    EXPECT_EQ(Text(ft_DirListPath(ft_OpenDialogBrowser(0))), "http://www.example.com/deck/pics/");
    ft_SetListHooks(nullptr);
    ft_SetWebHooks(nullptr);
}

TEST_F(FileDialogs, TypeFiltersAndTypedPatternsFilterTheList) {
    ::mkdir((dir_ + "/sub").c_str(), 0700);
    Touch("a.zeb");
    Touch("B.ZEB");
    Touch("notes.txt");
    Touch("a+b(1).zeb");
    ASSERT_EQ(ft_OpenDialogForCommand("C_MB_FIL_OPEN", nullptr), 1);
    GlxDialog* d = ft_OpenDialog();
    DirList* dl = ft_OpenDialogBrowser(0);
    ASSERT_TRUE(d && dl);
    TypeAndGo(d, dir_);
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"sub", "B.ZEB", "a+b(1).zeb", "a.zeb"}));
    GlxDialogItem* types = Item(d, "DIR_TYPE_FILTER");
    ft_DirListChooseType(dl, 2);                    // All Files
    EXPECT_EQ(glx_ListGetSelection(types), 2);
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"sub", "B.ZEB", "a+b(1).zeb", "a.zeb", "notes.txt"}));
    // A pattern no filter lists: kept in the field, the last filter row selected.
    TypeAndGo(d, "*.TXT");
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"sub", "notes.txt"}));
    EXPECT_EQ(Take(glx_TextItemGetText(Item(d, "DIR_FILE_FILTER"))), "*.TXT");
    EXPECT_EQ(glx_ListGetSelection(types), glx_ListCount(types) - 1);
    EXPECT_EQ(dl->filter_index, -1);
    // Pattern characters of expressions stand for themselves.
    TypeAndGo(d, "a+b(1)*");
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"sub", "a+b(1).zeb"}));
    // A pattern of a filter in other letter case selects that filter.
    TypeAndGo(d, "*.ZEB");
    EXPECT_EQ(glx_ListGetSelection(types), 0);
    EXPECT_EQ(Take(glx_TextItemGetText(Item(d, "DIR_FILE_FILTER"))), "");
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"sub", "B.ZEB", "a+b(1).zeb", "a.zeb"}));
    // Nothing typed stands for "*": the list is read again with every
    // file, under the filter that lists "*", and the field stays empty.
    Touch("c.zeb");
    TypeAndGo(d, "");
    EXPECT_EQ(glx_ListGetSelection(types), 2);
    EXPECT_EQ(Take(glx_TextItemGetText(Item(d, "DIR_FILE_FILTER"))), "");
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"sub", "B.ZEB", "a+b(1).zeb", "a.zeb", "c.zeb", "notes.txt"}));
    // A name typed in an existing directory: the browser goes there and keeps the name.
    TypeAndGo(d, dir_ + "/sub/later.zeb");
    EXPECT_EQ(Text(ft_DirListPath(dl)), dir_ + "/sub");
    EXPECT_EQ(Take(glx_TextItemGetText(Item(d, "DIR_FILE_FILTER"))), "later.zeb");
}

TEST_F(FileDialogs, NewDirectoryPlacesAndTheTopOfTheTree) {
    ft_OpenDialogForCommand("C_MB_FIL_OPEN", nullptr);
    GlxDialog* d = ft_OpenDialog();
    DirList* dl = ft_OpenDialogBrowser(0);
    TypeAndGo(d, dir_);
    glx_ItemClick(Item(d, "DIR_NEW_DIR"));
    GlxConfirm* nd = ft_DirListNewDirDialog();
    ASSERT_NE(nd, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&nd->dialog.window));
    g_asked.clear();
    glx_ConfirmPress(nd, GLX_CONFIRM_OK);           // no name
    EXPECT_TRUE(Asked("DC1000"));
    EXPECT_TRUE(glx_WindowIsOpen(&nd->dialog.window)) << "the dialog waits for a name";
    glx_TextItemSetTextNative(glx_DialogFindItemNamed(&nd->dialog, "NEW_DIR_NAME"), "fresh");
    glx_ConfirmPress(nd, GLX_CONFIRM_OK);
    EXPECT_FALSE(glx_WindowIsOpen(&nd->dialog.window));
    EXPECT_TRUE(Exists(dir_ + "/fresh"));
    EXPECT_EQ(Text(ft_DirListPath(dl)), dir_ + "/fresh");
    // Up goes to the parent; the places start with the root, where up stops.
    EXPECT_TRUE(glx_ItemIsEnabled(Item(d, "DIR_GO_UP")));
    glx_ItemClick(Item(d, "DIR_GO_UP"));
    EXPECT_EQ(Text(ft_DirListPath(dl)), dir_);
    GlxDialogItem* go = Item(d, "DIR_GO");
    EXPECT_EQ(Take(glx_ListGetString(go, 0)), "/");
    int current = glx_ListGetSelection(go);
    EXPECT_EQ(dl->go_targets[size_t(current)], glx_StringFromStd(dir_));
    ft_DirListChooseGo(dl, current - 1);            // one level up through the pop-up
    EXPECT_EQ(Text(ft_DirListPath(dl)), dir_.substr(0, dir_.rfind('/')));
    ft_DirListChooseGo(dl, 0);
    EXPECT_EQ(Text(ft_DirListPath(dl)), "/");
    EXPECT_FALSE(glx_ItemIsEnabled(Item(d, "DIR_GO_UP")));
    // The home directory is one of the places.
    bool home = false;
    for (int i = 0; i < glx_ListCount(go); i++) home = home || Take(glx_ListGetString(go, i)) == home_;
    EXPECT_TRUE(home);
    // A typed path in a folder that does not exist is told as such (the
    // notice speaks of a file or folder, not of a link) and the list stays.
    g_asked.clear();
    TypeAndGo(d, "/nonexistent-kv-folder/x.zeb");
    ASSERT_TRUE(Asked("FT1013"));
    EXPECT_EQ(g_asked.back().find("link"), std::string::npos) << g_asked.back();
    EXPECT_NE(g_asked.back().find("folder"), std::string::npos) << g_asked.back();
    EXPECT_EQ(Text(ft_DirListPath(dl)), "/");
}

// A kit exception raised while a pop-up's choice is handled (here by the
// host's after-move hook) reaches the caller, and the pop-up takes the
// next choice.
TEST_F(FileDialogs, PopUpsTakeChoicesAgainAfterAnExceptionInTheirHandling) {
    ::mkdir((dir_ + "/sub").c_str(), 0700);
    ft_OpenDialogForCommand("C_MB_FIL_OPEN", nullptr);
    GlxDialog* d = ft_OpenDialog();
    DirList* dl = ft_OpenDialogBrowser(0);
    TypeAndGo(d, dir_ + "/sub");
    const DirListHooks* own = dl->hooks;
    static DirListHooks raising;
    raising = *own;
    raising.after_move = [](DirList*) { glx_Raise(&glx_ExAbandon, "stopped"); };
    dl->hooks = &raising;
    EXPECT_THROW(ft_DirListChooseType(dl, 1), GlxException);
    EXPECT_THROW(ft_DirListChooseGo(dl, glx_ListGetSelection(Item(d, "DIR_GO")) - 1), GlxException);
    dl->hooks = own;
    ft_DirListChooseType(dl, 2);
    EXPECT_EQ(dl->filter_index, 2);
    const std::string at = Text(ft_DirListPath(dl));
    ft_DirListChooseGo(dl, glx_ListGetSelection(Item(d, "DIR_GO")) - 1);
    EXPECT_EQ(Text(ft_DirListPath(dl)), at.substr(0, at.rfind('/')));
}

TEST_F(FileDialogs, EachOpenModeKeepsItsOwnDirectory) {
    ::mkdir((dir_ + "/decks").c_str(), 0700);
    ::mkdir((dir_ + "/colours").c_str(), 0700);
    ft_OpenDialogForCommand("C_MB_FIL_OPEN", nullptr);
    TypeAndGo(ft_OpenDialog(), dir_ + "/decks");
    glx_ItemClick(Item(ft_OpenDialog(), "FILE_CANCEL"));
    EXPECT_FALSE(glx_WindowIsOpen(&ft_OpenDialog()->window));
    ft_OpenDialogForCommand("LOAD_COLOR", nullptr);
    EXPECT_EQ(ft_CurrentOpenMode(), 3);
    TypeAndGo(ft_OpenDialog(), dir_ + "/colours");
    glx_ItemClick(Item(ft_OpenDialog(), "FILE_CANCEL"));
    ft_OpenDialogForCommand("C_MB_FIL_OPEN", nullptr);
    EXPECT_EQ(Text(ft_DirListPath(ft_OpenDialogBrowser(0))), dir_ + "/decks");
    ft_OpenDialogForCommand("LOAD_COLOR", nullptr);
    EXPECT_EQ(Text(ft_DirListPath(ft_OpenDialogBrowser(3))), dir_ + "/colours");
    EXPECT_EQ(ft_OpenDialogForCommand("C_MB_FIL_CLOSE", nullptr), 0) << "no open mode";
}

// Loading a colour palette or a tool strip from the open dialog shows the
// load in the status line, as opening a presentation does, and leaves the
// dialog closed.
std::vector<std::string> g_status;
void RecordStatus(const GlxChar* text) { g_status.push_back(text ? glx_StringToStd(text) : std::string()); }

TEST_F(FileDialogs, PaletteAndToolStripLoadsShowTheirProgress) {
    ASSERT_TRUE(NewPresentation());
    const std::string palette = dir_ + "/colours.zcp", strip = dir_ + "/links.pwr";
    GlxChar* pk = glx_StringFromNative(palette.c_str());
    ASSERT_EQ(ft_SavePalette(u"", pk), 1);
    glx_StringFree(pk);
    app_ToolrailClear(0);
    app_ToolrailAdd(u"http://strip.example/", nullptr, u"Strip");
    GlxChar* sk = glx_StringFromNative(strip.c_str());
    ASSERT_EQ(app_ToolrailSave(sk), 1);
    glx_StringFree(sk);
    app_ToolrailClear(0);
    PresShellHooks hooks = kShellHooks;
    hooks.status_text = RecordStatus;
    pres_SetShellHooks(&hooks);
    struct Case { const char* command; std::string path; };
    for (const Case& c : {Case{"LOAD_COLOR", palette}, Case{"LOAD_TOOLRAIL", strip}}) {
        SCOPED_TRACE(c.command);
        g_status.clear();
        ASSERT_EQ(ft_OpenDialogForCommand(c.command, nullptr), 1);
        GlxDialog* d = ft_OpenDialog();
        TypeAndGo(d, dir_);
        TypeAndGo(d, c.path.substr(dir_.size() + 1));
        EXPECT_FALSE(glx_WindowIsOpen(&d->window));
        EXPECT_NE(std::find(g_status.begin(), g_status.end(), "Loading " + c.path + " ..."), g_status.end());
        ASSERT_FALSE(g_status.empty());
        EXPECT_EQ(g_status.back(), "Loading complete");
    }
    EXPECT_NE(app_ToolrailLookup(u"http://strip.example/"), nullptr);
    pres_SetShellHooks(&kShellHooks);
}

TEST_F(FileDialogs, SaveAsRefusedOverwriteFailedSaveAndAGoodSave) {
    Presentation* p = NewPresentation();
    std::string first = dir_ + "/first.zeb";
    GlxChar* fp = glx_StringFromNative(first.c_str());
    ft_SetPresentationPath(p, fp);
    glx_StringFree(fp);
    p->file_description = glx_StringFromNative("Old title");
    Touch("first.zeb.sav");                        // the old name's autosave file
    Touch("taken.zeb");
    std::string before = Text(p->path);
    int shown_again = 0;
    Post([&] {
        GlxDialog* d = ft_SaveAsDialog();
        TypeAndGo(d, dir_);
        // Refused replacement: the dialog stays, the old name is kept.
        g_answers = {2};
        TypeAndGo(d, "taken.zeb");
        EXPECT_TRUE(Asked("FT1000"));
        EXPECT_TRUE(glx_WindowIsOpen(&d->window));
        EXPECT_EQ(Text(p->path), before);
        EXPECT_EQ(Text(p->file_description), "Old title");
        shown_again += glx_WindowIsOpen(&d->window);
        // A save that fails (no such folder): path and description restored.
        g_asked.clear();
        glx_TextItemSetTextNative(Item(d, "DESCRIPTION"), "New title");
        TypeAndGo(d, "nowhere/x.zeb");
        EXPECT_TRUE(Asked("AF1014")) << (g_asked.empty() ? "" : g_asked.back());
        EXPECT_TRUE(glx_WindowIsOpen(&d->window));
        EXPECT_EQ(Text(p->path), before);
        EXPECT_EQ(Text(p->file_description), "Old title");
        // A good save under a new name.
        TypeAndGo(d, "second.zeb");
    });
    EXPECT_EQ(app_DocSaveAs(p, 0), 1);
    EXPECT_EQ(shown_again, 1);
    EXPECT_EQ(Text(p->path), "file://" + dir_ + "/second.zeb");
    EXPECT_EQ(Text(p->file_description), "New title");
    EXPECT_FALSE(Exists(dir_ + "/first.zeb.sav")) << "the old name's autosave file is gone";
    EXPECT_TRUE(Exists(dir_ + "/second.zeb"));
    EXPECT_NE(Text(glx_WindowGetTitle(&Window(p)->window)).find("second.zeb"), std::string::npos);
    // A second Save As while the dialog waits only raises it; Cancel ends
    // the run with nothing saved.
    Post([p] {
        EXPECT_EQ(app_DocSaveAs(p, 0), 0);
        EXPECT_TRUE(glx_WindowIsOpen(&ft_SaveAsDialog()->window));
        glx_ItemClick(Item(ft_SaveAsDialog(), "FILE_CANCEL"));
    });
    EXPECT_EQ(app_DocSaveAs(p, 0), 0);
    EXPECT_FALSE(glx_WindowIsOpen(&ft_SaveAsDialog()->window));
}

// A shared folder (sticky, world-writable) where another user has put
// links, and a file of theirs: Save As refuses the other user's names
// (FT1016) and writes nothing through them; the user's own link is
// followed only after a question that names the file it leads to.  The
// files the links lead to are neither made nor changed.
std::string ReadText(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

bool Present(const std::string& p) {
    struct stat st{};
    return ::lstat(p.c_str(), &st) == 0;
}

TEST_F(FileDialogs, SaveAsInASharedFolderNeverWritesThroughAnotherUsersLink) {
    Presentation* p = NewPresentation();
    std::string shared = dir_ + "/shared";
    ::mkdir(shared.c_str(), 0777);
    ::chmod(shared.c_str(), 01777);
    Touch("victim.zeb", "precious");
    std::string victim = dir_ + "/victim.zeb", created = dir_ + "/created.zeb", mine = dir_ + "/mine.zeb";
    struct Planted { const char* name; std::string target; bool others; };
    const Planted planted[] = {
        {"talk.zeb", victim, true},         // another user's link to an existing file
        {"fresh.zeb", created, true},       // another user's dangling link
        {"own.zeb", mine, false},           // the user's own dangling link
    };
    for (const Planted& l : planted) {
        std::string at = shared + "/" + l.name;
        ASSERT_EQ(::symlink(l.target.c_str(), at.c_str()), 0);
        if (l.others) {
            ASSERT_EQ(::lchown(at.c_str(), 65534, 65534), 0);
        }
    }
    Touch("shared/theirs.zeb", "theirs");
    ASSERT_EQ(::chown((shared + "/theirs.zeb").c_str(), 65534, 65534), 0);
    ::chmod((shared + "/theirs.zeb").c_str(), 0666);
    g_asked.clear();
    std::vector<std::string> still_open;
    Post([&] {
        GlxDialog* d = ft_SaveAsDialog();
        TypeAndGo(d, shared);
        for (const char* name : {"talk.zeb", "fresh.zeb", "theirs.zeb"}) {
            g_asked.clear();
            TypeAndGo(d, name);
            if (!Asked("FT1016")) still_open.push_back(std::string(name) + ": not refused");
            if (!glx_WindowIsOpen(&d->window)) still_open.push_back(std::string(name) + ": dialog closed");
        }
        // The user's own link: the question names its target; No keeps
        // the dialog.
        g_asked.clear();
        g_answers = {2};
        TypeAndGo(d, "own.zeb");
        EXPECT_EQ(g_asked.size(), 1u);
        if (!g_asked.empty()) {
            const std::string& q = g_asked[0];
            EXPECT_EQ(q.rfind("FT1015:", 0), 0u) << q;
            EXPECT_EQ(q.substr(q.size() - mine.size()), mine) << q;
            EXPECT_EQ(q.find(shared), std::string::npos) << q;
        }
        EXPECT_TRUE(glx_WindowIsOpen(&d->window));
        // Yes saves into the file the link leads to; the link stays.
        g_asked.clear();
        g_answers = {1};
        TypeAndGo(d, "own.zeb");
    });
    EXPECT_EQ(app_DocSaveAs(p, 0), 1);
    EXPECT_TRUE(still_open.empty()) << still_open[0];
    EXPECT_EQ(ReadText(victim), "precious");
    EXPECT_FALSE(Present(created));
    EXPECT_EQ(ReadText(shared + "/theirs.zeb"), "theirs");
    struct stat st{};
    ASSERT_EQ(::lstat((shared + "/own.zeb").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(mine.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_GT(st.st_size, 0);
}

// Edit > Save Color Palette into a shared folder where another user has
// put a link (to the user's file) and a file of theirs: both names are
// refused (FT1016) and neither the file the link leads to nor theirs
// changes; a free name there gets the palette, a new file of the user's
// only (0600).
TEST_F(FileDialogs, PaletteSaveInASharedFolderNeverWritesThroughAnotherUsersNames) {
    NewPresentation();
    std::string shared = dir_ + "/shared";
    ::mkdir(shared.c_str(), 0777);
    ::chmod(shared.c_str(), 01777);
    Touch("victim.pal", "precious");
    std::string victim = dir_ + "/victim.pal", link = shared + "/colours.pal", theirs = shared + "/theirs.pal";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    Touch("shared/theirs.pal", "theirs");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    ::chmod(theirs.c_str(), 0666);
    std::vector<std::string> still_open;
    Post([&] {
        GlxDialog* d = ft_SaveAsDialog();
        TypeAndGo(d, shared);
        for (const char* name : {"colours.pal", "theirs.pal"}) {
            g_asked.clear();
            g_answers = {1};   // a question to replace would be answered Yes
            TypeAndGo(d, name);
            if (!Asked("FT1016")) still_open.push_back(std::string(name) + ": not refused");
            if (!glx_WindowIsOpen(&d->window)) still_open.push_back(std::string(name) + ": dialog closed");
        }
        g_asked.clear();
        TypeAndGo(d, "mine.pal");
    });
    EXPECT_EQ(app_DocSaveAs(nullptr, 3), 1);
    EXPECT_TRUE(still_open.empty()) << still_open[0];
    EXPECT_EQ(ReadText(victim), "precious");
    EXPECT_EQ(ReadText(theirs), "theirs");
    struct stat st{};
    ASSERT_EQ(::lstat((shared + "/mine.pal").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_GT(st.st_size, 0);
}

// Autosave, run by its timer, beside a document in a shared folder where
// another user has put "talk.zeb.sav": a link (to a victim file, or
// dangling) or a file of theirs.  Nothing is written through or into it:
// a notice says why and the presentation stays changed.  A link of the
// user's own is not followed either; with the name free the autosave
// file is written.
TEST_F(FileDialogs, AutosaveInASharedFolderNeverFollowsAPlantedName) {
    Presentation* p = NewPresentation();
    std::string shared = dir_ + "/shared";
    ::mkdir(shared.c_str(), 0777);
    ::chmod(shared.c_str(), 01777);
    std::string doc = shared + "/talk.zeb", sav = doc + ".sav";
    GlxChar* k = glx_StringFromNative(doc.c_str());
    ft_SetPresentationPath(p, k);
    glx_StringFree(k);
    Touch("victim", "precious");
    std::string victim = dir_ + "/victim", created = dir_ + "/created";
    struct Case { const char* what; std::function<void()> plant; };
    const Case cases[] = {
        {"another user's link", [&] { ::symlink(victim.c_str(), sav.c_str()); ::lchown(sav.c_str(), 65534, 65534); }},
        {"another user's dangling link", [&] { ::symlink(created.c_str(), sav.c_str()); ::lchown(sav.c_str(), 65534, 65534); }},
        {"the user's own link", [&] { ::symlink(victim.c_str(), sav.c_str()); }},
        {"another user's file", [&] {
             Touch("shared/talk.zeb.sav", "theirs");
             ::chown(sav.c_str(), 65534, 65534);
             ::chmod(sav.c_str(), 0666);
         }},
    };
    // The timer's tick; the autosave runs once the loop waits for input.
    GlxTimer* stop = glx_TimerCreate();
    glx_TimerInit(stop, 0, 300 * 1000 * 1000, false, [](GlxTimer*, void*) { glx_EventLoopStop(); }, nullptr);
    auto autosave = [stop] {
        app_AutosaveTick(nullptr, nullptr);
        glx_TimerStart(stop);
        glx_EventLoopRun();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(sav.c_str());
        c.plant();
        std::string before = ReadText(sav);
        g_asked.clear();
        p->changed = 1;
        autosave();
        EXPECT_TRUE(Asked("AF1015"));
        EXPECT_EQ(p->changed, 1);
        EXPECT_EQ(ReadText(victim), "precious");
        EXPECT_FALSE(Present(created));
        EXPECT_EQ(ReadText(sav), before);
    }
    ::unlink(sav.c_str());
    g_asked.clear();
    p->changed = 1;
    autosave();
    EXPECT_TRUE(g_asked.empty()) << g_asked[0];
    EXPECT_EQ(p->changed, 0);
    struct stat st{};
    ASSERT_EQ(::lstat(sav.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    glx_TimerDestroy(stop);
}

// Only a description of the user's own is stored: the product name and
// the content type are what the dialog shows for any presentation.
TEST_F(FileDialogs, DescriptionEqualToProductNameOrTypeIsDropped) {
    Presentation* p = NewPresentation();
    struct Case { const char* description; const char* stored; };
    const Case cases[] = {
        {"Kavalerion", nullptr},
        {"application/x-zeb-kavalerion", nullptr},
        {"", nullptr},
        {"Kavalerion talks", "Kavalerion talks"},
        {"application/x-zeb-kavalerion notes", nullptr},
        {"application/x-zeb-kavalerio", "application/x-zeb-kavalerio"},
        {"Budget", "Budget"},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string path = dir_ + "/d" + std::to_string(i++) + ".zeb";
        GlxChar* d = glx_StringFromNative(c.description);
        GlxChar* k = glx_StringFromNative(path.c_str());
        ASSERT_EQ(ft_SaveAsDocument(d, k), 1) << c.description;
        if (c.stored) EXPECT_EQ(Text(p->file_description), c.stored);
        else EXPECT_EQ(p->file_description, nullptr) << c.description;
        glx_StringFree(d);
        glx_StringFree(k);
    }
}

// A palette saved with the text the dialog shows for palette files (the
// product's palette name or its content type, and texts that begin with
// them) is saved without a name; any other text names it.
TEST_F(FileDialogs, PaletteDescriptionNamesThePaletteUnlessItIsTheTypesOwnText) {
    NewPresentation();
    struct Case { const char* description; const char* name; };
    const Case cases[] = {
        {"ZEB Kavalerion ColorPalette", ""},
        {"ZEB Kavalerion ColorPalette 2", ""},
        {"application/x-zeb-colorpal", ""},
        {"application/x-zeb-colorpalette", ""},
        {"application/x-zeb-colo", "application/x-zeb-colo"},
        {"Warm", "Warm"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        std::string path = dir_ + "/p" + std::to_string(i++) + ".zcp";
        GlxChar* d = glx_StringFromNative(c.description);
        GlxChar* k = glx_StringFromNative(path.c_str());
        ASSERT_EQ(ft_SavePalette(d, k), 1);
        glx_StringFree(d);
        glx_StringFree(k);
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_TRUE(f);
        GlxChar* name = nullptr;   // kept by the reader
        const int st = pres_PaletteName(f, &name);
        if (c.name[0]) {
            ASSERT_EQ(st, 0);
            EXPECT_EQ(Text(name), c.name);
        } else {
            EXPECT_NE(st, 0) << "no name: " << Text(name);
        }
        std::fclose(f);
    }
}

// Declining to replace a palette file ends the run as a save would (the
// dialog closes, the caller hears 1); declining to replace a tool-strip
// file keeps the dialog for another name.  Neither file is written.
TEST_F(FileDialogs, RefusingToReplaceAPaletteOrToolStripSavesNothing) {
    // The presentation open is the one at the palette's name: a palette
    // not written leaves it as it was.
    Presentation* p = NewPresentation();
    ASSERT_TRUE(p);
    Touch("colours.zcp", "keep");
    GlxChar* there = glx_StringFromNative((dir_ + "/colours.zcp").c_str());
    ASSERT_EQ(ft_SetPresentationPath(p, there), 0);
    glx_StringFree(there);
    p->modified = p->changed = 0;
    Touch("links.pwr", "keep");
    app_ToolrailClear(0);
    app_ToolrailAdd(u"http://a.example/", nullptr, u"A");
    struct Case { const char* name; int mode; int result; int dialog_back; };
    for (const Case& c : {Case{"colours.zcp", 3, 1, 0}, Case{"links.pwr", 5, 0, 1}}) {
        g_asked.clear();
        int back = -1;
        Post([&] {
            GlxDialog* d = ft_SaveAsDialog();
            TypeAndGo(d, dir_);
            g_answers = {2};
            TypeAndGo(d, c.name);
            back = glx_WindowIsOpen(&d->window);
            if (back) glx_ItemClick(Item(d, "FILE_CANCEL"));
        });
        EXPECT_EQ(app_DocSaveAs(nullptr, c.mode), c.result) << c.name;
        EXPECT_EQ(back, c.dialog_back) << c.name;
        EXPECT_TRUE(Asked("FT1000")) << c.name;
        FILE* f = std::fopen((dir_ + "/" + c.name).c_str(), "r");
        char buf[8] = {};
        ASSERT_TRUE(f);
        EXPECT_EQ(std::fread(buf, 1, 7, f), 4u);
        std::fclose(f);
        EXPECT_STREQ(buf, "keep") << c.name;
        EXPECT_EQ(p->modified, 0) << c.name;
        EXPECT_EQ(p->changed, 0) << c.name;
    }
    GlxChar* k = glx_StringFromNative((dir_ + "/links.pwr").c_str());
    g_answers = {2};
    EXPECT_EQ(app_ToolrailSave(k), 0);
    glx_StringFree(k);
}

GlxImage* Stripes(int w, int h) {
    GlxImage* im = glx_ImageCreate(w, h, 24);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) glx_ImageSetPixel(im, x, y, uint32_t((x * 37 + y * 11) & 0xFF) << 8 | 0x400000);
    return im;
}

TEST_F(FileDialogs, ToolStripRoundTripsThroughBothBackEndsAndReplacesTheStoredStrip) {
    for (int backend : {0, 1}) {
        uint32_t old = res_set_default_backend(uint32_t(backend));
        std::string file = dir_ + "/strip" + std::to_string(backend) + ".pwr";
        GlxChar* k = glx_StringFromNative(file.c_str());
        app_ToolrailClear(0);
        GlxImage* im = Stripes(16, 64);
        app_ToolrailAdd(u"http://one.example/", im, u"One");
        app_ToolrailAdd(u"file:///tmp/two.zeb", nullptr, u"Two");
        app_ToolrailAdd(u"http://three.example/x", im, u"Three");
        app_ToolrailAdd(u"http://one.example/", nullptr, u"One again");   // same URL: same row
        EXPECT_EQ(app_ToolrailCount(), 3);
        app_ToolrailRemove(u"file:///tmp/two.zeb");
        app_ToolrailMove(1, 0);
        EXPECT_EQ(app_ToolrailModified(), 1);
        ASSERT_EQ(app_ToolrailSave(k), 1);
        EXPECT_EQ(app_ToolrailModified(), 0);
        // Saved again over the same file (answering yes): one strip, the new one.
        app_ToolrailRemove(u"http://one.example/");
        app_ToolrailAdd(u"http://four.example/", im, u"Four");
        g_answers = {1};
        ASSERT_EQ(app_ToolrailSave(k), 1);
        app_ToolrailClear(0);
        ASSERT_EQ(app_ToolrailLoad(k), 1);
        ASSERT_EQ(app_ToolrailCount(), 2) << "backend " << backend;
        EXPECT_EQ(Text(app_ToolrailAt(0)->url), "http://three.example/x");
        EXPECT_EQ(Text(app_ToolrailAt(0)->description), "Three");
        EXPECT_EQ(Text(app_ToolrailAt(1)->url), "http://four.example/");
        GlxImage* back = app_ToolrailAt(1)->image;
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->width, 16);
        ASSERT_EQ(back->height, 64);
        for (int y = 0; y < 64; y += 7)
            for (int x = 0; x < 16; x += 3) EXPECT_EQ(glx_ImagePixelRGB(back, x, y), glx_ImagePixelRGB(im, x, y));
        EXPECT_EQ(app_ToolrailFind(app_ToolrailLookup(u"http://four.example/")), 1);
        EXPECT_EQ(app_ToolrailLookup(u"http://one.example/"), nullptr);
        ResourceId root = res_open_native(file.c_str(), RES_MODE_READ);
        EXPECT_EQ(res_ops(root)->child_count(root), 1u) << "one strip in the file";
        res_ops(root)->close_file(root);
        glx_ImageDestroy(im);
        glx_StringFree(k);
        res_set_default_backend(old);
    }
}

TEST_F(FileDialogs, ToolStripIsReadBackFromWhereItWasSaved) {
    // No file of the user's: the installed default.
    ASSERT_EQ(app_ToolrailLoad(nullptr), 1);
    ASSERT_GT(app_ToolrailCount(), 0);
    EXPECT_EQ(Text(app_ToolrailAt(0)->url), "http://www.example.com/");
    // Saved without a path: into the user's own file, and read from there.
    app_ToolrailAdd(u"http://mine.example/", nullptr, u"Mine");
    ASSERT_EQ(app_ToolrailSave(nullptr), 1);
    EXPECT_TRUE(Exists(home_ + "/kavaleer.pwr"));
    app_ToolrailClear(0);
    ASSERT_EQ(app_ToolrailLoad(nullptr), 1);
    EXPECT_NE(app_ToolrailLookup(u"http://mine.example/"), nullptr);
    // A file without a strip, or no file: nothing loaded, an empty strip.
    Touch("empty.vr", "");
    GlxChar* missing = glx_StringFromNative((dir_ + "/none.pwr").c_str());
    EXPECT_EQ(app_ToolrailLoad(missing), 0);
    EXPECT_EQ(app_ToolrailCount(), 0);
    glx_StringFree(missing);
}

TEST(ToolStripCells, ImagesScaleToTheCellWidthWithinThreeWidthsOfHeight) {
    struct Case { int iw, ih, w; double scale; int height; };
    const Case cases[] = {
        {16, 64, 32, 1.5, 96},     // the height limits: 3 x 32 / 64
        {16, 16, 32, 2.0, 32},
        {64, 8, 32, 0.5, 16},      // at least half the width high
        {32, 32, 32, 1.0, 32},
    };
    for (const Case& c : cases) {
        double s = 0;
        int h = 0;
        ASSERT_EQ(app_ToolrailCellGeometry(c.iw, c.ih, c.w, &s, &h), 1);
        EXPECT_DOUBLE_EQ(s, c.scale);
        EXPECT_EQ(h, c.height);
    }
    EXPECT_EQ(app_ToolrailCellGeometry(0, 16, 32, nullptr, nullptr), 0);
}

// A press and release at a point of a window, as the pointer gives them;
// clicks 2 is the second click of a double click.
void ClickAt(GlxDialog* d, int x, int y, int clicks = 1) {
    for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
        GlxInputEvent e{};
        e.type = type;
        e.x = x;
        e.y = y;
        e.click_count = clicks;
        glx_WindowSimulateInput(&d->window, &e);
    }
    glx_EventProcessPending();
}

// A click on a row of a window's tool strip (scrolled as it is).
void ClickStripRow(GlxDialog* d, int row, int clicks = 1) {
    GlxDialogItem* bar = glx_DialogFindItemNamed(d, "TOOLRAIL");
    GlxRect r;
    glx_ItemGetWindowRect(bar, &r);
    int rh = glx_ListViewRowHeight(bar), shown = row - glx_ListViewTopRow(bar);
    ClickAt(d, r.x + r.w / 2, r.y + r.h - shown * rh - rh / 2, clicks);
}

// A double click on a row: two clicks, the second counted as such.
void DoubleClickStripRow(GlxDialog* d, int row) {
    ClickStripRow(d, row, 1);
    ClickStripRow(d, row, 2);
}

void ClickCell(GlxDialog* d, const char* palette) {
    GlxRect r;
    glx_ItemGetWindowRect(glx_DialogFindItemNamed(d, palette), &r);
    ClickAt(d, r.x + r.w / 2, r.y + r.h / 2);
}

// The main window shows the tool strip read at start-up (the installed
// default: the user has no file yet); the arrows scroll it; a double
// click on an entry follows its link (a single click only shows it in the
// link editor): a local presentation opens, a directory shows the open
// dialog there (its place as DIR_GO's tip), a remote link gives the notice
// for remote documents.
TEST_F(FileDialogs, ToolStripInTheWindowScrollsAndFollowsItsLinks) {
    ASSERT_EQ(app_ToolrailLoaded(), 1) << "loaded at start-up";
    ASSERT_EQ(app_ToolrailCount(), 2);
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    GlxDialog* w = Window(p);
    GlxDialogItem* bar = Item(w, "TOOLRAIL");
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(glx_ListCount(bar), 2);
    EXPECT_EQ(Take(glx_ListGetString(bar, 0)), "Example web site");
    // A presentation to link to, saved and closed.
    std::string talk = dir_ + "/talk.zeb";
    GlxChar* k = glx_StringFromNative(talk.c_str());
    ASSERT_EQ(ft_SaveAsDocument(u"Linked talk", k), 1);
    glx_StringFree(k);
    Presentation* host = NewPresentation();
    ASSERT_EQ(app_ClosePresentation(p), 1);
    w = Window(host);
    bar = Item(w, "TOOLRAIL");
    // Enough entries that the strip scrolls; the new ones show at once.
    std::vector<std::string> urls = {"file://" + talk, "file://" + dir_};
    for (int i = 0; i < 20; i++) urls.push_back("http://filler" + std::to_string(i) + ".example/");
    for (const std::string& u : urls) {
        GlxChar* gu = glx_StringFromNative(u.c_str());
        app_ToolrailAdd(gu, nullptr, u"Entry");
        glx_StringFree(gu);
    }
    ASSERT_EQ(glx_ListCount(bar), 24);
    ASSERT_LT(glx_ListViewVisibleRows(bar), 24);
    EXPECT_EQ(glx_ListViewTopRow(bar), 0);
    ClickCell(w, "TOOLRAIL_DOWN_PAL");
    ClickCell(w, "TOOLRAIL_DOWN_PAL");
    EXPECT_EQ(glx_ListViewTopRow(bar), 2);
    ClickCell(w, "TOOLRAIL_UP_PAL");
    EXPECT_EQ(glx_ListViewTopRow(bar), 1);
    // A remote link: the notice for remote documents, nothing opened.
    g_asked.clear();
    int before = pres_OpenList()->count;
    ClickStripRow(w, 4);
    EXPECT_TRUE(g_asked.empty()) << "a single click follows no link";
    DoubleClickStripRow(w, 4);
    EXPECT_TRUE(Asked("AF1001"));
    EXPECT_EQ(pres_OpenList()->count, before);
    // A directory: the open dialog on it, its place the tip of DIR_GO.
    DoubleClickStripRow(w, 3);
    GlxDialog* od = ft_OpenDialog();
    ASSERT_NE(od, nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&od->window));
    EXPECT_EQ(Text(ft_DirListPath(ft_OpenDialogBrowser(0))), dir_);
    EXPECT_EQ(Take(glx_ItemGetTipText(Item(od, "DIR_GO"))), dir_);
    ft_OpenDialogCancel();
    // Dragged from the second row shown (row 2) to the fourth (row 4):
    // moved, not followed.
    g_asked.clear();
    std::string moved = Text(app_ToolrailAt(2)->url);
    GlxRect r;
    glx_ItemGetWindowRect(bar, &r);
    int rh = glx_ListViewRowHeight(bar);
    int x = r.x + r.w / 2, y1 = r.y + r.h - rh / 2 - 1 * rh, y3 = r.y + r.h - rh / 2 - 3 * rh;
    for (auto [type, y] : {std::pair{GLX_INPUT_BUTTON_DOWN, y1}, std::pair{GLX_INPUT_DRAG, (y1 + y3) / 2},
                           std::pair{GLX_INPUT_DRAG, y3}, std::pair{GLX_INPUT_BUTTON_UP, y3}}) {
        GlxInputEvent e{};
        e.type = type;
        e.x = x;
        e.y = y;
        glx_WindowSimulateInput(&w->window, &e);
    }
    EXPECT_EQ(Text(app_ToolrailAt(4)->url), moved);
    EXPECT_EQ(Take(glx_ListGetString(bar, 4)), Text(app_ToolrailAt(4)->description));
    EXPECT_EQ(glx_ListViewTopRow(bar), 1) << "the strip stays where it was";
    EXPECT_EQ(app_ToolrailModified(), 1);
    EXPECT_TRUE(g_asked.empty()) << "a drag follows no link";
    app_ToolrailMove(4, 2);
    // The presentation: it opens.
    DoubleClickStripRow(w, 2);
    ASSERT_NE(pres_Current(), nullptr);
    EXPECT_EQ(Text(pres_Current()->path), "file://" + talk);
    EXPECT_EQ(pres_OpenList()->count, before + 1);
}

// The quit steps (and the Exit command) keep a changed tool strip in the
// user's own file, which the next start reads before the installed
// default; an unchanged strip writes nothing.
TEST_F(FileDialogs, ChangedToolStripIsSavedAtQuitOrExitAndReadAtTheNextStart) {
    std::string mine = home_ + "/kavaleer.pwr";
    app_ToolrailLoad(nullptr);
    app_QuitSteps();
    EXPECT_FALSE(Exists(mine)) << "nothing changed, nothing written";
    app_ToolrailAdd(u"http://mine.example/", nullptr, u"Mine");
    app_QuitSteps();
    ASSERT_TRUE(Exists(mine));
    EXPECT_EQ(app_ToolrailModified(), 0);
    app_ToolrailClear(0);
    ASSERT_EQ(app_ToolrailLoad(nullptr), 1);
    ASSERT_EQ(app_ToolrailCount(), 3);
    EXPECT_EQ(Text(app_ToolrailAt(2)->url), "http://mine.example/");
    // The next window shows the user's strip.
    GlxDialog* w = Window(NewPresentation());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(glx_ListCount(Item(w, "TOOLRAIL")), 3);
    // Leaving by the Exit command keeps a changed strip too (replacing the
    // user's file after FT1000).
    app_ToolrailRemove(u"http://mine.example/");
    g_asked.clear();
    CommandContext exit{.command = glx_InternTag("C_MB_FIL_EXIT"), .target = nullptr, .window = w,
                        .item = nullptr, .data = nullptr};
    app_CmdExit(&exit);
    EXPECT_TRUE(Asked("FT1000"));
    EXPECT_EQ(app_ToolrailModified(), 0);
    app_ToolrailClear(0);
    ASSERT_EQ(app_ToolrailLoad(nullptr), 1);
    EXPECT_EQ(app_ToolrailCount(), 2);
}

// The open road's dialog-on-failure flag: a path that does not open shows
// the open dialog on its directory only when asked for.
TEST_F(FileDialogs, FailedOpenShowsTheOpenDialogOnlyWhenAsked) {
    struct Case { std::string path; int flag; bool dialog; };
    const Case cases[] = {
        {dir_ + "/missing.zeb", 0, false},
        {dir_ + "/missing.zeb", 1, true},
        // Remote, without web access: its notice only, no dialog to list it.
        {"http://nowhere.example/talk.zeb", 1, false},
    };
    for (const Case& c : cases) {
        ft_FileDialogsShutdown();
        g_asked.clear();
        GlxChar* k = glx_StringFromNative(c.path.c_str());
        EXPECT_EQ(ft_OpenDocument(k, c.flag, 0), 0);
        glx_StringFree(k);
        GlxDialog* d = ft_OpenDialog();
        EXPECT_EQ(d && glx_WindowIsOpen(&d->window), c.dialog) << c.path << " flag " << c.flag;
        EXPECT_EQ(g_asked.size(), c.path.rfind("http", 0) == 0 ? 1u : 0u) << "one notice for the remote path";
        if (c.dialog) {
            EXPECT_EQ(Text(ft_DirListPath(ft_OpenDialogBrowser(0))), dir_);
            EXPECT_EQ(Take(glx_ItemGetTipText(Item(d, "DIR_GO"))), dir_);
        }
    }
}

}  // namespace

namespace {

// Save As with a typed name and the type in force: the name is saved as
// typed, with or without an extension, whatever the type; a name with a
// line break in it makes no file at all.
TEST_F(FileDialogs, SaveAsSavesUnderTheNameAsTyped) {
    struct Case {
        const char* typed;
        int type_row;           // row of DIR_TYPE_FILTER (0 "Presentations (*.zeb)", 2 "All Files")
        const char* saved;      // the file made, or null for none
    } const cases[] = {
        {"Quarter report", 0, "Quarter report"},
        {"notes.v2", 0, "notes.v2"},
        {"Quarter plain", 2, "Quarter plain"},
        {"two\nlines", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Presentation* p = NewPresentation();
        ASSERT_NE(p, nullptr);
        p->modified = 1;
        GlxDialog* w = Window(p);
        ASSERT_NE(w, nullptr);
        g_asked.clear();
        static const Case* cur;
        cur = &c;
        Post([this] {
            GlxDialog* d = ft_SaveAsDialog();
            TypeAndGo(d, dir_);
            ft_DirListChooseType(ft_SaveAsDialogBrowser(0), cur->type_row);
            TypeAndGo(d, cur->typed);
            if (glx_WindowIsOpen(&d->window)) glx_ItemClick(Item(d, "FILE_CANCEL"));
        });
        glx_IssueCommand(&w->window.object, glx_InternTag("C_MB_FIL_SAVE"), nullptr);
        if (c.saved) {
            EXPECT_TRUE(Exists(dir_ + "/" + c.saved)) << (g_asked.empty() ? "" : g_asked.back());
            EXPECT_EQ(Text(p->path), "file://" + dir_ + "/" + c.saved);
        } else {
            EXPECT_TRUE(Asked("FT1001"));
            EXPECT_EQ(p->modified, 1);
        }
        p->modified = 0;
        ASSERT_EQ(app_ClosePresentation(p), 1);
    }
    EXPECT_FALSE(Exists(dir_ + "/Quarter report.zeb")) << "no extension is added";
}

// Return in the New Folder dialog's name field makes the folder, as its
// OK button does.
TEST_F(FileDialogs, ReturnInTheNewFolderDialogPressesOk) {
    ft_OpenDialogForCommand("C_MB_FIL_OPEN", nullptr);
    GlxDialog* d = ft_OpenDialog();
    DirList* dl = ft_OpenDialogBrowser(0);
    TypeAndGo(d, dir_);
    glx_ItemClick(Item(d, "DIR_NEW_DIR"));
    GlxConfirm* nd = ft_DirListNewDirDialog();
    ASSERT_NE(nd, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&nd->dialog.window));
    glx_EventProcessPending();
    GlxDialogItem* name = glx_DialogFindItemNamed(&nd->dialog, "NEW_DIR_NAME");
    ASSERT_NE(name, nullptr);
    glx_TextItemSetTextNative(name, "by return");
    glx_ItemSetFocus(name);
    GlxRect r;
    glx_ItemGetWindowRect(name, &r);
    GlxInputEvent e{};
    e.x = r.x + r.w / 2;
    e.y = r.y + r.h / 2;
    e.key = GLX_KEY_RETURN;
    for (int type : {GLX_INPUT_KEY_DOWN, GLX_INPUT_KEY_UP}) {
        e.type = type;
        glx_WindowSimulateInput(&nd->dialog.window, &e);
    }
    glx_EventProcessPending();
    EXPECT_TRUE(Exists(dir_ + "/by return"));
    EXPECT_FALSE(glx_WindowIsOpen(&nd->dialog.window));
    EXPECT_EQ(Text(ft_DirListPath(dl)), dir_ + "/by return");
}

}  // namespace
