// Window activation and palette selection: a window class hears
// GLX_INPUT_ACTIVATE through its configuration slot when its window becomes
// the active one (top-level windows and children of a multi-document
// container), and a palette lets go of its selected cell.
#include <gtest/gtest.h>

#include "kit/glx.h"
#include "kit/glx_ui.h"

#include <vector>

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
        glx_ClassSetMethod(c, GLX_M_WINDOW_EVENT, reinterpret_cast<GlxMethod>(record_activation));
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
void settle() {
    for (int i = 0; i < 5; ++i) glx_EventProcessPending();
}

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

TEST(KitActivation, ContainerChildHearsItsActivation) {
    glx_UiStart();
    GlxRect fr = glx_RectMake(20, 20, 700, 500);
    GlxWindow* frame = glx_MdiCreate(&fr, "frame");
    GlxWindow* a = make_window(0);
    GlxWindow* b = make_window(0);
    glx_MdiAddWindow(frame, a);
    glx_MdiAddWindow(frame, b);
    glx_WindowOpen(frame);
    glx_WindowOpen(a);
    glx_WindowOpen(b);
    settle();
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
