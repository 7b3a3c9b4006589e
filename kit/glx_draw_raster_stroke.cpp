// glx_draw_raster_stroke.cpp - the raster driver's lines: the host
// painter's pen, the outline road where the pen would draw another line,
// and one-pixel dashes laid along the line.
#include <cstring>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QTransform>

#include "kit/glx_draw_raster_internal.h"

namespace glx_raster {

// Lines are drawn with the host painter's own pen: its stroker walks the
// path and its rasteriser fills the outline in the same pass, and a solid
// pen of one device pixel is drawn by its line drawer, as the host draws
// such a pen.  A dashed pen of one device pixel has its dashes laid along
// the line here, each drawn as a one-pixel line (the painter's own
// one-pixel dashes are measured along the major axis, not along the line).
// The outline road (the host's path stroker builds the outline as a path
// in user space, which is mapped to the device and filled) is kept where
// the pen would not draw the same line: dashes so short for the length of
// the path that the host's pen would draw a half-tone solid line instead;
// dots of a pen of one device pixel; and raster functions other than copy
// (where the painter's outline overlaps itself, as dashes with long caps
// do, an exclusive-or pen would take the overlap away again).  Lines
// thinner than a device pixel are one-pixel lines with the dashes scaled
// to the device, either way.
bool g_stroke_by_outline = false;

Qt::PenCapStyle cap_of(int cap) {
    return cap == GLX_CAP_ROUND ? Qt::RoundCap : cap == GLX_CAP_SQUARE ? Qt::SquareCap : Qt::FlatCap;
}
Qt::PenJoinStyle join_of(int join) {
    return join == GLX_JOIN_ROUND ? Qt::RoundJoin : join == GLX_JOIN_BEVEL ? Qt::BevelJoin : Qt::MiterJoin;
}

// The state's dash as the host's stroker takes it: lengths in line widths
// (none shorter than a thousandth), an odd count taken twice.
QList<qreal> dash_in_widths(const GState& g) {
    QList<qreal> pattern;
    pattern.reserve(qsizetype(g.dash.size()) * 2);
    for (float d : g.dash) pattern.push_back(std::max(0.001, (double)d / g.line_width));
    if (pattern.size() % 2) pattern.append(pattern);
    return pattern;
}

// A one-pixel cosmetic pen (scale: device pixels per user unit, for the
// dashes), or a pen of `width` device or user units with the state's caps,
// joins, miter limit and dashes in line widths.
const QPen& line_pen(LinePen& c, const GState& g, bool cosmetic, double width, double scale) {
    const QRgb color = g.color.rgba();
    if (c.valid && c.cosmetic == cosmetic && c.color == color && c.width == width &&
        (!cosmetic || c.scale == scale) && c.cap == g.cap && c.join == g.join && c.miter == g.miter &&
        c.dash == g.dash && c.offset == g.dash_offset)
        return c.pen;
    QPen pen = cosmetic ? QPen(g.color, 0) : QPen(g.color, width, Qt::SolidLine, cap_of(g.cap), join_of(g.join));
    if (cosmetic) {
        pen.setCosmetic(true);
        if (!g.dash.empty()) {
            QList<qreal> pattern;
            for (float d : g.dash) pattern.push_back(std::max(0.5, d * scale));
            if (pattern.size() % 2) pattern.append(pattern);
            pen.setDashPattern(pattern);
            pen.setDashOffset(g.dash_offset * scale);
        }
    } else {
        pen.setMiterLimit(g.miter);
        if (!g.dash.empty()) {
            pen.setDashPattern(dash_in_widths(g));
            pen.setDashOffset(g.dash_offset / g.line_width);
        }
    }
    c.pen = pen;
    c.valid = true;
    c.cosmetic = cosmetic;
    c.color = color;
    c.width = width;
    c.scale = scale;
    c.cap = g.cap;
    c.join = g.join;
    c.miter = g.miter;
    c.dash = g.dash;
    c.offset = g.dash_offset;
    return c.pen;
}

// A matrix that keeps angles and scales alike both ways (a rotation, a
// reflection, a uniform scale): a stroke of width w in user space is then
// the device path's stroke of width w * scale.
bool keeps_shapes(const QTransform& t, double* scale) {
    if (t.type() > QTransform::TxShear) return false;
    const double a = t.m11(), b = t.m12(), c = t.m21(), d = t.m22();
    const double n1 = a * a + b * b, n2 = c * c + d * d, dot = a * c + b * d;
    const double tol = 1e-6 * std::max(n1, n2);
    if (!(std::fabs(n1 - n2) <= tol && std::fabs(dot) <= tol)) return false;
    *scale = std::sqrt(std::fabs(a * d - b * c));
    return *scale > 0;
}

// The outline road: the stroke's outline made in user space by the
// path stroker, mapped to the device and filled.
void stroke_by_outline(Raster* r, const QPainterPath& dpath, const QTransform& ctm) {
    const GState& g = r->gs;
    bool inv_ok = false;
    QTransform inv = ctm.inverted(&inv_ok);
    if (!inv_ok) return;
    QPainterPath upath = inv.map(dpath);
    QPainterPathStroker s;
    s.setWidth(g.line_width);
    s.setCapStyle(cap_of(g.cap));
    s.setJoinStyle(join_of(g.join));
    s.setMiterLimit(g.miter);
    s.setCurveThreshold(std::max(0.05, g.flatness / 65536.0 * 0.25));
    if (!g.dash.empty()) {
        s.setDashPattern(dash_in_widths(g));
        s.setDashOffset(g.dash_offset / g.line_width);
    }
    QPainterPath outline = ctm.map(s.createStroke(upath));
    outline.setFillRule(Qt::WindingFill);
    fill_device_path(r, outline);
}

// Whether the host's pen would draw the dashes as dashes: it replaces a
// pattern repeated more than 10,000 times over the path's extent (in the
// painter's user space, widened by the pen) with a half-tone solid line.
bool pen_dashes_hold(const GState& g, const QPainterPath& path, double width) {
    if (g.dash.empty()) return true;
    double cycle = 0;
    for (qreal d : dash_in_widths(g)) cycle += d;
    cycle *= width;
    const QRectF b = path.controlPointRect();
    const double extent = std::max(b.width(), b.height()) + 2 * width;
    return std::isfinite(extent) && extent < 5000 * cycle;
}

// The points of a cubic flattened to a quarter of a device pixel (even
// steps, as many as the curve's bend needs), the start left out (it may
// be the last point of `out`, hence the copies).
void flatten_cubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3, std::vector<QPointF>& out) {
    const QPointF d1 = p0 - 2 * p1 + p2, d2 = p1 - 2 * p2 + p3;
    const double bend = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
    const int n = std::clamp(int(std::ceil(std::sqrt(0.75 * bend / 0.25))), 1, 1024);
    for (int k = 1; k <= n; ++k) {
        const double t = double(k) / n, u = 1 - t;
        out.push_back(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
    }
}

// Dashes of a pen of one device pixel: the pattern laid along the device
// path (restarting at every subpath, as the host's dasher does it) as the
// open pieces of the centre line, drawn as one-pixel lines like a solid pen
// of that width.  False, with nothing drawn, when a dash is shorter than
// a pixel (dots: the outline's caps draw them).
bool stroke_pixel_dashes(Raster* r, const QPainterPath& dpath, double width) {
    const GState& g = r->gs;
    const QList<qreal> widths = dash_in_widths(g);
    const int n = int(widths.size());
    double pattern[2 * GLX_DASH_MAX], cycle = 0;
    for (int i = 0; i < n; ++i) {
        pattern[i] = widths[i] * width;
        if (i % 2 == 0 && pattern[i] < 1.0) return false;
        cycle += pattern[i];
    }
    double offset = std::fmod(g.dash_offset / g.line_width * width, cycle);
    if (!std::isfinite(offset)) return false;
    if (offset < 0) offset += cycle;
    QPainterPath pieces;
    std::vector<QPointF> line;
    auto walk = [&] {
        if (line.size() < 2) return;
        int i = 0;
        double o = offset;
        while (o >= pattern[i]) {
            o -= pattern[i];
            i = (i + 1) % n;
        }
        double left = pattern[i] - o;
        bool on = i % 2 == 0;
        if (on) pieces.moveTo(line[0]);
        for (size_t k = 1; k < line.size(); ++k) {
            const QPointF a = line[k - 1], b = line[k];
            const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
            double at = 0;
            while (len - at > left) {
                at += left;
                const QPointF q = a + (b - a) * (at / len);
                if (on) pieces.lineTo(q);
                else pieces.moveTo(q);
                on = !on;
                i = (i + 1) % n;
                left = pattern[i];
            }
            left -= len - at;
            if (on) pieces.lineTo(b);
        }
    };
    for (int k = 0; k < dpath.elementCount(); ++k) {
        const QPainterPath::Element& e = dpath.elementAt(k);
        if (e.isMoveTo()) {
            walk();
            line.clear();
            line.emplace_back(e.x, e.y);
        } else if (e.isLineTo()) {
            line.emplace_back(e.x, e.y);
        } else if (e.isCurveTo() && k + 2 < dpath.elementCount() && !line.empty()) {
            const QPainterPath::Element &c2 = dpath.elementAt(k + 1), &to = dpath.elementAt(k + 2);
            flatten_cubic(line.back(), QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(to.x, to.y), line);
            k += 2;
        }
    }
    walk();
    Painting p(r);
    if (!p) return true;
    p->strokePath(pieces, QPen(g.color, width, Qt::SolidLine, cap_of(g.cap), join_of(g.join)));
    return true;
}

bool g_lines_as_paths = false;

namespace {

// floor(v + 0.5): the first pixel whose centre lies past an edge at v.
int from_edge(double v) { return int(std::floor(v + 0.5)); }

// Whether v lies within a 64th of a pixel of a pixel centre, where the
// host's scan conversion of an outline (its points rounded to 64ths of a
// pixel) decides by that rounding and by the edge's direction.
bool near_centre(double v) { return std::fabs(v - std::floor(v) - 0.5) <= 1.0 / 64; }

}  // namespace

// A single straight segment along a device axis, solid, with butt or
// square ends, drawn with the copy function, as the rectangle of pixels
// the host's pen covers: filled directly (grid lines of tables and charts,
// rulers, frames are mostly such segments).  The pixels are those of the
// pen's own drawing:
//  - a pen of at most one device pixel is the host's one-pixel line: the
//    pixel column (row) holding the line, from the first pixel whose
//    centre lies past the start to the last before the end, each end
//    moved out by half a pixel for square ends (a cosmetic pen has them);
//  - a wider pen fills its outline, the segment widened by half the width
//    each side and, for square ends, lengthened by half the width at each
//    end: the pixels whose centres lie inside; an edge within a 64th of
//    a pixel of a pixel centre is left to the pen (the host decides such
//    an edge by its rounding and the edge's direction).
// False, with nothing drawn, for any other line, a host transform that
// scales, or a rectangle reaching outside the target.
bool fill_axis_segment(Raster* r, const QPainterPath& dpath, const QTransform& ctm, double dev_width) {
    const GState& g = r->gs;
    if (g_lines_as_paths || g_stroke_by_outline || g.function != GLX_FN_COPY || !g.dash.empty()) return false;
    if (dpath.elementCount() != 2) return false;
    const QPainterPath::Element &e0 = dpath.elementAt(0), &e1 = dpath.elementAt(1);
    if (!e0.isMoveTo() || !e1.isLineTo()) return false;
    const QTransform rows = dev_to_img(r);
    if (rows.type() > QTransform::TxScale || std::fabs(rows.m11()) != 1.0 || std::fabs(rows.m22()) != 1.0)
        return false;
    if (g.color.alpha() != 255) return false;
    // The road the pen takes (stroke_device_path): one-pixel lines below a
    // device pixel (a cosmetic pen: square ends), the pen's own one-pixel
    // line up to a pixel under a matrix that keeps shapes, else an outline.
    bool thin;
    double half = 0, end = 0;
    if (dev_width < 1.0) {
        thin = true;
        end = 0.5;
    } else {
        double keep = 0;
        if (!keeps_shapes(ctm, &keep)) return false;
        const double width = g.line_width * keep;
        if (g.cap != GLX_CAP_BUTT && g.cap != GLX_CAP_SQUARE) return false;
        thin = width <= 1.0;
        half = width / 2;
        end = g.cap == GLX_CAP_SQUARE ? (thin ? 0.5 : half) : 0;
    }
    const QPointF a = rows.map(QPointF(e0.x, e0.y)), b = rows.map(QPointF(e1.x, e1.y));
    const bool vertical = a.x() == b.x(), horizontal = a.y() == b.y();
    if (vertical == horizontal) return false;   // slanted, or a point
    const double across = vertical ? a.x() : a.y();
    const double lo = vertical ? std::min(a.y(), b.y()) : std::min(a.x(), b.x());
    const double hi = vertical ? std::max(a.y(), b.y()) : std::max(a.x(), b.x());
    const double limit = vertical ? r->port.height : r->port.width, side = vertical ? r->port.width : r->port.height;
    if (!(lo - end > 0 && hi + end < limit && across - half > 0 && across + half < side)) return false;
    int c0, c1;
    if (thin) {
        c0 = int(std::floor(across));
        c1 = c0 + 1;
    } else {
        if (near_centre(across - half) || near_centre(across + half) || near_centre(lo - end) ||
            near_centre(hi + end))
            return false;
        c0 = from_edge(across - half);
        c1 = from_edge(across + half);
    }
    const int a0 = from_edge(lo - end), a1 = from_edge(hi + end);
    if (c1 <= c0 || a1 <= a0) return true;   // no pixel's centre inside: nothing drawn
    const QRect pixels = vertical ? QRect(c0, a0, c1 - c0, a1 - a0) : QRect(a0, c0, a1 - a0, c1 - c0);
    // Back to the device's whole pixels, which the port's fills take.
    const QRectF d = rows.inverted().mapRect(QRectF(pixels));
    const QRect whole(int(std::lround(d.left())), int(std::lround(d.top())), int(std::lround(d.width())),
                      int(std::lround(d.height())));
    if (fill_pixels(r, &whole, 1)) return true;
    Painting p(r);
    if (p) p->fillRect(QRectF(whole), g.color);
    return true;
}

// The outline of a rectangle on the device's axes, solid, with mitered
// corners, drawn with the copy function by a pen wider than a device
// pixel, as the pixels of the ring the pen's outline fills: those whose
// centres lie within the rectangle widened by half the width and not
// within it narrowed by half the width (an edge near a pixel centre is
// left to the pen, as for a segment).  `d` is the rectangle in device space.  False, with nothing
// drawn, for any other line.
bool fill_axis_frame(Raster* r, const QRectF& d, const QTransform& ctm) {
    const GState& g = r->gs;
    if (g_lines_as_paths || g_stroke_by_outline || g.function != GLX_FN_COPY || !g.dash.empty()) return false;
    if (g.join != GLX_JOIN_MITER || g.miter < 2 || g.color.alpha() != 255) return false;
    const QTransform rows = dev_to_img(r);
    if (rows.type() > QTransform::TxScale || std::fabs(rows.m11()) != 1.0 || std::fabs(rows.m22()) != 1.0)
        return false;
    double keep = 0;
    if (!keeps_shapes(ctm, &keep)) return false;
    const double half = g.line_width * keep / 2;
    if (!(half > 0.5) || !(d.width() > 0) || !(d.height() > 0)) return false;
    const QRectF q = rows.mapRect(d);
    const double outer[4] = {q.left() - half, q.top() - half, q.right() + half, q.bottom() + half};
    const double inner[4] = {q.left() + half, q.top() + half, q.right() - half, q.bottom() - half};
    if (!(outer[0] > 0 && outer[1] > 0 && outer[2] < r->port.width && outer[3] < r->port.height)) return false;
    for (int i = 0; i < 4; ++i)
        if (near_centre(outer[i]) || near_centre(inner[i])) return false;
    const int o0 = from_edge(outer[0]), o1 = from_edge(outer[1]), o2 = from_edge(outer[2]), o3 = from_edge(outer[3]);
    const int i0 = from_edge(inner[0]), i1 = from_edge(inner[1]), i2 = from_edge(inner[2]), i3 = from_edge(inner[3]);
    // A pen as wide as the rectangle turns its outline's inner edge over.
    if (!(inner[0] < inner[2] && inner[1] < inner[3])) return false;
    if (o2 <= o0 || o3 <= o1) return true;   // no pixel's centre inside
    // The ring as up to four bands (top, bottom, and the sides between).
    QRect bands[4];
    int n = 0;
    auto band = [&](int x0, int y0, int x1, int y1) {
        if (x1 > x0 && y1 > y0) bands[n++] = QRect(x0, y0, x1 - x0, y1 - y0);
    };
    if (i0 == i2) {
        band(o0, o1, o2, o3);
    } else {
        band(o0, o1, o2, i1);
        band(o0, i3, o2, o3);
        band(o0, i1, i0, i3);
        band(i2, i1, o2, i3);
    }
    const QTransform back = rows.inverted();
    QRect whole[4];
    for (int k = 0; k < n; ++k) {
        const QRectF b = back.mapRect(QRectF(bands[k]));
        whole[k] = QRect(int(std::lround(b.left())), int(std::lround(b.top())), int(std::lround(b.width())),
                         int(std::lround(b.height())));
    }
    if (n == 0 || fill_pixels(r, whole, n)) return true;
    Painting p(r);
    if (!p) return true;
    for (int k = 0; k < n; ++k) p->fillRect(QRectF(whole[k]), g.color);
    return true;
}

// Stroke a device-space path with the state's line, in user space.
// The outline of a rectangle on the device's axes by a pen of one device
// pixel (a line thinner than a pixel, or one pixel wide), solid, with the
// copy function: the host's pen sets the pixels of the columns and rows
// the rectangle's edges fall in (the whole-pixel floor of each edge in the
// target's rows, whatever the caps and joins), so they are filled as the
// four bands of that ring.  Only for a closed rectangle at least three
// pixels wide and high, inside the target and inside the clip (none, or
// whole-pixel rectangles).  False, with nothing drawn, otherwise.
bool fill_thin_frame(Raster* r, const QPainterPath& dpath, const QTransform& ctm, double dev_width) {
    const GState& g = r->gs;
    if (g_lines_as_paths || g_stroke_by_outline || g.function != GLX_FN_COPY || !g.dash.empty() ||
        g.color.alpha() != 255 || dpath.elementCount() != 5)
        return false;
    if (!(dev_width < 1.0)) {
        double keep = 0;
        if (!keeps_shapes(ctm, &keep) || g.line_width * keep != 1.0) return false;
    }
    QRectF box;
    if (!path_box(dpath, &box)) return false;
    const QTransform rows = dev_to_img(r);
    if (rows.type() > QTransform::TxScale || std::fabs(rows.m11()) != 1.0 || std::fabs(rows.m22()) != 1.0)
        return false;
    const QRectF q = rows.mapRect(box);
    if (!(q.width() >= 3 && q.height() >= 3 && q.left() >= 1 && q.top() >= 1 && q.right() + 2 < r->port.width &&
          q.bottom() + 2 < r->port.height))
        return false;
    const int cl = int(std::floor(q.left())), cr = int(std::floor(q.right()));
    const int rt = int(std::floor(q.top())), rb = int(std::floor(q.bottom()));
    const QRect ring(cl, rt, cr - cl + 1, rb - rt + 1);
    if (g.clipped) {
        if (!g.clip_is_rects || !g.clip_exact) return false;
        bool inside = false;
        for (const GlxRect& k : g.clip_rects) {
            const QRectF m = rows.mapRect(QRectF(k.x, k.y, k.w, k.h));
            if (QRect(qRound(m.left()), qRound(m.top()), qRound(m.width()), qRound(m.height())).contains(ring)) {
                inside = true;
                break;
            }
        }
        if (!inside) return false;
    }
    const QRect bands[4] = {QRect(cl, rt, cr - cl + 1, 1), QRect(cl, rb, cr - cl + 1, 1),
                            QRect(cl, rt + 1, 1, rb - rt - 1), QRect(cr, rt + 1, 1, rb - rt - 1)};
    // Back to the device's whole pixels, which the port's fills take.
    const QTransform back = rows.inverted();
    QRect whole[4];
    for (int i = 0; i < 4; ++i) {
        const QRectF d = back.mapRect(QRectF(bands[i]));
        whole[i] = QRect(int(std::lround(d.left())), int(std::lround(d.top())), int(std::lround(d.width())),
                         int(std::lround(d.height())));
    }
    return fill_pixels(r, whole, 4);
}

// A one-pixel line in exclusive-or on an image of 32-bit words.  The
// host's pen hands an exclusive-or line to the general blend, a span a
// pixel, and every shape of more than about a hundred pixels on to its
// thread pool, waking and waiting on its threads for each outline (the
// editor's drag draws each selected object's outline twice a step).  With
// the copy function the same pen writes its pixels straight, and it picks
// the same pixels under either function; so the line is drawn in white on
// a cleared scratch picture of the target's size under the same transform
// (moved by whole pixels, the transform's sums would round differently),
// and the pixels it set are exclusive-or'ed with the colour's red, green
// and blue (as the host's exclusive-or takes them) in the target.  Only
// where the pen sets no pixel twice (an exclusive-or would take a pixel
// set twice away again): one straight segment, or a rectangle's outline
// on the device's axes at least three pixels wide and high (narrower, its
// sides share pixels); and only for an opaque solid colour, with the line's
// pixels well inside the target and inside the clip (none, or whole-pixel
// rectangles: the pen cuts its lines at a clip's edge, where it may pick
// other pixels).  False, with nothing drawn, otherwise.
bool xor_thin_by_copy(Raster* r, const QPainterPath& dpath) {
    const GState& g = r->gs;
    if (g_lines_as_paths || g.function != GLX_FN_XOR || !g.dash.empty() || g.color.alpha() != 255) return false;
    QImage* img = target(r);
    if (!img || img->isNull() || img->devicePixelRatio() != 1.0) return false;
    if (img->format() != QImage::Format_RGB32 && img->format() != QImage::Format_ARGB32_Premultiplied) return false;
    const QTransform rows = dev_to_img(r);
    if (rows.type() > QTransform::TxScale) return false;
    QRectF box;
    if (path_box(dpath, &box)) {
        const QRectF d = rows.mapRect(box);
        if (!(d.width() >= 3 && d.height() >= 3)) return false;
    } else if (dpath.elementCount() != 2 || !dpath.elementAt(0).isMoveTo() || !dpath.elementAt(1).isLineTo()) {
        return false;
    }
    const QRectF b = rows.mapRect(dpath.boundingRect());
    if (!(b.width() < 65536 && b.height() < 65536 && std::fabs(b.left()) < 65536 && std::fabs(b.top()) < 65536))
        return false;
    const int x0 = int(std::floor(b.left())) - 2, y0 = int(std::floor(b.top())) - 2;
    const int x1 = int(std::ceil(b.right())) + 3, y1 = int(std::ceil(b.bottom())) + 3;
    if (x0 < 0 || y0 < 0 || x1 > img->width() || y1 > img->height()) return false;
    const QRect area(x0, y0, x1 - x0, y1 - y0);
    if (g.clipped) {
        if (!g.clip_is_rects || !g.clip_exact) return false;
        bool inside = false;
        for (const GlxRect& k : g.clip_rects) {
            const QRectF m = rows.mapRect(QRectF(k.x, k.y, k.w, k.h));
            if (QRect(qRound(m.left()), qRound(m.top()), qRound(m.width()), qRound(m.height())).contains(area)) {
                inside = true;
                break;
            }
        }
        if (!inside) return false;
    }
    const quint32 word = g.color.rgb() & 0x00ffffffu;
    uchar* const bits = img->bits();
    const qsizetype stride = img->bytesPerLine();
    // A closed rectangle at the target's scale: the pen sets the pixels of
    // the columns and rows its edges fall in (see fill_thin_frame), so the
    // four bands of that ring are exclusive-or'ed in place, a cost that
    // follows the outline, not the area it encloses (the editor's margin
    // frame goes round the whole page).
    if (dpath.elementCount() == 5 && path_box(dpath, &box) && std::fabs(rows.m11()) == 1.0 &&
        std::fabs(rows.m22()) == 1.0) {
        const QRectF q = rows.mapRect(box);
        const int cl = int(std::floor(q.left())), cr = int(std::floor(q.right()));
        const int rt = int(std::floor(q.top())), rb = int(std::floor(q.bottom()));
        const QRect bands[4] = {QRect(cl, rt, cr - cl + 1, 1), QRect(cl, rb, cr - cl + 1, 1),
                                QRect(cl, rt + 1, 1, rb - rt - 1), QRect(cr, rt + 1, 1, rb - rt - 1)};
        for (const QRect& band : bands)
            for (int y = band.top(); y <= band.bottom(); ++y) {
                quint32* to = reinterpret_cast<quint32*>(bits + qsizetype(y) * stride);
                for (int x = band.left(); x <= band.right(); ++x) to[x] ^= word;
            }
        return true;
    }
    QImage& s = r->xor_scratch;
    QPainter& sp = r->xor_painter;
    if (s.size() != img->size()) {
        if (sp.isActive()) sp.end();
        s = QImage(img->size(), QImage::Format_ARGB32_Premultiplied);
        if (s.isNull()) return false;
    }
    uchar* const sbits = s.bits();
    const qsizetype sstride = s.bytesPerLine();
    for (int y = y0; y < y1; ++y) std::memset(sbits + y * sstride + qsizetype(x0) * 4, 0, size_t(area.width()) * 4);
    if (!sp.isActive()) {
        if (!sp.begin(&s)) return false;
        sp.setRenderHint(QPainter::Antialiasing, false);
        sp.setBrush(Qt::NoBrush);
        QPen white(Qt::white, 0);
        white.setCosmetic(true);
        sp.setPen(white);
    }
    if (sp.worldTransform() != rows) sp.setTransform(rows);
    sp.drawPath(dpath);
    for (int y = y0; y < y1; ++y) {
        const quint32* from = reinterpret_cast<const quint32*>(sbits + y * sstride);
        quint32* to = reinterpret_cast<quint32*>(bits + qsizetype(y) * stride);
        for (int x = x0; x < x1; ++x)
            if (from[x]) to[x] ^= word;
    }
    return true;
}

void stroke_device_path(Raster* r, const QPainterPath& dpath, const QTransform& ctm) {
    const GState& g = r->gs;
    if (changes_nothing(g)) return;
    double scale = std::sqrt(std::fabs(ctm.determinant()));
    double dev_width = g.line_width * scale;
    if (fill_axis_segment(r, dpath, ctm, dev_width)) return;
    if (fill_thin_frame(r, dpath, ctm, dev_width)) return;
    // A closed rectangle on the device's axes by a wider pen (the frames of
    // a drawing's objects in a view that enlarges the page): the ring of
    // its outline as bands, the pen's pixels (as a rectangle's outline).
    if (dev_width > 1.0 && dpath.elementCount() == 5 && ctm.type() <= QTransform::TxScale) {
        QRectF box;
        if (path_box(dpath, &box) && fill_axis_frame(r, box, ctm)) return;
    }
    if (dev_width < 1.0) {
        // Thin lines: one-pixel cosmetic lines in device space.
        if (xor_thin_by_copy(r, dpath)) return;
        Painting p(r);
        if (!p) return;
        p->setPen(line_pen(r->pen, g, true, 0, scale));
        p->setBrush(Qt::NoBrush);
        p->drawPath(dpath);
        return;
    }
    if (g_stroke_by_outline || g.function != GLX_FN_COPY) return stroke_by_outline(r, dpath, ctm);
    double keep = 0;
    if (keeps_shapes(ctm, &keep)) {
        // The device path stroked as it is, with the pen widened to the
        // device (dashes, joins and the miter limit are in line widths).
        const double width = g.line_width * keep;
        if (!pen_dashes_hold(g, dpath, width)) return stroke_by_outline(r, dpath, ctm);
        if (width <= 1.0 && !g.dash.empty()) {
            if (!stroke_pixel_dashes(r, dpath, width)) stroke_by_outline(r, dpath, ctm);
            return;
        }
        Painting p(r);
        if (!p) return;
        p->strokePath(dpath, line_pen(r->pen, g, false, width, 0));
        return;
    }
    // Under a shear or an uneven scale the path is stroked in user space
    // and the painter maps the outline.
    bool inv_ok = false;
    QTransform inv = ctm.inverted(&inv_ok);
    if (!inv_ok) return;
    QPainterPath upath = inv.map(dpath);
    if (!pen_dashes_hold(g, upath, g.line_width)) return stroke_by_outline(r, dpath, ctm);
    Painting p(r);
    if (!p) return;
    p->setTransform(ctm * dev_to_img(r));
    p->strokePath(upath, line_pen(r->pen, g, false, g.line_width, 0));
}


}  // namespace glx_raster
