// glx_listscroll.h - scrolling list views: the first row shown, the row
// height, and moves by rows (buttons, the wheel) or to show a given row.
//
// A list view shows its rows from its top row down, each row_height high;
// the top row is kept between 0 and the last row that still fills the
// view (0 when every row fits).  Point-to-cell and the cell painter work in
// the rows as scrolled.
#pragma once

struct GlxDialogItem;

// Scrolls by rows (negative: up, towards the first row); 1 when the top
// row changed, 0 when it was already at that end or the item is no list.
int glx_ListViewScroll(GlxDialogItem* item, int rows);
// Sets the top row (clamped); 1 when it changed.
int glx_ListViewSetTopRow(GlxDialogItem* item, int row);
int glx_ListViewTopRow(const GlxDialogItem* item);
// The number of whole rows the view shows at its present height (at least 1).
int glx_ListViewVisibleRows(const GlxDialogItem* item);
// Scrolls as little as needed to show a row; 1 when the top row changed.
int glx_ListViewShowRow(GlxDialogItem* item, int row);
// Row height in pixels (1 to 4096; 18 by default); the top row is kept
// within range.
void glx_ListViewSetRowHeight(GlxDialogItem* item, int height);
int  glx_ListViewRowHeight(const GlxDialogItem* item);
