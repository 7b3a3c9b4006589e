// Scroll bars paint in tiles (kit/glx_tilepaint.cpp) so that none of their
// fills reaches the host's thread pool; the picture must be exactly the one
// a single pass paints.  A dialog holding scroll bars of many shapes and
// states (long, wide, short, thick, disabled, cut by the window's edge) is
// painted on the screen and snapshot both ways, and the snapshots are
// compared pixel for pixel.
#include <gtest/gtest.h>

#include "common/kv_test.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "kit/glx_ui_internal.h"

namespace {

struct Bar {
    const char* tag;
    int x, y, w, h;      // in the dialog, y up
    long value;          // of 0..100
    bool enabled;
    bool tiled;          // long enough to be painted in tiles
};

const Bar kBars[] = {
    {"TALL", 370, 20, 16, 430, 0, true, true},
    {"TALL_MIDDLE", 340, 20, 16, 301, 50, true, true},
    {"TALL_DISABLED", 310, 120, 16, 200, 30, false, true},
    {"WIDE", 10, 4, 330, 16, 100, true, true},
    {"SHORT", 280, 20, 16, 30, 10, true, false},
    {"THICK", 200, 100, 40, 250, 70, true, true},
    {"SQUARE", 40, 200, 120, 120, 30, true, true},
    {"CUT", 384, -40, 16, 600, 60, true, true},   // runs past the window's bottom and top
};

GlxDialog* make_dialog() {
    GlxRect wr = glx_RectMake(60, 60, 400, 480);
    GlxDialog* d = glx_DialogCreate(&wr, "tiles");
    for (const Bar& b : kBars) {
        GlxRect r = glx_RectMake(b.x, b.y, b.w, b.h);
        GlxDialogItem* it = glx_ItemCreate(glx_ScrollBarClass, glx_InternTag(b.tag), &r);
        glx_ItemSetRange(it, 0, 100);
        glx_ItemSetValue(it, b.value);
        if (!b.enabled) glx_ItemDisable(it);
        glx_DialogAddItem(d, it);
    }
    return d;
}

TEST(KitTilePaint, ScrollBarsPaintTheSamePixelsInTilesAsInOnePass) {
    glx_UiStart();
    GlxDialog* d = make_dialog();
    long tiled_bars = 0;
    for (const Bar& b : kBars) tiled_bars += b.tiled;

    // On the screen: every long bar is painted in tiles.
    long before = glx__TiledPaintCount();
    glx_DialogOpen(d);
    kvt::SettlePending();
    EXPECT_GE(glx__TiledPaintCount() - before, tiled_bars);

    before = glx__TiledPaintCount();
    GlxImage* tiles = glx_WindowSnapshot(&d->window);
    EXPECT_EQ(glx__TiledPaintCount() - before, tiled_bars);

    bool was = glx__TiledPaint(false);
    EXPECT_TRUE(was);
    before = glx__TiledPaintCount();
    GlxImage* whole = glx_WindowSnapshot(&d->window);
    EXPECT_EQ(glx__TiledPaintCount(), before);
    glx__TiledPaint(true);

    ASSERT_NE(tiles, nullptr);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(tiles->width, whole->width);
    ASSERT_EQ(tiles->height, whole->height);
    long differ = 0;
    for (int y = 0; y < whole->height; y++)
        for (int x = 0; x < whole->width; x++)
            differ += glx_ImageGetPixel(tiles, x, y) != glx_ImageGetPixel(whole, x, y);
    EXPECT_EQ(differ, 0);
    // The bars are really there: the picture is not one colour.
    long other = 0;
    for (int y = 0; y < whole->height; y++) other += glx_ImageGetPixel(whole, 370 + 8, y) != glx_ImageGetPixel(whole, 1, 1);
    EXPECT_GT(other, 0);

    glx_ImageDestroy(tiles);
    glx_ImageDestroy(whole);
    glx_ObjectDestroy(&d->window.object);
    kvt::SettlePending();
}

// One class serves both kinds of bar: the shape says which way it runs,
// and a bar given a new shape turns with it.
TEST(KitScrollBar, RunsTheWayItsShapeIsLong) {
    glx_UiStart();
    GlxDialog* d = make_dialog();
    for (const Bar& b : kBars) {
        GlxDialogItem* it = glx_DialogFindItem(d, glx_InternTag(b.tag));
        ASSERT_NE(it, nullptr) << b.tag;
        EXPECT_EQ(glx__ScrollBarVertical(it), b.h > b.w) << b.tag;
    }
    GlxDialogItem* tall = glx_DialogFindItem(d, glx_InternTag("TALL"));
    GlxRect wide = glx_RectMake(10, 40, 300, 16);
    glx_ItemSetRect(tall, &wide);
    EXPECT_FALSE(glx__ScrollBarVertical(tall));
    GlxRect back = glx_RectMake(370, 20, 16, 430);
    glx_ItemSetRect(tall, &back);
    EXPECT_TRUE(glx__ScrollBarVertical(tall));
    glx_ObjectDestroy(&d->window.object);
    kvt::SettlePending();
}

}  // namespace
