// The attributes notebook as the program shows it: Drawing > Fill... opens
// it on the Fill page, the Colour tab then shows the Colour page, whose
// palettes show their own colours, as a fresh draw of each shows them, and
// nothing the Fill page's pattern palette drew in their place.  In the
// master view, "Background" chosen in the page's list of style colour
// names and a colour picked fill the scene master's background.
#include "program_fixture.h"

#include <algorithm>

#include "editor/ve_commands.h"
#include "editor/ve_notebook.h"
#include "editor/ve_select.h"
#include "views/tool_style.h"

namespace {

using namespace progtest;

class NotebookScreen : public ProgramTest {
protected:
    static void Invalidate(GlxDialogItem* it) {
        if (!it || !glx_ItemIsShown(it)) return;
        glx_ItemInvalidate(it);
        for (size_t i = 0; i < it->children.count; i++)
            Invalidate(reinterpret_cast<GlxDialogItem*>(it->children.items[i]));
    }
    // Pixels of the dialog that differ between the dialog as shown and the
    // dialog after every drawing item shown in it drew afresh.
    int Stale(GlxDialog* d) {
        for (int i = 0; i < 5; i++) glx_EventProcessPending();
        GlxImage* now = glx_WindowSnapshot(&d->window);
        for (size_t i = 0; i < d->items.count; i++) Invalidate(reinterpret_cast<GlxDialogItem*>(d->items.items[i]));
        for (int i = 0; i < 5; i++) glx_EventProcessPending();
        GlxImage* fresh = glx_WindowSnapshot(&d->window);
        int diff = 0;
        for (int y = 0; y < now->height && y < fresh->height; y++)
            for (int x = 0; x < now->width && x < fresh->width; x++)
                if (glx_ImagePixelRGB(now, x, y) != glx_ImagePixelRGB(fresh, x, y)) diff++;
        if (const char* dir = std::getenv("KV_STALE_DIR"); dir && diff) {
            glx_ImageSaveFile(now, (std::string(dir) + "/nb_now.png").c_str());
            glx_ImageSaveFile(fresh, (std::string(dir) + "/nb_fresh.png").c_str());
        }
        glx_ImageDestroy(now);
        glx_ImageDestroy(fresh);
        return diff;
    }
    void ShowPage(GlxDialog* d, const char* page) {
        GlxDialogItem* nb = glx_DialogFindItemNamed(d, "ATTRIBUTES_NOTEBOOK");
        ASSERT_NE(nb, nullptr);
        for (int i = 0; i < int(nb->children.count); i++) {
            GlxDialogItem* pg = glx_NotebookPageAt(nb, i);
            if (pg && pg->object.tag == glx_InternTag(page)) glx_NotebookShowPage(nb, i);
        }
        glx_EventProcessPending();
    }
    // The colour page's section in front.
    GlxDialogItem* ShownSection() {
        return attr_CurrentSection(attr_SectionNotebook(attr_Find("COLOR_PAL_CONTAINER")));
    }
    // A press and release in the middle of a row of a list, or of a cell
    // of a palette, as the user's mouse makes them.
    void ClickAt(GlxDialog* d, GlxDialogItem* it, int x, int y) {
        GlxRect r;
        glx_ItemGetWindowRect(it, &r);
        GlxInputEvent e{};
        e.type = GLX_INPUT_BUTTON_DOWN;
        e.x = r.x + x;
        e.y = r.y + y;
        ASSERT_EQ(glx_WindowSimulateInput(&d->window, &e), 1);
        e.type = GLX_INPUT_BUTTON_UP;
        glx_WindowSimulateInput(&d->window, &e);
        for (int i = 0; i < 3; i++) glx_EventProcessPending();
    }
    // The middle of a row of a list or a cell of a palette, in the item's
    // own coordinates, as the item itself finds it.
    void ClickCell(GlxDialog* d, GlxDialogItem* it, int row, int col) {
        int lo_x = -1, hi_x = -1, lo_y = -1, hi_y = -1;
        for (int y = 0; y < it->rect.h; y++)
            for (int x = 0; x < it->rect.w; x++) {
                int r = -1, c = -1;
                if (!glx_ListViewPointToCell(it, x, y, &r, &c) || r != row || c != col) continue;
                if (lo_x < 0 || x < lo_x) lo_x = x;
                if (x > hi_x) hi_x = x;
                if (lo_y < 0 || y < lo_y) lo_y = y;
                if (y > hi_y) hi_y = y;
            }
        ASSERT_GE(lo_x, 0) << "row " << row << " column " << col;
        ClickAt(d, it, (lo_x + hi_x) / 2, (lo_y + hi_y) / 2);
    }
    // The colour the master view (or the editor) shows at a page point.
    uint32_t ScreenAt(float px, float py, int qve_kind = QVE_VIEW_MASTER) {
        for (int i = 0; i < 5; i++) glx_EventProcessPending();
        GlxImage* screen = glx_WindowScreenImage(&w_->window);
        if (!screen) return 0xBAD;
        int x, y;
        AreaPoint(px, py, &x, &y, qve_kind);
        GlxRect wr;
        glx_ItemGetWindowRect(area_, &wr);
        uint32_t c = glx_ImagePixelRGB(screen, wr.x + x, wr.y + y);
        glx_ImageDestroy(screen);
        return c;
    }
};

TEST_F(NotebookScreen, TheColourPageShowsItsOwnPalettesAfterTheFillPage) {
    New(VIEW_KIND_EDITOR);
    Command("C_MB_DRW_FILL");
    GlxDialog* d = attr_NotebookDialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&d->window));
    GlxDialogItem* nb = glx_DialogFindItemNamed(d, "ATTRIBUTES_NOTEBOOK");
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(Stale(d), 0) << "the Fill page";
    // The tabs as the user clicks them: Colour, Fill, Colour again.
    for (const char* page : {"COLOR_PAL_CONTAINER", "FILL_CONTAINER", "COLOR_PAL_CONTAINER"}) {
        int index = -1;
        for (int i = 0; i < int(nb->children.count); i++) {
            GlxDialogItem* pg = glx_NotebookPageAt(nb, i);
            if (pg && pg->object.tag == glx_InternTag(page)) index = i;
        }
        ASSERT_GE(index, 0) << page;
        glx_NotebookShowPage(nb, index);
        EXPECT_EQ(Stale(d), 0) << page;
    }
    glx_DialogClose(d);
}

// Master view, Text > Attributes..., the Colour tab, "Background" in the
// list of style colour names, red among the basic colours: the master's
// background is red on the screen (the fill section came to the front);
// Edit > Undo takes it back.
TEST_F(NotebookScreen, BackgroundAndAColourOnTheColourPageFillTheMaster) {
    New(VIEW_KIND_MASTER);
    const uint32_t before = ScreenAt(30, 30);
    EXPECT_EQ(before, 0xffffffu) << "the master's page is white";
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag("C_MB_TXT_ATRB")));
    glx_EventProcessPending();
    GlxDialog* d = attr_NotebookDialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&d->window));
    ShowPage(d, "COLOR_PAL_CONTAINER");
    GlxDialogItem* sec = ShownSection();
    ASSERT_NE(sec, nullptr);
    GlxDialogItem* names = attr_FindIn(sec, "COLOR_STYLE_NAMES");
    ASSERT_NE(names, nullptr);
    GlxChar* row = glx_ListGetString(names, 4);
    EXPECT_EQ(glx_StringToStd(row), "Background");
    glx_StringFree(row);
    ClickCell(d, names, 4, 0);
    EXPECT_EQ(glx_ListGetSelection(names), 4);
    sec = ShownSection();
    ASSERT_EQ(sec, attr_Find("TD_FILL_CPAL")) << "the fill section comes to the front";
    GlxDialogItem* quick = attr_FindIn(sec, "TD_PAL_QUICK");
    ASSERT_NE(quick, nullptr);
    ClickCell(d, quick, 0, 2);   // red
    Scene* master = p_->style->sheet->scene_master;
    ASSERT_NE(master->scene_object, nullptr);
    EXPECT_EQ(ScreenAt(30, 30), 0xff0000u) << "the master's background is red";
    EXPECT_EQ(ScreenAt(p_->page.width - 30, p_->page.height - 30), 0xff0000u);
    Command("UNDO");
    EXPECT_EQ(ScreenAt(30, 30), before) << "undone";
    glx_DialogClose(d);
}

// Drawing > Shadow..., then its Text and Object sections in turn, as the
// user clicks their tabs: each section's sample shows that section's mode
// (a "T" for text, the object and its shadow's outline for objects), as a
// fresh draw of the dialog shows it.
TEST_F(NotebookScreen, TheShadowSamplesShowTheSectionInFront) {
    New(VIEW_KIND_EDITOR);
    Command("C_MB_DRW_SHAD");
    GlxDialog* d = attr_NotebookDialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&d->window));
    EXPECT_EQ(Stale(d), 0) << "the shadow page as it opens";
    GlxDialogItem* sections = attr_SectionNotebook(attr_Find("SD_CONTAINER"));
    ASSERT_NE(sections, nullptr);
    // The page starts on objects: that section is in front, with the
    // offsets of its (still empty) shadow.
    GlxDialogItem* front = attr_CurrentSection(sections);
    ASSERT_EQ(front, attr_Find("SD_OBJECT_CONTAINER"));
    for (const char* field : {"SD_HORZOFFSET", "SD_VERTOFFSET"})
        EXPECT_EQ(glx_TextItemGetInteger(attr_FindIn(front, field)), 0) << field;
    for (const char* tag : {"SD_TEXT_CONTAINER", "SD_OBJECT_CONTAINER", "SD_TEXT_CONTAINER"}) {
        for (int i = 0; i < glx_NotebookPageCount(sections); i++)
            if (glx_NotebookPageAt(sections, i)->object.tag == glx_InternTag(tag)) glx_NotebookShowPage(sections, i);
        glx_EventProcessPending();
        EXPECT_EQ(attr_CurrentSection(sections), attr_Find(tag));
        EXPECT_EQ(Stale(d), 0) << tag;
    }
    glx_DialogClose(d);
}

// The colour page's section tabs show each role's colour: a rectangle
// drawn in the editor, Drawing > Fill..., the Colour tab, its Fill
// section, red among the basic colours: a small red square appears on a
// tab; "No colour" takes it away again.
TEST_F(NotebookScreen, TheColourSectionsTabsShowTheirColours) {
    New(VIEW_KIND_EDITOR);
    Vrect* v = p_->current_scene->drawing;
    ve_SelectTool(v, 7, 0);
    Drag(100, 300, 260, 400);
    ASSERT_EQ(ve_SelectionCount(v), 1);
    Command("C_MB_DRW_FILL");
    GlxDialog* d = attr_NotebookDialog();
    ASSERT_NE(d, nullptr);
    ShowPage(d, "COLOR_PAL_CONTAINER");
    GlxDialogItem* sections = attr_SectionNotebook(attr_Find("COLOR_PAL_CONTAINER"));
    ASSERT_NE(sections, nullptr);
    for (int i = 0; i < glx_NotebookPageCount(sections); i++)
        if (glx_NotebookPageAt(sections, i)->object.tag == glx_InternTag("TD_FILL_CPAL"))
            glx_NotebookShowPage(sections, i);
    glx_EventProcessPending();
    GlxDialogItem* sec = ShownSection();
    ASSERT_EQ(sec, attr_Find("TD_FILL_CPAL"));
    auto shot = [&] {
        for (int i = 0; i < 5; i++) glx_EventProcessPending();
        return glx_WindowSnapshot(&d->window);
    };
    GlxImage* before = shot();
    ClickCell(d, attr_FindIn(sec, "TD_PAL_QUICK"), 0, 2);   // red
    GlxImage* red = shot();
    // The pixels that turned red: one small square, away from the palettes
    // (whose red cells were red before).
    int count = 0, x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    for (int y = 0; y < red->height && y < before->height; y++)
        for (int x = 0; x < red->width && x < before->width; x++)
            if (glx_ImagePixelRGB(red, x, y) == 0xff0000u && glx_ImagePixelRGB(before, x, y) != 0xff0000u) {
                count++;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    EXPECT_GE(count, 50) << "the fill tab shows red";
    EXPECT_LE(x1 - x0, 16);
    EXPECT_LE(y1 - y0, 16);
    ClickAt(d, attr_FindIn(sec, "TD_PAL_NONE"), 20, 10);
    GlxImage* none = shot();
    int left = 0;
    for (int y = std::max(y0, 0); y <= y1 && y < none->height; y++)
        for (int x = std::max(x0, 0); x <= x1 && x < none->width; x++)
            if (glx_ImagePixelRGB(none, x, y) == 0xff0000u) left++;
    EXPECT_EQ(left, 0) << "no colour: the square is red no more";
    glx_ImageDestroy(before);
    glx_ImageDestroy(red);
    glx_ImageDestroy(none);
    glx_DialogClose(d);
}

// A presentation in the Navy style, three scenes (the last two added,
// copies of the title master with its navy background), the master view's
// Colour page, "Background" and red: every scene shows the red background
// at once in the editor, the sorter's pictures and the title master's
// new scenes too; one Edit > Undo gives back the navy scenes.
TEST_F(NotebookScreen, TheMastersBackgroundReachesEveryScene) {
    New(VIEW_KIND_EDITOR);
    Command("C_MB_PRE_STYL");
    GlxChar* navy = glx_StringFromNative(KV_BUILD_DIR_TEXT "/styles/navy.zst");
    ASSERT_EQ(tool_StyleConfirm(STYLE_DIALOG_APPLY, navy), 1);
    glx_StringFree(navy);
    Command("C_ADDSLIDE");
    Command("C_ADDSLIDE");
    ASSERT_EQ(pres_SceneCount(p_), 3);
    const uint32_t navy_rgb = 0x141E5A;
    EXPECT_EQ(ScreenAt(30, 30, QVE_VIEW_EDITOR), navy_rgb) << "the third scene is navy";
    ShowKind(VIEW_KIND_MASTER);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w_), glx_InternTag("C_MB_TXT_ATRB")));
    glx_EventProcessPending();
    GlxDialog* d = attr_NotebookDialog();
    ASSERT_NE(d, nullptr);
    ShowPage(d, "COLOR_PAL_CONTAINER");
    GlxDialogItem* names = attr_FindIn(ShownSection(), "COLOR_STYLE_NAMES");
    ASSERT_NE(names, nullptr);
    ClickCell(d, names, 4, 0);
    GlxDialogItem* quick = attr_FindIn(ShownSection(), "TD_PAL_QUICK");
    ASSERT_NE(quick, nullptr);
    ClickCell(d, quick, 0, 2);   // red
    glx_DialogClose(d);
    EXPECT_EQ(ScreenAt(30, 30), 0xff0000u) << "the master";
    ShowKind(VIEW_KIND_EDITOR);
    // From the first scene to the last with the window's scene buttons.
    GlxDialogItem* previous = glx_DialogFindItemNamed(w_, "E_PV");
    GlxDialogItem* next = glx_DialogFindItemNamed(w_, "E_NX");
    ASSERT_NE(previous, nullptr);
    ASSERT_NE(next, nullptr);
    for (int i = 0; i < 2; i++) {
        glx_ItemClick(previous);
        glx_EventProcessPending();
    }
    Scene* expected = pres_FirstScene(p_);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(p_->current_scene, expected);
        expected = pres_NextScene(p_, expected);
        EXPECT_EQ(ScreenAt(30, 30, QVE_VIEW_EDITOR), 0xff0000u) << "the scene shows the master's background";
        glx_ItemClick(next);
        glx_EventProcessPending();
    }
    Command("C_ADDSLIDE");
    EXPECT_EQ(ScreenAt(30, 30, QVE_VIEW_EDITOR), 0xff0000u) << "a scene added after";
    Command("UNDO");   // the added scene
    Command("UNDO");   // the background
    EXPECT_EQ(pres_SceneCount(p_), 3);
    EXPECT_EQ(ScreenAt(30, 30, QVE_VIEW_EDITOR), navy_rgb) << "undone: the scene's own navy background again";
}

}  // namespace
