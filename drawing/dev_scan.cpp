// dev_scan.cpp - fills and strokes scan-converted by the device itself:
// on a raster port the device turns a path (and for strokes the port's
// pen: width, dash, cap, join, miter limit) into pixel-centre spans with
// the geometry pipeline (geo_ScanSpans) and hands the port only those,
// one span fill per path.  That is far cheaper than the port's own path
// painting, which strokes through a general outline builder and a painter
// per call.
//
// The road is taken only where it paints what the port's own would, up to
// half-pixel placement on the edges: the copy function (so an
// exclusive-or draw and its erase always take one road), device widths of
// at least one pixel (thinner lines are the port's one-pixel lines), dash
// lengths the pen can follow (laid out along curves on the port's own
// flattening), miters clipped as the port clips them, coordinates well
// inside the 16-bit range.  Everywhere else, and on ports that are not
// raster ports (a print job, a recorder), the caller draws the path
// through the port as before.
#include <cmath>
#include <vector>

#include "drawing/dev_internal.h"
#include "drawing/dr_path.h"
#include "drawing/geo.h"
#include "kit/glx_draw.h"
#include "kit/glx_spans.h"

namespace {

int g_own_scan = 1;

// The device's flatness for scan conversion, in device pixels.
constexpr float kDeviceFlatness = 0.25f;

// The road's common preconditions; the port's matrix in m.
bool road_open(const PathRecord* path, GlxMatrix* m) {
    if (!g_own_scan || !path || !glx_DrawPortPaintsSpans()) return false;
    if (glx_StateGetFunction() != GLX_FN_COPY) return false;
    glx_StateGetMatrix(m);
    float mm[6] = {m->a, m->b, m->c, m->d, m->tx, m->ty};
    return geo_MatrixUsable(mm) && dev_PathNearEnough(path, *m);
}

int collect(int32_t x, int32_t y, int32_t w, void* ctx) {
    auto* rects = static_cast<std::vector<GlxSpanRect>*>(ctx);
    // A run under the one before it, as wide: that rectangle grows a row.
    if (!rects->empty()) {
        GlxSpanRect& b = rects->back();
        if (b.x == x && b.w == w && b.y + b.h == y) {
            b.h++;
            return 0;
        }
    }
    rects->push_back({x, y, w, 1});
    return 0;
}

// Scan-converts a user-space path under m and paints its spans; pieces 1
// for a stroke outline (see geo_ScanSpans).  False on failure.
bool fill_user_path(const PathRecord* path, const GlxMatrix& m, int even_odd, int pieces) {
    float mm[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    thread_local std::vector<GlxSpanRect> rects;
    rects.clear();
    int rc = geo_ScanSpans(path, mm, kDeviceFlatness, even_odd, pieces, collect, &rects);
    if (rc != 0) return false;
    if (!rects.empty()) glx_DrawFillSpans(rects.data(), int(rects.size()));
    return true;
}

// A copy of a path with every curve flattened by the port; null on failure.
PathRecord* flatten_like_port(const PathRecord* path) {
    PathRecord* p = path_New(path->length * 8 + 8);
    if (!p) return nullptr;
    double pts[2 * 1024];
    for (uint32_t i = 0; i < path->length; i++) {
        const PathElement& e = path->elements[i];
        int rc = 0;
        if (e.type == PATH_CURVETO) {
            float px = i ? path->elements[i - 1].x : 0, py = i ? path->elements[i - 1].y : 0;
            const double c[8] = {px, py, e.x1, e.y1, e.x2, e.y2, e.x, e.y};
            int n = glx_DrawFlattenCurve(c, pts, 1024);
            if (n < 0) rc = -1;
            for (int k = 0; k < n && rc == 0; k++) {
                if (p->length + 1 >= p->capacity && path_Grow(p, int(p->capacity)) != 0) rc = -1;
                else rc = path_AddElement(p, PATH_LINETO, pts[2 * k], pts[2 * k + 1]);
            }
        } else {
            if (p->length + 1 >= p->capacity && path_Grow(p, int(p->capacity)) != 0) rc = -1;
            else if (e.type == PATH_CLOSEPATH) rc = path_AddElement(p, PATH_CLOSEPATH);
            else rc = path_AddElement(p, e.type, double(e.x), double(e.y));
        }
        if (rc != 0) {
            path_Free(p);
            return nullptr;
        }
    }
    return p;
}

}  // namespace

void dev_SetOwnScan(int on) { g_own_scan = on ? 1 : 0; }
int dev_OwnScan() { return g_own_scan; }

int psdv_ScanFill(const PathRecord* path, int even_odd) {
    GlxMatrix m;
    if (!road_open(path, &m)) return 0;
    return fill_user_path(path, m, even_odd ? 1 : 0, 0) ? 1 : 0;
}

int psdv_ScanStroke(const PathRecord* path) {
    GlxMatrix m;
    if (!road_open(path, &m)) return 0;
    const double width = glx_StateGetLineWidth();
    const double scale = std::sqrt(std::fabs(double(m.a) * m.d - double(m.b) * m.c));
    if (!(width * scale >= 1.0) || !std::isfinite(width)) return 0;
    // The pen's curve tolerance is a quarter of the flatness, in user space.
    const float flat = float(std::max(0.05, glx_StateGetFlatness() / 65536.0 * 0.25));
    const float* dash = nullptr;
    float offset = 0;
    int count = glx_StateGetDash(&dash, &offset);
    for (int i = 0; i < count; i++)
        if (!(dash[i] >= 0.001f)) return 0;   // zero lengths: the port's own pen
    PathRecord* dashed = nullptr;
    if (count > 0) {
        // Dashes are laid out along the curves as the port's pen flattens
        // them, so that they fall where its own would.
        PathRecord* lines = path_HasCurves(path) ? flatten_like_port(path) : nullptr;
        if (path_HasCurves(path) && !lines) return 0;
        dashed = path_Dash(lines ? lines : path, flat, dash, count, offset);
        path_Free(lines);
        if (!dashed) return 0;
    }
    const int cap = glx_StateGetCap(), join = glx_StateGetJoin();
    const int gcap = cap == GLX_CAP_ROUND ? 1 : cap == GLX_CAP_SQUARE ? 2 : 0;
    const int gjoin = join == GLX_JOIN_ROUND ? 1 : join == GLX_JOIN_BEVEL ? 2 : 3;   // the port clips miters
    // The port's miter limit counts in line widths from the joint, the
    // outline's in half widths.
    const float miter = float(2.0 * glx_StateGetMiterLimit());
    PathRecord* outline = path_StrokeOutline(dashed ? dashed : path, flat, float(width), gcap, gjoin, miter);
    path_Free(dashed);
    if (!outline) return 0;
    bool done = fill_user_path(outline, m, 0, 1);
    path_Free(outline);
    return done ? 1 : 0;
}
