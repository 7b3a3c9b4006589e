// ds_dialog.cpp - the datasheet window on the screen: the dialog
// "DS_CONFIRM" of "datsheet.vr", its grid DS_LISTVIEW (a kit list view of
// view-rows + 1 rows whose painter draws every column of a row: headers
// in row 0 and column 0, data cells on green, the title row on blue),
// the edit field DS_EDIT and the position line DS_STATUS.  What the
// window does is ds_window.cpp's; this file passes the kit's events to it
// and shows its results.
//
// There is one datasheet window per process (it follows the current
// chart); its record is this file's one global, made on first use and
// freed by the shut-down list.
#include "chart/datasheet/ds_dialog.h"
#include <cstring>
#include "chart/datasheet/ds_sheet.h"
#include "core/exit.h"
#include "kit/glx_dialog.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"
#include "kit/glx_object.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_string.h"
#include "kit/glx_tag.h"

enum { DS_CELL_WIDTH = 100 };

struct DsDialog {
    GlxConfirm* confirm;        // null when the resource file could not be read
    GlxDialogItem* list;
    GlxDialogItem* edit;
    GlxDialogItem* status;
    GlxColor* green;            // data cells
    GlxColor* blue;             // the title row
    DsWindow window;
    bool filter_pushed;
};

static DsDialog* g_dialog;   // process-wide: the one datasheet window

GlxConfirm* ds_DialogConfirm() { return g_dialog ? g_dialog->confirm : nullptr; }
DsWindow* ds_DialogWindow() { return g_dialog ? &g_dialog->window : nullptr; }

static void set_edit_field(DsDialog* d) {
    if (d->edit) glx_TextItemSetTextNative(d->edit, ds_WindowEditText(&d->window));
}

void ds_ShowPosition() {
    DsDialog* d = g_dialog;
    if (!d || !d->window.sheet) return;
    char line[96];
    if (d->status && ds_PositionText(d->window.sheet, line, sizeof line) == 0) glx_ItemSetTitleNative(d->status, line);
    set_edit_field(d);
    if (d->list) glx_ItemInvalidate(d->list);
}

// The edit field's text, whole, into the window's edit text.
static void read_edit_field(DsDialog* d) {
    if (!d->edit || !d->window.edited) return;
    GlxChar* text = glx_TextItemGetText(d->edit);
    char* native = text ? glx_StringToNative(text) : nullptr;
    glx_StringFree(text);
    if (native) {
        ds_WindowSetEditText(&d->window, native);
        glx_MemFree(native);
    }
}

// Every row of the list: its cells side by side, DS_CELL_WIDTH wide.
static void paint_row(GlxDialogItem*, int row, int, const GlxRect* cell, void* data) {
    DsDialog* d = static_cast<DsDialog*>(data);
    Datasheet* sheet = d->window.sheet;
    if (!sheet) return;
    for (int c = 0; c <= sheet->view_columns; ++c) {
        int x = cell->x + c * DS_CELL_WIDTH;
        if (x > cell->x + cell->w) break;
        char text[64];
        const char* shown = "";
        const GlxColor* fill = glx_ColorWhite();
        if (row == 0 || c == 0) {
            if (ds_HeaderText(sheet, row, c, text, sizeof text) == 0) shown = text;
        } else {
            fill = row == 1 && sheet->kind != DS_KIND_TABLE ? d->blue : d->green;
            const char* t = ds_CellText(sheet, row, c);
            if (t) shown = t;
        }
        glx_StateSetColor(fill);
        glx_DrawFillRect(x, cell->y, DS_CELL_WIDTH, cell->h);
        glx_StateSetColor(glx_ColorBlack());
        glx_DrawMoveToInt(x + 4, cell->y + cell->h / 3);
        glx_DrawShowTextNative(shown);
    }
}

// Pointer on the grid: the list row under the pointer and the column by
// the cells' width.
static void list_notify(GlxDialogItem* item, GlxInputEvent* e) {
    DsDialog* d = g_dialog;
    if (!d || !e || !d->window.sheet) return;
    int row = 0, ignored = 0;
    if (!glx_ListViewPointToCell(item, e->x, e->y, &row, &ignored)) return;
    GlxRect r;
    glx_ItemGetRect(item, &r);
    int column = (e->x - r.x) / DS_CELL_WIDTH;
    read_edit_field(d);
    if (e->type == GLX_INPUT_BUTTON_DOWN) ds_WindowPress(&d->window, row, column);
    else if (e->type == GLX_INPUT_DRAG) ds_WindowDrag(&d->window, row, column);
    else if (e->type == GLX_INPUT_BUTTON_UP) ds_WindowRelease(&d->window, row, column);
    ds_ShowPosition();
}

// The user changed the edit field's text.
static void edit_notify(GlxDialogItem*, GlxInputEvent*) {
    if (g_dialog) g_dialog->window.edited = true;
}

// Keys of the edit field: Return and the arrows commit and move; any other
// key marks the field as edited.  Every key goes on to the field itself.
static int edit_filter(const GlxInputEvent* e, void*) {
    DsDialog* d = g_dialog;
    if (!d || !d->edit || e->item != d->edit || e->type != GLX_INPUT_KEY_DOWN) return 0;
    DsKey key = DS_KEY_OTHER;
    switch (e->key) {
    case GLX_KEY_RETURN: key = DS_KEY_RETURN; break;
    case GLX_KEY_DOWN: key = DS_KEY_DOWN; break;
    case GLX_KEY_UP: key = DS_KEY_UP; break;
    case GLX_KEY_LEFT: key = DS_KEY_LEFT; break;
    case GLX_KEY_RIGHT: key = DS_KEY_RIGHT; break;
    default: break;
    }
    if (key == DS_KEY_OTHER) {
        ds_WindowKey(&d->window, key);
        return 0;
    }
    read_edit_field(d);
    ds_WindowKey(&d->window, key);
    ds_ShowPosition();
    return 0;
}

void ds_DialogForget(Datasheet* sheet) {
    if (g_dialog && g_dialog->window.sheet == sheet) ds_WindowBind(&g_dialog->window, nullptr);
}

void ds_DialogDestroy() {
    DsDialog* d = g_dialog;
    if (!d) return;
    g_dialog = nullptr;
    if (d->filter_pushed) glx_EventPopInputFilter();
    if (d->confirm) glx_ObjectDestroy(&d->confirm->dialog.window.object);
    glx_ColorFree(d->green);
    glx_ColorFree(d->blue);
    ds_WindowFree(&d->window);
    glx_MemFree(d);
}

static void destroy_at_exit(void*) { ds_DialogDestroy(); }

static GlxColor* color16(unsigned r, unsigned g, unsigned b) {
    GlxColor* c = glx_ColorTryCreate();
    if (c) glx_ColorSetRGB(c, r, g, b);
    return c;
}

// The window on first use; the dialog only when its resource file reads.
static DsDialog* dialog() {
    if (g_dialog) return g_dialog;
    DsDialog* d = (DsDialog*)glx_MemTryAllocZeroed(sizeof(DsDialog));
    if (!d) return nullptr;
    g_dialog = d;
    exit_register(destroy_at_exit, nullptr);
    d->green = color16(0xD998, 0xFFFF, 0xD998);
    d->blue = color16(0x6E14, 0xCF5B, 0xD709);
    GlxResId root = glx_ResOpenFile("datsheet.vr");
    if (!root) return d;
    GlxObject* o = nullptr;
    glx_Guard([&] { o = glx_ObjectLoad(root, glx_InternTag("DS_CONFIRM")); });
    glx_ResCloseFile(root);
    if (!o) return d;
    d->confirm = reinterpret_cast<GlxConfirm*>(o);
    d->list = glx_DialogFindItemNamed(&d->confirm->dialog, "DS_LISTVIEW");
    d->edit = glx_DialogFindItemNamed(&d->confirm->dialog, "DS_EDIT");
    d->status = glx_DialogFindItemNamed(&d->confirm->dialog, "DS_STATUS");
    glx_ConfirmShowApply(d->confirm);
    if (d->list) {
        glx_ListViewSetSelectionMode(d->list, 1);
        glx_ListViewSetCellPainter(d->list, paint_row, d);
        glx_ItemSetNotify(d->list, list_notify);
    }
    if (d->edit) glx_ItemSetNotify(d->edit, edit_notify);
    glx_EventPushInputFilter(edit_filter, d);
    d->filter_pushed = true;
    return d;
}

int ds_OpenDatasheet(Datasheet** sheet, CellStore* store, uint32_t kind, int fill_sample, int show) {
    if (!sheet) return 1;
    DsDialog* d = dialog();
    if (!d) return 1;
    if (!*sheet) {
        *sheet = ds_DatasheetNew(kind, store);
        if (!*sheet) return 1;
    } else {
        ds_DatasheetInitView(*sheet);
    }
    if (fill_sample) ds_FillSampleData(*sheet, (*sheet)->kind);
    ds_WindowBind(&d->window, *sheet);
    if (d->list) {
        int rows = (*sheet)->view_rows + 1;
        const GlxChar* empty = glx_StringFromNative("");
        GlxChar** strings = (GlxChar**)glx_MemTryAlloc(sizeof(GlxChar*) * rows);
        if (strings) {
            for (int i = 0; i < rows; ++i) strings[i] = const_cast<GlxChar*>(empty);
            glx_ListSetStrings(d->list, strings, rows);
            glx_MemFree(strings);
        }
        glx_StringFree(const_cast<GlxChar*>(empty));
    }
    if (show && d->confirm) glx_DialogOpen(&d->confirm->dialog);
    if (d->edit) glx_ItemSetFocus(d->edit);
    ds_ShowPosition();
    return 0;
}
