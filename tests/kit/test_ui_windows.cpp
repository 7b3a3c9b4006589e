// Window activation, palette selection and menus that change while shown:
// a window class hears GLX_INPUT_ACTIVATE through its configuration slot
// when its window becomes the active one (top-level windows and children of
// a multi-document container), a palette lets go of its selected cell, and
// a shown menu bar takes and gives up menus and entries, some shared.
#include <gtest/gtest.h>

#include "kit/glx.h"
#include "common/kv_test.h"
#include "kit/glx_ui.h"
#include "kit/glx_window_owner.h"

#include <string>
#include <vector>

// Qt only to press a caption button as the window manager would, and to
// read what the screen shows (the host's backing store of a window).
#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QMdiSubWindow>
#include <QPaintDevice>
#include <QVariant>
#include <QWidget>

namespace {

std::vector<GlxWindow*> g_activated;

int record_activation(GlxObject* o, GlxInputEvent* e) {
    if (e->type == GLX_INPUT_ACTIVATE) {
        EXPECT_EQ(e->window, reinterpret_cast<GlxWindow*>(o));
        g_activated.push_back(reinterpret_cast<GlxWindow*>(o));
    }
    return 1;
}

GlxClass* activation_class() {
    static GlxClass* cls = [] {
        GlxClass* c = glx_ClassCreateSubclass(glx_DialogClass, glx_DialogClass->class_size);
        glx_ClassSet<GLX_M_WINDOW_EVENT, record_activation>(c);
        return c;
    }();
    return cls;
}

GlxWindow* make_window(int x) {
    GlxWindow* w = reinterpret_cast<GlxWindow*>(glx_ObjectCreate(activation_class()));
    GlxRect r = glx_RectMake(x, 100, 160, 100);
    glx_WindowSetRect(w, &r);
    return w;
}

// Lets the host deliver its (queued) activation events.
void settle() { kvt::SettlePending(); }

bool heard(GlxWindow* w) {
    for (GlxWindow* a : g_activated)
        if (a == w) return true;
    return false;
}

TEST(KitActivation, TopLevelWindowHearsItsActivation) {
    glx_UiStart();
    GlxWindow* a = make_window(50);
    GlxWindow* b = make_window(300);
    glx_WindowOpen(a);
    glx_WindowOpen(b);
    settle();
    g_activated.clear();
    glx_WindowRaise(a);
    settle();
    EXPECT_TRUE(heard(a));
    EXPECT_FALSE(heard(b));
    g_activated.clear();
    glx_WindowRaise(b);
    settle();
    ASSERT_FALSE(g_activated.empty());
    EXPECT_EQ(g_activated.back(), b);
    EXPECT_FALSE(heard(a));
    // Moving and resizing are configuration events of another type.
    g_activated.clear();
    GlxRect r = glx_RectMake(320, 120, 200, 120);
    glx_WindowSetRect(b, &r);
    settle();
    EXPECT_TRUE(g_activated.empty());
    glx_ObjectDestroy(&a->object);
    glx_ObjectDestroy(&b->object);
}

// A destroyed window's widget goes once the event loop turns, and with it
// what the host keeps for it: its accessibility interface (the cache hears
// of the widget's end through its `destroyed` signal, which disposing of
// the widget must leave connected; cut off, every window ever destroyed
// kept its interface, some kilobytes each, for the rest of the run).
TEST(KitDispose, DestroyedWindowLeavesNoAccessibilityInterface) {
    glx_UiStart();
    QList<QWidget*> before = QApplication::topLevelWidgets();
    GlxWindow* w = make_window(60);
    glx_WindowOpen(w);
    settle();
    QWidget* widget = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (!before.contains(t)) widget = t;
    ASSERT_NE(widget, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(iface, nullptr);
    QAccessible::Id id = QAccessible::uniqueId(iface);
    ASSERT_EQ(QAccessible::accessibleInterface(id), iface);
    glx_ObjectDestroy(&w->object);
    settle();
    EXPECT_FALSE(QApplication::topLevelWidgets().contains(widget)) << "the widget is gone";
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr) << "its interface is gone with it";
}

// A container window holding `a` and `b`, all three open and settled.
GlxWindow* open_in_container(GlxWindow* a, GlxWindow* b) {
    GlxRect fr = glx_RectMake(20, 20, 700, 500);
    GlxWindow* frame = glx_MdiCreate(&fr, "frame");
    glx_MdiAddWindow(frame, a);
    glx_MdiAddWindow(frame, b);
    glx_WindowOpen(frame);
    glx_WindowOpen(a);
    glx_WindowOpen(b);
    settle();
    return frame;
}

TEST(KitActivation, ContainerChildHearsItsActivation) {
    glx_UiStart();
    GlxWindow* a = make_window(0);
    GlxWindow* b = make_window(0);
    GlxWindow* frame = open_in_container(a, b);
    g_activated.clear();
    glx_WindowRaise(a);
    settle();
    ASSERT_FALSE(g_activated.empty());
    EXPECT_EQ(g_activated.back(), a);
    g_activated.clear();
    glx_WindowRaise(b);
    settle();
    ASSERT_FALSE(g_activated.empty());
    EXPECT_EQ(g_activated.back(), b);
    EXPECT_FALSE(heard(a));
    glx_ObjectDestroy(&a->object);
    glx_ObjectDestroy(&b->object);
    glx_ObjectDestroy(&frame->object);
}

// The sub-window frame (inside the container) of a window, found by its
// title as the user sees it.
QMdiSubWindow* sub_window_titled(const char* title) {
    for (QWidget* wd : QApplication::allWidgets())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(wd))
            if (sub->windowTitle() == QString::fromUtf8(title)) return sub;
    return nullptr;
}

// A window minimised inside the container (its caption's minimise button)
// and chosen again, as the Window menu does: it is shown again and active,
// whether it was maximised before or not.
TEST(KitActivation, RaisingAMinimisedContainerChildShowsItAgain) {
    glx_UiStart();
    GlxWindow* a = make_window(0);
    GlxWindow* b = make_window(200);
    glx_WindowSetTitleNative(a, "first");
    glx_WindowSetTitleNative(b, "second");
    GlxWindow* frame = open_in_container(a, b);
    QMdiSubWindow* sub = sub_window_titled("first");
    ASSERT_NE(sub, nullptr);
    for (bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        if (maximised) sub->showMaximized();
        settle();
        sub->showMinimized();
        glx_WindowRaise(b);
        settle();
        ASSERT_TRUE(sub->isMinimized());
        g_activated.clear();
        glx_WindowRaise(a);
        settle();
        EXPECT_FALSE(sub->isMinimized());
        EXPECT_TRUE(sub->isVisible());
        ASSERT_FALSE(g_activated.empty());
        EXPECT_EQ(g_activated.back(), a);
    }
    glx_ObjectDestroy(&a->object);
    glx_ObjectDestroy(&b->object);
    glx_ObjectDestroy(&frame->object);
}

// A window in a container shows its title on its frame once it is open,
// whether the title was set before the window was added or after, and the
// frame's size limits, worked out while it was untitled, are those it works
// out again with its title.
TEST(KitActivation, ContainerChildFrameHasItsTitleAndTheSameLimits) {
    glx_UiStart();
    GlxWindow* a = make_window(0);
    GlxWindow* b = make_window(200);
    glx_WindowSetTitleNative(a, "a window with a long title that the frame elides");
    GlxRect fr = glx_RectMake(20, 20, 700, 500);
    GlxWindow* frame = glx_MdiCreate(&fr, "frame");
    glx_MdiAddWindow(frame, a);
    glx_MdiAddWindow(frame, b);
    glx_WindowSetTitleNative(b, "second");
    glx_WindowOpen(frame);
    glx_WindowOpen(a);
    glx_WindowOpen(b);
    settle();
    for (const char* title : {"a window with a long title that the frame elides", "second"}) {
        SCOPED_TRACE(title);
        QMdiSubWindow* sub = sub_window_titled(title);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->widget()->windowTitle(), QString::fromUtf8(title));
        const QRect geometry = sub->geometry();
        const QMargins margins = sub->contentsMargins();
        const QSize minimum = sub->minimumSizeHint();
        QEvent relayout(QEvent::LayoutRequest);
        QApplication::sendEvent(sub, &relayout);
        settle();
        EXPECT_EQ(sub->geometry(), geometry);
        EXPECT_EQ(sub->contentsMargins(), margins);
        EXPECT_EQ(sub->minimumSizeHint(), minimum);
        EXPECT_GT(margins.top(), margins.bottom());  // the title bar
    }
    glx_ObjectDestroy(&a->object);
    glx_ObjectDestroy(&b->object);
    glx_ObjectDestroy(&frame->object);
}

// A disabled cell plainly looks disabled: its picture washed out with a
// light checkerboard and no black frame.  A palette hidden while another
// drew in its place draws itself again when shown.
TEST(KitPalette, DisabledCellsLookDisabledAndAShownPaletteDrawsAgain) {
    glx_UiStart();
    GlxRect dr = glx_RectMake(100, 100, 200, 120);
    GlxDialog* d = glx_DialogCreate(&dr, "palette");
    GlxRect pr = glx_RectMake(10, 10, 52, 26);
    GlxDialogItem* pal = glx_ItemCreate(glx_PaletteClass, glx_InternTag("PAL"), &pr);
    glx_DialogAddItem(d, pal);
    glx_PaletteSetGrid(pal, 1, 2, 26, 26);
    for (int c = 0; c < 2; c++) {
        GlxImage* img = glx_ImageCreate(16, 16, 24);
        glx_ImageFill(img, 0x2040C0);
        glx_PaletteItemSetImage(pal, 0, c, img);
        glx_PaletteItemSetTag(pal, 0, c, glx_InternTag(c ? "CELL_OFF" : "CELL_ON"));
    }
    glx_PaletteItemEnable(pal, 0, 1, false);
    // Another palette in the same place, shown while the first is hidden.
    GlxDialogItem* other = glx_ItemCreate(glx_PaletteClass, glx_InternTag("OTHER"), &pr);
    glx_DialogAddItem(d, other);
    glx_PaletteSetGrid(other, 1, 2, 26, 26);
    for (int c = 0; c < 2; c++) {
        GlxImage* img = glx_ImageCreate(16, 16, 24);
        glx_ImageFill(img, 0xF0C000);
        glx_PaletteItemSetImage(other, 0, c, img);
    }
    glx_ItemHide(other);
    glx_DialogOpen(d);
    auto count = [&](int cell, uint32_t rgb) {
        GlxImage* shot = glx_WindowSnapshot(&d->window);
        int n = 0;
        for (int y = pr.y + 1; y < pr.y + 25; y++)
            for (int x = pr.x + cell * 26 + 1; x < pr.x + cell * 26 + 25; x++)
                if ((glx_ImagePixelRGB(shot, x, y) & 0xFFFFFF) == rgb) n++;
        uint32_t corner = glx_ImagePixelRGB(shot, pr.x + cell * 26, pr.y) & 0xFFFFFF;
        glx_ImageDestroy(shot);
        return std::pair<int, uint32_t>(n, corner);
    };
    auto on = count(0, 0x2040C0), off = count(1, 0x2040C0);
    EXPECT_EQ(on.first, 16 * 16);
    EXPECT_LE(off.first, 16 * 16 / 2 + 8);   // at most half the picture shows
    EXPECT_GT(off.first, 0);
    EXPECT_EQ(on.second, 0x000000u);
    EXPECT_NE(off.second, 0x000000u);
    // Swap the palettes and back.
    glx_ItemHide(pal);
    glx_ItemShow(other);
    glx_EventProcessPending();
    EXPECT_GT(count(0, 0xF0C000).first, 0);
    glx_ItemHide(other);
    glx_ItemShow(pal);
    glx_EventProcessPending();
    EXPECT_EQ(count(0, 0xF0C000).first, 0);
    EXPECT_EQ(count(0, 0x2040C0).first, 16 * 16);
    glx_ObjectDestroy(&d->window.object);
}

// A named cell shows its name below its picture (a cell without a picture,
// in its middle); the name goes with a copy of the palette.
TEST(KitPalette, NamedCellsShowTheirNames) {
    glx_UiStart();
    GlxRect dr = glx_RectMake(100, 100, 240, 120);
    GlxDialog* d = glx_DialogCreate(&dr, "palette");
    GlxRect pr = glx_RectMake(10, 10, 180, 50);
    GlxDialogItem* pal = glx_ItemCreate(glx_PaletteClass, glx_InternTag("PAL"), &pr);
    glx_DialogAddItem(d, pal);
    glx_PaletteSetGrid(pal, 1, 3, 60, 50);
    GlxImage* img = glx_ImageCreate(20, 16, 24);
    glx_ImageFill(img, 0x2040C0);
    glx_PaletteItemSetImage(pal, 0, 0, img);
    glx_PaletteItemSetTitle(pal, 0, 0, u"Column");
    glx_PaletteItemSetTitle(pal, 0, 1, u"Bar");
    glx_DialogOpen(d);
    glx_EventProcessPending();
    GlxImage* shot = glx_WindowSnapshot(&d->window);
    // Dark pixels (the name's ink) in the lower and upper halves of a cell.
    auto ink = [&](int cell, int y0, int y1) {
        int n = 0;
        for (int y = pr.y + y0; y < pr.y + y1; y++)
            for (int x = pr.x + cell * 60 + 2; x < pr.x + cell * 60 + 58; x++) {
                uint32_t c = glx_ImagePixelRGB(shot, x, y) & 0xFFFFFF;
                if (((c >> 16) & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60) n++;
            }
        return n;
    };
    auto blue = [&](int cell, int y0, int y1) {
        int n = 0;
        for (int y = pr.y + y0; y < pr.y + y1; y++)
            for (int x = pr.x + cell * 60 + 2; x < pr.x + cell * 60 + 58; x++)
                n += (glx_ImagePixelRGB(shot, x, y) & 0xFFFFFF) == 0x2040C0;
        return n;
    };
    EXPECT_GT(ink(0, 2, 16), 10) << "the name under the picture";   // y up: the foot of the cell
    EXPECT_EQ(blue(0, 2, 16), 0);
    EXPECT_EQ(blue(0, 16, 48), 20 * 16) << "the picture above the name";
    EXPECT_GT(ink(1, 14, 36), 8) << "a name alone in the middle";
    EXPECT_EQ(ink(2, 2, 48), 0) << "a cell without a name";
    glx_ImageDestroy(shot);
    GlxDialogItem* copy = reinterpret_cast<GlxDialogItem*>(glx_ObjectClone(&pal->object));
    ASSERT_NE(copy, nullptr);
    GlxChar* t = glx_PaletteItemGetTitle(copy, 0, 0);
    EXPECT_EQ(glx_StringToStd(t), "Column");
    glx_StringFree(t);
    glx_ObjectDestroy(&copy->object);
    glx_ObjectDestroy(&d->window.object);
}

TEST(KitPalette, ClearSelectionLetsGoOfTheCell) {
    glx_UiStart();
    GlxRect dr = glx_RectMake(100, 100, 200, 120);
    GlxDialog* d = glx_DialogCreate(&dr, "palette");
    GlxRect pr = glx_RectMake(10, 10, 96, 48);
    GlxDialogItem* pal = glx_ItemCreate(glx_PaletteClass, glx_InternTag("PAL"), &pr);
    glx_DialogAddItem(d, pal);
    glx_PaletteSetGrid(pal, 2, 2, 48, 24);
    glx_PaletteItemSetTag(pal, 1, 1, glx_InternTag("CELL_B"));
    int row = -1, col = -1;
    EXPECT_FALSE(glx_PaletteGetSelection(pal, &row, &col));
    ASSERT_TRUE(glx_PaletteSelectItem(pal, glx_InternTag("CELL_B")));
    ASSERT_TRUE(glx_PaletteGetSelection(pal, &row, &col));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 1);
    // Selecting a position outside the grid leaves the selection alone.
    glx_PaletteSelectCell(pal, -1, -1);
    EXPECT_TRUE(glx_PaletteGetSelection(pal, &row, &col));
    glx_PaletteClearSelection(pal);
    EXPECT_FALSE(glx_PaletteGetSelection(pal, &row, &col));
    // Cleared twice, on a null item or on another kind of item: nothing.
    glx_PaletteClearSelection(pal);
    glx_PaletteClearSelection(nullptr);
    GlxDialogItem* button = glx_ItemCreate(glx_ButtonClass, glx_InternTag("B"), &pr);
    glx_DialogAddItem(d, button);
    glx_PaletteClearSelection(button);
    // A selection after the clear works as before.
    glx_PaletteSelectCell(pal, 0, 1);
    ASSERT_TRUE(glx_PaletteGetSelection(pal, &row, &col));
    EXPECT_EQ(col, 1);
    glx_ObjectDestroy(&d->window.object);
}

}  // namespace

namespace {

std::vector<GlxTag> g_commands;
int record_command(GlxObject*, GlxTag command, void*, void*) {
    g_commands.push_back(command);
    return 1;
}

GlxMenu* named_menu(const char* title, const char* tag) {
    GlxMenu* m = glx_MenuCreate(title);
    glx_ObjectSetTag(reinterpret_cast<GlxObject*>(m), glx_InternTag(tag));
    return m;
}

// A dialog's menu bar with File, Drawing, Outline and Help menus.
struct KitMenuBar : ::testing::Test {
    GlxDialog* d = nullptr;
    GlxMenu* bar = nullptr;
    GlxMenu *file = nullptr, *drawing = nullptr, *outline = nullptr, *help = nullptr;
    void SetUp() override {
        glx_UiStart();
        GlxRect r = glx_RectMake(100, 100, 300, 200);
        d = glx_DialogCreate(&r, "menus");
        bar = reinterpret_cast<GlxMenu*>(glx_ObjectCreate(glx_MenuBarClass));
        file = named_menu("File", "M_FILE");
        drawing = named_menu("Drawing", "M_DRW");
        outline = named_menu("Outline", "M_OUT");
        help = named_menu("Help", "M_HLP");
        glx_MenuAddEntry(file, "New", glx_InternTag("F_NEW"), false);
        glx_MenuAddEntry(drawing, "Group", glx_InternTag("D_GROUP"), false);
        glx_MenuAddEntry(outline, "Expand", glx_InternTag("O_EXPAND"), false);
        glx_MenuAddEntry(help, "Contents", glx_InternTag("H_CONTENTS"), false);
        for (GlxMenu* m : {file, drawing, outline, help}) glx_MenuAddSubmenu(bar, m);
        glx_DialogSetMenuBar(d, bar);
        glx_DialogSetCommandHook(d, record_command, nullptr);
        g_commands.clear();
    }
    void TearDown() override { glx_ObjectDestroy(&d->window.object); }
};

TEST_F(KitMenuBar, SubmenusMoveInAndOutOfAShownBar) {
    EXPECT_EQ(glx_MenuFindSubmenu(bar, glx_InternTag("M_DRW")), drawing);
    EXPECT_EQ(glx_MenuFindSubmenu(bar, glx_InternTag("M_NONE")), nullptr);
    // Take the two view menus out: the bar no longer finds their entries.
    EXPECT_TRUE(glx_MenuRemoveSubmenu(bar, drawing));
    EXPECT_TRUE(glx_MenuRemoveSubmenu(bar, outline));
    EXPECT_FALSE(glx_MenuRemoveSubmenu(bar, outline));
    EXPECT_EQ(glx_MenuCount(bar), 2);
    EXPECT_EQ(glx_MenuIndexOf(bar, drawing), -1);
    EXPECT_FALSE(glx_MenuChoose(bar, glx_InternTag("D_GROUP")));
    // Put one back at a position: before Help, and its commands reach the dialog.
    EXPECT_EQ(glx_MenuInsertSubmenu(bar, 1, drawing), 1);
    EXPECT_EQ(glx_MenuInsertSubmenu(bar, 1, drawing), -1) << "held already";
    EXPECT_EQ(glx_MenuIndexOf(bar, drawing), 1);
    EXPECT_EQ(glx_MenuIndexOf(bar, help), 2);
    EXPECT_TRUE(glx_MenuChoose(bar, glx_InternTag("D_GROUP")));
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0], glx_InternTag("D_GROUP"));
    // An index past the end appends.
    EXPECT_EQ(glx_MenuInsertSubmenu(bar, 99, outline), 3);
    EXPECT_TRUE(glx_MenuRemoveSubmenu(bar, outline));
    // The removed menu is the caller's: destroying it leaves the bar whole.
    glx_MenuDestroy(outline);
    EXPECT_EQ(glx_MenuCount(bar), 3);
    EXPECT_TRUE(glx_MenuChoose(bar, glx_InternTag("H_CONTENTS")));
}

TEST_F(KitMenuBar, EntriesAreInsertedRemovedAndRetitled) {
    GlxTag w1 = glx_InternTag("W_ONE"), w2 = glx_InternTag("W_TWO");
    EXPECT_EQ(glx_MenuInsertEntry(help, 0, "One", w1, false), 0);
    EXPECT_EQ(glx_MenuInsertEntry(help, -1, "Two", w2, false), 2);
    EXPECT_EQ(glx_MenuFindEntry(help, w1), 0);
    EXPECT_EQ(glx_MenuFindEntry(help, glx_InternTag("H_CONTENTS")), 1);
    glx_MenuSetEntryTitle(help, w1, u"One (renamed)");
    EXPECT_TRUE(glx_MenuChoose(bar, w1));
    EXPECT_TRUE(glx_MenuRemoveEntry(help, w1));
    EXPECT_FALSE(glx_MenuRemoveEntry(help, w1));
    EXPECT_FALSE(glx_MenuChoose(bar, w1));
    EXPECT_EQ(glx_MenuFindEntry(help, w2), 1);
    EXPECT_EQ(glx_MenuCount(help), 2);
}

TEST_F(KitMenuBar, CommandsAreListedOnceInSearchOrder) {
    // A nested menu's commands come where the menu stands; a command
    // entered twice is listed at its first entry only.
    GlxMenu* align = named_menu("Align", "M_ALIGN");
    glx_MenuAddEntry(align, "Left", glx_InternTag("D_LEFT"), false);
    glx_MenuAddEntry(align, "New", glx_InternTag("F_NEW"), false);
    glx_MenuAddSubmenu(drawing, align);
    glx_MenuAddEntry(drawing, "Ungroup", glx_InternTag("D_UNGROUP"), false);
    std::vector<std::string> want{"F_NEW", "D_GROUP", "D_LEFT", "D_UNGROUP", "O_EXPAND", "H_CONTENTS"};
    ASSERT_EQ(glx_MenuCommands(bar, nullptr, 0), (int)want.size());
    std::vector<GlxTag> got(want.size() + 1, nullptr);
    EXPECT_EQ(glx_MenuCommands(bar, got.data(), 3), (int)want.size()) << "a short buffer still counts all";
    EXPECT_EQ(got[3], nullptr);
    glx_MenuCommands(bar, got.data(), (int)got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_STREQ(glx_TagName(got[i]), want[i].c_str()) << i;
        EXPECT_GE(glx_MenuFindEntry(bar, got[i]), 0);
    }
    EXPECT_EQ(glx_MenuCommands(align, nullptr, 0), 2);
}

TEST_F(KitMenuBar, SharedMenuShowsInSeveralBarsAndGoesToTheGlobalHook) {
    GlxMenu* windows = glx_MenuCreate("Window");
    glx_MenuAddEntry(windows, "Tile", glx_InternTag("W_TILE"), false);
    GlxRect r = glx_RectMake(120, 120, 300, 200);
    GlxDialog* d2 = glx_DialogCreate(&r, "second");
    GlxMenu* bar2 = reinterpret_cast<GlxMenu*>(glx_ObjectCreate(glx_MenuBarClass));
    glx_DialogSetMenuBar(d2, bar2);
    EXPECT_EQ(glx_MenuInsertShared(bar, glx_MenuIndexOf(bar, help), windows), 3);
    EXPECT_EQ(glx_MenuInsertShared(bar, 0, windows), -1) << "shown once per menu";
    EXPECT_EQ(glx_MenuInsertShared(bar2, -1, windows), 0);
    std::vector<GlxTag> global;
    glx_SetGlobalCommandHook([](GlxObject*, GlxTag c, void*, void* data) {
        static_cast<std::vector<GlxTag>*>(data)->push_back(c);
        return 1;
    }, &global);
    EXPECT_TRUE(glx_MenuChoose(bar, glx_InternTag("W_TILE")));
    EXPECT_TRUE(g_commands.empty()) << "not the dialog's command";
    EXPECT_EQ(global.size(), 1u);
    // A bar destroyed with its window leaves the shared menu alive.
    glx_ObjectDestroy(&d2->window.object);
    EXPECT_TRUE(glx_MenuChoose(windows, glx_InternTag("W_TILE")));
    // Destroying the shared menu takes it out of the bar that still shows it.
    glx_MenuDestroy(windows);
    EXPECT_EQ(glx_MenuIndexOf(bar, help), 3);
    EXPECT_EQ(glx_MenuCount(bar), 4);
    EXPECT_FALSE(glx_MenuChoose(bar, glx_InternTag("W_TILE")));
    glx_SetGlobalCommandHook(nullptr, nullptr);
}

}  // namespace

namespace {

GlxDialogItem* add(GlxDialog* d, const GlxClass* cls, const char* tag, int x, int y) {
    GlxRect r = glx_RectMake(x, y, 80, 24);
    GlxDialogItem* it = glx_ItemCreate(cls, glx_InternTag(tag), &r);
    glx_DialogAddItem(d, it);
    return it;
}

TEST(KitClone, DialogIsClonedWithItsItemsAndMenuBar) {
    glx_UiStart();
    GlxRect r = glx_RectMake(50, 60, 400, 300);
    GlxDialog* d = glx_DialogCreate(&r, "template");
    glx_DialogSetCommandHook(d, record_command, nullptr);
    // Menu bar: File with an entry, a separator and a checked toggle, and a submenu.
    GlxMenu* bar = reinterpret_cast<GlxMenu*>(glx_ObjectCreate(glx_MenuBarClass));
    GlxMenu* file = named_menu("File", "M_FILE");
    glx_MenuAddEntry(file, "New", glx_InternTag("F_NEW"), false);
    glx_MenuAddEntry(file, "Rulers", glx_InternTag("F_RULERS"), true);
    glx_MenuSetEntryToggle(file, glx_InternTag("F_RULERS"), true);
    const GlxFont* serif = glx_FontFindNative("family:DejaVu Serif");
    glx_MenuSetEntryFont(file, glx_InternTag("F_RULERS"), serif);
    GlxMenu* recent = named_menu("Recent", "M_RECENT");
    glx_MenuAddEntry(recent, "One", glx_InternTag("F_ONE"), false);
    glx_MenuEnableEntry(recent, glx_InternTag("F_ONE"), false);
    glx_MenuAddSubmenu(file, recent);
    glx_MenuAddSubmenu(bar, file);
    glx_DialogSetMenuBar(d, bar);
    // Items of several kinds, one hidden, one disabled, one in a container,
    // two on notebook pages.
    add(d, glx_LabelClass, "LABEL", 10, 260);
    glx_ItemSetTitleNative(glx_DialogFindItemNamed(d, "LABEL"), "Width:");
    GlxDialogItem* text = add(d, glx_TextItemClass, "TEXT", 100, 260);
    glx_TextItemSetTextNative(text, "12");
    GlxDialogItem* toggle = add(d, glx_ToggleClass, "TOGGLE", 10, 230);
    glx_ToggleSetValue(toggle, 1);
    GlxDialogItem* choice = add(d, glx_ChoiceClass, "CHOICE", 100, 230);
    glx_ListAppendNative(choice, "Butt");
    glx_ListAppendNative(choice, "Round");
    glx_ItemSetValue(choice, 1);
    GlxDialogItem* hidden = add(d, glx_ButtonClass, "HIDDEN", 200, 230);
    glx_ItemHide(hidden);
    GlxDialogItem* off = add(d, glx_ButtonClass, "OFF", 200, 200);
    glx_ItemDisable(off);
    GlxDialogItem* pal = add(d, glx_PaletteClass, "PAL", 10, 150);
    glx_PaletteSetGrid(pal, 1, 2, 24, 24);
    glx_PaletteItemSetTag(pal, 0, 1, glx_InternTag("CELL"));
    GlxImage* img = glx_ImageCreate(4, 4, 24);
    glx_ImageSetPixel(img, 1, 1, 0xff0000);
    glx_PaletteItemSetImage(pal, 0, 1, img);
    GlxDialogItem* box = add(d, glx_ContainerClass, "BOX", 10, 80);
    GlxRect br = glx_RectMake(5, 5, 60, 20);
    glx_ContainerAddItem(box, glx_ItemCreate(glx_ButtonClass, glx_InternTag("INNER"), &br));
    GlxDialogItem* nb = add(d, glx_NotebookClass, "NB", 200, 20);
    GlxDialogItem* p1 = glx_NotebookAddPage(nb, glx_InternTag("PAGE1"), "First");
    GlxDialogItem* p2 = glx_NotebookAddPage(nb, glx_InternTag("PAGE2"), "Second");
    glx_ContainerAddItem(p1, glx_ItemCreate(glx_ToggleClass, glx_InternTag("ON_PAGE1"), &br));
    glx_ContainerAddItem(p2, glx_ItemCreate(glx_TextItemClass, glx_InternTag("ON_PAGE2"), &br));
    glx_NotebookShowPage(nb, 1);

    GlxDialog* c = reinterpret_cast<GlxDialog*>(glx_ObjectClone(&d->window.object));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c, d);
    // The original goes first: the clone owns everything it shows.
    glx_ObjectDestroy(&d->window.object);

    EXPECT_EQ(c->window.rect.w, 400);
    EXPECT_EQ(glx_StringToStd(glx_WindowGetTitle(&c->window)), "template");
    EXPECT_FALSE(glx_WindowIsOpen(&c->window));
    auto item = [&](const char* t) { return glx_DialogFindItemNamed(c, t); };
    for (const char* t : {"LABEL", "TEXT", "TOGGLE", "CHOICE", "HIDDEN", "OFF", "PAL", "BOX", "INNER", "NB", "ON_PAGE1", "ON_PAGE2"})
        ASSERT_NE(item(t), nullptr) << t;
    EXPECT_EQ(glx_StringToStd(item("LABEL")->title), "Width:");
    EXPECT_EQ(glx_TextItemGetInteger(item("TEXT")), 12);
    EXPECT_EQ(glx_ToggleGetValue(item("TOGGLE")), 1);
    EXPECT_EQ(glx_ListCount(item("CHOICE")), 2);
    EXPECT_EQ(glx_ItemGetValue(item("CHOICE")), 1);
    EXPECT_FALSE(glx_ItemIsShown(item("HIDDEN")));
    EXPECT_FALSE(glx_ItemIsEnabled(item("OFF")));
    EXPECT_TRUE(glx_ItemIsShown(item("TEXT")));
    EXPECT_EQ(item("INNER")->owner, &item("BOX")->object);
    EXPECT_EQ(item("INNER")->dialog, c);
    EXPECT_EQ(glx_NotebookPageCount(item("NB")), 2);
    EXPECT_EQ(glx_NotebookCurrentPage(item("NB")), 1);
    EXPECT_TRUE(glx_DialogItemIsActive(item("ON_PAGE2")));
    EXPECT_FALSE(glx_DialogItemIsActive(item("ON_PAGE1")));
    EXPECT_EQ(glx_PaletteItemGetTag(item("PAL"), 0, 1), glx_InternTag("CELL"));
    GlxImage* copy = glx_PaletteItemGetImage(item("PAL"), 0, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(glx_ImagePixelRGB(copy, 1, 1), 0xff0000u);
    // The menu bar is the clone's own, and its commands reach the clone.
    GlxMenu* cbar = glx_DialogGetMenuBar(c);
    ASSERT_NE(cbar, nullptr);
    EXPECT_NE(glx_MenuFindSubmenu(cbar, glx_InternTag("M_RECENT")), nullptr);
    EXPECT_TRUE(glx_MenuGetEntryToggle(cbar, glx_InternTag("F_RULERS")));
    EXPECT_EQ(glx_MenuGetEntryFont(cbar, glx_InternTag("F_RULERS")), serif) << "an entry keeps its own font";
    EXPECT_EQ(glx_MenuGetEntryFont(cbar, glx_InternTag("F_NEW")), nullptr);
    EXPECT_FALSE(glx_MenuChoose(cbar, glx_InternTag("F_ONE"))) << "stays disabled";
    g_commands.clear();
    EXPECT_TRUE(glx_MenuChoose(cbar, glx_InternTag("F_NEW")));
    glx_ItemClick(item("INNER"));
    ASSERT_EQ(g_commands.size(), 2u);
    EXPECT_EQ(g_commands[1], glx_InternTag("INNER"));
    // It shows like any dialog.
    glx_DialogOpen(c);
    glx_EventProcessPending();
    GlxImage* shot = glx_WindowSnapshot(&c->window);
    EXPECT_NE(shot, nullptr);
    glx_ImageDestroy(shot);
    glx_ObjectDestroy(&c->window.object);
}

}  // namespace

namespace {

GlxRect rect_of(GlxDialogItem* it) {
    GlxRect r;
    glx_ItemGetRect(it, &r);
    return r;
}

TEST(KitLayout, ItemsFollowTheirAttachedEdgesWhenTheWindowChangesSize) {
    glx_UiStart();
    GlxRect wr = glx_RectMake(100, 100, 300, 200);
    GlxDialog* d = glx_DialogCreate(&wr, "layout");
    struct Case { const char* tag; unsigned attach; GlxRect before; GlxRect after; };
    // The window grows by 100 across and 50 up.
    const Case cases[] = {
        {"KEEPS_TOP_LEFT", 0, glx_RectMake(10, 150, 40, 20), glx_RectMake(10, 200, 40, 20)},
        {"AREA", GLX_ATTACH_LEFT | GLX_ATTACH_RIGHT | GLX_ATTACH_TOP | GLX_ATTACH_BOTTOM,
         glx_RectMake(10, 30, 270, 110), glx_RectMake(10, 30, 370, 160)},
        {"SCROLL", GLX_ATTACH_RIGHT | GLX_ATTACH_TOP | GLX_ATTACH_BOTTOM, glx_RectMake(280, 30, 16, 110),
         glx_RectMake(380, 30, 16, 160)},
        {"STATUS", GLX_ATTACH_LEFT | GLX_ATTACH_RIGHT | GLX_ATTACH_BOTTOM, glx_RectMake(0, 0, 300, 22),
         glx_RectMake(0, 0, 400, 22)},
        {"CORNER", GLX_ATTACH_RIGHT | GLX_ATTACH_BOTTOM, glx_RectMake(250, 5, 40, 16), glx_RectMake(350, 5, 40, 16)},
    };
    for (const Case& c : cases) {
        GlxDialogItem* it = glx_ItemCreate(glx_LabelClass, glx_InternTag(c.tag), &c.before);
        if (c.attach) glx_ItemSetAttach(it, c.attach);
        glx_DialogAddItem(d, it);
    }
    EXPECT_EQ(glx_ItemGetAttach(glx_DialogFindItemNamed(d, "KEEPS_TOP_LEFT")), unsigned(GLX_ATTACH_LEFT | GLX_ATTACH_TOP));
    // A container stretched across lays out its own items: one on its right.
    GlxRect br = glx_RectMake(0, 170, 300, 30);
    GlxDialogItem* bar = glx_ItemCreate(glx_ContainerClass, glx_InternTag("BAR"), &br);
    glx_ItemSetAttach(bar, GLX_ATTACH_LEFT | GLX_ATTACH_RIGHT | GLX_ATTACH_TOP);
    glx_DialogAddItem(d, bar);
    GlxRect ir = glx_RectMake(270, 5, 24, 20);
    GlxDialogItem* right = glx_ItemCreate(glx_ButtonClass, glx_InternTag("RIGHT"), &ir);
    glx_ItemSetAttach(right, GLX_ATTACH_RIGHT | GLX_ATTACH_TOP);
    glx_ContainerAddItem(bar, right);

    GlxRect grown = glx_RectMake(100, 100, 400, 250);
    glx_WindowSetRect(&d->window, &grown);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        GlxRect r = rect_of(glx_DialogFindItemNamed(d, c.tag));
        EXPECT_EQ(r.x, c.after.x);
        EXPECT_EQ(r.y, c.after.y);
        EXPECT_EQ(r.w, c.after.w);
        EXPECT_EQ(r.h, c.after.h);
    }
    GlxRect b = rect_of(bar);
    EXPECT_EQ(b.y, 220);
    EXPECT_EQ(b.w, 400);
    EXPECT_EQ(rect_of(right).x, 370);
    // The window shows at its new size.
    glx_DialogOpen(d);
    glx_EventProcessPending();
    GlxImage* shot = glx_WindowSnapshot(&d->window);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width, 400);
    glx_ImageDestroy(shot);
    // Back to the first size: every item is where it started.
    glx_WindowSetRect(&d->window, &wr);
    glx_EventProcessPending();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        GlxRect r = rect_of(glx_DialogFindItemNamed(d, c.tag));
        EXPECT_TRUE(r.x == c.before.x && r.y == c.before.y && r.w == c.before.w && r.h == c.before.h);
    }
    EXPECT_EQ(rect_of(right).x, 270);
    glx_ObjectDestroy(&d->window.object);
}

}  // namespace

namespace {

void fill_black(GlxDialogItem* item) {
    GlxRect r;
    glx_ItemGetWindowRect(item, &r);
    glx_StateSetColor(glx_ColorBlack());
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
}

}  // namespace

// A drawing item held by a container draws in its container's place: its
// window rectangle adds the container's origin, so it neither lands at the
// window's bottom-left corner nor shares its picture with the items of other
// containers laid over the same place.
TEST(KitLayout, ItemInAContainerDrawsAtTheContainersPlace) {
    glx_UiStart();
    GlxClass* cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    glx_ClassSet<GLX_M_DRAW, fill_black>(cls);
    GlxRect wr = glx_RectMake(100, 100, 300, 200);
    GlxDialog* d = glx_DialogCreate(&wr, "containers");
    GlxRect br = glx_RectMake(10, 150, 280, 30);
    GlxDialogItem* bar = glx_ItemCreate(glx_ContainerClass, glx_InternTag("BAR"), &br);
    glx_DialogAddItem(d, bar);
    GlxRect ir = glx_RectMake(40, 5, 20, 20);
    GlxDialogItem* cell = glx_ItemCreate(cls, glx_InternTag("CELL"), &ir);
    glx_ContainerAddItem(bar, cell);

    GlxRect r;
    glx_ItemGetWindowRect(cell, &r);
    EXPECT_EQ(r.x, 50);
    EXPECT_EQ(r.y, 155);
    EXPECT_EQ(r.w, 20);
    EXPECT_EQ(r.h, 20);

    glx_DialogOpen(d);
    glx_EventProcessPending();
    GlxImage* shot = glx_WindowSnapshot(&d->window);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(glx_ImagePixelRGB(shot, 60, 165), 0u);      // inside the cell's place
    EXPECT_NE(glx_ImagePixelRGB(shot, 50, 10), 0u);       // its own rectangle read as the window's
    glx_ImageDestroy(shot);
    glx_ObjectDestroy(&d->window.object);
}

namespace {

void fill_black_dot(GlxDialogItem* item) {
    GlxRect r;
    glx_ItemGetWindowRect(item, &r);
    glx_StateSetColor(glx_ColorBlack());
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
    glx_StateSetColor(glx_ColorWhite());
    glx_DrawFillRect(r.x + 10, r.y + 10, 1, 1);   // near the item's bottom-left
}

// What the screen shows at a point of an item (item coordinates, y up):
// the pixel of the host's backing store of the item's window.
uint32_t shown_at(GlxDialogItem* item, int x, int y) {
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->property("glxItem").value<void*>() != item) continue;
        QWidget* top = w->window();
        QPaintDevice* dev = top->backingStore() ? top->backingStore()->paintDevice() : nullptr;
        if (!dev || dev->devType() != QInternal::Image) return 0xBAD;
        const QImage* img = static_cast<const QImage*>(dev);
        QPoint at = w->mapTo(top, QPoint(x, w->height() - 1 - y));
        if (!img->rect().contains(at)) return 0xBAD;
        return img->pixel(at) & 0xffffffu;
    }
    return 0xBAD;
}

// Exclusive-or feedback outside a paint event: a white 4 x 4 square at
// (9, 9) of the item (item coordinates, y up), through the item's port,
// flushed; the loop then settles.
void xor_square(GlxDialogItem* item) {
    GlxRect at;
    glx_ItemGetWindowRect(item, &at);
    GlxPort* saved = glx_PortCurrent();
    glx_ObjectMethod<GLX_M_OPEN_PORT>(&item->object)(item);
    glx_StateSetFunction(GLX_FN_XOR);
    glx_StateSetColor(glx_ColorWhite());
    glx_DrawFillRect(at.x + 9, at.y + 9, 4, 4);
    glx_DrawFlush();
    glx_PortSetCurrent(saved);
    settle();
}

}  // namespace

// A drawing area shows its picture once its window is on the screen, and
// drawing done outside a paint event (exclusive-or feedback through the
// item's port, then a flush) lands on that very picture, on the screen
// and in the window's snapshot; drawn again it restores the picture.  In a
// dialog, in a container item and in a window inside a multi-document
// container.
TEST(KitLayout, DrawingOutsidePaintEventsLandsOnTheShownPicture) {
    glx_UiStart();
    GlxClass* cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    glx_ClassSet<GLX_M_DRAW, fill_black_dot>(cls);
    enum Where { kDialog, kContainer, kMdiChild };
    for (Where where : {kDialog, kContainer, kMdiChild}) {
        SCOPED_TRACE(where);
        GlxRect wr = glx_RectMake(30, 40, 300, 200);
        GlxDialog* d = glx_DialogCreate(&wr, "feedback");
        GlxRect ir = glx_RectMake(60, 30, 120, 90);
        GlxDialogItem* area = glx_ItemCreate(cls, glx_InternTag("AREA"), &ir);
        GlxWindow* frame = nullptr;
        if (where == kContainer) {
            GlxRect br = glx_RectMake(20, 25, 250, 150);
            GlxDialogItem* box = glx_ItemCreate(glx_ContainerClass, glx_InternTag("BOX"), &br);
            glx_DialogAddItem(d, box);
            glx_ContainerAddItem(box, area);
        } else {
            glx_DialogAddItem(d, area);
        }
        if (where == kMdiChild) {
            GlxRect fr = glx_RectMake(0, 0, 500, 400);
            frame = glx_MdiCreate(&fr, "frame");
            glx_MdiAddWindow(frame, &d->window);
            glx_WindowOpen(frame);
        }
        glx_DialogOpen(d);
        settle();
        GlxRect at;
        glx_ItemGetWindowRect(area, &at);
        struct Probe { int x, y; uint32_t before, xored; } probes[] = {
            {10, 10, 0xffffffu, 0u}, {9, 10, 0u, 0xffffffu}, {12, 12, 0u, 0xffffffu}, {13, 10, 0u, 0u},
            {60, 50, 0u, 0u},
        };
        for (const Probe& p : probes) EXPECT_EQ(shown_at(area, p.x, p.y), p.before) << p.x << "," << p.y;

        for (int pass = 1; pass <= 2; ++pass) {
            SCOPED_TRACE(pass);
            xor_square(area);
            GlxImage* shot = glx_WindowSnapshot(&d->window);
            ASSERT_NE(shot, nullptr);
            for (const Probe& p : probes) {
                uint32_t want = pass == 1 ? p.xored : p.before;
                EXPECT_EQ(shown_at(area, p.x, p.y), want) << p.x << "," << p.y;
                EXPECT_EQ(glx_ImagePixelRGB(shot, at.x + p.x, at.y + p.y), want) << p.x << "," << p.y;
            }
            glx_ImageDestroy(shot);
        }
        glx_ObjectDestroy(&d->window.object);
        if (frame) glx_ObjectDestroy(&frame->object);
        settle();
    }
}

// A drawing area hidden when its window's backing image is made (by
// another area's drawing outside a paint event) shows its own picture
// again when it is shown, not what was shown in its place meanwhile.
TEST(KitLayout, AreaHiddenWhenTheBackingIsMadeShowsItsPictureAgain) {
    glx_UiStart();
    GlxClass* cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    glx_ClassSet<GLX_M_DRAW, fill_black_dot>(cls);
    GlxRect wr = glx_RectMake(30, 40, 300, 200);
    GlxDialog* d = glx_DialogCreate(&wr, "hidden");
    GlxRect ar = glx_RectMake(20, 20, 60, 40), br = glx_RectMake(150, 100, 60, 40);
    GlxDialogItem* a = glx_ItemCreate(cls, glx_InternTag("A"), &ar);
    GlxDialogItem* b = glx_ItemCreate(cls, glx_InternTag("B"), &br);
    glx_DialogAddItem(d, a);
    glx_DialogAddItem(d, b);
    glx_DialogOpen(d);
    settle();
    ASSERT_EQ(shown_at(a, 10, 10), 0xffffffu);
    glx_ItemHide(a);
    settle();
    EXPECT_NE(shown_at(a, 30, 20), 0u);   // the window's background in its place

    xor_square(b);
    EXPECT_EQ(shown_at(b, 10, 10), 0u);

    glx_ItemShow(a);
    settle();
    EXPECT_EQ(shown_at(a, 10, 10), 0xffffffu);
    EXPECT_EQ(shown_at(a, 30, 20), 0u);
    glx_ObjectDestroy(&d->window.object);
    settle();
}

// A window inside a multi-document container is placed by the container's
// own height, with its rectangle being the part below its caption: a child
// that should sit at the container's bottom-left shows exactly there and
// the container shows its whole window.
TEST(KitLayout, ContainerChildSitsWhereItsRectangleSays) {
    glx_UiStart();
    GlxClass* cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    glx_ClassSet<GLX_M_DRAW, fill_black>(cls);
    GlxRect fr = glx_RectMake(0, 0, 400, 300);
    GlxWindow* frame = glx_MdiCreate(&fr, "frame");
    GlxRect cr = glx_RectMake(20, 10, 200, 120);
    GlxDialog* child = glx_DialogCreate(&cr, "child");
    GlxRect all = glx_RectMake(0, 0, 200, 120);
    glx_DialogAddItem(child, glx_ItemCreate(cls, glx_InternTag("ALL"), &all));
    glx_MdiAddWindow(frame, &child->window);
    glx_WindowOpen(frame);
    glx_DialogOpen(child);
    glx_EventProcessPending();
    glx_WindowSetRect(&child->window, &cr);
    glx_EventProcessPending();

    GlxImage* shot = glx_WindowSnapshot(frame);
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->height, 300);
    struct Probe { int x, y; bool black; } probes[] = {
        {120, 70, true},  {22, 12, true},  {217, 127, true},   // inside the child's rectangle
        {120, 5, false},  {15, 70, false}, {120, 140, false},  // below, left of and above it
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(glx_ImagePixelRGB(shot, p.x, p.y) == 0u, p.black);
    }
    glx_ImageDestroy(shot);
    glx_ObjectDestroy(&child->window.object);
    glx_ObjectDestroy(&frame->object);
}

// An item moved by a new layout draws in its new place even when another
// drawing area of its window draws first (as the editor's page does right
// after the window changed size): the backing only holds its old picture.
TEST(KitLayout, MovedItemDrawsInItsNewPlaceAfterAnotherItemDrew) {
    glx_UiStart();
    GlxClass* cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    glx_ClassSet<GLX_M_DRAW, fill_black>(cls);
    GlxRect wr = glx_RectMake(100, 100, 300, 200);
    GlxDialog* d = glx_DialogCreate(&wr, "moves");
    GlxRect sr = glx_RectMake(5, 5, 20, 20);
    GlxDialogItem* other = glx_ItemCreate(cls, glx_InternTag("OTHER"), &sr);
    glx_DialogAddItem(d, other);
    GlxRect ir = glx_RectMake(40, 40, 20, 20);
    GlxDialogItem* moved = glx_ItemCreate(cls, glx_InternTag("MOVED"), &ir);
    glx_DialogAddItem(d, moved);
    glx_DialogOpen(d);
    kvt::SettlePending();
    GlxImage* before = glx_WindowSnapshot(&d->window);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(glx_ImagePixelRGB(before, 50, 50), 0u);
    glx_ImageDestroy(before);

    GlxRect to = glx_RectMake(200, 150, 20, 20);
    glx_ItemSetRect(moved, &to);
    glx_ItemInvalidate(other);
    kvt::SettlePending();
    GlxImage* shot = glx_WindowSnapshot(&d->window);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(glx_ImagePixelRGB(shot, 210, 160), 0u);
    EXPECT_EQ(glx_ImagePixelRGB(shot, 15, 15), 0u);
    glx_ImageDestroy(shot);
    glx_ObjectDestroy(&d->window.object);
}

namespace {
GlxDialog* g_doomed = nullptr;
int g_destroyed_in_command = 0;
int destroy_from_command(GlxObject*, GlxTag command, void*, void*) {
    if (command != glx_InternTag("CLOSE_ME") || !g_doomed) return 0;
    glx_ObjectDestroy(&g_doomed->window.object);
    g_doomed = nullptr;
    g_destroyed_in_command++;
    return 1;
}
}  // namespace

// A window destroyed by a command of its own menu bar (clicked in the
// popped-up menu, inside the menu's release event) or of a palette cell
// (inside the cell's release): the kit object goes at once, its widgets
// once the event is over; nothing is used after it is freed (the
// sanitizers watch), and the loop carries on.
TEST(KitDestroy, WindowDestroyedFromItsOwnEventsGoesSafely) {
    glx_SetGlobalCommandHook(destroy_from_command, nullptr);
    for (int road = 0; road < 2; road++) {
        SCOPED_TRACE(road);
        GlxDialog* d = glx_DialogCreate(nullptr, "doomed");
        GlxRect r = glx_RectMake(100, 100, 200, 120);
        glx_WindowSetRect(&d->window, &r);
        GlxMenu* bar = glx_MenuCreate("");
        GlxMenu* file = glx_MenuCreate("File");
        glx_MenuAddEntry(file, "Close", glx_InternTag("CLOSE_ME"), false);
        glx_MenuAddSubmenu(bar, file);
        glx_DialogSetMenuBar(d, bar);
        GlxDialogItem* pal = glx_ItemCreate(glx_PaletteClass, glx_InternTag("PAL"), nullptr);
        glx_PaletteSetGrid(pal, 1, 1, 24, 24);
        glx_PaletteItemSetTag(pal, 0, 0, glx_InternTag("CLOSE_ME"));
        GlxRect pr = glx_RectMake(10, 10, 24, 24);
        glx_ItemSetRect(pal, &pr);
        glx_DialogAddItem(d, pal);
        glx_DialogOpen(d);
        g_doomed = d;
        g_destroyed_in_command = 0;
        static int s_road;
        s_road = road;
        static GlxMenu* s_bar;
        s_bar = bar;
        GlxTimer* t = glx_TimerCreate();
        glx_TimerInit(t, 0, 20 * 1000000L, false, [](GlxTimer*, void* dialog) {
            GlxDialog* w = static_cast<GlxDialog*>(dialog);
            if (s_road == 0) {
                glx_MenuClickEntry(s_bar, glx_InternTag("CLOSE_ME"));
            } else {
                GlxInputEvent e{};
                e.x = 20;
                e.y = 20;
                e.type = GLX_INPUT_BUTTON_DOWN;
                glx_WindowSimulateInput(&w->window, &e);
                e.type = GLX_INPUT_BUTTON_UP;
                glx_WindowSimulateInput(&w->window, &e);
            }
            glx_EventLoopStop();
        }, d);
        glx_TimerStart(t);
        glx_EventLoopRun();
        glx_TimerDestroy(t);
        EXPECT_EQ(g_destroyed_in_command, 1);
        EXPECT_EQ(g_doomed, nullptr);
        glx_EventProcessPending();
    }
    glx_SetGlobalCommandHook(nullptr, nullptr);
}

namespace {
int g_counted_draws = 0;
uint32_t g_counted_colour = 0;
void fill_counted(GlxDialogItem* item) {
    g_counted_draws++;
    static GlxColor* colour = glx_ColorCreate();
    glx_ColorSetRGB(colour, ((g_counted_colour >> 16) & 255) * 257, ((g_counted_colour >> 8) & 255) * 257,
                    (g_counted_colour & 255) * 257);
    GlxRect r;
    glx_ItemGetWindowRect(item, &r);
    glx_StateSetColor(colour);
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
}
}  // namespace

// An area told its content changed draws once: at once, into the window's
// picture, and the paint that follows shows that picture without drawing
// it again; a window shown afresh or an area moved still draws in its
// paint.
TEST(KitRepaint, InvalidatedAreaDrawsOnceAndItsPaintShowsThatPicture) {
    glx_UiStart();
    GlxClass* cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    glx_ClassSet<GLX_M_DRAW, fill_counted>(cls);
    GlxRect wr = glx_RectMake(100, 100, 300, 200);
    GlxDialog* d = glx_DialogCreate(&wr, "counted");
    GlxRect ir = glx_RectMake(40, 40, 60, 50);
    GlxDialogItem* item = glx_ItemCreate(cls, glx_InternTag("COUNTED"), &ir);
    glx_DialogAddItem(d, item);
    g_counted_colour = 0x000000;
    glx_DialogOpen(d);
    kvt::SettlePending();
    EXPECT_GE(g_counted_draws, 1);
    const uint32_t colours[] = {0xff0000, 0x00ff00, 0x0000ff};
    for (uint32_t c : colours) {
        SCOPED_TRACE(c);
        g_counted_colour = c;
        const int before = g_counted_draws;
        glx_ItemInvalidate(item);
        kvt::SettlePending();
        EXPECT_EQ(g_counted_draws - before, 1);
        GlxImage* shot = glx_WindowSnapshot(&d->window);
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(glx_ImagePixelRGB(shot, 60, 60), c);
        EXPECT_NE(glx_ImagePixelRGB(shot, 20, 20), c);   // outside the area
        glx_ImageDestroy(shot);
    }
    // Moved: it draws in its new place.
    GlxRect to = glx_RectMake(150, 100, 60, 50);
    glx_ItemSetRect(item, &to);
    kvt::SettlePending();
    GlxImage* shot = glx_WindowSnapshot(&d->window);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(glx_ImagePixelRGB(shot, 170, 120), 0x0000ffu);
    glx_ImageDestroy(shot);
    glx_ObjectDestroy(&d->window.object);
}

namespace {

// A drawing area whose picture follows a colour: black or blue, with a
// white dot at (10, 10); its draws are counted.
uint32_t g_stale_rgb = 0x000000u;
int g_stale_draws = 0;
void fill_stale_colour(GlxDialogItem* item) {
    ++g_stale_draws;
    GlxRect r;
    glx_ItemGetWindowRect(item, &r);
    static GlxColor* colour = glx_ColorCreate();
    glx_ColorSetRGB(colour, ((g_stale_rgb >> 16) & 255) * 257, ((g_stale_rgb >> 8) & 255) * 257,
                    (g_stale_rgb & 255) * 257);
    glx_StateSetColor(colour);
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
    glx_StateSetColor(glx_ColorWhite());
    glx_DrawFillRect(r.x + 10, r.y + 10, 1, 1);
}

}  // namespace

// An area invalidated while its window has no backing image (a window not
// opened yet, or one whose areas paint straight into the host's store)
// does not draw then; it draws before anything shows or uses its picture:
// its window's first paint, glx_ItemBackingImage, or drawing outside a
// paint event through its port, which lands on the new picture.
TEST(KitLayout, AreaInvalidatedWithoutBackingDrawsWhenItsPictureIsWanted) {
    glx_UiStart();
    GlxClass* cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    glx_ClassSet<GLX_M_DRAW, fill_stale_colour>(cls);
    enum Wanted { kPaint, kBackingImage, kPortOutsidePaint };
    for (Wanted wanted : {kPaint, kBackingImage, kPortOutsidePaint}) {
        SCOPED_TRACE(wanted);
        g_stale_rgb = 0x000000u;
        GlxRect wr = glx_RectMake(30, 40, 300, 200);
        GlxDialog* d = glx_DialogCreate(&wr, "stale");
        GlxRect ir = glx_RectMake(60, 30, 120, 90);
        GlxDialogItem* area = glx_ItemCreate(cls, glx_InternTag("AREA"), &ir);
        glx_DialogAddItem(d, area);
        GlxRect at;
        glx_ItemGetWindowRect(area, &at);

        // Built, not opened: nothing draws.
        g_stale_draws = 0;
        glx_ItemInvalidate(area);
        EXPECT_EQ(g_stale_draws, 0);
        if (wanted == kBackingImage) {
            GlxImage* img = glx_ItemBackingImage(area);
            ASSERT_NE(img, nullptr);
            EXPECT_EQ(g_stale_draws, 1);
            EXPECT_EQ(glx_ImagePixelRGB(img, at.x + 30, at.y + 20), 0u);
            EXPECT_EQ(glx_ImagePixelRGB(img, at.x + 10, at.y + 10), 0xffffffu);
            glx_ObjectDestroy(&d->window.object);
            settle();
            continue;
        }
        glx_DialogOpen(d);
        settle();
        EXPECT_EQ(shown_at(area, 30, 20), 0u);
        EXPECT_EQ(shown_at(area, 10, 10), 0xffffffu);

        // Open, painting straight: the new colour shows once wanted.
        g_stale_rgb = 0x0000ffu;
        int before = g_stale_draws;
        glx_ItemInvalidate(area);
        EXPECT_EQ(g_stale_draws, before);
        if (wanted == kPortOutsidePaint) {
            xor_square(area);
            EXPECT_EQ(shown_at(area, 30, 20), 0x0000ffu);
            EXPECT_EQ(shown_at(area, 10, 10), 0u);          // the white dot under the square
            EXPECT_EQ(shown_at(area, 12, 12), 0xffff00u);   // blue under the square
            EXPECT_EQ(shown_at(area, 14, 14), 0x0000ffu);   // beside it
            xor_square(area);
            EXPECT_EQ(shown_at(area, 12, 12), 0x0000ffu);
            EXPECT_EQ(shown_at(area, 10, 10), 0xffffffu);
        } else {
            settle();
            EXPECT_EQ(shown_at(area, 30, 20), 0x0000ffu);
            EXPECT_EQ(shown_at(area, 10, 10), 0xffffffu);
        }
        GlxImage* shot = glx_WindowSnapshot(&d->window);
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(glx_ImagePixelRGB(shot, at.x + 30, at.y + 20), 0x0000ffu);
        glx_ImageDestroy(shot);
        glx_ObjectDestroy(&d->window.object);
        settle();
    }
}

// A window opened "above the topmost" stays on top exactly while another
// window that stays on top is shown as a window of its own: not when that
// one is closed, a pop-up, or inside a container (where it is on top only
// among the container's windows).
TEST(KitTopmost, OpenedAboveOnlyWindowsThatReallyStayOnTop) {
    glx_UiStart();
    enum Other { NONE, OPEN, CLOSED, POPUP, IN_CONTAINER };
    const struct {
        Other other;
        bool on_top;
    } rows[] = {{NONE, false}, {OPEN, true}, {CLOSED, false}, {POPUP, false}, {IN_CONTAINER, false}};
    for (const auto& row : rows) {
        GlxWindow* other = make_window(300);
        GlxWindow* spare = make_window(500);
        GlxWindow* frame = nullptr;
        unsigned f = GLX_WINDOW_STAY_ON_TOP | (row.other == POPUP ? unsigned(GLX_WINDOW_POPUP) : 0u);
        glx_WindowSetFlags(other, glx_WindowGetFlags(other) | f);
        if (row.other == IN_CONTAINER) frame = open_in_container(other, spare);
        else if (row.other != NONE) glx_WindowOpen(other);
        if (row.other == CLOSED) glx_WindowClose(other);
        settle();
        GlxWindow* w = make_window(0);
        glx_WindowOpenAboveTopmost(w);
        settle();
        EXPECT_TRUE(w->is_open) << int(row.other);
        EXPECT_EQ((glx_WindowGetFlags(w) & GLX_WINDOW_STAY_ON_TOP) != 0, row.on_top) << int(row.other);
        glx_ObjectDestroy(&w->object);
        glx_ObjectDestroy(&other->object);
        glx_ObjectDestroy(&spare->object);
        if (frame) glx_ObjectDestroy(&frame->object);
        settle();
    }
}
