// ob_image.cpp - image objects (kind 4): a picture placed in a frame whose
// default size is the picture's size in points.
//
// The kind data owns its frame path and its picture; the picture is
// destroyed through the raster library (host hooks), and a copy gets its
// own duplicate.
#include <cstring>

#include "core/qxdr_container.h"
#include "drawing/dr_hooks.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "kit/glx.h"

namespace {

ImageKindData* idata(DrawObject* o) { return static_cast<ImageKindData*>(o->kind_data); }

// The host's hook comes first and the raster library's own is the fallback; only one of them runs,
// so the picture is released once.
void destroy_picture(pmap* p) {
    if (!p) return;
    if (dr_HostOps()->pmap_destroy) dr_HostOps()->pmap_destroy(p);
    else if (qxdr_raster_hooks() && qxdr_raster_hooks()->destroy) qxdr_raster_hooks()->destroy(p);
}

// Zeroed memory means frame and picture start as null, which the lazy frame building and
// image_free_data depend on.
void* image_new_data(DrawObject*) { return glx_MemTryAllocZeroed(sizeof(ImageKindData)); }

// Fills the data already allocated for nw. The frame is copied and the picture duplicated, because
// each object frees its own in image_free_data and a shared pointer would be freed twice. A source
// without a picture is reported but still counts as copied.
int image_copy_data(DrawObject* nw, DrawObject* src, HashTable*) {
    ImageKindData* d = idata(nw);
    ImageKindData* s = idata(src);
    if (!d || !s) return -1;
    if (s->frame) d->frame = path_Copy(s->frame);
    std::memcpy(d->bounds, s->bounds, sizeof d->bounds);
    std::memcpy(d->origin, s->origin, sizeof d->origin);
    d->word1 = s->word1;
    d->word2 = s->word2;
    d->bitmap = s->bitmap;
    if (!s->picture) {
        ob_Report("No pmap to copy");
    } else if (dr_HostOps()->pmap_duplicate) {
        d->picture = dr_HostOps()->pmap_duplicate(s->picture);
    }
    return 0;
}

// Clearing kind_data at the end makes a second call return at once.
int image_free_data(DrawObject* o) {
    ImageKindData* d = idata(o);
    if (!d) return 0;
    path_Free(d->frame);
    destroy_picture(d->picture);
    glx_MemFree(d);
    o->kind_data = nullptr;
    return 0;
}

// The frame is built on first request, so this can return null when there is no picture to size it
// from.
PathRecord* image_model_path(DrawObject* o) {
    ImageKindData* d = idata(o);
    if (!d) return nullptr;
    if (!d->frame) ob_image_SetFrame(o, nullptr);
    return d->frame;
}

// Reports success even without data, giving an empty box. Building the frame also fills d->bounds,
// so it must happen before the copy.
int image_model_bounds(DrawObject* o, float box[4]) {
    ImageKindData* d = idata(o);
    if (!d) {
        box[0] = box[1] = box[2] = box[3] = 0;
        return 0;
    }
    if (!d->frame) ob_image_SetFrame(o, nullptr);
    std::memcpy(box, d->bounds, sizeof d->bounds);
    return 0;
}

// A transform only makes the display stale, because the bounds are kept in model space. They are
// worked out again only for a new or reshaped object, from its frame or by building the default
// one.
int image_notify(DrawObject* o, uint32_t* flags, const void*) {
    if (*flags & (NT_NEW | NT_UPDATE | NT_RESHAPE | NT_TRANSFORM)) {
        o->flags |= OB_DIRTY;
        ob_MarkDisplayDirty(o, 0xf0);
    }
    ImageKindData* d = idata(o);
    if (!d || !(*flags & (NT_NEW | NT_RESHAPE))) return 0;
    if (d->frame) return path_BBox(d->frame, d->bounds);
    return ob_image_SetFrame(o, nullptr);
}

// The frame is in model coordinates, so the point is mapped back first. If the matrix has no
// inverse the result is 0.
int image_nearest(DrawObject* o, float x, float y) {
    if (ob_InverseMap(o, &x, &y) != 0) return 0;
    return ob_path_NearestEnd(image_model_path(o), x, y);
}

// The point is left in model coordinates; ref_point in ob_handles.cpp maps it through the saved or
// current matrix.
int image_ref_point(DrawObject* o, int index, float* x, float* y) {
    return ob_path_EndPoint(image_model_path(o), index, x, y);
}

}  // namespace

// A null slot means the common behaviour applies where the caller tests for it: ob_HitTest,
// ob_HandleList and ob_MoveBy then use their default functions, so images get eight box handles.
const ClassOps ob_kImageOps = {
    .new_data = image_new_data,
    .copy_data = image_copy_data,
    .free_data = image_free_data,
    .model_path = image_model_path,
    .model_bounds = image_model_bounds,
    .on_notify = image_notify,
    .select = ob_DefaultSelect,
    .deselect = ob_DefaultDeselect,
    .draw_handles = nullptr,
    .handle_list = nullptr,
    .nearest_point = image_nearest,
    .ref_point = image_ref_point,
    .hit_test = nullptr,
    .draw_stroke = nullptr,
    .draw_fill = ob_image_DrawFill,
    .draw_outline = nullptr,
    .draw_shadow = nullptr,
    .update_path = nullptr,
    .translate_path = nullptr,
    .device_path = nullptr,
    .device_bounds = nullptr,
    .display = ob_image_Display,
    .move_display = nullptr,
    .undisplay = ob_image_Undisplay,
    .display_bounds = nullptr,
    .drop_path = nullptr,
    .set_smooth = nullptr,
    .set_closed = nullptr,
    .set_path = nullptr,
    .aux_op = nullptr,
    .write_ps = ob_image_WritePs,
    .after_load = nullptr,
    .members = nullptr,
    .text_highlight = nullptr,
    .lock = nullptr,
    .unlock = nullptr,
};

// Gives the scale from pixels to points, at 72 points to the inch: 144 dpi gives 0.5. A picture
// with no stated resolution keeps the identity, one point per pixel.
int ob_image_PictureResolution(const pmap* p, float m[6]) {
    int w, h, depth;
    float dpi = 0;
    if (!p || !dr_HostOps()->pmap_info || dr_HostOps()->pmap_info(p, &w, &h, &depth, &dpi) != 0) {
        ob_Report("Image has no dpi (no pmap)");
        return -1;
    }
    ob_MatrixIdentity(m);
    if (dpi != 0) m[0] = m[3] = 72.0f / dpi;
    return 0;
}

int ob_image_Resolution(DrawObject* o, float m[6]) {
    ImageKindData* d = o ? idata(o) : nullptr;
    return ob_image_PictureResolution(d ? d->picture : nullptr, m);
}

// Takes ownership of frame and frees the old one, unless it is the same path handed back. A null
// frame asks for the default rectangle, if there is a picture. At 144 dpi a picture of 300 by 150
// pixels gets a frame of 150 by 75 points.
int ob_image_SetFrame(DrawObject* o, PathRecord* frame) {
    ImageKindData* d = o ? idata(o) : nullptr;
    if (!d) return -1;
    if (d->frame != frame) path_Free(d->frame);
    d->frame = nullptr;
    if (!frame && d->picture) {
        float m[6];
        int w, h, depth;
        float dpi;
        // ob_image_Resolution goes first because it also checks that the pmap_info hook exists;
        // the second call relies on that.
        if (ob_image_Resolution(o, m) != 0 ||
            dr_HostOps()->pmap_info(d->picture, &w, &h, &depth, &dpi) != 0)
            return -1;
        float x = d->origin[0], y = d->origin[1];
        float fw = float(w) * m[0], fh = float(h) * m[3];
        PathRecord* p = path_New(5);
        if (!p) return -1;
        // path_AddElement returns nonzero on failure, so the chain stops at the first one and the
        // partial path is freed.
        if (path_AddElement(p, PATH_MOVETO, double(x), double(y)) ||
            path_AddElement(p, PATH_LINETO, double(x + fw), double(y)) ||
            path_AddElement(p, PATH_LINETO, double(x + fw), double(y + fh)) ||
            path_AddElement(p, PATH_LINETO, double(x), double(y + fh)) ||
            path_AddElement(p, PATH_CLOSEPATH)) {
            path_Free(p);
            return -1;
        }
        frame = p;
    }
    d->frame = frame;
    if (frame) path_BBox(frame, d->bounds);
    return 0;
}

// The new object takes over picture and frame and frees them with its data, so the caller must
// not.
DrawObject* ob_image_New(pmap* picture, const float origin[2], PathRecord* frame, int bitmap,
                         AttrSet* attrs, ObjectManager* m) {
    DrawObject* o = ob_New(OB_KIND_IMAGE, attrs, m);
    if (!o) return nullptr;
    ImageKindData* d = idata(o);
    if (d) {
        // Origin and picture must be set before ob_image_SetFrame, which reads both when it builds
        // the default frame.
        if (origin) std::memcpy(d->origin, origin, sizeof d->origin);
        d->picture = picture;
        d->bitmap = bitmap;
        d->word1 = d->word2 = 0;
        ob_image_SetFrame(o, frame);
    }
    return o;
}

