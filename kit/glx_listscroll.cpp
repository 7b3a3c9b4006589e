// glx_listscroll.cpp - scrolling list views (see glx_listscroll.h): the
// top row and the row height live in the item's peer; every change that
// moves what the view shows redraws it.
#include "kit/glx_listscroll.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

#include "kit/glx_window_peer.h"

using namespace glx_win;

namespace {
// Moves list views by rows while keeping the top row within the rows the peer holds. The public
// calls find their peer through list_peer, which yields null for anything but a list, so on other
// items they change nothing. Moves end in set_top, which clamps the target and redraws only when
// the top row really changes.
ItemPeer* list_peer(const GlxDialogItem* item) {
    ItemPeer* p = item && item->object.priv ? IP(item) : nullptr;
    return p && p->kind == K_LIST ? p : nullptr;
}

// With 10 rows, a height of 100 and 18-pixel rows, 5 are visible and the last top row is 5.
int last_top(const GlxDialogItem* item, const ItemPeer* p) {
    return std::max(0, (int)p->rows.size() - glx_ListViewVisibleRows(item));
}

int set_top(GlxDialogItem* item, ItemPeer* p, int row) {
    row = std::clamp(row, 0, last_top(item, p));
    if (row == p->top_row) return 0;
    p->top_row = row;
    content_changed(item);
    return 1;
}
}  // namespace

int glx_ListViewVisibleRows(const GlxDialogItem* item) {
    ItemPeer* p = list_peer(item);
    if (!p) return 1;
    return std::max(1, item->rect.h / p->row_height);
}

int glx_ListViewTopRow(const GlxDialogItem* item) {
    ItemPeer* p = list_peer(item);
    return p ? p->top_row : 0;
}

int glx_ListViewSetTopRow(GlxDialogItem* item, int row) {
    ItemPeer* p = list_peer(item);
    return p ? set_top(item, p, row) : 0;
}

int glx_ListViewScroll(GlxDialogItem* item, int rows) {
    ItemPeer* p = list_peer(item);
    if (!p) return 0;
    // Bounds the step so that adding it to the top row cannot overflow an int.
    rows = std::clamp(rows, -0x10000, 0x10000);
    return set_top(item, p, p->top_row + rows);
}

int glx_ListViewShowRow(GlxDialogItem* item, int row) {
    ItemPeer* p = list_peer(item);
    if (!p || row < 0 || row >= (int)p->rows.size()) return 0;
    int visible = glx_ListViewVisibleRows(item);
    if (row < p->top_row) return set_top(item, p, row);
    // Puts the row last in view: with 5 visible, showing row 7 from top 0 gives 7 - 5 + 1 = 3.
    if (row >= p->top_row + visible) return set_top(item, p, row - visible + 1);
    return 0;
}

void glx_ListViewSetRowHeight(GlxDialogItem* item, int height) {
    ItemPeer* p = list_peer(item);
    if (!p) return;
    p->row_height = std::clamp(height, 1, 4096);
    // Taller rows fit fewer or more to the view, so the old top row may be out of range. It is
    // clamped here and not through set_top because the new height needs a redraw even when the top
    // row stays.
    p->top_row = std::clamp(p->top_row, 0, last_top(item, p));
    content_changed(item);
}

int glx_ListViewRowHeight(const GlxDialogItem* item) {
    ItemPeer* p = list_peer(item);
    return p ? p->row_height : 0;
}

void glx_win::list_wheel(GlxDialogItem* item, int notches) { glx_ListViewScroll(item, notches); }
