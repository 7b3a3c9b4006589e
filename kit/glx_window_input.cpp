// glx_window_input.cpp - input translation between the host toolkit and
// the kit: key codes and modifiers both ways, delivery of input to
// filters, a waiting caller or the item's input slot, the window-wide
// filter that reports input to window classes, simulated input (tests
// drive dialogs with it), and the input method's object.
//
// Invariants: kit coordinates are y-up within the item (or the window's
// content); a nested wait (glx_WindowNextInput) takes the events of its
// window before any item does.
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
#include <QWheelEvent>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kit/glx_window_peer.h"

using namespace glx_win;

namespace glx_win {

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
    {Qt::Key_Backtab, GLX_KEY_TAB},   // Shift+Tab, the Shift kept in the modifiers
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
    // A character beyond 16 bits (an emoji from an input method) has no
    // kit code: its first unit alone would be half a character.
    if (!text.isEmpty() && text.at(0).isSurrogate()) return 0;
    if (!text.isEmpty()) return text.at(0).unicode();
    return k & 0xffff;
}

int key_of(const QKeyEvent* e) { return key_code(e->key(), e->modifiers(), e->text()); }

// The character a key types, given apart from its code: the first unit of
// its text unless that is a control character (Return, Tab, Backspace,
// Escape and Delete type none) or half of a character beyond 16 bits,
// which the kit's 16-bit characters cannot hold (none either); a keypad
// digit or sign types its character though its code is the keypad key's.
int char_of(const QKeyEvent* e) {
    const QString text = e->text();
    if (text.isEmpty() || text.at(0).isSurrogate()) return 0;
    const int c = text.at(0).unicode();
    return c < 0x20 || c == 0x7F ? 0 : c;
}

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
            *text = QString(QChar(char16_t(p.host)));   // the sign the key types, as the keyboard gives it
            return;
        }
    if (kit > 0xffff) {
        // A character beyond 16 bits, as an input method types one.
        const char32_t u = char32_t(kit);
        *text = QString::fromUcs4(&u, 1);
        *host = Qt::Key_unknown;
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

// Filters, then a waiter, then the item's input slot.  A filter's
// answer comes back as it is (GLX_FILTER_HOLD: the caller holds the key).
int deliver(GlxInputEvent* e) {
    if (int r = glx__RunInputFilters(e)) return r;
    if (g_waiter && (!g_waiter->window || g_waiter->window == e->window) &&
        e->type != GLX_INPUT_ENTER && e->type != GLX_INPUT_LEAVE) {
        g_waiter->event = *e;
        g_waiter->got = true;
        glx_EventLoopStop();
        return 1;
    }
    if (!e->item) return 0;
    auto m = glx_InputMethod(e->item->object.cls, input_slot(e->type));
    int handled = 0;
    try {
        if (m) handled = m(e->item, e);
    } catch (const GlxException& x) {
        glx_DebugStdio(glx_DebugStderr(), "kit: input method raised: %s\n", x.what());
    }
    return handled;
}

// The enabled menu entry of a bar (its submenus included) whose shortcut
// is the key, or null.
static QAction* shortcut_entry(const QList<QAction*>& actions, const QKeySequence& key, int depth = 0) {
    if (depth > 32) return nullptr;
    for (QAction* a : actions) {
        if (!a->isEnabled() || !a->isVisible() || a->isSeparator()) continue;
        if (QMenu* sub = a->menu()) {
            if (QAction* hit = shortcut_entry(sub->actions(), key, depth + 1)) return hit;
            continue;
        }
        for (const QKeySequence& s : a->shortcuts())
            if (s.matches(key) == QKeySequence::ExactMatch) return a;
    }
    return nullptr;
}

// ---- keys held by a filter ----------------------------------------------------------------
// A key a filter holds is kept as the host's event with its drawing area;
// keys typed after it are kept behind it, so that the area gets every key
// in the order it was typed.  They go again from the event loop once a
// filter is popped; one held again goes back to the front.
namespace {
struct HeldKey {
    QPointer<QWidget> target;
    std::unique_ptr<QKeyEvent> event;
    size_t level;                    // the filters' suspensions when it was held
};
std::deque<HeldKey> g_held;
bool g_replaying = false;            // the held keys are being delivered
bool g_replay_posted = false;
const QEvent* g_replayed = nullptr;  // the held key being delivered now
bool g_held_again = false;

void replay_held_keys() {
    g_replay_posted = false;
    if (g_replaying) return;         // a nested loop of a key being delivered
    g_replaying = true;
    while (!g_held.empty()) {
        // Keys held before a window that waits for an answer came up wait
        // for its end.
        if (g_held.front().level < glx__InputFilterSuspensions()) break;
        HeldKey k = std::move(g_held.front());
        g_held.pop_front();
        if (!k.target) continue;     // its area went meanwhile
        g_replayed = k.event.get();
        g_held_again = false;
        QCoreApplication::sendEvent(k.target.data(), k.event.get());
        g_replayed = nullptr;
        if (g_held_again) break;     // a filter still holds keys: wait for its pop
    }
    g_replaying = false;
}
}  // namespace

// A key goes behind the keys held before it, in order; not behind those
// held before a window that waits for an answer came up (they wait for its
// end, its own keys do not).
bool key_goes_behind_held(const QKeyEvent* ev) {
    return !g_held.empty() && ev != g_replayed && g_held.back().level >= glx__InputFilterSuspensions();
}

void hold_key(QWidget* target, QKeyEvent* ev) {
    HeldKey k{QPointer<QWidget>(target), std::unique_ptr<QKeyEvent>(ev->clone()), glx__InputFilterSuspensions()};
    if (ev == g_replayed) {
        g_held_again = true;
        g_held.push_front(std::move(k));
    } else {
        g_held.push_back(std::move(k));
    }
    ev->accept();
}

}  // namespace glx_win

void glx__HeldKeysSchedule() {
    using namespace glx_win;
    if (g_held.empty() || g_replay_posted || !QCoreApplication::instance()) return;
    g_replay_posted = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { replay_held_keys(); });
}

namespace glx_win {

static bool g_asking_widget = false;    // a key's widget is being asked whether it uses the key

// The key sequence of a pressed key, or an empty one for a modifier alone.
static QKeySequence pressed_key(const QKeyEvent* k) {
    if (k->key() == 0 || k->key() == Qt::Key_unknown || k->key() == Qt::Key_Control || k->key() == Qt::Key_Shift ||
        k->key() == Qt::Key_Alt || k->key() == Qt::Key_Meta)
        return QKeySequence();
    Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(k->key())));
}

// A key that reached a container window itself (none of the windows
// inside it has the keyboard, or none is open): the entry of the
// container's own menu bar whose key it is runs.  The container's keys
// are never offered to the host's shortcuts (see glx_MdiAttach): the
// windows inside have the same keys in their menus, and the host would
// find two entries for one key and run neither.
static bool pass_key_to_container_bar(KitWindow* top, QKeyEvent* k) {
    if (!top->w_ || k->isAutoRepeat()) return false;
    WinPeer* p = WP(top->w_);
    if (!p->mdi || !p->qbar) return false;
    QKeySequence key = pressed_key(k);
    if (key.isEmpty()) return false;
    QAction* entry = shortcut_entry(p->qbar->actions(), key);
    if (!entry) return false;
    entry->trigger();
    return true;
}

// A key pressed in a tool window that has a key owner: when the owner's
// menus hold it as a shortcut and the widget with the focus does not use
// it itself (the host's shortcut-override question, which a text field
// answers for its editing keys), the owner's entry runs as if the key had
// been pressed there.  Answers whether the key was passed on.
static bool pass_key_to_owner(KitWindow* top, QWidget* widget, QKeyEvent* k) {
    if (g_asking_widget || !top->w_ || k->isAutoRepeat()) return false;
    WinPeer* p = WP(top->w_);
    if (!p->key_owner) return false;
    GlxWindow* owner = p->key_owner(top->w_, p->key_owner_data);
    if (!owner || owner == top->w_ || !owner->object.priv || !owner->is_open) return false;
    QMenuBar* bar = WP(owner)->qbar;
    if (!bar) return false;
    QKeySequence key = pressed_key(k);
    if (key.isEmpty()) return false;
    QAction* entry = shortcut_entry(bar->actions(), key);
    if (!entry) return false;
    QKeyEvent ask(QEvent::ShortcutOverride, k->key(), k->modifiers(), k->text());
    ask.ignore();
    g_asking_widget = true;
    QCoreApplication::sendEvent(widget, &ask);
    g_asking_widget = false;
    if (ask.isAccepted()) return false;          // the widget's own key
    entry->trigger();
    return true;
}

// The application-wide filter that reports input to window classes.
class WindowInputFilter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev == g_replayed) return false;   // a held key, reported when it was typed
        int type = 0;
        switch (ev->type()) {
        case QEvent::WindowActivate:
            if (auto* w = qobject_cast<QWidget*>(obj); w && w->isWindow()) note_activated(w);
            return false;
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
            if (ev->type() == QEvent::KeyPress &&
                (pass_key_to_container_bar(top, k) || pass_key_to_owner(top, widget, k)))
                return true;
            e.key = key_of(k);
            e.ch = char_of(k);
            e.modifiers = modifiers_of(k->modifiers());
        } else if (auto* m = dynamic_cast<QMouseEvent*>(ev)) {
            QWidget* content = WP(top->w_)->content;
            QPoint p = widget->mapTo(top, m->position().toPoint()) - content->pos();
            e.x = p.x();
            e.y = content->height() - p.y();
            e.modifiers = modifiers_of(m->modifiers());
            e.button = m->button() == Qt::RightButton ? 2 : m->button() == Qt::MiddleButton ? 1 : 0;
        }
        // A press or release on a host widget of an item (a button, a
        // toggle, a choice, a scroll bar) meets the input filters as the
        // drawing areas' input does: while a filter takes presses (events
        // flushed during a save, a transfer), no button runs its command.
        if (type == GLX_INPUT_BUTTON_DOWN || type == GLX_INPUT_BUTTON_UP) {
            QWidget* host = widget;
            while (host && host != top && !host->property("glxItem").isValid()) host = host->parentWidget();
            if (host && host != top && !dynamic_cast<DrawArea*>(host)) {
                GlxInputEvent f = e;
                f.item = static_cast<GlxDialogItem*>(host->property("glxItem").value<void*>());
                if (glx__RunInputFilters(&f)) return true;
            }
        }
        window_event(top->w_, &e);
        return false;   // the widget still gets the event
    }
};

void install_input_filter() { QCoreApplication::instance()->installEventFilter(new WindowInputFilter()); }

// A text item whose keys go to the input filters first: a key a filter
// takes does not reach the field.
class KeysToFilters : public QObject {
public:
    KeysToFilters(QObject* parent, GlxDialogItem* item) : QObject(parent), item_(item) {}
    bool eventFilter(QObject*, QEvent* ev) override {
        if (ev->type() != QEvent::KeyPress && ev->type() != QEvent::KeyRelease) return false;
        auto* k = static_cast<QKeyEvent*>(ev);
        GlxInputEvent e{};
        e.type = ev->type() == QEvent::KeyPress ? GLX_INPUT_KEY_DOWN : GLX_INPUT_KEY_UP;
        e.item = item_;
        e.window = window_of(item_);
        e.time = glx__NowMs();
        e.key = key_of(k);
        e.ch = char_of(k);
        e.modifiers = modifiers_of(k->modifiers());
        return glx__RunInputFilters(&e) != 0;
    }

private:
    GlxDialogItem* item_;
};

}  // namespace glx_win

void glx_TextItemSetKeysToFilters(GlxDialogItem* item, int on) {
    if (!item || IP(item)->kind != K_TEXT) return;
    QWidget* w = IP(item)->widget;
    // (The class has no meta-object of its own: found by a dynamic cast.)
    KeysToFilters* present = nullptr;
    for (QObject* child : w->children())
        if (auto* f = dynamic_cast<KeysToFilters*>(child)) present = f;
    if (on && !present) w->installEventFilter(new KeysToFilters(w, item));
    if (!on && present) {
        w->removeEventFilter(present);
        delete present;
    }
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
    // Simulated input has no host event to hold: a held key is swallowed.
    return deliver(e) ? 1 : 0;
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
        if (e->time) ev.setTimestamp(e->time);   // when the press was made, as the host tells it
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
    case GLX_INPUT_WHEEL: {
        QWheelEvent ev(QPointF(at), global, QPoint(), QPoint(0, 120 * e->detail), Qt::NoButton, mods,
                       Qt::NoScrollPhase, false);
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

// The host's own step for a typed key: the widget with the focus is asked
// whether it uses the key, then the shortcuts of the active window are
// tried; true when a shortcut took the key.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);
QT_END_NAMESPACE

int glx_SimulateTypedKey(int key, int modifiers) {
    // Where the keyboard's keys go: the focus widget of the active window,
    // the window itself when no widget in it has the focus.
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    if (!target) return 0;
    QPointer<QWidget> guard(target);
    int host = 0;
    QString text;
    Qt::KeyboardModifiers mods;
    if (modifiers & GLX_MOD_SHIFT) mods |= Qt::ShiftModifier;
    if (modifiers & GLX_MOD_CONTROL) mods |= Qt::ControlModifier;
    if (modifiers & GLX_MOD_ALT) mods |= Qt::AltModifier;
    host_key(key, &host, &mods, &text);
    ulong now = ulong(glx__NowMs());
    if (qt_sendShortcutOverrideEvent(target, now, host, mods, text, false, 1)) return 1;
    if (!guard) return 1;
    QKeyEvent press(QEvent::KeyPress, host, mods, text);
    bool taken = QApplication::sendEvent(target, &press);
    if (guard) {
        QKeyEvent release(QEvent::KeyRelease, host, mods, text);
        QApplication::sendEvent(target, &release);
    }
    return taken ? 1 : 0;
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

