// ve_select.cpp - the selection of a drawing's current edit layer and its
// handles, finding objects and handles under the pointer, and edits of the
// drawing's object list.
//
// Invariants: an object is in the current layer's selection list at most
// once and has OB_SELECTED while it is; the layer's handle region covers
// the visible bounds of the selected objects after every rebuild.  Handles
// are drawn in exclusive-or, so drawing them twice removes them.
#include "editor/ve_select.h"

#include <cmath>

#include "core/ll2.h"
#include "core/rlist.h"
#include "drawing/dev_device.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"

// Keeps an object's selected flag, the current edit layer's selection list and its handle region
// in step. The toggle, list and rectangle operations work through ve_SelectObject and
// ve_DeselectObject one object at a time; ve_SelectList and ve_SelectInRect then rebuild the
// region. Hit tests walk their lists from the tail, because the object list runs back to front.
// Restacking is a removal followed by an insertion, with the selection put back afterwards.
#define SEL_MSG(text) vr_Printf("qve vr: in %s at %d, %s\n", "ve_sel_list", __LINE__, (text))

namespace {

// Compares addresses and never looks into the object. A null list gives null, so callers can pass
// the result of ve_Selection unchecked.
Ll2Node* find_node(Ll2List* list, const void* data) {
    for (Ll2Node* n = list ? list->head : nullptr; n; n = n->next)
        if (n->data == data) return n;
    return nullptr;
}

// An object without visible bounds adds nothing and still counts as success. The region is created
// with the first box, so a null region means that no box has been added since it was last dropped.
int add_bounds(EditLayer* layer, DrawObject* o) {
    float box[4];
    if (ob_VisibleBounds(o, box) != 0) return 0;
    if (!layer->handles && !(layer->handles = rlist_create())) return -1;
    return rlist_add(layer->handles, box[0], box[1], box[2], box[3]);
}

// The exclusive-or state of handle drawing: line width 0, black.
void handle_state() {
    GState g{};
    g.line_width = 0;
    g.raster_op = 12;
    dev_SetGState(GS_LINE_WIDTH | GS_COLOR | GS_RASTER_OP, &g);
}

// The save and restore keep the exclusive-or state from reaching whatever is drawn next. View
// drawing must already be open; the callers see to that.
void draw_handles_now(EditState* st, DrawObject* o) {
    dev_GSave();
    handle_state();
    ob_DrawHandles(o, st->view.matrix);
    dev_GRestore();
}

// A null rectangle accepts every object, while an object without bounds fails any real one.
// Touching edges count: a box from 0 to 10 meets a rectangle from 10 to 20, since 10 <= 10.
bool meets(DrawObject* o, const float* rect) {
    float box[4];
    if (!rect) return true;
    if (ob_VisibleBounds(o, box) != 0) return false;
    return box[0] <= rect[2] && rect[0] <= box[2] && box[1] <= rect[3] && rect[1] <= box[3];
}

}  // namespace

// Hands out the layer's own list, not a copy, so selecting or deselecting during a walk over it
// changes the list being walked.
Ll2List* ve_Selection(Vrect* v) {
    EditLayer* layer = ve_CurrentLayer(v);
    return layer ? layer->selection : nullptr;
}

int ve_SelectionCount(Vrect* v) {
    Ll2List* s = ve_Selection(v);
    return s ? s->count : 0;
}

int ve_IsSelected(Vrect* v, const DrawObject* o) { return find_node(ve_Selection(v), o) ? 1 : 0; }

DrawObject* ve_SelectionFirst(Vrect* v) {
    Ll2List* s = ve_Selection(v);
    return s && s->head ? static_cast<DrawObject*>(s->head->data) : nullptr;
}

// Returns 1 when the object is selected or already was, 0 when it is refused and -1 when the list
// can't grow. The force argument skips the lock test but not the test for a selected parent.
int ve_SelectObject(Vrect* v, DrawObject* o, int force, int draw) {
    EditLayer* layer = ve_CurrentLayer(v);
    if (!layer || !o) return 0;
    if (!force && ob_IsLocked(o, LK_SELECTION)) return 0;
    // A member of a selected group is selected with its group only.
    if (o->parent && ve_IsSelected(v, o->parent)) return 0;
    // Leaving here keeps the object in the list once, and also keeps its handles: drawing them a
    // second time would erase them.
    if (find_node(layer->selection, o)) return 1;
    ob_Select(o, 1);
    if (!ll2_append(layer->selection, o)) {
        SEL_MSG("Couldn't append to ll2");
        // The flag was set before the append, so it has to be taken back or the object would claim
        // a selection that no list holds.
        ob_Deselect(o);
        return -1;
    }
    add_bounds(layer, o);
    if (draw) ve_DrawObjectHandles(v, o);
    return 1;
}

int ve_DeselectObject(Vrect* v, DrawObject* o, int draw) {
    EditLayer* layer = ve_CurrentLayer(v);
    if (!layer || !o) return 0;
    Ll2Node* n = find_node(layer->selection, o);
    // Drawing erases only what is already on screen. For an object outside the selection it would
    // paint handles instead, hence the test of n.
    if (draw && n) ve_DrawObjectHandles(v, o);
    // Runs even when the object is not in the list, which clears a flag left without an entry. The
    // handle region is not reduced here; ve_SelectionHandlesRebuild does that.
    ob_Deselect(o);
    if (n) ll2_remove(layer->selection, n, nullptr, nullptr);
    return 1;
}

// Selects without force, so toggling an unselected object that is locked against selection returns
// 0 and changes nothing.
int ve_ToggleObject(Vrect* v, DrawObject* o) {
    if (!o) return -1;
    if (ve_IsSelected(v, o)) return ve_DeselectObject(v, o, 1);
    return ve_SelectObject(v, o, 0, 1);
}

// Puts one drawing bracket around the whole toggle; the handle drawing inside opens its own nested
// one. If the outer bracket can't be opened, the toggle still takes place.
int ve_ToggleObjectDrawn(Vrect* v, DrawObject* o) {
    if (ve_BeginViewDrawing(v) != 0) return ve_ToggleObject(v, o);
    int rc = ve_ToggleObject(v, o);
    ve_EndViewDrawing(v);
    return rc;
}

// Draws nothing and doesn't rebuild, but ve_SelectObject still adds each new object's box to the
// region. Members of groups are passed over, and refusals are not reported.
int ve_SelectListQuiet(Vrect* v, Ll2List* list, int force) {
    for (Ll2Node* n = list ? list->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o->parent) ve_SelectObject(v, o, force, 0);
    }
    return 0;
}

int ve_SelectList(Vrect* v, Ll2List* list, int force, int draw) {
    if (!ve_CurrentLayer(v)) return 0;
    // View drawing is opened only when handles are wanted, and the flag remembers whether there is
    // a bracket to close.
    bool bracket = draw && ve_BeginViewDrawing(v) == 0;
    for (Ll2Node* n = list ? list->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o->parent) ve_SelectObject(v, o, force, draw);
    }
    if (bracket) ve_EndViewDrawing(v);
    // Starting the region afresh also takes in the current bounds of objects that were selected
    // before this call.
    return ve_SelectionHandlesRebuild(v);
}

// Mode 0 selects, 1 deselects and any other value toggles. The walk follows the drawing's object
// list, so taking nodes out of the selection on the way doesn't disturb it.
int ve_SelectInRect(Vrect* v, const float rect[4], int mode) {
    if (!ve_CurrentLayer(v) || !v->objects) return 0;
    bool any = false;
    for (Ll2Node* n = v->objects->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (o->parent || !ob_InsideRect(o, rect)) continue;
        any = true;
        if (mode == 0) ve_SelectObject(v, o, 0, 1);
        else if (mode == 1) ve_DeselectObject(v, o, 1);
        else ve_ToggleObject(v, o);
    }
    // Needed after deselecting as well, which leaves the old boxes in the region.
    if (any) ve_SelectionHandlesRebuild(v);
    return 0;
}

// Empties the selection and keeps a copy of it as the layer's previous one. With A and B selected,
// previous becomes A, B and the selection becomes empty. An already empty selection returns early,
// so the older copy survives.
int sel_list_update(Vrect* v, int draw) {
    EditLayer* layer = ve_CurrentLayer(v);
    if (!layer || !layer->selection || layer->selection->count == 0) return 0;
    Ll2List* copy = ll2_copy(layer->selection, nullptr, nullptr, nullptr);
    Ll2List* work = ll2_copy(layer->selection, nullptr, nullptr, nullptr);
    Ll2List* keep = ll2_create();
    // All three lists must exist before anything changes; on failure the selection and the
    // previous copy stay as they were.
    if (!copy || !work || !keep) {
        SEL_MSG("Couldn't copy ll2");
        if (copy) ll2_destroy(copy, nullptr, nullptr);
        if (work) ll2_destroy(work, nullptr, nullptr);
        if (keep) ll2_destroy(keep, nullptr, nullptr);
        return -1;
    }
    if (layer->previous) ll2_destroy(layer->previous, nullptr, nullptr);
    layer->previous = copy;
    // Erases the handles by drawing them again. This has to come before the clear, because the
    // drawing walks the selection list.
    if (draw) ve_DrawSelectionHandles(v, nullptr);
    ll2_clear(layer->selection, nullptr, nullptr);
    // The kinds of this system always accept deselection; one that refused
    // would go on the keep list and be selected again.
    for (Ll2Node* n = work->head; n; n = n->next) ob_Deselect(static_cast<DrawObject*>(n->data));
    rlist_destroy(layer->handles);
    layer->handles = nullptr;
    if (keep->count) ve_SelectList(v, keep, 1, draw);
    ll2_destroy(work, nullptr, nullptr);
    ll2_destroy(keep, nullptr, nullptr);
    return 0;
}

// Goes through all the layers, not just the current one. The object itself is not called and no
// handles are redrawn; only the list nodes pointing to it go.
void ve_ObjectGone(Vrect* v, DrawObject* o) {
    EditState* st = ve_State(v);
    for (Ll2Node* n = st && st->layers ? st->layers->head : nullptr; n; n = n->next) {
        auto* layer = static_cast<EditLayer*>(n->data);
        for (Ll2List* l : {layer->selection, layer->previous})
            if (Ll2Node* at = find_node(l, o)) ll2_remove(l, at, nullptr, nullptr);
    }
}

// Drops the old region and adds the bounds of each selected object. With nothing selected the
// region stays null. A failed add returns -1 with the region covering just the objects before it.
int ve_SelectionHandlesRebuild(Vrect* v) {
    EditLayer* layer = ve_CurrentLayer(v);
    if (!layer) return 0;
    rlist_destroy(layer->handles);
    layer->handles = nullptr;
    for (Ll2Node* n = layer->selection ? layer->selection->head : nullptr; n; n = n->next)
        if (add_bounds(layer, static_cast<DrawObject*>(n->data)) != 0) return -1;
    return 0;
}

// Flips the handles on screen: one call shows them, the next removes them. Both calls need the
// same view matrix and bounds, or the second leaves marks behind.
int ve_DrawObjectHandles(Vrect* v, DrawObject* o) {
    EditState* st = ve_State(v);
    if (!st || !o || !st->view.device) return -1;
    if (ve_BeginViewDrawing(v) != 0) return -1;
    draw_handles_now(st, o);
    ve_EndViewDrawing(v);
    return 0;
}

int ve_DrawSelectionHandles(Vrect* v, const float* rect) {
    EditState* st = ve_State(v);
    if (!st || !st->view.device || !ve_Selection(v)) return 0;
    float visible[4];
    // Without a rectangle the visible part of the page limits the work. If that can't be found,
    // rect stays null and meets lets every object through.
    if (!rect && ve_VisibleRect(v, visible) == 0) rect = visible;
    if (ve_BeginViewDrawing(v) != 0) return -1;
    for (Ll2Node* n = ve_Selection(v)->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (meets(o, rect)) draw_handles_now(st, o);
    }
    ve_EndViewDrawing(v);
    return 0;
}

// Opens no view drawing of its own, so it must be called where drawing is already set up.
int ve_DrawSelectionHandlesHere(Vrect* v) {
    EditState* st = ve_State(v);
    if (!st || !ve_Selection(v)) return 0;
    float visible[4];
    const float* rect = ve_VisibleRect(v, visible) == 0 ? visible : nullptr;
    for (Ll2Node* n = ve_Selection(v)->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (meets(o, rect)) draw_handles_now(st, o);
    }
    return 0;
}

int ve_DrawSelectionOutlines(Vrect* v) {
    EditState* st = ve_State(v);
    if (!st || !st->view.device || ve_BeginViewDrawing(v) != 0) return -1;
    // Outlines are drawn in page coordinates through the concatenated matrix, whereas
    // ob_DrawHandles is given the matrix as an argument.
    if (dev_ConcatMatrix(st->view.matrix) != 0) {
        ve_EndViewDrawing(v);
        return -1;
    }
    handle_state();
    for (Ll2Node* n = ve_Selection(v)->head; n; n = n->next) ob_DrawOutline(static_cast<DrawObject*>(n->data));
    ve_EndViewDrawing(v);
    return 0;
}

// ---- finding ---------------------------------------------------------------------------------

namespace {
// The frontmost leaf under the point: groups and charts have no area of
// their own, their members are tried front to back.
DrawObject* hit_in(DrawObject* o, const float p[2], float tol, int depth) {
    // A hidden group hides its members too, since the test comes before the descent. The depth
    // limit ends the recursion if groups nest without end.
    if (depth > 256 || (o->flags & OB_HIDDEN)) return nullptr;
    if (o->kind == OB_KIND_GROUP || o->kind == OB_KIND_CHART) {
        Ll2List* m = ob_Members(o);
        for (Ll2Node* n = m ? m->tail : nullptr; n; n = n->prev)
            if (DrawObject* h = hit_in(static_cast<DrawObject*>(n->data), p, tol, depth + 1)) return h;
        return nullptr;
    }
    ob_UpdateDisplay(o);
    return ob_HitTest(o, p[0], p[1], tol) ? o : nullptr;
}
}  // namespace

// Returns a leaf, which may be a member deep inside a group; ve_OutermostAncestor leads back to
// the top. The selection lock is tested on the top-level object only.
DrawObject* ve_ObjectAt(Vrect* v, const float p[2], float tolerance) {
    if (!v || !v->objects) return nullptr;
    float tol = std::trunc(tolerance);
    // The tolerance is cut to a whole number and is at least 4: 6.8 gives 6, and 2.5 gives 2 and
    // then 4. Written as a negation, the test also turns NaN into 4.
    if (!(tol >= 4)) tol = 4;
    for (Ll2Node* n = v->objects->tail; n; n = n->prev) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (ob_IsLocked(o, LK_SELECTION)) continue;
        if (DrawObject* h = hit_in(o, p, tol, 0)) return h;
    }
    return nullptr;
}

ObHandle* ve_HandleAt(Vrect* v, const float p[2], DrawObject** owner) {
    EditState* st = ve_State(v);
    Ll2List* sel = ve_Selection(v);
    if (owner) *owner = nullptr;
    if (!st || !sel) return nullptr;
    // Handles are 9 pixels: their reach in page points follows the view.
    float sx = std::fabs(st->view.inverse[0]) + std::fabs(st->view.inverse[2]);
    float sy = std::fabs(st->view.inverse[1]) + std::fabs(st->view.inverse[3]);
    // From the tail, so where handles overlap the object selected last wins.
    for (Ll2Node* n = sel->tail; n; n = n->prev) {
        auto* o = static_cast<DrawObject*>(n->data);
        ob_UpdateDisplay(o);
        if (ObHandle* h = ob_FindHandle(o, p[0], p[1], sx, sy)) {
            if (owner) *owner = o;
            return h;
        }
    }
    return nullptr;
}

// ---- object list ----------------------------------------------------------------------------

namespace {
// A set list_node marks an object as being in some drawing's list, and such an object is refused.
// In the list A, B, C, inserting X in front of B gives A, B, X, C; behind B it gives A, X, B, C.
int insert_at(Vrect* v, DrawObject* ref, DrawObject* o, bool in_front) {
    if (!o) return 0;
    if (o->list_node) return -1;
    if (!v->objects && !(v->objects = ll2_create())) return -1;
    Ll2Node* at = ref ? ref->list_node : nullptr;
    if (ref && !at) return -1;
    // A reference that went to another drawing (an undo record's neighbour
    // taken into a scene) is no place in this one: linking after its node
    // would put the object in the other drawing's list.
    if (at) {
        Ll2Node* n = v->objects->head;
        while (n && n != at) n = n->next;
        if (!n) return -1;
    }
    // The list runs back to front: "in front of" is after in the list.
    Ll2Node* node;
    if (in_front) node = ll2_insert(v->objects, at, o);                          // no reference: the very back
    else node = at ? ll2_insert(v->objects, at->prev, o) : ll2_append(v->objects, o);   // no reference: the very front
    if (!node) {
        SEL_MSG("Couldn't append to ll2");
        return -1;
    }
    // Removal, restacking and the neighbour lookups all go through this pointer, so it must follow
    // the node.
    o->list_node = node;
    vr_ObserveObject(o, v);
    return 0;
}
}  // namespace

int ve_InsertObjectAfter(Vrect* v, DrawObject* ref, DrawObject* o) { return insert_at(v, ref, o, true); }
int ve_InsertObjectBefore(Vrect* v, DrawObject* ref, DrawObject* o) { return insert_at(v, ref, o, false); }

// Takes the object out without destroying it. Passing notify as 0 lets restack lift an object and
// put it back without announcing a removal.
int ve_RemoveObject(Vrect* v, DrawObject* o, int notify) {
    if (!v || !o || !o->list_node || !v->objects) return -1;
    EditLayer* layer = ve_CurrentLayer(v);
    if (layer) {
        if (Ll2Node* n = find_node(layer->selection, o)) {
            ob_Deselect(o);
            ll2_remove(layer->selection, n, nullptr, nullptr);
        }
    }
    // The node is needed for the removal, so the pointer is cleared only afterwards; a null
    // list_node is what allows the object to be inserted again.
    ll2_remove(v->objects, o->list_node, nullptr, nullptr);
    o->list_node = nullptr;
    ob_RemoveObserver(o, v);
    if (notify) ob_Notify(o, NT_REMOVED);
    return 0;
}

namespace {
enum Move { FRONT, BACK, FORWARD, BACKWARD };
// Moving B forward in A, B, C finds C, removes B and inserts it after C, giving A, C, B. An object
// locked in its layer, or already at the end it is moving towards, returns 0 untouched.
int restack(Vrect* v, DrawObject* o, Move how) {
    if (!v || !o || !o->list_node) return -1;
    if (ob_IsLocked(o, LK_LAYER)) return 0;
    // Recorded now because ve_RemoveObject deselects the object.
    bool was_selected = ve_IsSelected(v, o) && !(o->parent && ve_IsSelected(v, o->parent));
    DrawObject* neighbour = nullptr;
    // The neighbour must be looked up before the removal, which clears the list_node that the
    // lookup uses.
    if (how == FORWARD && !(neighbour = ve_NextObject(o))) return 0;
    if (how == BACKWARD && !(neighbour = ve_PreviousObject(o))) return 0;
    if (ve_RemoveObject(v, o, 0) != 0) return -1;
    int rc = 0;
    switch (how) {
    // The calls look reversed but aren't: without a reference, inserting before appends at the
    // front, and inserting after goes to the very back.
    case FRONT: rc = ve_InsertObjectBefore(v, nullptr, o); break;
    case BACK: rc = ve_InsertObjectAfter(v, nullptr, o); break;
    case FORWARD: rc = ve_InsertObjectAfter(v, neighbour, o); break;
    case BACKWARD: rc = ve_InsertObjectBefore(v, neighbour, o); break;
    }
    if (rc != 0) return -1;
    ob_Notify(o, NT_RESTACK);
    // Forced, so that a selection lock can't drop an object that was selected before the move. It
    // joins the end of the selection list, so its handles are now tried first.
    if (was_selected) ve_SelectObject(v, o, 1, 0);
    return 0;
}
}  // namespace

int ve_BringToFront(Vrect* v, DrawObject* o) { return restack(v, o, FRONT); }
int ve_SendToBack(Vrect* v, DrawObject* o) { return restack(v, o, BACK); }
int ve_MoveForwardOne(Vrect* v, DrawObject* o) { return restack(v, o, FORWARD); }
int ve_MoveBackwardOne(Vrect* v, DrawObject* o) { return restack(v, o, BACKWARD); }

// Previous means further back and next means further forward. Both give null at the ends of the
// list and for an object that is in no list.
DrawObject* ve_PreviousObject(DrawObject* o) {
    return o && o->list_node && o->list_node->prev ? static_cast<DrawObject*>(o->list_node->prev->data) : nullptr;
}
DrawObject* ve_NextObject(DrawObject* o) {
    return o && o->list_node && o->list_node->next ? static_cast<DrawObject*>(o->list_node->next->data) : nullptr;
}

// Searches from back to front and returns the rearmost match. The predicate must not remove the
// object it is given, as the walk reads that node afterwards.
DrawObject* ve_FindObject(Vrect* v, int (*pred)(DrawObject*, void*), void* data) {
    for (Ll2Node* n = v && v->objects ? v->objects->head : nullptr; n; n = n->next)
        if (pred(static_cast<DrawObject*>(n->data), data)) return static_cast<DrawObject*>(n->data);
    return nullptr;
}

// Searches the list instead of reading list_node, which would also be set for an object of another
// drawing.
int ve_HasObject(Vrect* v, const DrawObject* o) { return v && o && find_node(v->objects, o) ? 1 : 0; }

DrawObject* ve_OutermostAncestor(DrawObject* o) {
    // The limit ends the climb even if the parent links form a ring.
    for (int depth = 0; o && o->parent && depth < 1000; depth++) o = o->parent;
    return o;
}
