// test_table.cpp - table charts: the record's defaults, the parts of a
// placed table, layouts checked against a model of the grid, the row and
// column counts, the bounds a file or a data sheet must keep, the
// distribution of size changes, freeing, the new-table dialog's fields,
// the table page's undo groups, and the observers' reaction to the
// editor's changes of the parts.
#include "table_fixture.h"

#include <cmath>
#include <random>

#include "chart/datasheet/ds_dialog.h"
#include "drawing/dev_device.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "editor/ve_select.h"
#include "text/txt_layout.h"

using namespace tbltest;

namespace {

int MemberCount(SceneChart* c) {
    Ll2List* m = c && c->object ? ob_Members(c->object) : nullptr;
    return m ? int(m->count) : 0;
}

TEST(TableRecord, ANewTableHasTheDefaults) {
    TableChart* t = tbl_New();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows, 0);
    EXPECT_EQ(t->cols, 0);
    EXPECT_EQ(t->flags, 0xF80u);
    EXPECT_EQ(t->justification, 2);
    EXPECT_EQ(t->valign, 2);
    EXPECT_FLOAT_EQ(t->x, 108);
    EXPECT_FLOAT_EQ(t->y, 162);
    EXPECT_FLOAT_EQ(t->width, 576);
    EXPECT_FLOAT_EQ(t->height, 360);
    SceneChart c{};
    c.kind = CHART_TABLE;
    c.body = t;
    tbl_Destroy(&c);
    EXPECT_EQ(c.body, nullptr);
}

// Distribution shares a change by size, and shares it evenly when the
// sizes add up to nothing (it divided by zero, giving NaN sizes).
TEST(TableRecord, DistributionNeverDividesByZero) {
    float rows[3] = {0, 0, 0}, cols[2] = {10, 30};
    TableChart t{};
    t.rows = 3;
    t.cols = 2;
    t.rowHeights = rows;
    t.colWidths = cols;
    tbl_Distribute(&t, -30, 8);
    for (float h : rows) EXPECT_FLOAT_EQ(h, 10);
    EXPECT_FLOAT_EQ(cols[0], 8);
    EXPECT_FLOAT_EQ(cols[1], 24);
    float opposite[2] = {5, -5};
    t.rows = 2;
    t.rowHeights = opposite;
    tbl_Distribute(&t, 4, 0);
    for (float h : opposite) EXPECT_TRUE(std::isfinite(h));
}

TEST_F(TableTest, PlacingAnEmptyTableMakesTheContainerEdgesAndChartObject) {
    SceneChart* c = pres_ChartNew(CHART_TABLE, 1);
    ASSERT_EQ(AddChartToSlide(p, c, s, nullptr, 0), 1);
    ASSERT_EQ(tbl_PlaceInScene(c, s), 0);
    TableChart* t = tbl_Of(c);
    ASSERT_NE(c->object, nullptr);
    EXPECT_EQ(c->object->kind, OB_KIND_CHART);
    EXPECT_EQ(MemberCount(c), 5);
    EXPECT_TRUE(t->flags & TBL_PLACED);
    EXPECT_EQ(v->objects->count, 1u);
    // Out and back: the same objects, the flag following.
    DrawObject* object = c->object;
    DrawObject* box = t->container;
    ASSERT_EQ(tbl_RemoveFromScene(c, s), 0);
    EXPECT_FALSE(t->flags & TBL_PLACED);
    EXPECT_EQ(v->objects->count, 0u);
    ASSERT_EQ(tbl_PlaceInScene(c, s), 0);
    EXPECT_TRUE(t->flags & TBL_PLACED);
    EXPECT_EQ(c->object, object);
    EXPECT_EQ(t->container, box);
    EXPECT_EQ(v->objects->count, 1u);
}

// Taken out of the drawing and put back (a deletion undone), a table keeps
// its place among the other objects: at the back, between two, at the front.
TEST_F(TableTest, ATablePutBackKeepsItsPlaceInTheStack) {
    SceneChart* c = Table(1, 1);
    DrawObject* table = c->object;
    auto order = [&] {
        std::vector<DrawObject*> o;
        for (Ll2Node* n = v->objects->head; n; n = n->next) o.push_back(static_cast<DrawObject*>(n->data));
        return o;
    };
    ve_SendToBack(v, table);
    DrawObject* a = Rect(10, 10, 50, 50);
    const auto back = order();
    ASSERT_EQ(back.front(), table);
    ASSERT_EQ(tbl_RemoveFromScene(c, s), 0);
    ASSERT_EQ(tbl_PlaceInScene(c, s), 0);
    EXPECT_EQ(order(), back);
    DrawObject* b = Rect(60, 60, 90, 90);
    ve_BringToFront(v, table);
    ve_BringToFront(v, b);   // a, table, b
    const auto middle = order();
    ASSERT_EQ(tbl_RemoveFromScene(c, s), 0);
    ASSERT_EQ(tbl_PlaceInScene(c, s), 0);
    EXPECT_EQ(order(), middle);
    ve_BringToFront(v, table);   // a, b, table
    const auto front = order();
    ASSERT_EQ(tbl_RemoveFromScene(c, s), 0);
    ASSERT_EQ(tbl_PlaceInScene(c, s), 0);
    EXPECT_EQ(order(), front);
    EXPECT_EQ(front.front(), a);
}

TEST_F(TableTest, ANewTwoByTwoTableInTheDefaultFrame) {
    SceneChart* c = pres_ChartNew(CHART_TABLE, 1);
    ASSERT_EQ(AddChartToSlide(p, c, s, nullptr, 0), 1);
    ASSERT_EQ(tbl_PlaceInScene(c, s), 0);
    ASSERT_EQ(tbl_SetRowCount(c, s, 2), 0);
    ASSERT_EQ(tbl_SetColumnCount(c, s, 2), 0);
    TableChart* t = tbl_Of(c);
    tbl_SizeEvenly(t);
    EXPECT_FLOAT_EQ(t->rowHeights[0], 179.5f);
    EXPECT_FLOAT_EQ(t->colWidths[1], 287.5f);
    EXPECT_FLOAT_EQ(t->innerWidth, 576);
    // Taken from the container again with the border on: inset by 1.
    tbl_FrameFromContainer(t->container, t);
    EXPECT_FLOAT_EQ(t->innerX, 109);
    EXPECT_FLOAT_EQ(t->innerY, 163);
    EXPECT_FLOAT_EQ(t->innerWidth, 574);
    EXPECT_FLOAT_EQ(t->innerHeight, 358);
    EXPECT_EQ(MemberCount(c), 5 + 4 + 1 + 1);
    EXPECT_EQ(Chars(t->cellTexts[3]), "");
}

// Every part where a model of the grid puts it, for several sizes and
// switches of the lines.
TEST_F(TableTest, LayoutsAgreeWithAModelOfTheGrid) {
    struct Case {
        int rows, cols;
        uint32_t flags;
    } cases[] = {
        {1, 1, TBL_NEW_FLAGS},
        {2, 3, TBL_NEW_FLAGS},
        {4, 2, TBL_NEW_FLAGS & ~uint32_t(TBL_ROW_LINES_FULL)},
        {3, 5, TBL_NEW_FLAGS & ~uint32_t(TBL_COL_LINES_FULL)},
        {20, 20, TBL_NEW_FLAGS},
        {3, 3, TBL_BORDER},   // no lines between: no gaps, the cells touch
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.rows) + "x" + std::to_string(k.cols));
        SceneChart* c = Table(k.rows, k.cols, k.flags);
        TableChart* t = tbl_Of(c);
        const bool rl = k.flags & TBL_ROW_LINES, cl = k.flags & TBL_COL_LINES;
        const float rg = rl ? 1 : 0, cg = cl ? 1 : 0;
        const float h = (t->innerHeight - rg * (k.rows - 1)) / k.rows;
        const float w = (t->innerWidth - cg * (k.cols - 1)) / k.cols;
        for (int i = 0; i < k.rows; i++)
            for (int j = 0; j < k.cols; j++) {
                std::vector<float> f = Frame(t->cellObjects[i * k.cols + j]);
                const float x0 = t->innerX + j * (w + cg), y0 = t->innerY + i * (h + rg);
                EXPECT_NEAR(f[0], x0, 0.01);
                EXPECT_NEAR(f[1], y0, 0.01);
                EXPECT_NEAR(f[2], x0 + w, 0.01);
                EXPECT_NEAR(f[3], y0 + h, 0.01);
            }
        for (int i = 0; i + 1 < k.rows; i++) {
            std::vector<float> f = Frame(t->rowLines[i]);
            float y = t->innerY + (i + 1) * h + i * rg + rg / 2;
            float x0 = t->innerX + ((k.flags & TBL_ROW_LINES_FULL) ? 0 : w);
            EXPECT_NEAR(f[1], y, 0.01);
            EXPECT_NEAR(f[3], y, 0.01);
            EXPECT_NEAR(f[0], x0, 0.01);
            EXPECT_NEAR(f[2], t->innerX + t->innerWidth, 0.01);
        }
        for (int j = 0; j + 1 < k.cols; j++) {
            std::vector<float> f = Frame(t->colLines[j]);
            float x = t->innerX + (j + 1) * w + j * cg + cg / 2;
            float y0 = t->innerY + ((k.flags & TBL_COL_LINES_FULL) ? 0 : h);
            EXPECT_NEAR(f[0], x, 0.01);
            EXPECT_NEAR(f[1], y0, 0.01);
            EXPECT_NEAR(f[3], t->innerY + t->innerHeight, 0.01);
        }
        EXPECT_NEAR(Frame(t->edges[TBL_EDGE_BOTTOM])[1], t->y + t->height - 0.5f, 0.01);
        EXPECT_NEAR(Frame(t->edges[TBL_EDGE_RIGHT])[0], t->x + t->width - 0.5f, 0.01);
        // Hollow lines are there, only not drawn.
        int32_t paint = 0;
        if (k.rows > 1) {
            ob_GetAttr(t->rowLines[0], AT_LINE_KIND, &paint, AT_END);
            EXPECT_EQ(paint, rl ? 0 : -1);
        }
        Delete(c);
    }
}

TEST_F(TableTest, CountsKeepCellsInTheirRowAndColumn) {
    SceneChart* c = Table(3, 3);
    TableChart* t = tbl_Of(c);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) SetChars(t->cellTexts[i * 3 + j], std::to_string(i) + std::to_string(j));
    ASSERT_EQ(tbl_SetColumnCount(c, s, 5), 0);
    ASSERT_EQ(tbl_SetRowCount(c, s, 2), 0);
    ASSERT_EQ(tbl_SetColumnCount(c, s, 2), 0);
    ASSERT_EQ(tbl_SetRowCount(c, s, 4), 0);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 2; j++)
            EXPECT_EQ(Chars(t->cellTexts[i * 2 + j]), i < 2 ? std::to_string(i) + std::to_string(j) : "");
    EXPECT_EQ(MemberCount(c), 5 + 8 + 3 + 1);
    // Beyond what the dialog allows: refused, nothing changes.
    EXPECT_EQ(tbl_SetRowCount(c, s, 21), -1);
    EXPECT_EQ(tbl_SetColumnCount(c, s, 1000), -1);
    EXPECT_EQ(t->rows, 4);
    EXPECT_EQ(t->cols, 2);
}

// The new-table sizing and a data sheet give at most 20 x 20 cells (a
// sheet of 30 x 25 made a table of 750 cell objects).
TEST_F(TableTest, TablesFromTheSizingAndTheDatasheetAreBounded) {
    SceneChart* c = Table(1, 1);
    ASSERT_EQ(tbl_SetDimensions(c, 50, 0), 0);
    EXPECT_EQ(tbl_Of(c)->rows, 20);
    EXPECT_EQ(tbl_Of(c)->cols, 1);
    Datasheet* d = ds_DatasheetNew(DS_KIND_TABLE, nullptr);
    ASSERT_NE(d, nullptr);
    c->content = d;
    for (int r = 1; r <= 30; r++)
        for (int k = 1; k <= 25; k++) ds_SetCell(d, DS_TEXT, r, k, (std::to_string(r) + "." + std::to_string(k)).c_str(), 0);
    ASSERT_EQ(tbl_FillFromDatasheet(c), 0);
    TableChart* t = tbl_Of(c);
    EXPECT_EQ(t->rows, 20);
    EXPECT_EQ(t->cols, 20);
    EXPECT_EQ(Chars(t->cellTexts[0]), "1.1");
    EXPECT_EQ(Chars(t->cellTexts[19 * 20 + 19]), "20.20");
    EXPECT_EQ(MemberCount(c), 5 + 400 + 19 + 19);
}

// A cell's text reaches the data sheet whole (it was cut to 79 characters).
TEST_F(TableTest, CellTextsAreNeverCutOnTheirWayThroughTheDatasheet) {
    SceneChart* c = Table(2, 2);
    Datasheet* d = ds_DatasheetNew(DS_KIND_TABLE, nullptr);
    c->content = d;
    TableChart* t = tbl_Of(c);
    std::string longer(200, 'x');
    longer += " \xc3\xa9t\xc3\xa9";   // and not only ASCII
    SetChars(t->cellTexts[0], "a");
    SetChars(t->cellTexts[1], longer);
    for (int i = 0; i < 4; i++) ASSERT_EQ(tbl_CopyCellToSheet(c, i / 2, i % 2), 0);
    EXPECT_EQ(std::string(ds_CellText(d, 1, 2)), longer);
    EXPECT_EQ(std::string(ds_CellText(d, 2, 1)), "");   // an empty cell: an empty text
    for (int i = 0; i < 4; i++) SetChars(t->cellTexts[i], "");
    ASSERT_EQ(tbl_FillFromDatasheet(c), 0);
    EXPECT_EQ(t->rows, 2);
    EXPECT_EQ(t->cols, 2);
    EXPECT_EQ(Chars(t->cellTexts[0]), "a");
    EXPECT_EQ(Chars(t->cellTexts[1]), longer);
}

// The data sheet's Apply fills the current table chart from its sheet.
TEST_F(TableTest, TheDatasheetsApplyFillsTheTable) {
    SceneChart* c = Table(1, 1);
    Datasheet* d = ds_DatasheetNew(DS_KIND_TABLE, nullptr);
    c->content = d;
    ds_SetCell(d, DS_TEXT, 1, 1, "Jan", 0);
    ds_SetCell(d, DS_NUMBER, 2, 3, nullptr, 42);
    pres_SetCurrentChart(p, c);
    ASSERT_EQ(ds_ApplySheet(), 0);
    TableChart* t = tbl_Of(c);
    EXPECT_EQ(t->rows, 2);
    EXPECT_EQ(t->cols, 3);
    EXPECT_EQ(Chars(t->cellTexts[0]), "Jan");
    EXPECT_EQ(Chars(t->cellTexts[5]), "42");
}

// A long text from the data sheet's Apply makes its row tall enough for
// all its lines, whether the Apply keeps the table's size or changes it.
TEST_F(TableTest, TheDatasheetsApplyGrowsARowToALongText) {
    std::string words;
    for (int i = 0; i < 80; i++) words += "word ";
    for (int start_rows : {3, 1}) {
        SCOPED_TRACE(start_rows == 3 ? "the same size" : "a new size");
        SceneChart* c = Table(start_rows, 2);
        Datasheet* d = ds_DatasheetNew(DS_KIND_TABLE, nullptr);
        c->content = d;
        for (int r = 1; r <= 3; r++)
            for (int k = 1; k <= 2; k++) ds_SetCell(d, DS_TEXT, r, k, r == 2 && k == 1 ? words.c_str() : "x", 0);
        pres_SetCurrentChart(p, c);
        ASSERT_EQ(ds_ApplySheet(), 0);
        TableChart* t = tbl_Of(c);
        ASSERT_EQ(t->rows, 3);
        DrawObject* cell = t->cellObjects[2];
        ob_doc_Refresh(cell);
        TextView* view = ob_doc_View(cell);
        ASSERT_NE(view, nullptr);
        std::vector<float> f = Frame(cell);
        EXPECT_GT(view->frame_h, 120) << "the text takes many lines";
        EXPECT_LE(view->frame_h, f[3] - f[1] + 0.01f) << "the row holds them";
        EXPECT_GE(Frame(t->cellObjects[4])[1], f[1] + view->frame_h - 0.01f) << "the next row starts below";
        Delete(c);
    }
}

// A table goes exactly once, whichever way: its chart destroyed by the
// model, or its chart object deleted in the drawing (ASan sees the rest).
TEST_F(TableTest, DestroyingATableFreesItExactlyOnce) {
    SceneChart* a = Table(3, 2);
    Delete(a);
    EXPECT_EQ(v->objects->count, 0u);
    // A table placed without a scene's list, its chart object destroyed
    // in the drawing: the chart, the table and the parts go with it.
    SceneChart* b = pres_ChartNew(CHART_TABLE, 1);
    ASSERT_EQ(tbl_PlaceInScene(b, s), 0);
    ASSERT_EQ(tbl_SetRowCount(b, s, 2), 0);
    ASSERT_EQ(tbl_SetColumnCount(b, s, 2), 0);
    ASSERT_EQ(v->objects->count, 1u);
    ob_Destroy(b->object);
    EXPECT_EQ(v->objects->count, 0u);
    SceneChart* c = Table(1, 3);
    ASSERT_EQ(tbl_RemoveFromScene(c, s), 0);   // out of the drawing, then freed
    Delete(c);
    EXPECT_EQ(v->objects->count, 0u);
}

// The dialog's count fields against valid and invalid entries.
TEST_F(TableTest, NewTableDialogFields) {
    ASSERT_EQ(tbl_CmdAddTable(), 0);
    EXPECT_EQ(newtable_Rows(), 2);
    EXPECT_EQ(newtable_Cols(), 2);
    GlxDialogItem* rows = newtable_Item(1);
    ASSERT_NE(rows, nullptr);
    struct Case {
        const char* text;
        int status;     // 0 taken, 1 TBL1000, 2 TBL1001, 3 nothing
        int value;
    } cases[] = {
        {"7", 0, 7},   {"20", 0, 20},   {" 3 ", 0, 3},  {"21", 1, 3},       {"-1", 1, 3},    {"99999999999", 1, 3},
        {"12abc", 2, 3}, {"1.5", 2, 3}, {"x", 2, 3},    {"-", 2, 3},        {"", 3, 3},      {"0", 3, 3},
        {"1", 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(newtable_Commit(1, k.text), k.status);
        EXPECT_EQ(newtable_Rows(), k.value);
        // A refused entry shows the value again.
        if (k.status == 1 || k.status == 2) {
            GlxChar* shown = glx_TextItemGetText(rows);
            EXPECT_EQ(glx_StringToStd(shown), std::to_string(k.value));
            glx_StringFree(shown);
        }
    }
    for (int i = 0; i < 30; i++) newtable_ColsUp();
    EXPECT_EQ(newtable_Cols(), 20);
    for (int i = 0; i < 30; i++) newtable_RowsDown();
    EXPECT_EQ(newtable_Rows(), 1);
    // Apply with a refused field adds nothing; with good ones the table.
    glx_TextItemSetTextNative(rows, "25");
    EXPECT_EQ(tbl_CmdNewTableApply(p), nullptr);
    EXPECT_EQ(pres_SceneFirstChart(s), nullptr);
    glx_TextItemSetTextNative(rows, "3");
    glx_TextItemSetTextNative(newtable_Item(0), "4");
    SceneChart* c = tbl_CmdNewTableApply(p);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(tbl_Of(c)->rows, 3);
    EXPECT_EQ(tbl_Of(c)->cols, 4);
    EXPECT_EQ(pres_CurrentChart(p), c);
    EXPECT_TRUE(c->object && c->object->list_node);
    // ADD_TABLE again: back to 2 x 2.
    ASSERT_EQ(tbl_CmdAddTable(), 0);
    EXPECT_EQ(newtable_Rows(), 2);
    EXPECT_EQ(newtable_Cols(), 2);
}

// Page commands make one undo group each; undo restores the table.
TEST_F(TableTest, PageChangesAreUndoneInOneStep) {
    SceneChart* c = Table(2, 2);
    TableChart* t = tbl_Of(c);
    ASSERT_NE(p->journal, nullptr);
    undo_close_group(p->journal, nullptr);
    // The page follows the current chart.
    pres_SetCurrentChart(p, c);
    EXPECT_EQ(tbl_Page()->table, c);
    pres_SetCurrentChart(p, nullptr);
    EXPECT_EQ(tbl_Page()->table, nullptr);
    tbl_PageShow(c);
    tbl_PageCommand("TABLE_CHART_RIGHT_JUST", -1);
    EXPECT_EQ(t->justification, 1);
    EXPECT_EQ(txt_ParaAttrsAt(t->cellTexts[3], 0, nullptr)->justification, 1);
    tbl_PageCommand("TABLE_CHART_GRIDS", 0);   // the border off
    EXPECT_FALSE(t->flags & TBL_BORDER);
    int32_t paint = 0;
    ob_GetAttr(t->edges[0], AT_LINE_KIND, &paint, AT_END);
    EXPECT_EQ(paint, -1);
    const int members = MemberCount(c);
    tbl_PageCommand("TABLE_CHART_FOOTNOTE", 1);  // the footnote's toggle
    EXPECT_TRUE(t->flags & TBL_FOOTNOTE);
    EXPECT_EQ(MemberCount(c), members + 2);
    DrawObject* footnote = t->titleObjects[2];
    // A new title is locked as a cell is: no fill and no shadow of its own.
    for (DrawObject* o : {footnote, t->cellObjects[0]})
        for (uint32_t bit : {LK_FILL, LK_FILLCOLOR, LK_FILLRULE, LK_SHADOW, LK_ROTATION}) EXPECT_EQ(ob_IsLocked(o, bit), 1) << bit;
    tbl_PageCommand("TABLE_CHART_TITLES", -1); // no item: nothing
    ASSERT_EQ(undo_undo(p->journal), 0);
    EXPECT_FALSE(t->flags & TBL_FOOTNOTE);
    EXPECT_EQ(MemberCount(c), members);
    ASSERT_EQ(undo_redo(p->journal), 0);
    EXPECT_EQ(t->titleObjects[2], footnote);   // the same object again
    ASSERT_EQ(undo_undo(p->journal), 0);
    ASSERT_EQ(undo_undo(p->journal), 0);
    EXPECT_TRUE(t->flags & TBL_BORDER);
    ASSERT_EQ(undo_undo(p->journal), 0);
    EXPECT_EQ(t->justification, 2);
    EXPECT_EQ(txt_ParaAttrsAt(t->cellTexts[3], 0, nullptr)->justification, 2);
    tbl_PageShow(nullptr);
}

// The observers: a row line dragged, a refused drag, the container
// resized, a line width changed.
TEST_F(TableTest, ObserversTurnPartChangesIntoTableChanges) {
    SceneChart* c = Table(2, 2);
    TableChart* t = tbl_Of(c);
    const float h0 = t->rowHeights[0], h1 = t->rowHeights[1], height = t->height;
    DrawObject* line = t->rowLines[0];
    line->flags |= OB_SELECTED;
    line->matrix[5] = 20;
    ob_Notify(line, NT_TRANSLATE);
    EXPECT_FLOAT_EQ(t->rowHeights[0], h0 + 20);
    EXPECT_FLOAT_EQ(t->height, height + 20);
    EXPECT_FLOAT_EQ(line->matrix[5], 0);   // back on its place
    line->matrix[5] = -1000;                // more than the row: refused
    ob_Notify(line, NT_TRANSLATE);
    EXPECT_FLOAT_EQ(t->rowHeights[0], h0 + 20);
    line->flags &= ~OB_SELECTED;
    // The container grows: rows and columns in proportion.
    float r[4] = {t->x, t->y, t->x + t->width * 2, t->y + t->height};
    const float w0 = t->colWidths[0];
    ASSERT_EQ(ob_SetPath(t->container, path_NewRect(r)), 0);
    ob_Notify(t->container, NT_RESHAPE);
    EXPECT_NEAR(t->colWidths[0], (t->innerWidth - 1) / 2, 0.01);
    EXPECT_GT(t->colWidths[0], w0);
    EXPECT_NEAR(t->rowHeights[1] / t->rowHeights[0], h1 / (h0 + 20), 0.001);
    // A thicker column line takes its room from the table.
    const float width = t->width;
    ob_SetAttrs(t->colLines[0], int(AT_LINE_WIDTH), 3.0, int(AT_END));
    EXPECT_FLOAT_EQ(t->colGaps[0], 3);
    EXPECT_FLOAT_EQ(t->width, width + 2);
}

}  // namespace

namespace {

// The scene's drawing drawn on white (page y downwards), its pixels.
std::vector<uint32_t> DrawScene(Vrect* v) {
    constexpr int W = 600, H = 400;
    GlxImage* im = glx_ImageCreate(W, H, 24);
    glx_ImageFill(im, 0xFFFFFF);
    DrawDevice* d = dev_NewOnImage(im, W, H, 24);   // the device owns the image
    DrawDevice* prev = dev_Current();
    dev_SetCurrent(d);
    const float m[6] = {1, 0, 0, -1, 0, float(H)};
    dev_ConcatMatrix(m);
    ob_DrawDrawing(v);
    dev_SetCurrent(prev);
    std::vector<uint32_t> px(size_t(W) * H);
    for (int y = 0; y < H; y++) glx_ImageGetRow(im, y, &px[size_t(y) * W], W);
    dev_Destroy(d);
    return px;
}

int Differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) n += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
    return n;
}

// Every part's display made anew on its next drawing.
void MarkAllDirty(TableChart* t) {
    auto mark = [](DrawObject* o) {
        if (o) ob_MarkDisplayDirty(o, SI_REBUILD_ALL);
    };
    mark(t->container);
    for (DrawObject* e : t->edges) mark(e);
    for (int i = 0; i + 1 < t->rows; i++) mark(t->rowLines[i]);
    for (int j = 0; j + 1 < t->cols; j++) mark(t->colLines[j]);
    for (int i = 0; i < t->rows * t->cols; i++) mark(t->cellObjects[i]);
}

}  // namespace

// A relayout that moves nothing keeps the lines' displays, and the table
// draws the same pixels as with every display made anew; a changed cell
// and a changed frame still show, each drawn as a full rebuild draws it.
TEST_F(TableTest, RedrawsAfterALayoutThatMovesNothingAreThePixelsOfAFullRebuild) {
    SceneChart* c = Table(5, 4);
    TableChart* t = tbl_Of(c);
    for (int i = 0; i < 20; i++) SetChars(t->cellTexts[i], std::to_string(i));
    for (int i = 0; i < 20; i++) ob_doc_Refresh(t->cellObjects[i]);
    tbl_Relayout(c, s, nullptr, 0, 0);
    std::vector<uint32_t> first = DrawScene(v);
    const std::vector<float> line_before = Frame(t->colLines[0]);
    tbl_Relayout(c, s, nullptr, 0, 0);
    std::vector<uint32_t> again = DrawScene(v);
    EXPECT_EQ(Differ(first, again), 0);
    MarkAllDirty(t);
    std::vector<uint32_t> rebuilt = DrawScene(v);
    EXPECT_EQ(Differ(again, rebuilt), 0);

    // One cell's text changes: that cell draws anew.
    SetChars(t->cellTexts[5], "changed text");
    ob_doc_Refresh(t->cellObjects[5]);
    tbl_Relayout(c, s, nullptr, 0, 0);
    std::vector<uint32_t> changed = DrawScene(v);
    EXPECT_GT(Differ(changed, again), 0);
    MarkAllDirty(t);
    std::vector<uint32_t> changed_rebuilt = DrawScene(v);
    EXPECT_EQ(Differ(changed, changed_rebuilt), 0);

    // The columns change widths: the lines move.
    tbl_Distribute(t, 0, 60);
    tbl_Relayout(c, s, nullptr, 0, 0);
    EXPECT_NE(Frame(t->colLines[0]), line_before);
    std::vector<uint32_t> moved = DrawScene(v);
    EXPECT_GT(Differ(moved, changed), 0);
    MarkAllDirty(t);
    std::vector<uint32_t> moved_rebuilt = DrawScene(v);
    EXPECT_EQ(Differ(moved, moved_rebuilt), 0);
    Delete(c);
}

// Only the lines whose switches are on show: the cells, the titles and
// the container draw no frame of their own (their line is hollow, made so
// before its lock goes on), so a table without row or column lines shows
// no grid, and one with row lines shows no column boundaries.
TEST_F(TableTest, OnlyTheSwitchedOnLinesShowNoFramesOfCellsOrContainer) {
    struct Case {
        uint32_t flags;
        bool rows_shown, cols_shown;
    } cases[] = {
        {TBL_BORDER, false, false},
        {TBL_BORDER | TBL_ROW_LINES | TBL_ROW_LINES_FULL, true, false},
        {TBL_BORDER | TBL_COL_LINES | TBL_COL_LINES_FULL, false, true},
        {TBL_NEW_FLAGS, true, true},
    };
    constexpr int H = 400;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flags);
        SceneChart* c = Table(3, 3, k.flags);
        TableChart* t = tbl_Of(c);
        int32_t paint = 0;
        ASSERT_EQ(ob_GetAttr(t->container, AT_LINE_KIND, &paint, AT_END), 0);
        EXPECT_EQ(paint, PAINT_HOLLOW);
        for (int i = 0; i < 9; i++) {
            ASSERT_EQ(ob_GetAttr(t->cellObjects[i], AT_LINE_KIND, &paint, AT_END), 0);
            EXPECT_EQ(paint, PAINT_HOLLOW);
        }
        std::vector<uint32_t> px = DrawScene(v);
        // The page's lines: the frame's edges, then the row and column lines.
        std::vector<float> ys = {t->y, t->y + t->height}, xs = {t->x, t->x + t->width};
        float y = t->innerY, x = t->innerX;
        for (int i = 0; i < 2; i++) ys.push_back(y += t->rowHeights[i] + t->rowGaps[i] / 2), y += t->rowGaps[i] / 2;
        for (int j = 0; j < 2; j++) xs.push_back(x += t->colWidths[j] + t->colGaps[j] / 2), x += t->colGaps[j] / 2;
        auto near_any = [](float v, const std::vector<float>& at, size_t from, size_t to) {
            for (size_t i = from; i < to; i++)
                if (std::fabs(v - at[i]) <= 1.5f) return true;
            return false;
        };
        int on_rows = 0, on_cols = 0, elsewhere = 0;
        for (int r = 0; r < H; r++)
            for (int col = 0; col < 600; col++) {
                uint32_t p = px[size_t(r) * 600 + size_t(col)] & 0xFFFFFF;
                if (((p >> 16) & 255) > 100 || ((p >> 8) & 255) > 100 || (p & 255) > 100) continue;   // not dark
                float pxx = col + 0.5f, pyy = float(H - r) - 0.5f;   // kit rows count from the bottom
                if (near_any(pyy, ys, 0, 2) || near_any(pxx, xs, 0, 2)) continue;   // the border
                const bool row = near_any(pyy, ys, 2, 4), column = near_any(pxx, xs, 2, 4);
                if (row && column) continue;   // where the lines cross
                if (row) on_rows++;
                else if (column) on_cols++;
                else elsewhere++;
            }
        EXPECT_EQ(elsewhere, 0);
        EXPECT_EQ(on_rows > 0, k.rows_shown) << on_rows;
        EXPECT_EQ(on_cols > 0, k.cols_shown) << on_cols;
        Delete(c);
    }
}
