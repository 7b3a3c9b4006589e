// Pictures drawn under a clip path on a raster port (a shape filled with
// a picture, as the device draws a gradient or picture fill: clip to the
// shape, draw the picture) give the same pixels as QPainter drawing the
// picture through the same clip.  Differential, on a fixed-seed table of
// shapes (rounded rectangles, ellipses, stars under either fill rule,
// rectangles off whole pixels, shapes reaching past the port) and
// pictures placed on whole pixels or not, covering the shape or not.
// Pictures, fills and shapes under clips of many whole-pixel rectangles
// (a slide show's cells a step) likewise, against QPainter through the
// region of those rectangles.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kit/glx.h"
#include "kit/glx_ui.h"

namespace {

constexpr int W = 120, H = 90;

// A path given to the port and kept as a QPainterPath (device space).
struct Shape {
    QPainterPath q;
    void move(double x, double y) {
        glx_DrawMoveTo(x, y);
        q.moveTo(x, y);
    }
    void line(double x, double y) {
        glx_DrawLineTo(x, y);
        q.lineTo(x, y);
    }
    void curve(double a, double b, double c, double d, double e, double f) {
        glx_DrawCurveTo(a, b, c, d, e, f);
        q.cubicTo(a, b, c, d, e, f);
    }
    void close() {
        glx_DrawClosePath();
        q.closeSubpath();
    }
};

// Builds one of the shapes in the port's current path; true for a plain
// rectangle (which the port keeps as a rectangle).
bool make_shape(std::mt19937& rng, Shape& s) {
    std::uniform_real_distribution<double> X(-15, W - 10), Y(-15, H - 10), S(8, 70);
    const double x = X(rng), y = Y(rng), w = S(rng), h = S(rng) * 0.8;
    glx_DrawNewPath();
    switch (rng() % 4) {
    case 0: {   // a rounded rectangle
        const double k = std::min(w, h) / 4, c = k * 0.45;
        s.move(x + k, y);
        s.line(x + w - k, y);
        s.curve(x + w - c, y, x + w, y + c, x + w, y + k);
        s.line(x + w, y + h - k);
        s.curve(x + w, y + h - c, x + w - c, y + h, x + w - k, y + h);
        s.line(x + k, y + h);
        s.curve(x + c, y + h, x, y + h - c, x, y + h - k);
        s.line(x, y + k);
        s.curve(x, y + c, x + c, y, x + k, y);
        s.close();
        return false;
    }
    case 1: {   // an ellipse of four curves
        const double cx = x + w / 2, cy = y + h / 2, rx = w / 2, ry = h / 2, k = 0.5523;
        s.move(cx + rx, cy);
        s.curve(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
        s.curve(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
        s.curve(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
        s.curve(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
        s.close();
        return false;
    }
    case 2: {   // a five-pointed star drawn in one stroke (a hole under even-odd)
        for (int i = 0; i < 5; ++i) {
            const double a = 2 * M_PI * (i * 2 % 5) / 5;
            const double px = x + w / 2 + w / 2 * std::sin(a), py = y + h / 2 + h / 2 * std::cos(a);
            if (i == 0) s.move(px, py);
            else s.line(px, py);
        }
        s.close();
        return false;
    }
    default: {   // a rectangle off whole pixels
        s.move(x + 0.3, y + 0.6);
        s.line(x + w + 0.3, y + 0.6);
        s.line(x + w + 0.3, y + h + 0.6);
        s.line(x + 0.3, y + h + 0.6);
        s.close();
        return true;
    }
    }
}

TEST(RasterClipImage, PictureUnderAClipPathIsThePictureDrawnThroughTheClip) {
    glx_UiStart();
    std::mt19937 rng(20261216);
    GlxImage* im = glx_ImageCreate(W, H, 24);
    GlxPort* port = glx_PortOnImage(im);
    QImage ref(W, H, QImage::Format_RGB32);
    const QTransform rows(1, 0, 0, -1, 0, H);
    long covered_rounds = 0, painted = 0;
    for (int round = 0; round < 160; ++round) {
        glx_ImageFill(im, 0xffffff);
        ref.fill(Qt::white);
        GlxPort* before = glx_PortSetCurrent(port);
        glx_StateSave();
        Shape s;
        const bool rect = make_shape(rng, s);
        const bool even_odd = rng() % 2;
        s.q.setFillRule(even_odd ? Qt::OddEvenFill : Qt::WindingFill);
        glx_DrawClipPath(even_odd ? GLX_FILL_EVEN_ODD : GLX_FILL_WINDING);
        // The picture: its box around the shape's (covering it or not).
        const QRectF box = s.q.controlPointRect();
        const int grow = int(rng() % 5) - 1;
        const int pw = std::max(1, int(std::ceil(box.width())) + 2 * grow);
        const int ph = std::max(1, int(std::ceil(box.height())) + 2 * grow);
        GlxImage* pic = glx_ImageCreate(pw, ph, 24);
        QImage qpic(pw, ph, QImage::Format_RGB32);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                const uint32_t v = rng() & 0xffffff;
                glx_ImageSetPixel(pic, x, y, v);
                qpic.setPixel(x, ph - 1 - y, 0xff000000u | v);   // kit rows run upwards
            }
        // Where its bottom left corner goes, in device space.
        double at_x = std::floor(box.left()) - grow, at_y = std::floor(box.top()) - grow;
        const bool whole = rng() % 3 != 0;
        if (!whole) {   // as the port's single-precision matrix holds it
            at_x = double(float(at_x + 0.37));
            at_y = double(float(at_y + 0.5));
        }
        if (rng() % 2) {
            at_x = std::floor(at_x);
            at_y = std::floor(at_y);
            glx_DrawMoveToInt(int(at_x), int(at_y));
            glx_DrawImageAt(pic);
        } else {
            GlxMatrix m{1, 0, 0, 1, float(at_x), float(at_y)};
            glx_DrawImageMatrix(pic, &m);
        }
        glx_StateRestore();
        glx_PortSetCurrent(before);
        covered_rounds += grow >= 1 && whole;

        // QPainter through the clip the port keeps: the shape within the
        // port (a rectangle as a rectangle).
        QPainterPath clip;
        if (rect) {
            clip.addRect(QRectF(0, 0, W, H).intersected(box));
        } else {
            QPainterPath port_box;
            port_box.addRect(0, 0, W, H);
            clip = port_box.intersected(s.q);
        }
        QPainter q(&ref);
        q.setRenderHint(QPainter::Antialiasing, false);
        q.setTransform(rows);
        q.setClipPath(clip);
        q.setTransform(QTransform(1, 0, 0, -1, 0, ph) * QTransform::fromTranslate(at_x, at_y) * rows);
        q.drawImage(QPointF(0, 0), qpic);
        q.end();

        long differ = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t r = ref.pixel(x, y) & 0xffffff;
                differ += glx_ImagePixelRGB(im, x, H - 1 - y) != r;
                painted += r != 0xffffff;
            }
        EXPECT_EQ(differ, 0) << "round " << round << (rect ? " rectangle" : " shape") << (even_odd ? " even-odd" : "")
                             << " grow " << grow << (whole ? " whole pixels" : " off whole pixels");
        glx_ImageDestroy(pic);
    }
    EXPECT_GT(covered_rounds, 40);          // pictures that cover their shape
    EXPECT_GT(painted, 160L * W * H / 20);  // and shapes that show
    glx_ImageDestroy(im);
}

// A round: a clip of 2-60 whole-pixel rectangles (some reaching past the
// port, within a rectangle clip set before or not), then a picture placed
// on whole pixels (at the current point or by a matrix, partly off the
// port or not), a white fill of rectangles, an ellipse filled, and the
// picture once more under one more rectangle clip; each the pixels of
// QPainter's drawing through the same region.
TEST(RasterClipImage, PictureAndFillsUnderRectangleClipsAreThoseDrawnThroughTheRegion) {
    glx_UiStart();
    std::mt19937 rng(16122026);
    GlxImage* im = glx_ImageCreate(W, H, 24);
    GlxPort* port = glx_PortOnImage(im);
    QImage ref(W, H, QImage::Format_RGB32);
    const QTransform rows(1, 0, 0, -1, 0, H);
    auto row_rect = [&](int x, int y, int w, int h) { return QRect(x, H - y - h, w, h); };
    long painted = 0;
    for (int round = 0; round < 120; ++round) {
        glx_ImageFill(im, 0x336699);
        ref.fill(QColor(0x33, 0x66, 0x99));
        const int pw = 30 + int(rng() % 100), ph = 20 + int(rng() % 80);
        GlxImage* pic = glx_ImageCreate(pw, ph, 24);
        QImage qpic(pw, ph, QImage::Format_RGB32);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                const uint32_t v = rng() & 0xffffff;
                glx_ImageSetPixel(pic, x, y, v);
                qpic.setPixel(x, ph - 1 - y, 0xff000000u | v);
            }
        QRegion region(0, 0, W, H);
        GlxPort* before = glx_PortSetCurrent(port);
        glx_StateSave();
        if (rng() % 3 == 0) {   // a rectangle clip before
            const GlxRect outer = glx_RectMake(int(rng() % 40), int(rng() % 30), 40 + int(rng() % 80), 30 + int(rng() % 60));
            glx_DrawClipRects(&outer, 1);
            region &= row_rect(outer.x, outer.y, outer.w, outer.h);
        }
        std::vector<GlxRect> cells;
        QRegion cell_region;
        const int n = 2 + int(rng() % 59);
        for (int i = 0; i < n; ++i) {
            const GlxRect c = glx_RectMake(int(rng() % (W + 20)) - 10, int(rng() % (H + 20)) - 10, 1 + int(rng() % 25),
                                           1 + int(rng() % 20));
            cells.push_back(c);
            cell_region += row_rect(c.x, c.y, c.w, c.h);
        }
        glx_DrawClipRects(cells.data(), int(cells.size()));
        region &= cell_region;
        const int at_x = int(rng() % (W + 40)) - pw / 2, at_y = int(rng() % (H + 40)) - ph / 2;
        if (rng() % 2) {
            glx_DrawMoveToInt(at_x, at_y);
            glx_DrawImageAt(pic);
        } else {
            GlxMatrix m{1, 0, 0, 1, float(at_x), float(at_y)};
            glx_DrawImageMatrix(pic, &m);
        }
        const GlxRect fills[2] = {glx_RectMake(int(rng() % W), int(rng() % H), 20, 15),
                                  glx_RectMake(int(rng() % W), int(rng() % H), 35, 8)};
        glx_StateSetColor(glx_ColorWhite());
        glx_DrawFillRects(fills, 2);
        const double ex = double(rng() % W), ey = double(rng() % H), er = 6 + double(rng() % 20);
        glx_DrawNewPath();
        glx_DrawArc(ex, ey, er, 0, 360);
        glx_DrawClosePath();
        glx_DrawFillPath(GLX_FILL_WINDING);
        QPainterPath ellipse;
        ellipse.moveTo(ex + er, ey);
        for (int i = 1; i <= 72; ++i) {
            const double a = (360.0 * i / 72) * M_PI / 180;
            ellipse.lineTo(ex + er * std::cos(a), ey + er * std::sin(a));
        }
        ellipse.closeSubpath();
        // The picture again through one more rectangle within the cells.
        const GlxRect inner = glx_RectMake(int(rng() % W) - 10, int(rng() % H) - 10, 50, 40);
        glx_DrawClipRects(&inner, 1);
        glx_DrawMoveToInt(at_x + 3, at_y - 2);
        glx_DrawImageAt(pic);
        glx_StateRestore();
        glx_PortSetCurrent(before);

        QPainter q(&ref);
        q.setRenderHint(QPainter::Antialiasing, false);
        q.setClipRegion(region);
        const QTransform placed = QTransform(1, 0, 0, -1, 0, ph) * QTransform::fromTranslate(at_x, at_y) * rows;
        q.setTransform(placed);
        q.drawImage(QPointF(0, 0), qpic);
        q.setTransform(QTransform());
        q.fillRect(row_rect(fills[0].x, fills[0].y, fills[0].w, fills[0].h), Qt::white);
        q.fillRect(row_rect(fills[1].x, fills[1].y, fills[1].w, fills[1].h), Qt::white);
        q.setTransform(rows);
        q.fillPath(ellipse, Qt::white);
        q.setTransform(QTransform());
        q.setClipRegion(region & row_rect(inner.x, inner.y, inner.w, inner.h));
        q.setTransform(QTransform(1, 0, 0, -1, 0, ph) * QTransform::fromTranslate(at_x + 3, at_y - 2) * rows);
        q.drawImage(QPointF(0, 0), qpic);
        q.end();
        long differ = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t r = ref.pixel(x, y) & 0xffffff;
                painted += r != 0x336699;
                differ += glx_ImagePixelRGB(im, x, H - 1 - y) != r;
            }
        EXPECT_EQ(differ, 0) << "round " << round << ": " << n << " cells";
        glx_ImageDestroy(pic);
    }
    EXPECT_GT(painted, 120L * W * H / 40);   // rounds that paint
    glx_ImageDestroy(im);
}

}  // namespace
