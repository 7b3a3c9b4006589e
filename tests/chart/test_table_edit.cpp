// test_table_edit.cpp - table cells edited in place through the kit's
// simulated keys: typing into a cell, Tab and Shift+arrows moving the
// editing from cell to cell (wrapping), the text reaching the data sheet
// when the editing ends, and undo and redo of everything typed.
#include "table_fixture.h"

#include "chart/datasheet/ds_sheet.h"
#include "drawing/dr_color.h"
#include "drawing/ob_display.h"
#include "editor/ve_edit.h"
#include "editor/ve_editfn.h"
#include "kit/glx_event.h"
#include "text/txt_color.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"

using namespace tbltest;

namespace {

class TableEditTest : public TableTest {
protected:
    // Typing and the model's changes go to the presentation's journal, as
    // in the program.
    void SetUp() override {
        TableTest::SetUp();
        ve_SetUndoJournal(p->journal);
    }
    void TearDown() override {
        ve_ExitLayers(v);
        ve_SetUndoJournal(journal);
        TableTest::TearDown();
    }

public:
    void Type(const char* text) {
        std::vector<GlxInputEvent> script;
        for (const char* ch = text; *ch; ch++) {
            script.push_back(Ev(GLX_INPUT_KEY_DOWN, 10, 10, 0, (unsigned char)*ch));
            script.push_back(Ev(GLX_INPUT_KEY_UP, 10, 10, 0, (unsigned char)*ch));
        }
        Play(script);
    }
    // A key with Shift held, as a keyboard sends it: Shift's own press and
    // release around the key's.
    void ShiftKey(int key) {
        Play({Ev(GLX_INPUT_KEY_DOWN, 10, 10, 0, GLX_KEY_SHIFT_L), Ev(GLX_INPUT_KEY_DOWN, 10, 10, GLX_MOD_SHIFT, key),
              Ev(GLX_INPUT_KEY_UP, 10, 10, GLX_MOD_SHIFT, key), Ev(GLX_INPUT_KEY_UP, 10, 10, GLX_MOD_SHIFT, GLX_KEY_SHIFT_L)});
    }
    int EditedCell(TableChart* t) { return tbl_CellIndex(t, ve_EditedTextObject(v)); }
    void DoubleClick(float x, float y) {
        GlxInputEvent d1 = Ev(GLX_INPUT_BUTTON_DOWN, x, y), u1 = Ev(GLX_INPUT_BUTTON_UP, x, y);
        GlxInputEvent d2 = d1, u2 = u1;
        d1.click_count = u1.click_count = 1;
        d2.click_count = u2.click_count = 2;
        Play({d1, u1, d2, u2});
    }
    // The centre of a cell's frame on the drawing area.
    void DoubleClickCell(TableChart* t, int index) {
        DrawObject* o = t->cellObjects[index];
        std::vector<float> f = Frame(o);   // the model frame, through the object's matrix
        const float* m = o->matrix;
        float x = (f[0] + f[2]) / 2, y = (f[1] + f[3]) / 2;
        DoubleClick(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
    }
};

// A double click on a cell on the drawing area edits that cell, and what is
// typed goes into it and reaches its data sheet; again after a save and a
// reopen.  The empty cells' "CELL" placeholders are grey.
TEST_F(TableEditTest, DoubleClickOnACellEditsIt) {
    // A slow machine still makes the two presses one double click.
    const int interval = glx_EventDoubleClickInterval();
    glx_EventSetDoubleClickInterval(5000);
    SceneChart* c = Table(2, 3);
    TableChart* t = tbl_Of(c);
    ColorValue grey{};
    clr_SetRGB(&grey, 179, 179, 179);
    for (int i = 0; i < 6; i++) {
        const ParaAttrs* a = txt_ParaAttrsAt(t->cellTexts[i], 0, nullptr);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->ghost_color, nullptr) << "cell " << i;
        EXPECT_TRUE(pres_ColorEqual(a->ghost_color, &grey)) << "cell " << i;
    }
    DoubleClickCell(t, 4);
    ASSERT_EQ(EditedCell(t), 4);
    Type("Hi");
    DoubleClickCell(t, 0);
    EXPECT_EQ(EditedCell(t), 0);
    Type("Yo");
    ve_ExitLayers(v);
    EXPECT_EQ(Chars(t->cellTexts[4]), "Hi");
    EXPECT_EQ(Chars(t->cellTexts[0]), "Yo");
    // The table had no data sheet: it gets one holding its cells' texts.
    EXPECT_EQ(tbl_EnsureDatasheet(c), 0);
    ASSERT_NE(c->content, nullptr);
    EXPECT_STREQ(ds_CellText(static_cast<Datasheet*>(c->content), 2, 2), "Hi");
    EXPECT_STREQ(ds_CellText(static_cast<Datasheet*>(c->content), 1, 1), "Yo");

    // Reopened: the reopened scene's drawing on the drawing area, and a
    // double click and typing work there as before.
    Presentation* q = Read(Bytes(p));
    ASSERT_NE(q, nullptr);
    extra.push_back(q);
    SceneChart* c2 = FirstTable(q);
    ASSERT_NE(c2, nullptr);
    TableChart* t2 = tbl_Of(c2);
    EXPECT_EQ(Chars(t2->cellTexts[4]), "Hi");
    Vrect* v2 = pres_FirstScene(q)->drawing;
    ASSERT_NE(v2, nullptr);
    Vrect* mine = v;
    ve_DetachDrawingView(mine, 0);
    view->device->handler_data = v2;
    ASSERT_EQ(ve_AttachDrawingView(v2, view, 0), 0);
    v = v2;
    DoubleClickCell(t2, 5);
    EXPECT_EQ(EditedCell(t2), 5);
    Type("Z");
    ve_ExitLayers(v2);
    EXPECT_EQ(Chars(t2->cellTexts[5]), "Z");
    EXPECT_EQ(Chars(t2->cellTexts[4]), "Hi");
    sel_list_update(v2, 0);
    ve_DetachDrawingView(v2, 0);
    v = mine;
    view->device->handler_data = mine;
    ASSERT_EQ(ve_AttachDrawingView(mine, view, 0), 0);
    glx_EventSetDoubleClickInterval(interval);
}

TEST_F(TableEditTest, TypingTabbingAndUndo) {
    SceneChart* c = Table(2, 3);
    TableChart* t = tbl_Of(c);
    Datasheet* d = ds_DatasheetNew(DS_KIND_TABLE, nullptr);
    c->content = d;
    ASSERT_EQ(tbl_EditCell(c, v, 0, 0), 0);
    EXPECT_EQ(EditedCell(t), 0);
    Type("Hi");
    Key(GLX_KEY_TAB);
    EXPECT_EQ(EditedCell(t), 1);
    Type("Yo");
    ShiftKey(GLX_KEY_DOWN);
    EXPECT_EQ(EditedCell(t), 4);
    Type("Z");
    ShiftKey(GLX_KEY_DOWN);                  // from the last row to the first
    EXPECT_EQ(EditedCell(t), 1);
    ShiftKey(GLX_KEY_LEFT);
    ShiftKey(GLX_KEY_LEFT);                  // from the first column to the last
    EXPECT_EQ(EditedCell(t), 2);
    ASSERT_EQ(tbl_EditCell(c, v, 1, 2), 0);
    Key(GLX_KEY_TAB);                        // from the last cell to the first
    EXPECT_EQ(EditedCell(t), 0);
    ShiftKey(GLX_KEY_TAB);                   // and back
    EXPECT_EQ(EditedCell(t), 5);
    Key(GLX_KEY_LEFT);                       // an arrow without Shift stays in the text
    EXPECT_EQ(EditedCell(t), 5);
    ve_ExitLayers(v);
    EXPECT_EQ(ve_EditedTextObject(v), nullptr);
    EXPECT_EQ(Chars(t->cellTexts[0]), "Hi");
    EXPECT_EQ(Chars(t->cellTexts[1]), "Yo");
    EXPECT_EQ(Chars(t->cellTexts[4]), "Z");
    // Each edited cell reached the data sheet as its editing ended.
    EXPECT_STREQ(ds_CellText(d, 1, 1), "Hi");
    EXPECT_STREQ(ds_CellText(d, 1, 2), "Yo");
    EXPECT_STREQ(ds_CellText(d, 2, 2), "Z");
    // Undo takes back every character; redo brings them again.
    int undone = 0;
    while (Chars(t->cellTexts[0]) + Chars(t->cellTexts[1]) + Chars(t->cellTexts[4]) != "" && undone < 50) {
        ASSERT_EQ(undo_undo(p->journal), 0);
        undone++;
    }
    EXPECT_EQ(Chars(t->cellTexts[0]), "");
    EXPECT_EQ(Chars(t->cellTexts[4]), "");
    for (int i = 0; i < undone; i++) ASSERT_EQ(undo_redo(p->journal), 0);
    EXPECT_EQ(Chars(t->cellTexts[0]), "Hi");
    EXPECT_EQ(Chars(t->cellTexts[1]), "Yo");
    EXPECT_EQ(Chars(t->cellTexts[4]), "Z");
    // What was typed survives a save and a reopen.
    Presentation* q = Read(Bytes(p));
    ASSERT_NE(q, nullptr);
    extra.push_back(q);
    EXPECT_EQ(Chars(tbl_Of(FirstTable(q))->cellTexts[4]), "Z");
}

// The table marks its cells and titles as its own texts (placeholder word
// 2), which the file keeps; a file whose cells carry no mark (as this
// program wrote them before) reads back with them marked.  Tab in a title
// being edited leaves the editing in the title.
TEST_F(TableEditTest, CellsAndTitlesCarryTheTablesMarkThroughAFile) {
    SceneChart* c = Table(2, 2);
    TableChart* t = tbl_Of(c);
    ASSERT_EQ(tbl_SetTitles(c, TBL_TITLE, nullptr), 0);
    ASSERT_NE(t->titleObjects[0], nullptr);
    auto word = [](DrawObject* o) { return static_cast<DocKindData*>(o->kind_data)->placeholder_word; };
    for (int i = 0; i < 4; i++) EXPECT_EQ(word(t->cellObjects[i]), 2) << "cell " << i;
    EXPECT_EQ(word(t->titleObjects[0]), 2);
    Presentation* q = Read(Bytes(p));
    ASSERT_NE(q, nullptr);
    extra.push_back(q);
    TableChart* u = tbl_Of(FirstTable(q));
    ASSERT_NE(u, nullptr);
    for (int i = 0; i < 4; i++) EXPECT_EQ(word(u->cellObjects[i]), 2) << "cell " << i;
    // Unmarked in the file: marked when read.
    for (int i = 0; i < 4; i++) static_cast<DocKindData*>(t->cellObjects[i]->kind_data)->placeholder_word = 0;
    static_cast<DocKindData*>(t->titleObjects[0]->kind_data)->placeholder_word = 0;
    Presentation* r = Read(Bytes(p));
    ASSERT_NE(r, nullptr);
    extra.push_back(r);
    TableChart* w = tbl_Of(FirstTable(r));
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 4; i++) EXPECT_EQ(word(w->cellObjects[i]), 2) << "cell " << i;
    EXPECT_EQ(word(w->titleObjects[0]), 2);
    for (int i = 0; i < 4; i++) static_cast<DocKindData*>(t->cellObjects[i]->kind_data)->placeholder_word = 2;
    // A title edited takes Tab as a character.
    ve_ExitLayers(v);
    sel_list_update(v, 1);
    ve_SelectObject(v, t->titleObjects[0], 1, 1);
    ASSERT_EQ(ve_EditSelection(v), 0);
    ASSERT_EQ(ve_EditedTextObject(v), t->titleObjects[0]);
    Key(GLX_KEY_TAB);
    EXPECT_EQ(ve_EditedTextObject(v), t->titleObjects[0]);
    Type("x");
    TextRecord* title = static_cast<DocKindData*>(t->titleObjects[0]->kind_data)->text;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(Chars(title), "x");
}

// Lines typed into a cell (Return between them) make its row grow as they
// are typed; the table is laid out when the editing ends, so that the cell
// shows every line and the rows below move down.  The grown row stays
// through undo and redo of the typing and through a save and a reopen.
TEST_F(TableEditTest, TypedLinesGrowTheRow) {
    const int interval = glx_EventDoubleClickInterval();
    glx_EventSetDoubleClickInterval(5000);
    SceneChart* c = Table(6, 2);
    TableChart* t = tbl_Of(c);
    const float row0 = t->rowHeights[2], height0 = t->height;
    DoubleClickCell(t, 4);   // row 2, column 0
    ASSERT_EQ(EditedCell(t), 4);
    for (int i = 0; i < 7; i++) {
        if (i) Key(GLX_KEY_RETURN);
        Type("line");
    }
    // Measured while typed: the row already holds the seven lines.
    EXPECT_GT(t->rowHeights[2], row0 + 1);
    EXPECT_TRUE(t->flags & TBL_RELAYOUT_PENDING);
    {
        // The cell's frame grows with its text, so every typed line shows.
        std::vector<float> f = Frame(t->cellObjects[4]);
        TextView* edited = ob_doc_View(t->cellObjects[4]);
        ASSERT_NE(edited, nullptr);
        EXPECT_GE(f[3] - f[1], edited->frame_h - 0.01f) << "every typed line shows while the cell is edited";
    }
    ve_ExitLayers(v);
    glx_EventSetDoubleClickInterval(interval);
    EXPECT_FALSE(t->flags & TBL_RELAYOUT_PENDING);
    EXPECT_EQ(Chars(t->cellTexts[4]), "line\nline\nline\nline\nline\nline\nline");
    auto fits = [](TableChart* tt) {
        DrawObject* cell = tt->cellObjects[4];
        ob_doc_Refresh(cell);
        TextView* view = ob_doc_View(cell);
        std::vector<float> f = Frame(cell), below = Frame(tt->cellObjects[6]);
        EXPECT_NE(view, nullptr);
        if (!view) return;
        // The text's height is within the cell's frame, and the next row
        // starts below it.
        EXPECT_LE(view->frame_h, f[3] - f[1] + 0.01f);
        EXPECT_FALSE(view->flags & TV_OVERFLOW);
        EXPECT_GE(below[1], f[1] + view->frame_h - 0.01f);
    };
    const float grown = t->rowHeights[2];
    EXPECT_GT(grown, row0 + 1);
    EXPECT_NEAR(t->height - height0, grown - row0, 0.01f);
    {
        SCOPED_TRACE("after the editing");
        fits(t);
    }
    int undone = 0;
    while (Chars(t->cellTexts[4]) != "" && undone < 60) {
        ASSERT_EQ(undo_undo(p->journal), 0);
        undone++;
    }
    EXPECT_EQ(Chars(t->cellTexts[4]), "");
    for (int i = 0; i < undone; i++) ASSERT_EQ(undo_redo(p->journal), 0);
    EXPECT_EQ(Chars(t->cellTexts[4]), "line\nline\nline\nline\nline\nline\nline");
    EXPECT_FLOAT_EQ(t->rowHeights[2], grown);
    {
        SCOPED_TRACE("after undo and redo");
        fits(t);
    }
    Presentation* q = Read(Bytes(p));
    ASSERT_NE(q, nullptr);
    extra.push_back(q);
    TableChart* t2 = tbl_Of(FirstTable(q));
    ASSERT_NE(t2, nullptr);
    EXPECT_NEAR(t2->rowHeights[2], grown, 0.01f);
    EXPECT_EQ(Chars(t2->cellTexts[4]), "line\nline\nline\nline\nline\nline\nline");
    {
        SCOPED_TRACE("reopened");
        fits(t2);
    }
}

// Lines typed into the table's title make its area tall enough for them
// when the editing ends; the cells move down.
TEST_F(TableEditTest, TypedLinesGrowTheTitle) {
    const int interval = glx_EventDoubleClickInterval();
    glx_EventSetDoubleClickInterval(5000);
    SceneChart* c = Table(3, 2);
    TableChart* t = tbl_Of(c);
    ASSERT_EQ(tbl_SetTitles(c, TBL_TITLE, p->journal), 0);
    DrawObject* title = t->titleObjects[0];
    ASSERT_NE(title, nullptr);
    const float before = t->titleHeights[0];
    std::vector<float> f = Frame(title);
    // Shown, the title is one line tall.
    EXPECT_GT(before, 5);
    DoubleClick((f[0] + f[2]) / 2, (f[1] + f[3]) / 2);
    ASSERT_EQ(ve_EditedTextObject(v), title);
    for (int i = 0; i < 5; i++) {
        if (i) Key(GLX_KEY_RETURN);
        Type("Head");
    }
    ve_ExitLayers(v);
    glx_EventSetDoubleClickInterval(interval);
    ob_doc_Refresh(title);
    TextView* view = ob_doc_View(title);
    ASSERT_NE(view, nullptr);
    f = Frame(title);
    EXPECT_GT(t->titleHeights[0], before + 1);
    EXPECT_LE(view->frame_h, f[3] - f[1] + 0.01f) << "the title's lines fit in its area";
    EXPECT_GE(Frame(t->cellObjects[0])[1], f[1] + view->frame_h - 0.01f) << "the cells start below the title";
}

// While a cell is edited its reshapes wait; the relayout comes when the
// editing ends, and a column narrowed meanwhile gets its width back.
TEST_F(TableEditTest, EditingDefersTheRelayout) {
    SceneChart* c = Table(2, 2);
    TableChart* t = tbl_Of(c);
    ASSERT_EQ(tbl_EditCell(c, v, 0, 1), 0);
    const float w = t->colWidths[1];
    EXPECT_FLOAT_EQ(t->editColWidth, w);
    t->colWidths[1] = w - 10;
    DrawObject* cell = t->cellObjects[1];
    cell->flags |= OB_SELECTED;
    ob_Notify(cell, NT_RESHAPE);
    EXPECT_TRUE(t->flags & TBL_RELAYOUT_PENDING);
    ve_ExitLayers(v);
    EXPECT_FALSE(t->flags & TBL_RELAYOUT_PENDING);
    EXPECT_FLOAT_EQ(t->colWidths[1], w);
}

}  // namespace
