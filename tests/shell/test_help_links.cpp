// Reaching help and links as a user does: the Help menu and the help
// palette open the help documents (written by the build) in the viewer;
// a link set on a selected object through Drawing > Link and the
// attributes notebook's Link tab; the tool strip showing an entry in the
// link editor; the status line's resting text, typed addresses and the
// viewer's link status.
#include <gtest/gtest.h>
#include "common/kv_test.h"
#include "common/kv_wait.h"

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
#include "kit/glx_image.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "text/txt_layout.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_notebook.h"
#include "editor/ve_select.h"
#include "views/sorter.h"
#include "views/tool_find.h"
#include "views/tool_hyperlink.h"
#include "views/tool_speller.h"
#include "web/web_prompt.h"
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
    .view_window = nullptr,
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
        msg_SetObserver([](const char* tag, const GlxChar*, int kind, int) {
            s_notices.push_back(tag ? tag : "");
            return kind == 1 ? s_answer : 1;
        });
        s_answer = 1;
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
    // Input at the centre of an item, as the user's pointer gives it.
    static void Click(GlxDialogItem* item) {
        GlxRect r;
        glx_ItemGetWindowRect(item, &r);
        for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
            GlxInputEvent e{};
            e.type = type;
            e.x = r.x + r.w / 2;
            e.y = r.y + r.h / 2;
            e.click_count = 1;
            e.window = &item->dialog->window;
            glx_WindowSimulateInput(&item->dialog->window, &e);
            glx_EventProcessPending();
        }
    }
    static void Type(GlxDialogItem* item, const char* text) {
        glx_TextItemSetTextNative(item, "");
        glx_TextItemType(item, text);
    }
    // Lets the kit's loop run until the link page's one-second apply fired.
    static void WaitForApply() {
        EXPECT_TRUE(kvt::WaitUntil("the link page's apply", [] {
            glx_EventProcessPending();
            return !tool_LinkPending();
        }));
    }
    // A rectangle in the scene's drawing, selected as the pointer tool does.
    static DrawObject* SelectedRectangle(Presentation* p) {
        Scene* s = pres_CurrentScene(p);
        EXPECT_EQ(qve_EnsureSceneDrawing(p, s), 0);
        Vrect* v = s->drawing;
        DrawObject* o = ob_rf_New(100, 100, 200, 120, 0, nullptr, v->obm);
        Ll2List* l = ll2_create();
        ll2_append(l, o);
        vr_AddObjects(v, l, 1);
        ll2_destroy(l, nullptr, nullptr);
        ve_SelectObject(v, o, 1, 0);
        EventRecord e{};
        e.category = 17;
        e.context = v;
        evt_broadcast(&e);
        glx_EventProcessPending();
        return o;
    }
    static inline std::vector<std::string> s_notices;
    static inline int s_answer = 1;
};

// ---- help -----------------------------------------------------------------------------------

// Each help location resolves to a file URL in the installation's help
// folder; a tag without a location has none.
TEST_F(Reach, HelpLocationsComeFromTheStringDictionary) {
    for (const char* tag : {"HLP_1", "HLP_2", "HLP_3", "HLP_4", "HLP_5", "HLP_6", "HLP_7", "HLP_8", "HLP_9",
                            "HLP_HOMEPAGE", "C_SC_HELP"}) {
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

// ---- links ------------------------------------------------------------------------------------

// Drawing > Link opens the attributes notebook at its Link tab; with one
// object selected, what the user types into the Address part becomes the
// object's link a second later, and the status line rests on its
// description.
TEST_F(Reach, LinkTypedIntoTheNotebookGoesToTheSelectedObject) {
    Presentation* p = new_document_window();
    GlxDialog* w = Editor(p);
    ASSERT_NE(w, nullptr);
    DrawObject* o = SelectedRectangle(p);
    ASSERT_TRUE(Menu(w, "EDIT_LINK"));
    GlxDialog* nb = attr_NotebookDialog();
    ASSERT_NE(nb, nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&nb->window));
    EXPECT_EQ(tool_LinkPageDialog(), nb);   // the page lives in the notebook
    GlxDialogItem* book = attr_NotebookItem();
    EXPECT_EQ(glx_NotebookPageAt(book, glx_NotebookCurrentPage(book)), attr_Find("HB_CONTAINER"));
    // The user turns to the Address part and types.
    GlxDialogItem* sections = attr_Find("HB_SECTIONS");
    ASSERT_NE(sections, nullptr);
    GlxDialogItem* address = attr_Find("HB_LINK_CONTAINER");
    for (int i = 0; i < glx_NotebookPageCount(sections); i++)
        if (glx_NotebookPageAt(sections, i) == address) glx_NotebookShowPage(sections, i);
    glx_EventProcessPending();
    EXPECT_EQ(tool_LinkKind(), LINK_TARGET);
    Type(attr_Find("HB_LINKTO_NAME"), "http://example.org/talk.zeb");
    Type(attr_Find("HB_DESC"), "The talk");
    EXPECT_EQ(ob_HostData(o), nullptr);   // not per keystroke
    WaitForApply();
    LinkRecord* link = ob_HostData(o);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->kind, LINK_TARGET);
    EXPECT_EQ(Native(link->url), "http://example.org/talk.zeb");
    EXPECT_EQ(Native(link->description), "The talk");
    EXPECT_EQ(p->modified, 1);
    // The status line rests on the link's description.
    GlxDialogItem* status = glx_DialogFindItemNamed(w, "TEXT_STATUS_AREA");
    ASSERT_NE(status, nullptr);
    app_StatusText(p, u"Saving...");
    app_StatusRevert(p, 0);
    EXPECT_EQ(Native(status->title), "The talk");
    // The scene part's action "None" takes the link away again.
    GlxDialogItem* scene = attr_Find("HB_SLIDE_CONTAINER");
    for (int i = 0; i < glx_NotebookPageCount(sections); i++)
        if (glx_NotebookPageAt(sections, i) == scene) glx_NotebookShowPage(sections, i);
    glx_EventProcessPending();
    Click(attr_Find("HB_CONFIRM_APPLY"));
    EXPECT_EQ(ob_HostData(o), nullptr);
    app_StatusRevert(p, 0);
    EXPECT_EQ(Native(status->title), "");   // no link: blank
}

// A link given in the notebook's link page to the scene selected in the
// sorter shows at once: the sorter bar's link-position cell comes up with
// the start picture and the status line tells the link; the cell then
// moves the link to the scene's end.  The same for a link given to the
// selected object in the editor: its status shows without selecting again.
TEST_F(Reach, ALinkJustGivenShowsInTheSorterBarAndTheStatusLine) {
    Presentation* p = new_document_window();
    GlxDialog* w = Editor(p);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Menu(w, "EDIT_LINK"));          // the notebook stays up
    ASSERT_TRUE(Menu(w, "VIEW_SORTER"));
    DocWindow* sw = app_ViewWindow(p, VIEW_KIND_SORTER);
    ASSERT_NE(sw, nullptr);
    GlxDialog* s = app_DocDialog(sw);
    Scene* scene = pres_SceneByNumber(p, 1);
    GlxDialogItem* area = glx_DialogFindItemNamed(s, "S_DR");
    ASSERT_NE(area, nullptr);
    SorterEntry* entry = srt_FindEntry(p, scene);
    ASSERT_NE(entry, nullptr);
    GlxRect ar;
    glx_ItemGetWindowRect(area, &ar);
    for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
        GlxInputEvent e{};
        e.type = type;
        e.x = ar.x + entry->rect.x + entry->rect.w / 2;
        e.y = ar.y + entry->rect.y + entry->rect.h / 2;
        e.click_count = 1;
        glx_WindowSimulateInput(&s->window, &e);
    }
    glx_EventProcessPending();
    ASSERT_EQ(srt_SelectedScene(p, 0), scene);
    GlxDialogItem* cell = glx_DialogFindItemNamed(s, "P_LINK_AT_S_OR_E");
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(glx_ItemIsShown(cell)) << "no link yet";
    // The scene part, "Next scene" chosen with the keys, Apply.
    GlxDialogItem* sections = attr_Find("HB_SECTIONS");
    ASSERT_NE(sections, nullptr);
    GlxDialogItem* part = attr_Find("HB_SLIDE_CONTAINER");
    for (int i = 0; i < glx_NotebookPageCount(sections); i++)
        if (glx_NotebookPageAt(sections, i) == part) glx_NotebookShowPage(sections, i);
    glx_EventProcessPending();
    GlxDialogItem* action = attr_Find("HB_ACTION");
    ASSERT_NE(action, nullptr);
    glx_ItemSetFocus(action);
    GlxRect r;
    glx_ItemGetWindowRect(action, &r);
    for (int key : {int(GLX_KEY_HOME), int(GLX_KEY_DOWN)})
        for (int type : {GLX_INPUT_KEY_DOWN, GLX_INPUT_KEY_UP}) {
            GlxInputEvent e{};
            e.type = type;
            e.key = key;
            e.x = r.x + r.w / 2;
            e.y = r.y + r.h / 2;
            glx_WindowSimulateInput(&action->dialog->window, &e);
        }
    glx_EventProcessPending();
    ASSERT_EQ(glx_ItemGetValue(action), 1);
    Click(attr_Find("HB_CONFIRM_APPLY"));
    glx_EventProcessPending();
    ASSERT_NE(scene->scene_object, nullptr);
    ASSERT_NE(ob_HostData(scene->scene_object), nullptr);
    EXPECT_EQ(ob_HostData(scene->scene_object)->kind, LINK_NEXT);
    EXPECT_EQ(scene->object_action, 1);
    EXPECT_TRUE(glx_ItemIsShown(cell)) << "the bar shows the scene's link at once";
    GlxDialogItem* status = glx_DialogFindItemNamed(s, "TEXT_STATUS_AREA");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(Native(status->title), Native(app_StringRef("SS_GOTO_NEXT_SCENE_TITLE")));
    GlxDialogItem* picture = glx_DialogFindItemNamed(s, "LINK_STATUS_IMAGE");
    ASSERT_NE(picture, nullptr) << "the status line has the link's picture";
    EXPECT_NE(glx_PaletteItemGetImage(picture, 0, 0), nullptr);
    // The cell moves the link to the scene's end, and back.
    Click(cell);
    EXPECT_EQ(scene->object_action, 0);
    Click(cell);
    EXPECT_EQ(scene->object_action, 1);

    // In the editor, a link given to the selected object.
    ASSERT_TRUE(Menu(s, "VIEW_EDITOR"));
    GlxDialog* e = app_DocDialog(app_ViewWindow(p, VIEW_KIND_EDITOR));
    ASSERT_NE(e, nullptr);
    DrawObject* o = SelectedRectangle(p);
    GlxDialogItem* address = attr_Find("HB_LINK_CONTAINER");
    for (int i = 0; i < glx_NotebookPageCount(sections); i++)
        if (glx_NotebookPageAt(sections, i) == address) glx_NotebookShowPage(sections, i);
    glx_EventProcessPending();
    Type(attr_Find("HB_LINKTO_NAME"), "http://example.org/talk.zeb");
    Type(attr_Find("HB_DESC"), "The talk");
    WaitForApply();
    ASSERT_NE(ob_HostData(o), nullptr);
    GlxDialogItem* estatus = glx_DialogFindItemNamed(e, "TEXT_STATUS_AREA");
    ASSERT_NE(estatus, nullptr);
    EXPECT_EQ(Native(estatus->title), "The talk");
    GlxDialogItem* epicture = glx_DialogFindItemNamed(e, "LINK_STATUS_IMAGE");
    ASSERT_NE(epicture, nullptr);
    EXPECT_NE(glx_PaletteItemGetImage(epicture, 0, 0), nullptr) << "the address link's picture";
}

// Showing another view puts the status line's path field away and lets go
// of the link the status line told (the selected object's).
TEST_F(Reach, ShowingAnotherViewPutsThePathFieldAwayAndLetsGoOfTheLink) {
    Presentation* p = new_document_window();
    GlxDialog* w = Editor(p);
    ASSERT_NE(w, nullptr);
    SelectedRectangle(p);
    ASSERT_TRUE(Menu(w, "EDIT_LINK"));
    GlxDialogItem* sections = attr_Find("HB_SECTIONS");
    ASSERT_NE(sections, nullptr);
    GlxDialogItem* address = attr_Find("HB_LINK_CONTAINER");
    for (int i = 0; i < glx_NotebookPageCount(sections); i++)
        if (glx_NotebookPageAt(sections, i) == address) glx_NotebookShowPage(sections, i);
    glx_EventProcessPending();
    Type(attr_Find("HB_LINKTO_NAME"), "http://example.org/talk.zeb");
    Type(attr_Find("HB_DESC"), "The talk");
    WaitForApply();
    GlxDialogItem* status = glx_DialogFindItemNamed(w, "TEXT_STATUS_AREA");
    GlxDialogItem* field = glx_DialogFindItemNamed(w, "TEXT_INPUT_AREA");
    ASSERT_NE(status, nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(Native(status->title), "The talk");
    Click(status);
    ASSERT_TRUE(glx_ItemIsShown(field)) << "a click on the status text shows the path field";
    ASSERT_TRUE(Menu(w, "VIEW_SORTER"));
    GlxDialog* s = app_DocDialog(app_ViewWindow(p, VIEW_KIND_SORTER));
    ASSERT_NE(s, nullptr);
    GlxDialogItem* sfield = glx_DialogFindItemNamed(s, "TEXT_INPUT_AREA");
    GlxDialogItem* sstatus = glx_DialogFindItemNamed(s, "TEXT_STATUS_AREA");
    EXPECT_FALSE(glx_ItemIsShown(sfield)) << "the sorter's status line shows no path field";
    EXPECT_EQ(Native(sstatus->title), "") << "nothing of the editor's link is told in the sorter";
}

// What the user types into the status line's field: a relative name opens
// beside the current presentation's document (not in the program's
// start-up folder); a "mailto:" address takes the mail road.
TEST_F(Reach, TypedNamesOpenBesideTheDocumentAndMailGoesTheMailRoad) {
    Presentation* other = pres_New();
    ASSERT_NE(other, nullptr);
    Scene* s = pres_SceneNew(other, 0);
    ASSERT_EQ(pres_InsertScene(s, other, 1, 0), 0);
    std::string file = home_ + "/beside.zeb";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_WriteFile(f, other, nullptr), 0);
    std::fclose(f);
    pres_Destroy(other);
    Presentation* p = new_document_window();
    GlxDialog* w = Editor(p);
    ASSERT_NE(w, nullptr);
    glx_StringFree(p->path);
    p->path = glx_StringFromNative(("file://" + home_ + "/host.zeb").c_str());
    GlxDialogItem* field = glx_DialogFindItemNamed(w, "TEXT_INPUT_AREA");
    ASSERT_NE(field, nullptr);
    auto enter = [&](const char* text) {
        app_InputAreaShow(w);
        Type(field, text);
        GlxInputEvent e{};
        e.type = GLX_INPUT_KEY_DOWN;
        e.key = GLX_KEY_RETURN;
        e.window = &w->window;
        e.item = field;
        field->notify(field, &e);   // the field's default action
        glx_EventProcessPending();
    };
    enter("beside.zeb");
    ASSERT_NE(pres_Current(), nullptr);
    EXPECT_EQ(Native(pres_Current()->path), "file://" + file);
    static int asked;
    asked = 0;
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 50 * 1000 * 1000, true,
                  [](GlxTimer*, void*) {
                      if (GlxDialog* d = web_prompt_open_dialog()) {
                          asked++;
                          glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_CANCEL);
                      }
                  },
                  nullptr);
    glx_TimerStart(t);
    w = Editor(p);
    field = glx_DialogFindItemNamed(w, "TEXT_INPUT_AREA");
    enter("mailto:ann@example.org");
    glx_TimerDestroy(t);
    EXPECT_EQ(asked, 1);
}

// A name with a fragment typed into the status line's field: "#$" is the
// document's last scene and "#2" its second, whatever variables the name
// holds; the document opened comes to the front with the keyboard.
TEST_F(Reach, TypedFragmentsNameTheSceneAndTheDocumentComesToTheFront) {
    Presentation* other = pres_New();
    ASSERT_NE(other, nullptr);
    for (int i = 1; i <= 3; i++) ASSERT_EQ(pres_InsertScene(pres_SceneNew(other, 0), other, i, 0), 0);
    std::string file = home_ + "/three.zeb";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pres_WriteFile(f, other, nullptr), 0);
    std::fclose(f);
    pres_Destroy(other);
    struct Case {
        const char* typed;
        int scene;
    };
    const std::string with_home = "$HOME/three.zeb";
    const Case cases[] = {{"three.zeb#$", 3}, {"three.zeb#2", 2}, {with_home.c_str(), 1}, {"$HOME/three.zeb#$", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Presentation* p = new_document_window();
        GlxDialog* w = Editor(p);
        ASSERT_NE(w, nullptr);
        glx_StringFree(p->path);
        p->path = glx_StringFromNative(("file://" + home_ + "/host.zeb").c_str());
        GlxDialogItem* field = glx_DialogFindItemNamed(w, "TEXT_INPUT_AREA");
        ASSERT_NE(field, nullptr);
        app_InputAreaShow(w);
        Type(field, c.typed);
        glx_ItemSetFocus(field);
        GlxRect r;
        glx_ItemGetWindowRect(field, &r);
        GlxInputEvent e{};
        e.type = GLX_INPUT_KEY_DOWN;
        e.key = GLX_KEY_RETURN;
        e.x = r.x + r.w / 2;
        e.y = r.y + r.h / 2;
        glx_WindowSimulateInput(&w->window, &e);
        glx_EventProcessPending();
        Presentation* opened = pres_Current();
        ASSERT_NE(opened, nullptr);
        ASSERT_NE(opened, p);
        EXPECT_EQ(Native(opened->path), "file://" + file);
        ASSERT_NE(pres_CurrentScene(opened), nullptr);
        EXPECT_EQ(pres_CurrentScene(opened)->number, c.scene);
        DocWindow* front = app_ViewWindow(opened, VIEW_KIND_EDITOR);
        ASSERT_NE(front, nullptr);
        if (GlxWindow* frame = app_MdiContainer()) {
            kvt::SettlePending();
            EXPECT_EQ(glx_MdiActive(frame), &app_DocDialog(front)->window) << "the document opened stays behind";
        }
        app_DestroyPresentation(opened);
        app_DestroyPresentation(p);
        glx_EventProcessPending();
    }
}

// Test on the Program part asks before it starts the program; declined,
// nothing runs; accepted, the program runs in its folder.
TEST_F(Reach, TestButtonStartsAProgramOnlyAfterAsking) {
    Presentation* p = new_document_window();
    GlxDialog* w = Editor(p);
    ASSERT_NE(w, nullptr);
    SelectedRectangle(p);
    ASSERT_TRUE(Menu(w, "EDIT_LINK"));
    std::string script = home_ + "/mark.sh", mark = home_ + "/ran";
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "#!/bin/sh\ntouch \"$1\"\n");
    std::fclose(f);
    ::chmod(script.c_str(), 0755);
    tool_LinkCommand("ADD_APPLICATION");   // the part to the front, as a tab click does
    EXPECT_EQ(tool_LinkKind(), LINK_LAUNCH);
    Type(attr_Find("HB_APP_NAME"), script.c_str());
    Type(attr_Find("HB_ARGS"), "ran");
    Type(attr_Find("HB_RUN_DIR"), home_.c_str());
    s_answer = 2;   // no
    s_notices.clear();
    Click(attr_Find("HB_TEST"));
    EXPECT_FALSE(s_notices.empty());   // asked
    ::usleep(300000);   // what a started program would have had to leave its mark
    struct stat st{};
    EXPECT_NE(::stat(mark.c_str(), &st), 0);
    s_answer = 1;   // yes
    s_notices.clear();
    Click(attr_Find("HB_TEST"));
    EXPECT_FALSE(s_notices.empty());
    bool ran = kvt::WaitUntil("the program's mark " + mark, [&] { return ::stat(mark.c_str(), &st) == 0; });
    EXPECT_TRUE(ran) << "the program did not run in " << home_;
}

// Test on a mailto: address opens the mail road (which asks for the
// message first); cancelled, nothing is sent.
TEST_F(Reach, TestButtonMailsThroughTheMailRoad) {
    Presentation* p = new_document_window();
    GlxDialog* w = Editor(p);
    ASSERT_NE(w, nullptr);
    SelectedRectangle(p);
    ASSERT_TRUE(Menu(w, "EDIT_LINK"));
    tool_LinkCommand("ADD_MEDIA");
    Type(attr_Find("HB_LINKTO_NAME"), "mailto:ann@example.org");
    static int asked;
    asked = 0;
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, 50 * 1000 * 1000, true,
                  [](GlxTimer*, void*) {
                      GlxDialog* d = web_prompt_open_dialog();
                      if (!d) return;
                      asked++;
                      glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_CANCEL);
                  },
                  nullptr);
    glx_TimerStart(t);
    Click(attr_Find("HB_TEST_LINK"));
    glx_TimerDestroy(t);
    EXPECT_GE(asked, 1);
    EXPECT_FALSE(web_prompt_is_open());
}

// A click on a tool-strip entry shows it in the link editor, without
// following it; an address with a wildcard in its file name also opens
// the link page on its Address part (add media).
TEST_F(Reach, ToolStripClickShowsTheEntryInTheLinkEditor) {
    Presentation* p = new_document_window();
    GlxDialog* w = Editor(p);
    ASSERT_NE(w, nullptr);
    DrawObject* o = SelectedRectangle(p);
    app_ToolrailClear(0);
    app_ToolrailAdd(u"http://example.org/a.zeb", nullptr, u"Talk A");
    app_ToolrailAdd(u"file:///tmp/media/*.gif", nullptr, u"Pictures");
    GlxDialogItem* bar = glx_DialogFindItemNamed(w, "TOOLRAIL");
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(glx_ListCount(bar), 2);
    auto click_row = [&](int row) {
        GlxRect r;
        glx_ItemGetWindowRect(bar, &r);
        int rh = glx_ListViewRowHeight(bar), shown = row - glx_ListViewTopRow(bar);
        for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
            GlxInputEvent e{};
            e.type = type;
            e.x = r.x + r.w / 2;
            e.y = r.y + r.h - shown * rh - rh / 2;
            e.click_count = 1;
            glx_WindowSimulateInput(&w->window, &e);
        }
        glx_EventProcessPending();
    };
    // The notebook (kept for the process) starts closed.
    auto nb_open = [] { return attr_NotebookDialog() && glx_WindowIsOpen(&attr_NotebookDialog()->window); };
    if (nb_open()) glx_DialogClose(attr_NotebookDialog());
    int open_before = pres_OpenList()->count;
    click_row(0);
    EXPECT_EQ(pres_OpenList()->count, open_before);   // nothing followed
    GlxDialog* page = tool_LinkPageDialog();
    ASSERT_NE(page, nullptr);
    auto field = [&](const char* tag) {
        GlxChar* t = glx_TextItemGetText(glx_DialogFindItemNamed(page, tag));
        std::string out = Native(t);
        glx_StringFree(t);
        return out;
    };
    EXPECT_EQ(tool_LinkKind(), LINK_TARGET);
    EXPECT_EQ(field("HB_LINKTO_NAME"), "http://example.org/a.zeb");
    EXPECT_EQ(field("HB_DESC"), "Talk A");
    EXPECT_EQ(ob_HostData(o), nullptr);   // shown, not given to the object
    EXPECT_FALSE(nb_open());   // a plain address opens no page
    click_row(1);
    GlxDialog* nb = attr_NotebookDialog();
    ASSERT_NE(nb, nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&nb->window));
    GlxDialogItem* sections = attr_Find("HB_SECTIONS");
    EXPECT_EQ(glx_NotebookPageAt(sections, glx_NotebookCurrentPage(sections)), attr_Find("HB_LINK_CONTAINER"));
    EXPECT_EQ(field("HB_LINKTO_NAME"), "file:///tmp/media/*.gif");
    EXPECT_EQ(pres_OpenList()->count, open_before);
}

// Help > Contents lists every topic as a link: a click on an entry in the
// viewer opens that topic's document, found beside the contents.
TEST_F(Reach, ContentsEntriesOpenTheirTopicsWhenClicked) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    GlxDialog* w = Editor(p);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Menu(w, "HLP_1"));
    glx_EventProcessPending();
    Presentation* contents = show_State()->presentation;
    ASSERT_NE(contents, nullptr);
    // The entries: the linked objects of the first scene, in their order.
    struct Target {
        std::string file;
        float centre[2];
    };
    std::vector<Target> targets;
    Scene* first = pres_FirstScene(contents);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->drawing, nullptr);
    for (Ll2Node* n = first->drawing->objects->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        LinkRecord* link = ob_HostData(o);
        if (!link || link->kind != LINK_TARGET) continue;
        float box[4];
        ASSERT_EQ(ob_ModelBounds(o, box), 0);
        targets.push_back({Native(link->url), {(box[0] + box[2]) / 2, (box[1] + box[3]) / 2}});
    }
    const std::vector<std::string> topics = {"tutorial.zeb", "views.zeb",    "drawing.zeb", "charts.zeb",
                                             "pictures.zeb", "spelling.zeb", "show.zeb",    "printing.zeb"};
    ASSERT_EQ(targets.size(), topics.size());
    for (size_t i = 0; i < topics.size(); i++) {
        SCOPED_TRACE(topics[i]);
        EXPECT_EQ(targets[i].file, topics[i]);
        ShowState* st = show_State();
        ASSERT_NE(st->presentation, nullptr);
        ASSERT_NE(st->windowView, nullptr);
        ASSERT_NE(st->area, nullptr);
        // Page to device: the inverse of the view's device-to-page matrix.
        const float* m = st->windowView->inverse;
        const float det = m[0] * m[3] - m[2] * m[1];
        ASSERT_NE(det, 0.0f);
        const float px = targets[i].centre[0] - m[4], py = targets[i].centre[1] - m[5];
        const float dx = (m[3] * px - m[2] * py) / det, dy = (-m[1] * px + m[0] * py) / det;
        GlxRect area;
        glx_ItemGetWindowRect(st->area, &area);
        GlxInputEvent e{};
        e.x = area.x + int(dx);
        e.y = area.y + int(dy);
        e.click_count = 1;
        for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
            e.type = type;
            e.window = &st->window->window;
            glx_WindowSimulateInput(&st->window->window, &e);
            glx_EventProcessPending();
        }
        glx_EventProcessPending();
        Presentation* topic = show_State()->presentation;
        ASSERT_NE(topic, nullptr);
        EXPECT_NE(Native(topic->path).find("/help/" + topics[i]), std::string::npos) << Native(topic->path);
        show_StopNow(show_State());
        glx_EventProcessPending();
        ASSERT_TRUE(Menu(w, "HLP_1"));
        glx_EventProcessPending();
    }
    show_StopNow(show_State());
    glx_EventProcessPending();
    EXPECT_TRUE(s_notices.empty()) << s_notices.front();
}

// Each help document opened from the Help menu shows its footer whole in
// the viewer: the footer's line fits the frame its placeholder has (a
// line of the default size overran it and its foot was cut off).
TEST_F(Reach, HelpFootersFitTheirFramesInTheViewer) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    GlxDialog* w = Editor(p);
    ASSERT_NE(w, nullptr);
    for (const char* tag : {"HLP_1", "HLP_2", "HLP_3", "HLP_4", "HLP_5", "HLP_6", "HLP_7", "HLP_8", "HLP_9",
                            "HLP_HOMEPAGE"}) {
        SCOPED_TRACE(tag);
        ASSERT_TRUE(Menu(w, tag));
        glx_EventProcessPending();   // the help opens from a posted event
        Presentation* help = show_State()->presentation;
        ASSERT_NE(help, nullptr);
        Scene* s = show_State()->current;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Text(s->footer), "Kavalerion Help");
        DrawObject* o = pres_FindTextObject(s->drawing, s->footer);
        ASSERT_NE(o, nullptr);
        TextView* v = ob_doc_View(o);
        ASSERT_NE(v, nullptr) << "the shown footer has its view";
        ASSERT_EQ(txt_ViewLayout(v, 0), 0);
        // The text's own view grows to hold its lines; the object (what is
        // drawn and shown) keeps its frame, so what overruns it is cut off.
        float frame[4];
        ASSERT_EQ(ob_ModelBounds(o, frame), 0);
        EXPECT_GE(txt_PlaceLines(v, 0), -0.001f) << "room left below the footer's line";
        EXPECT_LE(v->frame_h, frame[3] - frame[1] + 0.001f) << "the footer's line fits its frame";
        show_StopNow(show_State());
        glx_EventProcessPending();
    }
}

// The Help buttons of Edit > Find and Replace... and of Edit > Check
// Spelling... write their debug lines and open nothing.
TEST_F(Reach, FindHelpAndSpellerHelpOpenNothing) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    GlxDialog* w = Editor(p);
    ASSERT_NE(w, nullptr);
    const struct {
        const char* menu;
        GlxDialog* (*dialog)();
        const char* button;
        bool opens;
    } rows[] = {
        {"C_SPELLCHECK", tool_SpellDialog, "SC_HELP", false},
        {"C_MB_EDT_FIND", tool_FindDialog, "FR_HELP", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        ASSERT_TRUE(Menu(w, r.menu));
        GlxDialog* d = r.dialog();
        ASSERT_NE(d, nullptr);
        GlxDialogItem* help = glx_DialogFindItemNamed(d, r.button);
        ASSERT_NE(help, nullptr);
        Click(help);
        glx_EventProcessPending();
        Presentation* topic = show_State()->presentation;
        if (!r.opens) {
            EXPECT_EQ(topic, nullptr);
            continue;
        }
        ASSERT_NE(topic, nullptr);
        EXPECT_NE(Native(topic->path).find("/help/spelling.zeb"), std::string::npos) << Native(topic->path);
        show_StopNow(show_State());
        glx_EventProcessPending();
    }
}

// Runs last of this program's tests: the viewer's window classes do not
// survive a rebuild of the main window in one process.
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
        {"HLP_7", "charts.zeb", "Charts"},              {"HLP_8", "pictures.zeb", "Pictures"},
        {"HLP_9", "spelling.zeb", "Spelling"},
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
        // Every scene has its title and a bullet chart of help text (the
        // contents' first scene holds links instead; see below).
        for (Scene* s = pres_FirstScene(help); s; s = pres_NextScene(help, s)) {
            EXPECT_FALSE(Text(s->title).empty());
            if (std::string(r.tag) == "HLP_1" && s == pres_FirstScene(help)) continue;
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

    // In the viewer, the link under the pointer shows in the panel's status
    // bar with its picture, and only a change of link counts as one (the
    // show sets the pointer's shape only then).
    ASSERT_TRUE(Menu(w, "HLP_1"));
    glx_EventProcessPending();
    Presentation* help = show_State()->presentation;
    ASSERT_NE(help, nullptr);
    GlxDialog* panel = app_ViewerPanelOf(help);
    ASSERT_NE(panel, nullptr);
    auto link_status = show_AppHooks()->link_status;
    ASSERT_NE(link_status, nullptr);
    LinkRecord next{};
    next.kind = LINK_NEXT;
    GlxDialogItem* image = glx_DialogFindItemNamed(panel, "LINK_STATUS_IMAGE");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(link_status(help, &next), 1);
    EXPECT_EQ(link_status(help, &next), 0);
    EXPECT_EQ(Native(glx_DialogFindItemNamed(panel, "TEXT_STATUS_AREA")->title), "Go to the next scene");
    EXPECT_NE(glx_PaletteItemGetImage(image, 0, 0), nullptr);
    EXPECT_EQ(link_status(help, nullptr), 1);
    EXPECT_EQ(link_status(help, nullptr), 0);
    EXPECT_EQ(glx_PaletteItemGetImage(image, 0, 0), nullptr);
    // The picture goes when the pointer leaves the link also while another
    // presentation is the current one (the user clicked its window).
    EXPECT_EQ(link_status(help, &next), 1);
    ASSERT_NE(glx_PaletteItemGetImage(image, 0, 0), nullptr);
    glx_WindowRaise(&w->window);
    kvt::SettlePending();
    pres_SetCurrent(app_WindowPresentation(w));
    ASSERT_NE(pres_Current(), help);
    ShowState* viewer = show_State();
    ASSERT_TRUE(viewer->window && viewer->area);
    GlxRect ar;
    glx_ItemGetWindowRect(viewer->area, &ar);
    GlxInputEvent off{};
    off.type = GLX_INPUT_MOTION;
    off.x = ar.x + 2;
    off.y = ar.y + 2;
    glx_WindowSimulateInput(&viewer->window->window, &off);
    glx_EventProcessPending();
    EXPECT_EQ(glx_PaletteItemGetImage(image, 0, 0), nullptr) << "the link's picture stays";
    show_StopNow(show_State());
    glx_EventProcessPending();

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

// The viewer's control panel: a click on its status line shows the field;
// a name typed there is followed as a link in the viewer (resolved against
// the document the viewer shows, and opened in the viewer).
TEST_F(Reach, ViewerStatusFieldFollowsWhatIsTypedInTheViewer) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    GlxDialog* w = Editor(p);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Menu(w, "HLP_1"));   // Help > Contents, in the viewer
    glx_EventProcessPending();
    Presentation* help = show_State()->presentation;
    ASSERT_NE(help, nullptr);
    GlxDialog* panel = app_ViewerPanelOf(help);
    ASSERT_NE(panel, nullptr);
    GlxDialogItem* field = glx_DialogFindItemNamed(panel, "TEXT_INPUT_AREA");
    GlxDialogItem* line = glx_DialogFindItemNamed(panel, "TEXT_STATUS_AREA");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(glx_ItemIsShown(field));
    GlxRect r;
    glx_ItemGetWindowRect(line, &r);
    for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
        GlxInputEvent e{};
        e.type = type;
        e.x = r.x + 20;   // left of where the field shows
        e.y = r.y + r.h / 2;
        e.click_count = 1;
        e.window = &panel->window;
        glx_WindowSimulateInput(&panel->window, &e);
        glx_EventProcessPending();
    }
    ASSERT_TRUE(glx_ItemIsShown(field));
    Type(field, "tutorial.zeb");
    GlxRect fr;
    glx_ItemGetWindowRect(field, &fr);
    GlxInputEvent ret{};
    ret.type = GLX_INPUT_KEY_DOWN;
    ret.key = GLX_KEY_RETURN;
    ret.x = fr.x + fr.w / 2;
    ret.y = fr.y + fr.h / 2;
    ret.window = &panel->window;
    glx_WindowSimulateInput(&panel->window, &ret);
    for (int i = 0; i < 3000; i++) {
        Presentation* shown = show_State()->presentation;
        if (shown && shown->path && Native(shown->path).find("/help/tutorial.zeb") != std::string::npos) break;
        glx_EventProcessPending();
        ::usleep(10000);
    }
    ASSERT_NE(show_State()->presentation, nullptr);
    EXPECT_NE(Native(show_State()->presentation->path).find("/help/tutorial.zeb"), std::string::npos);
    EXPECT_TRUE(s_notices.empty()) << s_notices.front();
    show_StopNow(show_State());
    glx_EventProcessPending();
}

// The status line's progress bar is a filled bar over the left part of
// the status text, as long as the share done, in a presentation window and
// in the viewer's panel alike; at 0 it is gone.
TEST_F(Reach, ProgressBarIsAFilledBarOverTheStatusLine) {
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    GlxDialog* w = Editor(p);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Menu(w, "HLP_1"));
    glx_EventProcessPending();
    Presentation* help = show_State()->presentation;
    ASSERT_NE(help, nullptr);
    struct Case {
        GlxDialog* window;
        void (*progress)(Presentation*, int);
        Presentation* pres;
    } const cases[] = {{w, app_StatusProgress, p}, {app_ViewerPanelOf(help), app_ViewerStatusProgress, help}};
    for (const Case& c : cases) {
        ASSERT_NE(c.window, nullptr);
        app_WindowStatusText(c.pres, c.window, u"Loading");
        c.progress(c.pres, 40);
        glx_EventProcessPending();
        GlxDialogItem* area = glx_DialogFindItemNamed(c.window, "TEXT_STATUS_AREA");
        GlxRect r;
        glx_ItemGetWindowRect(area, &r);
        GlxImage* shot = glx_WindowSnapshot(&c.window->window);
        ASSERT_NE(shot, nullptr);
        // Along a row near the bottom (below the text): the bar's colour
        // from the left edge to 40 % of the line, none beyond.
        const int x_end = r.x + r.w * 40 / 100, y = r.y + 2;
        int in = 0, out = 0;
        for (int x = r.x + 1; x < r.x + r.w - 1; x++) {
            bool bar = (glx_ImagePixelRGB(shot, x, y) & 0xFFFFFF) == 0x2E5E9E;
            if (x < x_end - 1 && bar) in++;
            if (x > x_end + 1 && bar) out++;
        }
        glx_ImageDestroy(shot);
        EXPECT_GE(in, (x_end - r.x) * 9 / 10);
        EXPECT_EQ(out, 0);
        c.progress(c.pres, 0);
        glx_EventProcessPending();
        shot = glx_WindowSnapshot(&c.window->window);
        EXPECT_NE(glx_ImagePixelRGB(shot, r.x + 3, y) & 0xFFFFFF, 0x2E5E9Eu);
        glx_ImageDestroy(shot);
    }
    show_StopNow(show_State());
    glx_EventProcessPending();
}

}  // namespace

// The link editor's "add to the tool strip" and "remove" change what the
// window's link status shows for the selected object's link: its entry's
// row is selected in the tool strip while it is there.
TEST_F(Reach, ToolStripAddAndRemoveRefreshTheLinkStatus) {
    Presentation* p = new_document_window();
    GlxDialog* w = Editor(p);
    ASSERT_NE(w, nullptr);
    app_ToolrailClear(0);
    app_ToolrailAdd(u"http://example.org/other.zeb", nullptr, u"Other");
    DrawObject* o = SelectedRectangle(p);
    ASSERT_TRUE(Menu(w, "EDIT_LINK"));
    GlxDialogItem* sections = attr_Find("HB_SECTIONS");
    ASSERT_NE(sections, nullptr);
    GlxDialogItem* address = attr_Find("HB_LINK_CONTAINER");
    for (int i = 0; i < glx_NotebookPageCount(sections); i++)
        if (glx_NotebookPageAt(sections, i) == address) glx_NotebookShowPage(sections, i);
    glx_EventProcessPending();
    Type(attr_Find("HB_LINKTO_NAME"), "http://example.org/talk.zeb");
    Type(attr_Find("HB_DESC"), "The talk");
    WaitForApply();
    ASSERT_NE(ob_HostData(o), nullptr);
    // Selected again: the status shows the object's new link.
    Vrect* v = pres_CurrentScene(p)->drawing;
    sel_list_update(v, 1);
    ve_SelectObject(v, o, 1, 0);
    EventRecord sel{};
    sel.category = 17;
    sel.context = v;
    evt_broadcast(&sel);
    glx_EventProcessPending();
    GlxDialogItem* bar = glx_DialogFindItemNamed(w, "TOOLRAIL");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(glx_ListGetSelection(bar), -1);
    Click(attr_Find("HB_TR_ADD"));
    glx_EventProcessPending();
    ToolrailEntry* e = app_ToolrailLookup(u"http://example.org/talk.zeb");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(glx_ListGetSelection(bar), app_ToolrailFind(e)) << "the status's link is in the strip now";
    Click(attr_Find("HB_TR_DEL"));
    glx_EventProcessPending();
    EXPECT_EQ(app_ToolrailLookup(u"http://example.org/talk.zeb"), nullptr);
    EXPECT_EQ(glx_ListGetSelection(bar), -1);
    app_ToolrailClear(0);
}
