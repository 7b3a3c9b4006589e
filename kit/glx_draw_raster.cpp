// glx_draw_raster.cpp - the raster driver of the drawing port: the
// painter's set-up, paths, fills, clips, images and the state slots drawn
// with QPainter on kit images and host images, the driver's tables, and
// the span fill's straight writes into 32-bit pixels.  Lines are in
// glx_draw_raster_stroke.cpp, text in glx_draw_raster_text.cpp.
//
// Invariants: device space is y-up pixels of the target; the current
// path is kept in device space; the clip is a device-space path (absent =
// the whole target); the state stack holds copies of the graphics state
// (the current path and point are not part of it, as in PostScript's gsave
// they would be, but the kit's callers never rely on that).  Images of
// depth 1 and 8 are painted through an RGB32 working copy written back on
// flush and when the port is left.
#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <iterator>
#include <QPen>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "kit/glx_draw_raster_internal.h"

namespace glx_raster {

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

// The copy function paints over: every colour the port paints with is
// opaque and every image it draws is opaque (indexed and kit images go
// through RGB32), so the pixels are those of a plain copy wherever the
// source covers them, while only this mode takes the host's fast fills,
// one-pixel line drawing and glyph blits (a copy mode sends every span
// through the general blend); partly covered glyph pixels blend with what
// lies under them either way.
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
    default: return QPainter::CompositionMode_SourceOver;
    }
}

// Device (y up) to the target's rows (y down).
QTransform dev_to_img(Raster* r) { return r->host ? r->to_host : QTransform(1, 0, 0, -1, 0, r->port.height); }

// A clip that is one whole-pixel rectangle, in the target's rows.
QRect clip_box_rows(Raster* r) {
    QRectF m = dev_to_img(r).mapRect(r->gs.clip_box);
    return QRect(qRound(m.left()), qRound(m.top()), qRound(m.width()), qRound(m.height()));
}

// A clip of whole-pixel rectangles in the target's rows, within the port.
QRegion clip_region_rows(Raster* r) {
    const QTransform rows = dev_to_img(r);
    const QRect port(0, 0, r->port.width, r->port.height);
    QRegion region;
    for (const GlxRect& k : r->gs.clip_rects) {
        const QRect part = QRect(k.x, k.y, k.w, k.h) & port;
        if (part.isEmpty()) continue;
        const QRectF m = rows.mapRect(QRectF(part));
        region += QRect(qRound(m.left()), qRound(m.top()), qRound(m.width()), qRound(m.height()));
    }
    return region;
}

// The clip's device path (a box clip's made now: the box as a rectangle,
// or an empty path for an empty box).
const QPainterPath& clip_path(Raster* r) {
    GState& g = r->gs;
    if (!g.clip_path_made) {
        QPainterPath clip;
        if (g.clip_is_box) {
            if (!g.clip_box.isNull()) clip.addRect(g.clip_box);
        } else {
            // Whole-pixel rectangles (clip_user_rects), each cut to the
            // port as a clip is: their union.
            clip.setFillRule(Qt::WindingFill);
            const QRect port(0, 0, r->port.width, r->port.height);
            for (const GlxRect& k : g.clip_rects) {
                const QRect part = QRect(k.x, k.y, k.w, k.h) & port;
                if (!part.isEmpty()) clip.addRect(QRectF(part));
            }
        }
        g.clip = clip;
        g.clip_path_made = true;
    }
    return g.clip;
}

// Test switch: box clips set on the painter as their paths, as before
// they were set as rectangles.
bool g_clip_boxes_as_paths = false;

// The painter's transform to the target's rows, set only when it is
// another (a clip is set under it; setting it anew changes nothing).
void set_rows_transform(Raster* r, QPainter& p) {
    const QTransform rows = dev_to_img(r);
    if (p.worldTransform() != rows) p.setTransform(rows);
}

// The raster's painter set up with the clip and the function (the
// transform to the target's rows, no antialiasing); null for no-op.
// Callers set the pen, brush and font they draw with; a caller that sets
// its own transform next (own_transform) leaves the painter's as it is.
QPainter* paint(Raster* r, bool unclipped, bool own_transform) {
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
    if (unclipped) {
        // For a caller that paints within the clip itself.
        if (r->live_clip != 0) p.setClipping(false);
        r->live_clip = 0;
    } else if (r->live_clip != r->gs.clip_serial) {
        if (!r->gs.clipped) {
            p.setClipping(false);
        } else if (r->gs.clip_is_box && r->gs.clip_exact) {
            // A whole-pixel rectangle: the same pixels as its path, set as
            // a rectangle (a path clip is rasterised over its height).
            if (!p.worldTransform().isIdentity()) p.setTransform(QTransform());
            p.setClipRect(clip_box_rows(r));
        } else if (r->gs.clip_is_rects && r->gs.clip_exact && !r->gs.clip_is_box) {
            // Whole-pixel rectangles: the same pixels as their union's
            // path, set as a region of rectangles.
            if (!p.worldTransform().isIdentity()) p.setTransform(QTransform());
            p.setClipRegion(clip_region_rows(r));
        } else if (r->gs.clip_is_box && !r->gs.clip_box.isNull() && !g_clip_boxes_as_paths) {
            // The box as the rectangle its path is: the painter takes a
            // rectangle's path and a rectangle alike (the same corners
            // mapped, the same device rectangle), without the path.
            set_rows_transform(r, p);
            p.setClipRect(r->gs.clip_box);
        } else {
            set_rows_transform(r, p);
            p.setClipPath(clip_path(r));
        }
        r->live_clip = r->gs.clip_serial;
    }
    if (r->live_function != r->gs.function) {
        p.setRenderHint(QPainter::TextAntialiasing, r->gs.function == GLX_FN_COPY);
        p.setCompositionMode(mode_of(r->gs.function));
        r->live_function = r->gs.function;
    }
    // Setting a transform, even the same one, makes the painter set up its
    // pen and brush again for the next shape.
    if (own_transform) return &p;
    const QTransform rows = dev_to_img(r);
    if (p.worldTransform() != rows) p.setTransform(rows);
    return &p;
}

// An exclusive-or in black changes no pixel: the host's exclusive-or
// takes only the colour's red, green and blue (black is all zero bits) and
// leaves the target's alpha alone.  The exclusive-or rule draws every
// outline twice, in white and then in the port's colour (black for the
// editor's outlines and handles), so the second pass is skipped here.
bool changes_nothing(const GState& g) { return g.function == GLX_FN_XOR && (g.color.rgb() & 0xffffffu) == 0; }

void fill_device_path(Raster* r, const QPainterPath& path) {
    if (changes_nothing(r->gs)) return;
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
        if (q.width() <= 4) {
            // A narrow column (a vertical line): its words row by row.
            for (int y = 0; y < q.height(); ++y)
                std::fill_n(reinterpret_cast<quint32*>(first + qsizetype(y) * stride), q.width(), word);
            return;
        }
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

// Whole device pixels exclusive-or'ed with an opaque colour's red, green
// and blue (as the host's exclusive-or takes them), each pixel once (the
// rectangles must not overlap), on an image of 32-bit pixels, under no
// clip or one whole-pixel clip rectangle.  False, with nothing written,
// when the fill is not of that kind; the caller then paints it.
bool xor_pixels(Raster* r, const QRect* rects, int count) {
    const GState& g = r->gs;
    if (g.function != GLX_FN_XOR || g.color.alpha() != 255) return false;
    if (g.clipped && !(g.clip_is_rects && g.clip_exact && g.clip_rects.size() == 1)) return false;
    QImage* img = target(r);
    if (!img || img->isNull() || img->devicePixelRatio() != 1.0) return false;
    if (img->format() != QImage::Format_RGB32 && img->format() != QImage::Format_ARGB32_Premultiplied) return false;
    const QTransform t = dev_to_img(r);
    if (t.type() > QTransform::TxScale) return false;
    for (int i = 0; i < count; ++i) {
        QRectF m = t.mapRect(QRectF(rects[i]));
        if (m.left() != std::floor(m.left()) || m.top() != std::floor(m.top()) ||
            m.right() != std::floor(m.right()) || m.bottom() != std::floor(m.bottom()))
            return false;
    }
    const quint32 word = g.color.rgb() & 0x00ffffffu;
    const QRect bounds = img->rect();
    uchar* const bits = img->bits();
    const qsizetype stride = img->bytesPerLine();
    QRect clip;
    if (g.clipped) {
        const GlxRect& k = g.clip_rects.front();
        clip = QRect(k.x, k.y, k.w, k.h) & QRect(0, 0, r->port.width, r->port.height);
    }
    for (int i = 0; i < count; ++i) {
        const QRect d = g.clipped ? rects[i] & clip : rects[i];
        if (d.isEmpty()) continue;
        const QRectF m = t.mapRect(QRectF(d));
        const QRect q = QRect(qRound(m.left()), qRound(m.top()), qRound(m.width()), qRound(m.height())) & bounds;
        for (int y = q.top(); y <= q.bottom(); ++y) {
            quint32* to = reinterpret_cast<quint32*>(bits + qsizetype(y) * stride);
            for (int x = q.left(); x <= q.right(); ++x) to[x] ^= word;
        }
    }
    return true;
}

QTransform to_q(const GlxMatrix* m) { return QTransform(m->a, m->b, m->c, m->d, m->tx, m->ty); }
GlxMatrix from_q(const QTransform& t) {
    return GlxMatrix{(float)t.m11(), (float)t.m12(), (float)t.m21(), (float)t.m22(), (float)t.dx(),
                     (float)t.dy()};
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
// A path's fill rule is set on the path itself: a copy with another rule
// would copy every element (the rule matters only to fills and clips).
void r_fill_path(GlxPort* p, int rule) {
    Raster* r = R(p);
    r->path.setFillRule(rule == GLX_FILL_EVEN_ODD ? Qt::OddEvenFill : Qt::WindingFill);
    fill_device_path(r, r->path);
}
void clip_to(Raster* r, const QPainterPath& dpath) {
    QPainterPath whole;
    whole.addRect(0, 0, r->port.width, r->port.height);
    r->gs.clip = r->gs.clipped ? clip_path(r).intersected(dpath) : whole.intersected(dpath);
    r->gs.clip_path_made = true;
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
    r->gs.clip_path_made = false;   // clip_path makes it from the box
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
    // A box is the same region under either rule: no copy of the path
    // with the rule set.
    QRectF box;
    if (path_box(r->path, &box)) {
        r->gs.clip_is_rects = false;
        r->gs.clip_exact = false;
        clip_to_box(r, box);
        return;
    }
    QPainterPath path = r->path;
    path.setFillRule(rule == GLX_FILL_EVEN_ODD ? Qt::OddEvenFill : Qt::WindingFill);
    r->gs.clip_is_rects = false;
    r->gs.clip_exact = false;
    clip_to(r, path);
}
// The bounds of a rectangle's corners mapped by a matrix without rotation
// or shear, as those of its mapped polygon (the same corners, each mapped
// alike), without the polygon.
QRectF mapped_corner_bounds(const QTransform& t, const QRectF& q) {
    const QPointF c[4] = {t.map(q.topLeft()), t.map(q.topRight()), t.map(q.bottomRight()), t.map(q.bottomLeft())};
    qreal x0 = c[0].x(), x1 = x0, y0 = c[0].y(), y1 = y0;
    for (const QPointF& k : c) {
        x0 = std::min(x0, k.x()), x1 = std::max(x1, k.x());
        y0 = std::min(y0, k.y()), y1 = std::max(y1, k.y());
    }
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}
// One rectangle under a matrix without rotation or shear (a text frame,
// an object's frame: one for every view drawn): what the general road
// below does with it, without its lists and polygon.
// A device rectangle in whole pixels round b; a rectangle mapped far past
// any screen (a line spacing of 1e31 points, a text turned and scaled
// out of reach) stops where a rectangle's 16-bit corner and size still
// hold it and its far side.
GlxRect whole_pixels_round(const QRectF& b) {
    const auto far = [](double v) {
        constexpr double kFar = 16383;
        return std::isnan(v) ? 0.0 : std::clamp(v, -kFar, kFar);
    };
    const double x0 = far(std::floor(b.x())), y0 = far(std::floor(b.y()));
    const double x1 = far(std::floor(b.x()) + std::ceil(b.width())), y1 = far(std::floor(b.y()) + std::ceil(b.height()));
    return glx_RectMake((int)x0, (int)y0, (int)(x1 - x0), (int)(y1 - y0));
}

void clip_user_rect(Raster* r, const QRectF& q) {
    const QRectF b = mapped_corner_bounds(r->gs.ctm, q);
    const bool whole_pixels = b.x() == std::floor(b.x()) && b.y() == std::floor(b.y()) &&
                              b.right() == std::floor(b.right()) && b.bottom() == std::floor(b.bottom());
    const GlxRect dev = whole_pixels_round(b);
    const bool was_clipped = r->gs.clipped;
    const bool was_rects = !r->gs.clipped || r->gs.clip_is_rects;
    const bool was_exact = !r->gs.clipped || r->gs.clip_exact;
    clip_to_box(r, r->gs.ctm.mapRect(q));
    if (!was_rects) {
        r->gs.clip_is_rects = false;
        r->gs.clip_exact = false;
        return;
    }
    std::vector<GlxRect>& rects = r->gs.clip_rects;
    if (!was_clipped) {
        rects.assign(1, dev);
    } else {
        // Each rectangle cut to the new one, the empty ones dropped, in order.
        size_t kept = 0;
        for (const GlxRect& a : rects) {
            GlxRect i;
            glx_RectIntersect(&a, &dev, &i);
            if (!glx_RectIsEmpty(&i)) rects[kept++] = i;
        }
        rects.resize(kept);
    }
    r->gs.clip_is_rects = true;
    r->gs.clip_exact = was_exact && whole_pixels;
}
bool g_clip_rects_general = false;   // test switch: every rectangle clip by the general road
void clip_user_rects(Raster* r, const std::vector<QRectF>& rects) {
    if (rects.size() == 1 && r->gs.ctm.type() <= QTransform::TxScale && !g_clip_rects_general)
        return clip_user_rect(r, rects[0]);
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
        dev.push_back(whole_pixels_round(b));
    }
    bool was_clipped = r->gs.clipped;
    bool was_rects = !r->gs.clipped || r->gs.clip_is_rects;
    bool was_exact = !r->gs.clipped || r->gs.clip_exact;
    if (axis && was_rects && was_exact && whole_pixels && rects.size() > 1 && !g_clip_rects_general) {
        // Whole-pixel rectangles within whole-pixel rectangles (a slide
        // show's cells a step): the clip is their intersections, kept as
        // rectangles; its path is made only when asked for (clip_path).
        if (was_clipped) {
            std::vector<GlxRect> both;
            for (const GlxRect& a : r->gs.clip_rects)
                for (const GlxRect& b : dev) {
                    GlxRect i;
                    glx_RectIntersect(&a, &b, &i);
                    if (!glx_RectIsEmpty(&i)) both.push_back(i);
                }
            r->gs.clip_rects.swap(both);
        } else {
            r->gs.clip_rects.swap(dev);
        }
        r->gs.clip = QPainterPath();
        r->gs.clip_path_made = false;
        r->gs.clipped = true;
        r->gs.clip_is_box = false;
        r->gs.clip_is_rects = true;
        r->gs.clip_exact = true;
        r->gs.clip_serial = ++g_clip_serial;
        return;
    }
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
    if (count == 1 && rects && rects[0].w > 0 && rects[0].h > 0 &&
        R(p)->gs.ctm.type() <= QTransform::TxScale && !g_clip_rects_general)
        return clip_user_rect(R(p), QRectF(rects[0].x, rects[0].y, rects[0].w, rects[0].h));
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
    // A wider pen on the device's axes: the ring of its outline as bands.
    if (r->gs.ctm.type() <= QTransform::TxScale && fill_axis_frame(r, r->gs.ctm.mapRect(QRectF(x, y, w, h)), r->gs.ctm))
        return;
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

// An image under a clip that is a path (a shape's outline, or a rectangle
// off whole pixels), placed on whole pixels and covering every pixel the
// clip's box holds, is painted as the clip's path filled with the image as
// its brush: the painter scan-converts a clip and a fill alike, so these
// are the pixels of the image drawn through the clip, without the clip
// being set up over the target's whole height for each shape.  False, with
// nothing painted, for any other image.
bool fill_clip_with_image(Raster* r, const GlxImage* im, const QTransform& full) {
    const GState& g = r->gs;
    if (!g.clipped || (g.clip_is_box && g.clip_exact) || g.function != GLX_FN_COPY) return false;
    if (full.type() > QTransform::TxTranslate || full.dx() != std::floor(full.dx()) ||
        full.dy() != std::floor(full.dy()) || std::fabs(full.dx()) > 1e6 || std::fabs(full.dy()) > 1e6)
        return false;
    const QTransform rows = dev_to_img(r);
    if (g.clip_is_rects && g.clip_exact && rows.type() <= QTransform::TxScale && !g_clip_rects_general) {
        // A clip of rectangles on whole pixels (a show effect's cells):
        // each rectangle's part of the image copied as it stands, one
        // blit a rectangle, no path scan-converted over the target.
        Painting p(r, true);
        if (!p) return true;
        const QImage src = paintable(im);
        const QRect placed(int(full.dx()), int(full.dy()), im->width, im->height);
        const QRect port = rows.mapRect(QRectF(0, 0, r->port.width, r->port.height)).toAlignedRect();
        p->save();
        p->resetTransform();
        for (const GlxRect& k : g.clip_rects) {
            const QRect part = rows.mapRect(QRectF(k.x, k.y, k.w, k.h)).toAlignedRect() & placed & port;
            if (!part.isEmpty()) p->drawImage(part.topLeft(), src, part.translated(-placed.topLeft()));
        }
        p->restore();
        return true;
    }
    const QPainterPath& clip = clip_path(r);
    const QRectF c = rows.mapRect(clip.controlPointRect());
    if (c.isEmpty() || !std::isfinite(c.width()) || !std::isfinite(c.height())) return false;
    // The pixels whose centres lie in the clip's box, and the image's.
    const double x0 = std::ceil(c.left() - 0.5), x1 = std::floor(c.right() - 0.5);
    const double y0 = std::ceil(c.top() - 0.5), y1 = std::floor(c.bottom() - 0.5);
    if (!(x0 >= full.dx() && x1 < full.dx() + im->width && y0 >= full.dy() && y1 < full.dy() + im->height))
        return false;
    Painting p(r, true);
    if (!p) return true;
    QBrush brush(paintable(im));
    brush.setTransform(full * rows.inverted());
    p->fillPath(clip, brush);
    return true;
}

// A colour image placed on whole pixels, unscaled, with the copy function
// under no clip or a clip of whole-pixel rectangles, on an image of 32-bit
// pixels: the rows the painter would copy, copied piece by piece without a
// painter (a slide show's step is a frame drawn through 60 cells).  False,
// with nothing written, for any other image.
bool blit_image(Raster* r, const GlxImage* im, const QTransform& full) {
    // A host image's port paints under the host's clip of the widget being
    // painted, which only the painter follows.
    if (r->host) return false;
    const GState& g = r->gs;
    if (g.function != GLX_FN_COPY || (g.clipped && !(g.clip_is_rects && g.clip_exact))) return false;
    if (full.type() > QTransform::TxTranslate || full.dx() != std::floor(full.dx()) ||
        full.dy() != std::floor(full.dy()) || std::fabs(full.dx()) > 1e6 || std::fabs(full.dy()) > 1e6)
        return false;
    const QImage* src = static_cast<const QImage*>(glx__ImageHostConst(im));
    QImage* img = target(r);
    if (!src || !img || src == img || img->isNull() || src->format() != QImage::Format_RGB32 ||
        src->devicePixelRatio() != 1.0 || img->devicePixelRatio() != 1.0)
        return false;
    const QImage::Format f = img->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform rows = dev_to_img(r);
    if (rows.type() > QTransform::TxScale) return false;
    const int dx = int(full.dx()), dy = int(full.dy());
    const QRect placed = QRect(dx, dy, src->width(), src->height()) & img->rect();
    // The clip's rectangles in the target's rows (whole pixels each).
    std::vector<QRect> parts;
    if (!g.clipped) {
        parts.push_back(placed);
    } else {
        const QRect port(0, 0, r->port.width, r->port.height);
        for (const GlxRect& k : g.clip_rects) {
            const QRect d = QRect(k.x, k.y, k.w, k.h) & port;
            if (d.isEmpty()) continue;
            const QRectF m = rows.mapRect(QRectF(d));
            if (m.left() != std::floor(m.left()) || m.top() != std::floor(m.top()) ||
                m.right() != std::floor(m.right()) || m.bottom() != std::floor(m.bottom()))
                return false;
            parts.push_back(QRect(qRound(m.left()), qRound(m.top()), qRound(m.width()), qRound(m.height())) & placed);
        }
    }
    uchar* const bits = img->bits();   // detaches once, before the rows are written
    const qsizetype stride = img->bytesPerLine();
    const uchar* const from = src->constBits();
    const qsizetype from_stride = src->bytesPerLine();
    const bool opaque_words = f == QImage::Format_RGB32;
    for (const QRect& q : parts) {
        if (q.isEmpty()) continue;
        const size_t bytes = size_t(q.width()) * 4;
        for (int y = q.top(); y <= q.bottom(); ++y) {
            uchar* to = bits + qsizetype(y) * stride + qsizetype(q.left()) * 4;
            const uchar* at = from + qsizetype(y - dy) * from_stride + qsizetype(q.left() - dx) * 4;
            if (opaque_words) {
                std::memcpy(to, at, bytes);
            } else {
                // An RGB32 source is opaque: its words with the alpha set.
                auto* t = reinterpret_cast<quint32*>(to);
                const auto* s = reinterpret_cast<const quint32*>(at);
                for (int x = 0; x < q.width(); ++x) t[x] = s[x] | 0xff000000u;
            }
        }
    }
    return true;
}

void draw_image_with(Raster* r, const GlxImage* im, const QTransform& full) {
    if (!im) return;
    if (blit_image(r, im, full)) return;
    if (fill_clip_with_image(r, im, full)) return;
    Painting p(r);
    if (!p) return;
    p->setTransform(full);
    p->drawImage(QPointF(0, 0), paintable(im));
}

// The set pixels of a one-bit image as a path in kit pixel space, and as
// the runs of set pixels of its rows, made once for each contents of the
// image while the port keeps it.
const Raster::KeptStencil& kept_stencil(Raster* r, const GlxImage* im) {
    const QImage* q = static_cast<const QImage*>(glx__ImageHostConst(im));
    const qint64 key = q ? q->cacheKey() : 0;
    if (key)
        for (const Raster::KeptStencil& k : r->stencils)
            if (k.key == key) return k;
    Raster::KeptStencil& k = r->stencils[r->next_stencil];
    r->next_stencil = (r->next_stencil + 1) % int(std::size(r->stencils));
    k.key = key;
    k.path = QPainterPath();
    k.path.setFillRule(Qt::WindingFill);
    k.runs.clear();
    for (int y = 0; y < im->height; ++y) {
        int x = 0;
        while (x < im->width) {
            while (x < im->width && glx_ImageGetPixel(im, x, y) == 0) ++x;
            int start = x;
            while (x < im->width && glx_ImageGetPixel(im, x, y) != 0) ++x;
            if (x > start) {
                k.path.addRect(start, y, x - start, 1);
                k.runs.emplace_back(start, y, x - start, 1);
            }
        }
    }
    return k;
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
    fill_device_path(r, (t * r->gs.ctm).map(kept_stencil(r, im).path));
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
    const Raster::KeptStencil& k = kept_stencil(r, im);
    const double x = std::round(r->cp.x()), y = std::round(r->cp.y());
    // At a whole device pixel, the runs are whole pixels: filled as such
    // where the fill allows it (the pixels the path's fill sets).
    if (std::fabs(x) < 1e6 && std::fabs(y) < 1e6 && !changes_nothing(r->gs)) {
        r->stencil_rects.assign(k.runs.begin(), k.runs.end());
        for (QRect& run : r->stencil_rects) run.translate(int(x), int(y));
        const int n = int(r->stencil_rects.size());
        if (fill_pixels(r, r->stencil_rects.data(), n) || xor_pixels(r, r->stencil_rects.data(), n)) return;
    }
    fill_device_path(r, QTransform::fromTranslate(x, y).map(k.path));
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
// ---- state slots ----
void r_reset_clip(GlxPort* p) {
    Raster* r = R(p);
    r->gs.clipped = false;
    r->gs.clip = QPainterPath();
    r->gs.clip_path_made = true;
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
    r->gs = std::move(r->stack.back());
    r->stack.pop_back();
}
void r_get_matrix(GlxPort* p, GlxMatrix* m) { if (m) *m = from_q(R(p)->gs.ctm); }
void r_set_color(GlxPort* p, const GlxColor* c) {
    Raster* r = R(p);
    uint32_t v = glx_ColorToRGB24(c);
    r->gs.color = QColor((v >> 16) & 255, (v >> 8) & 255, v & 255);
    if (c && c->shared) {
        r->gs.kit_color = c;
    } else {
        r->gs.kit_color = nullptr;
        if (c) r->gs.kit_value = *c;
        else r->gs.kit_value = GlxColor{};
    }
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
    QPainterPath& path = reinterpret_cast<SavedPathRec*>(sp)->path;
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
        QRectF b = clip_path(r).boundingRect();
        v.push_back(whole_pixels_round(b));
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
const GlxColor* r_get_color(GlxPort* p) {
    GState& g = R(p)->gs;
    if (!g.kit_color) g.kit_color = glx_ColorShared(&g.kit_value);
    return g.kit_color;
}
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
    .show_text_pieces = r_show_text_pieces,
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

// The ports made for images, one each, freed with their image.  The table
// lives as long as the program: a window kept to the end (the show's
// window, a dialog made once) keeps its image, and its port with it, past
// the static destructors run by the program's exit.
std::unordered_map<const GlxImage*, GlxPort*>& image_ports() {
    static auto* m = new std::unordered_map<const GlxImage*, GlxPort*>;
    return *m;
}

}  // namespace glx_raster

using namespace glx_raster;

bool glx__StrokeByOutline(bool on) {
    bool was = g_stroke_by_outline;
    g_stroke_by_outline = on;
    return was;
}

bool glx__LinesAsPaths(bool on) {
    bool was = g_lines_as_paths;
    g_lines_as_paths = on;
    return was;
}

bool glx__ClipsAsPaths(bool on) {
    bool was = g_clip_boxes_as_paths;
    g_clip_boxes_as_paths = on;
    g_clip_rects_general = on;
    return was;
}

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

void glx__PortMoveImage(GlxImage* from, GlxImage* to) {
    if (!from || !to || from == to) return;
    auto& ports = image_ports();
    auto it = ports.find(from);
    if (it == ports.end()) return;
    GlxPort* p = it->second;
    ports.erase(it);
    glx__PortForgetImage(to);
    Raster* r = R(p);
    end_painting(r);
    r->image = to;
    r->indexed = to->depth != 24;
    r->work = QImage();
    r->dirty = false;
    p->width = to->width;
    p->height = to->height;
    ports[to] = p;
}

void glx__PortForgetImage(GlxImage* image) {
    auto& ports = image_ports();
    auto it = ports.find(image);
    if (it == ports.end()) return;
    GlxPort* p = it->second;
    ports.erase(it);
    glx__PortForgetCurrent(p);
    end_painting(R(p));
    delete R(p);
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

// Saved paths are the raster driver's records, whichever port made them.
void glx_StateFreePath(GlxSavedPath* s) {
    if (!s) return;
    if (GlxPort* p = glx_PortCurrent()) p->state->free_path(p, s);
    else r_free_path(nullptr, s);   // every driver's saved paths are the raster driver's
}
int glx_StateSavedPathFits(const GlxSavedPath* s) {
    if (!s) return 0;
    GlxMatrix m;
    glx_StateGetMatrix(&m);
    GlxMatrix at = from_q(reinterpret_cast<const SavedPathRec*>(s)->ctm);
    return at.a == m.a && at.b == m.b && at.c == m.c && at.d == m.d && at.tx == m.tx && at.ty == m.ty;
}

// Ends a raster port: a host image's port goes with its record, an
// image's port is forgotten with its image.  False for other ports.
bool glx__RasterPortDestroy(GlxPort* port) {
    if (!port || port->draw != &kRasterDraw) return false;
    if (R(port)->host) {
        end_painting(R(port));
        delete R(port);
    } else {
        glx__PortForgetImage(R(port)->image);
    }
    return true;
}
