// ve_pointedit.cpp - path point editing (ve_pointedit.h).
//
// Ownership: a point-edit undo record owns its path copy; the object owns
// the path it was given.  Undo and redo swap the two.
#include "editor/ve_pointedit.h"

#include "core/ll2.h"
#include "core/undo.h"
#include "drawing/dev_device.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "editor/ve_edit.h"
#include "editor/ve_editfn.h"
#include "editor/ve_geom.h"
#include "editor/ve_nudge.h"
#include "editor/ve_select.h"
#include "editor/ve_tooldraw.h"
#include "editor/ve_undo.h"
#include "kit/glx_mem.h"

namespace {

// Undo data for one path change. The same record serves undo and redo, since each replay leaves in
// it the path it took off the object.
struct PathEditRecord {
    Vrect* drawing;             // not owned
    DrawObject* object;         // not owned (kept alive by the journal's other records)
    PathRecord* path;           // owned
};

// Exchanges the record's path with the object's. With A in the record and B on the object, the
// object ends with A and the record with a copy of B, ready for the opposite step. The copy is
// made first, so a failure returns -1 with nothing changed.
int swap_path(void* data) {
    auto* r = static_cast<PathEditRecord*>(data);
    PathRecord* current = ob_DevicePath(r->object);
    PathRecord* keep = current ? path_Copy(current) : nullptr;
    if (!keep) return -1;
    ve_DrawSelectionHandlesHere(r->drawing);
    // Repainted on both sides of the change, because the old outline and the new one may cover
    // different areas.
    ve_RepaintObject(r->drawing, r->object);
    ob_SetPath(r->object, r->path);
    // A replay can come after the point edit has ended; then the flag is clear and this refresh is
    // skipped.
    if (r->object->flags & VE_OB_POINT_HANDLES) ob_RefreshHandles(r->object);
    ve_RepaintObject(r->drawing, r->object);
    ve_DrawSelectionHandlesHere(r->drawing);
    vr_repaint_views(r->drawing);
    // The former pointer now belongs to the object, so it is overwritten here and not freed.
    r->path = keep;
    return 0;
}

int free_record(void* data) {
    auto* r = static_cast<PathEditRecord*>(data);
    if (r) path_Free(r->path);
    glx_MemFree(r);
    return 0;
}

int point_event(EditLayer* layer, DeviceEvent* e, DrawDevice*) {
    Vrect* drawing = layer->drawing;
    // The low 24 bits hold the button and the top byte the click count, so a double click,
    // 0x02000001, still counts as button 1.
    if (e->type == DEV_EV_BUTTON_DOWN && (e->detail & 0xffffff) == 1) {
        float p[2];
        if (ve_DevicePointToPage(drawing, e, 0, p) != 0) return -1;
        DrawObject* owner = nullptr;
        ObHandle* h = ve_HandleAt(drawing, p, &owner);
        // The handle's index is used directly as a path element index, so point handles must be
        // numbered as the elements are.
        if (h && owner) return ve_DragPathPoint(drawing, owner, h->index);
        return ve_EndPathEdit(drawing);
    }
    if (e->type == DEV_EV_KEY_DOWN && (e->detail & 0xffff) == VE_KEY_RETURN) return ve_EndPathEdit(drawing);
    return 0;
}

int point_exit(Vrect* drawing) { return ve_EndPathEdit(drawing); }

}  // namespace

// Must run before the path is changed, as it copies the path the object has at the time of the
// call.
int ve_RecordPathEdit(Vrect* drawing, DrawObject* object) {
    UndoJournal* j = ve_UndoJournalOf(drawing);
    PathRecord* current = ob_DevicePath(object);
    if (!j || !current) return -1;
    auto* r = static_cast<PathEditRecord*>(glx_MemTryAllocZeroed(sizeof(PathEditRecord)));
    if (!r) return -1;
    r->drawing = drawing;
    r->object = object;
    r->path = path_Copy(current);
    if (!r->path) {
        glx_MemFree(r);
        return -1;
    }
    // A negative result leaves the record with this function, which frees it; otherwise the
    // journal frees it through free_record.
    if (undo_push_closed(j, swap_path, swap_path, free_record, r, nullptr) < 0) {
        free_record(r);
        return -1;
    }
    return 0;
}

// Turns the current layer into the point layer without pushing one. The caller must have pushed it
// already, because ve_EndPathEdit pops a layer.
int ve_EditPath(Vrect* drawing, Ll2List* objects) {
    EditLayer* layer = ve_CurrentLayer(drawing);
    if (!layer) return -1;
    // The layer keeps what ve_LayerSetUp gave it and takes these two slots.
    layer->own_ops.event = point_event;
    layer->own_ops.exit = point_exit;
    layer->ops = &layer->own_ops;
    layer->kind = VE_LAYER_POINTS;
    ve_LayerSetUp(drawing);
    for (Ll2Node* n = objects ? objects->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        // The flag is set before the refresh, so that the handles are rebuilt in point mode.
        o->flags |= VE_OB_POINT_HANDLES;
        ob_RefreshHandles(o);
        ve_SelectObject(drawing, o, 1, 1);
    }
    return 0;
}

int ve_EditAsPath(Vrect* drawing, Ll2List* objects) {
    for (Ll2Node* n = objects ? objects->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        PathRecord* dp = ob_DevicePath(o);
        PathRecord* copy = dp ? path_Copy(dp) : nullptr;
        if (!copy) return -1;
        if (ob_ConvertToPath(o, copy) != 0) return -1;
    }
    return ve_EditPath(drawing, objects);
}

// Tracks the drag on a small preview and leaves the object's path alone until button 1 is
// released. If the events stop before that, the object is unchanged and the result is still 0.
int ve_DragPathPoint(Vrect* drawing, DrawObject* object, int index) {
    PathRecord* path = object ? ob_DevicePath(object) : nullptr;
    if (!path || index < 0 || uint32_t(index) >= path->length) return -1;
    if (path->elements[index].type == PATH_CLOSEPATH) return -1;
    DrawDevice* device = vt_Device(drawing);
    if (!device) return -1;
    ve_DrawSelectionHandlesHere(drawing);
    PathRecord* preview = ve_PointPreview(path, index);
    if (!preview) return -1;
    // The moved element in the preview: element 0 of an open path's
    // preview, element 1 otherwise (see ve_PointPreview).
    const PathElement orig = path->elements[index];
    bool closed = path->length >= 3 && path->elements[path->length - 1].type == PATH_CLOSEPATH;
    // In an open path index 0 gives 0 and index 3 gives 1; in a closed path index 0 also gives 1.
    int at = (index == 0 && !closed) ? 0 : 1;
    // With no element to move, the preview stays still, but end still follows the pointer and the
    // release applies it.
    if (uint32_t(at) >= preview->length) at = -1;
    vt_FeedbackBegin(drawing, 0);
    vt_Stroke(preview);
    bool completed = false;
    float end[2] = {orig.x, orig.y};
    for (;;) {
        DeviceEvent ev{};
        if (vt_NextEvent(device, &ev, 0) != 0) break;
        // Stroking the unchanged preview again removes it from the screen, so this must come
        // before its points are altered; the stroke at the loop's foot shows the new shape.
        vt_Stroke(preview);
        if (ev.type == DEV_EV_BUTTON_UP && (ev.detail & 0xffffff) == 1) {
            completed = true;
            break;
        }
        if (ev.type == DEV_EV_DRAG) {
            float Q[2];
            ve_DevicePointToPage(drawing, &ev, 1, Q);
            end[0] = Q[0], end[1] = Q[1];
            if (at >= 0) {
                PathElement& e = preview->elements[at];
                // The step is taken from the preview's last position: dragging x from 10 to 20 to
                // 25 shifts the control points by 10, then 5.
                float dx = Q[0] - e.x, dy = Q[1] - e.y;
                if (e.type == PATH_CURVETO) {
                    e.x1 += dx, e.y1 += dy;
                    e.x2 += dx, e.y2 += dy;
                }
                e.x = Q[0], e.y = Q[1];
            }
        }
        vt_Stroke(preview);
    }
    vt_FeedbackEnd(drawing);
    bool repainted = false;
    if (completed) {
        ve_RepaintObject(drawing, object);
        PathRecord* copy = path_Copy(path);
        if (copy) {
            PathElement& e = copy->elements[index];
            float dx = end[0] - e.x, dy = end[1] - e.y;
            if (e.type == PATH_CURVETO) {
                e.x1 += dx, e.y1 += dy;
                e.x2 += dx, e.y2 += dy;
            }
            e.x = end[0], e.y = end[1];
            // A closepath carries its subpath's start point.
            for (uint32_t k = uint32_t(index) + 1; k < copy->length && copy->elements[k].type != PATH_MOVETO; k++)
                if (copy->elements[k].type == PATH_CLOSEPATH && copy->elements[index].type == PATH_MOVETO) {
                    // For move, line, line, close, dragging element 0 to (5, 5) also sets element
                    // 3 to (5, 5). The scan stops at the next moveto, so other subpaths keep their
                    // points.
                    copy->elements[k].x = end[0], copy->elements[k].y = end[1];
                    break;
                }
            // Comes before ob_SetPath, or the record would hold the new path and undo would change
            // nothing.
            ve_RecordPathEdit(drawing, object);
            ob_SetPath(object, copy);
            ob_RefreshHandles(object);
            ve_RepaintObject(drawing, object);
            vr_repaint_views(drawing);
            repainted = true;
        }
    }
    // The repaint draws the handles at their new places; without one the
    // handles taken away before the drag are put back.
    if (!repainted) ve_DrawSelectionHandlesHere(drawing);
    path_Free(preview);
    return 0;
}

int ve_EndPathEdit(Vrect* drawing) {
    EditState* st = ve_State(drawing);
    if (!st) return -1;
    ve_DrawSelectionHandlesHere(drawing);
    Ll2List* sel = ve_Selection(drawing);
    // The layer owns its selection list, so the list is copied before the pop to still reach the
    // objects afterwards.
    Ll2List* keep = sel ? ll2_copy(sel, nullptr, nullptr, nullptr) : nullptr;
    ve_PopLayer(drawing, 1);
    for (Ll2Node* n = keep ? keep->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        o->flags &= ~VE_OB_POINT_HANDLES;
        ob_RefreshHandles(o);
    }
    if (keep) ll2_destroy(keep, nullptr, nullptr);
    ve_DrawSelectionHandlesHere(drawing);
    ve_SelectionHandlesRebuild(drawing);
    return 0;
}
