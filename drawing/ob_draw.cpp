// ob_draw.cpp - drawing objects on the current drawing device: the three
// passes (shadow, fill, stroke) with their defaults, line ends, the
// dragging outline, selection handles, and the device services the
// display record's prepared fills use.
//
// Invariants: every pass saves the device's graphics state first and puts
// it back on every way out; ob_Draw brackets a whole object the same way,
// so an object whose drawing fails part-way leaves the clip, matrix and
// raster function as it found them.
#include <cmath>
#include <vector>
#include <cstring>

#include "document/pres_model.h"
#include "document/pres_page.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/dr_hooks.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "kit/glx_draw.h"
#include "kit/glx_image.h"
#include "text/txt_color.h"

namespace {

RenderAttrs* attrs_of(DrawObject* o) {
    RenderAttrs* a = nullptr;
    if (ob_GetAttr(o, AT_RENDER, &a, 0) != 0) return nullptr;
    return a;
}

// While a shadow is drawn the device is moved: the object's saved device
// path (made for its own place) is neither made nor used.
int g_in_shadow = 0;

GlxSavedPath** slot_of(ShapeInfo* si) {
    return si && !g_in_shadow ? reinterpret_cast<GlxSavedPath**>(&si->device_slot) : nullptr;
}


int draw_line_end(const RenderAttrs* a, const float P[2], const float Q[2], void*) { return ob_DrawLineEnd(a, P, Q); }

GlxImage* g_handle_images[2] = {nullptr, nullptr};

GlxImage* handle_image(int padlock) {
    GlxImage*& img = g_handle_images[padlock ? 1 : 0];
    if (img) return img;
    GlxImage* made = nullptr;
    if (!glx_Guard([&] { made = glx_ImageCreate(9, 9, 1); })) return nullptr;
    const uint8_t* bits = ob_HandleBits(padlock);
    // Row 0 of the picture is its top; kit rows count from the bottom.
    for (int r = 0; r < 9; r++)
        for (int x = 0; x < 9; x++) {
            uint8_t byte = bits[2 * r + x / 8];
            glx_ImageSetPixel(made, x, 8 - r, (byte >> (7 - x % 8)) & 1);
        }
    img = made;
    return img;
}

}  // namespace

// ---- device services of the display record -------------------------------------------

GlxImage* ob_dev_ImageFromRaster(pmap* raster, int conversion) {
    GlxImage* out = nullptr;
    if (dev_RasterImage(raster, &out, 24, conversion) != 0) return nullptr;
    return out;
}
GlxImage* ob_dev_PatternImage(pmap* raster, int w, int h) {
    GlxImage* out = nullptr;
    if (dev_PatternImage(raster, &out, w, h) != 0) return nullptr;
    return out;
}
void ob_dev_DestroyImage(GlxImage* image) { dev_DestroyImage(&image); }
void ob_dev_ReleaseSlot(void** slot) { dev_ReleaseSavedPath(reinterpret_cast<GlxSavedPath**>(slot)); }

// ---- dispatchers --------------------------------------------------------------------

int ob_DrawStroke(DrawObject* o) {
    if (o && o->ops && o->ops->draw_stroke) return o->ops->draw_stroke(o);
    return ob_DefaultDrawStroke(o);
}
int ob_DrawFill(DrawObject* o) {
    if (o && o->ops && o->ops->draw_fill) return o->ops->draw_fill(o);
    return ob_DefaultDrawFill(o);
}
int ob_DrawOutline(DrawObject* o) {
    if (o && o->ops && o->ops->draw_outline) return o->ops->draw_outline(o);
    return ob_DefaultDrawOutline(o);
}
int ob_DrawShadow(DrawObject* o) {
    if (o && o->ops && o->ops->draw_shadow) return o->ops->draw_shadow(o);
    return ob_DefaultDrawShadow(o);
}

// ---- defaults ------------------------------------------------------------------------

int ob_DrawLineEnd(const RenderAttrs* a, const float P[2], const float Q[2]) {
    if (dev_GSave() != 0) return -1;
    float m[6];
    ob_LineEndMatrix(P, Q, a->line_width, m);
    int rc = dev_ConcatMatrix(m);
    // Even-odd: a hollow marker's inner outline is a hole, whichever way
    // it runs; the one-outline markers fill the same either way.
    if (rc == 0) rc = (a->arrow_flags & 0x4) ? dev_FillPath(a->arrow_path, 1, nullptr)
                                               : dev_StrokePath(a->arrow_path, nullptr);
    dev_GRestore();
    return rc;
}

int ob_DefaultDrawStroke(DrawObject* o) {
    RenderAttrs* a = attrs_of(o);
    if (!a) return -1;
    if (a->line_paint.kind == PAINT_HOLLOW) return 0;
    if (dev_GSave() != 0) return -1;
    const PathRecord* path;
    if (o->flags & OB_STROKE_MODEL) {
        path = ob_ModelPath(o);
        if (path && dev_ConcatMatrix(o->matrix) != 0) path = nullptr;
    } else {
        path = ob_DevicePath(o);
    }
    if (!path) {
        dev_GRestore();
        return 0;
    }
    int rc = dev_ApplyLineAttrs(a);
    ShapeInfo* si = ob_ShapeInfo(o);
    bool ends = (a->arrow_flags & 0x3) && a->arrow_path;
    if (rc == 0) {
        if (si && ends && si->line_rendering) rc = dev_StrokePath(si->line_rendering, nullptr);
        else rc = dev_StrokePath(path, si ? slot_of(si) : nullptr);
    }
    if (rc == 0 && ends) rc = ob_ForEachLineEnd(path, a, draw_line_end, nullptr);
    dev_GRestore();
    return rc == 0 ? 0 : -1;
}

// A device image drawn with its pixels sx by sy drawing units, its top row
// at y as the device shows it (kit images run upwards from their bottom
// row), whichever way the view turns the page.
static int draw_image_scaled(const GlxImage* img, float x, float y, float sx, float sy) {
    double xx = 0, yy = 0;
    if (dev_VectorToDevice(0, 1, &xx, &yy) != 0) return -1;
    float H = float(img->height);
    const float m[6] = {sx, 0, 0, yy < 0 ? -sy : sy, x, yy < 0 ? y + sy * H : y};
    return dev_DrawImage(m, img) == 0 ? 0 : -1;
}

// An image fill that is stretched to the object (0 both ways, 2 by its
// width, 3 by its height, each times the picture's own 72 / resolution)
// is drawn through the device's image matrix, so it fills the bounds at any
// zoom and picture quality; a picture fitted one way repeats the other way.  The picture's top row goes to the bounds' top
// edge as the device shows it, whichever way the view turns the page.
static int draw_stretched_image(const GlxImage* img, const ImageFill* f, const float b[4]) {
    float W = float(img->width), H = float(img->height);
    float w = b[2] - b[0], h = b[3] - b[1];
    float res = 1;
    int pw = 0, ph = 0;
    float dpi = 0;
    if (f->raster && dr_HostOps()->pmap_info && dr_HostOps()->pmap_info(f->raster, &pw, &ph, nullptr, &dpi) == 0 &&
        dpi > 0)
        res = 72 / dpi;
    float sx = res, sy = res;
    if (f->mode == 0) {
        sx *= w / W;
        sy *= h / H;
    } else if (f->mode == 2) {
        sx *= w / W;
        sy = sx;
    } else {
        sy *= h / H;
        sx = sy;
    }
    float x = b[0] + f->offset_x, y = b[1] + f->offset_y;
    if (f->mode == 0) return draw_image_scaled(img, x, y, sx, sy);
    // Fitted to the width (2), the picture repeats down the bounds; fitted
    // to the height (3), across them, from the corner, as it prints.
    const float step = f->mode == 2 ? H * sy : W * sx, room = f->mode == 2 ? h : w;
    if (!(step > 0)) return 0;
    int rc = 0;
    for (int k = 0; rc == 0 && k < 4096 && k * step < room; k++)
        rc = f->mode == 2 ? draw_image_scaled(img, x, y + k * step, sx, sy)
                          : draw_image_scaled(img, x + k * step, y, sx, sy);
    return rc;
}

int ob_DefaultDrawFill(DrawObject* o) {
    RenderAttrs* a = attrs_of(o);
    if (!a) return -1;
    if (a->fill_paint.kind == PAINT_HOLLOW) return 0;
    PathRecord* path = ob_DevicePath(o);
    if (!path) return 0;
    if (dev_GSave() != 0) return -1;
    ShapeInfo* si = ob_ShapeInfo(o);
    GlxSavedPath** cache = slot_of(si);
    int even_odd = a->fill_rule ? 1 : 0;
    auto clip = [&]() { return even_odd ? dev_ClipPathEvenOdd(path) : dev_ClipPath(path); };
    // Hatches and patterns lie on the fill colour, inside the clip:
    // -1 for a failed clip, 1 for a colour the device refused.
    auto ground = [&]() {
        if (clip() != 0) return -1;
        if (dev_ApplyFillColor(a) != 0) return 1;
        return dev_FillPath(path, even_odd, cache);
    };
    float b[4];
    int rc = 0;
    switch (a->fill_paint.kind) {
    case PAINT_SOLID:
        if (dev_ApplyFillColor(a) != 0) rc = 1;
        else rc = dev_FillPath(path, even_odd, cache);
        break;
    case PAINT_IMAGE: {
        const ImageFill* f = a->fill_paint.u.image;
        if (!si || !si->fill_rendering || !f) break;
        if (clip() != 0 || ob_Bounds(o, b) != 0) {
            rc = -1;
            break;
        }
        auto* img = static_cast<GlxImage*>(si->fill_rendering);
        float w = b[2] - b[0], h = b[3] - b[1];
        if ((f->mode == 0 || f->mode == 2 || f->mode == 3) && img->width > 0 && img->height > 0) {
            // A turned or sheared object (a rotated picture) turns its
            // picture with it: the picture fills the object's own frame,
            // drawn through the object's matrix.
            const float* m = o->matrix;
            float mb[4];
            if ((m[1] != 0 || m[2] != 0) && path_BBox(ob_ModelPath(o), mb) == 0 && mb[2] > mb[0] && mb[3] > mb[1]) {
                if (dev_GSave() != 0) {
                    rc = -1;
                    break;
                }
                rc = dev_ConcatMatrix(m) == 0 ? draw_stretched_image(img, f, mb) : -1;
                dev_GRestore();
                break;
            }
            rc = draw_stretched_image(img, f, b);
            break;
        }
        if (f->mode == 4) {
            int pw = 0, ph = 0;
            float dpi = 0;
            if (f->raster && dr_HostOps()->pmap_info) dr_HostOps()->pmap_info(f->raster, &pw, &ph, nullptr, &dpi);
            w = float(pw);
            h = float(ph);
            if (dpi != 0) {
                w *= 72 / dpi;
                h *= 72 / dpi;
            }
        }
        float corner[2];
        ob_ImageFillCorner(f, b, w, h, corner);
        rc = dev_TileImage(corner[0], corner[1], w, h, 0, 0, img);
        break;
    }
    case PAINT_GRAD: {
        const ColorValue* mode_color = nullptr;
        const GradientFill* g = a->fill_paint.u.grad;
        if (ob_DrawMode(&mode_color) && g && si) {
            bool palette = g->start.kind == 3 || g->end.kind == 3;
            if (palette && (!mode_color || clr_Equal(&g->start, mode_color) || clr_Equal(&g->end, mode_color))) {
                si->flags |= SI_REBUILD_FILL;
                ob_Display(o, nullptr);
            }
        }
        if (!si || !si->fill_rendering) {
            rc = -1;
            break;
        }
        if (clip() != 0 || ob_Bounds(o, b) != 0) {
            rc = -1;
            break;
        }
        // The gradient's picture is made one pixel a drawing unit over the
        // bounds: it is drawn at that size through the device's matrix, so
        // it covers the object once at any zoom.
        rc = draw_image_scaled(static_cast<GlxImage*>(si->fill_rendering), b[0], b[1], 1, 1);
        break;
    }
    case PAINT_HATCH: {
        const HatchFill* h = a->fill_paint.u.hatch;
        if (!si || !h) break;
        rc = ground();
        if (rc == 0 && ob_FillRenderingKind(si) == SI_RENDER_PATH && ob_Bounds(o, b) == 0) {
            GState gs{};
            gs.line_width = 0;
            clr_ToRGB(&h->fg, &gs.color[1], &gs.color[2], &gs.color[3]);
            rc = dev_SetGState(GS_LINE_WIDTH | GS_COLOR, &gs);
            if (rc == 0) rc = dev_Translate(b[0], b[1]);
            if (rc == 0) rc = dev_StrokePath(static_cast<PathRecord*>(si->fill_rendering), nullptr);
        }
        break;
    }
    case PAINT_PATTERN: {
        const PatternFill* p = a->fill_paint.u.pattern;
        if (!p) break;
        rc = ground();
        if (rc != 0 || !si || ob_FillRenderingKind(si) != SI_RENDER_IMAGE || ob_Bounds(o, b) != 0) break;
        auto* tile = static_cast<GlxImage*>(si->fill_rendering);
        GState gs{};
        clr_ToRGB(&p->fg, &gs.color[1], &gs.color[2], &gs.color[3]);
        rc = dev_SetGState(GS_LINE_WIDTH | GS_COLOR, &gs);
        float w = b[2] - b[0], h = b[3] - b[1];
        if (rc != 0) break;
        if (dev_Printing()) {
            rc = dev_TileStencil(b[0], b[1], w, h, 0, 0, tile);
        } else {
            float m[6];
            static const float kIdentity[6] = {1, 0, 0, 1, 0, 0};
            if (dev_GetMatrix(m) != 0 || dev_SetMatrix(kIdentity) != 0) {
                rc = -1;
                break;
            }
            // The tiles start at the bounds' lowest device corner, whichever
            // way the view turns the page.
            float x = m[4] + std::fmin(m[0] * b[0], m[0] * b[2]) + std::fmin(m[2] * b[1], m[2] * b[3]);
            float y = m[5] + std::fmin(m[1] * b[0], m[1] * b[2]) + std::fmin(m[3] * b[1], m[3] * b[3]);
            float tw = std::fabs(m[0]) * w + std::fabs(m[2]) * h, th = std::fabs(m[3]) * h + std::fabs(m[1]) * w;
            rc = dev_TileStencil(x, y, tw, th, 0, 0, tile);
        }
        break;
    }
    default:
        break;
    }
    dev_GRestore();
    return rc;
}

int ob_DefaultDrawShadow(DrawObject* o) {
    RenderAttrs* a = attrs_of(o);
    if (!a) return -1;
    int dx = int32_t(a->shadow.dx), dy = int32_t(a->shadow.dy);
    if (!a->shadow_on || (a->fill_paint.kind == PAINT_HOLLOW && a->line_paint.kind == PAINT_HOLLOW) ||
        (dx == 0 && dy == 0))
        return 0;
    if (dev_GSave() != 0) return -1;
    int rc = dev_Translate(dx, dy);
    g_in_shadow++;
    // The shadow is the fill and the line again in the shadow colour: the
    // paints are swapped for solid ones for the moment and put back.
    Paint solid{};
    solid.kind = PAINT_SOLID;
    solid.u.color = a->shadow.color;
    if (rc == 0 && a->fill_paint.kind != PAINT_HOLLOW) {
        Paint keep = a->fill_paint;
        a->fill_paint = solid;
        rc = ob_DefaultDrawFill(o) < 0 ? -1 : 0;
        a->fill_paint = keep;
    }
    if (rc == 0 && a->line_paint.kind != PAINT_HOLLOW) {
        Paint keep = a->line_paint;
        a->line_paint = solid;
        rc = ob_DefaultDrawStroke(o);
        a->line_paint = keep;
    }
    g_in_shadow--;
    dev_GRestore();
    return rc;
}

int ob_DefaultDrawOutline(DrawObject* o) {
    PathRecord* p = ob_ModelPath(o);
    if (!p) return 0;
    if (dev_GSave() != 0) return -1;
    int rc = dev_ConcatMatrix(o->matrix);
    if (rc == 0) rc = dev_StrokePath(p, nullptr);
    dev_GRestore();
    return rc;
}

// ---- one object ------------------------------------------------------------------------

int ob_Draw(DrawObject* o, int flags) {
    if (!o) return -1;
    if (ob_DrawBatchOpen()) return ob_DrawBatchQueue(o, flags);
    if (!(flags & 2) && (o->flags & OB_HIDDEN)) return 0;
    if (ob_UpdateDisplay(o) != 0) return -1;
    if (o->kind == OB_KIND_GROUP && o->parent && o->parent->kind == OB_KIND_CHART) {
        // A chart's group paints its pieces' shadows and 3-D faces before
        // the pieces come: first the side faces of every piece, then the
        // rims of every piece, so that no side face lies over a rim.
        Ll2List* members = ob_MembersHead(o);
        int rc = 0;
        for (int phase = 0; phase < 2; phase++)
            for (Ll2Node* n = members ? members->head : nullptr; n; n = n->next) {
                auto* m = static_cast<DrawObject*>(n->data);
                RenderAttrs* a = m ? attrs_of(m) : nullptr;
                SideFaces* faces = a ? a->faces : nullptr;
                if (!m || (phase == 1 && !faces)) continue;
                if (faces) faces->toggle = phase;
                if (ob_Draw(m, 1) != 0) rc = -1;
            }
        return rc;
    }
    if (dev_GSave() != 0) return -1;
    int rc;
    if (o->owner) {
        rc = (flags & 1) ? ob_DrawShadow(o) : ob_DrawFill(o);
        if (!(flags & 1) && rc >= 0) rc = ob_DrawStroke(o);
    } else {
        rc = ob_DrawShadow(o);
        if (rc >= 0) rc = ob_DrawFill(o);
        if (rc >= 0) rc = ob_DrawStroke(o);
    }
    dev_GRestore();
    return rc < 0 ? -1 : 0;
}

// ---- handles -------------------------------------------------------------------------------

int ob_DrawHandle(const ObHandle* h, const float view[6], int padlock) {
    GlxImage* img = handle_image(padlock);
    if (!img) return -1;
    static const float kIdentity[6] = {1, 0, 0, 1, 0, 0};
    const float* v = view ? view : kIdentity;
    float x = v[0] * h->x + v[2] * h->y + v[4], y = v[1] * h->x + v[3] * h->y + v[5];
    return dev_TileStencil(x - img->width / 2.0f, y - img->height / 2.0f, float(img->width), float(img->height), 0,
                           0, img);
}

int ob_DefaultDrawHandles(DrawObject* o, const float view[6]) {
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si || !si->handles) return -1;
    int padlock = (o->flags & OB_LOCKED) ? 1 : 0;
    int rc = 0;
    for (Ll2Node* n = si->handles->head; n; n = n->next) {
        auto* h = static_cast<ObHandle*>(n->data);
        if (h->type != 0 && ob_DrawHandle(h, view, padlock) != 0) rc = -1;
    }
    return rc;
}

int ob_DrawHandles(DrawObject* o, const float view[6]) {
    if (ob_UpdateDisplay(o) != 0) return -1;
    if (o->ops && o->ops->draw_handles) return o->ops->draw_handles(o, view);
    return ob_DefaultDrawHandles(o, view);
}

int ob_DrawHandleXor(const ObHandle* h, const float view[6]) {
    if (dev_GSave() != 0) return -1;
    GState g{};
    g.raster_op = 12;
    g.color[1] = 0x33;
    g.color[2] = 0x99;
    g.color[3] = 0xff;
    int rc = dev_SetGState(GS_COLOR | GS_RASTER_OP, &g);
    if (rc == 0) rc = ob_DrawHandle(h, view, 0);
    dev_GRestore();
    return rc;
}

// ---- scenes -----------------------------------------------------------------------------------

// A group draws nothing itself: after it come the objects below it, in
// pre-order (a chart's members follow its group, as on paper).  A hidden
// group hides what it holds.
static int draw_with_members(DrawObject* o) {
    int rc = ob_Draw(o, 0) != 0 ? -1 : 0;
    if ((o->kind != OB_KIND_GROUP && o->kind != OB_KIND_CHART) || (o->flags & OB_HIDDEN)) return rc;
    Ll2List* below = ob_group_Flatten(o);
    if (!below) return -1;
    for (Ll2Node* n = below->head; n; n = n->next)
        if (n->data && ob_Draw(static_cast<DrawObject*>(n->data), 0) != 0) rc = -1;
    ll2_destroy(below, nullptr, nullptr);
    return rc;
}

int ob_DrawDrawing(Vrect* v) {
    if (!v || !v->objects) return 0;
    int rc = 0;
    for (Ll2Node* n = v->objects->head; n; n = n->next)
        if (n->data && draw_with_members(static_cast<DrawObject*>(n->data)) != 0) rc = -1;
    return rc;
}

// A text object that shows one of a scene's own texts (its title,
// subtitle or footer) where the scene lays them out (placeholder word 1;
// a table's cells and titles carry 2).
static bool is_placeholder_text(const DrawObject* o) {
    if (o->kind != OB_KIND_TEXT) return false;
    auto* d = static_cast<const DocKindData*>(o->kind_data);
    return d && d->placeholder_word == 1;
}

static bool is_empty_text(const DrawObject* o) {
    auto* d = static_cast<const DocKindData*>(o->kind_data);
    return !d || !d->text || d->text->length <= 1;
}

int ob_DrawSceneImage(const Presentation* pres, const Scene* scene, GlxImage* image) {
    if (!scene || !image) return -1;
    // The page in force (the style sheet's, which page set-up changes):
    // the one the thumbnail's size comes from.
    const PageLayout* page = pres_PageOf(pres);
    float pw = page && page->width > 0 ? page->width : 792.0f;
    float ph = page && page->height > 0 ? page->height : 612.0f;
    DrawDevice* dev = dev_NewOnImage(image, image->width, image->height, int16_t(image->depth));
    if (!dev) return -1;
    // Drawn in its own presentation's colours, whichever is current.
    PresDrawingPaletteScope palette(pres && pres->style && pres->style->sheet ? pres->style->sheet->palette : nullptr);
    DrawDevice* before = dev_Current();
    // The picture is drawn on a port of its own: the caller's port (the
    // sorter's window, in the middle of its draw) is current again after.
    GlxPort* port = glx_PortCurrent();
    int rc = dev_SetCurrent(dev);
    // The page fills the picture: one scale for both axes, the smaller.
    // Page y grows downwards, the device's upwards: the page's top is the
    // picture's top.
    float k = std::fmin(image->width / pw, image->height / ph);
    const float m[6] = {k, 0, 0, -k, 0, float(image->height)};
    if (rc == 0) rc = dev_ConcatMatrix(m);
    // Pictures shown only for this thumbnail give their display copies
    // back when it is drawn: a presentation's thumbnails do not keep a
    // screen-sized copy of every picture.
    // The scene as the show draws it: the master's background, the
    // scene's own, the master's drawing (without its placeholder texts,
    // which only the master view edits), then the scene's drawing (its
    // empty placeholders, which only the editor offers, left out).
    const Scene* master = pres && pres->style && pres->style->sheet ? pres->style->sheet->scene_master : nullptr;
    Vrect* md = nullptr;
    if (scene->layer_flags & SCENE_LAYER_MASTER) {
        md = scene->master_drawing ? scene->master_drawing : master ? master->drawing : nullptr;
        if (md == scene->drawing) md = nullptr;
    }
    Vrect* own = (scene->layer_flags & SCENE_LAYER_OWN) ? scene->drawing : nullptr;
    std::vector<DrawObject*> shown_here;
    for (Vrect* v : {md, own})
        for (Ll2Node* n = v && v->objects ? v->objects->head : nullptr; n; n = n->next) {
            auto* o = static_cast<DrawObject*>(n->data);
            if (o && o->kind == OB_KIND_IMAGE && !ob_ShapeInfo(o)) shown_here.push_back(o);
        }
    for (DrawObject* bg : {master && master != scene ? master->scene_object : nullptr, scene->scene_object})
        if (bg && bg->kind == OB_KIND_IMAGE && !ob_ShapeInfo(bg)) shown_here.push_back(bg);
    // The backgrounds are drawn as they stand: a thumbnail settles no
    // path of theirs that the file keeps as still to be made.
    auto draw_background = [](DrawObject* bg) {
        const uint32_t dirty = bg->flags & OB_DIRTY;
        int r = ob_Draw(bg, 0);
        bg->flags |= dirty;
        return r;
    };
    // Texts draw as they print: the prompts of empty texts (a table's
    // empty cells, an empty first bullet) are the editor's, as the
    // placeholders are.
    const int text_flag = ob_SetTextDrawFlag(1);
    if (rc == 0 && master && master != scene && master->scene_object) rc = draw_background(master->scene_object);
    if (rc == 0 && scene->scene_object) rc = draw_background(scene->scene_object);
    for (Ll2Node* n = md && md->objects ? md->objects->head : nullptr; rc == 0 && n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o || is_placeholder_text(o)) continue;
        rc = draw_with_members(o);
    }
    for (Ll2Node* n = own && own->objects ? own->objects->head : nullptr; rc == 0 && n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o || (is_placeholder_text(o) && is_empty_text(o))) continue;
        rc = draw_with_members(o);
    }
    ob_SetTextDrawFlag(text_flag);
    for (DrawObject* o : shown_here) ob_Undisplay(o);
    dev_SetCurrent(before);
    // The image belongs to the caller: detach it before the device goes.
    dev->priv->target = nullptr;
    dev_Destroy(dev);
    glx_PortSetCurrent(port);
    return rc;
}
