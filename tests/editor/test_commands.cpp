// The commands on the selection, each with its undo: stacking order,
// group and ungroup, lock, flips, rotation and shear by numbers, align,
// cut (deleting only what the copy saved), paste, clear, select all,
// attributes, and a chart object whose deletion deletes its chart.
#include "editor_fixture.h"

#include <cmath>

#include "document/pres_model.h"
#include "drawing/ob_display.h"
#include "editor/ve_tools.h"

namespace {
using namespace edtest;

class Commands : public EditorTest {
public:
    void SelectOnly(std::initializer_list<DrawObject*> list) {
        sel_list_update(v, 0);
        for (DrawObject* o : list) ve_SelectObject(v, o, 0, 0);
    }
    std::vector<unsigned char> Form() {
        Ll2List* keep = ve_Selection(v) ? ll2_copy(ve_Selection(v), nullptr, nullptr, nullptr) : nullptr;
        sel_list_update(v, 0);
        std::vector<unsigned char> f = FileForm(v);
        if (keep) {
            ve_SelectListQuiet(v, keep, 1);
            ll2_destroy(keep, nullptr, nullptr);
        }
        return f;
    }
};

TEST_F(Commands, StackingOrderKeepsRelativeOrderAndUndoes) {
    DrawObject* a = Rect(0, 0, 10, 10);
    DrawObject* b = Rect(0, 0, 10, 10);
    DrawObject* c = Rect(0, 0, 10, 10);
    DrawObject* d = Rect(0, 0, 10, 10);
    struct Case {
        int (*command)(Vrect*);
        int order[4];   // indexes of a, b, c, d after the command on {a, c}
    } cases[] = {
        {ve_BringToFrontSelection, {2, 0, 3, 1}},
        {ve_SendToBackSelection, {0, 2, 1, 3}},
        {ve_BringForwardSelection, {1, 0, 3, 2}},
        {ve_SendBackwardSelection, {0, 2, 1, 3}},
    };
    std::vector<unsigned char> start = Form();
    for (const Case& k : cases) {
        SelectOnly({a, c});
        ASSERT_EQ(k.command(v), 0);
        EXPECT_EQ(Index(a), k.order[0]);
        EXPECT_EQ(Index(b), k.order[1]);
        EXPECT_EQ(Index(c), k.order[2]);
        EXPECT_EQ(Index(d), k.order[3]);
        undo_undo(journal);
        EXPECT_FORM_EQ(Form(), start);
    }
}

TEST_F(Commands, GroupAndUngroupWithUndoAndRedo) {
    DrawObject* a = Rect(0, 0, 10, 10);
    DrawObject* b = Rect(20, 0, 30, 10);
    DrawObject* c = Rect(40, 0, 50, 10);
    std::vector<unsigned char> start = Form();
    // One object only shows the label.
    SelectOnly({a});
    EXPECT_EQ(ve_GroupSelection(v), 0);
    EXPECT_STREQ(qve_LastActionLabel(), "QVE_GROUP");
    EXPECT_EQ(journal->closed, 0);
    SelectOnly({a, c});
    ASSERT_EQ(ve_GroupSelection(v), 0);
    DrawObject* g = ve_SelectionFirst(v);
    ASSERT_EQ(g->kind, OB_KIND_GROUP);
    EXPECT_EQ(v->objects->count, 2);
    EXPECT_EQ(Index(g), 1);   // at the very front
    EXPECT_EQ(a->parent, g);
    std::vector<unsigned char> grouped = Form();
    undo_undo(journal);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_TRUE(ve_IsSelected(v, a) && ve_IsSelected(v, c));
    EXPECT_FORM_EQ(Form(), start);
    undo_redo(journal);
    EXPECT_FORM_EQ(Form(), grouped);
    // Ungroup puts the members in the group's place, selected.
    SelectOnly({g});
    ASSERT_EQ(ve_UngroupSelection(v), 0);
    EXPECT_EQ(v->objects->count, 3);
    EXPECT_EQ(ve_SelectionCount(v), 2);
    EXPECT_EQ(Index(b), 0);
    undo_undo(journal);
    EXPECT_FORM_EQ(Form(), grouped);
    undo_redo(journal);
    EXPECT_EQ(v->objects->count, 3);
    // Ungrouping a selection without groups records the step and changes
    // nothing else.
    int closed = journal->closed;
    SelectOnly({b});
    std::vector<unsigned char> flat = Form();
    EXPECT_EQ(ve_UngroupSelection(v), 0);
    EXPECT_FORM_EQ(Form(), flat);
    EXPECT_EQ(journal->closed, closed);   // nothing of the record's kind selected: no record
    // Undo everything back to the start; the dropped records free the group.
    while (journal->cursor > 0) undo_undo(journal);
    EXPECT_FORM_EQ(Form(), start);
    undo_clear(journal);
}

TEST_F(Commands, FlipsRotationAndShearByNumbers) {
    DrawObject* a = Rect(100, 100, 200, 150);
    SelectOnly({a});
    std::vector<unsigned char> start = Form();
    ASSERT_EQ(ve_FlipHorizontal(v), 0);
    float box[4];
    ob_Bounds(a, box);
    EXPECT_NEAR(box[0], 100, 1e-3);
    EXPECT_NEAR(box[2], 200, 1e-3);
    EXPECT_FLOAT_EQ(a->matrix[0], -1);
    undo_undo(journal);
    EXPECT_FORM_EQ(Form(), start);
    ASSERT_EQ(ve_RotateSelectionAbout(v, 90, 10), 0);   // about the centre
    ob_Bounds(a, box);
    EXPECT_NEAR(box[0], 125, 1e-2);
    EXPECT_NEAR(box[1], 75, 1e-2);
    undo_undo(journal);
    EXPECT_FORM_EQ(Form(), start);
    // A shear beyond 89 degrees is applied as 89; no rotation, no rotate step.
    int before = journal->cursor;
    ASSERT_EQ(ve_RotateShearSelection(v, 0, 120, 0), 0);
    EXPECT_EQ(journal->cursor, before + 1);
    EXPECT_NEAR(a->matrix[2], std::tan(89 * M_PI / 180), 1e-2);
    undo_undo(journal);
    EXPECT_FORM_EQ(Form(), start);
    // With a rotation, both join one undo step.
    ASSERT_EQ(ve_RotateShearSelection(v, 1, 10, 30), 0);
    undo_undo(journal);
    EXPECT_FORM_EQ(Form(), start);
}

TEST_F(Commands, AlignToObjectPageAndATargetNotBuilt) {
    DrawObject* a = Rect(100, 100, 200, 150);
    DrawObject* b = Rect(300, 200, 350, 260);
    SelectOnly({a, b});
    std::vector<unsigned char> start = Form();
    // Code 0 moves nothing.
    EXPECT_EQ(ve_AlignSelection(v, 0, 0), 0);
    EXPECT_FORM_EQ(Form(), start);
    // A target that is not built says it did nothing, and nothing moves.
    EXPECT_EQ(ve_AlignSelection(v, 2, 5), 1);
    EXPECT_FORM_EQ(Form(), start);
    EXPECT_EQ(journal->total, 0);
    // Left edges to the first selected object's (code 4: x0 only).
    ASSERT_EQ(ve_AlignSelection(v, 0, 4), 0);
    float box[4];
    ob_Bounds(b, box);
    EXPECT_NEAR(box[0], 100, 1e-3);
    EXPECT_NEAR(box[1], 200, 1e-3);
    undo_undo(journal);
    EXPECT_FORM_EQ(Form(), start);
    // Bottoms to the page's bottom (code 3: y1 only).
    ASSERT_EQ(ve_AlignSelection(v, 1, 3), 0);
    float page[4];
    vr_PageBounds(v, page);
    ob_Bounds(a, box);
    EXPECT_NEAR(box[3], page[3], 1e-3);
    undo_undo(journal);
    EXPECT_FORM_EQ(Form(), start);
}

int g_copy_result = 0;
int g_copies = 0;
int FakeCopy(Vrect*) {
    g_copies++;
    return g_copy_result;
}

TEST_F(Commands, CutDeletesOnlyWhatTheCopySaved) {
    DrawObject* a = Rect(0, 0, 10, 10);
    Rect(20, 0, 30, 10);
    SelectOnly({a});
    // Without a copy operation nothing is cut or recorded (the start-up
    // installs the tool modules' copy: it is taken away here).
    const EditorCommandHooks installed = *ve_CommandHooks();
    ve_SetCommandHooks(nullptr);
    EXPECT_EQ(ve_CmdCut(v), -1);
    EXPECT_EQ(v->objects->count, 2);
    EXPECT_EQ(journal->total, 0);
    EditorCommandHooks hooks{};
    hooks.copy_selection = FakeCopy;
    ve_SetCommandHooks(&hooks);
    // A copy that fails: the selection stays and no destroy step is left
    // in the journal (an undo would otherwise put back what is there).
    g_copy_result = -1;
    EXPECT_EQ(ve_CmdCut(v), -1);
    EXPECT_EQ(v->objects->count, 2);
    EXPECT_EQ(journal->total, 0);
    g_copy_result = 0;
    EXPECT_EQ(ve_CmdCut(v), 0);
    EXPECT_EQ(v->objects->count, 1);
    EXPECT_EQ(journal->closed, 1);
    undo_undo(journal);
    EXPECT_EQ(v->objects->count, 2);
    EXPECT_EQ(Index(a), 0);
    EXPECT_EQ(ve_CmdCopy(v), 0);
    EXPECT_EQ(g_copies, 3);
    ve_SetCommandHooks(&installed);
}

TEST_F(Commands, ClearSelectAllAndAttributes) {
    DrawObject* a = Rect(0, 0, 10, 10);
    DrawObject* b = Rect(20, 0, 30, 10);
    DrawObject* c = Rect(40, 0, 50, 10);
    uint32_t lock = LK_SELECTION;
    ob_SetAttrs(c, int(AT_LOCK_ON), lock, 0);
    ASSERT_EQ(ve_SelectAll(v, 1), 0);
    EXPECT_EQ(ve_SelectionCount(v), 2);   // the selection-locked one is skipped
    std::vector<unsigned char> start = Form();
    ColorValue blue{};
    clr_SetRGB(&blue, 0, 0, 255);
    AttrItem list[2]{};
    list[0].id = AT_FILL_COLOR;
    list[0].v.p = &blue;
    ASSERT_EQ(ve_SetSelectionAttributes(v, 1, list), 0);
    ColorValue got{};
    ob_GetAttr(a, int(AT_FILL_COLOR), &got, 0);
    EXPECT_TRUE(clr_Equal(&got, &blue));
    undo_undo(journal);
    EXPECT_FORM_EQ(Form(), start);
    undo_redo(journal);
    ob_GetAttr(b, int(AT_FILL_COLOR), &got, 0);
    EXPECT_TRUE(clr_Equal(&got, &blue));
    ASSERT_EQ(ve_CmdClear(v), 0);
    EXPECT_EQ(v->objects->count, 1);
    undo_undo(journal);
    undo_undo(journal);
    EXPECT_FORM_EQ(Form(), start);
    // Lock and unlock go through the kinds' operations.
    SelectOnly({a});
    EXPECT_EQ(ve_LockSelection(v), 0);
    EXPECT_TRUE(ob_IsLocked(a, LK_DELETE) || (a->flags & OB_LOCKED));
    EXPECT_EQ(ve_UnlockSelection(v), 0);
}

TEST_F(Commands, DeletingAChartObjectDeletesItsChart) {
    Presentation* p = pres_New();
    Scene* s = pres_SceneNew(p, 0);
    ASSERT_EQ(pres_InsertScene(s, p, 1, 0), 0);
    pres_SetCurrent(p);
    s->drawing = v;
    SceneChart* chart = pres_ChartNew(CHART_BULLETS, 1);
    ASSERT_EQ(AddChartToSlide(p, chart, s, nullptr, 0), 1);
    DrawObject* o = qve_NewBulletChart(chart, s);
    ASSERT_NE(o, nullptr);
    ve_InsertObjectBefore(v, nullptr, o);
    Rect(0, 0, 10, 10);
    ve_SetUndoJournal(p->journal);
    SelectOnly({o});
    ASSERT_EQ(ve_CmdClear(v), 0);
    EXPECT_FALSE(ve_HasObject(v, o));
    EXPECT_EQ(pres_SceneFirstChart(s), nullptr);
    // One undo step brings back both the object and its chart.
    undo_undo(p->journal);
    EXPECT_TRUE(ve_HasObject(v, o));
    EXPECT_EQ(pres_SceneFirstChart(s), chart);
    undo_redo(p->journal);
    EXPECT_EQ(pres_SceneFirstChart(s), nullptr);
    undo_undo(p->journal);
    // The scene owns the drawing from here on.
    ve_SetUndoJournal(journal);
    undo_clear(p->journal);
    ve_DetachDrawingView(v, 0);
    v = nullptr;
    pres_SetCurrent(nullptr);
    pres_Destroy(p);
}

// Each drawing written to a print job states its line state afresh: the
// same drawing written twice (a master's, then a scene's) sets its line
// width in each, and a drawing without objects writes nothing.
TEST_F(Commands, EachDrawingWrittenAsPostScriptStatesItsLineStateAfresh) {
    DrawObject* a = Rect(100, 100, 150, 150);
    DrawObject* b = Rect(200, 100, 250, 150);
    ob_SetAttrs(a, int(AT_LINE_WIDTH), 3.0, 0);
    ob_SetAttrs(b, int(AT_LINE_WIDTH), 3.0, 0);
    std::string out;
    PsJob job{};
    ob_PsJobInit(&job, [](void* data, const char* bytes, size_t n) {
        static_cast<std::string*>(data)->append(bytes, n);
        return n;
    }, &out);
    ob_DefaultWritePs(&job, nullptr);
    ASSERT_EQ(ve_WriteObjectsPs(&job, v), 0);
    ASSERT_EQ(ve_WriteObjectsPs(&job, v), 0);
    size_t count = 0;
    for (size_t at = out.find("3 SLW"); at != std::string::npos; at = out.find("3 SLW", at + 1)) count++;
    EXPECT_EQ(count, 2u) << out;
    Vrect* empty = vr_New(nullptr);
    const size_t before = out.size();
    EXPECT_EQ(ve_WriteObjectsPs(&job, empty), 0);
    EXPECT_EQ(out.size(), before);
    vr_Destroy(empty);
}

}  // namespace
