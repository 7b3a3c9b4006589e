// Pictures drawn under a clip path on a raster port (a shape filled with
// a picture, as the device draws a gradient or picture fill: clip to the
// shape, draw the picture) give the same pixels as QPainter drawing the
// picture through the same clip.  Differential, on a fixed-seed table of
// shapes (rounded rectangles, ellipses, stars under either fill rule,
// rectangles off whole pixels, shapes reaching past the port) and
// pictures placed on whole pixels or not, covering the shape or not.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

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

}  // namespace
