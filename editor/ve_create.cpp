// ve_create.cpp - the rubber band and the rectangle, rounded-rectangle,
// circle, ellipse and arc tools (ve_create.h).
#include "editor/ve_create.h"

#include <cmath>

#include "drawing/dev_device.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_commands.h"
#include "editor/ve_edit.h"
#include "editor/ve_geom.h"
#include "editor/ve_select.h"
#include "editor/ve_tooldraw.h"
#include "editor/ve_xform.h"

namespace {

// F and Q are opposite corners in no set order: with F right of or above Q the path just starts at
// a different corner. If an element cannot be added the half-built path is freed, so the caller
// gets all five elements or null.
PathRecord* rect_path(const float F[2], const float Q[2]) {
    PathRecord* p = path_New(5);
    if (!p) return nullptr;
    if (path_AddElement(p, PATH_MOVETO, double(F[0]), double(F[1])) != 0 ||
        path_AddElement(p, PATH_LINETO, double(Q[0]), double(F[1])) != 0 ||
        path_AddElement(p, PATH_LINETO, double(Q[0]), double(Q[1])) != 0 ||
        path_AddElement(p, PATH_LINETO, double(F[0]), double(Q[1])) != 0 ||
        path_AddElement(p, PATH_CLOSEPATH) != 0) {
        path_Free(p);
        return nullptr;
    }
    return p;
}

}  // namespace

// Null as the object to insert before means the front. When this returns nonzero the object still
// belongs to the caller; the create functions below destroy it then.
int ve_InsertFront(Vrect* drawing, DrawObject* object) { return ve_InsertObjectBefore(drawing, nullptr, object); }

namespace {

// The band from the press; with `moved` the pointer already moved (its
// first motion was taken by the caller), else the next event must be a
// motion or nothing is drawn.
PathRecord* band(Vrect* drawing, DeviceEvent* press, float width, int32_t option, int constrain, bool moved) {
    // The loop below takes a type of 16 or more as the end of a press, so such an event cannot
    // start a band either.
    if (!press || press->type >= 16) return nullptr;
    DrawDevice* device = vt_Device(drawing);
    if (!device) return nullptr;
    float A[2];
    if (ve_DevicePointToPage(drawing, press, 1, A) != 0) return nullptr;
    DeviceEvent ev = *press;
    // With `moved`, ev stays a copy of the press, so the first rectangle is worked out at the
    // press point and grows with the next motion.
    if (!moved && (vt_NextEvent(device, &ev, 0) != 0 || ev.type != DEV_EV_DRAG)) return nullptr;
    float Q[2], F[2];
    auto corner = [&](const DeviceEvent& e) {
        ve_DevicePointToPage(drawing, &e, 1, Q);
        // The square comes before the mirroring of option 2, so a centred band stays square too. A
        // press at (100, 100) with Q at (130, 120) and option 2 gives F = (70, 80), a band 60 by
        // 40 around the press.
        if (constrain || (e.modifiers & DEV_MOD_SHIFT)) ve_ConstrainSquare(A, Q);
        F[0] = A[0], F[1] = A[1];
        if (option == 2) F[0] = 2 * A[0] - Q[0], F[1] = 2 * A[1] - Q[1];
    };
    corner(ev);
    vt_FeedbackBegin(drawing, width);
    PathRecord* shown = rect_path(F, Q);
    vt_Stroke(shown);
    for (;;) {
        if (vt_NextEvent(device, &ev, 0) != 0) break;
        // The band follows the motions; the release (or any other end of
        // the press) ends it where the last motion put it.
        if (ev.type == DEV_EV_DRAG) {
            // Strokes go in pairs, one to show a path and one to take it away, so the old path is
            // stroked again before it is freed and replaced.
            vt_Stroke(shown);
            path_Free(shown);
            corner(ev);
            shown = rect_path(F, Q);
            vt_Stroke(shown);
        }
        if (ev.type >= 16) break;
    }
    vt_Stroke(shown);
    vt_FeedbackEnd(drawing);
    // A path that could not be built during the drag is tried once more here, as F and Q still
    // hold the last corners.
    if (shown) return shown;
    return rect_path(F, Q);
}

}  // namespace

PathRecord* ve_RubberBand(Vrect* drawing, DeviceEvent* press, float width, int32_t option, int constrain) {
    return band(drawing, press, width, option, constrain, false);
}

// The caller has already taken the first motion. `rect` is written only on success.
int ve_RubberBandRect(Vrect* drawing, DeviceEvent* press, float rect[4]) {
    PathRecord* p = band(drawing, press, 0, 0, 0, true);
    if (!p) return -1;
    float b[4];
    path_BBox(p, b);
    path_Free(p);
    for (int i = 0; i < 4; i++) rect[i] = b[i];
    return 0;
}

PathRecord* ve_RectanglePath(Vrect* drawing, DeviceEvent* press, int square) {
    EditState* s = ve_State(drawing);
    // The tool's argument serves as the band option; without edit state the band runs from corner
    // to corner.
    return ve_RubberBand(drawing, press, 0, s ? s->tool_arg : 0, square);
}

DrawObject* ve_CreateRoundRect(Vrect* drawing, DeviceEvent* press) {
    EditState* s = ve_State(drawing);
    if (!s) return nullptr;
    PathRecord* p = ve_RubberBand(drawing, press, 0, s->tool_arg, s->tool == TOOL_ROUND_SQUARE);
    if (!p) return nullptr;
    float b[4];
    path_BBox(p, b);
    path_Free(p);
    float w = b[2] - b[0];
    // The height is a whole number (truncated toward zero); the width keeps
    // its fraction.
    int h = int(b[3] - b[1]);
    DrawObject* o = ob_rf_New(b[0], b[1], w, h, 10.0f, ve_NewObjectAttributes(drawing), drawing->obm);
    if (!o) return nullptr;
    if (ve_InsertFront(drawing, o) != 0) {
        ob_Destroy(o);
        return nullptr;
    }
    return o;
}

// Makes the object at its default size, inserts and selects it, then lets an interactive transform
// pull one point of it to the pointer while another stays fixed.
DrawObject* ve_CreateEllipse(Vrect* drawing, DeviceEvent* press) {
    EditState* s = ve_State(drawing);
    DrawDevice* device = vt_Device(drawing);
    if (!s || !device || !press) return nullptr;
    const VrectProps* props = vt_Props(drawing);
    int32_t tool = s->tool;
    float w = props->default_size[0], h = props->default_size[1];
    if (props->flags & 0x40) {
        // The default size goes through the inverse matrix without its offset, since a size has no
        // position; fabs keeps it positive under a flip. Scales of 0.5 and -0.5 turn 100 by 80
        // into 50 by 40.
        const float* m = vt_Inverse(drawing);
        float mw = std::fabs(m[0] * w + m[2] * h), mh = std::fabs(m[1] * w + m[3] * h);
        w = mw, h = mh;
    }
    float rx = w / 2, ry = h / 2;
    int32_t type = tool == TOOL_CIRCLE ? XF_SCALE_PROPORTIONAL : tool == TOOL_ELLIPSE ? XF_SCALE : XF_ROTATE_SCALE;
    bool about_centre = (props->transform_locks & 0x40) != 0;
    float P[2];
    if (ve_DevicePointToPage(drawing, press, 1, P) != 0) return nullptr;
    DeviceEvent ev{};
    // The first motion is awaited before anything is created, so a plain click leaves no object
    // behind. It is kept in ev for the transform.
    if (vt_NextEvent(device, &ev, 0) != 0 || ev.type != DEV_EV_DRAG) return nullptr;

    bool arc = tool >= TOOL_ARC_QUARTER1 && tool <= TOOL_ARC_STORED;
    DrawObject* o;
    AttrSet* attrs = ve_NewObjectAttributes(drawing);
    // The centre of an arc lies one radius left of the press, which puts its angle 0 end on the
    // press point. With P = (100, 100) and rx = 36 this arc runs from (64, 64) to (100, 100), the
    // other arcs from (100, 100) to (64, 136).
    if (tool == TOOL_ARC_QUARTER1)
        o = ob_circ_New(P[0] - rx, P[1], rx, 1, float(-M_PI / 2), 0, 0, attrs, drawing->obm);
    else if (arc)
        o = ob_circ_New(P[0] - rx, P[1], rx, 1, 0, float(M_PI / 2), 0, attrs, drawing->obm);
    else if (about_centre)
        o = ob_circ_New(P[0], P[1], rx, 0, 0, float(2 * M_PI), 1, attrs, drawing->obm);
    else
        o = ob_circ_New(P[0] + rx, P[1] + ry, rx, 0, 0, float(2 * M_PI), 1, attrs, drawing->obm);
    if (!o) return nullptr;
    if (ve_InsertFront(drawing, o) != 0) {
        ob_Destroy(o);
        return nullptr;
    }
    ve_SelectObject(drawing, o, 1, 0);
    ob_UpdateDisplay(o);

    RefSpec pivot{}, grab{};
    float grabbed[2] = {P[0], P[1]};
    if (arc) {
        PathRecord* path = ob_DevicePath(o);
        float first[2] = {P[0], P[1]}, last[2] = {P[0], P[1]};
        if (path && path->length > 0) {
            first[0] = path->elements[0].x, first[1] = path->elements[0].y;
            const PathElement& e = path->elements[path->length - 1];
            last[0] = e.x, last[1] = e.y;
        }
        // The end on the press point is the pivot and the far end is dragged: the first point for
        // this tool, the last for the other arcs.
        const float* g = tool == TOOL_ARC_QUARTER1 ? first : last;
        const float* p = tool == TOOL_ARC_QUARTER1 ? last : first;
        pivot = ve_PointSpec(p[0], p[1]);
        grab = ve_PointSpec(g[0], g[1]);
        grabbed[0] = g[0], grabbed[1] = g[1];
    } else {
        // The pivot matches the placement above: the centre if the object was made around the
        // press, else the upper left handle.
        pivot = RefSpec{REF_HANDLE, about_centre ? HN_CENTRE : HN_UPPER_LEFT, 0};
        grab = RefSpec{REF_HANDLE, HN_LOWER_RIGHT, 0};
        ob_HandlePosition(o, HN_LOWER_RIGHT, &grabbed[0], &grabbed[1]);
    }
    // The drag starts at the grabbed point.
    const float* m = vt_Matrix(drawing);
    float gx = std::trunc(grabbed[0]), gy = std::trunc(grabbed[1]);
    // The copy keeps the other fields of the press and only moves it to the grabbed point in
    // device units. With scale 2 and offset 10, a grabbed x of 64.8 is cut to 64 and becomes 138.
    DeviceEvent start = *press;
    start.x = int32_t(m[0] * gx + m[2] * gy + m[4]);
    start.y = int32_t(m[1] * gx + m[3] * gy + m[5]);
    // The drag's own record stays open: the pointer tool's creation record
    // closes the group, so the new object and its first shape are undone
    // and dropped together.
    ve_TransformInteractiveGroup(drawing, o, &pivot, &grab, type, &start, 0, &ev);
    // The selection was only for the drag; the caller expects the new object unselected.
    ve_DeselectObject(drawing, o, 0);
    return o;
}
