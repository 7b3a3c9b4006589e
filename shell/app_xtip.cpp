// app_xtip.cpp - the tip driver, the tool-tip window and the three dialog
// classes with tips (xtipDialog, xtipConfirm, my_vconfirm).
//
// The driver is a plain record held inside each dialog of the two classes;
// the classes override the kit's init, destroy, copy, clone, load, close
// and input slots to keep it attached and fed.  Tips are read from the
// "<dialog>_TIPS" sibling of the dialog's resource when the dialog loads;
// any failure there is swallowed and the dialog works without tips.
#include "shell/app_xtip.h"

#include <cstring>
#include <string>

#include "kit/glx.h"
#include "shell/app_res.h"

// Window events feed a per-dialog driver that works out which item or palette cell lies under the
// pointer, updates a status item and runs two timers, one to show a tip and one to hide it. The
// class overrides reach that driver through xtip_DriverOf, act on it, then hand the call to the
// class above. Tip records sit in a hash keyed by item tag; loading a dialog fills it and turns
// the driver on. A driver must be initialised before use and destroyed before it is initialised
// again, because initialising overwrites its pointers without freeing them.
const char* const xtip_DefaultStatusText = "Press F1 for help";

// Defaults as whole seconds plus tenths: a tip appears after 1.0 second and goes after 3.0.
// Negative arguments to xtip_DriverSetDelays fall back to these.
constexpr int XTIP_SHOW_SECONDS = 1, XTIP_SHOW_TENTHS = 0, XTIP_HIDE_SECONDS = 3, XTIP_HIDE_TENTHS = 0;

// ---- tip records -----------------------------------------------------------------

static void tip_free(TipRecord* t) {
    // Frees the texts and the icon, which each record owns. The two colours are left alone because
    // tip_copy gives the same colour pointers to the copy, and freeing them here would leave the
    // other record with dead ones.
    if (!t) return;
    glx_StringFree(t->tip_text);
    glx_StringFree(t->status_text);
    if (t->icon) glx_ImageDestroy(t->icon);
    delete t;
}

// Duplicates the texts and the icon so that both records can be freed independently; the colours
// are shared between them.
static TipRecord* tip_copy(const TipRecord* t) {
    TipRecord* c = new TipRecord{};
    c->tip_text = glx_StringDup(t->tip_text);
    c->status_text = glx_StringDup(t->status_text);
    c->icon = t->icon ? glx_ImageCopy(t->icon) : nullptr;
    c->foreground = t->foreground;
    c->background = t->background;
    return c;
}

// Takes ownership of the record. An earlier record under the same tag is freed first, since the
// table holds bare pointers and the old one would otherwise be lost.
static void store_tip(XtipDriver* d, GlxTag tag, TipRecord* t) {
    if (TipRecord* old = static_cast<TipRecord*>(glx_HashFind(d->tips, tag))) tip_free(old);
    glx_HashStore(d->tips, tag, t);
}

// The record stays the driver's property; replacing the tip through store_tip or destroying the
// driver ends its life. Null means the tag has no tip.
const TipRecord* xtip_DriverTip(const XtipDriver* d, GlxTag item) {
    return d->tips ? static_cast<const TipRecord*>(glx_HashFind(d->tips, item)) : nullptr;
}

// ---- timers ------------------------------------------------------------------------

static void show_fired(GlxTimer*, void* data) { xtip_DriverShowTip(static_cast<XtipDriver*>(data)); }
static void hide_fired(GlxTimer*, void* data) { xtip_DriverHideTip(static_cast<XtipDriver*>(data)); }

// Splits a delay in seconds into whole seconds and nanoseconds, rounding to the nearest
// nanosecond: 1.3 becomes 1 and 300000000. The driver travels as the timer's data, so it must stay
// at the same address while a timer can fire.
static void arm_timer(GlxTimer* t, double delay, GlxTimerFunc fn, XtipDriver* d) {
    long s = static_cast<long>(delay);
    long ns = static_cast<long>((delay - static_cast<double>(s)) * 1e9 + 0.5);
    glx_TimerInit(t, s, ns, false, fn, d);
}

static void stop_timers(XtipDriver* d) {
    if (d->show_timer) glx_TimerStop(d->show_timer);
    if (d->hide_timer) glx_TimerStop(d->hide_timer);
}

// Sets the timer up anew at each start, so a delay changed by xtip_DriverSetDelays counts from the
// next start on, not for a wait already running.
static void start_show(XtipDriver* d) {
    if (!d->show_timer) return;
    arm_timer(d->show_timer, d->show_delay, show_fired, d);
    glx_TimerStart(d->show_timer);
}

// ---- the driver ----------------------------------------------------------------------

void xtip_DriverInit(XtipDriver* d) {
    *d = XtipDriver{};
    d->show_timer = glx_TimerCreate();
    d->hide_timer = glx_TimerCreate();
    d->show_delay = double(XTIP_SHOW_SECONDS) + double(XTIP_SHOW_TENTHS) / 10.0;
    d->hide_delay = double(XTIP_HIDE_SECONDS) + double(XTIP_HIDE_TENTHS) / 10.0;
    // The table is made even when the dialog has no tips; m_load reads a null table as a driver
    // not yet set up, and xtip_DriverSetTipAttribute stores into it without a check.
    d->tips = glx_HashCreate(nullptr);
}

// Releases all the driver owns and leaves it zeroed, ready for another xtip_DriverInit. The
// attached dialog and the status item are only referred to and are not touched.
void xtip_DriverDestroy(XtipDriver* d) {
    if (d->tips) {
        GlxHashIter it;
        // The records are freed one by one before the table goes, as they can only be reached
        // through it.
        glx_HashIterStart(d->tips, &it);
        while (glx_HashIterNext(&it)) tip_free(static_cast<TipRecord*>(it.value));
        glx_HashDestroy(d->tips);
    }
    glx_TimerDestroy(d->show_timer);
    glx_TimerDestroy(d->hide_timer);
    glx_StringFree(d->default_status);
    if (d->tip_window) glx_ObjectDestroy(&d->tip_window->object);
    *d = XtipDriver{};
}

void xtip_DriverAttach(XtipDriver* d, GlxDialog* dialog) {
    // Attaching the same dialog again keeps the status item and the measured line height; a
    // different dialog drops both.
    if (d->dialog == dialog) return;
    d->dialog = dialog;
    d->status_item = nullptr;
    d->line_height = 0;   // measured when a tip is first shown
}

// Overwrites the target, so a driver already living there must be destroyed first. Settings and
// tips are copied, but timers, tip window and current item start fresh: they belong to one dialog
// on the screen.
void xtip_DriverCopy(const XtipDriver* from, XtipDriver* to, GlxDialog* to_dialog, GlxDialogItem* status_item) {
    xtip_DriverInit(to);
    xtip_DriverAttach(to, to_dialog);
    // Set after the attach, which clears the status item when the dialog changes.
    to->status_item = status_item;
    to->enabled = from->enabled;
    to->second_flag = from->second_flag;
    to->armed = from->armed;
    to->default_status = glx_StringDup(from->default_status);
    to->show_delay = from->show_delay;
    to->hide_delay = from->hide_delay;
    if (from->tips) {
        GlxHashIter it;
        glx_HashIterStart(from->tips, &it);
        while (glx_HashIterNext(&it))
            glx_HashStore(to->tips, it.key, tip_copy(static_cast<const TipRecord*>(it.value)));
    }
}

// The tip window's own colours: black text on a pale yellow.
static const GlxColor* tip_foreground() {
    // Made on the first call and shared by all drivers from then on; no record owns it, so it must
    // not be destroyed with a tip.
    static GlxColor* black = [] {
        GlxColor* c = glx_ColorCreate();
        glx_ColorSetRGB(c, 0, 0, 0);
        return c;
    }();
    return black;
}
static const GlxColor* tip_background() {
    static GlxColor* yellow = [] {
        GlxColor* c = glx_ColorCreate();
        glx_ColorSetRGB(c, 0xFFFF, 0xFFFF, 0xCCCC);
        return c;
    }();
    return yellow;
}

// Gives null when any of the three elements is missing, and the tip window then uses its own
// colour. Only the low 16 bits of each element count.
static GlxColor* load_color(GlxResId id) {
    // A colour is an integer array of red, green and blue (16-bit each).
    const GlxResourceProvider* p = glx_GetResourceProvider();
    long r, g, b;
    if (!p || !id || !p->get_element_integer(id, 0, &r) || !p->get_element_integer(id, 1, &g) ||
        !p->get_element_integer(id, 2, &b))
        return nullptr;
    GlxColor* c = glx_ColorCreate();
    glx_ColorSetRGB(c, static_cast<unsigned>(r) & 0xFFFF, static_cast<unsigned>(g) & 0xFFFF,
                    static_cast<unsigned>(b) & 0xFFFF);
    return c;
}

// Looks for a child of the tips resource with the item's tag. Without a tag or an entry nothing is
// stored, so a tip already held for that tag stays.
static void load_item_tip(XtipDriver* d, GlxResId tips, GlxTag tag) {
    const GlxResourceProvider* p = glx_GetResourceProvider();
    if (!p || !tag) return;
    GlxResId entry = p->child_id(tips, tag);
    if (!entry) return;
    TipRecord* t = new TipRecord{};
    if (p->get_type(entry) == GLX_RES_STRING) {
        t->tip_text = p->get_string(entry);       // a bare string is the tip text
    } else {
        t->tip_text = app_ResString(static_cast<ResourceId>(entry), "TipText");
        t->status_text = app_ResString(static_cast<ResourceId>(entry), "StatusText");
        if (p->child_id(entry, glx_InternTag("Icon"))) {
            // Guarded on its own, so an icon that fails to load costs only the icon: the texts
            // read before it are kept and the record is still stored.
            glx_Guard([&] { t->icon = glx_ImageLoad(entry, glx_InternTag("Icon")); });
        }
        t->foreground = load_color(p->child_id(entry, glx_InternTag("Foreground")));
        t->background = load_color(p->child_id(entry, glx_InternTag("Background")));
    }
    store_tip(d, tag, t);
}

// Goes through the items depth first, containers included. A palette is looked up under its own
// tag and then under the tag of each cell, so cells can have tips of their own.
static void walk_items(XtipDriver* d, GlxResId tips, const GlxObjectList* list) {
    for (size_t i = 0; i < list->count; i++) {
        GlxObject* o = list->items[i];
        if (!o || !glx_ObjectIsA(o, glx_DialogItemClass)) continue;
        GlxDialogItem* item = reinterpret_cast<GlxDialogItem*>(o);
        load_item_tip(d, tips, o->tag);
        if (glx_ObjectIsA(o, glx_PaletteClass)) {
            int rows = glx_PaletteRows(item), cols = glx_PaletteColumns(item);
            for (int r = 0; r < rows; r++)
                for (int c = 0; c < cols; c++) load_item_tip(d, tips, glx_PaletteItemGetTag(item, r, c));
        }
        if (item->children.count) walk_items(d, tips, &item->children);
    }
}

void xtip_DriverLoadTips(XtipDriver* d, GlxResId tips) {
    // The items must exist by now, because tips are found by walking them and not by listing the
    // resource; entries that match no item are never read.
    if (!d->dialog || !tips) return;
    walk_items(d, tips, &d->dialog->items);
}

void xtip_DriverSetTipAttribute(XtipDriver* d, GlxTag item, const char* attribute, const void* value) {
    if (!attribute || !item) return;
    bool text = !std::strcmp(attribute, "TipText"), status = !std::strcmp(attribute, "StatusText");
    bool icon = !std::strcmp(attribute, "Icon");
    // Checked before the look-up so that an attribute without effect does not leave an empty
    // record behind. Such a record would matter: update_status shows a blank line for an item with
    // a record but no status text, and the default text for one without a record.
    if (!text && !status && !icon) return;    // "Foreground", "Background" and others: no effect
    TipRecord* t = static_cast<TipRecord*>(glx_HashFind(d->tips, item));
    // A record made here for a status text or an icon alone never opens the tip window, since
    // xtip_DriverShowTip needs a tip text.
    if (!t) {
        t = new TipRecord{};
        glx_HashStore(d->tips, item, t);
    }
    if (text || status) {
        // A reference to the pointer inside the record, so that freeing and replacing the text
        // below works on whichever field was named.
        GlxChar*& slot = text ? t->tip_text : t->status_text;
        glx_StringFree(slot);
        slot = glx_StringDup(static_cast<const GlxChar*>(value));
    } else {
        if (t->icon) glx_ImageDestroy(t->icon);
        t->icon = value ? glx_ImageCopy(static_cast<const GlxImage*>(value)) : nullptr;
    }
}

void xtip_DriverHideTip(XtipDriver* d) {
    // The window is closed but kept, and the next tip reuses it. Calling this with no tip open
    // does no harm.
    if (d->tip_window && d->tip_open) glx_DialogClose(reinterpret_cast<GlxDialog*>(d->tip_window));
    d->tip_open = 0;
    d->shown_tip = nullptr;
}

// Turning the driver on shows nothing by itself: it still waits for the pointer to enter, which
// sets armed. Turning it off clears armed, the timers and any open tip.
void xtip_DriverEnable(XtipDriver* d, int on) {
    d->enabled = on;
    if (!on) {
        d->armed = 0;
        stop_timers(d);
        xtip_DriverHideTip(d);
    }
}

// Each negative part takes its default separately. Tenths may exceed nine and carry over: 2
// seconds and 15 tenths give 2 + 1 + 0.5 = 3.5.
static double delay_of(int seconds, int tenths, int def_s, int def_t) {
    if (seconds < 0) seconds = def_s;
    if (tenths < 0) tenths = def_t;
    return seconds + tenths / 10 + (tenths % 10) / 10.0;
}

void xtip_DriverSetDelays(XtipDriver* d, int ss, int st, int hs, int ht) {
    d->show_delay = delay_of(ss, st, XTIP_SHOW_SECONDS, XTIP_SHOW_TENTHS);
    d->hide_delay = delay_of(hs, ht, XTIP_HIDE_SECONDS, XTIP_HIDE_TENTHS);
}

void xtip_DriverGetDelays(const XtipDriver* d, int* ss, int* st, int* hs, int* ht) {
    // Works in rounded tenths, so that a binary fraction just under its decimal value is not cut
    // down: 3.5 becomes 35 and reads back as 3 seconds and 5 tenths. A delay set as 2 and 15
    // therefore comes back as 3 and 5. Null outputs are skipped.
    int show10 = static_cast<int>(d->show_delay * 10 + 0.5), hide10 = static_cast<int>(d->hide_delay * 10 + 0.5);
    if (ss) *ss = show10 / 10;
    if (st) *st = show10 % 10;
    if (hs) *hs = hide10 / 10;
    if (ht) *ht = hide10 % 10;
}

void xtip_DriverSetDefaultStatus(XtipDriver* d, const GlxChar* text) {
    glx_StringFree(d->default_status);
    d->default_status = glx_StringDup(text);
}

void xtip_DriverSetStatusItem(XtipDriver* d, GlxDialogItem* item) { d->status_item = item; }

static void update_status(XtipDriver* d) {
    // With the pointer over no item the last text stays in the status item.
    if (!d->status_item || !d->current_item) return;
    const TipRecord* t = xtip_DriverTip(d, d->current_key);
    // A tip without status text blanks the line; only an item with no tip record at all gets the
    // default text.
    const GlxChar* text = t ? (t->status_text ? t->status_text : u"") : (d->default_status ? d->default_status : u"");
    if (glx_ObjectIsA(&d->status_item->object, glx_TextItemClass)) glx_TextItemSetText(d->status_item, text);
    else glx_ItemSetTitle(d->status_item, text);
}

// Here k is the number of columns and n the number of cells. The y axis points up and row 0 is at
// the top. In a 48 by 32 rectangle at the origin with k 3 and n 6, cells are 16 by 16; the point
// (20, 5) has column 1 and row (32 - 1 - 5) / 16 = 1, so the index is 4 and the cell starts at
// (16, 0).
int xtip_PaletteCellAt(const GlxRect* r, int k, int n, int x, int y, GlxRect* cell) {
    if (k <= 0 || n <= 0 || !glx_RectContains(r, x, y)) return -1;
    // Rounded up so that a last row only partly filled counts: 7 cells in 3 columns make 3 rows.
    int rows = (n + k - 1) / k;
    int w = r->w / k, h = r->h / rows;
    if (w <= 0 || h <= 0) return -1;
    int column = (x - r->x) / w;
    int bottom = r->y + r->h;
    int row = (bottom - 1 - y) / h;
    int index = row * k + column;
    // Catches pixels left over by the integer division as well as the empty places of a partly
    // filled last row. At width 50 with 3 columns a cell is 16 wide, so an x offset of 48 gives
    // column 3 and no cell.
    if (column >= k || row >= rows || index < 0 || index >= n) return -1;
    if (cell) *cell = glx_RectMake(r->x + column * w, r->y + (rows - 1 - row) * h, w, h);
    return index;
}

// Without an icon the text gets 4 extra pixels of width. With one, the two widths are added with 8
// to spare, and the height is the larger of the line and the icon plus 4: a 16 by 16 icon, text 60
// wide and line height 16 give 84 by 20.
void xtip_TipWindowSize(int text_width, int icon_w, int icon_h, int line_height, int* w, int* h) {
    if (icon_w <= 0) {
        *w = text_width + 4;
        *h = line_height;
    } else {
        *w = icon_w + text_width + 8;
        *h = icon_h + 4 > line_height ? icon_h + 4 : line_height;
    }
}

// The deepest active item under a point of the dialog (dialog coordinates);
// the rectangle returned is in the item's container.
static GlxDialogItem* item_at(const GlxObjectList* list, int x, int y, GlxRect* rect) {
    // Runs from the end of the list, so where items overlap the later one wins.
    for (size_t i = list->count; i-- > 0;) {
        GlxObject* o = list->items[i];
        if (!o || !glx_ObjectIsA(o, glx_DialogItemClass)) continue;
        GlxDialogItem* item = reinterpret_cast<GlxDialogItem*>(o);
        // An inactive item is passed over together with its children, and the search goes on with
        // the items before it.
        if (!glx_DialogItemIsActive(item) || !glx_RectContains(&item->rect, x, y)) continue;
        if (item->children.count) {
            GlxRect inner;
            // Children's rectangles are relative to their container, hence the shifted point. If
            // no child is hit, the container itself is the answer.
            if (GlxDialogItem* deeper = item_at(&item->children, x - item->rect.x, y - item->rect.y, &inner)) {
                *rect = inner;
                return deeper;
            }
        }
        *rect = item->rect;
        return item;
    }
    return nullptr;
}

void xtip_DriverPointerMoved(XtipDriver* d, int x, int y) {
    // Moves count only between an enter and a leave, and only while the driver is on.
    if (!d->enabled || !d->armed || !d->dialog) return;
    GlxRect rect{};
    GlxDialogItem* item = item_at(&d->dialog->items, x, y, &rect);
    GlxTag key = item ? item->object.tag : nullptr;
    if (item && glx_ObjectIsA(&item->object, glx_PaletteClass)) {
        int cols = glx_PaletteColumns(item), rows = glx_PaletteRows(item);
        GlxRect cell;
        int index = xtip_PaletteCellAt(&rect, cols, cols * rows, x, y, &cell);
        if (index >= 0) {
            key = glx_PaletteItemGetTag(item, index / cols, index % cols);
            rect = cell;
        }
    }
    // Movement within the same item or cell changes nothing. That also keeps a tip closed by its
    // timer or by a key from coming back until the pointer reaches another place or a button is
    // pressed.
    if (item == d->current_item && key == d->current_key && !std::memcmp(&rect, &d->current_rect, sizeof rect))
        return;
    d->current_item = item;
    d->current_key = key;
    d->current_rect = rect;
    update_status(d);
    // While a tip is open, the next item's tip replaces it at once; otherwise the full show delay
    // runs first.
    if (d->tip_open) xtip_DriverShowTip(d);
    else start_show(d);
}

void xtip_DriverPointerEntered(XtipDriver* d) {
    d->armed = 1;
    start_show(d);
}

void xtip_DriverPointerLeft(XtipDriver* d) {
    d->armed = 0;
    stop_timers(d);
    xtip_DriverHideTip(d);
}

// Leaves armed set, so moving on to another item can bring a tip again without the pointer leaving
// the dialog.
void xtip_DriverKeyPressed(XtipDriver* d) {
    stop_timers(d);
    xtip_DriverHideTip(d);
}

// Starts the wait again even over the same item, which a mere move would not do.
void xtip_DriverButtonPressed(XtipDriver* d) { start_show(d); }

void xtip_DriverDialogMoved(XtipDriver* d) {
    stop_timers(d);
    xtip_DriverHideTip(d);
}

// Forgetting the current item as well makes the next move over any item count as new, even where
// the same item still lies under the pointer.
void xtip_DriverViewChanged(XtipDriver* d) {
    stop_timers(d);
    xtip_DriverHideTip(d);
    d->current_item = nullptr;
    d->current_key = nullptr;
    d->current_rect = GlxRect{};
}

void xtip_DriverShowTip(XtipDriver* d) {
    if (!d->current_item || !d->dialog) return;
    // Both timers stop first, so that a hide left over from the previous tip cannot close the new
    // one early. The old tip is closed even if the new item turns out to have none.
    stop_timers(d);
    xtip_DriverHideTip(d);
    const TipRecord* t = xtip_DriverTip(d, d->current_key);
    if (!t || !t->tip_text || !glx_WindowIsOpen(&d->dialog->window)) return;
    // No tip over a modal dialog that covers its window.
    if (glx_WindowIsBlocked(&d->dialog->window)) return;
    const GlxFont* f = glx_FontDefault();
    // The default font is measured only here: a dialog with tips costs no
    // font look-up until one shows.
    if (d->line_height <= 0) d->line_height = (f ? static_cast<int32_t>(glx_FontHeight(f) >> 16) : 12) + 4;
    int tw = f ? static_cast<int>(glx_FontStringWidth(f, t->tip_text, glx_StringLength(t->tip_text)) >> 16) : 0;
    const int icon_w = t->icon ? t->icon->width : 0, icon_h = t->icon ? t->icon->height : 0;
    int w, h;
    xtip_TipWindowSize(tw, icon_w, icon_h, d->line_height, &w, &h);
    // Below the item, centred on it; above it when it would leave the screen.
    // The item's place on the screen counts through any container the
    // dialog sits in.
    GlxRect ir;
    glx_WindowRectToScreen(&d->dialog->window, &d->current_rect, &ir);
    // With y pointing up, below means a smaller y. For a tip 84 by 16 and an item at (100, 50)
    // sized 20 by 20, left is 100 + 10 - 42 = 68 and bottom is 34. With the item at y 10 bottom
    // would be -6, so the tip goes above, at 30.
    int left = ir.x + ir.w / 2 - w / 2;
    int bottom = ir.y - h;
    if (bottom < 0) bottom = ir.y + ir.h;
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    // The right and top edges are corrected before the left and bottom, so a tip larger than the
    // screen ends up starting at 0.
    if (left + w > sw) left = sw - w;
    if (bottom + h > sh) bottom = sh - h;
    if (left < 0) left = 0;
    if (bottom < 0) bottom = 0;
    GlxRect r = glx_RectMake(left, bottom, w, h);
    // The tip window: a small dialog whose bordered label shows the tip's
    // text centred in it, in the tip's colours (black on pale yellow
    // unless the tip names its own), with the tip's icon at its left.
    if (!d->tip_window) {
        // Built once per driver at the first tip that really shows. The sizes given here are
        // provisional, as the window, label and icon are set again for each tip below.
        GlxDialog* tw = glx_DialogCreate(&r, "");
        glx_WindowSetFlags(&tw->window, GLX_WINDOW_NO_CLOSE | GLX_WINDOW_NO_RESIZE | GLX_WINDOW_STAY_ON_TOP |
                                            GLX_WINDOW_POPUP);
        GlxRect lr = glx_RectMake(0, 0, w, h);
        GlxDialogItem* label = glx_ItemCreate(glx_LabelClass, glx_InternTag("TIP_TEXT"), &lr);
        label->flags |= GLX_ITEM_BORDER;
        glx_DialogAddItem(tw, label);
        GlxRect cr = glx_RectMake(1, 1, 16, 16);
        GlxDialogItem* icon = glx_ItemCreate(glx_PaletteClass, glx_InternTag("TIP_ICON"), &cr);
        glx_PaletteSetGrid(icon, 1, 1, 16, 16);
        glx_DialogAddItem(tw, icon);
        glx_ItemHide(icon);
        d->tip_window = &tw->window;
    }
    glx_WindowSetRect(d->tip_window, &r);
    glx_WindowSetTitle(d->tip_window, t->tip_text);
    GlxDialog* tip = reinterpret_cast<GlxDialog*>(d->tip_window);
    if (GlxDialogItem* label = glx_DialogFindItemNamed(tip, "TIP_TEXT")) {
        // The text takes what the icon leaves of the window.
        const int text_left = t->icon ? icon_w + 2 : 0;
        GlxRect lr = glx_RectMake(text_left, 0, w - text_left, h);
        glx_ItemSetRect(label, &lr);
        glx_ItemSetTitle(label, t->tip_text);
        glx_ItemSetColor(label, GLX_ITEM_COLOR_FOREGROUND, t->foreground ? t->foreground : tip_foreground());
        glx_ItemSetColor(label, GLX_ITEM_COLOR_BACKGROUND, t->background ? t->background : tip_background());
    }
    if (GlxDialogItem* icon = glx_DialogFindItemNamed(tip, "TIP_ICON")) {
        GlxImage* copy = nullptr;
        // The palette is handed a copy because the record's own icon is destroyed with the record.
        // The guard lets the tip open with its text when copying fails.
        if (t->icon) glx_Guard([&] { copy = glx_ImageCopy(t->icon); });
        if (copy) {
            glx_PaletteSetGrid(icon, 1, 1, icon_w, icon_h);
            glx_PaletteItemSetImage(icon, 0, 0, copy);
            GlxRect cr = glx_RectMake(1, (h - icon_h) / 2, icon_w, icon_h);
            glx_ItemSetRect(icon, &cr);
            glx_ItemShow(icon);
        } else {
            // The window is reused, so the icon of an earlier tip has to be cleared and hidden.
            glx_PaletteItemSetImage(icon, 0, 0, nullptr);
            glx_ItemHide(icon);
        }
    }
    glx_DialogOpen(tip);
    d->tip_open = 1;
    d->shown_tip = const_cast<TipRecord*>(t);
    // Started only after the window is open, so the hide delay measures the time the tip is on the
    // screen.
    arm_timer(d->hide_timer, d->hide_delay, hide_fired, d);
    glx_TimerStart(d->hide_timer);
}

// ---- the classes -------------------------------------------------------------------------

static GlxClass* s_dialog_class = nullptr;
static GlxClass* s_confirm_class = nullptr;
static GlxClass* s_my_confirm_class = nullptr;

// The driver sits in two different structures, so the class decides which cast is right. A
// my_vconfirm dialog is found through the second test, its class being derived from xtipConfirm.
// Any other dialog, or null, gives null.
XtipDriver* xtip_DriverOf(GlxDialog* dialog) {
    if (!dialog) return nullptr;
    if (s_dialog_class && glx_ObjectIsA(&dialog->window.object, s_dialog_class))
        return &reinterpret_cast<XtipDialog*>(dialog)->driver;
    if (s_confirm_class && glx_ObjectIsA(&dialog->window.object, s_confirm_class))
        return &reinterpret_cast<XtipConfirm*>(dialog)->driver;
    return nullptr;
}

// The class above the one that defines the override.
static const GlxClass* parent_class(const GlxObject* o, const GlxClass* own) {
    // The climb starts at the object's own class, which may lie below the overriding one. For a
    // my_vconfirm object it passes to xtipConfirm and returns the kit's confirm class. Taking the
    // parent of the object's class instead would find xtipConfirm's override again and recurse
    // without end.
    const GlxClass* c = o->cls;
    while (c && c != own) c = glx_ClassParent(c);
    return glx_ClassParent(c ? c : own);
}

template <int Slot>
static GlxSlotMethod<Slot> parent_method(const GlxObject* o, const GlxClass* own) {
    return glx_ClassMethod<Slot>(parent_class(o, own));
}

// Both classes install the same functions, so each call has to find out which of the two its
// object descends from.
static const GlxClass* base_of(const GlxObject* o) {
    return glx_ObjectIsA(o, s_confirm_class) ? s_confirm_class : s_dialog_class;
}

// Initialises over whatever the driver holds, so it is meant for a driver that is new or already
// destroyed. The local string can be freed because the driver keeps its own duplicate.
static void setup_driver(GlxObject* o) {
    XtipDriver* d = xtip_DriverOf(reinterpret_cast<GlxDialog*>(o));
    xtip_DriverInit(d);
    xtip_DriverAttach(d, reinterpret_cast<GlxDialog*>(o));
    GlxChar* s = glx_StringFromNative(xtip_DefaultStatusText);
    xtip_DriverSetDefaultStatus(d, s);
    glx_StringFree(s);
}

static void m_init(GlxObject* o) {
    if (auto f = parent_method<GLX_M_INIT>(o, base_of(o))) f(o);
    setup_driver(o);
}

static void m_destroy(GlxObject* o) {
    // The driver goes first, while the dialog that contains it still exists; its timers carry a
    // pointer into that dialog.
    xtip_DriverDestroy(xtip_DriverOf(reinterpret_cast<GlxDialog*>(o)));
    if (auto f = parent_method<GLX_M_DESTROY>(o, base_of(o))) f(o);
}

static void m_copy_init(GlxObject* src, GlxObject* dst) {
    if (auto f = parent_method<GLX_M_COPY_INIT>(src, base_of(src))) f(src, dst);
    XtipDriver* from = xtip_DriverOf(reinterpret_cast<GlxDialog*>(src));
    XtipDriver* to = xtip_DriverOf(reinterpret_cast<GlxDialog*>(dst));
    xtip_DriverDestroy(to);          // the one its init made
    // The status item is passed as null because the source's item belongs to the source dialog;
    // the copy needs its own through xtip_DriverSetStatusItem.
    xtip_DriverCopy(from, to, reinterpret_cast<GlxDialog*>(dst), nullptr);
}

static void m_clone(GlxObject* src, GlxObject* dst) {
    if (auto f = parent_method<GLX_M_CLONE>(src, base_of(src))) f(src, dst);
    XtipDriver* to = xtip_DriverOf(reinterpret_cast<GlxDialog*>(dst));
    // Clears the target's driver before the copy initialises it anew, or its timers and table
    // would be lost.
    xtip_DriverDestroy(to);
    xtip_DriverCopy(xtip_DriverOf(reinterpret_cast<GlxDialog*>(src)), to, reinterpret_cast<GlxDialog*>(dst), nullptr);
}

static void m_load(GlxObject* o, GlxResId res) {
    // The parent's load runs first because the tips are matched against the dialog's items.
    if (auto f = parent_method<GLX_M_LOAD_INIT>(o, base_of(o))) f(o, res);
    XtipDriver* d = xtip_DriverOf(reinterpret_cast<GlxDialog*>(o));
    if (!d->tips) setup_driver(o);
    // The tips live beside the dialog's resource as "<name>_TIPS".
    const GlxResourceProvider* p = glx_GetResourceProvider();
    // A provider without find_parent, a dialog without a name or a missing sibling simply ends the
    // search, with the driver left off.
    glx_Guard([&] {
        if (!p || !p->find_parent || !res) return;
        GlxTag name = nullptr;
        GlxResId parent = p->find_parent(res, &name);
        if (!parent || !name) return;
        // A dialog resource named SETTINGS, for example, has its tips in SETTINGS_TIPS under the
        // same parent.
        std::string tips_name = std::string(glx_TagName(name)) + "_TIPS";
        GlxResId tips = p->child_id(parent, glx_InternTag(tips_name.c_str()));
        if (!tips) return;
        xtip_DriverLoadTips(d, tips);
        // Reached only when a tips resource was found and walked without failure.
        xtip_DriverEnable(d, 1);
    });
}

static void m_close(GlxObject* o) {
    XtipDriver* d = xtip_DriverOf(reinterpret_cast<GlxDialog*>(o));
    if (d->enabled) {
        // Off and on again stops the timers, closes the tip and clears armed, yet leaves the
        // driver enabled for the next time the dialog opens.
        xtip_DriverEnable(d, 0);
        xtip_DriverEnable(d, 1);
    }
    if (auto f = parent_method<GLX_M_CLOSE>(o, base_of(o))) f(o);
}

static int m_window_event(GlxObject* o, GlxInputEvent* e) {
    // Any window event closes the tip, since its place was worked out from where the dialog stood
    // before.
    xtip_DriverDialogMoved(xtip_DriverOf(reinterpret_cast<GlxDialog*>(o)));
    if (auto f = parent_method<GLX_M_WINDOW_EVENT>(o, base_of(o))) return f(o, e);
    return 1;
}

// One function serves four input slots, so the event's type tells which slot's parent method to
// call afterwards. The driver only watches: the event goes on, and the parent's result is
// returned, or 0 without a parent method.
static int m_input(GlxObject* o, GlxInputEvent* e) {
    XtipDriver* d = xtip_DriverOf(reinterpret_cast<GlxDialog*>(o));
    int slot = GLX_M_MOTION;
    switch (e->type) {
    case GLX_INPUT_KEY_DOWN: xtip_DriverKeyPressed(d); slot = GLX_M_KEY_DOWN; break;
    case GLX_INPUT_BUTTON_DOWN: xtip_DriverButtonPressed(d); slot = GLX_M_BUTTON_DOWN; break;
    case GLX_INPUT_MOTION: xtip_DriverPointerMoved(d, e->x, e->y); slot = GLX_M_MOTION; break;
    case GLX_INPUT_ENTER: xtip_DriverPointerEntered(d); slot = GLX_M_ENTER_LEAVE; break;
    case GLX_INPUT_LEAVE: xtip_DriverPointerLeft(d); slot = GLX_M_ENTER_LEAVE; break;
    default: return 0;
    }
    if (auto f = glx_InputMethod(parent_class(o, base_of(o)), slot)) return f(o, e);
    return 0;
}

// Used for both tip classes; the functions set here tell them apart at run time through base_of.
static void set_overrides(GlxClass* c) {
    glx_ClassSet<GLX_M_INIT, m_init>(c);
    glx_ClassSet<GLX_M_DESTROY, m_destroy>(c);
    glx_ClassSet<GLX_M_COPY_INIT, m_copy_init>(c);
    glx_ClassSet<GLX_M_CLONE, m_clone>(c);
    glx_ClassSet<GLX_M_LOAD_INIT, m_load>(c);
    glx_ClassSet<GLX_M_CLOSE, m_close>(c);
    glx_ClassSet<GLX_M_WINDOW_EVENT, m_window_event>(c);
    for (int slot : {GLX_M_KEY_DOWN, GLX_M_BUTTON_DOWN, GLX_M_MOTION, GLX_M_ENTER_LEAVE})
        glx_ClassSetInput<m_input>(c, slot);
}

const GlxClass* xtip_DialogClass() {
    if (!s_dialog_class) {
        s_dialog_class = glx_ClassCreateSubclass(glx_DialogClass, sizeof(GlxClass));
        // Objects must be large enough for the driver that follows the kit's dialog, so the size
        // is set before the class is handed out.
        glx_ClassSetObjectSize(s_dialog_class, sizeof(XtipDialog));
        glx_ClassSetName(s_dialog_class, "xtipDialog");
        set_overrides(s_dialog_class);
    }
    return s_dialog_class;
}

// Created on first use and the same pointer from then on. It differs from the dialog class in its
// parent and in the object size, as the driver here follows a confirm dialog.
const GlxClass* xtip_ConfirmClass() {
    if (!s_confirm_class) {
        s_confirm_class = glx_ClassCreateSubclass(glx_ConfirmClass, sizeof(GlxClass));
        glx_ClassSetObjectSize(s_confirm_class, sizeof(XtipConfirm));
        glx_ClassSetName(s_confirm_class, "xtipConfirm");
        set_overrides(s_confirm_class);
    }
    return s_confirm_class;
}

// ---- my_vconfirm -------------------------------------------------------------------------


static void place_center(GlxObject* o) { glx_WindowCenter(reinterpret_cast<GlxWindow*>(o)); }

static void my_init(GlxObject* o) {
    // Calls xtipConfirm's method by name of the class, which sets up the driver, and only then
    // centres the window.
    if (auto f = glx_ClassMethod<GLX_M_INIT>(s_confirm_class)) f(o);
    place_center(o);
}

static void my_load(GlxObject* o, GlxResId res) {
    if (auto f = glx_ClassMethod<GLX_M_LOAD_INIT>(s_confirm_class)) f(o, res);
    // Centred again because the load may have given the window another rectangle.
    place_center(o);
}

// Builds the command from the dialog's tag, so a dialog tagged PAGE issues PAGE_APPLY, PAGE_RESET
// and so on. A dialog without a tag issues none.
static void issue_suffix(GlxDialog* d, GlxDialogItem* item, const char* suffix) {
    GlxTag tag = d->window.object.tag;
    if (!tag) return;
    std::string name = std::string(glx_TagName(tag)) + suffix;
    glx_IssueCommand(&d->window.object, glx_InternTag(name.c_str()), item);
}

static int my_apply(GlxDialog* d, GlxDialogItem* item, int flag) {
    // The command goes out before the inherited method runs, so its handler acts first. The
    // inherited result is returned, or 1 when there is no such method.
    issue_suffix(d, item, "_APPLY");
    auto f = glx_ClassMethod<GLX_M_CONFIRM_APPLY>(s_confirm_class);
    return f ? f(d, item, flag) : 1;
}
static int my_reset(GlxDialog* d, GlxDialogItem* item, int flag) {
    issue_suffix(d, item, "_RESET");
    auto f = glx_ClassMethod<GLX_M_CONFIRM_RESET>(s_confirm_class);
    return f ? f(d, item, flag) : 1;
}
static int my_defaults(GlxDialog* d, GlxDialogItem* item, int flag) {
    issue_suffix(d, item, "_DEFAULTS");
    auto f = glx_ClassMethod<GLX_M_CONFIRM_DEFAULTS>(s_confirm_class);
    return f ? f(d, item, flag) : 1;
}
// Unlike the other three buttons, help ends with the command; the inherited help method is not
// called.
static int my_help(GlxDialog* d, GlxDialogItem* item) {
    issue_suffix(d, item, "_HELP");
    return 1;
}

const GlxClass* xtip_MyConfirmClass() {
    if (!s_my_confirm_class) {
        // Called for its effect: it makes sure s_confirm_class is set, which both the subclassing
        // below and the my_ functions rely on.
        xtip_ConfirmClass();
        s_my_confirm_class = glx_ClassCreateSubclass(s_confirm_class, sizeof(GlxClass));
        // The class adds no fields, so the size stays that of its parent. The slots not set here
        // keep xtipConfirm's functions, and with them the tip handling.
        glx_ClassSetObjectSize(s_my_confirm_class, sizeof(XtipConfirm));
        glx_ClassSetName(s_my_confirm_class, "my_vconfirm");
        glx_ClassSet<GLX_M_INIT, my_init>(s_my_confirm_class);
        glx_ClassSet<GLX_M_LOAD_INIT, my_load>(s_my_confirm_class);
        glx_ClassSet<GLX_M_CONFIRM_APPLY, my_apply>(s_my_confirm_class);
        glx_ClassSet<GLX_M_CONFIRM_RESET, my_reset>(s_my_confirm_class);
        glx_ClassSet<GLX_M_CONFIRM_DEFAULTS, my_defaults>(s_my_confirm_class);
        glx_ClassSet<GLX_M_CONFIRM_HELP, my_help>(s_my_confirm_class);
    }
    return s_my_confirm_class;
}
