// ve_xform.cpp - interactive and numeric transforms of the selection
// (ve_xform.h).
//
// Every motion starts again from the matrices saved at the press (the
// object transform composes with the saved matrix), so errors never
// accumulate; the saved matrices stay in the objects for the undo record.
#include "editor/ve_xform.h"

#include <cmath>
#include <cstring>

#include "core/ll2.h"
#include "drawing/dev_device.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"
#include "editor/ve_geom.h"
#include "editor/ve_guides.h"
#include "editor/ve_select.h"
#include "editor/ve_tooldraw.h"
#include "editor/ve_text.h"
#include "editor/ve_undo.h"

namespace {

// Turns a pointer drag, or a set of given numbers, into new matrices for the selected objects.
// ve_HandleDrag, ve_ToolTransform and ve_DragPoint choose a type, a pivot and a grabbed point and
// go through ve_RunTransform to the event loop of ve_TransformInteractiveGroup, where a drag event
// becomes parameters for ve_ApplyToSelection. ve_TransformSelection makes one such step without
// events. Both ways save the matrices, apply, notify and then record the edit; the save must come
// first because applying starts from it. g_gesture holds the working numbers of the latest drag
// and is reset by the next.
XformGesture g_gesture;   // the gesture in progress (process-wide)

bool is_group(const DrawObject* o) { return o->kind == OB_KIND_GROUP || o->kind == OB_KIND_CHART; }

// The matrix is stored by columns: m[0], m[1] multiply x, m[2], m[3] multiply y, and m[4], m[5]
// are the shift. {2, 0, 0, 3, 10, 20} takes (1, 1) to (12, 23).
void map_point(const float m[6], float x, float y, float out[2]) {
    out[0] = m[0] * x + m[2] * y + m[4];
    out[1] = m[1] * x + m[3] * y + m[5];
}

// Works in double, where products of two floats are exact. A zero or non-finite determinant
// returns false with `out` untouched, and the gesture then falls back to class 1. {2, 0, 0, 4, 10,
// 20} has determinant 8 and gives {0.5, 0, 0, 0.25, -5, -5}.
bool invert(const float m[6], float out[6]) {
    double det = double(m[0]) * m[3] - double(m[1]) * m[2];
    if (det == 0 || !std::isfinite(det)) return false;
    out[0] = float(m[3] / det);
    out[1] = float(-m[1] / det);
    out[2] = float(-m[2] / det);
    out[3] = float(m[0] / det);
    out[4] = float((double(m[2]) * m[5] - double(m[3]) * m[4]) / det);
    out[5] = float((double(m[1]) * m[4] - double(m[0]) * m[5]) / det);
    return true;
}

// The next node is read after fn returns, so fn must not take its object out of the selection. fn
// is a plain function pointer: a lambda given here cannot capture, and its data goes through
// `user`.
void for_selection(Vrect* drawing, void (*fn)(DrawObject*, void*), void* user) {
    Ll2List* sel = ve_Selection(drawing);
    if (!sel) return;
    for (Ll2Node* n = sel->head; n; n = n->next) fn(static_cast<DrawObject*>(n->data), user);
}

void mark(DrawObject* o, bool on) {
    if (on) o->flags |= OB_NO_NOTIFY;
    else o->flags &= ~OB_NO_NOTIFY;
    if (is_group(o)) ob_group_SetNoNotify(o, on);
}

// The drag's wait runs the program's events: a command run meanwhile may
// change the selection, so the end of a drag makes every object of the
// drawing take notice again, not only those selected by then.
void unmark_all(Ll2List* list, int depth) {
    // A null list ends the descent, and the depth limit bounds the recursion through nested
    // groups.
    if (!list || depth > 256) return;
    for (Ll2Node* n = list->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o) continue;
        o->flags &= ~OB_NO_NOTIFY;
        unmark_all(ob_Members(o), depth + 1);
    }
}

// The first pass undoes mark() in the same way it was set, groups included; the second reaches
// objects that left the selection during the drag.
void unmark_drawing(Vrect* drawing) {
    for_selection(drawing, [](DrawObject* o, void*) { mark(o, false); }, nullptr);
    unmark_all(drawing->objects, 0);
}

void notify_done(DrawObject* o, uint32_t flags) {
    if (is_group(o)) ob_group_Broadcast(o, flags);
    else ob_Notify(o, flags);
}

// The region is invalidated before the rebuild, while layer->handles still describes the handles
// on the screen. show_handles uses the reverse order because it needs the region of the new ones.
void hide_handles(Vrect* drawing) {
    EditLayer* layer = ve_CurrentLayer(drawing);
    if (layer && layer->handles) ve_InvalidateRegion(drawing, layer->handles);
    ve_SelectionHandlesRebuild(drawing);
    ve_DrawSelectionHandlesHere(drawing);
}

void show_handles(Vrect* drawing) {
    ve_SelectionHandlesRebuild(drawing);
    EditLayer* layer = ve_CurrentLayer(drawing);
    if (layer && layer->handles) ve_InvalidateRegion(drawing, layer->handles);
    vr_repaint_views(drawing);
}

}  // namespace

const XformGesture* ve_LastGesture() { return &g_gesture; }

RefSpec ve_PointSpec(float x, float y) {
    RefSpec s{};
    s.type = REF_POINT;
    // Copies the bits of the floats into the spec's fields and converts nothing: 1.5 is kept as
    // 0x3FC00000. Reading a or b as a number gives no coordinate for a REF_POINT spec.
    std::memcpy(&s.a, &x, sizeof x);
    std::memcpy(&s.b, &y, sizeof y);
    return s;
}

RefSpec ve_PivotSpec(Vrect* drawing, int32_t type, int32_t handle) {
    RefSpec s{};
    if (ve_PivotOnHandle(type, vt_Props(drawing)->transform_locks)) {
        s.type = REF_HANDLE;
        s.a = ob_OppositeHandle(handle);
    } else {
        s.type = REF_CENTRE;
    }
    return s;
}

// Expects ob_SaveMatrix to have been called on the selected objects, since pivot and transform
// both start from the saved matrix. The first object that fails ends the walk with -1, and those
// before it keep their new matrices.
int ve_ApplyToSelection(Vrect* drawing, int32_t type, const TransformParams* params, int32_t cls,
                        const RefSpec* pivot, int snap_guides) {
    Ll2List* sel = ve_Selection(drawing);
    if (!sel) return 0;
    bool guides = snap_guides && (drawing->flags & VE_SNAP_GUIDES);
    for (Ll2Node* n = sel->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        float px = 0, py = 0;
        // The pivot is found anew for each object, so a handle or centre spec can give each its
        // own pivot, while a REF_POINT spec names one common point.
        ob_RefPointSaved(o, pivot, &px, &py);
        // Groups and charts are transformed in drawing space, whatever class the caller asked for.
        int c = is_group(o) ? 1 : cls;
        if (ob_ApplyTransform(o, type, params, c, px, py) != 0) return -1;
        if (guides) {
            float box[4], dx, dy;
            if (ob_Bounds(o, box) == 0 && ve_SnapRectToGuides(drawing, box, &dx, &dy)) {
                // The correction adds to the move this motion made (a move
                // starts from the saved matrix, so it is made again).
                TransformParams t = *params;
                // With a move of 10 and a correction of 2 the object is moved by 12 from its saved
                // place. Each object is snapped by its own box, so corrections can differ within
                // the selection.
                t.dx = params->dx + dx;
                t.dy = params->dy + dy;
                ob_ApplyTransform(o, type, &t, c, px, py);
            }
        }
    }
    return 0;
}

int ve_TransformInteractive(Vrect* drawing, DrawObject* grabbed, const RefSpec* pivot, const RefSpec* grab,
                            int32_t type, DeviceEvent* press) {
    return ve_TransformInteractiveGroup(drawing, grabbed, pivot, grab, type, press, 1, nullptr);
}

// Returns 0 when nothing is selected, -1 when there is no device or no first event, and 0 after a
// gesture. `grabbed` should be in the selection: only selected objects get their matrix saved
// here, and the set-up reads the saved matrix of `grabbed`.
int ve_TransformInteractiveGroup(Vrect* drawing, DrawObject* grabbed, const RefSpec* pivot_in, const RefSpec* grab,
                                 int32_t type, DeviceEvent* press, int close_group, const DeviceEvent* first) {
    if (!drawing || !grabbed || ve_SelectionCount(drawing) == 0) return 0;
    DrawDevice* device = vt_Device(drawing);
    if (!device) return -1;
    dev_SetCurrent(device);
    const VrectProps* props = vt_Props(drawing);
    XformGesture& g = g_gesture;
    g = XformGesture{};
    g.type = type;
    g.cls = ve_XformClass(type, props->transform_class);
    for_selection(drawing, [](DrawObject* o, void*) { ob_SaveMatrix(o, 1); }, nullptr);

    float pivot_point[2];
    ob_RefPointSaved(grabbed, pivot_in, &pivot_point[0], &pivot_point[1]);
    // An explicit grab point is given in drawing space, so the gesture works there too.
    if (grab->type == REF_POINT) g.cls = 1;
    RefSpec pivot = *pivot_in;
    // Unless lock bit 0x8 is set, the pivot of the grabbed object is frozen as a point and the
    // whole selection transforms about it. With the bit set the spec stays a handle or centre and
    // is resolved for each object.
    if (pivot.type != REF_POINT && !(props->transform_locks & 0x8)) pivot = ve_PointSpec(pivot_point[0], pivot_point[1]);

    // Set-up: the pivot and the grabbed point in the working space.
    if (g.cls == 0 && !invert(grabbed->saved_matrix, g.inverse)) g.cls = 1;
    float H[2];
    ob_RefPointSaved(grabbed, grab, &H[0], &H[1]);
    if (g.cls == 0) {
        map_point(g.inverse, pivot_point[0], pivot_point[1], g.P);
        map_point(g.inverse, H[0], H[1], g.H);
    } else {
        g.P[0] = pivot_point[0], g.P[1] = pivot_point[1];
        g.H[0] = H[0], g.H[1] = H[1];
    }
    ve_DevicePointToPage(drawing, press, 0, g.S);
    // V0 and L0 are the reference that later pointer positions are measured against, so P and H
    // must be in the same space. For class 0 and a saved matrix that doubles, pivot (10, 0) and
    // grab (30, 0) become (5, 0) and (15, 0), giving V0 = (10, 0) and L0 = 10.
    g.V0[0] = g.H[0] - g.P[0];
    g.V0[1] = g.H[1] - g.P[1];
    g.L0 = std::hypot(double(g.V0[0]), double(g.V0[1]));

    for_selection(drawing, [](DrawObject* o, void*) { mark(o, true); }, nullptr);
    // Outline calls come in pairs, one before the matrices change and one after. A way out of this
    // function has to make the matching call, as the branch without an event does.
    ve_DrawSelectionOutlines(drawing);

    DeviceEvent ev{};
    if (first) ev = *first;
    else if (vt_NextEvent(device, &ev, 0) != 0) {
        // No event: no change and no undo record.
        ve_DrawSelectionOutlines(drawing);
        unmark_drawing(drawing);
        return -1;
    }
    int32_t used = type;
    // Event types of 16 and up, DEV_EV_OUTSIDE or a failed wait end the drag; other events that
    // are not drags are passed over. The finishing steps below run in each of these cases.
    while (ev.type < 16 && ev.type != DEV_EV_OUTSIDE) {
        if (ev.type == DEV_EV_DRAG) {
            ve_DrawSelectionOutlines(drawing);
            float raw[2];
            ve_DevicePointToPage(drawing, &ev, 0, raw);
            // Modifiers may change the type from one event to the next, so `used` and not `type`
            // decides from here on. Its last value also selects the notice and the undo code.
            used = ve_TransformConstrain(type, ev.modifiers, raw[0], raw[1], g.S);
            bool moving = used >= XF_MOVE_H && used <= XF_MOVE_DIAGONAL;
            float Q[2];
            // A move takes the pointer unsnapped, like S, so that Q - S is the plain travel of the
            // pointer.
            ve_DevicePointToPage(drawing, &ev, moving ? 0 : 1, Q);
            float p[2];
            if (ve_TransformFollowsHandle(used)) {
                // The grabbed point keeps its offset from the pointer; it is
                // what lands on the grid (H is in drawing space here unless
                // the class is 0, where the drawing-space grab point is used).
                p[0] = Q[0] - g.S[0] + H[0];
                p[1] = Q[1] - g.S[1] + H[1];
                if (drawing->flags & VE_SNAP_GRID) ve_GridSnapPoint(props->grid, vt_Inverse(drawing), p);
            } else {
                p[0] = Q[0], p[1] = Q[1];
            }
            float pw[2] = {p[0], p[1]};
            if (g.cls == 0) map_point(g.inverse, p[0], p[1], pw);
            float V[2] = {pw[0] - g.P[0], pw[1] - g.P[1]};
            TransformParams params;
            // A point exactly on the pivot gives no direction or length to work with. That motion
            // is skipped and the objects keep the matrices of the one before.
            if ((V[0] != 0 || V[1] != 0) &&
                ve_TransformParamsFor(used, g.V0, g.L0, V, pw, g.S, &params))
                ve_ApplyToSelection(drawing, used, &params, g.cls, &pivot, moving);
            ve_DrawSelectionOutlines(drawing);
        }
        if (vt_NextEvent(device, &ev, 0) != 0) break;
    }
    g.type = used;
    bool moved = used >= XF_MOVE_H && used <= XF_MOVE_DIAGONAL;
    // The marks come off before notify_done, so that OB_NO_NOTIFY no longer applies when the
    // finished change is announced.
    unmark_drawing(drawing);
    uint32_t flags = moved ? NT_TRANSLATE : NT_TRANSFORM;
    for_selection(drawing, [](DrawObject* o, void* f) { notify_done(o, *static_cast<uint32_t*>(f)); }, &flags);
    ve_DrawSelectionOutlines(drawing);
    ve_RecordEdit(drawing, ve_TransformUndoCode(used), close_group);
    vt_Broadcast(24, 0, nullptr, vt_WindowItem(drawing));
    return 0;
}

int ve_RunTransform(Vrect* drawing, DrawObject* grabbed, const RefSpec* pivot, const RefSpec* grab, int32_t type,
                    DeviceEvent* press) {
    hide_handles(drawing);
    ve_TransformInteractive(drawing, grabbed, pivot, grab, type, press);
    show_handles(drawing);
    return 0;
}

namespace {

void keep_frames(Vrect* drawing, int save) {
    Ll2List* sel = ve_Selection(drawing);
    if (sel) ve_KeepTextFrames(sel, save);
}

}  // namespace

int ve_HandleDrag(Vrect* drawing, DrawObject* object, ObHandle* handle, DeviceEvent* press) {
    if (!object || !handle) return -1;
    static const char* const cursors[8] = {"scale_ul", "scale_um", "scale_ur", "scale_mr",
                                           "scale_lr", "scale_lm", "scale_ll", "scale_ml"};
    DrawDevice* device = vt_Device(drawing);
    int32_t h = handle->type;
    bool pushed = false;
    // Handle types 4 to 11 index the eight cursors, so type 6 shows "scale_ur". Only a push that
    // succeeded is popped at the end.
    if (h >= 4 && h <= 11 && device) pushed = dev_PushCursor(device, cursors[h - 4]) == 0;
    const VrectProps* props = vt_Props(drawing);
    int32_t type = ve_HandleDragType(h, props->transform_locks);
    // Decided once before the gesture, so the two keep_frames calls stay paired even if the
    // gesture itself falls back to class 1.
    bool own_space = ve_XformClass(type, props->transform_class) == 0;
    if (own_space) keep_frames(drawing, 1);
    RefSpec pivot = ve_PivotSpec(drawing, type, h);
    RefSpec grab{REF_HANDLE, h, 0};
    int rc = ve_RunTransform(drawing, object, &pivot, &grab, type, press);
    if (own_space) keep_frames(drawing, 0);
    if (pushed) dev_PopCursor(device);
    return rc;
}

int ve_ToolTransform(Vrect* drawing, DrawObject* object, ObHandle* handle, DeviceEvent* press) {
    EditState* s = ve_State(drawing);
    if (!s || !object || !handle) return -1;
    int32_t type = ve_ToolTransformType(s->tool);
    // A tool without a transform type is no error: nothing is done and 0 is returned.
    if (type == 0) return 0;
    RefSpec pivot = ve_PivotSpec(drawing, type, handle->type);
    RefSpec grab{REF_HANDLE, handle->type, 0};
    return ve_RunTransform(drawing, object, &pivot, &grab, type, press);
}

int ve_DragPoint(Vrect* drawing, DrawObject* object, const float point[2], DeviceEvent* press) {
    if (!object) return -1;
    float at[2];
    if (point) at[0] = point[0], at[1] = point[1];
    else ve_DevicePointToPage(drawing, press, 0, at);
    RefSpec pivot = ve_PointSpec(at[0], at[1]);
    // The grabbed point is the object's point nearest to `at`, not `at` itself; without a given
    // point, `at` is the unsnapped press position.
    RefSpec grab{REF_INDEX, ob_NearestPoint(object, at[0], at[1]), 0};
    return ve_RunTransform(drawing, object, &pivot, &grab, XF_MOVE, press);
}

int ve_TransformSelection(Vrect* drawing, int32_t code, int32_t type, const TransformParams* params, int32_t cls,
                          const RefSpec* pivot) {
    if (!drawing || ve_SelectionCount(drawing) == 0) return 0;
    EditLayer* layer = ve_CurrentLayer(drawing);
    if (layer && layer->handles) ve_InvalidateRegion(drawing, layer->handles);
    // Saving here makes the step start from the present matrices. Without it a second call would
    // start from the older saved ones and lose the first.
    for_selection(drawing, [](DrawObject* o, void*) { ob_SaveMatrix(o, 1); }, nullptr);
    ve_DrawSelectionHandlesHere(drawing);
    ve_ApplyToSelection(drawing, type, params, cls, pivot, 0);
    for_selection(drawing, [](DrawObject* o, void*) { notify_done(o, NT_TRANSFORM); }, nullptr);
    show_handles(drawing);
    ve_RecordEdit(drawing, code, 1);
    return 0;
}

int ve_RotateSelection(Vrect* drawing, float degrees, const RefSpec* pivot) {
    TransformParams p{};
    // Unit scale leaves a pure rotation: 90 degrees gives cos 0 and sin 1, up to rounding. Class 1
    // makes it turn in drawing space.
    p.sx = p.sy = 1;
    double r = degrees / 180.0 * M_PI;
    p.cos = float(std::cos(r));
    p.sin = float(std::sin(r));
    return ve_TransformSelection(drawing, EC_ROTATE, XF_ROTATE, &p, 1, pivot);
}
