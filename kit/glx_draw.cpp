// glx_draw.cpp - the drawing port: the public glx_Draw and glx_State
// calls, the raster driver over QPainter and the recording driver.
//
// Raster driver invariants: device space is y-up pixels of the target;
// the current path is kept in device space; the clip is a device-space
// path (absent = the whole target); the state stack holds copies of the
// graphics state (the current path and point are not part of it, as in
// PostScript's gsave they would be, but the kit's callers never rely on
// that).  Images of depth 1 and 8 are painted through an RGB32 working
// copy written back on flush and when the port is left.
#include "kit/glx_draw.h"
#include "kit/glx_image.h"
#include "kit/glx_font.h"
#include "kit/glx_ui_internal.h"
#include "kit/glx_mem.h"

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

GlxPort* glx_PortCurrent() { return g_current; }
GlxPort* glx_PortSetCurrent(GlxPort* port) {
    GlxPort* old = g_current;
    if (old && old != port && old->draw->flush) old->draw->flush(old);
    g_current = port;
    return old;
}

// ---- required slots and the fallbacks of the composite ones ------------------------
// A driver implements the primitives; the composite slots (rectangle
// lists, rectangle paths, lines, relative moves and lines, integer clip
// rectangles) may stay empty and are then drawn here over the primitives.

int glx_PortCheckTables(const GlxDrawOps* d, const GlxStateOps* s) {
    if (!d || !s) return -1;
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

void port_fill_rects(GlxPort* p, const GlxRect* r, int n) {
    if (p->draw->fill_rects) return p->draw->fill_rects(p, r, n);
    for (int i = 0; r && i < n; ++i) p->draw->fill_rect(p, r[i].x, r[i].y, r[i].w, r[i].h);
}
void port_stroke_rects(GlxPort* p, const GlxRect* r, int n) {
    if (p->draw->stroke_rects) return p->draw->stroke_rects(p, r, n);
    for (int i = 0; r && i < n; ++i) p->draw->rect_alt(p, r[i].x, r[i].y, r[i].w, r[i].h);
}
void port_clip_rects(GlxPort* p, const GlxRect* r, int n) {
    if (p->draw->clip_rects) return p->draw->clip_rects(p, r, n);
    std::vector<GlxRectF> f;
    for (int i = 0; r && i < n; ++i) f.push_back(GlxRectF{(float)r[i].x, (float)r[i].y, (float)r[i].w, (float)r[i].h});
    p->draw->clip_rects_f(p, f.data(), (int)f.size());
}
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
    p->draw->new_path(p);
    p->draw->move_to(p, x0, y0);
    p->draw->line_to(p, x1, y1);
    p->draw->stroke_path(p);
}
// The relative fallbacks start from the current point as the driver
// reports it (device space, rounded to whole pixels).
void port_rel_move_int(GlxPort* p, int dx, int dy) {
    if (p->draw->rel_move_int) return p->draw->rel_move_int(p, dx, dy);
    int x = 0, y = 0;
    p->draw->current_point(p, &x, &y);
    p->draw->move_to_int(p, x + dx, y + dy);
}
void port_rel_line_to(GlxPort* p, double dx, double dy) {
    if (p->draw->rel_line_to) return p->draw->rel_line_to(p, dx, dy);
    int x = 0, y = 0;
    double vx = 0, vy = 0, ux = 0, uy = 0;
    p->draw->current_point(p, &x, &y);
    p->draw->vector_to_device(p, dx, dy, &vx, &vy);
    p->draw->point_from_device(p, x + vx, y + vy, &ux, &uy);
    p->draw->line_to(p, ux, uy);
}

}  // namespace

GlxPort* glx_PortCreate(const GlxDrawOps* draw, const GlxStateOps* state, void* data, int w, int h) {
    if (glx_PortCheckTables(draw, state) != 0) return nullptr;
    GlxPort* p = new GlxPort{draw, state, data, w, h};
    return p;
}

// ---- raster driver ---------------------------------------------------------------------

namespace {

struct GState {
    QTransform ctm;                  // user -> device
    bool clipped = false;
    QPainterPath clip;               // device space
    std::vector<GlxRect> clip_rects; // device space, when the clip is rectangles
    bool clip_is_rects = false;
    // The clip is exactly the union of clip_rects, pixel for pixel: whole
    // device pixels set under a matrix without rotation or shear.
    bool clip_exact = false;
    // Which clip this is: 0 for none, a new number for every clip set (a
    // restored state brings its number back), so that the open painter
    // keeps its clip while the number holds.
    uint64_t clip_serial = 0;
    // The clip is the one device rectangle clip_box (already within the
    // port): a further rectangle is intersected with it directly.
    bool clip_is_box = false;
    QRectF clip_box;
    QColor color = Qt::black;
    const GlxColor* kit_color = nullptr;
    double line_width = 0.0;
    std::vector<float> dash;
    float dash_offset = 0;
    int32_t flatness = 65536;
    double miter = 10.0;
    int cap = GLX_CAP_BUTT, join = GLX_JOIN_MITER;
    int function = GLX_FN_COPY;
    const GlxFont* font = nullptr;
};

struct Raster {
    GlxPort port;
    GlxImage* image;
    QImage work;                     // RGB32 working copy for indexed images
    bool indexed;
    bool dirty;
    GState gs;
    std::vector<GState> stack;
    QPainterPath path;               // device space
    QPointF cp;
    bool has_cp = false;
    // A port on a host image (a widget's backing store during its paint
    // event) instead of a kit image: device space is mapped by to_host.
    QImage* host = nullptr;
    QTransform to_host;
    // The painter stays open on the target between drawing calls (setting
    // one up and its clip cost more than most shapes); `live_clip` and
    // `live_function` are what it was last set up with.
    QPainter live;
    uint64_t live_clip = ~uint64_t(0);
    int live_function = -1;
};

Raster* R(GlxPort* p) { return static_cast<Raster*>(p->data); }

// At most one painter is open at a time, on the raster g_live.  It is
// ended before anything else may touch its image's storage: another
// painter, a flush (and so a change of the current port), a reset, the
// image's destruction or new storage (glx__PortEndPainting), and the
// working copy of an indexed image being written back.  A port on a host
// image (a widget's backing store) ends it after every call.
Raster* g_live = nullptr;
uint64_t g_clip_serial = 0;

void end_painting(Raster* r) {
    if (r->live.isActive()) r->live.end();
    if (g_live == r) g_live = nullptr;
}

QImage* target(Raster* r) {
    if (r->host) return r->host;
    if (!r->indexed) return static_cast<QImage*>(glx__ImageHost(r->image));
    if (!r->dirty) {
        end_painting(r);
        r->work = static_cast<QImage*>(glx__ImageHost(r->image))->convertToFormat(QImage::Format_RGB32);
        r->dirty = true;
    }
    return &r->work;
}

void write_back(Raster* r) {
    if (!r->indexed || !r->dirty) return;
    end_painting(r);
    QImage* q = static_cast<QImage*>(glx__ImageHost(r->image));
    *q = r->work.convertToFormat(QImage::Format_Indexed8, q->colorTable(),
                                 Qt::ThresholdDither | Qt::AvoidDither);
    r->dirty = false;
}

QPainter::CompositionMode mode_of(int fn) {
    switch (fn) {
    case GLX_FN_CLEAR: return QPainter::RasterOp_ClearDestination;
    case GLX_FN_AND: return QPainter::RasterOp_SourceAndDestination;
    case GLX_FN_AND_REVERSE: return QPainter::RasterOp_SourceAndNotDestination;
    case GLX_FN_AND_INVERTED: return QPainter::RasterOp_NotSourceAndDestination;
    case GLX_FN_XOR: return QPainter::RasterOp_SourceXorDestination;
    case GLX_FN_OR: return QPainter::RasterOp_SourceOrDestination;
    case GLX_FN_NOR: return QPainter::RasterOp_NotSourceAndNotDestination;
    case GLX_FN_EQUIV: return QPainter::RasterOp_NotSourceXorDestination;
    case GLX_FN_INVERT: return QPainter::RasterOp_NotDestination;
    case GLX_FN_OR_REVERSE: return QPainter::RasterOp_SourceOrNotDestination;
    case GLX_FN_COPY_INVERTED: return QPainter::RasterOp_NotSource;
    case GLX_FN_OR_INVERTED: return QPainter::RasterOp_NotSourceOrDestination;
    case GLX_FN_NAND: return QPainter::RasterOp_NotSourceOrNotDestination;
    case GLX_FN_SET: return QPainter::RasterOp_SetDestination;
    default: return QPainter::CompositionMode_Source;
    }
}

// Device (y up) to the target's rows (y down).
QTransform dev_to_img(Raster* r) { return r->host ? r->to_host : QTransform(1, 0, 0, -1, 0, r->port.height); }

// A clip that is one whole-pixel rectangle, in the target's rows.
QRect clip_box_rows(Raster* r) {
    QRectF m = dev_to_img(r).mapRect(r->gs.clip_box);
    return QRect(qRound(m.left()), qRound(m.top()), qRound(m.width()), qRound(m.height()));
}

// The raster's painter set up with the clip and the function (the
// transform to the target's rows, no antialiasing); null for no-op.
// Callers set the pen, brush and font they draw with.
QPainter* paint(Raster* r) {
    if (r->gs.function == GLX_FN_NOOP) return nullptr;
    QImage* img = target(r);
    QPainter& p = r->live;
    if (p.isActive() && p.device() != img) end_painting(r);
    if (!p.isActive()) {
        if (g_live) end_painting(g_live);
        if (!p.begin(img)) return nullptr;
        g_live = r;
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        r->live_clip = ~uint64_t(0);
        r->live_function = -1;
    }
    if (r->live_clip != r->gs.clip_serial) {
        if (!r->gs.clipped) {
            p.setClipping(false);
        } else if (r->gs.clip_is_box && r->gs.clip_exact) {
            // A whole-pixel rectangle: the same pixels as its path, set as
            // a rectangle (a path clip is rasterised over its height).
            p.setTransform(QTransform());
            p.setClipRect(clip_box_rows(r));
        } else {
            p.setTransform(dev_to_img(r));
            p.setClipPath(r->gs.clip);
        }
        r->live_clip = r->gs.clip_serial;
    }
    if (r->live_function != r->gs.function) {
        p.setRenderHint(QPainter::TextAntialiasing, r->gs.function == GLX_FN_COPY);
        p.setCompositionMode(mode_of(r->gs.function));
        r->live_function = r->gs.function;
    }
    p.setTransform(dev_to_img(r));
    return &p;
}

// One drawing call's use of the painter.
struct Painting {
    Raster* r;
    QPainter* p;
    explicit Painting(Raster* raster) : r(raster), p(paint(raster)) {}
    ~Painting() {
        if (p && r->host) end_painting(r);
    }
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;
    explicit operator bool() const { return p != nullptr; }
    QPainter* operator->() const { return p; }
};

void fill_device_path(Raster* r, const QPainterPath& path) {
    Painting p(r);
    if (!p) return;
    p->fillPath(path, r->gs.color);
}

// Whole device pixels in an opaque colour with the copy function, under
// no clip or a clip that is exactly its rectangles (within the port), on
// an image of 32-bit pixels: the words Qt's fill would write (the colour's
// premultiplied ARGB, the same in all three formats when opaque), written
// row by row without a painter to set up (a palette's cells and frames
// are a few hundred such fills).  False, with nothing written, when the
// fill is not of that kind; the caller then paints it.
bool fill_pixels(Raster* r, const QRect* rects, int count) {
    const GState& g = r->gs;
    if (g.function != GLX_FN_COPY) return false;
    QRgba64 c = g.color.rgba64();
    if (!c.isOpaque()) return false;
    if (g.clipped && !(g.clip_is_rects && g.clip_exact)) return false;
    QImage* img = target(r);
    if (!img || img->isNull() || img->devicePixelRatio() != 1.0) return false;
    QImage::Format f = img->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
        return false;
    QTransform t = dev_to_img(r);
    if (t.type() > QTransform::TxScale) return false;
    // The image rectangle of a device rectangle must be whole pixels too.
    for (int i = 0; i < count; ++i) {
        QRectF m = t.mapRect(QRectF(rects[i]));
        if (m.left() != std::floor(m.left()) || m.top() != std::floor(m.top()) ||
            m.right() != std::floor(m.right()) || m.bottom() != std::floor(m.bottom()))
            return false;
    }
    const quint32 word = c.toArgb32();
    const QRect bounds = img->rect();
    uchar* const bits = img->bits();
    const qsizetype stride = img->bytesPerLine();
    auto fill = [&](const QRect& d) {
        QRectF m = t.mapRect(QRectF(d));
        QRect q(qRound(m.left()), qRound(m.top()), qRound(m.width()), qRound(m.height()));
        q &= bounds;
        if (q.isEmpty()) return;
        // The first row word by word (white, the common fill, byte by
        // byte), the others copies of it.
        uchar* first = bits + qsizetype(q.top()) * stride + qsizetype(q.left()) * 4;
        const size_t bytes = size_t(q.width()) * 4;
        if (word == 0xffffffffu)
            std::memset(first, 0xff, bytes);
        else
            std::fill_n(reinterpret_cast<quint32*>(first), q.width(), word);
        for (int y = 1; y < q.height(); ++y) std::memcpy(first + qsizetype(y) * stride, first, bytes);
    };
    for (int i = 0; i < count; ++i) {
        if (rects[i].isEmpty()) continue;
        if (!g.clipped) {
            fill(rects[i]);
            continue;
        }
        // A clip is also bounded by the port (see clip_to).
        const QRect port(0, 0, r->port.width, r->port.height);
        for (const GlxRect& k : g.clip_rects) {
            QRect part = rects[i] & QRect(k.x, k.y, k.w, k.h) & port;
            if (!part.isEmpty()) fill(part);
        }
    }
    return true;
}


QTransform to_q(const GlxMatrix* m) { return QTransform(m->a, m->b, m->c, m->d, m->tx, m->ty); }
GlxMatrix from_q(const QTransform& t) {
    return GlxMatrix{(float)t.m11(), (float)t.m12(), (float)t.m21(), (float)t.m22(), (float)t.dx(),
                     (float)t.dy()};
}

// Stroke a device-space path with the state's line, in user space.
void stroke_device_path(Raster* r, const QPainterPath& dpath, const QTransform& ctm) {
    const GState& g = r->gs;
    double scale = std::sqrt(std::fabs(ctm.determinant()));
    double dev_width = g.line_width * scale;
    if (dev_width < 1.0) {
        // Thin lines: one-pixel cosmetic lines in device space.
        Painting p(r);
        if (!p) return;
        QPen pen(r->gs.color, 0);
        if (!g.dash.empty()) {
            QList<qreal> pattern;
            for (float d : g.dash) pattern.push_back(std::max(0.5, d * scale));
            if (pattern.size() % 2) pattern.append(pattern);
            pen.setDashPattern(pattern);
            pen.setDashOffset(g.dash_offset * scale);
        }
        pen.setCosmetic(true);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawPath(dpath);
        return;
    }
    bool inv_ok = false;
    QTransform inv = ctm.inverted(&inv_ok);
    if (!inv_ok) return;
    QPainterPath upath = inv.map(dpath);
    QPainterPathStroker s;
    s.setWidth(g.line_width);
    s.setCapStyle(g.cap == GLX_CAP_ROUND ? Qt::RoundCap : g.cap == GLX_CAP_SQUARE ? Qt::SquareCap : Qt::FlatCap);
    s.setJoinStyle(g.join == GLX_JOIN_ROUND ? Qt::RoundJoin : g.join == GLX_JOIN_BEVEL ? Qt::BevelJoin
                                                                                       : Qt::MiterJoin);
    s.setMiterLimit(g.miter);
    s.setCurveThreshold(std::max(0.05, g.flatness / 65536.0 * 0.25));
    if (!g.dash.empty()) {
        QList<qreal> pattern;
        for (float d : g.dash) pattern.push_back(std::max(0.001, (double)d / g.line_width));
        if (pattern.size() % 2) pattern.append(pattern);
        s.setDashPattern(pattern);
        s.setDashOffset(g.dash_offset / g.line_width);
    }
    QPainterPath outline = ctm.map(s.createStroke(upath));
    outline.setFillRule(Qt::WindingFill);
    fill_device_path(r, outline);
}

// ---- draw slots ----
void r_new_path(GlxPort* p) { R(p)->path = QPainterPath(); R(p)->has_cp = false; }
void r_move_to(GlxPort* p, double x, double y) {
    Raster* r = R(p);
    r->cp = r->gs.ctm.map(QPointF(x, y));
    r->path.moveTo(r->cp);
    r->has_cp = true;
}
void r_line_to(GlxPort* p, double x, double y) {
    Raster* r = R(p);
    if (!r->has_cp) { r_move_to(p, x, y); return; }
    r->cp = r->gs.ctm.map(QPointF(x, y));
    r->path.lineTo(r->cp);
}
void r_curve_to(GlxPort* p, double x1, double y1, double x2, double y2, double x, double y) {
    Raster* r = R(p);
    if (!r->has_cp) r_move_to(p, x1, y1);
    r->cp = r->gs.ctm.map(QPointF(x, y));
    r->path.cubicTo(r->gs.ctm.map(QPointF(x1, y1)), r->gs.ctm.map(QPointF(x2, y2)), r->cp);
}
void r_close_path(GlxPort* p) {
    Raster* r = R(p);
    r->path.closeSubpath();
    r->cp = r->path.currentPosition();
}
void r_move_to_int(GlxPort* p, int x, int y) {
    Raster* r = R(p);
    r->cp = QPointF(x, y);
    r->path.moveTo(r->cp);
    r->has_cp = true;
}
void r_current_point(GlxPort* p, int* x, int* y) {
    Raster* r = R(p);
    if (x) *x = (int)std::lround(r->cp.x());
    if (y) *y = (int)std::lround(r->cp.y());
}
void r_stroke_path(GlxPort* p) { Raster* r = R(p); stroke_device_path(r, r->path, r->gs.ctm); }
void r_fill_path(GlxPort* p, int rule) {
    Raster* r = R(p);
    QPainterPath path = r->path;
    path.setFillRule(rule == GLX_FILL_EVEN_ODD ? Qt::OddEvenFill : Qt::WindingFill);
    fill_device_path(r, path);
}
void clip_to(Raster* r, const QPainterPath& dpath) {
    QPainterPath whole;
    whole.addRect(0, 0, r->port.width, r->port.height);
    r->gs.clip = r->gs.clipped ? r->gs.clip.intersected(dpath) : whole.intersected(dpath);
    r->gs.clipped = true;
    r->gs.clip_is_box = false;
    r->gs.clip_serial = ++g_clip_serial;
}
// The clip cut to one device rectangle: the same region as clip_to with
// the rectangle's path, without the general path intersection when the
// clip is none or a rectangle too (every text frame and object frame).
void clip_to_box(Raster* r, const QRectF& d) {
    if (r->gs.clipped && !r->gs.clip_is_box) {
        QPainterPath u;
        u.addRect(d);
        clip_to(r, u);
        return;
    }
    QRectF base = r->gs.clipped ? r->gs.clip_box : QRectF(0, 0, r->port.width, r->port.height);
    QRectF i = base.intersected(d);
    if (i.isEmpty()) i = QRectF();
    QPainterPath clip;
    if (!i.isNull()) clip.addRect(i);
    r->gs.clip = clip;
    r->gs.clip_box = i;
    r->gs.clip_is_box = true;
    r->gs.clipped = true;
    r->gs.clip_serial = ++g_clip_serial;
}
// One closed axis-aligned rectangle (four corners, the fifth point, if
// any, back at the first), as a rectangle.
bool path_box(const QPainterPath& p, QRectF* out) {
    int n = p.elementCount();
    if (n != 4 && n != 5) return false;
    QPointF q[4];
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element& e = p.elementAt(i);
        if (i == 0 ? !e.isMoveTo() : !e.isLineTo()) return false;
        if (i < 4) q[i] = QPointF(e.x, e.y);
        else if (QPointF(e.x, e.y) != q[0]) return false;
    }
    bool across = q[0].y() == q[1].y() && q[1].x() == q[2].x() && q[2].y() == q[3].y() && q[3].x() == q[0].x();
    bool down = q[0].x() == q[1].x() && q[1].y() == q[2].y() && q[2].x() == q[3].x() && q[3].y() == q[0].y();
    if (!across && !down) return false;
    *out = QRectF(QPointF(std::min(q[0].x(), q[2].x()), std::min(q[0].y(), q[2].y())),
                  QPointF(std::max(q[0].x(), q[2].x()), std::max(q[0].y(), q[2].y())));
    return std::isfinite(out->width()) && std::isfinite(out->height());
}
void r_clip_path(GlxPort* p, int rule) {
    Raster* r = R(p);
    QPainterPath path = r->path;
    path.setFillRule(rule == GLX_FILL_EVEN_ODD ? Qt::OddEvenFill : Qt::WindingFill);
    r->gs.clip_is_rects = false;
    r->gs.clip_exact = false;
    QRectF box;
    if (path_box(path, &box)) clip_to_box(r, box);
    else clip_to(r, path);
}
void clip_user_rects(Raster* r, const std::vector<QRectF>& rects) {
    QPainterPath u;
    u.setFillRule(Qt::WindingFill);
    std::vector<GlxRect> dev;
    bool axis = r->gs.ctm.type() <= QTransform::TxScale;
    bool whole_pixels = true;
    for (const QRectF& q : rects) {
        QPolygonF poly = r->gs.ctm.map(QPolygonF(q));
        if (!axis || rects.size() != 1) {
            u.addPolygon(poly);
            u.closeSubpath();
        }
        QRectF b = poly.boundingRect();
        whole_pixels = whole_pixels && b.x() == std::floor(b.x()) && b.y() == std::floor(b.y()) &&
                       b.right() == std::floor(b.right()) && b.bottom() == std::floor(b.bottom());
        dev.push_back(glx_RectMake((int)std::floor(b.x()), (int)std::floor(b.y()),
                                   (int)std::ceil(b.width()), (int)std::ceil(b.height())));
    }
    bool was_clipped = r->gs.clipped;
    bool was_rects = !r->gs.clipped || r->gs.clip_is_rects;
    bool was_exact = !r->gs.clipped || r->gs.clip_exact;
    std::vector<GlxRect> old = r->gs.clip_rects;
    if (axis && rects.size() == 1) {
        clip_to_box(r, r->gs.ctm.mapRect(rects[0]));
    } else {
        u = u.simplified();
        clip_to(r, u);
    }
    if (axis && was_rects) {
        if (!was_clipped) {
            r->gs.clip_rects = dev;
        } else {
            std::vector<GlxRect> both;
            for (const GlxRect& a : old)
                for (const GlxRect& b : dev) {
                    GlxRect i;
                    glx_RectIntersect(&a, &b, &i);
                    if (!glx_RectIsEmpty(&i)) both.push_back(i);
                }
            r->gs.clip_rects = both;
        }
        r->gs.clip_is_rects = true;
        r->gs.clip_exact = was_exact && whole_pixels;
    } else {
        r->gs.clip_is_rects = false;
        r->gs.clip_exact = false;
    }
}
void r_clip_rects(GlxPort* p, const GlxRect* rects, int count) {
    std::vector<QRectF> v;
    for (int i = 0; rects && i < count; ++i)
        if (rects[i].w > 0 && rects[i].h > 0) v.emplace_back(rects[i].x, rects[i].y, rects[i].w, rects[i].h);
    clip_user_rects(R(p), v);
}
void r_clip_rects_f(GlxPort* p, const GlxRectF* rects, int count) {
    std::vector<QRectF> v;
    for (int i = 0; rects && i < count; ++i)
        if (rects[i].w > 0 && rects[i].h > 0) v.emplace_back(rects[i].x, rects[i].y, rects[i].w, rects[i].h);
    clip_user_rects(R(p), v);
}
QPainterPath user_rect_path(Raster* r, double x, double y, double w, double h) {
    QPainterPath u;
    u.addPolygon(r->gs.ctm.map(QPolygonF(QRectF(x, y, w, h))));
    u.closeSubpath();
    return u;
}
void r_fill_rect(GlxPort* p, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    Raster* r = R(p);
    // A rectangle that lands on whole device pixels (no rotation, whole
    // coordinates: the windows' drawing, palettes' cells) fills as a
    // rectangle, the same pixels the outline's fill covers without the
    // path's scan conversion.
    if (r->gs.ctm.type() <= QTransform::TxScale) {
        QRectF d = r->gs.ctm.mapRect(QRectF(x, y, w, h));
        if (d.left() == std::floor(d.left()) && d.top() == std::floor(d.top()) &&
            d.right() == std::floor(d.right()) && d.bottom() == std::floor(d.bottom()) &&
            std::fabs(d.left()) < 1e6 && std::fabs(d.top()) < 1e6 && d.width() > 0 && d.height() > 0) {
            QRect whole = d.toRect();
            if (fill_pixels(r, &whole, 1)) return;
            Painting q(r);
            if (q) q->fillRect(d, r->gs.color);
            return;
        }
    }
    fill_device_path(r, user_rect_path(r, x, y, w, h));
}
void r_fill_rects(GlxPort* p, const GlxRect* rects, int count) {
    for (int i = 0; rects && i < count; ++i) r_fill_rect(p, rects[i].x, rects[i].y, rects[i].w, rects[i].h);
}
void r_rect_alt(GlxPort* p, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    Raster* r = R(p);
    // The outline lies on the rectangle's edge pixels: a one-pixel frame.
    if (r->gs.line_width <= 1.0 && r->gs.ctm.type() <= QTransform::TxTranslate) {
        // On whole pixels, at least three each way: the frame's four sides
        // as rectangles (the pixels of the ring the path below covers).
        QRectF d = r->gs.ctm.mapRect(QRectF(x, y, w, h));
        if (w >= 3 && h >= 3 && d.left() == std::floor(d.left()) && d.top() == std::floor(d.top()) &&
            std::fabs(d.left()) < 1e6 && std::fabs(d.top()) < 1e6) {
            QRect o = d.toRect();
            QRect sides[4] = {QRect(o.left(), o.top(), o.width(), 1), QRect(o.left(), o.bottom(), o.width(), 1),
                              QRect(o.left(), o.top() + 1, 1, o.height() - 2),
                              QRect(o.right(), o.top() + 1, 1, o.height() - 2)};
            if (fill_pixels(r, sides, 4)) return;
        }
        QPainterPath frame = user_rect_path(r, x, y, w, h);
        frame.addPath(user_rect_path(r, x + 1, y + 1, w - 2, h - 2));
        frame.setFillRule(Qt::OddEvenFill);
        fill_device_path(r, frame);
        return;
    }
    stroke_device_path(r, user_rect_path(r, x, y, w, h), r->gs.ctm);
}
void r_stroke_rects(GlxPort* p, const GlxRect* rects, int count) {
    for (int i = 0; rects && i < count; ++i) r_rect_alt(p, rects[i].x, rects[i].y, rects[i].w, rects[i].h);
}

// The host image of a kit image, ready to paint (indexed images in colour).
QImage paintable(const GlxImage* im) {
    const QImage* q = static_cast<const QImage*>(glx__ImageHostConst(im));
    return q ? q->convertToFormat(QImage::Format_RGB32) : QImage();
}

// Kit image pixel space (y up) to the target's rows, under m and the ctm.
QTransform image_transform(Raster* r, const GlxImage* im, const QTransform& m) {
    QTransform flip(1, 0, 0, -1, 0, im->height);   // host rows -> kit rows
    return flip * m * r->gs.ctm * dev_to_img(r);
}

void draw_image_with(Raster* r, const GlxImage* im, const QTransform& full) {
    if (!im) return;
    Painting p(r);
    if (!p) return;
    p->setTransform(full);
    p->drawImage(QPointF(0, 0), paintable(im));
}

// The set pixels of a one-bit image as a path in kit pixel space.
QPainterPath stencil_path(const GlxImage* im) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int y = 0; y < im->height; ++y) {
        int x = 0;
        while (x < im->width) {
            while (x < im->width && glx_ImageGetPixel(im, x, y) == 0) ++x;
            int start = x;
            while (x < im->width && glx_ImageGetPixel(im, x, y) != 0) ++x;
            if (x > start) path.addRect(start, y, x - start, 1);
        }
    }
    return path;
}

void r_image_matrix(GlxPort* p, const GlxImage* im, const GlxMatrix* m) {
    if (!im) return;
    Raster* r = R(p);
    QTransform t = m ? to_q(m) : QTransform();
    draw_image_with(r, im, image_transform(r, im, t));
}
void r_stencil_matrix(GlxPort* p, const GlxImage* im, const GlxMatrix* m) {
    if (!im) return;
    Raster* r = R(p);
    QTransform t = m ? to_q(m) : QTransform();
    fill_device_path(r, (t * r->gs.ctm).map(stencil_path(im)));
}
void r_rel_move_int(GlxPort* p, int dx, int dy) {
    Raster* r = R(p);
    r->cp += QPointF(dx, dy);
    r->path.moveTo(r->cp);
    r->has_cp = true;
}
void r_image_at(GlxPort* p, const GlxImage* im) {
    if (!im) return;
    Raster* r = R(p);
    QPointF at(std::round(r->cp.x()), std::round(r->cp.y()));
    QTransform t = QTransform(1, 0, 0, -1, 0, im->height) * QTransform::fromTranslate(at.x(), at.y()) * dev_to_img(r);
    draw_image_with(r, im, t);
}
void r_stencil_at(GlxPort* p, const GlxImage* im) {
    if (!im) return;
    Raster* r = R(p);
    fill_device_path(r, QTransform::fromTranslate(std::round(r->cp.x()), std::round(r->cp.y())).map(stencil_path(im)));
}
void r_point_to_device(GlxPort* p, double x, double y, double* ox, double* oy) {
    QPointF q = R(p)->gs.ctm.map(QPointF(x, y));
    *ox = q.x(); *oy = q.y();
}
void r_point_from_device(GlxPort* p, double x, double y, double* ox, double* oy) {
    QPointF q = R(p)->gs.ctm.inverted().map(QPointF(x, y));
    *ox = q.x(); *oy = q.y();
}
void r_vector_to_device(GlxPort* p, double x, double y, double* ox, double* oy) {
    const QTransform& t = R(p)->gs.ctm;
    *ox = t.m11() * x + t.m21() * y;
    *oy = t.m12() * x + t.m22() * y;
}
void r_vector_from_device(GlxPort* p, double x, double y, double* ox, double* oy) {
    QTransform t = R(p)->gs.ctm.inverted();
    *ox = t.m11() * x + t.m21() * y;
    *oy = t.m12() * x + t.m22() * y;
}
void r_flush(GlxPort* p) {
    write_back(R(p));
    end_painting(R(p));
}
void r_draw_line(GlxPort* p, double x0, double y0, double x1, double y1) {
    Raster* r = R(p);
    QPainterPath path;
    path.moveTo(r->gs.ctm.map(QPointF(x0, y0)));
    path.lineTo(r->gs.ctm.map(QPointF(x1, y1)));
    stroke_device_path(r, path, r->gs.ctm);
}
void r_arc(GlxPort* p, double cx, double cy, double rad, double a0, double a1) {
    Raster* r = R(p);
    QPainterPath u;
    QPointF start(cx + rad * std::cos(a0 * M_PI / 180), cy + rad * std::sin(a0 * M_PI / 180));
    u.moveTo(start);
    // User space is y up, as is the arc's sweep (counter-clockwise).
    double sweep = a1 - a0;
    int steps = std::max(4, (int)std::ceil(std::fabs(sweep) / 5));
    for (int i = 1; i <= steps; ++i) {
        double a = (a0 + sweep * i / steps) * M_PI / 180;
        u.lineTo(cx + rad * std::cos(a), cy + rad * std::sin(a));
    }
    QPainterPath d = r->gs.ctm.map(u);
    QPointF s = d.elementAt(0);
    if (r->has_cp) r->path.lineTo(s);
    else r->path.moveTo(s);
    for (int i = 1; i < d.elementCount(); ++i) r->path.lineTo(d.elementAt(i));
    r->cp = r->path.currentPosition();
    r->has_cp = true;
}
void r_rel_line_to(GlxPort* p, double dx, double dy) {
    Raster* r = R(p);
    double vx, vy;
    r_vector_to_device(p, dx, dy, &vx, &vy);
    r->cp += QPointF(vx, vy);
    r->path.lineTo(r->cp);
}
void r_rect_path(GlxPort* p, double x, double y, double w, double h) {
    Raster* r = R(p);
    r->path.addPath(user_rect_path(r, x, y, w, h));
    r->cp = r->gs.ctm.map(QPointF(x, y));
    r->has_cp = true;
}
void r_erase(GlxPort* p, const GlxColor* c) {
    Raster* r = R(p);
    // The whole port whatever the clip: a painter of its own.
    if (g_live) end_painting(g_live);
    QPainter painter;
    if (!painter.begin(target(r))) return;
    uint32_t v = glx_ColorToRGB24(c ? c : glx_ColorWhite());
    // The port's rectangle in the target's rows (a host image's port may
    // lie anywhere in it).
    const QPointF top = dev_to_img(r).map(QPointF(0, p->height));
    painter.fillRect(QRect((int)top.x(), (int)top.y(), p->width, p->height), QColor((v >> 16) & 255, (v >> 8) & 255, v & 255));
}
// Characters at given advances.  The host's own drawing of one character
// at (x, y) puts its glyph at x rounded down to 1/64 and y as given; glyphs
// the font's primary face draws alone are gathered into one glyph run at
// exactly those places, and any other character (fallback faces, shaped
// scripts, marks) is drawn alone as before, in order.  Runs are used only
// where the host surely draws glyphs from its glyph cache (font size well
// under its 64 device pixels); larger glyphs are filled as outlines, where one path for
// the whole run would not match one path per character.
bool g_text_per_character = false;
bool glyphs_cached(const GlxFont* f, const QTransform& lin) {
    static const bool host_limit_changed = qEnvironmentVariableIsSet("QT_MAX_CACHED_GLYPH_SIZE");
    double px = glx_FontPixelSize(f);
    return !host_limit_changed && px * px * std::fabs(lin.determinant()) < 48.0 * 48.0;
}
QPointF spaced_at(double pos, int mode) {
    return mode == 2 ? QPointF(0, -pos) : QPointF(std::trunc(pos * 64.0) / 64.0, 0);
}
// The painter's font is set only when a character takes the full text path:
// glyph runs carry their own face, and setting a font costs a host lookup.
void draw_spaced(QPainter& p, const GlxFont* f, const QFont& font, const QTransform& lin, const QString& s,
                 const double* advances, int mode) {
    bool font_set = false;
    size_t n = (size_t)s.size();
    std::vector<uint32_t> glyphs(n);
    const QRawFont* raw = g_text_per_character || !glyphs_cached(f, lin) ? nullptr
        : static_cast<const QRawFont*>(glx__FontGlyphs(f, reinterpret_cast<const GlxChar*>(s.utf16()), n,
                                                       glyphs.data()));
    QList<quint32> run_glyphs;
    QList<QPointF> run_at;
    auto flush = [&] {
        if (run_glyphs.isEmpty()) return;
        QGlyphRun run;
        run.setRawFont(*raw);
        run.setGlyphIndexes(run_glyphs);
        run.setPositions(run_at);
        p.drawGlyphRun(QPointF(0, 0), run);
        run_glyphs.clear();
        run_at.clear();
    };
    double pos = 0;
    for (size_t i = 0; i < n; ++i) {
        if (raw && glyphs[i]) {
            run_glyphs.push_back(glyphs[i]);
            run_at.push_back(spaced_at(pos, mode));
        } else {
            flush();
            if (!font_set) p.setFont(font);
            font_set = true;
            p.drawText(mode == 2 ? QPointF(0, -pos) : QPointF(pos, 0), QString(s[(qsizetype)i]));
        }
        pos += advances[i];
    }
    flush();
}
void show_run(Raster* r, const QString& s, const double* advances, int mode) {
    const GlxFont* f = r->gs.font ? r->gs.font : glx_FontDefault();
    const QFont* font = static_cast<const QFont*>(glx__FontHost(f));
    QTransform lin(r->gs.ctm.m11(), r->gs.ctm.m12(), r->gs.ctm.m21(), r->gs.ctm.m22(), 0, 0);
    if (Painting p{r}) {
        p->setPen(r->gs.color);
        QTransform glyphs = QTransform(1, 0, 0, -1, 0, 0) * lin * QTransform::fromTranslate(r->cp.x(), r->cp.y()) *
                            dev_to_img(r);
        p->setTransform(glyphs);
        if (!advances) {
            p->setFont(*font);
            p->drawText(QPointF(0, 0), s);
        } else {
            draw_spaced(*p.p, f, *font, lin, s, advances, mode);
        }
    }
    double adv = 0;
    if (advances) for (qsizetype i = 0; i < s.size(); ++i) adv += advances[i];
    else adv = glx_FontStringWidth(f, reinterpret_cast<const GlxChar*>(s.utf16()), (size_t)s.size()) / 65536.0;
    QPointF d = (mode == 2 && advances) ? lin.map(QPointF(0, adv)) : lin.map(QPointF(adv, 0));
    r->cp += d;
    r->has_cp = true;
}
void r_show_text(GlxPort* p, const GlxChar* chars, size_t count) {
    if (!chars) return;
    if (count == 0) count = glx_StringLength(chars);
    show_run(R(p), QString::fromUtf16(chars, (qsizetype)count), nullptr, 0);
}
void r_show_text_advances(GlxPort* p, const GlxChar* chars, size_t count, const double* adv, int mode) {
    if (!chars) return;
    show_run(R(p), QString::fromUtf16(chars, (qsizetype)count), adv, mode);
}

// ---- state slots ----
void r_reset_clip(GlxPort* p) {
    Raster* r = R(p);
    r->gs.clipped = false;
    r->gs.clip = QPainterPath();
    r->gs.clip_rects.clear();
    r->gs.clip_is_rects = false;
    r->gs.clip_exact = false;
    r->gs.clip_is_box = false;
    r->gs.clip_serial = 0;
}
void r_set_matrix(GlxPort* p, const GlxMatrix* m) { R(p)->gs.ctm = m ? to_q(m) : QTransform(); }
void r_concat(GlxPort* p, const GlxMatrix* m) { if (m) R(p)->gs.ctm = to_q(m) * R(p)->gs.ctm; }
void r_translate(GlxPort* p, double dx, double dy) { R(p)->gs.ctm = QTransform::fromTranslate(dx, dy) * R(p)->gs.ctm; }
void r_scale(GlxPort* p, double sx, double sy) { R(p)->gs.ctm = QTransform::fromScale(sx, sy) * R(p)->gs.ctm; }
void r_rotate(GlxPort* p, double deg) {
    double a = deg * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    R(p)->gs.ctm = QTransform(c, s, -s, c, 0, 0) * R(p)->gs.ctm;
}
void r_save(GlxPort* p) {
    Raster* r = R(p);
    if (r->stack.size() < 256) r->stack.push_back(r->gs);
}
void r_restore(GlxPort* p) {
    Raster* r = R(p);
    if (r->stack.empty()) return;
    r->gs = r->stack.back();
    r->stack.pop_back();
}
void r_get_matrix(GlxPort* p, GlxMatrix* m) { if (m) *m = from_q(R(p)->gs.ctm); }
void r_set_color(GlxPort* p, const GlxColor* c) {
    Raster* r = R(p);
    uint32_t v = glx_ColorToRGB24(c);
    r->gs.color = QColor((v >> 16) & 255, (v >> 8) & 255, v & 255);
    r->gs.kit_color = glx_ColorShared(c);
}
void r_set_line_width(GlxPort* p, double w) { R(p)->gs.line_width = w < 0 ? 0 : w; }
void r_set_dash(GlxPort* p, int count, const float* lengths, float offset) {
    Raster* r = R(p);
    r->gs.dash.clear();
    bool any = false;
    for (int i = 0; lengths && i < count && i < GLX_DASH_MAX; ++i) {
        float d = lengths[i] < 0 ? 0 : lengths[i];
        any = any || d > 0;
        r->gs.dash.push_back(d);
    }
    if (!any) r->gs.dash.clear();   // all zeros: a solid line
    r->gs.dash_offset = offset;
}
void r_set_flatness(GlxPort* p, double f) { R(p)->gs.flatness = (int32_t)std::lround(std::clamp(f, 0.0, 1000.0) * 65536.0); }
void r_set_miter_limit(GlxPort* p, double m) { R(p)->gs.miter = m < 1 ? 1 : m; }
void r_set_cap(GlxPort* p, int code) {
    if (code == GLX_CAP_BUTT || code == GLX_CAP_ROUND || code == GLX_CAP_SQUARE) R(p)->gs.cap = code;
}
void r_set_join(GlxPort* p, int code) {
    if (code == GLX_JOIN_MITER || code == GLX_JOIN_ROUND || code == GLX_JOIN_BEVEL) R(p)->gs.join = code;
}
void r_set_function(GlxPort* p, int fn) { if (fn >= 0 && fn <= 15) R(p)->gs.function = fn; }
void r_set_font(GlxPort* p, const GlxFont* f) { R(p)->gs.font = f; }

struct SavedPathRec {
    QPainterPath path;     // device space
    QTransform ctm;
};

GlxSavedPath* r_save_path(GlxPort* p, int) {
    auto* s = new SavedPathRec{R(p)->path, R(p)->gs.ctm};
    return reinterpret_cast<GlxSavedPath*>(s);
}
void r_fill_saved_path(GlxPort* p, GlxSavedPath* sp, int rule) {
    if (!sp) return;
    QPainterPath path = reinterpret_cast<SavedPathRec*>(sp)->path;
    path.setFillRule(rule == GLX_FILL_EVEN_ODD ? Qt::OddEvenFill : Qt::WindingFill);
    fill_device_path(R(p), path);
}
void r_stroke_saved_path(GlxPort* p, GlxSavedPath* sp) {
    if (!sp) return;
    auto* s = reinterpret_cast<SavedPathRec*>(sp);
    stroke_device_path(R(p), s->path, s->ctm);
}
void r_free_path(GlxPort*, GlxSavedPath* sp) { delete reinterpret_cast<SavedPathRec*>(sp); }
int r_clip_rects_get(GlxPort* p, GlxRect* out, int capacity) {
    Raster* r = R(p);
    std::vector<GlxRect> v;
    if (!r->gs.clipped) v.push_back(glx_RectMake(0, 0, p->width, p->height));
    else if (r->gs.clip_is_rects) v = r->gs.clip_rects;
    else {
        QRectF b = r->gs.clip.boundingRect();
        v.push_back(glx_RectMake((int)std::floor(b.x()), (int)std::floor(b.y()), (int)std::ceil(b.width()),
                                 (int)std::ceil(b.height())));
    }
    for (int i = 0; i < (int)v.size() && i < capacity; ++i) out[i] = v[i];
    return (int)v.size();
}
int r_get_dash(GlxPort* p, const float** lengths, float* offset) {
    Raster* r = R(p);
    if (lengths) *lengths = r->gs.dash.empty() ? nullptr : r->gs.dash.data();
    if (offset) *offset = r->gs.dash_offset;
    return (int)r->gs.dash.size();
}
double r_get_line_width(GlxPort* p) { return R(p)->gs.line_width; }
int32_t r_get_flatness(GlxPort* p) { return R(p)->gs.flatness; }
double r_get_miter_limit(GlxPort* p) { return R(p)->gs.miter; }
int r_get_cap(GlxPort* p) { return R(p)->gs.cap; }
int r_get_join(GlxPort* p) { return R(p)->gs.join; }
const GlxColor* r_get_color(GlxPort* p) { return R(p)->gs.kit_color ? R(p)->gs.kit_color : glx_ColorBlack(); }
int r_get_function(GlxPort* p) { return R(p)->gs.function; }
const GlxFont* r_get_font(GlxPort* p) { return R(p)->gs.font; }

const GlxDrawOps kRasterDraw = {
    .new_path = r_new_path,
    .move_to = r_move_to,
    .line_to = r_line_to,
    .curve_to = r_curve_to,
    .close_path = r_close_path,
    .move_to_int = r_move_to_int,
    .current_point = r_current_point,
    .stroke_path = r_stroke_path,
    .fill_path = r_fill_path,
    .clip_path = r_clip_path,
    .clip_rects = r_clip_rects,
    .clip_rects_f = r_clip_rects_f,
    .fill_rect = r_fill_rect,
    .rect_alt = r_rect_alt,
    .image_matrix = r_image_matrix,
    .stencil_matrix = r_stencil_matrix,
    .rel_move_int = r_rel_move_int,
    .image_at = r_image_at,
    .stencil_at = r_stencil_at,
    .point_to_device = r_point_to_device,
    .point_from_device = r_point_from_device,
    .vector_to_device = r_vector_to_device,
    .flush = r_flush,
    .vector_from_device = r_vector_from_device,
    .stroke_rects = r_stroke_rects,
    .fill_rects = r_fill_rects,
    .draw_line = r_draw_line,
    .arc = r_arc,
    .rel_line_to = r_rel_line_to,
    .rect_path = r_rect_path,
    .erase = r_erase,
    .reserved_31 = nullptr,
    .reserved_32 = nullptr,
    .show_text = r_show_text,
    .show_text_advances = r_show_text_advances,
};

const GlxStateOps kRasterState = {
    .reset_clip = r_reset_clip,
    .set_matrix = r_set_matrix,
    .concat = r_concat,
    .translate = r_translate,
    .scale = r_scale,
    .restore = r_restore,
    .get_matrix = r_get_matrix,
    .save = r_save,
    .set_color = r_set_color,
    .rotate = r_rotate,
    .set_line_width = r_set_line_width,
    .set_dash = r_set_dash,
    .set_flatness = r_set_flatness,
    .set_miter_limit = r_set_miter_limit,
    .set_cap = r_set_cap,
    .set_join = r_set_join,
    .set_function = r_set_function,
    .set_font = r_set_font,
    .save_path = r_save_path,
    .fill_saved_path = r_fill_saved_path,
    .stroke_saved_path = r_stroke_saved_path,
    .free_path = r_free_path,
    .clip_rects = r_clip_rects_get,
    .get_dash = r_get_dash,
    .get_line_width = r_get_line_width,
    .get_flatness = r_get_flatness,
    .get_miter_limit = r_get_miter_limit,
    .get_cap = r_get_cap,
    .get_join = r_get_join,
    .get_color = r_get_color,
    .get_function = r_get_function,
    .get_font = r_get_font,
};

std::unordered_map<const GlxImage*, GlxPort*>& image_ports() {
    static std::unordered_map<const GlxImage*, GlxPort*> m;
    return m;
}

}  // namespace

bool glx__TextPerCharacter(bool on) {
    bool was = g_text_per_character;
    g_text_per_character = on;
    return was;
}

GlxPort* glx_PortOnImage(GlxImage* image) {
    if (!image) return nullptr;
    auto& ports = image_ports();
    auto it = ports.find(image);
    if (it != ports.end()) return it->second;
    Raster* r = new Raster();
    r->image = image;
    r->indexed = image->depth != 24;
    r->dirty = false;
    r->port = GlxPort{&kRasterDraw, &kRasterState, r, image->width, image->height};
    ports[image] = &r->port;
    return &r->port;
}

GlxPort* glx__PortOnHostImage(void* image, int width, int height, int dx, int dy) {
    if (!image) return nullptr;
    Raster* r = new Raster();
    r->image = nullptr;
    r->indexed = false;
    r->dirty = false;
    r->host = static_cast<QImage*>(image);
    r->to_host = QTransform(1, 0, 0, -1, dx, dy);
    r->port = GlxPort{&kRasterDraw, &kRasterState, r, width, height};
    return &r->port;
}

void glx__PortReset(GlxPort* port, const GlxRect* clip, int count) {
    if (!port || port->draw != &kRasterDraw) return;
    Raster* r = R(port);
    end_painting(r);
    r->gs = GState();
    r->stack.clear();
    r->path = QPainterPath();
    r->has_cp = false;
    r->cp = QPointF();
    if (count > 0) r_clip_rects(port, clip, count);
}

GlxPort* glx_CallImageDriver(GlxImage* image) {
    GlxPort* p = glx_PortOnImage(image);
    if (!p) return nullptr;
    glx__PortReset(p, nullptr, 0);
    glx_PortSetCurrent(p);
    return p;
}

void glx__PortEndPainting() {
    if (g_live) end_painting(g_live);
}

void glx__PortForgetImage(GlxImage* image) {
    auto& ports = image_ports();
    auto it = ports.find(image);
    if (it == ports.end()) return;
    GlxPort* p = it->second;
    ports.erase(it);
    if (g_current == p) g_current = nullptr;
    end_painting(R(p));
    delete R(p);
}

// ---- recording driver ----------------------------------------------------------------------

namespace {

struct Recorder {
    GlxPort* inner;
    std::vector<std::string> lines;
};
Recorder* REC(GlxPort* p) { return static_cast<Recorder*>(p->data); }

void logf(GlxPort* p, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void logf(GlxPort* p, const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    REC(p)->lines.emplace_back(buf);
}
std::string rects_text(const GlxRect* r, int n) {
    std::string s;
    for (int i = 0; r && i < n; ++i)
        s += " " + std::to_string(r[i].x) + "," + std::to_string(r[i].y) + "," + std::to_string(r[i].w) + "," +
             std::to_string(r[i].h);
    return s;
}

#define FWD_D(slot, ...) do { GlxPort* in = REC(p)->inner; if (in && in->draw->slot) in->draw->slot(in, ##__VA_ARGS__); } while (0)
#define FWD_S(slot, ...) do { GlxPort* in = REC(p)->inner; if (in && in->state->slot) in->state->slot(in, ##__VA_ARGS__); } while (0)

void c_new_path(GlxPort* p) { logf(p, "new_path"); FWD_D(new_path); }
void c_move_to(GlxPort* p, double x, double y) { logf(p, "move_to %g %g", x, y); FWD_D(move_to, x, y); }
void c_line_to(GlxPort* p, double x, double y) { logf(p, "line_to %g %g", x, y); FWD_D(line_to, x, y); }
void c_curve_to(GlxPort* p, double a, double b, double c, double d, double e, double f) {
    logf(p, "curve_to %g %g %g %g %g %g", a, b, c, d, e, f);
    FWD_D(curve_to, a, b, c, d, e, f);
}
void c_close_path(GlxPort* p) { logf(p, "close_path"); FWD_D(close_path); }
void c_move_to_int(GlxPort* p, int x, int y) { logf(p, "move_to_int %d %d", x, y); FWD_D(move_to_int, x, y); }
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
        char b[80];
        snprintf(b, sizeof b, " %g,%g,%g,%g", r[i].x, r[i].y, r[i].w, r[i].h);
        s += b;
    }
    logf(p, "clip_rects_f%s", s.c_str());
    FWD_D(clip_rects_f, r, n);
}
void c_fill_rect(GlxPort* p, int x, int y, int w, int h) { logf(p, "fill_rect %d %d %d %d", x, y, w, h); FWD_D(fill_rect, x, y, w, h); }
void c_rect_alt(GlxPort* p, int x, int y, int w, int h) { logf(p, "rect_alt %d %d %d %d", x, y, w, h); FWD_D(rect_alt, x, y, w, h); }
void c_image_matrix(GlxPort* p, const GlxImage* im, const GlxMatrix* m) {
    logf(p, "image_matrix %dx%d", im ? im->width : 0, im ? im->height : 0);
    FWD_D(image_matrix, im, m);
}
void c_stencil_matrix(GlxPort* p, const GlxImage* im, const GlxMatrix* m) {
    logf(p, "stencil_matrix %dx%d", im ? im->width : 0, im ? im->height : 0);
    FWD_D(stencil_matrix, im, m);
}
void c_rel_move_int(GlxPort* p, int dx, int dy) { logf(p, "rel_move_int %d %d", dx, dy); if (GlxPort* in = REC(p)->inner) port_rel_move_int(in, dx, dy); }
void c_image_at(GlxPort* p, const GlxImage* im) { logf(p, "image_at %dx%d", im ? im->width : 0, im ? im->height : 0); FWD_D(image_at, im); }
void c_stencil_at(GlxPort* p, const GlxImage* im) { logf(p, "stencil_at %dx%d", im ? im->width : 0, im ? im->height : 0); FWD_D(stencil_at, im); }
void c_map(GlxPort* p, const char* name, void (*GlxDrawOps::*slot)(GlxPort*, double, double, double*, double*),
           double x, double y, double* ox, double* oy) {
    *ox = x;
    *oy = y;
    GlxPort* in = REC(p)->inner;
    if (in && in->draw->*slot) (in->draw->*slot)(in, x, y, ox, oy);
    logf(p, "%s %g %g", name, x, y);
}
void c_point_to_device(GlxPort* p, double x, double y, double* ox, double* oy) { c_map(p, "point_to_device", &GlxDrawOps::point_to_device, x, y, ox, oy); }
void c_point_from_device(GlxPort* p, double x, double y, double* ox, double* oy) { c_map(p, "point_from_device", &GlxDrawOps::point_from_device, x, y, ox, oy); }
void c_vector_to_device(GlxPort* p, double x, double y, double* ox, double* oy) { c_map(p, "vector_to_device", &GlxDrawOps::vector_to_device, x, y, ox, oy); }
void c_vector_from_device(GlxPort* p, double x, double y, double* ox, double* oy) { c_map(p, "vector_from_device", &GlxDrawOps::vector_from_device, x, y, ox, oy); }
void c_flush(GlxPort* p) { logf(p, "flush"); FWD_D(flush); }
void c_stroke_rects(GlxPort* p, const GlxRect* r, int n) { logf(p, "stroke_rects%s", rects_text(r, n).c_str()); if (GlxPort* in = REC(p)->inner) port_stroke_rects(in, r, n); }
void c_fill_rects(GlxPort* p, const GlxRect* r, int n) { logf(p, "fill_rects%s", rects_text(r, n).c_str()); if (GlxPort* in = REC(p)->inner) port_fill_rects(in, r, n); }
void c_draw_line(GlxPort* p, double a, double b, double c, double d) { logf(p, "draw_line %g %g %g %g", a, b, c, d); if (GlxPort* in = REC(p)->inner) port_draw_line(in, a, b, c, d); }
void c_arc(GlxPort* p, double a, double b, double c, double d, double e) { logf(p, "arc %g %g %g %g %g", a, b, c, d, e); FWD_D(arc, a, b, c, d, e); }
void c_rel_line_to(GlxPort* p, double dx, double dy) { logf(p, "rel_line_to %g %g", dx, dy); if (GlxPort* in = REC(p)->inner) port_rel_line_to(in, dx, dy); }
void c_rect_path(GlxPort* p, double x, double y, double w, double h) { logf(p, "rect_path %g %g %g %g", x, y, w, h); if (GlxPort* in = REC(p)->inner) port_rect_path(in, x, y, w, h); }
void c_erase(GlxPort* p, const GlxColor* c) { logf(p, "erase %06x", glx_ColorToRGB24(c ? c : glx_ColorWhite())); FWD_D(erase, c); }
void c_show_text(GlxPort* p, const GlxChar* s, size_t n) {
    std::u16string t(s ? s : u"", s ? (n ? n : glx_StringLength(s)) : 0);
    logf(p, "show_text %s", glx_StringToStd(t.c_str()).c_str());
    FWD_D(show_text, s, n);
}
void c_show_text_advances(GlxPort* p, const GlxChar* s, size_t n, const double* a, int mode) {
    std::u16string t(s ? s : u"", s ? n : 0);
    logf(p, "show_text_advances %d %s", mode, glx_StringToStd(t.c_str()).c_str());
    FWD_D(show_text_advances, s, n, a, mode);
}

void c_reset_clip(GlxPort* p) { logf(p, "reset_clip"); FWD_S(reset_clip); }
void c_set_matrix(GlxPort* p, const GlxMatrix* m) {
    GlxMatrix i = glx_MatrixIdentity();
    if (!m) m = &i;
    logf(p, "set_matrix %g %g %g %g %g %g", m->a, m->b, m->c, m->d, m->tx, m->ty);
    FWD_S(set_matrix, m);
}
void c_concat(GlxPort* p, const GlxMatrix* m) {
    if (m) logf(p, "concat %g %g %g %g %g %g", m->a, m->b, m->c, m->d, m->tx, m->ty);
    FWD_S(concat, m);
}
void c_translate(GlxPort* p, double x, double y) { logf(p, "translate %g %g", x, y); FWD_S(translate, x, y); }
void c_scale(GlxPort* p, double x, double y) { logf(p, "scale %g %g", x, y); FWD_S(scale, x, y); }
void c_restore(GlxPort* p) { logf(p, "restore"); FWD_S(restore); }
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
GlxSavedPath* c_save_path(GlxPort* p, int flag) {
    logf(p, "save_path %d", flag);
    GlxPort* in = REC(p)->inner;
    return in ? in->state->save_path(in, flag) : nullptr;
}
void c_fill_saved_path(GlxPort* p, GlxSavedPath* s, int rule) { logf(p, "fill_saved_path %d", rule); FWD_S(fill_saved_path, s, rule); }
void c_stroke_saved_path(GlxPort* p, GlxSavedPath* s) { logf(p, "stroke_saved_path"); FWD_S(stroke_saved_path, s); }
void c_free_path(GlxPort* p, GlxSavedPath* s) { logf(p, "free_path"); FWD_S(free_path, s); }
int c_clip_rects_get(GlxPort* p, GlxRect* out, int cap) {
    GlxPort* in = REC(p)->inner;
    if (in) return in->state->clip_rects(in, out, cap);
    if (cap > 0) out[0] = glx_RectMake(0, 0, p->width, p->height);
    return 1;
}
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
};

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

GlxPort* glx_PortCreateRecorder(GlxPort* inner, int width, int height) {
    auto* rec = new Recorder{inner, {}};
    return new GlxPort{&kRecordDraw, &kRecordState, rec,
                       inner ? inner->width : width, inner ? inner->height : height};
}

size_t glx_RecorderCount(const GlxPort* p) {
    return p && p->draw == &kRecordDraw ? static_cast<const Recorder*>(p->data)->lines.size() : 0;
}
const char* glx_RecorderLine(const GlxPort* p, size_t i) {
    if (!p || p->draw != &kRecordDraw) return nullptr;
    const auto& lines = static_cast<const Recorder*>(p->data)->lines;
    return i < lines.size() ? lines[i].c_str() : nullptr;
}
void glx_RecorderClear(GlxPort* p) {
    if (p && p->draw == &kRecordDraw) static_cast<Recorder*>(p->data)->lines.clear();
}

void glx_PortDestroy(GlxPort* port) {
    if (!port) return;
    if (g_current == port) g_current = nullptr;
    if (port->draw == &kRecordDraw) {
        delete static_cast<Recorder*>(port->data);
        delete port;
    } else if (port->draw == &kRasterDraw && R(port)->host) {
        end_painting(R(port));
        delete R(port);
    } else if (port->draw == &kRasterDraw) {
        glx__PortForgetImage(R(port)->image);
    } else {
        delete port;
    }
}

// ---- the public calls ----------------------------------------------------------------------

#define DRAW(slot, ...) do { GlxPort* p = g_current; if (p && p->draw->slot) p->draw->slot(p, ##__VA_ARGS__); } while (0)
#define STATE(slot, ...) do { GlxPort* p = g_current; if (p && p->state->slot) p->state->slot(p, ##__VA_ARGS__); } while (0)
// A composite slot: the driver's own, or its fallback over the primitives.
#define COMPOSITE(fn, ...) do { if (GlxPort* p = g_current) fn(p, ##__VA_ARGS__); } while (0)

void glx_DrawNewPath() { DRAW(new_path); }
void glx_DrawMoveTo(double x, double y) { DRAW(move_to, x, y); }
void glx_DrawLineTo(double x, double y) { DRAW(line_to, x, y); }
void glx_DrawRelLineTo(double dx, double dy) { COMPOSITE(port_rel_line_to, dx, dy); }
void glx_DrawCurveTo(double a, double b, double c, double d, double e, double f) { DRAW(curve_to, a, b, c, d, e, f); }
void glx_DrawArc(double cx, double cy, double r, double a0, double a1) { DRAW(arc, cx, cy, r, a0, a1); }
void glx_DrawRectPath(double x, double y, double w, double h) { COMPOSITE(port_rect_path, x, y, w, h); }
void glx_DrawClosePath() { DRAW(close_path); }
void glx_DrawMoveToInt(int x, int y) { DRAW(move_to_int, x, y); }
void glx_DrawRelMoveInt(int dx, int dy) { COMPOSITE(port_rel_move_int, dx, dy); }
void glx_DrawCurrentPoint(int* x, int* y) {
    if (x) *x = 0;
    if (y) *y = 0;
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
    DRAW(flush);
    if (g_current && glx__flush_hook) glx__flush_hook(g_current);
}
void glx_DrawErase(const GlxColor* c) { DRAW(erase, c); }
void glx_DrawShowText(const GlxChar* s, size_t n) { DRAW(show_text, s, n); }
void glx_DrawShowTextNative(const char* utf8) {
    std::u16string s = glx_StringFromStd(utf8 ? utf8 : "");
    DRAW(show_text, s.c_str(), s.size());
}
void glx_DrawShowTextAdvances(const GlxChar* s, size_t n, const double* a, int mode) { DRAW(show_text_advances, s, n, a, mode); }

void glx_StateSave() { STATE(save); }
void glx_StateRestore() { STATE(restore); }
void glx_StateResetClip() { STATE(reset_clip); }
void glx_StateSetMatrix(const GlxMatrix* m) { STATE(set_matrix, m); }
void glx_StateGetMatrix(GlxMatrix* m) {
    if (!m) return;
    *m = glx_MatrixIdentity();
    STATE(get_matrix, m);
}
void glx_StateConcat(const GlxMatrix* m) { STATE(concat, m); }
void glx_StateTranslate(double dx, double dy) { STATE(translate, dx, dy); }
void glx_StateScale(double sx, double sy) { STATE(scale, sx, sy); }
void glx_StateRotate(double d) { STATE(rotate, d); }
void glx_StateSetColor(const GlxColor* c) { if (c) STATE(set_color, c); }
const GlxColor* glx_StateGetColor() { return g_current ? g_current->state->get_color(g_current) : glx_ColorBlack(); }
void glx_StateSetLineWidth(double w) { STATE(set_line_width, w); }
double glx_StateGetLineWidth() { return g_current ? g_current->state->get_line_width(g_current) : 0; }
void glx_StateSetDash(int n, const float* l, float o) { STATE(set_dash, n < 0 ? 0 : n, l, o); }
int glx_StateGetDash(const float** l, float* o) {
    if (g_current) return g_current->state->get_dash(g_current, l, o);
    if (l) *l = nullptr;
    if (o) *o = 0;
    return 0;
}
void glx_StateSetFlatness(double f) { STATE(set_flatness, f); }
int32_t glx_StateGetFlatness() { return g_current ? g_current->state->get_flatness(g_current) : 0; }
void glx_StateSetMiterLimit(double m) { STATE(set_miter_limit, m); }
double glx_StateGetMiterLimit() { return g_current ? g_current->state->get_miter_limit(g_current) : 0; }
void glx_StateSetCap(int c) { STATE(set_cap, c); }
int glx_StateGetCap() { return g_current ? g_current->state->get_cap(g_current) : 0; }
void glx_StateSetJoin(int j) { STATE(set_join, j); }
int glx_StateGetJoin() { return g_current ? g_current->state->get_join(g_current) : 0; }
void glx_StateSetFunction(int f) { STATE(set_function, f); }
int glx_StateGetFunction() { return g_current ? g_current->state->get_function(g_current) : GLX_FN_COPY; }
void glx_StateSetFont(const GlxFont* f) { STATE(set_font, f); }
const GlxFont* glx_StateGetFont() { return g_current ? g_current->state->get_font(g_current) : nullptr; }
GlxSavedPath* glx_StateSavePath(int flag) { return g_current ? g_current->state->save_path(g_current, flag) : nullptr; }
void glx_StateFillSavedPath(GlxSavedPath* s, int rule) { STATE(fill_saved_path, s, rule); }
void glx_StateStrokeSavedPath(GlxSavedPath* s) { STATE(stroke_saved_path, s); }
void glx_StateFreePath(GlxSavedPath* s) {
    if (!s) return;
    if (g_current) g_current->state->free_path(g_current, s);
    else r_free_path(nullptr, s);   // every driver's saved paths are the raster driver's
}
int glx_StateSavedPathFits(const GlxSavedPath* s) {
    if (!s) return 0;
    GlxMatrix m;
    glx_StateGetMatrix(&m);
    GlxMatrix at = from_q(reinterpret_cast<const SavedPathRec*>(s)->ctm);
    return at.a == m.a && at.b == m.b && at.c == m.c && at.d == m.d && at.tx == m.tx && at.ty == m.ty;
}
int glx_StateClipRects(GlxRect* out, int cap) {
    return g_current ? g_current->state->clip_rects(g_current, out, cap) : 0;
}

// ---- support of the span fill (kit/glx_spans.cpp) ----------------------------------------

// Writes rectangles straight into a 32-bit target: the copy function
// with an opaque colour under no clip or an exact rectangle clip paints
// exactly the pixels the painter would.  False when that does not hold.
static bool fill_rects_direct(Raster* r, const int32_t* rects, int count) {
    // A host image's port paints under the host's clip of the widget being
    // painted, which only the painter follows.
    if (r->host) return false;
    if (r->gs.function != GLX_FN_COPY || (r->gs.clipped && !(r->gs.clip_is_rects && r->gs.clip_exact)))
        return false;
    QImage* img = target(r);
    if (!img || (img->format() != QImage::Format_RGB32 && img->format() != QImage::Format_ARGB32 &&
                 img->format() != QImage::Format_ARGB32_Premultiplied))
        return false;
    const int W = img->width(), H = img->height();
    const uint32_t px = r->gs.color.rgba() | 0xff000000u;
    // The clip in device space (y up), cut to the image.
    GlxRect whole = glx_RectMake(0, 0, W, r->port.height);
    GlxRect one = whole;
    const GlxRect* clips = &one;
    int nclips = 1;
    if (r->gs.clipped) {
        clips = r->gs.clip_rects.data();
        nclips = (int)r->gs.clip_rects.size();
    }
    uchar* bits = img->bits();   // detaches once, before the rows are written
    const qsizetype bpl = img->bytesPerLine();
    const int64_t top = int64_t(r->port.height) - 1;   // device row y is image row top - y
    for (int c = 0; c < nclips; ++c) {
        GlxRect cr;
        glx_RectIntersect(&clips[c], &whole, &cr);
        if (glx_RectIsEmpty(&cr)) continue;
        const int64_t cx0 = cr.x, cx1 = int64_t(cr.x) + cr.w;
        const int64_t cy0 = std::max<int64_t>(cr.y, top - (H - 1)), cy1 = std::min<int64_t>(int64_t(cr.y) + cr.h, top + 1);
        for (int i = 0; i < count; ++i) {
            const int32_t* q = rects + 4 * i;
            const int64_t x0 = std::max<int64_t>(q[0], cx0), x1 = std::min<int64_t>(int64_t(q[0]) + q[2], cx1);
            const int64_t y0 = std::max<int64_t>(q[1], cy0), y1 = std::min<int64_t>(int64_t(q[1]) + q[3], cy1);
            if (q[2] <= 0 || q[3] <= 0 || x0 >= x1 || y0 >= y1) continue;
            uchar* row = bits + (top - y0) * bpl;
            for (int64_t y = y0; y < y1; ++y, row -= bpl) {
                auto* line = reinterpret_cast<uint32_t*>(row);
                for (int64_t x = x0; x < x1; ++x) line[x] = px;
            }
        }
    }
    return true;
}

// Fills device-space rectangles (y up) on a raster port with its colour,
// function and clip: straight into the pixels where that is exact, else in
// one painter pass; false when the port is not a raster port.
bool glx__RasterFillDeviceRects(GlxPort* port, const int32_t* rects, int count) {
    if (!port || port->draw != &kRasterDraw) return false;
    Raster* r = R(port);
    if (fill_rects_direct(r, rects, count)) return true;
    Painting p(r);
    if (!p) return true;
    for (int i = 0; i < count; ++i) {
        const int32_t* q = rects + 4 * i;
        if (q[2] > 0 && q[3] > 0) p->fillRect(QRectF(q[0], q[1], q[2], q[3]), r->gs.color);
    }
    return true;
}
// Whether a port is an image's raster port.
bool glx__IsRasterPort(const GlxPort* port) { return port && port->draw == &kRasterDraw; }
// The inner port of a recording port (null for none) after logging a
// line; false when the port is not a recording port.
bool glx__RecorderPass(GlxPort* port, const char* line, GlxPort** inner) {
    if (!port || port->draw != &kRecordDraw) return false;
    REC(port)->lines.emplace_back(line);
    *inner = REC(port)->inner;
    return true;
}
