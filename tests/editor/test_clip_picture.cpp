// test_clip_picture.cpp - the picture a copy puts on the clipboard for
// other programs, compared with Qt's painter drawing the same objects.
#include "editor_fixture.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

#include "editor/ve_clipboard.h"
#include "editor/wclip.h"
#include "kit/glx_clipboard.h"
#include "raster/pmap.h"

using namespace edtest;

namespace {

class ClipPicture : public EditorTest {};

struct Box {
    float x0, y0, x1, y1;
    QColor fill;
};

TEST_F(ClipPicture, ACopyPutsAPictureOfTheSelectionLikeQtsPainter) {
    const Box boxes[] = {{50, 40, 150, 100, QColor(200, 40, 40)},
                         {120, 80, 210, 170, QColor(30, 60, 220)},
                         {300, 300, 340, 330, QColor(20, 160, 60)}};   // not selected
    std::vector<DrawObject*> objects;
    for (const Box& b : boxes) {
        DrawObject* o = Rect(b.x0, b.y0, b.x1, b.y1);
        ColorValue c{};
        clr_SetRGB(&c, uint8_t(b.fill.red()), uint8_t(b.fill.green()), uint8_t(b.fill.blue()));
        ColorValue black{};
        clr_SetRGB(&black, 0, 0, 0);
        ob_SetAttrs(o, int(AT_FILL_COLOR), &c, int(AT_LINE_COLOR), &black, int(AT_LINE_WIDTH), 2.0, 0);
        objects.push_back(o);
    }
    // Shown, as the user sees them: the visible bounds are what the
    // display paints.
    for (DrawObject* o : objects) ASSERT_EQ(ob_UpdateDisplay(o), 0);
    ve_SelectObject(v, objects[0], 1, 0);
    ve_SelectObject(v, objects[1], 1, 0);
    ASSERT_EQ(ve_CopyCommand(v), 0);
    std::string bmp;
    ASSERT_TRUE(glx_ClipboardGetImageBmp(&bmp));
    pmap* got = wclip_BmpToPmap(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size());
    ASSERT_NE(got, nullptr);
    // The picture spans the selection's visible bounds at a pixel a point.
    float a[4], b[4];
    ASSERT_EQ(ob_VisibleBounds(objects[0], a), 0);
    ASSERT_EQ(ob_VisibleBounds(objects[1], b), 0);
    float x0 = std::min(a[0], b[0]), y0 = std::min(a[1], b[1]);
    float x1 = std::max(a[2], b[2]), y1 = std::max(a[3], b[3]);
    EXPECT_NEAR(got->width, x1 - x0, 1.01);
    EXPECT_NEAR(got->height, y1 - y0, 1.01);
    // Qt draws the same two rectangles, back to front.
    QImage ref(got->width, got->height, QImage::Format_RGB32);
    ref.fill(Qt::white);
    {
        QPainter p(&ref);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(-x0, -y0);
        for (int i = 0; i < 2; i++) {
            p.setPen(QPen(Qt::black, 2));
            p.setBrush(boxes[i].fill);
            p.drawRect(QRectF(boxes[i].x0, boxes[i].y0, boxes[i].x1 - boxes[i].x0, boxes[i].y1 - boxes[i].y0));
        }
    }
    int differ = 0;
    for (int y = 0; y < got->height; y++) {
        const uint8_t* row = got->pixels + int64_t(y + got->yoff) * got->stride + int64_t(got->xoff) * 3;
        for (int x = 0; x < got->width; x++) {
            QRgb q = ref.pixel(x, y);
            int d = std::max({std::abs(row[3 * x] - qRed(q)), std::abs(row[3 * x + 1] - qGreen(q)),
                              std::abs(row[3 * x + 2] - qBlue(q))});
            if (d > 60) differ++;
        }
    }
    // Edges may fall a pixel apart; the areas agree.
    EXPECT_LT(differ, got->width * got->height / 50) << differ << " of " << got->width * got->height;
    // The third object, not selected, is not in the picture: nothing green.
    int green = 0;
    for (int y = 0; y < got->height; y++)
        for (int x = 0; x < got->width; x++) {
            const uint8_t* px = got->pixels + int64_t(y + got->yoff) * got->stride + int64_t(x + got->xoff) * 3;
            if (px[1] > 120 && px[0] < 60 && px[2] < 100) green++;
        }
    EXPECT_EQ(green, 0);
    pmap_Free(got);
    // The private format went with the picture: a paste in this process
    // reads the objects back.
    int before = v->objects->count;
    ASSERT_EQ(ve_PasteCommand(v), 0);
    EXPECT_EQ(v->objects->count, before + 2);
}

}  // namespace

