// glx_window_peer.h - what the window files of the kit share: the host
// peers of windows and items, the drawing-area and window widgets, and the
// helpers between them.  Private to glx_window.cpp (windows, the
// multi-document container, dialogs), glx_item.cpp (items, loading and
// cloning), glx_list.cpp (lists, palettes and notebooks),
// glx_window_input.cpp (input translation), and the kit files that add
// item calls over the peers (glx_listscroll.cpp, glx_itemtip.cpp).
//
// It names host-toolkit classes but includes none of their headers: every
// file that includes it has included the toolkit's headers first.
#pragma once
#include "kit/glx_dialog.h"
#include "kit/glx_draw.h"
#include "kit/glx_filter.h"
#include "kit/glx_ui_internal.h"

#include <string>
#include <vector>

namespace glx_win {

// ---- peers -------------------------------------------------------------------------

enum ItemKind {
    K_DRAW, K_LABEL, K_BUTTON, K_TEXT, K_TOGGLE, K_PALETTE, K_CHOICE, K_COMBO, K_LIST,
    K_SLIDER, K_SCROLL, K_CONTAINER, K_NOTEBOOK, K_PAGE,
};

struct Cell {
    GlxImage* image = nullptr;
    GlxTag tag = nullptr;
    bool enabled = true;             // a disabled cell is drawn greyed and takes no clicks
    std::u16string title;            // drawn below the picture (centred without one)
};

struct ItemPeer {
    ItemKind kind;
    QWidget* widget = nullptr;
    bool drawn = false;              // drawing areas: the draw method ran once
    bool blit_only = false;          // next paint only shows the backing
    // Drawn straight into the host's backing store in its paint event: the
    // window's backing image does not hold its picture (until it is made).
    bool straight = false;
    GlxRect drawn_at{};              // the window rectangle it last drew in
    bool drawing = false;            // its draw method is running now
    // Invalidated while its window had no backing image: not drawn then,
    // drawn before its picture is next shown or used (glx_ItemInvalidate).
    bool stale = false;
    // lists
    std::vector<std::u16string> rows;
    int selection = -1;
    int selection_mode = 1;
    GlxCellPainter painter = nullptr;
    void* painter_data = nullptr;
    int top_row = 0;                 // the first row shown (list views scroll)
    int row_height = 18;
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
    bool sub_untitled = false;       // the frame's title waits for its first opening
    // A floating tool window's key owner: the window whose menus hold the
    // shortcuts the tool window does not use itself (glx_WindowSetKeyOwner).
    GlxKeyOwnerFunc key_owner = nullptr;
    void* key_owner_data = nullptr;
    // The order the window was made in (glx_WindowOpenList lists by it).
    unsigned long serial = 0;
    // The host painted the window on the screen since it was last opened
    // (glx_WindowIsShown).
    bool shown = false;
    bool busy = false;               // glx_WindowSetBusy
};

inline ItemPeer* IP(const GlxDialogItem* it) { return static_cast<ItemPeer*>(it->object.priv); }
inline WinPeer* WP(const GlxWindow* w) { return static_cast<WinPeer*>(w->object.priv); }

// Window of an item, and the item's rectangle in window coordinates.
GlxWindow* window_of(const GlxDialogItem* item);
// A drawing item's content changed: drawn now when shown, else at its next paint.
void content_changed(GlxDialogItem* item);
GlxRect window_rect(const GlxDialogItem* item);
// The item's widget placed from its rectangle (rows top-down).
void place(GlxDialogItem* item);
// The widget an owner (window or container item) holds its items in.
QWidget* container_widget(GlxObject* owner);
void ensure_backing(GlxWindow* w);
void dispose_later(QObject* o);
QString qs(const GlxChar* s);
GlxChar* dup_qs(const QString& s);

// ---- input translation (glx_window_input.cpp) ----
int modifiers_of(Qt::KeyboardModifiers m);
int key_of(const QKeyEvent* e);
// The character a key types (0 for none or a control character).
int char_of(const QKeyEvent* e);
int input_slot(int type);
// Filters, then a waiter, then the item's input slot.
int deliver(GlxInputEvent* e);
void install_input_filter();
// Keys of a drawing area that a filter holds: whether a key must wait
// behind keys already held, and keep it (delivered again later, in order).
bool key_goes_behind_held(const QKeyEvent* ev);
void hold_key(QWidget* target, QKeyEvent* ev);
// A top-level window of the program took the keyboard (the input filter
// tells it): it goes first in the order glx_WindowClose gives the keyboard
// back in.
void note_activated(QWidget* top);

// ---- drawing areas and windows (glx_window.cpp) ----
void run_draw(GlxDialogItem* item, const std::vector<GlxRect>& exposed);
void open_port_clipped(GlxDialogItem* item, const std::vector<GlxRect>& exposed);
int window_event(GlxWindow* w, GlxInputEvent* e);
void relayout_window(GlxWindow* w);
void window_apply_rect(GlxWindow* w);
void load_items(GlxObject* owner, GlxResId list);

// ---- items (glx_item.cpp) ----
void notify(GlxDialogItem* item, int type, int clicks = 0, int key = 0);   // clicks: the pointer's click count
void command_of(GlxDialogItem* item, void* data);
void relayout_items(GlxObjectList* items, int dx, int dy);
// Gives an item (and the items it holds) its owner and dialog, and shows it.
void attach(GlxObject* owner, GlxDialogItem* item, GlxDialog* dialog);
// The items of a list cloned into another owner (containers, pages).
void clone_items(const GlxObjectList* list, GlxObject* owner);

// ---- lists and palettes (glx_list.cpp) ----
void list_draw(GlxDialogItem* item);
int list_press(GlxDialogItem* item, GlxInputEvent* e);
int list_drag(GlxDialogItem* item, GlxInputEvent* e);
int list_release(GlxDialogItem* item, GlxInputEvent* e);
void palette_draw(GlxDialogItem* item);
void notebook_page_colour(GlxDialogItem* page);
int palette_press(GlxDialogItem* item, GlxInputEvent* e);
int palette_release(GlxDialogItem* item, GlxInputEvent* e);
// The wheel over a list view scrolls it by a row a notch (glx_listscroll.cpp).
void list_wheel(GlxDialogItem* item, int notches);

// ---- the drawing area widget ------------------------------------------------------------

class DrawArea;
// The drawing area whose paint event is drawing now: the flush of its own
// drawing need not ask it to paint again (it shows the backing next).
extern DrawArea* g_painting;
// A drawing area's paint event (glx_window.cpp), given the device the host
// paints it on and the offset of the area's origin from the device's
// (QWidget::redirected).
void paint_area(DrawArea* area, QPaintEvent* ev, QPaintDevice* device, QPoint offset);

class DrawArea : public QWidget {
public:
    explicit DrawArea(GlxDialogItem* item) : item_(item) {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        // Not marked as painting every pixel itself: the host would then move
        // the area by copying its pixels on the screen, and in a window half
        // under another one it copied them over the window on top.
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
        // Tab and Shift+Tab of an area that takes them go to its key
        // method before the host's focus chain sees them.
        if (item_ && (item_->flags & GLX_ITEM_TAKES_TAB) && ev->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(ev);
            if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
                !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                keyPressEvent(k);
                return true;
            }
        }
        return QWidget::event(ev);
    }
    void paintEvent(QPaintEvent* ev) override {
        QPoint offset;
        QPaintDevice* device = redirected(&offset);
        paint_area(this, ev, device, offset);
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
        // A double click is counted by when the user pressed (the host's
        // time of the press), not by when the program got to the press: a
        // first press whose work takes longer than the double-click
        // interval still makes a double click with the second.
        uint32_t now = ev->timestamp() ? uint32_t(ev->timestamp()) : glx__NowMs();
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
    // The wheel scrolls a list view by a row a notch; over a drawing area
    // it is an input event of its own (GLX_INPUT_WHEEL, the notches in
    // `detail`); elsewhere it is the host's.
    void wheelEvent(QWheelEvent* ev) override {
        ItemKind kind = IP(item_)->kind;
        if (kind != K_LIST && kind != K_DRAW) return QWidget::wheelEvent(ev);
        QPoint d = ev->angleDelta();
        int delta = d.y() ? d.y() : d.x();
        int notches = delta / 120 ? delta / 120 : (delta > 0) - (delta < 0);
        if (notches && kind == K_LIST) list_wheel(item_, -notches);
        if (notches && kind == K_DRAW) {
            GlxInputEvent e = base(GLX_INPUT_WHEEL, ev->position(), ev->modifiers());
            if (!d.y()) e.modifiers |= GLX_MOD_SHIFT;   // a sideways wheel scrolls across
            e.detail = notches;
            deliver(&e);
        }
        ev->accept();
    }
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
    void keyPressEvent(QKeyEvent* ev) override { key_event(GLX_INPUT_KEY_DOWN, ev); }
    void keyReleaseEvent(QKeyEvent* ev) override { key_event(GLX_INPUT_KEY_UP, ev); }
    void key_event(int type, QKeyEvent* ev) {
        if (key_goes_behind_held(ev)) return hold_key(this, ev);
        GlxInputEvent e = base(type, mapFromGlobal(QCursor::pos()), ev->modifiers());
        e.key = key_of(ev);
        e.ch = char_of(ev);
        if (deliver(&e) == GLX_FILTER_HOLD) hold_key(this, ev);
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
        auto m = glx_ObjectMethod<GLX_M_FOCUS_IN>(&item_->object);
        if (m) m(item_);
    }
    void focusOutEvent(QFocusEvent*) override {
        auto m = glx_ObjectMethod<GLX_M_FOCUS_OUT>(&item_->object);
        if (m) m(item_);
    }
};

// ---- the window widget ---------------------------------------------------------------------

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
    // Any window, top-level or inside a container, hears when its window
    // stops being the active one (a modal dialog or another program took
    // the keyboard).
    void changeEvent(QEvent* ev) override {
        QWidget::changeEvent(ev);
        if (ev->type() != QEvent::ActivationChange) return;
        if (isWindow() && isActiveWindow()) configured(0, GLX_INPUT_ACTIVATE);
        else if (!isActiveWindow() && w_ && w_->is_open) configured(0, GLX_INPUT_DEACTIVATE);
    }
};

}  // namespace glx_win

// Adds a cloned item to its new owner: a dialog, a container or a page.
void attach_item(GlxObject* owner, GlxDialogItem* item);
