// palette.cpp - the menu palette's press, drag and release.
//
// The kit's palette selects and issues a cell on release; the menu
// palette instead follows the pointer from the press on: the cell under
// the pointer is selected, its sub-palette is shown, and the release
// issues the palette's command for the selected cell (after the
// sub-palette issued its variant, when the release is inside it).  The
// sub-palettes are plain kit palettes: they receive a release placed at
// the pointer, which selects and issues their cell.
#include "views/palette.h"

#include <algorithm>

#include "core/dbg.h"
#include "kit/glx_mem.h"
#include "kit/glx_ui.h"

namespace {

// Process-wide, as the pointer is one: whether the last press or motion
// ended where a release may choose, and whether the open sub-palette must
// be shown again when the pointer comes back to it.
struct MenuPaletteFlags {
    int valid;
    int reshow;
    GlxClass* cls;
};
MenuPaletteFlags g_menu{};

MenuPaletteTracking* tracking_of(GlxDialogItem* it) {
    return it ? static_cast<MenuPaletteTracking*>(glx_ObjectGetData(&it->object)) : nullptr;
}

GlxRect wrect(const GlxDialogItem* it) {
    GlxRect r{};
    glx_ItemGetWindowRect(it, &r);
    return r;
}

// The pointer (item coordinates of `from`) in the coordinates of `to`.
void to_item(const GlxDialogItem* from, const GlxDialogItem* to, int x, int y, int* ox, int* oy) {
    GlxRect a = wrect(from), b = wrect(to);
    *ox = x + a.x - b.x;
    *oy = y + a.y - b.y;
}

bool inside(const GlxDialogItem* from, const GlxDialogItem* sub, int x, int y) {
    if (!sub) return false;
    int sx, sy;
    to_item(from, sub, x, y, &sx, &sy);
    return sx >= 0 && sx < sub->rect.w && sy >= 0 && sy < sub->rect.h;
}

void show(GlxDialogItem* it) {
    if (!it) return;
    glx_ItemShow(it);
    glx_ItemEnable(it);
}

void hide(GlxDialogItem* it) {
    if (!it) return;
    glx_ItemHide(it);
    glx_ItemDisable(it);
}

// Sends a press or a release, placed at the pointer, to a sub-palette.
int send_to(GlxDialogItem* from, GlxDialogItem* sub, const GlxInputEvent* e, int type) {
    if (!sub) return 0;
    GlxInputEvent ev = *e;
    ev.type = type;
    ev.item = sub;
    to_item(from, sub, e->x, e->y, &ev.x, &ev.y);
    int slot = type == GLX_INPUT_BUTTON_DOWN ? GLX_M_BUTTON_DOWN : type == GLX_INPUT_BUTTON_UP ? GLX_M_BUTTON_UP
                                                                                            : GLX_M_DRAG;
    auto m = glx_InputMethod(sub->object.cls, slot);
    return m ? m(sub, &ev) : 0;
}

// What the palette itself does: the cell under the pointer is selected.
int follow(GlxDialogItem* it, const GlxInputEvent* e) {
    int row, col;
    if (glx_ListViewPointToCell(it, e->x, e->y, &row, &col) && glx_PaletteItemIsEnabled(it, row, col))
        glx_PaletteSelectCell(it, row, col);
    return 1;
}

// The palette's command for its selected cell.
int issue(GlxDialogItem* it) {
    int row, col;
    GlxTag cell = nullptr;
    if (glx_PaletteGetSelection(it, &row, &col)) cell = glx_PaletteItemGetTag(it, row, col);
    glx_IssueCommand(&it->object, it->command ? it->command : it->object.tag, const_cast<GlxTagRec*>(cell));
    return 1;
}

void open_cell(GlxDialogItem* it, MenuPaletteTracking* t, int cell) {
    t->open_cell = cell;
    t->open_sub = tool_SubPaletteOf(it, cell);
}

int menu_press(GlxDialogItem* it, GlxInputEvent* e) {
    dbg_print("in S_MenuPaletteMouseDown\n");
    if (e->button == 1) {
        dbg_print("middle selected\n");
        return 0;
    }
    if (e->button == 2) {
        dbg_print("right selected\n");
        return 0;
    }
    MenuPaletteTracking* t = tracking_of(it);
    glx_PaletteClearSelection(it);
    if (t) {
        open_cell(it, t, tool_CellAt(it, e->x, e->y));
        show(t->open_sub);
        t->tracking = 1;
        t->spare = 0;
    }
    g_menu.valid = 1;
    return follow(it, e);
}

int menu_drag(GlxDialogItem* it, GlxInputEvent* e) {
    dbg_print("in S_MenuPaletteMouseDrag \n");
    MenuPaletteTracking* t = tracking_of(it);
    if (!t) return follow(it, e);
    GlxDialogItem* s = t->open_sub;
    const bool in = inside(it, s, e->x, e->y);
    if (t->tracking) {
        dbg_print("master->subpalette Tracking\n");
        if (in) {
            dbg_print("in subpalette\n");
            if (g_menu.reshow) {
                show(s);
                g_menu.reshow = 0;
            }
            g_menu.valid = 1;
            return send_to(it, s, e, GLX_INPUT_DRAG);
        }
        dbg_print(" outside of subpalette\n");
        g_menu.valid = 0;
        int r = 0;
        // A release at the pointer, outside the sub-palette: it lets go
        // without choosing.
        if (s) r = send_to(it, s, e, GLX_INPUT_BUTTON_UP);
        t->tracking = 0;
        return r;
    }
    dbg_print("non master->subPaletteTracking\n");
    if (in) {
        dbg_print("inside subpalette\n");
        if (g_menu.reshow) {
            show(s);
            g_menu.reshow = 0;
        }
        g_menu.valid = 1;
        // Coming back into the sub-palette is a new press there.
        int r = send_to(it, s, e, GLX_INPUT_BUTTON_DOWN);
        t->tracking = 1;
        return r;
    }
    dbg_print("outside of subpalette\n");
    g_menu.reshow = 1;
    g_menu.valid = 0;
    int r = follow(it, e);
    int cell = tool_CellAt(it, e->x, e->y);
    if (cell < 0 || cell == t->open_cell) return r;
    if (s) send_to(it, s, e, GLX_INPUT_BUTTON_UP);
    hide(s);
    open_cell(it, t, cell);
    if (t->open_sub) {
        show(t->open_sub);
        g_menu.valid = 1;
    }
    return r;
}

int menu_release(GlxDialogItem* it, GlxInputEvent* e) {
    // Any button's release: a middle or right press chose nothing, so the
    // release sends the command of the cell already selected.
    dbg_print("in S_MenuPaletteMouseUp\n");
    MenuPaletteTracking* t = tracking_of(it);
    GlxDialogItem* s = t ? t->open_sub : nullptr;
    if (e->x >= 0 && e->y >= 0 && e->x < it->rect.w && e->y < it->rect.h) dbg_print("point in palette\n");
    const bool in = inside(it, s, e->x, e->y);
    if (in) dbg_print("point in subpalette \n");
    int r;
    if (!s) {
        dbg_print("subPalette == NULL\n");
        g_menu.valid = 1;
        if (t) t->tracking = 0;
        r = issue(it);
    } else {
        dbg_print("subPalette != NULL\n");
        if (in) {
            t->tracking = 0;
            send_to(it, s, e, GLX_INPUT_BUTTON_UP);
            t->tracking = 1;
        } else {
            dbg_print("point not in subpalette\n");
            dbg_print(g_menu.valid ? "Valid Mouse Position\n" : "invalid Mouse Position\n");
            t->tracking = 0;
        }
        r = issue(it);
    }
    // The command may have closed the panel; the record is looked up again.
    if (MenuPaletteTracking* again = tracking_of(it); again && again->open_sub) hide(again->open_sub);
    return r;
}

}  // namespace

GlxClass* tool_MenuPaletteClassInit() {
    if (g_menu.cls) return g_menu.cls;
    g_menu.cls = glx_ClassCreateSubclass(glx_PaletteClass, glx_PaletteClass->class_size);
    glx_ClassSetName(g_menu.cls, "MENU_PALETTE");
    glx_ClassSetInput<menu_press>(g_menu.cls, GLX_M_BUTTON_DOWN);
    glx_ClassSetInput<menu_release>(g_menu.cls, GLX_M_BUTTON_UP);
    glx_ClassSetInput<menu_drag>(g_menu.cls, GLX_M_DRAG);
    return g_menu.cls;
}

GlxDialogItem* tool_SubPaletteOf(GlxDialogItem* palette, int cell) {
    if (!palette || cell < 0) return nullptr;
    const int cols = glx_PaletteColumns(palette), rows = glx_PaletteRows(palette);
    if (cols <= 0 || cell >= rows * cols) return nullptr;
    GlxTag tag = glx_PaletteItemGetTag(palette, cell / cols, cell % cols);
    GlxDialogItem* sub = tag && palette->dialog ? glx_DialogFindItem(palette->dialog, tag) : nullptr;
    return sub == palette ? nullptr : sub;
}

GlxDialogItem* tool_MenuPaletteSetup(GlxDialog* d, const char* tag) {
    GlxDialogItem* pal = d ? glx_DialogFindItemNamed(d, tag) : nullptr;
    if (!pal) return nullptr;
    auto* t = static_cast<MenuPaletteTracking*>(glx_MemTryAllocZeroed(sizeof(MenuPaletteTracking)));
    if (!t) return nullptr;
    t->open_cell = -1;
    glx_ObjectSetData(&pal->object, t);
    const int n = glx_PaletteRows(pal) * glx_PaletteColumns(pal);
    for (int c = 0; c < n; c++)
        if (GlxDialogItem* sub = tool_SubPaletteOf(pal, c)) {
            glx_ObjectSetData(&sub->object, t);
            hide(sub);
        }
    return pal;
}

void tool_MenuPaletteRelease(GlxDialogItem* palette) {
    MenuPaletteTracking* t = tracking_of(palette);
    if (!t) return;
    const int n = glx_PaletteRows(palette) * glx_PaletteColumns(palette);
    for (int c = 0; c < n; c++)
        if (GlxDialogItem* sub = tool_SubPaletteOf(palette, c)) glx_ObjectSetData(&sub->object, nullptr);
    glx_ObjectSetData(&palette->object, nullptr);
    glx_MemFree(t);
}

// A point outside the palette counts as over the nearest cell of its edge
// (the item's y runs up from its lower edge).
int tool_CellAt(GlxDialogItem* palette, int x, int y) {
    int row, col;
    if (!palette || palette->rect.w < 1 || palette->rect.h < 1) return -1;
    x = std::clamp(x, 0, int(palette->rect.w) - 1);
    y = std::clamp(y, 1, int(palette->rect.h));
    if (!glx_ListViewPointToCell(palette, x, y, &row, &col)) return -1;
    return row * glx_PaletteColumns(palette) + col;
}

void tool_HideItem(GlxDialog* d, const char* tag) { hide(d ? glx_DialogFindItemNamed(d, tag) : nullptr); }

int tool_ValidPosition() { return g_menu.valid; }
void tool_SetValidPosition(int valid) { g_menu.valid = valid; }
