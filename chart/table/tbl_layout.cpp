// tbl_layout.cpp - the table's layout: the frame taken from the container,
// even sizing and proportional redistribution of rows and columns, the
// pass that places every part, relayout with repaint, the row and column
// counts with their cells and lines, the new-table sizing and the filling
// from the data sheet.
#include <cmath>
#include <cstring>

#include "chart/datasheet/ds_sheet.h"
#include "chart/table/tbl_table.h"
#include "document/pres_model.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "kit/glx_mem.h"
#include "kit/glx_string.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"

namespace {

// Geometry lives as numbers in the TableChart record (frame, inner frame, row and column sizes,
// gaps), and tbl_Layout copies those numbers into the paths and text frames of the parts. After a
// change of counts the order is sizing first, then growth to the texts unless the table is fixed,
// then tbl_Relayout, since new rows and columns start with size 0. Rows and columns of n have n
// sizes but n - 1 gaps and lines, an array without entries is null, and cells are stored row by
// row. TBL_BUSY keeps tbl_Relayout from running inside a sizing or another relayout.
const float kIdentity[6] = {1, 0, 0, 1, 0, 0};

// The bounds of an object's model path through its matrix.
int part_bounds(DrawObject* o, float box[4]) {
    if (!o) return -1;
    PathRecord* p = ob_ModelPath(o);
    float b[4];
    if (!p || path_BBox(p, b) != 0) return -1;
    const float* m = o->matrix;
    float xs[4] = {b[0], b[2], b[0], b[2]}, ys[4] = {b[1], b[1], b[3], b[3]};
    for (int i = 0; i < 4; i++) {
        float x = m[0] * xs[i] + m[2] * ys[i] + m[4];
        float y = m[1] * xs[i] + m[3] * ys[i] + m[5];
        if (i == 0 || x < box[0]) box[0] = x;
        if (i == 0 || y < box[1]) box[1] = y;
        if (i == 0 || x > box[2]) box[2] = x;
        if (i == 0 || y > box[3]) box[3] = y;
    }
    // One infinite or NaN coordinate would spread through every size derived from the box, so such
    // a box is refused as a whole.
    for (int i = 0; i < 4; i++)
        if (!std::isfinite(box[i])) return -1;
    return 0;
}

// The gap of a line: its width when it is drawn (a width near 0 counts as
// 1), else 0.
float line_gap(DrawObject* line) {
    if (!line) return 0;
    float width = 0;
    int32_t paint = PAINT_HOLLOW;
    // The kind starts as hollow and the width as 0, and a failed read also gives no gap, so a line
    // that cannot be asked takes no room between rows or columns.
    if (ob_GetAttr(line, AT_LINE_WIDTH, &width, AT_LINE_KIND, &paint, AT_END) != 0) return 0;
    if (paint == PAINT_HOLLOW) return 0;
    return std::fabs(width) < 0.001f ? 1.0f : width;
}

// The path is already these elements: a move, lines through the points,
// and a closepath if closed.
bool same_path(const PathRecord* p, const float* pts, int n, bool closed) {
    // The coordinates are compared exactly, with no tolerance: even the smallest move counts as a
    // change and leads to a rebuild.
    if (!p || p->length != uint32_t(n + (closed ? 1 : 0))) return false;
    for (int i = 0; i < n; i++) {
        const PathElement& e = p->elements[i];
        if (e.type != (i == 0 ? PATH_MOVETO : PATH_LINETO) || e.x != pts[2 * i] || e.y != pts[2 * i + 1]) return false;
    }
    return !closed || p->elements[n].type == PATH_CLOSEPATH;
}

// Rebuilds a path object's own path as the given elements.  A path that
// is already those elements under that matrix stays as it is, its display
// kept: a relayout that moves nothing redraws nothing of the lines.
int rebuild_path(DrawObject* o, const float* pts, int n, bool closed, const float matrix[6]) {
    // The points are in model coordinates and the matrix maps them outward; a null matrix leaves
    // the object's own matrix alone. A null object gives -1 without harm, which lets tbl_Layout
    // pass parts that do not exist.
    if (!o || o->kind != OB_KIND_PATH || !o->kind_data) return -1;
    auto* d = static_cast<PathKindData*>(o->kind_data);
    if (same_path(d->path, pts, n, closed) && (!matrix || std::memcmp(o->matrix, matrix, sizeof o->matrix) == 0))
        return 0;
    // Room for n + 1 elements leaves a place for the closepath after the n points. An existing
    // path record is emptied and filled again instead of being replaced.
    if (!d->path && !(d->path = path_New(unsigned(n + 1)))) return -1;
    d->path->length = 0;
    for (int i = 0; i < n; i++)
        path_AddElement(d->path, i == 0 ? PATH_MOVETO : PATH_LINETO, pts[2 * i], pts[2 * i + 1]);
    if (closed) path_AddElement(d->path, PATH_CLOSEPATH);
    // Path, bounds and matrix are all set before the object is marked and its observers are told,
    // so whoever reacts to the reshape reads the new geometry.
    path_BBox(d->path, d->bounds);
    if (matrix) std::memcpy(o->matrix, matrix, sizeof o->matrix);
    ob_MarkDisplayDirty(o, SI_REBUILD_ALL);
    ob_Notify(o, NT_RESHAPE);
    return 0;
}

template <class T>
T* grow(T* old, int old_n, int n, bool& ok) {
    if (n <= 0) return nullptr;
    auto* p = static_cast<T*>(glx_MemTryAllocZeroed(sizeof(T) * size_t(n)));
    if (!p) {
        ok = false;
        return nullptr;
    }
    // The smaller count is copied, which serves growing and shrinking alike; old_n may be -1 when
    // there were no rows, and then nothing is copied.
    if (old && old_n > 0) std::memcpy(p, old, sizeof(T) * size_t(old_n < n ? old_n : n));
    return p;
}

}  // namespace

Scene* tbl_SceneOf(SceneChart* c) {
    // The current presentation is asked first; only when it does not know the chart is the
    // presentation that holds the chart looked up. The result is null for a chart in no scene,
    // which the callers must expect.
    if (!c) return nullptr;
    Presentation* p = pres_Current();
    Scene* s = p ? pres_SceneOfChart(p, c) : nullptr;
    if (!s) {
        Presentation* own = pres_FindByChart(c);
        if (own) s = pres_SceneOfChart(own, c);
    }
    return s;
}

int tbl_FrameFromContainer(DrawObject* container, TableChart* t) {
    float b[4];
    // The bounds already include the container's matrix: a path from 0 to 100 with an x scale of 2
    // and a shift of 10 gives x = 10 and width = 200. On failure the record keeps its old frame.
    if (!t || part_bounds(container, b) != 0) return -1;
    t->x = b[0];
    t->y = b[1];
    t->width = b[2] - b[0];
    t->height = b[3] - b[1];
    // With a border the edges lie inside the frame, so a width of 576 with left and right edges of
    // 1 leaves 574 for the content.
    if (t->flags & TBL_BORDER) {
        t->innerX = t->x + t->edgeWidths[TBL_EDGE_LEFT];
        t->innerY = t->y + t->edgeWidths[TBL_EDGE_TOP];
        t->innerWidth = t->width - (t->edgeWidths[TBL_EDGE_LEFT] + t->edgeWidths[TBL_EDGE_RIGHT]);
        t->innerHeight = t->height - (t->edgeWidths[TBL_EDGE_TOP] + t->edgeWidths[TBL_EDGE_BOTTOM]);
    } else {
        t->innerX = t->x;
        t->innerY = t->y;
        t->innerWidth = t->width;
        t->innerHeight = t->height;
    }
    // The transform has now passed into the frame numbers, and leaving it on the container would
    // apply it twice. The container's path still has its old points until tbl_Layout rebuilds it
    // from the frame.
    ob_MatrixIdentity(container->matrix);
    return 0;
}

// Each row and column takes its share of the change by its size; when the
// sizes add up to nothing (every row 0 high) the change is shared evenly,
// so no division by zero can occur.
void tbl_Distribute(TableChart* t, float dh, float dw) {
    // The change is subtracted, so a positive dh or dw shrinks: heights 10 and 30 with dh = 8 lose
    // 2 and 6 and become 8 and 24. Only the sizes change here, neither the frame nor the parts.
    if (!t) return;
    auto share = [](float* sizes, int n, float d) {
        if (!sizes || n <= 0 || d == 0 || !std::isfinite(d)) return;
        double sum = 0;
        for (int i = 0; i < n; i++) sum += sizes[i];
        // Written as a negated comparison so that a NaN sum, which fails every comparison, also
        // takes the even share.
        if (!(std::fabs(sum) > 1e-6) || !std::isfinite(sum)) {
            for (int i = 0; i < n; i++) sizes[i] -= d / float(n);
            return;
        }
        for (int i = 0; i < n; i++) sizes[i] -= float(double(d) * sizes[i] / sum);
    };
    share(t->rowHeights, t->rows, dh);
    share(t->colWidths, t->cols, dw);
}

void tbl_SizeEvenly(TableChart* t) {
    if (!t) return;
    // Placing and fitting the title texts below changes objects; while this flag is up, a
    // tbl_Relayout reached from there returns at once instead of working with half-computed sizes.
    t->flags |= TBL_BUSY;
    float W = t->innerWidth, H = t->innerHeight;
    for (int k = 0; k < 3; k++) {
        if (!(t->flags & (TBL_TITLE << k))) continue;
        if (DrawObject* o = t->titleObjects[k]) {
            // The text gets the full inner width but a height of only 1, then grows to what it
            // needs, so the measured height is that of the text and not of an earlier, taller
            // frame.
            tbl_PlaceText(o, t->innerX, t->innerY, t->innerWidth, 1.0f, kIdentity);
            tbl_FitTextFrame(o);
            float b[4];
            if (part_bounds(o, b) == 0) {
                t->titleHeights[k] = b[3] - b[1];
                H -= t->titleHeights[k];
            }
        }
        t->titleGaps[k] = line_gap(t->titleLines[k]);
        H -= t->titleGaps[k];
    }
    float row_gaps = 0, col_gaps = 0;
    // Each gap is stored and summed in one step, and a missing line counts as 0. The gaps must be
    // known before the heights: with 360 high, a title of 40 with a gap of 1, and four rows with
    // three gaps of 1, each row gets (360 - 41 - 3) / 4 = 79.
    for (int i = 0; t->rowGaps && i + 1 < t->rows; i++) row_gaps += t->rowGaps[i] = line_gap(t->rowLines ? t->rowLines[i] : nullptr);
    for (int j = 0; t->colGaps && j + 1 < t->cols; j++) col_gaps += t->colGaps[j] = line_gap(t->colLines ? t->colLines[j] : nullptr);
    for (int i = 0; t->rowHeights && i < t->rows; i++) t->rowHeights[i] = (H - row_gaps) / float(t->rows);
    for (int j = 0; t->colWidths && j < t->cols; j++) t->colWidths[j] = (W - col_gaps) / float(t->cols);
    t->flags &= ~TBL_BUSY;
}

int tbl_FitTextFrame(DrawObject* o) {
    // The refresh comes first because the view's height is read below and must belong to the
    // present text and frame. This function only ever enlarges a frame, so a caller that wants a
    // tight fit has to start from a low one, as tbl_SizeEvenly does.
    if (!o || ob_doc_Refresh(o) != 0) return -1;
    TextView* view = ob_doc_View(o);
    PathRecord* model = ob_ModelPath(o);
    float b[4];
    if (!view || !model || path_BBox(model, b) != 0) return -1;
    // The view has grown to its text (the grow flag of the parts).
    const float need = view->frame_h;
    // The small tolerance keeps rounding from setting a new frame on every call. When the frame
    // does grow, its top left corner and its width stay and only the bottom moves down.
    if (!std::isfinite(need) || need <= b[3] - b[1] + 0.001f) return 0;
    const float r[4] = {b[0], b[1], b[2], b[1] + need};
    PathRecord* frame = path_NewRect(r);
    if (!frame) return -1;
    return ob_doc_SetFrame(o, nullptr, frame, 1);
}

int tbl_PlaceText(DrawObject* o, float x, float y, float w, float h, const float matrix[6]) {
    // The rectangle is in model coordinates, like the points of the lines, so the same matrix puts
    // texts and lines in the same place.
    if (!o) return -1;
    const float r[4] = {x, y, x + w, y + h};
    PathRecord* frame = path_NewRect(r);
    if (!frame) return -1;
    int rc = ob_doc_SetFrame(o, matrix, frame, 1);
    if (matrix) std::memcpy(o->matrix, matrix, sizeof o->matrix);
    return rc;
}

int tbl_PlaceRowLine(DrawObject* o, float x, float y, float length, const float matrix[6]) {
    const float pts[4] = {x, y, x + length, y};
    return rebuild_path(o, pts, 2, false, matrix);
}

int tbl_PlaceColumnLine(DrawObject* o, float x, float y, float length, const float matrix[6]) {
    const float pts[4] = {x, y, x, y + length};
    return rebuild_path(o, pts, 2, false, matrix);
}

void tbl_Layout(TableChart* t, const float m[6]) {
    // Reads sizes and gaps from the record and changes none of them, so they must be final before
    // the call. Parts that are null are passed over by the placing functions.
    if (!t) return;
    if (t->container) {
        const float pts[8] = {t->x, t->y, t->x + t->width, t->y, t->x + t->width, t->y + t->height, t->x,
                              t->y + t->height};
        rebuild_path(t->container, pts, 4, true, m);
    }
    // The running top cy and the remaining height ch shrink to the area of the grid as titles and
    // footnote take their share; cells and grid lines below rely on both.
    float cx = t->innerX, cy = t->innerY, ch = t->innerHeight, w = t->innerWidth;
    for (int k = 0; k < 2; k++) {
        if (!(t->flags & (TBL_TITLE << k))) continue;
        tbl_PlaceText(t->titleObjects[k], cx, cy, w, t->titleHeights[k], m);
        cy += t->titleHeights[k];
        ch -= t->titleHeights[k];
        // A line lies in the middle of its gap. With a top of 162, a title 40 high and a gap of 2,
        // the line is at 203 and the next part starts at 204.
        tbl_PlaceRowLine(t->titleLines[k], cx, cy + t->titleGaps[k] / 2.0f, w, m);
        cy += t->titleGaps[k];
        ch -= t->titleGaps[k];
    }
    if (t->flags & TBL_FOOTNOTE) {
        // The footnote is placed upward from the bottom of the inner frame, with its line above
        // it. Therefore ch shrinks but cy stays where the titles left it.
        float top = t->innerY + t->innerHeight - t->titleHeights[2];
        tbl_PlaceText(t->titleObjects[2], cx, top, w, t->titleHeights[2], m);
        ch -= t->titleHeights[2];
        tbl_PlaceRowLine(t->titleLines[2], cx, top - t->titleGaps[2] / 2.0f, w, m);
        ch -= t->titleGaps[2];
    }
    if (t->cellObjects && t->rowHeights && t->colWidths) {
        float y = cy;
        for (int i = 0; i < t->rows; i++) {
            float x = cx;
            for (int j = 0; j < t->cols; j++) {
                tbl_PlaceText(t->cellObjects[i * t->cols + j], x, y, t->colWidths[j], t->rowHeights[i], m);
                x += t->colWidths[j];
                // The last column has no gap after it, and the gap array has no entry for it
                // either, so the test also guards the read.
                if (j + 1 < t->cols && t->colGaps) x += t->colGaps[j];
            }
            y += t->rowHeights[i];
            if (i + 1 < t->rows && t->rowGaps) y += t->rowGaps[i];
        }
    }
    if (t->rowLines && t->rowHeights && t->rowGaps && t->colWidths) {
        float y = cy;
        for (int i = 0; i + 1 < t->rows; i++) {
            y += t->rowHeights[i];
            float at = y + t->rowGaps[i] / 2.0f;
            if (t->flags & TBL_ROW_LINES_FULL) tbl_PlaceRowLine(t->rowLines[i], cx, at, w, m);
            else tbl_PlaceRowLine(t->rowLines[i], cx + t->colWidths[0], at, w - t->colWidths[0], m);
            y += t->rowGaps[i];
        }
    }
    if (t->colLines && t->colWidths && t->colGaps && t->rowHeights) {
        float x = cx;
        for (int j = 0; j + 1 < t->cols; j++) {
            x += t->colWidths[j];
            float at = x + t->colGaps[j] / 2.0f;
            if (t->flags & TBL_COL_LINES_FULL) tbl_PlaceColumnLine(t->colLines[j], at, cy, ch, m);
            else tbl_PlaceColumnLine(t->colLines[j], at, cy + t->rowHeights[0], ch - t->rowHeights[0], m);
            x += t->colGaps[j];
        }
    }
    const float* ew = t->edgeWidths;
    // Edges are moved inward by half their width, so that the outer side of the stroke falls on
    // the frame and not beyond it. They span the outer frame, not the inner one.
    tbl_PlaceColumnLine(t->edges[TBL_EDGE_LEFT], t->x + ew[TBL_EDGE_LEFT] / 2.0f, t->y, t->height, m);
    tbl_PlaceColumnLine(t->edges[TBL_EDGE_RIGHT], t->x + t->width - ew[TBL_EDGE_RIGHT] / 2.0f, t->y, t->height, m);
    tbl_PlaceRowLine(t->edges[TBL_EDGE_TOP], t->x, t->y + ew[TBL_EDGE_TOP] / 2.0f, t->width, m);
    tbl_PlaceRowLine(t->edges[TBL_EDGE_BOTTOM], t->x, t->y + t->height - ew[TBL_EDGE_BOTTOM] / 2.0f, t->width, m);
}

void tbl_Relayout(SceneChart* c, Scene* s, Presentation* p, int repaint, int handles_first) {
    TableChart* t = tbl_Of(c);
    // A nested call returns before touching the flag, which leaves it to the outer call to clear.
    // From here on every way out has to clear it, or the table would never be laid out again.
    if (!t || (t->flags & TBL_BUSY)) return;
    t->flags |= TBL_BUSY;
    if (!c->object || !t->container) {
        t->flags &= ~TBL_BUSY;
        return;
    }
    Vrect* v = nullptr;
    if (repaint) {
        if (!p) p = s ? pres_FindByScene(s) : pres_FindByChart(c);
        if (!s && p) s = pres_SceneOfChart(p, c);
        v = s ? s->drawing : nullptr;
        // A chart object that is in no drawing's list is still laid out, only without repainting.
        if (v && !c->object->list_node) v = nullptr;
        if (v) {
            if (handles_first) ve_DrawSelectionHandlesHere(v);
            // The area is marked once before the layout and once after it, because the object may
            // shrink or move and its old place must be redrawn too. The handles are drawn once,
            // before or after, as handles_first says.
            ve_RepaintObject(v, c->object);
        }
    }
    tbl_Layout(t, kIdentity);
    if (v) {
        ve_SelectionHandlesRebuild(v);
        ve_RepaintObject(v, c->object);
        vr_repaint_views(v);
        if (!handles_first) ve_DrawSelectionHandlesHere(v);
    }
    t->flags &= ~TBL_BUSY;
}

// ---- counts ------------------------------------------------------------------------------------

namespace {

// The slot is taken by reference and cleared, so that no array keeps a pointer to a destroyed
// part.
void drop_part(SceneChart* c, DrawObject*& o) {
    if (!o) return;
    tbl_DropPart(c, o);
    o = nullptr;
}

// A new part joins the chart object, when there is one.
DrawObject* adopt(SceneChart* c, DrawObject* o) {
    // A part that cannot join is destroyed and its slot stays null, which the layout and
    // restacking accept. The observer goes first, so the chart is not called about the end of a
    // part it never held.
    if (o && c->object && tbl_AdoptPart(c, o) != 0) {
        ob_RemoveObserver(o, c);
        ob_Destroy(o);
        return nullptr;
    }
    return o;
}

// Declared ahead because both count functions end with it.
void restack(SceneChart* c);

}  // namespace

int tbl_SetRowCount(SceneChart* c, Scene* s, int n) {
    TableChart* t = tbl_Of(c);
    if (!t || n < 0 || n > TBL_MAX_ROWS) return -1;
    const int rows = t->rows, cols = t->cols;
    if (n == rows) return 0;
    bool ok = true;
    // Everything that can fail for lack of memory is made before the table is touched. Cells are
    // stored row by row, so a new row count only adds or cuts at the end: with 3 columns, going
    // from 2 to 4 rows keeps cells 0 to 5 and adds 6 to 11.
    float* heights = grow(t->rowHeights, rows, n, ok);
    float* gaps = grow(t->rowGaps, rows - 1, n - 1, ok);
    DrawObject** lines = grow(t->rowLines, rows - 1, n - 1, ok);
    TextRecord** texts = grow(t->cellTexts, rows * cols, n * cols, ok);
    DrawObject** cells = grow(t->cellObjects, rows * cols, n * cols, ok);
    // New cells' texts first: nothing changes when one cannot be made.
    for (int i = rows * cols; ok && texts && i < n * cols; i++)
        if (!(texts[i] = tbl_NewCellText(t))) ok = false;
    if (!ok) {
        // Only the texts made above are freed. The entries before them are copied pointers that
        // the table still owns.
        for (int i = rows * cols; texts && i < n * cols; i++) txt_Free(texts[i]);
        glx_MemFree(heights);
        glx_MemFree(gaps);
        glx_MemFree(lines);
        glx_MemFree(texts);
        glx_MemFree(cells);
        return -1;
    }
    // Removed rows: their lines, cells and texts go.
    for (int i = (n > 0 ? n - 1 : 0); t->rowLines && i + 1 < rows; i++) drop_part(c, t->rowLines[i]);
    for (int i = n * cols; i < rows * cols; i++) {
        if (t->cellObjects) drop_part(c, t->cellObjects[i]);
        if (t->cellTexts) txt_Free(t->cellTexts[i]);
    }
    glx_MemFree(t->rowHeights);
    glx_MemFree(t->rowGaps);
    glx_MemFree(t->rowLines);
    glx_MemFree(t->cellTexts);
    glx_MemFree(t->cellObjects);
    t->rowHeights = heights;
    t->rowGaps = gaps;
    t->rowLines = lines;
    t->cellTexts = texts;
    t->cellObjects = cells;
    // Part objects are made only when there is a chart object to hold them and a scene to make
    // them in. Otherwise the record alone grows and the object slots stay null.
    if (c->object && s) {
        for (int i = (rows > 0 ? rows - 1 : 0); i + 1 < n; i++) {
            lines[i] = adopt(c, tbl_NewRowLine(c, s, 0));
            gaps[i] = 1.0f;
        }
        for (int i = rows * cols; i < n * cols; i++) cells[i] = adopt(c, tbl_NewCellObject(c, s, texts[i]));
    } else {
        // The gap of 1 is provisional, as tbl_SizeEvenly measures it again from the line. New row
        // heights are still 0, so the caller has to size the table.
        for (int i = (rows > 0 ? rows - 1 : 0); i + 1 < n; i++) gaps[i] = 1.0f;
    }
    // The count changes only once the arrays fit it, and before restack, which walks the arrays by
    // this count.
    t->rows = uint16_t(n);
    restack(c);
    return 0;
}

int tbl_SetColumnCount(SceneChart* c, Scene* s, int n) {
    TableChart* t = tbl_Of(c);
    if (!t || n < 0 || n > TBL_MAX_COLS) return -1;
    const int rows = t->rows, cols = t->cols;
    if (n == cols) return 0;
    bool ok = true;
    float* widths = grow(t->colWidths, cols, n, ok);
    float* gaps = grow(t->colGaps, cols - 1, n - 1, ok);
    DrawObject** lines = grow(t->colLines, cols - 1, n - 1, ok);
    // The cells are laid out again row-major for n columns.
    TextRecord** texts = rows * n > 0 ? grow<TextRecord*>(nullptr, 0, rows * n, ok) : nullptr;
    DrawObject** cells = rows * n > 0 ? grow<DrawObject*>(nullptr, 0, rows * n, ok) : nullptr;
    for (int i = 0; ok && i < rows; i++)
        for (int j = cols; ok && j < n; j++)
            if (!(texts[i * n + j] = tbl_NewCellText(t))) ok = false;
    if (!ok) {
        // The new arrays hold only new texts at this point, in the columns from cols on; the
        // table's own have not been moved in yet.
        for (int i = 0; texts && i < rows; i++)
            for (int j = cols; j < n; j++) txt_Free(texts[i * n + j]);
        glx_MemFree(widths);
        glx_MemFree(gaps);
        glx_MemFree(lines);
        glx_MemFree(texts);
        glx_MemFree(cells);
        return -1;
    }
    for (int j = (n > 0 ? n - 1 : 0); t->colLines && j + 1 < cols; j++) drop_part(c, t->colLines[j]);
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            int from = i * cols + j;
            // A kept cell's pointers move to their new index, and ownership moves with them, so
            // only the old arrays are freed later and not what they point to. A cell in a removed
            // column loses its object and its text.
            if (j < n) {
                if (t->cellTexts) texts[i * n + j] = t->cellTexts[from];
                if (t->cellObjects) cells[i * n + j] = t->cellObjects[from];
            } else {
                if (t->cellObjects) drop_part(c, t->cellObjects[from]);
                if (t->cellTexts) txt_Free(t->cellTexts[from]);
            }
        }
    glx_MemFree(t->colWidths);
    glx_MemFree(t->colGaps);
    glx_MemFree(t->colLines);
    glx_MemFree(t->cellTexts);
    glx_MemFree(t->cellObjects);
    t->colWidths = widths;
    t->colGaps = gaps;
    t->colLines = lines;
    t->cellTexts = texts;
    t->cellObjects = cells;
    for (int j = (cols > 0 ? cols - 1 : 0); j + 1 < n; j++) {
        if (c->object && s) lines[j] = adopt(c, tbl_NewColumnLine(c, s, 0));
        gaps[j] = 1.0f;
    }
    if (c->object && s)
        for (int i = 0; i < rows; i++)
            for (int j = cols; j < n; j++) cells[i * n + j] = adopt(c, tbl_NewCellObject(c, s, texts[i * n + j]));
    t->cols = uint16_t(n);
    restack(c);
    return 0;
}

namespace {

// Grows rows and columns to what the cells' texts need.
void fit_to_content(SceneChart* c, TableChart* t, Scene* s) {
    // The cells must have their present row and column sizes before they are measured, since a
    // text needs more height in a narrower column. Nothing is repainted yet because the sizes may
    // still change.
    tbl_Relayout(c, s, nullptr, 0, 0);
    for (int i = 0; t->cellObjects && i < t->rows; i++)
        for (int j = 0; j < t->cols; j++) {
            DrawObject* o = t->cellObjects[i * t->cols + j];
            if (!o) continue;
            tbl_FitTextFrame(o);
            float b[4];
            if (part_bounds(o, b) != 0) continue;
            float h = b[3] - b[1], w = b[2] - b[0];
            // A row 20 high with a cell that needs 26 grows by 6, and so do the outer and inner
            // heights, which keeps the sum of the rows in step with the frame. Later cells compare
            // with the grown row, so it ends as high as its tallest cell. Nothing shrinks here.
            if (h > t->rowHeights[i]) {
                t->height += h - t->rowHeights[i];
                t->innerHeight += h - t->rowHeights[i];
                t->rowHeights[i] = h;
            }
            if (w > t->colWidths[j]) {
                t->width += w - t->colWidths[j];
                t->innerWidth += w - t->colWidths[j];
                t->colWidths[j] = w;
            }
        }
}

// The chart object's members in the parts' order, back to front.
void restack(SceneChart* c) {
    TableChart* t = tbl_Of(c);
    if (!t || !c->object || !c->object->kind_data) return;
    auto* d = static_cast<ChartKindData*>(c->object->kind_data);
    Ll2List* old = d->g.member_list;
    Ll2List* list = ll2_create();
    if (!old || !list) {
        if (list) ll2_destroy(list, nullptr, nullptr);
        return;
    }
    // Moves a part from the old list to the new one only if it is found in the old one. A part
    // that is no member is skipped, and none can be listed twice.
    auto take = [&](DrawObject* o) {
        if (!o) return;
        for (Ll2Node* n = old->head; n; n = n->next)
            if (n->data == o) {
                ll2_remove(old, n, nullptr, nullptr);
                ll2_append(list, o);
                return;
            }
    };
    // The container comes first and so lies behind everything else, and the edges are taken last
    // among the table's own parts. The new list must follow the same order in which the parts are
    // first adopted.
    take(t->container);
    for (int i = 0; t->cellObjects && i < t->rows * t->cols; i++) take(t->cellObjects[i]);
    for (int k = 0; k < 3; k++)
        if (t->flags & (TBL_TITLE << k)) take(t->titleObjects[k]);
    for (int j = 0; t->colLines && j + 1 < t->cols; j++) take(t->colLines[j]);
    for (int k = 0; k < 3; k++)
        if (t->flags & (TBL_TITLE << k)) take(t->titleLines[k]);
    for (int i = 0; t->rowLines && i + 1 < t->rows; i++) take(t->rowLines[i]);
    for (int e = 0; e < 4; e++) take(t->edges[e]);
    // Anything else stays, in front.
    while (old->head) {
        void* o = old->head->data;
        ll2_remove(old, old->head, nullptr, nullptr);
        ll2_append(list, o);
    }
    // The old list is empty by now, so only the list itself is destroyed and no member with it.
    ll2_destroy(old, nullptr, nullptr);
    d->g.member_list = list;
}

}  // namespace

void tbl_Restack(SceneChart* c) { restack(c); }

int tbl_SetDimensions(SceneChart* c, int rows, int cols) {
    TableChart* t = tbl_Of(c);
    if (!t) return -1;
    // What the new-table dialog allows.
    rows = rows < 1 ? 1 : rows > TBL_MAX_ROWS ? TBL_MAX_ROWS : rows;
    cols = cols < 1 ? 1 : cols > TBL_MAX_COLS ? TBL_MAX_COLS : cols;
    Scene* s = tbl_SceneOf(c);
    if (!s) {
        Presentation* p = pres_Current();
        // A chart that is in no scene borrows the scene master of the current presentation's
        // style, because new parts take their attributes from a scene's drawing.
        s = p && p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
    }
    bool changed = rows != t->rows || cols != t->cols;
    if (changed) {
        if (tbl_SetRowCount(c, s, rows) != 0 || tbl_SetColumnCount(c, s, cols) != 0) return -1;
        tbl_SizeEvenly(t);
    }
    // A fixed table keeps the even sizes whatever its texts need. With unchanged counts the sizes
    // are left as they are and the table is only laid out and repainted.
    if (!changed || (t->flags & TBL_FIXED)) {
        tbl_Relayout(c, s, nullptr, 1, 0);
    } else {
        fit_to_content(c, t, s);
        tbl_Relayout(c, s, nullptr, 1, 0);
    }
    if (c->object && s && s->drawing && c->object->list_node) ve_RepaintObject(s->drawing, c->object);
    return 0;
}

int tbl_FillFromDatasheet(SceneChart* c) {
    TableChart* t = tbl_Of(c);
    auto* sheet = c ? static_cast<Datasheet*>(c->content) : nullptr;
    if (!t || !sheet || !sheet->store) return 0;
    const CellRange& used = sheet->store->used;
    int first_row = used.first.row, first_col = used.first.column;
    // Both ends of the used range belong to it, so rows 2 to 5 make 4 rows. The table starts at
    // the first used cell, not at the sheet's origin, and an empty range leaves the table as it
    // is.
    int rows = used.second.row - first_row + 1, cols = used.second.column - first_col + 1;
    if (rows <= 0 || cols <= 0) return 0;
    // A sheet gives no more than the new-table dialog allows.
    if (rows > TBL_MAX_ROWS) rows = TBL_MAX_ROWS;
    if (cols > TBL_MAX_COLS) cols = TBL_MAX_COLS;
    Scene* s = tbl_SceneOf(c);
    bool changed = rows != t->rows || cols != t->cols;
    if (changed && (tbl_SetRowCount(c, s, rows) != 0 || tbl_SetColumnCount(c, s, cols) != 0)) return -1;
    for (int r = 0; r < rows; r++)
        for (int k = 0; k < cols; k++) {
            TextRecord* text = t->cellTexts[r * t->cols + k];
            if (!text) continue;
            // The last unit of the text always stays, so a text of length 1 is already empty. Old
            // contents go even when the sheet's cell is blank.
            if (text->length > 1) txt_Delete(text, 0, text->length - 1, 1);
            const char* shown = ds_CellText(sheet, first_row + r, first_col + k);
            if (!shown || !*shown) continue;
            GlxChar* u = glx_StringTryFromNative(shown);
            if (!u) return -1;
            txt_Insert(text, 0, u, int32_t(glx_StringLength(u)), 1, 1);
            glx_StringFree(u);
            DrawObject* o = t->cellObjects ? t->cellObjects[r * t->cols + k] : nullptr;
            // With unchanged counts the user's row and column sizes are kept and grow only where a
            // text needs more. With new counts measuring here would be wasted, since
            // tbl_SizeEvenly sets all sizes afterwards.
            if (!changed && o) {
                tbl_FitTextFrame(o);
                float b[4];
                if (part_bounds(o, b) == 0) {
                    float h = b[3] - b[1], w = b[2] - b[0];
                    if (t->rowHeights && h > t->rowHeights[r]) {
                        t->height += h - t->rowHeights[r];
                        t->innerHeight += h - t->rowHeights[r];
                        t->rowHeights[r] = h;
                    }
                    if (t->colWidths && w > t->colWidths[k]) {
                        t->width += w - t->colWidths[k];
                        t->innerWidth += w - t->colWidths[k];
                        t->colWidths[k] = w;
                    }
                }
            }
        }
    // The even sizing comes after the texts are filled in and before fit_to_content, which grows
    // rows and columns from these sizes.
    if (changed) tbl_SizeEvenly(t);
    if (!changed || (t->flags & TBL_FIXED)) {
        tbl_Relayout(c, s, nullptr, 1, 1);
    } else {
        fit_to_content(c, t, s);
        tbl_Relayout(c, s, nullptr, 1, 1);
    }
    return 0;
}
