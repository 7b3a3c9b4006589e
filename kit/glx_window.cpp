// glx_window.cpp - windows over Qt Widgets: the window and its content
// widget, drawing areas and their backing image, the multi-document
// container, the program's icon, dialogs (loading, cloning, commands) and
// the registration of the kit's user-interface classes.  Items are in
// glx_item.cpp, lists, palettes and notebooks in glx_list.cpp, input
// translation in glx_window_input.cpp; what they share is in
// glx_window_peer.h.
//
// Invariants: a window's backing image (depth 24) is made when something
// first draws into it outside a paint event or asks for it, and from then
// on is kept at the window's size; its drawing items paint into it through
// the drawing port and a drawing item's widget shows its part of that
// image.  Until it is made, drawing items paint straight into the host's
// backing store in their paint events (ItemPeer::straight); the new image
// takes their pictures from there.  A window nothing draws in outside
// paint events never allocates one.  An item's rectangle is in
// its owner's y-up coordinates; the widget's geometry is derived from it
// whenever either changes.  Kit objects own their widgets (peers) and
// delete them in their destroy method; widgets never delete kit objects.
#include "kit/glx_dialog.h"
#include "kit/glx_draw.h"
#include "kit/glx_draw_internal.h"
#include "kit/glx_image.h"
#include "kit/glx_font.h"
#include "kit/glx_ui_internal.h"
#include "kit/glx_debug.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"

#include <algorithm>
#include <utility>
#include <vector>
#include <cstring>

#include <QApplication>
#include <QBackingStore>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QKeyEvent>
#include <QKeySequence>
#include <memory>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/glx_window_owner.h"
#include "kit/glx_window_peer.h"

using namespace glx_win;

namespace glx_win {

// ---- peers -------------------------------------------------------------------------

// Window of an item, and the item's rectangle in window coordinates.
GlxWindow* window_of(const GlxDialogItem* item) {
    return item && item->dialog ? &item->dialog->window : nullptr;
}

GlxRect window_rect(const GlxDialogItem* item) {
    GlxRect r = item->rect;
    const GlxObject* o = item->owner;
    int depth = 0;
    // Items held by a container are placed in the container's own
    // coordinates: add every owning item's origin up to the window.
    while (o && o->cls->kind == GLX_KIND_ITEM && depth++ < 64) {
        const GlxDialogItem* parent = reinterpret_cast<const GlxDialogItem*>(o);
        if (IP(parent)->kind != K_PAGE) {
            r.x = (int16_t)(r.x + parent->rect.x);
            r.y = (int16_t)(r.y + parent->rect.y);
        }
        o = parent->owner;
    }
    return r;
}

int owner_height(const GlxDialogItem* item) {
    const GlxObject* o = item->owner;
    if (!o) return item->rect.h;
    if (o->cls->kind == GLX_KIND_ITEM) return reinterpret_cast<const GlxDialogItem*>(o)->rect.h;
    return reinterpret_cast<const GlxWindow*>(o)->rect.h;
}

void place(GlxDialogItem* item) {
    ItemPeer* p = IP(item);
    if (!p || !p->widget || p->kind == K_PAGE) return;
    int h = owner_height(item);
    // One class serves both scroll bars: a bar taller than it is wide runs
    // up and down, any other across.
    if (p->kind == K_SCROLL)
        static_cast<QScrollBar*>(p->widget)->setOrientation(item->rect.h > item->rect.w ? Qt::Vertical : Qt::Horizontal);
    p->widget->setGeometry(item->rect.x, h - item->rect.y - item->rect.h, std::max<int>(item->rect.w, 0),
                           std::max<int>(item->rect.h, 0));
}

QWidget* container_widget(GlxObject* owner) {
    if (!owner) return nullptr;
    if (owner->cls->kind == GLX_KIND_ITEM) return IP(reinterpret_cast<GlxDialogItem*>(owner))->widget;
    return WP(reinterpret_cast<GlxWindow*>(owner))->content;
}

class DrawArea;
// The drawing area painting straight into the host's backing store now,
// and its port.
GlxDialogItem* g_straight_item = nullptr;
GlxPort* g_straight_port = nullptr;

// Whether a host paint device is an image the drawing port paints into as
// into a backing image: 32-bit pixels, RGB or premultiplied ARGB, at one
// pixel a pixel.  An opaque window's premultiplied store holds opaque
// pixels only, the very words of 32-bit RGB; the painter's fills,
// pictures, text and raster operations keep them opaque.
bool straight_device(const QPaintDevice* dev) {
    if (!dev || dev->devType() != QInternal::Image || dev->devicePixelRatio() != 1.0) return false;
    QImage::Format f = static_cast<const QImage*>(dev)->format();
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

// The host's backing store of a drawing area's window when the areas can
// paint straight into it, with the area's origin in it; null otherwise.
QImage* store_image(QWidget* area, QPoint* at) {
    QBackingStore* bs = area->backingStore();
    QPaintDevice* dev = bs ? bs->paintDevice() : nullptr;
    if (!straight_device(dev) || area->window()->testAttribute(Qt::WA_TranslucentBackground)) return nullptr;
    *at = area->mapTo(area->window(), QPoint(0, 0));
    return static_cast<QImage*>(dev);
}

// A new backing image takes the pictures the window's drawing areas drew
// straight into the host's backing store, copied from there; an area
// whose picture cannot be had so (hidden since, so that the store holds
// what is shown in its place, or drawing straight right now) draws again
// at its next paint.
void take_straight_pictures(GlxWindow* w) {
    WinPeer* p = WP(w);
    if (!p->content) return;
    QImage* to = static_cast<QImage*>(glx__ImageHost(p->backing));
    for (QWidget* c : p->content->findChildren<QWidget*>()) {
        auto* da = dynamic_cast<DrawArea*>(c);
        if (!da || !da->item_ || !IP(da->item_) || !IP(da->item_)->straight) continue;
        ItemPeer* ip = IP(da->item_);
        ip->straight = false;
        QPoint at;
        const QImage* from = da->item_ != g_straight_item && da->isVisible() ? store_image(da, &at) : nullptr;
        if (!from || !to) {
            ip->drawn = false;
            ip->blit_only = false;
            da->update();
            continue;
        }
        // The area's rows from its top edge, cut to both images.
        GlxRect wr = window_rect(da->item_);
        int top = to->height() - wr.y - wr.h;
        for (int r = 0; r < wr.h; ++r) {
            int fy = at.y() + r, ty = top + r;
            if (fy < 0 || fy >= from->height() || ty < 0 || ty >= to->height()) continue;
            int x0 = std::max({0, -at.x(), -int(wr.x)});
            int x1 = std::min({int(wr.w), from->width() - at.x(), to->width() - wr.x});
            if (x1 <= x0) continue;
            std::memcpy(reinterpret_cast<uint32_t*>(to->scanLine(ty)) + wr.x + x0,
                        reinterpret_cast<const uint32_t*>(from->constScanLine(fy)) + at.x() + x0,
                        size_t(x1 - x0) * 4);
        }
    }
}

void ensure_backing(GlxWindow* w) {
    WinPeer* p = WP(w);
    int bw = std::max<int>(w->rect.w, 1), bh = std::max<int>(w->rect.h, 1);
    if (p->backing && p->backing->width == bw && p->backing->height == bh) return;
    GlxImage* old = p->backing;
    p->backing = glx_ImageCreate(bw, bh, 24);
    if (!old && p->backing) take_straight_pictures(w);
    if (old) {
        // The old picture keeps its place under the window's top edge:
        // rows from the top, whole rows copied at once (both images are
        // 32-bit RGB).
        const QImage* from = static_cast<const QImage*>(glx__ImageHostConst(old));
        QImage* to = p->backing ? static_cast<QImage*>(glx__ImageHost(p->backing)) : nullptr;
        if (from && to) {
            int rows = std::min(from->height(), to->height());
            size_t bytes = size_t(std::min(from->width(), to->width())) * 4;
            for (int r = 0; r < rows; ++r) std::memcpy(to->scanLine(r), from->constScanLine(r), bytes);
        }
        // A port opened on the old picture may still be held (saved as the
        // current port by a drawing that opened an item): it moves along.
        if (p->backing) glx__PortMoveImage(old, p->backing);
        glx_ImageDestroy(old);
    }
}

// A widget of a destroyed kit object goes once the event that destroyed it
// is over: a menu command or a click may close the very window (or item)
// whose widget is still handling it.  Until then it is hidden, cut off
// from the kit object (signals, item property) and ignores input.
void dispose_later(QObject* o) {
    if (!o) return;
    if (auto* w = qobject_cast<QWidget*>(o)) {
        w->hide();
        w->setProperty("glxItem", QVariant());
    }
    // Every signal but `destroyed`: the host's accessibility cache hears
    // through it that the widget is gone and drops the interface it keeps
    // for it (cut off, every disposed widget's interface stayed for good).
    const QMetaObject* mo = o->metaObject();
    for (int i = 0; i < mo->methodCount(); ++i) {
        QMetaMethod m = mo->method(i);
        if (m.methodType() != QMetaMethod::Signal || m.name() == "destroyed") continue;
        QObject::disconnect(o, m, nullptr, QMetaMethod());
    }
    o->deleteLater();
}

QString qs(const GlxChar* s) { return s ? QString::fromUtf16(s, (qsizetype)glx_StringLength(s)) : QString(); }
GlxChar* dup_qs(const QString& s) { return glx_StringCreate(reinterpret_cast<const GlxChar*>(s.utf16()), (size_t)s.size()); }

// ---- the drawing area widget ------------------------------------------------------------

void run_draw(GlxDialogItem* item, const std::vector<GlxRect>& exposed);

// The drawing area whose paint event is drawing now: the flush of its own
// drawing need not ask it to paint again (it shows the backing next).
DrawArea* g_painting = nullptr;


// Open the port on the item's part of its window's backing image, or of
// the host's backing store while the item paints straight into it.
void open_port_clipped(GlxDialogItem* item, const std::vector<GlxRect>& exposed) {
    GlxWindow* w = window_of(item);
    if (!w) return;
    GlxPort* port = item == g_straight_item ? g_straight_port : nullptr;
    if (!port) {
        ensure_backing(w);
        port = glx_PortOnImage(WP(w)->backing);
    }
    GlxRect wr = window_rect(item);
    std::vector<GlxRect> clip;
    if (exposed.empty()) clip.push_back(wr);
    for (const GlxRect& e : exposed) {
        GlxRect i;
        glx_RectIntersect(&e, &wr, &i);
        if (!glx_RectIsEmpty(&i)) clip.push_back(i);
    }
    if (clip.empty()) clip.push_back(glx_RectMake(wr.x, wr.y, 0, 0));
    glx__PortReset(port, clip.data(), (int)clip.size());
    glx_PortSetCurrent(port);
}

void run_draw(GlxDialogItem* item, const std::vector<GlxRect>& exposed) {
    ItemPeer* p = IP(item);
    GlxPort* saved = glx_PortCurrent();
    bool outer = p->drawing;
    p->drawing = true;
    open_port_clipped(item, exposed);
    auto m = glx_ObjectMethod<GLX_M_DRAW>(&item->object);
    try {
        if (m) m(item);
    } catch (const GlxException& x) {
        glx_DebugStdio(glx_DebugStderr(), "kit: draw method raised: %s\n", x.what());
    }
    p->drawing = outer;
    p->stale = false;
    glx_DrawFlush();
    p->drawn = true;
    p->drawn_at = window_rect(item);
    glx_PortSetCurrent(saved);
    // The backing image holds one picture at each place: a hidden area
    // whose picture this one drew over (the pages of a notebook put their
    // areas at the same place) draws again when it is shown.
    GlxWindow* w = window_of(item);
    QWidget* content = w ? WP(w)->content : nullptr;
    if (!content || !WP(w)->backing) return;
    for (QWidget* c : content->findChildren<QWidget*>()) {
        auto* other = dynamic_cast<DrawArea*>(c);
        if (!other || !other->item_ || other->item_ == item || other->isVisible()) continue;
        ItemPeer* op = IP(other->item_);
        if (!op || !op->drawn) continue;
        GlxRect both{};
        glx_RectIntersect(&op->drawn_at, &p->drawn_at, &both);
        if (both.w > 0 && both.h > 0) {
            op->drawn = false;
            op->blit_only = false;
        }
    }
}

// A drawing area's paint: its draw method runs over the exposed part
// unless the backing image already holds its picture at its place, then
// the area shows its part of the backing image.  While the window has no
// backing image (nothing drew outside a paint event or asked for it), an
// area paints straight into the host's backing store instead, on white
// as on a new backing image, and no window-sized image is made.
void paint_area(DrawArea* da, QPaintEvent* ev, QPaintDevice* device, QPoint offset) {
    GlxDialogItem* item = da->item_;
    GlxWindow* w = window_of(item);
    if (!w) return;
    ItemPeer* p = IP(item);
    WinPeer* wp = WP(w);
    GlxRect wr = window_rect(item);
    // The backing holds this item's picture only where it last drew: an
    // item moved since (its window's size changed) draws again.
    if (!p->blit_only || !p->drawn || wr.x != p->drawn_at.x || wr.y != p->drawn_at.y ||
        wr.w != p->drawn_at.w || wr.h != p->drawn_at.h) {
        std::vector<GlxRect> exposed;
        for (const QRect& q : ev->region()) {
            // widget rows -> window y-up coordinates
            exposed.push_back(glx_RectMake(wr.x + q.x(), wr.y + (da->height() - q.y() - q.height()), q.width(),
                                           q.height()));
        }
        // Straight: the host's own pass over an opaque window's backing
        // store (an image of 32-bit pixels at one pixel a pixel, no painter
        // open on it).
        QPaintEngine* engine = straight_device(device) && !da->window()->testAttribute(Qt::WA_TranslucentBackground)
                                   ? device->paintEngine() : nullptr;
        bool straight = !wp->backing && engine && !engine->isActive() && !g_straight_item;
        GlxPort* port = nullptr;
        if (straight) {
            // Window point (x, y up) -> the device's pixel: the area's
            // origin is at -offset, its top row at window y wr.y + wr.h.
            port = glx__PortOnHostImage(device, w->rect.w, w->rect.h, -offset.x() - wr.x,
                                        -offset.y() + wr.y + wr.h);
            QPainter white(da);
            white.fillRect(QRect(0, 0, wr.w, wr.h), Qt::white);
        }
        DrawArea* outer = g_painting;
        g_painting = da;
        g_straight_item = port ? item : nullptr;
        g_straight_port = port;
        run_draw(item, exposed);
        g_straight_item = nullptr;
        g_straight_port = nullptr;
        g_painting = outer;
        p->blit_only = false;
        if (port) {
            glx_PortDestroy(port);
            // A backing image made while it drew lacks this picture.
            p->straight = !wp->backing;
            if (wp->backing) {
                p->drawn = false;
                da->update();
            }
            return;
        }
        p->straight = false;
    }
    p->blit_only = false;
    // A picture drawn straight before moves into the backing image now.
    ensure_backing(w);
    const QImage* img = static_cast<const QImage*>(glx__ImageHostConst(wp->backing));
    if (!img) return;
    QPainter painter(da);
    QRect src(wr.x, wp->backing->height - wr.y - wr.h, wr.w, wr.h);
    painter.drawImage(QRect(0, 0, wr.w, wr.h), *img, src);
}

// ---- the window widget ---------------------------------------------------------------------

// Window-level events go to the window class's own slots (dialogs with
// tips follow the pointer this way): configuration changes to
// GLX_M_WINDOW_EVENT, and the input of the window and of every widget in
// it to the input slots, in window coordinates, with the item under the
// pointer.  A class without such a slot hears nothing.
void relayout_items(GlxObjectList* items, int dx, int dy);

// A window whose size changed lays its items out again by their
// attachments (a dialog's items; other windows have none).
void relayout_window(GlxWindow* w) {
    WinPeer* p = WP(w);
    int dx = w->rect.w - p->laid_w, dy = w->rect.h - p->laid_h;
    p->laid_w = w->rect.w;
    p->laid_h = w->rect.h;
    int kind = w->object.cls->kind;
    if ((dx || dy) && kind >= GLX_KIND_DIALOG && kind <= GLX_KIND_NOTICE) {
        relayout_items(&reinterpret_cast<GlxDialog*>(w)->items, dx, dy);
        // Every drawing area draws again in full: the backing still holds
        // what items drew at their old places.
        if (p->content)
            for (QWidget* c : p->content->findChildren<QWidget*>())
                if (auto* da = dynamic_cast<DrawArea*>(c); da && da->item_ && IP(da->item_)) {
                    IP(da->item_)->drawn = false;
                    da->update();
                }
    }
}

int window_event(GlxWindow* w, GlxInputEvent* e) {
    bool configuration =
        e->type == GLX_INPUT_RESIZE || e->type == GLX_INPUT_ACTIVATE || e->type == GLX_INPUT_DEACTIVATE ||
        e->type == GLX_INPUT_COVERED;
    auto m = configuration ? glx_ObjectMethod<GLX_M_WINDOW_EVENT>(&w->object)
                           : glx_InputMethod(w->object.cls, input_slot(e->type));
    if (!m) return 0;
    try {
        return m(&w->object, e);
    } catch (const GlxException& x) {
        glx_DebugStdio(glx_DebugStderr(), "kit: window event method raised: %s\n", x.what());
        return 0;
    }
}


// The content of a window: its rectangle.  A window class with a draw
// method paints the window itself here (into the backing image), below
// its items.
class KitContent : public QWidget {
public:
    KitContent(GlxWindow* w, QWidget* parent) : QWidget(parent), w_(w) {}
    GlxWindow* w_;

protected:
    void paintEvent(QPaintEvent* ev) override {
        if (w_ && w_->object.priv && isVisible()) WP(w_)->shown = true;
        auto m = w_ ? glx_ObjectMethod<GLX_M_DRAW>(&w_->object) : GlxSlotMethod<GLX_M_DRAW>{};
        if (!m) {
            // No window drawing: the background, so that nothing an item
            // showed before it moved stays behind.  A full-screen window's
            // is black: what its items leave uncovered frames them as a
            // darkened room frames a picture, with no band of the
            // desktop's grey.
            QPainter painter(this);
            if (w_ && (w_->flags & GLX_WINDOW_FULL_SCREEN)) painter.fillRect(ev->rect(), Qt::black);
            else painter.fillRect(ev->rect(), palette().window());
            return;
        }
        ensure_backing(w_);
        GlxPort* saved = glx_PortCurrent();
        GlxPort* port = glx_PortOnImage(WP(w_)->backing);
        std::vector<GlxRect> exposed;
        for (const QRect& q : ev->region())
            exposed.push_back(glx_RectMake(q.x(), height() - q.y() - q.height(), q.width(), q.height()));
        glx__PortReset(port, exposed.data(), (int)exposed.size());
        glx_PortSetCurrent(port);
        try {
            m(&w_->object);
        } catch (const GlxException& x) {
            glx_DebugStdio(glx_DebugStderr(), "kit: window draw method raised: %s\n", x.what());
        }
        glx_PortSetCurrent(saved);
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), *static_cast<const QImage*>(glx__ImageHostConst(WP(w_)->backing)));
    }
};


}  // namespace glx_win

// ---- windows ------------------------------------------------------------------------------------

static void window_init(GlxObject* obj) {
    glx_UiRegisterClasses();
    GlxWindow* w = reinterpret_cast<GlxWindow*>(obj);
    WinPeer* p = new WinPeer();
    static unsigned long made = 0;
    p->serial = ++made;
    obj->priv = p;
    p->widget = new KitWindow(w);
    p->content = new KitContent(w, p->widget);
    w->rect = glx_RectMake(100, 100, 300, 200);
    p->laid_w = 300;
    p->laid_h = 200;
    p->content->setGeometry(0, 0, 300, 200);
    p->widget->resize(300, 200);
    // The backing image comes with the first drawing (ensure_backing).
}

static void window_destroy(GlxObject* obj) {
    GlxWindow* w = reinterpret_cast<GlxWindow*>(obj);
    WinPeer* p = WP(w);
    if (!p) return;
    glx_StringFree(w->title);
    if (p->menubar) glx_MenuDestroy(p->menubar);
    glx_ImageDestroy(p->backing);
    // The window may be destroyed from inside one of its own events (its
    // close box, a menu command of its menu bar, a click on one of its
    // items): its widgets go when the loop is back.
    auto* top = static_cast<KitWindow*>(p->widget.data());
    if (top) top->w_ = nullptr;
    if (p->content) static_cast<KitContent*>(p->content.data())->w_ = nullptr;
    if (p->sub) dispose_later(p->sub.data());
    else dispose_later(top);
    delete p;
    obj->priv = nullptr;
}

void glx_win::window_apply_rect(GlxWindow* w) {
    WinPeer* p = WP(w);
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    // The menu bar sits above the window's rectangle.
    int top = p->qbar ? p->qbar->sizeHint().height() : 0;
    GlxRect r = w->rect;
    if (p->qbar) p->qbar->setGeometry(0, 0, r.w, top);
    p->content->setGeometry(0, top, r.w, r.h);
    if (p->mdi) p->mdi->setGeometry(0, 0, r.w, r.h);
    QWidget* frame = p->sub ? static_cast<QWidget*>(p->sub.data()) : p->widget.data();
    if (p->sub && w->parent) {
        // A child of a multi-document container counts from the container's
        // bottom edge, and its rectangle is the part below its caption, menu
        // bar and borders: the caption and borders lie outside it.
        QMargins m = p->sub->contentsMargins();
        frame->move(r.x - m.left(), w->parent->rect.h - r.y - r.h - top - m.top());
    } else {
        frame->move(r.x, sh - r.y - r.h - top);
    }
    p->widget->resize(std::max<int>(r.w, 1), std::max<int>(r.h, 1) + top);
    // A child of a multi-document container: its frame (caption and borders)
    // takes the window's size, else the frame keeps the window at its minimum.
    if (p->sub && !p->sub->isMaximized() && !p->sub->isMinimized()) {
        QMargins m = p->sub->contentsMargins();
        p->sub->resize(p->widget->width() + m.left() + m.right(), p->widget->height() + m.top() + m.bottom());
    }
    w->rect = r;   // the resize reports the same rectangle
    relayout_window(w);
    // A backing image already made follows the window's size; one not yet
    // made is made at the new size when first drawn.
    if (p->backing) ensure_backing(w);
}

static void window_load_init(GlxObject* obj, GlxResId id) {
    GlxWindow* w = reinterpret_cast<GlxWindow*>(obj);
    GlxRect r;
    if (glx_ResRect(id, "Rect", &r)) glx_WindowSetRect(w, &r);
    if (GlxChar* t = glx_ResString(id, "Title")) {
        glx_WindowSetTitle(w, t);
        glx_StringFree(t);
    }
    glx_WindowSetFlags(w, (unsigned)glx_ResInteger(id, "Flags", 0));
}

// A clone of a window: the same rectangle, title, flags and close hook;
// it starts closed and outside any container.
static void window_copy_init(GlxObject* src, GlxObject* dst) {
    glx_ClassMethod<GLX_M_COPY_INIT>(glx_ObjectClass)(src, dst);
    const GlxWindow* a = reinterpret_cast<const GlxWindow*>(src);
    GlxWindow* b = reinterpret_cast<GlxWindow*>(dst);
    glx_WindowSetRect(b, &a->rect);
    glx_WindowSetTitle(b, a->title);
    glx_WindowSetFlags(b, a->flags);
    b->close_hook = a->close_hook;
    b->close_hook_data = a->close_hook_data;
}

GlxClass* glx_WindowClassGet() {
    static GlxClass* cls = [] {
        GlxClass* c = glx_ClassCreateSubclass(glx_ObjectClass, sizeof(GlxClass));
        glx_ClassSetObjectSize(c, sizeof(GlxWindow));
        c->kind = GLX_KIND_WINDOW;
        glx_ClassSet<GLX_M_INIT, window_init>(c);
        glx_ClassSet<GLX_M_DESTROY, window_destroy>(c);
        glx_ClassSet<GLX_M_LOAD_INIT, window_load_init>(c);
        glx_ClassSet<GLX_M_COPY_INIT, window_copy_init>(c);
        glx_ClassSetName(c, "vwindow");
        glx_ClassAddAlias(c, "Window");
        return c;
    }();
    return cls;
}

GlxWindow* glx_WindowCreate(const GlxRect* rect, const char* title) {
    GlxWindow* w = reinterpret_cast<GlxWindow*>(glx_ObjectCreate(glx_WindowClass));
    if (rect) glx_WindowSetRect(w, rect);
    if (title) glx_WindowSetTitleNative(w, title);
    return w;
}

// The window's title on its host window and on the frame it has in a
// container.
static void set_sub_title(GlxWindow* w) {
    WP(w)->sub_untitled = false;
    WP(w)->widget->setWindowTitle(qs(w->title));
    if (WP(w)->sub) WP(w)->sub->setWindowTitle(qs(w->title));
}

// A window of its own on the screen without a menu bar (a dialog, a
// message, a question) opens inside the screen's work area (the screen less
// the desktop's panels) with its caption and buttons on it: moved, never
// resized; one larger than the area keeps its top-left corner in it.  Its
// rectangle changes with it.  The window manager's frame is taken from the
// window once it has been shown, else a caption and borders of usual size
// (none on a platform without a window manager).
static void fit_work_area(GlxWindow* w) {
    WinPeer* p = WP(w);
    if (p->sub || p->qbar || (w->flags & GLX_WINDOW_POPUP) || !p->widget) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    int sh = screen->geometry().height();
    bool managed = QGuiApplication::platformName() != QLatin1String("offscreen");
    int above = managed ? 30 : 0, below = managed ? 4 : 0, side = managed ? 4 : 0;
    QWidget* top = p->widget;
    QRect frame = top->frameGeometry(), inner = top->geometry();
    if (top->testAttribute(Qt::WA_WState_Created) && frame != inner) {
        above = inner.top() - frame.top();
        below = frame.bottom() - inner.bottom();
        side = inner.left() - frame.left();
    }
    GlxRect r = w->rect;
    // Where window_apply_rect puts the frame's top-left corner.
    int x = r.x, y = sh - r.y - r.h;
    int fw = r.w + 2 * side, fh = above + r.h + below;
    x = std::max(int(area.left()), std::min(x, int(area.left() + area.width() - fw)));
    y = std::max(int(area.top()), std::min(y, int(area.top() + area.height() - fh)));
    if (x == r.x && y == sh - r.y - r.h) return;
    w->rect.x = (int16_t)x;
    w->rect.y = (int16_t)(sh - y - r.h);
}

// The last top-level window opened that has not taken the keyboard yet: a
// window manager hands it the keyboard in its own time, so a window opened
// from a dialog's button (the dialog closing after) may still wait for it.
struct OpenedWindow {
    QPointer<QWidget> window;   // opened, not yet active
    QPointer<QWidget> over;     // the window that had the keyboard then
};
// Made once and never destroyed (as the activation order below): the
// program's thread in a browser may still close windows while the
// browser's process runs its exit and static destructors.
static OpenedWindow& opened_unactivated() {
    static OpenedWindow* opened = new OpenedWindow{};
    return *opened;
}
void glx_WindowOpen(GlxWindow* w) {
    if (!w) return;
    WinPeer* p = WP(w);
    fit_work_area(w);
    window_apply_rect(w);
    p->widget->show();
    if (!p->sub && !(w->flags & GLX_WINDOW_POPUP) && p->widget->isWindow() &&
        !p->widget->testAttribute(Qt::WA_ShowWithoutActivating) && QApplication::activeWindow() != p->widget)
        opened_unactivated() = OpenedWindow{p->widget, QApplication::activeWindow()};
    if (p->sub) {
        // A window opening inside a container comes up on top, active.
        p->sub->show();
        p->sub->raise();
        if (QMdiArea* area = p->sub->mdiArea()) area->setActiveSubWindow(p->sub);
        if (p->sub_untitled) {
            // The layout requests the showing posted are handled now, while
            // the frame has no title, then the title goes on (see
            // glx_MdiAddWindow).
            QCoreApplication::sendPostedEvents(p->widget, QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(p->sub, QEvent::LayoutRequest);
            set_sub_title(w);
        }
    }
    w->is_open = 1;
    auto m = glx_ObjectMethod<GLX_M_OPEN>(&w->object);
    if (m) m(&w->object);
    // The program's other open windows hear that one opened over them (a
    // pop-up such as a tool tip covers nothing).
    if (!(w->flags & GLX_WINDOW_POPUP)) {
        std::vector<QPointer<KitWindow>> others;
        for (QWidget* q : QApplication::allWidgets())
            if (auto* kw = dynamic_cast<KitWindow*>(q); kw && kw->w_ && kw->w_ != w && kw->w_->is_open &&
                                                        !(kw->w_->flags & GLX_WINDOW_POPUP))
                others.push_back(kw);
        for (const QPointer<KitWindow>& kw : others)
            if (kw) kw->configured(0, GLX_INPUT_COVERED);
    }
}

// The program's top-level windows in the order they last took the
// keyboard, the most recent first.  Never destroyed: a plug-in's program
// thread may close its show's panel while the browser's process exits.
static std::vector<QPointer<QWidget>>& activation_order() {
    static auto* order = new std::vector<QPointer<QWidget>>();
    return *order;
}
void glx_win::note_activated(QWidget* top) {
    if (opened_unactivated().window == top) opened_unactivated() = OpenedWindow{};
    auto& order = activation_order();
    order.erase(std::remove_if(order.begin(), order.end(), [top](const QPointer<QWidget>& q) { return !q || q == top; }),
                order.end());
    order.insert(order.begin(), QPointer<QWidget>(top));
    if (order.size() > 64) order.resize(64);
}

// A window that had the keyboard closed: the window that had it before
// takes it back (a dialog closed over the frame gives it back to the frame
// and the presentation window active in it), unless another window took it
// meanwhile.  A window manager may do the same; without one nothing else
// would, and the program's keys would reach no window.
static void give_keyboard_back(QWidget* closed) {
    QWidget* now = QApplication::activeWindow();
    if (now && now != closed && now->isVisible()) return;
    // A window opened while the closed one had the keyboard is the one
    // the user meets next: it takes the keyboard, and comes to the front,
    // rather than the window under the closed one.
    const OpenedWindow opened = opened_unactivated();
    opened_unactivated() = OpenedWindow{};
    if (opened.window && opened.over == closed && opened.window != closed && opened.window->isVisible()) {
        opened.window->raise();
        opened.window->activateWindow();
        return;
    }
    for (const QPointer<QWidget>& q : activation_order())
        if (q && q != closed && q->isVisible() && !(q->windowType() == Qt::Popup || q->windowType() == Qt::ToolTip)) {
            q->activateWindow();
            return;
        }
}

void glx_WindowClose(GlxWindow* w) {
    if (!w) return;
    auto m = glx_ObjectMethod<GLX_M_CLOSE>(&w->object);
    if (m) m(&w->object);
    QWidget* top = WP(w)->sub ? nullptr : WP(w)->widget->window();
    bool had_keyboard = top && top == QApplication::activeWindow();
    WP(w)->widget->hide();
    if (WP(w)->sub) WP(w)->sub->hide();
    w->is_open = 0;
    WP(w)->shown = false;
    if (WP(w)->busy) glx_WindowSetBusy(w, false);
    if (had_keyboard) give_keyboard_back(top);
}

int glx_WindowRequestClose(GlxWindow* w) {
    if (!w) return 0;
    // The host's own close request, through the frame the user sees.
    QWidget* frame = WP(w)->sub ? static_cast<QWidget*>(WP(w)->sub.data()) : WP(w)->widget.data();
    return frame->close() ? 1 : 0;
}

bool glx_WindowIsOpen(const GlxWindow* w) { return w && w->is_open; }
bool glx_WindowIsShown(const GlxWindow* w) {
    if (!w || !w->is_open || !w->object.priv || !WP(w)->shown || !WP(w)->widget) return false;
    QWidget* top = WP(w)->sub ? static_cast<QWidget*>(WP(w)->sub.data()) : WP(w)->widget->window();
    QWidget* host = top ? top->window() : nullptr;
    return host && host->windowHandle() && host->windowHandle()->isExposed();
}
void glx_WindowRaise(GlxWindow* w) {
    if (!w) return;
    WinPeer* p = WP(w);
    // A minimised window comes back to the size it had (maximised or not)
    // before it is raised: raising it alone would leave it an icon.
    QWidget* shown = p->sub ? static_cast<QWidget*>(p->sub) : p->widget->window();
    if (shown->isMinimized()) shown->setWindowState(shown->windowState() & ~Qt::WindowMinimized);
    if (p->sub) {
        // Inside a container: its active child (the container's own window
        // is raised too).
        if (p->sub_untitled) set_sub_title(w);
        p->sub->raise();
        if (QMdiArea* area = p->sub->mdiArea()) area->setActiveSubWindow(p->sub);
        p->sub->window()->raise();
        p->sub->window()->activateWindow();
        return;
    }
    p->widget->raise();
    if (!p->widget->window()->testAttribute(Qt::WA_ShowWithoutActivating)) p->widget->activateWindow();
}
void glx_WindowBringForward(GlxWindow* w) {
    if (!w || !w->object.priv || !WP(w)->widget || !w->is_open) return;
    WinPeer* p = WP(w);
    if (p->sub) {
        p->sub->raise();
        p->sub->window()->raise();
        return;
    }
    p->widget->window()->raise();
}
bool glx_WindowIsActive(const GlxWindow* w) {
    if (!w || !w->object.priv || !WP(w)->widget || !w->is_open) return false;
    QWidget* top = WP(w)->sub ? WP(w)->sub->window() : WP(w)->widget->window();
    return top && top->isActiveWindow();
}
namespace {
// The window becomes one of `owner`'s dependent windows (null: none):
// an owned window comes forward without taking the keys, a led one
// takes them as any other window does.
void make_dependent(GlxWindow* w, GlxWindow* owner, bool takes_keys) {
    if (!w || !w->object.priv || !WP(w)->widget || WP(w)->sub) return;
    QWidget* q = WP(w)->widget->window();
    QWindow* above = nullptr;
    if (owner && owner->object.priv && WP(owner)->widget && !WP(owner)->sub) {
        QWidget* o = WP(owner)->widget->window();
        o->winId();   // the owner's native window, made now when it has none yet
        above = o->windowHandle();
    }
    // The window manager keeps a transient window above the one it is
    // transient for; the host tells it of transient dialogs only, so an
    // owned plain window is made one (and made plain again when let go).
    Qt::WindowFlags f = q->windowFlags();
    const bool made = q->property("glx_owned_dialog").toBool();
    if (above && (f & Qt::WindowType_Mask) == Qt::Window) {
        q->setWindowFlags((f & ~Qt::WindowType_Mask) | Qt::Dialog);
        q->setProperty("glx_owned_dialog", true);
    } else if (!above && made) {
        q->setWindowFlags((f & ~Qt::WindowType_Mask) | Qt::Window);
        q->setProperty("glx_owned_dialog", false);
    }
    q->winId();
    if (QWindow* h = q->windowHandle(); h && h != above) h->setTransientParent(above);
    // An owned window opens and comes forward without taking the keys
    // from its owner: a click gives them to it.
    q->setAttribute(Qt::WA_ShowWithoutActivating, above != nullptr && !takes_keys);
    q->setProperty("glx_leader", QVariant::fromValue<quintptr>(above ? reinterpret_cast<quintptr>(owner) : 0));
}
}  // namespace

void glx_WindowSetOwner(GlxWindow* w, GlxWindow* owner) { make_dependent(w, owner, false); }
void glx_WindowSetLeader(GlxWindow* w, GlxWindow* leader) { make_dependent(w, leader, true); }
GlxWindow* glx_WindowLeader(GlxWindow* w) {
    if (!w || !w->object.priv || !WP(w)->widget || WP(w)->sub) return nullptr;
    return reinterpret_cast<GlxWindow*>(WP(w)->widget->window()->property("glx_leader").value<quintptr>());
}
void glx_WindowFollowTopmost(GlxWindow* w) {
    if (!w) return;
    bool topmost_shown = false;
    for (QWidget* q : QApplication::allWidgets())
        // A window inside a container (the draw tools in the program's
        // frame) stays on top only among the container's windows: it covers
        // no window of its own, so it does not count.
        if (auto* kw = dynamic_cast<KitWindow*>(q); kw && kw->w_ && kw->w_ != w && kw->w_->is_open && q->window()->isVisible() &&
                                                    (kw->w_->flags & GLX_WINDOW_STAY_ON_TOP) &&
                                                    !(kw->w_->flags & GLX_WINDOW_POPUP) && !WP(kw->w_)->sub)
            topmost_shown = true;
    const unsigned flags = glx_WindowGetFlags(w);
    const unsigned want = topmost_shown ? flags | GLX_WINDOW_STAY_ON_TOP : flags & ~unsigned(GLX_WINDOW_STAY_ON_TOP);
    if (want != flags) glx_WindowSetFlags(w, want);
}
void glx_WindowOpenAboveTopmost(GlxWindow* w) {
    if (!w) return;
    glx_WindowFollowTopmost(w);
    if (!w->is_open) glx_WindowOpen(w);
    glx_WindowRaise(w);
}
void glx_WindowOpenOver(GlxWindow* w, GlxWindow* host) {
    if (!w) return;
    const bool hosted = host && host->object.priv && WP(host)->widget && !WP(host)->sub && w->object.priv &&
                        WP(w)->widget && !WP(w)->sub;
    if (!hosted) {
        glx_WindowOpenAboveTopmost(w);
        return;
    }
    glx_WindowFollowTopmost(w);
    QWidget* q = WP(w)->widget->window();
    QWidget* o = WP(host)->widget->window();
    o->winId();
    // A dialog of the host: the window manager keeps it above the host, and
    // a modal host does not block it (its own dialogs are not covered).
    Qt::WindowFlags f = q->windowFlags();
    if ((f & Qt::WindowType_Mask) == Qt::Window) {
        q->setWindowFlags((f & ~Qt::WindowType_Mask) | Qt::Dialog);
        q->setProperty("glx_owned_dialog", true);
    }
    q->winId();
    if (QWindow* h = q->windowHandle()) h->setTransientParent(o->windowHandle());
    q->setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (!w->is_open) glx_WindowOpen(w);
    glx_WindowRaise(w);
}
void glx_WindowSetTitle(GlxWindow* w, const GlxChar* title) {
    if (!w) return;
    glx_StringFree(w->title);
    w->title = glx_StringDup(title ? title : u"");
    set_sub_title(w);
}
void glx_WindowSetTitleNative(GlxWindow* w, const char* title) {
    std::u16string t = glx_StringFromStd(title ? title : "");
    glx_WindowSetTitle(w, t.c_str());
}
const GlxChar* glx_WindowGetTitle(const GlxWindow* w) { return w && w->title ? w->title : u""; }

void glx_WindowSetFlags(GlxWindow* w, unsigned flags) {
    if (!w) return;
    w->flags = flags;
    QWidget* q = WP(w)->widget;
    Qt::WindowFlags f = Qt::Window;
    if (flags & GLX_WINDOW_TOOL) f = Qt::Tool;
    if (flags & GLX_WINDOW_POPUP) f = Qt::ToolTip | Qt::FramelessWindowHint;
    if (flags & GLX_WINDOW_FULL_SCREEN) f |= Qt::FramelessWindowHint;
    if (flags & GLX_WINDOW_STAY_ON_TOP) f |= Qt::WindowStaysOnTopHint;
    if (flags & GLX_WINDOW_NO_CLOSE) f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (WP(w)->sub) {
        // Inside a container: a window that stays on top stays above the
        // container's other windows (a tool palette over the documents).
        QMdiSubWindow* sub = WP(w)->sub;
        sub->setWindowFlags((flags & GLX_WINDOW_STAY_ON_TOP) ? sub->windowFlags() | Qt::WindowStaysOnTopHint
                                                             : sub->windowFlags() & ~Qt::WindowStaysOnTopHint);
    } else {
        bool shown = q->isVisible();
        q->setWindowFlags(f);
        q->setWindowModality((flags & GLX_WINDOW_MODAL) ? Qt::ApplicationModal : Qt::NonModal);
        if (shown) q->show();
    }
}
unsigned glx_WindowGetFlags(const GlxWindow* w) { return w ? w->flags : 0; }

bool glx_WindowIsBlocked(const GlxWindow* w) {
    if (!w || !w->object.priv || !WP(w)->widget) return false;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return false;
    // The window itself, or a modal window inside it, is not covered.
    for (QWidget* up = WP(w)->widget; up; up = up->parentWidget())
        if (up == modal) return false;
    for (QWidget* up = modal; up; up = up->parentWidget())
        if (up == WP(w)->widget) return false;
    // A dialog opened over the modal window (glx_WindowOpenOver) is its own.
    QWindow* mine = WP(w)->widget->window()->windowHandle();
    QWindow* theirs = modal->window()->windowHandle();
    if (mine && theirs && theirs->isAncestorOf(mine, QWindow::IncludeTransients)) return false;
    return true;
}

int glx_WindowOpenList(GlxWindow** out, int capacity) {
    std::vector<std::pair<unsigned long, GlxWindow*>> open;
    for (QWidget* q : QApplication::allWidgets())
        if (auto* kw = dynamic_cast<KitWindow*>(q); kw && kw->w_ && kw->w_->is_open && kw->w_->object.priv &&
                                                    !(kw->w_->flags & GLX_WINDOW_POPUP))
            open.emplace_back(WP(kw->w_)->serial, kw->w_);
    // The host keeps its widgets in no order: by the order they were made.
    std::sort(open.begin(), open.end());
    for (int i = 0; i < capacity && i < int(open.size()); i++) out[i] = open[size_t(i)].second;
    return int(open.size());
}

void glx_WindowSetBusy(GlxWindow* w, bool busy) {
    if (!w || !w->object.priv || !WP(w)->widget) return;
    QWidget* shown = WP(w)->sub ? static_cast<QWidget*>(WP(w)->sub.data()) : WP(w)->widget.data();
    if (busy) shown->setCursor(Qt::WaitCursor);
    else shown->unsetCursor();
    WP(w)->busy = busy;
}
bool glx_WindowIsBusy(const GlxWindow* w) { return w && w->object.priv && WP(w)->busy; }

void glx_WindowMaximize(GlxWindow* w) {
    if (!w || !w->object.priv || !WP(w)->widget) return;
    QWidget* shown = WP(w)->sub ? static_cast<QWidget*>(WP(w)->sub.data()) : WP(w)->widget->window();
    shown->setWindowState((shown->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}
bool glx_WindowIsMaximized(const GlxWindow* w) {
    if (!w || !w->object.priv || !WP(w)->widget) return false;
    QWidget* shown = WP(w)->sub ? static_cast<QWidget*>(WP(w)->sub.data()) : WP(w)->widget->window();
    return shown->windowState() & Qt::WindowMaximized;
}
void glx_WindowUnmaximize(GlxWindow* w) {
    if (!w || !w->object.priv || !WP(w)->widget) return;
    QWidget* shown = WP(w)->sub ? static_cast<QWidget*>(WP(w)->sub.data()) : WP(w)->widget->window();
    if (shown->windowState() & Qt::WindowMaximized) shown->setWindowState(shown->windowState() & ~Qt::WindowMaximized);
}

GlxWindow* glx_WindowActiveModal() {
    QWidget* modal = QApplication::activeModalWidget();
    for (QWidget* up = modal; up; up = up->parentWidget())
        if (auto* kw = dynamic_cast<KitWindow*>(up); kw && kw->w_) return kw->w_;
    return nullptr;
}

void glx_WindowSetKeyOwner(GlxWindow* w, GlxKeyOwnerFunc owner, void* data) {
    if (!w || !w->object.priv) return;
    WP(w)->key_owner = owner;
    WP(w)->key_owner_data = owner ? data : nullptr;
}

void glx_WindowSetRect(GlxWindow* w, const GlxRect* r) {
    if (!w || !r) return;
    // A window inside a container given a place and a size is maximised
    // no more (cascading puts a maximised window back in its step).
    if (w->object.priv && WP(w)->sub && WP(w)->sub->isMaximized()) WP(w)->sub->showNormal();
    w->rect = *r;
    // A window's backing image takes its size: keep it bounded.
    w->rect.w = (int16_t)std::clamp<int>(w->rect.w, 1, GLX_WINDOW_MAX_SIZE);
    w->rect.h = (int16_t)std::clamp<int>(w->rect.h, 1, GLX_WINDOW_MAX_SIZE);
    window_apply_rect(w);
}
void glx_WindowGetRect(const GlxWindow* w, GlxRect* r) { if (w && r) *r = w->rect; }

void glx_WindowCenter(GlxWindow* w) {
    if (!w) return;
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    GlxRect r = w->rect;
    r.x = (int16_t)std::max(0, sw / 2 - r.w / 2);
    r.y = (int16_t)std::max(0, sh / 2 - r.h / 2);
    glx_WindowSetRect(w, &r);
}

void glx_WindowPlace(GlxWindow* w, const GlxRect* anchor, int hcode, int vcode) {
    if (!w) return;
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    GlxRect a = anchor ? *anchor : glx_RectMake(0, 0, sw, sh);
    GlxRect r = w->rect;
    int x = r.x, y = r.y;
    switch (hcode) {
    case GLX_PLACE_START: x = a.x; break;
    case GLX_PLACE_CENTER: x = a.x + a.w / 2 - r.w / 2; break;
    case GLX_PLACE_END: x = a.x + a.w - r.w; break;
    case GLX_PLACE_AFTER: x = a.x + a.w; break;
    default: break;
    }
    // Vertical codes read top-down: "start" is the top edge, "after" below.
    int top = a.y + a.h;
    switch (vcode) {
    case GLX_PLACE_START: y = top - r.h; break;
    case GLX_PLACE_CENTER: y = a.y + a.h / 2 - r.h / 2; break;
    case GLX_PLACE_END: y = a.y; break;
    case GLX_PLACE_AFTER: y = a.y - r.h; break;
    default: break;
    }
    x = std::clamp(x, 0, std::max(0, sw - r.w));
    y = std::clamp(y, 0, std::max(0, sh - r.h));
    r.x = (int16_t)x;
    r.y = (int16_t)y;
    glx_WindowSetRect(w, &r);
}

void glx_WindowRectToScreen(const GlxWindow* w, const GlxRect* in, GlxRect* out) {
    if (!w || !in || !out) return;
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    // The content widget knows where it is on the screen, through any frame
    // or container it sits in; the window's own rectangle may count from a
    // container's edge.
    QPoint g = WP(w)->content->mapToGlobal(QPoint(in->x, w->rect.h - in->y - in->h));
    *out = glx_RectMake(g.x(), sh - g.y() - in->h, in->w, in->h);
}

void glx_WindowGetPointer(const GlxWindow* w, int* x, int* y) {
    if (!w) return;
    QPoint p = WP(w)->content->mapFromGlobal(QCursor::pos());
    if (x) *x = p.x();
    if (y) *y = w->rect.h - p.y();
}

void glx_WindowSetCloseHook(GlxWindow* w, int (*hook)(GlxWindow*, void*), void* data) {
    if (!w) return;
    w->close_hook = hook;
    w->close_hook_data = data;
}

GlxImage* glx_WindowSnapshot(GlxWindow* w) {
    if (!w) return nullptr;
    window_apply_rect(w);
    // The window's rectangle: its content, without the menu bar.
    QWidget* q = WP(w)->content;
    // Drawing areas that never drew draw now; the others only show their image.
    for (QWidget* c : q->findChildren<QWidget*>()) {
        if (auto* da = dynamic_cast<DrawArea*>(c)) {
            ItemPeer* p = IP(da->item_);
            if (p->drawn) p->blit_only = true;
        }
    }
    QImage shot = q->grab().toImage();
    return glx__ImageFromHost(&shot);
}

GlxImage* glx_WindowScreenImage(GlxWindow* w) {
    if (!w) return nullptr;
    QWidget* q = WP(w)->content;
    QWidget* top = q ? q->window() : nullptr;
    QScreen* screen = top ? top->screen() : nullptr;
    if (!screen) return nullptr;
    QPoint at = q->mapTo(top, QPoint(0, 0));
    QImage shot = screen->grabWindow(top->winId(), at.x(), at.y(), q->width(), q->height()).toImage();
    if (shot.isNull() || shot.width() != q->width() || shot.height() != q->height()) return nullptr;
    return glx__ImageFromHost(&shot);
}

// Flushing a window's backing image shows it on its drawing areas.
extern void (*glx__flush_hook)(GlxPort*);
static void flush_windows(GlxPort* port) {
    // Only ports on backing images concern windows (an area painting
    // straight shows its drawing when its paint event ends); find the
    // window whose backing is the port's target by asking each drawing area.
    if (port == g_straight_port) return;
    for (QWidget* top : QApplication::allWidgets()) {
        auto* da = dynamic_cast<DrawArea*>(top);
        if (!da || !da->item_ || da == g_painting) continue;
        GlxWindow* w = window_of(da->item_);
        if (!w || !WP(w)->backing || glx_PortOnImage(WP(w)->backing) != port) continue;
        IP(da->item_)->blit_only = IP(da->item_)->drawn;
        da->update();
    }
}

// ---- multi-document container ---------------------------------------------------------------------

GlxWindow* glx_MdiCreate(const GlxRect* rect, const char* title) {
    GlxWindow* w = glx_WindowCreate(rect, title);
    glx_MdiAttach(w);
    return w;
}

// The keys of a container's own menus are for the keys that reach the
// container itself (the input filter runs their entries): offered to the
// host's shortcuts they would clash with the same keys in the menus of the
// windows inside it, and the host runs neither entry of a key it finds
// twice.  The menus still show them.
static void container_keys_local(const QList<QAction*>& actions, int depth = 0) {
    if (depth > 32) return;
    for (QAction* a : actions) {
        if (QMenu* m = a->menu()) container_keys_local(m->actions(), depth + 1);
        else if (!a->shortcuts().isEmpty()) a->setShortcutContext(Qt::WidgetShortcut);
    }
}

void glx_MdiAttach(GlxWindow* w) {
    if (!w || WP(w)->mdi) return;
    WinPeer* p = WP(w);
    if (p->qbar) container_keys_local(p->qbar->actions());
    p->mdi = new QMdiArea(p->content);
    p->mdi->show();
    p->mdi->setGeometry(0, 0, w->rect.w, w->rect.h);
    // The child that becomes the active one hears GLX_INPUT_ACTIVATE, the
    // one that was active before GLX_INPUT_DEACTIVATE (another child, a
    // dialog opened in the container, took the keyboard).
    auto previous = std::make_shared<QPointer<QMdiSubWindow>>();
    QPointer<QMdiArea> area = p->mdi.data();
    QObject::connect(p->mdi.data(), &QMdiArea::subWindowActivated, [previous, area](QMdiSubWindow* sub) {
        // A tool palette's activation is over: a document activated next
        // takes the maximised state again, as the area gives it.
        if (area) area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, false);
        QPointer<QMdiSubWindow> before = *previous;
        *previous = sub;
        if (before && before != sub)
            if (auto* kw = dynamic_cast<KitWindow*>(before->widget()); kw && kw->w_ && kw->w_->is_open)
                kw->configured(0, GLX_INPUT_DEACTIVATE);
        if (auto* kw = sub ? dynamic_cast<KitWindow*>(sub->widget()) : nullptr) kw->configured(0, GLX_INPUT_ACTIVATE);
    });
}

void glx_MdiAddWindow(GlxWindow* container, GlxWindow* child) {
    if (!container || !child || !WP(container)->mdi) return;
    WinPeer* cp = WP(child);
    // A sub-window's frame works out its title bar, the title elided to the
    // bar's width (a text layout, about 60,000 instructions), every time it
    // updates its size limits: several times while it takes the window, is
    // shown and lays it out.  The text changes none of those limits (the
    // title's place in the minimum width is 30 pixels whatever it says), so
    // the frame and the window are untitled until the window first opens
    // and its layout has settled, and take the title then.
    cp->widget->setWindowTitle(QString());
    // A window that stays on top of the container's others (a tool palette)
    // keeps its own size when it becomes the active one: the area would
    // maximise it while a maximised document was active (a palette filling
    // the frame, and its Restore putting every document back in its frame).
    // The area decides that when the window is about to become active, so
    // the frame is told first, before the area hears of it.
    QMdiSubWindow* frame = new QMdiSubWindow();
    QPointer<QMdiArea> area = WP(container)->mdi.data();
    QObject::connect(frame, &QMdiSubWindow::aboutToActivate, frame, [area, frame] {
        auto* kw = dynamic_cast<KitWindow*>(frame->widget());
        if (area && kw && kw->w_ && (kw->w_->flags & GLX_WINDOW_STAY_ON_TOP))
            area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
    });
    frame->setWidget(cp->widget);
    cp->sub = WP(container)->mdi->addSubWindow(frame);
    cp->sub->setAttribute(Qt::WA_DeleteOnClose, false);
    // The window's own menus own the keys (Ctrl+W is its File > Close).
    if (QMenu* system = cp->sub->systemMenu())
        for (QAction* a : system->actions()) a->setShortcut(QKeySequence());
    cp->sub_untitled = true;
    child->parent = container;
    window_apply_rect(child);
}

void glx_MdiTile(GlxWindow* c) {
    if (c && WP(c)->mdi) {
        WP(c)->mdi->setGeometry(0, 0, c->rect.w, c->rect.h);
        WP(c)->mdi->tileSubWindows();
    }
}
// Cascade: the container's own arrangement; every window keeps its size
// (its size hint), cut to the container.
void glx_MdiCascade(GlxWindow* c) {
    if (c && WP(c)->mdi) {
        WP(c)->mdi->setGeometry(0, 0, c->rect.w, c->rect.h);
        WP(c)->mdi->cascadeSubWindows();
    }
}
GlxWindow* glx_MdiActive(GlxWindow* c) {
    if (!c || !WP(c)->mdi) return nullptr;
    QMdiSubWindow* sub = WP(c)->mdi->activeSubWindow();
    auto* kw = sub ? dynamic_cast<KitWindow*>(sub->widget()) : nullptr;
    return kw ? kw->w_ : nullptr;
}

// ---- the program's window icon ------------------------------------------------------------

void glx_WindowSetDefaultIcon(const GlxImage* image) {
    glx_UiStart();
    const QImage* img = image ? static_cast<const QImage*>(glx__ImageHostConst(image)) : nullptr;
    QApplication::setWindowIcon(img ? QIcon(QPixmap::fromImage(*img)) : QIcon());
}
bool glx_WindowHasDefaultIcon() { return glx_UiIsStarted() && !QApplication::windowIcon().isNull(); }

bool glx_WindowHasKeyboard(const GlxWindow* w) {
    if (!w || !w->object.priv) return false;
    WinPeer* p = WP(w);
    if (p->sub) {
        QMdiArea* area = p->sub->mdiArea();
        return area && area->activeSubWindow() == p->sub && p->sub->window() == QApplication::activeWindow();
    }
    return p->widget && p->widget->window() == QApplication::activeWindow();
}

int glx_MdiCount(GlxWindow* c) { return c && WP(c)->mdi ? (int)WP(c)->mdi->subWindowList().size() : 0; }

// ---- dialogs ---------------------------------------------------------------------------------------------

static GlxCommandHook g_global_hook = nullptr;
static void* g_global_hook_data = nullptr;

static void dialog_destroy(GlxObject* obj) {
    GlxDialog* d = reinterpret_cast<GlxDialog*>(obj);
    while (d->items.count) glx_ObjectDestroy(d->items.items[d->items.count - 1]);
    glx_ObjectListClear(&d->items);
    window_destroy(obj);
}

static GlxObjectList* dialog_children(GlxObject* obj) { return &reinterpret_cast<GlxDialog*>(obj)->items; }

namespace glx_win {
void load_items(GlxObject* owner, GlxResId list) {
    const GlxResourceProvider* rp = glx_GetResourceProvider();
    if (!rp || !list) return;
    long n = std::min<long>(rp->child_count(list), 10000);
    bool dict = rp->get_type(list) == GLX_RES_DICTIONARY;
    for (long i = 0; i < n; ++i) {
        GlxTag tag = nullptr;
        GlxResId id = dict ? rp->dict_child_at(list, i, &tag) : (rp->element_id ? rp->element_id(list, i) : 0);
        if (!id) continue;
        GlxObject* obj = glx_ObjectLoad(id, nullptr);
        if (tag && !glx_ResTag(id, "Tag")) obj->tag = tag;
        if (obj->cls->kind != GLX_KIND_ITEM) {
            glx_ObjectDestroy(obj);
            GLX_RAISE(&glx_ExArg, "dialog resource: \"%s\" is not an item", glx_TagName(tag));
        }
        GlxDialogItem* item = reinterpret_cast<GlxDialogItem*>(obj);
        if (owner->cls->kind == GLX_KIND_ITEM) glx_ContainerAddItem(reinterpret_cast<GlxDialogItem*>(owner), item);
        else glx_DialogAddItem(reinterpret_cast<GlxDialog*>(owner), item);
    }
}
}  // namespace glx_win

static void dialog_load_init(GlxObject* obj, GlxResId id) {
    window_load_init(obj, id);
    GlxDialog* d = reinterpret_cast<GlxDialog*>(obj);
    GlxResId bar = glx_ResChild(id, "MenuBar");
    if (bar) {
        GlxObject* m = glx_ObjectLoad(bar, nullptr);
        if (m->cls->kind != GLX_KIND_MENU && m->cls->kind != GLX_KIND_MENUBAR) {
            glx_ObjectDestroy(m);
            GLX_RAISE(&glx_ExArg, "dialog resource: MenuBar is not a menu");
        }
        glx_DialogSetMenuBar(d, reinterpret_cast<GlxMenu*>(m));
    }
    load_items(obj, glx_ResChild(id, "Items"));
}

// A clone of a dialog: the window's clone, its menu bar and every item
// cloned, and its command hook.
static void dialog_copy_init(GlxObject* src, GlxObject* dst) {
    window_copy_init(src, dst);
    const GlxDialog* a = reinterpret_cast<const GlxDialog*>(src);
    GlxDialog* b = reinterpret_cast<GlxDialog*>(dst);
    if (GlxMenu* bar = glx_DialogGetMenuBar(a))
        if (GlxObject* copy = glx_ObjectClone(reinterpret_cast<GlxObject*>(bar)))
            glx_DialogSetMenuBar(b, reinterpret_cast<GlxMenu*>(copy));
    clone_items(&a->items, dst);
    b->command_hook = a->command_hook;
    b->command_hook_data = a->command_hook_data;
}

static GlxClass* dialog_class_make(GlxClass* parent, const char* name, const char* alias, int kind,
                                   size_t size) {
    GlxClass* c = glx_ClassCreateSubclass(parent, sizeof(GlxClass));
    glx_ClassSetObjectSize(c, size);
    c->kind = kind;
    glx_ClassSet<GLX_M_DESTROY, dialog_destroy>(c);
    glx_ClassSet<GLX_M_LOAD_INIT, dialog_load_init>(c);
    glx_ClassSet<GLX_M_COPY_INIT, dialog_copy_init>(c);
    glx_ClassSet<GLX_M_CHILDREN, dialog_children>(c);
    glx_ClassSetName(c, name);
    glx_ClassAddAlias(c, alias);
    return c;
}

GlxClass* glx_DialogClassGet() {
    static GlxClass* c = dialog_class_make(glx_WindowClass, "vdialog", "Dialog", GLX_KIND_DIALOG, sizeof(GlxDialog));
    return c;
}

GlxDialog* glx_DialogCreate(const GlxRect* rect, const char* title) {
    GlxDialog* d = reinterpret_cast<GlxDialog*>(glx_ObjectCreate(glx_DialogClass));
    if (rect) glx_WindowSetRect(&d->window, rect);
    if (title) glx_WindowSetTitleNative(&d->window, title);
    return d;
}

void glx_DialogOpen(GlxDialog* d) {
    if (!d) return;
    if (d->window.is_open) glx_WindowRaise(&d->window);
    else glx_WindowOpen(&d->window);
}
void glx_DialogClose(GlxDialog* d) { if (d) glx_WindowClose(&d->window); }

void glx_DialogAddItem(GlxDialog* d, GlxDialogItem* item) {
    if (!d || !item) return;
    glx_ObjectListAppend(&d->items, &item->object);
    attach(&d->window.object, item, d);
}

GlxDialogItem* glx_DialogFindItem(const GlxDialog* d, GlxTag tag) {
    return d ? reinterpret_cast<GlxDialogItem*>(glx_ObjectListFindByTag(&d->items, tag)) : nullptr;
}
GlxDialogItem* glx_DialogFindItemNamed(const GlxDialog* d, const char* tag) {
    GlxTag t = tag ? glx_TagLookup(tag) : nullptr;
    return t ? glx_DialogFindItem(d, t) : nullptr;
}
void glx_DialogSetCommandHook(GlxDialog* d, GlxCommandHook hook, void* data) {
    if (!d) return;
    d->command_hook = hook;
    d->command_hook_data = data;
}

int glx_IssueCommand(GlxObject* target, GlxTag command, void* data) {
    if (!command) return 0;
    GlxObject* o = target;
    if (o && o->cls->kind == GLX_KIND_ITEM) {
        GlxDialogItem* item = reinterpret_cast<GlxDialogItem*>(o);
        auto m = glx_ObjectMethod<GLX_M_ISSUE_COMMAND>(o);
        if (m && m(o, command, data)) return 1;
        o = item->dialog ? &item->dialog->window.object : nullptr;
    }
    if (o && o->cls->kind >= GLX_KIND_DIALOG && o->cls->kind <= GLX_KIND_NOTICE) {
        // The dialog's class first (a confirmation turns its buttons into
        // its actions), then the hook its owner installed.
        GlxDialog* d = reinterpret_cast<GlxDialog*>(o);
        auto m = glx_ObjectMethod<GLX_M_ISSUE_COMMAND>(o);
        if (m && m(o, command, data)) return 1;
        if (d->command_hook && d->command_hook(target, command, data, d->command_hook_data)) return 1;
    }
    if (g_global_hook) return g_global_hook(target, command, data, g_global_hook_data) ? 1 : 0;
    return 0;
}

void glx_SetGlobalCommandHook(GlxCommandHook hook, void* data) {
    g_global_hook = hook;
    g_global_hook_data = data;
}

// ---- what glx_dialog.cpp uses ------------------------------------------------------------------------------------

void glx__WindowInit(GlxObject* obj) { window_init(obj); }
void glx__DialogDestroy(GlxObject* obj) { dialog_destroy(obj); }
GlxClass* glx__DialogClassMake(GlxClass* parent, const char* name, const char* alias, int kind, size_t size) {
    return dialog_class_make(parent, name, alias, kind, size);
}
void glx__LabelSetWordWrap(GlxDialogItem* item) {
    if (!item || IP(item)->kind != K_LABEL) return;
    QLabel* l = static_cast<QLabel*>(IP(item)->widget);
    if (l->wordWrap()) return;
    l->setWordWrap(true);
    l->setText(QString::fromStdU16String(glx__Breakable(item->title)));
}
std::u16string glx__Breakable(const GlxChar* text) {
    std::u16string in = text ? text : u"", out;
    size_t i = 0;
    while (i < in.size()) {
        size_t end = i;
        while (end < in.size() && in[end] != u' ' && in[end] != u'\n') end++;
        if (end - i > 20) {
            for (size_t k = i; k < end; k++) {
                out += in[k];
                // never between the halves of a surrogate pair
                if (!(in[k] >= 0xD800 && in[k] < 0xDC00) && k + 1 < end) out += u'\u200B';
            }
        } else {
            out.append(in, i, end - i);
        }
        if (end < in.size()) out += in[end];
        i = end + 1;
    }
    return out;
}
void* glx__WindowWidget(GlxWindow* w) { return w ? WP(w)->widget.data() : nullptr; }
GlxMenu* glx__WindowMenuBar(const GlxWindow* w) { return w ? WP(w)->menubar : nullptr; }
void glx__WindowSetMenuBar(GlxWindow* w, GlxMenu* bar, void* qmenubar) {
    WinPeer* p = WP(w);
    if (p->menubar && p->menubar != bar) glx_MenuDestroy(p->menubar);
    if (p->qbar && p->qbar != qmenubar) delete p->qbar;
    p->menubar = bar;
    p->qbar = static_cast<QMenuBar*>(qmenubar);
    if (p->mdi && p->qbar) container_keys_local(p->qbar->actions());
    window_apply_rect(w);
}

// ---- registration -----------------------------------------------------------------------------------------------------

void glx_UiRegisterClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    glx_UiStart();
    glx__flush_hook = flush_windows;
    install_input_filter();
    (void)glx_WindowClass; (void)glx_DialogClass; (void)glx_ConfirmClass; (void)glx_NoticeClass;
    (void)glx_DialogItemClass; (void)glx_LabelClass; (void)glx_ButtonClass; (void)glx_TextItemClass;
    (void)glx_ToggleClass; (void)glx_PaletteClass; (void)glx_ChoiceClass; (void)glx_ComboClass;
    (void)glx_ListViewClass; (void)glx_SliderClass; (void)glx_ScrollBarClass; (void)glx_ContainerClass;
    (void)glx_NotebookClass; (void)glx_NotebookPageClass; (void)glx_MenuClass; (void)glx_MenuBarClass;
    (void)glx_ImageClass;
}

