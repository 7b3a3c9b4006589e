// ob_display.cpp - the display record of drawing objects: its lazy,
// piecewise rebuild (render-cache items, bounds, prepared fills, the line
// pulled back under arrowheads, handles), moving and freeing it, the
// painted bounds, line ends, the draw batch and the draw mode.
//
// Invariants: a failed rebuild leaves its rebuild bit set so that the next
// display tries again; items are always built without dashes, so bounds
// and hit tests do not depend on the dash pattern; bounds cover the
// shadow and the side faces.
#include <cmath>
#include <cstring>

#include "core/array.h"
#include "drawing/dev_device.h"
#include "drawing/dr_hooks.h"
#include "drawing/dr_path.h"
#include "drawing/geo.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "kit/glx.h"

namespace {

// The drawing device's services unless a caller registers others.
const ObDisplayDeviceOps kDeviceOps = {
    .image_from_raster = ob_dev_ImageFromRaster,
    .pattern_image = ob_dev_PatternImage,
    .gradient_image = rdr_GradientImage,
    .hatch_path = rdr_HatchPath,
    .destroy_image = ob_dev_DestroyImage,
    .release_slot = ob_dev_ReleaseSlot,
};
// Held by value and read at the time of each call. Members may be null, so the callers test a
// member before using it.
ObDisplayDeviceOps g_dev = kDeviceOps;

// The data can be null: build_items appends the shape's node before it has a record to put in it.
int free_item(void* data, void*) {
    // rcache_Free releases the record with its lists.
    if (data) rcache_Free(static_cast<RenderCache*>(data));
    return 0;
}

RenderCache* new_item() { return static_cast<RenderCache*>(glx_MemTryAllocZeroed(sizeof(RenderCache))); }

void free_list(Ll2List* list) {
    if (list) ll2_destroy(list, free_item, nullptr);
}

// Drops what the device keeps for this object. The slot pointer is cleared even when no release
// function is registered, so a stale slot is not used again.
void release_slot(ShapeInfo* si) {
    if (si->device_slot && g_dev.release_slot) g_dev.release_slot(&si->device_slot);
    si->device_slot = nullptr;
}

int kind_of(const ShapeInfo* si, int shift) { return int((si->flags >> shift) & 0xf); }
// The kind is a four-bit field inside the flags, one for the fill and one for the line. With a
// shift of 8, kind 2 clears 0xf00 and sets 0x200; the other bits stay as they were.
void set_kind(ShapeInfo* si, int shift, int kind) {
    si->flags = (si->flags & ~(0xfu << shift)) | (uint32_t(kind & 0xf) << shift);
}

void free_line_rendering(ShapeInfo* si) {
    if (si->line_rendering) path_Free(si->line_rendering);
    si->line_rendering = nullptr;
    set_kind(si, SI_LINE_KIND_SHIFT, SI_RENDER_NONE);
}

// Unites one item's pixel rectangle into the bounds.
void unite(ShapeInfo* si, const RenderCache* c) {
    // Pixel rectangles come as x, y, width, height, while the bounds hold inclusive edges: x 10
    // with width 5 covers 10 to 14. An empty or failed rectangle is skipped.
    int32_t r[4];
    if (rcache_BBox(c, r) != 0 || r[2] <= 0 || r[3] <= 0) return;
    float b[4] = {float(r[0]), float(r[1]), float(r[0] + r[2] - 1), float(r[1] + r[3] - 1)};
    // Without SI_BOUNDS the stored numbers mean nothing, so the first rectangle replaces them
    // instead of being united with them.
    if (!(si->flags & SI_BOUNDS)) {
        std::memcpy(si->bounds, b, sizeof b);
        si->flags |= SI_BOUNDS;
        return;
    }
    si->bounds[0] = std::fmin(si->bounds[0], b[0]);
    si->bounds[1] = std::fmin(si->bounds[1], b[1]);
    si->bounds[2] = std::fmax(si->bounds[2], b[2]);
    si->bounds[3] = std::fmax(si->bounds[3], b[3]);
}

// The pull-back length of arrowheads: see ob_LineEndPullBack.
float pull_back(const RenderAttrs* a) { return ob_LineEndPullBack(a); }

// Builds into items[1] and makes that list the displayed one, items[0], once everything has
// succeeded. The first node is the shape itself and the nodes after it are arrowheads, one per
// drawn line end. On -1 the caller keeps the rebuild bit set.
int build_items(DrawObject* o, ShapeInfo* si, RenderAttrs* a, const PathRecord* geom, const float* M) {
    if (!si->items[1]) {
        si->items[1] = ll2_create();
        if (!si->items[1]) {
            OB_REPORT("ob_disp", "Cannot alloc shape info !");
            return -1;
        }
    }
    if (!si->items[0]) si->items[0] = si->items[1];
    Ll2List* cur = si->items[1];
    // Keep exactly the shape item; arrowhead items are made again.
    while (cur->count > 1) ll2_remove(cur, cur->tail, free_item, nullptr);
    // The node goes in empty and is filled next. If the record cannot be allocated, the empty node
    // stays and the next attempt fills it, which is why code walking the list tests the data for
    // null.
    if (cur->count == 0 && !ll2_append(cur, nullptr)) return -1;
    if (!cur->head->data) {
        cur->head->data = new_item();
        if (!cur->head->data) return -1;
    }
    int32_t area = 0;
    ob_GetAttr(o, AT_AREA, &area, 0);
    if (area) si->flags |= SI_AREA;
    else si->flags &= ~SI_AREA;
    auto* shape = static_cast<RenderCache*>(cur->head->data);
    // The record is reused from one build to the next, so the flag has to be cleared as well as
    // set, or a shape that stops being an area would keep it.
    if (si->flags & (SI_TEXT | SI_AREA)) shape->flags |= RC_TRAP_ALWAYS;
    else shape->flags &= ~uint32_t(RC_TRAP_ALWAYS);
    shape->flags &= ~uint32_t(RC_HILITE_ONLY);
    // The item never holds dashes.
    DashRecord saved = a->dash;
    // The attribute record is changed only for the length of the call. The dashes go back before
    // the result is looked at, so a failed build leaves them in place too.
    a->dash.vector = nullptr;
    int rc = rcache_Build(shape, geom, M, a);
    a->dash = saved;
    if (rc != 0) return -1;
    if ((a->arrow_flags & 0x3) && a->arrow_path &&
        ob_LineEndCacheItems(cur, M, geom, a->arrow_path, a->arrow_flags & 0x3, a->line_width) != 0)
        return -1;
    // When the two lists differ, the old displayed one is freed here, after the new one is
    // complete. When they are the same list, freeing it would destroy the items just built.
    if (si->items[0] != si->items[1]) free_list(si->items[0]);
    si->items[0] = si->items[1];
    // The bounds start afresh; otherwise uniting could only enlarge them, and a shape that shrank
    // would keep its old extent.
    si->flags &= ~SI_BOUNDS;
    for (Ll2Node* n = cur->head; n; n = n->next)
        if (n->data) unite(si, static_cast<RenderCache*>(n->data));
    if (!(si->flags & SI_BOUNDS)) return 0;
    if (a->shadow_on) {
        // Offsets are cut to whole pixels toward zero and extend one side per axis: a dx of -4.7
        // moves the left edge by 4, a dx of 3 moves the right edge by 3.
        int dx = int32_t(a->shadow.dx), dy = int32_t(a->shadow.dy);
        if (dx < 0) si->bounds[0] += dx;
        else si->bounds[2] += dx;
        if (dy < 0) si->bounds[1] += dy;
        else si->bounds[3] += dy;
    }
    if (a->faces_on) {
        // Side faces stand out by up to 30 to the right, above and below
        // the element; they never reach past its left edge.
        si->bounds[2] += 30;
        si->bounds[1] -= 30;
        si->bounds[3] += 30;
    }
    return 0;
}

// Prepares what the fill paint needs beforehand, after dropping the previous rendering. A result
// of 0 lets the caller clear the rebuild bit, even when nothing was made; -1 keeps the bit set, so
// the next display tries again.
int build_fill(DrawObject* o, ShapeInfo* si, RenderAttrs* a) {
    ob_SetFillRendering(si, nullptr, SI_RENDER_NONE);
    float b[4];
    switch (a->fill_paint.kind) {
    case PAINT_IMAGE: {
        // The prepared picture is the device's; without a device the
        // printed output uses the paint's own raster and needs only a mark.
        const ImageFill* f = a->fill_paint.u.image;
        if (!f || !f->raster) return 0;
        if (g_dev.image_from_raster) {
            GlxImage* img = g_dev.image_from_raster(f->raster, 1);
            // A picture the device cannot make is not an error here: the function still returns 0,
            // so it is not tried again until the fill is marked for rebuilding.
            if (img) ob_SetFillRendering(si, img, SI_RENDER_IMAGE);
        }
        return 0;
    }
    case PAINT_GRAD: {
        if (ob_Bounds(o, b) != 0 || !g_dev.gradient_image) return -1;
        // The edges are inclusive, hence the added 1: edges 10 and 14 ask for a picture 5 wide.
        // The difference is taken in double before it is clamped to an integer.
        GlxImage* img = g_dev.gradient_image(a->fill_paint.u.grad, unsigned(geo_ClampInt(double(b[2]) - b[0] + 1)),
                                             unsigned(geo_ClampInt(double(b[3]) - b[1] + 1)));
        if (!img) return -1;
        ob_SetFillRendering(si, img, SI_RENDER_IMAGE);
        return 0;
    }
    case PAINT_HATCH: {
        if (ob_Bounds(o, b) != 0) return -1;
        if (!g_dev.hatch_path) return 0;
        PathRecord* p = g_dev.hatch_path(a->fill_paint.u.hatch, 1.0f, b[2] - b[0], b[3] - b[1]);
        if (p) ob_SetFillRendering(si, p, SI_RENDER_PATH);
        return 0;
    }
    case PAINT_PATTERN: {
        const PatternFill* p = a->fill_paint.u.pattern;
        if (!p || !p->raster) return 0;
        if (ob_Bounds(o, b) != 0 || !g_dev.pattern_image) return -1;
        GlxImage* img = g_dev.pattern_image(p->raster, geo_ClampInt(double(b[2]) - b[0]), geo_ClampInt(double(b[3]) - b[1]));
        if (img) ob_SetFillRendering(si, img, SI_RENDER_IMAGE);
        return 0;
    }
    default:
        return 0;
    }
}

// Makes a copy of the path whose open ends stop inside their arrowheads, so the line does not show
// past the tips. Without arrowheads no copy is made and line_rendering stays null.
int build_line(ShapeInfo* si, RenderAttrs* a, const PathRecord* geom) {
    free_line_rendering(si);
    if (!(a->arrow_flags & 0x3) || !a->arrow_path) return 0;
    PathRecord* p = path_Copy(geom);
    if (!p) return -1;
    float len = pull_back(a);
    int first, last, at = 0;
    while (ob_NextOpenSubpath(p, at, &first, &last)) {
        // Both ends may lie on the same segment. The second call sees the point already moved, so
        // the ends meet but do not cross: on a segment 10 long with a pull-back of 6, the start
        // moves to 6 and the end, only 4 away from it, stops at 6 as well.
        if (a->arrow_flags & 0x1) ob_ShortenPathEnd(p, first, len);
        if (a->arrow_flags & 0x2) ob_ShortenPathEnd(p, last, len);
        at = last + 1;
    }
    si->line_rendering = p;
    set_kind(si, SI_LINE_KIND_SHIFT, SI_RENDER_PATH);
    return 0;
}

// ---- draw batch ----
struct BatchEntry {
    // The batch does not own the object: free_entry releases just the entry. An object that goes
    // away while queued has to be taken out with ob_DrawBatchForget, or ob_DrawBatchEnd would pass
    // a dead pointer to the draw function.
    DrawObject* object;
    int flags;
};
int g_batch_depth = 0;
Ll2List* g_batch = nullptr;
ObDrawFn g_batch_draw = nullptr;

int g_draw_mode = 0;
// The caller's colour is pointed to, not copied.
const ColorValue* g_draw_mode_color = nullptr;

int free_entry(void* data, void*) {
    glx_MemFree(data);
    return 0;
}

}  // namespace

// Copies the table, so the caller's may go afterwards; null restores the drawing device's own.
// Pictures and slots are released through the table in force at that moment, so change it while no
// display record holds any made by another.
void ob_SetDisplayDeviceOps(const ObDisplayDeviceOps* ops) {
    g_dev = ops ? *ops : kDeviceOps;
}

const ObDisplayDeviceOps* ob_DisplayDeviceOps() { return &g_dev; }

// ---- the record ------------------------------------------------------------------

ShapeInfo* ob_ShapeInfo(const DrawObject* o) {
    return o ? static_cast<ShapeInfo*>(o->display_record) : nullptr;
}

// Returns the record, creating it on first use. The new one is zeroed, with no items and no valid
// bounds, and has every rebuild bit set so that the first display makes all its parts. Null means
// no object or no memory.
ShapeInfo* ob_ShapeInfoMake(DrawObject* o) {
    if (!o) return nullptr;
    if (!o->display_record) {
        auto* si = static_cast<ShapeInfo*>(glx_MemTryAllocZeroed(sizeof(ShapeInfo)));
        if (!si) return nullptr;
        si->flags = SI_REBUILD_ALL;
        o->display_record = si;
    }
    return static_cast<ShapeInfo*>(o->display_record);
}

int ob_FillRenderingKind(const ShapeInfo* si) { return si ? kind_of(si, SI_FILL_KIND_SHIFT) : 0; }

// Takes ownership of the new rendering and releases the old one by the kind stored with it. That
// kind must match what the pointer really is, since it decides between freeing a path and
// destroying a device image.
void ob_SetFillRendering(ShapeInfo* si, void* rendering, int kind) {
    if (si->fill_rendering) {
        int old = kind_of(si, SI_FILL_KIND_SHIFT);
        if (old == SI_RENDER_PATH) path_Free(static_cast<PathRecord*>(si->fill_rendering));
        else if (old == SI_RENDER_IMAGE && g_dev.destroy_image)
            g_dev.destroy_image(static_cast<GlxImage*>(si->fill_rendering));
    }
    si->fill_rendering = rendering;
    // A null rendering forces the kind to none, so the pointer and the kind cannot disagree.
    set_kind(si, SI_FILL_KIND_SHIFT, rendering ? kind : SI_RENDER_NONE);
}

// Rebuilds just the parts whose bits are set and clears each bit after its part succeeds. If a
// gradient fails, for example, the items are done and their bit is clear, while the fill, line and
// handle bits remain and the next display resumes at the fill.
int ob_DefaultDisplay(DrawObject* o) {
    if (!o) return -1;
    ShapeInfo* si = ob_ShapeInfoMake(o);
    if (!si) return -1;
    // Nothing is stale, so the device slot is kept too; past this point it is released, because
    // what it holds may no longer match.
    if (!(si->flags & SI_REBUILD_ALL)) return 0;
    release_slot(si);
    RenderAttrs* a = nullptr;
    if (ob_GetAttr(o, AT_RENDER, &a, 0) != 0 || !a) return -1;
    const PathRecord* geom;
    const float* M;
    static const float kIdentity[6] = {1, 0, 0, 1, 0, 0};
    // An object with OB_STROKE_MODEL hands over its path in model coordinates together with its
    // matrix. For others the path is already in device coordinates, and applying the matrix again
    // would transform it twice.
    if (o->flags & OB_STROKE_MODEL) {
        geom = ob_ModelPath(o);
        M = o->matrix;
    } else {
        geom = ob_DevicePath(o);
        M = kIdentity;
    }
    if (!geom) return -1;
    if (si->flags & SI_REBUILD_ITEMS) {
        if (build_items(o, si, a, geom, M) != 0) return -1;
        si->flags &= ~SI_REBUILD_ITEMS;
    }
    if (si->flags & SI_REBUILD_FILL) {
        // A page prints image and gradient fills from the paint itself:
        // their screen pictures wait for a screen.
        const bool screen_picture = a->fill_paint.kind == PAINT_IMAGE || a->fill_paint.kind == PAINT_GRAD;
        // When the picture is put off, the fill bit stays set. Later displays therefore get past
        // the early return above, and the first one without SI_PRINT_ONLY builds the picture.
        if (!(si->flags & SI_PRINT_ONLY) || !screen_picture) {
            if (build_fill(o, si, a) != 0) return -1;
            si->flags &= ~SI_REBUILD_FILL;
        }
    }
    if (si->flags & SI_REBUILD_LINE) {
        if (build_line(si, a, geom) != 0) return -1;
        si->flags &= ~SI_REBUILD_LINE;
    }
    if (si->flags & SI_REBUILD_HANDLES) {
        ob_RefreshHandles(o);
        si->flags &= ~SI_REBUILD_HANDLES;
    }
    return 0;
}

// Shifts the finished items and bounds in place, which spares a rebuild. An object with no record
// has nothing to shift, and that counts as success.
int ob_DefaultMoveDisplay(DrawObject* o, float dx, float dy) {
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si) return 0;
    release_slot(si);
    for (int k = 0; k < 2; k++) {
        Ll2List* l = si->items[k];
        // Both slots usually share one list after a build. Moving it for each slot would shift it
        // twice, by 10 for a dx of 5.
        if (!l || (k == 0 && l == si->items[1])) continue;
        for (Ll2Node* n = l->head; n; n = n->next)
            if (n->data) rcache_Translate(static_cast<RenderCache*>(n->data), dx, dy);
    }
    if (si->flags & SI_BOUNDS) {
        si->bounds[0] += dx;
        si->bounds[2] += dx;
        si->bounds[1] += dy;
        si->bounds[3] += dy;
    }
    return 0;
}

// Frees the record with everything it owns. A later ob_ShapeInfoMake starts again with a fresh
// one.
int ob_DefaultUndisplay(DrawObject* o) {
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si) return 0;
    release_slot(si);
    // A shared list is freed once, through items[1].
    if (si->items[0] != si->items[1]) free_list(si->items[0]);
    free_list(si->items[1]);
    ob_SetFillRendering(si, nullptr, SI_RENDER_NONE);
    free_line_rendering(si);
    ob_HandleListFree(si->handles);
    glx_MemFree(si);
    o->display_record = nullptr;
    return 0;
}

// Gives the painted area as x, y, width and height, unlike ob_DisplayBox, which gives edges. Items
// at x 10 width 5 and x 20 width 4 give x 10 and width 14. The shadow is added here from the
// attributes, because the item rectangles do not contain it.
int ob_DefaultDisplayBounds(DrawObject* o, float box[4]) {
    ShapeInfo* si = ob_ShapeInfo(o);
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    if (si && si->items[0]) {
        for (Ll2Node* n = si->items[0]->head; n; n = n->next) {
            int32_t r[4];
            if (!n->data || rcache_BBox(static_cast<RenderCache*>(n->data), r) != 0 || r[2] <= 0 || r[3] <= 0)
                continue;
            if (!any) {
                x0 = r[0], y0 = r[1], x1 = r[0] + r[2], y1 = r[1] + r[3];
                any = true;
            } else {
                x0 = std::min(x0, r[0]);
                y0 = std::min(y0, r[1]);
                x1 = std::max(x1, r[0] + r[2]);
                y1 = std::max(y1, r[1] + r[3]);
            }
        }
    }
    float x = float(x0), y = float(y0), w = float(x1 - x0), h = float(y1 - y0);
    // With no items, or none that paint, the size is zero and the object's own bounds serve
    // instead. Taking off 0.49 before rounding up gives about the nearest pixel: 10.3 becomes 10
    // and 10.6 becomes 11. Inclusive edges 10 and 14 give ceil(4.51), a width of 5.
    if (w < 1 || h < 1) {
        float b[4];
        if (ob_Bounds(o, b) != 0) return -1;
        x = float(geo_ClampInt(std::ceil(b[0] - 0.49f)));
        y = float(geo_ClampInt(std::ceil(b[1] - 0.49f)));
        w = float(geo_ClampInt(std::ceil(double(b[2]) - b[0] + 1 - 0.49)));
        h = float(geo_ClampInt(std::ceil(double(b[3]) - b[1] + 1 - 0.49)));
    }
    RenderAttrs* a = nullptr;
    // Unites the box with itself moved by the shadow offset. For x 10, width 20 and dx -4, the
    // left edge becomes 6 and the width 30 - 6 = 24. If the attributes cannot be read, the box
    // goes out without a shadow.
    if (ob_GetAttr(o, AT_RENDER, &a, 0) == 0 && a && a->shadow_on) {
        float dx = float(int32_t(a->shadow.dx)), dy = float(int32_t(a->shadow.dy));
        float nx = std::fmin(x, x + dx), ny = std::fmin(y, y + dy);
        w = std::fmax(x + w, x + dx + w) - nx;
        h = std::fmax(y + h, y + dy + h) - ny;
        x = nx;
        y = ny;
    }
    box[0] = x;
    box[1] = y;
    box[2] = w;
    box[3] = h;
    return 0;
}

// The path is brought up to date first, because displaying builds the items from it.
int ob_UpdateDisplay(DrawObject* o) {
    if (!o) return -1;
    ob_UpdatePath(o);
    return ob_Display(o, nullptr);
}

int ob_MoveDisplay(DrawObject* o, float dx, float dy) {
    if (!o || !o->ops) return -1;
    // A kind with its own function replaces the default entirely; it has to call the default
    // itself if it wants the standard work done as well.
    if (o->ops->move_display) return o->ops->move_display(o, dx, dy);
    return ob_DefaultMoveDisplay(o, dx, dy);
}

int ob_DisplayBounds(DrawObject* o, float box[4]) {
    if (!o || !o->ops) return -1;
    if (o->ops->display_bounds) return o->ops->display_bounds(o, box);
    return ob_DefaultDisplayBounds(o, box);
}

int ob_TextHighlight(DrawObject* o, int show) {
    if (o && o->ops && o->ops->text_highlight) return o->ops->text_highlight(o, show);
    return 0;
}

int ob_AuxOp(DrawObject* o, void* a, void* b) {
    if (o && o->ops && o->ops->aux_op) return o->ops->aux_op(o, a, b);
    return 0;
}

// Hands out the stored left, top, right and bottom edges without building anything, and fails when
// there are no valid bounds yet.
int ob_DisplayBox(DrawObject* o, float box[4]) {
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si || !(si->flags & SI_BOUNDS)) return -1;
    std::memcpy(box, si->bounds, 4 * sizeof(float));
    return 0;
}

// Carries the middle of the model bounds through the given matrix. Bounds 0, 0, 10, 20 have their
// middle at 5, 10; doubled in size and moved by 100, 50 it lands at 110, 70.
static int centre(DrawObject* o, const float m[6], float* x, float* y) {
    float b[4];
    if (ob_ModelBounds(o, b) != 0) return -1;
    float cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
    *x = m[0] * cx + m[2] * cy + m[4];
    *y = m[1] * cx + m[3] * cy + m[5];
    return 0;
}

int ob_CentreCurrent(DrawObject* o, float* x, float* y) { return centre(o, o->matrix, x, y); }
// Needs a matrix stored by ob_SaveMatrix beforehand, as ob_bch_BeginTextEdit does before it turns
// the object upright about this point.
int ob_CentreSaved(DrawObject* o, float* x, float* y) { return centre(o, o->saved_matrix, x, y); }

// Gives ob_Destroy the form of a list's free callback.
int ob_DestroyItem(void* object, void*) {
    ob_Destroy(static_cast<DrawObject*>(object));
    return 0;
}

// ---- line ends ---------------------------------------------------------------------

int ob_NextOpenSubpath(const PathRecord* path, int start, int* first, int* last) {
    // Finds the next subpath at or after start that has no closing element, and gives the indices
    // of its MOVETO and its last element. Callers go on from last + 1. In a path of move, line,
    // line, move, line, close, move, line, the first call gives 0 and 2, and a call from 3 skips
    // the closed part and gives 6 and 7.
    if (!path || start < 0 || uint32_t(start) >= path->length) return 0;
    int n = int(path->length);
    for (int i = start; i < n; i++) {
        int t = path->elements[i].type;
        // An element of an unknown type ends the whole search, as if no open subpath were left.
        if (t < 1 || t > 4) return 0;
        if (t != PATH_MOVETO) continue;
        int j = i + 1;
        bool closed = false;
        while (j < n && path->elements[j].type != PATH_MOVETO) {
            int tj = path->elements[j].type;
            if (tj < 1 || tj > 4) return 0;
            if (tj == PATH_CLOSEPATH) closed = true;
            j++;
        }
        // A lone MOVETO has no direction to point an arrowhead along, so it is passed over.
        // Callers rely on this when they read the element next to either end.
        if (!closed && j - 1 > i) {
            *first = i;
            *last = j - 1;
            return 1;
        }
        // The loop's own increment then lands on the next MOVETO.
        i = j - 1;
    }
    return 0;
}

// P becomes the end point itself and Q the point that gives the line's direction there: the
// neighbouring point of a straight segment, or the nearer control point of a curve, whose tangent
// runs through it.
static int end_points(const PathRecord* p, int first, int last, int start, float P[2], float Q[2]) {
    const PathElement* e = p->elements;
    if (start) {
        P[0] = e[first].x, P[1] = e[first].y;
        const PathElement& nx = e[first + 1];
        if (nx.type == PATH_LINETO) Q[0] = nx.x, Q[1] = nx.y;
        else if (nx.type == PATH_CURVETO) Q[0] = nx.x1, Q[1] = nx.y1;
        else return -1;
        return 0;
    }
    const PathElement& le = e[last];
    P[0] = le.x, P[1] = le.y;
    if (le.type == PATH_LINETO) Q[0] = e[last - 1].x, Q[1] = e[last - 1].y;
    else if (le.type == PATH_CURVETO) Q[0] = le.x2, Q[1] = le.y2;
    else return -1;
    return 0;
}

// Calls fn for each wanted end of every open subpath, the start (bit 0x1) before the end (bit
// 0x2). The first failure stops the walk with -1, and ends already handled are not undone.
int ob_ForEachLineEnd(const PathRecord* path, const RenderAttrs* a, ObLineEndFn fn, void* user) {
    if (!(a->arrow_flags & 0x3)) return 0;
    int first, last, at = 0;
    while (ob_NextOpenSubpath(path, at, &first, &last)) {
        float P[2], Q[2];
        for (int start = 1; start >= 0; start--) {
            if (!(a->arrow_flags & (start ? 0x1 : 0x2))) continue;
            if (end_points(path, first, last, start, P, Q) != 0) return -1;
            if (fn(a, P, Q, user) != 0) return -1;
        }
        at = last + 1;
    }
    return 0;
}

// Places an arrowhead with its origin at P and its positive x axis running back along the line
// toward Q, scaled by the line width. For P 10,10, Q 10,30 and width 2, the shape's point 5,0
// lands at 10,20.
void ob_LineEndMatrix(const float P[2], const float Q[2], float width, float m[6]) {
    double ang = std::atan2(double(Q[1]) - P[1], double(Q[0]) - P[0]);
    // Lines thinner than 1 use a scale of 1, so their heads do not shrink away.
    double c = std::cos(ang), s = std::sin(ang), k = width > 1.0f ? width : 1.0;
    m[0] = float(c * k);
    m[1] = float(s * k);
    m[2] = float(-s * k);
    m[3] = float(c * k);
    m[4] = P[0];
    m[5] = P[1];
}

namespace {
struct CacheCtx {
    Ll2List* list;
    const float* matrix;
    const PathRecord* shape;
    float width;
};
}  // namespace

// Appends one render item per line end. After a failure the items already appended stay in the
// list; the next build_items removes them, since it trims the list to the shape's node.
int ob_LineEndCacheItems(Ll2List* list, const float* matrix, const PathRecord* path,
                         const PathRecord* shape, int ends, float width) {
    // The walk needs just the flags to choose its ends; the callback takes the width and the shape
    // from the context.
    RenderAttrs a{};
    a.arrow_flags = ends & 0x3;
    a.line_width = width;
    CacheCtx ctx{list, matrix, shape, width};
    return ob_ForEachLineEnd(
        path, &a,
        [](const RenderAttrs*, const float P[2], const float Q[2], void* user) -> int {
            auto* c = static_cast<CacheCtx*>(user);
            float L[6], M[6];
            ob_LineEndMatrix(P, Q, c->width, L);
            static const float kIdentity[6] = {1, 0, 0, 1, 0, 0};
            ob_MatrixAfter(M, c->matrix ? c->matrix : kIdentity, L);
            RenderCache* item = new_item();
            if (!item) return -1;
            if (rcache_Build(item, c->shape, M, nullptr) != 0 || !ll2_append(c->list, item)) {
                // The list did not take the item, so it is still owned here.
                free_item(item, nullptr);
                return -1;
            }
            return 0;
        },
        &ctx);
}

float ob_LineEndReach(const PathRecord* shape) {
    if (!shape || shape->length == 0) return 0;
    // Where the outline crosses the line's axis (y = 0) farthest behind
    // the tip: the back edge of a solid or hollow head, the notch of an
    // open arrow (whose barbs leave the axis free up to it), the far side
    // of a block.  A shape with curves, or one the axis never meets, is
    // taken to its bounds.
    float reach = -1;
    bool curves = false;
    float start[2] = {0, 0}, at[2] = {0, 0};
    // Notes where one edge meets the axis. An edge lying on it counts with its farther end; one
    // that crosses it is interpolated: from 12,-4 to 8,4 it meets the axis at 12 + 4 * -4 / 8 =
    // 10. The division cannot be by zero, as two equal heights pass the second test only when both
    // are 0, which the first branch has taken.
    auto edge = [&](const float a[2], const float b[2]) {
        if (a[1] == 0 && b[1] == 0) {
            reach = std::fmax(reach, std::fmax(a[0], b[0]));
        } else if ((a[1] <= 0 && b[1] >= 0) || (a[1] >= 0 && b[1] <= 0)) {
            float x = a[0] + (0 - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
            reach = std::fmax(reach, x);
        }
    };
    for (uint32_t i = 0; i < shape->length; i++) {
        const PathElement& e = shape->elements[i];
        const float to[2] = {e.x, e.y};
        switch (e.type) {
        case PATH_MOVETO:
            // The subpath before this one counts as closed. After a CLOSEPATH the two points are
            // equal, and the edge adds nothing new.
            if (i > 0) edge(at, start);
            start[0] = at[0] = e.x, start[1] = at[1] = e.y;
            break;
        case PATH_LINETO:
            edge(at, to);
            at[0] = e.x, at[1] = e.y;
            break;
        case PATH_CLOSEPATH:
            edge(at, start);
            at[0] = start[0], at[1] = start[1];
            break;
        default: curves = true; break;
        }
    }
    float bb[4];
    if ((curves || reach < 0) && path_BBox(shape, bb) == 0) return bb[2];
    return reach < 0 ? 0 : reach;
}

// Gives how far a line end retreats under its head. A reach of 10 gives 29 at width 3 and 9 at
// width 0.5, since widths up to 1 do not scale the head; ob_LineEndMatrix uses the same limit, and
// the two must stay in step.
float ob_LineEndPullBack(const RenderAttrs* a) {
    if (!a || !a->arrow_path) return 0;
    float len = ob_LineEndReach(a->arrow_path);
    if (a->line_width > 1.0f) len *= a->line_width;
    // The line runs one unit into the head, so no seam shows between them.
    return std::fmax(0.0f, len - 1.0f);
}

void ob_ImageFillCorner(const ImageFill* f, const float b[4], float pw, float ph, float corner[2]) {
    corner[0] = b[0] + f->offset_x;
    corner[1] = b[1] + f->offset_y;
    // Mode 4 centres the picture and keeps the offsets on top: a box 100 wide and a picture 40
    // wide add 30 to the left corner.
    if (f->mode == 4) {
        corner[0] += ((b[2] - b[0]) - pw) / 2;
        corner[1] += ((b[3] - b[1]) - ph) / 2;
    }
}

// Moves one end point toward its neighbour by the given length, changing the path in place.
// Shortening the line from 0,0 to 10,0 at index 0 by 4 puts its start at 4,0. A length that is
// zero, negative or not a number changes nothing.
void ob_ShortenPathEnd(PathRecord* path, int index, float length) {
    if (!path || index < 0 || uint32_t(index) >= path->length || !(length > 0)) return;
    int nb;
    // A MOVETO is a subpath's start, so its neighbour follows it; for other elements the neighbour
    // is the one before.
    if (path->elements[index].type == PATH_MOVETO && uint32_t(index) + 1 < path->length) nb = index + 1;
    else if (index == 0) return;
    else nb = index - 1;
    PathElement& e = path->elements[index];
    const PathElement& n = path->elements[nb];
    float dx = n.x - e.x, dy = n.y - e.y;
    float d = std::sqrt(dx * dx + dy * dy);
    // A segment no longer than the pull-back collapses onto the neighbour instead of turning
    // round. This branch also takes a segment of no length, which would otherwise divide by zero.
    if (length < d) {
        e.x += dx * length / d;
        e.y += dy * length / d;
    } else {
        e.x = n.x;
        e.y = n.y;
    }
}

// ---- draw batch -----------------------------------------------------------------------

void ob_SetBatchDrawFn(ObDrawFn fn) { g_batch_draw = fn; }

// Batches nest: each begin needs its own ob_DrawBatchEnd, and the outermost end does the drawing.
// The list is kept for later batches.
void ob_DrawBatchBegin() {
    g_batch_depth++;
    if (!g_batch) g_batch = ll2_create();
}

int ob_DrawBatchOpen() { return g_batch_depth > 0; }

void ob_DrawBatchForget(DrawObject* o) {
    if (!g_batch) return;
    for (Ll2Node* n = g_batch->head; n;) {
        // The following node is read first, because removal frees the current one.
        Ll2Node* next = n->next;
        if (static_cast<BatchEntry*>(n->data)->object == o) ll2_remove(g_batch, n, free_entry, nullptr);
        n = next;
    }
}

// An object is queued once. Queueing it again drops its earlier entry and appends a new one, so it
// is drawn at its latest place in the order with its latest flags. On failure the earlier entry
// may already be gone.
int ob_DrawBatchQueue(DrawObject* o, int flags) {
    if (!g_batch) g_batch = ll2_create();
    if (!g_batch) return -1;
    ob_DrawBatchForget(o);
    auto* e = static_cast<BatchEntry*>(glx_MemTryAllocZeroed(sizeof(BatchEntry)));
    if (!e) return -1;
    e->object = o;
    e->flags = flags;
    if (!ll2_append(g_batch, e)) {
        glx_MemFree(e);
        return -1;
    }
    return 0;
}

void ob_DrawBatchEnd() {
    if (g_batch_depth <= 0) return;
    // The depth reaches 0 before drawing starts, so ob_DrawBatchOpen already reports no open batch
    // to the draw function.
    if (--g_batch_depth > 0 || !g_batch) return;
    // The entry is copied and removed before the call, and the head is read afresh each time. The
    // draw function may therefore queue or forget objects; what it queues is drawn in this same
    // loop. With no draw function set, the entries are simply discarded.
    while (g_batch->head) {
        auto* e = static_cast<BatchEntry*>(g_batch->head->data);
        DrawObject* o = e->object;
        int flags = e->flags;
        ll2_remove(g_batch, g_batch->head, free_entry, nullptr);
        if (g_batch_draw) g_batch_draw(o, flags);
    }
}

// The colour must outlive the mode, as ob_DrawMode hands the same pointer back.
void ob_SetDrawMode(int mode, const ColorValue* color) {
    g_draw_mode = mode;
    g_draw_mode_color = color;
}

int ob_DrawMode(const ColorValue** color) {
    if (color) *color = g_draw_mode_color;
    return g_draw_mode;
}
