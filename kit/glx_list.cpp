// glx_list.cpp - list views, palettes and notebooks: list views and
// palettes draw themselves into their drawing area (rows of text or a
// cell painter; a grid of image cells) and take clicks; notebooks hold
// their pages.
//
// Invariants: the rows of a list view and the cells of a palette live in
// the item's peer (a palette holds rows x columns cells); the widget only
// shows them.  A notebook's pages are its children, in tab order.
#include "kit/glx_dialog.h"
#include "kit/glx_draw.h"
#include "kit/glx_image.h"
#include "kit/glx_font.h"
#include "kit/glx_ui_internal.h"
#include "kit/glx_debug.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/glx_window_peer.h"

using namespace glx_win;

namespace glx_win {

// ---- list views and palettes draw themselves ----
void list_draw(GlxDialogItem* item) {
    // Coordinates grow upwards from the bottom left, so row 0 sits against the top edge and later
    // rows step down. The white fill wipes what was shown before, which also clears the space
    // under the last row.
    ItemPeer* p = IP(item);
    GlxRect r = window_rect(item);
    glx_StateSetColor(glx_ColorWhite());
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
    // The rows' font is found when a row is drawn as text: a list whose
    // cell painter draws pictures needs none.
    const GlxFont* font = nullptr;
    int rh = p->row_height;
    for (int row = std::max(p->top_row, 0); row < (int)p->rows.size(); ++row) {
        int shown = row - p->top_row;
        // With r.y 0, r.h 100 and rows 20 high, the first shown row gets y = 80 and the fifth y =
        // 0.
        GlxRect cell = glx_RectMake(r.x, r.y + r.h - (shown + 1) * rh, r.w, rh);
        // Rows go downwards, so once one lies wholly below the view the rest do too, and a long
        // list costs no more than its visible part.
        if (cell.y + cell.h < r.y) break;
        // Saved and restored round each row, so that the clip, colour and font of one row, or
        // whatever a cell painter sets, do not reach the next.
        glx_StateSave();
        glx_DrawClipRect(cell.x, cell.y, cell.w, cell.h);
        if (p->painter) {
            // The painter is handed column 0 and the row's rectangle and does all the drawing of
            // the row. The selection bar below is not drawn for it, so it has to show a selection
            // itself.
            p->painter(item, row, 0, &cell, p->painter_data);
        } else {
            if (row == p->selection) {
                GlxColor* c = glx_ColorCreate();
                glx_ColorSetRGB(c, 0x3000, 0x6000, 0xc000);
                // The state is given the shared form of the colour because c itself is freed on
                // the next line. The palette's colours are set the same way.
                glx_StateSetColor(glx_ColorShared(c));
                glx_ColorFree(c);
                glx_DrawFillRect(cell.x, cell.y, cell.w, cell.h);
                glx_StateSetColor(glx_ColorWhite());
            } else {
                glx_StateSetColor(glx_ColorBlack());
            }
            if (!font) font = glx_FontFindNative("family:Arial-12");
            glx_StateSetFont(font);
            glx_DrawMoveTo(cell.x + 3, cell.y + 5);
            glx_DrawShowText(p->rows[row].c_str(), p->rows[row].size());
        }
        glx_StateRestore();
    }
}

int list_press(GlxDialogItem* item, GlxInputEvent* e) {
    int row, col;
    // A press below the last row changes nothing and keeps the old selection. The event still
    // counts as handled, as it does on each path here.
    if (!glx_ListViewPointToCell(item, e->x, e->y, &row, &col)) return 1;
    if (IP(item)->selection_mode == 0) return 1;
    // The selection is set before the notify, so that a hook asking for the selected row gets the
    // one just pressed.
    glx_ListSetSelection(item, row);
    notify(item, e->type, e->click_count);
    return 1;
}

// A drag over the rows selects the row under the pointer; the release
// ends it.  Both are told to the notify hook (a drag reorders, a release
// without one is a click).
int list_drag(GlxDialogItem* item, GlxInputEvent* e) {
    int row, col;
    if (IP(item)->selection_mode == 0) return 1;
    if (!glx_ListViewPointToCell(item, e->x, e->y, &row, &col)) return 1;
    // Moving within one row does not set the selection again, which spares a redraw for each small
    // movement. The hook is still told of each drag event over a row.
    if (row != IP(item)->selection) glx_ListSetSelection(item, row);
    notify(item, e->type);
    return 1;
}

int list_release(GlxDialogItem* item, GlxInputEvent* e) {
    // The pointer's place is not tested here: a drag that ends outside the rows must still be
    // reported as ended.
    if (IP(item)->selection_mode != 0) notify(item, e->type, e->click_count);
    return 1;
}

void palette_draw(GlxDialogItem* item) {
    ItemPeer* p = IP(item);
    GlxRect r = window_rect(item);
    // The cells' names, in the font of the list views (found when a cell
    // has a name).
    const GlxFont* font = nullptr;
    int name_h = 0;
    glx_StateSetColor(glx_ColorWhite());
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
    for (int row = 0; row < p->grid_rows; ++row)
        for (int col = 0; col < p->grid_cols; ++col) {
            // Row 0 is the top row here too: with r.h 100 and cells 40 high, row 1 starts at r.y +
            // 20. Each cell is then painted from back to front: background, picture, name, and
            // last the greying or the frame.
            int x = r.x + col * p->cell_w, y = r.y + r.h - (row + 1) * p->cell_h;
            const Cell& c = p->cells[(size_t)(row * p->grid_cols + col)];
            bool sel = row == p->sel_row && col == p->sel_col;
            GlxColor* bg = glx_ColorCreate();
            unsigned v = sel ? 0xa000 : 0xe000;
            glx_ColorSetRGB(bg, v, v, v);
            glx_StateSetColor(glx_ColorShared(bg));
            glx_ColorFree(bg);
            glx_DrawFillRect(x, y, p->cell_w, p->cell_h);
            if (!c.title.empty() && !font) {
                font = glx_FontFindNative("family:Arial-10");
                // Font measures are 16.16 fixed point, so the shift drops the fraction: a height
                // of 14.5 gives 14, and with 2 of spacing the name takes 16.
                name_h = font ? (glx_FontHeight(font) >> 16) + 2 : 0;
            }
            // When no font is found the cell is treated as nameless, and its picture gets the full
            // height.
            bool named = !c.title.empty() && font;
            if (c.image) {
                // A named cell's picture stands in the room above its name.
                int room = named ? p->cell_h - name_h : p->cell_h;
                // Centred in the room left: in a cell 48 wide and 60 high with a name height of
                // 16, a 32 by 32 picture gets room 44 and lands at x + 8, y + 22, clear of the
                // name below.
                glx_DrawMoveToInt(x + (p->cell_w - c.image->width) / 2,
                                  y + p->cell_h - room + (room - c.image->height) / 2);
                glx_DrawImageAt(c.image);
            }
            if (named) {
                int width = glx_FontStringWidth(font, c.title.c_str(), c.title.size()) >> 16;
                // Under a picture the name's baseline stands near the cell's bottom edge, raised
                // by the descent so that tails of letters fit. Without a picture the line of text
                // is centred in the cell's height.
                int base = c.image ? y + 3 + (glx_FontDescent(font) >> 16)
                                   : y + (p->cell_h - (glx_FontHeight(font) >> 16)) / 2 + (glx_FontDescent(font) >> 16);
                glx_StateSave();
                glx_DrawClipRect(x + 1, y + 1, p->cell_w - 2, p->cell_h - 2);
                glx_StateSetFont(font);
                glx_StateSetColor(glx_ColorBlack());
                // A name too wide for its cell starts 2 from the left edge and is clipped on the
                // right, so its beginning stays readable: width 60 in a cell of 40 would otherwise
                // start at -10.
                glx_DrawMoveToInt(x + std::max(2, (p->cell_w - width) / 2), base);
                glx_DrawShowText(c.title.c_str(), c.title.size());
                glx_StateRestore();
            }
            if (!c.enabled) {
                // Greyed: the picture washed out, every other pixel of the
                // cell (a checkerboard) in a light grey, and no frame, so
                // that the cell plainly does nothing.
                GlxColor* grey = glx_ColorCreate();
                glx_ColorSetRGB(grey, 0xf000, 0xf000, 0xf000);
                glx_StateSetColor(glx_ColorShared(grey));
                glx_ColorFree(grey);
                // The start shifts by one on odd rows, which makes the checkerboard. Both loops
                // stay one pixel inside the cell, leaving its edge to the outline drawn next.
                for (int row_y = y + 1; row_y < y + p->cell_h - 1; ++row_y)
                    for (int col_x = x + 1 + (row_y & 1); col_x < x + p->cell_w - 1; col_x += 2)
                        glx_DrawFillRect(col_x, row_y, 1, 1);
                GlxColor* edge = glx_ColorCreate();
                glx_ColorSetRGB(edge, 0xb000, 0xb000, 0xb000);
                glx_StateSetColor(glx_ColorShared(edge));
                glx_ColorFree(edge);
                glx_DrawRectAlt(x, y, p->cell_w, p->cell_h);
                // Skips the black frame below, which would cover the grey one.
                continue;
            }
            glx_StateSetColor(glx_ColorBlack());
            glx_DrawRectAlt(x, y, p->cell_w, p->cell_h);
        }
}

// A click on a cell: the cell's own command (its tag); when nothing takes
// it, the palette's command with the cell's tag as its data.  (The cell's
// command may close the window: nothing of the item is used after it.)
int palette_release(GlxDialogItem* item, GlxInputEvent* e) {
    int row, col;
    // A release between or beyond the cells, or on a disabled cell, ends here without selection,
    // notify or command.
    if (!glx_ListViewPointToCell(item, e->x, e->y, &row, &col)) return 1;
    if (!glx_PaletteItemIsEnabled(item, row, col)) return 1;
    glx_PaletteSelectCell(item, row, col);
    notify(item, e->type);
    GlxTag cell = glx_PaletteItemGetTag(item, row, col);
    // The tag serves both as the command and as its data. A cell without a tag issues nothing and
    // falls through to the palette's own command, which then gets null data.
    if (cell && glx_IssueCommand(&item->object, cell, const_cast<GlxTagRec*>(cell))) return 1;
    command_of(item, const_cast<GlxTagRec*>(cell));
    return 1;
}
// The press is taken but does nothing, since a cell acts on the release.
int palette_press(GlxDialogItem*, GlxInputEvent*) { return 1; }

}  // namespace glx_win

void glx_ListSetStrings(GlxDialogItem* item, const GlxChar* const* strings, int count) {
    if (!item) return;
    ItemPeer* p = IP(item);
    p->rows.clear();
    p->top_row = 0;
    if (p->kind == K_CHOICE || p->kind == K_COMBO) {
        // Clearing a combo box changes its current index, which makes Qt send a signal. The quiet
        // flag is up for that time to mark the change as the program's own, not a choice by the
        // user; the other uses of it here do the same.
        p->quiet = true;
        static_cast<QComboBox*>(p->widget)->clear();
        p->quiet = false;
    }
    // Null strings simply empty the list, whatever the count. Each string goes through the native
    // append, so that rows and combo entries are filled together and keep the same indexes.
    for (int i = 0; strings && i < count; ++i) {
        std::string s = glx_StringToStd(strings[i]);
        glx_ListAppendNative(item, s.c_str());
    }
    if (p->kind == K_LIST) p->widget->update();   // an emptied list shows no old rows
}
void glx_ListAppendNative(GlxDialogItem* item, const char* text) {
    if (!item) return;
    ItemPeer* p = IP(item);
    // A null text becomes an empty row instead of being dropped, so the rows after it keep their
    // expected indexes.
    p->rows.push_back(glx_StringFromStd(text ? text : ""));
    if (p->kind == K_CHOICE || p->kind == K_COMBO) {
        p->quiet = true;
        static_cast<QComboBox*>(p->widget)->addItem(QString::fromUtf8(text ? text : ""));
        p->quiet = false;
        // Read back because Qt may choose an entry by itself: the first one added to an empty
        // combo box normally becomes current, moving the index from -1 to 0.
        item->value = static_cast<QComboBox*>(p->widget)->currentIndex();
    }
    if (p->kind == K_LIST) p->widget->update();
}
int glx_ListCount(const GlxDialogItem* item) { return item ? (int)IP(item)->rows.size() : 0; }
GlxChar* glx_ListGetString(const GlxDialogItem* item, int row) {
    if (!item || row < 0 || row >= (int)IP(item)->rows.size()) return nullptr;
    // The caller gets a copy, so later changes to the rows do not touch it.
    return glx_StringDup(IP(item)->rows[(size_t)row].c_str());
}
int glx_ListGetSelection(const GlxDialogItem* item) {
    if (!item) return -1;
    ItemPeer* p = IP(item);
    // For combos the widget is asked, not the peer's selection, since the user's choice is made in
    // the widget.
    if (p->kind == K_CHOICE || p->kind == K_COMBO) return static_cast<QComboBox*>(p->widget)->currentIndex();
    return p->selection;
}
void glx_ListSetSelection(GlxDialogItem* item, int row) {
    if (!item) return;
    ItemPeer* p = IP(item);
    // A row out of range clears the selection: with 3 rows, row 3 becomes -1. Passing -1 is the
    // plain way to clear it.
    if (row < -1 || row >= (int)p->rows.size()) row = -1;
    if (p->kind == K_CHOICE || p->kind == K_COMBO) {
        p->quiet = true;
        static_cast<QComboBox*>(p->widget)->setCurrentIndex(row);
        p->quiet = false;
    }
    p->selection = row;
    item->value = row;
    // A combo box repaints itself when its index is set; a list is drawn by list_draw and has to
    // be told.
    if (p->kind == K_LIST) content_changed(item);
}
void glx_ListViewSetSelectionMode(GlxDialogItem* item, int mode) {
    // Mode 0 makes the list ignore presses, drags and releases; the pointer code here treats 1 and
    // 2 alike. Setting the selection from the program works in each mode.
    if (item) IP(item)->selection_mode = std::clamp(mode, 0, 2);
}
void glx_ListViewSetCellPainter(GlxDialogItem* item, GlxCellPainter painter, void* data) {
    if (!item) return;
    // A null painter brings back the drawing of rows as text. The data pointer is kept as given,
    // so what it points to must live as long as the painter is set.
    IP(item)->painter = painter;
    IP(item)->painter_data = data;
}
bool glx_ListViewPointToCell(const GlxDialogItem* item, int x, int y, int* row, int* column) {
    if (!item) return false;
    ItemPeer* p = IP(item);
    // The y given counts up from the item's bottom edge while rows count down from its top, so it
    // is turned round here. On a false return row and column are left unwritten.
    int from_top = item->rect.h - y;
    if (x < 0 || x >= item->rect.w || from_top < 0 || y < 0) return false;
    if (p->kind == K_PALETTE) {
        int r = from_top / p->cell_h, c = x / p->cell_w;
        // The item may be larger than its grid; a point in the space left over belongs to no cell.
        if (r >= p->grid_rows || c >= p->grid_cols) return false;
        *row = r;
        *column = c;
        return true;
    }
    // The scroll offset is added to the row seen: in an item 100 high with rows of 20, y = 75 is
    // 25 from the top and so the second row shown, which is row 4 when top_row is 3.
    int r = from_top / p->row_height + std::max(p->top_row, 0);
    if (r >= (int)p->rows.size()) return false;
    *row = r;
    *column = 0;
    return true;
}

void glx_PaletteSetGrid(GlxDialogItem* item, int rows, int cols, int cw, int ch) {
    // Unusable sizes leave the old grid and its contents as they were.
    if (!item || rows < 1 || cols < 1 || rows * cols > 4096 || cw < 1 || ch < 1) return;
    ItemPeer* p = IP(item);
    // The cells own their pictures through plain pointers, so these are destroyed before the cells
    // are replaced. Titles, tags and the selection go with the old grid as well.
    for (Cell& c : p->cells) glx_ImageDestroy(c.image);
    p->cells.assign((size_t)(rows * cols), Cell{});
    p->grid_rows = rows;
    p->grid_cols = cols;
    p->cell_w = cw;
    p->cell_h = ch;
    p->sel_row = p->sel_col = -1;
}
int glx_PaletteRows(const GlxDialogItem* item) { return item ? IP(item)->grid_rows : 0; }
int glx_PaletteColumns(const GlxDialogItem* item) { return item ? IP(item)->grid_cols : 0; }
// The one bounds check behind the cell functions below. The pointer it gives is good until the
// next glx_PaletteSetGrid, which refills the cell array.
static Cell* cell_at(const GlxDialogItem* item, int row, int col) {
    if (!item) return nullptr;
    ItemPeer* p = IP(item);
    if (row < 0 || col < 0 || row >= p->grid_rows || col >= p->grid_cols) return nullptr;
    // Cells lie row by row: with 3 columns, row 2, column 1 is index 7.
    return &p->cells[(size_t)(row * p->grid_cols + col)];
}
void glx_PaletteItemSetImage(GlxDialogItem* item, int row, int col, GlxImage* image) {
    Cell* c = cell_at(item, row, col);
    if (!c) {
        // The palette takes over the image even when the cell does not exist, so the caller must
        // not use or free it after a failed call.
        glx_ImageDestroy(image);
        return;
    }
    // Setting the same image again must not destroy it, as the cell goes on using it.
    if (c->image != image) glx_ImageDestroy(c->image);
    c->image = image;
}
GlxImage* glx_PaletteItemGetImage(const GlxDialogItem* item, int row, int col) {
    Cell* c = cell_at(item, row, col);
    // The image still belongs to the cell: the caller must not destroy it, and it is gone once the
    // cell gets another image or the grid is reset.
    return c ? c->image : nullptr;
}
void glx_PaletteItemSetTitle(GlxDialogItem* item, int row, int col, const GlxChar* title) {
    Cell* c = cell_at(item, row, col);
    if (!c) return;
    c->title = title ? std::u16string(title) : std::u16string();
    content_changed(item);
}
GlxChar* glx_PaletteItemGetTitle(const GlxDialogItem* item, int row, int col) {
    Cell* c = cell_at(item, row, col);
    // A cell outside the grid gives a new empty string, not null, unlike glx_ListGetString with a
    // bad row.
    return glx_StringDup(c ? c->title.c_str() : u"");
}
void glx_PaletteItemSetTag(GlxDialogItem* item, int row, int col, GlxTag tag) {
    if (Cell* c = cell_at(item, row, col)) c->tag = tag;
}
void glx_PaletteItemEnable(GlxDialogItem* item, int row, int col, bool enabled) {
    Cell* c = cell_at(item, row, col);
    if (!c || c->enabled == enabled) return;
    c->enabled = enabled;
    content_changed(item);
}
bool glx_PaletteItemIsEnabled(const GlxDialogItem* item, int row, int col) {
    Cell* c = cell_at(item, row, col);
    // A cell outside the grid counts as disabled.
    return c && c->enabled;
}
GlxTag glx_PaletteItemGetTag(const GlxDialogItem* item, int row, int col) {
    Cell* c = cell_at(item, row, col);
    return c ? c->tag : nullptr;
}
bool glx_PaletteSelectItem(GlxDialogItem* item, GlxTag tag) {
    // A null tag is refused because it would match a cell that has none.
    if (!item || !tag) return false;
    ItemPeer* p = IP(item);
    for (int i = 0; i < (int)p->cells.size(); ++i)
        if (p->cells[(size_t)i].tag == tag) {
            // The index is split back into row and column: with 4 columns, cell 6 is row 1, column
            // 2. When several cells share a tag the first in row order is taken.
            glx_PaletteSelectCell(item, i / p->grid_cols, i % p->grid_cols);
            return true;
        }
    return false;
}
void glx_PaletteSelectCell(GlxDialogItem* item, int row, int col) {
    // A cell outside the grid leaves the selection alone. Whether the cell is enabled is not asked
    // here; palette_release tests that before it calls.
    if (!cell_at(item, row, col)) return;
    IP(item)->sel_row = row;
    IP(item)->sel_col = col;
    content_changed(item);
}
void glx_PaletteClearSelection(GlxDialogItem* item) {
    if (!item || IP(item)->kind != K_PALETTE) return;
    ItemPeer* p = IP(item);
    if (p->sel_row < 0 && p->sel_col < 0) return;
    p->sel_row = p->sel_col = -1;
    content_changed(item);
}
bool glx_PaletteGetSelection(const GlxDialogItem* item, int* row, int* col) {
    // Testing the row is enough, since row and column are set and cleared together.
    if (!item || IP(item)->sel_row < 0) return false;
    *row = IP(item)->sel_row;
    *col = IP(item)->sel_col;
    return true;
}

GlxDialogItem* glx_NotebookAddPage(GlxDialogItem* nb, GlxTag tag, const char* title) {
    if (!nb || IP(nb)->kind != K_NOTEBOOK) return nullptr;
    GlxDialogItem* page = glx_ItemCreate(glx_NotebookPageClass, tag, nullptr);
    auto* tabs = static_cast<QTabWidget*>(IP(nb)->widget);
    // The first tab added becomes current and Qt signals it, so quiet is up while the page goes
    // in. Child list and tabs are both appended to, which keeps a page's child index equal to its
    // tab index.
    IP(nb)->quiet = true;
    glx_ObjectListAppend(&nb->children, &page->object);
    tabs->addTab(IP(page)->widget, QString::fromUtf8(title ? title : ""));
    IP(nb)->quiet = false;
    page->owner = &nb->object;
    page->dialog = nb->dialog;
    QRect area = tabs->contentsRect();
    // The page gets the notebook's width and its height less 24, each at least 1: a notebook 200
    // by 20 gives a page of 200 by 1.
    page->rect = glx_RectMake(0, 0, std::max<int>(nb->rect.w, 1), std::max<int>(nb->rect.h - 24, 1));
    (void)area;
    nb->value = tabs->currentIndex();
    return page;
}
namespace glx_win {

// A page with a foreground colour shows it on its tab: a small square of
// the colour, framed, before the tab's title (a page whose owner shows no
// colour sets its foreground to its background, which the square then
// shows).  A page without one has no square.
void notebook_page_colour(GlxDialogItem* page) {
    if (!page || IP(page)->kind != K_PAGE || !page->owner) return;
    auto* nb = reinterpret_cast<GlxDialogItem*>(page->owner);
    // The owner is only a plain object pointer, so its class is checked before its peer is used as
    // a notebook's.
    if (!glx_ObjectIsA(&nb->object, glx_NotebookClass) || IP(nb)->kind != K_NOTEBOOK) return;
    auto* tabs = static_cast<QTabWidget*>(IP(nb)->widget);
    int i = tabs->indexOf(IP(page)->widget);
    if (i < 0) return;
    const GlxColor* c = page->colors[GLX_ITEM_COLOR_FOREGROUND];
    if (!c) {
        tabs->setTabIcon(i, QIcon());
        return;
    }
    QPixmap square(12, 12);
    square.fill(QColor(QRgb(glx_ColorToRGB24(c))));
    QPainter frame(&square);
    frame.setPen(QColor(96, 96, 96));
    // A one-pixel pen draws a rectangle one pixel larger than the size given, so 11 by 11 fills
    // the 12 by 12 square to its edge.
    frame.drawRect(0, 0, 11, 11);
    // Painting has to end before the icon takes the pixmap.
    frame.end();
    tabs->setTabIcon(i, QIcon(square));
}

}  // namespace glx_win

int glx_NotebookPageCount(const GlxDialogItem* nb) { return nb ? (int)nb->children.count : 0; }
GlxDialogItem* glx_NotebookPageAt(const GlxDialogItem* nb, int i) {
    if (!nb || i < 0 || i >= (int)nb->children.count) return nullptr;
    return reinterpret_cast<GlxDialogItem*>(nb->children.items[i]);
}
void glx_NotebookShowPage(GlxDialogItem* nb, int i) {
    if (!nb || IP(nb)->kind != K_NOTEBOOK || i < 0 || i >= (int)nb->children.count) return;
    auto* tabs = static_cast<QTabWidget*>(IP(nb)->widget);
    // Qt sends no signal when the current tab is set again, so the hook is called by hand here; a
    // caller can rely on it for a page that is already showing.
    if (tabs->currentIndex() == i) {
        nb->value = i;
        ItemPeer* ip = IP(nb);
        if (ip->page_hook) ip->page_hook(nb, glx_NotebookPageAt(nb, i), ip->page_hook_data);
        return;
    }
    tabs->setCurrentIndex(i);   // the page-shown hook runs from the signal
}
int glx_NotebookCurrentPage(const GlxDialogItem* nb) { return nb ? (int)nb->value : -1; }
void glx_NotebookSetPageShownHook(GlxDialogItem* nb, GlxPageShownHook hook, void* data) {
    if (!nb) return;
    // One hook is kept, so a new one replaces the last, and null removes it.
    IP(nb)->page_hook = hook;
    IP(nb)->page_hook_data = data;
}

