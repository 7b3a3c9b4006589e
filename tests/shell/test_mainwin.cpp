// The main window built from "ui.vr" with an untitled presentation, its
// title, its menus in line with the command table, and a picture of it
// compared with the expected one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "core/ll2.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "shell/app_toolrail.h"
#include "kit/glx_image.h"
#include "editor/ve_records.h"
#include "kit/glx_ui.h"
#include "common/kv_test.h"
#include "shell/app_close.h"
#include "shell/app_cmd.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_pref.h"
#include "shell/app_res.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"

namespace {

class MainWindowFixture : public ::testing::Test {
protected:
    static Presentation* pres_;
    static void SetUpTestSuite() {
        setenv("ZEB_NO_MDI_LAF", "1", 1);     // one top-level window: a stable picture
        app_ResourcesInit();
        msg_Init();
        command_table_register();
        xtip_MyConfirmClass();
        xtip_DialogClass();
        pres_OpenListInit();
        main_window_build();
        pres_ = new_document_window();
        if (pres_) app_ShowPresentation(pres_, pres_CurrentScene(pres_), 0);
        glx_EventProcessPending();
    }
    static void TearDownTestSuite() {
        Ll2List* open = pres_OpenList();
        while (open && open->head) app_DestroyPresentation(static_cast<Presentation*>(open->head->data));
        main_window_shutdown(nullptr);
        msg_Shutdown();
    }
    GlxDialog* Window() {
        DocWindow* w = app_ViewWindow(pres_, app_CurrentViewKind());
        return w ? app_DocDialog(w) : nullptr;
    }
};
Presentation* MainWindowFixture::pres_ = nullptr;

// The string dictionary: a text is read when first asked for while
// "ui.vr" is open, the rest when the template window closes the file; a
// text once read keeps its pointer.
TEST_F(MainWindowFixture, StringsReadWhenFirstAskedForAndBeforeUiCloses) {
    struct Case {
        const char* tag;
        const char* text;
        bool before_close;   // asked for first while "ui.vr" is open
    };
    static const Case kCases[] = {
        {"PRODUCT_NAME", "Kavalerion", true},
        {"O_NAME", "Outliner", true},
        {"VIEWER_PRODUCT_NAME", "Kavalerion Viewer", false},
        {"GHOST_CHART_FOOTER", "Chart footer", false},
    };
    const GlxChar* seen[4] = {};
    for (int i = 0; i < 4; ++i)
        if (kCases[i].before_close) seen[i] = app_StringRef(kCases[i].tag);
    ASSERT_NE(app_MainTemplate(), nullptr);   // "ui.vr" closed from here on
    for (int i = 0; i < 4; ++i) {
        const GlxChar* s = app_StringRef(kCases[i].tag);
        ASSERT_NE(s, nullptr) << kCases[i].tag;
        EXPECT_EQ(glx_StringToStd(s), kCases[i].text) << kCases[i].tag;
        if (seen[i]) {
            EXPECT_EQ(s, seen[i]) << kCases[i].tag << " kept, not read again";
        }
        EXPECT_EQ(app_StringRef(kCases[i].tag), s) << kCases[i].tag;
    }
    EXPECT_EQ(app_StringRef("NO_SUCH_STRING"), nullptr);
    GlxChar* none = app_String("NO_SUCH_STRING");
    EXPECT_EQ(glx_StringToStd(none), "");
    glx_StringFree(none);
}

TEST_F(MainWindowFixture, UntitledPresentationShowsInTheEditor) {
    ASSERT_NE(app_MainTemplate(), nullptr) << "C_DIALOG loads from ui.vr";
    EXPECT_TRUE(glx_WindowHasDefaultIcon()) << "KV_ICON_IMAGE_32 on every window";
    ASSERT_NE(pres_, nullptr);
    EXPECT_TRUE(app_IsUntitled(pres_));
    GlxDialog* w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(&w->window));
    EXPECT_EQ(glx_StringToStd(glx_WindowGetTitle(&w->window)), "Kavalerion - Editor ( UnTitled ) ");
    GlxDialogItem* e_dr = glx_DialogFindItemNamed(w, "E_DR");
    GlxDialogItem* o_dr = glx_DialogFindItemNamed(w, "O_DR");
    ASSERT_TRUE(e_dr && o_dr);
    EXPECT_TRUE(glx_ItemIsShown(e_dr));
    EXPECT_FALSE(glx_ItemIsShown(o_dr));
}

TEST_F(MainWindowFixture, NamedPicturesLoadWhenFirstAskedFor) {
    // Asked for after the template window closed "ui.vr" too.
    ASSERT_NE(app_MainTemplate(), nullptr);
    for (int kind = 0; kind < 10; ++kind) {
        GlxImage* img = app_ChartKindImage(kind);
        ASSERT_NE(img, nullptr) << kind;
        EXPECT_GT(img->width, 0);
        EXPECT_EQ(app_ChartKindImage(kind), img) << "loaded once";
    }
    EXPECT_NE(app_BulletIcon(), nullptr);
    EXPECT_NE(app_NamedImage("STOP_IMAGE"), nullptr);
    EXPECT_EQ(app_NamedImage("NO_SUCH_IMAGE"), nullptr);
    EXPECT_EQ(app_ChartKindImage(10), nullptr);
}

// The picture of a link, by its kind: a copy the caller owns of the
// launch, link or scene picture, of the link's own picture, or of the tool
// strip's picture of its address; none without a link.
TEST_F(MainWindowFixture, LinkPicturesByKind) {
    auto same = [](GlxImage* copy, const GlxImage* of) {
        bool eq = copy && of && copy != of && copy->width == of->width && copy->height == of->height;
        for (int y = 0; eq && y < of->height; y++)
            for (int x = 0; eq && x < of->width; x++) eq = glx_ImageGetPixel(copy, x, y) == glx_ImageGetPixel(of, x, y);
        if (copy) glx_ImageDestroy(copy);
        return eq;
    };
    EXPECT_EQ(app_LinkImage(nullptr), nullptr);
    LinkRecord link{};
    EXPECT_EQ(app_LinkImage(&link), nullptr);
    link.kind = LINK_LAUNCH;
    EXPECT_TRUE(same(app_LinkImage(&link), app_NamedImage("HB_LAUNCH_IMAGE")));
    for (int kind : {int(LINK_NEXT), int(LINK_GOTO), int(LINK_RETURN), int(LINK_STOP)}) {
        link.kind = kind;
        EXPECT_TRUE(same(app_LinkImage(&link), app_NamedImage("HB_SLIDE_IMAGE"))) << kind;
    }
    // An address: the tool strip's picture of it, else the link picture;
    // a picture of the link's own comes first.
    link.kind = LINK_TARGET;
    link.url = glx_StringFromNative("http://pictures.example/strip");
    EXPECT_TRUE(same(app_LinkImage(&link), app_NamedImage("HB_LINK_IMAGE")));
    GlxImage* strip = glx_ImageCreate(5, 3, 24);
    glx_ImageSetPixel(strip, 2, 1, 0x336699);
    app_ToolrailAdd(link.url, strip, u"strip");
    EXPECT_TRUE(same(app_LinkImage(&link), strip));
    link.image = glx_ImageCreate(4, 4, 24);
    glx_ImageSetPixel(link.image, 1, 1, 0xcc0000);
    EXPECT_TRUE(same(app_LinkImage(&link), link.image));
    app_ToolrailRemove(link.url);
    glx_ImageDestroy(link.image);
    glx_ImageDestroy(strip);
    glx_StringFree(link.url);
}

TEST_F(MainWindowFixture, MenusFollowTheCommandTable) {
    GlxDialog* w = Window();
    ASSERT_NE(w, nullptr);
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(glx_MenuFindEntry(bar, glx_InternTag("C_MB_FIL_NEW")), 0);
    // Choosing New from the menu opens a second untitled presentation.
    Ll2List* open = pres_OpenList();
    int before = open ? open->count : 0;
    EXPECT_TRUE(glx_MenuChoose(bar, glx_InternTag("C_MB_FIL_NEW")));
    glx_EventProcessPending();
    EXPECT_EQ(pres_OpenList()->count, before + 1);
    Presentation* second = pres_Current();
    GlxChar* name = app_PresentationFileName(second);
    EXPECT_EQ(glx_StringToStd(name), "UnTitled1");
    glx_StringFree(name);
    app_DestroyPresentation(second);
    pres_SetCurrent(pres_);
}

TEST_F(MainWindowFixture, ViewSwitchReusesTheWindowOnlyWithMorph) {
    GlxDialog* editor = Window();
    ASSERT_NE(editor, nullptr);
    int morph = pref_InForce()->morph;
    // Morph off: the sorter gets a window of its own.
    pref_InForce()->morph = 0;
    glx_IssueCommand(&editor->window.object, glx_InternTag("VIEW_SORTER"), nullptr);
    DocWindow* sorter = app_ViewWindow(pres_, VIEW_KIND_SORTER);
    ASSERT_NE(sorter, nullptr);
    EXPECT_NE(app_DocDialog(sorter), editor);
    EXPECT_EQ(app_ViewKindOf(pres_, editor), VIEW_KIND_EDITOR);
    // Closing the sorter window closes only it, without a question.
    glx_IssueCommand(&app_DocDialog(sorter)->window.object, glx_InternTag("VIEW_CLOSE"), nullptr);
    EXPECT_EQ(app_ViewWindow(pres_, VIEW_KIND_SORTER), nullptr);
    EXPECT_TRUE(pres_IsOpen(pres_));
    // Morph on: the editor's window turns into the outliner.
    pref_InForce()->morph = 1;
    glx_IssueCommand(&editor->window.object, glx_InternTag("VIEW_OUTLINER"), nullptr);
    EXPECT_EQ(app_ViewKindOf(pres_, editor), VIEW_KIND_OUTLINER);
    EXPECT_EQ(glx_StringToStd(glx_WindowGetTitle(&editor->window)), "Kavalerion - Outliner ( UnTitled ) ");
    EXPECT_TRUE(glx_ItemIsShown(glx_DialogFindItemNamed(editor, "O_DR")));
    glx_IssueCommand(&editor->window.object, glx_InternTag("VIEW_EDITOR"), nullptr);
    EXPECT_EQ(app_ViewKindOf(pres_, editor), VIEW_KIND_EDITOR);
    pref_InForce()->morph = morph;
}

// The object palette's chart cell is there only for testing the charts:
// a window laid out without KV_TEST_CHARTING has the other cells moved up
// in its place; with the variable set a new window keeps it.
TEST_F(MainWindowFixture, ChartCellOnlyUnderTestCharting) {
    auto tags = [](GlxDialog* w) {
        std::string out;
        GlxDialogItem* pal = w ? glx_DialogFindItemNamed(w, "C_OBJECT_PALETTE") : nullptr;
        if (!pal) return std::string("no palette");
        for (int c = 0; c < glx_PaletteColumns(pal); c++) {
            GlxTag t = glx_PaletteItemGetTag(pal, 0, c);
            out += std::string(t ? glx_TagName(t) : "-") + (glx_PaletteItemGetImage(pal, 0, c) ? "" : "(no image)") + " ";
        }
        return out;
    };
    ASSERT_EQ(std::getenv("KV_TEST_CHARTING"), nullptr);
    EXPECT_EQ(tags(Window()), "ADD_TEXT ADD_TABLE ADD_BULLET ");
    const int morph = pref_InForce()->morph;
    pref_InForce()->morph = 0;
    setenv("KV_TEST_CHARTING", "1", 1);
    Presentation* other = new_document_window();
    ASSERT_NE(other, nullptr);
    app_ShowPresentation(other, pres_CurrentScene(other), 0);
    glx_EventProcessPending();
    DocWindow* dw = app_ViewWindow(other, app_CurrentViewKind());
    EXPECT_EQ(tags(dw ? app_DocDialog(dw) : nullptr), "ADD_TEXT ADD_CHART ADD_TABLE ADD_BULLET ");
    unsetenv("KV_TEST_CHARTING");
    app_DestroyPresentation(other);
    pres_SetCurrent(pres_);
    pref_InForce()->morph = morph;
    glx_EventProcessPending();
}

// The pointer over an item of a presentation window puts the item's
// status text into the window's status line; over the drawing area,
// which has none, the line says "Press F1 for help".
TEST_F(MainWindowFixture, StatusTextsOfTheItemsReachTheStatusLine) {
    GlxDialog* w = Window();
    ASSERT_NE(w, nullptr);
    XtipDriver* d = xtip_DriverOf(w);
    ASSERT_NE(d, nullptr);
    GlxDialogItem* line = glx_DialogFindItemNamed(w, "TEXT_STATUS_AREA");
    ASSERT_NE(line, nullptr);
    auto status = [&] {
        GlxChar* t = glx_ObjectIsA(&line->object, glx_TextItemClass) ? glx_TextItemGetText(line) : nullptr;
        std::string out = t ? glx_StringToStd(t) : line->title ? glx_StringToStd(line->title) : "";
        glx_StringFree(t);
        return out;
    };
    auto pointer_at = [&](const char* item, int dx) {
        GlxDialogItem* it = glx_DialogFindItemNamed(w, item);
        ASSERT_NE(it, nullptr) << item;
        GlxRect r;
        glx_ItemGetWindowRect(it, &r);
        GlxInputEvent e{};
        e.type = GLX_INPUT_ENTER;
        e.x = r.x + dx;
        e.y = r.y + r.h / 2;
        glx_WindowSimulateInput(&w->window, &e);
        e.type = GLX_INPUT_MOTION;
        glx_WindowSimulateInput(&w->window, &e);
        glx_EventProcessPending();
    };
    const std::string before = status();
    xtip_DriverPointerEntered(d);   // the pointer came into the window
    pointer_at("C_OBJECT_PALETTE", 13);
    EXPECT_EQ(status(), "Add a text to the scene");
    pointer_at("E_DR", 40);
    EXPECT_EQ(status(), "Press F1 for help");
    xtip_DriverPointerLeft(d);
    glx_ItemSetTitleNative(line, before.c_str());
}

TEST_F(MainWindowFixture, PictureMatchesTheExpectedOne) {
    GlxDialog* w = Window();
    ASSERT_NE(w, nullptr);
    GlxImage* shot = glx_WindowSnapshot(&w->window);
    ASSERT_NE(shot, nullptr);
    const char* build = std::getenv("KV_BUILD_DIR");
    const char* data = std::getenv("KV_TEST_DATA");
    std::string actual = std::string(build ? build : ".") + "/shell_main_window.png";
    ASSERT_EQ(glx_ImageSaveFile(shot, actual.c_str()), 0);
    glx_ImageDestroy(shot);
    std::string expected = std::string(data ? data : "tests/data") + "/shell/main_window.png";
    if (std::getenv("KV_UPDATE_PICTURES")) {
        std::string cp = "cp '" + actual + "' '" + expected + "'";
        ASSERT_EQ(std::system(cp.c_str()), 0);
    }
    // ImageMagick counts the pixels that differ by more than a little.
    std::string cmd = "compare -metric AE -fuzz 8% '" + actual + "' '" + expected + "' null: 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[128] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    buf[n] = 0;
    int st = pclose(p);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) <= 1) << "compare failed: " << buf;
    long differing = std::strtol(buf, nullptr, 10);
    EXPECT_LT(differing, 200) << "pixels differing from " << expected << " (see " << actual << ")";
}

}  // namespace

namespace {

// The default arrangement: every presentation window inside the frame.
// Lets the host deliver its queued window events (activation among them).
void settle() { kvt::SettlePending(); }

TEST_F(MainWindowFixture, ActivationMakesTheWindowsPresentationCurrent) {
    GlxDialog* first = Window();
    ASSERT_NE(first, nullptr);
    Presentation* second = new_document_window();
    ASSERT_NE(second, nullptr);
    app_ShowPresentation(second, pres_CurrentScene(second), 0);
    settle();
    DocWindow* dw = app_ViewWindow(second, app_CurrentViewKind());
    ASSERT_NE(dw, nullptr);
    GlxDialog* other = app_DocDialog(dw);
    ASSERT_EQ(pres_Current(), second);
    // Moving a window is no activation: the current presentation stays.
    GlxRect r;
    glx_WindowGetRect(&first->window, &r);
    r.x = static_cast<int16_t>(r.x + 7);
    glx_WindowSetRect(&first->window, &r);
    settle();
    EXPECT_EQ(pres_Current(), second);
    // Activating a window makes its presentation current.
    glx_WindowRaise(&first->window);
    settle();
    EXPECT_EQ(pres_Current(), pres_);
    glx_WindowRaise(&other->window);
    settle();
    EXPECT_EQ(pres_Current(), second);
    app_DestroyPresentation(second);
    pres_SetCurrent(pres_);
    settle();
}

TEST_F(MainWindowFixture, MomentaryPaletteLetsGoOfThePressedCell) {
    GlxDialog* w = Window();
    ASSERT_NE(w, nullptr);
    GlxDialogItem* views = glx_DialogFindItemNamed(w, "C_SC2");
    ASSERT_NE(views, nullptr);
    ASSERT_TRUE(glx_DialogItemIsActive(views)) << "the editor shows its view palette";
    // A release on the first cell, as the user makes it: the palette
    // selects the cell and issues C_SC2, whose handler lets go of it.
    GlxRect r;
    glx_ItemGetWindowRect(views, &r);
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_UP;
    e.x = r.x + 5;
    e.y = r.y + r.h / 2;
    e.click_count = 1;
    glx_EventDeliverInput(&w->window, &e);
    int row = -1, col = -1;
    EXPECT_FALSE(glx_PaletteGetSelection(views, &row, &col));
    // The same through app_RedrawItem, after the program selected a cell.
    ASSERT_TRUE(glx_PaletteSelectItem(views, glx_InternTag("VIEW_OUTLINER")));
    app_RedrawItem(w, "C_SC2");
    EXPECT_FALSE(glx_PaletteGetSelection(views, &row, &col));
    // The release chose the outliner's cell: back to the editor, where the
    // suite's other tests find the presentation.
    glx_IssueCommand(&Window()->window.object, glx_InternTag("VIEW_EDITOR"), nullptr);
    EXPECT_EQ(app_CurrentViewKind(), VIEW_KIND_EDITOR);
}

TEST_F(MainWindowFixture, MenuBarShowsTheMenuOfTheView) {
    GlxDialog* w = Window();
    ASSERT_NE(w, nullptr);
    GlxMenu* bar = glx_DialogGetMenuBar(w);
    ASSERT_NE(bar, nullptr);
    GlxMenu* drawing = glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_DRW"));
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_OUTLINE")), nullptr) << "the editor shows no outline menu";
    EXPECT_EQ(glx_MenuIndexOf(bar, drawing), 5);
    int morph = pref_InForce()->morph;
    pref_InForce()->morph = 1;
    struct Case { const char* command; const char* shown; const char* hidden; };
    const Case cases[] = {
        {"VIEW_OUTLINER", "C_MB_OUTLINE", "C_MB_DRW"},
        {"VIEW_SORTER", nullptr, "C_MB_DRW"},
        {"VIEW_MASTER", "C_MB_DRW", "C_MB_OUTLINE"},
        {"VIEW_EDITOR", "C_MB_DRW", "C_MB_OUTLINE"},
    };
    for (const Case& c : cases) {
        glx_IssueCommand(&w->window.object, glx_InternTag(c.command), nullptr);
        SCOPED_TRACE(c.command);
        if (c.shown) {
            GlxMenu* m = glx_MenuFindSubmenu(bar, glx_InternTag(c.shown));
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(glx_MenuIndexOf(bar, m), 5);
        }
        EXPECT_EQ(glx_MenuFindSubmenu(bar, glx_InternTag(c.hidden)), nullptr);
        EXPECT_NE(glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_HLP")), nullptr);
    }
    EXPECT_EQ(glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_DRW")), drawing) << "the window keeps its own menu";
    pref_InForce()->morph = morph;
}

// File > New without memory for the presentation: the no-memory notice,
// no new document, the current one as it was.
TEST_F(MainWindowFixture, NewDocumentWithoutMemoryShowsMem1000) {
    static std::string seen;
    seen.clear();
    MsgObserver old = msg_SetObserver([](const char* tag, const GlxChar* text, int, int) {
        seen += std::string(tag) + ": " + glx_StringToStd(text) + "\n";
        return 1;
    });
    Presentation* before = pres_Current();
    int32_t open = pres_OpenList()->count;
    glx_MemFailAfter(1);
    Presentation* p = new_document_window();
    glx_MemFailAfter(0);
    msg_SetObserver(old);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(pres_Current(), before);
    EXPECT_EQ(pres_OpenList()->count, open);
    EXPECT_NE(seen.find("MEM1000: There is not enough memory"), std::string::npos) << seen;
}

TEST_F(MainWindowFixture, PresentationWindowsAreClonesOfTheTemplate) {
    GlxDialog* t = app_MainTemplate();
    GlxDialog* w = Window();
    ASSERT_TRUE(t && w);
    EXPECT_NE(w, t);
    EXPECT_EQ(w->window.object.cls, app_MainDialogClass());
    EXPECT_EQ(w->items.count, t->items.count);
    EXPECT_EQ(w->window.close_hook, t->window.close_hook) << "the clones inherit the close hook";
    EXPECT_NE(glx_DialogGetMenuBar(w), glx_DialogGetMenuBar(t));
    // A new window made after "ui.vr" was closed has every item of the
    // template, its own and in its own place.
    GlxDialog* c = app_NewDocumentDialog();
    ASSERT_NE(c, nullptr);
    for (const char* tag : {"E_DR", "O_DR", "S_DR", "C_SC2", "TOOLRAIL", "STATUS_BAR", "STOP_STATUS_BUTTON", "C_OBJECT_PALETTE"}) {
        SCOPED_TRACE(tag);
        GlxDialogItem* a = glx_DialogFindItemNamed(t, tag);
        GlxDialogItem* b = glx_DialogFindItemNamed(c, tag);
        ASSERT_TRUE(a && b);
        EXPECT_NE(a, b);
        EXPECT_EQ(b->dialog, c);
        EXPECT_EQ(a->object.cls, b->object.cls);
        GlxRect ra, rb;
        glx_ItemGetWindowRect(a, &ra);
        glx_ItemGetWindowRect(b, &rb);
        EXPECT_TRUE(ra.x == rb.x && ra.y == rb.y && ra.w == rb.w && ra.h == rb.h);
    }
    GlxDialogItem* views = glx_DialogFindItemNamed(c, "C_SC2");
    EXPECT_EQ(glx_PaletteItemGetTag(views, 0, 0), glx_InternTag("VIEW_OUTLINER"));
    EXPECT_NE(glx_PaletteItemGetImage(views, 0, 0), nullptr);
    GlxMenu* bar = glx_DialogGetMenuBar(c);
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(glx_MenuFindEntry(bar, glx_InternTag("C_MB_FIL_NEW")), 0);
    glx_ObjectDestroy(&c->window.object);
}

TEST(ShellMdiFrame, PresentationWindowsLiveInTheFrame) {
    unsetenv("ZEB_NO_MDI_LAF");
    app_ResourcesInit();
    msg_Init();
    command_table_register();
    xtip_MyConfirmClass();
    xtip_DialogClass();
    pres_OpenListInit();
    main_window_build();
    ASSERT_NE(app_MdiFrame(), nullptr);
    EXPECT_FALSE(glx_WindowIsOpen(app_MdiFrame())) << "opened with the first presentation";
    Presentation* p = new_document_window();
    ASSERT_NE(p, nullptr);
    app_ShowPresentation(p, pres_CurrentScene(p), 0);
    EXPECT_TRUE(glx_WindowIsOpen(app_MdiFrame()));
    DocWindow* w = app_ViewWindow(p, app_CurrentViewKind());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(app_DocDialog(w)->window.parent, app_MdiContainer());
    EXPECT_EQ(glx_MdiCount(app_MdiContainer()), 1);
    GlxMenu* wm = app_MdiWindowMenu();
    ASSERT_NE(wm, nullptr);
    app_MdiTile();
    app_MdiCascade();
    // Every window's bar shows the Window menu before Help, with an entry
    // for each window that brings it up.
    Presentation* q = new_document_window();
    ASSERT_NE(q, nullptr);
    app_ShowPresentation(q, pres_CurrentScene(q), 0);
    GlxDialog* first = app_DocDialog(w);
    GlxDialog* second = app_DocDialog(app_ViewWindow(q, app_CurrentViewKind()));
    for (GlxDialog* d : {first, second}) {
        GlxMenu* bar = glx_DialogGetMenuBar(d);
        ASSERT_NE(bar, nullptr);
        int help = glx_MenuIndexOf(bar, glx_MenuFindSubmenu(bar, glx_InternTag("C_MB_HLP")));
        EXPECT_EQ(glx_MenuIndexOf(bar, wm), help - 1);
    }
    EXPECT_EQ(glx_MenuCount(wm), 4) << "Tile, Cascade and two windows";
    // A new window reaches to the frame's right edge and down to its bottom
    // less the borders, a caption further right and down per window placed
    // before it; the items follow the window's size, also after the first
    // window was cascaded by the container.
    GlxRect frame, r2;
    glx_WindowGetRect(app_MdiContainer(), &frame);
    glx_WindowGetRect(&second->window, &r2);
    int step = (app_CascadeCount() - 1) % 10 * 24;
    EXPECT_EQ(r2.x, 4 + step);
    EXPECT_EQ(r2.x + r2.w, frame.w - 4);
    EXPECT_EQ(r2.h, frame.h - 20 - 24 - 4 - step);
    for (GlxDialog* d : {first, second}) {
        GlxRect wr, dr, vs, status;
        glx_WindowGetRect(&d->window, &wr);
        glx_ItemGetRect(glx_DialogFindItemNamed(d, "E_DR"), &dr);
        glx_ItemGetRect(glx_DialogFindItemNamed(d, "E_VS"), &vs);
        glx_ItemGetRect(glx_DialogFindItemNamed(d, "STATUS_BAR"), &status);
        EXPECT_EQ(dr.w, wr.w - 72) << "the drawing area stretches (beside the tool strip)";
        EXPECT_EQ(vs.x + vs.w, wr.w) << "the scroll bar keeps to the right edge";
        EXPECT_EQ(status.y, 0);
        EXPECT_EQ(status.w, wr.w);
    }
    kvt::SettlePending();
    ASSERT_EQ(pres_Current(), q);
    // The first window's entry is the third of the menu; choosing it
    // activates that window, whose presentation becomes current.
    GlxMenu* bar2 = glx_DialogGetMenuBar(second);
    bool chosen = false;
    for (int i = 0; i < 200 && !chosen; ++i) {
        std::string tag = "KV_WINDOW_" + std::to_string(i);
        GlxTag t = glx_TagLookup(tag.c_str());
        if (t && glx_MenuFindEntry(wm, t) == 2) chosen = glx_MenuChoose(bar2, t);
    }
    ASSERT_TRUE(chosen);
    kvt::SettlePending();
    EXPECT_EQ(pres_Current(), p);
    // A closed window's entry goes; the other windows keep the menu.
    app_DestroyPresentation(q);
    EXPECT_EQ(glx_MenuCount(wm), 3);
    EXPECT_GE(glx_MenuIndexOf(glx_DialogGetMenuBar(first), wm), 0);
    app_DestroyPresentation(p);
    main_window_shutdown(nullptr);
    msg_Shutdown();
}

}  // namespace
