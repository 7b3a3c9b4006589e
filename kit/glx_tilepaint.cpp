// glx_tilepaint.cpp - long controls painted in tiles.
//
// Qt's raster engine hands every fill of 96 spans or more to its global
// thread pool, split into segments of 64 spans, and waits for them.  A
// gradient or pixmap fill has one span a row, a one-pixel line one span a
// pixel, a rectangle's frame up to its perimeter.  For a control 16 pixels
// thick, such as a scroll bar along a window's side, handing the spans out
// costs far more than filling them (a 561-pixel bar repaints in about
// 0.4 ms in tiles, 2 ms through the pool), and at start-up the pool first
// creates its threads for it (about a fifth of the processor time of a
// start).  So the kit's scroll bars paint in tiles whose width and height
// add up to less than half the threshold: the control paints itself once
// per tile, with the paint engine's system clip narrowed to the tile, so
// that none of its fills reaches the pool.
//
// Invariants: every pixel of the region being painted is painted exactly
// once, at the same device coordinates, by the same drawing calls of the
// same widget state, so the picture is the one a single pass makes
// (tests/kit/test_ui_tilepaint.cpp compares them); the engine's system
// clip is the region being painted again when the paint event ends.
// Outside the host's own paint pass (no redirected device, an engine that
// is already painting, no system clip) and on a scaled (high-density)
// device the control paints in one pass.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>

#include <algorithm>

#include "kit/glx_ui_internal.h"

namespace {

constexpr int kParallelSpans = 96;  // the engine splits fills of this many spans

bool s_tiled = true;
long s_tiled_paints = 0;

// The engine's system clip is put back however the paint ends.
struct ClipRestore {
    QPaintEngine* engine;
    QRegion whole;
    ~ClipRestore() { engine->setSystemClip(whole); }
};

// Paints through paint() once per tile of the region being painted on
// device; false (nothing painted) when the region needs no tiles or the
// paint is not the host's own pass over a device.
template <class Paint>
bool paint_in_tiles(QPaintDevice* device, Paint&& paint) {
    // The host keeps the clip it is given and the one it paints through
    // apart only on a scaled device; there the control paints in one pass.
    QPaintEngine* engine = device && device->devicePixelRatio() == 1.0 ? device->paintEngine() : nullptr;
    if (!s_tiled || !engine || engine->isActive()) return false;
    const QRegion whole = engine->systemClip();
    // Tiles whose perimeter stays under the threshold: a fill inside one
    // has a span a row, a line a span a pixel, a rectangle's frame at most
    // the perimeter.  A thin control takes its whole thickness at once.
    const int limit = kParallelSpans / 2 - 1;   // width + height of a tile
    const QRect box = whole.boundingRect();
    if (box.width() + box.height() <= limit) return false;
    ClipRestore restore{engine, whole};
    int tw, th;
    if (box.width() <= box.height()) {
        tw = std::min(box.width(), limit / 2);
        th = limit - tw;
    } else {
        th = std::min(box.height(), limit / 2);
        tw = limit - th;
    }
    for (int y = box.top(); y <= box.bottom(); y += th)
        for (int x = box.left(); x <= box.right(); x += tw) {
            QRegion tile = whole & QRect(x, y, tw, th);
            if (tile.isEmpty()) continue;
            engine->setSystemClip(tile);
            paint();
        }
    s_tiled_paints++;
    return true;
}

class TiledScrollBar : public QScrollBar {
public:
    explicit TiledScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) {}

protected:
    void paintEvent(QPaintEvent* ev) override {
        QPoint offset;
        if (!paint_in_tiles(redirected(&offset), [&] { QScrollBar::paintEvent(ev); })) QScrollBar::paintEvent(ev);
    }
};

}  // namespace

void* glx__NewScrollBarWidget() { return new TiledScrollBar(Qt::Horizontal); }

bool glx__TiledPaint(bool on) {
    bool was = s_tiled;
    s_tiled = on;
    return was;
}

long glx__TiledPaintCount() { return s_tiled_paints; }
