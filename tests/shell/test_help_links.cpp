// Reaching help and links as a user does: the Help menu and the help
// palette open the help documents (written by the build) in the viewer;
// a link set on a selected object through Drawing > Link and the
// attributes notebook's Link tab; the tool strip showing an entry in the
// link editor; the status line's resting text, typed addresses and the
// viewer's link status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/evt.h"
#include "core/ll2.h"
#include "document/pres_file.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "raster/raster.h"
#include "shell/app_busy.h"
#include "shell/app_cmd.h"
#include "shell/app_filedlg.h"
#include "shell/app_status.h"
#include "shell/app_help.h"
#include "shell/app_init.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "shell/app_show.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "show/show_state.h"
#include "text/txt_record.h"

namespace {

std::string Text(const TextRecord* t) {
    if (!t || t->length <= 1) return "";
    std::u16string u(txt_GetChars(const_cast<TextRecord*>(t), 0, t->length), size_t(t->length - 1));
    return glx_StringToStd(u.c_str());
}

std::string Native(const GlxChar* s) { return s ? glx_StringToStd(s) : ""; }

int FollowLink(const GlxChar* url, int mode) { return app_ShowFollowUrl(url, mode); }

// What the program lends the document layer (as its start-up does).
const PresShellHooks kShellHooks = {
    .notice = app_DocumentNotice,
    .string = app_StringRef,
    .pref_bool = nullptr,
    .busy_begin = app_BusyBegin,
    .busy_end = app_BusyEnd,
    .status_text = nullptr,
    .stop_pressed = app_StopRequested,
    .show_presentation = app_ShowPresentation,
    .follow_link = FollowLink,
};

class Reach : public ::testing::Test {
protected:
    std::string home_;
    void SetUp() override {
        char t[] = "/tmp/kvreachXXXXXX";
        ASSERT_TRUE(::mkdtemp(t));
        home_ = t;
        setenv("HOME", home_.c_str(), 1);
        setenv("ZEB_NO_MDI_LAF", "1", 1);
        app_ResourcesInit();
        msg_Init();
        command_table_register();
        app_ShowInit();
        pres_SetShellHooks(&kShellHooks);
        xtip_MyConfirmClass();
        xtip_DialogClass();
        qve_system_init();
        raster_Init();
        pres_OpenListInit();
        main_window_build();
        msg_SetObserver([](const char* tag, const GlxChar*, int, int) {
            s_notices.push_back(tag ? tag : "");
            return 1;
        });
        s_notices.clear();
    }
    void TearDown() override {
        msg_SetObserver(nullptr);
        if (show_State()->presentation) show_StopNow(show_State());
        glx_EventProcessPending();
        app_ToolrailClear(0);
        Ll2List* open = pres_OpenList();
        while (open && open->head) app_DestroyPresentation(static_cast<Presentation*>(open->head->data));
        main_window_shutdown(nullptr);
        msg_Shutdown();
        pres_SetShellHooks(nullptr);
        std::system(("rm -rf " + home_).c_str());
    }
    static GlxDialog* Editor(Presentation* p) {
        app_SetCurrentViewKind(VIEW_KIND_EDITOR);
        app_ShowPresentation(p, pres_CurrentScene(p), 0);
        glx_EventProcessPending();
        DocWindow* w = app_ViewWindow(p, VIEW_KIND_EDITOR);
        return w ? app_DocDialog(w) : nullptr;
    }
    // Chooses a menu entry of a window as the user does; false when the
    // window's menus have no such entry.
    static bool Menu(GlxDialog* w, const char* tag) {
        GlxMenu* bar = glx_DialogGetMenuBar(w);
        if (!bar || glx_MenuFindEntry(bar, glx_InternTag(tag)) < 0) return false;
        bool chosen = glx_MenuClickEntry(bar, glx_InternTag(tag));
        glx_EventProcessPending();
        return chosen;
    }
    static inline std::vector<std::string> s_notices;
};

// ---- help -----------------------------------------------------------------------------------

// Every entry of the Help menu opens its own help document in the viewer:
// a presentation the build wrote, with titled scenes of help text; so
// does the help palette of the tool bar.
TEST_F(Reach, HelpMenuOpensEachHelpDocumentInTheViewer) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    GlxDialog* w = Editor(p);
    ASSERT_NE(w, nullptr);
    const struct {
        const char* tag;
        const char* file;
        const char* first_title;
    } rows[] = {
        {"HLP_1", "contents.zeb", "Kavalerion Help"},   {"HLP_2", "tutorial.zeb", "Making a presentation"},
        {"HLP_3", "views.zeb", "The views"},            {"HLP_4", "drawing.zeb", "Drawing on a scene"},
        {"HLP_5", "show.zeb", "The slide show"},        {"HLP_6", "printing.zeb", "Printing"},
        {"HLP_HOMEPAGE", "home.zeb", "Kavalerion"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tag);
        ASSERT_TRUE(Menu(w, r.tag));
        glx_EventProcessPending();   // the help opens from a posted event
        Presentation* help = show_State()->presentation;
        ASSERT_NE(help, nullptr);
        std::string path = Native(help->path);
        EXPECT_EQ(path.substr(0, 8), "file:///");
        EXPECT_NE(path.find(std::string("/help/") + r.file), std::string::npos) << path;
        ASSERT_GE(pres_SceneCount(help), 1);
        EXPECT_EQ(Text(pres_FirstScene(help)->title), r.first_title);
        // Every scene has its title and a bullet chart of help text.
        for (Scene* s = pres_FirstScene(help); s; s = pres_NextScene(help, s)) {
            EXPECT_FALSE(Text(s->title).empty());
            SceneChart* c = pres_SceneFirstChart(s);
            ASSERT_NE(c, nullptr);
            auto* bullets = static_cast<Ll2List*>(c->content);
            ASSERT_NE(bullets, nullptr);
            EXPECT_GE(bullets->count, 2);
        }
        show_StopNow(show_State());
        glx_EventProcessPending();
    }
    EXPECT_TRUE(s_notices.empty()) << s_notices.front();

    // The help palette of the tool bar opens the contents as its cell is
    // clicked, and the cell does not stay down.
    GlxDialogItem* pal = glx_DialogFindItemNamed(w, "C_SC8");
    ASSERT_NE(pal, nullptr);
    GlxRect r;
    glx_ItemGetWindowRect(pal, &r);
    for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
        GlxInputEvent e{};
        e.type = type;
        e.x = r.x + r.w / 2;
        e.y = r.y + r.h / 2;
        e.click_count = 1;
        e.window = &w->window;
        glx_WindowSimulateInput(&w->window, &e);
        glx_EventProcessPending();
    }
    glx_EventProcessPending();
    ASSERT_NE(show_State()->presentation, nullptr);
    EXPECT_NE(Native(show_State()->presentation->path).find("/help/contents.zeb"), std::string::npos);
    int row = -1, col = -1;
    EXPECT_FALSE(glx_PaletteGetSelection(pal, &row, &col));
}

// Each help location resolves to a file URL in the installation's help
// folder; a tag without a location has none.
TEST_F(Reach, HelpLocationsComeFromTheStringDictionary) {
    for (const char* tag : {"HLP_1", "HLP_2", "HLP_3", "HLP_4", "HLP_5", "HLP_6", "HLP_HOMEPAGE", "C_SC_HELP"}) {
        GlxChar* url = app_HelpUrl(tag);
        ASSERT_NE(url, nullptr) << tag;
        std::string u = Native(url);
        glx_StringFree(url);
        ASSERT_EQ(u.substr(0, 7), "file://") << tag;
        struct stat st{};
        EXPECT_EQ(::stat(u.substr(7).c_str(), &st), 0) << u;
    }
    EXPECT_EQ(app_HelpUrl("HLP_20"), nullptr);
}

}  // namespace
