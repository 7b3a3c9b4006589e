// The pointer tool through simulated input: click, shift-click and
// rubber-band selection, moving by drag with one undo record, the Delete
// key, tool cursors that stay balanced, and the selection's handles and
// object-list edits.
#include "editor_fixture.h"

#include <cmath>

#include "drawing/dr_render.h"
#include "drawing/ob_display.h"
#include "editor/ve_editfn.h"
#include "kit/glx_mem.h"

namespace {
using namespace edtest;

class PointerTool : public EditorTest {};

TEST_F(PointerTool, ClickShiftClickAndRubberBandSelect) {
    DrawObject* a = Rect(50, 50, 150, 150);
    DrawObject* b = Rect(200, 50, 300, 150);
    DrawObject* c = Rect(400, 200, 500, 300);
    Click(100, 100);
    ASSERT_EQ(ve_SelectionCount(v), 1);
    EXPECT_EQ(ve_SelectionFirst(v), a);
    EXPECT_TRUE(a->flags & OB_SELECTED);
    // A plain click on another object selects it instead.
    Click(250, 100);
    ASSERT_EQ(ve_SelectionCount(v), 1);
    EXPECT_EQ(ve_SelectionFirst(v), b);
    EXPECT_FALSE(a->flags & OB_SELECTED);
    // Shift-click adds, and shift-click again takes away.
    ShiftDown();
    Click(100, 100, GLX_MOD_SHIFT);
    EXPECT_EQ(ve_SelectionCount(v), 2);
    Click(250, 100, GLX_MOD_SHIFT);
    EXPECT_EQ(ve_SelectionCount(v), 1);
    EXPECT_EQ(ve_SelectionFirst(v), a);
    ShiftUp();
    // A plain click on empty space clears the selection.
    Click(350, 350);
    EXPECT_EQ(ve_SelectionCount(v), 0);
    // A band over a and b (wholly inside) but only part of c selects a and b.
    Drag(20, 20, 450, 170);
    EXPECT_EQ(ve_SelectionCount(v), 2);
    EXPECT_TRUE(ve_IsSelected(v, a));
    EXPECT_TRUE(ve_IsSelected(v, b));
    EXPECT_FALSE(ve_IsSelected(v, c));
    // The selection's handle region covers what is selected.
    EditLayer* l = ve_CurrentLayer(v);
    ASSERT_NE(l->handles, nullptr);
    EXPECT_LE(l->handles->bounds.x0, 50);
    EXPECT_GE(l->handles->bounds.x1, 300);
}

// A piece with side faces (a 3-D chart's bar) paints up to 30 units past
// its outline to the right, above and below, never past its left edge: its
// visible bounds, a repaint of it and the selection's handle region cover
// all it shows.
TEST_F(PointerTool, SideFacesCountForRepaintsHandlesAndVisibleBounds) {
    DrawObject* bar = Rect(100, 100, 200, 150);
    // The faces hang on the piece's own attribute set, as the chart's
    // drawing puts them.
    ASSERT_NE(bar->attrs, v->attrs);
    RenderAttrs* own = bar->attrs->render_attrs;
    ASSERT_NE(own, nullptr);
    auto* faces = static_cast<SideFaces*>(glx_MemTryAllocZeroed(sizeof(SideFaces)));
    ASSERT_NE(faces, nullptr);
    float top[4] = {100, 150, 200, 180};
    faces->paths[0] = path_NewRect(top);
    own->faces = faces;
    own->faces_on = 1;
    if (ShapeInfo* si = ob_ShapeInfo(bar)) si->flags |= SI_REBUILD_ALL;
    ASSERT_EQ(ob_UpdateDisplay(bar), 0);
    float shown[4], visible[4];
    ASSERT_EQ(ob_DisplayBox(bar, shown), 0);
    EXPECT_LE(shown[0], 100);
    EXPECT_GT(shown[0], 71) << "side faces never widen the left edge";
    EXPECT_GE(shown[2], 229);
    ASSERT_EQ(ob_VisibleBounds(bar, visible), 0);
    for (int i = 0; i < 2; i++) EXPECT_LE(visible[i], shown[i]) << i;
    for (int i = 2; i < 4; i++) EXPECT_GE(visible[i], shown[i]) << i;
    // A repaint of the piece through the drawing's views covers the faces.
    DrawDevice* d = Dev();
    dev_SetCurrent(d);
    dev_DiscardDamage();
    ASSERT_EQ(ve_RepaintObject(v, bar), 0);
    ASSERT_NE(d->priv->damage, nullptr);
    const float* m = view->matrix;
    const FloatRect& hurt = d->priv->damage->bounds;
    float ax = m[0] * shown[0] + m[4], bx = m[0] * shown[2] + m[4];
    float ay = m[3] * shown[1] + m[5], by = m[3] * shown[3] + m[5];
    EXPECT_LE(hurt.x0, std::fmin(ax, bx));
    EXPECT_GE(hurt.x1, std::fmax(ax, bx));
    EXPECT_LE(hurt.y0, std::fmin(ay, by));
    EXPECT_GE(hurt.y1, std::fmax(ay, by));
    dev_DiscardDamage();
    dev_SetCurrent(nullptr);
    // A band around the piece selects it.
    Drag(40, 40, 260, 200);
    ASSERT_EQ(ve_SelectionCount(v), 1);
    EXPECT_TRUE(ve_IsSelected(v, bar));
    // The selection's repaint region covers the faces.
    EditLayer* l = ve_CurrentLayer(v);
    ASSERT_NE(l->handles, nullptr);
    EXPECT_LE(l->handles->bounds.x0, shown[0]);
    EXPECT_GE(l->handles->bounds.x1, shown[2]);
    EXPECT_LE(l->handles->bounds.y0, shown[1]);
    EXPECT_GE(l->handles->bounds.y1, shown[3]);
    // A change of the outline moves the faces with it.
    float r[4] = {100, 100, 300, 150};
    ASSERT_EQ(ob_SetPath(bar, path_NewRect(r)), 0);
    ASSERT_EQ(ob_VisibleBounds(bar, visible), 0);
    EXPECT_GE(visible[2], 329);
}

TEST_F(PointerTool, DragMovesTheSelectionAsOneUndoStep) {
    DrawObject* a = Rect(50, 50, 150, 150);
    DrawObject* b = Rect(200, 50, 300, 150);
    std::vector<unsigned char> before = FileForm(v);
    ve_SelectObject(v, a, 0, 0);
    ve_SelectObject(v, b, 0, 0);
    // Dragging a selected object moves the whole selection.
    Drag(100, 100, 130, 160);
    EXPECT_FLOAT_EQ(a->matrix[4], 30);
    EXPECT_FLOAT_EQ(a->matrix[5], 60);
    EXPECT_FLOAT_EQ(b->matrix[4], 30);
    EXPECT_EQ(journal->closed, 1);
    sel_list_update(v, 0);
    std::vector<unsigned char> after = FileForm(v);
    undo_undo(journal);
    EXPECT_FLOAT_EQ(a->matrix[4], 0);
    sel_list_update(v, 0);
    EXPECT_FORM_EQ(FileForm(v), before);
    undo_redo(journal);
    sel_list_update(v, 0);
    EXPECT_FORM_EQ(FileForm(v), after);
    // A drag of an unselected object selects it alone and moves it.
    Drag(230, 120, 230, 100);
    EXPECT_EQ(ve_SelectionCount(v), 1);
    EXPECT_TRUE(ve_IsSelected(v, b));
    EXPECT_FLOAT_EQ(b->matrix[5], 40);
}

TEST_F(PointerTool, DeleteKeyClearsAndUndoPutsBack) {
    DrawObject* a = Rect(50, 50, 150, 150);
    Rect(200, 50, 300, 150);
    DrawObject* c = Rect(400, 50, 500, 150);
    std::vector<unsigned char> before = FileForm(v);
    ve_SelectObject(v, a, 0, 0);
    ve_SelectObject(v, c, 0, 0);
    Key(64767);
    EXPECT_EQ(v->objects->count, 1);
    EXPECT_EQ(journal->closed, 1);
    undo_undo(journal);
    EXPECT_EQ(v->objects->count, 3);
    EXPECT_EQ(Index(a), 0);
    EXPECT_EQ(Index(c), 2);
    sel_list_update(v, 0);
    std::vector<unsigned char> now = FileForm(v);
    EXPECT_EQ(now, before) << FirstDiff(now, before);
}

TEST_F(PointerTool, ToolCursorsStayBalanced) {
    const int base = dev_CursorDepth(Dev());
    ASSERT_EQ(ve_SetTool(v, TOOL_RECTANGLE, 0), 0);
    EXPECT_EQ(dev_CursorDepth(Dev()), base + 1);
    ASSERT_EQ(ve_SetTool(v, TOOL_ROTATE, 0), 0);
    EXPECT_EQ(dev_CursorDepth(Dev()), base + 1);
    EXPECT_EQ(glx_ItemGetCursor(item), psdv_find_cursor("rotate"));
    ASSERT_EQ(ve_SetTool(v, TOOL_POINTER, 0), 0);
    EXPECT_EQ(dev_CursorDepth(Dev()), base);
    // A shift-click while a creation tool is set cancels the tool and
    // toggles the object under the pointer: one pop for the one push.
    DrawObject* a = Rect(50, 50, 150, 150);
    ve_SetTool(v, TOOL_RECTANGLE, 0);
    ShiftDown();
    Click(100, 100, GLX_MOD_SHIFT);
    ShiftUp();
    EXPECT_EQ(ve_State(v)->tool, 0);
    EXPECT_TRUE(ve_IsSelected(v, a));
    EXPECT_EQ(dev_CursorDepth(Dev()), base);
    // A band and a move each pop what they pushed.
    Drag(20, 300, 40, 380);
    EXPECT_EQ(dev_CursorDepth(Dev()), base);
    Drag(100, 100, 110, 110);
    EXPECT_EQ(dev_CursorDepth(Dev()), base);
    // A press with tool 50 does nothing.
    ve_SetTool(v, 50, 0);
    sel_list_update(v, 0);
    Click(100, 100);
    EXPECT_EQ(ve_SelectionCount(v), 0);
    ve_SetTool(v, 0, 0);
    EXPECT_EQ(dev_CursorDepth(Dev()), base);
}

TEST_F(PointerTool, ClickingAGroupMemberSelectsTheGroup) {
    DrawObject* a = Rect(50, 50, 150, 150);
    DrawObject* b = Rect(200, 50, 300, 150);
    ve_SelectObject(v, a, 0, 0);
    ve_SelectObject(v, b, 0, 0);
    ASSERT_EQ(ve_GroupSelection(v), 0);
    DrawObject* g = ve_SelectionFirst(v);
    ASSERT_EQ(g->kind, OB_KIND_GROUP);
    sel_list_update(v, 0);
    // Hit tests find the members (the group has no area of its own).
    Click(100, 100);
    ASSERT_EQ(ve_SelectionCount(v), 1);
    EXPECT_EQ(ve_SelectionFirst(v), g);
    // A member of a selected group cannot be selected on its own.
    EXPECT_EQ(ve_SelectObject(v, a, 0, 0), 0);
}

TEST_F(PointerTool, CreationToolMakesSelectsAndRecords) {
    static Vrect* seen = nullptr;
    ve_RegisterCreateTool(TOOL_RECTANGLE, [](Vrect* d, DeviceEvent* e) -> DrawObject* {
        seen = d;
        float p[2];
        ve_DevicePointToPage(d, e, 0, p);
        float r[4] = {p[0], p[1], p[0] + 40, p[1] + 30};
        DrawObject* o = ob_path_New(path_NewRect(r), d->attrs, d->obm);
        ve_InsertObjectBefore(d, nullptr, o);
        return o;
    });
    ve_SetTool(v, TOOL_RECTANGLE, 0);
    Click(100, 100);
    EXPECT_EQ(seen, v);
    ASSERT_EQ(v->objects->count, 1);
    EXPECT_TRUE(ve_IsSelected(v, static_cast<DrawObject*>(v->objects->head->data)));
    EXPECT_EQ(journal->closed, 1);
    undo_undo(journal);
    EXPECT_EQ(v->objects->count, 0);
    undo_redo(journal);
    EXPECT_EQ(v->objects->count, 1);
    undo_undo(journal);
    // The undone creation is dropped with the journal: the object is
    // destroyed then (the sanitizers see it freed once).
    undo_clear(journal);
    ve_SetTool(v, 0, 0);
    ve_RegisterCreateTool(TOOL_RECTANGLE, nullptr);
}

class Selection : public EditorTest {};

TEST_F(Selection, LocksForcingAndHandlesTwiceLeaveTheArea) {
    DrawObject* a = Rect(50, 50, 150, 150);
    uint32_t lock = LK_SELECTION;
    ob_SetAttrs(a, int(AT_LOCK_ON), lock, 0);
    EXPECT_EQ(ve_SelectObject(v, a, 0, 0), 0);
    EXPECT_EQ(ve_SelectObject(v, a, 1, 0), 1);
    sel_list_update(v, 0);
    EXPECT_EQ(ve_SelectionCount(v), 0);
    ASSERT_NE(ve_CurrentLayer(v)->previous, nullptr);
    EXPECT_EQ(ve_CurrentLayer(v)->previous->count, 1);
    // The pick skips selection-locked objects; the tolerance is at least 4.
    float p[2] = {100, 100};
    EXPECT_EQ(ve_ObjectAt(v, p, 1), nullptr);
    ob_SetAttrs(a, int(AT_LOCK_OFF), lock, 0);
    float near_edge[2] = {153, 100};
    EXPECT_EQ(ve_ObjectAt(v, near_edge, 1), a);
    // Handles drawn twice leave the drawing area as it was.
    ve_SelectObject(v, a, 0, 0);
    GlxImage* before = glx_WindowSnapshot(&dialog->window);
    ve_DrawSelectionHandles(v, nullptr);
    GlxImage* on = glx_WindowSnapshot(&dialog->window);
    ve_DrawSelectionHandles(v, nullptr);
    GlxImage* after = glx_WindowSnapshot(&dialog->window);
    EXPECT_GT(Differ(before, on), 0);
    EXPECT_EQ(Differ(before, after), 0);
    glx_ImageDestroy(before);
    glx_ImageDestroy(on);
    glx_ImageDestroy(after);
}

TEST_F(Selection, ObjectListEditsAndStackingMoves) {
    DrawObject* a = Rect(0, 0, 10, 10);
    DrawObject* b = Rect(0, 0, 10, 10);
    DrawObject* c = Rect(0, 0, 10, 10);
    EXPECT_EQ(ve_InsertObjectAfter(v, a, b), -1);   // already in a list
    EXPECT_EQ(ve_MoveForwardOne(v, c), 0);            // frontmost: nothing
    EXPECT_EQ(Index(c), 2);
    EXPECT_EQ(ve_MoveBackwardOne(v, a), 0);
    EXPECT_EQ(Index(a), 0);
    ve_BringToFront(v, a);
    EXPECT_EQ(Index(a), 2);
    ve_SendToBack(v, c);
    EXPECT_EQ(Index(c), 0);
    ve_MoveForwardOne(v, c);
    EXPECT_EQ(Index(c), 1);
    // A layer-locked object stays where it is.
    uint32_t lock = LK_LAYER;
    ob_SetAttrs(b, int(AT_LOCK_ON), lock, 0);
    int at = Index(b);
    ve_BringToFront(v, b);
    EXPECT_EQ(Index(b), at);
    EXPECT_EQ(ve_RemoveObject(v, b, 1), 0);
    EXPECT_EQ(ve_RemoveObject(v, b, 1), -1);
    EXPECT_FALSE(ve_HasObject(v, b));
    ob_Destroy(b);
    EXPECT_EQ(ve_PreviousObject(static_cast<DrawObject*>(v->objects->head->data)), nullptr);
}

TEST_F(Selection, EditTableDispatch) {
    static int calls = 0;
    EditFunction first = [](Vrect*, Ll2List*) { return 0; };
    EditFunction second = [](Vrect* d, Ll2List* l) {
        calls += l->count;
        return ve_PopLayer(d, 0);
    };
    ASSERT_EQ(ve_RegisterEditFunction(OB_KIND_PATH, first), 0);
    ASSERT_EQ(ve_RegisterEditFunction(OB_KIND_PATH, second), 0);
    EXPECT_EQ(ve_EditFunctionOf(OB_KIND_PATH), second);
    DrawObject* a = Rect(0, 0, 10, 10);
    DrawObject* b = Rect(20, 0, 30, 10);
    ve_SelectObject(v, a, 0, 0);
    ve_SelectObject(v, b, 0, 0);
    calls = 0;
    EXPECT_EQ(ve_EditSelection(v), 0);
    EXPECT_EQ(calls, 2);
    // Every object edit-locked: "QVE_EDIT3", no layer.
    uint32_t lock = LK_EDIT;
    ob_SetAttrs(a, int(AT_LOCK_ON), lock, 0);
    ob_SetAttrs(b, int(AT_LOCK_ON), lock, 0);
    EXPECT_EQ(ve_EditSelection(v), 0);
    EXPECT_STREQ(qve_LastActionLabel(), "QVE_EDIT3");
    EXPECT_EQ(ve_State(v)->layers->count, 1);
    // A kind without an edit function: "QVE_EDIT".
    sel_list_update(v, 0);
    float origin[2] = {0, 0};
    float fr[4] = {0, 0, 50, 20};
    DrawObject* t = ob_image_New(nullptr, origin, path_NewRect(fr), 1, v->attrs, v->obm);
    ve_InsertObjectBefore(v, nullptr, t);
    ve_SelectObject(v, t, 0, 0);
    EXPECT_EQ(ve_EditSelection(v), 0);
    EXPECT_STREQ(qve_LastActionLabel(), "QVE_EDIT");
    // Mixed kinds: "QVE_EDIT2".
    ob_SetAttrs(a, int(AT_LOCK_OFF), lock, 0);
    ve_SelectObject(v, a, 0, 0);
    EXPECT_EQ(ve_EditSelection(v), -1);
    EXPECT_STREQ(qve_LastActionLabel(), "QVE_EDIT2");
    EXPECT_EQ(ve_State(v)->layers->count, 1);
    ve_RegisterEditFunction(OB_KIND_PATH, nullptr);
}

}  // namespace

namespace {
// A drawing object's place in the list of its drawing; -1 when the list
// does not hold it.
int Place(Vrect* d, DrawObject* o) {
    int i = 0;
    for (Ll2Node* n = d->objects ? d->objects->head : nullptr; n; n = n->next, i++)
        if (n->data == o) return i;
    return -1;
}
int Length(Vrect* d) {
    int i = 0;
    for (Ll2Node* n = d->objects ? d->objects->head : nullptr; n; n = n->next) i++;
    return i;
}
}  // namespace

// A creation redone after the object it stood in front of went to another
// drawing (a master's object taken into a scene, a paste elsewhere) comes
// back in its own drawing, in front: the other drawing's list is not
// touched.  The object was linked into the other drawing's list while
// only its own drawing counted it.
TEST_F(Selection, ARedoneCreationStaysInItsDrawingWhenItsNeighbourWentToAnother) {
    DrawObject* a = Rect(0, 0, 10, 10);
    DrawObject* made = Rect(20, 20, 40, 40);
    sel_list_update(v, 0);
    ve_SelectObject(v, made, 1, 0);
    ASSERT_EQ(ve_RecordEdit(v, EC_CREATE, 1), 0);
    ASSERT_EQ(undo_undo(journal), 0);
    ASSERT_EQ(Place(v, made), -1);
    Vrect* other = vr_New(nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(ve_RemoveObject(v, a, 1), 0);
    ASSERT_EQ(ve_InsertObjectBefore(other, nullptr, a), 0);
    ASSERT_EQ(undo_redo(journal), 0);
    EXPECT_EQ(Place(other, made), -1);
    EXPECT_EQ(Length(other), 1);
    EXPECT_EQ(Place(v, made), Length(v) - 1);
    EXPECT_EQ(Length(v), int(v->objects->count));
    EXPECT_EQ(Length(other), int(other->objects->count));
    // Given a reference in another drawing, an insertion is refused.
    DrawObject* loose = Rect(50, 50, 60, 60);
    ASSERT_EQ(ve_RemoveObject(v, loose, 1), 0);
    EXPECT_EQ(ve_InsertObjectAfter(v, a, loose), -1);
    EXPECT_EQ(ve_InsertObjectBefore(v, a, loose), -1);
    EXPECT_EQ(Length(other), 1);
    ob_Destroy(loose);
    sel_list_update(v, 0);
    ve_RemoveObject(other, a, 1);
    ob_Destroy(a);
    vr_Destroy(other);
}

// Undo then Redo of a deletion in a drawing no view shows (a scene's,
// taken from the master view): the redo deletes the object again.  It
// went through the selection, which such a drawing does not have, and
// the object stayed.
TEST_F(PointerTool, ADeletionRedoneInADrawingNoViewShowsDeletesAgain) {
    DrawObject* a = Rect(50, 50, 150, 150);
    Rect(200, 50, 300, 150);
    ve_SelectObject(v, a, 0, 0);
    Key(64767);
    ASSERT_EQ(v->objects->count, 1);
    ASSERT_EQ(ve_DetachDrawingView(v, 0), 0);
    ASSERT_EQ(ve_CurrentLayer(v), nullptr);
    ASSERT_EQ(undo_undo(journal), 0);
    EXPECT_EQ(v->objects->count, 2);
    EXPECT_TRUE(ve_HasObject(v, a));
    ASSERT_EQ(undo_redo(journal), 0);
    EXPECT_EQ(v->objects->count, 1);
    EXPECT_FALSE(ve_HasObject(v, a));
}
