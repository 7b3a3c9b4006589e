// ve_attr.cpp - local attributes of the selection (ve_attr.h).
#include "editor/ve_attr.h"

#include "core/evt.h"
#include "core/ll2.h"
#include "core/undo.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "editor/ve_tooldraw.h"
#include "editor/ve_undo.h"

namespace {

// The bracket entries of an attribute group hold the drawing (not owned).
int rebuild(void* data) {
    auto* drawing = static_cast<Vrect*>(data);
    ve_SelectionHandlesRebuild(drawing);
    EditLayer* layer = ve_CurrentLayer(drawing);
    if (layer && layer->handles) ve_InvalidateRegion(drawing, layer->handles);
    return 0;
}

// The opening and closing entries of a group take this callback and rebuild() in opposite order,
// so in either direction one end only rebuilds the handles while the other also repaints the views
// and broadcasts.
int rebuild_and_show(void* data) {
    rebuild(data);
    auto* drawing = static_cast<Vrect*>(data);
    vr_repaint_views(drawing);
    vt_Broadcast(17, 0, nullptr, drawing);
    return 0;
}

}  // namespace

// The list ends at the item whose id is 0; an empty list still pushes both bracket entries.
int ve_RecordAttrChange(Vrect* drawing, const AttrItem* list) {
    UndoJournal* j = ve_UndoJournalOf(drawing);
    if (!drawing || !list || !j) return -1;
    if (undo_push(j, rebuild_and_show, rebuild, nullptr, drawing) < 0) return -1;
    int rc = 0;
    for (const AttrItem* a = list; a->id != 0; a++) {
        // The first failure stops the loop; records already made stay in the group.
        if (ve_RecordEdit(drawing, EC_ATTR + a->id, 0) != 0) {
            rc = -1;
            break;
        }
    }
    // The group is closed whatever happened: an open group would swallow
    // the next edit into this one's undo step.
    if (undo_push_closed(j, rebuild, rebuild_and_show, nullptr, drawing, nullptr) < 0) {
        undo_close_group(j, nullptr);
        return -1;
    }
    return rc;
}

// A selection gets the list object by object; otherwise the drawing's own set is replaced, with no
// undo record.
int ve_SetLocalAttributes(Vrect* drawing, int repaint, const AttrItem* list) {
    if (!drawing || !list) return -1;
    Ll2List* sel = ve_Selection(drawing);
    if (ve_State(drawing) && sel && sel->count > 0) {
        EditLayer* layer = ve_CurrentLayer(drawing);
        if (repaint) {
            // Covers the handles as they stand before the change; the rebuilt ones are invalidated
            // after the loop.
            if (layer && layer->handles) ve_InvalidateRegion(drawing, layer->handles);
            ve_DrawSelectionHandlesHere(drawing);
        }
        // Runs while the objects still have their old attributes.
        ve_RecordAttrChange(drawing, list);
        for (Ll2Node* n = sel->head; n; n = n->next) {
            auto* o = static_cast<DrawObject*>(n->data);
            // Locked objects stay selected but unchanged, and the result is 0 even if all are
            // locked.
            if (o->flags & OB_LOCKED) continue;
            ob_SetAttrsDeepV(o, list);
            if (repaint) ve_RepaintObject(drawing, o);
        }
        if (repaint) {
            ve_SelectionHandlesRebuild(drawing);
            layer = ve_CurrentLayer(drawing);
            if (layer && layer->handles) ve_InvalidateRegion(drawing, layer->handles);
            vr_repaint_views(drawing);
        }
        return 0;
    }
    AttrSet* copy = ob_AttrSetNewNamed(drawing->attrs, nullptr, drawing);   // one reference, the drawing's
    if (!copy) return vt_Trace("ve_ob_attr", __LINE__, "Couldn't allocate local attributes");
    // The list goes into the copy, so other holders of the old set don't see the change.
    ob_AttrSetApplyList(copy, list);
    AttrSet* old = drawing->attrs;
    drawing->attrs = copy;
    // Released last, because the copy was made from it and drawing->attrs pointed to it until the
    // swap.
    if (old) ob_AttrSetRelease(old, drawing);
    return 0;
}
