// glx_draw_raster_text.cpp - the raster driver's text: characters at
// given advances and the pieces of a line, as glyph runs where the host
// draws them alike.
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRawFont>
#include <QTransform>

#include "kit/glx_draw_raster_internal.h"

namespace glx_raster {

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
// A glyph that the painter's transform makes huge (text sheared or
// stretched far out of shape, which keeps its area, so the test above
// lets it through) is more than the host's glyph rasteriser takes: it
// fails on it and then copies from the bitmap it did not make.  Such text
// is filled from the glyphs' outlines instead.
bool glyphs_as_outlines(const GlxFont* f, const QTransform& t) {
    const double stretch = std::sqrt(t.m11() * t.m11() + t.m12() * t.m12() + t.m21() * t.m21() + t.m22() * t.m22());
    return glx_FontPixelSize(f) * stretch > 2048.0;
}
// Text drawn at `at` as the filled outlines of its glyphs.
void fill_text_outline(QPainter& p, const QFont& font, const QPointF& at, const QString& s) {
    QPainterPath path;
    path.addText(at, font, s);
    p.fillPath(path, p.pen().color());
}
QPointF spaced_at(double pos, int mode) {
    return mode == 2 ? QPointF(0, -pos) : QPointF(std::trunc(pos * 64.0) / 64.0, 0);
}
QTransform glyph_transform(Raster* r, const QTransform& lin, const QPointF& at);
// The pieces of one call as one glyph run where the font allows, the
// painter's transform set for the first piece's origin.  A character that
// takes the full text path is drawn from its own piece's origin, as a
// piece drawn alone would draw it.  The painter's font is set only then:
// glyph runs carry their own face, and setting a font costs a host lookup.
// The glyph buffers are the raster's own, reused from call to call; the
// run is set over them (it holds a host font, so it lives for the call).
void draw_spaced(Raster* r, QPainter& p, const GlxFont* f, const QFont& font, const QTransform& lin,
                 const Piece* pieces, size_t n, int mode) {
    bool font_set = false;
    const QTransform run_transform = p.transform();
    const Piece* placed = n ? &pieces[0] : nullptr;   // the piece the transform is set for
    const bool outlines = glyphs_as_outlines(f, run_transform);
    const bool runs = !outlines && !g_text_per_character && glyphs_cached(f, lin);
    std::vector<uint32_t>& glyphs = r->text_glyphs;
    std::vector<quint32>& run_glyphs = r->run_glyphs;
    std::vector<QPointF>& run_at = r->run_at;
    run_glyphs.clear();
    run_at.clear();
    const QRawFont* raw = nullptr;
    QGlyphRun run;
    auto flush = [&] {
        if (run_glyphs.empty()) return;
        if (placed != &pieces[0]) {
            p.setTransform(run_transform);
            placed = &pieces[0];
        }
        run.setRawFont(*raw);
        run.setRawData(run_glyphs.data(), run_at.data(), int(run_glyphs.size()));
        p.drawGlyphRun(QPointF(0, 0), run);
        run_glyphs.clear();
        run_at.clear();
    };
    for (size_t k = 0; k < n; ++k) {
        const Piece& pc = pieces[k];
        glyphs.resize(pc.count);
        const QRawFont* piece_raw =
            runs ? static_cast<const QRawFont*>(glx__FontGlyphs(f, pc.chars, pc.count, glyphs.data())) : nullptr;
        if (piece_raw != raw) {
            flush();
            raw = piece_raw;
        }
        double pos = 0;
        for (size_t i = 0; i < pc.count; ++i) {
            if (raw && glyphs[i]) {
                run_glyphs.push_back(glyphs[i]);
                run_at.push_back(pc.at + spaced_at(pos, mode));
            } else {
                flush();
                if (!font_set) p.setFont(font);
                font_set = true;
                if (placed != &pc) {
                    p.setTransform(glyph_transform(r, lin, pc.origin));
                    placed = &pc;
                }
                const QPointF at = mode == 2 ? QPointF(0, -pos) : QPointF(pos, 0);
                if (outlines) fill_text_outline(p, font, at, QString(QChar(pc.chars[i])));
                else p.drawText(at, QString(QChar(pc.chars[i])));
            }
            pos += pc.advances[i];
        }
    }
    flush();
}
// The painter's pen for text in the state's colour, set only when it is
// another (a pen costs an allocation and an engine update).
void text_pen(QPainter& p, const QColor& color) {
    const QPen& pen = p.pen();
    if (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern || pen.color() != color)
        p.setPen(color);
}
// The painter's transform for glyphs placed from the device point `at`:
// the run's y grows downwards.
QTransform glyph_transform(Raster* r, const QTransform& lin, const QPointF& at) {
    return QTransform(1, 0, 0, -1, 0, 0) * lin * QTransform::fromTranslate(at.x(), at.y()) * dev_to_img(r);
}
QTransform linear_part(const QTransform& m) { return QTransform(m.m11(), m.m12(), m.m21(), m.m22(), 0, 0); }

void show_run(Raster* r, const QString& s) {
    const GlxFont* f = r->gs.font ? r->gs.font : glx_FontDefault();
    const QFont* font = static_cast<const QFont*>(glx__FontHost(f));
    QTransform lin = linear_part(r->gs.ctm);
    if (Painting p{r}) {
        text_pen(*p.p, r->gs.color);
        p->setTransform(glyph_transform(r, lin, r->cp));
        p->setFont(*font);
        if (glyphs_as_outlines(f, p->transform())) fill_text_outline(*p.p, *font, QPointF(0, 0), s);
        else p->drawText(QPointF(0, 0), s);
    }
    double adv = glx_FontStringWidth(f, reinterpret_cast<const GlxChar*>(s.utf16()), (size_t)s.size()) / 65536.0;
    r->cp += lin.map(QPointF(adv, 0));
    r->has_cp = true;
}
// Pieces placed from the current point; the point moves past the last
// piece along its direction.
void show_pieces(Raster* r, const Piece* pieces, size_t n, int mode) {
    const GlxFont* f = r->gs.font ? r->gs.font : glx_FontDefault();
    const QFont* font = static_cast<const QFont*>(glx__FontHost(f));
    QTransform lin = linear_part(r->gs.ctm);
    // The painter's transform is the glyphs' own, set here.
    if (Painting p{r, false, true}) {
        text_pen(*p.p, r->gs.color);
        p->setTransform(glyph_transform(r, lin, r->cp));
        draw_spaced(r, *p.p, f, *font, lin, pieces, n, mode);
    }
    if (n == 0) return;
    const Piece& last = pieces[n - 1];
    double adv = 0;
    for (size_t i = 0; i < last.count; ++i) adv += last.advances[i];
    // The last piece's origin in device space, then its advance.
    r->cp = last.origin;
    r->cp += mode == 2 ? lin.map(QPointF(0, adv)) : lin.map(QPointF(adv, 0));
    r->has_cp = true;
}
void r_show_text(GlxPort* p, const GlxChar* chars, size_t count) {
    if (!chars) return;
    if (count == 0) count = glx_StringLength(chars);
    show_run(R(p), QString::fromUtf16(chars, (qsizetype)count));
}
void r_show_text_advances(GlxPort* p, const GlxChar* chars, size_t count, const double* adv, int mode) {
    if (!chars) return;
    Piece one{chars, count, adv, QPointF(0, 0), R(p)->cp};
    show_pieces(R(p), &one, 1, mode);
}
// The pieces from the first one's origin: each piece's offset from it in
// user space is its offset in the run's space (y turned downwards).  Like
// a move to each origin, the path's current point ends at the last one.
void r_show_text_pieces(GlxPort* p, const GlxTextPiece* pieces, size_t count) {
    Raster* r = R(p);
    std::vector<Piece>& use = r->pieces;
    use.clear();
    for (size_t i = 0; pieces && i < count; ++i)
        if (pieces[i].chars && pieces[i].advances)
            use.push_back(Piece{pieces[i].chars, pieces[i].count, pieces[i].advances,
                                QPointF(pieces[i].x - pieces[0].x, -(pieces[i].y - pieces[0].y)),
                                r->gs.ctm.map(QPointF(pieces[i].x, pieces[i].y))});
    if (use.empty()) return;
    r_move_to(p, pieces[0].x, pieces[0].y);
    const GlxTextPiece& last = pieces[count - 1];
    if (count > 1) r->path.moveTo(r->gs.ctm.map(QPointF(last.x, last.y)));
    show_pieces(r, use.data(), use.size(), 0);
}


}  // namespace glx_raster
