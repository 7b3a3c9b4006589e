// dev_ops.cpp - the drawing slots of the device table (kinds 1-3):
// clipping, stroking and filling paths with reusable device paths, images
// and stencils, tiling, rasters to kit images, the transform and mapping
// slots, grid dots and rectangles, and the raster-operation words.
//
// Every slot works on the kit's current drawing port, which `activate`
// pointed at the device's target.  Drawing slots are bracketed by
// begin_end; the transform, mapping and rectangle slots are not.
// Transform entries refuse singular and non-finite matrices; paths whose
// device coordinates reach beyond the 16-bit range are clipped to it in
// device space before they reach the port.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/qxdr_container.h"
#include "core/rlist.h"
#include "drawing/dev_internal.h"
#include "drawing/dr_hooks.h"
#include "drawing/dr_path.h"
#include "drawing/geo.h"
#include "kit/glx.h"
#include "kit/glx_color.h"
#include "kit/glx_draw.h"
#include "kit/glx_image.h"

namespace {

int g_printing = 0;

struct Bracket {
    DrawDevice* d;
    explicit Bracket(DrawDevice* dev) : d(dev) {
        if (d && d->ops && d->ops->begin_end) d->ops->begin_end(d, 1);
    }
    ~Bracket() {
        if (d && d->ops && d->ops->begin_end) d->ops->begin_end(d, 0);
    }
};

// The exclusive-or rule: in exclusive-or mode the operation runs twice,
// first in white, then in the port's colour.
template <class Fn>
void xor_rule(Fn&& draw) {
    if (glx_StateGetFunction() == GLX_FN_XOR) {
        const GlxColor* saved = glx_StateGetColor();
        glx_StateSetColor(glx_ColorWhite());
        draw(true);
        glx_StateSetColor(saved);
        draw(false);
    } else {
        draw(false);
    }
}

bool finite6(const float* m) {
    for (int i = 0; i < 6; i++)
        if (!std::isfinite(m[i])) return false;
    return true;
}

void emit_path(const PathRecord* p) {
    glx_DrawNewPath();
    for (uint32_t i = 0; i < p->length; i++) {
        const PathElement& e = p->elements[i];
        switch (e.type) {
        case PATH_MOVETO: glx_DrawMoveTo(e.x, e.y); break;
        case PATH_LINETO: glx_DrawLineTo(e.x, e.y); break;
        case PATH_CURVETO: glx_DrawCurveTo(e.x1, e.y1, e.x2, e.y2, e.x, e.y); break;
        case PATH_CLOSEPATH: glx_DrawClosePath(); break;
        default: break;
        }
    }
}

// Builds the port's current path: as it is when it stays within range,
// else clipped in device space (closed for filling and clipping, segment
// by segment for stroking).  -1 for non-finite coordinates.
int build(const PathRecord* path, GlxSavedPath** slot, int closed) {
    if (!path) return 0;
    // A path saved in device coordinates serves only the matrix it was
    // saved under: after the view zoomed or scrolled it is made again.
    if (slot && *slot) {
        if (glx_StateSavedPathFits(*slot)) return 0;
        glx_StateFreePath(*slot);
        *slot = nullptr;
    }
    for (uint32_t i = 0; i < path->length; i++) {
        const PathElement& e = path->elements[i];
        if (!std::isfinite(e.x) || !std::isfinite(e.y) ||
            (e.type == PATH_CURVETO && !(std::isfinite(e.x1) && std::isfinite(e.y1) && std::isfinite(e.x2) &&
                                         std::isfinite(e.y2))))
            return -1;
    }
    GlxMatrix m;
    glx_StateGetMatrix(&m);
    if (dev_PathNearEnough(path, m)) {
        emit_path(path);
    } else {
        float mm[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
        PathRecord* dev = path_Transform(path, mm);
        PathRecord* cut = dev ? geo_ClipPathToBox(dev, 0.25f, GEO_COORD_LIMIT, closed) : nullptr;
        path_Free(dev);
        if (!cut) return -1;
        GlxMatrix id = glx_MatrixIdentity();
        glx_StateSetMatrix(&id);
        emit_path(cut);
        glx_StateSetMatrix(&m);
        path_Free(cut);
    }
    if (slot) *slot = glx_StateSavePath(1);
    return 0;
}

}  // namespace

int psdv_BandRows(int width, int bytes_per_pixel, long max_bytes) {
    if (width <= 0 || bytes_per_pixel <= 0 || max_bytes <= 0) return 0;
    long per_row = long(width) * bytes_per_pixel;
    long rows = max_bytes / per_row;
    return rows < 1 ? 1 : rows > 32767 ? 32767 : int(rows);
}

void dev_SetPrinting(int on) { g_printing = on ? 1 : 0; }
int dev_Printing() { return g_printing; }

int psdv_BuildPath(const PathRecord* path, GlxSavedPath** slot) { return build(path, slot, 1) < 0 ? -1 : 0; }

GlxImage* psdv_NewImage(int width, int height, int colors) {
    if (width <= 0 || height <= 0) return nullptr;
    GlxImage* im = nullptr;
    glx_Guard([&] { im = glx_ImageCreateColors(width, height, colors); });
    return im;
}

int psdv_CopyMatrix(float out[6], const float* m) {
    static const float id[6] = {1, 0, 0, 1, 0, 0};
    const float* s = m ? m : id;
    for (int i = 0; i < 6; i++) out[i] = s[i];
    return 0;
}

// ---- raster-operation words --------------------------------------------------------------

int psdv_WordToFunction(int word) {
    int b = (word & 0x1e) >> 1;   // bit 0: (0,0) ... bit 3: (1,1)
    return ((b & 1) << 3) | ((b & 2) << 1) | ((b & 4) >> 1) | ((b & 8) >> 3);
}

int psdv_FunctionToWord(int function) {
    if (function < 0 || function > 15) return 24;
    for (int w = 0; w < 32; w += 2)
        if (psdv_WordToFunction(w) == function) return w;
    return 24;
}

int psdv_SetFunction(int word, int* old_word) {
    if (old_word) *old_word = psdv_FunctionToWord(glx_StateGetFunction());
    glx_StateSetFunction(psdv_WordToFunction(word));
    return 0;
}

// ---- clipping, stroking, filling --------------------------------------------------------------

int psdv_ResetClip(DrawDevice* d) {
    Bracket b(d);
    glx_StateResetClip();
    glx_DrawClipRect(d->x, d->y, d->width, d->height);
    return 0;
}

int psdv_ClipPath(DrawDevice* d, const PathRecord* path, int even_odd) {
    Bracket b(d);
    if (build(path, nullptr, 1) != 0) return -1;
    glx_DrawClipPath(even_odd ? GLX_FILL_EVEN_ODD : GLX_FILL_WINDING);
    return 0;
}

int psdv_ClipRects(DrawDevice* d, const RectList* list) {
    if (!list) return 0;
    std::vector<GlxRectF> rects;
    for (Ll2Node* n = list->rects ? list->rects->head : nullptr; n; n = n->next) {
        const auto* r = static_cast<const FloatRect*>(n->data);
        float x = r->x0 - 1, y = r->y0 - 1, w = r->x1 - r->x0 + 2, h = r->y1 - r->y0 + 2;
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) continue;
        if (x < 0) {
            w += x;
            x = 0;
        }
        if (y < 0) {
            h += y;
            y = 0;
        }
        if (w > 0 && h > 0) rects.push_back({x, y, w, h});
    }
    if (rects.empty()) return 0;
    Bracket b(d);
    glx_DrawClipRectsF(rects.data(), int(rects.size()));
    return 0;
}

int psdv_StrokePath(DrawDevice* d, const PathRecord* path, GlxSavedPath** slot) {
    Bracket b(d);
    GlxSavedPath** s = g_printing ? nullptr : slot;
    if (!s && psdv_ScanStroke(path) == 1) return 0;
    if (build(path, s, 0) != 0) return -1;
    if (s && *s) {
        GlxSavedPath* saved = *s;
        xor_rule([&](bool) { glx_StateStrokeSavedPath(saved); });
    } else {
        xor_rule([&](bool first) {
            if (!first && glx_StateGetFunction() == GLX_FN_XOR) build(path, nullptr, 0);
            glx_DrawStrokePath();
        });
    }
    return 0;
}

int psdv_FillPath(DrawDevice* d, const PathRecord* path, int even_odd, GlxSavedPath** slot) {
    Bracket b(d);
    GlxSavedPath** s = g_printing ? nullptr : slot;
    if (!s && psdv_ScanFill(path, even_odd) == 1) return 0;
    if (build(path, s, 1) != 0) return -1;
    int rule = even_odd ? GLX_FILL_EVEN_ODD : GLX_FILL_WINDING;
    if (s && *s) glx_Guard([&] { glx_StateFillSavedPath(*s, rule); });
    else glx_DrawFillPath(rule);
    return 0;
}

// ---- images ------------------------------------------------------------------------------------

namespace {
// An image or stencil under a finite matrix (identity for null).
int draw_under(DrawDevice* d, const float* matrix, const GlxImage* image,
               void (*draw)(const GlxImage*, const GlxMatrix*)) {
    if (!image) return -1;
    float m[6];
    psdv_CopyMatrix(m, matrix);
    if (!finite6(m)) return -1;
    Bracket b(d);
    GlxMatrix gm{m[0], m[1], m[2], m[3], m[4], m[5]};
    draw(image, &gm);
    return 0;
}
}  // namespace

int psdv_DrawImage(DrawDevice* d, const float* matrix, const GlxImage* image) {
    return draw_under(d, matrix, image, glx_DrawImageMatrix);
}

int psdv_DrawStencil(DrawDevice* d, const float* matrix, const GlxImage* image) {
    return draw_under(d, matrix, image, glx_DrawStencilMatrix);
}

namespace {

// Tiles cover the rectangle in device pixels (an image is never scaled).
// The first tile's corner sits at the rectangle's origin less the phase,
// and tiles run the way the rectangle's sides run on the device: under a
// view that turns y down (a page seen in a window or drawn into a
// thumbnail) they go down from the rectangle's top edge, under the usual
// y-up transform they go up from its bottom edge.  Under a rotation they
// cover the rectangle's device bounds; the caller's clip keeps them in.
int tile(DrawDevice* d, const float r[4], const float ph[2], const GlxImage* image, bool stencil) {
    if (!image || !r || !ph) return -1;
    int W = int16_t(image->width), H = int16_t(image->height);
    if (W <= 0 || H <= 0) return -1;
    for (int i = 0; i < 4; i++)
        if (!std::isfinite(r[i]) || std::fabs(r[i]) > 1e6f) return -1;
    if (!std::isfinite(ph[0]) || !std::isfinite(ph[1])) return -1;
    double m = std::fmod(double(ph[0]), W), n = std::fmod(double(ph[1]), H);
    if (m < 0) m += W;
    if (n < 0) n += H;
    Bracket b(d);
    // The rectangle with the phase, on the device.
    const double ux[2] = {r[0] - m, double(r[0]) + r[2]}, uy[2] = {r[1] - n, double(r[1]) + r[3]};
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
    for (int i = 0; i < 4; i++) {
        double dx, dy;
        glx_DrawPointToDevice(ux[i & 1], uy[i >> 1], &dx, &dy);
        if (!std::isfinite(dx) || !std::isfinite(dy)) return -1;
        minx = i ? std::min(minx, dx) : dx;
        maxx = i ? std::max(maxx, dx) : dx;
        miny = i ? std::min(miny, dy) : dy;
        maxy = i ? std::max(maxy, dy) : dy;
    }
    if (maxx - minx > 1e6 || maxy - miny > 1e6) return -1;
    double xx, xy, yx, yy;
    glx_DrawVectorToDevice(1, 0, &xx, &xy);
    glx_DrawVectorToDevice(0, 1, &yx, &yy);
    bool upright = xy == 0 && yx == 0;
    // Where the first tile's far corner lies: the origin's side of the bounds.
    bool from_right = upright && xx < 0, from_top = upright && yy < 0;
    long cols = long(std::ceil((maxx - minx) / W)), rows = long(std::ceil((maxy - miny) / H));
    int x0 = int(std::lround(from_right ? maxx - W : minx)), y0 = int(std::lround(from_top ? maxy - H : miny));
    int step_x = from_right ? -W : W, step_y = from_top ? -H : H;
    if (stencil) glx_DrawNewPath();
    for (long c = 0; c < cols; c++) {
        for (long k = 0; k < rows; k++) {
            glx_DrawMoveToInt(x0 + int(c) * step_x, y0 + int(k) * step_y);
            if (stencil) xor_rule([&](bool) { glx_DrawStencilAt(image); });
            else glx_Guard([&] { glx_DrawImageAt(image); });
        }
    }
    return 0;
}

}  // namespace

int psdv_TileImage(DrawDevice* d, const float r[4], const float ph[2], const GlxImage* image) {
    return tile(d, r, ph, image, false);
}
int psdv_TileStencil(DrawDevice* d, const float r[4], const float ph[2], const GlxImage* image) {
    return tile(d, r, ph, image, true);
}

namespace {

// A kit image at another depth: 24 (the colours the pixels show) or 1
// (set where the pixel is darker than middle grey).
GlxImage* convert_image(const GlxImage* src, int depth) {
    if (depth == src->depth) return glx_ImageCopy(src);
    if (depth != 24 && depth != 1) return nullptr;
    GlxImage* dst = psdv_NewImage(src->width, src->height, depth == 1 ? 2 : 1 << 24);
    if (!dst) return nullptr;
    if (depth == 1) {
        glx_ImageSetColorRGB(dst, 0, 65535, 65535, 65535);
        glx_ImageSetColorRGB(dst, 1, 0, 0, 0);
    }
    std::vector<uint32_t> row(size_t(src->width));
    for (int y = 0; y < src->height; y++) {
        for (int x = 0; x < src->width; x++) {
            uint32_t rgb = glx_ImagePixelRGB(src, x, y);
            if (depth == 24) {
                row[size_t(x)] = rgb;
            } else {
                unsigned lum = (((rgb >> 16) & 255) * 30 + ((rgb >> 8) & 255) * 59 + (rgb & 255) * 11) / 100;
                row[size_t(x)] = lum < 128 ? 1 : 0;
            }
        }
        glx_ImageSetRow(dst, y, row.data(), src->width);
    }
    return dst;
}

}  // namespace

namespace {

// The raster as a kit image of its own size and depth, through the raster
// library's hooks; null without them or on failure.
GlxImage* raster_image(pmap* raster) {
    const QxdrRasterHooks* hooks = qxdr_raster_hooks();
    auto info = dr_HostOps()->pmap_info;
    int w = 0, h = 0, depth = 0;
    float dpi = 0;
    if (!raster || !hooks || !hooks->to_kit_image || !info || info(raster, &w, &h, &depth, &dpi) != 0) return nullptr;
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return nullptr;
    GlxImage* im = nullptr;
    glx_Guard([&] { im = glx_ImageCreate(w, h, depth <= 1 ? 1 : depth <= 8 ? 8 : 24); });
    if (!im) return nullptr;
    if (hooks->to_kit_image(raster, im) != 0) {
        glx_ObjectDestroy(&im->object);
        return nullptr;
    }
    return im;
}

}  // namespace

int psdv_PmapToImage(DrawDevice* d, pmap* raster, GlxImage** out, int16_t depth, uint8_t options, int) {
    if (!raster || !out) return -1;
    if (depth == 0 && !d) return -1;
    GlxImage* own = raster_image(raster);
    if (!own) return -1;
    int target = depth != 0 ? depth : std::max<int>(own->depth, d->depth >= 24 ? 24 : d->depth);
    if (target > 8) target = 24;
    GlxImage* im = own;
    if (target != own->depth) {
        im = convert_image(own, target);
        glx_ObjectDestroy(&own->object);
        if (!im) return -1;
    }
    glx_ImageSetFlag(im, 0, (options & 1) ? 0 : 1);
    if (target == 24) glx_ImageSetFlag(im, 1, 1);
    *out = im;
    return 0;
}

pmap* psdv_RasterToScreenDepth(pmap* raster) {
    const QxdrRasterHooks* hooks = qxdr_raster_hooks();
    if (!raster || !hooks || !hooks->from_kit_image) return raster;
    GlxImage* im = raster_image(raster);
    if (!im) return raster;
    if (im->depth >= 8) {
        glx_ObjectDestroy(&im->object);
        return raster;
    }
    GlxImage* deep = convert_image(im, 24);
    glx_ObjectDestroy(&im->object);
    if (!deep) return raster;
    pmap* r = hooks->from_kit_image(deep);
    glx_ObjectDestroy(&deep->object);
    return r ? r : raster;
}

// ---- transform and mapping ----------------------------------------------------------------------

int psdv_SetMatrix(DrawDevice*, const float* matrix) {
    float m[6];
    psdv_CopyMatrix(m, matrix);
    if (!geo_MatrixUsable(m)) return -1;
    GlxMatrix gm{m[0], m[1], m[2], m[3], m[4], m[5]};
    glx_StateSetMatrix(&gm);
    return 0;
}

int psdv_ConcatMatrix(DrawDevice*, const float* matrix) {
    float m[6];
    psdv_CopyMatrix(m, matrix);
    if (!geo_MatrixUsable(m)) return -1;
    GlxMatrix cur;
    glx_StateGetMatrix(&cur);
    GlxMatrix gm{m[0], m[1], m[2], m[3], m[4], m[5]};
    GlxMatrix both = glx_MatrixMultiply(&gm, &cur);
    float bm[6] = {both.a, both.b, both.c, both.d, both.tx, both.ty};
    if (!geo_MatrixUsable(bm)) return -1;
    glx_StateConcat(&gm);
    return 0;
}

int psdv_GetMatrix(DrawDevice*, float* out) {
    if (!out) return 0;
    GlxMatrix m;
    glx_StateGetMatrix(&m);
    out[0] = m.a, out[1] = m.b, out[2] = m.c, out[3] = m.d, out[4] = m.tx, out[5] = m.ty;
    return 0;
}

int psdv_Translate(DrawDevice* d, double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return -1;
    float m[6] = {1, 0, 0, 1, float(dx), float(dy)};
    return psdv_ConcatMatrix(d, m);
}

int psdv_Scale(DrawDevice* d, double sx, double sy) {
    if (!std::isfinite(sx) || !std::isfinite(sy)) return -1;
    float m[6] = {float(sx), 0, 0, float(sy), 0, 0};
    return psdv_ConcatMatrix(d, m);
}

int psdv_Rotate(DrawDevice* d, double deg) {
    if (!std::isfinite(deg)) return -1;
    double a = std::fmod(deg, 360.0) * 3.14159265358979323846 / 180.0;
    float c = float(std::cos(a)), s = float(std::sin(a));
    float m[6] = {c, s, -s, c, 0, 0};
    return psdv_ConcatMatrix(d, m);
}

int psdv_PointToDevice(DrawDevice*, double x, double y, double* ox, double* oy) {
    glx_DrawPointToDevice(x, y, ox, oy);
    return 0;
}
int psdv_PointFromDevice(DrawDevice*, double x, double y, double* ox, double* oy) {
    glx_DrawPointFromDevice(x, y, ox, oy);
    return 0;
}
int psdv_VectorToDevice(DrawDevice*, double x, double y, double* ox, double* oy) {
    glx_DrawVectorToDevice(x, y, ox, oy);
    return 0;
}
int psdv_VectorFromDevice(DrawDevice*, double x, double y, double* ox, double* oy) {
    glx_DrawVectorFromDevice(x, y, ox, oy);
    return 0;
}

// ---- grid and rectangles ----------------------------------------------------------------------------

int psdv_GridDots(DrawDevice* d, float x0, float y0, float dx, float dy) {
    if (dx == 0 || dy == 0) return 0;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(dx) || !std::isfinite(dy) || dx < 0 || dy < 0)
        return -1;
    int W = d && d->priv ? d->priv->width : 0, H = d && d->priv ? d->priv->height : 0;
    double nx = x0 < W ? std::ceil((W - double(x0)) / dx) : 0, ny = y0 < H ? std::ceil((H - double(y0)) / dy) : 0;
    if (nx * ny > 4.0e6 || nx > 1e6 || ny > 1e6) return -1;   // absurd spacing: refused
    glx_StateSave();
    glx_StateSetLineWidth(0);
    glx_StateSetColor(glx_ColorWhite());
    glx_StateSetFunction(GLX_FN_XOR);
    glx_DrawNewPath();
    for (long i = 0; i < long(nx); i++) {
        double x = x0 + i * double(dx);
        for (long j = 0; j < long(ny); j++) {
            double y = y0 + j * double(dy);
            glx_DrawMoveTo(x, y);
            glx_DrawLineTo(x + 1, y);
        }
    }
    glx_StateSave();
    glx_DrawStrokePath();
    glx_StateRestore();
    glx_StateSetColor(glx_ColorBlack());
    glx_DrawStrokePath();
    glx_StateRestore();
    return 0;
}

int psdv_FillRect(DrawDevice*, int x, int y, int w, int h) {
    glx_DrawFillRect(x, y, w, h);
    return 0;
}

int psdv_StrokeRect(DrawDevice*, int x, int y, int w, int h) {
    xor_rule([&](bool) { glx_DrawRectAlt(x, y, w, h); });
    return 0;
}

// Whether a path's device coordinates stay well inside the 16-bit range
// (non-finite ones do not).
bool dev_PathNearEnough(const PathRecord* p, const GlxMatrix& m) {
    const double L = GEO_COORD_LIMIT / 2;
    auto ok = [&](float x, float y) {
        double dx = double(m.a) * x + double(m.c) * y + m.tx, dy = double(m.b) * x + double(m.d) * y + m.ty;
        return std::fabs(dx) <= L && std::fabs(dy) <= L;
    };
    for (uint32_t i = 0; i < p->length; i++) {
        const PathElement& e = p->elements[i];
        if (!ok(e.x, e.y)) return false;
        if (e.type == PATH_CURVETO && (!ok(e.x1, e.y1) || !ok(e.x2, e.y2))) return false;
    }
    return true;
}
