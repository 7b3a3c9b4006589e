// tbl_edit.cpp - editing a placed table through its parts: the observers
// that turn the editor's changes of the part objects into changes of the
// table, showing and hiding the titles and changing the options as undo
// steps, the copy of an edited cell into the data sheet, and moving the
// editing from cell to cell with Tab and Shift+arrows.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chart/datasheet/ds_sheet.h"
#include "chart/table/tbl_table.h"
#include "core/evt.h"
#include "core/undo.h"
#include "document/pres_model.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"
#include "editor/ve_editfn.h"
#include "editor/ve_select.h"
#include "editor/ve_text.h"
#include "kit/glx_event.h"
#include "kit/glx_mem.h"
#include "kit/glx_string.h"
#include "text/txt_record.h"
#include "text/txt_layout.h"

namespace {

SceneChart* chart_of(void* data) { return static_cast<SceneChart*>(data); }

// A chart without a table counts as busy, so code that has passed this test may use the table
// without checking it again. The flag is raised while functions here change parts themselves, so
// that their own notifications are not taken for the user's edits.
bool busy(SceneChart* c) {
    TableChart* t = tbl_Of(c);
    return !t || (t->flags & TBL_BUSY);
}

bool chart_selected(SceneChart* c) { return c->object && (c->object->flags & OB_SELECTED); }

// A part stands where the table's layout puts it, in scene space, with no
// matrix of its own.  A transform of the whole table (a new page, a
// transform of the selection by a matrix) gives each member the matrix
// too; the frame's own change lays every part out anew, before or after,
// so a part that kept the matrix would move a second time.  A part
// selected alone is the user's to change.
void keep_laid_out(SceneChart* c, DrawObject* o, uint32_t flags) {
    if (!(flags & NT_TRANSFORM) || ((o->flags & OB_SELECTED) && !chart_selected(c))) return;
    // A part without a matrix is left as it is, which spares it a rebuild of its display.
    if (ob_MatrixIsIdentity(o->matrix)) return;
    ob_MatrixIdentity(o->matrix);
    ob_MarkDisplayDirty(o, SI_REBUILD_ALL);
}

// The box is that of the model path, carried through the object's matrix corner by corner, so it
// stays upright when the object is turned. A box 0,0 to 10,20 under a quarter turn {0,1,-1,0,0,0}
// becomes -20,0 to 0,10. The result is -1 for no object, no path or a bound that is not finite; b
// may have been written by then, so callers must test the result before using it.
int bounds_of(DrawObject* o, float b[4]) {
    if (!o) return -1;
    PathRecord* p = ob_ModelPath(o);
    if (!p || path_BBox(p, b) != 0) return -1;
    const float* m = o->matrix;
    // The old bounds are copied out because the loop writes the new ones into the same array while
    // the corners are still needed.
    float x0 = b[0], y0 = b[1], x1 = b[2], y1 = b[3];
    float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; i++) {
        float x = m[0] * xs[i] + m[2] * ys[i] + m[4], y = m[1] * xs[i] + m[3] * ys[i] + m[5];
        if (i == 0 || x < b[0]) b[0] = x;
        if (i == 0 || y < b[1]) b[1] = y;
        if (i == 0 || x > b[2]) b[2] = x;
        if (i == 0 || y > b[3]) b[3] = y;
    }
    return std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]) ? 0 : -1;
}

// Bits in neither mask keep their state, and an empty mask makes no call.
void set_locks(DrawObject* o, uint32_t on, uint32_t off) {
    if (on) ob_SetAttrs(o, int(AT_LOCK_ON), int(on), int(AT_END));
    if (off) ob_SetAttrs(o, int(AT_LOCK_OFF), int(off), int(AT_END));
}

// A cell or title selected by itself can be filled, not moved or copied.
void text_selection(SceneChart* c, DrawObject* o, int selected) {
    constexpr uint32_t fill = LK_FILL | LK_FILLCOLOR | LK_FILLRULE | LK_SHADOW;
    constexpr uint32_t move = LK_TRANSLATION | LK_0x100;
    // While the part is not selected by itself the fill locks are on and the move locks off, so
    // the part can travel with the whole table. Selecting it alone turns both sets round.
    if (!selected || chart_selected(c)) set_locks(o, fill, move);
    else set_locks(o, move, fill);
}

void line_selection(SceneChart* c, DrawObject* o, int selected, bool vertical, bool fixed_edge) {
    // With the whole chart selected the locks are left as they are, since the line is then not
    // being handled by itself.
    if (chart_selected(c)) return;
    constexpr uint32_t shape = LK_ROTATION | LK_SCALE | LK_SHEAR | LK_SKEW;
    const uint32_t across = vertical ? 0x800u : 0x400u;   // the direction the line may not move
    const uint32_t along = vertical ? 0x400u : 0x800u;
    if (!selected) {
        set_locks(o, 0, LK_TRANSLATION | shape | LK_0x100);
        return;
    }
    TableChart* t = tbl_Of(c);
    uint32_t on = LK_0x100 | shape | across;
    // The first edge, top or left, is locked in both directions, and so is any line of a fixed
    // table. Other lines can still be dragged in the one direction that changes a row, column or
    // title.
    if (fixed_edge || (t && (t->flags & TBL_FIXED))) on |= along;
    set_locks(o, on, 0);
}

// A part that the container lies in front of goes back in front of it.
void restack_part(SceneChart* c, DrawObject* o) {
    // The group's member list gives the stacking order. The container counts only if it is met
    // after the part, which means that it lies in front. A part that is already in front is not
    // touched, so the list does not change without need.
    TableChart* t = tbl_Of(c);
    if (!t || !t->container || !c->object || !c->object->kind_data) return;
    Ll2List* list = static_cast<ChartKindData*>(c->object->kind_data)->g.member_list;
    if (!list) return;
    Ll2Node* part = nullptr;
    bool container_after = false;
    for (Ll2Node* n = list->head; n; n = n->next) {
        if (n->data == o) part = n;
        else if (part && n->data == t->container) container_after = true;
    }
    if (!part || !container_after) return;
    // The part is taken out before the container is looked up again, so that it goes back in
    // relation to the container's place in the shortened list.
    ll2_remove(list, part, nullptr, nullptr);
    for (Ll2Node* n = list->head; n; n = n->next)
        if (n->data == t->container) {
            ll2_insert(list, n, o);
            return;
        }
}

// Cells are stored row after row: with 4 columns, index 6 is row 1, column 2. For an object that
// is no cell the result is -1 and row and col stay unwritten.
int cell_row_col(TableChart* t, DrawObject* o, int* row, int* col) {
    int i = tbl_CellIndex(t, o);
    if (i < 0) return -1;
    *row = i / t->cols;
    *col = i % t->cols;
    return 0;
}

void relayout(SceneChart* c, int repaint, int handles_first) { tbl_Relayout(c, nullptr, nullptr, repaint, handles_first); }

// A change of size that a free table takes in its height, a fixed one
// over its rows.
void absorb_height(TableChart* t, float d) {
    // Here and in absorb_width d is the old size less the new one, so it is positive when
    // something shrank. A title going from 20 to 30 gives d = -10: a free table becomes 10 higher,
    // while in a fixed one the rows are given the -10 and the sizes of the table are not touched
    // here.
    if (t->flags & TBL_FIXED) {
        tbl_Distribute(t, d, 0);
    } else {
        t->height -= d;
        t->innerHeight -= d;
    }
}
void absorb_width(TableChart* t, float d) {
    if (t->flags & TBL_FIXED) {
        tbl_Distribute(t, 0, d);
    } else {
        t->width -= d;
        t->innerWidth -= d;
    }
}

}  // namespace

// A linear search over the row-major cell array. The -1 for a missing table or a foreign object is
// also how callers tell a title from a cell.
int tbl_CellIndex(const TableChart* t, const DrawObject* o) {
    if (!t || !t->cellObjects || !o) return -1;
    for (int i = 0; i < t->rows * t->cols; i++)
        if (t->cellObjects[i] == o) return i;
    return -1;
}

// Copies one cell's text, converted to the native encoding, into the datasheet. It fails with -1
// when the chart has no datasheet yet; callers that copy in passing ignore that.
int tbl_CopyCellToSheet(SceneChart* c, int row, int col) {
    TableChart* t = tbl_Of(c);
    auto* sheet = c ? static_cast<Datasheet*>(c->content) : nullptr;
    if (!t || !sheet || !t->cellTexts || row < 0 || col < 0 || row >= t->rows || col >= t->cols) return -1;
    TextRecord* text = t->cellTexts[row * t->cols + col];
    if (!text) return -1;
    // The whole text but its final paragraph end: a cell is never cut.
    int32_t n = text->length > 0 ? text->length - 1 : 0;
    // One character more than the text leaves room for the terminator, and makes the request valid
    // for an empty cell too, where n is 0. The length counts the final paragraph end, so a length
    // of 6 copies 5 characters.
    GlxChar* u = static_cast<GlxChar*>(glx_MemTryAlloc(sizeof(GlxChar) * size_t(n + 1)));
    if (!u) return -1;
    if (n > 0) std::memcpy(u, txt_GetChars(text, 0, n), sizeof(GlxChar) * size_t(n));
    u[n] = 0;
    char* native = glx_StringTryToNative(u);
    glx_MemFree(u);
    if (!native) return -1;
    // The sheet's cells are addressed one higher than the table's: cell 0,0 goes to 1,1. Both
    // buffers belong to this function and are freed whether or not the sheet took the text.
    int rc = ds_SetCell(sheet, DS_TEXT, row + 1, col + 1, native, 0);
    glx_MemFree(native);
    return rc == 0 ? 0 : -1;
}

int tbl_EnsureDatasheet(SceneChart* c) {
    TableChart* t = tbl_Of(c);
    if (!t) return -1;
    if (c->content) return 0;
    Datasheet* d = ds_DatasheetNew(DS_KIND_TABLE, nullptr);
    if (!d) return -1;
    // The new sheet must be attached before the loop, because tbl_CopyCellToSheet finds it through
    // the chart.
    c->content = d;
    // The cells' texts as they stand; an empty cell (its placeholder
    // showing) leaves its datasheet cell empty.
    for (int row = 0; row < t->rows; row++)
        for (int col = 0; col < t->cols; col++) {
            TextRecord* text = t->cellTexts ? t->cellTexts[row * t->cols + col] : nullptr;
            // A length of 1 is the paragraph end alone, so only longer texts are copied. A cell
            // that fails to copy does not stop the others or change the result.
            if (text && text->length > 1) tbl_CopyCellToSheet(c, row, col);
        }
    return 0;
}

// Deliberately empty in effect: a notification of the chart object itself changes nothing in the
// table here.
void tbl_ChartObjectObserver(DrawObject*, void*, uint32_t, const void*) {}

namespace {

// While a cell or a title is edited its text view grows and shrinks with
// what is typed, and asks for the new frame on the text engine's bus
// (category 12): the part's object keeps its frame until the table lays
// it out, so the text's height is taken from there.
struct CellEditing {
    SceneChart* text_chart;   // the chart of the cell or title being edited
    // Null while nothing is edited, which is what makes view_frame_event ignore the events that
    // still reach it.
    DrawObject* text_part;
    float text_height;        // the height the text asked for last; 0 none yet
    // Set at the first editing and not cleared afterwards, so the handler is registered once
    // however often editing starts.
    bool listening;
};
// One record serves all charts, so a single cell or title is followed at a time.
CellEditing g_editing{};

void cell_text_height(SceneChart* c, DrawObject* o, float h);

// Takes the height that the edited part's view asks for, the second float of the event's context.
// Events of other views and heights that are not positive and finite are passed over. The result
// is 1 in each case, used or not.
int view_frame_event(EventRecord* e) {
    if (!g_editing.text_part || !e->context || !e->subject) return 1;
    if (e->subject != ob_doc_View(g_editing.text_part)) return 1;
    const float h = static_cast<const float*>(e->context)[1];
    if (!std::isfinite(h) || h <= 0) return 1;
    g_editing.text_height = h;
    DrawObject* o = g_editing.text_part;
    // For a cell the row takes the height at once. For a title it is only remembered, and
    // tbl_TitleObserver uses it when the editing ends.
    if (tbl_CellIndex(tbl_Of(g_editing.text_chart), o) >= 0) cell_text_height(g_editing.text_chart, o, h);
    // The part's own frame grows with its text, so that every line typed
    // shows while it is edited (over the rows below until the table is laid
    // out when the editing ends).
    float b[4];
    PathRecord* model = ob_ModelPath(o);
    // The frame grows here but does not shrink, and keeps its top, left and width. A frame from
    // 10,20 to 110,40 with a text height of 35 gets its bottom at 55.
    if (model && path_BBox(model, b) == 0 && h > b[3] - b[1] + 0.001f) {
        const float r[4] = {b[0], b[1], b[2], b[1] + h};
        if (PathRecord* frame = path_NewRect(r)) ob_doc_SetFrame(o, nullptr, frame, 1);
    }
    return 1;
}

EventHandler g_view_frame[1] = {{0, 10, 12, 0, nullptr, nullptr}};

// Starting on a new part replaces the old one and forgets its height. Ending clears the record
// only if it still names this part, so a late end from the previous part cannot stop the following
// of the next.
void text_editing(SceneChart* c, DrawObject* o, bool on) {
    if (on) {
        g_editing.text_chart = c;
        g_editing.text_part = o;
        g_editing.text_height = 0;
        if (!g_editing.listening) {
            evt_register(g_view_frame, 1, view_frame_event);
            g_editing.listening = true;
        }
    } else if (g_editing.text_part == o) {
        g_editing.text_chart = nullptr;
        g_editing.text_part = nullptr;
        g_editing.text_height = 0;
    }
}

}  // namespace

// Drops the pointers into a chart so that later view events do not reach its parts. The remembered
// height may stay, since it is read only for a matching part and reset when editing starts.
void tbl_ForgetEditing(SceneChart* c) {
    if (g_editing.text_chart == c) g_editing.text_chart = nullptr, g_editing.text_part = nullptr;
}

namespace {

// The text of the cell being edited needs a height of h: its row takes it
// (the cell's reshape while edited); the table is laid out when the
// editing ends.
void cell_text_height(SceneChart* c, DrawObject* o, float h) {
    TableChart* t = tbl_Of(c);
    int row = -1, col = -1;
    // busy comes first because it also rules out a missing table, which the tests after it rely
    // on. The rows of a fixed table do not follow the typing.
    if (busy(c) || (t->flags & TBL_FIXED) || !t->rowHeights || cell_row_col(t, o, &row, &col) != 0) return;
    if (std::fabs(h - t->rowHeights[row]) <= 0.001f) return;
    // The totals are changed before the row, since the difference needs the old row height. A row
    // of 20 with a text of 32 adds 12 to both heights; a smaller text takes away in the same way,
    // and tbl_CellObserver makes good any loss below the starting height when the editing ends.
    t->height += h - t->rowHeights[row];
    t->innerHeight += h - t->rowHeights[row];
    t->rowHeights[row] = h;
    t->flags |= TBL_RELAYOUT_PENDING;
}

}  // namespace

// One notification can carry several flags, so the blocks below are tested one after another and
// not as alternatives. The layout and the sizes must be settled before the text is copied at the
// end of editing.
void tbl_CellObserver(DrawObject* o, void* data, uint32_t flags, const void* args) {
    SceneChart* c = chart_of(data);
    if (flags & NT_DESTROY) text_editing(c, o, false);   // a part going away is edited no more
    // This comes after the editing record is cleared, because a part can be destroyed while the
    // table is busy and must not stay recorded then.
    if (busy(c) || flags == NT_DESTROY) return;
    keep_laid_out(c, o, flags);
    TableChart* t = tbl_Of(c);
    // The argument means start (1) or end of editing with NT_EDIT, and selected or not with
    // NT_SELECT. Missing arguments read as 0.
    int32_t arg = args ? *static_cast<const int32_t*>(args) : 0;
    int row = -1, col = -1;
    bool found = cell_row_col(t, o, &row, &col) == 0;
    if ((flags & NT_RESHAPE) && (o->flags & OB_SELECTED) && !chart_selected(c)) {
        float b[4];
        // Only a free table takes the cell's new size into its row and column. In a fixed one the
        // sizes stay, but the layout below still runs.
        if (!(t->flags & TBL_FIXED) && found && t->rowHeights && t->colWidths && bounds_of(o, b) == 0) {
            float h = b[3] - b[1], w = b[2] - b[0];
            if (std::fabs(h - t->rowHeights[row]) > 0.001f) {
                t->height += h - t->rowHeights[row];
                t->innerHeight += h - t->rowHeights[row];
                t->rowHeights[row] = h;
            }
            if (std::fabs(w - t->colWidths[col]) > 0.001f) {
                t->width += w - t->colWidths[col];
                t->innerWidth += w - t->colWidths[col];
                t->colWidths[col] = w;
            }
        }
        // Laying out under an open editor is put off; the flag is picked up when the editing ends.
        if (o->flags & VE_OB_EDITING) t->flags |= TBL_RELAYOUT_PENDING;
        else relayout(c, 1, 1);
    }
    if (flags & NT_EDIT) {
        if (arg == 1) {
            text_editing(c, o, true);
            if (found) {
                // The cell and its size at the start are kept so that the end of editing can tell
                // whether the row or column has become smaller.
                t->editCol = int16_t(col);
                t->editRow = int16_t(row);
                t->editRowHeight = t->rowHeights ? t->rowHeights[row] : 0;
                t->editColWidth = t->colWidths ? t->colWidths[col] : 0;
            }
        } else {
            text_editing(c, o, false);
            if (found && t->colWidths && t->rowHeights && row == t->editRow && col == t->editCol) {
                // Editing may enlarge a cell but does not leave it smaller than it began. A row
                // that began at 30 and fell to 18 with its text is put back to 30, and the 12 goes
                // back to both table heights. The test on the cell above keeps one cell's starting
                // size from being applied to another.
                if (t->colWidths[col] < t->editColWidth) {
                    float d = t->editColWidth - t->colWidths[col];
                    t->colWidths[col] = t->editColWidth;
                    t->width += d;
                    t->innerWidth += d;
                }
                if (t->rowHeights[row] < t->editRowHeight) {
                    float d = t->editRowHeight - t->rowHeights[row];
                    t->rowHeights[row] = t->editRowHeight;
                    t->height += d;
                    t->innerHeight += d;
                }
            }
            if (t->flags & TBL_RELAYOUT_PENDING) {
                // Cleared before the layout, so the request is used up once.
                t->flags &= ~TBL_RELAYOUT_PENDING;
                relayout(c, 1, 0);
            }
            if (found) tbl_CopyCellToSheet(c, row, col);
        }
    }
    if (flags & NT_SELECT) text_selection(c, o, arg);
    if (flags & NT_RESTACK) restack_part(c, o);
}

void tbl_TitleObserver(DrawObject* o, void* data, uint32_t flags, const void* args) {
    SceneChart* c = chart_of(data);
    if (flags & NT_DESTROY) text_editing(c, o, false);
    if (busy(c) || flags == NT_DESTROY) return;
    keep_laid_out(c, o, flags);
    TableChart* t = tbl_Of(c);
    int32_t arg = args ? *static_cast<const int32_t*>(args) : 0;
    // Stays -1 for a part that is no title; such a part still gets its locks and its place in the
    // stack below.
    int k = -1;
    for (int i = 0; i < 3; i++)
        if (t->titleObjects[i] == o) k = i;
    if (k >= 0 && (flags & NT_RESHAPE) && (o->flags & OB_SELECTED) && !chart_selected(c)) {
        if (o->flags & VE_OB_EDITING) {
            t->flags |= TBL_RELAYOUT_PENDING;
        } else {
            float b[4];
            if (bounds_of(o, b) == 0) {
                // Old height less new, as absorb_height expects: from 20 to 26 gives -6, which a
                // free table adds to its height and a fixed one passes to its rows.
                float d = t->titleHeights[k] - (b[3] - b[1]);
                t->titleHeights[k] = b[3] - b[1];
                absorb_height(t, d);
            }
            relayout(c, 1, 1);
        }
    }
    if (k >= 0 && (flags & NT_EDIT) && arg == 1) {
        text_editing(c, o, true);
    }
    // The height the edited title's text asked for last.
    float typed = k >= 0 && g_editing.text_part == o ? g_editing.text_height : 0;
    if (k >= 0 && (flags & NT_EDIT) && arg == 0) {
        // The typed height was read above because this call resets it to 0.
        text_editing(c, o, false);
        if (typed > t->titleHeights[k] + 0.001f) t->flags |= TBL_RELAYOUT_PENDING;
    }
    if (k >= 0 && (flags & NT_EDIT) && arg == 0 && (t->flags & TBL_RELAYOUT_PENDING)) {
        t->flags &= ~TBL_RELAYOUT_PENDING;
        float b[4];
        if (bounds_of(o, b) == 0) {
            // The larger of the frame and the typed text decides. With a title and frame of 20 and
            // a typed height of 34, d is -14: the title becomes 34 and a free table 14 higher. Had
            // the box come out at 15, d would be 5 and be cut to 0, leaving the title as it was.
            b[3] = std::max(b[3], b[1] + typed);
            float d = t->titleHeights[k] - (b[3] - b[1]);
            if (d > 0) d = 0;   // a title only grows here
            t->titleHeights[k] -= d;
            absorb_height(t, d);
        }
        relayout(c, 1, 0);
    }
    if (flags & NT_SELECT) text_selection(c, o, arg);
    if (flags & NT_RESTACK) restack_part(c, o);
}

namespace {

// Which horizontal or vertical line a part is: kind 0 row/column line
// (index), 1 title line (index), 2 first edge (top/left), 3 second edge
// (bottom/right); -1 none.
int line_kind(TableChart* t, DrawObject* o, bool vertical, int* index) {
    DrawObject** lines = vertical ? t->colLines : t->rowLines;
    int n = (vertical ? t->cols : t->rows) - 1;
    // There is one line fewer than there are rows or columns, as lines lie only between
    // neighbours. The return stores the index and gives the kind after the comma.
    for (int i = 0; lines && i < n; i++)
        if (lines[i] == o) return *index = i, 0;
    // Title lines are horizontal only, so a vertical search skips them.
    for (int k = 0; !vertical && k < 3; k++)
        if (t->titleLines[k] == o) return *index = k, 1;
    if (t->edges[vertical ? TBL_EDGE_LEFT : TBL_EDGE_TOP] == o) return *index = 0, 2;
    if (t->edges[vertical ? TBL_EDGE_RIGHT : TBL_EDGE_BOTTOM] == o) return *index = 0, 3;
    return -1;
}

void line_observer(DrawObject* o, SceneChart* c, uint32_t flags, const void* args, bool vertical) {
    if (busy(c) || flags == NT_DESTROY) return;
    keep_laid_out(c, o, flags);
    TableChart* t = tbl_Of(c);
    int32_t arg = args ? *static_cast<const int32_t*>(args) : 0;
    int index = 0;
    int kind = line_kind(t, o, vertical, &index);
    if (kind < 0) return;
    // Dragging counts only for a line selected by itself; when the whole chart moves, its lines
    // report the move too and no row or column may change for it.
    const bool alone = (o->flags & OB_SELECTED) && !chart_selected(c);
    if (flags & NT_ATTRIB) {
        float w = 0;
        if (ob_GetAttr(o, AT_LINE_WIDTH, &w, AT_END) == 0 && std::isfinite(w)) {
            float* gap = nullptr;
            // Each line's thickness is part of the table's size, kept as a gap between rows or
            // columns or as an edge width. A title line finds no gap here, so its new width
            // changes no stored size.
            if (kind == 0) gap = vertical ? (t->colGaps ? &t->colGaps[index] : nullptr) : (t->rowGaps ? &t->rowGaps[index] : nullptr);
            else if (kind == 2) gap = &t->edgeWidths[vertical ? TBL_EDGE_LEFT : TBL_EDGE_TOP];
            else if (kind == 3) gap = &t->edgeWidths[vertical ? TBL_EDGE_RIGHT : TBL_EDGE_BOTTOM];
            if (gap) {
                // A line going from 1 to 3 gives d = -2: a free table grows by 2, a fixed one
                // takes it from its rows or columns.
                float d = *gap - float(w);
                *gap = float(w);
                if (vertical) absorb_width(t, d);
                else absorb_height(t, d);
                if (kind >= 2) {
                    // An edge also changes the space inside the frame. The inner sizes are saved
                    // first because the frame is worked out anew from the container, and the
                    // difference is then shared among the rows and columns.
                    float ih = t->innerHeight, iw = t->innerWidth;
                    tbl_FrameFromContainer(t->container, t);
                    tbl_Distribute(t, ih - t->innerHeight, iw - t->innerWidth);
                }
            }
        }
        relayout(c, alone ? 1 : 0, 1);
    }
    if ((flags & NT_TRANSLATE) && alone) {
        // Parts have no matrix of their own once laid out, so the translation in the matrix is the
        // distance dragged.
        float dv = vertical ? o->matrix[4] : o->matrix[5];
        if (std::fabs(dv) > 0.001f) {
            float* size = nullptr;
            // Picks the size that the drag changes. A row line resizes the row before it, and the
            // first two title lines their own titles. The third title line resizes the last row,
            // and the bottom edge the footnote if it is shown, else the last row. The top edge
            // finds no size, so its drag is not accepted.
            if (!vertical) {
                if (kind == 0 && t->rowHeights) size = &t->rowHeights[index];
                else if (kind == 1 && index < 2) size = &t->titleHeights[index];
                else if (kind == 1 && index == 2) size = t->rowHeights && t->rows ? &t->rowHeights[t->rows - 1] : nullptr;
                else if (kind == 3) size = (t->flags & TBL_FOOTNOTE) ? &t->titleHeights[2]
                                         : (t->rowHeights && t->rows ? &t->rowHeights[t->rows - 1] : nullptr);
            } else {
                if (kind == 0 && t->colWidths) size = &t->colWidths[index];
                else if (kind == 2) size = t->colWidths && t->cols ? &t->colWidths[0] : nullptr;
                else if (kind == 3) size = t->colWidths && t->cols ? &t->colWidths[t->cols - 1] : nullptr;
            }
            bool frame_only = !vertical && kind == 1 && index == 2 && !size;
            bool accepted = false;
            // A drag that would bring the size to zero or below is refused whole: with a size of
            // 20, -20 is refused and -19 leaves 1. The table's own sizes follow only an accepted
            // drag, which keeps them in step with the parts.
            if (size && !(dv < 0 && -dv >= *size)) {
                *size += dv;
                accepted = true;
            } else if (frame_only) {
                accepted = true;
            }
            if (accepted) {
                if (vertical) {
                    t->width += dv;
                    t->innerWidth += dv;
                } else {
                    t->height += dv;
                    t->innerHeight += dv;
                }
            }
        }
        // Runs after a refused drag too, so that the line is placed by the table's sizes and not
        // where it was dropped.
        relayout(c, 1, 0);
    }
    if (flags & NT_SELECT) line_selection(c, o, arg, vertical, kind == 2);
    if (flags & NT_RESTACK) restack_part(c, o);
}

}  // namespace

void tbl_RowLineObserver(DrawObject* o, void* data, uint32_t flags, const void* args) {
    line_observer(o, chart_of(data), flags, args, false);
}
void tbl_ColumnLineObserver(DrawObject* o, void* data, uint32_t flags, const void* args) {
    line_observer(o, chart_of(data), flags, args, true);
}

void tbl_ContainerObserver(DrawObject* o, void* data, uint32_t flags, const void*) {
    SceneChart* c = chart_of(data);
    if (busy(c) || flags == NT_DESTROY) return;
    TableChart* t = tbl_Of(c);
    if (flags & (NT_RESHAPE | NT_TRANSFORM)) {
        // The old inner size is kept to find what the rows and columns must take up: an inner
        // width going from 300 to 360 passes -60 to tbl_Distribute.
        float ih = t->innerHeight, iw = t->innerWidth;
        if (tbl_FrameFromContainer(o, t) == 0) tbl_Distribute(t, ih - t->innerHeight, iw - t->innerWidth);
        relayout(c, 0, 0);
    } else if (flags & NT_TRANSLATE) {
        // A mere move changes where the table stands, so nothing is shared out among the rows and
        // columns.
        tbl_FrameFromContainer(o, t);
        relayout(c, 0, 0);
    }
}

// ---- titles -------------------------------------------------------------------------------------

int tbl_SwapTitles(void* data) {
    // Serves as both undo and redo. For each title in the mask, the parts are either in the table
    // or in the record, and the call moves them to the other side; calling it twice restores the
    // first state.
    auto* u = static_cast<TableTitlesUndo*>(data);
    TableChart* t = u ? tbl_Of(u->chart) : nullptr;
    if (!t) return 0;
    SceneChart* c = u->chart;
    for (int k = 0; k < 3; k++) {
        // The three titles' flags are consecutive bits starting at TBL_TITLE, in the order of the
        // title arrays.
        uint32_t bit = TBL_TITLE << k;
        if (!(u->mask & bit)) continue;
        if (!u->objects[k]) {
            // In the table: it goes into the record.
            t->flags &= ~bit;
            u->objects[k] = t->titleObjects[k];
            u->lines[k] = t->titleLines[k];
            t->titleObjects[k] = t->titleLines[k] = nullptr;
            if (c->object) {
                for (DrawObject* o : {u->objects[k], u->lines[k]})
                    if (o && o->parent == c->object) ob_GroupRemove(c->object, o);
            }
            // The room is given back: a title of 24 with a gap of 2 makes a free table 26 lower,
            // or goes to a fixed one's rows. The title's height and gap stay stored, so showing it
            // again takes the same room.
            absorb_height(t, t->titleHeights[k] + t->titleGaps[k]);
        } else {
            t->flags |= bit;
            t->titleObjects[k] = u->objects[k];
            t->titleLines[k] = u->lines[k];
            u->objects[k] = u->lines[k] = nullptr;
            if (c->object) {
                tbl_AdoptPart(c, t->titleLines[k]);
                tbl_AdoptPart(c, t->titleObjects[k]);
            }
            // A height near 0 marks a title not measured yet, as tbl_SetTitles leaves it for new
            // objects. It is placed at the inner width with a token height, fitted to its text and
            // then measured. The busy flag keeps the title's observer from treating this as an
            // edit.
            if (std::fabs(t->titleHeights[k]) < 0.001f && t->titleObjects[k]) {
                t->flags |= TBL_BUSY;
                tbl_PlaceText(t->titleObjects[k], t->innerX, t->innerY, t->innerWidth, 1.0f, nullptr);
                tbl_FitTextFrame(t->titleObjects[k]);
                float b[4];
                if (bounds_of(t->titleObjects[k], b) == 0) t->titleHeights[k] = b[3] - b[1];
                t->flags &= ~TBL_BUSY;
                float w = 0;
                int32_t paint = PAINT_HOLLOW;
                // A line that is not painted takes no gap. A painted one takes its width, with a
                // width near 0 counted as 1 so that some room is left for it.
                t->titleGaps[k] = 0;
                if (t->titleLines[k] && ob_GetAttr(t->titleLines[k], AT_LINE_WIDTH, &w, AT_LINE_KIND, &paint, AT_END) == 0 &&
                    paint != PAINT_HOLLOW)
                    t->titleGaps[k] = std::fabs(w) < 0.001 ? 1.0f : float(w);
            }
            absorb_height(t, -(t->titleHeights[k] + t->titleGaps[k]));
        }
    }
    // Stacking and layout run once, after all the titles have changed sides.
    tbl_Restack(c);
    tbl_Relayout(c, u->scene, nullptr, 1, 1);
    return 0;
}

// Destroys only what the record holds at this moment. Titles standing in the table have null
// entries here and are left alone.
int tbl_FreeTitlesUndo(void* data) {
    auto* u = static_cast<TableTitlesUndo*>(data);
    if (!u) return 0;
    for (int k = 0; k < 3; k++) {
        if (!(u->mask & (TBL_TITLE << k))) continue;
        for (DrawObject* o : {u->objects[k], u->lines[k]})
            if (o) {
                // The chart's observer goes first, so that destroying the part does not notify the
                // table.
                ob_RemoveObserver(o, u->chart);
                ob_Destroy(o);
            }
    }
    glx_MemFree(u);
    return 0;
}

// Compares the wanted titles with those shown and records only the differences, then makes the
// change by running the swap once. Without a journal given, the current presentation's is used.
int tbl_SetTitles(SceneChart* c, uint32_t wanted, UndoJournal* journal) {
    TableChart* t = tbl_Of(c);
    if (!t) return -1;
    Presentation* p = pres_Current();
    if (!journal && p) journal = p->journal;
    Scene* s = tbl_SceneOf(c);
    auto* u = static_cast<TableTitlesUndo*>(glx_MemTryAllocZeroed(sizeof(TableTitlesUndo)));
    if (!u) return -1;
    u->chart = c;
    u->scene = s;
    for (int k = 0; k < 3; k++) {
        uint32_t bit = TBL_TITLE << k;
        bool shown = (t->flags & bit) != 0, want = (wanted & bit) != 0;
        if (shown && !want) {
            u->mask |= bit;
        } else if (!shown && want && s) {
            u->objects[k] = tbl_NewTitleObject(c, s, tbl_TitleText(c, k));
            u->lines[k] = tbl_NewRowLine(c, s, 0);
            if (!u->objects[k] || !u->lines[k]) {
                // The bit must be set before freeing, because tbl_FreeTitlesUndo skips titles
                // outside the mask. It then releases the one part that was made, along with any
                // title prepared earlier in the loop.
                u->mask |= bit;
                tbl_FreeTitlesUndo(u);
                return -1;
            }
            u->mask |= bit;
            // Tells the swap to measure this new title instead of using a height left from an
            // earlier one.
            t->titleHeights[k] = 0;
        }
    }
    if (!u->mask) {
        glx_MemFree(u);
        return 0;
    }
    // A busy journal (one that replays) records nothing: the change is made
    // and its record dropped.
    if (journal && journal->busy) journal = nullptr;
    // Once pushed, the record belongs to the journal, which releases it through
    // tbl_FreeTitlesUndo. If the push fails, no title has been shown or hidden yet and the
    // prepared parts are destroyed.
    if (journal && undo_push(journal, tbl_SwapTitles, tbl_SwapTitles, tbl_FreeTitlesUndo, u) != 0) {
        tbl_FreeTitlesUndo(u);
        return -1;
    }
    tbl_SwapTitles(u);
    // With no journal to own it, the record goes now. After the swap it holds the titles just
    // hidden, which are destroyed with it.
    if (!journal) tbl_FreeTitlesUndo(u);
    return 0;
}

// ---- options ---------------------------------------------------------------------------------

int tbl_SwapOptions(void* data) {
    // The record and the table exchange options, justification and alignment, so the same call
    // undoes and redoes.
    auto* u = static_cast<TableOptionsUndo*>(data);
    TableChart* t = u ? tbl_Of(u->chart) : nullptr;
    if (!t) return 0;
    uint32_t old = t->flags;
    // Only the option bits are exchanged; state such as the title flags or a pending layout
    // outside that mask must survive an undo.
    t->flags = (t->flags & ~TBL_OPTION_BITS) | (u->flags & TBL_OPTION_BITS);
    u->flags = old & TBL_OPTION_BITS;
    int32_t old_just = t->justification, old_align = t->valign;
    t->justification = u->justification;
    t->valign = u->valign;
    u->justification = old_just;
    u->valign = old_align;
    // The exclusive or leaves the bits that differ, so only parts whose option changed are
    // repainted.
    uint32_t changed = old ^ t->flags;
    auto paint = [](DrawObject* o, bool on) {
        if (o) ob_SetAttrs(o, int(AT_LINE_KIND), on ? int(PAINT_SOLID) : int(PAINT_HOLLOW), int(AT_END));
    };
    // Without this, each attribute change below would reach the line observers and start a layout
    // of its own. One layout follows at the end instead.
    t->flags |= TBL_BUSY;
    if (changed & TBL_BORDER) {
        for (DrawObject* e : t->edges) paint(e, t->flags & TBL_BORDER);
        // The frame is worked out again, since the border has just been switched.
        if (t->container) tbl_FrameFromContainer(t->container, t);
    }
    if (changed & TBL_ROW_LINES) {
        for (int i = 0; t->rowLines && i + 1 < t->rows; i++) paint(t->rowLines[i], t->flags & TBL_ROW_LINES);
        // Title lines follow the row line option; titles that are not shown have null entries,
        // which paint skips.
        for (DrawObject* l : t->titleLines) paint(l, t->flags & TBL_ROW_LINES);
    }
    if (changed & TBL_COL_LINES)
        for (int j = 0; t->colLines && j + 1 < t->cols; j++) paint(t->colLines[j], t->flags & TBL_COL_LINES);
    if (old_just != t->justification)
        for (int i = 0; t->cellTexts && i < t->rows * t->cols; i++)
            if (TextRecord* x = t->cellTexts[i]) txt_SetJustification(x, t->justification, 0, x->length, 1);
    if (old_align != t->valign)
        for (int i = 0; t->cellObjects && i < t->rows * t->cols; i++)
            if (DrawObject* o = t->cellObjects[i]) {
                static_cast<DocKindData*>(o->kind_data)->v_align = t->valign;
                ob_MarkDisplayDirty(o, SI_REBUILD_ALL);
                ob_doc_Refresh(o);
            }
    t->flags &= ~TBL_BUSY;
    tbl_Relayout(u->chart, nullptr, nullptr, 1, 1);
    return 0;
}

int tbl_FreeOptionsUndo(void* data) {
    // The record holds values and no parts, so releasing its memory is enough.
    glx_MemFree(data);
    return 0;
}

// Here a null journal means that the change is made but not recorded; the current presentation's
// journal is not looked up as in tbl_SetTitles.
int tbl_SetOptions(SceneChart* c, uint32_t flags, int32_t just, int32_t align, UndoJournal* journal) {
    if (!tbl_Of(c)) return -1;
    auto* u = static_cast<TableOptionsUndo*>(glx_MemTryAllocZeroed(sizeof(TableOptionsUndo)));
    if (!u) return -1;
    *u = TableOptionsUndo{c, flags & TBL_OPTION_BITS, just, align};
    if (journal && journal->busy) journal = nullptr;   // replaying: nothing is recorded
    // Pushing comes before the swap, so a failed push leaves the table unchanged. Afterwards the
    // journal owns the record.
    if (journal && undo_push(journal, tbl_SwapOptions, tbl_SwapOptions, tbl_FreeOptionsUndo, u) != 0) {
        glx_MemFree(u);
        return -1;
    }
    tbl_SwapOptions(u);
    if (!journal) glx_MemFree(u);
    return 0;
}

// ---- moving between cells ------------------------------------------------------------------

int tbl_KeyTarget(const TableChart* t, int row, int col, int key, int shift, int* nr, int* nc) {
    // Gives 0 for a key the table does not use; nr and nc are written only when the result is 1.
    if (!t || t->rows <= 0 || t->cols <= 0) return 0;
    const int R = t->rows, C = t->cols;
    int r = row, k = col;
    switch (key) {
    case 0xFC09: {
        // Steps through the cells in reading order and wraps at both ends. With 3 rows of 4, cell
        // 0,3 has index 3 and goes to 4, which is 1,0, and the last cell goes to 0,0. Backwards
        // from 0,0 gives -1; adding 12 before the remainder makes it 11, the last cell, as the
        // remainder of a negative number would be negative.
        int i = row * C + col + (shift ? -1 : 1);
        i = (i + R * C) % (R * C);
        r = i / C;
        k = i % C;
        break;
    }
    case 0xFC51: case 0xFCDB:
        // Without Shift the key is left to the text for moving the caret. With it the step wraps
        // inside the row: from column 0 of 4 to column 3.
        if (!shift) return 0;
        k = (col + C - 1) % C;
        break;
    case 0xFC52: case 0xFCD9:
        if (!shift) return 0;
        // The column stays; from row 0 of 3 the step wraps to row 2.
        r = (row + R - 1) % R;
        break;
    case 0xFC53: case 0xFCDD:
        if (!shift) return 0;
        k = (col + 1) % C;
        break;
    case 0xFC54: case 0xFCDF:
        if (!shift) return 0;
        r = (row + 1) % R;
        break;
    default:
        return 0;
    }
    *nr = r;
    *nc = k;
    return 1;
}

int tbl_EditCell(SceneChart* c, Vrect* v, int row, int col) {
    TableChart* t = tbl_Of(c);
    if (!t || !v || !t->cellObjects || row < 0 || col < 0 || row >= t->rows || col >= t->cols) return -1;
    DrawObject* o = t->cellObjects[row * t->cols + col];
    if (!o) return -1;
    // Any editing in progress is left before the cell is selected and opened. The selection is
    // then checked, so that editing does not start on some other object; a -1 from there means
    // that the earlier editing has already been left.
    ve_ExitLayers(v);
    sel_list_update(v, 1);
    ve_SelectObject(v, o, 1, 1);
    if (ve_SelectionFirst(v) != o || ve_EditSelection(v) != 0) return -1;
    // The caret starts before the first character.
    ob_doc_SetCaret(o, 0);
    return 0;
}

namespace {

// The index of the text among the table's cell texts, or -1.
int cell_of_text(const TableChart* t, const TextRecord* text) {
    // A missing table, cell array or text ends the loop at once and gives -1.
    for (int i = 0; t && t->cellTexts && text && i < t->rows * t->cols; i++)
        if (t->cellTexts[i] == text) return i;
    return -1;
}

// The table chart one of whose cells is the text: the current chart, else
// a table of a scene of an open presentation.
SceneChart* table_of_text(const TextRecord* text, int* cell) {
    Presentation* cur = pres_Current();
    SceneChart* c = cur ? pres_CurrentChart(cur) : nullptr;
    // The current chart is tried first, which spares the walk through presentations, scenes and
    // charts in the usual case. cell is written by each attempt, so it is -1 when null is
    // returned.
    if ((*cell = cell_of_text(tbl_Of(c), text)) >= 0) return c;
    Ll2List* open = pres_OpenList();
    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next) {
        auto* p = static_cast<Presentation*>(n->data);
        for (Ll2Node* sn = p && p->scenes ? p->scenes->head : nullptr; sn; sn = sn->next) {
            auto* sc = static_cast<Scene*>(sn->data);
            for (Ll2Node* cn = sc && sc->charts ? sc->charts->head : nullptr; cn; cn = cn->next) {
                auto* k = static_cast<SceneChart*>(cn->data);
                if ((*cell = cell_of_text(tbl_Of(k), text)) >= 0) return k;
            }
        }
    }
    return nullptr;
}

}  // namespace

int tbl_KeyFilter(TextView* view, const GlxInputEvent* e) {
    if (!view || !e) return 0;
    // Only in the text of a cell of a table on a scene; a title's keys, and
    // every key the table does not use, are the text's.
    int cell = -1;
    // Only key presses are looked up. For other events the chart stays null and the event goes on
    // to the text view.
    SceneChart* c = e->type == GLX_INPUT_KEY_DOWN ? table_of_text(view->text, &cell) : nullptr;
    TableChart* t = tbl_Of(c);
    Scene* s = t ? tbl_SceneOf(c) : nullptr;
    int nr, nc;
    // The order of the tests matters: a scene implies a table and a found cell, which the division
    // needs, and nr and nc hold values only after tbl_KeyTarget gives 1. A key used here is not
    // passed to the text, even if the move to the next cell fails and the result is 0.
    if (s && s->drawing &&
        tbl_KeyTarget(t, cell / t->cols, cell % t->cols, e->key, (e->modifiers & GLX_MOD_SHIFT) ? 1 : 0, &nr, &nc))
        return tbl_EditCell(c, s->drawing, nr, nc) == 0 ? 1 : 0;
    return txt_ViewInput(view, e);
}
