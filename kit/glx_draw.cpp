// glx_draw.cpp - the drawing port: the current port, the fallbacks of
// the composite slots, the recording driver and the public glx_Draw and
// glx_State calls.  The raster driver is in glx_draw_raster.cpp.
#include "kit/glx_draw.h"
#include "kit/glx_image.h"
#include "kit/glx_font.h"
#include "kit/glx_ui_internal.h"
#include "kit/glx_mem.h"
#include "kit/glx_draw_internal.h"

#include <QImage>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

// ---- the current port ------------------------------------------------------------

static GlxPort* g_current = nullptr;

// Null until a port is made current; the glx_Draw and glx_State calls then do nothing or give a
// default.
GlxPort* glx_PortCurrent() { return g_current; }
// Drops the port without a flush, whereas glx_PortSetCurrent(nullptr) would call into its driver
// first. Does nothing when another port is current.
void glx__PortForgetCurrent(GlxPort* port) {
    if (g_current == port) g_current = nullptr;
}
// Returns the port it replaces, so that a caller can draw elsewhere and then put the old one back.
// Null is allowed and leaves no port current.
GlxPort* glx_PortSetCurrent(GlxPort* port) {
    GlxPort* old = g_current;
    // The flush comes before the switch, so a driver that looks at the current port while flushing
    // still finds its own. Setting the same port again does not flush. This calls the driver's
    // slot directly: glx__flush_hook is not run here, only in glx_DrawFlush.
    if (old && old != port && old->draw->flush) old->draw->flush(old);
    g_current = port;
    return old;
}

// ---- required slots and the fallbacks of the composite ones ------------------------
// A driver implements the primitives; the composite slots (rectangle
// lists, rectangle paths, lines, relative moves and lines, integer clip
// rectangles) may stay empty and are then drawn here over the primitives.

int glx_PortCheckTables(const GlxDrawOps* d, const GlxStateOps* s) {
    // Returns 0 for usable tables and -1 otherwise. Only the slots named below are tested; an
    // empty composite slot is no error, as the port_ helpers stand in for it.
    if (!d || !s) return -1;
    // These are the primitives the fallbacks are built from, so a helper may call them without a
    // test of its own. The two reserved slots must be null, or the table is refused. Image, arc,
    // erase and text slots are left out of the test: a driver without them is accepted and those
    // calls are skipped.
    const bool draw_ok = d->new_path && d->move_to && d->line_to && d->curve_to && d->close_path &&
                         d->move_to_int && d->current_point && d->stroke_path && d->fill_path &&
                         d->clip_path && d->clip_rects_f && d->fill_rect && d->rect_alt &&
                         d->point_to_device && d->point_from_device && d->vector_to_device &&
                         d->vector_from_device && d->flush && !d->reserved_31 && !d->reserved_32;
    const bool state_ok = s->reset_clip && s->set_matrix && s->concat && s->translate && s->scale &&
                          s->restore && s->get_matrix && s->save && s->set_color && s->rotate &&
                          s->set_line_width;
    return draw_ok && state_ok ? 0 : -1;
}

namespace {

// Here and in the helpers below, the driver's own slot takes the whole call when it has one. The
// fallback treats a null list, or a count of 0 or less, as nothing to draw.
void port_fill_rects(GlxPort* p, const GlxRect* r, int n) {
    if (p->draw->fill_rects) return p->draw->fill_rects(p, r, n);
    for (int i = 0; r && i < n; ++i) p->draw->fill_rect(p, r[i].x, r[i].y, r[i].w, r[i].h);
}
// The fallback outlines the rectangles one at a time with rect_alt, the primitive whose slot
// glx_PortCheckTables requires.
void port_stroke_rects(GlxPort* p, const GlxRect* r, int n) {
    if (p->draw->stroke_rects) return p->draw->stroke_rects(p, r, n);
    for (int i = 0; r && i < n; ++i) p->draw->rect_alt(p, r[i].x, r[i].y, r[i].w, r[i].h);
}
// The fallback turns the integers into floats and hands the list over in a single clip_rects_f
// call, so the driver gets one clip made of n rectangles and not n clips one after another. A null
// list goes on as a list of 0 rectangles. A float holds whole numbers exactly up to 16777216, far
// beyond usual coordinates.
void port_clip_rects(GlxPort* p, const GlxRect* r, int n) {
    if (p->draw->clip_rects) return p->draw->clip_rects(p, r, n);
    std::vector<GlxRectF> f;
    for (int i = 0; r && i < n; ++i) f.push_back(GlxRectF{(float)r[i].x, (float)r[i].y, (float)r[i].w, (float)r[i].h});
    p->draw->clip_rects_f(p, f.data(), (int)f.size());
}
// Adds a closed subpath and keeps what the path already holds, as there is no new_path here. The
// corners run from (x, y) along the width first: 10, 20, 30, 40 gives (10,20), (40,20), (40,60),
// (10,60). The direction matters to a winding fill; a negative width or height alone reverses it.
void port_rect_path(GlxPort* p, double x, double y, double w, double h) {
    if (p->draw->rect_path) return p->draw->rect_path(p, x, y, w, h);
    p->draw->move_to(p, x, y);
    p->draw->line_to(p, x + w, y);
    p->draw->line_to(p, x + w, y + h);
    p->draw->line_to(p, x, y + h);
    p->draw->close_path(p);
}
// Strokes one segment.  The fallback draws it as its own path, which
// replaces the current path (as "newpath moveto lineto stroke" does).
void port_draw_line(GlxPort* p, double x0, double y0, double x1, double y1) {
    if (p->draw->draw_line) return p->draw->draw_line(p, x0, y0, x1, y1);
    // Without this the stroke would also draw whatever path was being built.
    p->draw->new_path(p);
    p->draw->move_to(p, x0, y0);
    p->draw->line_to(p, x1, y1);
    p->draw->stroke_path(p);
}
// The relative fallbacks start from the current point as the driver
// reports it (device space, rounded to whole pixels).
void port_rel_move_int(GlxPort* p, int dx, int dy) {
    // The offset is added in device pixels with no matrix applied: from (12, 30), an offset of 5,
    // -2 calls move_to_int with (17, 28).
    if (p->draw->rel_move_int) return p->draw->rel_move_int(p, dx, dy);
    int x = 0, y = 0;
    p->draw->current_point(p, &x, &y);
    p->draw->move_to_int(p, x + dx, y + dy);
}
void port_rel_line_to(GlxPort* p, double dx, double dy) {
    // line_to takes user coordinates but the current point comes in device ones, so the offset
    // goes to device space, is added there, and the sum is mapped back. With a scale of 2 and no
    // translation, the point (20, 40) and an offset of 5, 0: the vector becomes (10, 0), the
    // device end (30, 40), and line_to gets (15, 20).
    if (p->draw->rel_line_to) return p->draw->rel_line_to(p, dx, dy);
    int x = 0, y = 0;
    double vx = 0, vy = 0, ux = 0, uy = 0;
    p->draw->current_point(p, &x, &y);
    // The vector mapping is used, not the point mapping, because an offset must not pick up the
    // matrix's translation.
    p->draw->vector_to_device(p, dx, dy, &vx, &vy);
    p->draw->point_from_device(p, x + vx, y + vy, &ux, &uy);
    p->draw->line_to(p, ux, uy);
}

// Each piece moved to and drawn along the baseline.
void port_show_text_pieces(GlxPort* p, const GlxTextPiece* pieces, size_t n) {
    // A null array draws nothing. In the fallback, a driver without show_text_advances only has
    // its current point moved.
    if (p->draw->show_text_pieces) return p->draw->show_text_pieces(p, pieces, n);
    for (size_t i = 0; pieces && i < n; ++i) {
        // Each piece starts from its own origin, so where the text before it ended has no effect.
        // A piece with null chars still moves the current point.
        p->draw->move_to(p, pieces[i].x, pieces[i].y);
        if (p->draw->show_text_advances && pieces[i].chars)
            p->draw->show_text_advances(p, pieces[i].chars, pieces[i].count, pieces[i].advances, 0);
    }
}

}  // namespace

// Null when the tables fail the check; `data` is then still the caller's to free. The port keeps
// pointers to both tables, so they must outlive it, which static tables do.
GlxPort* glx_PortCreate(const GlxDrawOps* draw, const GlxStateOps* state, void* data, int w, int h) {
    if (glx_PortCheckTables(draw, state) != 0) return nullptr;
    GlxPort* p = new GlxPort{draw, state, data, w, h};
    return p;
}

// ---- recording driver ----------------------------------------------------------------------

namespace {

// Log of a recording port: one string per logged call, in call order. `inner` is the port the
// calls are passed on to; it is not owned and may be null, and then the calls are only logged.
struct Recorder {
    GlxPort* inner;
    std::vector<std::string> lines;
};
// The cast is unchecked: use it only on a port whose draw table is kRecordDraw.
Recorder* REC(GlxPort* p) { return static_cast<Recorder*>(p->data); }

// The attribute lets the compiler check the arguments against the format: parameter 2 is the
// format and the values start at 3, as the port comes first.
void logf(GlxPort* p, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void logf(GlxPort* p, const char* fmt, ...) {
    // A longer line is cut to 255 characters, which a long rectangle list or text can reach. Code
    // that needs the full line adds it to `lines` itself, as c_show_text_pieces does.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    REC(p)->lines.emplace_back(buf);
}
// Each rectangle brings its own leading blank, so the result follows a slot name directly: two
// rectangles give " 0,0,10,20 5,5,1,1", and an empty or null list gives "".
std::string rects_text(const GlxRect* r, int n) {
    std::string s;
    for (int i = 0; r && i < n; ++i)
        s += " " + std::to_string(r[i].x) + "," + std::to_string(r[i].y) + "," + std::to_string(r[i].w) + "," +
             std::to_string(r[i].h);
    return s;
}

// Passes a call on to the inner port, or skips it when there is no inner port or its slot is
// empty. It expects the recording port to be named `p`. The ## before __VA_ARGS__ drops the comma
// for slots without arguments.
#define FWD_D(slot, ...) do { GlxPort* in = REC(p)->inner; if (in && in->draw->slot) in->draw->slot(in, ##__VA_ARGS__); } while (0)
#define FWD_S(slot, ...) do { GlxPort* in = REC(p)->inner; if (in && in->state->slot) in->state->slot(in, ##__VA_ARGS__); } while (0)

// The slots below log first and then forward. Numbers are logged with %g, so with six significant
// digits (1234567 becomes 1.23457e+06), but the inner port gets the full value.
void c_new_path(GlxPort* p) { logf(p, "new_path"); FWD_D(new_path); }
void c_move_to(GlxPort* p, double x, double y) { logf(p, "move_to %g %g", x, y); FWD_D(move_to, x, y); }
void c_line_to(GlxPort* p, double x, double y) { logf(p, "line_to %g %g", x, y); FWD_D(line_to, x, y); }
void c_curve_to(GlxPort* p, double a, double b, double c, double d, double e, double f) {
    logf(p, "curve_to %g %g %g %g %g %g", a, b, c, d, e, f);
    FWD_D(curve_to, a, b, c, d, e, f);
}
void c_close_path(GlxPort* p) { logf(p, "close_path"); FWD_D(close_path); }
void c_move_to_int(GlxPort* p, int x, int y) { logf(p, "move_to_int %d %d", x, y); FWD_D(move_to_int, x, y); }
// The outputs are set to 0 first, so they hold a value even without an inner port. Both pointers
// must be valid. The log line carries no coordinates.
void c_current_point(GlxPort* p, int* x, int* y) {
    *x = *y = 0;
    FWD_D(current_point, x, y);
    logf(p, "current_point");
}
void c_stroke_path(GlxPort* p) { logf(p, "stroke_path"); FWD_D(stroke_path); }
void c_fill_path(GlxPort* p, int rule) { logf(p, "fill_path %d", rule); FWD_D(fill_path, rule); }
void c_clip_path(GlxPort* p, int rule) { logf(p, "clip_path %d", rule); FWD_D(clip_path, rule); }
void c_clip_rects(GlxPort* p, const GlxRect* r, int n) {
    logf(p, "clip_rects%s", rects_text(r, n).c_str());
    FWD_D(clip_rects, r, n);
}
void c_clip_rects_f(GlxPort* p, const GlxRectF* r, int n) {
    std::string s;
    for (int i = 0; r && i < n; ++i) {
        // Room for a blank, three commas and four numbers; a float printed with %g takes at most
        // 12 characters (-1.17549e-38), so 52 and the terminator.
        char b[80];
        snprintf(b, sizeof b, " %g,%g,%g,%g", r[i].x, r[i].y, r[i].w, r[i].h);
        s += b;
    }
    logf(p, "clip_rects_f%s", s.c_str());
    FWD_D(clip_rects_f, r, n);
}
void c_fill_rect(GlxPort* p, int x, int y, int w, int h) { logf(p, "fill_rect %d %d %d %d", x, y, w, h); FWD_D(fill_rect, x, y, w, h); }
void c_rect_alt(GlxPort* p, int x, int y, int w, int h) { logf(p, "rect_alt %d %d %d %d", x, y, w, h); FWD_D(rect_alt, x, y, w, h); }
// Only the image's size is logged, 0x0 for a null image; neither its pixels nor the matrix show in
// the log.
void c_image_matrix(GlxPort* p, const GlxImage* im, const GlxMatrix* m) {
    logf(p, "image_matrix %dx%d", im ? im->width : 0, im ? im->height : 0);
    FWD_D(image_matrix, im, m);
}
void c_stencil_matrix(GlxPort* p, const GlxImage* im, const GlxMatrix* m) {
    logf(p, "stencil_matrix %dx%d", im ? im->width : 0, im ? im->height : 0);
    FWD_D(stencil_matrix, im, m);
}
// The inner driver may leave this composite slot empty, and FWD_D would then lose the call.
// port_rel_move_int draws it over the primitives instead; the primitives used are not logged, so
// the log keeps one line for the one call.
void c_rel_move_int(GlxPort* p, int dx, int dy) { logf(p, "rel_move_int %d %d", dx, dy); if (GlxPort* in = REC(p)->inner) port_rel_move_int(in, dx, dy); }
void c_image_at(GlxPort* p, const GlxImage* im) { logf(p, "image_at %dx%d", im ? im->width : 0, im ? im->height : 0); FWD_D(image_at, im); }
void c_stencil_at(GlxPort* p, const GlxImage* im) { logf(p, "stencil_at %dx%d", im ? im->width : 0, im ? im->height : 0); FWD_D(stencil_at, im); }
// Shared body of the four coordinate mappings; `slot` picks the entry of the inner port's table.
// The outputs start as a copy of the input, so without an inner port the mapping is the identity.
// The log has the input, not the result.
void c_map(GlxPort* p, const char* name, void (*GlxDrawOps::*slot)(GlxPort*, double, double, double*, double*),
           double x, double y, double* ox, double* oy) {
    *ox = x;
    *oy = y;
    GlxPort* in = REC(p)->inner;
    // The parentheses are needed: a call binds tighter than ->*.
    if (in && in->draw->*slot) (in->draw->*slot)(in, x, y, ox, oy);
    logf(p, "%s %g %g", name, x, y);
}
void c_point_to_device(GlxPort* p, double x, double y, double* ox, double* oy) { c_map(p, "point_to_device", &GlxDrawOps::point_to_device, x, y, ox, oy); }
void c_point_from_device(GlxPort* p, double x, double y, double* ox, double* oy) { c_map(p, "point_from_device", &GlxDrawOps::point_from_device, x, y, ox, oy); }
void c_vector_to_device(GlxPort* p, double x, double y, double* ox, double* oy) { c_map(p, "vector_to_device", &GlxDrawOps::vector_to_device, x, y, ox, oy); }
void c_vector_from_device(GlxPort* p, double x, double y, double* ox, double* oy) { c_map(p, "vector_from_device", &GlxDrawOps::vector_from_device, x, y, ox, oy); }
void c_flush(GlxPort* p) { logf(p, "flush"); FWD_D(flush); }
// Forwarded through the helper with the fallback, like the other composite calls below that use a
// port_ function, so that an inner driver with an empty slot still draws it.
void c_stroke_rects(GlxPort* p, const GlxRect* r, int n) { logf(p, "stroke_rects%s", rects_text(r, n).c_str()); if (GlxPort* in = REC(p)->inner) port_stroke_rects(in, r, n); }
void c_fill_rects(GlxPort* p, const GlxRect* r, int n) { logf(p, "fill_rects%s", rects_text(r, n).c_str()); if (GlxPort* in = REC(p)->inner) port_fill_rects(in, r, n); }
void c_draw_line(GlxPort* p, double a, double b, double c, double d) { logf(p, "draw_line %g %g %g %g", a, b, c, d); if (GlxPort* in = REC(p)->inner) port_draw_line(in, a, b, c, d); }
void c_arc(GlxPort* p, double a, double b, double c, double d, double e) { logf(p, "arc %g %g %g %g %g", a, b, c, d, e); FWD_D(arc, a, b, c, d, e); }
void c_rel_line_to(GlxPort* p, double dx, double dy) { logf(p, "rel_line_to %g %g", dx, dy); if (GlxPort* in = REC(p)->inner) port_rel_line_to(in, dx, dy); }
void c_rect_path(GlxPort* p, double x, double y, double w, double h) { logf(p, "rect_path %g %g %g %g", x, y, w, h); if (GlxPort* in = REC(p)->inner) port_rect_path(in, x, y, w, h); }
// A null colour is logged as white but passed on as null, leaving its meaning to the inner driver.
void c_erase(GlxPort* p, const GlxColor* c) { logf(p, "erase %06x", glx_ColorToRGB24(c ? c : glx_ColorWhite())); FWD_D(erase, c); }
void c_show_text(GlxPort* p, const GlxChar* s, size_t n) {
    // For the log a length of 0 means the whole string up to its terminator, so `s` must then have
    // one. With a length given it need not, and the copy supplies the terminator the conversion
    // relies on. The inner port gets `n` unchanged.
    std::u16string t(s ? s : u"", s ? (n ? n : glx_StringLength(s)) : 0);
    logf(p, "show_text %s", glx_StringToStd(t.c_str()).c_str());
    FWD_D(show_text, s, n);
}
void c_show_text_advances(GlxPort* p, const GlxChar* s, size_t n, const double* a, int mode) {
    // Unlike c_show_text, a length of 0 here logs an empty text.
    std::u16string t(s ? s : u"", s ? n : 0);
    logf(p, "show_text_advances %d %s", mode, glx_StringToStd(t.c_str()).c_str());
    FWD_D(show_text_advances, s, n, a, mode);
}
// One line: "show_text_pieces N" and each piece's origin and text.
void c_show_text_pieces(GlxPort* p, const GlxTextPiece* pieces, size_t n) {
    // Built as a string and not through logf, so a line with many pieces is not cut at 255
    // characters.
    std::string line = "show_text_pieces " + std::to_string(n);
    for (size_t i = 0; pieces && i < n; ++i) {
        char at[64];
        snprintf(at, sizeof at, " | %g %g ", pieces[i].x, pieces[i].y);
        std::u16string t(pieces[i].chars ? pieces[i].chars : u"", pieces[i].chars ? pieces[i].count : 0);
        line += at;
        line += glx_StringToStd(t.c_str());
    }
    REC(p)->lines.push_back(line);
    if (GlxPort* in = REC(p)->inner) port_show_text_pieces(in, pieces, n);
}

void c_reset_clip(GlxPort* p) { logf(p, "reset_clip"); FWD_S(reset_clip); }
// A null matrix stands for the identity, both in the log and for the inner port, which never sees
// the null. The identity is a local, so the driver must copy the values during the call.
void c_set_matrix(GlxPort* p, const GlxMatrix* m) {
    GlxMatrix i = glx_MatrixIdentity();
    if (!m) m = &i;
    logf(p, "set_matrix %g %g %g %g %g %g", m->a, m->b, m->c, m->d, m->tx, m->ty);
    FWD_S(set_matrix, m);
}
void c_concat(GlxPort* p, const GlxMatrix* m) {
    // A null matrix leaves no log line, but the call is still forwarded.
    if (m) logf(p, "concat %g %g %g %g %g %g", m->a, m->b, m->c, m->d, m->tx, m->ty);
    FWD_S(concat, m);
}
void c_translate(GlxPort* p, double x, double y) { logf(p, "translate %g %g", x, y); FWD_S(translate, x, y); }
void c_scale(GlxPort* p, double x, double y) { logf(p, "scale %g %g", x, y); FWD_S(scale, x, y); }
void c_restore(GlxPort* p) { logf(p, "restore"); FWD_S(restore); }
// Reading the state back leaves no line in the log, here and in the getters below. Without an
// inner port the answer is the identity, whatever matrices were set: the recorder keeps no state
// of its own.
void c_get_matrix(GlxPort* p, GlxMatrix* m) { *m = glx_MatrixIdentity(); FWD_S(get_matrix, m); }
void c_save(GlxPort* p) { logf(p, "save"); FWD_S(save); }
void c_set_color(GlxPort* p, const GlxColor* c) { logf(p, "set_color %06x", glx_ColorToRGB24(c)); FWD_S(set_color, c); }
void c_rotate(GlxPort* p, double d) { logf(p, "rotate %g", d); FWD_S(rotate, d); }
void c_set_line_width(GlxPort* p, double w) { logf(p, "set_line_width %g", w); FWD_S(set_line_width, w); }
void c_set_dash(GlxPort* p, int n, const float* l, float o) {
    std::string s;
    for (int i = 0; l && i < n; ++i) {
        char b[32];
        snprintf(b, sizeof b, " %g", l[i]);
        s += b;
    }
    logf(p, "set_dash %d%s offset %g", n, s.c_str(), o);
    FWD_S(set_dash, n, l, o);
}
void c_set_flatness(GlxPort* p, double f) { logf(p, "set_flatness %g", f); FWD_S(set_flatness, f); }
void c_set_miter_limit(GlxPort* p, double m) { logf(p, "set_miter_limit %g", m); FWD_S(set_miter_limit, m); }
void c_set_cap(GlxPort* p, int c) { logf(p, "set_cap %d", c); FWD_S(set_cap, c); }
void c_set_join(GlxPort* p, int j) { logf(p, "set_join %d", j); FWD_S(set_join, j); }
void c_set_function(GlxPort* p, int f) { logf(p, "set_function %d", f); FWD_S(set_function, f); }
void c_set_font(GlxPort* p, const GlxFont* f) { logf(p, "set_font %s", glx_FontDescription(f)); FWD_S(set_font, f); }
// The saved path is the inner port's own; the recorder wraps nothing around it, so the fill,
// stroke and free slots below can forward the pointer as it is. Null without an inner port.
GlxSavedPath* c_save_path(GlxPort* p, int flag) {
    logf(p, "save_path %d", flag);
    GlxPort* in = REC(p)->inner;
    return in ? in->state->save_path(in, flag) : nullptr;
}
void c_fill_saved_path(GlxPort* p, GlxSavedPath* s, int rule) { logf(p, "fill_saved_path %d", rule); FWD_S(fill_saved_path, s, rule); }
void c_stroke_saved_path(GlxPort* p, GlxSavedPath* s) { logf(p, "stroke_saved_path"); FWD_S(stroke_saved_path, s); }
void c_free_path(GlxPort* p, GlxSavedPath* s) { logf(p, "free_path"); FWD_S(free_path, s); }
// Without an inner port the clip is the whole port, one rectangle. The result is the number of
// rectangles there are, not the number written: with a capacity of 0 it is still 1 and `out` is
// not touched.
int c_clip_rects_get(GlxPort* p, GlxRect* out, int cap) {
    GlxPort* in = REC(p)->inner;
    if (in) return in->state->clip_rects(in, out, cap);
    if (cap > 0) out[0] = glx_RectMake(0, 0, p->width, p->height);
    return 1;
}
// Expands to a declaration and a return, so it must be the whole body of a getter whose port is
// named `p`. The fallback is the answer for a recorder without an inner port.
#define GET(slot, fallback) GlxPort* in = REC(p)->inner; return in ? in->state->slot(in) : (fallback)
int c_get_dash(GlxPort* p, const float** l, float* o) {
    GlxPort* in = REC(p)->inner;
    if (in) return in->state->get_dash(in, l, o);
    if (l) *l = nullptr;
    if (o) *o = 0;
    return 0;
}
double c_get_line_width(GlxPort* p) { GET(get_line_width, 0.0); }
int32_t c_get_flatness(GlxPort* p) { GET(get_flatness, 65536); }
double c_get_miter_limit(GlxPort* p) { GET(get_miter_limit, 10.0); }
int c_get_cap(GlxPort* p) { GET(get_cap, GLX_CAP_BUTT); }
int c_get_join(GlxPort* p) { GET(get_join, GLX_JOIN_MITER); }
const GlxColor* c_get_color(GlxPort* p) { GET(get_color, glx_ColorBlack()); }
int c_get_function(GlxPort* p) { GET(get_function, GLX_FN_COPY); }
const GlxFont* c_get_font(GlxPort* p) { GET(get_font, nullptr); }

// The address of this table also marks a port as a recording one: the glx_Recorder calls,
// glx_PortDestroy and glx__RecorderPass compare with it before they cast `data`. The composite
// slots are filled in so that such a call is logged as itself and not as the primitives of its
// fallback.
const GlxDrawOps kRecordDraw = {
    .new_path = c_new_path,
    .move_to = c_move_to,
    .line_to = c_line_to,
    .curve_to = c_curve_to,
    .close_path = c_close_path,
    .move_to_int = c_move_to_int,
    .current_point = c_current_point,
    .stroke_path = c_stroke_path,
    .fill_path = c_fill_path,
    .clip_path = c_clip_path,
    .clip_rects = c_clip_rects,
    .clip_rects_f = c_clip_rects_f,
    .fill_rect = c_fill_rect,
    .rect_alt = c_rect_alt,
    .image_matrix = c_image_matrix,
    .stencil_matrix = c_stencil_matrix,
    .rel_move_int = c_rel_move_int,
    .image_at = c_image_at,
    .stencil_at = c_stencil_at,
    .point_to_device = c_point_to_device,
    .point_from_device = c_point_from_device,
    .vector_to_device = c_vector_to_device,
    .flush = c_flush,
    .vector_from_device = c_vector_from_device,
    .stroke_rects = c_stroke_rects,
    .fill_rects = c_fill_rects,
    .draw_line = c_draw_line,
    .arc = c_arc,
    .rel_line_to = c_rel_line_to,
    .rect_path = c_rect_path,
    .erase = c_erase,
    .reserved_31 = nullptr,
    .reserved_32 = nullptr,
    .show_text = c_show_text,
    .show_text_advances = c_show_text_advances,
    .show_text_pieces = c_show_text_pieces,
};

// The clip_rects slot of this table reads the clip, while the one in the draw table sets it; hence
// c_clip_rects_get.
const GlxStateOps kRecordState = {
    .reset_clip = c_reset_clip,
    .set_matrix = c_set_matrix,
    .concat = c_concat,
    .translate = c_translate,
    .scale = c_scale,
    .restore = c_restore,
    .get_matrix = c_get_matrix,
    .save = c_save,
    .set_color = c_set_color,
    .rotate = c_rotate,
    .set_line_width = c_set_line_width,
    .set_dash = c_set_dash,
    .set_flatness = c_set_flatness,
    .set_miter_limit = c_set_miter_limit,
    .set_cap = c_set_cap,
    .set_join = c_set_join,
    .set_function = c_set_function,
    .set_font = c_set_font,
    .save_path = c_save_path,
    .fill_saved_path = c_fill_saved_path,
    .stroke_saved_path = c_stroke_saved_path,
    .free_path = c_free_path,
    .clip_rects = c_clip_rects_get,
    .get_dash = c_get_dash,
    .get_line_width = c_get_line_width,
    .get_flatness = c_get_flatness,
    .get_miter_limit = c_get_miter_limit,
    .get_cap = c_get_cap,
    .get_join = c_get_join,
    .get_color = c_get_color,
    .get_function = c_get_function,
    .get_font = c_get_font,
};

}  // namespace

// The inner port is borrowed: it must outlive the recorder, and destroying the recorder leaves it
// alone. Its size at this moment is copied and wins over the arguments, which count only when
// `inner` is null. Release the result with glx_PortDestroy.
GlxPort* glx_PortCreateRecorder(GlxPort* inner, int width, int height) {
    auto* rec = new Recorder{inner, {}};
    return new GlxPort{&kRecordDraw, &kRecordState, rec,
                       inner ? inner->width : width, inner ? inner->height : height};
}

// 0 for null and for a port of another driver, so it cannot tell these from an empty log.
size_t glx_RecorderCount(const GlxPort* p) {
    return p && p->draw == &kRecordDraw ? static_cast<const Recorder*>(p->data)->lines.size() : 0;
}
// The pointer is good only until the next logged call, a clear or the port's destruction, since a
// growing vector moves its strings. Null past the end or for a port that is not a recorder.
const char* glx_RecorderLine(const GlxPort* p, size_t i) {
    if (!p || p->draw != &kRecordDraw) return nullptr;
    const auto& lines = static_cast<const Recorder*>(p->data)->lines;
    return i < lines.size() ? lines[i].c_str() : nullptr;
}
// Empties the log only; the inner port and its drawing are not touched.
void glx_RecorderClear(GlxPort* p) {
    if (p && p->draw == &kRecordDraw) static_cast<Recorder*>(p->data)->lines.clear();
}


void glx_PortDestroy(GlxPort* port) {
    if (!port) return;
    // Cleared without a flush, so that no later glx_Draw call reaches a deleted port. Flush before
    // destroying if the drawing is still wanted.
    if (g_current == port) g_current = nullptr;
    // The drivers free different data: a recorder's log is deleted here, and any other port is
    // offered to the raster driver, whose false result means that the port is not one it
    // destroyed.
    if (port->draw == &kRecordDraw) {
        delete static_cast<Recorder*>(port->data);
        delete port;
    } else if (!glx__RasterPortDestroy(port)) {
        // For a driver from elsewhere only the port itself goes; its `data` stays with whoever
        // passed it to glx_PortCreate.
        delete port;
    }
}

// ---- the public calls ----------------------------------------------------------------------

#define DRAW(slot, ...) do { GlxPort* p = g_current; if (p && p->draw->slot) p->draw->slot(p, ##__VA_ARGS__); } while (0)
// Does nothing without a current port or with an empty slot. The arguments are evaluated where the
// macro's own `p` is in scope, so a function using it must not pass a variable of that name.
#define STATE(slot, ...) do { GlxPort* p = g_current; if (p && p->state->slot) p->state->slot(p, ##__VA_ARGS__); } while (0)
// A composite slot: the driver's own, or its fallback over the primitives.
#define COMPOSITE(fn, ...) do { if (GlxPort* p = g_current) fn(p, ##__VA_ARGS__); } while (0)

void glx_DrawNewPath() { DRAW(new_path); }
void glx_DrawMoveTo(double x, double y) { DRAW(move_to, x, y); }
void glx_DrawLineTo(double x, double y) { DRAW(line_to, x, y); }
void glx_DrawRelLineTo(double dx, double dy) { COMPOSITE(port_rel_line_to, dx, dy); }
void glx_DrawCurveTo(double a, double b, double c, double d, double e, double f) { DRAW(curve_to, a, b, c, d, e, f); }
// An arc has no fallback: on a driver with an empty slot the call is dropped and the path stays as
// it was.
void glx_DrawArc(double cx, double cy, double r, double a0, double a1) { DRAW(arc, cx, cy, r, a0, a1); }
void glx_DrawRectPath(double x, double y, double w, double h) { COMPOSITE(port_rect_path, x, y, w, h); }
void glx_DrawClosePath() { DRAW(close_path); }
void glx_DrawMoveToInt(int x, int y) { DRAW(move_to_int, x, y); }
void glx_DrawRelMoveInt(int dx, int dy) { COMPOSITE(port_rel_move_int, dx, dy); }
void glx_DrawCurrentPoint(int* x, int* y) {
    if (x) *x = 0;
    if (y) *y = 0;
    // The driver writes to locals, so it gets valid pointers even when the caller passes null for
    // a coordinate it does not want. With no current port the answer is 0, 0.
    int a = 0, b = 0;
    DRAW(current_point, &a, &b);
    if (x) *x = a;
    if (y) *y = b;
}
void glx_DrawStrokePath() { DRAW(stroke_path); }
void glx_DrawFillPath(int rule) { DRAW(fill_path, rule); }
void glx_DrawClipPath(int rule) { DRAW(clip_path, rule); }
void glx_DrawClipRects(const GlxRect* r, int n) { COMPOSITE(port_clip_rects, r, n); }
void glx_DrawClipRect(int x, int y, int w, int h) {
    GlxRect r = glx_RectMake(x, y, w, h);
    COMPOSITE(port_clip_rects, &r, 1);
}
void glx_DrawClipRectsF(const GlxRectF* r, int n) { DRAW(clip_rects_f, r, n); }
void glx_DrawFillRect(int x, int y, int w, int h) { DRAW(fill_rect, x, y, w, h); }
void glx_DrawFillRects(const GlxRect* r, int n) { COMPOSITE(port_fill_rects, r, n); }
void glx_DrawRectAlt(int x, int y, int w, int h) { DRAW(rect_alt, x, y, w, h); }
void glx_DrawStrokeRects(const GlxRect* r, int n) { COMPOSITE(port_stroke_rects, r, n); }
void glx_DrawLine(double a, double b, double c, double d) { COMPOSITE(port_draw_line, a, b, c, d); }
void glx_DrawImageMatrix(const GlxImage* im, const GlxMatrix* m) { DRAW(image_matrix, im, m); }
void glx_DrawStencilMatrix(const GlxImage* im, const GlxMatrix* m) { DRAW(stencil_matrix, im, m); }
void glx_DrawImageAt(const GlxImage* im) { DRAW(image_at, im); }
void glx_DrawStencilAt(const GlxImage* im) { DRAW(stencil_at, im); }
static void map(void (*GlxDrawOps::*slot)(GlxPort*, double, double, double*, double*), double x, double y,
                double* ox, double* oy) {
    // Starting from the input makes the mapping the identity when there is no current port. The
    // locals also let the caller pass null for either output.
    double a = x, b = y;
    GlxPort* p = g_current;
    if (p && p->draw->*slot) (p->draw->*slot)(p, x, y, &a, &b);
    if (ox) *ox = a;
    if (oy) *oy = b;
}
void glx_DrawPointToDevice(double x, double y, double* ox, double* oy) { map(&GlxDrawOps::point_to_device, x, y, ox, oy); }
void glx_DrawPointFromDevice(double x, double y, double* ox, double* oy) { map(&GlxDrawOps::point_from_device, x, y, ox, oy); }
void glx_DrawVectorToDevice(double x, double y, double* ox, double* oy) { map(&GlxDrawOps::vector_to_device, x, y, ox, oy); }
void glx_DrawVectorFromDevice(double x, double y, double* ox, double* oy) { map(&GlxDrawOps::vector_from_device, x, y, ox, oy); }
// The hook that shows a flushed window (set by the window module).
void (*glx__flush_hook)(GlxPort*) = nullptr;
void glx_DrawFlush() {
    // The driver finishes its drawing before the hook runs, since the hook shows the result.
    DRAW(flush);
    // The port is read and tested again here, as DRAW keeps its own copy to itself. Without a hook
    // the flush ends with the driver.
    if (g_current && glx__flush_hook) glx__flush_hook(g_current);
}
void glx_DrawErase(const GlxColor* c) { DRAW(erase, c); }
void glx_DrawShowText(const GlxChar* s, size_t n) { DRAW(show_text, s, n); }
void glx_DrawShowTextNative(const char* utf8) {
    // Null counts as an empty text. The converted string lives only until this function returns,
    // so a driver must not keep the pointer.
    std::u16string s = glx_StringFromStd(utf8 ? utf8 : "");
    DRAW(show_text, s.c_str(), s.size());
}
void glx_DrawShowTextAdvances(const GlxChar* s, size_t n, const double* a, int mode) { DRAW(show_text_advances, s, n, a, mode); }
void glx_DrawShowTextPieces(const GlxTextPiece* pieces, size_t n) { COMPOSITE(port_show_text_pieces, pieces, n); }

void glx_StateSave() { STATE(save); }
void glx_StateRestore() { STATE(restore); }
void glx_StateResetClip() { STATE(reset_clip); }
void glx_StateSetMatrix(const GlxMatrix* m) { STATE(set_matrix, m); }
void glx_StateGetMatrix(GlxMatrix* m) {
    // Nothing to fill in. Otherwise the matrix is set to the identity first, which is the answer
    // with no current port.
    if (!m) return;
    *m = glx_MatrixIdentity();
    STATE(get_matrix, m);
}
void glx_StateConcat(const GlxMatrix* m) { STATE(concat, m); }
void glx_StateTranslate(double dx, double dy) { STATE(translate, dx, dy); }
void glx_StateScale(double sx, double sy) { STATE(scale, sx, sy); }
void glx_StateRotate(double d) { STATE(rotate, d); }
// A null colour is ignored and the current one stays, so the drivers' set_color is not handed a
// null from here.
void glx_StateSetColor(const GlxColor* c) { if (c) STATE(set_color, c); }
// The getters cannot skip a call as STATE does, since they must return something: with no current
// port they give a fixed default. They call their slot directly, so a driver has to fill it.
const GlxColor* glx_StateGetColor() { return g_current ? g_current->state->get_color(g_current) : glx_ColorBlack(); }
void glx_StateSetLineWidth(double w) { STATE(set_line_width, w); }
double glx_StateGetLineWidth() { return g_current ? g_current->state->get_line_width(g_current) : 0; }
// A negative count is passed on as 0, so drivers need not deal with one.
void glx_StateSetDash(int n, const float* l, float o) { STATE(set_dash, n < 0 ? 0 : n, l, o); }
int glx_StateGetDash(const float** l, float* o) {
    // Both pointers go to the driver as they are, null included; the tests below serve only the
    // case of no current port.
    if (g_current) return g_current->state->get_dash(g_current, l, o);
    if (l) *l = nullptr;
    if (o) *o = 0;
    return 0;
}
void glx_StateSetFlatness(double f) { STATE(set_flatness, f); }
int32_t glx_StateGetFlatness() { return g_current ? g_current->state->get_flatness(g_current) : 0; }
void glx_StateSetMiterLimit(double m) { STATE(set_miter_limit, m); }
// The default differs from the recorder's: 0 with no current port, but 10 from a recording port
// without an inner one.
double glx_StateGetMiterLimit() { return g_current ? g_current->state->get_miter_limit(g_current) : 0; }
void glx_StateSetCap(int c) { STATE(set_cap, c); }
int glx_StateGetCap() { return g_current ? g_current->state->get_cap(g_current) : 0; }
void glx_StateSetJoin(int j) { STATE(set_join, j); }
int glx_StateGetJoin() { return g_current ? g_current->state->get_join(g_current) : 0; }
void glx_StateSetFunction(int f) { STATE(set_function, f); }
int glx_StateGetFunction() { return g_current ? g_current->state->get_function(g_current) : GLX_FN_COPY; }
void glx_StateSetFont(const GlxFont* f) { STATE(set_font, f); }
const GlxFont* glx_StateGetFont() { return g_current ? g_current->state->get_font(g_current) : nullptr; }
// The path belongs to the driver of the port that is current now. The fill and stroke calls below
// hand it to whichever port is current then, so make the same port current again before using it.
GlxSavedPath* glx_StateSavePath(int flag) { return g_current ? g_current->state->save_path(g_current, flag) : nullptr; }
void glx_StateFillSavedPath(GlxSavedPath* s, int rule) { STATE(fill_saved_path, s, rule); }
void glx_StateStrokeSavedPath(GlxSavedPath* s) { STATE(stroke_saved_path, s); }
int glx_StateClipRects(GlxRect* out, int cap) {
    // With no current port the count is 0 and `out` is left unwritten.
    return g_current ? g_current->state->clip_rects(g_current, out, cap) : 0;
}

// The inner port of a recording port (null for none) after logging a
// line; false when the port is not a recording port.
bool glx__RecorderPass(GlxPort* port, const char* line, GlxPort** inner) {
    // `*inner` is written only when the result is true; after false the caller must not read it.
    if (!port || port->draw != &kRecordDraw) return false;
    // The line is added as it stands, with no formatting and no length limit, so it may contain a
    // percent sign.
    REC(port)->lines.emplace_back(line);
    *inner = REC(port)->inner;
    return true;
}
