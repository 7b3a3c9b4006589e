// ob_kinds.cpp - the geometric kinds (path 1, rounded rectangle 2, circle
// or arc 3), their class tables, shared path helpers and the start-up
// registration of every kind.
//
// Kind data ownership: a path object owns its path; rounded rectangles
// and circles own their cached model path, which a copy rebuilds on demand.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/array.h"
#include "drawing/dr_path.h"
#include "drawing/geo.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "kit/glx.h"

namespace {

// Each corner arc of ob_rf_BuildPath ends on the same constant that the next one starts on, so
// neighbouring arcs agree exactly on the angle where they meet.
constexpr float kHalfPi = 1.5707964f;
constexpr float kPiF = 3.1415927f;
constexpr float k3HalfPi = 4.712389f;
constexpr float kTwoPi = 6.2831855f;

// The cast is unchecked: T must be the data type of the object's kind, which holds as long as a
// function is reached through its own kind's class table. An object without kind data gives null,
// so the callers test the result.
template <class T>
T* data_of(DrawObject* o) {
    return static_cast<T*>(o->kind_data);
}

// Frees kind data that owns nothing but its cached model path.
template <class T>
int free_cached_path_data(DrawObject* o) {
    // Returns 1 when data was freed and 0 when there was none. Clearing kind_data makes a second
    // call harmless.
    auto* d = data_of<T>(o);
    if (!d) return 0;
    path_Free(d->path);
    glx_MemFree(d);
    o->kind_data = nullptr;
    return 1;
}

void* zeroed(size_t n) { return glx_MemTryAllocZeroed(n); }

int nearest_index(const PathRecord* path, float x, float y) {
    return ob_path_NearestEnd(path, x, y);
}

// ---- path kind -----------------------------------------------------------

void* path_new_data(DrawObject*) { return zeroed(sizeof(PathKindData)); }

// Deep copy: each path object frees its own path, so the two must not share one. The destination's
// data must be fresh, since a path already in it would be overwritten without being freed.
int path_copy_data(DrawObject* nw, DrawObject* src, HashTable*) {
    auto* d = data_of<PathKindData>(nw);
    auto* s = data_of<PathKindData>(src);
    if (!d || !s) return -1;
    if (s->path) {
        d->path = path_Copy(s->path);
        if (!d->path) return -1;
    }
    // path_model_bounds answers from this stored box without measuring the path, so the copy needs
    // it as well.
    std::memcpy(d->bounds, s->bounds, sizeof d->bounds);
    return 0;
}

int path_free_data(DrawObject* o) {
    auto* d = data_of<PathKindData>(o);
    if (!d) return 0;
    int rc = d->path ? path_Free(d->path) : 0;
    glx_MemFree(d);
    o->kind_data = nullptr;
    return rc;
}

PathRecord* path_model_path(DrawObject* o) {
    auto* d = data_of<PathKindData>(o);
    return d ? d->path : nullptr;
}

// Returns the box last stored, not a new measurement. Code that edits the path's elements in place
// must send a notice with NT_RESHAPE (or NT_NEW), upon which path_on_notify measures again.
int path_model_bounds(DrawObject* o, float box[4]) {
    auto* d = data_of<PathKindData>(o);
    if (!d) {
        box[0] = box[1] = box[2] = box[3] = 0;
        return 0;
    }
    std::memcpy(box, d->bounds, sizeof d->bounds);
    return 0;
}

int path_on_notify(DrawObject* o, uint32_t* flags, const void*) {
    ob_MarkDirtyAfter(o, *flags);
    auto* d = data_of<PathKindData>(o);
    // Other notices, such as a plain move, leave the box alone: it is in the path's own
    // coordinates, before the object's matrix.
    if ((*flags & (NT_NEW | NT_RESHAPE)) && d && d->path) path_BBox(d->path, d->bounds);
    return 0;
}

int path_nearest(DrawObject* o, float x, float y) {
    // x and y are this function's own copies, turned here from page to model coordinates, so
    // distances are compared in the model's space. A matrix without an inverse answers 0, the same
    // as the first element.
    if (ob_InverseMap(o, &x, &y) != 0) return 0;
    return nearest_index(path_model_path(o), x, y);
}

// The point comes back in model coordinates; the object's matrix is not applied, although
// path_nearest takes its point in page coordinates.
int path_ref_point(DrawObject* o, int index, float* x, float* y) {
    return ob_path_EndPoint(path_model_path(o), index, x, y);
}

// The object takes over the path. The matrix goes back to identity, so the new path's coordinates
// count as they stand. The stored bounds still describe the old path until a reshape notice
// measures the new one.
int path_set_path(DrawObject* o, PathRecord* path) {
    auto* d = data_of<PathKindData>(o);
    if (!d) return -1;
    // Handing back the path the object already holds is allowed: it must not be freed, as it is
    // stored again on the next line.
    if (d->path != path) path_Free(d->path);
    d->path = path;
    ob_MatrixIdentity(o->matrix);
    return 0;
}

// Smoothing turns lines and closing segments into curves in place, end points unchanged; switching
// it off turns every curve into a line. Example: move (0,0), line (3,3), line (6,0). The first
// line gets controls (0,0) and (1,3), the second (5,3) and (6,0), so the curve passes (3,3) level,
// with (1,3) and (5,3) on either side.
int path_set_smooth(DrawObject* o, int on) {
    auto* d = data_of<PathKindData>(o);
    if (!d || !d->path) return -1;
    PathRecord* p = d->path;
    bool any = false;
    for (uint32_t i = 0; i < p->length; i++) {
        int t = p->elements[i].type;
        if (on ? (t == PATH_LINETO || t == PATH_CLOSEPATH) : t == PATH_CURVETO) any = true;
    }
    if (!any) return 0;
    for (uint32_t i = 0; i < p->length; i++) {
        PathElement& e = p->elements[i];
        if (!on) {
            // Only the type changes; the end point in x, y stays, so the line runs to where the
            // curve ended.
            if (e.type == PATH_CURVETO) e.type = PATH_LINETO;
            continue;
        }
        if (e.type != PATH_LINETO && e.type != PATH_CLOSEPATH) continue;
        e.type = PATH_CURVETO;
        if (i == 0) continue;
        // The loop runs forwards, so a line before this one has already become a curve with its
        // second control set. The next branch depends on that order.
        const PathElement& prev = p->elements[i - 1];
        if (prev.type == PATH_CURVETO) {
            // Mirrors the previous curve's second control through the shared point, so that both
            // curves have the same tangent there: with the point at 3 and the control at 1, this
            // gives 2 * 3 - 1 = 5.
            e.x1 = 2 * prev.x - prev.x2;
            e.y1 = 2 * prev.y - prev.y2;
        } else {
            e.x1 = prev.x;
            e.y1 = prev.y;
        }
        bool last = i + 1 == p->length;
        if (!last && p->elements[i + 1].type == PATH_CURVETO) {
            // The following element was a curve from the start, as later lines are not yet
            // converted. Its first control is kept and mirrored, so this segment bends to suit it.
            e.x2 = 2 * e.x - p->elements[i + 1].x1;
            e.y2 = 2 * e.y - p->elements[i + 1].y1;
        } else if (last) {
            // Nothing follows to give a direction, so the second control sits on the end point.
            e.x2 = e.x;
            e.y2 = e.y;
        } else {
            const PathElement& next = p->elements[i + 1];
            // The tangent at this point runs parallel to the chord from the previous to the next
            // point, with the control a third of that chord back. From 0 through 3 to 6: 3 + (0 -
            // 6) / 3 = 1.
            e.x2 = e.x + (prev.x - next.x) / 3;
            e.y2 = e.y + (prev.y - next.y) / 3;
        }
    }
    return 0;
}

// A straight line is handled by its two ends; any other path by its box.
void* path_handle_list(DrawObject* o) { return ob_path_HandleList(o); }

// Returns 0 when the path changed, 1 when there was nothing to do (already as asked, or empty when
// closing) and -1 on failure. Only a close element in last place counts as closed.
int path_set_closed(DrawObject* o, int on) {
    auto* d = data_of<PathKindData>(o);
    if (!d || !d->path) return -1;
    PathRecord* p = d->path;
    bool closed = p->length && p->elements[p->length - 1].type == PATH_CLOSEPATH;
    if (on) {
        if (closed) return 1;
        if (p->length == 0) return 1;
        return path_AddElement(p, PATH_CLOSEPATH) ? -1 : 0;
    }
    if (!closed) return 1;
    p->length--;
    return 0;
}

// ---- rounded rectangle --------------------------------------------------------

void* rr_new_data(DrawObject*) { return zeroed(sizeof(RoundRectKindData)); }

int rr_copy_data(DrawObject* nw, DrawObject* src, HashTable*) {
    auto* d = data_of<RoundRectKindData>(nw);
    auto* s = data_of<RoundRectKindData>(src);
    if (!d || !s) return -1;
    d->radius = s->radius;
    d->x = s->x;
    d->y = s->y;
    d->width = s->width;
    d->height = s->height;
    std::memcpy(d->bounds, s->bounds, sizeof d->bounds);
    // The copy builds its own path on demand in rr_model_path; sharing the pointer would have both
    // objects free it.
    d->path = nullptr;
    return 0;
}

// Builds the path on first use and keeps it, setting the bounds at the same time. Nothing compares
// the cached path with the fields, so code that changes position, size or radius must free and
// clear d->path, as circ_set_closed does. A failed build returns null and is tried again on the
// next call.
PathRecord* rr_model_path(DrawObject* o) {
    auto* d = data_of<RoundRectKindData>(o);
    if (!d) return nullptr;
    if (!d->path) {
        d->path = ob_rf_BuildPath(d);
        if (d->path) path_BBox(d->path, d->bounds);
    }
    return d->path;
}

int rr_model_bounds(DrawObject* o, float box[4]) {
    auto* d = data_of<RoundRectKindData>(o);
    // Called for its side effect: it fills d->bounds if the path has not been built yet.
    rr_model_path(o);
    if (d) std::memcpy(box, d->bounds, sizeof d->bounds);
    else box[0] = box[1] = box[2] = box[3] = 0;
    return 0;
}

// The model path is passed as a function so that it is built only once the point has been mapped;
// a singular matrix returns 0 before that.
int elem_nearest(DrawObject* o, PathRecord* (*model)(DrawObject*), float x, float y) {
    if (ob_InverseMap(o, &x, &y) != 0) return 0;
    return ob_path_NearestEnd(model(o), x, y);
}

int rr_nearest(DrawObject* o, float x, float y) { return elem_nearest(o, rr_model_path, x, y); }

int rr_ref_point(DrawObject* o, int index, float* x, float* y) {
    return ob_path_EndPoint(rr_model_path(o), index, x, y);
}

// ---- circle ---------------------------------------------------------------------

void* circ_new_data(DrawObject*) { return zeroed(sizeof(CircleKindData)); }

int circ_copy_data(DrawObject* nw, DrawObject* src, HashTable*) {
    auto* d = data_of<CircleKindData>(nw);
    auto* s = data_of<CircleKindData>(src);
    if (!d || !s) return -1;
    *d = *s;
    // The whole-struct copy also took the source's path pointer; it must be cleared, or both
    // objects would free the same path.
    d->path = nullptr;
    return 0;
}

// Same caching rule as rr_model_path. A full circle ignores the stored angles and runs from 0 to
// two pi.
PathRecord* circ_model_path(DrawObject* o) {
    auto* d = data_of<CircleKindData>(o);
    if (!d) return nullptr;
    if (!d->path) {
        float a0 = d->is_arc ? d->start_angle : 0.0f;
        float a1 = d->is_arc ? d->end_angle : kTwoPi;
        PathRecord* p = path_New(4);
        if (!p) return nullptr;
        if (path_AppendArc(p, d->cx, d->cy, d->radius, a0, a1, 1, 1) != 0 ||
            (d->closed && path_AddElement(p, PATH_CLOSEPATH) != 0)) {
            path_Free(p);
            return nullptr;
        }
        // The path is attached only once complete, so a failure half-way never leaves a partial
        // path in the cache.
        d->path = p;
        path_BBox(p, d->bounds);
    }
    return d->path;
}

int circ_model_bounds(DrawObject* o, float box[4]) {
    auto* d = data_of<CircleKindData>(o);
    circ_model_path(o);
    if (d) std::memcpy(box, d->bounds, sizeof d->bounds);
    else box[0] = box[1] = box[2] = box[3] = 0;
    return 0;
}

// Index -1 stands for the centre, which circ_ref_point understands as well. With centre (0,0) and
// nearest end (10,0), the point (3,0) gives dc = 9 against de = 49 and so -1; at (5,0) both are 25
// and the end wins the tie.
int circ_nearest(DrawObject* o, float x, float y) {
    auto* d = data_of<CircleKindData>(o);
    if (!d || ob_InverseMap(o, &x, &y) != 0) return 0;
    PathRecord* p = circ_model_path(o);
    int i = ob_path_NearestEnd(p, x, y);
    float ex, ey;
    ob_path_EndPoint(p, i, &ex, &ey);
    double de = (double(ex) - x) * (double(ex) - x) + (double(ey) - y) * (double(ey) - y);
    double dc = (double(d->cx) - x) * (double(d->cx) - x) + (double(d->cy) - y) * (double(d->cy) - y);
    return dc < de ? -1 : i;
}

// Handles the centre's index -1 before the path lookup, which would answer (0,0) for a negative
// index.
int circ_ref_point(DrawObject* o, int index, float* x, float* y) {
    auto* d = data_of<CircleKindData>(o);
    if (index == -1 && d) {
        *x = d->cx;
        *y = d->cy;
        return 0;
    }
    return ob_path_EndPoint(circ_model_path(o), index, x, y);
}

int circ_set_closed(DrawObject* o, int on) {
    auto* d = data_of<CircleKindData>(o);
    if (!d) return -1;
    // Only the low 16 bits of the argument count: 1 gives 1, but 0x10000 gives 0.
    int want = int16_t(on) != 0;
    if (d->closed == want) return 1;
    d->closed = want;
    // The cached path was built with the old closing, so it is dropped; the next circ_model_path
    // builds it and its bounds again.
    path_Free(d->path);
    d->path = nullptr;
    return 0;
}

}  // namespace

// ---- class tables ----------------------------------------------------------------

const ClassOps ob_kPathOps = {
    .new_data = path_new_data,
    .copy_data = path_copy_data,
    .free_data = path_free_data,
    .model_path = path_model_path,
    .model_bounds = path_model_bounds,
    .on_notify = path_on_notify,
    .select = ob_DefaultSelect,
    .deselect = ob_DefaultDeselect,
    .draw_handles = nullptr,
    .handle_list = path_handle_list,
    .nearest_point = path_nearest,
    .ref_point = path_ref_point,
    .hit_test = nullptr,
    .draw_stroke = nullptr,
    .draw_fill = nullptr,
    .draw_outline = nullptr,
    .draw_shadow = nullptr,
    .update_path = nullptr,
    .translate_path = nullptr,
    .device_path = nullptr,
    .device_bounds = nullptr,
    .display = nullptr,
    .move_display = nullptr,
    .undisplay = nullptr,
    .display_bounds = nullptr,
    .drop_path = nullptr,
    .set_smooth = path_set_smooth,
    .set_closed = path_set_closed,
    .set_path = path_set_path,
    .aux_op = nullptr,
    .write_ps = nullptr,
    .after_load = nullptr,
    .members = nullptr,
    .text_highlight = nullptr,
    .lock = nullptr,
    .unlock = nullptr,
};

// The data holds numbers only, with no room for a free-form path, so set_path goes to
// ob_ConvertToPath, as it does for circles. No on_notify is needed for the bounds, which are
// measured when the path is built.
const ClassOps ob_kRRectOps = {
    .new_data = rr_new_data,
    .copy_data = rr_copy_data,
    .free_data = free_cached_path_data<RoundRectKindData>,
    .model_path = rr_model_path,
    .model_bounds = rr_model_bounds,
    .on_notify = nullptr,
    .select = ob_DefaultSelect,
    .deselect = ob_DefaultDeselect,
    .draw_handles = nullptr,
    .handle_list = nullptr,
    .nearest_point = rr_nearest,
    .ref_point = rr_ref_point,
    .hit_test = nullptr,
    .draw_stroke = nullptr,
    .draw_fill = nullptr,
    .draw_outline = nullptr,
    .draw_shadow = nullptr,
    .update_path = nullptr,
    .translate_path = nullptr,
    .device_path = nullptr,
    .device_bounds = nullptr,
    .display = nullptr,
    .move_display = nullptr,
    .undisplay = nullptr,
    .display_bounds = nullptr,
    .drop_path = nullptr,
    .set_smooth = nullptr,
    .set_closed = nullptr,
    .set_path = ob_ConvertToPath,
    .aux_op = nullptr,
    .write_ps = nullptr,
    .after_load = nullptr,
    .members = nullptr,
    .text_highlight = nullptr,
    .lock = nullptr,
    .unlock = nullptr,
};

const ClassOps ob_kCircleOps = {
    .new_data = circ_new_data,
    .copy_data = circ_copy_data,
    .free_data = free_cached_path_data<CircleKindData>,
    .model_path = circ_model_path,
    .model_bounds = circ_model_bounds,
    .on_notify = nullptr,
    .select = ob_DefaultSelect,
    .deselect = ob_DefaultDeselect,
    .draw_handles = nullptr,
    .handle_list = nullptr,
    .nearest_point = circ_nearest,
    .ref_point = circ_ref_point,
    .hit_test = nullptr,
    .draw_stroke = nullptr,
    .draw_fill = nullptr,
    .draw_outline = nullptr,
    .draw_shadow = nullptr,
    .update_path = nullptr,
    .translate_path = nullptr,
    .device_path = nullptr,
    .device_bounds = nullptr,
    .display = nullptr,
    .move_display = nullptr,
    .undisplay = nullptr,
    .display_bounds = nullptr,
    .drop_path = nullptr,
    .set_smooth = nullptr,
    .set_closed = circ_set_closed,
    .set_path = ob_ConvertToPath,
    .aux_op = nullptr,
    .write_ps = nullptr,
    .after_load = nullptr,
    .members = nullptr,
    .text_highlight = nullptr,
    .lock = nullptr,
    .unlock = nullptr,
};

// ---- shared path helpers -------------------------------------------------------

int ob_path_NearestEnd(const PathRecord* path, float x, float y) {
    // A missing or empty path also answers 0; ob_path_EndPoint then gives (0,0) for that index, so
    // the two can be used in sequence without a check between them.
    if (!path || path->length == 0) return 0;
    int best = 0;
    double bd = DBL_MAX;
    for (uint32_t i = 0; i < path->length; i++) {
        double dx = double(path->elements[i].x) - x, dy = double(path->elements[i].y) - y;
        double d = dx * dx + dy * dy;
        // The strict comparison keeps the lowest index among equal distances, for instance when a
        // path ends on its starting point.
        if (i == 0 || d < bd) {
            bd = d;
            best = int(i);
        }
    }
    return best;
}

// A bad index or null path gives (0,0) and still returns 0, so the return value does not tell a
// real point from a substitute. The sign is tested before the cast, which would turn -1 into a
// huge index.
int ob_path_EndPoint(const PathRecord* path, int index, float* x, float* y) {
    if (!path || index < 0 || uint32_t(index) >= path->length) {
        *x = *y = 0;
        return 0;
    }
    *x = path->elements[index].x;
    *y = path->elements[index].y;
    return 0;
}

// Searches all paths as one set; on a tie the earlier path and element win. The two indices are
// written only when an element is found, so a list of empty paths returns 0 and leaves them as the
// caller set them.
int ob_paths_NearestEnd(Ll2List* paths, float x, float y, int* list_index, int* elem_index) {
    if (!paths || !paths->head) return -1;
    double bd = INFINITY;
    int li = 0;
    for (Ll2Node* n = paths->head; n; n = n->next, li++) {
        auto* p = static_cast<const PathRecord*>(n->data);
        // An entry without a path ends the search with -1, even if earlier paths have already
        // written the indices.
        if (!p) return -1;
        for (uint32_t i = 0; i < p->length; i++) {
            double dx = double(p->elements[i].x) - x, dy = double(p->elements[i].y) - y;
            double d = dx * dx + dy * dy;
            if (d < bd) {
                bd = d;
                *list_index = li;
                *elem_index = int(i);
            }
        }
    }
    return 0;
}

PathRecord* ob_rf_BuildPath(const RoundRectKindData* d) {
    float r = d->radius, x = d->x, y = d->y, w = d->width, h = d->height;
    // The radius is limited to half the shorter side, in a local copy, so the object keeps the
    // radius it was given. Example: width 100, height 20, radius 15 gives 10, and the short sides
    // become half circles.
    if (w / 2 < r) r = w / 2;
    if (h / 2 < r) r = h / 2;
    PathRecord* p = path_New(2);
    if (!p) return nullptr;
    // Starts at the middle of the side at x + w and takes the corners in order of rising angle, a
    // quarter turn each. No straight lines are added here, and the close element joins the last
    // corner to the start.
    if (path_AddElement(p, PATH_MOVETO, double(x + w), double(y + h / 2)) ||
        path_AppendArc(p, x + w - r, y + h - r, r, 0.0f, kHalfPi, 1, 0) ||
        path_AppendArc(p, x + r, y + h - r, r, kHalfPi, kPiF, 1, 0) ||
        path_AppendArc(p, x + r, y + r, r, kPiF, k3HalfPi, 1, 0) ||
        path_AppendArc(p, x + w - r, y + r, r, k3HalfPi, kTwoPi, 1, 0) ||
        path_AddElement(p, PATH_CLOSEPATH)) {
        path_Free(p);
        return nullptr;
    }
    return p;
}

// ---- constructors --------------------------------------------------------------

DrawObject* ob_path_New(PathRecord* path, AttrSet* attrs, ObjectManager* m) {
    DrawObject* o = ob_New(OB_KIND_PATH, attrs, m);
    if (!o) return nullptr;
    auto* d = data_of<PathKindData>(o);
    if (d) {
        d->path = path;
        // Measured here because path_model_bounds only reads the stored box.
        if (path) path_BBox(path, d->bounds);
    }
    return o;
}

DrawObject* ob_rf_New(float x, float y, float width, int height, float radius, AttrSet* attrs,
                      ObjectManager* m) {
    DrawObject* o = ob_New(OB_KIND_RRECT, attrs, m);
    if (!o) return nullptr;
    // Only the numbers are set; path and bounds are filled by the first rr_model_path call.
    auto* d = data_of<RoundRectKindData>(o);
    if (d) {
        d->x = x;
        d->y = y;
        d->width = width;
        d->height = float(height);
        d->radius = radius;
    }
    return o;
}

DrawObject* ob_circ_New(float cx, float cy, float radius, int is_arc, float start, float end,
                        int closed, AttrSet* attrs, ObjectManager* m) {
    DrawObject* o = ob_New(OB_KIND_CIRCLE, attrs, m);
    if (!o) return nullptr;
    auto* d = data_of<CircleKindData>(o);
    if (d) {
        d->cx = cx;
        d->cy = cy;
        d->radius = radius;
        d->is_arc = is_arc;
        // For a full circle the caller's start, end and closed are ignored and fixed values
        // stored, which match what circ_model_path draws when is_arc is 0.
        if (is_arc) {
            d->start_angle = start;
            d->end_angle = end;
            d->closed = closed;
        } else {
            d->start_angle = 0;
            d->end_angle = kTwoPi;
            d->closed = 1;
        }
    }
    return o;
}

DrawObject* ob_path_NewOutline(DrawObject* o, int dashed, ObjectManager* m) {
    // Dashed: the device path cut into the line's dashes (when it has a
    // dash vector), then the outline of its stroke, which is filled rather
    // than stroked; otherwise a plain copy of the device path.
    RenderAttrs* r = nullptr;
    if (!o || ob_GetAttr(o, AT_RENDER, &r, AT_END) != 0 || !r) return nullptr;
    PathRecord* dev = ob_DevicePath(o);
    if (!dev) return nullptr;
    PathRecord* c = nullptr;
    if (!dashed) {
        c = path_Copy(dev);
    } else {
        // Without a dash vector nothing is cut, and the whole device path is outlined as one solid
        // stroke.
        int ndash = r->dash.vector ? int(array_count(r->dash.vector)) : 0;
        PathRecord* cut = nullptr;
        if (ndash > 0) {
            const auto* lengths = static_cast<const float*>(array_at(r->dash.vector, 0));
            cut = path_Dash(dev, r->flatness, lengths, ndash, r->dash.offset);
            if (!cut) return nullptr;
        }
        c = path_StrokeOutline(cut ? cut : dev, r->flatness, r->line_width, r->line_cap, r->line_join,
                               r->miter_limit);
        // The outline is a separate path, so the cut pieces go before the result is checked, on
        // success and failure alike.
        path_Free(cut);
    }
    if (!c) return nullptr;
    DrawObject* n = ob_path_New(c, o->attrs, m);
    if (!n) {
        // No object took the path over, so it is freed here.
        path_Free(c);
        return nullptr;
    }
    if (dashed) {
        // The outline is an area: no stroke width, non-zero winding (the
        // outline's pieces overlap at joins), no dash of its own.
        AttrItem own[4] = {};
        // Starting from the source's attributes, these items replace just the three that would
        // misdraw the area; AT_END closes the list.
        own[0].id = AT_LINE_WIDTH;
        own[0].v.d = 0.0;
        own[1].id = AT_FILL_RULE;
        own[1].v.i = 0;
        own[2].id = AT_DASH;
        own[2].v.p = nullptr;
        own[3].id = AT_END;
        if (ob_SetAttrsV(n, own) != 0) {
            // The new object already owns the outline, so destroying it is enough; freeing c as
            // well would free it twice.
            ob_Destroy(n);
            return nullptr;
        }
    }
    return n;
}

// ---- registration ---------------------------------------------------------------

int ob_SystemInit() {
    // Every kind of OB_KIND_LIST, in its order; a kind already registered
    // with its own table is left as it is, so start-up may run again.
#define OB_KIND_ROW_(kind, ops, coder) {(kind), &(ops)},
    // The row macro uses only the kind and its table; the record coder in the list is not needed
    // for registration.
    static const struct {
        int32_t kind;
        const ClassOps* ops;
    } kinds[] = {OB_KIND_LIST(OB_KIND_ROW_)};
#undef OB_KIND_ROW_
    // The first kind that fails ends start-up with -1, before the text hooks are registered.
    for (const auto& k : kinds)
        if (ob_RegisterClass(k.kind, k.ops) != 0) return -1;
    ob_RegisterTextHooks();
    return 0;
}
