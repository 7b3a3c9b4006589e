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
// same widget state (a tile leaves out only the parts of the control that
// draw nothing in it; see TileStyle), so the picture is the one a single
// pass makes
// (tests/kit/test_ui_tilepaint.cpp compares them); the engine's system
// clip is the region being painted again when the paint event ends.
// Outside the host's own paint pass (no redirected device, an engine that
// is already painting, no system clip) and on a scaled (high-density)
// device the control paints in one pass.
#include <QApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QRegion>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

#include "kit/glx_ui_internal.h"

namespace {

constexpr int kParallelSpans = 96;  // the engine splits fills of this many spans

bool s_tiled = true;
long s_tiled_paints = 0;
QRect s_tile;   // the tile being painted, in the control's coordinates; empty between tiles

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
bool paint_in_tiles(QPaintDevice* device, QPoint offset, Paint&& paint) {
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
            s_tile = tile.boundingRect().translated(offset);
            paint();
        }
    s_tile = QRect();
    s_tiled_paints++;
    return true;
}

// The style of the kit's scroll bars: the application's style, through a
// proxy that, while a tile is painted, leaves out of the control's options
// the arrow buttons and the handle when they are more than two pixels away
// from the tile.  The fusion style (the host's own on every platform without
// a desktop theme) paints each of them inside its own rectangle (the handle's
// outline one pixel beyond it), and the groove under them all; so a tile
// away from them gets the same pixels without setting up their gradients,
// outlines and arrow pictures (about a quarter of a tile's work).  Under any
// other style every tile paints every part.
class TileStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (cc != CC_ScrollBar || !bar || s_tile.isEmpty() || !fusion_) {
            QProxyStyle::drawComplexControl(cc, opt, p, w);
            return;
        }
        QStyleOptionSlider o = *bar;
        for (SubControl part : {SC_ScrollBarSubLine, SC_ScrollBarAddLine, SC_ScrollBarSlider})
            if ((o.subControls & part) && !subControlRect(cc, &o, part, w).adjusted(-2, -2, 2, 2).intersects(s_tile))
                o.subControls &= ~part;
        QProxyStyle::drawComplexControl(cc, &o, p, w);
    }
    bool fusion_ = false;
};

// One proxy for every kit scroll bar, over a style of the application
// style's kind (a proxy takes its base style over), freed with the
// application.
QStyle* tile_style() {
    static QPointer<TileStyle> style;
    if (!style) {
        const QString name = QApplication::style()->name();
        style = new TileStyle(QStyleFactory::create(name));
        style->fusion_ = name.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
        style->setParent(qApp);
    }
    return style;
}

class TiledScrollBar : public QScrollBar {
public:
    explicit TiledScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) { setStyle(tile_style()); }

protected:
    void paintEvent(QPaintEvent* ev) override {
        QPoint offset;
        QPaintDevice* device = redirected(&offset);
        if (!paint_in_tiles(device, offset, [&] { QScrollBar::paintEvent(ev); })) QScrollBar::paintEvent(ev);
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
