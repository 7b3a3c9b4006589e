// Scrolling list views: a long random sequence of scrolls, jumps, row
// heights and new row lists against a small model of the top row, and a
// click on a scrolled list selecting the row under the pointer.
#include <gtest/gtest.h>

#include "kit/glx.h"
#include "kit/glx_ui.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct ScrollList : ::testing::Test {
    GlxDialog* dialog = nullptr;
    GlxDialogItem* list = nullptr;
    void SetUp() override {
        glx_UiStart();
        GlxRect dr = glx_RectMake(50, 50, 200, 200);
        dialog = glx_DialogCreate(&dr, "scroll");
        GlxRect lr = glx_RectMake(10, 10, 120, 90);   // five rows of 18
        list = glx_ItemCreate(glx_ListViewClass, glx_InternTag("SCROLL_LIST"), &lr);
        glx_DialogAddItem(dialog, list);
        glx_ListViewSetSelectionMode(list, 1);
        Fill(20);
    }
    void TearDown() override { glx_ObjectDestroy(&dialog->window.object); }
    void Fill(int n) {
        std::vector<std::u16string> rows;
        for (int i = 0; i < n; ++i) rows.push_back(u"row " + std::u16string(1, char16_t(u'A' + i % 26)));
        std::vector<const GlxChar*> ptrs;
        for (auto& r : rows) ptrs.push_back(r.c_str());
        glx_ListSetStrings(list, ptrs.data(), n);
    }
};

TEST_F(ScrollList, RandomScrollsFollowTheModel) {
    std::mt19937 rng(2112);
    int rows = 20, height = 18, top = 0;
    auto visible = [&] { return std::max(1, 90 / height); };
    auto last = [&] { return std::max(0, rows - visible()); };
    for (int step = 0; step < 3000; ++step) {
        int op = int(rng() % 6);
        int n = int(rng() % 41) - 20;
        int expect_changed = -1;
        switch (op) {
        case 0: {
            int want = std::clamp(top + n, 0, last());
            expect_changed = want != top;
            EXPECT_EQ(glx_ListViewScroll(list, n), expect_changed) << "step " << step;
            top = want;
            break;
        }
        case 1: {
            int want = std::clamp(n, 0, last());
            EXPECT_EQ(glx_ListViewSetTopRow(list, n), want != top ? 1 : 0) << "step " << step;
            top = want;
            break;
        }
        case 2: {
            int row = int(rng() % (rows + 2)) - 1;
            int want = top;
            if (row >= 0 && row < rows) {
                if (row < top) want = row;
                else if (row >= top + visible()) want = row - visible() + 1;
            }
            EXPECT_EQ(glx_ListViewShowRow(list, row), want != top ? 1 : 0) << "step " << step;
            top = want;
            break;
        }
        case 3:
            if (rng() % 8 == 0) {
                height = 1 + int(rng() % 60);
                glx_ListViewSetRowHeight(list, height);
                top = std::clamp(top, 0, last());
            }
            break;
        case 4:
            if (rng() % 10 == 0) {
                rows = int(rng() % 30);
                Fill(rows);
                top = 0;   // a new list shows its first row
            }
            break;
        default: break;
        }
        ASSERT_EQ(glx_ListViewTopRow(list), top) << "step " << step;
        ASSERT_EQ(glx_ListViewVisibleRows(list), visible()) << "step " << step;
        ASSERT_EQ(glx_ListViewRowHeight(list), height) << "step " << step;
        // The point half-way down the first shown row is the top row.
        int row = -1, col = -1;
        bool hit = glx_ListViewPointToCell(list, 5, 90 - height / 2, &row, &col);
        ASSERT_EQ(hit, top < rows) << "step " << step;
        if (hit) {
            ASSERT_EQ(row, top) << "step " << step;
        }
    }
}

// Rows that do not scroll: non-lists, heights out of range.
TEST_F(ScrollList, NonListsAndBadHeightsAreRefusedOrClamped) {
    GlxRect br = glx_RectMake(150, 10, 40, 20);
    GlxDialogItem* button = glx_ItemCreate(glx_ButtonClass, glx_InternTag("NOT_A_LIST"), &br);
    glx_DialogAddItem(dialog, button);
    EXPECT_EQ(glx_ListViewScroll(button, 3), 0);
    EXPECT_EQ(glx_ListViewTopRow(button), 0);
    EXPECT_EQ(glx_ListViewScroll(nullptr, 3), 0);
    glx_ListViewSetRowHeight(list, 0);
    EXPECT_EQ(glx_ListViewRowHeight(list), 1);
    glx_ListViewSetRowHeight(list, 1 << 20);
    EXPECT_EQ(glx_ListViewRowHeight(list), 4096);
    EXPECT_EQ(glx_ListViewVisibleRows(list), 1);
    EXPECT_EQ(glx_ListViewScroll(list, 100000000), 1);
    EXPECT_EQ(glx_ListViewTopRow(list), 19);
}

// As a user: scroll down two rows, click the second row shown: the list
// selects the fourth row and tells its notify hook.
int g_notified = -2;
void list_notify(GlxDialogItem* item, GlxInputEvent*) { g_notified = glx_ListGetSelection(item); }

TEST_F(ScrollList, AClickOnAScrolledListSelectsTheRowUnderThePointer) {
    glx_ItemSetNotify(list, list_notify);
    glx_DialogOpen(dialog);
    glx_EventProcessPending();
    ASSERT_EQ(glx_ListViewScroll(list, 2), 1);
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_DOWN;
    e.x = 10 + 20;
    e.y = 10 + 90 - 18 - 9;   // the middle of the second row shown (window y up)
    ASSERT_EQ(glx_WindowSimulateInput(&dialog->window, &e), 1);
    EXPECT_EQ(glx_ListGetSelection(list), 3);
    EXPECT_EQ(g_notified, 3);
    GlxChar* s = glx_ListGetString(list, 3);
    EXPECT_EQ(std::u16string(s), u"row D");
    glx_StringFree(s);
}

}  // namespace
