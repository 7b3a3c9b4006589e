// ob_image_display.cpp - display of image objects: the picture turned once
// into a kit image under the object's matrix, made again only when an
// image quality, the matrix's linear part or the reduction changes; ends
// in the default display.
//
// Where the current device shows the page smaller than a pixel a point
// (thumbnails, views from afar), the kit image is made at the device's
// size (the picture reduced once, by the object's scale quality) and drawn
// scaled back up to the object's size, so that the device maps it about a
// pixel to a pixel; a picture still held as read is then decoded for that
// reduction only.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "drawing/dev_device.h"
#include "drawing/dr_hooks.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "kit/glx_image.h"

namespace {

// ---- images ----
struct ImageDisplay {
    int32_t scale_q;            // attribute 27 the image was made for; -1 none
    int32_t conv_q;             // attribute 28 likewise
    GlxImage* image;            // the picture under the object's matrix
    float made_for[4];          // the matrix's linear part the image was made for
    float reduced;              // the image is this fraction of the object's size (<= 1)
};

// The fraction of the object's size at which the current device shows the
// page's points (at most 1; 1 without a device).
float device_reduction() {
    double ax = 0, ay = 0, bx = 0, by = 0;
    if (dev_VectorToDevice(1, 0, &ax, &ay) != 0 || dev_VectorToDevice(0, 1, &bx, &by) != 0) return 1;
    double k = std::max(std::hypot(ax, ay), std::hypot(bx, by));
    if (!(k > 0) || k >= 1) return 1;
    // In steps of 1/64, so that a device's rounding does not remake it.
    return float(std::max(1.0, std::ceil(k * 64)) / 64);
}

ImageDisplay* image_ext(DrawObject* o) {
    ShapeInfo* si = ob_ShapeInfo(o);
    return si ? static_cast<ImageDisplay*>(si->extension) : nullptr;
}

}  // namespace

// ---- image objects -------------------------------------------------------------------

const char* ob_image_PictureError(DrawObject* o) {
    auto* d = o && o->kind == OB_KIND_IMAGE ? static_cast<ImageKindData*>(o->kind_data) : nullptr;
    const ObRasterOps* r = ob_RasterOps();
    return d && d->picture && r->picture_error ? r->picture_error(d->picture) : nullptr;
}

namespace {
int build_display_image(DrawObject* o, float reduced) {
    ImageDisplay* x = image_ext(o);
    if (!x) return -1;
    auto* d = static_cast<ImageKindData*>(o->kind_data);
    if (!d || !d->picture) {
        ob_Report("Empty image object");
        return 0;
    }
    float res[6];
    if (ob_image_Resolution(o, res) != 0) return -1;
    float m[6];
    ob_MatrixAfter(m, o->matrix, res);
    for (int i = 0; i < 4; i++) m[i] *= reduced;
    int32_t scale_q = 0x111, conv_q = 1;
    if (ob_GetAttr(o, AT_SCALE_QUALITY, &scale_q, AT_CONV_QUALITY, &conv_q, 0) != 0) return -1;
    const ObRasterOps* r = ob_RasterOps();
    pmap* t = d->picture;
    // Raster rows run downwards: the matrix is taken into that space.
    if (r->transform) t = r->transform(d->picture, m[0], -m[1], -m[2], m[3], uint32_t(scale_q));
    if (!t) {
        if (const char* why = ob_image_PictureError(o)) ob_Report(why);
        return -1;
    }
    if (x->image) dev_DestroyImage(&x->image);
    int rc = dev_PmapToImage(t, &x->image, d->bitmap ? 1 : 24, 0, conv_q);
    if (t != d->picture && dr_HostOps()->pmap_destroy) dr_HostOps()->pmap_destroy(t);
    if (rc == 0) x->reduced = reduced;
    return rc;
}
}  // namespace

int ob_image_BuildDisplayImage(DrawObject* o) { return build_display_image(o, device_reduction()); }

int ob_image_Display(DrawObject* o, void*) {
    ShapeInfo* si = ob_ShapeInfoMake(o);
    if (!si) return -1;
    if (!si->extension) {
        auto* x = static_cast<ImageDisplay*>(glx_MemTryAllocZeroed(sizeof(ImageDisplay)));
        if (!x) return -1;
        x->scale_q = x->conv_q = -1;
        si->extension = x;
    }
    auto* x = static_cast<ImageDisplay*>(si->extension);
    int32_t scale_q = 0, conv_q = 0;
    if (ob_GetAttr(o, AT_SCALE_QUALITY, &scale_q, AT_CONV_QUALITY, &conv_q, 0) != 0) return -1;
    // A move keeps the image; a scale, turn or shear makes it again, and
    // so does a device that shows it at another size.
    const float reduced = device_reduction();
    const bool reshaped = std::memcmp(x->made_for, o->matrix, sizeof x->made_for) != 0 || reduced != x->reduced;
    // A page prints the picture itself: the screen's turned copy waits
    // for a screen (the next display sees it missing or out of date).
    const bool printing = si->flags & SI_PRINT_ONLY;
    if (!printing && (scale_q != x->scale_q || conv_q != x->conv_q || !x->image || reshaped)) {
        if (build_display_image(o, reduced) == 0) {
            x->scale_q = scale_q;
            x->conv_q = conv_q;
            std::memcpy(x->made_for, o->matrix, sizeof x->made_for);
        } else {
            ob_Report("Error creating display image!");
        }
    }
    si->flags |= SI_TEXT;
    return ob_DefaultDisplay(o);
}

int ob_image_Undisplay(DrawObject* o) {
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si) return 0;
    if (auto* x = static_cast<ImageDisplay*>(si->extension)) {
        dev_DestroyImage(&x->image);
        glx_MemFree(x);
        si->extension = nullptr;
    }
    return ob_DefaultUndisplay(o);
}

int ob_image_DrawFill(DrawObject* o) {
    ImageDisplay* x = image_ext(o);
    if (!x || !x->image) {
        ob_Report("NO image to display!");
        return -1;
    }
    PathRecord* p = ob_DevicePath(o);
    float b[4];
    if (!p || ob_Bounds(o, b) != 0) return -1;
    // Kit images run upwards from their bottom row: the picture's top row
    // goes to the bounds' top edge as the device shows it, whichever way the
    // view turns the page (under the editor's and thumbnails' y-down views
    // the image is turned over from the bounds' top, b[1]).
    double vx = 0, vy = 0;
    if (dev_VectorToDevice(0, 1, &vx, &vy) != 0) return -1;
    const bool down = vy < 0;
    const float k = x->reduced > 0 ? 1.0f / x->reduced : 1.0f;
    const float at[6] = {k, 0, 0, down ? -k : k, b[0], down ? b[1] + float(x->image->height) * k : b[1]};
    if (dev_GSave() != 0) return -1;
    int rc = dev_ClipPath(p);
    if (rc == 0) rc = dev_DrawImage(at, x->image);
    dev_GRestore();
    return rc;
}
