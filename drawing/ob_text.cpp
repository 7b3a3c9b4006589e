// ob_text.cpp - kind data of text objects (6) and bullet-chart objects
// (200): construction, copying, freeing, frame geometry and notification.
//
// A text object owns its frame and its text record (unless doc_flags has
// 0x20); a copy gets its own text through the text subsystem's copy.  A
// bullet-chart object owns its frame and holds one counted reference to
// its chart record: a copy shares the record by reference, and the record
// is destroyed with its last holder, never twice.
#include <cstring>
#include <unordered_map>

#include "document/pres_model.h"
#include "drawing/dr_hooks.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "drawing/ob_text_display.h"
#include "kit/glx.h"

namespace {

DocKindData* ddata(DrawObject* o) { return static_cast<DocKindData*>(o->kind_data); }
BchKindData* bdata(DrawObject* o) { return static_cast<BchKindData*>(o->kind_data); }

// Holders of chart records beyond the first.  A record absent from the
// table has exactly one holder.
std::unordered_map<SceneChart*, int>& chart_refs() {
    static std::unordered_map<SceneChart*, int> refs;
    return refs;
}

// ---- text ---------------------------------------------------------------------

void* doc_new_data(DrawObject*) { return glx_MemTryAllocZeroed(sizeof(DocKindData)); }

int doc_copy_data(DrawObject* nw, DrawObject* src, HashTable*) {
    DocKindData* d = ddata(nw);
    DocKindData* s = ddata(src);
    if (!d || !s) return -1;
    if (s->frame) {
        d->frame = path_Copy(s->frame);
        if (!d->frame) return -1;
    }
    std::memcpy(d->bounds, s->bounds, sizeof d->bounds);
    std::memcpy(d->origin, s->origin, sizeof d->origin);
    if (s->text && dr_HostOps()->text_copy) {
        d->text = dr_HostOps()->text_copy(s->text);
        if (!d->text) return -1;   // out of memory
    }
    d->doc_flags = 0x3;
    return 0;
}

int doc_free_data(DrawObject* o) {
    DocKindData* d = ddata(o);
    if (!d) return 0;
    path_Free(d->frame);
    if (d->text && !(d->doc_flags & 0x20) && dr_HostOps()->text_free)
        dr_HostOps()->text_free(d->text);
    glx_MemFree(d);
    o->kind_data = nullptr;
    return 0;
}

PathRecord* doc_model_path(DrawObject* o) { return ddata(o) ? ddata(o)->frame : nullptr; }

int doc_model_bounds(DrawObject* o, float box[4]) {
    if (ddata(o)) std::memcpy(box, ddata(o)->bounds, sizeof(float) * 4);
    else box[0] = box[1] = box[2] = box[3] = 0;
    return 0;
}

int doc_on_notify(DrawObject* o, uint32_t* flags, const void*) {
    ob_MarkDirtyAfter(o, *flags);
    DocKindData* d = ddata(o);
    if ((*flags & (NT_NEW | NT_RESHAPE)) && d && d->frame) path_BBox(d->frame, d->bounds);
    return 0;
}

int doc_update_path(DrawObject* o) { return ob_DefaultUpdatePath(o) != 0 ? -1 : 0; }

int frame_nearest(DrawObject* o, PathRecord* frame, float x, float y) {
    if (ob_InverseMap(o, &x, &y) != 0) return 0;
    return ob_path_NearestEnd(frame, x, y);
}

int doc_nearest(DrawObject* o, float x, float y) { return frame_nearest(o, doc_model_path(o), x, y); }

int doc_ref_point(DrawObject* o, int index, float* x, float* y) {
    return ob_path_EndPoint(doc_model_path(o), index, x, y);
}

// ---- bullet chart ------------------------------------------------------------------

void* bch_new_data(DrawObject*) { return glx_MemTryAllocZeroed(sizeof(BchKindData)); }

int bch_copy_data(DrawObject* nw, DrawObject* src, HashTable*) {
    BchKindData* d = bdata(nw);
    BchKindData* s = bdata(src);
    if (!d || !s) return -1;
    if (s->frame) {
        d->frame = path_Copy(s->frame);
        if (!d->frame) return -1;
    }
    std::memcpy(d->bounds, s->bounds, sizeof d->bounds);
    std::memcpy(d->origin, s->origin, sizeof d->origin);
    d->chart = s->chart;
    if (d->chart) ob_ChartRetain(d->chart);
    d->bch_mode = s->bch_mode;
    return 0;
}

int bch_free_data(DrawObject* o) {
    BchKindData* d = bdata(o);
    if (!d) return 0;
    path_Free(d->frame);
    if (d->chart) ob_ChartRelease(d->chart);
    glx_MemFree(d);
    o->kind_data = nullptr;
    return 0;
}

PathRecord* bch_model_path(DrawObject* o) { return bdata(o) ? bdata(o)->frame : nullptr; }

int bch_model_bounds(DrawObject* o, float box[4]) {
    if (bdata(o)) std::memcpy(box, bdata(o)->bounds, sizeof(float) * 4);
    else box[0] = box[1] = box[2] = box[3] = 0;
    return 0;
}

// A new or reshaped frame gives new bounds; selecting the object makes its
// chart the current chart of the presentation that holds it.
int bch_on_notify(DrawObject* o, uint32_t* flags, const void* arg) {
    ob_MarkDirtyAfter(o, *flags);
    BchKindData* d = bdata(o);
    if ((*flags & (NT_NEW | NT_RESHAPE)) && d && d->frame) return path_BBox(d->frame, d->bounds);
    if ((*flags & NT_SELECT) && arg && *static_cast<const int32_t*>(arg) == 1 && d && d->chart) {
        if (Presentation* p = pres_FindByChart(d->chart)) pres_SetCurrentChart(p, d->chart);
    }
    return 0;
}

int bch_update_path(DrawObject* o) {
    if (ob_DefaultUpdatePath(o) != 0) return -1;
    return ob_DevicePath(o) ? 0 : -1;
}

// A drawing read from its file already has its charts in place; a pasted
// bullet chart's chart joins the scene it is pasted into once the paste
// knows that scene (the editor's paste, after the objects are in).
int bch_after_load(DrawObject* o, int) { return ob_ObserveLendersAfterRead(o); }

int bch_nearest(DrawObject* o, float x, float y) { return frame_nearest(o, bch_model_path(o), x, y); }

int bch_ref_point(DrawObject* o, int index, float* x, float* y) {
    return ob_path_EndPoint(bch_model_path(o), index, x, y);
}

int after_load_observe(DrawObject* o, int) { return ob_ObserveLendersAfterRead(o); }

}  // namespace

const ClassOps ob_kDocOps = {
    .new_data = doc_new_data,
    .copy_data = doc_copy_data,
    .free_data = doc_free_data,
    .model_path = doc_model_path,
    .model_bounds = doc_model_bounds,
    .on_notify = doc_on_notify,
    .select = ob_DefaultSelect,
    .deselect = ob_DefaultDeselect,
    .draw_handles = nullptr,
    .handle_list = nullptr,
    .nearest_point = doc_nearest,
    .ref_point = doc_ref_point,
    .hit_test = nullptr,
    .draw_stroke = nullptr,
    .draw_fill = ob_doc_DrawFill,
    .draw_outline = nullptr,
    .draw_shadow = nullptr,
    .update_path = doc_update_path,
    .translate_path = nullptr,
    .device_path = nullptr,
    .device_bounds = nullptr,
    .display = ob_doc_Display,
    .move_display = nullptr,
    .undisplay = ob_doc_Undisplay,
    .display_bounds = nullptr,
    .drop_path = nullptr,
    .set_smooth = nullptr,
    .set_closed = nullptr,
    .set_path = nullptr,
    .aux_op = nullptr,
    .write_ps = ob_doc_WritePs,
    .after_load = after_load_observe,
    .members = nullptr,
    .text_highlight = ob_doc_ShowText,
    .lock = nullptr,
    .unlock = nullptr,
};

const ClassOps ob_kBchOps = {
    .new_data = bch_new_data,
    .copy_data = bch_copy_data,
    .free_data = bch_free_data,
    .model_path = bch_model_path,
    .model_bounds = bch_model_bounds,
    .on_notify = bch_on_notify,
    .select = ob_DefaultSelect,
    .deselect = ob_DefaultDeselect,
    .draw_handles = nullptr,
    .handle_list = nullptr,
    .nearest_point = bch_nearest,
    .ref_point = bch_ref_point,
    .hit_test = nullptr,
    .draw_stroke = ob_bch_DrawStroke,
    .draw_fill = ob_bch_DrawFill,
    .draw_outline = nullptr,
    .draw_shadow = nullptr,
    .update_path = bch_update_path,
    .translate_path = nullptr,
    .device_path = nullptr,
    .device_bounds = nullptr,
    .display = ob_bch_Display,
    .move_display = nullptr,
    .undisplay = ob_bch_Undisplay,
    .display_bounds = nullptr,
    .drop_path = nullptr,
    .set_smooth = nullptr,
    .set_closed = nullptr,
    .set_path = nullptr,
    .aux_op = nullptr,
    .write_ps = ob_bch_WritePs,
    .after_load = bch_after_load,
    .members = nullptr,
    .text_highlight = ob_bch_ShowText,
    .lock = nullptr,
    .unlock = nullptr,
};

DrawObject* ob_doc_New(TextRecord* text, const float origin[2], PathRecord* frame, AttrSet* attrs,
                       ObjectManager* m) {
    DrawObject* o = ob_New(OB_KIND_TEXT, attrs, m);
    if (!o) return nullptr;
    DocKindData* d = ddata(o);
    if (d) {
        d->frame = frame;
        if (origin) std::memcpy(d->origin, origin, sizeof d->origin);
        if (frame) path_BBox(frame, d->bounds);
        d->text = text;
        d->v_align = 0;
        d->placeholder_word = 0;
        d->doc_flags = 0x3;
    }
    return o;
}

// The saved geometry lives in the text-display part of the object's
// display record: without one there is nothing to save or restore (-1,
// nothing sent).  Saving keeps the matrix; while it is kept the display
// lays the text out in the frame moved by the matrix's gain.  Restoring
// makes that frame the object's (or, never displayed since, moves what the
// matrix gained into the frame), puts the matrix back, and makes the
// frame's corner the origin: the text keeps its size in the new frame.
int ob_doc_SaveGeometry(DrawObject* o) {
    DocDisplay* x = o ? doc_ext(o) : nullptr;
    if (!x) return -1;
    x->flags |= 0x2;
    std::memcpy(x->geometry_matrix, o->matrix, sizeof x->geometry_matrix);
    return 0;
}

int ob_doc_RestoreGeometry(DrawObject* o) {
    DocDisplay* x = o ? doc_ext(o) : nullptr;
    DocKindData* d = o ? ddata(o) : nullptr;
    if (!x || !d || !(x->flags & 0x2)) return -1;
    x->flags &= ~0x2u;
    float keep[6];
    std::memcpy(keep, x->geometry_matrix, sizeof keep);
    if (x->geometry_frame && d->frame) {
        // The display laid the text out in the moved frame: that frame
        // becomes the object's, under the matrix kept at the start.
        path_Free(d->frame);
        d->frame = x->geometry_frame;
        x->geometry_frame = nullptr;
        std::memcpy(o->matrix, keep, sizeof o->matrix);
        path_BBox(d->frame, d->bounds);
        ob_MarkDisplayDirty(o, SI_REBUILD_ALL);
        ob_Notify(o, NT_RESHAPE);
    } else if (ob_doc_SetFrame(o, keep, nullptr, 1) != 0) {
        return -1;
    }
    if (d->frame && path_BBox(d->frame, d->bounds) == 0) {
        d->origin[0] = d->bounds[0];
        d->origin[1] = d->bounds[1];
    }
    return 0;
}

int ob_doc_BakeMatrix(DrawObject* o) {
    DocKindData* d = o ? ddata(o) : nullptr;
    if (!d) return 0;
    if (doc_ext(o)) {
        // Displayed: the display lays the frame out under the matrix (as
        // while a transform is under way) and the restore takes that frame
        // with the identity, telling the object's observers of the reshape.
        float keep[6];
        std::memcpy(keep, o->matrix, sizeof keep);
        ob_MatrixIdentity(o->matrix);
        ob_doc_SaveGeometry(o);
        std::memcpy(o->matrix, keep, sizeof keep);
        ob_UpdateDisplay(o);
        return ob_doc_RestoreGeometry(o) == 0 ? 0 : -1;
    }
    // Not displayed: the matrix goes into the frame directly.
    if (d->frame) {
        PathRecord* moved = path_Transform(d->frame, o->matrix);
        if (!moved) return -1;
        float b[4];
        path_BBox(moved, b);
        d->origin[0] = b[0];
        d->origin[1] = b[1];
        path_Free(d->frame);
        d->frame = moved;
        std::memcpy(d->bounds, b, sizeof b);
    }
    ob_MatrixIdentity(o->matrix);
    o->flags |= OB_DIRTY;
    return 0;
}

DrawObject* ob_bch_New(SceneChart* chart, const float origin[2], PathRecord* frame,
                       AttrSet* attrs, ObjectManager* m) {
    DrawObject* o = ob_New(OB_KIND_BCHART, attrs, m);
    if (!o) return nullptr;
    BchKindData* d = bdata(o);
    if (d) {
        d->frame = frame;
        if (origin) std::memcpy(d->origin, origin, sizeof d->origin);
        if (frame) path_BBox(frame, d->bounds);
        d->chart = chart;
    }
    return o;
}

void ob_ChartRetain(SceneChart* chart) {
    if (!chart) return;
    auto& refs = chart_refs();
    auto it = refs.find(chart);
    if (it == refs.end()) refs[chart] = 2;
    else it->second++;
}

void ob_ChartRelease(SceneChart* chart) {
    if (!chart) return;
    auto& refs = chart_refs();
    auto it = refs.find(chart);
    if (it != refs.end()) {
        if (--it->second <= 1) refs.erase(it);
        return;
    }
    const DrawingHostOps* h = dr_HostOps();
    if (h->chart_unlink_object) h->chart_unlink_object(chart);
    if (h->chart_destroy) h->chart_destroy(chart);
}

void ob_ChartForget(SceneChart* chart) {
    if (chart) chart_refs().erase(chart);
}

int ob_ChartRefCount(SceneChart* chart) {
    if (!chart) return 0;
    auto it = chart_refs().find(chart);
    return it == chart_refs().end() ? 1 : it->second;
}

