// ve_nudge.cpp - nudging with the arrow keys (ve_nudge.h).
//
// The objects move from the matrices saved at the start by the sum of the
// steps, so the undo record of the whole nudge restores those matrices.
#include "editor/ve_nudge.h"

#include <cstdlib>

#include "core/ll2.h"
#include "drawing/dev_device.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "editor/ve_tooldraw.h"
#include "editor/ve_undo.h"

namespace {

NudgeRecord* record_of(Vrect* drawing) {
    EditLayer* layer = ve_CurrentLayer(drawing);
    return layer && layer->kind == VE_LAYER_NUDGE ? static_cast<NudgeRecord*>(layer->record) : nullptr;
}

int nudge_event(EditLayer* layer, DeviceEvent* event, DrawDevice*) {
    Vrect* drawing = layer->drawing;
    auto* r = static_cast<NudgeRecord*>(layer->record);
    if (!r) return 0;
    if (event->type == DEV_EV_BUTTON_DOWN && (event->detail & 0xffffff) == 1) return ve_EndNudge(drawing);
    if (event->type != DEV_EV_KEY_DOWN) return 0;
    float dx = 0, dy = 0;
    switch (event->detail & 0xffff) {
    case VE_KEY_RETURN: return ve_EndNudge(drawing);
    case VE_KEY_LEFT: dx = -r->x_step; break;
    case VE_KEY_UP: dy = r->y_step; break;
    case VE_KEY_RIGHT: dx = r->x_step; break;
    case VE_KEY_DOWN: dy = -r->y_step; break;
    default: return 0;
    }
    if (r->moved) ve_DrawSelectionOutlines(drawing);   // erase the previous outlines
    r->dx += dx;
    r->dy += dy;
    Ll2List* sel = ve_Selection(drawing);
    for (Ll2Node* n = sel ? sel->head : nullptr; n; n = n->next)
        ob_MoveBy(static_cast<DrawObject*>(n->data), r->dx, r->dy, 1);
    ve_DrawSelectionOutlines(drawing);
    r->moved = 1;
    return 0;
}

int nudge_display(EditLayer* layer, int) {
    auto* r = static_cast<NudgeRecord*>(layer->record);
    if (r && r->moved) ve_DrawSelectionOutlines(layer->drawing);
    return 0;
}

int nudge_exit(Vrect* drawing) { return ve_EndNudge(drawing); }

// The layer goes without its exit (its drawing's editing ended while
// another drawing was the current one): the objects keep where the arrows
// put them, and the record goes.
void nudge_drop(EditLayer* layer) {
    auto* r = static_cast<NudgeRecord*>(layer->record);
    if (r && r->moved)
        for (Ll2Node* n = layer->selection ? layer->selection->head : nullptr; n; n = n->next)
            ob_Notify(static_cast<DrawObject*>(n->data), NT_TRANSFORM);
    std::free(r);
    layer->record = nullptr;
}

const EditLayerOps kNudgeOps = {
    .event = nudge_event, .display = nudge_display, .resume = nullptr, .exit = nudge_exit,
    .store = nullptr, .load = nullptr,
};

}  // namespace

int ve_StartNudge(Vrect* drawing, Ll2List* objects) {
    EditLayer* layer = ve_CurrentLayer(drawing);
    if (!layer) return -1;
    auto* r = static_cast<NudgeRecord*>(std::calloc(1, sizeof(NudgeRecord)));
    if (!r) {
        ve_PopLayerAndRepaint(drawing);
        return -1;
    }
    const float* inv = vt_Inverse(drawing);
    r->x_step = inv[0];
    r->y_step = inv[3];
    layer->record = r;
    layer->drop = nudge_drop;
    layer->kind = VE_LAYER_NUDGE;
    layer->ops = &kNudgeOps;
    for (Ll2Node* n = objects ? objects->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        ve_SelectObject(drawing, o, 1, 1);
        ob_SaveMatrix(o, 1);
    }
    return 0;
}

int ve_EndNudge(Vrect* drawing) {
    NudgeRecord* r = record_of(drawing);
    if (!ve_State(drawing) || !r) return -1;
    ve_DrawSelectionHandlesHere(drawing);
    if (r->moved) ve_DrawSelectionOutlines(drawing);
    Ll2List* sel = ve_Selection(drawing);
    for (Ll2Node* n = sel ? sel->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        float box[4];
        if (ob_Bounds(o, box) == 0) {
            float old[4] = {box[0] - r->dx, box[1] - r->dy, box[2] - r->dx, box[3] - r->dy};
            ve_InvalidateRect(drawing, old);
        }
        ob_Notify(o, NT_TRANSFORM);
        if (ob_Bounds(o, box) == 0) ve_InvalidateRect(drawing, box);
    }
    EditLayer* layer = ve_CurrentLayer(drawing);
    layer->record = nullptr;
    std::free(r);
    // The moves become one undo step of the objects the nudge moved.
    ve_RecordEdit(drawing, EC_MOVE, 1);
    ve_PopLayer(drawing, 1);
    ve_SelectionHandlesRebuild(drawing);
    vr_repaint_views(drawing);
    return 0;
}
