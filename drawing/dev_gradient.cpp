// dev_gradient.cpp - gradient rasters (parallel colour bands painted
// through the drawing port's span fill into a 24-bit image) and hatch
// lines (a path of parallel segments over a box).
//
// Sizes, angles and spacings are checked before anything is made: a
// gradient image larger than DEV_GRADIENT_MAX_SIDE a side, a non-finite
// angle, a negative, non-finite or absurdly small hatch spacing (more than
// DEV_HATCH_MAX_LINES lines) are refused, never an endless loop or a huge
// allocation.  Every failure releases what was made.
#include <cmath>
#include <vector>

#include "core/qxdr_container.h"
#include "drawing/dev_internal.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/geo.h"
#include "kit/glx.h"
#include "kit/glx_color.h"
#include "kit/glx_draw.h"
#include "kit/glx_image.h"
#include "kit/glx_spans.h"

namespace {
// Turns a gradient record into colours, then into geometry, then into pixels, and separately
// builds line paths for hatching. The ramp gives one packed colour per band, the shape step gives
// one quadrilateral and an offset, and the painter scan-converts that quadrilateral once and
// shifts its spans for each band. Painting redirects the kit's current port to the new image, so
// the caller's port is put back before returning. The raster variants paint the same kit image
// first and then convert it. Hatching shares none of this: it appends segments to a path, one
// direction per call.
constexpr double kPi = 3.14159265358979323846;
}

int rdr_GradientRamp(const GradientFill* g, uint32_t* ramp) {
    if (!g || !ramp) return -1;
    // At least two colours, so the division by n - 1 below cannot be by zero.
    int n = g->steps < 2 ? 2 : g->steps;
    // Other kinds are mirrored about a shared middle band: n = 3 gives 5 bands, coloured end, mid,
    // start, mid, end.
    int count = g->kind == 0 ? n : 2 * n - 1;
    uint8_t s[3], e[3];
    if (clr_ToRGB(&g->start, &s[0], &s[1], &s[2]) != 0 || clr_ToRGB(&g->end, &e[0], &e[1], &e[2]) != 0) return -1;
    int step[3];
    // Truncation toward zero keeps s + i * step between the two end colours, so the byte cast
    // below cannot wrap.
    for (int c = 0; c < 3; c++) step[c] = (int(e[c]) - int(s[c])) / (n - 1);
    for (int i = 0; i < n; i++) {
        uint32_t w = 0;
        for (int c = 0; c < 3; c++) w |= uint32_t(uint8_t(s[c] + i * step[c])) << (8 * (c + 1));
        if (g->kind == 0) {
            ramp[i] = w;
        } else {
            ramp[n - 1 - i] = w;
            ramp[n - 1 + i] = w;
        }
    }
    return count;
}

int rdr_GradientBandShape(unsigned W, unsigned H, int count, float angle, double quad[8], double* step_x,
                          double* step_y) {
    if (!quad || !step_x || !step_y || count < 1 || W == 0 || H == 0 || W > DEV_GRADIENT_MAX_SIDE ||
        H > DEV_GRADIENT_MAX_SIDE || !std::isfinite(angle))
        return -1;
    double a = std::fmod(double(angle), 2 * kPi);
    if (a < 0) a += 2 * kPi;
    // Angles within float rounding of a quarter turn are that quarter turn,
    // so that equal angles written differently give the same bands.
    double quarters = std::round(a / (kPi / 2));
    if (std::fabs(a - quarters * (kPi / 2)) < 1e-5) a = quarters * (kPi / 2);
    // An angle just under a full turn was rounded up to 2 pi above and becomes 0 here.
    if (a >= 2 * kPi) a -= 2 * kPi;
    int q = 0;
    // Splits the angle into a quadrant q and a rest within the first quarter turn. The tolerance
    // keeps rounding in the subtraction from leaving an exact quarter turn in the lower quadrant.
    while (a >= kPi / 2 - 1e-12 && q < 3) {
        q++;
        a -= kPi / 2;
    }
    if (a < 0) a = 0;
    // The starting edge passes through a corner of the box at right angles to the gradient, and
    // (Sx, Sy) carries it to the opposite corner. For w = h = 100 at 45 degrees the edge runs from
    // (-50, 50) to (50, 150), through (0, 100), and S is (100, -100).
    double sn = std::sin(a), cs = std::cos(a), w = W, h = H;
    double P = -h * sn * cs, Q = h * sn * sn, R = w * sn * sn, T = h + w * sn * cs;
    double x0, y0, x1, y1, Sx, Sy;
    switch (q) {
    case 1: x0 = R, y0 = T, x1 = w - P, y1 = h - Q, Sx = P - R, Sy = Q - T; break;
    case 2: x0 = w - R, y0 = h - T, x1 = w - P, y1 = h - Q, Sx = R + P - w, Sy = T + Q - h; break;
    case 3: x0 = P, y0 = Q, x1 = w - R, y1 = h - T, Sx = R - P, Sy = T - Q; break;
    default: x0 = P, y0 = Q, x1 = R, y1 = T, Sx = w - P - R, Sy = h - Q - T; break;
    }
    double dx = Sx / count, dy = Sy / count;
    int sx = dx > 0 ? 1 : dx < 0 ? -1 : 0, sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    // The far edge lies one pixel beyond the step, so whole-pixel placement leaves no gap; the
    // next band covers the excess. With w = 100, 4 bands and angle 0, the first spans x 0 to 26
    // while the step is 25.
    const double corners[8] = {x0, y0, x1, y1, x1 + sx + dx, y1 + sy + dy, x0 + sx + dx, y0 + sy + dy};
    for (int i = 0; i < 8; i++) quad[i] = corners[i];
    *step_x = dx;
    *step_y = dy;
    return 0;
}

// `ramp` must hold at least `count` words; its length cannot be checked here.
GlxImage* rdr_GradientBandsImage(unsigned W, unsigned H, int16_t count, const uint32_t* ramp, float angle) {
    double quad[8], dx = 0, dy = 0;
    if (!ramp || rdr_GradientBandShape(W, H, count, angle, quad, &dx, &dy) != 0) return nullptr;
    GlxImage* image = psdv_NewImage(int(W), int(H), 1 << 24);
    PathRecord* shape = path_New(5);
    if (!image || !shape) {
        if (image) glx_ObjectDestroy(&image->object);
        path_Free(shape);
        return nullptr;
    }
    path_AddElement(shape, PATH_MOVETO, quad[0], quad[1]);
    for (int i = 2; i < 8; i += 2) path_AddElement(shape, PATH_LINETO, quad[i], quad[i + 1]);
    path_AddElement(shape, PATH_CLOSEPATH);
    TrapList* band = traplist_FromPath(shape, 1.0f, 0);
    path_Free(shape);
    if (!band) {
        glx_ObjectDestroy(&image->object);
        return nullptr;
    }
    // The band's rows grow downwards (raster rows); the image's rows count
    // from the bottom, so each span is flipped.
    std::vector<GlxSpanRect> rects;
    GlxPort* saved = glx_PortCurrent();
    glx_CallImageDriver(image);
    double ox = 0, oy = 0;
    for (int i = 0; i < count; i++) {
        uint32_t c = ramp[i];
        GlxColor* k = glx_ColorCreate();
        glx_ColorSetRGB(k, clr_To16((c >> 8) & 255), clr_To16((c >> 16) & 255), clr_To16((c >> 24) & 255));
        glx_StateSetColor(glx_ColorShared(k));
        glx_ColorFree(k);
        // Truncating the running sum, not the step, keeps rounding from building up: a step of
        // 33.33 places bands at 0, 33 and 66.
        int ix = int(std::trunc(ox)), iy = int(std::trunc(oy));
        rects.clear();
        for (const Trap* t = band->head; t; t = t->next)
            for (uint32_t j = 0; j < t->count; j++) {
                const TrapSpan& s = t->spans[j];
                if (s.w <= 0) continue;
                // A span's height comes from the y of its successor, so the entry after the last
                // counted span is read too. With H = 100, rows 10 to 20 become y 80, height 10.
                int ny = t->spans[j + 1].y;
                rects.push_back({s.x + ix, int32_t(H) - (ny + iy), s.w, ny - s.y});
            }
        glx_DrawFillSpans(rects.data(), int(rects.size()));
        ox += dx;
        oy += dy;
    }
    glx_PortSetCurrent(saved);
    traplist_Free(band);
    return image;
}

GlxImage* rdr_GradientImage(const GradientFill* g, unsigned width, unsigned height) {
    uint32_t ramp[2 * 255 - 1];
    int count = rdr_GradientRamp(g, ramp);
    if (count < 1) return nullptr;
    return rdr_GradientBandsImage(width, height, int16_t(count), ramp, g->angle);
}

// Consumes the image whether or not the conversion succeeds; callers must not use it afterwards.
static pmap* to_raster(GlxImage* im) {
    if (!im) return nullptr;
    const QxdrRasterHooks* hooks = qxdr_raster_hooks();
    pmap* p = hooks && hooks->from_kit_image ? hooks->from_kit_image(im) : nullptr;
    glx_ObjectDestroy(&im->object);
    return p;
}

pmap* rdr_GradientRaster(const GradientFill* g, unsigned width, unsigned height) {
    return to_raster(rdr_GradientImage(g, width, height));
}

pmap* rdr_GradientBands(unsigned width, unsigned height, int16_t count, const uint32_t* ramp, float angle) {
    return to_raster(rdr_GradientBandsImage(width, height, count, ramp, angle));
}

// Appends to *path, or creates it when null. Segments run the full height or width, so slanted
// ones can end outside the box. After a failure the path may hold part of the lines and remains
// the caller's to free.
int rdr_HatchLines(PathRecord** path, float angle, float spacing, float W, float H) {
    if (!path || !std::isfinite(angle) || !std::isfinite(spacing) || !std::isfinite(W) || !std::isfinite(H) ||
        spacing <= 0 || W < 0 || H < 0)
        return -1;
    double sn = std::sin(double(angle)), cs = std::cos(double(angle)), d = spacing;
    double ex = 0, ey = 0, nxd = 0, nyd = 0;
    if (std::fabs(sn) < 0.0001) {
        nyd = std::trunc(H / d);
        ey = d;
    } else if (std::fabs(cs) < 0.0001) {
        nxd = std::trunc(W / d);
        ex = d;
    } else {
        // Slanted lines start from two sides: ex apart along a horizontal edge, ey apart up the
        // left one. Starting half a step from the corner on both keeps the perpendicular distance
        // d across it. With d = 10 at 30 degrees, ex is 20, and W = 100 gives 5 starts, at 10, 30,
        // 50, 70 and 90.
        ex = d / std::fabs(sn);
        nxd = std::trunc((ex / 2 + W) / ex);
        ey = d / std::fabs(cs);
        nyd = std::trunc((ey / 2 + H) / ey);
    }
    // Tested as doubles, because a tiny spacing can give a count too large to convert to long.
    if (nxd + nyd > double(DEV_HATCH_MAX_LINES)) return -1;
    long nx = long(nxd), ny = long(nyd);
    size_t need = size_t(2 * (nx + ny));
    if (!*path) {
        *path = path_New(unsigned(need ? need : 1));
        if (!*path) return -1;
    } else if ((*path)->length + need > (*path)->capacity) {
        if (path_Grow(*path, int((*path)->length + need - (*path)->capacity)) != 0) return -1;
    }
    PathRecord* p = *path;
    double k = std::fabs(sn) < 0.0001 ? 0 : H * std::fabs(cs / sn);
    double ya = 0, yb = H, x = ex / 2;
    // Falling lines start on the top edge, continuing the left edge's series. With H = 95 and ey =
    // 20, the left starts end at 90 and the next would be 110, 15 above the top, so it enters at x
    // = 0.75 ex. Vertical lines have ny = 0 and skip this, as ey is 0 there.
    if (angle < 0 && ny != 0) {
        ya = H;
        yb = 0;
        double t = std::fmod(ey / 2 + H, ey) / ey;
        if (t < 0) t += 1;
        x = (1 - t) * ex;
    }
    for (long i = 0; i < nx; i++, x += ex)
        if (path_AddElement(p, PATH_MOVETO, x, ya) || path_AddElement(p, PATH_LINETO, x + k, yb)) return -1;
    double y = ey / 2, rise = std::fabs(cs) < 0.0001 ? 0 : W * sn / cs;
    for (long i = 0; i < ny; i++, y += ey)
        if (path_AddElement(p, PATH_MOVETO, 0.0, y) || path_AddElement(p, PATH_LINETO, double(W), y + rise)) return -1;
    return 0;
}

// Both directions go into one path, the first call creating it. A box too small for any line
// yields an empty path, whereas null means nothing to hatch or a failure.
PathRecord* rdr_HatchPath(const HatchFill* h, float scale, float width, float height) {
    if (!h || (h->spacing[0] == 0 && h->spacing[1] == 0)) return nullptr;
    PathRecord* p = nullptr;
    for (int i = 0; i < 2; i++) {
        if (h->spacing[i] == 0) continue;
        if (rdr_HatchLines(&p, h->angle[i], h->spacing[i] * scale, width, height) != 0) {
            path_Free(p);
            return nullptr;
        }
    }
    return p;
}
