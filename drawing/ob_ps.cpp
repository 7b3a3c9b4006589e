// ob_ps.cpp - PostScript output of drawing objects: the prolog, the job
// record, line state, colours, paths, shadows, strokes with line ends and
// the fills of every paint kind.
//
// Invariants:
//  - Every object leaves the operand stack as it found it: its path is
//    pushed once as a procedure, replayed with "DP EX " and popped with
//    "P\n" at the end, also when only its line is written.
//  - The job's line state mirrors what the interpreter has: an item is
//    written only when it differs, and a reset (null object) forgets every
//    item, the dash included, so the first object of a page states them all.
//  - Page y grows upwards as on the drawing device; pictures are written
//    upright, tiled from the bounds' lower-left corner as the screen does.
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "core/array.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/dr_hooks.h"
#include "drawing/dr_path.h"
#include "drawing/geo.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "kit/glx.h"
#include "kit/glx_image.h"

namespace {

PsWriteHook g_write_hook = nullptr;
PsJob* g_current_job = nullptr;
ObRasterOps g_raster = {
    .write_epsf_hex = nullptr,
    .write_hex_rows = nullptr,
    .transform = nullptr,
    .convert_depth = nullptr,
    .picture_error = nullptr,
    .option_text = nullptr,
    .dither_text = nullptr,
};

void sink_write(void* data, const char* bytes, size_t n) {
    auto* job = static_cast<PsJob*>(data);
    if (!job->write) return;
    if (job->write(job->data, bytes, n) != n) job->failed = 1;
}

size_t file_write(void* data, const char* bytes, size_t n) {
    return std::fwrite(bytes, 1, n, static_cast<FILE*>(data));
}

// Writes formatted text; a guarded write succeeds only when something was
// written and the progress hook (when one runs) accepts the count.
int vput(PsJob* job, bool guarded, const char* fmt, va_list ap) {
    char small[512];
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return -1;
    size_t written;
    if (size_t(n) < sizeof small) {
        written = job->write ? job->write(job->data, small, size_t(n)) : 0;
    } else {
        char* big = static_cast<char*>(glx_MemTryAllocZeroed(size_t(n) + 1));
        if (!big) return -1;
        std::vsnprintf(big, size_t(n) + 1, fmt, ap);
        written = job->write ? job->write(job->data, big, size_t(n)) : 0;
        glx_MemFree(big);
    }
    if (written != size_t(n)) job->failed = 1;
    if (!guarded) return 0;
    if (g_write_hook) return g_write_hook(long(written)) ? 0 : -1;
    return written >= 1 ? 0 : -1;
}

__attribute__((format(printf, 2, 3))) int put(PsJob* job, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int rc = vput(job, true, fmt, ap);
    va_end(ap);
    return rc;
}

__attribute__((format(printf, 2, 3))) void put_free(PsJob* job, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vput(job, false, fmt, ap);
    va_end(ap);
}

// A stdio stream over the job, for the raster library's writers.
ssize_t cookie_write(void* c, const char* buf, size_t n) {
    auto* job = static_cast<PsJob*>(c);
    size_t w = job->write ? job->write(job->data, buf, n) : 0;
    if (w != n) job->failed = 1;
    return ssize_t(w);
}

FILE* job_stream(PsJob* job) {
    cookie_io_functions_t io{};
    io.write = cookie_write;
    return fopencookie(job, "w", io);
}

int close_stream(FILE* f, int rc) {
    if (std::fclose(f) != 0) return -1;
    return rc;
}

void raster_size(const pmap* p, int* w, int* h, float* dpi) {
    *w = *h = 0;
    *dpi = 0;
    const DrawingHostOps* host = dr_HostOps();
    if (p && host->pmap_info) host->pmap_info(p, w, h, nullptr, dpi);
}

int raster_depth(const pmap* p) {
    int d = 0;
    const DrawingHostOps* host = dr_HostOps();
    if (p && host->pmap_info) host->pmap_info(p, nullptr, nullptr, &d, nullptr);
    return d;
}

void raster_free(pmap* p) {
    const DrawingHostOps* host = dr_HostOps();
    if (p && host->pmap_destroy) host->pmap_destroy(p);
}

// Points per pixel of a raster (its resolution; 0 means 72).
float raster_unit(const pmap* p) {
    int w, h;
    float dpi;
    raster_size(p, &w, &h, &dpi);
    return dpi > 0 ? 72.0f / dpi : 1.0f;
}

const char* fill_op(const RenderAttrs* a) { return a->fill_rule ? "EF " : "F "; }

RenderAttrs* render_attrs(DrawObject* o) {
    RenderAttrs* a = nullptr;
    if (ob_GetAttr(o, AT_RENDER, &a, 0) != 0) return nullptr;
    return a;
}

struct ArrowCtx {
    PsJob* job;
    int rc;
};

int write_arrow(const RenderAttrs* a, const float P[2], const float Q[2], void* user) {
    auto* ctx = static_cast<ArrowCtx*>(user);
    PsJob* job = ctx->job;
    double ang = std::atan2(double(Q[1]) - P[1], double(Q[0]) - P[0]) * 180.0 / 3.141592653589793;
    put_free(job, "GS %g %g TR %g rotate\n", double(P[0]), double(P[1]), ang);
    // The shape grows with the line width above 1, as on the screen.
    if (a->line_width > 1.0f) put_free(job, "%g %g SC\n", double(a->line_width), double(a->line_width));
    if (!(a->arrow_flags & 0x4)) {
        // Only the shape is stroked: the object's path built before it is
        // set aside until the grestore brings it back.
        put_free(job, "newpath\n");
        if (ob_PsPath(job, a->arrow_path) != 0) ctx->rc = -1;
        put_free(job, " S");
    } else {
        // Filled even-odd and not stroked, as on the screen: a hollow
        // marker keeps its hole and each marker its size (a stroke of the
        // line's width, scaled with the shape, would fill the hole and
        // widen the marker by that width all round).
        put_free(job, "newpath\n");
        if (ob_PsPath(job, a->arrow_path) != 0) ctx->rc = -1;
        put_free(job, " EF");
    }
    put_free(job, " GR\n");
    return ctx->rc;
}

int write_arrows(PsJob* job, const RenderAttrs* a, const PathRecord* path) {
    if (!(a->arrow_flags & 0x3) || !a->arrow_path) return 0;
    ArrowCtx ctx{job, 0};
    if (ob_ForEachLineEnd(path, a, write_arrow, &ctx) != 0) return -1;
    return ctx.rc;
}

int write_solid(PsJob* job, const RenderAttrs* a, const ColorValue* c) {
    ob_PsColor(job, c);
    if (put(job, "DP EX ") != 0) return -1;
    put_free(job, "%s", fill_op(a));
    return put(job, "\n");
}

}  // namespace

// ---- raster services -----------------------------------------------------------

void ob_SetRasterOps(const ObRasterOps* ops) {
    g_raster = ops ? *ops : ObRasterOps{.write_epsf_hex = nullptr, .write_hex_rows = nullptr,
                                        .transform = nullptr, .convert_depth = nullptr,
                                        .picture_error = nullptr, .option_text = nullptr,
                                        .dither_text = nullptr};
}

const ObRasterOps* ob_RasterOps() { return &g_raster; }

// ---- the job ----------------------------------------------------------------------

void ob_PsJobInit(PsJob* job, size_t (*write)(void*, const char*, size_t), void* data) {
    std::memset(job, 0, sizeof *job);
    job->sink.write = sink_write;
    job->sink.data = job;
    job->sink.gray_text = &job->gray;
    job->write = write;
    job->data = data;
    job->color_word = 4;
    ob_DefaultWritePs(job, nullptr);
}

void ob_PsJobInitFile(PsJob* job, FILE* out) { ob_PsJobInit(job, file_write, out); }

PsSink* ob_PsJobSink(PsJob* job) { return &job->sink; }

void ob_PsSetWriteHook(PsWriteHook hook) { g_write_hook = hook; }

// ---- prolog --------------------------------------------------------------------------

const char* ob_PsPrologText() {
    // _VSP steps one character of a vertical line: under cshow it finds
    // the line's x and the step below the character code.
    return "/M {moveto} bind def /L {lineto} bind def /C {curveto} bind def\n"
           "/CP {closepath} bind def /RL {rlineto} bind def\n"
           "/F {fill} bind def /EF {eofill} bind def /S {stroke} bind def\n"
           "/P {pop} bind def /DP {dup} bind def /EX {exec} bind def\n"
           "/GS {gsave} bind def /GR {grestore} bind def\n"
           "/TR {translate} bind def /SC {scale} bind def\n"
           "/SLW {setlinewidth} bind def /SML {setmiterlimit} bind def\n"
           "/SLC {setlinecap} bind def /SLJ {setlinejoin} bind def\n"
           "/SF {setflat} bind def /SR {setrgbcolor} bind def /SG {setgray} bind def\n"
           "/SH {show} bind def /CRP {currentpoint} bind def\n"
           "/_VSP {pop pop 1 string dup 0 4 -1 roll put\n"
           " currentpoint exch pop 3 index exch moveto show\n"
           " currentpoint exch pop 1 index add 2 index exch moveto} bind def\n"
           "/CS {cshow pop pop} bind def\n"
           "/BITMAP {} def\n";
}

int ob_PsWriteProlog(PsJob* job) { return put(job, "%s", ob_PsPrologText()); }

// ---- pieces ---------------------------------------------------------------------------

int ob_PsLineState(PsJob* job, const RenderAttrs* a) {
    PsLineState& s = job->line;
    if (a->line_width != s.width) {
        put_free(job, "%g SLW\n", double(a->line_width));
        s.width = a->line_width;
    }
    // The dash as the screen draws it: lengths and offset multiplied by a
    // line width above 1 when there are at most 32 lengths; a pattern the
    // screen cannot walk (negative, all zero, too long) is a solid line.
    GrowArray* v = a->dash.vector;
    int n = v ? int(array_count(v)) : 0;
    const float* d = n > 0 ? static_cast<const float*>(array_at(v, 0)) : nullptr;
    bool solid = n == 0 || n > GEO_DASH_MAX || !geo_DashValid(d, n, a->dash.offset);
    float k = !solid && n <= 32 && a->line_width > 1.0f ? a->line_width : 1.0f;
    if (!s.dash_known || s.dash != v || (!solid && s.dash_scale != k)) {
        if (solid) {
            if (put(job, "[] 0 setdash\n") != 0) return -1;
        } else {
            if (put(job, "[") != 0) return -1;
            for (int i = 0; i < n; i++)
                if (put(job, "%g ", double(d[i]) * k) != 0) return -1;
            if (put(job, "] %g setdash\n", double(a->dash.offset) * k) != 0) return -1;
        }
        s.dash = v;
        s.dash_scale = k;
        s.dash_known = 1;
    }
    if (a->flatness != s.flatness) {
        put_free(job, "%g SF\n", double(a->flatness));
        s.flatness = a->flatness;
    }
    if (a->miter_limit != s.miter) {
        put_free(job, "%g SML\n", double(a->miter_limit));
        s.miter = a->miter_limit;
    }
    if (a->line_cap != s.cap) {
        if (a->line_cap >= 0 && a->line_cap <= 2) put_free(job, "%d SLC\n", a->line_cap);
        s.cap = a->line_cap;
    }
    if (a->line_join != s.join) {
        if (a->line_join >= 0 && a->line_join <= 2) put_free(job, "%d SLJ\n", a->line_join);
        s.join = a->line_join;
    }
    return 0;
}

int ob_PsColor(PsJob* job, const ColorValue* c) {
    uint8_t r = 0, g = 0, b = 0;
    if (c) clr_ToRGB(c, &r, &g, &b);
    if (job->gray || job->color_word == 0)
        put_free(job, "%1.3g %1.3g %1.3g SR currentgray SG\n", r / 255.0, g / 255.0, b / 255.0);
    else
        put_free(job, "%1.3g %1.3g %1.3g SR\n", r / 255.0, g / 255.0, b / 255.0);
    return 0;
}

int ob_PsGray(PsJob* job, float level) {
    int v = int(level * 255);
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    ColorValue c{};
    clr_SetRGB(&c, unsigned(v), unsigned(v), unsigned(v));
    return ob_PsColor(job, &c);
}

int ob_PsPath(PsJob* job, const PathRecord* path) {
    if (!path) return 0;
    uint32_t n = path->length;
    if (job->color_word == 0 && n > 800) n = 800;
    for (uint32_t i = 0; i < n; i++) {
        const PathElement& e = path->elements[i];
        if (e.type == PATH_CURVETO &&
            put(job, "%g %g %g %g ", double(e.x1), double(e.y1), double(e.x2), double(e.y2)) != 0)
            return -1;
        if (e.type != PATH_CLOSEPATH && put(job, "%g %g ", double(e.x), double(e.y)) != 0) return -1;
        const char* op = e.type == PATH_MOVETO ? "M" : e.type == PATH_LINETO ? "L"
                         : e.type == PATH_CURVETO ? "C" : e.type == PATH_CLOSEPATH ? "CP" : "???";
        if (put(job, "%s\n", op) != 0) return -1;
    }
    return 0;
}

int ob_PsShadow(PsJob* job, const RenderAttrs* a, const PathRecord* path) {
    int dx = int32_t(a->shadow.dx), dy = int32_t(a->shadow.dy);
    if (a->fill_paint.kind == PAINT_HOLLOW && a->line_paint.kind == PAINT_HOLLOW) return 0;
    if (dx == 0 && dy == 0) return 0;
    if (put(job, "GS\n") != 0 || put(job, "%d %d TR ", dx, dy) != 0) return -1;
    ob_PsColor(job, &a->shadow.color);
    if (a->fill_paint.kind != PAINT_HOLLOW) {
        if (put(job, "DP EX ") != 0) return -1;
        put_free(job, "%s", fill_op(a));
    }
    if (a->line_paint.kind == PAINT_SOLID) {
        if (put(job, "DP EX ") != 0) return -1;
        if (write_arrows(job, a, path) != 0) return -1;
        put_free(job, "S ");
    }
    return put(job, " GR\n");
}

int ob_PsStroke(PsJob* job, const RenderAttrs* a, const PathRecord* path) {
    if (a->line_paint.kind != PAINT_SOLID) return 0;
    ob_PsColor(job, &a->line_paint.u.color);
    if (put(job, "DP EX ") != 0) return -1;
    if (write_arrows(job, a, path) != 0) return -1;
    put_free(job, "S ");
    return 0;
}

int ob_PsHatchFill(PsJob* job, const RenderAttrs* a, const PathRecord* hatch, const float box[4]) {
    const HatchFill* h = a->fill_paint.u.hatch;
    if (!h) return -1;
    if (write_solid(job, a, &h->bg) != 0) return -1;
    if (!hatch) return 0;
    if (put(job, "GS\n") != 0 || put(job, "DP EX clip newpath 0 SLW\n") != 0) return -1;
    ob_PsColor(job, &h->fg);
    if (put(job, "%g %g translate\n", double(box[0]), double(box[1])) != 0) return -1;
    if (ob_PsPath(job, hatch) != 0) return -1;
    return put(job, " S GR\n");
}

int ob_PsBitmapProc(PsJob* job, const GlxImage* tile) {
    int w = tile->width, h = tile->height;
    if (put(job, "/BITMAP {GS %d %d SC 0 0 M 0 1 L 1 1 L 1 0 L CP\n", w, h) != 0) return -1;
    if (put(job, "%d %d true [%d 0 0 %d 0 0] {<\n", w, h, w, h) != 0) return -1;
    int nb = (w + 7) / 8;
    char* row = static_cast<char*>(glx_MemTryAllocZeroed(size_t(nb) * 2 + 1));
    if (!row) return -1;
    int rc = 0;
    // Rows top to bottom: the image matrix puts the first row at the tile's
    // y = 0, which is its top edge on the page (y down), as on screen; kit
    // rows count from the bottom.
    for (int y = h - 1; y >= 0 && rc == 0; y--) {
        for (int k = 0; k < nb; k++) {
            unsigned byte = 0;
            for (int bit = 0; bit < 8; bit++) {
                int x = k * 8 + bit;
                if (x < w && glx_ImageGetPixel(tile, x, y) != 0) byte |= 0x80u >> bit;
            }
            std::snprintf(row + 2 * k, 3, "%02x", byte);
        }
        rc = put(job, "%s", row);
    }
    glx_MemFree(row);
    if (rc != 0) return -1;
    return put(job, ">} imagemask GR} def\n");
}

int ob_PsPatternFill(PsJob* job, const RenderAttrs* a, const GlxImage* tile, const float box[4]) {
    const PatternFill* p = a->fill_paint.u.pattern;
    if (!p) return -1;
    if (write_solid(job, a, &p->bg) != 0) return -1;
    if (!tile || tile->width <= 0 || tile->height <= 0) return 0;
    if (put(job, "GS\n") != 0) return -1;
    ob_PsColor(job, &p->fg);
    if (put(job, "DP EX clip newpath 1 SLW\n") != 0) return -1;
    if (put(job, "%g %g translate\n", double(box[0]), double(box[1])) != 0) return -1;
    if (ob_PsBitmapProc(job, tile) != 0) return -1;
    int tw = tile->width, th = tile->height;
    int cols = geo_ClampInt(std::ceil((double(box[2]) - box[0]) / tw)),
        rows = geo_ClampInt(std::ceil((double(box[3]) - box[1]) / th));
    if (cols < 0) cols = 0;
    if (rows < 0) rows = 0;
    // Tiles run down from the bounds' top-left corner (page y down), as on
    // the screen.
    if (put(job, "%d { %d {BITMAP 0 %d TR} repeat %d %g TR} repeat\n", cols, rows, th, tw, -double(rows) * th) != 0)
        return -1;
    return put(job, " GR\n");
}

int ob_PsBandRows(int width) {
    if (width <= 0) return 0;
    int n = 60000 / (3 * width);
    return n < 1 ? 1 : n;   // a very wide raster goes one row a band
}

int ob_PsImageBandProc(PsJob* job, const pmap* raster, int r1, int r2) {
    int w, h;
    float dpi;
    raster_size(raster, &w, &h, &dpi);
    int n = r2 - r1 + 1;
    if (w <= 0 || n <= 0 || !g_raster.write_hex_rows) return -1;
    if (put(job, "\n") != 0 || put(job, "5 dict begin\n") != 0 ||
        put(job, "/%s %d string def ", "_a", 3 * w * n) != 0 ||
        put(job, "currentfile %s readhexstring\n", "_a") != 0)
        return -1;
    // The procedure reads three 8-bit components a pixel: rasters of other
    // forms (one bit a pixel) are sent as 24-bit rows.
    const pmap* rows = raster;
    pmap* converted = nullptr;
    if (raster_depth(raster) == 1) {
        if (!g_raster.convert_depth) return -1;
        converted = g_raster.convert_depth(raster, 24, 0);
        if (!converted) return -1;
        rows = converted;
    }
    FILE* f = job_stream(job);
    if (!f) {
        raster_free(converted);
        return -1;
    }
    int rc = close_stream(f, g_raster.write_hex_rows(f, rows, r1, r2));
    raster_free(converted);
    if (rc != 0 || job->failed) return -1;
    if (put(job, "P P\n") != 0) return -1;
    if (put(job, "/%s %d string def ", "_c", 3 * w) != 0 || put(job, "/%s %d string def ", "_d", w) != 0 ||
        put(job, "/%s {GS ", "_b") != 0 || put(job, "/%s 0 def ", "_e") != 0)
        return -1;
    if (dpi != 0) {
        if (put(job, "%g %g SC ", w * 72.0 / dpi, n * 72.0 / dpi) != 0) return -1;
    } else if (put(job, "%d %d SC ", w, n) != 0) {
        return -1;
    }
    if (put(job, "%d %d %d [%d 0 0 -%d 0 %d] ", w, n, 8, w, n, n) != 0) return -1;
    if (put(job, "/colorimage where ") != 0 || put(job, "{P ") != 0 ||
        put(job, "{%s %s %d getinterval /%s %s %d add def} ", "_a", "_e", 3 * w, "_e", "_e", 3 * w) != 0 ||
        put(job, "bind ") != 0 || put(job, "false 3 colorimage} ") != 0)
        return -1;
    if (put(job, "{") != 0 ||
        put(job, "{%s %s %d getinterval %s copy P /%s %s %d add def ", "_a", "_e", 3 * w, "_c", "_e", "_e",
            3 * w) != 0 ||
        put(job, "0 1 %d { ", w - 1) != 0 || put(job, "%s exch DP 3 mul DP 1 add DP 1 add ", "_d") != 0 ||
        put(job, "%s exch get exch %s exch get 6 mul add ", "_c", "_c") != 0 ||
        put(job, "exch %s exch get 3 mul add 10 idiv put ", "_c") != 0 || put(job, "} bind for ") != 0 ||
        put(job, "%s } ", "_d") != 0 || put(job, " bind image} ") != 0 || put(job, "ifelse ") != 0 ||
        put(job, "GR} def\n") != 0)
        return -1;
    return 0;
}

int ob_PsTiledImage(PsJob* job, const pmap* raster, float W, float H) {
    int w, h;
    float dpi;
    raster_size(raster, &w, &h, &dpi);
    if (w <= 0 || h <= 0) return -1;
    double unit = dpi != 0 ? 72.0 / dpi : 1.0;
    double tw = w * unit, th = h * unit;   // one tile on paper
    int band = ob_PsBandRows(w);
    if (band > h) band = h;
    int cols = geo_ClampInt(std::ceil(W / tw)), rows = geo_ClampInt(std::ceil(H / th));
    if (cols < 0) cols = 0;
    if (rows < 0) rows = 0;
    for (int r1 = 1; r1 <= h; r1 += band) {
        int r2 = r1 + band - 1 > h ? h : r1 + band - 1;
        // Tiles hang down from the origin (the bounds' top-left corner, in a
        // space turned y-up by the caller): the band's place in the first
        // column, whose lowest tile's lower-left corner is rows tiles down.
        if (put(job, "GS 0 %g TR\n", (h - r2) * unit - th * rows) != 0) return -1;
        if (ob_PsImageBandProc(job, raster, r1, r2) != 0) return -1;
        if (put(job, "%d { %d {%s 0 %g TR} repeat %g %g TR} repeat\n", cols, rows, "_b", th, tw, -th * rows) != 0)
            return -1;
        if (put(job, " end\n") != 0 || put(job, "GR\n") != 0) return -1;
    }
    return 0;
}

// The page runs y down, as on screen; pictures are y-up.  A picture fill
// moves to the corner (x, y) of its place and turns y up there ("1 -1 SC"),
// so that what it draws below that corner, y-up, stands upright with its
// top row at the corner, as the screen draws it.
static int turned_corner(PsJob* job, double x, double y) { return put(job, "%g %g TR  1 -1 SC\n", x, y); }

int ob_PsWriteEpsf(PsJob* job, const pmap* raster) {
    if (!raster || !g_raster.write_epsf_hex) return -1;
    FILE* f = job_stream(job);
    if (!f) return -1;
    int rc = close_stream(f, g_raster.write_epsf_hex(f, raster));
    return rc != 0 || job->failed ? -1 : 0;
}

int ob_PsImageFill(PsJob* job, DrawObject* o, const RenderAttrs* a, const float page_box[4]) {
    const ImageFill* f = a->fill_paint.u.image;
    if (!f || !f->raster) return -1;
    // A turned or sheared object (a rotated picture) turns a stretched
    // picture with it, as on the screen: the picture fills the object's own
    // frame through the object's matrix.
    const float* m = o->matrix;
    float box[4] = {page_box[0], page_box[1], page_box[2], page_box[3]};
    float mb[4];
    // Tiled pictures and pictures at their actual size stand upright in the
    // bounds, as on the screen.
    const bool stretched = f->mode == 0 || f->mode == 2 || f->mode == 3;
    bool turned = stretched && (m[1] != 0 || m[2] != 0) && path_BBox(ob_ModelPath(o), mb) == 0 && mb[2] > mb[0] &&
                  mb[3] > mb[1];
    if (turned) std::memcpy(box, mb, sizeof box);
    float W = box[2] - box[0], H = box[3] - box[1];
    int w, h;
    float dpi;
    raster_size(f->raster, &w, &h, &dpi);
    if (w <= 0 || h <= 0) return -1;
    if (put(job, "GS DP EX clip newpath\n") != 0) return -1;
    if (turned && put(job, "[%g %g %g %g %g %g] concat\n", m[0], m[1], m[2], m[3], m[4], m[5]) != 0) return -1;
    int32_t scale_q = 0x111, conv_q = 1;
    ob_GetAttr(o, AT_SCALE_QUALITY, &scale_q, AT_CONV_QUALITY, &conv_q, 0);
    auto scaled = [&](float fx, float fy) -> pmap* {
        if (!g_raster.transform) return nullptr;
        float res[6];
        ob_image_PictureResolution(f->raster, res);
        pmap* t = g_raster.transform(f->raster, res[0] * fx, 0, 0, res[3] * fy, uint32_t(scale_q));
        if (t && raster_depth(t) != 24 && raster_depth(t) != 8 && g_raster.convert_depth) {
            pmap* c = g_raster.convert_depth(t, 8, conv_q);
            if (c) {
                raster_free(t);
                t = c;
            }
        }
        return t;
    };
    int rc = 0;
    switch (f->mode) {
    case 0: {
        if (turned_corner(job, box[0], box[1]) != 0) return -1;
        pmap* s = scaled(W / w, H / h);
        if (s) {
            // The EPSF takes its size from the raster's resolution; bring
            // it to the scaled pixels, one point each, its top at the corner.
            float u = raster_unit(s);
            int sw = 0, sh = 0;
            float sdpi = 0;
            raster_size(s, &sw, &sh, &sdpi);
            if (put(job, "0 %d TR %g %g SC\n", -sh, 1.0 / u, 1.0 / u) != 0) rc = -1;
            if (rc == 0) rc = ob_PsWriteEpsf(job, s);
            raster_free(s);
        }
        break;
    }
    case 1:
        if (turned_corner(job, box[0] + f->offset_x, box[1] + f->offset_y) != 0) return -1;
        rc = ob_PsTiledImage(job, f->raster, W, H);
        break;
    case 2:
    case 3: {
        if (turned_corner(job, box[0] + f->offset_x, box[1] + f->offset_y) != 0) return -1;
        float k = f->mode == 2 ? W / w : H / h;
        pmap* s = scaled(k, k);
        if (s) {
            rc = ob_PsTiledImage(job, s, W, H);
            raster_free(s);
        }
        break;
    }
    default: {
        // At its own size (72 / resolution points a pixel), centred in the
        // bounds as on the screen, its top at the corner.
        float unit = dpi != 0 ? 72.0f / dpi : 1.0f, corner[2];
        ob_ImageFillCorner(f, box, float(w) * unit, float(h) * unit, corner);
        if (turned_corner(job, corner[0], corner[1]) != 0) return -1;
        if (put(job, "0 %g TR\n", -h * double(unit)) != 0) return -1;
        rc = ob_PsWriteEpsf(job, f->raster);
        break;
    }
    }
    if (rc != 0) return -1;
    return put(job, " GR ");
}

// A gradient prints as what it is, parallel bands of colour, each band a
// filled four-sided path over the object's bounds, clipped to the object
// and to its bounds: the bands of the screen's gradient raster, at the
// printer's resolution, in a few hundred bytes.
int ob_PsGradientFill(PsJob* job, const RenderAttrs* a, const float box[4]) {
    const GradientFill* g = a->fill_paint.u.grad;
    if (!g) return -1;
    int W = geo_ClampInt(double(box[2]) - box[0]), H = geo_ClampInt(double(box[3]) - box[1]);
    if (W <= 0 || H <= 0) return 0;
    uint32_t ramp[2 * 255 - 1];
    int count = rdr_GradientRamp(g, ramp);
    double quad[8], dx = 0, dy = 0;
    if (count < 1 || rdr_GradientBandShape(unsigned(W), unsigned(H), count, g->angle, quad, &dx, &dy) != 0)
        return -1;
    int rc = put(job, "GS DP EX clip newpath\n");
    if (rc == 0) rc = put(job, "%g %g TR 0 0 M %d 0 L %d %d L 0 %d L CP clip newpath\n", double(box[0]),
                          double(box[1]), W, W, H, H);
    double ox = 0, oy = 0;
    for (int i = 0; rc == 0 && i < count; i++) {
        uint32_t c = ramp[i];
        ColorValue k{};
        clr_SetRGB(&k, (c >> 8) & 255, (c >> 16) & 255, (c >> 24) & 255);
        ob_PsColor(job, &k);
        double ix = std::trunc(ox), iy = std::trunc(oy);
        rc = put(job, "%g %g M %g %g L %g %g L %g %g L CP F\n", quad[0] + ix, quad[1] + iy, quad[2] + ix,
                 quad[3] + iy, quad[4] + ix, quad[5] + iy, quad[6] + ix, quad[7] + iy);
        ox += dx;
        oy += dy;
    }
    if (rc == 0) rc = put(job, " GR ");
    return rc != 0 || job->failed ? -1 : 0;
}

// ---- objects ------------------------------------------------------------------------

int ob_WritePs(PsJob* job, DrawObject* o) {
    if (!job || !o) return -1;
    if (o->flags & OB_HIDDEN) return 0;
    // The page needs the object's paths, bounds, hatch lines, pattern tile
    // and the line pulled back under arrowheads; it writes pictures and
    // gradients from the object's own data, so the record is brought up
    // to date without the screen's pictures of them.  A record made only
    // for this page (the object is on no screen) goes once the object is
    // written: a long job would otherwise keep one for every object it
    // printed.  The next display makes them again, as it would have.
    const bool made_here = ob_ShapeInfo(o) == nullptr;
    ShapeInfo* si = ob_ShapeInfoMake(o);
    if (!si) return -1;
    si->flags |= SI_PRINT_ONLY;
    int rc = ob_UpdateDisplay(o);
    if ((si = ob_ShapeInfo(o)) != nullptr) si->flags &= ~uint32_t(SI_PRINT_ONLY);
    if (rc == 0) rc = o->ops && o->ops->write_ps ? o->ops->write_ps(job, o) : ob_DefaultWritePs(job, o);
    if (made_here) ob_Undisplay(o);
    return rc;
}

int ob_DefaultWritePs(PsJob* job, DrawObject* o) {
    if (!job) return -1;
    if (!o) {
        job->line.width = job->line.flatness = job->line.miter = -5.0f;
        job->line.cap = job->line.join = -5;
        // A page restore puts the interpreter back to a solid line: the
        // next object states its dash again.
        job->line.dash = nullptr;
        job->line.dash_known = 0;
        return 0;
    }
    g_current_job = job;
    RenderAttrs* a = render_attrs(o);
    if (!a) return -1;
    if (ob_PsLineState(job, a) != 0) return -1;
    PathRecord* path = ob_DevicePath(o);
    if (!path) return 0;
    if (put(job, "{") != 0 || ob_PsPath(job, path) != 0 || put(job, "}\n") != 0) return -1;
    if (a->shadow_on && ob_PsShadow(job, a, path) != 0) return -1;
    float box[4] = {0, 0, 0, 0};
    if (ob_Bounds(o, box) != 0) return -1;
    if (job->line_only) {
        if (ob_PsStroke(job, a, path) != 0) return -1;
        return put(job, "P\n");
    }
    ShapeInfo* si = ob_ShapeInfo(o);
    int rc = 0;
    switch (a->fill_paint.kind) {
    case PAINT_SOLID:
        rc = write_solid(job, a, &a->fill_paint.u.color);
        break;
    case PAINT_IMAGE:
    case PAINT_GRAD:
        if (job->draft) break;
        if (put(job, "\nGS\n") != 0) return -1;
        rc = a->fill_paint.kind == PAINT_IMAGE ? ob_PsImageFill(job, o, a, box) : ob_PsGradientFill(job, a, box);
        if (rc == 0) rc = put(job, "\nGR\n");
        break;
    case PAINT_HATCH:
        rc = ob_PsHatchFill(job, a,
                            si && ob_FillRenderingKind(si) == SI_RENDER_PATH
                                ? static_cast<PathRecord*>(si->fill_rendering) : nullptr,
                            box);
        break;
    case PAINT_PATTERN:
        if (job->draft) break;
        rc = ob_PsPatternFill(job, a,
                              si && ob_FillRenderingKind(si) == SI_RENDER_IMAGE
                                  ? static_cast<GlxImage*>(si->fill_rendering) : nullptr,
                              box);
        break;
    default:
        break;
    }
    if (rc != 0) return -1;
    // A line with arrowheads strokes its ends pulled back under the heads,
    // as the screen strokes the display's line rendering: the line shows
    // neither through a hollow head nor past its tip.
    const PathRecord* pulled = (a->arrow_flags & 0x3) && a->arrow_path && si ? si->line_rendering : nullptr;
    if (pulled && a->line_paint.kind == PAINT_SOLID) {
        ob_PsColor(job, &a->line_paint.u.color);
        if (put(job, "newpath\n") != 0 || ob_PsPath(job, pulled) != 0) return -1;
        if (write_arrows(job, a, path) != 0) return -1;
        put_free(job, "S ");
    } else if (ob_PsStroke(job, a, path) != 0) {
        return -1;
    }
    return put(job, "P\n");
}
