// glx_dialog.cpp - confirmations, notices and menus over Qt Widgets.
//
// Confirmations and notices are dialogs whose buttons are ordinary kit
// items: the buttons issue their tags as commands, which the classes turn
// into their actions.  A menu owns its host menu and its entries; a menu
// bar's commands go to the dialog that holds it.  Windows, items and the
// dialog class itself are in glx_window.cpp and glx_item.cpp.
#include "kit/glx_dialog.h"
#include "kit/glx_font.h"
#include "kit/glx_ui_internal.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

// Puts confirmations, notices and menus on Qt as kit classes. A button's command tag is mapped to
// a press function, which runs the caller's hook and may close the dialog: a confirmation after
// its hook agrees, a notice before its hook runs. A menu keeps its Qt side in a MenuPeer behind
// object.priv, where the entry list, the host menu and a shown host bar must stay in step. A
// chosen entry issues its command to the menu's dialog, or to the menu itself when it has none.
struct GlxMenu {
    GlxObject object;
};

// Null gives a null QString, so callers can pass an unset title or label straight through.
static QString qs(const GlxChar* s) {
    return s ? QString::fromUtf16(s, (qsizetype)glx_StringLength(s)) : QString();
}

// ---- confirmations ---------------------------------------------------------------------------------------

namespace {
struct ButtonSpec {
    unsigned flag;
    const char* tag;
    const char* label;
};
// The order here is the order on screen, left to right, since layout_buttons places the last row
// first from the right edge. The tags serve both as item names and as commands.
const ButtonSpec kConfirmButtons[] = {
    {GLX_CONFIRM_OK, "OK", "OK"},           {GLX_CONFIRM_APPLY, "APPLY", "Apply"},
    {GLX_CONFIRM_RESET, "RESET", "Reset"},  {GLX_CONFIRM_DEFAULTS, "DEFAULTS", "Defaults"},
    {GLX_CONFIRM_CANCEL, "CANCEL", "Cancel"}, {GLX_CONFIRM_HELP, "HELP", "Help"},
};

// Places the shown buttons from the right edge inwards, 72 wide with 4 between them. In a window
// 300 wide showing OK and Cancel, x starts at 292, Cancel goes to 216 and OK to 140. A hidden
// button takes no room, so the others close up.
void layout_buttons(GlxDialog* d, const ButtonSpec* specs, int n, unsigned shown) {
    int x = d->window.rect.w - 8;
    for (int i = n - 1; i >= 0; --i) {
        GlxDialogItem* b = glx_DialogFindItemNamed(d, specs[i].tag);
        if (!b) continue;
        if (shown & specs[i].flag) {
            x -= 76;
            GlxRect r = glx_RectMake(x, 8, 72, 26);
            glx_ItemSetRect(b, &r);
            glx_ItemShow(b);
        } else {
            glx_ItemHide(b);
        }
    }
}

// A missing hook counts as consent. With flag set the dialog closes, but not when the hook returns
// 0, which is how a hook keeps the dialog up after, say, a bad entry.
int confirm_action(GlxDialog* d, GlxDialogItem* item, int flag, GlxConfirmHook hook, void* data) {
    int ok = hook ? hook(d, item, data) : 1;
    if (ok && flag) glx_DialogClose(d);
    return ok;
}
// Serves both OK and Apply: glx_ConfirmPress passes flag 1 for OK, which closes on consent, and 0
// for Apply, which leaves the dialog open. Both run the same apply hook.
int confirm_apply(GlxDialog* d, GlxDialogItem* item, int flag) {
    GlxConfirm* c = reinterpret_cast<GlxConfirm*>(d);
    return confirm_action(d, item, flag, c->apply, c->hook_data);
}
int confirm_reset(GlxDialog* d, GlxDialogItem* item, int flag) {
    GlxConfirm* c = reinterpret_cast<GlxConfirm*>(d);
    return confirm_action(d, item, flag, c->reset, c->hook_data);
}
int confirm_defaults(GlxDialog* d, GlxDialogItem* item, int flag) {
    GlxConfirm* c = reinterpret_cast<GlxConfirm*>(d);
    return confirm_action(d, item, flag, c->defaults, c->hook_data);
}
int confirm_help(GlxDialog*, GlxDialogItem*) { return 1; }

// The standard buttons issue their tags as commands; the confirmation
// turns them into its actions.
int confirm_command(GlxObject* o, GlxTag cmd, void*) {
    GlxConfirm* c = reinterpret_cast<GlxConfirm*>(o);
    unsigned which = 0;
    for (const ButtonSpec& s : kConfirmButtons)
        if (cmd == glx_InternTag(s.tag)) which = s.flag;
    // Zero reports a command that belongs to none of the standard buttons. A known one returns 1
    // even if its hook refused, because the result of the press is dropped here.
    if (!which) return 0;
    glx_ConfirmPress(c, which);
    return 1;
}

// All six buttons are created up front although OK and Cancel alone start out shown. Changing a
// flag later then just shows or hides an item and never has to create one.
void confirm_init(GlxObject* obj) {
    glx__WindowInit(obj);
    GlxConfirm* c = reinterpret_cast<GlxConfirm*>(obj);
    c->buttons = GLX_CONFIRM_OK | GLX_CONFIRM_CANCEL | GLX_CONFIRM_STANDARD;
    for (const ButtonSpec& s : kConfirmButtons) {
        GlxDialogItem* b = glx_ItemCreate(glx_ButtonClass, glx_InternTag(s.tag), nullptr);
        glx_ItemSetTitleNative(b, s.label);
        glx_DialogAddItem(&c->dialog, b);
    }
    layout_buttons(&c->dialog, kConfirmButtons, 6, c->buttons);
}

// The layout is redone on opening because it depends on the window's current width. Without
// GLX_CONFIRM_STANDARD the mask passed is 0, which hides all six buttons.
void confirm_open(GlxObject* obj) {
    GlxConfirm* c = reinterpret_cast<GlxConfirm*>(obj);
    layout_buttons(&c->dialog, kConfirmButtons, 6, (c->buttons & GLX_CONFIRM_STANDARD) ? c->buttons : 0);
}
}  // namespace

GlxClass* glx_ConfirmClassGet() {
    // The class is built on the first call and kept for the life of the process; later calls
    // return the same pointer.
    static GlxClass* cls = [] {
        GlxClass* c = glx__DialogClassMake(glx_DialogClass, "vconfirm", "Confirm", GLX_KIND_CONFIRM, sizeof(GlxConfirm));
        glx_ClassSet<GLX_M_INIT, confirm_init>(c);
        glx_ClassSet<GLX_M_OPEN, confirm_open>(c);
        glx_ClassSet<GLX_M_ISSUE_COMMAND, confirm_command>(c);
        glx_ClassSet<GLX_M_CONFIRM_APPLY, confirm_apply>(c);
        glx_ClassSet<GLX_M_CONFIRM_RESET, confirm_reset>(c);
        glx_ClassSet<GLX_M_CONFIRM_DEFAULTS, confirm_defaults>(c);
        glx_ClassSet<GLX_M_CONFIRM_HELP, confirm_help>(c);
        return c;
    }();
    return cls;
}

GlxConfirm* glx_ConfirmCreate(const GlxRect* rect, const char* title) {
    GlxConfirm* c = reinterpret_cast<GlxConfirm*>(glx_ObjectCreate(glx_ConfirmClass));
    if (rect) glx_WindowSetRect(&c->dialog.window, rect);
    if (title) glx_WindowSetTitleNative(&c->dialog.window, title);
    // The buttons were placed by confirm_init against the width of that moment. A rect given here
    // may have changed it, so they are placed again from the new right edge.
    layout_buttons(&c->dialog, kConfirmButtons, 6, c->buttons);
    return c;
}
void glx_ConfirmSetApply(GlxConfirm* c, GlxConfirmHook h) { if (c) c->apply = h; }
void glx_ConfirmSetCancel(GlxConfirm* c, GlxConfirmHook h) { if (c) c->cancel = h; }
void glx_ConfirmSetReset(GlxConfirm* c, GlxConfirmHook h) { if (c) c->reset = h; }
void glx_ConfirmSetDefaults(GlxConfirm* c, GlxConfirmHook h) { if (c) c->defaults = h; }
void glx_ConfirmSetHookData(GlxConfirm* c, void* data) { if (c) c->hook_data = data; }
void glx_ConfirmShowApply(GlxConfirm* c) { glx_ConfirmSetButtonFlag(c, GLX_CONFIRM_APPLY, true); }
void glx_ConfirmSetButtonFlag(GlxConfirm* c, unsigned flag, bool on) {
    if (!c) return;
    // Clearing GLX_CONFIRM_STANDARD hides the whole row but keeps the other bits, so setting it
    // again brings back the same buttons.
    c->buttons = on ? (c->buttons | flag) : (c->buttons & ~flag);
    layout_buttons(&c->dialog, kConfirmButtons, 6, (c->buttons & GLX_CONFIRM_STANDARD) ? c->buttons : 0);
}

// Presses a button from code or from its command. Except for Cancel, the action is looked up as a
// class method, so a subclass can replace it. The result is the action's own verdict, or 0 for a
// null confirmation, a missing method or an unknown button.
int glx_ConfirmPress(GlxConfirm* c, unsigned button) {
    if (!c) return 0;
    GlxObject* o = &c->dialog.window.object;
    GlxDialogItem* item = nullptr;
    for (const ButtonSpec& s : kConfirmButtons)
        if (s.flag == button) item = glx_DialogFindItemNamed(&c->dialog, s.tag);
    // The value must be exactly one button flag; several flags combined match no case and give 0.
    switch (button) {
    case GLX_CONFIRM_OK: {
        auto m = glx_ObjectMethod<GLX_M_CONFIRM_APPLY>(o);
        return m ? m(&c->dialog, item, 1) : 0;
    }
    case GLX_CONFIRM_APPLY: {
        auto m = glx_ObjectMethod<GLX_M_CONFIRM_APPLY>(o);
        return m ? m(&c->dialog, item, 0) : 0;
    }
    case GLX_CONFIRM_RESET: {
        auto m = glx_ObjectMethod<GLX_M_CONFIRM_RESET>(o);
        return m ? m(&c->dialog, item, 0) : 0;
    }
    case GLX_CONFIRM_DEFAULTS: {
        auto m = glx_ObjectMethod<GLX_M_CONFIRM_DEFAULTS>(o);
        return m ? m(&c->dialog, item, 0) : 0;
    }
    case GLX_CONFIRM_HELP: {
        auto m = glx_ObjectMethod<GLX_M_CONFIRM_HELP>(o);
        return m ? m(&c->dialog, item) : 0;
    }
    case GLX_CONFIRM_CANCEL: {
        // Cancel has no class method: it calls its hook directly. Here too a missing hook agrees,
        // and a hook returning 0 keeps the dialog open.
        int ok = c->cancel ? c->cancel(&c->dialog, item, c->hook_data) : 1;
        if (ok) glx_DialogClose(&c->dialog);
        return ok;
    }
    default: return 0;
    }
}

// ---- notices -------------------------------------------------------------------------------------------------

namespace {
int notice_answer_of(GlxTag cmd) {
    if (cmd == glx_InternTag("YES")) return GLX_NOTICE_YES;
    if (cmd == glx_InternTag("NO")) return GLX_NOTICE_NO;
    if (cmd == glx_InternTag("CANCEL")) return GLX_NOTICE_CANCEL;
    // Not 0, because glx_NoticePress takes 0 as the close box.
    return -1;
}
int notice_command(GlxObject* o, GlxTag cmd, void*) {
    int a = notice_answer_of(cmd);
    if (a < 0) return 0;
    glx_NoticePress(reinterpret_cast<GlxNotice*>(o), a);
    return 1;
}
// Return (and the keypad's Enter) presses the notice's default button, the
// first one (OK, or Yes or what stands in its place), as a click would.
// Escape answers a question that offers Cancel, as its Cancel button does.
int notice_key(GlxObject* o, GlxInputEvent* e) {
    if (!e) return 0;
    GlxNotice* n = reinterpret_cast<GlxNotice*>(o);
    // A notice that is already down leaves keys unhandled, so a late Return cannot answer it a
    // second time.
    if (!n->dialog.window.is_open) return 0;
    // Both flags are needed. Otherwise Escape falls through to the next test and is returned as
    // unhandled.
    if (e->key == GLX_KEY_ESCAPE && n->answering && n->cancel) {
        glx_NoticePress(n, GLX_NOTICE_CANCEL);
        return 1;
    }
    if (e->key != GLX_KEY_RETURN && e->key != GLX_KEY_KP_ENTER) return 0;
    // YES is right for a plain message too: glx_NoticePress sees that the notice is not answering
    // and runs the OK hook instead.
    glx_NoticePress(n, GLX_NOTICE_YES);
    return 1;
}
// The close box is answer 0, which reaches close_hook and none of the button hooks.
int notice_close_box(GlxWindow* w, void*) {
    glx_NoticePress(reinterpret_cast<GlxNotice*>(w), 0);
    return 0;   // the press already took the notice down
}
// A notice is 360 by 140 pixels, or larger so that its whole text and every
// button label are readable: buttons grow to their labels, the window grows
// wider for its buttons and taller (then wider) for its text.
void notice_layout(GlxNotice* n) {
    GlxDialog* d = &n->dialog;
    // Listed left to right. On a plain message the YES button stands in as OK and ignores
    // yes_label; a null label falls back to the default text.
    struct { const char* tag; bool shown; const GlxChar* label; const char* def; } b[3] = {
        {"YES", true, n->answering ? n->yes_label : nullptr, n->answering ? "Yes" : "OK"},
        {"NO", n->answering != 0, n->no_label, "No"},
        {"CANCEL", n->cancel != 0, nullptr, "Cancel"},
    };
    QFontMetrics button_metrics(QApplication::font("QPushButton"));
    int widths[3] = {};
    int row = 8;
    for (int i = 0; i < 3; ++i) {
        QString label = b[i].label ? qs(b[i].label) : QString::fromLatin1(b[i].def);
        // A label 40 pixels wide needs 64 and gets the minimum of 72; one of 100 gets 124. Hidden
        // buttons are measured too, but do not add to the row.
        widths[i] = std::max(72, button_metrics.horizontalAdvance(label) + 24);
        if (b[i].shown) row += widths[i] + 4;
    }
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    QFontMetrics text_metrics(QApplication::font("QLabel"));
    QString body = QString::fromStdU16String(glx__Breakable(n->text));
    // Measures the wrapped text at the width the label will really have, the window less 12 pixels
    // on each side. The very tall rectangle keeps height from limiting the wrap, and an empty text
    // counts as 0.
    auto text_height = [&](int width) {
        return body.isEmpty() ? 0 : text_metrics.boundingRect(QRect(0, 0, width - 24, 1 << 20), Qt::TextWordWrap, body).height();
    };
    // A lone OK of 72 makes a row of 84, so the width stays at 360. Three buttons of 224 make 8 +
    // 3 * 228 = 692, and the window becomes 700 wide.
    int w = std::max(360, row + 8);
    // A text over 244 pixels high widens the notice to at least 520 before more height is
    // accepted.
    if (56 + text_height(w) > 300) w = std::max(w, 520);
    // Still taller than the screen: as wide as the screen allows.
    while (56 + text_height(w) + 8 > sh - 80 && w + 80 <= sw - 40) w += 80;
    // A text 20 high needs 84 and gets the minimum of 140. On a screen 1080 high the limit is
    // 1000. The inner max keeps the upper bound from falling below 140 on a very low screen, since
    // std::clamp needs its bounds in order.
    int h = std::clamp(56 + text_height(w) + 8, 140, std::max(140, sh - 80));
    GlxRect wr = d->window.rect;
    // The window is touched just when its size changes, and its position is kept.
    if (wr.w != w || wr.h != h) {
        wr.w = (int16_t)w;
        wr.h = (int16_t)h;
        glx_WindowSetRect(&d->window, &wr);
    }
    GlxDialogItem* text = glx_DialogFindItemNamed(d, "NOTICE_TEXT");
    // In a 360 by 140 notice this is 336 by 84 from y 44 to 128. The buttons end at y 34, which
    // leaves 10 pixels between them and the text.
    GlxRect tr = glx_RectMake(12, 44, d->window.rect.w - 24, d->window.rect.h - 56);
    glx_ItemSetRect(text, &tr);
    glx__LabelSetWordWrap(text);
    // Placed from the right like a confirmation's buttons, but with measured widths. In a 360 wide
    // notice a lone OK of 72 starts at 352 - 76 = 276.
    int x = d->window.rect.w - 8;
    for (int i = 2; i >= 0; --i) {
        GlxDialogItem* it = glx_DialogFindItemNamed(d, b[i].tag);
        if (b[i].label) glx_ItemSetTitle(it, b[i].label);
        else glx_ItemSetTitleNative(it, b[i].def);
        // A hidden button gets its title but no place, so x does not move and the shown ones stay
        // packed to the right.
        if (!b[i].shown) {
            glx_ItemHide(it);
            continue;
        }
        x -= widths[i] + 4;
        GlxRect r = glx_RectMake(x, 8, widths[i], 26);
        glx_ItemSetRect(it, &r);
        glx_ItemShow(it);
    }
}
void notice_init(GlxObject* obj) {
    glx__WindowInit(obj);
    GlxNotice* n = reinterpret_cast<GlxNotice*>(obj);
    GlxRect r = glx_RectMake(0, 0, 360, 140);
    glx_WindowSetRect(&n->dialog.window, &r);
    // The text and the three buttons must exist before notice_layout runs below, as it finds them
    // by tag and uses them without a null check.
    glx_DialogAddItem(&n->dialog, glx_ItemCreate(glx_LabelClass, glx_InternTag("NOTICE_TEXT"), nullptr));
    for (const char* t : {"YES", "NO", "CANCEL"})
        glx_DialogAddItem(&n->dialog, glx_ItemCreate(glx_ButtonClass, glx_InternTag(t), nullptr));
    glx_WindowSetCloseHook(&n->dialog.window, notice_close_box, nullptr);
    notice_layout(n);
}
// The three strings belong to the notice. They are freed while the object is still whole, and the
// dialog's own destruction comes last.
void notice_destroy(GlxObject* obj) {
    GlxNotice* n = reinterpret_cast<GlxNotice*>(obj);
    glx_StringFree(n->text);
    glx_StringFree(n->yes_label);
    glx_StringFree(n->no_label);
    glx__DialogDestroy(obj);
}
}  // namespace

GlxClass* glx_NoticeClassGet() {
    static GlxClass* cls = [] {
        GlxClass* c = glx__DialogClassMake(glx_DialogClass, "vnotice", "Notice", GLX_KIND_NOTICE, sizeof(GlxNotice));
        glx_ClassSet<GLX_M_INIT, notice_init>(c);
        glx_ClassSet<GLX_M_DESTROY, notice_destroy>(c);
        glx_ClassSet<GLX_M_ISSUE_COMMAND, notice_command>(c);
        glx_ClassSetInput<notice_key>(c, GLX_M_KEY_DOWN);
        return c;
    }();
    return cls;
}

GlxNotice* glx_NoticeCreate() { return reinterpret_cast<GlxNotice*>(glx_ObjectCreate(glx_NoticeClass)); }
// Keeps its own copy, with null stored as an empty text, and lays the notice out again since its
// size follows the text. The old copy is freed before the new one is made, so the argument must
// not be the notice's current text.
void glx_NoticeSetText(GlxNotice* n, const GlxChar* text) {
    if (!n) return;
    glx_StringFree(n->text);
    n->text = glx_StringDup(text ? text : u"");
    glx_ItemSetTitle(glx_DialogFindItemNamed(&n->dialog, "NOTICE_TEXT"), n->text);
    notice_layout(n);
}
void glx_NoticeSetTitle(GlxNotice* n, const GlxChar* title) { if (n) glx_WindowSetTitle(&n->dialog.window, title); }
// The cancel flag alone decides whether the Cancel button shows, while answering decides No and
// the wording of the first button.
void glx_NoticeSetAnswering(GlxNotice* n, bool answering, bool cancel) {
    if (!n) return;
    n->answering = answering;
    n->cancel = cancel;
    notice_layout(n);
}
// The labels are copied, and the layout runs again because wider labels can widen the window. As
// with the text, the arguments must not be the labels the notice already holds.
void glx_NoticeSetLabels(GlxNotice* n, const GlxChar* yes, const GlxChar* no) {
    if (!n) return;
    glx_StringFree(n->yes_label);
    glx_StringFree(n->no_label);
    n->yes_label = glx_StringDup(yes);
    n->no_label = glx_StringDup(no);
    notice_layout(n);
}
void glx_NoticeSetHooks(GlxNotice* n, GlxNoticeHook ok, GlxNoticeHook yes, GlxNoticeHook no, GlxNoticeHook cancel) {
    if (!n) return;
    n->ok_hook = ok;
    n->yes_hook = yes;
    n->no_hook = no;
    n->cancel_hook = cancel;
}
void glx_NoticeSetCloseHook(GlxNotice* n, GlxNoticeHook close) { if (n) n->close_hook = close; }
void glx_NoticeOpen(GlxNotice* n) {
    if (!n) return;
    // The order matters: the size must be final before centring. Laying out again also picks up a
    // screen size or font changed since the last setter.
    notice_layout(n);
    glx_WindowCenter(&n->dialog.window);
    glx_DialogOpen(&n->dialog);
    // A message comes up above the windows that were there before it.
    glx_WindowRaise(&n->dialog.window);
}
// Closes the notice before calling the hook, so the hook finds it already down and may open
// another dialog. Nothing here reads n once the hook has returned.
void glx_NoticePress(GlxNotice* n, int answer) {
    if (!n) return;
    glx_DialogClose(&n->dialog);
    // The hook is handed an event made up here: a button release for an answer, or a close event
    // for answer 0, whatever key or click led to it.
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_UP;
    e.window = &n->dialog.window;
    e.time = glx__NowMs();
    GlxNoticeHook h = nullptr;
    if (answer == 0) {
        e.type = GLX_INPUT_CLOSE;
        h = n->close_hook;
    } else if (!n->answering) {
        // On a plain message each nonzero answer means OK. On a question, a value that is neither
        // YES nor NO goes to the cancel hook.
        h = n->ok_hook;
    } else {
        h = answer == GLX_NOTICE_YES ? n->yes_hook : answer == GLX_NOTICE_NO ? n->no_hook : n->cancel_hook;
    }
    if (h) h(n, &e);
}

// ---- menus ---------------------------------------------------------------------------------------------------------

namespace {
struct MenuEntry {
    QAction* action;      // a submenu's: its host menu's own action
    GlxTag command;
    GlxMenu* submenu;     // owned unless shared
    bool shared = false;  // a menu shown in several menus (not owned)
    const GlxFont* font = nullptr;   // the entry's own font (null: the menu's)
};
// The Qt side of a menu, made by menu_init and deleted by menu_destroy. Separators live in the
// host menu alone and not in entries, so the indexes and counts of this file skip them.
struct MenuPeer {
    QMenu* menu;
    std::vector<MenuEntry> entries;
    GlxDialog* dialog;    // where commands go (set when it becomes a menu bar)
    QPointer<QMenuBar> qbar;          // the host bar while a dialog shows it
    std::vector<GlxMenu*> holders;    // menus that show this one shared
};
MenuPeer* MP(const GlxMenu* m) { return static_cast<MenuPeer*>(m->object.priv); }

void menu_init(GlxObject* obj) {
    // The user interface must be up first, because a QMenu is a widget and needs a QApplication.
    glx_UiStart();
    obj->priv = new MenuPeer{new QMenu(), {}, nullptr, {}, {}};
}
// Takes entry i out of the menu (and of its host bar); frees nothing.
void menu_take_entry(GlxMenu* m, size_t i) {
    MenuPeer* p = MP(m);
    // A copy, not a reference: the erase below removes the element, and its action and submenu are
    // still needed afterwards.
    MenuEntry e = p->entries[i];
    p->entries.erase(p->entries.begin() + (long)i);
    p->menu->removeAction(e.action);
    if (p->qbar) p->qbar->removeAction(e.action);
    // Drops the back link as well, so that the shared menu does not later reach for a holder that
    // no longer shows it.
    if (e.shared) {
        auto& h = MP(e.submenu)->holders;
        h.erase(std::find(h.begin(), h.end(), m));
    }
}
void menu_destroy(GlxObject* obj) {
    MenuPeer* p = static_cast<MenuPeer*>(obj->priv);
    // With priv already cleared, a repeated destruction does nothing.
    if (!p) return;
    GlxMenu* self = reinterpret_cast<GlxMenu*>(obj);
    // Menus that show this one shared let go of it first.
    while (!p->holders.empty()) {
        // menu_take_entry removes the holder from p->holders, so each round shortens the list and
        // the loop ends. One entry per holder is enough, since holds() refuses a second entry for
        // the same submenu.
        GlxMenu* h = p->holders.back();
        auto& es = MP(h)->entries;
        for (size_t i = 0; i < es.size(); ++i)
            if (es[i].shared && es[i].submenu == self) {
                menu_take_entry(h, i);
                break;
            }
    }
    // Runs backwards because taking out a shared entry erases element i, which leaves the lower
    // indexes valid. Owned submenus are destroyed with their parent; shared ones are just
    // unlinked.
    for (size_t i = p->entries.size(); i-- > 0;) {
        MenuEntry& e = p->entries[i];
        if (e.shared) menu_take_entry(self, i);
        else if (e.submenu) glx_ObjectDestroy(&e.submenu->object);
    }
    // The menu may be the one whose entry is running this destruction (File
    // > Close, File > Exit): its host menu goes once that event is over.
    p->menu->hide();
    // The connected handlers hold the menu's pointer, and the host menu outlives it until the
    // event loop deletes it. Cutting the connections keeps a late trigger from reaching the dead
    // menu.
    for (QAction* a : p->menu->actions()) a->disconnect();
    p->menu->disconnect();
    p->menu->deleteLater();
    delete p;
    obj->priv = nullptr;
}
GlxDialog* menu_dialog(const GlxMenu* m) { return MP(m)->dialog; }

// Fills a menu from a resource: its title, then its Items in order. A missing Items leaves the
// menu empty.
void menu_load_init(GlxObject* obj, GlxResId id) {
    GlxMenu* m = reinterpret_cast<GlxMenu*>(obj);
    if (GlxChar* t = glx_ResString(id, "Title")) {
        MP(m)->menu->setTitle(qs(t));
        glx_StringFree(t);
    }
    const GlxResourceProvider* rp = glx_GetResourceProvider();
    GlxResId items = glx_ResChild(id, "Items");
    if (!items) return;
    // Items may be a dictionary, whose keys come back as tags, or an array, which can be read just
    // when the provider has element_id. At most 1000 items are taken.
    bool dict = rp->get_type(items) == GLX_RES_DICTIONARY;
    long n = std::min<long>(rp->child_count(items), 1000);
    for (long i = 0; i < n; ++i) {
        GlxTag tag = nullptr;
        GlxResId e = dict ? rp->dict_child_at(items, i, &tag) : (rp->element_id ? rp->element_id(items, i) : 0);
        if (!e) continue;
        GlxResMemo memo(e);
        GlxTag cls = glx_ResTag(e, "Class");
        if (glx_ResBoolean(e, "Separator", false)) {
            MP(m)->menu->addSeparator();
            continue;
        }
        if (cls == glx_InternTag("Menu") || cls == glx_InternTag("vmenu")) {
            GlxObject* sub = glx_ObjectLoad(e, nullptr);
            // The loaded submenu becomes owned by this menu.
            glx_MenuAddSubmenu(m, reinterpret_cast<GlxMenu*>(sub));
            continue;
        }
        GlxChar* t = glx_ResString(e, "Title");
        std::string title = t ? glx_StringToStd(t) : glx_TagName(tag);
        glx_StringFree(t);
        // The command is Command, else Tag, else the item's dictionary key.
        GlxTag cmd = glx_ResTag(e, "Command");
        if (!cmd) cmd = glx_ResTag(e, "Tag");
        int idx = glx_MenuAddEntry(m, title.c_str(), cmd ? cmd : tag, glx_ResBoolean(e, "Toggle", false));
        QAction* a = MP(m)->entries[(size_t)idx].action;
        // setChecked does not fire triggered, so restoring a toggle issues no command.
        if (glx_ResBoolean(e, "On", false)) a->setChecked(true);
        if (GlxChar* k = glx_ResString(e, "Key")) {
            a->setShortcut(QKeySequence(qs(k)));
            glx_StringFree(k);
        }
    }
}

// A clone of a menu: its title and, in order, its separators, entries
// (title, command, toggle and its state, enabled, shortcut, font) and submenus
// (cloned; shared ones are shared by the clone too).
void menu_copy_init(GlxObject* src, GlxObject* dst) {
    // Copies the base part first. The code after it needs the clone's MenuPeer to be in place
    // already.
    glx_ClassMethod<GLX_M_COPY_INIT>(glx_ObjectClass)(src, dst);
    const GlxMenu* a = reinterpret_cast<const GlxMenu*>(src);
    GlxMenu* b = reinterpret_cast<GlxMenu*>(dst);
    MP(b)->menu->setTitle(MP(a)->menu->title());
    const auto& es = MP(a)->entries;
    size_t next = 0;
    // Walks the host menu's actions because they include the separators. next moves on just when
    // an action matches an entry: for A, separator, B against entries A, B, the separator matches
    // neither and is copied on its own.
    for (QAction* act : MP(a)->menu->actions()) {
        if (next < es.size() && es[next].action == act) {
            const MenuEntry& e = es[next++];
            // A shared submenu is shown by the clone as well, while an owned one is cloned in
            // full, so two menus never both own the same submenu.
            if (e.shared) {
                glx_MenuInsertShared(b, -1, e.submenu);
            } else if (e.submenu) {
                glx_MenuAddSubmenu(b, reinterpret_cast<GlxMenu*>(glx_ObjectClone(&e.submenu->object)));
            } else {
                std::string title = act->text().toStdString();
                int i = glx_MenuAddEntry(b, title.c_str(), e.command, act->isCheckable());
                QAction* c = MP(b)->entries[(size_t)i].action;
                c->setChecked(act->isChecked());
                c->setEnabled(act->isEnabled());
                c->setShortcut(act->shortcut());
                if (e.font) {
                    MP(b)->entries[(size_t)i].font = e.font;
                    c->setFont(act->font());
                }
            }
        } else if (act->isSeparator()) {
            MP(b)->menu->addSeparator();
        }
    }
}

// Menus and menu bars share these methods and the same object layout; they differ in parent class,
// names and kind.
GlxClass* menu_class_make(GlxClass* parent, const char* name, const char* alias, int kind) {
    GlxClass* c = glx_ClassCreateSubclass(parent, sizeof(GlxClass));
    glx_ClassSetObjectSize(c, sizeof(GlxMenu));
    c->kind = kind;
    glx_ClassSet<GLX_M_INIT, menu_init>(c);
    glx_ClassSet<GLX_M_DESTROY, menu_destroy>(c);
    glx_ClassSet<GLX_M_LOAD_INIT, menu_load_init>(c);
    glx_ClassSet<GLX_M_COPY_INIT, menu_copy_init>(c);
    glx_ClassSetName(c, name);
    glx_ClassAddAlias(c, alias);
    return c;
}

// Searches depth first in entry order, shared menus included, and returns the first match. The
// depth limit ends the search when shared menus contain each other. The pointer goes stale as soon
// as the owner's entries change, and owner is set on a hit alone.
const MenuEntry* find_entry(const GlxMenu* m, GlxTag cmd, const GlxMenu** owner, int depth = 0) {
    if (!m || depth > 32) return nullptr;
    for (const MenuEntry& e : MP(m)->entries) {
        // Submenu entries carry a null command, so they are left out to keep a null cmd from
        // matching them.
        if (!e.submenu && e.command == cmd) {
            if (owner) *owner = m;
            return &e;
        }
        if (e.submenu)
            if (const MenuEntry* hit = find_entry(e.submenu, cmd, owner, depth + 1)) return hit;
    }
    return nullptr;
}

// A shared menu keeps no dialog: its commands go to the global hook.
void set_menu_dialog(GlxMenu* m, GlxDialog* d, int depth = 0) {
    if (!m || depth > 32) return;
    MP(m)->dialog = d;
    for (MenuEntry& e : MP(m)->entries)
        if (e.submenu && !e.shared) set_menu_dialog(e.submenu, d, depth + 1);
}

// Puts an entry's action at an index of the menu's entries (clamped; -1:
// the end), in the host menu and in the host bar when a dialog shows it.
int menu_place_entry(GlxMenu* m, int index, const MenuEntry& e) {
    MenuPeer* p = MP(m);
    // With three entries, index 1 goes before the second, while 3, 9 or -1 goes to the end.
    size_t at = index < 0 || (size_t)index > p->entries.size() ? p->entries.size() : (size_t)index;
    // Read before the vector changes. A null action makes Qt append. Since the new action goes
    // directly before this one, it lands after a separator that stands there.
    QAction* before = at < p->entries.size() ? p->entries[at].action : nullptr;
    p->menu->insertAction(before, e.action);
    if (p->qbar) p->qbar->insertAction(before, e.action);
    p->entries.insert(p->entries.begin() + (long)at, e);
    return (int)at;
}

QAction* make_action(GlxMenu* m, const char* title, GlxTag command, bool toggle) {
    QAction* a = new QAction(QString::fromUtf8(title ? title : ""), MP(m)->menu);
    a->setCheckable(toggle);
    // The dialog is looked up when the entry is triggered, not now, so a menu that becomes part of
    // a bar later still sends its commands to the right dialog. The command itself is fixed here.
    QObject::connect(a, &QAction::triggered, [m, command] {
        GlxDialog* d = menu_dialog(m);
        glx_IssueCommand(d ? &d->window.object : &m->object, command, m);
    });
    return a;
}

// Looks at direct entries alone, not inside submenus.
bool holds(const GlxMenu* m, const GlxMenu* sub) {
    for (const MenuEntry& e : MP(m)->entries)
        if (e.submenu == sub) return true;
    return false;
}
}  // namespace

GlxClass* glx_MenuClassGet() {
    static GlxClass* c = menu_class_make(glx_ObjectClass, "vmenu", "Menu", GLX_KIND_MENU);
    return c;
}
GlxClass* glx_MenuBarClassGet() {
    static GlxClass* c = menu_class_make(glx_MenuClass, "vmenubar", "MenuBar", GLX_KIND_MENUBAR);
    return c;
}

GlxMenu* glx_MenuCreate(const char* title) {
    GlxMenu* m = reinterpret_cast<GlxMenu*>(glx_ObjectCreate(glx_MenuClass));
    MP(m)->menu->setTitle(QString::fromUtf8(title ? title : ""));
    return m;
}
void glx_MenuDestroy(GlxMenu* m) { if (m) glx_ObjectDestroy(&m->object); }

int glx_MenuAddEntry(GlxMenu* m, const char* title, GlxTag command, bool toggle) {
    return glx_MenuInsertEntry(m, -1, title, command, toggle);
}
int glx_MenuAddSubmenu(GlxMenu* m, GlxMenu* sub) { return glx_MenuInsertSubmenu(m, -1, sub); }

// Returns the index the entry really got, or -1 for a null menu. Duplicate commands are accepted,
// and lookups then find the first.
int glx_MenuInsertEntry(GlxMenu* m, int index, const char* title, GlxTag command, bool toggle) {
    if (!m) return -1;
    return menu_place_entry(m, index, MenuEntry{make_action(m, title, command, toggle), command, nullptr});
}
// On success m owns sub and will destroy it. On -1, for a null menu, a menu put into itself or one
// already held, ownership stays with the caller.
int glx_MenuInsertSubmenu(GlxMenu* m, int index, GlxMenu* sub) {
    if (!m || !sub || sub == m || holds(m, sub)) return -1;
    int at = menu_place_entry(m, index, MenuEntry{MP(sub)->menu->menuAction(), nullptr, sub});
    // The submenu and the owned menus below it now send their commands to the same dialog as m.
    set_menu_dialog(sub, MP(m)->dialog);
    return at;
}
int glx_MenuInsertShared(GlxMenu* m, int index, GlxMenu* sub) {
    if (!m || !sub || sub == m || holds(m, sub)) return -1;
    MenuEntry e{MP(sub)->menu->menuAction(), nullptr, sub};
    e.shared = true;
    int at = menu_place_entry(m, index, e);
    // The back link lets the shared menu take itself out of m when it is destroyed first, as m
    // does not own it.
    MP(sub)->holders.push_back(m);
    return at;
}
// Searches this menu's direct entries, not its submenus, and removes the first match.
bool glx_MenuRemoveEntry(GlxMenu* m, GlxTag command) {
    if (!m || !command) return false;
    auto& es = MP(m)->entries;
    for (size_t i = 0; i < es.size(); ++i)
        if (!es[i].submenu && es[i].command == command) {
            // Saved first because the entry is erased by the next call. The action leaves the menu
            // and the bar before it is deleted.
            QAction* a = es[i].action;
            menu_take_entry(m, i);
            delete a;
            return true;
        }
    return false;
}
// Never destroys sub. After an owned submenu is removed the caller is responsible for it, and it
// no longer sends commands to the dialog.
bool glx_MenuRemoveSubmenu(GlxMenu* m, GlxMenu* sub) {
    if (!m || !sub) return false;
    auto& es = MP(m)->entries;
    for (size_t i = 0; i < es.size(); ++i)
        if (es[i].submenu == sub) {
            bool shared = es[i].shared;
            menu_take_entry(m, i);
            if (!shared) set_menu_dialog(sub, nullptr);
            return true;
        }
    return false;
}
int glx_MenuIndexOf(const GlxMenu* m, const GlxMenu* sub) {
    if (!m || !sub) return -1;
    const auto& es = MP(m)->entries;
    for (size_t i = 0; i < es.size(); ++i)
        if (es[i].submenu == sub) return (int)i;
    return -1;
}
GlxMenu* glx_MenuFindSubmenu(const GlxMenu* m, GlxTag tag) {
    if (!m || !tag) return nullptr;
    // Breadth first, not into shared menus, at most 32 levels.
    std::vector<const GlxMenu*> level{m};
    for (int depth = 0; depth < 32 && !level.empty(); ++depth) {
        std::vector<const GlxMenu*> next;
        for (const GlxMenu* x : level)
            for (const MenuEntry& e : MP(x)->entries) {
                // The tag of m itself is not tested. Of several matches the one nearest to m wins.
                if (!e.submenu || e.shared) continue;
                if (e.submenu->object.tag == tag) return e.submenu;
                next.push_back(e.submenu);
            }
        level.swap(next);
    }
    return nullptr;
}
void glx_MenuSetEntryTitle(GlxMenu* m, GlxTag command, const GlxChar* title) {
    const MenuEntry* e = find_entry(m, command, nullptr);
    if (e) e->action->setText(qs(title ? title : u""));
}
// Hands out a new string in each case; an unknown command gives an empty one.
GlxChar* glx_MenuGetEntryTitle(const GlxMenu* m, GlxTag command) {
    const MenuEntry* e = find_entry(m, command, nullptr);
    const std::u16string title = e ? e->action->text().toStdU16String() : std::u16string();
    return glx_StringDup(title.c_str());
}
int glx_MenuCount(const GlxMenu* m) { return m ? (int)MP(m)->entries.size() : 0; }
static void menu_commands(const GlxMenu* m, std::vector<GlxTag>& out, std::unordered_set<GlxTag>& seen, int depth) {
    if (!m || depth > 32) return;
    for (const MenuEntry& e : MP(m)->entries) {
        // Commands are listed in the order they are first met, and seen drops later repeats, such
        // as a command that also appears in a shared menu.
        if (e.submenu)
            menu_commands(e.submenu, out, seen, depth + 1);
        else if (e.command && seen.insert(e.command).second)
            out.push_back(e.command);
    }
}
// Returns the full count even if out is smaller or null. With five commands and a capacity of 3 it
// writes three and returns 5, so a first call with null can size the buffer.
int glx_MenuCommands(const GlxMenu* m, GlxTag* out, int capacity) {
    std::vector<GlxTag> all;
    std::unordered_set<GlxTag> seen;
    menu_commands(m, all, seen, 0);
    for (int i = 0; out && i < capacity && i < (int)all.size(); ++i) out[i] = all[(size_t)i];
    return (int)all.size();
}
int glx_MenuFindEntry(const GlxMenu* m, GlxTag cmd) {
    const GlxMenu* owner = nullptr;
    const MenuEntry* e = find_entry(m, cmd, &owner);
    if (!e) return -1;
    // The index is within the menu that holds the entry, which may be a submenu of m: the second
    // entry of a submenu gives 1.
    return (int)(e - MP(owner)->entries.data());
}
void glx_MenuSetEntryToggle(GlxMenu* m, GlxTag cmd, bool on) {
    if (const MenuEntry* e = find_entry(m, cmd, nullptr)) {
        // Made checkable first, so a plain entry becomes a toggle. No command is issued.
        e->action->setCheckable(true);
        e->action->setChecked(on);
    }
}
bool glx_MenuGetEntryToggle(const GlxMenu* m, GlxTag cmd) {
    const MenuEntry* e = find_entry(m, cmd, nullptr);
    return e && e->action->isChecked();
}
void glx_MenuSetEntryFont(GlxMenu* m, GlxTag cmd, const GlxFont* font) {
    auto* e = const_cast<MenuEntry*>(find_entry(m, cmd, nullptr));
    if (!e || e->font == font) return;
    // The pointer is kept and not copied, so the font must stay alive while the entry uses it.
    // Null goes back to a default QFont.
    e->font = font;
    const QFont* host = static_cast<const QFont*>(glx__FontHost(font));
    e->action->setFont(host ? *host : QFont());
}
const GlxFont* glx_MenuGetEntryFont(const GlxMenu* m, GlxTag cmd) {
    const MenuEntry* e = find_entry(m, cmd, nullptr);
    return e ? e->font : nullptr;
}
void glx_MenuEnableEntry(GlxMenu* m, GlxTag cmd, bool enabled) {
    if (const MenuEntry* e = find_entry(m, cmd, nullptr)) e->action->setEnabled(enabled);
}
bool glx_MenuEntryIsEnabled(const GlxMenu* m, GlxTag cmd) {
    const MenuEntry* e = find_entry(m, cmd, nullptr);
    return e && e->action->isEnabled();
}
bool glx_MenuChoose(GlxMenu* m, GlxTag cmd) {
    const MenuEntry* e = find_entry(m, cmd, nullptr);
    if (!e || !e->action->isEnabled()) return false;
    // The handler runs before trigger returns and may change or destroy the menu, so e is not used
    // after this.
    e->action->trigger();   // toggles a toggle entry, then issues the command
    return true;
}

bool glx_MenuClickEntry(GlxMenu* m, GlxTag cmd) {
    const GlxMenu* owner = nullptr;
    const MenuEntry* e = find_entry(m, cmd, &owner);
    if (!e || !owner || !e->action->isEnabled()) return false;
    QMenu* menu = MP(owner)->menu;
    // The host menu pops up and takes a press and a release on the entry,
    // the road a user's click takes (the entry's command runs inside the
    // menu's own release event).  A menu of a shown bar opens from the bar,
    // as the user opens it.
    QMenuBar* qbar = MP(m)->qbar;
    bool from_bar = false;
    if (qbar && qbar->isVisible())
        for (const MenuEntry& top : MP(m)->entries)
            if (top.submenu == owner) {
                qbar->setActiveAction(top.action);
                // Counts as opened from the bar just when the menu really became visible;
                // otherwise it pops up at a fixed point below. Entries in deeper submenus take
                // that second way too.
                from_bar = menu->isVisible();
            }
    if (!from_bar) menu->popup(QPoint(10, 10));
    // An action has a geometry once its menu is laid out for showing. Without one there is no
    // place to click, and the result is false.
    QRect r = menu->actionGeometry(e->action);
    if (!r.isValid()) return false;
    QPointer<QMenu> guard(menu);
    QPointF at = QPointF(r.center());
    QMouseEvent press(QEvent::MouseButtonPress, at, menu->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &press);
    // The press may have led to the host menu being deleted; the guard is then null and no release
    // may be sent to it.
    if (!guard) return true;
    // The buttons argument is the state after the event, hence NoButton here and LeftButton for
    // the press.
    QMouseEvent release(QEvent::MouseButtonRelease, at, menu->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &release);
    if (guard) menu->hide();
    return true;
}

GlxMenu* glx_DialogGetMenuBar(const GlxDialog* d) { return d ? glx__WindowMenuBar(&d->window) : nullptr; }
void glx_DialogSetMenuBar(GlxDialog* d, GlxMenu* bar) {
    if (!d) return;
    if (!bar) {
        glx__WindowSetMenuBar(&d->window, nullptr, nullptr);
        return;
    }
    set_menu_dialog(bar, d);
    auto* qbar = new QMenuBar(static_cast<QWidget*>(glx__WindowWidget(&d->window)));
    // The bar shows the same actions as the host menu, so text, enabled state and toggles stay the
    // same in both.
    for (const MenuEntry& e : MP(bar)->entries) qbar->addAction(e.action);
    // Recorded so that later insertions and removals reach the bar too. The QPointer turns null
    // when Qt deletes the bar.
    MP(bar)->qbar = qbar;
    qbar->show();
    glx__WindowSetMenuBar(&d->window, bar, qbar);
}

