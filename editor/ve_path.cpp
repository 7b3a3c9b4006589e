// ve_path.cpp - the path drawing tools (ve_create.h): one dispatcher for
// the path tools, the click-line family (line, polyline, polygon, smooth
// curves), the regular polygon, the pen, freehand and the shape tool.
//
// Every tool draws its rubber lines with the feedback pen (exclusive-or)
// inside one graphics-state save and restore; `shown` always holds what is
// on the screen, so erasing strokes it once more and forgets it.
#include <cmath>
#include <array>
#include <vector>

#include "core/array.h"
#include "drawing/dev_device.h"
#include "drawing/dr_path.h"
#include "drawing/geo.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_commands.h"
#include "editor/ve_create.h"
#include "editor/ve_edit.h"
#include "editor/ve_geom.h"
#include "editor/ve_tooldraw.h"
#include "kit/glx_event.h"

namespace {

// The shape tool's template (process-wide; the shapes panel sets it).
// Released at exit by the owner of the process (one path).
PathRecord* g_shape_template = nullptr;

// The top byte of detail holds the click count and the low 24 bits the button. 0x02000001 is the
// second click of button 1; a third click also counts as double here.
bool is_double_click(const DeviceEvent& e) { return ((uint32_t(e.detail) >> 24) & 0xff) > 1; }
bool is_button1(const DeviceEvent& e) { return (e.detail & 0xffffff) == 1; }

// What the tool shows: strokes a path once to show it, once more to erase.
struct Shown {
    // Owned by Shown once show has taken it, and freed by erase. There is no destructor, so a tool
    // calls erase before it ends the feedback.
    PathRecord* path = nullptr;
    void erase() {
        if (path) {
            vt_Stroke(path);
            path_Free(path);
            path = nullptr;
        }
    }
    // The old path must come off first: erasing works by stroking the very same path again, which
    // is no longer possible once the pointer is replaced.
    void show(PathRecord* p) {
        erase();
        path = p;
        vt_Stroke(path);
    }
};

// With F given, a second line runs from Q to F, which shows the edge that would close a polygon.
PathRecord* segment(const float A[2], const float Q[2], const float* F) {
    PathRecord* p = path_New(3);
    if (!p) return nullptr;
    path_AddElement(p, PATH_MOVETO, double(A[0]), double(A[1]));
    path_AddElement(p, PATH_LINETO, double(Q[0]), double(Q[1]));
    if (F) path_AddElement(p, PATH_LINETO, double(F[0]), double(F[1]));
    return p;
}

}  // namespace

// The copy is made before the old template is freed, so a failed copy returns -1 and leaves the
// old one in use. Null removes the template, and ve_ShapeTool then makes plain rectangles. The
// caller keeps its own path.
int ve_SetShapeTemplate(const PathRecord* path) {
    PathRecord* copy = path ? path_Copy(path) : nullptr;
    if (path && !copy) return -1;
    path_Free(g_shape_template);
    g_shape_template = copy;
    return 0;
}

// Flag 0x1 draws one line by dragging, 0x2 closes the figure, 0x8 smooths it; 0xa is a closed
// smooth curve. A is the last fixed point, F the first one and Q the pointer. Without 0x1, a press
// at (0,0), clicks at (10,0) and (10,10) and a double click there give a path of those three
// points. The caller owns the result.
PathRecord* ve_ClickLine(Vrect* drawing, DeviceEvent* press, int flags) {
    if (!press || press->type >= 16) return nullptr;
    DrawDevice* device = vt_Device(drawing);
    if (!device) return nullptr;
    bool single = flags & 0x1, closed = flags & 0x2, smooth = flags & 0x8;
    float A[2], F[2], Q[2];
    if (ve_DevicePointToPage(drawing, press, 1, A) != 0) return nullptr;
    F[0] = A[0], F[1] = A[1];
    std::vector<std::array<float, 2>> points;
    if (smooth) points.push_back({A[0], A[1]});
    DeviceEvent ev{};
    if (vt_NextEvent(device, &ev, single ? 0 : 1) != 0) return nullptr;
    ve_DevicePointToPage(drawing, &ev, 1, Q);
    PathRecord* result = path_New(8);
    if (!result) return nullptr;
    path_AddElement(result, PATH_MOVETO, double(A[0]), double(A[1]));
    vt_FeedbackBegin(drawing, 0);
    Shown shown;
    shown.show(segment(A, Q, nullptr));
    int vertices = 0;
    // The button may be released before the pointer moves. For a single line the loop is then
    // skipped, and the line runs to the release point.
    bool released = ev.type == DEV_EV_BUTTON_UP && is_button1(ev);
    // Only a single line ends by this condition. The other figures end through the breaks: no
    // further event, a double click, or the pointer leaving the area.
    while (!(single && released)) {
        if (vt_NextEvent(device, &ev, single ? 0 : 1) != 0) break;
        ve_DevicePointToPage(drawing, &ev, 1, Q);
        if (ev.modifiers & DEV_MOD_SHIFT) ve_Constrain225(A, Q);
        // The closing edge is shown only once a second point is fixed; before that it would lie on
        // the segment itself.
        shown.show(segment(A, Q, closed && vertices > 0 ? F : nullptr));
        released = ev.type == DEV_EV_BUTTON_UP && is_button1(ev);
        bool click = ev.type == DEV_EV_BUTTON_DOWN && is_button1(ev);
        if (single || (!click && ev.type != DEV_EV_OUTSIDE)) continue;
        // The first click of the pair has already added this point, so the second press ends the
        // figure without adding it twice.
        if (click && is_double_click(ev)) break;
        // The smooth figures keep the points as well as the straight path, because ve_SmoothCurve
        // works from the list of points.
        if (smooth) points.push_back({Q[0], Q[1]});
        path_AddElement(result, PATH_LINETO, double(Q[0]), double(Q[1]));
        vertices++;
        // Tested after the point is added, so leaving the area fixes the last pointer position as
        // a vertex before the figure ends.
        if (ev.type == DEV_EV_OUTSIDE) break;
        A[0] = Q[0], A[1] = Q[1];
    }
    // During a single drag nothing is added to the path; the end point goes in here, after any
    // Shift constraint.
    if (single) path_AddElement(result, PATH_LINETO, double(Q[0]), double(Q[1]));
    shown.erase();
    if (smooth) {
        // If no curve can be made, the straight path through the same points is kept as the
        // result.
        PathRecord* curve = ve_SmoothCurve(reinterpret_cast<const float(*)[2]>(points.data()), int(points.size()),
                                           closed);
        if (curve) {
            path_Free(result);
            result = curve;
        }
    } else if (closed) {
        path_AddElement(result, PATH_CLOSEPATH);
    }
    vt_Stroke(result);   // drawn once; the repaint after the creation replaces it
    vt_FeedbackEnd(drawing);
    return result;
}

// Makes a new polygon from the press point M and the pointer for each drag event; the last one
// shown becomes the result. Returns null, or a path that the caller owns.
PathRecord* ve_RegularPolygonTool(Vrect* drawing, DeviceEvent* press, int sides) {
    DrawDevice* device = vt_Device(drawing);
    if (!device || !press) return nullptr;
    float M[2], Q[2];
    if (ve_DevicePointToPage(drawing, press, 1, M) != 0) return nullptr;
    DeviceEvent ev{};
    // A press without a drag makes no polygon. This is decided before the feedback begins, so
    // there is nothing to end here.
    if (vt_NextEvent(device, &ev, 0) != 0 || ev.type != DEV_EV_DRAG) return nullptr;
    ve_DevicePointToPage(drawing, &ev, 1, Q);
    vt_FeedbackBegin(drawing, 0);
    Shown shown;
    shown.show(ve_RegularPolygon(M, Q, sides));
    for (;;) {
        if (vt_NextEvent(device, &ev, 0) != 0 || ev.type >= 16) break;
        if (ev.type != DEV_EV_DRAG) continue;
        ve_DevicePointToPage(drawing, &ev, 1, Q);
        shown.show(ve_RegularPolygon(M, Q, sides));
    }
    // Copied because erase frees the path that is on the screen.
    PathRecord* result = shown.path ? path_Copy(shown.path) : nullptr;
    shown.erase();
    vt_FeedbackEnd(drawing);
    return result;
}

namespace {

// A feedback path of the pen, allocated once when the pen starts and
// refilled for each picture: shown strokes it (exclusive-or), erase
// strokes it once more.
struct Rubber {
    PathRecord* path = nullptr;
    bool on = false;
    // Strokes the path as it is now, so it has to run before the path is refilled; otherwise the
    // old picture would stay and a new one appear. The mark makes a second call harmless.
    void erase() {
        if (on) vt_Stroke(path);
        on = false;
    }
    // Does not take down an earlier picture, so callers erase before they refill and show.
    void show() {
        vt_Stroke(path);
        on = true;
    }
};

}  // namespace

// Each press sets an anchor, and a drag from it pulls out two handles of equal length on opposite
// sides. prev, prev_out and prev_handle carry the last anchor and its outgoing control into the
// next segment, which is a line only between corners. Returns null on failure; otherwise the
// caller owns the path, which may be empty.
PathRecord* ve_PenTool(Vrect* drawing, DeviceEvent* press) {
    DrawDevice* device = vt_Device(drawing);
    if (!device || !press) return nullptr;
    // The segment being drawn, the handle line, and the path made.
    Rubber seg, handle_line;
    seg.path = path_New(2);
    if (!seg.path) {
        vt_Trace("ve_path", __LINE__, "Couldn't allocate cpath");
        return nullptr;
    }
    handle_line.path = path_New(2);
    if (!handle_line.path) {
        vt_Trace("ve_path", __LINE__, "Couldn't allocate path");
        path_Free(seg.path);
        return nullptr;
    }
    PathRecord* result = path_New(8);
    if (!result) {
        vt_Trace("ve_path", __LINE__, "Couldn't allocate total path");
        path_Free(handle_line.path);
        path_Free(seg.path);
        return nullptr;
    }
    vt_FeedbackBegin(drawing, 0);
    bool have_prev = false, prev_handle = false;
    float prev[2] = {0, 0}, prev_out[2] = {0, 0};
    // The press that started the tool is handled as the first anchor, so the first round skips the
    // wait.
    DeviceEvent ev = *press;
    bool failed = false;
    for (bool first_press = true;; first_press = false) {
        // Wait for a button-1 press (the tool starts with one).  The path
        // ends when the wait fails, when the pointer leaves the area (onto
        // a tool window, another view, the slide show; the area's window
        // no longer the active one) and on Escape.
        if (!first_press) {
            for (;;) {
                // Waiting with the device's pointer poll, so that the
                // pointer leaving is seen while no button is held.
                if (vt_NextEvent(device, &ev, 1) != 0 || ev.type == DEV_EV_OUTSIDE) goto done;
                if (ev.type == DEV_EV_KEY_DOWN && (ev.detail & 0xffff) == GLX_KEY_ESCAPE) goto done;
                if (ev.type == DEV_EV_BUTTON_DOWN && is_button1(ev)) break;
            }
        }
        // The first click of the pair has already set the anchor. When the very first press counts
        // as a double click, the path stays empty and ve_CreatePath discards it.
        if (is_double_click(ev)) break;
        float A[2];
        ve_DevicePointToPage(drawing, &ev, 1, A);
        if ((ev.modifiers & DEV_MOD_ALT) && have_prev) {
            float dx = A[0] - prev[0], dy = A[1] - prev[1];
            // Compares squared distances in page units: offsets of 2 and 1 give 5 and count as the
            // same anchor, while 2 and 2 give 8 and do not.
            if (dx * dx + dy * dy < 8.0f) {
                // Back on the previous anchor: the next segment leaves it as
                // a corner.
                prev_handle = false;
                handle_line.erase();
                continue;
            }
        }
        // The segment from the previous anchor shows at once: a line from
        // a corner, a curve through the previous outgoing control.
        if (have_prev) {
            seg.erase();
            // Setting the length to 0 reuses the allocated path for the next picture. The erase
            // before it still needed the old elements.
            seg.path->length = 0;
            int added = path_AddElement(seg.path, PATH_MOVETO, double(prev[0]), double(prev[1]));
            // The new anchor has no handle yet, so it serves as its own second control. This is
            // the same curve that is stored below if no drag follows.
            if (added == 0)
                added = prev_handle ? path_AddElement(seg.path, PATH_CURVETO, double(prev_out[0]), double(prev_out[1]),
                                                      double(A[0]), double(A[1]), double(A[0]), double(A[1]))
                                    : path_AddElement(seg.path, PATH_LINETO, double(A[0]), double(A[1]));
            if (added != 0) {
                vt_Trace("ve_path", __LINE__, "Couldn't add path element");
                failed = true;
                goto done;
            }
            seg.show();
        }
        float h[2] = {0, 0};
        bool dragged = false;
        // If no event follows the press, this anchor is not added; the anchors set before it still
        // make up the result.
        if (vt_NextEvent(device, &ev, 0) != 0) goto done;
        while (ev.type == DEV_EV_DRAG) {
            float at[2];
            ve_DevicePointToPage(drawing, &ev, 1, at);
            // h is the pointer's offset from the anchor. With A at (10,10) and the pointer at
            // (14,12) it is (4,2): the handle line runs from (6,8) to (14,12), the incoming
            // control is (6,8) and the outgoing one (14,12).
            h[0] = at[0] - A[0], h[1] = at[1] - A[1];
            dragged = true;
            handle_line.erase();
            handle_line.path->length = 0;
            if (path_AddElement(handle_line.path, PATH_MOVETO, double(A[0] - h[0]), double(A[1] - h[1])) != 0 ||
                path_AddElement(handle_line.path, PATH_LINETO, double(A[0] + h[0]), double(A[1] + h[1])) != 0) {
                vt_Trace("ve_path", __LINE__, "Couldn't add path element");
                failed = true;
                goto done;
            }
            handle_line.show();
            if (have_prev) {
                seg.erase();
                seg.path->length = 0;
                // A corner has no outgoing control, so its own position serves as the first
                // control point.
                const float* c1 = prev_handle ? prev_out : prev;
                if (path_AddElement(seg.path, PATH_MOVETO, double(prev[0]), double(prev[1])) != 0 ||
                    path_AddElement(seg.path, PATH_CURVETO, double(c1[0]), double(c1[1]), double(A[0] - h[0]),
                                    double(A[1] - h[1]), double(A[0]), double(A[1])) != 0) {
                    vt_Trace("ve_path", __LINE__, "Couldn't add path element");
                    failed = true;
                    goto done;
                }
                seg.show();
            }
            // When the events stop in the middle of a drag, the anchor is still stored with the
            // handle reached so far.
            if (vt_NextEvent(device, &ev, 0) != 0) break;
        }
        seg.erase();
        int rc;
        // Stores the segment in the form last shown: a curve after a drag, a curve with its end as
        // second control when only the previous anchor has a handle, a line between two corners.
        // The first anchor only starts the path.
        if (!have_prev) {
            rc = path_AddElement(result, PATH_MOVETO, double(A[0]), double(A[1]));
        } else if (dragged) {
            const float* c1 = prev_handle ? prev_out : prev;
            rc = path_AddElement(result, PATH_CURVETO, double(c1[0]), double(c1[1]), double(A[0] - h[0]),
                                 double(A[1] - h[1]), double(A[0]), double(A[1]));
        } else if (prev_handle) {
            rc = path_AddElement(result, PATH_CURVETO, double(prev_out[0]), double(prev_out[1]), double(A[0]),
                                 double(A[1]), double(A[0]), double(A[1]));
        } else {
            rc = path_AddElement(result, PATH_LINETO, double(A[0]), double(A[1]));
        }
        if (rc != 0) {
            vt_Trace("ve_path", __LINE__, "Couldn't add path element");
            failed = true;
            goto done;
        }
        have_prev = true;
        prev[0] = A[0], prev[1] = A[1];
        // A drag that ends exactly on the anchor leaves no handle, so the next segment starts from
        // a corner.
        prev_handle = dragged && (h[0] != 0 || h[1] != 0);
        prev_out[0] = A[0] + h[0], prev_out[1] = A[1] + h[1];
        // Tested after the anchor is stored, so leaving the area during a drag keeps it and then
        // ends the path.
        if (ev.type == DEV_EV_OUTSIDE) break;
    }
// All ways out after the feedback has begun meet here. The two rubber paths come off the screen
// before they are freed, because erasing strokes them.
done:
    handle_line.erase();
    seg.erase();
    path_Free(handle_line.path);
    path_Free(seg.path);
    if (failed) {
        vt_FeedbackEnd(drawing);
        path_Free(result);
        return nullptr;
    }
    vt_Stroke(result);
    vt_FeedbackEnd(drawing);
    return result;
}

// Collects the pointer positions of one drag, fits a smooth path to them and inserts it as an
// object. Unlike the tools that return a path, it returns an object that is already in the
// drawing, or null.
DrawObject* ve_FreehandTool(Vrect* drawing, DeviceEvent* press) {
    DrawDevice* device = vt_Device(drawing);
    if (!device || !press) return nullptr;
    GrowArray* points = array_create(25, 2 * sizeof(float));
    if (!points) {
        vt_Trace("ve_path", __LINE__, "Couldn't create rarray");
        return nullptr;
    }
    // One feedback path, refilled for each segment of the trail.
    PathRecord* feedback = path_New(2);
    if (!feedback) {
        vt_Trace("ve_path", __LINE__, "Couldn't create path");
        array_destroy(points);
        return nullptr;
    }
    float last[2];
    ve_DevicePointToPage(drawing, press, 1, last);
    if (array_append(points, last) != 0) {
        vt_Trace("ve_path", __LINE__, "Couldn't add node to dda");
        path_Free(feedback);
        array_destroy(points);
        return nullptr;
    }
    vt_FeedbackBegin(drawing, 0);
    // The trail stays on the screen as it is drawn; the polyline through
    // the same points, drawn once at the end, takes it away again.
    auto draw_segment = [&](const float a[2], const float b[2]) {
        // The path is refilled without an erase, so the earlier segments stay visible as the
        // trail.
        feedback->length = 0;
        path_AddElement(feedback, PATH_MOVETO, double(a[0]), double(a[1]));
        path_AddElement(feedback, PATH_LINETO, double(b[0]), double(b[1]));
        vt_Stroke(feedback);
    };
    draw_segment(last, last);
    DeviceEvent ev{};
    // Notes that at least one event followed the press; without one no object is made. A later
    // failure to get an event only ends the trail, and the points collected so far are used.
    bool any = vt_NextEvent(device, &ev, 0) == 0;
    bool failed = false;
    while (any && ev.type < 16) {
        if (ev.type == DEV_EV_DRAG) {
            float Q[2];
            ve_DevicePointToPage(drawing, &ev, 1, Q);
            // Repeated positions are left out, so no two neighbouring points handed to the fitting
            // are equal.
            if (Q[0] != last[0] || Q[1] != last[1]) {
                draw_segment(last, Q);
                if (array_append(points, Q) != 0) {
                    vt_Trace("ve_path", __LINE__, "Couldn't add node to dda");
                    failed = true;
                    break;
                }
                last[0] = Q[0], last[1] = Q[1];
            }
        }
        if (vt_NextEvent(device, &ev, 0) != 0) break;
    }
    path_Free(feedback);
    DrawObject* object = nullptr;
    if (any && !failed) {
        PathRecord* line = path_FromPoints(points, 0);
        if (line) {
            vt_Stroke(line);   // erases the trail
            path_Free(line);
        }
        // Five device pixels on each axis, and one pixel of straightness.
        float tol[2] = {vt_PixelsAcross(drawing, 5), vt_PixelsDown(drawing, 5)};
        PathRecord* fitted = path_FitPoints(points, tol, vt_PixelsAcross(drawing, 1), 2, 0);
        if (fitted) {
            object = ob_path_New(fitted, ve_NewObjectAttributes(drawing), drawing->obm);
            // Until an object exists the fitted path belongs to this function and is freed here.
            // Afterwards it goes with the object, so a failed insertion destroys only the object.
            if (!object) {
                path_Free(fitted);
                vt_Trace("ve_path", __LINE__, "Couldn't create view object");
            } else if (ve_InsertFront(drawing, object) != 0) {
                ob_Destroy(object);
                object = nullptr;
            }
        }
    }
    vt_FeedbackEnd(drawing);
    array_destroy(points);
    return object;
}

// The dragged rectangle gives the place and size, and the template, when one is set, is stretched
// to fill it. Without a template the rectangle itself becomes the object. The object is inserted
// here, as in ve_FreehandTool.
DrawObject* ve_ShapeTool(Vrect* drawing, DeviceEvent* press) {
    EditState* s = ve_State(drawing);
    PathRecord* rect = ve_RubberBand(drawing, press, 0, s ? s->tool_arg : 0, 1);
    if (!rect) return nullptr;
    PathRecord* result = rect;
    if (g_shape_template) {
        float t[4], r[4];
        path_BBox(g_shape_template, t);
        path_BBox(rect, r);
        // A template without width or height keeps scale 1 on that axis, which avoids dividing by
        // zero.
        float sx = t[2] - t[0] != 0 ? (r[2] - r[0]) / (t[2] - t[0]) : 1;
        float sy = t[3] - t[1] != 0 ? (r[3] - r[1]) / (t[3] - t[1]) : 1;
        // Scales, then moves the template's lower corner onto the rectangle's. A box from (10,10)
        // to (30,20) stretched to (100,50)-(140,80) gives scales 2 and 3 and offsets 80 and 20:
        // (10,10) lands on (100,50) and (30,20) on (140,80).
        float m[6] = {sx, 0, 0, sy, r[0] - sx * t[0], r[1] - sy * t[1]};
        result = path_Transform(g_shape_template, m);
        // The rectangle has served its purpose once its box is read, so it is freed whether or not
        // the transform worked.
        path_Free(rect);
        if (!result) return nullptr;
    }
    DrawObject* o = ob_path_New(result, ve_NewObjectAttributes(drawing), drawing->obm);
    if (!o) {
        path_Free(result);
        return nullptr;
    }
    if (ve_InsertFront(drawing, o) != 0) {
        ob_Destroy(o);
        return nullptr;
    }
    return o;
}

// Two kinds of tool meet here. Most return a path, which is made into an object and inserted
// below; freehand and shape return an object already inserted, so path stays null and that part is
// skipped. A tool number not listed starts the pen.
DrawObject* ve_CreatePath(Vrect* drawing, DeviceEvent* press) {
    EditState* s = ve_State(drawing);
    if (!s) return nullptr;
    PathRecord* path = nullptr;
    DrawObject* o = nullptr;
    switch (s->tool) {
    case TOOL_LINE: path = ve_ClickLine(drawing, press, 0x1); break;
    case TOOL_RECTANGLE: path = ve_RectanglePath(drawing, press, 0); break;
    case TOOL_POLYLINE: path = ve_ClickLine(drawing, press, 0); break;
    case TOOL_POLYGON: path = ve_ClickLine(drawing, press, 0x2); break;
    case TOOL_SQUARE: path = ve_RectanglePath(drawing, press, 1); break;
    case TOOL_SMOOTH_OPEN: path = ve_ClickLine(drawing, press, 0x8); break;
    case TOOL_SMOOTH_CLOSED: path = ve_ClickLine(drawing, press, 0xa); break;
    case TOOL_FREEHAND: o = ve_FreehandTool(drawing, press); break;
    case TOOL_REGULAR_POLYGON: path = ve_RegularPolygonTool(drawing, press, 4); break;
    case TOOL_SHAPE: o = ve_ShapeTool(drawing, press); break;
    default: path = ve_PenTool(drawing, press); break;
    }
    if (path && path->length == 0) {
        // A pen ended by a double click at once: no point, no object.
        path_Free(path);
        path = nullptr;
    }
    if (path) {
        o = ob_path_New(path, ve_NewObjectAttributes(drawing), drawing->obm);
        if (!o) {
            path_Free(path);
            return nullptr;
        }
        // The object holds the path by now, so a failed insertion destroys the object and must not
        // free the path as well.
        if (ve_InsertFront(drawing, o) != 0) {
            ob_Destroy(o);
            return nullptr;
        }
    }
    // Placed after both routes so that objects from freehand and shape get the flag too.
    if (o && (vt_Props(drawing)->flags & 0x80)) o->flags |= OB_STROKE_MODEL;
    return o;
}
