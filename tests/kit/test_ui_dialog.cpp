// Dialogs built from a resource tree: items found by tag, a value typed,
// commands issued by buttons, palettes and menus, confirmations and
// notices, notebooks and lists; the dialog rendered to a PNG.
#include <gtest/gtest.h>

#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "kit/mem_resource.h"
#include "common/kv_test.h"

#include <string>
#include <vector>

namespace {

// Log of command names in the order they were issued. It outlives each test, so a test that reads
// it has to start from an empty one: the fixture's SetUp clears it, and the confirmation test does
// so itself.
std::vector<std::string> g_commands;
// Stores the name rather than the tag, so expectations can be written as strings. The 1 it returns
// is what glx_IssueCommand hands back to its caller.
int on_command(GlxObject*, GlxTag cmd, void*, void*) {
    g_commands.push_back(glx_TagName(cmd));
    return 1;
}
int g_notified = 0;
void on_notify(GlxDialogItem*, GlxInputEvent*) { ++g_notified; }

// The dialog of docs/kit.md's example, built in memory.
GlxResId build_dialog(MemRes& res) {
    GlxResId root = res.file("ui.vr");
    // An entry's key in the tree becomes its tag: "PREFS" is what the fixture loads, and the keys
    // under "Items" are the names that glx_DialogFindItemNamed looks for.
    GlxResId d = res.dict(root, "PREFS");
    res.tag(d, "Class", "Dialog");
    res.string(d, "Title", "Preferences");
    res.rect(d, 100, 100, 320, 220);
    GlxResId items = res.dict(d, "Items");
    GlxResId ok = res.dict(items, "PREFS_OK");
    res.tag(ok, "Class", "Button");
    res.rect(ok, 230, 10, 80, 26);
    res.string(ok, "Title", "OK");
    res.boolean(ok, "Default", true);
    GlxResId count = res.dict(items, "PREFS_COUNT");
    res.tag(count, "Class", "TextItem");
    res.rect(count, 10, 180, 120, 24);
    res.string(count, "Text", "1");
    GlxResId grid = res.dict(items, "PREFS_GRID");
    res.tag(grid, "Class", "Toggle");
    res.rect(grid, 10, 150, 120, 24);
    res.string(grid, "Title", "Show grid");
    res.integer(grid, "Value", 1);
    GlxResId units = res.dict(items, "PREFS_UNITS");
    res.tag(units, "Class", "Choice");
    res.rect(units, 150, 180, 120, 24);
    res.strings(units, "Strings", {"Inches", "Centimetres", "Points"});
    // Counts from zero, so 2 selects "Points", the last of the three strings.
    res.integer(units, "Value", 2);
    GlxResId box = res.dict(items, "PREFS_BOX");
    res.tag(box, "Class", "Container");
    res.rect(box, 150, 50, 160, 90);
    // The slider sits in the container's own "Items", one level deeper than the others, which lets
    // the tests check lookup, ownership and activity through a container.
    GlxResId inner = res.dict(res.dict(box, "Items"), "PREFS_ZOOM");
    res.tag(inner, "Class", "Slider");
    res.rect(inner, 5, 5, 150, 24);
    res.integer(inner, "Min", 10);
    res.integer(inner, "Max", 400);
    res.integer(inner, "Value", 100);
    GlxResId tools = res.dict(items, "TOOLS");
    res.tag(tools, "Class", "Palette");
    res.rect(tools, 10, 50, 96, 48);
    // 2 rows of 4 cells, each 24 by 24, fill the 96 by 48 rectangle exactly.
    res.integer(tools, "Rows", 2);
    res.integer(tools, "Columns", 4);
    res.integer(tools, "CellWidth", 24);
    res.integer(tools, "CellHeight", 24);
    GlxResId cells = res.dict_array(tools, "Cells");
    // Cells are listed row by row from the top: index 6, T_HAND, is row 1, column 2 (1 * 4 + 2).
    // The tests rely on this order.
    const char* cell_tags[] = {"T_SELECT", "T_LINE", "T_RECT", "T_OVAL", "T_TEXT", "T_ZOOM", "T_HAND", "T_ROTATE"};
    for (const char* t : cell_tags) {
        GlxResId c = res.append_dict(cells);
        res.tag(c, "Tag", t);
        GlxResId im = res.dict(c, "Image");
        res.tag(im, "Class", "Image");
        res.integer(im, "Width", 8);
        res.integer(im, "Height", 8);
        res.integer(im, "Depth", 24);
        // 8 by 8 pixels of 3 bytes each. The third letter is S only in T_SELECT, so the first cell
        // is black and the others are mid grey; the rendering test looks for that black cell.
        res.opaque(im, "Pixels", std::string(8 * 8 * 3, t[2] == 'S' ? '\x00' : '\x80'));
    }
    GlxResId bar = res.dict(d, "MenuBar");
    res.tag(bar, "Class", "MenuBar");
    GlxResId menus = res.dict_array(bar, "Items");
    GlxResId view = res.append_dict(menus);
    res.tag(view, "Class", "Menu");
    res.string(view, "Title", "View");
    GlxResId entries = res.dict_array(view, "Items");
    GlxResId rulers = res.append_dict(entries);
    res.tag(rulers, "Tag", "VIEW_RULERS");
    res.string(rulers, "Title", "Rulers");
    // A toggle entry starts off and changes state when it is chosen, besides issuing its command.
    res.boolean(rulers, "Toggle", true);
    GlxResId sep = res.append_dict(entries);
    res.boolean(sep, "Separator", true);
    GlxResId zoom = res.append_dict(entries);
    res.tag(zoom, "Tag", "VIEW_ZOOM");
    res.string(zoom, "Title", "Zoom...");
    res.string(zoom, "Key", "Ctrl+Z");
    return root;
}

class DialogFromResource : public ::testing::Test {
protected:
    // Each test gets a fresh dialog and empty records. The hook is set only after loading, so the
    // log holds just what the test itself causes.
    void SetUp() override {
        glx_UiStart();
        g_commands.clear();
        g_notified = 0;
        root = build_dialog(res);
        GlxObject* o = glx_ObjectLoadNamed(root, "PREFS");
        ASSERT_TRUE(glx_ObjectIsA(o, glx_DialogClass));
        // The cast depends on the class check just before it; the way back to the object is
        // through dialog->window.object.
        dialog = reinterpret_cast<GlxDialog*>(o);
        glx_DialogSetCommandHook(dialog, on_command, nullptr);
    }
    // Runs before the fixture's members are destroyed, so the resource tree still exists while the
    // dialog is taken down.
    void TearDown() override { glx_ObjectDestroy(&dialog->window.object); }
    // Looks the tag up anew at each call instead of keeping pointers, so a test can destroy an
    // item and then see null for it.
    GlxDialogItem* item(const char* tag) { return glx_DialogFindItemNamed(dialog, tag); }
    MemRes res;
    GlxResId root = 0;
    GlxDialog* dialog = nullptr;
};

TEST_F(DialogFromResource, ItemsAreFoundByTagWithTheirValues) {
    EXPECT_EQ(glx_ObjectGetTag(&dialog->window.object), glx_InternTag("PREFS"));
    EXPECT_EQ(std::u16string(glx_WindowGetTitle(&dialog->window)), u"Preferences");
    EXPECT_EQ(dialog->window.rect.w, 320);
    // PREFS_ZOOM lies inside PREFS_BOX, so the search has to go down into containers as well.
    for (const char* t : {"PREFS_OK", "PREFS_COUNT", "PREFS_GRID", "PREFS_UNITS", "PREFS_BOX", "PREFS_ZOOM", "TOOLS"})
        EXPECT_NE(item(t), nullptr) << t;
    EXPECT_EQ(item("NOPE"), nullptr);
    EXPECT_TRUE(item("PREFS_OK")->flags & GLX_ITEM_DEFAULT);
    EXPECT_EQ(glx_ToggleGetValue(item("PREFS_GRID")), 1);
    EXPECT_EQ(glx_ListGetSelection(item("PREFS_UNITS")), 2);
    EXPECT_EQ(glx_ListCount(item("PREFS_UNITS")), 3);
    // The caller owns the returned string and has to free it, unlike the window title above, which
    // is only read.
    GlxChar* s = glx_ListGetString(item("PREFS_UNITS"), 1);
    EXPECT_EQ(std::u16string(s), u"Centimetres");
    glx_StringFree(s);
    GlxDialogItem* zoom = item("PREFS_ZOOM");
    EXPECT_EQ(glx_ItemGetValue(zoom), 100);
    // The owner is the container directly around the item, not the dialog.
    EXPECT_EQ(glx_DialogItemGetOwner(zoom), &item("PREFS_BOX")->object);
    glx_ItemSetValue(zoom, 1000);   // clamped to the range
    EXPECT_EQ(glx_ItemGetValue(zoom), 400);
    EXPECT_EQ(glx_PaletteRows(item("TOOLS")), 2);
    EXPECT_EQ(glx_PaletteItemGetTag(item("TOOLS"), 1, 2), glx_InternTag("T_HAND"));
    ASSERT_NE(glx_PaletteItemGetImage(item("TOOLS"), 0, 0), nullptr);
}

TEST_F(DialogFromResource, TypedValueReadsAsIntegerAndButtonsIssueCommands) {
    GlxDialogItem* count = item("PREFS_COUNT");
    glx_ItemSetNotify(count, on_notify);
    // Typing adds to the "1" from the resource, giving 123, and the two characters typed together
    // make one notification.
    glx_TextItemType(count, "23");
    EXPECT_EQ(g_notified, 1);
    EXPECT_EQ(glx_TextItemGetInteger(count), 123);
    // Any text may be set; the number is parsed, and refused, only when it is read as an integer.
    glx_TextItemSetTextNative(count, "12x");
    try {
        glx_TextItemGetInteger(count);
        FAIL() << "no exception";
    } catch (const GlxException& e) {
        EXPECT_TRUE(glx_ExceptionIsA(e, &glx_ExSyntax));
    }
    // The resource gives the button no command, so it issues its own tag.
    glx_ItemClick(item("PREFS_OK"));
    EXPECT_EQ(g_commands, std::vector<std::string>{"PREFS_OK"});
    // A disabled button does nothing; an item inside a disabled container
    // is not active.
    glx_ItemDisable(item("PREFS_OK"));
    glx_ItemClick(item("PREFS_OK"));
    EXPECT_EQ(g_commands.size(), 1u);
    EXPECT_TRUE(glx_DialogItemIsActive(item("PREFS_ZOOM")));
    // Hiding the box is enough to make the slider inside it inactive, although the slider itself
    // is not touched.
    glx_ItemHide(item("PREFS_BOX"));
    EXPECT_FALSE(glx_DialogItemIsActive(item("PREFS_ZOOM")));
    // No item or entry has this tag; the command still reaches the hook, and the hook's 1 is
    // returned.
    EXPECT_EQ(glx_IssueCommand(&dialog->window.object, glx_InternTag("ANY"), nullptr), 1);
    EXPECT_EQ(g_commands.back(), "ANY");
    // An item destroyed on its own leaves the dialog.
    glx_ObjectDestroy(&item("PREFS_GRID")->object);
    EXPECT_EQ(item("PREFS_GRID"), nullptr);
    // An item in a container must leave the container's child list as well as the lookup, or the
    // container would keep a pointer to a destroyed item when the dialog is taken down.
    glx_ObjectDestroy(&item("PREFS_ZOOM")->object);   // inside the container
    EXPECT_EQ(item("PREFS_ZOOM"), nullptr);
    EXPECT_EQ(item("PREFS_BOX")->children.count, 0u);
}

TEST_F(DialogFromResource, PaletteReleaseSelectsACellAndIssuesItsCommand) {
    GlxDialogItem* tools = item("TOOLS");
    // The braces zero the fields that are not set below. A release alone is enough for the palette
    // to select; no press comes before it.
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_UP;
    e.item = tools;
    e.x = 24 * 2 + 3;   // column 2
    // y runs upwards from the palette's bottom edge while rows count from the top: y = 18 lies 30
    // below the top, and 30 / 24 gives row 1.
    e.y = 48 - 30;      // second row from the top
    EXPECT_EQ(glx_EventDeliverInput(&dialog->window, &e), 1);
    int row = -1, col = -1;
    ASSERT_TRUE(glx_PaletteGetSelection(tools, &row, &col));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(g_commands, std::vector<std::string>{"T_HAND"}) << "the cell's own command";
    // Selecting by tag finds index 1, which is row 0, column 1. An unknown tag, as tried below,
    // returns false.
    EXPECT_TRUE(glx_PaletteSelectItem(tools, glx_InternTag("T_LINE")));
    ASSERT_TRUE(glx_PaletteGetSelection(tools, &row, &col));
    EXPECT_EQ(col, 1);
    EXPECT_FALSE(glx_PaletteSelectItem(tools, glx_InternTag("T_NONE")));
    // x = 200 lies beyond the palette's width of 96, so there is no cell to report.
    EXPECT_FALSE(glx_ListViewPointToCell(tools, 200, 5, &row, &col));
}

TEST_F(DialogFromResource, MenuBarEntriesToggleAndIssueCommands) {
    GlxMenu* bar = glx_DialogGetMenuBar(dialog);
    ASSERT_NE(bar, nullptr);
    GlxTag rulers = glx_InternTag("VIEW_RULERS");
    // The entry belongs to the View menu, not to the bar, so the search has to go into the menus
    // of the bar.
    EXPECT_GE(glx_MenuFindEntry(bar, rulers), 0);
    EXPECT_FALSE(glx_MenuGetEntryToggle(bar, rulers));
    EXPECT_TRUE(glx_MenuChoose(bar, rulers));
    EXPECT_TRUE(glx_MenuGetEntryToggle(bar, rulers));
    EXPECT_TRUE(glx_MenuChoose(bar, glx_InternTag("VIEW_ZOOM")));
    EXPECT_EQ(g_commands, (std::vector<std::string>{"VIEW_RULERS", "VIEW_ZOOM"}));
    glx_MenuEnableEntry(bar, rulers, false);
    // A disabled entry and an unknown tag give the same answer, false.
    EXPECT_FALSE(glx_MenuChoose(bar, rulers));
    EXPECT_FALSE(glx_MenuChoose(bar, glx_InternTag("NO_SUCH")));
}

TEST_F(DialogFromResource, RendersToAPicture) {
    glx_DialogOpen(dialog);
    // Lets the events caused by opening be handled before the picture is taken.
    glx_EventProcessPending();
    GlxImage* shot = glx_WindowSnapshot(&dialog->window);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width, 320);
    EXPECT_EQ(shot->height, 220);
    // The palette's selected-free cells: first cell's image is black.
    std::string png = std::string(getenv("KV_BUILD_DIR") ? getenv("KV_BUILD_DIR") : KV_KITUI_BUILD) + "/prefs_dialog.png";
    ASSERT_EQ(glx_ImageWritePNG(shot, png.c_str()), 0);
    // The palette starts at (10, 50) and is 48 high, so its top row covers y 74 to 98. (22, 86) is
    // the middle of the first cell, where its 8 by 8 image is drawn.
    EXPECT_EQ(glx_ImagePixelRGB(shot, 10 + 12, 50 + 24 + 12), 0u);   // cell (0, 0) image, palette y-up
    glx_ImageDestroy(shot);
}

// ---- confirmations and notices ----

int g_applied = 0;
// Both apply functions count the call, and differ only in the result: 1 accepts and lets OK close
// the dialog, 0 refuses and keeps it open.
int apply_ok(GlxDialog*, GlxDialogItem*, void*) { return ++g_applied, 1; }
int apply_refuse(GlxDialog*, GlxDialogItem*, void*) { return ++g_applied, 0; }

TEST(KitConfirm, ApplyOkAndCancel) {
    glx_UiStart();
    g_applied = 0;
    GlxRect r = glx_RectMake(0, 0, 400, 200);
    GlxConfirm* c = glx_ConfirmCreate(&r, "confirm");
    // The Apply button exists from the start but is hidden until glx_ConfirmShowApply.
    EXPECT_NE(glx_DialogFindItemNamed(&c->dialog, "OK"), nullptr);
    EXPECT_FALSE(glx_ItemIsShown(glx_DialogFindItemNamed(&c->dialog, "APPLY")));
    glx_ConfirmShowApply(c);
    EXPECT_TRUE(glx_ItemIsShown(glx_DialogFindItemNamed(&c->dialog, "APPLY")));
    glx_ConfirmSetApply(c, apply_ok);
    g_commands.clear();
    glx_DialogSetCommandHook(&c->dialog, on_command, nullptr);   // its own buttons come first
    glx_DialogOpen(&c->dialog);
    EXPECT_EQ(glx_ConfirmPress(c, GLX_CONFIRM_APPLY), 1);
    EXPECT_TRUE(glx_WindowIsOpen(&c->dialog.window));   // apply keeps it open
    // OK runs the apply function a second time, hence the count of 2, and then closes the window
    // because the function accepted.
    glx_ItemClick(glx_DialogFindItemNamed(&c->dialog, "OK"));   // the button, as the user would
    EXPECT_EQ(g_applied, 2);
    EXPECT_FALSE(glx_WindowIsOpen(&c->dialog.window));
    EXPECT_TRUE(g_commands.empty());
    // The log above stayed empty because the dialog's own buttons are handled before the hook. A
    // command issued on the window directly does reach the hook, even under this name.
    glx_IssueCommand(&c->dialog.window.object, glx_InternTag("CONFIRM_APPLY"), nullptr);
    EXPECT_EQ(g_commands, std::vector<std::string>{"CONFIRM_APPLY"});
    glx_ConfirmSetApply(c, apply_refuse);
    glx_DialogOpen(&c->dialog);
    EXPECT_EQ(glx_ConfirmPress(c, GLX_CONFIRM_OK), 0);
    EXPECT_TRUE(glx_WindowIsOpen(&c->dialog.window));   // refused: stays open
    // Cancel closes the window although the refusing apply function is still set.
    EXPECT_EQ(glx_ConfirmPress(c, GLX_CONFIRM_CANCEL), 1);
    EXPECT_FALSE(glx_WindowIsOpen(&c->dialog.window));
    glx_ConfirmSetButtonFlag(c, GLX_CONFIRM_STANDARD, false);
    EXPECT_FALSE(glx_ItemIsShown(glx_DialogFindItemNamed(&c->dialog, "OK")));
    glx_ObjectDestroy(&c->dialog.window.object);
}

int g_answer = 0;
// Each answer leaves its own number and stops the event loop; without the stop, the
// glx_EventLoopRun in the test would go on waiting after the button was pressed.
int answered_yes(GlxNotice*, GlxInputEvent*) { return g_answer = 1, glx_EventLoopStop(), 1; }
int answered_no(GlxNotice*, GlxInputEvent*) { return g_answer = 2, glx_EventLoopStop(), 1; }
int answered_cancel(GlxNotice*, GlxInputEvent*) { return g_answer = 3, glx_EventLoopStop(), 1; }

TEST(KitNotice, WaitedQuestionAnsweredFromTheLoop) {
    glx_UiStart();
    GlxNotice* n = glx_NoticeCreate();
    std::u16string text = u"Save changes?";
    glx_NoticeSetText(n, text.c_str());
    glx_NoticeSetAnswering(n, true, true);
    glx_NoticeSetHooks(n, nullptr, answered_yes, answered_no, answered_cancel);
    glx_NoticeSetCloseHook(n, answered_cancel);
    EXPECT_TRUE(glx_ItemIsShown(glx_DialogFindItemNamed(&n->dialog, "CANCEL")));
    struct Case {
        int press;
        // A press of 0 stands for neither Yes nor No and has to end as the cancel answer, 3.
        int expect;
    } cases[] = {{GLX_NOTICE_NO, 2}, {GLX_NOTICE_YES, 1}, {0, 3}};
    for (const Case& c : cases) {
        g_answer = 0;
        glx_NoticeOpen(n);
        // The timer's callback is a lambda without captures, so it reaches its values through
        // statics. They are assigned separately from their declarations, because a static's
        // initializer would run only in the first round.
        static int press;
        press = c.press;
        static GlxNotice* target;
        target = n;
        GlxTimer* t = glx_TimerCreate();
        glx_TimerInit(t, 0, 5 * 1000000L, false, [](GlxTimer*, void*) { glx_NoticePress(target, press); }, nullptr);
        // The timer has to be running before the loop is entered, since nothing after
        // glx_EventLoopRun executes until the answer arrives.
        glx_TimerStart(t);
        glx_EventLoopRun();   // a nested wait, ended by the answer
        glx_TimerDestroy(t);
        EXPECT_EQ(g_answer, c.expect);
        EXPECT_FALSE(glx_WindowIsOpen(&n->dialog.window));
    }
    // The buttons issue YES / NO / CANCEL as commands.
    glx_NoticeOpen(n);
    g_answer = 0;
    // No loop is running here, so this hook only records the answer and does not stop one.
    glx_NoticeSetHooks(n, nullptr, [](GlxNotice*, GlxInputEvent*) { return g_answer = 1, 1; }, nullptr, nullptr);
    glx_ItemClick(glx_DialogFindItemNamed(&n->dialog, "YES"));
    EXPECT_EQ(g_answer, 1);
    // A plain notice shows only OK.
    glx_NoticeSetAnswering(n, false, false);
    EXPECT_FALSE(glx_ItemIsShown(glx_DialogFindItemNamed(&n->dialog, "NO")));
    glx_ObjectDestroy(&n->dialog.window.object);
}

// Long texts and long button labels stay readable: the notice grows.
TEST(KitNotice, GrowsToItsTextAndLabels) {
    glx_UiStart();
    GlxNotice* n = glx_NoticeCreate();
    glx_NoticeSetText(n, u"Quit?");
    glx_NoticeSetAnswering(n, true, false);
    glx_NoticeSetLabels(n, u"Quit", u"Keep working on the presentation");
    // A copy, not a reference: it keeps the height for the short text, so the later checks compare
    // the grown notice with 140, and the text item with 140 - 56 = 84.
    GlxRect win = n->dialog.window.rect;
    EXPECT_EQ(win.h, 140);
    GlxDialogItem* yes = glx_DialogFindItemNamed(&n->dialog, "YES");
    GlxDialogItem* no = glx_DialogFindItemNamed(&n->dialog, "NO");
    EXPECT_GT(no->rect.w, yes->rect.w);
    EXPECT_LE(yes->rect.x + yes->rect.w, no->rect.x);          // side by side
    EXPECT_GE(yes->rect.x, 0);
    EXPECT_LE(no->rect.x + no->rect.w, win.w);                 // inside the window
    std::u16string longer;
    for (int i = 0; i < 12; ++i) longer += u"A sentence of the message that has to be read in full. ";
    glx_NoticeSetText(n, longer.c_str());
    GlxDialogItem* text = glx_DialogFindItemNamed(&n->dialog, "NOTICE_TEXT");
    EXPECT_GT(n->dialog.window.rect.h, 140);
    EXPECT_GT(text->rect.h, win.h - 56);
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    // The notice may grow only as far as the screen's height.
    EXPECT_LE(n->dialog.window.rect.h, sh);
    // A long run without a blank (a command's argument, a path) wraps too:
    // the notice grows for it instead of cutting it at its edge, and the
    // item keeps its title as given.
    std::u16string unbroken = u"Start? \"" + std::u16string(600, u'x') + u"\"; touch PWNED";
    glx_NoticeSetText(n, unbroken.c_str());
    EXPECT_GT(n->dialog.window.rect.h, 140);
    EXPECT_LE(n->dialog.window.rect.h, sh);
    EXPECT_EQ(std::u16string(text->title), unbroken);
    glx_NoticeSetText(n, u"Short again.");
    // The height is worked out afresh from each text, so a short one brings the notice back to
    // 140.
    EXPECT_EQ(n->dialog.window.rect.h, 140);
    glx_ObjectDestroy(&n->dialog.window.object);
}

// ---- notebooks and lists ----

int g_pages_shown = 0;
void page_shown(GlxDialogItem*, GlxDialogItem*, void*) { ++g_pages_shown; }
int g_painted_rows = 0;
// Counts cells painted, which equals rows in a list of one column. The colour follows the row's
// index in the list, not its place on screen, so a pixel tells whether an even or an odd row is
// there.
void paint_cell(GlxDialogItem*, int row, int, const GlxRect* cell, void*) {
    ++g_painted_rows;
    glx_StateSetColor(row % 2 ? glx_ColorBlack() : glx_ColorWhite());
    glx_DrawFillRect(cell->x, cell->y, cell->w, cell->h);
}

TEST(KitItems, NotebookPagesAndListViews) {
    glx_UiStart();
    GlxRect r = glx_RectMake(0, 0, 300, 200);
    GlxDialog* d = glx_DialogCreate(&r, "notebook");
    GlxRect nr = glx_RectMake(10, 10, 280, 180);
    GlxDialogItem* nb = glx_ItemCreate(glx_NotebookClass, glx_InternTag("NB"), &nr);
    glx_DialogAddItem(d, nb);
    glx_NotebookSetPageShownHook(nb, page_shown, nullptr);
    GlxDialogItem* p1 = glx_NotebookAddPage(nb, glx_InternTag("PAGE_LINE"), "Line");
    GlxDialogItem* p2 = glx_NotebookAddPage(nb, glx_InternTag("PAGE_FILL"), "Fill");
    GlxRect lr = glx_RectMake(5, 5, 100, 90);
    GlxDialogItem* list = glx_ItemCreate(glx_ListViewClass, glx_InternTag("FILL_LIST"), &lr);
    glx_ContainerAddItem(p2, list);
    EXPECT_EQ(glx_NotebookPageCount(nb), 2);
    EXPECT_EQ(glx_DialogFindItemNamed(d, "FILL_LIST"), list);
    EXPECT_EQ(glx_DialogFindItemNamed(d, "PAGE_LINE"), p1);
    EXPECT_FALSE(glx_DialogItemIsActive(list));   // its page is not shown
    glx_NotebookShowPage(nb, 1);
    EXPECT_EQ(glx_NotebookCurrentPage(nb), 1);
    // The hook was set before the pages were added, so a count of 1 also means that adding pages
    // does not call it.
    EXPECT_EQ(g_pages_shown, 1);
    EXPECT_TRUE(glx_DialogItemIsActive(list));

    for (const char* s : {"Solid", "Hatch", "Pattern", "Gradient"}) glx_ListAppendNative(list, s);
    int row, col;
    // y = 70 is 20 below the top of the 90-high list and falls in row 1; the press further down,
    // at y = 50, is 40 below and falls in row 2.
    ASSERT_TRUE(glx_ListViewPointToCell(list, 10, 90 - 20, &row, &col));   // second row from the top
    EXPECT_EQ(row, 1);
    glx_ItemSetNotify(list, on_notify);
    g_notified = 0;
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_DOWN;
    e.item = list;
    e.x = 10;
    e.y = 90 - 40;
    // A list selects on the press, where a palette selects on the release.
    glx_EventDeliverInput(&d->window, &e);
    EXPECT_EQ(glx_ListGetSelection(list), 2);
    EXPECT_EQ(g_notified, 1);
    g_painted_rows = 0;
    glx_ListViewSetCellPainter(list, paint_cell, nullptr);
    // Only marks the list as out of date. The painting happens when the backing image is asked for
    // below, one call for each of the four strings.
    glx_ItemInvalidate(list);
    // The dialog is not open: the list draws when its picture is wanted.
    EXPECT_EQ(g_painted_rows, 0);
    ASSERT_NE(glx_ItemBackingImage(list), nullptr);
    EXPECT_EQ(g_painted_rows, 4);
    glx_ObjectDestroy(&d->window.object);
}

// A combo's edit field takes any typed text, one of its rows or not, and
// choosing a row puts the row's text there.
TEST(KitItems, ComboTakesTypedTextAndItsRows) {
    glx_UiStart();
    GlxRect r = glx_RectMake(0, 0, 200, 100);
    GlxDialog* d = glx_DialogCreate(&r, "combo");
    GlxRect cr = glx_RectMake(10, 10, 80, 24);
    GlxDialogItem* combo = glx_ItemCreate(glx_ComboClass, glx_InternTag("SIZE"), &cr);
    glx_DialogAddItem(d, combo);
    for (const char* s : {"8", "10", "12"}) glx_ListAppendNative(combo, s);
    EXPECT_EQ(glx_ListCount(combo), 3);
    // Typed texts and chosen rows alternate, so each step has to replace what the other kind left
    // in the field. Rows count from zero: 2 is "12" and 1 is "10".
    const struct {
        const char* typed;   // null: choose row 'row' instead
        long row;
        const char* shown;
    } steps[] = {{"24", 0, "24"}, {nullptr, 2, "12"}, {"9", 0, "9"}, {nullptr, 1, "10"}};
    for (const auto& step : steps) {
        if (step.typed) glx_TextItemSetTextNative(combo, step.typed);
        else glx_ItemSetValue(combo, step.row);
        GlxChar* text = glx_TextItemGetText(combo);
        EXPECT_EQ(glx_StringToStd(text), step.shown);
        glx_StringFree(text);
        // The row is compared only after a choice; after typing, the test does not ask which row
        // is current.
        if (!step.typed) {
            EXPECT_EQ(glx_ItemGetValue(combo), step.row);
        }
    }
    glx_ObjectDestroy(&d->window.object);
}

// A list view whose rows, row height or top row change while its window is
// not shown draws nothing then: it draws once, with what it holds last, when
// it is first painted (here the snapshot).  In a shown window every change
// draws at once.
TEST(KitItems, ListChangesInAHiddenWindowDrawAtTheFirstPaint) {
    glx_UiStart();
    GlxRect r = glx_RectMake(0, 0, 200, 120);
    GlxDialog* d = glx_DialogCreate(&r, "hidden list");
    GlxRect lr = glx_RectMake(0, 0, 100, 80);
    GlxDialogItem* list = glx_ItemCreate(glx_ListViewClass, glx_InternTag("HIDDEN_LIST"), &lr);
    glx_DialogAddItem(d, list);
    glx_ListViewSetCellPainter(list, paint_cell, nullptr);
    g_painted_rows = 0;
    for (const char* s : {"a", "b", "c", "d", "e", "f"}) glx_ListAppendNative(list, s);
    glx_ListViewSetRowHeight(list, 20);
    // Six rows of which four fit (80 / 20), so with row 2 on top the list shows rows 2 to 5.
    glx_ListViewSetTopRow(list, 2);
    glx_ListSetSelection(list, 0);   // a row scrolled away
    EXPECT_EQ(g_painted_rows, 0);
    GlxImage* shot = glx_WindowSnapshot(&d->window);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(g_painted_rows, 4) << "four rows of 20 in 80 pixels, drawn once";
    // Rows 2 to 5 from the top, row 2 (even: white) first.
    EXPECT_EQ(glx_ImagePixelRGB(shot, 50, 70) & 0xffffffu, 0xffffffu);
    // y runs upwards: row 2 covers y 60 to 80, and row 3 covers 40 to 60 below it, so y = 50 meets
    // an odd row, which is black.
    EXPECT_EQ(glx_ImagePixelRGB(shot, 50, 50) & 0xffffffu, 0u);
    glx_ImageDestroy(shot);

    glx_DialogOpen(d);
    // The painting caused by opening has to be over before the counter is reset, or it would be
    // counted as the effect of the new top row.
    kvt::SettlePending();
    g_painted_rows = 0;
    glx_ListViewSetTopRow(list, 1);
    EXPECT_GE(g_painted_rows, 4) << "a shown list draws at once";
    glx_ObjectDestroy(&d->window.object);
}

}  // namespace
