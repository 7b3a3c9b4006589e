// Dialog classes with tips: the palette cell under the pointer, the tip
// window's size, the delays, tips loaded from "<dialog>_TIPS", status
// texts, copying drivers, and my_vconfirm's commands.
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"
#include "shell/app_config.h"
#include "shell/app_res.h"
#include "shell/app_xtip.h"

namespace {

// Checks the tip code in two ways: size, cell and delay rules on plain values and a local driver,
// then the driver that a dialog loaded from "pref.vr" carries. The dialog tests send the driver
// what a user would cause, in order: the pointer enters, moves onto an item, the tip shows, a key
// closes it. The move picks the current item, sets the status text and starts the show timer; the
// tests then call xtip_DriverShowTip themselves instead of waiting. Rectangles have y growing
// upwards, so a rectangle's y is its bottom edge.
TEST(ShellTips, PaletteCellUnderThePointer) {
    // 10 entries in 4 columns (3 rows), cells 20 x 10, rows counted from the top.
    GlxRect pal = glx_RectMake(100, 50, 80, 30);
    GlxRect cell;
    // The top row spans y 70 to 80, so y 79 falls in row 0, and x 101 is one unit into column 0.
    // The cell handed back therefore starts at y 70, not at the palette's own y of 50.
    EXPECT_EQ(xtip_PaletteCellAt(&pal, 4, 10, 101, 79, &cell), 0) << "top-left cell";
    EXPECT_EQ(cell.x, 100);
    EXPECT_EQ(cell.y, 70);
    // x 121 is 21 units in, so column 1; y 51 lies in the bottom row, row 2. The index is 2 * 4 +
    // 1 = 9, the last of the ten entries.
    EXPECT_EQ(xtip_PaletteCellAt(&pal, 4, 10, 121, 51, &cell), 9) << "second cell of the last row";
    // Column 3 of row 2 would be index 11. The point is inside the palette, yet there is no such
    // entry, so the answer is the same -1 as for a point outside.
    EXPECT_EQ(xtip_PaletteCellAt(&pal, 4, 10, 161, 51, nullptr), -1) << "past the last entry";
    EXPECT_EQ(xtip_PaletteCellAt(&pal, 4, 10, 99, 60, nullptr), -1) << "outside";
}

TEST(ShellTips, TipWindowSize) {
    int w, h;
    // With an icon the width is text 40 + icon 16 + 8 = 64 and the height is 16 + 4 = 20. Without
    // one only 4 is added to the width, giving 44, and the height stays 16.
    xtip_TipWindowSize(40, 16, 16, 16, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 20);
    xtip_TipWindowSize(40, 0, 0, 16, &w, &h);
    EXPECT_EQ(w, 44);
    EXPECT_EQ(h, 16);
}

TEST(ShellTips, DelaysAndTheirDefaults) {
    XtipDriver d;
    xtip_DriverInit(&d);
    int ss, st, hs, ht;
    // Each delay comes back as whole seconds and tenths, so ss * 10 + st = 10 means 1.0 second and
    // 30 means 3.0 seconds.
    xtip_DriverGetDelays(&d, &ss, &st, &hs, &ht);
    EXPECT_EQ(ss * 10 + st, 10);
    EXPECT_EQ(hs * 10 + ht, 30);
    xtip_DriverSetDelays(&d, 0, 5, 2, 0);
    EXPECT_DOUBLE_EQ(d.show_delay, 0.5);
    EXPECT_DOUBLE_EQ(d.hide_delay, 2.0);
    // Negative values bring the defaults back; they do not keep the 0.5 and 2.0 set just before.
    xtip_DriverSetDelays(&d, -1, -1, -1, -1);
    EXPECT_DOUBLE_EQ(d.show_delay, 1.0);
    EXPECT_DOUBLE_EQ(d.hide_delay, 3.0);
    xtip_DriverDestroy(&d);
}

// The preferences dialog of "pref.vr" is a my_vconfirm with P_CONFIRM_TIPS.
class TipDialogFixture : public ::testing::Test {
protected:
    // Stays null when SetUp stops at a failed assertion. TearDown still runs then, and tests it
    // before destroying anything.
    GlxDialog* dialog_ = nullptr;
    ResourceId file_ = 0;
    void SetUp() override {
        app_ResourcesInit();
        xtip_MyConfirmClass();
        xtip_DialogClass();
        file_ = app_OpenResourceFile("pref.vr");
        ASSERT_NE(file_, 0u);
        GlxObject* o = glx_ObjectLoadNamed(static_cast<GlxResId>(file_), "P_CONFIRM");
        // The class is checked before the cast below, because reinterpret_cast itself checks
        // nothing.
        ASSERT_TRUE(o && glx_ObjectIsA(o, xtip_MyConfirmClass()));
        dialog_ = reinterpret_cast<GlxDialog*>(o);
    }
    void TearDown() override {
        // The dialog is destroyed before the resource file it was loaded from is closed.
        if (dialog_) glx_ObjectDestroy(&dialog_->window.object);
        app_CloseResourceFile(file_);
    }
};

TEST_F(TipDialogFixture, TipsComeFromTheTipsResource) {
    XtipDriver* d = xtip_DriverOf(dialog_);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->enabled, 1) << "tips found: the driver is on";
    const TipRecord* t = xtip_DriverTip(d, glx_InternTag("P_BACKUP"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(glx_StringToStd(t->tip_text), "Backup");
    EXPECT_EQ(glx_StringToStd(t->status_text), "Keep the previous file as a backup when saving over it");
    // P_LOCK has no record, so the lookup gives null. The later tests rely on this when they use
    // it as the item without a tip.
    EXPECT_EQ(xtip_DriverTip(d, glx_InternTag("P_LOCK")), nullptr);
    EXPECT_EQ(glx_StringToStd(d->default_status), "Press F1 for help");
}

TEST_F(TipDialogFixture, StatusLineFollowsThePointer) {
    XtipDriver* d = xtip_DriverOf(dialog_);
    GlxDialogItem* status = glx_DialogFindItemNamed(dialog_, "P_STATUS");
    ASSERT_NE(status, nullptr);
    // From here the driver writes its status texts into this item's title, which is where the test
    // reads them back.
    xtip_DriverSetStatusItem(d, status);
    xtip_DriverPointerEntered(d);
    GlxDialogItem* backup = glx_DialogFindItemNamed(dialog_, "P_BACKUP");
    GlxDialogItem* lock = glx_DialogFindItemNamed(dialog_, "P_LOCK");
    ASSERT_TRUE(backup && lock);
    // Two units in from the item's corner puts the point inside its rectangle, in the dialog's own
    // coordinates.
    xtip_DriverPointerMoved(d, backup->rect.x + 2, backup->rect.y + 2);
    EXPECT_EQ(d->current_item, backup);
    EXPECT_EQ(glx_StringToStd(status->title), "Keep the previous file as a backup when saving over it");
    xtip_DriverPointerMoved(d, lock->rect.x + 2, lock->rect.y + 2);
    EXPECT_EQ(glx_StringToStd(status->title), "Press F1 for help") << "no entry: the default status text";
    xtip_DriverPointerLeft(d);
    EXPECT_EQ(d->armed, 0);
}

TEST_F(TipDialogFixture, TipShowsAndCloses) {
    XtipDriver* d = xtip_DriverOf(dialog_);
    glx_DialogOpen(dialog_);
    xtip_DriverPointerEntered(d);
    GlxDialogItem* backup = glx_DialogFindItemNamed(dialog_, "P_BACKUP");
    xtip_DriverPointerMoved(d, backup->rect.x + 2, backup->rect.y + 2);
    EXPECT_TRUE(glx_TimerIsRunning(d->show_timer)) << "the show delay runs";
    xtip_DriverShowTip(d);
    ASSERT_NE(d->tip_window, nullptr);
    EXPECT_TRUE(glx_WindowIsOpen(d->tip_window));
    EXPECT_EQ(glx_StringToStd(glx_WindowGetTitle(d->tip_window)), "Backup");
    EXPECT_TRUE(glx_TimerIsRunning(d->hide_timer)) << "the hide delay runs";
    // The tip sits just below the item on the screen, centred on it, as a
    // borderless pop-up.
    GlxRect item_on_screen{}, tip{};
    glx_WindowRectToScreen(&dialog_->window, &backup->rect, &item_on_screen);
    glx_WindowGetRect(d->tip_window, &tip);
    // The tip's top edge, y + h, meets the item's bottom edge, y.
    EXPECT_EQ(tip.y + tip.h, item_on_screen.y);
    // One unit of slack covers the rounding when the two widths are halved.
    EXPECT_LE(std::abs((tip.x + tip.w / 2) - (item_on_screen.x + item_on_screen.w / 2)), 1);
    EXPECT_TRUE(glx_WindowGetFlags(d->tip_window) & GLX_WINDOW_POPUP);
    xtip_DriverKeyPressed(d);
    EXPECT_FALSE(glx_WindowIsOpen(d->tip_window)) << "a key closes the tip";
    // An item without a tip text opens no tip window.
    GlxDialogItem* lock = glx_DialogFindItemNamed(dialog_, "P_LOCK");
    xtip_DriverPointerMoved(d, lock->rect.x + 2, lock->rect.y + 2);
    xtip_DriverShowTip(d);
    // The window pointer outlives a closed tip, so the open flag is tested here and not the
    // pointer.
    EXPECT_EQ(d->tip_open, 0);
    glx_DialogClose(dialog_);
}

// The tip window shows the tip in its colours, black on pale yellow when
// the tip names none, and the tip's icon at its left: a 16-pixel icon
// makes the window icon + text + 8 pixels wide.
TEST_F(TipDialogFixture, TipShowsItsIconAndColours) {
    XtipDriver* d = xtip_DriverOf(dialog_);
    glx_DialogOpen(dialog_);
    xtip_DriverPointerEntered(d);
    GlxDialogItem* backup = glx_DialogFindItemNamed(dialog_, "P_BACKUP");
    ASSERT_NE(backup, nullptr);
    // Packs the high bytes of the 16-bit channels as 0xRRGGBB, so red 0xFFFF with no green or blue
    // gives 0xFF0000. A null colour gives 0xBAD, which equals none of the expected values and so
    // fails the comparison.
    auto rgb = [](const GlxColor* c) {
        return c ? (glx_ColorGetRed(c) >> 8) << 16 | (glx_ColorGetGreen(c) >> 8) << 8 | glx_ColorGetBlue(c) >> 8 : 0xBADu;
    };
    xtip_DriverPointerMoved(d, backup->rect.x + 2, backup->rect.y + 2);
    xtip_DriverShowTip(d);
    ASSERT_NE(d->tip_window, nullptr);
    GlxDialog* tip = reinterpret_cast<GlxDialog*>(d->tip_window);
    // The label is looked up once and read again after the tip has been closed and reshown, so the
    // driver must keep using the same tip window.
    GlxDialogItem* label = glx_DialogFindItemNamed(tip, "TIP_TEXT");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(rgb(glx_ItemGetColor(label, GLX_ITEM_COLOR_BACKGROUND)), 0xFFFFCCu);
    EXPECT_EQ(rgb(glx_ItemGetColor(label, GLX_ITEM_COLOR_FOREGROUND)), 0x000000u);
    // Keeps the width without an icon, text + 4, for the last size check.
    GlxRect plain;
    glx_WindowGetRect(d->tip_window, &plain);
    xtip_DriverKeyPressed(d);

    // The same tip with an icon and colours of its own.
    GlxImage* icon = glx_ImageCreate(16, 16, 24);
    xtip_DriverSetTipAttribute(d, glx_InternTag("P_BACKUP"), "Icon", icon);
    // The test gives up its own icon at once; the tip must still be able to show it, as the check
    // of the palette cell proves.
    glx_ImageDestroy(icon);
    auto* t = const_cast<TipRecord*>(xtip_DriverTip(d, glx_InternTag("P_BACKUP")));
    ASSERT_NE(t, nullptr);
    GlxColor* fg = glx_ColorCreate();
    glx_ColorSetRGB(fg, 0xFFFF, 0, 0);
    GlxColor* bg = glx_ColorCreate();
    glx_ColorSetRGB(bg, 0, 0, 0xFFFF);
    // The record gets the shared colours, not fg and bg, which are freed just below.
    t->foreground = const_cast<GlxColor*>(glx_ColorShared(fg));
    t->background = const_cast<GlxColor*>(glx_ColorShared(bg));
    glx_ColorFree(fg);
    glx_ColorFree(bg);
    // No new move is needed: P_BACKUP is still the current item after the key closed its tip.
    xtip_DriverShowTip(d);
    ASSERT_TRUE(glx_WindowIsOpen(d->tip_window));
    EXPECT_EQ(rgb(glx_ItemGetColor(label, GLX_ITEM_COLOR_FOREGROUND)), 0xFF0000u);
    EXPECT_EQ(rgb(glx_ItemGetColor(label, GLX_ITEM_COLOR_BACKGROUND)), 0x0000FFu);
    GlxDialogItem* shown_icon = glx_DialogFindItemNamed(tip, "TIP_ICON");
    ASSERT_NE(shown_icon, nullptr) << "the tip window has no icon";
    EXPECT_TRUE(glx_ItemIsShown(shown_icon));
    const GlxImage* in_cell = glx_PaletteItemGetImage(shown_icon, 0, 0);
    ASSERT_NE(in_cell, nullptr);
    EXPECT_EQ(in_cell->width, 16);
    GlxRect with_icon;
    glx_WindowGetRect(d->tip_window, &with_icon);
    // plain.w - 4 is the bare text width; the icon's 16 and the 8 are then added to it.
    EXPECT_EQ(with_icon.w, plain.w - 4 + 16 + 8) << "icon + text + 8";
    xtip_DriverKeyPressed(d);
    glx_DialogClose(dialog_);
}

TEST_F(TipDialogFixture, CloneCopiesTheTips) {
    XtipDriver from;
    xtip_DriverInit(&from);
    xtip_DriverSetTipAttribute(&from, glx_InternTag("X"), "TipText", u"hello");
    xtip_DriverSetTipAttribute(&from, glx_InternTag("X"), "Foreground", u"ignored");
    XtipDriver to;
    // The target has not been through xtip_DriverInit; the copy alone has to make it a usable
    // driver.
    xtip_DriverCopy(&from, &to, dialog_, nullptr);
    const TipRecord* t = xtip_DriverTip(&to, glx_InternTag("X"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(glx_StringToStd(t->tip_text), "hello");
    EXPECT_NE(t, xtip_DriverTip(&from, glx_InternTag("X"))) << "a copy, not shared";
    EXPECT_EQ(to.dialog, dialog_);
    // Both drivers are destroyed, which works only because each owns its records.
    xtip_DriverDestroy(&from);
    xtip_DriverDestroy(&to);
}

// Global because the handler is a plain function that gets nothing but the command's context.
std::vector<std::string> g_issued;
void record(CommandContext* c) { g_issued.push_back(glx_TagName(c->command)); }

TEST_F(TipDialogFixture, MyConfirmIssuesCommandsNamedAfterTheDialog) {
    command_table_register();
    // The handlers replaced here are kept and put back at the end, so that later tests find the
    // command table as it was.
    CommandHandler a = cmd_SetHandler("P_CONFIRM_APPLY", record);
    CommandHandler h = cmd_SetHandler("P_CONFIRM_HELP", record);
    g_issued.clear();
    glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(dialog_), GLX_CONFIRM_APPLY);
    glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(dialog_), GLX_CONFIRM_HELP);
    // Stops the test on a wrong count, so the indexing below cannot run past the end.
    ASSERT_EQ(g_issued.size(), 2u);
    EXPECT_EQ(g_issued[0], "P_CONFIRM_APPLY");
    EXPECT_EQ(g_issued[1], "P_CONFIRM_HELP");
    cmd_SetHandler("P_CONFIRM_APPLY", a);
    cmd_SetHandler("P_CONFIRM_HELP", h);
}

}  // namespace
