// ob_image_display.cpp - display of image objects: the picture turned once
// into a kit image under the object's matrix, made again only when an
// image quality or the matrix's linear part changes; ends in the default
// display.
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
};

ImageDisplay* image_ext(DrawObject* o) {
    ShapeInfo* si = ob_ShapeInfo(o);
    return si ? static_cast<ImageDisplay*>(si->extension) : nullptr;
}

}  // namespace

// ---- image objects -------------------------------------------------------------------

int ob_image_BuildDisplayImage(DrawObject* o) {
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
    int32_t scale_q = 0x111, conv_q = 1;
    if (ob_GetAttr(o, AT_SCALE_QUALITY, &scale_q, AT_CONV_QUALITY, &conv_q, 0) != 0) return -1;
    const ObRasterOps* r = ob_RasterOps();
    pmap* t = d->picture;
    // Raster rows run downwards: the matrix is taken into that space.
    if (r->transform) t = r->transform(d->picture, m[0], -m[1], -m[2], m[3], uint32_t(scale_q));
    if (!t) return -1;
    if (x->image) dev_DestroyImage(&x->image);
    int rc = dev_PmapToImage(t, &x->image, d->bitmap ? 1 : 24, 0, conv_q);
    if (t != d->picture && dr_HostOps()->pmap_destroy) dr_HostOps()->pmap_destroy(t);
    return rc;
}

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
    // A move keeps the image; a scale, turn or shear makes it again.
    const bool reshaped = std::memcmp(x->made_for, o->matrix, sizeof x->made_for) != 0;
    if (scale_q != x->scale_q || conv_q != x->conv_q || !x->image || reshaped) {
        if (ob_image_BuildDisplayImage(o) == 0) {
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
    const float at[6] = {1, 0, 0, down ? -1.0f : 1.0f, b[0], down ? b[1] + float(x->image->height) : b[1]};
    if (dev_GSave() != 0) return -1;
    int rc = dev_ClipPath(p);
    if (rc == 0) rc = dev_DrawImage(at, x->image);
    dev_GRestore();
    return rc;
}
