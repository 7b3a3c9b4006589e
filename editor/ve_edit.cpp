// ve_edit.cpp - the edit state of a drawing, its stack of edit layers,
// the views of a drawing, event dispatch to the current layer, and repaint
// through damaged rectangles with batches.
//
// Invariants: a drawing has VE_HAS_STATE exactly when its edit_state is an
// EditState; VE_BEING_EDITED exactly when the state's stack holds the base
// layer; the current layer is the stack's last.  The repaint batch depth
// and its pending list are process-wide (the event loop's thread only).
#include "editor/ve_edit.h"

#include <cmath>
#include <cstring>

#include "core/hash.h"
#include "core/ll2.h"
#include "core/rlist.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_geom.h"
#include "editor/ve_guides.h"
#include "editor/ve_select.h"
#include "editor/ve_toolmods.h"
#include "editor/ve_tools.h"
#include "kit/glx_dialog.h"
#include "kit/glx_draw.h"
#include "kit/glx_mem.h"

#define VE_MSG(text) vr_Printf("qve vr: in %s at %d, %s\n", "ve_edit", __LINE__, (text))

namespace {

// Damaged areas a device collects before they become one rectangle.
constexpr int kMaxDamageRects = 32;

// ---- every drawing's record of views (process-wide: views of any window
// or show may be listed by any drawing) ----
VrectViews* g_view_records = nullptr;

// A device goes: no drawing may list a view on it any more.  The sets are
// keyed by the view's device, so a key record with only the device finds
// the view (or the edit state's copy of it) without reading the view.
// An edit state that was given a view on the device forgets it too (its
// drawing left that view, the device went with it): what the state does
// next (the visible area of a Select All, a cursor) finds no device.
void forget_device(DrawDevice* d) {
    DrawView key{};
    key.device = d;
    for (VrectViews* r = g_view_records; r; r = r->next) {
        if (r->set) hash_remove(r->set, &key, nullptr, nullptr);
        if (EditState* st = ve_State(r->drawing); st && st->view.device == d) {
            st->view.device = nullptr;
            st->cursor_pushed = 0;
        }
    }
}

// Hears of every drawing the editor destroys (process-wide, one hook).
VeDrawingGoingHook g_drawing_going = nullptr;

// ---- repaint batches (process-wide) ----
int g_batch_depth = 0;
Ll2List* g_batch_pending = nullptr;

// One object as the drawing shows it: a group or chart draws nothing
// itself, its members are drawn after it, in pre-order.
void draw_with_members(DrawObject* o, int mode) {
    if (!o) return;
    ob_Draw(o, mode);
    if ((o->kind != OB_KIND_GROUP && o->kind != OB_KIND_CHART) || (o->flags & OB_HIDDEN)) return;
    Ll2List* below = ob_group_Flatten(o);
    for (Ll2Node* n = below ? below->head : nullptr; n; n = n->next)
        if (n->data) ob_Draw(static_cast<DrawObject*>(n->data), mode);
    if (below) ll2_destroy(below, nullptr, nullptr);
}

int base_display(EditLayer* layer, int flags) {
    if (!layer || !layer->objects) return 0;
    for (Ll2Node* n = layer->objects->head; n; n = n->next)
        draw_with_members(static_cast<DrawObject*>(n->data), (flags & 0x40) ? 2 : 0);
    return 0;
}

const EditLayerOps g_base_ops = {
    .event = ve_PointerTool,
    .display = base_display,
    .resume = nullptr,
    .exit = nullptr,
    .store = nullptr,
    .load = nullptr,
};

void free_layer(EditLayer* layer) {
    if (!layer) return;
    if (layer->record && layer->drop) layer->drop(layer);
    if (layer->selection) ll2_destroy(layer->selection, nullptr, nullptr);
    if (layer->previous) ll2_destroy(layer->previous, nullptr, nullptr);
    rlist_destroy(layer->handles);
    glx_MemFree(layer);
}

void free_state(Vrect* v, EditState* st) {
    if (!st) return;
    if (st->layers) {
        for (Ll2Node* n = st->layers->head; n; n = n->next) {
            auto* layer = static_cast<EditLayer*>(n->data);
            if (layer->modified) v->flags |= VE_MODIFIED;
            free_layer(layer);
        }
        ll2_destroy(st->layers, nullptr, nullptr);
    }
    glx_MemFree(st);
}

uint32_t view_hash(const void* item, uint32_t nbuckets, void*) {
    DrawDevice* d = static_cast<const DrawView*>(item)->device;
    return hash_bytes(&d, sizeof d, nbuckets);
}
int view_equal(const void* a, const void* b, void*) {
    return static_cast<const DrawView*>(a)->device == static_cast<const DrawView*>(b)->device;
}

void map_point(const float m[6], float x, float y, float* ox, float* oy) {
    *ox = m[0] * x + m[2] * y + m[4];
    *oy = m[1] * x + m[3] * y + m[5];
}

// The bounding box of a rectangle mapped through a matrix.
FloatRect map_rect(const float m[6], const float r[4]) {
    float xs[4], ys[4];
    map_point(m, r[0], r[1], &xs[0], &ys[0]);
    map_point(m, r[2], r[1], &xs[1], &ys[1]);
    map_point(m, r[0], r[3], &xs[2], &ys[2]);
    map_point(m, r[2], r[3], &xs[3], &ys[3]);
    FloatRect out{xs[0], ys[0], xs[0], ys[0]};
    for (int i = 1; i < 4; i++) {
        out.x0 = std::fmin(out.x0, xs[i]);
        out.y0 = std::fmin(out.y0, ys[i]);
        out.x1 = std::fmax(out.x1, xs[i]);
        out.y1 = std::fmax(out.y1, ys[i]);
    }
    return out;
}

int for_each_view(Vrect* v, int (*fn)(DrawView* view, void* user), void* user) {
    if (!v || !v->views || !v->views->set) return 0;
    struct Ctx {
        int (*fn)(DrawView*, void*);
        void* user;
    } ctx{fn, user};
    return hash_walk(v->views->set,
                     [](void* item, void* u) {
                         auto* c = static_cast<Ctx*>(u);
                         c->fn(static_cast<DrawView*>(item), c->user);
                         return 0;
                     },
                     &ctx);
}

// ---- the Vrect operations the editor fills ----
int op_attach(Vrect* v) { return ve_AttachEditState(v, nullptr); }
int op_detach(Vrect* v) { return ve_DetachEditState(v); }
int op_begin(Vrect* v) { return ve_BeginEditing(v, nullptr); }
int op_end(Vrect* v) { return ve_EndEditing(v); }
int op_add(Vrect* v, Ll2List* objects, int claim) { return ve_AddObjects(v, objects, claim); }
int op_destroy(Vrect* v) {
    if (g_drawing_going) g_drawing_going(v);
    ve_RepaintForget(v);
    if (VrectViews* r = v->views) {
        if (r->prev || g_view_records == r) {
            if (r->prev) r->prev->next = r->next;
            else g_view_records = r->next;
            if (r->next) r->next->prev = r->prev;
        }
        if (r->set) hash_destroy(r->set, nullptr, nullptr);
        ve_GuidesFree(r->guides);
        glx_MemFree(r);
        v->views = nullptr;
    }
    return vr_DestroyOp(v);
}
VrectOps g_editor_ops{};
bool g_editor_ops_made = false;

}  // namespace

VeDrawingGoingHook ve_SetDrawingGoingHook(VeDrawingGoingHook hook) {
    VeDrawingGoingHook old = g_drawing_going;
    g_drawing_going = hook;
    return old;
}

const VrectOps* ve_VrectOps() {
    if (!g_editor_ops_made) {
        g_editor_ops = *vr_ModelOps();
        g_editor_ops.destroy_vrect = op_destroy;
        g_editor_ops.attach_edit_state = op_attach;
        g_editor_ops.detach_edit_state = op_detach;
        g_editor_ops.begin_editing = op_begin;
        g_editor_ops.end_editing = op_end;
        g_editor_ops.add_objects = op_add;
        ve_InstallTransferOps(&g_editor_ops);
        g_editor_ops_made = true;
    }
    return &g_editor_ops;
}

EditState* ve_State(const Vrect* v) {
    return v && (v->flags & VE_HAS_STATE) ? static_cast<EditState*>(v->edit_state) : nullptr;
}

EditLayer* ve_CurrentLayer(const Vrect* v) {
    EditState* st = ve_State(v);
    return st ? st->layer : nullptr;
}

// ---- edit state ---------------------------------------------------------------------

namespace {
// The edit state takes a copy of a view: the drawing's views record is
// made (and listed) first, so that the device's end reaches the copy.
int take_view(Vrect* v, EditState* st, const DrawView* view) {
    if (!view) return 0;
    if (view->device && !ve_Views(v, 1)) return -1;
    st->view = *view;
    return 0;
}
}  // namespace

int ve_AttachEditState(Vrect* v, const DrawView* view) {
    if (!v) return -1;
    if (v->flags & VE_HAS_STATE) return 0;
    auto* st = static_cast<EditState*>(glx_MemTryAllocZeroed(sizeof(EditState)));
    if (!st) return -1;
    if (take_view(v, st, view) != 0) {
        glx_MemFree(st);
        return -1;
    }
    v->edit_state = st;
    v->flags |= VE_HAS_STATE;
    return 0;
}

int ve_DetachEditState(Vrect* v) {
    if (!v || !(v->flags & VE_HAS_STATE)) return 0;
    auto* st = static_cast<EditState*>(v->edit_state);
    if (!st) return -1;
    if (v->manager) vr_mgr_Uncache(v->manager, v, 0);
    // Cached device paths are rebuilt on the next display.
    for (Ll2Node* n = v->objects ? v->objects->head : nullptr; n; n = n->next)
        ob_DropPath(static_cast<DrawObject*>(n->data));
    free_state(v, st);
    v->edit_state = nullptr;
    v->flags &= ~(VE_HAS_STATE | VE_BEING_EDITED);
    return 0;
}

int ve_BeginEditing(Vrect* v, const DrawView* view) {
    if (!v) return -1;
    if (v->flags & VE_BEING_EDITED) return 0;
    EditState* st = ve_State(v);
    if (!st || take_view(v, st, view) != 0) return -1;
    if (ve_PushLayer(v) != 0) return -1;
    EditLayer* base = st->layer;
    base->objects = v->objects;
    base->ops = &g_base_ops;
    base->modified = (v->flags & VE_MODIFIED) ? 1 : 0;
    st->tool = 0;
    st->tool_arg = 0;
    vr_SetCurrent(v);
    v->flags |= VE_BEING_EDITED;
    return 0;
}

int ve_EndEditing(Vrect* v) {
    if (!v || !(v->flags & VE_BEING_EDITED)) return 0;
    EditState* st = ve_State(v);
    if ((v->flags & VE_ATTACHED) || !st) return -1;
    if (ve_ExitLayers(v) != 0 || (st->layers && st->layers->count > 1)) return -1;
    sel_list_update(v, 0);
    if (st->layers && st->layers->tail) {
        auto* base = static_cast<EditLayer*>(st->layers->tail->data);
        if (base->modified) v->flags |= VE_MODIFIED;
        ll2_remove(st->layers, st->layers->tail, nullptr, nullptr);
        free_layer(base);
    }
    st->layer = nullptr;
    v->flags &= ~VE_BEING_EDITED;
    return 0;
}

int ve_AddObjects(Vrect* v, Ll2List* objects, int claim) {
    int st = vr_AddObjectsOp(v, objects, claim);
    ve_ObjectListMade(v);
    return st;
}

void ve_ObjectListMade(Vrect* v) {
    EditState* st = v ? ve_State(v) : nullptr;
    if (!st || !st->layers || !v->objects) return;
    for (Ll2Node* n = st->layers->head; n; n = n->next) {
        auto* layer = static_cast<EditLayer*>(n->data);
        if (!layer->objects) layer->objects = v->objects;
    }
}

int ve_PrepareEditing(Vrect* v, const DrawView* view) {
    if (!v) return -1;
    EditState* st = ve_State(v);
    if (!st || (view && st->view.device != view->device)) {
        // A fresh edit state replaces one that belongs to another device.
        if (st) {
            free_state(v, st);
            v->edit_state = nullptr;
        }
        v->flags &= ~(VE_HAS_STATE | VE_BEING_EDITED);
        st = nullptr;
    }
    if (v->flags & VE_BEING_EDITED) return take_view(v, st, view);
    if (!v->ops || !v->ops->attach_edit_state || !v->ops->begin_editing) return -1;
    if (ve_AttachEditState(v, view) != 0 || ve_BeginEditing(v, view) != 0) return -1;
    return 0;
}

int ve_AttachDrawingView(Vrect* v, DrawView* view, int repaint) {
    if (!v || !view) return -1;
    if (ve_PrepareEditing(v, view) != 0) return -1;
    EditState* st = ve_State(v);
    st->tool = 0;
    st->tool_arg = 0;
    v->flags |= VE_ATTACHED;
    if (v->manager) vr_mgr_CheckOut(v->manager, v);
    if (ve_AttachView(v, view) != 0) return -1;
    if (repaint) vr_repaint_views(v);
    vr_SetCurrent(v);
    return 0;
}

int ve_DetachDrawingView(Vrect* v, int repaint) {
    if (!v) return -1;
    vr_SetCurrent(v);
    ve_ExitLayers(v);
    sel_list_update(v, 0);
    if (repaint) vr_repaint_views(v);
    vr_SetCurrent(nullptr);
    v->flags &= ~VE_ATTACHED;
    EditState* st = ve_State(v);
    if (st) {
        if (st->view.device) ve_DetachView(v, &st->view);
        if (st->cursor_pushed && st->view.device) dev_PopCursor(st->view.device);
        st->cursor_pushed = 0;
        st->view.device = nullptr;
    }
    if (v->manager) return vr_mgr_CheckIn(v->manager, v);
    if (ve_EndEditing(v) != 0) return -1;
    return ve_DetachEditState(v);
}

// ---- layers ----------------------------------------------------------------------------

int ve_PushLayer(Vrect* v) {
    EditState* st = ve_State(v);
    if (!st) return -1;
    if (!st->layers && !(st->layers = ll2_create())) return -1;
    auto* layer = static_cast<EditLayer*>(glx_MemTryAllocZeroed(sizeof(EditLayer)));
    if (!layer) return -1;
    layer->selection = ll2_create();
    if (!layer->selection || !ll2_append(st->layers, layer)) {
        free_layer(layer);
        return -1;
    }
    if (st->layer) {
        layer->objects = st->layer->objects;
        layer->inherited = st->layer->inherited;
    }
    layer->drawing = v;
    st->layer = layer;
    return 0;
}

int ve_PopLayer(Vrect* v, int resume) {
    EditState* st = ve_State(v);
    if (!st || !st->layers || st->layers->count < 2) return -1;
    auto* layer = static_cast<EditLayer*>(st->layers->tail->data);
    ll2_remove(st->layers, st->layers->tail, nullptr, nullptr);
    if (layer->modified) v->flags |= VE_MODIFIED;
    free_layer(layer);
    st->layer = static_cast<EditLayer*>(st->layers->tail->data);
    if (resume && st->layer->ops && st->layer->ops->resume) st->layer->ops->resume(st->layer);
    return 0;
}

int ve_LayerExit(Vrect* v) {
    EditLayer* layer = ve_CurrentLayer(v);
    if (layer && layer->ops && layer->ops->exit) return layer->ops->exit(v);
    return 0;
}

int ve_ExitLayers(Vrect* v) {
    EditState* st = ve_State(v);
    if (!st) return -1;
    // Each round pops one layer at least: an exit procedure that leaves its
    // layer in place is followed by a pop here, so the loop ends.
    while (st->layers && st->layers->count > 1) {
        int before = st->layers->count;
        EditLayer* layer = st->layer;
        if (!layer->ops || !layer->ops->exit) {
            vr_Printf("qve vr: in %s at %d, %s\n", "ve_edit", 356, "Null layer exit proc");
            ve_PopLayer(v, 0);
        } else if (vr_Current() == v) {
            layer->ops->exit(v);
            if (st->layers->count >= before) ve_PopLayer(v, 0);
        } else {
            ve_PopLayer(v, 0);
        }
    }
    if (st->layer && st->layer->modified) v->flags |= VE_MODIFIED;
    return 0;
}

int ve_PopLayerAndRepaint(Vrect* v) {
    if (ve_PopLayer(v, 0) != 0) return -1;
    EditLayer* layer = ve_CurrentLayer(v);
    if (layer) ve_InvalidateRegion(v, layer->handles);
    return vr_repaint_views(v);
}

// ---- events and coordinates ----------------------------------------------------------------

int ve_DispatchEvent(void* data, DeviceEvent* event, DrawDevice* device) {
    auto* v = static_cast<Vrect*>(data);
    if (!v) return 1;
    vr_SetCurrent(v);
    if (!(v->flags & VE_ATTACHED)) return 1;
    EditLayer* layer = ve_CurrentLayer(v);
    if (!layer || !layer->ops || !layer->ops->event) return 1;
    return layer->ops->event(layer, event, device);
}

int ve_SnapToGrid(Vrect* v, float p[2]) {
    if (!v || !v->props) return -1;
    // Within 8 pixels of an intersection on both axes; no spacing (0 or
    // less) snaps nothing.
    static const float identity[6] = {1, 0, 0, 1, 0, 0};
    EditState* st = ve_State(v);
    ve_GridSnapPoint(v->props->grid, st ? st->view.inverse : identity, p);
    return 0;
}

int ve_DevicePointToPage(Vrect* v, const DeviceEvent* e, int snap, float p[2]) {
    EditState* st = ve_State(v);
    if (!st || !e) return -1;
    map_point(st->view.inverse, float(e->x), float(e->y), &p[0], &p[1]);
    if (snap && (v->flags & VE_SNAP_GRID)) ve_SnapToGrid(v, p);
    if (snap && (v->flags & VE_SNAP_GUIDES)) ve_SnapPointToGuides(v, p);
    return 0;
}

int ve_VisibleRect(Vrect* v, float rect[4]) {
    EditState* st = ve_State(v);
    if (!st || !st->view.device) return -1;
    const float dr[4] = {0, 0, float(st->view.device->width - 1), float(st->view.device->height - 1)};
    FloatRect r = map_rect(st->view.inverse, dr);
    rect[0] = r.x0;
    rect[1] = r.y0;
    rect[2] = r.x1;
    rect[3] = r.y1;
    return 0;
}

int ve_BeginViewDrawing(Vrect* v) {
    EditState* st = ve_State(v);
    if (!st || !st->view.device) return -1;
    if (dev_SetCurrent(st->view.device) != 0 || dev_GSave() != 0) return -1;
    return 0;
}

int ve_EndViewDrawing(Vrect* v) {
    int rc = dev_GRestore();
    // Drawn outside the window's paint (handles shown or taken away after
    // a click, a band, a command): to the screen now, as a repaint does.
    EditState* st = ve_State(v);
    if (st && st->view.device && dev_Kind(st->view.device) == DEV_KIND_WINDOW) glx_DrawFlush();
    return rc;
}

int ve_DisplayDrawing(Vrect* v, int flags) {
    if (!v) return -1;
    EditState* st = ve_State(v);
    if ((flags & 0x20) || !st || !st->layers) {
        dev_GSave();
        for (Ll2Node* n = v->objects ? v->objects->head : nullptr; n; n = n->next)
            draw_with_members(static_cast<DrawObject*>(n->data), (flags & 0x40) ? 2 : 0);
        dev_GRestore();
        return 0;
    }
    // Nested layers may draw objects of the layers below again (an edited
    // text over the others): a draw batch then draws each object once, in
    // the place of its last drawing.  The base layer alone draws straight
    // away (queuing costs a search of the batch for every object).
    // The guides lie under the objects, in the page space the caller has
    // set up for the drawing.
    if (v->flags & VE_GUIDES_SHOWN) ve_DrawGuides(v);
    bool batch = st->layers->count > 1;
    if (batch) ob_DrawBatchBegin();
    for (Ll2Node* n = st->layers->head; n; n = n->next) {
        auto* layer = static_cast<EditLayer*>(n->data);
        if (layer->ops && layer->ops->display) layer->ops->display(layer, flags);
    }
    if (batch) ob_DrawBatchEnd();
    return 0;
}

// ---- damage and repaint ---------------------------------------------------------------------

// Device pixels added around a repainted area: half a handle and one.
constexpr float kHandleMargin = 6;

int ve_RepaintObject(Vrect* v, DrawObject* o) {
    float box[4];
    if (!o || ob_VisibleBounds(o, box) != 0) return -1;
    return ve_InvalidateRect(v, box);
}

int ve_InvalidateRect(Vrect* v, const float rect[4]) {
    if (!v || !rect) return -1;
    for_each_view(v,
                  [](DrawView* view, void* u) {
                      if (!view->device || !view->device->ops || !view->device->ops->add_damage_rect) return 0;
                      FloatRect r = map_rect(view->matrix, static_cast<const float*>(u));
                      // Whole pixels around the area, so antialiased edges go
                      // too, and the handles of a selected object (9 pixels
                      // square, centred on its edges) are drawn whole again.
                      r.x0 = std::floor(r.x0) - kHandleMargin;
                      r.y0 = std::floor(r.y0) - kHandleMargin;
                      r.x1 = std::ceil(r.x1) + kHandleMargin;
                      r.y1 = std::ceil(r.y1) + kHandleMargin;
                      DrawDevice* d = view->device;
                      d->ops->add_damage_rect(d, &r);
                      // Many damaged areas (an undo of many steps, a long
                      // gesture) become their bounding box: the repaint's
                      // clip to thousands of rectangles costs far more than
                      // drawing the area between them.
                      RectList* damage = d->priv ? d->priv->damage : nullptr;
                      if (damage && damage->rects && damage->rects->count > kMaxDamageRects) {
                          FloatRect all = damage->bounds;
                          if (d->ops->discard_damage) d->ops->discard_damage(d);
                          d->ops->add_damage_rect(d, &all);
                      }
                      return 0;
                  },
                  const_cast<float*>(rect));
    return 0;
}

int ve_InvalidateRegion(Vrect* v, const RectList* region) {
    if (!v || !region || !region->rects) return 0;
    for (Ll2Node* n = region->rects->head; n; n = n->next) {
        auto* r = static_cast<FloatRect*>(n->data);
        const float box[4] = {r->x0, r->y0, r->x1, r->y1};
        ve_InvalidateRect(v, box);
    }
    return 0;
}

void ve_RepaintBatchBegin() {
    if (!g_batch_pending) g_batch_pending = ll2_create();
    g_batch_depth++;
}

void ve_RepaintBatchEnd() {
    if (g_batch_depth <= 0) return;
    if (--g_batch_depth > 0 || !g_batch_pending) return;
    // Repainting may open batches of its own; the list is taken first.
    while (g_batch_pending->head) {
        auto* v = static_cast<Vrect*>(g_batch_pending->head->data);
        ll2_remove(g_batch_pending, g_batch_pending->head, nullptr, nullptr);
        vr_repaint_views(v);
    }
}

int ve_RepaintPending(const Vrect* v) {
    if (g_batch_depth <= 0 || !g_batch_pending || !v) return 0;
    for (Ll2Node* n = g_batch_pending->head; n; n = n->next)
        if (n->data == v) return 1;
    return 0;
}

int vr_repaint_views(Vrect* v) {
    if (!v) return -1;
    if (g_batch_depth > 0 && g_batch_pending) {
        for (Ll2Node* n = g_batch_pending->head; n; n = n->next)
            if (n->data == v) return 0;
        return ll2_append(g_batch_pending, v) ? 0 : -1;
    }
    bool shown = false;
    for_each_view(v,
                  [](DrawView* view, void* shown) {
                      DrawDevice* d = view->device;
                      if (!d || !d->draw_handler) return 0;
                      bool window = dev_Kind(d) == DEV_KIND_WINDOW;
                      if (window) *static_cast<bool*>(shown) = true;
                      if (window) dev_PushCursor(d, "hglass");
                      d->draw_handler(d, d->handler_data, 0);
                      // Drawn outside the window's paint (after a click or
                      // a key, or from another window's event such as a
                      // dialog's Apply): to the screen now.
                      if (window) glx_DrawFlush();
                      if (window) dev_PopCursor(d);
                      return 0;
                  },
                  &shown);
    // A scene's drawing that changed on the screen (an edit in the
    // editor, the end of a text or cell edit): its thumbnail is drawn
    // again the next time the sorter shows it.
    if (shown) {
        Presentation* p = pres_FindByDrawing(v);
        if (!p) p = pres_Current();
        if (Scene* s = pres_SceneByDrawing(p, v)) {
            s->layer_flags |= SCENE_THUMB_STALE;
            pres_MasterThumbnailsStale(p, s);
        }
    }
    return 0;
}

int ve_RepaintViewsLater(Vrect* v) {
    if (!v) return -1;
    for_each_view(v,
                  [](DrawView* view, void*) {
                      if (GlxDialogItem* item = view->device ? dev_WindowItem(view->device) : nullptr)
                          glx_ItemInvalidate(item);
                      return 0;
                  },
                  nullptr);
    return 0;
}

void ve_RepaintForget(Vrect* v) {
    if (!g_batch_pending) return;
    for (Ll2Node* n = g_batch_pending->head; n; n = n->next)
        if (n->data == v) {
            ll2_remove(g_batch_pending, n, nullptr, nullptr);
            return;
        }
}

// ---- views of a drawing -----------------------------------------------------------------------

VrectViews* ve_Views(Vrect* v, int make) {
    if (!v) return nullptr;
    if (v->views || !make) return v->views;
    auto* r = static_cast<VrectViews*>(glx_MemTryAllocZeroed(sizeof(VrectViews)));
    if (!r) return nullptr;
    r->drawing = v;
    static bool hooked = false;
    if (!hooked) {
        dev_SetGoingHook(forget_device);
        hooked = true;
    }
    v->views = r;
    // Listed only when the editor's destroy will take it off the list (a
    // drawing made before the editor's table was installed keeps the
    // model's and is never destroyed through op_destroy).
    if (!v->ops || v->ops->destroy_vrect != op_destroy) return r;
    r->next = g_view_records;
    if (r->next) r->next->prev = r;
    g_view_records = r;
    return r;
}

int ve_AttachView(Vrect* v, DrawView* view) {
    if (!v || !view) return -1;
    if (!ve_Views(v, 1)) return -1;
    if (!v->views->set && !(v->views->set = hash_create(10, view_hash, view_equal))) return -1;
    if (DrawView* old = static_cast<DrawView*>(hash_find(v->views->set, view, nullptr))) {
        if (old == view) return 0;
        hash_remove(v->views->set, view, nullptr, nullptr);   // the device's newer view replaces it
    }
    return hash_add(v->views->set, view, nullptr) == 0 ? 0 : -1;
}

int ve_DetachView(Vrect* v, DrawView* view) {
    if (!v || !view || !v->views || !v->views->set) return 0;
    hash_remove(v->views->set, view, nullptr, nullptr);
    return 0;
}

int ve_ViewCount(const Vrect* v) {
    if (!v || !v->views || !v->views->set) return 0;
    int n = 0;
    hash_walk(v->views->set,
              [](void*, void* u) {
                  ++*static_cast<int*>(u);
                  return 0;
              },
              &n);
    return n;
}
