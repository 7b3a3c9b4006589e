// glx_window.cpp - windows, drawing items, dialogs, confirmations,
// notices, dialog items, menus and cursors over Qt Widgets, and their
// loaders from resources.
//
// Invariants: every window owns a backing image of its size (depth 24)
// into which its drawing items paint through the drawing port; a drawing
// item's widget shows its part of that image.  An item's rectangle is in
// its owner's y-up coordinates; the widget's geometry is derived from it
// whenever either changes.  Kit objects own their widgets (peers) and
// delete them in their destroy method; widgets never delete kit objects.
#include "kit/glx_dialog.h"
#include "kit/glx_draw.h"
#include "kit/glx_image.h"
#include "kit/glx_font.h"
#include "kit/glx_ui_internal.h"
#include "kit/glx_debug.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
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

#include <algorithm>
#include <string>
#include <vector>

namespace {

// ---- peers -------------------------------------------------------------------------

enum ItemKind {
    K_DRAW, K_LABEL, K_BUTTON, K_TEXT, K_TOGGLE, K_PALETTE, K_CHOICE, K_COMBO, K_LIST,
    K_SLIDER, K_SCROLL, K_CONTAINER, K_NOTEBOOK, K_PAGE,
};

struct Cell {
    GlxImage* image = nullptr;
    GlxTag tag = nullptr;
    bool enabled = true;             // a disabled cell is drawn greyed and takes no clicks
};

struct ItemPeer {
    ItemKind kind;
    QWidget* widget = nullptr;
    bool drawn = false;              // drawing areas: the draw method ran once
    bool blit_only = false;          // next paint only shows the backing
    GlxRect drawn_at{};              // the window rectangle it last drew in
    // lists
    std::vector<std::u16string> rows;
    int selection = -1;
    int selection_mode = 1;
    GlxCellPainter painter = nullptr;
    void* painter_data = nullptr;
    // palettes
    int grid_rows = 0, grid_cols = 0, cell_w = 24, cell_h = 24;
    std::vector<Cell> cells;
    int sel_row = -1, sel_col = -1;
    // text
    int text_selection_mode = 0;
    // which edges follow the owner's edges when it changes size
    unsigned attach = GLX_ATTACH_LEFT | GLX_ATTACH_TOP;
    // notebooks
    GlxPageShownHook page_hook = nullptr;
    void* page_hook_data = nullptr;
    bool quiet = false;              // the kit itself is changing the widget
};

struct WinPeer {
    // Guarded: a window inside a multi-document container loses its widget
    // when the container goes first.
    QPointer<QWidget> widget;        // the host window: the menu bar, then the content
    QPointer<QWidget> content;       // the window's rectangle: items, drawing, snapshots
    GlxImage* backing = nullptr;
    QPointer<QMdiArea> mdi;
    QPointer<QMdiSubWindow> sub;     // when inside a container
    GlxMenu* menubar = nullptr;
    QMenuBar* qbar = nullptr;
    int laid_w = 0, laid_h = 0;      // the size the items are laid out for
};

ItemPeer* IP(const GlxDialogItem* it) { return static_cast<ItemPeer*>(it->object.priv); }
WinPeer* WP(const GlxWindow* w) { return static_cast<WinPeer*>(w->object.priv); }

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
    p->widget->setGeometry(item->rect.x, h - item->rect.y - item->rect.h, std::max<int>(item->rect.w, 0),
                           std::max<int>(item->rect.h, 0));
}

QWidget* container_widget(GlxObject* owner) {
    if (!owner) return nullptr;
    if (owner->cls->kind == GLX_KIND_ITEM) return IP(reinterpret_cast<GlxDialogItem*>(owner))->widget;
    return WP(reinterpret_cast<GlxWindow*>(owner))->content;
}

void ensure_backing(GlxWindow* w) {
    WinPeer* p = WP(w);
    int bw = std::max<int>(w->rect.w, 1), bh = std::max<int>(w->rect.h, 1);
    if (p->backing && p->backing->width == bw && p->backing->height == bh) return;
    GlxImage* old = p->backing;
    p->backing = glx_ImageCreate(bw, bh, 24);
    if (old) {
        GlxRect all = glx_RectMake(0, 0, old->width, old->height);
        glx_ImageCopyRect(old, &all, p->backing, 0, bh - old->height);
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
    o->disconnect();
    o->deleteLater();
}

QString qs(const GlxChar* s) { return s ? QString::fromUtf16(s, (qsizetype)glx_StringLength(s)) : QString(); }
GlxChar* dup_qs(const QString& s) { return glx_StringCreate(reinterpret_cast<const GlxChar*>(s.utf16()), (size_t)s.size()); }

// ---- input translation --------------------------------------------------------------

int modifiers_of(Qt::KeyboardModifiers m) {
    int v = 0;
    if (m & Qt::ShiftModifier) v |= GLX_MOD_SHIFT;
    if (m & Qt::ControlModifier) v |= GLX_MOD_CONTROL;
    if (m & Qt::AltModifier) v |= GLX_MOD_ALT;
    return v;
}

// ORDER: host keys and the kit's codes for the keys without a character.
struct KeyPair {
    int host;
    int kit;
};
const KeyPair kKeys[] = {
    {Qt::Key_Backspace, GLX_KEY_BACKSPACE}, {Qt::Key_Tab, GLX_KEY_TAB},
    {Qt::Key_Return, GLX_KEY_RETURN},       {Qt::Key_Enter, GLX_KEY_KP_ENTER},
    {Qt::Key_Escape, GLX_KEY_ESCAPE},       {Qt::Key_PageUp, GLX_KEY_PAGE_UP},
    {Qt::Key_PageDown, GLX_KEY_PAGE_DOWN},  {Qt::Key_Home, GLX_KEY_HOME},
    {Qt::Key_End, GLX_KEY_END},             {Qt::Key_Left, GLX_KEY_LEFT},
    {Qt::Key_Up, GLX_KEY_UP},               {Qt::Key_Right, GLX_KEY_RIGHT},
    {Qt::Key_Down, GLX_KEY_DOWN},           {Qt::Key_Insert, GLX_KEY_INSERT},
    {Qt::Key_Delete, GLX_KEY_DELETE},       {Qt::Key_NumLock, GLX_KEY_NUM_LOCK},
    {Qt::Key_CapsLock, GLX_KEY_CAPS_LOCK},  {Qt::Key_Shift, GLX_KEY_SHIFT_L},
    {Qt::Key_Control, GLX_KEY_CONTROL_L},   {Qt::Key_Alt, GLX_KEY_ALT_L},
    {Qt::Key_AltGr, GLX_KEY_ALT_R},
};
const KeyPair kPadKeys[] = {
    {Qt::Key_Asterisk, GLX_KEY_KP_MULTIPLY}, {Qt::Key_Plus, GLX_KEY_KP_ADD},
    {Qt::Key_Minus, GLX_KEY_KP_SUBTRACT},    {Qt::Key_Slash, GLX_KEY_KP_DIVIDE},
};

int key_code(int k, Qt::KeyboardModifiers mods, const QString& text) {
    if (k >= Qt::Key_F1 && k <= Qt::Key_F35) return GLX_KEY_F1 + (k - Qt::Key_F1);
    bool pad = mods & Qt::KeypadModifier;
    if (pad && k >= Qt::Key_0 && k <= Qt::Key_9) return GLX_KEY_KP_0 + (k - Qt::Key_0);
    for (const KeyPair& p : kKeys)
        if (p.host == k) return p.kit;
    if (pad)
        for (const KeyPair& p : kPadKeys)
            if (p.host == k) return p.kit;
    if (!text.isEmpty()) return text.at(0).unicode();
    return k & 0xffff;
}

int key_of(const QKeyEvent* e) { return key_code(e->key(), e->modifiers(), e->text()); }

// The host key, modifiers and text of a kit key code (the reverse).
void host_key(int kit, int* host, Qt::KeyboardModifiers* mods, QString* text) {
    if (kit >= GLX_KEY_F1 && kit < GLX_KEY_F1 + 35) {
        *host = Qt::Key_F1 + (kit - GLX_KEY_F1);
        return;
    }
    if (kit >= GLX_KEY_KP_0 && kit < GLX_KEY_KP_0 + 10) {
        *host = Qt::Key_0 + (kit - GLX_KEY_KP_0);
        *mods |= Qt::KeypadModifier;
        *text = QString(QChar(u'0' + (kit - GLX_KEY_KP_0)));
        return;
    }
    for (const KeyPair& p : kKeys)
        if (p.kit == kit) {
            *host = p.host;
            return;
        }
    for (const KeyPair& p : kPadKeys)
        if (p.kit == kit) {
            *host = p.host;
            *mods |= Qt::KeypadModifier;
            return;
        }
    QChar c(static_cast<char16_t>(kit & 0xffff));
    *text = QString(c);
    *host = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - u'A') : c.unicode();
}

// The nested wait of glx_WindowNextInput.
struct Waiter {
    GlxWindow* window = nullptr;
    GlxInputEvent event{};
    bool got = false;
};
Waiter* g_waiter = nullptr;

int input_slot(int type) {
    switch (type) {
    case GLX_INPUT_BUTTON_DOWN: return GLX_M_BUTTON_DOWN;
    case GLX_INPUT_BUTTON_UP: return GLX_M_BUTTON_UP;
    case GLX_INPUT_DRAG: return GLX_M_DRAG;
    case GLX_INPUT_MOTION: return GLX_M_MOTION;
    case GLX_INPUT_KEY_DOWN: return GLX_M_KEY_DOWN;
    case GLX_INPUT_KEY_UP: return GLX_M_KEY_UP;
    default: return GLX_M_ENTER_LEAVE;
    }
}

// Filters, then a waiter, then the item's input slot.
int deliver(GlxInputEvent* e) {
    if (glx__RunInputFilters(e)) return 1;
    if (g_waiter && (!g_waiter->window || g_waiter->window == e->window) &&
        e->type != GLX_INPUT_ENTER && e->type != GLX_INPUT_LEAVE) {
        g_waiter->event = *e;
        g_waiter->got = true;
        glx_EventLoopStop();
        return 1;
    }
    if (!e->item) return 0;
    auto m = glx_ObjectMethod<int (*)(GlxDialogItem*, GlxInputEvent*)>(&e->item->object, input_slot(e->type));
    int handled = 0;
    try {
        if (m) handled = m(e->item, e);
    } catch (const GlxException& x) {
        glx_DebugStdio(glx_DebugStderr(), "kit: input method raised: %s\n", x.what());
    }
    return handled;
}

// ---- the drawing area widget ------------------------------------------------------------

void run_draw(GlxDialogItem* item, const std::vector<GlxRect>& exposed);

class DrawArea;
// The drawing area whose paint event is drawing now: the flush of its own
// drawing need not ask it to paint again (it shows the backing next).
DrawArea* g_painting = nullptr;

class DrawArea : public QWidget {
public:
    explicit DrawArea(GlxDialogItem* item) : item_(item) {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    GlxDialogItem* item_;            // null once its item was destroyed
    QPoint last_press_;
    uint32_t last_press_time_ = 0;
    int clicks_ = 0;

protected:
    bool event(QEvent* ev) override {
        // Destroyed item, widget waiting to go: no drawing, no input.
        if (!item_) {
            switch (ev->type()) {
            case QEvent::Paint: case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: case QEvent::MouseMove: case QEvent::KeyPress:
            case QEvent::KeyRelease: case QEvent::Enter: case QEvent::Leave: case QEvent::FocusIn:
            case QEvent::FocusOut: case QEvent::Wheel: return true;
            default: break;
            }
        }
        return QWidget::event(ev);
    }
    void paintEvent(QPaintEvent* ev) override {
        GlxWindow* w = window_of(item_);
        if (!w) return;
        ItemPeer* p = IP(item_);
        GlxRect wr = window_rect(item_);
        // The backing holds this item's picture only where it last drew: an
        // item moved since (its window's size changed) draws again.
        if (!p->blit_only || !p->drawn || wr.x != p->drawn_at.x || wr.y != p->drawn_at.y ||
            wr.w != p->drawn_at.w || wr.h != p->drawn_at.h) {
            std::vector<GlxRect> exposed;
            for (const QRect& q : ev->region()) {
                // widget rows -> window y-up coordinates
                exposed.push_back(glx_RectMake(wr.x + q.x(), wr.y + (height() - q.y() - q.height()), q.width(),
                                               q.height()));
            }
            DrawArea* outer = g_painting;
            g_painting = this;
            run_draw(item_, exposed);
            g_painting = outer;
        }
        p->blit_only = false;
        WinPeer* wp = WP(w);
        const QImage* img = static_cast<const QImage*>(glx__ImageHostConst(wp->backing));
        if (!img) return;
        QPainter painter(this);
        QRect src(wr.x, wp->backing->height - wr.y - wr.h, wr.w, wr.h);
        painter.drawImage(QRect(0, 0, wr.w, wr.h), *img, src);
    }
    GlxInputEvent base(int type, const QPointF& pos, Qt::KeyboardModifiers mods) {
        GlxInputEvent e{};
        e.type = type;
        e.modifiers = modifiers_of(mods);
        e.x = (int)pos.x();
        e.y = height() - (int)pos.y();
        e.time = glx__NowMs();
        e.window = window_of(item_);
        e.item = item_;
        return e;
    }
    static int button_of(Qt::MouseButton b) { return b == Qt::RightButton ? 2 : b == Qt::MiddleButton ? 1 : 0; }
    void mousePressEvent(QMouseEvent* ev) override {
        uint32_t now = glx__NowMs();
        if (clicks_ > 0 && now - last_press_time_ <= (uint32_t)glx_EventDoubleClickInterval() &&
            (ev->position().toPoint() - last_press_).manhattanLength() <= 4)
            ++clicks_;
        else
            clicks_ = 1;
        last_press_time_ = now;
        last_press_ = ev->position().toPoint();
        GlxInputEvent e = base(GLX_INPUT_BUTTON_DOWN, ev->position(), ev->modifiers());
        e.button = button_of(ev->button());
        e.click_count = clicks_;
        deliver(&e);
    }
    void mouseDoubleClickEvent(QMouseEvent* ev) override { mousePressEvent(ev); }
    void mouseReleaseEvent(QMouseEvent* ev) override {
        GlxInputEvent e = base(GLX_INPUT_BUTTON_UP, ev->position(), ev->modifiers());
        e.button = button_of(ev->button());
        e.click_count = clicks_;
        deliver(&e);
    }
    void mouseMoveEvent(QMouseEvent* ev) override {
        GlxInputEvent e = base(ev->buttons() ? GLX_INPUT_DRAG : GLX_INPUT_MOTION, ev->position(), ev->modifiers());
        deliver(&e);
    }
    void keyPressEvent(QKeyEvent* ev) override {
        GlxInputEvent e = base(GLX_INPUT_KEY_DOWN, mapFromGlobal(QCursor::pos()), ev->modifiers());
        e.key = key_of(ev);
        deliver(&e);
    }
    void keyReleaseEvent(QKeyEvent* ev) override {
        GlxInputEvent e = base(GLX_INPUT_KEY_UP, mapFromGlobal(QCursor::pos()), ev->modifiers());
        e.key = key_of(ev);
        deliver(&e);
    }
    void enterEvent(QEnterEvent* ev) override {
        GlxInputEvent e = base(GLX_INPUT_ENTER, ev->position(), Qt::NoModifier);
        deliver(&e);
    }
    void leaveEvent(QEvent*) override {
        GlxInputEvent e = base(GLX_INPUT_LEAVE, QPointF(-1, -1), Qt::NoModifier);
        deliver(&e);
    }
    void focusInEvent(QFocusEvent*) override {
        auto m = glx_ObjectMethod<void (*)(GlxDialogItem*)>(&item_->object, GLX_M_FOCUS_IN);
        if (m) m(item_);
    }
    void focusOutEvent(QFocusEvent*) override {
        auto m = glx_ObjectMethod<void (*)(GlxDialogItem*)>(&item_->object, GLX_M_FOCUS_OUT);
        if (m) m(item_);
    }
};

// Open the port on the item's part of its window's backing image.
void open_port_clipped(GlxDialogItem* item, const std::vector<GlxRect>& exposed) {
    GlxWindow* w = window_of(item);
    if (!w) return;
    ensure_backing(w);
    GlxPort* port = glx_PortOnImage(WP(w)->backing);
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
    open_port_clipped(item, exposed);
    auto m = glx_ObjectMethod<void (*)(GlxDialogItem*)>(&item->object, GLX_M_DRAW);
    try {
        if (m) m(item);
    } catch (const GlxException& x) {
        glx_DebugStdio(glx_DebugStderr(), "kit: draw method raised: %s\n", x.what());
    }
    glx_DrawFlush();
    p->drawn = true;
    p->drawn_at = window_rect(item);
    glx_PortSetCurrent(saved);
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
    bool configuration = e->type == GLX_INPUT_RESIZE || e->type == GLX_INPUT_ACTIVATE;
    auto m = glx_ObjectMethod<int (*)(GlxObject*, GlxInputEvent*)>(
        &w->object, configuration ? GLX_M_WINDOW_EVENT : input_slot(e->type));
    if (!m) return 0;
    try {
        return m(&w->object, e);
    } catch (const GlxException& x) {
        glx_DebugStdio(glx_DebugStderr(), "kit: window event method raised: %s\n", x.what());
        return 0;
    }
}

class KitWindow : public QWidget {
public:
    explicit KitWindow(GlxWindow* w) : w_(w) {}
    GlxWindow* w_;        // null once the window was destroyed from its close hook
    int closing_ = 0;     // inside the close hook

protected:
    void closeEvent(QCloseEvent* ev) override {
        if (!w_) {
            ev->accept();
            return;
        }
        // The hook may destroy the window (closing a presentation does):
        // the widgets then stay until this event is over (window_destroy).
        ++closing_;
        bool keep = w_->close_hook && !w_->close_hook(w_, w_->close_hook_data);
        --closing_;
        if (!w_) {
            ev->accept();
            return;
        }
        if (keep) {
            ev->ignore();
            return;
        }
        w_->is_open = 0;
        ev->accept();
    }
public:
    // A configuration event: GLX_INPUT_RESIZE with its detail bits, or
    // GLX_INPUT_ACTIVATE.
    void configured(int detail, int type = GLX_INPUT_RESIZE) {
        if (!w_) return;
        GlxInputEvent e{};
        e.type = type;
        e.detail = detail;
        e.window = w_;
        e.time = glx__NowMs();
        window_event(w_, &e);
    }
    void resizeEvent(QResizeEvent*) override {
        if (!w_) return;
        WinPeer* p = WP(w_);
        int top = p->qbar ? p->qbar->height() : 0;
        w_->rect.w = (int16_t)std::clamp(width(), 1, (int)GLX_WINDOW_MAX_SIZE);
        w_->rect.h = (int16_t)std::clamp(height() - top, 1, (int)GLX_WINDOW_MAX_SIZE);
        if (p->qbar) p->qbar->setGeometry(0, 0, w_->rect.w, top);
        if (p->content) p->content->setGeometry(0, top, w_->rect.w, w_->rect.h);
        // A multi-document container fills its window at every size.
        if (p->mdi) p->mdi->setGeometry(0, 0, w_->rect.w, w_->rect.h);
        relayout_window(w_);
        configured(2);
    }
    void moveEvent(QMoveEvent*) override { configured(1); }
    // The window's own size: a container's arrangements (cascade) keep it.
    QSize sizeHint() const override {
        if (!w_) return QWidget::sizeHint();
        WinPeer* p = WP(w_);
        return QSize(w_->rect.w, w_->rect.h + (p->qbar ? p->qbar->sizeHint().height() : 0));
    }
    // A top-level window that becomes the active window; a window inside a
    // multi-document container hears its activation from the container.
    void changeEvent(QEvent* ev) override {
        QWidget::changeEvent(ev);
        if (ev->type() == QEvent::ActivationChange && isWindow() && isActiveWindow())
            configured(0, GLX_INPUT_ACTIVATE);
    }
};

// The content of a window: its rectangle.  A window class with a draw
// method paints the window itself here (into the backing image), below
// its items.
class KitContent : public QWidget {
public:
    KitContent(GlxWindow* w, QWidget* parent) : QWidget(parent), w_(w) {}
    GlxWindow* w_;

protected:
    void paintEvent(QPaintEvent* ev) override {
        auto m = w_ ? glx_ObjectMethod<void (*)(GlxObject*)>(&w_->object, GLX_M_DRAW) : nullptr;
        if (!m) {
            // No window drawing: the background, so that nothing an item
            // showed before it moved stays behind.
            QPainter painter(this);
            painter.fillRect(ev->rect(), palette().window());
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

// The application-wide filter that reports input to window classes.
class WindowInputFilter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        int type = 0;
        switch (ev->type()) {
        case QEvent::MouseButtonPress: type = GLX_INPUT_BUTTON_DOWN; break;
        case QEvent::MouseButtonRelease: type = GLX_INPUT_BUTTON_UP; break;
        case QEvent::MouseMove:
            type = static_cast<QMouseEvent*>(ev)->buttons() ? GLX_INPUT_DRAG : GLX_INPUT_MOTION;
            break;
        case QEvent::KeyPress: type = GLX_INPUT_KEY_DOWN; break;
        case QEvent::KeyRelease: type = GLX_INPUT_KEY_UP; break;
        case QEvent::Enter: type = GLX_INPUT_ENTER; break;
        case QEvent::Leave: type = GLX_INPUT_LEAVE; break;
        default: return false;
        }
        auto* widget = qobject_cast<QWidget*>(obj);
        if (!widget) return false;
        // The nearest kit window: a window inside a multi-document
        // container is not the host's top-level window.
        KitWindow* top = nullptr;
        for (QWidget* up = widget; up && !top; up = up->parentWidget()) top = dynamic_cast<KitWindow*>(up);
        if (!top || !top->w_) return false;
        GlxInputEvent e{};
        e.type = type;
        e.window = top->w_;
        e.time = glx__NowMs();
        e.item = static_cast<GlxDialogItem*>(widget->property("glxItem").value<void*>());
        if (ev->type() == QEvent::KeyPress || ev->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(ev);
            e.key = key_of(k);
            e.modifiers = modifiers_of(k->modifiers());
        } else if (auto* m = dynamic_cast<QMouseEvent*>(ev)) {
            QWidget* content = WP(top->w_)->content;
            QPoint p = widget->mapTo(top, m->position().toPoint()) - content->pos();
            e.x = p.x();
            e.y = content->height() - p.y();
            e.modifiers = modifiers_of(m->modifiers());
            e.button = m->button() == Qt::RightButton ? 2 : m->button() == Qt::MiddleButton ? 1 : 0;
        }
        window_event(top->w_, &e);
        return false;   // the widget still gets the event
    }
};

}  // namespace

// ---- windows ------------------------------------------------------------------------------------

static void window_init(GlxObject* obj) {
    glx_UiRegisterClasses();
    GlxWindow* w = reinterpret_cast<GlxWindow*>(obj);
    WinPeer* p = new WinPeer();
    obj->priv = p;
    p->widget = new KitWindow(w);
    p->content = new KitContent(w, p->widget);
    w->rect = glx_RectMake(100, 100, 300, 200);
    p->laid_w = 300;
    p->laid_h = 200;
    p->content->setGeometry(0, 0, 300, 200);
    p->widget->resize(300, 200);
    ensure_backing(w);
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

static void window_apply_rect(GlxWindow* w) {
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
    ensure_backing(w);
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
    reinterpret_cast<void (*)(GlxObject*, GlxObject*)>(glx_ClassGetMethod(glx_ObjectClass, GLX_M_COPY_INIT))(src, dst);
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
        glx_ClassSetMethod(c, GLX_M_INIT, reinterpret_cast<GlxMethod>(window_init));
        glx_ClassSetMethod(c, GLX_M_DESTROY, reinterpret_cast<GlxMethod>(window_destroy));
        glx_ClassSetMethod(c, GLX_M_LOAD_INIT, reinterpret_cast<GlxMethod>(window_load_init));
        glx_ClassSetMethod(c, GLX_M_COPY_INIT, reinterpret_cast<GlxMethod>(window_copy_init));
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

void glx_WindowOpen(GlxWindow* w) {
    if (!w) return;
    WinPeer* p = WP(w);
    window_apply_rect(w);
    p->widget->show();
    if (p->sub) {
        // A window opening inside a container comes up on top, active.
        p->sub->show();
        p->sub->raise();
        if (QMdiArea* area = p->sub->mdiArea()) area->setActiveSubWindow(p->sub);
    }
    w->is_open = 1;
    auto m = glx_ObjectMethod<void (*)(GlxObject*)>(&w->object, GLX_M_OPEN);
    if (m) m(&w->object);
}

void glx_WindowClose(GlxWindow* w) {
    if (!w) return;
    auto m = glx_ObjectMethod<void (*)(GlxObject*)>(&w->object, GLX_M_CLOSE);
    if (m) m(&w->object);
    WP(w)->widget->hide();
    if (WP(w)->sub) WP(w)->sub->hide();
    w->is_open = 0;
}

int glx_WindowRequestClose(GlxWindow* w) {
    if (!w) return 0;
    // The host's own close request, through the frame the user sees.
    QWidget* frame = WP(w)->sub ? static_cast<QWidget*>(WP(w)->sub.data()) : WP(w)->widget.data();
    return frame->close() ? 1 : 0;
}

bool glx_WindowIsOpen(const GlxWindow* w) { return w && w->is_open; }
void glx_WindowRaise(GlxWindow* w) {
    if (!w) return;
    WinPeer* p = WP(w);
    if (p->sub) {
        // Inside a container: its active child (the container's own window
        // is raised too).
        p->sub->raise();
        if (QMdiArea* area = p->sub->mdiArea()) area->setActiveSubWindow(p->sub);
        p->sub->window()->raise();
        p->sub->window()->activateWindow();
        return;
    }
    p->widget->raise();
    p->widget->activateWindow();
}
void glx_WindowSetTitle(GlxWindow* w, const GlxChar* title) {
    if (!w) return;
    glx_StringFree(w->title);
    w->title = glx_StringDup(title ? title : u"");
    WP(w)->widget->setWindowTitle(qs(w->title));
    if (WP(w)->sub) WP(w)->sub->setWindowTitle(qs(w->title));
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
    if (flags & GLX_WINDOW_STAY_ON_TOP) f |= Qt::WindowStaysOnTopHint;
    if (flags & GLX_WINDOW_NO_CLOSE) f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (!WP(w)->sub) {
        bool shown = q->isVisible();
        q->setWindowFlags(f);
        q->setWindowModality((flags & GLX_WINDOW_MODAL) ? Qt::ApplicationModal : Qt::NonModal);
        if (shown) q->show();
    }
}
unsigned glx_WindowGetFlags(const GlxWindow* w) { return w ? w->flags : 0; }

void glx_WindowSetRect(GlxWindow* w, const GlxRect* r) {
    if (!w || !r) return;
    w->rect = *r;
    // Every window has a backing image of its size: keep it bounded.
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

int glx_WindowNextInput(GlxWindow* w, GlxInputEvent* out, long timeout_ms) {
    Waiter waiter;
    waiter.window = w;
    Waiter* outer = g_waiter;
    g_waiter = &waiter;
    QTimer timer;
    timer.setSingleShot(true);
    if (timeout_ms >= 0) {
        QObject::connect(&timer, &QTimer::timeout, [] { glx_EventLoopStop(); });
        timer.start((int)std::min<long>(timeout_ms, 0x7fffffff));
    }
    glx_EventLoopRun();
    g_waiter = outer;
    if (!waiter.got) return -1;
    if (out) *out = waiter.event;
    return 0;
}

int glx_EventDeliverInput(GlxWindow* window, GlxInputEvent* e) {
    if (!e) return 0;
    e->window = window;
    if (!e->item && window && window->object.cls->kind >= GLX_KIND_DIALOG) {
        // The deepest active item under the point.
        GlxDialog* d = reinterpret_cast<GlxDialog*>(window);
        const GlxObjectList* list = &d->items;
        GlxDialogItem* hit = nullptr;
        int ox = 0, oy = 0;
        for (int depth = 0; list && depth < 64; ++depth) {
            GlxDialogItem* found = nullptr;
            for (size_t i = list->count; i-- > 0;) {
                GlxDialogItem* it = reinterpret_cast<GlxDialogItem*>(list->items[i]);
                if (!glx_DialogItemIsActive(it)) continue;
                GlxRect r = it->rect;
                glx_RectOffset(&r, ox, oy);
                if (glx_RectContains(&r, e->x, e->y)) { found = it; break; }
            }
            if (!found) break;
            hit = found;
            ox += found->rect.x;
            oy += found->rect.y;
            list = found->children.count ? &found->children : nullptr;
            if (IP(found)->kind == K_NOTEBOOK) {
                int page = (int)found->value;
                list = page >= 0 && page < (int)found->children.count
                           ? &reinterpret_cast<GlxDialogItem*>(found->children.items[page])->children
                           : nullptr;
            }
        }
        if (hit) {
            GlxRect wr = window_rect(hit);
            e->x -= wr.x;
            e->y -= wr.y;
            e->item = hit;
        }
    }
    return deliver(e);
}

int glx_WindowSimulateInput(GlxWindow* w, const GlxInputEvent* e) {
    if (!w || !e) return 0;
    window_apply_rect(w);
    QWidget* content = WP(w)->content;
    QPoint local(e->x, content->height() - e->y);
    QWidget* target = content->childAt(local);
    if (!target) target = content;
    QPoint at = target->mapFrom(content, local);
    QPointF global = target->mapToGlobal(QPointF(at));
    Qt::KeyboardModifiers mods;
    if (e->modifiers & GLX_MOD_SHIFT) mods |= Qt::ShiftModifier;
    if (e->modifiers & GLX_MOD_CONTROL) mods |= Qt::ControlModifier;
    if (e->modifiers & GLX_MOD_ALT) mods |= Qt::AltModifier;
    Qt::MouseButton button = e->button == 2 ? Qt::RightButton : e->button == 1 ? Qt::MiddleButton : Qt::LeftButton;
    switch (e->type) {
    case GLX_INPUT_BUTTON_DOWN: {
        QMouseEvent ev(QEvent::MouseButtonPress, QPointF(at), global, button, button, mods);
        return QApplication::sendEvent(target, &ev) ? 1 : 0;
    }
    case GLX_INPUT_BUTTON_UP: {
        QMouseEvent ev(QEvent::MouseButtonRelease, QPointF(at), global, button, Qt::NoButton, mods);
        return QApplication::sendEvent(target, &ev) ? 1 : 0;
    }
    case GLX_INPUT_DRAG: case GLX_INPUT_MOTION: {
        Qt::MouseButtons held = e->type == GLX_INPUT_DRAG ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent ev(QEvent::MouseMove, QPointF(at), global, Qt::NoButton, held, mods);
        return QApplication::sendEvent(target, &ev) ? 1 : 0;
    }
    case GLX_INPUT_KEY_DOWN: case GLX_INPUT_KEY_UP: {
        int host = 0;
        QString text;
        host_key(e->key, &host, &mods, &text);
        QKeyEvent ev(e->type == GLX_INPUT_KEY_DOWN ? QEvent::KeyPress : QEvent::KeyRelease, host, mods, text);
        return QApplication::sendEvent(target, &ev) ? 1 : 0;
    }
    default: return 0;
    }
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

// Flushing a window's backing image shows it on its drawing areas.
extern void (*glx__flush_hook)(GlxPort*);
static void flush_windows(GlxPort* port) {
    // Only ports on backing images concern windows; find the window whose
    // backing is the port's target by asking each drawing area.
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

void glx_MdiAttach(GlxWindow* w) {
    if (!w || WP(w)->mdi) return;
    WinPeer* p = WP(w);
    p->mdi = new QMdiArea(p->content);
    p->mdi->show();
    p->mdi->setGeometry(0, 0, w->rect.w, w->rect.h);
    // The child that becomes the active one hears GLX_INPUT_ACTIVATE.
    QObject::connect(p->mdi.data(), &QMdiArea::subWindowActivated, [](QMdiSubWindow* sub) {
        if (auto* kw = sub ? dynamic_cast<KitWindow*>(sub->widget()) : nullptr) kw->configured(0, GLX_INPUT_ACTIVATE);
    });
}

void glx_MdiAddWindow(GlxWindow* container, GlxWindow* child) {
    if (!container || !child || !WP(container)->mdi) return;
    WinPeer* cp = WP(child);
    cp->sub = WP(container)->mdi->addSubWindow(cp->widget);
    cp->sub->setAttribute(Qt::WA_DeleteOnClose, false);
    // The window's own menus own the keys (Ctrl+W is its File > Close).
    if (QMenu* system = cp->sub->systemMenu())
        for (QAction* a : system->actions()) a->setShortcut(QKeySequence());
    cp->sub->setWindowTitle(qs(child->title));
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

int glx_MdiCount(GlxWindow* c) { return c && WP(c)->mdi ? (int)WP(c)->mdi->subWindowList().size() : 0; }

// ---- dialog items --------------------------------------------------------------------------------------

void attach_item(GlxObject* owner, GlxDialogItem* item);

namespace {

void notify(GlxDialogItem* item, int type) {
    if (!item->notify) return;
    GlxInputEvent e{};
    e.type = type;
    e.item = item;
    e.window = window_of(item);
    e.time = glx__NowMs();
    item->notify(item, &e);
}

void command_of(GlxDialogItem* item, void* data) {
    GlxTag cmd = item->command ? item->command : item->object.tag;
    if (cmd) glx_IssueCommand(&item->object, cmd, data);
}

void connect_widget(GlxDialogItem* item);

ItemPeer* make_peer(GlxDialogItem* item, ItemKind kind) {
    glx_UiStart();
    ItemPeer* p = new ItemPeer();
    p->kind = kind;
    item->object.priv = p;
    switch (kind) {
    case K_DRAW: case K_PALETTE: case K_LIST: p->widget = new DrawArea(item); break;
    case K_LABEL: p->widget = new QLabel(); break;
    case K_BUTTON: p->widget = new QPushButton(); break;
    case K_TEXT: p->widget = new QLineEdit(); break;
    case K_TOGGLE: p->widget = new QCheckBox(); break;
    case K_CHOICE: p->widget = new QComboBox(); break;
    case K_COMBO: { auto* c = new QComboBox(); c->setEditable(true); p->widget = c; break; }
    case K_SLIDER: p->widget = new QSlider(Qt::Horizontal); break;
    case K_SCROLL: p->widget = new QScrollBar(Qt::Horizontal); break;
    case K_CONTAINER: p->widget = new QWidget(); break;
    case K_NOTEBOOK: p->widget = new QTabWidget(); break;
    case K_PAGE: p->widget = new QWidget(); break;
    }
    p->widget->setProperty("glxItem", QVariant::fromValue(static_cast<void*>(item)));
    item->rect = glx_RectMake(0, 0, 80, 24);
    item->maximum = 100;
    connect_widget(item);
    return p;
}

void item_destroy(GlxObject* obj) {
    GlxDialogItem* item = reinterpret_cast<GlxDialogItem*>(obj);
    // An item destroyed on its own leaves its owner's list.
    if (GlxObject* owner = item->owner) {
        auto children = glx_ObjectMethod<GlxObjectList* (*)(GlxObject*)>(owner, GLX_M_CHILDREN);
        if (children) glx_ObjectListRemove(children(owner), obj);
        item->owner = nullptr;
    }
    while (item->children.count) glx_ObjectDestroy(item->children.items[item->children.count - 1]);
    glx_ObjectListClear(&item->children);
    glx_StringFree(item->title);
    ItemPeer* p = IP(item);
    if (!p) return;
    for (Cell& c : p->cells) glx_ImageDestroy(c.image);
    if (auto* da = dynamic_cast<DrawArea*>(p->widget)) da->item_ = nullptr;
    if (p->kind != K_PAGE) dispose_later(p->widget);
    delete p;
    obj->priv = nullptr;
}

GlxObjectList* item_children(GlxObject* obj) { return &reinterpret_cast<GlxDialogItem*>(obj)->children; }

void item_open_port(GlxDialogItem* item) { open_port_clipped(item, {}); }
void item_set_device(GlxDialogItem* item, void* device) { item->device = device; }
void item_set_cursor(GlxDialogItem* item, GlxCursor* c) {
    item->cursor = c;
    ItemPeer* p = IP(item);
    if (p && p->widget) {
        if (c) p->widget->setCursor(*static_cast<const QCursor*>(glx__CursorHost(c)));
        else p->widget->unsetCursor();
    }
}
void item_resize(GlxDialogItem* item) { place(item); }
int item_input(GlxDialogItem*, GlxInputEvent*) { return 0; }
void item_draw(GlxDialogItem* item) {
    // A plain drawing area without a draw method of its own shows white.
    GlxRect r = window_rect(item);
    glx_StateSetColor(glx_ColorWhite());
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
}
void owner_noop(GlxObject*, GlxDialogItem*) {}

// ---- list views and palettes draw themselves ----
const int kRowHeight = 18;

void list_draw(GlxDialogItem* item) {
    ItemPeer* p = IP(item);
    GlxRect r = window_rect(item);
    glx_StateSetColor(glx_ColorWhite());
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
    const GlxFont* font = glx_FontFindNative("family:Arial-12");
    for (int row = 0; row < (int)p->rows.size(); ++row) {
        GlxRect cell = glx_RectMake(r.x, r.y + r.h - (row + 1) * kRowHeight, r.w, kRowHeight);
        if (cell.y + cell.h < r.y) break;
        glx_StateSave();
        glx_DrawClipRect(cell.x, cell.y, cell.w, cell.h);
        if (p->painter) {
            p->painter(item, row, 0, &cell, p->painter_data);
        } else {
            if (row == p->selection) {
                GlxColor* c = glx_ColorCreate();
                glx_ColorSetRGB(c, 0x3000, 0x6000, 0xc000);
                glx_StateSetColor(glx_ColorShared(c));
                glx_ColorFree(c);
                glx_DrawFillRect(cell.x, cell.y, cell.w, cell.h);
                glx_StateSetColor(glx_ColorWhite());
            } else {
                glx_StateSetColor(glx_ColorBlack());
            }
            glx_StateSetFont(font);
            glx_DrawMoveTo(cell.x + 3, cell.y + 5);
            glx_DrawShowText(p->rows[row].c_str(), p->rows[row].size());
        }
        glx_StateRestore();
    }
}

int list_press(GlxDialogItem* item, GlxInputEvent* e) {
    int row, col;
    if (!glx_ListViewPointToCell(item, e->x, e->y, &row, &col)) return 1;
    if (IP(item)->selection_mode == 0) return 1;
    glx_ListSetSelection(item, row);
    notify(item, e->type);
    return 1;
}

void palette_draw(GlxDialogItem* item) {
    ItemPeer* p = IP(item);
    GlxRect r = window_rect(item);
    glx_StateSetColor(glx_ColorWhite());
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
    for (int row = 0; row < p->grid_rows; ++row)
        for (int col = 0; col < p->grid_cols; ++col) {
            int x = r.x + col * p->cell_w, y = r.y + r.h - (row + 1) * p->cell_h;
            const Cell& c = p->cells[(size_t)(row * p->grid_cols + col)];
            bool sel = row == p->sel_row && col == p->sel_col;
            GlxColor* bg = glx_ColorCreate();
            unsigned v = sel ? 0xa000 : 0xe000;
            glx_ColorSetRGB(bg, v, v, v);
            glx_StateSetColor(glx_ColorShared(bg));
            glx_ColorFree(bg);
            glx_DrawFillRect(x, y, p->cell_w, p->cell_h);
            if (c.image) {
                glx_DrawMoveToInt(x + (p->cell_w - c.image->width) / 2, y + (p->cell_h - c.image->height) / 2);
                glx_DrawImageAt(c.image);
            }
            if (!c.enabled) {
                // Greyed: every other row of the cell in the light background.
                GlxColor* grey = glx_ColorCreate();
                glx_ColorSetRGB(grey, 0xe000, 0xe000, 0xe000);
                glx_StateSetColor(glx_ColorShared(grey));
                glx_ColorFree(grey);
                for (int row_y = y + 1; row_y < y + p->cell_h - 1; row_y += 2)
                    glx_DrawFillRect(x + 1, row_y, p->cell_w - 2, 1);
            }
            glx_StateSetColor(glx_ColorBlack());
            glx_DrawRectAlt(x, y, p->cell_w, p->cell_h);
        }
}

// A click on a cell: the cell's own command (its tag); when nothing takes
// it, the palette's command with the cell's tag as its data.  (The cell's
// command may close the window: nothing of the item is used after it.)
int palette_release(GlxDialogItem* item, GlxInputEvent* e) {
    int row, col;
    if (!glx_ListViewPointToCell(item, e->x, e->y, &row, &col)) return 1;
    if (!glx_PaletteItemIsEnabled(item, row, col)) return 1;
    glx_PaletteSelectCell(item, row, col);
    notify(item, e->type);
    GlxTag cell = glx_PaletteItemGetTag(item, row, col);
    if (cell && glx_IssueCommand(&item->object, cell, const_cast<GlxTagRec*>(cell))) return 1;
    command_of(item, const_cast<GlxTagRec*>(cell));
    return 1;
}
int palette_press(GlxDialogItem*, GlxInputEvent*) { return 1; }

// ---- widgets' own signals ----
void connect_widget(GlxDialogItem* item) {
    ItemPeer* p = IP(item);
    switch (p->kind) {
    case K_BUTTON:
        QObject::connect(static_cast<QPushButton*>(p->widget), &QPushButton::clicked, [item] { glx_ItemClick(item); });
        break;
    case K_TOGGLE:
        QObject::connect(static_cast<QCheckBox*>(p->widget), &QCheckBox::toggled, [item](bool on) {
            item->value = on;
            if (!IP(item)->quiet) {
                notify(item, GLX_INPUT_BUTTON_UP);
                if (item->command) command_of(item, nullptr);
            }
        });
        break;
    case K_TEXT:
        QObject::connect(static_cast<QLineEdit*>(p->widget), &QLineEdit::textEdited, [item](const QString&) {
            if (!IP(item)->quiet) notify(item, GLX_INPUT_KEY_DOWN);
        });
        QObject::connect(static_cast<QLineEdit*>(p->widget), &QLineEdit::returnPressed, [item] {
            // The notify hook hears the Return key that activated the field.
            if (item->notify && !IP(item)->quiet) {
                GlxInputEvent e{};
                e.type = GLX_INPUT_KEY_DOWN;
                e.key = GLX_KEY_RETURN;
                e.item = item;
                e.window = window_of(item);
                e.time = glx__NowMs();
                item->notify(item, &e);
            }
            if (item->command) command_of(item, nullptr);
        });
        break;
    case K_CHOICE: case K_COMBO:
        QObject::connect(static_cast<QComboBox*>(p->widget), &QComboBox::currentIndexChanged, [item](int i) {
            item->value = i;
            if (!IP(item)->quiet) {
                notify(item, GLX_INPUT_BUTTON_UP);
                if (item->command) command_of(item, nullptr);
            }
        });
        break;
    case K_SLIDER:
        QObject::connect(static_cast<QSlider*>(p->widget), &QSlider::valueChanged, [item](int v) {
            item->value = v;
            if (!IP(item)->quiet) notify(item, GLX_INPUT_DRAG);
        });
        break;
    case K_SCROLL:
        QObject::connect(static_cast<QScrollBar*>(p->widget), &QScrollBar::valueChanged, [item](int v) {
            item->value = v;
            if (!IP(item)->quiet) notify(item, GLX_INPUT_DRAG);
        });
        break;
    case K_NOTEBOOK:
        QObject::connect(static_cast<QTabWidget*>(p->widget), &QTabWidget::currentChanged, [item](int i) {
            item->value = i;
            ItemPeer* ip = IP(item);
            if (!ip->quiet && ip->page_hook && i >= 0 && i < (int)item->children.count)
                ip->page_hook(item, reinterpret_cast<GlxDialogItem*>(item->children.items[i]), ip->page_hook_data);
        });
        break;
    default: break;
    }
}

void apply_title(GlxDialogItem* item) {
    ItemPeer* p = IP(item);
    QString t = qs(item->title);
    switch (p->kind) {
    case K_LABEL: static_cast<QLabel*>(p->widget)->setText(t); break;
    case K_BUTTON: static_cast<QPushButton*>(p->widget)->setText(t); break;
    case K_TOGGLE: static_cast<QCheckBox*>(p->widget)->setText(t); break;
    case K_TEXT: static_cast<QLineEdit*>(p->widget)->setText(t); break;
    default: break;
    }
}

void load_items(GlxObject* owner, GlxResId id);

void item_load_init(GlxObject* obj, GlxResId id) {
    GlxDialogItem* item = reinterpret_cast<GlxDialogItem*>(obj);
    ItemPeer* p = IP(item);
    GlxRect r;
    if (glx_ResRect(id, "Rect", &r)) item->rect = r;
    if (GlxChar* t = glx_ResString(id, "Title")) {
        glx_ItemSetTitle(item, t);
        glx_StringFree(t);
    }
    if (GlxTag c = glx_ResTag(id, "Command")) item->command = c;
    if (GlxChar* t = glx_ResString(id, "Text")) {
        glx_TextItemSetText(item, t);
        glx_StringFree(t);
    }
    if (glx_ResBoolean(id, "Default", false)) {
        item->flags |= GLX_ITEM_DEFAULT;
        if (p->kind == K_BUTTON) static_cast<QPushButton*>(p->widget)->setDefault(true);
    }
    item->minimum = glx_ResInteger(id, "Min", item->minimum);
    item->maximum = glx_ResInteger(id, "Max", item->maximum);
    if (item->maximum < item->minimum) item->maximum = item->minimum;
    glx_ItemSetRange(item, item->minimum, item->maximum);
    if (glx_ResBoolean(id, "Border", false)) item->flags |= GLX_ITEM_BORDER;
    p->attach = (unsigned)glx_ResInteger(id, "Attach", (long)p->attach) & 15u;
    const GlxResourceProvider* rp = glx_GetResourceProvider();
    GlxResId strings = glx_ResChild(id, "Strings");
    if (strings && rp->get_element_string) {
        long n = std::min<long>(rp->child_count(strings), 100000);
        for (long i = 0; i < n; ++i) {
            GlxChar* s = rp->get_element_string(strings, i);
            if (!s) continue;
            std::string native = glx_StringToStd(s);
            glx_ListAppendNative(item, native.c_str());
            glx_StringFree(s);
        }
    }
    if (p->kind == K_PALETTE) {
        long rows = glx_ResInteger(id, "Rows", 1), cols = glx_ResInteger(id, "Columns", 1);
        long cw = glx_ResInteger(id, "CellWidth", 24), ch = glx_ResInteger(id, "CellHeight", 24);
        if (rows < 1 || cols < 1 || rows * cols > 4096 || cw < 1 || ch < 1 || cw > 1024 || ch > 1024)
            GLX_RAISE(&glx_ExArg, "palette \"%s\": bad grid", glx_TagName(item->object.tag));
        glx_PaletteSetGrid(item, (int)rows, (int)cols, (int)cw, (int)ch);
        GlxResId cells = glx_ResChild(id, "Cells");
        long n = cells && rp->element_id ? std::min<long>(rp->child_count(cells), rows * cols) : 0;
        for (long i = 0; i < n; ++i) {
            GlxResId cell = rp->element_id(cells, i);
            if (!cell) continue;
            int row = (int)(i / cols), col = (int)(i % cols);
            glx_PaletteItemSetTag(item, row, col, glx_ResTag(cell, "Tag"));
            GlxResId img = glx_ResChild(cell, "Image");
            if (img) {
                GlxImage* im = nullptr;
                glx_Guard([&] { im = reinterpret_cast<GlxImage*>(glx_ObjectLoad(img, nullptr)); });
                if (im && glx_ObjectIsA(&im->object, glx_ImageClass)) glx_PaletteItemSetImage(item, row, col, im);
                else if (im) glx_ObjectDestroy(&im->object);
            }
        }
    }
    if (p->kind == K_CONTAINER || p->kind == K_PAGE) load_items(obj, glx_ResChild(id, "Items"));
    if (p->kind == K_NOTEBOOK) {
        GlxResId pages = glx_ResChild(id, "Pages");
        long n = pages ? std::min<long>(rp->child_count(pages), 256) : 0;
        for (long i = 0; i < n; ++i) {
            GlxTag tag = nullptr;
            GlxResId page = rp->dict_child_at(pages, i, &tag);
            if (!page) continue;
            GlxChar* t = glx_ResString(page, "Title");
            std::string title = t ? glx_StringToStd(t) : glx_TagName(tag);
            glx_StringFree(t);
            GlxDialogItem* pg = glx_NotebookAddPage(item, tag, title.c_str());
            load_items(&pg->object, glx_ResChild(page, "Items"));
        }
    }
    item->value = glx_ResInteger(id, "Value", item->value);
    glx_ItemSetValue(item, item->value);
    if (!glx_ResBoolean(id, "Enabled", true)) glx_ItemDisable(item);
    if (!glx_ResBoolean(id, "Shown", true)) glx_ItemHide(item);
}

// The items of a list cloned into another owner (containers, pages).
void clone_items(const GlxObjectList* list, GlxObject* owner) {
    for (size_t i = 0; i < list->count; ++i) {
        GlxObject* c = glx_ObjectClone(list->items[i]);
        if (c) attach_item(owner, reinterpret_cast<GlxDialogItem*>(c));
    }
}

// A clone of an item: its rectangle, texts, command, value and range,
// flags, colours, hooks, rows, palette cells (images copied), and the items
// it holds (containers, notebook pages), all cloned.
void item_copy_init(GlxObject* src, GlxObject* dst) {
    reinterpret_cast<void (*)(GlxObject*, GlxObject*)>(glx_ClassGetMethod(glx_ObjectClass, GLX_M_COPY_INIT))(src, dst);
    const GlxDialogItem* a = reinterpret_cast<const GlxDialogItem*>(src);
    GlxDialogItem* b = reinterpret_cast<GlxDialogItem*>(dst);
    const ItemPeer* pa = IP(a);
    ItemPeer* pb = IP(b);
    b->rect = a->rect;
    pb->attach = pa->attach;
    b->command = a->command;
    if (a->title) glx_ItemSetTitle(b, a->title);
    b->notify = a->notify;
    b->device = nullptr;
    b->cursor = a->cursor;
    for (int i = 0; i < 8; ++i) b->colors[i] = a->colors[i];
    glx_ItemSetRange(b, a->minimum, a->maximum);
    if (pa->kind == K_TEXT) {
        GlxChar* t = glx_TextItemGetText(a);
        glx_TextItemSetText(b, t);
        glx_StringFree(t);
        if (pa->text_selection_mode) glx_TextItemSetSelectionMode(b, pa->text_selection_mode);
    }
    if (pa->kind == K_LABEL && static_cast<QLabel*>(pa->widget)->wordWrap()) glx__LabelSetWordWrap(b);
    if ((a->flags & GLX_ITEM_DEFAULT) && pa->kind == K_BUTTON) static_cast<QPushButton*>(pb->widget)->setDefault(true);
    for (const std::u16string& r : pa->rows) {
        std::string native = glx_StringToStd(r.c_str());
        glx_ListAppendNative(b, native.c_str());
    }
    pb->selection = pa->selection;
    pb->selection_mode = pa->selection_mode;
    pb->painter = pa->painter;
    pb->painter_data = pa->painter_data;
    if (pa->kind == K_PALETTE && pa->grid_rows > 0) {
        glx_PaletteSetGrid(b, pa->grid_rows, pa->grid_cols, pa->cell_w, pa->cell_h);
        for (size_t i = 0; i < pa->cells.size(); ++i) {
            int row = (int)i / pa->grid_cols, col = (int)i % pa->grid_cols;
            glx_PaletteItemSetTag(b, row, col, pa->cells[i].tag);
            if (pa->cells[i].image) glx_PaletteItemSetImage(b, row, col, glx_ImageCopy(pa->cells[i].image));
        }
        pb->sel_row = pa->sel_row;
        pb->sel_col = pa->sel_col;
    }
    if (pa->kind == K_NOTEBOOK) {
        auto* tabs = static_cast<QTabWidget*>(pa->widget);
        for (size_t i = 0; i < a->children.count; ++i) {
            const GlxDialogItem* page = reinterpret_cast<const GlxDialogItem*>(a->children.items[i]);
            std::string title = tabs->tabText((int)i).toStdString();
            GlxDialogItem* copy = glx_NotebookAddPage(b, page->object.tag, title.c_str());
            if (copy) clone_items(&page->children, &copy->object);
        }
        pb->page_hook = pa->page_hook;
        pb->page_hook_data = pa->page_hook_data;
    } else if (pa->kind == K_CONTAINER) {
        clone_items(&a->children, dst);
    }
    glx_ItemSetValue(b, a->value);
    b->flags = a->flags & ~(GLX_ITEM_DISABLED | GLX_ITEM_HIDDEN);
    if (a->flags & GLX_ITEM_DISABLED) glx_ItemDisable(b);
    if (a->flags & GLX_ITEM_HIDDEN) glx_ItemHide(b);
}

template <ItemKind K>
void item_init(GlxObject* obj) {
    make_peer(reinterpret_cast<GlxDialogItem*>(obj), K);
}

GlxClass* item_class(GlxClass* parent, ItemKind k, const char* name, const char* alias,
                     void (*init)(GlxObject*)) {
    GlxClass* c = glx_ClassCreateSubclass(parent, sizeof(GlxClass));
    glx_ClassSetObjectSize(c, sizeof(GlxDialogItem));
    c->kind = GLX_KIND_ITEM;
    glx_ClassSetMethod(c, GLX_M_INIT, reinterpret_cast<GlxMethod>(init));
    if (k == K_LIST) {
        glx_ClassSetMethod(c, GLX_M_DRAW, reinterpret_cast<GlxMethod>(list_draw));
        glx_ClassSetMethod(c, GLX_M_BUTTON_DOWN, reinterpret_cast<GlxMethod>(list_press));
    }
    if (k == K_PALETTE) {
        glx_ClassSetMethod(c, GLX_M_DRAW, reinterpret_cast<GlxMethod>(palette_draw));
        glx_ClassSetMethod(c, GLX_M_BUTTON_DOWN, reinterpret_cast<GlxMethod>(palette_press));
        glx_ClassSetMethod(c, GLX_M_BUTTON_UP, reinterpret_cast<GlxMethod>(palette_release));
    }
    glx_ClassSetName(c, name);
    glx_ClassAddAlias(c, alias);
    return c;
}

GlxClass* base_item_class() {
    static GlxClass* cls = [] {
        GlxClass* c = glx_ClassCreateSubclass(glx_ObjectClass, sizeof(GlxClass));
        glx_ClassSetObjectSize(c, sizeof(GlxDialogItem));
        c->kind = GLX_KIND_ITEM;
        glx_ClassSetMethod(c, GLX_M_INIT, reinterpret_cast<GlxMethod>(item_init<K_DRAW>));
        glx_ClassSetMethod(c, GLX_M_DESTROY, reinterpret_cast<GlxMethod>(item_destroy));
        glx_ClassSetMethod(c, GLX_M_LOAD_INIT, reinterpret_cast<GlxMethod>(item_load_init));
        glx_ClassSetMethod(c, GLX_M_COPY_INIT, reinterpret_cast<GlxMethod>(item_copy_init));
        glx_ClassSetMethod(c, GLX_M_CHILDREN, reinterpret_cast<GlxMethod>(item_children));
        glx_ClassSetMethod(c, GLX_M_DRAW, reinterpret_cast<GlxMethod>(item_draw));
        glx_ClassSetMethod(c, GLX_M_OPEN_PORT, reinterpret_cast<GlxMethod>(item_open_port));
        for (int s = GLX_M_BUTTON_DOWN; s <= GLX_M_ENTER_LEAVE; ++s)
            glx_ClassSetMethod(c, s, reinterpret_cast<GlxMethod>(item_input));
        glx_ClassSetMethod(c, GLX_M_SET_DEVICE, reinterpret_cast<GlxMethod>(item_set_device));
        glx_ClassSetMethod(c, GLX_M_SET_CURSOR, reinterpret_cast<GlxMethod>(item_set_cursor));
        glx_ClassSetMethod(c, GLX_M_RESIZE, reinterpret_cast<GlxMethod>(item_resize));
        glx_ClassSetMethod(c, GLX_M_OWNER_ITEM_CHANGED, reinterpret_cast<GlxMethod>(owner_noop));
        glx_ClassSetMethod(c, GLX_M_OWNER_ADOPT_ITEM, reinterpret_cast<GlxMethod>(owner_noop));
        glx_ClassSetName(c, "vdialogitem");
        glx_ClassAddAlias(c, "DialogItem");
        return c;
    }();
    return cls;
}

}  // namespace

GlxClass* glx_DialogItemClassGet() { return base_item_class(); }
#define ITEM_CLASS(fn, kind, name, alias)                                                     \
    GlxClass* fn() {                                                                     \
        static GlxClass* c = item_class(base_item_class(), kind, name, alias, item_init<kind>); \
        return c;                                                                        \
    }
ITEM_CLASS(glx_LabelClassGet, K_LABEL, "vlabel", "Label")
ITEM_CLASS(glx_ButtonClassGet, K_BUTTON, "vbutton", "Button")
ITEM_CLASS(glx_TextItemClassGet, K_TEXT, "vtextitem", "TextItem")
ITEM_CLASS(glx_ToggleClassGet, K_TOGGLE, "vtoggle", "Toggle")
ITEM_CLASS(glx_PaletteClassGet, K_PALETTE, "vpalette", "Palette")
ITEM_CLASS(glx_ChoiceClassGet, K_CHOICE, "vchoice", "Choice")
ITEM_CLASS(glx_ComboClassGet, K_COMBO, "vcombo", "Combo")
ITEM_CLASS(glx_ListViewClassGet, K_LIST, "vlistview", "ListView")
ITEM_CLASS(glx_SliderClassGet, K_SLIDER, "vslider", "Slider")
ITEM_CLASS(glx_ScrollBarClassGet, K_SCROLL, "vscrollbar", "ScrollBar")
ITEM_CLASS(glx_ContainerClassGet, K_CONTAINER, "vcontainer", "Container")
ITEM_CLASS(glx_NotebookClassGet, K_NOTEBOOK, "vnotebook", "Notebook")
ITEM_CLASS(glx_NotebookPageClassGet, K_PAGE, "vnotebookpage", "NotebookPage")

GlxDialogItem* glx_ItemCreate(const GlxClass* cls, GlxTag tag, const GlxRect* rect) {
    GlxDialogItem* item = reinterpret_cast<GlxDialogItem*>(glx_ObjectCreate(cls));
    item->object.tag = tag;
    if (rect) item->rect = *rect;
    return item;
}

static void attach(GlxObject* owner, GlxDialogItem* item, GlxDialog* dialog) {
    item->owner = owner;
    item->dialog = dialog;
    ItemPeer* p = IP(item);
    if (p->kind != K_PAGE) {
        p->widget->setParent(container_widget(owner));
        place(item);
        if (!(item->flags & GLX_ITEM_HIDDEN)) p->widget->show();
    }
    for (size_t i = 0; i < item->children.count; ++i)
        attach(&item->object, reinterpret_cast<GlxDialogItem*>(item->children.items[i]), dialog);
    auto adopt = glx_ObjectMethod<void (*)(GlxObject*, GlxDialogItem*)>(owner, GLX_M_OWNER_ADOPT_ITEM);
    if (adopt) adopt(owner, item);
}

namespace {
// Lays out the items of an owner that grew by dx and dy: an item attached
// to both edges of an axis stretches, one attached to the far edge only
// (right, or top: y grows upwards) moves, the others stay.  Containers lay
// out their own items by their own change.  Sizes are not clamped (an item
// of a window shrunk below it has no size on the screen), so that growing
// back restores every item exactly.
void relayout_items(GlxObjectList* items, int dx, int dy) {
    for (size_t i = 0; i < items->count; ++i) {
        GlxDialogItem* it = reinterpret_cast<GlxDialogItem*>(items->items[i]);
        ItemPeer* p = IP(it);
        if (!p || p->kind == K_PAGE) continue;
        GlxRect r = it->rect, old = it->rect;
        unsigned a = p->attach;
        if ((a & GLX_ATTACH_LEFT) && (a & GLX_ATTACH_RIGHT)) r.w = (int16_t)(r.w + dx);
        else if (a & GLX_ATTACH_RIGHT) r.x = (int16_t)(r.x + dx);
        if ((a & GLX_ATTACH_BOTTOM) && (a & GLX_ATTACH_TOP)) r.h = (int16_t)(r.h + dy);
        else if (a & GLX_ATTACH_TOP) r.y = (int16_t)(r.y + dy);
        glx_ItemSetRect(it, &r);
        if (p->kind == K_CONTAINER && (r.w != old.w || r.h != old.h))
            relayout_items(&it->children, r.w - old.w, r.h - old.h);
    }
}
}  // namespace

// Adds a cloned item to its new owner: a dialog, a container or a page.
void attach_item(GlxObject* owner, GlxDialogItem* item) {
    if (owner->cls->kind >= GLX_KIND_DIALOG && owner->cls->kind <= GLX_KIND_NOTICE) {
        glx_DialogAddItem(reinterpret_cast<GlxDialog*>(owner), item);
        return;
    }
    GlxDialogItem* o = reinterpret_cast<GlxDialogItem*>(owner);
    glx_ObjectListAppend(&o->children, &item->object);
    attach(owner, item, o->dialog);
}

void glx_ContainerAddItem(GlxDialogItem* container, GlxDialogItem* item) {
    if (!container || !item) return;
    glx_ObjectListAppend(&container->children, &item->object);
    attach(&container->object, item, container->dialog);
}

void glx_ItemEnable(GlxDialogItem* item) {
    if (!item) return;
    item->flags &= ~GLX_ITEM_DISABLED;
    IP(item)->widget->setEnabled(true);
}
void glx_ItemDisable(GlxDialogItem* item) {
    if (!item) return;
    item->flags |= GLX_ITEM_DISABLED;
    IP(item)->widget->setEnabled(false);
}
bool glx_ItemIsEnabled(const GlxDialogItem* item) { return item && !(item->flags & GLX_ITEM_DISABLED); }
void glx_ItemShow(GlxDialogItem* item) {
    if (!item) return;
    item->flags &= ~GLX_ITEM_HIDDEN;
    if (item->owner && IP(item)->kind != K_PAGE) IP(item)->widget->show();
}
void glx_ItemHide(GlxDialogItem* item) {
    if (!item) return;
    item->flags |= GLX_ITEM_HIDDEN;
    if (IP(item)->kind != K_PAGE) IP(item)->widget->hide();
}
bool glx_ItemIsShown(const GlxDialogItem* item) { return item && !(item->flags & GLX_ITEM_HIDDEN); }

bool glx_DialogItemIsActive(const GlxDialogItem* item) {
    for (int depth = 0; item && depth < 64; ++depth) {
        if (item->flags & (GLX_ITEM_DISABLED | GLX_ITEM_HIDDEN)) return false;
        const GlxObject* o = item->owner;
        if (!o || o->cls->kind != GLX_KIND_ITEM) return true;
        const GlxDialogItem* parent = reinterpret_cast<const GlxDialogItem*>(o);
        // A notebook page is active only while it is the page shown.
        if (IP(item)->kind == K_PAGE) {
            int shown = (int)parent->value;
            if (shown < 0 || shown >= (int)parent->children.count || parent->children.items[shown] != &item->object)
                return false;
        }
        item = parent;
    }
    return true;
}

GlxObject* glx_DialogItemGetOwner(const GlxDialogItem* item) { return item ? item->owner : nullptr; }
void glx_ItemSetNotify(GlxDialogItem* item, GlxItemNotify n) { if (item) item->notify = n; }
void glx_ItemSetTitle(GlxDialogItem* item, const GlxChar* t) {
    if (!item) return;
    glx_StringFree(item->title);
    item->title = glx_StringDup(t ? t : u"");
    apply_title(item);
}
void glx_ItemSetTitleNative(GlxDialogItem* item, const char* t) {
    std::u16string s = glx_StringFromStd(t ? t : "");
    glx_ItemSetTitle(item, s.c_str());
}
void glx_ItemSetAttach(GlxDialogItem* item, unsigned edges) {
    if (item) IP(item)->attach = edges & 15u;
}
unsigned glx_ItemGetAttach(const GlxDialogItem* item) { return item ? IP(item)->attach : 0; }

void glx_ItemSetRect(GlxDialogItem* item, const GlxRect* r) {
    if (!item || !r) return;
    item->rect = *r;
    auto m = glx_ObjectMethod<void (*)(GlxDialogItem*)>(&item->object, GLX_M_RESIZE);
    if (m) m(item);
    IP(item)->blit_only = false;
}
void glx_ItemGetRect(const GlxDialogItem* item, GlxRect* r) { if (item && r) *r = item->rect; }
void glx_ItemGetWindowRect(const GlxDialogItem* item, GlxRect* r) { if (item && r) *r = window_rect(item); }
const GlxColor* glx_ItemGetColor(const GlxDialogItem* item, int attr) {
    if (attr < 0 || attr > 7) return glx_ColorBlack();
    if (item && item->colors[attr]) return item->colors[attr];
    if (attr == GLX_ITEM_COLOR_BACKGROUND || attr == GLX_ITEM_COLOR_LIGHT) return glx_ColorWhite();
    if (attr == GLX_ITEM_COLOR_SHADOW) {
        GlxColor* c = glx_ColorCreate();
        glx_ColorSetRGB(c, 0x8080, 0x8080, 0x8080);
        const GlxColor* s = glx_ColorShared(c);
        glx_ColorFree(c);
        return s;
    }
    return glx_ColorBlack();
}
void glx_ItemSetColor(GlxDialogItem* item, int attr, const GlxColor* color) {
    if (item && attr >= 0 && attr <= 7) item->colors[attr] = color ? glx_ColorShared(color) : nullptr;
}
void glx_ItemDrawBorder(const GlxRect* r, const GlxColor* light, const GlxColor* shadow, const GlxColor* fill) {
    if (!r || r->w <= 0 || r->h <= 0) return;
    glx_StateSave();
    if (fill) {
        glx_StateSetColor(fill);
        glx_DrawFillRect(r->x, r->y, r->w, r->h);
    }
    glx_StateSetColor(shadow ? shadow : glx_ColorBlack());
    glx_DrawFillRect(r->x, r->y, r->w, 1);            // bottom
    glx_DrawFillRect(r->x + r->w - 1, r->y, 1, r->h); // right
    glx_StateSetColor(light ? light : glx_ColorWhite());
    glx_DrawFillRect(r->x, r->y + r->h - 1, r->w, 1); // top
    glx_DrawFillRect(r->x, r->y, 1, r->h - 1);        // left
    glx_StateRestore();
}
GlxCursor* glx_ItemGetCursor(const GlxDialogItem* item) { return item ? item->cursor : nullptr; }
void glx_ItemSetCursor(GlxDialogItem* item, GlxCursor* c) {
    if (!item) return;
    auto m = glx_ObjectMethod<void (*)(GlxDialogItem*, GlxCursor*)>(&item->object, GLX_M_SET_CURSOR);
    if (m) m(item, c);
}
void glx_ItemInvalidate(GlxDialogItem* item) {
    if (!item) return;
    ItemPeer* p = IP(item);
    p->blit_only = false;
    if (p->kind == K_DRAW || p->kind == K_LIST || p->kind == K_PALETTE) {
        if (window_of(item)) run_draw(item, {});
    }
    p->widget->update();
}
void glx_ItemSetFocus(GlxDialogItem* item) { if (item) IP(item)->widget->setFocus(); }

void glx_ItemClick(GlxDialogItem* item) {
    if (!item || !glx_ItemIsEnabled(item)) return;
    ItemPeer* p = IP(item);
    if (p->kind == K_TOGGLE) {
        glx_ToggleSetValue(item, !item->value);
        notify(item, GLX_INPUT_BUTTON_UP);
        if (item->command) command_of(item, nullptr);
        return;
    }
    notify(item, GLX_INPUT_BUTTON_UP);
    command_of(item, nullptr);
}

GlxImage* glx_ItemBackingImage(GlxDialogItem* item) {
    GlxWindow* w = window_of(item);
    if (!item || !w) return nullptr;
    ItemPeer* p = IP(item);
    if (p->kind != K_DRAW && p->kind != K_LIST && p->kind != K_PALETTE) return nullptr;
    ensure_backing(w);
    return WP(w)->backing;
}

// Text items, and the typed text of a combo (its edit field).
void glx_TextItemSetText(GlxDialogItem* item, const GlxChar* text) {
    if (!item) return;
    ItemPeer* p = IP(item);
    if (p->kind == K_COMBO) {
        p->quiet = true;
        static_cast<QComboBox*>(p->widget)->setEditText(qs(text));
        p->quiet = false;
        return;
    }
    if (p->kind != K_TEXT) return;
    static_cast<QLineEdit*>(p->widget)->setText(qs(text));
}
void glx_TextItemSetTextNative(GlxDialogItem* item, const char* text) {
    std::u16string s = glx_StringFromStd(text ? text : "");
    glx_TextItemSetText(item, s.c_str());
}
GlxChar* glx_TextItemGetText(const GlxDialogItem* item) {
    if (item && IP(item)->kind == K_COMBO) return dup_qs(static_cast<QComboBox*>(IP(item)->widget)->currentText());
    if (!item || IP(item)->kind != K_TEXT) return glx_StringDup(u"");
    return dup_qs(static_cast<QLineEdit*>(IP(item)->widget)->text());
}
long glx_TextItemGetInteger(const GlxDialogItem* item) {
    GlxChar* t = glx_TextItemGetText(item);
    long v = 0;
    try {
        v = glx_StringToInteger(t);
    } catch (...) {
        glx_StringFree(t);
        throw;
    }
    glx_StringFree(t);
    return v;
}
namespace {
// Selection mode 1: the whole text is selected when the item takes the
// focus, so that typing replaces it.
class SelectAllOnFocus : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::FocusIn)
            if (auto* e = qobject_cast<QLineEdit*>(obj))
                QTimer::singleShot(0, e, [e] { e->selectAll(); });
        return false;
    }
};
}  // namespace

void glx_TextItemSetSelectionMode(GlxDialogItem* item, int mode) {
    if (!item || IP(item)->kind != K_TEXT) return;
    ItemPeer* p = IP(item);
    if (mode == 1 && p->text_selection_mode != 1) p->widget->installEventFilter(new SelectAllOnFocus(p->widget));
    if (mode != 1 && p->text_selection_mode == 1)
        for (auto* f : p->widget->findChildren<SelectAllOnFocus*>(Qt::FindDirectChildrenOnly)) {
            p->widget->removeEventFilter(f);
            delete f;
        }
    p->text_selection_mode = mode;
}
void glx_TextItemType(GlxDialogItem* item, const char* utf8) {
    if (!item || IP(item)->kind != K_TEXT) return;
    auto* e = static_cast<QLineEdit*>(IP(item)->widget);
    IP(item)->quiet = true;
    e->end(false);
    e->insert(QString::fromUtf8(utf8 ? utf8 : ""));
    IP(item)->quiet = false;
    notify(item, GLX_INPUT_KEY_DOWN);
}

void glx_ToggleSetValue(GlxDialogItem* item, int on) {
    if (!item) return;
    item->value = on ? 1 : 0;
    if (IP(item)->kind == K_TOGGLE) {
        IP(item)->quiet = true;
        static_cast<QCheckBox*>(IP(item)->widget)->setChecked(on != 0);
        IP(item)->quiet = false;
    }
}
int glx_ToggleGetValue(const GlxDialogItem* item) { return item && item->value ? 1 : 0; }

void glx_ItemSetValue(GlxDialogItem* item, long value) {
    if (!item) return;
    ItemPeer* p = IP(item);
    p->quiet = true;
    switch (p->kind) {
    case K_TOGGLE: glx_ToggleSetValue(item, value != 0); break;
    case K_SLIDER: case K_SCROLL:
        value = std::clamp(value, item->minimum, item->maximum);
        static_cast<QAbstractSlider*>(p->widget)->setValue((int)value);
        break;
    case K_CHOICE: case K_COMBO: {
        auto* c = static_cast<QComboBox*>(p->widget);
        if (value < 0 || value >= c->count()) value = c->count() ? 0 : -1;
        c->setCurrentIndex((int)value);
        break;
    }
    case K_NOTEBOOK: glx_NotebookShowPage(item, (int)value); value = item->value; break;
    case K_LIST: glx_ListSetSelection(item, (int)value); break;
    default: break;
    }
    item->value = value;
    p->quiet = false;
}
long glx_ItemGetValue(const GlxDialogItem* item) { return item ? item->value : 0; }
void glx_ItemSetRange(GlxDialogItem* item, long mn, long mx) {
    if (!item) return;
    if (mx < mn) std::swap(mn, mx);
    item->minimum = mn;
    item->maximum = mx;
    ItemPeer* p = IP(item);
    if (p->kind == K_SLIDER || p->kind == K_SCROLL) {
        p->quiet = true;
        static_cast<QAbstractSlider*>(p->widget)->setRange((int)std::clamp<long>(mn, INT32_MIN, INT32_MAX),
                                                           (int)std::clamp<long>(mx, INT32_MIN, INT32_MAX));
        p->quiet = false;
    }
}

void glx_ListSetStrings(GlxDialogItem* item, const GlxChar* const* strings, int count) {
    if (!item) return;
    ItemPeer* p = IP(item);
    p->rows.clear();
    if (p->kind == K_CHOICE || p->kind == K_COMBO) {
        p->quiet = true;
        static_cast<QComboBox*>(p->widget)->clear();
        p->quiet = false;
    }
    for (int i = 0; strings && i < count; ++i) {
        std::string s = glx_StringToStd(strings[i]);
        glx_ListAppendNative(item, s.c_str());
    }
}
void glx_ListAppendNative(GlxDialogItem* item, const char* text) {
    if (!item) return;
    ItemPeer* p = IP(item);
    p->rows.push_back(glx_StringFromStd(text ? text : ""));
    if (p->kind == K_CHOICE || p->kind == K_COMBO) {
        p->quiet = true;
        static_cast<QComboBox*>(p->widget)->addItem(QString::fromUtf8(text ? text : ""));
        p->quiet = false;
        item->value = static_cast<QComboBox*>(p->widget)->currentIndex();
    }
    if (p->kind == K_LIST) p->widget->update();
}
int glx_ListCount(const GlxDialogItem* item) { return item ? (int)IP(item)->rows.size() : 0; }
GlxChar* glx_ListGetString(const GlxDialogItem* item, int row) {
    if (!item || row < 0 || row >= (int)IP(item)->rows.size()) return nullptr;
    return glx_StringDup(IP(item)->rows[(size_t)row].c_str());
}
int glx_ListGetSelection(const GlxDialogItem* item) {
    if (!item) return -1;
    ItemPeer* p = IP(item);
    if (p->kind == K_CHOICE || p->kind == K_COMBO) return static_cast<QComboBox*>(p->widget)->currentIndex();
    return p->selection;
}
void glx_ListSetSelection(GlxDialogItem* item, int row) {
    if (!item) return;
    ItemPeer* p = IP(item);
    if (row < -1 || row >= (int)p->rows.size()) row = -1;
    if (p->kind == K_CHOICE || p->kind == K_COMBO) {
        p->quiet = true;
        static_cast<QComboBox*>(p->widget)->setCurrentIndex(row);
        p->quiet = false;
    }
    p->selection = row;
    item->value = row;
    if (p->kind == K_LIST && window_of(item)) glx_ItemInvalidate(item);
}
void glx_ListViewSetSelectionMode(GlxDialogItem* item, int mode) {
    if (item) IP(item)->selection_mode = std::clamp(mode, 0, 2);
}
void glx_ListViewSetCellPainter(GlxDialogItem* item, GlxCellPainter painter, void* data) {
    if (!item) return;
    IP(item)->painter = painter;
    IP(item)->painter_data = data;
}
bool glx_ListViewPointToCell(const GlxDialogItem* item, int x, int y, int* row, int* column) {
    if (!item) return false;
    ItemPeer* p = IP(item);
    int from_top = item->rect.h - y;
    if (x < 0 || x >= item->rect.w || from_top < 0 || y < 0) return false;
    if (p->kind == K_PALETTE) {
        int r = from_top / p->cell_h, c = x / p->cell_w;
        if (r >= p->grid_rows || c >= p->grid_cols) return false;
        *row = r;
        *column = c;
        return true;
    }
    int r = from_top / kRowHeight;
    if (r >= (int)p->rows.size()) return false;
    *row = r;
    *column = 0;
    return true;
}

void glx_PaletteSetGrid(GlxDialogItem* item, int rows, int cols, int cw, int ch) {
    if (!item || rows < 1 || cols < 1 || rows * cols > 4096 || cw < 1 || ch < 1) return;
    ItemPeer* p = IP(item);
    for (Cell& c : p->cells) glx_ImageDestroy(c.image);
    p->cells.assign((size_t)(rows * cols), Cell{});
    p->grid_rows = rows;
    p->grid_cols = cols;
    p->cell_w = cw;
    p->cell_h = ch;
    p->sel_row = p->sel_col = -1;
}
int glx_PaletteRows(const GlxDialogItem* item) { return item ? IP(item)->grid_rows : 0; }
int glx_PaletteColumns(const GlxDialogItem* item) { return item ? IP(item)->grid_cols : 0; }
static Cell* cell_at(const GlxDialogItem* item, int row, int col) {
    if (!item) return nullptr;
    ItemPeer* p = IP(item);
    if (row < 0 || col < 0 || row >= p->grid_rows || col >= p->grid_cols) return nullptr;
    return &p->cells[(size_t)(row * p->grid_cols + col)];
}
void glx_PaletteItemSetImage(GlxDialogItem* item, int row, int col, GlxImage* image) {
    Cell* c = cell_at(item, row, col);
    if (!c) {
        glx_ImageDestroy(image);
        return;
    }
    if (c->image != image) glx_ImageDestroy(c->image);
    c->image = image;
}
GlxImage* glx_PaletteItemGetImage(const GlxDialogItem* item, int row, int col) {
    Cell* c = cell_at(item, row, col);
    return c ? c->image : nullptr;
}
void glx_PaletteItemSetTag(GlxDialogItem* item, int row, int col, GlxTag tag) {
    if (Cell* c = cell_at(item, row, col)) c->tag = tag;
}
void glx_PaletteItemEnable(GlxDialogItem* item, int row, int col, bool enabled) {
    Cell* c = cell_at(item, row, col);
    if (!c || c->enabled == enabled) return;
    c->enabled = enabled;
    if (window_of(item)) glx_ItemInvalidate(item);
}
bool glx_PaletteItemIsEnabled(const GlxDialogItem* item, int row, int col) {
    Cell* c = cell_at(item, row, col);
    return c && c->enabled;
}
GlxTag glx_PaletteItemGetTag(const GlxDialogItem* item, int row, int col) {
    Cell* c = cell_at(item, row, col);
    return c ? c->tag : nullptr;
}
bool glx_PaletteSelectItem(GlxDialogItem* item, GlxTag tag) {
    if (!item || !tag) return false;
    ItemPeer* p = IP(item);
    for (int i = 0; i < (int)p->cells.size(); ++i)
        if (p->cells[(size_t)i].tag == tag) {
            glx_PaletteSelectCell(item, i / p->grid_cols, i % p->grid_cols);
            return true;
        }
    return false;
}
void glx_PaletteSelectCell(GlxDialogItem* item, int row, int col) {
    if (!cell_at(item, row, col)) return;
    IP(item)->sel_row = row;
    IP(item)->sel_col = col;
    if (window_of(item)) glx_ItemInvalidate(item);
}
void glx_PaletteClearSelection(GlxDialogItem* item) {
    if (!item || IP(item)->kind != K_PALETTE) return;
    ItemPeer* p = IP(item);
    if (p->sel_row < 0 && p->sel_col < 0) return;
    p->sel_row = p->sel_col = -1;
    if (window_of(item)) glx_ItemInvalidate(item);
}
bool glx_PaletteGetSelection(const GlxDialogItem* item, int* row, int* col) {
    if (!item || IP(item)->sel_row < 0) return false;
    *row = IP(item)->sel_row;
    *col = IP(item)->sel_col;
    return true;
}

GlxDialogItem* glx_NotebookAddPage(GlxDialogItem* nb, GlxTag tag, const char* title) {
    if (!nb || IP(nb)->kind != K_NOTEBOOK) return nullptr;
    GlxDialogItem* page = glx_ItemCreate(glx_NotebookPageClass, tag, nullptr);
    auto* tabs = static_cast<QTabWidget*>(IP(nb)->widget);
    IP(nb)->quiet = true;
    glx_ObjectListAppend(&nb->children, &page->object);
    tabs->addTab(IP(page)->widget, QString::fromUtf8(title ? title : ""));
    IP(nb)->quiet = false;
    page->owner = &nb->object;
    page->dialog = nb->dialog;
    QRect area = tabs->contentsRect();
    page->rect = glx_RectMake(0, 0, std::max<int>(nb->rect.w, 1), std::max<int>(nb->rect.h - 24, 1));
    (void)area;
    nb->value = tabs->currentIndex();
    return page;
}
int glx_NotebookPageCount(const GlxDialogItem* nb) { return nb ? (int)nb->children.count : 0; }
GlxDialogItem* glx_NotebookPageAt(const GlxDialogItem* nb, int i) {
    if (!nb || i < 0 || i >= (int)nb->children.count) return nullptr;
    return reinterpret_cast<GlxDialogItem*>(nb->children.items[i]);
}
void glx_NotebookShowPage(GlxDialogItem* nb, int i) {
    if (!nb || IP(nb)->kind != K_NOTEBOOK || i < 0 || i >= (int)nb->children.count) return;
    auto* tabs = static_cast<QTabWidget*>(IP(nb)->widget);
    if (tabs->currentIndex() == i) {
        nb->value = i;
        ItemPeer* ip = IP(nb);
        if (ip->page_hook) ip->page_hook(nb, glx_NotebookPageAt(nb, i), ip->page_hook_data);
        return;
    }
    tabs->setCurrentIndex(i);   // the page-shown hook runs from the signal
}
int glx_NotebookCurrentPage(const GlxDialogItem* nb) { return nb ? (int)nb->value : -1; }
void glx_NotebookSetPageShownHook(GlxDialogItem* nb, GlxPageShownHook hook, void* data) {
    if (!nb) return;
    IP(nb)->page_hook = hook;
    IP(nb)->page_hook_data = data;
}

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

namespace {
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
}  // namespace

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
    glx_ClassSetMethod(c, GLX_M_DESTROY, reinterpret_cast<GlxMethod>(dialog_destroy));
    glx_ClassSetMethod(c, GLX_M_LOAD_INIT, reinterpret_cast<GlxMethod>(dialog_load_init));
    glx_ClassSetMethod(c, GLX_M_COPY_INIT, reinterpret_cast<GlxMethod>(dialog_copy_init));
    glx_ClassSetMethod(c, GLX_M_CHILDREN, reinterpret_cast<GlxMethod>(dialog_children));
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
        auto m = glx_ObjectMethod<int (*)(GlxObject*, GlxTag, void*)>(o, GLX_M_ISSUE_COMMAND);
        if (m && m(o, command, data)) return 1;
        o = item->dialog ? &item->dialog->window.object : nullptr;
    }
    if (o && o->cls->kind >= GLX_KIND_DIALOG && o->cls->kind <= GLX_KIND_NOTICE) {
        // The dialog's class first (a confirmation turns its buttons into
        // its actions), then the hook its owner installed.
        GlxDialog* d = reinterpret_cast<GlxDialog*>(o);
        auto m = glx_ObjectMethod<int (*)(GlxObject*, GlxTag, void*)>(o, GLX_M_ISSUE_COMMAND);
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
    if (item && IP(item)->kind == K_LABEL) static_cast<QLabel*>(IP(item)->widget)->setWordWrap(true);
}
void* glx__WindowWidget(GlxWindow* w) { return w ? WP(w)->widget.data() : nullptr; }
GlxMenu* glx__WindowMenuBar(const GlxWindow* w) { return w ? WP(w)->menubar : nullptr; }
void glx__WindowSetMenuBar(GlxWindow* w, GlxMenu* bar, void* qmenubar) {
    WinPeer* p = WP(w);
    if (p->menubar && p->menubar != bar) glx_MenuDestroy(p->menubar);
    if (p->qbar && p->qbar != qmenubar) delete p->qbar;
    p->menubar = bar;
    p->qbar = static_cast<QMenuBar*>(qmenubar);
    window_apply_rect(w);
}

// ---- registration -----------------------------------------------------------------------------------------------------

void glx_UiRegisterClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    glx_UiStart();
    glx__flush_hook = flush_windows;
    QCoreApplication::instance()->installEventFilter(new WindowInputFilter());
    (void)glx_WindowClass; (void)glx_DialogClass; (void)glx_ConfirmClass; (void)glx_NoticeClass;
    (void)glx_DialogItemClass; (void)glx_LabelClass; (void)glx_ButtonClass; (void)glx_TextItemClass;
    (void)glx_ToggleClass; (void)glx_PaletteClass; (void)glx_ChoiceClass; (void)glx_ComboClass;
    (void)glx_ListViewClass; (void)glx_SliderClass; (void)glx_ScrollBarClass; (void)glx_ContainerClass;
    (void)glx_NotebookClass; (void)glx_NotebookPageClass; (void)glx_MenuClass; (void)glx_MenuBarClass;
    (void)glx_ImageClass;
}

// ---- the input method ------------------------------------------------------------------------------------------------

GlxClass* glx_InputClassGet() {
    static GlxClass* cls = [] {
        GlxClass* c = glx_ClassCreateSubclass(glx_ObjectClass, sizeof(GlxClass));
        glx_ClassSetObjectSize(c, sizeof(GlxInput));
        c->kind = GLX_KIND_INPUT;
        glx_ClassSetName(c, "vinput");
        glx_ClassAddAlias(c, "Input");
        return c;
    }();
    return cls;
}

static void input_enable(GlxInput* in, bool on) {
    if (!in || !in->item || !in->item->object.priv) return;
    IP(in->item)->widget->setAttribute(Qt::WA_InputMethodEnabled, on);
}

void glx_InputOpen(GlxInput* in) { if (in) in->open = 1; }
void glx_InputClose(GlxInput* in) {
    if (!in) return;
    input_enable(in, false);
    in->open = 0;
    in->focused = 0;
    in->item = nullptr;
}
void glx_InputSetWindow(GlxInput* in, GlxDialogItem* item) {
    if (!in) return;
    if (in->item != item) input_enable(in, false);
    in->item = item;
}
void glx_InputFocusIn(GlxInput* in) {
    if (!in || !in->open) return;
    in->focused = 1;
    input_enable(in, true);
}
void glx_InputFocusOut(GlxInput* in) {
    if (!in) return;
    in->focused = 0;
    input_enable(in, false);
}
