// glx_item.cpp - dialog items over Qt Widgets: their peers and widgets,
// the widgets' signals turned into notifications and commands, loading
// items from resources, cloning them (with the items they hold), their
// layout by attachments, and the item calls (state, titles, colours,
// text items, values and ranges).
//
// Invariants: an item's peer is made with the item and goes with it; its
// widget is a child of its owner's widget (pages excepted: the notebook
// holds them) and its geometry follows the item's y-up rectangle.  While
// the kit itself changes a widget (the peer's quiet flag) its signals
// notify nobody.
#include "kit/glx_color.h"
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
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPalette>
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
#include <utility>
#include <vector>

#include "kit/glx_window_peer.h"

using namespace glx_win;

// ---- dialog items --------------------------------------------------------------------------------------

void attach_item(GlxObject* owner, GlxDialogItem* item);

namespace glx_win {

void notify(GlxDialogItem* item, int type, int clicks, int key) {
    if (!item->notify) return;
    GlxInputEvent e{};
    e.type = type;
    e.click_count = clicks;
    e.key = key;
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
    case K_LABEL: {
        // A label shows its text as it stands: text from a presentation or
        // a server (a realm, a file name) is never read as markup.
        QLabel* l = new QLabel();
        l->setTextFormat(Qt::PlainText);
        p->widget = l;
        break;
    }
    case K_BUTTON: p->widget = new QPushButton(); break;
    case K_TEXT: p->widget = new QLineEdit(); break;
    case K_TOGGLE: p->widget = new QCheckBox(); break;
    case K_CHOICE: p->widget = new QComboBox(); break;
    case K_COMBO: {
        // Editable through its line edit, set straight: setEditable would
        // first make the list's popup for a combo box that is not editable
        // yet (about a million instructions of a start-up, with scroll
        // arrows that stay hidden once it is).  Made when the list first
        // shows, the popup has the same delegate, frame, scroll bars and
        // picture; the line edit takes the box's palette as setEditable's
        // does, and attach sizes the box before it shows.
        auto* c = new QComboBox();
        auto* edit = new QLineEdit(c);
        edit->setPalette(c->palette());
        c->setLineEdit(edit);
        // Text typed and Return stays text: the list keeps the rows its
        // owner gave it (Return still picks a row that has the text).
        c->setInsertPolicy(QComboBox::NoInsert);
        p->widget = c;
        break;
    }
    case K_SLIDER: p->widget = new QSlider(Qt::Horizontal); break;
    case K_SCROLL: p->widget = static_cast<QScrollBar*>(glx__NewScrollBarWidget()); break;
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

GlxItemGoingHook g_item_going = nullptr;

void item_destroy(GlxObject* obj) {
    GlxDialogItem* item = reinterpret_cast<GlxDialogItem*>(obj);
    if (g_item_going) g_item_going(item);
    // An item destroyed on its own leaves its owner's list.
    if (GlxObject* owner = item->owner) {
        auto children = glx_ObjectMethod<GLX_M_CHILDREN>(owner);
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

// Drawing outside a paint event lands on the item's picture: a stale one
// (invalidated while its window had no backing image) is drawn first.
void item_open_port(GlxDialogItem* item) {
    ItemPeer* p = IP(item);
    if (p && p->stale && !p->drawing && window_of(item) && p->widget->isVisibleTo(p->widget->window()))
        run_draw(item, {});
    open_port_clipped(item, {});
}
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
            if (!IP(item)->quiet) notify(item, GLX_INPUT_KEY_DOWN, 0, GLX_KEY_RETURN);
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
        // Text typed into a combo's field reaches its notify hook as a
        // text field's typing does (a key), and runs its command, as an
        // entry chosen from its list does.
        if (QLineEdit* edit = p->kind == K_COMBO ? static_cast<QComboBox*>(p->widget)->lineEdit() : nullptr) {
            QObject::connect(edit, &QLineEdit::textEdited, [item](const QString&) {
                if (IP(item)->quiet) return;
                notify(item, GLX_INPUT_KEY_DOWN);
                if (item->command) command_of(item, nullptr);
            });
            // Return in the field reaches the notify hook as the key that
            // ended the typing, as in a text field.
            QObject::connect(edit, &QLineEdit::returnPressed, [item] {
                if (IP(item)->quiet) return;
                notify(item, GLX_INPUT_KEY_DOWN, 0, GLX_KEY_RETURN);
                if (item->command) command_of(item, nullptr);
            });
        }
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
    case K_LABEL: {
        QLabel* l = static_cast<QLabel*>(p->widget);
        l->setText(l->wordWrap() ? QString::fromStdU16String(glx__Breakable(item->title)) : t);
        break;
    }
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
    // Colours as 0xRRGGBB (a label shows them; see label_apply_colours).
    for (auto [key, attr] : {std::pair{"Foreground", int(GLX_ITEM_COLOR_FOREGROUND)},
                             std::pair{"Background", int(GLX_ITEM_COLOR_BACKGROUND)}}) {
        long rgb = glx_ResInteger(id, key, -1);
        if (rgb < 0 || rgb > 0xFFFFFF) continue;
        GlxColor* c = glx_ColorCreate();
        if (!c) continue;
        glx_ColorSetRGB(c, unsigned((rgb >> 16) & 0xFF) * 257u, unsigned((rgb >> 8) & 0xFF) * 257u,
                        unsigned(rgb & 0xFF) * 257u);
        glx_ItemSetColor(item, attr, c);
        glx_ColorFree(c);
    }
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
            if (GlxChar* t = glx_ResString(cell, "Title")) {
                glx_PaletteItemSetTitle(item, row, col, t);
                glx_StringFree(t);
            }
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

void label_apply_colours(GlxDialogItem* item);   // below

// A clone of an item: its rectangle, texts, command, value and range,
// flags, colours, hooks, rows, palette cells (images copied), and the items
// it holds (containers, notebook pages), all cloned.
void item_copy_init(GlxObject* src, GlxObject* dst) {
    glx_ClassMethod<GLX_M_COPY_INIT>(glx_ObjectClass)(src, dst);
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
    label_apply_colours(b);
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
    pb->row_height = pa->row_height;
    if (pa->kind == K_PALETTE && pa->grid_rows > 0) {
        glx_PaletteSetGrid(b, pa->grid_rows, pa->grid_cols, pa->cell_w, pa->cell_h);
        for (size_t i = 0; i < pa->cells.size(); ++i) {
            int row = (int)i / pa->grid_cols, col = (int)i % pa->grid_cols;
            glx_PaletteItemSetTag(b, row, col, pa->cells[i].tag);
            if (!pa->cells[i].title.empty()) glx_PaletteItemSetTitle(b, row, col, pa->cells[i].title.c_str());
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
    glx_ClassSet<GLX_M_INIT>(c, init);
    if (k == K_LIST) {
        glx_ClassSet<GLX_M_DRAW, list_draw>(c);
        glx_ClassSet<GLX_M_BUTTON_DOWN, list_press>(c);
        glx_ClassSet<GLX_M_DRAG, list_drag>(c);
        glx_ClassSet<GLX_M_BUTTON_UP, list_release>(c);
    }
    if (k == K_PALETTE) {
        glx_ClassSet<GLX_M_DRAW, palette_draw>(c);
        glx_ClassSet<GLX_M_BUTTON_DOWN, palette_press>(c);
        glx_ClassSet<GLX_M_BUTTON_UP, palette_release>(c);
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
        glx_ClassSet<GLX_M_INIT, item_init<K_DRAW>>(c);
        glx_ClassSet<GLX_M_DESTROY, item_destroy>(c);
        glx_ClassSet<GLX_M_LOAD_INIT, item_load_init>(c);
        glx_ClassSet<GLX_M_COPY_INIT, item_copy_init>(c);
        glx_ClassSet<GLX_M_CHILDREN, item_children>(c);
        glx_ClassSet<GLX_M_DRAW, item_draw>(c);
        glx_ClassSet<GLX_M_OPEN_PORT, item_open_port>(c);
        for (int s = GLX_M_BUTTON_DOWN; s <= GLX_M_ENTER_LEAVE; ++s)
            glx_ClassSetInput<item_input>(c, s);
        glx_ClassSet<GLX_M_SET_DEVICE, item_set_device>(c);
        glx_ClassSet<GLX_M_SET_CURSOR, item_set_cursor>(c);
        glx_ClassSet<GLX_M_RESIZE, item_resize>(c);
        glx_ClassSet<GLX_M_OWNER_ITEM_CHANGED, owner_noop>(c);
        glx_ClassSet<GLX_M_OWNER_ADOPT_ITEM, owner_noop>(c);
        glx_ClassSetName(c, "vdialogitem");
        glx_ClassAddAlias(c, "DialogItem");
        return c;
    }();
    return cls;
}

}  // namespace glx_win

GlxItemGoingHook glx_SetItemGoingHook(GlxItemGoingHook hook) {
    GlxItemGoingHook old = g_item_going;
    g_item_going = hook;
    return old;
}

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

void glx_win::attach(GlxObject* owner, GlxDialogItem* item, GlxDialog* dialog) {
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
    auto adopt = glx_ObjectMethod<GLX_M_OWNER_ADOPT_ITEM>(owner);
    if (adopt) adopt(owner, item);
}

namespace glx_win {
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
}  // namespace glx_win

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
// A drawing item keeps its picture in the window's backing, where another
// item shown in its place meanwhile may have drawn: shown again, it and the
// drawing items inside it draw anew.
static void redraw_when_shown(GlxDialogItem* item, int depth) {
    ItemPeer* p = IP(item);
    if (p->kind == K_DRAW || p->kind == K_LIST || p->kind == K_PALETTE) {
        p->drawn = false;
        p->blit_only = false;
    }
    if (depth < 64)
        for (size_t i = 0; i < item->children.count; i++)
            redraw_when_shown(reinterpret_cast<GlxDialogItem*>(item->children.items[i]), depth + 1);
}

void glx_ItemShow(GlxDialogItem* item) {
    if (!item) return;
    item->flags &= ~GLX_ITEM_HIDDEN;
    redraw_when_shown(item, 0);
    if (item->owner && IP(item)->kind != K_PAGE) IP(item)->widget->show();
}
void glx_ItemHide(GlxDialogItem* item) {
    if (!item) return;
    item->flags |= GLX_ITEM_HIDDEN;
    if (IP(item)->kind != K_PAGE) IP(item)->widget->hide();
}
bool glx_ItemIsShown(const GlxDialogItem* item) { return item && !(item->flags & GLX_ITEM_HIDDEN); }

bool glx_ItemTitleFits(const GlxDialogItem* item) {
    if (!item || !item->object.priv) return true;
    QWidget* w = IP(item)->widget;
    if (!w) return true;
    // The host's own width for the item's text (a toggle's box and gap
    // included) against the width the item has.
    return w->sizeHint().width() <= item->rect.w;
}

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
void glx_LabelSetWrapping(GlxDialogItem* label) { glx__LabelSetWordWrap(label); }
void glx_ItemSetAttach(GlxDialogItem* item, unsigned edges) {
    if (item) IP(item)->attach = edges & 15u;
}
unsigned glx_ItemGetAttach(const GlxDialogItem* item) { return item ? IP(item)->attach : 0; }

void glx_ItemSetRect(GlxDialogItem* item, const GlxRect* r) {
    if (!item || !r) return;
    item->rect = *r;
    auto m = glx_ObjectMethod<GLX_M_RESIZE>(&item->object);
    if (m) m(item);
    IP(item)->blit_only = false;
}
bool glx__ScrollBarVertical(const GlxDialogItem* item) {
    return item && IP(item)->kind == K_SCROLL && static_cast<QScrollBar*>(IP(item)->widget)->orientation() == Qt::Vertical;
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
// A label shows its foreground and background colours when it has them
// (its text in the one on a filled rectangle of the other); the other
// items draw their colours themselves.
void glx_win::label_apply_colours(GlxDialogItem* item) {
    ItemPeer* p = IP(item);
    if (!p || p->kind != K_LABEL || !p->widget) return;
    const GlxColor* fg = item->colors[GLX_ITEM_COLOR_FOREGROUND];
    const GlxColor* bg = item->colors[GLX_ITEM_COLOR_BACKGROUND];
    if (!fg && !bg) return;
    QPalette pal = p->widget->palette();
    auto q = [](const GlxColor* c) { return QColor(QRgb(glx_ColorToRGB24(c))); };
    if (fg) pal.setColor(QPalette::WindowText, q(fg));
    if (bg) pal.setColor(QPalette::Window, q(bg));
    p->widget->setAutoFillBackground(bg != nullptr);
    p->widget->setPalette(pal);
}
void glx_ItemSetColor(GlxDialogItem* item, int attr, const GlxColor* color) {
    if (!item || attr < 0 || attr > 7) return;
    item->colors[attr] = color ? glx_ColorShared(color) : nullptr;
    label_apply_colours(item);
    if (attr == GLX_ITEM_COLOR_FOREGROUND) notebook_page_colour(item);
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
    auto m = glx_ObjectMethod<GLX_M_SET_CURSOR>(&item->object);
    if (m) m(item, c);
}
void glx_ItemInvalidate(GlxDialogItem* item) {
    if (!item) return;
    ItemPeer* p = IP(item);
    p->blit_only = false;
    if (p->kind == K_DRAW || p->kind == K_LIST || p->kind == K_PALETTE) {
        // An area hidden in its window (on a page of a notebook not shown)
        // would draw over the picture of the area shown in its place, in
        // the window's one backing image: it draws at its next paint
        // instead.  So does every area of a window without a backing image
        // (its areas paint straight into the host's store, or it is not on
        // the screen yet): drawing now would make a window-sized image for
        // a picture the next paint draws anyway.  Its paint, a snapshot,
        // glx_ItemBackingImage or a drawing outside a paint event (the
        // open-port slot) draws the stale picture first.  An area of a
        // window with a backing image draws now.
        GlxWindow* w = window_of(item);
        bool shown_in_window = p->widget->isVisibleTo(p->widget->window());
        if (w && WP(w)->backing && shown_in_window) {
            run_draw(item, {});
        } else {
            p->drawn = false;
            p->stale = w && shown_in_window;
        }
    }
    p->widget->update();
}

// A drawing item whose content changed (rows, cells, selection, scrolling)
// draws at once only while it is on the screen; a hidden one (a window
// being built, not shown yet) only notes that its picture is stale and
// draws at its next paint, so that a window filled item by item before it
// is shown draws each item once.
void glx_win::content_changed(GlxDialogItem* item) {
    if (!item || !window_of(item)) return;
    ItemPeer* p = IP(item);
    if (p->widget->isVisible()) {
        glx_ItemInvalidate(item);
        return;
    }
    p->drawn = false;
    p->blit_only = false;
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
    // An area whose picture is stale (changed while its window was not on
    // the screen) draws it now, unless it is drawing right now (its own
    // draw method asking for the image).
    if (p->stale && !p->drawing && p->widget->isVisibleTo(p->widget->window())) run_draw(item, {});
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
namespace glx_win {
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
}  // namespace glx_win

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
void glx_TextItemSelectAll(GlxDialogItem* item) {
    if (!item || IP(item)->kind != K_TEXT) return;
    static_cast<QLineEdit*>(IP(item)->widget)->selectAll();
}
void glx_TextItemSetSelection(GlxDialogItem* item, int from, int length) {
    if (!item || IP(item)->kind != K_TEXT) return;
    auto* e = static_cast<QLineEdit*>(IP(item)->widget);
    const int size = int(e->text().size());
    if (from < 0 || length <= 0 || from >= size) {
        e->deselect();
        return;
    }
    length = std::min(length, size - from);
    // The field scrolls to keep its cursor in view, and the cursor goes to
    // the selection's far end: the whole selection shows when it is
    // narrower than the field.
    e->setSelection(from, length);
}
void glx_TextItemGetSelection(const GlxDialogItem* item, int* from, int* length) {
    int f = -1, n = 0;
    if (item && IP(item)->kind == K_TEXT) {
        auto* e = static_cast<QLineEdit*>(IP(item)->widget);
        if (e->hasSelectedText()) {
            f = e->selectionStart();
            n = e->selectionLength();
        }
    }
    if (from) *from = f;
    if (length) *length = n;
}
int glx_TextItemShowsRange(const GlxDialogItem* item, int from, int length) {
    if (!item || IP(item)->kind != K_TEXT || from < 0 || length < 0) return 0;
    auto* e = static_cast<QLineEdit*>(IP(item)->widget);
    const QString text = e->text();
    if (from + length > text.size()) return 0;
    // Where the field draws the text: its contents rectangle, scrolled so
    // that the cursor shows.  The cursor's rectangle (as the input method
    // is told it) gives its place in the widget; the characters before it
    // measure the scroll.
    // The field works out its scroll when it paints: a render brings it up
    // to date for a field not painted yet (hidden, or no paint since).
    (void)e->grab();
    QFontMetrics fm(e->font());
    const QRect area = e->contentsRect();
    const int cursor_x = e->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    const int cursor_px = fm.horizontalAdvance(text.left(e->cursorPosition()));
    const int origin = cursor_x - cursor_px;   // where character 0 starts
    const int x0 = origin + fm.horizontalAdvance(text.left(from));
    const int x1 = origin + fm.horizontalAdvance(text.left(from + length));
    return x0 >= area.left() && x1 <= area.right() ? 1 : 0;
}
void glx_TextItemSetSecret(GlxDialogItem* item, int secret) {
    if (!item || IP(item)->kind != K_TEXT) return;
    static_cast<QLineEdit*>(IP(item)->widget)->setEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
}
int glx_TextItemIsSecret(const GlxDialogItem* item) {
    if (!item || IP(item)->kind != K_TEXT) return 0;
    return static_cast<QLineEdit*>(IP(item)->widget)->echoMode() == QLineEdit::Password ? 1 : 0;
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
void glx_ScrollBarSetSteps(GlxDialogItem* item, long line, long page) {
    if (!item || IP(item)->kind != K_SCROLL) return;
    auto* bar = static_cast<QScrollBar*>(IP(item)->widget);
    bar->setSingleStep((int)std::clamp<long>(line, 1, INT32_MAX));
    bar->setPageStep((int)std::clamp<long>(page, 1, INT32_MAX));
}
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

