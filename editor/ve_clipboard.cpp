// ve_clipboard.cpp - copy and paste of objects (ve_clipboard.h).
#include "editor/ve_clipboard.h"

#include <algorithm>
#include <cmath>

#include "core/ll2.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "kit/glx_image.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_commands.h"
#include "editor/ve_create.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "editor/ve_tooldraw.h"
#include "editor/ve_text.h"
#include "editor/wclip.h"
#include "raster/pmap.h"
#include "text/txt_record.h"

namespace {

PasteOffset g_offset = {8, 8};   // process-wide

// The objects become the selection; the old selection's handles go.  The
// new handles are drawn at once when `draw` is set, else by the repaint
// that follows (pasted objects move first: handles drawn where they stood
// would stay on the screen).
void select_only(Vrect* drawing, Ll2List* objects, int draw = 1) {
    Ll2List* sel = ve_Selection(drawing);
    if (sel && sel->count) {
        Ll2List* old = ll2_copy(sel, nullptr, nullptr, nullptr);
        for (Ll2Node* n = old ? old->head : nullptr; n; n = n->next)
            ve_DeselectObject(drawing, static_cast<DrawObject*>(n->data), 1);
        ll2_destroy(old, nullptr, nullptr);
    }
    for (Ll2Node* n = objects->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o->list_node) ve_InsertFront(drawing, o);
        ve_SelectObject(drawing, o, 1, draw);
    }
}

// The picture other programs get of a copy: the objects drawn on white at
// one pixel a point (scaled down to at most kPictureSide pixels a side),
// the page's top at the picture's top.  Null when there is nothing to draw
// or no memory.
constexpr float kPictureSide = 2048;

pmap* selection_picture(Ll2List* objects) {
    float b[4] = {0, 0, 0, 0};
    bool any = false;
    for (Ll2Node* n = objects ? objects->head : nullptr; n; n = n->next) {
        float o[4];
        if (ob_VisibleBounds(static_cast<DrawObject*>(n->data), o) != 0) continue;
        if (!(std::isfinite(o[0]) && std::isfinite(o[1]) && std::isfinite(o[2]) && std::isfinite(o[3]))) continue;
        if (!any) std::copy(o, o + 4, b);
        b[0] = std::min(b[0], o[0]);
        b[1] = std::min(b[1], o[1]);
        b[2] = std::max(b[2], o[2]);
        b[3] = std::max(b[3], o[3]);
        any = true;
    }
    if (!any) return nullptr;
    float W = std::max(1.0f, b[2] - b[0]), H = std::max(1.0f, b[3] - b[1]);
    float s = std::min(1.0f, kPictureSide / std::max(W, H));
    int w = std::max(1, int(std::ceil(W * s))), h = std::max(1, int(std::ceil(H * s)));
    GlxImage* img = glx_ImageCreate(w, h, 24);
    if (!img) return nullptr;
    DrawDevice* d = dev_NewOnImage(img, w, h, 24);   // owns the image
    if (!d) return nullptr;
    DrawDevice* was = dev_Current();
    dev_SetCurrent(d);
    dev_GSave();
    GState g{};
    g.color[1] = g.color[2] = g.color[3] = 255;
    dev_SetGState(GS_COLOR, &g);
    dev_FillRect(0, 0, w, h);
    // Page to device as in a view: y turned over, the bounds' top-left at
    // the picture's top-left.
    const float m[6] = {s, 0, 0, -s, -b[0] * s, float(h) + b[1] * s};
    dev_ConcatMatrix(m);
    for (Ll2Node* n = objects->head; n; n = n->next) ob_Draw(static_cast<DrawObject*>(n->data), 0);
    dev_GRestore();
    dev_SetCurrent(was);
    pmap* out = pmap_create(w, h, 24, nullptr);
    if (out) {
        for (int y = 0; y < h; y++) {
            uint8_t* row = out->pixels + int64_t(y + out->yoff) * out->stride + int64_t(out->xoff) * 3;
            for (int x = 0; x < w; x++) {
                // The device's y grows upwards from the image's first row.
                uint32_t rgb = glx_ImagePixelRGB(img, x, h - 1 - y);
                row[3 * x] = uint8_t(rgb >> 16);
                row[3 * x + 1] = uint8_t(rgb >> 8);
                row[3 * x + 2] = uint8_t(rgb);
            }
        }
    }
    dev_Destroy(d);
    return out;
}

}  // namespace

const PasteOffset* ve_PasteOffset() { return &g_offset; }

int ve_CopyCommand(Vrect* drawing) {
    if (!drawing || !drawing->ops || !drawing->ops->copy_selection) {
        qve_ShowActionLabel("QVE_COPY1");
        return -1;
    }
    return drawing->ops->copy_selection(drawing);
}

int ve_PasteCommand(Vrect* drawing) {
    if (!drawing || !drawing->ops || !drawing->ops->paste_clipboard) {
        qve_ShowActionLabel("QVE_PASTE1");
        return -1;
    }
    return drawing->ops->paste_clipboard(drawing);
}

int ve_StoreObjects(FILE* stream, Vrect* drawing, Ll2List* objects) {
    EditLayer* layer = ve_CurrentLayer(drawing);
    if (layer && layer->ops && layer->ops->store) return layer->ops->store(stream, drawing, objects);
    return vr_StoreObjects(stream, drawing, objects);
}

int ve_LoadStream(FILE* stream, Vrect* drawing, Ll2List** out) {
    vr_paste_flag = 1;
    EditLayer* layer = ve_CurrentLayer(drawing);
    if (layer && layer->ops && layer->ops->load) return layer->ops->load(stream, drawing, out);
    return vr_LoadStream(stream, drawing, out);
}

int ve_CopySelection(Vrect* drawing) {
    if (!drawing) return -1;
    FILE* f = wclip_WriteBegin();
    if (!f) {
        qve_ShowActionLabel("QVE_COPY");
        return -1;
    }
    Ll2List* list = ll2_create();
    bool ok = list != nullptr;
    // Selected objects, in stacking order, that may be copied.
    for (Ll2Node* n = drawing->objects ? drawing->objects->head : nullptr; ok && n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!(o->flags & OB_SELECTED) || ob_IsLocked(o, 0x100)) continue;
        if (!ll2_append(list, o)) ok = false;
    }
    if (!ok) {
        vt_Trace("ve_clipboard", __LINE__, "Couldn't append to ll2");
        if (list) ll2_destroy(list, nullptr, nullptr);
        wclip_End(f);
        return -1;
    }
    vr_selection_copy_flag = 1;
    int rc = ve_StoreObjects(f, drawing, list);
    vr_selection_copy_flag = 0;
    if (rc != 0) {
        wclip_End(f);
    } else {
        // The file is complete before anybody is told of it.
        if (fflush(f) != 0) rc = -1;
        if (rc == 0) {
            wclip_PutTransferFileName();
            // Other programs get a picture of the copy beside our format.
            if (pmap* picture = selection_picture(list)) {
                wclip_PutImage(picture);
                pmap_Free(picture);
            }
            rc = wclip_End(f);
        } else {
            wclip_End(f);
        }
    }
    ll2_destroy(list, nullptr, nullptr);
    g_offset = {8, 8};
    return rc;
}

namespace {

// Pasted bullet charts bring their charts into the scene whose drawing
// they landed in, after its last chart: that drawing's own presentation
// and scene, whichever is current.  A master lists no bullet charts: one
// pasted there stays a drawing object that alone holds its chart.
int adopt_bullet_charts(Vrect* drawing, Ll2List* list, int depth) {
    if (!list || depth > 64) return 0;
    Presentation* p = pres_FindByDrawing(drawing);
    Scene* s = p ? pres_SceneByDrawing(p, drawing) : nullptr;
    const StyleSheet* sheet = p && p->style ? p->style->sheet : nullptr;
    if (!s || (sheet && (s == sheet->scene_master || s == sheet->title_master))) return 0;
    for (Ll2Node* n = list->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o) continue;
        if (o->kind == OB_KIND_BCHART && o->kind_data) {
            SceneChart* c = static_cast<BchKindData*>(o->kind_data)->chart;
            if (c && !pres_FindByChart(c))
                if (int st = AddChartToSlide(p, c, s, pres_SceneLastChart(s), 0); st < 0) return st;
        }
        if (int st = adopt_bullet_charts(drawing, ob_Members(o), depth + 1); st < 0) return st;
    }
    return 0;
}

// A pasted text object that owns its text stands for none of the receiving
// scene's own texts (a copy of a title placeholder brings a text of its
// own): it is a text of the user's, which find and the speller search with
// the drawing's objects.  One that borrows its text shows a text searched
// where it belongs.
void mark_users_text(DrawObject* o) {
    if (!o || o->kind != OB_KIND_TEXT || !o->kind_data) return;
    auto* d = static_cast<DocKindData*>(o->kind_data);
    if (d->text && !(d->doc_flags & 0x20u)) d->doc_flags |= 0x40u;
}

}  // namespace

int ve_PasteFromStream(FILE* stream, Vrect* drawing, float dx, float dy) {
    Ll2List* list = nullptr;
    int rc = ve_LoadStream(stream, drawing, &list);
    vr_paste_flag = 0;
    if (rc != 0) {
        if (list) ll2_destroy(list, nullptr, nullptr);
        return rc;
    }
    if (!list) return -1;
    if (list->count == 0) {
        ll2_destroy(list, nullptr, nullptr);
        return 0;
    }
    adopt_bullet_charts(drawing, list, 0);
    for (Ll2Node* n = list->head; n; n = n->next) mark_users_text(static_cast<DrawObject*>(n->data));
    ve_SelectionHandlesRebuild(drawing);
    select_only(drawing, list, 0);
    Ll2List* sel = ve_Selection(drawing);
    for (Ll2Node* n = sel ? sel->head : nullptr; n; n = n->next) ob_SaveMatrix(static_cast<DrawObject*>(n->data), 1);
    for (Ll2Node* n = sel ? sel->head : nullptr; n; n = n->next)
        ob_MoveBy(static_cast<DrawObject*>(n->data), dx, dy, 1);
    ve_SelectionHandlesRebuild(drawing);
    EditLayer* layer = ve_CurrentLayer(drawing);
    if (layer && layer->handles) ve_InvalidateRegion(drawing, layer->handles);
    vr_repaint_views(drawing);
    ll2_destroy(list, nullptr, nullptr);
    return 0;
}

namespace {

void take_image(void* data, pmap* image) { *static_cast<pmap**>(data) = image; }
void take_text(void* data, GlxChar* text) { *static_cast<GlxChar**>(data) = text; }

// A picture or a text another program put on the clipboard, as a new
// object at the paste offset; null when there is neither.
DrawObject* outside_object(Vrect* drawing, float dx, float dy) {
    float origin[2] = {dx, dy};
    pmap* image = nullptr;
    if (wclip_GetImage(take_image, &image) == 0 && image) {
        float r[4] = {dx, dy, dx + float(image->width), dy + float(image->height)};
        PathRecord* frame = path_NewRect(r);
        DrawObject* o = frame ? ob_image_New(image, origin, frame, 0, ve_NewObjectAttributes(drawing), drawing->obm)
                              : nullptr;
        if (!o) {
            path_Free(frame);
            pmap_Free(image);
        }
        return o;
    }
    GlxChar* text = nullptr;
    if (wclip_GetKitString(take_text, &text) == 0 && text) {
        TextRecord* t = ve_TextFromString(text);
        glx_StringFree(text);
        float r[4] = {dx, dy, dx + 300, dy + 50};
        PathRecord* frame = t ? path_NewRect(r) : nullptr;
        DrawObject* o = frame ? ob_doc_New(t, origin, frame, ve_NewObjectAttributes(drawing), drawing->obm) : nullptr;
        if (!o) {
            path_Free(frame);
            if (t) txt_Free(t);
        }
        return o;
    }
    return nullptr;
}

}  // namespace

int ve_PasteObjects(Vrect* drawing) {
    if (!drawing) return -1;
    FILE* f = wclip_ReadBegin();
    if (!f) {
        // Not ours: a picture or a text of another program.
        DrawObject* o = outside_object(drawing, g_offset.dx, g_offset.dy);
        if (!o) {
            qve_ShowActionLabel("QVE_PASTE");
            return -1;
        }
        mark_users_text(o);
        Ll2List* one = ll2_create();
        if (!one || !ll2_append(one, o)) {
            if (one) ll2_destroy(one, nullptr, nullptr);
            ob_Destroy(o);
            return -1;
        }
        ve_SelectionHandlesRebuild(drawing);
        select_only(drawing, one);
        ll2_destroy(one, nullptr, nullptr);
        ve_SelectionHandlesRebuild(drawing);
        vr_repaint_views(drawing);
        g_offset.dx += 8;
        g_offset.dy += 8;
        return 0;
    }
    int rc = ve_PasteFromStream(f, drawing, g_offset.dx, g_offset.dy);
    g_offset.dx += 8;
    g_offset.dy += 8;
    wclip_End(f);
    return rc;
}
