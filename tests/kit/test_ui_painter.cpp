// The raster port's painter, kept open between drawing calls, and its
// clips: rectangle clips (whole pixels or not, nested, saved and
// restored, from rectangle lists and from rectangular paths) cover the
// same pixels as QPainter clipped to the intersection of their paths,
// as the port clipped before it intersected rectangles itself; and an
// image's storage may go or be copied while its port's painter is open.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kit/glx.h"
#include "kit/glx_ui.h"

namespace {

constexpr int W = 97, H = 61;

TEST(RasterPainter, RectangleClipsCoverWhatTheirPathsCover) {
    glx_UiStart();
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> X(-20, W + 20), Y(-20, H + 20), S(0, 70);
    GlxImage* im = glx_ImageCreate(W, H, 24);
    GlxPort* port = glx_PortOnImage(im);
    QImage ref(W, H, QImage::Format_RGB32);
    long painted = 0;
    for (int round = 0; round < 60; ++round) {
        glx_ImageFill(im, 0xffffff);
        ref.fill(Qt::white);
        GlxPort* before = glx_PortSetCurrent(port);
        QPainter q(&ref);
        q.setRenderHint(QPainter::Antialiasing, false);
        const QTransform to_rows(1, 0, 0, -1, 0, H);
        // A few shapes, each under its own stack of clips; the matrix is a
        // whole translation, a scale by 1.5 or a fractional translation.
        for (int shape = 0; shape < 4; ++shape) {
            QTransform ctm;
            switch (rng() % 3) {
            case 0: ctm = QTransform::fromTranslate(double(rng() % 7), double(rng() % 5)); break;
            case 1: ctm = QTransform::fromScale(1.5, 1.5); break;
            default: ctm = QTransform::fromTranslate(0.25, 0.5); break;
            }
            glx_StateSave();
            GlxMatrix m{float(ctm.m11()), 0, 0, float(ctm.m22()), float(ctm.dx()), float(ctm.dy())};
            glx_StateSetMatrix(&m);
            QPainterPath clip;
            clip.addRect(0, 0, W, H);
            int clips = 1 + int(rng() % 3);
            for (int k = 0; k < clips; ++k) {
                bool whole = rng() % 2;
                QRectF r(X(rng), Y(rng), S(rng), S(rng));
                if (whole) r = QRectF(std::floor(r.x()), std::floor(r.y()), std::floor(r.width()), std::floor(r.height()));
                r = QRectF(float(r.x()), float(r.y()), float(r.width()), float(r.height()));
                // Set as a rectangle list or as a closed rectangular path.
                if (rng() % 3 == 0) {
                    glx_DrawNewPath();
                    glx_DrawRectPath(r.x(), r.y(), r.width(), r.height());
                    glx_DrawClipPath(GLX_FILL_WINDING);
                } else {
                    GlxRectF f{float(r.x()), float(r.y()), float(r.width()), float(r.height())};
                    glx_DrawClipRectsF(&f, 1);
                }
                QPainterPath p;
                p.addPolygon(ctm.map(QPolygonF(r)));
                p.closeSubpath();
                clip = clip.intersected(p);
                if (rng() % 4 == 0) {   // a saved state with a further clip, dropped again
                    glx_StateSave();
                    GlxRectF f{5, 5, 10, 10};
                    glx_DrawClipRectsF(&f, 1);
                    glx_StateRestore();
                }
            }
            QColor color(int(rng() & 255), int(rng() & 255), int(rng() & 255));
            GlxColor* k = glx_ColorCreate();
            glx_ColorSetRGB(k, unsigned(color.red()) * 257, unsigned(color.green()) * 257, unsigned(color.blue()) * 257);
            glx_StateSetColor(glx_ColorShared(k));
            glx_ColorFree(k);
            // A triangle over most of the picture.
            QPolygonF tri({QPointF(-5, -3), QPointF(W + 9, 7), QPointF(W / 3.0, H + 11)});
            glx_DrawNewPath();
            glx_DrawMoveTo(tri[0].x(), tri[0].y());
            glx_DrawLineTo(tri[1].x(), tri[1].y());
            glx_DrawLineTo(tri[2].x(), tri[2].y());
            glx_DrawClosePath();
            glx_DrawFillPath(GLX_FILL_WINDING);
            glx_StateRestore();

            q.setTransform(to_rows);
            q.setClipPath(clip);
            QPainterPath t;
            t.addPolygon(ctm.map(tri));
            t.closeSubpath();
            q.fillPath(t, color);
            q.setClipping(false);
        }
        q.end();
        glx_PortSetCurrent(before);
        long differ = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                differ += glx_ImagePixelRGB(im, x, H - 1 - y) != (ref.pixel(x, y) & 0xffffff);
                painted += (ref.pixel(x, y) & 0xffffff) != 0xffffff;
            }
        ASSERT_EQ(differ, 0) << "round " << round;
    }
    EXPECT_GT(painted, 60L * W * H / 40);   // the clips leave something to paint
    glx_ImageDestroy(im);
}

void fill(int x, int y, int w, int h, unsigned rgb) {
    GlxColor* k = glx_ColorCreate();
    glx_ColorSetRGB(k, (rgb >> 16 & 255) * 257, (rgb >> 8 & 255) * 257, (rgb & 255) * 257);
    glx_StateSetColor(glx_ColorShared(k));
    glx_ColorFree(k);
    glx_DrawNewPath();
    glx_DrawMoveTo(x + 0.25, y);   // a path, not a whole-pixel rectangle: the painter paints it
    glx_DrawLineTo(x + w + 0.25, y);
    glx_DrawLineTo(x + w + 0.25, y + h);
    glx_DrawLineTo(x + 0.25, y + h);
    glx_DrawClosePath();
    glx_DrawFillPath(GLX_FILL_WINDING);
}

TEST(RasterPainter, ImagesMayGoOrBeCopiedWhileTheirPainterIsOpen) {
    glx_UiStart();
    GlxImage* a = glx_ImageCreate(40, 30, 24);
    GlxImage* b = glx_ImageCreate(40, 30, 24);
    GlxPort* before = glx_PortSetCurrent(glx_PortOnImage(a));
    fill(0, 0, 20, 30, 0xff0000);
    // Read and copied in the middle of drawing: what is drawn so far.
    EXPECT_EQ(glx_ImagePixelRGB(a, 5, 5), 0xff0000u);
    GlxImage* copy = glx_ImageCopy(a);
    fill(20, 0, 20, 30, 0x0000ff);
    EXPECT_EQ(glx_ImagePixelRGB(copy, 30, 5), 0xffffffu);
    EXPECT_EQ(glx_ImagePixelRGB(a, 30, 5), 0x0000ffu);
    // Another image's port without a flush between, then back.
    glx_PortSetCurrent(glx_PortOnImage(b));
    fill(0, 0, 40, 30, 0x00ff00);
    glx_PortSetCurrent(glx_PortOnImage(a));
    fill(10, 10, 5, 5, 0x00ff00);
    EXPECT_EQ(glx_ImagePixelRGB(a, 12, 12), 0x00ff00u);
    EXPECT_EQ(glx_ImagePixelRGB(b, 30, 5), 0x00ff00u);
    // The current port's image destroyed with its painter open; drawing
    // goes on elsewhere.
    glx_ImageDestroy(a);
    EXPECT_EQ(glx_PortCurrent(), nullptr);
    glx_PortSetCurrent(glx_PortOnImage(copy));
    fill(0, 0, 10, 10, 0x000000);
    EXPECT_EQ(glx_ImagePixelRGB(copy, 5, 5), 0x000000u);
    // An image drawn on and destroyed while another port is current.
    glx_PortSetCurrent(glx_PortOnImage(b));
    fill(0, 0, 10, 10, 0xff00ff);
    glx_PortSetCurrent(glx_PortOnImage(copy));
    glx_ImageDestroy(b);
    fill(30, 20, 10, 10, 0xff00ff);
    EXPECT_EQ(glx_ImagePixelRGB(copy, 35, 25), 0xff00ffu);
    glx_PortSetCurrent(before);
    glx_ImageDestroy(copy);
}

}  // namespace
